// TMasterControl: a chain of sub-controllers under one networked controller.
#include <algorithm>

#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

// Formats the four bytes as dotted decimal, for example 192.168.1.20.
std::string IPToStr(const uint8_t IP[4]) { return Format("%d.%d.%d.%d", {IP[0], IP[1], IP[2], IP[3]}); }

// Splits on dots, trims each part and drops empty parts; only exactly four remaining parts are
// used, otherwise the result is all zeros. So "1..2.3.4" still yields 1,2,3,4, and a part of 300
// is stored as 44 by the uint8_t conversion.
void StrToIP(std::string_view Text, uint8_t IP[4])
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound is inclusive so that the text after the last dot is read as a part.
    while (start <= Text.size()) {
        size_t dot = Text.find('.', start);
        if (dot == std::string_view::npos)
            dot = Text.size();
        std::string part = Trim(Text.substr(start, dot - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = dot + 1;
    }
    uint8_t ip[4] = {};
    if (parts.size() == 4)
        for (size_t i = 0; i < 4; ++i)
            ip[i] = uint8_t(StrToInt(parts[i]));
    std::copy(ip, ip + 4, IP);
}

TMasterControl::TMasterControl()
{
    // LoadData reads the IP fields only when FVersion is 1.
    FClassKind = 3;
    FVersion = 1;
}

TMasterControl::~TMasterControl()
{
    // FSubs is emptied into a local before the deletes, and each sub's back link is cleared, so no
    // sub being destroyed can reach this master or its list.
    FAllComs.Clear();
    std::vector<TSDFenControl*> subs;
    subs.swap(FSubs);
    for (TSDFenControl* s : subs) {
        s->FMaster = nullptr;
        delete s;
    }
}

TSDFenControl* TMasterControl::Subs(int32_t Index) const
{
    // Out-of-range indices are reported through TList::Error before the vector is indexed.
    if (Index < 0 || Index >= SubCount())
        TList::Error(Index);
    return FSubs[size_t(Index)];
}

int32_t TMasterControl::IndexOfSub(const TSDFenControl* Sub) const
{
    auto it = std::find(FSubs.begin(), FSubs.end(), Sub);
    return it == FSubs.end() ? -1 : int32_t(it - FSubs.begin());
}

// Does not check for a duplicate or an earlier master; InsertSub is the path that first takes a
// sub out of another list.
void TMasterControl::AttachSub(TSDFenControl* Sub)
{
    Sub->FMaster = this;
    FSubs.push_back(Sub);
    RebuildComs();
}

void TMasterControl::DetachSub(TSDFenControl* Sub)
{
    // The back link is cleared only if it points here, even when the sub is not in this list; coms
    // are rebuilt only when something was removed.
    if (Sub->FMaster == this)
        Sub->FMaster = nullptr;
    auto it = std::find(FSubs.begin(), FSubs.end(), Sub);
    if (it == FSubs.end())
        return;
    FSubs.erase(it);
    RebuildComs();
}

void TMasterControl::RemoveSub(TSDFenControl* Sub)
{
    // Only subs held by this master are detached and deleted, since the master owns them.
    if (Sub == nullptr || IndexOfSub(Sub) < 0)
        return;
    DetachSub(Sub);
    delete Sub;
}

// The flattened com list follows sub order, so every change to FSubs must be followed by this
// rebuild.
void TMasterControl::RebuildComs()
{
    FAllComs.Clear();
    for (TSDFenControl* s : FSubs)
        FAllComs.AddRange(s->GetComs());
    DoChange();
}

void TMasterControl::ExchangeSubs(TSDFenControl* A, TSDFenControl* B)
{
    // The coms are rebuilt even when either sub is missing and nothing was swapped.
    const int32_t a = IndexOfSub(A), b = IndexOfSub(B);
    if (a >= 0 && b >= 0)
        std::swap(FSubs[size_t(a)], FSubs[size_t(b)]);
    RebuildComs();
}

void TMasterControl::InsertSub(TSDFenControl* Before, TSDFenControl* Sub)
{
    if (Before == nullptr || Sub == nullptr || Before == Sub || IndexOfSub(Before) < 0)
        return;
    // Out of whichever list holds it first, so that it is never in two.
    if (Sub->FMaster != nullptr && Sub->FMaster != this)
        Sub->FMaster->DetachSub(Sub);
    // The position of Before is looked up after Sub is erased, so the insert lands correctly. For
    // example, [A,B,C] inserting A before C gives [B,A,C].
    auto it = std::find(FSubs.begin(), FSubs.end(), Sub);
    if (it != FSubs.end())
        FSubs.erase(it);
    Sub->SetMasterLink(this);
    FSubs.insert(FSubs.begin() + IndexOfSub(Before), Sub);
    RebuildComs();
}

bool TMasterControl::IsFirstSub(const TSDFenControl* Sub) const
{
    // Only controllers of type 8 report a first sub.
    return !FSubs.empty() && FControlType == 8 && FSubs.front() == Sub;
}

void TMasterControl::SetSubLayout(int32_t Ports, int32_t Pixels)
{
    FSubPorts = Ports;
    FSubPixels = Pixels;
}

std::string TMasterControl::GetIPText() const { return FHasIP ? IPToStr(FIP) : std::string(); }

void TMasterControl::SetControlType(uint8_t Code)
{
    TLEDControl::SetControlType(Code);
    // Types 8, 9 and 10 set the sub limit; other types leave FMaxSubs as it was.
    if (Code == 8)
        FMaxSubs = 33;
    else if (Code == 9 || Code == 10)
        FMaxSubs = 20;
}

void TMasterControl::UpdateCaption()
{
    TLEDControl::UpdateCaption();
    if (FHasIP)
        FCaption = Format("%s [%s]", {FCaption, GetIPText()});
}

void TMasterControl::SaveData(TStream& Stream)
{
    // The field order here, flag, 4 IP bytes, then reserved byte, must match LoadData.
    TLEDControl::SaveData(Stream);
    Stream.WriteBool(FHasIP);
    Stream.WriteBuffer(FIP, 4);
    Stream.WriteByte(FReserved);
}

void TMasterControl::LoadData(TStream& Stream)
{
    TLEDControl::LoadData(Stream);
    if (FVersion != 1)
        return;
    // Fields cut short by the end of the blob take the bytes that are there.
    uint8_t hasIP = FHasIP ? 1 : 0;
    Stream.Read(&hasIP, 1);
    FHasIP = hasIP != 0;
    Stream.Read(FIP, 4);
    FReserved = 0;
    Stream.Read(&FReserved, 1);
}

void TMasterControl::SaveToStream(TStream& Stream)
{
    // Writes the base record, the limit, the count, then each sub record in order.
    TLEDControl::SaveToStream(Stream);
    Stream.WriteInt32(FMaxSubs);
    Stream.WriteInt32(SubCount());
    for (TSDFenControl* s : FSubs)
        s->SaveToStream(Stream);
}

void TMasterControl::LoadFromStream(TStream& Stream)
{
    // Everything is parsed into locals first; on any failure, the base state and the master's own
    // fields are restored, already-parsed subs are freed by their unique_ptrs, and the exception
    // is rethrown.
    const TLEDControlState before = TLEDControlState::Capture(*this);
    const bool hasIP = FHasIP;
    uint8_t ip[4];
    std::copy(FIP, FIP + 4, ip);
    const uint8_t reserved = FReserved;
    int32_t maxSubs = 0;
    std::vector<std::unique_ptr<TSDFenControl>> subs;
    try {
        TLEDControl::LoadFromStream(Stream);
        maxSubs = Stream.ReadInt32();
        const int32_t n = Stream.ReadCount(INT32_MAX, MinControllerRecordBytes);
        for (int32_t i = 1; i <= n; ++i) {
            auto s = std::make_unique<TSDFenControl>();
            Stream.ReadByte();  // always an SD record
            // Subs are named by their 1-based position in the stream.
            s->FName = IntToStr(i);
            s->LoadFromStream(Stream);
            subs.push_back(std::move(s));
        }
    } catch (...) {
        before.Restore(*this);
        FHasIP = hasIP;
        std::copy(ip, ip + 4, FIP);
        FReserved = reserved;
        throw;
    }
    FMaxSubs = maxSubs;
    for (auto& s : subs) {
        s->FMaster = this;
        // Ownership moves from the unique_ptrs to FSubs, whose raw pointers are deleted by the
        // destructor or RemoveSub.
        FSubs.push_back(s.release());
    }
    if (!subs.empty())
        RebuildComs();
}

void TMasterControl::WriteChipCodes(TStream& Stream)
{
    for (TSDFenControl* s : FSubs)
        s->WriteChipCodes(Stream);
    // For type 25, a 3-byte trailer follows, keyed on the first sub's type: 26 gives 0,2,0, 27
    // gives 1,4,0, and anything else gives zeros.
    if (FControlType == 25 && !FSubs.empty()) {
        uint8_t tail[3] = {0, 0, 0};
        if (FSubs.front()->FControlType == 26) {
            tail[1] = 2;
        } else if (FSubs.front()->FControlType == 27) {
            tail[0] = 1;
            tail[1] = 4;
        }
        Stream.WriteBuffer(tail, 3);
    }
}

bool TMasterControl::HasChip()
{
    // True for an empty list, since all_of holds vacuously.
    return std::all_of(FSubs.begin(), FSubs.end(), [](TSDFenControl* s) { return s->HasChip(); });
}

bool TMasterControl::HasColorOrder()
{
    return std::all_of(FSubs.begin(), FSubs.end(), [](TSDFenControl* s) { return s->HasColorOrder(); });
}

void TMasterControl::EncodeFrame(const TFrameData& Frame, TStream& Stream)
{
    for (TSDFenControl* s : FSubs)
        s->EncodeFrame(Frame, Stream);
}

void TMasterControl::EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                    const TIntegerArray& Extra, TStream& Stream)
{
    for (TSDFenControl* s : FSubs)
        s->EncodeSections(Frames, Kinds, Extra, Stream);
}

void TMasterControl::EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                         const TIntegerArray& Extra, TStream& Stream)
{
    for (TSDFenControl* s : FSubs) {
        // The master's sampling flag overrides each sub's own before the sub encodes.
        s->FExactSampling = FExactSampling;
        s->EncodeSectionsExact(Bitmaps, Kinds, Extra, Stream);
    }
}

void TMasterControl::SetExpanded(bool Value)
{
    // Returns early when unchanged, so subs are not touched at all.
    if (Value == FExpanded)
        return;
    FExpanded = Value;
    for (TSDFenControl* s : FSubs)
        s->SetExpanded(Value);
}

void TMasterControl::SetChipIndex(int32_t Value)
{
    TLEDControl::SetChipIndex(Value);
    for (TSDFenControl* s : FSubs)
        s->SetChipIndex(Value);
}

void TMasterControl::SetChipKey(int64_t Key)
{
    // Unlike the other setters, this stores the key directly rather than calling the base setter,
    // and refreshes the caption afterwards.
    FChipKey = Key;
    for (TSDFenControl* s : FSubs)
        s->SetChipKey(Key);
    UpdateCaption();
}

void TMasterControl::SetPinMap(const TIntegerArray& Map)
{
    TLEDControl::SetPinMap(Map);
    for (TSDFenControl* s : FSubs)
        s->SetPinMap(Map);
}

void TMasterControl::SnapToSpacing(float SpacingX, float SpacingY)
{
    TLEDControl::SnapToSpacing(SpacingX, SpacingY);
    for (TSDFenControl* s : FSubs)
        s->SnapToSpacing(SpacingX, SpacingY);
}

void TMasterControl::SetPortPixels(int32_t Pixels)
{
    for (TSDFenControl* s : FSubs)
        s->SetPortPixels(Pixels);
}

void TMasterControl::ClearSelection()
{
    for (TSDFenControl* s : FSubs)
        s->ClearSelection();
}

void TMasterControl::ClearBuffers()
{
    for (TSDFenControl* s : FSubs)
        s->ClearBuffers();
}

void TMasterControl::RenamePorts()
{
    for (TSDFenControl* s : FSubs)
        s->RenamePorts();
}

// Returns the list built by RebuildComs, so it lags behind any FSubs change made without a
// rebuild.
TComList* TMasterControl::GetComs() { return FAllComs.List(); }

// Each setter keeps the master's own field and then reaches every
// sub-controller, which passes it on to its ports.
#define GLIMORA_MASTER_SETTER(Name, Type)      \
    void TMasterControl::Name(Type Value)      \
    {                                          \
        TLEDControl::Name(Value);              \
        for (TSDFenControl* s : FSubs)         \
            s->Name(Value);                    \
    }

// Each setter updates the master first, then forwards the value to every sub in list order.
GLIMORA_MASTER_SETTER(SetColorOrder, int32_t)
GLIMORA_MASTER_SETTER(SetInvert, bool)
GLIMORA_MASTER_SETTER(SetGamma, bool)
GLIMORA_MASTER_SETTER(SetCopyDirection, uint8_t)
GLIMORA_MASTER_SETTER(SetPortParam1, int32_t)
GLIMORA_MASTER_SETTER(SetPortParam2, int32_t)
GLIMORA_MASTER_SETTER(SetPortParam3, int32_t)
GLIMORA_MASTER_SETTER(SetPortParam4, uint8_t)
GLIMORA_MASTER_SETTER(SetBrightness, uint8_t)
GLIMORA_MASTER_SETTER(SetModeByte, uint8_t)
GLIMORA_MASTER_SETTER(SetChannelMode, uint8_t)
GLIMORA_MASTER_SETTER(SetShowChip, bool)

#undef GLIMORA_MASTER_SETTER

}  // namespace glimora
