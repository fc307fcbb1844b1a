// The video reader process: good films of every kind the import offers
// open and show their frames through it; an open can be cancelled, and a
// reader ended by anyone else is told as such.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "ForkedRun.h"
#include "HostileVideos.h"
#include "TestVideoClips.h"
#include "data/video/FFDecode.h"
#include "data/video/VideoChannel.h"
#include "data/video/VideoChild.h"
#include "platform/MessageStrings.h"

using namespace glimora;
using namespace videoclips;
namespace hostile = glimora::test::hostile;

namespace {

#define NEED_CLIPS()                                                               \
    TClips& clips = TClips::Get();                                                 \
    if (!clips.Ready)                                                              \
        GTEST_SKIP() << "ffmpeg is not installed or could not make the clips"

std::string Ffmpeg(TClips& Clips, const std::string& Name, const std::vector<std::string>& Options,
                   const std::vector<std::string>& Inputs = {})
{
    const std::string path = Clips.Path(Name);
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24",
                                     "-s", std::to_string(W) + "x" + std::to_string(H), "-r", "25", "-i",
                                     Clips.Path("frames.raw")};
    args.insert(args.end(), Inputs.begin(), Inputs.end());
    args.insert(args.end(), {"-sws_flags", "bicubic+accurate_rnd"});
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(path);
    return Run(args) == 0 ? path : std::string();
}

// A Matroska film written here: the clip's frames as MJPEG pictures, and
// beside them a subtitle track whose blocks are zlib-packed, as the common
// Matroska muxer packs picture subtitles by default.
std::string FilmWithPackedSubtitles(TClips& Clips)
{
    const std::string folder = Clips.Path("jpeg");
    std::filesystem::create_directories(folder);
    if (Ffmpeg(Clips, "jpeg/f%03d.jpg", {"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj444p"}).empty())
        return {};
    using hostile::Bytes;
    using hostile::Cat;
    using hostile::Element;
    using hostile::Text;
    using hostile::Unsigned;
    const Bytes ebml = Element(0x1A45DFA3, Cat({Unsigned(0x4286, 1), Unsigned(0x42F7, 1), Unsigned(0x42F2, 4),
                                                Unsigned(0x42F3, 8), Text(0x4282, "matroska"),
                                                Unsigned(0x4287, 4), Unsigned(0x4285, 2)}));
    const Bytes info = Element(0x1549A966, Unsigned(0x2AD7B1, 1000000));
    const Bytes video = Element(0xAE, Cat({Unsigned(0xD7, 1), Unsigned(0x73C5, 1), Unsigned(0x83, 1),
                                           Text(0x86, "V_MJPEG"),
                                           Element(0xE0, Cat({Unsigned(0xB0, W), Unsigned(0xBA, H)}))}));
    const Bytes zlibPacked = Element(0x6D80, Element(0x6240, Element(0x5034, Unsigned(0x4254, 0))));
    const Bytes subtitles = Element(0xAE, Cat({Unsigned(0xD7, 2), Unsigned(0x73C5, 2), Unsigned(0x83, 0x11),
                                               Text(0x86, "S_TEXT/UTF8"), zlibPacked}));
    Bytes cluster = Unsigned(0xE7, 0);
    for (int i = 0; i < Frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d.jpg", i + 1);
        const Bytes jpeg = ReadBytes(folder + name);
        if (jpeg.empty())
            return {};
        const int ms = i * 40;
        Bytes block = {0x81, uint8_t(ms >> 8), uint8_t(ms), 0x80};
        block.insert(block.end(), jpeg.begin(), jpeg.end());
        const Bytes e = Element(0xA3, block);
        cluster.insert(cluster.end(), e.begin(), e.end());
    }
    const std::string line = "a line of subtitles";
    uLongf packedSize = compressBound(uLong(line.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(line.data()), uLong(line.size())) != Z_OK)
        return {};
    packed.resize(packedSize);
    Bytes block = {0x82, 0, 0, 0x00};
    block.insert(block.end(), packed.begin(), packed.end());
    const Bytes group = Element(0xA0, Cat({Element(0xA1, block), Unsigned(0x9B, 1000)}));
    cluster.insert(cluster.end(), group.begin(), group.end());
    const Bytes segment = Element(0x18538067, Cat({info, Element(0x1654AE6B, Cat({video, subtitles})),
                                                   Element(0x1F43B675, cluster)}));
    const std::string path = Clips.Path("packed subtitles.mkv");
    WriteBytes(path, Cat({ebml, segment}));
    return path;
}

}  // namespace

// Each film opens through the reader, and its first and last frames show
// their numbers and colours.
TEST(VideoReader, GoodFilmsOfEveryKindOpenAndShowTheirFirstAndLastFrames)
{
    NEED_CLIPS();
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-qp", "0", "-bf", "3", "-g", "12"};
    auto with = [](std::vector<std::string> A, const std::vector<std::string>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    struct TFilm {
        std::string Name;
        std::string File;
        int First, Last, Tolerance;
    };
    const std::string h264 = Ffmpeg(clips, "b-frames.mp4", x264);
    std::vector<TFilm> films = {
        {"H.264 with B-frames", h264, 0, Frames - 1, 6},
        {"fragmented", Ffmpeg(clips, "fragmented.mp4", with(x264, {"-movflags", "frag_keyframe+empty_moov"})), 0,
         Frames - 1, 6},
        {"Matroska", Ffmpeg(clips, "film.mkv", x264), 0, Frames - 1, 6},
        {"WebM", Ffmpeg(clips, "film.webm", {"-c:v", "libvpx", "-b:v", "4M", "-crf", "4", "-pix_fmt", "yuv420p"}), 0,
         Frames - 1, 12},
        {"AVI", Ffmpeg(clips, "film.avi", {"-c:v", "mpeg4", "-q:v", "1", "-bf", "2", "-g", "12"}), 0, Frames - 1, 8},
        {"QuickTime with PCM sound",
         Ffmpeg(clips, "sound.mov", with(x264, {"-c:a", "pcm_s16le", "-shortest"}),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=2"}),
         0, Frames - 1, 6},
        {"Matroska with zlib-packed subtitles", FilmWithPackedSubtitles(clips), 0, Frames - 1, 16},
    };
    // A cut of the H.264 film from frame 10 to 29, copied without decoding:
    // it starts inside a group, and an edit list says where it shows from.
    films.push_back({"edit-listed cut",
                     h264.empty() ? std::string()
                                  : [&] {
                                        const std::string cut = clips.Path("cut.mp4");
                                        return videoclips::Run({"ffmpeg", "-v", "error", "-y", "-ss", "0.4", "-i", h264, "-t",
                                                    "0.8", "-c", "copy", cut}) == 0
                                                   ? cut
                                                   : std::string();
                                    }(),
                     10, 29, 6});
    for (const TFilm& f : films) {
        SCOPED_TRACE(f.Name);
        ASSERT_FALSE(f.File.empty()) << "the film could not be made";
        TFFDecode d;
        d.KeepRawFrames = false;
        ASSERT_TRUE(d.Open(f.File)) << d.OpenError().English();
        EXPECT_EQ(d.Width, W);
        EXPECT_EQ(d.Height, H);
        ASSERT_EQ(d.FrameCount, f.Last - f.First + 1);
        for (const auto& [index, shows] : {std::pair{0, f.First}, std::pair{d.FrameCount - 1, f.Last}}) {
            d.GotoFrame(index);
            ASSERT_FALSE(d.AviFrameMissing()) << index;
            const TReading r = Read(*d.Bitmap32);
            EXPECT_EQ(r.Frame, shows) << index;
            EXPECT_LE(r.ColourError, f.Tolerance) << index;
        }
    }
}

namespace {

// A file the reader takes a while to open: a table of 25,000,000 samples
// the demuxer builds before anything can be refused.
std::string SlowFile(TClips& Clips)
{
    const std::string path = Clips.Path("slow.mp4");
    WriteBytes(path, hostile::MovieInBox("hoov", 1));
    return path;
}

bool Gone(pid_t Pid) { return Pid > 0 && ::kill(Pid, 0) != 0 && errno == ESRCH; }

// The video readers this process started, running or not yet reaped.
std::vector<pid_t> OurReaders()
{
    std::vector<pid_t> readers;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(e.path().string() + "/stat");
        std::string pid, name, state;
        pid_t parent = 0;
        if ((stat >> pid >> name >> state >> parent) && parent == ::getpid() && name == "(glimora-videore)")
            readers.push_back(pid_t(std::atoi(pid.c_str())));
    }
    return readers;
}

}  // namespace

// Cancel ends the reader at once: the open stops at the next look at the
// window, the process is gone when it returns, and the decoder holds
// nothing.
TEST(VideoReader, CancelDuringASlowOpenEndsTheReaderAtOnce)
{
    NEED_CLIPS();
    TVideoChild child;
    pid_t reader = 0;
    int looks = 0;
    const TVideoOpenResult r = child.Open(SlowFile(clips), VideoFileFormats(), 1, [&] {
        reader = child.ReaderPid();
        return ++looks < 2;
    });
    EXPECT_EQ(r, TVideoOpenResult::vorStopped);
    EXPECT_EQ(child.ReaderEnd(), TVideoReaderEnd::vreCancelled);
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(child.OpenError().English().empty());
    EXPECT_TRUE(Gone(reader));
    EXPECT_FALSE(child.IsOpen());
    EXPECT_EQ(child.FrameCount(), 0);
}

// A reader someone else ends is told as such, naming the file, while it
// opens and while it reads frames: never an empty video, never a black
// frame.
TEST(VideoReader, AReaderEndedFromOutsideIsToldNotTakenForAnEmptyVideo)
{
    NEED_CLIPS();
    const std::string slow = SlowFile(clips);
    TVideoChild child;
    const TVideoOpenResult r = child.Open(slow, VideoFileFormats(), 1, [&] {
        ::kill(child.ReaderPid(), SIGKILL);
        return true;
    });
    EXPECT_EQ(r, TVideoOpenResult::vorStopped);
    EXPECT_EQ(child.ReaderEnd(), TVideoReaderEnd::vreUnexpected);
    EXPECT_EQ(child.OpenError().Text(), TLangMessage(SVideoReaderEnded, "", {slow}).Text());

    TFFDecode d;
    ASSERT_TRUE(d.Open(clips.File("h264.mp4")));
    d.GotoFrame(3);
    const TColor32 before = d.Bitmap32->Pixel(16, 8);
    ASSERT_FALSE(d.AviFrameMissing());
    // No reader process of this test but the decoder's is running.
    std::vector<pid_t> readers;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string exe = e.path().string() + "/exe";
        std::error_code ec;
        if (std::filesystem::read_symlink(exe, ec).filename() == "glimora-videoreader")
            readers.push_back(pid_t(std::atoi(e.path().filename().c_str())));
    }
    for (pid_t p : readers) {
        std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
        std::string pid, name, state;
        pid_t parent = 0;
        stat >> pid >> name >> state >> parent;
        if (parent == ::getpid())
            ::kill(p, SIGKILL);
    }
    d.GotoFrame(20);
    EXPECT_TRUE(d.AviFrameMissing());
    EXPECT_EQ(d.Bitmap32->Pixel(16, 8), before);
    EXPECT_EQ(d.ReaderEnd(), TVideoReaderEnd::vreUnexpected);
}

// A program killed in the middle of an open leaves no reader behind: the
// reader busy with the open ends with its channel, as the one started ahead
// does, not at the end of its CPU allowance. This process takes the
// orphans in, to see how each ended.
TEST(VideoReader, AReaderEndsWithTheProgramThatStartedItEvenWhenBusy)
{
    NEED_CLIPS();
    const std::string file = clips.Path("four tracks.mp4");
    WriteBytes(file, hostile::MovieInBox("hoov", 4));
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        TVideoLimits limits;
        limits.AddressBytes = int64_t(3) << 30;
        limits.OpenWallMs = 60000;
        SetVideoReaderLimits(limits);
        TVideoChild child;
        child.Open(file, VideoFileFormats(), 1, [&] {
            // The reader busy with the open first, then any other reader of ours.
            std::vector<pid_t> readers = {child.ReaderPid()};
            for (const auto& e : std::filesystem::directory_iterator("/proc")) {
                const pid_t p = pid_t(std::atoi(e.path().filename().c_str()));
                std::ifstream stat(e.path().string() + "/stat");
                std::string pid, name, state;
                pid_t parent = 0;
                if (p > 0 && p != readers[0] && (stat >> pid >> name >> state >> parent) && parent == ::getpid())
                    readers.push_back(p);
            }
            const size_t bytes = readers.size() * sizeof(pid_t);
            if (::write(pipe[1], readers.data(), bytes) != ssize_t(bytes))
                ::_exit(1);
            for (;;)
                ::pause();
            return true;
        });
        ::_exit(1);
    }
    ::close(pipe[1]);
    pid_t readers[8] = {};
    const ssize_t got = ::read(pipe[0], readers, sizeof readers);
    ::close(pipe[0]);
    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);
    ASSERT_GE(got, ssize_t(sizeof(pid_t)));
    std::vector<int> ends;
    for (ssize_t i = 0; i < got / ssize_t(sizeof(pid_t)); ++i) {
        siginfo_t info{};
        // Bounded by the open's CPU allowance, should the reader run on.
        ASSERT_EQ(::waitid(P_PID, id_t(readers[i]), &info, WEXITED), 0);
        ends.push_back(info.si_code == CLD_EXITED ? info.si_status : -info.si_status);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(ends[0], VideoExitProgramGone) << "the reader ran on after its program ended";
    // The one started ahead ended too, one way or the other.
    EXPECT_LE(ends.size(), 2u);
}
// Opens one after another, whichever way each ends (read to the end,
// cancelled, its reader killed from outside, refused), leave no descriptor
// and no reader process behind: only the one reader started ahead remains.
// That one, ended by anyone before an open, is not taken for the open.
TEST(VideoReader, ManyOpensLeaveNoDescriptorOrReaderBehind)
{
    NEED_CLIPS();
    const std::string slow = SlowFile(clips);
    const std::string junk = clips.Path("junk.mp4");
    WriteBytes(junk, hostile::Bytes(300, 0x5A));
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    auto readers = [](bool End) {
        const std::vector<pid_t> ours = OurReaders();
        if (End)
            for (pid_t p : ours)
                ::kill(p, SIGKILL);
        return int(ours.size());
    };
    auto round = [&] {
        readers(true);
        {
            TFFDecode d;
            ASSERT_TRUE(d.Open(clips.File("h264.mp4")));
            d.GotoFrame(d.FrameCount - 1);
            EXPECT_FALSE(d.AviFrameMissing());
        }
        {
            TVideoChild c;
            EXPECT_EQ(c.Open(slow, VideoFileFormats(), 1, [] { return false; }), TVideoOpenResult::vorStopped);
        }
        {
            TVideoChild c;
            EXPECT_EQ(c.Open(slow, VideoFileFormats(), 1,
                             [&] {
                                 ::kill(c.ReaderPid(), SIGKILL);
                                 return true;
                             }),
                      TVideoOpenResult::vorStopped);
        }
        {
            TFFDecode d;
            EXPECT_FALSE(d.Open(junk));
        }
    };
    round();
    const auto before = descriptors();
    for (int i = 0; i < 3; ++i)
        round();
    EXPECT_EQ(descriptors(), before);
    // The one started ahead for the next open.
    EXPECT_EQ(readers(false), 1);
}

// The open's clock measures a reader that does not move on, not the length
// of a film: a good film whose reading through takes longer than the clock
// (the reader resting at each of its steps, so that together they outlast
// the clock on any machine while each comes well within it) opens with
// every frame, while a reader held still for good is ended at the clock and
// told. The film is read in many steps: its 400 raw frames (the clip's, ten
// times over) are each a block of the file of their own.
TEST(VideoReader, TheOpensClockEndsAReaderThatStopsNotOneThatReadsOn)
{
    NEED_CLIPS();
    const std::string raw = clips.File("raw.avi");
    const std::string film = clips.Path("raw ten times.avi");
    const int frames = 10 * Frames;
    ASSERT_EQ(videoclips::Run({"ffmpeg", "-v", "error", "-y", "-stream_loop", "9", "-i", raw, "-c", "copy", film}), 0);
    const TVideoLimits before = VideoReaderLimits();
    TVideoLimits limits = before;
    limits.OpenWallMs = 5000;
    SetVideoReaderLimits(limits);
    const auto clock = std::chrono::milliseconds(limits.OpenWallMs);
    // A reader is started ahead for each open, its libraries loaded: the
    // opens below start reading at once.
    {
        TVideoChild first;
        ASSERT_EQ(first.Open(film, VideoFileFormats(), 1), TVideoOpenResult::vorOk);
    }
    // The packet pass alone, resting at each packet, takes half as long
    // again as the clock.
    limits.OpenStepRestMs = limits.OpenWallMs * 3 / 2 / frames;
    SetVideoReaderLimits(limits);
    for (const bool forGood : {false, true}) {
        SCOPED_TRACE(forGood ? "held for good" : "reading on");
        TVideoChild child;
        TVideoOpenProgress seen;
        int64_t passStart = -1;
        bool held = false;
        pid_t reader = 0;
        const auto start = std::chrono::steady_clock::now();
        const TVideoOpenResult r = child.Open(film, VideoFileFormats(), 1, [&] {
            reader = child.ReaderPid();
            const TVideoOpenProgress now = VideoOpenProgress();
            if (forGood && !held && (now.Bytes > seen.Bytes || now.Packets > seen.Packets)) {
                ::kill(reader, SIGSTOP);
                held = true;
            }
            seen = now;
            if (now.Packets > 0 && passStart < 0)
                passStart = now.Bytes;
            return true;
        });
        const auto took = std::chrono::steady_clock::now() - start;
        if (forGood) {
            EXPECT_TRUE(held) << "no step of the open was shown";
            EXPECT_EQ(r, TVideoOpenResult::vorStopped);
            EXPECT_EQ(child.ReaderEnd(), TVideoReaderEnd::vreTime);
            EXPECT_EQ(child.OpenError().Text(),
                      TLangMessage(SVideoOpenTimeOut, "", {film, int32_t(limits.OpenWallMs / 1000)}).Text());
            EXPECT_TRUE(Gone(reader));
            continue;
        }
        ASSERT_EQ(r, TVideoOpenResult::vorOk) << child.OpenError().English();
        EXPECT_GT(took, clock) << "the reader did not rest at its steps";
        EXPECT_GT(seen.Total, 0);
        // The film's index lies at its end, read first: the line shows
        // where the packet pass is, at its start when it starts, not the
        // furthest byte read.
        EXPECT_GE(passStart, 0) << "no packet of the pass was shown";
        EXPECT_LT(passStart, seen.Total / 2) << "the opening line showed the index's place, not the pass's";
        ASSERT_EQ(child.FrameCount(), frames);
        TBitmap32 picture;
        for (int i = 0; i < frames; ++i) {
            ASSERT_TRUE(child.GotoPicture(i, nullptr)) << i;
            ASSERT_TRUE(child.Convert(picture)) << i;
            EXPECT_EQ(Read(picture).Frame, i % Frames) << i;
        }
    }
    SetVideoReaderLimits(before);
}

// A film of one picture track beside dozens of subtitle tracks opens whole,
// whatever the container; one of more tracks than the reader takes is
// refused for that, in the user's words, not as the memory limit.
TEST(VideoReader, SubtitleTracksBesideTheFilmDoNotKeepItFromOpening)
{
    NEED_CLIPS();
    struct TRow {
        std::string Name;
        bool Opens;
    };
    const TRow rows[] = {
        {"subtitles-40.mkv", true},
        {"subtitles-40.mp4", true},
        {"subtitles-" + std::to_string(MaxVideoStreams) + ".mkv", false},
        {"subtitles-" + std::to_string(MaxVideoStreams) + ".mp4", false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string film = clips.File(row.Name);
        ASSERT_FALSE(film.empty()) << "the film could not be made";
        TFFDecode d;
        d.KeepRawFrames = false;
        if (!row.Opens) {
            EXPECT_FALSE(d.Open(film));
            EXPECT_EQ(d.ReaderEnd(), TVideoReaderEnd::vreNone);
            EXPECT_EQ(d.OpenError().Text(), TLangMessage(SVideoTooManyTracks, "", {int32_t(MaxVideoStreams)}).Text());
            continue;
        }
        ASSERT_TRUE(d.Open(film)) << d.OpenError().English();
        ASSERT_EQ(d.FrameCount, Frames);
        for (int i = 0; i < Frames; ++i) {
            d.GotoFrame(i);
            ASSERT_FALSE(d.AviFrameMissing()) << i;
            EXPECT_EQ(Read(*d.Bitmap32).Frame, i);
        }
    }
}

// The reader holds what it is given and nothing this program was started
// with: descriptors left open across exec here (a file open for writing, a
// pipe) are not the film's reader's nor the one started ahead's. Each has
// the standard three and its channel, and the film's reader the film, read
// only, and the picture area, also when this program was started with its
// standard descriptors closed (what is handed over must not take their
// numbers, where the libraries' log would write into it).
TEST(VideoReader, TheReaderHoldsOnlyItsOwnDescriptors)
{
    NEED_CLIPS();
    const std::string film = clips.File("h264.mp4");
    ASSERT_FALSE(film.empty());
    const std::string filmPath = std::filesystem::canonical(film).string();
    const std::string userFile = clips.Path("a user's file.txt");
    const int written = ::open(userFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipe[2] = {-1, -1};
    ASSERT_GE(written, 0);
    ASSERT_EQ(::pipe(pipe), 0);
    // What one reader holds, each descriptor by what it is; the standard
    // three only when they are one of these.
    auto heldBy = [&](pid_t Reader) {
        std::vector<std::string> held;
        const std::string proc = "/proc/" + std::to_string(Reader);
        for (const auto& e : std::filesystem::directory_iterator(proc + "/fd")) {
            const int fd = std::atoi(e.path().filename().c_str());
            std::error_code ec;
            std::string to = std::filesystem::read_symlink(e.path(), ec).string();
            if (fd == VideoChannelFd && to.rfind("socket:", 0) == 0)
                to = "channel";
            else if (to.rfind("/memfd:glimora-video-frames", 0) == 0)
                to = "area";
            else if (to == filmPath) {
                std::ifstream info(proc + "/fdinfo/" + std::to_string(fd));
                std::string key, flags;
                while (info >> key >> flags && key != "flags:") {
                }
                to = (std::stoi(flags, nullptr, 8) & O_ACCMODE) == O_RDONLY ? "film" : "film, writable";
            } else if (fd <= 2)
                continue;
            held.push_back(fd <= 2 ? to + " as standard descriptor " + std::to_string(fd) : to);
        }
        std::sort(held.begin(), held.end());
        return held;
    };
    for (const bool standardClosed : {false, true}) {
        SCOPED_TRACE(standardClosed ? "started with the standard descriptors closed" : "started with them open");
        // A program of its own opens the film, holding the descriptors
        // above (and, in the second row, none of the standard three); it
        // writes what its readers hold, a line each, the film's reader's
        // first.
        const std::optional<std::string> lines = test::RunForked(
            [&]() -> std::optional<std::string> {
                std::string held;
                TVideoChild child;
                if (child.Open(film, VideoFileFormats(), 1) == TVideoOpenResult::vorOk) {
                    std::vector<pid_t> readers = {child.ReaderPid()};
                    for (pid_t p : OurReaders())
                        if (p != readers[0])
                            readers.push_back(p);
                    for (pid_t p : readers) {
                        for (const std::string& h : heldBy(p))
                            held += h + ",";
                        held += "\n";
                    }
                }
                return held;
            },
            standardClosed);
        ASSERT_TRUE(lines);
        EXPECT_EQ(*lines, "area,channel,film,\nchannel,\n") << "the film's reader's, then the one started ahead's";
    }
    ::close(written);
    ::close(pipe[0]);
    ::close(pipe[1]);
}
