// A small show for the project fuzzers: its layers, wiring and play data
// made from two bytes, and the project container our writer makes of it.
#pragma once

#include <cstring>

#include "FuzzSupport.h"
#include "data/codecs/BlockCodecs.h"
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

// Gives the parts of an edited container the checksums of their edited
// bytes, as a writer that made the edit would: the index's sum of each part
// that carries one and lies in the file, and the checked block's sum of its
// payload. Without them nearly every edit fails its sum and never reaches
// the part's reader. An index cut short or lying outside is left as it is.
inline void Resum(Bytes& S)
{
    const auto u32 = [&](size_t At) {
        uint32_t v = 0;
        std::memcpy(&v, S.data() + At, 4);
        return v;
    };
    const auto put = [&](size_t At, uint32_t V) { std::memcpy(S.data() + At, &V, 4); };
    const uint64_t size = S.size();
    size_t at = TQXFile::HeaderSize;
    if (at + 4 > size)
        return;
    at += 4 + size_t(u32(at));
    if (at + 4 > size)
        return;
    const uint32_t count = std::min<uint32_t>(u32(at), TQXFile::PartCount);
    at += 4;
    for (uint32_t part = 0; part < count && at + TQXFile::IndexEntrySize <= size;
         ++part, at += TQXFile::IndexEntrySize) {
        const uint64_t offset = u32(at), length = u32(at + 4);
        if (length == 0 || offset + length > size)
            continue;
        // The checked block: version, sum, length, payload.
        if (part == 0 && length >= 10) {
            uint16_t version = 0;
            std::memcpy(&version, S.data() + offset, 2);
            const uint32_t payload = u32(offset + 6);
            if (version != 0 && payload <= length - 10)
                put(offset + 2, Adler32(0, S.data() + offset + 10, payload));
        }
        if (u32(at + 8) != 0)
            put(at + 8, Adler32(0, S.data() + offset, int64_t(length)));
    }
}

}  // namespace glimora::fuzz
