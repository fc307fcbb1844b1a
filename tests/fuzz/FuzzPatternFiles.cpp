// libFuzzer target over the pattern editor's readers: video documents
// (".vid"), ".tol" and ".cel" frame files, QDF pattern files, the frame
// clipboard block, the palette file and the header of a Flash movie. Input
// byte 0 picks the reader (modulo 7, of bits 0-6) and, with bit 7, makes the
// rest edits to a sound file made from bytes 1 and 2. A refused read leaves
// the layer as it was; an accepted one gives what writes and reads again.
//
// Frames go to the block table in a temporary home, so Memhold is never
// started.
#include <cstring>
#include <memory>

#include "FuzzLayer.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "sources/flash_import/FlashPlayer.h"
#include "sources/effect_editor/HYPalette.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_editor/NewFrameModel.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

TFileFramePlacement Placement(uint8_t A)
{
    TFileFramePlacement p;
    p.Mode = A % 3;
    p.Pos = (A >> 2) % 4;
    if (A & 0x40)
        p.Rect = TRect{1, 0, 3, 2};
    return p;
}

// Runs a layer reader on the input; a refused read changes nothing.
template <typename F>
void ReadLayer(uint8_t A, const Bytes& In, F Read)
{
    auto layer = Layer(4, 3, 1 + A % 3);
    const Bytes before = State(*layer);
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    bool read = false;
    try {
        read = Read(s, *layer);
    } catch (const Exception&) {
    }
    if (!read)
        CheckSame(before, State(*layer), "a refused pattern file changed the layer");
}

void ReadQdf(const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    TQdfContent content;
    try {
        if (!ParseQdfStream(s, content))
            return;
    } catch (const EReadError&) {
        return;
    }
    auto layer = Layer(4, 3, 1);
    TQdfFit fit;
    fit.ModelWidth = 5;
    fit.ModelHeight = 4;
    fit.HasControllers = In.size() & 1;
    ApplyQdf(content, *layer, fit);
    State(*layer);
}

void ReadFrameClip(const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    std::unique_ptr<TSectionCompress> clip;
    try {
        clip = TFrameCreateModel::ReadClipboardPayload(s);
    } catch (const Exception&) {
        return;
    }
    const Bytes first = TFrameCreateModel::ClipboardBlockPayload(*clip);
    TReadOnlyMemoryStream again(first.data(), int64_t(first.size()));
    std::unique_ptr<TSectionCompress> back = TFrameCreateModel::ReadClipboardPayload(again);
    CheckSame(first, TFrameCreateModel::ClipboardBlockPayload(*back), "a frame block does not write back the same");
}

void ReadPalettes(const Bytes& In)
{
    TPaletteFile file;
    if (!DecodePaletteFile(In.data(), In.size(), file)) {
        if (!file.Palettes.empty() || !file.Tags.empty())
            Fail("a refused palette file kept palettes");
        return;
    }
    const Bytes first = EncodePaletteFile(file);
    TPaletteFile back;
    if (!DecodePaletteFile(first.data(), first.size(), back))
        Fail("a written palette file is refused");
    CheckSame(first, EncodePaletteFile(back), "a palette file does not write back the same");
}

void ReadSwf(const Bytes& In)
{
    TSwfHeader h;
    if (!ReadSwfHeaderBytes(In, h))
        return;
    if (h.FrameRate < 0 || h.FrameRate > 255 || h.FrameCount < 0 || h.FrameCount > 65535)
        Fail("a movie header out of its fields' range");
    // A taken plain movie is held by its bytes; any taken movie by the limit.
    if ((h.Compression == 'F' && h.Length > In.size()) || h.Length > uint64_t(SwfSizeLimit))
        Fail("a movie whose stated length the bytes do not hold was taken");
}

Bytes Sound(int Reader, uint8_t A, uint8_t B)
{
    const int32_t w = 1 + A % 6, h = 1 + B % 5, frames = 1 + (A >> 4) % 3;
    auto layer = Layer(w, h, frames);
    TMemoryStream m;
    switch (Reader) {
    case 0: WriteVidStream(m, *layer, w, h); break;
    case 1:
    case 2: {
        // ".tol": big-endian count, height, width, then 7-bit frames; ".cel"
        // is nothing but 64 x 96 frames.
        const bool cel = Reader == 2;
        const uint8_t head[14] = {0, 0, 0, uint8_t(frames), 0, uint8_t(h), 0, uint8_t(w)};
        if (!cel)
            m.WriteBuffer(head, sizeof head);
        Bytes pixels(size_t(FileFrameBytes(ffTol, cel ? CelWidth : w, cel ? CelHeight : h) * frames), B & 0x7F);
        m.WriteBuffer(pixels.data(), int64_t(pixels.size()));
        break;
    }
    case 3: {
        m.WriteBuffer("qdf\0", 4);
        for (uint32_t v : {2u, 0u, 9u})
            m.WriteValue<uint32_t>(v);
        const uint8_t channel[9] = {uint8_t(B % 3), 1, 0, 0, 0, 3, 0, 0, 0};
        m.WriteBuffer(channel, sizeof channel);
        for (uint32_t v : {0u, 4096u, uint32_t(frames), uint32_t(w), uint32_t(h)})
            m.WriteValue<uint32_t>(v);
        TCompressStream z(&m, false);
        z.BlockSize = 4096;
        Bytes pixels(size_t(FileFrameBytes(ffTol, w, h) * frames), B);
        z.WriteBuffer(pixels.data(), int64_t(pixels.size()));
        z.Flush();
        break;
    }
    case 4: {
        auto* scene = static_cast<TSectionCompress*>(layer->GetCurrentSection());
        const Bytes b = TFrameCreateModel::ClipboardBlockPayload(*scene);
        m.WriteBuffer(b.data(), int64_t(b.size()));
        break;
    }
    case 5: {
        TPaletteFile file;
        for (int p = 0; p < 1 + A % 3; ++p) {
            file.Palettes.push_back(TColorArray(size_t(1 + B % 7), TColor(B * 0x010101 + p)));
            file.Tags.push_back(p == 0 ? 0 : UserPaletteTag);
        }
        const Bytes b = EncodePaletteFile(file);
        m.WriteBuffer(b.data(), int64_t(b.size()));
        break;
    }
    default: {
        // A plain movie: signature, version, length, then the 550 x 400
        // stage rectangle of 15-bit fields, the rate and the frame count,
        // as many show-frame tags (code 1, no body) as it states, and the end tag.
        const uint8_t count = uint8_t(B % 16);
        const uint8_t length = uint8_t(21 + 2 * count + 2);
        const uint8_t movie[] = {'F', 'W', 'S', uint8_t(A % 20), length, 0, 0, 0, 0x78, 0x00, 0x05, 0x5F, 0x00,
                                 0x00, 0x0F, 0xA0, 0x00, 0, 24, count, 0};
        m.WriteBuffer(movie, sizeof movie);
        const uint8_t showFrame[2] = {0x40, 0x00}, end[2] = {0, 0};
        for (int i = 0; i < count; ++i)
            m.WriteBuffer(showFrame, 2);
        m.WriteBuffer(end, 2);
        break;
    }
    }
    return m.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-patterns-XXXXXX", true);
    ObjectListFactory = CreateCObjectList;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int reader = (data[0] & 0x7F) % 7;
    const uint8_t a = data[1];
    Bytes in;
    if (data[0] & 0x80) {
        in = Sound(reader, a, data[2]);
        Damage(in, data, size, 3);
    } else {
        in.assign(data + 3, data + size);
    }
    switch (reader) {
    case 0:
        ReadLayer(a, in, [&](TStream& s, TFrameDataLayer& l) { return ReadVidStream(s, l, Placement(a)); });
        break;
    case 1:
        ReadLayer(a, in, [&](TStream& s, TFrameDataLayer& l) { return ReadTolStream(s, l, Placement(a)); });
        break;
    case 2: ReadLayer(a, in, [](TStream& s, TFrameDataLayer& l) { return ReadCelStream(s, l); }); break;
    case 3: ReadQdf(in); break;
    case 4: ReadFrameClip(in); break;
    case 5: ReadPalettes(in); break;
    default: ReadSwf(in); break;
    }
    return 0;
}
