// Shows the layout editor with a few controllers and their chains on a real
// display and saves it as a picture: argv[1] is the picture's path.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include "controls/ImgView32Ex.h"
#include "layout/editor/Line.h"

using namespace glimora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("line_gallery.png");

    TLineFrame frame;
    frame.resize(1000, 640);
    TLineModel& line = frame.Model();
    line.SetLayoutSize(30, 18, true);
    // A snake of 40 lamps in the first port, a short run in the second.
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 10; ++x)
            line.AddPointAtPosition(float(y % 2 != 0 ? x : 11 - x), float(y));
    line.SetCurrentPort(line.FModel->Coms()[1]);
    for (int x = 14; x <= 26; ++x)
        line.AddPointAtPosition(float(x), 2);
    // A master with three sub-controllers.
    line.FFamily = 2;
    line.CnBitBtn1Click();
    line.N27Click();
    line.N27Click();
    for (int x = 3; x <= 20; ++x)
        line.AddPointAtPosition(float(x), 10);
    line.BuildTree(true);
    line.UpdatePortLabels();
    line.ShowTotalPoints();
    line.UpdateStatusBar(40, 20);
    frame.show();

    QTimer::singleShot(400, [&] {
        // Close enough to read the port labels at the chains' first lamps.
        frame.ImgView->SetScale(4.0f);
        frame.ImgView->UpdateOffset();
        frame.ImgView->CenterOn(TFloatPoint{60, 40});
        frame.RedrawView();
        QApplication::processEvents();
        frame.grab().save(out);
        app.quit();
    });
    return app.exec();
}
