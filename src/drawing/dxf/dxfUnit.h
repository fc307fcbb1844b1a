// Reading ASCII DXF drawings: byte-string line lists, the reader that turns the
// entities of a drawing into normalised point lists, the extraction of lamps,
// wires and port labels from them, the lamp chains along the wires, and the
// controller and port labels.
//
// Entities are read as (group code, value) pairs by their position in the
// file, so a value that happens to read "0" or "10" is never taken for a
// group code, and code lines may carry any padding. Numbers are read without
// the locale. Damaged input raises EDXFError with the line it happened on;
// doubtful input that can still be read is reported in TDXF::Warnings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/dxf/wtCollections.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(EDXFError, Exception);

// Raises EDXFError "DXF line <Line>: <English>" with the message string Text,
// whose first argument is the line; a Line below 0 (an entity read from no
// file) names no line.
[[noreturn]] void ThrowDxfLineError(int64_t Line, TLangString Text, std::string_view English,
                                    std::vector<TVarRec> Args = {});

// ------------------------------------------------------------- vector helpers

TFloatPoint FloatVector(TFloatPoint A, TFloatPoint B);  // A - B
double FloatVectorAngle(TFloatPoint V);
TFloatPoint MidPoint(TFloatPoint A, TFloatPoint B);
// Whether the direction of A-B is within about 6° of perpendicular to C-D.
bool IsPerpendicular(TFloatPoint A, TFloatPoint B, TFloatPoint C, TFloatPoint D);

// ----------------------------------------------------- byte-string line lists

// Calls OnLine with each line of T, as a view into T. Lines end at LF, CR or
// a zero byte; one CR and then one LF after a line are skipped; a zero byte
// ends the text. Returns where reading stopped: T.size(), or the offset of
// that zero byte.
template <typename F>
size_t ForEachLine(std::string_view T, F&& OnLine)
{
    size_t i = 0, n = T.size();
    while (i < n && T[i] != '\0') {
        size_t start = i;
        while (i < n && T[i] != '\n' && T[i] != '\r' && T[i] != '\0')
            ++i;
        OnLine(T.substr(start, i - start));
        if (i < n && T[i] == '\r')
            ++i;
        if (i < n && T[i] == '\n')
            ++i;
    }
    return i;
}

class TAnsiStringList {
public:
    TAnsiStringList() = default;

    int32_t Add(std::string S);
    int32_t AddStrings(const TAnsiStringList& Other);  // returns the old count
    // An index below 0 gives the empty string; one at or above Count raises
    // EListError "List index out of bounds (%d)".
    const std::string& Get(int32_t Index) const;
    void Put(int32_t Index, std::string S);
    int32_t IndexOf(std::string_view S) const;
    int32_t IndexOfFrom(std::string_view S, int32_t Start) const;
    void Clear();
    void SetCapacity(int32_t N);
    void SetCount(int32_t N);
    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return int32_t(FItems.size()); }
    const std::string& LineBreak() const { return FLineBreak; }

    std::string GetText() const;
    // Lines end at LF, CR or a zero byte; one CR and then one LF after a line
    // are skipped; a zero byte ends the text.
    void SetText(std::string_view T);
    void LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void SaveToFile(const std::string& FileName) const;

private:
    std::vector<std::string> FItems;  // size() is the capacity
    int32_t FCount = 0;
    std::string FLineBreak = "\r\n";
};

// The entity records of a drawing, each kept as one text and expanded into
// a shared line list only when asked for.
class TAnsiStringListVector {
public:
    void Add(std::string Text);
    void Clear();
    int32_t Count() const { return Texts.Count(); }
    // The lines of record Index, in a list that stays the vector's own and is
    // valid until Items is asked for another record or Clear runs. An index
    // outside the records raises EListError.
    TAnsiStringList& Items(int32_t Index);

    TAnsiStringList Texts;
    TAnsiStringList Current;
    int32_t CurrentIndex = -1;
};

// ------------------------------------------------------------ entity records

enum TObjectType : uint8_t {
    otNone,
    otLine,
    otCircle,
    otPolyLine,
    otSPline,
    otELLIPSE,
    otMText,
    otText,
    otPolylineV,
    otPoint,
};

// One (group code, value) pair of a record. Value points into the record's
// lines; Line is the number (from 1) of the value's line in the file, -1 when
// the record did not come from a file.
struct TDxfGroup {
    int32_t Code;
    std::string_view Value;
    int32_t Line;
};
using TDxfGroups = std::vector<TDxfGroup>;

// Splits Record into pairs by position. A code line that is not an integer
// raises EDXFError; a code line without a value line at the end is dropped.
// FirstLine is the file line (from 0) of the record's first line, or -1.
void ReadGroups(const TAnsiStringList& Record, int32_t FirstLine, TDxfGroups& Groups);

class TDxfGraphicTool {
public:
    TDxfGraphicTool();

    // The kind named by the record's first pair (code 0), ignoring case and
    // surrounding blanks; otNone for short records and unknown names.
    TObjectType KindOf(const TAnsiStringList& Record) const;
    TObjectType KindOf(const TDxfGroups& Groups) const;
    // The port label of a TEXT or MTEXT record, cleaned and in lower case, or
    // the empty text.
    std::string TextOf(const TAnsiStringList& Record) const;
    std::string TextOf(const TDxfGroups& Groups) const;
    float TextHeight(const TAnsiStringList& Record) const;
    float TextHeight(const TDxfGroups& Groups) const;

    // Whether a spline's control points describe a circle; Radius is an
    // estimate on entry (0 for none) and the circle's radius on success.
    bool IsCircleSpline(const TFloatPointList& Points, TFloatPoint& Centre, float& Radius) const;
    // Corners becomes non-empty when the spline is a chain of straight pieces.
    void SplineToPolyline(const TFloatPointList& Points, TFloatPointList& Corners) const;

    std::vector<std::string> Names;
    // Texts of drawings from release 2007 on are UTF-8; older ones are in the
    // system's ANSI code page. Set by TDXF::Parse.
    bool Utf8Text = false;
};

// --------------------------------------------------------------- port labels

// One controller of the label list with its port numbers in label order.
class TCustomData {
public:
    virtual ~TCustomData() = default;
    virtual int32_t PortCount() const;
    virtual bool IsMaster() const { return false; }

    int32_t Number = 0;
    std::vector<int32_t> Ports;
};

class TMasterData : public TCustomData {
public:
    int32_t PortCount() const override;
    bool IsMaster() const override { return true; }
    TCustomData* FindSub(int32_t C) const;

    std::vector<std::unique_ptr<TCustomData>> Subs;
};

class TDataManager {
public:
    void AddPort(int32_t C, int32_t P);
    void AddMasterPort(int32_t M, int32_t C, int32_t P);
    int32_t Count() const { return int32_t(Controllers.size()); }
    TCustomData& Items(int32_t Index) const;
    int32_t MaxPortCount() const;

    std::vector<std::unique_ptr<TCustomData>> Controllers;
};

// ------------------------------------------------------------------ the reader

// The caller's lists for one extraction; it owns none of them.
struct TDXFExtractData {
    TDXFExtractData(TFloatPointList* APoints, TFloatPointLists* AWires, float AAverageRadius,
                    TFloatPointList* ALabelPositions, std::vector<std::string>* ALabels)
        : Points(APoints), Wires(AWires), AverageRadius(AAverageRadius), LabelPositions(ALabelPositions),
          Labels(ALabels)
    {
    }

    TFloatPointList* Points;
    TFloatPointLists* Wires;
    float AverageRadius;
    TFloatPointList* LabelPositions;
    std::vector<std::string>* Labels;
    TFloatPointList* TextPositions = nullptr;
    std::vector<std::string>* Texts = nullptr;
    float TextHeight = 0;
    bool KeepSegments = false;
    bool KeepPoints = false;
};

class TDXF {
public:
    TDXF();

    void LoadFromFile(const std::string& FileName);
    void Parse(std::string_view Text);
    TFloatPointLists BuildShapes(TAnsiStringListVector& Records);
    static void OffsetPoints(TFloatPointList& List, TFloatPoint Origin, TFloatPoint Extent, bool FlipY);
    static void OffsetPointLists(TFloatPointLists& Lists, TFloatPoint Origin, TFloatPoint Extent, bool FlipY);
    void Clear();
    TObjectType EntityKind(const TAnsiStringList& Record) const { return GraphicTool.KindOf(Record); }
    float CircleRadius(const TAnsiStringList& Record) const;
    float EllipseRadius(const TAnsiStringList& Record) const;
    // The first line from Start on that equals Text once blanks and control
    // characters are trimmed; -1 when none does.
    static int32_t FindLine(const TAnsiStringList& Lines, int32_t Start, std::string_view Text);

    // --- wiring extraction
    void ExtractData(const TFloatPointLists& Shapes, TDXFExtractData& Data);
    TFloatPointLists LinkSegments(const TLinePointList& Segments, const TFloatPointList& Lamps, float Tol) const;
    void SortLinesByLabels(std::vector<std::string>& Labels, TFloatPointList& LabelPositions,
                           TFloatPointLists& Wires) const;
    TFloatPointList MStringsSort(std::vector<std::string>& Labels, TFloatPointList& LabelPositions) const;
    void CalcCellSize(const TFloatPointList& Points, float& CellWidth, float& CellHeight, float Radius, bool AllPoints);
    void CollectLinePoints(const TFloatPointLists& Wires, TFloatPointList& Pool, float CellWidth, float CellHeight,
                           float Tol, TFloatPointLists& Chains) const;
    bool PointOnSegment(TFloatPoint P, TFloatPoint A, TFloatPoint B, float Tol) const;
    // The end test of segment chaining: P lies in the box of half-width
    // 2 × Tol around End (left and top inclusive) and is near End within Tol.
    static bool NearChainEnd(TFloatPoint P, TFloatPoint End, float Tol);
    // The candidate box of lamp collection: the segment's bounding box
    // widened by 5 × Tol (left and top inclusive, right and bottom exclusive).
    static bool InSegmentBox(TFloatPoint P, TFloatPoint A, TFloatPoint B, float Tol);
    // The case (0 to 7) by which B would be joined to A, -1 for none.
    int32_t MergeCase(const TFloatPointList& A, const TFloatPointList& B, float Tol) const;
    // Joins B to A by the first case that holds and returns it; B is left as
    // it was (the caller empties it), -1 when nothing was joined.
    int32_t MergeChains(TFloatPointList& A, const TFloatPointList& B, float Tol) const;

    // --- port labels
    // master × 65536 + controller × 256 + port, or -1 when Text is not a label
    // or one of its numbers does not fit 0 to 255 (then Problem, when given,
    // says which).
    static int32_t ParseLabel(std::string_view Text, TLangMessage* Problem = nullptr);
    static int64_t LabelSortKey(std::string_view Text);
    static int32_t CheckLabels(const std::vector<std::string>& Labels);
    static std::unique_ptr<TDataManager> BuildDataManager(const std::vector<std::string>& Labels);

    std::vector<TObjectType> Kinds;
    TDxfGraphicTool GraphicTool;
    bool PreciseOnSegment = false;
    float PDSize = 0;
    TAnsiStringList HeadLines;
    TAnsiStringList TailLines;
    TAnsiStringListVector Entities;
    float UnitFactor = 1.0f;
    float HVScale = 1.0f;
    TFloatRect Bounds;
    float FitScale = 1.0f;
    float OffsetX = 0;
    float OffsetY = 0;
    bool LampsOnly = false;

    // What was read but looked wrong, in English, one finding per entry;
    // emptied by Parse.
    std::vector<TLangMessage> Warnings;

private:
    std::vector<int32_t> FRecordLines;   // file line of each record of Entities
    std::vector<int32_t> FShapeRecords;  // record of each shape of the last BuildShapes
    TAnsiStringListVector* FShapeSource = nullptr;

    void Warn(TLangMessage Message);
    void ParseText(std::string_view Text);
    int32_t RecordLine(const TAnsiStringListVector& Records, int32_t Index) const;
    void ReadHeader();
    TFloatPointList BuildShape(TObjectType Kind, const TDxfGroups& Groups, int32_t Record);
    float CircleRadius(const TDxfGroups& Groups) const;
    float EllipseRadius(const TDxfGroups& Groups) const;
};

// The text of a group value without the blanks and control characters
// around it; a view into S.
std::string_view TrimView(std::string_view S);

// Number reading shared by the reader's units: locale-free, surrounding
// blanks allowed, a leading '+' allowed; non-finite values are refused.
bool TryReadDxfDouble(std::string_view S, double& Value);
bool TryReadDxfInt(std::string_view S, int32_t& Value);

}  // namespace glimora

namespace glimora {

// ------------------------------------------------------------------ the writer

// The length of the export template once inflated.
constexpr int32_t DxfTemplateSize = 7099;

// The empty drawing that an export fills, inflated from the copy built into
// the program. A missing or damaged copy raises EDXFError.
TAnsiStringList LoadDxfTemplate();
// The same from any zlib stream; it must inflate to exactly DxfTemplateSize
// bytes.
TAnsiStringList InflateDxfTemplate(std::string_view Compressed);

// Produces the lines of a DXF export: the template split at its ENTITIES
// section, the entity records, the extents and the next free handle. It holds
// no state; the caller assembles the pieces and saves them. Numbers are
// written with 13 decimals and "." whatever the locale; a number that is not
// finite cannot be written and raises EDXFError, as does a negative handle.
class TCreateDxfData {
public:
    // Head gets the template up to its ENTITIES line, Tail everything from the
    // "  0" line before the ENDSEC that closes the section.
    void LoadTemplate(TAnsiStringList& Head, TAnsiStringList& Tail) const;
    void LoadTemplate(const TAnsiStringList& Template, TAnsiStringList& Head, TAnsiStringList& Tail) const;
    // Writes $EXTMIN and $EXTMAX; a head of 39 lines or fewer stays as it is.
    void SetExtents(TAnsiStringList& Lines, const TFloatRect& Rect) const;
    // A colour below 0 writes no colour group.
    TAnsiStringList CircleEntity(int32_t Handle, int32_t Colour, double X, double Y, double Radius,
                                 bool NoHeader) const;
    // Nothing for an empty point list.
    TAnsiStringList PolylineEntity(int32_t Handle, const TFloatPointList& Points, int32_t Colour) const;
    // Text is UTF-8 and written in the ANSI code page.
    TAnsiStringList TextEntity(int32_t Handle, TFloatPoint Position, std::string_view Text, double Height,
                               int32_t Colour, bool NoHeader) const;
    void SetHandSeed(TAnsiStringList& Lines, int32_t Handle) const;

    static std::string HandleText(int32_t Handle);
    static std::string NumberText(double Value);
};

}  // namespace glimora
