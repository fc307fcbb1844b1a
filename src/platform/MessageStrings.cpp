#include "platform/MessageStrings.h"

#include <atomic>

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

}  // namespace glimora
