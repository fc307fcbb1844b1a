// The host window: the program's main window for the whole run. It owns the
// settings, the language manager, the DXF reader and the simple edition's
// show, draws its own title strip, and runs the one-shot start step that
// hands over to the advanced window and then keeps the host out of sight.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/MainHigh.h"
#include "shell/StartStep.h"

class QLabel;
class QMenu;
class QAction;
class QStackedWidget;
class QTimer;
class QTreeWidget;

namespace glimora {

class TAboutFrm;
class TBitpanel;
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

class TMainFrm : public QWidget, public TAdvancedHost {
    Q_OBJECT
public:
    // ProgramArguments: the command line without the program's own name.
    explicit TMainFrm(std::vector<std::string> ProgramArguments = {}, QWidget* Parent = nullptr);
    ~TMainFrm() override;

    // ------------------------------------------------------------- fields
    int32_t FTreeCollapsedWidth = 1;
    bool FShown = false;
    bool FModified = false;
    std::string FDefaultProjectPath;
    std::unique_ptr<TTextDatasFactory> FTextFactory;
    std::vector<std::unique_ptr<TTextPos>> FPortLabels;
    std::vector<std::unique_ptr<TTextPos>> FTextLabels;
    std::vector<int32_t> FLabelColors;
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
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    // Where the layout-drawing open dialog starts.
    std::string OpenDialog1InitialDir;

    // --------------------------------------------------------- operations
    void UpdateTitle();
    void LoadLanguage();
    void LayoutViewMouseDown();
    void ExpandTreePanel();
    // Writes the simple edition's show as a project; a failure raises and
    // leaves FileName as it was.
    void SaveProject(const std::string& FileName);

    // The windows the start step drives: the advanced window unless a test
    // puts others in.
    TStartTargets* StartTargets = nullptr;
    // A close was refused (the autosave failed): the program goes on.
    bool CloseRefused() const { return FCloseRefused; }
    void Timer3Timer();
    // What the message loop's first show of the main window does: the
    // simple edition shows the host maximised; otherwise the host does its
    // first-show work unseen (no empty window flashes up before the
    // advanced window) and the start step follows.
    void Start();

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
    // The advanced window gave up its maximised state: the host stays out of sight.
    void HideHostWidth() override { hide(); }
    bool CloseHost() override { return close(); }
    // The About box, modal; made on first use and kept for the run.
    void ShowAbout() override;
    // The simple edition's show becomes a wired grid layout: its labels go,
    // the canvas takes the grid's size and the show is marked modified.
    void CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                          bool Snake) override;

    // ---- DXF drawings (the one reader FDXF, the layout family, the settings)
    // Reads a wired drawing into Movie's play data and controller set and
    // shows what did not fit under SWarning; false when it was not read.
    bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, bool KeepDuplicatePoints,
                         bool KeepDuplicateSegments, bool MinCircleDistance, bool HandOverChains, bool ThroughCentre);
    bool ImportDxfLayout(const std::string& FileName, TQxMovie& Movie, const TDxfLayoutOptions& Options) override;
    // The layout editor's play data is rebuilt first, whichever is written.
    void SaveLayoutAsDxf(const std::string& FileName, const TPlayData& PlayData, bool LinkLabels);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void RetranslateUi();
    void LoadIcon();

    std::vector<std::string> FArguments;
    bool FCloseRefused = false;
    std::unique_ptr<TStartTargets> FAdvancedTargets;
    std::unique_ptr<TAboutFrm> FAboutFrm;
};

// The host, once the program made it.
extern TMainFrm* MainFrm;

}  // namespace glimora
