/*
 * Tests the frame-record codecs chosen by a record's kind byte (1, 4, 5 and 8 here), from the kind
 * table through encoding, decoding, cloning, header extensions and stream transfer. Each test
 * builds a patterned frame, encodes it into a TFrameDataCompress with a codec, then reads the
 * stored block back or decodes it into another frame. The helpers copy the per-section sequence:
 * size the record first, then compress into it. Decoding into a frame that does not match the
 * record, or from a record with no bytes, is expected to leave the frame untouched.
 */
#include <gtest/gtest.h>

#include "FrameTestUtil.h"
#include "data/codecs/BlockCodecs.h"
#include "data/frames/FrameDataCompress.h"
#include "data/codecs/IPFrameDataCompress.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Encodes Frame into a new record of Kind the way a section does.
std::unique_ptr<TFrameDataCompress> EncodeWith(TCustomDataCompress& Codec, TFrameData& Frame, uint8_t Kind)
{
    auto r = std::make_unique<TFrameDataCompress>(Kind);
    r->SetSize(Frame.Height, Frame.Width);
    Codec.Compress(&Frame, r.get());
    return r;
}

// Copies exactly Size bytes from the record's block, which is where kinds 4 and 5 keep their
// payload.
Bytes StoredBytes(const TFrameDataCompress& r)
{
    Bytes b;
    r.Block->ReadBytes(r.Size, b);
    return b;
}

}  // namespace

TEST(FrameCodecs, TheTableHoldsKindsOneFourFiveSixAndEight)
{
    // Indexed by kind 0 to 10: only kinds 1, 4, 5, 6 and 8 have a codec class.
    const bool has[] = {false, true, false, false, true, true, true, false, true, false, false};
    for (int k = 0; k <= 10; ++k)
        EXPECT_EQ(FrameCodecClass(uint8_t(k)) != nullptr, has[k]) << k;
    EXPECT_NE(dynamic_cast<TLZOFrameDataCompress*>(CreateFrameCodec(5).get()), nullptr);
    EXPECT_NE(dynamic_cast<TIPFrameDataCompress*>(CreateFrameCodec(8).get()), nullptr);
    // A kind outside the table yields no codec instead of throwing.
    EXPECT_EQ(CreateFrameCodec(255), nullptr);
}

TEST(FrameCodecs, ANewRecordIsKindFiveAndAKeyFrame)
{
    TFrameDataCompress r;
    EXPECT_EQ(r.Kind, 5);
    EXPECT_TRUE(r.KeyFrame);
    EXPECT_TRUE(r.OwnsData);
    EXPECT_TRUE(r.HasNoStoredSize());
    EXPECT_FALSE(r.GetBlockKey().Valid());
}

TEST(FrameCodecs, OnlyKindsFourAndFiveCompressAndOnlyAbove8192Bytes)
{
    struct Case {
        uint8_t kind;
        int h, w;
        bool needs;
    } cases[] = {{5, 42, 64, false}, {5, 43, 64, true}, {4, 43, 64, true}, {4, 1, 2730, false}, {5, 1, 2731, true},
                 {1, 480, 640, false}, {6, 480, 640, false}, {8, 480, 640, false}};
    for (const Case& c : cases) {
        TFrameDataCompress r(c.kind);
        r.SetSize(c.h, c.w);
        EXPECT_EQ(r.NeedsCompress(), c.needs) << int(c.kind) << " " << c.w << "x" << c.h;
    }
    TFrameDataCompress big;
    // 60000*60000*3 = 10.8e9 does not fit in 32 bits, so RawSize must compute in 64-bit
    // arithmetic.
    big.SetSize(60000, 60000);
    EXPECT_EQ(big.RawSize(), int64_t(60000) * 60000 * 3);
}

TEST(FrameCodecs, KindFiveStoresSmallFramesRawAndLargeOnesAsCheckedLZO)
{
    TLZOFrameDataCompress codec;
    auto small = Pattern(42, 64, 1);
    auto r = EncodeWith(codec, *small, 5);
    // 8064 is the raw size 42*64*3, so a frame under the threshold is stored byte for byte.
    EXPECT_EQ(r->Size, 8064);
    EXPECT_EQ(StoredBytes(*r), BitsOf(*small));

    auto large = Pattern(43, 64, 1);
    r = EncodeWith(codec, *large, 5);
    ASSERT_GT(r->Size, 4);
    // A compressed record must come out smaller than the raw 8256 bytes.
    EXPECT_LT(r->Size, 8256);
    const Bytes stored = StoredBytes(*r);
    int32_t n = 0;
    Bytes out;
    ASSERT_TRUE(LZODecodeChecked(stored.data(), int32_t(stored.size()), out, n));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), BitsOf(*large));
    // After compression the payload lives only in the block, and the record holds no separate Data
    // buffer.
    EXPECT_EQ(r->Data, nullptr);
}

TEST(FrameCodecs, EveryLosslessKindRoundTripsSmallAndLargeFrames)
{
    for (uint8_t kind : {1, 4, 5})
        for (auto [h, w] : {std::pair{2, 3}, {42, 64}, {43, 64}, {120, 160}}) {
            auto codec = CreateFrameCodec(kind);
            auto f = Pattern(h, w, kind);
            auto r = EncodeWith(*codec, *f, kind);
            TFrameData back(h, w);
            codec->Decompress(&back, r.get());
            EXPECT_EQ(BitsOf(back), BitsOf(*f)) << int(kind) << " " << w << "x" << h;
        }
}

TEST(FrameCodecs, ACloneSharesTheStoredBytes)
{
    TLZOFrameDataCompress codec;
    auto f = Pattern(43, 64, 3);
    auto r = EncodeWith(codec, *f, 5);
    // Odd stored sizes are set only to check that Clone copies them along with the block
    // reference.
    r->StoredWidth = 7;
    r->StoredHeight = 5;
    std::unique_ptr<TFrameDataCompress> c(r->Clone());
    EXPECT_EQ(c->GetBlockKey(), r->GetBlockKey());
    // The clone gets its own block object but the same block key, so both read identical stored
    // bytes.
    EXPECT_NE(c->Block, r->Block);
    EXPECT_EQ(c->Size, r->Size);
    EXPECT_EQ(c->StoredWidth, 7);
    EXPECT_EQ(StoredBytes(*c), StoredBytes(*r));

    TBGBFrameDataCompress raw;
    // Kind 1 keeps its bytes in Data instead of a block, and cloning it copies them into a new
    // buffer.
    auto k1 = EncodeWith(raw, *f, 1);
    std::unique_ptr<TFrameDataCompress> c1(k1->Clone());
    ASSERT_NE(c1->Data, nullptr);
    EXPECT_NE(c1->Data, k1->Data);
    EXPECT_EQ(Bytes(c1->Data, c1->Data + c1->Size), BitsOf(*f));
}

TEST(FrameCodecs, RecordExtensionReadsWhatItCarries)
{
    struct Case {
        Bytes in;
        bool key;
        int32_t sw, sh;
        int64_t left;
    } cases[] = {
        {{0x01, 0x00, 0x01}, true, 11, 22, 0},
        {{0x01, 0x00, 0x00}, false, 11, 22, 0},
        {{0x00, 0x00}, false, 11, 22, 0},
        {{0x09, 0x00, 0x01, 64, 0, 0, 0, 48, 0, 0, 0}, true, 64, 48, 0},
        {{0x0B, 0x00, 0x01, 64, 0, 0, 0, 48, 0, 0, 0, 0xEE, 0xEE, 0x77}, true, 64, 48, 1},
        {{0x05, 0x00, 0x01, 3, 0, 0, 0}, true, 3, 22, 0},
    };
    for (const Case& c : cases) {
        TFrameDataCompress r;
        r.KeyFrame = false;
        r.StoredWidth = 11;
        r.StoredHeight = 22;
        TReadOnlyMemoryStream s(c.in.data(), int64_t(c.in.size()));
        r.ReadHeader(s);
        EXPECT_EQ(r.KeyFrame, c.key) << int(c.in[0]);
        EXPECT_EQ(r.StoredWidth, c.sw) << int(c.in[0]);
        EXPECT_EQ(r.StoredHeight, c.sh) << int(c.in[0]);
        EXPECT_EQ(s.Remaining(), c.left) << int(c.in[0]);
    }
    TFrameDataCompress r;
    r.StoredWidth = 64;
    r.StoredHeight = -2;
    TMemoryStream out;
    r.WriteHeader(out);
    // The height of -2 is written as a signed 32-bit little-endian value, FE FF FF FF.
    EXPECT_EQ(StreamBytes(out), (Bytes{9, 0, 1, 64, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(FrameCodecs, AnExtensionLongerThanTheStreamIsAnError)
{
    // The declared extension length is larger than the three bytes available, so reading must fail
    // with EReadError instead of running past the end.
    const Bytes in{0x20, 0x00, 0x01};
    TReadOnlyMemoryStream s(in.data(), int64_t(in.size()));
    TFrameDataCompress r;
    EXPECT_THROW(r.ReadHeader(s), EReadError);
}

TEST(FrameCodecs, AnAlteredBlockLeavesTheFrameUntouched)
{
    TLZOFrameDataCompress codec;
    auto f = Pattern(43, 64, 5);
    auto r = EncodeWith(codec, *f, 5);
    Bytes stored = StoredBytes(*r);
    // Flipping one bit in the last byte is enough to make the checked LZO decode reject the block.
    stored.back() ^= 0x40;
    // Rewrites the block with the damaged bytes; the test only goes on if every byte was written.
    ASSERT_EQ(r->Block->Write(stored.data(), int32_t(stored.size())), int32_t(stored.size()));
    auto frame = Pattern(43, 64, 9);
    const Bytes before = BitsOf(*frame);
    codec.Decompress(frame.get(), r.get());
    EXPECT_EQ(BitsOf(*frame), before);
}

TEST(FrameCodecs, ARecordOfAnotherSizeOrWithoutBytesWritesNothing)
{
    TLZOFrameDataCompress lzo;
    TBGBFrameDataCompress raw;
    TZFrameDataCompress z;
    auto f = Pattern(43, 64, 5);
    for (TCustomDataCompress* codec : std::initializer_list<TCustomDataCompress*>{&lzo, &raw, &z}) {
        // Each codec is paired with its own kind: LZO with 5, raw with 1 and zlib-style with 4.
        auto r = EncodeWith(*codec, *f, codec == &lzo ? 5 : codec == &raw ? 1 : 4);
        // A 40x64 frame does not match the 43x64 record, so decoding into it must write nothing.
        auto other = Pattern(40, 64, 1);
        const Bytes before = BitsOf(*other);
        codec->Decompress(other.get(), r.get());
        EXPECT_EQ(BitsOf(*other), before);
        // A record that has the right size but was never compressed carries no payload.
        TFrameDataCompress empty(r->Kind);
        empty.SetSize(43, 64);
        auto same = Pattern(43, 64, 2);
        codec->Decompress(same.get(), &empty);
        EXPECT_EQ(BitsOf(*same), BitsOf(*Pattern(43, 64, 2)));
    }
}

TEST(FrameCodecs, RecordPayloadsTravelThroughStreams)
{
    for (uint8_t kind : {1, 4, 5}) {
        auto codec = CreateFrameCodec(kind);
        auto f = Pattern(43, 64, kind);
        auto r = EncodeWith(*codec, *f, kind);
        TMemoryStream s;
        r->SaveData(s);
        // SaveData writes exactly Size bytes, and LoadData relies on Size already being set to
        // read them back.
        EXPECT_EQ(s.Size(), r->Size);
        s.SetPosition(0);
        TFrameDataCompress back(kind);
        back.SetSize(43, 64);
        back.Size = r->Size;
        back.LoadData(s);
        TFrameData out(43, 64);
        codec->Decompress(&out, &back);
        EXPECT_EQ(BitsOf(out), BitsOf(*f)) << int(kind);
        // A payload size beyond the stream is refused before anything is read.
        s.SetPosition(0);
        TFrameDataCompress bad(kind);
        // One byte more than the stream holds is enough to trigger the refusal.
        bad.Size = r->Size + 1;
        EXPECT_THROW(bad.LoadData(s), EReadError);
        EXPECT_EQ(s.Position(), 0);
    }
}
