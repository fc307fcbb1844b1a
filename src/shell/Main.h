// The host window: the program's main window for the whole run. It owns the
// settings, the language manager, the DXF reader and the simple edition's
// show, draws its own title strip, and runs the one-shot start step that
// hands over to the advanced window and then keeps the host out of sight.
#pragma once

#include <atomic>

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drawing/raster/LampDots.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"
#include "layout/editor/LayoutHost.h"
#include "platform/UserPrompts.h"
#include "shell/KeptShows.h"
#include "shell/MainHigh.h"
#include "shell/SimpleEdition.h"
#include "shell/StartStep.h"

class QLabel;
class QMenu;
class QAction;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace glimora {

struct TDxfLayoutResult;
class TAboutFrm;
class TChipOutputFrm;
class TLineModel;
class TlineFrm;
class TBitCheckBox;
class TBitScrollBar;
class TBitpanel;
class TdemoFrm;
class TGalleryShow;
class TMainHighFrm;
class TMovieFrm;
class TSection;
class TswfInput;
class TDesign2DFrame;
class TDXF;
class TFrameDataLayer;
class TFrameDataLayers;
class TImgView32Ex;
class TLanguageManager;
class TLEDControlHelper;
class TPanel;
class TPlayData;
class TQxMovie;
class TSettings;
class TTextDatasFactory;
class TTextPos;

class TMainFrm : public QWidget, public TAdvancedHost, public TLayoutHost {
    Q_OBJECT
public:
    // ProgramArguments: the command line without the program's own name.
    explicit TMainFrm(std::vector<std::string> ProgramArguments = {}, QWidget* Parent = nullptr);
    ~TMainFrm() override;

    // ------------------------------------------------------------- fields
    int32_t FTreeCollapsedWidth = 1;
    bool FShown = false;
    // What TellOnShow keeps until the first show.
    std::vector<TLangMessage> FToldOnShow;
    // Set by actions that know they change the show; ShowModified reads
    // the show itself as well.
    bool FModified = false;
    std::string FDefaultProjectPath;
    // Which version of the file at FDefaultProjectPath this run brought back
    // or wrote last (DefaultProjectVersion); empty when none. Any other
    // version there holds a show this run did not bring back (an earlier
    // run's, or that of a run beside this one): the close does not write
    // over it without asking.
    std::string FDefaultProjectHeld;
    // A show an earlier run kept beside that file when it ended unasked with
    // the file another run's, brought back by this run's start; or the one
    // this run kept so at its own end.
    TKeptShow FKeptShow;
    std::unique_ptr<TTextDatasFactory> FTextFactory;
    std::vector<std::unique_ptr<TTextPos>> FPortLabels;
    std::vector<std::unique_ptr<TTextPos>> FTextLabels;
    std::vector<int32_t> FLabelColors;
    TFramePosArray FFramePositions;
    int32_t FPlayPosition = 0;
    int32_t FDataBuckBits = 0;
    std::unique_ptr<TDXF> FDXF;
    int32_t FCanvasWidth = 205;
    int32_t FCanvasHeight = 154;
    std::unique_ptr<TFrameDataLayers> FLayers;
    TFrameDataLayer* FCurrentLayer = nullptr;  // not owned
    std::unique_ptr<TDesign2DFrame> FDesign;
    std::unique_ptr<TLEDControlHelper> FWiring;
    std::unique_ptr<TQxMovie> FMovie;
    std::unique_ptr<TSettings> FIniFile;
    TImgView32Ex* FLayoutView = nullptr;
    TImgView32Ex* FOutputView = nullptr;
    std::string FVersionText;
    // What UpdateTitle last added to the title strip for the file.
    QString FTitleFile;
    // The views to fit to the show once they have their size.
    std::set<TImgView32Ex*> FFitPending;
    // The output page could not make its frame (TellFrameNotPainted).
    bool FOutputFrameFailed = false;
    // The cached AlignOff and ShowVantle (TAdvancedHost::ShowVantle) flags
    // live in the settings object (FIniFile), where the settings dialog
    // changes them.
    bool AlignOff() const;
    int32_t FControllerFamily = 0;
    std::unique_ptr<TLanguageManager> lm1;

    // --------------------------------------------------------- components
    TPanel* Panel5 = nullptr;    // title strip
    QLabel* lbl1 = nullptr;      // title text
    QLabel* Image1 = nullptr;    // program icon, opens pm1
    TPanel* pnl7 = nullptr;      // the three window buttons
    TBitpanel* btpnl12 = nullptr;
    TBitpanel* btpnl13 = nullptr;
    TBitpanel* btpnl14 = nullptr;
    QMenu* pm1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N4 = nullptr;
    QStackedWidget* lst1 = nullptr;  // the simple edition's pages
    QWidget* jvstndrdpg1 = nullptr;
    QWidget* jvstndrdpg2 = nullptr;
    QWidget* jvstndrdpg3 = nullptr;
    TPanel* pnl8 = nullptr;  // controller tree panel of the layout page
    QTreeWidget* tv1 = nullptr;
    QWidget* spl1 = nullptr;
    TPanel* pnl3 = nullptr;  // holds the output view
    TImgView32Ex* ImgView321 = nullptr;
    QTimer* Timer1 = nullptr;  // video page playback
    QTimer* Timer2 = nullptr;  // output page playback
    QTimer* Timer3 = nullptr;

    // ---- the simple edition's left column
    TPanel* Panel1 = nullptr;
    TPanel* Panel3 = nullptr;  // step 1
    TPanel* pnl5 = nullptr;    // step 2
    TPanel* Panel2 = nullptr;  // step 3
    QLabel* lbl4 = nullptr;    // the steps' digits and texts
    QLabel* lbl5 = nullptr;
    QLabel* lbl6 = nullptr;
    QLabel* lbl7 = nullptr;
    QLabel* lbl8 = nullptr;
    QLabel* lbl9 = nullptr;
    TBitpanel* btpnlStep1 = nullptr;  // the steps' glyph buttons
    TBitpanel* btpnlStep2 = nullptr;
    TBitpanel* btpnlStep3 = nullptr;
    TPanel* pnl6 = nullptr;
    TBitCheckBox* BitCheckBox1 = nullptr;  // to the advanced window
    TBitCheckBox* btchckbx1 = nullptr;     // language
    TBitpanel* btnSetup = nullptr;         // the settings dialog
    // ---- layout page
    TPanel* pnlLayoutTools = nullptr;
    TBitpanel* Bitpanel2 = nullptr;  // import a drawing
    TBitpanel* btpnl3 = nullptr;     // export DXF
    TBitpanel* Bitpanel4 = nullptr;  // layout
    TBitpanel* Bitpanel5 = nullptr;  // wiring picture
    QMenu* pm2 = nullptr;
    QAction* N5121 = nullptr;
    QAction* N10241 = nullptr;
    // ---- video page
    TPanel* pnlVideoTools = nullptr;
    TBitpanel* Bitpanel3 = nullptr;  // import video or Flash
    TBitpanel* btpnl15 = nullptr;    // pattern gallery
    TBitpanel* btpnl5 = nullptr;     // play or pause
    TBitScrollBar* bitScrollBar1 = nullptr;
    TBitpanel* btpnl6 = nullptr;  // delete frames
    QLabel* Label1 = nullptr;
    TBitScrollBar* ScrollBar1 = nullptr;  // hidden; the block dialog moves it
    // ---- output page
    TPanel* pnlOutputTools = nullptr;
    TBitpanel* btpnl7 = nullptr;   // open
    TBitpanel* btpnl11 = nullptr;  // save
    TBitpanel* btpnl8 = nullptr;   // preview
    TBitpanel* btpnl10 = nullptr;  // output
    TBitpanel* btpnl9 = nullptr;   // play or pause
    TBitScrollBar* BitScrollBar2 = nullptr;
    QLabel* lbl3 = nullptr;
    // ---- the dialogs' settings; the chosen names and filters come back here
    TFileDialogOptions OpenDialog1;  // layout drawings
    TFileDialogOptions OpenDialog2;  // projects
    TFileDialogOptions OpenDialog3;  // video and Flash
    TFileDialogOptions SaveDialog1;  // projects (filter 1) and VID files (filter 2)
    TFileDialogOptions SaveDialog2;  // DXF
    TFileDialogOptions SaveDialog3;  // bitmaps

    // --------------------------------------------------------- operations
    void UpdateTitle();
    void LoadLanguage();
    void LayoutViewMouseDown();
    void ExpandTreePanel();

    // ---- the simple edition (Main.Simple*.cpp)
    // Steps: the page and the playbacks, then the column's colours.
    void SelectLayoutStep();
    void SelectVideoStep();
    void SelectOutputStep();
    void ShowLayoutPage();
    void ShowVideoPage();
    void ShowOutputPage();
    void BitCheckBox1Click();
    void btchckbx1Click();
    // The settings dialog, modal; its "显示简单版" box leads back to the
    // advanced edition at the next start.
    void btnSetupClick();
    void StopPlayback();
    // The show: cleared, its canvas, its one layer's current section.
    void ClearSimpleShow();
    void SetCanvasSize(int32_t W, int32_t H);
    TSection* CurrentSection() const;
    void ClearSectionFrames();
    // Layout page.
    void Bitpanel2Click();
    bool ImportDxfLayoutSimple(const std::string& FileName);
    bool ImportScuSimple(const std::string& FileName);
    void btpnl3Click();
    void Bitpanel4Click();
    void Bitpanel5Click();
    void SaveWiringBitmap(const std::string& FileName);
    void RefreshTree(bool Select);
    // The tree's menu at a point of tv1's viewport (a right click).
    void tv1ContextMenu(const QPoint& Pos);
    void N5121Click();
    void N10241Click();
    void BuildLabels();
    void SetViewMaxScale(TQxMovie& Movie, TImgView32Ex& View);
    // Fits the views to the show and repaints them.
    void ShowLayout();
    // Each page's view shows the whole show, as large as the view allows.
    void FitSimpleViews();
    void FitSimpleView(TImgView32Ex& View);
    // What of the drawing the view shows: the lamps, with their labels on
    // the layout page; empty for the video page, whose picture is the canvas.
    TFloatRect SimpleViewExtent(const TImgView32Ex& View) const;
    void DrawLayoutView();
    void DrawOutputView();
    // Video page.
    void bitScrollBar1Change();
    void ScrollBar1Change();
    void btpnl5Click();
    void Timer1Timer();
    void SetVideoPlaying(bool Value);
    void Bitpanel3Click();
    // What Bitpanel3Click does with the chosen name.
    void ImportMediaFile(const std::string& FileName);
    void btpnl15Click();
    void btpnl6Click();
    void UpdateFrameScrollRange();
    void DeleteFrames(int32_t First, int32_t Count);
    void SetModified() { FModified = true; }
    // The simple show differs from what was last opened, saved or started
    // with: by the flag or by the fingerprint of what its save writes.
    bool ShowModified() override;
    // The save question for the simple show (SaveSimpleShowAs on Yes).
    bool AskToSaveShow() override;
    // What the simple show holds now counts as kept.
    void MarkShowSaved();
    void ScrollToLastFrame();
    // What an importer or the gallery calls once its frames are in.
    void FramesImported();
    // Output page.
    void btpnl7Click();
    void btpnl11Click();
    void btpnl8Click();
    void btpnl9Click();
    void btpnl10Click();
    void SetOutputPlaying(bool Value);
    void BitScrollBar2Change();
    void OutputPlayStep(int32_t Position);
    void Timer2Timer();
    void UpdateOutputRange();
    void ShowMovieLayout(TQxMovie& Movie, TFramePosArray& Positions);
    // Keys the form previews: the arrows step the showing page's frame bar.
    // True when the key was used.
    bool FormKeyDown(int Key);
    // The simple show from a project file; a file that cannot be read says
    // why and leaves the show as it was; with Refused, why is handed back
    // there instead.
    bool OpenProject(const std::string& FileName, TQXLoadResult* Refused = nullptr);
    // Writes the simple edition's show as a project, a file for Readers; a
    // failure raises and leaves FileName as it was.
    void SaveProject(const std::string& FileName, TFileReaders Readers = TFileReaders::AsUmask);
    // The save of the output page: the show is then the file's, and the
    // automatic copy goes, unless it is the file just written or holds a
    // show the start could not bring back.
    void SaveSimpleProject(const std::string& FileName);
    // The simple edition's start: the show the last close kept in the
    // per-user file comes back. It lives in that file alone, so it counts as
    // modified: replacing it asks, and the close keeps it there again. A file
    // that cannot be read stays as it is and is never written over unasked.
    void BringBackLastShow();
    // The save dialog (projects only), then SaveSimpleShow: False when
    // cancelled or failed (said).
    bool SaveSimpleShowAs();
    // SaveSimpleProject as the user asks for it: lost frames are named and
    // black frames offered in their place, as every save asks, and the save
    // goes on when the user agrees; a failure is said. False when not saved.
    bool SaveSimpleShow(const std::string& FileName);
    // What stays when the close ends without saving the simple show: the
    // kept show this run brought back, else the per-user file, else nothing.
    std::string KeptWithoutSave() const;
    // The importers and the gallery the video page made; nil before.
    TMovieFrm* MovieImporter() const { return FMovieFrm; }
    TswfInput* FlashImporter() const { return FswfInput; }
    // Made on first use by the importers; tests put a stand-in player maker here first.
    std::function<TswfInput*(QWidget*)> MakeFlashImporter;
    // How the modal importers, the block dialog and the output dialog are
    // run; tests work them without a modal loop.
    std::function<int(QDialog&)> RunModal;

    // The windows the start step drives: the advanced window unless a test
    // puts others in.
    TStartTargets* StartTargets = nullptr;
    // A close was refused (the autosave failed, or the advanced window's
    // save question was cancelled): the program goes on.
    bool CloseRefused() const { return FCloseRefused; }
    // For a run that ends unasked (a termination signal, a lost display),
    // from whatever loop or dialog runs: the simple show saved as its close
    // saves it (beside the per-user file, in a kept show of its own, when that
    // file holds a show this run never brought back), the advanced show put
    // into a backup. No window is closed and nothing is asked: nobody is
    // there to answer. False when a changed show could not be kept; the
    // reason went to the standard error, in the language in force.
    bool KeepShowsUnasked();
    void Timer3Timer();
    // The block store lost frames' bytes (its hook, posted here): each show
    // that holds such frames names them and offers black frames in their
    // place (OfferReplaceLostFrames).
    void BlocksLost();
    // What an error box says of E, a read that met a lost block: the lost
    // frames of each show that holds any, named as its question named them;
    // E's own words when none does.
    std::string LostFramesText(const std::exception& E);
    // What the message loop's first show of the main window does: the
    // simple edition shows the host maximised; otherwise the host does its
    // first-show work unseen (no empty window flashes up before the
    // advanced window) and the start step follows.
    void Start();
    // An error found before the forms were made, told in the user's
    // language (text and buttons) once the first show has loaded it.
    void TellOnShow(const TLangMessage& Message);

    // Mouse-down on the title strip: the window follows the mouse.
    void Panel5MouseDown();
    void Panel5DblClick();
    void btpnl12Click();
    void btpnl13Click();
    void btpnl14Click() { close(); }

    // ---- what the advanced window asks of its host
    int32_t CanvasWidth() const override { return FCanvasWidth; }
    int32_t CanvasHeight() const override { return FCanvasHeight; }
    int32_t LanguageIndex() const override;
    void SetLanguage(int32_t Index) override;
    void ShowHost() override;
    void MinimizeHost() override { showMinimized(); }
    // The switch reads the simple edition again, whose steps then work.
    void AdvancedWindowClosed() override { BitCheckBox1->SetChecked(false); }
    // The advanced window gave up its maximised state: the host stays out of sight.
    void HideHostWidth() override { hide(); }
    bool CloseHost() override { return close(); }
    // A new layout empties the show's frames: asked first when it holds any.
    int64_t PatternFrameCount() override;
    void ProjectLoaded(TQxMovie& Movie, std::vector<TFramePos>& Positions) override { ShowMovieLayout(Movie, Positions); }
    // The About box, modal; made on first use and kept for the run.
    void ShowAbout() override;
    // The simple edition's show becomes a wired grid layout: its labels go,
    // the canvas takes the grid's size and the show is marked modified.
    void CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                          bool Snake) override;

    // ---- DXF drawings (the one reader FDXF, the layout family, the settings)
    // Reads a wired drawing into Movie's play data and controller set and
    // shows what did not fit under SWarning; false when it was not read.
    // With lamps found the canvas size is forgotten, for the caller to set.
    bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, bool KeepDuplicatePoints,
                         bool KeepDuplicateSegments, bool MinCircleDistance, bool HandOverChains, bool ThroughCentre);
    // The advanced window's import into its own show: the canvas stays.
    bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options) override;
    // The layout editor's play data is rebuilt first, whichever is written.
    void SaveLayoutAsDxf(const std::string& FileName, const TPlayData& PlayData, bool LinkLabels);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TDxfLayoutOptions DxfOptions(bool KeepDuplicatePoints, bool KeepDuplicateSegments, bool MinCircleDistance,
                                 bool HandOverChains, bool ThroughCentre) const;
    TDxfLayoutResult ReadDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options);
    void ForgetCanvasSize();
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void RetranslateUi();
    void LoadIcon();
    void BuildSimpleControls();
    void WireSimpleEdition();
    void ColorStepPanels(TPanel* Selected);
    // A layout that just replaced the cleared show: canvas, labels, tree and
    // view follow it, and the show is marked modified.
    void ShowNewLayout();
    // What ClearSimpleShow does besides emptying the play data and wiring.
    void ResetSimpleViews();
    void ShareStepEvents(TPanel* Step, const std::function<void()>& Click);
    void RetranslateSimple();
    // The per-user project holds a show this run did not bring back.
    bool AutosaveTaken() const;
    // The names of the simple shows kept beside the per-user project.
    static std::string KeptShowPrefix();
    // What tells one version of the per-user project from another: every
    // save puts a new file in its place. Empty when there is none.
    std::string DefaultProjectVersion() const;
    // The simple show, when it changed, into the per-user project; raises
    // when it could not be written.
    void AutosaveShow();
    // The advanced window this host runs; nil when none or another's.
    TMainHighFrm* HostedAdvancedWindow() const;
    // The video and output pages' frame captions, after a language switch.
    void ShowFrameLabels();
    int RunDialog(QDialog& Dialog);
    void SetPlaying(QTimer* Timer, TBitpanel* Button, bool Value);
    // "[file]" as the window's caption, kept across language switches.
    void SetLayoutCaption(const std::string& FileName);
    // The media-import contract for the simple show.
    template <class TImporter>
    void PrepareSimpleImport(TImporter& Importer);

    // The fingerprint of what SaveProject writes of the simple show.
    std::string SavedShowFingerprint();

    std::vector<std::string> FArguments;
    // The simple show as last kept (SavedShowFingerprint).
    std::string FSavedFingerprint;
    bool FCloseRefused = false;
    // Looks after the block store while the run lasts (CheckBlockStore).
    QTimer* FStoreWatch = nullptr;
    // A BlocksLost call is on its way.
    std::atomic<bool> FLostNoticePosted{false};
    std::unique_ptr<TStartTargets> FAdvancedTargets;
    std::unique_ptr<TAboutFrm> FAboutFrm;
    TMovieFrm* FMovieFrm = nullptr;  // children of the host
    TswfInput* FswfInput = nullptr;
    TdemoFrm* FdemoFrm = nullptr;
    TlineFrm* FGridFrm = nullptr;
    TChipOutputFrm* FChipOutputFrm = nullptr;
    // The SD dialog writes the controller files through a layout editor's
    // model: the advanced window's, or this one when there is none.
    std::unique_ptr<TLineModel> FOutputLine;
    QWidget* FLayoutBody = nullptr;
    std::string FLayoutFileName;
    std::unique_ptr<TGalleryShow> FGalleryShow;
};

// The host, once the program made it.
extern TMainFrm* MainFrm;

}  // namespace glimora
