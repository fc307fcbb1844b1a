// Shows the array dialog and the pin settings window on a real display, in
// Simplified Chinese and then in English, and saves each as a picture:
// argv[1] is the folder for the pictures, argv[2] the English language file.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>
#include <QTranslator>

#include "layout/dialogs/ArrayParsteUnit.h"
#include "layout/editor/LinePoints.h"
#include "layout/dialogs/RGBUnit.h"

using namespace glimora;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString english = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    TLineModel line;
    line.Setup();
    line.SetLayoutSize(20, 20, true);
    line.StorePinSet("R1G1B1W1R2G2B2W2XXM", "RGBW-2", 2);
    TLinePoints points(line);
    TArrayParsteFrm array(points, std::string());
    TRGBFrm pins(line);
    pins.UpdatePins();
    array.show();
    pins.show();

    QTranslator translator;
    int failures = 0;
    auto shoot = [&](const QString& Suffix) {
        // The language change posts layout requests of its own.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        failures += array.grab().save(QDir(dir).filePath("array_" + Suffix + ".png")) ? 0 : 1;
        failures += pins.grab().save(QDir(dir).filePath("pins_" + Suffix + ".png")) ? 0 : 1;
    };
    QTimer::singleShot(300, [&] {
        shoot("zh");
        if (!english.isEmpty() && translator.load(english)) {
            QCoreApplication::installTranslator(&translator);
            shoot("en");
        } else {
            ++failures;
        }
        app.exit(failures == 0 ? 0 : 1);
    });
    return app.exec();
}
