// Shows the simple edition on a real display with a generated layout and a
// few frames and saves one picture per step: argv[1] is the picture path's
// stem ("<stem>-layout.png", "-video.png", "-output.png"); argv[2], when
// given, is the language index (1 English, 2 Traditional Chinese).
#include <QApplication>
#include <QTimer>
#include <fstream>

#include "controls/BitScrollBar.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/SysUtils.h"
#include "shell/LanguageManager.h"
#include "shell/Main.h"

using namespace glimora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString stem = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("simple");
    std::ofstream(UserDataDir() + "Glimora.ini") << "[Language]\nShowVantle=1\nLevel=1\nImage=1\n";

    TMainFrm host;
    host.RunModal = [](QDialog&) { return 0; };
    host.resize(1280, 800);
    host.show();
    if (argc > 2)
        host.SetLanguage(QString::fromLocal8Bit(argv[2]).toInt());
    host.CreateGridLayout(24, 12, 96, 0, true, true);
    TSection* s = host.CurrentSection();
    for (int f = 0; f < 4; ++f) {
        auto* frame = new TFrameData(host.FCurrentLayer->Height, host.FCurrentLayer->Width);
        for (int32_t y = 0; y < frame->Height; ++y)
            for (int32_t x = 0; x < frame->Width; ++x)
                frame->SetPixelRGB(y, x, TRGBBytes{uint8_t(y * 20), uint8_t(x * 10 + f * 60), uint8_t(255 - x * 10)});
        s->AddFrame(frame);
    }
    host.UpdateFrameScrollRange();
    host.ExpandTreePanel();

    QTimer::singleShot(400, [&] {
        host.SelectLayoutStep();
        QApplication::processEvents();
        host.ShowLayout();
        QApplication::processEvents();
        host.grab().save(stem + "-layout.png");
        host.SelectVideoStep();
        host.bitScrollBar1->SetPosition(2);
        QApplication::processEvents();
        host.grab().save(stem + "-video.png");
        host.SelectOutputStep();
        host.btpnl8Click();
        host.SetOutputPlaying(false);
        host.BitScrollBar2->SetPosition(2);
        host.FOutputView->PaintNow();
        QApplication::processEvents();
        host.grab().save(stem + "-output.png");
        QCoreApplication::exit(0);
    });
    return app.exec();
}
