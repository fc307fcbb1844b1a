// The layout editor's file operations on its model: line files (".ydl"),
// exchange files (".scu"), the save in other formats, the wiring picture,
// the show's play data and the controller configuration files (".cfg").
// Every load is checked whole before the editor's model and kept header
// change; a refused file leaves both as they were.
#pragma once

#include <string>

#include "layout/editor/LayoutEditHost.h"
#include "layout/editor/LineModel.h"
#include "platform/FileReplace.h"

namespace glimora {


// ------------------------------------------------------------ line files

// Reads a ".ydl" file into the editor's model. A file that is no line file
// of version 1, or whose controller set is damaged, shows "文件格式错误"
// and changes nothing; a sound one is asked about first (ConfirmReplaceLayout).
// The result says whether the layout was read.
bool ReadLineFile(TLineModel& Line, const std::string& FileName);
// Reads a ".scu" file into Model (the editor's own, after ConfirmReplaceLayout,
// or another); a damaged file shows "文件格式错误" and changes nothing.
bool LoadScuFile(TLineModel& Line, const std::string& FileName, TLEDControlHelper& Model);
// Writes the ".scu" image of Model; a model without controllers gives an
// empty file.
void SaveScuFile(TLEDControlHelper& Model, const std::string& FileName);
// The open dialog for ".ydl" and ".scu" files; false when cancelled.
bool OpenLineFileDialog(TLineModel& Line);
void OpenLineFile(TLineModel& Line);
void RefreshAfterLoad(TLineModel& Line);
void N4Click(TLineModel& Line);
void N5Click(TLineModel& Line);
void SaveOtherFormatDialog(TLineModel& Line);
// One file-dialog filter per layout format, dxf, scu and cfg in that order,
// each labelled in the language in force.
std::string LayoutFormatFilters();
// Drawn at the settings' picture scale.
void SaveWiringPicture(TLineModel& Line, const std::string& FileName);
// Rebuilds the show's play data unless it already has as many points as the
// model (Force rebuilds anyway).
void UpdatePlayData(TLineModel& Line, bool Force, bool CheckedOnly);

// ------------------------------------------------- configuration files

// The layout part describes Model: the editor's own with the editor's header,
// any other (the simple edition's) with a fresh header of its own grid size.
// It is built once and shared by every file. Each file is made for Readers.
void SaveConfigFile(TLineModel& Line, const std::string& FileName, TLEDControlHelper& Model, bool SingleFile,
                    bool Compressed, TFileReaders Readers = TFileReaders::AsUmask);
void WriteControllerConfig(TLineModel& Line, TLEDControl& Controller, TStream& Stream, bool Compressed);
// Model's layout part under the header chosen as for SaveConfigFile.
void WriteLayoutPart(TLineModel& Line, TStream& Stream, TLEDControlHelper& Model, bool Compressed);
// Reads the layout part of a configuration image into Model. True when a
// layout was read; false for an image of 8000 bytes or fewer. A damaged part
// raises EStreamError and changes nothing.
bool ReadLayoutStream(TLineModel& Line, TStream& Stream, TLEDControlHelper& Model, bool AllowCompressed,
                      bool Resize);

}  // namespace glimora
