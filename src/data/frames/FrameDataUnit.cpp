/*
 * Stores a frame as Height rows of Width pixels, three bytes each in blue, green, red order, in a
 * buffer the frame either owns or only views. Pixel reads and writes are bounds-checked, and
 * colours pass through Encode and Decode, which SetPixelMode switches between full and halved
 * bytes. Drawing clips the target rectangle to the frame in 64 bits, maps each target pixel back
 * to a source pixel and combines the two by a blend mode. BlitFrame copies rectangles under the
 * source's DrawMode, ChannelMask and ColorKey. Streams, DIB rows and 32-bit bitmaps each convert
 * to and from this byte layout, and PumpMessages calls a settable hook at most once per 200 ticks.
 */
#include "data/frames/FrameDataUnit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/Ticks.h"

namespace glimora {

namespace {

// Mode 0 stores red, green, blue in that order, each halved, so the low bit is lost: 255 is stored
// as 127 and decoded as 254.
void EncodeHalved(TColor Color, uint8_t* Bytes)
{
    Bytes[0] = uint8_t(GetRValue(Color) >> 1);
    Bytes[1] = uint8_t(GetGValue(Color) >> 1);
    Bytes[2] = uint8_t(GetBValue(Color) >> 1);
}

TColor DecodeDoubled(const uint8_t* Bytes)
{
    return RGB(uint8_t(Bytes[0] << 1), uint8_t(Bytes[1] << 1), uint8_t(Bytes[2] << 1));
}

// Clipping works in 64 bits so that rectangles anywhere in the 32-bit plane
// cannot overflow on the way.
struct TClip {
    // Bounds are half-open; the clip is Empty when either span has no extent.
    int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
};

TClip ClipTo(const TRect& R, const TFrameData& F)
{
    // A view without its buffer has nothing to read or write.
    int64_t w = F.Bits ? std::max(F.Width, 0) : 0;
    int64_t h = F.Bits ? std::max(F.Height, 0) : 0;
    // The result is R intersected with 0..width by 0..height: R (-5,2,20,8) on a 10x6 frame gives
    // (0,2,10,6).
    return TClip{std::max<int64_t>(R.Left, 0), std::max<int64_t>(R.Top, 0), std::min<int64_t>(R.Right, w),
                 std::min<int64_t>(R.Bottom, h)};
}

inline uint8_t* PixelAt(const TFrameData& F, int64_t Y, int64_t X)
{
    // There is no bounds check here; callers pass only points that HasPixel or ClipTo allowed.
    return F.Bits + (size_t(Y) * size_t(F.Width) + size_t(X)) * 3;
}

inline bool HasPixel(const TFrameData& F, int64_t Y, int64_t X)
{
    return F.Bits != nullptr && Y >= 0 && Y < F.Height && X >= 0 && X < F.Width;
}

inline void Blend(uint8_t* T, const uint8_t* S, int Mode, const uint8_t* KeyBytes)
{
    // Mode 0 copies, 1 keeps the brighter byte per channel and 2 the darker, 3 blackens the target
    // wherever the source is black, and 4 copies unless the source equals the key. Any other mode
    // leaves the target as it is.
    switch (Mode) {
    case 0:
        T[0] = S[0], T[1] = S[1], T[2] = S[2];
        break;
    case 1:
        for (int k = 0; k < 3; ++k)
            T[k] = std::max(T[k], S[k]);
        break;
    case 2:
        for (int k = 0; k < 3; ++k)
            T[k] = std::min(T[k], S[k]);
        break;
    case 3:
        if (S[0] == 0 && S[1] == 0 && S[2] == 0)
            T[0] = T[1] = T[2] = 0;
        break;
    case 4:
        if (!(S[0] == KeyBytes[0] && S[1] == KeyBytes[1] && S[2] == KeyBytes[2]))
            T[0] = S[0], T[1] = S[1], T[2] = S[2];
        break;
    default:
        break;
    }
}

// Draws Source over the part of R inside Target; SrcOf maps a target pixel to
// its source pixel, and source pixels outside Source are left out.
template <class TMap>
void DrawOver(TFrameData& Target, const TFrameData* Source, const TRect& R, int Mode, TColor Key, TMap SrcOf)
{
    // The key is converted once per draw. Where the mapping points outside Source, the target
    // pixel is left unchanged.
    if (Source != nullptr) {
        uint8_t key[3];
        ColorToBGR(Key, key);
        TClip c = ClipTo(R, Target);
        for (int64_t y = c.Top; y < c.Bottom; ++y)
            for (int64_t x = c.Left; x < c.Right; ++x) {
                int64_t sy, sx;
                SrcOf(y, x, sy, sx);
                if (HasPixel(*Source, sy, sx))
                    Blend(PixelAt(Target, y, x), PixelAt(*Source, sy, sx), Mode, key);
            }
    }
    // Target is marked changed even when Source is null or no pixel was inside.
    Target.Changed();
}

// Writes raw source pixels (black outside Source) into the part of R inside
// Target.
template <class TMap>
void PasteOver(TFrameData& Target, const TFrameData* Source, const TRect& R, TMap SrcOf)
{
    if (Source != nullptr) {
        TClip c = ClipTo(R, Target);
        for (int64_t y = c.Top; y < c.Bottom; ++y)
            for (int64_t x = c.Left; x < c.Right; ++x) {
                int64_t sy, sx;
                SrcOf(y, x, sy, sx);
                uint8_t* t = PixelAt(Target, y, x);
                // Unlike DrawOver, a target pixel with no matching source pixel becomes black.
                if (HasPixel(*Source, sy, sx)) {
                    const uint8_t* s = PixelAt(*Source, sy, sx);
                    t[0] = s[0], t[1] = s[1], t[2] = s[2];
                } else {
                    t[0] = t[1] = t[2] = 0;
                }
            }
    }
    Target.Changed();
}

}  // namespace

// ------------------------------------------------------------------- frame

TFrameData::TFrameData(int32_t AHeight, int32_t AWidth)
{
    // Both calls select the BGR coders; PixelMode ends as 2.
    Reallocate(AHeight, AWidth);
    SetPixelMode(1);
    SetPixelMode(2);
}

// A view never frees its Bits in the destructor, and Reallocate refuses to change its size.
TFrameData::TFrameData(int32_t AHeight, int32_t AWidth, NoBuffer) : Width(AWidth), Height(AHeight), OwnsBuffer(false)
{
    SetPixelMode(1);
    SetPixelMode(2);
}

TFrameData* TFrameData::CreateEx(int32_t AHeight, int32_t AWidth, bool OwnsBuffer)
{
    if (OwnsBuffer)
        return new TFrameData(AHeight, AWidth);
    return new TFrameData(AHeight, AWidth, NoBuffer{});
}

TFrameData::~TFrameData()
{
    // Only owned buffers are freed.
    if (OwnsBuffer && Bits != nullptr)
        std::free(Bits);
    Bits = nullptr;
    SourceRecord = nullptr;
}

void TFrameData::Reallocate(int32_t AHeight, int32_t AWidth)
{
    // Sizes below 1 become 0.
    const int32_t h = AHeight >= 1 ? AHeight : 0;
    const int32_t w = AWidth >= 1 ? AWidth : 0;
    if (!OwnsBuffer) {
        // The owner of a view's buffer sized it; growing it here would write
        // past that buffer.
        if (h == Height && w == Width)
            return;
        throw EInvalidOperation("A frame view cannot be resized");
    }
    // oldBytes is measured before Height and Width change, so it reflects the old size.
    const size_t oldBytes = ByteSize();
    const size_t newBytes = size_t(h) * size_t(w) * 3;
    if (!FrameSizeFits(w, h))
        throw EOutOfMemory(SOutOfMemory);
    // A zero area frees the buffer and leaves Bits null.
    if (newBytes == 0) {
        std::free(Bits);
        Bits = nullptr;
    } else if (newBytes != oldBytes || Bits == nullptr) {
        // realloc keeps the leading bytes and, on failure, the old buffer, so Bits stays valid
        // when this throws. An equal byte count skips it: 4x2 to 2x4 keeps all 24 bytes in place.
        // Going from 2x2 to 3x3 keeps the first 12 bytes and blackens the other 15.
        void* p = std::realloc(Bits, newBytes);
        if (p == nullptr)
            throw EOutOfMemory(SOutOfMemory);
        Bits = static_cast<uint8_t*>(p);
        // Rows are not re-laid for a new width, but the new tail starts black
        // rather than with whatever the allocator left there.
        if (newBytes > oldBytes)
            std::memset(Bits + oldBytes, 0, newBytes - oldBytes);
    }
    Height = h;
    Width = w;
}

void TFrameData::Assign(const TFrameData& Source)
{
    // Copying a frame into itself only marks it changed. A source without a buffer yields black
    // pixels of its size, and a view of another size throws in Reallocate.
    if (&Source != this) {
        Reallocate(Source.Height, Source.Width);
        if (Bits != nullptr) {
            if (Source.Bits != nullptr)
                std::memcpy(Bits, Source.Bits, ByteSize());
            else
                std::memset(Bits, 0, ByteSize());
        }
    }
    Changed();
}

TFrameData* TFrameData::Clone() const
{
    // Starts from an empty owned frame and deletes it if Assign throws.
    auto* f = new TFrameData(0, 0);
    try {
        f->Assign(*this);
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

// The width comes first here but the height comes first in Reallocate and the constructors.
void TFrameData::SetSize(int32_t AWidth, int32_t AHeight) { Reallocate(AHeight, AWidth); }

void TFrameData::SetWidth(int32_t W)
{
    // Only a real change reallocates, and existing bytes stay in place rather than being re-laid
    // into rows of the new width.
    if (W != Width)
        Reallocate(Height, W);
}

void TFrameData::SetHeight(int32_t H)
{
    if (H != Height)
        Reallocate(H, Width);
}

bool TFrameData::IsEmpty() const { return Bits == nullptr || Height <= 0 || Width <= 0; }

void TFrameData::SetPixelMode(uint8_t Mode)
{
    // Mode 0 selects the halved red-green-blue coders; every other value selects full
    // blue-green-red bytes.
    if (Mode == 0) {
        Encode = EncodeHalved;
        Decode = DecodeDoubled;
    } else {
        Encode = ColorToBGR;
        Decode = BGRToColor;
    }
    PixelMode = Mode;
}

TFrameData* TFrameData::Changed()
{
    // Returns this so the call can be chained.
    Modified = true;
    return this;
}

// ------------------------------------------------------------------ pixels

void TFrameData::GetPixelRGB(int32_t Y, int32_t X, TRGBBytes& RGB) const
{
    // Outside the frame, or without a buffer, the result is a value-initialised TRGBBytes.
    if (HasPixel(*this, Y, X)) {
        const uint8_t* p = PixelAt(*this, Y, X);
        RGB = TRGBBytes{p[0], p[1], p[2]};
    } else {
        RGB = TRGBBytes{};
    }
}

TRGBBytes TFrameData::GetPixelRGB(int32_t Y, int32_t X) const
{
    TRGBBytes v;
    GetPixelRGB(Y, X, v);
    return v;
}

void TFrameData::SetPixelRGB(int32_t Y, int32_t X, const TRGBBytes& RGB)
{
    if (!HasPixel(*this, Y, X))
        return;
    uint8_t* p = PixelAt(*this, Y, X);
    // Stored bytes are blue, green, red whatever the pixel mode.
    p[0] = RGB.B, p[1] = RGB.G, p[2] = RGB.R;
    Modified = true;
}

TColor TFrameData::GetPixelColor(int32_t Y, int32_t X) const
{
    // Callers are meant to stay inside; outside reads as black instead of
    // reading someone else's memory.
    if (!HasPixel(*this, Y, X)) {
        const uint8_t zero[3] = {0, 0, 0};
        // Zero bytes decode to black under both coders.
        return Decode(zero);
    }
    return Decode(PixelAt(*this, Y, X));
}

void TFrameData::SetPixelColor(int32_t Y, int32_t X, TColor Color)
{
    if (!HasPixel(*this, Y, X))
        return;
    // Goes through Encode, so in mode 0 the stored bytes are halved.
    Encode(Color, PixelAt(*this, Y, X));
    Changed();
}

void TFrameData::GetBoundsRect(TRect& R) const { R = TRect{0, 0, Width, Height}; }

// ------------------------------------------------------ frame and rectangles

void TFrameData::Clear()
{
    // Zero bytes are black.
    if (Bits != nullptr)
        std::memset(Bits, 0, ByteSize());
    Changed();
}

void TFrameData::Fill(TColor Color)
{
    // FillRect already marks the frame changed; this call repeats that.
    FillRect(BoundsRect(), Color);
    Changed();
}

void TFrameData::FillRect(const TRect& R, TColor Color)
{
    // The colour is encoded in the current pixel mode before any check.
    uint8_t px[3];
    Encode(Color, px);
    // A rectangle with no height returns before Changed, while one left with no width after
    // clipping still marks the frame.
    if (R.Bottom <= R.Top)
        return;
    TClip c = ClipTo(R, *this);
    if (!c.Empty()) {
        const size_t segBytes = size_t(c.Right - c.Left) * 3;
        uint8_t* first = PixelAt(*this, c.Top, c.Left);
        // The first clipped row is filled pixel by pixel, and later rows are copied from it. For
        // example, R (2,1,5,4) sets three pixels in row 1 and copies those 9 bytes into rows 2 and
        // 3.
        for (int64_t x = c.Left; x < c.Right; ++x) {
            uint8_t* p = PixelAt(*this, c.Top, x);
            p[0] = px[0], p[1] = px[1], p[2] = px[2];
        }
        for (int64_t y = c.Top + 1; y < c.Bottom; ++y)
            std::memcpy(PixelAt(*this, y, c.Left), first, segBytes);
    }
    Changed();
}

void TFrameData::FlipVertical() { FlipVerticalRect(BoundsRect()); }

void TFrameData::FlipHorizontal() { FlipHorizontalRect(BoundsRect()); }

void TFrameData::FlipVerticalRect(const TRect& R)
{
    TClip c = ClipTo(R, *this);
    if (!c.Empty()) {
        const size_t segBytes = size_t(c.Right - c.Left) * 3;
        std::vector<uint8_t> tmp(segBytes);
        // Swaps row segments from the outside in, and an odd middle row stays put: 5 rows swap row
        // 0 with 4 and row 1 with 3.
        const int64_t half = (c.Bottom - c.Top) / 2;
        for (int64_t i = 0; i < half; ++i) {
            uint8_t* a = PixelAt(*this, c.Top + i, c.Left);
            uint8_t* b = PixelAt(*this, c.Bottom - 1 - i, c.Left);
            std::memcpy(tmp.data(), a, segBytes);
            std::memcpy(a, b, segBytes);
            std::memcpy(b, tmp.data(), segBytes);
        }
    }
    Changed();
}

void TFrameData::FlipHorizontalRect(const TRect& R)
{
    TClip c = ClipTo(R, *this);
    if (!c.Empty()) {
        // Works like the vertical flip, pixel by pixel within each row.
        const int64_t half = (c.Right - c.Left) / 2;
        for (int64_t y = c.Top; y < c.Bottom; ++y)
            for (int64_t i = 0; i < half; ++i) {
                uint8_t* a = PixelAt(*this, y, c.Left + i);
                uint8_t* b = PixelAt(*this, y, c.Right - 1 - i);
                std::swap(a[0], b[0]);
                std::swap(a[1], b[1]);
                std::swap(a[2], b[2]);
            }
    }
    Changed();
}

TFrameData* TFrameData::CopyRect(const TRect& R) const
{
    // A rectangle equal to the bounds clones the whole frame. One taller or wider than the frame
    // gives nullptr, and the caller owns any other result.
    if (R == BoundsRect())
        return Clone();
    const int64_t w = int64_t(R.Right) - R.Left, h = int64_t(R.Bottom) - R.Top;
    if (h > Height || w > Width)
        return nullptr;
    // New frames start black, so the parts of R outside this frame stay black after DrawRect
    // copies the rest.
    auto* f = new TFrameData(int32_t(h), int32_t(w));
    f->DrawRect(f->BoundsRect(), R, this);
    return f;
}

void TFrameData::PasteFrame(const TFrameData* Source, const TRect& R)
{
    // Source's top-left lands on R's top-left.
    PasteOver(*this, Source, R, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        sy = y - R.Top;
        sx = x - R.Left;
    });
}

// ------------------------------------------------------------------- blits

void BlitFrame(TFrameData* Dest, int32_t X, int32_t Y, const TRect& DestRect, const TFrameData* Source,
               const TRect& SrcRect)
{
    if (Dest == nullptr || Source == nullptr)
        return;
    // Dest is marked changed even when nothing is drawn; only DrawMode 0 and 3 draw at all.
    Dest->Modified = true;
    const uint8_t mode = Source->DrawMode;
    if (mode != 0 && mode != 3)
        return;
    const TClip d = ClipTo(DestRect, *Dest);
    const TClip s = ClipTo(SrcRect, *Source);
    // Source point (sx, sy) lands at (sx + ox, sy + oy). Example: a 4x4 source drawn at X 2, Y 3
    // with SrcRect (0,0,4,4) onto a 5x5 Dest gives r = (2,3,5,5), two rows of three pixels read
    // from source (0,0).
    const int64_t ox = int64_t(X) - SrcRect.Left, oy = int64_t(Y) - SrcRect.Top;
    const TClip r{std::max(s.Left + ox, d.Left), std::max(s.Top + oy, d.Top), std::min(s.Right + ox, d.Right),
                  std::min(s.Bottom + oy, d.Bottom)};
    if (r.Empty())
        return;

    const int64_t rows = r.Bottom - r.Top, cols = r.Right - r.Left;
    const size_t segBytes = size_t(cols) * 3;
    // A frame drawn onto itself reads from a snapshot, so overlapping areas
    // copy as if the source were a separate frame.
    std::vector<uint8_t> snapshot;
    const uint8_t* srcBase = PixelAt(*Source, r.Top - oy, r.Left - ox);
    size_t srcStride = size_t(Source->Width) * 3;
    if (Source->Bits == Dest->Bits) {
        snapshot.resize(segBytes * size_t(rows));
        for (int64_t i = 0; i < rows; ++i)
            std::memcpy(snapshot.data() + size_t(i) * segBytes, srcBase + size_t(i) * srcStride, segBytes);
        srcBase = snapshot.data();
        srcStride = segBytes;
    }
    // Mask bits 1, 2 and 4 enable bytes 0, 1 and 2, which are blue, green and red.
    const uint8_t mask = Source->ChannelMask;
    uint8_t key[3];
    ColorToBGR(Source->ColorKey, key);
    for (int64_t i = 0; i < rows; ++i) {
        const uint8_t* sp = srcBase + size_t(i) * srcStride;
        uint8_t* dp = PixelAt(*Dest, r.Top + i, r.Left);
        // Mode 0 with all channels enabled copies whole rows. Otherwise pixels are written one by
        // one, and mode 3 skips those equal to the source's ColorKey.
        if (mode == 0 && mask == 7) {
            std::memcpy(dp, sp, segBytes);
            continue;
        }
        for (int64_t x = 0; x < cols; ++x, sp += 3, dp += 3) {
            if (mode == 3 && sp[0] == key[0] && sp[1] == key[1] && sp[2] == key[2])
                continue;
            if (mask & 1)
                dp[0] = sp[0];
            if (mask & 2)
                dp[1] = sp[1];
            if (mask & 4)
                dp[2] = sp[2];
        }
    }
}

void TFrameData::Draw(const TFrameData* Source)
{
    // Source's bounds are drawn from this frame's top-left and clipped to it.
    Modified = true;
    if (Source != nullptr)
        BlitFrame(this, 0, 0, BoundsRect(), Source, Source->BoundsRect());
}

void TFrameData::DrawAt(int32_t X, int32_t Y, const TFrameData* Source)
{
    // Source's top-left lands at X, Y.
    Modified = true;
    if (Source != nullptr)
        BlitFrame(this, X, Y, BoundsRect(), Source, Source->BoundsRect());
}

void TFrameData::DrawRect(const TRect& DestRect, const TRect& SrcRect, const TFrameData* Source)
{
    Modified = true;
    // The top-left of SrcRect lands on the top-left of DestRect, and nothing is drawn outside
    // DestRect.
    BlitFrame(this, DestRect.Left, DestRect.Top, DestRect, Source, SrcRect);
}

void BlendPixel(uint8_t* Target, const uint8_t* Src, int Mode, TColor Key)
{
    // Converts the key for a single pixel; DrawOver instead converts it once per draw.
    uint8_t key[3];
    ColorToBGR(Key, key);
    Blend(Target, Src, Mode, key);
}

void TFrameData::DrawBlended(const TFrameData* Source, const TRect& R, int Mode, TColor Key)
{
    DrawOver(*this, Source, R, Mode, Key, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        sy = y - R.Top;
        sx = x - R.Left;
    });
}

void TFrameData::DrawMirroredH(const TFrameData* Source, const TRect& R, int Mode, TColor Key)
{
    DrawOver(*this, Source, R, Mode, Key, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        sy = y - R.Top;
        // Columns are read right to left: for R.Left 2 and R.Right 6, x 2 reads source column 3
        // and x 5 reads column 0.
        sx = int64_t(R.Right) - 1 - x;
    });
}

void TFrameData::DrawMirroredV(const TFrameData* Source, const TRect& R, int Mode, TColor Key)
{
    DrawOver(*this, Source, R, Mode, Key, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        // Rows are read bottom-up in the same way.
        sy = int64_t(R.Bottom) - 1 - y;
        sx = x - R.Left;
    });
}

void TFrameData::PasteMirroredH(const TFrameData* Source, const TRect& R)
{
    // Unless Source is exactly the size of R, this only marks the frame changed.
    if (Source == nullptr || int64_t(Source->Width) != int64_t(R.Right) - R.Left ||
        int64_t(Source->Height) != int64_t(R.Bottom) - R.Top) {
        Changed();
        return;
    }
    PasteOver(*this, Source, R, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        sy = y - R.Top;
        sx = int64_t(R.Right) - 1 - x;
    });
}

void TFrameData::PasteMirroredV(const TFrameData* Source, const TRect& R)
{
    // There is no size check here; target pixels without a source pixel turn black.
    PasteOver(*this, Source, R, [&](int64_t y, int64_t x, int64_t& sy, int64_t& sx) {
        sy = int64_t(R.Bottom) - 1 - y;
        sx = x - R.Left;
    });
}

void TFrameData::DrawRoutine(int Index, const TFrameData* Source, const TRect& R, int Mode, TColor Key)
{
    // Routines 0..3 blend with Mode and Key, while 4..7 paste raw pixels; routines 3 and 7 draw
    // unmirrored, like 0 and 4.
    switch (Index) {
    case 0:
    case 3:
        DrawBlended(Source, R, Mode, Key);
        break;
    case 1:
        DrawMirroredH(Source, R, Mode, Key);
        break;
    case 2:
        DrawMirroredV(Source, R, Mode, Key);
        break;
    case 4:
    case 7:
        PasteFrame(Source, R);
        break;
    case 5:
        PasteMirroredH(Source, R);
        break;
    case 6:
        PasteMirroredV(Source, R);
        break;
    default:
        // There are eight routines; any other index draws nothing.
        break;
    }
}

// ----------------------------------------------------------------- streams

namespace {

// The stored frame form: red, green, blue, each halved.
void HalveSwapped(const uint8_t* src, uint8_t* dst, size_t pixels)
{
    // Example: frame bytes B 200, G 100, R 51 are written as 25, 50, 100, and DoubleSwapped gives
    // back 200, 100, 50.
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
        dst[0] = uint8_t(src[2] >> 1);
        dst[1] = uint8_t(src[1] >> 1);
        dst[2] = uint8_t(src[0] >> 1);
    }
}

void DoubleSwapped(const uint8_t* src, uint8_t* dst, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
        dst[0] = uint8_t(src[2] << 1);
        dst[1] = uint8_t(src[1] << 1);
        dst[2] = uint8_t(src[0] << 1);
    }
}

// Bounds the temporary buffer to 16384 pixels, or 49152 bytes, however large the frame is.
constexpr size_t kChunkPixels = 16384;

}  // namespace

void TFrameData::SaveToStream(TStream& Stream) const
{
    // Writes exactly ByteSize bytes, the amount LoadFromStream reads; without a buffer the chunk
    // stays zero, so black is written.
    const size_t pixels = ByteSize() / 3;
    std::vector<uint8_t> chunk(std::min(pixels, kChunkPixels) * 3);
    for (size_t done = 0; done < pixels;) {
        const size_t n = std::min(pixels - done, kChunkPixels);
        if (Bits != nullptr)
            HalveSwapped(Bits + done * 3, chunk.data(), n);
        Stream.WriteBuffer(chunk.data(), int64_t(n * 3));
        done += n;
    }
}

void TFrameData::LoadFromStream(TStream& Stream)
{
    const size_t bytes = ByteSize();
    // Read everything first, so a short stream leaves the pixels as they were.
    std::vector<uint8_t> raw(bytes);
    Stream.ReadBuffer(raw.data(), int64_t(bytes));
    // A frame without a buffer still consumes its bytes from the stream.
    if (Bits != nullptr)
        DoubleSwapped(raw.data(), Bits, bytes / 3);
    Changed();
}

void TFrameData::SaveToDIB(TStream& Stream) const
{
    const size_t rowBytes = size_t(std::max(Width, 0)) * 3;
    // DIB rows are padded to a multiple of four bytes and stored bottom row first: width 5 has 15
    // bytes per row and a stride of 16.
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    const size_t rows = size_t(std::max(Height, 0));
    std::vector<uint8_t> out(stride * rows, 0);
    if (Bits != nullptr)
        for (size_t i = 0; i < rows; ++i)
            std::memcpy(out.data() + i * stride, Bits + (rows - 1 - i) * rowBytes, rowBytes);
    Stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void TFrameData::LoadFromDIB(TStream& Stream)
{
    // Reads the same padded, bottom-up layout, and the padding bytes are dropped.
    const size_t rowBytes = size_t(std::max(Width, 0)) * 3;
    const size_t stride = (rowBytes + 3) & ~size_t(3);
    const size_t rows = size_t(std::max(Height, 0));
    std::vector<uint8_t> in(stride * rows);
    Stream.ReadBuffer(in.data(), int64_t(in.size()));
    if (Bits != nullptr)
        for (size_t i = 0; i < rows; ++i)
            std::memcpy(Bits + (rows - 1 - i) * rowBytes, in.data() + i * stride, rowBytes);
    Changed();
}

// ------------------------------------------------------ 32-bit bitmaps

namespace {

// The widest row form this processor runs, picked on first use.
const TFrameRowForm& ChosenRowForm()
{
    // The form is copied from the last entry of FrameRowForms; C++ runs this static initialisation
    // once, even across threads.
    static const TFrameRowForm chosen = FrameRowForms().back();
    return chosen;
}

size_t CommonPixels(const TBitmap32& Bitmap, const TFrameData& Frame)
{
    if (Frame.Bits == nullptr)
        return 0;
    // Takes the smaller pixel count of the two buffers, so a conversion never runs past either
    // one; without a frame buffer it is 0.
    return std::min(size_t(Bitmap.Width()) * size_t(Bitmap.Height()), Frame.ByteSize() / 3);
}

}  // namespace

void FrameDataToBitmap32(TBitmap32& Bitmap, const TFrameData& Frame)
{
    // The bitmap is resized to the frame first.
    if (Bitmap.Width() != Frame.Width || Bitmap.Height() != Frame.Height)
        Bitmap.SetSize(Frame.Width, Frame.Height);
    ChosenRowForm().ToBits(Frame.Bits, Bitmap.Bits(), CommonPixels(Bitmap, Frame));
}

void Bitmap32ToFrameData(const TBitmap32& Bitmap, TFrameData& Frame)
{
    // The frame is resized to the bitmap; a frame view of another size throws in Reallocate.
    if (Bitmap.Width() != Frame.Width || Bitmap.Height() != Frame.Height)
        Frame.SetSize(Bitmap.Width(), Bitmap.Height());
    ChosenRowForm().ToFrame(Bitmap.Bits(), Frame.Bits, CommonPixels(Bitmap, Frame));
    Frame.Changed();
}

TFrameData* FrameDataFromBitmap32(const TBitmap32& Bitmap)
{
    auto f = std::make_unique<TFrameData>(Bitmap.Height(), Bitmap.Width());
    Bitmap32ToFrameData(Bitmap, *f);
    return f.release();
}

std::unique_ptr<TBitmap32> Bitmap32FromFrameData(const TFrameData& Frame)
{
    auto b = std::make_unique<TBitmap32>();
    FrameDataToBitmap32(*b, Frame);
    return b;
}

void ResampleFrame(const TFrameData& Source, TFrameData& Into)
{
    TBitmap32 from;
    FrameDataToBitmap32(from, Source);
    // Into keeps its size, and Source is stretched to it with linear filtering.
    TBitmap32 to(Into.Width, Into.Height);
    to.Draw(TRect{0, 0, Into.Width, Into.Height}, TRect{0, 0, Source.Width, Source.Height}, from,
            TStretchFilter::sfLinear);
    Bitmap32ToFrameData(to, Into);
}

namespace {

using TPixelConverter = void (*)(const uint8_t* src, TColor32* dst, size_t n);

void ShowRGB(const uint8_t* src, TColor32* dst, size_t n)
{
    // Frame bytes blue, green, red become an opaque 32-bit value with blue in the low byte.
    for (size_t i = 0; i < n; ++i, src += 3)
        dst[i] = 0xFF000000u | TColor32(src[0]) | (TColor32(src[1]) << 8) | (TColor32(src[2]) << 16);
}

void ShowWhite(const uint8_t* src, TColor32* dst, size_t n)
{
    // Uses only byte 2, red, repeated into all three channels: 0x80 gives 0xFF808080.
    for (size_t i = 0; i < n; ++i, src += 3)
        dst[i] = 0xFF000000u | (TColor32(src[2]) * 0x010101u);
}

void ShowYellow(const uint8_t* src, TColor32* dst, size_t n)
{
    // Red fills the red and green channels and blue stays 0: 0x80 gives 0xFF808000.
    for (size_t i = 0; i < n; ++i, src += 3)
        dst[i] = 0xFF000000u | (TColor32(src[2]) * 0x010100u);
}

// Indexed by pixel type: 0 and 1 show colour, 2 white, 3 yellow.
constexpr TPixelConverter kConverters[4] = {ShowRGB, ShowRGB, ShowWhite, ShowYellow};

}  // namespace

void RenderFrameData(const TFrameData& Frame, TBitmap32& Bitmap, TPixelRGBType PixelType)
{
    if (Bitmap.Width() != Frame.Width || Bitmap.Height() != Frame.Height)
        Bitmap.SetSize(Frame.Width, Frame.Height);
    // A pixel type read from a file may be any byte; unknown ones show as colour.
    const TPixelConverter convert = unsigned(PixelType) < 4 ? kConverters[PixelType] : ShowRGB;
    convert(Frame.Bits, Bitmap.Bits(), CommonPixels(Bitmap, Frame));
}

// ----------------------------------------------------------------- colours

void ColorToBGR(TColor Color, uint8_t* Bytes)
{
    // TColor keeps red in its low byte, and the bytes come out blue, green, red: 0x336699 gives
    // 0x33, 0x66, 0x99. Bits above the low 24 are dropped.
    Bytes[0] = uint8_t(Color >> 16);
    Bytes[1] = uint8_t(Color >> 8);
    Bytes[2] = uint8_t(Color);
}

// Inverse of ColorToBGR, with the high byte left zero.
TColor BGRToColor(const uint8_t* Bytes) { return TColor(Bytes[2]) + TColor(Bytes[1]) * 256 + TColor(Bytes[0]) * 65536; }

bool IsGrayColor(TColor Color)
{
    return GetRValue(Color) == GetGValue(Color) && GetGValue(Color) == GetBValue(Color);
}

// True for equal red and green with no blue.
bool IsYellowColor(TColor Color) { return GetRValue(Color) == GetGValue(Color) && GetBValue(Color) == 0; }

// Ignores the top byte.
bool SameRGB(TColor A, TColor B) { return (A & 0xFFFFFFu) == (B & 0xFFFFFFu); }

// These are GCC and Clang builtins.
uint32_t SwapEndian32(uint32_t Value) { return __builtin_bswap32(Value); }

uint16_t SwapEndian16(uint16_t Value) { return __builtin_bswap16(Value); }

void SwapFrameFileHeader(uint8_t* Header)
{
    // Reverses the first four bytes as one 32-bit field, then swaps the byte pairs at offsets 4,
    // 6, 8 and 10, touching twelve bytes in all.
    std::reverse(Header, Header + 4);
    for (int off = 4; off <= 10; off += 2)
        std::swap(Header[off], Header[off + 1]);
}

// ----------------------------------------------------------- message pump

namespace {
// The mutex guards the hook, the last-pump time is atomic, and the nesting depth is kept per
// thread.
std::mutex gPumpHookLock;
TMessagePumpHook gPumpHook;
std::atomic<uint32_t> gLastPump{0};
thread_local int gPumpDepth = 0;
}  // namespace

// True while the calling thread is inside the pump hook.
bool InMessagePump() { return gPumpDepth > 0; }

void SetMessagePumpHook(TMessagePumpHook Hook)
{
    std::lock_guard<std::mutex> lock(gPumpHookLock);
    gPumpHook = std::move(Hook);
}

void ResetMessagePump() { gLastPump.store(Ticks(), std::memory_order_relaxed); }

void PumpMessages()
{
    // The unsigned difference survives tick wraparound: last 4294967290 and now 10 give 16, so
    // nothing runs until more than 200 ticks have passed.
    if (uint32_t(Ticks() - gLastPump.load(std::memory_order_relaxed)) <= 200)
        return;
    // The hook is copied under the lock and called outside it, so the hook may itself call
    // SetMessagePumpHook without deadlocking.
    TMessagePumpHook hook;
    {
        std::lock_guard<std::mutex> lock(gPumpHookLock);
        hook = gPumpHook;
    }
    if (hook) {
        // The guard decrements the depth even when the hook throws.
        struct TDepth {
            TDepth() { ++gPumpDepth; }
            ~TDepth() { --gPumpDepth; }
        } depth;
        hook();
    }
    // The wait restarts after each pump, including a check that found no hook set.
    ResetMessagePump();
}

}  // namespace glimora
