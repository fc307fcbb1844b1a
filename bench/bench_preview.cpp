// The output preview and the data read-back.
//
// BM_PaintLampDots/<regime>: 50,000 lamps (a 250 x 200 grid over the
// 1024 x 768 plane) painted into a 1024 x 768 buffer as single pixels (scale
// 0.25), squares (scale 1) and round dots (scale 2). Its peer BM_Peer_FillRect
// fills the squares of the square regime with the same colours straight into
// the buffer. BM_ReadBack reads a 10,000-frame data file (one controller of
// 4 ports x 512 lamps, a 32 x 64 grid) back into a kind-5 section; its peer
// BM_Peer_SectionInsert compresses the same frames into a kind-5 section.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/LampDots.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/sd_output/SDReadBack.h"
#include "platform/Classes.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

// 250 x 200 = 50,000 lamps, one per grid cell.
constexpr int32_t Cols = 250;
constexpr int32_t Rows = 200;

// Built once: the play data is fitted to the grid, gets one point per cell at the origin plus
// whole cell steps, and derives positions from those points; the frame's bytes are i * 7 mod 256
// and supply the colours.
struct TLamps {
    TPlayData Play;
    TFramePosArray Positions;
    TFrameData Frame{Rows, Cols};

    TLamps()
    {
        Play.FitGrid(Cols, Rows);
        // The dot radius is a third of the cell width, so neighbouring dots do not touch at scale
        // 1.
        Play.FDotRadius = Play.FCellWidth / 3;
        for (int32_t y = 0; y < Rows; ++y)
            for (int32_t x = 0; x < Cols; ++x)
                Play.FPoints.push_back({Play.FOriginX + x * Play.FCellWidth, Play.FOriginY + y * Play.FCellHeight});
        // Runs only after every point has been pushed, since the positions are derived from
        // FPoints.
        BuildFramePositions(Play, Positions);
        for (size_t i = 0; i < Frame.ByteSize(); ++i)
            Frame.Bits[i] = uint8_t(i * 7);
    }
};

const TLamps& Lamps()
{
    static const TLamps l;
    return l;
}

void BM_PaintLampDots(benchmark::State& State)
{
    // The regime argument 0, 1 or 2 picks the scale, and the view's offsets centre the scaled
    // plane in the buffer: scale 0.25 gives (1024-256)/2 = 384 and (768-192)/2 = 288, while scale
    // 2 gives -512 and -384, so half the plane lies off the buffer.
    const float scales[3] = {0.25f, 1.0f, 2.0f};
    const float scale = scales[State.range(0)];
    TBitmap32 buffer(1024, 768);
    const TLampDotView view{scale, (1024 - 1024 * scale) / 2, (768 - 768 * scale) / 2};
    for (auto _ : State) {
        // Clearing each round makes every round paint onto the same opaque black background.
        buffer.Clear(0xFF000000);
        PaintLampDots(buffer, Lamps().Play, Lamps().Positions, Lamps().Frame, view);
        benchmark::DoNotOptimize(buffer.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(Lamps().Play.FPoints.size()));
}
BENCHMARK(BM_PaintLampDots)->Arg(0)->Arg(1)->Arg(2)->ArgName("regime")->Unit(benchmark::kMillisecond);

// Precomputes a square of side 2r around each point, with edges rounded to the nearest pixel, and
// the colour of each lamp via CellColor, so the timed loop only fills rectangles.
void BM_Peer_FillRect(benchmark::State& State)
{
    const TLamps& l = Lamps();
    TBitmap32 buffer(1024, 768);
    const double r = l.Play.FDotRadius;
    std::vector<TRect> squares;
    std::vector<TColor32> colours;
    for (size_t i = 0; i < l.Play.FPoints.size(); ++i) {
        const auto& p = l.Play.FPoints[i];
        squares.push_back(TRect{int32_t(std::nearbyint(p.X - r)), int32_t(std::nearbyint(p.Y - r)),
                                int32_t(std::nearbyint(p.X + r)), int32_t(std::nearbyint(p.Y + r))});
        colours.push_back(CellColor(l.Frame, l.Positions[i]));
    }
    for (auto _ : State) {
        buffer.Clear(0xFF000000);
        for (size_t i = 0; i < squares.size(); ++i)
            buffer.FillRectS(squares[i], colours[i]);
        benchmark::DoNotOptimize(buffer.Bits());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(squares.size()));
}
BENCHMARK(BM_Peer_FillRect)->Unit(benchmark::kMillisecond);

// 32 x 64 = 2048 lamps, exactly four ports of 512.
constexpr int32_t ReadFrames = 10000;
constexpr int32_t GridW = 32;
constexpr int32_t GridH = 64;

struct TDataFile {
    TLEDControlHelper Model;
    TMemoryStream File;
    std::vector<std::unique_ptr<TFrameData>> Frames;

    TDataFile()
    {
        ObjectListFactory = CreateCObjectList;
        auto* c = new TSDControl;
        c->SetControlType(3);
        Model.AddController(c);
        Model.FGridWidth = GridW;
        Model.FGridHeight = GridH;
        // Each port snakes over 16 rows of the grid.
        for (int32_t i = 0; i < GridW * GridH; ++i) {
            auto* p = new TLnfData;
            // Even rows run left to right and odd rows right to left: i = 33 gives row 1 and x =
            // 31 - 1 = 30. i / 512 selects the port, so lamps 0 to 511 go to port 0; at() throws
            // if the controller has fewer ports.
            const int32_t row = i / GridW;
            p->FCellY = row;
            p->FCellX = row % 2 == 0 ? i % GridW : GridW - 1 - i % GridW;
            Model.Coms().at(size_t(i / 512))->Add(p);
        }
        // The file holds 10,000 records of ReadBackFrameSize bytes each, back to back; byte i of
        // record f is (i + f) mod 256.
        const int64_t size = ReadBackFrameSize(Model);
        std::vector<uint8_t> record(static_cast<size_t>(size));
        for (int32_t f = 0; f < ReadFrames; ++f) {
            for (size_t i = 0; i < record.size(); ++i)
                record[i] = uint8_t(i + f);
            File.WriteBuffer(record.data(), size);
        }
        // The peer's frames: what the read-back makes of the file.
        TSection frames;
        // Writing left the stream at its end, so it must be rewound before the read-back.
        File.SetPosition(0);
        // Reads the file into a plain TSection and clones each frame, so the peer owns its own
        // copies of exactly what the read-back produces.
        ReadControllerData(Model, File, frames);
        for (int i = 0; i < frames.Count(); ++i)
            Frames.emplace_back(frames.GetFrame(i)->Clone());
    }
};

TDataFile& DataFile()
{
    static TDataFile d;
    return d;
}

// The shared stream is rewound every round; FreeAll runs with the timer paused, so only reading
// and compressing are measured.
void BM_ReadBack(benchmark::State& State)
{
    TDataFile& d = DataFile();
    for (auto _ : State) {
        TSectionCompress target;
        d.File.SetPosition(0);
        ReadControllerData(d.Model, d.File, target);
        benchmark::DoNotOptimize(target.Count());
        State.PauseTiming();
        target.FreeAll();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * ReadFrames);
}
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond);

// Each frame is cloned before insertion, so d.Frames stays intact for later rounds; the section
// uses DefaultCodecKind.
void BM_Peer_SectionInsert(benchmark::State& State)
{
    TDataFile& d = DataFile();
    for (auto _ : State) {
        TSectionCompress target;
        target.SetCodecKind(DefaultCodecKind);
        for (const auto& f : d.Frames)
            target.AddFrame(f->Clone());
        benchmark::DoNotOptimize(target.Count());
        State.PauseTiming();
        target.FreeAll();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * ReadFrames);
}
BENCHMARK(BM_Peer_SectionInsert)->Unit(benchmark::kMillisecond);

}  // namespace

// ObjectListFactory is assigned in TDataFile's constructor rather than in main here.
BENCHMARK_MAIN();
