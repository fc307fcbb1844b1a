// The video import dialog's model: how the picture maps onto the grid, the
// crop drag, the frame range and the import into a section.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "FreshHome.h"
#include "HostileVideos.h"
#include "ScriptedPrompts.h"
#include "TestEnv.h"
#include "TestVideoClips.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "data/video/VideoChild.h"
#include "sources/video_import/MoveInputModel.h"

using namespace glimora;
using namespace videoclips;
namespace hostile = glimora::test::hostile;

namespace {

// A hostile file's open ends at the reader's own limits, which the tests
// lower to seconds; this only catches an open that never ends, on however
// busy a machine.
constexpr unsigned kHangGuardSeconds = 120;

#define NEED_CLIPS()                                                               \
    TClips& clips = TClips::Get();                                                 \
    if (!clips.Ready || clips.File("raw.avi").empty())                             \
        GTEST_SKIP() << "ffmpeg is not installed or could not make the clips"

// The frame number a section frame of the 24 x 12 grid shows.
int FrameShown(TSection& S, int Index)
{
    TBitmap32 b;
    FrameDataToBitmap32(b, *S.GetFrame(Index));
    return Read(b, 8).Frame;
}

// A model on the raw clip mapped whole onto a 24 x 12 grid, one frame in
// eight pixels: each imported frame still shows its number.
struct TLoadedModel {
    TMovieModel M;
    explicit TLoadedModel(const std::string& File, int32_t Cols = W / 8, int32_t Rows = H / 8)
    {
        M.CropMode = cmStretch;
        M.SetGridSize(Cols, Rows);
        EXPECT_TRUE(M.OpenVideo(File));
    }
};

std::unique_ptr<TSectionCompress> SectionOf(int Frames, uint8_t Red = 10)
{
    auto s = std::make_unique<TSectionCompress>();
    for (int i = 0; i < Frames; ++i) {
        auto* f = new TFrameData(H / 8, W / 8);
        f->Fill(Red);
        s->AddFrame(f);
    }
    return s;
}

}  // namespace

TEST(MovieModel, SourceRectanglesOfEachCropMode)
{
    const TRect video{0, 0, 640, 480};
    const TRect custom{5, 6, 70, 80};
    struct Case {
        int32_t Mode;
        TRect Want;
    } cases[] = {
        {cmProportional, {0, 80, 640, 400}},
        {cmCrop, {0, 0, 32, 16}},
        {cmStretch, video},
        {cmCentre, {304, 232, 336, 248}},
        {cmCustom, custom},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeSourceRect(video, c.Mode, 32, 16, 640, 480, custom), c.Want) << c.Mode;

    // Tall grids fit by height; a grid without size keeps the whole picture.
    EXPECT_EQ(FitAspect(TRect{0, 0, 100, 100}, 16, 32), (TRect{25, 0, 75, 100}));
    EXPECT_EQ(FitAspect(TRect{10, 10, 110, 40}, 10, 20), (TRect{52, 10, 67, 40}));
    EXPECT_EQ(FitAspect(TRect{0, 0, 50, 40}, 0, 5), (TRect{0, 0, 50, 40}));
}

TEST(MovieModel, CropHandlesEdgesAndInside)
{
    const TRect r{50, 25, 150, 75};
    struct Case {
        TPoint P;
        int32_t Zone;
    } cases[] = {
        {{50, 25}, 1},  {{47, 22}, 1}, {{53, 28}, 0},  {{150, 25}, 2}, {{152, 77}, 3}, {{48, 74}, 4},
        {{52, 60}, 5},  {{100, 27}, 6}, {{148, 5}, 7},  {{300, 73}, 8}, {{100, 50}, 0}, {{56, 31}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestCropRect(r, c.P), c.Zone) << c.P.X << "," << c.P.Y;
}

TEST(MovieModel, DraggingTheCropRectangleClampsAndKeepsTheAspect)
{
    TMovieModel m;
    m.CropMode = cmCustom;
    m.PanelRect = TRect{0, 0, 200, 100};
    // The video is twice the panel's width.
    m.FPanelScale = 0.5;
    m.FPanelClean.SetSize(200, 100);
    struct Case {
        TPoint Down, To;
        TRect Want;
    } cases[] = {
        // Corners: the opposite corner stays, the aspect 2:1 holds, the panel bounds.
        {{150, 75}, {500, 500}, {50, 25, 200, 100}},
        {{50, 25}, {-50, -50}, {0, 0, 150, 75}},
        {{150, 75}, {160, 120}, {50, 25, 160, 80}},
        {{50, 75}, {150, 90}, {147, 25, 150, 27}},
        // Edges keep 2 pixels from the opposite one and stay in the panel.
        {{50, 50}, {400, 50}, {148, 25, 150, 75}},
        {{100, 75}, {100, 300}, {50, 25, 150, 100}},
        {{100, 25}, {100, -40}, {50, 0, 150, 75}},
        // Inside: moved whole, back inside the panel.
        {{100, 50}, {1000, 60}, {100, 35, 200, 85}},
    };
    for (const Case& c : cases) {
        m.FCropRect = TRect{50, 25, 150, 75};
        m.MouseDown(c.Down);
        ASSERT_TRUE(m.FDragging) << c.Down.X;
        m.MouseMove(c.To);
        m.MouseUp();
        EXPECT_EQ(m.FCropRect, c.Want) << c.Down.X << "," << c.Down.Y << " to " << c.To.X << "," << c.To.Y;
        const TRect& w = c.Want;
        EXPECT_EQ(m.FSourceRect, (TRect{w.Left * 2, w.Top * 2, w.Right * 2, w.Bottom * 2}));
    }
    // Outside the rectangle nothing starts, and other modes never drag.
    m.FCropRect = TRect{50, 25, 150, 75};
    m.MouseDown({10, 10});
    EXPECT_FALSE(m.FDragging);
    m.CropMode = cmCentre;
    m.MouseDown({100, 50});
    EXPECT_FALSE(m.FDragging);
    EXPECT_EQ(m.MouseMove({50, 25}), 0);
}

TEST(MovieModel, FrameRangeFollowsTheSlidersAndEdits)
{
    TMovieModel m;
    m.FFileName = "clip";
    // A clip of 40 frames: the sliders run over 0 .. 39.
    m.RangeMax = 39;
    m.Se2Max = 40;
    m.StartChanged(10);
    m.EndChanged(30);
    EXPECT_EQ(m.Se1, 11);
    EXPECT_EQ(m.Edt2, "11");
    EXPECT_EQ(m.Edt3, "31");
    EXPECT_EQ(m.Se2, 21);
    EXPECT_EQ(m.CaptureMax, 20);
    // The end before the start captures nothing.
    m.EndChanged(5);
    EXPECT_EQ(m.Se2, 0);
    EXPECT_EQ(m.CaptureMax, 0);
    // Edits clamp to 1 .. se2's maximum and ignore what is no number.
    m.Edt2Changed("x7");
    EXPECT_EQ(m.StartPos, 10);
    m.Edt2Changed("0");
    EXPECT_EQ(m.StartPos, 0);
    m.Edt3Changed("99999");
    EXPECT_EQ(m.EndPos, 39);
    EXPECT_EQ(m.Se2, 40);
    // From frame 5 to frame 40.
    m.Se1Changed(5);
    EXPECT_EQ(m.Se2, 36);
    EXPECT_EQ(m.CaptureMax, 36);
    // Playing wraps to 1 past the end.
    EXPECT_EQ(TMovieModel::NextPlayPosition(3, 10), 4);
    EXPECT_EQ(TMovieModel::NextPlayPosition(10, 10), 1);
}

TEST(MovieModel, UnopenableFileKeepsTheVideoShown)
{
    NEED_CLIPS();
    TScriptedPrompts prompts;
    TLoadedModel l(clips.File("raw.avi"));
    EXPECT_FALSE(l.M.OpenVideo(clips.Path("nothing.mp4")));
    ASSERT_EQ(prompts.Shown.size(), 1u);
    // A file that is not there says so.
    const std::string missing = Format(LangStr(SCannotOpenFile), {clips.Path("nothing.mp4"), LangStr(SErrNoEntry)});
    EXPECT_EQ(prompts.Shown[0].Text, missing);
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");
    EXPECT_EQ(l.M.FFileName, clips.File("raw.avi"));
    EXPECT_EQ(l.M.FDecoder->FrameCount, Frames);
    EXPECT_EQ(l.M.PanelRect, FitAspect(TMovieModel::PreviewArea, W, H));
    // The owner's check before showing the dialog says the same.
    EXPECT_FALSE(l.M.CheckVideoFile(clips.Path("nothing.mp4")));
    EXPECT_EQ(prompts.Texts().back(), missing);
    // One that opens but holds no video the import reads says that.
    WriteBytes(clips.Path("junk.mp4"), Bytes(300, 0x5A));
    EXPECT_FALSE(l.M.CheckVideoFile(clips.Path("junk.mp4")));
    EXPECT_EQ(prompts.Texts().back(), "不能打开的视频文件");
    // The check opens aside: the video shown stays as it was.
    EXPECT_TRUE(l.M.VideoLoaded());
    EXPECT_EQ(l.M.FFileName, clips.File("raw.avi"));
    EXPECT_EQ(l.M.FDecoder->FrameCount, Frames);
}

TEST(MovieModel, NoOtherKindOfFileIsFollowedOrWaitedFor)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/";
    // A playlist naming itself twice nests variant lists without end, under
    // the name of any container the import offers.
    for (const char* name : {"self.mp4", "self.avi"})
        std::ofstream(dir + name) << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" << name
                                  << "\n#EXT-X-STREAM-INF:BANDWIDTH=2\n" << name << "\n";
    // A playlist whose one segment is a FIFO nobody writes to.
    ASSERT_EQ(::mkfifo((dir + "segment.ts").c_str(), 0600), 0);
    std::ofstream(dir + "list.mp4") << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nsegment.ts\n#EXT-X-ENDLIST\n";
    // A FIFO picked as the video itself.
    ASSERT_EQ(::mkfifo((dir + "pipe.mp4").c_str(), 0600), 0);
    const std::string notVideo = LangStr(SNotOpenAVI);
    const struct {
        std::string File;
        std::string Told;
    } cases[] = {
        {dir + "self.mp4", notVideo},
        {dir + "self.avi", notVideo},
        {dir + "list.mp4", notVideo},
        {dir + "pipe.mp4", Format(LangStr(SCannotOpenFile), {dir + "pipe.mp4", LangStr(SErrNotRegularFile)})},
    };
    for (const auto& c : cases) {
        // The owner's check and the dialog's own open both refuse it, saying why.
        auto refused = [&] {
            TScriptedPrompts prompts;
            TMovieModel m;
            m.SetGridSize(W / 8, H / 8);
            const bool opened = m.CheckVideoFile(c.File) || m.OpenVideo(c.File);
            return !opened && !m.VideoLoaded() && prompts.Texts() == std::vector<std::string>{c.Told, c.Told} ? 0 : 1;
        };
#if defined(GLIMORA_SANITIZE)
        EXPECT_EQ(test::RunWithinSeconds(kHangGuardSeconds, refused), 0) << c.File;
#else
        EXPECT_EQ(test::RunWithinMemory(size_t(64) << 20,
                                        [&] {
                                            ::alarm(kHangGuardSeconds);
                                            return refused();
                                        }),
                  0)
            << c.File;
#endif
    }
}

// A file's tables may state far more than it holds, in the boxes the early
// check walks or in those it does not (a "hoov" or "free" box read as the
// movie, a fragment run inside "meta"), an FLV's script data may state
// millions of key frames, and a track may have every block unpacked to
// megabytes. The reader process opens each inside its limits: it is
// refused, saying why, or ended at a limit and told, and this process's
// own memory stays within 64 MiB of where it started, while the reader's
// peak stays within its limit. Rows: those made here, and the fuzz seeds
// made by the script beside the fuzz targets, whose names say what becomes
// of them.
TEST(MovieModel, NoVideoFileHoldsTheOpenBeyondWhatItsSizeAllows)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/";
    // The reader's own address space, and a clock that catches a hang.
    TVideoLimits limits;
    limits.OpenWallMs = 5000;
    limits.OpenCpuSeconds = 5;
    const TVideoLimits before = VideoReaderLimits();
    SetVideoReaderLimits(limits);
    const std::string statesTooMuch = LangStr(SVideoStatesTooMuch);
    // Refused for what it states, or as no video once the libraries found
    // no room for what it states, or ended at a limit: each is told.
    const std::string refused = "refused";
    // Opened or refused: only the bounds matter.
    const std::string held = "held";
    struct TRow {
        std::string Name;
        hostile::Bytes Data;
        // Empty: the file is read, its frames each grey 30 * i.
        std::string Told;
    };
    std::vector<TRow> rows = {
        {"good.mp4", hostile::GoodMovie(), ""},
        // 2 KB stating 50,000,000 samples in two tracks.
        {"two tracks.mp4", hostile::MovieWithStatedTracks(2), statesTooMuch},
        // 2.4 MB whose 24,000,000 samples repeat the same bytes.
        {"repeated chunks.mp4", hostile::MovieOfRepeatedChunks(), statesTooMuch},
        // 1.4 KB stating 25,000,000 samples in a "hoov" box, and in a
        // "free" box of a file without a movie box.
        {"hoov.mp4", hostile::MovieInBox("hoov", 1), refused},
        {"free.mp4", hostile::MovieInBox("free", 1), refused},
        // 1.1 KB: a run of 25,000,000 fragment samples inside "meta".
        {"meta run.mp4", hostile::MovieWithRunInMeta(), refused},
        // 2.7 KB: four hidden tracks of 25,000,000 samples each.
        {"four hidden tracks.mp4", hostile::MovieInBox("hoov", 4), refused},
        // 130 bytes stating 70,000,000 key frames.
        {"keyframes.flv", hostile::FlvOfStatedKeyframes(), refused},
        // 1 KB of bzip2 blocks of 24 MiB each.
        {"bzip2 blocks.mkv", hostile::MatroskaOfPackedBlocks(), refused},
        {"bzip2 blocks.webm", hostile::MatroskaOfPackedBlocks(), refused},
    };
    ASSERT_EQ(rows[7].Data.size(), 130u);
    const std::filesystem::path seeds = GLIMORA_SOURCE_DIR "/tests/fuzz/corpus/video";
    for (const auto& seed : std::filesystem::directory_iterator(seeds)) {
        const std::string name = seed.path().filename().string();
        // Two blocks of a packed track that unpack to a megabyte each are
        // read now, within the reader's limits, whatever they show.
        const std::string told = name.rfind("states_", 0) == 0 ? statesTooMuch
                                 : name == "packed_zlib.mkv"    ? held
                                 : name.rfind("packed_", 0) == 0 ? refused
                                                                 : "";
        rows.push_back({name, ReadBytes(seed.path().string()), told});
    }
    ASSERT_GT(rows.size(), 13u) << "the fuzz seeds are missing";
    ASSERT_GT(rows[2].Data.size(), size_t(2400000));
    for (const TRow& row : rows) {
        const std::string file = dir + row.Name;
        WriteBytes(file, row.Data);
        const std::vector<std::string> stopped = {
            statesTooMuch, LangStr(SNotOpenAVI),
            TLangMessage(SVideoNeedsMemory, "", {file, int32_t(limits.AddressBytes >> 20)}).Text(),
            TLangMessage(SVideoOpenTimeOut, "", {file, int32_t(limits.OpenWallMs / 1000)}).Text()};
        // 1: opened when it should not be, or refused when it should not;
        // 2: the wrong words; 3: the wrong frames; 4: the reader went past
        // its limit.
        auto body = [&] {
            TScriptedPrompts prompts;
            int result = 0;
            {
                TMovieModel m;
                m.SetGridSize(hostile::GoodWidth, hostile::GoodHeight);
                const bool checked = m.CheckVideoFile(file);
                // What the check refused is not opened again.
                const bool opened = checked && m.OpenVideo(file);
                if (row.Told == held) {
                    result = opened == m.VideoLoaded() ? 0 : 1;
                } else if (checked != row.Told.empty() || opened != row.Told.empty()) {
                    return 1;
                } else if (row.Told == refused) {
                    const std::vector<std::string> told = prompts.Texts();
                    result = !m.VideoLoaded() && told.size() == 1 &&
                                     std::find(stopped.begin(), stopped.end(), told[0]) != stopped.end()
                                 ? 0
                                 : 2;
                } else if (!row.Told.empty()) {
                    result = !m.VideoLoaded() && prompts.Texts() == std::vector<std::string>{row.Told} ? 0 : 2;
                } else if (!prompts.Texts().empty() || m.FDecoder->FrameCount != hostile::GoodFrames) {
                    result = 2;
                } else {
                    for (int i = 0; i < hostile::GoodFrames && result == 0; ++i) {
                        m.FDecoder->GotoFrame(i);
                        if (m.FDecoder->AviFrameMissing() ||
                            (m.FDecoder->Bitmap32->Pixel(1, 1) & 0xFFFFFF) != 0x010101u * uint32_t(30 * i))
                            result = 3;
                    }
                }
            }
            // Every reader this body started has ended and been reaped.
            rusage readers{};
            ::getrusage(RUSAGE_CHILDREN, &readers);
            if (result == 0 && int64_t(readers.ru_maxrss) * 1024 > limits.AddressBytes)
                result = 4;
            return result;
        };
#if defined(GLIMORA_SANITIZE)
        EXPECT_EQ(test::RunWithinSeconds(kHangGuardSeconds, body), 0) << row.Name;
#else
        EXPECT_EQ(test::RunWithinMemory(size_t(64) << 20,
                                        [&] {
                                            ::alarm(kHangGuardSeconds);
                                            return body();
                                        }),
                  0)
            << row.Name;
#endif
    }
    SetVideoReaderLimits(before);
}

// The libraries take an allocation they were refused for a damaged file
// and go on (an FLV's key-frame index they could not hold is dropped, and
// the open then finds no video): under a limit too small for what the
// file states, it is told as that limit, naming the file, while a good film
// still opens under the same limit.
TEST(MovieModel, AnAllocationRefusedAtTheReadersLimitIsToldAsThatLimit)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/";
    const TVideoLimits before = VideoReaderLimits();
    TVideoLimits limits;
    limits.AddressBytes = int64_t(448) << 20;
    limits.OpenWallMs = 5000;
    SetVideoReaderLimits(limits);
    WriteBytes(dir + "keyframes.flv", hostile::FlvOfStatedKeyframes());
    WriteBytes(dir + "good.mp4", hostile::GoodMovie());
    {
        TScriptedPrompts prompts;
        TMovieModel m;
        m.SetGridSize(hostile::GoodWidth, hostile::GoodHeight);
        EXPECT_TRUE(m.OpenVideo(dir + "good.mp4"));
        EXPECT_EQ(m.FDecoder->FrameCount, hostile::GoodFrames);
        EXPECT_FALSE(m.CheckVideoFile(dir + "keyframes.flv"));
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{TLangMessage(SVideoNeedsMemory, "", {dir + "keyframes.flv", int32_t(448)}).Text()});
        // The check opened aside: the film shown stays.
        EXPECT_TRUE(m.VideoLoaded());
        EXPECT_EQ(m.FDecoder->FrameCount, hostile::GoodFrames);
    }
    SetVideoReaderLimits(before);
}

// A preview's frame is waited for through ReadWait, which lets the window's
// events through: a preview asked for meanwhile is not read, Cancel ends the
// reader at once and says nothing, and a reader ended from outside is told,
// naming the file. Either way the video is closed and the dialog shows none,
// as before one was opened, so nothing is imported from a reader that is gone.
TEST(MovieModel, APreviewWaitsForItsFrameThroughTheWindowAndCanBeCancelled)
{
    TFreshHome home;
    const std::string file = home.Dir() + "/good.mp4";
    WriteBytes(file, hostile::GoodMovie());
    const std::string ended = TLangMessage(SVideoReaderEnded, "", {file}).Text();
    enum TEnd { Cancel, KilledFromOutside };
    for (const TEnd end : {Cancel, KilledFromOutside}) {
        TScriptedPrompts prompts;
        TMovieModel m;
        m.SetGridSize(hostile::GoodWidth, hostile::GoodHeight);
        ASSERT_TRUE(m.OpenVideo(file));
        m.StartChanged(3);
        m.CapturePreview(1);
        ASSERT_FALSE(m.FGridBitmap.Empty());
        const pid_t reader = m.FDecoder->ReaderPid();
        ASSERT_GT(reader, 0);
        // The reader answers nothing now: only the wait's end can end it.
        ASSERT_EQ(::kill(reader, SIGSTOP), 0);
        int waits = 0, ends = 0;
        bool nestedRead = true;
        m.ReadWait = [&] {
            ++waits;
            nestedRead = m.Reading() && m.LivePreview(2);
            if (end == KilledFromOutside && waits == 2)
                ::kill(reader, SIGKILL);
            return end == KilledFromOutside || waits < 3;
        };
        m.ReadEnded = [&] { ++ends; };
        m.CapturePreview(4);
        EXPECT_GE(waits, end == Cancel ? 3 : 2);
        EXPECT_LT(waits, 100) << "the wait did not end with the reader";
        EXPECT_FALSE(nestedRead);
        EXPECT_EQ(ends, 1);
        // Ended and reaped.
        EXPECT_EQ(::kill(reader, 0), -1);
        EXPECT_FALSE(m.VideoLoaded());
        EXPECT_EQ(prompts.Texts(), end == Cancel ? std::vector<std::string>{} : std::vector<std::string>{ended});
        EXPECT_TRUE(m.FGridBitmap.Empty());
        EXPECT_TRUE(m.FPanelBitmap.Empty());
        EXPECT_EQ(m.Se1, 1);
        EXPECT_EQ(m.RangeMax, 0);
        EXPECT_TRUE(m.Edt3.empty());
        EXPECT_EQ(m.PanelRect, TMovieShown{}.PanelRect);
        // Nothing is imported from a video whose reader is gone.
        auto target = SectionOf(0);
        m.Import.TargetSection = target.get();
        EXPECT_FALSE(m.RunImport(hostile::GoodWidth, hostile::GoodHeight, nullptr).Ran);
        EXPECT_EQ(target->Count(), 0);
    }
}

TEST(MovieModel, StartFrameFiveShowsAndImportsVideoFrameFour)
{
    NEED_CLIPS();
    TLoadedModel l(clips.File("raw.avi"));
    l.M.Se1Changed(5);
    l.M.CapturePreview(0);
    EXPECT_EQ(Read(l.M.FGridBitmap, 8).Frame, 4);
    l.M.CapturePreview(3);
    EXPECT_EQ(Read(l.M.FGridBitmap, 8).Frame, 7);

    auto target = SectionOf(0);
    l.M.Import.TargetSection = target.get();
    l.M.Import.InsertMode = 1;
    l.M.Se2 = 6;
    int32_t cursor = -1;
    l.M.Import.OnEditorImported = [&](int32_t Pos) { cursor = Pos; };
    std::vector<int32_t> progress;
    const auto outcome = l.M.RunImport(W / 8, H / 8, [&](int32_t P) { progress.push_back(P); });
    ASSERT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.Count, 6);
    ASSERT_EQ(target->Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FrameShown(*target, i), 4 + i);
    EXPECT_EQ(cursor, 6);
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 17, 33, 50, 67, 83, 100}));
    // A second "添加" without a new preparation does nothing.
    EXPECT_FALSE(l.M.RunImport(W / 8, H / 8, nullptr).Ran);
    EXPECT_EQ(target->Count(), 6);
    l.M.SetGridSize(W / 8, H / 8);
    EXPECT_TRUE(l.M.RunImport(W / 8, H / 8, nullptr).Ran);
}

TEST(MovieModel, InsertModesPlaceTheFramesAsTheEditorSays)
{
    NEED_CLIPS();
    struct Case {
        const char* Name;
        int Existing;
        int32_t Mode, Pos, Count;
        int WantCount;
        // Where the first imported frame lands, and the frames before it
        // that must still be the old ones.
        int FirstAt;
    } cases[] = {
        {"insert inside", 4, 0, 1, 5, 9, 2},
        {"insert past the end pads", 2, 0, 5, 3, 8, 5},
        {"append", 3, 1, 0, 4, 7, 3},
        {"paste 10 over 4, 6 appended", 6, 2, 2, 10, 12, 2},
        {"paste past the end inserts", 2, 2, 4, 3, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoadedModel l(clips.File("raw.avi"));
        auto target = SectionOf(c.Existing);
        l.M.Import.TargetSection = target.get();
        l.M.Import.InsertMode = c.Mode;
        l.M.Import.InsertPos = c.Pos;
        l.M.Se2 = c.Count;
        ASSERT_TRUE(l.M.RunImport(W / 8, H / 8, nullptr).Ran);
        ASSERT_EQ(target->Count(), c.WantCount);
        for (int i = 0; i < c.Count; ++i)
            EXPECT_EQ(FrameShown(*target, c.FirstAt + i), i) << i;
        for (int i = 0; i < c.FirstAt; ++i) {
            const TRGBBytes p = target->GetFrame(i)->GetPixelRGB(0, 0);
            // Old frames are red 10; padding is black.
            EXPECT_TRUE(p == (TRGBBytes{0, 0, 10}) || (i >= c.Existing && p == TRGBBytes{})) << i;
        }
    }
}

TEST(MovieModel, RegionModeAndSingleChannelTargets)
{
    NEED_CLIPS();
    TLoadedModel l(clips.File("raw.avi"));
    auto target = SectionOf(1);
    target->PixelType = ptRW;
    l.M.Import.TargetSection = target.get();
    l.M.Import.RegionMode = true;
    l.M.Import.RegionRect = TRect{4, 2, 28, 14};
    l.M.SetLayoutSize(40, 20);
    l.M.Import.InsertMode = 1;
    l.M.Se2 = 2;
    ASSERT_TRUE(l.M.RunImport(24, 12, nullptr).Ran);
    ASSERT_EQ(target->Count(), 3);
    TFrameData* f = target->GetFrame(2);
    ASSERT_EQ(f->Width, 40);
    EXPECT_EQ(f->GetPixelRGB(0, 0), TRGBBytes{});
    // Left half colour (200, 60, 40) greyed into the red byte only.
    const TRGBBytes p = f->GetPixelRGB(2 + 2, 4 + 2);
    EXPECT_EQ(p.B, 0x28);
    EXPECT_EQ(p.G, 0x3C);
    EXPECT_EQ(p.R, (61 * 0xC8 + 174 * 0x3C + 21 * 0x28) >> 8);
}

TEST(MovieModel, RawVideoOnAThirteenBySevenGridIsThePlatformStretch)
{
    NEED_CLIPS();
    TFFDecode source;
    ASSERT_TRUE(source.Open(clips.File("raw.avi")));
    for (int32_t resample : {0, 1}) {
        SCOPED_TRACE(resample);
        TLoadedModel l(clips.File("raw.avi"), 13, 7);
        l.M.SetResample(resample);
        auto target = SectionOf(0);
        l.M.Import.TargetSection = target.get();
        ASSERT_TRUE(l.M.RunImport(13, 7, nullptr).Ran);
        ASSERT_EQ(target->Count(), Frames);
        for (int i = 0; i < Frames; i += 3) {
            source.GotoFrame(i);
            TBitmap32 want(13, 7);
            want.Draw(want.BoundsRect(), source.Bitmap32->BoundsRect(), *source.Bitmap32,
                      resample ? TStretchFilter::sfCubic : TStretchFilter::sfNearest);
            TFrameData* got = target->GetFrame(i);
            for (int32_t y = 0; y < 7; ++y)
                for (int32_t x = 0; x < 13; ++x) {
                    const TColor32 c = want.Pixel(x, y);
                    ASSERT_EQ(got->GetPixelRGB(y, x), (TRGBBytes{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}))
                        << i << " " << x << "," << y;
                }
        }
    }
}

TEST(MovieModel, LowMemoryStopKeepsWhatWasMadeAndMovesTheCursorByIt)
{
    NEED_CLIPS();
    TLoadedModel l(clips.File("raw.avi"));
    auto target = SectionOf(2);
    l.M.Import.TargetSection = target.get();
    l.M.Import.InsertPos = 1;
    int32_t cursor = -1;
    l.M.Import.OnEditorImported = [&](int32_t Pos) { cursor = Pos; };
    int asked = 0;
    SetAvailableMemoryHook([&] { return ++asked < 3 ? int64_t(1) << 32 : ImportMemoryReserve - 1; });
    const auto outcome = l.M.RunImport(W / 8, H / 8, nullptr);
    SetAvailableMemoryHook({});
    EXPECT_TRUE(outcome.OutOfMemory);
    EXPECT_EQ(outcome.Count, 3);
    EXPECT_EQ(target->Count(), 5);
    EXPECT_EQ(cursor, 4);
    EXPECT_EQ(FrameShown(*target, 2), 0);
}

TEST(MovieModel, BigLayoutSwitchPicksTheInterFrameCodecForLargeFrames)
{
    NEED_CLIPS();
    TFreshHome home;
    TEnvVar store("GLIMORA_BLOCK_STORE", "bigtable");
    TSettings settings(TSettings::DefaultFileName());
    SetSettings(&settings);
    struct Case {
        bool BigFile;
        int32_t Cols, Rows;
        uint8_t Kind;
    } cases[] = {{true, 64, 48, 6}, {true, 24, 12, 5}, {false, 64, 48, 5}};
    for (const Case& c : cases) {
        settings.SetBigFile(c.BigFile);
        TLoadedModel l(clips.File("raw.avi"), c.Cols, c.Rows);
        auto target = std::make_unique<TSectionCompress>();
        l.M.Import.TargetSection = target.get();
        l.M.Se2 = 2;
        // The undo step records the section with its own codec, not the import's.
        int32_t undoKind = -1;
        l.M.Import.SaveUndo = true;
        l.M.Import.OnSaveUndo = [&] { undoKind = target->CodecKind; };
        ASSERT_TRUE(l.M.RunImport(c.Cols, c.Rows, nullptr).Ran);
        ASSERT_EQ(target->Count(), 2);
        EXPECT_EQ(target->GetRecord(1)->Kind, c.Kind) << c.Cols;
        EXPECT_EQ(target->CodecKind, 5);
        EXPECT_EQ(undoKind, 5) << c.Cols;
    }
    SetSettings(nullptr);
}

TEST(MovieModel, WithoutATargetTheShellsSectionTakesTheFrames)
{
    NEED_CLIPS();
    {
        // No section and nothing installed: no import.
        TLoadedModel l(clips.File("raw.avi"));
        l.M.Se2 = 2;
        EXPECT_FALSE(l.M.RunImport(W / 8, H / 8, nullptr).Ran);
    }
    TSectionCompress simple;
    int asked = 0;
    SetNewSectionSource([&]() -> TSection* {
        ++asked;
        return &simple;
    });
    TLoadedModel l(clips.File("raw.avi"));
    l.M.Se2 = 3;
    EXPECT_TRUE(l.M.RunImport(W / 8, H / 8, nullptr).Ran);
    SetNewSectionSource({});
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(simple.Count(), 3);
    EXPECT_EQ(FrameShown(simple, 2), 2);
}

// Cancelling a slow open, in the check or in the open itself, ends its
// reader and changes nothing: the video shown stays, with its frames, and
// nothing is said.
TEST(MovieModel, ACancelledOpenChangesNothing)
{
    NEED_CLIPS();
    TFreshHome home;
    const std::string slow = home.Dir() + "/slow.mp4";
    WriteBytes(slow, hostile::MovieInBox("hoov", 1));
    TScriptedPrompts prompts;
    TLoadedModel l(clips.File("raw.avi"));
    const std::string shown = l.M.FFileName;
    const int32_t frames = l.M.FDecoder->FrameCount;
    const TFFDecode* decoder = l.M.FDecoder.get();
    int looks = 0;
    l.M.OpenWait = [&] { return ++looks < 2; };
    EXPECT_FALSE(l.M.CheckVideoFile(slow));
    EXPECT_FALSE(l.M.OpenVideo(slow));
    EXPECT_EQ(looks, 3);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(l.M.FFileName, shown);
    EXPECT_EQ(l.M.FDecoder.get(), decoder);
    EXPECT_EQ(l.M.FDecoder->FrameCount, frames);
    l.M.CapturePreview(3);
    EXPECT_EQ(Read(l.M.FGridBitmap, 8).Frame, 3);
}

// A reader ended by anyone else while frames are read is told, naming the
// file, and the import adds nothing: no frame it could not read becomes a
// black one.
TEST(MovieModel, AReaderEndedDuringTheImportIsToldAndAddsNothing)
{
    NEED_CLIPS();
    TLoadedModel l(clips.File("h264.mp4"));
    ASSERT_TRUE(l.M.VideoLoaded());
    // End every reader this process started.
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path() / "exe", ec).filename() != "glimora-videoreader")
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        stat >> pid >> name >> state >> parent;
        if (parent == ::getpid())
            ::kill(pid_t(std::atoi(pid.c_str())), SIGKILL);
    }
    auto target = SectionOf(3);
    l.M.Import.TargetSection = target.get();
    l.M.Import.InsertMode = 1;
    std::string told;
    try {
        l.M.RunImport(W / 8, H / 8, nullptr);
    } catch (const EReadError& e) {
        told = e.UserMessage().Text();
    }
    EXPECT_EQ(told, TLangMessage(SVideoReaderEnded, "", {clips.File("h264.mp4")}).Text());
    EXPECT_EQ(target->Count(), 3);
}

// A film of one picture track and forty subtitle tracks, as a disc's film
// in many languages is, opens and imports whole: every frame, each the one
// it should be.
TEST(MovieModel, AFilmWithFortySubtitleTracksImportsWhole)
{
    NEED_CLIPS();
    const std::string film = clips.File("subtitles-40.mkv");
    ASSERT_FALSE(film.empty()) << "the film could not be made";
    TScriptedPrompts prompts;
    TLoadedModel l(film);
    ASSERT_TRUE(l.M.VideoLoaded());
    EXPECT_TRUE(prompts.Texts().empty());
    auto target = SectionOf(0);
    l.M.Import.TargetSection = target.get();
    l.M.Import.InsertMode = 1;
    l.M.Se2 = Frames;
    const auto outcome = l.M.RunImport(W / 8, H / 8, nullptr);
    ASSERT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.Count, Frames);
    ASSERT_EQ(target->Count(), Frames);
    for (int i = 0; i < Frames; ++i)
        EXPECT_EQ(FrameShown(*target, i), i) << i;
}
