/*
 * Fills the About box and answers version questions about the running program. The constructor
 * lays out the labels, wires the two link labels to shared hover handlers and sets ReadVersion
 * before any show. Each show then runs FormShow, which rebuilds the version line from the build
 * stamp in the version record and reloads "QD.ico" from FProgramDir. A checksum mismatch on that
 * icon hides the rights and contact lines. GetVersionInfoValue answers only for the running
 * program's own file, which it resolves through /proc/self/exe.
 */
#include "shell/About.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QImageReader>
#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <zlib.h>

#include "controls/ControlTypes.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/BuildVersion.h"

namespace glimora {

namespace {

constexpr TColor LinkColor = 0xFF0000;      // blue, stored blue-green-red
constexpr TColor LinkHotColor = 12180245;  // red 21, green 219, blue 185

// 2.5.16.0 as the two words of a fixed version.
constexpr uint32_t VersionHigh = 2u << 16 | 5u;
constexpr uint32_t VersionLow = 16u << 16 | 0u;

// Only the text role of the label's palette changes; the hover handlers switch between the two
// link colours through it.
void PaintLink(TLinkLabel* Label, TColor Color)
{
    QPalette p = Label->palette();
    p.setColor(QPalette::WindowText, ToQColor(Color));
    Label->setPalette(p);
}

// The resolved path of the running program, or an empty string when /proc/self/exe cannot be
// resolved.
std::string OwnFile()
{
    std::error_code ec;
    const auto p = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

}  // namespace

bool GetVersionInfoValue(const std::string& FileName, TVersionInfoRecord& Info)
{
    std::error_code ec;
    const auto asked = std::filesystem::canonical(FileName, ec);
    // Both sides are resolved, so a link or relative name reaching the running program still
    // matches; any other or unresolvable file returns false before Info is touched.
    if (ec || asked.string() != OwnFile())
        return false;
    TVersionInfoRecord r;
    r.FixedInfo = {0xFEEF04BD, 0x00010000, VersionHigh, VersionLow, VersionHigh, VersionLow,
                   0x3F,       0,          0x00040004,  1,          0,           0,          0};
    r.FileVersion = "2.5.16.0";
    r.ProductVersion = "1.0.0.0";
    r.LastCompiledTime = build_version::LastCompiledTime;
    // Info is written only here, whole, after the record is filled.
    Info = r;
    return true;
}

// ---------------------------------------------------------------- TLinkLabel

TLinkLabel::TLinkLabel(const QString& AUrl, QWidget* Parent) : QLabel(AUrl, Parent), Url(AUrl)
{
    OpenUrl = [](const QString& U) { QDesktopServices::openUrl(QUrl(U)); };
    PaintLink(this, LinkColor);
}

void TLinkLabel::enterEvent(QEnterEvent* Event)
{
    QLabel::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TLinkLabel::leaveEvent(QEvent* Event)
{
    QLabel::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event)
{
    QLabel::mouseReleaseEvent(Event);
    // Only a left-button release inside the label opens the address, so pressing and dragging off
    // before release opens nothing.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && OpenUrl)
        OpenUrl(Url);
}

// ----------------------------------------------------------------- TAboutFrm

TAboutFrm::TAboutFrm(QWidget* Parent)
    : QDialog(Parent),
      FProgramDir(ProgramDir()),
      img1(new QLabel(this)),
      lbl1(new QLabel(QStringLiteral("Glimora   1.27        "), this)),
      lbl2(new QLabel(this)),
      lbl3(new QLabel(this)),
      lbl5(new QLabel(this)),
      btn1(new QPushButton(this)),
      albl1(new TLinkLabel(QString::fromUtf8(TAboutFacts::Web), this)),
      albl2(new TLinkLabel(QStringLiteral("mailto:") + QString::fromUtf8(TAboutFacts::Mail), this)),
      Label1(new QLabel(this))
{
    setObjectName("AboutFrm");
    // RetranslateUi sets the texts of lbl2, lbl3, lbl5 and the button before the sizing loop below
    // measures the labels in the dialog font.
    RetranslateUi();
    setFont(DialogFont());
    setFixedSize(419, 165);
    img1->setObjectName("img1");
    img1->setGeometry(23, 24, 48, 48);
    lbl1->setObjectName("lbl1");
    lbl1->move(96, 24);
    lbl2->setObjectName("lbl2");
    lbl2->move(96, 56);
    lbl3->setObjectName("lbl3");
    lbl3->move(96, 88);
    lbl5->setObjectName("lbl5");
    lbl5->move(96, 120);
    btn1->setObjectName("btn1");
    btn1->setGeometry(328, 19, 75, 25);
    btn1->setDefault(true);
    albl1->setObjectName("albl1");
    albl1->move(169, 88);
    albl2->setObjectName("albl2");
    albl2->move(169, 120);
    // The mail label shows the address; clicking it starts a new mail.
    albl2->setText(QString::fromUtf8(TAboutFacts::Mail));
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    // Label1 takes lbl1's height so the bracketed date lines up with the product line.
    Label1->setGeometry(211, 24, 110, lbl1->sizeHint().height());
    for (QLabel* l : {lbl1, lbl2, lbl3, lbl5, static_cast<QLabel*>(albl1), static_cast<QLabel*>(albl2)})
        l->adjustSize();
    // Both link labels share the static hover handlers, which find the label through Sender.
    for (TLinkLabel* l : {albl1, albl2}) {
        l->OnMouseEnter = [](TLinkLabel* Sender) { albl1MouseEnter(Sender); };
        l->OnMouseLeave = [](TLinkLabel* Sender) { albl1MouseLeave(Sender); };
    }
    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    // Set before FormCreate and any show; a test may replace it so that ShowVersionText reads
    // another record.
    ReadVersion = [](TVersionInfoRecord& Info) { return GetVersionInfoValue(OwnFile(), Info); };
    FormCreate();
}

// The window icon, scaled to 48 x 48, is the picture until LoadIcon finds a readable icon file.
void TAboutFrm::FormCreate() { SetPicture(QApplication::windowIcon().pixmap(48, 48).toImage()); }

void TAboutFrm::RetranslateUi()
{
    setWindowTitle(tr("关于"));
    lbl2->setText(tr("© Glimora 开发者"));
    lbl2->adjustSize();
    lbl3->setText(tr("网址:"));
    lbl3->adjustSize();
    lbl5->setText(tr("电子邮件:"));
    lbl5->adjustSize();
    btn1->setText(tr("确定"));
}

void TAboutFrm::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // lbl1 and Label1 are not retranslated: their text comes from the version record on each show.
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
}

void TAboutFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

// Runs on every show, so the version record and the icon file are read again each time the dialog
// opens.
void TAboutFrm::FormShow()
{
    ShowVersionText();
    LoadIcon();
}

std::string TAboutFrm::StripLeadingZero(const std::string& Text)
{
    // Drops one leading zero only: "03" gives "3", "00" gives "0", and an empty text stays empty.
    return !Text.empty() && Text[0] == '0' ? Text.substr(1) : Text;
}

void TAboutFrm::ShowVersionText()
{
    TVersionInfoRecord info;
    // With no reader, or a reader that fails, lbl1 and Label1 keep what they showed before.
    if (!ReadVersion || !ReadVersion(info))
        return;
    const std::string& stamp = info.LastCompiledTime;
    const size_t blank = stamp.find(' ');
    // The date is everything up to and including the first blank; a stamp with no blank gives an
    // empty date and no fields.
    const std::string date = blank == std::string::npos ? std::string() : stamp.substr(0, blank + 1);

    std::vector<std::string> items;
    std::string item;
    // Dash, slash and blank all end a field, and runs of them yield no empty fields; lbl1 changes
    // only when exactly three fields come out.
    for (char c : date + "/") {
        if (c == '-' || c == '/' || c == ' ') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (items.size() == 3) {
        // A year that is not a number counts as 1, and a month or day that is not a number counts
        // as 0; the major number is the year less 2014, kept in 16 bits.
        const auto year = uint16_t(StrToIntDef(items[0], 1));
        const auto month = uint16_t(StrToIntDef(StripLeadingZero(items[1]), 0));
        // Our own build date is always a number; anything else shows 0.
        const auto day = uint16_t(StrToIntDef(StripLeadingZero(items[2]), 0));
        const auto major = uint16_t(year - 2014);
        lbl1->setText(QString::fromStdString(
            Format("%s   %d.%d.%d ", {std::string(SProductName), int64_t(major), int64_t(month), int64_t(day)})));
        lbl1->adjustSize();
    }
    // Label1 is set even when lbl1 was left alone, and the date's trailing blank stays inside the
    // brackets.
    Label1->setText(QString::fromStdString("(" + date + ")"));
}

void TAboutFrm::LoadIcon()
{
    const std::string path = FProgramDir + "QD.ico";
    // Without the file nothing changes: the picture and every line stay as they were.
    if (!FileExists(path))
        return;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that fails before end of file discards what was read, so the checksum and the
    // decoding below see an empty buffer.
    if (!in.eof() && in.fail())
        bytes.clear();
    const uint32_t crc = uint32_t(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
    // A mismatch hides the rights and contact lines; nothing in this code shows them again.
    if (crc != TAboutFacts::OwnIconCrc)
        for (QWidget* w : std::initializer_list<QWidget*>{lbl2, lbl3, lbl5, albl1, albl2})
            w->hide();
    QByteArray data(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    // The icon is decoded from the bytes already read, not from the path again.
    QImageReader reader(&buffer, "ico");
    const QImage icon = reader.read();
    // A file that cannot be read as an icon leaves the program's own icon.
    SetPicture(icon.isNull() ? QApplication::windowIcon().pixmap(48, 48).toImage() : icon);
}

void TAboutFrm::SetPicture(const QImage& Image)
{
    // Any source size is scaled smoothly into a transparent 48 x 48 canvas; a null image leaves it
    // fully transparent.
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    if (!Image.isNull()) {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 48, 48), Image);
    }
    img1->setPixmap(QPixmap::fromImage(picture));
}

QImage TAboutFrm::Picture() const { return img1->pixmap().toImage(); }

// Closes the dialog with the Accepted result.
void TAboutFrm::btn1Click() { done(QDialog::Accepted); }

void TAboutFrm::albl1MouseEnter(QObject* Sender)
{
    // A Sender that is not a TLinkLabel is ignored.
    auto* l = qobject_cast<TLinkLabel*>(Sender);
    if (l == nullptr)
        return;
    PaintLink(l, LinkHotColor);
    l->setCursor(Qt::PointingHandCursor);
}

void TAboutFrm::albl1MouseLeave(QObject* Sender)
{
    auto* l = qobject_cast<TLinkLabel*>(Sender);
    if (l == nullptr)
        return;
    // Leaving restores the normal link colour and the label's inherited cursor.
    PaintLink(l, LinkColor);
    l->unsetCursor();
}

}  // namespace glimora
