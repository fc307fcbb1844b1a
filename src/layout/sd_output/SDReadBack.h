// Reading a written controller data file back into frames, to check what the
// controller will play. The file has no header of its own beyond the head the
// writer gives some models: the layout in force decides how it is cut, with
// the same record sizes the SD writer uses.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"

namespace glimora {

class TLEDControlHelper;
class TSection;
class TStream;

// The opaque colour of three stored bytes (Bytes[0] first in the file) in a
// port's colour order 0 RGB, 1 RBG, 2 GRB, 3 GBR, 4 BRG, 5 BGR; any other
// order reads as 0.
TColor32 ChannelOrderToColor32(int32_t Order, const uint8_t* Bytes);

// The bytes of one frame of controller Controller's file: every port's
// buffer as the writer sizes it, checked or not (the writer writes them
// all), plus the extra block of a one-port controller. 0 when the
// controller does not exist or has no capacity.
int64_t ReadBackFrameSize(const TLEDControlHelper& Model, int32_t Controller = 0);
// Which controller's file FileName is, from the folder the writer names after
// each controller when there are several; -1 when that cannot be told.
int32_t ReadBackControllerOf(const TLEDControlHelper& Model, const std::string& FileName);
// The head the writer puts in front of the frames (0 or 768 bytes).
int64_t ReadBackHeadSize(const TLEDControlHelper& Model);

enum class TReadBackResult {
    Read,           // Target holds the file's frames
    NoFrameSize,    // no frame size, or no checked port to draw: nothing read, Target unchanged
};

// Decodes every whole frame of controller Controller's data in Stream from
// its position, the head skipped, into frames of the model's grid size (each
// lamp of a checked port in its cell in the port's colour, the rest black)
// and replaces Target's frames with them, kind 5. A read error raises and
// leaves Target as it was; a remainder shorter than one frame is ignored.
TReadBackResult ReadControllerData(const TLEDControlHelper& Model, TStream& Stream, TSection& Target,
                                   int32_t Controller = 0);
TReadBackResult ReadControllerDataFile(const TLEDControlHelper& Model, const std::string& FileName, TSection& Target,
                                       int32_t Controller = 0);

}  // namespace glimora
