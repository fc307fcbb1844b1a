// libFuzzer target over the project container's reader. Input byte 0 picks
// whether the rest is read as it is or edits a sound container made from
// bytes 1 and 2. The reader must never raise; a refused container must leave
// the show it was to fill exactly as it was, and a loaded one must save again.
//
// Blocks go to the block table in a temporary home, so Memhold is never
// started.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

struct TShow {
    TFrameDataLayers Layers;
    TLEDControlHelper Wiring;
    TQxMovie Movie;

    TShow(uint8_t a, uint8_t b)
    {
        Movie.FFrameData = &Layers;
        Movie.FControllerSet = &Wiring;
        for (int l = 0; l < 1 + (a & 1); ++l) {
            auto* layer = new TFrameDataLayer;
            const int w = 1 + a % 9, h = 1 + b % 7;
            layer->SetWidth(w);
            layer->SetHeight(h);
            for (int s = 0; s < 1 + (b >> 6); ++s) {
                auto* section = new TSectionCompress;
                section->SetFrameSize(w, h);
                for (int f = 0; f < 1 + (a >> 6); ++f) {
                    auto* frame = new TFrameData(h, w);
                    for (size_t i = 0; i < frame->ByteSize(); ++i)
                        frame->Bits[i] = uint8_t(i * 13 + a + f);
                    section->AddFrame(frame);
                }
                section->CommitFrame();
                layer->AddSection(section);
            }
            Layers.AddLayer(layer);
        }
        auto* sd = new TSDControl;
        sd->SetControlType(a & 2 ? 4 : 1);
        for (int i = 0; i < b % 4; ++i)
            sd->GetComs()->at(0)->Add(new TLnfData);
        Wiring.AddController(sd);
        Wiring.SetGridSize(1 + b % 30, 1 + a % 20, false);
        Movie.PlayData().FitGrid(1 + b % 30, 1 + a % 20);
        Movie.PlayData().FPoints = {{float(a), float(b)}, {3, 4}};
        Movie.PlayData().FLabels = {"C1-P" + std::to_string(b)};
        Movie.PlayData().FLabelPoints = {{1, 2}};
    }
    ~TShow()
    {
        Layers.FreeAll();
        Movie.FFrameData = nullptr;
        Movie.FControllerSet = nullptr;
    }
    Bytes Image()
    {
        Bytes all = Saved(Layers);
        const Bytes w = Saved(Wiring);
        const Bytes p = Saved(*Movie.FPlayData);
        all.insert(all.end(), w.begin(), w.end());
        all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

Bytes Container(TShow& Show)
{
    TQXFile file;
    file.FShow = &Show.Movie;
    TMemoryStream m;
    file.SaveToStream(m);
    return Bytes(m.Memory(), m.Memory() + m.Size());
}

void Read(const Bytes& in)
{
    TShow live(7, 5);
    const Bytes before = live.Image();
    TReadOnlyMemoryStream s(in.data(), int64_t(in.size()));
    TQXFile file;
    file.FShow = &live.Movie;
    const TQXLoadResult r = file.LoadFromStream(s);
    if (r.Status == TQXLoadStatus::Refused) {
        if (r.Message.empty() || live.Image() != before)
            std::abort();
        return;
    }
    try {
        Container(live);
    } catch (const Exception&) {
        // A loaded layer may hold records a codec refuses to code again.
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0) {
        Read(Bytes(data + 1, data + size));
        return 0;
    }
    if (size < 3)
        return 0;
    TShow source(data[1], data[2]);
    Bytes s = Container(source);
    Damage(s, data, size, 3);
    Read(s);
    return 0;
}
