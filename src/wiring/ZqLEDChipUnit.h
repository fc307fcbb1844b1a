// Controllers and their ports: the settings that decide how a lamp's colour
// becomes bytes on a data line, the port encoders that fill a port's buffer
// for one frame, and the base class every controller model derives from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "wiring/LnfHelperUnit.h"
#include "wiring/RGBDataUnit.h"

namespace glimora {

class TCom;
class TLEDControl;

using TComList = std::vector<TCom*>;
using TBitmapArray = std::vector<const TBitmap32*>;
using TIntegerArray = std::vector<int32_t>;

// The pin sets the SD-output encoder consults for lamps coded as pin-set
// groups; the SD output points it at the model's pin sets before writing.
extern TRGBDatas* ActivePinSets;

// Bytes per lamp of a list of section kinds: 3 RGB, 4 RGBW, 1 W or Y.
int32_t PixelByteCount(const TArrayofPixelRGBType& Kinds);
int32_t CountValidIndexes(const TIntegerArray& Indexes);

// ------------------------------------------------------------- model table

struct TControllerModel {
    const char* Name;  // empty for codes without a model
    int32_t Ports;
    int32_t Pixels;    // lamps per port
    bool Master;       // no ports of its own; sub-controllers carry them
};

inline constexpr uint8_t MaxModelType = 33;
// Codes above MaxModelType give the empty model.
const TControllerModel& ControllerModel(int Code);
// Chip code of a legacy chip index; 0 for an index outside the table.
int32_t LegacyChipCode(int32_t Index);
// "RBG", "GRB", ... for colour orders 1 to 6; empty otherwise.
const char* ColorOrderSuffix(int32_t Order);

// A port takes no more lamps than this; a stored capacity beyond it is damage.
inline constexpr int32_t MaxPortCapacity = 65536;

// ------------------------------------------------------------- curve table

// A port's custom curve (its three curve bytes) as a ready table. An output
// run builds it once and hands it to every port it drives; a port whose own
// curve bytes match takes the table instead of building its own.
struct TCurveTable {
    uint8_t Gamma = 0;
    uint8_t Low = 0;
    uint8_t High = 0;
    std::vector<uint8_t> Table;  // 256 entries

    static std::shared_ptr<const TCurveTable> Build(uint8_t Gamma, uint8_t Low, uint8_t High);
    bool Matches(uint8_t AGamma, uint8_t ALow, uint8_t AHigh) const
    {
        return Gamma == AGamma && Low == ALow && High == AHigh;
    }
};

// ---------------------------------------------------------------------- TCom

// One output of a controller: a chain of lamps in wiring order and the
// settings that turn their colours into the port's byte buffer.
//
// Each encoder has a plain reference form that follows the rules step by
// step, and the fast form the program uses, which folds the lookup tables
// into one pass; both give the same bytes.
class TCom : public TLnfDataList {
public:
    TCom();
    ~TCom() override;

    bool FBufferReady = false;
    bool FPinGroupsReady = false;
    int32_t FCapacity = 0;
    TLEDControl* FOwner = nullptr;
    int32_t FColorOrder = 0;  // bits 0-3 order or pin set, bit 5 pin set, bit 10 first section only
    int32_t FChipIndex = 0;
    bool FInvert = false;
    bool FHasPinMap = false;
    TIntegerArray FPinMap;  // output slot -> source byte; -1 leaves 0, -2 gives 255
    int32_t FWPosition = 0; // white byte 1st..4th of four; 0 = no four-byte lamps
    int32_t FWhiteMode = 0; // 0 minimum, 1 grey only, 2 yellow only
    int64_t FChipKey = 0;
    uint8_t FModeByte = 0;
    uint8_t FChannelMode = 0;
    uint8_t FCopyDirection = 0;
    bool FGamma = false;
    std::vector<uint8_t> FBuffer;
    int32_t FGroupSize = 0;
    std::string FName;
    std::string FShortName;
    int32_t FPortParam1 = 0;
    int32_t FPortParam2 = 0;
    int32_t FPortParam3 = 0;
    uint8_t FPortParam4 = 0;
    uint8_t FBrightness = 100;
    bool FExactSampling = false;
    uint8_t FCurveGamma = 0;
    uint8_t FCurveLow = 0;
    uint8_t FCurveHigh = 0;
    // Handed out by the chip renderer; used only while it matches the curve bytes.
    std::shared_ptr<const TCurveTable> FSharedCurve;

    TLnfData* Lamps(int Index) const { return Items(Index); }

    // The lamp capacity (TList's own SetCapacity sizes the pointer list).
    void SetPixelCapacity(int32_t N);
    void SetPinMap(const TIntegerArray& Map);
    void SnapToSpacing(float SpacingX, float SpacingY);

    // capacity x 3 rounded up to a multiple of 512, whatever the bytes per lamp.
    int32_t BufferSize() const;
    void AllocBuffer();
    void EnsureBuffer();
    void FreeBuffer();
    void WriteBuffer(TStream& Stream) const;

    std::string GetCaption() const;
    std::string GetDescription() const;

    void SaveSettings(TStream& Stream) const;
    // A damaged blob raises EReadError and leaves the port as it was.
    void LoadSettings(TStream& Stream);
    void SaveToStream(TStream& Stream) const;
    void LoadFromStream(TStream& Stream);

    // The per-lamp writers; the caller keeps Out inside the buffer.
    static void WritePixelRGB(TColor Colour, uint16_t Order, uint8_t*& Out);
    void EncodePixelRGBW(TColor Colour, uint16_t Order, bool WithRGB, uint8_t*& Out) const;
    // Bytes EncodePixelRGBW writes with the port's W position.
    int32_t PixelRGBWBytes(bool WithRGB) const { return FWPosition >= 1 && FWPosition <= 4 ? (WithRGB ? 4 : 1) : 0; }

    // Post-processing of a filled buffer.
    void RemapChannels(std::vector<uint8_t>& Buffer, int32_t BytesPerLamp);
    void ApplyGammaTables(std::vector<uint8_t>& Buffer) const;
    void ApplyGamma(std::vector<uint8_t>& Buffer) const;
    void ApplyBrightness(std::vector<uint8_t>& Buffer) const;

    // The cell encoders: each lamp's colour from its grid cell.
    void EncodeFrame(const TFrameData& Frame);
    void EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds, const TIntegerArray& Extra);
    // The SD-output encoder: each lamp sampled at its exact position.
    void EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds, const TIntegerArray& Extra);

    void EncodeFrameReference(const TFrameData& Frame);
    void EncodeSectionsReference(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                 const TIntegerArray& Extra);
    void EncodeSectionsExactReference(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                      const TIntegerArray& Extra);

private:
    // Group size of the pin map for BytesPerLamp, computed once per pin map.
    int32_t PinGroupSize(int32_t BytesPerLamp);
    // Builds (or reuses) the one table that the fixed gamma, the custom
    // curve and, when asked, the brightness fold into.
    const uint8_t* PostTable(bool WithBrightness);
    // Remap and table in one pass over the buffer.
    void FinishBuffer(int32_t BytesPerLamp, bool Remap, bool WithBrightness);

    // The custom curve's table for the curve bytes.
    void BuildCurveTable(std::vector<uint8_t>& Table) const;

    uint64_t FPostKey = 0;  // settings the cached table was built for; 0 = none
    bool FPostIdentity = false;
    uint8_t FPostTable[256] = {};
    std::vector<uint8_t> FRemapScratch;
};

// --------------------------------------------------------------- TLEDControl

// The base of every controller: the settings all its ports share, its
// caption, its stored settings blob and the chip-code bytes of the
// controller configuration. Controllers with ports derive from it and
// override the operations that reach the ports.
class TLEDControl {
public:
    using TNotifyEvent = std::function<void(TLEDControl* Sender)>;

    TLEDControl();
    virtual ~TLEDControl();
    TLEDControl(const TLEDControl&) = delete;
    TLEDControl& operator=(const TLEDControl&) = delete;

    uint8_t FControlType = 0;
    uint8_t FClassKind = 0;  // first byte of the stored record: 0 base, 1 SD, 3 master
    uint16_t FVersion = 1;
    TNotifyEvent FOnChange;
    TSection* FFrameSource = nullptr;  // not owned
    TIntegerArray FPinMap;
    bool FHasPinMap = false;
    int32_t FColorOrder = 0;
    bool FInvert = false;
    int32_t FChipIndex = 0;
    bool FGamma = false;
    int64_t FChipKey = 0;
    bool FExpanded = true;
    bool FShowChip = false;
    uint8_t FModeByte = 0;
    uint8_t FChannelMode = 0;
    uint8_t FCopyDirection = 0;
    int32_t FPortParam1 = 0;
    int32_t FPortParam2 = 0;
    int32_t FPortParam3 = 0;
    uint8_t FPortParam4 = 0;
    uint8_t FBrightness = 0;
    std::string FCaption;
    std::string FName;
    bool FExactSampling = false;

    virtual void SetControlType(uint8_t Code);
    virtual void UpdateCaption();
    virtual void SaveData(TStream& Stream);
    virtual void SetExpanded(bool Value);
    virtual void EncodeFrame(const TFrameData& Frame, TStream& Stream);
    virtual void EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds,
                                const TIntegerArray& Extra, TStream& Stream);
    virtual void EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                                     const TIntegerArray& Extra, TStream& Stream);
    virtual TCom* SelectedCom();
    virtual void ClearSelection();
    virtual void ClearBuffers();
    // The controller's ports; nil for a controller without any.
    virtual TComList* GetComs();
    // Reads the settings blob (version 1 only); a blob that ends early
    // leaves the fields it does not reach. A damaged pin map raises
    // EReadError and leaves the controller as it was.
    virtual void LoadData(TStream& Stream);
    // The class kind byte has been read by the caller.
    virtual void LoadFromStream(TStream& Stream);
    virtual void SaveToStream(TStream& Stream);
    virtual void WriteChipCodes(TStream& Stream);
    virtual void SetColorOrder(int32_t Value);
    virtual void SetInvert(bool Value);
    virtual void SetGamma(bool Value);
    virtual void SetChipIndex(int32_t Value);
    virtual void SetChipKey(int64_t Key);
    virtual void SetCopyDirection(uint8_t Value);
    virtual bool HasChip();
    virtual bool HasColorOrder();
    virtual void SetPortParam1(int32_t Value);
    virtual void SetPortParam2(int32_t Value);
    virtual void SetPortParam3(int32_t Value);
    virtual void SetPortParam4(uint8_t Value);
    virtual void SetBrightness(uint8_t Value);
    virtual void SetPinMap(const TIntegerArray& Map);
    virtual void SetModeByte(uint8_t Value);
    virtual void SetChannelMode(uint8_t Value);
    virtual void SetShowChip(bool Value);
    virtual void SetPortPixels(int32_t Pixels);
    virtual void SnapToSpacing(float SpacingX, float SpacingY);
    virtual void RenamePorts();

    void DoChange();
    // The chip table's code for the chip key; without one, the legacy table's.
    int32_t GetChipCode();
    // 2048-lamp blocks over all ports, at least 1.
    int32_t BlockCount();
    void SetPortMode(int32_t Position);
    void ApplyPinMapToPorts();
    // Encodes every frame of the frame source with EncodeFrame.
    void EncodeAllFrames(TStream& Stream);

protected:
    // The settings blob is read into this between LoadFromStream and LoadData.
    std::unique_ptr<TMemoryStream> FLoadBuffer;
};


// ---------------------------------------------------------------------- TComs

// The ports of one controller in output order. An owning list frees its
// ports; a master's list of all its sub-controllers' ports only points at
// them.
class TComs {
public:
    explicit TComs(bool OwnsPorts = true);
    ~TComs();
    TComs(const TComs&) = delete;
    TComs& operator=(const TComs&) = delete;

    int32_t FPortCount = 0;      // ports the last CreatePorts made; stored with the ports
    int32_t FPixelsPerPort = 0;  // capacity the last CreatePorts or SetPortPixels gave

    bool OwnsPorts() const { return FOwnsPorts; }
    int32_t Count() const { return int32_t(FItems.size()); }
    // Raises EListError for an index outside the list.
    TCom* Items(int32_t Index) const;
    TComList* List() { return &FItems; }
    const TComList& Ports() const { return FItems; }
    // An owning list takes the port over.
    void Add(TCom* Port);
    void Clear();

    // Appends Count ports named from 1 and selects the list's first port.
    void CreatePorts(int32_t Count, int32_t Pixels, TLEDControl* Owner);
    void ClearBuffers();
    void EncodeFrame(const TFrameData& Frame);
    void ClearSelection();
    void WriteBuffers(TStream& Stream) const;
    // Appends another list's ports; only a list that does not own its ports
    // may share them.
    void AddRange(const TComList* Other);
    static bool AllPortsUpTo512(const TComList* Holder);

private:
    bool FOwnsPorts;
    TComList FItems;
};

// Everything a stored controller record sets on a controller, so that a load
// that fails half-way can put the controller back as it was.
struct TLEDControlState {
    uint8_t ControlType;
    uint16_t Version;
    TIntegerArray PinMap;
    bool HasPinMap;
    int32_t ColorOrder;
    bool Invert;
    int32_t ChipIndex;
    bool Gamma;
    int64_t ChipKey;
    bool Expanded;
    bool ShowChip;
    uint8_t ModeByte;
    uint8_t ChannelMode;
    uint8_t CopyDirection;
    int32_t PortParam1;
    int32_t PortParam2;
    int32_t PortParam3;
    uint8_t PortParam4;
    uint8_t Brightness;
    std::string Caption;
    std::string Name;
    bool ExactSampling;

    static TLEDControlState Capture(const TLEDControl& Control);
    void Restore(TLEDControl& Control) const;
};

// A port record takes at least its settings size and its point count.
inline constexpr int64_t MinPortRecordBytes = 8;
// A controller record takes at least kind, version, blob size and the two
// counts of its port or master section.
inline constexpr int64_t MinControllerRecordBytes = 15;

// ----------------------------------------------------------- SD controllers

// A controller with ports of its own: it builds them for its model, passes
// every setting down to them and writes their buffers port after port.
class TCustomSDControl : public TLEDControl {
public:
    TCustomSDControl();
    ~TCustomSDControl() override;

    std::unique_ptr<TComs> FComs;

    TComs& Coms() { return *FComs; }

    void SetControlType(uint8_t Code) override;
    void EncodeFrame(const TFrameData& Frame, TStream& Stream) override;
    void EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds, const TIntegerArray& Extra,
                        TStream& Stream) override;
    void EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                             const TIntegerArray& Extra, TStream& Stream) override;
    TCom* SelectedCom() override;
    void ClearSelection() override;
    void ClearBuffers() override;
    TComList* GetComs() override;
    // Appends the stored ports behind any there are. A damaged record raises
    // EReadError and leaves the controller and its ports as they were.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void SetColorOrder(int32_t Value) override;
    void SetInvert(bool Value) override;
    void SetGamma(bool Value) override;
    void SetCopyDirection(uint8_t Value) override;
    void SetPortParam1(int32_t Value) override;
    void SetPortParam2(int32_t Value) override;
    void SetPortParam3(int32_t Value) override;
    void SetPortParam4(uint8_t Value) override;
    void SetBrightness(uint8_t Value) override;
    void SetModeByte(uint8_t Value) override;
    void SetChannelMode(uint8_t Value) override;
    void SetPortPixels(int32_t Pixels) override;
    void RenamePorts() override;

    // Picks the model for a port count and port length and creates its ports.
    void SetLayout(int32_t Ports, int32_t Pixels, bool Alternative);
    // Takes over Source's settings, name and ports in place of its own;
    // Source is left without ports.
    void TakeOver(TCustomSDControl& Source);
};

// The stand-alone SD controller.
class TSDControl : public TCustomSDControl {};

// The 512-lamp or 1024-lamp twin of a model for a port length; other models
// keep their code.
uint8_t PortPixelsModel(uint8_t Code, int32_t Pixels);

// ------------------------------------------------------- master controllers

class TSDFenControl;

// A networked controller without ports of its own: it owns a chain of
// sub-controllers and passes every setting and encoding request on to them.
class TMasterControl : public TLEDControl {
public:
    TMasterControl();
    ~TMasterControl() override;

    int32_t FSubPixels = 512;
    int32_t FSubPorts = 4;
    TComs FAllComs{false};  // every sub-controller's ports in output order
    int32_t FMaxSubs = 0;
    bool FHasIP = false;
    uint8_t FIP[4] = {};
    bool FRova25 = true;
    uint8_t FReserved = 0;

    int32_t SubCount() const { return int32_t(FSubs.size()); }
    // Raises EListError for an index outside the list.
    TSDFenControl* Subs(int32_t Index) const;
    int32_t IndexOfSub(const TSDFenControl* Sub) const;
    // Takes Sub out of the list and frees it.
    void RemoveSub(TSDFenControl* Sub);

    void RebuildComs();
    void ExchangeSubs(TSDFenControl* A, TSDFenControl* B);
    // Moves Sub to Before's place; the master takes it over.
    void InsertSub(TSDFenControl* Before, TSDFenControl* Sub);
    bool IsFirstSub(const TSDFenControl* Sub) const;
    void SetSubLayout(int32_t Ports, int32_t Pixels);
    std::string GetIPText() const;

    void SetControlType(uint8_t Code) override;
    void UpdateCaption() override;
    void SaveData(TStream& Stream) override;
    void SetExpanded(bool Value) override;
    void EncodeFrame(const TFrameData& Frame, TStream& Stream) override;
    void EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds, const TIntegerArray& Extra,
                        TStream& Stream) override;
    void EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                             const TIntegerArray& Extra, TStream& Stream) override;
    void ClearSelection() override;
    void ClearBuffers() override;
    TComList* GetComs() override;
    void LoadData(TStream& Stream) override;
    // Appends the stored sub-controllers. A damaged record raises EReadError
    // and leaves the master and its sub-controllers as they were.
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void WriteChipCodes(TStream& Stream) override;
    void SetColorOrder(int32_t Value) override;
    void SetInvert(bool Value) override;
    void SetGamma(bool Value) override;
    void SetChipIndex(int32_t Value) override;
    void SetChipKey(int64_t Key) override;
    void SetCopyDirection(uint8_t Value) override;
    bool HasChip() override;
    bool HasColorOrder() override;
    void SetPortParam1(int32_t Value) override;
    void SetPortParam2(int32_t Value) override;
    void SetPortParam3(int32_t Value) override;
    void SetPortParam4(uint8_t Value) override;
    void SetBrightness(uint8_t Value) override;
    void SetPinMap(const TIntegerArray& Map) override;
    void SetModeByte(uint8_t Value) override;
    void SetChannelMode(uint8_t Value) override;
    void SetShowChip(bool Value) override;
    void SetPortPixels(int32_t Pixels) override;
    void SnapToSpacing(float SpacingX, float SpacingY) override;
    void RenamePorts() override;

private:
    friend class TSDFenControl;
    // A sub-controller joins or leaves the list; neither frees it.
    void AttachSub(TSDFenControl* Sub);
    void DetachSub(TSDFenControl* Sub);

    std::vector<TSDFenControl*> FSubs;  // owned
};

// "%d.%d.%d.%d" of the four bytes.
std::string IPToStr(const uint8_t IP[4]);
// Four dotted numbers, low 8 bits each; anything but four parts gives
// 0.0.0.0; a part that is no number raises EConvertError.
void StrToIP(std::string_view Text, uint8_t IP[4]);

// ------------------------------------- sub-controllers, one-port controller

// An SD controller that hangs under a master and takes its chip settings
// down to its ports. It is in the list of exactly the master it links to.
class TSDFenControl : public TCustomSDControl {
public:
    ~TSDFenControl() override;

    TMasterControl* FMaster = nullptr;  // not owned

    // Leaves the present master's list and joins Master's, which takes it
    // over; with nil the caller owns it again.
    void SetMaster(TMasterControl* Master);
    // Links without touching any list, for a master that builds its list itself.
    void SetMasterLink(TMasterControl* Master);
    // -1 without a master or when not in its list.
    int32_t IndexInMaster() const;

    void SetChipIndex(int32_t Value) override;
    void SetChipKey(int64_t Key) override;
};

// The one-port controller: every frame is followed by a fixed block of
// zero bytes.
class TSDRova18Control : public TSDControl {
public:
    static constexpr int32_t ExtraBlockSize = 3072;

    TSDRova18Control();

    std::vector<uint8_t> FExtraBlock;

    void EncodeFrame(const TFrameData& Frame, TStream& Stream) override;
    void EncodeSections(const TArrayofFrameData& Frames, const TArrayofPixelRGBType& Kinds, const TIntegerArray& Extra,
                        TStream& Stream) override;
    void EncodeSectionsExact(const TBitmapArray& Bitmaps, const TArrayofPixelRGBType& Kinds,
                             const TIntegerArray& Extra, TStream& Stream) override;
};

// ------------------------------------------------------------ chip renderer

class TLEDControlHelper;

// Turns the frames of a show into controller data for one output run: per
// frame it converts every layer's section frame into a 32-bit bitmap, applies
// the fade ramps and lets a controller encode its ports from the bitmaps.
// Calling order: Prepare, the curve bytes, SetFade, RenderFrame for every
// frame and, inside, every controller, then Reset.
//
// Consecutive RenderFrame calls for the same frame index share one
// conversion: the bitmaps are filled and faded once and every controller
// encodes from them. The sections must not change in between; Prepare,
// SetFade, ScaleFrame and Reset start afresh.
class TZqLEDChipTool {
public:
    TZqLEDChipTool() = default;
    ~TZqLEDChipTool();
    TZqLEDChipTool(const TZqLEDChipTool&) = delete;
    TZqLEDChipTool& operator=(const TZqLEDChipTool&) = delete;

    TSectionArray FSections;  // one per layer; not owned
    std::vector<std::unique_ptr<TBitmap32>> FBitmaps;
    TArrayofFrameData FFrames;  // the frames of the current frame index; not owned
    TArrayofPixelRGBType FKinds;
    TIntegerArray FExtra;       // a value of each section's layer, carried to the encoders
    int32_t FFadeInEnd = 0;     // frames before it fade in
    int32_t FFadeOutStart = 0;  // frames from it on fade out
    TSection* FFrameSource = nullptr;    // simple edition; not owned
    TLEDControl* FController = nullptr;  // simple edition; not owned
    bool FInvert = false;
    bool FExactSampling = false;
    int32_t FRampLength = 0;
    bool FFadeOn = false;
    int32_t FStartBrightness = 0;  // percent at the dark end of a fade
    uint8_t FCurveGamma = 0;       // custom curve exponent x 10
    uint8_t FCurveLow = 0;
    uint8_t FCurveHigh = 0;

    // The three curve bytes as one value: gamma x 10, low and high from the
    // lowest byte up.
    void SetCurveBytes(uint32_t Value);
    // Keeps the sections (a nil entry raises EInvalidOperation and keeps
    // nothing), refreshes them and readies one bitmap per section; every
    // controller of Root gets the invert flag and its pin map on its ports.
    void Prepare(TLEDControlHelper& Root, const TSectionArray& Sections);
    void SetFade(int32_t Fade, int32_t Frames, int32_t StartBrightness);
    // Writes one frame record of Controller for frame FrameIndex of every
    // section. A frame index outside a section raises that section's error
    // before anything is written or any port changes.
    void RenderFrame(TLEDControl* Controller, TStream& Stream, int32_t FrameIndex);
    // Every channel of every bitmap pixel becomes c x Level div 256; Level is
    // kept inside 0..255.
    void ScaleFrame(int32_t Level);
    void Reset(TLEDControlHelper& Root);
    // The simple edition: the bound controller encodes every frame of the
    // frame source at the lamps' cells. Without a controller it raises
    // EInvalidOperation.
    void BindController(TStream& Stream);

private:
    // Fills the bitmaps from frame FrameIndex of every section and fades them,
    // unless they already hold that frame.
    void FillBitmaps(int32_t FrameIndex);
    // The fade-in and fade-out levels of a frame; -1 when that ramp leaves
    // the frame alone.
    int32_t FadeInLevel(int32_t FrameIndex) const;
    int32_t FadeOutLevel(int32_t FrameIndex) const;
    void ScaleBitmaps(int32_t Level);
    void ApplyToControllers(TLEDControlHelper& Root);

    TBitmapArray FBitmapView;  // FBitmaps as the encoders take them
    int32_t FFilledFrame = -1;  // frame index the bitmaps hold; -1 none
    bool FFilled = false;
    std::shared_ptr<const TCurveTable> FCurve;
};

}  // namespace glimora
