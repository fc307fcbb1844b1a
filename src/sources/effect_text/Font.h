// The effect-text dialog: a line-by-line text with its face, size, style,
// direction, position, colour, steps and colour pattern, previewed live in
// the pattern editor and added to its scene on request.
#pragma once

#include <QWidget>
#include <memory>

#include "sources/effect_text/FontModel.h"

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

    QComboBox* cbb1 = nullptr;
    QSpinBox* se1 = nullptr;
    QComboBox* cbb2 = nullptr;
    QComboBox* cbb3 = nullptr;
    QGroupBox* grp1 = nullptr;
    QSlider* trckbr1 = nullptr;
    QPushButton* btn1 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox* chk1 = nullptr;
    QGroupBox* grp2 = nullptr;
    QSlider* trckbr2 = nullptr;
    QGroupBox* grp3 = nullptr;
    QSlider* trckbr3 = nullptr;
    QSpinBox* se2 = nullptr;
    QSpinBox* se3 = nullptr;
    QComboBox* cbb4 = nullptr;
    QPushButton* btn2 = nullptr;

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
