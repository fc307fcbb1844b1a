/*
 * Tests the frameless dialog: title bar layout, closing by Escape or the close button, and
 * dragging by the bar but not the caption. A dialog with an owner stays centred on that owner
 * through the owner's changes until the user drags it, and is centred again when shown anew.
 * TShownForm gives tests a shown form whose child edit holds focus.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "WidgetTestUtil.h"
#include "controls/CustomForms.h"

using namespace glimora;

namespace {

class TShownForm {
public:
    // Processing events lets showing, activation and focus take effect before a test presses keys
    // or reads the focus widget.
    TShownForm()
    {
        Form.move(100, 100);
        Edit = new QLineEdit(&Form);
        Edit->setGeometry(20, 60, 100, 20);
        Form.show();
        Form.activateWindow();
        Edit->setFocus();
        QApplication::processEvents();
    }
    TCustomFrm Form;
    QLineEdit* Edit;
};

}  // namespace

TEST(CustomFrm, TitleBarAsTabled)
{
    TCustomFrm f;
    f.show();
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    // The close button keeps its 41-pixel width and sits at the right edge: 495 - 41 = 454, and
    // 600 - 41 = 559 after the resize.
    EXPECT_EQ(f.size(), QSize(495, 363));
    EXPECT_EQ(f.pnl1->geometry(), QRect(0, 0, 495, 33));
    EXPECT_EQ(f.Cptlbl1->geometry(), QRect(0, 0, 87, 33));
    EXPECT_EQ(f.btpnl14->geometry(), QRect(454, 0, 41, 33));
    EXPECT_EQ(f.Cptlbl1->text(), QString(13, QLatin1Char(' ')));
    EXPECT_EQ(PixelAt(*f.pnl1, 200, 10), 0x2B2E36u);
    f.resize(600, 400);
    EXPECT_EQ(f.btpnl14->geometry(), QRect(559, 0, 41, 33));
}

TEST(CustomFrm, EscapeInAChildEditClosesTheForm)
{
    TShownForm s;
    ASSERT_EQ(QApplication::focusWidget(), s.Edit);
    // Escape must end the dialog by rejecting it, seen as exactly one rejected signal, not merely
    // by hiding it.
    QSignalSpy rejected(&s.Form, &QDialog::rejected);
    QTest::keyClick(s.Edit, Qt::Key_A);
    EXPECT_EQ(s.Edit->text(), QStringLiteral("a"));
    EXPECT_TRUE(s.Form.isVisible());
    QTest::keyClick(s.Edit, Qt::Key_Escape);
    EXPECT_FALSE(s.Form.isVisible());
    EXPECT_EQ(rejected.count(), 1);
}

TEST(CustomFrm, CloseButtonClosesTheForm)
{
    TShownForm s;
    QTest::mouseClick(s.Form.btpnl14, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(s.Form.isVisible());
}

TEST(CustomFrm, DragOnTheBarMovesButNotOnTheCaption)
{
    TShownForm s;
    QPoint start = s.Form.pos();
    Press(s.Form.pnl1, QPoint(200, 10));
    MoveTo(s.Form.pnl1, QPoint(230, 25), Qt::LeftButton);
    Release(s.Form.pnl1, QPoint(230, 25));
    // Dragging from (200,10) to (230,25) on the bar moves the form by the same (30,15).
    EXPECT_EQ(s.Form.pos(), start + QPoint(30, 15));

    start = s.Form.pos();
    // A press on the caption label travels to the bar, which lets it be.
    QTest::mousePress(s.Form.Cptlbl1, Qt::LeftButton, {}, QPoint(40, 10));
    // The move and release are sent to different widgets than the press, so the form must stay put
    // because the press began on the caption.
    MoveTo(s.Form.pnl1, QPoint(90, 30), Qt::LeftButton);
    QTest::mouseRelease(s.Form.Cptlbl1, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(s.Form.pos(), start);
}

// A window manager maximises a window in its own time, often after a dialog
// over it has come up: the dialog follows its window until the user moves it.
TEST(CustomFrm, StaysOverItsWindowWhileThatChangesUntilTheUserMovesIt)
{
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    TCustomFrm form(&owner);
    form.resize(200, 100);
    form.show();
    QApplication::processEvents();
    auto offCentre = [&] { return form.frameGeometry().center() - owner.frameGeometry().center(); };
    // Centred means the two frame centres differ by at most one pixel along x and y together,
    // which allows for rounding.
    EXPECT_LE(offCentre().manhattanLength(), 1);
    owner.setGeometry(0, 0, 700, 500);
    QApplication::processEvents();
    EXPECT_LE(offCentre().manhattanLength(), 1) << "left where the window was";

    // A drag on the bar counts as the user moving the dialog; after it, changes to the owner must
    // no longer move the dialog.
    Press(form.pnl1, QPoint(120, 10));
    MoveTo(form.pnl1, QPoint(150, 25), Qt::LeftButton);
    Release(form.pnl1, QPoint(150, 25));
    const QPoint put = form.pos();
    owner.setGeometry(50, 50, 600, 400);
    QApplication::processEvents();
    EXPECT_EQ(form.pos(), put) << "where the user put it, it stays";

    // Hiding and showing again clears the user's placement, so the dialog centres on its owner
    // once more.
    form.hide();
    form.show();
    QApplication::processEvents();
    EXPECT_LE(offCentre().manhattanLength(), 1) << "shown again, over its window again";
}

TEST(LangForm, IsAPlainDialog)
{
    TLangForm f;
    EXPECT_FALSE(f.windowFlags() & Qt::FramelessWindowHint);
}
