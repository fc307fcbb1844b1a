// Pin sets: which colour channel of which lamp of a run drives each output
// pin of a lamp-driver chip. TRGBPinData reads pin texts ("R1G1B1X") and
// keeps the library of saved names in section "RGB" of the settings file;
// TRGBModel is the pin settings window without its widgets; TRGBFrm shows it.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glimora {

class TIniFile;
class TLineModel;

class TRGBPinData {
public:
    TRGBPinData();

    // Letter -> channel code: R 1, G 2, B 3, W 4, Y 5, M 254.
    std::map<std::string, int32_t> FChannelCodes;
    TIniFile* FSettingsFile = nullptr;  // not owned; nil: the library does nothing
    std::vector<std::string> FNames;    // library names in the order they were added

    void LoadPinSets();
    // False when the name cannot live in the library (see NameFitsLibrary);
    // the library and the file are then left as they were.
    bool AddPinText(const std::string& Name, const std::string& PinText);
    void DeletePinText(const std::string& Name);
    static std::vector<std::string> SplitPinText(const std::string& Text);
    // Raises EConvertError when a channel token's number is no whole number.
    std::vector<uint8_t> PinTextToMap(const std::string& Text) const;
    int32_t ChannelCode(const std::string& Token) const;
    std::string JoinNames() const;

    // The library keeps every name as a key of its own and all of them,
    // comma-separated, under "Name": a name that is that key, is empty, has
    // spaces at either end or holds a character the list or the file format
    // gives a meaning to would not come back as it went in.
    static bool NameFitsLibrary(const std::string& Name);

private:
    int32_t IndexOfName(const std::string& Name) const;
};

// ------------------------------------------------------------ the window

inline constexpr int32_t PinBoxCount = 64;

// Every pin box offers R1, G1, B1, W1, Y1, R2 ... Y32, then X and M.
const std::vector<std::string>& PinBoxItems();

// What the pin settings window shows, and its handlers. Each operation
// changes these fields; the form copies them into its controls.
class TRGBModel {
public:
    explicit TRGBModel(TLineModel& Line) : FLine(Line) {}

    TLineModel& FLine;
    std::string FTotalText = "0";  // edt1
    std::string FQuickText;        // edt2
    std::string FPixelText = "1";  // edt3
    std::string FNameText;         // ComboBox1's text
    std::vector<std::string> FNameItems;
    int32_t FNameIndex = -1;
    std::array<std::string, PinBoxCount> FBoxTexts;
    std::array<bool, PinBoxCount> FBoxEnabled{};
    uint8_t FReady = 0;

    void FormCreate();
    void UpdatePins();
    void ReloadNames();
    std::string BuildPinText() const;
    void EnablePinBoxes(int32_t Count);
    void ShowQuickText(const std::string& Text) { FQuickText = Text; }
    void edt1Change(const std::string& Text);
    void cbb1Change(int32_t Index, const std::string& Text);
    void ComboBox1Change(const std::string& Text);
    // The typed character as it goes into the quick input, 0 when it is
    // discarded. A digit also fills the pin boxes; a total that is no number
    // then raises EConvertError and nothing changes.
    char edt2KeyPress(char Key);
    void btn1Click();
    void btn2Click();

private:
    // edt1 read as a whole number, limited to the boxes there are.
    bool TotalPins(int32_t& N) const;
};

class TRGBFrm : public QDialog {
    Q_OBJECT
public:
    explicit TRGBFrm(TLineModel& Line, QWidget* Parent = nullptr);

    TRGBModel& Model() { return FModel; }
    // Before each showing.
    void UpdatePins();
    // The controls show the model again, without raising their handlers.
    void ShowModel();

    QLabel* lbl4 = nullptr;
    QLineEdit* edt3 = nullptr;
    QLabel* lbl1 = nullptr;
    QLineEdit* edt1 = nullptr;
    QLabel* lbl2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLabel* lbl3 = nullptr;
    QLineEdit* edt2 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QPushButton* btn3 = nullptr;
    std::array<QComboBox*, PinBoxCount> FPinBoxes{};

    // The quick input's key handler: true when the key was taken.
    bool edt2KeyPress(QChar Key);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    // Runs a handler; an error is shown as the program shows errors.
    void Run(const std::function<void()>& Handler);

    TRGBModel FModel;
};

}  // namespace glimora
