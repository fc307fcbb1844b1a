// The simple edition's rules without its window: steps, frame bars, zoom
// limit, the controller tree, the labels and the wiring picture.
#include <gtest/gtest.h>

#include <QColor>
#include <climits>
#include <functional>
#include <set>
#include <utility>

#include "drawing/text/OutlineText.h"
#include "drawing/show/QxMovieUnit.h"
#include "shell/SimpleEdition.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// Builds a controller of the given type and name, then hands it to Wiring through release(). The
// test keeps only the returned raw pointer and never deletes it.
TSDControl* AddSD(TLEDControlHelper& Wiring, uint8_t Type, const std::string& Name)
{
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(Type);
    c->FName = Name;
    // Clearing the selection leaves only the ports a test marks FSelected as candidates for the
    // tree's current port, which the CurrentPort checks rely on.
    c->ClearSelection();
    TSDControl* raw = c.get();
    Wiring.AddController(c.release());
    return raw;
}

// Index counts from 0 in the order the controller lists its ports.
TCom* PortOf(TLEDControl* Controller, size_t Index) { return Controller->GetComs()->at(Index); }

// Each pair is a cell (x, y). Lamps are appended in the order given, and the wiring picture joins
// consecutive lamps of a port with a line.
void AddLamps(TCom* Port, std::initializer_list<std::pair<int32_t, int32_t>> Cells)
{
    for (auto [x, y] : Cells) {
        auto* lamp = new TLnfData;
        lamp->FCellX = x;
        lamp->FCellY = y;
        Port->Add(lamp);
    }
}

// Adds Count lamps at cells (0,0), (1,0) … (Count-1,0). A Count of 0 or less adds nothing.
void AddLampsInRow(TCom* Port, int32_t Count)
{
    for (int32_t i = 0; i < Count; ++i)
        AddLamps(Port, {{i, 0}});
}

// Reads Word as 0x00BBGGRR: the low byte is red and the third byte is blue. For example, 0x008000
// gives qRgb(0, 128, 0) and 0xFF0000 gives pure blue.
QRgb RgbOfWord(int32_t Word) { return qRgb(Word & 0xFF, (Word >> 8) & 0xFF, (Word >> 16) & 0xFF); }

}  // namespace

// ------------------------------------------------------------------ steps

TEST(SimpleSteps, PageAndStoppedPlaybackPerStep)
{
    // Page -1 stands for "no page change". The two flags say which playback the step stops.
    struct TCase {
        TSimpleStep Step;
        bool Checked;
        int32_t Page;
        bool StopVideo;
        bool StopOutput;
    };
    // Unchecked, Layout goes to page 0 and stops both playbacks, Video goes to page 1 and stops
    // only output, and Output goes to page 2 and stops only video. Checked, no step changes the
    // page or stops anything.
    const TCase cases[] = {
        {TSimpleStep::Layout, false, 0, true, true},   {TSimpleStep::Video, false, 1, false, true},
        {TSimpleStep::Output, false, 2, true, false},  {TSimpleStep::Layout, true, -1, false, false},
        {TSimpleStep::Video, true, -1, false, false},  {TSimpleStep::Output, true, -1, false, false},
    };
    for (const TCase& c : cases) {
        // All cases share one set of expectations, so the trace names the failing step and flag.
        SCOPED_TRACE(testing::Message() << int(c.Step) << " checked " << c.Checked);
        const TStepSelection s = SelectStep(c.Step, c.Checked);
        EXPECT_EQ(s.Page, c.Page);
        EXPECT_EQ(s.StopVideoPlayback, c.StopVideo);
        EXPECT_EQ(s.StopOutputPlayback, c.StopOutput);
    }
}

// ------------------------------------------------------------- frame bars

TEST(SimpleFrameBars, PlaybackWrapsToFrameOne)
{
    // Ten frames: the bar's Max is 9 and frame 0 is skipped once playing.
    std::vector<int32_t> run;
    // From 7 with Max 9 the run is 8 and 9, then it wraps past 9 to 1, skipping 0, then 2.
    int32_t position = 7;
    for (int i = 0; i < 4; ++i)
        run.push_back(position = NextPlayPosition(position, 9));
    EXPECT_EQ(run, (std::vector<int32_t>{8, 9, 1, 2}));
    EXPECT_EQ(NextPlayPosition(0, 9), 1);
    EXPECT_EQ(NextPlayPosition(12, 9), 1);  // a range that shrank under the bar
    // With Max 1 the only playable frame is 1, so playback stays there.
    EXPECT_EQ(NextPlayPosition(1, 1), 1);
    // Max 0 means at most one frame, frame 0, and -1 says there is nothing to play.
    EXPECT_EQ(NextPlayPosition(0, 0), -1);
    EXPECT_EQ(NextPlayPosition(5, 0), -1);
}

TEST(SimpleFrameBars, ArrowKeysStepInsideTheRange)
{
    // Right and Down step forward, Left and Up step back, and any other key gives 0.
    const std::pair<int, int32_t> keys[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 1}, {Qt::Key_Left, -1},
                                            {Qt::Key_Up, -1},   {Qt::Key_Space, 0}, {Qt::Key_PageDown, 0}};
    for (auto [key, step] : keys)
        EXPECT_EQ(ArrowKeyStep(key), step) << key;

    struct TCase {
        int32_t Position, Step, Min, Max, Expected;
    };
    // Steps stop at Min and Max. The INT32 extremes check that Position + Step never overflows:
    // INT32_MAX + 1 must come back as INT32_MAX.
    const TCase cases[] = {
        {4, 1, 0, 9, 5},   {4, -1, 0, 9, 3},          {9, 1, 0, 9, 9},          {0, -1, 0, 9, 0},
        {0, 1, 0, 0, 0},   {INT32_MAX, 1, 0, INT32_MAX, INT32_MAX}, {INT32_MIN, -1, INT32_MIN, 0, INT32_MIN},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ClampBarPosition(c.Position, c.Step, c.Min, c.Max), c.Expected)
            << c.Position << " " << c.Step << " " << c.Min << ".." << c.Max;
}

TEST(SimpleFrameBars, DeletedSpanKeepsToFramesThatExist)
{
    struct TCase {
        int32_t First, Count, Frames;
        TFrameSpan Expected;
    };
    // Worked cases: {8,5} of ten asks for frames 8..12 and keeps 8 and 9; {-2,5} covers -2..2 and
    // keeps 0..2. A start at or past the end, a non-positive count or an empty section gives
    // {0,0}.
    const TCase cases[] = {
        {2, 3, 10, {2, 3}},    // frames 3 to 5 of ten
        {8, 5, 10, {8, 2}},    // runs past the end
        {-2, 5, 10, {0, 3}},   // starts before the first
        {9, 1, 10, {9, 1}},
        {10, 1, 10, {0, 0}},   {2, 0, 10, {0, 0}}, {2, -3, 10, {0, 0}},
        {0, 3, 0, {0, 0}},     // an empty section
        {INT32_MAX, INT32_MAX, 10, {0, 0}}, {INT32_MIN, INT32_MAX, 10, {0, 0}},
    };
    for (const TCase& c : cases) {
        const TFrameSpan span = ClampFrameSpan(c.First, c.Count, c.Frames);
        EXPECT_EQ(span.First, c.Expected.First) << c.First << " " << c.Count << " of " << c.Frames;
        EXPECT_EQ(span.Count, c.Expected.Count) << c.First << " " << c.Count << " of " << c.Frames;
    }
    // Deleting the span {2,3} of ten leaves 7 frames, which is what the form's DeleteFrames(2, 3)
    // must leave as well.
    EXPECT_EQ(10 - ClampFrameSpan(2, 3, 10).Count, 7);

    // The bar's Max is the frame count minus 1, never below 0: 10 gives 9, while 1, 0 and -1 all
    // give 0.
    const std::pair<int32_t, int32_t> maxima[] = {{10, 9}, {1, 0}, {0, 0}, {-1, 0}};
    for (auto [frames, max] : maxima)
        EXPECT_EQ(FrameBarMax(frames), max) << frames;
}

// ------------------------------------------------------------------ views

TEST(SimpleViews, ZoomLimitFromTheDotRadius)
{
    struct TCase {
        float Radius, CurrentMax, Expected;
    };
    // The limit rises to 50 / Radius only when Radius × CurrentMax falls short of 50. Radius 4 at
    // max 10 gives 40, so the limit becomes 12.5.
    const TCase cases[] = {
        {2, 16, 25},         // 2 x 16 < 50: the zoom where a lamp is 50 pixels
        {4, 10, 12.5f},
        {5, 16, 16},         // already reaches 50
        {3.125f, 16, 16},    // exactly 50
        {0, 16, 16},
        {-1, 16, 16},        // a damaged radius keeps the default limit
    };
    for (const TCase& c : cases)
        EXPECT_FLOAT_EQ(ViewMaxScale(c.Radius, c.CurrentMax), c.Expected) << c.Radius << " at " << c.CurrentMax;
}

TEST(SimpleViews, ShowExtentHoldsEveryLampWithItsDot)
{
    TPlayData pd;
    // A show with no lamps has the default, empty rectangle as its extent.
    EXPECT_EQ(ShowExtent(pd), TFloatRect{});
    pd.FDotRadius = 2;
    pd.FPoints = {{10, 20}, {30, 25}};
    // The wires start at the port labels: the labels' own boxes count where they are drawn.
    pd.FLines = {{{-40, 20}, {10, 20}}};
    // Lamps are padded by the dot radius: x runs 10-2 to 30+2 and y runs 20-2 to 25+2. The wire
    // reaching x = -40 does not widen ShowExtent.
    EXPECT_EQ(ShowExtent(pd), (TFloatRect{8, 18, 32, 27}));
    // The union takes the smaller Left and Top and the larger Right and Bottom.
    EXPECT_EQ(JoinExtents(ShowExtent(pd), TFloatRect{-40, 15, -20, 22}), (TFloatRect{-40, 15, 32, 27}));
    // An empty rectangle joins as nothing, leaving the other one as it is.
    EXPECT_EQ(JoinExtents(TFloatRect{}, TFloatRect{1, 2, 3, 4}), (TFloatRect{1, 2, 3, 4}));
    // A rectangle with zero width, Left equal to Right, is treated as empty and ignored.
    EXPECT_EQ(JoinExtents(TFloatRect{1, 2, 3, 4}, TFloatRect{5, 5, 5, 9}), (TFloatRect{1, 2, 3, 4}));
    // A damaged radius still leaves a lone lamp some size.
    pd.FPoints = {{10, 20}};
    pd.FDotRadius = -3;
    // With radius -3 the lamp is padded by 1 on each side: 10±1 and 20±1.
    EXPECT_EQ(ShowExtent(pd), (TFloatRect{9, 19, 11, 21}));
}

// ------------------------------------------------------------------- tree

TEST(SimpleTree, EmptyWiringHasNoRoot)
{
    // With no controllers there is no root node, no current port and no lamp.
    TLEDControlHelper wiring;
    const TSimpleTree tree = BuildSimpleTree(wiring);
    EXPECT_TRUE(tree.Roots.empty());
    EXPECT_EQ(tree.CurrentPort, nullptr);
    EXPECT_EQ(TotalLampCount(wiring), 0);
}

TEST(SimpleTree, TextsPortsAndCurrentPort)
{
    TLEDControlHelper wiring;
    TSDControl* four = AddSD(wiring, 5, "C1");   // four ports
    // The first character of this name takes several bytes, so dropping it must drop the whole
    // character (see the check on c2's text).
    TSDControl* two = AddSD(wiring, 4, "甲2");   // two ports: only the first shows
    // The master is assembled by hand: its subs are attached with SetMaster, named, gathered by
    // RebuildComs, cleared, and only then added to the wiring.
    auto* master = new TMasterControl;
    master->SetControlType(8);
    master->FName = "C3";
    for (uint8_t type : {uint8_t(11), uint8_t(2)}) {  // four ports, one port
        auto* sub = new TSDFenControl;
        sub->SetControlType(type);
        sub->SetMaster(master);
    }
    master->Subs(0)->FName = "1";
    master->Subs(0)->FCaption = "分控A";
    master->Subs(1)->FName = "2";
    master->Subs(1)->FCaption = "Rova02";
    // Called once both subs are attached, so the master's ports include theirs and wiring.Coms()
    // reaches them.
    master->RebuildComs();
    master->ClearSelection();
    wiring.AddController(master);

    AddLampsInRow(PortOf(four, 0), 3);
    // Lamp total: 3 on C1, 2 on the hidden port and 4 on the second sub, 9 in all.
    AddLampsInRow(PortOf(two, 1), 2);  // hidden port, still counted
    AddLampsInRow(PortOf(master->Subs(1), 0), 4);
    // Every port starts hidden, so the check near the end proves the build sets FShown exactly for
    // the ports it gives a node.
    for (TCom* port : wiring.Coms())
        port->FShown = false;
    TCom* current = PortOf(master->Subs(0), 2);
    current->FSelected = true;

    const TSimpleTree tree = BuildSimpleTree(wiring);
    ASSERT_EQ(tree.Roots.size(), 1u);
    const TSimpleTreeNode& root = tree.Roots[0];
    EXPECT_EQ(root.Text, "控制器总点数:9点");
    EXPECT_EQ(TotalLampCount(wiring), 9);
    ASSERT_EQ(root.Children.size(), 3u);

    const TSimpleTreeNode& c1 = root.Children[0];
    // A plain controller's node drops the name's first character, so "C1" shows as "1". The
    // master's "C3" stays whole.
    EXPECT_EQ(c1.Text, "1");
    EXPECT_EQ(c1.Controller, four);
    ASSERT_EQ(c1.Children.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c1.Children[i].Port, PortOf(four, i));
        EXPECT_EQ(c1.Children[i].Text, PortOf(four, i)->GetDescription());
        EXPECT_EQ(c1.Children[i].Controller, nullptr);
    }

    const TSimpleTreeNode& c2 = root.Children[1];
    EXPECT_EQ(c2.Text, "2");  // the first character goes, not the first byte
    ASSERT_EQ(c2.Children.size(), 1u);
    EXPECT_EQ(c2.Children[0].Port, PortOf(two, 0));

    const TSimpleTreeNode& c3 = root.Children[2];
    EXPECT_EQ(c3.Text, "C3");
    EXPECT_EQ(c3.Controller, master);
    ASSERT_EQ(c3.Children.size(), 2u);
    // A sub's node reads Name[Caption].
    EXPECT_EQ(c3.Children[0].Text, "1[分控A]");
    EXPECT_EQ(c3.Children[0].Controller, master->Subs(0));
    EXPECT_EQ(c3.Children[0].Children.size(), 4u);
    EXPECT_EQ(c3.Children[1].Text, "2[Rova02]");
    ASSERT_EQ(c3.Children[1].Children.size(), 1u);
    EXPECT_EQ(c3.Children[1].Children[0].Port, PortOf(master->Subs(1), 0));

    // Exactly the ports with a node are enabled.
    std::set<TCom*> withNode;
    // std::function lets the lambda call itself to walk the tree to any depth.
    std::function<void(const TSimpleTreeNode&)> collect = [&](const TSimpleTreeNode& n) {
        if (n.Port != nullptr)
            withNode.insert(n.Port);
        for (const TSimpleTreeNode& child : n.Children)
            collect(child);
    };
    collect(root);
    // 10 ports have a node: 4 on C1, 1 on the two-port controller, 4 on the first sub and 1 on the
    // second.
    EXPECT_EQ(withNode.size(), 10u);
    for (TCom* port : wiring.Coms())
        EXPECT_EQ(port->FShown, withNode.count(port) == 1) << port->GetDescription();

    ASSERT_NE(tree.CurrentPort, nullptr);
    EXPECT_EQ(tree.CurrentPort->Port, current);
    // CurrentPort is compared by address with a node inside tree, so it points into that tree's
    // own nodes.
    EXPECT_EQ(tree.CurrentPort, &c3.Children[0].Children[2]);

    // A current port the tree does not show has no node to select.
    current->FSelected = false;
    // The selected port is the second port of the two-port controller, which has no node.
    PortOf(two, 1)->FSelected = true;
    EXPECT_EQ(BuildSimpleTree(wiring).CurrentPort, nullptr);
}

TEST(SimpleTree, PortCapacitiesFor512And1024)
{
    TLEDControlHelper wiring;
    // Type 3 gives four ports of 512.
    TSDControl* sd = AddSD(wiring, 3, "C1");  // four ports of 512
    EXPECT_FALSE(AnyPortCapacityAbove512(wiring));
    EXPECT_FALSE(AnyPortHoldsAbove512(wiring));

    // Exactly 512 lamps is not above 512.
    AddLampsInRow(PortOf(sd, 1), 512);
    EXPECT_FALSE(AnyPortHoldsAbove512(wiring));
    // Every port takes the capacity, empty ones included.
    SetAllPortCapacities(wiring, 1024);
    for (TCom* port : wiring.Coms())
        EXPECT_EQ(port->FCapacity, 1024);
    EXPECT_TRUE(AnyPortCapacityAbove512(wiring));

    // 513 lamps is the first count above 512.
    AddLampsInRow(PortOf(sd, 2), 513);
    EXPECT_TRUE(AnyPortHoldsAbove512(wiring));
    // Set even over a port that holds more; its lamps stay.
    SetAllPortCapacities(wiring, 512);
    for (TCom* port : wiring.Coms())
        EXPECT_EQ(port->FCapacity, 512);
    EXPECT_EQ(PortOf(sd, 2)->Count(), 513);
    EXPECT_FALSE(AnyPortCapacityAbove512(wiring));
    // Capacity and load are checked apart: the capacity is back at 512 while a port still holds
    // 513 lamps.
    EXPECT_TRUE(AnyPortHoldsAbove512(wiring));
}

// ----------------------------------------------------------------- labels

TEST(SimpleLabels, LabelledWiresTakeTheTableColours)
{
    const int32_t white = SimpleRGB(255, 255, 255);
    EXPECT_EQ(white, 0xFFFFFF);
    // In 0x00BBGGRR the colour is read as red, green, then blue, so 0xFF0000 is pure blue.
    EXPECT_EQ(WireLabelColors[0], 0xFF0000);  // RGB(0, 0, 255) as 0x00BBGGRR
    EXPECT_EQ(WiringPortColors[1], 0x008000);

    struct TCase {
        size_t Wires, Labels;
        std::vector<int32_t> Expected;
    };
    // Each wire gets one colour. The first min(wires, labels) wires take the table's colours in
    // turn, starting over at w[0] after w[3], and the rest are white.
    const auto& w = WireLabelColors;
    const TCase cases[] = {
        {5, 2, {w[0], w[1], white, white, white}},
        {3, 5, {w[0], w[1], w[2]}},
        {6, 6, {w[0], w[1], w[2], w[3], w[0], w[1]}},
        {2, 0, {white, white}},
        {0, 3, {}},
    };
    for (const TCase& c : cases) {
        TPlayData data;
        // Only the counts matter here: every wire is the same two-point line and every label reads
        // "P".
        data.FLines.resize(c.Wires, TFloatPointList{{0, 0}, {1, 1}});
        data.FLabels.assign(c.Labels, "P");
        EXPECT_EQ(BuildLabelColors(data), c.Expected) << c.Wires << " wires, " << c.Labels << " labels";
    }
}

TEST(SimpleLabels, TextsCentredAtFiveDotRadii)
{
    TPlayData data;
    data.FDotRadius = 2;
    data.FLabels = {"A", "", "B", "C"};
    // "A" and "B" become port labels. The empty "" is skipped, and so is "C", which has no point.
    data.FLabelPoints = {{100, 50}, {0, 0}, {300, 200}};  // "C" has no point
    data.FTexts = {"", "H"};
    // The empty text is skipped; "H" is centred at (40, 60).
    data.FTextPoints = {{1, 1}, {40, 60}};
    TTextDatasFactory factory;
    std::vector<std::unique_ptr<TTextPos>> ports, texts;
    // The leftover entries must be replaced rather than appended to, or ports would hold 3 labels
    // instead of 2.
    ports.push_back(std::make_unique<TTextPos>());  // left from an earlier layout
    texts.push_back(std::make_unique<TTextPos>());

    BuildSimpleLabels(data, factory, ports, texts);
    ASSERT_EQ(ports.size(), 2u);
    ASSERT_EQ(texts.size(), 1u);
    auto expectLabel = [](const TTextPos& label, const std::string& text, TFloatPoint centre, float height) {
        EXPECT_EQ(label.Text, text);
        // Height 10 is five dot radii: 5 × 2.
        EXPECT_NEAR(2 * label.HalfHeight, height, 1e-3) << text;
        EXPECT_NEAR(label.Left + label.HalfWidth, centre.X, 1e-3) << text;
        EXPECT_NEAR(label.Top + label.HalfHeight, centre.Y, 1e-3) << text;
    };
    expectLabel(*ports[0], "A", {100, 50}, 10);
    expectLabel(*ports[1], "B", {300, 200}, 10);
    expectLabel(*texts[0], "H", {40, 60}, 10);

    // Without a dot radius the texts keep the size the outline gives for 0.
    data.FDotRadius = 0;
    // A second build over the same vectors still leaves 2 and 1 entries: nothing piles up.
    BuildSimpleLabels(data, factory, ports, texts);
    ASSERT_EQ(ports.size(), 2u);
    ASSERT_EQ(texts.size(), 1u);
    expectLabel(*ports[1], "B", {300, 200}, 0);
}

// ---------------------------------------------------------- wiring picture

TEST(SimpleWiringPicture, TwoByTwoLayoutPixelExact)
{
    TLEDControlHelper wiring;
    // Type 4 gives two ports.
    TSDControl* sd = AddSD(wiring, 4, "C1");  // two ports
    // The port goes (0,0), (1,0), (1,1), (0,1) with no line back to (0,0), so the gap between
    // (0,1) and (0,0) stays white.
    AddLamps(PortOf(sd, 0), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    AddLamps(PortOf(sd, 1), {{2, 0}, {2, 1}});

    // 3 columns by 2 rows of 10-pixel cells make a 30 × 20 picture.
    const QImage picture = DrawSimpleWiringPicture(wiring, 3, 2);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(30, 20));

    // The picture drawn by hand: squares over pixels +3..+7 of each cell,
    // one-pixel lines between the centres at +5 of consecutive lamps.
    const QRgb red = RgbOfWord(WiringPortColors[0]);
    const QRgb green = RgbOfWord(WiringPortColors[1]);
    EXPECT_EQ(red, qRgb(255, 0, 0));
    EXPECT_EQ(green, qRgb(0, 128, 0));
    QImage expected(30, 20, QImage::Format_RGB32);
    expected.fill(Qt::white);
    // Cell (X, Y) fills pixels 10X+3 to 10X+7 on both axes, a 5 × 5 square.
    auto square = [&](int X, int Y, QRgb C) {
        for (int y = 10 * Y + 3; y <= 10 * Y + 7; ++y)
            for (int x = 10 * X + 3; x <= 10 * X + 7; ++x)
                expected.setPixel(x, y, C);
    };
    // In every call here the two lamps differ in one coordinate, so the box drawn is a one-pixel
    // line through the centres at 10X+5.
    auto line = [&](int X0, int Y0, int X1, int Y1, QRgb C) {
        for (int y = std::min(Y0, Y1) * 10 + 5; y <= std::max(Y0, Y1) * 10 + 5; ++y)
            for (int x = std::min(X0, X1) * 10 + 5; x <= std::max(X0, X1) * 10 + 5; ++x)
                expected.setPixel(x, y, C);
    };
    square(0, 0, red), square(1, 0, red), square(1, 1, red), square(0, 1, red);
    line(0, 0, 1, 0, red), line(1, 0, 1, 1, red), line(1, 1, 0, 1, red);
    square(2, 0, green), square(2, 1, green);
    line(2, 0, 2, 1, green);
    // ASSERT stops at the first pixel that differs instead of reporting up to 600 failures.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(picture.pixel(x, y), expected.pixel(x, y)) << x << "," << y;

    // The same facts named: square corners, the pixel just outside, a line
    // pixel between two squares, the unwired gap between cells (0,0), (0,1).
    EXPECT_EQ(picture.pixel(3, 3), red);
    EXPECT_EQ(picture.pixel(7, 7), red);
    // (8,8) is one pixel past the square's last pixel at 7.
    EXPECT_EQ(picture.pixel(8, 8), qRgb(255, 255, 255));
    // (10,5) lies on the line from centre (5,5) to centre (15,5).
    EXPECT_EQ(picture.pixel(10, 5), red);
    // (5,10) lies between (0,0) and (0,1), which are not consecutive on the wire.
    EXPECT_EQ(picture.pixel(5, 10), qRgb(255, 255, 255));
    // (25,10) lies on the green line from (25,5) to (25,15).
    EXPECT_EQ(picture.pixel(25, 10), green);
}

TEST(SimpleWiringPicture, NoSizeNoPictureAndFarCellsAreClipped)
{
    TLEDControlHelper wiring;
    TSDControl* sd = AddSD(wiring, 2, "C1");  // one port
    // One lamp lies in the picture, one at extreme cell coordinates and one to the left of column
    // 0.
    AddLamps(PortOf(sd, 0), {{0, 0}, {INT32_MAX, INT32_MIN}, {-5, 3}});
    EXPECT_TRUE(DrawSimpleWiringPicture(wiring, 0, 2).isNull());
    EXPECT_TRUE(DrawSimpleWiringPicture(wiring, 2, -1).isNull());
    // INT32_MAX columns at 10 pixels each is too wide for any image, and this also yields a null
    // image.
    EXPECT_TRUE(DrawSimpleWiringPicture(wiring, INT32_MAX, 1).isNull());

    // A 2 × 2 grid makes 20 × 20. The far and negative cells add nothing inside the picture, while
    // the lamp at (0,0) is still drawn.
    const QImage picture = DrawSimpleWiringPicture(wiring, 2, 2);
    ASSERT_EQ(picture.size(), QSize(20, 20));
    const QRgb red = RgbOfWord(WiringPortColors[0]);
    EXPECT_EQ(picture.pixel(3, 3), red);
    EXPECT_EQ(picture.pixel(19, 19), qRgb(255, 255, 255));
}
