// Block files: numbered byte blocks back to back, then an index of their end
// offsets and a 16-byte trailer. The clip libraries are block files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace glimora {

constexpr uint32_t BlockFileMagic = 0xFCAB0001;

// A read and write window of Size bytes over a parent stream, starting at the
// parent's position when the window is made. Each transfer first places the
// parent at the window's own position, so several windows over one file can
// be used in turn.
class TScopedStream : public TStream {
public:
    // The parent is not owned and must outlive the window.
    TScopedStream(TStream* Parent, int64_t Size);
    // The window keeps the parent alive.
    TScopedStream(std::shared_ptr<TStream> Parent, int64_t Size);

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    // Fails with -1 (changing nothing) for a target outside 0..Size.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(int64_t) override {}
    int64_t GetSize() override { return FSize; }

private:
    int64_t Clip(int64_t Count) const;

    std::shared_ptr<TStream> FKeep;
    TStream* FParent;
    int64_t FBase = 0;
    int64_t FOffset = 0;
    int64_t FSize;  // negative: no upper bound
};

class TBlockStream {
public:
    // Writable: opens the file, or creates it when it is missing, and holds
    // it exclusively. Read-only: opens an existing file shared with other
    // readers; a missing file gives a block file without file and blocks.
    // A file that is too short or whose trailer or index does not hold
    // together opens with no blocks and no message.
    TBlockStream(const std::string& FileName, bool ReadOnly);
    // Writes the index of a changed writable file. Errors cannot be raised
    // from here: callers that must know call SaveIndex first.
    ~TBlockStream();
    TBlockStream(const TBlockStream&) = delete;
    TBlockStream& operator=(const TBlockStream&) = delete;

    int32_t Count() const { return int32_t(FEnds.size()); }
    bool ReadOnly() const { return FReadOnly; }
    bool HasFile() const { return FFile != nullptr; }

    // The end offset of block Index; 0 outside 0..Count - 1.
    int32_t BlockEnd(int32_t Index) const;
    // A window over block Index, or null without a file or for an index
    // outside 0..Count - 1. The window keeps the file open.
    std::unique_ptr<TScopedStream> GetBlockStream(int32_t Index);
    // Appends a block over the old index; the new index is written by
    // SaveIndex. Raises EWriteError on a read-only block file, when the blocks
    // would pass 2^31 - 1 bytes, or when the file takes fewer bytes.
    void AddBlock(const std::vector<uint8_t>& Bytes);
    void AddBlock(const void* Data, int32_t Length);
    // Adds Stream.Size bytes read from the stream's position (EReadError when
    // fewer are there).
    void AddBlockFromStream(TStream& Stream);
    // Forgets the last block when there are at least two.
    void RemoveLast();
    bool ContainsBlock(const std::vector<uint8_t>& Bytes);

    void LoadIndex();
    // Writes index and trailer after the last block and cuts the file there,
    // so nothing of a longer earlier state survives behind it.
    void SaveIndex();

private:
    std::string FFileName;
    bool FReadOnly;
    bool FModified = false;
    std::shared_ptr<TFileStream> FFile;
    std::vector<int32_t> FEnds;
};

}  // namespace glimora
