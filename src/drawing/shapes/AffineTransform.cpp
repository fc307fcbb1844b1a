/*
 * Implements the matrix product and the step builders. Translate, Scale and Rotate each build a
 * one-step matrix and append it, so steps take effect in call order. Transform applies the matrix
 * to a row vector, and TransformFixed wraps it for 16.16 points.
 */
#include "drawing/shapes/AffineTransform.h"

#include <cmath>
#include <numbers>

namespace glimora {

// Exact float comparison with the default identity, entry by entry.
bool TMatrix3::IsIdentity() const { return *this == TMatrix3{}; }

bool operator==(const TMatrix3& a, const TMatrix3& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.M[r][c] != b.M[r][c])
                return false;
    return true;
}

TMatrix3 TMatrix3::Then(const TMatrix3& b) const
{
    TMatrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Each entry is summed in double and rounded to float once.
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += double(M[r][k]) * double(b.M[k][c]);
            out.M[r][c] = float(s);
        }
    return out;
}

void TAffineTransformation::Translate(float dx, float dy)
{
    TMatrix3 t;
    // Row 2 holds the translation because points are row vectors with a trailing 1.
    t.M[2][0] = dx;
    t.M[2][1] = dy;
    Append(t);
}

void TAffineTransformation::Scale(float sx, float sy)
{
    TMatrix3 s;
    s.M[0][0] = sx;
    s.M[1][1] = sy;
    Append(s);
}

void TAffineTransformation::Rotate(float degrees)
{
    const double a = double(degrees) * std::numbers::pi / 180.0;
    const float c = float(std::cos(a)), s = float(std::sin(a));
    // x' = x·cos + y·sin, y' = −x·sin + y·cos: with y growing downwards this
    // turns counter-clockwise as the user sees it.
    TMatrix3 r;
    // Example: 90 degrees gives c near 0 and s = 1, so (1, 0) maps to about (0, -1).
    r.M[0][0] = c;
    r.M[0][1] = -s;
    r.M[1][0] = s;
    r.M[1][1] = c;
    Append(r);
}

TFloatPoint TAffineTransformation::Transform(const TFloatPoint& p) const
{
    const auto& m = Matrix.M;
    // Only the first two columns are used; the third is taken as (0, 0, 1).
    return TFloatPoint{float(double(p.X) * m[0][0] + double(p.Y) * m[1][0] + m[2][0]),
                       float(double(p.X) * m[0][1] + double(p.Y) * m[1][1] + m[2][1])};
}

bool TAffineTransformation::TransformFixed(const TFixedPoint& p, TFixedPoint& out) const
{
    const TFloatPoint q = Transform(TFloatPoint{float(FixedToFloat(p.X)), float(FixedToFloat(p.Y))});
    TFixedPoint r;
    // out is written only when both coordinates convert.
    if (!TryFloatToFixed(q.X, r.X) || !TryFloatToFixed(q.Y, r.Y))
        return false;
    out = r;
    return true;
}

}  // namespace glimora
