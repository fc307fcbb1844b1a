// The advanced edition's working window ("高级版"): the layout editor and the
// pattern editor docked on their pages, the output page, the tool strips, the
// main menu button, the actions and the keys that drive both editors. Its
// modes, key map and scene list live in TMainHighModel; the form shows them
// and runs the editors' operations. It is the layout editor's host and the
// pattern editor's host.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "controls/BitScrollBar.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "layout/sd_output/ChipOutputModel.h"
#include "layout/editor/LayoutEditHost.h"
#include "shell/MainHighModel.h"
#include "sources/pattern_editor/NewFrameModel.h"

class QAction;
class QActionGroup;
class QDialog;
class QMenu;

namespace glimora {

class TFrameCreate;
class TFrameDataLayers;
class TLineFrame;
class TMainHighFrm;
class TTimeListFrm;
class TFrmLEDType;
class TArrayParsteFrm;
class TRGBFrm;
class TfloortileFrm;
class TSetupFrm;
class TMovieFrm;
class TswfInput;
class TScreenshotsFrm;
class TFontFrm;
class THYFrm;
class THYFrameModelCalls;
class TColorToolFrm;
class TChipOutputFrm;
class TNewFrameFrm;
class TFrameCreateModelCalls;
class TsculptFrm;
class TlineFrm;
class TLineSizeFrm;
class TLinePoints;
class TMainHighEditors;
class TProjectSession;
class TQxMovie;
struct TBackupTimings;
struct TFramePos;

// The one advanced window of the run; set while it exists.
extern TMainHighFrm* MainHighFrm;

// What the advanced window needs of the host window that owns the run. The
// host implements it; the defaults let the window live without a host
// (tests, tools): the canvas of start-up, the language of the settings, no
// simple edition.
class TAdvancedHost {
public:
    virtual ~TAdvancedHost() = default;
    // The pattern canvas the window starts with.
    virtual int32_t CanvasWidth() const { return 205; }
    virtual int32_t CanvasHeight() const { return 154; }
    // The current language index 0..2.
    virtual int32_t LanguageIndex() const;
    virtual void SetLanguage(int32_t /*Index*/) {}
    // The simple-edition setting as the host caches it.
    virtual bool ShowVantle() const;
    // The host window: shown, minimised, narrowed to nothing, closed (which
    // ends the program in the advanced mode; False when it refused to close).
    virtual void ShowHost() {}
    virtual void MinimizeHost() {}
    virtual void HideHostWidth() {}
    virtual bool CloseHost() { return true; }
    // The advanced window closed and gave way to the simple edition.
    virtual void AdvancedWindowClosed() {}
    // Puts Form into Panel borderless, filling it.
    virtual void DockFormInPanel(QWidget* Form, QWidget* Panel);
    // The about box.
    virtual void ShowAbout() {}
    // After a project load: the host shows the show's layout (its output
    // range and view) from the frame positions just built.
    virtual void ProjectLoaded(TQxMovie& /*Movie*/, std::vector<TFramePos>& /*Positions*/) {}
    // The project timers; tests run a backup cycle at once with shorter ones.
    virtual TBackupTimings BackupTimings() const;
    // The host's own show becomes a wired grid layout (the grid dialog's
    // new-layout mode).
    virtual void CreateGridLayout(int32_t /*Cols*/, int32_t /*Rows*/, int32_t /*PortPixels*/, int32_t /*Corner*/,
                                  bool /*ByRows*/, bool /*Snake*/) {}
    // The layout editor's DXF import through the host's reader and family;
    // the default reads with a reader of its own.
    virtual bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options);
};

class TMainHighFrm : public QWidget, public TLayoutEditHost, public TFrameCreateHost, public TChipOutputHost {
    Q_OBJECT
public:
    // Makes and docks the layout editor and the pattern editor. Host may be
    // nil; it is not owned and must outlive the window.
    explicit TMainHighFrm(TAdvancedHost* Host = nullptr, QWidget* Parent = nullptr);
    ~TMainHighFrm() override;
    bool HostedBy(const TAdvancedHost* Host) const { return FHost == Host; }

    TMainHighModel& Model() { return FModel; }
    TLineFrame& LineEditor() { return *FLineFrame; }
    TFrameCreate& FrameEditor() { return *FFrameCreate; }
    // The Flash importer, once a movie import has made it.
    TswfInput* FlashImporter() const { return FswfInput; }

    // ---- the operations other windows call
    // Shows the window maximised on its first pages; the first time in a run
    // it offers the crash-recovery backup and answers whether it reopened one.
    bool ShowAdvancedWindow();
    void SetEditMode(int32_t Mode);
    void SetDragMode(bool Value);
    void SelectInsertTool();
    void SetCanvasSize(int32_t Width, int32_t Height) override;
    void BuildSceneMenu() override;
    // What one scene's entry in the scene menu and list holds: the window
    // makes one for every scene of the layer in hand.
    static int64_t SceneEntryBytes();
    // After a full language switch: the texts that come from message
    // strings (port names, the trees, the chip menu, the scene list, the
    // frame counter) are made again in the new language.
    void LanguageSwitched();
    void SelectScene(int32_t Index);
    // Refused (with the chip warning) when leaving the layout page while some
    // controllers have no chip type.
    void SetPage(int32_t Page);
    void ShowEffectWindow();
    void ShowOutputDialog();
    void SetPlayTimer(bool Value);

    // ---- project files (the project session does the work)
    TProjectSession& Project();
    bool OpenProject(const std::string& FileName) override;
    // A controller configuration file named on the command line.
    bool OpenConfigFile(const std::string& FileName);
    bool SaveProjectAs();
    void OpenShowFile();
    bool RestoreBackupProject();
    void ClearBackupFlags();
    // The save question of a window that goes (ConfirmDiscard); when it may
    // go, the show counts as kept and the backup flags are cleared.
    bool ConfirmLeave();
    // A new layout, as "新建造型" starts it: the save question of a changed
    // show, then the new-layout dialog, whose OK the answer already covers.
    void StartNewLayout();
    // The grid dialog, made with the window.
    TlineFrm& GridDialog() { return *FGridFrm; }
    // The grid dialog, modal: True a whole wired grid layout, False a module
    // block that the mouse then places.
    int ShowGridDialog(bool NewLayoutMode);

    // ---- what later forms plug in; unset means the form is not there yet
    // The layout editor's load of a controller configuration file.
    std::function<bool(const std::string& FileName)> OnOpenConfigFile;
    // Runs a modal dialog; tests replace it so that nothing waits for a user.
    std::function<int(QDialog&)> RunModal;

    // ---- components by name
    QWidget* pnl = nullptr;
    QStackedWidget* lst1 = nullptr;
    QWidget* jvstndrdpg1 = nullptr;
    QWidget* jvstndrdpg2 = nullptr;
    QWidget* jvstndrdpg3 = nullptr;
    TPanel* pnl10 = nullptr;
    TPanel* Panel1 = nullptr;
    TPanel* pnl1 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lbl3 = nullptr;
    QLabel* lbl4 = nullptr;
    QLabel* lbl5 = nullptr;
    QLabel* lbl6 = nullptr;
    TBitpanel* Bitpanel1 = nullptr;
    TPanel* Panel2 = nullptr;
    TBitpanel* btpnl12 = nullptr;
    TBitpanel* btpnl13 = nullptr;
    TBitpanel* btpnl14 = nullptr;
    TPanel* pnl4 = nullptr;
    TBitpanel* btpnl4 = nullptr;
    TBitpanel* btpnl5 = nullptr;
    TBitpanel* btpnl6 = nullptr;
    TPanel* pnl2 = nullptr;
    TPanel* pnl3 = nullptr;
    QStackedWidget* lst2 = nullptr;
    QWidget* jpline = nullptr;
    QWidget* jphy = nullptr;
    QWidget* jpout = nullptr;
    TBitpanel* btpnl1 = nullptr;
    TBitpanel* btpnl2 = nullptr;
    TBitpanel* btpnl3 = nullptr;
    TBitScrollBar* btscrlbr1 = nullptr;
    QLabel* lbl2 = nullptr;
    QComboBox* cbb1 = nullptr;
    TImgView32Ex* FPreviewView = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* tmrBuck = nullptr;

    // Caption buttons of the layout strip.
    TBitCaptionpanel* btcptnpnl22 = nullptr;  // "拖动"
    TBitCaptionpanel* btcptnpnl26 = nullptr;  // module placement
    TBitCaptionpanel* btcptnpnl27 = nullptr;  // "添加" (opens pm2)
    TBitCaptionpanel* btcptnpnl28 = nullptr;  // select
    TBitCaptionpanel* btcptnpnl29 = nullptr;  // array
    TBitCaptionpanel* btcptnpnl30 = nullptr;  // reverse
    TBitCaptionpanel* btcptnpnl31 = nullptr;  // link
    TBitCaptionpanel* btcptnpnl32 = nullptr;  // delete
    TBitCaptionpanel* btnFitLayout = nullptr;    // "全显"
    TBitCaptionpanel* btnZoomIn = nullptr;       // "放大"
    TBitCaptionpanel* btnZoomOut = nullptr;      // "缩小"
    TBitCaptionpanel* btnOverlap = nullptr;      // "点重叠"
    TBitCaptionpanel* btnPins = nullptr;         // "RGB"
    // The layout editor's own undo, redo and clipboard actions.
    TBitCaptionpanel* btnLayoutUndo = nullptr;
    TBitCaptionpanel* btnLayoutRedo = nullptr;
    TBitCaptionpanel* btnLayoutCopy = nullptr;
    TBitCaptionpanel* btnLayoutCut = nullptr;
    TBitCaptionpanel* btnLayoutPaste = nullptr;
    // Caption buttons of the pattern strip.
    TBitCaptionpanel* btcptnpnl17 = nullptr;  // region
    TBitCaptionpanel* btcptnpnl19 = nullptr;  // insert mode
    TBitCaptionpanel* btcptnpnl20 = nullptr;  // overwrite mode
    TBitCaptionpanel* btnPatternUndo = nullptr;  // "撤销"
    TBitCaptionpanel* btnPatternRedo = nullptr;  // "恢复"
    TBitCaptionpanel* btnFitPattern = nullptr;   // "全显"
    TBitCaptionpanel* btnFrameDelete = nullptr;  // "删除"
    TBitCaptionpanel* btnScenes = nullptr;       // "场景" (opens pm4)
    // The pattern editor's own clipboard actions.
    TBitCaptionpanel* btnPatternCopy = nullptr;
    TBitCaptionpanel* btnPatternCut = nullptr;
    TBitCaptionpanel* btnPatternPaste = nullptr;

    // Actions.
    QAction* actNewLine = nullptr;
    QAction* actOpenLine = nullptr;
    QAction* actSaveLine = nullptr;
    QAction* actRow = nullptr;
    QAction* actCol = nullptr;
    QAction* actDanXiang = nullptr;
    QAction* actsnake = nullptr;
    QAction* actnewHY = nullptr;
    QAction* actOpenHY = nullptr;
    QAction* actsaveHY = nullptr;
    QAction* actInsert = nullptr;
    QAction* actlink = nullptr;
    QAction* actXiangFan = nullptr;
    QAction* actLineDel = nullptr;
    QAction* actDXF = nullptr;
    QAction* actAddMode = nullptr;
    QAction* actInsertMode = nullptr;
    QAction* actDRHY = nullptr;
    QAction* actHYMovie = nullptr;
    QAction* actOutOpen = nullptr;
    QAction* actoutSave = nullptr;
    QAction* actoutPreview = nullptr;
    QAction* actoutOutput = nullptr;
    QAction* actSelect = nullptr;
    QAction* actOverride = nullptr;
    QAction* actSingle = nullptr;
    QAction* actArray = nullptr;
    QAction* actplaceParste = nullptr;
    QAction* actHY = nullptr;
    QAction* actblock = nullptr;
    QAction* actOver = nullptr;
    QAction* actFont = nullptr;
    QAction* actSpot = nullptr;
    QAction* actHMirror = nullptr;
    QAction* actVMirror = nullptr;

    // Menus and their items other code reaches.
    QMenu* pm1 = nullptr;
    QMenu* pm2 = nullptr;
    QMenu* pm3 = nullptr;
    QMenu* pm4 = nullptr;
    QMenu* mnuChannels = nullptr;  // "RGB通道", hidden
    QAction* mnuSavePicture = nullptr;
    QAction* mnuExportExe = nullptr;
    QAction* mnuMask = nullptr;
    QAction* mnuColorTool = nullptr;
    QAction* mnuAddScene = nullptr;
    QAction* mnuDeleteScene = nullptr;
    QAction* mnuInsertScene = nullptr;
    QAction* mnuSceneUp = nullptr;
    QAction* mnuSceneDown = nullptr;
    QAction* mnuTimeList = nullptr;
    QAction* mnuMergeHorizontal = nullptr;
    QAction* mnuMergeVertical = nullptr;
    QAction* mnuPins = nullptr;
    QAction* mnuOpenDat = nullptr;
    QAction* mnuPngSequence = nullptr;
    QAction* mnuPasteColors = nullptr;
    QAction* mnuLEDType = nullptr;
    QAction* mnuFloorTile = nullptr;
    QAction* LinkOrderItems[4] = {};

    // ---- handlers, as the user's actions reach them
    void actNewLineExecute();
    void actHYMovieExecute();
    // "截屏": the capture window over the hidden advanced window.
    void actSpotExecute();
    TScreenshotsFrm* ScreenshotsForm() const { return FScreenshotsFrm; }
    void actoutOutputExecute();
    void actblockExecute();
    void btpnl13Click();
    void btpnl14Click();
    void btpnl5Click();
    void PageLabelClick(int32_t Tag);
    void PageLabelDoubleClick();
    void pm1Popup();
    void cbb1Change();
    // The key map before the focused control; true when the key was used.
    bool FormKeyDown(int Key, Qt::KeyboardModifiers Modifiers);

    // ---- the output page: lamp preview and data read-back
    void PreviewOutput();
    void btpnl1Click();
    void btpnl2Click();
    void UpdateFrameScrollRange();
    void btscrlbr1Change();
    void ShowOutputFrame(int32_t Position);
    void Timer2Timer();
    // The read-back of a controller's data file (打开DAT文件) into the
    // current scene, after the question every replacing path puts.
    void load1Click();
    void PaintOutputPreview(TBitmap32& Buffer);
    // Every lamp of the play data whole in the preview, as the player program
    // shows it (FitLampPreview); the wheel zooms from there.
    void FitOutputPreview();
    int32_t FOutputFrame = 0;
    // The output page could not make its frame (TellFrameNotPainted).
    bool FOutputFrameFailed = false;
    // ---- player programs
    void exe1Click();
    bool ExportPlayerExe(const std::string& FileName);
    bool OpenPlayerExe(const std::string& FileName);

    // ---- TLayoutEditHost
    void ResizePattern(int32_t Width, int32_t Height) override;
    int64_t PatternFrameCount() override;
    bool ShowModified() override;
    bool AskToSaveShow() override;
    void ResizeCanvas(int32_t Width, int32_t Height) override;
    void ShowFirstPages() override;
    void RefreshPlayData() override;
    void CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                          bool Snake) override;
    void SaveLayoutAsDxf(const std::string& FileName, bool LinkLabels) override;
    void OpenSizeDialog(TPoint Cell) override;
    void OpenArrayDialog() override;
    bool PanMode() override;
    void LeavePanMode() override;
    void UseInsertTool() override;
    void ReturnToSelectMode() override;
    void EnterDeleteMode() override;
    void ShowViewMenu() override;
    bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options) override;
    // "导入DXF" and the two merge items of the main menu.
    void actDXFExecute();
    void MergeLayoutClick(bool Horizontal);

    // ---- TFrameCreateHost
    int32_t LayoutWidth() const override;
    int32_t LayoutHeight() const override;
    void ClearLayout() override;
    void SetLayoutSize(int32_t Cols, int32_t Rows, bool Value) override;
    void ClearPinText() override;
    bool HasAdvancedWindow() const override { return true; }
    int32_t CanvasWidth() const override { return FModel.FCanvasWidth; }
    int32_t CanvasHeight() const override { return FModel.FCanvasHeight; }
    void ResetFramePositions() override;
    bool HasControllers() const override;
    int32_t LayoutPointCount() const override;
    bool ConfirmReplacePattern(int64_t Frames, const std::function<bool()>& AskUnchanged) override
    {
        return ConfirmReplacing(Frames, AskUnchanged);
    }
    bool RegionMode() const override { return FModel.FRegionMode; }

    // ---- TChipOutputHost
    std::string ChannelOrderText() override;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // The close question of the advanced mode, then the host's own close.
    bool ConfirmClose();
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    friend class TMainHighEditors;
    void FormCreate();
    void CreateProject();
    void DestroyProject();
    void ShowProjectName();
    // The top bar: what the pattern's history says of the frames (read back
    // from a card's file), else the file the show belongs to.
    void ShowTopBar();
    // load1Click's file dialog, the controller the file is of, the frames
    // question, and the read itself.
    void ReadBackDataFile(int32_t Controllers);
    // Shows the effect editor at the right edge of the screen.
    void ShowEffectEditor();
    static void PaintLabel(QLabel* Label, bool Hover);
    // Wide enough for its caption.
    static void FitCaption(TBitCaptionpanel* Button);
    void BuildTopBar();
    void BuildToolStrip();
    void BuildPages();
    // The strips' buttons for the editors' own actions, once both editors exist.
    void BuildEditorButtons();
    void CreateActions();
    void CreateMenus();
    void RetranslateUi();
    void ColourCaptionButtons();
    QAction* NewAction(const char* Name, const std::function<void()>& Handler);
    TBitCaptionpanel* NewCaptionButton(QWidget* Parent, QAction* Action);
    void MirrorModeButtons();
    // Exactly the action of the tool in force is checked.
    void MarkEditMode();
    void SetInsertMode(int32_t Mode);
    void MoveMarkerUnder(QLabel* Label);
    void ToggleMaximized();
    void PopupUnder(QMenu* Menu, QWidget* Widget);
    void RunKey(THighKey Key);
    bool TextFieldFocused() const;
    bool ChipPartlySet() const;
    void Warn(const std::string& Text);
    int Modal(QDialog& Dialog);
    TLinePoints& Points();
    void ShowSettings();
    void ShowTimeList();
    void ShowLEDTypeEditor();
    void ShowFloorTile();
    void ShowPinSettings();
    void ImportPngSequenceClick();
    void actHYExecute();
    // The effect editor, made on first use.
    THYFrm& EffectEditor();
    void HideEffectWindow();
    void ShowColorTool();
    void WireOutputPage();
    void WirePlayerExport();

    TAdvancedHost* FHost = nullptr;
    std::unique_ptr<TAdvancedHost> FOwnHost;
    TMainHighModel FModel;
    TLineFrame* FLineFrame = nullptr;
    TFrameCreate* FFrameCreate = nullptr;
    // The file the show was last opened from, saved to or imported from.
    std::string FTopBarFile;
    std::unique_ptr<TFrameCreateModelCalls> FFrameCalls;
    TFontFrm* FFontFrm = nullptr;
    // The effect editor's calls outlive the editor.
    std::unique_ptr<THYFrameModelCalls> FHYCalls;
    THYFrm* FHYFrm = nullptr;
    TColorToolFrm* FColorToolFrm = nullptr;
    TNewFrameFrm* FNewFrameFrm = nullptr;
    TMovieFrm* FMovieFrm = nullptr;
    TswfInput* FswfInput = nullptr;
    TScreenshotsFrm* FScreenshotsFrm = nullptr;
    TChipOutputFrm* FChipOutputFrm = nullptr;
    TFrmLEDType* FLEDTypeFrm = nullptr;
    TsculptFrm* FSculptFrm = nullptr;
    TlineFrm* FGridFrm = nullptr;
    TLineSizeFrm* FLineSizeFrm = nullptr;
    // The array dialog and the pin settings window, made on first use.
    TArrayParsteFrm* FArrayFrm = nullptr;
    TRGBFrm* FRGBFrm = nullptr;
    TfloortileFrm* FFloorTileFrm = nullptr;
    QActionGroup* FInsertModes = nullptr;
    std::unique_ptr<TMainHighEditors> FEditors;
    std::unique_ptr<TProjectSession> FSession;
    bool FViewsFitted = false;
    bool FPatternFitted = false;
};

}  // namespace glimora
