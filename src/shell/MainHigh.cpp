/*
 * Builds and wires the program's main window: a frameless window with a column made of a dark top
 * bar, a tool strip that scrolls, a stack of three pages and a thin accent strip at the bottom.
 * The constructor calls FormCreate, which builds the bars and pages. It then docks the layout
 * editor and the pattern editor into the first two pages, binds their actions to strip buttons,
 * creates the project and sets the starting page and tools. TAdvancedHost supplies settings-backed
 * values and docks forms into panels; when no host is passed, the window owns a host of its own.
 * The global MainHighFrm points at the live window, and the destructor unhooks editor callbacks
 * and frees dialogs before Qt frees the child widgets.
 */
#include "shell/MainHigh.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/frames/FrameDataUnit.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/dialogs/LEDTypeFrm.h"
#include "layout/editor/Line.h"
#include "layout/editor/LinePoints.h"
#include "platform/Settings.h"
#include "shell/MainHighEditors.h"
#include "sources/effect_text/Font.h"
#include "sources/pattern_editor/FrameCreateCalls.h"
#include "sources/effect_editor/HYModel.h"
#include "sources/effect_editor/HYUnit.h"
#include "sources/video_import/MoveInput.h"
#include "sources/flash_import/swfInputUnit.h"
#include "sources/pattern_editor/New.h"
#include "sources/pattern_editor/NewFrame.h"
#include "sources/screen_capture/Screenshots.h"

namespace glimora {

// Set by the constructor before FormCreate runs; the destructor resets it only while it still
// points at that window.
TMainHighFrm* MainHighFrm = nullptr;

namespace {

// Colours for the top bar, accent strip, tool strip and the hover and checked states of strip
// buttons, then the idle and hovered colours of top bar captions.
constexpr TColor TopBarColor = 0x362E2B;
constexpr TColor AccentColor = 0xB9D115;
constexpr TColor StripColor = 0xF2F2F2;
constexpr TColor HoverColor = 0xE6EBB1;
constexpr TColor CheckedColor = 0xC8CE86;
constexpr TColor LabelIdleColor = 13022387;
constexpr TColor LabelHoverColor = 0xFFFFFF;
// Heights in pixels; the strip gains the height of its horizontal scroll bar whenever that bar is
// needed (see BuildToolStrip).
constexpr int TopBarHeight = 40;
constexpr int StripHeight = 64;

// Makes a flat panel with no caption, with the given object name and colour; Parent owns it
// through Qt parenting.
TPanel* NewPanel(QWidget* Parent, const char* Name, TColor Color)
{
    auto* p = new TPanel(Parent);
    p->setObjectName(Name);
    p->SetBevelOuter(TBevelCut::bvNone);
    p->SetShowCaption(false);
    p->SetColor(Color);
    return p;
}

// The clickable counterpart of NewPanel: the same flat look, plus a hand cursor that marks it as a
// button.
TBitpanel* NewBitpanel(QWidget* Parent, const char* Name, TColor Color)
{
    auto* b = new TBitpanel(Parent);
    b->setObjectName(Name);
    b->SetBevelOuter(TBevelCut::bvNone);
    b->SetColor(Color);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Captions on the dark top bar are drawn light.
void LightCaption(QWidget* W)
{
    // Active and inactive captions both get the hover colour, so they stay light when the window
    // loses focus; only disabled captions fall back to the idle colour.
    QPalette pal = W->palette();
    pal.setColor(QPalette::Active, QPalette::WindowText, ToQColor(LabelHoverColor));
    pal.setColor(QPalette::Inactive, QPalette::WindowText, ToQColor(LabelHoverColor));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(LabelIdleColor));
    W->setPalette(pal);
}

}  // namespace

// Recolours one label's text for its hover or idle state; the page labels and lbl6 start in the
// idle colour.
void TMainHighFrm::PaintLabel(QLabel* Label, bool Hover)
{
    QPalette pal = Label->palette();
    pal.setColor(QPalette::WindowText, ToQColor(Hover ? LabelHoverColor : LabelIdleColor));
    Label->setPalette(pal);
}

// Only IDs 0 to 2 pass through; any other stored value, such as 5 or -1, falls back to index 0.
int32_t TAdvancedHost::LanguageIndex() const
{
    int32_t id = Settings().GetLanguageID();
    return id >= 0 && id <= 2 ? id : 0;
}

// Default-constructed timings.
TBackupTimings TAdvancedHost::BackupTimings() const { return {}; }

bool TAdvancedHost::ShowVantle() const { return Settings().FShowVantle; }

// Turns a form into a plain child widget of Panel and appends it to Panel's layout. A panel
// without a layout first gets a vertical one with no margins or spacing, so a second form docked
// into the same panel stacks below the first.
void TAdvancedHost::DockFormInPanel(QWidget* Form, QWidget* Panel)
{
    Form->setWindowFlags(Qt::Widget);
    Form->setParent(Panel);
    auto* layout = Panel->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(Panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(Form);
}

// Host may be null; the window then makes and owns a host, and FHost points at whichever host is
// in use, so the code here uses FHost without checking it.
TMainHighFrm::TMainHighFrm(TAdvancedHost* Host, QWidget* Parent) : QWidget(Parent), FHost(Host)
{
    if (FHost == nullptr) {
        FOwnHost = std::make_unique<TAdvancedHost>();
        FHost = FOwnHost.get();
    }
    MainHighFrm = this;
    setObjectName("MainHighFrm");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMouseTracking(true);
    setFont(DialogFont());
    // The window sees every key of its controls before they do.
    qApp->installEventFilter(this);
    // Modal dialogs go through RunModal, which by default runs the dialog's own exec and returns
    // its result code.
    RunModal = [](QDialog& Dialog) { return Dialog.exec(); };
    FormCreate();
}

TMainHighFrm::~TMainHighFrm()
{
    // The application-wide filter goes first, so no event is routed to a window that is being torn
    // down.
    qApp->removeEventFilter(this);
    Timer2->stop();
    // The project goes before the dialogs and editor hooks below are released.
    DestroyProject();
    // The dialogs hold the pattern editor's calls, which go with this
    // object's members before the children are freed.
    delete FFontFrm;
    if (FHYFrm != nullptr) {
        // The pattern model's effect hooks call into the effect dialog, so they are cleared before
        // that dialog is deleted.
        TFrameCreateHooks& hooks = FFrameCreate->Model().Hooks;
        hooks.EffectPalette = nullptr;
        hooks.EffectEditorShowing = nullptr;
        hooks.ReapplyEffect = nullptr;
        delete FHYFrm;
    }
    delete FChipOutputFrm;
    // It refers to the layout editor's wiring model: it goes before it.
    delete FLEDTypeFrm;
    delete FMovieFrm;
    delete FswfInput;
    delete FScreenshotsFrm;
    // Both editors are Qt children and outlive this body until the base destructor frees them;
    // their pointers back to this window are cleared so they cannot call it in that gap.
    if (FLineFrame != nullptr)
        FLineFrame->Model().FHost = nullptr;
    if (FFrameCreate != nullptr) {
        FFrameCreate->SetHost(nullptr);
        FFrameCreate->Model().History().OnNoteChanged = nullptr;
    }
    // A second window may have replaced the global; only a pointer to this window is reset.
    if (MainHighFrm == this)
        MainHighFrm = nullptr;
}

void TMainHighFrm::FormCreate()
{
    // The outer layout has no margins; the column inside pnl keeps a 2-pixel border around its
    // parts.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    pnl = new QWidget(this);
    pnl->setObjectName("pnl");
    pnl->setMouseTracking(true);
    outer->addWidget(pnl);
    auto* column = new QVBoxLayout(pnl);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);

    // The actions exist before the strips bind buttons to them. The bars and pages exist before
    // they go into the column, and the menus are built last.
    CreateActions();
    BuildTopBar();
    BuildToolStrip();
    BuildPages();
    // Top to bottom: top bar, tool strip, pages (taking all spare height), accent strip.
    column->addWidget(Panel1);
    column->addWidget(pnl3);
    column->addWidget(lst1, 1);
    column->addWidget(pnl2);
    CreateMenus();

    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    // The timers get 40 ms and 60 000 ms intervals but are not started here.
    Timer2->setInterval(40);
    tmrBuck = new QTimer(this);
    tmrBuck->setObjectName("tmrBuck");
    tmrBuck->setInterval(60000);

    // 1. The layout editor, docked and centred.
    lbl6->hide();
    // An existing LineFrame is reused when there is one; otherwise a new layout editor is made.
    FLineFrame = LineFrame != nullptr ? LineFrame : new TLineFrame();
    FLineFrame->Model().FHost = this;
    FHost->DockFormInPanel(FLineFrame, jvstndrdpg1);
    FLineFrame->show();
    // Centring follows docking and showing, once the view is part of the layout.
    FLineFrame->ImgView->CenterView();

    // 2. The pattern editor at the host's canvas, docked.
    FModel.FCanvasWidth = FHost->CanvasWidth();
    FModel.FCanvasHeight = FHost->CanvasHeight();
    FFrameCreate = new TFrameCreate();
    // An open reckons the scene menu with the pattern page: an entry for
    // every scene of the layer in hand, whichever layer that is.
    TFrameDataLayers& layers = *FFrameCreate->Model().FLayers;
    // The old cost function is moved into the new one's capture and still runs first. Its result
    // gains LayerScenes times SceneEntryBytes: an old cost of 1000 with 3 scenes at 40 bytes each
    // gives 1120.
    layers.ShowingCost = [pattern = std::move(layers.ShowingCost)](const TLoadCost& Cost) {
        return pattern(Cost) + Cost.LayerScenes * SceneEntryBytes();
    };
    FFrameCreate->SetHost(this);
    FFrameCreate->SetWiring(&FLineFrame->Controllers());
    FFrameCalls = std::make_unique<TFrameCreateModelCalls>(FFrameCreate->Model());
    InstallTextEffect(FFrameCreate->Model());
    InstallNewDialog(*FFrameCreate, *FFrameCalls);
    // The destructor clears this callback again, since it captures this window.
    FFrameCreate->Model().History().OnNoteChanged = [this] { ShowTopBar(); };
    FFrameCreate->NewPattern(FModel.FCanvasWidth, FModel.FCanvasHeight);
    FHost->DockFormInPanel(FFrameCreate, jvstndrdpg2);
    FFrameCreate->show();
    // Runs only once both editors exist, because it binds buttons to their actions.
    BuildEditorButtons();

    // 3. Colours.
    Panel1->SetColor(TopBarColor);
    pnl1->SetColor(TopBarColor);
    Panel2->SetColor(TopBarColor);
    pnl4->SetColor(TopBarColor);
    pnl2->SetColor(AccentColor);
    // The marker is a plain label, so its colour is set by style sheet rather than SetColor.
    lbl5->setStyleSheet(QStringLiteral("background: %1;").arg(ToQColor(AccentColor).name()));
    pnl3->SetColor(StripColor);
    // Comes after BuildEditorButtons so that the inserted undo, redo, copy, cut and paste buttons
    // also get the hover and checked colours.
    ColourCaptionButtons();

    // 5. The project and its show document, which the layout editor draws.
    CreateProject();

    // 4. The preview view on the output page.
    FPreviewView = new TImgView32Ex(pnl10);
    FPreviewView->setObjectName("FPreviewView");
    FPreviewView->SetImageSize(1024, 768);
    FPreviewView->SetTimeOut(0);
    auto* previewLayout = new QVBoxLayout(pnl10);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(FPreviewView);

    // 6. Insert mode, the first linking order (which picks the insert tool).
    actInsertMode->trigger();
    LinkOrderItems[0]->trigger();
    FModel.FToolStripPinned = true;

    // 7. The channels are all on; the channel submenu stays hidden.
    mnuChannels->menuAction()->setVisible(false);
    Settings().SetRGBChannel(7);

    WireOutputPage();
    WirePlayerExport();
    // 8. The new-layout, grid and fill-a-block dialogs, kept for the run.
    FSculptFrm = new TsculptFrm(*FLineFrame, this);
    FGridFrm = new TlineFrm(this, &Points(), this);
    FLineSizeFrm = new TLineSizeFrm(Points(), this);

    RetranslateUi();
    SetPage(hpLayout);
    BuildSceneMenu();
    // The empty show of the start is nothing to ask about.
    FSession->MarkShowSaved();
    // The designed size, before the window is first maximised.
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280 by 800 area is assumed. The window is sized to 1280 by 800,
    // capped by the available area: a 1024 by 768 area gives 1024 by 768.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    resize(std::min(1280, area.width()), std::min(800, area.height()));
}

void TMainHighFrm::BuildTopBar()
{
    // The top bar row holds, left to right: the menu button, the page labels, the tool buttons and
    // the window buttons.
    Panel1 = NewPanel(pnl, "Panel1", TopBarColor);
    Panel1->setFixedHeight(TopBarHeight);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Bitpanel1 = NewBitpanel(Panel1, "Bitpanel1", TopBarColor);
    Bitpanel1->setFixedWidth(72);
    // The menu opens on mouse down rather than on click, placed under the button.
    Bitpanel1->OnMouseDown = [this](QObject*, const TMouseInfo&) { PopupUnder(pm1, Bitpanel1); };
    row->addWidget(Bitpanel1);

    pnl1 = NewPanel(Panel1, "pnl1", TopBarColor);
    // pnl1 and each page label send their events to this window's eventFilter.
    pnl1->setFocusPolicy(Qt::ClickFocus);
    pnl1->installEventFilter(this);
    auto* labels = new QHBoxLayout(pnl1);
    labels->setContentsMargins(16, 0, 0, 0);
    labels->setSpacing(4);
    // The three page labels are created in a loop; each stores its index 0, 1 or 2 in the Tag
    // property.
    QLabel** pages[3] = {&lbl1, &lbl3, &lbl4};
    const char* names[3] = {"lbl1", "lbl3", "lbl4"};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(pnl1);
        l->setObjectName(names[i]);
        l->setProperty("Tag", i);
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        QFont f = l->font();
        f.setPointSize(11);
        l->setFont(f);
        PaintLabel(l, false);
        l->installEventFilter(this);
        labels->addWidget(l);
        *pages[i] = l;
    }
    lbl6 = new QLabel(pnl1);
    lbl6->setObjectName("lbl6");
    PaintLabel(lbl6, false);
    // A show deep in folders of long names would widen the window past the
    // screen, its buttons with it: the path gives way, and its end, the
    // file's own name, stays in sight.
    lbl6->setMinimumWidth(1);
    lbl6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labels->addWidget(lbl6);
    labels->addStretch(1);
    row->addWidget(pnl1, 1);
    // The marker sits on the drag bar, moved under the chosen label.
    lbl5 = new QLabel(pnl1);
    lbl5->setObjectName("lbl5");
    lbl5->setFixedHeight(3);

    pnl4 = NewPanel(Panel1, "pnl4", TopBarColor);
    auto* tools = new QHBoxLayout(pnl4);
    tools->setContentsMargins(0, 0, 8, 0);
    tools->setSpacing(2);
    btpnl4 = NewBitpanel(pnl4, "btpnl4", TopBarColor);
    btpnl4->setFixedWidth(64);
    btpnl4->OnMouseDown = [this](QObject*, const TMouseInfo&) { PopupUnder(pm3, btpnl4); };
    btpnl5 = NewBitpanel(pnl4, "btpnl5", TopBarColor);
    btpnl5->setFixedWidth(48);
    btpnl5->OnClick = [this](QObject*) { btpnl5Click(); };
    btpnl6 = NewBitpanel(pnl4, "btpnl6", TopBarColor);
    btpnl6->setFixedWidth(48);
    btpnl6->OnClick = [this](QObject*) { FHost->ShowAbout(); };
    for (auto* b : {btpnl4, btpnl5, btpnl6})
        tools->addWidget(b);
    row->addWidget(pnl4);

    Panel2 = NewPanel(Panel1, "Panel2", TopBarColor);
    auto* sys = new QHBoxLayout(Panel2);
    sys->setContentsMargins(0, 0, 0, 0);
    sys->setSpacing(0);
    btpnl12 = NewBitpanel(Panel2, "btpnl12", TopBarColor);
    btpnl13 = NewBitpanel(Panel2, "btpnl13", TopBarColor);
    btpnl14 = NewBitpanel(Panel2, "btpnl14", TopBarColor);
    // The three window buttons share a fixed width of 40 pixels.
    for (auto* b : {btpnl12, btpnl13, btpnl14}) {
        b->setFixedWidth(40);
        sys->addWidget(b);
    }
    // The host comes up on the window's state change, and only where it is
    // the simple edition's own window: elsewhere closing it would end the run.
    btpnl12->OnClick = [this](QObject*) { showMinimized(); };
    btpnl13->OnClick = [this](QObject*) { btpnl13Click(); };
    btpnl14->OnClick = [this](QObject*) { btpnl14Click(); };
    btpnl14->setProperty(ClosesItsWindow, true);
    row->addWidget(Panel2);
    // Every bitmap button on the dark bar gets light captions.
    for (TBitpanel* b : {Bitpanel1, btpnl4, btpnl5, btpnl6, btpnl12, btpnl13, btpnl14})
        LightCaption(b);

    // The accent strip is the last part of the column, below the pages.
    pnl2 = NewPanel(pnl, "pnl2", AccentColor);
    pnl2->setFixedHeight(4);
}

void TMainHighFrm::BuildToolStrip()
{
    pnl3 = NewPanel(pnl, "pnl3", StripColor);
    pnl3->setFixedHeight(StripHeight);
    auto* holder = new QVBoxLayout(pnl3);
    holder->setContentsMargins(4, 2, 4, 2);
    // A screen narrower than a strip's buttons scrolls the strip: the window
    // would otherwise grow past the screen's edge, and its close button with it.
    auto* scroll = new QScrollArea(pnl3);
    scroll->setObjectName("pnl3Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The strip only ever scrolls sideways.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An unfilled viewport lets the strip colour show through.
    scroll->viewport()->setAutoFillBackground(false);
    // The stack starts without a parent; setWidget makes the scroll area its parent.
    lst2 = new QStackedWidget;
    lst2->setObjectName("lst2");
    scroll->setWidget(lst2);
    holder->addWidget(scroll);
    QScrollBar* across = scroll->horizontalScrollBar();
    // A Max above 0 means the buttons are wider than the view, so the strip grows by the bar's
    // height; a Max of 0 keeps it at 64.
    connect(across, &QScrollBar::rangeChanged, pnl3, [this, across](int, int Max) {
        pnl3->setFixedHeight(StripHeight + (Max > 0 ? across->sizeHint().height() : 0));
    });
    // Only the strip shown counts for the width: a short strip never scrolls
    // for the buttons of a longer one.
    connect(lst2, &QStackedWidget::currentChanged, pnl3, [this](int Shown) {
        // The shown page gets Preferred width and the others Ignored, so the stack's size hint
        // follows the shown page alone.
        for (int i = 0; i < lst2->count(); ++i)
            lst2->widget(i)->setSizePolicy(i == Shown ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                                           QSizePolicy::Preferred);
        lst2->updateGeometry();
    });

    // Pages start with Ignored width. Adding the first page to the empty stack makes it current,
    // which runs the handler above and gives it Preferred width.
    auto strip = [this](const char* Name) {
        auto* page = new QWidget(lst2);
        page->setObjectName(Name);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        lst2->addWidget(page);
        return page;
    };
    jpline = strip("jpline");
    jphy = strip("jphy");
    jpout = strip("jpout");

    // Makes a strip button bound to an action, names it when a name is given, and appends it to
    // the page's row.
    auto add = [this](QWidget* Page, QAction* Action, const char* Name = nullptr) {
        TBitCaptionpanel* b = NewCaptionButton(Page, Action);
        if (Name != nullptr)
            b->setObjectName(Name);
        Page->layout()->addWidget(b);
        return b;
    };
    // Makes a strip button with no action; its click runs the given callback.
    auto plain = [this](QWidget* Page, const char* Name, const std::function<void()>& Click) {
        TBitCaptionpanel* b = NewCaptionButton(Page, nullptr);
        b->setObjectName(Name);
        b->OnClick = [Click](QObject*) { Click(); };
        Page->layout()->addWidget(b);
        return b;
    };

    // Layout strip.
    add(jpline, actNewLine);
    add(jpline, actOpenLine);
    add(jpline, actSaveLine);
    add(jpline, actDXF);
    btcptnpnl27 = add(jpline, actInsert, "btcptnpnl27");
    // Besides its action, this button opens the insert menu on mouse down.
    btcptnpnl27->OnMouseDown = [this](QObject*, const TMouseInfo&) { PopupUnder(pm2, btcptnpnl27); };
    btcptnpnl28 = add(jpline, actSelect, "btcptnpnl28");
    btcptnpnl31 = add(jpline, actlink, "btcptnpnl31");
    btcptnpnl30 = add(jpline, actXiangFan, "btcptnpnl30");
    btcptnpnl32 = add(jpline, actLineDel, "btcptnpnl32");
    btcptnpnl26 = add(jpline, actplaceParste, "btcptnpnl26");
    btcptnpnl29 = add(jpline, actArray, "btcptnpnl29");
    add(jpline, actRow);
    add(jpline, actCol);
    add(jpline, actsnake);
    add(jpline, actDanXiang);
    add(jpline, actHMirror);
    add(jpline, actVMirror);
    btnFitLayout = plain(jpline, "btnFitLayout", [this] { FLineFrame->ImgView->ZoomToFit(); });
    // Drag mode is set to the opposite of the button's current checked state.
    btcptnpnl22 = plain(jpline, "btcptnpnl22", [this] { SetDragMode(!btcptnpnl22->Checked()); });
    // The zoom buttons act on mouse down; their click callbacks do nothing.
    btnZoomIn = plain(jpline, "btnZoomIn", [] {});
    btnZoomIn->OnMouseDown = [this](QObject*, const TMouseInfo&) { FLineFrame->ImgView->ZoomIn(); };
    btnZoomOut = plain(jpline, "btnZoomOut", [] {});
    btnZoomOut->OnMouseDown = [this](QObject*, const TMouseInfo&) { FLineFrame->ImgView->ZoomOut(); };
    // Toggles its own check, then triggers actOverride when it turns on and actSingle when it
    // turns off.
    btnOverlap = plain(jpline, "btnOverlap", [this] {
        const bool several = !btnOverlap->Checked();
        btnOverlap->SetChecked(several);
        (several ? actOverride : actSingle)->trigger();
    });
    btnPins = plain(jpline, "btnPins", [this] { ShowPinSettings(); });
    // The stretch keeps the buttons packed to the left.
    static_cast<QHBoxLayout*>(jpline->layout())->addStretch(1);

    // Pattern strip.
    add(jphy, actnewHY);
    add(jphy, actOpenHY);
    add(jphy, actsaveHY);
    add(jphy, actDRHY);
    add(jphy, actHYMovie);
    add(jphy, actHY);
    add(jphy, actFont);
    add(jphy, actSpot);
    btcptnpnl17 = add(jphy, actblock, "btcptnpnl17");
    btcptnpnl19 = add(jphy, actInsertMode, "btcptnpnl19");
    add(jphy, actAddMode);
    btcptnpnl20 = add(jphy, actOver, "btcptnpnl20");
    // Undo and redo can change the scenes, so the scene menu is rebuilt after each.
    btnPatternUndo = plain(jphy, "btnPatternUndo", [this] {
        FFrameCreate->Undo();
        BuildSceneMenu();
    });
    btnPatternRedo = plain(jphy, "btnPatternRedo", [this] {
        FFrameCreate->Redo();
        BuildSceneMenu();
    });
    btnFitPattern = plain(jphy, "btnFitPattern", [this] { FFrameCreate->ImgView->ZoomToFit(); });
    // Runs the pattern editor's own delete action.
    btnFrameDelete = plain(jphy, "btnFrameDelete", [this] { FFrameCreate->actdel->trigger(); });
    btnScenes = plain(jphy, "btnScenes", [] {});
    btnScenes->OnMouseDown = [this](QObject*, const TMouseInfo&) { PopupUnder(pm4, btnScenes); };
    static_cast<QHBoxLayout*>(jphy->layout())->addStretch(1);

    // Output strip.
    btpnl1 = NewBitpanel(jpout, "btpnl1", StripColor);
    btpnl2 = NewBitpanel(jpout, "btpnl2", StripColor);
    btpnl3 = NewBitpanel(jpout, "btpnl3", StripColor);
    for (auto* b : {btpnl1, btpnl2, btpnl3})
        b->setFixedWidth(64);
    // btpnl2 is built but hidden.
    btpnl2->hide();
    // Playing the output preview comes with the preview itself.
    btpnl1->setEnabled(false);
    btpnl3->OnClick = [this](QObject*) { actoutOutput->trigger(); };
    btscrlbr1 = new TBitScrollBar(jpout);
    btscrlbr1->setObjectName("btscrlbr1");
    btscrlbr1->setMinimumWidth(300);
    lbl2 = new QLabel(QStringLiteral("0"), jpout);
    lbl2->setObjectName("lbl2");
    cbb1 = new QComboBox(jpout);
    cbb1->setObjectName("cbb1");
    cbb1->setMinimumWidth(90);
    cbb1->hide();
    // activated fires only on a user's choice, not on changes made in code.
    connect(cbb1, &QComboBox::activated, this, [this] { cbb1Change(); });
    // Buttons, scroll bar, frame label and combo box sit left to right, followed by a stretch.
    for (QWidget* w : std::initializer_list<QWidget*>{btpnl1, btpnl2, btpnl3, btscrlbr1, lbl2, cbb1})
        jpout->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(jpout->layout())->addStretch(1);
}

void TMainHighFrm::BuildEditorButtons()
{
    // Each button follows its action's caption and state; the hint names the
    // window's key for it.
    auto bind = [this](QWidget* Page, int Index, QAction* Action, const char* Name, QKeyCombination Keys) {
        TBitCaptionpanel* b = NewCaptionButton(Page, Action);
        b->setObjectName(Name);
        static_cast<QHBoxLayout*>(Page->layout())->insertWidget(Index, b);
        const QString keys = QKeySequence(Keys).toString(QKeySequence::NativeText);
        auto follow = [b, Action, keys] {
            FitCaption(b);
            b->setToolTip(Action->text() + QStringLiteral("  ") + keys);
        };
        connect(Action, &QAction::changed, b, follow);
        follow();
        return b;
    };
    // After the four file buttons of the layout strip.
    int at = 4;
    btnLayoutUndo = bind(jpline, at++, FLineFrame->ActionUndo, "btnLayoutUndo", Qt::CTRL | Qt::Key_Z);
    btnLayoutRedo = bind(jpline, at++, FLineFrame->ActionRedo, "btnLayoutRedo", Qt::CTRL | Qt::Key_Y);
    btnLayoutCopy = bind(jpline, at++, FLineFrame->actionCopy, "btnLayoutCopy", Qt::CTRL | Qt::Key_C);
    btnLayoutCut = bind(jpline, at++, FLineFrame->actionCut, "btnLayoutCut", Qt::CTRL | Qt::Key_X);
    btnLayoutPaste = bind(jpline, at++, FLineFrame->actionParste, "btnLayoutPaste", Qt::CTRL | Qt::Key_V);
    // Beside the pattern strip's undo and redo.
    at = jphy->layout()->indexOf(btnPatternRedo) + 1;
    btnPatternCopy = bind(jphy, at++, FFrameCreate->actionCopy, "btnPatternCopy", Qt::CTRL | Qt::Key_C);
    btnPatternCut = bind(jphy, at++, FFrameCreate->actionCut, "btnPatternCut", Qt::CTRL | Qt::Key_X);
    btnPatternPaste = bind(jphy, at++, FFrameCreate->actionParste, "btnPatternPaste", Qt::CTRL | Qt::Key_V);
}

void TMainHighFrm::BuildPages()
{
    // Pages in order: layout editor, pattern editor, output; the output page is filled by pnl10,
    // which later holds the preview view.
    lst1 = new QStackedWidget(pnl);
    lst1->setObjectName("lst1");
    auto page = [this](const char* Name) {
        auto* w = new QWidget(lst1);
        w->setObjectName(Name);
        lst1->addWidget(w);
        return w;
    };
    jvstndrdpg1 = page("jvstndrdpg1");
    jvstndrdpg2 = page("jvstndrdpg2");
    jvstndrdpg3 = page("jvstndrdpg3");
    auto* out = new QVBoxLayout(jvstndrdpg3);
    out->setContentsMargins(0, 0, 0, 0);
    pnl10 = NewPanel(jvstndrdpg3, "pnl10", 0x202020);
    out->addWidget(pnl10);
}

TBitCaptionpanel* TMainHighFrm::NewCaptionButton(QWidget* Parent, QAction* Action)
{
    // Every strip button has its glyph on top, a minimum width of 52 and the strip colour; the
    // action is bound only when one is given.
    auto* b = new TBitCaptionpanel(Parent);
    b->SetBevelOuter(TBevelCut::bvNone);
    b->SetColor(StripColor);
    b->SetLayout(TButtonLayout::blGlyphTop);
    b->setMinimumWidth(52);
    b->setCursor(Qt::PointingHandCursor);
    if (Action != nullptr)
        b->SetAction(Action);
    return b;
}

void TMainHighFrm::ColourCaptionButtons()
{
    // Only the layout and pattern strips are covered; the output strip holds no caption buttons.
    for (QWidget* strip : {jpline, jphy})
        for (auto* b : strip->findChildren<TBitCaptionpanel*>()) {
            b->SetEnterColored(true);
            b->SetEnterColor(HoverColor);
            b->SetCheckedSysColor(CheckedColor);
            b->SetCheckedEnterColor(CheckedColor);
        }
}

void TMainHighFrm::MoveMarkerUnder(QLabel* Label)
{
    // The labels and the marker share pnl1 as parent, so the label's x and width apply directly.
    // The marker sits on pnl1's bottom edge and is raised above the labels.
    lbl5->setGeometry(Label->x(), pnl1->height() - lbl5->height(), Label->width(), lbl5->height());
    lbl5->raise();
}

void TMainHighFrm::PopupUnder(QMenu* Menu, QWidget* Widget)
{
    // pm1 is refreshed by pm1Popup before it is shown; the other menus pop up as they are.
    if (Menu == pm1)
        pm1Popup();
    // The menu opens at the widget's bottom-left corner, mapped to screen coordinates.
    const QPoint at = Widget->mapToGlobal(QPoint(0, Widget->height()));
    Menu->popup(at);
}

}  // namespace glimora
