/*
 * Tests the custom clipboard block. The expected bytes put a four-byte little-endian kind first,
 * then a four-byte little-endian payload length, then the payload. Each kind is read back only
 * under its own kind. Other clipboard contents, and blocks whose header or length does not fit
 * their bytes, read as absent. A stream is expected to read the clipboard's bytes in place and to
 * refuse writes.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "controls/ClipbrdEx.h"

using namespace glimora;

namespace {

// Puts bytes under the block's format without going through PutClipbrdData, so the damaged cases
// can hand the readers any header they like.
void PutRaw(const QByteArray& Bytes)
{
    auto* md = new QMimeData;
    md->setData(ClipbrdExFormat, Bytes);
    QGuiApplication::clipboard()->setMimeData(md);
}

QByteArray Raw() { return QGuiApplication::clipboard()->mimeData()->data(ClipbrdExFormat); }

}  // namespace

TEST(Clipbrd, BlockBytesAreHeaderThenPayload)
{
    const char payload[] = {'\x10', '\x20', '\x30'};
    PutClipbrdData(ClipKindFrameData, payload, 3);
    EXPECT_EQ(Raw(), QByteArray("\x02\x00\x00\x00\x03\x00\x00\x00\x10\x20\x30", 11));

    auto s = GetClipbrdStream(ClipKindFrameData);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Size(), 3);
    EXPECT_EQ(s->ReadByte(), 0x10);
    // The stream reads the clipboard's own bytes, not a copy of them.
    EXPECT_EQ(s->Memory(), reinterpret_cast<const uint8_t*>(Raw().constData()) + 8);
    // The stream is read-only: a one-byte write is expected to report zero bytes written.
    EXPECT_EQ(s->Write("x", 1), 0);
}

TEST(Clipbrd, EmptyPayloadGivesAnEightByteBlockAndAnEmptyStream)
{
    PutClipbrdData(ClipKindLayoutPoints, nullptr, 0);
    // The header is still written in full, so an empty payload is a valid block rather than an
    // absent one.
    EXPECT_EQ(Raw(), QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00", 8));
    auto s = GetClipbrdStream(ClipKindLayoutPoints);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Size(), 0);
}

TEST(Clipbrd, KindsAreKeptApartAndOtherContentsMeanNoBlock)
{
    uint8_t b = 7;
    PutClipbrdData(ClipKindFrameData, &b, 1);
    EXPECT_TRUE(HasClipbrdData(ClipKindFrameData));
    EXPECT_FALSE(HasClipbrdData(ClipKindLayoutPoints));
    EXPECT_EQ(GetClipbrdStream(ClipKindLayoutPoints), nullptr);

    // Replacing the clipboard with plain text removes the block, so neither kind remains.
    QGuiApplication::clipboard()->setText(QStringLiteral("from another program"));
    EXPECT_FALSE(HasClipbrdData(ClipKindFrameData));
    EXPECT_FALSE(HasClipbrdData(ClipKindLayoutPoints));
    EXPECT_EQ(GetClipbrdStream(ClipKindFrameData), nullptr);
}

TEST(Clipbrd, DamagedBlocksCountAsAbsent)
{
    // In order: header cut short at three bytes, then at seven; a length of 5 with only 4 bytes
    // behind it; a length of FFFFFFFF, which must not wrap around into a small size; an exact fit;
    // and a fit with bytes left over.
    struct {
        QByteArray Bytes;
        bool Valid;
    } cases[] = {
        {QByteArray("\x02\x00\x00", 3), false},
        {QByteArray("\x02\x00\x00\x00\x00\x00\x00", 7), false},
        {QByteArray("\x02\x00\x00\x00\x05\x00\x00\x00\x01\x02\x03\x04", 12), false},
        {QByteArray("\x02\x00\x00\x00\xFF\xFF\xFF\xFF\x01", 9), false},
        {QByteArray("\x02\x00\x00\x00\x04\x00\x00\x00\x01\x02\x03\x04", 12), true},
        // Bytes past the stated length are not part of the payload.
        {QByteArray("\x02\x00\x00\x00\x01\x00\x00\x00\x01\x02", 10), true},
    };
    for (const auto& c : cases) {
        PutRaw(c.Bytes);
        EXPECT_EQ(HasClipbrdData(ClipKindFrameData), c.Valid) << c.Bytes.toHex().constData();
        auto s = GetClipbrdStream(ClipKindFrameData);
        EXPECT_EQ(s != nullptr, c.Valid);
        if (s) {
            // Every valid case puts 1 first in its payload. Reading past the stated length must
            // throw, which shows the trailing byte in the last case is not readable.
            std::vector<uint8_t> all(size_t(s->Size()));
            s->ReadBuffer(all.data(), s->Size());
            EXPECT_EQ(all.front(), 1);
            EXPECT_THROW(s->ReadByte(), EReadError);
        }
    }
}
