// libFuzzer target over a ".zur" project as each edition opens it: the
// simple edition's window (TMainFrm::OpenProject) and the advanced one's
// (TMainHighFrm::OpenProject, through its project session), both offscreen.
// Input byte 0 picks whether the rest is the file as it is or edits to a
// sound project made from bytes 1 and 2. A refused project leaves the
// window's show as it was; an opened one holds a play-data grid a layout
// takes, which the simple edition's design grid follows.
//
// Frames go to the block table in a temporary home, so Memhold is never
// started.
#include <cstdlib>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QDialog>

#include "FuzzShow.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/Design2DFrame.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

struct TWindows {
    std::unique_ptr<QApplication> App;
    std::unique_ptr<TMainFrm> Simple;
    std::unique_ptr<TMainHighFrm> Advanced;
};

TWindows& Windows()
{
    static TWindows w = [] {
        ScratchHome("/tmp/glimora-fuzz-project-open-XXXXXX", true);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_project_open";
        static char* argv[] = {name, nullptr};
        TWindows made;
        made.App = std::make_unique<QApplication>(argc, argv);
        ObjectListFactory = CreateCObjectList;
        made.Simple = std::make_unique<TMainFrm>();
        made.Simple->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        made.Advanced = std::make_unique<TMainHighFrm>();
        made.Advanced->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        return made;
    }();
    return w;
}

void CheckGrid(const TPlayData& Play)
{
    if (!LampGridFits(Play.FCols, Play.FRows))
        Fail("an opened project holds a play-data grid no layout takes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWindows& w = Windows();
    static const std::string file = ScratchHome() + "/show.zur";
    if (size < 3)
        return 0;
    Bytes in(data + 1, data + size);
    if (data[0] & 1) {
        TShow source(data[1], data[2]);
        in = Container(source);
        Damage(in, data, size, 3);
    }
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(in.data()), std::streamsize(in.size()));
    }
    {
        TMainFrm& simple = *w.Simple;
        const Bytes before = Saved(simple.FMovie->PlayData());
        const int32_t cols = simple.FDesign->FCols, rows = simple.FDesign->FRows;
        if (simple.OpenProject(file)) {
            CheckGrid(simple.FMovie->PlayData());
            if (simple.FDesign->FCols != simple.FMovie->PlayData().FCols ||
                simple.FDesign->FRows != simple.FMovie->PlayData().FRows)
                Fail("the design grid does not follow the opened play data");
        } else {
            CheckSame(before, Saved(simple.FMovie->PlayData()), "a refused project changed the simple show");
            if (simple.FDesign->FCols != cols || simple.FDesign->FRows != rows)
                Fail("a refused project resized the design grid");
        }
    }
    {
        TMainHighFrm& advanced = *w.Advanced;
        TQxMovie& movie = advanced.Project().Movie();
        const Bytes before = Saved(movie.PlayData());
        if (advanced.OpenProject(file))
            CheckGrid(movie.PlayData());
        else
            CheckSame(before, Saved(movie.PlayData()), "a refused project changed the advanced show");
    }
    QApplication::processEvents();
    return 0;
}
