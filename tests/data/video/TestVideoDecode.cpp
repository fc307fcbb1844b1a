// Frame-accurate reading of video files made by ffmpeg, by both routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TestVideoClips.h"
#include "data/video/FFDecode.h"
#include "data/video/VideoDecoder.h"

using namespace glimora;
using namespace videoclips;

namespace {

// One generated clip: its file name, whether TFFDecode should read it through the AVI reader
// rather than the library, and its colour tolerance.
struct TClipCase {
    const char* Name;
    bool AviRoute;
    // Largest channel error of the halves' colours the codec may leave.
    int Tolerance;
};

// Only h264.avi and cram.avi take the AVI-reader route. The raw files allow no colour error at
// all, and names containing qdv are expected to open Inverted.
const TClipCase ClipCases[] = {
    {"h264.mp4", false, 6},   {"open.mkv", false, 6}, {"mpeg4.avi", false, 8},
    {"h264.avi", true, 6},    {"cram.avi", true, 8},  {"raw.avi", false, 0},
    {"rawqdv.avi", false, 0},
};

// The frame a picture shows and that it shows it cleanly.
void ExpectFrame(const TBitmap32& B, int Scale, int Frame, const TClipCase& C, const std::string& What)
{
    // Read reports the frame number the picture shows, its darkest black, its lightest white and
    // its colour error. Scale is the reduction factor, 2 for the half-size targets.
    const TReading r = Read(B, Scale);
    EXPECT_EQ(r.Frame, Frame) << What;
    EXPECT_LE(r.MaxBlack, 4) << What;
    EXPECT_GE(r.MinWhite, 251) << What;
    EXPECT_LE(r.ColourError, C.Tolerance) << What;
}

// Declares clips in the test's own scope, so it must come first and appear only once per test. The
// test is skipped when the clips could not be made.
#define NEED_CLIPS()                                                               \
    TClips& clips = TClips::Get();                                           \
    if (!clips.Ready)                                                              \
        GTEST_SKIP() << "ffmpeg is not installed or could not make the clips"

}  // namespace

TEST(VideoDecode, EveryClipGivesEachFrameWhereverItIsAskedFor)
{
    NEED_CLIPS();
    for (const TClipCase& c : ClipCases) {
        SCOPED_TRACE(c.Name);
        const std::string file = clips.File(c.Name);
        TFFDecode d;
        ASSERT_TRUE(d.Open(file));
        EXPECT_EQ(d.ReadsThroughAviReader(), c.AviRoute);
        EXPECT_EQ(d.Width, W);
        EXPECT_EQ(d.Height, H);
        EXPECT_EQ(d.FrameCount, ProbeFrameCount(file));
        EXPECT_EQ(d.FrameCount, Frames);
        EXPECT_EQ(d.Inverted, std::string(c.Name).find("qdv") != std::string::npos);

        // order visits every frame forward. shuffled is a fixed-seed permutation, so failures
        // repeat, followed by jumps to the last and first frames, a repeat of 13, and steps back
        // from 13 and from 25.
        std::vector<int> order(Frames);
        for (int i = 0; i < Frames; ++i)
            order[size_t(i)] = i;
        std::vector<int> shuffled = order;
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(27));
        shuffled.insert(shuffled.end(), {Frames - 1, 0, 13, 13, 12, 11, 25, 24});

        for (const std::vector<int>* run : {&order, &shuffled}) {
            for (int i : *run) {
                d.GotoFrame(i);
                // Each jump must land exactly, with no missing frame and Position equal to the
                // request.
                EXPECT_FALSE(d.AviFrameMissing());
                EXPECT_EQ(d.Position, i);
                ExpectFrame(*d.Bitmap32, 1, i, c, "GotoFrame " + std::to_string(i));
            }
        }

        // The scaled route: the library stretches into the target picture,
        // the AVI reader hands its frame over as it is.
        TFFDecode s;
        ASSERT_TRUE(s.Open(file));
        s.SetTargetSize(W / 2, H / 2);
        for (const std::vector<int>* run : {&order, &shuffled})
            for (int i : *run) {
                s.GotoScaledFrame(i);
                // ScaledPosition must follow each request just as Position does for GotoFrame.
                EXPECT_EQ(s.ScaledPosition, i);
                if (c.AviRoute)
                    ExpectFrame(*s.Bitmap32, 1, i, c, "GotoScaledFrame " + std::to_string(i));
                else
                    ExpectFrame(*s.TargetBitmap32, 2, i, c, "GotoScaledFrame " + std::to_string(i));
            }
    }
}

TEST(VideoDecode, MarkedFilesAreInvertedBackInEveryByteTheFileStores)
{
    NEED_CLIPS();
    // The marker sits where ffmpeg leaves filler, so the files stay valid.
    EXPECT_TRUE(TClips::MarkerInJunk(ReadBytes(clips.File("raw.avi"))));
    EXPECT_TRUE(TClips::MarkerInJunk(ReadBytes(clips.File("cram.avi"))));
    std::vector<uint8_t> header;
    // A marked file yields true and hands back 88 header bytes, which still begin with RIFF and
    // hold avih at offset 24.
    EXPECT_TRUE(TFFDecode::ReadAviMarker(clips.File("rawqdv.avi"), &header));
    ASSERT_EQ(header.size(), 88u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(header.begin() + 24, header.begin() + 28), "avih");
    // A plain file reports no marker, and the output argument may be left out.
    EXPECT_FALSE(TFFDecode::ReadAviMarker(clips.File("raw.avi")));

    // Raw frames inverted on disk read as the plain file's (the library
    // keeps its own alpha).
    TFFDecode plain, marked;
    ASSERT_TRUE(plain.Open(clips.File("raw.avi")));
    ASSERT_TRUE(marked.Open(clips.File("rawqdv.avi")));
    for (int i : {0, 7, 39}) {
        plain.GotoFrame(i);
        marked.GotoFrame(i);
        // Bits() points to W*H 32-bit pixels, so each compared byte range covers all 4*W*H bytes
        // of a frame.
        EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(plain.Bitmap32->Bits()),
                        reinterpret_cast<uint8_t*>(plain.Bitmap32->Bits() + W * H)),
                  Bytes(reinterpret_cast<uint8_t*>(marked.Bitmap32->Bits()),
                        reinterpret_cast<uint8_t*>(marked.Bitmap32->Bits() + W * H)))
            << i;
    }

    // Through the AVI reader all four bytes of the decoded picture turn.
    TFFDecode cram, cramMarked;
    ASSERT_TRUE(cram.Open(clips.File("cram.avi")));
    ASSERT_TRUE(cramMarked.Open(clips.File("cramqdv.avi")));
    ASSERT_TRUE(cramMarked.ReadsThroughAviReader());
    cram.GotoFrame(5);
    cramMarked.GotoFrame(5);
    // Every pixel of the marked frame must be the bitwise complement of the plain one, alpha
    // included.
    for (int32_t p = 0; p < W * H; ++p)
        ASSERT_EQ(cramMarked.Bitmap32->Bits()[p], ~cram.Bitmap32->Bits()[p]) << p;
}

TEST(VideoDecode, UnicodeNamesOpen)
{
    NEED_CLIPS();
    const std::string name = clips.Path("视频 片段 1.mp4");
    const std::string source = clips.File("h264.mp4");
    // overwrite_existing lets the copy succeed when an earlier run left the file behind.
    std::filesystem::copy_file(source, name, std::filesystem::copy_options::overwrite_existing);
    TFFDecode d;
    ASSERT_TRUE(d.Open(name));
    EXPECT_EQ(d.FrameCount, Frames);
    d.GotoFrame(17);
    EXPECT_EQ(Read(*d.Bitmap32).Frame, 17);
}

TEST(VideoDecode, OutOfRangeRequestsChangeNothingAndCacheHitsDecodeNothing)
{
    NEED_CLIPS();
    TFFDecode d;
    ASSERT_TRUE(d.Open(clips.File("h264.mp4")));
    d.SetTargetSize(40, 20);
    d.GotoFrame(15);
    const std::vector<TColor32> before(d.Bitmap32->Bits(), d.Bitmap32->Bits() + W * H);
    // -1 and Frames lie just outside 0..Frames-1, so neither call may move, and ScaledPosition
    // stays at its initial 0.
    for (int i : {-1, Frames}) {
        d.GotoFrame(i);
        d.GotoScaledFrame(i);
        EXPECT_EQ(d.Position, 15);
        EXPECT_EQ(d.ScaledPosition, 0);
    }
    // The pixels decoded for frame 15 must be untouched by the rejected requests.
    EXPECT_EQ(std::vector<TColor32>(d.Bitmap32->Bits(), d.Bitmap32->Bits() + W * H), before);
    // A non-positive width or height is rejected, so the 40 by 20 target and its bitmap stay as
    // they were.
    d.SetTargetSize(0, 10);
    d.SetTargetSize(10, -1);
    EXPECT_EQ(d.TargetWidth, 40);
    EXPECT_EQ(d.TargetHeight, 20);
    EXPECT_EQ(d.TargetBitmap32->Width(), 40);

    // Frames 12..15 were decoded on the way from the key frame at 12.
    const int64_t decoded = d.DecodedCount();
    for (int i : {15, 13, 12, 14}) {
        d.GotoFrame(i);
        EXPECT_EQ(Read(*d.Bitmap32).Frame, i);
    }
    // Revisiting frames 12 to 15 in any order is served from kept frames, so DecodedCount does not
    // move. Frame 16 follows 15 and costs exactly one decode.
    EXPECT_EQ(d.DecodedCount(), decoded);
    d.GotoFrame(16);
    EXPECT_EQ(d.DecodedCount(), decoded + 1);

    // Without kept frames stepping back decodes again.
    d.KeepRawFrames = false;
    d.FrameCache.Clear();
    d.GotoFrame(20);
    const int64_t flat = d.DecodedCount();
    d.GotoFrame(19);
    EXPECT_GT(d.DecodedCount(), flat);
    EXPECT_TRUE(d.FrameCache.Items.empty());
}

TEST(VideoDecode, DamagedFilesOpenCleanlyOrNotAtAll)
{
    NEED_CLIPS();
    const std::string garbage = clips.Path("garbage.avi");
    // A RIFF tag followed by 4000 bytes from a fixed seed resembles an AVI only in its first four
    // bytes.
    Bytes g = {'R', 'I', 'F', 'F'};
    std::mt19937 rnd(5);
    for (int i = 0; i < 4000; ++i)
        g.push_back(uint8_t(rnd()));
    WriteBytes(garbage, g);
    TFFDecode d;
    EXPECT_FALSE(d.Open(garbage));
    EXPECT_FALSE(d.Opened);
    // Moving a decoder that failed to open must do no harm.
    d.GotoFrame(0);
    d.GotoScaledFrame(0);

    for (const char* name : {"h264.mp4", "mpeg4.avi", "h264.avi", "open.mkv"}) {
        SCOPED_TRACE(name);
        Bytes b = ReadBytes(clips.File(name));
        // Each file is cut to three fifths of its length. A cut file that refuses to open is
        // acceptable and skipped.
        b.resize(b.size() * 3 / 5);
        const std::string cut = clips.Path(std::string("cut-") + name);
        WriteBytes(cut, b);
        TFFDecode t;
        if (!t.Open(cut))
            continue;
        // A cut file that does open may not claim more frames than the clip has. Every frame is
        // then visited backwards from the last.
        EXPECT_LE(t.FrameCount, Frames);
        t.SetTargetSize(20, 10);
        for (int i = t.FrameCount; i-- > 0;) {
            t.GotoFrame(i);
            t.GotoScaledFrame(i);
            // A file with times keeps its frames apart even without its end.
            if (!t.AviFrameMissing() && std::string(name) == "open.mkv") {
                EXPECT_EQ(Read(*t.Bitmap32).Frame, i);
            }
        }
    }
}

TEST(VideoDecode, PacketPassCountsPicturesNotTheStatedLength)
{
    NEED_CLIPS();
    // The AVI header claims more frames than the file holds.
    Bytes b = ReadBytes(clips.File("mpeg4.avi"));
    // FindTag searches for avih from the start of the file, and one byte of that header is
    // overwritten with 200.
    const size_t avih = TClips::FindTag(b, "avih", 0);
    ASSERT_NE(avih, std::string::npos);
    b[avih + 8 + 16] = 200;
    const std::string file = clips.Path("long.avi");
    WriteBytes(file, b);
    TVideoDecoder v;
    ASSERT_EQ(v.Open(file, VideoFileFormats()), TVideoOpenResult::vorOk);
    // FrameCount must still equal Frames, so the count comes from the packets actually present.
    EXPECT_EQ(v.FrameCount(), Frames);
    EXPECT_FALSE(v.Table().ByTimestamp);
    TVideoDecoder m;
    ASSERT_EQ(m.Open(clips.File("open.mkv"), VideoFileFormats()), TVideoOpenResult::vorOk);
    // The mkv is indexed by timestamp and the AVI is not. Its key table holds Frames/12 + 1
    // entries, matching a key frame at 0, 12, 24 and onward.
    EXPECT_TRUE(m.Table().ByTimestamp);
    EXPECT_EQ(m.Table().Keys.size(), size_t(Frames / 12 + 1));
    EXPECT_FALSE(DecoderVersion().empty());
}

TEST(VideoDecode, DrawnFramesArePixelForPixelTheWholePictureDrawn)
{
    NEED_CLIPS();
    // ffmpeg's moving test pattern in the forms and sizes whose conversion
    // takes different ways through the library: rows a multiple of 16 wide
    // or padded, limited and full range, BT.709 and BT.601, forms and odd
    // sizes that are converted whole, and a marked file read inverted.
    struct TPatternClip {
        const char* Name;
        int32_t Width, Height;
        std::vector<std::string> Options;
        bool Marked;
        bool Sampled;
    };
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    const TPatternClip patterns[] = {
        {"p1280.mp4", 1280, 720, h264, false, true},
        {"p200.mp4", 200, 150, h264, false, true},
        {"p198.mkv", 198, 110, h264, false, true},
        {"p709.mp4", 320, 240, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709"}, false, true},
        {"pfull.mkv", 320, 240, {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, false, true},
        {"pmarked.avi", 192, 96, {"-c:v", "mpeg4", "-q:v", "2"}, true, true},
        {"p444.mp4", 160, 120, {"-c:v", "libx264", "-pix_fmt", "yuv444p"}, false, false},
        {"podd.mp4", 161, 121, {"-c:v", "libx264", "-pix_fmt", "yuv444p"}, false, false},
    };
    // Count frames are generated per clip, enough for frames 0, 1 and 3 visited below.
    constexpr int Count = 4;
    for (const TPatternClip& p : patterns) {
        SCOPED_TRACE(p.Name);
        const std::string file = clips.Path(p.Name);
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=" + std::to_string(p.Width) + "x" +
                                             std::to_string(p.Height) + ":rate=25",
                                         "-frames:v", std::to_string(Count)};
        args.insert(args.end(), p.Options.begin(), p.Options.end());
        args.push_back(file);
        ASSERT_EQ(videoclips::Run(args), 0);
        // Marked clips are rewritten by TClips::Mark and must then open Inverted, still through
        // the library route.
        if (p.Marked) {
            Bytes b = ReadBytes(file);
            ASSERT_TRUE(TClips::Mark(b));
            WriteBytes(file, b);
        }

        // plain decodes full frames as the reference, while drawn draws straight into small grids
        // with raw frames not kept.
        TFFDecode plain, drawn;
        ASSERT_TRUE(plain.Open(file));
        ASSERT_TRUE(drawn.Open(file));
        ASSERT_FALSE(drawn.ReadsThroughAviReader());
        ASSERT_EQ(drawn.Inverted, p.Marked);
        drawn.KeepRawFrames = false;
        const int32_t w = p.Width, h = p.Height;
        // The sources cover the whole picture, a band with top and bottom trimmed, a fixed 64 by
        // 32 corner, a small centred block, a one-pixel inset, the single last pixel, an
        // off-centre part, and a rectangle starting at negative coordinates outside the picture.
        const TRect sources[] = {
            {0, 0, w, h},         {0, h / 8, w, h - h / 8}, {0, 0, 64, 32},     {w / 2 - 7, h / 2 - 3, w / 2 + 6, h / 2 + 4},
            {1, 1, w - 1, h - 1}, {w - 1, h - 1, w, h},     {3, 5, w / 3, h / 2}, {-4, -2, w / 2, h / 2},
        };
        // The last is past what the decoder samples rather than converts whole.
        const std::pair<int32_t, int32_t> grids[] = {{64, 32}, {13, 7}, {1, 1}, {13, 13}, {w / 4 + 8, h / 4 + 8}};
        // In order, then back to a frame behind, which seeks.
        for (int frame : {0, 1, 3, 1}) {
            plain.GotoFrame(frame);
            ASSERT_FALSE(plain.AviFrameMissing());
            for (const TRect& source : sources)
                for (auto [gw, gh] : grids)
                    for (TStretchFilter filter : {TStretchFilter::sfNearest, TStretchFilter::sfCubic}) {
                        // A smoothed stretch needs the whole picture: one small case shows it gets it.
                        if (filter == TStretchFilter::sfCubic && gw != 1)
                            continue;
                        // Both grids start with the same colour, so a pixel left unwritten matches
                        // only when the reference also left it unwritten.
                        TBitmap32 want(gw, gh), got(gw, gh);
                        want.Clear(0xFF123456);
                        got.Clear(0xFF123456);
                        want.Draw(want.BoundsRect(), source, *plain.Bitmap32, filter);
                        // The result must equal Draw from plain's full frame pixel for pixel, and
                        // drawn's Position must follow the frame drawn.
                        ASSERT_TRUE(drawn.DrawFrame(frame, source, got, filter));
                        ASSERT_EQ(std::vector<TColor32>(got.Bits(), got.Bits() + gw * gh),
                                  std::vector<TColor32>(want.Bits(), want.Bits() + gw * gh))
                            << "frame " << frame << ", source " << source.Left << "," << source.Top << ","
                            << source.Right << "," << source.Bottom << ", grid " << gw << "x" << gh << ", filter "
                            << int(filter);
                        EXPECT_EQ(drawn.Position, frame);
                    }
        }
        // Only the clips marked Sampled may take the sampling path; the 4:4:4 clips at both sizes
        // are converted whole and report no samples.
        EXPECT_EQ(drawn.SampledCount() > 0, p.Sampled);
    }
    // A frame the file cannot deliver leaves the picture as it was.
    TFFDecode d;
    ASSERT_TRUE(d.Open(clips.File("h264.mp4")));
    d.KeepRawFrames = false;
    TBitmap32 grid(8, 4);
    grid.Clear(0xFF010203);
    // -1 and Frames are outside the clip, so DrawFrame returns false and leaves the grid's colour
    // in place.
    for (int i : {-1, Frames})
        EXPECT_FALSE(d.DrawFrame(i, TRect{0, 0, W, H}, grid));
    EXPECT_EQ(grid.Pixel(3, 2), 0xFF010203u);
}
