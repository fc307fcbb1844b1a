/*
 * Checks that pattern files of several formats are read into a frame layer, using in-memory
 * streams and sparse files on disk. The first group picks a reader by file name. The TOL, CEL and
 * QDF readers are then fed built headers that are good, short, hostile or oversized. TolFile
 * writes TOL bytes by hand, and TFitLog records the calls a QDF load makes on the wiring model, in
 * order. Every refused file must leave the layer, its undo count and the model callbacks
 * untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "FileBytes.h"
#include "TestVidSupport.h"
#include "data/frames/StreamDecorators.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Appends the low Bytes bytes of v, most significant first: v = 0x0102 with Bytes = 2 appends 01
// then 02. Higher bytes are dropped.
void PutBig(std::vector<uint8_t>& b, uint32_t v, int Bytes)
{
    for (int i = Bytes - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Builds a TOL file with a 14-byte big-endian header (frame count, height, width, then six zero
// bytes) followed by Pixels as given. The pixel count is not checked against the header, so tests
// can make short or padded files.
std::vector<uint8_t> TolFile(uint32_t Count, uint16_t H, uint16_t W, const std::vector<uint8_t>& Pixels)
{
    std::vector<uint8_t> b;
    PutBig(b, Count, 4);
    PutBig(b, H, 2);
    PutBig(b, W, 2);
    PutBig(b, 0, 4);
    PutBig(b, 0, 2);
    b.insert(b.end(), Pixels.begin(), Pixels.end());
    return b;
}

struct TFitLog {
    std::vector<std::string> Calls;
    // The returned callbacks capture this, so the TFitLog must outlive every use of the fit.
    TQdfFit Fit(int32_t W, int32_t H, bool Controllers)
    {
        TQdfFit f;
        f.ModelWidth = W;
        f.ModelHeight = H;
        f.HasControllers = Controllers;
        // Each callback appends one line to Calls, so a test compares the exact order of grid,
        // clear and layout calls.
        f.SetGridSize = [this](int32_t a, int32_t b) { Calls.push_back("grid " + std::to_string(a) + "x" + std::to_string(b)); };
        f.ClearModel = [this] { Calls.push_back("clear"); };
        f.SetLayoutSize = [this](int32_t a, int32_t b) {
            Calls.push_back("layout " + std::to_string(a) + "x" + std::to_string(b));
        };
        return f;
    }
};

bool ReadQdf(TFrameDataLayer& Layer, const std::vector<uint8_t>& Bytes, const TQdfFit& Fit)
{
    TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
    return ReadQdfStream(s, Layer, Fit);
}

}  // namespace

TEST(PatternFiles, KindByLowerCaseName)
{
    struct {
        const char* Name;
        int32_t Kind;
    } cases[] = {{"show.tol.vid", pkVid}, {"A.TOL", pkTol}, {"x.Cel", pkCel}, {"x.cel.tol", pkTol},
                 {"x.qdf", pkQdf},        {"x.dat", pkQdf}, {"vid", pkQdf}};
    for (const auto& c : cases)
        EXPECT_EQ(PatternFileKind(c.Name), c.Kind) << c.Name;
}

TEST(PatternFiles, TolBytesAreSevenBitRedGreenBlue)
{
    TFrameDataLayer layer;
    // One frame, one row, two pixels of three bytes each.
    const auto file = TolFile(1, 1, 2, {0x7F, 0x80, 0x01, 0xFF, 0x00, 0x10});
    TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
    int undos = 0;
    TFileFramePlacement place;
    place.SaveUndo = [&] { ++undos; };
    ASSERT_TRUE(ReadTolStream(s, layer, place));
    EXPECT_EQ(undos, 1);
    ASSERT_EQ(layer.Width, 2);
    ASSERT_EQ(layer.Height, 1);
    TFrameData* f = layer.GetCurrentSection()->GetFrame(0);
    // Each byte keeps its low seven bits and is doubled. 0x7F becomes 254, 0x80 becomes 0 and 0x01
    // becomes 2, so the expected value lists the file's bytes in reverse order.
    EXPECT_EQ(f->GetPixelRGB(0, 0), (TRGBBytes{2, 0, 254}));
    // The second pixel: 0xFF becomes 254, 0x00 stays 0 and 0x10 becomes 32.
    EXPECT_EQ(f->GetPixelRGB(0, 1), (TRGBBytes{32, 0, 254}));
}

TEST(PatternFiles, TolHostileHeadersLoadOnlyWholeFiles)
{
    struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int Frames;  // -1: refused
    } cases[] = {
        {"short header", {0, 0, 0, 1, 0, 1}, -1},
        {"width 0", TolFile(1, 1, 0, {1, 2, 3}), -1},
        {"65535 x 65535 in 100 bytes", TolFile(1, 0xFFFF, 0xFFFF, std::vector<uint8_t>(86)), -1},
        {"huge count", TolFile(0xFFFFFFFF, 1, 1, {1, 2, 3, 4, 5, 6, 7}), -1},
        {"one frame short", TolFile(3, 1, 1, {1, 2, 3, 4, 5, 6, 7, 8}), -1},
        {"whole, with bytes to spare", TolFile(2, 1, 1, {1, 2, 3, 4, 5, 6, 7}), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The layer starts with one frame, so the frames added are the SceneBytes count minus one.
        auto layer = LayerWithFrames(1, 1, 1);
        const auto before = SceneBytes(*layer);
        TReadOnlyMemoryStream s(c.Bytes.data(), int64_t(c.Bytes.size()));
        int undos = 0;
        TFileFramePlacement place;
        // Mode 1 appends after the existing frame.
        place.Mode = 1;
        place.SaveUndo = [&] { ++undos; };
        EXPECT_EQ(ReadTolStream(s, *layer, place), c.Frames >= 0);
        EXPECT_EQ(int(SceneBytes(*layer).size()) - 1, std::max(c.Frames, 0));
        // A whole file costs exactly one undo step. A refused one costs none, so the undo point is
        // taken only after the checks pass.
        EXPECT_EQ(undos, c.Frames >= 0 ? 1 : 0);
        if (c.Frames < 0) {
            EXPECT_EQ(SceneBytes(*layer), before);
        }
    }
}

// A document whose frame is larger than any a show holds is refused before
// a frame is made for it, however whole: its layer could be saved but never
// opened again. The files are sparse, so the frame's bytes cost no disk.
TEST(PatternFiles, AFrameLargerThanAnyThereIsIsRefusedThoughTheFileHoldsIt)
{
    TScratchDir dir;
    // One column past MaxFrameSide. The TOL header stores the sides as 16-bit values.
    const int32_t w = MaxFrameSide + 1, h = MaxFrameSide;
    auto sparse = [&](const std::string& Name, std::vector<uint8_t> Head, int64_t FrameBytes) {
        const std::string path = dir.Path(Name).string();
        WriteFileBytes(path, Head);
        // resize_file pads with zeros, so the file claims a whole frame without writing it.
        std::filesystem::resize_file(path, Head.size() + uintmax_t(FrameBytes));
        return path;
    };
    std::vector<uint8_t> vid = VidBytes(*LayerWithFrames(1, 1, 1));
    // Only the header is kept, and the first scene table entry gets width and height as
    // little-endian 32-bit values.
    vid.resize(VidHeaderBytes);
    for (int i = 0; i < 4; ++i) {
        vid[VidTableOffset + i] = uint8_t(uint32_t(w) >> (8 * i));
        vid[VidTableOffset + 4 + i] = uint8_t(uint32_t(h) >> (8 * i));
    }
    const std::string tolPath = sparse("big.tol", TolFile(1, uint16_t(h), uint16_t(w), {}), int64_t(w) * h * 3);
    const std::string vidPath = sparse("big.vid", vid, FileFrameBytes(ffVid, w, h));
    struct {
        const char* Name;
        std::function<bool(TFrameDataLayer&)> Read;
    } cases[] = {
        {"tol",
         [&](TFrameDataLayer& L) {
             TFileStream f(tolPath, fmOpenRead);
             return ReadTolStream(f, L, TFileFramePlacement{});
         }},
        {"vid",
         [&](TFrameDataLayer& L) {
             std::string error;
             return LoadVidFile(vidPath, L, TFileFramePlacement{}, error);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrameDataLayer empty;
        // Both readers must refuse before they size the empty layer: no scene and no width remain.
        EXPECT_FALSE(c.Read(empty));
        EXPECT_EQ(empty.Count(), 0);
        EXPECT_EQ(empty.Width, 0);
    }
}

TEST(PatternFiles, CelReplacesEveryScene)
{
    auto layer = LayerWithFrames(8, 8, 3);
    layer->AddSection(new TSectionCompress);
    // 36864 is two frames of 64 x 96 x 3 bytes (18432 each). The 100 trailing bytes are left over.
    std::vector<uint8_t> file(36864 + 100, 0x40);
    TReadOnlyMemoryStream s(file.data(), int64_t(file.size()));
    ASSERT_TRUE(ReadCelStream(s, *layer));
    ASSERT_EQ(layer->Count(), 1);
    EXPECT_EQ(layer->Width, 64);
    EXPECT_EQ(layer->Height, 96);
    const auto frames = SceneBytes(*layer);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].size(), 64u * 96 * 3);
    // 0x40 doubled gives 128, as in the TOL test.
    EXPECT_EQ(frames[1][0], 128);

    // Without one whole frame the file is refused and every scene stays.
    const std::vector<uint8_t> shortFile(18431, 0x40);
    // 18431 is one byte short of the 18432 a frame needs.
    TReadOnlyMemoryStream t(shortFile.data(), int64_t(shortFile.size()));
    EXPECT_FALSE(ReadCelStream(t, *layer));
    EXPECT_EQ(SceneBytes(*layer), frames);
}

TEST(PatternFiles, QdfIsResampledToTheWiringModel)
{
    TFrameDataLayer layer;
    TFitLog log;
    // Fit with a 64 x 32 model that has controllers. The layer must take the model's size, not the
    // file's.
    ASSERT_TRUE(ReadQdf(layer, QdfFile({}), log.Fit(64, 32, true)));
    EXPECT_EQ(layer.Width, 64);
    EXPECT_EQ(layer.Height, 32);
    EXPECT_EQ(layer.PixelType, ptRW);
    EXPECT_EQ(layer.WhitePosition(), 1);
    EXPECT_EQ(layer.ColorOrder(), 3);
    TFrameData* f = layer.GetCurrentSection()->GetFrame(1);
    ASSERT_EQ(f->Width, 64);
    ASSERT_EQ(f->Height, 32);
    EXPECT_EQ(f->GetPixelRGB(0, 0).B, 1);
    // Linear: the doubled width puts values between the source columns.
    EXPECT_NEAR(f->GetPixelRGB(10, 41).G, 20, 1);
    // With controllers present the model is kept: only the grid is set, to the model's size.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"grid 64x32"}));
}

TEST(PatternFiles, QdfWithAnEmptyModelSizesTheLayout)
{
    TFrameDataLayer layer;
    TFitLog log;
    TQdfSpec q;
    q.Channel = {1, 2, 0};  // shorter than the fields: only what is there
    // Without controllers the model is cleared and the grid and layout are sized to the file's own
    // 32 x 16.
    ASSERT_TRUE(ReadQdf(layer, QdfFile(q), log.Fit(64, 32, false)));
    EXPECT_EQ(layer.Width, 32);
    EXPECT_EQ(layer.Height, 16);
    EXPECT_EQ(layer.PixelType, ptRGBW);
    EXPECT_EQ(layer.WhitePosition(), 2);
    EXPECT_EQ(SceneBytes(layer).size(), 2u);
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"clear", "grid 32x16", "layout 32x16"}));
}

TEST(PatternFiles, WrongOrHostileQdfLeavesThePatternAsItWas)
{
    auto version3 = TQdfSpec{};
    version3.Version = 3;
    auto magic = TQdfSpec{};
    magic.Magic[2] = 'x';
    auto flag = TQdfSpec{};
    flag.Flag = 1;
    // Written without frames, then given a count and a size.
    auto giantBytes = QdfFile(TQdfSpec{.Count = 0});
    // Offsets 33, 37 and 41 each get two bytes of 0xFF, then the file is cut to 100 bytes.
    for (size_t at : {33u, 37u, 41u})
        giantBytes[at] = giantBytes[at + 1] = 0xFF;
    giantBytes.resize(100, 0);
    auto zero = TQdfSpec{};
    zero.W = 0;
    auto hugeBlock = QdfFile({});
    // Byte 32 of the first block is raised to 0x7F.
    hugeBlock[16 + 9 + 4 + 3] = 0x7F;
    std::vector<uint8_t> random(300);
    // A fixed seed, so the 300 random bytes are the same on every run.
    std::mt19937 rng(7);
    for (auto& b : random)
        b = uint8_t(rng());
    auto bigChannel = QdfFile({});
    // Bytes 12 to 14 are set to 0xFF.
    bigChannel[12] = bigChannel[13] = bigChannel[14] = 0xFF;
    // A frame larger than any lamp grid, with bytes enough to look genuine.
    auto pastGrid = QdfFile(TQdfSpec{.Count = 0});
    pastGrid[33] = 1;
    for (size_t at : {37u, 41u}) {
        // Offsets 37 and 41 get 5000, low byte first. Offset 33 got 1, and 80000 zero bytes
        // follow.
        pastGrid[at] = 5000 & 0xFF;
        pastGrid[at + 1] = 5000 >> 8;
    }
    pastGrid.resize(80000, 0);
    std::vector<std::vector<uint8_t>> files = {QdfFile(version3), QdfFile(magic), QdfFile(flag),
                                               giantBytes,
                                               QdfFile(zero), random, bigChannel, hugeBlock, {'q', 'd', 'f'},
                                               pastGrid};
    for (size_t i = 0; i < files.size(); ++i) {
        auto layer = LayerWithFrames(5, 2, 2);
        const auto before = VidBytes(*layer);
        TFitLog log;
        // Whatever the fit, a refused file must not call any model callback: the log stays empty.
        EXPECT_FALSE(ReadQdf(*layer, files[i], log.Fit(0, 0, false))) << i;
        EXPECT_EQ(VidBytes(*layer), before) << i;
        EXPECT_TRUE(log.Calls.empty()) << i;
    }
}
