#include "layout/files/GridLayout.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/LinePoints.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

TGridGeometry GridGeometry(int32_t Cols, int32_t Rows)
{
    TGridGeometry g;
    if (Cols < 1 || Rows < 1)
        return g;
    g.Cell = std::min(TPlayData::AreaWidth / float(Cols), TPlayData::AreaHeight / float(Rows));
    g.OffsetX = (TPlayData::AreaWidth - float(Cols - 1) * g.Cell) / 2;
    g.OffsetY = (TPlayData::AreaHeight - float(Rows - 1) * g.Cell) / 2;
    return g;
}

namespace {

// Where a chain's label sits beside its first lamp, in dot radii: away from
// the wiring's start side, so that it never covers the next lamp.
TFloatPoint LabelOffset(int32_t Corner, bool ByRows, float Radius)
{
    if (ByRows)
        return TFloatPoint{(Corner == 1 || Corner == 3) ? 2 * Radius : -5 * Radius, 0};
    return TFloatPoint{0, (Corner == 2 || Corner == 3) ? 3 * Radius : -2 * Radius};
}

// Asks for huge pages under a big array before its first write: each fresh
// 4 KiB page costs a fault, and a 2000 x 2000 grid's lamp points alone are
// some 8,000 of them. Only a hint, and only for the whole 2 MiB pages that
// lie inside the array.
void AdviseHugePages(const void* Data, size_t Bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(Data) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(Data) + Bytes) & ~(huge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)Data;
    (void)Bytes;
#endif
}

}  // namespace

void CheckGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels)
{
    if (Cols < 1 || Cols > MaxGridSide || Rows < 1 || Rows > MaxGridSide)
        throw EGridLayoutError(SGridSizeRange, "Grid size %d x %d outside 1..%d", {Cols, Rows, MaxGridSide});
    if (PortPixels < 1 || PortPixels > GridPortCapacity)
        throw EGridLayoutError(SGridPortRange, "Lamps per port %d outside 1..%d", {PortPixels, GridPortCapacity});
}

TGridLayoutResult CreateGridLayout(TPlayData& PlayData, TLEDControlHelper& Root, int32_t Cols, int32_t Rows,
                                   int32_t PortPixels, int32_t Corner, bool ByRows, bool Snake)
{
    CheckGridLayout(Cols, Rows, PortPixels);

    const TGridGeometry g = GridGeometry(Cols, Rows);
    const float radius = g.Cell / 6;
    const int64_t lamps = int64_t(Cols) * Rows;
    const int64_t perController = int64_t(4) * PortPixels;
    const int32_t controllerCount = int32_t((lamps + perController - 1) / perController);
    const bool wired = Corner >= 0 && Corner <= 3;
    const int64_t chainCount = wired ? (lamps + PortPixels - 1) / PortPixels : 0;

    // Built aside, so that a failure leaves the show as it was.
    std::vector<std::unique_ptr<TSDControl>> controllers;
    controllers.reserve(size_t(controllerCount));
    TComList ports;
    ports.reserve(size_t(controllerCount) * 4);
    for (int32_t i = 0; i < controllerCount; ++i) {
        auto c = std::make_unique<TSDControl>();
        c->FName = Format("C%d", {i + 1});
        c->SetLayout(4, GridPortCapacity, false);
        for (TCom* port : *c->GetComs())
            ports.push_back(port);
        controllers.push_back(std::move(c));
    }

    // All storage of the chains, their ports and labels first, each at its
    // final size; slot 0 of a chain is kept for its label point.
    TFloatPointLists wires = TFloatPointLists(size_t(chainCount));
    for (int64_t i = 0; i < chainCount; ++i) {
        wires[size_t(i)].reserve(size_t(std::min<int64_t>(PortPixels, lamps - i * PortPixels)) + 1);
        wires[size_t(i)].push_back(TFloatPoint{0, 0});
        if (size_t(i) < ports.size())
            ports[size_t(i)]->TList::SetCapacity(PortPixels);
    }
    std::vector<std::string> labels;
    labels.reserve(size_t(chainCount));
    TFloatPointList labelPoints;
    labelPoints.reserve(size_t(chainCount));

    // The one big array last: the many small ones of the chains and ports
    // then fit where the last layout's were, and the points where its points
    // were, instead of each layout taking fresh pages from the system.
    TFloatPointList points;
    points.reserve(size_t(lamps));
    AdviseHugePages(points.data(), points.capacity() * sizeof(TFloatPoint));
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Cols; ++c)
            points.push_back(TFloatPoint{float(c) * g.Cell + g.OffsetX, float(r) * g.Cell + g.OffsetY});

    // Nothing else allocates below but the lamp points, which go straight
    // into their ports: no staging list of every lamp, whose fresh pages
    // cost as much as the lamps themselves.
    const TFloatPoint shift = LabelOffset(Corner, ByRows, radius);
    size_t chain = 0;
    auto closeChain = [&] {
        TFloatPointList& wire = wires[chain];
        const TFloatPoint label{wire[1].X + shift.X, wire[1].Y + shift.Y};
        wire[0] = label;
        labelPoints.push_back(label);
        labels.push_back(Format("%d-p%d", {int32_t(chain / 4 + 1), int32_t(chain % 4 + 1)}));
        ++chain;
    };
    VisitGridOrder(Cols, Rows, Corner, ByRows, Snake, [&](int32_t C, int32_t R) {
        const TFloatPoint at = points[size_t(R) * size_t(Cols) + size_t(C)];
        TFloatPointList& wire = wires[chain];
        wire.push_back(at);
        if (chain < ports.size()) {
            auto p = std::make_unique<TLnfData>();
            p->FCellX = C;
            p->FCellY = R;
            p->FExactX = at.X - g.OffsetX;
            p->FExactY = at.Y - g.OffsetY;
            ports[chain]->Add(p.release());
        }
        if (int32_t(wire.size()) - 1 == PortPixels)
            closeChain();
    });
    if (chain < wires.size() && wires[chain].size() > 1)
        closeChain();

    // Nothing below allocates much: the show takes what was built.
    Root.Clear();
    Root.SetSpacing(g.Cell, g.Cell);
    Root.SetGridSize(Cols, Rows, false);
    Root.FReserved = 0;
    for (auto& c : controllers)
        Root.AddController(c.release());

    PlayData.Clear();
    PlayData.FCellWidth = g.Cell;
    PlayData.FCellHeight = g.Cell;
    PlayData.FWidth = float(Cols) * g.Cell;
    PlayData.FHeight = float(Rows) * g.Cell;
    PlayData.FDotRadius = radius;
    PlayData.FScale = 1.0f;
    PlayData.FRows = Rows;
    PlayData.FCols = Cols;
    PlayData.FOriginX = g.OffsetX;
    PlayData.FOriginY = g.OffsetY;
    PlayData.FPoints = std::move(points);
    PlayData.FLines = std::move(wires);
    PlayData.FLabels = std::move(labels);
    PlayData.FLabelPoints = std::move(labelPoints);
    return TGridLayoutResult{controllerCount, int32_t(PlayData.FLines.size())};
}

std::vector<TPoint> ModuleBlockCells(int32_t Width, int32_t Height, int32_t Corner, bool ByRows, bool Snake,
                                     int32_t HSpacing, int32_t VSpacing)
{
    std::vector<TPoint> cells;
    if (Width < 1 || Height < 1 || HSpacing < 0 || VSpacing < 0 || Corner < 0 || Corner > 3)
        return cells;
    // The fill's oriented rectangle: its start corner's sides first, the far
    // sides one past the last cell. The fill numbers the bottom corners the
    // other way round.
    static constexpr int32_t FillCorner[4] = {0, 1, 3, 2};
    const bool right = Corner == 1 || Corner == 3, bottom = Corner == 2 || Corner == 3;
    const TRect oriented{right ? Width : 0, bottom ? Height : 0, right ? 0 : Width, bottom ? 0 : Height};
    cells.reserve(size_t(Width) * size_t(Height));
    FillCells(oriented, FillCorner[Corner], Width, Height, ByRows, Snake, [&](int32_t X, int32_t Y) {
        cells.push_back(TPoint{(HSpacing + 1) * X, (VSpacing + 1) * Y});
    });
    return cells;
}

}  // namespace glimora
