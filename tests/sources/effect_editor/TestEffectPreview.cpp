// Effect preview and commit: playback of the preview, the three commit paths,
// the palette checks, and the placement routine the importers share.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "FileBytes.h"
#include "FreshHome.h"
#include "MemholdTestSupport.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "FrameGeneratorTestUtil.h"
#include "effects/builders/ZEZuzuda.h"
#include "data/block_store/ReallocUtils.h"
#include "effects/transitions/Effect.h"
#include "platform/SysUtils.h"
#include "sources/effect_editor/HYModel.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "sources/pattern_editor/MediaImport.h"
#include "sources/pattern_editor/NewFrameModel.h"

using namespace glimora;
using namespace glimora::test;

namespace {

constexpr int32_t W = 6, H = 4;

struct TPreviewFixture : ::testing::Test {
    TSettings Ini{TSettings::DefaultFileName()};
    TFrameCreateModel M;
    TColorArray Palette{RGB(255, 0, 0)};
    TCheckerAction* Action = nullptr;

    void SetUp() override
    {
        SetSettings(&Ini);
        M.Setup();
        M.NewPattern(W, H);
        M.Hooks.EffectPalette = [this] { return Palette; };
    }
    void TearDown() override { SetSettings(nullptr); }

    TSection& Scene() { return *M.CurrentSection(); }
    void Frames(int32_t N)
    {
        AddNumberedFrames(Scene(), W, H, N);
        M.UpdateFrameCount();
    }
    void Preview(int32_t N) { M.InstallPreview(CheckerSection(W, H, N, &Action)); }
    // Red level of each frame's cell (0, 0): 10 x (i + 1) for scene frames,
    // 0 for black ones, 50 + i for effect frame i.
    std::vector<int> Marks()
    {
        std::vector<int> r;
        for (int i = 0; i < Scene().Count(); ++i)
            r.push_back(PixelOf(Scene(), i, 0, 0).R);
        return r;
    }
};

// The effect editor over the real pattern editor, on its picture page, with
// Files taken through Browse.
struct TSlideshowEditor {
    THYFrameModelCalls Calls;
    THYFrmModel Editor;
    TScriptedPrompts Prompts;

    TSlideshowEditor(TFrameCreateModel& M, const std::string& Dir, const std::vector<std::string>& Files)
        : Calls(M), Editor(Calls, Dir)
    {
        Editor.ChooseEffect(THYMenuItem::Pic);
        Prompts.FileAnswers.push_back(Files);
        Editor.btn4Click();
    }
};

TEST_F(TPreviewFixture, PreviewPlaysEveryFrameThenOneBlank)
{
    Preview(3);
    M.RestartPreview();
    EXPECT_EQ(M.FPlayCount, 3);
    std::vector<int> shown{int(M.Grid().FrameBitmap().Pixel(0, 0) >> 16 & 0xFF)};
    M.SetPlaying(true);
    for (int i = 0; i < 5; ++i) {
        M.Timer1Timer();
        shown.push_back(int(M.Grid().FrameBitmap().Pixel(0, 0) >> 16 & 0xFF));
    }
    EXPECT_EQ(shown, (std::vector<int>{50, 51, 52, 0, 50, 51}));
    EXPECT_TRUE(M.Playing());

    // An empty preview stops the timer.
    static_cast<TActionSection*>(M.FPreview.get())->ClearCount();
    M.Timer1Timer();
    EXPECT_FALSE(M.Playing());
}

TEST_F(TPreviewFixture, RegionModeShowsThePreviewOverTheFrameAtTheCursor)
{
    Frames(2);
    auto& grid = static_cast<TPlainFrameGrid&>(M.Grid());
    grid.FRegionMode = true;
    Preview(1);
    M.SetTimelinePos(1);
    M.ShowPreviewFrame(0);
    // Even cells show the effect, odd ones frame 1 (red 20) through the black.
    EXPECT_EQ(grid.FFrameBitmap.Pixel(0, 0), Color32(50, 0, 100));
    EXPECT_EQ(grid.FFrameBitmap.Pixel(1, 0), Color32(20, 0, 0));
}

TEST_F(TPreviewFixture, CommitPathsTable)
{
    struct TCase {
        const char* Name;
        int32_t Mode, SceneFrames, Cursor, EffectFrames;
        std::vector<int> After;
        int32_t CursorAfter;
    };
    const TCase cases[] = {
        {"insert after the cursor", 0, 3, 1, 2, {10, 20, 50, 51, 30}, 3},
        {"insert at the end", 0, 2, 2, 2, {10, 20, 50, 51}, 3},
        {"insert past the end pads black", 0, 2, 4, 2, {10, 20, 0, 0, 50, 51}, 5},
        {"insert into an empty scene", 0, 0, 0, 3, {50, 51, 52}, 2},
        {"append ignores the cursor", 1, 3, 0, 2, {10, 20, 30, 50, 51}, 2},
        {"append, cursor + count", 1, 5, 1, 2, {10, 20, 30, 40, 50, 50, 51}, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        M.NewPattern(W, H);
        Frames(c.SceneFrames);
        M.SetTimelinePos(c.Cursor);
        M.FInsertMode = c.Mode;
        Preview(c.EffectFrames);
        const int32_t steps = M.History().UndoCount();
        M.CommitPreview(true);
        EXPECT_EQ(Marks(), c.After);
        EXPECT_EQ(M.GetTimelinePos(), c.CursorAfter);
        EXPECT_EQ(M.History().UndoCount(), steps + 1);
        EXPECT_FALSE(M.FPreviewing);
        EXPECT_NE(M.FPreview, nullptr);
        // Padding frames are black all over, at the layer's size.
        if (c.Cursor > c.SceneFrames)
            for (int i = c.SceneFrames; i < c.Cursor; ++i) {
                TFrameData* f = Scene().GetFrame(i);
                EXPECT_EQ(f->Width, W);
                EXPECT_EQ(f->GetPixelRGB(3, 5), (TRGBBytes{0, 0, 0}));
            }
    }
}

TEST_F(TPreviewFixture, ACommittedSlideshowStartsFromBlackWithThePicturesInOrder)
{
    std::vector<std::string> pictures;
    for (const char* name : {"rgb.bmp", "grey.png"})
        pictures.push_back(std::string(GLIMORA_FIXTURES) + "/pictures/" + name);
    auto slideshow = [&] {
        TZEZuzudaEX f;
        f.Pictures = &pictures;
        f.Length = 5;
        return f.CreateSection(10, 18, W, H, Palette);
    };
    auto expected = slideshow();
    ASSERT_NE(expected, nullptr);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < expected->Count(); ++i) {
        TFrameData* f = expected->GetFrame(i);
        frames.emplace_back(f->Bits, f->Bits + f->ByteSize());
    }

    // The preview loops and stops somewhere in the last picture.
    M.InstallPreview(slideshow());
    M.RestartPreview();
    for (int i = 0; i < 8; ++i)
        M.ShowPreviewFrame(i);
    M.FInsertMode = 1;
    M.CommitPreview(false);
    ASSERT_EQ(Scene().Count(), int(frames.size()));
    for (int i = 0; i < Scene().Count(); ++i) {
        TFrameData* f = Scene().GetFrame(i);
        EXPECT_EQ(std::vector<uint8_t>(f->Bits, f->Bits + f->ByteSize()), frames[size_t(i)]) << i;
    }
}

// The editor's slideshow over the real pattern editor: a picture its reader
// refuses is told with the reader's reason and never joins the list, so the
// next pick is judged alone, the preview shows the pictures taken, and the
// editor opens again (as the pattern page opens it) without a word.
TEST_F(TPreviewFixture, RefusedPicturesAreToldAndNeverKept)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/";
    const std::string text = dir + "text.png", good = dir + "good.png", bmp = dir + "rgb.bmp",
                      gone = dir + "gone.png";
    WriteFileBytes(text, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    const std::string fixtures = std::string(GLIMORA_FIXTURES) + "/pictures/";
    std::filesystem::copy_file(fixtures + "grey.png", good);
    std::filesystem::copy_file(fixtures + "rgb.bmp", bmp);
    auto reason = [](const std::string& File) {
        try {
            TBitmap32 b;
            ReadTransitionPicture(b, File);
        } catch (const std::exception& e) {
            return ExceptionText(e);
        }
        return std::string("read");
    };
    ASSERT_NE(reason(text), "read");
    ASSERT_NE(reason(gone), "read");

    using TPicks = std::vector<std::vector<std::string>>;
    struct TCase {
        const char* Name;
        TPicks Picks;
        std::vector<std::string> Told;
        std::vector<std::string> Kept;
    };
    const TCase cases[] = {
        {"a refused file, then a good one", {{text}, {good}}, {reason(text)}, {good}},
        {"one bad among several", {{good, text, bmp}}, {reason(text)}, {good, bmp}},
        {"every pick refused", {{text, gone}, {text}}, {reason(text) + "\n" + reason(gone), reason(text)}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        M.StopPreview();
        THYFrameModelCalls calls(M);
        THYFrmModel editor(calls, dir);
        TScriptedPrompts prompts;
        editor.ChooseEffect(THYMenuItem::Pic);
        // A transition of its own rather than a random one, so the frames
        // can be made again below.
        editor.cbb2Change(1);
        for (const std::vector<std::string>& pick : c.Picks) {
            prompts.FileAnswers.push_back(pick);
            ASSERT_NO_THROW(editor.btn4Click());
        }
        std::vector<std::string> told;
        for (const auto& shown : prompts.Shown)
            told.push_back(shown.Text);
        EXPECT_EQ(told, c.Told);
        EXPECT_EQ(editor.FPictures, c.Kept);

        // The pattern page shows the editor again: nothing is said, and the
        // preview is the slideshow of the pictures kept.
        prompts.Shown.clear();
        ASSERT_NO_THROW(editor.PrepareShow());
        EXPECT_TRUE(prompts.Shown.empty());
        if (c.Kept.empty()) {
            EXPECT_EQ(calls.PreviewFrameCount(), 0);
            continue;
        }
        TZEZuzudaEX f;
        f.Pictures = &c.Kept;
        f.Length = editor.SpinValue(THYSpin::se9);
        f.Area = M.EffectArea();
        auto expected = f.CreateSection(10, TransitionIndexOfItem(1), W, H, Palette);
        ASSERT_NE(expected, nullptr);
        ASSERT_EQ(M.FPreview->Count(), expected->Count());
        for (int i = 0; i < expected->Count(); ++i) {
            const TFrameData* want = expected->GetFrame(i);
            const TFrameData* got = M.FPreview->GetFrame(i);
            ASSERT_EQ(std::vector<uint8_t>(got->Bits, got->Bits + got->ByteSize()),
                      std::vector<uint8_t>(want->Bits, want->Bits + want->ByteSize()))
                << i;
        }
    }
}

// A picture taken and then lost (removed, or made unreadable, while the editor
// was away) is told once and dropped when the editor opens again.
TEST_F(TPreviewFixture, APictureLostMeanwhileIsToldAndDroppedWhenTheEditorOpens)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/", lost = dir + "lost.png", kept = dir + "kept.png";
    const std::string fixtures = std::string(GLIMORA_FIXTURES) + "/pictures/";
    std::filesystem::copy_file(fixtures + "grey.png", kept);
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "damaged");
        std::filesystem::copy_file(fixtures + "grey.png", lost, std::filesystem::copy_options::overwrite_existing);
        TSlideshowEditor taken(M, dir, {lost, kept});
        THYFrmModel& editor = taken.Editor;
        TScriptedPrompts& prompts = taken.Prompts;
        ASSERT_EQ(editor.FPictures.size(), 2u);
        ASSERT_TRUE(prompts.Shown.empty());
        editor.FormClose();

        std::filesystem::remove(lost);
        if (!removed)
            WriteFileBytes(lost, ReadFileBytes(fixtures + "truncated.png"));
        ASSERT_NO_THROW(editor.PrepareShow());
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_NE(prompts.Shown[0].Text.find("lost.png"), std::string::npos);
        EXPECT_EQ(editor.FPictures, std::vector<std::string>{kept});
        ASSERT_NE(M.FPreview, nullptr);
        EXPECT_EQ(M.FPreview->Count(), editor.SpinValue(THYSpin::se9));
        // Told once: the next opening has nothing to say.
        prompts.Shown.clear();
        ASSERT_NO_THROW(editor.PrepareShow());
        EXPECT_TRUE(prompts.Shown.empty());
    }
}

// A picture damaged after it was taken: the editor's OK commits nothing and
// says why, in every insert mode, whether or not the looping preview met the
// damage first (it goes on with the picture before; the commit never does).
TEST_F(TPreviewFixture, APictureDamagedBeforeOkLeavesTheSceneAsItWas)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/", first = dir + "first.png", later = dir + "later.png";
    const std::string fixtures = std::string(GLIMORA_FIXTURES) + "/pictures/";
    auto sceneBytes = [this] {
        std::vector<std::vector<uint8_t>> r;
        for (int i = 0; i < Scene().Count(); ++i) {
            const TFrameData* f = Scene().GetFrame(i);
            r.emplace_back(f->Bits, f->Bits + f->ByteSize());
        }
        return r;
    };
    for (const int32_t mode : {0, 1, 2})
        for (const bool previewMetIt : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (previewMetIt ? ", preview met it" : ""));
            M.NewPattern(W, H);
            Frames(3);
            M.SetTimelinePos(1);
            M.FInsertMode = mode;
            for (const std::string& to : {first, later})
                std::filesystem::copy_file(fixtures + "grey.png", to, std::filesystem::copy_options::overwrite_existing);
            TSlideshowEditor taken(M, dir, {first, later});
            ASSERT_EQ(taken.Editor.FPictures.size(), 2u);
            WriteFileBytes(later, ReadFileBytes(fixtures + "truncated.png"));
            if (previewMetIt) {
                // The preview's timer meets the damage once, as the window's
                // event loop would, and plays on.
                int raised = 0;
                for (int i = 0; i <= M.FPreview->Count(); ++i)
                    try {
                        M.Timer1Timer();
                    } catch (const Exception&) {
                        ++raised;
                    }
                ASSERT_EQ(raised, 1);
            }
            const auto before = sceneBytes();
            const int32_t steps = M.History().UndoCount();
            EXPECT_THROW(taken.Editor.btn1Click(), Exception);
            EXPECT_EQ(Scene().Count(), int(before.size()));
            EXPECT_TRUE(sceneBytes() == before);
            EXPECT_EQ(M.History().UndoCount(), steps);
        }
}

TEST_F(TPreviewFixture, OverwriteInASelectionKeepsPixelsWhereTheEffectIsBlack)
{
    Frames(2);
    auto& grid = static_cast<TPlainFrameGrid&>(M.Grid());
    grid.FSelectionCells = TRect{1, 1, 4, 3};
    grid.FSelectionVisible = true;
    M.FInsertMode = 2;
    M.SetTimelinePos(1);
    Preview(3);
    M.CommitPreview(true);
    ASSERT_EQ(Scene().Count(), 4);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TRGBBytes p = PixelOf(Scene(), i, x, y);
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                // Frame 0 is untouched; frame 1 gets effect frame 0 over it;
                // frames 2 and 3 are copies of the last frame with effect
                // frames 1 and 2 copied in, black included.
                if (i == 0 || !inside) {
                    EXPECT_EQ(p, (TRGBBytes{0, 0, uint8_t(i == 0 ? 10 : 20)})) << i << " " << x << "," << y;
                } else if (i == 1) {
                    if ((x + y) % 2 == 0)
                        EXPECT_TRUE(IsChecker(p, x, y, 0)) << x << "," << y;
                    else
                        EXPECT_EQ(p, (TRGBBytes{0, 0, 20})) << x << "," << y;
                } else {
                    EXPECT_TRUE(IsChecker(p, x, y, i - 1)) << i << " " << x << "," << y;
                }
            }
    EXPECT_EQ(M.GetTimelinePos(), 3);
}

TEST_F(TPreviewFixture, OverwriteWritesOnlyTheChannelsOfTheSetting)
{
    Ini.SetRGBChannel(4);
    Frames(1);
    M.FInsertMode = 2;
    Preview(1);
    M.CommitPreview(true);
    // Red only: the effect's blue stays out.
    EXPECT_EQ(PixelOf(Scene(), 0, 0, 0), (TRGBBytes{0, 0, 50}));
    EXPECT_EQ(PixelOf(Scene(), 0, 1, 0), (TRGBBytes{0, 0, 10}));
    Ini.SetRGBChannel(7);
}

TEST_F(TPreviewFixture, SingleChannelLayersRefuseColouredPalettes)
{
    struct TCase {
        uint8_t Type;
        TColorArray Palette;
        const char* Message;
    };
    const TCase cases[] = {
        {ptRW, {RGB(9, 9, 9), RGB(200, 100, 200)}, "请选择白色调色板"},
        {ptRY, {RGB(9, 9, 0), RGB(200, 200, 1)}, "请选择黄色调色板"},
    };
    for (const TCase& c : cases) {
        TScriptedPrompts prompts;
        M.NewPattern(W, H);
        Frames(2);
        M.FActiveLayer->PixelType = c.Type;
        Palette = c.Palette;
        Preview(2);
        const int32_t steps = M.History().UndoCount();
        M.CommitPreview(true);
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, c.Message);
        EXPECT_EQ(prompts.Shown[0].Caption, "警告");
        EXPECT_EQ(prompts.Shown[0].Buttons, TPromptButtons::Ok);
        EXPECT_EQ(Scene().Count(), 2);
        EXPECT_EQ(M.History().UndoCount(), steps);
        // Without the check the same palette goes in.
        M.CommitPreview(false);
        EXPECT_EQ(Scene().Count(), 4);
        EXPECT_EQ(prompts.Shown.size(), 1u);
    }
    // Grey and yellow palettes pass; an empty one adds nothing and says why.
    TScriptedPrompts prompts;
    M.FActiveLayer->PixelType = ptRY;
    Palette = {RGB(7, 7, 0)};
    M.CommitPreview(true);
    EXPECT_EQ(Scene().Count(), 6);
    EXPECT_TRUE(prompts.Shown.empty());
    Palette.clear();
    M.CommitPreview(true);
    EXPECT_EQ(Scene().Count(), 6);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SChooseColorsFirst));
}

TEST_F(TPreviewFixture, InsertLendsTheEffectTheFrameAtTheCursorAndGivesItsOwnBack)
{
    Frames(3);
    Preview(2);
    auto own = std::make_shared<TBitmap32>(1, 1);
    Action->FBackground = own;
    M.InsertAt(1, &Scene(), M.FPreview.get());
    ASSERT_FALSE(Action->BackgroundsSeen.empty());
    const TBitmap32* lent = Action->BackgroundsSeen.front();
    EXPECT_NE(lent, own.get());
    EXPECT_EQ(Action->FBackground, own);

    // A failing render still gives it back, and the scene is as it was.
    Action->BackgroundsSeen.clear();
    Action->ThrowAt = 1;
    const int32_t before = Scene().Count();
    EXPECT_THROW(M.InsertAt(0, &Scene(), M.FPreview.get()), std::runtime_error);
    EXPECT_EQ(Action->FBackground, own);
    EXPECT_EQ(Scene().Count(), before);
    EXPECT_NE(Action->BackgroundsSeen.front(), own.get());
}

TEST_F(TPreviewFixture, PreviewEffectUsesTheRegistry)
{
    Frames(2);
    TActionParams p;
    p.ActionType = 0;
    p.SubType = 0;
    p.Frames = 10;
    M.PreviewEffect(p);
    ASSERT_NE(M.FPreview, nullptr);
    EXPECT_TRUE(M.FPreviewing);
    EXPECT_GT(M.FPreview->Count(), 0);
    auto* section = dynamic_cast<TActionSection*>(M.FPreview.get());
    ASSERT_NE(section, nullptr);
    // The effect runs over the frame under the cursor, which the editor holds.
    ASSERT_NE(M.PreviewBackground(), nullptr);
    EXPECT_EQ(section->Action()->FBackground, M.PreviewBackground());
    EXPECT_EQ(M.PreviewBackground()->Pixel(0, 0) & 0xFFFFFF, 0x0A0000u);

    // A type without a creator leaves the preview as it was.
    TSection* kept = M.FPreview.get();
    p.ActionType = 2;
    M.PreviewEffect(p);
    EXPECT_EQ(M.FPreview.get(), kept);
    // An empty palette empties the preview instead.
    Palette.clear();
    p.ActionType = 0;
    M.PreviewEffect(p);
    EXPECT_EQ(M.FPreview.get(), kept);
    EXPECT_EQ(M.FPreview->Count(), 0);

    M.StopPreview();
    EXPECT_EQ(M.FPreview, nullptr);
    EXPECT_EQ(M.PreviewBackground(), nullptr);
    EXPECT_FALSE(M.FPreviewing);
}

TEST_F(TPreviewFixture, NothingToCommitRecordsNoStep)
{
    Frames(2);
    M.CommitPreview(true);
    Preview(0);
    M.CommitPreview(true);
    EXPECT_EQ(Scene().Count(), 2);
    EXPECT_EQ(M.History().UndoCount(), 0);
    EXPECT_FALSE(M.FPreviewing);
}

TEST_F(TPreviewFixture, SelectionChangesGoToWhicheverEffectFormIsShowing)
{
    bool editorShowing = true, textShowing = false;
    int reapplied = 0, rebuilt = 0;
    M.Hooks.EffectEditorShowing = [&] { return editorShowing; };
    M.Hooks.ReapplyEffect = [&] { ++reapplied; };
    M.Hooks.EffectTextShowing = [&] { return textShowing; };
    M.Hooks.RebuildEffectText = [&] { ++rebuilt; };
    Preview(2);
    M.RefreshPreview();
    EXPECT_EQ(reapplied, 1);
    EXPECT_NE(M.FPreview, nullptr);
    editorShowing = false;
    textShowing = true;
    M.RefreshPreview();
    EXPECT_EQ(reapplied, 1);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(M.FPreview, nullptr);
    EXPECT_FALSE(M.FPreviewing);
}

// ------------------------------------------------------------ the placer

TEST(FramePlacement, ImportersPadWithLayoutFramesAndGreyIntoTheRedByte)
{
    TSectionCompress target;
    AddNumberedFrames(target, 4, 2, 1);
    TPlacement p;
    p.Mode = 2;
    p.Pos = 3;
    p.Rect = TRect{1, 0, 3, 2};
    p.PadWidth = 4;
    p.PadHeight = 2;
    p.InsertWhenPastEnd = true;
    p.Grey = true;
    TFramePlacer placer(target, p);
    auto f = SolidFrame(4, 2, 200, 100, 50);
    placer.Add(*f);
    EXPECT_EQ(placer.Finish(), 1);
    // A paste past the end is an insert for the importers: padded to 3.
    ASSERT_EQ(target.Count(), 4);
    EXPECT_EQ(PixelOf(target, 2, 0, 0), (TRGBBytes{0, 0, 0}));
    EXPECT_EQ(target.GetFrame(2)->Width, 4);
    // (61 x 200 + 174 x 100 + 21 x 50) shr 8 = 119, other bytes kept.
    EXPECT_EQ(PixelOf(target, 3, 0, 0), (TRGBBytes{50, 100, 119}));
}

TEST(FramePlacement, ImporterPasteTakesRectSizedPicturesAndAppendsOnBlack)
{
    TSectionCompress target;
    AddNumberedFrames(target, 4, 3, 2);
    TPlacement p;
    p.Mode = 2;
    p.Pos = 1;
    p.Rect = TRect{2, 1, 4, 3};
    p.PadWidth = 4;
    p.PadHeight = 3;
    TFramePlacer placer(target, p);
    for (int i = 0; i < 2; ++i) {
        auto f = SolidFrame(2, 2, 0, uint8_t(90 + i), 0);
        placer.Add(*f);
    }
    EXPECT_EQ(placer.Finish(), 2);
    ASSERT_EQ(target.Count(), 3);
    EXPECT_EQ(PixelOf(target, 1, 0, 0), (TRGBBytes{0, 0, 20}));
    EXPECT_EQ(PixelOf(target, 1, 3, 2), (TRGBBytes{0, 90, 0}));
    // Past the end: a black layout frame with the picture in the rectangle.
    EXPECT_EQ(PixelOf(target, 2, 0, 0), (TRGBBytes{0, 0, 0}));
    EXPECT_EQ(PixelOf(target, 2, 2, 1), (TRGBBytes{0, 91, 0}));
    EXPECT_EQ(PixelOf(target, 0, 3, 2), (TRGBBytes{0, 0, 10}));
}

TEST(FramePlacement, NegativePositionPlacesNothing)
{
    TSectionCompress target;
    AddNumberedFrames(target, 2, 2, 1);
    for (int mode : {0, 2}) {
        TPlacement p;
        p.Mode = mode;
        p.Pos = -1;
        p.Rect = TRect{0, 0, 2, 2};
        TFramePlacer placer(target, p);
        auto f = SolidFrame(2, 2, 1, 1, 1);
        placer.Add(*f);
        EXPECT_EQ(placer.Finish(), 0);
        EXPECT_EQ(target.Count(), 1);
    }
}

// Frames given to a placer that never finishes (the import stopped, a read
// that failed) change nothing in the section, whatever the mode; finished,
// the same frames land.
TEST(FramePlacement, APlacerGivenUpLeavesTheSectionAsItWas)
{
    struct Case {
        const char* Name;
        int32_t Mode, Pos;
        bool OntoLast;
        int32_t WantCount;
    } cases[] = {
        {"insert", 0, 1, false, 7},
        {"append", 1, 0, false, 7},
        {"paste over and past the end", 2, 2, false, 5},
        {"paste onto the last frame", 2, 3, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool finish : {false, true}) {
            TSectionCompress target;
            AddNumberedFrames(target, 4, 2, 4);
            TPlacement p;
            p.Mode = c.Mode;
            p.Pos = c.Pos;
            p.Rect = TRect{1, 0, 3, 2};
            p.PadWidth = 4;
            p.PadHeight = 2;
            p.OntoLast = c.OntoLast;
            {
                TFramePlacer placer(target, p);
                for (int i = 0; i < 3; ++i) {
                    auto f = SolidFrame(2, 2, 0, uint8_t(90 + i), 0);
                    placer.Add(*f);
                }
                if (finish) {
                    EXPECT_EQ(placer.Finish(), 3);
                }
            }
            ASSERT_EQ(target.Count(), finish ? c.WantCount : 4);
            if (!finish) {
                for (int i = 0; i < 4; ++i)
                    for (int32_t x = 0; x < 4; ++x)
                        EXPECT_EQ(PixelOf(target, i, x, 1), (TRGBBytes{0, 0, uint8_t(10 * (i + 1))})) << i << "," << x;
                continue;
            }
            // The first frame placed: in its place by the mode, the rectangle
            // drawn over the frame it replaces or on black.
            const int32_t first = c.Mode == 0 ? c.Pos + 1 : c.Mode == 1 ? 4 : c.Pos;
            EXPECT_EQ(PixelOf(target, first, 1, 1), (TRGBBytes{0, 90, 0}));
            const uint8_t under = c.Mode == 2 ? uint8_t(10 * (c.Pos + 1)) : 0;
            EXPECT_EQ(PixelOf(target, first, 0, 1), (TRGBBytes{0, 0, under}));
            // Past the end a paste draws onto black, or onto the frame before.
            if (c.Mode == 2) {
                EXPECT_EQ(PixelOf(target, c.WantCount - 1, 1, 1), (TRGBBytes{0, 92, 0}));
                EXPECT_EQ(PixelOf(target, c.WantCount - 1, 0, 1), (TRGBBytes{0, 0, uint8_t(c.OntoLast ? 40 : 0)}));
            }
        }
    }
}

// What a placer gathered for a placement given up belongs to no one: Memhold
// gives its bytes back at once, not when the show is next let go, so imports
// stopped one after another do not fill it.
TEST(FramePlacement, APlacerGivenUpGivesTheStoreItsFramesBack)
{
    TEnvVar env("GLIMORA_BLOCK_STORE", nullptr);
    FinalizeBlockStore();
    auto map = std::make_unique<TMapRealloc>(kPatient, kPatient);
    TMapRealloc& memhold = *map;
    GetBlockStore().SetMapStore(std::move(map));
    if (!GetBlockStore().Is64()) {
        FinalizeBlockStore();
        GTEST_SKIP() << "no Memhold on this host";
    }
    auto held = [&] {
        for (int i = 0; i < 1000 && memhold.PendingCount() > 0; ++i)
            memhold.FlushPending();
        return memhold.TotalSize();
    };
    {
        TSectionCompress target;
        AddNumberedFrames(target, 64, 64, 4);
        target.CommitFrame();
        const int64_t before = held();
        ASSERT_GT(before, 0);
        std::mt19937 noise(7);
        for (const int32_t mode : {0, 1, 2}) {
            SCOPED_TRACE(mode);
            TPlacement p;
            p.Mode = mode;
            p.Pos = 1;
            p.Rect = TRect{0, 0, 64, 64};
            p.PadWidth = p.PadHeight = 64;
            {
                TFramePlacer placer(target, p);
                for (int i = 0; i < 6; ++i) {
                    TFrameData f(64, 64);
                    for (size_t b = 0; b < f.ByteSize(); ++b)
                        f.Bits[b] = uint8_t(noise());
                    f.Modified = true;
                    placer.Add(f);
                }
                EXPECT_GT(held(), before) << "nothing was gathered";
            }
            EXPECT_EQ(held(), before);
            EXPECT_EQ(target.Count(), 4);
        }
    }
    FinalizeBlockStore();
}

TEST(MediaImport, TheEditorFillsTheContractAndHearsBack)
{
    TSettings ini{TSettings::DefaultFileName()};
    SetSettings(&ini);
    TRecordingHost host;
    TFrameCreateModel m;
    m.SetHost(&host);
    m.Setup();
    m.NewPattern(8, 6);
    auto& grid = static_cast<TPlainFrameGrid&>(m.Grid());
    grid.FSelectionCells = TRect{1, 2, 5, 4};
    host.FRegion = true;
    m.FInsertMode = 2;
    AddNumberedFrames(*m.CurrentSection(), 8, 6, 2);
    m.UpdateFrameCount();
    m.SetTimelinePos(1);

    TMediaImport imp;
    m.PrepareImport(imp);
    EXPECT_EQ(imp.TargetSection, m.CurrentSection());
    EXPECT_EQ(imp.InsertPos, 1);
    EXPECT_EQ(imp.InsertMode, 2);
    EXPECT_TRUE(imp.RegionMode);
    EXPECT_EQ(imp.RegionRect, (TRect{1, 2, 5, 4}));
    EXPECT_EQ(imp.GridWidth(), 4);
    EXPECT_EQ(imp.GridHeight(), 2);
    EXPECT_EQ(imp.LayoutWidth, 8);
    EXPECT_EQ(imp.LayoutHeight, 6);
    EXPECT_TRUE(imp.SaveUndo);

    const int32_t steps = m.History().UndoCount();
    imp.BeforeImport();
    EXPECT_EQ(m.History().UndoCount(), steps + 1);
    AddNumberedFrames(*imp.TargetSection, 8, 6, 3);
    m.FPreviewing = true;
    imp.AfterImport(3);
    EXPECT_FALSE(m.FPreviewing);
    EXPECT_EQ(m.GetTimelinePos(), 4);
    EXPECT_EQ(m.ScrollMax(), 4);
    SetSettings(nullptr);
}

}  // namespace
