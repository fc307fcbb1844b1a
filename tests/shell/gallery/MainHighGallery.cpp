// Shows the advanced window on a real display with a small layout and a few
// scenes and saves one picture per page: argv[1] is the picture path's stem
// ("<stem>-layout.png", "-pattern.png", "-output.png"); argv[2], when given,
// is the language index (1 English, 2 Traditional Chinese).
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "controls/ImgView32Ex.h"
#include "data/CObjectList.h"
#include "data/FrameDataUnit.h"
#include "layout/Line.h"
#include "shell/LanguageManager.h"
#include "shell/MainHigh.h"
#include "sources/NewFrame.h"

using namespace glimora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ObjectListFactory = CreateCObjectList;
    const QString stem = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mainhigh");
    TLanguageManager languages;

    TMainHighFrm frm;
    frm.RunModal = [](QDialog&) { return 0; };
    TLineModel& line = frm.LineEditor().Model();
    line.SetLayoutSize(30, 18, true);
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 12; ++x)
            line.AddPointAtPosition(float(y % 2 != 0 ? x : 13 - x), float(y + 3));
    line.BuildTree(true);
    line.UpdatePortLabels();
    line.ShowTotalPoints();
    frm.FrameEditor().AddScene();
    frm.FrameEditor().AddScene();
    frm.BuildSceneMenu();
    frm.resize(1280, 800);
    frm.show();
    if (argc > 2)
        languages.SetCurrentLanguageIndex(QString::fromLocal8Bit(argv[2]).toInt());

    QTimer::singleShot(400, [&] {
        const char* names[3] = {"layout", "pattern", "output"};
        for (int page = 0; page < 3; ++page) {
            frm.SetPage(page);
            QApplication::processEvents();
            frm.grab().save(stem + "-" + names[page] + ".png");
        }
        frm.SetPage(0);
        frm.pm1->popup(frm.Bitpanel1->mapToGlobal(QPoint(0, frm.Bitpanel1->height())));
        QApplication::processEvents();
        frm.pm1->grab().save(stem + "-menu.png");
        QCoreApplication::exit(0);
    });
    return app.exec();
}
