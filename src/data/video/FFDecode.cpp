/*
 * Puts video frames into Bitmap32 and TargetBitmap32 through one of two routes: an AVI reader for
 * ".avi" names whose codec it accepts, or the library decoder for everything else. Open picks the
 * route, fills Width, Height and FrameCount, then shows frame 0, and undoes the open when that
 * frame cannot be had. GotoFrame, GotoScaledFrame and DrawFrame take a frame from a TFFFrameCache
 * when it holds one, and otherwise decode through DecodeTo, which renders pictures and can feed
 * them into the cache. Files with the marker get every rendered picture XOR-inverted. The error,
 * end and pid queries answer from the AVI state first.
 */
#include "data/video/FFDecode.h"

#include <cstring>

#include "data/video/GLAVIRecorder.h"
#include "data/video/StretchNearest.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace glimora {

namespace {

// Frames kept for stepping back inside a group stop here, so that a long
// group of a big video cannot take all memory; frames past it are decoded
// again when asked for.
constexpr size_t CacheByteLimit = size_t(256) << 20;

// ReadAviMarker compares three bytes at MarkerOffset, and copies at most AviHeaderBytes leading
// bytes when it is given a header vector.
constexpr int64_t MarkerOffset = 220;
constexpr size_t AviHeaderBytes = 88;

}  // namespace

std::string DecoderVersion() { return av_version_info(); }

// ------------------------------------------------------------ frame cache

void TFFFrameCache::Clear()
{
    Items.clear();
    Bytes = 0;
    KeyIndex = 0;
}

// Items is indexed by distance from KeyIndex, so with KeyIndex 100, frame 103 is Items[3]. Frame
// 99 (d = -1), frames past the end and entries left empty all give null.
const std::vector<TColor32>* TFFFrameCache::Find(int64_t Frame) const
{
    const int64_t d = Frame - KeyIndex;
    if (d < 0 || d >= int64_t(Items.size()) || Items[size_t(d)].empty())
        return nullptr;
    return &Items[size_t(d)];
}

void TFFFrameCache::Store(int64_t Frame, bool GroupStart, const TBitmap32& Picture)
{
    const size_t pixels = size_t(Picture.Width()) * size_t(Picture.Height());
    // A group start, a frame before KeyIndex or an empty cache begins a new run at Frame, so the
    // cache only holds frames counted from one start.
    if (GroupStart || Frame < KeyIndex || Items.empty()) {
        Clear();
        KeyIndex = int32_t(Frame);
    }
    // Both the running total and the distance are capped. For a 1920x1080 picture (8294400 bytes),
    // 268435456 / 8294400 = 32, so only frames 0..31 past KeyIndex can be kept.
    if (pixels == 0 || Bytes + pixels * sizeof(TColor32) > CacheByteLimit ||
        Frame - KeyIndex >= int64_t(CacheByteLimit / (pixels * sizeof(TColor32))))
        return;
    const size_t d = size_t(Frame - KeyIndex);
    if (d >= Items.size())
        Items.resize(d + 1);
    // A frame already held is kept as it is, so storing it twice does not add its size to Bytes
    // again.
    if (!Items[d].empty())
        return;
    Items[d].assign(Picture.Bits(), Picture.Bits() + pixels);
    Bytes += pixels * sizeof(TColor32);
}

// ---------------------------------------------------------------- decoder

TFFDecode::TFFDecode()
    : Bitmap32(std::make_unique<TBitmap32>()),
      TargetBitmap32(std::make_unique<TBitmap32>()),
      FDecoder(std::make_unique<TVideoChild>())
{
}

TFFDecode::~TFFDecode()
{
    FAviReader.reset();
    Close();
}

// FAviDecoded goes up on every ShowAviFrame call, including calls whose frame could not be had.
int64_t TFFDecode::DecodedCount() const { return FDecoder->DecodedCount() + FAviDecoded; }

int64_t TFFDecode::SampledCount() const { return FDecoder->SampledCount(); }

const TLangMessage& TFFDecode::OpenError() const
{
    // A non-empty AVI error, set when an AVI open or a first frame failed, comes before the
    // library decoder's error.
    return FAviError.English().empty() ? FDecoder->OpenError() : FAviError;
}

const TLangMessage& TFFDecode::ReadError() const
{
    if (FAviReader && FAviReader->Decoder() != nullptr)
        return FAviReader->Decoder()->ReadError();
    return FDecoder->ReadError();
}

TVideoReaderEnd TFFDecode::ReaderEnd() const
{
    if (FAviEnd != TVideoReaderEnd::vreNone)
        return FAviEnd;
    if (FAviReader && FAviReader->Decoder() != nullptr)
        return FAviReader->Decoder()->ReaderEnd();
    return FDecoder->ReaderEnd();
}

pid_t TFFDecode::ReaderPid() const
{
    // With an AVI reader present, the pid comes only from that reader's decoder, and is 0 while it
    // has none.
    if (FAviReader)
        return FAviReader->Decoder() != nullptr ? FAviReader->Decoder()->ReaderPid() : 0;
    return FDecoder->ReaderPid();
}

void TFFDecode::SetReadWait(const TVideoWaitHook& Hook)
{
    FDecoder->ReadWait = Hook;
    if (FAviReader)
        FAviReader->SetReadWait(Hook);
}

bool TFFDecode::ShowFirstFrame()
{
    // The open wait hook is in force only while frame 0 is fetched.
    SetReadWait(OnOpenWait);
    GotoFrame(0);
    SetReadWait(nullptr);
    if (ReaderEnd() == TVideoReaderEnd::vreNone)
        return true;
    // Cancelled (nothing to tell) or ended: the open did not happen.
    FAviError = ReadError();
    FAviEnd = ReaderEnd();
    FAviReader.reset();
    Close();
    Opened = false;
    Width = Height = 0;
    FrameCount = 0;
    return false;
}

bool TFFDecode::ReadAviMarker(const std::string& FileName, std::vector<uint8_t>* Header)
{
    try {
        TFileStream f(FileName, fmOpenRead);
        if (Header != nullptr) {
            Header->assign(AviHeaderBytes, 0);
            // The header is cut down to the bytes actually read; a negative read count gives an
            // empty header.
            Header->resize(size_t(std::max<int64_t>(f.Read(Header->data(), AviHeaderBytes), 0)));
        }
        char mark[3];
        return f.Seek(MarkerOffset, soBeginning) == MarkerOffset && f.Read(mark, 3) == 3 &&
               std::memcmp(mark, "qdv", 3) == 0;
    } catch (const Exception&) {
        return false;
    }
}

void TFFDecode::Close()
{
    FDecoder->Close();
    Position = 0;
    ScaledPosition = 0;
    FrameCache.Clear();
    ScaledCache.Clear();
    FMissing = false;
}

bool TFFDecode::Open(const std::string& FileName)
{
    FAviReader.reset();
    Close();
    Opened = false;
    Inverted = false;
    FrameCount = 0;
    FAviError = {};
    FAviEnd = TVideoReaderEnd::vreNone;
    // This is a substring search of the lower-cased name, so ".avi" anywhere in it matches,
    // "clip.avi.bak" too.
    FIsAvi = LowerCase(FileName).find(".avi") != std::string::npos;
    if (FIsAvi) {
        auto reader = std::make_unique<TAVIToBmp>();
        reader->ShowErrors = false;
        reader->OnWait = OnOpenWait;
        reader->Open(FileName, 0);
        // A reader ended at a limit, from outside or by a cancel is not
        // started again for the same file.
        if (reader->ReaderEnd() != TVideoReaderEnd::vreNone) {
            FAviError = reader->OpenError();
            FAviEnd = reader->ReaderEnd();
            Width = Height = 0;
            return false;
        }
        // When the codec check fails, the code falls through to the library decoder, which still
        // honours the marker.
        if (reader->CheckCodec()) {
            FAviReader = std::move(reader);
            Width = FAviReader->Width;
            Height = FAviReader->Height;
            FrameCount = FAviReader->FrameCount;
            Bitmap32->SetSize(Width, Height);
            Inverted = ReadAviMarker(FileName);
            Opened = true;
            return ShowFirstFrame();
        }
    }
    // An empty name never contains ".avi", so it ends here without either reader being tried.
    if (FileName.empty())
        return false;
    Inverted = FIsAvi && ReadAviMarker(FileName);
    if (FDecoder->Open(FileName, VideoFileFormats(), ThreadCount, OnOpenWait) != TVideoOpenResult::vorOk) {
        Width = Height = 0;
        return false;
    }
    Width = FDecoder->Width();
    Height = FDecoder->Height();
    FrameCount = FDecoder->FrameCount();
    Bitmap32->SetSize(Width, Height);
    Opened = true;
    // Frame 0 is shown but not kept: the decoder still holds it, so asking
    // for it again decodes nothing, and a copy of a whole picture into fresh
    // memory is a good part of what opening a large video costs.
    const bool keep = KeepRawFrames;
    KeepRawFrames = false;
    const bool shown = ShowFirstFrame();
    KeepRawFrames = keep;
    return shown;
}

void TFFDecode::SetTargetSize(int32_t W, int32_t H)
{
    // Sizes that are not positive are ignored and the previous target is kept. A real change drops
    // the scaled cache, whose pictures have the old size.
    if (W <= 0 || H <= 0)
        return;
    TargetWidth = W;
    TargetHeight = H;
    ScaledCache.Clear();
    TargetBitmap32->SetSize(W, H);
}

void TFFDecode::InvertPicture(TBitmap32& Picture) const
{
    // The AVI reader hands out the stored alpha byte, which is inverted
    // too; the library's pictures carry an alpha of their own.
    const TColor32 mask = FAviReader ? 0xFFFFFFFFu : 0x00FFFFFFu;
    TColor32* p = Picture.Bits();
    const size_t n = size_t(Picture.Width()) * size_t(Picture.Height());
    for (size_t i = 0; i < n; ++i)
        p[i] ^= mask;
}

void TFFDecode::ScaleToTarget()
{
    StretchNearest<4>(reinterpret_cast<const uint8_t*>(Bitmap32->Bits()), Bitmap32->Width(), Bitmap32->Height(),
                      size_t(Bitmap32->Width()) * 4, reinterpret_cast<uint8_t*>(TargetBitmap32->Bits()),
                      TargetBitmap32->Width(), TargetBitmap32->Height(), size_t(TargetBitmap32->Width()) * 4);
}

bool TFFDecode::ShowAviFrame(int32_t Index)
{
    ++FAviDecoded;
    TBitmap32* frame = FAviReader->GetFrame(Index);
    if (frame == nullptr)
        return false;
    // Bitmap32 takes the size of the frame the reader hands out before the copy.
    if (Bitmap32->Width() != frame->Width() || Bitmap32->Height() != frame->Height())
        Bitmap32->SetSize(frame->Width(), frame->Height());
    std::memcpy(Bitmap32->Bits(), frame->Bits(), size_t(frame->Width()) * size_t(frame->Height()) * 4);
    if (Inverted)
        InvertPicture(*Bitmap32);
    return true;
}

void TFFDecode::GotoFrame(int32_t Index)
{
    // An out-of-range index or a closed decoder changes nothing, and FMissing keeps its old value.
    if (!Opened || Index < 0 || Index >= FrameCount)
        return;
    if (FAviReader) {
        Position = Index;
        FMissing = !ShowAviFrame(Index);
        return;
    }
    if (const std::vector<TColor32>* item = FrameCache.Find(Index)) {
        Position = Index;
        std::memcpy(Bitmap32->Bits(), item->data(), item->size() * sizeof(TColor32));
        FMissing = false;
        return;
    }
    // With KeepRawFrames set, every frame rendered on the way is stored, so stepping back inside
    // the group is served from the cache. Without it, only Index is rendered.
    FMissing = !DecodeTo(Index, KeepRawFrames, [this](int64_t Frame, bool GroupStart) {
        if (KeepRawFrames)
            FrameCache.Store(Frame, GroupStart, *Bitmap32);
    });
    Position = Index;
}

bool TFFDecode::DrawFrame(int32_t Index, const TRect& Source, TBitmap32& Target, TStretchFilter Filter)
{
    if (!Opened || Index < 0 || Index >= FrameCount)
        return false;
    const bool nearest =
        Filter == TStretchFilter::sfNearest || (Source.Width() == Target.Width() && Source.Height() == Target.Height());
    // The direct path asks the decoder to sample straight into Target, which is only taken for the
    // library route, with no raw caching, nearest or same-size drawing, an opaque bitmap and an
    // uncached frame. When nothing was sampled, it falls through to GotoFrame and Draw.
    if (!FAviReader && !KeepRawFrames && nearest && Bitmap32->DrawMode == TDrawMode::dmOpaque &&
        FrameCache.Find(Index) == nullptr) {
        Position = Index;
        // One request to the reader for both: the picture, then its samples.
        bool sampled = false;
        if (!FDecoder->GotoAndSample(Index, Source, Target, sampled)) {
            FMissing = true;
            return false;
        }
        FMissing = false;
        if (sampled) {
            if (Inverted)
                InvertPicture(Target);
            return true;
        }
    }
    GotoFrame(Index);
    if (FMissing)
        return false;
    Target.Draw(Target.BoundsRect(), Source, *Bitmap32, Filter);
    return true;
}

void TFFDecode::GotoScaledFrame(int32_t Index)
{
    if (!Opened || Index < 0 || Index >= FrameCount)
        return;
    if (FAviReader) {
        ScaledPosition = Index;
        FMissing = !ShowAviFrame(Index);
        return;
    }
    if (const std::vector<TColor32>* item = ScaledCache.Find(Index)) {
        ScaledPosition = Index;
        std::memcpy(TargetBitmap32->Bits(), item->data(), item->size() * sizeof(TColor32));
        // The frame picture follows as the scaled one blown up, as a fresh
        // decode would leave it looking to the previews.
        StretchNearest<4>(reinterpret_cast<const uint8_t*>(TargetBitmap32->Bits()), TargetBitmap32->Width(),
                          TargetBitmap32->Height(), size_t(TargetBitmap32->Width()) * 4,
                          reinterpret_cast<uint8_t*>(Bitmap32->Bits()), Bitmap32->Width(), Bitmap32->Height(),
                          size_t(Bitmap32->Width()) * 4);
        FMissing = false;
        return;
    }
    // Every frame rendered on the way is scaled and cached; frames are skipped while the target
    // has no size.
    FMissing = !DecodeTo(Index, true, [this](int64_t Frame, bool GroupStart) {
        if (TargetBitmap32->Empty())
            return;
        ScaleToTarget();
        ScaledCache.Store(Frame, GroupStart, *TargetBitmap32);
    });
    ScaledPosition = Index;
}

bool TFFDecode::RenderPicture()
{
    if (!FDecoder->Convert(*Bitmap32))
        return false;
    if (Inverted)
        InvertPicture(*Bitmap32);
    return true;
}

// GotoPicture calls back for each frame it decodes on the way, and shown records the last one
// rendered. The result is true only when Index itself was rendered.
bool TFFDecode::DecodeTo(int32_t Index, bool RenderAll, const std::function<void(int64_t, bool)>& Keep)
{
    int64_t shown = -1;
    const bool ok = FDecoder->GotoPicture(Index, [&](int64_t Frame, bool GroupStart) {
        if ((!RenderAll && Frame != Index) || !RenderPicture())
            return;
        shown = Frame;
        Keep(Frame, GroupStart);
    });
    // The decoder may hold the picture already, from the other route.
    if (ok && shown != Index && RenderPicture()) {
        shown = Index;
        Keep(Index, false);
    }
    return ok && shown == Index;
}

}  // namespace glimora
