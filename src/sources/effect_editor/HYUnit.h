// The effect editor: a floating tool window where the user picks a pattern
// effect, sets its parameters and palette and sees it played at once in the
// pattern editor's grid; a particle page and two clip pages feed the same
// preview. THYFrmModel (HYModel.h) holds the rules; this form shows them.
#pragma once

#include <QSpinBox>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "sources/effect_editor/HYModel.h"
#include "sources/effect_editor/HYPalette.h"
#include "sources/effect_editor/HYParticles.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace glimora {

class TBitpanel;
class TFrameCreateModel;
class TPanel;
class TScrollBoxEx;

// A parameter box that lets any whole number be typed, so that the editor
// decides what a value outside the range does.
class THYSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    THYSpinEdit(QWidget* Parent, THYSpin Spin);
    THYSpin Spin() const { return FSpin; }
    // Shows Value with the caret after it, as if it had been typed.
    void ShowValue(int Value);

signals:
    // Every change of the text, in range or not.
    void TextEdited(const QString& Text);

protected:
    QValidator::State validate(QString& Input, int& Pos) const override;

private:
    THYSpin FSpin;
};

// The direction glyph Index (0..25) of the button picture list, drawn at
// Size x Size pixels.
QPixmap DirectionGlyph(int Index, int Size);
// The toy-brick kind buttons' glyphs (0..3).
QPixmap ToyBrickGlyph(int Index, int Size);

// The transition combo's item Item as the form offers it (source text).
const char* TransitionComboName(int32_t Item);

class THYFrm : public QWidget {
    Q_OBJECT
public:
    struct TFiles {
        // Where "HY.dat" and "ZE2.dat" are read from.
        std::string ClipFolder;
        THYPalettePage::TFiles Palettes;
    };

    // The pattern editor's calls outlive the form.
    explicit THYFrm(THYFrameCalls& Calls, QWidget* Parent = nullptr);
    THYFrm(THYFrameCalls& Calls, TFiles Files, QWidget* Parent = nullptr);
    ~THYFrm() override;

    THYFrmModel& Model() { return *FModel; }
    THYPalettePage& PalettePage() { return *FPalettePage; }
    THYParticlePage& ParticlePage() { return *FParticlePage; }
    // The current palette: what the pattern editor previews with.
    const TColorArray& Colors() const { return FPalettePage->Colors(); }

    // The advanced window's calls.
    void PrepareShow();
    void ApplyEffect(bool UseLength);
    void UpdateLanguage();
    // The advanced window clears its reopen flag here.
    std::function<void()> OnClosed;

    // Controls by name.
    TPanel* Panel5 = nullptr;
    QLabel* Label2 = nullptr;
    TBitpanel* btpnl14 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QWidget* ts3 = nullptr;
    QWidget* ts4 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TBitpanel* btpnl1 = nullptr;
    QMenu* pm1 = nullptr;
    QStackedWidget* lst1 = nullptr;
    std::array<THYSpinEdit*, HYSpinCount> Spins{};
    // btn6..btn13, by tag.
    std::array<QToolButton*, 8> FDirButtons{};
    std::array<QToolButton*, 4> btnToy{};
    QGroupBox* rg1 = nullptr;
    std::array<QRadioButton*, 3> rg1Items{};
    QListWidget* lst2 = nullptr;
    QPushButton* btn4 = nullptr;
    QPushButton* btn5 = nullptr;
    QComboBox* cbb2 = nullptr;
    QComboBox* cbb3 = nullptr;
    QCheckBox* chk1 = nullptr;
    QPushButton* btn3 = nullptr;
    QWidget* PalettePanel = nullptr;
    QPushButton* btn1 = nullptr;
    QWidget* pnl3 = nullptr;
    QWidget* pnl5 = nullptr;
    QWidget* pnl7 = nullptr;
    TScrollBoxEx* FClipTiles = nullptr;
    TScrollBoxEx* FClipTiles2 = nullptr;
    QPushButton* btn18 = nullptr;
    QPushButton* btn19 = nullptr;
    QPushButton* btn181 = nullptr;
    QPushButton* btn191 = nullptr;
    // What a clip page says where its library holds no clips.
    QLabel* lblNoClips = nullptr;
    QLabel* lblNoClips2 = nullptr;

    THYSpinEdit* Spin(THYSpin S) const { return Spins[size_t(S)]; }
    // The effect menu's action for an item (and submenu tag).
    QAction* MenuAction(THYMenuItem Item, int32_t Tag = 0) const;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildTitle();
    void BuildEffectPage();
    void BuildParamPages();
    void BuildClipPage(int32_t Page);
    void BuildMenu();
    void Retranslate();
    // Brings the controls in line with the model.
    void ShowModel();
    void ShowSpin(THYSpin S);
    void ShowClipTiles(int32_t Page);
    void StartDrag(const QPoint& Global);
    int Scaled(int Value) const;

    THYFrameCalls& FCalls;
    std::unique_ptr<THYFrmModel> FModel;
    std::unique_ptr<THYPalettePage> FPalettePage;
    std::unique_ptr<THYParticlePage> FParticlePage;
    std::vector<std::pair<QAction*, std::pair<THYMenuItem, int32_t>>> FMenuActions;
    std::vector<QMenu*> FSubMenus;
    std::array<QLabel*, HYSpinCount> FSpinLabels{};
    QLabel* FCbb2Label = nullptr;
    QLabel* FCbb3Label = nullptr;
    // The box whose typing is being handled, and boxes whose value is shown
    // once typing in them ends.
    THYSpinEdit* FTyping = nullptr;
    std::array<bool, HYSpinCount> FPending{};
    bool FDragging = false;
    QPoint FDragOffset;
};

// Lets the pattern editor read the palette, ask whether the editor shows and
// have it preview again when the selection changes.
void LinkHYFrm(TFrameCreateModel& Model, THYFrm& Form);

}  // namespace glimora
