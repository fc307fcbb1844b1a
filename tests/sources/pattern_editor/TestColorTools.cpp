// The pattern editor's colour tools: levels, exact replacement, channel swaps
// and grey with the box average, on whole frames and in region mode.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "TestBlockFixture.h"
#include "TestColorReference.h"

using namespace glimora;
using namespace glimora::test;

namespace {

struct TColorFixture : TBlockFixture {
    // One frame of the given pixels (red, green, blue), left to right.
    void OneFrame(const std::vector<TRGBBytes>& Pixels)
    {
        auto f = std::make_unique<TFrameData>(1, int32_t(Pixels.size()));
        for (size_t x = 0; x < Pixels.size(); ++x)
            f->SetPixelRGB(0, int32_t(x), Pixels[x]);
        M.NewPattern(int32_t(Pixels.size()), 1);
        S().AddFrame(f.release());
    }
    std::vector<TRGBBytes> Row()
    {
        std::vector<TRGBBytes> r;
        TFrameData* f = S().GetFrame(0);
        for (int32_t x = 0; x < f->Width; ++x)
            r.push_back(f->GetPixelRGB(0, x));
        return r;
    }
};

TRGBBytes Rgb(uint8_t R, uint8_t G, uint8_t B) { return TRGBBytes{B, G, R}; }

TEST_F(TColorFixture, ColourCases)
{
    struct TCase {
        const char* Name;
        std::vector<TRGBBytes> Before;
        std::function<void(TFrameCreateModel&)> Act;
        std::vector<TRGBBytes> After;
    };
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
    Frames(4);
    M.SwapChannels(3, 1, 3);
    EXPECT_EQ(PixelOf(S(), 0, 0, 0).R, 10);
    EXPECT_EQ(PixelOf(S(), 1, 0, 0).B, 20);
    EXPECT_EQ(PixelOf(S(), 2, 0, 0).B, 30);
    EXPECT_EQ(PixelOf(S(), 3, 0, 0).R, 40);
    Region();
    M.AdjustChannels(0, 0, 0);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"10/0", "0/0", "0/0", "40/0"}));
    EXPECT_EQ(PixelOf(S(), 1, 0, 0).B, 20);
}

TEST_F(TColorFixture, FastAverageEqualsThePlainOneOnWholeFramesAndInRegionMode)
{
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
                Grid.FSelectionCells = TRect{3, 2, 15, 11};
                auto f = std::make_unique<TFrameData>(h, w);
                for (size_t i = 0; i < f->ByteSize(); ++i)
                    f->Bits[i] = uint8_t(rng());
                std::unique_ptr<TFrameData> expected(f->Clone());
                S().AddFrame(f.release());
                ReferenceGrey(*expected, region ? Grid.FSelectionCells : expected->BoundsRect());
                if (expand > 1)
                    ReferenceAverage(*expected, expand);
                M.GreyFrames(0, 1, expand);
                TFrameData* got = S().GetFrame(0);
                ASSERT_EQ(got->ByteSize(), expected->ByteSize());
                EXPECT_EQ(std::memcmp(got->Bits, expected->Bits, got->ByteSize()), 0);
            }
}

}  // namespace
