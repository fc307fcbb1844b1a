/*
 * Runs TFrameCreate's pattern file commands. Each command asks the user for a path with a type
 * filter, hands the path to the model, and shows any error text the model returns as a warning
 * box. A folder import lists the skipped pictures the same way.
 */
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

namespace {

void ShowFileError(const std::string& Error)
{
    // An empty text means success, and no box appears.
    if (!Error.empty())
        UserPrompts().MessageBox(Error, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
}

}  // namespace

void TFrameCreate::OpenPatternDialog(bool WithQdf)
{
    TFileDialogOptions options;
    // The qdf type is offered only when WithQdf is set.
    options.Filter = WithQdf ? FileTypesFilter({SQdfFiles, SVidFiles, STolFiles}, "qdf;vid;tol")
                             : FileTypesFilter({SVidFiles, STolFiles}, "vid;tol");
    std::string name;
    if (UserPrompts().OpenFile(options, name))
        OpenPatternFile(name);
}

void TFrameCreate::OpenPatternFile(const std::string& FileName)
{
    std::string error;
    FModel->OpenPatternFile(FileName, error);
    ShowFileError(error);
}

void TFrameCreate::SavePatternDialog()
{
    TFileDialogOptions options;
    options.Filter = FileTypeFilter(SAviFiles, "avi") + "|" + FileTypeFilter(SVidFiles, "vid") + "|" +
                     FileTypeFilter(SAviH264Files, "avi");
    options.DefaultExt = "avi";
    std::string name;
    if (!UserPrompts().SaveFile(options, name))
        return;
    std::string error;
    // Two filters share the avi extension, so the chosen FilterIndex is what tells plain AVI apart
    // from H.264 AVI.
    FModel->SavePatternFile(name, options.FilterIndex, error);
    ShowFileError(error);
}

void TFrameCreate::ImportPngSequence(const std::string& Folder)
{
    const std::vector<std::string> skipped = FModel->ImportPngFolder(Folder);
    if (skipped.empty())
        return;
    std::string text = LangStr(SPicturesSkipped);
    // The skipped paths go one per line below the heading text.
    for (const std::string& name : skipped)
        text += "\n" + name;
    ShowFileError(text);
}

}  // namespace glimora
