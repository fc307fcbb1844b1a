#include "sources/flash_import/FlashPlayer.h"

#include <lzma.h>
#include <zlib.h>

#include <QJsonObject>
#include <algorithm>
#include <cstring>

#include "platform/Classes.h"
#include "sources/flash_import/FlashBrowser.h"

namespace glimora {

namespace {

// The widest header after the first eight bytes: a RECT of 5 + 4 x 31 bits,
// then the rate and the frame count.
constexpr size_t HeaderBodyBytes = 17 + 4;
// What the reader takes of a file: enough for any header, compressed or not.
constexpr qint64 HeaderReadLimit = 64 * 1024;
// A movie larger than this is not loaded into the player.
constexpr qint64 MovieSizeLimit = qint64(512) * 1024 * 1024;

uint32_t LE32(const uint8_t* P) { return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24; }

bool Inflate(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    Out.assign(HeaderBodyBytes, 0);
    z.next_in = const_cast<Bytef*>(Data);
    z.avail_in = uInt(Size);
    z.next_out = Out.data();
    z.avail_out = uInt(Out.size());
    int rc = Z_OK;
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_SYNC_FLUSH);
    Out.resize(Out.size() - z.avail_out);
    inflateEnd(&z);
    return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

// The LZMA body: a 32-bit compressed length, five property bytes, then the
// raw stream; the ".lzma" header the decoder wants is rebuilt around them.
bool UnLzma(const uint8_t* Data, size_t Size, uint32_t UncompressedSize, std::vector<uint8_t>& Out)
{
    if (Size < 4 + 5)
        return false;
    std::vector<uint8_t> in(Data + 4, Data + 4 + 5);
    const uint64_t size = UncompressedSize;
    for (int i = 0; i < 8; ++i)
        in.push_back(uint8_t(size >> (8 * i)));
    in.insert(in.end(), Data + 9, Data + Size);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, uint64_t(64) * 1024 * 1024) != LZMA_OK)
        return false;
    Out.assign(HeaderBodyBytes, 0);
    s.next_in = in.data();
    s.avail_in = in.size();
    s.next_out = Out.data();
    s.avail_out = Out.size();
    lzma_ret rc = LZMA_OK;
    while (s.avail_out > 0 && rc == LZMA_OK && s.avail_in > 0)
        rc = lzma_code(&s, LZMA_RUN);
    Out.resize(Out.size() - s.avail_out);
    lzma_end(&s);
    return rc == LZMA_OK || rc == LZMA_STREAM_END || rc == LZMA_BUF_ERROR;
}

// Reads the RECT and the two words after it; false when the bytes run out.
class TBitReader {
public:
    TBitReader(const std::vector<uint8_t>& Bytes) : FBytes(Bytes) {}
    bool UB(int Bits, uint32_t& Value)
    {
        Value = 0;
        for (int i = 0; i < Bits; ++i) {
            const size_t byte = FBit >> 3;
            if (byte >= FBytes.size())
                return false;
            Value = Value << 1 | ((FBytes[byte] >> (7 - (FBit & 7))) & 1u);
            ++FBit;
        }
        return true;
    }
    bool SB(int Bits, int32_t& Value)
    {
        uint32_t v;
        if (!UB(Bits, v))
            return false;
        if (Bits > 0 && Bits < 32 && (v >> (Bits - 1)) != 0)
            v |= ~0u << Bits;
        Value = int32_t(v);
        return true;
    }
    size_t AlignedByte() const { return (FBit + 7) >> 3; }

private:
    const std::vector<uint8_t>& FBytes;
    size_t FBit = 0;
};

}  // namespace

int32_t SwfFrameTime(int32_t FrameRate) { return 1000 / std::max(FrameRate, 1); }

bool ReadSwfHeaderBytes(const std::vector<uint8_t>& Bytes, TSwfHeader& Header)
{
    if (Bytes.size() < 8 || Bytes[1] != 'W' || Bytes[2] != 'S')
        return false;
    const char kind = char(Bytes[0]);
    const uint32_t length = LE32(&Bytes[4]);
    if (length < 8)
        return false;
    std::vector<uint8_t> body;
    const uint8_t* rest = Bytes.data() + 8;
    const size_t restSize = Bytes.size() - 8;
    switch (kind) {
    case 'F': body.assign(rest, rest + std::min(restSize, HeaderBodyBytes)); break;
    case 'C':
        if (!Inflate(rest, restSize, body))
            return false;
        break;
    case 'Z':
        if (!UnLzma(rest, restSize, length - 8, body))
            return false;
        break;
    default: return false;
    }
    TBitReader bits(body);
    uint32_t n;
    int32_t xmin, xmax, ymin, ymax;
    if (!bits.UB(5, n) || !bits.SB(int(n), xmin) || !bits.SB(int(n), xmax) || !bits.SB(int(n), ymin) ||
        !bits.SB(int(n), ymax))
        return false;
    const size_t at = bits.AlignedByte();
    if (at + 4 > body.size())
        return false;
    TSwfHeader h;
    h.Compression = kind;
    h.Version = Bytes[3];
    h.Width = int32_t((int64_t(xmax) - xmin) / 20);
    h.Height = int32_t((int64_t(ymax) - ymin) / 20);
    h.FrameRate = body[at + 1];
    h.FrameCount = int32_t(body[at + 2]) | int32_t(body[at + 3]) << 8;
    Header = h;
    return true;
}

bool ReadSwfHeader(const std::string& FileName, TSwfHeader& Header)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(HeaderReadLimit));
    try {
        TFileStream f(FileName, fmOpenRead);
        bytes.resize(size_t(std::max<int64_t>(f.Read(bytes.data(), int64_t(bytes.size())), 0)));
    } catch (const EFOpenError&) {
        return false;
    }
    return ReadSwfHeaderBytes(bytes, Header);
}

// ------------------------------------------------------------------ player

TsfFlashPlayer::TsfFlashPlayer(std::string Slot) : FSlot(std::move(Slot)) {}

TsfFlashPlayer::~TsfFlashPlayer() = default;

TFlashBrowser& TsfFlashPlayer::Live()
{
    if (!FBrowser->Alive())
        throw EFlashError("The Flash player's browser has ended");
    return *FBrowser;
}

std::string TsfFlashPlayer::Call(const std::string& Expression, int32_t TimeOutMs)
{
    const QJsonValue v = Live().Evaluate("glimoraHost.player('" + FSlot + "')." + Expression, TimeOutMs);
    return v.isString() ? v.toString().toStdString() : std::string();
}

void TsfFlashPlayer::SetMovie(const std::string& FileName)
{
    FMovie = FileName;
    FLoaded = false;
    FTotalFrames = 0;
    FBrowser = TFlashBrowser::Shared();
    std::vector<uint8_t> bytes;
    try {
        TFileStream f(FileName, fmOpenRead);
        const int64_t size = f.Size();
        if (size < 0 || size > MovieSizeLimit)
            return;
        bytes.resize(size_t(size));
        if (f.Read(bytes.data(), size) != size)
            return;
    } catch (const EFOpenError&) {
        return;
    }
    TFlashBrowser& browser = Live();
    browser.SetPlayerSize(FSlot, FWidth, FHeight);
    const std::string url = browser.ServeMovie(FSlot, std::move(bytes));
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
        throw EFlashError("The Flash movie could not be loaded");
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
        throw EFlashError("The Flash player could not go to frame " + std::to_string(Frame));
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
