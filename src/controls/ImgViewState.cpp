/*
 * Keeps an image view's scale, centre and offsets, and maps points and rectangles between control
 * and image coordinates. The centre is the control position of the image's middle. UpdateOffset
 * derives the offsets from the centre, the scale and the image size. Each method that moves the
 * centre or scale ends by calling it, except SetScale, SetMaxScale and the constructor. Products
 * are computed in long double and stored back as float.
 */
#include "controls/ImgViewState.h"

#include <algorithm>
#include <cmath>

#include "platform/SysUtils.h"

namespace glimora {

// FScale starts at 0, so 1 passes SetScale's equality test and FRecScale becomes 1 as well.
TImgViewState::TImgViewState() { SetScale(1); }

TFloatPoint TImgViewState::BitmapToControl(TFloatPoint P) const
{
    // Control = image × scale + offset. For example, with scale 2 and OffsetHorz 10, image x 3
    // lands at control x 16.
    return {float((long double)P.X * FScale + OffsetHorz), float((long double)P.Y * FScale + OffsetVert)};
}

TPoint TImgViewState::BitmapToControlPt(TPoint P) const
{
    // The same product as BitmapToControl, rounded by Round to whole pixels.
    return {int32_t(Round(double((long double)P.X * FScale + OffsetHorz))),
            int32_t(Round(double((long double)P.Y * FScale + OffsetVert)))};
}

TFloatRect TImgViewState::BitmapToControlRect(const TFloatRect& R) const
{
    // Corners are mapped one at a time. SetScale keeps the scale at or above MinScale (0.01), so
    // Left stays left of Right.
    TFloatPoint a = BitmapToControl({R.Left, R.Top});
    TFloatPoint b = BitmapToControl({R.Right, R.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

TFloatPoint TImgViewState::ControlToBitmap(TFloatPoint P) const
{
    // Inverse of BitmapToControl, multiplying by the stored reciprocal rather than dividing. With
    // offset 10 and RecScale 0.5, control x 16 gives image x 3.
    return {float(((long double)P.X - OffsetHorz) * FRecScale), float(((long double)P.Y - OffsetVert) * FRecScale)};
}

TPoint TImgViewState::ControlToBitmapPt(TPoint P) const
{
    return {int32_t(Round(double(((long double)P.X - OffsetHorz) * FRecScale))),
            int32_t(Round(double(((long double)P.Y - OffsetVert) * FRecScale)))};
}

TFloatRect TImgViewState::ControlToBitmapRect(const TFloatRect& R) const
{
    TFloatPoint a = ControlToBitmap({R.Left, R.Top});
    TFloatPoint b = ControlToBitmap({R.Right, R.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

void TImgViewState::SetImageSize(int32_t Width, int32_t Height)
{
    ImageWidth = Width;
    ImageHeight = Height;
    UpdateOffset();
}

void TImgViewState::CenterView()
{
    // Puts the image's middle at half the control size. CenterOn aims at (size − 1) / 2 instead.
    CentreX = float((long double)ControlWidth / 2);
    CentreY = float((long double)ControlHeight / 2);
    UpdateOffset();
}

void TImgViewState::CenterOn(TFloatPoint P)
{
    TFloatPoint q = BitmapToControl(P);
    // Shifts the centre by the distance from P's control position to the control's midpoint. For
    // width 101 and q.X 80, the centre moves by 50 − 80 = −30.
    CentreX = float(CentreX + ((long double)(ControlWidth - 1) / 2 - q.X));
    CentreY = float(CentreY + ((long double)(ControlHeight - 1) / 2 - q.Y));
    UpdateOffset();
}

void TImgViewState::UpdateOffset()
{
    // For an image 200 wide at scale 2 with CentreX 300, OffsetHorz is 300 − 200 = 100.
    OffsetHorz = float(CentreX - (long double)ImageWidth * 0.5L * FScale);
    OffsetVert = float(CentreY - (long double)ImageHeight * 0.5L * FScale);
}

void TImgViewState::SetScale(float Value)
{
    // The test uses the unclamped value. The reciprocal is guarded so that a zero scale gives 0
    // rather than infinity.
    if (Value == FScale)
        return;
    FScale = std::min(std::max(Value, FMinScale), FMaxScale);
    FRecScale = FScale == 0 ? 0 : float(1.0L / FScale);
}

void TImgViewState::SetMaxScale(float Value)
{
    // MaxScale is never allowed below MinScale.
    float m = Value > FMinScale ? Value : FMinScale;
    if (m == FMaxScale)
        return;
    FMaxScale = m;
    // Lowering the maximum pulls the current scale down with it, but the offsets are not refreshed
    // here.
    if (FScale > FMaxScale)
        SetScale(FMaxScale);
}

void TImgViewState::ZoomStep(TPoint P, long double Factor)
{
    // qx is the centre's distance from P in image units at the old scale. After the rescale the
    // centre ends at P + qx × new FScale. For example, centre 200, P 100 and scale 1 give qx 100,
    // and factor 2 gives centre 300, so the image point under P stays put. The clamped FScale is
    // used, so this holds even when the factor is cut short.
    long double qx = ((long double)CentreX - P.X) * FRecScale;
    long double qy = ((long double)CentreY - P.Y) * FRecScale;
    CentreX = float(P.X + qx);
    CentreY = float(P.Y + qy);
    SetScale(float(FScale * Factor));
    CentreX = float(CentreX + qx * FScale - qx);
    CentreY = float(CentreY + qy * FScale - qy);
    UpdateOffset();
}

bool TImgViewState::WheelZoom(TPoint P, bool Up, bool Panning)
{
    if (Panning || FScale < FMinScale || FScale > FMaxScale)
        return false;
    long double factor = 1;
    // Up grows by 10%. Down shrinks by 10% only while the longer side shows over 200 pixels: 1000
    // wide at 0.25 (250) shrinks, while at 0.2 (200) the factor stays 1.
    if (Up)
        factor = 1.1L;
    else if (ImageWidth > 0 && ImageHeight > 0 &&
             Round(double((long double)std::max(ImageWidth, ImageHeight) * FScale)) > 200)
        factor = 0.9L;
    // Without a change of scale the step still runs, so the view repaints.
    ZoomStep(P, factor);
    return true;
}

bool TImgViewState::ZoomToFit()
{
    // Centring comes first, so a sizeless image still ends centred.
    CenterView();
    if (ImageWidth == 0 || ImageHeight == 0)
        return false;
    // The tighter axis decides. For a 410×410 control and an 800×1600 image, sx is 0.5 and sy is
    // 0.25, so the scale is 0.25.
    long double sx = (long double)(ControlWidth - space) / ImageWidth;
    long double sy = (long double)(ControlHeight - space) / ImageHeight;
    SetScale(float(std::min(sx, sy)));
    UpdateOffset();
    return true;
}

void TImgViewState::ShowAt(float Scale, float OffsetX, float OffsetY)
{
    // The negated test also rejects NaN.
    if (!(Scale > 0) || !std::isfinite(Scale))
        return;
    // px is the image point that the requested view would put at the control's centre. The centre
    // below keeps that point there under the possibly clamped FScale; unclamped, OffsetHorz comes
    // out equal to OffsetX.
    const long double px = ((long double)ControlWidth / 2 - OffsetX) / Scale;
    const long double py = ((long double)ControlHeight / 2 - OffsetY) / Scale;
    SetScale(Scale);
    CentreX = float((long double)ControlWidth / 2 - px * FScale + (long double)ImageWidth * 0.5L * FScale);
    CentreY = float((long double)ControlHeight / 2 - py * FScale + (long double)ImageHeight * 0.5L * FScale);
    UpdateOffset();
}

bool TImgViewState::ZoomToArea(const TFloatRect& Area)
{
    const long double w = (long double)Area.Right - Area.Left, h = (long double)Area.Bottom - Area.Top;
    // The negated tests reject zero, negative and NaN extents.
    if (!(w > 0) || !(h > 0))
        return false;
    SetScale(float(std::min((ControlWidth - space) / w, (ControlHeight - space) / h)));
    // The offsets must match the new scale before CenterOn maps the area's centre through
    // BitmapToControl.
    UpdateOffset();
    CenterOn(TFloatPoint{float(((long double)Area.Left + Area.Right) / 2), float(((long double)Area.Top + Area.Bottom) / 2)});
    return true;
}

}  // namespace glimora
