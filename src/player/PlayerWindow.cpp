/*
 * Plays the show's scenes in a looping window. The constructor collects the first visible layer's
 * sections that hold frames and the frame positions, then starts a timer. On each tick, Step moves
 * FScene and FFrame on by one frame and a repaint is asked for. paintEvent draws that frame into
 * an off-screen bitmap sized to the window. Stopping the timer through TogglePause freezes both
 * counters.
 */
#include "player/PlayerWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "platform/Bitmap32Qt.h"
#include "platform/MessageStrings.h"
#include "shell/PlayerExe.h"

namespace glimora {

TPlayerWindow::TPlayerWindow(TPlayerShow& Show, QWidget* Parent) : QWidget(Parent), FShow(Show)
{
    setWindowTitle(QString::fromUtf8(SProductName));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(1024, 768);
    BuildFramePositions(FShow.Movie->PlayData(), FPositions);
    // Sections with no frames are left out, so Step never meets a scene of length zero and
    // SceneCount is nonzero whenever FScenes is not empty.
    if (TFrameDataLayer* layer = FShow.Layers->GetFirstVisibleLayer())
        for (int i = 0; i < layer->Count(); ++i)
            if (TSection* s = layer->GetSection(i); s != nullptr && s->Count() > 0)
                FScenes.push_back(s);
    FTimer.setInterval(40);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        Step();
        update();
    });
    FTimer.start();
}

void TPlayerWindow::Step()
{
    if (FScenes.empty())
        return;
    // A scene of 3 frames at FFrame 2 reaches 3, which is not below 3, so FFrame returns to 0 and
    // FScene moves on, the last scene wrapping to 0.
    if (++FFrame >= FScenes[size_t(FScene)]->Count()) {
        FFrame = 0;
        FScene = (FScene + 1) % SceneCount();
    }
}

void TPlayerWindow::TogglePause()
{
    if (FTimer.isActive())
        FTimer.stop();
    else
        FTimer.start();
}

void TPlayerWindow::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Space && !Event->isAutoRepeat())
        TogglePause();
    else
        QWidget::keyPressEvent(Event);
}

void TPlayerWindow::paintEvent(QPaintEvent*)
{
    // The buffer is resized only when the window's size changed, and cleared to opaque black on
    // every paint.
    if (FBuffer.Width() != width() || FBuffer.Height() != height())
        FBuffer.SetSize(width(), height());
    FBuffer.Clear(0xFF000000);
    if (!FScenes.empty()) {
        // The output page's preview: every lamp whole, fitted and centred.
        TSection* s = FScenes[size_t(FScene)];
        const TPlayData& play = FShow.Movie->PlayData();
        PaintSectionFrame(FBuffer, play, FPositions, s, std::min(FFrame, s->Count() - 1),
                          FitLampPreview(play, width(), height()));
    }
    QPainter p(this);
    p.drawImage(0, 0, AsQImage(FBuffer));
}

}  // namespace glimora
