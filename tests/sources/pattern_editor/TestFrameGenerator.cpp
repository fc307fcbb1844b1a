// The pattern editor's model: new patterns, layers and their tabs, scenes,
// the channel-order text and the cell readout.
#include <gtest/gtest.h>

#include "FrameGeneratorTestUtil.h"
#include "ScriptedPrompts.h"
#include "platform/Classes.h"
#include "platform/Settings.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// SetUp installs the fixture's TSettings as the global settings and TearDown removes it. Later
// tests then never reach a destroyed object. The host is set before Setup so the model's calls are
// recorded from the start.
struct TModelFixture : ::testing::Test {
    TSettings Ini{TSettings::DefaultFileName()};
    TRecordingHost Host;
    TFrameCreateModel M;

    void SetUp() override
    {
        SetSettings(&Ini);
        Ini.SetLayerCount(3);
        M.SetHost(&Host);
        M.Setup();
    }
    void TearDown() override { SetSettings(nullptr); }

    // Returns one pixel type per layer, in stack order.
    std::vector<uint8_t> PixelTypes() const
    {
        std::vector<uint8_t> r;
        for (int i = 0; i < M.FLayers->Count(); ++i)
            r.push_back(M.FLayers->GetLayer(i)->PixelType);
        return r;
    }
    std::vector<int32_t> TabKinds() const
    {
        std::vector<int32_t> r;
        for (const TLayerTab& t : M.FLayerTabs)
            r.push_back(t.Kind);
        return r;
    }
    // The red level of frame 0 of every section of layer L, 0 for an empty one.
    std::vector<int> SceneMarks(int L) const
    {
        std::vector<int> r;
        TFrameDataLayer* l = M.FLayers->GetLayer(L);
        for (int i = 0; i < l->Count(); ++i) {
            TSection* s = l->GetSection(i);
            // An empty scene reads as 0. Test marks are therefore non-zero, so an empty scene is
            // told apart from a filled one.
            r.push_back(s->Count() ? PixelOf(*s, 0, 0, 0).R : 0);
        }
        return r;
    }
    int SelectedScene(int L) const
    {
        TFrameDataLayer* l = M.FLayers->GetLayer(L);
        for (int i = 0; i < l->Count(); ++i)
            if (l->GetSection(i)->Selected)
                return i;
        return -1;
    }
    // Scene i of every layer gets one frame of red level Marks[i].
    void MakeScenes(const std::vector<int>& Marks)
    {
        // The count starts at 1 because a new pattern already has one scene.
        for (size_t i = 1; i < Marks.size(); ++i)
            M.AddScene();
        for (int l = 0; l < M.FLayers->Count(); ++l)
            for (size_t i = 0; i < Marks.size(); ++i) {
                TSection* s = M.FLayers->GetLayer(l)->GetSection(int(i));
                // Layer l's frame gets red Marks[i] + l. For example, marks {10, 20} over two
                // layers give layer 0 the marks {10, 20} and layer 1 the marks {11, 21}. release
                // hands the frame's ownership to the section.
                s->AddFrame(SolidFrame(4, 4, uint8_t(Marks[i] + l), 0, 0).release());
            }
    }
};

TEST_F(TModelFixture, TheDialogsNewPatternAsksWhatGoesAndNoKeepsTheShowAndItsHistory)
{
    struct TRow {
        const char* Name;
        int32_t Frames, Points, Cols, Rows;
        const char* Question;  // nullptr: none
    };
    // The layout is 32 x 32; a pattern of another size clears it.
    const std::vector<TRow> rows = {
        {"empty show, same size", 0, 44, 32, 32, nullptr},
        {"empty layout, other size", 0, 0, 20, 12, nullptr},
        {"frames", 3, 0, 32, 32, "新建花样将清除现有的 3 帧，是否继续?"},
        {"layout cleared", 0, 44, 20, 12, "新建花样将清除现有的 0 帧和 44 个灯点的造型，是否继续?"},
        {"both", 2, 44, 32, 12, "新建花样将清除现有的 2 帧和 44 个灯点的造型，是否继续?"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        // Each row starts from a fresh 32x32 pattern, so no earlier row's frames or size carry
        // over.
        M.NewPattern(32, 32);
        AddNumberedFrames(*M.CurrentSection(), 32, 32, r.Frames);
        Host.FPoints = r.Points;
        // This one undo step must survive the No answer, as checked below.
        M.SaveUndo();
        Host.Calls.clear();
        TScriptedPrompts prompts;
        prompts.Answers = {TPromptAnswer::No};
        TFrameCreateModelCalls(M).NewPattern(r.Cols, r.Rows);
        if (r.Question == nullptr) {
            EXPECT_TRUE(prompts.Shown.empty());
            EXPECT_EQ(M.FLayers->GetLayer(0)->Height, r.Rows);
            continue;
        }
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, r.Question);
        EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::YesNo);
        // The host is asked once, with the frame count about to be lost.
        EXPECT_EQ(Host.Calls, std::vector<std::string>{"ConfirmReplacePattern " + std::to_string(r.Frames)});
        EXPECT_EQ(M.CurrentSection()->Count(), r.Frames);
        EXPECT_EQ(M.FLayers->GetLayer(0)->Width, 32);
        EXPECT_EQ(M.History().UndoCount(), 1);
        // Yes makes it.
        prompts.Answers = {TPromptAnswer::Yes};
        // Answering Yes replaces the pattern: the scene is emptied and the new height is taken.
        TFrameCreateModelCalls(M).NewPattern(r.Cols, r.Rows);
        EXPECT_EQ(M.CurrentSection()->Count(), 0);
        EXPECT_EQ(M.FLayers->GetLayer(0)->Height, r.Rows);
    }
}

TEST_F(TModelFixture, NewPatternIsOneEmptyRgbSceneOfTheGivenSizeAndForgetsTheHistory)
{
    M.CurrentSection()->AddFrame(SolidFrame(32, 32, 9, 9, 9).release());
    M.AddLayer();
    M.SaveUndo();
    ASSERT_EQ(M.History().UndoCount(), 1);
    Host.Calls.clear();

    M.NewPattern(20, 12);

    EXPECT_EQ(PixelTypes(), std::vector<uint8_t>{ptRGB});
    EXPECT_EQ(TabKinds(), std::vector<int32_t>{tkRGB});
    EXPECT_EQ(M.FActiveLayer->Width, 20);
    EXPECT_EQ(M.FActiveLayer->Height, 12);
    EXPECT_EQ(M.FActiveLayer->Count(), 1);
    EXPECT_TRUE(M.IsSceneEmpty());
    EXPECT_EQ(M.Grid().Cols(), 20);
    EXPECT_EQ(M.Grid().Rows(), 12);
    EXPECT_EQ(M.FrameCountText(), "");
    EXPECT_EQ(M.FrameNumberText(), "0");
    EXPECT_EQ(M.SizeText(), "W:20 H: 12");
    EXPECT_EQ(M.History().UndoCount(), 0);
    // The layout is cleared and resized because 20x12 differs from the previous 32x32. Only then
    // is the canvas sized and the frame positions reset.
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"ClearLayout", "SetLayoutSize 20x12", "SetCanvasSize 20x12",
                                                    "ResetFramePositions"}));

    // A layout of the pattern's own size is kept whole: neither cleared nor
    // sized again, so it gets no controller it did not have.
    Host.Calls.clear();
    M.NewPattern(20, 12);
    EXPECT_EQ(Host.Calls, (std::vector<std::string>{"SetCanvasSize 20x12", "ResetFramePositions"}));
}

TEST_F(TModelFixture, APatternNoLayoutTakesIsRefusedBeforeThePatternGoes)
{
    AddNumberedFrames(*M.CurrentSection(), 32, 32, 2);
    M.SaveUndo();
    Host.Calls.clear();
    // An oversized side throws before anything changes. Frames, width, history and host calls all
    // stay as they were.
    EXPECT_THROW(M.NewPattern(MaxLampGridSide + 1, 2), EReadError);
    EXPECT_EQ(M.CurrentSection()->Count(), 2);
    EXPECT_EQ(M.FActiveLayer->Width, 32);
    EXPECT_EQ(M.History().UndoCount(), 1);
    EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(TModelFixture, ResizePatternLeavesTheLayoutEditorAlone)
{
    M.AddLayer();
    M.CurrentSection()->AddFrame(SolidFrame(32, 32, 9, 9, 9).release());
    M.SaveUndo();
    Host.Calls.clear();
    // ResizePattern leaves one empty RGB layer of the new size and clears the history. It asks the
    // host only to reset frame positions, with no layout calls.
    M.ResizePattern(10, 7);
    EXPECT_EQ(PixelTypes(), std::vector<uint8_t>{ptRGB});
    EXPECT_EQ(M.FActiveLayer->Width, 10);
    EXPECT_EQ(M.FActiveLayer->Height, 7);
    EXPECT_TRUE(M.IsSceneEmpty());
    EXPECT_EQ(M.History().UndoCount(), 0);
    EXPECT_EQ(M.SizeText(), "W:10 H: 7");
    EXPECT_EQ(Host.Calls, std::vector<std::string>{"ResetFramePositions"});
}

TEST_F(TModelFixture, LayersComeAsRgbWhiteYellowWithinTheLimit)
{
    struct TStep {
        int32_t Limit;
        int Adds;
        std::vector<uint8_t> Types;
    };
    // Each row starts from a new pattern.
    const TStep steps[] = {
        {3, 0, {ptRGB}},
        {3, 1, {ptRGB, ptRW}},
        {3, 2, {ptRGB, ptRW, ptRY}},
        {3, 3, {ptRGB, ptRW, ptRY}},
        // A limit below the settings dialog's least is read as that least, 3.
        {1, 1, {ptRGB, ptRW}},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(::testing::Message() << "limit " << s.Limit << ", adds " << s.Adds);
        Settings().SetLayerCount(s.Limit);
        M.NewPattern(8, 4);
        for (int i = 0; i < s.Adds; ++i)
            M.AddLayer();
        EXPECT_EQ(PixelTypes(), s.Types);
        EXPECT_EQ(M.FLayerTabs.size(), s.Types.size());
        EXPECT_EQ(M.TimelineLayerCount(), int32_t(s.Types.size()));
        // Exactly the active layer carries the active mark.
        int marked = 0;
        for (int i = 0; i < M.FLayers->Count(); ++i)
            marked += M.FLayers->GetLayer(i)->Visible ? 1 : 0;
        EXPECT_EQ(marked, 1);
        EXPECT_TRUE(M.FActiveLayer->Visible);
    }
    // Puts the limit back so the checks below run with three layers allowed.
    Settings().SetLayerCount(3);

    // Three tabs: the W/Y toggles are fixed; back to two, the second one is free again.
    M.NewPattern(8, 4);
    M.AddLayer();
    M.AddLayer();
    // With three tabs both white/yellow toggles are disabled. Deleting the third tab re-enables
    // the second tab's toggle.
    EXPECT_FALSE(M.FLayerTabs[1].WYEnabled);
    EXPECT_FALSE(M.FLayerTabs[2].WYEnabled);
    M.SelectLayerTab(2);
    M.DeleteLayer();
    ASSERT_EQ(M.FLayerTabs.size(), 2u);
    EXPECT_TRUE(M.FLayerTabs[1].WYEnabled);

    // A lone RGBW layer stands alone.
    M.NewPattern(8, 4);
    // Turning white on at position 3 makes the only layer RGBW, after which AddLayer is refused.
    M.LayerTabOrderChanged(2, 3, true);
    ASSERT_EQ(M.FActiveLayer->PixelType, ptRGBW);
    M.AddLayer();
    EXPECT_EQ(M.FLayers->Count(), 1);
}

TEST_F(TModelFixture, AddedLayerJoinsTheSceneBeingEdited)
{
    M.NewPattern(8, 4);
    M.AddScene();
    M.AddScene();
    M.SelectScene(1);
    // The new layer gets as many scenes as the existing one, the same selected scene, the
    // pattern's width and the next pixel type, RW.
    M.AddLayer();
    ASSERT_EQ(M.FLayers->Count(), 2);
    for (int l = 0; l < 2; ++l) {
        EXPECT_EQ(M.FLayers->GetLayer(l)->Count(), 3);
        EXPECT_EQ(SelectedScene(l), 1) << "layer " << l;
    }
    EXPECT_EQ(M.FLayers->GetLayer(1)->Width, 8);
    EXPECT_EQ(M.FLayers->GetLayer(1)->GetSection(0)->PixelType, ptRW);
}

TEST_F(TModelFixture, DeleteLayerRecordsAStepFirst)
{
    M.NewPattern(4, 4);
    M.AddLayer();
    AddNumberedFrames(*M.CurrentSection(), 4, 4, 2);
    M.UpdateFrameCount();
    const int32_t before = M.History().UndoCount();
    // DeleteLayer records its undo step before removing the layer. Undo then restores layer 1
    // together with its two frames.
    M.DeleteLayer();
    EXPECT_EQ(M.FLayers->Count(), 1);
    EXPECT_EQ(M.History().UndoCount(), before + 1);
    M.Undo();
    ASSERT_EQ(M.FLayers->Count(), 2);
    EXPECT_EQ(M.FLayers->GetLayer(1)->GetCurrentSection()->Count(), 2);

    // The last layer's frames go too, and can come back.
    M.NewPattern(4, 4);
    AddNumberedFrames(*M.CurrentSection(), 4, 4, 3);
    // Deleting the only layer empties its frames rather than removing the layer, and undo brings
    // the three frames back.
    M.DeleteLayer();
    EXPECT_TRUE(M.IsSceneEmpty());
    M.Undo();
    EXPECT_EQ(M.CurrentSection()->Count(), 3);
}

TEST_F(TModelFixture, SceneOperationsTable)
{
    struct TCase {
        const char* Name;
        std::vector<int> Start;  // red mark of each scene
        int Current;
        void (TFrameCreateModel::*Op)();
        std::vector<int> After;
        int Selected;
    };
    // After a delete, the selection moves to the previous scene, stopping at 0. Deleting the only
    // scene leaves one empty scene. Insert adds an empty scene before the current one and selects
    // it. Add appends an empty scene and selects it.
    const TCase cases[] = {
        {"delete the only scene", {10}, 0, &TFrameCreateModel::DeleteScene, {0}, 0},
        {"delete the first", {10, 20, 30}, 0, &TFrameCreateModel::DeleteScene, {20, 30}, 0},
        {"delete the middle", {10, 20, 30}, 1, &TFrameCreateModel::DeleteScene, {10, 30}, 0},
        {"delete the last", {10, 20, 30}, 2, &TFrameCreateModel::DeleteScene, {10, 20}, 1},
        {"insert before the middle", {10, 20, 30}, 1, &TFrameCreateModel::InsertScene, {10, 0, 20, 30}, 1},
        {"add at the end", {10, 20}, 0, &TFrameCreateModel::AddScene, {10, 20, 0}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        M.NewPattern(4, 4);
        M.AddLayer();
        MakeScenes(c.Start);
        M.SelectScene(c.Current);
        const int32_t steps = M.History().UndoCount();
        (M.*c.Op)();
        EXPECT_EQ(M.History().UndoCount(), steps + 1);
        // Both layers keep their scenes in step: layer 1's marks are layer 0's + 1.
        std::vector<int> second = c.After;
        for (int& v : second)
            v = v ? v + 1 : 0;
        EXPECT_EQ(SceneMarks(0), c.After);
        EXPECT_EQ(SceneMarks(1), second);
        EXPECT_EQ(SelectedScene(0), c.Selected);
        EXPECT_EQ(SelectedScene(1), c.Selected);
        EXPECT_EQ(M.FSceneIndex, c.Selected);
    }
}

TEST_F(TModelFixture, MoveSceneAtTheEndsChangesNothingButRecordsAStep)
{
    struct TCase {
        int Current, Delta;
        std::vector<int> After;
        int Selected;
    };
    const TCase cases[] = {
        {0, -1, {10, 20, 30}, 0}, {2, +1, {10, 20, 30}, 2}, {0, +1, {20, 10, 30}, 1}, {2, -1, {10, 30, 20}, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Current << " by " << c.Delta);
        M.NewPattern(4, 4);
        MakeScenes({10, 20, 30});
        M.SelectScene(c.Current);
        const int32_t steps = M.History().UndoCount();
        M.MoveScene(c.Delta);
        EXPECT_EQ(M.History().UndoCount(), steps + 1);
        EXPECT_EQ(SceneMarks(0), c.After);
        EXPECT_EQ(SelectedScene(0), c.Selected);
    }
}

TEST(ChannelOrderText, SixOrdersByWhitePosition)
{
    // Hand-written: W1 before the first, second or third pair, or last.
    const char* expected[6][5] = {
        {"R1G1B1", "W1R1G1B1", "R1W1G1B1", "R1G1W1B1", "R1G1B1W1"},
        {"R1B1G1", "W1R1B1G1", "R1W1B1G1", "R1B1W1G1", "R1B1G1W1"},
        {"G1R1B1", "W1G1R1B1", "G1W1R1B1", "G1R1W1B1", "G1R1B1W1"},
        {"G1B1R1", "W1G1B1R1", "G1W1B1R1", "G1B1W1R1", "G1B1R1W1"},
        {"B1R1G1", "W1B1R1G1", "B1W1R1G1", "B1R1W1G1", "B1R1G1W1"},
        {"B1G1R1", "W1B1G1R1", "B1W1G1R1", "B1G1W1R1", "B1G1R1W1"},
    };
    TFrameCreateModel m;
    m.Setup();
    for (int order = 0; order < 6; ++order) {
        // With white switched off, position 0 gives the three-channel text.
        m.LayerTabOrderChanged(order, 0, false);
        EXPECT_EQ(m.GetChannelOrderText(), expected[order][0]);
        for (int w = 1; w <= 4; ++w) {
            m.LayerTabOrderChanged(order, w, true);
            EXPECT_EQ(m.GetChannelOrderText(), expected[order][w]) << order << " " << w;
        }
    }
    // Outside the ranges: nothing.
    m.LayerTabOrderChanged(6, 1, true);
    EXPECT_EQ(m.GetChannelOrderText(), "");
    m.LayerTabOrderChanged(0, 5, true);
    EXPECT_EQ(m.GetChannelOrderText(), "");
    m.FActiveLayer->SetWhitePosition(0);
    EXPECT_EQ(m.GetChannelOrderText(), "");
    // Toggling the white/yellow choice gives the single-channel text W1 or Y1.
    m.LayerTabWhiteChanged(true);
    EXPECT_EQ(m.GetChannelOrderText(), "W1");
    m.LayerTabWhiteChanged(false);
    EXPECT_EQ(m.GetChannelOrderText(), "Y1");
}

TEST(ChannelOrderText, LayersJoinInOrder)
{
    TFrameCreateModel m;
    m.Setup();
    m.AddLayer();
    m.AddLayer();
    // The RGB, white and yellow layers' texts are joined in stack order.
    EXPECT_EQ(m.GetChannelOrderText(), "R1G1B1W1Y1");
    // Colour order 3 reads G1B1R1, matching row 3 of the table above.
    m.FLayers->GetLayer(0)->SetColorOrder(3);
    EXPECT_EQ(m.GetChannelOrderText(), "G1B1R1W1Y1");
    // An RGBW layer among several says nothing.
    m.FLayers->GetLayer(0)->PixelType = ptRGBW;
    EXPECT_EQ(m.GetChannelOrderText(), "W1Y1");
    // The example: one RGBW layer, white position 2, order 3.
    TFrameCreateModel one;
    one.Setup();
    // Order 3 with white at position 2 gives G1W1B1R1, which is row 3, column 2 of the table.
    one.LayerTabOrderChanged(3, 2, true);
    EXPECT_EQ(one.GetChannelOrderText(), "G1W1B1R1");
}

TEST_F(TModelFixture, CellInfoByPixelType)
{
    M.NewPattern(4, 3);
    auto f = SolidFrame(4, 3, 0, 0, 0);
    f->SetPixelRGB(1, 2, TRGBBytes{50, 120, 200});
    M.CurrentSection()->AddFrame(f.release());
    M.UpdateFrameCount();
    struct TCase {
        uint8_t Type;
        const char* Text;
    };
    const TCase cases[] = {{ptRGB, "R: 200 G: 120 B: 50"},
                           {ptRGBW, "R: 150 G: 70 B: 0 W: 50"},
                           {ptRW, "W: 200 "},
                           {ptRY, "Y: 200"}};
    for (const TCase& c : cases) {
        M.FActiveLayer->PixelType = c.Type;
        M.ShowCellInfo(2, 1);
        // Cell coordinates are shown 1-based, so (2, 1) reads X:3 Y: 2.
        EXPECT_EQ(M.CellText(), "X:3 Y: 2");
        // For RGBW, the smallest channel, 50, is shown as white and taken off the others: 200 − 50
        // = 150, 120 − 50 = 70 and 50 − 50 = 0. The RW and RY layers show only the value that RGB
        // reads as R.
        EXPECT_EQ(M.ValueText(), c.Text) << int(c.Type);
    }
    // Column 4 lies outside a width of 4. The coordinates still show, but the value is blank. A
    // negative column blanks both.
    M.ShowCellInfo(4, 1);
    EXPECT_EQ(M.CellText(), "X:5 Y: 2");
    EXPECT_EQ(M.ValueText(), "");
    M.ShowCellInfo(-1, 1);
    EXPECT_EQ(M.CellText(), "");
    EXPECT_EQ(M.ValueText(), "");
    M.ShowSelectionSize(3, 2);
    // The selection size also shows its product: 3 × 2 = 6.
    EXPECT_EQ(M.SizeText(), "W: 3 H: 2 = 6");
}

TEST_F(TModelFixture, FrameNumberBoxAndTimelineFollowTheScrollPosition)
{
    M.NewPattern(4, 4);
    AddNumberedFrames(*M.CurrentSection(), 4, 4, 5);
    M.UpdateFrameCount();
    // Five frames give a scroll maximum of 4, since positions are 0-based.
    EXPECT_EQ(M.ScrollMax(), 4);
    EXPECT_EQ(M.FrameCountText(), "帧数 5");
    M.SetScrollPosition(2);
    EXPECT_EQ(M.FrameNumberText(), "3");
    EXPECT_EQ(M.FrameNumberCopy(), "3");
    EXPECT_EQ(M.TimelinePos(), 2);
    // In these frames red rises by 10 per frame, so position 2 (the third frame) shows red 30.
    EXPECT_EQ(M.Grid().FrameBitmap().Pixel(0, 0), Color32(30, 0, 0));

    struct TCase {
        const char* Typed;
        const char* Shown;
        int32_t Pos;
    };
    // Non-numbers, empty text and numbers above the frame count put back the current "3". "0" and
    // negative values show "0" without moving. "5" goes to the last position, 4. Typing "1" twice
    // stays at position 0.
    const TCase cases[] = {{"abc", "3", 2}, {"", "3", 2}, {"9", "3", 2}, {"0", "0", 2}, {"-4", "0", 2},
                           {"5", "5", 4},   {"1", "1", 0}, {"1", "1", 0}};
    for (const TCase& c : cases) {
        M.FrameNumberEdited(c.Typed);
        EXPECT_EQ(M.FrameNumberText(), c.Shown) << c.Typed;
        EXPECT_EQ(M.ScrollPosition(), c.Pos) << c.Typed;
        EXPECT_EQ(M.TimelinePos(), c.Pos) << c.Typed;
    }
    // The timeline moves the scroll bar up to the last frame, which then shows.
    M.TimelineChange(4);
    EXPECT_EQ(M.ScrollPosition(), 4);
    EXPECT_EQ(M.FrameNumberText(), "5");
    EXPECT_EQ(M.Grid().FrameBitmap().Pixel(0, 0), Color32(50, 0, 0));
    // The timeline can go past the last frame: the scroll bar stops at its maximum of 4, while the
    // timeline keeps 7.
    M.TimelineChange(7);
    EXPECT_EQ(M.ScrollPosition(), 4);
    EXPECT_EQ(M.TimelinePos(), 7);
}

TEST_F(TModelFixture, ScenePlaybackWrapsToTheSecondFrame)
{
    M.NewPattern(4, 4);
    AddNumberedFrames(*M.CurrentSection(), 4, 4, 3);
    M.UpdateFrameCount();
    std::vector<int32_t> shown;
    for (int i = 0; i < 5; ++i) {
        // With three frames, playback runs 1, 2 and then wraps to 1, skipping frame 0.
        M.Timer1Timer();
        shown.push_back(M.ScrollPosition());
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 1, 2, 1}));
    // The interval is 1000 divided by the typed rate: 25 gives 40 and 200 gives 5. A rate of 0
    // leaves the previous interval.
    M.SpinEdit1Change("25");
    EXPECT_EQ(M.TimerInterval(), 40);
    M.SpinEdit1Change("0");
    EXPECT_EQ(M.TimerInterval(), 40);
    M.SpinEdit1Change("200");
    EXPECT_EQ(M.TimerInterval(), 5);
}

// Serialises the whole layer stack, so each state can be compared byte for byte.
std::vector<uint8_t> StackBytes(TFrameCreateModel& M)
{
    TMemoryStream s;
    M.FLayers->SaveToStream(s);
    return s.Bytes();
}

TEST_F(TModelFixture, UndoAndRedoThroughTheEditorGiveBackTheBytes)
{
    M.NewPattern(6, 4);
    M.AddLayer();
    M.SelectLayerTab(0);
    M.LayerTabOrderChanged(4, 0, false);
    AddNumberedFrames(*M.CurrentSection(), 6, 4, 2);
    M.UpdateFrameCount();
    std::vector<std::vector<uint8_t>> states{StackBytes(M)};
    // Each edit runs and then records a snapshot. states[i] is therefore the stack after i edits,
    // and states[0] is the stack before any.
    auto edit = [&](auto Op) {
        Op();
        states.push_back(StackBytes(M));
    };
    edit([&] {
        M.InstallPreview(CheckerSection(6, 4, 3));
        M.Hooks.EffectPalette = [] { return TColorArray{RGB(1, 2, 3)}; };
        M.SetTimelinePos(1);
        M.CommitPreview(true);
    });
    edit([&] { M.AddScene(); });
    edit([&] {
        M.FInsertMode = 1;
        M.InstallPreview(CheckerSection(6, 4, 2));
        M.CommitPreview(false);
    });
    edit([&] { M.MoveScene(-1); });
    // Four edits must give exactly four undo steps.
    ASSERT_EQ(M.History().UndoCount(), 4);
    // Undo walks back through states 3 to 0 and resets the scroll position to 0 each time.
    for (int i = 3; i >= 0; --i) {
        M.Undo();
        EXPECT_EQ(StackBytes(M), states[size_t(i)]) << "undo to " << i;
        EXPECT_EQ(M.ScrollPosition(), 0);
    }
    // Redo walks forward through states 1 to 4 and must rebuild each one exactly.
    for (int i = 1; i <= 4; ++i) {
        M.Redo();
        EXPECT_EQ(StackBytes(M), states[size_t(i)]) << "redo to " << i;
    }
    // Every layer keeps its kind and order, so the tabs come back as they were.
    EXPECT_EQ(TabKinds(), (std::vector<int32_t>{tkRGB, tkWhite}));
    EXPECT_EQ(M.FLayers->GetLayer(0)->ColorOrder(), 4);
}

}  // namespace
