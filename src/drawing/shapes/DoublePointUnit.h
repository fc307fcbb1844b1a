// Double-precision points: angles, polar moves and distances from lines, used
// by the layout editor and the effects as well as by the DXF import.
#pragma once

namespace glimora {

struct TDoublePoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TDoublePoint&, const TDoublePoint&) = default;
};

TDoublePoint DoublePoint(double X, double Y);
// The full-circle angle of V in [0, 2π), from +X towards +Y; 0 for (0, 0).
double VectorAngle(TDoublePoint V);
double LineAngle(TDoublePoint A, TDoublePoint B);
void MovePolar(TDoublePoint& P, double Angle, double Distance);
// Signed distance of P from the line A·x + B·y + C = 0. When A and B are both
// 0 there is no line and the result is 0 rather than a division by zero.
double LineDistance(TDoublePoint P, double A, double B, double C);
// Distance of P from the line through Q and R; when Q and R coincide it is
// the distance from P to that point.
double PointLineDistance(TDoublePoint P, TDoublePoint Q, TDoublePoint R);

}  // namespace glimora
