// Player programs: the player written out unchanged, then "dide", the
// settings length and settings, then a whole project container whose offsets
// count from the start of the file. No widgets: the player program links it
// to find its own show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/fileMovie.h"

namespace glimora {

class TFrameDataLayers;
class TLEDControlHelper;
class TQxMovie;
class TStream;

inline constexpr char PlayerMarker[4] = {'d', 'i', 'd', 'e'};

// The end of a program file's image: for a PE image the end of its last
// section's raw data, for an ELF image the furthest of its header tables,
// its segments and its sections that take file space. 0 when the file
// cannot be read or is neither, or the end does not fit 32 bits. A file is
// read with pread on its descriptor, never mapped: another user who owns it
// may cut it short while it is read, which then only ends the image early.
uint32_t GetPEImageEnd(const std::string& FileName);
uint32_t ImageEndOf(const uint8_t* Data, size_t Size);
uint32_t ImageEndOf(int Fd);

// Called with the descriptor of every player program the reader opens, once
// it is checked and before a byte of it is read: tests change the file there,
// as its owner may at that moment. Nil by default.
using TPlayerOpenedHook = std::function<void(int Fd)>;
void SetPlayerOpenedHook(TPlayerOpenedHook Hook);

// The player program the main program carries; the program hands it in at
// start-up, tests a small blob of their own. The bytes must outlive the run.
void SetPlayerResource(const uint8_t* Data, size_t Size);
bool HasPlayerResource();
// Copies the player into Stream and rewinds it; raises when none was handed in.
void LoadPlayerResource(TStream& Stream);

// u32 4, then the language (a negative one as 0).
void WritePlayerSettings(TStream& Stream, int32_t LanguageID);
// At the stream's position: "dide", u32 L and L settings bytes, L bounded
// by what the stream holds after it. True leaves the stream behind the
// settings, with the language in Language when L holds one.
bool ReadPlayerTrailer(TStream& Stream, int32_t* Language = nullptr);

// A show with the objects a container load fills: the one read from behind
// a player program, or a project read aside before it replaces anything.
struct TPlayerShow {
    TPlayerShow();
    ~TPlayerShow();
    std::unique_ptr<TFrameDataLayers> Layers;
    std::unique_ptr<TLEDControlHelper> Wiring;
    std::unique_ptr<TQxMovie> Movie;
    int32_t Language = 0;
};

enum class TPlayerFileKind {
    Bare,     // a program with nothing behind its image (or an empty file)
    Show,     // a player with a show
    Refused,  // anything else: no trailer, or a container that is not whole
};

// Where a player program's container starts and which language it was made
// in; Bare or Refused without one.
TPlayerFileKind FindPlayerShow(const std::string& FileName, int64_t& ContainerStart, int32_t* Language = nullptr);
// Reads the container of a player program into Show's objects through File.
// Refused and Bare leave them as they were.
TPlayerFileKind LoadPlayerShow(const std::string& FileName, TQXFile& File, TQxMovie& Show,
                               TQXLoadResult* Result = nullptr, int32_t* Language = nullptr);
TPlayerFileKind LoadPlayerShow(const std::string& FileName, TPlayerShow& Show);

// The player, its trailer and File's container into FileName, written aside
// and renamed into place, mode 0755.
void WritePlayerProgram(const std::string& FileName, int32_t LanguageID, TQXFile& File);

}  // namespace glimora
