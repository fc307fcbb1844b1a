// The play-command editor: makes date, weekday and time commands for the
// schedule dialog, up to seven at once, or changes the one it was handed.
#pragma once

#include <array>

#include "controls/CustomForms.h"
#include "layout/schedule/CommandModel.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimeEdit;

namespace glimora {

class TTimeListFrm;

class TCommandFrm : public TCustomFrm {
    Q_OBJECT
public:
    explicit TCommandFrm(TTimeListFrm& List);

    void ResetForAdd();
    void SetRecord(const TTimeRec& Rec);
    int32_t MaxNameLength() const { return TCommandModel::MaxNameLength(Kind()); }
    static void StoreFileName(TTimeRec& Rec, std::string_view Name) { TCommandModel::StoreFileName(Rec, Name); }
    void BuildRecord() { FModel.BuildRecord(ReadInput()); }
    const TCommandModel& Model() const { return FModel; }

    // Controls, named as in the form.
    QRadioButton* rb1;
    QRadioButton* rb2;
    QRadioButton* rb3;
    QSlider* trckbr1;
    QLabel* lbl7;
    QLabel* lblBrightness;
    QGroupBox* grpDate;
    QGroupBox* grpWeek;
    std::array<QTimeEdit*, CommandRowCount> TimeEdits;  // dtp2 ... dtp8
    std::array<QDateEdit*, CommandRowCount> DateEdits;  // dtp11 ... dtp17
    std::array<QLineEdit*, CommandRowCount> FileEdits;  // edt1 ... edt7
    std::array<QPushButton*, CommandRowCount> BrowseButtons;  // btn1, btn4 ... btn9
    std::array<QCheckBox*, CommandRowCount> DayBoxes;  // Monday ... Sunday
    QCheckBox* chk8;
    QCheckBox* chk9;
    TBitpanel* btnOK;
    TBitpanel* btnCancel;

protected:
    void changeEvent(QEvent* Event) override;

private:
    void RetranslateUi();
    int32_t Kind() const;
    void ShowKind(int32_t Kind);
    TCommandInput ReadInput() const;
    void BrowseClick(int32_t Row);
    void chk8Click();
    void chk9Click();
    void OKClick();

    TTimeListFrm& FList;
    TCommandModel FModel;
};

}  // namespace glimora
