// The show document and its play data: the play-data stream byte for byte,
// tolerant and damaged reading, the grid, wire snapping and the document's
// clearing of the layer stack and the wiring model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "DxfTestSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace dxftest;

namespace {

TFloatPoint P(float x, float y) { return TFloatPoint{x, y}; }

// Copies the value's four bytes in memory order, so the hand-made streams hold each number exactly
// as it sits in memory.
std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Each point takes 8 bytes, X before Y.
std::string Pts(std::initializer_list<TFloatPoint> pts)
{
    std::string s;
    for (TFloatPoint p : pts)
        s += F32(p.X) + F32(p.Y);
    return s;
}
// Nine 4-byte fields, 36 bytes in all, which matches the header size 36 that the streams write
// before them.
std::string Header(float w, float h, float cw, float ch, int32_t rows, int32_t cols, float dot, float ox, float oy)
{
    return F32(w) + F32(h) + F32(cw) + F32(ch) + I32(rows) + I32(cols) + F32(dot) + F32(ox) + F32(oy);
}

const std::string Duankou = "\xE7\xAB\xAF\xE5\x8F\xA3";  // "端口" in UTF-8
// The bytes the writer emits for the Duankou label, which a reader turns back into Duankou.
const std::string DuankouGbk = "\xB6\xCB\xBF\xDA";

// A stream written by hand: 3 lamps, a wire of 2 points and an empty one,
// 2 label points and two labels, one of them Chinese.
std::string Fixture()
{
    // Each label ends with CR LF, so these labels take 7 + 4 + 2 = 13 bytes.
    std::string labels = "c1-p1\r\n" + DuankouGbk + "\r\n";
    // Traced from the start: kind at 0, header size at 4, header 8..44, lamp count at 44 with 24
    // point bytes, wire count at 72, first wire's count at 76 with 16 bytes, second wire's count
    // at 96, text height and scale at 100 and 104, label point count at 108 with 16 bytes, label
    // text size at 128, then 13 text bytes, which gives 145 bytes and the offsets below.
    return I32(3) + I32(36) + Header(95.5f, 40, 10, 10, 5, 11, 1.5f, 12.25f, -3) +  //
           I32(3) + Pts({P(1, 2), P(3, 4), P(5, 6)}) +                               //
           I32(2) + I32(2) + Pts({P(1, 2), P(3, 4)}) + I32(0) +                      //
           F32(3.5f) + F32(1) +                                                      //
           I32(2) + Pts({P(0.5f, 0.5f), P(7, 8)}) +                                  //
           I32(int32_t(labels.size())) + labels;
}
// Offsets of the counts and sizes in the fixture.
constexpr size_t OffH = 4, OffRows = 24, OffCols = 28, OffN = 44, OffW = 72, OffK1 = 76, OffK2 = 96, OffM = 108, OffL = 128;

// Writes into a memory stream, then rewinds it and copies every byte it holds into the string.
std::string Saved(const TPlayData& d)
{
    TMemoryStream m;
    d.SaveToStream(m);
    std::string s(size_t(m.Size()), '\0');
    m.SetPosition(0);
    m.ReadBuffer(s.data(), m.Size());
    return s;
}

void Load(TPlayData& d, const std::string& bytes)
{
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    d.LoadFromStream(s);
}

// Every field, the unstored ones included, bit for bit.
std::string State(const TPlayData& d)
{
    // SaveToStream does not write FTexts or FTextPoints, so they are appended here; a comparison
    // of two states then catches a change to any field.
    std::string s = Saved(d);
    for (const std::string& t : d.FTexts)
        s += "|" + t;
    for (TFloatPoint p : d.FTextPoints)
        s += F32(p.X) + F32(p.Y);
    return s;
}

// A play data with something in every field.
void FillOther(TPlayData& d)
{
    // Every header field gets its own value (width 1 up to origin Y 9), so a test can tell which
    // fields a read left alone. The stream also holds one lamp, one wire of one point, text height
    // 4, scale 0.5 and one label point, and its label text "x\r\n" gives the single label "x".
    Load(d, I32(9) + I32(36) + Header(1, 2, 3, 4, 5, 6, 7, 8, 9) + I32(1) + Pts({P(-1, -1)}) + I32(1) + I32(1) +
                Pts({P(2, 2)}) + F32(4) + F32(0.5f) + I32(1) + Pts({P(3, 3)}) + I32(3) + "x\r\n");
    d.FTexts = {"note"};
    d.FTextPoints = {P(4, 4)};
}

}  // namespace

// ------------------------------------------------------------------ stream

TEST(PlayDataStream, EmptyPlayDataHasTheFixedSize)
{
    TPlayData d;
    std::string s = Saved(d);
    // Kind, header size, a 36-byte header and six 4-byte counts and floats, 68 bytes in all.
    EXPECT_EQ(s.size(), 4u + 4 + 36 + 4 + 4 + 4 + 4 + 4 + 4);
    // A default play data has kind 1 and zero in every header field, count, text height and scale.
    EXPECT_EQ(s, I32(1) + I32(36) + std::string(36, '\0') + I32(0) + I32(0) + F32(0) + F32(0) + I32(0) + I32(0));
}

TEST(PlayDataStream, HandMadeStreamRoundTripsByteForByte)
{
    TPlayData d;
    // These are set before loading to show that loading leaves unstored fields alone.
    d.FTexts = {"other"};
    d.FTextPoints = {P(1, 1)};
    Load(d, Fixture());
    EXPECT_EQ(d.FKind, 3);
    EXPECT_EQ(d.FWidth, 95.5f);
    EXPECT_EQ(d.FHeight, 40);
    EXPECT_EQ(d.FCellWidth, 10);
    EXPECT_EQ(d.FCellHeight, 10);
    EXPECT_EQ(d.FRows, 5);
    EXPECT_EQ(d.FCols, 11);
    EXPECT_EQ(d.FDotRadius, 1.5f);
    EXPECT_EQ(d.FOriginX, 12.25f);
    EXPECT_EQ(d.FOriginY, -3);
    EXPECT_TRUE(SamePoints(d.FPoints, {P(1, 2), P(3, 4), P(5, 6)}));
    EXPECT_TRUE(SameLists(d.FLines, {{P(1, 2), P(3, 4)}, {}}));
    EXPECT_EQ(d.FTextHeight, 3.5f);
    EXPECT_EQ(d.FScale, 1);
    EXPECT_TRUE(SamePoints(d.FLabelPoints, {P(0.5f, 0.5f), P(7, 8)}));
    EXPECT_EQ(d.FLabels, (std::vector<std::string>{"c1-p1", Duankou}));
    // The other texts are not stored, so reading leaves them alone.
    EXPECT_EQ(d.FTexts, std::vector<std::string>{"other"});
    EXPECT_EQ(Saved(d), Fixture());

    // As a project load does it: cleared first, the other texts come back empty.
    TPlayData e;
    e.FTexts = {"other"};
    // Clear also empties the unstored texts.
    e.Clear();
    Load(e, Saved(d));
    EXPECT_EQ(Saved(e), Fixture());
    EXPECT_TRUE(e.FTexts.empty());
}

TEST(PlayDataStream, LabelsAreKeptOneToALine)
{
    TPlayData d;
    // Labels that hold a CR LF and a zero byte, an empty label and a UTF-8 label.
    d.FLabels = {"a\r\nb", "", std::string("c\0d", 3), Duankou};
    std::string s = Saved(d);
    // A CR, LF or zero byte inside a label becomes a space, so each label stays on its own line,
    // and Duankou is written as the DuankouGbk bytes.
    std::string text = "a  b\r\n\r\nc d\r\n" + DuankouGbk + "\r\n";
    // The stream ends with the 4-byte text size and then the text itself.
    EXPECT_EQ(s.substr(s.size() - text.size() - 4), I32(int32_t(text.size())) + text);
    TPlayData e;
    Load(e, s);
    EXPECT_EQ(e.FLabels, (std::vector<std::string>{"a  b", "", "c d", Duankou}));
}

TEST(PlayDataStream, ShortAndLongPartsAreReadAsTheyCome)
{
    // A zero lamp count and wire count, text height and scale, and a zero label point count and
    // text size: 24 bytes.
    const std::string tail = I32(0) + I32(0) + F32(0) + F32(0) + I32(0) + I32(0);
    auto withLabels = [](const std::string& bytes) {
        // Kind 1, header size 0, no lamps or wires, then the label text size and the bytes under
        // test.
        return I32(1) + I32(0) + I32(0) + I32(0) + F32(0) + F32(0) + I32(0) + I32(int32_t(bytes.size())) + bytes;
    };
    using Check = std::function<void(const TPlayData&)>;
    struct Case {
        const char* Name;
        std::string Bytes;
        Check Expect;
    } cases[] = {
        {"no header keeps the header fields", I32(1) + I32(0) + tail,
         [](const TPlayData& d) {
             EXPECT_EQ(d.FWidth, 1);
             EXPECT_EQ(d.FOriginY, 9);
         }},
        {"a short header sets only whole fields", I32(1) + I32(22) + Header(20, 21, 22, 23, 24, 25, 0, 0, 0).substr(0, 22) + tail,
         [](const TPlayData& d) {
             // 22 bytes cover five whole 4-byte fields, up to the rows; the 2 bytes of the columns
             // are skipped, so the columns keep FillOther's 6 and the dot radius its 7.
             EXPECT_EQ(d.FCellHeight, 23);
             EXPECT_EQ(d.FRows, 24);
             EXPECT_EQ(d.FCols, 6);
             EXPECT_EQ(d.FDotRadius, 7);
         }},
        {"a longer header is skipped past", I32(1) + I32(44) + Header(20, 21, 22, 23, 24, 25, 26, 27, 28) + "\xDE\xAD\xBE\xEF\x01\x02\x03\x04" + I32(1) + Pts({P(5, 5)}) + tail.substr(4),
         [](const TPlayData& d) {
             // The 8 bytes past the 36 known ones are skipped before the lamp count is read;
             // tail.substr(4) drops the tail's own zero lamp count.
             EXPECT_EQ(d.FOriginY, 28);
             EXPECT_TRUE(SamePoints(d.FPoints, {P(5, 5)}));
         }},
        {"UTF-8 labels after a byte-order mark", withLabels("\xEF\xBB\xBF" + Duankou + "\r\nb"),
         [](const TPlayData& d) { EXPECT_EQ(d.FLabels, (std::vector<std::string>{Duankou, "b"})); }},
        {"UTF-16 LE labels", withLabels(std::string("\xFF\xFE\xEF\x7A\xE3\x53\r\0x\0", 10)),
         [](const TPlayData& d) { EXPECT_EQ(d.FLabels, (std::vector<std::string>{Duankou, "x"})); }},
        {"UTF-16 BE labels", withLabels(std::string("\xFE\xFF\x7A\xEF\x53\xE3\0\n\0y", 10)),
         [](const TPlayData& d) { EXPECT_EQ(d.FLabels, (std::vector<std::string>{Duankou, "y"})); }},
        {"CR, LF and CR LF breaks; empty lines stay", withLabels("a\rb\nc\r\n\r\nd"),
         [](const TPlayData& d) { EXPECT_EQ(d.FLabels, (std::vector<std::string>{"a", "b", "c", "", "d"})); }},
        {"a zero byte ends the labels", withLabels(std::string("a\r\nb\0c\r\n", 8)),
         [](const TPlayData& d) { EXPECT_EQ(d.FLabels, (std::vector<std::string>{"a", "b"})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlayData d;
        // Each case starts from FillOther, so a field the stream does not set shows FillOther's
        // value.
        FillOther(d);
        Load(d, c.Bytes);
        c.Expect(d);
    }
}

TEST(PlayDataStream, DamagedStreamsLeaveThePlayDataAsItWas)
{
    std::string good = Fixture();
    // Returns the fixture with the 4-byte field at Offset overwritten.
    auto patched = [&](size_t Offset, int32_t Value) {
        std::string s = good;
        std::memcpy(s.data() + Offset, &Value, 4);
        return s;
    };
    std::vector<std::pair<std::string, std::string>> cases;
    // Every proper prefix, the empty one included, from 0 to 144 bytes.
    for (size_t n = 0; n < good.size(); ++n)
        cases.emplace_back("cut to " + std::to_string(n) + " bytes", good.substr(0, n));
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Counts just past the data also count as damage: 13 lamps need 104 bytes from offset 48,
    // label text size 14 is one more than the 13 bytes present, and 6 points in the second wire
    // run past the end.
    for (auto [name, offset, value] : std::initializer_list<std::tuple<const char*, size_t, int32_t>>{
             {"header size", OffH, big},
             {"header size", OffH, int32_t(good.size())},
             {"lamp count", OffN, big},
             {"lamp count", OffN, 1 << 29},
             {"lamp count", OffN, 13},
             {"wire count", OffW, big},
             {"wire count", OffW, 1 << 30},
             {"wire count", OffW, 20},
             {"wire point count", OffK1, big},
             {"wire point count", OffK1, 9},
             {"second wire point count", OffK2, 6},
             {"label point count", OffM, big},
             {"label point count", OffM, 5},
             {"label text size", OffL, big},
             {"label text size", OffL, 14},
             // No writer writes a negative count or size: each is damage,
             // never an empty list.
             {"header size", OffH, -8},
             {"lamp count", OffN, -1},
             {"wire count", OffW, -2},
             {"wire point count", OffK1, -5},
             {"label point count", OffM, -3},
             {"label text size", OffL, -4},
             // Grids no layout takes: a side beyond 65535, more than 2^24 cells.
             {"grid rows", OffRows, 65536},
             {"grid columns", OffCols, 1 << 30},
             {"grid columns", OffCols, 4000000},
         })
        cases.emplace_back(std::string(name) + " " + std::to_string(value), patched(offset, value));
    // Each side is below 65535, but 12000 x 12000 gives 144,000,000 cells, above 2^24 =
    // 16,777,216.
    std::string square = patched(OffRows, 12000);
    const int32_t side = 12000;
    std::memcpy(square.data() + OffCols, &side, 4);
    cases.emplace_back("grid 12000 x 12000", square);

    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TPlayData d;
        FillOther(d);
        std::string before = State(d);
        TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
        // Every damaged stream must throw EReadError without changing any field, the unstored ones
        // included, and must leave the stream at position 0, so a read either completes or changes
        // nothing.
        EXPECT_THROW(d.LoadFromStream(s), EReadError);
        EXPECT_EQ(State(d), before);
        EXPECT_EQ(s.Position(), 0);
    }
}

// -------------------------------------------------------------------- grid

TEST(PlayDataGrid, FitGrid)
{
    TPlayData d;
    // The numbers imply a 1024 x 768 area, with arguments given as columns and then rows: cell =
    // min(1024/32, 768/16) = 32 for both sides, width 32 * 32 = 1024, height 16 * 32 = 512, origin
    // X (1024 - 31 * 32) / 2 = 16, origin Y (768 - 15 * 32) / 2 = 144, dot radius cell / 6 and
    // scale 1.
    d.FitGrid(32, 16);
    EXPECT_EQ(d.FCellWidth, 32);
    EXPECT_EQ(d.FCellHeight, 32);
    EXPECT_EQ(d.FWidth, 1024);
    EXPECT_EQ(d.FHeight, 512);
    EXPECT_EQ(d.FOriginX, 16);
    EXPECT_EQ(d.FOriginY, 144);
    EXPECT_EQ(d.FDotRadius, float(32.0 / 6));
    EXPECT_NEAR(d.FDotRadius, 5.333, 0.001);
    EXPECT_EQ(d.FScale, 1);
    EXPECT_EQ(d.FCols, 32);
    EXPECT_EQ(d.FRows, 16);

    // One cell: the area's smaller side, centred.
    d.FitGrid(1, 1);
    EXPECT_EQ(d.FCellWidth, 768);
    EXPECT_EQ(d.FOriginX, 512);
    EXPECT_EQ(d.FOriginY, 384);
    // A tall grid: the height decides.
    d.FitGrid(3, 7);
    // 768/7 ≈ 109.7 is below 1024/3 ≈ 341.3; the origins centre spans of (cols - 1) and (rows - 1)
    // cells.
    EXPECT_EQ(d.FCellWidth, float(768.0 / 7));
    EXPECT_EQ(d.FOriginX, float((1024 - 2 * double(float(768.0 / 7))) / 2));
    EXPECT_EQ(d.FOriginY, float((768 - 6 * double(float(768.0 / 7))) / 2));

    // A zero or negative count, INT32_MIN included, throws EPlayDataError and changes nothing.
    for (auto [cols, rows] : {std::pair{0, 16}, {32, 0}, {-1, 5}, {0, 0}, {INT32_MIN, 1}}) {
        TPlayData e;
        FillOther(e);
        std::string before = State(e);
        EXPECT_THROW(e.FitGrid(cols, rows), EPlayDataError) << cols << " x " << rows;
        EXPECT_EQ(State(e), before);
    }
}

TEST(PlayDataGrid, CalcGrid)
{
    struct Case {
        const char* Name;
        TFloatPointList Points;
        float CellWidth, CellHeight;
        int32_t Cols, Rows;
    } cases[] = {
        {"a row 95 wide", {P(5, 7), P(100, 7), P(50, 7)}, 10, 10, 11, 1},
        {"a column 30 high", {P(5, 0), P(5, 30)}, 10, 10, 1, 4},
        {"a box 30 x 20", {P(0, 0), P(30, 20)}, 10, 10, 4, 3},
        {"a box 31 x 19", {P(0, 0), P(31, 19)}, 10, 10, 5, 3},
        {"one lamp needs no cell size", {P(3, 4)}, 0, 0, 0, 0},
        {"no lamps", {}, 0, 0, 0, 0},
        {"a flat row needs no cell height", {P(0, 1), P(20, 1)}, 10, 0, 3, 1},
    };
    // The columns follow ceil(width / cell width) + 1: a width of 95 over 10 gives 9.5, so 11, and
    // 31 gives 5. One lamp or none gives 0 x 0, and a zero height gives one row without using the
    // cell height.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPlayData d;
        d.SetPoints(&c.Points);
        d.FCellWidth = c.CellWidth;
        d.FCellHeight = c.CellHeight;
        d.CalcGrid();
        EXPECT_EQ(d.FCols, c.Cols);
        EXPECT_EQ(d.FRows, c.Rows);
        TFloatRect r;
        PointListBounds(c.Points, r);
        // Size and origin always come from the lamps' bounding box.
        EXPECT_EQ(d.FWidth, r.Right - r.Left);
        EXPECT_EQ(d.FHeight, r.Bottom - r.Top);
        EXPECT_EQ(d.FOriginX, r.Left);
        EXPECT_EQ(d.FOriginY, r.Top);
    }

    struct Bad {
        const char* Name;
        TFloatPointList Points;
        float CellWidth, CellHeight;
    } bad[] = {
        {"cell width 0", {P(0, 0), P(10, 10)}, 0, 10},
        {"cell height 0", {P(0, 0), P(10, 10)}, 10, 0},
        {"negative cell", {P(0, 0), P(10, 10)}, -1, 10},
        {"cell of no number", {P(0, 0), P(10, 10)}, NAN, 10},
        {"infinite cell", {P(0, 0), P(10, 10)}, INFINITY, 10},
        {"a lamp of no number", {P(NAN, 0), P(10, 10)}, 10, 10},
        {"an infinite lamp", {P(0, 0), P(10, -INFINITY)}, 10, 10},
        {"a box too wide to subtract", {P(-3e38f, 0), P(3e38f, 0)}, 10, 10},
        {"too many cells", {P(0, 0), P(1e30f, 0)}, 1, 1},
        {"a grid beyond any layout", {P(0, 0), P(10, 0), P(20, 0), P(200000, -200000)}, 10, 10},
        {"a row too long for a layout", {P(0, 0), P(700000, 0)}, 10, 10},
    };
    // Zero, negative, NaN or infinite cells and lamps throw, as do a span of 6e38 that overflows
    // float, 1e30 cells, a 20001 x 20001 grid above 2^24 cells and 70001 columns above 65535; each
    // leaves the state unchanged.
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.Name);
        TPlayData d;
        FillOther(d);
        d.SetPoints(&c.Points);
        d.FCellWidth = c.CellWidth;
        d.FCellHeight = c.CellHeight;
        std::string before = State(d);
        EXPECT_THROW(d.CalcGrid(), EPlayDataError);
        EXPECT_EQ(State(d), before);
    }
}

// ---------------------------------------------------------------- snapping

namespace {

// A plain scan: each vertex moves onto the first lamp in list order whose squared distance is
// strictly below the squared radius. A negative radius squares to a positive one, a NaN one never
// compares below, and distances that overflow become infinity and never snap.
void RefSnapLines(TPlayData& d)
{
    float r2 = d.FDotRadius * d.FDotRadius;
    for (TFloatPointList& wire : d.FLines)
        for (TFloatPoint& v : wire)
            for (const TFloatPoint& p : d.FPoints) {
                float dx = p.X - v.X, dy = p.Y - v.Y;
                if (dx * dx + dy * dy < r2) {
                    v = p;
                    break;
                }
            }
}

}  // namespace

TEST(PlayDataSnap, VerticesCloserThanTheDotRadiusMoveOntoTheFirstLamp)
{
    TPlayData d;
    // r² = 4: (12, 10) and (10, 12) lie exactly 4 away and stay, (11.5, 10) at 2.25 and (10,
    // 8.0001) just under 4 move to (10, 10), and (20.5, 10) is 0.25 from both (20, 10) and (21,
    // 10), so the first lamp wins.
    d.FDotRadius = 2;
    d.FPoints = {P(10, 10), P(20, 10), P(21, 10)};
    d.FLines = {{P(12, 10), P(11.5f, 10), P(10, 12), P(10, 8.0001f), P(20.5f, 10), P(50, 50)}};
    d.SnapLines();
    EXPECT_TRUE(SameLists(d.FLines, {{P(12, 10), P(10, 10), P(10, 12), P(10, 10), P(20, 10), P(50, 50)}}));

    // With radius 0 the strict comparison never holds, so no vertex moves.
    d.FDotRadius = 0;
    d.FLines = {{P(10, 10.0001f)}};
    d.SnapLines();
    EXPECT_TRUE(SameLists(d.FLines, {{P(10, 10.0001f)}}));
}

TEST(PlayDataSnap, AgreesWithAPlainScan)
{
    for (int32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // Each seed resets the random generator, so SCOPED_TRACE's seed is enough to rerun a
        // failing case.
        RandSeed = seed;
        TPlayData d;
        // A span of 1e30 makes squared distances overflow float.
        float span = std::vector<float>{10, 100, 1e4f, 1e30f}[size_t(Random(4))];
        int32_t lamps = Random(60);
        for (int32_t i = 0; i < lamps; ++i) {
            TFloatPoint p = P(float(RandomFloat() * span), float(RandomFloat() * span));
            // Duplicate lamps test that the first lamp in order still wins.
            if (Random(10) == 0 && !d.FPoints.empty())
                p = d.FPoints[size_t(Random(int32_t(d.FPoints.size())))];  // a pile on one spot
            if (Random(30) == 0)
                p.X = std::vector<float>{NAN, INFINITY, -INFINITY}[size_t(Random(3))];
            d.FPoints.push_back(p);
        }
        // The radii include zero, negative, tiny, NaN and infinite values, and 1e20, whose square
        // overflows to infinity.
        d.FDotRadius = std::vector<float>{0, 1, 0.5f * span / 8, -2, span, 1e-30f, NAN, INFINITY, 1e20f}[size_t(Random(9))];
        int32_t wires = Random(5);
        for (int32_t w = 0; w < wires; ++w) {
            TFloatPointList wire;
            int32_t n = Random(30);
            for (int32_t i = 0; i < n; ++i) {
                TFloatPoint v = P(float(RandomFloat() * span), float(RandomFloat() * span));
                if (!d.FPoints.empty() && Random(2) == 0) {
                    TFloatPoint p = d.FPoints[size_t(Random(int32_t(d.FPoints.size())))];
                    // A non-finite radius is replaced by 1 only for placing vertices.
                    float r = std::isfinite(d.FDotRadius) ? d.FDotRadius : 1;
                    // Near a lamp, often right at the radius.
                    float a = float(RandomFloat() * 6.283);
                    // A third of the time k is 1, which puts the vertex right on the circle, where
                    // the strict comparison decides; otherwise it falls inside or outside up to
                    // 1.2 radii.
                    float k = Random(3) == 0 ? 1.0f : float(RandomFloat() * 1.2);
                    v = P(p.X + r * k * std::cos(a), p.Y + r * k * std::sin(a));
                    if (Random(4) == 0)
                        v = P(p.X + r, p.Y);
                }
                wire.push_back(v);
            }
            d.FLines.push_back(wire);
        }
        // The copy gets only the fields RefSnapLines reads.
        TPlayData ref;
        ref.FDotRadius = d.FDotRadius;
        ref.FPoints = d.FPoints;
        ref.FLines = d.FLines;
        d.SnapLines();
        RefSnapLines(ref);
        ASSERT_TRUE(SameLists(d.FLines, ref.FLines));
        // Snapping moves wire vertices only, never lamps.
        ASSERT_TRUE(SamePoints(d.FPoints, ref.FPoints));
    }
}

// ---------------------------------------------------------------- document

TEST(QxMovie, ClearFreesFramesEmptiesLampsAndClearsTheWiring)
{
    TQxMovie m;
    // A fresh show has no layer stack, no controller set and no wire chains, and its play data has
    // kind 1 and scale 0.
    EXPECT_EQ(m.FFrameData, nullptr);
    EXPECT_EQ(m.FControllerSet, nullptr);
    EXPECT_EQ(m.FWireChains, nullptr);
    EXPECT_EQ(m.PlayData().FKind, 1);
    EXPECT_EQ(m.PlayData().FScale, 0);

    // Without a layer stack or a wiring model only the lamp points go.
    FillOther(m.PlayData());
    // Clear empties only the lamp points here; FillOther's wire, its label "x" and its 5 rows
    // stay.
    m.Clear();
    EXPECT_TRUE(m.PlayData().FPoints.empty());
    EXPECT_EQ(m.PlayData().FLines.size(), 1u);
    EXPECT_EQ(m.PlayData().FLabels, std::vector<std::string>{"x"});
    EXPECT_EQ(m.PlayData().FRows, 5);

    // Set only for this block and reset afterwards, so later tests see nullptr again.
    ObjectListFactory = CreateCObjectList;
    {
        TFrameDataLayers layers;
        layers.AddLayer(new TFrameDataLayer);
        layers.AddLayer(new TFrameDataLayer);
        TLEDControlHelper wiring;
        auto* sd = new TSDControl;
        sd->SetControlType(4);
        wiring.AddController(sd);
        ASSERT_EQ(layers.Count(), 2);
        ASSERT_EQ(wiring.ControllerCount(), 1);

        TQxMovie show;
        show.FFrameData = &layers;
        show.FControllerSet = &wiring;
        show.FWireChains = std::make_unique<TFloatPointLists>(TFloatPointLists{{P(1, 1)}});
        // Clear empties the layer stack and the controllers it is pointed at, but leaves the wire
        // chains.
        show.Clear();
        EXPECT_EQ(layers.Count(), 0);
        EXPECT_EQ(wiring.ControllerCount(), 0);
        EXPECT_EQ(show.FWireChains->size(), 1u);  // the editor's to drop
        // Reset so that the show points at neither local when it is destroyed.
        show.FFrameData = nullptr;
        show.FControllerSet = nullptr;
    }
    ObjectListFactory = nullptr;
}

TEST(QxMovie, PlayDataGoesToTheDxfExport)
{
    TPlayData d;
    Load(d, Fixture());
    d.FTexts = {"note"};
    d.FTextPoints = {P(2, 2)};
    // Sizes, lamps, wires, labels and the unstored texts are all copied, and the flag sets
    // LabelInFront.
    TDxfExportData x = DxfExportDataOf(d, true);
    EXPECT_EQ(x.Width, 95.5f);
    EXPECT_EQ(x.Height, 40);
    EXPECT_EQ(x.DotRadius, 1.5f);
    EXPECT_TRUE(SamePoints(x.Lamps, d.FPoints));
    EXPECT_TRUE(SameLists(x.Wires, d.FLines));
    EXPECT_EQ(x.Labels, d.FLabels);
    EXPECT_TRUE(SamePoints(x.LabelPositions, d.FLabelPoints));
    EXPECT_EQ(x.Texts, d.FTexts);
    EXPECT_TRUE(SamePoints(x.TextPositions, d.FTextPoints));
    EXPECT_TRUE(x.LabelInFront);
    EXPECT_FALSE(DxfExportDataOf(d, false).LabelInFront);
}
