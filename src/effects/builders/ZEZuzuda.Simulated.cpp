// Effects drawn from positions: particles, random points, water drops and
// toy bricks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <queue>

#include "effects/colour_maps/GraphicUtils.h"
#include "effects/builders/ZEZuzuda.Build.h"
#include "platform/Blend.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"

namespace glimora {

namespace {

// Four frame-based effects render either onto their own canvas (particles, random points) before
// handing off to TCustomAction::RenderFrame, or onto the target after that base call (water drip,
// toy bricks). Particles and random points work live: they keep point lists, colour counters and
// cell counts that change as frames are drawn. Water drip and toy bricks run their whole
// simulation once in Init and store each frame compactly: water levels with a span pool indexed by
// FSpanStart and a drop log, or brick tracks made of straight-line pieces plus a map of settled
// pixels. RenderFrame can then rebuild any frame index on demand. The TZEZuzudaEX builders at the
// end create each action and copy their own settings into it before use.
constexpr TColor32 kBlack = 0xFF000000;

// Wraps any index, negative ones included, onto the palette, and gives black for an empty palette;
// for example 5 colours and I = -2 gives ((-2 % 5) + 5) % 5 = 3.
TColor PaletteAt(const TColorArray& Palette, int64_t I)
{
    const int64_t n = int64_t(Palette.size());
    return n == 0 ? clBlack : Palette[size_t(((I % n) + n) % n)];
}

// Rows Top..Bottom - 1 of R swap with their mirror images inside R.
void FlipRows(TBitmap32& B, const TRect& R)
{
    // The rectangle is clipped to the bitmap first; y and z meet in the middle, so rows 2..5 swap
    // 2 with 5 and 3 with 4, and an odd middle row stays put.
    const TRect r = IntersectRect(R, B.BoundsRect());
    for (int32_t y = r.Top, z = r.Bottom - 1; y < z; ++y, --z)
        std::swap_ranges(B.ScanLine(y) + r.Left, B.ScanLine(y) + r.Right, B.ScanLine(z) + r.Left);
}

void FlipColumns(TBitmap32& B, const TRect& R)
{
    // Mirrors left to right by reversing the clipped span of each row in place.
    const TRect r = IntersectRect(R, B.BoundsRect());
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        std::reverse(B.ScanLine(y) + r.Left, B.ScanLine(y) + r.Right);
}

}  // namespace

// ---------------------------------------------------------------- particles

void TParticleAction::SetParticle(const std::string& FileName, int32_t Width, int32_t Height)
{
    // The settings are kept even when there is no file, so RenderFrame still knows the particle
    // size.
    FParticleFile = FileName;
    FParticleWidth = Width;
    FParticleHeight = Height;
    // Dropped before any check, so a missing file leaves no stale particle and frames fall back to
    // single pixels.
    FParticle.reset();
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
        return;
    TBitmap32 picture;
    const bool png = IsPngFileName(FileName);
    if (png) {
        bool hasAlpha = false;
        LoadPngToBitmap32(picture, FileName, hasAlpha);
    } else {
        LoadPictureFile(picture, FileName);
    }
    // The picture is scaled to Width by Height with a cubic filter; drawing it opaque copies its
    // pixels rather than blending them onto the new bitmap.
    auto particle = std::make_unique<TBitmap32>(Width, Height);
    picture.DrawMode = TDrawMode::dmOpaque;
    particle->Draw(particle->BoundsRect(), picture.BoundsRect(), picture, TStretchFilter::sfCubic);
    // PNG particles keep their alpha and are blended; other pictures use transparent mode with
    // OuterColor taken from the top-left pixel, or 0 for an empty bitmap.
    if (png) {
        particle->DrawMode = TDrawMode::dmBlend;
    } else {
        particle->DrawMode = TDrawMode::dmTransparent;
        particle->OuterColor = particle->Empty() ? 0 : particle->Pixel(0, 0);
    }
    FParticle = std::move(particle);
}

void TParticleAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    // Cleared to opaque black each frame, so nothing carries over between frames.
    FCanvas->Clear(kBlack);
    // An Index outside the point lists gives a plain black frame.
    if (Index >= 0 && size_t(Index) < FPointLists.size())
        for (const TSmallPoint& p : FPointLists[size_t(Index)]) {
            if (FParticle) {
                // The particle is centred on the point: a width of 5 puts x at p.X - 2, covering
                // p.X - 2 to p.X + 2.
                const int32_t x = p.X - FParticleWidth / 2, y = p.Y - FParticleHeight / 2;
                FCanvas->Draw(TRect{x, y, x + FParticleWidth, y + FParticleHeight}, FParticle->BoundsRect(),
                              *FParticle);
            } else {
                // With no particle, each point is one clipped white pixel.
                FCanvas->SetPixelS(p.X, p.Y, 0xFFFFFFFF);
            }
        }
    TCustomAction::RenderFrame(Target, Index);
}

// ------------------------------------------------------------ random points

void TRandAction::Init(int32_t Kind)
{
    FKind = Kind;
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    // Kind 1 gives each point its own trip through the palette, after which its cell is freed and,
    // after a delay, refilled elsewhere.
    if (Kind == 1) {
        // A single colour becomes a 32-step ramp from that colour to black, so the points fade
        // out.
        if (FPalette.size() == 1) {
            const TColor32Array ramp = BuildColourRamp({OpaqueColor(FPalette[0]), kBlack}, 32);
            FPalette.clear();
            for (TColor32 c : ramp)
                FPalette.push_back(WinColor(c));
        }
        // Counted in 64 bits so large canvases cannot overflow. Capping the count below the cell
        // count keeps at least one cell empty for FreeCell to find.
        const int64_t cells = int64_t(w) * h;
        if (cells < FCount)
            FCount = int32_t(std::max<int64_t>(cells - 1, 0));
        const int32_t n = int32_t(FPalette.size());
        // FHeld counts points per cell in row-major order (y * w + x); random placement can put
        // two points in one cell, so counts can exceed 1.
        FHeld.assign(size_t(cells), 0);
        FRandPoints.clear();
        for (int32_t i = 0; i < FCount; ++i) {
            TRandpos p;
            p.X = Random(w);
            p.Y = Random(h);
            // Each point starts at a random palette entry and retires once its Index reaches
            // Limit, the palette size.
            p.Index = Random(n);
            p.Limit = n;
            FRandPoints.push_back(p);
            ++FHeld[size_t(p.Y) * size_t(w) + size_t(p.X)];
        }
    }
    // At least 1, since RenderFrame takes Index modulo FInterval.
    if (FInterval < 1)
        FInterval = 1;
    if (FLength < 2)
        FLength = 200;
    // Shape 1 fills an ellipse in red on a 256-square bitmap and scales it to the point size;
    // DrawPoint reads the red byte as coverage.
    if (FShape == 1) {
        TBitmap32 disc(256, 256);
        TRegion::Ellipse(0, 0, 256, 256).ForEachRect([&](const TRect& r) { disc.FillRectS(r, 0xFFFF0000); });
        FShapeMask.SetSize(FPointWidth, FPointHeight);
        FShapeMask.Draw(FShapeMask.BoundsRect(), disc.BoundsRect(), disc);
    } else if (FShape == 2 || FShape == 3) {
        // Shapes 2 and 3 scale a radial map built at the larger point dimension into a mask
        // cleared to 0 first.
        TBitmap32 ball;
        RadialMap(ball, std::max(FPointWidth, FPointHeight), 2);
        FShapeMask.SetSize(FPointWidth, FPointHeight);
        FShapeMask.Clear(0);
        FShapeMask.Draw(FShapeMask.BoundsRect(), ball.BoundsRect(), ball);
    }
}

void TRandAction::DrawPoint(int32_t X, int32_t Y, TColor C)
{
    const TColor32 c = OpaqueColor(C);
    const TRect r{X, Y, X + FPointWidth, Y + FPointHeight};
    // Any shape other than 1 to 3 is a solid rectangle with its top-left corner at X, Y.
    if (FShape < 1 || FShape > 3) {
        FCanvas->FillRectS(r, c);
        return;
    }
    // The mask's red byte is how much of the colour covers each pixel.
    const TRect d = IntersectRect(r, FCanvas->BoundsRect());
    // Only the visible part is walked; the mask is read at y - Y and x - X, so a point partly off
    // the canvas still picks up the right mask pixels.
    for (int32_t y = d.Top; y < d.Bottom; ++y) {
        TColor32* row = FCanvas->ScanLine(y);
        const TColor32* mask = FShapeMask.ScanLine(y - Y);
        // The mask's red byte moves up into the alpha byte, so mask 0xFF800000 gives alpha 0x80,
        // about half coverage.
        for (int32_t x = d.Left; x < d.Right; ++x)
            row[x] = BlendReg((c & 0x00FFFFFF) | ((mask[x - X] & 0x00FF0000) << 8), row[x]);
    }
}

TPoint TRandAction::FreeCell()
{
    const int32_t w = CanvasWidth(), h = CanvasHeight();
    // Draws random cells until it hits one with no point; Init's cap on FCount keeps at least one
    // such cell.
    for (;;) {
        const int32_t x = Random(w), y = Random(h);
        if (FHeld[size_t(y) * size_t(w) + size_t(x)] == 0)
            return TPoint{x, y};
    }
}

void TRandAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    FCanvas->Clear(kBlack);
    const int32_t w = CanvasWidth(), h = CanvasHeight(), n = int32_t(FPalette.size());
    // Kind 0 scatters FCount fresh points, redrawing them every FInterval frames.
    if (n > 0 && FKind == 0 && FCount > 0) {
        auto scatter = [&] {
            for (int32_t i = 0; i < FCount; ++i) {
                const int32_t x = Random(w);
                FPoints.push_back(TPoint{x, Random(h)});
            }
        };
        // With FInterval 3, frames 0, 3 and 6 reshuffle; frames in between redraw the same points.
        if (Index % FInterval == 0) {
            FPoints.clear();
            scatter();
        }
        // If the first frame rendered is not a multiple of the interval, FPoints is still empty,
        // and this fills it.
        if (FPoints.size() != size_t(FCount))
            scatter();
        for (int32_t i = 0; i < FCount; ++i) {
            DrawPoint(FPoints[size_t(i)].X, FPoints[size_t(i)].Y, FPalette[size_t(FNextColor)]);
            // The colour advances once per point and carries over between frames, wrapping at the
            // palette end.
            FNextColor = FNextColor + 1 >= n ? 0 : FNextColor + 1;
        }
    } else if (n > 0 && FKind == 1) {
        // Walking backwards lets erase remove the current point without skipping the one after it.
        for (size_t i = FRandPoints.size(); i-- > 0;) {
            TRandpos& p = FRandPoints[i];
            DrawPoint(p.X, p.Y, FPalette[size_t(p.Index % n)]);
            // After drawing palette entries Index through n - 1, a point frees its cell and queues
            // a delay of FInterval + 1.
            if (++p.Index == p.Limit) {
                --FHeld[size_t(p.Y) * size_t(w) + size_t(p.X)];
                FRandPoints.erase(FRandPoints.begin() + ptrdiff_t(i));
                FDelays.push_back(FInterval + 1);
            }
        }
        // Delays count down in the frame they are queued too: with FInterval 1 a delay of 2 drops
        // to 1 at once and reaches 0 next frame, when a new point starts at colour 0 in a free
        // cell.
        for (size_t i = FDelays.size(); i-- > 0;)
            if (--FDelays[i] < 1) {
                FDelays.erase(FDelays.begin() + ptrdiff_t(i));
                const TPoint c = FreeCell();
                FRandPoints.push_back(TRandpos{c.X, c.Y, 0, n});
                ++FHeld[size_t(c.Y) * size_t(w) + size_t(c.X)];
            }
    }
    TCustomAction::RenderFrame(Target, Index);
}

// --------------------------------------------------------------- water drip

void TWaterDripAction::Init(int32_t Kind)
{
    FKind = Kind;
    const TRect a = FArea;
    const int32_t w = CanvasWidth();
    std::vector<TSpan> spans;
    // A drop still falling: its column, its current row and its entry in FDropLog.
    struct TLive {
        int32_t X, Row;
        size_t Log;
    };
    // Newest first, as the drops are listed.
    std::vector<TLive> drops;
    // level is the water surface row, rising from a.Top; f is the frame being simulated.
    int32_t level = a.Top, f = 0;
    FLevels.clear();
    FSpanPool.clear();
    // The leading 0 means frame f's spans are FSpanPool[FSpanStart[f]] up to FSpanStart[f + 1].
    FSpanStart.assign(1, 0);
    FDropLog.clear();
    FLongestDrop = 0;
    while (level < a.Bottom) {
        // Each ripple span grows one pixel each side per frame, staying inside the area.
        for (TSpan& s : spans) {
            if (s.X1 > a.Left)
                --s.X1;
            if (s.X2 < a.Right - 1)
                ++s.X2;
        }
        // Touching or overlapping spans merge into spans[i]: i = [3, 6] and j = [7, 9] give 6 + 1
        // >= 7 and 9 > 6, so i becomes [3, 9] and j goes.
        for (size_t i = 0; i < spans.size(); ++i)
            for (size_t j = i + 1; j < spans.size();) {
                if (spans[i].X2 + 1 >= spans[j].X1 && spans[j].X2 > spans[i].X2) {
                    spans[i].X2 = spans[j].X2;
                    spans.erase(spans.begin() + ptrdiff_t(j));
                } else if (spans[j].X2 + 1 >= spans[i].X1 && spans[j].X1 < spans[i].X1) {
                    spans[i].X1 = spans[j].X1;
                    spans.erase(spans.begin() + ptrdiff_t(j));
                } else {
                    ++j;
                }
            }
        // Once a span covers the whole width, the surface rises a row and the ripples start again.
        for (const TSpan& s : spans)
            if (s.X1 <= a.Left && s.X2 >= a.Right - 1) {
                spans.clear();
                ++level;
                break;
            }
        // A new drop appears on two frames of every three.
        if (f % 3 < 2) {
            const int32_t x = a.Left + Random(w);
            // Until stays INT32_MAX while the drop is still falling; Start is its row in the frame
            // it appears.
            FDropLog.push_back(TDrop{x, f, INT32_MAX, a.Bottom - 2});
            drops.insert(drops.begin(), TLive{x, a.Bottom - 1, FDropLog.size() - 1});
        }
        for (size_t i = 0; i < drops.size();) {
            // A drop above the surface moves one row per frame toward it. Once it reaches the
            // level it lands: its Until and the longest fall are set, and after frame 8 it starts
            // a one-pixel ripple.
            if (drops[i].Row > level) {
                --drops[i].Row;
                ++i;
                continue;
            }
            TDrop& d = FDropLog[drops[i].Log];
            d.Until = f;
            FLongestDrop = std::max(FLongestDrop, f - d.From);
            if (f > 8)
                spans.push_back(TSpan{drops[i].X, drops[i].X});
            drops.erase(drops.begin() + ptrdiff_t(i));
        }
        // When the water reaches the bottom, every drop still falling ends in this frame.
        if (level >= a.Bottom) {
            spans.clear();
            for (const TLive& d : drops) {
                FDropLog[d.Log].Until = f;
                FLongestDrop = std::max(FLongestDrop, f - FDropLog[d.Log].From);
            }
            drops.clear();
        }
        // Each frame's level and spans are stored after the step that produced them.
        FLevels.push_back(level);
        FSpanPool.insert(FSpanPool.end(), spans.begin(), spans.end());
        FSpanStart.push_back(uint32_t(FSpanPool.size()));
        ++f;
    }
    FFrameCount = f;
}

std::vector<TWaterDripAction::TSpan> TWaterDripAction::Spans(int32_t N) const
{
    // Copies frame N's spans; N must lie within 0..FFrameCount - 1.
    return std::vector<TSpan>(FSpanPool.begin() + FSpanStart[size_t(N)], FSpanPool.begin() + FSpanStart[size_t(N) + 1]);
}

std::vector<TPoint> TWaterDripAction::Drops(int32_t N) const
{
    std::vector<TPoint> out;
    // Only drops that fell within the longest fall can still be falling.
    auto it = std::lower_bound(FDropLog.begin(), FDropLog.end(), N - FLongestDrop,
                               [](const TDrop& d, int32_t f) { return d.From < f; });
    // FDropLog is in order of From, so the search skips drops that started before N -
    // FLongestDrop; with FLongestDrop 40 and N 100 it starts at frame 60. A drop shows while From
    // <= N < Until, at row Start - (N - From).
    for (; it != FDropLog.end() && it->From <= N; ++it)
        if (N < it->Until)
            out.push_back(TPoint{it->X, it->Start - (N - it->From)});
    return out;
}

void TWaterDripAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    TCustomAction::RenderFrame(Target, Index);
    // Outside the simulated frames only the base output remains.
    if (Index < 0 || Index >= FFrameCount)
        return;
    const TRect a = IntersectRect(FArea, Target.BoundsRect());
    // The water colour steps through the palette by frame index.
    TColor32 c = OpaqueColor(PaletteAt(FPalette, Index));
    Target.FillRectS(a, kBlack);
    const int32_t level = FLevels[size_t(Index)];
    Target.FillRectS(TRect{a.Left, FArea.Top, a.Right, level}, c);
    // Kind 1 draws ripples and drops in white instead of the water colour.
    if (FKind == 1)
        c = 0xFFFFFFFF;
    // The clip keeps ripples and drops that reach past the area edges inside it.
    Target.SetClipRect(a);
    for (uint32_t i = FSpanStart[size_t(Index)]; i < FSpanStart[size_t(Index) + 1]; ++i)
        Target.FillRectS(TRect{FSpanPool[i].X1, level, FSpanPool[i].X2, level + 1}, c);
    for (TPoint d : Drops(Index))
        Target.SetPixelS(d.X, d.Y, c);
    Target.ResetClipRect();
    // The simulation runs upside down: the water rises from the bottom.
    FlipRows(Target, a);
}

// ---------------------------------------------------------------- toy bricks

void TToyBrickAction::Init(int32_t Kind)
{
    FKind = Kind;
    // These are references into FBricks, so the clamps below change the stored settings that
    // DrawBrick reads later.
    auto& [brickW, brickH, lanesSetting, startDelay, bounce, spawnInterval] = FBricks;
    brickW = std::max(brickW, 1);
    brickH = std::max(brickH, 1);
    lanesSetting = std::max(lanesSetting, 1);
    spawnInterval = std::max(spawnInterval, 1);
    // Kinds 2 and 3 are kinds 0 and 1 turned: the same simulation along the
    // other axis. Lo, Hi: the area along the way bricks move; Len: a brick's
    // length that way; Across: its size across, Room: the canvas across.
    FTurned = Kind == 2 || Kind == 3;
    const int32_t lo = FTurned ? FArea.Top : FArea.Left, hi = FTurned ? FArea.Bottom : FArea.Right;
    const int32_t len = FTurned ? brickH : brickW, across = FTurned ? brickW : brickH;
    const int32_t room = FTurned ? CanvasWidth() : CanvasHeight();
    int32_t& lanes = lanesSetting;
    // Lanes that would not fit are cut back: room 100, across 30 and lanes 5 give 150 > 100, so
    // lanes = CeilDiv(100, 30) = 4.
    if (int64_t(lanes) * across > room)
        lanes = CeilDiv(room, across);

    // The wall is done when the front has moved len at a time from before lo
    // to hi, a step every lanes spawns, the first after the start delay:
    // frames, bricks and baked frames are known before anything is made.
    // Large areas with many lanes run to billions; they are refused here.
    const double steps = std::ceil((double(hi) - lo + len) / len);
    const double frames = std::max(0, startDelay) + (steps + 1) * lanes * double(spawnInterval);
    const double bricks = frames / spawnInterval + 1;
    const double bytes = frames * (double(CanvasWidth()) * CanvasHeight() * 3) +
                         bricks * double(sizeof(TTrack) + 3 * sizeof(TPiece) + 64) +
                         double(FArea.Width()) * FArea.Height() * sizeof(int32_t);
    // Throws EOutOfMemory when the frame count would not fit an int32_t, the estimate passes 2^62
    // bytes, or EnoughMemory rejects it.
    if (frames >= double(INT32_MAX) || bytes >= 0x1p62 || !EnoughMemory(ImportMemoryReserve + int64_t(bytes)))
        throw EOutOfMemory(SOutOfMemory);

    // Each brick moves in straight runs: towards its target, back while it
    // bounces. It is looked at only where a run ends (an event), and between
    // events its place follows from the run. A brick at rest never moves
    // again; it only counts as a member of the list, whose front leaves
    // first, and the brick after a leaving one is passed over in that frame.
    struct TState {
        TToyBrick B;  // as it was after frame Base
        int32_t Base = 0;
        int32_t Slope = 0;  // per frame after Base, until frame Event
        int32_t Event = 0;
        bool Moving = false;
        TPiece Last{INT32_MIN, 0, 0};  // its newest piece
    };
    FTracks.clear();
    FPieces.clear();
    std::vector<TState> state;
    // Pieces as they come, of all bricks; sorted by brick at the end.
    std::vector<std::pair<uint32_t, TPiece>> log;
    using TEvent = std::pair<int32_t, uint32_t>;  // frame, brick: list order within a frame
    // std::greater makes this a min-heap, so events come out frame by frame and in brick order
    // within a frame.
    std::priority_queue<TEvent, std::vector<TEvent>, std::greater<>> events;
    uint32_t head = 0;  // the first brick still listed
    auto record = [&](uint32_t t, int32_t frame, int32_t p, int32_t slope) {
        TPiece& q = state[t].Last;
        // A piece that continues the newest one's line adds nothing: From 10, Pos 50, Slope -1
        // predicts 47 at frame 13, so record(t, 13, 47, -1) is dropped.
        if (q.From != INT32_MIN && q.Slope == slope && q.Pos + q.Slope * (frame - q.From) == p)
            return;
        q = TPiece{frame, p, slope};
        log.push_back({t, q});
    };
    // Where brick t stood after frame g of its current run.
    auto at = [&](const TState& st, int32_t g) {
        TToyBrick b = st.B;
        b.Pos += st.Slope * (g - st.Base);
        // While rising in a bounce, the remaining bounce shrinks by one per frame.
        if (st.Slope > 0)
            b.Bounce -= g - st.Base;
        return b;
    };
    // Starts the run after frame f and queues the event that ends it.
    auto plan = [&](uint32_t t, int32_t f) {
        TState& st = state[t];
        st.Base = f;
        int32_t steps = 0;
        // A bounce left moves it up for Bounce frames; above its target moves it down; otherwise
        // Slope is 0 and it is looked at again next frame. Pos 30 and Target 26 give positions
        // 29..26 in frames f + 1 to f + 4 and an event at f + 5.
        if (st.B.Bounce >= 1) {
            st.Slope = 1;
            steps = st.B.Bounce;
        } else if (st.B.Pos > st.B.Target) {
            st.Slope = -1;
            steps = st.B.Pos - st.B.Target;
        } else {
            st.Slope = 0;
        }
        st.Event = f + steps + 1;
        record(t, f, st.B.Pos, 0);
        if (steps > 0)
            record(t, f + 1, st.B.Pos + st.Slope, st.Slope);
        events.push({st.Event, t});
    };
    // The front starts one length before lo; lane = lanes makes the first spawn begin a new round.
    int32_t pos = lo - len, lane = lanes;
    int64_t frame = 0;
    for (;; ++frame) {
        const int32_t f = int32_t(frame);  // below the bound checked above
        if (f % spawnInterval == 0) {
            // After each full round of lanes the target front moves on by len, but only from
            // startDelay on.
            if (lane >= lanes) {
                lane = 0;
                if (f >= startDelay)
                    pos += len;
            }
            const uint32_t t = uint32_t(FTracks.size());
            FTracks.push_back(TTrack{lane, f, INT32_MAX, false, 0, 0});
            // It moves in the frame it comes in, so its run starts before.
            state.push_back(TState{TToyBrick{lane, hi - len + 1, pos, -1}, f - 1, 0, f, true, {INT32_MIN, 0, 0}});
            events.push({f, t});
            ++lane;
        }
        // At most one brick is held back per frame, the one after a brick that left.
        uint32_t skip = UINT32_MAX;
        while (!events.empty() && events.top().first == f) {
            const uint32_t t = events.top().second;
            events.pop();
            TState& st = state[t];
            // Events of stopped or replanned bricks are stale and skipped here rather than removed
            // from the heap.
            if (!st.Moving || st.Event != f)
                continue;
            TToyBrick b = at(st, f - 1);
            // The held-back brick keeps its place for this frame and starts a new run from here.
            if (t == skip) {
                st.B = b;
                plan(t, f);
                continue;
            }
            bool rests = false;
            if (b.Bounce >= 1) {
                ++b.Pos;
                --b.Bounce;
            } else if (b.Pos > b.Target) {
                --b.Pos;
            } else if (b.Target < lo) {
                FTracks[head].Until = f;
                FTracks[head].Leaves = true;
                state[head].Moving = false;
                ++head;
                // The next brick stands still this frame.
                skip = t + 1;
                // The next brick, if still mid-run, is frozen where it stands and replanned from
                // this frame.
                if (skip < state.size() && state[skip].Moving && state[skip].Event > f) {
                    TState& next = state[skip];
                    next.B = at(next, f - 1);
                    plan(skip, f);
                }
            } else if (b.Bounce < 0 && b.Target < hi - 2 && bounce > 0) {
                b.Bounce = bounce;
                ++b.Pos;
            } else {
                // A bounce of 0 or less never moves it either.
                rests = true;
            }
            // When t itself was the front brick, it has left and keeps no further state.
            if (!st.Moving)
                continue;  // it was the front of the list and left
            st.B = b;
            if (rests) {
                st.Moving = false;
                FTracks[t].Until = f;
                record(t, f, b.Pos, 0);
                continue;
            }
            plan(t, f);
        }
        // The simulation ends once the front has passed hi.
        if (pos >= hi)
            break;
    }
    // The last frame simulated completes the wall and is not shown.
    FFrameCount = int32_t(frame);
    // Bricks still moving at the end are cut off at the last shown frame.
    for (TTrack& t : FTracks)
        t.Until = std::min(t.Until, FFrameCount);
    FLongestFlight = 0;
    // A counting sort by brick: counts, then offsets, then filling in log order, which keeps each
    // brick's pieces in time order for PosAt's binary search.
    for (const auto& [t, piece] : log)
        ++FTracks[t].PieceCount;
    uint32_t first = 0;
    for (TTrack& t : FTracks) {
        t.FirstPiece = first;
        first += t.PieceCount;
        t.PieceCount = 0;
        // The longest time any brick is on screen, used by RenderFrame to skip tracks that ended
        // earlier.
        FLongestFlight = std::max(FLongestFlight, t.Until - t.Spawn);
    }
    FPieces.resize(log.size());
    for (const auto& [t, piece] : log) {
        TTrack& track = FTracks[t];
        FPieces[track.FirstPiece + track.PieceCount++] = piece;
    }
    // Bricks at rest for good are drawn from one map of the area.
    const int32_t aw = FArea.Width(), ah = FArea.Height();
    // Each area pixel holds the first frame a resting brick covers it, or INT32_MAX if none ever
    // does.
    FSettled.assign(size_t(aw) * size_t(ah), INT32_MAX);
    for (const TTrack& t : FTracks) {
        // Bricks that leave, or are still moving at the end, never settle.
        if (t.Leaves || t.Until >= FFrameCount)
            continue;
        const int32_t p = PosAt(t, t.Until);
        const int32_t from = std::max(p, lo), to = std::min(p + len, hi);
        const int32_t crossLo = FTurned ? FArea.Left : FArea.Top, crossHi = FTurned ? FArea.Right : FArea.Bottom;
        // A lane repeats every lanes * across: with across 10 and lanes 3, lane 1 covers bands
        // starting at crossLo + 10, + 40, + 70, and so on.
        for (int32_t band = crossLo + t.Lane * across; band < crossHi; band += lanes * across)
            for (int32_t c = band; c < std::min(band + across, crossHi); ++c)
                for (int32_t m = from; m < to; ++m) {
                    const int32_t x = FTurned ? c : m, y = FTurned ? m : c;
                    int32_t& s = FSettled[size_t(y - FArea.Top) * size_t(aw) + size_t(x - FArea.Left)];
                    s = std::min(s, t.Until);
                }
    }
}

int32_t TToyBrickAction::PosAt(const TTrack& T, int32_t N) const
{
    const TPiece* first = FPieces.data() + T.FirstPiece;
    const TPiece* last = first + T.PieceCount;
    // Pieces are sorted by From; the piece before the first one that starts after N holds,
    // extended by its slope. Pieces (5, 90, 0) and (6, 89, -1) give 89 - 3 = 86 at N = 9.
    const TPiece* p = std::upper_bound(first, last, N, [](int32_t n, const TPiece& q) { return n < q.From; });
    if (p == first)
        return first->Pos;
    --p;
    return p->Pos + p->Slope * (N - p->From);
}

std::vector<TToyBrickAction::TToyBrick> TToyBrickAction::Bricks(int32_t N) const
{
    std::vector<TToyBrick> out;
    // Leaving bricks count only until they leave; resting ones stay at the position they had at
    // their Until frame.
    for (const TTrack& t : FTracks)
        if (t.Spawn <= N && (N < t.Until || !t.Leaves))
            out.push_back(TToyBrick{t.Lane, PosAt(t, std::min(N, t.Until)), 0, 0});
    return out;
}

void TToyBrickAction::DrawBrick(TBitmap32& Target, int32_t Lane, int32_t Pos, TColor32 C) const
{
    // Uses the lane count as clamped in Init, with FBricks[0] and FBricks[1] as brick width and
    // height.
    const int32_t lanes = FBricks[2];
    const int32_t len = FTurned ? FBricks[1] : FBricks[0], across = FTurned ? FBricks[0] : FBricks[1];
    const int32_t lo = FTurned ? FArea.Top : FArea.Left, hi = FTurned ? FArea.Bottom : FArea.Right;
    const int32_t crossLo = FTurned ? FArea.Left : FArea.Top, crossHi = FTurned ? FArea.Right : FArea.Bottom;
    const int32_t from = std::max(Pos, lo), to = std::min(Pos + len, hi);
    if (from >= to)
        return;
    // The lanes repeat across the area from its edge.
    for (int32_t band = crossLo + Lane * across; band < crossHi; band += lanes * across) {
        const int32_t bandEnd = std::min(band + across, crossHi);
        const TRect r = FTurned ? TRect{band, from, bandEnd, to} : TRect{from, band, to, bandEnd};
        Target.FillRectS(r, C);
    }
}

void TToyBrickAction::RenderFrame(TBitmap32& Target, int32_t Index)
{
    TCustomAction::RenderFrame(Target, Index);
    if (FFrameCount <= 0)
        return;
    // Wraps any Index into 0..FFrameCount - 1, so with 56 frames, Index -1 shows frame 55.
    const int32_t n = ((Index % FFrameCount) + FFrameCount) % FFrameCount;
    const TColor32 c = OpaqueColor(PaletteAt(FPalette, Index));
    const TRect a = IntersectRect(FArea, Target.BoundsRect());
    Target.SetClipRect(a);
    const int32_t aw = FArea.Width();
    for (int32_t y = a.Top; y < a.Bottom; ++y) {
        // Offset by -FArea.Left so the map is indexed with canvas x.
        const int32_t* s = FSettled.data() + size_t(y - FArea.Top) * size_t(aw) - FArea.Left;
        TColor32* row = Target.ScanLine(y);
        for (int32_t x = a.Left; x < a.Right; ++x)
            if (s[x] <= n)
                row[x] = c;
    }
    // Tracks are in spawn order; ones that spawned before n - FLongestFlight have finished by
    // frame n.
    auto first = std::lower_bound(FTracks.begin(), FTracks.end(), n - FLongestFlight,
                                  [](const TTrack& t, int32_t f) { return t.Spawn < f; });
    for (auto t = first; t != FTracks.end() && t->Spawn <= n; ++t)
        if (n < t->Until)
            DrawBrick(Target, t->Lane, PosAt(*t, n), c);
    Target.ResetClipRect();
    // Kind 1 mirrors left to right and kind 3 top to bottom; kinds 0 and 2 are not mirrored.
    if (FKind == 1)
        FlipColumns(Target, a);
    else if (FKind == 3)
        FlipRows(Target, a);
}

// ----------------------------------------------------------------- builders

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateParticleSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                   const TColorArray& Palette)
{
    return BuildWith<TParticleAction>(SubType, Width, Height, Palette, {.Repeat = false, .UseLength = false},
                                      [this](TParticleAction& a) {
                                          // The point lists are copied only when this builder has
                                          // them.
                                          if (Points)
                                              a.SetPoints(*Points);
                                          a.SetParticle(ParticleFile, ParticleWidth, ParticleHeight);
                                      });
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateRandSection(int32_t SubType, int32_t Width, int32_t Height,
                                                               const TColorArray& Palette)
{
    // An empty palette gives no section.
    if (Palette.empty())
        return nullptr;
    return BuildWith<TRandAction>(SubType, Width, Height, Palette, {.Repeat = false, .UseLength = false},
                                  [this](TRandAction& a) {
                                      // RepeatX and RepeatY serve as the point size and Step as
                                      // the point count.
                                      a.FPointWidth = RepeatX;
                                      a.FPointHeight = RepeatY;
                                      a.FCount = Step;
                                      a.FInterval = Interval;
                                      a.FShape = Shape;
                                  });
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateWaterDripSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                    const TColorArray& Palette)
{
    return BuildSection<TWaterDripAction>(SubType, Width, Height, Palette, {});
}

std::unique_ptr<TActionSection> TZEZuzudaEX::CreateToyBrickSection(int32_t SubType, int32_t Width, int32_t Height,
                                                                   const TColorArray& Palette)
{
    if (Palette.empty())
        return nullptr;
    // Copies all six brick settings at once; Init clamps them.
    return BuildWith<TToyBrickAction>(SubType, Width, Height, Palette, {},
                                      [this](TToyBrickAction& a) { a.FBricks = Bricks; });
}

}  // namespace glimora
