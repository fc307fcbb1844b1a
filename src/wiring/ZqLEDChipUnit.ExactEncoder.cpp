// The SD-output encoder as the program runs it for every lamp of every frame.
// It gives the same bytes as the plain form beside it, but reads pixels
// straight from the bitmaps, writes lamps through precomputed byte orders
// and runs the pin map, the gamma tables and the brightness as one pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// Positions this far out read black (as in the plain form); inside it the
// rounding below is exact.
constexpr float FarOut = 1048576.0f;

// Half to even for |v| < 2^22, without a library call.
inline float RoundEvenF(float v) { return (v + 12582912.0f) - 12582912.0f; }
// Half to even for |v| < 2^51.
inline double RoundEvenD(double v) { return (v + 6755399441055744.0) - 6755399441055744.0; }

// Byte order of a three-byte lamp: which of r, g, b goes first, second, third.
constexpr uint8_t OrderIndex[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
// Orders above 5 fall back to red, green, blue. The rows match WritePixelRGB, so order 1 gives
// red, blue, green.
inline const uint8_t* OrderOf(uint16_t Order) { return OrderIndex[Order <= 5 ? Order : 0]; }

// Left at zero size when a section has no bitmap, so every read of it is black.
struct TFastSection {
    const TColor32* Bits = nullptr;
    int32_t W = 0;
    int32_t H = 0;
    TPixelRGBType Kind = ptRGB;
};

inline TColor32 PixelAt(const TFastSection& s, int32_t x, int32_t y)
{
    // The unsigned compare also rejects negatives: an x of -1 becomes a huge value.
    if (uint32_t(x) < uint32_t(s.W) && uint32_t(y) < uint32_t(s.H))
        return s.Bits[size_t(y) * size_t(s.W) + size_t(x)];
    return 0;
}

// Blue and red of a pixel in two 32-bit lanes, so one multiply weighs both.
inline uint64_t BlueRed(TColor32 p) { return (p & 0xFFu) | (uint64_t(p & 0xFF0000u) << 16); }

// Bilinear blend with 8-bit fractions. The weights of the four neighbours sum to 65536, and adding
// 32768 before the shift by 16 rounds to nearest. An X256 of 384 gives column 1 with fx 128, an
// even mix of columns 1 and 2.
inline TColor32 BlendAt(const TFastSection& s, int32_t X256, int32_t Y256)
{
    const int32_t x0 = X256 >> 8, y0 = Y256 >> 8;
    const uint32_t fx = uint32_t(X256 & 255), fy = uint32_t(Y256 & 255);
    TColor32 p00, p10, p01, p11;
    // With all four neighbours inside, they are read from the row directly; otherwise PixelAt
    // turns the ones outside black.
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < s.W && y0 + 1 < s.H) {
        const TColor32* row = s.Bits + size_t(y0) * size_t(s.W) + size_t(x0);
        p00 = row[0];
        p10 = row[1];
        p01 = row[s.W];
        p11 = row[s.W + 1];
    } else {
        p00 = PixelAt(s, x0, y0);
        p10 = PixelAt(s, x0 + 1, y0);
        p01 = PixelAt(s, x0, y0 + 1);
        p11 = PixelAt(s, x0 + 1, y0 + 1);
    }
    const uint32_t gx = 256 - fx, gy = 256 - fy;
    // Blue and red each fit in their 32-bit lane: 255 x 256 x 256 stays below 2^32.
    const uint64_t top = BlueRed(p00) * gx + BlueRed(p10) * fx;
    const uint64_t bottom = BlueRed(p01) * gx + BlueRed(p11) * fx;
    const uint64_t br = top * gy + bottom * fy + (uint64_t(32768) << 32 | 32768);
    const uint32_t gt = ((p00 >> 8) & 255) * gx + ((p10 >> 8) & 255) * fx;
    const uint32_t gb = ((p01 >> 8) & 255) * gx + ((p11 >> 8) & 255) * fx;
    const uint32_t g = (gt * gy + gb * fy + 32768) >> 16;
    // Blue is taken from bit 16 up and red from bit 48 up, and the result keeps the bitmap's byte
    // layout.
    return TColor32((br >> 16) & 255) | g << 8 | TColor32((br >> 48) & 255) << 16;
}

// The colour (red in the low byte) of section s at (x, y).
inline TColor Sample(const TFastSection& s, bool Exact, float x, float y)
{
    // Written as a negated test so that a NaN position also reads black.
    if (!(std::fabs(x) < FarOut && std::fabs(y) < FarOut))
        return 0;
    // Rounding is half to even, so 2.5 reads column 2 and 3.5 reads column 4.
    const float rx = RoundEvenF(x), ry = RoundEvenF(y);
    TColor32 p;
    // Only exact sampling of a fractional position blends; every other case reads the nearest
    // pixel.
    if (Exact && (rx != x || ry != y)) {
        double fx = x, fy = y;
        // A position inside the last column or row is pinned to it, so the blend does not take in
        // the black beyond the edge: with a W of 10, 9.3 reads as 9.
        if (s.W - 1 < fx && fx < s.W)
            fx = s.W - 1;
        if (s.H - 1 < fy && fy < s.H)
            fy = s.H - 1;
        p = BlendAt(s, int32_t(RoundEvenD(fx * 256)), int32_t(RoundEvenD(fy * 256)));
    } else {
        p = PixelAt(s, int32_t(rx), int32_t(ry));
    }
    return WinColor(p);
}

inline void PutRGB(TColor c, const uint8_t* Ord, uint8_t*& Out)
{
    // c holds red in its low byte, so ch is red, green, blue, picked by the order's indices.
    const uint8_t ch[3] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    Out[0] = ch[Ord[0]];
    Out[1] = ch[Ord[1]];
    Out[2] = ch[Ord[2]];
    Out += 3;
}

// Built per port for one frame. It writes lamps into the port's zeroed buffer, and Run returns the
// bytes per lamp that FinishBuffer uses for the pin-map groups.
class TExactEncoder {
public:
    TExactEncoder(TCom& Port, const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds)
        : P(Port), Kinds(Kinds), Sections(int(Bitmaps.size()))
    {
        if (Bitmaps.size() <= std::size(SecsInline)) {
            Secs = SecsInline;
        } else {
            SecsMore.resize(Bitmaps.size());
            Secs = SecsMore.data();
        }
        for (size_t s = 0; s < Bitmaps.size(); ++s) {
            if (const TBitmap32* b = Bitmaps[s]) {
                Secs[s].Bits = b->Bits();
                Secs[s].W = b->Width();
                Secs[s].H = b->Height();
            }
            Secs[s].Kind = Kinds[s];
        }
        Start = P.FBuffer.data();
        Len = P.FBuffer.size();
        Out = Start;
        // With no lamps Last is -1, so no walk writes anything.
        Last = P.Count() - 1;
        Items = P.List();
        Exact = P.FExactSampling;
        // XOR with this mask inverts each channel byte.
        Inv = P.FInvert ? 0xFFFFFFFFu : 0;
        Order = uint16_t(P.FColorOrder);
        Rgbw4 = size_t(P.PixelRGBWBytes(true));
        Rgbw1 = size_t(P.PixelRGBWBytes(false));
        // The copy modes write two samples per lamp, so they cover at most half the capacity in
        // lamps: a capacity of 100 with 80 lamps gives index 49, so 50 lamps.
        CopiedLast = std::min(Last, P.FCapacity / 2 - 1);
    }

    int32_t Run();

private:
    const TLnfData* Lamp(int i) const { return static_cast<const TLnfData*>(Items[i]); }
    // True while Bytes more still fit in the port buffer.
    bool Room(size_t Bytes) const { return size_t(Out - Start) + Bytes <= Len; }
    TColor At(int s, float x, float y) const { return Sample(Secs[size_t(s)], Exact, x, y); }

    // The RGBW width comes from the port, so it follows the port's white settings.
    size_t SampleBytes(TPixelRGBType k) const
    {
        switch (k) {
        case ptRGB: return 3;
        case ptRGBW: return Rgbw4;
        case ptRW:
        case ptRY: return 1;
        }
        return 0;
    }

    void WriteSample(int s, float x, float y, const uint8_t* Ord, uint16_t O, uint8_t*& To) const
    {
        switch (Secs[size_t(s)].Kind) {
        case ptRGB: PutRGB(At(s, x, y) ^ Inv, Ord, To); break;
        case ptRGBW: P.EncodePixelRGBW(At(s, x, y), O, true, To); break;
        case ptRW:
        case ptRY: *To++ = uint8_t(At(s, x, y) ^ Inv); break;
        }
    }

    // FirstOnly writes section 0 alone as three RGB bytes, whatever its kind.
    void WriteLamp(const TLnfData* p, uint16_t O, bool FirstOnly, uint8_t*& To) const
    {
        const uint8_t* ord = OrderOf(O);
        if (FirstOnly) {
            if (Sections >= 1)
                PutRGB(At(0, p->FExactX, p->FExactY) ^ Inv, ord, To);
            return;
        }
        for (int s = 0; s < Sections; ++s)
            WriteSample(s, p->FExactX, p->FExactY, ord, O, To);
    }

    void Copied(int s, const TLnfData* p, float& cx, float& cy) const
    {
        cx = p->FExactX;
        cy = p->FExactY;
        // Direction 1 takes the second sample half a width to the right; any other direction takes
        // it half a height down. The half is rounded down, so a width of 64 adds 32.
        if (P.FCopyDirection == 1)
            cx = float(double(cx) + Secs[size_t(s)].W / 2);
        else
            cy = float(double(cy) + Secs[size_t(s)].H / 2);
    }

    // Both samples of every section for the copy modes.
    void CopyLamps(size_t LampBytes)
    {
        const uint8_t* ord = OrderOf(Order);
        for (int i = 0; i <= CopiedLast && Room(LampBytes); ++i) {
            const TLnfData* p = Lamp(i);
            for (int s = 0; s < Sections; ++s) {
                float cx, cy;
                Copied(s, p, cx, cy);
                WriteSample(s, p->FExactX, p->FExactY, ord, Order, Out);
                WriteSample(s, cx, cy, ord, Order, Out);
            }
        }
    }

    void Walk(bool FirstOnly);
    bool WalkSpecial(int32_t Code, int& i, size_t& Produced, bool FirstOnly);
    void WalkSingleRGB();

    TCom& P;
    const TArrayofPixelRGBType& Kinds;
    const int Sections;
    // A show has a handful of layers: their sections fit here, so that
    // encoding a frame allocates nothing per port.
    TFastSection SecsInline[8];
    std::vector<TFastSection> SecsMore;
    TFastSection* Secs = nullptr;
    uint8_t* Start;
    size_t Len;
    uint8_t* Out;
    int Last;
    void* const* Items;
    bool Exact;
    uint32_t Inv;
    uint16_t Order;
    size_t Rgbw4, Rgbw1;
    int CopiedLast;
    int32_t Bpl = 0;
    std::vector<uint8_t> Scratch;
};

// A lamp coded for the first section only or for a pin-set group. Returns
// False when the walk ends here.
bool TExactEncoder::WalkSpecial(int32_t Code, int& i, size_t& Produced, bool FirstOnly)
{
    // Bit 1024 writes section 0 as RGB in the order given by the low four bits. Bit 32 makes the
    // lamp the first of a group led by pin set n.
    const uint16_t n = uint16_t(Code & 15);
    if (Code & 1024) {
        if (Sections >= 1 && Produced + 3 <= Len) {
            const TLnfData* p = Lamp(i);
            PutRGB(At(0, p->FExactX, p->FExactY) ^ Inv, OrderOf(n), Out);
            Produced += 3;
        }
        ++i;
        return true;
    }
    // A pin set that is missing or has no pixels skips just this lamp.
    if (ActivePinSets == nullptr || ActivePinSets->Count() <= n) {
        ++i;
        return true;
    }
    const TRGBData* set = ActivePinSets->Items(n);
    if (set->PixelCount == 0) {
        ++i;
        return true;
    }
    const size_t pins = set->PinMap.size();
    // A group that does not fit ends the whole walk. It needs more room than its pin count, not
    // just as much.
    if (Produced + pins >= Len)
        return false;
    const int g = set->PixelCount;
    // The group's lamps are rendered at Bpl bytes each into scratch; lamps past the last one leave
    // zeros.
    Scratch.assign(size_t(g) * size_t(Bpl), 0);
    uint8_t* to = Scratch.data();
    for (int t = 0; t < g && i + t <= Last; ++t)
        WriteLamp(Lamp(i + t), 0, FirstOnly, to);
    const size_t have = Scratch.size();
    for (uint8_t e : set->PinMap)
        *Out++ = e < have ? Scratch[e] : (e == 255 ? 0 : 255);
    Produced += pins;
    // Skips the group's lamps, possibly past Last, which then ends the loop.
    i += g;
    return true;
}

void TExactEncoder::Walk(bool FirstOnly)
{
    Bpl = FirstOnly ? 3 : PixelByteCount(Kinds);
    if (!FirstOnly && Sections == 1 && Secs[0].Kind == ptRGB) {
        WalkSingleRGB();
        return;
    }
    size_t produced = 0;
    for (int i = 0; i <= Last;) {
        // A code of -1 means the lamp takes the port's colour order.
        int32_t code = Lamp(i)->FCode;
        if (code == -1)
            code = P.FColorOrder;
        if (code & (1024 | 32)) {
            if (!WalkSpecial(code, i, produced, FirstOnly))
                return;
            continue;
        }
        // A lamp that does not fit is dropped, but the walk still visits every later lamp.
        if (produced + size_t(Bpl) <= Len) {
            WriteLamp(Lamp(i), uint16_t(code & 15), FirstOnly, Out);
            produced += size_t(Bpl);
        }
        ++i;
    }
}

// One RGB section: the case every plain show takes.
void TExactEncoder::WalkSingleRGB()
{
    const TFastSection& s = Secs[0];
    const int32_t portOrder = P.FColorOrder;
    size_t produced = 0;
    for (int i = 0; i <= Last;) {
        const TLnfData* p = Lamp(i);
        // Fetches the lamp eight ahead, since the lamps are reached through pointers.
        if (i + 8 <= Last)
            __builtin_prefetch(Lamp(i + 8));
        int32_t code = p->FCode;
        if (code == -1)
            code = portOrder;
        if (code & (1024 | 32)) {
            if (!WalkSpecial(code, i, produced, false))
                return;
            continue;
        }
        if (produced + 3 <= Len) {
            PutRGB(Sample(s, Exact, p->FExactX, p->FExactY) ^ Inv, OrderOf(uint16_t(code & 15)), Out);
            produced += 3;
        }
        ++i;
    }
}

// Copy directions 1 and 2 write two samples per lamp; any other non-zero direction writes nothing.
int32_t TExactEncoder::Run()
{
    const bool copies = P.FCopyDirection == 1 || P.FCopyDirection == 2;
    // Modes 0 and 2 write every section for each lamp.
    switch (P.FChannelMode) {
    case 0:
    case 2:
        Bpl = PixelByteCount(Kinds);
        if (P.FCopyDirection == 0) {
            Walk(false);
        } else if (copies) {
            size_t lampBytes = 0;
            for (int s = 0; s < Sections; ++s)
                lampBytes += 2 * SampleBytes(Secs[size_t(s)].Kind);
            CopyLamps(lampBytes);
        }
        break;

    case 1:
        // Mode 1 writes one byte per lamp for a single white or yellow section, and otherwise
        // writes section 0 as RGB only.
        if (Sections == 1 && (Secs[0].Kind == ptRW || Secs[0].Kind == ptRY)) {
            Bpl = 1;
            if (P.FCopyDirection == 0) {
                for (int i = 0; i <= Last && Room(1); ++i)
                    *Out++ = uint8_t(At(0, Lamp(i)->FExactX, Lamp(i)->FExactY) ^ Inv);
            } else if (copies) {
                for (int i = 0; i <= CopiedLast && Room(2); ++i) {
                    float cx, cy;
                    Copied(0, Lamp(i), cx, cy);
                    *Out++ = uint8_t(At(0, Lamp(i)->FExactX, Lamp(i)->FExactY) ^ Inv);
                    *Out++ = uint8_t(At(0, cx, cy) ^ Inv);
                }
            }
        } else if (Sections >= 1) {
            Bpl = 3;
            if (P.FCopyDirection == 0) {
                Walk(true);
            } else if (copies) {
                const uint8_t* ord = OrderOf(Order);
                for (int i = 0; i <= CopiedLast && Room(6); ++i) {
                    float cx, cy;
                    Copied(0, Lamp(i), cx, cy);
                    PutRGB(At(0, Lamp(i)->FExactX, Lamp(i)->FExactY) ^ Inv, ord, Out);
                    PutRGB(At(0, cx, cy) ^ Inv, ord, Out);
                }
            }
        }
        break;

    // Mode 3 writes only the white-style bytes: one per RW or RY section and the last lamp byte of
    // each RGBW section. Bpl counts one per such section, so with only RGB sections it stays 0.
    case 3: {
        size_t lampBytes = 0;
        for (int s = 0; s < Sections; ++s) {
            const TPixelRGBType k = Secs[size_t(s)].Kind;
            if (k == ptRGBW || k == ptRW || k == ptRY)
                ++Bpl;
            lampBytes += k == ptRGBW ? Rgbw1 : (k == ptRW || k == ptRY ? 1 : 0);
        }
        auto writeWY = [&](int s, float x, float y) {
            const TPixelRGBType k = Secs[size_t(s)].Kind;
            if (k == ptRGBW)
                P.EncodePixelRGBW(At(s, x, y), Order, false, Out);
            else if (k == ptRW || k == ptRY)
                *Out++ = uint8_t(At(s, x, y) ^ Inv);
        };
        if (P.FCopyDirection == 0) {
            for (int i = 0; i <= Last && Room(lampBytes); ++i)
                for (int s = 0; s < Sections; ++s)
                    writeWY(s, Lamp(i)->FExactX, Lamp(i)->FExactY);
        } else if (copies) {
            for (int i = 0; i <= CopiedLast && Room(2 * lampBytes); ++i)
                for (int s = 0; s < Sections; ++s) {
                    float cx, cy;
                    Copied(s, Lamp(i), cx, cy);
                    writeWY(s, Lamp(i)->FExactX, Lamp(i)->FExactY);
                    writeWY(s, cx, cy);
                }
        }
        break;
    }

    // Mode 4 writes the full lamp, then rotates its first four bytes so the fourth comes first: a,
    // b, c, d becomes d, a, b, c.
    case 4: {
        Bpl = PixelByteCount(Kinds);
        size_t lampBytes = 0;
        for (int s = 0; s < Sections; ++s)
            lampBytes += SampleBytes(Secs[size_t(s)].Kind);
        if (P.FCopyDirection == 0) {
            for (int i = 0; i <= Last && Room(lampBytes); ++i) {
                uint8_t* lamp = Out;
                WriteLamp(Lamp(i), Order, false, Out);
                // Only the first four bytes of a lamp rotate, even with more than one section.
                if (Bpl >= 4 && size_t(lamp - Start) + 4 <= Len) {
                    const uint8_t w = lamp[3];
                    lamp[3] = lamp[2];
                    lamp[2] = lamp[1];
                    lamp[1] = lamp[0];
                    lamp[0] = w;
                }
            }
        } else if (copies) {
            CopyLamps(2 * lampBytes);
        }
        break;
    }

    // Other modes write nothing and return 0, which FinishBuffer treats as no pin-map grouping.
    default: break;
    }
    return Bpl;
}

}  // namespace

void TCom::EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds, const TIntegerArray&)
{
    // Each section needs a bitmap pointer and a kind at the same index; the third array is not
    // read.
    if (Bitmaps.size() != Kinds.size())
        throw EInvalidOperation("Each section needs one bitmap and one pixel kind");
    EnsureBuffer();
    // The buffer is zeroed every frame, so bytes that no walk reaches go to FinishBuffer as 0.
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    TExactEncoder e(*this, Bitmaps, Kinds);
    const int32_t bpl = e.Run();
    // The pin map is applied only for three sections or fewer, and brightness always joins the
    // gamma tables.
    FinishBuffer(bpl, Bitmaps.size() <= 3, true);
}

}  // namespace glimora
