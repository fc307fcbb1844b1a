// Shows one window with the owner-drawn controls in their states on a real
// display and saves it as a picture: argv[1] is the picture's path.
#include <QApplication>
#include <QWidget>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "controls/BitScrollBar.h"
#include "controls/CustomForms.h"
#include "controls/CustomPanelEx.h"
#include "controls/FlatControls.h"
#include "controls/ImgView32Ex.h"
#include "controls/LayerDisplay.h"
#include "controls/Panels.h"
#include "controls/ScrollBoxEx.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

using namespace glimora;

// Builds an ARGB image of one colour, the same way as the test helper, for glyphs and pictures.
static QPixmap Solid(int W, int H, QColor C)
{
    // With an alpha channel, so a panel keeps it whole.
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(C);
    return QPixmap::fromImage(img);
}

// Builds a single form, one labelled grid row per control family, and puts each control into its
// states by hand. Two timers then activate the window and save a screen grab; the exit code
// reports whether the save worked.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before any frame layers are built below: the model lists get their inner lists only
    // while this factory is set.
    ObjectListFactory = CreateCObjectList;
    // The output path is the first argument, or a default name in the working folder.
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("controls_gallery.png");

    TCustomFrm form;
    form.Cptlbl1->setText(QStringLiteral("控件一览"));
    auto* grid = new QGridLayout(&form);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(10);
    // The label lambda captures row by reference. Each section must therefore call label() first
    // and only increment row after adding its controls.
    int row = 0;
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, &form);
        l->setFont(DialogFont());
        grid->addWidget(l, row, 0);
    };

    label(QStringLiteral("按钮 TBitpanel"));
    {
        auto* normal = new TBitpanel(&form);
        normal->SetCaption(QStringLiteral("确定"));
        normal->SetColor(RGB(0xD0, 0xD0, 0xD0));
        auto* pic = new TBitpanel(&form);
        pic->SetGlyph(Solid(90, 26, QColor(0x30, 0x60, 0xA0)));
        pic->SetFoucsGlyph(Solid(90, 26, QColor(0x50, 0x90, 0xE0)));
        pic->SetCaption(QStringLiteral("普通"));
        auto* hot = new TBitpanel(&form);
        hot->SetGlyph(Solid(90, 26, QColor(0x30, 0x60, 0xA0)));
        hot->SetFoucsGlyph(Solid(90, 26, QColor(0x50, 0x90, 0xE0)));
        hot->SetCaption(QStringLiteral("高亮"));
        // The highlight is set with no leave handler attached, so the pointer leaving this button
        // runs no handler before the capture.
        hot->OnMouseLeave = nullptr;
        hot->SetHighlight(true);
        auto* icon = new TBitpanel(&form);
        icon->SetBitGlyph(Solid(16, 16, QColor(0xE0, 0x80, 0x20)));
        icon->SetCaption(QStringLiteral("打开文件"));
        icon->SetColor(RGB(0xD0, 0xD0, 0xD0));
        auto* off = new TBitpanel(&form);
        off->SetCaption(QStringLiteral("禁用"));
        off->setEnabled(false);
        int c = 1;
        // Each entry is cast to QWidget* because a braced list needs one element type. Columns 1
        // to 5 each get a 110 x 28 button.
        for (QWidget* w : {static_cast<QWidget*>(normal), static_cast<QWidget*>(pic), static_cast<QWidget*>(hot),
                           static_cast<QWidget*>(icon), static_cast<QWidget*>(off)}) {
            w->setFixedSize(110, 28);
            grid->addWidget(w, row, c++);
        }
    }
    ++row;

    label(QStringLiteral("开关 TBitCheckBox"));
    // Two switches: i == 0 is off and i == 1 is on. The focus glyph is half the width of the
    // normal glyph.
    for (int i = 0; i < 2; ++i) {
        auto* b = new TBitCheckBox(&form);
        b->setFixedSize(100, 24);
        b->SetGlyph(Solid(100, 24, QColor(0x60, 0x60, 0x60)));
        b->SetFoucsGlyph(Solid(50, 24, QColor(0xB9, 0xD1, 0x15)));
        b->SetCaption(QStringLiteral("关闭"));
        b->SetSelectedCaption(QStringLiteral("开启"));
        b->SetAllCaption(true);
        b->SetChecked(i == 1);
        grid->addWidget(b, row, 1 + i);
    }
    ++row;

    label(QStringLiteral("标签 TBitCaptionpanel"));
    {
        const char* names[] = {"普通", "悬停", "选中", "选中悬停", "禁用"};
        // Index picks the state. Tiles 1 and 3 get a synthetic enter event, tiles 2 and 3 are
        // checked, and tile 4 is disabled after its other setup.
        for (int i = 0; i < 5; ++i) {
            auto* t = new TBitCaptionpanel(&form);
            t->setFixedSize(110, 56);
            t->SetGlyph(Solid(24, 24, QColor(0x20, 0x80, 0xC0)));
            t->SetGrayGlyph(Solid(24, 24, QColor(0xA0, 0xA0, 0xA0)));
            t->SetCaption(QString::fromUtf8(names[i]));
            t->SetChecked(i == 2 || i == 3);
            if (i == 1 || i == 3) {
                QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                QApplication::sendEvent(t, &e);
            }
            t->setEnabled(i != 4);
            grid->addWidget(t, row, 1 + i);
        }
    }
    ++row;

    label(QStringLiteral("滑块 TBitScrollBar"));
    // Two sliders at positions 30 and 80. Each spans two grid columns: columns 1 and 2, then
    // columns 3 and 4.
    for (int i = 0; i < 2; ++i) {
        auto* b = new TBitScrollBar(&form);
        b->setFixedSize(230, 24);
        b->SetPosition(i == 0 ? 30 : 80);
        b->SetBlockSize(16);
        b->SetSliderWidth(4);
        b->SetColor(RGB(0x40, 0x40, 0x40));
        grid->addWidget(b, row, 1 + 2 * i, 1, 2);
    }
    ++row;

    label(QStringLiteral("下拉框与复选框"));
    // Kept so the first timer can give this combo focus once the window is active.
    TFlatComboBox* focusedCombo = nullptr;
    {
        // The holder places children by fixed geometry, not by layout. Combos sit at x 48, 238 and
        // 428 on the top line; check boxes sit at x 4, 134, 264 and 394 below them.
        auto* holder = new QWidget(&form);
        holder->setFixedHeight(56);
        holder->setMinimumWidth(600);
        const char* tickets[] = {"芯片", "控制器", "禁用"};
        for (int i = 0; i < 3; ++i) {
            auto* c = new TFlatComboBox(holder);
            c->addItems({QStringLiteral("UCS1903"), QStringLiteral("WS2811"), QStringLiteral("TM1814")});
            // Combo i shows item i, and the third combo is disabled.
            c->setCurrentIndex(i);
            c->setGeometry(48 + i * 190, 4, 120, 20);
            c->Ticket()->SetCaption(QString::fromUtf8(tickets[i]));
            c->SetReadOnly(true);
            c->setEnabled(i != 2);
            if (i == 1)
                focusedCombo = c;
        }
        const char* boxes[] = {"未选", "已选", "悬停", "禁用已选"};
        for (int i = 0; i < 4; ++i) {
            auto* b = new TFlatCheckBox(holder);
            b->move(4 + i * 130, 34);
            b->SetCaption(QString::fromUtf8(boxes[i]));
            b->SetChecked(i == 1 || i == 3);
            // The hover check box gets an enter event now and another in the first timer, after
            // the window is active.
            if (i == 2) {
                QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                QApplication::sendEvent(b, &e);
            }
            b->setEnabled(i != 3);
        }
        grid->addWidget(holder, row, 1, 1, 5);
    }
    ++row;

    label(QStringLiteral("输出层 TCustomPanelEx"));
    {
        auto* holder = new QWidget(&form);
        // Four 230 x 20 strips stacked at y 0, 20, 40 and 60 inside a 240 x 84 holder.
        holder->setFixedSize(240, 84);
        auto* rgb = new TCustomPanelEx(holder);
        rgb->setGeometry(0, 0, 230, 20);
        // Init, then Order, then ApplyOrder: the order value only takes effect through the later
        // call.
        rgb->InitColorOrder();
        rgb->Order = 3;
        rgb->ApplyOrder();
        auto* white = new TCustomPanelEx(holder);
        white->setGeometry(0, 20, 230, 20);
        white->InitWhiteYellow();
        auto* yellow = new TCustomPanelEx(holder);
        yellow->setGeometry(0, 40, 230, 20);
        yellow->InitWhiteYellow();
        yellow->SetWhite(false);
        auto* four = new TCustomPanelEx(holder);
        four->setGeometry(0, 60, 230, 20);
        four->InitColorOrder();
        // Four-channel mode is set before Order and WPosition, and ApplyOrder then applies both.
        four->SetFourChannel(true);
        four->Order = 4;
        four->WPosition = 2;
        four->ApplyOrder();
        four->SetSelected(false);
        rgb->SetSelected(true);
        grid->addWidget(holder, row, 1, 1, 2);

        // By the layout rule the scroll-box test checks, the columns start at x 8, 116 and 224.
        // The second row starts at 6 + 51 = 57 and runs past the box's 84-pixel height, so that
        // row is only partly shown.
        auto* box = new TScrollBoxEx(&form);
        box->setFixedSize(350, 84);
        box->SetItemWidth(100);
        box->SetItemHeight(45);
        box->SetColumns(3);
        box->SetSpaceX(8);
        box->SetSpaceY(6);
        box->SetCount(5);
        const QColor pics[] = {QColor(0xE0, 0x40, 0x40), QColor(0x40, 0xC0, 0x40), QColor(0x40, 0x60, 0xE0),
                               QColor(0xE0, 0xC0, 0x20), QColor(0xA0, 0x40, 0xC0)};
        for (int i = 0; i < 5; ++i)
            box->GetItem(i)->Picture = Solid(80, 30, pics[i]);
        // Item 1 shows the selected look. Item 2 turns on hover tracking before it receives an
        // enter event.
        box->SelectItem(box->GetItem(1));
        box->GetItem(2)->HoverTracking = true;
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(box->GetItem(2), &e);
        grid->addWidget(box, row, 3, 1, 3);
    }
    ++row;

    label(QStringLiteral("时间轴 TLayerDisplay"));
    // Three layers of 12, 21 and 30 frames of 2 x 2 each, so the strip has rows of different
    // lengths. The stack lives in main's scope while the event loop runs.
    TFrameDataLayers stack;
    for (int l = 0; l < 3; ++l) {
        auto* layer = new TFrameDataLayer;
        auto* section = new TSection;
        for (int f = 0; f < 12 + 9 * l; ++f)
            section->AddFrame(new TFrameData(2, 2));
        layer->AddSection(section);
        stack.AddLayer(layer);
    }
    auto* strip = new TLayerDisplay(&form);
    strip->setFixedSize(505, 84);
    strip->SetLayers(&stack);
    strip->SetLayerCount(3);
    // Frame 7 is the marked position, which falls inside all three layers.
    strip->SetFrameIndex(7);
    grid->addWidget(strip, row, 1, 1, 5);
    ++row;

    label(QStringLiteral("视图 TImgView32Ex ×2"));
    auto* view = new TImgView32Ex(&form);
    view->setFixedSize(300, 120);
    view->SetImageSize(60, 40);
    // The paint handler maps each square's bitmap corners through BitmapToControlPt. This way the
    // checkerboard follows the view's scale and centring instead of the control's pixels.
    view->OnBufferPaint = [view](QObject*) {
        // A 60 x 40 checkerboard image of 10-unit squares, drawn through the maps.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                TPoint a = view->BitmapToControlPt({x * 10, y * 10});
                TPoint b = view->BitmapToControlPt({x * 10 + 10, y * 10 + 10});
                view->Buffer().FillRectS({a.X, a.Y, b.X, b.Y},
                                         (x + y) % 2 ? 0xFFE0E0E0 : 0xFF3070C0);
            }
    };
    grid->addWidget(view, row, 1, 1, 3);
    ++row;
    // The empty row after the last section and column 6 take the spare space, which keeps the
    // controls packed at the top left.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(6, 1);

    form.resize(1000, 760);
    form.show();
    // Scale, centring and redraw come after the form is shown and resized, so the view works with
    // its final size.
    view->SetScale(2);
    view->CenterView();
    view->Redraw();
    // Stays 1 unless the picture is saved.
    int rc = 1;
    // After 200 ms the window is activated, the middle combo gets focus and the hover check box is
    // re-entered. Focused and hovered looks need an active window.
    QTimer::singleShot(200, [&] {
        // The focused and hovered looks need an active window.
        form.activateWindow();
        if (focusedCombo)
            focusedCombo->setFocus();
        for (auto* b : form.findChildren<TFlatCheckBox*>())
            if (b->Caption() == QStringLiteral("悬停")) {
                QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
                QApplication::sendEvent(b, &e);
            }
    });
    // At 700 ms the window is grabbed from the screen, falling back to a widget grab if that gives
    // nothing. The picture is saved and the loop ends.
    QTimer::singleShot(700, [&] {
        // What the X server shows, not a fresh render of the widgets.
        QPixmap shot = form.screen()->grabWindow(form.winId());
        if (shot.isNull())
            shot = form.grab();
        rc = shot.save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return rc;
}
