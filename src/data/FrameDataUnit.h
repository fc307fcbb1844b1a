// The frame model: frames (TFrameData), the owning model lists and sections.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "data/KVUtil.h"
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

// The frame size of a layer. The layer class installs it; until then a
// section with an owner sizes new frames like one without.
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

    void SetFrameSize(int32_t AWidth, int32_t AHeight);
    TFrameData* GetBlankFrame();
    TFrameData* GetLastFrame();
    void CopyFramesTo(TSection* Dest, int Start, int Count);
    void MoveFramesTo(TSection* Dest, int Start, int Count);
    void PasteFrames(int Index, TSection* Source, bool Overlay);
    void DrawSection(TSection* Source, const TRect& R, int StartFrame, int Times, int RoutineIndex, bool Transparent,
                     TColor Key, int Mode);
    void DrawSectionEx(TSection* Source, const TRect& R, int Index, int Times, int RoutineIndex);
    void ReadHeaderBlock(TStream& Stream);
    void WriteHeaderBlock(TStream& Stream);

protected:
    // The size of frames this section creates for DrawSection and DrawSectionEx.
    void NewFrameSize(TSection* Source, int32_t& Width, int32_t& Height) const;
};

// Long loops call PumpMessages once per item so the window stays responsive.
// The shell sets the hook that processes pending window messages; without it
// pumping does nothing.
using TMessagePumpHook = std::function<void()>;
void SetMessagePumpHook(TMessagePumpHook Hook);
void ResetMessagePump();
void PumpMessages();

}  // namespace glimora
