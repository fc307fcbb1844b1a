// The About box: the program's icon, the product name with the version the
// build date gives, the build date, and the rights line with the web and mail
// addresses. A product icon "QD.ico" beside the program replaces the picture;
// one that is not our own icon hides the rights and contact lines for the
// rest of the run.
#pragma once

#include <QDialog>
#include <QLabel>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class QPushButton;

namespace glimora {

// Who makes the program and where to reach them, and the checksum of our
// own icon file (src/shell/icons/Glimora.ico, built into the program):
// kept here, in one place.
struct TAboutFacts {
    // The program's own icon inside the program.
    static constexpr const char* OwnIcon = ":/glimora/Glimora.ico";
    static constexpr const char* Web = "https://glimora.example.org";
    static constexpr const char* Mail = "support@glimora.example.org";
    static constexpr uint32_t OwnIconCrc = 0x5773DF86;
};

// The version block of a program file: the thirteen fixed words, then the
// texts by key; LocalPort alone has a default.
struct TVersionInfoRecord {
    std::array<uint32_t, 13> FixedInfo{};
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFilename;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string LocalPort = "66500";
    std::string LastCompiledTime;
};

// The version block of FileName. Our programs carry theirs as the record the
// build writes, so only the running program's own file has one: any other
// file answers False and leaves Info alone.
bool GetVersionInfoValue(const std::string& FileName, TVersionInfoRecord& Info);

// A label that shows an address and opens it when clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& Url, QWidget* Parent);
    QString Url;
    std::function<void(TLinkLabel*)> OnMouseEnter;
    std::function<void(TLinkLabel*)> OnMouseLeave;
    // Opens Url; tests replace it so that no browser starts.
    std::function<void(const QString& Url)> OpenUrl;

protected:
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* Parent = nullptr);

    // The folder "QD.ico" is looked for in (with its trailing separator);
    // the program's folder unless a test points it elsewhere.
    std::string FProgramDir;
    // Reads the version block of the running program.
    std::function<bool(TVersionInfoRecord& Info)> ReadVersion;

    QLabel* img1;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lbl3;
    QLabel* lbl5;
    QPushButton* btn1;
    TLinkLabel* albl1;
    TLinkLabel* albl2;
    QLabel* Label1;

    void FormCreate();
    void FormShow();
    void ShowVersionText();
    void LoadIcon();
    void btn1Click();
    static void albl1MouseEnter(QObject* Sender);
    static void albl1MouseLeave(QObject* Sender);
    static std::string StripLeadingZero(const std::string& Text);
    // The picture img1 shows, 48 x 48.
    QImage Picture() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    void SetPicture(const QImage& Image);
};

}  // namespace glimora
