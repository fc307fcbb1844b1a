/*
 * Shared groundwork of the DXF reader: angle arithmetic on float points, a growable list of
 * byte-string lines that splits and joins whole texts, a store that keeps records as single texts
 * and expands one at a time into a reused list, and locale-free number reading. ReadGroups
 * combines the last two, turning a record's lines into code and value pairs tagged with file lines
 * for EDXFError messages.
 */
#include "drawing/dxf/dxfUnit.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/FileReplace.h"

namespace glimora {

// ------------------------------------------------------------- vector helpers

TFloatPoint FloatVector(TFloatPoint A, TFloatPoint B) { return TFloatPoint{A.X - B.X, A.Y - B.Y}; }

double FloatVectorAngle(TFloatPoint V)
{
    constexpr double pi = 3.14159265358979323846;
    double result = 0;
    if (V.X == 0) {
        if (V.Y > 0)
            result = pi / 2;
        else if (V.Y < 0)
            result = -pi / 2;
    } else {
        result = std::atan(double(V.Y) / double(V.X));
        // atan only gives (−π/2, π/2), so left-pointing vectors are shifted by π; (−1, 1) gives
        // −π/4 − π, which the wrap below turns into 3π/4.
        if (V.X < 0)
            result += V.Y < 0 ? pi : -pi;
    }
    // Results lie in [0, 2π); the zero vector gives 0.
    if (result < 0)
        result += 2 * pi;
    return result;
}

TFloatPoint MidPoint(TFloatPoint A, TFloatPoint B) { return TFloatPoint{(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }

bool IsPerpendicular(TFloatPoint A, TFloatPoint B, TFloatPoint C, TFloatPoint D)
{
    double alpha = FloatVectorAngle(FloatVector(A, B));
    double beta = FloatVectorAngle(FloatVector(C, D));
    double c = std::cos(std::fabs(alpha - beta));
    // A |cos| under 0.1 puts the difference within about 5.7° of 90° or 270°; angles 0 and π/2
    // give cos 0.
    return -0.1 < c && c < 0.1;
}

// ----------------------------------------------------------- TAnsiStringList

int32_t TAnsiStringList::Add(std::string S)
{
    if (FCount == Capacity()) {
        int32_t cap = Capacity();
        // Grows by 32 while the capacity is 64 or less, then by half: 0, 32, 64, 96, 144.
        SetCapacity(cap + (cap > 64 ? cap / 2 : 32));
    }
    FItems[size_t(FCount)] = std::move(S);
    return FCount++;
}

int32_t TAnsiStringList::AddStrings(const TAnsiStringList& Other)
{
    int32_t old = FCount;
    int32_t n = Other.FCount;  // Other may be this list
    // Room is made first so Add never reallocates mid-copy, which keeps Other.FItems valid when
    // Other is this list.
    SetCapacity(Capacity() + n);
    for (int32_t i = 0; i < n; ++i)
        Add(Other.FItems[size_t(i)]);
    return old;
}

const std::string& TAnsiStringList::Get(int32_t Index) const
{
    static const std::string empty;
    if (Index < 0)
        return empty;
    if (Index >= FCount)
        TList::Error(Index);
    return FItems[size_t(Index)];
}

void TAnsiStringList::Put(int32_t Index, std::string S)
{
    if (Index < 0 || Index >= FCount)
        TList::Error(Index);
    FItems[size_t(Index)] = std::move(S);
}

int32_t TAnsiStringList::IndexOf(std::string_view S) const { return IndexOfFrom(S, 0); }

int32_t TAnsiStringList::IndexOfFrom(std::string_view S, int32_t Start) const
{
    for (int32_t i = std::max(Start, 0); i < FCount; ++i)
        if (FItems[size_t(i)] == S)
            return i;
    return -1;
}

void TAnsiStringList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
    FCount = 0;
}

void TAnsiStringList::SetCapacity(int32_t N)
{
    if (N < 0)
        throw EListError(Format("List capacity out of bounds (%d)", {N}));
    if (N < FCount)
        SetCount(N);
    FItems.resize(size_t(N));
}

void TAnsiStringList::SetCount(int32_t N)
{
    N = std::max(N, 0);
    if (N > Capacity())
        SetCapacity(N);
    // Dropped slots are swapped with fresh strings, freeing their memory and leaving them empty
    // for later growth.
    for (int32_t i = N; i < FCount; ++i)
        std::string().swap(FItems[size_t(i)]);
    FCount = N;
}

std::string TAnsiStringList::GetText() const
{
    size_t size = 0;
    // Sums the exact length first; every line, the last included, is followed by the line break.
    for (int32_t i = 0; i < FCount; ++i)
        size += FItems[size_t(i)].size() + FLineBreak.size();
    std::string text;
    text.reserve(size);
    for (int32_t i = 0; i < FCount; ++i) {
        text += FItems[size_t(i)];
        text += FLineBreak;
    }
    return text;
}

void TAnsiStringList::SetText(std::string_view T)
{
    Clear();
    ForEachLine(T, [this](std::string_view Line) { Add(std::string(Line)); });
}

void TAnsiStringList::LoadFromStream(TStream& Stream)
{
    int64_t size = Stream.Remaining();
    std::string text(size_t(size), '\0');
    Stream.ReadBuffer(text.data(), size);
    SetText(text);
}

void TAnsiStringList::SaveToStream(TStream& Stream) const
{
    std::string text = GetText();
    Stream.WriteBuffer(text.data(), int64_t(text.size()));
}

void TAnsiStringList::SaveToFile(const std::string& FileName) const
{
    // A drawing that does not fit on the disk leaves the earlier one whole.
    const std::string text = GetText();
    ReplaceFileContents(FileName, text.data(), text.size());
}

// ----------------------------------------------------- TAnsiStringListVector

void TAnsiStringListVector::Add(std::string Text) { Texts.Add(std::move(Text)); }

void TAnsiStringListVector::Clear()
{
    Texts.Clear();
    Current.Clear();
    CurrentIndex = -1;
}

TAnsiStringList& TAnsiStringListVector::Items(int32_t Index)
{
    // A repeat request returns Current with any edits; the -1 test stops an index of -1 from
    // matching after Clear.
    if (Index == CurrentIndex && CurrentIndex != -1)
        return Current;
    if (Index < 0 || Index >= Count())
        TList::Error(Index);
    // Another index re-splits Current from the stored text, dropping edits to the previous record
    // and invalidating views into it, such as TDxfGroup values.
    Current.SetText(Texts.Get(Index));
    CurrentIndex = Index;
    return Current;
}

// -------------------------------------------------- blanks and number reading

std::string_view TrimView(std::string_view S)
{
    size_t b = 0, e = S.size();
    // The unsigned comparison trims spaces and control characters but keeps bytes 128 and above.
    while (b < e && uint8_t(S[b]) <= ' ')
        ++b;
    while (e > b && uint8_t(S[e - 1]) <= ' ')
        --e;
    return S.substr(b, e - b);
}

namespace {

template <typename T>
bool TryReadNumber(std::string_view S, T& Value)
{
    S = TrimView(S);
    // from_chars does not take a leading '+', so one is removed; " +12 " reads as 12.
    if (!S.empty() && S[0] == '+')
        S.remove_prefix(1);
    if (S.empty())
        return false;
    T v;
    auto r = std::from_chars(S.data(), S.data() + S.size(), v);
    // The whole text must be consumed, so "12abc" fails, as does an int out of range.
    if (r.ec != std::errc() || r.ptr != S.data() + S.size())
        return false;
    // For floating types from_chars can read "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            return false;
    Value = v;
    return true;
}

}  // namespace

bool TryReadDxfDouble(std::string_view S, double& Value) { return TryReadNumber(S, Value); }

bool TryReadDxfInt(std::string_view S, int32_t& Value) { return TryReadNumber(S, Value); }

void ThrowDxfLineError(int64_t Line, TLangString Text, std::string_view English, std::vector<TVarRec> Args)
{
    if (Line < 0)
        throw EDXFError("DXF entity: " + FormatArgs(English, Args));
    // The line goes first so the %d of the prefix takes it.
    std::vector<TVarRec> args{TVarRec(Line)};
    for (TVarRec& arg : Args)
        args.push_back(std::move(arg));
    throw EDXFError(Text, "DXF line %d: " + std::string(English), std::move(args));
}

void ReadGroups(const TAnsiStringList& Record, int32_t FirstLine, TDxfGroups& Groups)
{
    Groups.clear();
    int32_t n = Record.Count();
    Groups.reserve(size_t(n / 2));
    for (int32_t i = 0; i + 1 < n; i += 2) {
        int32_t code;
        if (!TryReadDxfInt(Record.Get(i), code))
            ThrowDxfLineError(FirstLine >= 0 ? FirstLine + i + 1 : -1, SDxfNotGroupCode, "'%s' is not a group code",
                              {Record.Get(i)});
        Groups.push_back(TDxfGroup{code, Record.Get(i + 1), FirstLine >= 0 ? FirstLine + i + 2 : -1});
    }
}

}  // namespace glimora
