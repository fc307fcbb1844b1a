// The pattern editor's frame blocks: copy, cut, delete and repeat as records,
// region parts, the lamp mask, pasting, the system clipboard block and the
// undo steps of every edit.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestBlockFixture.h"
#include "controls/ClipbrdEx.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// Each case starts from a fresh fixture with whole-frame editing, builds Frames frames, runs Act
// and compares the frame marks.
TEST_F(TBlockFixture, BlockCases)
{
    struct TCase {
        const char* Name;
        int32_t Frames;
        std::function<void(TBlockFixture&)> Act;
        std::vector<std::string> Expected;
    };
    const std::vector<TCase> cases = {
        {"copy 3..5, paste-insert at 1 twice", 6,
         [](TBlockFixture& F) {
             // Frames 3..5 are indices 2..4; PasteInsert's first argument is the frame they
             // follow, so the 30,40,50 block twice comes after 10.
             F.M.CopyFrames(2, 3);
             ASSERT_TRUE(F.M.PasteInsert(0, 2, 0));
         },
         Same({10, 30, 40, 50, 30, 40, 50, 20, 30, 40, 50, 60})},
        {"each of 3 frames repeated twice more", 3, [](TBlockFixture& F) { F.M.CopyFramesRepeated(0, 3, 2); },
         Same({10, 10, 10, 20, 20, 20, 30, 30, 30})},
        {"every second frame of the first ten deleted", 12,
         [](TBlockFixture& F) { F.M.DeleteFramesSpaced(0, 10, 1); }, Same({10, 30, 50, 70, 90, 110, 120})},
        {"region of two frames deleted at 0", 5,
         [](TBlockFixture& F) {
             // In region mode only the region moves: frames 2..4's parts shift to frames 0..2 and
             // the last two frames' parts become 0, while the outside stays.
             F.Region();
             F.M.DeleteRegion(0, 2);
         },
         {"10/30", "20/40", "30/50", "40/0", "50/0"}},
        {"transparent overwrite keeps what black covers", 3,
         [](TBlockFixture& F) {
             auto clip = std::make_unique<TSectionCompress>();
             auto f = SolidFrame(W, H, 0, 0, 0);
             f->SetPixelRGB(1, 2, TRGBBytes{0, 0, 200});
             clip->AddFrame(f.release());
             F.M.FClipboard = std::move(clip);
             // With transparency on, the clip's black pixels leave the target as it was; only the
             // one non-black pixel lands, on frame 0.
             F.M.PasteOverwrite(0, 1, true, 0, 0);
         },
         {"10/200", "20/20", "30/30"}},
        {"overwrite past the end appends", 3,
         [](TBlockFixture& F) {
             F.M.CopyFrames(0, 2);
             // Overwriting from index 2 replaces 30 with 10 and, as the scene has no index 3,
             // appends 20 as a new frame.
             F.M.PasteOverwrite(2, 1, false, 0, 0);
         },
         Same({10, 20, 10, 20})},
        {"reversed paste", 3,
         [](TBlockFixture& F) {
             F.M.CopyFrames(0, 3);
             // A last argument of 1 pastes the clip in reverse order, so 10,20,30 overwrite as
             // 30,20,10.
             F.M.PasteOverwrite(0, 1, false, 0, 1);
         },
         Same({30, 20, 10})},
        {"mask on frames 5..9", 12,
         [](TBlockFixture& F) {
             TLEDControlHelper wiring;
             auto* c = new TSDControl;
             c->SetControlType(15);
             wiring.AddController(c);
             // Places a lamp at X, Y on the given port of the one controller.
             auto lamp = [&](int Port, float X, float Y) {
                 auto* l = new TLnfData;
                 l->SetPosition(X, Y, true);
                 wiring.Coms()[size_t(Port)]->Add(l);
             };
             lamp(0, 2, 1);
             lamp(0, 100, 100);  // outside the layer: skipped
             lamp(1, 0, 0);      // on a port that is not checked
             wiring.Coms()[0]->FShown = true;
             wiring.Coms()[1]->FShown = false;
             F.M.FWiring = &wiring;
             // ApplyMask(4, 5) covers indices 4..8; those five frames lose their first mark and
             // keep their second, and the other frames are untouched.
             F.M.ApplyMask(4, 5);
             F.M.FWiring = nullptr;
         },
         {"10/10", "20/20", "30/30", "40/40", "0/50", "0/60", "0/70", "0/80", "0/90", "100/100", "110/110",
          "120/120"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBlockFixture& F = *this;
        // Resetting the fixture keeps each case from seeing frames, clipboard or history of the
        // one before.
        TearDown();
        SetUp();
        Grid.FRegionMode = false;
        Frames(c.Frames);
        c.Act(F);
        EXPECT_EQ(Marks(), c.Expected);
    }
}

TEST(BlockColorText, NumbersThreeToAColour)
{
    // Three numbers make one colour with the first in the low byte; 300 keeps its low byte 44, a
    // word like abc counts as 0, and a last short group is filled with zeros, as 4 gives 0x000004.
    EXPECT_EQ(TFrameCreateModel::ParseColorText("255 0 0 0 255"), (TColorArray{0x0000FF, 0x00FF00}));
    EXPECT_EQ(TFrameCreateModel::ParseColorText("300 abc 7"), (TColorArray{TColor(44 | (7 << 16))}));
    EXPECT_EQ(TFrameCreateModel::ParseColorText("1  2\r\n3\n\n4"), (TColorArray{0x030201, 0x000004}));
    // Text of only blanks and line breaks gives no colours.
    EXPECT_TRUE(TFrameCreateModel::ParseColorText(" \r\n ").empty());
}

TEST_F(TBlockFixture, PastedColoursFillTheSelectionRowByRowOrTheLayerWithoutOne)
{
    bool dialog = false;
    // Pasting colours opens the paste dialog through this hook instead of pasting at once.
    M.OnShowPasteDialog = [&] { dialog = true; };
    QGuiApplication::clipboard()->setText(QStringLiteral("255 0 0\n0 255 0 0 0 255"));
    Grid.FSelectionVisible = true;
    // A 2 x 2 selection takes the three colours cell by cell; the fourth cell, with no colour
    // left, stays 0.
    Grid.FSelectionCells = TRect{0, 0, 2, 2};
    M.PasteColors();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(M.FClipboard->Count(), 1);
    TFrameData* f = M.FClipboard->GetFrame(0);
    ASSERT_EQ(f->Width, 2);
    ASSERT_EQ(f->Height, 2);
    EXPECT_EQ(f->GetPixelColor(0, 0), 0x0000FFu);
    EXPECT_EQ(f->GetPixelColor(0, 1), 0x00FF00u);
    EXPECT_EQ(f->GetPixelColor(1, 0), 0xFF0000u);
    EXPECT_EQ(f->GetPixelColor(1, 1), 0u);

    // The colour frame took the clipboard's place.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(HasClipbrdData(ClipKindFrameData));
    QGuiApplication::clipboard()->setText(QStringLiteral("1"));
    // Without a visible selection the colour frame has the layer's full size, even for a single
    // number.
    Grid.FSelectionVisible = false;
    M.PasteColors();
    EXPECT_EQ(M.FClipboard->GetFrame(0)->Width, W);
    EXPECT_EQ(M.FClipboard->GetFrame(0)->Height, H);

    QGuiApplication::clipboard()->setText(QStringLiteral("  "));
    M.PasteColors();
    // Blank text is refused with a warning, and no dialog step is counted.
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, "颜色文本空");
    EXPECT_EQ(Prompts.Shown[0].Caption, "警告");
}

TEST_F(TBlockFixture, RegionsAreClippedAndNothingHappensWithoutOne)
{
    Frames(4);
    M.CopyFrames(0, 1);
    const std::vector<uint8_t> clip = ClipboardBytes();
    const std::vector<uint8_t> before = Stack();
    // Region mode with no selection drawn: a stale rectangle is not used.
    Grid.FRegionMode = true;
    Grid.FSelectionCells = TRect{1, 1, 3, 3};
    M.CopyRegion(0, 2);
    M.CutRegion(0, 2);
    M.DeleteRegion(0, 2);
    M.CopyRegionRepeated(0, 2, 1);
    // None of the four region edits touched the clipboard, the frames or the history.
    EXPECT_EQ(ClipboardBytes(), clip);
    EXPECT_EQ(Stack(), before);
    EXPECT_EQ(M.History().UndoCount(), 0);

    // A selection larger than the frame is the frame; a long count stops at
    // the scene's end.
    Grid.FSelectionVisible = true;
    Grid.FSelectionCells = TRect{-5, -5, 50, 50};
    // From index 2 only indices 2 and 3 exist, so the copy of 100 holds two frames, and the cut
    // from 3 holds one.
    M.CopyRegion(2, 100);
    ASSERT_EQ(M.FClipboard->Count(), 2);
    EXPECT_EQ(M.FClipboard->GetFrame(0)->Width, W);
    EXPECT_EQ(M.FClipboard->GetFrame(0)->Height, H);
    M.CutRegion(3, 100);
    EXPECT_EQ(M.FClipboard->Count(), 1);
    M.DeleteRegion(3, 100);
    // A region deletion never removes frames; the last frame's region, here the whole frame, is
    // cleared to 0.
    EXPECT_EQ(S().Count(), 4);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"10/10", "20/20", "30/30", "0/0"}));
}

TEST_F(TBlockFixture, RegionRepeatLaysPartsOverTheRangeAndAppendsTheRest)
{
    Frames(3);
    Region();
    M.CopyRegionRepeated(0, 2, 1);
    // Parts of frames 0, 0, 1, 1: two over frames 0 and 1, two appended onto
    // copies of the last frame.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"10/10", "20/10", "30/30", "30/20", "30/20"}));
}

// For each edit, in whole-frame and region mode, the edit must change the stack bytes and add
// exactly one undo step; undo must bring back the bytes before it and redo the bytes after it.
TEST_F(TBlockFixture, EveryStepUndoesToTheSameStackAndRedoesToTheEdit)
{
    using TOp = std::function<void(TFrameCreateModel&)>;
    const std::vector<std::pair<const char*, TOp>> ops = {
        {"repeat", [](TFrameCreateModel& M) { M.CopyFramesRepeated(1, 3, 2); }},
        {"cut", [](TFrameCreateModel& M) { M.CutFrames(1, 2); }},
        {"delete", [](TFrameCreateModel& M) { M.DeleteFrames(0, 3); }},
        {"spaced", [](TFrameCreateModel& M) { M.DeleteFramesSpaced(0, 6, 1); }},
        {"region repeat", [](TFrameCreateModel& M) { M.CopyRegionRepeated(1, 2, 1); }},
        {"region cut", [](TFrameCreateModel& M) { M.CutRegion(0, 3); }},
        {"region delete", [](TFrameCreateModel& M) { M.DeleteRegion(1, 2); }},
        {"mask", [](TFrameCreateModel& M) { M.ApplyMask(2, 2); }},
        {"paste insert",
         [](TFrameCreateModel& M) {
             M.CopyFrames(0, 2);
             M.PasteInsert(3, 2, 2);
         }},
        {"paste overwrite",
         [](TFrameCreateModel& M) {
             M.CopyFrames(0, 2);
             M.PasteOverwrite(4, 3, false, 1, 1);
         }},
        {"levels", [](TFrameCreateModel& M) { M.AdjustChannels(128, 0, 255); }},
        {"replace", [](TFrameCreateModel& M) { M.ReplaceColor(0x000014, 0x00FF00, 0, 6); }},
        {"swap", [](TFrameCreateModel& M) { M.SwapChannels(2, 1, 4); }},
        {"grey", [](TFrameCreateModel& M) { M.GreyFrames(0, 6, 3); }},
    };
    for (const auto& [name, op] : ops) {
        for (const bool region : {false, true}) {
            SCOPED_TRACE(std::string(name) + (region ? " in region mode" : ""));
            TearDown();
            SetUp();
            Frames(6);
            if (region)
                Region();
            const std::vector<uint8_t> before = Stack();
            op(M);
            const std::vector<uint8_t> after = Stack();
            // An edit that changed nothing would pass the undo and redo checks without proving
            // anything, so the test stops there.
            ASSERT_NE(after, before);
            ASSERT_EQ(M.History().UndoCount(), 1);
            M.Undo();
            EXPECT_EQ(Stack(), before);
            M.Redo();
            EXPECT_EQ(Stack(), after);
        }
    }
}

TEST_F(TBlockFixture, StepsOnlyWhereTheEditCanBeTakenBack)
{
    // Copies, both mirrors, a repeat count of 0, a spacing of 0 and a deletion starting at 9 on
    // four frames all leave no undo step.
    Frames(4);
    M.CopyFrames(0, 2);
    M.CopyRegion(0, 2);
    M.MirrorHorizontal();
    M.MirrorVertical();
    M.CopyFramesRepeated(0, 2, 0);
    M.DeleteFramesSpaced(0, 4, 0);
    M.DeleteFrames(9, 2);
    EXPECT_EQ(M.History().UndoCount(), 0);
    // A colour range that is empty changes nothing but is still a step.
    const std::vector<uint8_t> before = Stack();
    M.ReplaceColor(0x00000A, 0x00FF00, 3, 1);
    EXPECT_EQ(M.History().UndoCount(), 1);
    EXPECT_EQ(Stack(), before);
}

TEST_F(TBlockFixture, MirrorsTurnEveryFrameOrOnlyTheSelection)
{
    Frames(2);
    S().GetFrame(0)->SetPixelRGB(0, 0, TRGBBytes{0, 0, 1});
    S().GetFrame(0)->Changed();
    M.MirrorHorizontal();
    // The horizontal mirror takes pixel (0,0) to (W-1,0), and the vertical one then takes it to
    // (W-1,H-1).
    EXPECT_EQ(PixelOf(S(), 0, W - 1, 0).R, 1);
    M.MirrorVertical();
    EXPECT_EQ(PixelOf(S(), 0, W - 1, H - 1).R, 1);
    Region();
    S().GetFrame(1)->SetPixelRGB(1, 1, TRGBBytes{0, 0, 2});
    S().GetFrame(1)->Changed();
    // In region mode the mirror acts only inside the selection: the 2 at (1,1) moves to (2,1) and
    // (1,1) takes that cell's 20, while frame 0 keeps its 1 at (W-1,H-1).
    M.MirrorHorizontal();
    EXPECT_EQ(PixelOf(S(), 1, 2, 1).R, 2);
    EXPECT_EQ(PixelOf(S(), 1, 1, 1).R, 20);
    EXPECT_EQ(PixelOf(S(), 0, W - 1, H - 1).R, 1);
}

// ------------------------------------------------------------- clipboard

TEST_F(TBlockFixture, CopiesGoToTheSystemClipboardAsAFrameBlock)
{
    Frames(5);
    M.CopyFrames(1, 3);
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(md && md->hasFormat(ClipbrdExFormat));
    const QByteArray block = md->data(ClipbrdExFormat);
    const std::vector<uint8_t> payload = ClipboardBytes();
    // The system clipboard block is an 8-byte header, a first word of 2 and then the payload
    // length, both little-endian, followed by the bytes of the internal clipboard.
    ASSERT_EQ(size_t(block.size()), payload.size() + 8);
    const uint8_t header[8] = {2, 0, 0, 0, uint8_t(payload.size()), uint8_t(payload.size() >> 8),
                               uint8_t(payload.size() >> 16), uint8_t(payload.size() >> 24)};
    EXPECT_EQ(std::memcmp(block.constData(), header, 8), 0);
    EXPECT_EQ(std::memcmp(block.constData() + 8, payload.data(), payload.size()), 0);
    // The section header carries the first frame's size.
    TReadOnlyMemoryStream in(payload.data(), int64_t(payload.size()));
    TSectionCompress probe;
    probe.ReadHeaderBlock(in);
    EXPECT_EQ(probe.FrameWidth, W);
    EXPECT_EQ(probe.FrameHeight, H);

    // Another editor (another running program) pastes what was copied.
    TFrameCreateModel other;
    // A second model with one frame reads the block from the system clipboard, so the three copied
    // frames follow its frame as 20, 30 and 40.
    other.Setup();
    other.NewPattern(W, H);
    AddNumberedFrames(*other.CurrentSection(), W, H, 1);
    ASSERT_TRUE(other.PasteInsert(0, 1, 0));
    TSection& o = *other.CurrentSection();
    ASSERT_EQ(o.Count(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PixelOf(o, i + 1, 1, 1).R, 20 + 10 * i);
}

TEST_F(TBlockFixture, CutFramesGoToBothClipboards)
{
    Frames(5);
    // A count of 9 from index 3 stops at the end, so only 40 and 50 are cut, and they go to the
    // internal and the system clipboard.
    M.CutFrames(3, 9);
    EXPECT_EQ(Marks(), Same({10, 20, 30}));
    ASSERT_EQ(M.FClipboard->Count(), 2);
    EXPECT_EQ(PixelOf(*M.FClipboard, 1, 0, 0).R, 50);
    EXPECT_TRUE(HasClipbrdData(ClipKindFrameData));
}

// Frames of 64 x 64 are kept as records in the stream, so the record fields
// can be damaged one by one.
TEST_F(TBlockFixture, HostileClipboardBlocksAreRefusedAndChangeNothing)
{
    M.NewPattern(64, 64);
    AddNumberedFrames(S(), 64, 64, 3);
    M.CopyFrames(0, 2);
    // After copying two frames the scene is left with two frames and one undo step, so the final
    // paste of two gives four.
    M.DeleteFrames(2, 1);
    const std::vector<uint8_t> good = ClipboardBytes();
    // Header block: version, length, then selected, compress type, width,
    // height; the frame count; then per record its kind, nine bytes of
    // header and the payload size.
    int32_t headerLength;
    // The header length is read from bytes 4..7 of the good block, so the frame count's offset
    // follows the block's own layout.
    std::memcpy(&headerLength, good.data() + 4, 4);
    const size_t widthAt = 8 + 3, heightAt = 8 + 7, countAt = 8 + size_t(headerLength);
    const size_t kindAt = countAt + 4, sizeAt = kindAt + 12;
    // Returns a copy of the good block with the first Bytes bytes of Value written at At.
    auto patched = [&](size_t At, int32_t Value, size_t Bytes) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + At, &Value, Bytes);
        return b;
    };
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> blocks = {
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + long(countAt))},
        {"unknown record kind", patched(kindAt, 99, 1)},
        {"100000 x 100000 frames", patched(heightAt, 100000, 4)},
        {"zero width", patched(widthAt, 0, 4)},
        {"huge frame count", patched(countAt, 0x7FFFFFFF, 4)},
        {"huge record size", patched(sizeAt, 0x7FFFFFF0, 4)},
        // No writer writes a negative count or length: read as none, the
        // paste would go through with frames missing.
        {"frame count -1", patched(countAt, -1, 4)},
        {"header length -1", patched(4, -1, 4)},
        {"record size -1", patched(sizeAt, -1, 4)},
    };
    const std::vector<uint8_t> stack = Stack();
    const int32_t undo = M.History().UndoCount();
    const int32_t redo = M.History().RedoCount();
    // Each damaged block must be refused with exactly one error prompt, leaving the frames, the
    // internal clipboard and both history counts as they were.
    for (const auto& [name, bytes] : blocks) {
        SCOPED_TRACE(name);
        Prompts.Shown.clear();
        // Each damaged block is put on the system clipboard, which is where PasteInsert reads it
        // from.
        PutClipbrdData(ClipKindFrameData, bytes.data(), uint32_t(bytes.size()));
        EXPECT_FALSE(M.PasteInsert(0, 1, 0));
        ASSERT_EQ(Prompts.Shown.size(), 1u);
        EXPECT_EQ(Prompts.Shown[0].Icon, TPromptIcon::Error);
        // Said in the user's language, not in the reader's words.
        EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SClipboardDamaged));
        EXPECT_EQ(Stack(), stack);
        EXPECT_EQ(ClipboardBytes(), good);
        EXPECT_EQ(M.History().UndoCount(), undo);
        EXPECT_EQ(M.History().RedoCount(), redo);
    }
    // The undamaged block still pastes.
    PutClipbrdData(ClipKindFrameData, good.data(), uint32_t(good.size()));
    EXPECT_TRUE(M.PasteInsert(0, 1, 0));
    EXPECT_EQ(S().Count(), 4);
}

// ------------------------------------------------------- record operations

// Counts the frames it has to decode: reading a record that is not the one
// the working frame holds.
class TCountingSection : public TSectionCompress {
public:
    int64_t Decodes = 0;
    // A decode is counted only for an existing record that the working frame does not already
    // hold, so reading the shown frame again costs nothing.
    TFrameData* GetFrame(int Index) override
    {
        if (GetRecord(Index) != nullptr && GetRecord(Index) != WorkFrame->SourceRecord)
            ++Decodes;
        return TSectionCompress::GetFrame(Index);
    }
};

TEST_F(TBlockFixture, RecordOperationsNeverDecodeAFrame)
{
    // The layer's first section is swapped for a counting one before any frames exist; the old
    // section is deleted as the layer no longer holds it.
    TFrameDataLayer* layer = M.FActiveLayer;
    auto* counting = new TCountingSection;
    counting->Owner = layer;
    counting->SetFrameSize(W, H);
    TSection* old = layer->GetSection(0);
    layer->Put(0, counting);
    delete old;
    ASSERT_EQ(M.CurrentSection(), counting);
    AddNumberedFrames(*counting, W, H, 10000);
    // The view is set to frame 0, and the count is then cleared so decodes made while filling the
    // scene do not count.
    M.SetScrollPosition(0);
    counting->Decodes = 0;

    // Repeat doubles 10000 frames to 20000, spaced deletion halves them back to the originals, the
    // cut leaves 5000 and the deletion 2500.
    M.CopyFramesRepeated(0, 10000, 1);
    M.DeleteFramesSpaced(0, 20000, 1);
    M.CutFrames(0, 5000);
    M.DeleteFrames(0, 2500);
    M.CopyFrames(0, 2500);
    EXPECT_EQ(counting->Count(), 2500);
    // After each edit the view shows its frame again: one decode, whatever
    // the length of the range.
    EXPECT_EQ(counting->Decodes, 4);
    // Frame 0 is now original frame 7501 (5000 cut, 2500 deleted), so its mark is 10 * 7501 kept
    // to its low byte.
    EXPECT_EQ(PixelOf(*counting, 0, 0, 0).R, uint8_t(10 * 7501));
}

}  // namespace
