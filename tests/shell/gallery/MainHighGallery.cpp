// Shows the advanced window on a real display with a small layout and a few
// scenes and saves one picture per page: argv[1] is the picture path's stem
// ("<stem>-layout.png", "-pattern.png", "-output.png"); argv[2], when given,
// is the language index (1 English, 2 Traditional Chinese).
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "controls/ImgView32Ex.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/editor/Line.h"
#include "shell/About.h"
#include "shell/LanguageManager.h"
#include "shell/MainHigh.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Installed before any form is constructed.
    ObjectListFactory = CreateCObjectList;
    const QString stem = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mainhigh");
    TLanguageManager languages;

    TMainHighFrm frm;
    // Answers 0 at once, so no dialog can hold the unattended run.
    frm.RunModal = [](QDialog&) { return 0; };
    TLineModel& line = frm.LineEditor().Model();
    line.SetLayoutSize(30, 18, true);
    // Four rows of twelve points at heights 4 to 7. Odd rows run x 1..12 and even rows 13-x, that
    // is 12..1, so the path snakes back and forth.
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 12; ++x)
            line.AddPointAtPosition(float(y % 2 != 0 ? x : 13 - x), float(y + 3));
    line.BuildTree(true);
    line.UpdatePortLabels();
    line.ShowTotalPoints();
    frm.FrameEditor().AddScene();
    frm.FrameEditor().AddScene();
    // Frames of moving colour bands, so the output page shows its lamps lit.
    TSection* scene = frm.FrameEditor().Model().CurrentSection();
    const int32_t w = frm.FrameEditor().Model().FActiveLayer->Width;
    const int32_t h = frm.FrameEditor().Model().FActiveLayer->Height;
    for (int f = 0; f < 4; ++f) {
        auto* frame = new TFrameData(h, w);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                frame->SetPixelRGB(y, x, TRGBBytes{uint8_t(y * 40), uint8_t(x * 20 + f * 60), uint8_t(255 - x * 15)});
        scene->AddFrame(frame);
    }
    frm.FrameEditor().UpdateFrameCount();
    frm.BuildSceneMenu();
    TAboutFrm about;
    frm.resize(1280, 800);
    frm.show();
    if (argc > 2)
        languages.SetCurrentLanguageIndex(QString::fromLocal8Bit(argv[2]).toInt());

    // Deferred until the event loop runs, so the window is shown and laid out before any grab.
    QTimer::singleShot(400, [&] {
        const char* names[3] = {"layout", "pattern", "output"};
        for (int page = 0; page < 3; ++page) {
            frm.SetPage(page);
            // The output page is fixed at frame 2 with its timer stopped and painted at once, so
            // the picture is the same on every run.
            if (page == 2) {
                frm.btpnl1Click();
                frm.Timer2->stop();
                frm.btscrlbr1->SetPosition(2);
                frm.FPreviewView->PaintNow();
            }
            // Lets pending repaints land before the grab.
            QApplication::processEvents();
            frm.grab().save(stem + "-" + names[page] + ".png");
        }
        frm.SetPage(0);
        // Opens the menu just under its button's bottom edge, in screen coordinates.
        frm.pm1->popup(frm.Bitpanel1->mapToGlobal(QPoint(0, frm.Bitpanel1->height())));
        QApplication::processEvents();
        frm.pm1->grab().save(stem + "-menu.png");
        frm.pm1->hide();
        about.show();
        QApplication::processEvents();
        about.grab().save(stem + "-about.png");
        // Ends app.exec, so main returns 0 after the last picture.
        QCoreApplication::exit(0);
    });
    return app.exec();
}
