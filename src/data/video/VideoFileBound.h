// What a video file makes the demuxers build, checked against the file
// before they read it. A sample table states counts, not bytes: a few
// kilobytes of QuickTime tables may state millions of samples, each of
// which libavformat turns into an index entry and a packet whatever its
// bytes are (or whether they are there at all), and a Matroska track may
// ask for every block to be unpacked, a few bytes into megabytes. The
// check reads the tables by the descriptor the demuxer reads, without
// moving it, and walks only the file's structure, not its media.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

namespace glimora {

// What one file states it holds, summed over all its streams.
struct TStatedWork {
    // Streams (tracks) declared.
    int64_t Streams = 0;
    // Index entries the demuxer builds: every stated sample, once for each
    // edit that shows it.
    int64_t Entries = 0;
    // Bytes those samples take in the file.
    int64_t Bytes = 0;
    // A track whose blocks are unpacked as they are read.
    bool Unpacked = false;
};

enum class TStatedVerdict { svFits, svBeyondFile, svUnpackedTrack };

// A file as the check saw it, for the demuxer to read: nothing past the
// size it had when it was opened, and the bytes the check read as they were
// then, whatever another user who owns the file writes into it meanwhile.
// Reads with pread: the descriptor's position is never used.
class TCheckedFile {
public:
    TCheckedFile(int Fd, int64_t Size) : FFd(Fd), FSize(Size) {}
    int64_t Size() const { return FSize; }
    // Up to Count bytes at Pos, with what was kept laid over them: the
    // count read, 0 at the end, -1 (errno set) when the system fails.
    int64_t ReadAt(int64_t Pos, void* To, int64_t Count);
    // Keeps Count bytes at Pos as the demuxer will see them.
    void Keep(int64_t Pos, const uint8_t* Bytes, size_t Count);
    // The bytes kept, for the tests.
    int64_t KeptBytes() const;

private:
    int FFd;
    int64_t FSize;
    // Apart and not touching, by where they start.
    std::map<int64_t, std::vector<uint8_t>> FKept;
};

// The demuxer's reading place in a checked file.
struct TVideoInput {
    TCheckedFile File;
    int64_t Pos = 0;
    // The furthest the demuxer has read, and who hears each time it moves
    // further: reading again what was read is no headway.
    int64_t Reached = 0;
    std::function<void()> OnReached;
};

// What File states, for the demuxer named (libavformat's name of the input
// format, "mov,mp4,..." or "matroska,webm"), keeping in File every byte it
// relies on; the file's structure beyond what those read is not looked at,
// and other demuxers build nothing a file's tables can state beyond its
// bytes.
TStatedWork StatedWorkOf(TCheckedFile& File, std::string_view Demuxer);

// Whether that work is bounded by the file: no more index entries than it
// has bytes, no more sample bytes than it holds, no unpacked track.
TStatedVerdict JudgeStatedWork(const TStatedWork& Work, int64_t Size);

}  // namespace glimora
