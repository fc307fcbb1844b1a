// The pattern editor's document files: video documents (plain and packed),
// and the placing of file frames into a scene. The readers take where the
// frames go as a parameter, so the editor and the gallery each pass their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/Classes.h"
#include "platform/Types.h"

namespace glimora {

class TFrameCreateModel;

// Where file frames go: the insert mode (0 insert after Pos, 1 append,
// 2 overwrite from Pos on), the rectangle they are stretched into (empty:
// the whole layer) and the undo step taken once the header checks out.
struct TFileFramePlacement {
    int32_t Mode = 0;
    int32_t Pos = 0;
    TRect Rect;
    std::function<void()> SaveUndo;
};

// The editor's own placement: its insert mode, its frame position, the
// selection when shown, its undo history.
TFileFramePlacement EditorFilePlacement(TFrameCreateModel& Model);

// Frame layouts inside a file.
enum TFileFrameKind : int32_t {
    ffTol = 0,  // rows from the top, red green blue, 7-bit values
    ffVid = 1,  // rows from the bottom, blue green red, rows padded to 4 bytes
};

// Bytes one W x H frame of Kind takes in a file; 0 for an empty size.
int64_t FileFrameBytes(int32_t Kind, int32_t Width, int32_t Height);

// Reads up to Count frames of W x H (only whole frames present in Stream) and
// places them into Section, each stretched (nearest) into the placement's
// rectangle of the owner layer. Returns the frames placed.
int32_t LoadFileFrames(TSection& Section, TStream& Stream, int32_t Kind, int32_t Height, int32_t Width,
                       int32_t Count, const TFileFramePlacement& Place);

// ---- video documents
// The head, a table of one width and height per scene, then each scene: a
// header ending in its frame count, then its frames.
constexpr int32_t VidHeaderBytes = 294;
constexpr int32_t VidTableOffset = 22;
constexpr int32_t VidSceneHeaderBytes = 264;
constexpr int32_t VidSceneCountOffset = 260;
// Each scene needs its table entry and its header at least.
constexpr int32_t VidSceneBytesAtLeast = 8 + VidSceneHeaderBytes;

bool IsVidFile(const std::string& FileName);
bool IsPackedVid(const std::string& FileName);
// The layer's current scene as a one-scene document; nothing without a scene.
void WriteVidStream(TStream& Stream, TFrameDataLayer& Layer, int32_t Width, int32_t Height);
// Writes beside FileName and renames on success, so a failed write leaves the
// old file. False with Error set on failure; True without writing when the
// scene has no frames. Layer is one of Show's, whose lost frames a refusal
// names (LostFramesRefusal).
bool SaveVid(const std::string& FileName, const TFrameDataLayers& Show, TFrameDataLayer& Layer, std::string& Error);
// Reads a document into the layer's current scene (made when missing).
// False when the stream is not a video document or is damaged, or, with
// NeedAFrame, when its first scene counts no frame; nothing changes then. A
// scene table the system has no memory for throws EOutOfMemory before any of
// it is held. The stream is passed over forward once to check the document
// whole and read once more from the scenes on: one seek back in all.
bool ReadVidStream(TStream& Stream, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                   bool NeedAFrame = false);
// Plain or packed. False with Error set when the file cannot be read; a file
// of another kind loads nothing and sets no error.
bool LoadVidFile(const std::string& FileName, TFrameDataLayer& Layer, const TFileFramePlacement& Place,
                 std::string& Error);

}  // namespace glimora

namespace glimora {

// ---- pattern files
enum TPatternKind : int32_t { pkVid = 0, pkTol = 1, pkCel = 2, pkQdf = 3 };
// By the lower-case name: ".vid" anywhere first, then ".tol", then ".cel";
// anything else is taken for QDF.
int32_t PatternFileKind(const std::string& FileName);

constexpr int32_t CelWidth = 64;
constexpr int32_t CelHeight = 96;

// TOL: big-endian header, 7-bit frames placed by Place. False when the
// header is short or gives no frame size.
bool ReadTolStream(TStream& Stream, TFrameDataLayer& Layer, const TFileFramePlacement& Place);
// CEL: the file's whole 64 x 96 frames replace every scene of the layer.
// MayReplace, when given, is called once the frames are read, before the
// scenes go (the editor records its undo step there, or asks); false keeps
// the layer as it was.
bool ReadCelStream(TStream& Stream, TFrameDataLayer& Layer, const std::function<bool()>& MayReplace = {});

// What a QDF file is fitted to: the wiring model's grid when it has
// controllers, else the layout is made the file's size.
struct TQdfFit {
    int32_t ModelWidth = 0;
    int32_t ModelHeight = 0;
    bool HasControllers = false;
    std::function<void(int32_t W, int32_t H)> SetGridSize;
    // Clears the wiring model and rebuilds the layout editor's tree.
    std::function<void()> ClearModel;
    std::function<void(int32_t W, int32_t H)> SetLayoutSize;
};

// A QDF file read whole, before anything of the show is replaced.
struct TQdfContent {
    std::unique_ptr<TSectionCompress> Scene;
    int32_t Width = 0;
    int32_t Height = 0;
    // The channel block's bytes present (at most 9) and their values.
    int32_t ChannelBytes = 0;
    uint8_t Channel[9] = {};
};

// Checks the whole header and reads the frames. False for a file of another
// kind or a damaged header; frames missing or damaged raise EReadError.
bool ParseQdfStream(TStream& Stream, TQdfContent& Content);
// Replaces the layer's scenes by the file's one, with the file's channel
// kind, fitted by Fit.
void ApplyQdf(TQdfContent& Content, TFrameDataLayer& Layer, const TQdfFit& Fit);
// Both; False or EReadError (the layer untouched) when the parse fails.
bool ReadQdfStream(TStream& Stream, TFrameDataLayer& Layer, const TQdfFit& Fit);
void FitLayerSize(TFrameDataLayer& Layer, int32_t Width, int32_t Height);
void ResampleSection(TSection& Section, int32_t Width, int32_t Height);

}  // namespace glimora

namespace glimora {

// ---- export
// The most frame bytes one plain AVI part holds, below the 2 GB file limit.
constexpr int64_t AviPartByteLimit = 2136746230;

// Part 0 is the name itself; part k drops a ".avi" ending (any case) and adds "_k.avi".
std::string MakeAviPartName(const std::string& FileName, int32_t Part);
// Whole frames of W x H (24-bit) in one plain part; at least 1.
int32_t AviFramesPerPart(int32_t Width, int32_t Height, int64_t ByteLimit = AviPartByteLimit);

struct TAviExport {
    bool H264 = false;
    int64_t ByteLimit = AviPartByteLimit;
};

// Writes the layer's current scene: plain parts by the byte limit, or one
// H.264 file. FileName comes from a save dialog that asked before naming an
// existing file; a further part that would replace a file is asked about.
// False with Error set when the recorder fails; False without an error when
// the user would not overwrite. Nothing for a scene without frames. Layer is
// one of Show's, whose lost frames a refusal names, before any file is made.
bool SaveAvi(const std::string& FileName, const TFrameDataLayers& Show, TFrameDataLayer& Layer,
             const TAviExport& Options, std::string& Error);

// Appends every "*.png" of Folder (ordinal name order) to the layer's current
// scene, each stretched over a picture of the layer's size that is not
// cleared between them. Returns the files that could not be read.
std::vector<std::string> ImportPngSequence(const std::string& Folder, TFrameDataLayer& Layer);

}  // namespace glimora
