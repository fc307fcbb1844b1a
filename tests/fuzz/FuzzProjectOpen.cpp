// libFuzzer target over a ".zur" project as each edition opens it: the
// simple edition's window (TMainFrm::OpenProject) and the advanced one's
// (TMainHighFrm::OpenProject, through its project session), both offscreen.
// Input byte 0 picks whether the rest is the file as it is or edits to a
// sound project made from bytes 1 and 2, and whether the edited parts then
// carry matching checksums (bit 1 clear) or those from before the edits. A refused project leaves the
// window's show as it was; an opened one holds a play-data grid a layout
// takes, which the simple edition's design grid follows (or the layer's,
// once that holds frames).
//
// Frames go to the block table in a temporary home, so Memhold is never
// started.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <unistd.h>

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
    // libFuzzer leaves only through exit(0) when nothing was found, and
    // then Qt's statics and the font lookup's end are in no order that lets
    // the application or its windows go: the end of a window's native
    // surface needs per-thread state that is gone by then. The folder goes,
    // and the process ends there.
    static TWindows& w = *[] {
        ScratchHome("/tmp/glimora-fuzz-project-open-XXXXXX", true);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz_project_open";
        static char* argv[] = {name, nullptr};
        auto* made = new TWindows;
        made->App = std::make_unique<QApplication>(argc, argv);
        ObjectListFactory = CreateCObjectList;
        made->Simple = std::make_unique<TMainFrm>();
        made->Simple->Timer3->stop();
        made->Simple->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        made->Advanced = std::make_unique<TMainHighFrm>();
        made->Advanced->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchHome(), ec);
            ::_exit(0);
        });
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

// Fontconfig keeps the patterns Qt's font database asks for in caches of its
// own that it frees only at its end; they are no leak of an open.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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
        if ((data[0] & 2) == 0)
            Resum(in);
    }
    WriteInput(file, in.data(), in.size());
    {
        TMainFrm& simple = *w.Simple;
        const Bytes before = Saved(simple.FMovie->PlayData());
        const int32_t cols = simple.FDesign->FCols, rows = simple.FDesign->FRows;
        if (simple.OpenProject(file)) {
            CheckGrid(simple.FMovie->PlayData());
            // The grid of the play data, or of the first visible layer once
            // that holds frames.
            const TPlayData& play = simple.FMovie->PlayData();
            const TFrameDataLayer* layer = simple.FCurrentLayer;
            const bool followsPlay = simple.FDesign->FCols == std::max(play.FCols, 0) &&
                                     simple.FDesign->FRows == std::max(play.FRows, 0);
            const bool followsLayer = layer != nullptr && simple.FDesign->FCols == std::max(layer->Width, 0) &&
                                      simple.FDesign->FRows == std::max(layer->Height, 0);
            if (!followsPlay && !followsLayer)
                Fail("the design grid follows neither the opened play data nor its layer");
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
