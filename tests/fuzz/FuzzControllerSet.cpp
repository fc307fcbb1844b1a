// libFuzzer target over the controller-set stream and the settings blob of
// the wiring model. Input byte 0 picks the reader and whether the rest is fed
// as it is or edits a sound stream made from bytes 1 and 2. A load either
// raises an Exception or gives a model that saves, reloads and saves again to
// the same bytes.
#include <memory>

#include "FuzzSupport.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

void Fill(TLEDControlHelper& h, uint8_t a, uint8_t b)
{
    auto* sd = new TSDControl;
    sd->SetControlType(a & 1 ? 4 : 1);
    sd->SetColorOrder(b % 6);
    sd->SetBrightness(b);
    for (int i = 0; i < (a >> 1) % 5; ++i)
        sd->GetComs()->at(0)->Add(new TLnfData);
    h.AddController(sd);
    if (a & 8) {
        auto* m = new TMasterControl;
        m->SetControlType(a & 16 ? 10 : 9);
        for (int i = 0; i < 1 + (b >> 4) % 3; ++i) {
            auto* sub = new TSDFenControl;
            sub->SetControlType(i & 1 ? 11 : 2);
            sub->SetMaster(m);
        }
        h.AddController(m);
    }
    if (a & 32) {
        auto* one = new TSDRova18Control;
        one->SetControlType(18);
        one->GetComs()->at(0)->Add(new TLnfData);
        one->GetComs()->at(0)->Lamps(0)->FCode = b;
        h.AddController(one);
    }
    if (a & 64)
        h.SetPinText("R1G1B1W1");
    h.SetGridSize(1 + b % 40, 1 + a % 30, false);
    if (a & 128) {
        auto set = std::make_unique<TRGBData>();
        set->Name = "pins";
        h.FPinSets.Add(std::move(set));
    }
    h.FDisplayScale = b & 1 ? 0.5f : 1.0f;
}

Bytes SettingsOf(TLEDControlHelper& h)
{
    TMemoryStream m;
    h.SaveSettings(m);
    return Bytes(m.Memory(), m.Memory() + m.Size());
}

void ReadModel(const Bytes& in)
{
    TLEDControlHelper h;
    try {
        Load(h, in);
    } catch (const Exception&) {
        return;
    }
    const Bytes first = Saved(h);
    TLEDControlHelper back;
    Load(back, first);
    CheckSame(first, Saved(back), "controller set does not save back the same");
}

void ReadSettings(const Bytes& in)
{
    TLEDControlHelper h;
    try {
        TReadOnlyMemoryStream s(in.data(), int64_t(in.size()));
        h.LoadSettings(s);
    } catch (const Exception&) {
        return;
    }
    const Bytes first = SettingsOf(h);
    TLEDControlHelper back;
    TReadOnlyMemoryStream s(first.data(), int64_t(first.size()));
    back.LoadSettings(s);
    CheckSame(first, SettingsOf(back), "controller settings do not save back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool settings = data[0] & 1;
    if ((data[0] & 2) == 0) {
        const Bytes in(data + 1, data + size);
        settings ? ReadSettings(in) : ReadModel(in);
        return 0;
    }
    if (size < 3)
        return 0;
    TLEDControlHelper h;
    Fill(h, data[1], data[2]);
    Bytes s = settings ? SettingsOf(h) : Saved(h);
    Damage(s, data, size, 3);
    settings ? ReadSettings(s) : ReadModel(s);
    return 0;
}
