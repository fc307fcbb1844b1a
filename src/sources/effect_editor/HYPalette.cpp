/*
 * Reads and writes the palette template file and the custom colour text, and keeps the editor's
 * palette state: the colour grid, the palette being built, and the template list. The template
 * list holds the built-in file's palettes first and then the user's, with FLastBuiltIn marking the
 * boundary. Saving writes back only the user part. The palette under construction, FColors, grows
 * from grid drags, blends, templates or a picture's top row, and SuitsLayer tests it against a
 * layer's pixel type.
 */
#include "sources/effect_editor/HYPalette.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "data/codecs/BlockCodecs.h"
#include "data/video/StretchNearest.h"
#include "effects/transitions/Effect.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

constexpr uint32_t PaletteMagic = 0x006C6F63;  // "col\0"
constexpr uint16_t PaletteVersion = 1;
constexpr size_t PaletteHeaderSize = 20;
constexpr uint32_t PaletteChecksumStart = 0xFFFFFFFFu;

// Little-endian, lowest byte first, matching GetU32.
void PutU32(std::vector<uint8_t>& B, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        B.push_back(uint8_t(V >> (8 * i)));
}

uint32_t GetU32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& FileName, std::vector<uint8_t>& Bytes)
{
    try {
        TFileStream f(FileName, fmOpenRead);
        // A negative reported size is read as zero bytes; a short read counts as a failure, not a
        // partial file.
        Bytes.resize(size_t(std::max<int64_t>(f.Size(), 0)));
        return f.Read(Bytes.data(), int64_t(Bytes.size())) == int64_t(Bytes.size());
    } catch (const EStreamError&) {
        return false;
    }
}

}  // namespace

// ------------------------------------------------------------ palette file

std::vector<uint8_t> EncodePaletteFile(const TPaletteFile& File)
{
    std::vector<uint8_t> b;
    PutU32(b, PaletteMagic);
    b.push_back(uint8_t(PaletteVersion));
    b.push_back(uint8_t(PaletteVersion >> 8));
    // Pads the header with zeros out to PaletteHeaderSize; bytes 6 and 7 must stay zero for
    // DecodePaletteFile, and bytes 8..11 are overwritten with the checksum below.
    b.resize(PaletteHeaderSize, 0);
    const size_t n = File.Palettes.size();
    PutU32(b, uint32_t(n));
    for (size_t i = 0; i < n; ++i)
        PutU32(b, uint32_t(i < File.Tags.size() ? File.Tags[i] : UserPaletteTag));
    for (const TColorArray& p : File.Palettes) {
        PutU32(b, uint32_t(p.size()));
        for (TColor c : p)
            PutU32(b, c);
    }
    // The checksum covers only the body after the header, so the zeros still standing at bytes
    // 8..11 do not affect it.
    const uint32_t sum = Adler32(PaletteChecksumStart, b.data() + PaletteHeaderSize, int64_t(b.size() - PaletteHeaderSize));
    for (int i = 0; i < 4; ++i)
        b[8 + size_t(i)] = uint8_t(sum >> (8 * i));
    return b;
}

bool DecodePaletteFile(const uint8_t* Data, size_t Size, TPaletteFile& File)
{
    // File is emptied first and only replaced on full success, so every false return leaves it
    // empty.
    File = {};
    // Anything shorter than the header plus the 4-byte palette count is rejected.
    if (Data == nullptr || Size <= PaletteHeaderSize + 3)
        return false;
    if (GetU32(Data) != PaletteMagic || (Data[4] | Data[5] << 8) != PaletteVersion || (Data[6] | Data[7] << 8) != 0)
        return false;
    if (GetU32(Data + 8) != Adler32(PaletteChecksumStart, Data + PaletteHeaderSize, int64_t(Size - PaletteHeaderSize)))
        return false;
    // A matching checksum only proves the bytes are what was written; every
    // count is still held against the bytes present before anything is read.
    size_t pos = PaletteHeaderSize;
    const int32_t n = int32_t(GetU32(Data + pos));
    pos += 4;
    // The count is read as signed: zero is a valid empty file, while a value at or above 2^31
    // turns negative and fails.
    if (n <= 0)
        return n == 0;
    // Only the tag block is bounded here; each palette's length is checked against the remaining
    // bytes in the loop.
    if (size_t(n) > (Size - pos) / 4)
        return false;
    TPaletteFile read;
    read.Tags.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i, pos += 4)
        read.Tags[size_t(i)] = int32_t(GetU32(Data + pos));
    read.Palettes.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        if (Size - pos < 4)
            return false;
        const int32_t len = int32_t(GetU32(Data + pos));
        pos += 4;
        // For example, with 12 bytes left, a length of 3 passes and a length of 4 fails.
        if (len < 0 || size_t(len) > (Size - pos) / 4)
            return false;
        TColorArray& p = read.Palettes[size_t(i)];
        p.resize(size_t(len));
        for (TColor& c : p) {
            c = GetU32(Data + pos);
            pos += 4;
        }
    }
    File = std::move(read);
    return true;
}

// ---------------------------------------------------------- custom colours

TCustomColors DefaultCustomColors()
{
    TCustomColors c;
    // Every custom colour starts white except the first.
    c.fill(0xFFFFFF);
    c[0] = 0xC731CE;
    return c;
}

std::string EncodeCustomColors(const TCustomColors& Colors)
{
    std::string text;
    char line[32];
    for (size_t i = 0; i < Colors.size(); ++i) {
        // Writes one line per entry, lettered from A, as six hex digits of the low 24 bits, e.g.
        // "ColorB=00FF00".
        std::snprintf(line, sizeof line, "Color%c=%06X\n", char('A' + i), unsigned(Colors[i] & 0xFFFFFF));
        text += line;
    }
    return text;
}

void DecodeCustomColors(const std::string& Text, TCustomColors& Colors)
{
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line)) {
        // Trailing CR from CRLF files and trailing spaces are dropped before the fixed-position
        // checks.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // The length of at least 8 ensures at least one hex digit after '='. "Color" is matched
        // case-sensitively, but the letter itself is not, so "Colorb=ff" sets entry 1 to 0x0000FF.
        if (line.size() < 8 || line.compare(0, 5, "Color") != 0 || line[6] != '=')
            continue;
        const char letter = char(std::toupper(static_cast<unsigned char>(line[5])));
        if (letter < 'A' || letter > 'P')
            continue;
        const std::string hex = line.substr(7);
        // Up to eight hex digits are accepted and the result is masked to 24 bits. Malformed lines
        // are skipped, and entries not named keep their earlier value.
        if (hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        Colors[size_t(letter - 'A')] = TColor(std::strtoul(hex.c_str(), nullptr, 16)) & 0xFFFFFF;
    }
}

// ------------------------------------------------------------------- model

THYPalettes::THYPalettes() : FCustomColors(DefaultCustomColors()) { InitColorGrid(); }

void THYPalettes::InitColorGrid()
{
    static constexpr TColor Bases[ColorGridRows] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00,
                                                    0xFF0000, 0xFF00FF, 0xFFFFFF};
    for (int32_t r = 0; r < ColorGridRows; ++r)
        for (int32_t j = 0; j < ColorGridCols; ++j) {
            TColor c = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const uint32_t v = (Bases[r] >> (8 * ch)) & 0xFF;
                // Each column darkens the base channel in sixteenths. For a channel of 255, the
                // value is 17 * (15 - j), so column 0 keeps 255 and column 1 gives 238.
                c |= ((v / 15 * uint32_t(15 - j)) & 0xFF) << (8 * ch);
            }
            FColorGrid[size_t(r)][size_t(j)] = c;
        }
}

TColorArray THYPalettes::MakeBlend(TColor C1, TColor C2, int32_t N)
{
    TColorArray out;
    if (N <= 0)
        return out;
    out.reserve(size_t(N));
    // Steps run from 1 to N, so C1 itself is left out and the last colour equals C2. For a channel
    // going from 0 to 255 with N = 3, this gives 85, 170 and 255.
    for (int32_t k = 1; k <= N; ++k) {
        TColor c = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t a = int32_t((C1 >> (8 * ch)) & 0xFF), b = int32_t((C2 >> (8 * ch)) & 0xFF);
            c |= TColor(uint8_t(a + MulDiv(b - a, k, N))) << (8 * ch);
        }
        out.push_back(c);
    }
    return out;
}

TColorArray THYPalettes::ResampleColors(const TColorArray& Colors, int32_t N)
{
    if (N <= 0 || Colors.empty())
        return N < 0 ? TColorArray{} : Colors;
    TColorArray out(static_cast<size_t>(N));
    // Treats the colours as a one-row picture of Colors.size() pixels and stretches it to N pixels
    // by nearest neighbour.
    StretchNearest<sizeof(TColor)>(reinterpret_cast<const uint8_t*>(Colors.data()), int32_t(Colors.size()), 1,
                                   Colors.size() * sizeof(TColor), reinterpret_cast<uint8_t*>(out.data()), N, 1,
                                   out.size() * sizeof(TColor));
    return out;
}

void THYPalettes::AppendColors(const TColorArray& Src, TColorArray& Dest)
{
    Dest.insert(Dest.end(), Src.begin(), Src.end());
}

void THYPalettes::DeletePalette(std::vector<TColorArray>& Palettes, int32_t Index)
{
    if (Index >= 0 && Index < int32_t(Palettes.size()))
        Palettes.erase(Palettes.begin() + Index);
}

bool THYPalettes::IsGreyPalette(const TColorArray& Colors)
{
    // An empty palette passes, as all_of does on an empty range.
    return std::all_of(Colors.begin(), Colors.end(),
                       [](TColor c) { return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c); });
}

bool THYPalettes::IsYellowPalette(const TColorArray& Colors)
{
    // Pure black satisfies both this test and the grey one.
    return std::all_of(Colors.begin(), Colors.end(),
                       [](TColor c) { return GetRValue(c) == GetGValue(c) && GetBValue(c) == 0; });
}

bool THYPalettes::SuitsLayer(uint8_t PixelType) const
{
    // Layers of type ptRW need a grey palette and ptRY a yellow one; every other pixel type
    // accepts any palette.
    if (PixelType == ptRW)
        return IsGreyPalette(FColors);
    if (PixelType == ptRY)
        return IsYellowPalette(FColors);
    return true;
}

void THYPalettes::AppendGridRect(int32_t C0, int32_t R0, int32_t C1, int32_t R1)
{
    auto clamp = [](int32_t v, int32_t hi) { return std::clamp(v, 0, hi - 1); };
    C0 = clamp(C0, ColorGridCols), C1 = clamp(C1, ColorGridCols);
    R0 = clamp(R0, ColorGridRows), R1 = clamp(R1, ColorGridRows);
    FWorkPalette.clear();
    // Corners are clamped into the grid and walked inclusively in whichever direction they lie.
    // Dragging from column 3 back to column 1 on row 0 adds cells 3, 2 and 1 in that order.
    const int32_t dr = R1 >= R0 ? 1 : -1, dc = C1 >= C0 ? 1 : -1;
    for (int32_t r = R0;; r += dr) {
        for (int32_t c = C0;; c += dc) {
            FWorkPalette.push_back(FColorGrid[size_t(r)][size_t(c)]);
            if (c == C1)
                break;
        }
        if (r == R1)
            break;
    }
    // FWorkPalette keeps only the latest rectangle, while FColors accumulates it.
    AppendColors(FWorkPalette, FColors);
}

void THYPalettes::AppendBlendTo(TColor C)
{
    if (FColors.empty())
        FColors.push_back(C);
    else
        AppendColors(MakeBlend(FColors.back(), C, FBlendCount), FColors);
}

bool THYPalettes::DeleteLastColor()
{
    if (FColors.empty())
        return false;
    FColors.pop_back();
    return true;
}

void THYPalettes::ClearColors()
{
    FColors.clear();
    FWorkPalette.clear();
}

bool THYPalettes::AppendTemplate(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(FPalettes.size()))
        return false;
    const TColorArray& t = FPalettes[size_t(Index)];
    // Built-in templates are resampled to FBlendCount colours; user templates are appended at
    // their stored length. With a blend count of zero, the built-in template is appended unchanged
    // because ResampleColors returns its input.
    AppendColors(Index <= FLastBuiltIn ? ResampleColors(t, FBlendCount) : t, FColors);
    return true;
}

bool THYPalettes::AddTemplate()
{
    if (FColors.empty())
        return false;
    FPalettes.push_back(FColors);
    FPaletteTags.push_back(UserPaletteTag);
    return true;
}

bool THYPalettes::RemoveTemplate(int32_t Index)
{
    if (FPalettes.empty() || !CanDeleteTemplate(Index))
        return false;
    DeletePalette(FPalettes, Index);
    // Tags go with their template, whatever the user file carried.
    if (Index < int32_t(FPaletteTags.size()))
        FPaletteTags.erase(FPaletteTags.begin() + Index);
    // Keeps the tag list exactly as long as the palette list, padding with user tags if it was
    // short.
    FPaletteTags.resize(FPalettes.size(), UserPaletteTag);
    return true;
}

void THYPalettes::LoadPalettes(const std::string& BuiltInFile, const std::string& UserFile)
{
    FPalettes.clear();
    FPaletteTags.clear();
    auto load = [this](const std::string& FileName) {
        std::vector<uint8_t> bytes;
        TPaletteFile file;
        // A missing, unreadable or badly formed file adds nothing and is not reported.
        if (FileName.empty() || !ReadWholeFile(FileName, bytes) || !DecodePaletteFile(bytes.data(), bytes.size(), file))
            return;
        file.Tags.resize(file.Palettes.size(), UserPaletteTag);
        FPalettes.insert(FPalettes.end(), file.Palettes.begin(), file.Palettes.end());
        FPaletteTags.insert(FPaletteTags.end(), file.Tags.begin(), file.Tags.end());
    };
    load(BuiltInFile);
    // Taken between the two loads, so it indexes the last built-in palette, or is -1 when the
    // built-in file added none.
    FLastBuiltIn = int32_t(FPalettes.size()) - 1;
    load(UserFile);
}

void THYPalettes::SavePalettes(const std::string& FileName) const
{
    TPaletteFile user;
    // Only the palettes after the built-in block are saved, so built-in palettes never go into the
    // user file.
    for (size_t i = size_t(FLastBuiltIn + 1); i < FPalettes.size(); ++i) {
        user.Palettes.push_back(FPalettes[i]);
        user.Tags.push_back(i < FPaletteTags.size() ? FPaletteTags[i] : UserPaletteTag);
    }
    const std::vector<uint8_t> bytes = EncodePaletteFile(user);
    ReplaceFileContents(FileName, bytes.data(), bytes.size());
}

void THYPalettes::LoadPaletteBitmap(const std::string& FileName)
{
    TBitmap32 picture;
    LoadPictureFile(picture, FileName);
    // A picture without pixels leaves FColors as it was; otherwise the top row replaces it
    // entirely.
    if (picture.Width() < 1 || picture.Height() < 1)
        return;
    TColorArray row(size_t(picture.Width()));
    for (int32_t x = 0; x < picture.Width(); ++x)
        row[size_t(x)] = WinColor(picture.ScanLine(0)[x]);
    FColors = std::move(row);
}

void THYPalettes::LoadCustomColors(const std::string& FileName)
{
    std::vector<uint8_t> bytes;
    // An unreadable file leaves the current custom colours in place.
    if (ReadWholeFile(FileName, bytes))
        DecodeCustomColors(std::string(bytes.begin(), bytes.end()), FCustomColors);
}

void THYPalettes::SaveCustomColors(const std::string& FileName) const
{
    const std::string text = EncodeCustomColors(FCustomColors);
    ReplaceFileContents(FileName, text.data(), text.size());
}

// The built-in palettes sit next to the program, while the user's palettes and custom colours go
// to per-user files.
std::string THYPalettes::BuiltInPaletteFile() { return ProgramDir() + "Glimora.col"; }
std::string THYPalettes::UserPaletteFile() { return PrivateUserFile("Glimora.col"); }
std::string THYPalettes::CustomColorsFile() { return PrivateUserFile("color.txt"); }

}  // namespace glimora
