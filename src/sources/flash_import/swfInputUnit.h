// The Flash import dialog ("swf转网格"): a thin form over TswfInputModel. The
// owner fills the import contract, sets the grid, loads the movie and shows
// the dialog modally; "添加" puts the chosen frames into the target.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "sources/flash_import/swfInputModel.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace glimora {

class TPicturePanel;

class TswfInput : public QDialog {
    Q_OBJECT
public:
    explicit TswfInput(QWidget* Parent = nullptr, TswfInputModel::TPlayerFactory Factory = {});
    ~TswfInput() override;

    TswfInputModel& Model() { return *FModel; }

    // The owner's preparation, in this order, before showing the dialog.
    void SetLayoutSize(int32_t Cols, int32_t Rows) { FModel->SetLayoutSize(Cols, Rows); }
    void SetGridSize(int32_t Cols, int32_t Rows);
    // False, after telling the user why, when the file is refused or the
    // player cannot run; false and quiet when the user stopped the check.
    // The check runs on a thread of its own: a check that takes longer than
    // CheckShowDelayMs shows the dialog with its progress, and "关闭", Esc
    // and the window's close stop it.
    bool LoadMovie(const std::string& FileName);
    int CheckShowDelayMs = 300;
    bool Checking() const { return FChecking; }
    // Set while a movie is checked or loaded into the players, or frames are
    // imported: the owner prepares and starts no other import meanwhile, as
    // the window's events keep going and could ask for one.
    bool Busy() const { return FLoadingMovie || FModel->Importing; }
    void SetBigFileBox(bool Value);
    bool Importing() const { return FModel->Importing; }

    TPicturePanel* sfFlashPlayer1;
    QGroupBox* grp1;
    QSpinBox* se1;
    QSpinBox* se2;
    QSlider* TrackBar1;
    QSlider* TrackBar2;
    QGroupBox* grp3;
    QSpinBox* se5;
    QSpinBox* se6;
    QPushButton* btn2;
    QPushButton* btn4;
    QCheckBox* chk1;
    QProgressBar* Gauge1 = nullptr;
    QLabel* lblStart;
    QLabel* lblEnd;
    QLabel* lblWidth;
    QLabel* lblHeight;
    // Repaints the preview from the preview player.
    QTimer* tmrPreview;

    // "添加"; while it runs, "关闭", the window's close and Esc stop it, and
    // the dialog closes with nothing added.
    void btn2Click();
    void btn4Click();
    // Asks a running import or movie check to stop.
    void StopImport();
    // Takes a new preview picture now.
    void RefreshPreview();

public slots:
    void done(int Result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void RetranslateUi();
    void SyncFromModel();
    void SetImportingUi(bool On);
    void SetCheckingUi(bool On);
    // The progress bar's note for what runs now, in the current language.
    void ShowGaugeNote();
    // The model's check of FileName on a thread of its own while this
    // thread keeps the window going; nullopt when it was stopped.
    std::optional<TCheckedSwf> CheckMovie(const std::string& FileName);
    bool Guard(const std::function<void()>& Work);

    std::unique_ptr<TswfInputModel> FModel;
    TBitmap32 FPreviewPicture;
    bool FUpdating = false;
    bool FRefreshing = false;
    bool FChecking = false;
    // Set when the user stopped the running check.
    bool FCheckStopAsked = false;
    // The source text of the progress bar's note, translated when shown.
    const char* FGaugeNote = nullptr;
    bool FLoadingMovie = false;
};

}  // namespace glimora
