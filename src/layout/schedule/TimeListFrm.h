// The play schedule dialog: the commands a controller plays by date, weekday
// or time, edited through the command editor and saved as the card's file.
#pragma once

#include <functional>
#include <memory>

#include "controls/CustomForms.h"
#include "layout/schedule/TimeListModel.h"

class QTableWidget;

namespace glimora {

class TCommandFrm;

class TTimeListFrm : public TCustomFrm {
    Q_OBJECT
public:
    explicit TTimeListFrm(QWidget* Parent = nullptr);
    ~TTimeListFrm() override;

    // The one schedule of the run, made on first use without an owner, so
    // that every window that opens it shows the same list; it opens over
    // Opener's window.
    static TTimeListFrm& Shared(QWidget* Opener);

    void UpdateList();
    void AddRec(const TTimeRec& Rec);
    void ReplaceRec(const TTimeRec& Rec);
    int32_t SelectedIndex() const;
    static int32_t RecKind(const TTimeRec& Rec) { return Rec.Kind(); }
    static char KindChar(int32_t Kind) { return TTimeRec::KindChar(Kind); }
    const TTimeList& List() const { return FList; }

    // The command editor, made on first use.
    TCommandFrm& CommandFrm();
    // Shows the command editor modally; tests drive it without a modal loop.
    std::function<int(TCommandFrm&)> RunCommandFrm;

    QTableWidget* StringGrid1 = nullptr;
    TBitpanel* btnAdd = nullptr;
    TBitpanel* btnDelete = nullptr;
    TBitpanel* btnEdit = nullptr;
    TBitpanel* btnSave = nullptr;
    TBitpanel* btnOpen = nullptr;

    void AddClick();
    void DeleteClick();
    void EditClick();
    void SaveClick();
    void OpenClick();

protected:
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RetranslateUi();

    TTimeList FList;
    TCommandFrm* FCommandFrm = nullptr;  // a child of this dialog
};

}  // namespace glimora
