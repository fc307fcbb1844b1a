// The player's one window: the show's scenes in order on its lamps, 40 ms a
// frame, looping; Space pauses and goes on.
#pragma once

#include <QTimer>
#include <QWidget>
#include <vector>

#include "drawing/raster/LampDots.h"
#include "platform/Bitmap32.h"

namespace glimora {

class TSection;
struct TPlayerShow;

class TPlayerWindow : public QWidget {
    Q_OBJECT
public:
    // Show is not owned and must outlive the window.
    explicit TPlayerWindow(TPlayerShow& Show, QWidget* Parent = nullptr);

    bool Paused() const { return !FTimer.isActive(); }
    int32_t Scene() const { return FScene; }
    int32_t Frame() const { return FFrame; }
    int32_t SceneCount() const { return int32_t(FScenes.size()); }
    // One frame on: the next scene after the last frame, the first after the last scene.
    void Step();
    void TogglePause();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TPlayerShow& FShow;
    TFramePosArray FPositions;
    std::vector<TSection*> FScenes;  // the first visible layer's sections that hold frames
    int32_t FScene = 0;
    int32_t FFrame = 0;
    QTimer FTimer;
    TBitmap32 FBuffer;
};

}  // namespace glimora
