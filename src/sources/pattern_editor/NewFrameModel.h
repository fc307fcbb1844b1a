// The pattern editor without its widgets: the show's layer stack, the current
// scene, the layer tabs, the frame shown, the effect preview and its commit.
// The form (NewFrame.h) mirrors this state into its controls and forwards the
// user's actions here; tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/frames/FrameDataUnit.h"
#include "platform/Bitmap32.h"
#include "platform/BusyScope.h"
#include "platform/Types.h"
#include "sources/pattern_editor/MediaImport.h"
#include "sources/pattern_editor/NewFrame.Undo.h"

namespace glimora {

class TActionParams;
class TActionSection;
class TLEDControlHelper;
struct TFontData;

// What the pattern editor needs of the windows around it: the layout editor
// and the advanced window, which are made later and elsewhere. The shell
// installs one; without it the layout is taken to be the grid itself.
class TFrameCreateHost {
public:
    virtual ~TFrameCreateHost() = default;
    // The wiring model's layout size.
    virtual int32_t LayoutWidth() const = 0;
    virtual int32_t LayoutHeight() const = 0;
    // The layout editor: drop its layout, and size it.
    virtual void ClearLayout() = 0;
    virtual void SetLayoutSize(int32_t Cols, int32_t Rows, bool Value) = 0;
    // The wiring model's pin text (cleared when layers come or go).
    virtual void ClearPinText() = 0;
    // The advanced window, when it exists.
    virtual bool HasAdvancedWindow() const = 0;
    // Its canvas size: the layout size the importers work at.
    virtual int32_t CanvasWidth() const = 0;
    virtual int32_t CanvasHeight() const = 0;
    virtual void SetCanvasSize(int32_t Width, int32_t Height) = 0;
    // Forget its frame positions and bring its scroll range up to date.
    virtual void ResetFramePositions() = 0;
    // The wiring model holds at least one controller: a pattern file is then
    // fitted to its grid instead of replacing it.
    virtual bool HasControllers() const = 0;
    // The lamps of the wiring model's layout.
    virtual int32_t LayoutPointCount() const = 0;
    // A file or a new pattern is about to replace Frames frames of the
    // pattern with no undo step back to them: true when that may go ahead. A
    // changed show gets the host's save question; a saved one AskUnchanged
    // when given, else the frames question.
    virtual bool ConfirmReplacePattern(int64_t Frames, const std::function<bool()>& AskUnchanged) = 0;
    // Its region mode (the importers' region switch).
    virtual bool RegionMode() const = 0;
};

// What the pattern editor needs of the design grid. The form links the real
// grid; without a link a plain one keeps the figures.
class TFrameGridLink {
public:
    virtual ~TFrameGridLink() = default;
    virtual int32_t Cols() const = 0;
    virtual int32_t Rows() const = 0;
    virtual bool RegionMode() const = 0;
    // Cells, right and bottom exclusive.
    virtual TRect SelectionCells() const = 0;
    virtual bool SelectionVisible() const = 0;
    // One pixel per cell: the frame shown.
    virtual TBitmap32& FrameBitmap() = 0;
    virtual void SetGridSize(int32_t Cols, int32_t Rows) = 0;
    virtual void ClearBitmaps() = 0;
    virtual void Repaint() = 0;
};

// A grid that only remembers.
class TPlainFrameGrid : public TFrameGridLink {
public:
    int32_t FCols = 32;
    int32_t FRows = 32;
    bool FRegionMode = false;
    TRect FSelectionCells;
    bool FSelectionVisible = false;
    TBitmap32 FFrameBitmap;
    int32_t RepaintCount = 0;

    int32_t Cols() const override { return FCols; }
    int32_t Rows() const override { return FRows; }
    bool RegionMode() const override { return FRegionMode; }
    TRect SelectionCells() const override { return FSelectionCells; }
    bool SelectionVisible() const override { return FSelectionVisible; }
    TBitmap32& FrameBitmap() override { return FFrameBitmap; }
    void SetGridSize(int32_t Cols, int32_t Rows) override;
    void ClearBitmaps() override;
    void Repaint() override { ++RepaintCount; }
};

// Forms made later plug in here: the effect editor (palette, re-apply) and
// the effect-text dialog (rebuild). Unset hooks mean the form is not there.
struct TFrameCreateHooks {
    std::function<TColorArray()> EffectPalette;
    std::function<bool()> EffectEditorShowing;
    std::function<void()> ReapplyEffect;
    std::function<bool()> EffectTextShowing;
    std::function<void()> RebuildEffectText;
    // Builds the effect-text preview section (size, font data, palette, area);
    // nil until the text effect exists.
    std::function<std::unique_ptr<TSection>(int32_t Step, int32_t RepeatY, int32_t RepeatX, int32_t Width,
                                            int32_t Height, const TFontData* Font, const TColorArray& Palette,
                                            const TRect& Area)>
        CreateFontSection;
};

// Layer tab kinds, in the order the tabs are offered.
enum TLayerTabKind : int32_t { tkRGB = 0, tkWhite = 1, tkYellow = 2, tkRGBW = 3 };

// One layer tab as the form shows it.
struct TLayerTab {
    int32_t Kind = tkRGB;
    int32_t WPosition = 0;
    int32_t Order = 0;
    bool Selected = false;
    // The W/Y toggle may be switched.
    bool WYEnabled = true;

    bool IsColorOrderTab() const { return Kind == tkRGB || Kind == tkRGBW; }
    bool ShowsWhite() const { return Kind == tkWhite; }
};

TPixelRGBType PixelTypeOfTabKind(int32_t Kind);
int32_t TabKindOfPixelType(uint8_t PixelType);
// "R1G1B1" ... "B1G1R1" for orders 0..5, with "W1" at white position 1..4
// when WPosition is not 0; empty for anything outside.
std::string ColorOrderText(int32_t Order, int32_t WPosition);
// An empty scene for Layer: its pixel type and frame size, owned by it but
// not yet added to it (the caller adds or inserts it).
TSectionCompress* NewSectionFor(TFrameDataLayer* Layer);

// What changed, for the form to bring its controls up to date.
enum TFrameCreateChange : uint32_t {
    fcView = 1,       // the design grid's picture
    fcTimeline = 2,   // the timeline strip
    fcControls = 4,   // scroll bar, frame boxes, texts, play buttons
    fcTabs = 8,       // the layer tabs were rebuilt or changed
    fcFrames = 16,    // frames changed: the timeline's cached cells are stale
    fcCenter = 32,    // centre the design grid in its view
    fcAll = 63,
};

class TFrameCreateModel : private TFrameUndoHost {
public:
    // SizeCap: the compressed frame total above which edits record no step.
    explicit TFrameCreateModel(int64_t UndoSizeCap = TFrameUndoHistory::DefaultSizeCap);
    ~TFrameCreateModel() override;
    TFrameCreateModel(const TFrameCreateModel&) = delete;
    TFrameCreateModel& operator=(const TFrameCreateModel&) = delete;

    // ---- links (the form sets them once)
    void SetHost(TFrameCreateHost* Host) { FHost = Host; }
    TFrameCreateHost* Host() const { return FHost; }
    void SetGrid(TFrameGridLink* Grid);
    TFrameGridLink& Grid() const { return *FGrid; }
    TFrameCreateHooks Hooks;
    std::function<void(uint32_t Changes)> OnChange;
    // Long work starts (True) and ends (False): the form shows the hourglass.
    std::function<void(bool Busy)> OnBusy;

    // ---- state (names as the form knows them)
    std::unique_ptr<TSectionCompress> FClipboard;
    bool FUseLength = false;
    int32_t FPlayIndex = 0;
    int32_t FPlayCount = 0;
    int32_t FSceneIndex = -1;
    std::unique_ptr<TFrameDataLayers> FLayers;
    TFrameDataLayer* FActiveLayer = nullptr;
    std::unique_ptr<TSection> FPreview;
    std::vector<TLayerTab> FLayerTabs;
    // Index into FLayerTabs; -1 for none.
    int32_t FSelectedTab = -1;
    int32_t FInsertMode = 0;
    bool FPreviewing = false;

    // The controls' values: ScrollBar1, the timeline cursor, edt1, Edit1,
    // pnl6..pnl9, Timer1.
    int32_t ScrollMin() const { return 0; }
    int32_t ScrollMax() const { return FScrollMax; }
    int32_t ScrollPosition() const { return FScrollPos; }
    int32_t TimelinePos() const { return FTimelinePos; }
    int32_t TimelineLayerCount() const { return FTimelineLayerCount; }
    const std::string& FrameNumberText() const { return FEdt1; }
    const std::string& FrameNumberCopy() const { return FEdit1; }
    const std::string& SizeText() const { return FPnl6; }
    const std::string& CellText() const { return FPnl7; }
    const std::string& ValueText() const { return FPnl8; }
    // In the current language, so a language switch shows it anew.
    std::string FrameCountText() const;
    bool Playing() const { return FPlaying; }
    int32_t TimerInterval() const { return FTimerInterval; }

    // ---- set-up
    // The form's FormCreate without the widgets: one RGB layer of 32 x 32.
    void Setup();

    // ---- scenes
    TSection* CurrentSection() const;
    int32_t SceneFrameCount() const;
    bool IsSceneEmpty() const;
    void SelectScene(int32_t Index);
    void AddScene();
    void InsertScene();
    void DeleteScene();
    void MoveScene(int32_t Delta);
    void NewPattern(int32_t Cols, int32_t Rows);
    // Before the new-pattern dialog's pattern replaces the show, when the
    // show holds frames or the layout, which a pattern of another size
    // clears, holds lamps: a changed show gets the host's save question, a
    // saved one a question naming what goes. True when it may go on.
    bool ConfirmNewPattern(int32_t Cols, int32_t Rows) const;
    // The frames of every section of every layer of Layers (which may be nil),
    // and of one layer.
    static int64_t FrameTotal(const TFrameDataLayers* Layers);
    static int64_t LayerFrameTotal(const TFrameDataLayer& Layer);
    void ResizePattern(int32_t Cols, int32_t Rows);
    void ClearAll();
    void SyncActiveLayer();
    void ResetSceneIndex() { FSceneIndex = -1; }
    int32_t LayerLimit() const;

    // ---- layers and their tabs
    void AddLayer();
    void DeleteLayer();
    void AddLayerTab(int32_t Kind, int32_t WPosition, int32_t Order);
    void RemoveLayerTabs();
    void RebuildLayerTabs();
    void SelectLayerTab(int32_t Index);
    void LayerTabsSwapped(int32_t A, int32_t B);
    void LayerTabWhiteChanged(bool White);
    // Order and white position as the tab's picker shows them.
    void LayerTabOrderChanged(int32_t Order, int32_t WPosition, bool FourChannel);
    std::string GetChannelOrderText() const;

    // ---- the frame shown and the controls
    void ScrollBar1Change();
    void SetScrollPosition(int32_t Pos);
    void UpdateFrameCount();
    // edt1 typed: the text the box shows afterwards is FrameNumberText().
    void FrameNumberEdited(const std::string& Text);
    void TimelineChange(int32_t Cursor);
    int32_t GetTimelinePos() const { return FTimelinePos; }
    void SetTimelinePos(int32_t Pos);
    void SetPlaying(bool Value);
    void SpinEdit1Change(const std::string& Text);
    void Timer1Timer();
    void ShowCellInfo(int32_t X, int32_t Y);
    void ShowSelectionSize(int32_t W, int32_t H);
    void ShowGridSize();

    // ---- preview and commit
    void PreviewEffect(const TActionParams& Params);
    void PreviewText(int32_t Step, int32_t RepeatY, int32_t RepeatX, const TFontData* Font);
    void RestartPreview();
    void StopPreview();
    void RefreshPreview();
    void ShowPreviewFrame(int32_t N);
    void CommitPreview(bool CheckPalette);
    void InsertAt(int32_t Pos, TSection* Target, TSection* Source);
    void AppendFrames(TSection* Target, TSection* Source);
    void PasteIntoRegion(TSection* Target, TSection* Source, int32_t Pos, const TRect& R);
    void AfterFramesInserted(int32_t Pos);
    // Installs Section as the preview (freeing the one before), previewing.
    void InstallPreview(std::unique_ptr<TSection> Section);
    void FreePreview();
    // The picture the preview's effect was given; nil when none.
    const std::shared_ptr<TBitmap32>& PreviewBackground() const { return FPreviewBackground; }

    // ---- importers
    void PrepareImport(TMediaImport& Import);
    // Importers' completion when the target was this editor's scene.
    void ImportDone(int32_t Pos);

    // ---- pattern files (their formats: NewFrame.Files.h)
    // By the lower-case name: video document, TOL, CEL, else QDF. False with
    // Error set when the file cannot be read; a file of another kind changes
    // nothing and sets no error.
    bool OpenPatternFile(const std::string& FileName, std::string& Error);
    // Kind 0 video document, 1 TOL, 2 CEL, into the active layer. Declined
    // when the host kept the layer's scenes a CEL file would replace.
    bool LoadPatternFile(const std::string& FileName, int32_t Kind, std::string& Error, bool& Declined);
    // Replaces the whole pattern, fitted to the wiring model; the file is read
    // whole before any layer goes, and the host is asked before. Declined
    // when the host kept the pattern.
    bool LoadQdfFile(const std::string& FileName, std::string& Error, bool& Declined);
    // The save dialog's filter index: 1 plain AVI, 2 video document, 3 H.264 AVI.
    bool SavePatternFile(const std::string& FileName, int32_t FilterIndex, std::string& Error);
    // Appends the folder's pictures to the current scene; returns the files
    // that could not be read.
    std::vector<std::string> ImportPngFolder(const std::string& Folder);

    // ---- undo
    // False when no step was recorded (no current scene, or above the cap).
    bool SaveUndo();
    void Undo();
    void Redo();
    void ClearHistory();
    TFrameUndoHistory& History() { return *FHistory; }
    // After the block store lost frames: the undo steps' and the clipboard's
    // come back from the files that hold them as they were (the show's come
    // back through OfferReplaceLostFrames); undo steps that cannot come back
    // whole are dropped, and the user is told how many.
    void BringBackHeldFrames();

    // ---- frame blocks: copy, cut, delete, repeat, region parts, the lamp
    // mask, pasting and mirrors. Start is 0-based; ranges past the scene's
    // end are cut to it, and an empty range or rectangle does nothing.
    // The layout editor's wiring: its checked ports' lamps make the mask.
    TLEDControlHelper* FWiring = nullptr;
    // The paste dialog, opened after colours were pasted into the clipboard.
    std::function<void()> OnShowPasteDialog;
    void CopyFrames(int32_t Start, int32_t Count);
    void CopyFramesRepeated(int32_t Start, int32_t Count, int32_t N);
    void CutFrames(int32_t Start, int32_t Count);
    void DeleteFrames(int32_t Start, int32_t Count);
    void DeleteFramesSpaced(int32_t Start, int32_t Count, int32_t N);
    void CopyRegion(int32_t Start, int32_t Count);
    void CopyRegionRepeated(int32_t Start, int32_t Count, int32_t N);
    void CutRegion(int32_t Start, int32_t Count);
    void DeleteRegion(int32_t Start, int32_t Count);
    void ApplyMask(int32_t Start, int32_t Count);
    // Direction: the paste dialog's item (as is, reversed, mirrored left-right,
    // mirrored top-bottom). False when a clipboard block from outside was
    // refused (the error was shown) or nothing was pasted.
    bool PasteInsert(int32_t Start, int32_t Times, int32_t Direction);
    void PasteOverwrite(int32_t Start, int32_t Times, bool Transparent, int32_t Operation, int32_t Direction);
    void PasteColors();
    void PasteColorFrame(const TColorArray& Colors);
    void MirrorHorizontal();
    void MirrorVertical();
    // Clipboard text as colours: blank-separated numbers, three to a colour.
    static TColorArray ParseColorText(const std::string& Text);
    // The clipboard frames as the system clipboard's block holds them, and
    // such a payload read back: a damaged or hostile one raises EReadError
    // before anything is made from it.
    static std::vector<uint8_t> ClipboardBlockPayload(TSectionCompress& Clipboard);
    static std::unique_ptr<TSectionCompress> ReadClipboardPayload(TStream& Stream);
    // The rectangle the block and colour operations work in: the selection
    // in region mode (empty without one), else the active layer; always
    // inside the layer.
    TRect BlockRect() const;

    // ---- colour tools
    void AdjustChannels(int32_t Red, int32_t Green, int32_t Blue);
    void ReplaceColor(TColor From, TColor To, int32_t Start, int32_t End);
    void SwapChannels(int32_t Mode, int32_t Start, int32_t End);
    void GreyFrames(int32_t Start, int32_t End, int32_t Expand);

    // The area an effect covers: the selection when shown, else the grid.
    TRect EffectArea() const;
    // The placement the commit paths use for an insert mode.
    TPlacement CommitPlacement(int32_t Mode, int32_t Pos, const TRect& R) const;

private:
    // The history's view of this editor.
    TFrameDataLayers& UndoLayers() override { return *FLayers; }
    TFrameDataLayer* ActiveLayer() override { return FActiveLayer; }
    void SetActiveLayer(TFrameDataLayer* Layer) override { FActiveLayer = Layer; }
    int32_t SceneIndex() override { return FSceneIndex; }
    int32_t FramePosition() override { return FScrollPos; }
    int32_t FramePositionMax() override { return FScrollMax; }
    void SetFramePosition(int32_t Position) override { SetScrollPosition(Position); }
    void ReselectScene(int32_t Index) override;
    void HistoryRestored() override;

    void Notify(uint32_t Changes);
    void ResetLayers();
    // What a new and a resized pattern share: one empty RGB layer, no
    // preview, no history, the grid at its new size.
    void StartPattern(int32_t Cols, int32_t Rows);
    void FreeCurrentFrames();
    void AfterLayerAdded();
    void OrderLayers();
    void UpdateWYPermissions();
    void RenderToBitmap(const TFrameData& Frame);
    void ClearFrameBitmap();
    TColorArray EffectPalette() const;
    std::shared_ptr<TBitmap32> BackgroundFromFrame(const TFrameData& Frame, bool Selection) const;

    // Frame blocks and colour tools: S when it has frames, else nil; the
    // range Start .. Start + Count - 1 cut to S (False when empty); the
    // clipboard onto the system clipboard; what a change of frames shows.
    TSection* EditedScene() const;
    static bool ClampRange(const TSection& S, int32_t& Start, int32_t& Count);
    void PublishClipboard();
    void FramesEdited(bool CountChanged);
    // Every frame of First .. Last - 1 through Edit, then written back
    // where Edit says it changed.
    void EditFrames(TSection& S, int32_t First, int32_t Last, bool Pump, const std::function<bool(TFrameData&)>& Edit);
    void MirrorFrames(bool Horizontal);
    // The colour tools' pixels of one frame: R in region mode, else all.
    bool ColorArea(TRect& R) const;

    TFrameCreateHost* FHost = nullptr;
    TFrameGridLink* FGrid = nullptr;
    std::unique_ptr<TPlainFrameGrid> FOwnGrid;
    std::shared_ptr<TBitmap32> FPreviewBackground;
    std::unique_ptr<TFrameUndoHistory> FHistory;

    int32_t FScrollPos = 0;
    int32_t FScrollMax = 0;
    int32_t FTimelinePos = 0;
    int32_t FTimelineLayerCount = 0;
    std::string FEdt1 = "0";
    std::string FEdit1;
    std::string FPnl6, FPnl7, FPnl8;
    int32_t FShownFrameCount = 0;
    bool FPlaying = false;
    int32_t FTimerInterval = 40;
};

}  // namespace glimora
