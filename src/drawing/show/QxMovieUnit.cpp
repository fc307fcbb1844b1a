#include "drawing/show/QxMovieUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/frames/FrameDataUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

static_assert(sizeof(TFloatPoint) == 8, "points are stored as two Singles");

namespace {

bool Finite(TFloatPoint P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// The number of cells that cover Extent, before the extra row or column.
int32_t CellsOver(float Extent, float Cell, const char* Axis)
{
    if (!std::isfinite(Extent))
        throw EPlayDataError(Format("The lamps' %s is not a finite number", {Axis}));
    if (Extent == 0)
        return 0;
    if (!(Cell > 0) || !std::isfinite(Cell))
        throw EPlayDataError(Format("A grid cannot be laid over the lamps: the cell %s is %g", {Axis, double(Cell)}));
    double q = std::ceil(double(Extent) / double(Cell));
    if (!(q < double(INT32_MAX)))
        throw EPlayDataError(Format("A grid of cells %g wide over %g has too many cells", {double(Cell), double(Extent)}));
    return int32_t(q);
}

// No writer writes a negative count or size: one is damage, never "none".
int32_t ReadSize(TStream& Stream, const char* What)
{
    const int32_t n = Stream.ReadInt32();
    if (n < 0)
        throw EReadError(Format("Invalid %s %d in play data", {What, n}));
    return n;
}

void ReadPoints(TStream& Stream, int32_t Count, TFloatPointList& List, const char* What)
{
    if (Count < 0 || int64_t(Count) * 8 > Stream.Remaining())
        throw EReadError(Format("Invalid %s count %d in play data", {What, Count}));
    List.resize(size_t(Count));
    Stream.ReadBuffer(List.data(), int64_t(Count) * 8);
}

void WriteCount(TStream& Stream, size_t Count, const char* What)
{
    if (Count > size_t(INT32_MAX))
        throw EWriteError(Format("Too many %s to store in play data", {What}));
    Stream.WriteInt32(int32_t(Count));
}

void WritePoints(TStream& Stream, const TFloatPointList& List, const char* What)
{
    WriteCount(Stream, List.size(), What);
    Stream.WriteBuffer(List.data(), int64_t(List.size()) * 8);
}

// The labels as the text lines of the ANSI code page. A line break inside a
// label would make two labels of it on reading, and a zero byte would end
// the text, so every later label would lose its point: both are written as
// blanks.
std::string LabelText(const std::vector<std::string>& Labels)
{
    // No UTF-8 sequence holds these bytes, so they can be replaced before
    // the conversion.
    std::string text;
    for (const std::string& label : Labels) {
        for (char c : label)
            text += c == '\r' || c == '\n' || c == '\0' ? ' ' : c;
        text += "\r\n";
    }
    return Utf8ToAnsi(text);
}

// Lines end at CR LF, CR or LF; a zero character ends the text; the break
// after the last line adds no empty line.
std::vector<std::string> SplitLines(std::string_view Text)
{
    std::vector<std::string> lines;
    ForEachLine(Text, [&](std::string_view Line) { lines.emplace_back(Line); });
    return lines;
}

// A byte-order mark picks UTF-8 or UTF-16; without one the text is in the
// ANSI code page.
std::vector<std::string> ReadLabelText(std::string_view Bytes)
{
    if (Bytes.starts_with("\xEF\xBB\xBF"))
        return SplitLines(Bytes.substr(3));
    bool le = Bytes.starts_with("\xFF\xFE"), be = Bytes.starts_with("\xFE\xFF");
    if (le || be) {
        std::u16string units((Bytes.size() - 2) / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            uint8_t a = uint8_t(Bytes[2 + 2 * i]), b = uint8_t(Bytes[3 + 2 * i]);
            units[i] = char16_t(le ? a | b << 8 : b | a << 8);
        }
        return SplitLines(Utf16ToUtf8(units));
    }
    return SplitLines(AnsiToUtf8(Bytes));
}

}  // namespace

// ------------------------------------------------------------------ TPlayData

void TPlayData::Clear()
{
    FPoints.clear();
    FLines.clear();
    FLabels.clear();
    FLabelPoints.clear();
    FTexts.clear();
    FTextPoints.clear();
    FWidth = FHeight = FCellWidth = FCellHeight = 0;
    FRows = FCols = 0;
}

void TPlayData::SetPoints(const TFloatPointList* Points)
{
    if (Points)
        FPoints = *Points;
    else
        FPoints.clear();
}

void TPlayData::SetLines(const TFloatPointLists* Lines)
{
    if (Lines)
        FLines = *Lines;
    else
        FLines.clear();
}

void TPlayData::CalcGrid()
{
    if (!std::all_of(FPoints.begin(), FPoints.end(), Finite))
        throw EPlayDataError("A lamp point is not a finite number; no grid can be laid over the lamps");
    TFloatRect r;
    PointListBounds(FPoints, r);
    float width = r.Right - r.Left, height = r.Bottom - r.Top;
    int32_t rows = CellsOver(height, FCellHeight, "height");
    int32_t cols = CellsOver(width, FCellWidth, "width");
    if (rows > 0)
        ++rows;
    if (cols > 0)
        ++cols;
    if (rows == 0 && cols > 0)
        rows = 1;
    else if (rows > 0 && cols == 0)
        cols = 1;
    // The layout and every frame are sized by this grid.
    if (!LampGridFits(cols, rows))
        throw EPlayDataError(Format("A grid of %d x %d cells over the lamps is larger than any layout", {cols, rows}));
    FWidth = width;
    FHeight = height;
    FOriginX = r.Left;
    FOriginY = r.Top;
    FRows = rows;
    FCols = cols;
}

void TPlayData::FitGrid(int32_t Cols, int32_t Rows)
{
    if (Cols < 1 || Rows < 1)
        throw EPlayDataError(Format("A grid of %d x %d cells cannot be fitted", {Cols, Rows}));
    float c = float(std::min(double(AreaWidth) / Cols, double(AreaHeight) / Rows));
    FCellWidth = FCellHeight = c;
    FWidth = float(Cols * double(c));
    FHeight = float(Rows * double(c));
    FOriginX = float((double(AreaWidth) - (Cols - 1) * double(c)) / 2);
    FOriginY = float((double(AreaHeight) - (Rows - 1) * double(c)) / 2);
    FDotRadius = float(double(c) / 6);
    FScale = 1.0f;
    FRows = Rows;
    FCols = Cols;
}

void TPlayData::SnapLines()
{
    const float r2 = FDotRadius * FDotRadius;
    // Nothing is closer than a radius of 0 (or of no number).
    if (!(r2 > 0))
        return;
    auto near = [r2](TFloatPoint V, TFloatPoint P) {
        float dx = P.X - V.X, dy = P.Y - V.Y;
        return dx * dx + dy * dy < r2;
    };
    if (!std::isfinite(r2)) {
        for (TFloatPointList& wire : FLines)
            for (TFloatPoint& v : wire)
                for (const TFloatPoint& p : FPoints)
                    if (near(v, p)) {
                        v = p;
                        break;
                    }
        return;
    }

    // Lamps are found through a grid of cells; among the lamps near a
    // vertex the first in list order wins, as in a plain scan. A point that
    // is not finite never passes the distance test and is left out.
    double magnitude = 0;
    for (const TFloatPoint& p : FPoints)
        if (Finite(p))
            magnitude = std::max({magnitude, std::fabs(double(p.X)), std::fabs(double(p.Y))});
    double radius = std::sqrt(double(r2));
    TCellGrid grid(TCellGrid::ChooseCellSize(2 * radius, 2 * magnitude));
    for (size_t i = 0; i < FPoints.size(); ++i)
        if (Finite(FPoints[i]))
            grid.AddPoint(FPoints[i], int32_t(i));
    double margin = radius * 1.001 + magnitude * 1e-6;
    for (TFloatPointList& wire : FLines)
        for (TFloatPoint& v : wire) {
            if (!Finite(v))
                continue;
            int32_t best = -1;
            grid.ScanNear(
                v, margin, 0, [](int32_t) { return false; },
                [&](int32_t i) {
                    if (best >= 0 && i >= best)
                        return true;
                    if (!near(v, FPoints[size_t(i)]))
                        return false;
                    best = i;
                    return true;
                });
            if (best >= 0)
                v = FPoints[size_t(best)];
        }
}

void TPlayData::FitLampsIntoArea()
{
    const double r = std::isfinite(FDotRadius) && FDotRadius > 0 ? double(FDotRadius) : 0;
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const TFloatPoint& p : FPoints)
        if (Finite(p)) {
            left = std::min(left, p.X - r);
            top = std::min(top, p.Y - r);
            right = std::max(right, p.X + r);
            bottom = std::max(bottom, p.Y + r);
        }
    if (!(left <= right) || (left >= 0 && top >= 0 && right <= AreaWidth && bottom <= AreaHeight))
        return;
    const double w = right - left, h = bottom - top;
    double k = 1;
    if (w > AreaWidth)
        k = AreaWidth / w;
    if (h > AreaHeight)
        k = std::min(k, AreaHeight / h);
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const auto moveX = [&](float& X) { X = float((X - cx) * k + AreaWidth / 2.0); };
    const auto moveY = [&](float& Y) { Y = float((Y - cy) * k + AreaHeight / 2.0); };
    const auto move = [&](TFloatPointList& List) {
        for (TFloatPoint& p : List) {
            moveX(p.X);
            moveY(p.Y);
        }
    };
    move(FPoints);
    for (TFloatPointList& wire : FLines)
        move(wire);
    // A label of a port without lamps keeps its place: it is no position.
    for (TFloatPoint& p : FLabelPoints)
        if (p.X != 0 || p.Y != 0) {
            moveX(p.X);
            moveY(p.Y);
        }
    move(FTextPoints);
    moveX(FOriginX);
    moveY(FOriginY);
    if (k != 1) {
        FCellWidth = float(FCellWidth * k);
        FCellHeight = float(FCellHeight * k);
        FWidth = float(FWidth * k);
        FHeight = float(FHeight * k);
        FDotRadius = float(FDotRadius * k);
        FTextHeight = float(FTextHeight * k);
    }
}

void TPlayData::SaveToStream(TStream& Stream) const
{
    std::string labels = LabelText(FLabels);
    if (labels.size() > size_t(INT32_MAX))
        throw EWriteError("The labels are too long to store in play data");

    Stream.WriteInt32(FKind);
    Stream.WriteInt32(HeaderSize);
    uint8_t header[HeaderSize];
    const float head1[4] = {FWidth, FHeight, FCellWidth, FCellHeight};
    const int32_t grid[2] = {FRows, FCols};
    const float head2[3] = {FDotRadius, FOriginX, FOriginY};
    std::memcpy(header, head1, 16);
    std::memcpy(header + 16, grid, 8);
    std::memcpy(header + 24, head2, 12);
    Stream.WriteBuffer(header, HeaderSize);

    WritePoints(Stream, FPoints, "lamp points");
    WriteCount(Stream, FLines.size(), "wires");
    for (const TFloatPointList& wire : FLines)
        WritePoints(Stream, wire, "wire points");
    Stream.WriteSingle(FTextHeight);
    Stream.WriteSingle(FScale);
    WritePoints(Stream, FLabelPoints, "label points");
    Stream.WriteInt32(int32_t(labels.size()));
    Stream.WriteBuffer(labels.data(), int64_t(labels.size()));
}

void TPlayData::LoadFromStream(TStream& Stream)
{
    int64_t start = Stream.Position();
    try {
        // Everything is read aside and taken over only once the whole
        // stream has been read.
        int32_t kind = Stream.ReadInt32();

        float head1[4] = {FWidth, FHeight, FCellWidth, FCellHeight};
        int32_t grid[2] = {FRows, FCols};
        float head2[3] = {FDotRadius, FOriginX, FOriginY};
        int32_t h = ReadSize(Stream, "header size");
        if (h > 0) {
            if (h > Stream.Remaining())
                throw EReadError(Format("Invalid header size %d in play data", {h}));
            uint8_t header[HeaderSize];
            int32_t taken = std::min(h, HeaderSize);
            Stream.ReadBuffer(header, taken);
            if (h > taken)
                Stream.Seek(h - taken, soCurrent);
            // A field only partly inside the header keeps its value.
            for (int32_t i = 0; i < 4 && 4 * i + 4 <= taken; ++i)
                std::memcpy(&head1[i], header + 4 * i, 4);
            for (int32_t i = 0; i < 2 && 16 + 4 * i + 4 <= taken; ++i)
                std::memcpy(&grid[i], header + 16 + 4 * i, 4);
            for (int32_t i = 0; i < 3 && 24 + 4 * i + 4 <= taken; ++i)
                std::memcpy(&head2[i], header + 24 + 4 * i, 4);
        }

        TFloatPointList points;
        int32_t n = ReadSize(Stream, "lamp point count");
        if (n > 0)
            ReadPoints(Stream, n, points, "lamp point");

        TFloatPointLists lines;
        int32_t w = ReadSize(Stream, "wire count");
        if (w > 0) {
            // Every wire takes at least its 4-byte point count.
            if (int64_t(w) * 4 > Stream.Remaining())
                throw EReadError(Format("Invalid wire count %d in play data", {w}));
            lines.resize(size_t(w));
            for (TFloatPointList& wire : lines) {
                int32_t k = ReadSize(Stream, "wire point count");
                if (k > 0)
                    ReadPoints(Stream, k, wire, "wire point");
            }
        }

        float textHeight = Stream.ReadSingle();
        float scale = Stream.ReadSingle();
        TFloatPointList labelPoints;
        int32_t m = ReadSize(Stream, "label point count");
        if (m > 0)
            ReadPoints(Stream, m, labelPoints, "label point");

        std::vector<std::string> labels;
        int32_t l = ReadSize(Stream, "label text size");
        if (l > 0) {
            if (l > Stream.Remaining())
                throw EReadError(Format("Invalid label text size %d in play data", {l}));
            std::string bytes(size_t(l), '\0');
            Stream.ReadBuffer(bytes.data(), l);
            labels = ReadLabelText(bytes);
        }

        // The editions size the layout and their bitmaps by this grid.
        CheckLampGrid(grid[1], grid[0]);
        FKind = kind;
        FWidth = head1[0];
        FHeight = head1[1];
        FCellWidth = head1[2];
        FCellHeight = head1[3];
        FRows = grid[0];
        FCols = grid[1];
        FDotRadius = head2[0];
        FOriginX = head2[1];
        FOriginY = head2[2];
        FPoints = std::move(points);
        FLines = std::move(lines);
        FTextHeight = textHeight;
        FScale = scale;
        FLabelPoints = std::move(labelPoints);
        FLabels = std::move(labels);
    } catch (...) {
        try {
            Stream.SetPosition(start);
        } catch (...) {
            // The read error says more than a failed seek.
        }
        throw;
    }
}

// ------------------------------------------------------------------- TQxMovie

TQxMovie::TQxMovie() : FPlayData(std::make_unique<TPlayData>()) {}

TQxMovie::~TQxMovie() { Clear(); }

void TQxMovie::Clear()
{
    if (FFrameData)
        FFrameData->FreeAll();
    FPlayData->FPoints.clear();
    if (FControllerSet)
        FControllerSet->Clear();
}

}  // namespace glimora
