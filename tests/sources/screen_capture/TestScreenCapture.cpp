// Screen capture: the rectangle picker, the capture timer, the captured
// frames and their deletion, and how they go into a scene. The screen is a
// fake that paints each grab in a colour of its own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTranslator>
#include <cstdlib>

#include "ScriptedPrompts.h"
#include "controls/BitScrollBar.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/screen_capture/Screenshots.h"
#include "sources/screen_capture/snap.h"

using namespace glimora;

namespace {

// Grab n comes out all in the grey level 10 (n + 1); counts its calls.
class TFakeScreen : public TScreenGrabber {
public:
    // Available reports this flag, so setting it false makes the form refuse to start capturing
    // and show its warning.
    bool Usable = true;
    // Counts the grabs so far, and sets the level of the next one. Tests that need the levels to
    // begin again at 10 set it back to 0.
    int32_t Grabs = 0;
    // Each rectangle asked for is kept in order, so a test can check which screen area the latest
    // tick read.
    std::vector<TRect> Asked;
    bool Available() const override { return Usable; }
    bool Grab(const TRect& R, TBitmap32& Into) override
    {
        Asked.push_back(R);
        // Incremented before use, so the first grab is level 10, the second 20, and so on.
        const uint8_t v = uint8_t(10 * (++Grabs));
        Into.SetSize(R.Width(), R.Height());
        // Opaque alpha with the same byte in red, green and blue gives a grey, so reading the red
        // channel alone is enough to tell the grabs apart.
        Into.Clear(0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | v);
        return true;
    }
};

// Reads only the red byte, and GetPixelRGB takes the row first, so X and Y are swapped here on
// purpose.
uint8_t Level(TSection& S, int I, int X = 0, int Y = 0) { return S.GetFrame(I)->GetPixelRGB(Y, X).R; }

// One level per frame, in frame order, taken from pixel (0, 0), so comparing the vector checks
// both which frames remain and their order.
std::vector<int> Levels(TSection& S)
{
    std::vector<int> v;
    for (int i = 0; i < S.Count(); ++i)
        v.push_back(Level(S, i));
    return v;
}

// A scene of N frames W x H, frame i all in level 200 + i.
void FillScene(TSectionCompress& S, int N, int W, int H)
{
    for (int i = 0; i < N; ++i) {
        // TFrameData takes the height first.
        auto* f = new TFrameData(H, W);
        // Multiplying by 0x010101 copies the level into all three bytes, for example i = 3 gives
        // 0xCBCBCB, level 203.
        f->Fill(TColor(0x010101u * uint32_t(200 + i)));
        S.AddFrame(f);
    }
}

// ---------------------------------------------------------------- picker

struct TPickerCase {
    // 0 is top-left, 1 top-right, 2 bottom-right and 3 bottom-left, as the grips in the cases
    // show.
    int Corner;
    TPoint Grip;  // on the corner's bar of (20, 20)-(200, 200)
    TPoint To;
    TRect Expected;
};

TEST(SnapPicker, DragsCornersKeepingAtLeastOnePixelAndTheScreen)
{
    // The drag keeps the grip's offset from its corner. In the plain move, the grip at (203, 15)
    // is 3 right of and 5 above corner (200, 20), so moving it to (213, 45) puts the corner at
    // (210, 50).
    const TPickerCase cases[] = {
        // Past the opposite corner: 1 x 1 at that corner.
        {0, {15, 15}, {600, 600}, {199, 199, 200, 200}},
        {2, {203, 203}, {0, 0}, {20, 20, 21, 21}},
        {1, {203, 15}, {0, 900}, {20, 199, 21, 200}},
        {3, {15, 203}, {900, 0}, {199, 20, 200, 21}},
        // Beyond the screen: held at its edges.
        {2, {203, 203}, {5000, 5000}, {20, 20, 1280, 1024}},
        {0, {15, 15}, {-500, -500}, {0, 0, 200, 200}},
        // A plain move.
        {1, {203, 15}, {213, 45}, {20, 50, 210, 200}},
    };
    for (const TPickerCase& c : cases) {
        TsnapModel m;
        m.SetScreenSize(1280, 1024);
        std::vector<TRect> heard;
        // Every reported rectangle is collected, so the check below also proves that one move
        // reports exactly once.
        m.OnSelect = [&](const TRect& R) { heard.push_back(R); };
        // The grip must be recognised as the case's corner before the drag, or the rest of the
        // case tests nothing.
        ASSERT_EQ(m.HitCorner(c.Grip), c.Corner) << c.Corner;
        ASSERT_TRUE(m.MouseDown(c.Grip));
        EXPECT_TRUE(m.MouseMove(c.To, true));
        EXPECT_EQ(m.SelRect, c.Expected) << c.Corner << " to " << c.To.X << "," << c.To.Y;
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0], c.Expected);
        // The bars follow the rectangle.
        const TRect& e = c.Expected;
        // The bottom-right corner's horizontal bar runs from 24 inside the right edge to 8 past
        // it, and is 8 high just below the bottom edge.
        EXPECT_EQ(m.Bars[4], (TRect{e.Right - 24, e.Bottom, e.Right + 8, e.Bottom + 8}));
    }
}

TEST(SnapPicker, HitsOnlyTheBarsAndEndsADragWithoutTheButton)
{
    TsnapModel m;
    m.SetScreenSize(800, 600);
    EXPECT_EQ(m.HitCorner({100, 100}), -1);
    EXPECT_EQ(m.HitCorner({12, 12}), 0);
    // (43, 19) is the last column of the top-left bar, (44, 19) is just past its end, and (207,
    // 223) lies below the bottom-right bars.
    EXPECT_EQ(m.HitCorner({43, 19}), 0);
    EXPECT_EQ(m.HitCorner({44, 19}), -1);
    EXPECT_EQ(m.HitCorner({207, 207}), 2);
    EXPECT_EQ(m.HitCorner({207, 223}), -1);
    // A press off every bar starts no drag.
    EXPECT_FALSE(m.MouseDown({100, 100}));
    ASSERT_TRUE(m.MouseDown({12, 12}));
    // The dragged corner's bars turn blue on the overlay.
    EXPECT_EQ(m.FOverlay.Pixel(12, 12), TsnapModel::DraggedBarColor);
    EXPECT_EQ(m.FOverlay.Pixel(203, 203), TsnapModel::BarColor);
    // Away from the bars the overlay stays fully transparent.
    EXPECT_EQ(m.FOverlay.Pixel(100, 100), 0u);
    // A move reported without the button held ends the drag and leaves the selection where it was.
    EXPECT_FALSE(m.MouseMove({50, 50}, false));
    EXPECT_FALSE(m.Dragging);
    EXPECT_EQ(m.Corner, -1);
    EXPECT_EQ(m.SelRect, (TRect{20, 20, 200, 200}));
}

TEST(SnapPicker, PlacesTheMagnifierInsideBesideOrBelowTheSelection)
{
    TsnapModel m;
    m.SetScreenSize(1280, 1024);
    // Every expected position fits a 220-pixel-square magnifier kept 18 pixels from the selection.
    // The narrow case gives 200 + 18 = 218 to the right, with y = 250 − 110 = 140. At the right
    // edge it gives 1180 − 18 − 220 = 942. Wide but low gives 150 + 18 = 168 below, or 900 − 18 −
    // 220 = 662 above.
    struct {
        TRect Sel;
        TPoint At;
    } const cases[] = {
        // Wide and high enough: centred inside.
        {{100, 100, 400, 400}, {140, 140}},
        // Narrow: right of it, vertically centred; at the right edge, left of it.
        {{100, 100, 200, 400}, {218, 140}},
        {{1180, 100, 1280, 400}, {942, 140}},
        // Pulled to the top, lifted off the bottom.
        {{100, 0, 200, 50}, {218, 0}},
        {{100, 950, 200, 1020}, {218, 1024 - 220 - 18}},
        // Wide but low: below, or above at the bottom.
        {{100, 100, 500, 150}, {190, 168}},
        {{100, 900, 500, 950}, {190, 662}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.PlaceMagnifier(c.Sel), c.At) << c.Sel.Left << "," << c.Sel.Top;
}

TEST(SnapPicker, TheMagnifierEnlargesTheFrozenScreenWithTheBarsOverIt)
{
    TsnapModel m;
    m.SetScreenSize(400, 300);
    m.FFrozen.SetSize(400, 300);
    m.FFrozen.Clear(0xFF00FF00);
    // With no drag there is nothing to magnify.
    EXPECT_TRUE(m.MagnifierSource().IsEmpty());
    ASSERT_TRUE(m.MouseDown({203, 203}));
    // Bottom-right: 50 x 50 ending 8 pixels past the corner.
    EXPECT_EQ(m.MagnifierSource(), (TRect{158, 158, 208, 208}));
    m.DrawMagnifier();
    // Screen pixel (170, 170) is inside the selection; (205, 205) on the bar.
    EXPECT_EQ(m.FMagnifier.Pixel((170 - 158) * 4, (170 - 158) * 4), 0xFF00FF00u);
    // The + 3 stays inside the 4 × 4 block for screen pixel (205, 205), at its far corner.
    EXPECT_EQ(m.FMagnifier.Pixel((205 - 158) * 4 + 3, (205 - 158) * 4 + 3), TsnapModel::DraggedBarColor);
    // The size text gives the selection's width and height, 200 − 20 = 180 each.
    EXPECT_EQ(m.MagnifierText(), "宽度:180 高度:180");
    // Top-left at the screen's corner: the part off the screen stays black.
    TsnapModel edge;
    edge.SetScreenSize(400, 300);
    edge.FFrozen.SetSize(400, 300);
    edge.FFrozen.Clear(0xFF00FF00);
    edge.SelRect = {4, 4, 100, 100};
    // The bars must be recomputed after SelRect is set by hand, or the press at (1, 1) would be
    // tested against the bars of the default rectangle.
    edge.ComputeHandles(4, 4, 100, 100);
    ASSERT_TRUE(edge.MouseDown({1, 1}));
    edge.DrawMagnifier();
    EXPECT_EQ(edge.FMagnifier.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(edge.FMagnifier.Pixel(199, 199), 0xFF00FF00u);
}

// ---------------------------------------------------------------- capture

TEST(ScreenCapture, TimerIntervalByFrameRate)
{
    struct {
        int Rate;
        int Interval;
    } const cases[] = {{15, 66}, {1, 1000}, {25, 40}, {1000, 1}, {5000, 1}, {0, 0}, {-3, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(TScreenshotsModel::IntervalFor(c.Rate), c.Interval) << c.Rate;
        TScreenshotsModel m;
        m.Se1 = c.Rate;
        // SetCapturing is meant to leave the timer off when the interval is 0.
        m.SetCapturing(true);
        // No timer for a rate that gives no interval.
        EXPECT_EQ(m.Running, c.Interval > 0) << c.Rate;
    }
}

TEST(ScreenCapture, OnlyAnX11SessionCanBeRead)
{
    struct {
        const char* Platform;
        const char* Session;
        const char* Wayland;
        bool Ok;
    } const cases[] = {
        {"xcb", "", "", true},           {"xcb", "x11", "", true},     {"xcb", "wayland", "", false},
        {"xcb", "", "wayland-0", false}, {"wayland", "", "", false},   {"offscreen", "", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenCaptureSupported(c.Platform, c.Session, c.Wayland), c.Ok) << c.Platform << c.Session << c.Wayland;
}

struct TCaptureFixture : ::testing::Test {
    TFakeScreen Screen;
    TScreenshotsModel M;
    TSectionCompress Target;
    int UndoSteps = 0;
    int Added = 0;

    void SetUp() override
    {
        M.Grabber = &Screen;
        M.SetGridSize(4, 3);
        M.SetLayoutSize(4, 3);
        // Sets the rectangle grabbed on each tick and drops earlier captures.
        M.PrepareCapture({30, 40, 70, 70});
        M.Import.TargetSection = &Target;
        M.Import.SaveUndo = true;
        // Both counters let each add be checked for exactly one undo step and one notice.
        M.Import.OnSaveUndo = [this] { ++UndoSteps; };
        M.OnFramesAdded = [this] { ++Added; };
    }
    void Capture(int N)
    {
        for (int i = 0; i < N; ++i)
            ASSERT_TRUE(M.TimerTick());
    }
};

TEST_F(TCaptureFixture, EachTickGrabsTheRectangleOntoTheGrid)
{
    Capture(3);
    ASSERT_EQ(M.CapturedCount(), 3);
    // The whole 40 × 30 screen rectangle is read, even though each frame comes out at the 4 × 3
    // grid size.
    EXPECT_EQ(Screen.Asked.back(), (TRect{30, 40, 70, 70}));
    TFrameData* f = M.FCapturedFrames->GetFrame(2);
    EXPECT_EQ(f->Width, 4);
    EXPECT_EQ(f->Height, 3);
    EXPECT_EQ(Levels(*M.FCapturedFrames), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(M.FPreviewPicture.Width(), 100);
    // The preview shows the latest grab, level 30 = 0x1E.
    EXPECT_EQ(M.FPreviewPicture.Pixel(50, 50) & 0xFFFFFF, 0x1E1E1Eu);
    // The picker moves the rectangle between ticks.
    M.SetCaptureRect({0, 0, 8, 8});
    Capture(1);
    EXPECT_EQ(Screen.Asked.back(), (TRect{0, 0, 8, 8}));
    // Showing a captured frame puts it on the preview.
    M.ShowCapturedFrame(0);
    // Frame 0 is the first grab, level 10 = 0x0A.
    EXPECT_EQ(M.FPreviewPicture.Pixel(0, 0) & 0xFFFFFF, 0x0A0A0Au);
    // A fresh capture drops them.
    M.PrepareCapture({0, 0, 8, 8});
    EXPECT_EQ(M.CapturedCount(), 0);
}

TEST_F(TCaptureFixture, LowMemoryStopsTheTimerAndKeepsTheFrames)
{
    Capture(2);
    M.SetCapturing(true);
    // Reports one byte less than the reserve. The hook is cleared afterwards so later tests see
    // the real memory.
    SetAvailableMemoryHook([] { return CaptureMemoryReserve - 1; });
    EXPECT_FALSE(M.TimerTick());
    SetAvailableMemoryHook(nullptr);
    EXPECT_FALSE(M.Running);
    EXPECT_EQ(M.CapturedCount(), 2);
}

TEST_F(TCaptureFixture, DeletesRangesAndEveryNthFrame)
{
    Capture(10);
    // With interval 1, from frame 0 across 10 frames, the frames at odd positions go: 20, 40, 60,
    // 80 and 100.
    M.DeleteEveryNthFrame(0, 10, 1);
    EXPECT_EQ(Levels(*M.FCapturedFrames), (std::vector<int>{10, 30, 50, 70, 90}));
    EXPECT_EQ(M.ScrollMax, 5);
    // Nothing for interval 0 or a start outside.
    M.DeleteEveryNthFrame(0, 5, 0);
    M.DeleteEveryNthFrame(7, 5, 1);
    M.DeleteCapturedFrames(-1, 2);
    EXPECT_EQ(M.CapturedCount(), 5);
    // A count past the end is cut to it.
    M.DeleteCapturedFrames(3, 100);
    EXPECT_EQ(Levels(*M.FCapturedFrames), (std::vector<int>{10, 30, 50}));
    M.DeleteCapturedFrames(0, 3);
    EXPECT_EQ(M.CapturedCount(), 0);
    // With no frames left, the preview is opaque black.
    EXPECT_EQ(M.FPreviewPicture.Pixel(0, 0), 0xFF000000u);
}

struct TAddCase {
    const char* Name;
    int32_t Mode;
    int32_t Pos;
    int SceneFrames;
    std::vector<int> Expected;
};

TEST_F(TCaptureFixture, AddsByInsertModeAtTheCursorItself)
{
    const TAddCase cases[] = {
        {"insert at 3 of 10", 0, 3, 10, {200, 201, 202, 10, 20, 30, 203, 204, 205, 206, 207, 208, 209}},
        {"insert at 0", 0, 0, 2, {10, 20, 30, 200, 201}},
        {"insert past the end pads", 0, 4, 2, {200, 201, 0, 0, 10, 20, 30}},
        {"append", 1, 1, 2, {200, 201, 10, 20, 30}},
        {"paste over and past the end", 2, 1, 3, {200, 10, 20, 30}},
        {"paste past the end inserts", 2, 3, 2, {200, 201, 0, 10, 20, 30}},
    };
    for (const TAddCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Target.FreeAll();
        FillScene(Target, c.SceneFrames, 4, 3);
        UndoSteps = Added = 0;
        const uint8_t kind = Target.CodecKind;
        M.PrepareCapture({0, 0, 8, 8});
        // Restarting the count makes the three captures levels 10, 20 and 30 again in every case.
        Screen.Grabs = 0;
        Capture(3);
        M.Import.InsertMode = c.Mode;
        M.Import.InsertPos = c.Pos;
        EXPECT_EQ(M.AddCapturedFrames(), 3);
        EXPECT_EQ(Levels(Target), c.Expected);
        EXPECT_EQ(UndoSteps, 1);
        EXPECT_EQ(Added, 1);
        EXPECT_EQ(M.CapturedCount(), 0);
        // Adding must not change how the scene is stored.
        EXPECT_EQ(Target.CodecKind, kind);
    }
}

TEST_F(TCaptureFixture, RegionModeDrawsIntoTheRegionOverTheFrameAtTheCursor)
{
    FillScene(Target, 3, 4, 3);
    M.Import.RegionMode = true;
    // The right and bottom edges are exclusive, so only pixels (1..2, 1..2) take the 2 × 2
    // capture.
    M.Import.RegionRect = {1, 1, 3, 3};
    M.SetGridSize(2, 2);
    M.PrepareCapture({0, 0, 8, 8});
    Capture(2);
    M.Import.InsertMode = 0;
    M.Import.InsertPos = 1;
    M.AddCapturedFrames();
    ASSERT_EQ(Target.Count(), 5);
    // Frames 1 and 2 are the captures over the old frame 1.
    for (int i : {1, 2}) {
        EXPECT_EQ(Level(Target, i, 0, 0), 201) << i;
        // Capture i has level 10 × i, so frame 1 holds 10 and frame 2 holds 20.
        EXPECT_EQ(Level(Target, i, 1, 1), 10 * i) << i;
        EXPECT_EQ(Level(Target, i, 2, 2), 10 * i) << i;
        EXPECT_EQ(Level(Target, i, 3, 2), 201) << i;
    }
    // Frame 3 is the old frame 1, pushed on by the insert and left unchanged.
    EXPECT_EQ(Level(Target, 3, 1, 1), 201);
    // Paste: into the region of the frames from the cursor.
    M.PrepareCapture({0, 0, 8, 8});
    Screen.Grabs = 0;
    Capture(1);
    M.Import.InsertMode = 2;
    M.Import.InsertPos = 4;
    M.AddCapturedFrames();
    // Pasting at 4 overwrites the last frame rather than adding one.
    ASSERT_EQ(Target.Count(), 5);
    EXPECT_EQ(Level(Target, 4, 1, 1), 10);
    // Outside the region, the old frame's level 202 stays.
    EXPECT_EQ(Level(Target, 4, 0, 0), 202);
}

TEST_F(TCaptureFixture, WithoutATargetSceneNothingIsAdded)
{
    Capture(2);
    M.Import.TargetSection = nullptr;
    // Without a target the captures stay, for a later add.
    EXPECT_EQ(M.AddCapturedFrames(), 0);
    EXPECT_EQ(UndoSteps, 0);
    EXPECT_EQ(M.CapturedCount(), 2);
}

// ------------------------------------------------------------------- form

struct TCaptureFormFixture : ::testing::Test {
    // Collects the prompts the form shows instead of opening dialogs, so a test can check their
    // text and caption.
    TScriptedPrompts Prompts;
    TFakeScreen Screen;
    TScreenshotsFrm Form;
    TSectionCompress Target;

    void SetUp() override
    {
        Form.SetGrabber(&Screen);
        Form.SetGridSize(4, 3);
        Form.SetLayoutSize(4, 3);
        Form.Model().Import.TargetSection = &Target;
    }
};

TEST_F(TCaptureFormFixture, StartsStopsAndRefusesARateOfZero)
{
    ASSERT_TRUE(Form.StartCapture());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_TRUE(Form.Picker().isVisible());
    EXPECT_FALSE(Form.CnTimer1->isActive());
    Form.btn1Click();
    EXPECT_TRUE(Form.CnTimer1->isActive());
    // 66 ms is the interval for the form's starting rate of 15 frames a second.
    EXPECT_EQ(Form.CnTimer1->interval(), 66);
    EXPECT_EQ(Form.btn1->text(), "暂停 F3");
    Form.CnTimer1Timer();
    Form.CnTimer1Timer();
    // The title shows how many frames have been captured.
    EXPECT_EQ(Form.windowTitle(), "2");
    Form.btn1Click();
    EXPECT_FALSE(Form.CnTimer1->isActive());
    EXPECT_EQ(Form.ScrollBar1->Max, 2);
    EXPECT_EQ(Form.btn1->text(), "开始 F3");

    Form.se1->setValue(0);
    Form.btn1Click();
    EXPECT_FALSE(Form.CnTimer1->isActive());
    Form.se1->setValue(-4);
    // F3 follows the same path as the button, so a negative rate is refused too.
    Form.KeyPressed(Qt::Key_F3);
    EXPECT_FALSE(Form.CnTimer1->isActive());
    // F2 starts afresh.
    Form.se1->setValue(10);
    // F2 drops the earlier captures and starts at once, here at 1000 / 10 = 100 ms, with the start
    // button disabled while it runs.
    Form.KeyPressed(Qt::Key_F2);
    EXPECT_TRUE(Form.CnTimer1->isActive());
    EXPECT_EQ(Form.CnTimer1->interval(), 100);
    EXPECT_FALSE(Form.btn1->isEnabled());
    EXPECT_EQ(Form.Model().CapturedCount(), 0);
    Form.KeyPressed(Qt::Key_F2);
    EXPECT_FALSE(Form.CnTimer1->isActive());
}

TEST_F(TCaptureFormFixture, WhereTheScreenCannotBeReadItWarnsAndShowsNothing)
{
    Screen.Usable = false;
    EXPECT_FALSE(Form.StartCapture());
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SScreenCaptureX11));
    EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
    EXPECT_FALSE(Form.isVisible());
    EXPECT_FALSE(Form.Picker().isVisible());
}

TEST_F(TCaptureFormFixture, DeleteOpensTheBlockDialogInItsCaptureMode)
{
    ASSERT_TRUE(Form.StartCapture());
    for (int i = 0; i < 10; ++i)
        Form.Model().CaptureOne();
    int32_t mode = 0;
    // Stands in for the modal run and fills the dialog as a user would. The result matches
    // removing every other frame from the model's own delete.
    Form.RunModal = [&](QDialog& D) {
        auto& dialog = static_cast<TBlockCopyFrm&>(D);
        mode = dialog.Mode();
        dialog.SpinEdit1->setValue(1);
        dialog.SpinEdit2->setValue(10);
        dialog.chk1->setChecked(true);
        dialog.se1->setValue(1);
        dialog.BtnOKClick();
        return 1;
    };
    Form.btn4Click();
    // Mode 12 is the block dialog's capture mode.
    EXPECT_EQ(mode, 12);
    EXPECT_EQ(Levels(*Form.Model().FCapturedFrames), (std::vector<int>{10, 30, 50, 70, 90}));
    EXPECT_EQ(Form.lbl2->text(), "5");
    EXPECT_EQ(Form.ScrollBar1->Max, 5);
    // "添加" puts them in and closes; closing frees what is left.
    bool closed = false;
    Form.OnClosed = [&] { closed = true; };
    // Adds what is left to the target scene, then closes the form and the picker.
    Form.btn2Click();
    EXPECT_EQ(Levels(Target), (std::vector<int>{10, 30, 50, 70, 90}));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Form.isVisible());
    EXPECT_FALSE(Form.Picker().isVisible());
}

std::string TranslateForCapture(const char* Name, const char* BuiltIn)
{
    // Looks the built-in text up in the LangStrings context with Name as the disambiguation, so an
    // installed Qt translator decides what LangStr returns.
    return QCoreApplication::translate("LangStrings", BuiltIn, Name).toStdString();
}

TEST_F(TCaptureFormFixture, TextsInBothLanguagesAndTheMagnifier)
{
    auto shot = [](QWidget& W, const char* Name) {
        // Screenshots are saved only when GLIMORA_SHOTS names a directory.
        if (const char* dir = std::getenv("GLIMORA_SHOTS"))
            W.grab().save(QString::fromLocal8Bit(dir) + "/" + Name + ".png");
    };
    ASSERT_TRUE(Form.StartCapture());
    for (int i = 0; i < 3; ++i)
        Form.Model().CaptureOne();
    Form.update();
    EXPECT_EQ(Form.lbl1->text(), "录制频率(帧率)");
    EXPECT_EQ(Form.btn4->text(), "删除");
    shot(Form, "capture-chinese");
    // A drag shows the magnifier beside the corner with the size below it.
    TsnapFrm& picker = Form.Picker();
    // The press lands on the bottom-right bar, 3 past corner (200, 200). Moving to (253, 223)
    // therefore puts that corner at (250, 220).
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(203, 203), QPointF(203, 203), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &down);
    QMouseEvent move(QEvent::MouseMove, QPointF(253, 223), QPointF(253, 223), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &move);
    EXPECT_EQ(picker.SelRect(), (TRect{20, 20, 250, 220}));
    // The model's capture rectangle follows the picker during the drag.
    EXPECT_EQ(Form.Model().FCaptureRect, (TRect{20, 20, 250, 220}));
    ASSERT_TRUE(picker.Magnifier()->isVisible());
    shot(*picker.Magnifier(), "capture-magnifier");
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(253, 223), QPointF(253, 223), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(&picker, &up);
    EXPECT_FALSE(picker.Magnifier()->isVisible());

    QTranslator english;
    // The Chinese checks above have already run when this skips.
    if (!english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")))
        GTEST_SKIP() << "the English language file is not built";
    SetLangTranslator(&TranslateForCapture);
    QCoreApplication::installTranslator(&english);
    // Lets the language-change events reach the widgets so they retitle themselves.
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.lbl1->text(), "Frame rate (fps)");
    EXPECT_EQ(Form.btn2->text(), "Add");
    shot(Form, "capture-english");
    // Both translators are removed again so later tests see the built-in Chinese texts.
    QCoreApplication::removeTranslator(&english);
    SetLangTranslator(nullptr);
    QCoreApplication::processEvents();
}

}  // namespace
