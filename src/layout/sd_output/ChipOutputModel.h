// The SD output dialog without its widgets: what each control holds, how the
// wiring model fills them, how typed pin texts and colour orders resolve,
// how the chosen file becomes the data file name, and the output itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "layout/editor/LineModel.h"
#include "layout/sd_output/SDOutput.h"

namespace glimora {

class TFrameDataLayer;
class TLEDControlHelper;

// What the dialog needs of the windows above the layout editor.
class TChipOutputHost {
public:
    virtual ~TChipOutputHost() = default;
    // The frame generator's channel-order text for the show's layers
    // ("R1G1B1", "G1W1B1R1", "W1"...); empty when it has none.
    virtual std::string ChannelOrderText() { return std::string(); }
};

// What the controls hold. Enabled and visible flags stand for the control
// and its label or button together.
struct TChipOutputControls {
    std::string edt1 = "DMX512";
    bool edt1Enabled = true;  // with btpnl1
    int32_t cbb2 = 0;
    bool cbb2Enabled = true;
    bool cbb2Visible = true;
    bool chk1 = false;
    bool fltchckbx1 = false;
    bool Savecfg = false;
    bool fltchckbx2 = false;
    int32_t se11 = 10;
    int32_t se12 = 0;
    int32_t se13 = 255;
    int32_t se1 = 0;
    int32_t se2 = 0;
    std::string edt2 = "QD";
    std::string Edit1;
    bool Edit1Enabled = true;
    bool Edit1Visible = false;  // with lbl3
};

// One call of an SD-card writer, as the dialog composed it.
struct TSDOutputCall {
    bool Simple = false;
    TLEDControlHelper* Model = nullptr;
    TFrameDataLayer* Layer = nullptr;  // the simple edition's layer
    std::string FileName;
    bool EncryptConfig = false;
    bool Compress = false;
    bool Rova25Head = false;
    int32_t FadeFrames = 0;
    int32_t StartBrightness = 0;
    uint32_t Gamma = 0;
};

// How the pin text typed in the editor mode meets the wiring model.
struct TPinResolution {
    int32_t ColorOrder = -1;  // -1: the controllers keep their colour orders
    // Before the output settings: the model's pin text becomes this.
    std::optional<std::string> PinTextBefore;
    // After them: cleared and set again (so the pin map is rebuilt), or cleared.
    std::optional<std::string> PinTextAfter;
};

// Declined: the user would not have files of theirs replaced; nothing was
// written and the dialog closes, as after an output. NotWritten keeps it open.
enum class TChipOutputResult { NoChip, BadFolder, BadPinText, Cancelled, NotWritten, Declined, Written };

class TChipOutputModel {
public:
    // Line is the layout editor's model: its wiring model is the one the
    // editor mode writes, its writers write, its pin sets are the encoders'.
    explicit TChipOutputModel(TLineModel& Line);

    static constexpr const char* DefaultFileName = "QDZ1.dat";
    static std::string FileFilter() { return FileTypeFilter(SSdFiles, "dat"); }

    TChipOutputControls FControls;
    TChipOutputHost* FHost = nullptr;  // not owned
    TLEDControlHelper* FSimpleModel = nullptr;  // the simple edition's; not owned
    TFrameDataLayer* FSimpleLayer = nullptr;    // not owned
    std::vector<TChipMenuGroup> FChipMenu;
    // The call of the SD-card writers: the layout editor's own unless a
    // test watches the calls.
    std::function<TSDResult(const TSDOutputCall&)> Writer;
    TSDResult CallWriters(const TSDOutputCall& Call);
    // Writing starts (true) and ends (false).
    std::function<void(bool Busy)> OnBusy;

    bool SimpleMode() const { return FSimpleMode; }
    int32_t LanguageId() const { return FLanguageId; }

    // True when the controls' visibility changed.
    bool SetSimpleMode(bool Value);
    // True when the chip menu was rebuilt.
    bool SetLanguage(int32_t LanguageId);
    void UpdateFromModel();
    void BuildChipMenu(int32_t LanguageId);
    void BuildChipMenuFrom(const std::string& FileName);
    void ChipItemClick(const std::string& Caption) { FControls.edt1 = Caption; }
    void cbb2Change(int32_t Index);
    // btpnl2: asks for the file, applies the settings and writes. The dialog
    // closes on Written and Declined.
    TChipOutputResult Output();

    // The user's desktop folder, where the file dialog starts.
    static std::string GetDesktopFolder();
    // What a typed character becomes in the pin edit; 0 drops it.
    static char16_t PinKey(char16_t Key);
    static std::string GammaText(int32_t Value);
    // The pin edit's text for the editor mode, from the model's pin text, its
    // colour order and the frame generator's text; empty leaves the edit.
    static std::string PinTextFor(const std::string& ModelPinText, int32_t ModelOrder,
                                  const std::string& GeneratorText);
    // The typed pin text T against the model's pin text and colour order.
    static TPinResolution ResolvePinText(const std::string& T, bool Enabled, const std::string& ModelPinText,
                                         int32_t ModelOrder);
    static uint32_t PackGamma(int32_t Value, int32_t Low, int32_t High);

private:
    TLEDControlHelper& LayoutModel() { return *FLine.FModel; }
    TChipOutputResult Write(const std::string& FileName);
    TSDResult WriteEditor(const std::string& FileName);
    TSDResult WriteSimple(const std::string& FileName);

    TLineModel& FLine;
    bool FSimpleMode = true;
    int32_t FLanguageId = -1;
};

}  // namespace glimora
