/*
 * Tests the layer strip state and the TLayerDisplay widget. The strip state is built by Strip and
 * attached to a TFrameDataLayers stack filled by AddLayer. Its tests cover paging the visible
 * columns to the current frame, caching which frames have content, and read-ahead.
 * TCountingSection counts GetFrame calls, so these tests can show that the strip never fetches
 * frames to answer these queries. The widget tests check mouse paging past the left edge and the
 * pixels of the ruler, cells, marker and grid.
 */
#include <gtest/gtest.h>

#include "WidgetTestUtil.h"
#include "controls/LayerDisplay.h"
#include "data/frames/FrameDataUnit.h"

using namespace glimora;

namespace {

// A section that counts how often its frames are fetched.
class TCountingSection : public TSection {
public:
    int Fetches = 0;
    // GetFrame counts the call, then defers to the base section, so frames are returned unchanged.
    TFrameData* GetFrame(int Index) override
    {
        ++Fetches;
        return TSection::GetFrame(Index);
    }
};

// AddLayer makes one layer with one section of Frames empty 2 x 2 frames. It returns the section
// so a test can read its Fetches count.
TCountingSection* AddLayer(TFrameDataLayers& Stack, int Frames)
{
    auto* layer = new TFrameDataLayer;
    auto* s = new TCountingSection;
    for (int i = 0; i < Frames; ++i)
        s->AddFrame(new TFrameData(2, 2));
    layer->AddSection(s);
    Stack.AddLayer(layer);
    return s;
}

TLayerStripState Strip(int Width)
{
    TLayerStripState s;
    s.SetWidth(Width);
    return s;
}

}  // namespace

TEST(LayerStrip, PagesToTheCurrentFrame)
{
    // A width of 505 holds 49 frame columns. Setting frame 60 lies past the first page (0..48), so
    // the strip pages to first frame 49, firing OnFrameChange and OnScroll once each.
    TLayerStripState s = Strip(505);
    EXPECT_EQ(s.VisibleCount(), 49);
    int changes = 0, scrolls = 0;
    s.OnFrameChange = [&] { ++changes; };
    s.OnScroll = [&] { ++scrolls; };
    EXPECT_TRUE(s.SetFrameIndex(60));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s.FirstFrame(), 49);
    // Frame 49 is already on the current page. SetFrameIndex returns false and does not scroll, so
    // its result tracks whether the page moved.
    EXPECT_FALSE(s.SetFrameIndex(49));
    EXPECT_EQ(s.FirstFrame(), 49);
    EXPECT_EQ(scrolls, 1);
    // A negative index is clamped to 0, and the page follows back to 0.
    s.SetFrameIndex(-3);
    EXPECT_EQ(s.FrameIndex(), 0);
    EXPECT_EQ(s.FirstFrame(), 0);

    // Narrower than two columns: the index moves, the page cannot.
    TLayerStripState narrow = Strip(15);
    EXPECT_EQ(narrow.VisibleCount(), 0);
    EXPECT_FALSE(narrow.SetFrameIndex(7));
    EXPECT_EQ(narrow.FrameIndex(), 7);
}

TEST(LayerStrip, CacheKeepsTheNewestTwoPagesWithoutFetchingFrames)
{
    TFrameDataLayers stack;
    // A query for each of 150 frames finds no content. Afterwards only the 99 newest frames, 51 to
    // 149, stay cached, and no frame was fetched.
    TCountingSection* s = AddLayer(stack, 200);
    TLayerStripState strip = Strip(505);
    strip.Layers = &stack;
    strip.SetLayerCount(1);
    for (int f = 0; f < 150; ++f)
        EXPECT_FALSE(strip.FrameHasContent(0, f));
    std::vector<int32_t> kept = strip.CachedFrames(0);
    ASSERT_EQ(kept.size(), 99u);
    EXPECT_EQ(kept.front(), 51);
    EXPECT_EQ(kept.back(), 149);
    EXPECT_EQ(s->Fetches, 0);
    // Layer indexes outside the stack, 3 and -1, report no content.
    EXPECT_FALSE(strip.FrameHasContent(3, 0));
    EXPECT_FALSE(strip.FrameHasContent(-1, 0));
}

TEST(LayerStrip, ReadsAheadOnePageAndWrapsPastTheEnd)
{
    TFrameDataLayers stack;
    AddLayer(stack, 60);
    TLayerStripState strip = Strip(505);
    strip.Layers = &stack;
    strip.SetLayerCount(1);
    // With 60 frames and the page at 0, read-ahead caches the next page, which begins at frame 49.
    strip.FrameHasContent(0, 0);
    strip.ReadAhead();
    EXPECT_TRUE(strip.IsCached(0, 49));
    // Frame 20 is still on page 0. A second read-ahead runs past frame 59 and wraps to the start,
    // so frame 9 ends up cached.
    strip.SetFrameIndex(20);
    strip.ReadAhead();
    EXPECT_TRUE(strip.IsCached(0, 9));
}

TEST(LayerDisplay, MouseDragsPageBackOnlyPastTheLeftEdge)
{
    struct {
        int FirstFrame, ToX, Frame, First;
    } cases[] = {{49, -2, 49, 49}, {49, -12, 48, 0}, {0, -12, 0, 0}};
    for (auto c : cases) {
        TLayerDisplay d;
        d.resize(505, 62);
        d.SetFirstFrame(c.FirstFrame);
        Press(&d, {105, 30});
        MoveTo(&d, {c.ToX, 30}, Qt::LeftButton);
        Release(&d, {c.ToX, 30});
        EXPECT_EQ(d.FrameIndex(), c.Frame) << c.FirstFrame << " " << c.ToX;
        EXPECT_EQ(d.FirstFrame(), c.First) << c.FirstFrame << " " << c.ToX;
    }
}

TEST(LayerDisplay, DrawsRulerCellsMarkerAndGrid)
{
    TFrameDataLayers stack;
    TCountingSection* s = AddLayer(stack, 7);
    TLayerDisplay d;
    // Cells are 10 pixels wide. Frames 0 to 6 fill x 0..69, frame 3 at x 35 is drawn in red as the
    // current frame, and x 75 is background. A grid line sits at x 10, between columns.
    d.BackgroundColor = RGB(0xC0, 0xC0, 0xC0);
    d.resize(505, 62);
    d.SetLayers(&stack);
    d.SetLayerCount(1);
    d.SetFrameIndex(3);
    d.Paint();
    const TBitmap32& b = d.Buffer();
    const TColor32 empty = Color32(d.EmptyColor), bg = Color32(d.BackgroundColor);
    // Cells of the 7 frames (frame 3 marked), background after them.
    EXPECT_EQ(b.Pixel(5, 30), empty);
    EXPECT_EQ(b.Pixel(35, 30), 0xFFFF0000u);
    EXPECT_EQ(b.Pixel(65, 30), empty);
    EXPECT_EQ(b.Pixel(75, 30), bg);
    // Grid lines between columns and the ruler's ticks: long at 0 and 5.
    EXPECT_EQ(b.Pixel(10, 30), Color32(d.GridColor));
    // At frame 5 (x 50) the ruler's tick reaches up to y 13. At frame 6 (x 60) it starts lower, at
    // y 18.
    EXPECT_EQ(b.Pixel(50, 13), 0xFF000000u);
    EXPECT_EQ(b.Pixel(60, 13), bg);
    EXPECT_EQ(b.Pixel(60, 18), 0xFF000000u);
    // "0" starts at x = 2; the ruler's text is drawn only there and at 5s.
    bool inkNearZero = false;
    for (int x = 2; x < 9; ++x)
        for (int y = 0; y < 11; ++y)
            inkNearZero |= b.Pixel(x, y) != bg;
    EXPECT_TRUE(inkNearZero);
    // Painting the cells fetched no frame data. The widget also shows the buffer's red marker
    // unchanged.
    EXPECT_EQ(s->Fetches, 0);
    EXPECT_EQ(PixelAt(d, 35, 30), 0xFF0000u);

    // A layer count that disagrees with the stack draws no cells.
    d.SetLayerCount(2);
    d.Paint();
    EXPECT_EQ(d.Buffer().Pixel(5, 30), bg);
}
