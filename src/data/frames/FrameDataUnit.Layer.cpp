#include <malloc.h>

#include <algorithm>
#include <array>

#include "data/codecs/IPFrameDataCompress.h"
#include "data/frames/FrameDataCompress.h"
#include "data/frames/FrameDataUnit.h"
#include "data/frames/StreamDecorators.h"
#include "platform/MemoryStatus.h"
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

// The smallest layer and section in a stream: version, header length, count.
constexpr int64_t kMinLayerBytes = 12;
constexpr int64_t kMinSectionBytes = 12;

template <class T>
void ReadIfPresent(TStream& Stream, T& Field)
{
    if (Stream.Remaining() >= int64_t(sizeof(T)))
        Field = Stream.ReadValue<T>();
}

// A count of items that each take at least MinBytes. No writer writes a
// negative count: one in a stream is damage, and reading it as "none" would
// pass a show without its frames off as whole.
int32_t ReadItemCount(TStream& Stream, int64_t MinBytes, const char* What)
{
    const int32_t n = Stream.ReadInt32();
    if (n < 0 || int64_t(n) * MinBytes > Stream.Remaining())
        throw EReadError(Format("Invalid %s count %d in layer stream", {What, n}));
    return n;
}

// Where a count before was lowered, a frame record or a section is read as
// a layer: its first words are no layer's version and header length. The one
// version there is, and the longest header, are what the writer writes; the
// shortest, of the oldest writer, holds the size alone.
void CheckLayerHeaderFields(TStream& Stream, uint32_t Version, int32_t Length)
{
    static const auto written = [] {
        TFrameDataLayer layer;
        TMemoryStream header;
        layer.WriteHeader(header);
        return std::make_pair(layer.Version, int32_t(header.Size() - 8));
    }();
    constexpr int32_t OldestHeaderBytes = 8;
    if (Version != written.first)
        throw EReadError(Format("Invalid layer version %d", {int64_t(Version)}));
    if (Length < OldestHeaderBytes || Length > written.second || Length > Stream.Remaining())
        throw EReadError(Format("Invalid layer header length %d", {Length}));
}

}  // namespace

// ------------------------------------------------------------ descriptors

TSectionInfo* TSectionInfo::Clone() const
{
    auto c = std::make_unique<TSectionInfo>();
    c->Code = Code;
    c->CompressType = CompressType;
    c->FrameCount = FrameCount;
    c->Sizes = Sizes;
    return c.release();
}

TLayerInfo::TLayerInfo() : Sections(std::make_unique<TKVObjectList>()) {}
TLayerInfo::~TLayerInfo() = default;
int TLayerInfo::Add(TSectionInfo* Info) { return Sections->Add(Info); }
TSectionInfo* TLayerInfo::Get(int Index) const { return static_cast<TSectionInfo*>(Sections->Get(Index)); }

TLayerInfo* TLayerInfo::Clone() const
{
    auto c = std::make_unique<TLayerInfo>();
    c->Value1 = Value1;
    c->Value2 = Value2;
    c->Value3 = Value3;
    c->Value4 = Value4;
    for (int i = 0; i < Sections->Count(); ++i)
        c->Add(Get(i) ? Get(i)->Clone() : nullptr);
    return c.release();
}

TLayersInfo::TLayersInfo() : Layers(std::make_unique<TKVObjectList>()) {}
TLayersInfo::~TLayersInfo() = default;
int TLayersInfo::Add(TLayerInfo* Info) { return Layers->Add(Info); }
TLayerInfo* TLayersInfo::Get(int Index) const { return static_cast<TLayerInfo*>(Layers->Get(Index)); }

TLayersInfo* TLayersInfo::Clone() const
{
    auto c = std::make_unique<TLayersInfo>();
    for (int i = 0; i < Layers->Count(); ++i)
        c->Add(Get(i) ? Get(i)->Clone() : nullptr);
    return c.release();
}

// ------------------------------------------------------------------- layer

TFrameDataLayer::TFrameDataLayer()
    : ChipData(std::make_unique<TChipDataSection>()), BlankFrame(std::make_unique<TFrameData>(Height, Width))
{
}

TFrameDataLayer::~TFrameDataLayer()
{
    BlankFrame.reset();
    ChipData->Clear();
    ChipData.reset();
}

void TFrameDataLayer::SetWidth(int32_t W)
{
    if (W != Width) {
        Width = W;
        BlankFrame->SetWidth(W);
    }
}

void TFrameDataLayer::SetHeight(int32_t H)
{
    if (H != Height) {
        Height = H;
        BlankFrame->SetHeight(H);
    }
}

void TFrameDataLayer::AssignSizeTo(TFrameDataLayer* Dest) const
{
    if (Dest == nullptr)
        return;
    Dest->SetHeight(Height);
    Dest->SetWidth(Width);
    Dest->CellHeight = CellHeight;
    Dest->CellWidth = CellWidth;
}

int TFrameDataLayer::AddSection(TSection* Section) { return Add(Section); }

void TFrameDataLayer::InsertSection(int Index, TSection* Section) { Insert(Index, Section); }

TSection* TFrameDataLayer::GetSection(int Index) const { return static_cast<TSection*>(Get(Index)); }

TSection* TFrameDataLayer::GetCurrentSection()
{
    for (int i = 0; i < Count(); ++i)
        if (TSection* s = GetSection(i); s != nullptr && s->Selected)
            return s;
    if (Count() == 0)
        return nullptr;
    TSection* first = GetSection(0);
    if (first != nullptr)
        first->Selected = true;
    return first;
}

void TFrameDataLayer::ClearSelection()
{
    for (int i = 0; i < Count(); ++i)
        if (TSection* s = GetSection(i))
            s->Selected = false;
}

TFrameData* TFrameDataLayer::GetFrame(int Index)
{
    TSection* s = GetCurrentSection();
    return s ? s->GetFrame(Index) : nullptr;
}

int64_t TFrameDataLayer::GetCompressedSize() const
{
    int64_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        TSection* s = GetSection(i);
        if (auto* c = dynamic_cast<TSectionCompress*>(s)) {
            for (int j = 0; j < c->Count(); ++j)
                if (const TFrameDataCompress* r = c->GetRecord(j))
                    total += r->Size;
        } else if (s != nullptr) {
            total += int64_t(Height) * Width * 3 * s->Count();
        }
    }
    return total;
}

void TFrameDataLayer::SetUpdateState(bool) {}

TFrameDataLayer* TFrameDataLayer::Clone() const
{
    auto c = std::make_unique<TFrameDataLayer>();
    c->Version = Version;
    c->Height = Height;
    c->Width = Width;
    c->CellHeight = CellHeight;
    c->CellWidth = CellWidth;
    c->PixelType = PixelType;
    c->ChannelOrder = ChannelOrder;
    for (int i = 0; i < Count(); ++i)
        if (TSection* s = GetSection(i))
            c->AddSection(s->Clone());
    return c.release();
}

void TFrameDataLayer::WriteHeader(TStream& Stream) const
{
    Stream.WriteUInt32(Version);
    TMemoryStream header;
    header.WriteInt32(Height);
    header.WriteInt32(Width);
    header.WriteInt32(CellHeight);
    header.WriteInt32(CellWidth);
    header.WriteByte(PixelType);
    header.WriteInt32(ChannelOrder[2]);
    header.WriteInt32(ChannelOrder[3]);
    header.WriteInt32(ChannelOrder[0]);
    header.WriteInt32(ChannelOrder[1]);
    Stream.WriteInt32(int32_t(header.Size()));
    Stream.WriteBuffer(header.Memory(), header.Size());
}

void TFrameDataLayer::ReadHeader(TStream& Stream)
{
    const uint32_t version = Stream.ReadUInt32();
    const int32_t n = Stream.ReadInt32();
    CheckLayerHeaderFields(Stream, version, n);
    TMemoryStream header;
    if (n > 0) {
        header.SetSize(n);
        Stream.ReadBuffer(header.Memory(), n);
    }
    // Straight into the fields: the blank frame keeps its size.
    int32_t height = Height, width = Width;
    ReadIfPresent(header, height);
    ReadIfPresent(header, width);
    if (!FrameSizeFits(width, height))
        throw EReadError(Format("Invalid layer size %d x %d", {width, height}));
    Version = version;
    Height = height;
    Width = width;
    ReadIfPresent(header, CellHeight);
    ReadIfPresent(header, CellWidth);
    ReadIfPresent(header, PixelType);
    ReadIfPresent(header, ChannelOrder[2]);
    ReadIfPresent(header, ChannelOrder[3]);
    ReadIfPresent(header, ChannelOrder[0]);
    ReadIfPresent(header, ChannelOrder[1]);
}

void TFrameDataLayer::LoadFromStream(TStream& Stream)
{
    const uint32_t version = Version;
    const int32_t height = Height, width = Width, cellHeight = CellHeight, cellWidth = CellWidth;
    const uint8_t pixelType = PixelType;
    const auto channelOrder = ChannelOrder;
    std::vector<std::unique_ptr<TSectionCompress>> sections;
    try {
        ReadHeader(Stream);
        const int32_t n = ReadItemCount(Stream, kMinSectionBytes, "section");
        if (n > 0)
            SetUpdateState(true);
        for (int32_t i = 0; i < n; ++i)
            sections.push_back(ReadSection(Stream, i));
    } catch (...) {
        Version = version;
        Height = height;
        Width = width;
        CellHeight = cellHeight;
        CellWidth = cellWidth;
        PixelType = pixelType;
        ChannelOrder = channelOrder;
        throw;
    }
    for (auto& s : sections)
        AddSection(s.release());
}

std::unique_ptr<TSectionCompress> TFrameDataLayer::ReadSection(TStream& Stream, int32_t Index)
{
    auto s = std::make_unique<TSectionCompress>();
    s->PixelType = TPixelRGBType(PixelType);
    s->Owner = this;
    s->LoadFromStream(Stream);
    // Sections are written at their layer's size; one of another size
    // comes from a damaged header and would be coded again at that
    // size (up to the largest frame) when the layer is saved.
    if (s->FrameWidth != Width || s->FrameHeight != Height)
        throw EReadError(Format("Section %d of %d x %d does not match its layer of %d x %d",
                                {Index, s->FrameWidth, s->FrameHeight, Width, Height}));
    return s;
}

bool TFrameDataLayer::SectionFollows(TStream& Stream)
{
    return ReadsWholeRecord(Stream, [&] { ReadSection(Stream, Count()); });
}

void TFrameDataLayer::SaveToStream(TStream& Stream)
{
    WriteHeader(Stream);
    const int n = Count();
    Stream.WriteInt32(n);
    for (int i = 0; i < n; ++i) {
        TSection* s = GetSection(i);
        // The reader makes compressed sections only; any other section is
        // written as one, or the stream could not be read back.
        std::unique_ptr<TSectionCompress> converted;
        auto* c = dynamic_cast<TSectionCompress*>(s);
        if (c == nullptr && s != nullptr && KeepsKeysOnly(Stream)) {
            // A digest takes its frames as they are instead of encoding them
            // into the block store.
            Stream.WriteInt32(Width);
            Stream.WriteInt32(Height);
            s->SaveToStream(Stream);
            continue;
        }
        if (c == nullptr) {
            converted = std::make_unique<TSectionCompress>();
            if (s != nullptr)
                converted->Assign(s);
            c = converted.get();
        }
        c->FrameWidth = Width;
        c->FrameHeight = Height;
        c->SaveToStream(Stream);
    }
}

TChipSection* TFrameDataLayer::CreateChipSection(int SectionIndex, int32_t MinCount)
{
    auto view = std::make_unique<TChipSection>();
    TSection* s = SectionIndex >= 0 && SectionIndex < Count() ? GetSection(SectionIndex) : nullptr;
    if (s != nullptr) {
        if (s->FrameWidth == 0 || s->FrameHeight == 0) {
            s->SetFrameSize(Width, Height);
            s->Owner = this;
            s->GetBlankFrame()->Clear();
        }
        view->Build(s, MinCount);
    }
    return view.release();
}

// ------------------------------------------------------------- layer stack

TFrameDataLayers::TFrameDataLayers() : LayersInfo(std::make_unique<TLayersInfo>()) {}

TFrameDataLayers::~TFrameDataLayers() { LayersInfo.reset(); }

int TFrameDataLayers::AddLayer(TFrameDataLayer* Layer) { return Add(Layer); }

TFrameDataLayer* TFrameDataLayers::GetLayer(int Index) const { return static_cast<TFrameDataLayer*>(Get(Index)); }

void TFrameDataLayers::Reset()
{
    FreeAll();
    ReleaseUnusedBlocks();
    auto layer = std::make_unique<TFrameDataLayer>();
    layer->AddSection(new TSectionCompress);
    AddLayer(layer.release());
}

TFrameDataLayers* TFrameDataLayers::Clone() const
{
    auto c = std::make_unique<TFrameDataLayers>();
    c->LayersInfo.reset(LayersInfo->Clone());
    for (int i = 0; i < Count(); ++i)
        if (TFrameDataLayer* l = GetLayer(i))
            c->AddLayer(l->Clone());
    return c.release();
}

TFrameDataLayer* TFrameDataLayers::GetFirstVisibleLayer() const
{
    for (int i = 0; i < Count(); ++i)
        if (TFrameDataLayer* l = GetLayer(i); l != nullptr && l->Visible)
            return l;
    return nullptr;
}

int TFrameDataLayers::GetOutputMode() const
{
    if (Count() == 1 && GetLayer(0) && GetLayer(0)->PixelType == ptRGBW)
        return 4;
    if (Count() >= 2 && GetLayer(0) && GetLayer(0)->PixelType == ptRGB)
        return 4;
    return 3;
}

int32_t TFrameDataLayers::MaxSectionFrameCount(int SectionIndex) const
{
    int32_t best = 0;
    for (int i = 0; i < Count(); ++i)
        if (TFrameDataLayer* l = GetLayer(i))
            if (TSection* s = l->GetSection(SectionIndex))
                best = std::max(best, s->Count());
    return best;
}

void TFrameDataLayers::SaveToStream(TStream& Stream)
{
    const int n = Count();
    Stream.WriteInt32(n);
    try {
        for (int i = 0; i < n; ++i) {
            TFrameDataLayer* l = GetLayer(i);
            if (l != nullptr) {
                l->SaveToStream(Stream);
            } else {
                TFrameDataLayer empty;
                empty.SaveToStream(Stream);
            }
        }
    } catch (const EBlockLost&) {
        RaiseIfFramesLost(*this);
        throw;
    }
}

namespace {

// Calls Visit(frame, record) for every record of Section whose stored bytes
// are lost; stops when Visit answers false.
template <class F>
void ForEachLostRecord(const TSection& Section, F&& Visit)
{
    const auto* section = dynamic_cast<const TSectionCompress*>(&Section);
    if (section == nullptr)
        return;
    for (int f = 0; f < section->Count(); ++f) {
        TFrameDataCompress* r = section->GetRecord(f);
        if (r != nullptr && r->BytesLost() && !Visit(f, *r))
            return;
    }
}

// The same for every scene of Layer: Visit(scene, frame, section, record).
template <class F>
void ForEachLostRecord(const TFrameDataLayer& Layer, F&& Visit)
{
    for (int s = 0; s < Layer.Count(); ++s)
        if (auto* section = dynamic_cast<TSectionCompress*>(Layer.GetSection(s)))
            ForEachLostRecord(*section, [&](int f, TFrameDataCompress& Record) {
                Visit(s, f, *section, Record);
                return true;
            });
}

// Whether Back names Record as held by its file.
bool HeldByFile(const TFramesBack* Back, const TFrameDataCompress& Record)
{
    return Back != nullptr && Back->Held.count(&Record) > 0;
}

void AddLostFrames(const TFrameDataLayer& Layer, int32_t Index, std::vector<TLostFrames>& Lost,
                   const TFramesBack* Back = nullptr)
{
    TLostFrames found{Index, 0, 0, 0};
    ForEachLostRecord(Layer, [&](int s, int f, TSectionCompress&, TFrameDataCompress& Record) {
        if (HeldByFile(Back, Record))
            return;
        if (found.Count++ == 0) {
            found.FirstScene = s;
            found.FirstFrame = f;
        }
    });
    if (found.Count > 0)
        Lost.push_back(found);
}

[[noreturn]] void RaiseLost(const std::vector<TLostFrames>& Lost) { throw EBlockLost(LostFramesMessage(Lost)); }

}  // namespace

std::vector<TLostFrames> FindLostFrames(const TFrameDataLayers& Layers, const TFramesBack* Back)
{
    std::vector<TLostFrames> lost;
    for (int l = 0; l < Layers.Count(); ++l)
        if (const TFrameDataLayer* layer = Layers.GetLayer(l))
            AddLostFrames(*layer, l, lost, Back);
    return lost;
}

TLangMessage LostFramesMessage(const std::vector<TLostFrames>& Lost)
{
    int64_t total = 0;
    std::string perLayer;
    for (const TLostFrames& l : Lost) {
        total += l.Count;
        perLayer += Format(perLayer.empty() ? "%d: %d" : ", %d: %d", {l.Layer + 1, l.Count});
    }
    const TLostFrames first = Lost.empty() ? TLostFrames{} : Lost.front();
    if (total == 1)
        return TLangMessage(SFramesLostOne,
                            "The data of one frame was lost from the program's memory, and the frame cannot be "
                            "read (layer %d, scene %d, frame %d)",
                            {first.Layer + 1, first.FirstScene + 1, first.FirstFrame + 1});
    return TLangMessage(SFramesLost,
                        "The data of %d frames was lost from the program's memory, and the frames cannot be read "
                        "(frames lost per layer: %s; the first in layer %d, scene %d, frame %d)",
                        {total, perLayer, first.Layer + 1, first.FirstScene + 1, first.FirstFrame + 1});
}

void RaiseIfFramesLost(const TFrameDataLayers& Layers)
{
    if (const std::vector<TLostFrames> lost = FindLostFrames(Layers); !lost.empty())
        RaiseLost(lost);
}

void RaiseIfFramesLost(const TFrameDataLayer& Layer, int32_t Index)
{
    std::vector<TLostFrames> lost;
    AddLostFrames(Layer, Index, lost);
    if (!lost.empty())
        RaiseLost(lost);
}

bool HoldsLostFrames(const TSection& Section)
{
    bool found = false;
    ForEachLostRecord(Section, [&](int, TFrameDataCompress&) {
        found = true;
        return false;
    });
    return found;
}

void RaiseIfFramesLost(const TFrameDataLayers& Show, const TFrameDataLayer& Layer)
{
    for (int s = 0; s < Layer.Count(); ++s)
        if (const TSection* section = Layer.GetSection(s); section != nullptr && HoldsLostFrames(*section)) {
            RaiseIfFramesLost(Show);
            // A layer that is not one of Show's is named on its own.
            RaiseIfFramesLost(Layer);
        }
}

std::string LostFramesRefusal(const TFrameDataLayers& Show, const std::exception& E)
{
    const std::vector<TLostFrames> lost = FindLostFrames(Show);
    return lost.empty() ? ExceptionText(E) : LostFramesMessage(lost).Text();
}

int32_t ReplaceLostFrames(TFrameDataLayers& Layers, const TFramesBack* Back)
{
    int32_t replaced = 0;
    for (int l = 0; l < Layers.Count(); ++l) {
        TFrameDataLayer* layer = Layers.GetLayer(l);
        if (layer == nullptr)
            continue;
        ForEachLostRecord(*layer, [&](int, int, TSectionCompress& Section, TFrameDataCompress& Record) {
            if (HeldByFile(Back, Record))
                return;
            if (Section.WorkFrame->SourceRecord == &Record) {
                // The pixels of the frame being edited, or of one read whole
                // before its bytes went, are what the frame is: kept.
                Section.CommitFrame();
                if (!Record.BytesLost())
                    return;
                Section.DropWorkFrame();
            }
            // A black frame that depends on no other frame.
            Record.MakeStandAlone();
            TFrameData black(Record.Height, Record.Width);
            black.Clear();
            black.Modified = true;
            Section.Encode(&black, &Record);
            ++replaced;
        });
    }
    return replaced;
}

namespace {

// The packed runs of small frames read back last on this thread, each with
// its reader where the last frame left it: the frames of one scene come back
// one after the other from the same run, and a frame changed since may come
// from the run of another file. A run refused stays refused.
struct TRunSlot {
    std::weak_ptr<TFileSource> File;
    int64_t Offset = -1;
    std::unique_ptr<TPackedRun> Run;
    bool Refused = false;
};
struct TUnpackedRun {
    std::array<TRunSlot, 2> Slots;
    // The lost handle last brought back and the one that took its place:
    // records that shared the one share the other.
    std::weak_ptr<TMemBlock> Lost;
    std::weak_ptr<TMemBlock> Fresh;
};
thread_local TUnpackedRun LastRun;

// The Size bytes of the frame Origin points at in a packed run; nil where
// the run does not give them. Refused tells a run that declares other than
// its frames hold: the file is not as it was written.
const uint8_t* PackedFrame(const TBlockOrigin& Origin, int32_t Size, bool& Refused)
{
    auto& slots = LastRun.Slots;
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const TRunSlot& S) {
        return S.Offset == Origin.Offset && S.File.lock() == Origin.File;
    });
    if (slot == slots.end()) {
        // The other slot is the one used longer ago.
        std::swap(slots[0], slots[1]);
        slot = slots.begin();
        *slot = TRunSlot{Origin.File, Origin.Offset, nullptr, false};
        std::vector<uint8_t> packed(static_cast<size_t>(std::max(Origin.Length, 0)));
        if (Origin.Length > 0 && Origin.File->ReadAt(Origin.Offset, packed.data(), Origin.Length)) {
            try {
                slot->Run = std::make_unique<TPackedRun>(std::move(packed), Origin.Frames, Size);
            } catch (const EReadError&) {
                slot->Refused = true;
            }
        }
    } else if (slot != slots.begin()) {
        std::swap(slots[0], slots[1]);
        slot = slots.begin();
    }
    Refused = slot->Refused;
    return slot->Run ? slot->Run->Frame(Origin.Index) : nullptr;
}

// The Size bytes Origin points at, stored anew when their content key is
// Hash and Size: a fresh handle that shares Origin's cell, else nil. Changed
// tells that the file is no longer the one that was read or written; Held,
// that the file holds the bytes but the store kept none of them.
TMemBlockRef ReadBackFromFile(const std::shared_ptr<TOriginCell>& Cell, uint64_t Hash, int32_t Size, bool& Changed,
                              std::string& FileName, bool& Held)
{
    Changed = false;
    if (!Cell || Size <= 0)
        return nullptr;
    const TBlockOrigin origin = Cell->Get();
    if (!origin.Known())
        return nullptr;
    FileName = origin.File->FileName();
    // A file written over in place may still hold some of the frames as they
    // were: each is taken only when its bytes match its key, and the others
    // are told as the changed file's.
    Changed = !origin.File->Unchanged();
    std::vector<uint8_t> own(static_cast<size_t>(origin.Index >= 0 ? 0 : Size));
    const uint8_t* bytes = own.data();
    if (origin.Index >= 0) {
        bool refused = false;
        bytes = PackedFrame(origin, Size, refused);
        Changed = Changed || refused;
        if (bytes == nullptr)
            return nullptr;
    } else if (!origin.File->ReadAt(origin.Offset, own.data(), Size)) {
        return nullptr;
    }
    // Whether the bytes are the block's, asked only where the store did not
    // keep them (and so could not key them).
    const auto theBlocks = [&] {
        const TBlockKey key = GetBlockStore().KeyOf(bytes, Size);
        return key.Hash == Hash && key.Size == Size;
    };
    TMemBlockRef fresh;
    try {
        WriteFrameBlock(fresh, bytes, Size);
    } catch (const EWriteError&) {
        Held = Held || theBlocks();
        return nullptr;
    }
    if (fresh->Lost()) {
        Held = Held || theBlocks();
        return nullptr;
    }
    // The store keys what it is given as it keys every block: the bytes are
    // the block's only when their key is. Others were written over after the
    // file was read or written, whatever its size and time say.
    const TBlockKey key = fresh->Key();
    if (key.Hash != Hash || key.Size != Size) {
        Changed = true;
        return nullptr;
    }
    fresh->ShareOrigin(Cell);
    return fresh;
}

}  // namespace

TReadBackScope::~TReadBackScope() { LastRun = TUnpackedRun{}; }

bool BringBackRecord(TFrameDataCompress& Record, bool AsItWas, bool* Reverted, std::string* ChangedFile, bool* Held)
{
    if (Reverted != nullptr)
        *Reverted = false;
    if (!Record.BytesLost())
        return true;
    bool changed = false;
    std::string file;
    if (const TMemBlockRef fresh = LastRun.Fresh.lock();
        fresh && Record.Block == LastRun.Lost.lock() && !fresh->Lost()) {
        Record.Block = fresh;
        return true;
    }
    bool unused = false;
    bool& held = Held != nullptr ? *Held : unused;
    const TBlockKey key = Record.Block->Key();
    if (TMemBlockRef fresh = ReadBackFromFile(Record.Block->OriginCell(), key.Hash, key.Size, changed, file, held)) {
        LastRun.Lost = Record.Block;
        LastRun.Fresh = fresh;
        Record.Block = std::move(fresh);
        return true;
    }
    if (changed && ChangedFile != nullptr)
        *ChangedFile = file;
    const TRecordFileCopy copy = Record.FileCopy ? *Record.FileCopy : TRecordFileCopy{};
    // Bytes stored anew under a handle of their own (a source that put the
    // same frame in place again) are still where the file copy says.
    const bool sameBytes = copy.Hash == key.Hash && copy.Size == key.Size;
    if (copy.Cell && sameBytes && copy.Cell != Record.Block->OriginCell())
        if (TMemBlockRef fresh = ReadBackFromFile(copy.Cell, key.Hash, key.Size, changed, file, held)) {
            Record.Block = std::move(fresh);
            return true;
        }
    if (AsItWas || !copy.Cell || sameBytes)
        return false;
    TMemBlockRef fresh = ReadBackFromFile(copy.Cell, copy.Hash, copy.Size, changed, file, held);
    if (!fresh) {
        if (changed && ChangedFile != nullptr)
            *ChangedFile = file;
        return false;
    }
    Record.Block = std::move(fresh);
    Record.Size = copy.Size;
    Record.Height = copy.Height;
    Record.Width = copy.Width;
    Record.StoredWidth = copy.StoredWidth;
    Record.StoredHeight = copy.StoredHeight;
    Record.KeyFrameIndex = copy.KeyFrameIndex;
    Record.Kind = copy.Kind;
    Record.KeyFrame = copy.KeyFrame;
    if (Reverted != nullptr)
        *Reverted = true;
    return true;
}

namespace {

// Passes that store what comes back in Memhold while Memhold keeps losing
// it; the passes after them store it in the block file, which outlives any
// Memhold.
constexpr int32_t MostPasses = 3;

// The size of the frames Section makes for its layer.
void LayerFrameSizeOf(const TSectionCompress& Section, int32_t& Width, int32_t& Height)
{
    Width = Section.FrameWidth;
    Height = Section.FrameHeight;
    if (Section.Owner == nullptr)
        return;
    if (LayerFrameSize != nullptr) {
        LayerFrameSize(Section.Owner, Width, Height);
    } else {
        Width = Section.Owner->Width;
        Height = Section.Owner->Height;
    }
}

// A record read back as a file holds it, from before its layer took another
// size, is resized as the layer's frames were and stored anew; false, with
// the record lost again as it was, when that cannot be done.
bool FitToLayer(TSectionCompress& Section, int Index, TFrameDataCompress& Record, const TFrameDataCompress& Lost)
{
    int32_t width = 0, height = 0;
    LayerFrameSizeOf(Section, width, height);
    if (width <= 0 || height <= 0 || (Record.Width == width && Record.Height == height))
        return true;
    try {
        const TFrameData* read = Section.GetFrame(Index);
        if (read == nullptr || read->IsEmpty())
            throw EReadError("The frame read back holds no pixels");
        TFrameData fitted(height, width);
        ResampleFrame(*read, fitted);
        fitted.Changed();
        Section.PutFrame(Index, &fitted);
        Section.CommitFrame();
        if (!Record.BytesLost() && Record.Width == width && Record.Height == height)
            return true;
    } catch (const std::exception&) {
        // Told below as a frame still lost.
    }
    Section.DropWorkFrame();
    CopyRecordFields(Lost, Record);
    Record.Block = Lost.Block;
    return false;
}

// One pass of BringBackLostFrames over every frame lost now, adding to Back
// what came back (the counts of frames not taken are this pass's).
void BringBackOnce(TFrameDataLayers& Show, TFramesBack& Back)
{
    const TReadBackScope reading;
    TFramesBack& back = Back;
    back.Refused = 0;
    back.ChangedFile.clear();
    back.Held.clear();
    for (int l = 0; l < Show.Count(); ++l) {
        TFrameDataLayer* layer = Show.GetLayer(l);
        if (layer == nullptr)
            continue;
        ForEachLostRecord(*layer, [&](int s, int f, TSectionCompress& Section, TFrameDataCompress& Record) {
            std::string changedFile;
            bool held = false;
            if (BringBackRecord(Record, true, nullptr, &changedFile, &held)) {
                ++back.Whole;
                return;
            }
            // The pixels in hand of the frame being edited, or of one read
            // whole before the loss, are newer than any file's.
            if (Section.WorkFrame->SourceRecord == &Record) {
                Section.CommitFrame();
                if (!Record.BytesLost())
                    return;
            }
            bool reverted = false;
            TFrameDataCompress lost;
            CopyRecordFields(Record, lost);
            lost.Block = Record.Block;
            if (BringBackRecord(Record, false, &reverted, &changedFile, &held) && reverted) {
                if (Section.WorkFrame->SourceRecord == &Record)
                    Section.DropWorkFrame();
                if (!FitToLayer(Section, f, Record, lost))
                    return;
                if (back.Reverted.Count++ == 0) {
                    back.Reverted = TLostFrames{l, 1, s, f};
                    back.RevertedFrom = Record.FileCopy->Cell->Get().File->FileName();
                }
                return;
            }
            if (held) {
                back.Held.insert(&Record);
                if (const TBlockOrigin origin = Record.Block->Origin(); origin.Known())
                    back.HeldFile = origin.File->FileName();
                return;
            }
            if (!changedFile.empty()) {
                ++back.Refused;
                back.ChangedFile = changedFile;
            }
        });
    }
}

// New blocks go to the block file while this lives.
class TNewBlocksToFile {
public:
    TNewBlocksToFile() = default;
    ~TNewBlocksToFile()
    {
        if (FOn)
            GetBlockStore().SetNewBlocksToFile(false);
    }
    TNewBlocksToFile(const TNewBlocksToFile&) = delete;
    TNewBlocksToFile& operator=(const TNewBlocksToFile&) = delete;
    void On()
    {
        GetBlockStore().SetNewBlocksToFile(true);
        FOn = true;
    }
    bool IsOn() const { return FOn; }

private:
    bool FOn = false;
};

// Whether a file held Record as it is or as it was: the place of its bytes,
// or its file copy.
bool SomeFileHeld(const TFrameDataCompress& Record)
{
    return (Record.FileCopy && Record.FileCopy->Cell) || (Record.Block && Record.Block->Origin().Known());
}

// Frames lost that no file ever held, put in between the frames of a scene
// a file holds: their content went with the store, and black frames in
// their places would be saved as if they were the user's. They are taken
// out, so that the scene's places are again those its file holds. A scene
// no file holds (a show never saved, a new layer) keeps them lost, to be
// asked about. Pixels still in hand are the frame's: it stays.
void TakeOutAdded(TFrameDataLayers& Show, TFramesBack& Back)
{
    for (int l = 0; l < Show.Count(); ++l) {
        TFrameDataLayer* layer = Show.GetLayer(l);
        for (int s = 0; layer != nullptr && s < layer->Count(); ++s) {
            auto* section = dynamic_cast<TSectionCompress*>(layer->GetSection(s));
            if (section == nullptr)
                continue;
            std::vector<int> out;
            const TRecordFileCopy* held = nullptr;
            for (int f = 0; f < section->Count(); ++f) {
                const TFrameDataCompress* r = section->GetRecord(f);
                if (r == nullptr)
                    continue;
                if (r->FileCopy && r->FileCopy->Cell)
                    held = held != nullptr ? held : r->FileCopy.get();
                else if (r->BytesLost() && !SomeFileHeld(*r) && section->WorkFrame->SourceRecord != r)
                    out.push_back(f);
            }
            if (out.empty() || held == nullptr)
                continue;
            if (Back.TakenOut.Count == 0) {
                Back.TakenOut = TLostFrames{l, 0, s, out.front()};
                const TBlockOrigin origin = held->Cell->Get();
                Back.TakenOutFrom = origin.File != nullptr ? origin.File->FileName() : std::string();
            }
            Back.TakenOut.Count += int32_t(out.size());
            for (auto f = out.rbegin(); f != out.rend(); ++f)
                section->DeleteRange(*f, 1, true);
        }
    }
}

}  // namespace

int32_t LostFramesCount(const TFrameDataLayers& Show)
{
    int32_t count = 0;
    for (const TLostFrames& l : FindLostFrames(Show))
        count += l.Count;
    return count;
}

TFramesBack BringBackLostFrames(TFrameDataLayers& Show)
{
    TFramesBack back;
    TReallocEx& store = GetBlockStore();
    TNewBlocksToFile toFile;
    // A store that loses again while frames come back (Memhold ended once
    // more) takes some of those just brought back with it: they are read
    // again while a pass stores any. Once Memhold has lost them MostPasses
    // times over, or took none of a pass's, they go to the block file.
    for (int32_t pass = 0;; ++pass) {
        if (pass == MostPasses && !toFile.IsOn())
            toFile.On();
        const int32_t before = back.Whole + back.Reverted.Count;
        const int32_t lostBefore = LostFramesCount(Show);
        BringBackOnce(Show, back);
        // What a Memhold that ended during the pass took with it is found
        // now, not at some later read.
        store.FlushPending();
        store.CheckHeld();
        const int32_t lostNow = LostFramesCount(Show);
        if (lostNow == 0)
            break;
        if (back.Whole + back.Reverted.Count > before)
            continue;
        // A pass that stored nothing leaves what it met lost; more lost now
        // are frames a Memhold that ended meanwhile took, which no pass has
        // read yet and which their files may hold.
        if (lostNow > lostBefore)
            continue;
        // Nothing came back: only the block file may still take what the
        // files hold.
        if (back.Held.empty() || toFile.IsOn())
            break;
        toFile.On();
    }
    TakeOutAdded(Show, back);
    if (!back.Held.empty())
        back.HeldWhy = store.LastErrorMessage();
    return back;
}

void TellFramesBack(const TFramesBack& Back)
{
    std::vector<std::string> told;
    // Frames of File, how many and the first of them, in the words for one
    // or for several.
    const auto tellFrames = [&](const TLostFrames& Frames, const std::string& File, TLangString One,
                                TLangString Several) {
        if (Frames.Count == 1)
            told.push_back(Format(LangStr(One),
                                  {File, Frames.Layer + 1, Frames.FirstScene + 1, Frames.FirstFrame + 1}));
        else if (Frames.Count > 1)
            told.push_back(Format(LangStr(Several), {Frames.Count, File, Frames.Layer + 1, Frames.FirstScene + 1,
                                                     Frames.FirstFrame + 1}));
    };
    tellFrames(Back.Reverted, Back.RevertedFrom, SFramesChangesLostOne, SFramesChangesLost);
    tellFrames(Back.TakenOut, Back.TakenOutFrom, SFramesTakenOutOne, SFramesTakenOut);
    if (Back.Refused == 1)
        told.push_back(Format(LangStr(SFramesFileChangedOne), {Back.ChangedFile}));
    else if (Back.Refused > 1)
        told.push_back(Format(LangStr(SFramesFileChanged), {Back.ChangedFile, Back.Refused}));
    const int32_t held = int32_t(Back.Held.size());
    if (held == 1)
        told.push_back(Format(LangStr(SFramesHeldNotKeptOne), {Back.HeldFile, Back.HeldWhy.Text()}));
    else if (held > 1)
        told.push_back(Format(LangStr(SFramesHeldNotKept), {held, Back.HeldFile, Back.HeldWhy.Text()}));
    std::string text;
    for (const std::string& t : told)
        text += (text.empty() ? "" : "\n\n") + t;
    if (!text.empty())
        UserPrompts().Show(text, LangStr(SWarning), TPromptIcon::Warning);
}

bool OfferReplaceLostFrames(TFrameDataLayers& Show)
{
    if (FindLostFrames(Show).empty())
        return false;
    const TFramesBack back = BringBackLostFrames(Show);
    TellFramesBack(back);
    // Frames a file holds are never offered as black: they stay lost until
    // the store takes them again.
    const std::vector<TLostFrames> lost = FindLostFrames(Show, &back);
    if (!lost.empty()) {
        const bool one = lost.size() == 1 && lost.front().Count == 1;
        const std::string question =
            Format(LangStr(one ? SReplaceLostFrame : SReplaceLostFrames), {LostFramesMessage(lost).Text()});
        if (UserPrompts().MessageBox(question, LangStr(SWarning), TPromptButtons::YesNo, TPromptIcon::Warning) !=
            TPromptAnswer::Yes)
            return false;
        ReplaceLostFrames(Show, &back);
    }
    return FindLostFrames(Show).empty();
}

int64_t HeapBytesMade(const std::function<std::shared_ptr<void>()>& Make, int64_t AtLeast)
{
#if defined(__GLIBC__) && !defined(GLIMORA_SANITIZE)
    const auto inUse = [] {
        const struct mallinfo2 m = ::mallinfo2();
        return int64_t(m.uordblks) + int64_t(m.hblkhd);
    };
    const int64_t before = inUse();
    const std::shared_ptr<void> made = Make();
    return std::max(AtLeast, inUse() - before);
#else
    (void)Make;
    return AtLeast;
#endif
}

namespace {

// What one layer and one scene hold besides their records: the objects as
// the reader makes them, with their blank and working frames and codec.
int64_t LayerObjectBytes()
{
    static const int64_t bytes = HeapBytesMade([] { return std::make_shared<TFrameDataLayer>(); },
                                                   HeapBytes(int64_t(sizeof(TFrameDataLayer))) * 4);
    return bytes;
}

int64_t SceneObjectBytes()
{
    static const int64_t bytes = HeapBytesMade([] { return std::make_shared<TSectionCompress>(); },
                                                   HeapBytes(int64_t(sizeof(TSectionCompress))) * 4);
    return bytes;
}

struct TProgressState {
    TLoadProgressFunc Func;
    int64_t Done = 0;
    int64_t Total = 0;
};

thread_local TProgressState Progress;

// Reckoning counts as one pass, the read as the next.
void StartProgress(int64_t Total)
{
    Progress.Done = 0;
    Progress.Total = Total;
}

}  // namespace

TLoadProgressScope::TLoadProgressScope(TLoadProgressFunc Func) : FPrevious(std::move(Progress.Func))
{
    Progress.Func = std::move(Func);
    StartProgress(0);
}

TLoadProgressScope::~TLoadProgressScope() { Progress.Func = std::move(FPrevious); }

void LoadProgressStep(int64_t Frames)
{
    Progress.Done += Frames;
    if (Progress.Func)
        Progress.Func(Progress.Done, Progress.Total);
}

int64_t FrameDecodeBytes(uint32_t Kinds, int32_t Width, int32_t Height)
{
    const int64_t frame = int64_t(Width) * Height * 3;
    int64_t codecs = 0;
    for (uint8_t k = 0; k <= MaxCodecKind; ++k) {
        if ((Kinds & (uint32_t(1) << k)) == 0 || FrameCodecClass(k) == nullptr)
            continue;
        if (FrameCodecClass(k) == CreateIPFrameDataCompress)
            codecs += TIPFrameDataCompress::DecodeBytes(Width, Height);
        else
            codecs += frame;  // a scratch buffer of the largest frame it met
    }
    return frame + codecs;
}

void TFrameDataLayer::ReckonLoad(TStream& Stream, TLoadCost& Cost)
{
    TFrameDataLayer layer;
    layer.ReadHeader(Stream);
    ++Cost.Layers;
    Cost.LargestFramePixels = std::max(Cost.LargestFramePixels, int64_t(layer.Width) * layer.Height);
    const int32_t n = ReadItemCount(Stream, kMinSectionBytes, "section");
    Cost.Held += LayerObjectBytes() + int64_t(n) * SceneObjectBytes();
    Cost.LayerScenes = std::max<int64_t>(Cost.LayerScenes, n);
    // The kinds of this layer's records, for what decoding one takes.
    const uint32_t before = std::exchange(Cost.Kinds, 0);
    for (int32_t i = 0; i < n; ++i)
        TSectionCompress().ReckonLoad(Stream, Cost);
    Cost.DecodedFrames += FrameDecodeBytes(Cost.Kinds, layer.Width, layer.Height);
    Cost.Kinds |= before;
    LoadProgressStep(0);
}

TLoadCost TFrameDataLayers::ReckonLoad(TStream& Stream)
{
    TLoadCost cost;
    const int64_t start = Stream.Position();
    try {
        const int32_t n = ReadItemCount(Stream, kMinLayerBytes, "layer");
        // A whole layer behind the count is read too, to be told from bytes
        // that hold none.
        for (int32_t i = 0; i < n || Stream.Remaining() >= kMinLayerBytes; ++i)
            TFrameDataLayer::ReckonLoad(Stream, cost);
    } catch (const EReadError&) {
        // The read meets the same and refuses; what it made up to there counts.
    }
    Stream.SetPosition(start);
    TReallocEx& store = GetBlockStore();
    const TBlockCost side = store.SideCost(cost.StoredBlocks, cost.LargestStored);
    cost.Stored += store.LayoutCost(cost.StoredBlocks, cost.LargestStored, cost.Stored) + side.Kept;
    cost.Held += side.Held;
    return cost;
}

namespace {

// Everything the read makes counts against what the system and the control
// group still give; what stays in this process counts against its own limits
// too. Frame bytes that go to Memhold live in Memhold's address space, not
// this one's; those it cannot take stay with the big-table store here.
void RaiseIfNoRoomFor(const TLoadCost& Cost)
{
    const int64_t total = Cost.Total();
    const int64_t held = total - std::min(Cost.Stored, GetBlockStore().MemholdRoom());
    const std::pair<int64_t, int64_t> checks[] = {{total, SystemMemoryRoom()}, {held, ProcessMemoryRoom()}};
    for (const auto& [needed, room] : checks) {
        if (room < 0 || needed <= room)
            continue;
        constexpr int64_t MiB = int64_t(1) << 20;
        throw EShowTooLarge(TLangMessage(SShowNeedsMoreMemory,
                                         "Opening the show takes about %d MB of memory, but the program can use only "
                                         "%d MB more now: the show was not opened, and the one open stays as it was",
                                         {(needed + MiB - 1) / MiB, room / MiB}));
    }
}

}  // namespace

void TFrameDataLayers::LoadFromStream(TStream& Stream)
{
    // Every layer's records, and what the window makes to show them, are
    // reckoned before the first is made.
    StartProgress(0);
    TLoadCost cost = ReckonLoad(Stream);
    if (ShowingCost)
        cost.Shown = ShowingCost(cost);
    RaiseIfNoRoomFor(cost);
    StartProgress(cost.Frames);
    const int32_t n = ReadItemCount(Stream, kMinLayerBytes, "layer");
    std::vector<std::unique_ptr<TFrameDataLayer>> layers;
    layers.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        auto l = std::make_unique<TFrameDataLayer>();
        l->LoadFromStream(Stream);
        layers.push_back(std::move(l));
        LoadProgressStep(0);
    }
    for (auto& l : layers)
        AddLayer(l.release());
}

void TFrameDataLayers::LoadWholeFromStream(TStream& Stream)
{
    const int before = Count();
    LoadFromStream(Stream);
    if (Stream.Remaining() == 0)
        return;
    // The counts the stream ends in, from the outermost in.
    TFrameDataLayer* last = Count() > before ? GetLayer(Count() - 1) : nullptr;
    auto* scene = last != nullptr && last->Count() > 0
                      ? dynamic_cast<TSectionCompress*>(last->GetSection(last->Count() - 1))
                      : nullptr;
    const auto drop = [&] {
        while (Count() > before)
            Delete(Count() - 1);
    };
    const char* left = nullptr;
    try {
        if (ReadsWholeRecord(Stream, [&] { TFrameDataLayer().LoadFromStream(Stream); }))
            left = "layer";
        else if (last != nullptr && last->SectionFollows(Stream))
            left = "section";
        else if (scene != nullptr && scene->FrameFollows(Stream))
            left = "frame";
    } catch (...) {
        drop();
        throw;
    }
    if (left == nullptr)
        return;
    drop();
    throw EReadError(Format("A whole %s is left unread behind the last one its count names", {left}));
}

// ------------------------------------------------------ padded output view

TChipSection::TChipSection() : Sources(std::make_unique<TList>()) {}

TChipSection::~TChipSection()
{
    Sources.reset();
    Indexes.clear();
}

void TChipSection::Build(TSection* Section, int32_t MinCount)
{
    if (Section == nullptr)
        return;
    const int32_t n = Section->Count();
    const int32_t total = std::max(n, MinCount);
    Indexes.assign(size_t(std::max(total, 0)), -1);
    Sources->Clear();
    Sources->SetCount(std::max(total, 0));
    for (int32_t i = 0; i < total; ++i) {
        Sources->Put(i, Section);
        Indexes[size_t(i)] = i < n ? i : -1;
    }
    SetViewCount(std::max(total, 0));
    PixelType = Section->PixelType;
}

TFrameData* TChipSection::GetFrame(int Index)
{
    auto* s = static_cast<TSection*>(Sources->Get(Index));
    if (s == nullptr)
        return nullptr;
    const int32_t i = Indexes[size_t(Index)];
    return i >= 0 ? s->GetFrame(i) : s->GetBlankFrame();
}

void TChipSection::PutFrame(int, TFrameData*) {}

void TChipSection::Changed()
{
    TSection* last = nullptr;
    for (int i = 0; i < Sources->Count(); ++i) {
        auto* s = static_cast<TSection*>(Sources->Get(i));
        if (s != nullptr && s != last)
            s->Changed();
        last = s;
    }
}

TChipDataSection::TChipDataSection() : List(std::make_unique<TList>()) {}

TChipDataSection::~TChipDataSection()
{
    List.reset();
    Items.clear();
}

void TChipDataSection::Clear()
{
    List->Clear();
    ItemCount = 0;
    Items.clear();
    Value = 0;
}

}  // namespace glimora
