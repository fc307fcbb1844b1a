// A controller configuration file of a Width x Height layout: one controller
// of four 1024-lamp ports with a lamp in the first and in the last cell,
// behind a controller block of 8000 bytes, the way the layout merge and the
// configuration open read them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layout/files/DxfLayoutImport.h"
#include "layout/files/LineFiles.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

inline std::string WriteLayoutConfigFile(const std::string& FileName, int32_t Width, int32_t Height)
{
    using namespace glimora;
    TLEDControlHelper model;
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(5);
    TCom* port = c->GetComs()->front();
    port->Add(MakeLampPoint(TFloatPoint{0, 0}, false).release());
    port->Add(MakeLampPoint(TFloatPoint{float(Width - 1), float(Height - 1)}, false).release());
    model.AddController(c.release());
    model.SetGridSize(Width, Height, false);
    TLineHeaderBytes header{};
    StampLineHeader(header, Width, Height, nullptr);
    TMemoryStream s;
    std::vector<uint8_t> block(8000, 0);
    block[0] = 1;
    block[1] = 1;
    s.WriteBuffer(block.data(), int64_t(block.size()));
    WriteLineImage(s, header, model);
    s.SaveToFile(FileName);
    return FileName;
}
