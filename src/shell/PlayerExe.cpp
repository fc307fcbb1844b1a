/*
 * Finds where a PE or ELF program image ends, and reads or writes what a player program carries
 * past that end: the marker, the settings and a show container. The image fields are read through
 * a source, bytes in memory or pread on a descriptor, so one parser serves both. FindShowIn seeks
 * the open file to the image end, reads the trailer there and reports where the container starts;
 * LoadPlayerShow then reads the container through that same descriptor. The player bytes and the
 * opened hook are module state that SetPlayerResource and SetPlayerOpenedHook fill and the readers
 * and writers use.
 */
#include "shell/PlayerExe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/Classes.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

namespace {

const uint8_t* PlayerBytes = nullptr;
size_t PlayerSize = 0;
TPlayerOpenedHook OpenedHook;

// The image's fields, read from bytes in memory.
struct TBytesSource {
    const uint8_t* Data;
    size_t Size;

    bool Read(uint64_t Offset, void* Into, size_t Count) const
    {
        // Checked as two steps so Offset + Count is never computed and cannot overflow: with Size
        // 100, Offset 98 and Count 4, 2 < 4 refuses the read.
        if (Offset > Size || Size - Offset < Count)
            return false;
        std::memcpy(Into, Data + Offset, Count);
        return true;
    }
};

// The image's fields, read from an open file with pread: never mapped, as
// whoever owns the file may cut it short at any moment, and a mapped page
// past its new end kills the reader. A read that comes up short is an image
// that ends there. The tables of an ELF image lie side by side, so a page
// read once serves the next entries.
class TFileSource {
public:
    explicit TFileSource(int Fd) : FFd(Fd) {}

    bool Read(uint64_t Offset, void* Into, size_t Count)
    {
        // A field must fit one page, and Offset is capped so that Offset plus a page still fits
        // the signed file offset pread takes.
        if (Count > sizeof FPage || Offset > uint64_t(INT64_MAX) - sizeof FPage)
            return false;
        // A field wholly inside the cached page is served from it; any other field reads a fresh
        // page starting at its own offset.
        if (Offset < FStart || Offset + Count > FStart + FLength) {
            ssize_t n;
            do
                n = ::pread(FFd, FPage, sizeof FPage, off_t(Offset));
            while (n < 0 && errno == EINTR);
            FStart = Offset;
            // A failed or empty read leaves an empty page, so every later field outside the cache
            // tries pread again rather than use stale bytes.
            FLength = n > 0 ? size_t(n) : 0;
            if (Count > FLength)
                return false;
        }
        std::memcpy(Into, FPage + (Offset - FStart), Count);
        return true;
    }

private:
    int FFd;
    uint8_t FPage[4096];
    uint64_t FStart = 0;
    size_t FLength = 0;
};

template <class TSource, class T>
bool ReadAt(TSource& Source, uint64_t Offset, T& Value)
{
    return Source.Read(Offset, &Value, sizeof(T));
}

template <class TSource>
uint64_t PEEnd(TSource& Data)
{
    uint32_t pe = 0;
    // 0x3C in the DOS header holds the offset of the PE signature.
    if (!ReadAt(Data, 0x3C, pe))
        return 0;
    uint8_t sig[4] = {};
    if (!ReadAt(Data, pe, sig) || std::memcmp(sig, "PE\0\0", 4) != 0)
        return 0;
    uint16_t sections = 0, optional = 0;
    // Behind the 4-byte signature, the COFF header holds the section count at +6 and the optional
    // header size at +20.
    if (!ReadAt(Data, uint64_t(pe) + 6, sections) || !ReadAt(Data, uint64_t(pe) + 20, optional))
        return 0;
    if (sections == 0)
        return 0;
    // Section entries are 40 bytes and follow the optional header; with pe 0x80, optional 0xF0 and
    // 3 sections the last entry sits at 0x80+24+0xF0+80 = 0x1D8.
    const uint64_t last = uint64_t(pe) + 24 + optional + uint64_t(sections - 1) * 40;
    uint32_t raw = 0, pointer = 0;
    // Only the last entry's raw data pointer (+20) plus raw size (+16) gives the end.
    if (!ReadAt(Data, last + 16, raw) || !ReadAt(Data, last + 20, pointer))
        return 0;
    return uint64_t(pointer) + raw;
}

// The ELF header's fields that place its tables, for either class.
template <class TOff, class THalf, class TSource>
uint64_t ElfEnd(TSource& Data, bool Wide)
{
    TOff phoff = 0, shoff = 0;
    THalf phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    // e_phoff sits at 0x20 in a 64-bit header and 0x1C in a 32-bit one; e_shoff follows it
    // directly.
    const uint64_t at = Wide ? 0x20 : 0x1C;
    if (!ReadAt(Data, at, phoff) || !ReadAt(Data, at + sizeof(TOff), shoff))
        return 0;
    const uint64_t halves = at + 2 * sizeof(TOff) + 4 + 2;  // behind e_flags and e_ehsize
    if (!ReadAt(Data, halves, phentsize) || !ReadAt(Data, halves + 2, phnum) ||
        !ReadAt(Data, halves + 4, shentsize) || !ReadAt(Data, halves + 6, shnum))
        return 0;
    // The end is never below the ELF header itself, 64 or 52 bytes.
    uint64_t end = std::max<uint64_t>(Wide ? 64 : 52, 0);
    end = std::max<uint64_t>(end, uint64_t(phoff) + uint64_t(phentsize) * phnum);
    end = std::max<uint64_t>(end, uint64_t(shoff) + uint64_t(shentsize) * shnum);
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint64_t h = uint64_t(phoff) + uint64_t(i) * phentsize;
        TOff offset = 0, filesz = 0;
        // p_offset and p_filesz lie at +8 and +32 in a 64-bit program header, at +4 and +16 in a
        // 32-bit one.
        const uint64_t o = Wide ? h + 8 : h + 4;
        const uint64_t f = Wide ? h + 32 : h + 16;
        if (!ReadAt(Data, o, offset) || !ReadAt(Data, f, filesz))
            return 0;
        end = std::max<uint64_t>(end, uint64_t(offset) + filesz);
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t h = uint64_t(shoff) + uint64_t(i) * shentsize;
        uint32_t type = 0;
        TOff offset = 0, size = 0;
        // sh_offset lies at +24 or +16, with sh_size right behind it; sh_type is at +4 in both
        // classes.
        const uint64_t o = Wide ? h + 24 : h + 16;
        if (!ReadAt(Data, h + 4, type) || !ReadAt(Data, o, offset) || !ReadAt(Data, o + sizeof(TOff), size))
            return 0;
        if (type != 8)  // SHT_NOBITS takes no file space
            end = std::max<uint64_t>(end, uint64_t(offset) + size);
    }
    return end;
}

template <class TSource>
uint32_t ImageEnd(TSource& Data)
{
    uint8_t magic[2] = {}, ident[16] = {};
    uint64_t end = 0;
    // Only little-endian ELF is parsed; any other class yields 0.
    if (ReadAt(Data, 0, magic) && magic[0] == 'M' && magic[1] == 'Z')
        end = PEEnd(Data);
    else if (ReadAt(Data, 0, ident) && std::memcmp(ident, "\x7F" "ELF", 4) == 0 && ident[5] == 1)  // little-endian
        end = ident[4] == 2   ? ElfEnd<uint64_t, uint16_t>(Data, true)
              : ident[4] == 1 ? ElfEnd<uint32_t, uint16_t>(Data, false)
                              : 0;
    // An end past 32 bits gives 0, the same as a file that is neither format.
    return end <= 0xFFFFFFFFu ? uint32_t(end) : 0;
}

// The player program open on File: where its container starts, read from
// that one descriptor, whatever the name leads to since.
TPlayerFileKind FindShowIn(TFileStream& File, int64_t& ContainerStart, int32_t* Language)
{
    if (OpenedHook)
        OpenedHook(File.Handle());
    const int64_t end = ImageEndOf(File.Handle());
    // An empty file (end 0, size 0) is Bare; an unknown non-empty file gives end 0, so the trailer
    // is looked for at offset 0 and the file is Refused.
    if (end >= File.Size())
        return TPlayerFileKind::Bare;
    File.SetPosition(end);
    if (!ReadPlayerTrailer(File, Language))
        return TPlayerFileKind::Refused;
    // The trailer read leaves the stream just behind the settings, where the container begins.
    ContainerStart = File.Position();
    return TPlayerFileKind::Show;
}

}  // namespace

uint32_t ImageEndOf(const uint8_t* Data, size_t Size)
{
    // Null data counts as zero bytes, so every field read fails and the end is 0.
    TBytesSource source{Data, Data != nullptr ? Size : 0};
    return ImageEnd(source);
}

uint32_t ImageEndOf(int Fd)
{
    TFileSource source(Fd);
    return ImageEnd(source);
}

uint32_t GetPEImageEnd(const std::string& FileName)
{
    int fd = -1;
    try {
        // A file that cannot be opened gives 0, like one of no known format.
        fd = OpenExistingFile(FileName, O_RDONLY);
    } catch (const EFOpenError&) {
        // The reader that follows says why.
        return 0;
    }
    const uint32_t end = ImageEndOf(fd);
    ::close(fd);
    return end;
}

void SetPlayerOpenedHook(TPlayerOpenedHook Hook) { OpenedHook = std::move(Hook); }

void SetPlayerResource(const uint8_t* Data, size_t Size)
{
    PlayerBytes = Data;
    PlayerSize = Data != nullptr ? Size : 0;
}

bool HasPlayerResource() { return PlayerBytes != nullptr && PlayerSize > 0; }

void LoadPlayerResource(TStream& Stream)
{
    if (!HasPlayerResource())
        throw EReadError("The player program is not part of this build");
    Stream.WriteBuffer(PlayerBytes, int64_t(PlayerSize));
    Stream.Seek(0, soBeginning);
}

void WritePlayerSettings(TStream& Stream, int32_t LanguageID)
{
    TMemoryStream settings;
    // The settings are one u32, so the length written is 4; a negative language is stored as 0.
    settings.WriteValue<uint32_t>(uint32_t(std::max(LanguageID, 0)));
    Stream.WriteValue<uint32_t>(uint32_t(settings.Size()));
    settings.SetPosition(0);
    Stream.CopyFrom(settings, settings.Size());
}

bool ReadPlayerTrailer(TStream& Stream, int32_t* Language)
{
    char marker[4] = {};
    if (Stream.Read(marker, 4) != 4 || std::memcmp(marker, PlayerMarker, 4) != 0)
        return false;
    uint32_t length = 0;
    // A length past what the stream holds refuses the trailer rather than seek beyond its end.
    if (Stream.Read(&length, 4) != 4 || int64_t(length) > Stream.Remaining())
        return false;
    // Settings shorter than 4 bytes carry no language and are only skipped; with L = 6 the
    // language is read and the other 2 bytes skipped.
    if (length >= 4) {
        const auto language = Stream.ReadValue<int32_t>();
        if (Language != nullptr)
            *Language = language;
        length -= 4;
    }
    if (length > 0)
        Stream.Seek(length, soCurrent);
    return true;
}

TPlayerShow::TPlayerShow()
    : Layers(std::make_unique<TFrameDataLayers>()),
      Wiring(std::make_unique<TLEDControlHelper>()),
      Movie(std::make_unique<TQxMovie>())
{
    // The movie borrows the owned layers and wiring; the destructor frees the frames and unhooks
    // both pointers before the members are destroyed.
    Movie->FFrameData = Layers.get();
    Movie->FControllerSet = Wiring.get();
}

TPlayerShow::~TPlayerShow()
{
    Layers->FreeAll();
    Movie->FFrameData = nullptr;
    Movie->FControllerSet = nullptr;
}

TPlayerFileKind FindPlayerShow(const std::string& FileName, int64_t& ContainerStart, int32_t* Language)
{
    TFileStream file(FileName, fmOpenRead);
    return FindShowIn(file, ContainerStart, Language);
}

TPlayerFileKind LoadPlayerShow(const std::string& FileName, TQXFile& File, TQxMovie& Show, TQXLoadResult* Result,
                               int32_t* Language)
{
    // One descriptor from the trailer to the container's end: the file is
    // never opened by its name again.
    TFileStream file(FileName, fmOpenRead);
    int64_t start = 0;
    const TPlayerFileKind kind = FindShowIn(file, start, Language);
    if (kind != TPlayerFileKind::Show)
        return kind;
    TBufferedStream buffered(&file, false);
    buffered.SetPosition(start);
    // The container is loaded into Show, not into any movie File held before.
    File.FShow = &Show;
    const TQXLoadResult loaded = File.LoadFromStream(buffered);
    if (Result != nullptr)
        *Result = loaded;
    // A container that does not load whole counts as Refused.
    return loaded.Ok() ? TPlayerFileKind::Show : TPlayerFileKind::Refused;
}

TPlayerFileKind LoadPlayerShow(const std::string& FileName, TPlayerShow& Show)
{
    TQXFile file;
    return LoadPlayerShow(FileName, file, *Show.Movie, nullptr, &Show.Language);
}

void WritePlayerProgram(const std::string& FileName, int32_t LanguageID, TQXFile& File)
{
    TMemoryStream player;
    LoadPlayerResource(player);
    // The callback puts the player, the marker and the settings ahead of the container, which is
    // why the container's offsets count from the start of the program file.
    File.SaveToFileAfter(
        FileName,
        [&](TStream& Stream) {
            Stream.CopyFrom(player, player.Size());
            Stream.WriteBuffer(PlayerMarker, 4);
            WritePlayerSettings(Stream, LanguageID);
        },
        0755);
}

}  // namespace glimora
