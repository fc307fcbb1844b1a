/*
 * Plane geometry on double points: angles in radians measured from +X, polar steps, and distances
 * to lines given by coefficients or by two points.
 */
#include "drawing/shapes/DoublePointUnit.h"

#include <cmath>
#include <numbers>

namespace glimora {

TDoublePoint DoublePoint(double X, double Y) { return TDoublePoint{X, Y}; }

double VectorAngle(TDoublePoint V)
{
    double result = 0;
    if (V.X == 0) {
        if (V.Y > 0)
            result = std::numbers::pi / 2;
        else if (V.Y < 0)
            result = -std::numbers::pi / 2;
    } else {
        // atan only covers (-π/2, π/2), so for negative X the result is moved by π. Example: (-1,
        // 1) gives -π/4 - π, then plus 2π, 3π/4; (-1, 0) gives -π, then π.
        result = std::atan(V.Y / V.X);
        if (V.X < 0)
            result += V.Y < 0 ? std::numbers::pi : -std::numbers::pi;
    }
    if (result < 0)
        result += 2 * std::numbers::pi;
    return result;
}

double LineAngle(TDoublePoint A, TDoublePoint B) { return VectorAngle(DoublePoint(B.X - A.X, B.Y - A.Y)); }

void MovePolar(TDoublePoint& P, double Angle, double Distance)
{
    // Angle in radians, as VectorAngle returns.
    P.X += Distance * std::cos(Angle);
    P.Y += Distance * std::sin(Angle);
}

double LineDistance(TDoublePoint P, double A, double B, double C)
{
    double norm = std::sqrt(A * A + B * B);
    if (norm == 0)
        return 0;
    return (A * P.X + B * P.Y + C) / norm;
}

double PointLineDistance(TDoublePoint P, TDoublePoint Q, TDoublePoint R)
{
    if (Q.X == R.X && Q.Y == R.Y)
        return std::hypot(P.X - Q.X, P.Y - Q.Y);
    // The coefficients describe the line through Q and R, and the result keeps its sign. Example:
    // Q (0, 0) and R (1, 0) give A 0, B 1, C 0, so P (5, 3) is at 3 and (5, -3) at -3.
    return LineDistance(P, Q.Y - R.Y, R.X - Q.X, Q.X * R.Y - Q.Y * R.X);
}

}  // namespace glimora
