// The user prompts as the running program shows them, with Qt's standard
// dialogs. The shell installs one instance with SetUserPrompts; nothing else
// in the program opens these dialogs itself.
#pragma once

#include <QMessageBox>
#include <QStringList>

#include "platform/UserPrompts.h"

namespace glimora {

class TQtUserPrompts : public TUserPrompts {
public:
    TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                             TPromptIcon Icon) override;
    TPromptAnswer MessageBoxWithDetails(const std::string& Text, const std::string& Details, const std::string& Caption,
                                        TPromptButtons Buttons, TPromptIcon Icon) override;
    bool OpenFiles(TFileDialogOptions& Options, bool Multiple, std::vector<std::string>& Files) override;
    bool SaveFileDialog(TFileDialogOptions& Options, std::string& FileName) override;
    bool PickColor(TPromptColor& Color, TCustomColors& CustomColors) override;
    bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
};

// "Pictures|*.bmp;*.jpg|All|*.*" -> {"Pictures (*.bmp *.jpg)", "All (*.*)"}.
// An odd last description without a pattern is dropped.
QStringList QtNameFilters(const std::string& Filter);

// Keeps the box at least as wide as its title needs in the title bar.
void WidenForTitle(QMessageBox& Box);

QMessageBox::StandardButtons QtButtons(TPromptButtons Buttons);
QMessageBox::Icon QtIcon(TPromptIcon Icon);
// What a closed box means for its buttons: a box closed without a choice
// answers as its escape button would.
TPromptAnswer PromptAnswer(int QtButton, TPromptButtons Buttons);

}  // namespace glimora
