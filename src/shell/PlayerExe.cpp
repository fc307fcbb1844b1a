#include "shell/PlayerExe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

template <class T>
bool ReadAt(const uint8_t* Data, size_t Size, uint64_t Offset, T& Value)
{
    if (Offset > Size || Size - Offset < sizeof(T))
        return false;
    std::memcpy(&Value, Data + Offset, sizeof(T));
    return true;
}

uint64_t PEEnd(const uint8_t* Data, size_t Size)
{
    uint32_t pe = 0;
    if (!ReadAt(Data, Size, 0x3C, pe))
        return 0;
    uint8_t sig[4] = {};
    if (!ReadAt(Data, Size, pe, sig) || std::memcmp(sig, "PE\0\0", 4) != 0)
        return 0;
    uint16_t sections = 0, optional = 0;
    if (!ReadAt(Data, Size, uint64_t(pe) + 6, sections) || !ReadAt(Data, Size, uint64_t(pe) + 20, optional))
        return 0;
    if (sections == 0)
        return 0;
    const uint64_t last = uint64_t(pe) + 24 + optional + uint64_t(sections - 1) * 40;
    uint32_t raw = 0, pointer = 0;
    if (!ReadAt(Data, Size, last + 16, raw) || !ReadAt(Data, Size, last + 20, pointer))
        return 0;
    return uint64_t(pointer) + raw;
}

// The ELF header's fields that place its tables, for either class.
template <class TOff, class THalf>
uint64_t ElfEnd(const uint8_t* Data, size_t Size, bool Wide)
{
    TOff phoff = 0, shoff = 0;
    THalf phentsize = 0, phnum = 0, shentsize = 0, shnum = 0;
    const uint64_t at = Wide ? 0x20 : 0x1C;
    if (!ReadAt(Data, Size, at, phoff) || !ReadAt(Data, Size, at + sizeof(TOff), shoff))
        return 0;
    const uint64_t halves = at + 2 * sizeof(TOff) + 4 + 2;  // behind e_flags and e_ehsize
    if (!ReadAt(Data, Size, halves, phentsize) || !ReadAt(Data, Size, halves + 2, phnum) ||
        !ReadAt(Data, Size, halves + 4, shentsize) || !ReadAt(Data, Size, halves + 6, shnum))
        return 0;
    uint64_t end = std::max<uint64_t>(Wide ? 64 : 52, 0);
    end = std::max<uint64_t>(end, uint64_t(phoff) + uint64_t(phentsize) * phnum);
    end = std::max<uint64_t>(end, uint64_t(shoff) + uint64_t(shentsize) * shnum);
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint64_t h = uint64_t(phoff) + uint64_t(i) * phentsize;
        TOff offset = 0, filesz = 0;
        const uint64_t o = Wide ? h + 8 : h + 4;
        const uint64_t f = Wide ? h + 32 : h + 16;
        if (!ReadAt(Data, Size, o, offset) || !ReadAt(Data, Size, f, filesz))
            return 0;
        end = std::max<uint64_t>(end, uint64_t(offset) + filesz);
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint64_t h = uint64_t(shoff) + uint64_t(i) * shentsize;
        uint32_t type = 0;
        TOff offset = 0, size = 0;
        const uint64_t o = Wide ? h + 24 : h + 16;
        if (!ReadAt(Data, Size, h + 4, type) || !ReadAt(Data, Size, o, offset) ||
            !ReadAt(Data, Size, o + sizeof(TOff), size))
            return 0;
        if (type != 8)  // SHT_NOBITS takes no file space
            end = std::max<uint64_t>(end, uint64_t(offset) + size);
    }
    return end;
}

}  // namespace

uint32_t ImageEndOf(const uint8_t* Data, size_t Size)
{
    uint64_t end = 0;
    if (Size >= 2 && Data[0] == 'M' && Data[1] == 'Z')
        end = PEEnd(Data, Size);
    else if (Size >= 16 && std::memcmp(Data, "\x7F" "ELF", 4) == 0 && Data[5] == 1)  // little-endian
        end = Data[4] == 2 ? ElfEnd<uint64_t, uint16_t>(Data, Size, true)
              : Data[4] == 1 ? ElfEnd<uint32_t, uint16_t>(Data, Size, false)
                             : 0;
    return end <= 0xFFFFFFFFu ? uint32_t(end) : 0;
}

uint32_t GetPEImageEnd(const std::string& FileName)
{
    int fd = -1;
    try {
        fd = OpenExistingFile(FileName, O_RDONLY);
    } catch (const EFOpenError&) {
        // The reader that follows says why.
        return 0;
    }
    uint32_t end = 0;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (view != MAP_FAILED) {
            end = ImageEndOf(static_cast<const uint8_t*>(view), size_t(st.st_size));
            ::munmap(view, size_t(st.st_size));
        }
    }
    ::close(fd);
    return end;
}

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
    if (Stream.Read(&length, 4) != 4 || int64_t(length) > Stream.Remaining())
        return false;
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
    const int64_t end = GetPEImageEnd(FileName);
    TFileStream file(FileName, fmOpenRead);
    if (end >= file.Size())
        return TPlayerFileKind::Bare;
    file.SetPosition(end);
    if (!ReadPlayerTrailer(file, Language))
        return TPlayerFileKind::Refused;
    ContainerStart = file.Position();
    return TPlayerFileKind::Show;
}

TPlayerFileKind LoadPlayerShow(const std::string& FileName, TQXFile& File, TQxMovie& Show, TQXLoadResult* Result,
                               int32_t* Language)
{
    int64_t start = 0;
    const TPlayerFileKind kind = FindPlayerShow(FileName, start, Language);
    if (kind != TPlayerFileKind::Show)
        return kind;
    TFileStream file(FileName, fmOpenRead);
    TBufferedStream buffered(&file, false);
    buffered.SetPosition(start);
    File.FShow = &Show;
    const TQXLoadResult loaded = File.LoadFromStream(buffered);
    if (Result != nullptr)
        *Result = loaded;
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
