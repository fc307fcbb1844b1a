// The player program: a show written behind it by the editor's "输出exe" is
// read from its own file and played on its lamps. Run bare, it says so and
// ends with an error.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/MessageStrings.h"
#include "player/PlayerWindow.h"
#include "shell/PlayerExe.h"

int main(int argc, char** argv)
{
    using namespace glimora;
    ObjectListFactory = CreateCObjectList;
    int rc = 1;
    {
        TPlayerShow show;
        TPlayerFileKind kind = TPlayerFileKind::Refused;
        try {
            kind = LoadPlayerShow("/proc/self/exe", show);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", SProductName, e.what());
        }
        if (kind == TPlayerFileKind::Show) {
            QApplication app(argc, argv);
            TPlayerWindow window(show);
            window.show();
            rc = app.exec();
        } else if (kind == TPlayerFileKind::Bare) {
            std::fprintf(stderr, "%s player: this program holds no show; export one from the editor's menu.\n",
                         SProductName);
        } else {
            std::fprintf(stderr, "%s player: the show behind this program is damaged.\n", SProductName);
        }
    }
    FinalizeBlockStore();
    return rc;
}
