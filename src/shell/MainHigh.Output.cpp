// The output page: the show's lamps in their frame colours on FPreviewView,
// stepped by Timer2, and the read-back of a written controller data file
// into the current scene.
#include <QAction>

#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/LampDots.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/Line.h"
#include "layout/files/LineModelFiles.h"
#include "layout/sd_output/SDReadBack.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "shell/App.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "shell/SimpleEdition.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

void TMainHighFrm::WireOutputPage()
{
    connect(actoutPreview, &QAction::triggered, this, [this] { Guarded([this] { PreviewOutput(); }); });
    btpnl1->setEnabled(true);
    btpnl1->OnClick = [this](QObject*) { Guarded([this] { btpnl1Click(); }); };
    btpnl2->OnClick = [this](QObject*) { Guarded([this] { btpnl2Click(); }); };
    btscrlbr1->Min = 0;
    btscrlbr1->Max = 0;
    btscrlbr1->OnChange = [this](QObject*) { Guarded([this] { btscrlbr1Change(); }); };
    connect(Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });
    FPreviewView->OnBufferPaint = [this](QObject*) { PaintOutputPreview(FPreviewView->Buffer()); };
    // At every size the lamps stay whole in the view.
    FPreviewView->OnResize = [this](QObject*) { FitOutputPreview(); };
    mnuOpenDat->setEnabled(true);
    connect(mnuOpenDat, &QAction::triggered, this, [this] { Guarded([this] { load1Click(); }); });
}

void TMainHighFrm::PreviewOutput()
{
    UpdatePlayData(FLineFrame->Model(), true, true);
    ShowMovieLayout(FSession->Movie(), FSession->FFramePositions);
    UpdateFrameScrollRange();
    const bool start = !Timer2->isActive();
    // The lamps may have moved since the view was fitted.
    if (start)
        FitOutputPreview();
    SetPlayTimer(start);
}

void TMainHighFrm::FitOutputPreview()
{
    if (!FSession || !FSession->Movie().FPlayData)
        return;
    const TLampDotView fit = FitLampPreview(FSession->Movie().PlayData(), FPreviewView->width(), FPreviewView->height());
    FPreviewView->ShowAt(fit.Scale, fit.OffsetX, fit.OffsetY);
}

namespace {

// Play and stop both refuse without a lamp, else start or stop the preview
// and trade places.
template <class TWindow>
void PlayStopClick(TWindow& W, TBitpanel* Clicked, TBitpanel* Other)
{
    if (W.LineEditor().Controllers().IsEmpty()) {
        UserPrompts().MessageBox(LangStr(SNotLine), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
        return;
    }
    W.PreviewOutput();
    Clicked->hide();
    Other->show();
}

}  // namespace

void TMainHighFrm::btpnl1Click() { PlayStopClick(*this, btpnl1, btpnl2); }

void TMainHighFrm::btpnl2Click() { PlayStopClick(*this, btpnl2, btpnl1); }

void TMainHighFrm::UpdateFrameScrollRange()
{
    const TSection* s = FFrameCreate->Model().CurrentSection();
    btscrlbr1->Min = 0;
    btscrlbr1->Max = FrameBarMax(s != nullptr ? s->Count() : 0);
    // Clamps the position into the new range and repaints the bar.
    btscrlbr1->SetPosition(btscrlbr1->Position());
    btscrlbr1->update();
}

void TMainHighFrm::btscrlbr1Change()
{
    ShowOutputFrame(btscrlbr1->Position());
    lbl2->setText(QString::fromStdString(Format(LangStr(SFrameInfo), {int64_t(btscrlbr1->Position()) + 1})));
}

void TMainHighFrm::ShowOutputFrame(int32_t Position)
{
    if (btscrlbr1->Max == 0 || FSession->FFramePositions.empty()) {
        Timer2->stop();
        FOutputFrame = 0;
        return;
    }
    FOutputFrame = Position;
    FPreviewView->Redraw();
}

void TMainHighFrm::Timer2Timer()
{
    const int32_t next = NextPlayPosition(btscrlbr1->Position(), btscrlbr1->Max);
    if (next >= 0)
        btscrlbr1->SetPosition(next);
}

void TMainHighFrm::PaintOutputPreview(TBitmap32& Buffer)
{
    const TImgViewState& v = FPreviewView->View();
    const bool painted = PaintSectionFrame(Buffer, FSession->Movie().PlayData(), FSession->FFramePositions,
                                           FFrameCreate->Model().CurrentSection(), FOutputFrame,
                                           TLampDotView{v.Scale(), v.OffsetHorz, v.OffsetVert});
    TellFrameNotPainted(this, painted, FOutputFrameFailed);
}

void TMainHighFrm::load1Click()
{
    if (FFrameCreate->Model().CurrentSection() == nullptr)
        return;
    const TLEDControlHelper& wiring = FLineFrame->Controllers();
    const int32_t controllers = wiring.ControllerCount();
    bool anyPort = false;
    for (int32_t c = 0; c < controllers && !anyPort; ++c)
        anyPort = ReadBackFrameSize(wiring, c) > 0;
    if (!anyPort) {
        Warn(LangStr(SNotLine));
        return;
    }
    // The card's frames take the place of the scene's, as an open's take the
    // show's: a changed show is asked about before the file dialog, the
    // frames of a saved one once the file is chosen.
    RunReplacingDialog([&] { ReadBackDataFile(controllers); });
}

void TMainHighFrm::ReadBackDataFile(int32_t Controllers)
{
    TFrameCreateModel& generator = FFrameCreate->Model();
    const TLEDControlHelper& wiring = FLineFrame->Controllers();
    TFileDialogOptions options;
    options.Filter = "*.dat|*.dat";
    std::string name;
    if (!UserPrompts().OpenFile(options, name))
        return;
    // The file holds one controller's ports only: the folder the writer
    // names after it tells which, else the user does.
    int32_t controller = ReadBackControllerOf(wiring, name);
    if (controller < 0) {
        std::string answer = "1";
        const std::string prompt =
            Format(tr("这个文件是哪个控制器的数据？(1-%d)").toStdString(), {int64_t(Controllers)});
        if (UserPrompts().InputQuery(tr("打开DAT文件").toStdString(), prompt, answer)) {
            const int64_t n = StrToIntDef(Trim(answer), 0);
            if (n >= 1 && n <= Controllers)
                controller = int32_t(n - 1);
        }
    }
    TSection* target = generator.CurrentSection();
    if (controller < 0 || target == nullptr || !ConfirmReplacing(target->Count()))
        return;
    bool read = false;
    try {
        // The frames the file replaces come back with one undo, whatever
        // their size.
        struct TCapLift {
            TFrameUndoHistory& History;
            const int64_t Cap = History.SizeCap();
            ~TCapLift() { History.SetSizeCap(Cap); }
        } lift{generator.History()};
        lift.History.SetSizeCap(INT64_MAX);
        generator.SaveUndo();
        read = ReadControllerDataFile(wiring, name, *target, controller) == TReadBackResult::Read;
        if (!read)
            Warn(LangStr(SNotLine));
    } catch (...) {
        generator.UpdateFrameCount();
        throw;
    }
    generator.UpdateFrameCount();
    generator.FPreviewing = false;
    // The frame at the cursor is drawn again: the bar's position may not
    // have moved, and the view would keep the frame the file replaced.
    generator.ScrollBar1Change();
    // The top bar says where the scene's frames came from, until the show
    // is opened or saved anew. The note goes with the frames into the
    // history: the undo step taken above holds the show without it.
    if (read)
        generator.History().SetNote(name);
}

}  // namespace glimora
