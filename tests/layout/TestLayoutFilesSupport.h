// Small builders for the layout file tests: controllers with lamps on their
// ports, little-endian byte strings and a run of an outside command.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "wiring/LEDControlHelperUnit.h"

namespace layout_test {

using namespace glimora;

// Sets cell, exact and display positions from one cell, with display at (X+1)*10: cell (2, 0)
// gives display (30, 10). The point comes back unowned for the caller to hand on, as AddCells does
// to a port.
inline TLnfData* CellPoint(int32_t X, int32_t Y)
{
    auto* p = new TLnfData;
    p->FCellX = X;
    p->FCellY = Y;
    p->FExactX = float(X);
    p->FExactY = float(Y);
    p->FDisplayX = float(X + 1) * 10;
    p->FDisplayY = float(Y + 1) * 10;
    return p;
}

// Points are added in the order listed.
inline void AddCells(TCom* Port, std::initializer_list<std::pair<int32_t, int32_t>> Cells)
{
    for (auto [x, y] : Cells)
        Port->Add(CellPoint(x, y));
}

// ChipIndex defaults to 5. The type and chip are set before the controller goes into Model.
inline TSDControl* AddSD(TLEDControlHelper& Model, uint8_t Type, int32_t ChipIndex = 5)
{
    auto* c = new TSDControl;
    c->SetControlType(Type);
    c->SetChipIndex(ChipIndex);
    Model.AddController(c);
    return c;
}

inline TMasterControl* AddMaster(TLEDControlHelper& Model, uint8_t Type, uint8_t SubType, int32_t Subs,
                                 int32_t ChipIndex = 5)
{
    auto* m = new TMasterControl;
    m->SetControlType(Type);
    // Each sub-controller gets SubType and ChipIndex and is tied to m only through SetMaster; the
    // loop keeps no pointer to it.
    for (int32_t i = 0; i < Subs; ++i) {
        auto* s = new TSDFenControl;
        s->SetControlType(SubType);
        s->SetChipIndex(ChipIndex);
        s->SetMaster(m);
    }
    Model.AddController(m);
    return m;
}

// FlatIndex counts ports across controllers in the order Model's Coms gives them.
inline TCom* Port(TLEDControlHelper& Model, int32_t FlatIndex) { return Model.Coms().at(size_t(FlatIndex)); }

inline std::vector<uint8_t> SavedSet(TLEDControlHelper& Model)
{
    TMemoryStream s;
    Model.SaveToStream(s);
    return s.Bytes();
}

// Cells of every port in flat order.
inline std::vector<std::vector<std::pair<int32_t, int32_t>>> Cells(TLEDControlHelper& Model)
{
    std::vector<std::vector<std::pair<int32_t, int32_t>>> all;
    for (TCom* c : Model.Coms()) {
        auto& port = all.emplace_back();
        for (int i = 0; i < c->Count(); ++i)
            port.emplace_back(c->Lamps(i)->FCellX, c->Lamps(i)->FCellY);
    }
    return all;
}

// Each int keeps only its low byte: 256 gives 0 and -1 gives 255.
inline std::vector<uint8_t> Bytes(std::initializer_list<int> Values)
{
    std::vector<uint8_t> b;
    for (int v : Values)
        b.push_back(uint8_t(v));
    return b;
}

// Copies V in host byte order, so 1 appends 01 00 00 00 on a little-endian host.
inline void PutI32(std::vector<uint8_t>& B, int32_t V)
{
    uint8_t raw[4];
    std::memcpy(raw, &V, 4);
    B.insert(B.end(), raw, raw + 4);
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& B, size_t From, size_t Count)
{
    // A start at or past the end gives an empty slice.
    if (From >= B.size())
        return {};
    // Count is clipped at the end: with 10 bytes, From 8 and Count 5 give bytes 8 and 9.
    return {B.begin() + std::ptrdiff_t(From), B.begin() + std::ptrdiff_t(std::min(B.size(), From + Count))};
}

// Standard output of a shell command and its exit status.
inline int RunCommand(const std::string& Command, std::string& Output)
{
    Output.clear();
    FILE* f = popen(Command.c_str(), "r");
    if (f == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        Output.append(buffer, n);
    // pclose gives the wait status, not the bare exit code; an exit of 1 reads as 256 on Linux.
    return pclose(f);
}

// GLIMORA_FIXTURES is a build-time string macro naming the fixture root.
inline std::string Fixture(const std::string& Name) { return std::string(GLIMORA_FIXTURES) + "/layout/" + Name; }

}  // namespace layout_test
