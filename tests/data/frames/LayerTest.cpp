/*
 * Checks the layer stack model: TFrameDataLayers holds layers, each TFrameDataLayer holds
 * sections, and compressed sections keep their frames as records in the shared block store. Tests
 * build stacks from helper-made layers and sections, save them with SaveToStream, and then either
 * compare the bytes exactly or reload them and compare frames. Reset and FreeAll are checked
 * through the block store's next block id: frames still referenced elsewhere must survive, and a
 * store nothing refers to starts again at id 1. Damaged streams must raise EReadError and leave
 * the target stack exactly as it was before the load.
 */
#include <gtest/gtest.h>

#include "FrameTestUtil.h"
#include "data/frames/FrameDataCompress.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Every test runs with a TListFactoryScope alive for its whole body.
class Layers : public ::testing::Test {
protected:
    TListFactoryScope lists;
};

// Serialises the stack into a fresh memory stream and returns the bytes, for exact comparison or
// for reloading.
Bytes Saved(TFrameDataLayers& s)
{
    TMemoryStream m;
    s.SaveToStream(m);
    return StreamBytes(m);
}

// Returns a raw heap layer with its size and pixel type set; tests pass it to AddLayer and never
// delete it themselves.
TFrameDataLayer* NewLayer(int w, int h, uint8_t pixelType = ptRGB)
{
    auto* l = new TFrameDataLayer;
    l->SetWidth(w);
    l->SetHeight(h);
    l->PixelType = pixelType;
    return l;
}

// A compressed section of n frames of w x h coded with Kind.
TSectionCompress* NewSection(int n, int w, int h, uint8_t Kind, int Seed = 0)
{
    auto* s = new TSectionCompress;
    s->SetCodecKind(Kind);
    // Pattern takes the height before the width; Seed + i gives each frame its own content, and
    // release hands the frame to the section.
    for (int i = 0; i < n; ++i)
        s->AddFrame(Pattern(h, w, Seed + i).release());
    return s;
}

}  // namespace

TEST_F(Layers, ResetLeavesOneLayerWithOneEmptySectionOfKindFive)
{
    TFrameDataLayers stack;
    stack.AddLayer(NewLayer(64, 43));
    stack.GetLayer(0)->AddSection(NewSection(2, 64, 43, 5));
    // Reset throws away the two-frame section and the layer's size.
    stack.Reset();
    ASSERT_EQ(stack.Count(), 1);
    TFrameDataLayer* l = stack.GetLayer(0);
    ASSERT_EQ(l->Count(), 1);
    auto* s = dynamic_cast<TSectionCompress*>(l->GetCurrentSection());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, l->GetSection(0));
    EXPECT_EQ(s->CodecKind, 5);
    EXPECT_EQ(s->Count(), 0);
    EXPECT_EQ(l->Width, 0);
    // The store is empty and numbering restarts, so the next block gets id 1.
    EXPECT_EQ(GetBlockStore().BlockCount(), 0);
    EXPECT_EQ(GetBlockStore().NewBlock()->Id(), 1u);
}

TEST_F(Layers, ResetKeepsTheFramesOtherHoldersStillReferTo)
{
    // Two shows share the one block store; the first also has a copy of its
    // own frames held elsewhere (an undo step, the clipboard).
    TFrameDataLayers reset, other;
    reset.AddLayer(NewLayer(64, 43));
    reset.GetLayer(0)->AddSection(NewSection(3, 64, 43, 5, 0));
    other.AddLayer(NewLayer(64, 43));
    other.GetLayer(0)->AddSection(NewSection(4, 64, 43, 5, 10));
    // A clone of the first stack's section plays the part of a copy held outside the stack.
    std::unique_ptr<TSection> held(reset.GetLayer(0)->GetSection(0)->Clone());
    auto frames = [](TSection& s) {
        std::vector<Bytes> r;
        for (int i = 0; i < s.Count(); ++i)
            r.push_back(BitsOf(*s.GetFrame(i)));
        return r;
    };
    // Frame bytes are captured before the reset so they can be compared after it.
    const auto otherBefore = frames(*other.GetLayer(0)->GetSection(0));
    const auto heldBefore = frames(*held);

    reset.Reset();
    EXPECT_EQ(frames(*other.GetLayer(0)->GetSection(0)), otherBefore);
    EXPECT_EQ(frames(*held), heldBefore);

    // Once nothing holds a frame, a reset gives the store back whole.
    held.reset();
    other.FreeAll();
    reset.Reset();
    // Reset empties the store only once no clone and no other stack refers to any block, and block
    // ids then restart at 1.
    EXPECT_EQ(GetBlockStore().NewBlock()->Id(), 1u);
}

TEST_F(Layers, OutputModeIsTheOutputChannelCount)
{
    struct Case {
        std::vector<uint8_t> types;
        int mode;
    } cases[] = {{{ptRGBW}, 4}, {{ptRGB}, 3}, {{ptRGB, ptRW}, 4}, {{ptRW, ptRGB}, 3}, {{}, 3}, {{ptRY}, 3}};
    for (const Case& c : cases) {
        TFrameDataLayers stack;
        for (uint8_t t : c.types)
            stack.AddLayer(NewLayer(4, 4, t));
        EXPECT_EQ(stack.GetOutputMode(), c.mode) << c.types.size();
    }
}

TEST_F(Layers, TheCurrentSectionIsTheFirstSelectedOrSectionZero)
{
    TFrameDataLayer l;
    // A layer without sections has no current section.
    EXPECT_EQ(l.GetCurrentSection(), nullptr);
    for (int i = 0; i < 3; ++i)
        l.AddSection(NewSection(0, 4, 4, 5));
    l.ClearSelection();
    // With nothing selected, section 0 is returned and becomes selected as a side effect.
    EXPECT_EQ(l.GetCurrentSection(), l.GetSection(0));
    EXPECT_TRUE(l.GetSection(0)->Selected);
    l.ClearSelection();
    l.GetSection(2)->Selected = true;
    // A selected section wins over section 0.
    EXPECT_EQ(l.GetCurrentSection(), l.GetSection(2));
}

TEST_F(Layers, TheSmallestStackIs78BytesByteForByte)
{
    TFrameDataLayers stack;
    TFrameDataLayer* l = NewLayer(10, 8);
    l->AddSection(new TSectionCompress);
    stack.AddLayer(l);
    const Bytes b = Saved(stack);
    // The sizes add up as 4 + 8 + 33-byte layer header + 4 + 8 + 17-byte section header + 4 = 78;
    // height is written before width.
    const Bytes want = {
        1, 0, 0, 0,                                         // layer count
        1, 0, 0, 0, 33, 0, 0, 0,                            // layer version, header length
        8, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // height, width, cell height, cell width
        0,                                                  // pixel type
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // channel orders 3, 4, 1, 2
        1, 0, 0, 0,                                         // section count
        1, 0, 0, 0, 17, 0, 0, 0,                            // section version, header length
        1, 2, 0, 10, 0, 0, 0, 8, 0, 0, 0, 0, 5, 1, 0, 0, 0, // selected .. interval
        0, 0, 0, 0,                                         // frame count
    };
    ASSERT_EQ(b.size(), 78u);
    EXPECT_EQ(b, want);

    TFrameDataLayers back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    ASSERT_EQ(back.Count(), 1);
    TFrameDataLayer* bl = back.GetLayer(0);
    EXPECT_EQ(bl->Width, 10);
    EXPECT_EQ(bl->Height, 8);
    // Loading leaves the blank frame unsized.
    EXPECT_EQ(bl->BlankFrame->Width, 0);
    EXPECT_EQ(bl->BlankFrame->Height, 0);
    ASSERT_EQ(bl->Count(), 1);
    // Loading gives each section the layer's frame size and makes the layer its Owner.
    EXPECT_EQ(bl->GetSection(0)->FrameWidth, 10);
    EXPECT_EQ(bl->GetSection(0)->FrameHeight, 8);
    EXPECT_EQ(bl->GetSection(0)->Owner, bl);
    // Saving the reloaded stack reproduces the same 78 bytes.
    EXPECT_EQ(Saved(back), b);
}

TEST_F(Layers, TheLayerHeaderKeepsItsFieldOrder)
{
    TFrameDataLayer l;
    l.SetWidth(3);
    l.SetHeight(2);
    l.CellWidth = 10;
    l.CellHeight = 11;
    l.PixelType = ptRY;
    l.ChannelOrder = {21, 22, 23, 24};
    TMemoryStream m;
    l.WriteHeader(m);
    // Cell height is written before cell width, and the channel slots go out in the order 3, 4, 1,
    // 2, giving 23, 24, 21, 22.
    const Bytes want = {1, 0, 0, 0, 33, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 11, 0, 0, 0, 10, 0, 0, 0,
                        3, 23, 0, 0, 0, 24, 0, 0, 0, 21, 0, 0, 0, 22, 0, 0, 0};
    EXPECT_EQ(StreamBytes(m), want);
    m.SetPosition(0);
    TFrameDataLayer back;
    back.ReadHeader(m);
    // Reading puts the slots back in their original order.
    EXPECT_EQ(back.ChannelOrder, l.ChannelOrder);
    EXPECT_EQ(back.CellHeight, 11);
}

TEST_F(Layers, ColourOrderAndWhitePositionTravelInTheThirdAndFourthChannelSlots)
{
    TFrameDataLayer l;
    l.ChannelOrder = {21, 22, 23, 24};
    // ColorOrder and WhitePosition are ChannelOrder[2] and ChannelOrder[3].
    EXPECT_EQ(l.ColorOrder(), 23);
    EXPECT_EQ(l.WhitePosition(), 24);
    l.SetColorOrder(5);
    l.SetWhitePosition(1);
    EXPECT_EQ(l.ChannelOrder, (std::array<int32_t, 4>{21, 22, 5, 1}));
    // In the header they come first among the four, colour order leading.
    TMemoryStream m;
    l.WriteHeader(m);
    const Bytes b = StreamBytes(m);
    // Offset 25 lies past the version, the length, the four sizes and the pixel-type byte (4 + 4 +
    // 16 + 1), so these eight bytes are the first two channel slots written.
    const Bytes slots(b.begin() + 25, b.begin() + 33);
    EXPECT_EQ(slots, (Bytes{5, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(Layers, AnOldEightByteHeaderSetsOnlyTheSize)
{
    // Layer count 1, version 1, header length 8, height 6, width 7, then a section count of 0.
    const Bytes b = {1, 0, 0, 0,  1, 0, 0, 0, 8, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0,  0, 0, 0, 0};
    TFrameDataLayers stack;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    stack.LoadFromStream(in);
    ASSERT_EQ(stack.Count(), 1);
    TFrameDataLayer* l = stack.GetLayer(0);
    EXPECT_EQ(l->Height, 6);
    EXPECT_EQ(l->Width, 7);
    // Fields beyond the eight header bytes keep their defaults.
    EXPECT_EQ(l->CellWidth, 0);
    EXPECT_EQ(l->PixelType, ptRGB);
    EXPECT_EQ(l->ChannelOrder, (std::array<int32_t, 4>{}));
    EXPECT_EQ(l->Count(), 0);
}

TEST_F(Layers, AStackOfEveryCodecKindSavesAndReloadsEveryFrame)
{
    // Each codec kind gets one section of three frames, seeded with the kind so that frames differ
    // between sections.
    const uint8_t kinds[] = {1, 4, 5, 6};
    TFrameDataLayers stack;
    TFrameDataLayer* big = NewLayer(64, 43);
    for (uint8_t k : kinds)
        big->AddSection(NewSection(3, 64, 43, k, k));
    big->ClearSelection();
    // Selecting section 2 checks that the selection survives the round trip.
    big->GetSection(2)->Selected = true;
    big->CellWidth = big->CellHeight = 10;
    stack.AddLayer(big);
    TFrameDataLayer* small = NewLayer(40, 20, ptRGBW);
    small->AddSection(NewSection(4, 40, 20, 5, 20));
    small->ChannelOrder = {1, 2, 3, 4};
    stack.AddLayer(small);

    const Bytes b = Saved(stack);
    TFrameDataLayers back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    // Loading must consume exactly the bytes that were written.
    EXPECT_EQ(in.Remaining(), 0);
    ASSERT_EQ(back.Count(), 2);
    TFrameDataLayer* bb = back.GetLayer(0);
    ASSERT_EQ(bb->Count(), 4);
    EXPECT_EQ(bb->GetCurrentSection(), bb->GetSection(2));
    EXPECT_EQ(bb->CellWidth, 10);
    for (int k = 0; k < 4; ++k) {
        auto* s = dynamic_cast<TSectionCompress*>(bb->GetSection(k));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->Count(), 3) << int(kinds[k]);
        for (int i = 0; i < 3; ++i) {
            // Each record keeps the kind its section was coded with.
            EXPECT_EQ(s->GetRecord(i)->Kind, kinds[k]);
            auto want = Pattern(43, 64, kinds[k] + i);
            const TFrameData* got = s->GetFrame(i);
            // Kind 6 only has to come within a mean absolute difference of 6, while the other
            // kinds must return the exact bits.
            if (kinds[k] == 6)
                EXPECT_LT(MeanAbsDiff(*got, *want), 6.0) << i;
            else
                EXPECT_EQ(BitsOf(*got), BitsOf(*want)) << int(kinds[k]) << " " << i;
        }
    }
    TFrameDataLayer* bs = back.GetLayer(1);
    EXPECT_EQ(bs->PixelType, ptRGBW);
    EXPECT_EQ(bs->ChannelOrder, (std::array<int32_t, 4>{1, 2, 3, 4}));
    ASSERT_EQ(bs->Count(), 1);
    ASSERT_EQ(bs->GetSection(0)->Count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(BitsOf(*bs->GetFrame(i)), BitsOf(*Pattern(20, 40, 20 + i)));
    // Saving again gives the same size as the first save.
    EXPECT_EQ(Saved(back).size(), b.size());
}

TEST_F(Layers, ACloneSharesStoredBytesAndSavesTheSame)
{
    TFrameDataLayers stack;
    TFrameDataLayer* l = NewLayer(64, 43);
    l->AddSection(NewSection(3, 64, 43, 5));
    l->AddSection(NewSection(2, 64, 43, 6));
    stack.AddLayer(l);
    std::unique_ptr<TFrameDataLayers> c(stack.Clone());
    auto* a = dynamic_cast<TSectionCompress*>(l->GetSection(0));
    auto* b = dynamic_cast<TSectionCompress*>(c->GetLayer(0)->GetSection(0));
    ASSERT_NE(b, nullptr);
    // The cloned record refers to the same block key, so the clone points at the same stored
    // block.
    EXPECT_EQ(a->GetRecord(1)->GetBlockKey(), b->GetRecord(1)->GetBlockKey());
    EXPECT_EQ(Saved(*c), Saved(stack));
}

TEST_F(Layers, CompressedSizeAndLongestSection)
{
    TFrameDataLayers stack;
    TFrameDataLayer* a = NewLayer(64, 43);
    a->AddSection(NewSection(3, 64, 43, 5));
    TSection* plain = new TSection;
    plain->AddFrame(new TFrameData(43, 64));
    a->AddSection(plain);
    stack.AddLayer(a);
    TFrameDataLayer* b = NewLayer(64, 43);
    b->AddSection(NewSection(5, 64, 43, 5));
    b->AddSection(NewSection(0, 64, 43, 5));
    stack.AddLayer(b);
    auto* s = dynamic_cast<TSectionCompress*>(a->GetSection(0));
    // Compressed sections count the sizes of their records, and the plain section counts its raw
    // 64 x 43 x 3 bytes.
    const int64_t records = s->GetRecord(0)->Size + s->GetRecord(1)->Size + s->GetRecord(2)->Size;
    EXPECT_EQ(a->GetCompressedSize(), records + 64 * 43 * 3);
    // MaxSectionFrameCount(i) is the largest frame count of section i over all layers: max(3, 5) =
    // 5 for section 0 and max(1, 0) = 1 for section 1; a stack without layers gives 0.
    EXPECT_EQ(stack.MaxSectionFrameCount(0), 5);
    EXPECT_EQ(stack.MaxSectionFrameCount(1), 1);
    EXPECT_EQ(TFrameDataLayers().MaxSectionFrameCount(0), 0);
}

TEST_F(Layers, APlainSectionIsSavedAsACompressedOne)
{
    TFrameDataLayers stack;
    TFrameDataLayer* l = NewLayer(64, 43);
    TSection* plain = new TSection;
    plain->AddFrame(Pattern(43, 64, 7).release());
    l->AddSection(plain);
    stack.AddLayer(l);
    // The plain TSection is written in compressed form and reloads with identical bits.
    const Bytes b = Saved(stack);
    TFrameDataLayers back;
    TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
    back.LoadFromStream(in);
    EXPECT_EQ(BitsOf(*back.GetLayer(0)->GetFrame(0)), BitsOf(*Pattern(43, 64, 7)));
}

TEST_F(Layers, DamagedStreamsLeaveTheStackAsItWas)
{
    TFrameDataLayers source;
    TFrameDataLayer* l = NewLayer(64, 43);
    l->AddSection(NewSection(2, 64, 43, 5));
    l->AddSection(NewSection(1, 64, 43, 6));
    source.AddLayer(l);
    TFrameDataLayer* s = NewLayer(40, 20);
    s->AddSection(NewSection(2, 40, 20, 5));
    source.AddLayer(s);
    const Bytes good = Saved(source);
    // Offsets into the stream of the first layer's first section.
    const size_t sec = 4 + 4 + 4 + 33 + 4;
    // rec also skips the section version, header length, 17-byte header and frame count, landing
    // on the first record's kind byte.
    const size_t rec = sec + 4 + 4 + 17 + 4;
    // Copies the good stream and overwrites bytes starting at the given offset.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> v) {
        Bytes b = good;
        std::copy(v.begin(), v.end(), b.begin() + at);
        return b;
    };
    // The layer size sits at offset 12, height then width, and a record's size sits 12 bytes into
    // the record.
    const std::pair<const char*, Bytes> cases[] = {
        {"layer count", patched(0, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"layer header length", patched(8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"layer size", patched(12, {0xFF, 0xFF, 0xFF, 0x7F})},
        // Larger than any frame the program makes, however few bytes follow.
        {"layer of 16,384 x 16,384", patched(12, {0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00})},
        {"layer of 8,001 x 8,000", patched(12, {0x40, 0x1F, 0x00, 0x00, 0x41, 0x1F, 0x00, 0x00})},
        {"section count", patched(sec - 4, {0xFF, 0xFF, 0x00, 0x00})},
        // No writer writes a negative count or length: each is damage, not "none".
        {"layer count -1", patched(0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"layer header length -1", patched(8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"section count -1", patched(sec - 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"section header length -1", patched(sec + 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"frame count -1", patched(sec + 4 + 4 + 17, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"section version", patched(sec, {9})},
        {"record kind", patched(rec, {7})},
        {"record extension", patched(rec + 1, {0xFF, 0xFF})},
        {"record size", patched(rec + 12, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"small section", patched(good.size() - 1, {uint8_t(good.back() ^ 0xFF)})},
        {"truncated", Bytes(good.begin(), good.end() - 10)},
        {"truncated in the second layer", Bytes(good.begin(), good.end() - 40)},
    };
    for (const auto& [what, b] : cases) {
        TFrameDataLayers stack;
        // Every case loads into a stack that already holds one 5-wide layer with a 5 x 3 frame, so
        // any change to it would show.
        stack.Reset();
        stack.GetLayer(0)->SetWidth(5);
        stack.GetLayer(0)->GetSection(0)->AddFrame(Pattern(3, 5, 1).release());
        const Bytes before = Saved(stack);
        TReadOnlyMemoryStream in(b.data(), int64_t(b.size()));
        // Each damaged stream must raise EReadError.
        EXPECT_THROW(stack.LoadFromStream(in), EReadError) << what;
        ASSERT_EQ(stack.Count(), 1) << what;
        // After the failed load, the stack saves to the same bytes as before it.
        EXPECT_EQ(Saved(stack), before) << what;
    }
}

TEST_F(Layers, APaddedViewShowsTheBlankFrameBeyondTheSection)
{
    TFrameDataLayer l;
    l.SetWidth(6);
    l.SetHeight(4);
    l.AddSection(NewSection(3, 6, 4, 5));
    l.GetSection(0)->SetFrameSize(6, 4);
    // The view starts at frame 0 and asks for five frames over a three-frame section.
    std::unique_ptr<TChipSection> v(l.CreateChipSection(0, 5));
    ASSERT_EQ(v->Count(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BitsOf(*v->GetFrame(i)), BitsOf(*Pattern(4, 6, i)));
    // Frames past the section are the layer's blank frame, 6 x 4 and all zero.
    TFrameData* blank = v->GetFrame(4);
    EXPECT_EQ(blank->Width, 6);
    EXPECT_EQ(BitsOf(*blank), Bytes(6 * 4 * 3, 0));
    // Index 5 lies past the view's count.
    EXPECT_THROW(v->GetFrame(5), EListError);
    auto other = Pattern(4, 6, 9);
    // After PutFrame on the view, frame 1 still reads back as the section's own pattern.
    v->PutFrame(1, other.get());
    EXPECT_EQ(BitsOf(*v->GetFrame(1)), BitsOf(*Pattern(4, 6, 1)));

    std::unique_ptr<TChipSection> shorter(l.CreateChipSection(0, 2));
    // A requested length shorter than the section still yields all three frames.
    EXPECT_EQ(shorter->Count(), 3);
    std::unique_ptr<TChipSection> none(l.CreateChipSection(7, 2));
    // A start past the section gives an empty view.
    EXPECT_EQ(none->Count(), 0);
}

TEST_F(Layers, AViewGivesASectionWithoutSizeTheLayersSize)
{
    TFrameDataLayer l;
    l.SetWidth(5);
    l.SetHeight(3);
    l.AddSection(new TSectionCompress);
    // Creating a view gives a section without a frame size the layer's size and sets the layer as
    // its Owner.
    std::unique_ptr<TChipSection> v(l.CreateChipSection(0, 2));
    TSection* s = l.GetSection(0);
    EXPECT_EQ(s->FrameWidth, 5);
    EXPECT_EQ(s->FrameHeight, 3);
    EXPECT_EQ(s->Owner, &l);
    EXPECT_EQ(v->GetFrame(1)->Height, 3);
}

TEST_F(Layers, DescriptorsCloneDeeply)
{
    TLayersInfo info;
    auto* li = new TLayerInfo;
    li->Value3 = 7;
    auto* si = new TSectionInfo;
    si->Code = 26;
    si->Sizes = {1, 2, 3};
    li->Add(si);
    info.Add(li);
    // Clone copies the layer and section descriptors into new objects with equal values.
    std::unique_ptr<TLayersInfo> c(info.Clone());
    ASSERT_EQ(c->Layers->Count(), 1);
    EXPECT_EQ(c->Get(0)->Value3, 7);
    // The cloned section info is a different object, yet its Sizes are equal.
    EXPECT_NE(c->Get(0)->Get(0), si);
    EXPECT_EQ(c->Get(0)->Get(0)->Sizes, si->Sizes);
}

TEST_F(Layers, NewFramesOfADrawTakeTheOwningLayersSize)
{
    TFrameDataLayer l;
    l.SetWidth(3);
    l.SetHeight(2);
    auto* s = new TSectionCompress;
    // Owner is set so that DrawSection can find the layer whose size new frames take.
    s->Owner = &l;
    l.AddSection(s);
    TSectionCompress src;
    src.AddFrame(Pattern(1, 1, 40).release());
    // Drawing a 1 x 1 source into an empty section creates one frame sized 3 x 2 from the owning
    // layer, not from the source.
    s->DrawSection(&src, {1, 1, 2, 2}, 0, 1, 0, false, 0, 0);
    ASSERT_EQ(s->Count(), 1);
    EXPECT_EQ(s->GetFrame(0)->Width, 3);
    EXPECT_EQ(s->GetFrame(0)->Height, 2);
}
