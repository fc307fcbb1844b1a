/*
 * Builds animated sections of frames for several colour effects. Each builder produces a TSection
 * by drawing strips, rings or per-pixel groups onto a canvas, then adding one copy of it per
 * frame; most builders start from the base frame or from black. RingFrames is shared by the
 * ring-based builders. TZEZuzuda is the front end: it creates each builder on first use, keeps it
 * for later calls, and passes on its base frame and arguments in the order each builder expects.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "drawing/shapes/DoublePointUnit.h"
#include "effects/builders/ZEZuzuda.h"

namespace glimora {

namespace {

constexpr TColor32 kBlack = 0xFF000000;

// A W x H canvas showing the base frame (cut, or padded with Fill) or Fill.
TBitmap32 StartCanvas(int32_t W, int32_t H, const TFrameData* Base, TColor32 Fill)
{
    // Fill shows wherever the base frame, drawn at the top-left, does not reach; a null or empty
    // base leaves only Fill.
    TBitmap32 c(W, H);
    c.Clear(Fill);
    if (Base && !Base->IsEmpty())
        c.Draw(0, 0, *Bitmap32FromFrameData(*Base));
    return c;
}

void AddCopy(TSection& Section, const TBitmap32& Canvas) { Section.AddFrame(FrameDataFromBitmap32(Canvas)); }

// A bitmap cleared to opaque black whose black pixels are skipped when it is
// drawn.
TBitmap32 KeyedStrip(int32_t W, int32_t H)
{
    TBitmap32 s(W, H);
    s.Clear(kBlack);
    s.OuterColor = kBlack;
    s.DrawMode = TDrawMode::dmTransparent;
    return s;
}

std::vector<TColor32> Opaque(const TColorArray& Palette)
{
    std::vector<TColor32> c;
    for (TColor p : Palette)
        c.push_back(OpaqueColor(p));
    return c;
}

// Frames of colours travelling through rings: first one frame per ring on
// the base picture, ring j of frame i in colour i - j, then one frame per
// colour on black while the last colours leave.
void RingFrames(TSection& Section, const TRingList& Rings, int32_t W, int32_t H, const TColorArray& Palette,
                const TFrameData* Base)
{
    const std::vector<TColor32> colours = Opaque(Palette);
    const int64_t r = int64_t(Rings.size()), n = int64_t(colours.size());
    if (n == 0)
        return;
    // Indices past the palette stay on the last colour; e.g. with three rings and two colours,
    // frame 2 paints rings 0, 1, 2 in c1, c1, c0.
    auto colour = [&](int64_t i) { return colours[size_t(std::min(i, n - 1))]; };
    auto paint = [](TBitmap32& c, const std::vector<TPoint>& ring, TColor32 col) {
        for (const TPoint& p : ring)
            c.SetPixelS(p.X, p.Y, col);
    };
    for (int64_t i = 0; i < r; ++i) {
        TBitmap32 c = StartCanvas(W, H, Base, kBlack);
        for (int64_t j = 0; j <= i; ++j)
            paint(c, Rings[size_t(j)], colour(i - j));
        AddCopy(Section, c);
    }
    for (int64_t i = 0; i < n; ++i) {
        TBitmap32 c(W, H);
        c.Clear(kBlack);
        for (int64_t j = 0; j < r; ++j)
            paint(c, Rings[size_t(j)], colour(i + 1 + (r - 1 - j)));
        AddCopy(Section, c);
    }
}

}  // namespace

// --------------------------------------------------------------------- Move

std::unique_ptr<TSection> THYMove::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                         const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    const std::vector<TColor32> colours = Opaque(Palette);
    const int32_t n = int32_t(colours.size());
    if (Kind < 0 || Kind > 7 || n == 0 || W < 0 || H < 0)
        return section;
    // Every build starts from its own base picture or from black, never from
    // what the last build left on the canvas.
    FCanvas = StartCanvas(W, H, Base, kBlack);
    // The diagonal strips are built on a square of side max(W, H), so they cover the canvas in
    // either direction.
    const int32_t s = std::max(W, H);
    TBitmap32 strip;
    if (Kind < 2) {
        strip.SetSize(n, H);
        for (int32_t i = 0; i < n; ++i)
            strip.FillRectS(TRect{i, 0, i + 1, H}, colours[size_t(i)]);
        if (Kind == 1)
            strip.FlipHorz();
    } else if (Kind < 4) {
        strip.SetSize(W, n);
        for (int32_t i = 0; i < n; ++i)
            strip.FillRectS(TRect{0, i, W, i + 1}, colours[size_t(i)]);
        if (Kind == 3)
            strip.FlipVert();
    } else {
        strip = KeyedStrip(s + n, s);
        for (int32_t y = 0; y < s; ++y)
            std::copy(colours.begin(), colours.end(), strip.ScanLine(y) + (s - 1 - y));
        // After this flip, the rows that kinds 4 and 6 take from the bottom sit at the top, and a
        // plain draw at y = 0 shows them.
        if (Kind == 5 || Kind == 7)
            strip.FlipVert();
        if (Kind == 6 || Kind == 7)
            strip.FlipHorz();
    }
    // This is the number of frames the strip needs to pass fully across: width or height plus the
    // palette length for bars, and W + s + n for the diagonals.
    const int32_t count = Kind < 2 ? W + n : Kind < 4 ? H + n : W + s + n;
    // Kinds 4 and 6 show the strip's bottom rows.
    const TRect bottom{0, s - H, s + n, s};
    // The canvas is not cleared between frames, so whatever the strip leaves behind stays in later
    // frames.
    for (int32_t i = 0; i < count; ++i) {
        switch (Kind) {
        case 0: FCanvas.Draw(W - i, 0, strip); break;
        case 1: FCanvas.Draw(i - n, 0, strip); break;
        case 2: FCanvas.Draw(0, H - i, strip); break;
        case 3: FCanvas.Draw(0, i - n, strip); break;
        case 4: FCanvas.Draw(TRect{W - i - 1, 0, W - i - 1 + s + n, H}, bottom, strip); break;
        case 5: FCanvas.Draw(W - i - 1, 0, strip); break;
        case 6: FCanvas.Draw(TRect{i - s - n + 1, 0, i + 1, H}, bottom, strip); break;
        default: FCanvas.Draw(i - s - n + 1, 0, strip); break;
        }
        AddCopy(*section, FCanvas);
    }
    return section;
}

// ----------------------------------------------------------------- DuiCheng

std::unique_ptr<TSection> THYDuiCheng::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                             const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    if (Palette.empty() || W <= 0 || H <= 0)
        return section;
    const int32_t hw = W / 2, hh = H / 2;
    if (Kind >= 0 && Kind <= 3) {
        const bool sideways = Kind < 2;
        // Kinds 0 and 1 animate a half-width Move effect and kinds 2 and 3 a half-height one,
        // built on black; a mirrored copy fills the other half.
        auto halves = FMove.Build(sideways ? 0 : 2, sideways ? hw : W, sideways ? H : hh, Palette, nullptr);
        const TRect first = sideways ? TRect{0, 0, hw, H} : TRect{0, 0, W, hh};
        const TRect second = sideways ? TRect{hw, 0, W, H} : TRect{0, hh, W, H};
        // Kinds 0 and 2 send the colours out from the middle, 1 and 3 in.
        const bool outwards = Kind == 0 || Kind == 2;
        for (int i = 0; i < halves->Count(); ++i) {
            TFrameData* half = halves->GetFrame(i);
            std::unique_ptr<TFrameData> mirror(half->Clone());
            if (sideways)
                mirror->FlipHorizontal();
            else
                mirror->FlipVertical();
            // Each frame starts from the base picture, and the half and its mirror are pasted into
            // the two halves; which half gets the unflipped copy decides whether the colours move
            // outwards or inwards.
            std::unique_ptr<TFrameData> f(FrameDataFromBitmap32(StartCanvas(W, H, Base, kBlack)));
            f->PasteFrame(half, outwards ? first : second);
            f->PasteFrame(mirror.get(), outwards ? second : first);
            section->AddFrame(f.release());
        }
        return section;
    }
    if (Kind != 4 && Kind != 5)
        return section;
    // Diagonal bands from the top-left corner, each with its half-turned
    // image from the bottom-right corner.
    FRings.clear();
    const int32_t m = std::min(W, H);
    // Triangle k has its right angle at the top-left corner, with legs scaled so that k = m
    // reaches the full width and height; k = 0 gives the empty region.
    auto triangle = [&](int32_t k) {
        if (k == 0)
            return TRegion();
        const std::vector<TPoint> pts{{0, 0}, {MulDiv(k, W, m), 0}, {0, MulDiv(k, H, m)}};
        return TRegion::Polygon(pts, TPolyFillMode::pfAlternate);
    };
    TRegion before = triangle(0);
    for (int32_t k = 1; k <= m; ++k) {
        TRegion t = triangle(k);
        // A band is the region added between step k - 1 and step k; its points are then doubled by
        // a half turn about the picture's centre.
        std::vector<TPoint> ring = RegionToPoints(t - before);
        const size_t band = ring.size();
        for (size_t i = 0; i < band; ++i)
            ring.push_back(TPoint{W - 1 - ring[i].X, H - 1 - ring[i].Y});
        FRings.push_back(std::move(ring));
        before = std::move(t);
    }
    // Reversing the list makes the colours start at the bands nearest the centre instead of at the
    // corners.
    if (Kind == 4)
        std::reverse(FRings.begin(), FRings.end());
    RingFrames(*section, FRings, W, H, Palette, Base);
    return section;
}

// ------------------------------------------------------------------ JiaoCuo

std::unique_ptr<TSection> THYJiaoCuo::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                            const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    const std::vector<TColor32> colours = Opaque(Palette);
    const int32_t n = int32_t(colours.size());
    if ((Kind != 0 && Kind != 1) || n == 0 || W < 0 || H < 0)
        return section;
    // Where no base covers the canvas, it is filled with fully transparent 0.
    TBitmap32 canvas = StartCanvas(W, H, Base, 0x00000000);
    if (Kind == 0) {
        // Even rows carry the colours moving left from the right edge, while odd rows carry them
        // mirrored, moving right from the left edge, so the two sets cross. Kind 1 does the same
        // with columns moving up and down.
        TBitmap32 even = KeyedStrip(n, H), odd = KeyedStrip(n, H);
        for (int32_t y = 0; y < H; ++y)
            std::copy(colours.begin(), colours.end(), (y % 2 == 0 ? even : odd).ScanLine(y));
        odd.FlipHorz();
        for (int32_t i = 0; i < W + n; ++i) {
            canvas.Draw(W - i - 1, 0, even);
            canvas.Draw(i - n + 1, 0, odd);
            AddCopy(*section, canvas);
        }
    } else {
        TBitmap32 even = KeyedStrip(W, n), odd = KeyedStrip(W, n);
        for (int32_t x = 0; x < W; ++x)
            for (int32_t i = 0; i < n; ++i)
                (x % 2 == 0 ? even : odd).Pixel(x, i) = colours[size_t(i)];
        odd.FlipVert();
        for (int32_t i = 0; i < H + n; ++i) {
            canvas.Draw(0, H - i - 1, even);
            canvas.Draw(0, i - n + 1, odd);
            AddCopy(*section, canvas);
        }
    }
    return section;
}

// -------------------------------------------------------------------- VMove

std::unique_ptr<TSection> THYVMove::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                          const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    const std::vector<TColor32> colours = Opaque(Palette);
    const int32_t n = int32_t(colours.size());
    if (Kind < 0 || Kind > 3 || n == 0 || W < 0 || H < 0)
        return section;
    TBitmap32 canvas = StartCanvas(W, H, Base, 0x00000000);
    if (Kind < 2) {
        // A chevron pointing left, one pixel deep per row.
        const int32_t h = H / 2 + H % 2, sw = n + H / 2;
        TBitmap32 strip = KeyedStrip(sw, H);
        // The top h rows step one pixel left per row and the rest step back right, so the point
        // sits at the middle row; e.g. H = 5 starts rows 0 to 4 at x = 2, 1, 0, 1, 2, and H = 4 at
        // 1, 0, 0, 1.
        for (int32_t i = 0; i < h; ++i)
            std::copy(colours.begin(), colours.end(), strip.ScanLine(i) + (h - 1 - i));
        for (int32_t i = 0; h + i < H; ++i)
            std::copy(colours.begin(), colours.end(), strip.ScanLine(h + i) + (i + H % 2));
        if (Kind == 1)
            strip.FlipHorz();
        for (int32_t i = 0; i < W + sw; ++i) {
            // Kind 0 enters at the right edge and moves left; kind 1, flipped, starts fully left
            // of the canvas and moves right.
            canvas.Draw(Kind == 0 ? W - i - 1 : i - sw - 1, 0, strip);
            AddCopy(*section, canvas);
        }
    } else {
        const int32_t w = W / 2 + W % 2, sh = n + W / 2;
        TBitmap32 strip = KeyedStrip(W, sh);
        auto column = [&](int32_t x, int32_t top) {
            for (int32_t k = 0; k < n; ++k)
                strip.Pixel(x, top + k) = colours[size_t(k)];
        };
        // The same chevron on its side: the left half's columns start higher one by one and the
        // rest step back down, so the point is at the middle column.
        for (int32_t i = 0; i < w; ++i)
            column(i, w - 1 - i);
        for (int32_t i = 0; w + i < W; ++i)
            column(w + i, i + W % 2);
        if (Kind == 3)
            strip.FlipVert();
        for (int32_t i = 0; i < H + sh; ++i) {
            canvas.Draw(0, Kind == 2 ? H - i - 1 : i - sh - 1, strip);
            AddCopy(*section, canvas);
        }
    }
    return section;
}

// ---------------------------------------------------------------- FangGuang

std::unique_ptr<TSection> THYFangGuang::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                              const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    if (Kind < 0 || Kind > 5 || W <= 0 || H <= 0)
        return section;
    // The ring shapes come from BuildKindRings; an empty palette gives no frames.
    RingFrames(*section, BuildKindRings(Kind, W, H), W, H, Palette, Base);
    return section;
}

// ---------------------------------------------------------------- XuanZhuan

std::vector<int32_t> ZOZIdodEreva::Groups(int32_t Kind, int32_t W, int32_t H, int32_t Count)
{
    // One group number per pixel in row-major order, all starting at 0; pixels that no rule
    // reaches stay in group 0.
    std::vector<int32_t> groups(size_t(std::max(W, 0)) * size_t(std::max(H, 0)), 0);
    if (Count <= 0 || groups.empty())
        return groups;
    const double turn = 2 * std::numbers::pi;
    if (Kind == 2 || Kind == 3) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // Kinds 2 and 3 split the picture into Count angular sectors around its centre;
                // rounding can give Count itself near the full turn, and that wraps to 0.
                const double a = VectorAngle(DoublePoint(x - W / 2.0, y - H / 2.0));
                const int64_t g = Round(a / turn * Count);
                groups[size_t(y) * size_t(W) + size_t(x)] = g >= Count ? 0 : int32_t(g);
            }
        return groups;
    }
    // Kinds 0 and 1 trace circles of radius 8t that grow until they reach half the diagonal. Each
    // circle is also turned by t, so the Count arcs of successive circles line up into spiral
    // arms; e.g. a 100 by 100 picture stops after 140 circles.
    const float r = std::sqrt(float(W) * float(W) + float(H) * float(H)) / 2;
    for (int64_t m = 1;; ++m) {
        const double t = double(m) * turn / 100;
        if (!(t < r / 8))
            break;
        const double radius = 8 * t;
        // The angle step pi / (4 * radius) keeps successive points about pi / 4 pixel apart along
        // the circle.
        for (int32_t k = 0; k < Count; ++k)
            for (double a = k * turn / Count; a < (k + 1) * turn / Count; a += std::numbers::pi / (4 * radius)) {
                const double c = std::cos(t + a) * radius, s = std::sin(t + a) * radius;
                // Kind 1 swaps sine and cosine, which mirrors the spiral across the diagonal.
                const int64_t px = Round((Kind == 1 ? s : c) + W / 2), py = Round((Kind == 1 ? c : s) + H / 2);
                if (px >= 0 && px < W && py >= 0 && py < H)
                    groups[size_t(py) * size_t(W) + size_t(px)] = k;
            }
    }
    return groups;
}

std::unique_ptr<TSection> ZOZIdodEreva::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                              int32_t Frames)
{
    auto section = std::make_unique<TSection>();
    const std::vector<TColor32> colours = Opaque(Palette);
    const int32_t n = int32_t(colours.size());
    if (Kind < 0 || Kind > 3 || n == 0 || W <= 0 || H <= 0)
        return section;
    const std::vector<int32_t> groups = Groups(Kind, W, H, n);
    const int32_t d = Kind == 2 ? -1 : 1;
    TBitmap32 canvas(W, H);
    std::vector<TColor32> byGroup(colours.size());
    for (int32_t f = 0; f < Frames; ++f) {
        // Frame f rotates the palette across the groups by f % n, with d = -1 reversing the
        // direction for kind 2; e.g. n = 4, d = -1 and f = 1 give group 2 the colour (4 + 1 - 2) %
        // 4 = 3. The pattern repeats every n frames.
        const int32_t o = f % n;
        for (int32_t j = 0; j < n; ++j)
            byGroup[size_t(j)] = colours[size_t(((n + o + d * j) % n + n) % n)];
        TColor32* bits = canvas.Bits();
        // The canvas is written as one flat array, in the same row-major order as groups.
        for (size_t i = 0; i < groups.size(); ++i)
            bits[i] = byGroup[size_t(groups[i])];
        AddCopy(*section, canvas);
    }
    return section;
}

// ----------------------------------------------------------------- JianBian

std::unique_ptr<TSection> THYJianBian::Build(int32_t Kind, int32_t W, int32_t H, const TColorArray& Palette,
                                             int32_t Frames, const TFrameData* Base)
{
    auto section = std::make_unique<TSection>();
    if (W <= 0 || H <= 0)
        return section;
    // Kind 5 shows each palette colour in turn as a solid frame and ignores Frames and the base;
    // an empty palette gives no frames.
    if (Kind == 5) {
        TBitmap32 canvas(W, H);
        for (TColor c : Palette) {
            canvas.Clear(OpaqueColor(c));
            AddCopy(*section, canvas);
        }
        return section;
    }
    // Kind 1 needs a base picture to fade; kind 0 without one fades the black canvas.
    if ((Kind != 0 && Kind != 1) || Frames <= 0 || (Kind == 1 && !Base))
        return section;
    std::unique_ptr<TFrameData> picture(FrameDataFromBitmap32(StartCanvas(W, H, Base, kBlack)));
    const size_t bytes = picture->ByteSize();
    // Each frame clones the starting picture and passes every byte of it, alpha included, through
    // channel.
    auto add = [&](auto channel) {
        std::unique_ptr<TFrameData> f(picture->Clone());
        for (size_t b = 0; b < bytes; ++b)
            f->Bits[b] = uint8_t(channel(picture->Bits[b]));
        section->AddFrame(f.release());
    };
    if (Kind == 0) {
        // Fade towards white: each byte moves i / Frames of the way to 255, so frame 0 is the
        // picture itself and the last frame stops short of white; e.g. byte 55 with Frames 4 and i
        // 2 becomes 155.
        for (int32_t i = 0; i < Frames; ++i)
            add([&](int32_t p) { return std::min(p + MulDiv(255 - p, i, Frames), 255); });
    } else {
        // Fade to black: each byte starts at (Frames - 1) / Frames of its value and falls to 0 in
        // the last frame.
        for (int32_t i = Frames - 1; i >= 0; --i)
            add([&](int32_t p) { return std::clamp(MulDiv(p, i, Frames), 0, 255); });
    }
    return section;
}

// -------------------------------------------------------------- front end

TZEZuzuda::TZEZuzuda() : FRandState(int32_t(std::chrono::steady_clock::now().time_since_epoch().count())) {}

TZEZuzuda::~TZEZuzuda() = default;

namespace {

template <class T>
T& Worker(std::unique_ptr<T>& Slot)
{
    // Each builder is created on first use and then kept, so state such as the Move builder's
    // canvas and the DuiCheng ring list lasts between calls.
    if (!Slot)
        Slot = std::make_unique<T>();
    return *Slot;
}

}  // namespace

std::unique_ptr<TSection> TZEZuzuda::MoveFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                int32_t Height)
{
    // The front end takes Width, Palette, Height and passes them on as width, height, palette,
    // together with the stored base frame.
    return Worker(FMove).Build(SubType, Width, Height, Palette, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::DuiChengFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                    int32_t Height)
{
    return Worker(FDuiCheng).Build(SubType, Width, Height, Palette, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::JiaoCuoFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                   int32_t Height)
{
    return Worker(FJiaoCuo).Build(SubType, Width, Height, Palette, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::VMoveFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                 int32_t Height)
{
    return Worker(FVMove).Build(SubType, Width, Height, Palette, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::FangGuangFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                     int32_t Height)
{
    return Worker(FFangGuang).Build(SubType, Width, Height, Palette, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::XuanZhuanFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                     int32_t Frames, int32_t Height)
{
    return Worker(FXuanZhuan).Build(SubType, Width, Height, Palette, Frames);
}

std::unique_ptr<TSection> TZEZuzuda::JianBianFrames(int32_t SubType, int32_t Width, const TColorArray& Palette,
                                                    int32_t Frames, int32_t Height)
{
    return Worker(FJianBian).Build(SubType, Width, Height, Palette, Frames, FBaseFrame);
}

std::unique_ptr<TSection> TZEZuzuda::YingfuFrames(int32_t SubType, const TRect& Rect, const TColorArray& Palette,
                                                  int32_t Frames)
{
    // The front end never sets a bar width; one row or column per bar.
    THYYingfu& w = Worker(FYingfu);
    // The random state, seeded from the steady clock when this object was built, is handed to the
    // builder.
    return w.Build(SubType, Rect, Palette, Frames, FRandState);
}

void TZEZuzuda::AppendFrames(TSection& Dest, TSection& Source)
{
    // A compressing section stores its own encoding of the frame; a plain one
    // keeps the frame it is given, so it gets a copy.
    const bool encodes = dynamic_cast<TSectionCompress*>(&Dest) != nullptr;
    for (int i = 0; i < Source.Count(); ++i) {
        TFrameData* f = Source.GetFrame(i);
        // When Dest encodes, it gets the same frame pointer rather than a copy; a null frame stays
        // null either way.
        if (encodes)
            Dest.AddFrame(f);
        else
            Dest.AddFrame(f ? f->Clone() : nullptr);
    }
}

}  // namespace glimora
