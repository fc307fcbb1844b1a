// The plain form of the SD-output encoder: every step as the rules give it,
// one lamp and one byte at a time. The fast form is checked against it.
#include <algorithm>
#include <cmath>

#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// Coordinates this far out lie outside any bitmap; they read black before
// any conversion to an integer could overflow.
constexpr double FarOut = 1048576.0;

// Returns 0 (black) for a null bitmap or any coordinate outside it; the narrowing to int32_t
// happens only after the range check, so it never truncates.
TColor32 PixelOrBlack(const TBitmap32* B, int64_t X, int64_t Y)
{
    if (B == nullptr || X < 0 || Y < 0 || X >= B->Width() || Y >= B->Height())
        return 0;
    return B->Pixel(int32_t(X), int32_t(Y));
}

// The four pixels around a 24.8 fixed-point position blended with 8-bit
// weights; pixels outside the bitmap count as black.
TColor32 BlendAt(const TBitmap32* B, int64_t X256, int64_t Y256)
{
    // The shift rounds toward minus infinity, and the mask keeps the fraction. For example, X256 =
    // 640 gives x0 = 2 and fx = 128, halfway between columns 2 and 3. X256 = -1 gives x0 = -1 and
    // fx = 255.
    const int64_t x0 = X256 >> 8, y0 = Y256 >> 8;
    const uint32_t fx = uint32_t(X256 & 255), fy = uint32_t(Y256 & 255);
    const TColor32 p00 = PixelOrBlack(B, x0, y0), p10 = PixelOrBlack(B, x0 + 1, y0);
    const TColor32 p01 = PixelOrBlack(B, x0, y0 + 1), p11 = PixelOrBlack(B, x0 + 1, y0 + 1);
    TColor32 result = 0;
    // Each of the four 8-bit lanes of the packed colour is blended on its own, the top byte
    // included.
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](TColor32 p) { return (p >> shift) & 255; };
        uint32_t top = c(p00) * (256 - fx) + c(p10) * fx;
        uint32_t bottom = c(p01) * (256 - fx) + c(p11) * fx;
        // Each weight pair sums to 256, so the sum fits in 32 bits, and adding 32768 rounds to
        // nearest before dividing by 65536. For example, 255 and 0 with fx = 128 and fy = 0 give
        // top = 32640, and (32640 * 256 + 32768) >> 16 = 128.
        uint32_t v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
        result |= v << shift;
    }
    return result;
}

// Holds references to the caller's arrays, so it must not outlive them; a null bitmap entry
// reports width and height 0.
struct TExactSections {
    const TBitmapArray& Bitmaps;
    const TArrayofPixelRGBType& Kinds;
    int Count() const { return int(Bitmaps.size()); }
    int32_t Width(int s) const { return Bitmaps[size_t(s)] ? Bitmaps[size_t(s)]->Width() : 0; }
    int32_t Height(int s) const { return Bitmaps[size_t(s)] ? Bitmaps[size_t(s)]->Height() : 0; }
};

}  // namespace

// Fills FBuffer lamp by lamp in a layout chosen by FChannelMode and FCopyDirection, then runs
// channel remapping, gamma and brightness over the whole buffer.
void TCom::EncodeSectionsExactReference(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                        const TIntegerArray&)
{
    // Rejects mismatched arrays before the buffer is touched.
    if (Bitmaps.size() != Kinds.size())
        throw EInvalidOperation("Each section needs one bitmap and one pixel kind");
    const TExactSections sec{Bitmaps, Kinds};
    const int sections = sec.Count();

    EnsureBuffer();
    // Zeroing first means bytes for lamps skipped for lack of room, and the unused tail, reach the
    // gamma and brightness steps as zeros.
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    uint8_t* const start = FBuffer.data();
    const size_t len = FBuffer.size();
    uint8_t* out = start;
    // With no lamps, last is -1 and every lamp loop runs zero times.
    const int last = Count() - 1;
    // Bytes per lamp, set by whichever mode runs and later handed to RemapChannels.
    int32_t bpl = 0;
    const uint16_t order = uint16_t(FColorOrder);
    // True when Bytes more bytes fit after out; the fixed-size loops stop at the first lamp that
    // does not fit whole.
    auto room = [&](size_t Bytes) { return size_t(out - start) + Bytes <= len; };

    // The colour of section s at (x, y).
    auto sample = [&](int s, float x, float y) -> TColor {
        const TBitmap32* b = Bitmaps[size_t(s)];
        const int32_t w = sec.Width(s), h = sec.Height(s);
        TColor32 p;
        // Blending is used only when a coordinate has a fractional part; whole-number positions
        // read one pixel directly.
        if (FExactSampling && (x != std::trunc(x) || y != std::trunc(y))) {
            double fx = x, fy = y;
            // A position inside the last pixel is pulled back onto it, so the blend does not mix
            // in black from beyond the edge. For example, w = 10 and x = 9.5 gives 9.
            if (w - 1 < fx && fx < w)
                fx = w - 1;
            if (h - 1 < fy && fy < h)
                fy = h - 1;
            // Written as a negated test so that NaN coordinates also read black.
            if (!(std::fabs(fx) < FarOut && std::fabs(fy) < FarOut))
                p = 0;
            else
                p = BlendAt(b, Round(fx * 256), Round(fy * 256));
        } else if (!(std::fabs(x) < FarOut && std::fabs(y) < FarOut)) {
            p = 0;
        } else {
            p = PixelOrBlack(b, Round(x), Round(y));
        }
        return WinColor(p);
    };
    auto inverted = [&](TColor c) { return FInvert ? ~c : c; };
    // Bytes one sample of a kind occupies: RGB 3, RW and RY 1, RGBW whatever PixelRGBWBytes(true)
    // gives.
    auto sampleBytes = [&](TPixelRGBType k) -> size_t {
        switch (k) {
        case ptRGB: return 3;
        case ptRGBW: return size_t(PixelRGBWBytes(true));
        case ptRW:
        case ptRY: return 1;
        }
        return 0;
    };
    // Advances to by the bytes written; RW and RY keep only the low byte of the possibly inverted
    // colour.
    auto writeSample = [&](int s, TPixelRGBType k, float x, float y, uint16_t o, uint8_t*& to) {
        TColor c = sample(s, x, y);
        switch (k) {
        case ptRGB: WritePixelRGB(inverted(c), o, to); break;
        case ptRGBW: EncodePixelRGBW(c, o, true, to); break;
        case ptRW:
        case ptRY: *to++ = uint8_t(inverted(c)); break;
        }
    };
    // The second position of a lamp in the copy modes: the other half of the frame.
    auto copied = [&](int s, float x, float y, float& cx, float& cy) {
        // Direction 1 shifts x by half the section width; any other direction shifts y by half the
        // height. Both use integer halves, so width 65 adds 32 and x = 3 becomes 35.
        cx = x;
        cy = y;
        if (FCopyDirection == 1)
            cx = float(double(x) + sec.Width(s) / 2);
        else
            cy = float(double(y) + sec.Height(s) / 2);
    };
    // In copy modes each lamp fills two positions, so only the first FCapacity / 2 lamps are
    // written; FCapacity 100 gives indices 0 to 49.
    const int copiedLast = std::min(last, FCapacity / 2 - 1);

    // Writes lamp i in order o, section by section or from section 0 only.
    auto writeLamp = [&](int i, uint16_t o, bool firstOnly, uint8_t*& to) {
        const TLnfData* p = Lamps(i);
        if (firstOnly) {
            if (sections >= 1)
                writeSample(0, ptRGB, p->FExactX, p->FExactY, o, to);
        } else {
            for (int s = 0; s < sections; ++s)
                writeSample(s, Kinds[size_t(s)], p->FExactX, p->FExactY, o, to);
        }
    };

    // A lamp code of -1 falls back to FColorOrder, and its low 4 bits are either the colour order
    // or a pin-set index. Bit 1024 is tested before bit 32, so a code with both is treated as a
    // single RGB lamp.
    auto lampWalk = [&](bool firstOnly) {
        bpl = firstOnly ? 3 : PixelByteCount(Kinds);
        size_t produced = 0;
        int i = 0;
        while (i <= last) {
            int32_t code = Lamps(i)->FCode;
            if (code == -1)
                code = FColorOrder;
            const uint16_t n = uint16_t(code & 15);
            // Such a lamp always takes 3 bytes from section 0, whatever bpl is.
            if (code & 1024) {
                if (sections >= 1 && produced + 3 <= len) {
                    const TLnfData* p = Lamps(i);
                    writeSample(0, ptRGB, p->FExactX, p->FExactY, n, out);
                    produced += 3;
                }
                ++i;
            } else if (code & 32) {
                // A pin-set index with no matching set skips the lamp without writing anything.
                if (ActivePinSets == nullptr || ActivePinSets->Count() <= n) {
                    ++i;
                    continue;
                }
                const TRGBData* set = ActivePinSets->Items(n);
                // A group of no lamps would never move the walk on.
                if (set->PixelCount == 0) {
                    ++i;
                    continue;
                }
                // Unlike the other branches, a group that would reach or pass the end stops the
                // whole walk, so no later lamp is written.
                if (produced + size_t(set->PinCount()) >= len)
                    break;
                // The g lamps are rendered in order 0 into zeroed scratch of g * bpl bytes; lamps
                // beyond last leave their bytes at 0.
                const int g = set->PixelCount;
                std::vector<uint8_t> scratch(size_t(g) * size_t(bpl), 0);
                uint8_t* to = scratch.data();
                for (int t = 0; t < g && i + t <= last; ++t)
                    writeLamp(i + t, 0, firstOnly, to);
                // Each map entry picks a scratch byte; 255 writes 0, and any other out-of-range
                // entry writes 255. For example, with g = 2 and bpl = 3, entry 4 is byte 1 of the
                // second lamp and entry 7 gives 255.
                for (uint8_t e : set->PinMap) {
                    uint8_t v;
                    if (e < scratch.size())
                        v = scratch[e];
                    else if (e == 255)
                        v = 0;
                    else
                        v = 255;
                    *out++ = v;
                }
                produced += size_t(set->PinCount());
                // The whole group is consumed at once, so its lamps are not visited again one by
                // one.
                i += g;
            } else {
                // A lamp that does not fit is skipped, but the walk goes on, so later 3-byte lamps
                // may still fit.
                if (produced + size_t(bpl) <= len) {
                    writeLamp(i, n, firstOnly, out);
                    produced += size_t(bpl);
                }
                ++i;
            }
        }
    };

    switch (FChannelMode) {
    case 0:
    case 2:
        bpl = PixelByteCount(Kinds);
        if (FCopyDirection == 0) {
            lampWalk(false);
        } else if (FCopyDirection == 1 || FCopyDirection == 2) {
            // Every section contributes two samples per lamp: its own position and the copied one.
            size_t lampBytes = 0;
            for (int s = 0; s < sections; ++s)
                lampBytes += 2 * sampleBytes(Kinds[size_t(s)]);
            for (int i = 0; i <= copiedLast && room(lampBytes); ++i) {
                const TLnfData* p = Lamps(i);
                for (int s = 0; s < sections; ++s) {
                    float cx, cy;
                    copied(s, p->FExactX, p->FExactY, cx, cy);
                    // The two samples of a section are interleaved, own position first, before the
                    // next section is written.
                    writeSample(s, Kinds[size_t(s)], p->FExactX, p->FExactY, order, out);
                    writeSample(s, Kinds[size_t(s)], cx, cy, order, out);
                }
            }
        }
        break;

    case 1:
        // A single white-only section packs one byte per lamp.
        if (sections == 1 && (Kinds[0] == ptRW || Kinds[0] == ptRY)) {
            bpl = 1;
            auto white = [&](float x, float y) { *out++ = uint8_t(inverted(sample(0, x, y))); };
            if (FCopyDirection == 0) {
                for (int i = 0; i <= last && room(1); ++i)
                    white(Lamps(i)->FExactX, Lamps(i)->FExactY);
            } else if (FCopyDirection == 1 || FCopyDirection == 2) {
                for (int i = 0; i <= copiedLast && room(2); ++i) {
                    const TLnfData* p = Lamps(i);
                    float cx, cy;
                    copied(0, p->FExactX, p->FExactY, cx, cy);
                    white(p->FExactX, p->FExactY);
                    white(cx, cy);
                }
            }
        } else if (sections >= 1) {
            // Otherwise only section 0 is sent, as 3 RGB bytes per lamp.
            bpl = 3;
            if (FCopyDirection == 0) {
                lampWalk(true);
            } else if (FCopyDirection == 1 || FCopyDirection == 2) {
                for (int i = 0; i <= copiedLast && room(6); ++i) {
                    const TLnfData* p = Lamps(i);
                    float cx, cy;
                    copied(0, p->FExactX, p->FExactY, cx, cy);
                    WritePixelRGB(inverted(sample(0, p->FExactX, p->FExactY)), order, out);
                    WritePixelRGB(inverted(sample(0, cx, cy)), order, out);
                }
            }
        }
        break;

    // Mode 3 writes only RGBW, RW and RY sections and skips RGB ones. Here bpl counts those
    // sections, not bytes: kinds RGB, RGBW, RW give bpl 2 and lampBytes PixelRGBWBytes(false) + 1.
    case 3: {
        size_t lampBytes = 0;
        for (int s = 0; s < sections; ++s) {
            TPixelRGBType k = Kinds[size_t(s)];
            if (k == ptRGBW || k == ptRW || k == ptRY)
                ++bpl;
            if (k == ptRGBW)
                lampBytes += size_t(PixelRGBWBytes(false));
            else if (k == ptRW || k == ptRY)
                lampBytes += 1;
        }
        auto writeWY = [&](int s, float x, float y) {
            TPixelRGBType k = Kinds[size_t(s)];
            if (k == ptRGBW)
                EncodePixelRGBW(sample(s, x, y), order, false, out);
            else if (k == ptRW || k == ptRY)
                *out++ = uint8_t(inverted(sample(s, x, y)));
        };
        if (FCopyDirection == 0) {
            for (int i = 0; i <= last && room(lampBytes); ++i)
                for (int s = 0; s < sections; ++s)
                    writeWY(s, Lamps(i)->FExactX, Lamps(i)->FExactY);
        } else if (FCopyDirection == 1 || FCopyDirection == 2) {
            for (int i = 0; i <= copiedLast && room(2 * lampBytes); ++i) {
                const TLnfData* p = Lamps(i);
                for (int s = 0; s < sections; ++s) {
                    float cx, cy;
                    copied(s, p->FExactX, p->FExactY, cx, cy);
                    writeWY(s, p->FExactX, p->FExactY);
                    writeWY(s, cx, cy);
                }
            }
        }
        break;
    }

    case 4: {
        bpl = PixelByteCount(Kinds);
        size_t lampBytes = 0;
        for (int s = 0; s < sections; ++s)
            lampBytes += sampleBytes(Kinds[size_t(s)]);
        if (FCopyDirection == 0) {
            for (int i = 0; i <= last && room(lampBytes); ++i) {
                uint8_t* lamp = out;
                writeLamp(i, order, false, out);
                // The white byte of a W-last lamp moves to the front.
                if (bpl >= 4 && size_t(lamp - start) + 4 <= len)
                    std::rotate(lamp, lamp + 3, lamp + 4);
            }
        } else if (FCopyDirection == 1 || FCopyDirection == 2) {
            for (int i = 0; i <= copiedLast && room(2 * lampBytes); ++i) {
                const TLnfData* p = Lamps(i);
                for (int s = 0; s < sections; ++s) {
                    float cx, cy;
                    copied(s, p->FExactX, p->FExactY, cx, cy);
                    writeSample(s, Kinds[size_t(s)], p->FExactX, p->FExactY, order, out);
                    writeSample(s, Kinds[size_t(s)], cx, cy, order, out);
                }
            }
        }
        break;
    }

    default: break;
    }

    // Remapping uses the bpl left by the mode that ran and applies only up to three sections;
    // gamma and brightness always run over the full buffer.
    if (sections <= 3)
        RemapChannels(FBuffer, bpl);
    ApplyGammaTables(FBuffer);
    ApplyBrightness(FBuffer);
}

}  // namespace glimora
