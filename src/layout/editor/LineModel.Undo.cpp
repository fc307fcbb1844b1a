// The layout editor's undo and redo by whole-model snapshots, the copied
// block of points and its clipboard block, and the actions that copy, cut,
// paste and delete selected points or end what the view is doing.
#include <algorithm>
#include <climits>

#include "controls/ClipbrdEx.h"
#include "data/codecs/BlockCodecs.h"
#include "data/frames/StreamDecorators.h"
#include "layout/editor/LayoutClip.h"
#include "layout/files/LineModelFiles.h"
#include "layout/editor/LinePoints.h"
#include "memhold/Debug.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

// ------------------------------------------------------------- snapshots

void TLineModel::PushUndo()
{
    ++FUndoPushes;
    if (OnPushUndo)
        OnPushUndo();
    PushUndo(FUndoList);
}

std::string TLineModel::AutosaveFileName() { return PrivateUserFile("Glimora.cfg"); }

void TLineModel::PushUndo(TSnapshotStack& Stack)
{
    if (Stack.size() >= UndoDepth)
        Stack.erase(Stack.begin(), Stack.begin() + ptrdiff_t(Stack.size() - UndoDepth + 1));
    ++FSnapshotCount;
    // The controllers carry their nodes' expansion, so a restored model
    // shows the tree as it was.
    StoreTreeExpansion();
    // Written whole to a buffer kept from the last time, then packed in one
    // go: far cheaper than passing every field through the packing stream.
    FSnapshotPlain.SetSize(0);
    FModel->SaveToStream(FSnapshotPlain);
    auto snapshot = std::make_unique<TMemoryStream>();
    {
        TCompressStream packed(snapshot.get(), false);
        const int64_t blocks = FSnapshotPlain.Size() / packed.BlockSize + 1;
        snapshot->Bytes().reserve(size_t(LZOEncodeBound(packed.BlockSize) + 8) * size_t(blocks));
        packed.WriteBuffer(FSnapshotPlain.Memory(), FSnapshotPlain.Size());
        packed.Flush();
    }
    if (FSnapshotCount >= AutosaveInterval) {
        FSnapshotCount = 0;
        // A safety copy of the layout for a crash, in the per-user folder and
        // so the user's alone; the edit that asked for the snapshot goes on
        // whatever becomes of it.
        try {
            SaveConfigFile(*this, AutosaveFileName(), *FModel, true, false, TFileReaders::OwnerOnly);
        } catch (const std::exception& e) {
            DebugLog.SendException("Autosave of the layout to " + AutosaveFileName() + " failed", e);
        }
    }
    snapshot->Bytes().shrink_to_fit();
    snapshot->SetPosition(0);
    Stack.push_back({std::move(snapshot), FModel->FGridWidth, FModel->FGridHeight});
    UpdateUndoActions();
}

void TLineModel::RestoreSnapshot(TSnapshotStack& Stack)
{
    if (Stack.empty()) {
        UpdateUndoActions();
        return;
    }
    std::unique_ptr<TMemoryStream> snapshot = std::move(Stack.back().Packed);
    Stack.pop_back();
    if (snapshot->Size() == 0) {
        UpdateUndoActions();
        return;
    }
    try {
        // The controller-set reader measures what is left of its stream, which
        // a compressing stream cannot tell: it reads the unpacked bytes.
        TMemoryStream& plain = FSnapshotPlain;
        plain.SetSize(0);
        {
            snapshot->SetPosition(0);
            TCompressStream packed(snapshot.get(), false);
            std::vector<uint8_t>& bytes = plain.Bytes();
            size_t size = 0;
            for (int64_t got;; size += size_t(got)) {
                bytes.resize(size + size_t(packed.BlockSize));
                got = packed.Read(bytes.data() + size, packed.BlockSize);
                if (got <= 0)
                    break;
            }
            bytes.resize(size);
            if (packed.DamagedRecords() > 0)
                throw EReadError("An undo snapshot of the layout is damaged");
        }
        plain.SetPosition(0);
        // The load replaces every controller: nothing may point into the old ones.
        ForgetModelObjects();
        FModel->LoadFromStream(plain);
        if (FModel->FGridWidth != FLayoutWidth || FModel->FGridHeight != FLayoutHeight) {
            // The editor follows the restored grid; the model keeps every
            // value it was stored with, and no controller is added to it.
            const float spacingX = FModel->FHorzSpacing, spacingY = FModel->FVertSpacing;
            const int32_t originalW = FModel->FOriginalWidth, originalH = FModel->FOriginalHeight;
            SetLayoutSize(FModel->FGridWidth, FModel->FGridHeight, false);
            FModel->SetSpacing(spacingX, spacingY);
            FModel->SetOriginalSize(originalW, originalH);
        }
        ClearSelection();
        RebuildOccupancy();
    } catch (...) {
        UpdateUndoActions();
        throw;
    }
    UpdateUndoActions();
}

void TLineModel::UpdateUndoActions()
{
    if (FView != nullptr)
        FView->UndoActionsChanged();
}

namespace {

// Undo and redo alike: the present state goes onto one stack and the newest
// snapshot of the other replaces it.
void StepHistory(TLineModel& L, TLineModel::TSnapshotStack& From, TLineModel::TSnapshotStack& To)
{
    if (From.empty())
        return;
    // Back to another grid size the pattern and the canvas take that size,
    // empty, as at the size change itself: frames made since are asked
    // about first.
    const TLineModel::TLayoutSnapshot& next = From.back();
    const bool resizes = next.Packed && next.Packed->Size() > 0 &&
                         (next.Width != L.FModel->FGridWidth || next.Height != L.FModel->FGridHeight);
    if (resizes && !L.ConfirmDropFrames())
        return;
    L.PushUndo(To);
    L.RestoreSnapshot(From);
    L.FCurrentPort = nullptr;
    L.BuildTree(false);
    L.UpdatePortLabels();
    L.RedrawView();
    if (resizes)
        L.PatternFollowsLayout();
}

}  // namespace

void TLineModel::ActionUndoExecute() { StepHistory(*this, FUndoList, FRedoList); }

void TLineModel::ActionRedoExecute() { StepHistory(*this, FRedoList, FUndoList); }

// ------------------------------------------------------------ the copy

void TLineModel::MarkSelected(TLnfDataList& List, bool Flag)
{
    for (int i = 0; i < List.Count(); ++i)
        List.Items(i)->FSelected = Flag;
}

void TLineModel::CopySelection()
{
    FClipPoints.Clear();
    if (FSelection.Count() == 0)
        return;
    FClipPoints.AddList(FSelection, true);
    MarkSelected(FClipPoints, false);
    const TRect bounds = FClipPoints.BoundsRect();
    FClipPoints.Offset(-bounds.Left, -bounds.Top);
    FClipPoints.Zoom(float(FCellSize));
    FCopyRect = TRect{0, 0, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top};

    // One group per enabled port with selected points, in flat port order. A
    // disabled or empty port between groups keeps its place as an empty
    // group, so the groups line up with the ports they are pasted into.
    const bool align = !Settings().FAlignOff;
    FClipGroups.clear();
    FClipPortIndex.clear();
    size_t groupCount = 0;
    const TComList& ports = FModel->Coms();
    for (size_t p = 0; p < ports.size(); ++p) {
        const TCom* port = ports[p];
        if (!port->FShown || port->Count() == 0) {
            if (!FClipGroups.empty())
                ++groupCount;
            continue;
        }
        bool opened = false;
        for (int j = 0; j < port->Count(); ++j) {
            const TLnfData* point = port->Lamps(j);
            if (!point->FSelected)
                continue;
            if (!opened) {
                opened = true;
                const size_t index = groupCount++;
                FClipGroups.resize(index + 1);
                FClipPortIndex.resize(index + 1, 0);
                FClipPortIndex[index] = int32_t(p);
            }
            TPoint cell = align ? TPoint{point->FCellX, point->FCellY}
                                : TPoint{int32_t(Round(double(point->FExactX) * 65536.0)),
                                         int32_t(Round(double(point->FExactY) * 65536.0))};
            FClipGroups.back().push_back(cell);
        }
    }
    int32_t minX = INT32_MAX, minY = INT32_MAX;
    for (const auto& group : FClipGroups)
        for (const TPoint& c : group) {
            minX = std::min(minX, c.X);
            minY = std::min(minY, c.Y);
        }
    for (auto& group : FClipGroups)
        for (TPoint& c : group)
            c = TPoint{c.X - minX, c.Y - minY};
    if (!FClipPortIndex.empty()) {
        const int32_t first = FClipPortIndex.front();
        for (int32_t& index : FClipPortIndex)
            if (index > 0)
                index -= first;
    }
    PutLayoutClip();
}

void TLineModel::PutLayoutClip()
{
    TMemoryStream block;
    WriteLayoutClip(block, FCopyRect, FClipGroups, FClipPortIndex, FClipPoints);
    if (block.Size() <= int64_t(UINT32_MAX))
        PutClipbrdData(ClipKindLayoutPoints, block.Memory(), uint32_t(block.Size()));
}

bool TLineModel::GetLayoutClip()
{
    std::unique_ptr<TclipbrdMemoryStream> block = GetClipbrdStream(ClipKindLayoutPoints);
    if (!block)
        return false;
    TLayoutClip clip;
    ReadLayoutClip(*block, clip);
    FCopyRect = clip.Rect;
    FClipGroups = std::move(clip.Groups);
    FClipPortIndex = std::move(clip.PortIndex);
    TransferPoints(clip.Points, FClipPoints);
    return true;
}

// -------------------------------------------- actions of the point editor

void TLinePoints::CancelDrag()
{
    if (FHeld && FHeld->Pasted)
        DropHeldBlock();
    if (TLayoutEditHost* host = Host(); host != nullptr && host->PanMode())
        host->LeavePanMode();
}

void TLinePoints::CancelPlacement()
{
    if (FHeld && !FHeld->Pasted) {
        L.FPlaceList.Clear();
        DropHeldBlock();
    }
}

void TLinePoints::FinishEdit()
{
    CancelDrag();
    CancelPlacement();
    L.HidePortNumberEdit();
}

void TLinePoints::StepHistory(bool Undo)
{
    if (!(Undo ? L.FUndoList : L.FRedoList).empty()) {
        // Left armed, the cut would delete whatever the next rectangle
        // selects, and the block would be placed again by the next click.
        FPendingCut = 0;
        if (FHeld)
            DropHeldBlock();
    }
    if (Undo)
        L.ActionUndoExecute();
    else
        L.ActionRedoExecute();
}

void TLinePoints::ActionUndoExecute() { StepHistory(true); }

void TLinePoints::ActionRedoExecute() { StepHistory(false); }

void TLinePoints::actionCopyExecute()
{
    L.CopySelection();
    L.FModeBeforePlacement = L.FEditMode;
    L.SetEditMode(1);
    FinishEdit();
    L.RedrawView();
}

void TLinePoints::actionCutExecute()
{
    FinishEdit();
    L.CopySelection();
    DeleteSelection();
    FPendingCut = 1;
    L.FModeBeforePlacement = L.FEditMode;
    L.SetEditMode(1);
    L.RedrawView();
}

void TLinePoints::actionParsteExecute()
{
    FinishEdit();
    try {
        L.GetLayoutClip();
    } catch (const ELayoutClipError&) {
        // As with a damaged frame block: said in the user's language, and
        // nothing pasted.
        UserPrompts().Show(LangStr(SClipboardDamaged), LangStr(SError), TPromptIcon::Error);
        return;
    }
    if (L.FClipPoints.Count() == 0)
        return;
    auto block = std::make_unique<THeldBlock>();
    block->Points.AddList(L.FClipPoints, true);
    block->Rect = L.FCopyRect;
    block->CellLists = L.FClipGroups;
    block->Pasted = true;
    HoldBlock(std::move(block));
}

void TLinePoints::KeepPastedBlock()
{
    // The turned or mirrored block is the copy from now on, here and on the
    // clipboard.
    L.FClipPoints.Clear();
    L.FClipPoints.AddList(FHeld->Points, true);
    L.FCopyRect = FHeld->Rect;
    L.FClipGroups = FHeld->CellLists;
    L.PutLayoutClip();
}

void TLinePoints::CopyCurrentPort(bool Cut)
{
    TCom* port = L.FCurrentPort;
    if (port == nullptr || port->Count() == 0)
        return;
    L.ClearSelection();
    for (int j = 0; j < port->Count(); ++j)
        L.FSelection.Add(port->Lamps(j));
    TLineModel::MarkSelected(L.FSelection, true);
    L.CopySelection();
    if (Cut) {
        actDelExecute();
    } else {
        TLineModel::MarkSelected(L.FSelection, false);
        L.FSelection.Clear();
    }
    L.RedrawView();
}

void TLinePoints::N30Click() { CopyCurrentPort(false); }

void TLinePoints::N31Click() { CopyCurrentPort(true); }

void TLinePoints::N32Click() { actionParsteExecute(); }

}  // namespace glimora
