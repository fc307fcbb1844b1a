// Moving the payloads of frame records between the block store and streams.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"

namespace glimora {

// Dest refers to Source's stored bytes through a handle of its own (made when
// Dest is nil). Nothing happens when Source is nil.
void CloneBlockInto(const TMemBlockRef& Source, TMemBlockRef& Dest);
// Dest takes what makes Source's record that frame, as its file holds it:
// every field but the payload and its handle.
void CopyRecordFields(const TFrameDataCompress& Source, TFrameDataCompress& Dest);
// Writes Size bytes of Block to Stream; a block that cannot be read as it was
// stored raises EBlockLost, and what the stream got of it is nothing to keep.
// Nothing for a nil block.
void WriteBlockToStream(const TMemBlockRef& Block, TStream& Stream, int32_t Size);
// Reads Size bytes from Stream and stores them through Block (made when nil).
// Check, when given, sees the bytes first and raises to keep them out.
void ReadBlockFromStream(TMemBlockRef& Block, TStream& Stream, int32_t Size,
                         const std::function<void(const uint8_t* Bytes)>& Check = {});
// Reads the payload of Record, read from a file at its frame size (Height
// and Width set), as LoadData does: a Size its kind never takes for such a
// frame, or a payload that fails the check its kind stores with it, is damage
// (EReadError), not a frame shown short.
void LoadCheckedPayload(TFrameDataCompress& Record, TStream& Stream);
// How many lost frames this thread has decoded as black so far.
uint32_t LostFramesShownBlack();
// Reads Record.Size bytes of the record's block into Buffer; true when read.
// A lost block raises EBlockLost, or, while this thread reads a frame to
// show (TSection::FrameToShow), clears Frame and answers false.
bool ReadRecordPayload(const TFrameDataCompress& Record, void* Buffer, TFrameData& Frame);
// Whether this thread is reading a frame to show.
bool ShowingLostFramesBlack();
// What a digest takes of a stored payload: its content key, and whether the
// bytes behind it are lost (a show with lost frames never equals a saved one).
void WriteBlockKey(TStream& Stream, const TBlockKey& Key, bool Lost);
// Record payloads always travel through the record's block.
bool UsesBlockStore();
// Stores Count bytes through Block, made on demand. A store that refuses them
// gets one more try with a new handle from the global store; when that fails
// too, EWriteError says why and Block keeps the bytes it had.
void WriteFrameBlock(TMemBlockRef& Block, const void* Data, int32_t Count);
// For a reader or writer of frame records under a file transfer of this
// thread (TFileTransfer): where the transfer's stream stood before the
// record's payload went through, or -1 outside a transfer.
int64_t PayloadPlace();
// The payload of Record went through the transfer's stream from At on: its
// block and its file copy learn that the file holds them there (a write's
// once the file is in place). Nothing when it did not go through there whole.
void NotePayloadPlace(TFrameDataCompress& Record, int64_t At);
// The same for a small frame the file packs with the others of its scene:
// frame Index of the Frames frames packed into the Length bytes at At.
void NotePackedPlace(TFrameDataCompress& Record, int64_t At, int32_t Length, int32_t Index, int32_t Frames);

// The small frames of a scene as a file packs them, read back a stretch of
// blocks at a time: the run is never unpacked whole, and what it holds is
// what its frames say (Frames of FrameBytes each), whatever its blocks
// declare. A run that declares more or less than that was written by no save
// of those frames: EReadError, before a byte is unpacked.
class TPackedRun {
public:
    TPackedRun(std::vector<uint8_t> Packed, int32_t Frames, int64_t FrameBytes);
    ~TPackedRun();
    TPackedRun(const TPackedRun&) = delete;
    TPackedRun& operator=(const TPackedRun&) = delete;

    // The FrameBytes bytes of frame Index, good until the next call; nil
    // where the run does not give them whole. A frame costs at most the
    // stretch of blocks it starts in, taken in any order: a damaged block
    // costs the frames it holds, not those after it.
    const uint8_t* Frame(int32_t Index);
    // The bytes taken out of the run's blocks so far.
    int64_t Unpacked() const { return FUnpacked; }

private:
    // A block a reader can start at: its place in the run, and where its
    // bytes begin among the frames'.
    struct TMark {
        int64_t Packed = 0;
        int64_t At = 0;
    };
    void Fill(int64_t At);
    TMemoryStream FPacked;
    std::vector<TMark> FMarks;
    int32_t FCount = 0;
    int64_t FFrameBytes = 0;
    int64_t FDeclared = 0;
    // The frames' bytes from one mark on, to a frame past the next one.
    std::vector<uint8_t> FWindow;
    int64_t FWindowAt = -1;
    int64_t FWindowEnd = -1;
    int64_t FUnpacked = 0;
};

}  // namespace glimora
