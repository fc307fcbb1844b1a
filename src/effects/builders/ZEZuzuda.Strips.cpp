/*
 * Builds coloured gradient strips in two ways and moves pixels inside a bitmap. BuildGradientStrip
 * paints a finished TBitmap32 in one of eight layouts. TColourLine and TStripShape describe the
 * same layouts as arithmetic: a shape maps each pixel of a row or column run to an index on a
 * colour line, and DrawTo asks the line to fill each clipped run, so no strip bitmap is allocated
 * however long the strip is. The scroll and mirror helpers work in place, on the part of a
 * rectangle that lies inside the bitmap.
 */
#include <algorithm>
#include <cstring>

#include "effects/builders/ZEZuzuda.h"

namespace glimora {

namespace {

// The colour used beyond the palette is the palette's final entry, made opaque, or opaque black
// when the palette is empty.
TColor32 LastOf(const TColorArray& Colours) { return Colours.empty() ? 0xFF000000 : OpaqueColor(Colours.back()); }

// Rect inside the bitmap.
TRect Inside(const TBitmap32& Bitmap, const TRect& Rect) { return IntersectRect(Rect, Bitmap.BoundsRect()); }

}  // namespace

// ------------------------------------------------------------ gradient strip

std::unique_ptr<TBitmap32> BuildGradientStrip(int32_t Kind, int32_t Width, int32_t Height,
                                              const TColorArray& Colours)
{
    auto strip = std::make_unique<TBitmap32>();
    const int32_t n = int32_t(Colours.size());
    const TColor32 last = LastOf(Colours);
    // Negative sizes are clamped to zero before they are added to the palette length.
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    switch (Kind) {
    case 0:
    case 1:
        // One column per colour at the left, then Width columns of the Clear colour; e.g. 3
        // colours and Width 5 give an 8-pixel-wide strip whose columns 3 to 7 are the last colour.
        strip->SetSize(n + Width, Height);
        strip->Clear(last);
        for (int32_t i = 0; i < n; ++i)
            strip->FillRectS(Rect(i, 0, i + 1, Height), OpaqueColor(Colours[size_t(i)]));
        if (Kind == 1)
            strip->FlipHorz();
        break;
    case 2:
    case 3:
        strip->SetSize(Width, n + Height);
        strip->Clear(last);
        for (int32_t i = 0; i < n; ++i)
            strip->FillRectS(Rect(0, i, Width, i + 1), OpaqueColor(Colours[size_t(i)]));
        if (Kind == 3)
            strip->FlipVert();
        break;
    case 4:
    case 5: {
        // Diagonal band on a transparent background. Row y starts at x = Height - y with the
        // colours and then the last colour, so each row higher up is shifted one pixel right.
        strip->SetSize(Width + Height + n, Height);
        strip->Clear(0);
        strip->DrawMode = TDrawMode::dmTransparent;
        // Line L (the colours, then the last one) drawn at (i, Height - i).
        for (int32_t i = 0; i <= Height; ++i) {
            // For i = 0 the row would be y = Height, one below the bitmap, so it is skipped; e.g.
            // Height 3 fills rows 2, 1, 0 from x = 1, 2, 3, and column 0 stays empty.
            const int32_t y = Height - i;
            if (y >= strip->Height())
                continue;
            for (int32_t j = 0; j < n + Width + Height && i + j < strip->Width(); ++j)
                strip->Pixel(i + j, y) = j < n ? OpaqueColor(Colours[size_t(j)]) : last;
        }
        if (Kind == 5)
            strip->FlipVert();
        break;
    }
    case 6:
    case 7: {
        // Column i starts its run at y = i and runs to the bottom, so the band steps one pixel
        // down per column and the pixels above it stay transparent.
        strip->SetSize(Width, Width + Height + n);
        strip->Clear(0);
        strip->DrawMode = TDrawMode::dmTransparent;
        // Column C (the colours, then the last one) drawn at (i, i).
        for (int32_t i = 0; i < strip->Width(); ++i)
            for (int32_t j = 0; j < Width + n + Height && i + j < strip->Height(); ++j)
                strip->Pixel(i, i + j) = j < n ? OpaqueColor(Colours[size_t(j)]) : last;
        if (Kind == 7)
            strip->FlipVert();
        break;
    }
    default:
        break;
    }
    return strip;
}

// --------------------------------------------------------- scrolls, mirrors

namespace {

// Every row of Rect moves N pixels towards one side; the columns it leaves
// repeat the row's old pixel at the far edge.
void ScrollSideways(TBitmap32& Bitmap, int32_t N, const TRect& Rect, bool ToTheLeft)
{
    const TRect r = Inside(Bitmap, Rect);
    if (N <= 0 || r.IsEmpty())
        return;
    // A shift larger than the width is clamped; e.g. row ABCDE scrolled left by 2 becomes CDEEE,
    // and scrolled left by 9 becomes EEEEE.
    const int32_t w = r.Width(), n = std::min(N, w);
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = Bitmap.ScanLine(y) + r.Left;
        const TColor32 edge = ToTheLeft ? row[w - 1] : row[0];
        // Source and destination overlap inside the row, which is why memmove is used rather than
        // memcpy.
        std::memmove(ToTheLeft ? row : row + n, ToTheLeft ? row + n : row, size_t(w - n) * sizeof(TColor32));
        std::fill_n(ToTheLeft ? row + (w - n) : row, n, edge);
    }
}

}  // namespace

void ScrollLeft(TBitmap32& Bitmap, int32_t N, const TRect& Rect) { ScrollSideways(Bitmap, N, Rect, true); }

void ScrollRight(TBitmap32& Bitmap, int32_t N, const TRect& Rect) { ScrollSideways(Bitmap, N, Rect, false); }

namespace {

// Rows of r turned up by n (0 < n < height): row n becomes the top row.
// Only the rows that wrap round are held aside.
void RotateRowsUp(TBitmap32& Bitmap, const TRect& r, int32_t n)
{
    // The buffer holds only min(n, h - n) rows. When n is the smaller part, the top n rows are
    // held while the rest slide up; otherwise the bottom h - n rows are held while the top rows
    // slide down.
    const int32_t w = r.Width(), h = r.Height();
    const size_t bytes = size_t(w) * sizeof(TColor32);
    auto row = [&](int32_t i) { return Bitmap.ScanLine(r.Top + i) + r.Left; };
    std::vector<TColor32> held;
    if (n <= h - n) {
        held.resize(size_t(w) * size_t(n));
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(held.data() + size_t(i) * size_t(w), row(i), bytes);
        for (int32_t i = 0; i < h - n; ++i)
            std::memcpy(row(i), row(i + n), bytes);
        for (int32_t i = 0; i < n; ++i)
            std::memcpy(row(h - n + i), held.data() + size_t(i) * size_t(w), bytes);
    } else {
        const int32_t m = h - n;
        held.resize(size_t(w) * size_t(m));
        for (int32_t i = 0; i < m; ++i)
            std::memcpy(held.data() + size_t(i) * size_t(w), row(n + i), bytes);
        // Rows move from the bottom up so that each row is read before its slot is overwritten;
        // e.g. h = 5, n = 4 holds row 4, moves rows 3..0 to 4..1, then puts the old row 4 on top.
        for (int32_t i = n - 1; i >= 0; --i)
            std::memcpy(row(i + m), row(i), bytes);
        for (int32_t i = 0; i < m; ++i)
            std::memcpy(row(i), held.data() + size_t(i) * size_t(w), bytes);
    }
}

}  // namespace

void ScrollUp(TBitmap32& Bitmap, int32_t N, const TRect& Rect)
{
    const TRect r = Inside(Bitmap, Rect);
    if (N <= 0 || r.IsEmpty())
        return;
    // Unlike the sideways scrolls, vertical scrolls wrap rows round. N is reduced modulo the
    // height, so a whole number of turns leaves the bitmap unchanged.
    const int32_t n = N % r.Height();
    if (n != 0)
        RotateRowsUp(Bitmap, r, n);
}

void ScrollDown(TBitmap32& Bitmap, int32_t N, const TRect& Rect)
{
    const TRect r = Inside(Bitmap, Rect);
    if (N <= 0 || r.IsEmpty())
        return;
    const int32_t n = N % r.Height();
    if (n != 0)
        RotateRowsUp(Bitmap, r, r.Height() - n);
}

void MirrorHorizontal(TBitmap32& Bitmap, const TRect& Rect)
{
    const TRect r = Inside(Bitmap, Rect);
    // The left half is copied over the right half rather than swapped, so the old right half is
    // lost; with an odd width the middle column is left alone.
    const int32_t w = r.Width();
    for (int32_t y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = Bitmap.ScanLine(y) + r.Left;
        for (int32_t i = 0; i < w / 2; ++i)
            row[w - 1 - i] = row[i];
    }
}

void MirrorVertical(TBitmap32& Bitmap, const TRect& Rect)
{
    const TRect r = Inside(Bitmap, Rect);
    const int32_t h = r.Height();
    for (int32_t i = 0; i < h / 2; ++i)
        std::memcpy(Bitmap.ScanLine(r.Top + h - 1 - i) + r.Left, Bitmap.ScanLine(r.Top + i) + r.Left,
                    size_t(r.Width()) * sizeof(TColor32));
}

// --------------------------------------------------------- colour lines

TColor32 TColourLine::At(int64_t J) const
{
    // Index J reads the cycle repeated until Count; an index below 0, or at or past Count, reads
    // Tail.
    if (J >= 0 && J < Count)
        return Cycle[size_t(J % int64_t(Cycle.size()))];
    return Tail;
}

// Writes Len pixels from Dst, Stride elements apart, whose line indices start at J and move one
// step per pixel in the direction of Dir's sign. Pixels with a negative index are left untouched,
// pixels at or past Count get Tail, and with Transparent no colour equal to Key is written. Count
// > 0 needs a non-empty Cycle, as RepeatedLine keeps.
void TColourLine::Run(TColor32* Dst, ptrdiff_t Stride, int64_t J, int Dir, int32_t Len, bool Transparent,
                      TColor32 Key) const
{
    if (Len <= 0)
        return;
    const bool tailShows = !(Transparent && Tail == Key);
    // With Dir 0 every pixel shares index J, so the colour is chosen once; a negative J draws
    // nothing.
    if (Dir == 0) {
        const TColor32 c = At(J);
        if (J < 0 || (Transparent && c == Key))
            return;
        for (int32_t i = 0; i < Len; ++i)
            Dst[i * Stride] = c;
        return;
    }
    const size_t p = Cycle.size();
    int32_t i = 0;
    if (Dir > 0) {
        // Pixels whose index is still negative are skipped; the cycle is then walked with a
        // wrapping counter instead of a modulo per pixel.
        if (J < 0)
            i = int32_t(std::min<int64_t>(Len, -J));
        const int64_t j = J + i;
        if (i < Len && j < Count) {
            size_t idx = size_t(j % int64_t(p));
            // end stops at the first pixel whose index reaches Count; from there on only Tail is
            // written.
            const int32_t end = int32_t(std::min<int64_t>(Len, i + (Count - j)));
            if (Transparent) {
                for (; i < end; ++i) {
                    if (Cycle[idx] != Key)
                        Dst[i * Stride] = Cycle[idx];
                    if (++idx == p)
                        idx = 0;
                }
            } else {
                for (; i < end; ++i) {
                    Dst[i * Stride] = Cycle[idx];
                    if (++idx == p)
                        idx = 0;
                }
            }
        }
        if (tailShows)
            for (; i < Len; ++i)
                Dst[i * Stride] = Tail;
        return;
    }
    // Walking backwards from an index at or past Count, the first J - Count + 1 pixels are tail
    // pixels; e.g. Count 3, Cycle [a, b], J 4 and Len 6 give two tail pixels, then a, b, a for
    // indices 2, 1, 0, and the last pixel (index -1) is left untouched.
    if (J >= Count) {
        const int32_t n = int32_t(std::min<int64_t>(Len, J - Count + 1));
        if (tailShows)
            for (; i < n; ++i)
                Dst[i * Stride] = Tail;
        i = n;
    }
    const int64_t j = J - i;
    if (i < Len && j >= 0) {
        size_t idx = size_t(j % int64_t(p));
        const int32_t end = int32_t(std::min<int64_t>(Len, i + j + 1));
        for (; i < end; ++i) {
            if (!Transparent || Cycle[idx] != Key)
                Dst[i * Stride] = Cycle[idx];
            idx = idx == 0 ? p - 1 : idx - 1;
        }
    }
}

TColourLine RepeatedLine(const TColorArray& Palette, int64_t Count)
{
    TColourLine line;
    for (TColor c : Palette)
        line.Cycle.push_back(OpaqueColor(c));
    // An empty palette forces Count to 0 so the empty cycle is never indexed; a negative Count is
    // taken as 0.
    line.Count = line.Cycle.empty() ? 0 : std::max<int64_t>(Count, 0);
    // Tail repeats the colour of the last counted index; e.g. palette [a, b, c] with Count 5 ends
    // on index 4, so Tail is b.
    line.Tail = line.Count > 0 ? line.Cycle[size_t((line.Count - 1) % int64_t(line.Cycle.size()))] : 0xFF000000;
    return line;
}

// ----------------------------------------------------------- strip shapes

int64_t TStripShape::RunStart(int32_t K) const
{
    // A linear start, less a chevron offset. min(K, runs - 1 - K) is K's distance to the nearer
    // end, so the offset is largest at both ends and falls by ChevronStep for each run nearer the
    // middle.
    int64_t start = A0 + Ak * K;
    if (ChevronStep != 0) {
        const int32_t runs = ByColumn ? Width : Height;
        start -= (CeilHalf(runs) - 1 - std::min(K, runs - 1 - K)) * ChevronStep;
    }
    return start;
}

namespace {

// Run k becomes run (count - 1 - k).
void FlipAcross(TStripShape& s)
{
    // Afterwards run k starts where run runs - 1 - k started; the chevron term is symmetric in K
    // and needs no change.
    const int32_t runs = s.ByColumn ? s.Width : s.Height;
    s.A0 += s.Ak * (runs - 1);
    s.Ak = -s.Ak;
}

// Every run is read from its other end.
void FlipAlong(TStripShape& s)
{
    // Position p of each run now reads the index that position len - 1 - p read before; with Dir 0
    // nothing changes.
    const int32_t len = s.ByColumn ? s.Height : s.Width;
    s.A0 += int64_t(s.Dir) * (len - 1);
    s.Dir = -s.Dir;
}

}  // namespace

void TStripShape::FlipHorz()
{
    if (ByColumn)
        FlipAcross(*this);
    else
        FlipAlong(*this);
}

void TStripShape::FlipVert()
{
    if (ByColumn)
        FlipAlong(*this);
    else
        FlipAcross(*this);
}

// Clips the shape placed at X, Y to both Clip and the target. Each clipped row or column goes to
// Line.Run with the index of its first visible pixel, so pixels cut off at the left or top still
// advance the index.
void TStripShape::DrawTo(TBitmap32& Target, const TRect& Clip, int64_t X, int64_t Y, const TColourLine& Line) const
{
    const TRect c = IntersectRect(Clip, Target.BoundsRect());
    // The bounds are 64-bit because a shape may be up to INT32_MAX long and placed far outside the
    // target; once clipped, they lie inside the target and fit in int32.
    const int64_t l = std::max<int64_t>(c.Left, X), r = std::min<int64_t>(c.Right, X + Width);
    const int64_t t = std::max<int64_t>(c.Top, Y), b = std::min<int64_t>(c.Bottom, Y + Height);
    if (l >= r || t >= b)
        return;
    if (!ByColumn) {
        for (int64_t ty = t; ty < b; ++ty) {
            const int64_t j = RunStart(int32_t(ty - Y)) + Dir * (l - X);
            Line.Run(&Target.Pixel(int32_t(l), int32_t(ty)), 1, j, Dir, int32_t(r - l), Transparent, Key);
        }
    } else {
        for (int64_t tx = l; tx < r; ++tx) {
            const int64_t j = RunStart(int32_t(tx - X)) + Dir * (t - Y);
            Line.Run(&Target.Pixel(int32_t(tx), int32_t(t)), Target.Width(), j, Dir, int32_t(b - t), Transparent,
                     Key);
        }
    }
}

// Describes the layouts of BuildGradientStrip without drawing them, with Count giving the number
// of colours; lengths that would pass INT32_MAX are clamped to it.
TStripShape GradientStripShape(int32_t Kind, int32_t Width, int32_t Height, int64_t Count)
{
    Width = std::max(Width, 0);
    Height = std::max(Height, 0);
    auto size = [](int64_t v) { return int32_t(std::min<int64_t>(v, INT32_MAX)); };
    TStripShape s;
    switch (Kind) {
    case 0:
    case 1:
        s.Width = size(Count + Width);
        s.Height = Height;
        s.Dir = 1;
        if (Kind == 1)
            s.FlipHorz();
        break;
    case 2:
    case 3:
        s.Width = Width;
        s.Height = size(Count + Height);
        // Dir 0 gives every pixel of a row one index, and Ak 1 makes that index rise by one per
        // row.
        s.Ak = 1;
        s.Dir = 0;
        if (Kind == 3)
            s.FlipVert();
        break;
    case 4:
    case 5:
        s.Width = size(Count + Width + Height);
        s.Height = Height;
        // A0 = -Height with Ak 1 starts row K at index K - Height, so its first colour lands at x
        // = Height - K, the same diagonal as the bitmap kinds 4 and 5; pixels with a negative
        // index stay untouched, because they are transparent.
        s.A0 = -Height;
        s.Ak = 1;
        s.Dir = 1;
        s.Transparent = true;
        if (Kind == 5)
            s.FlipVert();
        break;
    case 6:
    case 7:
        s.Width = Width;
        s.Height = size(Count + Width + Height);
        s.Ak = 1;
        // Dir -1 lowers the index by one per column while Ak raises it by one per row. Equal
        // indices therefore lie on down-right diagonals, which step down one row per column as in
        // bitmap kinds 6 and 7.
        s.Dir = -1;
        s.Transparent = true;
        if (Kind == 7)
            s.FlipVert();
        break;
    default:
        break;
    }
    return s;
}

}  // namespace glimora
