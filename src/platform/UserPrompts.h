// Every question the program puts to the user goes through this one interface:
// message boxes, file and colour dialogs, input queries. The window layer
// installs a Qt implementation; tests install a scripted double, so no test
// ever waits in a modal loop. Without either, nothing is shown: questions are
// answered No (Cancel where Cancel is offered) and dialogs are cancelled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace glimora {

enum class TPromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class TPromptIcon { None, Information, Warning, Error, Question };
enum class TPromptAnswer { Ok, Cancel, Yes, No };

struct TFileDialogOptions {
    std::string Title;
    // "description|pattern|description|pattern..."; a pattern may list several
    // globs separated by ';' ("*.bmp;*.jpg").
    std::string Filter;
    // 1-based, as the filter lists them; the dialog writes back the chosen one.
    int32_t FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    // Added to a typed name that has no extension (without the dot), where
    // the chosen type names no extension of its own ("*" or "*.*").
    std::string DefaultExt;
    // Whether a save asks before the chosen name replaces a file; off only
    // where the chosen name is no file the caller writes (it derives its own).
    bool AskReplace = true;
};

// Text cut at every Separator ("a||b" -> "a", "", "b"): a filter's fields
// at '|', a type's patterns at ';'.
std::vector<std::string> SplitFilterFields(const std::string& Text, char Separator);
// The extensions (without the dot) that the FilterIndex'th type of Filter
// names: "*.zur" -> "zur"; "*" and "*.*" name none.
std::vector<std::string> FileTypeExtensions(const std::string& Filter, int32_t FilterIndex);
// The name a save writes for what its dialog answered: kept where it ends in
// one of the chosen type's extensions, else given the type's first one (or
// DefaultExt when the type names none and the name has no extension).
std::string NameForFileType(const std::string& FileName, const TFileDialogOptions& Options);

// A 0x00BBGGRR colour: red in the low byte.
using TPromptColor = uint32_t;
using TCustomColors = std::array<TPromptColor, 16>;

class TUserPrompts {
public:
    virtual ~TUserPrompts() = default;

    virtual TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                                     TPromptIcon Icon);
    // A question about a list the user should read through before answering
    // (the files an answer would remove): the box shows Details, one item a
    // line, in a part of its own that scrolls, however long the list. By
    // default the list follows the text in one box.
    virtual TPromptAnswer MessageBoxWithDetails(const std::string& Text, const std::string& Details,
                                                const std::string& Caption, TPromptButtons Buttons, TPromptIcon Icon);
    // False when cancelled; Files then stays as it was.
    virtual bool OpenFiles(TFileDialogOptions& Options, bool Multiple, std::vector<std::string>& Files);
    // The save dialog alone: the name as typed and, in Options, the chosen
    // type. It never asks about replacing a file; SaveFile does, once.
    virtual bool SaveFileDialog(TFileDialogOptions& Options, std::string& FileName);
    // Color in: the starting colour; out: the chosen one. CustomColors both ways.
    virtual bool PickColor(TPromptColor& Color, TCustomColors& CustomColors);
    // One line of text; Value in: the starting text, out: the typed one.
    virtual bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value);

    // Shorthands for the common kinds.
    void Show(const std::string& Text, const std::string& Caption, TPromptIcon Icon = TPromptIcon::None);
    bool AskYesNo(const std::string& Text, const std::string& Caption, TPromptIcon Icon = TPromptIcon::Question);
    bool OpenFile(TFileDialogOptions& Options, std::string& FileName);
    // Every save's dialog: the name with the chosen type's extension
    // (NameForFileType); where that file exists, the user is asked whether
    // to replace it. False, FileName as it was, when the dialog was
    // cancelled or the answer was No.
    bool SaveFile(TFileDialogOptions& Options, std::string& FileName);
    // The question before a save replaces FileName (SOverwriteFile): true
    // when no such file exists or the answer was Yes. SaveFile asks it, and
    // so does a caller that derives the name it writes (AskReplace off).
    bool ConfirmReplace(const std::string& FileName);
};

// The installed prompts, or the silent default. The caller keeps ownership of
// what it installs and installs nullptr (back to the default) before freeing it.
TUserPrompts& UserPrompts();
void SetUserPrompts(TUserPrompts* Prompts);

}  // namespace glimora
