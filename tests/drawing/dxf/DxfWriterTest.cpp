// The DXF writer: the built-in export template, the entity records, and the
// export of a layout, judged by ezdxf and by reading it back with our reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <map>
#include <set>
#include <sstream>

#include "DxfTestSupport.h"
#include "FullFolder.h"
#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/dxf/DxfImportUnit.h"

using namespace glimora;
using namespace dxftest;

namespace {

TFloatPoint P(float x, float y) { return TFloatPoint{x, y}; }

// Copies every line out so that a whole TAnsiStringList can be compared in one EXPECT_EQ.
std::vector<std::string> Lines(const TAnsiStringList& L)
{
    std::vector<std::string> r;
    for (int32_t i = 0; i < L.Count(); ++i)
        r.push_back(L.Get(i));
    return r;
}

// Runs a shell command and gives its standard output; Status gets the exit code.
std::string RunCommand(const std::string& Command, int& Status)
{
    FILE* pipe = popen(Command.c_str(), "r");
    // If the process cannot start, Status is -1 and the output is empty.
    if (!pipe) {
        Status = -1;
        return {};
    }
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    // Status is the raw wait status from pclose, so only a clean exit with code 0 gives 0.
    Status = pclose(pipe);
    return out;
}

// system gives 0 only when python3 ran and exited with 0.
bool HavePython() { return std::system("/usr/bin/python3 -c 'pass' >/dev/null 2>&1") == 0; }

std::string Compress(std::string_view Text)
{
    // compressBound is the largest output zlib can produce, so one call suffices; size then
    // shrinks to what compress2 actually wrote, at level 9.
    uLongf size = compressBound(uLong(Text.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Text.data()),
                        uLong(Text.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// A small layout of two ports. Its lamps, wires and labels are placed
// symmetrically about the centre of the 1024 x 768 plane, where the reader
// puts a drawing, so reading the export back gives the same coordinates.
TDxfExportData Layout()
{
    TDxfExportData d;
    d.Width = 1024;
    d.Height = 768;
    d.DotRadius = 5;
    // Fifteen lamps in three rows of five, 40 apart, centred on (512, 384).
    for (float y : {344.0f, 384.0f, 424.0f})
        for (float x : {432.0f, 472.0f, 512.0f, 552.0f, 592.0f})
            d.Lamps.push_back(P(x, y));
    // Port 1 runs along the top row and down; port 2 from the right along
    // the bottom row back up to the middle.
    d.Wires.push_back({P(432, 344), P(592, 344), P(592, 384)});
    d.Wires.push_back({P(592, 424), P(432, 424), P(432, 384), P(552, 384)});
    d.Labels = {"c1-p1", "c1-p2"};
    // Each label sits 20 units past the free end of its wire: 412 to the left of 432, and 612 to
    // the right of 592.
    d.LabelPositions = {P(412, 344), P(612, 424)};
    d.Texts = {"\xE5\x87\xBA\xE5\x8F\xA3 A"};  // "出口 A"
    d.TextPositions = {P(512, 364.5f)};
    return d;
}

}  // namespace

// ---------------------------------------------------------------- template

TEST(DxfTemplate, MatchesItsGenerator)
{
    TAnsiStringList t = LoadDxfTemplate();
    std::string text = t.GetText();
    // The size check runs before the python check, so it still holds where the generator cannot be
    // run.
    EXPECT_EQ(text.size(), size_t(DxfTemplateSize));
    if (!HavePython())
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    int status;
    std::string generated =
        RunCommand("/usr/bin/python3 " + std::string(GLIMORA_SOURCE_DIR) + "/resources/dxf/make_export_template.py --text",
            status);
    ASSERT_EQ(status, 0);
    // The script's output must match the loaded template byte for byte.
    EXPECT_TRUE(generated == text) << "the committed template differs from what its script writes";
}

TEST(DxfTemplate, HasWhatTheWriterNeeds)
{
    TAnsiStringList t = LoadDxfTemplate();
    ASSERT_GT(t.Count(), 40);
    std::vector<std::pair<int32_t, std::string>> pairs;
    // Lines come in code/value pairs, and every code line is exactly three characters that format
    // back to themselves with "%3d", the right-aligned layout the writer uses.
    for (int32_t i = 0; i + 1 < t.Count(); i += 2) {
        const std::string& code = t.Get(i);
        ASSERT_EQ(code.size(), 3u) << "line " << i;
        int32_t c;
        ASSERT_TRUE(TryReadDxfInt(code, c)) << "line " << i;
        ASSERT_EQ(Format("%3d", {c}), code) << "line " << i;
        pairs.emplace_back(c, t.Get(i + 1));
    }
    // An even line count ending in EOF leaves no half pair behind.
    ASSERT_EQ(t.Count() % 2, 0);
    EXPECT_EQ(t.Get(t.Count() - 1), "EOF");

    // Fixed indexes the writer relies on: SetExtents writes the values that follow the " 10"/"
    // 20"/" 30" codes at 26/28/30 and 34/36/38, so these lines must not move.
    std::map<int32_t, std::string> expected = {{5, "$ACADVER"},     {7, "AC1015"},      {9, "$ACADMAINTVER"},
                                               {13, "$DWGCODEPAGE"}, {17, "$INSBASE"},   {25, "$EXTMIN"},
                                               {26, " 10"},          {28, " 20"},        {30, " 30"},
                                               {33, "$EXTMAX"},      {34, " 10"},        {36, " 20"},
                                               {38, " 30"}};
    for (const auto& [line, text] : expected)
        EXPECT_EQ(t.Get(line), text) << "line " << line;

    // A header variable's value sits two lines after its name, past the group code line between
    // them.
    auto variable = [&](const std::string& Name) {
        int32_t i = t.IndexOf(Name);
        return i < 0 ? std::string("(missing)") : t.Get(i + 2);
    };
    EXPECT_EQ(variable("$HANDSEED"), "25");
    EXPECT_EQ(variable("$INSUNITS"), "     4");
    EXPECT_EQ(variable("$PDSIZE"), "0.0");

    // ENTITIES appears once and is empty, so the exported entities go between it and its ENDSEC.
    int32_t entities = t.IndexOf("ENTITIES");
    ASSERT_GT(entities, 0);
    EXPECT_EQ(t.Get(entities + 1), "  0");
    EXPECT_EQ(t.Get(entities + 2), "ENDSEC");
    EXPECT_EQ(t.IndexOfFrom("ENTITIES", entities + 1), -1);

    // Every handle and every reference to one lies below the first export
    // handle; the model space block record is A; layer 0 exists.
    std::set<std::string> handles;
    std::string kind;
    bool modelSpace = false, layer0 = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [code, value] = pairs[i];
        if (code == 0)
            kind = value;
        // Codes 5 and 105 define handles and the others refer to one; SECTION records and "0"
        // references are skipped. Every handle must stay below FirstDxfExportHandle, so the
        // entities numbered from there never clash, and each definition must be unique.
        if (code == 5 || code == 105 || code == 330 || code == 340 || code == 350 || code == 390) {
            if (kind == "SECTION" || value == "0")
                continue;
            int64_t h = std::stoll(value, nullptr, 16);
            EXPECT_LT(h, FirstDxfExportHandle) << "group " << code << " " << value;
            if (code == 5 || code == 105) {
                EXPECT_TRUE(handles.insert(value).second) << "handle " << value << " is used twice";
            }
        }
        // When the *Model_Space block record name turns up, the nearest earlier group 5 holds that
        // record's handle, which must be A, the owner written into exported entities.
        if (kind == "BLOCK_RECORD" && code == 2 && value == "*Model_Space")
            for (size_t j = i; j-- > 0;)
                if (pairs[j].first == 5) {
                    modelSpace = pairs[j].second == "A";
                    break;
                }
        if (kind == "LAYER" && code == 2 && value == "0")
            layer0 = true;
    }
    EXPECT_TRUE(modelSpace);
    EXPECT_TRUE(layer0);
}

TEST(DxfTemplate, DamagedCopiesAreRefused)
{
    std::string good = LoadDxfTemplate().GetText();
    std::string packed = Compress(good);
    // Compressing and inflating the good template must give it back unchanged.
    EXPECT_EQ(InflateDxfTemplate(packed).GetText(), good);

    std::string flipped = packed;
    // Flips one bit in the middle of the compressed stream.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    std::string longer = good + "  0\r\nEOF\r\n";
    // The last two cases are well-formed zlib streams, so refusing them needs a check on the
    // inflated content, not only on the stream.
    struct Case {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"empty", ""},
        {"not zlib", "plain text, not a zlib stream"},
        {"cut short", packed.substr(0, packed.size() / 2)},
        {"without its checksum", packed.substr(0, packed.size() - 4)},
        {"a flipped bit", flipped},
        {"one byte short", Compress(good.substr(0, good.size() - 1))},
        {"longer", Compress(longer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            InflateDxfTemplate(c.Data);
            // Reached only when InflateDxfTemplate returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const EDXFError& e) {
            EXPECT_STREQ(e.what(), "The DXF export template is damaged");
        }
    }
}

// ------------------------------------------------------------------ writer

TEST(DxfWriter, SplitsTheTemplateAtItsEntities)
{
    TCreateDxfData w;
    TAnsiStringList head, tail;
    head.Add("old");
    w.LoadTemplate(head, tail);
    // The old line is gone from head: head plus tail rebuild the template exactly, with head
    // ending at ENTITIES and tail starting with its ENDSEC record.
    EXPECT_EQ(head.Get(head.Count() - 1), "ENTITIES");
    EXPECT_EQ(tail.Get(0), "  0");
    EXPECT_EQ(tail.Get(1), "ENDSEC");
    TAnsiStringList whole = head;
    whole.AddStrings(tail);
    EXPECT_EQ(whole.GetText(), LoadDxfTemplate().GetText());

    TAnsiStringList broken, h2, t2;
    broken.SetText("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    h2.Add("kept");
    // A template without ENTITIES is refused, and the head list keeps what it held before.
    EXPECT_THROW(w.LoadTemplate(broken, h2, t2), EDXFError);
    EXPECT_EQ(Lines(h2), std::vector<std::string>{"kept"});
}

TEST(DxfWriter, Numbers)
{
    // NumberText writes exactly thirteen decimals. A float keeps its rounding (0.1f shows as
    // 0.1000000014901), 5e-14 rounds up to the last place, and the float maximum is written out in
    // full. NaN and both infinities throw.
    struct Case {
        double Value;
        const char* Text;
    } cases[] = {
        {0, "0.0000000000000"},
        {1.5, "1.5000000000000"},
        {-768, "-768.0000000000000"},
        {double(0.1f), "0.1000000014901"},
        {double(1.0f / 3), "0.3333333432674"},
        {5e-14, "0.0000000000001"},
        {double(std::numeric_limits<float>::max()), "340282346638528859811704183484516925440.0000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCreateDxfData::NumberText(c.Value), c.Text) << c.Value;
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_THROW(TCreateDxfData::NumberText(bad), EDXFError);

    // Handles are upper-case hexadecimal without padding; a negative handle throws.
    EXPECT_EQ(TCreateDxfData::HandleText(37), "25");
    EXPECT_EQ(TCreateDxfData::HandleText(0), "0");
    EXPECT_EQ(TCreateDxfData::HandleText(0xABCDEF), "ABCDEF");
    EXPECT_EQ(TCreateDxfData::HandleText(INT32_MAX), "7FFFFFFF");
    EXPECT_THROW(TCreateDxfData::HandleText(-1), EDXFError);
}

TEST(DxfWriter, EntityLines)
{
    TCreateDxfData w;
    using V = std::vector<std::string>;
    // Arguments are handle, colour, coordinates, size and a flag. With the flag false a record
    // carries handle, owner A, AcDbEntity and colour group 62; polylines have no owner group. A
    // colour of -1 drops group 62, and the flag drops the handle and entity marker too.
    struct Case {
        const char* Name;
        TAnsiStringList Lines;
        V Expected;
    } cases[] = {
        {"circle",
         w.CircleEntity(37, 1, 10.5, -2, 3, false),
         {"  0", "CIRCLE", "  5", "25", "330", "A", "100", "AcDbEntity", " 62", "1", "  8", "0", "100", "AcDbCircle",
          " 10", "10.5000000000000", " 20", "-2.0000000000000", " 30", "0.0", " 40", "3.0000000000000"}},
        {"circle without header or colour",
         w.CircleEntity(37, -1, 1, 2, 0.25, true),
         {"  0", "CIRCLE", "  8", "0", "100", "AcDbCircle", " 10", "1.0000000000000", " 20", "2.0000000000000", " 30",
          "0.0", " 40", "0.2500000000000"}},
        {"open polyline",
         w.PolylineEntity(0x2F, {P(1, 2), P(3, 4)}, 5),
         {"  0", "LWPOLYLINE", "  5", "2F", "100", "AcDbEntity", " 62", "5", "100", "AcDbPolyline", " 90", "2", " 70",
          "     0", " 10", "1.0000000000000", " 20", "2.0000000000000", " 10", "3.0000000000000", " 20",
          "4.0000000000000"}},
        {"closed polyline keeps its last point",
         w.PolylineEntity(38, {P(0, 0), P(4, 0), P(4, 4), P(0, 0)}, 0),
         {"  0", "LWPOLYLINE", "  5", "26", "100", "AcDbEntity", " 62", "0", "100", "AcDbPolyline", " 90", "4", " 70",
          "     1", " 10", "0.0000000000000", " 20", "0.0000000000000", " 10", "4.0000000000000", " 20",
          "0.0000000000000", " 10", "4.0000000000000", " 20", "4.0000000000000", " 10", "0.0000000000000", " 20",
          "0.0000000000000"}},
        // -0.0 and 0.0 differ bit for bit, so this one is open.
        {"ends equal only in value",
         w.PolylineEntity(38, {P(-0.0f, 1), P(0, 1)}, -1),
         {"  0", "LWPOLYLINE", "  5", "26", "100", "AcDbEntity", "100", "AcDbPolyline", " 90", "2", " 70", "     0",
          " 10", "-0.0000000000000", " 20", "1.0000000000000", " 10", "0.0000000000000", " 20", "1.0000000000000"}},
        {"empty polyline", w.PolylineEntity(38, {}, 1), {}},
        {"text in the ANSI code page",
         w.TextEntity(40, P(1, 2), "\xE7\xAB\xAF\xE5\x8F\xA3 c1-p2", 10, 1, false),  // "端口 c1-p2"
         {"  0", "TEXT", "  5", "28", "330", "A", "100", "AcDbEntity", " 62", "1", "100", "AcDbText", " 10",
          "1.0000000000000", " 20", "2.0000000000000", " 30", "0.0", " 40", "10.0000000000000", "  1",
          "\xB6\xCB\xBF\xDA c1-p2", "100", "AcDbText"}},
        {"text without header, on one line",
         w.TextEntity(40, P(0, 0), "a\r\nb\nc", 2.5, -1, true),
         {"  0", "TEXT", "100", "AcDbText", " 10", "0.0000000000000", " 20", "0.0000000000000", " 30", "0.0", " 40",
          "2.5000000000000", "  1", "a  b c", "100", "AcDbText"}},
    };
    // A polyline whose ends match bit for bit gets flag 1 and still writes all four points; an
    // empty one writes nothing. Text is converted from UTF-8 to the ANSI code page, and each CR
    // and each LF becomes a space, so "\r\n" gives two.
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.Lines), c.Expected) << c.Name;

    // Numbers that cannot be written and negative handles throw from every entity writer.
    EXPECT_THROW(w.CircleEntity(37, 1, std::nan(""), 0, 1, false), EDXFError);
    EXPECT_THROW(w.PolylineEntity(37, {P(0, 0), P(INFINITY, 0)}, 1), EDXFError);
    EXPECT_THROW(w.TextEntity(-5, P(0, 0), "x", 1, 1, false), EDXFError);
}

TEST(DxfWriter, ExtentsAndHandSeed)
{
    TCreateDxfData w;
    TAnsiStringList shortHead;
    // Indexes 0 to 38 are one line too few for the extents, whose last value sits at 39, so
    // nothing is written; with no $HANDSEED line the seed leaves the list alone too.
    for (int i = 0; i < 39; ++i)
        shortHead.Add(IntToStr(i));
    std::string before = shortHead.GetText();
    w.SetExtents(shortHead, TFloatRect{1, 2, 3, 4});
    EXPECT_EQ(shortHead.GetText(), before);
    w.SetHandSeed(shortHead, 99);
    EXPECT_EQ(shortHead.GetText(), before);

    TAnsiStringList head = shortHead;
    head.Add("39");
    // Left, top, right and bottom go to 27, 29, 35 and 37; the Z values at 31 and 39 become 0.0,
    // and every other line keeps its number.
    w.SetExtents(head, TFloatRect{-1.5f, 2, 1024, 768});
    std::map<int32_t, std::string> set = {{27, "-1.5000000000000"}, {29, "2.0000000000000"},
                                          {31, "0.0"},              {35, "1024.0000000000000"},
                                          {37, "768.0000000000000"}, {39, "0.0"}};
    for (int32_t i = 0; i < head.Count(); ++i)
        EXPECT_EQ(head.Get(i), set.count(i) ? set[i] : IntToStr(i)) << "line " << i;

    // The first line that holds $HANDSEED, wherever in the line.
    TAnsiStringList seeds;
    seeds.SetText("  9\r\nx$HANDSEEDx\r\n  5\r\n1\r\n  9\r\n$HANDSEED\r\n  5\r\n2\r\n");
    w.SetHandSeed(seeds, 0x1234);
    // The seed is written in hex two lines after the first matching name; the second $HANDSEED is
    // untouched.
    EXPECT_EQ(seeds.Get(3), "1234");
    EXPECT_EQ(seeds.Get(7), "2");
    // A seed whose value line is missing is left alone.
    TAnsiStringList cut;
    cut.SetText("  9\r\n$HANDSEED\r\n  5\r\n");
    w.SetHandSeed(cut, 1);
    EXPECT_EQ(cut.GetText(), "  9\r\n$HANDSEED\r\n  5\r\n");
}

// ------------------------------------------------------------------ export

TEST(DxfExport, EmptyLayoutIsTheTemplateWithExtentsAndSeed)
{
    TDxfExportData d;
    d.Width = 1024;
    d.Height = 512.5f;
    TAnsiStringList expected = LoadDxfTemplate();
    // With nothing to write, the export is the template with extents from 0, 0 to 1024 × 512.5 and
    // seed 25, the first export handle in hex.
    expected.Put(27, "0.0000000000000");
    expected.Put(29, "0.0000000000000");
    expected.Put(35, "1024.0000000000000");
    expected.Put(37, "512.5000000000000");
    expected.Put(expected.IndexOf("$HANDSEED") + 2, "25");
    EXPECT_EQ(ExportDxfDrawing(d).GetText(), expected.GetText());
}

TEST(DxfExport, HandlesColoursAndLabelsInFront)
{
    // Two lamps and a wire take handles 25 to 27; the seed is 28.
    TDxfExportData d;
    d.Width = 100;
    d.Height = 50;
    d.DotRadius = 2;
    d.Lamps = {P(10, 10), P(20, 10)};
    d.Wires = {{P(10, 10), P(20, 10)}};
    TAnsiStringList out = ExportDxfDrawing(d);
    std::vector<std::string> handles;
    // Collects the value of every group 5 between ENTITIES and ENDSEC.
    for (int32_t i = out.IndexOf("ENTITIES"); i + 1 < out.Count() && out.Get(i + 1) != "ENDSEC"; ++i)
        if (out.Get(i) == "  5")
            handles.push_back(out.Get(i + 1));
    EXPECT_EQ(handles, (std::vector<std::string>{"25", "26", "27"}));
    EXPECT_EQ(out.Get(out.IndexOf("$HANDSEED") + 2), "28");

    // Labels at (0, 0) have no place: they are skipped when matching wires
    // and not written. Colours cycle 1, 2, 3, 5 by the matched label's index.
    TDxfExportData m;
    m.Height = 100;
    m.Labels = {"c1-p1", "c1-p2", "c1-p3", "c1-p4", "c1-p5", "c1-p6", "c1-p7"};
    m.LabelPositions = {P(1, 1), P(0, 0), P(3, 3), P(4, 4), P(5, 5), P(6, 6)};  // the last has none
    m.Wires.assign(7, TFloatPointList{P(50, 50), P(60, 50)});
    m.Texts = {"at the origin", "placed", "without a position"};
    m.TextPositions = {P(0, 0), P(9, 9)};
    std::vector<int32_t> colours, labels;
    MatchDxfWireLabels(m, colours, labels);
    // Wire i takes the next label that has a place: label 1 at the origin and label 6 with no
    // position are passed over, and the last two wires get -1. Colours follow the cycle by label
    // index: 0→1, 2→3, 3→5, 4→1, 5→2, and unmatched wires get 0.
    EXPECT_EQ(labels, (std::vector<int32_t>{0, 2, 3, 4, 5, -1, -1}));
    EXPECT_EQ(colours, (std::vector<int32_t>{1, 3, 5, 1, 2, 0, 0}));

    m.LabelInFront = true;
    out = ExportDxfDrawing(m);
    std::vector<std::string> firstX, firstY, colourLines, texts;
    int32_t end = out.IndexOfFrom("ENDSEC", out.IndexOf("ENTITIES"));
    // Steps over code/value pairs; Get(i + 1) is the value belonging to the code at i.
    for (int32_t i = out.IndexOf("ENTITIES") + 1; i < end; i += 2) {
        if (out.Get(i + 1) == "LWPOLYLINE") {
            int32_t x = out.IndexOfFrom(" 10", i);
            firstX.push_back(out.Get(x + 1));
            firstY.push_back(out.Get(x + 3));
            colourLines.push_back(out.Get(out.IndexOfFrom(" 62", i) + 1));
        }
        if (out.Get(i + 1) == "TEXT")
            texts.push_back(out.Get(out.IndexOfFrom("  1", i) + 1));
    }
    // With LabelInFront each matched wire starts at its label's position, Y flipped within Height
    // 100, so (1, 1) becomes (1, 99); unmatched wires start at their own (50, 50).
    EXPECT_EQ(firstX, (std::vector<std::string>{"1.0000000000000", "3.0000000000000", "4.0000000000000",
                                                "5.0000000000000", "6.0000000000000", "50.0000000000000",
                                                "50.0000000000000"}));
    EXPECT_EQ(firstY, (std::vector<std::string>{"99.0000000000000", "97.0000000000000", "96.0000000000000",
                                                "95.0000000000000", "94.0000000000000", "50.0000000000000",
                                                "50.0000000000000"}));
    EXPECT_EQ(colourLines, (std::vector<std::string>{"1", "3", "5", "1", "2", "0", "0"}));
    // Only labels and texts with a place are written: c1-p2 and c1-p7 are missing, and so are the
    // texts at the origin and without a position.
    EXPECT_EQ(texts, (std::vector<std::string>{"c1-p1", "c1-p3", "c1-p4", "c1-p5", "c1-p6", "placed"}));
}

TEST(DxfExport, SameBytesInAnotherLocale)
{
    TDxfExportData d = Layout();
    // 0.1f gives a decimal that a comma locale would write differently.
    d.Lamps.push_back(P(0.1f, 1234.5678f));
    std::string plain = ExportDxfDrawing(d).GetText();

    std::string old = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    // Both the global C++ locale and the C locale are switched, and both are restored before the
    // checks, so a failing check cannot leave the German locale in place for later tests.
    std::locale oldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    char decimal = *std::localeconv()->decimal_point;
    std::string german = ExportDxfDrawing(d).GetText();
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, old.c_str());

    // Confirms the switch took effect, so the byte comparison really ran under a comma decimal.
    EXPECT_EQ(decimal, ',');
    EXPECT_TRUE(german == plain);
    EXPECT_NE(plain.find("\r\n0.1000000014901\r\n"), std::string::npos);
}

TEST(DxfExport, WritesNoFileWhenANumberCannotBeWritten)
{
    TDxfExportData d = Layout();
    // One NaN in the second wire is enough to stop the export.
    d.Wires[1][2].Y = NAN;
    std::string file = UniqueUserFileName("export", ".dxf");
    EXPECT_THROW(ExportDxfDrawingFile(d, file), EDXFError);
    // The failed export leaves no file behind.
    EXPECT_FALSE(FileExists(file));
}

TEST(DxfExport, AFullDiskNamesTheFileAndTheReasonAndKeepsTheEarlierDrawing)
{
    TFullFolder full;
    // Skipped where no small file system of its own can be mounted and filled.
    if (!full.Ready())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    const std::string file = full.File("layout.dxf");
    const std::string earlier = "0\r\nEOF\r\n";
    {
        // The earlier drawing is written before the disk is filled, so it must survive the failed
        // export.
        TFileStream f(file, fmCreate);
        f.WriteBuffer(earlier.data(), int64_t(earlier.size()));
    }
    full.Fill();
    try {
        ExportDxfDrawingFile(Layout(), file);
        FAIL() << "the drawing was said to fit on a full disk";
    } catch (const EWriteError& e) {
        // The error carries ENOSPC, and its message names the file path and the lack of space.
        EXPECT_EQ(e.UserMessage().SystemError(), ENOSPC);
        EXPECT_EQ(ExceptionText(e), "无法写入文件“" + file + "”。磁盘空间不足");
    }
    TMemoryStream back;
    back.LoadFromFile(file);
    // The file still holds the earlier bytes, not a partial export.
    EXPECT_EQ(std::string(back.Memory(), back.Memory() + back.Size()), earlier);
}

TEST(DxfExport, ReadByAnOutsideReader)
{
    if (!HaveEzdxf())
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    TDxfExportData d = Layout();
    // Appending the first point closes wire 0, which must then come out with flag 1.
    d.Wires[0].push_back(d.Wires[0].front());  // closed
    d.Texts.push_back("note");
    d.TextPositions.push_back(P(0.1f, 700.25f));
    std::string file = UniqueUserFileName("export", ".dxf");
    ExportDxfDrawingFile(d, file);
    int status;
    std::string out =
        RunCommand("/usr/bin/python3 " + std::string(GLIMORA_FIXTURES) + "/dxf/ezdxf_export_check.py " + file, status);
    DeleteFile(file);
    ASSERT_EQ(status, 0) << out;

    std::istringstream lines(out);
    std::string line;
    std::map<std::string, int> counts;
    std::vector<std::vector<std::string>> entities;
    std::map<std::string, std::string> header;
    // The script prints a version line, an audit line, "header NAME value" lines and one line per
    // entity; any other first word is counted as an entity kind.
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::vector<std::string> fields;
        for (std::string s; f >> s;)
            fields.push_back(s);
        if (fields.empty())
            continue;
        if (fields[0] == "version")
            EXPECT_EQ(line, "version AC1015 gbk");
        else if (fields[0] == "audit")
            EXPECT_EQ(line, "audit 0 0") << out;
        else if (fields[0] == "header")
            header[fields[1]] = line.substr(8 + fields[1].size());
        else {
            ++counts[fields[0]];
            entities.push_back(fields);
        }
    }
    // 15 lamps, 2 wires, and 4 texts made of the two labels and the two free texts.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"CIRCLE", 15}, {"LWPOLYLINE", 2}, {"TEXT", 4}}));
    EXPECT_EQ(header["$EXTMIN"], "0.0 0.0 0.0");
    EXPECT_EQ(header["$EXTMAX"], "1024.0 768.0 0.0");
    EXPECT_EQ(header["$INSUNITS"], "4");
    EXPECT_EQ(header["$HANDSEED"], "3A");  // 37 + 15 + 2 + 4

    auto num = [](const std::string& s) { return float(std::stod(s)); };
    // The export turns Y upwards, so each expected point has y replaced by Height - y.
    auto flipped = [&](TFloatPoint p) { return P(p.X, d.Height - p.Y); };
    int32_t handle = FirstDxfExportHandle;
    size_t e = 0;
    ASSERT_EQ(entities.size(), 21u);
    for (const TFloatPoint& lamp : d.Lamps) {
        const auto& f = entities[e++];
        ASSERT_EQ(f.size(), 7u);
        EXPECT_EQ(f[0], "CIRCLE");
        // Handles run on without gaps from FirstDxfExportHandle across lamps, then wires, then
        // texts.
        EXPECT_EQ(f[1], IntToHex(uint64_t(handle++), 0));
        EXPECT_EQ(f[2], "1");
        EXPECT_EQ(f[3], "0");
        EXPECT_EQ(P(num(f[4]), num(f[5])), flipped(lamp));
        EXPECT_EQ(num(f[6]), d.DotRadius);
    }
    for (size_t w = 0; w < d.Wires.size(); ++w) {
        const auto& f = entities[e++];
        EXPECT_EQ(f[0], "LWPOLYLINE");
        EXPECT_EQ(f[1], IntToHex(uint64_t(handle++), 0));
        // Wire colours 1 and 2 come from the cycle for label indexes 0 and 1.
        EXPECT_EQ(f[2], w == 0 ? "1" : "2");
        EXPECT_EQ(f[3], "0");
        EXPECT_EQ(f[4], w == 0 ? "1" : "0");  // closed
        ASSERT_EQ(f[5], IntToStr(int64_t(d.Wires[w].size())));
        for (size_t i = 0; i < d.Wires[w].size(); ++i)
            EXPECT_EQ(P(num(f[6 + 2 * i]), num(f[7 + 2 * i])), flipped(d.Wires[w][i])) << "wire " << w << " point " << i;
    }
    // Lower-case hex of each byte, the form the script prints texts in, so the UTF-8 given here
    // must survive the round trip through the drawing's code page.
    auto hex = [](const std::string& s) {
        std::string r;
        for (unsigned char c : s)
            r += Format("%.2x", {int(c)});
        return LowerCase(r);
    };
    struct Text {
        std::string Text;
        TFloatPoint At;
        const char* Colour;
    };
    std::vector<Text> texts = {{d.Labels[0], d.LabelPositions[0], "1"},
                               {d.Labels[1], d.LabelPositions[1], "1"},
                               {d.Texts[0], d.TextPositions[0], "0"},
                               {d.Texts[1], d.TextPositions[1], "0"}};
    for (const Text& t : texts) {
        const auto& f = entities[e++];
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0], "TEXT");
        EXPECT_EQ(f[1], IntToHex(uint64_t(handle++), 0));
        EXPECT_EQ(f[2], t.Colour);
        EXPECT_EQ(f[3], "0");
        EXPECT_EQ(P(num(f[4]), num(f[5])), flipped(t.At));
        // The text height is twice the dot radius.
        EXPECT_EQ(num(f[6]), 2 * d.DotRadius);
        EXPECT_EQ(f[7], hex(t.Text));
    }
}

TEST(DxfExport, ReadingTheExportBackGivesTheLayout)
{
    TDxfExportData d = Layout();
    TDXF dxf;
    TDxfWiring w = ImportDxfWiring(dxf, ExportDxfDrawing(d).GetText(), {});
    EXPECT_TRUE(SamePoints(w.Lamps, d.Lamps));
    EXPECT_TRUE(SameLists(w.Wires, d.Wires));
    EXPECT_EQ(w.Labels, d.Labels);
    EXPECT_TRUE(SamePoints(w.LabelPositions, d.LabelPositions));
    EXPECT_EQ(w.AverageRadius, d.DotRadius);
    EXPECT_EQ(w.TextHeight, 2 * d.DotRadius);
    EXPECT_TRUE(w.Findings.empty());
    // Each port collects the lamps along its wire.
    ASSERT_EQ(w.Chains.size(), 2u);
    EXPECT_EQ(w.Chains[0].size(), 6u);
    EXPECT_EQ(w.Chains[1].size(), 9u);
}
