/*
 * Tests the effect editor's form model. A fixture builds THYFrmModel over a TFakeFrameCalls object
 * in a fresh home folder and collects every spin box the model asks to redraw. Each test drives
 * the model the way the form would: menu choices, direction buttons, typed spin text, page
 * switches and commit buttons. It then checks the model's parameter record and the previews that
 * Calls saw. Clip libraries are read when a model is built, so tests that need library files write
 * them first and then build their own model.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestHYSupport.h"
#include "effects/transitions/Effect.h"
#include "sources/effect_editor/HYModel.h"

using namespace glimora;
using namespace glimora::test;

namespace {

class HYModel : public ::testing::Test {
protected:
    // Home and Calls are declared before Model, so both exist when Model is built during the
    // fixture's construction.
    TFreshHome Home;
    TFakeFrameCalls Calls;
    // The model gets the home folder with a trailing slash as its base path. It is built before
    // any test body runs, so library files written inside a test are never seen by this instance.
    std::unique_ptr<THYFrmModel> Model = std::make_unique<THYFrmModel>(Calls, Home.Dir() + "/");
    std::vector<THYSpin> Shown;

    void SetUp() override
    {
        // Records each spin box the model redraws on its own. The range test uses this to see that
        // clamping redraws only se4.
        Model->OnShowSpin = [this](THYSpin s) { Shown.push_back(s); };
    }
    // Passes raw text as though typed into the box; all parsing and range checks happen in the
    // model.
    void Type(THYSpin Spin, const std::string& Text) { Model->SpinEdited(Spin, Text); }
};

}  // namespace

TEST_F(HYModel, StartsWithTheFormsDefaultsAndAnEmptyRecord)
{
    EXPECT_EQ(Model->SpinValue(THYSpin::se4), 100);
    EXPECT_EQ(Model->SpinValue(THYSpin::se13), 200);
    EXPECT_EQ(Model->SpinValue(THYSpin::se132), 0);
    const TActionParams& p = Model->FParams;
    // Frames 100 matches the se4 default checked just above.
    EXPECT_EQ(std::make_tuple(p.Step, p.RepeatY, p.RepeatX, p.Frames), std::make_tuple(1, 1, 1, 100));
    EXPECT_TRUE(p.Points.empty());
    // The record points at the model's own picture list. The picture test checks this pointer
    // still holds after every picture is removed.
    EXPECT_EQ(p.Pictures, &Model->FPictures);
    // No library beside the program: both clip pages stay empty.
    EXPECT_TRUE(Model->FClips[0].Thumbnails.empty());
    EXPECT_TRUE(Model->FClips[1].Thumbnails.empty());
    EXPECT_TRUE(Calls.Previews.empty());
}

// Each menu item: its effect type, the buttons it shows (tag: picture) and
// the sub-type its first preview gets.
TEST_F(HYModel, MenuItemsSetTypeButtonsAndFirstPreview)
{
    // Buttons lists (button tag, image index) for the visible direction buttons, Page is the
    // parameter page index, and Previews says whether choosing the item previews at once.
    struct TCase {
        THYMenuItem Item;
        int32_t Tag;
        int32_t Type;
        std::vector<std::pair<int32_t, int32_t>> Buttons;
        int32_t SubType;
        int32_t Page;
        bool Previews;
    };
    const TCase cases[] = {
        {THYMenuItem::Move, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}, 0, 0, true},
        {THYMenuItem::FangGuang, 0, 3, {{2, 18}, {3, 19}, {4, 16}, {5, 17}, {6, 20}, {7, 21}}, 0, 0, true},
        {THYMenuItem::XuanZhuan, 0, 4, {{0, 23}, {1, 22}, {2, 24}, {3, 25}}, 0, 0, true},
        {THYMenuItem::ColorMove, 0, 5, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 1, 0, true},
        {THYMenuItem::JianBian, 0, 1, {}, 1, 0, true},
        {THYMenuItem::DuiCheng, 0, 6, {{0, 8}, {1, 9}, {2, 10}, {3, 11}}, 0, 0, true},
        {THYMenuItem::JiaoCuo, 0, 7, {{0, 14}, {1, 15}}, 0, 0, true},
        {THYMenuItem::Yingfu, 0, 8, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 0, 0, true},
        {THYMenuItem::VMove, 3, 9, {}, 3, 1, true},
        {THYMenuItem::Pic, 0, 10, {}, 0, 2, false},
        {THYMenuItem::Rand, 0, 11, {}, 0, 3, true},
        {THYMenuItem::WaterDrip, 1, 15, {}, 1, 3, true},
        {THYMenuItem::ToyBrick, 0, 16, {}, 0, 4, false},
    };
    // All rows run in order on one model, so each starts from the state the row before left. For
    // example, the water drip row expects page 3 only because Rand has just shown page 3.
    for (const TCase& c : cases) {
        SCOPED_TRACE(MenuItemCaption(c.Item, c.Tag));
        const size_t before = Calls.Previews.size();
        Model->ChooseEffect(c.Item, c.Tag);
        EXPECT_EQ(Model->FParams.ActionType, c.Type);
        EXPECT_EQ(Model->FEffectType, c.Type);
        EXPECT_EQ(Model->FParams.SubType, c.SubType);
        EXPECT_EQ(Model->EffectCaption(), MenuItemCaption(c.Item, c.Tag));
        // The water drip keeps whatever parameter page was showing.
        EXPECT_EQ(Model->ParamPage(), c.Page);
        std::vector<std::pair<int32_t, int32_t>> shown;
        for (int32_t t = 0; t < 8; ++t)
            if (Model->DirButton(t).Visible)
                shown.push_back({t, Model->DirButton(t).ImageIndex});
        EXPECT_EQ(shown, c.Buttons);
        EXPECT_EQ(Model->ToyButtonsVisible(), c.Item == THYMenuItem::ToyBrick);
        // Pic (no pictures yet) and ToyBrick add no preview; every other item adds exactly one.
        ASSERT_EQ(Calls.Previews.size(), before + (c.Previews ? 1 : 0));
        if (c.Previews) {
            EXPECT_EQ(Calls.Last().ActionType, c.Type);
            EXPECT_EQ(Calls.Last().SubType, c.SubType);
            // A menu choice previews without a typed length, so UseLength stays false.
            EXPECT_FALSE(Calls.Last().UseLength);
            EXPECT_TRUE(Calls.Playing);
        }
    }
    EXPECT_EQ(std::string(MenuItemCaption(THYMenuItem::VMove, 3)), "向下");
}

TEST_F(HYModel, SpreadingThenBottomRightGivesRingKindFive)
{
    Model->ChooseEffect(THYMenuItem::FangGuang);
    EXPECT_EQ(Calls.Last().ActionType, 3);
    EXPECT_EQ(Calls.Last().SubType, 0);
    // Tag 7 shows image 21. For this effect, the sub-type is the image index minus 16, so 21 - 16
    // = 5.
    Model->DirButtonClick(7);
    EXPECT_EQ(Model->FParams.SubType, 5);
    EXPECT_EQ(Calls.Last().SubType, 5);
    // The buttons it hides do nothing.
    const size_t n = Calls.Previews.size();
    // Tag 0 is hidden for this effect, so the click must not preview.
    Model->DirButtonClick(0);
    EXPECT_EQ(Calls.Previews.size(), n);
}

TEST_F(HYModel, ButtonTagsMapToSubTypes)
{
    Model->ChooseEffect(THYMenuItem::FangGuang);
    // Each (tag, sub-type) pair follows the image-minus-16 rule from the menu table: tag 4 shows
    // image 16 and gives 0, and tag 2 shows image 18 and gives 2.
    const std::pair<int32_t, int32_t> rings[] = {{4, 0}, {5, 1}, {2, 2}, {3, 3}, {6, 4}, {7, 5}};
    for (auto [tag, kind] : rings) {
        Model->DirButtonClick(tag);
        EXPECT_EQ(Calls.Last().SubType, kind) << tag;
    }
    Model->ChooseEffect(THYMenuItem::ColorMove);
    // For ColorMove, neighbouring tags swap: tag 0 gives 1 and tag 1 gives 0, and likewise 2 and
    // 3.
    const std::pair<int32_t, int32_t> runs[] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
    for (auto [tag, kind] : runs) {
        Model->DirButtonClick(tag);
        EXPECT_EQ(Calls.Last().SubType, kind) << tag;
    }
}

TEST_F(HYModel, ButtonsReadStepRepeatsAndFrames)
{
    Model->ChooseEffect(THYMenuItem::Move);
    // se1, se2 and se3 feed Step, RepeatY and RepeatX. They are read when the button is clicked.
    Type(THYSpin::se1, "4");
    Type(THYSpin::se2, "3");
    Type(THYSpin::se3, "2");
    Model->DirButtonClick(6);
    const auto& p = Calls.Last();
    EXPECT_EQ(std::make_tuple(p.ActionType, p.SubType, p.Step, p.RepeatY, p.RepeatX), std::make_tuple(0, 6, 4, 3, 2));
}

TEST_F(HYModel, RotationAndNotesStartAtFiveHundredFrames)
{
    Model->ChooseEffect(THYMenuItem::XuanZhuan);
    // This item raises the frame box to 500, and the later Move choice keeps 500 rather than
    // resetting it.
    EXPECT_EQ(Model->SpinValue(THYSpin::se4), 500);
    EXPECT_EQ(Calls.Last().Frames, 500);
    Model->ChooseEffect(THYMenuItem::Move);
    EXPECT_EQ(Calls.Last().Frames, 500);
}

TEST_F(HYModel, TypedFrameCountCountsStepsForPatternEffectsOnly)
{
    struct TCase {
        THYMenuItem Item;
        int32_t Frames;
    } const cases[] = {{THYMenuItem::Move, 120}, {THYMenuItem::Yingfu, 40}};
    for (const TCase& c : cases) {
        Model->ChooseEffect(c.Item);
        Type(THYSpin::se1, "3");
        Type(THYSpin::se4, "40");
        EXPECT_EQ(Calls.Last().Frames, c.Frames);
        EXPECT_TRUE(Calls.Last().UseLength);
        EXPECT_EQ(Model->FParams.Frames, c.Frames);
        EXPECT_EQ(Model->SpinValue(THYSpin::se4), c.Frames);
    }
}

// The length the user typed stays when the editor is shown again after a
// visit to another page, which previews the effect anew.
TEST_F(HYModel, ATypedFrameCountOutlivesAPageSwitch)
{
    struct TRow {
        THYMenuItem Item;
        const char* Typed;
        int32_t Frames;
    };
    for (const TRow& r : {TRow{THYMenuItem::JianBian, "40", 40}, TRow{THYMenuItem::Move, "33", 33}}) {
        SCOPED_TRACE(MenuItemCaption(r.Item, 0));
        // OwnLength is the length Calls reports for a freshly chosen effect, so the box shows 14
        // right after the choice.
        Calls.OwnLength = 14;
        Model->ChooseEffect(r.Item);
        ASSERT_EQ(Model->SpinValue(THYSpin::se4), 14);
        Type(THYSpin::se4, r.Typed);
        ASSERT_EQ(Model->SpinValue(THYSpin::se4), r.Frames);
        // FormClose followed by PrepareShow is the hide-and-show cycle. The typed value must
        // survive it and preview with UseLength set.
        Model->FormClose();
        Model->PrepareShow();
        EXPECT_EQ(Model->SpinValue(THYSpin::se4), r.Frames);
        EXPECT_EQ(Calls.Last().Frames, r.Frames);
        EXPECT_TRUE(Calls.Last().UseLength);
        // The effect chosen again is a new one, with a length of its own.
        Model->ChooseEffect(r.Item);
        EXPECT_EQ(Model->SpinValue(THYSpin::se4), 14);
    }
}

TEST_F(HYModel, TypedValuesOutsideTheRange)
{
    Model->ChooseEffect(THYMenuItem::Move);
    const size_t n = Calls.Previews.size();
    Shown.clear();
    // Below the minimum, and not a number: nothing happens.
    for (const char* text : {"0", "-3", "", "4x", "99999999999"}) {
        Type(THYSpin::se4, text);
        Type(THYSpin::se1, text);
    }
    EXPECT_EQ(Calls.Previews.size(), n);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Model->SpinValue(THYSpin::se4), 100);
    EXPECT_EQ(Model->FParams.Frames, 100);

    // Above the maximum: the box shows its maximum; the record keeps its value.
    Type(THYSpin::se4, "20000");
    // se4 clamps at 10000 and se1 at 30. Clamping only redraws the box through OnShowSpin; it
    // neither changes the record nor previews.
    EXPECT_EQ(Model->SpinValue(THYSpin::se4), 10000);
    EXPECT_EQ(Shown, std::vector<THYSpin>{THYSpin::se4});
    EXPECT_EQ(Model->FParams.Frames, 100);
    Type(THYSpin::se1, "31");
    EXPECT_EQ(Model->SpinValue(THYSpin::se1), 30);
    EXPECT_EQ(Model->FParams.Step, 1);
    EXPECT_EQ(Calls.Previews.size(), n);

    // Bounce may be 0: its minimum is 0.
    Model->ChooseEffect(THYMenuItem::ToyBrick);
    // se132 writes Bricks[4] and accepts 0. The count rises by one because choosing ToyBrick
    // itself does not preview.
    Type(THYSpin::se132, "0");
    EXPECT_EQ(Model->FParams.Bricks[4], 0);
    EXPECT_EQ(Calls.Previews.size(), n + 1);
}

TEST_F(HYModel, TransitionComboItemsAndIndexes)
{
    EXPECT_EQ(std::string(TransitionItemCaption(0)), "随机");
    EXPECT_EQ(std::string(TransitionItemCaption(1)), "上移");
    EXPECT_EQ(std::string(TransitionItemCaption(46)), "椭圆收缩");
    EXPECT_EQ(std::string(TransitionItemCaption(47)), "静止");
    // Maps item to combo index. Items 1 to 46 move up by one, item 47 goes to index 1, and -1 or 0
    // give 0.
    const std::pair<int32_t, int32_t> cases[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 3}, {46, 47}, {47, 1}};
    for (auto [item, index] : cases)
        EXPECT_EQ(TransitionIndexOfItem(item), index) << item;

    Model->ChooseEffect(THYMenuItem::Pic);
    // cbb2Change takes the item, and SubType becomes its index from the table above: 1 gives 2,
    // and 47 gives 1.
    Model->cbb2Change(1);
    EXPECT_EQ(Model->FParams.SubType, 2);
    Model->cbb2Change(47);
    EXPECT_EQ(Model->FParams.SubType, 1);
    EXPECT_EQ(Model->FParams.Frames, 50);
}

TEST_F(HYModel, RandomWidthBoxSetsRepeatXLikeTheMenuItem)
{
    // Typed before Rand is chosen; the value is read when the item is chosen.
    Type(THYSpin::se10, "7");
    Model->ChooseEffect(THYMenuItem::Rand);
    EXPECT_EQ(Calls.Last().RepeatX, 7);
    // While Rand is the current effect, typing into se10 previews straight away.
    Type(THYSpin::se10, "12");
    EXPECT_EQ(Model->FParams.RepeatX, 12);
    EXPECT_EQ(Calls.Last().RepeatX, 12);
    EXPECT_EQ(Calls.Last().ActionType, 11);
    Model->ChooseEffect(THYMenuItem::Rand);
    EXPECT_EQ(Calls.Last().RepeatX, 12);
    const auto& p = Calls.Last();
    EXPECT_EQ(std::make_tuple(p.RepeatY, p.Step, p.Interval, p.Shape, p.SubType), std::make_tuple(1, 10, 3, 0, 0));
    // The check box sets SubType 1. It survives choosing Rand again, while the shape does not.
    Model->chk1Click(true);
    EXPECT_EQ(Calls.Last().SubType, 1);
    Model->cbb3Change(2);
    EXPECT_EQ(Calls.Last().Shape, 2);
    // Choosing the item again puts the shape back to the square.
    Model->ChooseEffect(THYMenuItem::Rand);
    EXPECT_EQ(Model->ShapeItem(), 0);
    EXPECT_EQ(Calls.Last().Shape, 0);
    EXPECT_EQ(Calls.Last().SubType, 1);
}

TEST_F(HYModel, LeavingTheFirstPageStopsThePreviewAndReturningRestoresTheType)
{
    Model->ChooseEffect(THYMenuItem::FangGuang);
    ASSERT_TRUE(Calls.FHasPreview);
    // Page 1 is the particle page. Leaving page 0 stops the preview and sets ActionType 12;
    // returning restores 3 from FEffectType.
    Model->PageControl1Change(1);
    EXPECT_TRUE(Calls.Called("StopPreview"));
    EXPECT_FALSE(Calls.FHasPreview);
    EXPECT_TRUE(Model->FParticleMode);
    EXPECT_EQ(Model->FParams.ActionType, 12);
    Model->PageControl1Change(0);
    EXPECT_FALSE(Model->FParticleMode);
    EXPECT_EQ(Model->FParams.ActionType, 3);
}

TEST_F(HYModel, ChevronsAndToyBricksReadTheirOwnPage)
{
    Type(THYSpin::se5, "5");
    Type(THYSpin::se6, "2");
    Type(THYSpin::se7, "4");
    // VMove reads se5, se6 and se7 instead of se1 to se3, giving Step 5, RepeatY 2 and RepeatX 4.
    // Its tag 1 becomes the sub-type.
    Model->ChooseEffect(THYMenuItem::VMove, 1);
    auto p = Calls.Last();
    EXPECT_EQ(std::make_tuple(p.ActionType, p.SubType, p.Step, p.RepeatY, p.RepeatX), std::make_tuple(9, 1, 5, 2, 4));
    Model->rg1Click(2);
    EXPECT_EQ(Calls.Last().Shape, 2);

    // The model copies the count that Calls reports into se133.
    Calls.FixedCount = 77;
    Model->ChooseEffect(THYMenuItem::ToyBrick);
    Type(THYSpin::se121, "9");
    Model->ToyButtonClick(2);
    p = Calls.Last();
    EXPECT_EQ(std::make_tuple(p.ActionType, p.SubType, p.Step), std::make_tuple(16, 2, 5));
    // Bricks[0] follows the toy button (2), Bricks[2] the typed se121 value (9), and Bricks[4] the
    // bounce box at its default 0.
    EXPECT_EQ(Model->FParams.Bricks, (std::array<int32_t, 6>{2, 2, 9, 5, 0, 3}));
    EXPECT_EQ(Model->SpinValue(THYSpin::se133), 77);
}

TEST_F(HYModel, FrameBoxIsNotHeardWhilePicturesOrParticlesPreview)
{
    Model->ChooseEffect(THYMenuItem::Move);
    EXPECT_TRUE(Model->Se4Attached());
    // Forcing the particle type and applying detaches se4, so typed lengths no longer preview.
    // Choosing Move attaches it again.
    Model->FParams.ActionType = 12;
    Model->ApplyEffect(false);
    EXPECT_FALSE(Model->Se4Attached());
    const size_t n = Calls.Previews.size();
    Type(THYSpin::se4, "60");
    EXPECT_EQ(Calls.Previews.size(), n);
    Model->ChooseEffect(THYMenuItem::Move);
    Type(THYSpin::se4, "60");
    EXPECT_EQ(Calls.Last().Frames, 60);
}

TEST_F(HYModel, APaletteThatDoesNotSuitStopsBeforeThePreview)
{
    bool suits = false;
    // The palette check runs before each preview. Returning false blocks the preview and turns
    // playback off, and the later button click previews once the check passes.
    Model->CheckLayerPalette = [&] { return suits; };
    Model->ChooseEffect(THYMenuItem::Move);
    EXPECT_TRUE(Calls.Previews.empty());
    EXPECT_FALSE(Calls.Playing);
    EXPECT_TRUE(Calls.Called("SetPlaying 0"));
    suits = true;
    Model->DirButtonClick(1);
    EXPECT_EQ(Calls.Previews.size(), 1u);
}

TEST_F(HYModel, ParticlesAreComputedAgainWhenTheAreaMoved)
{
    int generated = 0;
    bool moved = true;
    Model->ParticleAreaChanged = [&] { return moved; };
    // Stands in for particle generation by setting ActionType 12. The model calls it only when
    // ParticleAreaChanged reports a move.
    Model->GenerateParticles = [&] {
        ++generated;
        Model->FParams.ActionType = 12;
    };
    Model->PageControl1Change(1);
    Model->ApplyEffect(false);
    EXPECT_EQ(generated, 1);
    moved = false;
    Model->ApplyEffect(false);
    EXPECT_EQ(generated, 1);
    // Committing from the particle page adds the particle frames as they are.
    Model->btn16Click();
    // The argument records whether the palette is checked: 1 for pattern effects, 0 for pictures,
    // particles and clips.
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 0");
    EXPECT_EQ(generated, 1);
}

TEST_F(HYModel, CommitButtonsCheckThePaletteExceptForPicturesAndClips)
{
    Model->ChooseEffect(THYMenuItem::Move);
    Model->btn1Click();
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 1");
    Model->ChooseEffect(THYMenuItem::Pic);
    Model->btn1Click();
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 0");
    // Adding a clip commits only a clip preview.
    const size_t n = Calls.Calls.size();
    // Not on the clip page, so the click makes no call at all.
    Model->AddClipClick();
    EXPECT_EQ(Calls.Calls.size(), n);
}

TEST_F(HYModel, PicturesAreAddedAndRemoved)
{
    TScriptedPrompts prompts;
    // Pictures the slideshow can read, in two folders.
    const std::string a = Home.Dir() + "/a/", b = Home.Dir() + "/b/";
    const std::string fixtures = std::string(GLIMORA_FIXTURES) + "/pictures/";
    for (const auto& [from, to] : {std::pair{"grey.png", a + "one.png"}, std::pair{"a.png.jpg", a + "two.jpg"},
                                   std::pair{"rgb.bmp", b + "three.bmp"}}) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(fixtures + from, to);
    }
    Model->ChooseEffect(THYMenuItem::Pic);
    EXPECT_TRUE(Calls.Previews.empty());
    // Answers for three file dialogs in turn: two pictures, one picture, then a cancel.
    prompts.FileAnswers.push_back(std::vector<std::string>{a + "one.png", a + "two.jpg"});
    prompts.FileAnswers.push_back(std::vector<std::string>{b + "three.bmp"});
    prompts.FileAnswers.push_back(std::nullopt);
    Model->btn4Click();
    Model->btn4Click();
    // The second dialog opens in the folder of the first pick, and FPictureDir follows the most
    // recent pick.
    EXPECT_EQ(prompts.FileDialogs[1].InitialDir, a);
    EXPECT_EQ(Model->FPictureDir, b);
    EXPECT_TRUE(prompts.Shown.empty());
    Model->btn4Click();
    EXPECT_EQ(Model->PictureListLines(), (std::vector<std::string>{"one.png", "two.jpg", "three.bmp"}));
    // Each successful add previews, giving 2; choosing Pic with no pictures and the cancelled
    // third dialog add none.
    EXPECT_EQ(Calls.Previews.size(), 2u);
    EXPECT_EQ(Calls.Last().ActionType, 10);
    EXPECT_EQ(Calls.Last().Frames, 50);

    // No current line: nothing removed.
    Model->btn5Click(-1, {0});
    EXPECT_EQ(Model->FPictures.size(), 3u);
    Model->btn5Click(0, {2, 0});
    EXPECT_EQ(Model->PictureListLines(), std::vector<std::string>{"two.jpg"});
    EXPECT_FALSE(Calls.Called("DropPreview"));
    Model->btn5Click(0, {0});
    EXPECT_TRUE(Model->FPictures.empty());
    EXPECT_TRUE(Calls.Called("DropPreview"));
    EXPECT_EQ(Model->FParams.Pictures, &Model->FPictures);
}

TEST_F(HYModel, ClipLibrariesFillTheirPagesAndChoosingOnePreviewsIt)
{
    // HY.dat fills clip page 0 (ZE2.dat fills page 1). It is written before this model is built
    // because libraries are read at construction.
    WriteClipLibrary(Home.Dir() + "/HY.dat", 3);
    THYFrmModel m(Calls, Home.Dir() + "/");
    ASSERT_EQ(m.FClips[0].Thumbnails.size(), 3u);
    EXPECT_TRUE(m.FClips[1].Thumbnails.empty());
    EXPECT_EQ(m.FClips[0].Thumbnails[2]->Pixel(0, 0), 0xFF000002u);
    EXPECT_EQ(m.FClips[0].Thumbnails[2]->Width(), 4);
    // Supplies the frame count used for the clip preview.
    m.ParticleFrames = [] { return 500; };
    m.PageControl1Change(2);
    // Arguments are the page and the clip. The record points at that page's store, with ActionType
    // 13 and the clip index as sub-type.
    m.ApplyClip(0, 1);
    EXPECT_EQ(m.FParams.ClipStore, m.FClips[0].Store.get());
    EXPECT_EQ(Calls.Last().ActionType, 13);
    EXPECT_EQ(Calls.Last().SubType, 1);
    EXPECT_EQ(Calls.Last().Frames, 500);
    m.AddClipClick();
    EXPECT_EQ(Calls.Calls.back(), "CommitPreview 0");
}

TEST_F(HYModel, AForeignOrDamagedLibraryGivesAnEmptyPage)
{
    {
        TBlockStream store(Home.Dir() + "/ZE2.dat", false);
        // A single block that starts like a picture but stops two bytes in. The whole page stays
        // empty rather than holding a broken thumbnail.
        store.AddBlock(std::vector<uint8_t>{'B', 'M', 'P', 'S', 9, 0, 0, 0, 200, 0, 0, 0, 1, 2});
        store.SaveIndex();
    }
    THYFrmModel m(Calls, Home.Dir() + "/");
    EXPECT_TRUE(m.FClips[1].Thumbnails.empty());
}

TEST_F(HYModel, LanguageSwitchNamesTheEffectAgain)
{
    Model->ChooseEffect(THYMenuItem::Pic);
    // Item 5 gives SubType 6. The language update resets the combo to item 0 while the record
    // keeps 6.
    Model->cbb2Change(5);
    Model->UpdateLanguage();
    EXPECT_EQ(Model->EffectCaption(), "图文");
    EXPECT_EQ(Model->TransitionItem(), 0);
    EXPECT_EQ(Model->FParams.SubType, 6);
    Model->ChooseEffect(THYMenuItem::VMove, 0);
    Model->UpdateLanguage();
    EXPECT_EQ(Model->EffectCaption(), "");
}
