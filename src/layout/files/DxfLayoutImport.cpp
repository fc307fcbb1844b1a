/*
 * Turns the text of a wired DXF drawing into a show: the drawing layer reads it into a TDxfWiring,
 * FillShow copies lamps, wires, labels and texts into the play data, and MakeControllers builds
 * controllers from the port labels. MakeControllers hands the wire chains out strictly in label
 * order through one TChainDealer shared by every builder. ImportDxfLayoutText clears the show
 * first and clears it again on any failure, so a failed import leaves an empty show. Messages are
 * collected in the result, and only RunDxfLayoutImport shows them.
 */
#include "layout/files/DxfLayoutImport.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <new>

#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/dxf/DxfImportUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/editor/LayoutEditHost.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// Only the two port-count findings come without a warning icon; they report counts rather than
// doubts.
TDxfLayoutMessage MessageOf(TDxfFinding Finding)
{
    switch (Finding) {
    case dfNoLabel: return {LangStr(SNotControlPort), TPromptIcon::Warning};
    case dfBadLabel: return {LangStr(SControlNameFormat), TPromptIcon::Warning};
    case dfNoWire: return {LangStr(SNoLine), TPromptIcon::Warning};
    case dfNoLamp: return {LangStr(SNoCircle), TPromptIcon::Warning};
    case dfWireCountDiffers: return {LangStr(SNoEqualControlProtCount), TPromptIcon::Warning};
    case dfStandAlonePorts: return {LangStr(SSingleControlPortCount), TPromptIcon::None};
    case dfMasterPorts: return {LangStr(SMasterControlPortCount), TPromptIcon::None};
    }
    // A finding outside the switch gives a message with empty text and no icon.
    return {};
}

// Port P (from 1) of a controller, nil when it has no such port.
TCom* PortNumbered(TLEDControl& Controller, int32_t P)
{
    TComList* ports = Controller.GetComs();
    if (ports == nullptr || P < 1 || size_t(P) > ports->size())
        return nullptr;
    return (*ports)[size_t(P - 1)];
}

// Keeps one cursor into Chains for a whole import, so that stand-alone controllers and
// sub-controllers consume chains in one running sequence, in the order their port labels come.
class TChainDealer {
public:
    TChainDealer(const TFloatPointLists& Chains, bool AlignOff) : FChains(Chains), FAlignOff(AlignOff) {}

    int32_t Next() const { return FNext; }

    // The next chain in label order, nil once they ran out. A label whose
    // port does not exist still takes its chain, so the labels after it keep
    // theirs.
    const TFloatPointList* Take()
    {
        if (size_t(FNext) >= FChains.size())
            return nullptr;
        // The cursor moves even when the caller then finds no port, so the chain is skipped rather
        // than given to the next label.
        return &FChains[size_t(FNext++)];
    }

    // Appends at most Limit lamps of Chain to Port; true when it cut the chain.
    bool Fill(TCom& Port, const TFloatPointList& Chain, size_t Limit) const
    {
        const size_t n = std::min(Chain.size(), Limit);
        for (size_t i = 0; i < n; ++i)
            Port.Add(MakeLampPoint(Chain[i], FAlignOff).release());
        // Example: a chain of 700 lamps with Limit 512 gets lamps 0..511 and returns true; with
        // Limit SIZE_MAX all 700 go in and it returns false.
        return n < Chain.size();
    }

private:
    const TFloatPointLists& FChains;
    bool FAlignOff;
    int32_t FNext = 0;
};

std::unique_ptr<TSDFenControl> NewNumberedSub(int32_t Number)
{
    auto sub = std::make_unique<TSDFenControl>();
    sub->FName = Format("%d", {Number});
    return sub;
}

// After SetMaster the unique_ptr is released, so this function no longer frees the sub; the raw
// pointer returned is the one handed to the master.
TSDFenControl* Attach(std::unique_ptr<TSDFenControl> Sub, TMasterControl& Master)
{
    TSDFenControl* sub = Sub.get();
    sub->SetMaster(&Master);
    Sub.release();
    return sub;
}

// Builds one controller named "C" plus its label number, with MaxPorts ports of PortPixels lamps
// each; each port gets its whole chain, so nothing is cut here.
void BuildStandAlone(const TCustomData& Entry, int32_t MaxPorts, int32_t PortPixels, TChainDealer& Dealer,
                     TLEDControlHelper& Wiring)
{
    auto controller = std::make_unique<TSDControl>();
    controller->FName = Format("C%d", {Entry.Number});
    controller->SetLayout(MaxPorts, PortPixels, false);
    for (int32_t p : Entry.Ports) {
        // The chain is taken before the port is checked; see TChainDealer::Take.
        const TFloatPointList* chain = Dealer.Take();
        TCom* port = PortNumbered(*controller, p);
        if (port == nullptr)
            continue;
        if (chain != nullptr)
            Dealer.Fill(*port, *chain, chain->size());
    }
    Wiring.AddController(controller.release());
}

// Builds a master whose sub-controllers are numbered 0 up to the highest number any label uses, so
// gaps in the labels still get a sub-controller; ports are then filled from the label entries in
// order and Cut reports any truncated chain.
void BuildMaster(const TMasterData& Entry, int32_t MaxPorts, int32_t PortPixels, int32_t Family,
                 const TFloatPointLists& Chains, TChainDealer& Dealer, TLEDControlHelper& Wiring, bool& Cut)
{
    auto master = std::make_unique<TMasterControl>();
    // Family 6 gives a type-25 master, whose subs get type 26 or 27 instead of an explicit layout;
    // any other family gives type 8.
    if (Family == 6) {
        master->SetControlType(25);
        master->FRova25 = false;
    } else {
        master->SetControlType(8);
    }
    master->FName = Format("C%d", {Entry.Number});
    if (Entry.Subs.empty()) {
        Wiring.AddController(master.release());
        return;
    }
    int32_t last = 0;
    for (const auto& sub : Entry.Subs)
        last = std::max(last, sub->Number);
    // Subs never get fewer than four ports, even when no label names more than one.
    const int32_t subPorts = std::max(MaxPorts, 4);
    std::map<int32_t, TSDFenControl*> numbered;
    // Numbered subs from 0 are used when ports are 512 long, or when the next up-to-four chains
    // each fit 512 lamps; otherwise an extra 4x512 head is put in front and the numbered subs
    // start at 1. Example: Dealer at chain 3, chains 3..6 of 400, 512, 300 and 600 lamps: the 600
    // fails the test, so the head is built.
    if (PortPixels == 512 || NextChainsFit512(Chains, Dealer.Next())) {
        for (int32_t j = 0; j <= last; ++j) {
            auto sub = NewNumberedSub(j);
            if (Family == 6) {
                // Type-25 masters number their sub-controllers from 1.
                if (j == 0)
                    continue;
                sub->SetControlType(PortPixels == 512 ? 26 : 27);
            } else if (j == 0) {
                sub->SetLayout(4, 512, false);
            } else {
                sub->SetLayout(subPorts, PortPixels, true);
            }
            numbered[j] = Attach(std::move(sub), *master);
        }
    } else {
        // The head in front never takes a chain of its own.
        auto head = NewNumberedSub(1);
        head->SetLayout(4, 512, false);
        // The head is not entered in numbered, so no label entry can reach its ports.
        Attach(std::move(head), *master);
        for (int32_t j = 1; j <= last; ++j) {
            auto sub = NewNumberedSub(j);
            sub->SetLayout(subPorts, PortPixels, true);
            numbered[j] = Attach(std::move(sub), *master);
        }
    }
    // Done after every sub is attached, before any port is looked up through PortNumbered.
    master->RebuildComs();

    for (const auto& subEntry : Entry.Subs) {
        // A label number with no sub in numbered (sub 0 of a type-25 master, or sub 0 when the
        // head was built) still takes its chains, which stay unplaced.
        auto it = numbered.find(subEntry->Number);
        TSDFenControl* sub = it != numbered.end() ? it->second : nullptr;
        if (sub != nullptr)
            sub->FName = Format("%d", {subEntry->Number});
        // The first sub-controller of a master drives at most 512 lamps per port.
        const size_t limit = sub != nullptr && master->IndexOfSub(sub) == 0 ? 512 : SIZE_MAX;
        for (int32_t p : subEntry->Ports) {
            const TFloatPointList* chain = Dealer.Take();
            TCom* port = sub != nullptr ? PortNumbered(*sub, p) : nullptr;
            if (port == nullptr)
                continue;
            if (chain != nullptr && Dealer.Fill(*port, *chain, limit))
                Cut = true;
        }
    }
    Wiring.AddController(master.release());
}

}  // namespace

// Example: Position (2.6, 4.2) gives cell (3, 4); with AlignOff the display point is (36, 52),
// else (40, 50). The +1 and x10 are applied to both forms alike.
std::unique_ptr<TLnfData> MakeLampPoint(TFloatPoint Position, bool AlignOff)
{
    auto p = std::make_unique<TLnfData>();
    p->FCellX = int32_t(Round(double(Position.X)));
    p->FCellY = int32_t(Round(double(Position.Y)));
    p->FExactX = Position.X;
    p->FExactY = Position.Y;
    if (AlignOff) {
        p->FDisplayX = (Position.X + 1) * 10;
        p->FDisplayY = (Position.Y + 1) * 10;
    } else {
        p->FDisplayX = float(p->FCellX + 1) * 10;
        p->FDisplayY = float(p->FCellY + 1) * 10;
    }
    return p;
}

bool NextChainsFit512(const TFloatPointLists& Chains, int32_t Start)
{
    // A negative Start is read as 0; a Start at or past the end leaves an empty window, and the
    // answer is true.
    const size_t first = size_t(std::max(Start, 0));
    const size_t end = std::min(Chains.size(), first + 4);
    for (size_t i = first; i < end; ++i)
        if (Chains[i].size() > 512)
            return false;
    return true;
}

int32_t MakeControllers(const TFloatPointLists& Chains, const TDataManager& Entries, TLEDControlHelper& Wiring,
                        int32_t& Family, bool AlignOff, std::vector<TDxfLayoutMessage>& Messages)
{
    // The port length is 1024 as soon as any single chain exceeds 512 lamps, else 512.
    int32_t portPixels = 512;
    for (const TFloatPointList& chain : Chains)
        if (chain.size() > 512)
            portPixels = 1024;
    // A controller has at most 8 ports: a label beyond them loses its chain,
    // not every other label of the drawing.
    const int32_t maxPorts = std::min(Entries.MaxPortCount(), 8);
    TChainDealer dealer(Chains, AlignOff);
    bool cut = false;
    for (int32_t i = 0; i < Entries.Count(); ++i) {
        const TCustomData& entry = Entries.Items(i);
        // A stand-alone entry switches the port length to 1024 for itself and for every entry
        // after it, masters included, and that value is what is returned.
        if (!entry.IsMaster()) {
            portPixels = 1024;
            BuildStandAlone(entry, maxPorts, portPixels, dealer, Wiring);
            continue;
        }
        // Only family 6 survives a master; any other value becomes 2, and with no master Family
        // comes back unchanged.
        if (Family != 6)
            Family = 2;
        BuildMaster(static_cast<const TMasterData&>(entry), maxPorts, portPixels, Family, Chains, dealer, Wiring,
                    cut);
    }
    // One warning however many chains were cut.
    if (cut)
        Messages.push_back({LangStr(SComMaxCount), TPromptIcon::Warning});
    return portPixels;
}

// Scalars are copied and containers moved; the Clear at the end also resets From's scalars, so
// From matches a freshly cleared object.
void MovePlayData(TPlayData& To, TPlayData& From)
{
    To.FWidth = From.FWidth;
    To.FHeight = From.FHeight;
    To.FCellWidth = From.FCellWidth;
    To.FCellHeight = From.FCellHeight;
    To.FRows = From.FRows;
    To.FCols = From.FCols;
    To.FOriginX = From.FOriginX;
    To.FOriginY = From.FOriginY;
    To.FDotRadius = From.FDotRadius;
    To.FLines = std::move(From.FLines);
    To.FKind = From.FKind;
    To.FPoints = std::move(From.FPoints);
    To.FLabels = std::move(From.FLabels);
    To.FLabelPoints = std::move(From.FLabelPoints);
    To.FTexts = std::move(From.FTexts);
    To.FTextPoints = std::move(From.FTextPoints);
    To.FTextHeight = From.FTextHeight;
    To.FScale = From.FScale;
    From.Clear();
}

namespace {

// Also drops chains handed over by an earlier import, so none outlives the show it belonged to.
void ClearShow(TQxMovie& Movie)
{
    Movie.PlayData().Clear();
    if (Movie.FControllerSet != nullptr)
        Movie.FControllerSet->Clear();
    Movie.FWireChains.reset();
}

void FillShow(TDxfWiring& W, TQxMovie& Movie, const TDxfLayoutOptions& Options, TDxfLayoutResult& Result)
{
    TPlayData& play = Movie.PlayData();
    TLEDControlHelper& wiring = *Movie.FControllerSet;
    std::unique_ptr<TDataManager> entries = TDXF::BuildDataManager(W.Labels);
    // The entry count is reported even when the drawing holds no lamps and nothing else is filled.
    Result.ControllerEntries = entries->Count();
    if (W.Lamps.empty())
        return;
    Result.LampsFound = true;
    play.FDotRadius = W.AverageRadius;
    play.SetPoints(&W.Lamps);
    play.FLabels = W.Labels;
    play.FLabelPoints = W.LabelPositions;
    play.FTexts = W.Texts;
    play.FTextPoints = W.TextPositions;
    play.FTextHeight = W.TextHeight;
    // A fit scale of 0 falls back to 1 instead of dividing by zero.
    play.FScale = W.FitScale != 0 ? 1.0f / W.FitScale : 1.0f;
    play.FCellWidth = W.CellWidth;
    play.FCellHeight = W.CellHeight;
    play.CalcGrid();
    // A single lamp spans no cell, yet it needs one.
    if (play.FCols == 0 && play.FRows == 0) {
        play.FCols = 1;
        play.FRows = 1;
    }
    play.SetLines(&W.Wires);

    // Spacing is set before the controllers are built and the grid size after.
    wiring.SetSpacing(play.FCellWidth, play.FCellHeight);
    if (!W.Chains.empty())
        Result.PortPixels =
            MakeControllers(W.Chains, *entries, wiring, Result.Family, !Options.SculptAlign, Result.Messages);
    wiring.SetGridSize(play.FCols, play.FRows, false);
    wiring.FReserved = 0;
    // Chains are handed over only when there are no label positions or no label entries, that is
    // when no controllers were built from labels; W.Chains is emptied by the move.
    if (Options.HandOverChains && !(!play.FLabelPoints.empty() && entries->Count() > 0))
        Movie.FWireChains = std::make_unique<TFloatPointLists>(std::move(W.Chains));
}

// Why an import that read its drawing places no lamp at all, or empty when
// it places some. A lamp is placed in a port, in a chain handed over for the
// editor to place, or, in a drawing without labels that hands nothing over,
// in the play data alone (a layout the simple edition shows and plays).
std::string DroppedLampsReason(TQxMovie& Movie, const TDxfLayoutOptions& Options, size_t Lamps)
{
    auto text = [](const char* Source) {
        return QCoreApplication::translate("glimora::TLineFrame", Source).toStdString();
    };
    // Checked in this order: no lamps, lamps in ports (fine), controllers with empty ports, no
    // hand-over (lamps in the play data alone), a non-empty handed-over chain (fine), and
    // otherwise chains that are all empty.
    if (Lamps == 0)
        return text(QT_TRANSLATE_NOOP("glimora::TLineFrame", "图纸中没有灯点"));
    TLEDControlHelper& wiring = *Movie.FControllerSet;
    if (wiring.PointCount() > 0)
        return {};
    if (wiring.ControllerCount() > 0)
        return text(QT_TRANSLATE_NOOP("glimora::TLineFrame", "没有一个端口标签对应到存在的端口和连线"));
    if (!Options.HandOverChains)
        return {};
    if (Movie.FWireChains)
        for (const TFloatPointList& chain : *Movie.FWireChains)
            if (!chain.empty())
                return {};
    return text(QT_TRANSLATE_NOOP("glimora::TLineFrame", "没有连线把灯点串起来"));
}

}  // namespace

TDxfLayoutResult ImportDxfLayoutText(TDXF& Dxf, std::string_view Text, TQxMovie& Movie,
                                     const TDxfLayoutOptions& Options)
{
    TDxfLayoutResult result;
    result.Family = Options.Family;
    // Without a controller set the show is left untouched; only the reader is cleared and Read
    // stays false.
    if (Movie.FControllerSet == nullptr) {
        Dxf.Clear();
        result.Messages.push_back({"The show has no controller set to import into", TPromptIcon::None});
        return result;
    }
    // The old show goes before reading, so even a drawing that fails to read leaves it empty.
    ClearShow(Movie);

    TDxfImportOptions read;
    read.HVScale = Options.HVScale;
    read.KeepDuplicatePoints = Options.KeepDuplicatePoints;
    read.KeepDuplicateSegments = Options.KeepDuplicateSegments;
    read.MinCircleDistance = Options.MinCircleDistance;
    read.ThroughCentre = Options.ThroughCentre;
    // Puts every result field back to its failed state, undoing what FillShow may have set, while
    // keeping the messages gathered so far.
    auto fail = [&](const std::string& Why) {
        // Nothing half-built stays behind a failed import.
        ClearShow(Movie);
        result.Messages.push_back({Why, TPromptIcon::None});
        result.Read = false;
        result.LampsFound = false;
        result.PortPixels = 0;
        result.Family = Options.Family;
    };
    TDxfWiring w;
    try {
        w = ImportDxfWiring(Dxf, Text, read);
    } catch (const std::exception& E) {
        fail(ExceptionText(E));
        return result;
    }
    for (TDxfFinding finding : w.Findings)
        result.Messages.push_back(MessageOf(finding));
    // What the reader doubted reaches the user too: a layout that comes out
    // short has its reason here.
    for (const TLangMessage& warning : w.Warnings)
        result.Messages.push_back({warning.Text(), TPromptIcon::Warning});
    // Counted before FillShow hands parts of w over to the show.
    const size_t lamps = w.Lamps.size();
    result.Read = true;
    try {
        FillShow(w, Movie, Options, result);
    } catch (const EPlayDataError&) {
        // No grid fits the lamps: refused as the layout readers refuse a file.
        fail(LangStr(SFileFormatError));
        return result;
    } catch (const std::exception& E) {
        fail(ExceptionText(E));
        return result;
    }
    // A drawing that reads but places no lamp counts as a failure: Read turns false and the show
    // is cleared.
    const std::string dropped = DroppedLampsReason(Movie, Options, lamps);
    if (!dropped.empty()) {
        const QString text = QCoreApplication::translate(
            "glimora::TLineFrame", "图纸中的%d个灯点没有一个能放进端口，布局保持不变：%s");
        fail(Format(text.toStdString(), {int64_t(lamps), dropped}));
    }
    return result;
}

TDxfLayoutResult ImportDxfLayoutFile(TDXF& Dxf, const std::string& FileName, TQxMovie& Movie,
                                     const TDxfLayoutOptions& Options)
{
    TMemoryStream file;
    try {
        // The stream outlives the text view passed below, which points into its memory.
        file.LoadFromFile(FileName);
    } catch (const std::exception& E) {
        // An unreadable file leaves the show as an unreadable drawing does.
        TDxfLayoutResult result;
        result.Family = Options.Family;
        ClearShow(Movie);
        Dxf.Clear();
        result.Messages.push_back({ExceptionText(E), TPromptIcon::None});
        return result;
    }
    return ImportDxfLayoutText(
        Dxf, std::string_view(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size())), Movie, Options);
}

void ShowDxfLayoutMessages(const std::vector<TDxfLayoutMessage>& Messages)
{
    for (const TDxfLayoutMessage& m : Messages)
        UserPrompts().MessageBox(m.Text, LangStr(SWarning), TPromptButtons::Ok, m.Icon);
}

TDxfLayoutResult RunDxfLayoutImport(TDXF& Dxf, const std::string& FileName, TQxMovie& Movie,
                                    const TDxfLayoutOptions& Options)
{
    TDxfLayoutResult result = ImportDxfLayoutFile(Dxf, FileName, Movie, Options);
    // The cached alignment flag follows the options only after a successful read; messages are
    // shown in either case.
    if (result.Read)
        Settings().FAlignOff = !Options.SculptAlign;
    ShowDxfLayoutMessages(result.Messages);
    return result;
}

void SaveLayoutAsDxf(const TPlayData& PlayData, const std::string& FileName, bool LinkLabels)
{
    ExportDxfDrawingFile(DxfExportDataOf(PlayData, LinkLabels), FileName);
}

bool TLayoutEditHost::ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options)
{
    TDXF dxf;
    // A fresh reader for each import, dropped once the import returns.
    return RunDxfLayoutImport(dxf, FileName, Movie, Options).Read;
}

}  // namespace glimora
