/*
 * Tests the configuration file writer and reader. A fixed 8000-byte controller block is followed
 * by a layout part in plain or zlib-packed form. SaveConfigFiles writes either a single file or
 * one file per controller in numbered folders, each holding that controller's block and the shared
 * part. ReadLayoutPart reads a whole file back into a model, header and SCU image; when it refuses
 * the input, the tests check that the model and header are left unchanged. The helpers build
 * headers, parts and blocks in memory, so files and expected bytes come from the same writers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FileBytes.h"
#include "FreshHome.h"
#include "TestLayoutFilesSupport.h"
#include "data/frames/FrameDataStreams.h"
#include "layout/files/ConfigFile.h"

using namespace glimora;
using namespace layout_test;
namespace fs = std::filesystem;

namespace {

TLineHeaderBytes Stamped(TLEDControlHelper& Model)
{
    TLineHeaderBytes h{};
    // The header is stamped with 7 and 3 and the first port, or nullptr when the model has no
    // ports. The two values appear later as little-endian words at file offset 8016.
    StampLineHeader(h, 7, 3, Model.Coms().empty() ? nullptr : Model.Coms().front());
    return h;
}

std::vector<uint8_t> Part(TLEDControlHelper& Model, bool Compressed)
{
    TMemoryStream s;
    WriteLayoutPart(s, Stamped(Model), Model, Compressed);
    return s.Bytes();
}

std::vector<uint8_t> ControllerBlock(TLEDControl& Controller)
{
    TMemoryStream s;
    WriteControllerBlock(s, Controller);
    return s.Bytes();
}

// The block's bytes up to the last non-zero one, and whether the rest is zero.
std::vector<uint8_t> BlockHead(const std::vector<uint8_t>& Block)
{
    // Only trailing zeros are cut, so zeros inside the head stay: {1, 1, 0, c, 0, 0} gives {1, 1,
    // 0, c}, and an all-zero block gives an empty head.
    size_t end = Block.size();
    while (end > 0 && Block[end - 1] == 0)
        --end;
    return Slice(Block, 0, end);
}

}  // namespace

TEST(ConfigFile, ControllerBlocksByModel)
{
    const uint8_t c = uint8_t(LegacyChipCode(5));
    // A zero chip code would be trimmed by BlockHead like padding, so the expected heads rely on
    // it being non-zero.
    ASSERT_NE(c, 0);
    struct TCase {
        const char* Name;
        std::function<TLEDControl*(TLEDControlHelper&)> Make;
        std::vector<uint8_t> Head;
    };
    const std::vector<TCase> cases = {
        {"one port of 512",
         [](TLEDControlHelper& m) {
             auto* sd = new TSDControl;
             sd->FComs->CreatePorts(1, 512, sd);
             sd->SetChipIndex(5);
             m.AddController(sd);
             return sd;
         },
         {1, 1, 0, c}},
        {"eight ports of 1024", [](TLEDControlHelper& m) { return AddSD(m, 6); }, {1, 4, 0, c, c, c, c}},
        {"Rova25 master, two type-27 subs",
         [](TLEDControlHelper& m) { return AddMaster(m, 25, 27, 2); },
         {1, 4, 0, c, c, c, c, 1, 4}},
        {"Rova25 master, one type-26 sub",
         [](TLEDControlHelper& m) { return AddMaster(m, 25, 26, 1); },
         {1, 1, 0, c, 0, 2}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TLEDControlHelper model;
        const std::vector<uint8_t> block = ControllerBlock(*k.Make(model));
        // Every block has the same fixed size whatever the controller, so only the heads differ.
        ASSERT_EQ(block.size(), 8000u);
        EXPECT_EQ(BlockHead(block), k.Head);
    }
}

TEST(ConfigFile, BlockCountKeepsItsLowByte)
{
    // 128 subs of 8 x 1024 under a Rova25 master: 256 blocks, stored as 0;
    // the chip codes still run one per block.
    TLEDControlHelper model;
    TMasterControl* m = AddMaster(model, 25, 27, 128);
    const std::vector<uint8_t> block = ControllerBlock(*m);
    ASSERT_EQ(block.size(), 8000u);
    // 256 blocks store their count as 0, its low byte.
    EXPECT_EQ(Slice(block, 0, 3), Bytes({1, 0, 0}));
    // The 256 chip codes fill offsets 3 to 258, so the following bytes begin at 3 + 256.
    EXPECT_EQ(Slice(block, 3 + 256, 3), Bytes({1, 4, 0}));
    EXPECT_EQ(block[3 + 255], LegacyChipCode(5));
}

TEST(ConfigFile, SingleFileHoldsBlockAndPlainImage)
{
    TFreshHome home;
    TLEDControlHelper model;
    auto* sd = new TSDControl;
    sd->FComs->CreatePorts(1, 512, sd);
    sd->SetChipIndex(5);
    model.AddController(sd);
    AddCells(Port(model, 0), {{0, 0}, {1, 0}});
    const std::string name = home.Dir() + "/one.cfg";
    SaveConfigFiles(name, model, true, Part(model, false));

    const std::vector<uint8_t> file = ReadFileBytes(name);
    // More than 8036 bytes must be present, so every slice below lies inside the file.
    ASSERT_GT(file.size(), 8036u);
    EXPECT_EQ(Slice(file, 0, 4), Bytes({1, 1, 0, LegacyChipCode(5)}));
    EXPECT_EQ(BlockHead(Slice(file, 0, 8000)).size(), 4u);
    // The layout part starts right after the 8000-byte block with an 8-byte tag.
    EXPECT_EQ(Slice(file, 8000, 8), Bytes({'q', 'd', 'l', 0, 1, 0, 1, 0}));
    EXPECT_EQ(Slice(file, 8016, 12), Bytes({7, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 0}));
    // Everything from 8036 on is the model's saved set, written plainly.
    EXPECT_EQ(Slice(file, 8036, file.size()), SavedSet(model));
}

TEST(ConfigFile, OneFilePerControllerInNumberedFolders)
{
    TFreshHome home;
    TLEDControlHelper model;
    AddSD(model, 33, 5);
    AddSD(model, 5, 6);
    AddSD(model, 5, 7);
    AddCells(Port(model, 0), {{2, 2}});
    const std::vector<uint8_t> part = Part(model, false);
    // A .dat name with several controllers gives numbered folders 1 to 3, each holding
    // VIDEO/Show.cfg.
    SaveConfigFiles(home.Dir() + "/out/Show.dat", model, false, part);

    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        const fs::path p = fs::path(home.Dir()) / "out" / std::to_string(c) / "VIDEO" / "Show.cfg";
        ASSERT_TRUE(fs::exists(p));
        const std::vector<uint8_t> file = ReadFileBytes(p);
        // Each file carries its own controller's block, while the part after it is the same bytes
        // in all three files.
        EXPECT_EQ(Slice(file, 0, 8000), ControllerBlock(*model.Controllers(c - 1)));
        EXPECT_EQ(Slice(file, 8000, file.size()), part);
    }
}

TEST(ConfigFile, NamesOfOneAndOfManyControllers)
{
    TLEDControlHelper model;
    AddSD(model, 5);
    // One controller and the single-file flag off gives a .cfg beside the given name; with the
    // flag on, the name is kept.
    EXPECT_EQ(ConfigFileNames("/a/b/QDZ1.dat", model, false), std::vector<std::string>{"/a/b/QDZ1.cfg"});
    EXPECT_EQ(ConfigFileNames("/a/b/QDZ1.dat", model, true), std::vector<std::string>{"/a/b/QDZ1.dat"});
    for (int i = 0; i < 11; ++i)
        AddSD(model, 5);
    const auto names = ConfigFileNames("/a/b/QDZ1.dat", model, false);
    // Twelve controllers give two-digit folder numbers, from 01 to 12.
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names.front(), "/a/b/01/QDZ1.cfg");
    EXPECT_EQ(names.back(), "/a/b/12/QDZ1.cfg");
}

TEST(ConfigFile, ModelWithoutControllersWritesNothing)
{
    TFreshHome home;
    TLEDControlHelper model;
    // An empty model throws in both modes, and the folder must still be empty, so the check comes
    // before any file or folder is created.
    EXPECT_THROW(SaveConfigFiles(home.Dir() + "/x.cfg", model, true, {}), EInvalidOperation);
    EXPECT_THROW(SaveConfigFiles(home.Dir() + "/x.dat", model, false, {}), EInvalidOperation);
    EXPECT_TRUE(fs::is_empty(home.Dir()));
}

TEST(ConfigFile, PadIndexTable)
{
    struct TCase {
        int32_t I, C;
        const char* Text;
    };
    const TCase cases[] = {{1, 1, "1"},       {9, 9, "9"},        {1, 10, "01"},      {10, 10, "10"},
                           {99, 99, "99"},    {1, 100, "001"},    {12, 100, "012"},   {100, 999, "100"},
                           {1, 1000, "0001"}, {1000, 1000, "1000"}, {37, 12345, "00037"}};
    for (const TCase& k : cases)
        EXPECT_EQ(PadIndex(k.I, k.C), k.Text) << k.I << " of " << k.C;
    EXPECT_EQ(FileBaseName("/x/y/QDZ1.dat"), "QDZ1");
    // FileBaseName strips the folders and extension; a name with no extension gives an empty
    // string.
    EXPECT_EQ(FileBaseName("abc"), "");
}

TEST(ConfigFile, PackedPartInflatesToThePlainPart)
{
    TFreshHome home;
    TLEDControlHelper model;
    AddSD(model, 6);
    AddCells(Port(model, 0), {{0, 0}, {1, 0}, {2, 0}});
    AddCells(Port(model, 3), {{5, 1}});
    const std::string plainName = home.Dir() + "/plain.cfg", packedName = home.Dir() + "/packed.cfg";
    SaveConfigFiles(plainName, model, true, Part(model, false));
    SaveConfigFiles(packedName, model, true, Part(model, true));
    const std::vector<uint8_t> plain = ReadFileBytes(plainName), packed = ReadFileBytes(packedName);
    EXPECT_EQ(Slice(packed, 0, 8000), Slice(plain, 0, 8000));
    // Only the tag at 8000 differs from the plain file, so the packed stream begins at offset
    // 8004.
    EXPECT_EQ(Slice(packed, 8000, 4), Bytes({'l', 'd', 'q', 0}));

    // Debian's Python inflates the stream on its own: the length, exactly the
    // plain bytes from 8000 on, and nothing but eight zero bytes after it.
    const std::string out = home.Dir() + "/inflated.bin";
    std::string report;
    // Python's zlib inflates from offset 8004 on its own. The script fails if the stream does not
    // end (z.eof), and otherwise prints the leading little-endian length, the count of bytes after
    // that length, and any bytes left after the stream in hex. RunCommand returns the exit code
    // and stores the output in report.
    const int rc = RunCommand("/usr/bin/python3 -c \"import sys,zlib,struct\n"
                              "d=open(sys.argv[1],'rb').read()[8004:]\n"
                              "z=zlib.decompressobj()\n"
                              "b=z.decompress(d)\n"
                              "assert z.eof\n"
                              "n=struct.unpack('<i',b[:4])[0]\n"
                              "open(sys.argv[2],'wb').write(b[4:])\n"
                              "print(n, len(b)-4, z.unused_data.hex())\" " +
                                  packedName + " " + out,
                              report);
    ASSERT_EQ(rc, 0) << report;
    const std::vector<uint8_t> image = ReadFileBytes(out);
    EXPECT_EQ(image, Slice(plain, 8000, plain.size()));
    // The stored length must equal the inflated byte count, and exactly eight zero bytes must
    // follow the stream.
    EXPECT_EQ(report, std::to_string(image.size()) + " " + std::to_string(image.size()) + " 0000000000000000\n");
}

namespace {

// TReadState is a target model that already has a point at (3, 3) on port 1, and header byte 8 is
// set to 9. After a refused read, comparing the before and after states shows whether anything was
// overwritten.
struct TReadState {
    TLEDControlHelper Model;
    TLineHeaderBytes Header{};
    TScuImage Scu;

    TReadState()
    {
        AddSD(Model, 5);
        AddCells(Port(Model, 1), {{3, 3}});
        Header[8] = 9;
    }
    TLayoutPartKind Read(const std::vector<uint8_t>& Bytes, bool AllowCompressed)
    {
        TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
        // ReadLayoutPart fills Header, Model and Scu from the stream and reports which kind of
        // part it found.
        return ReadLayoutPart(s, AllowCompressed, Header, Model, Scu);
    }
};

// WholeFile lays out the first controller's block and then the part, the same order a single-file
// save uses.
std::vector<uint8_t> WholeFile(TLEDControlHelper& Model, bool Compressed)
{
    TMemoryStream s;
    WriteControllerBlock(s, *Model.Controllers(0));
    WriteLayoutPart(s, Stamped(Model), Model, Compressed);
    return s.Bytes();
}

}  // namespace

TEST(ConfigFile, ReadBackPlainAndPacked)
{
    TLEDControlHelper source;
    AddMaster(source, 8, 16, 2);
    AddCells(Port(source, 6), {{4, 4}, {5, 4}});
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        TReadState r;
        // Plain and packed forms alike replace the target's points and header with the source's
        // own.
        EXPECT_EQ(r.Read(WholeFile(source, packed), true), TLayoutPartKind::LineImage);
        EXPECT_EQ(SavedSet(r.Model), SavedSet(source));
        EXPECT_EQ(r.Header, Stamped(source));
    }
}

TEST(ConfigFile, ShortFilesAndRefusedPartsChangeNothing)
{
    TLEDControlHelper source;
    AddSD(source, 5);
    std::vector<uint8_t> exactly8000 = WholeFile(source, false);
    // A file cut at exactly 8000 bytes holds the block and no part.
    exactly8000.resize(8000);
    const std::vector<uint8_t> packed = WholeFile(source, true);

    for (bool allow : {false, true}) {
        TReadState r;
        const auto before = SavedSet(r.Model);
        // A file with no part gives None and leaves the model as it was, whether or not the packed
        // form is allowed.
        EXPECT_EQ(r.Read(exactly8000, allow), TLayoutPartKind::None);
        EXPECT_EQ(SavedSet(r.Model), before);
    }
    // Without the packed form allowed the part is taken for an exchange
    // image, which it is not.
    TReadState r;
    const auto before = SavedSet(r.Model);
    const auto header = r.Header;
    // With the packed form not allowed, the packed bytes are read another way and throw
    // ELayoutFileError, leaving the model and header unchanged.
    EXPECT_THROW(r.Read(packed, false), ELayoutFileError);
    EXPECT_EQ(SavedSet(r.Model), before);
    EXPECT_EQ(r.Header, header);
}

TEST(ConfigFile, DamagedPackedPartsAreRefused)
{
    for (const char* name : {"packed_len0.cfg", "packed_len_neg.cfg", "packed_len_max.cfg", "packed_len_long.cfg",
                             "packed_cut.cfg", "packed_flipped.cfg"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = ReadFileBytes(Fixture(name));
        ASSERT_GT(file.size(), 8000u);
        TReadState r;
        const auto before = SavedSet(r.Model);
        const auto header = r.Header;
        // Each damaged fixture throws EStreamError before any change reaches the model or header.
        EXPECT_THROW(r.Read(file, true), EStreamError);
        EXPECT_EQ(SavedSet(r.Model), before);
        EXPECT_EQ(r.Header, header);
    }
}
