// The pieces the SD-card writers are made of, for the writers themselves,
// their tests and their benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layout/sd_output/SDOutput.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

class TSDOutputFiles;

// Files is the number of descriptors the output holds at once: its open
// files and its held folders. When the soft descriptor limit is too low
// the hard one is taken; when even that is too low: false, with the text
// to show in Error.
bool EnsureDescriptors(int32_t Files, std::string& Error);

// Controller Index (from 0) of Count: Dir itself for one, else Dir plus its
// padded number.
std::string ControllerFolder(const std::string& Dir, int32_t Index, int32_t Count);
// Base + ".dat" for the only scene, else the scene's number (from 1) + ".dat".
std::string SceneFileName(const std::string& Folder, const std::string& Base, int32_t Scene, int32_t Scenes);

// What the names of an output's files follow. Both writers name their files
// through it, and an earlier output on a card is known by it.
struct TSDCardShape {
    int32_t Controllers = 1;
    bool Type33 = false;  // the first controller is of type 33
    bool Compress = false;
    int32_t Scenes = 1;
    bool Simple = false;  // the simple edition: a file per controller, side by side
};
// The first controller decides the shape's type.
bool ShapeType33(const TLEDControlHelper& Model);
// The folders the output to FileName makes in controller C's folder
// (ControllerFolder), each with its trailing "/": "APP/", "ENCODE/" and
// "VIDEO/" for the plain form of type 33.
std::vector<std::string> ControllerSubfolders(const TSDCardShape& Shape);
// The data file of controller C and scene S (both from 0).
std::string SDDataFileName(const std::string& FileName, const TSDCardShape& Shape, int32_t C, int32_t S);
// Controller C's "update.ini"; empty where the shape has none.
std::string SDUpdateFileName(const std::string& FileName, const TSDCardShape& Shape, int32_t C);

// What earlier outputs left in the card's folder Dir, known by evidence
// only: a configuration file of this user's own that an output writes, in a
// folder an output puts one, that reads as one (controller block, then
// layout part, for the controller the file's place gives it). Only then do
// the files that output's edition and model name for that controller count
// as its own: the configuration itself; for the layout editor's output the
// data file of its base name with ".dat" or ".zip", the numbered scene files
// from 1 on, "update.ini" where the model writes one; for the simple
// edition's its one file beside the others. A data file counts only where
// it is the user's own and could be that controller's (whole frames, or a
// gzip member). Which edition wrote the card is told by its data files;
// where they tell both, only the configuration counts. Every other file
// stays the user's.
//
// The search is bounded whatever the folder holds: each file is read once
// however many names it has, a configuration's layout part only after its
// controller block reads as one, and no more than a fixed number of
// configurations and bytes in all; what lies past that is no evidence.
struct TEarlierCard {
    std::vector<std::string> Files;     // sorted; names this output does not write: removed on Yes
    std::vector<std::string> Replaced;  // sorted; names this output writes (TSDOutputFiles::Expects)
    std::vector<std::string> Folders;   // the folders of its shape found in the card
};
TEarlierCard FindEarlierCard(TSDOutputFiles& Files, const std::string& Dir);
// Bytes every search for an earlier card in this process has read so far.
int64_t EarlierCardBytesRead();
// The 768-byte head: frames as u32 and ports x 2 as u16, both big-endian.
inline constexpr int32_t Rova25HeadSize = 768;
void WriteRova25Head(TStream& Stream, int32_t Frames, int32_t Ports);
// Every data file of an output carries that head when the first controller
// is of type 25; the reader of a data file cuts it by the same rule.
inline bool WritesRova25Head(const TLEDControlHelper& Model)
{
    return Model.ControllerCount() > 0 && Model.Controllers(0)->FControlType == 25;
}
// The bytes one port adds to each frame record: its buffer as the encoders
// fill it.
inline int64_t PortRecordBytes(const TCom& Port) { return Port.BufferSize(); }

// Both writers count the frames they would write and ask here before
// anything is written: none at all raises EWriteError (SNoFramesToWrite).
void RefuseEmptyOutput(int64_t Frames);
// Every scene's data files of every controller into Files (folders made,
// nothing renamed yet). Stamp is the gzip time; Workers 0 takes the default.
void WriteSDDataTree(TLEDControlHelper& Model, TFrameDataLayers* Layers, const std::string& FileName, uint32_t Gamma,
                     int32_t StartBrightness, int32_t FadeFrames, bool Rova25Head, bool Compress,
                     TSDOutputFiles& Files, uint32_t Stamp, int32_t Workers);
// The names the configuration files of an output to FileName take.
std::vector<std::string> ConfigFinalNames(TLEDControlHelper& Model, const std::string& FileName);
// The configuration files beside the data, through the layout editor's writer.
void WriteConfigFiles(TLineModel& Line, TLEDControlHelper& Model, const std::string& FileName, bool Compressed,
                      TSDOutputFiles& Files);
// One controller's file of the simple edition: every frame of Layer's
// current section.
void WriteControllerData(TLEDControl& Controller, const std::string& FileName, TFrameDataLayer& Layer,
                         TSDOutputFiles& Files);

}  // namespace glimora
