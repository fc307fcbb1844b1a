// The DXF reader and the import from drawing to lamps, wires, labels and
// chains, on the fixture drawings and on small drawings written inline.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "DxfTestSupport.h"

using namespace glimora;
using namespace dxftest;

namespace {

// Short builder so the point lists in these tests read as P(x, y).
TFloatPoint P(float x, float y) { return TFloatPoint{x, y}; }

// Writes each group code right-aligned in three characters and ends every line with CR LF, the
// layout the reader parses; {0, "EOF"} becomes "  0\r\nEOF\r\n".
std::string Pairs(std::initializer_list<std::pair<int, std::string>> pairs)
{
    std::string s;
    for (const auto& [code, value] : pairs)
        s += Format("%3d\r\n", {code}) + value + "\r\n";
    return s;
}

// Wraps entity records in a minimal drawing: a HEADER section holding Header (empty by default),
// an ENTITIES section holding Entities, then EOF. Header variables such as $INSUNITS, $PDSIZE or
// $ACADVER go in through Header.
std::string Drawing(const std::string& Entities, const std::string& Header = "")
{
    return Pairs({{0, "SECTION"}, {2, "HEADER"}}) + Header + Pairs({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
           Entities + Pairs({{0, "ENDSEC"}, {0, "EOF"}});
}

// Writes layer 0, the centre in groups 10/20/30 and the radius in 40. Extra is appended after the
// radius, so groups such as an extrusion vector land in the same record.
std::string Circle(double x, double y, double r = 1, const std::string& Extra = "")
{
    return Pairs({{0, "CIRCLE"}, {8, "0"}, {10, FloatToStr(x)}, {20, FloatToStr(y)}, {30, "0.0"}, {40, FloatToStr(r)}}) +
           Extra;
}

// Kind picks the record name, so the same helper writes TEXT and MTEXT. The height is always 2.5,
// the value that TextHeight is checked against.
std::string Text(double x, double y, const std::string& s, const char* kind = "TEXT")
{
    return Pairs({{0, kind}, {10, FloatToStr(x)}, {20, FloatToStr(y)}, {40, "2.5"}, {1, s}});
}

// Group 90 carries the vertex count and 70 the flags (bit 1 closes the outline, as
// ShapesOfEachKind shows), followed by one 10/20 pair per point.
std::string LwPolyline(std::initializer_list<TFloatPoint> pts, int flags = 0)
{
    std::string s = Pairs({{0, "LWPOLYLINE"}, {90, IntToStr(int64_t(pts.size()))}, {70, IntToStr(flags)}});
    for (TFloatPoint p : pts)
        s += Pairs({{10, FloatToStr(p.X)}, {20, FloatToStr(p.Y)}});
    return s;
}

// Parse has to run first because BuildShapes reads the entities it stored. The TDXF keeps its
// scales, offsets, bounds and kinds afterwards, so tests can inspect them. Shapes come back in
// entity order, and records that make no shape are left out.
TFloatPointLists Shapes(TDXF& Dxf, const std::string& Text)
{
    Dxf.Parse(Text);
    return Dxf.BuildShapes(Dxf.Entities);
}

// A fresh TDXF for each import, so nothing from an earlier drawing carries over into the next.
TDxfWiring Import(const std::string& Text, TDxfImportOptions Options = {})
{
    TDXF dxf;
    return ImportDxfWiring(dxf, Text, Options);
}

// Reduces each point list to its length, for compact comparisons of wires and chains.
std::vector<size_t> Sizes(const TFloatPointLists& L)
{
    std::vector<size_t> s;
    for (const auto& l : L)
        s.push_back(l.size());
    return s;
}

}  // namespace

// ------------------------------------------------------------- fixture table

struct FixtureExpectation {
    // Fixture file read by ReadFixture; wires and chains below hold one point count per list, and
    // warnings is a count, not a list.
    const char* name;
    size_t lamps;
    std::vector<size_t> wires;
    std::vector<std::string> labels;
    std::vector<std::string> texts;
    std::vector<size_t> chains;
    std::vector<TDxfFinding> findings;
    size_t warnings;
};

TEST(DxfFixtures, EverySpellingGivesTheSameImport)
{
    // One row per fixture: each is imported once as written, and then every respelling of it must
    // import to the same wiring as that first import.
    const FixtureExpectation table[] = {
        {"basic", 4, {4}, {"1-p1"}, {}, {4}, {}, 0},
        {"units_inch", 3, {3}, {"1-p1"}, {}, {3}, {}, 0},
        {"fit_wide", 6, {5}, {"2-p1"}, {}, {5}, {}, 0},
        {"lwpoly_closed", 8, {5, 5}, {"1-p1", "1-p2"}, {}, {4, 4}, {}, 0},
        {"extrusion", 3, {3}, {"1-p1"}, {}, {3}, {}, 0},
        {"polyline_vertex", 3, {3}, {"3-p2"}, {}, {3}, {}, 0},
        {"ellipse", 2, {2}, {"1-p1"}, {}, {2}, {}, 0},
        {"texts", 3, {3}, {"p3", "1-p2", "1-p5"}, {"1-p2"}, {3}, {dfBadLabel}, 0},
        {"lowercase", 3, {3}, {"1-p1"}, {}, {3}, {}, 0},
        {"points_pdsize", 4, {4}, {"1-p1"}, {}, {4}, {}, 0},
        {"merge", 12, {7, 4}, {"1-p1", "1-p2"}, {}, {7, 5}, {}, 0},
        {"spline_circle", 3, {3}, {"1-p1"}, {}, {3}, {}, 0},
        {"values_like_codes", 3, {3}, {"1-p1"}, {}, {3}, {}, 0},
        {"master", 6, {3, 3}, {"1-2-p1", "1-3-p2"}, {}, {3, 3}, {}, 0},
        {"label_too_large", 3, {3}, {"300-p1"}, {}, {3}, {dfBadLabel}, 1},
    };
    // The table and FixtureNames must have the same length, so a new fixture added without a row
    // fails here.
    EXPECT_EQ(std::size(table), FixtureNames().size()) << "every fixture has a row";
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::string canonical = ReadFixture(row.name);
        ASSERT_FALSE(canonical.empty());
        TDxfWiring base = Import(canonical);
        EXPECT_EQ(base.Lamps.size(), row.lamps);
        EXPECT_EQ(Sizes(base.Wires), row.wires);
        EXPECT_EQ(base.Labels, row.labels);
        EXPECT_EQ(base.Texts, row.texts);
        EXPECT_EQ(Sizes(base.Chains), row.chains);
        EXPECT_EQ(base.Findings, row.findings);
        EXPECT_EQ(base.Warnings.size(), row.warnings);
        EXPECT_TRUE(AllFinite(base));
        for (Spelling s : AllSpellings()) {
            std::string text = Respell(canonical, s);
            // A respelling that left the text unchanged would compare the canonical import with
            // itself and prove nothing.
            if (s != Spelling::Canonical) {
                EXPECT_NE(text, canonical) << SpellingName(s);
            }
            EXPECT_TRUE(SameWiring(Import(text), base)) << SpellingName(s);
        }
    }
}

TEST(DxfFixtures, BasicDrawingInDetail)
{
    TDxfWiring w = Import(ReadFixture("basic"));
    // 32 x 2 units (the label included) centred on (512, 384), Y turned down.
    EXPECT_TRUE(SamePoints(w.Lamps, {P(498, 385), P(508, 385), P(518, 385), P(528, 385)}));
    EXPECT_TRUE(SamePoints(w.Wires[0], w.Lamps));  // starts at the label's end
    EXPECT_TRUE(SamePoints(w.LabelPositions, {P(496, 383)}));
    EXPECT_EQ(w.AverageRadius, 2);
    EXPECT_EQ(w.CellWidth, 10);
    EXPECT_EQ(w.CellHeight, 10);
    // Chains hold grid cells, not plane coordinates: four lamps 10 apart, with cells 10 wide,
    // become cells 0 to 3 of one row.
    EXPECT_TRUE(SamePoints(w.Chains[0], {P(0, 0), P(1, 0), P(2, 0), P(3, 0)}));
    EXPECT_EQ(w.TextHeight, 2.5f);

    TDXF dxf;
    // Reading from the file must give exactly what reading the same text gave; a missing file
    // raises EFOpenError instead.
    EXPECT_TRUE(SameWiring(ImportDxfWiringFile(dxf, std::string(GLIMORA_FIXTURES) + "/dxf/basic.dxf", {}), w));
    EXPECT_THROW(dxf.LoadFromFile(std::string(GLIMORA_FIXTURES) + "/dxf/missing.dxf"), EFOpenError);
}

TEST(DxfFixtures, ReadLikeAnOutsideReader)
{
    // Skipped rather than failed when the reference reader cannot run.
    if (!HaveEzdxf())
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    std::string script = std::string(GLIMORA_FIXTURES) + "/dxf/ezdxf_dump.py";
    for (const std::string& name : FixtureNames()) {
        SCOPED_TRACE(name);
        std::string file = std::string(GLIMORA_FIXTURES) + "/dxf/" + name + ".dxf";
        // The script prints one line per shape: kind, point count, the coordinates, and for a
        // CIRCLE its radius. Its stderr is discarded so only that listing is parsed.
        FILE* pipe = popen(("/usr/bin/python3 " + script + " " + file + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
            out.append(buf, n);
        // A non-zero status means the script failed, and its listing is then not compared.
        ASSERT_EQ(pclose(pipe), 0);

        TDXF dxf;
        TFloatPointLists shapes = Shapes(dxf, ReadFixture(name));
        // Undo the normalisation to compare in drawing units.
        float s = dxf.UnitFactor * dxf.HVScale;
        // Inverts the reader's mapping: subtract the centring offset, multiply back by FitScale,
        // divide by the unit scale and add the left bound. Y was measured downwards from
        // Bounds.Bottom, so it is subtracted from it.
        auto raw = [&](TFloatPoint p) {
            return P((p.X - dxf.OffsetX) * dxf.FitScale / s + dxf.Bounds.Left,
                     dxf.Bounds.Bottom - (p.Y - dxf.OffsetY) * dxf.FitScale / dxf.UnitFactor);
        };
        std::istringstream lines(out);
        std::string line;
        size_t shape = 0;
        // Shape i of the listing is compared with shape i from BuildShapes, so both sides must
        // keep the entity order.
        for (; std::getline(lines, line); ++shape) {
            std::istringstream f(line);
            std::string kind;
            size_t n;
            f >> kind >> n;
            ASSERT_LT(shape, shapes.size());
            ASSERT_EQ(shapes[shape].size(), n) << kind << " " << shape;
            // The tolerance grows with the drawing's width but never falls below 1e-5, since the
            // width used is clamped to at least 1.
            double scale = std::max(1.0, double(dxf.Bounds.Right - dxf.Bounds.Left));
            for (size_t i = 0; i < n; ++i) {
                double x, y;
                f >> x >> y;
                TFloatPoint r = raw(shapes[shape][i]);
                EXPECT_NEAR(r.X, x, 1e-5 * scale) << kind << " " << shape << " point " << i;
                EXPECT_NEAR(r.Y, y, 1e-5 * scale) << kind << " " << shape << " point " << i;
            }
            if (kind == "CIRCLE") {
                double radius;
                f >> radius;
                // ezdxf reports the radius in drawing units while CircleRadius works in scaled
                // units, so it is multiplied by UnitFactor; the entity is looked up by the shape's
                // index.
                EXPECT_FLOAT_EQ(dxf.CircleRadius(dxf.Entities.Items(int32_t(shape))), float(radius * dxf.UnitFactor));
            }
        }
        // The listing must not end early either: every shape the reader built needs its own line.
        EXPECT_EQ(shape, shapes.size());
    }
}

// ------------------------------------------------------------------- reader

TEST(DxfReader, DrawingUnits)
{
    // Each $INSUNITS value and the factor it must give. The values 0 and 99 and a missing variable
    // all fall back to 1.
    struct {
        const char* units;
        float factor;
    } cases[] = {{"1", 25.4f}, {"2", 304.8f}, {"5", 10}, {"6", 1000}, {"4", 1}, {"0", 1}, {"99", 1}, {nullptr, 1}};
    for (auto c : cases) {
        std::string header = c.units ? Pairs({{9, "$INSUNITS"}, {70, c.units}}) : "";
        TDXF dxf;
        TFloatPointLists shapes = Shapes(dxf, Drawing(Circle(0, 0) + Circle(0.5, 0), header));
        EXPECT_EQ(dxf.UnitFactor, c.factor) << (c.units ? c.units : "none");
        // Two circles 0.5 apart in drawing units end up 0.5 × factor apart, as every span here
        // stays below the 1024 plane and is not shrunk.
        EXPECT_NEAR(shapes[1][0].X - shapes[0][0].X, 0.5f * c.factor, 1e-3);
        // A radius of 1 becomes the factor itself.
        EXPECT_FLOAT_EQ(dxf.CircleRadius(dxf.Entities.Items(0)), c.factor);
    }
}

TEST(DxfReader, FitsAndCentres)
{
    TDXF dxf;
    // The drawing is 2048 wide, twice the 1024 plane, so FitScale is 2: x 0 and 2048 map to 0 and
    // 1024, and the 100-unit height shrinks to 50, centred on 384, giving Y 409 and 359.
    TFloatPointLists s = Shapes(dxf, Drawing(Circle(0, 0) + Circle(2048, 100)));
    EXPECT_EQ(dxf.FitScale, 2);
    EXPECT_TRUE(SamePoints({s[0][0], s[1][0]}, {P(0, 409), P(1024, 359)}));  // the top point has the smaller Y

    // A 100 × 50 drawing fits without shrinking, so it is only centred: x is 512 ∓ 50 and y is 384
    // ± 25.
    s = Shapes(dxf, Drawing(Circle(10, 10) + Circle(110, 60)));
    EXPECT_EQ(dxf.FitScale, 1);
    EXPECT_TRUE(SamePoints({s[0][0], s[1][0]}, {P(462, 409), P(562, 359)}));

    // HVScale stays on the TDXF across Parse and stretches X alone: a 100 × 100 square spans 200
    // across and 100 down.
    dxf.HVScale = 2;
    s = Shapes(dxf, Drawing(Circle(0, 0) + Circle(100, 100)));
    EXPECT_FLOAT_EQ(s[1][0].X - s[0][0].X, 200);
    EXPECT_FLOAT_EQ(s[0][0].Y - s[1][0].Y, 100);
}

TEST(DxfReader, ShapesOfEachKind)
{
    TDXF dxf;
    // Nine records in order: three LWPOLYLINEs with flags 1, 129 and 128, two ELLIPSEs, a POLYLINE
    // with three VERTEX records and its SEQEND, a lowercase POINT and an INSERT.
    TFloatPointLists s = Shapes(
        dxf, Drawing(LwPolyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 1) +
                     LwPolyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 129) +
                     LwPolyline({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, 128) +
                     Pairs({{0, "ELLIPSE"}, {10, "5"}, {20, "5"}, {11, "2"}, {21, "0"}, {40, "0.5"}}) +
                     Pairs({{0, "ELLIPSE"}, {10, "5"}, {20, "5"}, {11, "0"}, {21, "-3"}, {40, "1.0"}}) +
                     Pairs({{0, "POLYLINE"}, {66, "1"}, {10, "0"}, {20, "0"}, {70, "0"}, {0, "VERTEX"}, {10, "1"},
                            {20, "2"}, {0, "VERTEX"}, {10, "3"}, {20, "4"}, {0, "VERTEX"}, {10, "5"}, {20, "6"},
                            {0, "SEQEND"}}) +
                     Pairs({{0, "point"}, {10, "7"}, {20, "8"}}) + Pairs({{0, "INSERT"}, {10, "1"}, {20, "1"}})));
    ASSERT_EQ(s.size(), 7u);  // the SEQEND and INSERT records give no shape
    EXPECT_EQ(s[0].size(), 5u);
    // A closed outline repeats its first point at the end, so four vertices give five points.
    EXPECT_TRUE(SamePoints({s[0].back()}, {s[0].front()}));
    EXPECT_EQ(s[1].size(), 5u);  // 129 is closed too
    EXPECT_EQ(s[2].size(), 4u);  // 128 alone is not
    EXPECT_TRUE(s[3].empty());   // ratio 0.5 is no lamp
    EXPECT_EQ(s[4].size(), 1u);
    // The second ellipse has ratio 1.0 and is one lamp; its radius is the length of its major axis
    // vector (0, -3).
    EXPECT_EQ(dxf.EllipseRadius(dxf.Entities.Items(4)), 3);
    EXPECT_EQ(s[5].size(), 3u);  // the POLYLINE's own point is skipped
    EXPECT_FLOAT_EQ(s[5][1].X - s[5][0].X, 2);
    EXPECT_EQ(s[6].size(), 1u);
    // Kinds has nine entries where there are seven shapes: SEQEND and INSERT are kept as otNone,
    // while the VERTEX records fold into the POLYLINE.
    EXPECT_EQ((std::vector<TObjectType>(dxf.Kinds.begin(), dxf.Kinds.end())),
              (std::vector<TObjectType>{otPolyLine, otPolyLine, otPolyLine, otELLIPSE, otELLIPSE, otPolylineV, otNone,
                                        otPoint, otNone}));
}

TEST(DxfReader, MirroredCirclesNegateX)
{
    // Groups 210/220/230 give the extrusion direction; (0, 0, -1) mirrors the circle.
    std::string mirror = Pairs({{210, "0.0"}, {220, "0.0"}, {230, "-1.0"}});
    TDXF dxf;
    TFloatPointLists s = Shapes(dxf, Drawing(Circle(-5, 3, 1, mirror) + Circle(5, -3, 1, mirror) + Circle(0, 0)));
    // (-5, 3) → (5, 3) and (5, -3) → (-5, -3): relative to the plain circle at the origin.
    EXPECT_FLOAT_EQ(s[0][0].X - s[2][0].X, 5);
    EXPECT_FLOAT_EQ(s[0][0].Y - s[2][0].Y, -3);
    EXPECT_FLOAT_EQ(s[1][0].X - s[2][0].X, -5);
    EXPECT_FLOAT_EQ(s[1][0].Y - s[2][0].Y, 3);
}

TEST(DxfReader, LabelTexts)
{
    struct {
        const char* kind;
        const char* text;
        const char* label;
    } cases[] = {{"MTEXT", "\\fArial|b0|i0|c134|p34;1-P2", "1-p2"},
                 {"TEXT", "P3", "p3"},
                 {"TEXT", "abc", ""},
                 {"TEXT", "{1-p5}", "1-p5"},
                 {"TEXT", "P12x3", "p12"},
                 {"TEXT", "\\A1;P4", ""},
                 {"MTEXT", "{\\H2.5;2-3-P4}", "2-3-p4"},
                 {"TEXT", "-p1", ""},
                 {"TEXT", "", ""}};
    // The cases show MTEXT formatting codes and braces removed, the result lowercased, characters
    // after the port number dropped, and text that forms no label returning an empty string.
    TDxfGraphicTool tool;
    for (auto c : cases) {
        TAnsiStringList record;
        record.SetText(Text(0, 0, c.text, c.kind));
        EXPECT_EQ(tool.TextOf(record), c.label) << c.text;
    }
    TAnsiStringList record;
    record.SetText(Text(0, 0, "1-p1"));
    EXPECT_EQ(tool.TextHeight(record), 2.5f);
    EXPECT_EQ(tool.KindOf(record), otText);
    record.SetText(Pairs({{0, "text"}, {1, "x"}}));
    // KindOf ignores case, so "text" is otText like "TEXT", while an unknown name gives otNone.
    EXPECT_EQ(tool.KindOf(record), otText);
    record.SetText(Pairs({{0, "None"}, {1, "x"}}));
    EXPECT_EQ(tool.KindOf(record), otNone);
    EXPECT_EQ(TDXF::FindLine(record, 0, "None"), 1);
    EXPECT_EQ(TDXF::FindLine(record, 2, "None"), -1);
}

TEST(DxfReader, TextsOfNewerDrawingsAreUtf8)
{
    std::string gbk = "\xBF\xD8";  // 控 in code page 936
    std::string utf8 = "\xE6\x8E\xA7";
    // AC1015 texts are read in code page 936 and AC1021 texts as UTF-8; both must come out as the
    // same UTF-8 label.
    for (const char* version : {"AC1015", "AC1021"}) {
        TDxfWiring w = Import(
            Drawing(Circle(0, 0) + Circle(4, 0) + LwPolyline({P(0, 0), P(4, 0)}) +
                        Text(-1, 1, (std::string(version) == "AC1015" ? gbk : utf8) + "1-p1"),
                    Pairs({{9, "$ACADVER"}, {1, version}})));
        ASSERT_EQ(w.Labels.size(), 1u) << version;
        EXPECT_EQ(w.Labels[0], utf8 + "1-p1") << version;
    }
}

// ---------------------------------------------------------------- extraction

TEST(DxfExtract, CirclesOnly)
{
    // Units code 1 gives 25.4 per unit, so the 3000-unit span is 76200 wide and FitScale is 76200
    // / 1024. With no text the only finding is dfNoLabel.
    TDxfWiring w = Import(Drawing(Circle(0, 0, 1) + Circle(3000, 0, 3), Pairs({{9, "$INSUNITS"}, {70, "1"}})));
    EXPECT_TRUE(w.Wires.empty());
    // Radii in millimetres shrunk with the drawing.
    float fit = 3000 * 25.4f / 1024;
    EXPECT_FLOAT_EQ(w.FitScale, fit);
    // The radii 25.4 and 76.2 are each divided by the fit scale and then averaged.
    EXPECT_FLOAT_EQ(w.AverageRadius, (25.4f / fit + 3 * 25.4f / fit) / 2);
    EXPECT_EQ(w.Findings, std::vector<TDxfFinding>{dfNoLabel});
}

TEST(DxfExtract, PointLampRadius)
{
    std::string pt = Pairs({{0, "POINT"}, {10, "9"}, {20, "0"}});
    // A lone POINT gives radius 1. Next to a circle of radius 4 the average stays 4 without
    // $PDSIZE, and with $PDSIZE 3 the point counts as 1.5.
    struct {
        std::string entities, header;
        float radius;
    } cases[] = {
        {pt, "", 1},
        {Circle(0, 0, 4) + pt, "", 4},
        {Circle(0, 0, 4) + pt, Pairs({{9, "$PDSIZE"}, {40, "3"}}), 2.75f},  // (4 + 3/2) / 2
    };
    for (const auto& c : cases) {
        TDxfWiring w = Import(Drawing(c.entities, c.header));
        EXPECT_FLOAT_EQ(w.AverageRadius, c.radius);
    }
}

TEST(DxfExtract, LabelsAndWirePairing)
{
    // Three labels and two wires: the wires keep their order.
    TDxfWiring w = Import(Drawing(Circle(0, 0) + Circle(4, 0) + Circle(0, 10) + Circle(4, 10) +
                                  LwPolyline({P(4, 10), P(0, 10)}) + LwPolyline({P(4, 0), P(0, 0)}) +
                                  Text(-1, 0, "1-p1") + Text(-1, 10, "1-p2") + Text(-1, 20, "1-p3")));
    ASSERT_EQ(w.Wires.size(), 2u);
    EXPECT_GT(w.Wires[0][0].X, w.Wires[0][1].X);
    // Three labels for two wires give dfWireCountDiffers, and the first wire keeps its drawn
    // direction, from x 4 to 0.
    EXPECT_EQ(w.Findings, std::vector<TDxfFinding>{dfWireCountDiffers});

    // Two labels: each wire starts at its label's end, label order by port.
    w = Import(Drawing(Circle(0, 0) + Circle(4, 0) + Circle(0, 10) + Circle(4, 10) +
                       LwPolyline({P(4, 10), P(0, 10)}) + LwPolyline({P(4, 0), P(0, 0)}) + Text(-1, 10, "1-p2") +
                       Text(-1, 0, "1-p1")));
    // The texts were drawn 1-p2 first; the labels still come out in port order.
    EXPECT_EQ(w.Labels, (std::vector<std::string>{"1-p1", "1-p2"}));
    ASSERT_EQ(w.Wires.size(), 2u);
    // The wire drawn from x 4 to 0 is reversed so that it starts next to its label at x -1.
    EXPECT_LT(w.Wires[0][0].X, w.Wires[0][1].X);
    EXPECT_GT(w.Wires[0][0].Y, w.Wires[1][0].Y);  // wire of 1-p1 lies at the drawing's bottom
    EXPECT_TRUE(w.Findings.empty());
}

TEST(DxfExtract, LampBetweenTwoWiresGoesToTheFirst)
{
    // The lamp at (10, 1) lies 0.3 from the end of both wires (y 0.7 and 1.3). It goes to the
    // first, giving 1-p1 three lamps and 1-p2 two.
    TDxfWiring w = Import(Drawing(Circle(0, 0, 0.5) + Circle(0, 2, 0.5) + Circle(10, 1, 0.5) + Circle(10, 0, 0.5) +
                                  Circle(10, 2, 0.5) + LwPolyline({P(0, 0), P(10, 0), P(10, 0.7f)}) +
                                  LwPolyline({P(0, 2), P(10, 2), P(10, 1.3f)}) + Text(-1, 0, "1-p1") +
                                  Text(-1, 2, "1-p2")));
    ASSERT_EQ(w.Chains.size(), 2u);
    EXPECT_EQ(Sizes(w.Chains), (std::vector<size_t>{3, 2}));
}

TEST(DxfExtract, ImportOptions)
{
    std::string row = Circle(0, 0) + Circle(4, 0) + Circle(10, 0) + Circle(16, 0) +
                      LwPolyline({P(0, 0), P(16, 0)}) + Text(-1, 0, "1-p1");
    // Spacings 4, 4 and 6 from the first three lamps: their mean, or the mean
    // of those near the smallest.
    EXPECT_NEAR(Import(Drawing(row)).CellWidth, 14 / 3.0, 1e-3);
    EXPECT_NEAR(Import(Drawing(row), {.MinCircleDistance = true}).CellWidth, 4, 1e-3);

    // Through the centres only: the lamp 0.3 off the wire is left out.
    std::string off = Circle(0, 0) + Circle(4, 0.3) + Circle(8, 0) + LwPolyline({P(0, 0), P(8, 0)}) + Text(-1, 0, "1-p1");
    // Without ThroughCentre the lamp 0.3 off the line still joins the chain.
    EXPECT_EQ(Sizes(Import(Drawing(off)).Chains), std::vector<size_t>{3});
    EXPECT_EQ(Sizes(Import(Drawing(off), {.ThroughCentre = true}).Chains), std::vector<size_t>{2});

    // The second circle lies 0.2 from the first, and the second polyline retraces the first one
    // backwards.
    std::string doubled = Drawing(Circle(0, 0) + Circle(0.2, 0) + Circle(4, 0) + LwPolyline({P(0, 0), P(4, 0)}) +
                                  LwPolyline({P(4, 0), P(0, 0)}) + Text(-1, 0, "1-p1"));
    // Near-duplicate lamps are merged by default, giving 2; KeepDuplicatePoints keeps all 3.
    EXPECT_EQ(Import(doubled).Lamps.size(), 2u);
    EXPECT_EQ(Import(doubled, {.KeepDuplicatePoints = true}).Lamps.size(), 3u);
    EXPECT_EQ(Sizes(Import(doubled).Wires), std::vector<size_t>{2});
    // The reversed copy collapses into one two-point wire unless KeepDuplicateSegments keeps it,
    // which gives three points.
    EXPECT_EQ(Sizes(Import(doubled, {.KeepDuplicateSegments = true}).Wires), std::vector<size_t>{3});
}

TEST(DxfExtract, PortLimits)
{
    std::string many;
    for (int p = 1; p <= 9; ++p)
        many += Text(-1, p, "1-p" + std::to_string(p));
    // Nine ports on controller 1 with no polyline report dfNoWire and dfStandAlonePorts; port 9 on
    // a sub reports dfMasterPorts; a label and a wire without any circle report only dfNoLamp.
    EXPECT_EQ(Import(Drawing(many)).Findings, (std::vector<TDxfFinding>{dfNoWire, dfStandAlonePorts}));
    EXPECT_EQ(Import(Drawing(Text(0, 0, "2-1-p9"))).Findings, (std::vector<TDxfFinding>{dfNoWire, dfMasterPorts}));
    EXPECT_EQ(Import(Drawing(Text(0, 0, "1-p8") + LwPolyline({P(0, 0), P(1, 1)}))).Findings,
              std::vector<TDxfFinding>{dfNoLamp});
}

// -------------------------------------------------------------------- labels

TEST(DxfLabels, ParseAndGroup)
{
    struct {
        const char* text;
        int32_t key;
    } cases[] = {{"1-p1", 0x101},   {"2-3-p4", 0x20304}, {"c12-p7", 0x0C07}, {"p5", -1},        {"1-2-3-p4", -1},
                 {"0-p1", 1},       {"1--p2", 0x102},    {"300-p1", -1},     {"1-p256", -1},    {"1-p255", 0x1FF},
                 {"'1-2'-p3", 0x203},  {"1\n-p2", 0x102},   {"99999999999999999999999-p1", -1}, {"x-y", 0}};
    // Keys pack the controller above the port: "1-p1" is 0x101 and "c12-p7" is 0x0C07, while the
    // master form "2-3-p4" puts master, sub and port into three bytes, 0x20304. The value -1 marks
    // text that cannot be a label, such as numbers above 255 or an overflow. Quotes, a newline and
    // a doubled dash are ignored.
    for (auto c : cases)
        EXPECT_EQ(TDXF::ParseLabel(c.text), c.key) << c.text;
    TLangMessage problem;
    // Given a message, the refusal also says why, in English and in the Chinese text.
    EXPECT_EQ(TDXF::ParseLabel("300-p1", &problem), -1);
    EXPECT_EQ(problem.English(), "The controller number 300 of the label '300-p1' is above 255");
    EXPECT_EQ(problem.Text(), "控制器编号300(标签“300-p1”)大于255");

    // CheckLabels gives 1 for no labels at all, 2 for only the unnumbered "p5", and 0 for numbered
    // labels.
    EXPECT_EQ(TDXF::CheckLabels({}), 1);
    EXPECT_EQ(TDXF::CheckLabels({"p5"}), 2);
    EXPECT_EQ(TDXF::CheckLabels({"1-p1", "1-p2"}), 0);

    // Labels group by controller. PortCount is the highest port, not how many there are: ports 1
    // and 3 give 3.
    auto m = TDXF::BuildDataManager({"1-p1", "1-p3", "2-p1"});
    ASSERT_EQ(m->Count(), 2);
    EXPECT_EQ(m->Items(0).Ports, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(m->Items(0).PortCount(), 3);
    EXPECT_EQ(m->Items(1).PortCount(), 1);
    EXPECT_EQ(m->MaxPortCount(), 3);

    // 1-2-p1 and 1-3-p2 make master 1 with subs 2 and 3, while 1-p4 stays a separate stand-alone
    // controller 1. Items past Count throws EListError.
    m = TDXF::BuildDataManager({"1-2-p1", "1-3-p2", "1-p4"});
    ASSERT_EQ(m->Count(), 2);  // a master and a stand-alone controller may share a number
    auto& master = static_cast<TMasterData&>(m->Items(0));
    ASSERT_TRUE(master.IsMaster());
    EXPECT_EQ(master.Subs.size(), 2u);
    EXPECT_EQ(master.PortCount(), 2);
    EXPECT_EQ(master.FindSub(3)->Ports, std::vector<int32_t>{2});
    EXPECT_EQ(master.FindSub(4), nullptr);
    EXPECT_EQ(m->Items(1).Number, 1);
    EXPECT_THROW(m->Items(2), EListError);

    // Controller 0 is a plain controller, not a master.
    m = TDXF::BuildDataManager({"0-p1"});
    EXPECT_EQ(m->Items(0).Number, 0);
    EXPECT_FALSE(m->Items(0).IsMaster());
}

TEST(DxfLabels, SortKeysAndOrder)
{
    TDXF dxf;
    std::vector<std::string> labels{"2-p1", "p9", "1-p2", "1-p1", "abc", "1-p1"};
    TFloatPointList pos{P(0, 0), P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(5, 0)};
    // MStringsSort sorts the labels in place and moves each position with its label. Text that is
    // not a numbered label ("abc", then "p9") comes first, and the duplicate 1-p1 stays.
    TFloatPointList sorted = dxf.MStringsSort(labels, pos);
    EXPECT_EQ(labels, (std::vector<std::string>{"abc", "p9", "1-p1", "1-p1", "1-p2", "2-p1"}));
    EXPECT_TRUE(SamePoints(pos, {P(4, 0), P(1, 0), P(3, 0), P(5, 0), P(2, 0), P(0, 0)}));
    EXPECT_TRUE(SamePoints(sorted, pos));
    // The key saturates at INT64_MAX instead of overflowing.
    EXPECT_EQ(TDXF::LabelSortKey("p99999999999999999999999"), INT64_MAX);
    TFloatPointList shortList{P(0, 0)};
    // A position list shorter than the labels is refused with EDXFError.
    EXPECT_THROW(dxf.MStringsSort(labels, shortList), EDXFError);
}
