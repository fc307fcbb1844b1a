// The settings dialog (Shift+X in the advanced window). Most controls write
// their key the moment they change, so Cancel keeps those changes; only the
// simple-edition and sub-controller switches wait for OK.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace glimora {

class TSettings;

// What the dialog does, without its widgets.
class TSetupModel {
public:
    struct TControls {
        bool chk1 = false;  // show the simple edition
        bool chk2 = false;  // more than 32 sub-controllers on a Rova08 master
        bool chk3 = false;  // big files
        bool chk4 = true;   // align mode
        bool chk5 = true;   // automatic backup
        std::string edt1 = "1";
        int32_t se1 = 3;
        int32_t se2 = 10;
    };

    explicit TSetupModel(TSettings& Settings) : FSettings(Settings) {}

    TControls LoadSettings() const;

    void chk3Click(bool Checked);
    void chk4Click(bool Checked);
    void chk5Click(bool Checked);
    // Only a positive number is written: a half-typed or mistyped text leaves
    // the stored scale alone.
    void edt1Change(const std::string& Text);
    void se1Change(int32_t Value);
    void se2Change(int32_t Value);
    void btn1Click(bool chk1Checked, bool chk2Checked);

private:
    TSettings& FSettings;
};

class TSetupFrm : public QDialog {
    Q_OBJECT
public:
    // Works on the installed settings.
    explicit TSetupFrm(QWidget* Parent = nullptr);

    // Fills the controls from the settings; the caller then shows the dialog modally.
    void LoadSettings();

    QCheckBox* chk1;
    QCheckBox* chk2;
    QCheckBox* chk3;
    QCheckBox* chk4;
    QCheckBox* chk5;
    QLabel* lbl1;
    QLineEdit* edt1;
    QLabel* lbl2;
    QSpinBox* se1;
    QLabel* Label1;
    QSpinBox* se2;
    QPushButton* btn1;
    QPushButton* btn2;

protected:
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void retranslateUi();
    void btn1Click();

    TSetupModel FModel;
};

}  // namespace glimora
