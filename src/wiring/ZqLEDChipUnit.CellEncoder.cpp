// The cell encoders: every lamp takes the colour of its grid cell in the
// frame. The plain forms follow the rules step by step; the fast forms read
// the frame bytes directly and fold the post-processing into one pass.
#include <algorithm>
#include <cstring>

#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// A cell outside the frame, or a frame without pixels, reads black.
TColor CellColor(const TFrameData* F, int32_t X, int32_t Y)
{
    // Inside takes the row first, so Y comes before X here and in GetPixelColor.
    if (F == nullptr || F->Bits == nullptr || !F->Inside(Y, X))
        return 0;
    return F->GetPixelColor(Y, X);
}

// The single channel of a W or Y section is the third stored byte.
uint8_t CellChannel(const TFrameData* F, int32_t X, int32_t Y)
{
    if (F == nullptr || F->Bits == nullptr || !F->Inside(Y, X))
        return 0;
    return F->GetPixelRGB(Y, X).R;
}

void CheckSections(size_t Frames, size_t Kinds)
{
    // Frames and kinds pair up by index; a mismatch throws before the buffer is touched.
    if (Frames != Kinds)
        throw EInvalidOperation("Each section needs one frame and one pixel kind");
}

// Each row gives, for output positions 0 to 2, which of a colour's three bytes goes there. Colour
// orders above 5 fall back to row 0.
constexpr uint8_t OrderIndex[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// A frame read straight from its bytes when it keeps them in the usual
// blue-green-red form, otherwise through its own decoder.
struct TFastFrame {
    const TFrameData* F = nullptr;
    const uint8_t* Bits = nullptr;
    int32_t W = 0;
    int32_t H = 0;
    bool Plain = false;

    explicit TFastFrame(const TFrameData* Frame) : F(Frame)
    {
        if (F != nullptr && F->Bits != nullptr && F->Width > 0 && F->Height > 0) {
            Bits = F->Bits;
            W = F->Width;
            H = F->Height;
            // Only frames decoded with BGRToColor are read byte by byte; any other decoder goes
            // through GetPixelColor.
            Plain = F->Decode == &BGRToColor;
        }
    }
    // The unsigned casts turn negative coordinates into huge values, so one comparison rejects
    // both sides. A frame without pixels has W and H of 0, so every cell reads black.
    bool Inside(int32_t X, int32_t Y) const { return uint32_t(X) < uint32_t(W) && uint32_t(Y) < uint32_t(H); }
    TColor Color(int32_t X, int32_t Y) const
    {
        if (!Inside(X, Y))
            return 0;
        if (Plain) {
            const uint8_t* p = Bits + (size_t(Y) * size_t(W) + size_t(X)) * 3;
            // Pixels are three bytes each, row-major, stored blue, green, red. Example: stored
            // bytes 10, 20, 30 give 0x0A141E.
            return TColor(p[2]) | TColor(p[1]) << 8 | TColor(p[0]) << 16;
        }
        return F->GetPixelColor(Y, X);
    }
    uint8_t Channel(int32_t X, int32_t Y) const
    {
        // The byte is read at offset 2 of the pixel, without checking Plain.
        return Inside(X, Y) ? Bits[(size_t(Y) * size_t(W) + size_t(X)) * 3 + 2] : 0;
    }
};

}  // namespace

// ---------------------------------------------------------------- plain forms

void TCom::EncodeFrameReference(const TFrameData& Frame)
{
    EnsureBuffer();
    // The buffer is zeroed so that bytes after the last lamp that fits stay zero.
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    uint8_t* out = FBuffer.data();
    uint8_t* const end = out + FBuffer.size();
    // The loop stops once fewer than three bytes remain, so a partial lamp is never written.
    for (int i = 0; i < Count() && end - out >= 3; ++i) {
        TColor c = CellColor(&Frame, Lamps(i)->FCellX, Lamps(i)->FCellY);
        // Inversion is applied before the colour order.
        WritePixelRGB(FInvert ? ~c : c, uint16_t(FColorOrder), out);
    }
    // Channels are remapped at three bytes per lamp before the gamma tables are applied.
    RemapChannels(FBuffer, 3);
    ApplyGammaTables(FBuffer);
}

void TCom::EncodeSectionsReference(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                   const TIntegerArray&)
{
    CheckSections(Frames.size(), Kinds.size());
    const int sections = int(Frames.size());
    EnsureBuffer();
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    uint8_t* const start = FBuffer.data();
    uint8_t* out = start;
    const size_t len = FBuffer.size();
    int32_t bpl = 0;
    const uint16_t order = uint16_t(FColorOrder);
    // room checks that a whole lamp's bytes fit before any of them is written.
    auto room = [&](size_t Bytes) { return size_t(out - start) + Bytes <= len; };
    auto inverted = [&](TColor c) { return FInvert ? ~c : c; };

    switch (FChannelMode) {
    case 0:
    case 2: {
        // bpl is what RemapChannels is given, while lampBytes bounds the loop. Example: kinds
        // {ptRGB, ptRW} give lampBytes 4.
        bpl = PixelByteCount(Kinds);
        size_t lampBytes = 0;
        for (TPixelRGBType k : Kinds)
            lampBytes += k == ptRGB ? 3 : k == ptRGBW ? size_t(PixelRGBWBytes(true)) : (k == ptRW || k == ptRY) ? 1 : 0;
        for (int i = 0; i < Count() && room(lampBytes); ++i) {
            const TLnfData* p = Lamps(i);
            for (int s = 0; s < sections; ++s) {
                const TFrameData* f = Frames[size_t(s)];
                switch (Kinds[size_t(s)]) {
                case ptRGB: WritePixelRGB(inverted(CellColor(f, p->FCellX, p->FCellY)), order, out); break;
                case ptRGBW: EncodePixelRGBW(CellColor(f, p->FCellX, p->FCellY), order, true, out); break;
                case ptRW:
                case ptRY: *out++ = uint8_t(inverted(CellChannel(f, p->FCellX, p->FCellY))); break;
                }
            }
        }
        break;
    }
    case 1:
        // Mode 1 encodes only the first section: one byte per lamp when it is W or Y, otherwise
        // three bytes, and it ignores any later sections.
        if (sections == 1 && (Kinds[0] == ptRW || Kinds[0] == ptRY)) {
            bpl = 1;
            for (int i = 0; i < Count() && room(1); ++i)
                *out++ = uint8_t(inverted(CellChannel(Frames[0], Lamps(i)->FCellX, Lamps(i)->FCellY)));
        } else if (sections >= 1) {
            bpl = 3;
            for (int i = 0; i < Count() && room(3); ++i)
                WritePixelRGB(inverted(CellColor(Frames[0], Lamps(i)->FCellX, Lamps(i)->FCellY)), order, out);
        }
        break;
    case 3: {
        // Mode 3 skips ptRGB sections, and bpl counts sections rather than bytes. Example: {ptRGB,
        // ptRGBW, ptRW} gives bpl 2 and lampBytes PixelRGBWBytes(false) + 1.
        size_t lampBytes = 0;
        for (TPixelRGBType k : Kinds) {
            if (k == ptRGBW || k == ptRW || k == ptRY)
                ++bpl;
            lampBytes += k == ptRGBW ? size_t(PixelRGBWBytes(false)) : (k == ptRW || k == ptRY) ? 1 : 0;
        }
        for (int i = 0; i < Count() && room(lampBytes); ++i) {
            const TLnfData* p = Lamps(i);
            for (int s = 0; s < sections; ++s) {
                const TFrameData* f = Frames[size_t(s)];
                switch (Kinds[size_t(s)]) {
                case ptRGBW: EncodePixelRGBW(CellColor(f, p->FCellX, p->FCellY), order, false, out); break;
                case ptRW:
                case ptRY: *out++ = uint8_t(inverted(CellChannel(f, p->FCellX, p->FCellY))); break;
                default: break;
                }
            }
        }
        break;
    }
    // Any other mode leaves the buffer all zero with bpl 0.
    default: break;
    }
    RemapChannels(FBuffer, bpl);
    ApplyGammaTables(FBuffer);
}

// ----------------------------------------------------------------- fast forms

void TCom::EncodeFrame(const TFrameData& Frame)
{
    EnsureBuffer();
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    const TFastFrame f(&Frame);
    // Order values above 5 fall back to the first permutation, as in the plain form.
    const uint8_t* ord = OrderIndex[uint16_t(FColorOrder) <= 5 ? uint16_t(FColorOrder) : 0];
    // XOR with 0xFFFFFF flips only the three colour bytes, the same low 24 bits that ~c gives in
    // the plain form.
    const TColor inv = FInvert ? 0xFFFFFFu : 0;
    uint8_t* out = FBuffer.data();
    // Only whole lamps are written: a 100-byte buffer takes 33 lamps, and its last byte stays
    // zero.
    const int n = std::min<int>(Count(), int(FBuffer.size() / 3));
    // The raw item array is indexed directly instead of calling Lamps(i) for each lamp.
    void* const* items = List();
    for (int i = 0; i < n; ++i, out += 3) {
        const TLnfData* p = static_cast<const TLnfData*>(items[i]);
        const TColor c = f.Color(p->FCellX, p->FCellY) ^ inv;
        // ch holds the colour's low, middle and high bytes, which the order row then picks from.
        const uint8_t ch[3] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
        out[0] = ch[ord[0]];
        out[1] = ch[ord[1]];
        out[2] = ch[ord[2]];
    }
    FinishBuffer(3, true, false);
}

void TCom::EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds, const TIntegerArray&)
{
    CheckSections(Frames.size(), Kinds.size());
    EnsureBuffer();
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    // Each frame is wrapped once per call, so the per-lamp reads skip the pointer and decoder
    // checks.
    std::vector<TFastFrame> frames;
    frames.reserve(Frames.size());
    for (const TFrameData* f : Frames)
        frames.emplace_back(f);
    const int sections = int(frames.size());
    const uint16_t order = uint16_t(FColorOrder);
    const uint8_t* ord = OrderIndex[order <= 5 ? order : 0];
    const TColor inv = FInvert ? 0xFFFFFFu : 0;
    uint8_t* const start = FBuffer.data();
    const size_t len = FBuffer.size();
    uint8_t* out = start;
    void* const* items = List();
    auto lamp = [&](int i) { return static_cast<const TLnfData*>(items[i]); };
    auto put = [&](TColor c) {
        const uint8_t ch[3] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
        out[0] = ch[ord[0]];
        out[1] = ch[ord[1]];
        out[2] = ch[ord[2]];
        out += 3;
    };
    // Lamps that fit whole, for a fixed number of bytes per lamp.
    auto fitting = [&](size_t LampBytes) {
        // A lamp size of zero, as with mode 3 and only ptRGB sections, lets every lamp through but
        // writes nothing. Example: 100 bytes at 4 per lamp gives 25 lamps.
        return LampBytes == 0 ? Count() : int(std::min<size_t>(size_t(Count()), len / LampBytes));
    };
    int32_t bpl = 0;

    switch (FChannelMode) {
    case 0:
    case 2: {
        bpl = PixelByteCount(Kinds);
        size_t lampBytes = 0;
        for (TPixelRGBType k : Kinds)
            lampBytes += k == ptRGB ? 3 : k == ptRGBW ? size_t(PixelRGBWBytes(true)) : (k == ptRW || k == ptRY) ? 1 : 0;
        const int n = fitting(lampBytes);
        for (int i = 0; i < n; ++i) {
            const TLnfData* p = lamp(i);
            for (int s = 0; s < sections; ++s) {
                const TFastFrame& f = frames[size_t(s)];
                switch (Kinds[size_t(s)]) {
                // put writes three bytes and moves out past them.
                case ptRGB: put(f.Color(p->FCellX, p->FCellY) ^ inv); break;
                case ptRGBW: EncodePixelRGBW(f.Color(p->FCellX, p->FCellY), order, true, out); break;
                case ptRW:
                case ptRY: *out++ = uint8_t(f.Channel(p->FCellX, p->FCellY) ^ inv); break;
                }
            }
        }
        break;
    }
    case 1:
        if (sections == 1 && (Kinds[0] == ptRW || Kinds[0] == ptRY)) {
            bpl = 1;
            const int n = fitting(1);
            for (int i = 0; i < n; ++i)
                *out++ = uint8_t(frames[0].Channel(lamp(i)->FCellX, lamp(i)->FCellY) ^ inv);
        } else if (sections >= 1) {
            bpl = 3;
            const int n = fitting(3);
            for (int i = 0; i < n; ++i)
                put(frames[0].Color(lamp(i)->FCellX, lamp(i)->FCellY) ^ inv);
        }
        break;
    case 3: {
        size_t lampBytes = 0;
        for (TPixelRGBType k : Kinds) {
            if (k == ptRGBW || k == ptRW || k == ptRY)
                ++bpl;
            lampBytes += k == ptRGBW ? size_t(PixelRGBWBytes(false)) : (k == ptRW || k == ptRY) ? 1 : 0;
        }
        const int n = fitting(lampBytes);
        for (int i = 0; i < n; ++i) {
            const TLnfData* p = lamp(i);
            for (int s = 0; s < sections; ++s) {
                const TFastFrame& f = frames[size_t(s)];
                switch (Kinds[size_t(s)]) {
                case ptRGBW: EncodePixelRGBW(f.Color(p->FCellX, p->FCellY), order, false, out); break;
                case ptRW:
                case ptRY: *out++ = uint8_t(f.Channel(p->FCellX, p->FCellY) ^ inv); break;
                default: break;
                }
            }
        }
        break;
    }
    default: break;
    }
    // bpl is worked out the same way as in EncodeSectionsReference, so both forms finish with the
    // same bytes per lamp.
    FinishBuffer(bpl, true, false);
}

}  // namespace glimora

namespace glimora {

void TLEDControl::EncodeAllFrames(TStream& Stream)
{
    // Without a frame source nothing is written to the stream.
    if (FFrameSource == nullptr)
        return;
    for (int i = 0; i < FFrameSource->Count(); ++i) {
        // A slot without a frame still takes its place in the data, as black.
        if (const TFrameData* f = FFrameSource->GetFrame(i)) {
            EncodeFrame(*f, Stream);
        } else {
            // Passing an empty frame keeps the number of frames written equal to the source's
            // count.
            const TFrameData empty(0, 0);
            EncodeFrame(empty, Stream);
        }
    }
}

}  // namespace glimora
