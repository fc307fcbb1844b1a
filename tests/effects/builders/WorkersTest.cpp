/*
 * Checks the frame builders of TZEZuzuda and its workers by turning each frame into a grid of
 * letters, one per palette colour with '.' where no colour has landed, and comparing the grids
 * with hand-traced animations. Each test makes its own TZEZuzuda, and one call returns a section
 * whose frames are read by index. The frame count is checked too, and a kind outside the range
 * gives an empty section. Setting FBaseFrame makes later builds start from that frame. FDuiCheng
 * is read back after a DuiChengFrames call to inspect the rings it laid out.
 */
#include <gtest/gtest.h>

#include <set>

#include "EffectsTestUtil.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// The TListFactoryScope member is constructed before each test body runs and destroyed after it,
// so every test gets its own scope.
class Workers : public ::testing::Test {
protected:
    TListFactoryScope Lists;
};

using TGrids = std::vector<std::vector<std::string>>;

// Renders every frame in index order, so a whole animation compares with one EXPECT_EQ; an empty
// section gives an empty list.
TGrids AllGrids(TSection& s)
{
    TGrids g;
    for (int i = 0; i < s.Count(); ++i)
        g.push_back(Grid(*s.GetFrame(i)));
    return g;
}

// Expected grids are written top row first, one string per row, so each literal reads like the
// frame.
std::vector<std::string> Rows(std::initializer_list<const char*> rows) { return {rows.begin(), rows.end()}; }

// TFrameData takes the height first. Letter - 'A' is the LetterColour index, so 'Z' gives index 25
// and reads back as 'Z' in a grid.
std::unique_ptr<TFrameData> Filled(int W, int H, char Letter)
{
    auto f = std::make_unique<TFrameData>(H, W);
    f->Fill(LetterColour(Letter - 'A'));
    return f;
}

TEST_F(Workers, MoveBandsLeaveTheirLastColourBehind)
{
    TZEZuzuda z;
    // Kind 0 at width 4, height 1: each colour enters at the right edge one frame after the one
    // before, every band moves a column left per frame, and the last colour C fills in behind; 4
    // columns plus 3 colours give 7 frames.
    const TGrids left = AllGrids(*z.MoveFrames(0, 4, LetterPalette("ABC"), 1));
    EXPECT_EQ(left, (TGrids{Rows({"...."}), Rows({"...A"}), Rows({"..AB"}), Rows({".ABC"}), Rows({"ABCC"}),
                            Rows({"BCCC"}), Rows({"CCCC"})}));
    // Kind 1 is the mirror: the colours enter at the left, so frame 3 reads CBA.
    const TGrids right = AllGrids(*z.MoveFrames(1, 4, LetterPalette("ABC"), 1));
    EXPECT_EQ(right[3], Rows({"CBA."}));
    EXPECT_EQ(right.back(), Rows({"CCCC"}));

    // For kinds 0 and 1 the count is the width plus the palette size (10 + 4 = 14), for 2 and 3
    // the height plus it (5 + 4 = 9); kind 8 gives no frames.
    struct TCase {
        int Kind, W, H, Count;
    } cases[] = {
        {0, 10, 5, 14}, {1, 10, 5, 14}, {2, 10, 5, 9}, {3, 10, 5, 9}, {4, 10, 5, 24},
        {5, 10, 5, 24}, {6, 5, 10, 19}, {7, 5, 10, 19}, {8, 10, 5, 0},
    };
    for (const TCase& c : cases) {
        auto s = z.MoveFrames(c.Kind, c.W, LetterPalette("ABCD"), c.H);
        ASSERT_EQ(s->Count(), c.Count) << c.Kind;
        // An empty section has no last frame to read.
        if (c.Count == 0)
            continue;
        // Every band has passed: the last colour everywhere.
        EXPECT_EQ(Grid(*s->GetFrame(c.Count - 1)), std::vector<std::string>(size_t(c.H), std::string(size_t(c.W), 'D')))
            << c.Kind;
    }
}

TEST_F(Workers, BuildsStartFromTheBaseFrameOrBlack)
{
    TZEZuzuda z;
    // Two builds of the same kind on one TZEZuzuda give the same frames, and the first frame
    // lights only the bottom-right corner.
    const TGrids first = AllGrids(*z.MoveFrames(4, 6, LetterPalette("ABC"), 3));
    const TGrids second = AllGrids(*z.MoveFrames(4, 6, LetterPalette("ABC"), 3));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first[0], Rows({"......", "......", ".....A"}));

    auto base = Filled(6, 3, 'Z');
    // FBaseFrame holds a plain pointer to base, so base must outlive every build below; each
    // build's first frame then shows the base's 'Z' at the top-left instead of '.'.
    z.FBaseFrame = base.get();
    struct TCase {
        const char* Name;
        // A std::function lets builders with different parameter lists share one table; the
        // lambdas capture z by reference and so see the base frame set above.
        std::function<std::unique_ptr<TSection>()> Build;
    } cases[] = {
        {"move", [&] { return z.MoveFrames(0, 6, LetterPalette("AB"), 3); }},
        {"jiaocuo", [&] { return z.JiaoCuoFrames(0, 6, LetterPalette("AB"), 3); }},
        {"vmove", [&] { return z.VMoveFrames(0, 6, LetterPalette("AB"), 3); }},
        {"fangguang", [&] { return z.FangGuangFrames(4, 6, LetterPalette("AB"), 3); }},
        {"jianbian", [&] { return z.JianBianFrames(0, 6, LetterPalette("AB"), 4, 3); }},
    };
    for (const TCase& c : cases) {
        auto s = c.Build();
        ASSERT_GT(s->Count(), 0) << c.Name;
        EXPECT_EQ(Grid(*s->GetFrame(0))[0][0], 'Z') << c.Name;
    }
}

TEST_F(Workers, DuiChengMirrorsHalves)
{
    TZEZuzuda z;
    // Width 9 splits into two 4-column halves and one spare column: 4 + 3 colours give 7 frames,
    // and frame 2 shows the same bands mirrored about the middle of the first eight columns.
    auto s = z.DuiChengFrames(0, 9, LetterPalette("ABC"), 2);
    ASSERT_EQ(s->Count(), 4 + 3);
    EXPECT_EQ(Grid(*s->GetFrame(2)), Rows({"..ABBA...", "..ABBA..."}));
    // The odd ninth column is never drawn in any frame.
    for (int i = 0; i < s->Count(); ++i)
        for (const std::string& row : Grid(*s->GetFrame(i)))
            EXPECT_EQ(row[8], '.');
    auto in = z.DuiChengFrames(1, 9, LetterPalette("ABC"), 2);
    // The half goes to the right part, five columns wide: its last is black.
    EXPECT_EQ(Grid(*in->GetFrame(2))[0], "BA....AB.");
    // Kinds 2 and 3 do the same on rows: height 5 gives two 2-row halves and a last row left
    // black.
    auto down = z.DuiChengFrames(2, 1, LetterPalette("AB"), 5);
    EXPECT_EQ(Grid(*down->GetFrame(2)), Rows({"A", "B", "B", "A", "."}));
    auto up = z.DuiChengFrames(3, 1, LetterPalette("AB"), 5);
    EXPECT_EQ(Grid(*up->GetFrame(2)), Rows({"B", "A", "A", "B", "."}));
    // In kind 3 the first colour appears at rows 0 and 3, the outer rows of the two halves.
    EXPECT_EQ(Grid(*up->GetFrame(1)), Rows({"A", ".", ".", "A", "."}));
    EXPECT_EQ(z.DuiChengFrames(6, 9, LetterPalette("ABC"), 2)->Count(), 0);

    // Diagonal bands: every ring's pixels turned half about the centre are
    // in the ring too, and the corners come first (kind 5) or last (4).
    for (int kind : {4, 5}) {
        auto d = z.DuiChengFrames(kind, 7, LetterPalette("AB"), 5);
        // FRings comes from the DuiChengFrames call just made, so it describes this kind at 7 x 5;
        // 5 rings plus 2 colours give 7 frames.
        const TRingList& rings = z.FDuiCheng->FRings;
        ASSERT_EQ(rings.size(), 5u);
        EXPECT_EQ(d->Count(), 5 + 2);
        for (const auto& ring : rings) {
            std::set<std::pair<int, int>> pts;
            for (const TPoint& p : ring)
                pts.insert({p.X, p.Y});
            // (6 - x, 4 - y) is (x, y) turned half a turn about the centre of the 7 x 5 grid.
            for (const auto& [x, y] : pts)
                EXPECT_TRUE(pts.count({6 - x, 4 - y}));
        }
        // Index of the ring holding (x, y), or -1 when no ring holds it.
        auto ringOf = [&](int x, int y) {
            for (size_t k = 0; k < rings.size(); ++k)
                for (const TPoint& p : rings[k])
                    if (p.X == x && p.Y == y)
                        return int(k);
            return -1;
        };
        // Kind 5 reaches the corner (0, 0) in an earlier ring than the inner pixel (2, 1); kind 4
        // reaches it later.
        EXPECT_EQ(ringOf(0, 0) < ringOf(2, 1), kind == 5) << kind;
        EXPECT_EQ(ringOf(0, 0), ringOf(6, 4));
        EXPECT_EQ(Grid(*d->GetFrame(d->Count() - 1))[0][0], 'B');
    }
}

TEST_F(Workers, JiaoCuoRowsRunBothWays)
{
    TZEZuzuda z;
    // Width 5, height 3: the rows alternate, rows 0 and 2 entering from the right and row 1 from
    // the left; 5 columns plus 2 colours give 7 frames.
    auto s = z.JiaoCuoFrames(0, 5, LetterPalette("AB"), 3);
    ASSERT_EQ(s->Count(), 7);
    EXPECT_EQ(Grid(*s->GetFrame(1)), Rows({"...AB", "BA...", "...AB"}));
    EXPECT_EQ(Grid(*s->GetFrame(6)), Rows({"BBBBB", "BBBBB", "BBBBB"}));
    // Kind 1 does the same on columns: column 1 enters from the top and column 0 from the bottom,
    // and 4 rows plus 2 colours give 6 frames.
    auto c = z.JiaoCuoFrames(1, 2, LetterPalette("AB"), 4);
    ASSERT_EQ(c->Count(), 6);
    EXPECT_EQ(Grid(*c->GetFrame(1)), Rows({".B", ".A", "A.", "B."}));
    EXPECT_EQ(z.JiaoCuoFrames(2, 5, LetterPalette("AB"), 3)->Count(), 0);
}

TEST_F(Workers, VMoveChevrons)
{
    TZEZuzuda z;
    // Height 5: a strip of 2 + 2 columns; the middle row leads.
    auto s = z.VMoveFrames(0, 6, LetterPalette("AB"), 5);
    // The width plus the strip's 4 columns: 6 + 4 = 10 frames.
    ASSERT_EQ(s->Count(), 6 + 4);
    // Drawn from one column in, leaving the last colour behind.
    EXPECT_EQ(Grid(*s->GetFrame(0)), Rows({"......", "......", ".....A", "......", "......"}));
    // By frame 3 the middle row has run two columns further than the top and bottom rows, making
    // the point of the chevron.
    EXPECT_EQ(Grid(*s->GetFrame(3)), Rows({"....AB", "...ABB", "..ABBB", "...ABB", "....AB"}));
    auto r = z.VMoveFrames(1, 6, LetterPalette("AB"), 5);
    EXPECT_EQ(Grid(*r->GetFrame(7)), Rows({"BBBA..", "BBBBA.", "BBBBBA", "BBBBA.", "BBBA.."}));
    // Kind 2 runs upward with the middle column leading; height 6 gives 6 + 3 = 9 frames.
    auto up = z.VMoveFrames(2, 3, LetterPalette("AB"), 6);
    ASSERT_EQ(up->Count(), 6 + 3);
    EXPECT_EQ(Grid(*up->GetFrame(2)), Rows({"...", "...", "...", ".A.", "ABA", "BBB"}));
    // Kind 4 is outside the range and gives no frames.
    EXPECT_EQ(z.VMoveFrames(4, 6, LetterPalette("AB"), 5)->Count(), 0);
}

TEST_F(Workers, FangGuangRingsThenTheColoursLeave)
{
    TZEZuzuda z;
    // A 6 x 4 frame has two rings, the inner 4 x 2 block and the border; the colours start in the
    // inner ring and move out one ring per frame, leaving the last colour, so 2 rings plus 3
    // colours give 5 frames and the last two are equal.
    auto s = z.FangGuangFrames(4, 6, LetterPalette("ABC"), 4);
    ASSERT_EQ(s->Count(), 2 + 3);
    const TGrids g = AllGrids(*s);
    EXPECT_EQ(g[0], Rows({"......", ".AAAA.", ".AAAA.", "......"}));
    EXPECT_EQ(g[1], Rows({"AAAAAA", "ABBBBA", "ABBBBA", "AAAAAA"}));
    EXPECT_EQ(g[2], Rows({"BBBBBB", "BCCCCB", "BCCCCB", "BBBBBB"}));
    EXPECT_EQ(g[3], Rows({"CCCCCC", "CCCCCC", "CCCCCC", "CCCCCC"}));
    EXPECT_EQ(g[4], g[3]);
    EXPECT_EQ(z.FangGuangFrames(6, 6, LetterPalette("ABC"), 4)->Count(), 0);
}

TEST_F(Workers, XuanZhuanGroupsTurn)
{
    TZEZuzuda z;
    const TColorArray palette = LetterPalette("ABCDEFGH");
    for (int kind = 0; kind < 4; ++kind) {
        // The arguments are kind, width, palette, frame count and height; with eight colours the
        // frames repeat every 8, so frames 3 and 11 match while neighbouring frames differ.
        auto s = z.XuanZhuanFrames(kind, 12, palette, 100, 10);
        ASSERT_EQ(s->Count(), 100) << kind;
        EXPECT_EQ(FrameBytes(*s->GetFrame(3)), FrameBytes(*s->GetFrame(11))) << kind;
        EXPECT_NE(FrameBytes(*s->GetFrame(3)), FrameBytes(*s->GetFrame(4))) << kind;
        // Groups gives one group index per pixel, row by row, for width 12 and height 10 in 8
        // groups; each kind must use more than 4 of them and stay inside 0..7.
        const auto groups = ZOZIdodEreva::Groups(kind, 12, 10, 8);
        std::set<int> seen(groups.begin(), groups.end());
        EXPECT_GT(seen.size(), 4u) << kind;
        EXPECT_GE(*seen.begin(), 0);
        EXPECT_LT(*seen.rbegin(), 8);
    }
    // Kind 2 turns the other way to kind 3: a pixel's colour steps back.
    auto two = z.XuanZhuanFrames(2, 12, palette, 3, 10);
    auto three = z.XuanZhuanFrames(3, 12, palette, 3, 10);
    // LetterOf takes the row first, so this is the top-right pixel. In both kinds its letter moves
    // one palette place per frame, modulo 8, but the two kinds start it on different letters.
    const char a2 = LetterOf(*two->GetFrame(0), 0, 11), b2 = LetterOf(*two->GetFrame(1), 0, 11);
    const char a3 = LetterOf(*three->GetFrame(0), 0, 11), b3 = LetterOf(*three->GetFrame(1), 0, 11);
    EXPECT_EQ((b2 - a2 + 8) % 8, 1);
    EXPECT_EQ((b3 - a3 + 8) % 8, 1);
    EXPECT_NE(a2, a3);
    // Sector groups about the centre: right of it group 0, below it group 2
    // of 8 (the angle grows clockwise on the screen).
    const auto g = ZOZIdodEreva::Groups(2, 12, 10, 8);
    // Row 5, column 11 lies right of the centre; row 9, column 6 lies below it.
    EXPECT_EQ(g[5 * 12 + 11], 0);
    EXPECT_EQ(g[9 * 12 + 6], 2);
    EXPECT_EQ(z.XuanZhuanFrames(4, 12, palette, 10, 10)->Count(), 0);
}

TEST_F(Workers, JianBianFades)
{
    TZEZuzuda z;
    // Kind 1 without a base frame gives no frames; the arguments are kind, width, palette, step
    // count and height.
    EXPECT_EQ(z.JianBianFrames(1, 4, LetterPalette("AB"), 10, 3)->Count(), 0);
    // Kind 5 gives one flat frame per colour; the step count 10 plays no part here.
    auto colours = z.JianBianFrames(5, 2, LetterPalette("ABC"), 10, 1);
    EXPECT_EQ(AllGrids(*colours), (TGrids{Rows({"AA"}), Rows({"BB"}), Rows({"CC"})}));
    EXPECT_EQ(z.JianBianFrames(2, 2, LetterPalette("ABC"), 10, 1)->Count(), 0);

    TFrameData base(1, 2);
    base.SetPixelColor(0, 0, RGB(200, 100, 0));
    base.SetPixelColor(0, 1, RGB(10, 255, 51));
    z.FBaseFrame = &base;
    // Kind 1 fades the base towards black: frame k keeps (3 - k) / 4 of each byte, rounded to
    // nearest with halves up, so 200 becomes 150 in frame 0, 255 becomes 127.5 and so 128 in frame
    // 1, and frame 3 is black.
    auto out = z.JianBianFrames(1, 2, LetterPalette("A"), 4, 1);
    ASSERT_EQ(out->Count(), 4);
    EXPECT_EQ(out->GetFrame(0)->GetPixelColor(0, 0), RGB(150, 75, 0));
    EXPECT_EQ(out->GetFrame(1)->GetPixelColor(0, 1), RGB(5, 128, 26));
    EXPECT_EQ(out->GetFrame(3)->GetPixelColor(0, 0), RGB(0, 0, 0));
    // Kind 0 moves towards white: frame k goes k / 4 of the way to 255, so frame 0 is the base,
    // 200 reaches 227.5 and so 228 in frame 2, and 51 reaches 204 in frame 3, which is not yet
    // white.
    auto up = z.JianBianFrames(0, 2, LetterPalette("A"), 4, 1);
    ASSERT_EQ(up->Count(), 4);
    EXPECT_EQ(up->GetFrame(0)->GetPixelColor(0, 0), RGB(200, 100, 0));
    EXPECT_EQ(up->GetFrame(2)->GetPixelColor(0, 0), RGB(228, 178, 128));
    EXPECT_EQ(up->GetFrame(3)->GetPixelColor(0, 1), RGB(194, 255, 204));
}

TEST_F(Workers, YingfuAndAppending)
{
    TZEZuzuda z;
    // YingfuFrames must start THYYingfu::Build from FRandState: the worker run directly from state
    // 5 gives the same 30 frames byte for byte.
    z.FRandState = 5;
    auto s = z.YingfuFrames(2, TRect{0, 0, 6, 4}, LetterPalette("ABC"), 30);
    THYYingfu w;
    int32_t state = 5;
    auto expected = w.Build(2, TRect{0, 0, 6, 4}, LetterPalette("ABC"), 30, state);
    ASSERT_EQ(s->Count(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(FrameBytes(*s->GetFrame(i)), FrameBytes(*expected->GetFrame(i)));

    TSection scene;
    scene.AddFrame(Filled(6, 4, 'Z').release());
    // AppendFrames puts the section's frames after the scene's one frame; the last of them stays
    // readable after s is destroyed.
    TZEZuzuda::AppendFrames(scene, *s);
    const std::vector<uint8_t> last = FrameBytes(*s->GetFrame(29));
    s.reset();
    ASSERT_EQ(scene.Count(), 31);
    EXPECT_EQ(FrameBytes(*scene.GetFrame(30)), last);
}

}  // namespace
