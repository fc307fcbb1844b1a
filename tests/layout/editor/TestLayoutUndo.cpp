/*
 * Tests the layout editor's undo and redo snapshots, the periodic autosave, the clipboard block
 * for copied points, and the copy, cut, paste and delete actions. Most tests drive a TLineModel
 * with its TLinePoints editor directly; the last two use a shown TLineFrame and real key presses
 * or actions. TUndoEditor builds a grid with filled ports, TBytes writes expected clipboard bytes
 * by hand, and CopyState serializes the copy state with WriteLayoutClip so that it can be compared
 * with the clipboard or with another model. Many checks compare ModelBytes before and after, so a
 * refused or undone operation passes only if every byte of the model is restored. TFreshHome keeps
 * autosave files out of any real home folder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <optional>

#include "AnotherUser.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "ReadOnlyFolder.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "controls/ClipbrdEx.h"
#include "controls/ImgView32Ex.h"
#include "layout/files/ConfigFile.h"
#include "layout/editor/LayoutClip.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/MessageStrings.h"

using namespace glimora;
using namespace line_test;

namespace {

// A grid with one controller of eight ports of 1024 lamps.
struct TUndoEditor {
    TLineModel L;
    TLinePoints P{L};

    // The occupancy grid is rebuilt last, after every step that could place lamps.
    explicit TUndoEditor(int32_t W = 20, int32_t H = 12)
    {
        L.Setup();
        L.SetLayoutSize(W, H, false);
        AddSD(L, 6);
        L.BuildTree(false);
        L.RebuildOccupancy();
    }
    // The model as a snapshot holds it: the tree's expansion included.
    std::vector<uint8_t> State()
    {
        L.StoreTreeExpansion();
        return ModelBytes(*L.FModel);
    }
    // Each lamp's flag and the selection list are set together; the tests keep the two in step by
    // hand.
    void Select(TCom* Port, std::initializer_list<int> Indices)
    {
        for (int i : Indices) {
            Port->Lamps(i)->FSelected = true;
            L.FSelection.Add(Port->Lamps(i));
        }
    }
};

// Little-endian bytes of Int32 and Single values.
struct TBytes {
    std::vector<uint8_t> B;
    // Appends V's four bytes as stored in memory. Returning *this lets a whole record be chained
    // on one line.
    TBytes& I(int32_t V)
    {
        uint8_t b[4];
        std::memcpy(b, &V, 4);
        B.insert(B.end(), b, b + 4);
        return *this;
    }
    // The float's bits are copied unchanged into an int32 and appended through I.
    TBytes& F(float V)
    {
        int32_t i;
        std::memcpy(&i, &V, 4);
        return I(i);
    }
};

// No layout-points block on the clipboard gives an empty vector.
std::vector<uint8_t> ClipboardPayload()
{
    auto s = GetClipbrdStream(ClipKindLayoutPoints);
    if (!s)
        return {};
    return std::vector<uint8_t>(s->Memory(), s->Memory() + s->Size());
}

void PutPayload(const std::vector<uint8_t>& Bytes)
{
    PutClipbrdData(ClipKindLayoutPoints, Bytes.data(), uint32_t(Bytes.size()));
}

// The whole copy state in the clipboard block's own form.
std::vector<uint8_t> CopyState(const TLineModel& L)
{
    TMemoryStream s;
    // The state is written with the same writer as the clipboard block, so two copy states are
    // equal only when their rectangle, groups, port indices and points are all equal byte for
    // byte.
    WriteLayoutClip(s, L.FCopyRect, L.FClipGroups, L.FClipPortIndex, L.FClipPoints);
    return s.Bytes();
}

// Three lamps of port 2 at (7, 4) to (9, 4), two of port 5 at (7, 6) and
// (8, 6); ports 3 and 4 hold a lamp each elsewhere, none of them selected.
void CopyFixture(TUndoEditor& E)
{
    // Port(E.L, 1) is the comment's port 2, because the comment counts ports from one.
    Fill(Port(E.L, 1), 3, 7, 4);
    Fill(Port(E.L, 2), 1, 0, 10);
    Fill(Port(E.L, 3), 1, 1, 10);
    Fill(Port(E.L, 4), 2, 7, 6);
    E.L.RebuildOccupancy();
    E.Select(Port(E.L, 1), {0, 1, 2});
    E.Select(Port(E.L, 4), {0, 1});
}

}  // namespace

// ------------------------------------------------------------- snapshots

TEST(LayoutUndo, FiftyOneEditsKeepTheFiftyNewestSnapshots)
{
    // A fresh home, because some PushUndo calls write an autosave file.
    TFreshHome home;
    TUndoEditor e(60, 4);
    std::vector<std::vector<uint8_t>> before;
    // The snapshot is pushed before the lamp is added at (i, 0), so before[i] is the state just
    // before edit i. Of the 51 snapshots only 50 are kept, so before[0] is lost.
    for (int i = 0; i < 51; ++i) {
        e.L.PushUndo();
        before.push_back(e.State());
        Fill(Port(e.L, 0), 1, i, 0);
    }
    const std::vector<uint8_t> last = e.State();
    ASSERT_EQ(e.L.FUndoList.size(), 50u);
    for (int i = 50; i >= 1; --i) {
        e.L.ActionUndoExecute();
        ASSERT_EQ(ModelBytes(*e.L.FModel), before[size_t(i)]) << "undo to the state before edit " << i;
    }
    // The state before the first edit is gone: undo now changes nothing.
    EXPECT_TRUE(e.L.FUndoList.empty());
    e.L.ActionUndoExecute();
    // One lamp remains, from edit 0, which is state before[1].
    EXPECT_EQ(Port(e.L, 0)->Count(), 1);
    // Each undo put the current state on the redo stack, so it holds 50.
    EXPECT_EQ(e.L.FRedoList.size(), 50u);
    // The first redo returns to the state the last undo left, before[2].
    for (int i = 2; i <= 50; ++i) {
        e.L.ActionRedoExecute();
        ASSERT_EQ(ModelBytes(*e.L.FModel), before[size_t(i)]) << "redo to the state before edit " << i;
    }
    e.L.ActionRedoExecute();
    EXPECT_EQ(ModelBytes(*e.L.FModel), last);
    EXPECT_TRUE(e.L.FRedoList.empty());
}

TEST(LayoutUndo, UndoAndRedoRestoreExactStreamsAcrossResizes)
{
    TFreshHome home;
    TUndoEditor e(20, 10);
    Fill(Port(e.L, 0), 5, 0, 0);
    struct TStep {
        std::vector<uint8_t> Bytes;
        int32_t W, H;
    };
    std::vector<TStep> steps{{e.State(), 20, 10}};
    auto record = [&] { steps.push_back({e.State(), e.L.FLayoutWidth, e.L.FLayoutHeight}); };
    // PushUndo is called only once here. The three undos back to step 0 show that each
    // ResizeLayout also pushes its own snapshot.
    e.L.PushUndo();
    Fill(Port(e.L, 1), 3, 2, 2);
    record();
    e.L.ResizeLayout(30, 15, false);
    record();
    e.L.ResizeLayout(10, 5, true);
    record();
    ASSERT_EQ(e.L.FLayoutWidth, 10);
    const int32_t controllers = e.L.FModel->ControllerCount();

    auto expectStep = [&](size_t i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ModelBytes(*e.L.FModel), steps[i].Bytes);
        EXPECT_EQ(e.L.FLayoutWidth, steps[i].W);
        EXPECT_EQ(e.L.FLayoutHeight, steps[i].H);
        // The occupancy grid follows the restored size.
        EXPECT_EQ(e.L.FOccupancy.Width(), steps[i].W);
        // Restoring a grid size adds no controller.
        EXPECT_EQ(e.L.FModel->ControllerCount(), controllers);
        EXPECT_EQ(e.L.FSelection.Count(), 0);
    };
    // The loop counts down, restoring steps 2, 1 and 0.
    for (size_t i = 3; i-- > 0;) {
        e.L.ActionUndoExecute();
        expectStep(i);
    }
    for (size_t i = 1; i <= 3; ++i) {
        e.L.ActionRedoExecute();
        expectStep(i);
    }
    // A new edit keeps the redo stack.
    e.L.ActionUndoExecute();
    e.L.PushUndo();
    EXPECT_EQ(e.L.FRedoList.size(), 1u);
}

TEST(LayoutUndo, SnapshotOfSizeZeroIsDroppedWithoutChange)
{
    TUndoEditor e;
    Fill(Port(e.L, 0), 2);
    const std::vector<uint8_t> now = ModelBytes(*e.L.FModel);
    // An empty stream stands for a snapshot of size zero.
    e.L.FUndoList.push_back({std::make_unique<TMemoryStream>()});
    e.L.RestoreSnapshot(e.L.FUndoList);
    EXPECT_TRUE(e.L.FUndoList.empty());
    EXPECT_EQ(ModelBytes(*e.L.FModel), now);
}

// The copy is the user's alone whatever the umask lets others read.
TEST(LayoutUndo, EveryThirtiethSnapshotAutosavesToTheUserFolder)
{
    TFreshHome home;
    // Under umask 022 a new file would get 0644 by default, yet the autosave must come out 0600.
    const TUmaskScope umask(022);
    TUndoEditor e;
    Fill(Port(e.L, 0), 4);
    const std::string cfg = home.Dir() + "/Glimora.cfg";
    EXPECT_EQ(TLineModel::AutosaveFileName(), home.Dir() + "/Glimora.cfg");
    // This loop makes 29 pushes, i = 1 to 29, one short of the autosave.
    for (int i = 1; i < 30; ++i)
        e.L.PushUndo();
    EXPECT_FALSE(std::filesystem::exists(cfg));
    // Snapshots onto the redo stack count as well: an undo takes the 30th.
    e.L.ActionUndoExecute();
    ASSERT_TRUE(std::filesystem::exists(cfg));
    EXPECT_EQ(PermissionsOf(cfg), 0600);
    {
        TMemoryStream file;
        file.LoadFromFile(cfg);
        TLineHeaderBytes header{};
        TLEDControlHelper read;
        TScuImage scu;
        // The autosave reads back as a line image holding the one controller and four points.
        ASSERT_EQ(ReadLayoutPart(file, false, header, read, scu), TLayoutPartKind::LineImage);
        EXPECT_EQ(read.ControllerCount(), 1);
        EXPECT_EQ(read.PointCount(), 4);
    }
    std::filesystem::remove(cfg);
    // Pushes 31 to 59 stay below the next multiple of 30; push 60 writes the file.
    for (int i = 31; i < 60; ++i)
        e.L.PushUndo();
    EXPECT_FALSE(std::filesystem::exists(cfg));
    e.L.PushUndo();
    EXPECT_TRUE(std::filesystem::exists(cfg));
    std::filesystem::remove(cfg);

    // A folder that takes no file: the edits go on, the snapshots are kept.
    TReadOnlyFolder locked(home.Dir());
    // Some systems or users can still write to the folder, and the test is skipped there.
    if (!locked.Ready())
        GTEST_SKIP() << "no folder here refuses new files";
    const size_t kept = e.L.FUndoList.size();
    for (int i = 0; i < 30; ++i)
        EXPECT_NO_THROW(e.L.PushUndo());
    EXPECT_FALSE(std::filesystem::exists(cfg));
    // A failed autosave drops no snapshot; the list is still capped at 50.
    EXPECT_EQ(e.L.FUndoList.size(), std::min<size_t>(50, kept + 30));
    // The counter resets on the 30th push even though the save failed.
    EXPECT_EQ(e.L.FSnapshotCount, 0);
}

// ------------------------------------------------------ clipboard block

TEST(LayoutClipboard, CopiedBlockBytes)
{
    struct TCase {
        bool Align;
        int32_t Unit;  // one cell in the group coordinates
    };
    // TAlign sets alignment for the scope. With it, one cell is 1 in group coordinates; without
    // it, one cell is 65536.
    for (const TCase& k : {TCase{true, 1}, TCase{false, 65536}}) {
        SCOPED_TRACE(k.Align);
        TAlign align(k.Align);
        TUndoEditor e;
        CopyFixture(e);
        e.L.CopySelection();

        TBytes want;
        // The rectangle is 0, 0, 3, 3, relative to the selection's top-left cell (7, 4).
        want.I(0).I(0).I(3).I(3);
        want.I(2);
        // The first group holds three cells as (x, y) pairs: (0, 0), (1, 0) and (2, 0) in cell
        // units.
        want.I(3).I(0).I(0).I(k.Unit).I(0).I(2 * k.Unit).I(0);
        // The second group holds (0, 2) and (1, 2): the lamps at (7, 6) and (8, 6) less (7, 4).
        want.I(2).I(0).I(2 * k.Unit).I(k.Unit).I(2 * k.Unit);
        // Two port indices, counted from the first copied port: 0 for it and 3 for the port three
        // places later.
        want.I(2).I(0).I(3);
        want.I(5);
        const int32_t cells[5][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}};
        const float exact[5][2] = {{7, 4}, {8, 4}, {9, 4}, {7, 6}, {8, 6}};
        // Each point record starts with its length, 28 = 2 ints + 4 floats + 1 int of 4 bytes
        // each. Then come the cell, the exact position in the layout, the pixel position at 10
        // pixels a cell, and -1.
        for (int i = 0; i < 5; ++i)
            want.I(28)
                .I(cells[i][0])
                .I(cells[i][1])
                .F(exact[i][0])
                .F(exact[i][1])
                .F(float(cells[i][0] * 10))
                .F(float(cells[i][1] * 10))
                .I(-1);
        EXPECT_EQ(ClipboardPayload(), want.B);
        // The originals stay where they were and stay selected.
        EXPECT_EQ(Port(e.L, 1)->Lamps(0)->FCellX, 7);
        EXPECT_EQ(e.L.FSelection.Count(), 5);
    }
}

TEST(LayoutClipboard, DisabledPortBetweenGroupsLeavesAnEmptyGroup)
{
    TUndoEditor e;
    CopyFixture(e);
    // Port index 2 lies between the two copied ports and is hidden here.
    Port(e.L, 2)->FShown = false;
    e.L.CopySelection();
    ASSERT_EQ(e.L.FClipGroups.size(), 3u);
    EXPECT_EQ(e.L.FClipGroups[0].size(), 3u);
    EXPECT_TRUE(e.L.FClipGroups[1].empty());
    EXPECT_EQ(e.L.FClipGroups[2].size(), 2u);
    // The empty middle group gets index 0 and the last group keeps 3.
    EXPECT_EQ(e.L.FClipPortIndex, (std::vector<int32_t>{0, 0, 3}));
}

TEST(LayoutClipboard, BlockReadsBackIntoTheCopyState)
{
    TUndoEditor e;
    CopyFixture(e);
    e.L.CopySelection();
    const std::vector<uint8_t> copied = CopyState(e.L);
    TUndoEditor other;
    // A separate model reading the block rebuilds the same copy state byte for byte.
    ASSERT_TRUE(other.L.GetLayoutClip());
    EXPECT_EQ(CopyState(other.L), copied);
    EXPECT_EQ(other.L.FCopyRect, (TRect{0, 0, 3, 3}));

    // Without a layout block the previous copy stays in use.
    QGuiApplication::clipboard()->setText(QStringLiteral("text from elsewhere"));
    // Clipboard text that is not a layout block returns false and leaves the copy state as it was.
    EXPECT_FALSE(other.L.GetLayoutClip());
    EXPECT_EQ(CopyState(other.L), copied);
}

TEST(LayoutClipboard, HostileBlocksChangeNothing)
{
    TUndoEditor e;
    CopyFixture(e);
    e.L.CopySelection();
    const std::vector<uint8_t> good = ClipboardPayload();
    ASSERT_FALSE(good.empty());
    const std::vector<uint8_t> state = CopyState(e.L);

    // patched returns the good block with the 32-bit value at Offset replaced.
    auto patched = [&](size_t Offset, int32_t Value) { return test::WithInt32At(good, Offset, Value); };
    // Offsets in the good block: rectangle 0-15, n at 16, first k at 20,
    // second k at 48, m at 68, point count at 80, first point's cell at 88.
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    const std::vector<TCase> cases = {
        {"huge group count", patched(16, INT32_MAX)},
        {"negative group count", patched(16, -1)},
        {"group count just past the block", patched(16, int32_t(good.size() / 4))},
        {"huge group size", patched(20, 0x20000000)},
        {"negative group size", patched(48, -7)},
        {"huge index count", patched(68, INT32_MAX)},
        {"negative index count", patched(68, INT32_MIN)},
        {"huge point count", patched(80, 0x10000000)},
        {"rectangle beyond any grid", patched(8, INT32_MAX)},
        {"rectangle turned inside out", patched(0, 5)},
        {"lamp outside the rectangle", patched(88, 1000000)},
        {"lamp far outside the rectangle", patched(88, INT32_MIN)},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        PutPayload(k.Bytes);
        EXPECT_THROW(e.L.GetLayoutClip(), ELayoutClipError);
        // The copy state is compared to show that nothing was assigned before the error.
        EXPECT_EQ(CopyState(e.L), state);
    }
    // Every block cut short.
    for (size_t n = 0; n < good.size(); ++n) {
        PutPayload(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)));
        EXPECT_THROW(e.L.GetLayoutClip(), ELayoutClipError) << n << " bytes";
        ASSERT_EQ(CopyState(e.L), state) << n << " bytes";
    }
    // A paste of a damaged block says so and starts nothing.
    TScriptedPrompts prompts;
    const std::vector<uint8_t> model = e.State();
    // A damaged block must not make paste throw. The model, the copy state and the held block stay
    // unchanged, and one error prompt is shown per paste.
    for (const std::vector<uint8_t>& bytes : {patched(16, -1), std::vector<uint8_t>(good.begin(), good.end() - 1)}) {
        PutPayload(bytes);
        EXPECT_NO_THROW(e.P.actionParsteExecute());
        EXPECT_FALSE(e.P.FHeld);
        EXPECT_EQ(e.State(), model);
        EXPECT_EQ(CopyState(e.L), state);
    }
    ASSERT_EQ(prompts.Shown.size(), 2u);
    for (const auto& shown : prompts.Shown) {
        EXPECT_EQ(shown.Text, LangStr(SClipboardDamaged));
        // The caption and icon must match those of the error prompt.
        EXPECT_EQ(shown.Caption, "错误");
        EXPECT_EQ(shown.Icon, TPromptIcon::Error);
    }
}

// ------------------------------------------------ copy, cut, paste, delete

TEST(LayoutClipboard, CopyCutAndPasteActions)
{
    TFreshHome home;
    TUndoEditor e;
    CopyFixture(e);
    // Copy switches mode 0 to 1 and remembers 0 to return to after placement.
    e.L.SetEditMode(0);
    e.P.actionCopyExecute();
    EXPECT_EQ(e.L.FEditMode, 1);
    EXPECT_EQ(e.L.FModeBeforePlacement, 0);
    EXPECT_EQ(e.L.FClipPoints.Count(), 5);

    // Paste holds the copy at the mouse; placing it adds its lamps.
    e.P.actionParsteExecute();
    ASSERT_TRUE(e.P.FHeld);
    EXPECT_TRUE(e.P.FHeld->Pasted);
    EXPECT_EQ(e.P.FHeld->Points.Count(), 5);
    EXPECT_EQ(e.P.FHeld->CellLists, e.L.FClipGroups);
    e.L.SetCurrentPort(Port(e.L, 5));
    const int32_t before = e.L.FModel->PointCount();
    // The pixel point (110, 10) is cell (11, 1) at 10 pixels a cell; the first flag of TLineShift
    // is the left button. The five lamps go into port 5.
    e.P.MouseDown(TFloatPoint{10 * 11, 10 * 1}, TLineShift{true, false, false, false, false, false});
    EXPECT_EQ(e.L.FModel->PointCount(), before + 5);

    // A quarter turn of the held copy is the copy from then on, on the clipboard too.
    e.P.KeyDown(TPointKey::Space, TLineShift{});
    EXPECT_EQ(e.L.FCopyRect.Width(), 3);
    // After the turn the clipboard holds the turned copy, the same bytes as the copy state.
    EXPECT_EQ(ClipboardPayload(), CopyState(e.L));
    e.P.FinishEdit();
    EXPECT_FALSE(e.P.FHeld);

    // Cut: the selection goes at once and the next rectangle in select mode
    // is cut as well; then the mode before the cut returns.
    e.L.ClearSelection();
    e.Select(Port(e.L, 1), {0, 1});
    const size_t undo = e.L.FUndoList.size();
    // Mode 3 is set before the cut so that its return can be checked.
    e.L.SetEditMode(3);
    // Cut removes the two selected lamps at once, in a single undo step, and leaves the lamp at
    // (9, 4).
    e.P.actionCutExecute();
    EXPECT_EQ(Port(e.L, 1)->Count(), 1);
    EXPECT_EQ(e.L.FClipPoints.Count(), 2);
    EXPECT_EQ(e.L.FUndoList.size(), undo + 1);
    EXPECT_EQ(e.P.FPendingCut, 1);
    EXPECT_EQ(e.L.FEditMode, 1);
    e.L.SetCurrentPort(Port(e.L, 4));
    // The pending cut takes the port-5 lamps at (7, 6) and (8, 6). They replace the clip, and the
    // pending cut ends.
    e.P.SelectInRect(TRect{7, 6, 9, 7});
    EXPECT_EQ(Port(e.L, 4)->Count(), 0);
    EXPECT_EQ(e.L.FClipPoints.Count(), 2);
    EXPECT_EQ(e.P.FPendingCut, 0);
    EXPECT_EQ(e.L.FEditMode, 3);
    // Cutting clears the cut cells in the occupancy grid; the lamp left at (9, 4) still marks its
    // cell.
    EXPECT_EQ(e.L.FOccupancy.GetValue(7, 6), 0);
    EXPECT_NE(e.L.FOccupancy.GetValue(9, 4), 0);
}

TEST(LayoutClipboard, UndoOfAPasteIntoAnEmptyLayoutLeavesItEmpty)
{
    TFreshHome home;
    TUndoEditor e;
    CopyFixture(e);
    e.P.actionCopyExecute();
    e.L.FModel->Clear();
    // Both the model and the layout are emptied, so the state before the paste has no controller.
    e.L.ClearLayout();
    e.L.BuildTree(false);
    const std::vector<uint8_t> empty = e.State();

    e.P.actionParsteExecute();
    ASSERT_TRUE(e.P.FHeld);
    e.P.MouseDown(TFloatPoint{10 * 11, 10 * 1}, TLineShift{true, false, false, false, false, false});
    // Pasting into the empty layout adds one controller for the five lamps.
    ASSERT_EQ(e.L.FModel->ControllerCount(), 1);
    EXPECT_EQ(e.L.FModel->PointCount(), 5);
    e.P.FinishEdit();

    e.L.ActionUndoExecute();
    // Undo removes that controller too, returning to the empty state.
    EXPECT_EQ(e.L.FModel->ControllerCount(), 0);
    EXPECT_EQ(e.State(), empty);
    e.L.ActionRedoExecute();
    EXPECT_EQ(e.L.FModel->ControllerCount(), 1);
    EXPECT_EQ(e.L.FModel->PointCount(), 5);
}

TEST(LayoutClipboard, PortMenuCopiesAndCutsTheCurrentPort)
{
    TUndoEditor e;
    Fill(Port(e.L, 2), 4, 1, 1);
    Fill(Port(e.L, 3), 2, 1, 3);
    e.L.SetCurrentPort(Port(e.L, 2));
    e.P.N30Click();
    // N30 copies the current port's lamps without selecting or removing them.
    EXPECT_EQ(e.L.FClipPoints.Count(), 4);
    EXPECT_EQ(e.L.FSelection.Count(), 0);
    EXPECT_FALSE(Port(e.L, 2)->Lamps(0)->FSelected);
    EXPECT_EQ(Port(e.L, 2)->Count(), 4);

    e.L.SetCurrentPort(Port(e.L, 3));
    e.P.N31Click();
    EXPECT_EQ(e.L.FClipPoints.Count(), 2);
    // N31 cuts only the current port; port index 2 keeps its four lamps.
    EXPECT_EQ(Port(e.L, 3)->Count(), 0);
    EXPECT_EQ(Port(e.L, 2)->Count(), 4);

    e.P.N32Click();
    ASSERT_TRUE(e.P.FHeld);
    // N32 holds the last copy, the two lamps cut from port index 3.
    EXPECT_EQ(e.P.FHeld->Points.Count(), 2);
}

TEST(LayoutClipboard, FinishEditEndsPasteAndPlacementOnly)
{
    struct TCase {
        bool Pasted;
        bool Drag;  // CancelDrag alone, else CancelPlacement alone
        bool Dropped;
    };
    const std::vector<TCase> cases = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(std::to_string(k.Pasted) + std::to_string(k.Drag));
        TUndoEditor e;
        auto block = std::make_unique<THeldBlock>();
        // A single default lamp record is enough to make a held block.
        block->Points.Add(new TLnfData);
        block->Pasted = k.Pasted;
        e.P.HoldBlock(std::move(block));
        if (k.Drag)
            e.P.CancelDrag();
        else
            e.P.CancelPlacement();
        EXPECT_EQ(!e.P.FHeld, k.Dropped);
        e.P.FinishEdit();
        EXPECT_FALSE(e.P.FHeld);
    }
}

TEST(LayoutClipboard, AltRectangleDeletesAsTheNormalDeletion)
{
    TUndoEditor e;
    Fill(Port(e.L, 0), 3, 0, 0);
    Fill(Port(e.L, 1), 3, 0, 1);
    Fill(Port(e.L, 2), 2, 0, 2);
    Port(e.L, 2)->FShown = false;
    e.L.RebuildOccupancy();
    e.L.SetCurrentPort(Port(e.L, 0));
    e.P.actDelExecute();
    // Delete first waits for a rectangle.
    ASSERT_EQ(e.P.FPendingDelete, 1);
    e.P.FAltHeld = 1;
    // With Alt held, the rectangle from (1, 0) to (3, 3) deletes at once.
    e.P.SelectInRect(TRect{1, 0, 3, 3});
    EXPECT_EQ(Port(e.L, 0)->Count(), 1);
    EXPECT_EQ(Port(e.L, 1)->Count(), 1);
    // Columns 1 and 2 go from both shown ports, including port 1, which is not current. The hidden
    // port keeps both of its lamps.
    EXPECT_EQ(Port(e.L, 2)->Count(), 2);
    EXPECT_EQ(e.L.FSelection.Count(), 0);
    // Deleted cells are cleared in the occupancy grid, while (0, 1), still holding a lamp, is not.
    EXPECT_EQ(e.L.FOccupancy.GetValue(1, 1), 0);
    EXPECT_NE(e.L.FOccupancy.GetValue(0, 1), 0);
}

// ------------------------------------------------------------ the form

TEST(LayoutClipboard, KeysOfTheForm)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    TLineFrame frame;
    frame.resize(900, 600);
    frame.show();
    frame.activateWindow();
    // Key clicks only reach ImgView once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    TLineModel& L = frame.Model();
    L.SetLayoutSize(20, 12, false);
    AddSD(L, 6);
    L.BuildTree(false);
    Fill(Port(L, 0), 3, 2, 2);
    L.RebuildOccupancy();
    // Nothing has been pushed yet, so undo starts disabled.
    EXPECT_FALSE(frame.ActionUndo->isEnabled());
    for (int i = 0; i < 3; ++i) {
        Port(L, 0)->Lamps(i)->FSelected = true;
        L.FSelection.Add(Port(L, 0)->Lamps(i));
    }
    frame.ImgView->setFocus();
    QGuiApplication::clipboard()->clear();

    QTest::keyClick(frame.ImgView, Qt::Key_C, Qt::ControlModifier);
    // The expected size is 16 for the rectangle, 4 for the group count, 4 for the group size, 3 *
    // 8 for the cells, 4 for the index count, 4 for the one index, 4 for the point count and 3 *
    // 32 for the point records (a 4-byte length plus 28).
    EXPECT_EQ(ClipboardPayload().size(), 16u + 4 + 4 + 3 * 8 + 4 + 4 + 4 + 3 * 32);
    QTest::keyClick(frame.ImgView, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Port(L, 0)->Count(), 0);
    EXPECT_TRUE(frame.ActionUndo->isEnabled());
    EXPECT_FALSE(frame.ActionRedo->isEnabled());

    QTest::keyClick(frame.ImgView, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Port(L, 0)->Count(), 3);
    EXPECT_TRUE(frame.ActionRedo->isEnabled());
    // Ctrl+Alt+Z redoes the cut.
    QTest::keyClick(frame.ImgView, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Port(L, 0)->Count(), 0);

    // Ctrl+V holds the copy, ready to place.
    QTest::keyClick(frame.ImgView, Qt::Key_V, Qt::ControlModifier);
    TLinePoints& points = PointEditorOf(frame);
    ASSERT_TRUE(points.FHeld);
    EXPECT_EQ(points.FHeld->Points.Count(), 3);

    EXPECT_TRUE(frame.ActionUndo->isEnabled());
    L.ClearLayout();
    // ClearLayout empties both stacks, so undo and redo are disabled.
    EXPECT_FALSE(frame.ActionUndo->isEnabled());
    EXPECT_FALSE(frame.ActionRedo->isEnabled());
    EXPECT_TRUE(frame.N30->isEnabled());
    // The undo action's text must match the expected string.
    EXPECT_EQ(frame.ActionUndo->text(), QString::fromUtf8("撤销"));
}

TEST(LayoutClipboard, UndoEndsTheCutAndTheBlockWaitingInTheView)
{
    const TLineShift left{true, false, false, false, false, false};
    for (const bool paste : {false, true}) {
        SCOPED_TRACE(paste ? "a placed paste" : "a cut");
        TFreshHome home;
        TScriptedPrompts prompts;
        TLineFrame frame;
        TLineModel& L = frame.Model();
        L.SetLayoutSize(20, 12, false);
        AddSD(L, 6);
        L.BuildTree(false);
        Fill(Port(L, 0), 3, 2, 2);
        Fill(Port(L, 1), 3, 2, 5);
        L.RebuildOccupancy();
        for (int i = 0; i < 3; ++i) {
            Port(L, 0)->Lamps(i)->FSelected = true;
            L.FSelection.Add(Port(L, 0)->Lamps(i));
        }
        TLinePoints& points = PointEditorOf(frame);
        if (paste) {
            points.actionCopyExecute();
            points.actionParsteExecute();
            points.MouseDown(TFloatPoint{10 * 11, 10 * 9}, left);
            // The layout now holds the 6 original lamps plus the 3 pasted ones.
            ASSERT_EQ(L.FModel->PointCount(), 9);
        } else {
            points.actionCutExecute();
            ASSERT_EQ(Port(L, 0)->Count(), 0);
        }
        frame.ActionUndo->trigger();
        // Undo takes the layout back to its 6 lamps.
        ASSERT_EQ(L.FModel->PointCount(), 6);
        EXPECT_EQ(points.FPendingCut, 0);
        // Undo also ends a pending cut and drops any held block.
        EXPECT_FALSE(points.FHeld);

        // Neither a rectangle nor a click in the view takes anything away or adds any.
        L.SetEditMode(1);
        L.SetCurrentPort(Port(L, 1));
        points.SelectInRect(TRect{0, 0, 19, 11});
        // In mode 1 the rectangle only selects, and all 6 lamps stay.
        EXPECT_EQ(L.FSelection.Count(), 6);
        L.ClearSelection();
        points.MouseDown(TFloatPoint{10 * 11, 10 * 9}, left);
        points.MouseUp(TFloatPoint{10 * 11, 10 * 9}, left);
        EXPECT_EQ(Port(L, 0)->Count(), 3);
        EXPECT_EQ(Port(L, 1)->Count(), 3);
        // The click neither places a block nor removes any lamp.
        EXPECT_EQ(L.FModel->PointCount(), 6);
    }
}
