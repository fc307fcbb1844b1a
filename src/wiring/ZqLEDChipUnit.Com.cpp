// TCom: settings, buffer, stored form and the per-lamp writers.
#include <algorithm>
#include <cstring>

#include "wiring/BlobFields.h"
#include "wiring/GammaTableUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

namespace {

// The stored settings of a port, so a load can be read whole before any of
// it reaches the port.
struct TComStored {
    // Fields follow the order SaveSettings writes and ReadSettings reads. A change to one must be
    // made in both of those, and in Capture and Apply.
    int32_t Capacity;
    bool Selected;
    int32_t ColorOrder;
    int32_t ChipIndex;
    bool Invert;
    bool HasPinMap;
    TIntegerArray PinMap;
    int32_t WPosition;
    int32_t WhiteMode;
    int64_t ChipKey;
    bool Shown;
    uint8_t ModeByte;
    uint8_t CopyDirection;
    uint8_t ChannelMode;
    int32_t PortParam1;
    int32_t PortParam2;
    int32_t PortParam3;
    uint8_t PortParam4;
    uint8_t Brightness;
};

// Seeds ReadSettings with the port's present values, so a blob of size 0 loads back exactly what
// the port already holds.
TComStored Capture(const TCom& c)
{
    return TComStored{c.FCapacity,  c.FSelected,   c.FColorOrder, c.FChipIndex,   c.FInvert,
                      c.FHasPinMap, c.FPinMap,     c.FWPosition,  c.FWhiteMode,   c.FChipKey,
                      c.FShown,     c.FModeByte,   c.FCopyDirection, c.FChannelMode, c.FPortParam1,
                      c.FPortParam2, c.FPortParam3, c.FPortParam4, c.FBrightness};
}

// Moves the pin map out of the record and clears FPinGroupsReady, so PinGroupSize measures the new
// map on its next call instead of returning the old group size.
void Apply(TCom& c, TComStored&& s)
{
    c.FCapacity = s.Capacity;
    c.FSelected = s.Selected;
    c.FColorOrder = s.ColorOrder;
    c.FChipIndex = s.ChipIndex;
    c.FInvert = s.Invert;
    c.FHasPinMap = s.HasPinMap;
    c.FPinMap = std::move(s.PinMap);
    c.FPinGroupsReady = false;
    c.FWPosition = s.WPosition;
    c.FWhiteMode = s.WhiteMode;
    c.FChipKey = s.ChipKey;
    c.FShown = s.Shown;
    c.FModeByte = s.ModeByte;
    c.FCopyDirection = s.CopyDirection;
    c.FChannelMode = s.ChannelMode;
    c.FPortParam1 = s.PortParam1;
    c.FPortParam2 = s.PortParam2;
    c.FPortParam3 = s.PortParam3;
    c.FPortParam4 = s.PortParam4;
    c.FBrightness = s.Brightness;
}

// The settings are a size-prefixed blob. The size is checked against what the stream still holds
// before anything is allocated, and the whole blob is read out first, so the outer stream always
// ends just past the blob whatever the fields inside consume.
TComStored ReadSettings(TStream& Stream, TComStored s)
{
    int32_t size = Stream.ReadInt32();
    if (size < 0 || size > Stream.Remaining())
        throw EReadError(Format("Port settings of %d bytes run past the end of the stream", {size}));
    if (size == 0)
        return s;
    TMemoryStream blob;
    blob.SetSize(size);
    Stream.ReadBuffer(blob.Memory(), size);

    Take(blob, s.Capacity);
    // Checked before the value can reach FCapacity, which BufferSize multiplies by three.
    if (s.Capacity < 0 || s.Capacity > MaxPortCapacity)
        throw EReadError(Format("Port capacity %d is out of range", {s.Capacity}));
    TakeBool(blob, s.Selected);
    Take(blob, s.ColorOrder);
    Take(blob, s.ChipIndex);
    TakeBool(blob, s.Invert);
    ReadPinMap(blob, "Port", s.HasPinMap, s.PinMap);
    Take(blob, s.WPosition);
    Take(blob, s.WhiteMode);
    Take(blob, s.ChipKey);
    TakeBool(blob, s.Shown);
    Take(blob, s.ModeByte);
    Take(blob, s.CopyDirection);
    Take(blob, s.ChannelMode);
    // The four port parameters start from 0 and the brightness from 100, rather than from the
    // port's present values as every field above does.
    s.PortParam1 = 0;
    Take(blob, s.PortParam1);
    s.PortParam2 = 0;
    Take(blob, s.PortParam2);
    s.PortParam3 = 0;
    Take(blob, s.PortParam3);
    s.PortParam4 = 0;
    Take(blob, s.PortParam4);
    s.Brightness = 100;
    Take(blob, s.Brightness);
    return s;
}

}  // namespace

TCom::TCom()
{
    FOwnsPoints = true;
    FShown = true;
}

TCom::~TCom()
{
    FreeBuffer();
    Clear();
}

// Capacity only takes a value above the present lamp count: with 100 lamps, an N of 100 or less is
// ignored and an N of 150 is stored.
void TCom::SetPixelCapacity(int32_t N)
{
    if (Count() < N)
        FCapacity = N;
}

// An empty map switches remapping off. A non-empty one marks the group size stale for
// PinGroupSize.
void TCom::SetPinMap(const TIntegerArray& Map)
{
    if (!Map.empty()) {
        FPinMap = Map;
        FHasPinMap = true;
        FPinGroupsReady = false;
    } else {
        FPinMap.clear();
        FHasPinMap = false;
    }
}

void TCom::SnapToSpacing(float SpacingX, float SpacingY)
{
    for (int i = 0; i < Count(); ++i)
        Lamps(i)->SnapToGrid(SpacingX, SpacingY);
}

// Three bytes per lamp of capacity, rounded up to whole 512-byte blocks and computed in 64 bits; a
// negative capacity counts as 0. A capacity of 200 gives 600 bytes, so 1024.
int32_t TCom::BufferSize() const
{
    int64_t bytes = int64_t(std::max(FCapacity, 0)) * 3;
    return int32_t((bytes + 511) / 512 * 512);
}

void TCom::AllocBuffer()
{
    FBuffer.resize(size_t(BufferSize()), 0);
}

void TCom::EnsureBuffer()
{
    // The size is fixed on first use: a later change of capacity takes effect only after
    // FreeBuffer clears the flag.
    if (!FBufferReady) {
        AllocBuffer();
        FBufferReady = true;
    }
}

void TCom::FreeBuffer()
{
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    FBufferReady = false;
}

void TCom::WriteBuffer(TStream& Stream) const { Stream.WriteBuffer(FBuffer.data(), int64_t(FBuffer.size())); }

std::string TCom::GetCaption() const { return FName + Format(LangStr(SPortLEDCount), {Count()}); }

std::string TCom::GetDescription() const
{
    // Bit 32 of the colour order marks a pin-set lamp, and its low four bits give the D number
    // counted from 1: a value of 33 shows as [D2].
    const bool pinSet = (FColorOrder & 32) != 0;
    std::string dMark = pinSet ? Format("[D%d]", {(FColorOrder & 15) + 1}) : std::string();
    std::string colour;
    if (!pinSet && FColorOrder >= 1 && FColorOrder <= 5)
        colour = ColorOrderSuffix(FColorOrder);
    std::string wMark;
    // Channel mode 4 marks a white channel and names RGB when no colour order suffix was chosen.
    if (FChannelMode == 4) {
        wMark = "W";
        if (colour.empty())
            colour = "RGB";
    }
    std::string channelMark = FChannelMode == 1 ? "[3]" : "";
    std::string text = GetCaption() + " " + wMark + colour + " " + channelMark + dMark;
    if (FBrightness < 100)
        text += Format(" Bri[%d]", {int(FBrightness)});
    return text;
}

// The blob is built first so its length can precede it; ReadSettings uses that length to step over
// exactly this record.
void TCom::SaveSettings(TStream& Stream) const
{
    TMemoryStream blob;
    blob.WriteInt32(FCapacity);
    blob.WriteBool(FSelected);
    blob.WriteInt32(FColorOrder);
    blob.WriteInt32(FChipIndex);
    blob.WriteBool(FInvert);
    WritePinMap(blob, FHasPinMap, FPinMap);
    blob.WriteInt32(FWPosition);
    blob.WriteInt32(FWhiteMode);
    blob.WriteInt64(FChipKey);
    blob.WriteBool(FShown);
    blob.WriteByte(FModeByte);
    blob.WriteByte(FCopyDirection);
    blob.WriteByte(FChannelMode);
    blob.WriteInt32(FPortParam1);
    blob.WriteInt32(FPortParam2);
    blob.WriteInt32(FPortParam3);
    blob.WriteByte(FPortParam4);
    blob.WriteByte(FBrightness);
    Stream.WriteInt32(int32_t(blob.Size()));
    Stream.WriteBuffer(blob.Memory(), blob.Size());
}

// ReadSettings works on a captured copy and Apply runs only after it returns, so a read that
// throws leaves every setting of the port unchanged.
void TCom::LoadSettings(TStream& Stream) { Apply(*this, ReadSettings(Stream, Capture(*this))); }

void TCom::SaveToStream(TStream& Stream) const
{
    SaveSettings(Stream);
    TLnfDataList::SaveToStream(Stream);
}

void TCom::LoadFromStream(TStream& Stream)
{
    // Settings and points are both read before the port changes, so a
    // damaged record leaves the port as it was.
    TComStored s = ReadSettings(Stream, Capture(*this));
    TLnfDataList points(false);
    points.LoadFromStream(Stream);
    Apply(*this, std::move(s));
    // The temporary list is marked as not owning the loaded points before they are added to this
    // port.
    points.FOwnsPoints = false;
    for (int i = 0; i < points.Count(); ++i)
        Add(points.Items(i));
}

// ------------------------------------------------------------- lamp writers

void TCom::WritePixelRGB(TColor Colour, uint16_t Order, uint8_t*& Out)
{
    // Order 0 and any order above 5 write red, green, blue; order 2, for example, writes green,
    // red, blue. Out always advances by three.
    const uint8_t r = GetRValue(Colour), g = GetGValue(Colour), b = GetBValue(Colour);
    uint8_t* o = Out;
    switch (Order) {
    case 1: o[0] = r; o[1] = b; o[2] = g; break;
    case 2: o[0] = g; o[1] = r; o[2] = b; break;
    case 3: o[0] = g; o[1] = b; o[2] = r; break;
    case 4: o[0] = b; o[1] = r; o[2] = g; break;
    case 5: o[0] = b; o[1] = g; o[2] = r; break;
    default: o[0] = r; o[1] = g; o[2] = b; break;
    }
    Out += 3;
}

void TCom::EncodePixelRGBW(TColor Colour, uint16_t Order, bool WithRGB, uint8_t*& Out) const
{
    uint8_t r = GetRValue(Colour), g = GetGValue(Colour), b = GetBValue(Colour), w = 0;
    // White mode 0 moves the common part of the three channels into white: (200, 150, 100) becomes
    // white 100 with colour (100, 50, 0). Mode 1 moves only pure greys, mode 2 only equal red and
    // green with no blue, and any other mode leaves white at 0.
    switch (FWhiteMode) {
    case 0:
        w = std::min({r, g, b});
        r = uint8_t(r - w);
        g = uint8_t(g - w);
        b = uint8_t(b - w);
        break;
    case 1:
        if (r == g && g == b) {
            w = r;
            r = g = b = 0;
        }
        break;
    case 2:
        if (r == g && b == 0) {
            w = r;
            r = g = 0;
        }
        break;
    default: break;
    }
    // Inversion comes after the white split, so the split always sees the colours as sampled.
    if (FInvert) {
        r = uint8_t(~r);
        g = uint8_t(~g);
        b = uint8_t(~b);
        w = uint8_t(~w);
    }
    // A white position outside 1..4 writes no bytes and leaves Out where it was.
    if (FWPosition < 1 || FWPosition > 4)
        return;
    uint8_t colour[3];
    uint8_t* c = colour;
    WritePixelRGB(RGB(r, g, b), Order, c);
    uint8_t lamp[4];
    // White takes the 1-based slot FWPosition and the ordered colour bytes fill the rest: position
    // 2 with colours c0, c1, c2 gives c0, w, c1, c2.
    for (int i = 0, k = 0; i < 4; ++i)
        lamp[i] = i + 1 == FWPosition ? w : colour[k++];
    // Without RGB only the fourth lamp byte is written, which is the white byte only when
    // FWPosition is 4.
    if (WithRGB) {
        std::memcpy(Out, lamp, 4);
        Out += 4;
    } else {
        *Out++ = lamp[3];
    }
}

// ---------------------------------------------------------- post-processing

int32_t TCom::PinGroupSize(int32_t BytesPerLamp)
{
    // The group is the smallest multiple of BytesPerLamp above the largest map entry, with
    // negative entries counted as 0. Entries up to 7 with 3 bytes per lamp give (7 / 3 + 1) x 3 =
    // 9. The cached size is kept for later calls with another BytesPerLamp until the flag is
    // cleared.
    if (!FPinGroupsReady) {
        int64_t m = 0;
        for (int32_t e : FPinMap)
            m = std::max<int64_t>(m, e);
        // An entry far beyond any buffer makes a group no buffer holds,
        // which the callers then leave unmapped.
        int64_t g = (m / BytesPerLamp + 1) * BytesPerLamp;
        FGroupSize = int32_t(std::min<int64_t>(g, INT32_MAX));
        FPinGroupsReady = true;
    }
    return FGroupSize;
}

// Each group of g source bytes becomes m output bytes, one per map entry. An entry of 0 or more
// copies that byte of the group, -2 gives 255 and any other negative gives 0. The rest of the
// buffer is zeroed.
void TCom::RemapChannels(std::vector<uint8_t>& Buffer, int32_t BytesPerLamp)
{
    // Without bytes per lamp there is no group to map.
    if (!FHasPinMap || FPinMap.empty() || BytesPerLamp <= 0)
        return;
    const int64_t g = PinGroupSize(BytesPerLamp);
    const int64_t m = int64_t(FPinMap.size());
    const int64_t groups = int64_t(Buffer.size()) / g;
    // Never more groups than the output can hold: a 1024-byte buffer with g of 9 and m of 6 gives
    // 113 groups and min(113, 169) = 113.
    const int64_t count = std::min(groups, g * groups / m);
    std::vector<uint8_t> copy = Buffer;
    std::fill(Buffer.begin(), Buffer.end(), 0);
    for (int64_t k = 0; k < count; ++k)
        for (int64_t j = 0; j < m; ++j) {
            int32_t e = FPinMap[size_t(j)];
            uint8_t v = 0;
            if (e >= 0)
                v = copy[size_t(k * g + e)];
            else if (e == -2)
                v = 255;
            Buffer[size_t(k * m + j)] = v;
        }
}

void TCom::ApplyGammaTables(std::vector<uint8_t>& Buffer) const
{
    // The fixed gamma table, when on, runs before the curve.
    if (FGamma)
        for (uint8_t& b : Buffer)
            b = FixedGammaTable[b];
    ApplyGamma(Buffer);
}

namespace {

// Gamma is given in tenths: 22 makes an exponent of 2.2, and 10 or less makes 1.0.
void BuildCurve(uint8_t Gamma, uint8_t Low, uint8_t High, std::vector<uint8_t>& Table)
{
    // The exponent is a Single; only one clearly above 1.1 makes a curve.
    float g = float((long double)Gamma / 10);
    if (!((long double)g > 1.1L))
        g = 1.0f;
    Table.clear();
    BuildGammaTable(Low, High, Table, g);
}

}  // namespace

// The table records the three bytes it was built from, so Matches can tell a caller whether it may
// be reused.
std::shared_ptr<const TCurveTable> TCurveTable::Build(uint8_t Gamma, uint8_t Low, uint8_t High)
{
    auto t = std::make_shared<TCurveTable>();
    t->Gamma = Gamma;
    t->Low = Low;
    t->High = High;
    BuildCurve(Gamma, Low, High, t->Table);
    return t;
}

void TCom::BuildCurveTable(std::vector<uint8_t>& Table) const
{
    // A matching shared table is copied. Otherwise the port builds its own from its curve bytes.
    if (FSharedCurve != nullptr && FSharedCurve->Matches(FCurveGamma, FCurveLow, FCurveHigh)) {
        Table = FSharedCurve->Table;
        return;
    }
    BuildCurve(FCurveGamma, FCurveLow, FCurveHigh, Table);
}

void TCom::ApplyGamma(std::vector<uint8_t>& Buffer) const
{
    std::vector<uint8_t> table;
    BuildCurveTable(table);
    for (uint8_t& b : Buffer)
        b = table[b];
}

const uint8_t* TCom::PostTable(bool WithBrightness)
{
    // Brightness only applies below 100; at 100 or more the table scales nothing.
    const uint8_t brightness = WithBrightness && FBrightness < 100 ? FBrightness : 100;
    // The key packs every input of the table, so a change in any of them rebuilds it. Bit 40 is
    // always set.
    const uint64_t key = uint64_t(1) << 40 | uint64_t(FGamma) << 32 | uint64_t(FCurveGamma) << 24 |
                         uint64_t(FCurveLow) << 16 | uint64_t(FCurveHigh) << 8 | brightness;
    if (key != FPostKey) {
        std::vector<uint8_t> curve;
        BuildCurveTable(curve);
        FPostIdentity = true;
        for (int i = 0; i < 256; ++i) {
            uint8_t v = uint8_t(i);
            if (FGamma)
                v = FixedGammaTable[v];
            v = curve[v];
            // Brightness is applied last and rounded to nearest: a value of 200 at brightness 50
            // gives (10000 + 50) / 100 = 100.
            v = uint8_t((v * brightness + 50) / 100);
            FPostTable[i] = v;
            // Identity means every byte maps to itself, which lets FinishBuffer skip its plain
            // pass.
            FPostIdentity = FPostIdentity && v == i;
        }
        FPostKey = key;
    }
    return FPostTable;
}

void TCom::FinishBuffer(int32_t BytesPerLamp, bool Remap, bool WithBrightness)
{
    const uint8_t* t = PostTable(WithBrightness);
    uint8_t* buf = FBuffer.data();
    const size_t len = FBuffer.size();
    // Remapping and the table run as one pass over a copy of the buffer, with the same group rules
    // as RemapChannels. Unlike that method, bytes with no source become t[0], and -2 becomes
    // t[255].
    if (Remap && FHasPinMap && !FPinMap.empty() && BytesPerLamp > 0) {
        const size_t g = size_t(PinGroupSize(BytesPerLamp));
        const size_t m = FPinMap.size();
        const size_t groups = len / g;
        const size_t count = std::min(groups, g * groups / m);
        FRemapScratch.assign(buf, buf + len);
        const uint8_t* src = FRemapScratch.data();
        const int32_t* map = FPinMap.data();
        uint8_t* out = buf;
        for (size_t k = 0; k < count; ++k, src += g)
            for (size_t j = 0; j < m; ++j) {
                const int32_t e = map[j];
                *out++ = e >= 0 ? t[src[e]] : (e == -2 ? t[255] : t[0]);
            }
        std::fill(out, buf + len, t[0]);
        return;
    }
    // The identity check covers only the plain pass; the remap pass above always goes through the
    // table.
    if (FPostIdentity)
        return;
    for (size_t i = 0; i < len; ++i)
        buf[i] = t[buf[i]];
}

// Each byte is scaled by MulDiv over 100; a brightness of 100 or more leaves the buffer untouched.
void TCom::ApplyBrightness(std::vector<uint8_t>& Buffer) const
{
    if (FBrightness >= 100)
        return;
    for (uint8_t& b : Buffer)
        b = uint8_t(MulDiv(b, FBrightness, 100));
}

}  // namespace glimora
