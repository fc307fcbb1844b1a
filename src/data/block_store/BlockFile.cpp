/*
 * Keeps many byte blocks back to back in one file, with an index of block end offsets after the
 * last block. The index is followed by a 16-byte trailer holding the index offset, a magic value
 * and two zeros. TBlockStream locks the file, loads the index with LoadIndex and appends blocks.
 * SaveIndex rewrites the index after the last block and runs from the destructor when anything
 * changed. GetBlockStream hands out a TScopedStream, a window over the shared file that seeks its
 * parent before each read or write, so several windows can share one file position.
 */
#include "data/block_store/BlockFile.h"

#include <sys/file.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace glimora {

// ------------------------------------------------------------- TScopedStream

TScopedStream::TScopedStream(TStream* Parent, int64_t Size) : FParent(Parent), FSize(Size)
{
    // The window starts wherever the parent stands when it is made, so the parent must be
    // positioned first; a negative position counts as 0.
    FBase = FParent ? std::max<int64_t>(0, FParent->Position()) : 0;
}

TScopedStream::TScopedStream(std::shared_ptr<TStream> Parent, int64_t Size) : TScopedStream(Parent.get(), Size)
{
    // This overload also holds the parent, keeping it alive as long as the window.
    FKeep = std::move(Parent);
}

int64_t TScopedStream::Clip(int64_t Count) const
{
    // A negative FSize means no limit; otherwise, with FSize 100 and FOffset 90, a request for 20
    // bytes is cut to 10.
    if (FSize >= 0 && FOffset + Count > FSize)
        Count = FSize - FOffset;
    return Count;
}

int64_t TScopedStream::Read(void* Buffer, int64_t Count)
{
    Count = Clip(Count);
    // The parent is re-seeked on every call because other users may have moved it.
    if (Count < 1 || !FParent || FParent->Seek(FBase + FOffset, soBeginning) != FBase + FOffset)
        return 0;
    int64_t n = std::max<int64_t>(0, FParent->Read(Buffer, Count));
    FOffset += n;
    return n;
}

int64_t TScopedStream::Write(const void* Buffer, int64_t Count)
{
    Count = Clip(Count);
    if (Count < 1 || !FParent || FParent->Seek(FBase + FOffset, soBeginning) != FBase + FOffset)
        return 0;
    int64_t n = std::max<int64_t>(0, FParent->Write(Buffer, Count));
    FOffset += n;
    return n;
}

int64_t TScopedStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t target;
    switch (Origin) {
    case soBeginning:
        target = Offset;
        break;
    case soCurrent:
        // Reports the position without touching the parent.
        if (Offset == 0)
            return FOffset;
        target = FOffset + Offset;
        break;
    case soEnd:
        if (FSize < 0)
            return -1;
        target = FSize + Offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || (FSize >= 0 && target > FSize) || !FParent)
        return -1;
    if (FParent->Seek(FBase + target, soBeginning) != FBase + target)
        return -1;
    FOffset = target;
    return target;
}

// -------------------------------------------------------------- TBlockStream

TBlockStream::TBlockStream(const std::string& FileName, bool ReadOnly) : FFileName(FileName), FReadOnly(ReadOnly)
{
    bool exists = FileExists(FileName);
    if (ReadOnly) {
        if (!exists)
            return;
        // A missing file opened read-only leaves FFile null and no blocks; every method checks for
        // that.
        FFile = std::make_shared<TFileStream>(FileName, fmOpenRead);
    } else {
        FFile = std::make_shared<TFileStream>(FileName, exists ? uint32_t(fmOpenReadWrite) : uint32_t(fmCreate));
        // A new file counts as modified, so the destructor writes an index for it.
        FModified = !exists;
    }
    // Readers share the file; a writer has it to itself.
    if (::flock(FFile->Handle(), (ReadOnly ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
        throw EFOpenError(SBlockFileInUse, "The file \"%s\" cannot be used to keep frames: the program already keeps frames in it", {FileName});
    LoadIndex();
}

TBlockStream::~TBlockStream()
{
    try {
        if (!FReadOnly && FModified)
            SaveIndex();
    } catch (const std::exception&) {
        // Nothing can be raised from here; SaveIndex reports to callers that ask.
    }
}

void TBlockStream::LoadIndex()
{
    FEnds.clear();
    if (!FFile)
        return;
    const int64_t size = FFile->Size();
    // Any failed check below leaves FEnds empty, so a damaged or foreign file reads as holding no
    // blocks.
    if (size < 17)
        return;
    uint32_t trailer[2];
    FFile->SetPosition(size - 16);
    if (FFile->Read(trailer, 8) != 8)
        return;
    const int64_t a = trailer[0];
    if (trailer[1] != BlockFileMagic || a < 1)
        return;
    // The index must sit exactly between the last block and the trailer.
    const int64_t indexBytes = size - 16 - a;
    if (indexBytes < 4 || (indexBytes - 4) % 4 != 0)
        return;
    uint32_t count = 0;
    FFile->SetPosition(a);
    if (FFile->Read(&count, 4) != 4 || int64_t(count) != (indexBytes - 4) / 4)
        return;
    std::vector<int32_t> ends(count);
    if (count > 0 && FFile->Read(ends.data(), int64_t(count) * 4) != int64_t(count) * 4)
        return;
    int32_t previous = 0;
    // Ends may not decrease, and the last one must equal the index offset, so the blocks fill the
    // file up to the index.
    for (int32_t e : ends) {
        if (e < previous)
            return;
        previous = e;
    }
    if (count == 0 || previous != a)
        return;
    FEnds = std::move(ends);
}

void TBlockStream::SaveIndex()
{
    if (FReadOnly || !FFile)
        return;
    // The index goes right after the last block, overwriting any older index or the bytes of
    // removed blocks, and SetSize cuts off what is left.
    const int32_t a = BlockEnd(Count() - 1);
    std::vector<uint32_t> tail;
    tail.reserve(FEnds.size() + 5);
    tail.push_back(uint32_t(FEnds.size()));
    for (int32_t e : FEnds)
        tail.push_back(uint32_t(e));
    tail.insert(tail.end(), {uint32_t(a), BlockFileMagic, 0u, 0u});
    FFile->SetPosition(a);
    FFile->WriteBuffer(tail.data(), int64_t(tail.size()) * 4);
    FFile->SetSize(int64_t(a) + int64_t(tail.size()) * 4);
    FModified = false;
    LoadIndex();
}

int32_t TBlockStream::BlockEnd(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return 0;
    return FEnds[size_t(Index)];
}

std::unique_ptr<TScopedStream> TBlockStream::GetBlockStream(int32_t Index)
{
    if (!FFile || Index < 0 || Index >= Count())
        return nullptr;
    // Block i spans from BlockEnd(i−1) to BlockEnd(i), and BlockEnd(-1) is 0, so block 0 starts at
    // offset 0.
    int32_t start = BlockEnd(Index - 1);
    // Must come before the window is made, because the window takes its base from this position.
    FFile->SetPosition(start);
    return std::make_unique<TScopedStream>(std::shared_ptr<TStream>(FFile), int64_t(BlockEnd(Index)) - start);
}

void TBlockStream::AddBlock(const std::vector<uint8_t>& Bytes)
{
    if (Bytes.size() > size_t(std::numeric_limits<int32_t>::max()))
        throw EWriteError(SBlockFileTooLarge, "The file that keeps frames is full: it holds at most 2 GiB of frames");
    AddBlock(Bytes.data(), int32_t(Bytes.size()));
}

void TBlockStream::AddBlock(const void* Data, int32_t Length)
{
    if (FReadOnly || !FFile)
        throw EWriteError(SBlockFileReadOnly, "The file \"%s\" that keeps frames can only be read: no more frames can be put in it", {FFileName});
    const int32_t start = BlockEnd(Count() - 1);
    // Offsets are 32-bit, so the end of the new block must stay within the int32_t range.
    if (Length < 0 || int64_t(start) + Length > std::numeric_limits<int32_t>::max())
        throw EWriteError(SBlockFileTooLarge, "The file that keeps frames is full: it holds at most 2 GiB of frames");
    FFile->SetPosition(start);
    FModified = true;  // the old index may be overwritten even if the write fails
    FFile->WriteBuffer(Data, Length);
    FEnds.push_back(start + Length);
}

void TBlockStream::AddBlockFromStream(TStream& Stream)
{
    const int64_t n = Stream.Size();
    if (n < 0 || int64_t(BlockEnd(Count() - 1)) + n > std::numeric_limits<int32_t>::max())
        throw EWriteError(SBlockFileTooLarge, "The file that keeps frames is full: it holds at most 2 GiB of frames");
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    Stream.ReadBuffer(bytes.data(), n);
    AddBlock(bytes);
}

void TBlockStream::RemoveLast()
{
    // The first block is never removed.
    if (Count() > 1) {
        FEnds.pop_back();
        FModified = true;
    }
}

// Checks lengths first and reads only the blocks whose length matches.
bool TBlockStream::ContainsBlock(const std::vector<uint8_t>& Bytes)
{
    if (!FFile)
        return false;
    std::vector<uint8_t> block;
    for (int32_t i = 0; i < Count(); ++i) {
        int32_t start = BlockEnd(i - 1);
        if (int64_t(BlockEnd(i)) - start != int64_t(Bytes.size()))
            continue;
        block.resize(Bytes.size());
        FFile->SetPosition(start);
        if (FFile->Read(block.data(), int64_t(block.size())) == int64_t(block.size()) && block == Bytes)
            return true;
    }
    return false;
}

}  // namespace glimora
