// A horizontal slider drawn by the program: a rounded track, the filled part
// up to the slider and a square slider block, optionally pictures.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "controls/ControlTypes.h"

namespace glimora {

// Where the slider sits for a value and which value an x stands for.
struct TSliderMetrics {
    int32_t HalfBlock = 0;
    int32_t RightLimit = 0;
    int32_t TrackLength = 0;

    static TSliderMetrics For(int32_t Width, int32_t BlockSize);
    int32_t PositionToX(int32_t Position, int32_t Min, int32_t Max) const;
    int32_t XToPosition(int32_t X, int32_t Min, int32_t Max) const;
};

class TBitScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit TBitScrollBar(QWidget* Parent = nullptr);

    // Plain fields: the owner repaints (by writing Position) after changing them.
    int32_t Min = 0;
    int32_t Max = 100;

    int32_t Position() const { return FPosition; }
    void SetPosition(int32_t Value);
    int32_t BlockSize() const { return FBlockSize; }
    void SetBlockSize(int32_t Value);
    int32_t SliderWidth() const { return FSliderWidth; }
    void SetSliderWidth(int32_t Value);
    TColor SliderColor() const { return FSliderColor; }
    void SetSliderColor(TColor Value);
    TColor BlockColor() const { return FBlockColor; }
    void SetBlockColor(TColor Value);
    TColor PositionColor() const { return FPositionColor; }
    void SetPositionColor(TColor Value);
    int32_t LeftOffset() const { return FLeftOffset; }
    void SetLeftOffset(int32_t Value);
    int32_t RightOffset() const { return FRightOffset; }
    void SetRightOffset(int32_t Value);
    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    const QPixmap& BGlyph() const { return FBGlyph; }
    void SetBGlyph(const QPixmap& Value);
    // The background; the parent's window colour until set.
    void SetColor(TColor Value);

    TSliderMetrics Metrics() const { return TSliderMetrics::For(width(), FBlockSize); }
    QRect SliderRect() const;
    bool Dragging() const { return FDragging; }
    bool Draged() const { return FDraged; }

    TControlEvent OnChange;
    TControlEvent OnChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void keyPressEvent(QKeyEvent* E) override;

private:

    int32_t FPosition = 0;
    int32_t FBlockSize = 20;
    int32_t FSliderWidth = 5;
    bool FDragging = false;
    int32_t FPressX = 0;
    QPixmap FGlyph;
    QPixmap FBGlyph;
    TColor FSliderColor = 255;
    TColor FBlockColor = 16711680;
    TColor FPositionColor = 65535;
    int32_t FLeftOffset = 0;
    int32_t FRightOffset = 0;
    bool FHasColor = false;
    TColor FColor = 0;
    bool FDraged = false;
};

}  // namespace glimora
