// Damaged and hostile drawings: each gives a clear error or a warning, never a
// crash, a huge allocation or lamps at infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "DxfTestSupport.h"

using namespace glimora;
using namespace dxftest;

namespace {

// Each pair becomes two lines ending in CR LF, with the code formatted by the "%3d" spec. This is
// why the cases below count lines in pairs.
std::string Pairs(std::initializer_list<std::pair<int, std::string>> pairs)
{
    std::string s;
    for (const auto& [code, value] : pairs)
        s += Format("%3d\r\n", {code}) + value + "\r\n";
    return s;
}

std::string Drawing(const std::string& Entities)
{
    return Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Entities + Pairs({{0, "ENDSEC"}, {0, "EOF"}});
}

std::string Circle(const std::string& x, const std::string& y, const std::string& r)
{
    // Gives eight lines: the CIRCLE name, then the centre groups 10 and 20 and the radius group
    // 40.
    return Pairs({{0, "CIRCLE"}, {10, x}, {20, y}, {40, r}});
}

// Error means an exception was thrown. Warned means a result with at least one warning. Clean
// means a result with none.
enum class Outcome { Error, Warned, Clean };

// Imports Text; any exception must be one of ours, and a result must hold
// finite numbers only.
Outcome Try(const std::string& Text, TLangMessage* Message = nullptr, TDxfWiring* Out = nullptr)
{
    TDXF dxf;
    try {
        // Any exception type other than Exception passes through and fails the test.
        TDxfWiring w = ImportDxfWiring(dxf, Text, {});
        // A result must contain only finite values, whether or not it carries warnings.
        EXPECT_TRUE(AllFinite(w));
        if (Message)
            *Message = w.Warnings.empty() ? TLangMessage() : w.Warnings[0];
        bool warned = !w.Warnings.empty();
        if (Out)
            *Out = std::move(w);
        return warned ? Outcome::Warned : Outcome::Clean;
    } catch (const Exception& e) {
        // The message shown to the user is kept, so its English form can be checked.
        if (Message)
            *Message = e.UserMessage();
        return Outcome::Error;
    }
}

}  // namespace

TEST(DxfHostile, EveryTruncationIsNoticed)
{
    // Each of these fixtures must first import cleanly, so that any later change in outcome comes
    // from the cut alone.
    for (const char* name : {"basic", "polyline_vertex", "texts"}) {
        std::string full = ReadFixture(name);
        ASSERT_EQ(Try(full), Outcome::Clean) << name;
        // Cutting off only the last line end leaves the drawing whole.
        for (size_t n = 0; n + 2 < full.size(); ++n) {
            TLangMessage message;
            Outcome o = Try(full.substr(0, n), &message);
            EXPECT_NE(o, Outcome::Clean) << name << " cut at " << n;
        }
    }
}

// Each case pairs a text with its expected outcome and the exact English message of the first
// warning or the error.
TEST(DxfHostile, ClearMessages)
{
    struct {
        std::string text;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24), Outcome::Error,
         "Binary DXF files cannot be read; save the drawing as ASCII DXF"},
        {"", Outcome::Warned, "The drawing has no ENTITIES section"},
        {Drawing(""), Outcome::Warned, "The ENTITIES section is empty"},
        {Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Circle("1", "2", "3"), Outcome::Error,
         "The ENTITIES section ends at DXF line 12 without ENDSEC; the file is truncated or damaged"},
        {Drawing(Circle("1,5", "2", "1")), Outcome::Error, "DXF line 8: '1,5' is not a number (group 10)"},
        {Drawing(Circle("nan", "2", "1")), Outcome::Error, "DXF line 8: 'nan' is not a number (group 10)"},
        {Drawing(Circle("1", "inf", "1")), Outcome::Error, "DXF line 10: 'inf' is not a number (group 20)"},
        {Drawing(Circle("1e39", "2", "1")), Outcome::Error, "DXF line 8: 1e39 is out of range (group 10)"},
        {Drawing(Circle("1", "2", "1e999")), Outcome::Error, "DXF line 12: '1e999' is not a number (group 40)"},
        {Drawing(Circle("-3e38", "0", "1") + Circle("3e38", "0", "1")), Outcome::Error,
         "The drawing is too large to place: it spans 6e+38 x 0 drawing units"},
        {Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + "10x\r\nCIRCLE\r\n", Outcome::Error,
         "DXF line 5: '10x' is not a group code"},
        {Drawing(Pairs({{0, "LWPOLYLINE"}, {90, "2147483647"}, {10, "0"}, {20, "0"}, {10, "4"}, {20, "0"}})),
         Outcome::Warned, "LWPOLYLINE entity 1 announces 2147483647 vertices but holds 2"},
        {Drawing(Pairs({{0, "LWPOLYLINE"}, {90, "99999999999"}, {10, "0"}, {20, "0"}})), Outcome::Error,
         "DXF line 8: '99999999999' is not an integer (group 90)"},
        {Drawing(Pairs({{0, "SPLINE"}, {73, "-7"}, {10, "0"}, {20, "0"}})), Outcome::Warned,
         "SPLINE entity 1 announces -7 control points but holds 1"},
        {Drawing(Pairs({{0, "CIRCLE"}, {40, "2"}})), Outcome::Warned, "CIRCLE entity 1 has no centre; it is left out"},
        {Drawing(Circle("0", "0", "-2")), Outcome::Warned, "CIRCLE entity 1 has the negative radius -2; its size is used"},
        {Drawing(Circle("0", "0", "1")) + std::string("\0junk", 5), Outcome::Warned,
         "DXF line 17 holds a zero byte; the rest of the file is ignored"},
        {Drawing(Circle("0", "0", "1") + std::string("  0\r\nCIR\0CLE\r\n", 15)), Outcome::Error,
         "The ENTITIES section ends at DXF line 14 without ENDSEC; the file is truncated or damaged"},
        {Drawing(Pairs({{0, "TEXT"}, {10, "0"}, {20, "0"}, {1, "99999999999999999999-p1"}})), Outcome::Warned,
         "The controller number 99999999999999999999 of the label '99999999999999999999-p1' is above 255"},
    };
    // What the user reads is the same message in the language in force:
    // here the built-in Simplified Chinese, with no English word left.
    static const std::regex word("[A-Za-z][a-z]{3,}");
    // Every case checks the outcome, the English text, and that the shown text is translated.
    for (const auto& c : cases) {
        TLangMessage message;
        EXPECT_EQ(Try(c.text, &message), c.outcome) << c.message;
        EXPECT_EQ(message.English(), c.message);
        const std::string shown = message.Text();
        EXPECT_NE(shown, c.message);
        // The pattern matches a letter followed by three or more lowercase letters. Words like
        // "line" fail the check, while all-capital tokens such as DXF, CIRCLE or ENTITIES and
        // numbers pass.
        EXPECT_FALSE(std::regex_search(shown, word)) << shown;
    }
}

TEST(DxfHostile, ValuesThatLookLikeCodes)
{
    // A layer "  0", a handle "10", a text "  0" and a radius written "  0":
    // all values, read by their place.
    TDxfWiring w;
    // The handle, layer and text values are written in the same form as group codes. The radii are
    // "  0" and 2, which average to 1.
    std::string text = Drawing(Pairs({{0, "CIRCLE"}, {5, "10"}, {8, "  0"}, {10, "3"}, {20, "4"}, {40, "  0"}}) +
                               Pairs({{0, "CIRCLE"}, {5, "20"}, {8, " 10"}, {10, "8"}, {20, "4"}, {40, "2"}}) +
                               Pairs({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {1, "  0"}}));
    EXPECT_EQ(Try(text, nullptr, &w), Outcome::Clean);
    EXPECT_EQ(w.Lamps.size(), 2u);
    // The average is (0 + 2) / 2 = 1, so the padded "  0" must have been read as a radius of 0.
    EXPECT_FLOAT_EQ(w.AverageRadius, 1);
    EXPECT_TRUE(w.Texts.empty());
    // A text of "  0" yields no text entries, and the lamps are left with only the no-label
    // finding.
    EXPECT_EQ(w.Findings, std::vector<TDxfFinding>{dfNoLabel});
}

TEST(DxfHostile, ZeroSizesGiveWarningsNotInfinities)
{
    // Lamps of radius 0: no tolerance, no spacing, no chains, but finite data.
    std::string text = Drawing(Circle("0", "0", "0") + Circle("5", "0", "0") +
                               Pairs({{0, "LINE"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "0"}}) +
                               Pairs({{0, "TEXT"}, {10, "0"}, {20, "1"}, {1, "1-p1"}}));
    TDxfWiring w;
    // Two lamps of radius 0, a line joining them, and a label: the import must warn instead of
    // dividing by the zero size.
    EXPECT_EQ(Try(text, nullptr, &w), Outcome::Warned);
    EXPECT_EQ(w.CellWidth, 0);
    EXPECT_TRUE(w.Chains.empty());
    std::vector<std::string> warnings;
    for (const TLangMessage& m : w.Warnings)
        warnings.push_back(m.English());
    // Expects the four zero-size warnings, in this order, and nothing else.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                              "The lamps have no radius; near-duplicate lamps are kept",
                              "No lamp radius is known, so wire segments are joined only where their ends coincide exactly",
                              "The spacing of the lamps could not be estimated (lamp radius 0)",
                              "Without a lamp spacing no lamps were assigned to the wires"}));

    TDXF dxf;
    TFloatPointLists chains;
    TFloatPointList pool{TFloatPoint{0, 0}};
    // A cell width of 0 or a NaN height is refused before any point is taken, so the pool keeps
    // its single point.
    EXPECT_THROW(dxf.CollectLinePoints({{TFloatPoint{0, 0}, TFloatPoint{1, 0}}}, pool, 0, 1, 1, chains), EDXFError);
    EXPECT_THROW(dxf.CollectLinePoints({{TFloatPoint{0, 0}, TFloatPoint{1, 0}}}, pool, 1, NAN, 1, chains), EDXFError);
    EXPECT_EQ(pool.size(), 1u);

    // A NaN scale is refused, while a scale of 0 builds shapes with finite coordinates and adds
    // the warning checked below.
    dxf.HVScale = NAN;
    dxf.Parse(Drawing(Circle("0", "0", "1")));
    EXPECT_THROW(dxf.BuildShapes(dxf.Entities), EDXFError);
    dxf.HVScale = 0;  // what the settings store for a scale that is no number
    TFloatPointLists shapes = dxf.BuildShapes(dxf.Entities);
    EXPECT_TRUE(std::isfinite(shapes[0][0].X));
    EXPECT_EQ(dxf.Warnings.back().English(), "The horizontal scale 0 flattens or mirrors the drawing");
}

TEST(DxfHostile, StrayRecordsAreSkipped)
{
    // Groups before the first entity, a lone VERTEX and SEQEND, unknown kinds.
    std::string text = Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {8, "0"}, {10, "1"}, {0, "VERTEX"}, {10, "1"},
                              {20, "1"}, {0, "SEQEND"}, {0, "INSERT"}, {10, "5"}, {0, "POLYLINE"}, {0, "ENDSEC"},
                              {0, "EOF"}});
    TDxfWiring w;
    EXPECT_EQ(Try(text, nullptr, &w), Outcome::Clean);
    EXPECT_TRUE(w.Lamps.empty());
    EXPECT_TRUE(w.Wires.empty());
}

// The damaged texts come from every fixture in turn, and the generator seed is fixed, so the 400
// rounds repeat exactly from run to run.
TEST(DxfHostile, RandomDamageNeverCrashes)
{
    std::vector<std::string> sources;
    for (const std::string& name : FixtureNames())
        sources.push_back(ReadFixture(name));
    std::mt19937 rng(20240601);
    size_t errors = 0, results = 0;
    for (int round = 0; round < 400; ++round) {
        // Taking the remainder assumes that at least one fixture exists.
        std::string text = sources[size_t(round) % sources.size()];
        int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            // Six kinds of damage: a random byte, a deleted run of 1 to 12 bytes, an inserted "
            // 0" line, a repeated stretch of up to 40 bytes, a stray LF, and a zero byte.
            switch (rng() % 6) {
            case 0:
                text[at] = char(rng());
                break;
            case 1:
                text.erase(at, 1 + rng() % 12);
                break;
            case 2:
                text.insert(at, "  0\r\n");
                break;
            case 3:
                text.insert(at, text.substr(at, std::min<size_t>(40, text.size() - at)));
                break;
            case 4:
                text[at] = '\n';
                break;
            default:
                text.insert(at, 1, '\0');
                break;
            }
        }
        (Try(text) == Outcome::Error ? errors : results)++;
    }
    // Both ways out are taken: damage is refused or read around.
    EXPECT_GT(errors, 50u);
    // Both thresholds make sure the damage neither always fails the import nor is always ignored.
    EXPECT_GT(results, 50u);
}

TEST(DxfHostile, FailuresLeaveTheCallersListsAlone)
{
    TDXF dxf;
    // A valid label comes before the circle with radius "x", so a partial result would already
    // hold that label.
    dxf.Parse(Drawing(Pairs({{0, "TEXT"}, {10, "0"}, {20, "0"}, {1, "1-p1"}}) + Circle("0", "0", "x")));
    TFloatPointLists shapes = dxf.BuildShapes(dxf.Entities);
    TFloatPointList points{TFloatPoint{1, 1}}, positions{TFloatPoint{2, 2}}, textPositions;
    TFloatPointLists wires{{TFloatPoint{0, 0}, TFloatPoint{1, 0}}};
    std::vector<std::string> labels{"9-p9"}, texts;
    // The caller's lists are filled with sentinel values. After the throw they must still hold
    // exactly these entries.
    TDXFExtractData data(&points, &wires, 0, &positions, &labels);
    data.Texts = &texts;
    data.TextPositions = &textPositions;
    EXPECT_THROW(dxf.ExtractData(shapes, data), EDXFError);  // the radius "x"
    EXPECT_EQ(labels, std::vector<std::string>{"9-p9"});
    EXPECT_EQ(positions.size(), 1u);
    EXPECT_EQ(points.size(), 1u);
    EXPECT_EQ(wires.size(), 1u);

    // A drawing that fails to read leaves nothing of itself in the reader.
    std::string header = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$INSUNITS"}, {70, "1"}, {0, "ENDSEC"}});
    // The HEADER section is read before the truncated ENTITIES section fails, yet neither the
    // Entities nor the HeadLines of that read may remain.
    EXPECT_THROW(dxf.Parse(header + Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Circle("0", "0", "1")), EDXFError);
    EXPECT_EQ(dxf.Entities.Count(), 0);
    EXPECT_EQ(dxf.HeadLines.Count(), 0);
    // Nor does a drawing that fails to place keep half its shapes' records.
    dxf.Parse(Drawing(Circle("0", "0", "1")));
    // A successful build fills the reader first, so the failing build below must also clear what
    // this one left behind.
    dxf.BuildShapes(dxf.Entities);
    dxf.Parse(Drawing(Circle("-3e38", "0", "1") + Circle("3e38", "0", "1") + Circle("0", "0", "1")));
    EXPECT_THROW(dxf.BuildShapes(dxf.Entities), EDXFError);
    // Kinds must be empty after the failed placement, neither kept from the earlier build nor
    // partly filled.
    EXPECT_TRUE(dxf.Kinds.empty());
}
