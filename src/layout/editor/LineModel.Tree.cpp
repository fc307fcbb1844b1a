// The controller and port tree and what the user does to controllers and
// ports through it, its menus and the port labels in the view.
#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <cmath>
#include <unordered_set>

#include "layout/editor/LineModel.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "wiring/ChipTableUnit.h"

namespace glimora {

namespace {

// Menu tags 0 to 3 map to stored channel-mode values 0, 1, 3 and 4. The controller and port menus
// share this table, so both store the same values.
constexpr uint8_t ChannelModes[4] = {0, 1, 3, 4};

// Shows a warning box with only an OK button.
void Warn(const std::string& Text)
{
    UserPrompts().MessageBox(Text, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
}

// Depth-first and pre-order: each node is visited before its children.
template <class F>
void ForEachNode(std::vector<TLineNode>& Nodes, F&& Fn)
{
    for (TLineNode& node : Nodes) {
        Fn(node);
        ForEachNode(node.Children, Fn);
    }
}

// Depth-first search by Data(). The pointer it returns points into the node vectors, so it is no
// longer valid once BuildTree clears FTree.
TLineNode* FindIn(std::vector<TLineNode>& Nodes, const void* Data)
{
    for (TLineNode& node : Nodes) {
        if (node.Data() == Data)
            return &node;
        if (TLineNode* found = FindIn(node.Children, Data))
            return found;
    }
    return nullptr;
}

// The node's check box mirrors the port's FShown flag.
TLineNode PortNode(TCom* Port)
{
    TLineNode node;
    node.Kind = TLineNodeKind::Port;
    node.Port = Port;
    node.Caption = Port->GetDescription();
    node.Checked = Port->FShown;
    return node;
}

// Moves every point of Source behind those of Target; Source is left empty.
void MoveChain(TLnfDataList* Target, TLnfDataList* Source)
{
    // The pointers are appended before Source is cleared. Clear runs with FOwnsPoints off, so
    // emptying Source leaves the points that Target now holds, and Source keeps its own flag
    // afterwards.
    Target->AddList(*Source, false);
    const bool owns = Source->FOwnsPoints;
    Source->FOwnsPoints = false;
    Source->Clear();
    Source->FOwnsPoints = owns;
}

// Both chains must fit the smaller capacity, so a swap works in either direction. For A with 300
// points and capacity 512, and B with 100 points and capacity 256, the larger count 300 exceeds
// 256, so this is false.
bool Fits(const TCom* A, const TCom* B)
{
    return std::max(A->Count(), B->Count()) <= std::min(A->FCapacity, B->FCapacity);
}

// A negative tag gives -1. Otherwise bit 32 is set: 5 gives 37, and 40 stays 40.
int32_t PinSetValue(int32_t Tag) { return Tag < 0 ? -1 : (Tag | 32); }

}  // namespace

// The index is shown 1-based. Masters and other controllers use different format strings.
std::string ControllerNodeCaption(int32_t Index, const TLEDControl* Controller)
{
    const bool master = dynamic_cast<const TMasterControl*>(Controller) != nullptr;
    return Format(std::string(LangStr(master ? SMasterInfo : SControlInfo)), {Index + 1, Controller->FCaption});
}

// Under a type-8 master, position 0 shows the sub's bare caption and later subs are numbered by
// position, so position 1 shows 1. Under other masters, numbering starts at 1 for position 0.
std::string SubNodeCaption(const TMasterControl* Master, int32_t Position, const TLEDControl* Sub)
{
    if (Master->FControlType == 8) {
        if (Position == 0)
            return Sub->FCaption;
        return Format(std::string(LangStr(SFenControlInfo)), {Position, Sub->FCaption});
    }
    return Format(std::string(LangStr(SFenControlInfo)), {Position + 1, Sub->FCaption});
}

// Language 1 and language 2 each have their own file; any other ID uses the default file.
std::string ChipMenuFileName(int32_t LanguageID)
{
    // Each language's file lists the same chips; only the groups' captions differ.
    return ProgramDir() + (LanguageID == 1 ? "CtrlTypeEnu.ini" : LanguageID == 2 ? "CtrlTypeCht.ini" : "CtrlType.ini");
}

// A line containing ':' starts a group whose caption is the line with its colons removed. Item
// lines before the first group are ignored. An item needs at least two parts, the second being an
// integer in 32-bit range. If the file cannot be read, an empty menu is returned.
std::vector<TChipMenuGroup> ReadChipMenu(const std::string& FileName)
{
    std::vector<TChipMenuGroup> groups;
    std::vector<std::string> lines;
    try {
        lines = ReadChipFileLines(FileName);
    } catch (const Exception&) {
        // Without a chip file the submenu stays empty.
        return groups;
    }
    for (const std::string& line : lines) {
        if (line.find(':') != std::string::npos) {
            TChipMenuGroup group;
            for (char ch : line)
                if (ch != ':')
                    group.Caption += ch;
            groups.push_back(std::move(group));
            continue;
        }
        if (groups.empty())
            continue;
        std::vector<std::string> parts = SplitChipLine(line);
        int64_t tag = 0;
        // A damaged line costs its own item, not the rest of the menu.
        if (parts.size() < 2 || !TryStrToInt(Trim(parts[1]), tag) || tag < INT32_MIN || tag > INT32_MAX)
            continue;
        groups.back().Items.push_back(TChipMenuItem{parts[0], int32_t(tag)});
    }
    return groups;
}

// ------------------------------------------------------------ building

void TLineModel::BuildTree(bool ExpandAll)
{
    // Does nothing while FTreeEnabled is 0, which FillRect uses during a fill. The tree is rebuilt
    // from scratch, so earlier node pointers are no longer valid. A port with FSelected becomes
    // current, and when several have it the last in tree order wins. When none has it,
    // FCurrentPort stays as it was but FSelectedNode becomes null.
    if (FTreeEnabled == 0)
        return;
    FTree.clear();
    const void* select = nullptr;
    auto addPort = [&](TLineNode& parent, TCom* port) {
        parent.Children.push_back(PortNode(port));
        if (port->FSelected) {
            FCurrentPort = port;
            select = port;
        }
    };
    for (int32_t i = 0; i < FModel->ControllerCount(); ++i) {
        TLEDControl* c = FModel->Controllers(i);
        TLineNode root;
        root.Controller = c;
        root.Caption = ControllerNodeCaption(i, c);
        // Masters get one node per sub-controller, holding that sub's ports. Other controllers
        // hold their ports directly, and GetComs may return null for them.
        if (auto* master = dynamic_cast<TMasterControl*>(c)) {
            root.Kind = TLineNodeKind::Master;
            for (int32_t s = 0; s < master->SubCount(); ++s) {
                TSDFenControl* sub = master->Subs(s);
                TLineNode subNode;
                subNode.Kind = TLineNodeKind::Sub;
                subNode.Controller = sub;
                subNode.Caption = SubNodeCaption(master, s, sub);
                subNode.Expanded = sub->FExpanded;
                for (TCom* port : *sub->GetComs())
                    addPort(subNode, port);
                root.Children.push_back(std::move(subNode));
            }
        } else {
            root.Kind = TLineNodeKind::Controller;
            if (TComList* ports = c->GetComs())
                for (TCom* port : *ports)
                    addPort(root, port);
        }
        root.Expanded = c->FExpanded;
        FTree.push_back(std::move(root));
    }
    // Only the nodes are expanded here; the controllers' FExpanded flags are left as they were.
    if (ExpandAll)
        ForEachNode(FTree, [](TLineNode& n) {
            if (!n.Children.empty())
                n.Expanded = true;
        });
    FSelectedNode = select;
    if (FView != nullptr)
        FView->TreeRebuilt();
    ShowTotalPoints();
}

void TLineModel::RefreshTree() { BuildTree(false); }

TLineNode* TLineModel::FindNode(const void* Data) { return Data != nullptr ? FindIn(FTree, Data) : nullptr; }

void TLineModel::EmitCaption(TLineNode* Node)
{
    if (Node != nullptr && FView != nullptr)
        FView->NodeCaptionChanged(*Node);
}

// A port node just has its caption refreshed. A master's caption has everything from '[' onwards
// replaced, so "M 1 [A]" with caption B becomes "M 1 [B]". If there is no '[', the bracket part is
// appended. Other controller nodes keep their captions, but every port beneath them is
// recaptioned.
void TLineModel::UpdateSelectedNodeText()
{
    TLineNode* node = SelectedNode();
    if (node == nullptr)
        return;
    if (node->IsPort()) {
        node->Caption = node->Port->GetDescription();
        EmitCaption(node);
    } else {
        if (node->Kind == TLineNodeKind::Master) {
            const size_t bracket = node->Caption.find('[');
            node->Caption = node->Caption.substr(0, bracket) + "[" + node->Controller->FCaption + "]";
            EmitCaption(node);
        }
        ForEachNode(node->Children, [this](TLineNode& n) {
            if (n.IsPort()) {
                n.Caption = n.Port->GetDescription();
                EmitCaption(&n);
            }
        });
    }
    ShowTotalPoints();
}

// Uses the same bracket rewrite as the master branch above, for any controller node. It then
// refreshes the selected node's subtree.
void TLineModel::RecaptionControllerNode(TLineNode* Node, TLEDControl* Controller)
{
    if (Node == nullptr || Controller == nullptr)
        return;
    const size_t bracket = Node->Caption.find('[');
    Node->Caption = Node->Caption.substr(0, bracket) + "[" + Controller->FCaption + "]";
    EmitCaption(Node);
    UpdateSelectedNodeText();
}

// Writes each node's expansion back through SetExpanded, but only for controllers still in the
// model. Sub nodes are written after every root, so each sub's own state is the last one stored.
void TLineModel::StoreTreeExpansion()
{
    // The nodes may be older than the model (a load replaced it): only
    // controllers still in the model take their node's state.
    std::unordered_set<const TLEDControl*> live;
    for (int32_t i = 0; i < FModel->ControllerCount(); ++i) {
        TLEDControl* c = FModel->Controllers(i);
        live.insert(c);
        if (auto* master = dynamic_cast<TMasterControl*>(c))
            for (int32_t s = 0; s < master->SubCount(); ++s)
                live.insert(master->Subs(s));
    }
    for (TLineNode& root : FTree)
        if (live.count(root.Controller) != 0)
            root.Controller->SetExpanded(root.Expanded);
    for (TLineNode& root : FTree)
        for (TLineNode& sub : root.Children)
            if (sub.Kind == TLineNodeKind::Sub && live.count(sub.Controller) != 0)
                sub.Controller->SetExpanded(sub.Expanded);
}

// Assigns FExpanded directly, without SetExpanded. Only nodes with children change, so port nodes
// are never touched.
void TLineModel::ExpandAllNodes(bool Expand)
{
    ForEachNode(FTree, [Expand](TLineNode& n) {
        if (!n.Children.empty()) {
            n.Expanded = Expand;
            n.Controller->FExpanded = Expand;
        }
    });
    if (FView != nullptr)
        FView->ExpandAllNodes(Expand);
}

// Returns null when there is no current port or it is empty.
TLnfData* TLineModel::CurrentPortEnd(bool First) const
{
    if (FCurrentPort == nullptr || FCurrentPort->Count() == 0)
        return nullptr;
    return FCurrentPort->Items(First ? 0 : FCurrentPort->Count() - 1);
}

// Does nothing when the edit is already hidden. The view is sent -1, -1 to hide the edit. A redraw
// happens only if an end-point highlight was showing.
void TLineModel::HidePortNumberEdit()
{
    if (FPortEditVisible == 0)
        return;
    FPortEditVisible = 0;
    if (FDraggedLabel != nullptr)
        FDraggedLabel->Selected = false;
    FDraggedLabel = nullptr;
    if (FView != nullptr)
        FView->PortNumberEditChanged(-1, -1);
    if (FDropPoint != nullptr) {
        FDropPoint = nullptr;
        RedrawView();
    }
}

// A's chain goes into a temporary list, then B's into A, then the temporary list into B.
// Capacities are not checked here, so callers check them first. The port labels are not refreshed
// here either; callers do that.
void TLineModel::ExchangePortChains(TCom* PortA, TCom* PortB)
{
    if (PortA == nullptr || PortB == nullptr || PortA == PortB)
        return;
    TLnfDataList held(false);
    MoveChain(&held, PortA);
    MoveChain(PortA, PortB);
    MoveChain(PortB, &held);
    if (TLineNode* a = FindNode(PortA)) {
        a->Caption = PortA->GetDescription();
        EmitCaption(a);
    }
    if (TLineNode* b = FindNode(PortB)) {
        b->Caption = PortB->GetDescription();
        EmitCaption(b);
    }
}

void TLineModel::BuildChipMenu()
{
    FChipMenu = ReadChipMenu(ChipMenuFileName(Settings().GetLanguageID()));
    if (FView != nullptr)
        FView->ChipMenuChanged();
}

// Ports are renamed first, so the rebuilt tree shows the new names.
void TLineModel::ReloadChipMenu()
{
    FModel->RenamePorts();
    RefreshTree();
    BuildChipMenu();
}

// ------------------------------------------------------------ tree events

void TLineModel::tv1Change(const void* Data)
{
    // The selected node is recorded even while events are off, so a rebuild done with events
    // disabled still knows it. In edit mode 1 the point selection is cleared. A controller node
    // makes its first port current, or none when it has no ports.
    FSelectedNode = Data;
    if (FEventsEnabled == 0 || Data == nullptr)
        return;
    TLineNode* node = FindNode(Data);
    if (node == nullptr)
        return;
    if (FEditMode == 1)
        ClearSelection();
    if (node->IsPort()) {
        SetCurrentPort(node->Port);
    } else {
        TComList* ports = node->Controller->GetComs();
        SetCurrentPort(ports != nullptr && !ports->empty() ? ports->front() : nullptr);
    }
    RedrawView();
}

// Hiding a port that holds a selected point clears the whole selection. A controller node applies
// its check to all its ports and to their child nodes.
void TLineModel::tv1StateChange(const void* Data, bool Checked)
{
    TLineNode* node = FindNode(Data);
    if (node == nullptr)
        return;
    node->Checked = Checked;
    auto holdsSelected = [](const TCom* port) {
        for (int i = 0; i < port->Count(); ++i)
            if (port->Items(i)->FSelected)
                return true;
        return false;
    };
    bool clear = false;
    if (node->IsPort()) {
        node->Port->FShown = Checked;
        clear = !Checked && holdsSelected(node->Port);
    } else if (TComList* ports = node->Controller->GetComs()) {
        for (TCom* port : *ports) {
            port->FShown = Checked;
            clear = clear || (!Checked && holdsSelected(port));
            if (TLineNode* child = FindNode(port)) {
                child->Checked = Checked;
                EmitCaption(child);
            }
        }
    }
    if (clear)
        ClearSelection();
    RedrawView();
}

// Port nodes are ignored; only controller nodes store an expansion state.
void TLineModel::tv1Expanded(const void* Data, bool Expanded)
{
    TLineNode* node = FindNode(Data);
    if (node == nullptr || node->IsPort())
        return;
    node->Expanded = Expanded;
    // The master's own setter would fold its sub-controllers along.
    node->Controller->FExpanded = Expanded;
}

// Allows only port onto port or controller onto controller. FindNode is not const, hence the cast.
bool TLineModel::tv1DragOver(const void* Source, const void* Target) const
{
    auto* self = const_cast<TLineModel*>(this);
    const TLineNode* s = self->FindNode(Source);
    const TLineNode* t = self->FindNode(Target);
    if (s == nullptr || t == nullptr)
        return false;
    return s->IsPort() == t->IsPort();
}

void TLineModel::tv1DragDrop(const void* Source, const void* Target)
{
    TLineNode* s = FindNode(Source);
    TLineNode* t = FindNode(Target);
    if (s == nullptr || t == nullptr || s == t)
        return;
    if (s->IsPort() && t->IsPort()) {
        TCom* a = s->Port;
        TCom* b = t->Port;
        // The swap needs each chain to fit the other's capacity. If either does not, the drop is
        // dropped without a message.
        if (a->Count() <= b->FCapacity && b->Count() <= a->FCapacity) {
            if (!b->FShown) {
                Warn(LangStr(SComHideError));
                return;
            }
            PushUndo();
            ExchangePortChains(a, b);
            BuildTree(false);
            UpdatePortLabels();
            RedrawView();
        }
        return;
    }
    if (s->IsPort() || t->IsPort())
        return;
    TLEDControl* a = s->Controller;
    TLEDControl* b = t->Controller;
    auto* subA = dynamic_cast<TSDFenControl*>(a);
    auto* subB = dynamic_cast<TSDFenControl*>(b);
    // Two subs of the same master are swapped when the master is type 25, or when neither is the
    // master's first sub. RebuildComs then makes the flat port list follow. Two TSDControls, or
    // two masters, are swapped through the model. Any other pair is ignored.
    if (subA != nullptr && subB != nullptr && subA->FMaster != nullptr && subA->FMaster == subB->FMaster &&
        (subA->FMaster->FControlType == 25 || (!subA->FMaster->IsFirstSub(subA) && !subA->FMaster->IsFirstSub(subB)))) {
        PushUndo();
        subA->FMaster->ExchangeSubs(subA, subB);
        FModel->RebuildComs();
    } else if ((dynamic_cast<TSDControl*>(a) != nullptr && dynamic_cast<TSDControl*>(b) != nullptr) ||
               (dynamic_cast<TMasterControl*>(a) != nullptr && dynamic_cast<TMasterControl*>(b) != nullptr)) {
        PushUndo();
        FModel->ExchangeControllers(a, b);
    } else {
        return;
    }
    BuildTree(false);
    UpdatePortLabels();
}

// ------------------------------------------------------------ port labels

TTextPos* TLineModel::LabelAt(const TFloatPoint& Point) const
{
    // Later labels in the list win over earlier ones. The bounds are inclusive, and hidden labels
    // or labels of hidden ports are skipped.
    for (auto it = FPortLabels.rbegin(); it != FPortLabels.rend(); ++it) {
        const TTextPos* label = it->get();
        const TFloatRect& r = label->Bounds;
        if (Point.X >= r.Left && Point.X <= r.Right && Point.Y >= r.Top && Point.Y <= r.Bottom &&
            LabelShown(*label) && label->Port->FShown)
            return it->get();
    }
    return nullptr;
}

namespace {

// The first or last point of an enabled port within Radius of P.
TLnfData* EndPointNear(const TComList& Ports, const TFloatPoint& P, float Radius)
{
    // Square test, with Radius on each axis. Ports are tried in model order, and a port's first
    // point before its last.
    auto near = [&](const TLnfData* d) {
        return std::fabs(d->FDisplayX - P.X) <= Radius && std::fabs(d->FDisplayY - P.Y) <= Radius;
    };
    for (TCom* port : Ports) {
        if (!port->FShown || port->Count() == 0)
            continue;
        if (near(port->Items(0)))
            return port->Items(0);
        if (near(port->Items(port->Count() - 1)))
            return port->Items(port->Count() - 1);
    }
    return nullptr;
}

}  // namespace

// Clears the drag state only; the number edit is left visible.
void TLineModel::ReleaseHeldLabel()
{
    if (FDraggedLabel != nullptr)
        FDraggedLabel->Selected = false;
    FDraggedLabel = nullptr;
    FDropPoint = nullptr;
    FLabelDragging = 0;
}

// With no label held, a double-click opens the number edit on the hit label. A single click, when
// not banding, starts dragging it. With a label held, a click on empty space makes a left click
// swap with the typed port and a right click hide the edit, and both release the label. Clicking
// another label drops onto it. Clicking the held label again either opens the edit or drops.
void TLineModel::PortLabelClick(const TLineShift& Shift, int32_t X, int32_t Y, const TFloatPoint& Point)
{
    TTextPos* hit = LabelAt(Point);
    if (FDraggedLabel == nullptr) {
        if (hit == nullptr)
            return;
        if (Shift.Double) {
            FDraggedLabel = hit;
            hit->Selected = true;
            FPortEditText = hit->Text;
            FPortEditVisible = 1;
            if (FView != nullptr)
                FView->PortNumberEditChanged(X, Y);
            RedrawView();
        } else if (FBanding == 0) {
            FDragOrigin = Point;
            FDragLast = Point;
            // When the drag starts on a port's end point, the origin snaps to that point, so a
            // cancelled drop returns the label there.
            FDropPoint = EndPointNear(FModel->Coms(), Point, FHitRadius);
            if (FDropPoint != nullptr)
                FDragOrigin = TFloatPoint{FDropPoint->FDisplayX, FDropPoint->FDisplayY};
            FLabelDragging = 1;
            FDraggedLabel = hit;
        }
        return;
    }
    if (hit == nullptr) {
        if (Shift.Left) {
            SwapWithTypedPort();
        } else if (Shift.Right && FPortEditVisible != 0) {
            FPortEditVisible = 0;
            if (FView != nullptr)
                FView->PortNumberEditChanged(-1, -1);
        }
        ReleaseHeldLabel();
        RedrawView();
        return;
    }
    if (hit != FDraggedLabel) {
        hit->Selected = true;
        if (FLabelDragging != 0)
            DropPortLabel(Point);
        RedrawView();
        return;
    }
    if (Shift.Double) {
        FLabelDragging = 0;
        FPortEditText = hit->Text;
        FPortEditVisible = 1;
        hit->Selected = true;
        if (FView != nullptr)
            FView->PortNumberEditChanged(X, Y);
        RedrawView();
    } else if (FLabelDragging != 0) {
        DropPortLabel(Point);
    }
}

void TLineModel::DragPortLabel(const TFloatPoint& Point)
{
    if (FLabelDragging == 0 || FDraggedLabel == nullptr)
        return;
    // Moves by the delta since the last event, not from the origin. The highlighted end point is
    // the one near the label's centre.
    FDraggedLabel->Left += Point.X - FDragLast.X;
    FDraggedLabel->Top += Point.Y - FDragLast.Y;
    FDraggedLabel->UpdateBounds();
    FDragLast = Point;
    const TFloatPoint centre{FDraggedLabel->Left + FDraggedLabel->HalfWidth,
                             FDraggedLabel->Top + FDraggedLabel->HalfHeight};
    FDropPoint = EndPointNear(FModel->Coms(), centre, FHitRadius);
    RedrawView();
}

// The target is found from Point, in port order, with the first point tested before the last. A
// drop off any end point sends the label back to its origin.
void TLineModel::DropPortLabel(const TFloatPoint& Point)
{
    if (FLabelDragging == 0)
        return;
    TCom* target = nullptr;
    bool atLast = false;
    auto near = [&](const TLnfData* d) {
        return std::fabs(d->FDisplayX - Point.X) <= FHitRadius && std::fabs(d->FDisplayY - Point.Y) <= FHitRadius;
    };
    for (TCom* port : FModel->Coms()) {
        if (port->Count() == 0)
            continue;
        if (near(port->Items(0))) {
            target = port;
            break;
        }
        if (near(port->Items(port->Count() - 1))) {
            target = port;
            atLast = true;
            break;
        }
    }
    if (target == nullptr) {
        if (FDraggedLabel != nullptr)
            FDraggedLabel->SetCenter(FDragOrigin);
    } else if (FDraggedLabel != nullptr && FDropPoint != nullptr) {
        TCom* held = FDraggedLabel->Port;
        if (held != nullptr && target != held) {
            if (Fits(held, target)) {
                PushUndo();
                if (TTextPos* other = LabelOfPort(target))
                    other->SetCenter(FDragOrigin);
                // A drop on a target's last point reverses the target first. With chain b1..b5,
                // the port that was held receives b5..b1.
                if (atLast)
                    target->Reverse();
                ExchangePortChains(held, target);
            } else {
                FDraggedLabel->SetCenter(FDragOrigin);
                FDropPoint = nullptr;
                Warn(LangStr(SNoChangeCom));
            }
        } else if (held != nullptr && atLast) {
            // Dropping on one's own port's last point just reverses that port.
            PushUndo();
            held->Reverse();
        }
    }
    // The label always ends centred on the highlighted end point, or at its origin when there is
    // none.
    if (FDraggedLabel != nullptr)
        FDraggedLabel->SetCenter(FDropPoint != nullptr ? TFloatPoint{FDropPoint->FDisplayX, FDropPoint->FDisplayY}
                                                       : FDragOrigin);
    ReleaseHeldLabel();
    RedrawView();
}

void TLineModel::SwapWithTypedPort()
{
    if (FDraggedLabel == nullptr)
        return;
    // The typed address is turned into label form and compared with the label texts, ignoring
    // case. A missing label or a hidden port gives a warning. The same port, or chains that do not
    // fit, are passed over silently. In every case the edit is hidden and the label released.
    const std::string wanted = UpperCase(PortAddressToLabel(FPortEditText));
    TTextPos* found = nullptr;
    for (const auto& label : FPortLabels)
        if (UpperCase(label->Text) == wanted) {
            found = label.get();
            break;
        }
    if (found == nullptr) {
        Warn(LangStr(SComNoFind));
    } else if (found->Port == nullptr || !found->Port->FShown) {
        Warn(LangStr(SComHideError));
    } else if (TCom* held = FDraggedLabel->Port; held != nullptr && found->Port != held && Fits(found->Port, held)) {
        PushUndo();
        ExchangePortChains(found->Port, held);
        UpdatePortLabels();
    }
    FPortEditVisible = 0;
    if (FView != nullptr)
        FView->PortNumberEditChanged(-1, -1);
    ReleaseHeldLabel();
    RedrawView();
}

void TLineModel::edt1KeyDown(bool Enter)
{
    if (Enter)
        SwapWithTypedPort();
}

std::pair<int32_t, int32_t> TLineModel::AddressPartAt(const std::string& Text, int32_t Caret)
{
    const int32_t n = int32_t(Text.size());
    // Returns the start and length of the dot-separated part around the caret. For "1.23.4" with
    // the caret at 2 or 3, it gives {2, 2}, which is "23". An empty text gives {0, 0}.
    Caret = std::clamp(Caret, 0, n);
    int32_t start = Caret;
    while (start > 0 && Text[size_t(start - 1)] != '.')
        --start;
    int32_t end = Caret;
    while (end < n && Text[size_t(end)] != '.')
        ++end;
    return {start, end - start};
}

// ------------------------------------------------------------ controller menu

void TLineModel::N24Click()
{
    // Adds a controller next to the selected one. The snapshot comes only after the checks, so a
    // refused insert leaves no undo step.
    TLineNode* node = SelectedNode();
    if (node == nullptr || node->IsPort())
        return;
    TLEDControl* c = node->Controller;
    // The first sub of a master takes no inserted sub, and family 5 and above are refused. The
    // static_cast relies on family 2 always producing a TSDFenControl.
    if (auto* sub = dynamic_cast<TSDFenControl*>(c)) {
        TMasterControl* master = sub->FMaster;
        if (master == nullptr || master->IsFirstSub(sub) || FFamily >= 5)
            return;
        // Only a sub-controller can stand among sub-controllers; outside the
        // sub-controller family the family-2 kinds are the ones there are.
        auto made = NewControllerFor(FPortPointMode, FPortCountChoice, 2);
        PushUndo();
        auto* newSub = static_cast<TSDFenControl*>(made.release());
        master->InsertSub(sub, newSub);
        FModel->RebuildComs();
    } else if (dynamic_cast<TMasterControl*>(c) != nullptr) {
        // Next to a master, a family-4 controller goes in at the master's index.
        auto made = NewControllerFor(FPortPointMode, FPortCountChoice, 4);
        PushUndo();
        FModel->InsertController(FModel->IndexOfController(c), made.release());
    } else {
        if (FFamily >= 5)
            return;
        auto made = NewControllerFor(FPortPointMode, FPortCountChoice, FFamily);
        // A lone sub-controller cannot stand among the controllers.
        if (!made || dynamic_cast<TSDFenControl*>(made.get()) != nullptr)
            return;
        PushUndo();
        FModel->InsertController(FModel->IndexOfController(c), made.release());
    }
    RefreshTree();
    UpdatePortLabels();
}

// Items 0 to 2 map to fixed triples. Items 3 to 5 switch the sub-controller model on a type-8
// master; otherwise they index the table, so item 4 gives {0, 1, 2}.
void TLineModel::ChangeModelClick(int32_t Item)
{
    switch (Item) {
    case 0: ChangeControllerModel(1, 0, 3); return;
    case 1: ChangeControllerModel(1, 0, 0); return;
    case 2: ChangeControllerModel(1, 1, 0); return;
    default: break;
    }
    if (Item < 3 || Item > 5)
        return;
    TLineNode* node = SelectedNode();
    auto* master = node != nullptr && !node->IsPort() ? dynamic_cast<TMasterControl*>(node->Controller) : nullptr;
    if (master != nullptr && master->FControlType == 8) {
        ChangeSubControllerModel(master, Item - 3);
        return;
    }
    static constexpr int32_t modes[3][3] = {{0, 0, 2}, {0, 1, 2}, {1, 0, 2}};
    ChangeControllerModel(modes[Item - 3][0], modes[Item - 3][1], modes[Item - 3][2]);
}

namespace {

TLEDControl* NodeController(TLineNode* Node) { return Node != nullptr && !Node->IsPort() ? Node->Controller : nullptr; }
TCom* NodePort(TLineNode* Node) { return Node != nullptr && Node->IsPort() ? Node->Port : nullptr; }

}  // namespace

// Tags 0 to 6 are accepted. A master rebuilds the whole tree, while any other controller
// recaptions only its own node. FChannelOrderIndex becomes 0 for tag 0 and -2 for any other tag.
void TLineModel::RGB2Click(int32_t Tag)
{
    TLineNode* node = SelectedNode();
    TLEDControl* c = NodeController(node);
    if (c == nullptr || Tag < 0 || Tag > 6)
        return;
    c->SetColorOrder(Tag);
    if (dynamic_cast<TMasterControl*>(c) != nullptr)
        RefreshTree();
    else
        RecaptionControllerNode(node, c);
    FModel->FChannelOrderIndex = Tag == 0 ? 0 : -2;
}

// Every chip key is set to -1 and the editor-chosen flag is cleared.
void TLineModel::clearIC1Click()
{
    FModel->FChipsFromEditor = false;
    FModel->SetChipKeyAll(-1);
    RefreshTree();
}

// The tag goes through ChannelModes, so tag 2 stores 3.
void TLineModel::N38Click(int32_t Tag)
{
    TLineNode* node = SelectedNode();
    TLEDControl* c = NodeController(node);
    if (c == nullptr || Tag < 0 || Tag > 3)
        return;
    c->SetChannelMode(ChannelModes[Tag]);
    if (dynamic_cast<TMasterControl*>(c) != nullptr)
        RefreshTree();
    else
        RecaptionControllerNode(node, c);
}

void TLineModel::N41Click(int32_t Tag)
{
    TLineNode* node = SelectedNode();
    TLEDControl* c = NodeController(node);
    if (c == nullptr || Tag < 0 || Tag > 2)
        return;
    c->SetCopyDirection(uint8_t(Tag));
    if (dynamic_cast<TMasterControl*>(c) != nullptr)
        RefreshTree();
    else
        RecaptionControllerNode(node, c);
}

// Tag 3 gives 35, which becomes the colour order of the controller and its ports, and the code of
// every point. A negative tag gives colour order 0 and point code -1.
void TLineModel::ControllerPinSetClick(int32_t Tag)
{
    TLEDControl* c = NodeController(SelectedNode());
    if (c == nullptr)
        return;
    const int32_t value = PinSetValue(Tag);
    PushUndo();
    const int32_t order = value < 0 ? 0 : value;
    c->SetColorOrder(order);
    if (TComList* ports = c->GetComs())
        for (TCom* port : *ports) {
            port->FColorOrder = order;
            for (int i = 0; i < port->Count(); ++i)
                port->Items(i)->FCode = value;
        }
    UpdateSelectedNodeText();
    RedrawView();
}

// The default answer is 100. Non-numbers map to -1, and anything outside 0 to 100 is ignored, as
// is a cancelled prompt. Ports take the value directly; controllers take it through SetBrightness.
void TLineModel::BrightnessQuery()
{
    TLineNode* node = SelectedNode();
    if (node == nullptr)
        return;
    std::string answer = "100";
    if (!UserPrompts().InputQuery(LangStr(SBri), Format("%s[0-100]", {std::string(LangStr(SInputBri))}), answer))
        return;
    const int64_t value = StrToIntDef(answer, -1);
    if (value < 0 || value > 100)
        return;
    if (node->IsPort())
        node->Port->FBrightness = uint8_t(value);
    else
        node->Controller->SetBrightness(uint8_t(value));
    UpdateSelectedNodeText();
}

void TLineModel::N46Click() { BrightnessQuery(); }

void TLineModel::ChipItemClick(const std::string& Caption)
{
    TLineNode* node = SelectedNode();
    TLEDControl* c = NodeController(node);
    if (c == nullptr)
        return;
    // The selected chip turns chip display on for that controller. FChipsFromEditor is set once
    // the key is stored.
    const int64_t key = ChipKeyOf(Caption);
    c->SetShowChip(true);
    c->SetChipKey(key);
    if (dynamic_cast<TMasterControl*>(c) != nullptr)
        RefreshTree();
    else
        RecaptionControllerNode(node, c);
    FModel->FChipsFromEditor = true;
}

// ------------------------------------------------------------ port menu

bool TLineModel::AllControllersAlike() const
{
    // A single controller counts as alike only if it is a TSDControl. With none, the answer is
    // false. With several, they must all share FControlType, whatever their classes.
    const int32_t n = FModel->ControllerCount();
    if (n == 1)
        return dynamic_cast<TSDControl*>(FModel->Controllers(0)) != nullptr;
    if (n < 2)
        return false;
    const uint8_t type = FModel->Controllers(0)->FControlType;
    for (int32_t i = 1; i < n; ++i)
        if (FModel->Controllers(i)->FControlType != type)
            return false;
    return true;
}

void TLineModel::N25Click()
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr)
        return;
    // A sub-controller's port shifts within its master's port list. Other ports shift within the
    // model's list, and only when every controller is alike.
    if (auto* sub = dynamic_cast<TSDFenControl*>(port->FOwner)) {
        if (sub->FMaster != nullptr)
            InsertSubPort(port, sub->FMaster);
    } else if (AllControllersAlike()) {
        InsertPort(port);
    }
}

namespace {

// Every port from the last down to Index + 1 takes the chain of the port
// before it; the port at Index is left empty. The last port must be empty.
void ShiftChainsBack(const TComList& Ports, size_t Index)
{
    // Works from the end, so each chain moves into a port that has just been emptied. With ports 0
    // to 3 and Index 1, port 3 takes port 2's chain and port 2 takes port 1's. MoveChain appends,
    // which is why the last port must start empty.
    for (size_t j = Ports.size() - 1; j > Index; --j)
        MoveChain(Ports[j], Ports[j - 1]);
}

}  // namespace

void TLineModel::InsertChainGap(TCom* Port, const std::function<const TComList&()>& PortsOf)
{
    // The list is read again after each step: a new controller changes it.
    auto indexOf = [&] {
        const TComList& ports = PortsOf();
        return size_t(std::find(ports.begin(), ports.end(), Port) - ports.begin());
    };
    // A port not found in the list does nothing and leaves no snapshot.
    if (indexOf() >= PortsOf().size())
        return;
    PushUndo();
    // A full last port brings a new controller. If the list's last port is still non-empty after
    // that, the insert stops, with the snapshot already taken.
    if (PortsOf().back()->Count() > 0) {
        AddNewController();
        if (PortsOf().back()->Count() > 0)
            return;
    }
    ShiftChainsBack(PortsOf(), indexOf());
    BuildTree(false);
    UpdatePortLabels();
    RedrawView();
}

void TLineModel::InsertPort(TCom* Port)
{
    InsertChainGap(Port, [this]() -> const TComList& { return FModel->Coms(); });
}

void TLineModel::InsertSubPort(TCom* Port, TMasterControl* Master)
{
    InsertChainGap(Port, [Master]() -> const TComList& { return *Master->GetComs(); });
}

void TLineModel::N28Click()
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr)
        return;
    if (auto* sub = dynamic_cast<TSDFenControl*>(port->FOwner)) {
        if (sub->FMaster != nullptr)
            DeleteSubPort(port, sub->FMaster);
    } else if (AllControllersAlike()) {
        DeletePort(port);
    }
}

namespace {

// Frees the chain at Index; every later port moves one port forward and the last is left empty.
void ShiftChainsForward(const TComList& Ports, size_t Index)
{
    // With four ports and Index 1, port 1 is cleared, then port 1 takes port 2's chain and port 2
    // takes port 3's. Port 3 is left empty.
    Ports[Index]->Clear();
    for (size_t j = Index; j + 1 < Ports.size(); ++j)
        MoveChain(Ports[j], Ports[j + 1]);
}

}  // namespace

void TLineModel::RemoveChain(TCom* Port, const TComList& Ports)
{
    const size_t i = size_t(std::find(Ports.begin(), Ports.end(), Port) - Ports.begin());
    if (i >= Ports.size())
        return;
    PushUndo();
    // ForgetPoints runs while the port still holds its points, before ShiftChainsForward clears
    // them.
    ForgetPoints(Port);
    ShiftChainsForward(Ports, i);
    BuildTree(false);
    UpdatePortLabels();
    RedrawView();
}

void TLineModel::DeletePort(TCom* Port) { RemoveChain(Port, FModel->Coms()); }

void TLineModel::DeleteSubPort(TCom* Port, TMasterControl* Master)
{
    const TComList& ports = *Master->GetComs();
    // For i = 0 the ports checked are 4 to 7; for i = 3 only port 4 is checked. Any of them with
    // more than 512 points refuses the delete, with no snapshot taken.
    const size_t i = size_t(std::find(ports.begin(), ports.end(), Port) - ports.begin());
    // Chains moving into the first sub-controller's 512-lamp ports must fit them.
    if (i < 4 && ports.size() >= 5)
        for (size_t j = 4; j <= 7 - i && j < ports.size(); ++j)
            if (ports[j]->Count() > 512)
                return;
    RemoveChain(Port, ports);
}

// Reverses the order of the port's points and redraws; no undo snapshot is taken.
void TLineModel::N37Click()
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr)
        return;
    port->Reverse();
    UpdatePortLabels();
    RedrawView();
}

// Tags 0 to 5 are accepted. Any change marks FChannelOrderIndex as -2.
void TLineModel::RGB4Click(int32_t Tag)
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr || Tag < 0 || Tag > 5)
        return;
    port->FColorOrder = Tag;
    FModel->FChannelOrderIndex = -2;
    UpdateSelectedNodeText();
}

void TLineModel::N39Click(int32_t Tag)
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr || Tag < 0 || Tag > 3)
        return;
    port->FChannelMode = ChannelModes[Tag];
    UpdateSelectedNodeText();
}

// Works like the controller version, but for one port and its points.
void TLineModel::PortPinSetClick(int32_t Tag)
{
    TCom* port = NodePort(SelectedNode());
    if (port == nullptr)
        return;
    const int32_t value = PinSetValue(Tag);
    PushUndo();
    port->FColorOrder = value < 0 ? 0 : value;
    for (int i = 0; i < port->Count(); ++i)
        port->Items(i)->FCode = value;
    UpdateSelectedNodeText();
    RedrawView();
}

void TLineModel::N45Click() { BrightnessQuery(); }

// ------------------------------------------------------------ tree menu, buttons

void TLineModel::N27Click()
{
    // The new tree is built fully expanded.
    PushUndo();
    AddNewController();
    BuildTree(true);
}

void TLineModel::CnBitBtn1Click()
{
    PushUndo();
    // The button always starts a new master in the sub-controller families.
    const int32_t family = FFamily == 2 ? 1 : FFamily == 6 ? 5 : FFamily;
    // Family 2 starts a family-1 controller and family 6 a family-5 one; other families pass
    // through unchanged.
    CreateController(FPortPointMode, FPortCountChoice, family);
    BuildTree(false);
    UpdatePortLabels();
}

void TLineModel::CnBitBtn2Click()
{
    TLineNode* node = SelectedNode();
    // With nothing selected, the current port is only cleared.
    if (node == nullptr) {
        SetCurrentPort(nullptr);
        return;
    }
    if (node->IsPort()) {
        TCom* port = node->Port;
        // An empty port gives a message and no snapshot.
        if (port->Count() == 0) {
            // Nothing would change: say so rather than seem to ignore the click.
            UserPrompts().MessageBox(
                QCoreApplication::translate("glimora::TLineFrame", "此端口没有点,没有可删除的内容").toStdString(),
                LangStr(SInfo), TPromptButtons::Ok, TPromptIcon::Information);
            return;
        }
        PushUndo();
        ForgetPoints(port);
        port->Clear();
        // The port's label is unlinked from it and stays where it is.
        if (TTextPos* label = LabelOfPort(port))
            label->Port = nullptr;
        UpdateSelectedNodeText();
    } else {
        // A type-8 master's first sub can only go once it is the master's last sub.
        TLEDControl* c = node->Controller;
        auto* sub = dynamic_cast<TSDFenControl*>(c);
        TMasterControl* master = sub != nullptr ? sub->FMaster : nullptr;
        // The first sub-controller of a type-8 master goes only with the last one.
        if (master != nullptr && master->IsFirstSub(sub) && master->SubCount() > 1)
            return;
        PushUndo();
        if (TComList* ports = c->GetComs())
            ForgetPorts(*ports);
        // The node is about to disappear, so it is unselected before the tree changes.
        FSelectedNode = nullptr;
        if (master != nullptr) {
            master->RemoveSub(sub);
            FModel->RebuildComs();
            TComList* left = master->GetComs();
            SetCurrentPort(left != nullptr && !left->empty() ? left->front() : nullptr);
            // When a master loses its last sub, the master is removed too. The current port is
            // cleared first if it belonged to that master.
            if (master->SubCount() == 0) {
                if (FCurrentPort != nullptr && MasterOfCurrentPort() == master)
                    FCurrentPort = nullptr;
                FModel->RemoveController(master);
            }
            BuildTree(false);
            UpdatePortLabels();
        } else {
            // Tree events are off while the controller goes and the tree is rebuilt, so change
            // notifications only record the node.
            FEventsEnabled = 0;
            FModel->RemoveController(c);
            UpdatePortLabels();
            const TComList& ports = FModel->Coms();
            SetCurrentPort(ports.empty() ? nullptr : ports.front());
            BuildTree(false);
            FEventsEnabled = 1;
        }
    }
    RebuildOccupancy();
    RedrawView();
}

// ------------------------------------------------------------ view menu

void TLineModel::UpdateThreeChannelCheck()
{
    // The first selected point in port order decides. A code of -1 counts as unset, and otherwise
    // bit 0x400 sets the check.
    FThreeChannelChecked = 0;
    for (const TCom* port : FModel->Coms())
        for (int i = 0; i < port->Count(); ++i) {
            const TLnfData* p = port->Items(i);
            if (p->FSelected) {
                FThreeChannelChecked = p->FCode != -1 && (p->FCode & 0x400) != 0 ? 1 : 0;
                return;
            }
        }
}

// Stores the raw tag as every selected point's code.
void TLineModel::RGB6Click(int32_t Tag)
{
    for (int i = 0; i < FSelection.Count(); ++i)
        FSelection.Items(i)->FCode = Tag;
    RedrawView();
}

// Tag 5 gives code 37; there is no -1 case as in PinSetValue.
void TLineModel::ViewPinSetClick(int32_t Tag)
{
    for (int i = 0; i < FSelection.Count(); ++i)
        FSelection.Items(i)->FCode = Tag | 32;
    RedrawView();
}

void TLineModel::W7Click()
{
    FThreeChannelChecked = FThreeChannelChecked != 0 ? 0 : 1;
    for (int i = 0; i < FSelection.Count(); ++i) {
        // When turned on, a code of -1 first becomes 0, so it ends as 0x400, and 37 becomes 1061.
        // When turned off, -1 codes are left alone.
        TLnfData* p = FSelection.Items(i);
        if (FThreeChannelChecked != 0)
            p->FCode = (p->FCode == -1 ? 0 : p->FCode) | 0x400;
        else if (p->FCode != -1)
            p->FCode &= ~0x400;
    }
    RedrawView();
}

}  // namespace glimora
