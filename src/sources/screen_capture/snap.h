// The capture rectangle picker: a frameless, stays-on-top tool window over
// the primary screen, shaped to its corner bars (so it needs no compositor
// to let the screen show through), with a magnifier window while a corner
// is dragged. TsnapModel does the work.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "sources/screen_capture/snapModel.h"

namespace glimora {

class TScreenGrabber;

class TsnapFrm : public QWidget {
    Q_OBJECT
public:
    // Grabber copies the screen at mouse-down for the magnifier; not owned.
    explicit TsnapFrm(TScreenGrabber* Grabber = nullptr, QWidget* Parent = nullptr);
    ~TsnapFrm() override;

    TsnapModel& Model() { return FModel; }
    const TRect& SelRect() const { return FModel.SelRect; }
    void SetGrabber(TScreenGrabber* Grabber) { FGrabber = Grabber; }
    QWidget* Magnifier() const { return FMagnifier.get(); }

    void FormCreate();
    void Redraw();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;

private:
    void UpdateMask();
    void ShowMagnifier();

    TsnapModel FModel;
    TScreenGrabber* FGrabber = nullptr;
    std::unique_ptr<QWidget> FMagnifier;
};

}  // namespace glimora
