// The advanced window's DXF import and layout merge: the layout editor does
// the work, the host window's reader reads the drawing.
#include "layout/editor/Line.h"
#include "platform/UserPrompts.h"
#include "shell/MainHigh.h"

namespace glimora {

bool TMainHighFrm::ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options)
{
    return FHost->ImportDxfLayout(FileName, Movie, Options);
}

void TMainHighFrm::actDXFExecute()
{
    TLineModel& line = FLineFrame->Model();
    if (line.ImportDxf()) {
        FTopBarFile = line.FLastImportFile;
        ShowTopBar();
    }
    ShowFirstPages();
}

void TMainHighFrm::MergeLayoutClick(bool Horizontal)
{
    TFileDialogOptions options;
    options.Filter = FileTypeFilter(SDxfFiles, "dxf") + "|" + FileTypeFilter(SCfgFiles, "cfg");
    std::vector<std::string> files;
    if (UserPrompts().OpenFiles(options, true, files))
        FLineFrame->Model().MergeLayoutFiles(files, Horizontal);
}

}  // namespace glimora
