// The About box offscreen: the version from the build date, the build date
// line, and the icon beside the program with the contact lines it keeps or
// hides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <zlib.h>

#include "FileBytes.h"
#include "FreshHome.h"
#include "shell/About.h"
#include "shell/BuildVersion.h"

using namespace glimora;

namespace {

struct TAboutTest : ::testing::Test {
    TFreshHome Home;
    TAboutFrm Frm;

    TAboutTest() { Frm.FProgramDir = Home.Dir() + "/"; }

    // Replaces the version reader with one that succeeds and reports the given stamp, so
    // ShowVersionText sees chosen input instead of the build's own.
    void StampAs(const std::string& Stamp)
    {
        Frm.ReadVersion = [Stamp](TVersionInfoRecord& Info) {
            Info.LastCompiledTime = Stamp;
            return true;
        };
    }
    void PutIcon(const std::vector<uint8_t>& Bytes)
    {
        WriteFileBytes(Frm.FProgramDir + "QD.ico", Bytes);
    }
    bool ContactsShown() const
    {
        // isHidden is used rather than isVisible because the dialog is never shown in most tests,
        // and isVisible would be false for every widget.
        return !Frm.lbl2->isHidden() && !Frm.lbl3->isHidden() && !Frm.lbl5->isHidden() && !Frm.albl1->isHidden() &&
               !Frm.albl2->isHidden();
    }
};

// Builds a plain 32x32 icon in memory with Qt's ico writer; its bytes differ from the program's
// own icon, so LoadIcon treats it as foreign.
std::vector<uint8_t> IconOf(QColor Colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    EXPECT_TRUE(writer.write(image));
    return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST_F(TAboutTest, VersionAndDateFromTheBuildStamp)
{
    struct TCase {
        const char* Stamp;
        const char* Version;  // lbl1; nullptr keeps the text before
        const char* Date;     // Label1
    };
    // In the first three rows the major number is the year less 2014 (2022 gives 8), and month and
    // day lose one leading zero (08 gives 8). The date line is the stamp up to its first space, so
    // a stamp without a space gives "()".
    const std::vector<TCase> cases = {
        {"2022/08/22 18:58:12", "Glimora   8.8.22 ", "(2022/08/22 )"},
        {"2015/10/01 00:00:00", "Glimora   1.10.1 ", "(2015/10/01 )"},
        {"2016-1-5 01:02:03", "Glimora   2.1.5 ", "(2016-1-5 )"},
        {"20220822 12:00:00", nullptr, "(20220822 )"},
        {"2022/08/22", nullptr, "()"},
        {"", nullptr, "()"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stamp);
        // Resetting lbl1 on every pass keeps a value left from the previous case from passing a
        // nullptr row.
        Frm.lbl1->setText("before");
        StampAs(c.Stamp);
        Frm.ShowVersionText();
        EXPECT_EQ(Frm.lbl1->text().toStdString(), c.Version != nullptr ? c.Version : "before");
        EXPECT_EQ(Frm.Label1->text().toStdString(), c.Date);
    }
    // Without a version block both lines stay.
    Frm.ReadVersion = [](TVersionInfoRecord&) { return false; };
    Frm.ShowVersionText();
    EXPECT_EQ(Frm.lbl1->text().toStdString(), "before");
    EXPECT_EQ(Frm.Label1->text().toStdString(), "()");
}

TEST_F(TAboutTest, TheRunningProgramCarriesItsVersionBlock)
{
    TVersionInfoRecord info;
    // Reads the version block of the test program itself; a folder gives false and leaves the
    // record's fields as they were.
    EXPECT_TRUE(GetVersionInfoValue("/proc/self/exe", info));
    EXPECT_EQ(info.FileVersion, "2.5.16.0");
    EXPECT_EQ(info.ProductVersion, "1.0.0.0");
    EXPECT_EQ(info.LocalPort, "66500");
    EXPECT_EQ(info.LastCompiledTime, build_version::LastCompiledTime);
    EXPECT_EQ(info.FixedInfo[0], 0xFEEF04BDu);
    EXPECT_EQ(info.FixedInfo[2], 0x00020005u);
    EXPECT_EQ(info.FixedInfo[3], 0x00100000u);
    TVersionInfoRecord other;
    other.CompanyName = "kept";
    EXPECT_FALSE(GetVersionInfoValue(Home.Dir(), other));
    EXPECT_EQ(other.CompanyName, "kept");

    // The stamp of the build is what the box shows by default.
    Frm.ShowVersionText();
    EXPECT_EQ(Frm.lbl1->text().toStdString(), std::string("Glimora   ") + build_version::VersionText + " ");
}

TEST_F(TAboutTest, StripLeadingZeroTakesOneZero)
{
    // Only one zero is removed, so 001 keeps a zero, and an empty string stays empty.
    EXPECT_EQ(TAboutFrm::StripLeadingZero("01"), "1");
    EXPECT_EQ(TAboutFrm::StripLeadingZero("001"), "01");
    EXPECT_EQ(TAboutFrm::StripLeadingZero("10"), "10");
    EXPECT_EQ(TAboutFrm::StripLeadingZero(""), "");
}

TEST_F(TAboutTest, IconBesideTheProgramKeepsOrHidesTheContactLines)
{
    // The stored checksum is that of our own icon file.
    const std::vector<uint8_t> own = ReadFileBytes(std::string(GLIMORA_SOURCE_DIR) + "/src/shell/icons/Glimora.ico");
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(uint32_t(crc32(0, own.data(), uInt(own.size()))), TAboutFacts::OwnIconCrc);

    // None: the program's icon, everything shown.
    const QImage start = Frm.Picture();
    // With no icon file the picture stays as it was and every contact line is shown.
    Frm.LoadIcon();
    EXPECT_TRUE(ContactsShown());
    EXPECT_EQ(Frm.Picture(), start);

    PutIcon(own);
    Frm.LoadIcon();
    EXPECT_TRUE(ContactsShown());
    // The program's own icon is accepted and drawn at 48x48 with the contacts kept.
    EXPECT_EQ(Frm.Picture().size(), QSize(48, 48));

    // A broken file: the program's icon, the box goes on.
    PutIcon({0, 0, 1, 0, 1, 0, 'x'});
    Frm.LoadIcon();
    EXPECT_EQ(Frm.Picture(), start);

    // A foreign icon: drawn, and the rights and contact lines go for good.
    PutIcon(IconOf(Qt::red));
    Frm.LoadIcon();
    EXPECT_EQ(Frm.Picture().pixelColor(24, 24), QColor(Qt::red));
    for (QWidget* w : std::initializer_list<QWidget*>{Frm.lbl2, Frm.lbl3, Frm.lbl5, Frm.albl1, Frm.albl2})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{Frm.img1, Frm.lbl1, Frm.Label1, Frm.btn1})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    PutIcon(own);
    Frm.LoadIcon();
    // Loading the program's own icon again does not bring the hidden lines back.
    EXPECT_FALSE(ContactsShown());
}

TEST_F(TAboutTest, LinksHoverAndOpenTheirAddresses)
{
    std::vector<QString> opened;
    for (TLinkLabel* l : {Frm.albl1, Frm.albl2})
        l->OpenUrl = [&](const QString& U) { opened.push_back(U); };
    // The hover handlers act on their sender: entering sets the highlight colour and a pointing
    // cursor, and leaving restores blue.
    TAboutFrm::albl1MouseEnter(Frm.albl1);
    EXPECT_EQ(Frm.albl1->palette().color(QPalette::WindowText), QColor(21, 219, 185));
    EXPECT_EQ(Frm.albl1->cursor().shape(), Qt::PointingHandCursor);
    TAboutFrm::albl1MouseLeave(Frm.albl1);
    EXPECT_EQ(Frm.albl1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Any other sender is left alone.
    TAboutFrm::albl1MouseEnter(Frm.lbl1);

    // The dialog is shown and events are processed so the labels are realised; a press and release
    // inside each label then calls its OpenUrl, which is replaced to record the address.
    Frm.show();
    QApplication::processEvents();
    for (TLinkLabel* l : {Frm.albl1, Frm.albl2}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(l, &press);
        QApplication::sendEvent(l, &release);
    }
    EXPECT_EQ(opened, (std::vector<QString>{"https://glimora.example.org", "mailto:support@glimora.example.org"}));
    EXPECT_EQ(Frm.size(), QSize(419, 165));
    // OK accepts the dialog and hides it.
    Frm.btn1->click();
    EXPECT_EQ(Frm.result(), QDialog::Accepted);
    EXPECT_FALSE(Frm.isVisible());
}
