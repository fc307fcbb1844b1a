// Small layouts built controller by controller for the layout editor tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "layout/editor/LineModel.h"
#include "platform/Classes.h"
#include "platform/Settings.h"

namespace line_test {

using namespace glimora;

inline std::vector<uint8_t> ModelBytes(TLEDControlHelper& Model)
{
    TMemoryStream s;
    Model.SaveToStream(s);
    return s.Bytes();
}

inline TSDControl* AddSD(TLineModel& Line, uint8_t Type)
{
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(Type);
    // A fixture's ports start with none current; a test picks one.
    c->ClearSelection();
    TSDControl* raw = c.get();
    Line.FModel->AddController(c.release());
    return raw;
}

inline TMasterControl* AddMaster(TLineModel& Line, uint8_t Type, std::initializer_list<uint8_t> SubTypes)
{
    auto m = std::make_unique<TMasterControl>();
    m->SetControlType(Type);
    for (uint8_t t : SubTypes) {
        auto s = std::make_unique<TSDFenControl>();
        s->SetControlType(t);
        s.release()->SetMaster(m.get());
    }
    m->RebuildComs();
    m->ClearSelection();
    TMasterControl* raw = m.get();
    Line.FModel->AddController(m.release());
    return raw;
}

// N points in a row starting at cell (X, Y), display positions as the grid draws them.
inline void Fill(TCom* Port, int N, int X = 0, int Y = 0)
{
    for (int i = 0; i < N; ++i) {
        auto* p = new TLnfData;
        p->SetPosition(float(X + i), float(Y), false);
        Port->Add(p);
    }
}

inline TCom* Port(TLineModel& Line, size_t Index) { return Line.FModel->Coms().at(Index); }

// Point alignment on or off while the guard lives; the setting is put back after.
class TAlign {
public:
    explicit TAlign(bool On) : FOld(Settings().FAlignOff) { Settings().FAlignOff = !On; }
    ~TAlign() { Settings().FAlignOff = FOld; }
    TAlign(const TAlign&) = delete;
    TAlign& operator=(const TAlign&) = delete;

private:
    bool FOld;
};

}  // namespace line_test
