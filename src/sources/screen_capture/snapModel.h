// The capture rectangle picker without its window: the selection, the L-shaped
// corner bars, dragging a corner, and the magnifier's source, place and
// picture. TsnapFrm (snap.h) shows these over the screen.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Bitmap32.h"
#include "platform/Types.h"

namespace glimora {

class TsnapModel {
public:
    static constexpr int32_t BarLength = 24;
    static constexpr int32_t BarThickness = 8;
    // The magnifier shows a 50 x 50 area four times enlarged, with a 20-pixel
    // strip for the size text below it.
    static constexpr int32_t MagnifierZoom = 4;
    static constexpr int32_t MagnifierSourceSize = 50;
    static constexpr int32_t MagnifierSize = MagnifierSourceSize * MagnifierZoom;
    static constexpr int32_t MagnifierTextHeight = 20;
    static constexpr TColor32 BarColor = 0xFF800000;
    static constexpr TColor32 DraggedBarColor = 0xFF0000FF;

    TsnapModel();

    // In screen pixels, right and bottom exclusive.
    TRect SelRect{20, 20, 200, 200};
    // The form's (the primary screen's) size.
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    // Two bars per corner: top-left, top-right, bottom-right, bottom-left.
    std::array<TRect, 8> Bars{};
    // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, -1 none.
    int32_t Corner = -1;
    bool Dragging = false;
    // Called with SelRect whenever a drag moves it.
    std::function<void(const TRect&)> OnSelect;

    void SetScreenSize(int32_t Width, int32_t Height);
    void ComputeHandles(int32_t L, int32_t T, int32_t R, int32_t B);
    int32_t HitCorner(TPoint P) const;

    // True when P is on a corner: the drag starts and the caller freezes
    // the screen picture.
    bool MouseDown(TPoint P);
    // True when the selection was moved (OnSelect has heard it). A move
    // without the left button ends the drag.
    bool MouseMove(TPoint P, bool LeftButton);
    void MouseUp();

    // The 50 x 50 screen area the magnifier enlarges; empty without a
    // dragged corner.
    TRect MagnifierSource() const;
    // Top-left of the 220 x 220 magnifier area for a selection.
    TPoint PlaceMagnifier(const TRect& Sel) const;
    // "宽度:%d 高度:%d" in the current language.
    std::string MagnifierText() const;

    // Pictures: the overlay (screen size, transparent black but the bars),
    // the screen copied at mouse-down and the 200 x 200 magnifier picture.
    TBitmap32 FOverlay;
    TBitmap32 FFrozen;
    TBitmap32 FMagnifier;
    void PaintOverlay();
    // The frozen screen's source area enlarged, the overlay's bars over it.
    void DrawMagnifier();

private:
    TPoint FDownPoint;
    TRect FDownRect;
};

}  // namespace glimora
