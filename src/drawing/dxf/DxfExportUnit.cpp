/*
 * Writes a show's layout as DXF text. DxfExportDataOf copies the play data into TDxfExportData.
 * ExportDxfDrawing splits a template into a head and a tail, then appends entities to the head:
 * lamps as circles, wires as polylines, then labels, then other texts. Each entity takes the next
 * handle counting up from FirstDxfExportHandle. The next free handle is then stored and the tail
 * appended. MatchDxfWireLabels pairs wires with positioned labels in order, which gives each
 * polyline its colour and, when asked, its start at the label.
 */
#include "drawing/dxf/DxfExportUnit.h"

namespace glimora {

namespace {

// A position exists only if the index is in range and the point is not exactly (0, 0). A label
// placed at the origin therefore counts as unplaced.
bool HasPosition(const TFloatPointList& Positions, size_t Index)
{
    return Index < Positions.size() && !(Positions[Index].X == 0 && Positions[Index].Y == 0);
}

}  // namespace

TDxfExportData DxfExportDataOf(const TPlayData& PlayData, bool LinkLabels)
{
    TDxfExportData d;
    d.Width = PlayData.FWidth;
    d.Height = PlayData.FHeight;
    d.DotRadius = PlayData.FDotRadius;
    d.Lamps = PlayData.FPoints;
    d.Wires = PlayData.FLines;
    d.Labels = PlayData.FLabels;
    d.LabelPositions = PlayData.FLabelPoints;
    d.Texts = PlayData.FTexts;
    d.TextPositions = PlayData.FTextPoints;
    d.LabelInFront = LinkLabels;
    return d;
}

// Wire w gets the w-th label that has a position, in label order. Once the labels run out, the
// remaining wires keep colour 0 and label −1. Example: labels 0–4 with label 1 at (0, 0) give wire
// 0 label 0 colour 1, wire 1 label 2 colour 3, wire 2 label 3 colour 5 (3 mod 4 + 1 = 4, taken as
// 5), and wire 3 label 4 colour 1.
void MatchDxfWireLabels(const TDxfExportData& Data, std::vector<int32_t>& Colours, std::vector<int32_t>& Labels)
{
    Colours.assign(Data.Wires.size(), 0);
    Labels.assign(Data.Wires.size(), -1);
    size_t k = 0;
    for (size_t w = 0; w < Data.Wires.size(); ++w) {
        while (k < Data.Labels.size() && !HasPosition(Data.LabelPositions, k))
            ++k;
        if (k >= Data.Labels.size())
            break;
        int32_t c = int32_t(k % 4) + 1;
        Colours[w] = c == 4 ? 5 : c;
        Labels[w] = int32_t(k);
        ++k;
    }
}

TAnsiStringList ExportDxfDrawing(const TDxfExportData& Data)
{
    return ExportDxfDrawing(Data, LoadDxfTemplate());
}

TAnsiStringList ExportDxfDrawing(const TDxfExportData& Data, const TAnsiStringList& Template)
{
    TCreateDxfData writer;
    TAnsiStringList head, tail;
    // Entities are collected into head. The tail is appended only after the handle seed is set.
    writer.LoadTemplate(Template, head, tail);
    int32_t handle = FirstDxfExportHandle;
    writer.SetExtents(head, TFloatRect{0, 0, Data.Width, Data.Height});

    // Lamps, wire vertices and texts are flipped alike, so a wire drawn
    // through a lamp's centre still meets it in the drawing.
    float h = Data.Height;
    // h is captured by value. With Height 768, a point at Y 100 is written at Y 668.
    auto flip = [h](TFloatPoint P) { return TFloatPoint{P.X, h - P.Y}; };
    // Each entity is built with the current handle, and the handle then advances. Every entity
    // therefore has its own handle, and handle ends as the next free one.
    auto append = [&](const TAnsiStringList& Entity) {
        head.AddStrings(Entity);
        ++handle;
    };

    for (const TFloatPoint& p : Data.Lamps) {
        TFloatPoint q = flip(p);
        append(writer.CircleEntity(handle, 1, q.X, q.Y, Data.DotRadius, false));
    }

    std::vector<int32_t> colours, labels;
    MatchDxfWireLabels(Data, colours, labels);
    for (size_t w = 0; w < Data.Wires.size(); ++w) {
        TFloatPointList pts;
        pts.reserve(Data.Wires[w].size() + 1);
        // labels[w] is only ever set to an index that passed HasPosition, so this indexing stays
        // in range.
        if (Data.LabelInFront && labels[w] >= 0)
            pts.push_back(flip(Data.LabelPositions[size_t(labels[w])]));
        for (const TFloatPoint& p : Data.Wires[w])
            pts.push_back(flip(p));
        // An empty wire gives no entity and takes no handle.
        if (pts.empty())
            continue;
        append(writer.PolylineEntity(handle, pts, colours[w]));
    }

    // Labels and texts share one height, twice the lamp radius; radius 3 gives 6.
    double textHeight = 2.0 * double(Data.DotRadius);
    for (size_t i = 0; i < Data.Labels.size(); ++i)
        if (HasPosition(Data.LabelPositions, i))
            append(writer.TextEntity(handle, flip(Data.LabelPositions[i]), Data.Labels[i], textHeight, 1, false));
    for (size_t i = 0; i < Data.Texts.size(); ++i)
        if (HasPosition(Data.TextPositions, i))
            append(writer.TextEntity(handle, flip(Data.TextPositions[i]), Data.Texts[i], textHeight, 0, false));

    // This must come after the last entity, since it records the handle that follows all of them.
    writer.SetHandSeed(head, handle);
    head.AddStrings(tail);
    return head;
}

void ExportDxfDrawingFile(const TDxfExportData& Data, const std::string& FileName)
{
    ExportDxfDrawing(Data).SaveToFile(FileName);
}

}  // namespace glimora
