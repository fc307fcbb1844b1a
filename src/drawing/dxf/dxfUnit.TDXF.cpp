// The reader: splitting a drawing into head, entity records and tail, the
// header values it needs, and the point lists of the entities.
#include <cfloat>
#include <cmath>
#include <span>

#include "data/frames/FrameDataUnit.h"
#include "drawing/dxf/dxfUnit.h"

namespace glimora {

namespace {

// Trims before comparing, so padded values such as " SECTION" still match.
bool IsName(std::string_view Value, std::string_view Name) { return SameText(TrimView(Value), Name); }

// An entity without the point it is drawn from.
struct TMissingPart {
    TLangString Text;
    const char* English;
};
// In each text %s takes the entity kind's name and %d the record's 1-based number, as BuildShape's
// missing lambda supplies them.
constexpr TMissingPart NoStartPoint{SDxfNoStartPoint, "%s entity %d has no start point; it is left out"};
constexpr TMissingPart NoCentre{SDxfNoCentre, "%s entity %d has no centre; it is left out"};
constexpr TMissingPart NoInsertionPoint{SDxfNoInsertionPoint, "%s entity %d has no insertion point; it is left out"};
constexpr TMissingPart NoLocation{SDxfNoLocation, "%s entity %d has no location; it is left out"};

double ReadNumber(const TDxfGroup& G)
{
    double v;
    // An unreadable value is reported through ThrowDxfLineError with the group's own line and
    // code.
    if (!TryReadDxfDouble(G.Value, v))
        ThrowDxfLineError(G.Line, SDxfNotNumber, "'%s' is not a number (group %d)", {std::string(TrimView(G.Value)), G.Code});
    return v;
}

// Coordinates are kept in single precision; a value beyond its range would
// become an infinity and poison every later step.
float ReadCoord(const TDxfGroup& G)
{
    double v = ReadNumber(G);
    if (std::fabs(v) > double(FLT_MAX))
        ThrowDxfLineError(G.Line, SDxfOutOfRange, "%s is out of range (group %d)", {std::string(TrimView(G.Value)), G.Code});
    return float(v);
}

double ReadNumberDef(const TDxfGroup* G, double Def)
{
    double v;
    // A missing or unreadable group quietly gives Def, unlike ReadNumber.
    return G && TryReadDxfDouble(G->Value, v) ? v : Def;
}

int32_t ReadInt(const TDxfGroup& G)
{
    int32_t v;
    if (!TryReadDxfInt(G.Value, v))
        ThrowDxfLineError(G.Line, SDxfNotInteger, "'%s' is not an integer (group %d)",
                    {std::string(TrimView(G.Value)), G.Code});
    return v;
}

const TDxfGroup* Find(std::span<const TDxfGroup> Groups, int32_t Code, size_t From = 0)
{
    // Returns the first group at or after From that has Code, or nullptr.
    for (size_t i = From; i < Groups.size(); ++i)
        if (Groups[i].Code == Code)
            return &Groups[i];
    return nullptr;
}

// A single point: X from the first XCode group, Y from the first XCode + 10
// group wherever it stands; false when there is no X.
bool ReadSinglePoint(std::span<const TDxfGroup> Groups, int32_t XCode, TFloatPoint& P)
{
    const TDxfGroup* x = Find(Groups, XCode);
    if (!x)
        return false;
    const TDxfGroup* y = Find(Groups, XCode + 10);
    // A point without its Y group gets Y 0.
    P = TFloatPoint{ReadCoord(*x), y ? ReadCoord(*y) : 0.0f};
    return true;
}

// The vertices from group From on: every 10 group with the 20 group that
// follows it before the next vertex (0 when there is none).
void ReadVertices(const TDxfGroups& Groups, size_t From, TFloatPointList& List)
{
    // Vertices are counted first so List grows by a single reservation.
    size_t count = 0;
    for (size_t i = From; i < Groups.size(); ++i)
        count += Groups[i].Code == 10;
    List.reserve(List.size() + count);
    for (size_t i = From; i < Groups.size(); ++i) {
        if (Groups[i].Code != 10)
            continue;
        float x = ReadCoord(Groups[i]), y = 0;
        // The Y search stops at the next 10 group, so groups 10, 20, 10, 10, 20 give (x1, y1),
        // (x2, 0) and (x3, y3).
        for (size_t j = i + 1; j < Groups.size() && Groups[j].Code != 10; ++j)
            if (Groups[j].Code == 20) {
                y = ReadCoord(Groups[j]);
                break;
            }
        List.push_back(TFloatPoint{x, y});
    }
}

// Entities drawn in their own plane (circles, 2D polylines, texts) carry an
// extrusion direction; their points are turned into world X and Y by the
// arbitrary-axis rule, so a circle mirrored by an extrusion of (0, 0, -1)
// lands at -X. Elevation is the points' Z in that plane.
struct TOcs {
    bool Identity = true;
    double Ax[3] = {1, 0, 0}, Ay[3] = {0, 1, 0}, N[3] = {0, 0, 1};

    // World X and Y are X·Ax + Y·Ay + Elevation·N; the world Z is dropped, and an identity system
    // leaves points untouched and ignores the elevation.
    void Apply(TFloatPointList& List, double Elevation) const
    {
        if (Identity)
            return;
        for (TFloatPoint& P : List) {
            double x = P.X * Ax[0] + P.Y * Ay[0] + Elevation * N[0];
            double y = P.X * Ax[1] + P.Y * Ay[1] + Elevation * N[1];
            P = TFloatPoint{float(x), float(y)};
        }
    }
};

// Builds axes only when some extrusion group is present: a missing 230 counts as 1 and an
// unreadable one as 0, while a zero-length or non-finite normal, or the normal (0, 0, 1), keeps
// the identity.
TOcs ReadOcs(std::span<const TDxfGroup> Groups)
{
    TOcs ocs;
    const TDxfGroup* gx = Find(Groups, 210);
    const TDxfGroup* gy = Find(Groups, 220);
    const TDxfGroup* gz = Find(Groups, 230);
    if (!gx && !gy && !gz)
        return ocs;
    double n[3] = {ReadNumberDef(gx, 0), ReadNumberDef(gy, 0), ReadNumberDef(gz, gz ? 0 : 1)};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0) || !std::isfinite(len))
        return ocs;
    for (double& c : n)
        c /= len;
    if (n[0] == 0 && n[1] == 0 && n[2] == 1)
        return ocs;
    double ax[3];
    // Normals within 1/64 of the world Z axis in X and Y take world Y × N; for N = (0, 0, -1) this
    // gives Ax = (-1, 0, 0) and Ay = (0, 1, 0), mirroring X.
    if (std::fabs(n[0]) < 1.0 / 64 && std::fabs(n[1]) < 1.0 / 64) {
        // world Y × N
        ax[0] = n[2];
        ax[1] = 0;
        ax[2] = -n[0];
    } else {
        // world Z × N
        ax[0] = -n[1];
        ax[1] = n[0];
        ax[2] = 0;
    }
    double al = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
    for (double& c : ax)
        c /= al;
    // Ay is N × Ax; N and Ax are perpendicular unit vectors, so Ay needs no normalising.
    double ay[3] = {n[1] * ax[2] - n[2] * ax[1], n[2] * ax[0] - n[0] * ax[2], n[0] * ax[1] - n[1] * ax[0]};
    ocs.Identity = false;
    for (int i = 0; i < 3; ++i) {
        ocs.Ax[i] = ax[i];
        ocs.Ay[i] = ay[i];
        ocs.N[i] = n[i];
    }
    return ocs;
}

// Maps an $INSUNITS code to millimetres per unit (inch 25.4, foot 304.8, mile, centimetre, metre,
// kilometre); every other code, millimetres included, gives 1.
float UnitFactorOf(int32_t Code)
{
    switch (Code) {
    case 1:
        return 25.4f;
    case 2:
        return 304.8f;
    case 3:
        return 1609344.0f;
    case 5:
        return 10.0f;
    case 6:
        return 1000.0f;
    case 7:
        return 1000000.0f;
    default:
        return 1.0f;
    }
}

}  // namespace

TDXF::TDXF() = default;

// Warnings pile up until ParseText clears them; Clear leaves them alone.
void TDXF::Warn(TLangMessage Message) { Warnings.push_back(std::move(Message)); }

int32_t TDXF::FindLine(const TAnsiStringList& Lines, int32_t Start, std::string_view Text)
{
    // A negative Start is read as 0; the match is exact after trimming, and -1 means no line
    // matched.
    for (int32_t i = std::max(Start, 0); i < Lines.Count(); ++i)
        if (TrimView(Lines.Get(i)) == Text)
            return i;
    return -1;
}

void TDXF::LoadFromFile(const std::string& FileName)
{
    TMemoryStream file;
    file.LoadFromFile(FileName);
    // The whole file is read into memory and parsed as raw bytes.
    Parse(std::string_view(reinterpret_cast<const char*>(file.Memory()), size_t(file.Size())));
}

// Empties what one parse produced; Warnings, UnitFactor and PDSize are not touched here.
void TDXF::Clear()
{
    HeadLines.Clear();
    TailLines.Clear();
    Entities.Clear();
    Kinds.clear();
    FRecordLines.clear();
    FShapeRecords.clear();
    FShapeSource = nullptr;
}

void TDXF::Parse(std::string_view Text)
{
    try {
        ParseText(Text);
    } catch (...) {
        // Nothing of a drawing that failed to read stays behind.
        Clear();
        throw;
    }
}

void TDXF::ParseText(std::string_view Text)
{
    Clear();
    Warnings.clear();
    // Header-derived values go back to their defaults, so a drawing without an ENTITIES section,
    // which returns before ReadHeader, keeps none from an earlier file.
    UnitFactor = 1.0f;
    PDSize = 0;
    GraphicTool.Utf8Text = false;

    // The binary form is refused before any splitting; a UTF-8 byte order mark is dropped next.
    if (Text.starts_with("AutoCAD Binary DXF"))
        throw EDXFError(SDxfBinary, "Binary DXF files cannot be read; save the drawing as ASCII DXF");
    if (Text.starts_with("\xEF\xBB\xBF"))
        Text.remove_prefix(3);

    // The lines as views into Text, split by the same rules as SetText.
    std::vector<std::string_view> lines;
    // ForEachLine reports how far it got; stopping short means a zero byte, and the warning names
    // the line after the last one collected.
    if (ForEachLine(Text, [&](std::string_view Line) { lines.push_back(Line); }) < Text.size())
        Warn({SDxfZeroByte, "DXF line %d holds a zero byte; the rest of the file is ignored", {int64_t(lines.size()) + 1}});

    // Every code line must be an integer; otherwise the whole parse fails, naming the 1-based
    // line.
    auto codeAt = [&](size_t k) {
        int32_t code;
        if (!TryReadDxfInt(lines[k], code))
            ThrowDxfLineError(int64_t(k) + 1, SDxfNotGroupCode, "'%s' is not a group code", {std::string(lines[k])});
        return code;
    };

    // Walk the pairs from the top to the ENTITIES section.
    size_t nl = lines.size();
    size_t entities = 0;
    bool found = false;
    // Lines are read in code and value pairs; the section is found at 0 SECTION followed by 2
    // ENTITIES, and entities is the index of the ENTITIES line itself.
    for (size_t k = 0; k + 1 < nl; k += 2) {
        if (codeAt(k) == 0 && IsName(lines[k + 1], "SECTION") && k + 3 < nl && codeAt(k + 2) == 2 &&
            IsName(lines[k + 3], "ENTITIES")) {
            entities = k + 3;
            found = true;
            break;
        }
    }
    if (!found) {
        Warn({SDxfNoEntities, "The drawing has no ENTITIES section"});
        return;
    }
    // HeadLines takes every line before that name, so it ends with the section's 2 code line.
    HeadLines.SetCapacity(int32_t(entities));
    for (size_t k = 0; k < entities; ++k)
        HeadLines.Add(std::string(lines[k]));

    std::string record;
    size_t recordStart = 0, recordLines = 0, sincePump = 0;
    // A record is kept only when it holds at least one pair, which drops the empty start;
    // FRecordLines keeps its first 0-based line in step with Entities, and PumpMessages runs once
    // more than 500 records have been added since its last call.
    auto flush = [&] {
        if (recordLines > 1) {
            Entities.Add(std::move(record));
            FRecordLines.push_back(int32_t(recordStart));
            if (++sincePump > 500) {
                PumpMessages();
                sincePump = 0;
            }
        }
        record.clear();
        recordLines = 0;
    };
    size_t endsec = 0;
    bool closed = false;
    size_t k = entities + 1;
    for (; k + 1 < nl; k += 2) {
        int32_t code = codeAt(k);
        if (code == 0 && IsName(lines[k + 1], "ENDSEC")) {
            flush();
            endsec = k + 1;
            closed = true;
            break;
        }
        // A POLYLINE record keeps its vertices.
        if (code == 0 && !IsName(lines[k + 1], "VERTEX")) {
            // Any other name, SEQEND included, closes the open record and starts a new one.
            flush();
            recordStart = k;
        }
        // The record is kept as one text with CR LF after each line.
        for (size_t j = k; j < k + 2; ++j) {
            record.append(lines[j]);
            record.append("\r\n");
        }
        recordLines += 2;
    }
    // A section without ENDSEC is an error; Parse then clears everything read so far.
    if (!closed)
        throw EDXFError(SDxfNoEndSec,
                        "The ENTITIES section ends at DXF line %d without ENDSEC; the file is truncated or damaged",
                        {int64_t(nl)});
    if (Entities.Count() == 0)
        Warn({SDxfEntitiesEmpty, "The ENTITIES section is empty"});

    // TailLines starts at the ENDSEC name line, so the 0 before it belongs to neither head nor
    // tail.
    TailLines.SetCapacity(int32_t(nl - endsec));
    for (size_t t = endsec; t < nl; ++t)
        TailLines.Add(std::string(lines[t]));
    bool eof = false;
    // The EOF search stops at the first non-integer code without raising an error.
    for (size_t t = endsec + 1; t + 1 < nl; t += 2) {
        int32_t code;
        if (!TryReadDxfInt(lines[t], code))
            break;
        if (code == 0 && IsName(lines[t + 1], "EOF")) {
            eof = true;
            break;
        }
    }
    if (!eof)
        Warn({SDxfNoEof, "The drawing does not end with EOF; it may be truncated"});

    ReadHeader();
}

void TDXF::ReadHeader()
{
    TDxfGroups groups;
    ReadGroups(HeadLines, 0, groups);
    // A variable's value is the group right after the code-9 group naming it.
    auto variable = [&](std::string_view Name) -> const TDxfGroup* {
        for (size_t i = 0; i + 1 < groups.size(); ++i)
            if (groups[i].Code == 9 && TrimView(groups[i].Value) == Name)
                return &groups[i + 1];
        return nullptr;
    };
    UnitFactor = 1.0f;
    // $INSUNITS counts only when its value group has code 70.
    if (const TDxfGroup* g = variable("$INSUNITS"); g && g->Code == 70)
        UnitFactor = UnitFactorOf(ReadInt(*g));
    PDSize = 0;
    if (const TDxfGroup* g = variable("$PDSIZE"))
        PDSize = float(std::clamp(ReadNumberDef(g, 0), -double(FLT_MAX), double(FLT_MAX)));
    if (const TDxfGroup* g = variable("$ACADVER"))
        GraphicTool.Utf8Text = TrimView(g->Value) >= std::string_view("AC1021");
}

int32_t TDXF::RecordLine(const TAnsiStringListVector& Records, int32_t Index) const
{
    // Only the Entities vector itself, matched by address, has known lines; any other vector or an
    // index past FRecordLines gives -1.
    if (&Records == &Entities && Index >= 0 && size_t(Index) < FRecordLines.size())
        return FRecordLines[size_t(Index)];
    return -1;
}

// Returns the points an entity is placed by, or an empty list when it has none; a missing required
// point adds a warning.
TFloatPointList TDXF::BuildShape(TObjectType Kind, const TDxfGroups& Groups, int32_t Record)
{
    TFloatPointList pts;
    auto missing = [&](const TMissingPart& Part) {
        Warn({Part.Text, Part.English, {GraphicTool.Names[Kind], Record + 1}});
    };
    switch (Kind) {
    case otLine: {
        TFloatPoint a, b;
        if (!ReadSinglePoint(Groups, 10, a)) {
            missing(NoStartPoint);
            break;
        }
        if (!ReadSinglePoint(Groups, 11, b)) {
            // Without an 11 group the end point's X is 0 and its Y comes from a lone 21 group, if
            // any.
            const TDxfGroup* y = Find(Groups, 21);
            b = TFloatPoint{0, y ? ReadCoord(*y) : 0.0f};
        }
        pts = {a, b};
        break;
    }
    case otCircle: {
        TFloatPoint c;
        if (!ReadSinglePoint(Groups, 10, c)) {
            missing(NoCentre);
            break;
        }
        // A circle is placed by its centre alone; its radius comes from CircleRadius.
        pts = {c};
        ReadOcs(Groups).Apply(pts, ReadNumberDef(Find(Groups, 30), 0));
        break;
    }
    case otText: {
        TFloatPoint c;
        if (!ReadSinglePoint(Groups, 10, c)) {
            missing(NoInsertionPoint);
            break;
        }
        pts = {c};
        ReadOcs(Groups).Apply(pts, ReadNumberDef(Find(Groups, 30), 0));
        break;
    }
    case otMText:
    case otPoint: {
        TFloatPoint c;
        if (!ReadSinglePoint(Groups, 10, c)) {
            missing(Kind == otPoint ? NoLocation : NoInsertionPoint);
            break;
        }
        // MTEXT and POINT positions are taken as they stand, without the extrusion.
        pts = {c};
        break;
    }
    case otPolyLine: {
        int32_t announced = -1;
        if (const TDxfGroup* g = Find(Groups, 90))
            announced = ReadInt(*g);
        bool closed = false;
        if (const TDxfGroup* g = Find(Groups, 70))
            closed = (ReadInt(*g) & 1) != 0;  // 128 (linetype generation) may be set as well
        // The announced count is only compared, never trusted as a size.
        ReadVertices(Groups, 0, pts);
        if (announced >= 0 && size_t(announced) != pts.size())
            Warn({SDxfLwVertices, "LWPOLYLINE entity %d announces %d vertices but holds %d",
                  {Record + 1, announced, int64_t(pts.size())}});
        // The 38 group is the elevation; a closed polyline repeats its first vertex after the
        // transform.
        ReadOcs(Groups).Apply(pts, ReadNumberDef(Find(Groups, 38), 0));
        if (closed && !pts.empty())
            pts.push_back(pts.front());
        break;
    }
    case otSPline: {
        // Only the 10 groups are taken as the spline's points; the 73 count is checked against
        // them.
        ReadVertices(Groups, 0, pts);
        if (const TDxfGroup* g = Find(Groups, 73)) {
            int32_t announced = ReadInt(*g);
            if (announced < 0 || size_t(announced) != pts.size())
                Warn({SDxfSplinePoints, "SPLINE entity %d announces %d control points but holds %d",
                      {Record + 1, announced, int64_t(pts.size())}});
        }
        break;
    }
    case otELLIPSE: {
        const TDxfGroup* ratio = nullptr;
        // The first 40 group after the name is the axis ratio; only ellipses between 0.8 and 1.25
        // give their centre, and others yield no points and no warning.
        for (size_t i = 1; i < Groups.size() && !ratio; ++i)
            if (Groups[i].Code == 40)
                ratio = &Groups[i];
        if (ratio) {
            double r = ReadNumber(*ratio);
            TFloatPoint c;
            if (0.8 <= r && r <= 1.25) {
                if (ReadSinglePoint(Groups, 10, c))
                    pts = {c};
                else
                    missing(NoCentre);
            }
        }
        break;
    }
    case otPolylineV: {
        // first is the index of the first VERTEX group, or the group count when there is none.
        size_t first = Groups.size();
        for (size_t i = 1; i < Groups.size(); ++i)
            if (Groups[i].Code == 0 && IsName(Groups[i].Value, "VERTEX")) {
                first = i;
                break;
            }
        // Each VERTEX record gives one point, whatever the order of its groups.
        for (size_t i = first; i < Groups.size();) {
            // end is the next group with code 0, so each span is one sub-record.
            size_t end = i + 1;
            while (end < Groups.size() && Groups[end].Code != 0)
                ++end;
            if (IsName(Groups[i].Value, "VERTEX")) {
                TFloatPoint v;
                if (ReadSinglePoint(std::span<const TDxfGroup>(Groups).subspan(i, end - i), 10, v))
                    pts.push_back(v);
            }
            i = end;
        }
        int32_t flags = 0;
        const TDxfGroup* g = Find(Groups, 70);
        // A 70 group counts as the polyline's flags only when it stands before the first vertex,
        // so a vertex's own 70 group is never taken.
        if (g && g < Groups.data() + first)
            flags = ReadInt(*g);
        // 3D polylines and meshes are in world coordinates already.
        if ((flags & (8 | 16 | 64)) == 0) {
            std::span<const TDxfGroup> head = std::span<const TDxfGroup>(Groups).first(first);
            // The head groups alone give the extrusion and the 30 elevation.
            ReadOcs(head).Apply(pts, ReadNumberDef(Find(head, 30), 0));
        }
        break;
    }
    case otNone:
        break;
    }
    return pts;
}

// Moves Origin to 0 and, with FlipY, mirrors Y within the height Extent.Y - Origin.Y: with Origin
// (2, 3) and Extent (10, 8) the point (4, 8) becomes (2, 5) and then (2, 0).
void TDXF::OffsetPoints(TFloatPointList& List, TFloatPoint Origin, TFloatPoint Extent, bool FlipY)
{
    for (TFloatPoint& P : List) {
        P.X -= Origin.X;
        P.Y -= Origin.Y;
        if (FlipY)
            P.Y = (Extent.Y - Origin.Y) - P.Y;
    }
}

void TDXF::OffsetPointLists(TFloatPointLists& Lists, TFloatPoint Origin, TFloatPoint Extent, bool FlipY)
{
    for (TFloatPointList& L : Lists)
        OffsetPoints(L, Origin, Extent, FlipY);
}

TFloatPointLists TDXF::BuildShapes(TAnsiStringListVector& Records)
{
    // A NaN or infinite scale stops the build; a zero or negative one only warns.
    if (!std::isfinite(HVScale))
        throw EDXFError(SDxfScaleNotNumber, "The horizontal scale is not a number");
    if (!(HVScale > 0))
        Warn({SDxfScaleFlattens, "The horizontal scale %g flattens or mirrors the drawing", {double(HVScale)}});

    // Everything is built aside and kept only when the whole drawing reads.
    TFloatPointLists result;
    int32_t count = Records.Count();
    // kinds covers every record, skipped ones included, so Kinds lines up with Records by index.
    std::vector<TObjectType> kinds(size_t(count), otNone);
    std::vector<int32_t> shapeRecords;
    TDxfGroups groups;
    for (int32_t i = 0; i < count; ++i) {
        const TAnsiStringList& record = Records.Items(i);
        ReadGroups(record, RecordLine(Records, i), groups);
        TObjectType kind = GraphicTool.KindOf(groups);
        kinds[size_t(i)] = kind;
        if (kind == otNone)
            continue;
        // With LampsOnly only circles, splines and ellipses are built.
        if (LampsOnly && kind != otCircle && kind != otSPline && kind != otELLIPSE)
            continue;
        result.push_back(BuildShape(kind, groups, i));
        shapeRecords.push_back(i);
    }

    // The bounds span every point of every shape, before any flip, so Top is the smallest Y.
    TFloatRect bounds{};
    bool any = false;
    for (const TFloatPointList& L : result)
        for (const TFloatPoint& P : L) {
            if (!any) {
                bounds = TFloatRect{P.X, P.Y, P.X, P.Y};
                any = true;
            }
            bounds.Left = std::min(bounds.Left, P.X);
            bounds.Top = std::min(bounds.Top, P.Y);
            bounds.Right = std::max(bounds.Right, P.X);
            bounds.Bottom = std::max(bounds.Bottom, P.Y);
        }
    // X is scaled by UnitFactor and HVScale, Y by UnitFactor alone; the sizes are checked before
    // Kinds, Bounds or the offsets change, so a failed build leaves them as they were.
    float S = UnitFactor * HVScale;
    float W = (bounds.Right - bounds.Left) * S;
    float H = (bounds.Bottom - bounds.Top) * UnitFactor;
    if (!std::isfinite(W) || !std::isfinite(H))
        throw EDXFError(SDxfTooLarge, "The drawing is too large to place: it spans %.6g x %.6g drawing units",
                        {double(bounds.Right) - bounds.Left, double(bounds.Bottom) - bounds.Top});

    Kinds = std::move(kinds);
    FShapeRecords = std::move(shapeRecords);
    FShapeSource = &Records;
    Bounds = TFloatRect{};
    OffsetX = OffsetY = 0;
    FitScale = 1.0f;
    // Without shapes the drawing keeps zero bounds and offsets and a fit scale of 1.
    if (result.empty())
        return result;
    Bounds = bounds;
    OffsetPointLists(result, TFloatPoint{Bounds.Left, Bounds.Top}, TFloatPoint{Bounds.Right, Bounds.Bottom}, true);
    for (TFloatPointList& L : result)
        for (TFloatPoint& P : L) {
            P.X *= S;
            P.Y *= UnitFactor;
        }
    // The drawing is shrunk only when it overflows 1024 by 768 and is then centred on (512, 384):
    // W 2048 and H 768 give F 2, OffsetX 0 and OffsetY 192, while W 100 and H 50 stay unscaled
    // with offsets 462 and 359.
    float F = std::max(W / 1024, H / 768);
    if (F > 1) {
        FitScale = F;
        float inv = 1 / F;
        for (TFloatPointList& L : result)
            for (TFloatPoint& P : L) {
                P.X *= inv;
                P.Y *= inv;
            }
        OffsetX = 512 - W / (2 * F);
        OffsetY = 384 - H / (2 * F);
    } else {
        OffsetX = 512 - W / 2;
        OffsetY = 384 - H / 2;
    }
    for (TFloatPointList& L : result)
        for (TFloatPoint& P : L) {
            P.X += OffsetX;
            P.Y += OffsetY;
        }
    return result;
}

float TDXF::CircleRadius(const TDxfGroups& Groups) const
{
    // Non-circles and circles without a 40 group give 0; the radius is scaled by UnitFactor but
    // not by HVScale or FitScale.
    if (GraphicTool.KindOf(Groups) != otCircle)
        return 0;
    const TDxfGroup* g = Find(Groups, 40);
    if (!g)
        return 0;
    double r = ReadNumber(*g) * UnitFactor;
    if (std::fabs(r) > double(FLT_MAX))
        ThrowDxfLineError(g->Line, SDxfRadiusRange, "the radius %s is out of range", {std::string(TrimView(g->Value))});
    return float(r);
}

float TDXF::CircleRadius(const TAnsiStringList& Record) const
{
    TDxfGroups groups;
    ReadGroups(Record, -1, groups);
    return CircleRadius(groups);
}

float TDXF::EllipseRadius(const TDxfGroups& Groups) const
{
    const TDxfGroup* gx = Find(Groups, 11);
    const TDxfGroup* gy = Find(Groups, 21);
    double x = gx ? ReadNumber(*gx) : 0, y = gy ? ReadNumber(*gy) : 0;
    // The larger of the 11 and 21 values' magnitudes, so (3, 4) gives 4; missing groups count as
    // 0.
    double r = std::max(std::fabs(x), std::fabs(y)) * UnitFactor;
    // r can exceed FLT_MAX only when one of the groups exists, so the line reported always comes
    // from a present group.
    if (r > double(FLT_MAX))
        ThrowDxfLineError((gx ? *gx : *gy).Line, SDxfAxisRange, "the ellipse axis is out of range");
    return float(r);
}

float TDXF::EllipseRadius(const TAnsiStringList& Record) const
{
    TDxfGroups groups;
    ReadGroups(Record, -1, groups);
    return EllipseRadius(groups);
}

}  // namespace glimora
