#include "sources/flash_import/FlashPlayer.h"

#include <lzma.h>
#include <zlib.h>

#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/Classes.h"
#include "sources/flash_import/FlashBrowser.h"

namespace glimora {

namespace {

// The pieces the reader takes at a time, raw and unpacked.
constexpr size_t ChunkBytes = 64 * 1024;
// The widest stage rectangle: 5 + 4 x 31 bits.
constexpr size_t RectBytes = 17;
// The largest LZMA dictionary a check sets up. Encoders often state one far
// larger than the matches they make; no match reaches further back than the
// movie is long, nor (in any movie we take) than this.
constexpr uint64_t LzmaDictionaryLimit = uint64_t(128) << 20;
// What an LZMA decoder may take in all: the dictionary and the largest
// probability tables the format allows (literal context and position bits
// up to 12 together).
constexpr uint64_t LzmaMemoryLimit = LzmaDictionaryLimit + (uint64_t(32) << 20);

uint32_t LE32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

// The bytes of a movie file after its first eight.
class TRawBytes {
public:
    virtual ~TRawBytes() = default;
    // Up to Max bytes; 0 at the end.
    virtual size_t Read(uint8_t* Out, size_t Max) = 0;
};

class TFileRaw : public TRawBytes {
public:
    explicit TFileRaw(TFileStream& File) : F(File) {}
    size_t Read(uint8_t* Out, size_t Max) override { return size_t(std::max<int64_t>(F.Read(Out, int64_t(Max)), 0)); }

private:
    TFileStream& F;
};

class TMemoryRaw : public TRawBytes {
public:
    TMemoryRaw(const uint8_t* Data, size_t Size) : P(Data), Left(Size) {}
    size_t Read(uint8_t* Out, size_t Max) override
    {
        const size_t n = std::min(Max, Left);
        std::memcpy(Out, P, n);
        P += n;
        Left -= n;
        return n;
    }

private:
    const uint8_t* P;
    size_t Left;
};

// What one check holds besides the file's own bytes: its buffers and what
// the decoders allocate, counted through their allocators.
struct THeld {
    uint64_t Now = 0;
    uint64_t Peak = 0;
    void Add(uint64_t N)
    {
        Now += N;
        Peak = std::max(Peak, Now);
    }
    void Sub(uint64_t N) { Now -= N; }
};

// A block with its size in front, so that freeing it can be counted.
constexpr size_t BlockHead = 16;

void* HeldAlloc(THeld& Held, size_t Items, size_t Size)
{
    if (Size != 0 && Items > (SIZE_MAX - BlockHead) / Size)
        return nullptr;
    const size_t n = Items * Size;
    auto* p = static_cast<unsigned char*>(std::malloc(n + BlockHead));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, &n, sizeof n);
    Held.Add(n);
    return p + BlockHead;
}

void HeldFree(THeld& Held, void* Address)
{
    if (Address == nullptr)
        return;
    auto* p = static_cast<unsigned char*>(Address) - BlockHead;
    size_t n;
    std::memcpy(&n, p, sizeof n);
    Held.Sub(n);
    std::free(p);
}

voidpf ZAlloc(voidpf Opaque, uInt Items, uInt Size) { return HeldAlloc(*static_cast<THeld*>(Opaque), Items, Size); }
void ZFree(voidpf Opaque, voidpf Address) { HeldFree(*static_cast<THeld*>(Opaque), Address); }
void* LzmaAlloc(void* Opaque, size_t Items, size_t Size) { return HeldAlloc(*static_cast<THeld*>(Opaque), Items, Size); }
void LzmaFree(void* Opaque, void* Address) { HeldFree(*static_cast<THeld*>(Opaque), Address); }

// What every check of this process added up to.
std::atomic<int64_t> TallyChecks{0};
std::atomic<uint64_t> TallyUnpacked{0};
std::atomic<uint64_t> TallyPeak{0};

// Thrown out of the walk when the check's control asks it to stop.
struct TCheckStopped {};

// Why the body gave less than was asked.
enum class TBodyEnd { None, Short, Damaged, Beyond };

// A movie's body after its first eight bytes, unpacked a piece at a time into
// one small buffer as far as it is read, and never past Cap bytes.
class TSwfBody {
public:
    TSwfBody(char Kind, TRawBytes& Raw, uint64_t Cap, TSwfCheckControl* Control)
        : FKind(Kind), FRaw(Raw), FCap(Cap), FControl(Control)
    {
        FZlib.zalloc = ZAlloc;
        FZlib.zfree = ZFree;
        FZlib.opaque = &FHeld;
        FLzmaAllocator = {LzmaAlloc, LzmaFree, &FHeld};
        FLzma.allocator = &FLzmaAllocator;
    }
    ~TSwfBody()
    {
        if (FZlibOpen)
            inflateEnd(&FZlib);
        if (FLzmaOpen)
            lzma_end(&FLzma);
        TallyUnpacked += FUnpacked;
        uint64_t peak = TallyPeak.load();
        while (FHeld.Peak > peak && !TallyPeak.compare_exchange_weak(peak, FHeld.Peak)) {
        }
    }
    TSwfBody(const TSwfBody&) = delete;
    TSwfBody& operator=(const TSwfBody&) = delete;

    // N bytes into Out, or passed over when Out is nullptr; false, with End
    // saying why, when the body does not hold them.
    bool Take(uint8_t* Out, uint64_t N)
    {
        // Most tags lie inside the piece at hand, which never goes past the cap.
        if (N <= FHave - FAt) {
            if (Out != nullptr && N > 0)
                std::memcpy(Out, FOut.data() + FAt, size_t(N));
            FAt += size_t(N);
            FPos += N;
            return true;
        }
        if (N > FCap - FPos) {
            FEnd = TBodyEnd::Beyond;
            return false;
        }
        while (N > 0) {
            if (FAt == FHave && !Fill())
                return false;
            const size_t n = size_t(std::min<uint64_t>(N, FHave - FAt));
            if (Out != nullptr) {
                std::memcpy(Out, FOut.data() + FAt, n);
                Out += n;
            }
            FAt += n;
            FPos += n;
            N -= n;
        }
        return true;
    }
    // The unpacked bytes at hand, not yet taken; none before the first Take.
    std::span<const uint8_t> Piece() const { return {FOut.data() + FAt, FHave - FAt}; }
    uint64_t Position() const { return FPos; }
    uint64_t Cap() const { return FCap; }
    TBodyEnd End() const { return FEnd; }

private:
    // The next piece into the buffer; false when the body has no more.
    bool Fill()
    {
        if (FControl != nullptr && FControl->Stop)
            throw TCheckStopped{};
        if (FOut.empty()) {
            FOut.resize(ChunkBytes);
            FHeld.Add(FOut.capacity());
        }
        const size_t want = size_t(std::min<uint64_t>(FOut.size(), FCap - FUnpacked));
        FAt = 0;
        FHave = want > 0 ? Unpack(FOut.data(), want) : 0;
        FUnpacked += FHave;
        if (FControl != nullptr) {
            FControl->Done = FUnpacked;
            if (FControl->OnPiece)
                FControl->OnPiece(FUnpacked);
        }
        return FHave > 0;
    }
    // The next unpacked bytes, at most Max; 0, with FEnd set, when there are none.
    size_t Unpack(uint8_t* Out, size_t Max)
    {
        if (FEnd != TBodyEnd::None)
            return 0;
        size_t n = 0;
        switch (FKind) {
        case 'F': n = FRaw.Read(Out, Max); break;
        case 'C': n = Inflate(Out, Max); break;
        default: n = UnLzma(Out, Max); break;
        }
        if (n == 0 && FEnd == TBodyEnd::None)
            FEnd = TBodyEnd::Short;
        return n;
    }
    // Refills the raw buffer when it is used up; false at the raw end.
    bool Refill(const uint8_t*& Next, size_t& Avail)
    {
        if (Avail > 0)
            return true;
        // A packed stream may take piece after piece of the file and give
        // nothing (empty blocks): the stop is heard between them too.
        if (FControl != nullptr) {
            if (FControl->Stop)
                throw TCheckStopped{};
            if (FRawPieces++ > 0 && FControl->OnPiece)
                FControl->OnPiece(FUnpacked);
        }
        if (FIn.size() < ChunkBytes) {
            const size_t before = FIn.capacity();
            FIn.resize(ChunkBytes);
            FHeld.Add(FIn.capacity() - before);
        }
        Avail = FRaw.Read(FIn.data(), FIn.size());
        Next = FIn.data();
        return Avail > 0;
    }
    size_t Inflate(uint8_t* Out, size_t Max)
    {
        if (!FZlibOpen) {
            if (inflateInit(&FZlib) != Z_OK) {
                FEnd = TBodyEnd::Damaged;
                return 0;
            }
            FZlibOpen = true;
        }
        FZlib.next_out = Out;
        FZlib.avail_out = uInt(Max);
        while (FZlib.avail_out == Max) {
            const Bytef* next = FZlib.next_in;
            size_t avail = FZlib.avail_in;
            const bool more = Refill(next, avail);
            FZlib.next_in = const_cast<Bytef*>(next);
            FZlib.avail_in = uInt(avail);
            const int rc = inflate(&FZlib, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                break;
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && more)) {
                FEnd = rc == Z_BUF_ERROR ? TBodyEnd::Short : TBodyEnd::Damaged;
                break;
            }
            if (!more && FZlib.avail_out == Max) {
                FEnd = TBodyEnd::Short;
                break;
            }
        }
        return Max - FZlib.avail_out;
    }
    // The LZMA body: a 32-bit packed length, five property bytes, then the
    // raw stream; the ".lzma" header the decoder wants is rebuilt from them,
    // with a dictionary no larger than the stated length or the limit.
    size_t UnLzma(uint8_t* Out, size_t Max)
    {
        if (!FLzmaOpen) {
            uint8_t head[4 + 5];
            size_t have = 0;
            while (have < sizeof head) {
                const size_t n = FRaw.Read(head + have, sizeof head - have);
                if (n == 0) {
                    FEnd = TBodyEnd::Short;
                    return 0;
                }
                have += n;
            }
            // The decoder's first input: the rebuilt header, then the raw stream.
            FIn.assign(head + 4, head + 9);
            const uint32_t dict = std::max<uint32_t>(
                4096, uint32_t(std::min<uint64_t>({LE32(head + 5), FCap, LzmaDictionaryLimit})));
            for (int i = 0; i < 4; ++i)
                FIn[1 + i] = uint8_t(dict >> (8 * i));
            // The size is left unknown: a stream with an end marker and one
            // without both give their bytes, and reading stops at the cap.
            FIn.insert(FIn.end(), 8, 0xFF);
            FHeld.Add(FIn.capacity());
            if (lzma_alone_decoder(&FLzma, LzmaMemoryLimit) != LZMA_OK) {
                FEnd = TBodyEnd::Damaged;
                return 0;
            }
            FLzmaOpen = true;
            FLzma.next_in = FIn.data();
            FLzma.avail_in = FIn.size();
        }
        FLzma.next_out = Out;
        FLzma.avail_out = Max;
        while (FLzma.avail_out == Max) {
            const uint8_t* next = FLzma.next_in;
            size_t avail = FLzma.avail_in;
            const bool more = Refill(next, avail);
            FLzma.next_in = next;
            FLzma.avail_in = avail;
            const lzma_ret rc = lzma_code(&FLzma, more ? LZMA_RUN : LZMA_FINISH);
            if (rc == LZMA_STREAM_END)
                break;
            if (rc != LZMA_OK) {
                FEnd = rc == LZMA_BUF_ERROR ? TBodyEnd::Short : TBodyEnd::Damaged;
                break;
            }
            if (!more && FLzma.avail_out == Max) {
                FEnd = TBodyEnd::Short;
                break;
            }
        }
        return Max - FLzma.avail_out;
    }

    char FKind;
    TRawBytes& FRaw;
    uint64_t FCap;
    TSwfCheckControl* FControl;
    // Body bytes walked, and unpacked so far.
    uint64_t FPos = 0;
    uint64_t FUnpacked = 0;
    // Packed pieces read from the file so far.
    uint64_t FRawPieces = 0;
    TBodyEnd FEnd = TBodyEnd::None;
    THeld FHeld;
    std::vector<uint8_t> FIn;
    // The piece being walked: FOut[FAt, FHave).
    std::vector<uint8_t> FOut;
    size_t FAt = 0;
    size_t FHave = 0;
    z_stream FZlib{};
    bool FZlibOpen = false;
    lzma_stream FLzma = LZMA_STREAM_INIT;
    lzma_allocator FLzmaAllocator{};
    bool FLzmaOpen = false;
};

// Reads the stage rectangle's bit fields, most significant bit first.
class TBitReader {
public:
    explicit TBitReader(const uint8_t* Bytes) : FBytes(Bytes) {}
    uint32_t UB(int Bits)
    {
        uint32_t v = 0;
        for (int i = 0; i < Bits; ++i, ++FBit)
            v = v << 1 | ((FBytes[FBit >> 3] >> (7 - (FBit & 7))) & 1u);
        return v;
    }
    int32_t SB(int Bits)
    {
        uint32_t v = UB(Bits);
        if (Bits > 0 && Bits < 32 && (v >> (Bits - 1)) != 0)
            v |= ~0u << Bits;
        return int32_t(v);
    }

private:
    const uint8_t* FBytes;
    size_t FBit = 0;
};

[[noreturn]] void Refuse(TLangString Text, std::string_view English, std::vector<TVarRec> Args)
{
    throw EFlashError(Text, English, std::move(Args));
}

[[noreturn]] void RefuseDamaged(const std::string& Name)
{
    Refuse(SSwfDamaged, "The Flash movie \"%s\" is damaged", {Name});
}

[[noreturn]] void RefuseTooLarge(const std::string& Name)
{
    Refuse(SSwfTooLarge, "The Flash movie \"%s\" is larger than %d MiB and is not imported", {Name, SwfSizeLimit >> 20});
}

// Head: the first eight bytes; Raw: the rest of a file of FileSize bytes.
// Control, when given, is told the progress and may stop the walk.
TSwfHeader ScanSwf(const uint8_t* Head, size_t HeadSize, TRawBytes& Raw, uint64_t FileSize, const std::string& Name,
                   TSwfCheckControl* Control)
{
    TallyChecks += 1;
    if (HeadSize < 8 || (Head[0] != 'F' && Head[0] != 'C' && Head[0] != 'Z') || Head[1] != 'W' || Head[2] != 'S')
        Refuse(SSwfNotMovie, "\"%s\" is not a Flash movie", {Name});
    TSwfHeader h;
    h.Compression = char(Head[0]);
    h.Version = Head[3];
    h.Length = LE32(Head + 4);
    if (h.Length <= 8)
        RefuseDamaged(Name);
    auto refuseShort = [&](uint64_t Holds) {
        Refuse(SSwfShorterThanStated, "The head of the Flash movie \"%s\" states %d bytes; the file holds only %d",
               {Name, uint64_t(h.Length), Holds});
    };
    if (FileSize > uint64_t(SwfSizeLimit))
        RefuseTooLarge(Name);
    // A plain movie is its file: what it states is there or not.
    if (h.Compression == 'F' && h.Length > FileSize)
        refuseShort(FileSize);
    const uint64_t stated = h.Length - 8;
    TSwfBody body(h.Compression, Raw, std::min<uint64_t>(stated, uint64_t(SwfSizeLimit) - 8), Control);
    if (Control != nullptr)
        Control->Total = body.Cap();
    auto fail = [&]() {
        if (body.End() == TBodyEnd::Short)
            refuseShort(8 + body.Position());
        if (body.End() == TBodyEnd::Beyond && body.Cap() < stated)
            RefuseTooLarge(Name);
        RefuseDamaged(Name);
    };

    uint8_t rect[RectBytes] = {};
    if (!body.Take(rect, 1))
        fail();
    const int bits = rect[0] >> 3;
    const size_t rectBytes = (5 + 4 * size_t(bits) + 7) / 8;
    uint8_t tail[4];
    if (!body.Take(rect + 1, rectBytes - 1) || !body.Take(tail, 4))
        fail();
    TBitReader r(rect);
    r.UB(5);
    const int32_t xmin = r.SB(bits), xmax = r.SB(bits), ymin = r.SB(bits), ymax = r.SB(bits);
    h.Width = int32_t((int64_t(xmax) - xmin) / 20);
    h.Height = int32_t((int64_t(ymax) - ymin) / 20);
    h.FrameRate = tail[1];
    h.FrameCount = int32_t(tail[2]) | int32_t(tail[3]) << 8;

    // The tags up to the end tag, or up to the stated end: a frame of the
    // timeline is closed by a show-frame tag (a sprite's own are inside it).
    int64_t frames = 0;
    while (body.Position() < body.Cap()) {
        // The short tags that lie whole in the piece at hand are walked in
        // place; a long one, one across the piece's end, and the end tag
        // take the way below.
        const std::span<const uint8_t> piece = body.Piece();
        size_t walked = 0;
        while (piece.size() - walked >= 2) {
            const uint32_t head = uint32_t(piece[walked]) | uint32_t(piece[walked + 1]) << 8;
            const size_t length = head & 0x3Fu;
            if (length == 0x3F || head >> 6 == 0 || piece.size() - walked - 2 < length)
                break;
            if (head >> 6 == 1)
                ++frames;
            walked += 2 + length;
        }
        body.Take(nullptr, walked);
        if (body.Position() >= body.Cap())
            break;
        uint8_t tag[4];
        if (!body.Take(tag, 2))
            fail();
        const uint32_t code = (uint32_t(tag[0]) | uint32_t(tag[1]) << 8) >> 6;
        uint64_t length = tag[0] & 0x3Fu;
        if (length == 0x3F) {
            if (!body.Take(tag, 4))
                fail();
            length = LE32(tag);
        }
        if (code == 0)
            break;
        if (code == 1)
            ++frames;
        if (!body.Take(nullptr, length))
            fail();
    }
    // What follows the end tag must still unpack to the stated length.
    if (!body.Take(nullptr, body.Cap() - body.Position()))
        fail();
    if (body.Cap() < stated)
        RefuseTooLarge(Name);
    if (h.FrameCount > frames)
        Refuse(SSwfFramesNotHeld, "The head of the Flash movie \"%s\" states %d frames; the movie holds only %d",
               {Name, h.FrameCount, frames});
    return h;
}

}  // namespace

int32_t SwfFrameTime(int32_t FrameRate) { return 1000 / std::max(FrameRate, 1); }

TSwfHeader CheckSwfBytes(const std::vector<uint8_t>& Bytes, const std::string& Name)
{
    const size_t head = std::min<size_t>(Bytes.size(), 8);
    TMemoryRaw raw(Bytes.data() + head, Bytes.size() - head);
    return ScanSwf(Bytes.data(), head, raw, Bytes.size(), Name, nullptr);
}

namespace {

// The first eight bytes of File, or as many as it has.
size_t ReadHead(TFileStream& File, uint8_t (&Head)[8])
{
    size_t have = 0;
    while (have < sizeof Head) {
        const int64_t n = File.Read(Head + have, int64_t(sizeof Head - have));
        if (n <= 0)
            break;
        have += size_t(n);
    }
    return have;
}

// The rest of a file, read no further than the size it had when opened, and
// kept as it is read.
class TKeptFileRaw : public TRawBytes {
public:
    TKeptFileRaw(TFileStream& File, uint64_t Left, std::vector<uint8_t>& Kept) : F(File), FLeft(Left), FKept(Kept) {}
    size_t Read(uint8_t* Out, size_t Max) override
    {
        const size_t want = size_t(std::min<uint64_t>(Max, FLeft));
        if (want == 0)
            return 0;
        // The check has refused a file over the limit before it reads any
        // of its body, so the whole file fits what is reserved here.
        if (FKept.capacity() < FKept.size() + FLeft)
            FKept.reserve(FKept.size() + size_t(FLeft));
        const size_t n = size_t(std::max<int64_t>(F.Read(Out, int64_t(want)), 0));
        FKept.insert(FKept.end(), Out, Out + n);
        FLeft -= n;
        if (n == 0)
            FLeft = 0;
        return n;
    }

private:
    TFileStream& F;
    uint64_t FLeft;
    std::vector<uint8_t>& FKept;
};

}  // namespace

TSwfHeader CheckSwfFile(const std::string& FileName)
{
    TFileStream f(FileName, fmOpenRead);
    const int64_t size = f.Size();
    uint8_t head[8];
    const size_t have = ReadHead(f, head);
    TFileRaw raw(f);
    return ScanSwf(head, have, raw, uint64_t(std::max<int64_t>(size, 0)), FileName, nullptr);
}

std::optional<TCheckedSwf> ReadCheckedSwf(const std::string& FileName, TSwfCheckControl* Control)
{
    TFileStream f(FileName, fmOpenRead);
    const uint64_t size = uint64_t(std::max<int64_t>(f.Size(), 0));
    uint8_t head[8];
    const size_t have = ReadHead(f, head);
    auto bytes = std::make_shared<std::vector<uint8_t>>(head, head + have);
    TKeptFileRaw raw(f, size > have ? size - have : 0, *bytes);
    TCheckedSwf movie;
    try {
        movie.FHeader = ScanSwf(head, have, raw, size, FileName, Control);
        // Bytes after the stated end are no part of the movie, but the
        // player has always been given the whole file.
        std::vector<uint8_t> rest(ChunkBytes);
        while (raw.Read(rest.data(), rest.size()) > 0)
            if (Control != nullptr && Control->Stop)
                return std::nullopt;
    } catch (const TCheckStopped&) {
        return std::nullopt;
    }
    // A stop asked after the last piece still counts: the user asked to
    // have nothing of this file.
    if (Control != nullptr && Control->Stop)
        return std::nullopt;
    movie.FFileName = FileName;
    movie.FBytes = std::move(bytes);
    return movie;
}

TSwfCheckTally SwfCheckTally() { return {TallyChecks.load(), TallyUnpacked.load(), TallyPeak.load()}; }

bool ReadSwfHeaderBytes(const std::vector<uint8_t>& Bytes, TSwfHeader& Header)
{
    try {
        Header = CheckSwfBytes(Bytes, std::string());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool ReadSwfHeader(const std::string& FileName, TSwfHeader& Header)
{
    try {
        Header = CheckSwfFile(FileName);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// ------------------------------------------------------------------ player

TsfFlashPlayer::TsfFlashPlayer(std::string Slot) : FSlot(std::move(Slot)) {}

TsfFlashPlayer::~TsfFlashPlayer() = default;

TFlashBrowser& TsfFlashPlayer::Live()
{
    if (!FBrowser->Alive())
        throw EFlashError(SFlashEnded, "The Flash player's browser has ended");
    return *FBrowser;
}

std::string TsfFlashPlayer::Call(const std::string& Expression, int32_t TimeOutMs)
{
    const QJsonValue v = Live().Evaluate("glimoraHost.player('" + FSlot + "')." + Expression, TimeOutMs);
    return v.isString() ? v.toString().toStdString() : std::string();
}

void TsfFlashPlayer::SetMovie(const TCheckedSwf& Movie)
{
    FMovie = Movie.FileName();
    FLoaded = false;
    FTotalFrames = 0;
    FBrowser = TFlashBrowser::Shared();
    // The browser gets the bytes the check passed, not the file again.
    TFlashBrowser& browser = Live();
    browser.SetPlayerSize(FSlot, FWidth, FHeight);
    const std::string url = browser.ServeMovie(FSlot, Movie.Bytes());
    const int32_t limit = TFlashBrowser::LoadTimeOutMs;
    const QJsonObject r = browser.Evaluate("glimoraHost.player('" + FSlot + "').load('" + url + "', " +
                                               std::to_string(limit) + ")",
                                           limit + TFlashBrowser::CallTimeOutMs)
                              .toObject();
    FLoaded = r.value(QStringLiteral("ok")).toBool();
    FTotalFrames = FLoaded ? r.value(QStringLiteral("totalFrames")).toInt() : 0;
}

int32_t TsfFlashPlayer::TotalFrames()
{
    if (!FLoaded || FTotalFrames <= 0)
        throw EFlashError(SFlashMovieNotLoaded, "The Flash movie could not be loaded");
    return FTotalFrames;
}

int32_t TsfFlashPlayer::CurrentFrame()
{
    if (!FLoaded)
        return 0;
    return Live().Evaluate("glimoraHost.player('" + FSlot + "').currentFrame").toInt();
}

void TsfFlashPlayer::GotoFrame(int32_t Frame)
{
    if (!FLoaded)
        return;
    const int32_t limit = TFlashBrowser::LoadTimeOutMs;
    if (!Live()
             .Evaluate("glimoraHost.player('" + FSlot + "').gotoFrame(" + std::to_string(Frame) + ", " +
                           std::to_string(limit) + ")",
                       limit + TFlashBrowser::CallTimeOutMs)
             .toBool())
        throw EFlashError(SFlashNoFrame, "The Flash player could not go to frame %d", {Frame});
}

void TsfFlashPlayer::StopPlay()
{
    if (FLoaded)
        Call("stopPlay()");
}

void TsfFlashPlayer::Forward()
{
    if (FLoaded)
        Call("forward()");
}

void TsfFlashPlayer::SetSize(int32_t Width, int32_t Height)
{
    FWidth = std::max(Width, 1);
    FHeight = std::max(Height, 1);
    if (FBrowser && FBrowser->Alive())
        FBrowser->SetPlayerSize(FSlot, FWidth, FHeight);
}

void TsfFlashPlayer::Snapshot(TBitmap32& Picture)
{
    if (!FBrowser) {
        Picture.SetSize(FWidth, FHeight);
        Picture.Clear();
        return;
    }
    Live().Snapshot(FSlot, Picture);
}

}  // namespace glimora
