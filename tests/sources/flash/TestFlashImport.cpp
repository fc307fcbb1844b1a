// The Flash import with the real player: chromium running the emulator. These
// tests fail, never skip, when chromium or the emulator is missing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <utility>

#include "FreshHome.h"
#include "QtTestApp.h"
#include "SwfWriter.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/flash_import/FlashBrowser.h"
#include "sources/flash_import/swfInputModel.h"

using namespace glimora;
using namespace swftest;

namespace {

// Registered during static initialisation, so it is in place before any test runs; the lambda
// given to TQtTestEnvironment points ObjectListFactory at CreateCObjectList.
[[maybe_unused]] ::testing::Environment* const QtEnvironment = ::testing::AddGlobalTestEnvironment(
    new TQtTestEnvironment("test_flash", [] { glimora::ObjectListFactory = glimora::CreateCObjectList; }));

// Loads one movie with the real players into a fresh home. The layout and grid sizes are set
// before LoadMovie so the players take the movie at that size, and TargetSection points at the
// member Section, which lives exactly as long as the model.
struct TImport {
    TFreshHome Home;
    TswfInputModel M;
    TSectionCompress Section;
    TImport(const TMovie& Movie, int32_t GW = 8, int32_t GH = 4)
    {
        M.SetLayoutSize(GW, GH);
        M.SetGridSize(GW, GH);
        WriteFile(Home.Dir() + "/m.swf", MakeSwf(Movie));
        M.LoadMovie(Home.Dir() + "/m.swf");
        M.Import.TargetSection = &Section;
    }
    // Reads the colour as 0xRRGGBB: for 0x102030 the shifts and uint8_t casts give R=0x10, G=0x20,
    // B=0x30, and any higher byte is dropped.
    TRgb Pixel(int Frame, int X = 0, int Y = 0)
    {
        TBitmap32 b;
        FrameDataToBitmap32(b, *Section.GetFrame(Frame));
        const TColor32 c = b.Pixel(X, Y);
        return TRgb{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    }
};

// Each channel may differ by at most 2: 10,20,30 is near 12,18,30 but not near 13,20,30.
bool Near(TRgb A, TRgb B)
{
    return std::abs(A.R - B.R) <= 2 && std::abs(A.G - B.G) <= 2 && std::abs(A.B - B.B) <= 2;
}

// Formats a colour as "R,G,B" for failure messages.
std::string Text(TRgb C) { return std::to_string(C.R) + "," + std::to_string(C.G) + "," + std::to_string(C.B); }

}  // namespace

// F, C and Z are the plain, zlib and LZMA kinds. The default movie has 12 frames. The range 2 to 5
// is inclusive, so 4 frames come out, and frame i must show ColourOf(2 + i) at both opposite
// corners of the 8 by 4 grid.
TEST(FlashImport, StepsTheRangeOfPlainZlibAndLzmaMovies)
{
    for (char kind : {'F', 'C', 'Z'}) {
        TMovie movie;
        movie.Compression = kind;
        TImport t(movie);
        EXPECT_EQ(t.M.Se2, 12) << kind;
        t.M.TrackBar1Change(2);
        t.M.TrackBar2Change(5);
        const auto outcome = t.M.RunImport({});
        ASSERT_EQ(outcome.Count, 4) << kind;
        ASSERT_EQ(t.Section.Count(), 4);
        for (int i = 0; i < 4; ++i)
            for (auto [x, y] : {std::pair{0, 0}, std::pair{7, 3}})
                EXPECT_TRUE(Near(t.Pixel(i, x, y), ColourOf(2 + i)))
                    << kind << " frame " << i << ": " << Text(t.Pixel(i, x, y)) << " for " << Text(ColourOf(2 + i));
    }
}

TEST(FlashImport, AMovieIsCheckedOncePerLoadAndStillPlays)
{
    // A zlib movie that is mostly two-byte tags: the check walks it once,
    // the players take the checked bytes without checking again, and a grid
    // change reloads the preview without a check.
    TMovie movie;
    movie.Compression = 'C';
    // 1 << 18 gives 262144 filler tags.
    movie.FillerTags = 1u << 18;
    // The tally is process-wide, so only its change since this point is compared.
    const TSwfCheckTally before = SwfCheckTally();
    TImport t(movie);
    EXPECT_EQ(SwfCheckTally().Checks - before.Checks, 1);
    t.M.SetGridSize(16, 8);
    t.M.SetGridSize(8, 4);
    EXPECT_EQ(SwfCheckTally().Checks - before.Checks, 1);
    EXPECT_EQ(t.M.Se2, 12);
    // The range 3 to 4 gives 2 frames, with colours ColourOf(3) and ColourOf(4).
    t.M.TrackBar1Change(3);
    t.M.TrackBar2Change(4);
    ASSERT_EQ(t.M.RunImport({}).Count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Near(t.Pixel(i), ColourOf(3 + i))) << i << ": " << Text(t.Pixel(i));
}

TEST(FlashImport, StillOneFrameMovieGivesOneFrame)
{
    TMovie movie;
    movie.Frames = 1;
    TImport t(movie);
    // With Se1 at 0, Se2 = 0 still imports one frame.
    t.M.Se2 = 0;
    ASSERT_EQ(t.M.RunImport({}).Count, 1);
    ASSERT_EQ(t.Section.Count(), 1);
    EXPECT_TRUE(Near(t.Pixel(0), ColourOf(0))) << Text(t.Pixel(0));
}

// A movie that animates itself through 6 sprite frames. Each of the 10 samples must match one of
// the six colours, and at least two different colours must be seen, which shows the picture moved
// between samples.
TEST(FlashImport, SpriteMovieIsSampledInItsOwnColours)
{
    TMovie movie;
    movie.SpriteFrames = 6;
    TImport t(movie);
    t.M.Se2 = 10;
    ASSERT_EQ(t.M.RunImport({}).Count, 10);
    ASSERT_EQ(t.Section.Count(), 10);
    std::set<int> seen;
    for (int i = 0; i < 10; ++i) {
        const TRgb p = t.Pixel(i);
        int which = -1;
        for (int c = 0; c < 6; ++c)
            if (Near(p, ColourOf(c)))
                which = c;
        EXPECT_GE(which, 0) << "frame " << i << ": " << Text(p);
        seen.insert(which);
    }
    EXPECT_GE(seen.size(), 2u);
}

TEST(FlashImport, AMovieNeverReachesTheNetwork)
{
    // A listener the movie asks for: nothing may ever connect to it.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A zeroed address with port 0 lets the kernel pick a free port; getsockname then reads the
    // chosen port back into addr for the URL.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/leak";

    TMovie movie;
    movie.Frames = 3;
    movie.Url = url;
    TImport t(movie);
    t.M.Se2 = 2;
    EXPECT_EQ(t.M.RunImport({}).Count, 3);
    // The socket is non-blocking, so accept returns -1 at once when no connection is waiting
    // instead of blocking the test.
    EXPECT_EQ(::accept(server, nullptr, nullptr), -1);
    ::close(server);
    // Whatever the page asked for outside was refused.
    auto* player = dynamic_cast<TsfFlashPlayer*>(&t.M.Capture());
    ASSERT_NE(player, nullptr);
    for (const std::string& blocked : player->Browser()->BlockedRequests())
        EXPECT_EQ(blocked.find("glimora.invalid/movie/"), std::string::npos) << blocked;
}

TEST(FlashImport, ABrowserThatNeverEndsAMessageIsEndedAtTheBound)
{
    TFreshHome home;
    // A small bound keeps the test quick; the reader is the same at any bound.
    const size_t bound = std::exchange(TFlashBrowser::MaxMessageBytes, size_t(4) << 20);
    // A "browser" that sends one message longer than we take and then waits.
    const std::string fake = home.Dir() + "/chromium";
    const uint64_t length = uint64_t(TFlashBrowser::MaxMessageBytes) + (1 << 20);
    // The fake browser writes 5 MiB of 'a' to descriptor 4 with no end of message and then sleeps.
    // The reader can only stop on the length, not on the end of the stream.
    const std::string script =
        "#!/bin/sh\nhead -c " + std::to_string(length) + " /dev/zero | tr '\\000' a >&4\nexec sleep 600\n";
    WriteFile(fake, std::vector<uint8_t>(script.begin(), script.end()));
    ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
    TEnvVar browser("GLIMORA_CHROMIUM", fake.c_str());
    // The shared browser is ended first so that Shared starts a new one from GLIMORA_CHROMIUM.
    TFlashBrowser::EndShared();
    // A 120-second call timeout keeps a timeout from being what ends the call, so the only error
    // expected is the length one.
    const int32_t callTimeOut = std::exchange(TFlashBrowser::CallTimeOutMs, 120000);
    std::string error;
    try {
        TFlashBrowser::Shared();
    } catch (const EFlashError& e) {
        error = e.what();
    }
    // Restored after the try, so the bounds are reset whether or not Shared threw.
    TFlashBrowser::CallTimeOutMs = callTimeOut;
    TFlashBrowser::MaxMessageBytes = bound;
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

TEST(FlashImport, KillingTheBrowserMidImportChangesNothing)
{
    TImport t(TMovie{});
    for (int i = 0; i < 2; ++i) {
        auto* frame = new TFrameData(4, 8);
        frame->Fill(0x070707);
        t.Section.AddFrame(frame);
    }
    auto* player = dynamic_cast<TsfFlashPlayer*>(&t.M.Capture());
    ASSERT_NE(player, nullptr);
    const pid_t pid = player->Browser()->Pid();
    int undo = 0;
    t.M.Import.SaveUndo = true;
    t.M.Import.OnSaveUndo = [&] { ++undo; };
    t.M.Import.InsertMode = 1;
    // The browser is killed as soon as the progress is above 0. Afterwards the two 0x070707 frames
    // are unchanged, no undo was saved, Importing is cleared and the browser is no longer alive.
    EXPECT_THROW(t.M.RunImport([&](int32_t Percent) {
        if (Percent > 0)
            ::kill(pid, SIGKILL);
    }),
                 EFlashError);
    EXPECT_EQ(t.Section.Count(), 2);
    EXPECT_EQ(t.Pixel(1).R, 7);
    EXPECT_EQ(undo, 0);
    EXPECT_FALSE(t.M.Importing);
    EXPECT_FALSE(player->Browser()->Alive());
}

TEST(FlashImport, ARunningImportIsStoppedAndAddsNothing)
{
    TImport t(TMovie{});
    auto* frame = new TFrameData(4, 8);
    frame->Fill(0x070707);
    t.Section.AddFrame(frame);
    int undo = 0;
    t.M.Import.SaveUndo = true;
    t.M.Import.OnSaveUndo = [&] { ++undo; };
    // The stop is asked from the progress callback while the import runs. Only the one earlier
    // frame is left, and no undo is saved.
    const auto outcome = t.M.RunImport([&](int32_t Percent) {
        if (Percent > 0)
            t.M.RequestStop();
    });
    EXPECT_TRUE(outcome.Stopped);
    EXPECT_EQ(t.Section.Count(), 1);
    EXPECT_EQ(t.Pixel(0).R, 7);
    EXPECT_EQ(undo, 0);
    EXPECT_FALSE(t.M.Importing);
    // The players are still there for the next import.
    t.M.TrackBar1Change(2);
    t.M.TrackBar2Change(3);
    EXPECT_EQ(t.M.RunImport({}).Count, 2);
    EXPECT_EQ(t.Section.Count(), 3);
}
