// libFuzzer target over the DXF import as the layout editor meets it: the
// drawing goes through LoadLayoutFile (and so ImportDxfLayout) into a layout
// of 6 x 4 cells with a controller. A refused drawing leaves the layout
// exactly as it was; an accepted one holds a grid a layout takes.

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineModelFiles.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-dxf-layout-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = ScratchHome() + "/drawing.dxf";
    WriteInput(file, data, size);
    TLineModel line;
    TQxMovie movie;  // clears the model when it goes, so it goes first
    line.Setup();
    line.FMovie = &movie;
    movie.FControllerSet = line.FModel.get();
    line.SetLayoutSize(6, 4, true);
    const Bytes before = Saved(*line.FModel);
    if (!line.LoadLayoutFile(file)) {
        CheckSame(before, Saved(*line.FModel), "a refused drawing changed the layout");
        if (line.FLayoutWidth != 6 || line.FLayoutHeight != 4)
            Fail("a refused drawing resized the layout");
        return 0;
    }
    if (!LampGridFits(line.FLayoutWidth, line.FLayoutHeight) || line.FLayoutWidth != line.FModel->FGridWidth ||
        line.FLayoutHeight != line.FModel->FGridHeight)
        Fail("an imported layout has a grid no layout takes");
    return 0;
}
