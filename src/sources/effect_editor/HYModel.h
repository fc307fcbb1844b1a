// The effect editor without its widgets: the effect record it fills, the
// values of its parameter boxes, and what each choice, edit and button does
// with them. The form (HYUnit.h) mirrors this state into its controls and
// hands the user's actions here; tests drive it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/builders/ZEZuzuda.h"
#include "platform/Bitmap32.h"
#include "platform/Types.h"

namespace glimora {

class TBlockStream;
class TFrameCreateModel;

// What the effect editor asks of the pattern editor.
class THYFrameCalls {
public:
    virtual ~THYFrameCalls() = default;
    virtual void PreviewEffect(const TActionParams& Params) = 0;
    virtual void RestartPreview() = 0;
    virtual void SetPlaying(bool Value) = 0;
    virtual void StopPreview() = 0;
    virtual void CommitPreview(bool CheckPalette) = 0;
    // The fixed-length switch the next preview is built with.
    virtual void SetUseLength(bool Value) = 0;
    virtual bool HasPreview() const = 0;
    // 0 without a preview.
    virtual int32_t PreviewFrameCount() const = 0;
    // Stops playback, frees the preview and shows the current frame again.
    virtual void DropPreview() = 0;
    // As DropPreview, with the grid cleared to black first (the palette
    // emptied).
    virtual void ClearPreview() = 0;
    // The design grid's selection when one shows, else the active layer.
    virtual TRect EffectArea() const = 0;
    virtual uint8_t ActiveLayerPixelType() const = 0;
};

// The calls onto the pattern editor itself.
class THYFrameModelCalls : public THYFrameCalls {
public:
    explicit THYFrameModelCalls(TFrameCreateModel& Model) : FModel(Model) {}
    void PreviewEffect(const TActionParams& Params) override;
    void RestartPreview() override;
    void SetPlaying(bool Value) override;
    void StopPreview() override;
    void CommitPreview(bool CheckPalette) override;
    void SetUseLength(bool Value) override;
    bool HasPreview() const override;
    int32_t PreviewFrameCount() const override;
    void DropPreview() override;
    void ClearPreview() override;
    TRect EffectArea() const override;
    uint8_t ActiveLayerPixelType() const override;

private:
    TFrameCreateModel& FModel;
};

// The parameter boxes of the five parameter pages, in page order.
enum class THYSpin : int32_t {
    se1, se2, se3, se4,                        // page 1: pattern effects
    se5, se6, se7, se8,                        // page 2: chevrons
    se9,                                       // page 3: pictures
    se10, se11, se12, se14, se13,              // page 4: random points
    se101, se111, se121, se131, se132, se141,  // page 5: toy bricks
    se133,
};
constexpr int32_t HYSpinCount = int32_t(THYSpin::se133) + 1;

struct THYSpinRange {
    const char* Name;
    // Its label's text (source text; the form translates it).
    const char* Caption;
    int32_t Min;
    int32_t Max;
    int32_t Default;
};
const THYSpinRange& SpinRange(THYSpin Spin);

// The effect menu's items, in menu order; the two submenus' entries are told
// apart by their tag.
enum class THYMenuItem : int32_t {
    Move, FangGuang, XuanZhuan, ColorMove, JianBian, DuiCheng, JiaoCuo, Yingfu, VMove, Pic, Rand, WaterDrip, ToyBrick,
};
constexpr int32_t HYMenuItemCount = int32_t(THYMenuItem::ToyBrick) + 1;
// The item's caption ("推移" ...); for a submenu entry (Tag 0, 1, ...) the
// entry's caption, with Tag -1 the submenu's own.
const char* MenuItemCaption(THYMenuItem Item, int32_t Tag);
// The captions of a submenu's entries (tags 0, 1, ...); empty for a plain item.
std::vector<const char*> SubMenuCaptions(THYMenuItem Item);

// The transition combo: "随机", transition entries 2..47, then "静止".
constexpr int32_t HYTransitionItems = 48;
const char* TransitionItemCaption(int32_t Item);
// The transition index an item stands for; no selection (-1) gives 0.
int32_t TransitionIndexOfItem(int32_t Item);

// One of the eight direction buttons btn6..btn13 (by tag 0..7).
struct THYDirButton {
    bool Visible = false;
    int32_t ImageIndex = -1;
};

// One clip library: its block file (read-only) and the thumbnails of its
// clips, one per tile.
struct THYClipPage {
    std::unique_ptr<TBlockStream> Store;
    std::vector<std::unique_ptr<TBitmap32>> Thumbnails;
    int32_t ItemIndex = -1;
};

class THYFrmModel {
public:
    // The clip libraries are opened from Folder (ClipLibraryName of each page).
    THYFrmModel(THYFrameCalls& Calls, const std::string& Folder);
    // The file of a clip page's library: "HY.dat", "ZE2.dat".
    static const char* ClipLibraryName(int32_t Page);
    ~THYFrmModel();
    THYFrmModel(const THYFrmModel&) = delete;
    THYFrmModel& operator=(const THYFrmModel&) = delete;

    // ---- what the palette and particle halves lend (unset: always suits,
    // nothing to generate)
    std::function<bool()> CheckLayerPalette;
    // The particle paths need computing again: first use, or the selection
    // moved since they were computed.
    std::function<bool()> ParticleAreaChanged;
    // Computes the particle paths into FParams (type 12, frames, points).
    std::function<void()> GenerateParticles;
    // The particle page's frame count.
    std::function<int32_t()> ParticleFrames;

    // ---- the form follows these
    // A box's value was set from here (shown, or clamped to its maximum).
    std::function<void(THYSpin Spin)> OnShowSpin;
    // A typed value was taken: the box keeps the focus.
    std::function<void(THYSpin Spin)> OnFocusSpin;
    // Anything else changed: caption, buttons, page, combos, lists.
    std::function<void()> OnChange;

    // ---- state (names as the form knows them)
    TActionParams FParams;
    int32_t FEffectType = 0;
    bool FParticleMode = false;
    std::vector<std::string> FPictures;
    std::string FPictureDir;
    THYClipPage FClips[2];

    int32_t SpinValue(THYSpin Spin) const { return FSpins[size_t(Spin)]; }
    // The caption shown in Edit1 (source text; the form translates it).
    const std::string& EffectCaption() const { return FEdit1; }
    const THYDirButton& DirButton(int32_t Tag) const { return FDirButtons[size_t(Tag)]; }
    bool ToyButtonsVisible() const { return FToyButtons; }
    // The parameter page shown, 0..4.
    int32_t ParamPage() const { return FParamPage; }
    int32_t PageIndex() const { return FPageIndex; }
    int32_t TransitionItem() const { return FCbb2; }
    int32_t ShapeItem() const { return FCbb3; }
    bool Breathing() const { return FChk1; }
    int32_t ChevronShape() const { return FRg1; }
    bool Se4Attached() const { return FSe4Attached; }

    // ---- showing
    void PrepareShow();
    void FormShow();
    void FormClose();

    // ---- effect menu and buttons
    void ChooseEffect(THYMenuItem Item, int32_t Tag = 0);
    // btn6..btn13 by tag; does nothing for a hidden button.
    void DirButtonClick(int32_t Tag);
    void ToyButtonClick(int32_t Tag);
    void ShowPageForType();

    // ---- value edits: Text is what the box shows now
    void SpinEdited(THYSpin Spin, const std::string& Text);
    void cbb2Change(int32_t Item);
    void cbb3Change(int32_t Item);
    void chk1Click(bool Checked);
    void rg1Click(int32_t Item);
    void SetToyBrickParams();

    void ApplyEffect(bool UseLength);

    // ---- commit buttons
    void btn1Click();
    void btn16Click();
    // btn19 (first library) and btn191 (second).
    void AddClipClick();

    // ---- picture page
    // Asks for pictures and adds them.
    void btn4Click();
    // Removes the selected lines of lst2 (indexes into FPictures); Current is
    // lst2's current line, -1 for none.
    void btn5Click(int32_t Current, const std::vector<int32_t>& Selected);
    // lst2's lines: the picture names without folder.
    std::vector<std::string> PictureListLines() const;

    // ---- clip pages (Page 0: "素材", 1: "素材2")
    void LoadClipTiles(int32_t Page);
    void ApplyClip(int32_t Page, int32_t Index);

    // ---- pages
    void PageControl1Change(int32_t Index);
    // A particle control changed and the particles were made again.
    void ParticlesChanged() { FParticleMode = true; }

    // ---- language
    void UpdateLanguage();

private:
    void SetSpin(THYSpin Spin, int32_t Value);
    // The typed text as a value in the box's range: False when it is not a
    // number or below the minimum; above the maximum the box shows it.
    bool TakeSpinText(THYSpin Spin, const std::string& Text, int32_t& Value);
    void SetParamFromSpin(THYSpin Spin, int32_t TActionParams::*Field, const std::string& Text);
    void se4Change(THYSpin Spin, const std::string& Text);
    void ToyBrickEdited(THYSpin Spin, const std::string& Text);
    void ReadCommonParams();
    void ReadChevronParams();
    void ShowButtons(const std::vector<std::pair<int32_t, int32_t>>& TagImages);
    // The list's pictures into the record and the preview made again (none
    // left: the preview dropped).
    void ApplyPictures();
    // Those of Files the slideshow's picture reader reads, in order; the
    // others are told in one box, with the reader's reason for each.
    std::vector<std::string> ReadablePictures(const std::vector<std::string>& Files);
    void Changed();

    THYFrameCalls& FCalls;
    std::array<int32_t, HYSpinCount> FSpins{};
    std::array<THYDirButton, 8> FDirButtons{};
    THYMenuItem FMenuItem = THYMenuItem::Move;
    bool FToyButtons = false;
    std::string FEdit1;
    int32_t FParamPage = 0;
    int32_t FPageIndex = 0;
    int32_t FCbb2 = 0;
    int32_t FCbb3 = 0;
    bool FChk1 = false;
    int32_t FRg1 = 0;
    bool FSe4Attached = true;
    // The preview runs at the length the user typed, not the effect's own.
    bool FLengthTyped = false;
};

}  // namespace glimora
