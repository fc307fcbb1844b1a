// The video import dialog ("视频导入"): a thin form over TMovieModel. The
// caller fills the model's import contract, prepares the dialog
// (CheckVideoFile, SetGridSize, OpenVideo) and shows it modally; "添加"
// puts the chosen frames into the target and closes the dialog.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

#include "sources/video_import/MoveInputModel.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QProgressDialog;
class QPushButton;
class QSpinBox;

namespace glimora {

class TBitScrollBar;

// A panel that paints a picture its owner hands it and reports the mouse.
class TPicturePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPicturePanel(QWidget* Parent = nullptr);
    std::function<void(QPainter&)> OnPaint;
    std::function<void(QPoint)> OnMouseDown;
    std::function<void(QPoint)> OnMouseMove;
    std::function<void()> OnMouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
};

class TMovieFrm : public QDialog {
    Q_OBJECT
public:
    explicit TMovieFrm(QWidget* Parent = nullptr);
    ~TMovieFrm() override;

    TMovieModel& Model() { return *FModel; }

    // The owner's preparation, in this order, before showing the dialog.
    bool CheckVideoFile(const std::string& FileName);
    void SetGridSize(int32_t Cols, int32_t Rows);
    void SetLayoutSize(int32_t Cols, int32_t Rows) { FModel->SetLayoutSize(Cols, Rows); }
    bool OpenVideo(const std::string& FileName);
    // rg1 as the owner wants it, with the video's picture kept in the preview.
    void SelectCropMode(int32_t Mode);
    // chk1 from the settings switch "BigFile".
    void SetBigFileBox(bool Value);
    bool Importing() const { return FImporting; }

    TPicturePanel* pnl1;
    TPicturePanel* pnl2;
    TBitScrollBar* bitScrollBar1;
    TBitScrollBar* btscrlbr1;
    TBitScrollBar* BitScrollBar2;
    QLineEdit* edt2;
    QLineEdit* edt3;
    QLabel* lbl6;
    QLabel* lbl10;
    QLabel* lbl7;
    QSpinBox* se1;
    QSpinBox* se2;
    QGroupBox* grp1;
    QLineEdit* lbledtw;
    QLineEdit* lbledtH;
    QGroupBox* grp2;
    QLineEdit* CelW;
    QLineEdit* CelH;
    QGroupBox* rg1;
    QButtonGroup* rg1Buttons;
    QGroupBox* rg2;
    QButtonGroup* rg2Buttons;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn3;
    QPushButton* btnOpen;
    QCheckBox* chk1;
    QProgressBar* pb1;
    QTimer* tmr1;
    QTimer* tmr2;

    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btnOpenClick();

public slots:
    void done(int Result) override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void FormCreate();
    // Every caption again from its source text, in the current language.
    void RetranslateUi();
    void FormClose();
    void SyncFromModel();
    void SetSourcePlaying(bool Value);
    void SetCapturePlaying(bool Value);
    void PaintSource(QPainter& P);
    void PaintCapture(QPainter& P);
    void ShowCapture(int32_t Pos);
    // Runs Open with the reader's wait shown as a line with Cancel.
    bool WithOpenProgress(const std::string& FileName, const std::function<bool()>& Open);

    std::unique_ptr<TMovieModel> FModel;
    // Handlers stay quiet while the form writes its own controls.
    bool FUpdating = false;
    bool FImporting = false;
    // A file is being opened: FCancelOpen ends its reader.
    bool FOpening = false;
    std::function<void()> FCancelOpen;
    // A preview's frame being read: after a moment a line says so, with a
    // Cancel that ends the reader (as Esc and closing the dialog do).
    bool ReadWaitStep();
    void ReadEnded();
    // The line's Cancel, Esc and closing: the read or the import waits no more.
    void CancelRead();
    // Asks what runs (an import, an open, a preview's read) to stop, an
    // import to close the dialog after; false when nothing runs.
    bool StopRunning();
    std::unique_ptr<QProgressDialog> FReadLine;
    QElapsedTimer FReadSince;
    bool FReadCancelled = false;
    // The dialog was closed during an import: it closes once that stopped.
    bool FCloseAfterImport = false;
};

}  // namespace glimora
