#include "sources/pattern_files/OBRARCompress.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/UnpackBudget.h"
#include "sources/pattern_files/NewFrame.Files.h"

namespace glimora {

namespace {

struct TArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
using TArchivePtr = std::unique_ptr<archive, TArchiveCloser>;

std::string ArchiveText(archive* A, const char* Otherwise)
{
    const char* s = archive_error_string(A);
    return s ? s : Otherwise;
}

bool EndsWithVid(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    std::string tail = Name.substr(Name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".vid";
}

// The archive from its first byte, read as RAR and nothing else: a file
// that only starts like one reaches no other format, no filter and no
// outside program.
TArchivePtr OpenRar(int Fd, std::string& Error)
{
    TArchivePtr a(archive_read_new());
    if (!a || ::lseek(Fd, 0, SEEK_SET) != 0) {
        Error = "Cannot read the archive";
        return nullptr;
    }
    archive_read_support_format_rar(a.get());
    archive_read_support_format_rar5(a.get());
    if (archive_read_open_fd(a.get(), Fd, 65536) != ARCHIVE_OK) {
        Error = "Cannot open the archive: " + ArchiveText(a.get(), "unknown format");
        return nullptr;
    }
    return a;
}

// What reading one packed file may make libarchive unpack in all is the
// file's TUnpackBudget, whatever the entries state: the entries passed over
// (which a solid archive unpacks to reach the document), counted once, and
// every pass over the document, counted again after each reopen.
// The document is passed over whole to check it, then read from its scenes.
constexpr int64_t DocumentPasses = 2;
// Each seek back unpacks from the start again: the reader checks the
// document whole, then goes back once to read it.
constexpr int32_t MaxReopens = 1;

[[noreturn]] void UnpacksTooMuch()
{
    throw EReadError(SArchiveUnpacksTooMuch, "The archive unpacks to far more than its size allows");
}

void Spend(TUnpackBudget& Budget, int64_t Bytes)
{
    if (!Budget.TrySpend(Bytes))
        UnpacksTooMuch();
}

// The bytes of the entries before the document. A reopen unpacks them
// again to reach it: they are counted against the budget once, and a later
// pass counts only what it unpacks beyond what an earlier one counted.
struct TPassedOver {
    // Unpacked in this pass.
    int64_t Bytes = 0;
    // Counted by an earlier pass.
    int64_t Paid = 0;
    int64_t Credit() const { return std::max<int64_t>(Paid - Bytes, 0); }
};

// Unpacks the entry A stands on to its end and lets the bytes go, counting
// them. libarchive would otherwise unpack a solid archive's entry while
// moving past it, uncounted and beyond what the entry states.
void PassOver(archive* A, TUnpackBudget& Budget, TPassedOver& Passed)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(A, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            return;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            throw EReadError(SArchiveUnreadable, "Cannot read the archive: %s", {ArchiveText(A, "damaged")});
        Spend(Budget, int64_t(size) - std::min<int64_t>(Passed.Credit(), int64_t(size)));
        Passed.Bytes += int64_t(size);
    }
}

enum class TFind { Found, None, Refused };

// Moves A to the first root entry that may be the document and gives its
// stated size. Entries before it are unpacked and counted against Budget
// as Passed says; one stating more than the budget has left ends the
// search there (EReadError, it unpacks too much). A packed entry may
// rightly state more than the whole archive holds.
TFind FindDocument(archive* A, TUnpackBudget& Budget, TPassedOver& Passed, int64_t& Size, std::string& Error)
{
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(A, &entry);
        if (r == ARCHIVE_EOF)
            return TFind::None;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            Error = "Cannot read the archive: " + ArchiveText(A, "damaged");
            return TFind::Refused;
        }
        if (archive_entry_sparse_count(entry) > 0) {
            Error = "The archive holds a sparse entry";
            return TFind::Refused;
        }
        const char* name = archive_entry_pathname(entry);
        const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
        if (name != nullptr && archive_entry_filetype(entry) == AE_IFREG && sized &&
            TOBRARCompress::IsSafeVidEntry(name)) {
            Size = archive_entry_size(entry);
            return TFind::Found;
        }
        if (!sized) {
            Error = "An entry before the document states no size";
            return TFind::Refused;
        }
        if (archive_entry_size(entry) > Budget.Left() + Passed.Credit())
            UnpacksTooMuch();
        // A folder has nothing to unpack; libarchive refuses to read one.
        if (archive_entry_filetype(entry) != AE_IFDIR)
            PassOver(A, Budget, Passed);
    }
}

// The document's entry as a stream bounded by its stated size. It reads
// forward as the entry unpacks; a seek back opens the archive again on the
// same descriptor and unpacks up to the position, so the document is
// never held whole. Every byte of the document unpacked, also again,
// counts against the budget; the entries before it count once.
class TPackedEntryStream : public TStream {
public:
    TPackedEntryStream(int Fd, TUnpackBudget& Budget, int64_t PassedOver, TArchivePtr Open, int64_t Size)
        : FFd(Fd), FBudget(Budget), FPassedOver(PassedOver), FArchive(std::move(Open)), FSize(Size)
    {
    }

    int64_t Read(void* buffer, int64_t count) override
    {
        count = std::min(count, FSize - FPos);
        int64_t done = 0;
        while (done < count) {
            const la_ssize_t n =
                archive_read_data(FArchive.get(), static_cast<uint8_t*>(buffer) + done, size_t(count - done));
            if (n < 0)
                throw EReadError(SArchiveUnreadable, "Archive read error: %s", {ArchiveText(FArchive.get(), "unknown")});
            if (n == 0)
                break;
            Spend(FBudget, n);
            done += n;
        }
        FPos += done;
        return done;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        const int64_t target = origin == soBeginning ? offset : origin == soCurrent ? FPos + offset : FSize + offset;
        if (target < 0 || target > FSize || target == FPos)
            return FPos;
        if (target < FPos)
            Reopen();
        std::vector<uint8_t> skip(size_t(std::min<int64_t>(target - FPos, 65536)));
        while (FPos < target)
            if (Read(skip.data(), std::min<int64_t>(target - FPos, int64_t(skip.size()))) == 0)
                break;
        return FPos;
    }
    int64_t GetSize() override { return FSize; }

private:
    void Reopen()
    {
        if (++FReopens > MaxReopens)
            UnpacksTooMuch();
        FArchive.reset();
        FPos = 0;
        std::string why;
        int64_t size = -1;
        TArchivePtr a = OpenRar(FFd, why);
        TPassedOver passed{0, FPassedOver};
        if (!a || FindDocument(a.get(), FBudget, passed, size, why) != TFind::Found || size != FSize)
            throw EReadError(SArchiveUnreadable, "%s", {why.empty() ? std::string("The archive changed while it was read") : why});
        FArchive = std::move(a);
    }

    int FFd;
    TUnpackBudget& FBudget;
    // What the entries before the document unpacked when it was found.
    int64_t FPassedOver;
    TArchivePtr FArchive;
    int64_t FSize;
    int64_t FPos = 0;
    int32_t FReopens = 0;
};

struct TFdCloser {
    int Fd;
    ~TFdCloser()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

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
    TFdCloser fd{-1};
    struct stat st {};
    try {
        fd.Fd = OpenExistingFile(ArchiveName, O_RDONLY);
    } catch (const EFOpenError& e) {
        Error = e.UserMessage().Text();
        return false;
    }
    if (::fstat(fd.Fd, &st) != 0) {
        Error = "Cannot open the archive " + ArchiveName;
        return false;
    }
    std::string why;
    int64_t size = -1;
    TUnpackBudget budget(int64_t(st.st_size));
    TArchivePtr a = OpenRar(fd.Fd, why);
    TPassedOver passed;
    const TFind found = a ? FindDocument(a.get(), budget, passed, size, why) : TFind::Refused;
    if (found != TFind::Found) {
        if (found == TFind::Refused)
            Error = why + ": " + ArchiveName;
        return false;
    }
    // A document that could not be read through within the budget is
    // refused before any of it is unpacked.
    if (size > budget.Left() / DocumentPasses)
        UnpacksTooMuch();
    TPackedEntryStream s(fd.Fd, budget, passed.Bytes, std::move(a), size);
    Reader(s);
    Result = true;
    if (OnProgress)
        OnProgress(this, 100);
    return true;
}

bool ReadPackedVid(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                   std::string& Error)
{
    TOBRARCompress unpack;
    unpack.ArchiveName = FileName;
    // The document is read as the plain one is: checked whole first, then
    // its frames one at a time, each pass unpacking the entry again.
    bool read = false;
    bool outOfMemory = false;
    std::string why;
    bool found = false;
    try {
        found = unpack.ReadFirstVid([&](TStream& s) { read = ReadVidStream(s, Layer, Place, true); });
        // libarchive's own words are English: the user hears what they amount to.
        if (!unpack.Error.empty())
            why = LangStr(SArchiveUnreadable);
    } catch (const EOutOfMemory&) {
        outOfMemory = true;
    } catch (const EStreamError& e) {
        // The archive's own data is damaged, or unpacks to too much: our own
        // message says which in the user's language.
        why = ExceptionText(e);
    }
    if (found && read)
        return true;
    Error = (outOfMemory ? LangStr(SOutOfMemory) : LangStr(SFileFormatError)) + "\n" + FileName;
    if (!why.empty())
        Error += "\n" + why;
    return false;
}

}  // namespace glimora
