// libFuzzer target over the readers of video and clip bytes: the AVI header
// walk, the AVI reader on both of its paths (the built-in reader of plain
// files, and the decoder the video reader process runs, fuzzed here in
// process), the frame-stream reader of both kinds and
// the bitmap-list reader.
//
// Input byte 0 picks the reader. Below Readers the rest of the input is fed
// to it as it is; from Readers on, a sound file made at start-up is damaged
// by the rest of the input. Readers may raise our exceptions; anything else
// (a crash, a sanitizer report, an allocation beyond the limit) is a finding.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "FuzzSupport.h"
#include "data/frames/FrameDataStreams.h"
#include "data/video/GLAVIRecorder.h"
#include "data/video/VideoDecoder.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

using namespace glimora;
using namespace glimora::fuzz;

namespace {

enum TReader { rdHeaderWalk, rdBuiltIn, rdDecoder, rdFrameStream, rdBitmapList, Readers };

Bytes SoundAvi[2];  // uncompressed, and H.264
Bytes SoundKind0, SoundKind1, SoundList;

TBitmap32 Picture(int W, int H, int Seed)
{
    TBitmap32 b(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            b.Pixel(x, y) = 0xFF000000u | uint32_t(x * 20 + Seed) << 16 | uint32_t(y * 30) << 8 | uint32_t(Seed * 9);
    return b;
}

Bytes RecordAvi(TAVICompressor Compressor)
{
    TAVIRecorder r;
    r.Filename = ScratchHome() + "/sound.avi";
    r.Compressor = Compressor;
    r.SetWidth(8);
    r.SetHeight(6);
    r.CreateAVIFile(0);
    for (int i = 0; i < 4; ++i)
        r.AddFrameFromBitmap(Picture(8, 6, i));
    r.CloseAVIFile(false);
    TMemoryStream m;
    m.LoadFromFile(r.Filename);
    DeleteFile(r.Filename);
    return m.Bytes();
}

void Read(int Reader, const Bytes& In)
{
    TReadOnlyMemoryStream s(In.data(), int64_t(In.size()));
    switch (Reader) {
    case rdHeaderWalk: {
        TAVIHeaderInfo info;
        ReadAVIHeaderInfo(s, info);
        return;
    }
    case rdDecoder: {
        // What the video reader process runs for an AVI file, here in
        // process where the sanitizers see it.
        MemFile f(In);
        if (f.fd < 0)
            return;
        TVideoDecoder d;
        if (d.Open(f.Path(), "avi", 1) != TVideoOpenResult::vorOk)
            return;
        TBitmap32 picture;
        const int32_t n = std::min(d.FrameCount(), 16);
        for (int32_t i = 0; i < n; ++i)
            d.DecodeFrame(i, picture);
        d.DecodeFrame(n / 2, picture);
        d.DecodeFrame(0, picture);
        return;
    }
    case rdBuiltIn: {
        MemFile f(In);
        if (f.fd < 0)
            return;
        TAVIToBmp r;
        r.ShowErrors = false;
        r.Open(f.Path(), 0);
        const int32_t n = std::min(r.FrameCount, 16);
        for (int32_t i = 0; i < n; ++i)
            r.GetFrame(i);
        r.GetFrame(n / 2);
        r.GetFrame(0);
        return;
    }
    case rdFrameStream: {
        TFrameDataReader r(&s);
        for (int i = 0; i < 16 && r.ReadNext(); ++i) {
        }
        r.Rewind();
        r.ReadNext();
        return;
    }
    default: {
        TBitmapListReader r(&s);
        return;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ScratchHome("/tmp/glimora-fuzz-avi-XXXXXX", false);
    av_log_set_level(AV_LOG_QUIET);

    SoundAvi[0] = RecordAvi(acNoCompress);
    SoundAvi[1] = RecordAvi(acH264);
    TMemoryStream k0;
    TFrameStreamHeader h;
    h.Width = 3;
    h.Height = 2;
    h.FrameCount = 4;
    h.Write(k0);
    {
        TZCompressionStream z(&k0, false);
        for (int i = 0; i < 3 * 2 * 3 * 4; ++i)
            z.WriteByte(uint8_t(i * 7));
    }
    h.BodySize = uint32_t(k0.Size() - 14);
    k0.SetPosition(0);
    h.Write(k0);
    SoundKind0 = k0.Bytes();

    TFrameDataWriter w(8, 1, 6);
    TMemoryStream avi;
    avi.WriteBuffer(SoundAvi[0].data(), int64_t(SoundAvi[0].size()));
    w.WriteStream(avi);
    w.Finish();
    SoundKind1 = w.Stream()->Bytes();

    TBitmapListWriter l;
    l.Add(Picture(3, 2, 1));
    l.Add(Picture(2, 3, 2));
    l.Finish();
    SoundList = l.Stream()->Bytes();
    if (SoundAvi[0].empty() || SoundAvi[1].empty())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1)
        return 0;
    const int selector = Data[0] % (2 * Readers);
    try {
        if (selector < Readers) {
            Read(selector, Bytes(Data + 1, Data + Size));
            return 0;
        }
        const int reader = selector - Readers;
        const bool second = Size > 1 && (Data[1] & 1) != 0;
        Bytes s;
        switch (reader) {
        case rdFrameStream: s = second ? SoundKind1 : SoundKind0; break;
        case rdBitmapList: s = SoundList; break;
        default: s = SoundAvi[second ? 1 : 0]; break;
        }
        Damage(s, Data, Size, 2);
        Read(reader, s);
    } catch (const Exception&) {
    }
    return 0;
}
