/*
 * The silent default answers to every question the program puts to the user, the shorthands built
 * on those answers, and the filter parsing a save uses to choose its extension. The shorthands
 * reach the dialogs only through the virtual members, so an installed override changes what they
 * do too. UserPrompts hands out whatever SetUserPrompts last stored, else the silent instance.
 * SaveFile asks SaveFileDialog, then NameForFileType, then ConfirmReplace, in that order.
 */
#include "platform/UserPrompts.h"

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace glimora {

TPromptAnswer TUserPrompts::MessageBox(const std::string&, const std::string&, TPromptButtons Buttons, TPromptIcon)
{
    // With nothing installed, an Ok box answers Ok, a YesNo box answers No, and any box offering
    // Cancel answers Cancel.
    switch (Buttons) {
    case TPromptButtons::Ok: return TPromptAnswer::Ok;
    case TPromptButtons::YesNo: return TPromptAnswer::No;
    case TPromptButtons::OkCancel:
    case TPromptButtons::YesNoCancel: break;
    }
    return TPromptAnswer::Cancel;
}

TPromptAnswer TUserPrompts::MessageBoxWithDetails(const std::string& Text, const std::string& Details,
                                                 const std::string& Caption, TPromptButtons Buttons, TPromptIcon Icon)
{
    // Empty Details leave the text as it is; otherwise a blank line sets the list apart.
    return MessageBox(Details.empty() ? Text : Text + "\n\n" + Details, Caption, Buttons, Icon);
}

bool TUserPrompts::OpenFiles(TFileDialogOptions&, bool, std::vector<std::string>&) { return false; }

bool TUserPrompts::SaveFileDialog(TFileDialogOptions&, std::string&) { return false; }

bool TUserPrompts::PickColor(TPromptColor&, TCustomColors&) { return false; }

bool TUserPrompts::InputQuery(const std::string&, const std::string&, std::string&) { return false; }

void TUserPrompts::Show(const std::string& Text, const std::string& Caption, TPromptIcon Icon)
{
    MessageBox(Text, Caption, TPromptButtons::Ok, Icon);
}

bool TUserPrompts::AskYesNo(const std::string& Text, const std::string& Caption, TPromptIcon Icon)
{
    return MessageBox(Text, Caption, TPromptButtons::YesNo, Icon) == TPromptAnswer::Yes;
}

bool TUserPrompts::OpenFile(TFileDialogOptions& Options, std::string& FileName)
{
    std::vector<std::string> files;
    // A dialog that reports success but hands back no file counts as cancelled, and FileName keeps
    // its value.
    if (!OpenFiles(Options, false, files) || files.empty())
        return false;
    FileName = files.front();
    return true;
}

bool TUserPrompts::SaveFile(TFileDialogOptions& Options, std::string& FileName)
{
    std::string typed;
    // An empty typed name counts as a cancel.
    if (!SaveFileDialog(Options, typed) || typed.empty())
        return false;
    const std::string name = NameForFileType(typed, Options);
    // The question is about the final name with its extension; FileName changes only after it is
    // confirmed.
    if (Options.AskReplace && !ConfirmReplace(name))
        return false;
    FileName = name;
    return true;
}

bool TUserPrompts::ConfirmReplace(const std::string& FileName)
{
    std::error_code ec;
    // When the existence check fails (ec is set), exists gives false, so the file is treated as
    // missing and no question is asked.
    return !std::filesystem::exists(std::filesystem::path(FileName), ec) ||
           AskYesNo(Format(LangStr(SOverwriteFile), {FileName}), LangStr(SInfo));
}

std::vector<std::string> SplitFilterFields(const std::string& Text, char Separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = Text.find(Separator, start);
        // The last field runs to the end, so "a|" gives "a" and "".
        parts.push_back(Text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            return parts;
        start = p + 1;
    }
}

std::vector<std::string> FileTypeExtensions(const std::string& Filter, int32_t FilterIndex)
{
    std::vector<std::string> extensions;
    const std::vector<std::string> parts = SplitFilterFields(Filter, '|');
    // The pattern of type n is field 2n-1; a FilterIndex of 0 or below counts as 1. For
    // "Bitmaps|*.bmp|All|*" with index 2, field 3 is "*", which names no extension.
    const size_t patterns = size_t(std::max(FilterIndex, 1)) * 2 - 1;
    if (patterns >= parts.size())
        return extensions;
    for (const std::string& field : SplitFilterFields(parts[patterns], ';')) {
        const std::string glob = Trim(field);
        // Only plain "*.ext" globs count; "*.*" and "*.b?p" give nothing.
        if (glob.size() > 2 && glob.compare(0, 2, "*.") == 0 && glob.find_first_of("*?", 2) == std::string::npos)
            extensions.push_back(glob.substr(2));
    }
    return extensions;
}

std::string NameForFileType(const std::string& FileName, const TFileDialogOptions& Options)
{
    const std::vector<std::string> extensions = FileTypeExtensions(Options.Filter, Options.FilterIndex);
    // Only '/' ends a folder here, so a dot in a folder name is not taken for an extension.
    const size_t slash = FileName.find_last_of('/');
    const std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    // A name ending in a dot, such as "pic.", counts as having none.
    const bool hasExtension = dot != std::string::npos && dot + 1 < base.size();
    if (extensions.empty())
        return hasExtension || Options.DefaultExt.empty() ? FileName : FileName + "." + Options.DefaultExt;
    // With "*.bmp;*.jpg", "pic.JPG" is kept as it is, since the match ignores case, and "pic.txt"
    // becomes "pic.txt.bmp".
    if (hasExtension) {
        const std::string own = LowerCase(base.substr(dot + 1));
        for (const std::string& e : extensions)
            if (LowerCase(e) == own)
                return FileName;
    }
    // A name that already ends in a dot takes the extension without a second one.
    return FileName + (FileName.back() == '.' ? "" : ".") + extensions.front();
}

namespace {
TUserPrompts SilentPrompts;
// A release store paired with an acquire load, so prompts installed on one thread are whole when
// another thread uses them.
std::atomic<TUserPrompts*> InstalledPrompts{nullptr};
}  // namespace

TUserPrompts& UserPrompts()
{
    TUserPrompts* p = InstalledPrompts.load(std::memory_order_acquire);
    return p ? *p : SilentPrompts;
}

void SetUserPrompts(TUserPrompts* Prompts) { InstalledPrompts.store(Prompts, std::memory_order_release); }

}  // namespace glimora
