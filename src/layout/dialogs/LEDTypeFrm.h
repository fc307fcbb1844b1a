// The LED type editor: which colour channel each output pin of a tube's
// control chip drives. Confirming hands the pin map to the wiring model;
// closing keeps the pins in the per-user LED type file, which the window
// opens with.
#pragma once

#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace glimora {

class TLEDControlHelper;

class TFrmLEDType : public QWidget {
    Q_OBJECT
public:
    // The layout editor makes it once and keeps it; Helper is its wiring model.
    explicit TFrmLEDType(TLEDControlHelper& Helper, QWidget* Parent = nullptr);

    void SaveToFile(const std::string& FileName);
    // False, with a message, when the file is not an LED type file.
    bool LoadFromFile(const std::string& FileName);
    void ShowPins();
    std::vector<int32_t> ReadPins() const;
    static std::string DefaultFileName();
    // The pins shown into the LED type file when they differ from what it
    // holds; false, with a message, when it cannot be written. Closing the
    // window keeps them so, and so does the end of the program.
    bool KeepPins();

    const std::vector<QComboBox*>& PinBoxes() const { return FPinBoxes; }
    const std::vector<int32_t>& Pins() const { return FPins; }

    QLabel* Label1;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;
    QLabel* Label2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QCheckBox* CheckBox1;
    QScrollArea* ScrollBox1;

    void Edit1Change();
    void Memo1Change();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBox1Click();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    void ShowCursorLine();
    int32_t FilledBoxes() const;

    TLEDControlHelper& FHelper;
    QWidget* FBoxHost;
    std::vector<QComboBox*> FPinBoxes;
    int32_t FBoxPins = 0;  // boxes that carry the channel names
    std::vector<int32_t> FPins;
    // The pins as the LED type file gave them or last took them.
    std::vector<int32_t> FKeptPins;
    int32_t FCursorLine = 1;
};

}  // namespace glimora
