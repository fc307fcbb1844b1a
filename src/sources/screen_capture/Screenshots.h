// The screen capture window: frame rate, start/pause (F3), a fresh capture
// (F2), deleting captured frames through the block dialog, and adding them to
// the pattern editor's scene. The picker (TsnapFrm) sets the rectangle;
// TScreenshotsModel does the work.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

#include "sources/screen_capture/ScreenshotsModel.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace glimora {

class TBitScrollBar;
class TsnapFrm;

class TScreenshotsFrm : public QWidget {
    Q_OBJECT
public:
    // Picker: the rectangle picker, not owned (nil makes one of its own).
    explicit TScreenshotsFrm(TsnapFrm* Picker = nullptr, QWidget* Parent = nullptr);
    ~TScreenshotsFrm() override;

    TScreenshotsModel& Model() { return *FModel; }
    TsnapFrm& Picker() { return *FPicker; }
    // Replaces the screen (tests); not owned.
    void SetGrabber(TScreenGrabber* Grabber);

    void SetGridSize(int32_t W, int32_t H) { FModel->SetGridSize(W, H); }
    void SetLayoutSize(int32_t W, int32_t H) { FModel->SetLayoutSize(W, H); }
    void SetCaptureRect(const TRect& R) { FModel->SetCaptureRect(R); }
    // Shows this window and the picker and prepares a capture; False, after
    // a warning, where the screen cannot be read.
    bool StartCapture();
    // False, after the warning, where the screen cannot be read.
    bool CheckScreen();
    void PrepareCapture();
    void SetCapturing(bool On);
    void DeleteCapturedFrames(int32_t Start, int32_t Count);
    void DeleteEveryNthFrame(int32_t Start, int32_t Count, int32_t Interval);

    // After the window closed: the caller shows its windows again.
    std::function<void()> OnClosed;
    // Runs the block dialog; tests replace it so that nothing waits.
    std::function<int(QDialog&)> RunModal;

    QLabel* lbl1;
    QSpinBox* se1;
    QPushButton* btn1;
    QPushButton* btn4;
    QPushButton* btn2;
    TBitScrollBar* ScrollBar1;
    QLabel* lbl2;
    QTimer* CnTimer1;

    void btn1Click();
    void btn2Click();
    void btn4Click();
    void CnTimer1Timer();
    void ScrollBar1Change();
    // F2 and F3.
    void KeyPressed(int Key);

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* E) override;
    void changeEvent(QEvent* E) override;

private:
    void RetranslateUi();
    void SyncTimer();
    void SyncFrameRange();

    std::unique_ptr<TScreenshotsModel> FModel;
    std::unique_ptr<TsnapFrm> FOwnPicker;
    TsnapFrm* FPicker = nullptr;
    TQtScreenGrabber FScreen;
};

}  // namespace glimora
