// The frame model: frames (TFrameData), the owning model lists and sections.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/frames/KVUtil.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "platform/Objects.h"
#include "platform/Types.h"

namespace glimora {

class TFrameDataCompress;
class TFrameData;
class TSection;
class TSectionInfo;
class TFrameDataLayer;
struct TLoadCost;

// How a layer's pixels are shown and output.
enum TPixelRGBType : uint8_t { ptRGB = 0, ptRGBW = 1, ptRW = 2, ptRY = 3 };

using TArrayofFrameData = std::vector<TFrameData*>;
using TArrayofPixelRGBType = std::vector<TPixelRGBType>;
using TSectionArray = std::vector<TSection*>;
using TColorArray = std::vector<TColor>;

// Three stored bytes of a pixel: blue, green, red.
struct TRGBBytes {
    uint8_t B = 0, G = 0, R = 0;
    friend bool operator==(const TRGBBytes&, const TRGBBytes&) = default;
};

// One frame: Width x Height pixels, three bytes each (blue, green, red), rows
// without padding. Sizes go height first to the constructors and width first
// to SetSize.
class TFrameData : public TObject {
public:
    using TEncodeProc = void (*)(TColor color, uint8_t* bytes);
    using TDecodeProc = TColor (*)(const uint8_t* bytes);

    TFrameData(int32_t AHeight, int32_t AWidth);
    static TFrameData* CreateEx(int32_t AHeight, int32_t AWidth, bool OwnsBuffer);
    ~TFrameData() override;

    int32_t Width = 0;
    int32_t Height = 0;
    bool OwnsBuffer = true;
    bool Modified = false;
    uint8_t PixelMode = 2;
    TEncodeProc Encode = nullptr;
    TDecodeProc Decode = nullptr;
    uint8_t* Bits = nullptr;
    uint8_t DrawMode = 0;
    uint8_t ChannelMask = 7;
    TColor ColorKey = 0;
    TFrameDataCompress* SourceRecord = nullptr;

    void Assign(const TFrameData& Source);
    TFrameData* Clone() const;
    void Reallocate(int32_t AHeight, int32_t AWidth);
    void SetSize(int32_t AWidth, int32_t AHeight);
    void SetWidth(int32_t W);
    void SetHeight(int32_t H);
    bool IsEmpty() const;
    void SetPixelMode(uint8_t Mode);
    TFrameData* Changed();
    size_t ByteSize() const { return size_t(Width > 0 ? Width : 0) * size_t(Height > 0 ? Height : 0) * 3; }

    uint8_t* PixelPtr(int32_t Y, int32_t X) const { return Bits + (size_t(Y) * size_t(Width) + size_t(X)) * 3; }
    bool Inside(int32_t Y, int32_t X) const { return Y >= 0 && Y < Height && X >= 0 && X < Width; }
    void GetPixelRGB(int32_t Y, int32_t X, TRGBBytes& RGB) const;
    TRGBBytes GetPixelRGB(int32_t Y, int32_t X) const;
    void SetPixelRGB(int32_t Y, int32_t X, const TRGBBytes& RGB);
    TColor GetPixelColor(int32_t Y, int32_t X) const;
    void SetPixelColor(int32_t Y, int32_t X, TColor Color);
    void GetBoundsRect(TRect& R) const;
    TRect BoundsRect() const { return TRect{0, 0, Width, Height}; }
    bool GetFlag() const { return false; }

    void Clear();
    void Fill(TColor Color);
    void FillRect(const TRect& R, TColor Color);
    void FlipVertical();
    void FlipHorizontal();
    void FlipVerticalRect(const TRect& R);
    void FlipHorizontalRect(const TRect& R);
    TFrameData* CopyRect(const TRect& R) const;
    void PasteFrame(const TFrameData* Source, const TRect& R);

    void Draw(const TFrameData* Source);
    void DrawAt(int32_t X, int32_t Y, const TFrameData* Source);
    void DrawRect(const TRect& DestRect, const TRect& SrcRect, const TFrameData* Source);

    // The eight draw routines sections pick by index (0-3 draw over, 4-7 build).
    // Rectangles and sources of any size are clipped: nothing outside either
    // frame is read or written.
    void DrawBlended(const TFrameData* Source, const TRect& R, int Mode, TColor Key);
    void DrawMirroredH(const TFrameData* Source, const TRect& R, int Mode, TColor Key);
    void DrawMirroredV(const TFrameData* Source, const TRect& R, int Mode, TColor Key);
    void PasteMirroredH(const TFrameData* Source, const TRect& R);
    void PasteMirroredV(const TFrameData* Source, const TRect& R);
    void DrawRoutine(int Index, const TFrameData* Source, const TRect& R, int Mode, TColor Key);

    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);
    void SaveToDIB(TStream& Stream) const;
    void LoadFromDIB(TStream& Stream);

protected:
    struct NoBuffer {};
    TFrameData(int32_t AHeight, int32_t AWidth, NoBuffer);
};

void BlitFrame(TFrameData* Dest, int32_t X, int32_t Y, const TRect& DestRect, const TFrameData* Source,
               const TRect& SrcRect);
void BlendPixel(uint8_t* Target, const uint8_t* Src, int Mode, TColor Key);

void FrameDataToBitmap32(TBitmap32& Bitmap, const TFrameData& Frame);
void Bitmap32ToFrameData(const TBitmap32& Bitmap, TFrameData& Frame);
TFrameData* FrameDataFromBitmap32(const TBitmap32& Bitmap);
std::unique_ptr<TBitmap32> Bitmap32FromFrameData(const TFrameData& Frame);
// Source stretched over the whole of Into at Into's size, linearly filtered:
// how a layer's frames follow a change of the layer's size.
void ResampleFrame(const TFrameData& Source, TFrameData& Into);

// The pixel movers behind the two bitmap conversions: ToBits writes the three
// stored bytes of each pixel into the low bytes of a 32-bit pixel and leaves
// its alpha byte; ToFrame takes the low three bytes back. Each touches exactly
// Pixels pixels on either side. Every form gives the same bytes.
struct TFrameRowForm {
    const char* Name;
    void (*ToBits)(const uint8_t* Src, TColor32* Dst, size_t Pixels);
    void (*ToFrame)(const TColor32* Src, uint8_t* Dst, size_t Pixels);
};
// The forms this processor runs: the plain one first, the widest last; the
// conversions use the last.
std::vector<TFrameRowForm> FrameRowForms();
void RenderFrameData(const TFrameData& Frame, TBitmap32& Bitmap, TPixelRGBType PixelType);

void ColorToBGR(TColor Color, uint8_t* Bytes);
TColor BGRToColor(const uint8_t* Bytes);
bool IsGrayColor(TColor Color);
bool IsYellowColor(TColor Color);
bool SameRGB(TColor A, TColor B);
uint32_t SwapEndian32(uint32_t Value);
uint16_t SwapEndian16(uint16_t Value);
void SwapFrameFileHeader(uint8_t* Header);

// ------------------------------------------------------------ owning lists

// Makes the inner list of every model list; nil until the application sets it
// (to CreateCObjectList). A model list made while it is nil stays empty.
using TObjectListFactory = TCustomObjectList* (*)();
extern TObjectListFactory ObjectListFactory;

// The base of sections, layers and the layer stack: an owning list that keeps
// its items in an inner list made by ObjectListFactory.
//
// InsertList and Repeat leave items referenced by two lists. The caller is
// meant to Clear one of them before destroying either; should that not
// happen, an item still referenced by another list (or twice by the same
// list) is dropped rather than destroyed, so the last list to hold it
// destroys it exactly once.
class TKVObjectList : public TObject {
public:
    TKVObjectList();
    ~TKVObjectList() override;

    TNotifyEvent OnChange;

    TCustomObjectList* InnerList() const { return FInnerList; }
    // Mirrors the inner list's count; 0 without an inner list.
    int32_t Count() const { return FCount; }

    void DoChange();
    int Add(TObject* Item);
    void Insert(int Index, TObject* Item);
    TObject* Get(int Index) const;
    void Put(int Index, TObject* Item);
    void Clear();
    void FreeAll();
    void DeleteRange(int Index, int Count, bool FreeItems);
    void Delete(int Index);
    void Exchange(int I, int J);
    void** List() const;
    void InsertList(int Index, TKVObjectList* Source);
    void InsertListAfter(int Index, TKVObjectList* Source);
    void Reverse();
    void SetCount(int32_t N);

protected:
    // For descendants that fill the inner list directly.
    void SyncCount();
    // For views that keep no items of their own but answer for N positions.
    void SetViewCount(int32_t N) { FCount = N; }
    // Records that this list and Other reference the same items.
    void ShareItemsWith(TKVObjectList* Other);

private:
    void DropSharedItems(int Index, int N);
    void ForgetSharing();
    void AfterChange();

    TCustomObjectList* FInnerList = nullptr;
    int32_t FCount = 0;
    std::vector<TKVObjectList*> FSharers;
    bool FSelfShared = false;
};

bool IsEmptyList(const TKVObjectList* List);

// ---------------------------------------------------------------- sections

// Overrides how a section asks its owning layer for the size of new frames;
// nil (the default) reads the layer's Width and Height.
using TLayerFrameSizeFunc = void (*)(const TFrameDataLayer* Layer, int32_t& Width, int32_t& Height);
extern TLayerFrameSizeFunc LayerFrameSize;

// One clip of a layer: frames of one size. Its virtual operations are how
// every kind of section is reached.
class TSection : public TKVObjectList {
public:
    TSection();
    ~TSection() override;

    std::unique_ptr<TFrameData> BlankFrame;
    bool Selected = true;
    uint16_t CompressType = 0;
    uint32_t Version = 1;
    int32_t FrameWidth = 0;
    int32_t FrameHeight = 0;
    TPixelRGBType PixelType = ptRGB;
    TFrameDataLayer* Owner = nullptr;

    virtual void ReadHeader(TStream& Stream);
    virtual void WriteHeader(TStream& Stream);
    virtual TFrameData* GetFrame(int Index);
    // The frame as views and previews show it: one whose stored bytes are
    // lost reads black, and no read raises EBlockLost for it. Only views read
    // this way; whatever edits or writes frames reads through GetFrame, which
    // raises for a lost frame.
    const TFrameData* FrameToShow(int Index);
    virtual void PutFrame(int Index, TFrameData* Frame);
    virtual int AddFrame(TFrameData* Frame);
    virtual void Assign(TSection* Source);
    virtual TSection* Clone();
    virtual TSection* CloneEmpty();
    virtual void InsertFrame(int Index, TFrameData* Frame);
    virtual void InsertFrameAfter(int Index, TFrameData* Frame);
    virtual void LoadFromStream(TStream& Stream);
    virtual void LoadFromStreamEx(TStream& Stream, int Kind);
    virtual void SaveToStream(TStream& Stream);
    virtual void SaveToStreamEx(TStream& Stream);
    virtual TSectionInfo* GetSectionInfo();
    // A list of references to this section's frames (Times rounds, each
    // reversed when Reverse); Clear it before destroying it.
    virtual TSection* Repeat(int Times, bool Reverse);
    virtual TObject* PrepareFrame(TFrameData* Frame);
    virtual void Changed();
    // Forgets a decoded working frame without writing it back, so the next
    // GetFrame reads the stored frame again. Plain sections keep no such frame.
    virtual void DropWorkFrame();

    void SetFrameSize(int32_t AWidth, int32_t AHeight);
    TFrameData* GetBlankFrame();
    TFrameData* GetLastFrame();
    void CopyFramesTo(TSection* Dest, int Start, int Count);
    void MoveFramesTo(TSection* Dest, int Start, int Count);
    // Source's frames pasted behind Index. From: the section they were
    // drawn from, when that is not Source itself (see TakePlaces).
    void PasteFrames(int Index, TSection* Source, bool Overlay, const TSection* From = nullptr);
    // Source's items go in at Index, the first Replaced of them each taking
    // the place of the item there (freed); Source is left empty. Whatever
    // puts made frames into a section puts them here, so that a place keeps
    // what it must keep whichever source fills it. From: the section the
    // items were made from (a paste's clipboard), whose frames may be held
    // by a file.
    virtual void TakePlaces(int Index, int Replaced, TSection& Source, const TSection* From = nullptr);
    void DrawSection(TSection* Source, const TRect& R, int StartFrame, int Times, int RoutineIndex, bool Transparent,
                     TColor Key, int Mode);
    void DrawSectionEx(TSection* Source, const TRect& R, int Index, int Times, int RoutineIndex);
    void ReadHeaderBlock(TStream& Stream);
    void WriteHeaderBlock(TStream& Stream);

protected:
    // The size of frames this section creates for DrawSection and DrawSectionEx.
    void NewFrameSize(TSection* Source, int32_t& Width, int32_t& Height) const;
    // A new, default-made section of this one's class, for Repeat: unlike
    // CloneEmpty it takes nothing over from this section.
    virtual TSection* NewOfSameClass() const;
};

// ------------------------------------------------------------ frame codecs

class TMemBlock;
struct TBlockKey;
class TOriginCell;
using TMemBlockRef = std::shared_ptr<TMemBlock>;

// A record as the newest file it was read from or written to holds it: its
// fields, and the content key and file place of its stored bytes. What a
// record changed since comes back as this when the block store loses it.
struct TRecordFileCopy {
    std::shared_ptr<TOriginCell> Cell;  // nil: no file holds the record
    uint64_t Hash = 0;
    int32_t Size = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t StoredWidth = 0;
    int32_t StoredHeight = 0;
    int32_t KeyFrameIndex = 0;
    uint8_t Kind = 0;
    bool KeyFrame = true;
};

// The codec every record and every compressed section starts with.
constexpr uint8_t DefaultCodecKind = 5;
// Frames of at most this many bytes are stored as they are by kinds 4 and 5.
constexpr int64_t SmallFrameBytes = 8192;
constexpr uint8_t MaxCodecKind = 8;
// The largest frame there is: the largest the program makes, a picture
// import's output of MaxFrameSide on each side (no layout's grid is larger
// in cells). A stored frame above it was not written by the program, and
// showing it would take gigabytes the stored bytes never hint at.
constexpr int32_t MaxFrameSide = 8000;
constexpr int64_t MaxFramePixels = int64_t(MaxFrameSide) * MaxFrameSide;
// Whether a frame of Width x Height is one there can be (an empty one is).
constexpr bool FrameSizeFits(int64_t Width, int64_t Height)
{
    return Width >= 0 && Height >= 0 && (Width == 0 || Height <= MaxFramePixels / Width);
}

// One compressed frame. Kinds 1 and 4 keep their payload in Data; the others
// keep it in the block store behind Block, a handle that records of equal
// frames read one after the other share (a write gives a record its own).
class TFrameDataCompress : public TObject {
public:
    // What one record read from a file holds in this process: itself, its
    // slot in its section's list and in the list the reader fills first, and
    // its payload of Payload bytes for kinds 1 and 4, or else, unless it
    // shares the handle of the record before it, a block handle of its own
    // with its entry in the index of the store that takes it. What the block
    // store keeps of the payload is not in it (KeptBytes). The open reckons
    // by these before it makes a record.
    static int64_t HeldBytes(uint8_t Kind, int64_t Payload, bool SharesHandle);
    // What the block store that takes a record's Payload keeps of it, where
    // it keeps it (0 for kinds that keep their payload themselves).
    static int64_t KeptBytes(uint8_t Kind, int64_t Payload);

    explicit TFrameDataCompress(uint8_t AKind = DefaultCodecKind);
    ~TFrameDataCompress() override;

    uint8_t* Data = nullptr;
    int32_t Size = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t StoredWidth = 0;
    int32_t StoredHeight = 0;
    bool OwnsData = true;
    bool KeyFrame = true;
    int32_t KeyFrameIndex = 0;
    uint8_t Kind = DefaultCodecKind;
    TMemBlockRef Block;
    // Noted where a file read or write of the record went through; nil
    // before. Records that share a handle share it too, so it costs a run of
    // equal frames one copy.
    mutable std::shared_ptr<const TRecordFileCopy> FileCopy;

    void FreeData();
    // Data becomes an owned copy of Count bytes; Size follows.
    void SetData(const void* Bytes, int32_t Count);
    void Assign(const TFrameDataCompress* Source);
    TFrameDataCompress* Clone() const;
    void SetKind(uint8_t AKind) { Kind = AKind; }
    void SetSize(int32_t AHeight, int32_t AWidth);
    void SetSizeAndKind(int32_t AHeight, int32_t AWidth, uint8_t AKind);
    int64_t RawSize() const;
    bool NeedsCompress() const;
    bool HasNoStoredSize() const { return StoredWidth <= 0 || StoredHeight <= 0; }
    // Kinds whose payload lives in Data rather than in the block store.
    static bool KindKeepsData(uint8_t AKind) { return AKind == 1 || AKind == 4; }
    bool KeepsDataInRecord() const { return KindKeepsData(Kind); }
    // Bytes were stored behind Block, and the block store has lost them since.
    bool BytesLost() const;
    // The next encode stores the record as a key frame of the default kind,
    // which depends on no other frame: one stored anew over lost bytes may
    // not lean on frames that may be lost too.
    void MakeStandAlone();
    // The content key of the stored bytes; an invalid key without a block.
    TBlockKey GetBlockKey() const;

    void ReadHeader(TStream& Stream);
    void WriteHeader(TStream& Stream) const;
    // Moves the Size payload bytes between the stream and the record's
    // storage (Data for kinds 1 and 4, else the block store).
    void LoadData(TStream& Stream);
    void SaveData(TStream& Stream) const;
    // Whether the stored bytes are as the record's file copy holds them.
    bool AsFileHolds() const;
};

// The base of the frame codecs. Compress gets a record already sized to the
// frame; Decompress a frame already sized to the record, and writes nothing
// when the record's payload does not fit it.
class TCustomDataCompress : public TObject {
public:
    TCustomDataCompress() = default;
    virtual void Compress(TFrameData* Frame, TFrameDataCompress* Record);
    virtual void Decompress(TFrameData* Frame, TFrameDataCompress* Record);
    virtual void SetParam(int32_t Value);
    // The bytes Compress would put into the block store for Frame, made
    // without putting them there (Bytes stays valid until the codec's next
    // call); false for codecs that keep no block or whose bytes depend on
    // the frames coded before.
    virtual bool Payload(TFrameData* Frame, TFrameDataCompress* Record, const uint8_t*& Bytes, int32_t& Size);
};

// The table's constructor of one codec class.
using TDataCompressClass = TCustomDataCompress* (*)();
// The codec class of Kind; nil for kinds without one (0, 2, 3, 7 and above 8).
TDataCompressClass FrameCodecClass(uint8_t Kind);
std::unique_ptr<TCustomDataCompress> CreateFrameCodec(uint8_t Kind);

class TBGBFrameDataCompress : public TCustomDataCompress {
public:
    void Compress(TFrameData* Frame, TFrameDataCompress* Record) override;
    void Decompress(TFrameData* Frame, TFrameDataCompress* Record) override;
};

class TZFrameDataCompress : public TCustomDataCompress {
public:
    void Compress(TFrameData* Frame, TFrameDataCompress* Record) override;
    void Decompress(TFrameData* Frame, TFrameDataCompress* Record) override;
    std::vector<uint8_t> Buffer;
};

class TLZOFrameDataCompress : public TCustomDataCompress {
public:
    void Compress(TFrameData* Frame, TFrameDataCompress* Record) override;
    bool Payload(TFrameData* Frame, TFrameDataCompress* Record, const uint8_t*& Bytes, int32_t& Size) override;
    void Decompress(TFrameData* Frame, TFrameDataCompress* Record) override;
    std::vector<uint8_t> Buffer;
    bool UseBlockStore = true;

private:
    std::vector<uint8_t> FPayload;
};

// ---------------------------------------------------------- section infos

class TSectionInfo : public TObject {
public:
    int32_t Code = 9;
    uint16_t CompressType = 0;
    int32_t FrameCount = 0;
    std::vector<int32_t> Sizes;
    TSectionInfo* Clone() const;
};

class TLayerInfo : public TObject {
public:
    TLayerInfo();
    ~TLayerInfo() override;
    std::unique_ptr<TKVObjectList> Sections;
    int32_t Value1 = 0, Value2 = 0, Value3 = 0, Value4 = 0;
    int Add(TSectionInfo* Info);
    TSectionInfo* Get(int Index) const;
    TLayerInfo* Clone() const;
};

class TLayersInfo : public TObject {
public:
    TLayersInfo();
    ~TLayersInfo() override;
    std::unique_ptr<TKVObjectList> Layers;
    int Add(TLayerInfo* Info);
    TLayerInfo* Get(int Index) const;
    TLayersInfo* Clone() const;
};

// ------------------------------------------------------ compressed section

// A section that keeps one compressed record per frame and hands out one
// working frame, which it decodes on demand and writes back when the caller
// moves on, puts, commits or saves.
class TSectionCompress : public TSection {
public:
    TSectionCompress();
    ~TSectionCompress() override;

    std::unique_ptr<TCustomDataCompress> Codec;
    uint8_t CodecKind = 0;
    uint8_t SavedKind = DefaultCodecKind;
    bool KindIsTemporary = false;
    std::unique_ptr<TFrameData> WorkFrame;
    int32_t KeyFrameInterval = 1;

    void SetCodecKind(uint8_t Kind);
    void SetCodecKindEx(uint8_t Kind);
    void RestoreCodecKind();
    int AddRecord(TFrameDataCompress* Record);
    TFrameDataCompress* GetRecord(int Index) const;
    void PutRecord(int Index, TFrameDataCompress* Record);
    void Encode(TFrameData* Frame, TFrameDataCompress* Record);
    TFrameDataCompress* EncodeFrame(TFrameData* Frame, bool FreeFrame);
    void Decode(TFrameData* Frame, TFrameDataCompress* Record);
    // Stores the working frame in its record when the record does not hold
    // it: an edit, or a frame read whole before its record's bytes were lost
    // (stored anew, stand-alone). A frame shown black for lost bytes is no
    // content and is never stored.
    void CommitFrame();

    void ReadHeader(TStream& Stream) override;
    void WriteHeader(TStream& Stream) override;
    TFrameData* GetFrame(int Index) override;
    void PutFrame(int Index, TFrameData* Frame) override;
    int AddFrame(TFrameData* Frame) override;
    void Assign(TSection* Source) override;
    TSection* CloneEmpty() override;
    void InsertFrame(int Index, TFrameData* Frame) override;
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    TSectionInfo* GetSectionInfo() override;
    TObject* PrepareFrame(TFrameData* Frame) override;
    void Changed() override;
    void DropWorkFrame() override;
    // A record that takes a place keeps where the newest file holds that
    // place, so that once its own bytes are lost the place comes back as
    // that file holds it. An item put in between with exactly the bytes of
    // a frame of From that a file holds keeps where that file holds them.
    void TakePlaces(int Index, int Replaced, TSection& Source, const TSection* From = nullptr) override;
    // Each record from First on that no file holds, whose bytes are exactly
    // those of a frame of Held that a file holds, keeps where that file
    // holds them.
    void TakeFileCopiesFrom(const TSectionCompress& Held, int First = 0);
    // Whether Stream holds, from its position, one more whole frame of this
    // section's frame list as LoadFromStream reads it.
    bool FrameFollows(TStream& Stream);
    // Adds what LoadFromStream would hold to Cost, reading past the section
    // without making a record; raises where the section does not read.
    void ReckonLoad(TStream& Stream, TLoadCost& Cost);

protected:
    TSection* NewOfSameClass() const override;

private:
    // The codec that reads and writes records of Kind: the section's own for
    // its kind, else a second one kept for other kinds; nil when the kind has
    // none.
    TCustomDataCompress* CodecFor(uint8_t Kind);
    void HandleChange();
    // What a digest takes of the records: their content keys; the frame
    // being edited is taken where it is, as the key it would be stored under.
    void WriteRecordKeys(TStream& Stream);
    void WriteEditedKey(const TFrameDataCompress& Record, TStream& Stream);
    void WriteRecords(TStream& Stream, uint32_t Form);
    void WriteSmallFrames(TStream& Stream);
    // Reads Count frames of the frame list into Loaded: one record after the
    // other for frames above SmallFrameBytes, else the packed stream of the
    // small frames. True when that packed stream holds a whole frame more.
    bool ReadFrameList(TStream& Stream, int32_t Count, std::vector<std::unique_ptr<TFrameDataCompress>>& Loaded);

    std::unique_ptr<TCustomDataCompress> FOtherCodec;
    uint8_t FOtherKind = 0;
    // The working frame was shown black because its record's bytes are lost.
    bool FWorkLost = false;
};

// ------------------------------------------------------ padded output view

class TChipSection : public TSection {
public:
    TChipSection();
    ~TChipSection() override;

    std::unique_ptr<TList> Sources;
    std::vector<int32_t> Indexes;

    void Build(TSection* Section, int32_t MinCount);
    TFrameData* GetFrame(int Index) override;
    void PutFrame(int Index, TFrameData* Frame) override;
    void Changed() override;
};

class TChipDataSection : public TObject {
public:
    TChipDataSection();
    ~TChipDataSection() override;
    int32_t Value = 0;
    std::unique_ptr<TList> List;
    std::vector<int32_t> Items;
    int32_t ItemCount = 0;
    void Clear();
};

// ------------------------------------------------------------------ layers

// One layer of a show: its scenes (sections, owned), its size and how its
// pixels are output.
class TFrameDataLayer : public TKVObjectList {
public:
    TFrameDataLayer();
    ~TFrameDataLayer() override;

    int32_t Width = 0;
    std::unique_ptr<TChipDataSection> ChipData;
    int32_t Height = 0;
    TColor BackColor = 0x808080;
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    bool Visible = true;
    std::unique_ptr<TFrameData> BlankFrame;
    uint32_t Version = 1;
    uint8_t PixelType = ptRGB;
    std::array<int32_t, 4> ChannelOrder{};

    // The stream keeps these in ChannelOrder, where the SD output reads them
    // too: the colour order (0 RGB .. 5 BGR) in the third slot, the place of
    // the white byte (1 first .. 4 last) in the fourth.
    int32_t ColorOrder() const { return ChannelOrder[2]; }
    void SetColorOrder(int32_t Value) { ChannelOrder[2] = Value; }
    int32_t WhitePosition() const { return ChannelOrder[3]; }
    void SetWhitePosition(int32_t Value) { ChannelOrder[3] = Value; }

    void SetWidth(int32_t W);
    void SetHeight(int32_t H);
    void AssignSizeTo(TFrameDataLayer* Dest) const;
    int AddSection(TSection* Section);
    void InsertSection(int Index, TSection* Section);
    TSection* GetSection(int Index) const;
    TSection* GetCurrentSection();
    void ClearSelection();
    TFrameData* GetFrame(int Index);
    int64_t GetCompressedSize() const;
    void SetUpdateState(bool Value);
    TFrameDataLayer* Clone() const;
    void ReadHeader(TStream& Stream);
    void WriteHeader(TStream& Stream) const;
    // Reads a whole layer; on any error the layer is left as it was.
    void LoadFromStream(TStream& Stream);
    // Whether Stream holds, from its position, one more whole section of
    // this layer as LoadFromStream reads it.
    bool SectionFollows(TStream& Stream);
    // Adds what loading the layer at Stream's position would hold to Cost,
    // reading past its records; raises where the layer does not read.
    static void ReckonLoad(TStream& Stream, TLoadCost& Cost);
    void SaveToStream(TStream& Stream);
    TChipSection* CreateChipSection(int SectionIndex, int32_t MinCount);

private:
    std::unique_ptr<TSectionCompress> ReadSection(TStream& Stream, int32_t Index);
};

// What a read of frames will hold, reckoned from a stream's counts and sizes
// before a record is made.
struct TLoadCost {
    // In this process: TFrameDataCompress::HeldBytes per record, what
    // each layer and scene object holds, and what the block store makes
    // here to take the payloads (TCustomRealloc::SideCost).
    int64_t Held = 0;
    // In the block store: what it keeps of the payloads, as if no two were
    // equal (TFrameDataCompress::KeptBytes), and what it makes for them
    // where it keeps them (its layout, its helper program's start).
    int64_t Stored = 0;
    // The blocks Stored counts and the largest payload among them, for the
    // room the store makes around them (TCustomRealloc::LayoutCost, SideCost).
    int64_t StoredBlocks = 0;
    int64_t LargestStored = 0;
    // In this process: the largest buffer the read fills.
    int64_t Buffer = 0;
    // In this process: what the window that shows the stack makes for it
    // (its tabs, the frames it decodes for showing and their pictures), by
    // the stack's ShowingCost from the counts below; 0 where none shows it.
    int64_t Shown = 0;
    // What the read makes: layers, scenes, frame records; the largest frame
    // of any layer in pixels, and the record kinds met (a bit each).
    int64_t Layers = 0;
    int64_t Scenes = 0;
    // The most scenes of any one layer.
    int64_t LayerScenes = 0;
    int64_t Frames = 0;
    int64_t LargestFramePixels = 0;
    uint32_t Kinds = 0;
    // What decoding one frame of every layer holds: each frame and what the
    // codecs of its layer's records keep for it (FrameDecodeBytes).
    int64_t DecodedFrames = 0;
    int64_t Total() const { return Held + Stored + Buffer + Shown; }
};

// What decoding one frame of Width x Height whose records are of Kinds (a
// bit each) holds: the frame, and what each of those codecs keeps for it.
int64_t FrameDecodeBytes(uint32_t Kinds, int32_t Width, int32_t Height);

// What the heap holds for one object Make makes and keeps, measured where
// the heap says (glibc); at least AtLeast. For the parts a reckoning counts
// per object: measured as made, not guessed.
int64_t HeapBytesMade(const std::function<std::shared_ptr<void>()>& Make, int64_t AtLeast);

// An open that would not fit what the process may still use: refused before
// the show changes, naming both.
GLIMORA_EXCEPTION(EShowTooLarge, EOutOfMemory);

// How far a read of a layer stack on this thread is: Done of Total frames
// made, or, while the read is still reckoned, Done frames reckoned and Total
// 0. Whatever it raises stops the read, which then has made nothing.
using TLoadProgressFunc = std::function<void(int64_t Done, int64_t Total)>;
// Tells Func of the reads on this thread while it lives.
class TLoadProgressScope {
public:
    explicit TLoadProgressScope(TLoadProgressFunc Func);
    ~TLoadProgressScope();
    TLoadProgressScope(const TLoadProgressScope&) = delete;
    TLoadProgressScope& operator=(const TLoadProgressScope&) = delete;

private:
    TLoadProgressFunc FPrevious;
};
// A read made or reckoned Frames more frames.
void LoadProgressStep(int64_t Frames = 1);
// What a progress function raises when the user stops the read: no fault of
// the file.
GLIMORA_EXCEPTION(ELoadStopped, Exception);

// The layer stack of a show.
class TFrameDataLayers : public TKVObjectList {
public:
    TFrameDataLayers();
    ~TFrameDataLayers() override;

    std::unique_ptr<TLayersInfo> LayersInfo;

    int AddLayer(TFrameDataLayer* Layer);
    TFrameDataLayer* GetLayer(int Index) const;
    void Reset();
    TFrameDataLayers* Clone() const;
    TFrameDataLayer* GetFirstVisibleLayer() const;
    int GetOutputMode() const;
    int32_t MaxSectionFrameCount(int SectionIndex) const;
    void SaveToStream(TStream& Stream);
    // What loading from Stream's position would hold: the layers its count
    // names and any whole ones behind them, walked without making a record;
    // a walk that meets what does not read stops there (the load refuses it).
    // Stream is put back where it was.
    static TLoadCost ReckonLoad(TStream& Stream);
    // What the window that shows this stack makes for a read of Cost's
    // counts (TLoadCost::Shown); set by that window, empty elsewhere. A
    // stack read for it is given it (see LoadFromStream).
    std::function<int64_t(const TLoadCost& Cost)> ShowingCost;
    // Appends the layers of a stream; on any error nothing is added. A
    // stream whose frames, with what ShowingCost says showing them takes,
    // would not fit the memory this process may still use
    // (ProcessMemoryRoom) raises EShowTooLarge before a record is made.
    void LoadFromStream(TStream& Stream);
    // The same for a stream the stack fills to its end, such as a project's
    // layer part: what is left behind the last record must not hold a whole
    // further layer, section of the last layer or frame of its last section,
    // for the count before it was then lowered. Bytes that hold no whole
    // record are left unread.
    void LoadWholeFromStream(TStream& Stream);
};

// The frames of one layer whose stored bytes are lost (numbers from 0).
struct TLostFrames {
    int32_t Layer = 0;
    int32_t Count = 0;
    int32_t FirstScene = 0;
    int32_t FirstFrame = 0;
};
struct TFramesBack;
// Every layer that has lost frames, in order; asks the store nothing. Frames
// Back names as held by a file are left out.
std::vector<TLostFrames> FindLostFrames(const TFrameDataLayers& Layers, const TFramesBack* Back = nullptr);
// How many frames of the show are lost, over every layer.
int32_t LostFramesCount(const TFrameDataLayers& Show);
// The message that names them (how many, per layer, the first one), for the
// user; Lost is not empty.
TLangMessage LostFramesMessage(const std::vector<TLostFrames>& Lost);
// For the catch of a reader that met a lost block: raises EBlockLost naming
// the show's lost frames when there are any, else returns (the caller then
// raises what it caught).
void RaiseIfFramesLost(const TFrameDataLayers& Layers);
// The same for one layer, named as layer Index (from 0) of its show.
void RaiseIfFramesLost(const TFrameDataLayer& Layer, int32_t Index = 0);
// Whether any frame of Section has lost its stored bytes.
bool HoldsLostFrames(const TSection& Section);
// For a writer of Layer's frames, Layer one of Show's: raises EBlockLost
// naming Show's lost frames, in the question's words, when Layer holds any.
void RaiseIfFramesLost(const TFrameDataLayers& Show, const TFrameDataLayer& Layer);
// What a writer of Show's frames that met E tells the user: Show's lost
// frames named as the question names them; E's own text when Show holds
// none (a block Memhold did not give in time is not lost).
std::string LostFramesRefusal(const TFrameDataLayers& Show, const std::exception& E);
// Every frame whose stored bytes are lost is stored anew; answers how many
// became black. A frame being edited, or read whole before its bytes were
// lost, is stored as it is (CommitFrame); every other one becomes a black
// frame of its size. What the user agreed to: nothing else ever writes them.
// Frames Back names as held by a file are never made black.
int32_t ReplaceLostFrames(TFrameDataLayers& Layers, const TFramesBack* Back = nullptr);
// How lost frames came back from the files that hold them.
struct TFramesBack {
    // Read back as they were.
    int32_t Whole = 0;
    // Changed since any file held them: read back as the newest file that
    // held the frame holds it, the changes lost. First names the first.
    TLostFrames Reverted;
    std::string RevertedFrom;
    // Whose file was changed by another program since: not read back.
    int32_t Refused = 0;
    std::string ChangedFile;
    // Held by their file, but the store kept none of their bytes: they stay
    // lost, are never offered as black, and are read again at the next
    // bring-back. Why tells why the store refused.
    std::unordered_set<const TFrameDataCompress*> Held;
    std::string HeldFile;
    TLangMessage HeldWhy;
    // Put in between the frames of a scene a file holds, and held by no
    // file: taken out, which leaves the scene's places as the file holds
    // them. First names where the first was; From, the scene's file.
    TLostFrames TakenOut;
    std::string TakenOutFrom;
    bool Any() const { return Whole > 0 || Reverted.Count > 0; }
};
// Every frame of Show whose stored bytes are lost is read again from the
// file that holds it, where that file is the one it was (or its bytes still
// match their content key) and the block store takes them; frames changed
// since are read back as the newest file holding them holds them, unless the
// frame being edited still holds its pixels. Frames the store loses again
// meanwhile (Memhold ended once more) are read again, into the block file
// once Memhold has lost them a few times over. Asks nothing. Frames no file
// holds that were put in between the frames of a scene a file holds are
// taken out of it (their content went with the store; black ones would be
// saved as if they were frames); other frames no file holds stay lost.
TFramesBack BringBackLostFrames(TFrameDataLayers& Show);
// The same for one record: true when its bytes are whole again. AsItWas
// false allows the record's file copy in place of changed bytes; Reverted
// tells whether it was taken.
// Held tells that a file holds the bytes the record wants but the store kept
// none of them.
bool BringBackRecord(TFrameDataCompress& Record, bool AsItWas, bool* Reverted = nullptr,
                     std::string* ChangedFile = nullptr, bool* Held = nullptr);
// Records read back while one lives share the packed runs unpacked for them
// (the frames of a scene come back one after the other from one run); the
// runs are let go when it ends. Every bring-back holds one while it reads.
class TReadBackScope {
public:
    TReadBackScope() = default;
    ~TReadBackScope();
    TReadBackScope(const TReadBackScope&) = delete;
    TReadBackScope& operator=(const TReadBackScope&) = delete;
};
// Tells the user what came back other than it was (BringBackLostFrames).
void TellFramesBack(const TFramesBack& Back);
// Brings back what the files hold (telling what came back changed), then
// names the frames still lost and asks whether black frames take their
// place (ReplaceLostFrames on Yes). True when no frame is lost any more
// after some were; false, asking nothing, when none was lost.
bool OfferReplaceLostFrames(TFrameDataLayers& Show);

// Long loops call PumpMessages once per item so the window stays responsive;
// it calls the hook only when more than 200 ms (by Ticks()) have passed since
// the last pump or ResetMessagePump. The shell sets the hook that processes
// pending window messages; without it pumping does nothing.
using TMessagePumpHook = std::function<void()>;
void SetMessagePumpHook(TMessagePumpHook Hook);
void ResetMessagePump();
void PumpMessages();
// Whether the hook runs now: a long loop of this thread is in the middle of
// its work, which what the hook handles must not take as a whole show.
bool InMessagePump();

}  // namespace glimora
