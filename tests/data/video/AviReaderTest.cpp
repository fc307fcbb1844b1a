/*
 * Checks TAVIToBmp on AVI files that ffmpeg makes (raw, MPEG-4, and H.264 with B-frames) and on
 * raw files from TAVIRecorder. Frames are compared with ffmpeg's own decoding, and jumps are held
 * to a cost in decoded pictures. Further cases cover the mode-0 built-in reader, the error texts
 * from failed opens, damaged headers, and a falsely stated INFO tag size measured by the process's
 * peak memory. ReadAVIHeaderInfo is checked for staying inside its lists. The ffmpeg files are
 * made once in a function-local static, and tests that need them skip when they cannot be made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "AviTestUtil.h"
#include "ScriptedPrompts.h"
#include "data/frames/FrameDataStreams.h"
#include "data/video/GLAVIRecorder.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace avitest;

namespace {

// These match the ffmpeg commands below: 32x24 pixels, 12 frames, a keyframe every 5.
constexpr int W = 32, H = 24, Frames = 12, Gop = 5;

// Files made by ffmpeg, and ffmpeg's own decoding of them, made once: the
// tools take a while to start.
struct TFFmpegFiles {
    TTempDir Dir;
    bool Ready = false;
    bool HasBFrames = false;

    TFFmpegFiles()
    {
        if (!HaveFFmpeg())
            return;
        // d opens a single quote that each file name closes, so the shell sees every path quoted.
        const std::string d = "'" + Dir.Path() + "/";
        int made = 0, decoded = 0;
        // One ffmpeg run writes all three files from the same test pattern: raw BGR, MPEG-4, and
        // H.264 with up to two B-frames between references.
        RunText("ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=25 "
                "-frames:v 12 -c:v rawvideo -pix_fmt bgr24 " + d + "raw.avi' "
                "-frames:v 12 -c:v mpeg4 -g 5 -q:v 2 " + d + "mpeg4.avi' "
                "-frames:v 12 -c:v libx264 -bf 2 -g 5 -crf 10 -x264-params b-adapt=0 -pix_fmt yuv420p " + d +
                "x264.avi' 2>&1", &made);
        // ffprobe runs in the background listing each picture's type while ffmpeg decodes every
        // file to raw BGRA beside it; wait holds the shell until both end.
        const std::string types =
            RunText("ffprobe -v error -show_entries frame=pict_type -of csv=p=0 " + d + "x264.avi' & "
                    "ffmpeg -v error -y -i " + d + "raw.avi' -i " + d + "mpeg4.avi' -i " + d + "x264.avi' "
                    "-map 0:v -f rawvideo -pix_fmt bgra " + d + "raw.avi.bgra' "
                    "-map 1:v -f rawvideo -pix_fmt bgra " + d + "mpeg4.avi.bgra' "
                    "-map 2:v -f rawvideo -pix_fmt bgra " + d + "x264.avi.bgra' 2>&1; wait", &decoded);
        // Both shell runs must leave zero in the counters RunText fills.
        Ready = made == 0 && decoded == 0;
        // Any 'B' in the returned text is taken as a B-frame.
        HasBFrames = types.find('B') != std::string::npos;
    }
    std::string File(const std::string& Name) const { return Dir.File(Name); }
};

// The files are made on first use and shared by later tests, and only when a test asks for them.
const TFFmpegFiles& FFmpegFiles()
{
    static TFFmpegFiles files;
    return files;
}

// A raw file of ours: frames Pattern(31, 20, i).
std::string OwnRawFile(const TTempDir& Dir, int Count)
{
    // Width 31 gives rows that need padding; an empty path comes back when the recorder cannot
    // create the file.
    const std::string file = Dir.File("ours.avi");
    TAVIRecorder rec;
    rec.Filename = file;
    rec.SetWidth(31);
    rec.SetHeight(20);
    if (!rec.CreateAVIFile(0))
        return {};
    for (int i = 0; i < Count; ++i)
        rec.AddFrameFromBitmap(Pattern(31, 20, i));
    rec.CloseAVIFile(false);
    return file;
}

Bytes FrameOf(TAVIToBmp& R, int I)
{
    TBitmap32* b = R.GetFrame(I);
    // A missing frame becomes empty bytes, so comparisons fail instead of dereferencing null.
    return b ? BGRA(*b) : Bytes();
}

}  // namespace

TEST(AviReader, FilesMadeByFFmpegReadFrameAccurately)
{
    const TFFmpegFiles& ff = FFmpegFiles();
    if (!ff.Ready)
        GTEST_SKIP() << "ffmpeg is not installed or could not make the files";
    struct Case {
        const char* Name;
        std::string Codec;
        bool Exact;
    };
    // The file must really hold B-frames.
    EXPECT_TRUE(ff.HasBFrames);
    // The raw file's codec is four zero bytes; only that file must match ffmpeg's pixels exactly,
    // while the compressed ones need a PSNR of at least 40.
    for (const Case& c : {Case{"raw.avi", std::string(4, '\0'), true}, Case{"mpeg4.avi", "FMP4", false},
                          Case{"x264.avi", "H264", false}}) {
        SCOPED_TRACE(c.Name);
        const std::string file = ff.File(c.Name);
        TAVIToBmp r;
        r.Open(file, 1);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Width, W);
        EXPECT_EQ(r.Height, H);
        EXPECT_EQ(r.FrameCount, Frames);
        EXPECT_EQ(r.FrameRate, 25u);
        EXPECT_EQ(r.Codec, c.Codec);
        // -1 and Frames bracket the valid indices 0 to 11.
        EXPECT_EQ(r.GetFrame(-1), nullptr);
        EXPECT_EQ(r.GetFrame(Frames), nullptr);

        std::vector<Bytes> inOrder;
        for (int i = 0; i < Frames; ++i) {
            inOrder.push_back(FrameOf(r, i));
            ASSERT_EQ(inOrder.back().size(), size_t(W * H * 4)) << i;
        }
        // Reading 0 to 11 in order must not need a single seek in the decoder.
        EXPECT_EQ(r.Decoder()->SeekCount(), 0);

        const Bytes ref = ReadFileBytes(file + ".bgra");
        ASSERT_EQ(ref.size(), size_t(W * H * 4 * Frames));
        for (int i = 0; i < Frames; ++i) {
            const uint8_t* theirs = ref.data() + size_t(i) * W * H * 4;
            if (c.Exact)
                EXPECT_TRUE(SameColours(inOrder[size_t(i)].data(), theirs, W * H)) << "frame " << i;
            else
                EXPECT_GE(PSNR(inOrder[size_t(i)].data(), theirs, W * H), 40.0) << "frame " << i;
        }

        // Jumps land on the same pictures, each costing at most one group.
        TAVIToBmp jumping;
        jumping.Open(file, 1);
        std::vector<int> order(Frames);
        for (int i = 0; i < Frames; ++i)
            order[size_t(i)] = i;
        // A fixed shuffle, then the last frame, the first, the same frame twice, and one step
        // back.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        order.insert(order.end(), {Frames - 1, 0, 3, 3, 2});
        for (int i : order) {
            const int64_t before = jumping.Decoder()->DecodedCount();
            EXPECT_EQ(FrameOf(jumping, i), inOrder[size_t(i)]) << "frame " << i;
            // Each fetch may decode at most Gop + 2 = 7 pictures.
            EXPECT_LE(jumping.Decoder()->DecodedCount() - before, Gop + 2) << "frame " << i;
        }
    }
}

TEST(AviReader, ModeZeroTakesPlainFilesWithoutACodec)
{
    const TFFmpegFiles& ff = FFmpegFiles();
    if (!ff.Ready)
        GTEST_SKIP() << "ffmpeg is not installed or could not make the files";
    const std::string file = ff.File("raw.avi");
    TAVIToBmp builtIn;
    // Mode 0 on an uncompressed file uses the built-in reader: Codec stays empty and Opened false,
    // yet FrameCount is still 12.
    builtIn.Open(file, 0);
    EXPECT_NE(builtIn.BuiltInReader(), nullptr);
    EXPECT_EQ(builtIn.Codec, "");
    EXPECT_FALSE(builtIn.Opened);
    EXPECT_FALSE(builtIn.CheckCodec());
    EXPECT_EQ(builtIn.FrameCount, Frames);

    TAVIToBmp system;
    // Mode 1 takes the same file through the decoder with a codec of four zero bytes; both paths
    // must give identical frames.
    system.Open(file, 1);
    EXPECT_EQ(system.BuiltInReader(), nullptr);
    EXPECT_EQ(system.Codec, std::string(4, '\0'));
    EXPECT_TRUE(system.CheckCodec());
    for (int i = 0; i < Frames; ++i)
        EXPECT_EQ(FrameOf(builtIn, i), FrameOf(system, i)) << i;

    // A compressed file goes on to the decoder.
    TAVIToBmp compressed;
    // Mode 0 does not force the built-in reader: a compressed file still opens through the
    // decoder.
    compressed.Open(ff.File("x264.avi"), 0);
    EXPECT_EQ(compressed.BuiltInReader(), nullptr);
    EXPECT_TRUE(compressed.Opened);
    EXPECT_TRUE(compressed.CheckCodec());
    TAVIToBmp mpeg4;
    mpeg4.Open(ff.File("mpeg4.avi"), 1);
    // CheckCodec is expected to be false for the MPEG-4 file opened in mode 1.
    EXPECT_FALSE(mpeg4.CheckCodec());
}

TEST(AviReader, BuiltInReaderReturnsOurFramesRightWayUp)
{
    // Odd width: padded rows; a JUNK chunk between frames must be stepped over.
    TTempDir dir;
    const std::string file = OwnRawFile(dir, 4);
    Bytes b = ReadFileBytes(file);
    // Finds the first frame chunk after movi, then searches again from 8 bytes past it, beyond
    // that chunk's header, for the second.
    const size_t second = FindFrameChunk(b, FindFrameChunk(b, Find(b, "movi")) + 8);
    ASSERT_NE(second, std::string::npos);
    // An 8-byte JUNK header declaring 6 bytes, followed by those 6 bytes: 14 in all.
    const Bytes junk = {'J', 'U', 'N', 'K', 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.begin() + std::ptrdiff_t(second), junk.begin(), junk.end());
    const size_t movi = Find(b, "movi");
    // The movi list's size field sits just before its tag and grows by the 14 inserted bytes, so
    // the new chunk lies inside the list.
    PutLE32At(b, movi - 4, LE32At(b, movi - 4) + uint32_t(junk.size()));
    WriteFileBytes(file, b);

    TAVIToBmp r;
    r.Open(file, 0);
    ASSERT_NE(r.BuiltInReader(), nullptr);
    ASSERT_EQ(r.FrameCount, 4);
    // Out-of-order fetches must each match the bitmap the recorder was given.
    for (int i : {3, 0, 2, 1})
        EXPECT_EQ(FrameOf(r, i), BGRA(Pattern(31, 20, i))) << i;
    EXPECT_EQ(r.GetFrame(4), nullptr);
    EXPECT_EQ(r.GetFrame(-1), nullptr);
}

TEST(AviReader, OpenFailuresGiveTheirTexts)
{
    TTempDir dir;
    WriteFileBytes(dir.File("text.avi"), Bytes(400, 'x'));
    struct Case {
        std::string File;
        const char* Text;
    };
    // A missing file and a file of 400 'x' bytes must give different texts.
    for (const Case& c : {Case{dir.File("missing.avi"), "A disk error occurred while opening the file."},
                          Case{dir.File("text.avi"), "The file couldn't be read"}}) {
        for (bool show : {true, false}) {
            // TScriptedPrompts records the prompts shown during its life: with ShowErrors the text
            // is shown once, without it none, and ErrorText is set either way.
            TScriptedPrompts prompts;
            TAVIToBmp r;
            r.ShowErrors = show;
            r.Open(c.File, 0);
            EXPECT_FALSE(r.Opened);
            EXPECT_EQ(r.FrameCount, 0);
            EXPECT_EQ(r.ErrorText, c.Text);
            EXPECT_EQ(prompts.Texts(), show ? std::vector<std::string>{c.Text} : std::vector<std::string>{});
            EXPECT_EQ(r.GetFrame(0), nullptr);
        }
    }
}

TEST(AviReader, DamagedFilesGiveNoFramesInsteadOfCrashing)
{
    TTempDir dir;
    constexpr int Frames = 6;
    const Bytes good = ReadFileBytes(OwnRawFile(dir, Frames));
    const size_t movi = Find(good, "movi");
    const size_t firstChunk = FindFrameChunk(good, movi);
    const size_t strh = Find(good, "strh");
    ASSERT_NE(firstChunk, std::string::npos);
    struct Case {
        const char* Name;
        std::function<void(Bytes&)> Damage;
    };
    // Each case damages a copy of the good six-frame file as its name says.
    const Case cases[] = {
        {"cut in the header", [](Bytes& b) { b.resize(100); }},
        {"cut in the frames", [&](Bytes& b) { b.resize(firstChunk + 8 + 1000); }},
        {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"huge main count", [](Bytes& b) { PutLE32At(b, 48, 0x7FFFFFF0); }},
        {"huge stream length", [&](Bytes& b) { PutLE32At(b, strh + 8 + 32, 0xFFFFFFF0); }},
        {"huge size", [](Bytes& b) { PutLE32At(b, 64, 60000); PutLE32At(b, 68, 60000); }},
        {"huge chunk", [&](Bytes& b) { PutLE32At(b, firstChunk + 4, 0xFFFFFFF0); }},
        {"huge list", [&](Bytes& b) { PutLE32At(b, movi - 4, 0xFFFFFFF0); }},
        {"huge riff", [](Bytes& b) { PutLE32At(b, 4, 0xFFFFFFF0); PutLE32At(b, 16, 0xFFFFFFF0); }},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        c.Damage(b);
        const std::string file = dir.File("damaged.avi");
        WriteFileBytes(file, b);
        // Every damaged file is read in both modes.
        for (int mode : {0, 1}) {
            TAVIToBmp r;
            r.ShowErrors = false;
            r.Open(file, mode);
            int frames = 0;
            // At most 40 indices are tried, since a damaged count may be huge.
            for (int i = 0; i < std::min(r.FrameCount, 40); ++i)
                frames += r.GetFrame(i) != nullptr;
            // No path may return more frames than the file was written with.
            EXPECT_LE(frames, Frames) << c.Name << " mode " << mode;
            if (r.BuiltInReader() != nullptr) {
                EXPECT_LE(r.FrameCount, Frames) << c.Name;
            }
        }
    }
}

namespace {

// Kilobytes of one "Vm..." line of this process's status.
int64_t StatusKiB(const std::string& Key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, Key.size() + 1, Key + ":") == 0)
            return std::stoll(line.substr(Key.size() + 1));
    // -1 when the key is absent, as on systems without /proc.
    return -1;
}

// Starts the peak resident size afresh; false where the system will not.
bool ResetPeakMemory() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

}  // namespace

// A software tag in the file's INFO list that states far more bytes than the
// file holds (the fuzzer's finding: 0x6c6c6c0e) must not be given them, on
// the plain path and through the frame stream that carries a clip.
TEST(AviReader, AStatedTagSizeIsNotGivenTheMemory)
{
    TTempDir dir;
    constexpr uint32_t Stated = 0x6c6c6c0e;
    const Bytes good = ReadFileBytes(OwnRawFile(dir, 4));
    ASSERT_GT(good.size(), 12u);
    // A LIST INFO chunk holding one ISFT tag whose data is only four bytes.
    Bytes info = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 0, 0, 0, 0, 'L', 'a', 'v', 'f'};
    // The LIST size adds 12 to the tag's stated size: 4 for INFO and 8 for the tag's header.
    PutLE32At(info, 4, Stated + 12);
    PutLE32At(info, 16, Stated);
    // The chunk goes right after the 12-byte RIFF header, and the RIFF size is then set to the new
    // file's true size minus 8.
    Bytes hostile(good.begin(), good.begin() + 12);
    hostile.insert(hostile.end(), info.begin(), info.end());
    hostile.insert(hostile.end(), good.begin() + 12, good.end());
    PutLE32At(hostile, 4, uint32_t(hostile.size() - 8));
    const std::string file = dir.File("isft.avi");
    WriteFileBytes(file, hostile);

    // The same file is also carried as a clip in a frame data stream, written before anything is
    // measured.
    TFrameDataWriter writer(31, 1, 20);
    {
        TMemoryStream clip;
        clip.WriteBuffer(hostile.data(), int64_t(hostile.size()));
        writer.WriteStream(clip);
    }
    writer.Finish();

    struct TCase {
        const char* Path;
        std::function<int32_t()> Read;
    } cases[] = {
        {"decoder",
         [&] {
             TAVIToBmp r;
             r.ShowErrors = false;
             r.Open(file, 1);
             int32_t frames = 0;
             for (int32_t i = 0; i < std::min(r.FrameCount, 16); ++i)
                 frames += r.GetFrame(i) != nullptr;
             return frames;
         }},
        {"frame stream",
         [&] {
             writer.Stream()->SetPosition(0);
             TFrameDataReader r(writer.Stream());
             int32_t frames = 0;
             while (frames < 16 && r.ReadNext())
                 ++frames;
             return frames;
         }},
    };
    for (const TCase& c : cases) {
        // GTEST_SKIP inside the loop ends the whole test.
        if (!ResetPeakMemory())
            GTEST_SKIP() << "the peak memory of a process cannot be reset here";
        const int64_t before = StatusKiB("VmRSS");
        EXPECT_LE(c.Read(), 4) << c.Path;
        // Peak resident size after the read less the resident size before, turned from KiB into
        // bytes.
        const int64_t grown = (StatusKiB("VmHWM") - before) * 1024;
        // What the file holds is a few kilobytes; a quarter of the stated
        // size is far beyond anything reading it needs.
        EXPECT_LT(grown, int64_t(Stated) / 4) << c.Path;
    }
}

TEST(AviHeaderInfo, WalksOnlyThroughChunksThatFit)
{
    TTempDir dir;
    TAVIRecorder rec;
    rec.Filename = dir.File("h.avi");
    rec.FPS = 30;
    rec.SetWidth(6);
    rec.SetHeight(4);
    ASSERT_TRUE(rec.CreateAVIFile(0));
    for (int i = 0; i < 3; ++i)
        rec.AddFrameFromBitmap(Pattern(6, 4, i));
    rec.CloseAVIFile(false);
    Bytes b = ReadFileBytes(rec.Filename);
    TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
    TAVIHeaderInfo info;
    ASSERT_TRUE(ReadAVIHeaderInfo(s, info));
    EXPECT_EQ(info.TotalFrames, 3u);
    EXPECT_EQ(info.Streams, 1u);
    EXPECT_EQ(info.Rate, 30u);
    EXPECT_EQ(info.Scale, 1u);
    EXPECT_EQ(info.Length, 3u);
    EXPECT_EQ(info.BitmapWidth, 6);
    EXPECT_EQ(info.BitmapHeight, 4);
    EXPECT_EQ(info.BitCount, 24);
    EXPECT_EQ(info.Compression, 0u);
    EXPECT_EQ(info.SuggestedBufferSize, 20u * 4);  // 18-byte rows padded to 20

    // The stream list claims more than the header list holds: its headers
    // are not read from beyond it.
    const size_t strl = Find(b, "strl");
    // The strl list now claims a size far past the end of the file.
    PutLE32At(b, strl - 4, 0xFFFFFF00);
    const size_t hdrl = Find(b, "hdrl");
    // hdrl's size is cut to end just before the strl tag, so the stream list's header lies inside
    // hdrl but its contents do not.
    PutLE32At(b, hdrl - 4, uint32_t(strl - hdrl));
    TReadOnlyMemoryStream cut(b.data(), int64_t(b.size()));
    // The parse must fail rather than read stream headers past the end of hdrl.
    EXPECT_FALSE(ReadAVIHeaderInfo(cut, info));
}
