// Writes small Flash movies byte by byte for the Flash import's tests and
// benchmark: an 80 x 40 stage whose frames are full-stage rectangles of
// known colours, optionally compressed (zlib, LZMA), animated by a sprite on
// a one-frame timeline, or asking for an outside address.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace swftest {

struct TRgb {
    uint8_t R = 0, G = 0, B = 0;
};

// Colour i of a movie: far enough apart that a tolerance of 2 tells them apart.
inline TRgb ColourOf(int I) { return TRgb{uint8_t(20 * I), uint8_t(255 - 20 * I), uint8_t((60 * I) % 256)}; }

// MSB first, as the format packs its bit fields.
class TBitWriter {
public:
    void UB(uint32_t Value, int Bits)
    {
        for (int i = Bits - 1; i >= 0; --i) {
            FAcc = uint8_t(FAcc << 1 | ((Value >> i) & 1u));
            if (++FCount == 8) {
                FBytes.push_back(FAcc);
                FAcc = 0;
                FCount = 0;
            }
        }
    }
    void SB(int32_t Value, int Bits) { UB(uint32_t(Value) & (Bits >= 32 ? ~0u : ((1u << Bits) - 1)), Bits); }
    std::vector<uint8_t> Align()
    {
        if (FCount > 0) {
            FBytes.push_back(uint8_t(FAcc << (8 - FCount)));
            FAcc = 0;
            FCount = 0;
        }
        return FBytes;
    }

private:
    std::vector<uint8_t> FBytes;
    uint8_t FAcc = 0;
    int FCount = 0;
};

// Bits a signed field needs to hold every value.
inline int BitsFor(std::initializer_list<int32_t> Values)
{
    int n = 1;
    for (int32_t v : Values)
        while (!(v >= -(1 << (n - 1)) && v < (1 << (n - 1))))
            ++n;
    return n;
}

inline void WriteRect(TBitWriter& W, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1)
{
    const int n = BitsFor({X0, X1, Y0, Y1});
    W.UB(uint32_t(n), 5);
    for (int32_t v : {X0, X1, Y0, Y1})
        W.SB(v, n);
}

inline void Put16(std::vector<uint8_t>& B, uint32_t V)
{
    B.push_back(uint8_t(V));
    B.push_back(uint8_t(V >> 8));
}

inline void Put32(std::vector<uint8_t>& B, uint32_t V)
{
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

inline void Append(std::vector<uint8_t>& B, const std::vector<uint8_t>& More) { B.insert(B.end(), More.begin(), More.end()); }

inline std::vector<uint8_t> Tag(int Code, const std::vector<uint8_t>& Body)
{
    std::vector<uint8_t> t;
    if (Body.size() < 0x3F) {
        Put16(t, uint32_t(Code) << 6 | uint32_t(Body.size()));
    } else {
        Put16(t, uint32_t(Code) << 6 | 0x3F);
        Put32(t, uint32_t(Body.size()));
    }
    Append(t, Body);
    return t;
}

// DefineShape: a W x H twips rectangle filled with Colour (style change
// with fill 1, four edges, end).
inline std::vector<uint8_t> DefineShape(int Id, int32_t W, int32_t H, TRgb Colour)
{
    std::vector<uint8_t> body;
    Put16(body, uint32_t(Id));
    TBitWriter bounds;
    WriteRect(bounds, 0, W, 0, H);
    Append(body, bounds.Align());
    body.insert(body.end(), {1, 0x00, Colour.R, Colour.G, Colour.B, 0});
    TBitWriter s;
    s.UB(1, 4);  // fill bits
    s.UB(0, 4);  // line bits
    // Style change: no new styles, no line style, fill style 1, no fill style 0, move to.
    s.UB(0, 1);
    s.UB(0, 1);
    s.UB(0, 1);
    s.UB(1, 1);
    s.UB(0, 1);
    s.UB(1, 1);
    s.UB(1, 5);
    s.SB(0, 1);
    s.SB(0, 1);
    s.UB(1, 1);
    const int32_t edges[4][2] = {{W, 0}, {0, H}, {-W, 0}, {0, -H}};
    for (const auto& e : edges) {
        const int n = BitsFor({e[0], e[1]});
        s.UB(1, 1);  // edge
        s.UB(1, 1);  // straight
        s.UB(uint32_t(n - 2), 4);
        s.UB(0, 1);  // not general
        s.UB(e[0] == 0 ? 1 : 0, 1);
        s.SB(e[0] != 0 ? e[0] : e[1], n);
    }
    s.UB(0, 6);  // end of shape
    Append(body, s.Align());
    return Tag(2, body);
}

// PlaceObject2 at depth 1: a character, replacing what is there when Move.
inline std::vector<uint8_t> PlaceObject(int Character, bool Move)
{
    std::vector<uint8_t> body{uint8_t(0x02 | (Move ? 0x01 : 0x00))};
    Put16(body, 1);
    Put16(body, uint32_t(Character));
    return Tag(26, body);
}

inline std::vector<uint8_t> ShowFrame() { return Tag(1, {}); }
inline std::vector<uint8_t> End() { return Tag(0, {}); }

// DoAction with ActionGetURL (0x83).
inline std::vector<uint8_t> GetUrl(const std::string& Url, const std::string& Target = "_self")
{
    std::vector<uint8_t> action;
    std::vector<uint8_t> strings(Url.begin(), Url.end());
    strings.push_back(0);
    strings.insert(strings.end(), Target.begin(), Target.end());
    strings.push_back(0);
    action.push_back(0x83);
    Put16(action, uint32_t(strings.size()));
    Append(action, strings);
    action.push_back(0);
    return Tag(12, action);
}

// A tag code no player knows, so players pass over it.
inline constexpr uint32_t FillerCode = 1000;

struct TMovie {
    int Frames = 12;
    // The header's 8.8 rate, written low byte first: 25 frames per second is "00 19".
    uint16_t Rate = 0x1900;
    int Width = 80;
    int Height = 40;
    // A one-frame timeline with a sprite that shows the first SpriteFrames colours in turn.
    int SpriteFrames = 0;
    // A movie that asks for this address on its first frame.
    std::string Url;
    // 'F' plain, 'C' zlib after byte 8, 'Z' LZMA.
    char Compression = 'F';
    // Two-byte tags of a code no player knows, before the end tag: a body
    // that packs a thousandfold and is all tag heads.
    uint32_t FillerTags = 0;
};

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& Plain, char Kind)
{
    if (Kind == 'F')
        return Plain;
    std::vector<uint8_t> out(Plain.begin(), Plain.begin() + 8);
    out[0] = uint8_t(Kind);
    if (Kind == 'C') {
        uLongf size = compressBound(uLong(Plain.size() - 8));
        std::vector<uint8_t> z(size);
        compress2(z.data(), &size, Plain.data() + 8, uLong(Plain.size() - 8), 9);
        z.resize(size);
        Append(out, z);
        return out;
    }
    // LZMA: the ".lzma" encoder's five property bytes stay, its 8-byte size goes.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK)
        return {};
    std::vector<uint8_t> packed(Plain.size() * 2 + 1024);
    s.next_in = Plain.data() + 8;
    s.avail_in = Plain.size() - 8;
    s.next_out = packed.data();
    s.avail_out = packed.size();
    while (lzma_code(&s, LZMA_FINISH) == LZMA_OK) {
    }
    packed.resize(packed.size() - s.avail_out);
    lzma_end(&s);
    Put32(out, uint32_t(packed.size() - 13));
    out.insert(out.end(), packed.begin(), packed.begin() + 5);
    out.insert(out.end(), packed.begin() + 13, packed.end());
    return out;
}

inline std::vector<uint8_t> MakeSwf(const TMovie& M)
{
    const int32_t w = M.Width * 20, h = M.Height * 20;
    std::vector<uint8_t> b{'F', 'W', 'S', 8, 0, 0, 0, 0};
    TBitWriter stage;
    WriteRect(stage, 0, w, 0, h);
    Append(b, stage.Align());
    Put16(b, M.Rate);
    Put16(b, uint32_t(M.SpriteFrames > 0 ? 1 : M.Frames));
    Append(b, Tag(9, {0, 0, 0}));
    if (M.SpriteFrames > 0) {
        for (int i = 0; i < M.SpriteFrames; ++i)
            Append(b, DefineShape(i + 1, w, h, ColourOf(i)));
        std::vector<uint8_t> sprite;
        Put16(sprite, 1000);
        Put16(sprite, uint32_t(M.SpriteFrames));
        for (int i = 0; i < M.SpriteFrames; ++i) {
            Append(sprite, PlaceObject(i + 1, i > 0));
            Append(sprite, ShowFrame());
        }
        Append(sprite, End());
        Append(b, Tag(39, sprite));
        Append(b, PlaceObject(1000, false));
        Append(b, ShowFrame());
    } else {
        for (int i = 0; i < M.Frames; ++i) {
            Append(b, DefineShape(i + 1, w, h, ColourOf(i)));
            Append(b, PlaceObject(i + 1, i > 0));
            if (i == 0 && !M.Url.empty())
                Append(b, GetUrl(M.Url));
            Append(b, ShowFrame());
        }
    }
    b.reserve(b.size() + 2 * size_t(M.FillerTags) + 2);
    for (uint32_t i = 0; i < M.FillerTags; ++i)
        Put16(b, FillerCode << 6);
    Append(b, End());
    const uint32_t length = uint32_t(b.size());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = uint8_t(length >> (8 * i));
    return Compress(b, M.Compression);
}

inline void WriteFile(const std::string& Path, const std::vector<uint8_t>& Bytes)
{
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

}  // namespace swftest
