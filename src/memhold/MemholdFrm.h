// Memhold's one window: it keeps numbered byte blocks for the main program and
// serves them over the block channel named by its argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "memhold/MapUtils.h"
#include "memhold/WindowMessages.h"

namespace glimora {

// Memhold's blocks, numbered in writing order. They lie back to back in a few
// large regions taken from the system, so storing a block costs no allocation
// of its own, and its fresh pages come in as huge pages where the system
// offers them instead of one fault per 4 KiB.
class TBlockList {
public:
    TBlockList() = default;
    ~TBlockList() { Clear(); }
    TBlockList(const TBlockList&) = delete;
    TBlockList& operator=(const TBlockList&) = delete;

    size_t Count() const { return FBlocks.size(); }
    std::span<const uint8_t> operator[](size_t Index) const;
    // Copies Length bytes in as the next block; raises std::bad_alloc when
    // the system has no room, leaving the list as it was.
    void Append(const uint8_t* Data, size_t Length);
    // Append without the copy: the next block's Length bytes of room, for the
    // caller to fill before it reads the block (nullptr for an empty block).
    uint8_t* Reserve(size_t Length);
    // Forgets the blocks from Count on; their room is taken again.
    void Truncate(size_t Count);
    // Lets go of the Count blocks from First on (those past the list are
    // passed over): they read as empty from then on, and the pages only
    // they filled go back to the system, a region with no block left as a
    // whole. Their numbers stay taken, so later blocks keep theirs.
    // Returns how many blocks held bytes.
    size_t Free(size_t First, size_t Count);
    // Gives every region back to the system.
    void Clear();
    // Forgets every block but keeps up to KeptAfterRecycle bytes of regions
    // for the blocks that follow, as an allocator keeps freed memory: the
    // next blocks find their pages in place instead of faulting in and
    // zeroing fresh ones. (Lazily freed pages were taken back by the system
    // at once on a busy machine, and came back as fresh ones all the same.)
    void Recycle();
    // Bytes taken from the system and holding blocks.
    size_t Reserved() const;
    // Bytes of regions kept by Recycle for the next blocks.
    size_t Spare() const;
    // Bytes of the blocks held.
    size_t Held() const;
    // What one more block of Length bytes takes: its room, rounded as blocks
    // are laid out, and its place in the list at the peak of the list's growth.
    static int64_t BlockBytes(int64_t Length);
    // What laying out Blocks more blocks of Bytes in all (as BlockBytes
    // counts them), the largest of Largest, takes besides what BlockBytes
    // counts for each: the room left at the end of each region a block did
    // not fit, as far as the huge page its last block touched reaches, and
    // the rest of the huge page the last block touches.
    static int64_t LayoutBytes(int64_t Blocks, int64_t Largest, int64_t Bytes);

    // Regions grow from the first size to the largest; a block larger than
    // that gets a region of its own.
    static constexpr size_t FirstRegion = size_t(4) << 20;
    static constexpr size_t LargestRegion = size_t(64) << 20;
    static constexpr size_t KeptAfterRecycle = size_t(512) << 20;

private:
    struct TRegion {
        uint8_t* Memory;  // nil once every block in it was freed
        size_t Size;
        size_t Used;
        size_t Live = 0;        // bytes of the blocks it holds
        size_t FirstBlock = 0;  // the number of its first block
    };
    struct TSpan {
        uint32_t Region;
        size_t Offset;
        size_t Length;
    };
    TRegion& RoomFor(size_t Length);
    // Gives back the pages of region Index that no block holds any more.
    void ReleaseRoom(size_t Index);

    std::vector<TRegion> FRegions;
    std::vector<TSpan> FBlocks;
    // Regions Recycle kept, in the order they were first taken; a taken one
    // is left behind without its memory.
    std::vector<TRegion> FSpare;
};

class TMemholdFrm {
public:
    // A Memhold that no main program connects to within this time was
    // started in vain (its starter died first) and ends.
    static constexpr int32_t FirstClientWaitMs = 30000;
    // How long a main program that went away may take to let go of the channel.
    static constexpr int32_t ClientEndWaitMs = 1000;
    // How long a request to end waits for a connected main program to let go.
    // A session's end asks every process of the user to end at once, and the
    // main program still reads every block to keep the show.
    static constexpr int32_t StopWaitMs = 60000;

    TMemholdFrm() = default;
    ~TMemholdFrm();
    TMemholdFrm(const TMemholdFrm&) = delete;
    TMemholdFrm& operator=(const TMemholdFrm&) = delete;

    // Raises when the window or the channel cannot be made. Token is the
    // window token the client handed over, empty when started by hand.
    void FormCreate(const std::string& Argument, const std::string& Token = {});
    void FormDestroy();
    // The message loop; returns when the main program closes the window or
    // goes away, or when none connects within FirstClientWait. When StopFd
    // (if not -1) becomes readable it returns at once without a main
    // program, else once the main program lets go, at the latest after StopWait.
    TMessageWindow::TLoopEnd Run(int StopFd, int32_t FirstClientWait = FirstClientWaitMs,
                                 int32_t StopWait = StopWaitMs);

    const std::string& Caption() const { return FCaption; }
    size_t BlockCount() const { return FDataList.Count(); }

    void WMMemMap(const TWindowMessage& Msg);
    void DataClear(TMemMapServer& Sender);
    void DataRead(TMemMapServer& Sender, std::vector<uint8_t>& AData);
    void DataWrite(TMemMapServer& Sender, std::vector<uint8_t>& AData);
    void DataFree(TMemMapServer& Sender);

private:
    void ReadBatch(TMemMapServer& Sender);
    void WriteBatch(TMemMapServer& Sender);

    std::string FCaption = "MemholdFrm";
    std::unique_ptr<TMessageWindow> FWindow;
    std::unique_ptr<TMemMapServer> FMap;
    TBlockList FDataList;
};

// Anonymous memory of Size bytes that starts on a huge-page boundary and asks
// for huge pages; the store's regions are taken so. Released with munmap.
uint8_t* TakeRegion(size_t Size);

}  // namespace glimora
