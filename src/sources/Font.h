// The effect-text dialog: a line-by-line text with its face, size, style,
// direction, position, colour, steps and colour pattern, previewed live in
// the pattern editor and added to its scene on request.
#pragma once

#include <QWidget>
#include <memory>

#include "sources/FontModel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace glimora {

class TFrameCreateModel;

// A spin edit of the dialogs, named as the form names it.
QSpinBox* NewSpinEdit(QWidget* Parent, const char* Name, int Min, int Max, int Value);

class TFontFrm : public QWidget {
    Q_OBJECT
public:
    // The editor's calls outlive the dialog.
    explicit TFontFrm(TFrameCreateCalls& Calls, QWidget* Parent = nullptr);
    ~TFontFrm() override;

    TFontFrmModel& Model() { return *FModel; }
    void StartPreview();

    QComboBox* cbb1;
    QSpinBox* se1;
    QComboBox* cbb2;
    QComboBox* cbb3;
    QGroupBox* grp1;
    QSlider* trckbr1;
    QPushButton* btn1;
    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QCheckBox* chk1;
    QGroupBox* grp2;
    QSlider* trckbr2;
    QGroupBox* grp3;
    QSlider* trckbr3;
    QSpinBox* se2;
    QSpinBox* se3;
    QComboBox* cbb4;
    QPushButton* btn2;

    void cbb1Change();
    void se1Change();
    void se2Change();
    void se3Change();
    void cbb2Change();
    void cbb3Change();
    void cbb4Change();
    void trckbr1Change();
    void chk1Click();
    void Memo1Change();
    void btn1Click();
    void btn2Click();

protected:
    // Escape closes the dialog from whichever control has the focus.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    // An empty colour-mode choice shows as "无" again.
    void KeepColourModeChosen();
    void ShowLabel1Color();
    std::vector<std::string> MemoLines() const;

    std::unique_ptr<TFontFrmModel> FModel;
    QLabel* FCaptions[7] = {};
};

// Lets the pattern editor ask whether the dialog is showing and have it
// preview its text again (after the selection changed).
void LinkFontDialog(TFrameCreateModel& Model, TFontFrm& Form);

}  // namespace glimora
