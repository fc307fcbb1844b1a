// libFuzzer target over the layer-stack stream and the compressed section
// stream. Input byte 0 picks the reader and whether the rest is fed as it is
// or edits a sound stream made from bytes 1 and 2. A load either raises an
// Exception or gives a stack (section) that saves, reloads and saves again to
// the same bytes (lossy kinds only reload); its frames are then decoded,
// which may raise too.
//
// Blocks go to the block table in a temporary home, so Memhold is never
// started.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

std::unique_ptr<TFrameData> Pattern(int h, int w, int Seed)
{
    auto f = std::make_unique<TFrameData>(h, w);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->PixelPtr(y, x);
            p[0] = uint8_t(x / 4 * 24 + Seed);
            p[1] = uint8_t(y / 4 * 24 + Seed * 3);
            p[2] = uint8_t((x + y) * 5 + Seed * 7);
        }
    f->Modified = false;
    return f;
}

TSectionCompress* NewSection(uint8_t a, uint8_t b, int w, int h)
{
    static const uint8_t kinds[] = {1, 4, 5, 6, 8};
    auto* s = new TSectionCompress;
    s->SetCodecKind(kinds[a % 5]);
    for (int i = 0; i < 1 + b % 3; ++i)
        s->AddFrame(Pattern(h, w, a + i).release());
    return s;
}

TFrameDataLayers* NewStack(uint8_t a, uint8_t b)
{
    auto* stack = new TFrameDataLayers;
    for (int l = 0; l < 1 + (b >> 6); ++l) {
        auto* layer = new TFrameDataLayer;
        const int w = 1 + (a + l) % 24, h = 1 + b % 13;
        layer->SetWidth(w);
        layer->SetHeight(h);
        layer->PixelType = a & 64 ? ptRGBW : ptRGB;
        layer->CellWidth = b & 7;
        for (int s = 0; s < 1 + (a >> 5) % 3; ++s)
            layer->AddSection(NewSection(uint8_t(a / 3 + s), uint8_t(b >> 2), w, h));
        stack->AddLayer(layer);
    }
    return stack;
}

// Small sections are stored as plain frames and coded again on loading, so a
// section of a lossy kind changes its records with every round.
bool Lossy(TSection* s)
{
    auto* c = dynamic_cast<TSectionCompress*>(s);
    if (c == nullptr)
        return false;
    if (c->CodecKind == 6 || c->CodecKind == 8)
        return true;
    for (int i = 0; i < c->Count(); ++i)
        if (TFrameDataCompress* r = c->GetRecord(i); r && (r->Kind == 6 || r->Kind == 8))
            return true;
    return false;
}

bool Lossy(TFrameDataLayers& Stack)
{
    for (int l = 0; l < Stack.Count(); ++l)
        for (int i = 0; i < Stack.GetLayer(l)->Count(); ++i)
            if (Lossy(Stack.GetLayer(l)->GetSection(i)))
                return true;
    return false;
}

void DecodeAll(TSection* s)
{
    for (int i = 0; i < s->Count() && i < 8; ++i) {
        try {
            s->GetFrame(i);
        } catch (const Exception&) {
        }
    }
}

void ReadStack(const Bytes& in)
{
    TFrameDataLayers stack;
    try {
        Load(stack, in);
    } catch (const Exception&) {
        return;
    }
    Bytes first;
    try {
        first = Saved(stack);
    } catch (const Exception&) {
        // Records that do not match their section are coded again at the
        // section's size when saving, which a codec may refuse (xvid beyond
        // its largest picture).
        return;
    }
    TFrameDataLayers back;
    Load(back, first);
    const Bytes second = Saved(back);
    if (!Lossy(stack))
        CheckSame(first, second, "layer stack does not save back the same");
    for (int l = 0; l < stack.Count() && l < 4; ++l)
        for (int i = 0; i < stack.GetLayer(l)->Count() && i < 4; ++i)
            DecodeAll(stack.GetLayer(l)->GetSection(i));
}

void ReadSection(const Bytes& in)
{
    TSectionCompress s;
    try {
        Load(s, in);
    } catch (const Exception&) {
        return;
    }
    Bytes first;
    try {
        first = Saved(s);
    } catch (const Exception&) {
        return;  // as for a stack
    }
    TSectionCompress back;
    Load(back, first);
    const Bytes second = Saved(back);
    if (!Lossy(&s))
        CheckSame(first, second, "section does not save back the same");
    DecodeAll(&s);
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
    const bool section = data[0] & 1;
    if ((data[0] & 2) == 0) {
        const Bytes in(data + 1, data + size);
        section ? ReadSection(in) : ReadStack(in);
        return 0;
    }
    if (size < 3)
        return 0;
    Bytes s;
    if (section) {
        std::unique_ptr<TSectionCompress> sc(NewSection(data[1], data[2], 1 + data[1] % 19, 1 + data[2] % 11));
        s = Saved(*sc);
    } else {
        std::unique_ptr<TFrameDataLayers> stack(NewStack(data[1], data[2]));
        s = Saved(*stack);
    }
    Damage(s, data, size, 3);
    section ? ReadSection(s) : ReadStack(s);
    return 0;
}
