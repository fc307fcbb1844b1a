// The layout editor's whole-layout passes beside plain loops over the same
// lamps (the peers): rebuilding the occupancy map plus one hover scan over
// 10^6 lamps against one loop reading every lamp's cell and position, and a
// model change of 10^5 lamps against cloning every chain once, undo
// snapshots of 10^5 lamps against the plain controller-set stream, and a wired
// 2000 x 2000 grid layout against appending as many lamp points to a list.

#include <benchmark/benchmark.h>

#include <memory>

#include "drawing/show/QxMovieUnit.h"
#include "layout/files/GridLayout.h"
#include "layout/editor/LineModel.h"

using namespace glimora;

namespace {

// Lamps row after row over a grid, 1024 to a port of 8 x 1024 controllers.
std::unique_ptr<TLineModel> MakeLayout(int32_t Width, int32_t Height)
{
    auto line = std::make_unique<TLineModel>();
    line->SetLayoutSize(Width, Height, false);
    line->FFamily = 0;
    line->FPortCountChoice = 1;
    line->FPortPointMode = 1;
    const int64_t total = int64_t(Width) * Height;
    int64_t placed = 0;
    while (placed < total) {
        line->AddNewController();
        for (TCom* port : *line->FModel->Controllers(line->FModel->ControllerCount() - 1)->GetComs())
            for (int i = 0; i < port->FCapacity && placed < total; ++i, ++placed) {
                auto* p = new TLnfData;
                p->SetPosition(float(placed % Width), float(placed / Width), false);
                port->Add(p);
            }
    }
    return line;
}

constexpr int32_t Side = 1000;  // 10^6 lamps

void BM_RebuildOccupancyAndHover(benchmark::State& State)
{
    auto line = MakeLayout(Side, Side);
    int32_t cell = 0;
    for (auto _ : State) {
        line->RebuildOccupancy();
        // A new cell each time, so the scan runs every time.
        cell = (cell + 1) % Side;
        line->UpdateStatusBar(float((cell + 1) * 10), 10.0f);
        benchmark::DoNotOptimize(line->FStatusPanels[3].data());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_RebuildOccupancyAndHover)->Unit(benchmark::kMillisecond);

void BM_Peer_PointLoop(benchmark::State& State)
{
    auto line = MakeLayout(Side, Side);
    for (auto _ : State) {
        int64_t sum = 0;
        for (const TCom* port : line->FModel->Coms())
            for (int i = 0, n = port->Count(); i < n; ++i) {
                const TLnfData* p = static_cast<const TLnfData*>(port->List()[i]);
                sum += p->FCellX + p->FCellY + int64_t(p->FDisplayX) + int64_t(p->FDisplayY);
            }
        benchmark::DoNotOptimize(sum);
    }
    State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_Peer_PointLoop)->Unit(benchmark::kMillisecond);

constexpr int32_t ChangeWidth = 400, ChangeHeight = 250;  // 10^5 lamps

void BM_ChangeControllerModel(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    bool toOnePort = true;
    for (auto _ : State) {
        // Between one-port controllers and four-port ones, so every run re-wires.
        if (toOnePort)
            line->ChangeControllerModel(1, 0, 3);
        else
            line->ChangeControllerModel(1, 0, 0);
        toOnePort = !toOnePort;
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_ChangeControllerModel)->Unit(benchmark::kMillisecond);

void BM_Peer_CloneChains(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    for (auto _ : State) {
        std::vector<std::unique_ptr<TLnfDataList>> chains;
        for (const TCom* port : line->FModel->Coms())
            chains.push_back(port->Clone());
        benchmark::DoNotOptimize(chains.data());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_Peer_CloneChains)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ undo snapshots
// Taking and restoring a snapshot of 10^5 lamps beside the plain
// controller-set stream to and from memory, which every snapshot wraps.

void BM_PushUndo(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    for (auto _ : State) {
        // Kept short of the autosave, which writes a file and is no part of a snapshot.
        line->FSnapshotCount = 0;
        line->PushUndo(line->FUndoList);
        State.PauseTiming();
        line->FUndoList.clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_PushUndo)->Unit(benchmark::kMillisecond);

void BM_Peer_SaveToStream(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    for (auto _ : State) {
        TMemoryStream stream;
        line->FModel->SaveToStream(stream);
        benchmark::DoNotOptimize(stream.Memory());
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_Peer_SaveToStream)->Unit(benchmark::kMillisecond);

void BM_RestoreSnapshot(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    for (auto _ : State) {
        State.PauseTiming();
        line->FSnapshotCount = 0;
        line->PushUndo(line->FUndoList);
        State.ResumeTiming();
        line->RestoreSnapshot(line->FUndoList);
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_RestoreSnapshot)->Unit(benchmark::kMillisecond);

void BM_Peer_LoadFromStream(benchmark::State& State)
{
    auto line = MakeLayout(ChangeWidth, ChangeHeight);
    TMemoryStream stream;
    line->FModel->SaveToStream(stream);
    for (auto _ : State) {
        stream.SetPosition(0);
        line->FModel->LoadFromStream(stream);
    }
    State.SetItemsProcessed(State.iterations() * int64_t(ChangeWidth) * ChangeHeight);
}
BENCHMARK(BM_Peer_LoadFromStream)->Unit(benchmark::kMillisecond);

constexpr int32_t GridSide = 2000;  // 4 x 10^6 lamps

void BM_CreateGridLayout(benchmark::State& State)
{
    // One show, as the host keeps one for the whole run.
    TPlayData play;
    TLEDControlHelper root;
    for (auto _ : State) {
        CreateGridLayout(play, root, GridSide, GridSide, GridPortCapacity, 0, true, true);
        benchmark::DoNotOptimize(play.FPoints.data());
        // Freeing the layout is not part of making it.
        State.PauseTiming();
        root.Clear();
        play.Clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * int64_t(GridSide) * GridSide);
}
BENCHMARK(BM_CreateGridLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Peer_AppendLnfData(benchmark::State& State)
{
    TLnfDataList list(true);
    for (auto _ : State) {
        for (int32_t i = 0; i < GridSide * GridSide; ++i)
            list.Add(new TLnfData);
        benchmark::DoNotOptimize(list.List());
        State.PauseTiming();
        list.Clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * int64_t(GridSide) * GridSide);
}
BENCHMARK(BM_Peer_AppendLnfData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
