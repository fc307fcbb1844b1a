/*
 * Checks the frame undo history against a fake host. TFakeGenerator owns a layer stack and a
 * TFrameUndoHistory built on itself, applies scene, frame and layer edits, and logs each callback
 * the history makes back into it. Each test calls SaveUndo before an edit, then compares the saved
 * stream bytes of the layer stack after Undo and Redo with bytes taken before and after the edit.
 * Other tests cover the shared frame table that counts references to equal records, the ten-step
 * limit, the size cap, scene and position restore, and a block store that is cleared or whose hash
 * collides.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../data/FrameTestUtil.h"
#include "TestEnv.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/NewFrame.Undo.h"

using namespace glimora;
using namespace glimora::test;

namespace {

// The frame generator as far as its history sees it: a layer stack, an active
// layer, the current scene and the frame position, with the scene, frame and
// layer edits the history has to undo.
class TFakeGenerator : public TFrameUndoHost {
public:
    // Layers is declared before History, so it is built first and History can bind to *this. The
    // body then gives layer 0 a 64 x 43 size with 10-pixel cells and sizes its first section to
    // match; the tests' Pattern(43, 64, ...) records rely on that size.
    explicit TFakeGenerator(int64_t SizeCap = TFrameUndoHistory::DefaultSizeCap) : History(*this, SizeCap)
    {
        Layers.Reset();
        Active = Layers.GetLayer(0);
        Active->SetWidth(64);
        Active->SetHeight(43);
        Active->CellWidth = Active->CellHeight = 10;
        Active->GetSection(0)->SetFrameSize(64, 43);
        Active->GetSection(0)->Owner = Active;
    }
    // The body runs before any member is destroyed, so the history is emptied while Layers still
    // exists.
    ~TFakeGenerator() override { History.ClearHistory(); }

    TFrameDataLayers Layers;
    TFrameDataLayer* Active = nullptr;
    int32_t Scene = 0;
    int32_t Position = 0;
    // Restored counts HistoryRestored calls; Reselected and PositionsSet log each argument in
    // order so tests can check what a restore asked for.
    int32_t Restored = 0;
    std::vector<int32_t> Reselected;
    std::vector<int32_t> PositionsSet;
    TFrameUndoHistory History;

    TFrameDataLayers& UndoLayers() override { return Layers; }
    TFrameDataLayer* ActiveLayer() override { return Active; }
    void SetActiveLayer(TFrameDataLayer* Layer) override { Active = Layer; }
    int32_t SceneIndex() override { return Scene; }
    int32_t FramePosition() override { return Position; }
    // Returns the last frame index of the current section, or 0 when there is no active layer or
    // no frame; six frames give 5.
    int32_t FramePositionMax() override
    {
        TSection* s = Active ? Active->GetCurrentSection() : nullptr;
        return s && s->Count() > 0 ? s->Count() - 1 : 0;
    }
    void SetFramePosition(int32_t Value) override
    {
        Position = Value;
        PositionsSet.push_back(Value);
    }
    // Scene is set to -1 first so that SelectScene does not return early when Index equals the
    // scene already shown.
    void ReselectScene(int32_t Index) override
    {
        Reselected.push_back(Index);
        Scene = -1;
        SelectScene(Index);
    }
    // Position goes back to 0 after every restore, which is why tests expect 0 even after a
    // SetFramePosition call.
    void HistoryRestored() override
    {
        ++Restored;
        Position = 0;
    }

    // Ignores the current index, a negative index and any index past the active layer's section
    // count; otherwise it clears each layer's selection and marks section Index on every layer
    // that has it.
    void SelectScene(int32_t Index)
    {
        if (Index == Scene || Index < 0 || Index >= Active->Count())
            return;
        Scene = Index;
        for (int l = 0; l < Layers.Count(); ++l) {
            TFrameDataLayer* layer = Layers.GetLayer(l);
            layer->ClearSelection();
            if (Index < layer->Count())
                layer->GetSection(Index)->Selected = true;
        }
    }

    // Only the layer at Index stays visible, and it becomes the active one.
    void Activate(int Index)
    {
        for (int l = 0; l < Layers.Count(); ++l)
            Layers.GetLayer(l)->Visible = l == Index;
        Active = Layers.GetLayer(Index);
    }

    // dynamic_cast yields null for a section of another type; the edit helpers use the result
    // without a check.
    TSectionCompress* Current() { return dynamic_cast<TSectionCompress*>(Active->GetCurrentSection()); }

    // The serialized layer stack; byte equality is the tests' measure of an identical show.
    Bytes Saved()
    {
        TMemoryStream m;
        Layers.SaveToStream(m);
        return StreamBytes(m);
    }

    // ------------------------------------------------------------ edits

    void AppendFrames(int N, int Seed)
    {
        // Frame i gets seed Seed + i, so two calls with one seed add equal frames, which the
        // sharing tests depend on.
        TSectionCompress* s = Current();
        for (int i = 0; i < N; ++i)
            s->AddFrame(Pattern(Active->Height, Active->Width, Seed + i).release());
    }
    void InsertFrames(int At, int N, int Seed)
    {
        TSectionCompress* s = Current();
        for (int i = 0; i < N; ++i)
            s->InsertFrame(At + i, Noise(Active->Height, Active->Width, uint32_t(Seed + i)).release());
    }
    // Left in the working frame: the next step must pick it up.
    void Paint(int Frame, uint8_t Value)
    {
        TFrameData* f = Current()->GetFrame(Frame);
        // The test of the working frame reads back this same byte.
        f->PixelPtr(1, 2)[2] = Value;
        f->Changed();
    }
    TSectionCompress* NewSection(TFrameDataLayer* Layer, uint8_t Kind = DefaultCodecKind)
    {
        // The section is handed to AddSection by each caller; its type, owner and frame size come
        // from Layer.
        auto* s = new TSectionCompress;
        s->PixelType = TPixelRGBType(Layer->PixelType);
        s->Owner = Layer;
        s->SetFrameSize(Layer->Width, Layer->Height);
        s->SetCodecKind(Kind);
        return s;
    }
    void AddScene(uint8_t Kind = DefaultCodecKind)
    {
        // One section is added to every layer so all layers keep the same scene count; the new
        // last scene is then selected.
        for (int l = 0; l < Layers.Count(); ++l) {
            TFrameDataLayer* layer = Layers.GetLayer(l);
            layer->ClearSelection();
            layer->AddSection(NewSection(layer, Kind));
        }
        SelectScene(Active->Count() - 1);
    }
    void DeleteScene()
    {
        // Scene becomes -1 so SelectScene does not skip the new index: deleting scene 1 selects 0,
        // and deleting scene 0 selects the scene that moved into slot 0.
        const int index = Scene;
        for (int l = 0; l < Layers.Count(); ++l)
            Layers.GetLayer(l)->Delete(index);
        Scene = -1;
        SelectScene(index > 0 ? index - 1 : 0);
    }
    void MoveScene(int Delta)
    {
        // Every layer swaps the same pair, and the current scene follows; in the round trip, scene
        // 2 moves to 1.
        for (int l = 0; l < Layers.Count(); ++l)
            Layers.GetLayer(l)->Exchange(Scene, Scene + Delta);
        Scene += Delta;
    }
    TFrameDataLayer* AddLayer(uint8_t PixelType, int32_t ColorOrder, int32_t WhitePosition)
    {
        // The new layer copies the active layer's size, gets one section per scene with the
        // current scene selected, and replaces the old active layer, which is hidden.
        auto* layer = new TFrameDataLayer;
        Active->AssignSizeTo(layer);
        layer->PixelType = PixelType;
        layer->SetColorOrder(ColorOrder);
        layer->SetWhitePosition(WhitePosition);
        for (int i = 0; i < Active->Count(); ++i)
            layer->AddSection(NewSection(layer));
        layer->ClearSelection();
        layer->GetSection(Scene)->Selected = true;
        Active->Visible = false;
        Layers.AddLayer(layer);
        Active = layer;
        return layer;
    }
    void DeleteLayer(int Index)
    {
        TFrameDataLayer* gone = Layers.GetLayer(Index);
        Layers.Delete(Index);
        // When the active layer goes, the last remaining layer becomes active and visible.
        if (gone == Active) {
            Active = Layers.GetLayer(Layers.Count() - 1);
            Active->Visible = true;
        }
    }
    // The tab of a layer turned into another kind: its frames go.
    void SwapKind(int Index, uint8_t PixelType, int32_t ColorOrder, int32_t WhitePosition)
    {
        TFrameDataLayer* layer = Layers.GetLayer(Index);
        layer->PixelType = PixelType;
        layer->SetColorOrder(ColorOrder);
        layer->SetWhitePosition(WhitePosition);
        for (int i = 0; i < layer->Count(); ++i) {
            // Every section loses its frames and takes the new pixel type, so layer and sections
            // agree.
            layer->GetSection(i)->FreeAll();
            layer->GetSection(i)->PixelType = TPixelRGBType(PixelType);
        }
    }
};

// A record of Frame as a section of Kind stores it.
std::unique_ptr<TFrameDataCompress> RecordOf(const TFrameData& Frame, uint8_t Kind = DefaultCodecKind)
{
    // Encodes a clone through a throwaway section of Kind, giving a record that table lookups can
    // compare with history entries.
    TSectionCompress s;
    s.SetCodecKind(Kind);
    return std::unique_ptr<TFrameDataCompress>(s.EncodeFrame(Frame.Clone(), true));
}

uint64_t SameHashForAll(const void*, int32_t) { return 42; }

// New blocks go to a store whose hash gives every content the same value, so
// only the store's byte comparison tells frames apart.
class TCollidingStore {
public:
    // FEnv holds GLIMORA_BLOCK_STORE at null for the object's life; the current store is finalized
    // before the new map store, with its constant hash, is installed.
    TCollidingStore() : FEnv("GLIMORA_BLOCK_STORE", nullptr)
    {
        FinalizeBlockStore();
        auto store = std::make_unique<TBigTableRealloc>();
        store->SetFileName(UniqueUserFileName("TempVantle", ".dat"));
        store->SetHashFunc(SameHashForAll);
        GetBlockStore().SetMapStore(std::move(store));
    }
    // Finalizes the store again once the test is done with it.
    ~TCollidingStore() { FinalizeBlockStore(); }

private:
    TEnvVar FEnv;
};

// The suite's start-up gives the frame lists their inner lists.
class GeneratorUndo : public ::testing::Test {};
// The parameter is true when the test runs on the colliding store.
class GeneratorUndoRoundTrip : public ::testing::TestWithParam<bool> {};

}  // namespace

// Every step gives back the exact show it was recorded from, layers, scenes,
// settings and frames, and every redo the show its undo left; also when the
// store's hash cannot tell any two frames apart.
TEST_P(GeneratorUndoRoundTrip, EveryStepGivesBackTheSavedStreamByteForByte)
{
    // Declared before g, so the generator and its frames are destroyed before the store is
    // finalized.
    std::unique_ptr<TCollidingStore> colliding;
    if (GetParam())
        colliding = std::make_unique<TCollidingStore>();
    TFakeGenerator g;
    // Three layers with differing color order, white position, pixel type and channel order, so a
    // restore that mixes up layer settings changes the bytes; layer 0 is made active again for the
    // first edits.
    g.Active->SetColorOrder(3);
    g.AddLayer(ptRW, 0, 2);
    g.AddLayer(ptRY, 0, 3)->ChannelOrder[0] = 7;
    g.Activate(0);

    std::vector<Bytes> recorded;
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"commit", [&] { g.AppendFrames(4, 10); }},
        {"insert", [&] { g.InsertFrames(1, 2, 20); }},
        {"scene of kind 4", [&] { g.AddScene(4); g.AppendFrames(3, 30); }},
        {"paint", [&] { g.Paint(1, 200); }},
        {"scene of kind 1", [&] { g.AddScene(1); g.AppendFrames(2, 10); }},
        {"move scene", [&] { g.MoveScene(-1); }},
        {"white layer frames", [&] { g.Activate(1); g.AppendFrames(2, 40); }},
        {"layer swapped to RGBW", [&] { g.SwapKind(1, ptRGBW, 5, 4); g.AppendFrames(1, 50); }},
        {"delete layer", [&] { g.DeleteLayer(2); }},
        {"delete scene", [&] { g.DeleteScene(); }},
    };
    // recorded[k] is the show that step k must give back, since it is taken just before that
    // step's SaveUndo.
    for (const auto& [name, edit] : edits) {
        recorded.push_back(g.Saved());
        g.History.SaveUndo();
        edit();
    }
    // One step per edit.
    ASSERT_EQ(g.History.UndoCount(), int32_t(edits.size()));
    if (GetParam()) {
        // Different frames of one stored length met under one hash.
        auto* first = dynamic_cast<TSectionCompress*>(g.Layers.GetLayer(0)->GetSection(0));
        bool told = false;
        for (int i = 0; i < first->Count(); ++i) {
            ASSERT_EQ(first->GetRecord(i)->GetBlockKey().Hash, 42u);
            told = told || first->GetRecord(i)->GetBlockKey().Variant > 0;
        }
        ASSERT_TRUE(told);
    }

    std::vector<Bytes> left(edits.size());
    // Walks backwards: left[k] is the show after edit k, taken just before its undo, which redo k
    // must rebuild.
    for (size_t k = edits.size(); k-- > 0;) {
        left[k] = g.Saved();
        g.History.Undo();
        EXPECT_EQ(g.Saved(), recorded[k]) << "undo of " << edits[k].first;
    }
    EXPECT_FALSE(g.History.CanUndo());
    for (size_t k = 0; k < edits.size(); ++k) {
        g.History.Redo();
        EXPECT_EQ(g.Saved(), left[k]) << "redo of " << edits[k].first;
    }
    EXPECT_FALSE(g.History.CanRedo());
    // Redoing every step brings the undo count back to ten.
    EXPECT_EQ(g.History.UndoCount(), int32_t(edits.size()));
}

// Names the two runs PlainHash and CollidingHash.
INSTANTIATE_TEST_SUITE_P(Stores, GeneratorUndoRoundTrip, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "CollidingHash" : "PlainHash"; });

TEST_F(GeneratorUndo, ElevenEditsKeepTenStepsAndReleaseTheFirst)
{
    TFakeGenerator g;
    g.AppendFrames(1, 99);
    std::vector<Bytes> recorded;
    // Step i+1 holds the show before frame 100+i replaced the single frame: step 1 holds frame 99
    // and step 11 holds frame 109, while frame 110 is never saved.
    for (int i = 0; i < 11; ++i) {
        recorded.push_back(g.Saved());
        g.History.SaveUndo();
        g.Current()->FreeAll();
        g.AppendFrames(1, 100 + i);
    }
    EXPECT_EQ(g.History.UndoCount(), 10);
    // One scene-and-position mark per kept step.
    EXPECT_EQ(g.History.UndoMarks().size(), 10u);
    // The first step alone held frame 99; steps 2 to 11 hold 100 to 109.
    const TFrameDataTable& table = g.History.FrameTable();
    EXPECT_EQ(table.Find(*RecordOf(*Pattern(43, 64, 99))), nullptr);
    EXPECT_NE(table.Find(*RecordOf(*Pattern(43, 64, 100))), nullptr);
    EXPECT_NE(table.Find(*RecordOf(*Pattern(43, 64, 109))), nullptr);
    EXPECT_EQ(table.Find(*RecordOf(*Pattern(43, 64, 110))), nullptr);
    EXPECT_EQ(table.Count(), 10);

    // Ten undos reach recorded[1], the oldest step kept; an eleventh changes nothing, calls no
    // HistoryRestored and adds no redo step.
    for (int i = 0; i < 10; ++i)
        g.History.Undo();
    EXPECT_EQ(g.Saved(), recorded[1]);
    g.History.Undo();
    EXPECT_EQ(g.Saved(), recorded[1]);
    EXPECT_EQ(g.Restored, 10);
    EXPECT_EQ(g.History.RedoCount(), 10);
}

TEST_F(GeneratorUndo, EqualFramesInTwoScenesShareOneEntryCountedTwicePerStep)
{
    TFakeGenerator g;
    // Scene 0 and scene 1 each hold the frame of seed 7.
    g.AppendFrames(1, 7);
    g.AddScene();
    g.AppendFrames(1, 7);
    const auto record = RecordOf(*Pattern(43, 64, 7));
    for (int step = 1; step <= 3; ++step) {
        g.History.SaveUndo();
        EXPECT_EQ(g.History.FrameTable().Count(), 1);
        const TFrameRecordRef shared = g.History.FrameTable().Find(*record);
        ASSERT_NE(shared, nullptr);
        // Each step adds one reference per scene to the single entry: 2 after step 1, 4 after step
        // 2, 6 after step 3.
        EXPECT_EQ(g.History.FrameTable().RefCount(shared), 2 * step);
    }
    g.History.ClearHistory();
    // Clearing the history releases every reference, so no entry is left.
    EXPECT_EQ(g.History.FrameTable().Count(), 0);
}

// Which records are one frame: equal headers and payloads, told by the store
// and its full key, or by the bytes for kinds that keep them in the record.
TEST_F(GeneratorUndo, RecordsShareAnEntryOnlyWhenTheyAreTheSameFrame)
{
    struct TCase {
        const char* Name;
        std::function<std::unique_ptr<TFrameDataCompress>()> Other;
        bool Shared;
    };
    const auto frame = Pattern(43, 64, 3);
    const std::vector<TCase> cases = {
        {"same bytes in the store", [&] { return RecordOf(*frame); }, true},
        {"other bytes in the store", [&] { return RecordOf(*Pattern(43, 64, 4)); }, false},
        {"same bytes, other header",
         [&] {
             auto r = RecordOf(*frame);
             r->KeyFrame = false;
             return r;
         },
         false},
        {"same bytes, other size",
         [&] {
             auto r = RecordOf(*frame);
             r->SetSize(64, 43);
             return r;
         },
         false},
        {"same bytes, other codec", [&] { return RecordOf(*frame, 1); }, false},
    };
    // Each case gets a fresh table; releasing rb leaves ra at one reference whether b shared its
    // entry (2 to 1) or had its own.
    for (const TCase& c : cases) {
        TFrameDataTable table;
        const auto a = RecordOf(*frame);
        const TFrameRecordRef ra = table.AddRef(*a);
        const auto b = c.Other();
        const TFrameRecordRef rb = table.AddRef(*b);
        EXPECT_EQ(ra == rb, c.Shared) << c.Name;
        EXPECT_EQ(table.Count(), c.Shared ? 1 : 2) << c.Name;
        table.Release(rb);
        EXPECT_EQ(table.RefCount(ra), 1) << c.Name;
    }

    // Kinds 1 and 4 keep their bytes in the record: compared there.
    for (uint8_t kind : {uint8_t(1), uint8_t(4)}) {
        TFrameDataTable table;
        const auto a = RecordOf(*Pattern(20, 30, 1), kind);
        const auto same = RecordOf(*Pattern(20, 30, 1), kind);
        const auto other = RecordOf(*Pattern(20, 30, 2), kind);
        ASSERT_TRUE(a->KeepsDataInRecord());
        // AddRef runs four times per kind, yet two entries result: one for a and same, one for
        // other.
        EXPECT_EQ(table.AddRef(*a), table.AddRef(*same)) << int(kind);
        EXPECT_NE(table.AddRef(*a), table.AddRef(*other)) << int(kind);
        EXPECT_EQ(table.Count(), 2) << int(kind);
    }

    // A handle whose store was cleared names no bytes: never shared, and an
    // entry made before the clear does not stand for bytes stored after it.
    {
        TFrameDataTable table;
        const auto before = RecordOf(*frame);
        const TFrameRecordRef kept = table.AddRef(*before);
        ClearBlockStore();
        const auto after = RecordOf(*frame);
        EXPECT_EQ(table.Find(*after), nullptr);
        EXPECT_NE(table.AddRef(*after), kept);
        // Adding the same stale record twice gives two distinct entries.
        EXPECT_NE(table.AddRef(*before), table.AddRef(*before));
    }

    // A record that is no entry of the table is ignored.
    TFrameDataTable table;
    const auto a = RecordOf(*frame);
    const TFrameRecordRef ra = table.AddRef(*a);
    TFrameDataTable other;
    const TFrameRecordRef foreign = other.AddRef(*a);
    table.Release(foreign);
    table.Release(std::make_shared<TFrameDataCompress>());
    EXPECT_EQ(table.RefCount(ra), 1);
    EXPECT_EQ(table.RefCount(foreign), 0);
}

TEST_F(GeneratorUndo, AboveTheCapEditsRecordNothingWhileOlderStepsRestore)
{
    // A cap of 20000 bytes of compressed frames.
    TFakeGenerator g(20000);
    g.AppendFrames(1, 1);
    const Bytes small = g.Saved();
    g.History.SaveUndo();
    g.InsertFrames(0, 3, 5);  // noise: well above the cap
    ASSERT_GT(TFrameUndoHistory::CompressedTotal(g.Layers), 20000);
    // Above the cap, so this SaveUndo records nothing; only the step before the noise exists.
    g.History.SaveUndo();
    // Part of the big show that Redo must return.
    g.AppendFrames(1, 9);
    EXPECT_EQ(g.History.UndoCount(), 1);
    const Bytes big = g.Saved();

    g.History.Undo();
    EXPECT_EQ(g.Saved(), small);
    // The show the undo left was above the cap, and is there to go back to.
    ASSERT_EQ(g.History.RedoCount(), 1);
    g.History.Redo();
    EXPECT_EQ(g.Saved(), big);
    EXPECT_EQ(g.History.UndoCount(), 1);
}

TEST_F(GeneratorUndo, TheCompressedTotalDoesNotWrapAt32Bits)
{
    TFakeGenerator g;
    for (int i = 0; i < 3; ++i) {
        // Three sizes of 1 << 30 sum to 3221225472, past the int32 maximum of 2147483647, and must
        // be summed as int64.
        auto* r = new TFrameDataCompress;
        r->Size = 1 << 30;  // the size field only: no payload is read
        g.Current()->AddRecord(r);
    }
    EXPECT_EQ(TFrameUndoHistory::CompressedTotal(g.Layers), int64_t(3) << 30);
    g.History.SaveUndo();
    // At that total SaveUndo records no step.
    EXPECT_EQ(g.History.UndoCount(), 0);
    // Frees the records that have no payload before teardown.
    g.Current()->FreeAll();
}

TEST_F(GeneratorUndo, AStepBringsBackItsSceneAndFramePositionThenPositionZero)
{
    TFakeGenerator g;
    g.AppendFrames(5, 1);
    g.AddScene();
    g.AppendFrames(3, 1);
    g.Position = 1;
    g.History.SaveUndo();
    // The mark holds the frame position in the high 32 bits and the scene in the low ones:
    // position 1, scene 1.
    EXPECT_EQ(g.History.UndoMarks().back(), (uint64_t(1) << 32) | 1u);
    g.SelectScene(0);
    g.Position = 4;
    g.AppendFrames(1, 9);

    g.History.Undo();
    // Undo reselects scene 1 and sets position 1, below that scene's last index 2; HistoryRestored
    // then sets it to 0.
    EXPECT_EQ(g.Reselected, (std::vector<int32_t>{1}));
    EXPECT_EQ(g.PositionsSet, (std::vector<int32_t>{1}));
    EXPECT_EQ(g.Scene, 1);
    EXPECT_EQ(g.Position, 0);
    // The redo mark keeps the show the undo left: position 4, scene 0.
    EXPECT_EQ(g.History.RedoMarks().back(), (uint64_t(4) << 32) | 0u);

    // Scene 0 has six frames again; position 4 fits below its last index 5.
    g.History.Redo();
    EXPECT_EQ(g.Reselected, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(g.PositionsSet, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(g.Position, 0);
    EXPECT_EQ(g.Current()->Count(), 6);

    // A position at or past the last frame is not restored.
    g.Position = 5;
    // Scene 0 has six frames when this step is restored, so position 5 is not below its last index
    // 5 and no SetFramePosition follows.
    g.History.SaveUndo();
    g.Current()->Delete(5);
    g.History.Undo();
    EXPECT_EQ(g.PositionsSet.size(), 2u);
}

TEST_F(GeneratorUndo, LayerSettingsComeBackWithTheFramesAtAnyLayerCount)
{
    TFakeGenerator g;
    g.Active->SetColorOrder(4);
    g.AppendFrames(2, 1);
    TFrameDataLayer* white = g.AddLayer(ptRW, 0, 0);
    g.AppendFrames(2, 2);
    white->CellWidth = 12;
    const Bytes recorded = g.Saved();
    g.History.SaveUndo();

    // Same count: the white layer's tab turned yellow, with other settings.
    g.SwapKind(1, ptRY, 2, 1);
    white->CellWidth = 10;
    g.History.Undo();
    EXPECT_EQ(g.Saved(), recorded);
    EXPECT_EQ(white->PixelType, ptRW);
    EXPECT_EQ(white->CellWidth, 12);
    EXPECT_EQ(white->GetSection(0)->PixelType, ptRW);
    EXPECT_EQ(g.Active, white);

    // Another count: a layer added since (which records nothing) goes, and
    // the remaining ones take their settings, sizes and active mark back.
    g.History.SaveUndo();
    g.AddLayer(ptRY, 1, 1);
    g.History.SaveUndo();
    g.SwapKind(0, ptRGBW, 5, 4);
    g.History.Undo();
    g.History.Undo();
    EXPECT_EQ(g.Saved(), recorded);
    ASSERT_EQ(g.Layers.Count(), 2);
    EXPECT_EQ(g.Layers.GetLayer(0)->ColorOrder(), 4);
    EXPECT_EQ(g.Layers.GetLayer(1)->PixelType, ptRW);
    // AddLayer hid layer 0 and made the white layer visible and active, and that is what comes
    // back.
    EXPECT_FALSE(g.Layers.GetLayer(0)->Visible);
    EXPECT_TRUE(g.Layers.GetLayer(1)->Visible);
    EXPECT_EQ(g.Active, g.Layers.GetLayer(1));
    EXPECT_EQ(g.Active->GetSection(0)->Owner, g.Active);
}

TEST_F(GeneratorUndo, AnEditStillInTheWorkingFrameBelongsToTheStep)
{
    TFakeGenerator g;
    g.AppendFrames(2, 1);
    // The paint is still in the working frame when the step is saved, so the step holds 200.
    g.Paint(1, 200);
    g.History.SaveUndo();
    g.Paint(1, 100);
    g.History.Undo();
    EXPECT_EQ(g.Current()->GetFrame(1)->PixelPtr(1, 2)[2], 200);
    g.History.Redo();
    // Redo gives back the show the undo replaced, with 100.
    EXPECT_EQ(g.Current()->GetFrame(1)->PixelPtr(1, 2)[2], 100);
}

TEST_F(GeneratorUndo, AStepAfterTheStoreWasClearedSharesNothingWithStepsBefore)
{
    TFakeGenerator g;
    g.AppendFrames(1, 5);
    g.History.SaveUndo();
    ClearBlockStore();
    // The same frame of seed 5 is stored again after the clear.
    g.Current()->FreeAll();
    g.AppendFrames(1, 5);
    const Bytes now = g.Saved();
    g.History.SaveUndo();
    // The new step does not share the old step's entry: two entries.
    EXPECT_EQ(g.History.FrameTable().Count(), 2);
    g.AppendFrames(1, 6);
    g.History.Undo();
    EXPECT_EQ(g.Saved(), now);
}

TEST_F(GeneratorUndo, WithoutACurrentSceneNothingIsRecordedOrRestored)
{
    TFakeGenerator g;
    g.AppendFrames(1, 1);
    g.History.SaveUndo();
    g.AppendFrames(1, 2);
    // Removes every scene of the active layer, so no scene is current.
    g.Active->FreeAll();
    g.History.SaveUndo();
    EXPECT_EQ(g.History.UndoCount(), 1);
    g.History.Undo();
    // Undo changes nothing: counts stay as they were, no HistoryRestored call, and the layer stays
    // empty.
    EXPECT_EQ(g.History.UndoCount(), 1);
    EXPECT_EQ(g.History.RedoCount(), 0);
    EXPECT_EQ(g.Restored, 0);
    EXPECT_EQ(g.Active->Count(), 0);
}
