/*
 * Moves frame payloads between memory blocks and streams. CloneBlockInto copies block to block,
 * the stream routines move Size raw bytes out of or into a block, and WriteFrameBlock stores bytes
 * through the shared block store.
 */
#include "data/FrameDataCompress.h"

#include <vector>

namespace glimora {

// A null Source leaves Dest unchanged; an existing Dest is overwritten in place.
void CloneBlockInto(const TMemBlockRef& Source, TMemBlockRef& Dest)
{
    if (!Source)
        return;
    if (!Dest)
        Dest = Source->Clone();
    else
        Dest->CopyFrom(Source.get());
}

void WriteBlockToStream(const TMemBlockRef& Block, TStream& Stream, int32_t Size)
{
    if (!Block || Size <= 0)
        return;
    std::vector<uint8_t> bytes;
    Block->ReadBytes(Size, bytes);
    Stream.WriteBuffer(bytes.data(), Size);
}

void ReadBlockFromStream(TMemBlockRef& Block, TStream& Stream, int32_t Size)
{
    // A negative size or one past the stream's remaining bytes throws before the buffer is
    // allocated.
    if (Size < 0 || Size > Stream.Remaining())
        throw EReadError(Format("Invalid frame payload size %d", {Size}));
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    Stream.ReadBuffer(bytes.data(), Size);
    WriteFrameBlock(Block, bytes.data(), Size);
}

bool UsesBlockStore() { return true; }

void WriteFrameBlock(TMemBlockRef& Block, const void* Data, int32_t Count)
{
    TReallocEx& store = GetBlockStore();
    if (!Block)
        Block = store.NewBlock();
    // A write returning -1 is tried once more in a fresh block, which replaces Block only if it
    // accepts the bytes.
    if (Block && Block->Write(Data, Count) != -1)
        return;
    TMemBlockRef fresh = store.NewBlock();
    if (fresh && fresh->Write(Data, Count) != -1) {
        Block = std::move(fresh);
        return;
    }
    throw EWriteError(Format("The block store refused %d bytes of frame data: %s", {Count, store.LastError()}));
}

}  // namespace glimora
