#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FrameTestUtil.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/StreamDecorators.h"
#include "platform/SysUtils.h"

using namespace glimora;
using namespace glimora::test;

namespace {

class CompressedSection : public ::testing::Test {
protected:
    TListFactoryScope lists;

    // n frames of h x w, pattern seeds 0 .. n-1.
    static void AddPatterns(TSection& s, int n, int h, int w)
    {
        for (int i = 0; i < n; ++i)
            s.AddFrame(Pattern(h, w, i).release());
    }
    static uint8_t First(TSection& s, int i) { return s.GetFrame(i)->Bits[0]; }
};

// A frame that counts its destruction.
struct TCountedFrame : TFrameData {
    int* Destroyed;
    TCountedFrame(int h, int w, int* d) : TFrameData(h, w), Destroyed(d) {}
    ~TCountedFrame() override { ++*Destroyed; }
};

Bytes Saved(TSection& s)
{
    TMemoryStream m;
    s.SaveToStream(m);
    return StreamBytes(m);
}

}  // namespace

TEST_F(CompressedSection, ANewSectionIsKindFiveWithAOneByOneWorkingFrame)
{
    TSectionCompress s;
    EXPECT_EQ(s.CodecKind, 5);
    EXPECT_EQ(s.CompressType, 2);
    EXPECT_EQ(s.SavedKind, 5);
    EXPECT_EQ(s.KeyFrameInterval, 1);
    ASSERT_NE(s.Codec, nullptr);
    EXPECT_EQ(s.WorkFrame->Width, 1);
    EXPECT_EQ(s.WorkFrame->SourceRecord, nullptr);
}

TEST_F(CompressedSection, CodecKindsAndTheirCompressTypes)
{
    TSectionCompress s;
    s.SetCodecKind(8);
    EXPECT_EQ(s.CodecKind, 5);
    s.SetCodecKind(7);
    EXPECT_EQ(s.CodecKind, 5);
    s.SetCodecKind(4);
    EXPECT_EQ(s.CompressType, 1);
    s.SetCodecKind(1);
    EXPECT_EQ(s.CompressType, 0);
    EXPECT_NE(dynamic_cast<TBGBFrameDataCompress*>(s.Codec.get()), nullptr);
    s.SetCodecKind(2);
    EXPECT_EQ(s.Codec, nullptr);
    s.SetCodecKind(5);
    s.SetCodecKindEx(6);
    EXPECT_EQ(s.CodecKind, 6);
    EXPECT_TRUE(s.KindIsTemporary);
    s.RestoreCodecKind();
    EXPECT_EQ(s.CodecKind, 5);
}

TEST_F(CompressedSection, TheWorkingFrameIsDecodedOnceAndKeepsChanges)
{
    TSectionCompress s;
    AddPatterns(s, 6, 43, 64);
    TFrameData* f = s.GetFrame(3);
    EXPECT_EQ(f, s.WorkFrame.get());
    EXPECT_FALSE(f->Modified);
    f->SetPixelColor(0, 0, RGB(1, 2, 250));
    EXPECT_EQ(s.GetFrame(3), f);
    EXPECT_EQ(f->GetPixelRGB(0, 0).B, 250);
    s.GetFrame(4);
    EXPECT_EQ(s.GetFrame(3)->GetPixelRGB(0, 0).B, 250);
    EXPECT_EQ(s.GetFrame(3)->GetPixelRGB(0, 1), Pattern(43, 64, 3)->GetPixelRGB(0, 1));
}

TEST_F(CompressedSection, ChangedAndDropWorkFrameDropTheEditWithoutWritingBack)
{
    for (void (TSection::*drop)() : {&TSection::Changed, &TSection::DropWorkFrame}) {
        TSectionCompress s;
        AddPatterns(s, 6, 43, 64);
        s.GetFrame(3)->SetPixelColor(0, 0, RGB(1, 2, 250));
        (s.*drop)();
        // Asking for the same frame again decodes it afresh.
        EXPECT_EQ(BitsOf(*s.GetFrame(3)), BitsOf(*Pattern(43, 64, 3)));
        s.GetFrame(4);
        EXPECT_EQ(BitsOf(*s.GetFrame(3)), BitsOf(*Pattern(43, 64, 3)));
    }
    // A plain section's frames are its own: dropping changes nothing.
    TSection plain;
    AddPatterns(plain, 2, 3, 4);
    plain.GetFrame(1)->SetPixelColor(0, 0, RGB(1, 2, 250));
    plain.DropWorkFrame();
    EXPECT_EQ(plain.GetFrame(1)->GetPixelRGB(0, 0).B, 250);
}

TEST_F(CompressedSection, PutAndCommitWriteBackAndAddDestroysOnlyWhatItOwns)
{
    TSectionCompress s;
    AddPatterns(s, 3, 43, 64);
    auto replacement = Pattern(43, 64, 40);
    s.PutFrame(1, replacement.get());
    EXPECT_EQ(replacement->Width, 64);  // stays the caller's
    s.CommitFrame();
    s.GetFrame(0);
    EXPECT_EQ(BitsOf(*s.GetFrame(1)), BitsOf(*replacement));

    int destroyed = 0;
    s.AddFrame(new TCountedFrame(43, 64, &destroyed));
    EXPECT_EQ(destroyed, 1);
    TCountedFrame kept(43, 64, &destroyed);
    std::unique_ptr<TObject> record(s.PrepareFrame(&kept));
    EXPECT_EQ(destroyed, 1);
    EXPECT_NE(dynamic_cast<TFrameDataCompress*>(record.get()), nullptr);
}

TEST_F(CompressedSection, ARefusedDeleteKeepsTheEdit)
{
    TSectionCompress s;
    AddPatterns(s, 3, 43, 64);
    s.GetFrame(1)->SetPixelColor(0, 0, RGB(9, 9, 9));
    s.DeleteRange(2, 5, true);  // does not fit: refused, but still fires the change event
    EXPECT_EQ(s.Count(), 3);
    s.Delete(0);  // another record goes; frame 1 (now 0) keeps its edit
    EXPECT_EQ(s.GetFrame(0)->GetPixelRGB(0, 0).R, 9);
    s.GetFrame(0)->SetPixelColor(0, 0, RGB(7, 7, 7));
    s.Delete(0);  // the working frame's own record goes: nothing to write into
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(BitsOf(*s.GetFrame(0)), BitsOf(*Pattern(43, 64, 2)));
}

TEST_F(CompressedSection, ACommitUsesTheCodecOfTheRecordsKind)
{
    TSectionCompress s;
    AddPatterns(s, 2, 43, 64);
    s.GetFrame(0)->SetPixelColor(0, 0, RGB(3, 4, 5));
    s.SetCodecKindEx(6);  // the frame sources switch while a kind-5 frame is open
    s.CommitFrame();
    s.RestoreCodecKind();
    EXPECT_EQ(s.GetRecord(0)->Kind, 5);
    s.GetFrame(1);
    auto want = Pattern(43, 64, 0);
    want->SetPixelColor(0, 0, RGB(3, 4, 5));
    EXPECT_EQ(BitsOf(*s.GetFrame(0)), BitsOf(*want));
}

TEST_F(CompressedSection, CloneAndAssignShareStoredBytes)
{
    TSectionCompress s;
    AddPatterns(s, 4, 43, 64);
    s.KeyFrameInterval = 3;
    s.SetCodecKind(4);
    s.SetCodecKind(5);
    std::unique_ptr<TSection> c(s.Clone());
    auto* cc = dynamic_cast<TSectionCompress*>(c.get());
    ASSERT_NE(cc, nullptr);
    ASSERT_EQ(cc->Count(), 4);
    EXPECT_EQ(cc->KeyFrameInterval, 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(cc->GetRecord(i), s.GetRecord(i));
        EXPECT_EQ(cc->GetRecord(i)->GetBlockKey(), s.GetRecord(i)->GetBlockKey());
        EXPECT_EQ(BitsOf(*cc->GetFrame(i)), BitsOf(*Pattern(43, 64, i)));
    }
    std::unique_ptr<TSection> e(s.CloneEmpty());
    EXPECT_EQ(e->Count(), 0);
    EXPECT_NE(dynamic_cast<TSectionCompress*>(e.get()), nullptr);
}

TEST_F(CompressedSection, ACloneCarriesAnEditStillInTheWorkingFrame)
{
    // The crash-recovery backup clones the show; an edit not yet written back
    // must be in the clone.
    TSectionCompress s;
    AddPatterns(s, 2, 4, 5);
    s.GetFrame(1)->SetPixelRGB(0, 0, TRGBBytes{1, 2, 3});
    std::unique_ptr<TSection> c(s.Clone());
    EXPECT_EQ(c->GetFrame(1)->GetPixelRGB(0, 0), (TRGBBytes{1, 2, 3}));
    TSectionCompress a;
    a.Assign(&s);
    EXPECT_EQ(a.GetFrame(1)->GetPixelRGB(0, 0), (TRGBBytes{1, 2, 3}));
}

TEST_F(CompressedSection, RepeatListsTheSameRecords)
{
    TSectionCompress s;
    AddPatterns(s, 3, 43, 64);
    std::unique_ptr<TSection> r(s.Repeat(2, true));
    auto* rc = dynamic_cast<TSectionCompress*>(r.get());
    ASSERT_NE(rc, nullptr);
    ASSERT_EQ(rc->Count(), 6);
    EXPECT_EQ(rc->GetRecord(0), s.GetRecord(2));
    EXPECT_EQ(rc->GetRecord(5), s.GetRecord(0));
    EXPECT_EQ(BitsOf(*rc->GetFrame(4)), BitsOf(*Pattern(43, 64, 1)));
    r->Clear();
}

TEST_F(CompressedSection, SectionInfoCarriesRecordSizesForLargeFrames)
{
    TSectionCompress s;
    AddPatterns(s, 2, 43, 64);
    std::unique_ptr<TSectionInfo> before(s.GetSectionInfo());
    EXPECT_EQ(before->Code, 9);  // the working frame is still 1 x 1
    s.GetFrame(0);
    std::unique_ptr<TSectionInfo> info(s.GetSectionInfo());
    EXPECT_EQ(info->Code, 26);
    EXPECT_EQ(info->CompressType, 2);
    EXPECT_EQ(info->FrameCount, 2);
    EXPECT_EQ(info->Sizes, (std::vector<int32_t>{s.GetRecord(0)->Size, s.GetRecord(1)->Size}));
}

TEST_F(CompressedSection, ALargeSectionWritesFormOneRecordByRecord)
{
    TSectionCompress s;
    s.SetFrameSize(64, 43);
    AddPatterns(s, 2, 43, 64);
    const Bytes b = Saved(s);
    const int32_t s0 = s.GetRecord(0)->Size, s1 = s.GetRecord(1)->Size;
    ASSERT_EQ(b.size(), size_t(4 + 4 + 17 + 4 + (1 + 11 + 4 + s0) + (1 + 11 + 4 + s1)));
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{1, 0, 0, 0, 17, 0, 0, 0}));
    // header: selected, compress type 2, 64, 43, pixel type, kind 5, interval 1
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 25),
              (Bytes{1, 2, 0, 64, 0, 0, 0, 43, 0, 0, 0, 0, 5, 1, 0, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 29), (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 41), (Bytes{5, 9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(int32_t(b[41] | b[42] << 8 | b[43] << 16 | b[44] << 24), s0);

    TSectionCompress back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(BitsOf(*back.GetFrame(1)), BitsOf(*Pattern(43, 64, 1)));
    EXPECT_EQ(back.GetRecord(1)->KeyFrameIndex, 1);
}

// A save through a buffered stream reads each record straight into the
// window when it fits: the bytes are those of the save into memory, with the
// records held in memory or in the store's file, in windows that hold
// several records, about one, or none; a record that cannot be read is
// written as zeros over whatever the window held there.
TEST_F(CompressedSection, SavingThroughAWindowGivesThePlainBytes)
{
    TSectionCompress s;
    s.SetFrameSize(64, 43);
    AddPatterns(s, 6, 43, 64);
    for (bool inFile : {false, true}) {
        if (inFile)
            GetBlockStore().Save();
        const Bytes plain = Saved(s);
        for (int32_t window : {1 << 20, 4096, 64}) {
            TMemoryStream m;
            {
                TBufferedStream bs(&m, false, window);
                s.SaveToStream(bs);
                bs.Flush();
            }
            EXPECT_EQ(StreamBytes(m), plain) << "window " << window << (inFile ? ", in the file" : "");
        }
    }

    // Nothing written: nothing to read, and no zeros in its place.
    TMemBlockRef unread = GetBlockStore().NewBlock();
    for (bool buffered : {true, false}) {
        TMemoryStream m;
        TBufferedStream bs(&m, false);
        TStream& target = buffered ? static_cast<TStream&>(bs) : m;
        EXPECT_THROW(WriteBlockToStream(unread, target, 100), EBlockLost) << buffered;
    }
}

TEST_F(CompressedSection, FormZeroIsReadAndWrittenBack)
{
    TSectionCompress s;
    s.SetFrameSize(64, 43);
    AddPatterns(s, 2, 43, 64);
    s.Version = 0;
    const Bytes b = Saved(s);
    const int32_t s0 = s.GetRecord(0)->Size, s1 = s.GetRecord(1)->Size;
    ASSERT_EQ(b.size(), size_t(4 + 4 + 17 + 4 + (4 + s0) + (4 + s1)));
    TSectionCompress back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    EXPECT_EQ(back.Version, 0u);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(BitsOf(*back.GetFrame(0)), BitsOf(*Pattern(43, 64, 0)));
    EXPECT_EQ(Saved(back), b);
}

TEST_F(CompressedSection, FormZeroWithRecordsItCannotDescribeIsWrittenAsFormOne)
{
    TSectionCompress s;
    s.SetFrameSize(64, 43);
    AddPatterns(s, 1, 43, 64);
    s.SetCodecKind(1);
    AddPatterns(s, 1, 43, 64);
    s.Version = 0;
    const Bytes b = Saved(s);
    EXPECT_EQ(s.Version, 1u);
    TSectionCompress back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetRecord(1)->Kind, 1);
    EXPECT_EQ(BitsOf(*back.GetFrame(1)), BitsOf(*Pattern(43, 64, 0)));
}

// A packed run read back from a file gives its frames one at a time, in any
// order, and holds what its frames say it holds: a run that declares more or
// less (a file written into since may say anything) is refused whole.
TEST_F(CompressedSection, APackedRunGivesWhatItsFramesHoldAndNoMore)
{
    TSectionCompress s;
    s.SetFrameSize(40, 20);
    AddPatterns(s, 5, 20, 40);
    const Bytes b = Saved(s);
    const size_t head = 4 + 4 + 17 + 4;
    const uint32_t len = b[head] | b[head + 1] << 8 | b[head + 2] << 16 | uint32_t(b[head + 3]) << 24;
    const std::vector<uint8_t> run(b.begin() + head + 4, b.begin() + head + 4 + len);
    constexpr int64_t frame = 40 * 20 * 3;
    TPackedRun packed(run, 5, frame);
    for (int i : {0, 1, 4, 2, 2, 3}) {
        const uint8_t* got = packed.Frame(i);
        ASSERT_NE(got, nullptr) << i;
        EXPECT_EQ(Bytes(got, got + frame), BitsOf(*Pattern(20, 40, i))) << i;
    }
    EXPECT_EQ(packed.Frame(5), nullptr);
    EXPECT_EQ(packed.Frame(-1), nullptr);
    // Frames, frame bytes: what the records would say of the same run.
    for (auto [frames, bytes] : {std::pair<int32_t, int64_t>{4, frame}, {6, frame}, {1, 5 * frame}, {5, frame / 2}})
        EXPECT_THROW((void)TPackedRun(run, frames, bytes), EReadError) << frames << " x " << bytes;
}

// A run of many blocks, as a save packs it, and the frames it holds.
struct TManyBlockRun {
    static constexpr int64_t Frame = 40 * 20 * 3;
    static constexpr int32_t Count = 600;
    Bytes Run;
    static Bytes FrameOf(int32_t I)
    {
        Bytes f(static_cast<size_t>(Frame), 0);
        for (size_t j = 0; j < f.size(); ++j)
            f[j] = uint8_t((uint32_t(I) * 2654435761u + uint32_t(j) * 40503u) >> 11);
        return f;
    }
    TManyBlockRun()
    {
        TMemoryStream packed;
        {
            TCompressStream w(&packed, false);
            w.BlockSize = 262144;
            for (int32_t i = 0; i < Count; ++i)
                w.WriteBuffer(FrameOf(i).data(), Frame);
            w.Flush();
        }
        Run.assign(packed.Memory(), packed.Memory() + packed.Size());
    }
};

// Frames asked for back to front (a scene whose frames were reordered since
// the save) cost each block about once, not the whole run before each frame.
TEST_F(CompressedSection, APackedRunReadBackwardsUnpacksEachBlockAboutOnce)
{
    const TManyBlockRun m;
    TPackedRun run(m.Run, m.Count, m.Frame);
    for (int32_t i = m.Count - 1; i >= 0; --i) {
        const uint8_t* got = run.Frame(i);
        ASSERT_NE(got, nullptr) << i;
        ASSERT_EQ(Bytes(got, got + m.Frame), TManyBlockRun::FrameOf(i)) << i;
    }
    EXPECT_LE(run.Unpacked(), 2 * m.Count * m.Frame);
}

// A damaged block costs the frames it holds: those of the blocks after it
// come back as the save put them, and asking again costs nothing more.
TEST_F(CompressedSection, ADamagedBlockOfAPackedRunCostsOnlyItsOwnFrames)
{
    TManyBlockRun m;
    uint32_t first = 0;
    std::memcpy(&first, m.Run.data(), 4);
    const size_t second = 4 + size_t(first);
    m.Run[second + 4 + 4 + 100] ^= 0x5a;  // past length and checksum
    TPackedRun run(m.Run, m.Count, m.Frame);
    const int64_t block = 262144;
    int32_t lost = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 0; i < m.Count; ++i) {
            const int64_t from = i * m.Frame, to = from + m.Frame;
            const uint8_t* got = run.Frame(i);
            if (to > block && from < 2 * block) {
                EXPECT_EQ(got, nullptr) << i;
                lost += pass == 0;
                continue;
            }
            ASSERT_NE(got, nullptr) << i;
            EXPECT_EQ(Bytes(got, got + m.Frame), TManyBlockRun::FrameOf(i)) << i;
        }
    EXPECT_GT(lost, 100);
    EXPECT_LT(lost, 120);
    EXPECT_LE(run.Unpacked(), 2 * m.Count * m.Frame);
}

TEST_F(CompressedSection, ASmallSectionIsOneCompressedBlockStream)
{
    TSectionCompress s;
    s.SetFrameSize(40, 20);
    AddPatterns(s, 5, 20, 40);
    const Bytes b = Saved(s);
    const size_t head = 4 + 4 + 17 + 4;
    const uint32_t len = b[head] | b[head + 1] << 8 | b[head + 2] << 16 | uint32_t(b[head + 3]) << 24;
    ASSERT_EQ(b.size(), head + 4 + len);
    // The block stream decodes to the five frames' stored bytes, in order.
    TReadOnlyMemoryStream packed(b.data() + head + 4, len);
    TCompressStream frames(&packed, false);
    frames.BlockSize = 262144;
    for (int i = 0; i < 5; ++i) {
        Bytes got(40 * 20 * 3);
        frames.ReadBuffer(got.data(), int64_t(got.size()));
        EXPECT_EQ(got, BitsOf(*Pattern(20, 40, i))) << i;
    }
    // Loaded back, the frames are encoded with the header's kind.
    Bytes k1 = b;
    k1[8 + 12] = 1;
    TSectionCompress back;
    TReadOnlyMemoryStream in(k1.data(), int64_t(k1.size()));
    back.LoadFromStream(in);
    ASSERT_EQ(back.Count(), 5);
    EXPECT_EQ(back.GetRecord(0)->Kind, 1);
    EXPECT_EQ(BitsOf(*back.GetFrame(4)), BitsOf(*Pattern(20, 40, 4)));
}

TEST_F(CompressedSection, FramesOfAnotherSizeAreSavedFittedToTheSection)
{
    for (auto [h, w] : {std::pair{43, 64}, {20, 40}}) {
        TSectionCompress s;
        AddPatterns(s, 2, h, w);
        s.SetFrameSize(w + 2, h + 1);
        const Bytes b = Saved(s);
        TSectionCompress back;
        TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
        back.LoadFromStream(in);
        ASSERT_EQ(back.Count(), 2);
        TFrameData* f = back.GetFrame(1);
        ASSERT_EQ(f->Width, w + 2);
        ASSERT_EQ(f->Height, h + 1);
        EXPECT_EQ(f->GetPixelRGB(h - 1, w - 1), Pattern(h, w, 1)->GetPixelRGB(h - 1, w - 1));
        EXPECT_EQ(f->GetPixelRGB(h, w + 1), (TRGBBytes{0, 0, 0}));
    }
}

TEST_F(CompressedSection, DamagedStreamsRaiseAndLeaveTheSectionAsItWas)
{
    TSectionCompress good;
    good.SetFrameSize(64, 43);
    AddPatterns(good, 2, 43, 64);
    const Bytes large = Saved(good);
    TSectionCompress goodSmall;
    goodSmall.SetFrameSize(40, 20);
    AddPatterns(goodSmall, 2, 20, 40);
    const Bytes small = Saved(goodSmall);

    auto patched = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
        std::copy(v.begin(), v.end(), b.begin() + at);
        return b;
    };
    const size_t countAt = 4 + 4 + 17;
    struct Case {
        Bytes b;
        const char* says = nullptr;  // part of the message, where it is the point
    } cases[] = {
        {patched(large, 0, {2})},                         // unknown section version
        {patched(large, 29, {3})},                        // record kind without a codec
        {patched(large, 29, {200})},                      // unknown record kind
        {patched(large, 8 + 12, {7})},                    // codec kind without a codec in the header
        {patched(large, 25, {0xFF, 0xFF, 0xFF, 0x7F})},   // frame count beyond the stream
        {patched(large, 41, {0xFF, 0xFF, 0xFF, 0x0F})},   // payload size beyond the stream
        {patched(large, 30, {0xFF, 0x7F})},               // record extension beyond the stream
        {patched(large, 11, {0xFF, 0xFF, 0xFF, 0xFF})},   // negative frame width
        {patched(large, 4, {0x00, 0x10, 0x00, 0x00})},    // header length beyond the stream
        {Bytes(large.begin(), large.end() - 1)},          // truncated payload
        {Bytes(large.begin(), large.begin() + 27)},       // truncated count
        {Bytes(small.begin(), small.end() - 3)},          // truncated block stream
        {patched(small, small.size() - 1, {0x55})},       // damaged block record
        // More frames than the block stream declares bytes for: refused as
        // a count before a single frame is made, however large the count.
        {patched(small, countAt, {3, 0, 0, 0}), "Invalid frame count 3"},
        {patched(small, countAt, {0xFF, 0xFF, 0xFF, 0x7F}), "Invalid frame count 2147483647"},
    };
    int i = 0;
    for (const Case& c : cases) {
        TSectionCompress s;
        AddPatterns(s, 1, 43, 64);
        s.SetFrameSize(10, 8);
        s.GetFrame(0)->SetPixelColor(0, 0, RGB(4, 5, 6));
        TReadOnlyMemoryStream in(c.b.data(), int64_t(c.b.size()));
        try {
            s.LoadFromStream(in);
            ADD_FAILURE() << i << " loaded";
        } catch (const EReadError& e) {
            if (c.says != nullptr) {
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << i << ": " << e.what();
            }
        }
        EXPECT_EQ(s.Count(), 1) << i;
        EXPECT_EQ(s.FrameWidth, 10) << i;
        EXPECT_EQ(s.FrameHeight, 8) << i;
        EXPECT_EQ(s.Version, 1u) << i;
        EXPECT_EQ(s.CodecKind, 5) << i;
        EXPECT_EQ(s.GetFrame(0)->GetPixelRGB(0, 0).B, 6) << i;
        ++i;
    }
}

TEST_F(CompressedSection, RecordsOfKindZeroRefuseTheStream)
{
    TSectionCompress s;
    s.SetFrameSize(64, 43);
    AddPatterns(s, 2, 43, 64);
    Bytes b = Saved(s);
    b[29] = 0;
    TSectionCompress back;
    AddPatterns(back, 1, 43, 64);
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    try {
        back.LoadFromStream(in);
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown frame record kind 0"), std::string::npos) << e.what();
    }
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(BitsOf(*back.GetFrame(0)), BitsOf(*Pattern(43, 64, 0)));
}

TEST_F(CompressedSection, PasteAndDrawWorkThroughTheWorkingFrame)
{
    TSectionCompress s, src;
    AddPatterns(s, 2, 43, 64);
    AddPatterns(src, 2, 43, 64);
    s.PasteFrames(0, &src, false);
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(s.GetRecord(1)->Kind, 5);
    s.DrawSection(&src, {0, 0, 64, 43}, 3, 1, 0, false, 0, 0);
    ASSERT_EQ(s.Count(), 5);
    EXPECT_EQ(BitsOf(*s.GetFrame(4)), BitsOf(*Pattern(43, 64, 1)));
}
