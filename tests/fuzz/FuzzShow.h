// A small show for the project fuzzers: its layers, wiring and play data
// made from two bytes, and the project container our writer makes of it.
#pragma once

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "shell/fileMovie.h"
#include "wiring/LEDControlHelperUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora::fuzz {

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

inline Bytes Container(TShow& Show)
{
    TQXFile file;
    file.FShow = &Show.Movie;
    TMemoryStream m;
    file.SaveToStream(m);
    return Bytes(m.Memory(), m.Memory() + m.Size());
}

}  // namespace glimora::fuzz
