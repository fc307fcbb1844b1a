// libFuzzer target over the layout editor's readers: the line-file image
// (".ydl"), the exchange file (".scu"), the layout part of a configuration
// file (".cfg"), the layout clipboard block and the SD data read-back.
// Input byte 0 picks the reader (modulo 5, of bits 0-6) and, with bit 7,
// makes the rest edits to a sound file our writer made from bytes 1 and 2.
// A refused read leaves what it was to fill exactly as it was; an accepted
// one holds a grid of a real layout and writes back to bytes that read again.
//
// Read-back frames go to the block table in a temporary home, so Memhold is
// never started.
#include <memory>

#include "FuzzSupport.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/editor/LayoutClip.h"
#include "layout/files/LineFiles.h"
#include "layout/sd_output/SDReadBack.h"
#include "wiring/LEDControlHelperUnit.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

TLnfData* Lamp(int32_t X, int32_t Y)
{
    auto* p = new TLnfData;
    p->FCellX = X;
    p->FCellY = Y;
    p->FExactX = float(X);
    p->FExactY = float(Y);
    return p;
}

// A small model: one or two SD controllers with lamps on a few ports, and a
// master with subs when bit 3 of A is set.
void Fill(TLEDControlHelper& h, uint8_t a, uint8_t b)
{
    const int32_t w = 1 + b % 24, ht = 1 + a % 16;
    for (int c = 0; c < 1 + (a & 1); ++c) {
        auto* sd = new TSDControl;
        sd->SetControlType(a & 2 ? 25 : 4);
        sd->SetColorOrder(b % 6);
        h.AddController(sd);
        const size_t ports = sd->GetComs()->size();
        for (int i = 0; ports > 0 && i < (a >> 4) % 6; ++i)
            sd->GetComs()->at(size_t(i) % ports)->Add(Lamp((i * 3 + b) % w, (i + c) % ht));
    }
    if (a & 8) {
        auto* m = new TMasterControl;
        m->SetControlType(9);
        auto* sub = new TSDFenControl;
        sub->SetControlType(2);
        sub->SetMaster(m);
        h.AddController(m);
    }
    h.SetGridSize(w, ht, false);
}

void CheckGrid(const TLEDControlHelper& h)
{
    if (!LampGridFits(h.FGridWidth, h.FGridHeight) || !LampGridFits(h.FOriginalWidth, h.FOriginalHeight))
        Fail("a read model holds a grid beyond any layout");
}

Bytes LineImage(TLEDControlHelper& h, const TLineHeaderBytes& Header)
{
    TMemoryStream m;
    WriteLineImage(m, Header, h);
    return m.Bytes();
}

// The image read back into a fresh model writes the same bytes again.
void CheckLineImage(TLEDControlHelper& h, const TLineHeaderBytes& Header)
{
    CheckGrid(h);
    const Bytes first = LineImage(h, Header);
    TReadOnlyMemoryStream s(first.data(), int64_t(first.size()));
    TLEDControlHelper back;
    TLineHeaderBytes again{};
    if (!ReadLineImage(s, again, back))
        Fail("a written line image is not read as one");
    CheckSame(first, LineImage(back, again), "a line image does not write back the same");
}

void CheckScu(const TScuImage& Image)
{
    if (!LampGridFits(Image.Width, Image.Height))
        Fail("an exchange image holds a grid beyond any layout");
    TLEDControlHelper h;
    BuildFromScu(Image, h);
    CheckGrid(h);
    TMemoryStream m;
    WriteScu(m, h);
    m.SetPosition(0);
    if (m.Size() > 0)
        ParseScu(m);
}

void ReadYdl(const Bytes& In)
{
    TLEDControlHelper h;
    Fill(h, 0x35, 7);
    const Bytes before = Saved(h);
    TLineHeaderBytes header{};
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    try {
        if (ReadLineImage(s, header, h)) {
            CheckLineImage(h, header);
            return;
        }
    } catch (const Exception&) {
    }
    CheckSame(before, Saved(h), "a refused line image changed the model");
}

void ReadScuFile(const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    TScuImage image;
    try {
        image = ParseScu(s);
    } catch (const ELayoutFileError&) {
        return;
    }
    CheckScu(image);
}

void ReadCfg(const Bytes& In, bool Compressed)
{
    TLEDControlHelper h;
    Fill(h, 0x13, 5);
    const Bytes before = Saved(h);
    TLineHeaderBytes header{};
    TScuImage scu;
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    TLayoutPartKind kind = TLayoutPartKind::None;
    try {
        kind = ReadLayoutPart(s, Compressed, header, h, scu);
    } catch (const Exception&) {
    }
    if (kind == TLayoutPartKind::LineImage)
        CheckLineImage(h, header);
    else
        CheckSame(before, Saved(h), "a configuration without a line image changed the model");
    if (kind == TLayoutPartKind::Scu)
        CheckScu(scu);
}

Bytes ClipBytes(const TLayoutClip& Clip)
{
    TMemoryStream m;
    WriteLayoutClip(m, Clip.Rect, Clip.Groups, Clip.PortIndex, Clip.Points);
    return m.Bytes();
}

void ReadClip(const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    TLayoutClip clip;
    try {
        ReadLayoutClip(s, clip);
    } catch (const ELayoutClipError&) {
        if (clip.Points.Count() != 0 || !clip.Groups.empty())
            Fail("a refused layout block kept part of itself");
        return;
    }
    const Bytes first = ClipBytes(clip);
    TReadOnlyMemoryStream again(first.data(), int64_t(first.size()));
    TLayoutClip back;
    ReadLayoutClip(again, back);
    CheckSame(first, ClipBytes(back), "a layout block does not write back the same");
}

// The model comes from bytes 1 and 2, the data file is the rest.
void ReadBack(uint8_t A, uint8_t B, const Bytes& In)
{
    TLEDControlHelper h;
    Fill(h, A, B);
    // Bit 2 of A gives the model a grid that no layout has: never a frame.
    if (A & 4)
        h.SetGridSize(B & 1 ? 70000 : 5000, B & 1 ? 1 : 5000, false);
    TSectionCompress target;
    auto* f = new TFrameData(2, 2);
    f->Fill(0x808080);
    target.AddFrame(f);
    const int32_t width = target.FrameWidth;
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    const int64_t frameSize = ReadBackFrameSize(h);
    try {
        if (ReadControllerData(h, s, target) == TReadBackResult::NoFrameSize) {
            if (frameSize > 0 || target.Count() != 1)
                Fail("the read-back without a frame size changed the scene");
            return;
        }
    } catch (const Exception&) {
        if (target.Count() != 1 || target.FrameWidth != width)
            Fail("a refused read-back changed the scene");
        return;
    }
    if (!LampGridFits(h.FGridWidth, h.FGridHeight))
        Fail("the read-back made frames of a grid beyond any layout");
    const int64_t left = int64_t(In.size()) - ReadBackHeadSize(h);
    if (target.Count() != (left > 0 ? left / frameSize : 0)) {
        std::fprintf(stderr, "%d frames of %lld bytes from %lld bytes\n", target.Count(), (long long)frameSize,
                     (long long)left);
        Fail("the read-back did not take every whole frame");
    }
}

Bytes Sound(int Reader, uint8_t A, uint8_t B)
{
    TLEDControlHelper h;
    Fill(h, A, B);
    TLineHeaderBytes header{};
    StampLineHeader(header, h.FGridWidth, h.FGridHeight, nullptr);
    TMemoryStream m;
    switch (Reader) {
    case 0: WriteLineImage(m, header, h); break;
    case 1: WriteScu(m, h); break;
    case 2:
        WriteControllerBlock(m, *h.Controllers(0));
        WriteLayoutPart(m, header, h, B & 1);
        break;
    case 3: {
        TLnfDataList points(true);
        std::vector<std::vector<TPoint>> groups(2);
        for (int i = 0; i < A % 5; ++i) {
            points.Add(Lamp(i, i / 2));
            groups[size_t(i % 2)].push_back(TPoint{i, i / 2});
        }
        WriteLayoutClip(m, TRect{0, 0, 5, 3}, groups, {0, B % 3}, points);
        break;
    }
    default: {
        const int64_t frame = ReadBackFrameSize(h);
        Bytes file(size_t(ReadBackHeadSize(h) + frame * (1 + B % 3)), B);
        m.WriteBuffer(file.data(), int64_t(file.size()));
        break;
    }
    }
    return m.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-layout-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int reader = (data[0] & 0x7F) % 5;
    Bytes in;
    if (data[0] & 0x80) {
        in = Sound(reader, data[1], data[2]);
        Damage(in, data, size, 3);
    } else {
        in.assign(data + 3, data + size);
    }
    switch (reader) {
    case 0: ReadYdl(in); break;
    case 1: ReadScuFile(in); break;
    case 2: ReadCfg(in, data[1] & 1); break;
    case 3: ReadClip(in); break;
    default: ReadBack(data[1], data[2], in); break;
    }
    return 0;
}
