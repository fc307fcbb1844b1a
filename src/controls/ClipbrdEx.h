// The program's own clipboard block: copied lamp layouts and frame data go to
// the clipboard as {kind, 0, length, payload} under one private format, so
// they can be pasted into another running instance too.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "platform/Classes.h"

namespace glimora {

// The one format name every instance uses.
extern const QString ClipbrdExFormat;

inline constexpr uint16_t ClipKindLayoutPoints = 1;
inline constexpr uint16_t ClipKindFrameData = 2;

// Holds the clipboard's bytes so the stream can read them in place.
struct TClipbrdBytes {
    QByteArray Block;
};

// A read-only stream over the payload of a clipboard block, without a copy:
// it reads the very bytes the clipboard handed out. Writes are refused.
class TclipbrdMemoryStream : private TClipbrdBytes, public TReadOnlyMemoryStream {
public:
    // Block must be a valid block (see HasClipbrdData).
    explicit TclipbrdMemoryStream(QByteArray Block);
    const uint8_t* Memory() const;
    const QByteArray& BlockBytes() const { return Block; }
};

// The block bytes for a payload: kind, a zero word, the length, the payload.
QByteArray MakeClipbrdBlock(uint16_t Kind, const void* Data, uint32_t Size);
// The payload length of a well-formed block, or -1: a block shorter than its
// header or whose length runs past its end counts as no block.
int64_t ClipbrdPayloadLength(const QByteArray& Block);

// Replaces the clipboard's contents with one block. Never raises: on failure
// the clipboard is left as it was.
void PutClipbrdData(uint16_t Kind, const void* Data, uint32_t Size);
bool HasClipbrdData(uint16_t Kind);
// The payload of the clipboard's block of that kind, or nullptr.
std::unique_ptr<TclipbrdMemoryStream> GetClipbrdStream(uint16_t Kind);

}  // namespace glimora
