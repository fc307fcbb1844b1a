/*
 * Tests TSection, an ordered set of frames held in the object list that CreateCObjectList supplies
 * through ObjectListFactory: inserting, repeating, pasting and drawing frames, saving and loading
 * streams, cloning and copying. The helpers build frames of one grey level and read a section back
 * as the level of pixel (0, 0) of each frame, so a string like "10 20 30" states the whole
 * expected order. The fixture installs the factory before each test and afterwards clears it
 * together with the LayerFrameSize callback, both global. Frames are constructed as
 * TFrameData(height, width), and the drawing tests trace each pixel that source, base and mode
 * produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

using namespace glimora;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the whole pixel buffer, ByteSize bytes from Bits, so frames can be compared byte for
// byte.
Bytes BitsOf(const TFrameData& f) { return Bytes(f.Bits, f.Bits + f.ByteSize()); }

// A w x h frame of one grey level.
TFrameData* Grey(int h, int w, uint8_t level)
{
    auto* f = new TFrameData(h, w);
    f->Fill(RGB(level, level, level));
    return f;
}

// Reads the B channel only; in the grey frames used here all three channels agree.
uint8_t Level(const TFrameData* f, int y = 0, int x = 0) { return f->GetPixelRGB(y, x).B; }

// The grey level of pixel (0, 0) of every frame, e.g. "10 20 30".
std::string Levels(TSection& s)
{
    std::string out;
    for (int i = 0; i < s.Count(); ++i)
        out += (i ? " " : "") + std::to_string(Level(s.GetFrame(i)));
    return out;
}

class Section : public ::testing::Test {
protected:
    // Each section built in a test gets its frame list from this factory.
    void SetUp() override { ObjectListFactory = CreateCObjectList; }
    void TearDown() override
    {
        ObjectListFactory = nullptr;
        // Two tests set LayerFrameSize; a callback left behind would size new frames in later
        // tests.
        LayerFrameSize = nullptr;
    }

    // n frames of w x h at grey levels first, first + step, ...
    static void AddGreys(TSection& s, int n, int h, int w, uint8_t first, uint8_t step = 10)
    {
        // The level is computed in uint8_t, so it wraps past 255.
        for (int i = 0; i < n; ++i)
            s.AddFrame(Grey(h, w, uint8_t(first + i * step)));
    }
};

}  // namespace

TEST_F(Section, ANewSectionHasOnlyItsBlankFrame)
{
    TSection s;
    EXPECT_EQ(s.Count(), 0);
    EXPECT_TRUE(s.Selected);
    EXPECT_EQ(s.Version, 1u);
    EXPECT_EQ(s.CompressType, 0);
    EXPECT_EQ(s.BlankFrame->Width, 1);
    EXPECT_EQ(s.BlankFrame->Height, 1);
    s.BlankFrame->Fill(clWhite);
    // SetFrameSize takes width then height. The white fill of the 1 x 1 blank does not survive:
    // the 4 x 3 blank from GetBlankFrame holds 4 * 3 * 3 = 36 bytes, all zero.
    s.SetFrameSize(4, 3);
    TFrameData* blank = s.GetBlankFrame();
    EXPECT_EQ(blank->Width, 4);
    EXPECT_EQ(blank->Height, 3);
    EXPECT_EQ(BitsOf(*blank), Bytes(36, 0));
}

TEST_F(Section, InsertFrameAfterTheEndAppends)
{
    // In a three-frame section, after 2 is the last index and 5 lies past it; both append.
    for (int after : {2, 5}) {
        TSection s;
        AddGreys(s, 3, 1, 1, 10);
        s.InsertFrameAfter(after, Grey(1, 1, 99));
        EXPECT_EQ(Levels(s), "10 20 30 99") << after;
    }
    TSection s;
    AddGreys(s, 3, 1, 1, 10);
    s.InsertFrameAfter(0, Grey(1, 1, 99));
    EXPECT_EQ(Levels(s), "10 99 20 30");
    EXPECT_EQ(Level(s.GetLastFrame()), 30);
    // With four frames index 4 is out of range, and an insert past Count raises too.
    EXPECT_THROW(s.GetFrame(4), EListError);
    EXPECT_THROW(s.InsertFrame(9, nullptr), EListError);
}

TEST_F(Section, RepeatListsReferencesInRounds)
{
    TSection s;
    AddGreys(s, 3, 1, 1, 10);
    // With true the rounds run backwards, and the result holds s's own frame pointers rather than
    // copies, so frame 2 appears at slots 0 and 3.
    std::unique_ptr<TSection> r(s.Repeat(2, true));
    EXPECT_EQ(Levels(*r), "30 20 10 30 20 10");
    EXPECT_EQ(r->GetFrame(0), s.GetFrame(2));
    EXPECT_EQ(r->GetFrame(3), s.GetFrame(2));
    r->Clear();
    std::unique_ptr<TSection> forward(s.Repeat(2, false));
    EXPECT_EQ(Levels(*forward), "10 20 30 10 20 30");
    std::unique_ptr<TSection> none(s.Repeat(0, false));
    EXPECT_EQ(none->Count(), 0);
    // forward is destroyed without Clear: its references never destroy s's frames
}

TEST_F(Section, PasteIntoAnEmptySectionCopiesTheSource)
{
    TSection src, s;
    AddGreys(src, 2, 1, 2, 10);
    // With nothing to draw over, the source frames are copied: the pointers differ while the bytes
    // match.
    s.PasteFrames(0, &src, false);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(Levels(s), "10 20");
    EXPECT_NE(s.GetFrame(0), src.GetFrame(0));
    EXPECT_EQ(BitsOf(*s.GetFrame(1)), BitsOf(*src.GetFrame(1)));
}

TEST_F(Section, PasteDrawsTheSourceOverFrameIndexAndInsertsAfterIt)
{
    TSection src, s;
    src.AddFrame(Grey(1, 1, 7));
    src.AddFrame(Grey(1, 1, 8));
    AddGreys(s, 3, 1, 2, 10);  // 2 wide: the pasted frames keep the base's second pixel
    int changes = 0;
    s.OnChange = [&](TObject*) { ++changes; };
    // The source frames are drawn over copies of frame 0 and inserted after it; being 1 x 1 they
    // cover only pixel (0, 0) of the 2-wide copies, which keep 10 at (0, 1). OnChange stays
    // silent.
    s.PasteFrames(0, &src, false);
    EXPECT_EQ(Levels(s), "10 7 8 20 30");
    EXPECT_EQ(Level(s.GetFrame(1), 0, 1), 10);
    EXPECT_EQ(changes, 0);
    // There is no frame 9, so the call raises and the count stays 5.
    EXPECT_THROW(s.PasteFrames(9, &src, false), EListError);  // no slot 9 to insert at
    EXPECT_EQ(s.Count(), 5);
}

TEST_F(Section, PasteWithOverlayLetsTheBaseShowThroughBlack)
{
    TSection src, s;
    auto* f = new TFrameData(1, 2);
    f->SetPixelColor(0, 1, RGB(1, 2, 3));
    src.AddFrame(f);
    s.AddFrame(Grey(1, 2, 50));
    // With overlay the black pixel at (0, 0) lets the base's 50 show through while (1, 2, 3) is
    // copied; the source frame's DrawMode is 0 again afterwards.
    s.PasteFrames(0, &src, true);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetFrame(1)->GetPixelColor(0, 0), RGB(50, 50, 50));
    EXPECT_EQ(s.GetFrame(1)->GetPixelColor(0, 1), RGB(1, 2, 3));
    EXPECT_EQ(f->DrawMode, 0);
    // The newest pasted frame again lands at slot 1; without overlay its black pixel overwrites
    // the 50.
    s.PasteFrames(0, &src, false);
    EXPECT_EQ(s.GetFrame(1)->GetPixelColor(0, 0), 0u);
}

// Five source frames drawn from frame 8 of a ten-frame section: two are drawn
// over, three appended, each appended frame starting as a copy of frame 9.
TEST_F(Section, DrawSectionBeyondTheEndAppendsCopiesOfTheLastFrame)
{
    TSection s, src;
    // Ten 1 x 3 frames at 10 to 100; frame 9's third pixel is marked so the test can see whether
    // it is kept.
    AddGreys(s, 10, 1, 3, 10);
    s.GetFrame(9)->SetPixelColor(0, 2, RGB(1, 2, 3));
    AddGreys(src, 5, 1, 2, 101, 1);
    const TRect r{0, 0, 2, 1};
    // Start 8, one round: source frames 0 and 1 go over frames 8 and 9, and the other three are
    // appended, giving 10 + 3 = 13.
    s.DrawSection(&src, r, 8, 1, 0, false, 0, 0);
    ASSERT_EQ(s.Count(), 13);
    EXPECT_EQ(Levels(s), "10 20 30 40 50 60 70 80 101 102 103 104 105");
    // Pixel (0, 1) of frame i holds 101 + i - 8, e.g. 105 at frame 12.
    for (int i = 9; i < 13; ++i)
        EXPECT_EQ(Level(s.GetFrame(i), 0, 1), 101 + i - 8) << i;
    for (int i = 10; i < 13; ++i)
        EXPECT_EQ(s.GetFrame(i)->Width, 2) << i;  // no owner: the size of the source frames
    // The rectangle covers columns 0 and 1 only, so frame 9 keeps its third pixel.
    EXPECT_EQ(s.GetFrame(9)->GetPixelColor(0, 2), RGB(1, 2, 3));

    // Mode 1 (lighter) shows what each appended frame started from: the last
    // frame as the drawing over left it.
    TSection t, src2;
    AddGreys(t, 2, 1, 1, 90);
    for (uint8_t level : {150, 105, 205})
        src2.AddFrame(Grey(1, 1, level));
    // t holds 90 and 100. Under mode 1 frame 1 becomes 150, the lighter of 100 and 150. The
    // appended frame starts from that 150, so against 105 it stays 150; started from 100 it would
    // read 105. The last becomes 205.
    t.DrawSection(&src2, {0, 0, 1, 1}, 1, 1, 0, false, 0, 1);
    EXPECT_EQ(Levels(t), "90 150 150 205");
}

TEST_F(Section, DrawSectionRoutinesAndTransparency)
{
    TSection s, src;
    AddGreys(s, 2, 1, 2, 50);
    auto* f = new TFrameData(1, 2);
    f->SetPixelColor(0, 0, RGB(9, 9, 9));
    src.AddFrame(f);
    src.AddFrame(Grey(1, 2, 77));
    // Routine 1 mirrors the frame: the 9 at column 0 moves to column 1, and the black that lands
    // at column 0 is transparent, so the base's 50 shows there.
    s.DrawSection(&src, {0, 0, 2, 1}, 0, 1, 1, true, clBlack, 0);  // mirrored, black transparent
    EXPECT_EQ(Level(s.GetFrame(0), 0, 0), 50);
    EXPECT_EQ(Level(s.GetFrame(0), 0, 1), 9);
    EXPECT_EQ(Levels(s), "50 77");
    TSection rev;
    AddGreys(rev, 2, 1, 2, 50);
    // Routine 3 takes the source in reverse, 77 then 9; two rounds over two frames draw over both
    // and append two more.
    rev.DrawSection(&src, {0, 0, 2, 1}, 0, 2, 3, false, 0, 0);  // routine 3: source order reversed
    EXPECT_EQ(Levels(rev), "77 9 77 9");
}

TEST_F(Section, DrawSectionScalesToTheRectangle)
{
    TSection s, src;
    s.AddFrame(Grey(2, 4, 0));
    auto* f = new TFrameData(1, 2);
    f->SetPixelColor(0, 0, RGB(10, 10, 10));
    f->SetPixelColor(0, 1, RGB(20, 20, 20));
    src.AddFrame(f);
    // The 1 x 2 source is stretched over the 4 x 2 rectangle, so each source pixel fills a 2 x 2
    // block: columns 0-1 take 10, columns 2-3 take 20.
    s.DrawSection(&src, {0, 0, 4, 2}, 0, 1, 0, false, 0, 0);
    const TFrameData* g = s.GetFrame(0);
    const int want[2][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Level(g, y, x), want[y][x]) << y << "," << x;
}

TEST_F(Section, NewFramesTakeTheOwningLayersSize)
{
    LayerFrameSize = [](const TFrameDataLayer*, int32_t& w, int32_t& h) { w = 3, h = 2; };
    int fakeLayer = 0;
    TSection s, src;
    // The callback ignores its layer argument; the address of a local only gives the section an
    // Owner, so the callback is consulted.
    s.Owner = reinterpret_cast<TFrameDataLayer*>(&fakeLayer);
    AddGreys(src, 2, 1, 1, 40);
    // The empty section gets two new 3 x 2 frames; the rectangle covers pixel (1, 1) alone, which
    // takes the source level, 50 in frame 1, while the rest stays 0.
    s.DrawSection(&src, {1, 1, 2, 2}, 0, 1, 0, false, 0, 0);
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.GetFrame(0)->Width, 3);
    EXPECT_EQ(s.GetFrame(0)->Height, 2);
    EXPECT_EQ(Level(s.GetFrame(1), 1, 1), 50);
    EXPECT_EQ(Level(s.GetFrame(1), 0, 0), 0);
}

TEST_F(Section, DrawSectionExBuildsFramesOverFrameIndex)
{
    LayerFrameSize = [](const TFrameDataLayer*, int32_t& w, int32_t& h) { w = 3, h = 1; };
    int fakeLayer = 0;
    TSection s, src;
    s.Owner = reinterpret_cast<TFrameDataLayer*>(&fakeLayer);
    AddGreys(s, 2, 1, 3, 50);
    auto* f = new TFrameData(1, 2);
    f->SetPixelColor(0, 0, RGB(1, 1, 1));
    f->SetPixelColor(0, 1, RGB(2, 2, 2));
    src.AddFrame(f);
    src.AddFrame(Grey(1, 2, 3));
    // Routine 1 mirrors 1,2 into columns 1-2 as 2,1. Two rounds of two source frames make four new
    // frames, each a copy of frame 0 with column 0 still 50, inserted after it; the 60 frame ends
    // up last, giving six.
    s.DrawSectionEx(&src, {1, 0, 3, 1}, 0, 2, 1);  // mirrored paste into columns 1-2, twice
    ASSERT_EQ(s.Count(), 6);
    std::string got;
    for (int i = 0; i < 6; ++i)
        for (int x = 0; x < 3; ++x)
            got += std::to_string(Level(s.GetFrame(i), 0, x)) + (x == 2 ? ";" : ",");
    EXPECT_EQ(got, "50,50,50;50,2,1;50,3,3;50,2,1;50,3,3;60,60,60;");
    TSection r;  // no owner: new frames take the source's size
    AddGreys(r, 1, 1, 2, 50);
    // Reversed, the 3 frame goes in before the 1 frame, both 2 x 1 like the source; the source
    // itself is left unchanged.
    r.DrawSectionEx(&src, {0, 0, 2, 1}, 0, 1, 3);  // routine 3: reversed order, plain paste
    EXPECT_EQ(Levels(r), "50 3 1");
    EXPECT_EQ(src.Count(), 2);
    EXPECT_EQ(Level(src.GetFrame(0)), 1);
}

TEST_F(Section, DrawingOutsideTheSectionOrFramesStaysInsideMemory)
{
    TSection src;
    AddGreys(src, 3, 2, 2, 10);
    // Rectangles wholly outside, partly outside, at the lowest int32 x and past the frames,
    // crossed with starts before, inside and past the section and with routines outside 0 to 3.
    const TRect rects[] = {{-3, -3, -1, -1}, {1, 1, 3, 3}, {INT32_MIN, 0, INT32_MIN + 2, 2}, {5, 5, 7, 7}};
    for (const TRect& r : rects)
        for (int start : {-5, 0, 1, 2, 9})
            for (int routine : {-1, 0, 1, 2, 3, 4, 8}) {
                TSection s;
                AddGreys(s, 2, 2, 2, 50);
                // DrawSection is expected to raise nothing for any of these; DrawSectionEx may
                // raise EListError only where the start has no frame or slot.
                s.DrawSection(&src, r, start, 1, routine, routine == 1, 0, routine);
                try {
                    s.DrawSectionEx(&src, r, start, 1, routine);
                } catch (const EListError&) {
                    EXPECT_TRUE(start < 0 || start > s.Count());  // no frame or slot there
                }
                // Neither call ever removes frames.
                EXPECT_GE(s.Count(), 2);
            }
    TSection s;
    AddGreys(s, 2, 2, 2, 50);
    // Start 9 on two frames appends all three source frames.
    s.DrawSection(&src, {0, 0, 2, 2}, 9, 1, 0, false, 0, 0);  // past the end: appended
    EXPECT_EQ(Levels(s), "50 60 10 20 30");
}

TEST_F(Section, PlainSectionStreamLayout)
{
    TSection s;
    s.SetFrameSize(2, 1);
    s.PixelType = ptRW;
    auto* a = new TFrameData(1, 2);
    a->SetPixelRGB(0, 0, {0x33, 0x22, 0x11});
    s.AddFrame(a);
    s.AddFrame(Grey(1, 2, 0xFF));
    TMemoryStream m;
    s.SaveToStream(m);
    const Bytes want = {
        1, 0, 0, 0,                                        // version
        12, 0, 0, 0,                                       // header length
        1, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2,                // selected, compress type, 2 x 1, pixel type
        2, 0, 0, 0,                                        // frame count
        0x08, 0x11, 0x19, 0, 0, 0,                         // frame 0: red, green, blue halved
        0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,                // frame 1
    };
    // 4 + 4 + 12 + 4 bytes of header, then two 2 x 1 frames of three bytes per pixel, 6 each.
    EXPECT_EQ(m.Size(), 36);
    EXPECT_EQ(m.Bytes(), want);

    TSection back;
    back.AddFrame(Grey(1, 2, 5));  // loading appends
    m.SetPosition(0);
    back.LoadFromStream(m);
    EXPECT_EQ(back.Count(), 3);
    EXPECT_EQ(back.FrameWidth, 2);
    EXPECT_EQ(back.FrameHeight, 1);
    EXPECT_EQ(back.PixelType, ptRW);
    // Each channel is halved when saved and doubled when loaded, losing its lowest bit: 0x33 goes
    // to 0x19 and back to 0x32, 0xFF to 0x7F and back to 0xFE.
    EXPECT_EQ(BitsOf(*back.GetFrame(1)), Bytes({0x32, 0x22, 0x10, 0, 0, 0}));
    EXPECT_EQ(BitsOf(*back.GetFrame(2)), Bytes(6, 0xFE));
}

TEST_F(Section, AFrameOfAnotherSizeIsWrittenFittedToTheSection)
{
    TSection s;
    s.SetFrameSize(2, 1);
    s.AddFrame(Grey(2, 3, 0x40));
    TMemoryStream m;
    s.SaveToStream(m);
    // The 3 x 2 frame is written at the section's 2 x 1 size, 6 bytes, each 0x40 halved to 0x20.
    EXPECT_EQ(m.Size(), 4 + 4 + 12 + 4 + 6);
    EXPECT_EQ(Bytes(m.Bytes().end() - 6, m.Bytes().end()), Bytes(6, 0x20));
}

TEST_F(Section, HeadersShorterOrLongerThanExpectedAreTolerated)
{
    TSection s;
    s.FrameWidth = 7;
    s.FrameHeight = 8;
    TMemoryStream m;
    m.WriteUInt32(3);
    m.WriteInt32(5);
    const uint8_t shortHeader[5] = {0, 4, 0, 9, 0};  // selected, compress type, two bytes of the width
    m.WriteBuffer(shortHeader, 5);
    m.WriteInt32(0);
    m.SetPosition(0);
    // The five header bytes set Selected to false and CompressType to 4; the width needs four
    // bytes and gets two, so neither size changes, and the frame count written right after the
    // five bytes is still found.
    s.LoadFromStream(m);
    EXPECT_EQ(s.Version, 3u);
    EXPECT_FALSE(s.Selected);
    EXPECT_EQ(s.CompressType, 4);
    EXPECT_EQ(s.FrameWidth, 7);
    EXPECT_EQ(s.FrameHeight, 8);

    TMemoryStream longer;
    longer.WriteUInt32(1);
    longer.WriteInt32(14);
    // The twelve known fields with pixel type 3, then two extra bytes the loader must skip.
    const uint8_t longHeader[14] = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0xEE, 0xEE};
    longer.WriteBuffer(longHeader, 14);
    longer.WriteInt32(1);
    longer.WriteBuffer("\x01\x02\x03", 3);
    longer.SetPosition(0);
    TSection t;
    t.LoadFromStream(longer);
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.PixelType, ptRY);
    // The three bytes come back doubled and reversed: 1, 2, 3 become 6, 4, 2.
    EXPECT_EQ(BitsOf(*t.GetFrame(0)), Bytes({6, 4, 2}));
}

TEST_F(Section, DamagedStreamsRaiseAndLeaveTheSectionAsItWas)
{
    // Writes version 9 and the given header length; only for 12 does it add the fields (selected,
    // compress type, width, height, pixel type, frame count) and frameBytes bytes of pixels.
    auto stream = [](int32_t headerLen, int32_t width, int32_t height, int32_t count, int frameBytes) {
        auto m = std::make_unique<TMemoryStream>();
        m->WriteUInt32(9);
        m->WriteInt32(headerLen);
        if (headerLen == 12) {
            m->WriteByte(0);
            m->WriteUInt16(0);
            m->WriteInt32(width);
            m->WriteInt32(height);
            m->WriteByte(0);
            m->WriteInt32(count);
            m->WriteBuffer(Bytes(size_t(frameBytes), 1).data(), frameBytes);
        }
        m->SetPosition(0);
        return m;
    };
    // A 2 x 2 frame takes 12 bytes, so 24 bytes hold two frames: far too few for a million, and 20
    // leaves the second of two 4 bytes short.
    struct Case {
        const char* what;
        std::unique_ptr<TMemoryStream> m;
    } cases[] = {
        {"header longer than the stream", stream(1 << 30, 0, 0, 0, 0)},
        {"frame count beyond the data", stream(12, 2, 2, 1000000, 24)},
        {"last frame cut short", stream(12, 2, 2, 2, 20)},
        {"huge frames", stream(12, 1 << 30, 1 << 30, 1, 0)},
        {"countless empty frames", stream(12, 0, 0, INT32_MAX, 0)},
        // No writer writes one: a negative count is damage, not "no frames".
        {"negative frame count", stream(12, 1, 1, -4, 0)},
    };
    for (auto& c : cases) {
        TSection s;
        s.SetFrameSize(5, 6);
        s.AddFrame(Grey(6, 5, 1));
        // A failed load leaves the frame, version, 5 x 6 size and selection exactly as they were.
        EXPECT_THROW(s.LoadFromStream(*c.m), EReadError) << c.what;
        EXPECT_EQ(s.Count(), 1) << c.what;
        EXPECT_EQ(s.Version, 1u) << c.what;
        EXPECT_EQ(s.FrameWidth, 5) << c.what;
        EXPECT_EQ(s.FrameHeight, 6) << c.what;
        EXPECT_TRUE(s.Selected) << c.what;
    }
}

TEST_F(Section, AssignCloneAndCopies)
{
    TSection s;
    s.SetFrameSize(2, 1);
    s.Selected = false;
    s.CompressType = 3;
    s.PixelType = ptRY;
    s.Version = 7;
    AddGreys(s, 3, 1, 2, 10);
    // Clone copies each frame, the size, selection, compress and pixel types, but resets Version
    // to 1.
    std::unique_ptr<TSection> c(s.Clone());
    EXPECT_EQ(Levels(*c), "10 20 30");
    EXPECT_NE(c->GetFrame(0), s.GetFrame(0));
    EXPECT_EQ(c->FrameWidth, 2);
    EXPECT_FALSE(c->Selected);
    EXPECT_EQ(c->CompressType, 3);
    EXPECT_EQ(c->PixelType, ptRY);
    EXPECT_EQ(c->Version, 1u);  // the version is not copied
    std::unique_ptr<TSection> e(s.CloneEmpty());
    EXPECT_EQ(e->Count(), 0);
    EXPECT_EQ(e->FrameWidth, 2);
    EXPECT_EQ(e->PixelType, ptRY);
    // Assigning a section to itself keeps its three frames.
    c->Assign(c.get());
    EXPECT_EQ(Levels(*c), "10 20 30");

    TSection dest;
    AddGreys(dest, 1, 1, 1, 99);
    // Frames 1 and 2 are copied and replace dest's 99 frame.
    s.CopyFramesTo(&dest, 1, 2);
    EXPECT_EQ(Levels(dest), "20 30");
    // Frames 0 and 1 leave s for dest, again replacing what dest held, so s keeps only 30.
    s.MoveFramesTo(&dest, 0, 2);
    EXPECT_EQ(Levels(dest), "10 20");
    EXPECT_EQ(Levels(s), "30");
    // s has one frame now, so a two-frame range from 0 raises.
    EXPECT_THROW(s.CopyFramesTo(&dest, 0, 2), EListError);
}

TEST_F(Section, WithoutFactoryASectionDropsItsFrames)
{
    ObjectListFactory = nullptr;
    TSection s, src;
    // The frame is not kept: Count stays 0 and GetFrame returns null instead of raising.
    s.AddFrame(new TFrameData(2, 2));
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.GetFrame(0), nullptr);
    // src can hold frames again, but s was built without a list, so pasting into it and repeating
    // it yield nothing.
    ObjectListFactory = CreateCObjectList;
    AddGreys(src, 2, 1, 1, 10);
    s.PasteFrames(0, &src, false);
    EXPECT_EQ(s.Count(), 0);
    std::unique_ptr<TSection> r(s.Repeat(3, false));
    EXPECT_EQ(r->Count(), 0);
}
