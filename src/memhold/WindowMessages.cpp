/*
 * Carries the 16-byte window messages over Unix SOCK_SEQPACKET sockets in the abstract namespace:
 * TWindowLink is the main program's connection, and TMessageWindow is the listening side that
 * Memhold's loop runs on. Both sides turn a caption into the same address with WindowAddress, pack
 * messages with EncodeWindowMessage, and use SameUser to check that the other end runs as this
 * user. Sends and receives never block, and waiting happens only in poll, so SendMessage and Run
 * can keep their deadlines. A sent message is acknowledged by echoing its bytes back after
 * Dispatch.
 */
#include "memhold/WindowMessages.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

namespace glimora {

namespace {

socklen_t WindowAddress(const std::string& caption, sockaddr_un& addr)
{
    // sun_path[0] must stay zero for the abstract namespace.
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // The abstract namespace: the leading zero byte, then the caption without a terminator.
    if (caption.empty() || caption.size() > sizeof addr.sun_path - 1)
        throw EWindowError(Format("Invalid window caption '%s'", {caption}));
    std::memcpy(addr.sun_path + 1, caption.data(), caption.size());
    // Abstract names carry no terminator, so with sun_path at offset 2 a 10-byte caption gives 2 +
    // 1 + 10 = 13.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + caption.size());
}

bool SameUser(int socket, pid_t* pid = nullptr)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failed query counts as another user, and the peer's uid must equal our effective uid.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    if (pid)
        *pid = cred.pid;
    return cred.uid == ::geteuid();
}

void PutU32(uint8_t* p, uint32_t v)
{
    // The lowest byte goes first, so 0x80000001 is stored as 01 00 00 80.
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SendBytes(int socket, const TWindowMessage& m)
{
    uint8_t bytes[WindowMessageBytes];
    EncodeWindowMessage(m, bytes);
    ssize_t n;
    // MSG_NOSIGNAL makes a closed peer fail with EPIPE instead of raising SIGPIPE, and
    // MSG_DONTWAIT makes a full queue fail instead of block.
    do
        n = ::send(socket, bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == WindowMessageBytes;
}

enum class TReceive { rcMessage, rcNone, rcGone, rcOther };

// One datagram, without waiting. Datagrams of another size are no messages of ours.
TReceive ReceiveBytes(int socket, TWindowMessage& m)
{
    // The buffer is twice the message size, so a longer datagram reads as longer and is refused
    // instead of being cut to exactly 16 bytes.
    uint8_t buf[WindowMessageBytes * 2];
    ssize_t n;
    do
        n = ::recv(socket, buf, sizeof buf, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n == 0)
        return TReceive::rcGone;
    // Nothing waiting gives rcNone, and any other error counts as a hang-up.
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? TReceive::rcNone : TReceive::rcGone;
    if (n != WindowMessageBytes)
        return TReceive::rcOther;
    uint8_t exact[WindowMessageBytes];
    std::memcpy(exact, buf, sizeof exact);
    m = DecodeWindowMessage(exact);
    return TReceive::rcMessage;
}

}  // namespace

void EncodeWindowMessage(const TWindowMessage& Message, uint8_t (&Bytes)[WindowMessageBytes])
{
    PutU32(Bytes, Message.Msg);
    PutU32(Bytes + 4, Message.WParam);
    // LParam travels as its two's complement bits, so -1 becomes FF FF FF FF and decodes back to
    // -1.
    PutU32(Bytes + 8, uint32_t(Message.LParam));
    PutU32(Bytes + 12, Message.Sequence);
}

TWindowMessage DecodeWindowMessage(const uint8_t (&Bytes)[WindowMessageBytes])
{
    return {GetU32(Bytes), GetU32(Bytes + 4), int32_t(GetU32(Bytes + 8)), GetU32(Bytes + 12)};
}

// ---------------------------------------------------------------- TWindowLink

std::unique_ptr<TWindowLink> TWindowLink::Find(const std::string& Caption)
{
    sockaddr_un addr;
    socklen_t len = WindowAddress(Caption, addr);
    // Non-blocking, so a window whose queue of callers is full counts as not found
    // instead of holding us up.
    int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return nullptr;
    int rc;
    do
        rc = ::connect(s, reinterpret_cast<sockaddr*>(&addr), len);
    while (rc != 0 && errno == EINTR);
    pid_t peer = 0;
    // Anyone can take a name in the abstract namespace; talk only to our own user's window.
    if (rc != 0 || !SameUser(s, &peer)) {
        ::close(s);
        return nullptr;
    }
    return std::unique_ptr<TWindowLink>(new TWindowLink(s, peer));
}

TWindowLink::~TWindowLink() { ::close(FSocket); }

bool TWindowLink::PostMessage(uint32_t Msg, uint32_t WParam, int32_t LParam, uint32_t Sequence)
{
    // With the flag cleared, the window never acknowledges a posted message.
    return SendBytes(FSocket, {Msg, WParam, LParam, Sequence & ~SendFlag});
}

bool TWindowLink::SendMessage(uint32_t Msg, uint32_t WParam, int32_t LParam, uint32_t Sequence, int32_t TimeOutMs)
{
    const uint32_t seq = Sequence | SendFlag;
    if (!SendBytes(FSocket, {Msg, WParam, LParam, seq}))
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMs);
    for (;;) {
        TWindowMessage ack;
        switch (ReceiveBytes(FSocket, ack)) {
        case TReceive::rcMessage:
            // Only an echo of this sequence and Msg is the acknowledgement, and earlier ones are
            // skipped.
            if (ack.Sequence == seq && ack.Msg == Msg)
                return true;
            continue;
        case TReceive::rcOther: continue;
        case TReceive::rcGone: return false;
        case TReceive::rcNone: break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // poll gets only the time left, so no number of stray datagrams stretches the wait past
        // the deadline.
        pollfd p{FSocket, POLLIN, 0};
        ::poll(&p, 1, int(left.count()));
    }
}

bool TWindowLink::Gone() const
{
    // The poll uses a zero timeout, and readable data alone does not mean gone; only a hang-up,
    // the peer shutting its writing side, an error or an invalid socket does.
    pollfd p{FSocket, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// ------------------------------------------------------------- TMessageWindow

TMessageWindow::TMessageWindow(const std::string& Caption) : FCaption(Caption)
{
    sockaddr_un addr;
    socklen_t len = WindowAddress(Caption, addr);
    FListen = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FListen < 0)
        throw EWindowError(Format("Cannot create window %s", {Caption}));
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(FListen, 8) != 0) {
        // errno is saved before close can change it, and EADDRINUSE means the abstract name is
        // already held.
        int err = errno;
        ::close(FListen);
        FListen = -1;
        if (err == EADDRINUSE)
            throw EWindowError(Format("A window %s exists already", {Caption}));
        throw EWindowError(Format("Cannot create window %s", {Caption}));
    }
}

TMessageWindow::~TMessageWindow()
{
    if (FListen >= 0)
        ::close(FListen);
}

TMessageWindow::TLoopEnd TMessageWindow::Run(const std::function<bool(const TWindowMessage&)>& Dispatch, int StopFd,
                                             int32_t FirstPeerWaitMs, int32_t StopWaitMs)
{
    int peer = -1;
    // Closes the peer socket on every return from the loop.
    struct PeerCloser {
        int& fd;
        ~PeerCloser()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{peer};

    using TClock = std::chrono::steady_clock;
    auto msUntil = [](TClock::time_point Deadline) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
    };
    const auto firstPeerDeadline = TClock::now() + std::chrono::milliseconds(FirstPeerWaitMs);
    // Set once a stop was asked for while a peer was there: the peer may
    // still need us to finish, up to then.
    std::optional<TClock::time_point> stopDeadline;
    for (;;) {
        pollfd fds[3];
        nfds_t n = 0;
        // The listening socket sits at 0, the peer at 1 when present, and StopFd last, and the
        // checks after poll rely on this order.
        fds[n++] = {FListen, POLLIN, 0};
        if (peer >= 0)
            fds[n++] = {peer, POLLIN | POLLRDHUP, 0};
        // The stop signal is never read from StopFd, so it stays readable, and watching it after
        // the first stop would make every poll return at once.
        const bool watchStop = StopFd >= 0 && !stopDeadline;
        if (watchStop)
            fds[n++] = {StopFd, POLLIN, 0};
        // A wait of -1 has no limit; with no peer and 12 s left of the first-peer wait, poll waits
        // up to 12000 ms, or less if a stop deadline is nearer.
        int64_t wait = -1;
        if (peer < 0) {
            wait = msUntil(firstPeerDeadline);
            if (wait <= 0)
                return TLoopEnd::leNoPeer;
        }
        if (stopDeadline) {
            const int64_t left = msUntil(*stopDeadline);
            if (left <= 0)
                return TLoopEnd::leStopped;
            wait = wait < 0 ? left : std::min(wait, left);
        }
        int rc = ::poll(fds, n, int(wait));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return TLoopEnd::lePeerGone;
        if (watchStop && fds[n - 1].revents != 0) {
            // Without a peer to finish, or without grace time, a stop ends the loop at once.
            if (peer < 0 || StopWaitMs <= 0)
                return TLoopEnd::leStopped;
            stopDeadline = TClock::now() + std::chrono::milliseconds(StopWaitMs);
        }

        if (fds[0].revents & POLLIN) {
            int s;
            // accept4 is repeated until it fails, which on this non-blocking socket means no
            // caller is left queued.
            while ((s = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
                pid_t pid = 0;
                if (peer < 0 && SameUser(s, &pid)) {
                    peer = s;
                    FPeer = TProcessHandle::Open(pid);
                } else
                    ::close(s);  // one main program per Memhold, and only our own user's
            }
        }
        if (peer < 0)
            continue;

        // Handle every queued message before looking at a hang-up, so a close
        // sent just before the peer went away is still answered.
        for (;;) {
            TWindowMessage m;
            TReceive r = ReceiveBytes(peer, m);
            if (r == TReceive::rcNone)
                break;
            if (r == TReceive::rcGone)
                return TLoopEnd::lePeerGone;
            if (r == TReceive::rcOther)
                continue;
            bool goOn = Dispatch(m);
            // The message is acknowledged even when Dispatch returns false, so a sender waiting on
            // its close learns it was handled before the loop ends.
            if (m.Sequence & SendFlag)
                SendBytes(peer, m);
            if (!goOn)
                return TLoopEnd::leClosed;
        }
        // fds[1] is checked against peer because a peer accepted in this round was not polled, and
        // fds[1] may then be StopFd.
        if (n > 1 && fds[1].fd == peer && (fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR)))
            return TLoopEnd::lePeerGone;
    }
}

// Returns true at once when no peer process was opened.
bool TMessageWindow::WaitForPeerEnd(int32_t TimeOutMs) { return !FPeer || FPeer->WaitFor(TimeOutMs); }

}  // namespace glimora
