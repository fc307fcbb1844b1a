// What the layout editor's point editing and file operations need of the
// windows above them besides the plain layout host. The shell's host
// implements it; without it (a plain TLayoutHost or none) each call does
// nothing and answers no.
#pragma once

#include <string>

#include "layout/editor/LayoutHost.h"
#include "platform/Types.h"

namespace glimora {

class TQxMovie;
struct TDxfLayoutOptions;

class TLayoutEditHost : public TLayoutHost {
public:
    // The DXF export of the show's play data under FileName.
    virtual void SaveLayoutAsDxf(const std::string& /*FileName*/, bool /*LinkLabels*/) {}
    // The fill-a-block dialog, opened at a cell by Ctrl + click in add mode.
    virtual void OpenSizeDialog(TPoint /*Cell*/) {}
    // The array dialog, once a block is selected for it.
    virtual void OpenArrayDialog() {}
    // The advanced window's drag-to-pan mode.
    virtual bool PanMode() { return false; }
    virtual void LeavePanMode() {}
    // A right click hands over to the insert tool.
    virtual void UseInsertTool() {}
    // The advanced window's tools back to select mode.
    virtual void ReturnToSelectMode() {}
    // The advanced window follows the editor into delete-by-rectangle mode.
    virtual void EnterDeleteMode() {}
    // The view's popup menu at a control position.
    virtual void ShowViewMenu() {}
    // The DXF import of FileName into Movie, its messages shown; true when
    // the drawing was read. Without a host above, the editor reads it with a
    // reader of its own.
    virtual bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options);
    // A project file picked in the editor's import opens as a project.
    virtual bool OpenProject(const std::string& /*FileName*/) { return false; }
};

}  // namespace glimora
