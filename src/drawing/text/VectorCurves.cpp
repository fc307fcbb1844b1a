/*
 * Turns glyph outlines given as 16.16 fixed-point records into cubic Bezier contours, then
 * flattens those contours into point lists. OutlineToCurve builds one vertex list per glyph
 * contour. It converts straight runs, quadratic runs with implied on-curve midpoints and cubics
 * into vertices that carry an arriving and a leaving control. FlattenSegments walks consecutive
 * vertex pairs, wrapping to the first vertex for closed contours, and Subdivide halves each
 * segment until it is flat, emitting only segment end points. TextToPolygons decodes UTF-8, places
 * each glyph at a moving pen and flattens every contour as closed.
 */
#include "drawing/text/VectorCurves.h"

#include <cmath>

namespace glimora {

namespace {

// Bounds the recursion, so a single segment emits at most 2^16 = 65536 points however far from
// flat it is.
constexpr int MaxDepth = 16;

inline TFloatPoint Mid(const TFloatPoint& a, const TFloatPoint& b) { return TFloatPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

// Splits the cubic at t = 1/2 by repeated midpoints and recurses on the left half first, so
// emitted points come out in curve order. Only the end point of each flat piece is emitted; the
// caller must supply the segment's start.
template <typename Emit>
void Subdivide(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3, const TFloatPoint& p4, int depth,
               Emit& emit)
{
    // Not "above": a NaN flatness must end the halving too.
    if (!(BezierFlatness(p1, p2, p3, p4) >= BezierFlatnessTolerance) || depth >= MaxDepth) {
        emit(p4);
        return;
    }
    const TFloatPoint p12 = Mid(p1, p2), p23 = Mid(p2, p3), p34 = Mid(p3, p4);
    const TFloatPoint p123 = Mid(p12, p23), p234 = Mid(p23, p34), m = Mid(p123, p234);
    Subdivide(p1, p12, p123, m, depth + 1, emit);
    Subdivide(m, p234, p34, p4, depth + 1, emit);
}

template <typename Emit>
void FlattenSegments(const TArrayOfBezierVertex& contour, bool closed, Emit& emit)
{
    const size_t n = contour.size();
    if (n == 0)
        return;
    // n vertices give n - 1 segments, plus one closing segment from the last vertex back to
    // contour[0] when closed. A single closed vertex yields one zero-length segment, which is flat
    // and emits that point once.
    const size_t segments = n - 1 + (closed ? 1 : 0);
    for (size_t i = 0; i < segments; ++i) {
        const TBezierVertex& a = contour[i];
        const TBezierVertex& b = contour[(i + 1) % n];
        // Each segment takes a's leaving control and b's arriving control, so one vertex holds the
        // controls of both segments that meet at it.
        Subdivide(a.Point, a.LeavingControl, b.ArrivingControl, b.Point, 0, emit);
    }
}

// 16.16 values; controls kept times three so (S + 2Q) / 3 stays exact until
// it is turned into pixels.
struct TFix64 {
    int64_t X, Y;
};

}  // namespace

void TCustomShape::AssignTo(TPolygon32& dest) const
{
    // Leaves exactly one empty line in dest before the append, whatever dest held.
    dest.Points.assign(1, TArrayOfFixedPoint());
    dest.Normals.clear();
    AppendToPolygon(dest);
}

void TBezierCurve::AppendToPolygon(TPolygon32& polygon) const
{
    for (const auto& contour : Contours) {
        polygon.NewLine();
        for (const TFixedPoint& p : FlattenContourFixed(contour, Closed))
            polygon.Add(p);
    }
}

// Sums the absolute second differences of the control polygon in x and y, which is zero for four
// evenly spaced collinear points. Example: (0,0), (0,1), (1,1), (1,0) gives 1 + 1 + 1 + 1 = 4, far
// above 0.25, so that segment is halved.
float BezierFlatness(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3, const TFloatPoint& p4)
{
    return std::fabs(p1.X + p3.X - 2 * p2.X) + std::fabs(p1.Y + p3.Y - 2 * p2.Y) + std::fabs(p2.X + p4.X - 2 * p3.X) +
           std::fabs(p2.Y + p4.Y - 2 * p3.Y);
}

TArrayOfFloatPoint FlattenContour(const TArrayOfBezierVertex& contour, bool closed)
{
    TArrayOfFloatPoint out;
    out.reserve(8);
    auto emit = [&out](const TFloatPoint& p) { out.push_back(p); };
    FlattenSegments(contour, closed, emit);
    return out;
}

TArrayOfFixedPoint FlattenContourFixed(const TArrayOfBezierVertex& contour, bool closed)
{
    TArrayOfFixedPoint out;
    // A point whose X or Y fails to convert is dropped alone, so the result may hold fewer points
    // than FlattenContour gives.
    auto emit = [&out](const TFloatPoint& p) {
        TFixed x, y;
        if (TryFloatToFixed(p.X, x) && TryFloatToFixed(p.Y, y))
            out.push_back(TFixedPoint{x, y});
    };
    if (contour.empty())
        return out;
    // Subdivide never emits a segment's start, so the first vertex is added here. FlattenContour
    // leaves it out and reaches it only as the last point of a closed contour.
    emit(contour.front().Point);
    FlattenSegments(contour, closed, emit);
    return out;
}

std::unique_ptr<TBezierCurve> OutlineToCurve(const TGlyphOutline& outline, float x, float y)
{
    if (outline.Contours.empty())
        return nullptr;
    auto curve = std::make_unique<TBezierCurve>();
    // Maps a 16.16 value to a float coordinate offset by the pen; controls pass div = 3 * 65536 to
    // undo their tripling.
    auto px = [x](int64_t v, double div) { return float(double(v) / div + x); };
    auto py = [y](int64_t v, double div) { return float(double(v) / div + y); };
    for (const TGlyphContour& c : outline.Contours) {
        TArrayOfBezierVertex& out = curve->Contours.emplace_back();
        // Point, arriving and leaving control; the controls are tripled.
        auto add = [&](TFix64 p, TFix64 arrive3, TFix64 leave3) {
            out.push_back(TBezierVertex{{px(p.X, 65536), py(p.Y, 65536)},
                                        {px(arrive3.X, 3 * 65536.0), py(arrive3.Y, 3 * 65536.0)},
                                        {px(leave3.X, 3 * 65536.0), py(leave3.Y, 3 * 65536.0)}});
        };
        auto triple = [](TFix64 p) { return TFix64{3 * p.X, 3 * p.Y}; };
        // Three times the cubic control (S + 2Q) / 3 that a quadratic with end S and control Q has
        // on S's side, kept in integers.
        auto third = [](TFix64 s, TFix64 q) { return TFix64{s.X + 2 * q.X, s.Y + 2 * q.Y}; };
        TFix64 s{c.Start.X, c.Start.Y};
        TFix64 arrive3 = triple(s);
        bool open = false;  // a curve run still owes its end vertex
        for (const TGlyphRecord& r : c.Records) {
            auto at = [&r](size_t i) { return TFix64{r.Points[i].X, r.Points[i].Y}; };
            if (r.Points.empty())
                continue;
            switch (r.Kind) {
            case TGlyphRecord::grLine:
                // The pending point becomes a corner vertex that leaves toward itself, so the
                // segment to the first line point is straight.
                add(s, arrive3, triple(s));
                for (size_t i = 0; i < r.Points.size(); ++i)
                    add(at(i), triple(at(i)), triple(at(i)));
                s = at(r.Points.size() - 1);
                arrive3 = triple(s);
                open = false;
                break;
            case TGlyphRecord::grQSpline: {
                const size_t n = r.Points.size();
                if (n < 2)
                    continue;
                // All points except the last are controls, and the on-curve point between two
                // controls is their midpoint. Example with Q0, Q1, E: S leaves toward Q0, then (Q0
                // + Q1) / 2 arrives from Q0 and leaves toward Q1. E arrives from Q1 and is added
                // later, because open is set.
                for (size_t i = 0; i + 1 < n; ++i) {
                    const TFix64 ctl = at(i);
                    add(s, arrive3, third(s, ctl));
                    if (i + 2 < n) {
                        const TFix64 next = at(i + 1);
                        // Integer halving of 16.16 values truncates toward zero, an error of at
                        // most 1/65536 unit.
                        s = TFix64{(ctl.X + next.X) / 2, (ctl.Y + next.Y) / 2};
                    } else
                        s = at(n - 1);
                    arrive3 = third(s, ctl);
                }
                open = true;
                break;
            }
            case TGlyphRecord::grCubic:
                // Expects the first control, the second control and the end point; any other count
                // skips the record.
                if (r.Points.size() != 3)
                    continue;
                add(s, arrive3, triple(at(0)));
                s = at(2);
                arrive3 = triple(at(1));
                open = true;
                break;
            }
        }
        // Adds, as a corner, the end point that a curve run left pending.
        if (open)
            add(s, arrive3, triple(s));
        // A contour whose records added nothing still gets one vertex at its start point.
        if (out.empty())
            add(s, arrive3, triple(s));
    }
    return curve;
}

std::unique_ptr<TBezierCurve> GlyphToCurve(const TFont& font, char32_t ch, TGlyphMetrics& metrics, float x, float y)
{
    TGlyphOutline outline;
    const bool has = font.Glyph(ch, outline);
    // The advance is copied even when the glyph has no outline, so the caller's pen still moves
    // past it.
    metrics.Advance = outline.Advance;
    if (!has)
        return nullptr;
    return OutlineToCurve(outline, x, y);
}

std::u32string DecodeUtf8(const std::string& text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        // The lead byte decides the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. A continuation byte, or 0xF8 and above, gives 0, which fails below.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0 && i + size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (s[i + size_t(k)] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + size_t(k)] & 0x3F);
        }
        static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms, values beyond U+10FFFF and surrogates. For example, C0 80
        // decodes to 0, which is under the two-byte minimum 0x80, so it fails.
        if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is consumed on failure and the following bytes are decoded afresh, so
            // E2 28 A1 becomes U+FFFD, '(', U+FFFD.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

void TextToPolygons(const TFont& font, const std::u32string& text, TArrayOfArrayOfFloatPoint& polygons, float x,
                    float y)
{
    float penX = x, penY = y + float(font.Ascent());
    for (char32_t c : text) {
        if (c >= 32) {
            TGlyphMetrics m;
            if (auto curve = GlyphToCurve(font, c, m, penX, penY))
                for (const auto& contour : curve->Contours)
                    polygons.push_back(FlattenContour(contour, true));
            // The pen advances even when no curve came back, for a glyph without an outline.
            penX += float(m.Advance);
        } else if (c == 10)
            penX = x;
        else if (c == 13)
            penY += float(font.Height());
    }
}

void TextToPolygons(const TFont& font, const std::string& text, TArrayOfArrayOfFloatPoint& polygons, float x, float y)
{
    TextToPolygons(font, DecodeUtf8(text), polygons, x, y);
}

}  // namespace glimora
