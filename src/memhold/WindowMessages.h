// Window messages between the main program and Memhold.
//
// A window is a listening Unix socket of type SOCK_SEQPACKET in the abstract
// namespace, named by the window's caption; finding the window is connecting
// to it. A message is one 16-byte datagram {message, wparam, lparam, sequence},
// little-endian. A posted message gets no answer; a sent one carries SendFlag
// in its sequence and is acknowledged, once handled, by the same 16 bytes
// coming back. Both ends make sure the other runs as the same user.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(EWindowError, Exception);

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_USER = 0x0400;

constexpr int WindowMessageBytes = 16;
// Marks a message whose sender waits for its acknowledgement.
constexpr uint32_t SendFlag = 0x80000000u;

struct TWindowMessage {
    uint32_t Msg = 0;
    uint32_t WParam = 0;
    int32_t LParam = 0;
    uint32_t Sequence = 0;
};

void EncodeWindowMessage(const TWindowMessage& Message, uint8_t (&Bytes)[WindowMessageBytes]);
TWindowMessage DecodeWindowMessage(const uint8_t (&Bytes)[WindowMessageBytes]);

// The main program's hold on a window it found.
class TWindowLink {
public:
    // nullptr when no window of that caption runs as this user.
    static std::unique_ptr<TWindowLink> Find(const std::string& Caption);
    ~TWindowLink();
    TWindowLink(const TWindowLink&) = delete;
    TWindowLink& operator=(const TWindowLink&) = delete;

    int Handle() const { return FSocket; }
    pid_t PeerPid() const { return FPeerPid; }
    // Queues the message without waiting; false when it cannot be queued
    // (the window is gone or its queue is full).
    bool PostMessage(uint32_t Msg, uint32_t WParam, int32_t LParam, uint32_t Sequence);
    // Delivers the message and waits up to TimeOutMs for the window to have
    // handled it; false when it did not in time. Late acknowledgements of
    // earlier sends are passed over.
    bool SendMessage(uint32_t Msg, uint32_t WParam, int32_t LParam, uint32_t Sequence, int32_t TimeOutMs);
    // The window's program has closed its end.
    bool Gone() const;

private:
    TWindowLink(int socket, pid_t peer) : FSocket(socket), FPeerPid(peer) {}
    int FSocket;
    pid_t FPeerPid;
};

// A window that waits for messages of one peer at a time.
class TMessageWindow {
public:
    enum class TLoopEnd { leClosed, lePeerGone, leStopped, leNoPeer };

    // Raises EWindowError when a window of that caption exists already.
    explicit TMessageWindow(const std::string& Caption);
    ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    int Handle() const { return FListen; }
    const std::string& Caption() const { return FCaption; }

    // The message loop. The first peer to connect as this user becomes the
    // window's peer; later ones are turned away. Dispatch handles each of its
    // messages and returns false to end the loop; a sent message is
    // acknowledged after Dispatch. The loop also ends when the peer goes away,
    // and when no peer comes within FirstPeerWaitMs. When StopFd (if not -1)
    // becomes readable, the loop ends at once if it has no peer; with one, it
    // serves on until the peer lets go, for at most StopWaitMs.
    TLoopEnd Run(const std::function<bool(const TWindowMessage&)>& Dispatch, int StopFd, int32_t FirstPeerWaitMs,
                 int32_t StopWaitMs = 0);
    // Waits up to TimeOutMs for the peer's process to have ended; true when
    // it has. A process that dies closes its socket before it lets go of
    // everything else it held.
    bool WaitForPeerEnd(int32_t TimeOutMs);

private:
    std::string FCaption;
    int FListen = -1;
    std::unique_ptr<TProcessHandle> FPeer;
};

}  // namespace glimora
