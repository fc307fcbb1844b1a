#include "sources/pattern_files/OBRARCompress.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "sources/pattern_files/NewFrame.Files.h"

namespace glimora {

namespace {

struct TArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// One entry's data, forward only. Position and size queries answer; a
// forward seek skips; anything else stays where it is.
class TArchiveEntryStream : public TStream {
public:
    TArchiveEntryStream(archive* A, int64_t Size) : FArchive(A), FSize(Size) {}

    int64_t Read(void* buffer, int64_t count) override
    {
        count = std::min(count, FSize - FPos);
        int64_t done = 0;
        while (done < count) {
            const la_ssize_t n = archive_read_data(FArchive, static_cast<uint8_t*>(buffer) + done, size_t(count - done));
            if (n < 0)
                throw EReadError(std::string("Archive read error: ") + Text(archive_error_string(FArchive)));
            if (n == 0)
                break;
            done += n;
        }
        FPos += done;
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        int64_t target = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : FSize + offset;
        if (origin == soEnd && offset == 0)
            return FSize;
        if (target > FPos && target <= FSize) {
            std::vector<uint8_t> skip(size_t(std::min<int64_t>(target - FPos, 65536)));
            while (FPos < target)
                if (Read(skip.data(), std::min<int64_t>(target - FPos, int64_t(skip.size()))) == 0)
                    break;
        }
        return FPos;
    }
    int64_t GetSize() override { return FSize; }

private:
    static std::string Text(const char* s) { return s ? s : "unknown"; }
    archive* FArchive;
    int64_t FSize;
    int64_t FPos = 0;
};

bool EndsWithVid(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    std::string tail = Name.substr(Name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".vid";
}

}  // namespace

bool TOBRARCompress::IsSafeVidEntry(const std::string& Name)
{
    if (!EndsWithVid(Name) || Name.find('/') != std::string::npos || Name.find('\\') != std::string::npos ||
        Name.find(':') != std::string::npos || Name.find("..") != std::string::npos)
        return false;
    return true;
}

bool TOBRARCompress::ReadFirstVid(const std::function<void(TStream&)>& Reader)
{
    Result = false;
    Error.clear();
    std::unique_ptr<archive, TArchiveCloser> a(archive_read_new());
    archive_read_support_filter_all(a.get());
    archive_read_support_format_all(a.get());
    if (archive_read_open_filename(a.get(), ArchiveName.c_str(), 65536) != ARCHIVE_OK) {
        Error = std::string("Cannot open the archive ") + ArchiveName + ": " +
                (archive_error_string(a.get()) ? archive_error_string(a.get()) : "unknown format");
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return false;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            Error = std::string("Cannot read the archive ") + ArchiveName + ": " +
                    (archive_error_string(a.get()) ? archive_error_string(a.get()) : "damaged");
            return false;
        }
        const char* name = archive_entry_pathname(entry);
        if (name == nullptr || archive_entry_filetype(entry) != AE_IFREG || !archive_entry_size_is_set(entry) ||
            !IsSafeVidEntry(name))
            continue;
        TArchiveEntryStream s(a.get(), archive_entry_size(entry));
        Reader(s);
        Result = true;
        if (OnProgress)
            OnProgress(this, 100);
        return true;
    }
}

namespace {

uint32_t U32At(const TMemoryStream& Document, int64_t At)
{
    const uint8_t* p = Document.Memory() + At;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Moves Count bytes of Entry to the end of Document a piece at a time, so
// that what is held grows only with what the entry really delivers. False
// when the entry ends first.
bool Append(TStream& Entry, TMemoryStream& Document, int64_t Count)
{
    std::vector<uint8_t> piece(size_t(std::min<int64_t>(Count, 65536)));
    while (Count > 0) {
        const int64_t n = Entry.Read(piece.data(), std::min<int64_t>(Count, int64_t(piece.size())));
        if (n <= 0)
            return false;
        Document.SetPosition(Document.Size());
        Document.WriteBuffer(piece.data(), n);
        Count -= n;
    }
    return true;
}

enum class TVidRead { Whole, Refused, OutOfMemory };

// Reads from the entry no more of the document than its own head allows:
// the head, the scene table and each scene with the frames it counts, up to
// the first empty scene, and never more than the entry states or the system
// can spare. A document whose first scene holds no frame is refused too.
TVidRead ReadVidDocument(TStream& Entry, TMemoryStream& Document)
{
    const int64_t stated = Entry.Size();
    if (!Append(Entry, Document, VidTableOffset) || std::memcmp(Document.Memory(), "kelo", 4) != 0)
        return TVidRead::Refused;
    const uint32_t scenes = U32At(Document, 18);
    const int64_t perScene = 8 + VidSceneHeaderBytes;
    if (scenes == 0 || int64_t(scenes) > (stated - VidTableOffset) / perScene ||
        !Append(Entry, Document, int64_t(scenes) * 8))
        return TVidRead::Refused;
    uint32_t filled = 0;
    for (uint32_t i = 0; i < scenes; ++i) {
        const uint32_t w = U32At(Document, VidTableOffset + int64_t(i) * 8);
        const uint32_t h = U32At(Document, VidTableOffset + int64_t(i) * 8 + 4);
        if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF || !Append(Entry, Document, VidSceneHeaderBytes))
            return TVidRead::Refused;
        const uint32_t count = U32At(Document, Document.Size() - VidSceneHeaderBytes + VidSceneCountOffset);
        if (count == 0)
            break;
        const int64_t frameBytes = FileFrameBytes(ffVid, int32_t(w), int32_t(h));
        if (int64_t(count) > (stated - Document.Size()) / frameBytes)
            return TVidRead::Refused;
        const int64_t frames = int64_t(count) * frameBytes;
        if (!EnoughMemory(ImportMemoryReserve + Document.Size() + frames))
            return TVidRead::OutOfMemory;
        if (!Append(Entry, Document, frames))
            return TVidRead::Refused;
        ++filled;
    }
    if (filled == 0)
        return TVidRead::Refused;
    // The reader counts on a header for every scene of the table, also
    // those after an empty one.
    const int64_t least = VidTableOffset + int64_t(scenes) * perScene;
    if (Document.Size() < least && !Append(Entry, Document, least - Document.Size()))
        return TVidRead::Refused;
    return TVidRead::Whole;
}

}  // namespace

bool ReadPackedVid(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                   std::string& Error)
{
    TOBRARCompress unpack;
    unpack.ArchiveName = FileName;
    TVidRead got = TVidRead::Refused;
    bool read = false;
    // The document is checked whole before it is read, which takes a
    // stream that seeks back: the entry is held in memory, as far as the
    // document's own head says it reaches.
    std::string why;
    bool found = false;
    try {
        found = unpack.ReadFirstVid([&](TStream& s) {
            TMemoryStream document;
            got = ReadVidDocument(s, document);
            if (got != TVidRead::Whole)
                return;
            document.SetPosition(0);
            read = ReadVidStream(document, Layer, Place);
        });
        why = unpack.Error;
    } catch (const EOutOfMemory&) {
        got = TVidRead::OutOfMemory;
    } catch (const EStreamError& e) {
        // The archive's own data is damaged.
        got = TVidRead::Refused;
        why = e.what();
    }
    if (found && read)
        return true;
    Error = (got == TVidRead::OutOfMemory ? LangStr(SOutOfMemory) : LangStr(SFileFormatError)) + "\n" + FileName;
    if (!why.empty())
        Error += "\n" + why;
    return false;
}

}  // namespace glimora
