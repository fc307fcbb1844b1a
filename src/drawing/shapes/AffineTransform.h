// A 3 × 3 affine matrix in single precision for the vector shapes. Points are
// row vectors (x, y, 1) multiplied from the left, so every step added
// applies after the steps already there.
#pragma once

#include "platform/FixedTypes.h"
#include "platform/FloatTypes.h"

namespace glimora {

struct TMatrix3 {
    // Row-major; row 2 holds the translation.
    float M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    static TMatrix3 Identity() { return TMatrix3{}; }
    bool IsIdentity() const;
    // this · b: the points go through this first, then through b.
    TMatrix3 Then(const TMatrix3& b) const;
    friend bool operator==(const TMatrix3& a, const TMatrix3& b);
};

class TAffineTransformation {
public:
    TMatrix3 Matrix;

    void Clear() { Matrix = TMatrix3::Identity(); }
    void Translate(float dx, float dy);
    void Scale(float sx, float sy);
    // Degrees about the origin; a positive angle turns +X towards −Y on screen.
    void Rotate(float degrees);
    void Append(const TMatrix3& m) { Matrix = Matrix.Then(m); }

    TFloatPoint Transform(const TFloatPoint& p) const;
    // A 16.16 point through the matrix; false when the result leaves what 16.16 holds.
    bool TransformFixed(const TFixedPoint& p, TFixedPoint& out) const;
};

}  // namespace glimora
