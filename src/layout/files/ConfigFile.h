// The controller configuration file ".cfg": an 8000-byte controller block
// that gives each 2048-lamp block of a controller its chip, followed by the
// layout part, the whole wiring model as a line-file image, plain or
// zlib-packed behind the marker "ldq\0".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "layout/files/LineFiles.h"
#include "platform/FileReplace.h"

namespace glimora {

inline constexpr int64_t ControllerBlockSize = 8000;
inline constexpr uint32_t PackedLayoutMarker = 0x0071646C;  // "ldq\0"

// The first 8000 bytes of a configuration file for one controller.
void WriteControllerBlock(TStream& Stream, TLEDControl& Controller);
// The layout part of Model under Header (stamped by the caller).
void WriteLayoutPart(TStream& Stream, const TLineHeaderBytes& Header, TLEDControlHelper& Model, bool Compressed);

// "1".."9" among up to nine controllers, "01".."99" among up to 99, and so
// on: zero-padded to the digit count of C.
std::string PadIndex(int32_t I, int32_t C);
// The file name without folder and without its last four characters.
std::string FileBaseName(const std::string& FileName);
// The files one save writes, one per controller of Model in model order
// (only the first with SingleFile).
std::vector<std::string> ConfigFileNames(const std::string& FileName, TLEDControlHelper& Model, bool SingleFile);
// Writes every file of ConfigFileNames: its controller's block, then
// LayoutPart. Missing folders are made. A model without controllers raises
// EInvalidOperation before anything is written. Each file is made for Readers.
void SaveConfigFiles(const std::string& FileName, TLEDControlHelper& Model, bool SingleFile,
                     const std::vector<uint8_t>& LayoutPart, TFileReaders Readers = TFileReaders::AsUmask);

// What the layout part of a configuration image held.
enum class TLayoutPartKind {
    None,       // 8000 bytes or fewer: nothing to read
    LineImage,  // a line-file image: Header and Model were replaced
    Scu,        // no line header: Scu holds the parsed ".scu" image
};

// Reads the layout part of a whole configuration image. Without
// AllowCompressed the packed form is not recognised and goes to the ".scu"
// parser. Damage of any kind (a bad zlib stream, a length that does not
// match the inflated bytes, a bad controller set or ".scu" image) raises
// ELayoutFileError or EReadError and changes neither Header nor Model. A
// packed part that states more than MaxImage bytes is refused unpacked.
TLayoutPartKind ReadLayoutPart(TStream& Stream, bool AllowCompressed, TLineHeaderBytes& Header,
                               TLEDControlHelper& Model, TScuImage& Scu,
                               int64_t MaxImage = std::numeric_limits<int64_t>::max());

}  // namespace glimora
