/*
 * Bridges 16.16 point arrays and the integer polygon clipper: contours are copied unchanged into
 * clipper paths, offset or clipped there, and copied back only when every resulting coordinate
 * still fits a TFixed. GrowOutline and OffsetClosed fill a ClipperOffset and share Offset to run
 * it; CutOpenPaths runs a clipper difference. When a result does not fit, these three return false
 * and leave their output as it was. PtInPolygons converts each contour and sums the contours'
 * windings.
 */
#include "drawing/raster/PolygonOffset.h"

#include <limits>

#include <polyclipping/clipper.hpp>

namespace glimora {

namespace {

using namespace ClipperLib;

// Joins are cut once a mitre reaches twice the offset distance.
constexpr double MitreLimit = 2.0;

Path ToPath(const TArrayOfFixedPoint& pts)
{
    Path path;
    path.reserve(pts.size());
    for (const TFixedPoint& p : pts)
        path.emplace_back(cInt(p.X), cInt(p.Y));
    return path;
}

bool FitsFixed(cInt v)
{
    // Offset results are 64-bit in the clipper. Example: a coordinate of 40000 units is 40000 *
    // 65536, past what an int32 holds, so it fails.
    return v >= std::numeric_limits<TFixed>::min() && v <= std::numeric_limits<TFixed>::max();
}

bool FromPaths(const Paths& paths, TArrayOfArrayOfFixedPoint& result)
{
    // Built in a local array and moved into result only at the end, so a failure halfway leaves
    // result as it was. Paths that come back empty are dropped.
    TArrayOfArrayOfFixedPoint out;
    out.reserve(paths.size());
    for (const Path& path : paths) {
        TArrayOfFixedPoint line;
        line.reserve(path.size());
        for (const IntPoint& p : path) {
            if (!FitsFixed(p.X) || !FitsFixed(p.Y))
                return false;
            line.push_back(TFixedPoint{TFixed(p.X), TFixed(p.Y)});
        }
        if (!line.empty())
            out.push_back(std::move(line));
    }
    result = std::move(out);
    return true;
}

// Any style other than mitre maps to square joins.
JoinType ToJoin(TJoinStyle join) { return join == TJoinStyle::jsMitre ? jtMiter : jtSquare; }

bool Offset(ClipperOffset& offset, TFixed delta, TArrayOfArrayOfFixedPoint& result)
{
    Paths solution;
    // delta is passed in raw 16.16 units, like the coordinates: a delta of 65536 offsets by one
    // unit.
    offset.Execute(solution, double(delta));
    return FromPaths(solution, result);
}

}  // namespace

bool GrowOutline(const TPolygon32& polygon, TFixed delta, TJoinStyle join, TArrayOfArrayOfFixedPoint& result)
{
    ClipperOffset offset(MitreLimit);
    // A closed polygon is offset as a closed line, so each contour becomes a band on both sides, a
    // ring, instead of its interior growing; an open one becomes a band with square caps past each
    // end.
    const EndType end = polygon.Closed ? etClosedLine : etOpenSquare;
    for (const TArrayOfFixedPoint& line : polygon.Points)
        if (!line.empty())
            offset.AddPath(ToPath(line), ToJoin(join), end);
    return Offset(offset, delta, result);
}

bool OffsetClosed(const TArrayOfArrayOfFixedPoint& polygons, TFixed delta, TJoinStyle join,
                  TArrayOfArrayOfFixedPoint& result)
{
    ClipperOffset offset(MitreLimit);
    for (const TArrayOfFixedPoint& line : polygons)
        if (line.size() >= 3)
            offset.AddPath(ToPath(line), ToJoin(join), etClosedPolygon);
    return Offset(offset, delta, result);
}

bool CutOpenPaths(const TArrayOfArrayOfFixedPoint& lines, const TArrayOfArrayOfFixedPoint& area,
                  TArrayOfArrayOfFixedPoint& pieces)
{
    Clipper clipper;
    for (const TArrayOfFixedPoint& line : lines)
        if (line.size() >= 2)
            clipper.AddPath(ToPath(line), ptSubject, false);
    for (const TArrayOfFixedPoint& poly : area)
        if (poly.size() >= 3)
            clipper.AddPath(ToPath(poly), ptClip, true);
    PolyTree tree;
    // Open subjects need a PolyTree result in the clipper; false when Execute itself fails.
    if (!clipper.Execute(ctDifference, tree, pftNonZero, pftNonZero))
        return false;
    Paths open;
    // The difference keeps the parts of the lines outside every clip contour, and only those open
    // pieces are taken from the tree.
    OpenPathsFromPolyTree(tree, open);
    return FromPaths(open, pieces);
}

bool PtInPolygons(const TFixedPoint& p, const TArrayOfArrayOfFixedPoint& polygons)
{
    // Winding numbers add up over the contours; on an edge counts as inside.
    const IntPoint q(p.X, p.Y);
    int winding = 0;
    for (const TArrayOfFixedPoint& poly : polygons) {
        const Path path = ToPath(poly);
        // PointInPolygon gives 0 outside, 1 inside and -1 on the edge. Example: a point inside a
        // contour of one orientation and inside a hole of the other adds +1 and -1, so it is
        // outside.
        const int at = PointInPolygon(q, path);
        if (at < 0)
            return true;
        if (at == 1)
            winding += Orientation(path) ? 1 : -1;
    }
    return winding != 0;
}

}  // namespace glimora
