// The show document's play data and the DXF export of a large layout: 100
// wires of 500 lamps each (50,000 lamps), every wire vertex a little off its
// lamp.
//   BM_SnapLines            moves every wire vertex onto its lamp through the
//                           cell grid; peer BM_Peer_SnapLinesPlainScan is the
//                           plain in-order scan over all lamps (on every tenth
//                           wire, so it ends in reasonable time).
//   BM_DxfExport            writes the whole drawing into lines; peer
//                           BM_Peer_Snprintf formats the same numbers with
//                           snprintf("%.13f") into one buffer.
//   BM_PlayDataLoad         reads the play-data stream; peer BM_Peer_Memcpy
//                           copies its bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "drawing/dxf/DxfExportUnit.h"
#include "drawing/show/QxMovieUnit.h"

using namespace glimora;

namespace {

// 100 wires of 500 lamps give the 50,000 lamps and 50,000 wire vertices that each full benchmark
// walks.
constexpr int kWires = 100;
constexpr int kLampsPerWire = 500;

void Fill(TPlayData& p)
{
    p.FWidth = 1024;
    p.FHeight = 768;
    p.FDotRadius = 0.5f;
    for (int w = 0; w < kWires; ++w) {
        TFloatPointList wire;
        for (int i = 0; i < kLampsPerWire; ++i) {
            // Lamp i of wire w sits at (12 + 2i, 10 + 7.5w), so lamps are 2 apart along a wire and
            // 7.5 apart between wires. Each vertex is offset (+0.1, −0.2) from its lamp, a squared
            // distance of 0.05, which is inside the 0.25 of the 0.5 radius. The next lamp is about
            // 1.9 away, so a vertex can only snap onto its own lamp.
            TFloatPoint lamp{12 + 2.0f * float(i), 10 + 7.5f * float(w)};
            p.FPoints.push_back(lamp);
            wire.push_back(TFloatPoint{lamp.X + 0.1f, lamp.Y - 0.2f});
        }
        p.FLines.push_back(std::move(wire));
        // Labels come in groups of eight: w = 9 gives "c2-p2". Each label point sits at x 4 on its
        // wire's row.
        p.FLabels.push_back("c" + std::to_string(w / 8 + 1) + "-p" + std::to_string(w % 8 + 1));
        p.FLabelPoints.push_back(TFloatPoint{4, 10 + 7.5f * float(w)});
    }
}

const TPlayData& Layout()
{
    static TPlayData d;
    // The comma expression runs Fill once, on the first call, and every later call returns the
    // same filled static.
    static bool filled = (Fill(d), true);
    (void)filled;
    return d;
}

void SetVertices(benchmark::State& State, int64_t PerIteration)
{
    // Items are wire vertices, so the reported rate is vertices per second.
    State.SetItemsProcessed(int64_t(State.iterations()) * PerIteration);
}

void BM_SnapLines(benchmark::State& State)
{
    TPlayData d;
    // Only the radius, lamps and wires are copied. The lamps are copied once, outside the timed
    // loop.
    d.FDotRadius = Layout().FDotRadius;
    d.FPoints = Layout().FPoints;
    for (auto _ : State) {
        // SnapLines moves vertices in place, so each pass gets a fresh copy of the off-lamp wires
        // while the timer is paused. Without it, later passes would snap wires that already sit on
        // their lamps.
        State.PauseTiming();
        d.FLines = Layout().FLines;
        State.ResumeTiming();
        d.SnapLines();
        benchmark::DoNotOptimize(d.FLines.data());
    }
    SetVertices(State, int64_t(kWires) * kLampsPerWire);
}
BENCHMARK(BM_SnapLines)->Unit(benchmark::kMillisecond);

void BM_Peer_SnapLinesPlainScan(benchmark::State& State)
{
    const TPlayData& src = Layout();
    // The radius is squared so the scan compares squared distances without a square root per lamp.
    float r2 = src.FDotRadius * src.FDotRadius;
    TFloatPointLists lines;
    // Wires 5, 15, …, 95: ten wires, 5,000 vertices.
    for (int w = 5; w < kWires; w += 10)
        lines.push_back(src.FLines[size_t(w)]);
    for (auto _ : State) {
        State.PauseTiming();
        TFloatPointLists work = lines;
        State.ResumeTiming();
        for (TFloatPointList& wire : work)
            for (TFloatPoint& v : wire)
                for (const TFloatPoint& p : src.FPoints) {
                    float dx = p.X - v.X, dy = p.Y - v.Y;
                    if (dx * dx + dy * dy < r2) {
                        v = p;
                        break;
                    }
                }
        benchmark::DoNotOptimize(work.data());
    }
    // Counts only the vertices this peer snaps, ten wires of 500.
    SetVertices(State, int64_t(kWires / 10) * kLampsPerWire);
}
BENCHMARK(BM_Peer_SnapLinesPlainScan)->Unit(benchmark::kMillisecond);

void BM_DxfExport(benchmark::State& State)
{
    TDxfExportData data = DxfExportDataOf(Layout(), true);
    // The text size is taken once from one export before timing, so bytes per second assumes every
    // export yields text of that size.
    int64_t bytes = int64_t(ExportDxfDrawing(data).GetText().size());
    for (auto _ : State) {
        TAnsiStringList lines = ExportDxfDrawing(data);
        benchmark::DoNotOptimize(lines.Count());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * bytes);
    // Five numbers per lamp: the lamp's x, y and radius, plus the x and y of its one wire vertex.
    // That makes 250,000 in all, the same count the snprintf peer writes.
    State.counters["numbers"] = double(int64_t(kWires) * kLampsPerWire * 5);
}
BENCHMARK(BM_DxfExport)->Unit(benchmark::kMillisecond);

void BM_Peer_Snprintf(benchmark::State& State)
{
    const TPlayData& d = Layout();
    std::string out;
    for (auto _ : State) {
        out.clear();
        char buf[64];
        auto put = [&](double v) {
            int n = std::snprintf(buf, sizeof buf, "%.13f\r\n", v);
            out.append(buf, size_t(n));
        };
        for (const TFloatPoint& p : d.FPoints) {
            put(p.X);
            // Y is written as 768 − Y, the layout height, which flips the axis.
            put(768 - p.Y);
            put(d.FDotRadius);
        }
        for (const TFloatPointList& wire : d.FLines)
            for (const TFloatPoint& p : wire) {
                put(p.X);
                put(768 - p.Y);
            }
        benchmark::DoNotOptimize(out.data());
    }
    // out holds the last pass's text, which has the same size on every pass.
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_Peer_Snprintf)->Unit(benchmark::kMillisecond);

std::string PlayDataBytes()
{
    TMemoryStream m;
    Layout().SaveToStream(m);
    std::string s(size_t(m.Size()), '\0');
    // Rewinds after the save so ReadBuffer reads from the first byte.
    m.SetPosition(0);
    m.ReadBuffer(s.data(), m.Size());
    return s;
}

void BM_PlayDataLoad(benchmark::State& State)
{
    std::string bytes = PlayDataBytes();
    TPlayData d;
    for (auto _ : State) {
        // A fresh stream on each pass, so every load starts reading at offset 0.
        TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
        d.LoadFromStream(s);
        benchmark::DoNotOptimize(d.FPoints.data());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_PlayDataLoad);

void BM_Peer_Memcpy(benchmark::State& State)
{
    std::string bytes = PlayDataBytes();
    std::string copy(bytes.size(), '\0');
    for (auto _ : State) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the copied bytes count as written to memory, so the memcpy cannot be dropped as
        // unused.
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Peer_Memcpy);

}  // namespace

BENCHMARK_MAIN();
