// The plain panel the picture panels fall back to, and the three picture
// panels most buttons and toggles of the forms are made of.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <vector>

#include "controls/ControlTypes.h"

class QAction;

namespace glimora {

// Set (true) on a window's own drawn close button: a modal dialog that
// lets the user stop its work reads it to hear that close while it blocks
// the window's input.
inline constexpr const char* ClosesItsWindow = "closesItsWindow";

enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// Where a panel's small icon and its caption go when both are shown.
struct TIconCaptionPlace {
    int IconX = 0;
    int IconY = 0;
    int CaptionLeft = 0;  // left edge of the caption's rectangle
};
TIconCaptionPlace BitpanelIconPlace(int Width, int Height, int CaptionWidth, int IconWidth, int IconHeight);

// A panel with a caption, bevels and a fill colour, clicked like a button.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    // Horizontal and vertical flags of Qt::Alignment.
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TControlEvent OnClick;
    TControlEvent OnMouseEnter;
    TControlEvent OnMouseLeave;
    TControlMouseEvent OnMouseDown;
    TControlMouseEvent OnMouseUp;

protected:
    // The frame and fill of a plain panel, without its caption.
    void DrawPlainPanel(QPainter& P);
    void DrawCaption(QPainter& P, const QRect& R, const QString& Text);
    void DrawCaption(QPainter& P, const QRect& R) { DrawCaption(P, R, FCaption); }
    int CaptionWidth(const QString& Text) const;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    void enterEvent(QEnterEvent* E) override;
    void leaveEvent(QEvent* E) override;

private:
    QString FCaption;
    bool FShowCaption = true;
    Qt::Alignment FAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TBevelCut FBevelOuter = TBevelCut::bvRaised;
    TColor FColor = 0xF0F0F0;
    bool FPressed = false;
};

// A picture button: Glyph normally, FoucsGlyph while highlighted, BitGlyph as
// a small icon beside the caption.
class TBitpanel : public TPanel {
    Q_OBJECT
public:
    explicit TBitpanel(QWidget* Parent = nullptr);

    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    const QPixmap& FoucsGlyph() const { return FFoucsGlyph; }
    void SetFoucsGlyph(const QPixmap& Value);
    const QPixmap& BitGlyph() const { return FBitGlyph; }
    void SetBitGlyph(const QPixmap& Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);

    bool Highlight() const { return FHighlight; }
    void SetHighlight(bool Value);
    // Clicks and hovering on child controls act as on the panel itself.
    void InitEvent();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* Watched, QEvent* E) override;

private:
    QPixmap FGlyph;
    QPixmap FFoucsGlyph;
    QPixmap FBitGlyph;
    bool FHighlight = false;
    bool FStretch = true;
};

// A two-state picture switch: Glyph is the track, FoucsGlyph the knob, left
// when off and right when on. The owner toggles it with SetChecked.
class TBitCheckBox : public TPanel {
    Q_OBJECT
public:
    explicit TBitCheckBox(QWidget* Parent = nullptr);

    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    const QPixmap& FoucsGlyph() const { return FFoucsGlyph; }
    void SetFoucsGlyph(const QPixmap& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool isAllCaption() const { return FAllCaption; }
    void SetAllCaption(bool Value);
    QString SelectedCaption() const { return FSelectedCaption; }
    void SetSelectedCaption(const QString& Value);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap FGlyph;
    QPixmap FFoucsGlyph;
    bool FChecked = false;
    bool FStretch = false;
    bool FAllCaption = false;
    QString FSelectedCaption;
};

// Pictures shared by several tiles; tiles repaint when it changes.
class TImageList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int Count() const { return int(FImages.size()); }
    QPixmap Get(int Index) const;
    int Add(const QPixmap& Picture);
    void Clear();
signals:
    void Changed();

private:
    std::vector<QPixmap> FImages;
};

// A selectable tile with a picture and a caption, coloured while hovered and
// while checked. The owner sets Checked; the tile never changes it itself.
class TBitCaptionpanel : public TPanel {
    Q_OBJECT
public:
    explicit TBitCaptionpanel(QWidget* Parent = nullptr);

    const QPixmap& Glyph() const { return FGlyph; }
    void SetGlyph(const QPixmap& Value);
    const QPixmap& GrayGlyph() const { return FGrayGlyph; }
    void SetGrayGlyph(const QPixmap& Value);
    TColor SysColor() const { return FSysColor; }
    void SetSysColor(TColor Value);
    TColor CheckedSysColor() const { return FCheckedSysColor; }
    void SetCheckedSysColor(TColor Value);
    int SysSize() const { return FSysSize; }
    void SetSysSize(int Value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool EnterColored() const { return FEnterColored; }
    void SetEnterColored(bool Value);
    TColor EnterColor() const { return FEnterColor; }
    void SetEnterColor(TColor Value);
    TColor CheckedEnterColor() const { return FCheckedEnterColor; }
    void SetCheckedEnterColor(TColor Value);
    TImageList* Images() const { return FImages; }
    void SetImages(TImageList* Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Hovered() const { return FHover; }

    // The action drives caption, check mark and enabled state; a click
    // triggers it.
    QAction* Action() const { return FAction; }
    void SetAction(QAction* Value);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* E) override;
    void enterEvent(QEnterEvent* E) override;
    void leaveEvent(QEvent* E) override;

private:
    QPixmap CurrentGlyph() const;
    void ActionChanged();

    QPixmap FGlyph;
    TColor FSysColor = clWhite;
    TColor FCheckedSysColor = 255;
    int FSysSize = 15;
    TButtonLayout FLayout = TButtonLayout::blGlyphTop;
    int FSpacing = 4;
    bool FChecked = false;
    bool FHover = false;
    bool FEnterColored = true;
    TColor FCheckedEnterColor = 0x4040FF;
    TColor FEnterColor = 0xF0CAA6;
    QPixmap FGrayGlyph;
    QPointer<TImageList> FImages;
    QMetaObject::Connection FImagesLink;
    int FImageIndex = -1;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionLink;
};

}  // namespace glimora
