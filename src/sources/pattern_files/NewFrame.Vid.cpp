#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/FileReplace.h"
#include "data/block_store/ReallocUtils.h"
#include "data/video/StretchNearest.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "sources/pattern_editor/MediaImport.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "sources/pattern_files/OBRARCompress.h"

namespace glimora {

namespace {

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

constexpr char VidMagic[] = "kelo";
constexpr char PackedVidMagic[] = "Ra";

// Whether the stream's next bytes are Magic (N at most 4).
bool StartsWith(TStream& Stream, const char* Magic, size_t N)
{
    char head[4] = {};
    return Stream.Read(head, int64_t(N)) == int64_t(N) && std::memcmp(head, Magic, N) == 0;
}

bool FileStartsWith(const std::string& FileName, const char* Magic, size_t N)
{
    try {
        TFileStream f(FileName, fmOpenRead);
        return StartsWith(f, Magic, N);
    } catch (const std::exception&) {
        return false;
    }
}

TRect PlacementRect(const TFileFramePlacement& Place, const TFrameDataLayer& Layer)
{
    const TRect whole{0, 0, Layer.Width, Layer.Height};
    TRect r{std::max(Place.Rect.Left, 0), std::max(Place.Rect.Top, 0), std::min(Place.Rect.Right, Layer.Width),
            std::min(Place.Rect.Bottom, Layer.Height)};
    return r.IsEmpty() ? whole : r;
}

// The layer's current scene, made (and the layer sized) when it has none.
TSection& SceneFor(TFrameDataLayer& Layer, int32_t Width, int32_t Height)
{
    if (TSection* s = Layer.GetCurrentSection())
        return *s;
    auto s = std::make_unique<TSectionCompress>();
    s->PixelType = TPixelRGBType(Layer.PixelType);
    Layer.ClearSelection();
    Layer.SetHeight(Height);
    Layer.SetWidth(Width);
    Layer.CellWidth = 10;
    Layer.CellHeight = 10;
    s->SetFrameSize(Width, Height);
    TSection& added = *s;
    Layer.AddSection(s.release());
    return added;
}

}  // namespace

TFileFramePlacement EditorFilePlacement(TFrameCreateModel& Model)
{
    TFileFramePlacement p;
    p.Mode = Model.FInsertMode;
    p.Pos = Model.ScrollPosition();
    if (Model.Grid().SelectionVisible())
        p.Rect = Model.Grid().SelectionCells();
    p.SaveUndo = [&Model] { Model.SaveUndo(); };
    return p;
}

int64_t FileFrameBytes(int32_t Kind, int32_t Width, int32_t Height)
{
    if (Width <= 0 || Height <= 0)
        return 0;
    const int64_t row = int64_t(Width) * 3;
    return (Kind == ffVid ? (row + 3) & ~int64_t(3) : row) * Height;
}

int32_t LoadFileFrames(TSection& Section, TStream& Stream, int32_t Kind, int32_t Height, int32_t Width,
                       int32_t Count, const TFileFramePlacement& Place)
{
    TFrameDataLayer* layer = Section.Owner;
    const int64_t frameBytes = FileFrameBytes(Kind, Width, Height);
    if (layer == nullptr || frameBytes <= 0 || Count <= 0 || layer->Width <= 0 || layer->Height <= 0)
        return 0;
    // Only whole frames present are read, so a damaged count never allocates.
    const int32_t n = int32_t(std::min<int64_t>(Count, Stream.Remaining() / frameBytes));
    if (n <= 0)
        return 0;

    const TRect r = PlacementRect(Place, *layer);
    TPlacement p;
    p.Rect = r;
    p.PadWidth = layer->Width;
    p.PadHeight = layer->Height;
    p.Grey = Section.PixelType == ptRW || Section.PixelType == ptRY;
    if (Place.Mode == 2) {
        p.Mode = 2;
        p.Pos = std::max(Place.Pos, 0);
        p.InsertWhenPastEnd = true;
    } else if (Place.Mode == 0 && Place.Pos >= 0 && Place.Pos < Section.Count()) {
        p.Mode = 0;
        p.Pos = Place.Pos;
    } else {
        // Append, and an insert past the scene's end, add at the end.
        p.Mode = 1;
    }

    // Frames of the rectangle's size are read straight into place.
    const bool sameSize = Width == r.Width() && Height == r.Height();
    TFrameData file(sameSize ? 0 : Height, sameSize ? 0 : Width);
    TFrameData stretched(r.Height(), r.Width());
    TFrameData& read = sameSize ? stretched : file;
    TFramePlacer placer(Section, p);
    for (int32_t i = 0; i < n; ++i) {
        if (Kind == ffVid)
            read.LoadFromDIB(Stream);
        else
            read.LoadFromStream(Stream);
        if (!sameSize)
            StretchNearest<3>(file.Bits, Width, Height, size_t(Width) * 3, stretched.Bits, r.Width(), r.Height(),
                              size_t(r.Width()) * 3);
        stretched.Changed();
        placer.Add(stretched);
    }
    return placer.Finish();
}

// ------------------------------------------------------------------ files

bool IsVidFile(const std::string& FileName) { return FileStartsWith(FileName, VidMagic, 4); }

bool IsPackedVid(const std::string& FileName) { return FileStartsWith(FileName, PackedVidMagic, 2); }

void WriteVidStream(TStream& Stream, TFrameDataLayer& Layer, int32_t Width, int32_t Height)
{
    TSection* s = Layer.GetCurrentSection();
    if (s == nullptr)
        return;
    uint8_t head[VidHeaderBytes] = {};
    std::memcpy(head, "kelo1", 6);
    head[10] = uint8_t(Height);
    head[11] = uint8_t(Height >> 8);
    head[12] = uint8_t(Width);
    head[13] = uint8_t(Width >> 8);
    PutU32(head + 14, 0x00010001);
    PutU32(head + 18, 1);
    PutU32(head + 22, uint32_t(Width));
    PutU32(head + 26, uint32_t(Height));
    PutU32(head + VidTableOffset + 8 + VidSceneCountOffset, uint32_t(s->Count()));
    Stream.WriteBuffer(head, sizeof head);
    for (int i = 0; i < s->Count(); ++i)
        if (TFrameData* f = s->GetFrame(i))
            f->SaveToDIB(Stream);
}

bool SaveVid(const std::string& FileName, const TFrameDataLayers& Show, TFrameDataLayer& Layer, std::string& Error)
{
    TSection* s = Layer.GetCurrentSection();
    if (s == nullptr || s->Count() == 0)
        return true;
    namespace fs = std::filesystem;
    const fs::path target(FileName);
    fs::path temp = target;
    temp += ".saving";
    try {
        {
            TFileStream f(temp.string(), fmCreate);
            WriteVidStream(f, Layer, Layer.Width, Layer.Height);
        }
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec)
            throw EWriteError(SCannotWriteFile, "Cannot write file \"%s\". %s", {FileName}, TSystemError{ec.value()});
        return true;
    } catch (const EBlockLost& e) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        Error = LostFramesRefusal(Show, e);
        return false;
    } catch (const std::exception& e) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        // The user chose the document's name, not the temporary one.
        if (const auto* own = dynamic_cast<const Exception*>(&e)) {
            TLangMessage message = own->UserMessage();
            message.Replace(temp.string(), FileName);
            Error = message.Text();
        } else {
            Error = ExceptionText(e);
        }
        return false;
    }
}

namespace {

// Whether every scene of the table is there whole, from the stream's
// position on: its header and all the frames it counts. An empty scene ends
// the document, as the reader takes it. FirstCount gets the frames the first
// scene counts (0 without one). The position is put back.
bool VidScenesWhole(TStream& Stream, const std::vector<uint8_t>& Table, uint32_t Scenes, uint32_t& FirstCount)
{
    const int64_t start = Stream.Position();
    bool whole = true;
    FirstCount = 0;
    uint8_t sceneHead[VidSceneHeaderBytes];
    for (uint32_t i = 0; i < Scenes && whole; ++i) {
        const uint32_t w = GetU32(&Table[size_t(i) * 8]);
        const uint32_t h = GetU32(&Table[size_t(i) * 8 + 4]);
        // A scene larger than any frame there is would make a layer no show
        // of ours could be opened with again.
        if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || !FrameSizeFits(w, h) ||
            Stream.Read(sceneHead, sizeof sceneHead) != int64_t(sizeof sceneHead)) {
            whole = false;
            break;
        }
        const uint32_t count = GetU32(sceneHead + VidSceneCountOffset);
        const int64_t frameBytes = FileFrameBytes(ffVid, int32_t(w), int32_t(h));
        if (i == 0)
            FirstCount = count;
        if (count == 0)
            break;
        // A stream may state more than it delivers: the frames must be
        // passed over, not only promised.
        const int64_t end = Stream.Position() + int64_t(count) * frameBytes;
        if (int64_t(count) > Stream.Remaining() / frameBytes || Stream.Seek(end, soBeginning) != end)
            whole = false;
    }
    Stream.SetPosition(start);
    return whole;
}

}  // namespace

bool ReadVidStream(TStream& Stream, TFrameDataLayer& Layer, const TFileFramePlacement& Place, bool NeedAFrame)
{
    uint8_t head[VidTableOffset];
    if (Stream.Read(head, sizeof head) != int64_t(sizeof head) || std::memcmp(head, "kelo", 4) != 0)
        return false;
    const uint32_t scenes = GetU32(head + 18);
    if (int64_t(scenes) > Stream.Remaining() / VidSceneBytesAtLeast)
        return false;
    // A stream's stated size may promise more than it delivers: the table
    // grows only with what arrives, and never past what the system grants.
    const int64_t tableBytes = int64_t(scenes) * 8;
    if (!EnoughMemory(ImportMemoryReserve + tableBytes))
        throw EOutOfMemory(SOutOfMemory);
    std::vector<uint8_t> table;
    while (int64_t(table.size()) < tableBytes) {
        const size_t at = table.size();
        const size_t piece = size_t(std::min<int64_t>(tableBytes - int64_t(at), 65536));
        table.resize(at + piece);
        if (Stream.Read(&table[at], int64_t(piece)) != int64_t(piece))
            return false;
    }
    // A document cut short or counting frames it does not hold is damaged:
    // it loads nothing rather than a part.
    uint32_t firstCount = 0;
    if (!VidScenesWhole(Stream, table, scenes, firstCount) || (NeedAFrame && firstCount == 0))
        return false;
    if (Place.SaveUndo)
        Place.SaveUndo();

    // A read error part way leaves the layer as it was: a scene made here
    // goes again, and its size with it. Inserted frames are only put in at
    // the end of each scene.
    const int32_t sections = Layer.Count();
    const int32_t oldWidth = Layer.Width, oldHeight = Layer.Height;
    try {
        uint8_t sceneHead[VidSceneHeaderBytes];
        for (uint32_t i = 0; i < scenes; ++i) {
            if (Stream.Read(sceneHead, sizeof sceneHead) != int64_t(sizeof sceneHead))
                break;
            const uint32_t w = GetU32(&table[size_t(i) * 8]);
            const uint32_t h = GetU32(&table[size_t(i) * 8 + 4]);
            const uint32_t count = GetU32(sceneHead + VidSceneCountOffset);
            if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || !FrameSizeFits(w, h))
                break;
            const int64_t frameBytes = FileFrameBytes(ffVid, int32_t(w), int32_t(h));
            const int64_t present = std::min<int64_t>(count, Stream.Remaining() / frameBytes);
            // A scene without a whole frame changes nothing, not even the layer's size.
            if (present <= 0)
                break;
            TSection& section = SceneFor(Layer, int32_t(w), int32_t(h));
            section.Owner = &Layer;
            LoadFileFrames(section, Stream, ffVid, int32_t(h), int32_t(w), int32_t(present), Place);
            if (present < count)
                break;
        }
    } catch (...) {
        if (Layer.Count() > sections) {
            Layer.DeleteRange(sections, Layer.Count() - sections, true);
            Layer.SetWidth(oldWidth);
            Layer.SetHeight(oldHeight);
        }
        throw;
    }
    return true;
}

bool LoadVidFile(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                 std::string& Error)
{
    try {
        // One open tells the kind, so a file that cannot be opened (or is no
        // regular file) says why instead of passing for a file of another kind.
        TFileStream f(FileName, fmOpenRead);
        if (StartsWith(f, PackedVidMagic, 2))
            return ReadPackedVid(FileName, Layer, Place, Error);
        f.SetPosition(0);
        if (!StartsWith(f, VidMagic, 4))
            return false;
        f.SetPosition(0);
        if (!ReadVidStream(f, Layer, Place))
            throw EReadError(SFileDamaged, "The file is damaged");
        return true;
    } catch (const std::exception& e) {
        Error = FileErrorText(SCannotReadFile, FileName, e);
        return false;
    }
}

}  // namespace glimora
