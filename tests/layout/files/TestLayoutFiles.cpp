/*
 * Checks the layout file formats and what is built from them. The line image is a 36-byte header
 * followed by the saved controller set; it must round-trip byte for byte and be refused whole when
 * its version differs or it is cut. The exchange (SCU) format is written byte for byte, read back
 * into master or SD controllers, and refused with ELayoutFileError on damaged or oversized counts.
 * Further tests check play data scaling and labels, and the wiring picture's colours, size bound
 * and saved BMP. The helpers below write a model to bytes, parse bytes into a TScuImage, and build
 * a model from a parsed image.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <fstream>

#include "BoundedMemory.h"
#include "FileBytes.h"
#include "FreshHome.h"
#include "LampDotPicture.h"
#include "TestLayoutFilesSupport.h"
#include "layout/files/ConfigFile.h"
#include "layout/files/LineFiles.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineModelFiles.h"
#include "platform/Settings.h"

using namespace glimora;
using namespace layout_test;

namespace {

std::vector<uint8_t> Scu(TLEDControlHelper& Model)
{
    TMemoryStream s;
    WriteScu(s, Model);
    return s.Bytes();
}

// Parsing only produces a TScuImage; building a model from it is the separate BuildFromScu step.
TScuImage Parse(const std::vector<uint8_t>& Bytes)
{
    TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
    return ParseScu(s);
}

void ReadScuInto(const std::vector<uint8_t>& Bytes, TLEDControlHelper& Model) { BuildFromScu(Parse(Bytes), Model); }

}  // namespace

TEST(LineImage, HeaderFieldsThenControllerSet)
{
    TLEDControlHelper model;
    AddSD(model, 5);
    AddCells(Port(model, 0), {{1, 1}});
    TLineHeaderBytes header{};
    header[8] = 4;    // kind, as last read
    header[10] = 0x22;
    header[12] = 0x33;
    header[14] = 7;
    header[28] = 0x5A;
    StampLineHeader(header, 40, 30, Port(model, 0));
    TMemoryStream s;
    WriteLineImage(s, header, model);
    const std::vector<uint8_t> b = s.Bytes();
    // Bytes set by hand at 8, 10, 12, 14 and 28 pass through unchanged. StampLineHeader writes the
    // width 40 at 16, the height 30 at 20, and the current port's capacity 1024 at 24 (0, 4, 0, 0
    // little-endian). The controller set follows from byte 36.
    EXPECT_EQ(Slice(b, 0, 36), Bytes({0x71, 0x64, 0x6C, 0, 1, 0, 1, 0, 4,  0, 0x22, 0, 0x33, 0, 7, 0, 40, 0,
                                      0,    0,    30,   0, 0, 0, 0, 4, 0, 0, 0x5A, 0, 0,    0, 0, 0, 0,  0}));
    EXPECT_EQ(Slice(b, 36, b.size()), SavedSet(model));

    // Without a current port the capacity field keeps what it held.
    TLineHeaderBytes kept = header;
    StampLineHeader(kept, 2, 2, nullptr);
    EXPECT_EQ(HeaderInt(kept, 24), 1024);
}

TEST(LineImage, RoundTripIsByteIdentical)
{
    TLEDControlHelper model;
    AddMaster(model, 8, 16, 2);
    AddCells(Port(model, 0), {{0, 0}, {1, 0}});
    AddCells(Port(model, 5), {{3, 2}});
    model.SetGridSize(8, 6, false);
    TLineHeaderBytes header{};
    // Port 5 belongs to the second sub, so its capacity is what gets stamped.
    StampLineHeader(header, 8, 6, Port(model, 5));
    TMemoryStream first;
    WriteLineImage(first, header, model);

    TLEDControlHelper back;
    TLineHeaderBytes backHeader{};
    // The stream must be rewound before it is read, because writing leaves it at the end.
    first.SetPosition(0);
    ASSERT_TRUE(ReadLineImage(first, backHeader, back));
    TMemoryStream second;
    WriteLineImage(second, backHeader, back);
    // The second write matching the first shows that reading restores both the header and the
    // model completely.
    EXPECT_EQ(second.Bytes(), first.Bytes());
}

TEST(LineImage, OtherVersionsAndDamageLeaveModelAndHeader)
{
    TLEDControlHelper source;
    AddSD(source, 5);
    AddCells(Port(source, 0), {{0, 0}});
    TLineHeaderBytes h{};
    StampLineHeader(h, 3, 3, nullptr);
    TMemoryStream image;
    WriteLineImage(image, h, source);
    std::vector<uint8_t> version2 = image.Bytes();
    // Byte 6 carries the version; the other copy is cut 5 bytes short.
    version2[6] = 2;
    std::vector<uint8_t> cut = image.Bytes();
    cut.resize(cut.size() - 5);

    TLEDControlHelper model;
    AddSD(model, 6);
    TLineHeaderBytes header{};
    header[8] = 3;
    const auto before = SavedSet(model);
    {
        TReadOnlyMemoryStream s(version2.data(), int64_t(version2.size()));
        EXPECT_FALSE(ReadLineImage(s, header, model));
    }
    {
        TReadOnlyMemoryStream s(cut.data(), int64_t(cut.size()));
        EXPECT_THROW(ReadLineImage(s, header, model), EReadError);
    }
    // A wrong version returns false and a cut throws EReadError. In both cases the model keeps its
    // saved set and the header keeps its bytes, so nothing may be written before the whole image
    // has been read.
    EXPECT_EQ(SavedSet(model), before);
    EXPECT_EQ(header[8], 3);
    EXPECT_EQ(header[0], 0);
}

TEST(ScuFile, WorkedExampleByteForByte)
{
    TLEDControlHelper model;
    AddSD(model, 5);
    model.SetGridSize(4, 2, false);
    AddCells(Port(model, 0), {{0, 0}, {1, 0}});
    AddCells(Port(model, 1), {{0, 1}});

    // The controller count 1 is at offset 15 and the port word 2 at offset 20. The point counts
    // are at 24 (2 cells) and 36 (1 cell), each followed by its cells as 16-bit x, y pairs: (0,0),
    // (1,0), then (0,1). Next come 22 zero bytes, the extra block size 2048 at 68, that many
    // zeros, and a closing zero word, for 2124 bytes in all.
    std::vector<uint8_t> expected = Bytes({'S', 'C', 'U', '7', 0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 0, 1, 0, 0, 0});
    const std::vector<uint8_t> record = Bytes({0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1,
                                               0, 0, 0, 0, 0, 1, 0, 0, 4});
    expected.insert(expected.end(), record.begin(), record.end());
    expected.insert(expected.end(), 22, 0);
    PutI32(expected, 2048);
    expected.insert(expected.end(), 2048, 0);
    PutI32(expected, 0);
    ASSERT_EQ(expected.size(), 2124u);

    EXPECT_EQ(Scu(model), expected);
    // The checked-in fixture must equal what the writer produces today.
    EXPECT_EQ(ReadFileBytes(Fixture("example.scu")), expected);
}

TEST(ScuFile, WorkedExampleReadsBackAsMaster)
{
    TLEDControlHelper model;
    AddSD(model, 6);
    // The model already holds an SD controller; reading replaces it with the file's single master.
    ReadScuInto(ReadFileBytes(Fixture("example.scu")), model);
    ASSERT_EQ(model.ControllerCount(), 1);
    auto* m = dynamic_cast<TMasterControl*>(model.Controllers(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FControlType, 8);
    EXPECT_EQ(m->FName, "C1");
    ASSERT_EQ(m->SubCount(), 1);
    EXPECT_EQ(m->Subs(0)->FControlType, 3);
    const auto cells = Cells(model);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(cells[1], (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
    // The master's four ports keep the two written ones filled and the other two empty.
    EXPECT_TRUE(cells[2].empty() && cells[3].empty());
    EXPECT_EQ(model.FGridWidth, 4);
    EXPECT_EQ(model.FGridHeight, 2);
    EXPECT_EQ(model.FOriginalWidth, 4);
    EXPECT_FLOAT_EQ(model.FHorzSpacing, 10.0f);
    EXPECT_FLOAT_EQ(Port(model, 1)->Lamps(0)->FDisplayY, 20.0f);
}

TEST(ScuFile, MasterRecordsKeepAtLeastTheirFirstBlocks)
{
    struct TCase {
        uint8_t SubType;
        int32_t Blocks;
        int32_t FirstCount;  // points in the first block
    };
    // 512-lamp subs: four single blocks; 1024-lamp subs: ports 0+1 and 2+3.
    for (const TCase& k : {TCase{11, 4, 2}, TCase{16, 2, 3}}) {
        SCOPED_TRACE(int(k.SubType));
        TLEDControlHelper model;
        AddMaster(model, 8, k.SubType, 2);
        model.SetGridSize(10, 10, false);
        AddCells(Port(model, 0), {{0, 0}, {1, 0}});
        AddCells(Port(model, 1), {{0, 1}});
        const std::vector<uint8_t> b = Scu(model);
        int32_t blocks, first;
        // memcpy reads the 32-bit fields without an unaligned access.
        std::memcpy(&blocks, b.data() + 20, 4);
        std::memcpy(&first, b.data() + 24, 4);
        EXPECT_EQ(blocks, k.Blocks);
        EXPECT_EQ(first, k.FirstCount);

        TLEDControlHelper back;
        ReadScuInto(b, back);
        const auto cells = Cells(back);
        ASSERT_GE(cells.size(), 2u);
        if (k.Blocks == 4) {
            EXPECT_EQ(cells[0], (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
            EXPECT_EQ(cells[1], (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
        } else {
            // Reading a merged block back puts all three cells on port 0.
            EXPECT_EQ(cells[0], (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}, {0, 1}}));
        }
    }
}

TEST(ScuFile, TenBlocksWithALongOneBuildMasterWithWideSubs)
{
    TLEDControlHelper model;
    ReadScuInto(ReadFileBytes(Fixture("ten_blocks.scu")), model);
    ASSERT_EQ(model.ControllerCount(), 1);
    auto* m = dynamic_cast<TMasterControl*>(model.Controllers(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FControlType, 8);
    ASSERT_EQ(m->SubCount(), 3);
    EXPECT_EQ(m->Subs(0)->FControlType, 3);
    EXPECT_EQ(m->Subs(1)->FControlType, 16);
    EXPECT_EQ(m->Subs(2)->FControlType, 16);
    EXPECT_EQ(m->Subs(1)->FName, "C2");
    EXPECT_EQ(m->Subs(2)->FName, "C3");
    const auto cells = Cells(model);
    ASSERT_EQ(cells.size(), 12u);
    // The 600-point block is split 512 and 88 over two ports. Cell 512 of a 40-wide run continues
    // at (32, 12) on the next port.
    EXPECT_EQ(cells[0].size(), 512u);
    EXPECT_EQ(cells[1].size(), 88u);
    EXPECT_EQ(cells[1].front(), (std::pair<int32_t, int32_t>{512 % 40, 512 / 40}));
    EXPECT_EQ(cells[2], (std::vector<std::pair<int32_t, int32_t>>{{0, 20}}));
    EXPECT_TRUE(cells[3].empty());
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(cells[size_t(i)], (std::vector<std::pair<int32_t, int32_t>>{{0, 21 + i - 4}})) << i;
}

TEST(ScuFile, SmallRecordsBuildSDControllers)
{
    struct TCase {
        int32_t Lists;
        uint8_t Type;
    };
    // With 3 lists an SD controller of type 5 is built, and with 6 lists one of type 6. Port 0
    // keeps all 600 points.
    for (const TCase& k : {TCase{3, 5}, TCase{6, 6}}) {
        TScuImage image;
        image.Width = image.Height = 1000;
        auto& ports = image.Controllers.emplace_back().Ports;
        ports.resize(size_t(k.Lists));
        for (int i = 0; i < 600; ++i)
            ports[0].push_back({i, 0});
        TLEDControlHelper model;
        BuildFromScu(image, model);
        ASSERT_EQ(model.ControllerCount(), 1);
        EXPECT_NE(dynamic_cast<TSDControl*>(model.Controllers(0)), nullptr);
        EXPECT_EQ(model.Controllers(0)->FControlType, k.Type);
        EXPECT_EQ(Port(model, 0)->Count(), 600);
    }
}

TEST(ScuFile, HostileFilesAreRefused)
{
    for (const char* name : {"huge_count.scu", "huge_points.scu", "huge_ports.scu", "huge_extra.scu", "scu8_skip.scu",
                             "truncated.scu"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Parse(ReadFileBytes(Fixture(name))), ELayoutFileError);
    }
    // Every cut of a sound file is refused as well.
    const std::vector<uint8_t> good = ReadFileBytes(Fixture("example.scu"));
    // A file that lacks only its closing four-byte word (length 2120) still parses, while a cut at
    // 2119 or at any shorter listed length does not.
    for (size_t n : {0, 3, 4, 18, 19, 24, 40, 2119})
        EXPECT_THROW(Parse(Slice(good, 0, n)), ELayoutFileError) << n;
    EXPECT_NO_THROW(Parse(Slice(good, 0, 2120)));

    // A negative count, size or port word is damage, not "none": read as
    // none, each would pass the file off whole with lamps or ports missing.
    // Offsets in the sound file: controller count 15, port word 20, the
    // ports' point counts 24 and 36, the extra block's size 68.
    auto patched = [&](size_t Offset, int32_t Value) { return test::WithInt32At(good, Offset, Value); };
    struct TCase {
        const char* Name;
        size_t Offset;
        int32_t Value;
    };
    const std::vector<TCase> cases = {
        {"controller count -1", 15, -1},
        {"port word with its sign bit over two ports", 20, int32_t(0x80000002u)},
        {"first port's point count -1", 24, -1},
        {"last port's point count -1", 36, -1},
        {"extra block size -1", 68, -1},
        {"controller count past the file", 15, INT32_MAX},
        {"last port's point count past the file", 36, INT32_MAX},
        {"extra block size past the file", 68, INT32_MAX},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        int32_t was;
        std::memcpy(&was, good.data() + k.Offset, 4);
        // The patched field must hold a non-negative value in the sound file, so that each case
        // really turns a valid value into damage.
        ASSERT_GE(was, 0);
        EXPECT_THROW(Parse(patched(k.Offset, k.Value)), ELayoutFileError);
        // The same bytes inside a configuration file, where older files keep
        // their exchange image.
        std::vector<uint8_t> config(size_t(ControllerBlockSize), 0);
        const std::vector<uint8_t> bytes = patched(k.Offset, k.Value);
        config.insert(config.end(), bytes.begin(), bytes.end());
        TReadOnlyMemoryStream s(config.data(), int64_t(config.size()));
        TLineHeaderBytes header{};
        TLEDControlHelper model;
        TScuImage image;
        EXPECT_THROW(ReadLayoutPart(s, false, header, model, image, int64_t(config.size())), ELayoutFileError);
    }
}

TEST(ScuFile, NoControllersWritesNothing)
{
    TLEDControlHelper model;
    // With no controllers nothing is written, not even the file's opening bytes.
    EXPECT_TRUE(Scu(model).empty());
}

TEST(PlayData, ScaleFollowsTheBounds)
{
    TLEDControlHelper model;
    AddSD(model, 5);
    model.SetGridSize(20, 12, false);
    for (int y = 0; y < 10; ++y)
        Port(model, 0)->Add(CellPoint(0, y));
    TPlayData play;
    BuildPlayData(model, play, false);
    // The lamps span only 10 of the grid's 12 rows, so the cell is 768 / 10 = 76.8 and the bounds
    // come from the lamps, not the grid.
    EXPECT_FLOAT_EQ(play.FCellWidth, 76.8f);
    EXPECT_FLOAT_EQ(play.FDotRadius, 0.2f * 76.8f);
    EXPECT_FLOAT_EQ(play.FHeight, 768.0f);
    // Cell 0 of the one column sits in the middle of the centred box.
    EXPECT_FLOAT_EQ(play.FOriginX, (1024 - 76.8f) / 2 + 76.8f / 2);
    EXPECT_EQ(play.FRows, 12);
    EXPECT_EQ(play.FCols, 20);
    ASSERT_EQ(play.FPoints.size(), 10u);
    ASSERT_EQ(play.FLines.size(), 1u);

    TLEDControlHelper empty;
    AddSD(empty, 5);
    play.FScale = 3;
    BuildPlayData(empty, play, false);
    // A model with no lamps leaves earlier play data untouched, so the 10 points from before
    // remain.
    EXPECT_EQ(play.FPoints.size(), 10u);
}

TEST(PlayData, LampsShowWholeInTheirOwnCellsWhereverTheLayoutStarts)
{
    struct Case {
        int32_t Left, Top, Cols, Rows;
    } cases[] = {
        {0, 0, 4, 3},  // fills the plane both ways
        {0, 0, 8, 3},  // wide
        {3, 2, 4, 3},  // starts away from cell 0
        {5, 1, 2, 6},  // tall, away from cell 0
    };
    for (const Case& c : cases) {
        TLEDControlHelper model;
        AddSD(model, 5);
        model.SetGridSize(c.Left + c.Cols + 2, c.Top + c.Rows + 2, false);
        std::vector<TPoint> cells;
        for (int32_t y = c.Top; y < c.Top + c.Rows; ++y)
            for (int32_t x = c.Left; x < c.Left + c.Cols; ++x) {
                Port(model, 0)->Add(CellPoint(x, y));
                cells.push_back(TPoint{x, y});
            }
        TPlayData play;
        BuildPlayData(model, play, false);
        // DotFaults reports each lamp that is not drawn whole inside its own cell. The cases
        // include layouts that start away from cell 0.
        const auto faults = lampdots::DotFaults(play, cells, model.FGridWidth, model.FGridHeight);
        EXPECT_TRUE(faults.empty()) << c.Left << "," << c.Top << " " << c.Cols << "x" << c.Rows << ": "
                                    << faults.size() << " faults, first: " << (faults.empty() ? "" : faults[0]);
    }
}

TEST(PlayData, LabelsStandBeforeEachChain)
{
    TLEDControlHelper model;
    auto* sd = new TSDControl;
    sd->FComs->CreatePorts(3, 512, sd);
    model.AddController(sd);
    AddCells(Port(model, 0), {{0, 0}, {1, 0}});
    AddCells(Port(model, 2), {{3, 3}});
    TPlayData play;
    BuildPlayData(model, play, false);
    // Every port gets a label, even the empty P2; its label point stays at (0, 0).
    ASSERT_EQ(play.FLabels, (std::vector<std::string>{"C1-P1", "C1-P2", "C1-P3"}));
    ASSERT_EQ(play.FLabelPoints.size(), 3u);
    const float scale = play.FCellWidth, r = play.FDotRadius;
    // Two radii to the left of the first lamp: the chain runs to the right.
    EXPECT_NEAR(play.FLabelPoints[0].X, play.FOriginX - 2 * r, 1e-3);
    EXPECT_NEAR(play.FLabelPoints[0].Y, play.FOriginY, 1e-3);
    EXPECT_EQ(play.FLabelPoints[1].X, 0);
    EXPECT_EQ(play.FLabelPoints[1].Y, 0);
    // Port 2's label X is its lamp's X, 3 * scale + origin.
    EXPECT_NEAR(play.FLabelPoints[2].X, 3 * scale + play.FOriginX, 1e-3);
    EXPECT_FLOAT_EQ(play.FTextHeight, 2 * r);

    // Only checked ports with CheckedOnly; the labels still cover every port.
    Port(model, 0)->FShown = false;
    BuildPlayData(model, play, true);
    EXPECT_EQ(play.FPoints.size(), 1u);
    // With CheckedOnly, the hidden port 0 contributes no point, and its label point falls back to
    // (0, 0).
    EXPECT_EQ(play.FLabelPoints[0].X, 0);
}

TEST(WiringPicture, PortsInTurnColoursOnWhite)
{
    TLEDControlHelper model;
    AddSD(model, 5);
    model.SetGridSize(6, 4, false);
    AddCells(Port(model, 0), {{0, 0}, {4, 0}});
    AddCells(Port(model, 1), {{1, 3}});
    const QImage image = DrawWiringPicture(model, 10);
    // At scale 10, 6 x 4 cells give a 60 x 40 picture. A lamp's centre is its cell's centre: cell
    // (0,0) is at (5,5), cell (4,0) at (45,5), and cell (1,3) at (15,35).
    ASSERT_EQ(image.width(), 60);
    ASSERT_EQ(image.height(), 40);
    auto rgb = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    // First lamp: a filled red square 5 +- 2 pixels around (5, 5).
    for (int y = 3; y <= 7; ++y)
        for (int x = 3; x <= 7; ++x)
            EXPECT_EQ(rgb(x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(rgb(2, 2), 0xFFFFFFu);
    // The wire runs along row 5 to the second lamp; its round mark leaves the
    // corners of its box.
    EXPECT_EQ(rgb(25, 5), 0xFF0000u);
    EXPECT_EQ(rgb(45, 5), 0xFF0000u);
    EXPECT_EQ(rgb(43, 3), 0xFFFFFFu);
    // The second port is green.
    EXPECT_EQ(rgb(15, 35), 0x008000u);
    EXPECT_EQ(rgb(30, 20), 0xFFFFFFu);
}

TEST(WiringPicture, TheScaleComesDownUntilThePictureFitsItsBound)
{
    struct TCase {
        int32_t Cols, Rows, Scale, Expected;
    } cases[] = {
        {12, 4, 16, 16}, {12, 4, 0, 1}, {12, 4, -5, 1},           // the dialog's range, and below it
        {12, 4, 2500, 591}, {12, 4, 200000000, 591},              // 591 * 591 * 48 <= 2^24 < 592 * 592 * 48
        {1000, 1000, 16, 4}, {4096, 4096, 16, 1}, {65535, 256, 16, 1},
    };
    for (const TCase& c : cases) {
        const int32_t s = WiringPictureScale(c.Cols, c.Rows, c.Scale);
        EXPECT_EQ(s, c.Expected) << c.Cols << "x" << c.Rows << " at " << c.Scale;
        EXPECT_LE(int64_t(c.Cols) * c.Rows * s * s, MaxWiringPicturePixels);
    }
}

TEST(WiringPicture, AHugeScaleFromTheSettingsFileDrawsWithinItsBound)
{
    TFreshHome home;
    TSettings settings(TSettings::DefaultFileName());
    SetSettings(&settings);
    // The settings file asks for scale 200000000, but the saved picture comes out at 16 a cell.
    // The stored scale is held to the dialog's 16 before the picture is drawn.
    std::ofstream(TSettings::DefaultFileName()) << "[Main]\nImgeScale=200000000\n";
    TLineModel line;
    line.Setup();
    line.SetLayoutSize(12, 4, true);
    AddCells(line.FCurrentPort, {{0, 0}, {11, 3}});
    const std::string name = home.Dir() + "/wiring.bmp";
    SaveWiringPicture(line, name);
    SetSettings(nullptr);
    const std::vector<uint8_t> b = ReadFileBytes(name);
    ASSERT_GT(b.size(), 26u);
    // Width and height in the BMP header: the dialog's largest scale.
    EXPECT_EQ(b[18] | b[19] << 8, 12 * 16);
    EXPECT_EQ(b[22] | b[23] << 8, 4 * 16);
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    // A layout of a million cells at the largest scale: 64 MiB, not 1 GiB.
    TLEDControlHelper model;
    AddSD(model, 5);
    model.SetGridSize(1000, 1000, false);
    AddCells(Port(model, 0), {{0, 0}, {999, 999}});
    // The draw must succeed within a 160 MiB limit. 1000 x 1000 at 16 comes down to scale 4, which
    // makes a 4000 x 4000 picture.
    EXPECT_EQ(glimora::test::RunWithinMemory(size_t(160) << 20, [&] {
                  const QImage image = DrawWiringPicture(model, 16);
                  return image.width() == 4000 && image.height() == 4000 ? 0 : 1;
              }),
              0);
#endif
}

TEST(WiringPicture, SavedBmpReadsBackOutside)
{
    TFreshHome home;
    TLEDControlHelper model;
    AddSD(model, 5);
    model.SetGridSize(7, 5, false);
    AddCells(Port(model, 0), {{0, 0}, {6, 4}});
    const std::string name = home.Dir() + "/wiring.bmp";
    // 7 x 5 cells at scale 8 make a 56 x 40 picture. ffprobe then checks that an outside decoder
    // reads it as BMP at that size.
    SaveWiringPicture(model, 8, name);
    const std::vector<uint8_t> b = ReadFileBytes(name);
    ASSERT_GT(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    if (std::system("command -v ffprobe >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    std::string out;
    ASSERT_EQ(RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + name + "'",
                         out),
              0);
    EXPECT_EQ(out, "bmp,56,40\n");
}
