/*
 * Tests the kind-6 codec, which passes frames through an Xvid-based encoder and decoder and so is
 * lossy, judged by mean absolute difference instead of exact bytes. Frames with an odd side are
 * padded to multiples of four before encoding and cropped back afterwards. Every record is a key
 * frame, so each one decodes with a fresh codec in any order. A record may carry a stored size
 * that differs from its frame size: it is decoded at the stored size and scaled. Size mismatches
 * and empty records leave the target frame unchanged. A section switched to kind 6 encodes through
 * this codec and later restores its previous kind.
 */
#include <gtest/gtest.h>

#include "FrameTestUtil.h"
#include "data/frames/FrameDataCompress.h"
#include "data/codecs/IPFrameDataCompress.h"

using namespace glimora;
using namespace glimora::test;

namespace {

std::unique_ptr<TFrameDataCompress> EncodeWith(TCustomDataCompress& Codec, TFrameData& Frame)
{
    // Records are created as kind 6 so that they match this codec.
    auto r = std::make_unique<TFrameDataCompress>(6);
    r->SetSize(Frame.Height, Frame.Width);
    Codec.Compress(&Frame, r.get());
    return r;
}

}  // namespace

TEST(IPFrameCodec, FramesWithAnOddSideAreCodedAtMultiplesOfFour)
{
    struct Case {
        int w, h, pw, ph;
    } cases[] = {{30, 20, 30, 20}, {31, 20, 32, 20}, {31, 21, 32, 24}, {6, 9, 8, 12}, {2, 2, 2, 2}, {11, 3, 12, 4}};
    for (const Case& c : cases) {
        int32_t w = c.w, h = c.h;
        TIPFrameDataCompress::PaddedSize(w, h);
        EXPECT_EQ(w, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.ph) << c.w << "x" << c.h;
        TIPFrameDataCompress codec;
        auto f = Pattern(c.h, c.w, 1);
        auto r = EncodeWith(codec, *f);
        // The encoder is initialised at the padded size, not at the frame size.
        EXPECT_EQ(codec.Encoder->Width(), c.pw);
        EXPECT_EQ(codec.Encoder->Height(), c.ph);
    }
}

TEST(IPFrameCodec, EveryRecordIsAKeyFrameAndPaddingNeverReachesTheFrame)
{
    TIPFrameDataCompress codec;
    std::vector<std::unique_ptr<TFrameDataCompress>> records;
    for (int i = 0; i < 3; ++i) {
        auto f = Pattern(21, 31, i * 5);
        records.push_back(EncodeWith(codec, *f));
        EXPECT_TRUE(records.back()->KeyFrame) << i;
        EXPECT_GT(records.back()->Size, 0);
    }
    // Decoding in reverse order, each with a fresh codec, shows that no record depends on an
    // earlier one.
    for (int i = 2; i >= 0; --i) {
        TIPFrameDataCompress fresh;
        TFrameData out(21, 31);
        out.Modified = true;
        fresh.Decompress(&out, records[size_t(i)].get());
        EXPECT_EQ(out.Width, 31);
        EXPECT_EQ(out.Height, 21);
        EXPECT_FALSE(out.Modified);
        // Although 31x21 is coded at 32x24, the output keeps the frame's size and only the visible
        // pixels are compared.
        EXPECT_LT(MeanAbsDiff(out, *Pattern(21, 31, i * 5)), 6.0) << i;
    }
}

TEST(IPFrameCodec, NoisyTinyFramesStayInBounds)
{
    for (auto [h, w] : {std::pair{2, 2}, {3, 11}, {1, 1}, {5, 1}}) {
        TIPFrameDataCompress codec;
        auto f = Noise(h, w, uint32_t(h * 31 + w));
        auto r = EncodeWith(codec, *f);
        EXPECT_GT(r->Size, 0);
        // Noise on tiny frames is the worst case for size, and it must still fit within the
        // encoder's output buffer.
        EXPECT_LE(r->Size, codec.Encoder->OutputCapacity());
        TFrameData out(h, w);
        codec.Decompress(&out, r.get());
        EXPECT_EQ(out.Width, w);
    }
}

TEST(IPFrameCodec, AStoredSizeIsDecodedAtThatSizeAndScaled)
{
    TIPFrameDataCompress codec;
    auto big = Pattern(48, 64, 2);
    auto r = EncodeWith(codec, *big);
    r->StoredWidth = 64;
    r->StoredHeight = 48;
    // The record's frame size is half the stored 64x48, which forces the decode-then-scale path.
    r->SetSize(24, 32);
    TFrameData out(24, 32);
    out.Modified = true;
    codec.Decompress(&out, r.get());
    // Both the decoder and the intermediate bitmap work at the stored width, not at the output's
    // 32.
    EXPECT_EQ(codec.Decoder->Width(), 64);
    EXPECT_EQ(codec.StoredBitmap->Width(), 64);
    ASSERT_EQ(out.Width, 32);
    ASSERT_EQ(out.Height, 24);
    EXPECT_FALSE(out.Modified);
    // Nearest scaling by two takes every second pixel.
    const TRGBBytes got = out.GetPixelRGB(10, 12), want = big->GetPixelRGB(20, 24);
    // The tolerance allows for lossy coding.
    EXPECT_NEAR(got.B, want.B, 12);
    EXPECT_NEAR(got.G, want.G, 12);
}

TEST(IPFrameCodec, MissingOrMismatchedBytesLeaveTheFrameAsItWas)
{
    TIPFrameDataCompress codec;
    auto f = Pattern(48, 64, 2);
    auto r = EncodeWith(codec, *f);
    // A record claiming another size would make the decoder write past the frame.
    r->SetSize(16, 16);
    auto small = Pattern(16, 16, 7);
    codec.Decompress(small.get(), r.get());
    EXPECT_EQ(BitsOf(*small), BitsOf(*Pattern(16, 16, 7)));
    // So would a stored size that the bitstream does not carry.
    r->StoredWidth = 16;
    r->StoredHeight = 16;
    codec.Decompress(small.get(), r.get());
    EXPECT_EQ(BitsOf(*small), BitsOf(*Pattern(16, 16, 7)));
    r->StoredWidth = 100000;
    codec.Decompress(small.get(), r.get());
    EXPECT_EQ(BitsOf(*small), BitsOf(*Pattern(16, 16, 7)));
    // A fresh kind-6 record has no payload at all.
    TFrameDataCompress empty(6);
    empty.SetSize(16, 16);
    codec.Decompress(small.get(), &empty);
    EXPECT_EQ(BitsOf(*small), BitsOf(*Pattern(16, 16, 7)));
}

TEST(IPFrameCodec, ASectionSwitchedToKindSixEncodesThroughIt)
{
    TListFactoryScope lists;
    TSectionCompress s;
    // Switches the section's codec to kind 6 until RestoreCodecKind returns it to kind 5.
    s.SetCodecKindEx(6);
    for (int i = 0; i < 3; ++i)
        s.AddFrame(Pattern(21, 31, i).release());
    s.RestoreCodecKind();
    s.AddFrame(Pattern(21, 31, 9).release());
    EXPECT_EQ(s.GetRecord(0)->Kind, 6);
    EXPECT_EQ(s.GetRecord(3)->Kind, 5);
    // Reading frame 1 decodes a kind-6 record and leaves the section's CodecKind at 6.
    EXPECT_LT(MeanAbsDiff(*s.GetFrame(1), *Pattern(21, 31, 1)), 6.0);
    EXPECT_EQ(s.CodecKind, 6);  // decoding follows the record's kind
    // Frame 3 is a kind-5 record, so it decodes exactly and switches CodecKind back to 5.
    EXPECT_EQ(BitsOf(*s.GetFrame(3)), BitsOf(*Pattern(21, 31, 9)));
    EXPECT_EQ(s.CodecKind, 5);
}
