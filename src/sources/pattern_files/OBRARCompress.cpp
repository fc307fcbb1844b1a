#include "sources/pattern_files/OBRARCompress.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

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

bool ReadPackedVid(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                   std::string& Error)
{
    TOBRARCompress unpack;
    unpack.ArchiveName = FileName;
    bool read = false;
    // The document is checked whole before it is read, which takes a
    // stream that seeks back: the entry is held in memory.
    const bool found = unpack.ReadFirstVid([&](TStream& s) {
        TMemoryStream whole;
        whole.CopyFrom(s, s.Remaining());
        whole.SetPosition(0);
        read = ReadVidStream(whole, Layer, Place);
    });
    if (!found && !unpack.Error.empty())
        Error = unpack.Error;
    else if (found && !read)
        Error = "Cannot read the video document " + FileName + ": the file is damaged";
    return found && read;
}

}  // namespace glimora
