// The controller configuration file: controller block and layout part.
#include "layout/files/ConfigFile.h"

#include <algorithm>

#include "data/frames/FrameDataStreams.h"
#include "platform/FileReplace.h"

namespace glimora {

// Each file begins with this block, always exactly ControllerBlockSize bytes: three head bytes,
// the chip codes, then zeros, so the layout part that follows starts at ControllerBlockSize, where
// ReadLayoutPart seeks.
void WriteControllerBlock(TStream& Stream, TLEDControl& Controller)
{
    TMemoryStream codes;
    Controller.WriteChipCodes(codes);
    // The controller reads its chips from the fixed block only; codes that
    // ran past it would shift the layout part and spoil the whole file.
    if (codes.Size() > ControllerBlockSize - 3)
        throw EWriteError(Format("%d chip codes do not fit the controller block", {codes.Size()}));
    // Only the low byte of the block count fits its head byte.
    const uint8_t head[3] = {1, uint8_t(Controller.BlockCount() & 0xFF), 0};
    Stream.WriteBuffer(head, 3);
    Stream.WriteBuffer(codes.Memory(), codes.Size());
    // The size check above keeps this count from going negative.
    const std::vector<uint8_t> zeros(size_t(ControllerBlockSize - 3 - codes.Size()), 0);
    Stream.WriteBuffer(zeros.data(), int64_t(zeros.size()));
}

// The packed form first renders the image to memory, so that its length can be written ahead of
// its bytes inside the zlib stream, which is the order InflateImage reads back.
void WriteLayoutPart(TStream& Stream, const TLineHeaderBytes& Header, TLEDControlHelper& Model, bool Compressed)
{
    if (!Compressed) {
        WriteLineImage(Stream, Header, Model);
        return;
    }
    TMemoryStream image;
    WriteLineImage(image, Header, Model);
    Stream.WriteUInt32(PackedLayoutMarker);
    {
        TZCompressionStream z(&Stream, false, Z_DEFAULT_COMPRESSION);
        z.WriteInt32(int32_t(image.Size()));
        z.WriteBuffer(image.Memory(), image.Size());
        z.Finish();
    }
    // Two zero words follow the packed data.
    Stream.WriteUInt32(0);
    Stream.WriteUInt32(0);
}

std::string PadIndex(int32_t I, int32_t C)
{
    const std::string text = IntToStr(I);
    const size_t digits = C > 0 ? IntToStr(C).size() : 1;
    if (I < 0 || text.size() >= digits)
        return text;
    return std::string(digits - text.size(), '0') + text;
}

std::string FileBaseName(const std::string& FileName)
{
    const std::string name = ExtractFileName(FileName);
    // Drops the last four characters, so "plan.cfg" gives "plan"; a name of four characters or
    // fewer gives an empty base.
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

// One name per controller, in controller order; in single-file mode only FileName, so only the
// first controller gets written.
std::vector<std::string> ConfigFileNames(const std::string& FileName, TLEDControlHelper& Model, bool SingleFile)
{
    const int32_t count = Model.ControllerCount();
    if (count == 0)
        throw EInvalidOperation("The layout has no controller to write a configuration file for");
    if (SingleFile)
        return {FileName};
    const std::string dir = ExtractFilePath(FileName);
    const std::string base = FileBaseName(FileName);
    // Only the first controller's type decides whether every file goes into the VIDEO/ subfolder.
    const std::string sub = Model.Controllers(0)->FControlType == 33 ? "VIDEO/" : "";
    if (count == 1)
        return {dir + sub + base + ".cfg"};
    std::vector<std::string> names;
    // Several controllers each get a numbered folder: with 12 controllers the third file is
    // "dir/03/base.cfg".
    for (int32_t c = 1; c <= count; ++c)
        names.push_back(dir + PadIndex(c, count) + "/" + sub + base + ".cfg");
    return names;
}

// Every file gets its own controller block but the same layout bytes; each folder is created
// before its file is replaced.
void SaveConfigFiles(const std::string& FileName, TLEDControlHelper& Model, bool SingleFile,
                     const std::vector<uint8_t>& LayoutPart, TFileReaders Readers)
{
    const std::vector<std::string> names = ConfigFileNames(FileName, Model, SingleFile);
    TMemoryStream file;
    for (size_t i = 0; i < names.size(); ++i) {
        file.Clear();
        WriteControllerBlock(file, *Model.Controllers(int32_t(i)));
        file.WriteBuffer(LayoutPart.data(), int64_t(LayoutPart.size()));
        const std::string dir = ExtractFilePath(names[i]);
        if (!dir.empty())
            ForceSaveFolder(dir);
        ReplaceFileContents(names[i], file.Memory(), size_t(file.Size()), Readers);
    }
}

namespace {

// The packed form: i32 L and the L bytes of the image, inflated.
std::vector<uint8_t> InflateImage(TStream& Stream, int64_t MaxImage)
{
    // The compressed bytes left bound the length that can honestly be claimed, checked before
    // anything is allocated.
    const int64_t packed = Stream.Remaining();
    TZDecompressionStream z(&Stream, false);
    int32_t length = 0;
    if (z.Read(&length, 4) != 4)
        throw ELayoutFileError("The packed layout ends before its length");
    // MaxImage also caps the allocation a crafted length could ask for.
    if (length <= 0 || length > MaxInflatedSize(packed) || length > MaxImage)
        throw ELayoutFileError(Format("The packed layout states an impossible length of %d bytes", {length}));
    std::vector<uint8_t> image(static_cast<size_t>(length));
    if (z.Read(image.data(), length) != length)
        throw ELayoutFileError("The packed layout holds fewer bytes than it states");
    // Reading on to the end of the zlib stream lets its checksum speak for
    // the bytes taken: a damaged stream may still inflate to L bytes.
    uint8_t rest[4096];
    while (z.Read(rest, sizeof rest) > 0) {
    }
    return image;
}

}  // namespace

TLayoutPartKind ReadLayoutPart(TStream& Stream, bool AllowCompressed, TLineHeaderBytes& Header,
                               TLEDControlHelper& Model, TScuImage& Scu, int64_t MaxImage)
{
    // A file no longer than the controller block has no layout part.
    if (Stream.Size() <= ControllerBlockSize)
        return TLayoutPartKind::None;
    Stream.SetPosition(ControllerBlockSize);

    std::vector<uint8_t> inflated;
    std::unique_ptr<TReadOnlyMemoryStream> inflatedStream;
    TStream* source = &Stream;
    // Without AllowCompressed the first four bytes are never taken as a marker and go straight to
    // the line image reader.
    if (AllowCompressed) {
        uint32_t marker = 0;
        if (Stream.Read(&marker, 4) == 4 && marker == PackedLayoutMarker) {
            inflated = InflateImage(Stream, MaxImage);
            inflatedStream = std::make_unique<TReadOnlyMemoryStream>(inflated.data(), int64_t(inflated.size()));
            source = inflatedStream.get();
        } else {
            // Not packed: the four bytes just read belong to the image, so reading restarts at the
            // block's end.
            Stream.SetPosition(ControllerBlockSize);
        }
    }

    // The line image reads into a copy, so a failed attempt leaves the caller's header as it was.
    TLineHeaderBytes header = Header;
    if (ReadLineImage(*source, header, Model)) {
        Header = header;
        return TLayoutPartKind::LineImage;
    }
    // Older files carry an exchange image where the line image would be; the
    // inflated form is read from the same offset of its own bytes.
    if (source->Size() <= ControllerBlockSize)
        throw ELayoutFileError("The configuration file holds no layout");
    source->SetPosition(ControllerBlockSize);
    Scu = ParseScu(*source);
    return TLayoutPartKind::Scu;
}

}  // namespace glimora
