// The layout editor's file operations on its model.
#include <QCoreApplication>
#include <cstring>

#include "drawing/show/QxMovieUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/files/LineModelFiles.h"
#include "platform/FileReplace.h"
#include "platform/Settings.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

void ShowFormatError()
{
    UserPrompts().MessageBox(LangStr(SFileFormatError), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Error);
}

bool EndsWithNoCase(const std::string& Name, const char* Suffix)
{
    const size_t n = std::strlen(Suffix);
    return Name.size() >= n && SameText(std::string_view(Name).substr(Name.size() - n), Suffix);
}

// The editor's references into the model it is about to lose: the selection,
// labels and held label point at points and ports that a load frees.
void ForgetModelReferences(TLineModel& Line)
{
    Line.FSelection.Clear();
    Line.FScaleList.clear();
    Line.FPortLabels.clear();
    Line.FDraggedLabel = nullptr;
    Line.FDropPoint = nullptr;
    Line.FLabelDragging = 0;
    Line.FCurrentPort = nullptr;
}

// The layout sized to a loaded model and shown afresh, with the frame
// generator and the canvas following its size. With Tree the tree is
// rebuilt (and picks the stored current port); without it there is none.
void ShowLoadedLayout(TLineModel& Line, int32_t Width, int32_t Height, bool Tree)
{
    Line.SetLayoutSize(Width, Height, false);
    if (Tree)
        Line.BuildTree(false);
    else
        Line.FCurrentPort = nullptr;
    Line.RebuildOccupancy();
    Line.UpdatePortLabels();
    if (Line.FView != nullptr)
        Line.FView->ResetZoom();
    Line.RedrawView();
    Line.PatternFollowsLayout();
}

std::vector<uint8_t> LayoutPartBytes(TLineModel& Line, TLEDControlHelper& Model, bool Compressed)
{
    TMemoryStream part;
    WriteLayoutPart(Line, part, Model, Compressed);
    return std::move(part.Bytes());
}

}  // namespace

// ------------------------------------------------------------ line files

bool ReadLineFile(TLineModel& Line, const std::string& FileName)
{
    TMemoryStream file;
    file.LoadFromFile(FileName);
    file.SetPosition(0);
    TLineHeaderBytes header = Line.FLineHeader;
    // Read aside first, and the grid's map made, before the editor's model
    // is touched: a damaged image or a grid too large for memory leaves the
    // layout as it was. The same bytes then read into the model cannot fail.
    // A file refused is refused before the question for the layout it would
    // replace.
    TLEDControlHelper scratch;
    try {
        if (!ReadLineImage(file, header, scratch)) {
            ShowFormatError();
            return false;
        }
    } catch (const EStreamError&) {
        ShowFormatError();
        return false;
    }
    if (!Line.ConfirmReplaceLayout())
        return false;
    try {
        if (scratch.FGridWidth >= 1 && scratch.FGridHeight >= 1)
            Line.FOccupancy.SetSize(scratch.FGridWidth, scratch.FGridHeight);
    } catch (const EOutOfMemory& E) {
        UserPrompts().MessageBox(ExceptionText(E), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Error);
        return false;
    }
    scratch.Clear();
    TLEDControlHelper& model = *Line.FModel;
    file.SetPosition(0);
    ReadLineImage(file, header, model);
    ForgetModelReferences(Line);
    Line.FLineHeader = header;
    // No controller is appended: one more would change the controller count
    // and with it every SD folder name, and grow with each open and save.
    Line.SetLayoutSize(model.FGridWidth, model.FGridHeight, false);
    Line.FCurrentPort = nullptr;
    Line.BuildTree(false);
    return true;
}

bool LoadScuFile(TLineModel& Line, const std::string& FileName, TLEDControlHelper& Model)
{
    TMemoryStream file;
    file.LoadFromFile(FileName);
    file.SetPosition(0);
    TScuImage image;
    try {
        image = ParseScu(file);
    } catch (const EStreamError&) {
        ShowFormatError();
        return false;
    }
    // The editor's own layout goes: asked once the file is known to be sound.
    if (&Model == Line.FModel.get()) {
        if (!Line.ConfirmReplaceLayout())
            return false;
        ForgetModelReferences(Line);
    }
    BuildFromScu(image, Model);
    return true;
}

void SaveScuFile(TLEDControlHelper& Model, const std::string& FileName)
{
    TMemoryStream s;
    WriteScu(s, Model);
    ReplaceFileContents(FileName, s.Memory(), size_t(s.Size()));
}

bool OpenLineFileDialog(TLineModel& Line)
{
    TFileDialogOptions options;
    options.Filter = Format(std::string(LangStr(SLDFLineFilter)), {"ydl", "ydl;*.scu"});
    options.DefaultExt = "ydl";
    std::string name;
    if (!UserPrompts().OpenFile(options, name))
        return false;
    if (EndsWithNoCase(name, ".ydl"))
        return ReadLineFile(Line, name);
    if (EndsWithNoCase(name, ".scu"))
        return LoadScuFile(Line, name, *Line.FModel);
    return false;
}

void RefreshAfterLoad(TLineModel& Line)
{
    ShowLoadedLayout(Line, Line.FModel->FOriginalWidth, Line.FModel->FOriginalHeight, true);
}

void OpenLineFile(TLineModel& Line)
{
    // A cancelled or refused open leaves the layout and the pattern alone.
    if (!OpenLineFileDialog(Line))
        return;
    RefreshAfterLoad(Line);
    Line.FUndoList.clear();
    Line.FRedoList.clear();
    Line.UpdateUndoActions();
    Line.ResetHoverCell();
    Line.FLayoutKind = Line.FLineHeader[8];
    Line.RefreshTree();
    Line.RedrawView();
}

void N4Click(TLineModel& Line) { OpenLineFile(Line); }

void N5Click(TLineModel& Line)
{
    SetHeaderWord(Line.FLineHeader, 12, Line.FLayoutKind);
    Line.FLineHeader[14] = 0;
    SaveOtherFormatDialog(Line);
}

std::string LayoutFormatFilters()
{
    auto label = [](const char* Text) { return QCoreApplication::translate("glimora::TLineFrame", Text).toStdString(); };
    return label("dxf文件(*.dxf)") + "|*.dxf|" + label("scu文件") + "|*.scu|" + label("cfg文件") + "|*.cfg";
}

void SaveOtherFormatDialog(TLineModel& Line)
{
    TFileDialogOptions options;
    options.Filter = LayoutFormatFilters();
    options.DefaultExt = "dxf";
    std::string name;
    if (!UserPrompts().SaveFile(options, name))
        return;
    switch (options.FilterIndex) {
    case 1:
        if (auto* host = dynamic_cast<TLayoutEditHost*>(Line.FHost))
            host->SaveLayoutAsDxf(name, true);
        break;
    case 2: SaveScuFile(*Line.FModel, name); break;
    case 3: SaveConfigFile(Line, name, *Line.FModel, true, false); break;
    default: break;
    }
}

void SaveWiringPicture(TLineModel& Line, const std::string& FileName)
{
    SaveWiringPicture(*Line.FModel, Settings().GetImgeScale(), FileName);
}

void UpdatePlayData(TLineModel& Line, bool Force, bool CheckedOnly)
{
    if (Line.FMovie == nullptr || !Line.FMovie->FPlayData)
        return;
    TPlayData& play = *Line.FMovie->FPlayData;
    if (!Force && size_t(Line.FModel->PointCount()) == play.FPoints.size())
        return;
    BuildPlayData(*Line.FModel, play, CheckedOnly);
}

// ------------------------------------------------- configuration files

void SaveConfigFile(TLineModel& Line, const std::string& FileName, TLEDControlHelper& Model, bool SingleFile,
                    bool Compressed, TFileReaders Readers)
{
    // Refused before the header is touched or any byte is written.
    ConfigFileNames(FileName, Model, SingleFile);
    SaveConfigFiles(FileName, Model, SingleFile, LayoutPartBytes(Line, Model, Compressed), Readers);
}

void WriteControllerConfig(TLineModel& Line, TLEDControl& Controller, TStream& Stream, bool Compressed)
{
    WriteControllerBlock(Stream, Controller);
    WriteLayoutPart(Line, Stream, *Line.FModel, Compressed);
}

void WriteLayoutPart(TLineModel& Line, TStream& Stream, TLEDControlHelper& Model, bool Compressed)
{
    if (&Model != Line.FModel.get()) {
        // The simple edition's own layout, read back from its card, must be
        // the one its data was made for: the editor's header and grid size
        // describe another layout.
        TLineHeaderBytes header{};
        StampLineHeader(header, Model.FGridWidth, Model.FGridHeight, nullptr);
        WriteLayoutPart(Stream, header, Model, Compressed);
        return;
    }
    StampLineHeader(Line.FLineHeader, Line.FLayoutWidth, Line.FLayoutHeight, Line.FCurrentPort);
    WriteLayoutPart(Stream, Line.FLineHeader, Model, Compressed);
}

bool ReadLayoutStream(TLineModel& Line, TStream& Stream, TLEDControlHelper& Model, bool AllowCompressed, bool Resize)
{
    // The controller-set reader and the exchange parser take all or nothing,
    // so a refused part leaves Model, the header and the editor's references
    // as they were; after a read the references to freed points are dropped.
    TLineHeaderBytes header = Line.FLineHeader;
    TScuImage scu;
    const TLayoutPartKind kind = ReadLayoutPart(Stream, AllowCompressed, header, Model, scu);
    if (kind == TLayoutPartKind::None)
        return false;
    if (&Model == Line.FModel.get())
        ForgetModelReferences(Line);
    if (kind == TLayoutPartKind::LineImage) {
        Line.FLineHeader = header;
    } else {
        BuildFromScu(scu, Model);
        Line.SetLayoutSize(Model.FGridWidth, Model.FGridHeight, false);
        Line.FCurrentPort = nullptr;
        RefreshAfterLoad(Line);
    }
    if (Resize)
        ShowLoadedLayout(Line, Model.FGridWidth, Model.FGridHeight, false);
    return true;
}

}  // namespace glimora
