// Entity kinds, label texts and the spline shapes that stand for lamps or
// wires.
#include <cmath>

#include "drawing/dxf/dxfUnit.h"

namespace glimora {

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

}  // namespace

// Each name's index is the TObjectType value KindOf returns for it, so the order must follow that
// enumeration; index 0 is never matched because KindOf starts at 1.
TDxfGraphicTool::TDxfGraphicTool()
    : Names{"None", "LINE", "CIRCLE", "LWPOLYLINE", "SPLINE", "ELLIPSE", "MTEXT", "TEXT", "POLYLINE", "POINT"}
{
}

TObjectType TDxfGraphicTool::KindOf(const TDxfGroups& Groups) const
{
    // A record needs its code-0 name group plus at least one more group; a shorter list, or a
    // first group with another code, is no entity.
    if (Groups.size() < 2 || Groups[0].Code != 0)
        return otNone;
    std::string_view name = TrimView(Groups[0].Value);
    for (size_t i = 1; i < Names.size(); ++i)
        if (SameText(name, Names[i]))
            return TObjectType(i);
    return otNone;
}

TObjectType TDxfGraphicTool::KindOf(const TAnsiStringList& Record) const
{
    // Two lines hold at most the name pair, which the group overload would refuse anyway, so such
    // records are turned away before any parsing.
    if (Record.Count() <= 2)
        return otNone;
    TDxfGroups groups;
    ReadGroups(Record, -1, groups);
    return KindOf(groups);
}

std::string TDxfGraphicTool::TextOf(const TDxfGroups& Groups) const
{
    const TDxfGroup* g = nullptr;
    for (size_t i = 1; i < Groups.size() && !g; ++i)
        if (Groups[i].Code == 1)
            g = &Groups[i];
    if (!g || g->Value.empty())
        return std::string();
    std::string text = Utf8Text ? std::string(g->Value) : AnsiToUtf8(g->Value);
    // Only ASCII letters are lowered, so "P1" and "p1" read alike while every other byte passes
    // unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');

    // Formatting codes (\f...; \H...; and the like) hide the label inside an
    // MTEXT; they are cut out only from texts that look like C-pP labels.
    while (text.find('-') != std::string::npos) {
        size_t b = text.find('\\');
        if (b == std::string::npos)
            break;
        size_t s = text.find(';', b + 1);
        if (s == std::string::npos)
            break;
        // Each pass removes one backslash-to-semicolon span: "{\fArial;1-p2}" loses "\fArial;"
        // here and its braces below, leaving "1-p2".
        text.erase(b, s - b + 1);
    }
    std::erase(text, '{');
    std::erase(text, '}');

    // A digit, "-p" and a digit make a C-pP label, which is returned whole; dash > 0 and dash + 2
    // < size keep both neighbour reads in range.
    size_t dash = text.find("-p");
    if (dash != std::string::npos && dash > 0 && IsDigit(text[dash - 1]) && dash + 2 < text.size() &&
        IsDigit(text[dash + 2]))
        return text;

    if (text.size() < 2 || text[0] != 'p' || !IsDigit(text[1]))
        return std::string();
    // The last "p" followed by digits, scanning from the end.
    std::string digits;
    // For "p3 p12" the scan gathers "12" from the end and returns "p12" at the 'p' before it; any
    // other byte drops the digits gathered so far.
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (IsDigit(c))
            digits.insert(digits.begin(), c);
        else if (!digits.empty() && c == 'p')
            return "p" + digits;
        else
            digits.clear();
    }
    return std::string();
}

std::string TDxfGraphicTool::TextOf(const TAnsiStringList& Record) const
{
    TDxfGroups groups;
    ReadGroups(Record, -1, groups);
    return TextOf(groups);
}

float TDxfGraphicTool::TextHeight(const TDxfGroups& Groups) const
{
    // Only the first code-40 group counts; a missing, unreadable or beyond-float value gives 0.
    for (size_t i = 1; i < Groups.size(); ++i)
        if (Groups[i].Code == 40) {
            double v;
            if (TryReadDxfDouble(Groups[i].Value, v) && std::fabs(v) <= 3.4e38)
                return float(v);
            return 0;
        }
    return 0;
}

float TDxfGraphicTool::TextHeight(const TAnsiStringList& Record) const
{
    TDxfGroups groups;
    ReadGroups(Record, -1, groups);
    return TextHeight(groups);
}

// Reads P as a ring of points and checks two chords between opposite points: they must pass
// IsPerpendicular and differ in length by under 2.5%. Radius is read only for 16 points, where 0
// asks for an estimate and the value is the tolerance given to FloatPointsNear for P[0] and P[15];
// on success Centre is the first chord's midpoint and Radius a quarter of the chords' sum.
bool TDxfGraphicTool::IsCircleSpline(const TFloatPointList& P, TFloatPoint& Centre, float& Radius) const
{
    size_t n = P.size();
    size_t i1 = 7, i2 = 3, i3 = 11;
    if (n < 16)
        return false;
    if (n == 16) {
        if (Radius == 0)
            Radius = (FloatPointDistance(P[0], P[7]) + FloatPointDistance(P[3], P[11])) / 4;
        if (!FloatPointsNear(P[0], P[15], Radius))
            return false;
    } else if (n % 16 == 0) {
        // For 32 points k is 2 and the chords run 0 to 15 and 7 to 23; counts above 16 that are
        // not multiples of 16 keep 7, 3 and 11.
        size_t k = n / 16;
        i1 = 8 * k - 1;
        i2 = 4 * k - 1;
        i3 = 12 * k - 1;
    }
    float da = FloatPointDistance(P[0], P[i1]);
    float db = FloatPointDistance(P[i2], P[i3]);
    // With chords of 10 and 10.2 the gap 0.2 is under 0.25, so Radius becomes 5.05.
    if (!IsPerpendicular(P[0], P[i1], P[i2], P[i3]) || !(std::fabs(da - db) < 0.025f * da))
        return false;
    Centre = MidPoint(P[0], P[i1]);
    Radius = (da + db) / 4;
    return true;
}

// Corners stays empty unless P splits into groups of four; a group counts as straight when its
// first two and its last two points coincide.
void TDxfGraphicTool::SplineToPolyline(const TFloatPointList& P, TFloatPointList& Corners) const
{
    Corners.clear();
    size_t n = P.size();
    if (n == 0 || n % 4 != 0)
        return;
    size_t groups = n / 4, curved = 0;
    for (size_t g = 0; g < groups; ++g) {
        const TFloatPoint* q = &P[4 * g];
        if (!(SameFloatPoint(q[0], q[1]) && SameFloatPoint(q[2], q[3])))
            ++curved;
    }
    // Under 5% curved groups the spline becomes a polyline of each group's end points: 1 curved
    // group of 40 passes, while 2 of 40 (exactly 5%) leave Corners empty.
    if (double(curved) / double(groups) < 0.05) {
        Corners.reserve(2 * groups);
        for (size_t g = 0; g < groups; ++g) {
            Corners.push_back(P[4 * g]);
            Corners.push_back(P[4 * g + 3]);
        }
    }
}

}  // namespace glimora
