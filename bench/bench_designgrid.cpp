// The design grid's painter showing a 512 x 512 frame in a 1280 x 720 view,
// beside Qt scaling the same picture to the same on-screen size without
// smoothing:
//   fitted (a cell under 2 view pixels)       BM_PaintGrid        vs BM_Peer_QtScale
//   zoomed to 10 view pixels a cell, lines on BM_PaintGridZoomed  (reported)
//   the wiring overlay, 8 ports of 512 lamps  BM_PaintGridOverlay (reported)
// Items are frames painted, by wall time: Qt may scale on helper threads.
// Run on one core: taskset -c 0 bench_designgrid.
#include <benchmark/benchmark.h>

#include <QImage>
#include <random>

#include "controls/ImgViewState.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32.h"
#include "platform/Bitmap32Qt.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;

namespace {

constexpr int Cells = 512, ViewW = 1280, ViewH = 720;

void FillFrame(TBitmap32& B)
{
    B.SetSize(Cells, Cells);
    std::mt19937 rng(7);
    for (int y = 0; y < Cells; ++y)
        for (int x = 0; x < Cells; ++x)
            B.Pixel(x, y) = 0xFF000000 | (rng() & 0xFFFFFF);
}

struct TGridRig {
    TImgViewState State;
    TDesign2DFrame Grid;
    TBitmap32 Buffer{ViewW, ViewH};

    explicit TGridRig(float Scale)
    {
        State.ControlWidth = ViewW;
        State.ControlHeight = ViewH;
        State.SetImageSize(Cells * 5, Cells * 5);
        State.CenterView();
        if (Scale > 0)
            State.SetScale(Scale);
        else
            State.ZoomToFit();
        State.UpdateOffset();
        Grid.SetViewState(&State);
        Grid.SetGridSize(Cells, Cells);
        FillFrame(Grid.FFrameBitmap);
    }

    void Run(benchmark::State& S)
    {
        for (auto _ : S) {
            Buffer.Clear(0xFF000000);
            Grid.PaintGrid(Buffer);
            benchmark::DoNotOptimize(Buffer.Bits());
        }
        S.SetItemsProcessed(S.iterations());
    }
};

void BM_PaintGrid(benchmark::State& S)
{
    TGridRig rig(0);
    S.counters["cell_px"] = 5 * rig.State.Scale();
    rig.Run(S);
}
BENCHMARK(BM_PaintGrid)->UseRealTime();

void BM_Peer_QtScale(benchmark::State& S)
{
    TBitmap32 frame;
    FillFrame(frame);
    const QImage src = AsQImage(frame);
    TImgViewState fit;
    fit.ControlWidth = ViewW;
    fit.ControlHeight = ViewH;
    fit.SetImageSize(Cells * 5, Cells * 5);
    fit.ZoomToFit();
    const int side = int(Cells * 5 * fit.Scale());
    for (auto _ : S) {
        QImage out = src.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_Peer_QtScale)->UseRealTime();

void BM_PaintGridZoomed(benchmark::State& S)
{
    TGridRig rig(2);
    rig.Grid.FGridLines = true;
    rig.Run(S);
}
BENCHMARK(BM_PaintGridZoomed)->UseRealTime();

void BM_PaintGridOverlay(benchmark::State& S)
{
    ObjectListFactory = CreateCObjectList;
    TGridRig rig(2);
    TLEDControlHelper wiring;
    auto* c = new TSDControl;
    c->SetControlType(15);
    wiring.AddController(c);
    const auto& coms = wiring.Coms();
    for (size_t p = 0; p < coms.size(); ++p)
        for (int k = 0; k < 512; ++k) {
            auto* lamp = new TLnfData;
            lamp->SetPosition(float(k % 128 + 192), float(p * 4 + k / 128 + 230), true);
            coms[p]->Add(lamp);
        }
    rig.Grid.FWiring = &wiring;
    rig.Grid.FNormalPaint = false;
    rig.Run(S);
}
BENCHMARK(BM_PaintGridOverlay)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
