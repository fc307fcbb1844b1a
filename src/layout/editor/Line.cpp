/*
 * Builds the line editor frame: a tree of controllers and ports on the left, and a bar of limit
 * and size edits, the layout view and a status bar on the right. The widgets keep no state of
 * their own. Each signal goes to a TLineModel handler through Guard, which shows any exception as
 * an error box. The model pushes its state back by calling the frame's view methods, such as
 * TreeRebuilt, StatusChanged and PortLimitChanged. While the frame writes model state into a
 * control, it sets FSyncing or blocks signals, so those writes do not reach the model as user
 * changes. A custom layer paints the view from the model's ports, lamps and labels.
 */
#include "layout/editor/Line.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controls/CursorSets.h"
#include "controls/ImgView32Ex.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/LinePoints.h"
#include "platform/Bitmap32Draw.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

// Set at the end of the constructor; the destructor clears it only if it still points at that
// frame.
TLineFrame* LineFrame = nullptr;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Items refer to their model object through this role.
constexpr int DataRole = Qt::UserRole + 1;

// The item stores its model object's address as a quintptr; a null item gives null.
const void* ItemData(const QTreeWidgetItem* Item)
{
    return Item != nullptr ? reinterpret_cast<const void*>(Item->data(0, DataRole).value<quintptr>()) : nullptr;
}

// The limit edit lets a typed 1536 through even while its maximum is lower;
// the model then raises the maximum to it.
class TLimitSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    std::function<void()> OnRaise;

protected:
    // Called on every edit, with spaces around the text ignored. Every other text goes through the
    // normal range check, so any other value above the maximum is still refused.
    QValidator::State validate(QString& Text, int& Pos) const override
    {
        if (Text.trimmed() == QLatin1String("1536") && maximum() < 1536) {
            if (OnRaise)
                OnRaise();
            return QValidator::Acceptable;
        }
        return QSpinBox::validate(Text, Pos);
    }
};

// The tree: Ctrl + left button starts a drag that exchanges two nodes.
class TLineTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    std::function<bool(QDropEvent*)> OnDrop;
    std::function<bool(const QTreeWidgetItem*, const QTreeWidgetItem*)> OnDragOver;
    const QTreeWidgetItem* DragSource = nullptr;

protected:
    void startDrag(Qt::DropActions Actions) override
    {
        // DragSource is set only while the drag runs, since the base startDrag returns only after
        // the drop.
        DragSource = currentItem();
        QTreeWidget::startDrag(Actions);
        DragSource = nullptr;
    }
    void dragMoveEvent(QDragMoveEvent* E) override
    {
        // The base handler runs first, then the model decides: the move is accepted only when
        // tv1DragOver allows the current item onto the item under the cursor.
        QTreeWidget::dragMoveEvent(E);
        const QTreeWidgetItem* target = itemAt(E->position().toPoint());
        if (OnDragOver && OnDragOver(currentItem(), target))
            E->acceptProposedAction();
        else
            E->ignore();
    }
    void dropEvent(QDropEvent* E) override
    {

        // The model exchanges the two objects and rebuilds the tree; the
        // widget itself never moves an item.
        if (OnDrop)
            OnDrop(E);
        // IgnoreAction keeps the view from removing the source item as it would after a move.
        E->setDropAction(Qt::IgnoreAction);
        E->accept();
    }
};

QString ButtonStyle()
{
    // Hot-track and light colour FAFFC9, down colour B1B1B1 (blue-green-red values).
    return QStringLiteral("QPushButton { background: #E4E4E4; border: 1px solid #A0A0A0; padding: 3px 10px; }"
                          "QPushButton:hover { background: #C9FFFA; }"
                          "QPushButton:pressed { background: #B1B1B1; }");
}

}  // namespace

// Rebuilds the menu from scratch: one submenu per group and one action per item. Each action's Tag
// is also kept in its data.
void FillChipMenu(QMenu* Menu, const std::vector<TChipMenuGroup>& Groups,
                  const std::function<void(const std::string& Caption, int32_t Tag)>& OnItem)
{
    Menu->clear();
    for (const TChipMenuGroup& group : Groups) {
        QMenu* sub = Menu->addMenu(Q(group.Caption));
        for (const TChipMenuItem& item : group.Items) {
            QAction* a = sub->addAction(Q(item.Caption));
            a->setData(item.Tag);
            const std::string caption = item.Caption;
            const int32_t tag = item.Tag;
            // Caption and tag are captured as copies, so the handler does not depend on Groups
            // after this returns. The connection ends with Menu.
            QObject::connect(a, &QAction::triggered, Menu, [OnItem, caption, tag] { OnItem(caption, tag); });
        }
    }
}

TLineFrame::TLineFrame(QWidget* Parent) : QWidget(Parent), FLine(std::make_unique<TLineModel>())
{
    setObjectName("LineFrame");
    resize(900, 600);
    // The model calls back into this frame through FView until the destructor clears it.
    FLine->FView = this;

    // --- the tree side
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(0xE4, 0xE4, 0xE4));
    Panel1->setPalette(pal);
    Panel2 = new QLabel(Panel1);
    Panel2->setObjectName("Panel2");
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setMinimumHeight(24);
    // A click on the points panel asks the model for the total point count; see eventFilter.
    Panel2->installEventFilter(this);
    auto* tree = new TLineTree(Panel1);
    tv1 = tree;
    tv1->setObjectName("tv1");
    tv1->setHeaderHidden(true);
    tv1->setIndentation(19);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setDragDropMode(QAbstractItemView::DragDrop);
    tv1->setDefaultDropAction(Qt::MoveAction);
    // Dragging stays off until a Ctrl + left press turns it on in TreeMousePress, so a plain drag
    // never starts a move.
    tv1->setDragEnabled(false);
    tv1->setAcceptDrops(true);
    tv1->viewport()->setAcceptDrops(true);
    tv1->setStyleSheet(QStringLiteral("QTreeWidget { background: #E4E4E4; }"));
    // The viewport filter catches presses, double-clicks and the context menu before the tree
    // handles them.
    tv1->viewport()->installEventFilter(this);
    tree->OnDrop = [this](QDropEvent* E) { return TreeDrop(E); };
    tree->OnDragOver = [this](const QTreeWidgetItem* S, const QTreeWidgetItem* T) {
        return FLine->tv1DragOver(ItemData(S), ItemData(T));
    };
    CnBitBtn1 = new QPushButton(Panel1);
    CnBitBtn1->setObjectName("CnBitBtn1");
    CnBitBtn2 = new QPushButton(Panel1);
    CnBitBtn2->setObjectName("CnBitBtn2");
    CnBitBtn1->setStyleSheet(ButtonStyle());
    CnBitBtn2->setStyleSheet(ButtonStyle());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CnBitBtn1);
    buttons->addWidget(CnBitBtn2);
    auto* left = new QVBoxLayout(Panel1);
    left->setContentsMargins(2, 2, 2, 2);
    left->addWidget(Panel2);
    left->addWidget(tv1, 1);
    left->addLayout(buttons);

    // --- the view side
    auto* right = new QWidget(this);
    auto* bar = new QHBoxLayout;
    lblLimit = new QLabel(right);
    auto* spin = new TLimitSpinBox(right);
    se1 = spin;
    se1->setObjectName("se1");
    // The normal maximum is 1024; only a typed 1536 raises it, through OnRaise.
    se1->setRange(1, 1024);
    se1->setValue(1024);
    spin->OnRaise = [this] { se1->setMaximum(1536); };
    lblW = new QLabel(QStringLiteral("W"), right);
    edt2 = new QLineEdit(right);
    edt2->setObjectName("edt2");
    edt2->setFixedWidth(60);
    lblH = new QLabel(QStringLiteral("H"), right);
    edt3 = new QLineEdit(right);
    edt3->setObjectName("edt3");
    edt3->setFixedWidth(60);
    chk4 = new QCheckBox(right);
    chk4->setObjectName("chk4");
    btn2 = new QPushButton(right);
    btn2->setObjectName("btn2");
    bar->addWidget(lblLimit);
    bar->addWidget(se1);
    bar->addSpacing(16);
    bar->addWidget(lblW);
    bar->addWidget(edt2);
    bar->addWidget(lblH);
    bar->addWidget(edt3);
    bar->addWidget(chk4);
    bar->addWidget(btn2);
    bar->addStretch(1);
    ImgView = new TImgView32Ex(right);
    ImgView->setObjectName("ImgView");
    ImgView->setMinimumSize(200, 150);
    ImgView->BufferColor = 0xFF202020;
    // edt1 floats over the view; PortNumberEditChanged places and shows it.
    edt1 = new QLineEdit(ImgView);
    edt1->setObjectName("edt1");
    edt1->setFixedWidth(90);
    edt1->hide();
    edt1->installEventFilter(this);
    StatusBar1 = new QStatusBar(right);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // Panel widths come from the model; only the fourth panel takes a stretch factor.
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i] = new QLabel(StatusBar1);
        StatusPanels[i]->setFixedWidth(TLineModel::PanelWidths[i]);
        StatusBar1->addWidget(StatusPanels[i], i == 3 ? 1 : 0);
    }
    // The last panel lists every port at the cell; it takes the rest of the bar.
    StatusPanels[3]->setMinimumWidth(TLineModel::PanelWidths[3]);
    StatusPanels[3]->setMaximumWidth(QWIDGETSIZE_MAX);
    // Each import option box writes 1 or 0 into its TLineModel field through the pointer to
    // member.
    auto importOption = [this](const char* Name, uint8_t TLineModel::*Field) {
        auto* box = new QCheckBox(StatusBar1);
        box->setObjectName(Name);
        StatusBar1->addPermanentWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, Field](bool on) { (*FLine).*Field = on ? 1 : 0; });
        return box;
    };
    chk1 = importOption("chk1", &TLineModel::FKeepDuplicatePoints);
    chk2 = importOption("chk2", &TLineModel::FKeepDuplicateSegments);
    chk3 = importOption("chk3", &TLineModel::FMinCircleDistance);
    chk5 = importOption("chk5", &TLineModel::FThroughCentre);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(bar);
    rightLayout->addWidget(ImgView, 1);
    rightLayout->addWidget(StatusBar1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({240, 660});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    CreateMenus();

    // --- events
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { Splitter1Moved(); });
    // FSyncing, together with the signal blocker in PortLimitChanged, keeps the model's own limit
    // from being sent back to se1Change.
    connect(se1, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (!FSyncing)
            Guard([&] { FLine->se1Change(v); });
    });
    // textEdited fires only for user typing, not for setText, so SizeEditsChanged can fill these
    // edits without a blocker.
    connect(edt2, &QLineEdit::textEdited, this,
            [this](const QString& t) { Guard([&] { FLine->edt2Change(t.toStdString()); }); });
    connect(edt3, &QLineEdit::textEdited, this,
            [this](const QString& t) { Guard([&] { FLine->edt3Change(t.toStdString()); }); });
    // The filter turns Return into applying the typed size and Escape into dropping it.
    edt2->installEventFilter(this);
    edt3->installEventFilter(this);
    connect(chk4, &QCheckBox::toggled, this, [this](bool on) { FLine->FScaleOnResize = on ? 1 : 0; });
    connect(btn2, &QPushButton::clicked, this, [this] { Guard([&] { FLine->ApplySizeEdits(true); }); });
    connect(CnBitBtn1, &QPushButton::clicked, this, [this] { Guard([&] { FLine->CnBitBtn1Click(); }); });
    connect(CnBitBtn2, &QPushButton::clicked, this, [this] { Guard([&] { FLine->CnBitBtn2Click(); }); });
    // Current item changes made while TreeRebuilt rebuilds the tree are not passed to the model.
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!FSyncing)
            Guard([&] { FLine->tv1Change(ItemData(item)); });
    });
    connect(tv1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (!FSyncing)
            Guard([&] { FLine->tv1StateChange(ItemData(item), item->checkState(0) == Qt::Checked); });
    });
    connect(tv1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!FSyncing)
            FLine->tv1Expanded(ItemData(item), true);
    });
    connect(tv1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!FSyncing)
            FLine->tv1Expanded(ItemData(item), false);
    });
    // Only the text is stored; Return in the edit sends it to the model, in eventFilter.
    connect(edt1, &QLineEdit::textEdited, this, [this](const QString& t) { FLine->FPortEditText = t.toStdString(); });

    auto layer = std::make_unique<TCustomLayer>();
    // The layer's handler captures this; the destructor clears the layers before the frame is
    // gone.
    layer->OnPaint = [this](TCustomLayer*, TBitmap32& Buffer) { PaintView(Buffer); };
    ImgView->Layers().Add(std::move(layer));
    ImgView->OnMouseMove = [this](QObject*, const TMouseInfo& m) { Guard([&] { ViewMouseMove(m); }); };
    // An empty leave handler.
    ImgView->OnMouseLeave = [](QObject*) {};

    RetranslateUi();
    // Setup runs once every widget exists, since the model calls back into them.
    FLine->Setup();
    ImgView->setCursor(ProgramCursor(202));
    // Mouse and keys on the view go to point editing, which keeps the
    // status-bar handler above and draws its own marks.
    PointEditorOf(*this);
    LineFrame = this;
}

TLineFrame::~TLineFrame()
{
    if (LineFrame == this)
        LineFrame = nullptr;
    // The model is detached from this frame and the paint layer dropped before the widgets go.
    FLine->FView = nullptr;
    ImgView->Layers().Clear();
}

void RunShowingErrors(const std::function<void()>& Handler)
{
    // EOutOfMemory is caught before std::exception so it gets its own message. Anything not
    // derived from std::exception passes on to the caller.
    try {
        Handler();
    } catch (const EOutOfMemory&) {
        UserPrompts().MessageBox(LangStr(SOutOfMemory), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    } catch (const std::exception& e) {
        UserPrompts().MessageBox(ExceptionText(e), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    }
}

void TLineFrame::Guard(const std::function<void()>& Handler) { RunShowingErrors(Handler); }

void TLineFrame::CreateMenus()
{
    // Adds count checkable actions in one exclusive group, tagged firstTag to firstTag + count -
    // 1. Each action calls onTag with its own tag through Guard.
    auto group = [this](QMenu* menu, QAction** items, int count, const std::function<void(int)>& onTag,
                        int firstTag) {
        auto* g = new QActionGroup(menu);
        g->setExclusive(true);
        for (int i = 0; i < count; ++i) {
            items[i] = menu->addAction(QString());
            items[i]->setCheckable(true);
            items[i]->setData(firstTag + i);
            g->addAction(items[i]);
            const int tag = firstTag + i;
            connect(items[i], &QAction::triggered, this, [this, onTag, tag] { Guard([&] { onTag(tag); }); });
        }
    };
    // Adds one named action whose click runs onClick through Guard.
    auto action = [this](QMenu* menu, const char* name, const std::function<void()>& onClick) {
        QAction* a = menu->addAction(QString());
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, onClick] { Guard(onClick); });
        return a;
    };

    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    N24 = action(pm1, "N24", [this] { FLine->N24Click(); });
    N33 = pm1->addMenu(QString());
    N33->setObjectName("N33");
    Rova441 = action(N33, "Rova441", [this] { FLine->ChangeModelClick(0); });
    Rova461 = action(N33, "Rova461", [this] { FLine->ChangeModelClick(1); });
    Rova471 = action(N33, "Rova471", [this] { FLine->ChangeModelClick(2); });
    N34 = N33->addMenu(QStringLiteral("Rova08"));
    N34->setObjectName("N34");
    NRova111 = action(N34, "NRova111", [this] { FLine->ChangeModelClick(3); });
    NRova151 = action(N34, "NRova151", [this] { FLine->ChangeModelClick(4); });
    NRova161 = action(N34, "NRova161", [this] { FLine->ChangeModelClick(5); });
    IC1 = pm1->addMenu(QStringLiteral("IC"));
    IC1->setObjectName("IC1");
    RGB1 = pm1->addMenu(QStringLiteral("RGB"));
    RGB1->setObjectName("RGB1");
    // Tag order 0 "默认", 1-5 RBG..BGR, 6 RGB; the menu shows 默认 first.
    group(RGB1, ControllerOrders, 7, [this](int t) { FLine->RGB2Click(t); }, 0);
    static const char* const controllerOrderNames[7] = {"N29", "RBG1", "GRB1", "GBR1", "BRG1", "BGR1", "RGB2"};
    for (int i = 0; i < 7; ++i)
        ControllerOrders[i]->setObjectName(controllerOrderNames[i]);
    clearIC1 = action(pm1, "clearIC1", [this] { FLine->clearIC1Click(); });
    W1 = pm1->addMenu(QStringLiteral("RGBW"));
    W1->setObjectName("W1");
    // Tags 0 to 3 go to N38Click; tag 0 is the default entry, whose text PrepareNodeMenu sets.
    group(W1, ControllerChannels, 4, [this](int t) { FLine->N38Click(t); }, 0);
    static const char* const controllerChannelNames[4] = {"N38", "W2", "WY2", "WRGB2"};
    for (int i = 0; i < 4; ++i)
        ControllerChannels[i]->setObjectName(controllerChannelNames[i]);
    N40 = pm1->addMenu(QString());
    N40->setObjectName("N40");
    // Copy modes 0 to 2 are the same values PrepareNodeMenu checks against FCopyDirection.
    group(N40, CopyModes, 3, [this](int t) { FLine->N41Click(t); }, 0);
    static const char* const copyNames[3] = {"N41", "N42", "N43"};
    for (int i = 0; i < 3; ++i)
        CopyModes[i]->setObjectName(copyNames[i]);
    RGB8 = pm1->addMenu(QString());
    RGB8->setObjectName("RGB8");
    N46 = action(pm1, "N46", [this] { FLine->N46Click(); });

    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    N27 = action(pm2, "N27", [this] { FLine->N27Click(); });
    N35 = action(pm2, "N35", [this] { FLine->ExpandAllNodes(true); });
    N36 = action(pm2, "N36", [this] { FLine->ExpandAllNodes(false); });

    pm3 = new QMenu(this);
    pm3->setObjectName("pm3");
    N25 = action(pm3, "N25", [this] { FLine->N25Click(); });
    N28 = action(pm3, "N28", [this] { FLine->N28Click(); });
    N30 = action(pm3, "N30", [this] { PointEditorOf(*this).N30Click(); });
    N31 = action(pm3, "N31", [this] { PointEditorOf(*this).N31Click(); });
    N32 = action(pm3, "N32", [this] { PointEditorOf(*this).N32Click(); });
    N37 = action(pm3, "N37", [this] { FLine->N37Click(); });
    RGB3 = pm3->addMenu(QStringLiteral("RGB"));
    RGB3->setObjectName("RGB3");
    // Port orders have six tags, 0 to 5, with no default entry; PrepareNodeMenu checks them
    // against FColorOrder.
    group(RGB3, PortOrders, 6, [this](int t) { FLine->RGB4Click(t); }, 0);
    static const char* const portOrderNames[6] = {"RGB4", "RBG2", "GRB2", "GBR2", "BRG2", "BGR2"};
    for (int i = 0; i < 6; ++i)
        PortOrders[i]->setObjectName(portOrderNames[i]);
    RRGW1 = pm3->addMenu(QStringLiteral("RGBW"));
    RRGW1->setObjectName("RRGW1");
    group(RRGW1, PortChannels, 4, [this](int t) { FLine->N39Click(t); }, 0);
    static const char* const portChannelNames[4] = {"N39", "RGBW1", "WY1", "WRGB1"};
    for (int i = 0; i < 4; ++i)
        PortChannels[i]->setObjectName(portChannelNames[i]);
    RGB7 = pm3->addMenu(QString());
    RGB7->setObjectName("RGB7");
    N45 = action(pm3, "N45", [this] { FLine->N45Click(); });

    // Undo, redo and the clipboard: the keys work anywhere in the editor.
    auto key = [this](const char* name, const QKeySequence& keys, const std::function<void()>& onRun) {
        // WidgetWithChildrenShortcut limits the keys to while focus is in this frame or one of its
        // children.
        auto* a = new QAction(this);
        a->setObjectName(name);
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, onRun] { Guard(onRun); });
        return a;
    };
    ActionUndo =
        key("ActionUndo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { PointEditorOf(*this).ActionUndoExecute(); });
    // Redo is Ctrl+Alt+Z.
    ActionRedo = key("ActionRedo", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z),
                     [this] { PointEditorOf(*this).ActionRedoExecute(); });
    actionCopy =
        key("actionCopy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { PointEditorOf(*this).actionCopyExecute(); });
    actionCut =
        key("actionCut", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { PointEditorOf(*this).actionCutExecute(); });
    actionParste =
        key("actionParste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { PointEditorOf(*this).actionParsteExecute(); });
    // Undo and redo start disabled; UndoActionsChanged enables them once the model has steps.
    ActionUndo->setEnabled(false);
    ActionRedo->setEnabled(false);

    pm4 = new QMenu(this);
    pm4->setObjectName("pm4");
    static const char* const viewNames[7] = {"N44", "RGB6", "RBG3", "GRB3", "GBR3", "BRG3", "BGR3"};
    for (int i = 0; i < 7; ++i)
        ViewOrders[i] = action(pm4, viewNames[i], [this, i] { FLine->RGB6Click(i - 1); });
    RGBDefine = pm4->addMenu(QString());
    RGBDefine->setObjectName("RGBDefine");
    W7 = action(pm4, "W7", [this] { FLine->W7Click(); });
    W7->setCheckable(true);
    // Refilled on every opening, so the 3-channel check and the pin set list always match the
    // model. The none entry's tag -1 is ignored.
    connect(pm4, &QMenu::aboutToShow, this, [this] {
        FLine->UpdateThreeChannelCheck();
        W7->setChecked(FLine->FThreeChannelChecked != 0);
        FillPinSetMenu(RGBDefine, [this](int32_t tag) {
            if (tag >= 0)
                FLine->ViewPinSetClick(tag);
        });
    });
}

void TLineFrame::RetranslateUi()
{
    lblLimit->setText(tr("端口限制点数"));
    chk4->setText(tr("缩放"));
    chk1->setText(tr("点重复"));
    chk2->setText(tr("线段重复"));
    chk3->setText(tr("圆间距最小"));
    chk5->setText(tr("过圆心"));
    btn2->setText(Q(LangStr(SOK)));
    CnBitBtn1->setText(tr("添加控制器"));
    CnBitBtn2->setText(tr("删除"));
    N24->setText(tr("插入控制器"));
    N33->setTitle(tr("修改控制器"));
    Rova441->setText(QStringLiteral("Rova44"));
    Rova461->setText(QStringLiteral("Rova46"));
    Rova471->setText(QStringLiteral("Rova47"));
    NRova111->setText(QStringLiteral("Rova11"));
    NRova151->setText(QStringLiteral("Rova15"));
    NRova161->setText(QStringLiteral("Rova16"));
    static const char* const orders[7] = {"", "RBG", "GRB", "GBR", "BRG", "BGR", "RGB"};
    // Tag 0 shows the default text; tags 1 to 6 show the orders.
    ControllerOrders[0]->setText(Q(LangStr(SDefault)));
    for (int i = 1; i < 7; ++i)
        ControllerOrders[i]->setText(QString::fromLatin1(orders[i]));
    static const char* const portOrders[6] = {"RGB", "RBG", "GRB", "GBR", "BRG", "BGR"};
    for (int i = 0; i < 6; ++i) {
        PortOrders[i]->setText(QString::fromLatin1(portOrders[i]));
        ViewOrders[i + 1]->setText(QString::fromLatin1(portOrders[i]));
    }
    ViewOrders[0]->setText(tr("清除"));
    // Index 0 has no text here, because PrepareNodeMenu writes it with the output mode.
    static const char* const channels[4] = {"", "RGBW", "WY", "WRGB"};
    for (int i = 1; i < 4; ++i) {
        ControllerChannels[i]->setText(QString::fromLatin1(channels[i]));
        PortChannels[i]->setText(QString::fromLatin1(channels[i]));
    }
    clearIC1->setText(tr("清除 IC"));
    N40->setTitle(tr("复制模式"));
    CopyModes[0]->setText(Q(LangStr(SNone)));
    CopyModes[1]->setText(tr("水平复制"));
    CopyModes[2]->setText(tr("竖直复制"));
    RGB8->setTitle(tr("RGB自定义"));
    RGB7->setTitle(tr("RGB自定义"));
    RGBDefine->setTitle(tr("RGB自定义"));
    N46->setText(Q(LangStr(SBri)));
    N45->setText(Q(LangStr(SBri)));
    N27->setText(Q(LangStr(SFenControl)));
    N35->setText(tr("全部展开"));
    N36->setText(tr("全部收起"));
    N25->setText(tr("端口插入"));
    N28->setText(tr("端口删除"));
    N30->setText(tr("端口复制"));
    N31->setText(tr("端口剪切"));
    N32->setText(tr("端口粘贴"));
    N37->setText(tr("端口反向"));
    ActionUndo->setText(tr("撤销"));
    ActionRedo->setText(tr("恢复"));
    actionCopy->setText(tr("复制"));
    actionCut->setText(tr("剪切"));
    actionParste->setText(tr("粘贴"));
    W7->setText(tr("3通道"));
}

void TLineFrame::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

void TLineFrame::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The view is redrawn on every showing.
    RedrawView();
}

void TLineFrame::Splitter1Moved()
{
    QList<int> sizes = Splitter1->sizes();
    // The tree side is kept at least 5 pixels wide: sizes 2 and 898 become 5 and 895.
    if (sizes.size() == 2 && sizes[0] < 5) {
        const int total = sizes[0] + sizes[1];
        Splitter1->setSizes({5, total - 5});
    }
}

// ------------------------------------------------------------ tree

void TLineFrame::SyncItem(QTreeWidgetItem* Item, const TLineNode& Node)
{
    Item->setText(0, Q(Node.Caption));
    Item->setCheckState(0, Node.Checked ? Qt::Checked : Qt::Unchecked);
}

void TLineFrame::AddNode(QTreeWidgetItem* Parent, const TLineNode& Node)
{
    // Builds one item for a model node, then its children under it. FItems maps each node's data
    // to its item for ItemOf.
    auto* item = Parent != nullptr ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tv1);
    item->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Node.Data())));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    SyncItem(item, Node);
    FItems.insert(Node.Data(), item);
    for (const TLineNode& child : Node.Children)
        AddNode(item, child);
    // Expansion is set after the children exist. During TreeRebuilt the blocker keeps itemExpanded
    // from reaching the model.
    item->setExpanded(Node.Expanded);
}

void TLineFrame::TreeRebuilt()
{
    // FSyncing and the blocker keep the clear, the rebuild and the new current item from reaching
    // the model's handlers.
    FSyncing = true;
    tv1->setUpdatesEnabled(false);
    const QSignalBlocker block(tv1);
    tv1->clear();
    FItems.clear();
    for (const TLineNode& node : FLine->FTree)
        AddNode(nullptr, node);
    // With no selected node, or one with no item, the tree has no current item and nothing is
    // scrolled.
    QTreeWidgetItem* selected = ItemOf(FLine->FSelectedNode);
    tv1->setCurrentItem(selected);
    tv1->setUpdatesEnabled(true);
    if (selected != nullptr)
        tv1->scrollToItem(selected);
    FSyncing = false;
}

void TLineFrame::NodeCaptionChanged(const TLineNode& Node)
{
    // A node without an item leaves the tree as it is.
    if (QTreeWidgetItem* item = ItemOf(Node.Data())) {
        FSyncing = true;
        const QSignalBlocker block(tv1);
        SyncItem(item, Node);
        FSyncing = false;
    }
}

void TLineFrame::ExpandAllNodes(bool Expand)
{
    // FSyncing makes the expand and collapse handlers skip the model for each item this opens or
    // closes.
    FSyncing = true;
    if (Expand)
        tv1->expandAll();
    else
        tv1->collapseAll();
    FSyncing = false;
}

void TLineFrame::FillPinSetMenu(QMenu* Menu, const std::function<void(int32_t Tag)>& OnItem)
{
    // The first entry, none, has tag -1; each pin set name follows, tagged by its index from 0.
    Menu->clear();
    QAction* none = Menu->addAction(Q(LangStr(SNone)));
    none->setData(-1);
    connect(none, &QAction::triggered, this, [this, OnItem] { Guard([&] { OnItem(-1); }); });
    const std::vector<std::string>& names = Controllers().FPinSets.Names();
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* a = Menu->addAction(Q(names[i]));
        a->setData(int(i));
        const int32_t tag = int32_t(i);
        connect(a, &QAction::triggered, this, [this, OnItem, tag] { Guard([&] { OnItem(tag); }); });
    }
}

QMenu* TLineFrame::PrepareNodeMenu()
{
    TLineNode* node = FLine->SelectedNode();
    if (node == nullptr)
        return nullptr;
    // The output mode shown with the default entry comes from the show's frame data when there is
    // one, else from the model.
    const int32_t mode = FLine->FMovie != nullptr && FLine->FMovie->FFrameData != nullptr
                             ? FLine->FMovie->FFrameData->GetOutputMode()
                             : FLine->FOutputMode;
    const QString byDefault = Q(Format("%s (%d)", {std::string(LangStr(SDefault)), mode}));
    // Channel mode 1 checks entry 1, 3 checks entry 2 and 4 checks entry 3. Any other mode, 0 or 2
    // for example, checks the default entry.
    auto channelIndex = [](uint8_t m) { return m == 1 ? 1 : m == 3 ? 2 : m == 4 ? 3 : 0; };
    if (!node->IsPort()) {
        TLEDControl* c = node->Controller;
        // An order outside 0 to 6 checks no new entry, so the earlier check stays.
        if (c->FColorOrder >= 0 && c->FColorOrder <= 6)
            ControllerOrders[c->FColorOrder]->setChecked(true);
        if (c->FCopyDirection <= 2)
            CopyModes[c->FCopyDirection]->setChecked(true);
        ControllerChannels[channelIndex(c->FChannelMode)]->setChecked(true);
        ControllerChannels[0]->setText(byDefault);
        // Controllers get pm1 with their own pin set menu; ports get pm3 below.
        FillPinSetMenu(RGB8, [this](int32_t tag) { FLine->ControllerPinSetClick(tag); });
        return pm1;
    }
    TCom* port = node->Port;
    if (port->FColorOrder >= 0 && port->FColorOrder <= 5)
        PortOrders[port->FColorOrder]->setChecked(true);
    PortChannels[channelIndex(port->FChannelMode)]->setChecked(true);
    PortChannels[0]->setText(byDefault);
    FillPinSetMenu(RGB7, [this](int32_t tag) { FLine->PortPinSetClick(tag); });
    return pm3;
}

void TLineFrame::UndoActionsChanged()
{
    ActionUndo->setEnabled(!FLine->FUndoList.empty());
    ActionRedo->setEnabled(!FLine->FRedoList.empty());
}

void TLineFrame::ChipMenuChanged()
{
    // Only the caption reaches the model; the tag is not used.
    FillChipMenu(IC1, FLine->FChipMenu,
                 [this](const std::string& caption, int32_t) { Guard([&] { FLine->ChipItemClick(caption); }); });
}

void TLineFrame::TreeMousePress(QMouseEvent* Event)
{
    QTreeWidgetItem* item = tv1->itemAt(Event->position().toPoint());
    const bool ctrl = (Event->modifiers() & Qt::ControlModifier) != 0;
    // A double-click centres on the current port's first lamp, or on its last when Ctrl is held. A
    // right double-click on an item does nothing.
    if (Event->type() == QEvent::MouseButtonDblClick) {
        if (!(Event->button() == Qt::RightButton && item != nullptr))
            CenterOnCurrentPort(!ctrl);
        return;
    }
    if (item == nullptr)
        return;
    // Every left press sets dragging again: on with Ctrl, off without it.
    if (Event->button() == Qt::LeftButton)
        tv1->setDragEnabled(ctrl);
    // The node menu opens only for a right click on the item that is already current.
    // FNodeMenuShown then stops the context-menu event that follows from opening pm2 as well.
    if (Event->button() == Qt::RightButton && item == tv1->currentItem()) {
        if (QMenu* menu = PrepareNodeMenu()) {
            menu->popup(Event->globalPosition().toPoint());
            FNodeMenuShown = true;
        }
    }
}

bool TLineFrame::TreeDrop(QDropEvent* Event)
{
    auto* tree = static_cast<TLineTree*>(tv1);
    // The current item stands in when no drag source was recorded.
    const QTreeWidgetItem* source = tree->DragSource != nullptr ? tree->DragSource : tv1->currentItem();
    const QTreeWidgetItem* target = tv1->itemAt(Event->position().toPoint());
    const void* s = ItemData(source);
    const void* t = ItemData(target);
    Guard([&] { FLine->tv1DragDrop(s, t); });
    // Dragging goes back off after every drop, until the next Ctrl + left press.
    tv1->setDragEnabled(false);
    return true;
}

void TLineFrame::CenterOnCurrentPort(bool First)
{
    TLnfData* p = FLine->CurrentPortEnd(First);
    if (p == nullptr)
        return;
    // A port end is shown at least 50 pixels per cell: with a cell of 10 and a scale of 2 (20
    // pixels), the scale becomes 5.
    if (ImgView->Scale() * float(FLine->FCellSize) < 50.0f) {
        ImgView->SetScale(50.0f / float(FLine->FCellSize));
        // The offsets follow a new scale only when asked.
        ImgView->UpdateOffset();
    }
    ImgView->CenterOn(TFloatPoint{p->FDisplayX, p->FDisplayY});
    RedrawView();
}

// ------------------------------------------------------------ events

bool TLineFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    // Returning false lets the tree still select and expand on the same press.
    if (Watched == tv1->viewport() &&
        (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)) {
        Guard([&] { TreeMousePress(static_cast<QMouseEvent*>(Event)); });
        return false;
    }
    if (Watched == tv1->viewport() && Event->type() == QEvent::ContextMenu) {
        // The tree's own menu, unless the click opened a node's menu.
        if (!FNodeMenuShown)
            pm2->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
        FNodeMenuShown = false;
        // The event is taken so the tree shows no menu of its own.
        return true;
    }
    if (Watched == Panel2 && Event->type() == QEvent::MouseButtonPress) {
        Guard([&] { FLine->ShowTotalPoints(); });
        return false;
    }
    if ((Watched == edt2 || Watched == edt3) && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        // Return applies the typed size and Escape drops it; either way the edit sees no key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Guard([&] { FLine->ApplySizeEdits(true); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            Guard([&] { FLine->ApplySizeEdits(false); });
            return true;
        }
    }
    if (Watched == edt1) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The text is copied again so the model gets exactly what the edit holds when
                // Return is pressed.
                FLine->FPortEditText = edt1->text().toStdString();
                Guard([&] { FLine->edt1KeyDown(true); });
                return true;
            }
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            const QString text = edt1->text();
            const int caret = edt1->cursorPosition();
            if (caret < text.size()) {
                auto [start, length] = TLineModel::AddressPartAt(text.toStdString(), caret);
                edt1->setSelection(start, length);
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TLineFrame::ViewMouseMove(const TMouseInfo& Mouse)
{
    // Mouse positions are changed to bitmap coordinates. A label being dragged takes the move, and
    // the status bar is not updated meanwhile.
    const TFloatPoint p = ImgView->ControlToBitmap(TFloatPoint{float(Mouse.X), float(Mouse.Y)});
    if (FLine->FLabelDragging != 0) {
        FLine->DragPortLabel(p);
        return;
    }
    FLine->UpdateStatusBar(p.X, p.Y);
}

// ------------------------------------------------------------ TLineView

void TLineFrame::RedrawView()
{
    if (ImgView != nullptr)
        ImgView->Redraw();
}

void TLineFrame::StatusChanged()
{
    for (int i = 0; i < 4; ++i)
        StatusPanels[i]->setText(Q(FLine->FStatusPanels[size_t(i)]));
}

void TLineFrame::TotalPointsChanged() { Panel2->setText(Q(FLine->FTotalPointsText)); }

void TLineFrame::PortLimitChanged()
{
    FSyncing = true;
    const QSignalBlocker block(se1);
    se1->setMaximum(FLine->FPortLimitMax);
    se1->setValue(FLine->FPortLimitValue);
    FSyncing = false;
}

void TLineFrame::SizeEditsChanged()
{
    edt2->setText(Q(FLine->FWidthText));
    edt3->setText(Q(FLine->FHeightText));
}

void TLineFrame::EditModeChanged()
{
    // Edit modes above 6 use entry 6. A positive entry is a program cursor, 0 the arrow and -2 the
    // pointing hand; -1 leaves the cursor as it is.
    static const int cursors[7] = {202, 0, -1, 203, -2, 201, 205};
    const int c = cursors[std::min<int>(FLine->FEditMode, 6)];
    if (c > 0)
        ImgView->setCursor(ProgramCursor(c));
    else if (c == 0)
        ImgView->setCursor(Qt::ArrowCursor);
    else if (c == -2)
        ImgView->setCursor(Qt::PointingHandCursor);
}

void TLineFrame::PortNumberEditChanged(int32_t X, int32_t Y)
{
    // The edit is hidden whenever the model says it is not shown; X and Y are then not used.
    if (FLine->FPortEditVisible == 0) {
        edt1->hide();
        return;
    }
    edt1->setText(Q(FLine->FPortEditText));
    edt1->move(X, Y);
    edt1->show();
    // Focus goes to the edit so that Return reaches the eventFilter handler for it.
    edt1->setFocus();
}

void TLineFrame::ImageSizeChanged(int32_t Width, int32_t Height)
{
    FImageWidth = Width;
    FImageHeight = Height;
    ImgView->SetImageSize(Width, Height);
}

void TLineFrame::ResetZoom()
{
    ImgView->SetScale(1.0f);
    ImgView->CenterView();
}

void TLineFrame::MaxZoomChanged(float Value) { ImgView->SetMaxScale(Value); }

// ------------------------------------------------------------ painting

void TLineFrame::PaintView(TBitmap32& Buffer)
{
    const TLineModel& m = *FLine;
    const float scale = ImgView->Scale();
    const int32_t cell = m.FCellSize;
    // origin is where bitmap (0, 0) falls on the control. toControl scales a bitmap point, adds
    // origin and rounds to whole pixels.
    const TFloatPoint origin = ImgView->BitmapToControl(TFloatPoint{0, 0});
    auto toControl = [&](float x, float y) { return TPoint{int32_t(std::lround(origin.X + x * scale)),
                                                           int32_t(std::lround(origin.Y + y * scale))}; };
    // The grid's area.
    const TPoint a = toControl(0, 0);
    // Lamp points sit at (x + 1) * cell, so the area spans one cell more than the layout: a width
    // of 10 with cells of 8 covers 88 pixels.
    const TPoint b = toControl(float((m.FLayoutWidth + 1) * cell), float((m.FLayoutHeight + 1) * cell));
    if (m.FLayoutWidth > 0 && m.FLayoutHeight > 0)
        Buffer.FillRectS(TRect{a.X, a.Y, b.X, b.Y}, 0xFF000000);

    // Only the cells inside the view are visited.
    const TFloatPoint v0 = ImgView->ControlToBitmap(TFloatPoint{0, 0});
    // The visible cell range is padded by two cells on the low side and clamped to 0 through width
    // - 1 and height - 1.
    const TFloatPoint v1 =
        ImgView->ControlToBitmap(TFloatPoint{float(Buffer.Width()), float(Buffer.Height())});
    const int32_t cx0 = std::max<int32_t>(0, int32_t(std::floor(v0.X / float(cell))) - 2);
    const int32_t cy0 = std::max<int32_t>(0, int32_t(std::floor(v0.Y / float(cell))) - 2);
    const int32_t cx1 = std::min<int32_t>(m.FLayoutWidth - 1, int32_t(std::ceil(v1.X / float(cell))));
    const int32_t cy1 = std::min<int32_t>(m.FLayoutHeight - 1, int32_t(std::ceil(v1.Y / float(cell))));
    // Grid dots are drawn only when a cell spans at least 4 control pixels: a scale of 0.5 with
    // cells of 8 just draws them.
    if (scale * float(cell) >= 4.0f)
        for (int32_t y = cy0; y <= cy1; ++y)
            for (int32_t x = cx0; x <= cx1; ++x) {
                const TPoint p = toControl(float((x + 1) * cell), float((y + 1) * cell));
                Buffer.SetPixelS(p.X, p.Y, 0xFF505050);
            }

    // Chains and lamps.
    const float left = v0.X - float(cell), top = v0.Y - float(cell);
    // Lamps up to one cell outside the view still count as visible, so marks at the edge are not
    // cut off.
    const float right = v1.X + float(cell), bottom = v1.Y + float(cell);
    // A lamp square has half-width 30 percent of a cell on screen, at least 1: a cell of 10 at
    // scale 2 gives 6, a square 13 pixels wide.
    const int32_t half = std::max<int32_t>(1, int32_t(scale * float(cell) * 0.3f));
    // Wires are drawn only when a cell spans at least 3 control pixels.
    const bool lines = scale * float(cell) >= 3.0f;
    for (const TCom* port : m.FModel->Coms()) {
        const bool current = port == m.FCurrentPort;
        // Hidden ports are grey, the current port is yellow and the others green; a selected lamp
        // is red whatever its port.
        const TColor32 lamp = !port->FShown ? 0xFF606060 : current ? 0xFFFFE040 : 0xFF40D040;
        const TColor32 wire = !port->FShown ? 0xFF404040 : current ? 0xFFB09020 : 0xFF2070A0;
        const int n = port->Count();
        for (int i = 0; i < n; ++i) {
            const TLnfData* p = port->Items(i);
            const bool inside = p->FDisplayX >= left && p->FDisplayX <= right && p->FDisplayY >= top &&
                                p->FDisplayY <= bottom;
            if (lines && i + 1 < n) {
                const TLnfData* q = port->Items(i + 1);
                const bool nextInside = q->FDisplayX >= left && q->FDisplayX <= right && q->FDisplayY >= top &&
                                        q->FDisplayY <= bottom;
                // A wire is drawn when either end is visible, so lines that cross into the view
                // from outside still show.
                if (inside || nextInside) {
                    const TPoint c0 = toControl(p->FDisplayX, p->FDisplayY);
                    const TPoint c1 = toControl(q->FDisplayX, q->FDisplayY);
                    LineTS(Buffer, c0.X, c0.Y, c1.X, c1.Y, wire);
                }
            }
            if (!inside)
                continue;
            const TPoint c = toControl(p->FDisplayX, p->FDisplayY);
            Buffer.FillRectS(TRect{c.X - half, c.Y - half, c.X + half + 1, c.Y + half + 1},
                             p->FSelected ? 0xFFFF3030 : lamp);
        }
    }
    // The drop point is marked by two bars, one above and one below the lamp, each three pixels
    // outside its square.
    if (m.FDropPoint != nullptr) {
        const TPoint c = toControl(m.FDropPoint->FDisplayX, m.FDropPoint->FDisplayY);
        const int32_t r = half + 3;
        Buffer.FillRectS(TRect{c.X - r, c.Y - r, c.X + r + 1, c.Y - r + 1}, 0xFFFF00FF);
        Buffer.FillRectS(TRect{c.X - r, c.Y + r, c.X + r + 1, c.Y + r + 1}, 0xFFFF00FF);
    }

    // Port labels.
    for (const auto& label : m.FPortLabels) {
        // Labels without an outline, labels the model hides and labels whose bitmap bounds miss
        // the view are skipped.
        if (label->Outline == nullptr || !m.LabelShown(*label))
            continue;
        if (label->Bounds.Right < v0.X || label->Bounds.Left > v1.X || label->Bounds.Bottom < v0.Y ||
            label->Bounds.Top > v1.Y)
            continue;
        // A label's bitmap position is scaled and shifted the same way toControl does, but without
        // rounding.
        const TFloatPoint pos{origin.X + label->Left * scale, origin.Y + label->Top * scale};
        label->Draw(Buffer, pos, label->Selected ? 0xFFFF4040 : 0xFFFFFFFF, scale, scale);
    }

    // The size typed in the edits and not yet applied.
    if (m.FSizePending != 0 && m.FPendingWidth > 0 && m.FPendingHeight > 0) {
        // The pending size's outline uses the same one-cell margin as the grid area, so it lines
        // up with the area the size would cover.
        const TPoint c0 = toControl(0, 0);
        const TPoint c1 = toControl(float((m.FPendingWidth + 1) * cell), float((m.FPendingHeight + 1) * cell));
        const TColor32 c = 0xFFFF8000;
        LineTS(Buffer, c0.X, c0.Y, c1.X, c0.Y, c);
        LineTS(Buffer, c1.X, c0.Y, c1.X, c1.Y, c);
        LineTS(Buffer, c1.X, c1.Y, c0.X, c1.Y, c);
        LineTS(Buffer, c0.X, c1.Y, c0.X, c0.Y, c);
    }
}

}  // namespace glimora
