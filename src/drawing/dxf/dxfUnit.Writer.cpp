// Writing DXF drawings: the export template and the entity records that go
// into it.
#include <zlib.h>

#include <cmath>

#include "drawing/dxf/dxfUnit.h"

extern "C" const unsigned char glimora_dxf_template_begin[];
extern "C" const unsigned char glimora_dxf_template_end[];

namespace glimora {

namespace {

// A text value must stay on its one line, or every group after it would be
// read out of step.
std::string OneLine(std::string S)
{
    // Carriage return, line feed and a zero byte are the characters at which ForEachLine ends a
    // line, so each becomes a space.
    for (char& c : S)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return S;
}

void AddPair(TAnsiStringList& L, const char* Code, std::string Value)
{
    L.Add(Code);
    L.Add(std::move(Value));
}

// The start shared by the circle and text records: the kind, then, unless
// NoHeader, the handle, owner and entity class, then the colour if any.
void AddEntityStart(TAnsiStringList& L, const char* Kind, int32_t Handle, int32_t Colour, bool NoHeader)
{
    AddPair(L, "  0", Kind);
    if (!NoHeader) {
        AddPair(L, "  5", TCreateDxfData::HandleText(Handle));
        AddPair(L, "330", "A");
        AddPair(L, "100", "AcDbEntity");
    }
    if (Colour >= 0)
        AddPair(L, " 62", IntToStr(Colour));
}

}  // namespace

TAnsiStringList InflateDxfTemplate(std::string_view Compressed)
{
    std::string text(size_t(DxfTemplateSize) + 1, '\0');
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EDXFError("The DXF export template cannot be unpacked");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Compressed.data()));
    z.avail_in = uInt(Compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(text.data());
    z.avail_out = uInt(text.size());
    // A single call with Z_FINISH must inflate everything; if the buffer fills before the stream
    // ends, the result is not Z_STREAM_END and the check below rejects it.
    int rc = inflate(&z, Z_FINISH);
    uLong produced = z.total_out;
    // The stream is released before the checks, so neither error path leaves zlib state allocated.
    inflateEnd(&z);
    // One byte of room beyond the expected size tells a longer template from
    // an exact one.
    if (rc != Z_STREAM_END || produced != uLong(DxfTemplateSize))
        throw EDXFError("The DXF export template is damaged");
    text.resize(size_t(DxfTemplateSize));
    TAnsiStringList lines;
    lines.SetText(text);
    return lines;
}

TAnsiStringList LoadDxfTemplate()
{
    return InflateDxfTemplate(std::string_view(reinterpret_cast<const char*>(glimora_dxf_template_begin),
                                               size_t(glimora_dxf_template_end - glimora_dxf_template_begin)));
}

std::string TCreateDxfData::HandleText(int32_t Handle)
{
    // A negative handle cast to uint64_t would wrap, -1 becoming 2^64 − 1, so it is refused.
    if (Handle < 0)
        throw EDXFError(Format("%d is not a DXF handle", {Handle}));
    return IntToHex(uint64_t(Handle), 0);
}

std::string TCreateDxfData::NumberText(double Value)
{
    // TryReadDxfDouble refuses non-finite values, so such a drawing could not be read back; with
    // %.13f, 1.5 becomes 1.5000000000000.
    if (!std::isfinite(Value))
        throw EDXFError("A number to be written to the DXF drawing is not finite");
    return Format("%.13f", {Value});
}

void TCreateDxfData::LoadTemplate(TAnsiStringList& Head, TAnsiStringList& Tail) const
{
    LoadTemplate(LoadDxfTemplate(), Head, Tail);
}

void TCreateDxfData::LoadTemplate(const TAnsiStringList& Template, TAnsiStringList& Head, TAnsiStringList& Tail) const
{
    // ENDSEC is searched from i, so one that closes an earlier section is not taken.
    int32_t i = Template.IndexOfFrom("ENTITIES", 0);
    int32_t j = i < 0 ? -1 : Template.IndexOfFrom("ENDSEC", i);
    // Without both lines the pieces would be glued into a drawing with no
    // place for the entities.
    if (i < 0 || j < 1)
        throw EDXFError("The DXF export template has no ENTITIES section");
    // The pieces are built in locals and moved out last, so Template stays intact even when it is
    // the same list as Head or Tail.
    TAnsiStringList head, tail;
    head.SetCapacity(i + 1);
    // Head ends with the ENTITIES line itself: for ENTITIES at index 100 it holds 101 lines.
    for (int32_t k = 0; k <= i; ++k)
        head.Add(Template.Get(k));
    tail.SetCapacity(Template.Count() - j + 1);
    // Starting at j − 1 keeps the "  0" code line that goes with ENDSEC, and the check above makes
    // j at least 1. With ENDSEC at 102 the tail starts at 101.
    for (int32_t k = j - 1; k < Template.Count(); ++k)
        tail.Add(Template.Get(k));
    Head = std::move(head);
    Tail = std::move(tail);
}

void TCreateDxfData::SetExtents(TAnsiStringList& Lines, const TFloatRect& Rect) const
{
    // Index 39 is the highest one written below, so a shorter list would make Put raise.
    if (Lines.Count() <= 39)
        return;
    // All four bounds are formatted before any Put, so a non-finite one raises before Lines
    // changes.
    std::string left = NumberText(Rect.Left), top = NumberText(Rect.Top);
    std::string right = NumberText(Rect.Right), bottom = NumberText(Rect.Bottom);
    Lines.Put(27, std::move(left));
    Lines.Put(29, std::move(top));
    Lines.Put(31, "0.0");
    Lines.Put(35, std::move(right));
    Lines.Put(37, std::move(bottom));
    Lines.Put(39, "0.0");
}

TAnsiStringList TCreateDxfData::CircleEntity(int32_t Handle, int32_t Colour, double X, double Y, double Radius,
                                             bool NoHeader) const
{
    TAnsiStringList L;
    AddEntityStart(L, "CIRCLE", Handle, Colour, NoHeader);
    AddPair(L, "  8", "0");
    AddPair(L, "100", "AcDbCircle");
    AddPair(L, " 10", NumberText(X));
    AddPair(L, " 20", NumberText(Y));
    AddPair(L, " 30", "0.0");
    AddPair(L, " 40", NumberText(Radius));
    return L;
}

TAnsiStringList TCreateDxfData::PolylineEntity(int32_t Handle, const TFloatPointList& Points, int32_t Colour) const
{
    TAnsiStringList L;
    if (Points.empty())
        return L;
    // Keeps Points.size() × 4 + 16 within int32_t: each point adds four lines and the header at
    // most fourteen.
    if (Points.size() > size_t(INT32_MAX / 4 - 32))
        throw EDXFError("Too many points for one DXF polyline");
    L.SetCapacity(int32_t(Points.size()) * 4 + 16);
    AddPair(L, "  0", "LWPOLYLINE");
    AddPair(L, "  5", HandleText(Handle));
    AddPair(L, "100", "AcDbEntity");
    if (Colour >= 0)
        AddPair(L, " 62", IntToStr(Colour));
    AddPair(L, "100", "AcDbPolyline");
    AddPair(L, " 90", IntToStr(int64_t(Points.size())));
    // Flag 1 marks the polyline closed when SameFloatPoint holds for the first and last points;
    // the last point is still written below.
    AddPair(L, " 70", SameFloatPoint(Points.front(), Points.back()) ? "     1" : "     0");
    for (const TFloatPoint& P : Points) {
        AddPair(L, " 10", NumberText(P.X));
        AddPair(L, " 20", NumberText(P.Y));
    }
    return L;
}

TAnsiStringList TCreateDxfData::TextEntity(int32_t Handle, TFloatPoint Position, std::string_view Text,
                                           double Height, int32_t Colour, bool NoHeader) const
{
    TAnsiStringList L;
    AddEntityStart(L, "TEXT", Handle, Colour, NoHeader);
    AddPair(L, "100", "AcDbText");
    AddPair(L, " 10", NumberText(Position.X));
    AddPair(L, " 20", NumberText(Position.Y));
    AddPair(L, " 30", "0.0");
    AddPair(L, " 40", NumberText(Height));
    // The text is converted to the ANSI code page first, so the line-break check sees the bytes
    // that are written.
    AddPair(L, "  1", OneLine(Utf8ToAnsi(Text)));
    AddPair(L, "100", "AcDbText");
    return L;
}

void TCreateDxfData::SetHandSeed(TAnsiStringList& Lines, int32_t Handle) const
{
    // Only the first line containing $HANDSEED is used; its value sits two lines on, past the code
    // line.
    for (int32_t i = 0; i < Lines.Count(); ++i)
        if (Lines.Get(i).find("$HANDSEED") != std::string::npos) {
            // A seed at the very end has no value line to take the handle.
            if (i + 2 < Lines.Count())
                Lines.Put(i + 2, HandleText(Handle));
            return;
        }
}

}  // namespace glimora
