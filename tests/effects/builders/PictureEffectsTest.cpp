// The slideshow and the clip player through the effect factory.
#include <gtest/gtest.h>

#include <filesystem>

#include "EffectsTestUtil.h"
#include "FreshHome.h"
#include "data/block_store/BlockFile.h"
#include "data/frames/FrameDataStreams.h"
#include "effects/builders/ZEZuzuda.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Fixture for every test below; its only state is lists, which lives for the length of each test.
class PictureEffects : public ::testing::Test {
protected:
    TListFactoryScope lists;
};

// Full path of a file in the pictures folder under GLIMORA_FIXTURES.
std::string Picture(const std::string& name) { return std::string(GLIMORA_FIXTURES) + "/pictures/" + name; }

// A picture as the 8 x 6 slideshow shows it whole: the file at its own size.
std::vector<uint8_t> Whole(const std::string& name)
{
    // A one-step bitmap effect at 8 x 6 renders the finished picture as frame 1. The slideshow's
    // last frame of each picture is compared with this.
    TBitmapEffect e;
    e.SetSize(8, 6);
    e.SetSteps(1);
    e.SetIncrement(1);
    e.LoadFromFile(Picture(name));
    // TFrameData takes rows first: 6 rows of 8 pixels.
    TFrameData f(6, 8);
    Bitmap32ToFrameData(e.GetFrame(1), f);
    return FrameBytes(f);
}

// Three bytes per pixel, all zero, matching FrameBytes of an 8 x 6 frame.
std::vector<uint8_t> Black() { return std::vector<uint8_t>(8 * 6 * 3, 0); }

std::unique_ptr<TActionSection> Slideshow(const std::vector<std::string>& files, int frames, int kind)
{
    // Static, so the address given to Pictures still points at live names after this function
    // returns. Each call clears it, so only one slideshow's names are held at a time.
    static std::vector<std::string> names;
    names.clear();
    for (const std::string& f : files)
        names.push_back(Picture(f));
    TZEZuzudaEX f;
    f.Pictures = &names;
    f.Length = frames;
    return f.CreateSection(10, kind, 8, 6, LetterPalette("A"));
}

// A reference dynamic_cast throws std::bad_cast if the section's action is not a TPicAction.
TPicAction& Pic(TActionSection& s) { return dynamic_cast<TPicAction&>(*s.Action()); }

}  // namespace

TEST_F(PictureEffects, EachPictureTakesItsFramesAndEndsWhole)
{
    // With Length 0 each of the three pictures takes 100 frames, 300 in all.
    auto s = Slideshow({"rgb.bmp", "grey.png", "palette.png"}, 0, 18);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Count(), 300);
    const auto rgb = Whole("rgb.bmp"), grey = Whole("grey.png"), palette = Whole("palette.png");
    for (int i = 0; i < 300; ++i) {
        const auto frame = FrameBytes(*s->GetFrame(i));
        // FCurrent is the picture being shown: frame 150 gives 150 / 100 = 1, the grey one.
        EXPECT_EQ(Pic(*s).FCurrent, i / 100);
        if (i == 99) {
            EXPECT_EQ(frame, rgb);
        }
        if (i == 100) {
            EXPECT_NE(frame, grey) << "picture 1 comes in over picture 0";
        }
        if (i == 199) {
            EXPECT_EQ(frame, grey);
        }
        if (i == 299) {
            EXPECT_EQ(frame, palette);
        }
    }

    // One picture: its frames, coming in over black.
    auto one = Slideshow({"rgb.bmp"}, 40, 18);
    // A Length of 40 replaces the 100-frame share. Frame 0 is all black and frame 39 is the
    // finished picture.
    ASSERT_EQ(one->Count(), 40);
    EXPECT_EQ(FrameBytes(*one->GetFrame(0)), Black());
    EXPECT_EQ(FrameBytes(*one->GetFrame(39)), rgb);

    // Replayed after a reset, the show starts from black again.
    one->GetFrame(39);
    // Frame 39 leaves the action at the end of the show, and Reset must bring back the black
    // start.
    Pic(*one).Reset();
    EXPECT_EQ(FrameBytes(*one->GetFrame(0)), Black());

    // With no pictures the factory gives no section.
    EXPECT_EQ(Slideshow({}, 10, 1), nullptr);
}

TEST_F(PictureEffects, RandomTransitionsChangeOnlyAtTheLastFrameOfAPicture)
{
    // Drives a TPicAction directly: four pictures of 10 frames, 40 in all. It records every
    // transition index the action switches to, and every rendered frame.
    auto run = [](int32_t seed) {
        TPicAction a(8, 6);
        a.SetRandSeed(seed);
        a.FLength = 10;
        for (const char* f : {"rgb.bmp", "grey.png", "palette.png", "rgb.bmp"})
            a.FPictures.push_back(Picture(f));
        a.Init(0);
        std::vector<int> picks{a.FEffect->EffectIndex()};
        std::vector<std::vector<uint8_t>> frames;
        TBitmap32 target(8, 6);
        TFrameData f(6, 8);
        for (int i = 0; i < a.FrameCount(); ++i) {
            a.RenderFrame(target, i);
            Bitmap32ToFrameData(target, f);
            frames.push_back(FrameBytes(f));
            // A change is allowed only on frames 9, 19 or 29, the last frame of a picture.
            if (int(a.FEffect->EffectIndex()) != picks.back()) {
                EXPECT_EQ(i % 10, 9) << "a new transition only for the next picture";
                picks.push_back(a.FEffect->EffectIndex());
            }
        }
        return std::pair{picks, frames};
    };
    // Two runs with seed 1234 must agree in both picks and pixels, while seed 99 must pick
    // differently.
    const auto a = run(1234), b = run(1234), c = run(99);
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    // The first pick plus at least two changes over the four pictures.
    EXPECT_GE(a.first.size(), 3u);
    EXPECT_NE(a.first, c.first);
    for (int pick : a.first)
        EXPECT_TRUE(pick >= 1 && pick <= 45) << pick;
}

TEST_F(PictureEffects, ABrokenPictureRaisesOnceAndTheShowGoesOn)
{
    // Five frames per picture: frames 0 to 4 show rgb, 5 to 9 the truncated file, and 10 to 14
    // grey.
    auto s = Slideshow({"rgb.bmp", "truncated.png", "grey.png"}, 5, 18);
    ASSERT_EQ(s->Count(), 15);
    const auto rgb = Whole("rgb.bmp"), grey = Whole("grey.png");
    int errors = 0;
    // Two rounds with a Reset before each. The error is counted over both rounds, so the broken
    // file may raise only once, on frame 5 of the first round.
    for (int round = 0; round < 2; ++round) {
        Pic(*s).Reset();
        for (int i = 0; i < 15; ++i) {
            try {
                const auto frame = FrameBytes(*s->GetFrame(i));
                // The broken picture's remaining frames keep showing the picture before it.
                if (i >= 6 && i < 10) {
                    EXPECT_EQ(frame, rgb) << "the picture before it stays";
                }
                if (i == 14) {
                    EXPECT_EQ(frame, grey);
                }
            } catch (const Exception& e) {
                ++errors;
                EXPECT_EQ(i, 5);
                EXPECT_NE(std::string(e.what()).find("PNG"), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_EQ(errors, 1);
}

namespace {

// A clip of Count frames of 4 x 3, frame i's pixel (x, y) of colour
// (10i + x, 20y, 7).
std::unique_ptr<TFrameData> ClipFrame(int i)
{
    // Rows first: 3 rows of 4 pixels. The pixel bytes change with frame, column and row, so every
    // frame and every pixel can be told apart.
    auto f = std::make_unique<TFrameData>(3, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            f->SetPixelRGB(y, x, TRGBBytes{7, uint8_t(20 * y), uint8_t(10 * i + x)});
    return f;
}

std::vector<uint8_t> ClipStream(int count)
{
    TMemoryStream m;
    TFrameStreamHeader h;
    h.Width = 4;
    h.Height = 3;
    h.FrameCount = uint32_t(count);
    // Written first to take the header's place; BodySize is not known yet.
    h.Write(m);
    {
        // The compression stream lives in its own block, so it is finished and destroyed before
        // the stream's size is read below.
        TZCompressionStream z(&m, false);
        for (int i = 0; i < count; ++i) {
            const auto f = ClipFrame(i);
            z.WriteBuffer(f->Bits, int64_t(f->ByteSize()));
        }
        z.Finish();
    }
    // Rewinds and writes the header again, now with BodySize set to the total size minus the
    // header's size.
    m.SetPosition(0);
    h.BodySize = uint32_t(m.Size() - TFrameStreamHeader::Size);
    h.Write(m);
    return m.Bytes();
}

// Clip frame i doubled into an 8 x 6 area at (2, 1) of a 12 x 8 frame.
std::vector<uint8_t> Shown(int i)
{
    const auto clip = ClipFrame(i);
    TFrameData f(8, 12);
    // Each clip pixel (x, y) fills the 2 x 2 block at (2 + 2x, 1 + 2y); clip pixel (1, 0) covers
    // columns 4 and 5 of rows 1 and 2.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            f.SetPixelRGB(y + 1, x + 2, clip->GetPixelRGB(y / 2, x / 2));
    return FrameBytes(f);
}

}  // namespace

TEST_F(PictureEffects, ClipsPlayInOrderAndStartOverAtFrameZero)
{
    TFreshHome home;
    const std::string file = home.Dir() + "/clips.blk";
    {
        TBlockStream w(file, false);
        // Block 0 is a three-frame clip, and block 1 is 40 bytes that are not a clip.
        w.AddBlock(ClipStream(3));
        w.AddBlock(std::vector<uint8_t>(40, 0x5A));  // not a clip
        w.SaveIndex();
    }
    // Reopened with true after the writer's block has saved the index and closed.
    TBlockStream store(file, true);
    ASSERT_EQ(store.Count(), 2);
    TZEZuzudaEX f;
    f.ClipStore = &store;
    // Rect(2, 1, 10, 7) is an 8 x 6 area in the 12 x 8 frame, twice the clip's 4 x 3 size.
    f.Area = Rect(2, 1, 10, 7);
    // The kind selects a block in the store: kind 0 is the clip.
    auto s = f.CreateSection(13, 0, 12, 8, {});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Count(), 3);
    // Two rounds: after frame 2, asking for frame 0 starts the clip over.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FrameBytes(*s->GetFrame(i)), Shown(i)) << round << " " << i;
    // Past its end the clip holds its last frame.
    EXPECT_EQ(FrameBytes(*s->GetFrame(3)), Shown(2));
    EXPECT_EQ(FrameBytes(*s->GetFrame(0)), Shown(0));

    // Kinds past the last block or below zero give empty sections. Kind 1, the block that is not a
    // clip, raises an Exception, and without a store there is nothing to play.
    EXPECT_EQ(f.CreateSection(13, 2, 12, 8, {})->Count(), 0);
    EXPECT_EQ(f.CreateSection(13, -1, 12, 8, {})->Count(), 0);
    EXPECT_THROW(f.CreateSection(13, 1, 12, 8, {}), Exception);
    f.ClipStore = nullptr;
    EXPECT_EQ(f.CreateSection(13, 0, 12, 8, {})->Count(), 0);
}
