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
    if (FBuffer.Width() != width() || FBuffer.Height() != height())
        FBuffer.SetSize(width(), height());
    FBuffer.Clear(0xFF000000);
    if (!FScenes.empty()) {
        TSection* s = FScenes[size_t(FScene)];
        if (const TFrameData* frame = s->FrameToShow(std::min(FFrame, s->Count() - 1))) {
            // The 1024 x 768 plane of the lamps, fitted and centred.
            const float scale = std::min(width() / float(TPlayData::AreaWidth), height() / float(TPlayData::AreaHeight));
            const TLampDotView view{scale, (width() - TPlayData::AreaWidth * scale) / 2,
                                    (height() - TPlayData::AreaHeight * scale) / 2};
            PaintLampDots(FBuffer, FShow.Movie->PlayData(), FPositions, *frame, view);
        }
    }
    QPainter p(this);
    p.drawImage(0, 0, AsQImage(FBuffer));
}

}  // namespace glimora
