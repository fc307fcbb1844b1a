#include "platform/UserPrompts.h"

#include <atomic>

namespace glimora {

TPromptAnswer TUserPrompts::MessageBox(const std::string&, const std::string&, TPromptButtons Buttons, TPromptIcon)
{
    switch (Buttons) {
    case TPromptButtons::Ok: return TPromptAnswer::Ok;
    case TPromptButtons::YesNo: return TPromptAnswer::No;
    case TPromptButtons::OkCancel:
    case TPromptButtons::YesNoCancel: break;
    }
    return TPromptAnswer::Cancel;
}

bool TUserPrompts::OpenFiles(TFileDialogOptions&, bool, std::vector<std::string>&) { return false; }

bool TUserPrompts::SaveFile(TFileDialogOptions&, std::string&) { return false; }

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
    if (!OpenFiles(Options, false, files) || files.empty())
        return false;
    FileName = files.front();
    return true;
}

namespace {
TUserPrompts SilentPrompts;
std::atomic<TUserPrompts*> InstalledPrompts{nullptr};
}  // namespace

TUserPrompts& UserPrompts()
{
    TUserPrompts* p = InstalledPrompts.load(std::memory_order_acquire);
    return p ? *p : SilentPrompts;
}

void SetUserPrompts(TUserPrompts* Prompts) { InstalledPrompts.store(Prompts, std::memory_order_release); }

}  // namespace glimora
