/*
 * Gives the drawing tests their shared helpers: fixture loading from the GLIMORA_FIXTURES
 * directory, rewriting of one CR LF drawing into other spellings, bit-for-bit comparison of import
 * results, and plain reference scans. Respell splits the text into code/value pairs, optionally
 * reorders the groups of each entity record, and writes them out again with the chosen line end
 * and code padding. The comparisons return gtest AssertionResults, and each outer check adds its
 * own prefix to the message of the inner one that failed. The reference scans change the caller's
 * lists in place, except RefLinkSegments, which returns its chains.
 */
#include "DxfTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace dxftest {

// Binary mode keeps every CR LF as written. A file that cannot be opened inserts nothing into the
// stringstream, so the result is an empty string.
std::string ReadFixture(const std::string& Name)
{
    std::ifstream f(std::string(GLIMORA_FIXTURES) + "/dxf/" + Name + ".dxf", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Only an exit status of 0 counts as available. All output of the probe is discarded.
bool HaveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Lists the stems of the .dxf files only; directory_iterator throws if the fixture directory is
// missing.
std::vector<std::string> FixtureNames()
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(GLIMORA_FIXTURES) + "/dxf"))
        if (e.path().extension() == ".dxf")
            names.push_back(e.path().stem().string());
    // Directory order is unspecified, so sorting keeps the names and their indices the same on
    // every run and file system.
    std::sort(names.begin(), names.end());
    return names;
}

// One entry for each of the seven enumerators.
std::vector<Spelling> AllSpellings()
{
    return {Spelling::Canonical, Spelling::LF,        Spelling::CR, Spelling::Unpadded, Spelling::PaddedRight,
            Spelling::Reordered, Spelling::LFUnpaddedReordered};
}

const char* SpellingName(Spelling S)
{
    switch (S) {
    case Spelling::Canonical:
        return "CR LF, padded codes";
    case Spelling::LF:
        return "LF";
    case Spelling::CR:
        return "CR";
    case Spelling::Unpadded:
        return "unpadded codes";
    case Spelling::PaddedRight:
        return "codes padded on both sides";
    case Spelling::Reordered:
        return "groups reordered";
    case Spelling::LFUnpaddedReordered:
        return "LF, unpadded, reordered";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

namespace {

// Splits only at CR LF, so a lone LF or CR stays inside a line. For example, "0\r\nA\r\n" gives
// {"0", "A"}, and no empty line follows the final terminator, because i jumps past the end.
std::vector<std::string> SplitCrLf(const std::string& Text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < Text.size()) {
        size_t e = Text.find("\r\n", i);
        if (e == std::string::npos)
            e = Text.size();
        lines.push_back(Text.substr(i, e - i));
        // When no CR LF is left, e equals the size and i lands past the end, which ends the loop.
        i = e + 2;
    }
    return lines;
}

// Strips spaces only, not tabs. For example, "  0" gives "0", and an empty or all-space string
// gives "".
std::string TrimmedCode(const std::string& S)
{
    size_t b = S.find_first_not_of(' '), e = S.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : S.substr(b, e - b + 1);
}

// These are the groups whose written order inside LWPOLYLINE and SPLINE records Reorder leaves
// unchanged.
bool IsVertexGroup(int Code) { return Code == 10 || Code == 20 || Code == 30 || Code == 40 || Code == 41 || Code == 42 || Code == 91; }

using Pair = std::pair<std::string, std::string>;

// Puts the groups of every entity record in another order that keeps its
// meaning: records with one point of each kind are reversed whole; in
// polylines and splines the vertex groups keep their order and the others
// move in front of them, reversed.
void Reorder(std::vector<Pair>& Pairs)
{
    // Every pair up to and including the ENTITIES name is left where it is.
    bool inEntities = false;
    size_t i = 0;
    while (i < Pairs.size()) {
        // std::stoi skips leading whitespace, so padded codes such as "  0" parse as 0.
        int code = std::stoi(Pairs[i].first);
        std::string value = TrimmedCode(Pairs[i].second);
        if (!inEntities) {
            if (code == 2 && value == "ENTITIES")
                inEntities = true;
            ++i;
            continue;
        }
        // Records after ENDSEC, and any later sections, are never reordered.
        if (code == 0 && value == "ENDSEC")
            break;
        // A record runs from its code-0 pair to the next code-0 pair. Only the pairs after the
        // code-0 pair move, so the record still opens with its name.
        size_t end = i + 1;
        while (end < Pairs.size() && std::stoi(Pairs[end].first) != 0)
            ++end;
        std::string name = value;
        // Entity names are matched case-insensitively.
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        auto first = Pairs.begin() + ptrdiff_t(i) + 1, last = Pairs.begin() + ptrdiff_t(end);
        // For example, an LWPOLYLINE written as 8, 90, 10, 20, 10, 20 becomes 90, 8, 10, 20, 10,
        // 20.
        if (name == "LWPOLYLINE" || name == "SPLINE") {
            std::vector<Pair> other, vertex;
            for (auto it = first; it != last; ++it)
                (IsVertexGroup(std::stoi(it->first)) ? vertex : other).push_back(*it);
            std::reverse(other.begin(), other.end());
            other.insert(other.end(), vertex.begin(), vertex.end());
            // Both parts together hold exactly the range's pairs, so the copy overwrites the
            // record in place without growing it.
            std::copy(other.begin(), other.end(), first);
        } else {
            // For example, a LINE written as 8, 10, 20, 11, 21 becomes 21, 11, 20, 10, 8.
            std::reverse(first, last);
        }
        // The next iteration starts at the next record's code-0 pair, or at ENDSEC.
        i = end;
    }
}

}  // namespace

// Expects CR LF input, because SplitCrLf splits only there. A final line without a partner is left
// out of the pairs.
std::string Respell(const std::string& CrLfText, Spelling S)
{
    std::vector<std::string> lines = SplitCrLf(CrLfText);
    std::vector<Pair> pairs;
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        pairs.emplace_back(lines[i], lines[i + 1]);
    // LFUnpaddedReordered combines three transformations: the LF line end, trimmed codes and
    // reordered groups.
    bool reorder = S == Spelling::Reordered || S == Spelling::LFUnpaddedReordered;
    bool unpad = S == Spelling::Unpadded || S == Spelling::LFUnpaddedReordered;
    if (reorder)
        Reorder(pairs);
    // Canonical, Unpadded, PaddedRight and Reordered keep CR LF.
    std::string eol = S == Spelling::LF || S == Spelling::LFUnpaddedReordered ? "\n" : S == Spelling::CR ? "\r" : "\r\n";
    std::string out;
    for (const Pair& p : pairs) {
        std::string code = p.first;
        // Only codes are ever trimmed or padded; values are written back unchanged. Canonical and
        // Reordered keep each code exactly as read.
        if (unpad)
            code = TrimmedCode(code);
        else if (S == Spelling::PaddedRight)
            code = " " + TrimmedCode(code) + "  ";
        // Every line, the last one included, ends with the chosen line end.
        out += code + eol + p.second + eol;
    }
    return out;
}

::testing::AssertionResult SamePoints(const TFloatPointList& A, const TFloatPointList& B)
{
    // Coordinates are compared through Bits, so 0 and -0 differ, and two NaNs match only when
    // their bit patterns are identical.
    if (A.size() != B.size())
        return ::testing::AssertionFailure() << "counts " << A.size() << " and " << B.size();
    for (size_t i = 0; i < A.size(); ++i)
        if (Bits(A[i].X) != Bits(B[i].X) || Bits(A[i].Y) != Bits(B[i].Y))
            return ::testing::AssertionFailure() << "point " << i << ": (" << A[i].X << ", " << A[i].Y << ") and ("
                                                 << B[i].X << ", " << B[i].Y << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameLists(const TFloatPointLists& A, const TFloatPointLists& B)
{
    if (A.size() != B.size())
        return ::testing::AssertionFailure() << "list counts " << A.size() << " and " << B.size();
    // The inner message is kept and prefixed with the index of the list that differs.
    for (size_t i = 0; i < A.size(); ++i)
        if (auto r = SamePoints(A[i], B[i]); !r)
            return ::testing::AssertionFailure() << "list " << i << ": " << r.message();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameSegments(const TLinePointList& A, const TLinePointList& B)
{
    // Each segment is flattened into its start point followed by its end point. As a result, a
    // segment stored reversed counts as a difference.
    TFloatPointList a, b;
    for (const TLinePoint& s : A)
        a.insert(a.end(), {s.StartPoint, s.EndPoint});
    for (const TLinePoint& s : B)
        b.insert(b.end(), {s.StartPoint, s.EndPoint});
    return SamePoints(a, b);
}

::testing::AssertionResult SameWiring(const TDxfWiring& A, const TDxfWiring& B)
{
    // Prefixes the inner message with the name of the field that differs.
    auto fail = [](const char* what, const ::testing::AssertionResult& r) {
        return ::testing::AssertionFailure() << what << ": " << r.message();
    };
    if (auto r = SamePoints(A.Lamps, B.Lamps); !r)
        return fail("lamps", r);
    if (auto r = SameLists(A.Wires, B.Wires); !r)
        return fail("wires", r);
    if (auto r = SamePoints(A.LabelPositions, B.LabelPositions); !r)
        return fail("label positions", r);
    if (auto r = SamePoints(A.TextPositions, B.TextPositions); !r)
        return fail("text positions", r);
    if (auto r = SameLists(A.Chains, B.Chains); !r)
        return fail("chains", r);
    if (A.Labels != B.Labels)
        return ::testing::AssertionFailure() << "labels differ";
    if (A.Texts != B.Texts)
        return ::testing::AssertionFailure() << "texts differ";
    if (A.Findings != B.Findings)
        return ::testing::AssertionFailure() << "findings differ";
    if (A.Warnings != B.Warnings)
        return ::testing::AssertionFailure() << "warnings differ";
    // These scalars are compared bit for bit, like the points. The message gives the two values
    // but not which field they came from.
    for (auto [a, b] : {std::pair{A.AverageRadius, B.AverageRadius}, {A.TextHeight, B.TextHeight},
                        {A.FitScale, B.FitScale}, {A.CellWidth, B.CellWidth}, {A.CellHeight, B.CellHeight}})
        if (Bits(a) != Bits(b))
            return ::testing::AssertionFailure() << "values " << a << " and " << b;
    return ::testing::AssertionSuccess();
}

// True only if every coordinate in the point fields, and in every list of Wires and Chains, is
// finite, along with the four scalars named below.
bool AllFinite(const TDxfWiring& W)
{
    auto finite = [](const TFloatPointList& L) {
        return std::all_of(L.begin(), L.end(), [](TFloatPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); });
    };
    auto allFinite = [&](const TFloatPointLists& Ls) { return std::all_of(Ls.begin(), Ls.end(), finite); };
    return finite(W.Lamps) && allFinite(W.Wires) && allFinite(W.Chains) && finite(W.LabelPositions) &&
           finite(W.TextPositions) && std::isfinite(W.AverageRadius) && std::isfinite(W.CellWidth) &&
           std::isfinite(W.CellHeight) && std::isfinite(W.FitScale);
}

// ------------------------------------------------------ reference scans

void RefRemoveNearDuplicatePoints(TFloatPointList& List, float Tol)
{
    // A zero tolerance leaves the list untouched. Negative and NaN tolerances still run the scan.
    if (Tol == 0)
        return;
    // The list is rebuilt from a copy, keeping the first point of each near group in its input
    // order.
    TFloatPointList copy = List;
    List.clear();
    // Buckets are searched linearly by key. A point is compared only with earlier kept points that
    // have exactly the same key.
    std::vector<std::pair<uint32_t, TFloatPointList>> cells;
    for (const TFloatPoint& P : copy) {
        uint32_t key = PointCellKey(P, Tol);
        auto cell = std::find_if(cells.begin(), cells.end(), [&](const auto& c) { return c.first == key; });
        if (cell == cells.end()) {
            cells.push_back({key, {P}});
            List.push_back(P);
            continue;
        }
        bool found = false;
        // A half-open box test is applied first, then the strict distance test. For example, with
        // P (0,0) and Tol 1, a kept Q at (0.5,0) drops P, but a Q at exactly distance 1 does not.
        for (const TFloatPoint& Q : cell->second)
            if (P.X - Tol <= Q.X && Q.X < P.X + Tol && P.Y - Tol <= Q.Y && Q.Y < P.Y + Tol &&
                FloatPointDistance(P, Q) < Tol) {
                found = true;
                break;
            }
        // Dropped points are never added to a bucket, so they cannot cause later points to be
        // dropped.
        if (!found) {
            cell->second.push_back(P);
            List.push_back(P);
        }
    }
}

void RefRemoveDuplicateSegments(TLinePointList& List, float Tol)
{
    if (Tol == 0)
        return;
    TLinePointList copy = List;
    List.clear();
    // Holds one representative segment per start-point cell key, searched linearly.
    std::vector<std::pair<uint32_t, TLinePoint>> map;
    auto lookup = [&](uint32_t Key) -> TLinePoint* {
        for (auto& e : map)
            if (e.first == Key)
                return &e.second;
        return nullptr;
    };
    // Returns the first stored segment found in the nine keys that CellNeighbourhood fills in for
    // Key, taken in block order.
    auto findNear = [&](uint32_t Key) -> TLinePoint* {
        uint32_t block[9];
        CellNeighbourhood(Key, block);
        for (uint32_t k : block)
            if (TLinePoint* s = lookup(k))
                return s;
        return nullptr;
    };
    // Two points count as close if their cells are adjacent or their distance is below Tol.
    auto close = [&](TFloatPoint A, TFloatPoint B) {
        return CellsAdjacent(PointCellKey(A, Tol), PointCellKey(B, Tol)) || FloatPointDistance(A, B) < Tol;
    };
    for (const TLinePoint& S : copy) {
        // A segment that SegmentHasLength rejects is dropped outright and never stored.
        if (!SegmentHasLength(S, Tol))
            continue;
        uint32_t K = PointCellKey(S.StartPoint, Tol);
        // If a stored segment already starts near S's start, S is flipped, so the comparison and
        // the kept copy run from S's end.
        TLinePoint T = findNear(K) ? TLinePoint{S.EndPoint, S.StartPoint} : S;
        bool duplicate = false;
        // The segment is a duplicate when a stored segment starts near one end of T and ends close
        // to T's end, or ends close to T's start.
        if (TLinePoint* F = findNear(PointCellKey(T.StartPoint, Tol)))
            duplicate = close(T.EndPoint, F->EndPoint);
        else if (TLinePoint* G = findNear(PointCellKey(T.EndPoint, Tol)))
            duplicate = close(T.StartPoint, G->EndPoint);
        if (duplicate)
            continue;
        List.push_back(T);
        // K is the cell of S's original start. If a segment is already stored under exactly K, its
        // end becomes the midpoint of both ends; for example, ends (2,0) and (4,0) give (3,0). The
        // output list still receives T unchanged.
        if (TLinePoint* U = lookup(K)) {
            TLinePoint avg = T;
            avg.EndPoint = TFloatPoint{(T.EndPoint.X + U->EndPoint.X) / 2, (T.EndPoint.Y + U->EndPoint.Y) / 2};
            *U = avg;
        } else {
            map.push_back({K, T});
        }
    }
}

TFloatPointLists RefLinkSegments(const TDXF& Dxf, const TLinePointList& Segments, float Tol)
{
    TFloatPointLists kept;
    if (Segments.empty())
        return kept;
    // The first segment seeds the chain; the rest are consumed greedily.
    TFloatPointList chain{Segments[0].StartPoint, Segments[0].EndPoint};
    TLinePointList rest(Segments.begin() + 1, Segments.end());
    while (!rest.empty()) {
        TFloatPoint head = chain.front(), tail = chain.back();
        bool fitted = false;
        // Takes the first remaining segment that touches the chain, checking the tail before the
        // head and each segment's start before its end.
        for (size_t i = 0; i < rest.size() && !fitted; ++i) {
            // The segment is copied because it may be erased from rest inside the loop.
            const TLinePoint s = rest[i];
            fitted = true;
            if (TDXF::NearChainEnd(s.StartPoint, tail, Tol))
                chain.push_back(s.EndPoint);
            else if (TDXF::NearChainEnd(s.EndPoint, tail, Tol))
                chain.push_back(s.StartPoint);
            else if (TDXF::NearChainEnd(s.StartPoint, head, Tol))
                chain.insert(chain.begin(), s.EndPoint);
            else if (TDXF::NearChainEnd(s.EndPoint, head, Tol))
                chain.insert(chain.begin(), s.StartPoint);
            else
                fitted = false;
            if (fitted)
                rest.erase(rest.begin() + ptrdiff_t(i));
        }
        // When no remaining segment touches the chain, the chain is closed and a new one starts
        // from the first unused segment.
        if (!fitted) {
            if (chain.size() >= 2)
                kept.push_back(chain);
            chain = {rest[0].StartPoint, rest[0].EndPoint};
            rest.erase(rest.begin());
        }
    }
    if (chain.size() >= 2)
        kept.push_back(chain);
    // Each later chain is offered to every earlier chain through MergeChains. A nonnegative result
    // empties the later chain, and the emptied chains are removed at the end.
    for (size_t a = 0; a + 1 < kept.size(); ++a)
        for (size_t b = a + 1; b < kept.size(); ++b)
            if (Dxf.MergeChains(kept[a], kept[b], Tol) >= 0)
                kept[b].clear();
    std::erase_if(kept, [](const TFloatPointList& c) { return c.empty(); });
    return kept;
}

// Points are moved out of Pool as wires claim them, so each point is assigned to at most the first
// wire that takes it.
void RefCollectLinePoints(const TDXF& Dxf, const TFloatPointLists& Wires, TFloatPointList& Pool, float CellWidth,
                          float CellHeight, float Tol, TFloatPointLists& Chains)
{
    for (const TFloatPointList& wire : Wires) {
        // Wires with fewer than two points add no entry to Chains at all.
        if (wire.size() < 2)
            continue;
        TFloatPointList chain;
        for (size_t s = 0; s + 1 < wire.size(); ++s) {
            TFloatPoint a = wire[s], b = wire[s + 1];
            TFloatPointList taken;
            // Only the first segment of a wire takes a point near the wire's start, and at most
            // one such point.
            if (s == 0)
                for (size_t i = 0; i < Pool.size(); ++i)
                    if (FloatPointsNear(Pool[i], a, Tol)) {
                        taken.push_back(Pool[i]);
                        Pool.erase(Pool.begin() + ptrdiff_t(i));
                        break;
                    }
            // Every pool point inside the segment's box and on the segment is taken. After an
            // erase, the index is not advanced.
            for (size_t i = 0; i < Pool.size();) {
                if (TDXF::InSegmentBox(Pool[i], a, b, Tol) && Dxf.PointOnSegment(Pool[i], a, b, Tol)) {
                    taken.push_back(Pool[i]);
                    Pool.erase(Pool.begin() + ptrdiff_t(i));
                } else {
                    ++i;
                }
            }
            // Ordering uses cell units. For example, with CellWidth 2 and CellHeight 1, a point at
            // (2,1) lies at grid (1,1), a distance of √2 from a start at (0,0).
            TFloatPoint start{a.X / CellWidth, a.Y / CellHeight};
            std::vector<std::pair<float, TFloatPoint>> sorted;
            for (TFloatPoint p : taken) {
                TFloatPoint g{p.X / CellWidth, p.Y / CellHeight};
                sorted.emplace_back(FloatPointDistance(start, g), g);
            }
            // A stable sort keeps the pool order for points at equal distances.
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& e : sorted)
                chain.push_back(e.second);
        }
        // Each wire with at least two points adds one chain, which may be empty, and the chain
        // holds grid coordinates rather than drawing units.
        Chains.push_back(chain);
    }
}

}  // namespace dxftest
