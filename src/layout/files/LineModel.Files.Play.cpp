// What the layout gives the show document (points, wires and port labels)
// and the wiring picture.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "layout/files/LineFiles.h"
#include "platform/FileReplace.h"

namespace glimora {

// The box is the union of the bounds of every port that holds lamps, hidden ones included, so
// CheckedOnly changes which wires are drawn but never the scale or the origin.
void BuildPlayData(TLEDControlHelper& Model, TPlayData& PlayData, bool CheckedOnly)
{
    const TComList& ports = Model.Coms();
    bool any = false;
    TRect bounds;
    for (const TCom* c : ports) {
        if (c->Count() == 0)
            continue;
        const TRect r = c->BoundsRect();
        if (!any) {
            bounds = r;
            any = true;
        } else {
            bounds.Left = std::min(bounds.Left, r.Left);
            bounds.Top = std::min(bounds.Top, r.Top);
            bounds.Right = std::max(bounds.Right, r.Right);
            bounds.Bottom = std::max(bounds.Bottom, r.Bottom);
        }
    }
    // This returns before Clear, so a layout with no lamps, or whose box has a zero side, keeps
    // the old play data whole.
    if (!any || bounds.Width() <= 0 || bounds.Height() <= 0)
        return;

    PlayData.Clear();
    const float w = float(bounds.Width()), h = float(bounds.Height());
    // One scale serves both axes, so the layout keeps its shape. For example, a 100 x 50 box in
    // the 1024 x 768 plane gets min(10.24, 15.36) = 10.24 units per cell, a dot radius of 2.048
    // and a 1024 x 512 drawing.
    const float scale = std::min(TPlayData::AreaWidth / w, TPlayData::AreaHeight / h);
    const float radius = 0.2f * scale;
    PlayData.FDotRadius = radius;
    PlayData.FWidth = w * scale;
    PlayData.FHeight = h * scale;
    PlayData.FCellWidth = scale;
    PlayData.FCellHeight = scale;
    PlayData.FRows = Model.FGridHeight;
    PlayData.FCols = Model.FGridWidth;
    // The lamps' box is centred in the plane with every lamp in the middle
    // of its cell, so no dot reaches past the box; the origin stays where
    // cell (0, 0) would be drawn, so each lamp keeps its cell.
    PlayData.FOriginX = (TPlayData::AreaWidth - PlayData.FWidth) / 2 + (0.5f - float(bounds.Left)) * scale;
    // With that 10.24 scale and bounds.Top = 3, the origin is (768 - 512) / 2 + (0.5 - 3) x 10.24
    // = 102.4.
    PlayData.FOriginY = (TPlayData::AreaHeight - PlayData.FHeight) / 2 + (0.5f - float(bounds.Top)) * scale;

    // There is one slot per port, and skipped ports keep (0, 0), so slot i stays with port i and
    // with label i below.
    TFloatPointList labelPoints(ports.size(), TFloatPoint{0, 0});
    for (size_t i = 0; i < ports.size(); ++i) {
        const TCom* c = ports[i];
        // Hidden ports lose their dots and their wire only; they still took part in the box above.
        if ((CheckedOnly && !c->FShown) || c->Count() == 0)
            continue;
        TFloatPointList wire;
        wire.reserve(size_t(c->Count()));
        for (int j = 0; j < c->Count(); ++j) {
            const TLnfData* p = c->Lamps(j);
            const TFloatPoint q{p->FExactX * scale + PlayData.FOriginX, p->FExactY * scale + PlayData.FOriginY};
            PlayData.FPoints.push_back(q);
            wire.push_back(q);
        }
        // A one-lamp chain has its label on the lamp itself.
        TFloatPoint label = wire[0];
        if (wire.size() >= 2) {
            // Beyond the chain's start, away from the second lamp.
            const double angle = std::atan2(double(wire[1].Y - wire[0].Y), double(wire[1].X - wire[0].X)) + M_PI;
            label.X = float(wire[0].X + 2 * radius * std::cos(angle));
            label.Y = float(wire[0].Y + 2 * radius * std::sin(angle));
        }
        labelPoints[i] = label;
        PlayData.FLines.push_back(std::move(wire));
    }

    const auto labels = Model.PortLabels();
    // Labels and their points are set only when there is exactly one label per port, since both
    // lists are indexed by port.
    if (labels && labels->size() == ports.size()) {
        PlayData.FTextHeight = 2 * radius;
        PlayData.FLabels = *labels;
        PlayData.FLabelPoints = std::move(labelPoints);
    }
}

// With 2000 x 2000 cells and a scale of 3, the picture would take 36 M pixels, over 2^24. At 2 it
// takes 16,000,000, which fits, so the result is 2.
int32_t WiringPictureScale(int32_t Cols, int32_t Rows, int32_t Scale)
{
    const int64_t cells = int64_t(std::max(Cols, 1)) * std::max(Rows, 1);
    // No side of one cell passes the bound's square root.
    int64_t s = std::clamp<int64_t>(Scale, 1, int64_t(std::sqrt(double(MaxWiringPicturePixels))));
    while (s > 1 && cells * s * s > MaxWiringPicturePixels)
        --s;
    return int32_t(s);
}

QImage DrawWiringPicture(TLEDControlHelper& Model, int32_t Scale)
{
    // A side below 1 counts as one cell, matching WiringPictureScale.
    const int64_t cols = std::max(Model.FGridWidth, 1), rows = std::max(Model.FGridHeight, 1);
    const int32_t s = WiringPictureScale(int32_t(cols), int32_t(rows), Scale);
    // The scale never drops below 1, so a grid of more than 2^24 cells still lands here. For
    // example, 5000 x 5000 is 25 M.
    if (cols * rows * s * s > MaxWiringPicturePixels)
        throw EOutOfMemory(Format("A wiring picture of %d x %d cells is too large", {cols, rows}));
    QImage image(int(cols * s), int(rows * s), QImage::Format_RGB32);
    if (image.isNull())
        throw EOutOfMemory(SOutOfMemory);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    static const QColor colours[4] = {QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 255, 0)};
    const TComList& ports = Model.Coms();
    // A mark is 2q + 1 pixels square. At s = 10 it is 5 pixels; for s below 4, q is 0 and each
    // mark is one pixel.
    const int32_t q = s / 4;
    for (size_t i = 0; i < ports.size(); ++i) {
        const TCom* c = ports[i];
        // Colours go by the port's place in the flat list, so neighbouring ports in the list
        // differ.
        const QColor colour = colours[i % 4];
        std::vector<QPoint> points;
        points.reserve(size_t(c->Count()));
        for (int j = 0; j < c->Count(); ++j) {
            const TLnfData* p = c->Lamps(j);
            // Each lamp sits at the centre of its s x s cell.
            points.emplace_back(int(Round(double(p->FExactX) * s + s / 2.0)), int(Round(double(p->FExactY) * s + s / 2.0)));
        }
        // In Qt a pen of width 0 is a one-pixel cosmetic line at any scale.
        painter.setPen(QPen(colour, 0));
        painter.setBrush(Qt::NoBrush);
        // Lines are drawn before the marks, so the marks sit on top of them.
        for (size_t j = 1; j < points.size(); ++j)
            painter.drawLine(points[j - 1], points[j]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (size_t j = 0; j < points.size(); ++j) {
            // The first lamp gets a square, which shows where the chain starts.
            const QRect mark(points[j].x() - q, points[j].y() - q, 2 * q + 1, 2 * q + 1);
            // A mark of one pixel has no room for a round shape.
            if (j == 0 || mark.width() <= 1)
                painter.fillRect(mark, colour);
            else
                painter.drawEllipse(mark);
        }
    }
    return image;
}

void SaveWiringPicture(TLEDControlHelper& Model, int32_t Scale, const std::string& FileName)
{
    SaveBmpFile(DrawWiringPicture(Model, Scale), FileName);
}

void SaveBmpFile(const QImage& image, const std::string& FileName)
{
    // The whole BMP is encoded in memory first, so the file on disk is touched only once encoding
    // has worked.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    // Encoding into memory fails only for want of it; Qt's own words for
    // it are English.
    if (!writer.write(image))
        throw EFCreateError(SCannotCreateFile, "Cannot create file \"%s\". %s", {FileName}, TSystemError{ENOMEM});
    const QByteArray& bytes = buffer.data();
    ReplaceFileContents(FileName, bytes.constData(), size_t(bytes.size()));
}

}  // namespace glimora
