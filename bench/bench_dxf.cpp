// DXF import of a large wiring drawing, end to end: 100 wires of 500 lamps
// each, drawn as 50,000 circles and 50,000 LINE segments, with 100 port
// labels. The layout import (play data, controllers, lamp points) is measured
// beside the wiring import it stands on; the other peers read the same bytes
// plainly: one splits them into a line list, the other only counts the line
// ends.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>

#include "drawing/dxf/DxfImportUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/files/DxfLayoutImport.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;

namespace {

// 100 wires × 500 lamps gives 50,000 lamps, which is the item count of every benchmark here.
constexpr int kWires = 100;
constexpr int kLampsPerWire = 500;
constexpr int kLamps = kWires * kLampsPerWire;

// Writes one DXF group as two CRLF lines. The code is right-aligned in three characters, so 0
// becomes "  0" and 100 stays "100". Codes longer than three digits get no padding.
void Pair(std::string& Out, int Code, std::string_view Value)
{
    char code[8];
    auto r = std::to_chars(code, code + sizeof code, Code);
    Out.append(size_t(3 - std::min<ptrdiff_t>(3, r.ptr - code)), ' ');
    Out.append(code, r.ptr);
    Out += "\r\n";
    Out += Value;
    Out += "\r\n";
}

// Uses to_chars' shortest form, so 10.0 is written as "10" and 2.5 as "2.5".
void Pair(std::string& Out, int Code, double Value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, Value);
    Pair(Out, Code, std::string_view(buf, size_t(r.ptr - buf)));
}

const std::string& LargeDrawing()
{
    // Built on the first call and kept, so each benchmark builds or reuses it before its timed
    // loop. 12 MiB is reserved to avoid regrowth.
    static const std::string text = [] {
        std::string s;
        s.reserve(12 << 20);
        Pair(s, 0, "SECTION");
        Pair(s, 2, "HEADER");
        Pair(s, 9, "$INSUNITS");
        Pair(s, 70, "4");
        Pair(s, 0, "ENDSEC");
        Pair(s, 0, "SECTION");
        Pair(s, 2, "ENTITIES");
        // Handles start at 0x100 and rise by one per entity, written in hexadecimal: the eleventh
        // entity gets "10a".
        int handle = 0x100;
        // Writes the header common to every entity: its type, handle, subclass marker and layer
        // "0".
        auto head = [&](const char* kind) {
            char h[16];
            auto r = std::to_chars(h, h + sizeof h, handle++, 16);
            Pair(s, 0, kind);
            Pair(s, 5, std::string_view(h, size_t(r.ptr - h)));
            Pair(s, 100, "AcDbEntity");
            Pair(s, 8, "0");
        };
        for (int w = 0; w < kWires; ++w) {
            // Wire w lies on y = 10w. Its lamps are circles of radius 2, spaced 10 apart in x.
            double y = w * 10.0;
            for (int i = 0; i < kLampsPerWire; ++i) {
                head("CIRCLE");
                Pair(s, 100, "AcDbCircle");
                Pair(s, 10, i * 10.0);
                Pair(s, 20, y);
                Pair(s, 30, 0.0);
                Pair(s, 40, 2.0);
            }
            // 499 segments between the lamps and a lead from the label.
            for (int i = -1; i < kLampsPerWire - 1; ++i) {
                head("LINE");
                Pair(s, 100, "AcDbLine");
                Pair(s, 10, i * 10.0);
                Pair(s, 20, y);
                Pair(s, 30, 0.0);
                Pair(s, 11, (i + 1) * 10.0);
                Pair(s, 21, y);
                Pair(s, 31, 0.0);
            }
            head("TEXT");
            Pair(s, 100, "AcDbText");
            Pair(s, 10, -12.0);
            Pair(s, 20, y + 1);
            Pair(s, 30, 0.0);
            Pair(s, 40, 2.5);
            // Labels count ports in groups of eight: w = 0 gives "1-p1", and w = 9 gives "2-p2".
            Pair(s, 1, std::to_string(w / 8 + 1) + "-p" + std::to_string(w % 8 + 1));
        }
        Pair(s, 0, "ENDSEC");
        Pair(s, 0, "EOF");
        return s;
    }();
    return text;
}

void SetCounters(benchmark::State& State)
{
    State.SetItemsProcessed(int64_t(State.iterations()) * kLamps);
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(LargeDrawing().size()));
}

void BM_Peer_ImportDxfWiring(benchmark::State& State)
{
    const std::string& text = LargeDrawing();
    TDXF dxf;
    size_t chained = 0;
    for (auto _ : State) {
        TDxfWiring w = ImportDxfWiring(dxf, text, {});
        chained = 0;
        for (const auto& c : w.Chains)
            chained += c.size();
        benchmark::DoNotOptimize(chained);
    }
    // Only the last iteration's wiring is checked. A lamp left out of every chain fails the
    // benchmark.
    if (chained != size_t(kLamps))
        State.SkipWithError("not every lamp was chained");
    SetCounters(State);
}
BENCHMARK(BM_Peer_ImportDxfWiring)->Unit(benchmark::kMillisecond);

void BM_ImportDxfLayout(benchmark::State& State)
{
    const std::string& text = LargeDrawing();
    TDXF dxf;
    TLEDControlHelper wiring;
    TQxMovie show;
    show.FControllerSet = &wiring;
    int32_t lamps = 0;
    for (auto _ : State) {
        TDxfLayoutResult r = ImportDxfLayoutText(dxf, text, show, {});
        // The lamp count is taken only when the import reports it read the drawing. Otherwise 0
        // makes the check below fail.
        lamps = r.Read ? wiring.PointCount() : 0;
        benchmark::DoNotOptimize(lamps);
    }
    if (lamps != kLamps)
        State.SkipWithError("not every lamp reached a port");
    SetCounters(State);
}
BENCHMARK(BM_ImportDxfLayout)->Unit(benchmark::kMillisecond);

void BM_DxfParseAndShapes(benchmark::State& State)
{
    const std::string& text = LargeDrawing();
    TDXF dxf;
    for (auto _ : State) {
        // The same TDXF is parsed again on every iteration.
        dxf.Parse(text);
        TFloatPointLists shapes = dxf.BuildShapes(dxf.Entities);
        benchmark::DoNotOptimize(shapes.data());
    }
    SetCounters(State);
}
BENCHMARK(BM_DxfParseAndShapes)->Unit(benchmark::kMillisecond);

void BM_Peer_SplitLines(benchmark::State& State)
{
    const std::string& text = LargeDrawing();
    for (auto _ : State) {
        TAnsiStringList lines;
        lines.SetText(text);
        benchmark::DoNotOptimize(lines.Count());
    }
    SetCounters(State);
}
BENCHMARK(BM_Peer_SplitLines)->Unit(benchmark::kMillisecond);

void BM_Peer_CountLines(benchmark::State& State)
{
    const std::string& text = LargeDrawing();
    for (auto _ : State) {
        size_t lines = 0;
        // Pair writes two newlines per group, so this counts twice the number of groups.
        for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', size_t(text.data() + text.size() - p)))); ++p)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    SetCounters(State);
}
BENCHMARK(BM_Peer_CountLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
