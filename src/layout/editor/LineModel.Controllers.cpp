// Making controllers for the layout's family, stepping to the next port with
// room, and re-wiring a layout to another family.
#include <QCoreApplication>
#include <algorithm>

#include "layout/editor/LineModel.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

enum class TNewKind : uint8_t {
    SD,        // a stand-alone controller of the row's type
    Rova18,    // the one-port controller
    Master8,   // a type-8 master with a sub-controller of the row's type
    Master25,  // a type-25 master with a sub-controller of the row's type
};

// What one new controller of a family is. PortChoice and PointMode of -1
// match any value; the first matching row wins.
struct TFamilyRow {
    int8_t Family;
    int8_t PortChoice;  // 0 four ports, 1 eight ports
    int8_t PointMode;   // 0 512, 1 1024, 2 2048 (1536 in family 7)
    TNewKind Kind;
    uint8_t Type;       // the controller's type, or the sub-controller's
    bool JoinsCurrentMaster;  // a sub-controller for the master of the current port
};

constexpr TFamilyRow FamilyTable[] = {
    {0, 0, 0, TNewKind::SD, 3, false},
    {0, 0, 1, TNewKind::SD, 5, false},
    {0, 1, 0, TNewKind::SD, 14, false},
    {0, 1, 1, TNewKind::SD, 6, false},
    {1, -1, -1, TNewKind::Master8, 11, false},
    {2, 0, 0, TNewKind::Master8, 11, true},
    {2, 0, 1, TNewKind::Master8, 16, true},
    {2, 1, 0, TNewKind::Master8, 15, true},
    {2, 1, 1, TNewKind::Master8, 17, true},
    {3, -1, -1, TNewKind::Rova18, 18, false},
    {4, -1, -1, TNewKind::SD, 1, false},
    // Families 5 and 6 know only eight-port sub-controllers; a loaded model
    // can leave the four-port choice, which then gets them as well.
    {5, -1, 0, TNewKind::Master25, 26, false},
    {5, -1, 1, TNewKind::Master25, 27, false},
    {6, -1, 0, TNewKind::Master25, 26, true},
    {6, -1, 1, TNewKind::Master25, 27, true},
    {7, -1, -1, TNewKind::SD, 33, false},
};

const TFamilyRow* FindFamilyRow(int32_t Family, int32_t PortChoice, int32_t PointMode)
{
    // Point mode 2 is defined for family 7 only; elsewhere the 1024 rows serve.
    const int32_t mode = std::clamp(PointMode, 0, 1);
    const int32_t choice = PortChoice == 0 ? 0 : 1;
    for (const TFamilyRow& row : FamilyTable)
        if (row.Family == Family && (row.PortChoice < 0 || row.PortChoice == choice) &&
            (row.PointMode < 0 || row.PointMode == mode))
            return &row;
    return nullptr;
}

std::unique_ptr<TMasterControl> NewMaster(uint8_t Type)
{
    auto master = std::make_unique<TMasterControl>();
    master->SetControlType(Type);
    if (Type == 8)
        master->SetSubLayout(4, 512);
    return master;
}

std::unique_ptr<TSDFenControl> NewSub(uint8_t Type)
{
    auto sub = std::make_unique<TSDFenControl>();
    sub->SetControlType(Type);
    return sub;
}

TCom* FirstPort(TLEDControl* Controller)
{
    TComList* ports = Controller != nullptr ? Controller->GetComs() : nullptr;
    return ports != nullptr && !ports->empty() ? ports->front() : nullptr;
}

std::vector<std::unique_ptr<TLnfDataList>> CloneChains(const TComList& Ports)
{
    std::vector<std::unique_ptr<TLnfDataList>> chains;
    chains.reserve(Ports.size());
    for (const TCom* port : Ports)
        chains.push_back(port->Clone());
    while (!chains.empty() && chains.back()->Count() == 0)
        chains.pop_back();
    return chains;
}

// The port takes the chain's points and enabled flag; being current stays the port's own.
void TakeChain(TCom* Port, const TLnfDataList* Chain)
{
    const bool current = Port->FSelected;
    Port->Assign(Chain);
    Port->FSelected = current;
}

}  // namespace

int32_t TLineModel::CreateController(int32_t PointMode, int32_t PortCountChoice, int32_t Family)
{
    if (Family < 0 || Family > 7)
        return Family;
    const TFamilyRow* row = FindFamilyRow(Family, PortCountChoice, PointMode);
    if (row == nullptr)
        return Family;
    const int64_t key = FModel->LastChipKey();
    auto giveKey = [key](TLEDControl* c) {
        if (key != 0)
            c->SetChipKey(key);
    };

    if (row->Kind == TNewKind::SD || row->Kind == TNewKind::Rova18) {
        std::unique_ptr<TSDControl> c =
            row->Kind == TNewKind::Rova18 ? std::make_unique<TSDRova18Control>() : std::make_unique<TSDControl>();
        c->SetControlType(row->Type);
        giveKey(c.get());
        TSDControl* added = c.get();
        FModel->AddController(c.release());
        SetCurrentPort(FirstPort(added));
        return 0;
    }

    const bool eightFamily = row->Kind == TNewKind::Master8;
    const uint8_t masterType = eightFamily ? 8 : 25;
    TMasterControl* master = nullptr;
    std::unique_ptr<TMasterControl> made;
    if (row->JoinsCurrentMaster) {
        master = MasterOfCurrentPort();
        if (master != nullptr && !eightFamily && master->FControlType != 25)
            master = nullptr;
    }
    if (master == nullptr) {
        made = NewMaster(masterType);
        master = made.get();
        giveKey(master);
    }
    auto sub = NewSub(made && eightFamily ? 11 : row->Type);
    giveKey(sub.get());
    const int32_t limit = eightFamily ? 33 : 256;
    if (!Settings().GetMaxCounted() || sub->BlockCount() + master->BlockCount() <= limit) {
        TSDFenControl* joined = sub.release();
        joined->SetMaster(master);
        SetCurrentPort(FirstPort(joined));
        master->RebuildComs();
        if (made)
            FModel->AddController(made.release());
        FModel->RebuildComs();
        return 0;
    }
    // The master is full: a further one starts with the first sub-controller of its kind.
    made = NewMaster(masterType);
    giveKey(made.get());
    sub = NewSub(eightFamily ? 11 : 26);
    giveKey(sub.get());
    TSDFenControl* joined = sub.release();
    joined->SetMaster(made.get());
    made->RebuildComs();
    FModel->AddController(made.release());
    SetCurrentPort(FirstPort(joined));
    FModel->RebuildComs();
    return 0;
}

void TLineModel::AddNewController() { CreateController(FPortPointMode, FPortCountChoice, FFamily); }

std::unique_ptr<TLEDControl> TLineModel::NewControllerFor(int32_t PointMode, int32_t PortCountChoice, int32_t Family)
{
    std::unique_ptr<TLEDControl> result;
    switch (Family) {
    case 0:
    case 1: {
        auto c = std::make_unique<TSDControl>();
        c->SetControlType(FindFamilyRow(0, PortCountChoice, PointMode)->Type);
        result = std::move(c);
        break;
    }
    case 2:
        result = NewSub(FindFamilyRow(2, PortCountChoice, PointMode)->Type);
        break;
    case 3: {
        auto c = std::make_unique<TSDRova18Control>();
        c->SetControlType(18);
        result = std::move(c);
        break;
    }
    case 4: {
        auto master = NewMaster(8);
        NewSub(11).release()->SetMaster(master.get());
        master->RebuildComs();
        result = std::move(master);
        break;
    }
    default:
        return nullptr;
    }
    result->RenamePorts();
    // A new port starts current; the one made for insertion is not, so that
    // the model keeps a single current port.
    result->ClearSelection();
    return result;
}

TMasterControl* TLineModel::MasterOfCurrentPort() const
{
    if (FCurrentPort == nullptr)
        return nullptr;
    for (int32_t i = 0; i < FModel->ControllerCount(); ++i)
        if (auto* master = dynamic_cast<TMasterControl*>(FModel->Controllers(i))) {
            const TComList* ports = master->GetComs();
            if (std::find(ports->begin(), ports->end(), FCurrentPort) != ports->end())
                return master;
        }
    return nullptr;
}

void TLineModel::AdvanceToNextPort()
{
    TMasterControl* master = MasterOfCurrentPort();
    const TComList& ports = master != nullptr ? *master->GetComs() : FModel->Coms();
    auto it = std::find(ports.begin(), ports.end(), FCurrentPort);
    if (FCurrentPort != nullptr && it != ports.end() && it + 1 != ports.end())
        SetCurrentPort(*(it + 1));
    else
        AddNewController();
}

int32_t TLineModel::PortLimit(const TCom* Port) const
{
    int32_t limit = Port->FCapacity * (FLineHeader[14] == 7 ? 3 : 1);
    if (FPortLimitValue >= 1)
        limit = std::min(limit, FPortLimitValue);
    return limit;
}

void TLineModel::AddPointAtPosition(float X, float Y)
{
    if (X < 0 || Y < 0 || FCurrentPort == nullptr)
        return;
    const double rx = double(Round(X)), ry = double(Round(Y));
    if (rx > INT32_MAX || ry > INT32_MAX)
        return;
    const int32_t cx = int32_t(rx), cy = int32_t(ry);
    if (FUniquePoints != 0 && FOccupancy.GetValue(cx, cy) != 0)
        return;
    while (FCurrentPort->Count() >= PortLimit(FCurrentPort)) {
        TCom* before = FCurrentPort;
        const size_t portsBefore = FModel->Coms().size();
        const int32_t controllersBefore = FModel->ControllerCount();
        AdvanceToNextPort();
        if (FCurrentPort == nullptr || FCurrentPort == before)
            return;
        // A port made just now that still has no room means no new port ever
        // will: stop instead of adding controllers for ever.
        const bool made = FModel->Coms().size() != portsBefore || FModel->ControllerCount() != controllersBefore;
        if (made && FCurrentPort->Count() >= PortLimit(FCurrentPort))
            return;
    }
    auto point = std::make_unique<TLnfData>();
    point->FCellX = cx;
    point->FCellY = cy;
    point->FExactX = X;
    point->FExactY = Y;
    point->FDisplayX = float((double(X) + 1) * FCellSize);
    point->FDisplayY = float((double(Y) + 1) * FCellSize);
    FCurrentPort->Add(point.release());
    FOccupancy.SetValue(cx, cy, 255);
    UpdatePortLabels();
}

void TLineModel::ChangeControllerModel(int32_t PointMode, int32_t PortCountChoice, int32_t Family)
{
    if (PointMode == FPortPointMode && PortCountChoice == FPortCountChoice && Family == FFamily)
        return;

    // 1. A port above 512 points.
    bool large = false;
    std::string where;
    for (int32_t c = 0; c < FModel->ControllerCount() && !large; ++c) {
        TLEDControl* controller = FModel->Controllers(c);
        if (auto* master = dynamic_cast<TMasterControl*>(controller)) {
            for (int32_t s = 0; s < master->SubCount() && !large; ++s) {
                const TComList* ports = master->Subs(s)->GetComs();
                for (size_t p = 0; p < ports->size(); ++p)
                    if ((*ports)[p]->Count() > 512) {
                        large = true;
                        where = Format(QCoreApplication::translate("glimora::TLineFrame", "主控%d-分控%d-端口%d")
                                           .toStdString(),
                                       {c + 1, master->FRova25 ? s : s + 1, int32_t(p) + 1});
                        break;
                    }
            }
        } else if (const TComList* ports = controller->GetComs()) {
            for (size_t p = 0; p < ports->size(); ++p)
                if ((*ports)[p]->Count() > 512) {
                    large = true;
                    where = Format(QCoreApplication::translate("glimora::TLineFrame", "控制器%d-端口%d").toStdString(),
                                   {c + 1, int32_t(p) + 1});
                    break;
                }
        }
    }
    if (large && PointMode == 0) {
        UserPrompts().MessageBox(where, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
        return;
    }
    // 2. The first sub-controller of a type-8 master has 512-point ports.
    const TComList& flat = FModel->Coms();
    if (large && Family == 2 && PointMode == 1)
        for (size_t i = 0; i < flat.size() && i < 4; ++i)
            if (flat[i]->Count() > 512)
                return;

    // 4. The chains in flat order.
    auto chains = CloneChains(flat);
    if (FFamily == 2 && chains.size() > 4 &&
        std::all_of(chains.begin(), chains.begin() + 4, [](const auto& c) { return c->Count() == 0; }))
        chains.erase(chains.begin(), chains.begin() + 4);

    // 6-7 on a scratch editor first: when the new controllers would have
    // fewer ports than there are chains, the layout stays as it is instead of
    // losing every point.
    TLineModel scratch;
    scratch.FFamily = Family;
    scratch.FPortPointMode = PointMode;
    scratch.FPortCountChoice = PortCountChoice;
    scratch.FTreeEnabled = 0;
    scratch.FEventsEnabled = 0;
    int32_t n = 0;
    if (Family == 0 || Family == 2)
        n = PortCountChoice == 0 ? 4 : 8;
    else if (Family == 3)
        n = 1;
    scratch.AddNewController();
    if (n == 0)
        n = std::max<int32_t>(1, int32_t(scratch.FModel->Coms().size()));
    const int32_t count = int32_t(chains.size());
    int32_t k = count / n;
    if (count % n != 0 || (Family == 2 && PortCountChoice == 1))
        ++k;
    for (int32_t i = 1; i < k; ++i)
        scratch.AddNewController();
    if (Family == 2 && int32_t(scratch.FModel->Coms().size()) < count)
        scratch.AddNewController();
    if (int32_t(scratch.FModel->Coms().size()) < count)
        return;

    // 3.
    SetPortPointMode(PointMode);
    FPortCountChoice = PortCountChoice;
    // 5.
    FFamily = Family;
    PushUndo();
    ForgetModelObjects();
    FModel->Clear();
    FTreeEnabled = 0;
    FEventsEnabled = 0;
    FTree.clear();
    FSelectedNode = nullptr;
    std::vector<TLEDControl*> made;
    for (int32_t i = 0; i < scratch.FModel->ControllerCount(); ++i)
        made.push_back(scratch.FModel->Controllers(i));
    scratch.FModel->DetachAll();
    scratch.FCurrentPort = nullptr;
    for (TLEDControl* c : made)
        FModel->AddController(c);
    for (const TCom* port : FModel->Coms())
        if (port->FSelected && FCurrentPort == nullptr)
            FCurrentPort = const_cast<TCom*>(port);
    // 8.
    const TComList& ports = FModel->Coms();
    for (size_t i = 0; i < chains.size(); ++i)
        TakeChain(ports[i], chains[i].get());
    // 9.
    chains.clear();
    FTreeEnabled = 1;
    FEventsEnabled = 1;
    RefreshTree();
    UpdatePortLabels();
    ClearPlayDataPoints();
    RedrawView();
}

void TLineModel::ChangeSubControllerModel(TMasterControl* Master, int32_t Kind)
{
    if (Master == nullptr || Kind < 0 || Kind > 2 || FModel->IndexOfController(Master) < 0 || Master->SubCount() == 0)
        return;
    const TComList& ports = *Master->GetComs();
    if (Kind < 2)
        for (const TCom* port : ports)
            if (port->Count() >= 513)
                return;
    PushUndo();
    auto chains = CloneChains(ports);
    FDraggedLabel = nullptr;
    FDropPoint = nullptr;
    FLabelDragging = 0;
    FPortLabels.clear();
    ClearSelection();
    // Every sub-controller but the first goes, its ports and lamps with it:
    // nothing the editor holds (the current port, a scaling, the drop point)
    // may point into them after.
    for (int32_t s = 1; s < Master->SubCount(); ++s)
        if (const TComList* going = Master->Subs(s)->GetComs())
            ForgetPorts(*going);
    while (Master->SubCount() > 1)
        Master->RemoveSub(Master->Subs(Master->SubCount() - 1));
    const int32_t m = Kind == 1 ? 8 : 4;
    const int32_t rest = int32_t(chains.size()) - 4;
    int32_t q = rest / m;  // toward zero, as the count of 1 to 3 chains relies on
    if (rest % m != 0)
        ++q;
    static constexpr uint8_t types[3] = {11, 15, 16};
    for (int32_t i = 0; i < q; ++i)
        NewSub(types[Kind]).release()->SetMaster(Master);
    Master->RebuildComs();
    FModel->RebuildComs();
    const TComList& now = *Master->GetComs();
    for (size_t i = 4; i < chains.size() && i < now.size(); ++i)
        TakeChain(now[i], chains[i].get());
    chains.clear();
    if (FCurrentPort == nullptr)
        SetCurrentPort(FirstPort(Master));
    RefreshTree();
    UpdatePortLabels();
    ClearPlayDataPoints();
    RedrawView();
}

}  // namespace glimora
