// SD-card output: the data files the offline controllers play, one per
// controller (and per scene when the show has several), each frame as the
// raw bytes the controller clocks out of its ports, with the controller
// configuration files beside them.
//
// An output is all or nothing: every file it writes goes under a temporary
// name in its folder first and is renamed only once every file is complete.
// Before anything is written, a file of the user's at a name the output
// takes is named in a question; only a proven earlier output's is replaced
// without one.
// When anything fails, the temporaries and the folders the output made are
// removed, files that were there before stay as they were, the error is
// shown through UserPrompts() and the writer answers Failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

class TFrameDataLayer;
class TFrameDataLayers;
class TLEDControlHelper;
class TLineModel;

enum class TSDResult {
    Written,  // every file is in place
    Refused,  // nothing written: no port, the user ended the capacity check or the earlier
              // card's question, too many files
    Failed,   // a folder or file could not be made; the error was shown, nothing of the output is left
    Declined, // nothing written: the user would not have files of theirs at the output's names replaced
};

// What an output takes from its surroundings besides the model and the show.
struct TSDOutputEnv {
    // Seconds since 1970 for the gzip headers, read once per output so that
    // every file of it carries the same stamp; empty reads the system clock.
    std::function<uint32_t()> Clock;
    // Writing starts (true) and ends (false): the window shows the hourglass.
    std::function<void(bool Busy)> OnBusy;
    // Deflate workers of the packed form; 0 takes one per controller, at most
    // one per core. Any count gives the same files.
    int32_t Workers = 0;
};

// ------------------------------------------------------------ capacity

// The first port whose points exceed its limit; Port is 0 when every port fits.
struct TPortExcess {
    int32_t Port = 0;   // from 1 along the model's flat port list
    int32_t Limit = 0;  // points the port may hold
};

// Bytes per lamp of the show's layers (PixelByteCount of their kinds); 0
// without layers.
int32_t ShowBytesPerLamp(const TFrameDataLayers* Layers);
// Points a port may hold when every lamp takes BytesPerLamp bytes: the
// capacity scaled by 3 / bytes (halves to even), after the port's channel
// mode ("RGB(3)" takes 3, "WY" three fewer); 0 bytes gives the capacity.
int32_t PortPointLimit(const TCom& Port, int32_t BytesPerLamp);
// The layout editor's check, over the show's layers.
TPortExcess FindPortExcess(const TLEDControlHelper& Model, const TFrameDataLayers* Layers);
// The simple edition's check: the bare capacity.
TPortExcess FindPortExcessSimple(const TLEDControlHelper& Model);

// --------------------------------------------------------------- names

// The data file name of an output from the name chosen in the save dialog
// and the folder edit's text: the chosen folder, the sub-folder (FolderText,
// "QD" when empty), the chosen name ("QDZ1.dat" when empty; ".dat" appended
// when it does not end so). A FolderText that holds "/" or "\", is "." or
// "..", or only spaces is refused: false, with Error set to the text to show.
// Nothing is created: the writers make the folders as part of the output.
bool ComposeSDFileName(const std::string& Chosen, const std::string& FolderText, std::string& FileName,
                       std::string& Error);

// --------------------------------------------------------------- writers

// The layout editor's output of every layer and scene of the show
// (Line.FMovie's layer stack) through Model's controllers, then the
// configuration files. Gamma packs the custom curve: bits 0-7 the value x 10,
// 8-15 the low limit, 16-23 the high limit.
TSDResult WriteSDData(TLineModel& Line, TLEDControlHelper& Model, const std::string& FileName, bool EncryptConfig,
                      bool Compress, bool Rova25Head, int32_t FadeFrames, int32_t StartBrightness, uint32_t Gamma,
                      const TSDOutputEnv& Env = {});

// The simple edition's output: the frames of Layer's current section, one
// file per controller side by side, then the configuration files (whose
// layout part comes from Line's own model).
TSDResult WriteSDDataSimple(TLineModel& Line, TLEDControlHelper& Model, TFrameDataLayer& Layer,
                            const std::string& FileName, const TIntegerArray& PinMap, const TSDOutputEnv& Env = {});

}  // namespace glimora
