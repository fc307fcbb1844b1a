/*
 * Puts and reads the program's clipboard block. The block is an 8-byte header, holding a 16-bit
 * kind, a zero 16-bit word and a 32-bit payload length in host byte order, followed by the
 * payload. Writers build the block with MakeClipbrdBlock and hand it to the clipboard. Readers go
 * through ClipboardBlock, which drops blocks ClipbrdPayloadLength rejects, then match the kind and
 * wrap the block in a stream that reads its payload in place.
 */
#include "controls/ClipbrdEx.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>

namespace glimora {

const QString ClipbrdExFormat = QStringLiteral("application/x-glimora-clip-block");

namespace {

constexpr int HeaderSize = 8;

uint16_t KindOf(const QByteArray& Block)
{
    uint16_t kind;
    // Reads the first two bytes. It is called only on blocks that ClipbrdPayloadLength accepted,
    // which are at least 8 bytes long.
    std::memcpy(&kind, Block.constData(), sizeof kind);
    return kind;
}

// The clipboard's block when it holds a well-formed one; empty otherwise.
QByteArray ClipboardBlock()
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    if (!md || !md->hasFormat(ClipbrdExFormat))
        return {};
    QByteArray block = md->data(ClipbrdExFormat);
    if (ClipbrdPayloadLength(block) < 0)
        return {};
    return block;
}

}  // namespace

// TClipbrdBytes is the first base, so Block is constructed before the stream base takes a pointer
// into it.
TclipbrdMemoryStream::TclipbrdMemoryStream(QByteArray ABlock)
    : TClipbrdBytes{std::move(ABlock)},
      TReadOnlyMemoryStream(Block.constData() + HeaderSize, ClipbrdPayloadLength(Block))
{
}

const uint8_t* TclipbrdMemoryStream::Memory() const
{
    return reinterpret_cast<const uint8_t*>(Block.constData()) + HeaderSize;
}

QByteArray MakeClipbrdBlock(uint16_t Kind, const void* Data, uint32_t Size)
{
    QByteArray block(qsizetype(Size) + HeaderSize, Qt::Uninitialized);
    char* p = block.data();
    uint16_t zero = 0;
    std::memcpy(p, &Kind, 2);
    std::memcpy(p + 2, &zero, 2);
    // Header layout: kind at offset 0, the zero word at 2, the length at 4, and the payload from
    // 8.
    std::memcpy(p + 4, &Size, 4);
    if (Size)
        std::memcpy(p + HeaderSize, Data, Size);
    return block;
}

int64_t ClipbrdPayloadLength(const QByteArray& Block)
{
    if (Block.size() < HeaderSize)
        return -1;
    uint32_t length;
    std::memcpy(&length, Block.constData() + 4, sizeof length);
    // Compared as int64 so nothing wraps. An 18-byte block claiming 12 bytes fails, since only 10
    // follow the header; trailing bytes beyond the length are accepted.
    if (int64_t(length) > int64_t(Block.size()) - HeaderSize)
        return -1;
    return length;
}

void PutClipbrdData(uint16_t Kind, const void* Data, uint32_t Size)
{
    QClipboard* cb = QGuiApplication::clipboard();
    // A nonzero size with no data is refused, and the clipboard is left alone.
    if (!cb || (Size && !Data))
        return;
    try {
        auto md = std::make_unique<QMimeData>();
        md->setData(ClipbrdExFormat, MakeClipbrdBlock(Kind, Data, Size));
        // The clipboard takes ownership on setMimeData. If setData throws first, the unique_ptr
        // frees the mime data.
        cb->setMimeData(md.release());
    } catch (...) {
        // Copying is a convenience: a block that cannot be made is not put.
    }
}

bool HasClipbrdData(uint16_t Kind)
{
    QByteArray block = ClipboardBlock();
    // The isEmpty check guards KindOf, since an invalid or absent block comes back empty.
    return !block.isEmpty() && KindOf(block) == Kind;
}

std::unique_ptr<TclipbrdMemoryStream> GetClipbrdStream(uint16_t Kind)
{
    QByteArray block = ClipboardBlock();
    if (block.isEmpty() || KindOf(block) != Kind)
        return nullptr;
    return std::make_unique<TclipbrdMemoryStream>(std::move(block));
}

}  // namespace glimora
