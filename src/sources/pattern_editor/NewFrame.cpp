/*
 * The frame generator's form: it builds the play bar, picture view, layer tabs and timeline, wires
 * them to a TFrameCreateModel, and mirrors the model back onto them. Widget handlers forward to
 * the model. The model reports back through OnChange with change flags, which ModelChanged turns
 * into SyncTabs, SyncControls, timeline and view refreshes. FSyncing is the shared guard: while
 * the form writes model state into widgets, their change events are ignored so nothing echoes
 * back. A message-pump hook keeps painting during long loops without letting user input in, and
 * FramePumpDispatches tells code whether it runs inside that pump.
 */
#include "sources/pattern_editor/NewFrame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/MessageStrings.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/pattern_editor/BlockPasteUnit.h"

namespace glimora {

namespace {

// Tab colours, set by MakeTab on each tab and on both of its pickers so the whole tab starts in
// the normal colour.
constexpr TColor kTabNormal = 0x383838;
constexpr TColor kTabSelected = 0x365E81;
constexpr int kTabHeight = 20;

// fromStdString reads the bytes as UTF-8, which is how LangStr and the model's texts reach the
// widgets.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// Buttons are 22 pixels high to fill the bar: Panel6 is 30 high with 4-pixel top and bottom
// margins, 30 - 4 - 4 = 22.
TBitpanel* MakeButton(QWidget* Parent, const QString& Caption, int Width)
{
    auto* b = new TBitpanel(Parent);
    b->SetCaption(Caption);
    b->SetBevelOuter(TBevelCut::bvNone);
    b->SetColor(0x4A4A4A);
    b->setFixedSize(Width, 22);
    return b;
}

// A Width of 0 leaves the width free: pnl9 gets its width later in RetranslateUi, and pnl8 gets a
// stretch factor instead.
TPanel* MakeText(QWidget* Parent, int Width)
{
    auto* p = new TPanel(Parent);
    p->SetBevelOuter(TBevelCut::bvNone);
    p->SetColor(0x373737);
    p->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (Width > 0)
        p->setFixedWidth(Width);
    p->setFixedHeight(22);
    return p;
}

}  // namespace

namespace {

// The loop level the frame pump dispatches at; -1 while it does not run.
thread_local int FramePumpLevel = -1;

}  // namespace

// The hook is replaced on every form construction, and the destructor removes it.
// ExcludeUserInputEvents leaves clicks and keys queued until the long loop ends.
void InstallFramePump()
{
    // Long loops keep the window painted, but a click or key must not start
    // another edit of the frames being worked on.
    SetMessagePumpHook([] {
        // What it dispatches may put up a dialog, whose own loop may run a
        // long edit that pumps in turn.
        struct TLevel {
            // The TLevel destructor puts the outer level back, so a nested pump inside a dialog
            // restores the level of the pump that opened it.
            int Outer = std::exchange(FramePumpLevel, QThread::currentThread()->loopLevel());
            ~TLevel() { FramePumpLevel = Outer; }
        } level;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

// True only while the pump's processEvents runs at the loop level it recorded. Example: the pump
// records level 1; a dialog it dispatches runs exec at level 2, so the answer there is false. If
// that dialog's loop pumps, level 2 is recorded, and level 1 comes back when that pump returns.
bool FramePumpDispatches()
{
    return FramePumpLevel >= 0 && QThread::currentThread()->loopLevel() == FramePumpLevel;
}

// Widgets must exist before RetranslateUi sets their captions. FModel is still null during that
// first RetranslateUi because FormCreate makes it afterwards.
TFrameCreate::TFrameCreate(QWidget* Parent) : QWidget(Parent)
{
    InstallFramePump();
    BuildControls();
    RetranslateUi();
    FormCreate();
}

// Runs once from the constructor and again on every LanguageChange event.
void TFrameCreate::RetranslateUi()
{
    setWindowTitle(tr("花样"));
    btpnlPlay->SetCaption(Q(LangStr(SPlayInfo)));
    btpnlstop->SetCaption(Q(LangStr(SStopInfo)));
    lblSpeed->setText(tr("播放速度"));
    btpnl4->SetCaption(Q(LangStr(SframeDel)));
    // Wide enough for the caption of the current language.
    btpnl4->setFixedWidth(std::max(64, btpnl4->fontMetrics().horizontalAdvance(btpnl4->Caption()) + 12));
    // As wide as the count of a long show needs, and no wider: the bar's
    // widths add up to the narrowest the advanced window can be.
    pnl9->setFixedWidth(pnl9->fontMetrics().horizontalAdvance(Q(LangStr(SFrameCount)) + QStringLiteral(" 9999999")) +
                        12);
    // The check is needed for the first call from the constructor, which comes before FormCreate
    // makes the model.
    if (FModel)
        pnl9->SetCaption(Q(FModel->FrameCountText()));
    actionCopy->setText(tr("复制"));
    actionCut->setText(tr("剪切"));
    actionParste->setText(tr("粘贴"));
}

void TFrameCreate::changeEvent(QEvent* E)
{
    if (E->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(E);
}

// Cuts every link from the model, the design and the pump back to this form, so that nothing calls
// into the form while it is being torn down.
TFrameCreate::~TFrameCreate()
{
    Timer1->stop();
    SetMessagePumpHook(nullptr);
    FModel->OnChange = nullptr;
    FModel->SetGrid(nullptr);
    FDesign->SetView(nullptr);
}

// Vertical stack: the view takes all spare height (stretch 1), then the 30-pixel bar, then a
// 100-pixel row with the 130-pixel tab panel and the timeline area.
void TFrameCreate::BuildControls()
{
    setFont(DialogFont());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(0x373737));
    setPalette(pal);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    ImgView = new TImgView32Ex(this);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    main->addWidget(ImgView, 1);

    Panel6 = new TPanel(this);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->SetBevelOuter(TBevelCut::bvNone);
    Panel6->SetShowCaption(false);
    Panel6->setFixedHeight(30);
    auto* bar = new QHBoxLayout(Panel6);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(6);
    // Play and stop share one place: SyncControls shows only the one that fits the model's playing
    // state.
    btpnlPlay = MakeButton(Panel6, QString(), 48);
    btpnlstop = MakeButton(Panel6, QString(), 48);
    bar->addWidget(btpnlPlay);
    bar->addWidget(btpnlstop);
    ScrollBar1 = new TBitScrollBar(Panel6);
    ScrollBar1->setFixedSize(300, 22);
    bar->addWidget(ScrollBar1);
    edt1 = new QLineEdit(Panel6);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setFixedSize(56, 22);
    edt1->setText(QStringLiteral("0"));
    bar->addWidget(edt1);
    pnl9 = MakeText(Panel6, 0);
    bar->addWidget(pnl9);
    lblSpeed = new QLabel(Panel6);
    bar->addWidget(lblSpeed);
    SpinEdit1 = new QSpinBox(Panel6);
    SpinEdit1->setRange(1, 200);
    SpinEdit1->setValue(25);
    SpinEdit1->setFixedSize(60, 22);
    bar->addWidget(SpinEdit1);
    btpnl4 = MakeButton(Panel6, QString(), 64);
    bar->addWidget(btpnl4);
    pnl2 = new TPanel(Panel6);
    pnl2->SetBevelOuter(TBevelCut::bvNone);
    pnl2->SetShowCaption(false);
    auto* texts = new QHBoxLayout(pnl2);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    pnl6 = MakeText(pnl2, 150);
    pnl7 = MakeText(pnl2, 90);
    pnl8 = MakeText(pnl2, 0);
    pnl8->setMinimumWidth(150);
    texts->addWidget(pnl6);
    texts->addWidget(pnl7);
    texts->addWidget(pnl8, 1);
    bar->addWidget(pnl2, 1);
    main->addWidget(Panel6);
    // Light text on the dark bar; the layer tabs keep their own colours.
    QPalette light = Panel6->palette();
    light.setColor(QPalette::WindowText, Qt::white);
    Panel6->setPalette(light);

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(100);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    Panel8 = new TPanel(bottom);
    Panel8->setObjectName(QStringLiteral("Panel8"));
    Panel8->SetBevelOuter(TBevelCut::bvNone);
    Panel8->SetShowCaption(false);
    Panel8->setFixedWidth(130);
    // The strip holding the + and - buttons is 22 high, and TabTop places the first layer tab
    // directly below it.
    pnl4 = new TPanel(Panel8);
    pnl4->SetBevelOuter(TBevelCut::bvNone);
    pnl4->SetShowCaption(false);
    pnl4->SetColor(0x3B3B3B);
    pnl4->setGeometry(0, 0, 130, 22);
    btpnl1 = MakeButton(pnl4, QStringLiteral("+"), 22);
    btpnl2 = MakeButton(pnl4, QStringLiteral("-"), 22);
    btpnl1->move(2, 0);
    btpnl2->move(28, 0);
    row->addWidget(Panel8);
    pnl3 = new TPanel(bottom);
    pnl3->SetBevelOuter(TBevelCut::bvNone);
    pnl3->SetShowCaption(false);
    row->addWidget(pnl3, 1);
    main->addWidget(bottom);

    // The form's tool bar stays hidden; its button and box are
    // still reached by name.
    ToolBar1 = new QWidget(this);
    ToolBar1->hide();
    ToolButton1 = new QAction(ToolBar1);
    ToolButton2 = new QAction(ToolBar1);
    ToolButton3 = new QAction(ToolBar1);
    ToolBar1->addActions({ToolButton1, ToolButton2, ToolButton3});
    Edit1 = new QLineEdit(ToolBar1);

    Timer1 = new QTimer(this);
    // This is only a starting interval: SyncControls replaces it with the model's TimerInterval.
    Timer1->setInterval(40);

    actionCopy = new QAction(this);
    actionCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    actionCut = new QAction(this);
    actionCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    actionParste = new QAction(this);
    actionParste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    actdel = new QAction(this);
    // WidgetWithChildrenShortcut makes these shortcuts fire only while focus is inside this form.
    // actdel has no key of its own and is triggered by btpnl4.
    for (QAction* a : {actionCopy, actionCut, actionParste, actdel}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
}

// The design and the grid link are made before the model because SetGrid takes the link. Override
// cursors stack, so every OnBusy(true) must be matched by an OnBusy(false).
void TFrameCreate::FormCreate()
{
    FDesign = std::make_unique<TDesign2DFrame>();
    FGridLink = std::make_unique<TDesignGridLink>(*FDesign);
    FModel = std::make_unique<TFrameCreateModel>();
    FModel->SetGrid(FGridLink.get());
    FModel->OnChange = [this](uint32_t Changes) { ModelChanged(Changes); };
    FModel->OnBusy = [](bool Busy) {
        if (Busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };

    ImgView->Layers().Clear();
    ImgView->ResetCentered = false;
    ImgView->OnMouseLeave = [this](QObject*) { ImgViewMouseLeave(); };
    ImgView->OnKeyDown = [this](QObject*, int& Key, Qt::KeyboardModifiers) { ImgViewKeyDown(Key); };
    ImgView->OnKeyUp = [this](QObject*, int&, Qt::KeyboardModifiers) { ImgViewKeyUp(); };
    FDesign->SetView(nullptr);
    FDesign->SetView(ImgView);
    FDesign->OnCellMove = [this](int32_t X, int32_t Y) { FModel->ShowCellInfo(X, Y); };
    FDesign->OnSelectionSize = [this](int32_t W, int32_t H) { FModel->ShowSelectionSize(W, H); };
    FDesign->OnChange = [this](TObject*) { FModel->RefreshPreview(); };
    FDesign->FGridLines = true;

    FTimeline = new TLayerDisplay(pnl3);
    auto* fill = new QVBoxLayout(pnl3);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(FTimeline);
    // The filter is how Panel8's resizes reach Panel8Resize.
    Panel8->installEventFilter(this);
    FTimeline->SetLayers(nullptr);
    FTimeline->BackgroundColor = 0x4A4A4A;
    FTimeline->GridColor = 0x365E81;
    FTimeline->FrameColor = 0x365E81;
    FTimeline->ContentColor = 0x162839;
    FTimeline->EmptyColor = 0x2B5172;
    FTimeline->CurrentFrameColor = 0xFF000000u | (183u << 16) | (140u << 8) | 99u;
    FTimeline->OnFrameChange = [this](QObject*) { TimelineChange(); };

    Panel8->SetColor(0x3B3B3B);
    Panel6->SetColor(0x373737);
    pnl2->SetColor(Panel6->Color());

    FModel->Setup();
    FModel->FLayers->ShowingCost = [this](const TLoadCost& Cost) { return ShowingCost(Cost); };
    // The timeline is bound to the layer stack only after the model's Setup has run.
    FTimeline->SetLayers(FModel->FLayers.get());

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    ScrollBar1->OnChange = [this](QObject*) { ScrollBar1Change(); };
    connect(edt1, &QLineEdit::textEdited, this, [this] { edt1Change(); });
    connect(SpinEdit1, &QSpinBox::textChanged, this, [this] { SpinEdit1Change(); });
    btpnlPlay->OnClick = [this](QObject*) { FModel->SetPlaying(true); };
    btpnlstop->OnClick = [this](QObject*) { FModel->SetPlaying(false); };
    btpnl1->OnClick = [this](QObject*) { btpnl1Click(); };
    btpnl2->OnClick = [this](QObject*) { btpnl2Click(); };
    btpnl4->OnClick = [this](QObject*) { actdel->trigger(); };
    connect(ToolButton1, &QAction::triggered, this, [this] {
        if (ShowNewDialog)
            ShowNewDialog();
    });
    connect(ToolButton2, &QAction::triggered, this, [this] { OpenPatternDialog(true); });
    connect(ToolButton3, &QAction::triggered, this, [this] { SavePatternDialog(); });
    connect(actionCopy, &QAction::triggered, this, [this] { actionCopyExecute(); });
    connect(actionCut, &QAction::triggered, this, [this] { actionCutExecute(); });
    connect(actdel, &QAction::triggered, this, [this] { actdelExecute(); });
    connect(actionParste, &QAction::triggered, this, [this] { actionParsteExecute(); });
    // Copy, cut, delete and paste go through these replaceable hooks, which by default open this
    // form's dialogs.
    ShowBlockDialog = [this](int32_t Mode) { OpenBlockDialog(Mode); };
    ShowPasteDialog = [this] { OpenPasteDialog(); };
    // The model asks for pasting through the action, so it takes the same path as Ctrl+V.
    FModel->OnShowPasteDialog = [this] { actionParste->trigger(); };

    FModel->SetPlaying(false);
    ScrollBar1->setFixedWidth(300);
    FModel->ShowGridSize();
    // fcAll brings every widget in line with the model once at start.
    ModelChanged(fcAll);
}

// ------------------------------------------------------------------ sync

void TFrameCreate::ModelChanged(uint32_t Changes)
{
    // Each flag selects one refresh. Tabs are synced first, and fcFrames drops the timeline's
    // cached frames before the repaint below, so the timeline shows the new frames and not stale
    // ones.
    if (Changes & fcTabs)
        SyncTabs();
    if (Changes & (fcControls | fcTimeline | fcFrames))
        SyncControls();
    if (Changes & fcFrames)
        FTimeline->ClearCache();
    if (Changes & (fcTimeline | fcFrames))
        FTimeline->Paint();
    if (Changes & fcCenter) {
        // A new grid is shown whole.
        ImgView->ZoomToFit();
        ImgView->CenterView();
    }
    if (Changes & fcView)
        ImgView->Redraw();
}

// FSyncing is set so that setters firing change events, such as the scroll bar's OnChange or the
// spin box's textChanged, do not feed values back into the model. Saving the old value allows
// nested calls.
void TFrameCreate::SyncControls()
{
    const bool was = FSyncing;
    FSyncing = true;
    TFrameCreateModel& m = *FModel;
    ScrollBar1->Min = m.ScrollMin();
    ScrollBar1->Max = m.ScrollMax();
    ScrollBar1->SetPosition(m.ScrollPosition());
    ScrollBar1->update();
    // Text is set only when it differs: edt1Change calls this while the user types, and setText
    // would otherwise move the caret each time.
    if (edt1->text() != Q(m.FrameNumberText()))
        edt1->setText(Q(m.FrameNumberText()));
    Edit1->setText(Q(m.FrameNumberCopy()));
    pnl6->SetCaption(Q(m.SizeText()));
    pnl7->SetCaption(Q(m.CellText()));
    pnl8->SetCaption(Q(m.ValueText()));
    pnl9->SetCaption(Q(m.FrameCountText()));
    // The one going hides first: a moment with both shown would widen the window
    // that holds the bar, which does not narrow again by itself.
    QWidget* shown = m.Playing() ? btpnlstop : btpnlPlay;
    (shown == btpnlPlay ? btpnlstop : btpnlPlay)->hide();
    shown->show();
    if (Timer1->interval() != m.TimerInterval())
        Timer1->setInterval(m.TimerInterval());
    // QTimer::start restarts a timer that is already running, so the timer is touched only when
    // its state and the model disagree.
    if (m.Playing() != Timer1->isActive()) {
        if (m.Playing())
            Timer1->start();
        else
            Timer1->stop();
    }
    if (FTimeline->LayerCount() != m.TimelineLayerCount())
        FTimeline->SetLayerCount(m.TimelineLayerCount());
    if (FTimeline->FrameIndex() != m.TimelinePos())
        FTimeline->SetFrameIndex(m.TimelinePos());
    FSyncing = was;
}

// Linear search by widget pointer. Answers -1 for a sender not in FTabWidgets.
int32_t TFrameCreate::TabIndex(QObject* Tab) const
{
    for (size_t i = 0; i < FTabWidgets.size(); ++i)
        if (FTabWidgets[i] == Tab)
            return int32_t(i);
    return -1;
}

// White and yellow kinds get the white/yellow widget, every other kind gets the colour-order one,
// and RGBW adds the fourth channel at WPosition. Every callback is ignored while FSyncing, because
// syncing calls setters that raise these same events.
TCustomPanelEx* TFrameCreate::MakeTab(const TLayerTab& Tab, int32_t Index)
{
    auto* t = new TCustomPanelEx(Panel8);
    t->NormalColor = kTabNormal;
    t->SelectedColor = kTabSelected;
    t->SetColor(kTabNormal);
    t->Picker3->SetColor(kTabNormal);
    t->Picker4->SetColor(kTabNormal);
    t->SetShowCaption(false);
    if (Tab.Kind == tkWhite || Tab.Kind == tkYellow) {
        t->InitWhiteYellow();
        if (Tab.Kind == tkYellow)
            t->SetWhite(false);
    } else {
        t->InitColorOrder();
        if (Tab.Kind == tkRGBW) {
            t->SetFourChannel(true);
            t->WPosition = Tab.WPosition;
        }
        t->Order = Tab.Order;
        t->ApplyOrder();
    }
    t->setGeometry(0, TabTop(Index), Panel8->width(), kTabHeight);
    t->SetDraggable(true);
    t->OnSelect = [this](QObject* Sender) {
        if (!FSyncing)
            FModel->SelectLayerTab(TabIndex(Sender));
    };
    t->OnSwap = [this](QObject* A, QObject* B) {
        if (!FSyncing)
            FModel->LayerTabsSwapped(TabIndex(A), TabIndex(B));
    };
    t->OnWhiteChange = [this](QObject* Sender) {
        if (FSyncing)
            return;
        FModel->SelectLayerTab(TabIndex(Sender));
        // LayerTabWhiteChanged takes no index, so the sending tab is selected first and the model
        // applies the change to that layer.
        FModel->LayerTabWhiteChanged(static_cast<TCustomPanelEx*>(Sender)->IsWhite());
    };
    t->OnOrderChange = [this](QObject* Sender) {
        if (FSyncing)
            return;
        auto* tab = static_cast<TCustomPanelEx*>(Sender);
        FModel->LayerTabOrderChanged(tab->Order, tab->WPosition, tab->FourChannel());
    };
    t->show();
    return t;
}

// Tabs stack below the button strip: index 0 at 22, index 3 at 22 + 3*20 = 82. With a 100-pixel
// panel, indices 0 to 3 are in view and index 4 (top 102) is not.
int TFrameCreate::TabTop(int32_t Index) const { return pnl4->height() + kTabHeight * Index; }

bool TFrameCreate::TabInView(int32_t Index) const { return TabTop(Index) < Panel8->height(); }

// Estimates the bytes needed to show a stack: widgets for the tabs in view, two list places per
// layer, the timeline's cache and the design's own cost. FTabBytes is measured once by making 16
// tabs of each kind and keeping the largest per-tab share.
int64_t TFrameCreate::ShowingCost(const TLoadCost& Cost)
{
    // A tab as SyncTabs makes it, measured once for every kind of tab, a
    // few at once (their parent's lists grow with them); the most a tab
    // takes.
    if (FTabBytes == 0) {
        constexpr int Batch = 16;
        for (int32_t kind : {tkRGB, tkWhite, tkYellow, tkRGBW}) {
            TLayerTab tab;
            tab.Kind = kind;
            const int64_t made = HeapBytesMade(
                [&] {
                    auto tabs = std::make_shared<std::vector<std::unique_ptr<TCustomPanelEx>>>();
                    for (int i = 0; i < Batch; ++i)
                        tabs->emplace_back(MakeTab(tab, i));
                    return std::shared_ptr<void>(tabs);
                },
                Batch * int64_t(sizeof(TCustomPanelEx)));
            FTabBytes = std::max(FTabBytes, made / Batch);
        }
        // A colour-order tab made selects itself and lets go of its
        // siblings, the page's own tabs among them.
        ShowTabSelection();
    }
    // Widgets only for the tabs in view; every layer has its place in both
    // lists of tabs.
    const int64_t places = 2 * int64_t(sizeof(TLayerTab) + sizeof(void*));
    int64_t inView = 0;
    // Tops grow with the index, so counting stops at the first tab out of view.
    while (inView < Cost.Layers && TabInView(int32_t(inView)))
        ++inView;
    // The timeline asks about the frames of every layer it shows, at most
    // two pages of them a layer.
    const int64_t asked = std::min(Cost.Frames, Cost.Layers * (2 * int64_t(FTimeline->VisibleCount()) + 1));
    return inView * FTabBytes + Cost.Layers * places + TLayerStripState::CacheBytes(Cost.Layers, asked) +
           TDesign2DFrame::ShowingBytes(Cost);
}

namespace {

// Only what decides a widget's build is compared: kind, order, and WPosition for RGBW alone.
// WYEnabled and the selection are applied to existing widgets without rebuilding them.
bool SameShape(const std::vector<TLayerTab>& A, const std::vector<TLayerTab>& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i].Kind != B[i].Kind || A[i].Order != B[i].Order ||
            (A[i].Kind == tkRGBW && A[i].WPosition != B[i].WPosition))
            return false;
    return true;
}

}  // namespace

// Widgets are thrown away and remade only when the shape of the tabs changed; otherwise the
// existing ones are reused, moved and updated. Widgets are made only for tabs in view.
void TFrameCreate::SyncTabs()
{
    const bool was = FSyncing;
    FSyncing = true;
    const std::vector<TLayerTab>& tabs = FModel->FLayerTabs;
    if (!SameShape(tabs, FTabsShown)) {
        // A tab may be the sender of the event that led here: it goes once
        // the event is over.
        for (TCustomPanelEx* t : FTabWidgets) {
            if (t == nullptr)
                continue;
            t->hide();
            t->OnSelect = nullptr;
            t->OnSwap = nullptr;
            t->OnWhiteChange = nullptr;
            t->OnOrderChange = nullptr;
            // Detaching removes the old tab from Panel8's children at once, so Panel8Resize stops
            // touching it, while deleteLater waits until any event it sent is over.
            t->setParent(nullptr);
            t->deleteLater();
        }
        // Every slot starts empty, so the loop below makes widgets afresh for the tabs in view.
        FTabWidgets.assign(tabs.size(), nullptr);
        FTabsShown = tabs;
    }
    for (size_t i = 0; i < tabs.size(); ++i) {
        TCustomPanelEx*& t = FTabWidgets[i];
        // A tab has its widget once the panel has room to show it: a stack
        // of many layers costs widgets for the few tabs in view, not for
        // every layer.
        if (!TabInView(int32_t(i))) {
            if (t != nullptr)
                t->hide();
            continue;
        }
        if (t == nullptr)
            t = MakeTab(tabs[i], int32_t(i));
        t->WYEnabled = tabs[i].WYEnabled;
        t->setGeometry(0, TabTop(int32_t(i)), Panel8->width(), kTabHeight);
        t->show();
    }
    // Once all are made: a tab made selects itself and lets go of the others.
    ShowTabSelection();
    FSyncing = was;
}

// SetSelected is called only where widget and model disagree. FSyncing keeps the OnSelect raised
// by SetSelected from reaching the model. Tabs without a widget are skipped.
void TFrameCreate::ShowTabSelection()
{
    const bool was = std::exchange(FSyncing, true);
    const std::vector<TLayerTab>& tabs = FModel->FLayerTabs;
    for (size_t i = 0; i < tabs.size() && i < FTabWidgets.size(); ++i) {
        TCustomPanelEx* t = FTabWidgets[i];
        if (t == nullptr)
            continue;
        if (tabs[i].Selected && !t->Selected())
            t->SetSelected(true);
        else if (!tabs[i].Selected && t->Selected())
            t->SetSelected(false);
    }
    FSyncing = was;
}

// -------------------------------------------------------------- handlers

void TFrameCreate::ScrollBar1Change()
{
    if (FSyncing)
        return;
    FModel->SetScrollPosition(ScrollBar1->Position());
}

void TFrameCreate::edt1Change()
{
    if (FSyncing)
        return;
    // textEdited fires only on user edits. After the model parses the text, SyncControls writes
    // the accepted number back into the box.
    FModel->FrameNumberEdited(edt1->text().toStdString());
    SyncControls();
}

void TFrameCreate::TimelineChange()
{
    if (FSyncing)
        return;
    FModel->TimelineChange(FTimeline->FrameIndex());
}

void TFrameCreate::SpinEdit1Change()
{
    if (!FSyncing)
        FModel->SpinEdit1Change(SpinEdit1->text().toStdString());
}

void TFrameCreate::ImgViewKeyDown(int Key)
{
    // Holding Ctrl turns normal painting off only when the view has exactly one layer; any key
    // release turns it back on.
    if (Key == Qt::Key_Control && ImgView->Layers().Count() == 1 && FDesign->FNormalPaint) {
        FDesign->FNormalPaint = false;
        ImgView->Redraw();
    }
}

void TFrameCreate::ImgViewKeyUp()
{
    // Runs on the release of any key, not only Control.
    FDesign->ShowNormal();
    ImgView->Redraw();
}

void TFrameCreate::ImgViewMouseLeave()
{
    if (!FDesign->FNormalPaint) {
        FDesign->ShowNormal();
        ImgView->Redraw();
    }
}

// Every child, tabs and button strip alike, takes the panel's width. A taller panel can now have
// more tabs in view, and SyncTabs makes their widgets.
void TFrameCreate::Panel8Resize()
{
    for (QObject* o : Panel8->children())
        if (auto* w = qobject_cast<QWidget*>(o))
            w->resize(Panel8->width(), w->height());
    // Room for more tabs makes their widgets.
    SyncTabs();
}

bool TFrameCreate::eventFilter(QObject* Watched, QEvent* E)
{
    if (Watched == Panel8 && E->type() == QEvent::Resize)
        Panel8Resize();
    // The base result is returned, so the resize still reaches Panel8 itself.
    return QWidget::eventFilter(Watched, E);
}

void TFrameCreate::actionCopyExecute()
{
    // FRegionMode chooses the other mode number of each pair, here and in cut and delete.
    if (ShowBlockDialog)
        ShowBlockDialog(FDesign->FRegionMode ? 13 : 7);
}

void TFrameCreate::actionCutExecute()
{
    if (ShowBlockDialog)
        ShowBlockDialog(FDesign->FRegionMode ? 14 : 8);
}

void TFrameCreate::actdelExecute()
{
    FModel->SetPlaying(false);
    if (ShowBlockDialog)
        ShowBlockDialog(FDesign->FRegionMode ? 15 : 9);
}

void TFrameCreate::ShowMaskDialog()
{
    if (ShowBlockDialog)
        ShowBlockDialog(16);
}

// With an empty scene no dialog opens. The modal dialog works on the model and reads and moves the
// frame scroll bar.
void TFrameCreate::OpenBlockDialog(int32_t Mode)
{
    if (FModel->IsSceneEmpty())
        return;
    TBlockCopyFrm dialog(this);
    dialog.FrameBar = ScrollBar1;
    dialog.Generator = FModel.get();
    dialog.Setup(Mode);
    dialog.exec();
}

// Unlike the block dialog, the paste dialog opens even when the scene is empty.
void TFrameCreate::OpenPasteDialog()
{
    TBlockPasteFrm dialog(this);
    dialog.FrameBar = ScrollBar1;
    dialog.Generator = FModel.get();
    dialog.exec();
}

void TFrameCreate::actionParsteExecute()
{
    if (ShowPasteDialog)
        ShowPasteDialog();
}

}  // namespace glimora
