/*
 * Tests the VID format against its exact byte layout: header, scene table, per-scene frame count,
 * and bottom-up rows stored blue, green, red and padded to four bytes. Reads go through
 * ReadVidStream, with placement modes that insert, append or overwrite frames, stretch small
 * frames and place them in a selection. Damaged or hostile bytes must change nothing and take no
 * undo step. Saving and loading on disk must report the file name and a reason for a missing
 * folder, a full disk, no permission, a cut file or a FIFO.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "AnotherUser.h"
#include "BoundedTime.h"
#include "FileBytes.h"
#include "FullFolder.h"
#include "TestVidSupport.h"
#include "platform/MessageStrings.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Reads a little-endian 32-bit value at offset at, with no bounds check.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Reads Bytes into Layer with the placement given; counts undo steps.
bool ReadInto(TFrameDataLayer& Layer, const std::vector<uint8_t>& Bytes, TFileFramePlacement Place, int* Undos = nullptr)
{
    // Place is a copy, so the counting SaveUndo does not reach the caller's placement. A null
    // Undos keeps Place's own SaveUndo.
    if (Undos)
        Place.SaveUndo = [Undos] { ++*Undos; };
    TReadOnlyMemoryStream m(Bytes.data(), int64_t(Bytes.size()));
    return ReadVidStream(m, Layer, Place);
}

TFileFramePlacement Mode(int32_t M, int32_t Pos, TRect R = {})
{
    TFileFramePlacement p;
    p.Mode = M;
    p.Pos = Pos;
    p.Rect = R;
    return p;
}

}  // namespace

TEST(VidFile, ThreeFramesOfFiveByTwoMake390Bytes)
{
    auto layer = LayerWithFrames(5, 2, 3);
    const auto b = VidBytes(*layer);
    // Frame rows are 5 * 3 = 15 bytes plus 1 pad = 16, two rows make 32 bytes a frame, and 294 + 3
    // * 32 = 390.
    ASSERT_EQ(b.size(), 390u);
    EXPECT_EQ(std::memcmp(b.data(), "kelo1\0", 6), 0);
    // Offsets 10 and 12 hold 16-bit height then width. Offsets 18, 22 and 26 hold the scene count
    // and the first scene's width and height.
    EXPECT_EQ(b[10] | b[11] << 8, 2);
    EXPECT_EQ(b[12] | b[13] << 8, 5);
    EXPECT_EQ(U32At(b, 14), 0x00010001u);
    EXPECT_EQ(U32At(b, 18), 1u);
    EXPECT_EQ(U32At(b, 22), 5u);
    EXPECT_EQ(U32At(b, 26), 2u);
    // The first scene's frame count sits just before the frame data at 294.
    EXPECT_EQ(U32At(b, 290), 3u);
    // First stored row is the bottom row (green 1), blue green red, then one pad byte.
    const uint8_t* row0 = b.data() + 294;
    EXPECT_EQ(row0[0], 0);
    EXPECT_EQ(row0[1], 1);
    EXPECT_EQ(row0[2], 10);
    // Byte 12 is the fifth pixel's first byte (blue), and byte 15 is the row's pad.
    EXPECT_EQ(row0[3 * 4], 4);
    EXPECT_EQ(row0[15], 0);
    EXPECT_EQ(row0[16 + 1], 0);  // second row is the top row
    // Frame stride 32: the third frame starts at 294 + 64, and its third byte is red.
    EXPECT_EQ(b[294 + 2 * 32 + 2], 30);  // third frame's red
}

TEST(VidFile, RoundTripIntoAnEmptyLayerIsByteIdentical)
{
    auto source = LayerWithFrames(5, 2, 3);
    const auto b = VidBytes(*source);
    TFrameDataLayer empty;
    int undos = 0;
    // Mode 0 at position 0 into an empty layer takes one undo step and gives the file's size.
    ASSERT_TRUE(ReadInto(empty, b, Mode(0, 0), &undos));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(empty.Width, 5);
    EXPECT_EQ(empty.Height, 2);
    EXPECT_EQ(SceneBytes(empty), SceneBytes(*source));
    EXPECT_EQ(VidBytes(empty), b);
}

TEST(VidFile, InsertModesPlaceFramesByPosition)
{
    // The target layer starts with two frames, reds 10 and 20.
    const auto file = VidBytes(*LayerWithFrames(4, 3, 3));  // reds 10, 20, 30
    struct Case {
        int32_t Mode, Pos;
        std::vector<uint8_t> Reds;
    } cases[] = {
        {0, 0, {10, 10, 20, 30, 20}},  // insert after frame 0
        {1, 0, {10, 20, 10, 20, 30}},  // append at the end
        {2, 1, {10, 10, 20, 30}},      // overwrite the last frame, append the rest
        {2, 0, {10, 20, 30}},
        {0, 7, {10, 20, 10, 20, 30}},  // past the end: at the end
    };
    for (const Case& c : cases) {
        auto layer = LayerWithFrames(4, 3, 2);
        ASSERT_TRUE(ReadInto(*layer, file, Mode(c.Mode, c.Pos)));
        const auto frames = SceneBytes(*layer);
        std::vector<uint8_t> reds;
        for (const auto& f : frames)
            reds.push_back(f[2]);
        EXPECT_EQ(reds, c.Reds) << "mode " << c.Mode << " pos " << c.Pos;
    }
}

TEST(VidFile, SmallFramesAreStretchedIntoTheLayerOrTheSelection)
{
    const auto file = VidBytes(*LayerWithFrames(10, 10, 1));
    auto layer = LayerWithFrames(20, 20, 0);
    // With no selection the 10 x 10 frame fills the 20 x 20 layer, each source pixel covering 2 x
    // 2. Pixel (y, x) takes source (y/2, x/2).
    ASSERT_TRUE(ReadInto(*layer, file, Mode(0, 0)));
    TFrameData* f = layer->GetCurrentSection()->GetFrame(0);
    ASSERT_EQ(f->Width, 20);
    for (int y : {0, 7, 19})
        for (int x : {0, 5, 19})
            EXPECT_EQ(f->GetPixelRGB(y, x), (TRGBBytes{uint8_t(x / 2), uint8_t(y / 2), 10})) << x << "," << y;

    auto sel = LayerWithFrames(20, 20, 0);
    // Rect {5, 4, 15, 14} is left, top, right, bottom, with right and bottom exclusive. The 10 x
    // 10 frame fits it unscaled, and pixels outside stay black.
    ASSERT_TRUE(ReadInto(*sel, file, Mode(0, 0, TRect{5, 4, 15, 14})));
    f = sel->GetCurrentSection()->GetFrame(0);
    EXPECT_EQ(f->GetPixelRGB(4, 5), (TRGBBytes{0, 0, 10}));
    EXPECT_EQ(f->GetPixelRGB(13, 14), (TRGBBytes{9, 9, 10}));
    EXPECT_EQ(f->GetPixelRGB(3, 5), (TRGBBytes{}));
    EXPECT_EQ(f->GetPixelRGB(4, 15), (TRGBBytes{}));
}

TEST(VidFile, SingleChannelLayersGetGreyInRed)
{
    auto src = LayerWithFrames(2, 1, 1);
    src->GetCurrentSection()->GetFrame(0)->SetPixelRGB(0, 0, TRGBBytes{20, 50, 100});
    src->GetCurrentSection()->GetFrame(0)->Changed();
    const auto file = VidBytes(*src);
    auto rw = LayerWithFrames(2, 1, 0);
    rw->GetCurrentSection()->PixelType = ptRW;
    ASSERT_TRUE(ReadInto(*rw, file, Mode(0, 0)));
    // Grey weights 61, 174 and 21 add up to 256, so white stays 255. Here 6100 + 8700 + 420 =
    // 15220, and 15220 >> 8 is 59.
    EXPECT_EQ(rw->GetCurrentSection()->GetFrame(0)->GetPixelRGB(0, 0).R, (61 * 100 + 174 * 50 + 21 * 20) >> 8);
}

TEST(VidFile, MultiSceneInsertStacksAfterOnePosition)
{
    auto b = VidBytes(*LayerWithFrames(2, 1, 1));  // one frame, red 10
    // Second scene of 1 x 1 with one frame of red 77.
    b[18] = 2;
    b.insert(b.begin() + 30, {1, 0, 0, 0, 1, 0, 0, 0});
    // A 264-byte scene header with its frame count of 1 in the last four bytes, like the first
    // scene's header.
    std::vector<uint8_t> scene(264, 0);
    scene[260] = 1;
    b.insert(b.end(), scene.begin(), scene.end());
    // One 1 x 1 frame: blue 5, green 6, red 77, then one pad byte.
    b.insert(b.end(), {5, 6, 77, 0});
    auto layer = LayerWithFrames(2, 1, 2);
    ASSERT_TRUE(ReadInto(*layer, b, Mode(0, 0)));
    std::vector<uint8_t> reds;
    for (const auto& f : SceneBytes(*layer))
        reds.push_back(f[2]);
    // Both scenes' frames go after position 0, in file order, before the layer's second frame.
    EXPECT_EQ(reds, (std::vector<uint8_t>{10, 77, 10, 20}));
}

TEST(VidFile, DamagedOrHostileHeadersChangeNothing)
{
    const auto good = VidBytes(*LayerWithFrames(3, 2, 2));
    auto huge = good;
    // The scene count becomes 0x7FFFFFFF.
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;
    std::vector<uint8_t> giant(good.begin(), good.begin() + 100);
    // Width and height become 65535 in a file cut to 100 bytes.
    giant[22] = giant[23] = giant[26] = giant[27] = 0xFF;
    auto zeroW = good;
    zeroW[22] = 0;
    auto hugeCount = good;
    // The frame count becomes 0xFFFFFFFF.
    hugeCount[290] = hugeCount[291] = hugeCount[292] = hugeCount[293] = 0xFF;
    auto wrongMagic = good;
    wrongMagic[3] = 'x';
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int Frames;
    } cases[] = {
        {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20), 0},
        {"truncated table", std::vector<uint8_t>(good.begin(), good.begin() + 40), 0},
        {"huge scene count", huge, 0},
        {"65535 x 65535 in 100 bytes", giant, 0},
        {"width 0", zeroW, 0},
        {"wrong magic", wrongMagic, 0},
        {"huge frame count", hugeCount, 0},
        {"half a frame short", std::vector<uint8_t>(good.begin(), good.end() - 10), 0},
        {"no frames after the scene header", std::vector<uint8_t>(good.begin(), good.begin() + VidHeaderBytes), 0},
    };
    for (const Case& c : cases) {
        TFrameDataLayer empty;
        int undos = 0;
        EXPECT_FALSE(ReadInto(empty, c.Bytes, Mode(0, 0), &undos)) << c.Name;
        EXPECT_EQ(undos, 0) << c.Name;
        EXPECT_EQ(int(SceneBytes(empty).size()), c.Frames) << c.Name;
        EXPECT_EQ(empty.Count(), 0) << c.Name;
        EXPECT_EQ(empty.Width, 0) << c.Name;
        // Into a layer with frames: they stay as they were.
        auto full = LayerWithFrames(3, 2, 1);
        const auto before = VidBytes(*full);
        // Mode 1 would append, so any partial write would show in the bytes compared next.
        EXPECT_FALSE(ReadInto(*full, c.Bytes, Mode(1, 0))) << c.Name;
        EXPECT_EQ(VidBytes(*full), before) << c.Name;
    }
    // A damaged document on disk is reported, plain or packed alike.
    TScratchDir dir;
    WriteFileBytes(dir.Path("cut.vid"), hugeCount);
    // The same damaged bytes inside a stored RAR must give the same refusal, naming the document.
    WriteFileBytes(dir.Path("cut.rar.vid"), StoredRar({{"cut.vid", hugeCount}}));
    for (const char* name : {"cut.vid", "cut.rar.vid"}) {
        TFrameDataLayer layer;
        std::string error;
        EXPECT_FALSE(LoadVidFile(dir.Path(name).string(), layer, Mode(0, 0), error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(layer.Count(), 0) << name;
    }
}

TEST(VidFile, UndoStepOnlyAfterTheHeaderChecksOut)
{
    const auto good = VidBytes(*LayerWithFrames(3, 2, 1));
    TFrameDataLayer layer;
    int undos = 0;
    EXPECT_FALSE(ReadInto(layer, std::vector<uint8_t>(good.begin(), good.begin() + 10), Mode(0, 0), &undos));
    auto bad = good;
    bad[0] = 'K';
    EXPECT_FALSE(ReadInto(layer, bad, Mode(0, 0), &undos));
    // The counter is shared by both failed reads, so neither a cut header nor a bad magic may take
    // an undo step.
    EXPECT_EQ(undos, 0);
}

TEST(VidFile, SaveReplacesTheFileAndFailsVisiblyWithoutAFolder)
{
    TScratchDir dir;
    auto layer = LayerWithFrames(5, 2, 3);
    const auto target = dir.Path("show.vid");
    WriteFileBytes(target, {1, 2, 3});
    std::string error;
    // The target already holds three bytes and must be replaced whole.
    ASSERT_TRUE(SaveVid(target.string(), TFrameDataLayers{}, *layer, error)) << error;
    EXPECT_EQ(ReadFileBytes(target), VidBytes(*layer));
    EXPECT_TRUE(IsVidFile(target.string()));
    EXPECT_FALSE(IsPackedVid(target.string()));

    const auto missing = dir.Path("no such folder") / "show.vid";
    EXPECT_FALSE(SaveVid(missing.string(), TFrameDataLayers{}, *layer, error));
    EXPECT_NE(error.find("show.vid"), std::string::npos);
    // A save into a missing folder must fail without creating that folder.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
    // Only the saved file is in the folder: no temporary file stays.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1);
}

TEST(VidFile, LoadFromAFileByItsMagic)
{
    TScratchDir dir;
    auto source = LayerWithFrames(5, 2, 3);
    WriteFileBytes(dir.Path("a.vid"), VidBytes(*source));
    WriteFileBytes(dir.Path("b.vid"), {'x', 'y', 'z', 'w', 0, 0});
    TFrameDataLayer layer;
    std::string error;
    EXPECT_TRUE(LoadVidFile(dir.Path("a.vid").string(), layer, Mode(0, 0), error)) << error;
    EXPECT_EQ(SceneBytes(layer), SceneBytes(*source));
    TFrameDataLayer other;
    // The first bytes are not the VID magic, so the file is refused whatever its extension.
    EXPECT_FALSE(LoadVidFile(dir.Path("b.vid").string(), other, Mode(0, 0), error));
    // A missing file is refused too, and the layer stays empty.
    EXPECT_FALSE(LoadVidFile(dir.Path("none.vid").string(), other, Mode(0, 0), error));
    EXPECT_EQ(other.Count(), 0);
}

TEST(VidFile, AFullDiskNamesTheDocumentAndTheReasonAndKeepsTheEarlierOne)
{
    TFullFolder full;
    // Needs a small file system of its own to fill. Without one the test is skipped, not failed.
    if (!full.Ready())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    auto layer = LayerWithFrames(40, 30, 20);
    const std::string target = full.File("show.vid");
    WriteFileBytes(target, {1, 2, 3});
    full.Fill();
    std::string error;
    EXPECT_FALSE(SaveVid(target, TFrameDataLayers{}, *layer, error));
    // The exact message, naming the target path and the disk-full reason.
    EXPECT_EQ(error, "无法写入文件“" + target + "”。磁盘空间不足");
    // The earlier three bytes survive, and no ".saving" file is left.
    EXPECT_EQ(ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(target + ".saving"));
}

TEST(VidFile, AFileThatMayNotBeReadOrIsDamagedSaysWhy)
{
    TScratchDir dir;
    const auto good = VidBytes(*LayerWithFrames(5, 2, 3));
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool AsAnotherUser;
        std::string Reason;
    };
    const Case cases[] = {
        {"locked.vid", good, true, "没有访问权限"},
        {"cut.vid", std::vector<uint8_t>(good.begin(), good.end() - 7), false, "文件已损坏"},
    };
    for (const Case& c : cases) {
        const std::string name = dir.Path(c.Name).string();
        WriteFileBytes(name, c.Bytes);
        if (c.AsAnotherUser)
            std::filesystem::permissions(name, std::filesystem::perms::none);
        TFrameDataLayer layer;
        std::string error;
        {
            // The other identity is held only for the load and ends with this block, before the
            // checks run.
            std::optional<TAsAnotherUser> other;
            if (c.AsAnotherUser)
                other.emplace();
            EXPECT_FALSE(LoadVidFile(name, layer, Mode(0, 0), error)) << c.Name;
        }
        EXPECT_EQ(error, "无法读取文件“" + name + "”。" + c.Reason) << c.Name;
        EXPECT_EQ(layer.Count(), 0) << c.Name;
    }
}

TEST(VidFile, AFifoPickedAsADocumentIsRefusedAtOnceSayingWhy)
{
    TScratchDir dir;
    const std::string fifo = dir.Path("show.vid").string();
    const std::string link = dir.Path("link.vid").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The link must be refused like the FIFO itself, so the file type is judged on the target.
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    for (const std::string& name : {fifo, link}) {
        TFrameDataLayer layer;
        std::string error;
        // Fired reports whether the load opened or waited on the FIFO, which would block.
        TFifoWatch watch(fifo, 10);
        EXPECT_FALSE(LoadVidFile(name, layer, Mode(0, 0), error)) << name;
        EXPECT_FALSE(watch.Fired()) << name << " was waited on";
        // The message names the path as given, the link's own path for the link, with the
        // not-a-regular-file reason.
        EXPECT_EQ(error, Format(LangStr(SCannotReadFile), {name, LangStr(SErrNotRegularFile)}));
        EXPECT_EQ(layer.Count(), 0);
    }
}
