// A layer for the pattern readers to fill: W x H frames of one scene, and
// everything of it a reader may change.
#pragma once

#include <memory>

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/pattern_files/NewFrame.Files.h"

namespace glimora::fuzz {

// W x H frames of one scene, each of its own colours.
inline std::unique_ptr<TFrameDataLayer> Layer(int32_t W, int32_t H, int32_t Frames)
{
    auto layer = std::make_unique<TFrameDataLayer>();
    layer->SetWidth(W);
    layer->SetHeight(H);
    auto* s = new TSectionCompress;
    s->Owner = layer.get();
    s->SetFrameSize(W, H);
    for (int32_t i = 0; i < Frames; ++i) {
        auto* f = new TFrameData(H, W);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                f->SetPixelRGB(y, x, TRGBBytes{uint8_t(x), uint8_t(y), uint8_t(40 * i)});
        f->Modified = true;
        s->AddFrame(f);
    }
    // The layer may hand the scene to the block store: it is not touched after.
    layer->AddSection(s);
    return layer;
}

// Everything of a layer a reader may change: its size, its scene count and
// the current scene's frames.
inline Bytes State(TFrameDataLayer& L)
{
    TMemoryStream m;
    m.WriteInt32(L.Width);
    m.WriteInt32(L.Height);
    m.WriteInt32(L.Count());
    WriteVidStream(m, L, L.Width, L.Height);
    return m.Bytes();
}

}  // namespace glimora::fuzz
