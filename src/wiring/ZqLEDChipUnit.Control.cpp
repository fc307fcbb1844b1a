// TLEDControl: the settings, caption, stored blob and chip codes every
// controller shares.
#include <cstring>

#include "wiring/BlobFields.h"
#include "wiring/ChipTableUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

TLEDControl::TLEDControl() = default;

TLEDControl::~TLEDControl() = default;

// The caption is rebuilt even when the code does not change.
void TLEDControl::SetControlType(uint8_t Code)
{
    if (Code != FControlType)
        FControlType = Code;
    UpdateCaption();
}

// The caption joins the model name, the chip name when a key is set and shown, and the colour
// order suffix. Mode byte 4 adds the colour order plus one, so an order of 2 shows 3.
void TLEDControl::UpdateCaption()
{
    std::string caption = ControllerModel(FControlType).Name;
    if (FChipKey != 0 && FShowChip)
        caption += "  " + ChipNameOfKey(FChipKey);
    const std::string suffix = ColorOrderSuffix(FColorOrder);
    if (!suffix.empty())
        caption += " " + suffix;
    if (FModeByte == 4)
        caption += " " + IntToStr(int64_t(FColorOrder) + 1);
    FCaption = caption;
}

// Field order must match LoadData; the type goes out as 16 bits.
void TLEDControl::SaveData(TStream& Stream)
{
    Stream.WriteUInt16(FControlType);
    Stream.WriteInt32(FColorOrder);
    Stream.WriteBool(FInvert);
    Stream.WriteInt32(FChipIndex);
    WritePinMap(Stream, FHasPinMap, FPinMap);
    Stream.WriteInt64(FChipKey);
    Stream.WriteBool(FExpanded);
    Stream.WriteBool(FShowChip);
    Stream.WriteByte(FModeByte);
    Stream.WriteByte(FCopyDirection);
    Stream.WriteByte(FChannelMode);
    Stream.WriteInt32(FPortParam1);
    Stream.WriteInt32(FPortParam2);
    Stream.WriteInt32(FPortParam3);
    Stream.WriteByte(FPortParam4);
    Stream.WriteByte(FBrightness);
}

void TLEDControl::SetExpanded(bool Value)
{
    if (Value != FExpanded)
        FExpanded = Value;
}

// The base controller encodes nothing and has no ports: these return at once, and GetComs gives
// null, which every loop over ports below checks for.
void TLEDControl::EncodeFrame(const TFrameData&, TStream&) {}

void TLEDControl::EncodeSections(const TArrayofFrameData&, const TArrayofPixelRGBType&, const TIntegerArray&, TStream&) {}

void TLEDControl::EncodeSectionsExact(const TBitmapArray&, const TArrayofPixelRGBType&, const TIntegerArray&, TStream&)
{
}

TCom* TLEDControl::SelectedCom() { return nullptr; }

void TLEDControl::ClearSelection() {}

void TLEDControl::ClearBuffers() {}

TComList* TLEDControl::GetComs() { return nullptr; }

void TLEDControl::LoadData(TStream& Stream)
{
    // Only version 1 has a known layout; any other version leaves every setting as it was.
    if (FVersion != 1)
        return;
    // Read whole into copies first: only the pin map can be damaged, and
    // then nothing of the controller changes.
    uint16_t type = FControlType;
    int32_t colorOrder = FColorOrder;
    bool invert = FInvert;
    int32_t chipIndex = FChipIndex;
    bool hasPinMap = FHasPinMap;
    TIntegerArray pinMap = FPinMap;
    int64_t chipKey = FChipKey;
    bool expanded = FExpanded;
    bool showChip = FShowChip;
    uint8_t modeByte = FModeByte, copyDirection = FCopyDirection, channelMode = FChannelMode;

    Take(Stream, type);
    Take(Stream, colorOrder);
    TakeBool(Stream, invert);
    Take(Stream, chipIndex);
    ReadPinMap(Stream, "Controller", hasPinMap, pinMap);
    Take(Stream, chipKey);
    TakeBool(Stream, expanded);
    TakeBool(Stream, showChip);
    Take(Stream, modeByte);
    Take(Stream, copyDirection);
    Take(Stream, channelMode);

    // Only the low byte of the stored 16-bit type is kept.
    FControlType = uint8_t(type);
    FColorOrder = colorOrder;
    FInvert = invert;
    FChipIndex = chipIndex;
    FHasPinMap = hasPinMap;
    FPinMap = std::move(pinMap);
    FChipKey = chipKey;
    FExpanded = expanded;
    FShowChip = showChip;
    FModeByte = modeByte;
    FCopyDirection = copyDirection;
    FChannelMode = channelMode;
    // The trailing fields are read straight into the controller after the commit, starting from 0
    // and from full brightness 100.
    FPortParam1 = 0;
    Take(Stream, FPortParam1);
    FPortParam2 = 0;
    Take(Stream, FPortParam2);
    FPortParam3 = 0;
    Take(Stream, FPortParam3);
    FPortParam4 = 0;
    Take(Stream, FPortParam4);
    FBrightness = 100;
    Take(Stream, FBrightness);
}

void TLEDControl::LoadFromStream(TStream& Stream)
{
    // A version and a blob length precede the blob; a length of 0 only takes the version.
    const uint16_t version = Stream.ReadUInt16();
    const int32_t size = Stream.ReadInt32();
    if (size < 0)
        throw EReadError(Format("Controller settings of %d bytes run past the end of the stream", {size}));
    if (size >= 1) {
        if (size > Stream.Remaining())
            throw EReadError(Format("Controller settings of %d bytes run past the end of the stream", {size}));
        FLoadBuffer = std::make_unique<TMemoryStream>();
        FLoadBuffer->SetSize(size);
        Stream.ReadBuffer(FLoadBuffer->Memory(), size);
        const uint16_t previous = FVersion;
        // LoadData reads FVersion, so it is set before the call and put back if the load throws.
        FVersion = version;
        try {
            LoadData(*FLoadBuffer);
        } catch (...) {
            FVersion = previous;
            FLoadBuffer.reset();
            throw;
        }
        FLoadBuffer.reset();
    } else {
        FVersion = version;
    }
    // Runs after every successful load, including one with an empty blob.
    UpdateCaption();
}

void TLEDControl::SaveToStream(TStream& Stream)
{
    // The class kind and version come before the size-prefixed blob; LoadFromStream reads from the
    // version onwards.
    Stream.WriteByte(FClassKind);
    Stream.WriteUInt16(FVersion);
    TMemoryStream blob;
    SaveData(blob);
    Stream.WriteInt32(int32_t(blob.Size()));
    Stream.WriteBuffer(blob.Memory(), blob.Size());
}

void TLEDControl::WriteChipCodes(TStream& Stream)
{
    // One chip code byte is written per block.
    const int32_t blocks = BlockCount();
    const uint8_t code = uint8_t(GetChipCode());
    for (int32_t i = 0; i < blocks; ++i)
        Stream.WriteByte(code);
}

void TLEDControl::SetColorOrder(int32_t Value)
{
    FColorOrder = Value;
    UpdateCaption();
}

void TLEDControl::SetInvert(bool Value) { FInvert = Value; }

void TLEDControl::SetGamma(bool Value) { FGamma = Value; }

void TLEDControl::SetChipIndex(int32_t Value) { FChipIndex = Value; }

void TLEDControl::SetChipKey(int64_t Key)
{
    FChipKey = Key;
    UpdateCaption();
}

void TLEDControl::SetCopyDirection(uint8_t Value) { FCopyDirection = Value; }

bool TLEDControl::HasChip() { return FChipKey != 0; }

bool TLEDControl::HasColorOrder() { return FColorOrder != 0; }

void TLEDControl::SetPortParam1(int32_t Value) { FPortParam1 = Value; }

void TLEDControl::SetPortParam2(int32_t Value) { FPortParam2 = Value; }

void TLEDControl::SetPortParam3(int32_t Value) { FPortParam3 = Value; }

void TLEDControl::SetPortParam4(uint8_t Value) { FPortParam4 = Value; }

void TLEDControl::SetBrightness(uint8_t Value) { FBrightness = Value; }

// Unlike ApplyPinMapToPorts, this pushes an empty map to the ports too, which switches their
// remapping off.
void TLEDControl::SetPinMap(const TIntegerArray& Map)
{
    FPinMap = Map;
    FHasPinMap = !Map.empty();
    if (TComList* coms = GetComs())
        for (TCom* c : *coms)
            c->SetPinMap(Map);
}

void TLEDControl::SetModeByte(uint8_t Value) { FModeByte = Value; }

void TLEDControl::SetChannelMode(uint8_t Value) { FChannelMode = Value; }

void TLEDControl::SetShowChip(bool Value) { FShowChip = Value; }

void TLEDControl::SetPortPixels(int32_t) {}

void TLEDControl::SnapToSpacing(float SpacingX, float SpacingY)
{
    if (TComList* coms = GetComs())
        for (TCom* c : *coms)
            c->SnapToSpacing(SpacingX, SpacingY);
}

void TLEDControl::RenamePorts() {}

void TLEDControl::DoChange()
{
    if (FOnChange)
        FOnChange(this);
}

// A key the chip table does not know (-1) falls back to the legacy chip index.
int32_t TLEDControl::GetChipCode()
{
    const int32_t code = ChipCodeOfKey(FChipKey);
    if (code != -1)
        return code;
    return LegacyChipCode(FChipIndex);
}

// Counts blocks of 2048 lamps of total port capacity, rounded down, halved for types 25 to 27, and
// never fewer than 1. 10000 lamps give 4 blocks, or 2 for type 25; 3000 give 1 either way.
int32_t TLEDControl::BlockCount()
{
    int64_t pixels = 0;
    if (TComList* coms = GetComs())
        for (TCom* c : *coms)
            pixels += c->FCapacity;
    int64_t blocks = pixels / 2048;
    if ((FControlType == 25 || FControlType == 26 || FControlType == 27) && blocks > 0)
        blocks /= 2;
    if (blocks == 0)
        blocks = 1;
    return int32_t(blocks);
}

// Positions 1 to 4 place the white byte. 0 is accepted too and makes EncodePixelRGBW write
// nothing. Other values are ignored.
void TLEDControl::SetPortMode(int32_t Position)
{
    if (Position < 0 || Position > 4)
        return;
    if (TComList* coms = GetComs())
        for (TCom* c : *coms)
            c->FWPosition = Position;
}

void TLEDControl::ApplyPinMapToPorts()
{
    // Without a map of its own the controller leaves each port's map as it is.
    if (!FHasPinMap)
        return;
    if (TComList* coms = GetComs())
        for (TCom* c : *coms)
            c->SetPinMap(FPinMap);
}

}  // namespace glimora
