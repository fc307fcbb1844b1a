#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "MemholdTestSupport.h"
#include "memhold/WindowMessages.h"

using namespace glimora;
using namespace glimora::test;

namespace {

TEST(WindowMessage, SixteenLittleEndianBytes)
{
    uint8_t bytes[WindowMessageBytes];
    EncodeWindowMessage({1224, 5, -1, 0x80000001u}, bytes);
    const uint8_t want[WindowMessageBytes] = {0xC8, 0x04, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0x80};
    EXPECT_EQ(std::memcmp(bytes, want, sizeof want), 0);
    TWindowMessage back = DecodeWindowMessage(bytes);
    EXPECT_EQ(back.Msg, 1224u);
    EXPECT_EQ(back.WParam, 5u);
    EXPECT_EQ(back.LParam, -1);
    EXPECT_EQ(back.Sequence, 0x80000001u);
}

TEST(WindowMessage, FindingIsConnectingToTheCaption)
{
    std::string caption = "GlimoraWindowTest" + RandomIndex();
    EXPECT_EQ(TWindowLink::Find(caption), nullptr);
    TMessageWindow window(caption);
    EXPECT_THROW(TMessageWindow{caption}, EWindowError);

    std::vector<TWindowMessage> seen;
    std::thread loop([&] {
        window.Run(
            [&](const TWindowMessage& m) {
                seen.push_back(m);
                return m.Msg != WM_CLOSE;
            },
            -1, 10000);
    });
    auto link = TWindowLink::Find(caption);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->PeerPid(), ::getpid());
    EXPECT_TRUE(link->PostMessage(WM_USER, 1, 2, 3));
    EXPECT_TRUE(link->SendMessage(WM_USER + 1, 4, 5, 6, 10000));
    // Only the first caller is the window's peer.
    auto other = TWindowLink::Find(caption);
    if (other) {
        // Told at once; the bound only keeps a link never told from holding the run.
        for (int i = 0; i < 10000 && !other->Gone(); ++i)
            ::usleep(1000);
        EXPECT_TRUE(other->Gone());
    }
    EXPECT_TRUE(link->SendMessage(WM_CLOSE, 0, 0, 7, 10000));
    loop.join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Msg, WM_USER);
    EXPECT_EQ(seen[0].Sequence, 3u);
    EXPECT_EQ(seen[1].LParam, 5);
    EXPECT_EQ(seen[1].Sequence, 6u | SendFlag);
    EXPECT_TRUE(link->Gone());
    EXPECT_FALSE(link->PostMessage(WM_USER, 0, 0, 8));
}

TEST(WindowMessage, LoopEndsWhenThePeerLeavesOrNoneComes)
{
    std::string caption = "GlimoraWindowTest" + RandomIndex();
    TMessageWindow window(caption);
    EXPECT_EQ(window.Run([](const TWindowMessage&) { return true; }, -1, 50), TMessageWindow::TLoopEnd::leNoPeer);

    auto link = TWindowLink::Find(caption);
    ASSERT_TRUE(link);
    int handled = 0;
    std::thread loop([&] {
        EXPECT_EQ(window.Run(
                      [&](const TWindowMessage&) {
                          ++handled;
                          return true;
                      },
                      -1, 10000),
                  TMessageWindow::TLoopEnd::lePeerGone);
    });
    // A message posted right before leaving is still handled.
    link->PostMessage(WM_USER, 0, 0, 1);
    link.reset();
    loop.join();
    EXPECT_EQ(handled, 1);
}

// A request to stop ends the loop at once when no peer is there. A peer is
// served on until it lets go, by closing the window or by going away, and
// one that never does is cut off when the stop's wait runs out.
TEST(WindowMessage, AStopWaitsForThePeerToLetGoAtMostItsBound)
{
    using enum TMessageWindow::TLoopEnd;
    enum class TLetGo { NoPeer, Close, GoAway, Never };
    struct TCase {
        const char* Name;
        TLetGo LetGo;
        TMessageWindow::TLoopEnd Want;
    };
    const TCase cases[] = {
        {"no peer", TLetGo::NoPeer, leStopped},
        {"the peer closes the window", TLetGo::Close, leClosed},
        {"the peer goes away", TLetGo::GoAway, lePeerGone},
        {"the peer holds on", TLetGo::Never, leStopped},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string caption = "GlimoraWindowTest" + RandomIndex();
        TMessageWindow window(caption);
        int stop[2];
        ASSERT_EQ(::pipe(stop), 0);
        // Only the peer that holds on meets the bound; the others must not.
        const int32_t bound = c.LetGo == TLetGo::Never ? 1000 * kSlack : kPatient;
        int handled = 0;
        std::optional<TMessageWindow::TLoopEnd> end;
        std::thread loop([&] {
            end = window.Run(
                [&](const TWindowMessage& m) {
                    ++handled;
                    return m.Msg != WM_CLOSE;
                },
                stop[0], kPatient, bound);
        });
        std::unique_ptr<TWindowLink> link;
        if (c.LetGo != TLetGo::NoPeer) {
            link = TWindowLink::Find(caption);
            ASSERT_TRUE(link);
            EXPECT_TRUE(link->SendMessage(WM_USER, 0, 0, 1, kPatient));
        }
        ASSERT_EQ(::write(stop[1], "x", 1), 1);
        if (link) {
            // Served after the stop.
            EXPECT_TRUE(link->SendMessage(WM_USER, 0, 0, 2, kPatient));
            if (c.LetGo == TLetGo::Close) {
                EXPECT_TRUE(link->SendMessage(WM_CLOSE, 0, 0, 3, kPatient));
            }
            if (c.LetGo == TLetGo::GoAway)
                link.reset();
        }
        loop.join();
        ::close(stop[0]);
        ::close(stop[1]);
        EXPECT_EQ(end, c.Want);
        EXPECT_EQ(handled, c.LetGo == TLetGo::NoPeer ? 0 : c.LetGo == TLetGo::Close ? 3 : 2);
        if (link) {
            for (int i = 0; i < 10000 && !link->Gone(); ++i)
                ::usleep(1000);
            EXPECT_TRUE(link->Gone());
        }
    }
}

TEST(WindowMessage, OtherUsersAreNeitherServedNorTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    std::string caption = "GlimoraWindowTest" + RandomIndex();
    {
        // Our window refuses a caller of another user.
        TMessageWindow window(caption);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setuid(65534) != 0)
                ::_exit(2);
            // The connection itself succeeds; the peer check on our side sees
            // the window's owner as another user and turns it down.
            ::_exit(TWindowLink::Find(caption) == nullptr ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(window.Run([](const TWindowMessage&) { return true; }, -1, 50),
                  TMessageWindow::TLoopEnd::leNoPeer);
    }
    // A window another user runs under the caption we look for is not ours.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setuid(65534) != 0)
            ::_exit(2);
        TMessageWindow window(caption);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1)
            ::_exit(3);
        window.Run([](const TWindowMessage&) { return true; }, -1, 2000);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(TWindowLink::Find(caption), nullptr);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
