// Moving the payloads of frame records between the block store and streams.
#pragma once

#include <cstdint>

#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"

namespace glimora {

// Dest refers to Source's stored bytes through a handle of its own (made when
// Dest is nil). Nothing happens when Source is nil.
void CloneBlockInto(const TMemBlockRef& Source, TMemBlockRef& Dest);
// Writes Size bytes of Block to Stream; a block that cannot be read gives
// Size zero bytes, so the stream keeps its layout. Nothing for a nil block.
void WriteBlockToStream(const TMemBlockRef& Block, TStream& Stream, int32_t Size);
// Reads Size bytes from Stream and stores them through Block (made when nil).
void ReadBlockFromStream(TMemBlockRef& Block, TStream& Stream, int32_t Size);
// Record payloads always travel through the record's block.
bool UsesBlockStore();
// Stores Count bytes through Block, made on demand. A store that refuses them
// gets one more try with a new handle from the global store; when that fails
// too, EWriteError says why and Block keeps the bytes it had.
void WriteFrameBlock(TMemBlockRef& Block, const void* Data, int32_t Count);

}  // namespace glimora
