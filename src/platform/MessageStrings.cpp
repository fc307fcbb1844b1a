#include "platform/MessageStrings.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "platform/SysUtils.h"

namespace glimora {

namespace {

struct TEntry {
    const char* Name;
    const char* Text;
};

#define GLIMORA_MESSAGE_STRING_ENTRY(Name, Text) {#Name, Text},
constexpr TEntry Entries[] = {GLIMORA_MESSAGE_STRINGS(GLIMORA_MESSAGE_STRING_ENTRY)};
#undef GLIMORA_MESSAGE_STRING_ENTRY
static_assert(std::size(Entries) == LangStringCount);

// Read by worker threads too (an allocation failure anywhere reports through
// SOutOfMemory), so it is an atomic plain pointer, not a std::function.
std::atomic<TLangTranslator> Translator{nullptr};

}  // namespace

const char* LangStringName(int32_t Index)
{
    return Index >= 0 && Index < LangStringCount ? Entries[Index].Name : "";
}

const char* LangStringBuiltIn(int32_t Index)
{
    return Index >= 0 && Index < LangStringCount ? Entries[Index].Text : "";
}

std::string LangStr(TLangString Name)
{
    if (Name.Index < 0 || Name.Index >= LangStringCount)
        return {};
    const TEntry& e = Entries[Name.Index];
    if (TLangTranslator t = Translator.load(std::memory_order_acquire))
        return t(e.Name, e.Text);
    return e.Text;
}

TLangString::operator std::string() const { return LangStr(*this); }

void SetLangTranslator(TLangTranslator T) { Translator.store(T, std::memory_order_release); }

namespace {

// Every error number a file, folder, lock, mapping or program start of ours
// can meet (open, read, write, close, fsync, rename, mkdir, unlink, stat,
// flock, fcntl locks, mmap, shm_open, posix_fallocate, exec), each with a
// reason of its own. Linux gives EWOULDBLOCK, ENOTSUP and EDEADLOCK the values
// of EAGAIN, EOPNOTSUPP and EDEADLK, so those are covered once.
constexpr TSystemReason SystemReasons[] = {
    {EACCES, SErrAccess},
    {EPERM, SErrNotPermitted},
    {ENOENT, SErrNoEntry},
    {ENOSPC, SErrNoSpace},
    {EDQUOT, SErrQuota},
    {EROFS, SErrReadOnly},
    {EISDIR, SErrIsFolder},
    {ENAMETOOLONG, SErrNameTooLong},
    {ENXIO, SErrNotRegularFile},
    {EEXIST, SErrExists},
    {ENOTDIR, SErrNotFolder},
    {ELOOP, SErrLinkLoop},
    {EIO, SErrIo},
    {EBUSY, SErrBusy},
    {ETXTBSY, SErrProgramRunning},
    {EMFILE, SErrProcessFiles},
    {ENFILE, SErrSystemFiles},
    {ENOMEM, SOutOfMemory},
    {EFBIG, SErrFileTooLarge},
    {EOVERFLOW, SErrOverflow},
    {EXDEV, SErrCrossDevice},
    {ENOTEMPTY, SErrNotEmpty},
    {EMLINK, SErrTooManyLinks},
    {EAGAIN, SErrTryAgain},
    {EINTR, SErrInterrupted},
    {EINVAL, SErrInvalid},
    {EBADF, SErrBadHandle},
    {EFAULT, SErrBadAddress},
    {ENODEV, SErrNoDevice},
    {EOPNOTSUPP, SErrNotSupported},
    {ESPIPE, SErrNotSeekable},
    {EPIPE, SErrBrokenPipe},
    {ESTALE, SErrStale},
    {ENOLCK, SErrNoLocks},
    {EDEADLK, SErrDeadlock},
    {ETIMEDOUT, SErrTimedOut},
    {ENOTCONN, SErrNotConnected},
    {ENOMEDIUM, SErrNoMedium},
    {EUCLEAN, SErrNeedsRepair},
    {EBADMSG, SErrDataDamaged},
    {ENOEXEC, SErrNotProgram},
    {E2BIG, SErrArgsTooLong},
    {ENOSYS, SErrNoFunction},
    {EILSEQ, SErrBadName},
    {ENOKEY, SErrNoKey},
};

}  // namespace

const TSystemReason* SystemReasonsBegin() { return std::begin(SystemReasons); }
const TSystemReason* SystemReasonsEnd() { return std::end(SystemReasons); }

std::string SystemErrorText(int Error)
{
    for (const TSystemReason& r : SystemReasons)
        if (r.Error == Error)
            return LangStr(r.Text);
    // Never the system's English: the number still tells the rest apart.
    try {
        return Format(LangStr(SErrOther), {int64_t(Error)});
    } catch (const EConvertError&) {
        return Format(LangStringBuiltIn(SErrOther.Index), {int64_t(Error)});
    }
}

std::string FileTypeFilter(TLangString Label, std::string_view Exts) { return FileTypesFilter({Label}, Exts); }

std::string FileTypesFilter(std::initializer_list<TLangString> Labels, std::string_view Exts)
{
    std::string label;
    for (TLangString l : Labels)
        label += (label.empty() ? "" : ", ") + LangStr(l);
    std::string shown, patterns;
    for (size_t from = 0; from <= Exts.size();) {
        size_t end = Exts.find(';', from);
        if (end == std::string_view::npos)
            end = Exts.size();
        const std::string pattern = "*." + std::string(Exts.substr(from, end - from));
        shown += (shown.empty() ? "" : " ") + pattern;
        patterns += (patterns.empty() ? "" : ";") + pattern;
        from = end + 1;
    }
    return label + " (" + shown + ")|" + patterns;
}

}  // namespace glimora
