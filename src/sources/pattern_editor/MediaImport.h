// What every frame source gets from the pattern editor before it imports, and
// the one routine that puts imported or rendered frames into a section.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "data/frames/FrameDataUnit.h"
#include "platform/Types.h"

namespace glimora {

// Filled by the pattern editor (or the simple edition's host) before an
// importer is shown; the importer reads it and reports through it.
struct TMediaImport {
    // The scene's section of the active layer; nil lets the importer make its own.
    TSection* TargetSection = nullptr;
    // The timeline cursor and the editor's insert mode (0 insert, 1 append,
    // 2 paste into the region).
    int32_t InsertPos = 0;
    int32_t InsertMode = 0;
    bool RegionMode = false;
    // Cells, right and bottom exclusive; only read in region mode.
    TRect RegionRect;
    int32_t LayoutWidth = 0;
    int32_t LayoutHeight = 0;
    // The importer records one undo step through OnSaveUndo before it adds frames.
    bool SaveUndo = false;
    std::function<void()> OnSaveUndo;
    std::function<void()> OnImported;
    // Set only when OnImported is the pattern editor's frame-count update: it
    // then leaves its preview and moves its cursor to the position given.
    std::function<void(int32_t Pos)> OnEditorImported;

    // The importer's picture grid: the region's size in region mode, else
    // the layout size.
    int32_t GridWidth() const;
    int32_t GridHeight() const;
    // Where imported pictures land on a layout-size frame.
    TRect PlacementRect() const;
    // Calls OnSaveUndo once when asked to.
    void BeforeImport() const;
    // Calls OnImported, then tells the editor that Count frames came in.
    void AfterImport(int32_t Count) const;
};

// Third byte (red) := (61 R + 174 G + 21 B) shr 8, the others unchanged: how
// frames enter a single-channel (white or yellow) layer.
void ToRedGrey(TFrameData& Frame);

// How TFramePlacer puts frames into a section. The importers and the
// pattern editor's commit differ only in these settings.
struct TPlacement {
    // 0 insert after frame Pos (or at Pos, see InsertAtPos; padding first when the section has at most
    // Pos frames), 1 append, 2 draw into Rect of the frames from Pos on and
    // append what passes the end.
    int32_t Mode = 0;
    int32_t Pos = 0;
    TRect Rect;
    // Size of the empty frames that pad an insert, and of the black base of
    // frames appended by a paste when OntoLast is off or the section is empty
    // (0 x 0: the incoming frame's size).
    int32_t PadWidth = 0;
    int32_t PadHeight = 0;
    // Paste: black pixels of an incoming frame leave the frame under it as it was.
    bool Overlay = false;
    // Paste past the end: the incoming frame goes onto a copy of the
    // section's last frame rather than onto a black frame.
    bool OntoLast = false;
    // Paste with the section holding at most Pos frames: insert instead
    // (the importers), rather than append onto the last frame (the editor).
    bool InsertWhenPastEnd = false;
    // Insert: the first frame lands at Pos itself rather than after frame Pos
    // (screen capture and the gallery).
    bool InsertAtPos = false;
    // Bit 0 blue, bit 1 green, bit 2 red: the channels a paste writes.
    uint8_t ChannelMask = 7;
    // Incoming frames are greyed into the red byte first (single-channel layers).
    bool Grey = false;
};

// How an importer's frames go in: the editor's insert mode at its cursor,
// into the region or over the whole layout, padded to the layout size; a
// paste with the section too short inserts. Grey for single-channel layers.
TPlacement ImportPlacement(const TMediaImport& Import, bool Grey);

// Takes frames one at a time, so an importer never holds more than one
// picture. Every mode collects encoded frames (a paste, the section's frames
// with the picture drawn in) and changes the section only at Finish, so the
// section's list moves once and a placer given up before Finish (the import
// stopped, a read that failed) leaves the section exactly as it was. An
// incoming frame either covers the whole section frame (its part inside Rect
// is taken) or has Rect's size; inserted or appended, one of Rect's size
// lands in Rect of a black frame of the pad size.
class TFramePlacer {
public:
    TFramePlacer(TSection& Target, const TPlacement& Placement);
    ~TFramePlacer();
    TFramePlacer(const TFramePlacer&) = delete;
    TFramePlacer& operator=(const TFramePlacer&) = delete;

    void Add(TFrameData& Frame);
    // Puts the collected frames into the section; returns how many frames
    // were placed. Nothing is added after it.
    int32_t Finish();
    int32_t Placed() const { return FPlaced; }

private:
    void AddPasted(TFrameData& Frame);
    void AddAtEnd(TFrameData& Frame);
    void Collect(TFrameData& Frame);
    TRect SourceRect(const TFrameData& Frame) const;

    TSection& FTarget;
    TPlacement FPlace;
    int32_t FMode = 0;
    std::unique_ptr<TSection> FCollected;
    std::unique_ptr<TFrameData> FScratch;
    // A paste: how many of the collected frames stand for frames of the
    // section (from Pos on), and the last frame it made, which a frame
    // pasted past the end goes onto when OntoLast is on.
    int32_t FReplaced = 0;
    std::unique_ptr<TFrameData> FLast;
    int32_t FPlaced = 0;
    bool FFinished = false;
};

// Every frame of Source through one placer; returns the frames placed.
int32_t PlaceSection(TSection& Target, TSection& Source, const TPlacement& Placement);

}  // namespace glimora
