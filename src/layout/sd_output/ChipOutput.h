// The SD output dialog: chip type, colour order or pin text, inversion,
// gamma, fade and the output folder for the SD card, then the writers of the
// layout editor. Made once by its host and reused; the rules live in
// TChipOutputModel.
#pragma once

#include <functional>
#include <memory>

#include "controls/CustomForms.h"
#include "layout/sd_output/ChipOutputModel.h"

class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;

namespace glimora {

class TFlatCheckBox;
class TFlatComboBox;
class TTimeListFrm;

class TChipOutputFrm : public TCustomFrm {
    Q_OBJECT
public:
    // Line is the layout editor's model; Host gives the frame generator's
    // channel order and may be nil. Both outlive the dialog.
    explicit TChipOutputFrm(TLineModel& Line, TChipOutputHost* Host = nullptr, QWidget* Parent = nullptr);
    ~TChipOutputFrm() override;

    TChipOutputModel& Model() { return FModel; }

    void SetSimpleMode(bool Value);
    void SetLanguage(int32_t LanguageId);
    void UpdateFromModel();
    // The simple edition's wiring model and layer, written in simple mode.
    void SetSimpleSource(TLEDControlHelper* Model, TFrameDataLayer* Layer);
    void BuildChipMenu();
    // pm1 shows the model's chip menu.
    void ChipMenuChanged();
    // The controls show what the model holds.
    void ShowControls();

    // The run's one play schedule dialog.
    TTimeListFrm& TimeListFrm();
    // Shows the schedule dialog modally; tests open it without a modal loop.
    std::function<int(TTimeListFrm&)> RunTimeListFrm;

    QLabel* lbl1 = nullptr;  // chip type
    QLineEdit* edt1 = nullptr;
    TBitpanel* btpnl1 = nullptr;
    TFlatComboBox* cbb2 = nullptr;
    TFlatCheckBox* chk1 = nullptr;
    TFlatCheckBox* fltchckbx1 = nullptr;
    TFlatCheckBox* Savecfg = nullptr;
    TFlatCheckBox* fltchckbx2 = nullptr;
    QLabel* lbl2 = nullptr;  // custom gamma
    QSpinBox* se11 = nullptr;
    QLineEdit* edt17 = nullptr;
    QSpinBox* se12 = nullptr;
    QSpinBox* se13 = nullptr;
    QLabel* lbl4 = nullptr;  // fade frames
    QSpinBox* se1 = nullptr;
    QLabel* lbl5 = nullptr;  // start brightness
    QSpinBox* se2 = nullptr;
    QLabel* lbl6 = nullptr;  // folder
    QLineEdit* edt2 = nullptr;
    QLabel* lbl3 = nullptr;  // pin text
    QLineEdit* Edit1 = nullptr;
    TBitpanel* btpnl3 = nullptr;
    TBitpanel* btpnl2 = nullptr;
    QMenu* pm1 = nullptr;

    // Pressed: where on btpnl1 the button went down.
    void btpnl1MouseDown(QPoint Pressed);
    void cbb2Change(int Index);
    void se11Change(int Value);
    // A typed character for Edit1; false drops it.
    bool Edit1KeyPress(QKeyEvent* Event);
    void btpnl2Click();
    void btpnl3Click();
    void ChipItemClick(const std::string& Caption);

protected:
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RetranslateUi();
    // The model takes what the controls hold.
    void ReadControls();

    TChipOutputModel FModel;
    bool FShowing = false;  // the controls are being filled from the model
};

}  // namespace glimora
