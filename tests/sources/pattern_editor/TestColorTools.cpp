// The pattern editor's colour tools: levels, exact replacement, channel swaps
// and grey with the box average, on whole frames and in region mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "TestBlockFixture.h"
#include "TestColorReference.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace glimora::test;

namespace {

struct TColorFixture : TBlockFixture {
    // One frame of the given pixels (red, green, blue), left to right.
    void OneFrame(const std::vector<TRGBBytes>& Pixels)
    {
        // TFrameData takes rows first and columns second, while NewPattern below takes width
        // first, so a row of n pixels is (1, n) here and (n, 1) there.
        auto f = std::make_unique<TFrameData>(1, int32_t(Pixels.size()));
        for (size_t x = 0; x < Pixels.size(); ++x)
            f->SetPixelRGB(0, int32_t(x), Pixels[x]);
        M.NewPattern(int32_t(Pixels.size()), 1);
        // The unique pointer gives up the frame only after NewPattern has set the pattern size;
        // Row later reads it back as frame 0.
        S().AddFrame(f.release());
    }
    // Reads frame 0 only, so the cases rely on OneFrame starting a new pattern each time rather
    // than adding frames to the old one.
    std::vector<TRGBBytes> Row()
    {
        std::vector<TRGBBytes> r;
        TFrameData* f = S().GetFrame(0);
        for (int32_t x = 0; x < f->Width; ++x)
            r.push_back(f->GetPixelRGB(0, x));
        return r;
    }
};

// TRGBBytes holds blue, green and red in that order, so this helper takes red first and stores the
// bytes reversed, the same byte order the plain loops below index.
TRGBBytes Rgb(uint8_t R, uint8_t G, uint8_t B) { return TRGBBytes{B, G, R}; }

TEST_F(TColorFixture, ColourCases)
{
    struct TCase {
        const char* Name;
        std::vector<TRGBBytes> Before;
        std::function<void(TFrameCreateModel&)> Act;
        std::vector<TRGBBytes> After;
    };
    // Levels scale each channel by level / 255: red 100 at level 128 gives 100 * 128 / 255 = 50.2,
    // stored as 50. ReplaceColor's colour values put red in the low byte, as the red to green case
    // shows, and a red of 254 is not an exact match so it stays. Swap modes 0 to 4 give RBG, GRB,
    // GBR, BGR and BRG. A GreyFrames size of 2 averages each pixel with the one on its left: (0 +
    // 90) / 2 = 45 and (90 + 180) / 2 = 135, while the first pixel has no left neighbour and keeps
    // 0.
    const std::vector<TCase> cases = {
        {"levels 255 keep everything", {Rgb(255, 7, 128), Rgb(1, 2, 3)},
         [](TFrameCreateModel& M) { M.AdjustChannels(255, 255, 255); }, {Rgb(255, 7, 128), Rgb(1, 2, 3)}},
        {"red level 128", {Rgb(255, 255, 255), Rgb(100, 9, 0)},
         [](TFrameCreateModel& M) { M.AdjustChannels(128, 255, 255); }, {Rgb(128, 255, 255), Rgb(50, 9, 0)}},
        {"levels 0 clear", {Rgb(255, 255, 255)}, [](TFrameCreateModel& M) { M.AdjustChannels(0, 255, 0); },
         {Rgb(0, 255, 0)}},
        {"only exact red is replaced", {Rgb(255, 0, 0), Rgb(254, 0, 0)},
         [](TFrameCreateModel& M) { M.ReplaceColor(0x0000FF, 0x00FF00, 0, 1); }, {Rgb(0, 255, 0), Rgb(254, 0, 0)}},
        {"RBG", {Rgb(10, 20, 30)}, [](TFrameCreateModel& M) { M.SwapChannels(0, 0, 1); }, {Rgb(10, 30, 20)}},
        {"GRB", {Rgb(10, 20, 30)}, [](TFrameCreateModel& M) { M.SwapChannels(1, 0, 1); }, {Rgb(20, 10, 30)}},
        {"GBR", {Rgb(10, 20, 30)}, [](TFrameCreateModel& M) { M.SwapChannels(2, 0, 1); }, {Rgb(30, 10, 20)}},
        {"BGR", {Rgb(10, 20, 30)}, [](TFrameCreateModel& M) { M.SwapChannels(3, 0, 1); }, {Rgb(30, 20, 10)}},
        {"BRG", {Rgb(10, 20, 30)}, [](TFrameCreateModel& M) { M.SwapChannels(4, 0, 1); }, {Rgb(20, 30, 10)}},
        {"grey of white, red, green, blue",
         {Rgb(255, 255, 255), Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255)},
         [](TFrameCreateModel& M) { M.GreyFrames(0, 1, 1); },
         {Rgb(255, 255, 255), Rgb(60, 60, 60), Rgb(173, 173, 173), Rgb(20, 20, 20)}},
        {"average of two", {Rgb(0, 0, 0), Rgb(90, 90, 90), Rgb(180, 180, 180)},
         [](TFrameCreateModel& M) { M.GreyFrames(0, 1, 2); }, {Rgb(0, 0, 0), Rgb(45, 45, 45), Rgb(135, 135, 135)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        OneFrame(c.Before);
        c.Act(M);
        EXPECT_EQ(Row(), c.After);
    }
}

TEST_F(TColorFixture, RangesAndRegionsLimitTheEdit)
{
    // The swap's last two arguments choose frames from the first up to but not including the
    // second. (1, 3) edits frames 1 and 2, so frames 0 and 3 keep a red of 10 and 40 while frames
    // 1 and 2 now hold 20 and 30 in blue.
    Frames(4);
    M.SwapChannels(3, 1, 3);
    EXPECT_EQ(PixelOf(S(), 0, 0, 0).R, 10);
    EXPECT_EQ(PixelOf(S(), 1, 0, 0).B, 20);
    EXPECT_EQ(PixelOf(S(), 2, 0, 0).B, 30);
    EXPECT_EQ(PixelOf(S(), 3, 0, 0).R, 40);
    Region();
    M.AdjustChannels(0, 0, 0);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"10/0", "0/0", "0/0", "40/0"}));
    // Frame 1 still has blue 20 at pixel (0, 0) after levels of zero, so the region set by
    // Region() leaves that pixel out of the edit.
    EXPECT_EQ(PixelOf(S(), 1, 0, 0).B, 20);
}

TEST_F(TColorFixture, FastAverageEqualsThePlainOneOnWholeFramesAndInRegionMode)
{
    // A fixed seed gives the same random frames on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Frames wider and narrower than the largest square.
    for (const auto& [w, h] : {std::pair{23, 17}, std::pair{4, 3}})
        for (const bool region : {false, true})
            for (int32_t expand = 0; expand <= 10; ++expand) {
                SCOPED_TRACE(std::to_string(w) + " wide, expand " + std::to_string(expand) +
                             (region ? " in region mode" : ""));
                M.NewPattern(w, h);
                Grid.FRegionMode = region;
                Grid.FSelectionVisible = region;
                // The selection fits inside 23 x 17 but runs past the right and bottom of the 4 x
                // 3 frame, so region mode is also checked with a selection cut by the frame edge.
                Grid.FSelectionCells = TRect{3, 2, 15, 11};
                auto f = std::make_unique<TFrameData>(h, w);
                for (size_t i = 0; i < f->ByteSize(); ++i)
                    f->Bits[i] = uint8_t(rng());
                // The copy is taken before the frame is handed to the pattern, so the reference
                // functions start from the same bytes the tool sees.
                std::unique_ptr<TFrameData> expected(f->Clone());
                S().AddFrame(f.release());
                ReferenceGrey(*expected, region ? Grid.FSelectionCells : expected->BoundsRect());
                // Sizes 0 and 1 mean grey only; the reference averages only from a box of 2
                // upward.
                if (expand > 1)
                    ReferenceAverage(*expected, expand);
                M.GreyFrames(0, 1, expand);
                TFrameData* got = S().GetFrame(0);
                ASSERT_EQ(got->ByteSize(), expected->ByteSize());
                // Comparing every byte also checks that pixels outside the region keep their
                // random values.
                EXPECT_EQ(std::memcmp(got->Bits, expected->Bits, got->ByteSize()), 0);
            }
}

// Swaps and levels go over 16, 32 or 64 pixels at a time with the pixels
// left over taken one by one: every width from 1 to 50, a long run and a few
// selections land the steps and the rest everywhere in a row, and the level
// frame holds every byte value in every channel.
TEST_F(TColorFixture, FastSwapsAndLevelsEqualThePlainLoops)
{
    // For each swap mode the old channel (red 0, green 1, blue 2) of the new red, green and blue.
    static constexpr int kModes[5][3] = {{0, 2, 1}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}};
    std::mt19937 rng(11);
    struct TEdit {
        std::string Name;
        std::function<void(TFrameCreateModel&)> Act;
        std::function<void(uint8_t*)> Plain;  // one pixel, bytes blue, green, red
    };
    std::vector<TEdit> edits;
    for (int mode = 0; mode < 5; ++mode)
        edits.push_back({"swap " + std::to_string(mode), [mode](TFrameCreateModel& M) { M.SwapChannels(mode, 0, 1); },
                         [mode](uint8_t* p) {
                             // Reading the bytes backwards puts the old channels in red, green,
                             // blue order for kModes. Mode 0 keeps red, takes the new green from
                             // the old blue and the new blue from the old green, so 10, 20, 30
                             // becomes 10, 30, 20.
                             const uint8_t old[3] = {p[2], p[1], p[0]};
                             p[2] = old[kModes[mode][0]];
                             p[1] = old[kModes[mode][1]];
                             p[0] = old[kModes[mode][2]];
                         }});
    for (const auto& levels : {std::array{128, 255, 0}, std::array{1, 254, 127}, std::array{200, 77, 300}}) {
        // Plain copies: clang 14 cannot capture structured bindings in a lambda.
        const int r = levels[0], g = levels[1], b = levels[2];
        edits.push_back({"levels " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b),
                         [r, g, b](TFrameCreateModel& M) { M.AdjustChannels(r, g, b); },
                         [r, g, b](uint8_t* p) {
                             // Levels are clamped to 0..255 here, so the level of 300 in the third
                             // set has to act as 255 in the tool for the bytes to match.
                             p[0] = uint8_t(MulDiv(p[0], std::clamp(b, 0, 255), 255));
                             p[1] = uint8_t(MulDiv(p[1], std::clamp(g, 0, 255), 255));
                             p[2] = uint8_t(MulDiv(p[2], std::clamp(r, 0, 255), 255));
                         }});
    }
    // Builds a W x H frame, applies the plain per-pixel edit to a copy over the selection or the
    // whole frame, runs the tool on the real frame and compares every byte.
    auto check = [&](int32_t W, int32_t H, const TRect* Selection, const TEdit& E, bool Ramp) {
        SCOPED_TRACE(E.Name + ", " + std::to_string(W) + " x " + std::to_string(H) + (Selection ? " in a region" : ""));
        M.NewPattern(W, H);
        Grid.FRegionMode = Selection != nullptr;
        Grid.FSelectionVisible = Selection != nullptr;
        if (Selection)
            Grid.FSelectionCells = *Selection;
        auto f = std::make_unique<TFrameData>(H, W);
        for (size_t i = 0; i < f->ByteSize(); ++i)
            f->Bits[i] = Ramp ? uint8_t(i / 3 + i % 3 * 85) : uint8_t(rng());
        std::unique_ptr<TFrameData> expected(f->Clone());
        S().AddFrame(f.release());
        const TRect area = Selection ? *Selection : expected->BoundsRect();
        // Clamping the area to the frame means a selection that reaches past the frame only edits
        // the part inside it.
        for (int32_t y = std::max(area.Top, 0); y < std::min(area.Bottom, H); ++y)
            for (int32_t x = std::max(area.Left, 0); x < std::min(area.Right, W); ++x)
                E.Plain(expected->PixelPtr(y, x));
        E.Act(M);
        TFrameData* got = S().GetFrame(0);
        ASSERT_EQ(got->ByteSize(), expected->ByteSize());
        EXPECT_EQ(std::memcmp(got->Bits, expected->Bits, got->ByteSize()), 0);
    };
    const TRect selections[] = {TRect{3, 1, 40, 3}, TRect{0, 0, 17, 2}, TRect{5, 2, 6, 3}};
    for (const TEdit& e : edits) {
        for (int32_t w = 1; w <= 50; ++w)
            check(w, 3, nullptr, e, false);
        check(203, 3, nullptr, e, false);  // whole rows run on: every width of step at once
        for (const TRect& r : selections)
            check(45, 4, &r, e, false);
        check(256, 2, nullptr, e, true);
    }
    // Every level on every channel over every byte value.
    for (int32_t level = 0; level < 256; ++level)
        check(256, 1, nullptr,
              {"level " + std::to_string(level), [level](TFrameCreateModel& M) { M.AdjustChannels(level, 255 - level, level ^ 0x55); },
               [level](uint8_t* p) {
                   // 255 - level and level ^ 0x55 each map 0..255 onto itself. Over the loop,
                   // every channel therefore meets every level, and the ramp frame gives each
                   // channel every byte value.
                   p[0] = uint8_t(MulDiv(p[0], level ^ 0x55, 255));
                   p[1] = uint8_t(MulDiv(p[1], 255 - level, 255));
                   p[2] = uint8_t(MulDiv(p[2], level, 255));
               }},
              true);
}

}  // namespace
