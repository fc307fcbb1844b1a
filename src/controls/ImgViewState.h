// The zoom and pan arithmetic of the image view, apart from any widget: the
// view's Single fields, its maps between control and image coordinates and the
// rules by which zooming, fitting and the wheel move them. Intermediate
// products are kept in extended precision and stored back as Single, so the
// figures match those of the stored forms and documents exactly.
#pragma once

#include <cstdint>

#include "platform/FloatTypes.h"
#include "platform/Types.h"

namespace glimora {

class TImgViewState {
public:
    TImgViewState();

    float Scale() const { return FScale; }
    float RecScale() const { return FRecScale; }
    float MinScale() const { return FMinScale; }
    float MaxScale() const { return FMaxScale; }
    float CentreX = 0;
    float CentreY = 0;
    float OffsetHorz = 0;
    float OffsetVert = 0;
    int32_t ImageWidth = 0;
    int32_t ImageHeight = 0;
    // Margin ZoomToFit leaves once from each side length.
    int32_t space = 10;
    // The control's (and the buffer's) size.
    int32_t ControlWidth = 0;
    int32_t ControlHeight = 0;

    TFloatPoint BitmapToControl(TFloatPoint P) const;
    TPoint BitmapToControlPt(TPoint P) const;
    TFloatRect BitmapToControlRect(const TFloatRect& R) const;
    TFloatPoint ControlToBitmap(TFloatPoint P) const;
    TPoint ControlToBitmapPt(TPoint P) const;
    TFloatRect ControlToBitmapRect(const TFloatRect& R) const;

    void SetImageSize(int32_t Width, int32_t Height);
    void CenterView();
    void CenterOn(TFloatPoint P);
    void UpdateOffset();
    // Clamps into [MinScale, MaxScale]; offsets are left to the caller.
    void SetScale(float Value);
    void SetMaxScale(float Value);

    // Zooms about control point P by Factor, keeping the image point under P
    // there; then updates the offsets.
    void ZoomStep(TPoint P, long double Factor);
    // The wheel: True when a step ran (and the view should repaint).
    bool WheelZoom(TPoint P, bool Up, bool Panning);
    // False when the image has no size (only centred then).
    bool ZoomToFit();
    // Zooms so that Area of the image fills the control less the margin, and
    // centres it; False (and nothing changes) when Area is empty.
    bool ZoomToArea(const TFloatRect& Area);
    // The view a caller worked out: image point (0, 0) at (OffsetX, OffsetY)
    // and Scale control pixels to an image unit. A scale beyond [MinScale,
    // MaxScale] is clamped about the image point the view puts at the
    // control's centre; no scale above 0 changes nothing.
    void ShowAt(float Scale, float OffsetX, float OffsetY);

private:
    float FScale = 0;
    float FRecScale = 0;
    float FMinScale = 0.01f;
    float FMaxScale = 16;
};

}  // namespace glimora
