// Play data painted onto the 1024 x 768 plane the way the player shows it,
// every cell of the frame in a colour of its own, and what a look at the
// picture finds wrong: a lamp that looks up another cell, a dot cut by the
// plane's edge or missing, anything drawn on the plane's border.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "drawing/raster/LampDots.h"
#include "drawing/show/QxMovieUnit.h"

namespace lampdots {

using namespace glimora;

// Cells: the cell each lamp of Play stands in, in the lamps' order. Empty
// when the picture is right.
inline std::vector<std::string> DotFaults(const TPlayData& Play, const std::vector<TPoint>& Cells, int32_t Cols,
                                          int32_t Rows)
{
    std::vector<std::string> faults;
    const auto at = [](size_t I, const std::string& What) { return "lamp " + std::to_string(I) + ": " + What; };
    if (Cells.size() != Play.FPoints.size())
        return {"the play data holds " + std::to_string(Play.FPoints.size()) + " lamps"};
    TFramePosArray positions;
    BuildFramePositions(Play, positions);
    TFrameData frame(Rows, Cols);
    for (int32_t y = 0; y < Rows; ++y)
        for (int32_t x = 0; x < Cols; ++x)
            frame.SetPixelRGB(y, x, TRGBBytes{uint8_t(0x80), uint8_t(40 + 20 * y), uint8_t(40 + 20 * x)});
    for (size_t i = 0; i < Cells.size(); ++i)
        if (positions[i] != TFramePos{uint16_t(Cells[i].X), uint16_t(Cells[i].Y)})
            faults.push_back(at(i, "looks up cell " + std::to_string(positions[i].X) + "," +
                                       std::to_string(positions[i].Y)));

    TBitmap32 picture;
    const int32_t w = int32_t(TPlayData::AreaWidth), h = int32_t(TPlayData::AreaHeight);
    picture.SetSize(w, h);
    picture.Clear(0xFF000000);
    PaintLampDots(picture, Play, positions, frame, TLampDotView{1, 0, 0});
    // Five probes a dot: its centre and, just inside its rim, left, right,
    // above and below.
    const int32_t reach = int32_t(Play.FDotRadius) - 2;
    const int32_t probes[5][2] = {{0, 0}, {-reach, 0}, {reach, 0}, {0, -reach}, {0, reach}};
    for (size_t i = 0; i < Cells.size(); ++i) {
        const TColor32 want = CellColor(frame, TFramePos{uint16_t(Cells[i].X), uint16_t(Cells[i].Y)});
        const int32_t cx = int32_t(std::lround(Play.FPoints[i].X)), cy = int32_t(std::lround(Play.FPoints[i].Y));
        for (const auto& d : probes) {
            const int32_t x = cx + d[0], y = cy + d[1];
            if (x < 0 || y < 0 || x >= w || y >= h || picture.Pixel(x, y) != want) {
                faults.push_back(at(i, "not whole at " + std::to_string(x) + "," + std::to_string(y)));
                break;
            }
        }
    }
    int32_t onEdge = 0;
    for (int32_t x = 0; x < w; ++x)
        onEdge += (picture.Pixel(x, 0) != 0xFF000000) + (picture.Pixel(x, h - 1) != 0xFF000000);
    for (int32_t y = 0; y < h; ++y)
        onEdge += (picture.Pixel(0, y) != 0xFF000000) + (picture.Pixel(w - 1, y) != 0xFF000000);
    if (onEdge > 0)
        faults.push_back(std::to_string(onEdge) + " pixels of dots on the plane's edge");
    return faults;
}

}  // namespace lampdots
