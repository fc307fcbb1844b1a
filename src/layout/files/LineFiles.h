// The layout editor's files, at the level of the wiring model: the line-file
// image (a 36-byte header and the controller-set stream, also the whole of a
// ".ydl" file), the ".scu" exchange file, the show's play data derived from a
// layout and the wiring picture. The editor's form state (current port, grid
// size, the kept header) is handed in, so every routine here works on a
// scratch model as well as on the editor's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/show/QxMovieUnit.h"
#include "platform/Classes.h"
#include "wiring/LEDControlHelperUnit.h"

class QImage;

namespace glimora {

GLIMORA_EXCEPTION(ELayoutFileError, EReadError);

inline constexpr int32_t LineHeaderSize = 36;
inline constexpr uint32_t LineMagic = 0x006C6471;  // "qdl\0"
using TLineHeaderBytes = std::array<uint8_t, LineHeaderSize>;

// Little-endian fields of the header, by byte offset.
uint16_t HeaderWord(const TLineHeaderBytes& Header, int32_t Offset);
int32_t HeaderInt(const TLineHeaderBytes& Header, int32_t Offset);
void SetHeaderWord(TLineHeaderBytes& Header, int32_t Offset, uint16_t Value);
void SetHeaderInt(TLineHeaderBytes& Header, int32_t Offset, int32_t Value);

// Magic "qdl\0" and version word 1.
bool IsLineHeader(const TLineHeaderBytes& Header);
// What a writer sets before writing an image: magic, the two words of 1, the
// grid size and, with a current port, its capacity; the rest stays.
void StampLineHeader(TLineHeaderBytes& Header, int32_t Width, int32_t Height, const TCom* CurrentPort);
// The 36 header bytes and the model's controller-set stream.
void WriteLineImage(TStream& Stream, const TLineHeaderBytes& Header, TLEDControlHelper& Model);
// Reads 36 bytes; when they are a line header, the controller set that
// follows goes into Model and the header into Header, and the result is true.
// Otherwise nothing changes, the result is false and the stream has moved
// past the 36 bytes. A damaged controller set raises EReadError and leaves
// both as they were.
bool ReadLineImage(TStream& Stream, TLineHeaderBytes& Header, TLEDControlHelper& Model);

// ------------------------------------------------------------------- .scu

// One controller record of a ".scu" file: its port blocks, each a list of
// cells.
struct TScuController {
    std::vector<std::vector<TPoint>> Ports;
};
struct TScuImage {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<TScuController> Controllers;
};

// Nothing is written for a model without controllers.
void WriteScu(TStream& Stream, TLEDControlHelper& Model);
// Parses a whole ".scu" image; every count is checked against the bytes
// left before anything is allocated. Anything but a complete, sound image
// raises ELayoutFileError.
TScuImage ParseScu(TStream& Stream);
// Replaces Model's controllers by the ones the image describes, with its
// grid size; cannot fail on a parsed image.
void BuildFromScu(const TScuImage& Image, TLEDControlHelper& Model);

// ------------------------------------------------------------ play data

// Derives the show's points, wires and labels from the model; a model
// without points leaves PlayData as it was.
void BuildPlayData(TLEDControlHelper& Model, TPlayData& PlayData, bool CheckedOnly);

// --------------------------------------------------------- wiring picture

// The most pixels a wiring picture takes (64 MiB as it is drawn); a grid of
// the most cells a layout takes still fits at one pixel per cell.
inline constexpr int64_t MaxWiringPicturePixels = int64_t(1) << 24;
// Scale (at least 1) lowered until a Cols x Rows picture stays within
// MaxWiringPicturePixels, or 1.
int32_t WiringPictureScale(int32_t Cols, int32_t Rows, int32_t Scale);
// Ports in red, green, blue and yellow by turns, WiringPictureScale pixels
// per cell, white ground, drawn without smoothing. A grid too large even at
// one pixel per cell raises EOutOfMemory.
QImage DrawWiringPicture(TLEDControlHelper& Model, int32_t Scale);
// Draws the picture and saves it as a BMP; a file that cannot be written
// raises EFCreateError.
void SaveWiringPicture(TLEDControlHelper& Model, int32_t Scale, const std::string& FileName);
// Writes the picture as a BMP in place of FileName; a file that cannot be
// written raises EFCreateError and leaves the old one.
void SaveBmpFile(const QImage& Picture, const std::string& FileName);

}  // namespace glimora
