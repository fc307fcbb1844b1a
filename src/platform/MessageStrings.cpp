#include "platform/MessageStrings.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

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

constexpr TSystemReason SystemReasons[] = {
    {EACCES, SErrAccess},     {EPERM, SErrNotPermitted}, {ENOENT, SErrNoEntry},   {ENOSPC, SErrNoSpace},
    {EDQUOT, SErrQuota},      {EROFS, SErrReadOnly},     {EISDIR, SErrIsFolder}, {ENAMETOOLONG, SErrNameTooLong},
    {ENXIO, SErrNotRegularFile}, {EIO, SErrIO},
};

}  // namespace

const TSystemReason* SystemReasonsBegin() { return std::begin(SystemReasons); }
const TSystemReason* SystemReasonsEnd() { return std::end(SystemReasons); }

std::string SystemErrorText(int Error)
{
    for (const TSystemReason& r : SystemReasons)
        if (r.Error == Error)
            return LangStr(r.Text);
    return std::strerror(Error);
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
