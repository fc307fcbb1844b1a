// TCustomSDControl: the controller that owns ports, and the state a failed
// controller load puts back.
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

// ---------------------------------------------------------- TLEDControlState

TLEDControlState TLEDControlState::Capture(const TLEDControl& C)
{
    // Capture copies every field a stored controller record sets, in TLEDControlState's
    // declaration order. The aggregate initialiser fills by position, so this list must follow the
    // struct's member order or values land in the wrong fields.
    return TLEDControlState{C.FControlType,  C.FVersion,     C.FPinMap,     C.FHasPinMap,     C.FColorOrder,
                            C.FInvert,       C.FChipIndex,   C.FGamma,      C.FChipKey,       C.FExpanded,
                            C.FShowChip,     C.FModeByte,    C.FChannelMode, C.FCopyDirection, C.FPortParam1,
                            C.FPortParam2,   C.FPortParam3,  C.FPortParam4, C.FBrightness,    C.FCaption,
                            C.FName,         C.FExactSampling};
}

void TLEDControlState::Restore(TLEDControl& C) const
{
    // Restore writes straight into the members and bypasses the virtual setters, so nothing is
    // copied down to the ports.
    C.FControlType = ControlType;
    C.FVersion = Version;
    C.FPinMap = PinMap;
    C.FHasPinMap = HasPinMap;
    C.FColorOrder = ColorOrder;
    C.FInvert = Invert;
    C.FChipIndex = ChipIndex;
    C.FGamma = Gamma;
    C.FChipKey = ChipKey;
    C.FExpanded = Expanded;
    C.FShowChip = ShowChip;
    C.FModeByte = ModeByte;
    C.FChannelMode = ChannelMode;
    C.FCopyDirection = CopyDirection;
    C.FPortParam1 = PortParam1;
    C.FPortParam2 = PortParam2;
    C.FPortParam3 = PortParam3;
    C.FPortParam4 = PortParam4;
    C.FBrightness = Brightness;
    C.FCaption = Caption;
    C.FName = Name;
    C.FExactSampling = ExactSampling;
}

// ------------------------------------------------------------------- helpers

uint8_t PortPixelsModel(uint8_t Code, int32_t Pixels)
{
    // Above 512 lamps a 512-lamp model becomes its 1024-lamp twin, and at 512 or fewer the
    // reverse. By the model table, 3/5 and 11/16 are the four-port pairs, and 14/6 and 15/17 the
    // eight-port pairs. Example: code 3 with 700 lamps gives 5, and 5 with 300 lamps gives 3;
    // every other code comes back unchanged.
    if (Pixels > 512) {
        switch (Code) {
        case 3: return 5;
        case 11: return 16;
        case 14: return 6;
        case 15: return 17;
        default: return Code;
        }
    }
    switch (Code) {
    case 5: return 3;
    case 6: return 14;
    case 16: return 11;
    case 17: return 15;
    default: return Code;
    }
}

namespace {

// A port's name is the language string for SPortInfo followed by its number.
std::string PortName(int32_t Number) { return LangStr(SPortInfo) + IntToStr(Number); }

}  // namespace

// ---------------------------------------------------------- TCustomSDControl

TCustomSDControl::TCustomSDControl() : FComs(std::make_unique<TComs>())
{
    // FClassKind 1 marks the stored record as an SD controller.
    FClassKind = 1;
    FVersion = 1;
}

TCustomSDControl::~TCustomSDControl() = default;

void TCustomSDControl::SetControlType(uint8_t Code)
{
    TLEDControl::SetControlType(Code);
    // The base records the code first; then the model decides the ports. A master or a portless
    // model creates none, while code 6, for example, creates 8 ports of 1024 lamps.
    const TControllerModel& model = ControllerModel(Code);
    if (!model.Master && model.Ports > 0)
        FComs->CreatePorts(model.Ports, model.Pixels, this);
}

void TCustomSDControl::EncodeFrame(const TFrameData& Frame, TStream& Stream)
{
    // All ports encode first, then all buffers are written in port order.
    FComs->EncodeFrame(Frame);
    FComs->WriteBuffers(Stream);
}

void TCustomSDControl::EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                      const TIntegerArray& Extra, TStream& Stream)
{
    // Unlike EncodeFrame, each port encodes and writes its buffer before the next port starts.
    for (TCom* c : FComs->Ports()) {
        c->EncodeSections(Frames, Kinds, Extra);
        c->WriteBuffer(Stream);
    }
}

void TCustomSDControl::EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                           const TIntegerArray& Extra, TStream& Stream)
{
    for (TCom* c : FComs->Ports()) {
        // The controller's exact-sampling flag is copied onto each port just before it encodes, so
        // the port uses the controller's current setting.
        c->FExactSampling = FExactSampling;
        c->EncodeSectionsExact(Bitmaps, Kinds, Extra);
        c->WriteBuffer(Stream);
    }
}

TCom* TCustomSDControl::SelectedCom()
{
    // The first selected port in output order wins; nullptr when none is selected.
    for (TCom* c : FComs->Ports())
        if (c->FSelected)
            return c;
    return nullptr;
}

void TCustomSDControl::ClearSelection() { FComs->ClearSelection(); }

void TCustomSDControl::ClearBuffers() { FComs->ClearBuffers(); }

TComList* TCustomSDControl::GetComs() { return FComs->List(); }

void TCustomSDControl::SaveToStream(TStream& Stream)
{
    TLEDControl::SaveToStream(Stream);
    // After the base part the record holds the stored port count, then the number of port records,
    // then each record; LoadFromStream reads them in the same order.
    Stream.WriteInt32(FComs->FPortCount);
    Stream.WriteInt32(FComs->Count());
    for (const TCom* c : FComs->Ports())
        c->SaveToStream(Stream);
}

void TCustomSDControl::LoadFromStream(TStream& Stream)
{
    // The settings are captured first and new ports are read into a local list. A throw anywhere
    // while reading restores the settings, the unique_ptrs free the half-read ports, and the
    // existing port list is never touched.
    const TLEDControlState before = TLEDControlState::Capture(*this);
    int32_t portCount = 0;
    std::vector<std::unique_ptr<TCom>> ports;
    try {
        TLEDControl::LoadFromStream(Stream);
        portCount = Stream.ReadInt32();
        const int32_t n = Stream.ReadCount(INT32_MAX, MinPortRecordBytes);
        for (int32_t i = 0; i < n; ++i) {
            auto c = std::make_unique<TCom>();
            c->LoadFromStream(Stream);
            ports.push_back(std::move(c));
        }
    } catch (...) {
        before.Restore(*this);
        throw;
    }
    // Nothing on the port list changes until every record has been read.
    FComs->FPortCount = portCount;
    int32_t number = 0;
    // The loaded ports are numbered from 1 within this load and linked to this controller. Each is
    // handed to the list, which takes it over through release.
    for (auto& c : ports) {
        c->FName = PortName(++number);
        c->FOwner = this;
        FComs->Add(c.release());
    }
}

void TCustomSDControl::SetColorOrder(int32_t Value)
{
    // Each setter below stores the value through the base setter and then copies it onto every
    // present port, keeping the ports in step with the controller.
    TLEDControl::SetColorOrder(Value);
    for (TCom* c : FComs->Ports())
        c->FColorOrder = Value;
}

void TCustomSDControl::SetInvert(bool Value)
{
    TLEDControl::SetInvert(Value);
    for (TCom* c : FComs->Ports())
        c->FInvert = Value;
}

void TCustomSDControl::SetGamma(bool Value)
{
    TLEDControl::SetGamma(Value);
    for (TCom* c : FComs->Ports())
        c->FGamma = Value;
}

void TCustomSDControl::SetCopyDirection(uint8_t Value)
{
    TLEDControl::SetCopyDirection(Value);
    for (TCom* c : FComs->Ports())
        c->FCopyDirection = Value;
}

void TCustomSDControl::SetPortParam1(int32_t Value)
{
    TLEDControl::SetPortParam1(Value);
    for (TCom* c : FComs->Ports())
        c->FPortParam1 = Value;
}

void TCustomSDControl::SetPortParam2(int32_t Value)
{
    TLEDControl::SetPortParam2(Value);
    for (TCom* c : FComs->Ports())
        c->FPortParam2 = Value;
}

void TCustomSDControl::SetPortParam3(int32_t Value)
{
    TLEDControl::SetPortParam3(Value);
    for (TCom* c : FComs->Ports())
        c->FPortParam3 = Value;
}

void TCustomSDControl::SetPortParam4(uint8_t Value)
{
    TLEDControl::SetPortParam4(Value);
    for (TCom* c : FComs->Ports())
        c->FPortParam4 = Value;
}

void TCustomSDControl::SetBrightness(uint8_t Value)
{
    TLEDControl::SetBrightness(Value);
    for (TCom* c : FComs->Ports())
        c->FBrightness = Value;
}

void TCustomSDControl::SetModeByte(uint8_t Value)
{
    TLEDControl::SetModeByte(Value);
    for (TCom* c : FComs->Ports())
        c->FModeByte = Value;
}

void TCustomSDControl::SetChannelMode(uint8_t Value)
{
    TLEDControl::SetChannelMode(Value);
    for (TCom* c : FComs->Ports())
        c->FChannelMode = Value;
}

void TCustomSDControl::SetPortPixels(int32_t Pixels)
{
    // Example: a model-3 controller set to 1000 lamps becomes model 5. The code is assigned
    // directly, not through SetControlType, so no ports are created; each existing port's capacity
    // is resized instead.
    FComs->FPixelsPerPort = Pixels;
    FControlType = PortPixelsModel(FControlType, Pixels);
    UpdateCaption();
    for (TCom* c : FComs->Ports())
        c->SetPixelCapacity(Pixels);
}

void TCustomSDControl::RenamePorts()
{
    // Renumbers from 1 in the list's present order.
    int32_t number = 0;
    for (TCom* c : FComs->Ports())
        c->FName = PortName(++number);
}

void TCustomSDControl::SetLayout(int32_t Ports, int32_t Pixels, bool Alternative)
{
    // Port counts round up to 1, 4 or 8, and lengths to 512 or 1024. Anything outside 1..8 ports
    // or 1..1024 lamps leaves the controller unchanged. Example: 3 ports of 700 lamps gives 4
    // ports of 1024, model 16 with Alternative and model 5 without.
    int32_t ports = 0;
    if (Ports >= 5 && Ports <= 8)
        ports = 8;
    else if (Ports >= 2 && Ports <= 4)
        ports = 4;
    else if (Ports == 1)
        ports = 1;
    int32_t length = 0;
    if (Pixels >= 513 && Pixels <= 1024)
        length = 1024;
    else if (Pixels >= 1 && Pixels <= 512)
        length = 512;
    if (ports == 0 || length == 0)
        return;

    uint8_t model = 0;
    if (length == 512) {
        // One port of up to 512 lamps has no model of its own.
        if (ports == 1)
            return;
        model = ports == 4 ? 11 : 15;
    } else if (ports == 1) {
        model = 2;
        ports = 2;
    } else if (ports == 4) {
        model = Alternative ? 16 : 5;
    } else {
        model = 6;
    }
    // The base SetControlType is called so the override does not create the model's ports; they
    // are created once, below, with the rounded count and length.
    TLEDControl::SetControlType(model);
    UpdateCaption();
    FComs->CreatePorts(ports, length, this);
}

void TCustomSDControl::TakeOver(TCustomSDControl& Source)
{
    // Taking over from itself would swap its own ports away and then clear them.
    if (&Source == this)
        return;
    // Source's settings, caption and name are copied onto this controller through the captured
    // state.
    TLEDControlState::Capture(Source).Restore(*this);
    // After the swap this controller holds Source's ports and Source holds the old ones, which
    // Clear then empties. The moved ports are given this controller as their owner.
    std::swap(FComs, Source.FComs);
    Source.FComs->Clear();
    for (TCom* c : FComs->Ports())
        c->FOwner = this;
}

}  // namespace glimora
