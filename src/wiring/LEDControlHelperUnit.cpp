/*
 * Keeps the wiring model: the controllers it owns, a flat list of all their ports in FComs, and
 * layout settings kept in a size-prefixed blob ahead of the controllers. FComs is derived by
 * RebuildComs and must be rebuilt after any change to the controller list; controllers hooked
 * through Hook call it themselves when they report a change. LoadFromStream reads the settings and
 * every controller into new objects before Clear swaps them in, so a failed read leaves the model
 * as it was. Watchers from Watch are told of a controller before it is deleted, or with null when
 * all go. Pin map, chip, order, resize and crop operations fan out to every controller or to every
 * lamp in FComs.
 */
#include "wiring/LEDControlHelperUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "data/frames/StreamDecorators.h"
#include "wiring/BlobFields.h"
#include "wiring/ChipTableUnit.h"

namespace glimora {

namespace {

// ChannelOrderIndex searches all nine names; ChannelOrderName gives back only the first six.
constexpr const char* ChannelOrderNames[] = {"R1G1B1", "R1B1G1", "G1R1B1",   "G1B1R1",    "B1R1G1",
                                             "B1G1R1", "R1G1B1W1", "R1G1B1Y1", "R1G1B1W1Y1"};

// The change report a controller gets from the model it was added to.
struct TRootHook {
    // Not owned; DetachAll recognises the hooks of this helper by comparing this pointer.
    TLEDControlHelper* Root;
    void operator()(TLEDControl*) const { Root->RebuildComs(); }
};

// ---------------------------------------------------------------- pin text

// The pin text is stored as UTF-16 code units. A unit that is half of a
// broken surrogate pair keeps its own three-byte form inside the string, so
// whatever units were stored are written back unchanged.
std::string UnitsToText(const std::u16string& Units)
{
    std::string out;
    out.reserve(Units.size());
    for (size_t i = 0; i < Units.size(); ++i) {
        uint32_t u = Units[i];
        // A high unit is joined only with a following low unit: D83D DE00 gives code point 0x1F600
        // and four bytes.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
            uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(Units[i + 1]) - 0xDC00);
            ++i;
            out += char(0xF0 | cp >> 18);
            out += char(0x80 | (cp >> 12 & 0x3F));
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::u16string TextToUnits(std::string_view Text)
{
    std::u16string out;
    out.reserve(Text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
    const size_t n = Text.size();
    // True only for a byte still inside the text and of the form 10xxxxxx.
    auto cont = [&](size_t at) { return at < n && (s[at] & 0xC0) == 0x80; };
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        // Lead bytes C0 and C1 are excluded, as they can only start overlong two-byte forms.
        if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            out += char16_t((b & 0x1F) << 6 | (s[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            uint32_t cp = uint32_t(b & 0x0F) << 12 | uint32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            // Overlong three-byte forms fall through to '?'; ED A0 80, which UnitsToText writes
            // for a lone D800, passes this check and decodes back to D800, so such units
            // round-trip.
            if (cp >= 0x800) {
                out += char16_t(cp);
                i += 3;
                continue;
            }
        }
        if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            uint32_t cp = uint32_t(b & 0x07) << 18 | uint32_t(s[i + 1] & 0x3F) << 12 | uint32_t(s[i + 2] & 0x3F) << 6 |
                          (s[i + 3] & 0x3F);
            // A four-byte form is split into a surrogate pair; one below 0x10000 or above 0x10FFFF
            // is refused.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                cp -= 0x10000;
                out += char16_t(0xD800 + (cp >> 10));
                out += char16_t(0xDC00 + (cp & 0x3FF));
                i += 4;
                continue;
            }
        }
        // Each byte that starts no accepted sequence becomes one '?', and decoding resumes at the
        // next byte.
        out += u'?';
        ++i;
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------------ settings

bool LampGridFits(int64_t Width, int64_t Height)
{
    // A negative side counts as 0 and so always fits; the product is compared only after both
    // sides have passed their own limit.
    Width = std::max<int64_t>(Width, 0);
    Height = std::max<int64_t>(Height, 0);
    return Width <= MaxLampGridSide && Height <= MaxLampGridSide && Width * Height <= MaxLampGridCells;
}

void CheckLampGrid(int64_t Width, int64_t Height)
{
    if (!LampGridFits(Width, Height))
        throw EReadError(SLampGridTooLarge, "A lamp grid of %d x %d cells is larger than any layout", {Width, Height});
}

// A staging copy of every stored field, so a read can fail halfway without touching the helper.
struct TLEDControlHelper::TSettings {
    float HorzSpacing;
    float VertSpacing;
    int32_t GridHeight;
    int32_t GridWidth;
    int32_t Reserved;
    int32_t OriginalHeight;
    int32_t OriginalWidth;
    int32_t ChannelOrderIndex;
    std::string PinText;
    bool ChipsFromEditor;
    uint8_t ReservedByte;
    bool HasIP;
    std::string IPText;
    TChannelRecord Channels[3];
    float DisplayScale;
    bool PinSetsRead;  // a blob was there, so its pin sets replace the present ones
    TRGBDatas PinSets;
};

TLEDControlHelper::TSettings TLEDControlHelper::CaptureSettings() const
{
    // Starts from the present values, so a blob that ends early leaves the fields it lacks as they
    // were.
    TSettings s{FHorzSpacing,    FVertSpacing,       FGridHeight, FGridWidth,   FReserved,
                FOriginalHeight, FOriginalWidth,     FChannelOrderIndex, FPinText, FChipsFromEditor,
                FReservedByte,   FHasIP,             FIPText,     {FChannels[0], FChannels[1], FChannels[2]},
                FDisplayScale,   false, {}};
    return s;
}

void TLEDControlHelper::ApplySettings(TSettings&& s)
{
    FHorzSpacing = s.HorzSpacing;
    FVertSpacing = s.VertSpacing;
    FGridHeight = s.GridHeight;
    FGridWidth = s.GridWidth;
    FReserved = s.Reserved;
    FOriginalHeight = s.OriginalHeight;
    FOriginalWidth = s.OriginalWidth;
    FChannelOrderIndex = s.ChannelOrderIndex;
    FPinText = std::move(s.PinText);
    FChipsFromEditor = s.ChipsFromEditor;
    FReservedByte = s.ReservedByte;
    FHasIP = s.HasIP;
    FIPText = std::move(s.IPText);
    std::copy(s.Channels, s.Channels + 3, FChannels);
    FDisplayScale = s.DisplayScale;
    // Pin sets change only when a blob was read; a size-0 blob leaves them.
    if (s.PinSetsRead)
        FPinSets = std::move(s.PinSets);
}

void TLEDControlHelper::ReadSettings(TStream& Stream, TSettings& s)
{
    // A size of 0 means no blob, and s stays as the caller prepared it.
    const int32_t size = Stream.ReadInt32();
    if (size == 0)
        return;
    // Checked against the bytes left before the blob is allocated, so a damaged size cannot ask
    // for more memory than the stream holds.
    if (size < 0 || size > Stream.Remaining())
        throw EReadError(Format("Wiring settings of %d bytes do not fit the stream", {size}));
    TMemoryStream blob;
    blob.SetSize(size);
    Stream.ReadBuffer(blob.Memory(), size);

    Take(blob, s.HorzSpacing);
    Take(blob, s.VertSpacing);
    Take(blob, s.GridHeight);
    Take(blob, s.GridWidth);
    Take(blob, s.Reserved);
    Take(blob, s.OriginalHeight);
    Take(blob, s.OriginalWidth);
    Take(blob, s.ChannelOrderIndex);
    // Refused before anything is sized by it: every reader of a layout
    // allocates the grid it states.
    CheckLampGrid(s.GridWidth, s.GridHeight);
    CheckLampGrid(s.OriginalWidth, s.OriginalHeight);
    // Fewer than 4 bytes left ends the blob at once, and every later Take then reads nothing and
    // keeps its value.
    if (blob.Remaining() >= 4) {
        const int32_t units = blob.ReadInt32();
        // Each unit takes 2 bytes: a count of 5 needs 10 bytes left, otherwise the read is
        // refused.
        if (units < 0 || int64_t(units) * 2 > blob.Remaining())
            throw EReadError(Format("Pin text of %d characters runs past the end of the wiring settings", {units}));
        std::u16string text(size_t(units), u'\0');
        blob.ReadBuffer(text.data(), int64_t(units) * 2);
        s.PinText = UnitsToText(text);
    } else {
        blob.Seek(0, soEnd);
    }
    TakeBool(blob, s.ChipsFromEditor);
    Take(blob, s.ReservedByte);
    if (blob.Remaining() >= 1) {
        s.HasIP = blob.ReadBool();
        uint8_t ip[4] = {};
        if (s.HasIP)
            blob.Read(ip, 4);
        s.IPText = s.HasIP ? IPToStr(ip) : std::string();
    }
    // Stored as all three Factors, then all three Limits, then all three Values, the same order
    // SaveSettings writes.
    for (TChannelRecord& c : s.Channels)
        Take(blob, c.Factor);
    for (TChannelRecord& c : s.Channels)
        Take(blob, c.Limit);
    for (TChannelRecord& c : s.Channels)
        Take(blob, c.Value);
    // A blob too short to hold a scale gives 1.0 rather than the present scale.
    s.DisplayScale = 1.0f;
    Take(blob, s.DisplayScale);

    // The pin sets end the blob; with none there is nothing at all.
    s.PinSets.LoadFromStream(blob);
    s.PinSetsRead = true;
}

void TLEDControlHelper::SaveSettings(TStream& Stream)
{
    TMemoryStream blob;
    blob.WriteSingle(FHorzSpacing);
    blob.WriteSingle(FVertSpacing);
    blob.WriteInt32(FGridHeight);
    blob.WriteInt32(FGridWidth);
    blob.WriteInt32(FReserved);
    blob.WriteInt32(FOriginalHeight);
    blob.WriteInt32(FOriginalWidth);
    blob.WriteInt32(FChannelOrderIndex);
    // Stored as UTF-16 units after a unit count; bytes that are no valid UTF-8 are saved as '?'.
    const std::u16string text = TextToUnits(FPinText);
    // Bounds the count so that count × 2 bytes still fits the int32 the blob's size is stored in.
    if (text.size() > size_t(INT32_MAX / 2))
        throw EWriteError("Pin text is too long to store");
    blob.WriteInt32(int32_t(text.size()));
    blob.WriteBuffer(text.data(), int64_t(text.size()) * 2);
    blob.WriteBool(FChipsFromEditor);
    blob.WriteByte(FReservedByte);
    blob.WriteBool(FHasIP);
    if (FHasIP) {
        uint8_t ip[4];
        StrToIP(FIPText, ip);
        blob.WriteBuffer(ip, 4);
    }
    for (const TChannelRecord& c : FChannels)
        blob.WriteSingle(c.Factor);
    for (const TChannelRecord& c : FChannels)
        blob.WriteByte(c.Limit);
    for (const TChannelRecord& c : FChannels)
        blob.WriteUInt16(c.Value);
    blob.WriteSingle(FDisplayScale);
    FPinSets.SaveToStream(blob);
    if (blob.Size() > INT32_MAX)
        throw EWriteError("Wiring settings are too large to store");
    // Size first, then the bytes: the form ReadSettings expects.
    Stream.WriteInt32(int32_t(blob.Size()));
    Stream.WriteBuffer(blob.Memory(), blob.Size());
}

void TLEDControlHelper::LoadSettings(TStream& Stream)
{
    // Unlike LoadFromStream, fields a short blob lacks keep the present channel order, pin text
    // and scale.
    TSettings s = CaptureSettings();
    ReadSettings(Stream, s);
    ApplySettings(std::move(s));
}

// -------------------------------------------------------------------- stream

void TLEDControlHelper::SaveToStream(TStream& Stream)
{
    SaveSettings(Stream);
    Stream.WriteInt32(ControllerCount());
    for (TLEDControl* c : FControllers)
        c->SaveToStream(Stream);
}

void TLEDControlHelper::LoadFromStream(TStream& Stream)
{
    // Everything is read into new objects first; the model changes only once
    // the whole stream has been read.
    TSettings s = CaptureSettings();
    // A loaded model starts from channel order 0, empty pin text and scale 1 for fields a short
    // blob lacks, not from the present model.
    s.ChannelOrderIndex = 0;
    s.PinText.clear();
    s.DisplayScale = 1.0f;
    ReadSettings(Stream, s);

    const int32_t n = Stream.ReadCount(INT32_MAX, MinControllerRecordBytes);
    std::vector<std::unique_ptr<TLEDControl>> loaded;
    for (int32_t i = 0; i < n; ++i)
        loaded.push_back(ReadController(Stream, i));

    Clear();
    // After Clear, so the settings read replace the ones Clear reset.
    ApplySettings(std::move(s));
    for (auto& c : loaded) {
        // Hooked before FComs is built, so later changes to these controllers rebuild it.
        Hook(c.get());
        FControllers.push_back(c.release());
    }
    RebuildComs();
    // Ports are renamed and lamps fitted to the grid only when controllers were loaded.
    if (n > 0) {
        RenamePorts();
        FitExactPositions();
    }
}

std::unique_ptr<TLEDControl> TLEDControlHelper::ReadController(TStream& Stream, int32_t Index)
{
    // Kind 1 is an SD controller, kind 3 a master; any other byte aborts the load.
    const uint8_t kind = Stream.ReadByte();
    std::unique_ptr<TLEDControl> c;
    if (kind == 1)
        c = std::make_unique<TSDControl>();
    else if (kind == 3)
        c = std::make_unique<TMasterControl>();
    else
        throw EReadError(Format("Unknown controller kind %d in the controller set", {int(kind)}));
    // Named by position before its record is read: index 0 is C1.
    c->FName = Format("C%d", {Index + 1});
    c->LoadFromStream(Stream);
    // The one-port model is stored as a plain SD controller; it gets its
    // own class back with everything it was stored with.
    if (kind == 1 && c->FControlType == 18) {
        auto one = std::make_unique<TSDRova18Control>();
        one->TakeOver(static_cast<TCustomSDControl&>(*c));
        c = std::move(one);
    }
    return c;
}

bool TLEDControlHelper::ControllerFollows(TStream& Stream)
{
    // The next free index is passed, so the trial controller is named as the one that would follow
    // the present ones.
    return ReadsWholeRecord(Stream, [&] { ReadController(Stream, ControllerCount()); });
}

// ------------------------------------------------------------------ watchers

struct TWiringWatch::TList {
    // Ids start at 1, so id 0 in a TWiringWatch means it watches nothing.
    uint64_t NextId = 1;
    std::vector<std::pair<uint64_t, std::function<void(TLEDControl*)>>> Items;
};

// The moved-from watch keeps id 0 and no list, so its own Reset removes nothing.
TWiringWatch::TWiringWatch(TWiringWatch&& Other) noexcept
    : FList(std::move(Other.FList)), FId(std::exchange(Other.FId, 0))
{
}

TWiringWatch& TWiringWatch::operator=(TWiringWatch&& Other) noexcept
{
    if (this != &Other) {
        // The present registration is dropped first, then Other's is taken over.
        Reset();
        FList = std::move(Other.FList);
        FId = std::exchange(Other.FId, 0);
    }
    return *this;
}

void TWiringWatch::Reset()
{
    // The list is held weakly: once the helper is gone, lock fails and Reset only clears the
    // fields.
    if (const std::shared_ptr<TList> list = FList.lock())
        std::erase_if(list->Items, [this](const auto& item) { return item.first == FId; });
    FList.reset();
    FId = 0;
}

TWiringWatch TLEDControlHelper::Watch(std::function<void(TLEDControl* Going)> Going)
{
    TWiringWatch watch;
    // An empty function gets an inactive watch and uses up no id.
    if (!Going)
        return watch;
    watch.FId = FWatchers->NextId++;
    FWatchers->Items.emplace_back(watch.FId, std::move(Going));
    watch.FList = FWatchers;
    return watch;
}

void TLEDControlHelper::TellWatchers(TLEDControl* Going)
{
    // A watcher may stop watching while it is told: the others are told from a copy.
    const auto items = FWatchers->Items;
    for (const auto& item : items)
        item.second(Going);
}

// --------------------------------------------------------------- controllers

TLEDControlHelper::TLEDControlHelper() : FWatchers(std::make_shared<TWiringWatch::TList>()) {}

TLEDControlHelper::~TLEDControlHelper()
{
    // Deletes every controller, telling watchers with null first.
    Clear();
}

TLEDControl* TLEDControlHelper::Controllers(int32_t Index) const
{
    if (Index < 0 || Index >= ControllerCount())
        TList::Error(Index);
    return FControllers[size_t(Index)];
}

int32_t TLEDControlHelper::IndexOfController(const TLEDControl* Controller) const
{
    auto it = std::find(FControllers.begin(), FControllers.end(), Controller);
    return it == FControllers.end() ? -1 : int32_t(it - FControllers.begin());
}

// Replaces any handler the controller had before.
void TLEDControlHelper::Hook(TLEDControl* Controller) { Controller->FOnChange = TRootHook{this}; }

void TLEDControlHelper::AddController(TLEDControl* Controller)
{
    if (Controller == nullptr)
        return;
    // Refused because the same pointer listed twice would be deleted twice by Clear.
    if (IndexOfController(Controller) >= 0)
        throw EInvalidOperation("The controller is already in the wiring model");
    FControllers.push_back(Controller);
    Hook(Controller);
    RebuildComs();
}

void TLEDControlHelper::InsertController(int32_t Index, TLEDControl* Controller)
{
    if (Controller == nullptr)
        return;
    // Index may equal the count, which appends.
    if (Index < 0 || Index > ControllerCount())
        TList::Error(Index);
    if (IndexOfController(Controller) >= 0)
        throw EInvalidOperation("The controller is already in the wiring model");
    FControllers.insert(FControllers.begin() + Index, Controller);
    RebuildComs();
}

void TLEDControlHelper::RemoveController(TLEDControl* Controller)
{
    auto it = std::find(FControllers.begin(), FControllers.end(), Controller);
    if (it != FControllers.end()) {
        // Watchers hear while the controller is still alive, before it is deleted.
        TellWatchers(Controller);
        FControllers.erase(it);
        // Its ports go with it: the flat list must not point at them meanwhile.
        FComs.clear();
        delete Controller;
    }
    // With no controllers left the whole model is reset, including pin text and scale; this also
    // runs for a pointer that was not in the list.
    if (FControllers.empty())
        Clear();
    RebuildComs();
}

void TLEDControlHelper::ExchangeControllers(TLEDControl* A, TLEDControl* B)
{
    const int32_t a = IndexOfController(A), b = IndexOfController(B);
    // If either pointer is not in the list the order stays as it is.
    if (a >= 0 && b >= 0)
        std::swap(FControllers[size_t(a)], FControllers[size_t(b)]);
    RebuildComs();
}

void TLEDControlHelper::Clear()
{
    TellWatchers(nullptr);
    // Cleared before the deletes so it never points at freed ports.
    FComs.clear();
    std::vector<TLEDControl*> controllers;
    // Swapped out first, so the member list is already empty while controllers are deleted.
    controllers.swap(FControllers);
    for (TLEDControl* c : controllers) {
        // A master reports its last changes while it goes; nobody listens now.
        c->FOnChange = nullptr;
        delete c;
    }
    // Spacing and grid sizes are not reset here.
    FChannelOrderIndex = 0;
    SetPinText("");
    FDisplayScale = 1.0f;
    FPinSets.Clear();
}

void TLEDControlHelper::DetachAll()
{
    TellWatchers(nullptr);
    for (TLEDControl* c : FControllers) {
        // Only hooks pointing at this helper are removed, so a controller hooked into another
        // model keeps its handler; the controllers themselves are not deleted, and pin sets and
        // scale are kept.
        const TRootHook* hook = c->FOnChange.target<TRootHook>();
        if (hook != nullptr && hook->Root == this)
            c->FOnChange = nullptr;
    }
    FControllers.clear();
    FComs.clear();
    FChannelOrderIndex = 0;
    SetPinText("");
}

void TLEDControlHelper::RebuildComs()
{
    // Collects each controller's ports in controller order; a controller with no port list adds
    // nothing.
    FComs.clear();
    for (TLEDControl* c : FControllers)
        if (TComList* ports = c->GetComs())
            FComs.insert(FComs.end(), ports->begin(), ports->end());
}

// ------------------------------------------------------------------- queries

TCom* TLEDControlHelper::SelectedCom()
{
    for (TCom* c : FComs)
        if (c->FSelected)
            return c;
    if (FComs.empty())
        return nullptr;
    // With none selected, the first port is marked selected, so this query changes the model.
    FComs.front()->FSelected = true;
    return FComs.front();
}

bool TLEDControlHelper::IsEmpty() const
{
    // True also when there are no ports.
    return std::all_of(FComs.begin(), FComs.end(), [](const TCom* c) { return c->Count() == 0; });
}

int32_t TLEDControlHelper::PointCount()
{
    // Rebuilt first, so the count follows controller changes that were not reported.
    RebuildComs();
    int64_t n = 0;
    for (const TCom* c : FComs)
        n += c->Count();
    // Summed in 64 bits and capped at INT32_MAX.
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

bool TLEDControlHelper::PortsFit(int32_t N)
{
    RebuildComs();
    return std::all_of(FComs.begin(), FComs.end(), [N](const TCom* c) { return c->Count() <= N; });
}

namespace {

int32_t StateOf(int64_t Have, int64_t Total)
{
    // 0 means none, 1 some, 2 all; Have 0 gives 0 even when Total is 0 too.
    if (Have == 0)
        return 0;
    return Have == Total ? 2 : 1;
}

}  // namespace

int32_t TLEDControlHelper::ChipState() const
{
    int64_t have = 0, total = 0;
    for (TLEDControl* c : FControllers) {
        // A master counts each sub-controller, not itself: a master with 3 subs, 2 of them with
        // chips, plus a plain controller with a chip give 3 of 4, state 1.
        if (auto* m = dynamic_cast<TMasterControl*>(c)) {
            for (int32_t i = 0; i < m->SubCount(); ++i, ++total)
                have += m->Subs(i)->HasChip();
        } else {
            have += c->HasChip();
            ++total;
        }
    }
    return StateOf(have, total);
}

int32_t TLEDControlHelper::PortOrderState() const
{
    int64_t have = 0;
    // A colour order of 0 counts as not set.
    for (const TCom* c : FComs)
        have += c->FColorOrder != 0;
    return StateOf(have, int64_t(FComs.size()));
}

int64_t TLEDControlHelper::LastChipKey() const
{
    if (FControllers.empty())
        return 0;
    TLEDControl* last = FControllers.back();
    if (auto* m = dynamic_cast<TMasterControl*>(last))
        return m->SubCount() > 0 ? m->Subs(m->SubCount() - 1)->FChipKey : 0;
    return last->FChipKey;
}

std::string TLEDControlHelper::ChipName() const
{
    if (FControllers.empty())
        return std::string();
    TLEDControl* first = FControllers.front();
    // Only the first controller is asked; when its own key names no chip, a master falls back to
    // its first sub.
    std::string name = ChipNameOfKey(first->FChipKey);
    if (name.empty())
        if (auto* m = dynamic_cast<TMasterControl*>(first); m != nullptr && m->SubCount() > 0)
            name = ChipNameOfKey(m->Subs(0)->FChipKey);
    return name;
}

std::unique_ptr<std::vector<std::string>> TLEDControlHelper::PortLabels() const
{
    // Null, not an empty list, when there are no controllers.
    if (FControllers.empty())
        return nullptr;
    auto labels = std::make_unique<std::vector<std::string>>();
    for (int32_t c = 0; c < ControllerCount(); ++c) {
        TLEDControl* control = FControllers[size_t(c)];
        if (auto* m = dynamic_cast<TMasterControl*>(control)) {
            // Sub numbers start at 0 for type 8 masters and at 1 for others: the second port of
            // the first sub of controller 1 reads C1-0-P2 on type 8 and C1-1-P2 otherwise.
            const int32_t first = m->FControlType == 8 ? 0 : 1;
            for (int32_t s = 0; s < m->SubCount(); ++s) {
                const TComList* ports = m->Subs(s)->GetComs();
                for (size_t p = 0; p < ports->size(); ++p)
                    labels->push_back(Format("C%d-%d-P%d", {c + 1, s + first, int64_t(p) + 1}));
            }
        } else if (const TComList* ports = control->GetComs()) {
            for (size_t p = 0; p < ports->size(); ++p)
                labels->push_back(Format("C%d-P%d", {c + 1, int64_t(p) + 1}));
        }
    }
    return labels;
}

int32_t TLEDControlHelper::ChannelOrderIndex(std::string_view Name)
{
    for (int32_t i = 0; i < int32_t(std::size(ChannelOrderNames)); ++i)
        if (Name == ChannelOrderNames[i])
            return i;
    return -1;
}

std::string TLEDControlHelper::ChannelOrderName(int32_t Index)
{
    // Only the six three-channel orders have a name here.
    if (Index < 0 || Index > 5)
        return std::string();
    return ChannelOrderNames[Index];
}

// --------------------------------------------- passed on to every controller

void TLEDControlHelper::SetPortPixels(int32_t N)
{
    for (TLEDControl* c : FControllers)
        c->SetPortPixels(N);
}

void TLEDControlHelper::RenamePorts()
{
    for (TLEDControl* c : FControllers)
        c->RenamePorts();
}

void TLEDControlHelper::ClearBuffers()
{
    for (TLEDControl* c : FControllers)
        c->ClearBuffers();
}

void TLEDControlHelper::SnapToSpacing(float A, float B)
{
    for (TLEDControl* c : FControllers)
        c->SnapToSpacing(A, B);
}

void TLEDControlHelper::SetChipKeyAll(int64_t Key)
{
    for (TLEDControl* c : FControllers) {
        // -1 hides the chip and sets key 0, the no-chip key.
        if (Key == -1) {
            c->SetShowChip(false);
            c->SetChipKey(0);
        } else {
            c->SetChipKey(Key);
        }
    }
}

void TLEDControlHelper::ApplyOutputSettings(bool Invert, int32_t ChannelOrder, bool Gamma, int64_t ChipKey)
{
    for (TLEDControl* c : FControllers) {
        // ChipKey -1 keeps each controller's key; a negative ChannelOrder keeps each colour order,
        // and orders above 5 are sent as 0.
        if (ChipKey != -1)
            c->SetChipKey(ChipKey);
        c->SetInvert(Invert);
        if (ChannelOrder >= 0)
            c->SetColorOrder(ChannelOrder <= 5 ? ChannelOrder : 0);
        if (FChannelOrderIndex >= -1)
            FChannelOrderIndex = ChannelOrder;
        c->SetGamma(Gamma);
    }
}

void TLEDControlHelper::SetPinText(const std::string& Text)
{
    // Unchanged text returns early, so the map is not pushed to the controllers again.
    if (Text == FPinText)
        return;
    TIntegerArray map;
    // Empty text, "W1" and "Y1" give an empty map without parsing.
    if (!(Text.empty() || Text == "W1" || Text == "Y1"))
        map = ParsePinText(Text);
    FPinText = Text;
    SetPinMap(map);
}

void TLEDControlHelper::SetPinMap(const TIntegerArray& Map)
{
    FPinMap = Map;
    // Every controller gets the same map, and the helper keeps its own copy.
    for (TLEDControl* c : FControllers)
        c->SetPinMap(Map);
}

void TLEDControlHelper::SetPinMapValues(std::span<const int32_t> Values)
{
    SetPinMap(TIntegerArray(Values.begin(), Values.end()));
}

void TLEDControlHelper::SetSpacing(float Horizontal, float Vertical)
{
    FHorzSpacing = Horizontal;
    FVertSpacing = Vertical;
}

void TLEDControlHelper::SetGridSize(int32_t Width, int32_t Height, bool KeepOriginal)
{
    FGridWidth = Width;
    FGridHeight = Height;
    // Unless KeepOriginal, the original size follows the new one.
    if (!KeepOriginal)
        SetOriginalSize(Width, Height);
}

void TLEDControlHelper::SetOriginalSize(int32_t Width, int32_t Height)
{
    FOriginalWidth = Width;
    FOriginalHeight = Height;
}

namespace {

// (new - 1) / (old - 1), a size of 1 taken as it is. Without a present size
// there is nothing to scale from, and the axis keeps its positions.
double AxisFactor(int32_t New, int32_t Old)
{
    if (Old <= 0)
        return 1.0;
    // Positions count gaps, not cells: growing from 10 to 19 gives 18 / 9 = 2, so lamp 9 moves to
    // 18 while lamp 0 stays at 0. A size of 1 is divided as 1.
    const double n = New >= 2 ? double(New) - 1 : double(New);
    const double o = Old >= 2 ? double(Old) - 1 : double(Old);
    return n / o;
}

}  // namespace

void TLEDControlHelper::Resize(int32_t Width, int32_t Height, bool Exact)
{
    // A size of nothing (or less) is no grid to scale to.
    if (Width <= 0 || Height <= 0 || (Width == FGridWidth && Height == FGridHeight))
        return;
    const double fx = AxisFactor(Width, FGridWidth);
    const double fy = AxisFactor(Height, FGridHeight);
    // The smaller factor when either axis shrinks, the larger when both grow: factors 2 and 0.5
    // give 0.5, factors 2 and 1.5 give 2.
    double m = std::min(fx, fy);
    if (m >= 1.0)
        m = std::max(fx, fy);
    const float scale = float(double(FDisplayScale) * m);
    // The display scale changes only while the product stays below 1.1; otherwise it keeps its
    // value.
    if (double(FDisplayScale) * m < 1.1)
        FDisplayScale = scale;
    // The factors above were taken from the old grid, so it is replaced only now.
    SetGridSize(Width, Height, false);
    for (TCom* c : FComs)
        for (int i = 0; i < c->Count(); ++i) {
            TLnfData* p = c->Lamps(i);
            // Each axis uses its own factor, not m.
            p->SetPosition(float(double(p->FExactX) * fx), float(double(p->FExactY) * fy), Exact);
        }
}

void TLEDControlHelper::Crop(int32_t Width, int32_t Height)
{
    // A crop to nothing (or less) would throw every lamp away.
    if (Width <= 0 || Height <= 0 || (Width == FGridWidth && Height == FGridHeight))
        return;
    SetGridSize(Width, Height, false);
    for (TCom* c : FComs)
        for (int i = c->Count() - 1; i >= 0; --i) {
            const TLnfData* p = c->Lamps(i);
            // Cells are zero-based: with width 5, cells at 5 or beyond are dropped.
            if (p->FCellX >= Width || p->FCellY >= Height)
                c->Delete(i);
        }
}

void TLEDControlHelper::FitExactPositions()
{
    bool any = false;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const TCom* c : FComs)
        for (int i = 0; i < c->Count(); ++i) {
            const TLnfData* p = c->Lamps(i);
            // The first lamp seeds all four bounds.
            if (!any) {
                minX = maxX = p->FExactX;
                minY = maxY = p->FExactY;
                any = true;
            }
            minX = std::min<double>(minX, p->FExactX);
            maxX = std::max<double>(maxX, p->FExactX);
            minY = std::min<double>(minY, p->FExactY);
            maxY = std::max<double>(maxY, p->FExactY);
        }
    // A grid of no size (or a negative one from a damaged file) has nothing
    // to fit into; dividing by it would mirror every lamp.
    if (!any || FGridWidth <= 0 || FGridHeight <= 0)
        return;
    const double spanX = maxX - minX, spanY = maxY - minY;
    // Fitted positions are kept as floats, so a layout fitted once may
    // overshoot its grid by their rounding; it counts as fitting, or every
    // load would shrink it again by a rounding step.
    const double slackX = std::max(std::abs(minX), std::abs(maxX)) * 0x1p-20;
    const double slackY = std::max(std::abs(minY), std::abs(maxY)) * 0x1p-20;
    if (!(FGridWidth + slackX < spanX || FGridHeight + slackY < spanY))
        return;
    // A span of 20 in a grid of 10 gives 2, halving every exact position; positions are divided,
    // not shifted, so the minimum does not move to 0.
    const double fx = spanX / FGridWidth, fy = spanY / FGridHeight;
    if (fx == 0 || fy == 0 || !std::isfinite(fx) || !std::isfinite(fy))
        return;
    for (TCom* c : FComs)
        for (int i = 0; i < c->Count(); ++i) {
            TLnfData* p = c->Lamps(i);
            p->FExactX = float(p->FExactX / fx);
            p->FExactY = float(p->FExactY / fy);
            // Display positions are kept at ten times the exact ones.
            p->FDisplayX = float(double(p->FExactX) * 10.0);
            p->FDisplayY = float(double(p->FExactY) * 10.0);
        }
}

// ------------------------------------------------------------------ pin text

TIntegerArray TLEDControlHelper::ParsePinText(std::string_view Text)
{
    std::vector<std::string> tokens;
    char prefix = 0;
    bool pending = false;
    std::string run;
    auto endRun = [&] {
        if (run.empty())
            return;
        if (pending) {
            tokens.push_back(prefix + run);
            pending = false;
        }
        run.clear();
    };
    // R, G, B, W, Y or a space starts a token whose digits follow, while X and M are tokens by
    // themselves: "R1G2X" gives R1, G2 and X, and a letter with no digits before the next one is
    // dropped.
    for (char ch : Text) {
        switch (ch) {
        case '\0': endRun(); break;
        case ' ':
        case 'R':
        case 'G':
        case 'B':
        case 'W':
        case 'Y':
            endRun();
            prefix = ch;
            pending = true;
            break;
        case 'X':
        case 'M':
            endRun();
            tokens.emplace_back(1, ch);
            break;
        default: run += ch; break;
        }
    }
    endRun();

    bool hasW = false, hasY = false;
    for (const std::string& t : tokens) {
        hasW = hasW || t.find('W') != std::string::npos;
        hasY = hasY || t.find('Y') != std::string::npos;
    }
    // W or Y in any token sets the channel count: 3 without them, 4 with one, 5 with both.
    const int64_t channels = hasW && hasY ? 5 : (hasW || hasY ? 4 : 3);

    // X and blank-prefixed tokens stay -1, M becomes -2.
    TIntegerArray map(tokens.size(), -1);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t.size() == 1) {
            if (t[0] == 'M')
                map[i] = -2;
            continue;
        }
        const int64_t n = StrToInt(std::string_view(t).substr(1));
        if (n < INT32_MIN || n > INT32_MAX)
            throw EConvertError("'" + t.substr(1) + "' is not a valid integer value");
        int64_t code;
        switch (t[0]) {
        case 'R': code = 0; break;
        case 'G': code = 1; break;
        case 'B': code = 2; break;
        case 'W': code = 3; break;
        // With four channels Y takes the fourth slot, code 3, as W would.
        case 'Y': code = channels == 4 ? 3 : 4; break;
        default: continue;  // a blank names no channel
        }
        // Entry is (pin − 1) × channels + channel: in a three-channel text B4 gives 3 × 3 + 2 =
        // 11.
        const int64_t entry = (n - 1) * channels + code;
        map[i] = int32_t(std::clamp<int64_t>(entry, INT32_MIN, INT32_MAX));
    }
    return map;
}

}  // namespace glimora
