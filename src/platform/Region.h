// Pixel regions: sets of whole pixels kept as horizontal bands, each band a
// run of rows that share the same sorted list of [left, right) spans. Bands
// are ordered top-down, never overlap and never touch another band with the
// same spans, so the rectangle list a region gives is unique for its pixels.
//
// Shapes are scan-converted at pixel centres: pixel (x, y) belongs when the
// point (x + 0.5, y + 0.5) lies inside; a centre exactly on the outline
// belongs when the inside lies to its right, or below it on a horizontal run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Types.h"

namespace glimora {

// 0 and 1 as the callers store them.
enum class TPolyFillMode : uint8_t { pfAlternate = 0, pfWinding = 1 };

enum class TRegionOp : uint8_t { roAnd, roOr, roXor, roDiff };

// A polygon corner in 1/65536 pixel, wide enough for whole-pixel corners
// anywhere in the 32-bit range.
struct TScanPoint {
    int64_t X = 0;
    int64_t Y = 0;
};

// The pixel-centre scan conversion shared by regions and unantialiased fills:
// calls row(y, edges, count) for every row of [rowMin, rowMax) that holds
// pixels, top-down, with the row's sorted [left, right) span edges (an even
// count, spans apart). Every contour is closed; contours with fewer than
// three corners add nothing.
void ScanConvertPolygons(const std::vector<std::vector<TScanPoint>>& contours, TPolyFillMode mode, int64_t rowMin,
                         int64_t rowMax, const std::function<void(int32_t, const int32_t*, size_t)>& row);

class TRegion {
public:
    struct TBand {
        int32_t Top;
        int32_t Bottom;
        uint32_t First;  // index of the band's first span edge in Edges()
        uint32_t Count;  // number of span edges, two per span
    };

    TRegion() = default;

    // Right and bottom are excluded; swapped corners are put in order.
    static TRegion FromRect(const TRect& r);
    static TRegion FromRect(int32_t l, int32_t t, int32_t r, int32_t b) { return FromRect(TRect{l, t, r, b}); }
    // The union of the rectangles, in any order, overlapping or not.
    static TRegion FromRects(const std::vector<TRect>& rects);
    // The ellipse inscribed in the rectangle.
    static TRegion Ellipse(int32_t l, int32_t t, int32_t r, int32_t b);
    // A rectangle whose corners are quarter ellipses of the given full width
    // and height (limited to the rectangle's own size).
    static TRegion RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t cornerW, int32_t cornerH);
    // A closed polygon through the points; an edge runs back from the last.
    static TRegion Polygon(const TPoint* pts, size_t count, TPolyFillMode mode);
    static TRegion Polygon(const std::vector<TPoint>& pts, TPolyFillMode mode)
    {
        return Polygon(pts.data(), pts.size(), mode);
    }
    // Several contours filled together, corners in 1/65536 pixel.
    static TRegion PolyPolygon(const std::vector<std::vector<TScanPoint>>& contours, TPolyFillMode mode);

    static TRegion Combine(const TRegion& a, const TRegion& b, TRegionOp op);
    friend TRegion operator&(const TRegion& a, const TRegion& b) { return Combine(a, b, TRegionOp::roAnd); }
    friend TRegion operator|(const TRegion& a, const TRegion& b) { return Combine(a, b, TRegionOp::roOr); }
    friend TRegion operator^(const TRegion& a, const TRegion& b) { return Combine(a, b, TRegionOp::roXor); }
    friend TRegion operator-(const TRegion& a, const TRegion& b) { return Combine(a, b, TRegionOp::roDiff); }
    friend bool operator==(const TRegion& a, const TRegion& b) { return a.FBands.size() == b.FBands.size() && a.SameAs(b); }

    bool IsEmpty() const { return FBands.empty(); }
    // The smallest rectangle holding every pixel; all zero when empty.
    TRect Box() const;
    bool Contains(int32_t x, int32_t y) const;
    // True when any pixel of r belongs to the region.
    bool Intersects(const TRect& r) const;
    // Moves every pixel; coordinates that would leave the 32-bit range stop at its ends.
    void Offset(int32_t dx, int32_t dy);

    const std::vector<TBand>& Bands() const { return FBands; }
    const std::vector<int32_t>& Edges() const { return FEdges; }
    // Rows top-down, each band's spans left to right.
    std::vector<TRect> Rects() const;
    void ForEachRect(const std::function<void(const TRect&)>& fn) const;
    size_t RectCount() const { return FEdges.size() / 2; }

private:
    // Appends rows [top, bottom) with the given span edges, joining the last
    // band when it touches and has the same spans.
    void AppendBand(int32_t top, int32_t bottom, const int32_t* edges, size_t count);
    bool SameAs(const TRegion& b) const;

    std::vector<TBand> FBands;
    std::vector<int32_t> FEdges;
};

}  // namespace glimora
