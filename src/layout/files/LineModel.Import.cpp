// Building the layout from a file chosen by its extension, laying imported
// wire chains into ports, and merging line-file images into the layout.
#include <QCoreApplication>
#include <algorithm>

#include "drawing/show/QxMovieUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/files/DxfLayoutImport.h"
#include "layout/editor/LayoutEditHost.h"
#include "layout/files/LineFiles.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineModelFiles.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

enum class TLayoutFileKind { Dxf, Scu, Cfg, Project, None };

TLayoutFileKind KindOfName(const std::string& FileName)
{
    const std::string lower = LowerCase(FileName);
    if (lower.find(".dxf") != std::string::npos)
        return TLayoutFileKind::Dxf;
    if (lower.find(".scu") != std::string::npos)
        return TLayoutFileKind::Scu;
    if (lower.find(".cfg") != std::string::npos)
        return TLayoutFileKind::Cfg;
    if (lower.find(".zur") != std::string::npos)
        return TLayoutFileKind::Project;
    return TLayoutFileKind::None;
}

void Warn(const std::string& Text)
{
    UserPrompts().MessageBox(Text, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
}

// The layout part of a configuration or line-file image into Model; false
// when the image holds none. Damage raises and leaves Model as it was.
bool ReadLayoutImage(TStream& Stream, bool AllowCompressed, TLineHeaderBytes& Header, TLEDControlHelper& Model)
{
    TScuImage scu;
    switch (ReadLayoutPart(Stream, AllowCompressed, Header, Model, scu)) {
    case TLayoutPartKind::None: return false;
    case TLayoutPartKind::LineImage: return true;
    case TLayoutPartKind::Scu: BuildFromScu(scu, Model); return true;
    }
    return false;
}

bool ReadLayoutFileImage(const std::string& FileName, bool AllowCompressed, TLineHeaderBytes& Header,
                         TLEDControlHelper& Model)
{
    TMemoryStream file;
    file.LoadFromFile(FileName);
    file.SetPosition(0);
    return ReadLayoutImage(file, AllowCompressed, Header, Model);
}

// Appends From's controllers to To; From lets go of them.
void MoveControllers(TLEDControlHelper& To, TLEDControlHelper& From)
{
    std::vector<TLEDControl*> controllers;
    controllers.reserve(size_t(From.ControllerCount()));
    for (int32_t i = 0; i < From.ControllerCount(); ++i)
        controllers.push_back(From.Controllers(i));
    From.DetachAll();
    for (TLEDControl* c : controllers)
        To.AddController(c);
}

// Moves From's controllers and grid into To, which was cleared before.
void AdoptControllers(TLEDControlHelper& To, TLEDControlHelper& From)
{
    MoveControllers(To, From);
    To.SetSpacing(From.FHorzSpacing, From.FVertSpacing);
    To.SetGridSize(From.FGridWidth, From.FGridHeight, false);
    To.SetOriginalSize(From.FOriginalWidth, From.FOriginalHeight);
    To.FReserved = From.FReserved;
    To.RebuildComs();
}

// The whole model of a configuration file replaces the editor's, settings
// and all, as its stream holds them.
void ReplaceModel(TLEDControlHelper& To, TLEDControlHelper& From)
{
    TMemoryStream s;
    From.SaveToStream(s);
    s.SetPosition(0);
    To.LoadFromStream(s);
}

}  // namespace

bool TLineModel::LoadLayoutFile(const std::string& FileName)
{
    const TLayoutFileKind kind = KindOfName(FileName);
    auto* host = dynamic_cast<TLayoutEditHost*>(FHost);
    if (kind == TLayoutFileKind::None)
        return false;
    if (kind == TLayoutFileKind::Project)
        return host != nullptr && host->OpenProject(FileName);

    TLEDControlHelper scratch;
    TQxMovie show;
    show.FControllerSet = &scratch;
    TLineHeaderBytes header = FLineHeader;
    bool read = false;
    try {
        switch (kind) {
        case TLayoutFileKind::Dxf: read = ReadDxfDrawing(FileName, show); break;
        case TLayoutFileKind::Scu: read = LoadScuFile(*this, FileName, scratch); break;
        case TLayoutFileKind::Cfg:
            read = ReadLayoutFileImage(FileName, Settings().GetSculptJM(), header, scratch);
            if (!read)
                UserPrompts().MessageBox(LangStr(SFileFormatError), LangStr(SWarning), TPromptButtons::Ok,
                                         TPromptIcon::Error);
            break;
        default: break;
        }
    } catch (const EFOpenError& E) {
        Warn(ExceptionText(E));
        return false;
    } catch (const EStreamError&) {
        UserPrompts().MessageBox(LangStr(SFileFormatError), LangStr(SWarning), TPromptButtons::Ok,
                                 TPromptIcon::Error);
        return false;
    }
    if (!read)
        return false;
    // The layout the file states is refused before the question and before
    // the user's layout is cleared for it.
    try {
        CheckLampGrid(scratch.FGridWidth, scratch.FGridHeight);
        CheckLampGrid(scratch.FOriginalWidth, scratch.FOriginalHeight);
    } catch (const EReadError& E) {
        Warn(ExceptionText(E));
        return false;
    }
    if (!ConfirmReplaceLayout())
        return false;

    // Read: from here on the layout is the file's.
    ClearLayout();
    if (FMovie != nullptr)
        FMovie->FControllerSet = FModel.get();
    if (kind == TLayoutFileKind::Cfg) {
        FLineHeader = header;
        ReplaceModel(*FModel, scratch);
        SetLayoutSize(FModel->FGridWidth, FModel->FGridHeight, false);
        SetCurrentPort(nullptr);
        RebuildOccupancy();
        UpdatePortLabels();
        if (FView != nullptr)
            FView->ResetZoom();
        RedrawView();
        PatternFollowsLayout();
        ApplyModelKind();
        return true;
    }
    AdoptControllers(*FModel, scratch);
    if (kind == TLayoutFileKind::Dxf) {
        if (FMovie != nullptr && FMovie->FPlayData)
            MovePlayData(*FMovie->FPlayData, show.PlayData());
        if (show.FWireChains) {
            std::unique_ptr<TFloatPointLists> chains = std::move(show.FWireChains);
            PlaceDxfChains(*chains);
        }
    }
    ApplyModelKind();
    RefreshAfterLoad(*this);
    return true;
}

bool TLineModel::ReadDxfDrawing(const std::string& FileName, TQxMovie& Show)
{
    TDxfLayoutOptions options;
    options.KeepDuplicatePoints = FKeepDuplicatePoints != 0;
    options.KeepDuplicateSegments = FKeepDuplicateSegments != 0;
    options.MinCircleDistance = FMinCircleDistance != 0;
    options.ThroughCentre = FThroughCentre != 0;
    options.HandOverChains = true;
    options.Family = FFamily;
    options.HVScale = Settings().GetHVScale();
    options.SculptAlign = Settings().GetSculptAlign();
    if (auto* host = dynamic_cast<TLayoutEditHost*>(FHost))
        return host->ImportDxfLayout(FileName, Show, options);
    TLayoutEditHost plain;
    return plain.ImportDxfLayout(FileName, Show, options);
}

bool TLineModel::ImportDxf()
{
    RedrawView();
    FLastImportFile.clear();
    TFileDialogOptions options;
    options.Filter = QCoreApplication::translate("glimora::TLineFrame", "布局文件").toStdString() +
                     "|*.dxf;*.scu;*.cfg|" + LayoutFormatFilters();
    options.DefaultExt = "dxf";
    std::string name;
    if (!UserPrompts().OpenFile(options, name))
        return false;
    if (!LoadLayoutFile(name))
        return false;
    FLastImportFile = name;
    return true;
}

void TLineModel::PlaceDxfChains(const TFloatPointLists& Chains)
{
    size_t longest = 0;
    for (const TFloatPointList& chain : Chains)
        longest = std::max(longest, chain.size());
    if (longest == 0)
        return;
    const std::string tooLong512 =
        QCoreApplication::translate("glimora::TLineFrame", "端口点数大于512").toStdString();
    if (FFamily == 2 && FPortPointMode == 0 && longest >= 513) {
        Warn(tooLong512);
        return;
    }
    if (longest > 1024) {
        Warn(QCoreApplication::translate("glimora::TLineFrame", "端口点数大于1024").toStdString());
        return;
    }
    // New controllers of this family may never have a port that long: try
    // them on a model of their own first, so the placement cannot run on.
    {
        TLineModel trial;
        trial.FFamily = FFamily;
        trial.FPortPointMode = FPortPointMode;
        trial.FPortCountChoice = FPortCountChoice;
        trial.FLineHeader = FLineHeader;
        // A type-8 master starts with its four-port head; the next new
        // controller shows the family's own ports.
        trial.AddNewController();
        trial.AddNewController();
        const TComList& ports = trial.FModel->Coms();
        if (std::none_of(ports.begin(), ports.end(),
                         [longest](const TCom* Port) { return size_t(Port->FCapacity) >= longest; })) {
            Warn(tooLong512);
            return;
        }
    }

    const bool alignOff = !Settings().GetSculptAlign();
    const uint8_t events = FEventsEnabled;
    FEventsEnabled = 0;
    AddNewController();
    size_t p = 0;
    size_t c = 0;
    int32_t barren = 0;  // controllers added in a row without a port that fits
    while (c < Chains.size()) {
        const TComList& ports = FModel->Coms();
        if (p >= ports.size()) {
            if (++barren > 2)
                break;
            AddNewController();
            continue;
        }
        TCom* port = ports[p++];
        // Ports that already hold lamps keep them to themselves.
        if (size_t(port->FCapacity) < longest || port->Count() > 0)
            continue;
        for (const TFloatPoint& point : Chains[c])
            port->Add(MakeLampPoint(point, alignOff).release());
        ++c;
        barren = 0;
    }
    BuildTree(false);
    UpdatePortLabels();
    FEventsEnabled = events;
}

std::unique_ptr<TLEDControlHelper> TLineModel::ReadMergePart(const std::string& FileName, TLineHeaderBytes& Header)
{
    auto part = std::make_unique<TLEDControlHelper>();
    if (KindOfName(FileName) == TLayoutFileKind::Dxf) {
        // Read as the import reads it, its chains laid into new controllers
        // of this layout's family, in an editor of its own.
        TLineModel scratch;
        scratch.FFamily = FFamily;
        scratch.FPortPointMode = FPortPointMode;
        scratch.FPortCountChoice = FPortCountChoice;
        scratch.FLineHeader = FLineHeader;
        scratch.FShowLabels = 0;
        TQxMovie show;
        show.FControllerSet = scratch.FModel.get();
        // The reader has said why a drawing gives no layout.
        if (!ReadDxfDrawing(FileName, show))
            return nullptr;
        if (show.FWireChains)
            scratch.PlaceDxfChains(*show.FWireChains);
        // Chains too long for any port were refused with a warning: nothing
        // of the drawing would come in.
        if (scratch.FModel->PointCount() == 0)
            return nullptr;
        AdoptControllers(*part, *scratch.FModel);
        return part;
    }
    try {
        if (ReadLayoutFileImage(FileName, false, Header, *part))
            return part;
    } catch (const EFOpenError& E) {
        // The file itself could not be had: the message names it and why.
        UserPrompts().MessageBox(ExceptionText(E), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Error);
        return nullptr;
    } catch (const Exception&) {
        // Said below, with what a merge takes.
    }
    const QString text = QCoreApplication::translate(
        "glimora::TLineFrame", "无法合并“%s”：合并只接受DXF图纸和CFG布局文件，这个文件不是其中一种或已损坏");
    UserPrompts().MessageBox(Format(text.toStdString(), {FileName}), LangStr(SWarning), TPromptButtons::Ok,
                             TPromptIcon::Error);
    return nullptr;
}

void TLineModel::MergeLayoutFiles(const std::vector<std::string>& Files, bool Horizontal)
{
    if (Files.empty())
        return;
    // Every file is read before the layout changes, so one that cannot be
    // read leaves the layout, its header and its undo as they were.
    std::vector<std::unique_ptr<TLEDControlHelper>> parts;
    TLineHeaderBytes header = FLineHeader;
    for (const std::string& file : Files) {
        std::unique_ptr<TLEDControlHelper> part = ReadMergePart(file, header);
        if (!part)
            return;
        parts.push_back(std::move(part));
    }
    // The grown grid is refused, and its lamp map made, before the question
    // and the undo step: a merge that cannot end changes nothing.
    int64_t width = FModel->FGridWidth, height = FModel->FGridHeight;
    for (const auto& part : parts) {
        if (Horizontal) {
            width += int64_t(part->FGridWidth) + 1;
            height = std::max<int64_t>(height, part->FGridHeight);
        } else {
            width = std::max<int64_t>(width, part->FGridWidth);
            height += int64_t(part->FGridHeight) + 1;
        }
        CheckLampGrid(width, height);
    }
    if (!ConfirmDropFrames())
        return;
    FOccupancy.SetSize(int32_t(width), int32_t(height));

    PushUndo();
    FLineHeader = header;
    const bool align = Settings().GetSculptAlign();
    const float cell = float(FCellSize);
    for (const auto& part : parts) {
        const int32_t dx = Horizontal ? FModel->FGridWidth : 0;
        const int32_t dy = Horizontal ? 0 : FModel->FGridHeight;
        for (TCom* port : part->Coms())
            for (int i = 0; i < port->Count(); ++i) {
                TLnfData* p = port->Lamps(i);
                p->FCellX += dx;
                p->FCellY += dy;
                p->FExactX += float(dx);
                p->FExactY += float(dy);
                p->FDisplayX = align ? float(p->FCellX + 1) * cell : (p->FExactX + 1) * cell;
                p->FDisplayY = align ? float(p->FCellY + 1) * cell : (p->FExactY + 1) * cell;
            }
        const int32_t width = part->FGridWidth;
        const int32_t height = part->FGridHeight;
        MoveControllers(*FModel, *part);
        if (Horizontal)
            FModel->SetGridSize(FModel->FGridWidth + width + 1, std::max(FModel->FGridHeight, height), false);
        else
            FModel->SetGridSize(std::max(FModel->FGridWidth, width), FModel->FGridHeight + height + 1, false);
    }
    FModel->RebuildComs();
    SetLayoutSize(FModel->FGridWidth, FModel->FGridHeight, false);
    // The pattern and the canvas follow the grown layout, as after a load.
    PatternFollowsLayout();
    // The merge is an edit like any other: its undo step stays.
    TSnapshotStack undo = std::move(FUndoList);
    AfterProjectLoad();
    FUndoList = std::move(undo);
    FRedoList.clear();
    UpdateUndoActions();
}

}  // namespace glimora
