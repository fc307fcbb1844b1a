#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "data/frames/StreamDecorators.h"
#include "platform/Bitmap32.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

uint32_t BigU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BigU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

uint32_t LittleU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::unique_ptr<TSectionCompress> NewScene(TFrameDataLayer& Layer, int32_t Width, int32_t Height)
{
    auto s = std::make_unique<TSectionCompress>();
    s->Owner = &Layer;
    s->PixelType = TPixelRGBType(Layer.PixelType);
    s->SetFrameSize(Width, Height);
    return s;
}

void SetLayerSize(TFrameDataLayer& Layer, int32_t Width, int32_t Height)
{
    Layer.SetHeight(Height);
    Layer.SetWidth(Width);
    Layer.CellWidth = 10;
    Layer.CellHeight = 10;
}

// The most a compressed block stream can grow a byte into; a frame count and
// size beyond that for the bytes left cannot be genuine.
constexpr int64_t MaxInflation = 1100;

}  // namespace

int32_t PatternFileKind(const std::string& FileName)
{
    std::string lower = FileName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find(".vid") != std::string::npos)
        return pkVid;
    if (lower.find(".tol") != std::string::npos)
        return pkTol;
    if (lower.find(".cel") != std::string::npos)
        return pkCel;
    return pkQdf;
}

bool ReadTolStream(TStream& Stream, TFrameDataLayer& Layer, const TFileFramePlacement& Place)
{
    uint8_t head[14];
    if (Stream.Read(head, sizeof head) != int64_t(sizeof head))
        return false;
    const uint32_t count = BigU32(head);
    const int32_t h = BigU16(head + 4);
    const int32_t w = BigU16(head + 6);
    // A frame larger than any there is would make a layer no show of ours
    // could be opened with again.
    if (w == 0 || h == 0 || !FrameSizeFits(w, h))
        return false;
    // A file cut short is refused whole, as a damaged video document is:
    // a part of it would pass for the pattern.
    const int64_t present = std::min<int64_t>(count, Stream.Remaining() / FileFrameBytes(ffTol, w, h));
    if (present < int64_t(count))
        return false;
    if (present == 0)
        return true;
    if (Place.SaveUndo)
        Place.SaveUndo();
    TSection* section = Layer.GetCurrentSection();
    if (section == nullptr) {
        Layer.ClearSelection();
        SetLayerSize(Layer, w, h);
        section = NewScene(Layer, w, h).release();
        Layer.AddSection(section);
    }
    if (Layer.Width == 0 || Layer.Height == 0)
        SetLayerSize(Layer, w, h);
    section->Owner = &Layer;
    LoadFileFrames(*section, Stream, ffTol, h, w, int32_t(present), Place);
    return true;
}

bool ReadCelStream(TStream& Stream, TFrameDataLayer& Layer, const std::function<bool()>& MayReplace)
{
    const int64_t frameBytes = FileFrameBytes(ffTol, CelWidth, CelHeight);
    const int64_t count = Stream.Remaining() / frameBytes;
    // A file without one whole frame must not take the layer's scenes.
    if (count == 0)
        return false;
    // Every frame is read before the layer's scenes go.
    auto scene = NewScene(Layer, CelWidth, CelHeight);
    TFrameData frame(CelHeight, CelWidth);
    for (int64_t i = 0; i < count; ++i) {
        frame.LoadFromStream(Stream);
        scene->AddRecord(scene->EncodeFrame(&frame, false));
    }
    if (MayReplace && !MayReplace())
        return false;
    Layer.FreeAll();
    SetLayerSize(Layer, CelWidth, CelHeight);
    Layer.AddSection(scene.release());
    return true;
}

bool ParseQdfStream(TStream& Stream, TQdfContent& Content)
{
    uint8_t head[16];
    if (Stream.Read(head, sizeof head) != int64_t(sizeof head) || std::memcmp(head, "qdf\0", 4) != 0)
        return false;
    const uint32_t version = LittleU32(head + 4);
    if (version != 1 && version != 2)
        return false;
    const uint32_t channelBytes = LittleU32(head + 12);
    if (int64_t(channelBytes) > Stream.Remaining())
        return false;
    // A short channel block gives what it holds; the rest keep their defaults.
    uint8_t channel[9] = {};
    const int64_t take = std::min<int64_t>(channelBytes, sizeof channel);
    Stream.ReadBuffer(channel, take);
    Stream.Seek(int64_t(channelBytes) - take, soCurrent);
    uint8_t tail[20];
    if (Stream.Read(tail, sizeof tail) != int64_t(sizeof tail) || LittleU32(tail) != 0)
        return false;
    const uint32_t blockSize = LittleU32(tail + 4);
    const uint32_t count = LittleU32(tail + 8);
    const uint32_t w = LittleU32(tail + 12);
    const uint32_t h = LittleU32(tail + 16);
    // No layout is larger than a lamp grid, and one frame is allocated at
    // the file's word before any of its bytes are seen.
    if (w == 0 || h == 0 || !LampGridFits(w, h) || blockSize == 0 || blockSize > uint32_t(TCompressStream::MaxBlockSize))
        return false;
    const int64_t frameBytes = FileFrameBytes(ffTol, int32_t(w), int32_t(h));
    if (count > 0 && frameBytes > Stream.Remaining() * MaxInflation)
        return false;
    // A count the bytes left could not hold even at the codec's best is
    // damage: refused before a frame is made for it. (The file's count word
    // is unsigned; -1 in it is one of these.)
    if (int64_t(count) * frameBytes > Stream.Remaining() * MaxInflation)
        throw EReadError(SFileDamaged, "The file is damaged");

    TFrameDataLayer probe;
    auto scene = NewScene(probe, int32_t(w), int32_t(h));
    if (take > 0)
        scene->PixelType = channel[0] <= ptRY ? TPixelRGBType(channel[0]) : ptRGB;
    {
        TCompressStream packed(&Stream, false);
        packed.BlockSize = int32_t(blockSize);
        TFrameData frame{int32_t(h), int32_t(w)};
        const auto* file = dynamic_cast<const TFileStream*>(&Stream);
        // A file short of the frames it counts, or with a damaged block, is
        // refused whole: loading a part would pass it off as the pattern. A
        // read the system refused is told by its reason, not as a short file.
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t damaged = packed.DamagedRecords();
            if (packed.Read(frame.Bits, frameBytes) != frameBytes) {
                if (file != nullptr && file->LastError() != 0)
                    throw EReadError(SCannotReadFile, "Cannot read file \"%s\". %s", {file->FileName()},
                                     TSystemError{file->LastError()});
                // A record skipped with more behind it is damaged; a file that
                // ends early is short.
                if (packed.DamagedRecords() != damaged && Stream.Position() < Stream.Size())
                    throw EReadError(SQdfFramesDamaged, "The data of frame %d of the pattern file is damaged",
                                     {int64_t(i) + 1});
                throw EReadError(SQdfFramesShort, "The pattern file holds %d of the %d frames it counts",
                                 {int64_t(i), int64_t(count)});
            }
            frame.Changed();
            scene->AddRecord(scene->EncodeFrame(&frame, false));
        }
    }
    scene->Owner = nullptr;
    Content.Scene = std::move(scene);
    Content.Width = int32_t(w);
    Content.Height = int32_t(h);
    Content.ChannelBytes = int32_t(take);
    std::memcpy(Content.Channel, channel, sizeof channel);
    return true;
}

void ApplyQdf(TQdfContent& Content, TFrameDataLayer& Layer, const TQdfFit& Fit)
{
    const uint8_t* channel = Content.Channel;
    const int64_t take = Content.ChannelBytes;
    const int32_t w = Content.Width;
    const int32_t h = Content.Height;
    Layer.FreeAll();
    if (take > 0) {
        Layer.PixelType = Content.Scene->PixelType;
        if (take >= 2)
            Layer.SetWhitePosition(int32_t(LittleU32(channel + 1)));
        if (take >= 6)
            Layer.SetColorOrder(int32_t(LittleU32(channel + 5)));
    }
    Layer.ClearSelection();
    Content.Scene->Owner = &Layer;
    Layer.AddSection(Content.Scene.release());
    SetLayerSize(Layer, w, h);
    if (Fit.ModelWidth >= 1 && Fit.ModelHeight >= 1 && Fit.HasControllers) {
        FitLayerSize(Layer, Fit.ModelWidth, Fit.ModelHeight);
        if (Fit.SetGridSize)
            Fit.SetGridSize(Fit.ModelWidth, Fit.ModelHeight);
    } else {
        if (Fit.ClearModel)
            Fit.ClearModel();
        if (Fit.SetGridSize)
            Fit.SetGridSize(w, h);
        if (Fit.SetLayoutSize)
            Fit.SetLayoutSize(w, h);
    }
}

bool ReadQdfStream(TStream& Stream, TFrameDataLayer& Layer, const TQdfFit& Fit)
{
    TQdfContent content;
    if (!ParseQdfStream(Stream, content))
        return false;
    ApplyQdf(content, Layer, Fit);
    return true;
}

void FitLayerSize(TFrameDataLayer& Layer, int32_t Width, int32_t Height)
{
    if (Layer.Width == Width && Layer.Height == Height)
        return;
    for (int i = 0; i < Layer.Count(); ++i)
        if (TSection* s = Layer.GetSection(i))
            ResampleSection(*s, Width, Height);
    Layer.SetHeight(Height);
    Layer.SetWidth(Width);
}

void ResampleSection(TSection& Section, int32_t Width, int32_t Height)
{
    if (Section.Count() == 0 || Width <= 0 || Height <= 0)
        return;
    TFrameData* first = Section.GetFrame(0);
    if (first == nullptr || (first->Width == Width && first->Height == Height))
        return;
    Section.SetFrameSize(Width, Height);
    TFrameData scratch(Height, Width);
    for (int i = 0; i < Section.Count(); ++i) {
        TFrameData* f = Section.GetFrame(i);
        if (f == nullptr)
            continue;
        ResampleFrame(*f, scratch);
        scratch.Changed();
        Section.PutFrame(i, &scratch);
    }
}

}  // namespace glimora
