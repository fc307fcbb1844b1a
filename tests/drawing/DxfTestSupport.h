// Helpers of the drawing tests: fixtures, respellings of a drawing, bitwise
// comparison of import results, and the plain reference implementations the
// indexed searches are checked against.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drawing/dxf/DxfImportUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "drawing/dxf/wtCollections.h"

namespace dxftest {

using namespace glimora;

std::string ReadFixture(const std::string& Name);  // tests/fixtures/dxf/<Name>.dxf
std::vector<std::string> FixtureNames();

// Whether /usr/bin/python3 can import ezdxf, the outside judge of our drawings.
bool HaveEzdxf();

// Ways of writing the same drawing.
enum class Spelling { Canonical, LF, CR, Unpadded, PaddedRight, Reordered, LFUnpaddedReordered };
std::vector<Spelling> AllSpellings();
const char* SpellingName(Spelling S);
std::string Respell(const std::string& CrLfText, Spelling S);

inline uint32_t Bits(float V)
{
    uint32_t b;
    std::memcpy(&b, &V, 4);
    return b;
}

// Equal bit for bit; the message names the first difference.
::testing::AssertionResult SamePoints(const TFloatPointList& A, const TFloatPointList& B);
::testing::AssertionResult SameLists(const TFloatPointLists& A, const TFloatPointLists& B);
::testing::AssertionResult SameSegments(const TLinePointList& A, const TLinePointList& B);
::testing::AssertionResult SameWiring(const TDxfWiring& A, const TDxfWiring& B);
bool AllFinite(const TDxfWiring& W);

// The plain scans the indexed searches must agree with.
void RefRemoveNearDuplicatePoints(TFloatPointList& List, float Tol);
void RefRemoveDuplicateSegments(TLinePointList& List, float Tol);
TFloatPointLists RefLinkSegments(const TDXF& Dxf, const TLinePointList& Segments, float Tol);
void RefCollectLinePoints(const TDXF& Dxf, const TFloatPointLists& Wires, TFloatPointList& Pool, float CellWidth,
                          float CellHeight, float Tol, TFloatPointLists& Chains);

}  // namespace dxftest
