// Reading written controller data files back into frames.
#include "TestSDSupport.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "layout/sd_output/SDReadBack.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

namespace {

using namespace sd_test;

// Each case passes the same three bytes 10, 20, 30 (0x0A, 0x14, 0x1E) through one channel order.
// Orders 6 and -1 are expected to give the same colour as order 0, so any order outside 0 to 5
// falls back to order 0's arrangement.
TEST(ReadBackColours, ChannelOrderTable)
{
    const uint8_t b[3] = {10, 20, 30};
    struct TCase {
        int32_t Order;
        TColor32 Expected;
    };
    const std::vector<TCase> cases = {
        {0, 0xFF0A141E}, {1, 0xFF0A1E14}, {2, 0xFF140A1E}, {3, 0xFF1E0A14},
        {4, 0xFF141E0A}, {5, 0xFF1E140A}, {6, 0xFF0A141E}, {-1, 0xFF0A141E},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChannelOrderToColor32(c.Order, b), c.Expected) << "order " << c.Order;
}

// A frame's colour at a cell as 0xRRGGBB.
uint32_t Rgb(TFrameData& F, int32_t X, int32_t Y)
{
    // GetPixelRGB takes the row first and the column second. The channels are then packed with red
    // highest: R 0x30, G 0x20, B 0x10 gives 0x302010.
    const TRGBBytes p = F.GetPixelRGB(Y, X);
    return uint32_t(p.R) << 16 | uint32_t(p.G) << 8 | p.B;
}

class ReadBackTest : public SDOutputTest {
protected:
    static constexpr int32_t W = 5;
    static constexpr int32_t H = 3;

    // Frame f, cell (x, y): red 10 + f, green 20 + x, blue 30 + y.
    static TRGBBytes Pixel(int32_t F, int32_t X, int32_t Y)
    {
        return TRGBBytes{uint8_t(30 + Y), uint8_t(20 + X), uint8_t(10 + F)};
    }

    // The model's grid size is what ExpectFramesMatch later requires of every read-back frame's
    // width and height.
    void SetGrid()
    {
        Model().FGridWidth = W;
        Model().FGridHeight = H;
    }

    // A compressed scene holding one grey frame, to see whether it survives.
    std::unique_ptr<TSectionCompress> Scene()
    {
        auto s = std::make_unique<TSectionCompress>();
        // Codec kind 1 differs from DefaultCodecKind. A successful read-back must reset it, while
        // a refused one must leave it at 1.
        s->SetCodecKind(1);
        auto* f = new TFrameData(2, 2);
        // Grey 0x808080 is the marker the failure tests look for to prove the scene's old frame
        // survived.
        f->Fill(0x808080);
        s->AddFrame(f);
        return s;
    }

    // Every lamp's cell has its written colour, every other cell is black.
    void ExpectFramesMatch(TSectionCompress& Scene, int32_t Frames)
    {
        ASSERT_EQ(Scene.Count(), Frames);
        EXPECT_EQ(Scene.CodecKind, DefaultCodecKind);
        // These are the cells fed by any port. Only these cells carry data in the controller file,
        // so every other cell must read back as black.
        std::set<std::pair<int32_t, int32_t>> lamps;
        for (TCom* c : Model().Coms())
            for (int i = 0; i < c->Count(); ++i)
                lamps.insert({c->Lamps(i)->FCellX, c->Lamps(i)->FCellY});
        for (int32_t f = 0; f < Frames; ++f) {
            TFrameData* frame = Scene.GetFrame(f);
            ASSERT_EQ(frame->Width, W);
            ASSERT_EQ(frame->Height, H);
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const TRGBBytes p = Pixel(f, x, y);
                    // Lamp cells expect Pixel's colour packed the same way Rgb packs a frame's
                    // cell, and the other cells expect 0.
                    const uint32_t want = lamps.count({x, y}) ? uint32_t(p.R) << 16 | uint32_t(p.G) << 8 | p.B : 0;
                    EXPECT_EQ(Rgb(*frame, x, y), want) << "frame " << f << " cell " << x << "," << y;
                }
        }
    }
};

TEST_F(ReadBackTest, RoundTripThroughTheWriterInEveryColourOrder)
{
    // Orders 0 to 5 are the six distinct arrangements in the table above. Each order is written
    // and then read back, so the reader's decoding must undo the writer's.
    for (int32_t order = 0; order < 6; ++order) {
        SCOPED_TRACE(order);
        // State from the previous order is cleared so that each pass writes a fresh card from a
        // fresh model.
        Model().Clear();
        FLayers.FreeAll();
        fs::remove_all(Card());
        TSDControl* c = AddSD(Model(), 3);
        c->SetColorOrder(order);
        Port(Model(), 1)->SetPixelCapacity(1024);
        AddLamp(Port(Model(), 0), 0, 0);
        AddLamp(Port(Model(), 0), 4, 2);
        AddLamp(Port(Model(), 1), 2, 1);
        AddLamp(Port(Model(), 1), 3, 0);
        AddLamp(Port(Model(), 3), 1, 2);
        SetGrid();
        AddLayer(W, H, ptRGB, {3}, Pixel);
        ASSERT_EQ(Write(), TSDResult::Written);
        EXPECT_EQ(ReadBackFrameSize(Model()), 4 * 1536 + 1536);

        auto scene = Scene();
        // A read-back replaces the grey frame, so a match afterwards shows the scene was rebuilt
        // from the file alone.
        ASSERT_EQ(ReadControllerDataFile(Model(), DataName(), *scene), TReadBackResult::Read);
        ExpectFramesMatch(*scene, 3);
    }
}

TEST_F(ReadBackTest, OwnModelsWithExtraBlockAndHeadReadBackRight)
{
    struct TCase {
        const char* Name;
        std::function<void(TLEDControlHelper&)> Make;
        bool Head;
        int64_t FrameSize;
        int64_t HeadSize;
    };
    // A FrameSize of -1 skips the frame-size check and only checks the head size and the file
    // size.
    const std::vector<TCase> cases = {
        {"Rova18, one port with its extra block",
         [](TLEDControlHelper& m) {
             auto* c = new TSDRova18Control;
             c->SetControlType(18);
             m.AddController(c);
         },
         false, 6144, 0},
        {"type 25 with the 768-byte head", [](TLEDControlHelper& m) { AddMaster(m, 25, 26, 1); }, true, -1, 768},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Model().Clear();
        FLayers.FreeAll();
        fs::remove_all(Card());
        c.Make(Model());
        // Each port gets one lamp in row 1 at column i % W, so every port contributes a cell to
        // check.
        for (size_t i = 0; i < Model().Coms().size(); ++i)
            AddLamp(Model().Coms()[i], int32_t(i) % W, 1);
        SetGrid();
        AddLayer(W, H, ptRGB, {4}, Pixel);
        // On failure, the message shows the last prompt shown (if any) and the port count.
        ASSERT_EQ(Write(false, c.Head), TSDResult::Written)
            << (FPrompts.Shown.empty() ? std::string() : FPrompts.Shown.back().Text) << " ports "
            << Model().Coms().size();
        if (c.FrameSize > 0) {
            EXPECT_EQ(ReadBackFrameSize(Model()), c.FrameSize);
        }
        EXPECT_EQ(ReadBackHeadSize(Model()), c.HeadSize);
        // The file holds the head followed by four whole frames, one for each frame of the layer
        // added above.
        EXPECT_EQ(int64_t(fs::file_size(DataName())), c.HeadSize + 4 * ReadBackFrameSize(Model()));
        auto scene = Scene();
        ASSERT_EQ(ReadControllerDataFile(Model(), DataName(), *scene), TReadBackResult::Read);
        ExpectFramesMatch(*scene, 4);
    }
}

TEST_F(ReadBackTest, PartialFrameIgnoredAndOrderFiveDecoded)
{
    TSDControl* c = AddSD(Model(), 3);
    c->SetColorOrder(5);
    AddLamp(Port(Model(), 0), 1, 1);
    SetGrid();
    const int64_t f = ReadBackFrameSize(Model());
    ASSERT_EQ(f, 4 * 1536);
    TMemoryStream file;
    // The buffer is 5/2 of a frame: with f = 6144 that is 15360 bytes, which is two whole frames
    // and half of a third. The half frame must be dropped, leaving Count() at 2.
    std::vector<uint8_t> bytes(size_t(f * 5 / 2), 0);
    for (int frame = 0; frame < 2; ++frame) {
        // The first three bytes of each frame feed the port-0 lamp at cell (1, 1).
        bytes[size_t(frame * f)] = 0x10;
        bytes[size_t(frame * f) + 1] = 0x20;
        bytes[size_t(frame * f) + 2] = 0x30;
    }
    file.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    file.SetPosition(0);
    auto scene = Scene();
    ASSERT_EQ(ReadControllerData(Model(), file, *scene), TReadBackResult::Read);
    ASSERT_EQ(scene->Count(), 2);
    // Order 5 reverses the bytes, as in the table test, so 0x10, 0x20, 0x30 read back as red 0x30,
    // green 0x20, blue 0x10.
    EXPECT_EQ(Rgb(*scene->GetFrame(1), 1, 1), 0x302010u);
    EXPECT_EQ(Rgb(*scene->GetFrame(1), 0, 0), 0u);
}

// A stream that claims its size but fails after Limit bytes.
class TBrokenStream : public TMemoryStream {
public:
    int64_t Limit = 0;
    // This read never goes past Limit. For example, with Limit 9216, Position 9000 and Count 6144,
    // n is 216. At or past Limit, n is 0, so the read comes up short.
    int64_t Read(void* Buffer, int64_t Count) override
    {
        const int64_t n = std::min(Count, std::max<int64_t>(Limit - Position(), 0));
        return TMemoryStream::Read(Buffer, n);
    }
};

TEST_F(ReadBackTest, NothingChangesWithoutAFrameSizeOrOnAReadError)
{
    AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 1, 1);
    SetGrid();
    TBrokenStream file;
    std::vector<uint8_t> bytes(size_t(ReadBackFrameSize(Model()) * 3), 7);
    file.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    file.SetPosition(0);

    auto scene = Scene();
    // Limit is half of three frames, so the reader gets one and a half frames before the stream
    // runs dry. That mid-file failure must throw without touching the scene.
    file.Limit = int64_t(bytes.size()) / 2;
    EXPECT_THROW(ReadControllerData(Model(), file, *scene), EReadError);
    ASSERT_EQ(scene->Count(), 1);
    EXPECT_EQ(scene->CodecKind, 1);
    EXPECT_EQ(Rgb(*scene->GetFrame(0), 1, 1), 0x808080u);

    // Unchecked ports keep their place in the file; with none checked there
    // is nothing to draw.
    const int64_t size = ReadBackFrameSize(Model());
    // Hiding every port leaves the file layout, and so the frame size, unchanged, but leaves no
    // lamp to draw.
    for (TCom* p : Model().Coms())
        p->FShown = false;
    EXPECT_EQ(ReadBackFrameSize(Model()), size);
    file.SetPosition(0);
    file.Limit = int64_t(bytes.size());
    EXPECT_EQ(ReadControllerData(Model(), file, *scene), TReadBackResult::NoFrameSize);
    // A missing file reports NoFrameSize here rather than throwing, and the scene keeps its grey
    // frame.
    EXPECT_EQ(ReadControllerDataFile(Model(), "/nonexistent/x.dat", *scene), TReadBackResult::NoFrameSize);
    ASSERT_EQ(scene->Count(), 1);
    EXPECT_EQ(Rgb(*scene->GetFrame(0), 1, 1), 0x808080u);
}

// A file cut short of its first frame would leave an empty scene told read
// back: it is refused as damaged, and the scene stays.
TEST_F(ReadBackTest, AFileWithoutAWholeFrameIsRefusedAndTheSceneKept)
{
    AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 1, 1);
    SetGrid();
    const int64_t f = ReadBackFrameSize(Model());
    // The sizes 0, 1 and one byte short of a frame are all too short to hold a single whole frame.
    for (const int64_t size : {int64_t(0), int64_t(1), f - 1}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bytes(size_t(size), 7);
        TReadOnlyMemoryStream file(bytes.data(), int64_t(bytes.size()));
        auto scene = Scene();
        try {
            ReadControllerData(Model(), file, *scene);
            ADD_FAILURE() << "a file without a whole frame was read back";
        } catch (const EReadError& E) {
            // The refusal carries the damaged-file message, not some other read error.
            EXPECT_EQ(ExceptionText(E), LangStr(SFileDamagedOrOther));
        }
        ASSERT_EQ(scene->Count(), 1);
        EXPECT_EQ(Rgb(*scene->GetFrame(0), 1, 1), 0x808080u);
    }
}

TEST_F(ReadBackTest, AGridBeyondAnyLayoutBuildsNoFrame)
{
    AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 0, 0);
    std::vector<uint8_t> bytes(size_t(ReadBackFrameSize(Model()) * 2), 7);
    // Each of these grids makes the read throw before any frame replaces the scene, even though
    // the data holds two whole frames.
    for (const auto& [w, h] : {std::pair{70000, 1}, std::pair{1, 268435457}, std::pair{5000, 5000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Model().FGridWidth = w;
        Model().FGridHeight = h;
        TReadOnlyMemoryStream file(bytes.data(), int64_t(bytes.size()));
        auto scene = Scene();
        EXPECT_THROW(ReadControllerData(Model(), file, *scene), EReadError);
        ASSERT_EQ(scene->Count(), 1);
        EXPECT_EQ(scene->CodecKind, 1);
    }
}

}  // namespace
