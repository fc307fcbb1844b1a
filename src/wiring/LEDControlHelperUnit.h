// The wiring model of one show: its controllers in output order, the flat
// list of all their ports, the lamp grid, the control chip's pin order, the
// channel order and the pin sets, and the controller-set stream that project
// files, layout files, controller configurations and undo snapshots carry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Classes.h"
#include "wiring/RGBDataUnit.h"
#include "wiring/ZqLEDChipUnit.h"

namespace glimora {

// The largest lamp grid a model takes from a stream. A frame cell is
// addressed by a 16-bit column and a 16-bit row, so no side passes 65535;
// the new-layout and grid dialogs make at most 2000 x 2000 cells, and an
// area of 2^24 cells, four times that, still keeps the layout's cell map and
// one frame of the grid (48 MiB) within what the program holds. A grid
// beyond either is damage, whatever the file says.
inline constexpr int32_t MaxLampGridSide = 65535;
inline constexpr int64_t MaxLampGridCells = int64_t(1) << 24;
// Negative sides count as empty grids, as the rasters take them.
bool LampGridFits(int64_t Width, int64_t Height);
// Raises EReadError, naming the grid, when it does not fit.
void CheckLampGrid(int64_t Width, int64_t Height);

// What a view holds while it watches a controller set: the set tells it
// before controllers leave it, as long as the handle lives. The handle may
// outlive the set; it then watches nothing.
class TWiringWatch {
public:
    TWiringWatch() = default;
    TWiringWatch(TWiringWatch&& Other) noexcept;
    TWiringWatch& operator=(TWiringWatch&& Other) noexcept;
    ~TWiringWatch() { Reset(); }
    TWiringWatch(const TWiringWatch&) = delete;
    TWiringWatch& operator=(const TWiringWatch&) = delete;
    // Stops watching.
    void Reset();

private:
    friend class TLEDControlHelper;
    struct TList;
    std::weak_ptr<TList> FList;
    uint64_t FId = 0;
};

class TLEDControlHelper {
public:
    // Per-channel output settings carried with the model.
    struct TChannelRecord {
        float Factor = 1.0f;
        uint8_t Limit = 255;
        uint16_t Value = 0;
    };

    TLEDControlHelper();
    ~TLEDControlHelper();
    TLEDControlHelper(const TLEDControlHelper&) = delete;
    TLEDControlHelper& operator=(const TLEDControlHelper&) = delete;

    std::string FPinText;  // set through SetPinText, which rebuilds the pin map
    float FHorzSpacing = 0;
    float FVertSpacing = 0;
    int32_t FGridHeight = 0;
    int32_t FGridWidth = 0;
    int32_t FReserved = 0;
    int32_t FOriginalHeight = 0;
    int32_t FOriginalWidth = 0;
    TIntegerArray FPinMap;  // derived from the pin text; -1 slot unused, -2 slot "M"
    // -1 none yet, -2 once a controller or port got its own colour order.
    int32_t FChannelOrderIndex = -1;
    bool FChipsFromEditor = false;  // chips were picked per controller
    bool FHasIP = false;
    std::string FIPText;
    uint8_t FReservedByte = 0;
    TChannelRecord FChannels[3];
    float FDisplayScale = 1.0f;
    TRGBDatas FPinSets;

    // ----------------------------------------------------------------- watchers
    // Whoever keeps a pointer to a controller of this set, or to a port or a
    // lamp of one, beyond the call that found it watches the set: Going is
    // called before the set frees a controller or lets go of it, and the
    // watcher drops what it holds of it. Going names the one controller that
    // goes, nullptr that every one goes (Clear, LoadFromStream, DetachAll,
    // the set's end). Going must not change the set.
    [[nodiscard]] TWiringWatch Watch(std::function<void(TLEDControl* Going)> Going);

    // ------------------------------------------------------------ controllers
    int32_t ControllerCount() const { return int32_t(FControllers.size()); }
    // Raises EListError for an index outside the list.
    TLEDControl* Controllers(int32_t Index) const;
    const TComList& Coms() const { return FComs; }
    int32_t IndexOfController(const TLEDControl* Controller) const;
    // The model takes the controller over and rebuilds its ports whenever the
    // controller reports a change. A controller already in the model raises
    // EInvalidOperation.
    void AddController(TLEDControl* Controller);
    // As AddController, without hooking the change report; an index outside
    // 0..ControllerCount raises EListError.
    void InsertController(int32_t Index, TLEDControl* Controller);
    // Frees the controller when it is in the model.
    void RemoveController(TLEDControl* Controller);
    void ExchangeControllers(TLEDControl* A, TLEDControl* B);
    void Clear();
    // Hands every controller over to the caller; they no longer report to this model.
    void DetachAll();
    void RebuildComs();

    // ---------------------------------------------------------------- queries
    TCom* SelectedCom();
    bool IsEmpty() const;
    int32_t PointCount();
    bool PortsFit(int32_t N);
    int32_t ChipState() const;
    int32_t PortOrderState() const;
    int64_t LastChipKey() const;
    std::string ChipName() const;
    // One label per port ("C1-P2", "C2-1-P1"); nil without controllers.
    std::unique_ptr<std::vector<std::string>> PortLabels() const;
    static int32_t ChannelOrderIndex(std::string_view Name);
    static std::string ChannelOrderName(int32_t Index);
    std::string CurrentChannelOrderName() const { return ChannelOrderName(FChannelOrderIndex); }

    // ------------------------------------------- passed on to every controller
    void SetPortPixels(int32_t N);
    void RenamePorts();
    void ClearBuffers();
    void SnapToSpacing(float A, float B);
    void SetChipKeyAll(int64_t Key);
    void ApplyOutputSettings(bool Invert, int32_t ChannelOrder, bool Gamma, int64_t ChipKey);
    // A text that is no valid pin text raises EConvertError and changes nothing.
    void SetPinText(const std::string& Text);
    void SetPinMap(const TIntegerArray& Map);
    void SetPinMapValues(std::span<const int32_t> Values);
    void SetSpacing(float Horizontal, float Vertical);
    void SetGridSize(int32_t Width, int32_t Height, bool KeepOriginal);
    void SetOriginalSize(int32_t Width, int32_t Height);
    void Resize(int32_t Width, int32_t Height, bool Exact);
    void Crop(int32_t Width, int32_t Height);
    void FitExactPositions();

    // Output slot to channel index of a pin text such as "R3G3B3R2G2B2R1G1B1".
    static TIntegerArray ParsePinText(std::string_view Text);

    // ----------------------------------------------------- controller-set stream
    void SaveToStream(TStream& Stream);
    // Replaces the model by the stored one. A damaged stream raises
    // EReadError and leaves the model as it was.
    void LoadFromStream(TStream& Stream);
    // Whether Stream holds, from its position, one more whole controller as
    // LoadFromStream reads it: what a controller count lowered leaves behind
    // the last one.
    bool ControllerFollows(TStream& Stream);
    // An IP text whose parts are no numbers raises EConvertError.
    void SaveSettings(TStream& Stream);
    // Settings the blob does not reach keep their values; a damaged blob
    // raises EReadError and changes nothing.
    void LoadSettings(TStream& Stream);

private:
    struct TSettings;
    TSettings CaptureSettings() const;
    void ApplySettings(TSettings&& Settings);
    static void ReadSettings(TStream& Stream, TSettings& Settings);
    static std::unique_ptr<TLEDControl> ReadController(TStream& Stream, int32_t Index);
    void Hook(TLEDControl* Controller);
    // Tells every watcher that Going (nullptr: every controller) leaves the set.
    void TellWatchers(TLEDControl* Going);

    std::vector<TLEDControl*> FControllers;  // owned
    TComList FComs;
    std::shared_ptr<TWiringWatch::TList> FWatchers;
};

}  // namespace glimora
