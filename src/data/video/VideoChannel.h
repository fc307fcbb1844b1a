// What the program and its video reader (the child process that opens,
// probes and decodes a user's video, see VideoChild.h) say to each other.
// Each message is one datagram of a socket pair only the two hold: a
// TVideoMessage, and for an open the demuxers' names after it. Pictures
// travel through a shared memory object the program made and sized, which
// the reader writes and the program reads; neither has a name anyone else
// could open.
#pragma once

#include <cstdint>

namespace glimora {

enum class TVideoRequest : uint32_t {
    // V[0] threads, V[1] the milliseconds the reader rests at each step
    // (TVideoLimits::OpenStepRestMs); the demuxers' names follow the
    // message, and the file and the picture area come with it as descriptors.
    Open = 1,
    // The picture area has V[0] bytes now: map it.
    Map,
    // Bring the decoder to picture V[0]; V[1] nonzero: tell each picture
    // decoded on the way (Visit) and wait for Resume after each. V[6] and
    // V[7] nonzero: then sample it as Sample does, source V[2..5] onto a
    // grid V[6] x V[7] (the reply's V[5] says whether it was); a sampled
    // picture is followed by the reader decoding the next one unasked.
    Goto,
    // Convert the picture held into the area, Width x Height.
    Convert,
    // Sample the picture held: source V[0..3] (left, top, right, bottom)
    // onto a grid V[4] x V[5], into the area.
    Sample,
    // Go on after a Visit.
    Resume,
};

enum class TVideoReply : uint32_t {
    // V[0] the open's result (TVideoOpenResult), V[1] width, V[2] height,
    // V[3] frame count, V[4] the demuxer's own frame count, V[5] why a
    // file was refused for what it states (TVideoRefusal), V[6] the track
    // cap when that was it.
    Opened = 100,
    // A picture decoded on the way: V[0] its frame, V[1] nonzero when a
    // group starts with it.
    Visit,
    // V[0] nonzero when it went well; V[1] the picture held, V[2] pictures
    // decoded, V[3] pictures sampled, V[4] seeks, V[5] nonzero when a Goto
    // sampled its picture.
    Done,
    // While an open reads: V[0] how far into the file the demuxers have
    // read, V[1] the packets the pass has counted, V[2] where they read now. Only an open sends it,
    // a few times a second while either grows.
    Progress,
};

// Why an open refused a file for what it states.
enum class TVideoRefusal : int64_t { None = 0, StatesTooMuch = 1, TooManyTracks = 2 };

struct TVideoMessage {
    uint32_t Kind = 0;
    uint32_t Reserved = 0;
    int64_t V[8] = {};
};

// The longest list of demuxers an open may carry.
inline constexpr size_t MaxVideoFormatsText = 1024;

// Where the reader finds its channel. It is started before it has a file,
// so that its libraries are loaded before an open waits for them.
inline constexpr int VideoChannelFd = 3;

// How the reader ends when an allocation of its own fails: the program
// tells it as the memory limit reached.
inline constexpr int VideoExitNoMemory = 71;

// How the reader ends when the program at the other end of its channel is
// gone, whatever it was doing.
inline constexpr int VideoExitProgramGone = 72;

// The reader's allocator notes each allocation the address-space limit
// refused; a request that then fails ends the reader as above. Programs
// that serve requests without such an allocator never note one.
void NoteVideoAllocationFailed();

// Runs the reader's side on the descriptors above until the program hangs
// up; the process exit code.
int ServeVideoRequests();

}  // namespace glimora
