/*
 * Runs the pattern gallery window, which builds its widgets in code, owns a TDesign2DFrame that
 * draws on imgvw, a TDesignGridLink over that frame, and a TdemoModel that holds all gallery
 * state. Every user event (list click, button, slider move, timer tick, action) goes to the model
 * first and then calls SyncFromModel. SyncFromModel copies the slider range and position, the
 * label text, the play highlight and the timer state back into the widgets. The model keeps a
 * reference to FGridLink, so it is created after the link, and as the later-declared member it is
 * destroyed before it. Import and "添加" also go through the model; the window itself only prompts,
 * zooms and closes.
 */
#include "sources/pattern_gallery/demoUnit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/BitScrollBar.h"
#include "controls/ControlTypes.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "sources/pattern_editor/NewFrame.h"

namespace glimora {

namespace {

TBitpanel* MakeButton(QWidget* Parent, int Width)
{
    // A flat dark button panel; every caller gets the same 22-pixel height and chooses the width.
    auto* b = new TBitpanel(Parent);
    b->SetBevelOuter(TBevelCut::bvNone);
    b->SetColor(0x4A4A4A);
    b->setFixedSize(Width, 22);
    return b;
}

}  // namespace

TdemoFrm::TdemoFrm(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    setObjectName(QStringLiteral("demoFrm"));
    setFont(DialogFont());
    resize(800, 560);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFixedWidth(162);
    // Empty items are added here so that RetranslateUi can fetch item(i) for all twenty rows; it
    // sets their texts.
    for (int i = 0; i < TdemoModel::ItemCount; ++i)
        ListBox1->addItem(QString());
    main->addWidget(ListBox1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    main->addLayout(right, 1);
    pnlTop = new TPanel(this);
    pnlTop->SetBevelOuter(TBevelCut::bvNone);
    pnlTop->SetShowCaption(false);
    pnlTop->SetColor(0x373737);
    pnlTop->setFixedHeight(30);
    auto* bar = new QHBoxLayout(pnlTop);
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(6);
    btpnl1 = MakeButton(pnlTop, 64);
    btpnl2 = MakeButton(pnlTop, 64);
    btpnl5 = MakeButton(pnlTop, 56);
    btscrlbr1 = new TBitScrollBar(pnlTop);
    btscrlbr1->SetBlockSize(20);
    btscrlbr1->SetSliderWidth(5);
    // The slider starts with no range; SyncFromModel later sets Max from the model's SliderMax.
    btscrlbr1->Max = 0;
    btscrlbr1->setFixedSize(300, 22);
    lbl1 = new QLabel(pnlTop);
    lbl1->setMinimumWidth(48);
    QPalette pal = lbl1->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    lbl1->setPalette(pal);
    for (QWidget* w : std::initializer_list<QWidget*>{btpnl1, btpnl2, btpnl5, btscrlbr1, lbl1})
        bar->addWidget(w);
    bar->addStretch(1);
    right->addWidget(pnlTop);
    imgvw = new TImgView32Ex(this);
    imgvw->setObjectName(QStringLiteral("imgvw"));
    right->addWidget(imgvw, 1);

    tmr1 = new QTimer(this);
    // A 40 ms interval gives 25 ticks per second while Playing is on.
    tmr1->setInterval(40);

    // FormCreate: the grid view, detached from any view before, on imgvw.
    FDesign = std::make_unique<TDesign2DFrame>();
    // The link is built over the design frame before the model, because the model keeps it by
    // reference for its whole life.
    FGridLink = std::make_unique<TDesignGridLink>(*FDesign);
    imgvw->Layers().Clear();
    FDesign->SetView(nullptr);
    FDesign->SetView(imgvw);
    FDesign->FGridLines = true;
    // The model is declared after FGridLink, so the reverse-order destruction of the unique_ptr
    // members drops the model before the link it refers to.
    FModel = std::make_unique<TdemoModel>(*FGridLink);

    // All eight move actions share one handler, and the tag passed along (0 to 7) tells the model
    // which direction to use; the fill and rotation groups work the same way with their own tags.
    actmoveL = NewAction("actmoveL", 0, &TdemoModel::actmoveLExecute);
    actmoveR = NewAction("actmoveR", 1, &TdemoModel::actmoveLExecute);
    actmoveUp = NewAction("actmoveUp", 2, &TdemoModel::actmoveLExecute);
    actmoveD = NewAction("actmoveD", 3, &TdemoModel::actmoveLExecute);
    actmoveLT = NewAction("actmoveLT", 4, &TdemoModel::actmoveLExecute);
    actmoveLD = NewAction("actmoveLD", 5, &TdemoModel::actmoveLExecute);
    actmoveRT = NewAction("actmoveRT", 6, &TdemoModel::actmoveLExecute);
    actmoveRD = NewAction("actmoveRD", 7, &TdemoModel::actmoveLExecute);
    actFGTF = NewAction("actFGTF", 0, &TdemoModel::actFGTFExecute);
    actFGTS = NewAction("actFGTS", 1, &TdemoModel::actFGTFExecute);
    actFGXF = NewAction("actFGXF", 2, &TdemoModel::actFGTFExecute);
    actFGXS = NewAction("actFGXS", 3, &TdemoModel::actFGTFExecute);
    actFGJF = NewAction("actFGJF", 4, &TdemoModel::actFGTFExecute);
    actFGJS = NewAction("actFGJS", 5, &TdemoModel::actFGTFExecute);
    actXZZL = NewAction("actXZZL", 0, &TdemoModel::actXZZLExecute);
    actXZFL = NewAction("actXZFL", 1, &TdemoModel::actXZZLExecute);
    actXZZX = NewAction("actXZZX", 2, &TdemoModel::actXZZLExecute);
    actXZFX = NewAction("actXZFX", 3, &TdemoModel::actXZZLExecute);

    // The clicked item's row, 0 to 19, is the index the model's ListBox1Click receives.
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        ListBox1Click(ListBox1->row(Item));
    });
    connect(tmr1, &QTimer::timeout, this, [this] { tmr1Timer(); });
    btpnl1->OnClick = [this](QObject*) { btpnl1Click(); };
    btpnl2->OnClick = [this](QObject*) { btpnl2Click(); };
    btpnl5->OnClick = [this](QObject*) { btpnl5Click(); };
    btscrlbr1->OnChange = [this](QObject*) { btscrlbr1Change(); };
    RetranslateUi();
    SyncFromModel();
}

TdemoFrm::~TdemoFrm()
{
    tmr1->stop();
    // The unique_ptr members are destroyed after this body but before the QWidget base deletes
    // child widgets such as imgvw, so the design frame is detached from imgvw here, while both
    // still exist.
    FDesign->SetView(nullptr);
}

QAction* TdemoFrm::NewAction(const char* Name, int32_t Tag, void (TdemoModel::*Handler)(int32_t))
{
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(Name));
    a->setData(Tag);
    // Tag and the member-function pointer are captured by value, so each action calls its own
    // handler with its own tag and then resyncs the widgets.
    connect(a, &QAction::triggered, this, [this, Tag, Handler] {
        ((*FModel).*Handler)(Tag);
        SyncFromModel();
    });
    return a;
}

void TdemoFrm::RetranslateUi()
{
    setWindowTitle(tr("花样"));
    // The order of these names must follow the model's item numbering, because a click passes the
    // row index straight to TdemoModel::ListBox1Click.
    const QString names[TdemoModel::ItemCount] = {
        tr("推移从左到右"), tr("推移从右到左"), tr("推移从上到下"), tr("推移从下到上"), tr("推移向左上"),
        tr("推移向左下"),   tr("推移向右上"),   tr("推移向右下"),   tr("椭圆扩散"),     tr("椭圆收缩"),
        tr("菱形扩散"),     tr("菱形收缩"),     tr("矩形扩散"),     tr("矩形收缩"),     tr("正螺旋"),
        tr("反螺旋"),       tr("正旋转"),       tr("反旋转"),       tr("整体跳变"),     tr("整体渐变")};
    for (int i = 0; i < TdemoModel::ItemCount; ++i)
        ListBox1->item(i)->setText(names[i]);
    btpnl1->SetCaption(tr("导入"));
    btpnl2->SetCaption(tr("添加"));
    btpnl5->SetCaption(QString::fromStdString(LangStr(SPlayInfo)));
}

void TdemoFrm::changeEvent(QEvent* E)
{
    if (E->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(E);
}

void TdemoFrm::SyncFromModel()
{
    const TdemoModel& m = *FModel;
    btscrlbr1->Min = 0;
    btscrlbr1->Max = m.SliderMax;
    // OnChange is cleared around SetPosition so that a model-driven move does not run
    // btscrlbr1Change. That call would write the position back to the model and re-enter
    // SyncFromModel.
    if (btscrlbr1->Position() != m.SliderPos) {
        const TControlEvent keep = btscrlbr1->OnChange;
        btscrlbr1->OnChange = nullptr;
        btscrlbr1->SetPosition(m.SliderPos);
        btscrlbr1->OnChange = keep;
    }
    btscrlbr1->update();
    lbl1->setText(QString::fromStdString(m.Lbl1));
    btpnl5->SetHighlight(m.Playing);
    // The timer is started or stopped only when its state differs from Playing, because
    // QTimer::start on a running timer restarts its 40 ms countdown on every sync.
    if (m.Playing != tmr1->isActive())
        m.Playing ? tmr1->start() : tmr1->stop();
}

void TdemoFrm::SetGridSize(int32_t Cols, int32_t Rows)
{
    FModel->SetGridSize(Cols, Rows);
    // The zoom is fitted after the model has resized the grid, so the view fits the new size.
    imgvw->ZoomToFit();
}

void TdemoFrm::ShowGallery(int32_t Cols, int32_t Rows)
{
    SetGridSize(Cols, Rows);
    showMaximized();
}

void TdemoFrm::ListBox1Click(int32_t Item)
{
    FModel->ListBox1Click(Item);
    SyncFromModel();
}

void TdemoFrm::btpnl5Click()
{
    FModel->SetPlaying(!FModel->Playing);
    SyncFromModel();
}

void TdemoFrm::tmr1Timer()
{
    FModel->TimerTick();
    SyncFromModel();
}

void TdemoFrm::btscrlbr1Change()
{
    FModel->SetSliderPos(btscrlbr1->Position());
    SyncFromModel();
}

bool TdemoFrm::ImportFile(const std::string& FileName)
{
    std::string error;
    const bool loaded = FModel->ImportFile(FileName, error);
    // The warning appears only when the model supplied an error text; a name that is neither .vid
    // nor .tol fails silently.
    if (!loaded && !error.empty())
        UserPrompts().MessageBox(error, LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
    if (loaded)
        imgvw->ZoomToFit();
    // The widgets are synced whether or not the import succeeded.
    SyncFromModel();
    return loaded;
}

void TdemoFrm::btpnl1Click()
{
    TFileDialogOptions o;
    o.Filter = FileTypesFilter({STolFiles, SVidFiles}, "tol;vid");
    std::string name;
    // A cancelled file dialog imports nothing.
    if (UserPrompts().OpenFile(o, name))
        ImportFile(name);
}

void TdemoFrm::btpnl2Click()
{
    // Without a show, "添加" only closes the window; closeEvent then stops playback.
    if (FShow != nullptr)
        FModel->AddToShow(*FShow);
    close();
}

void TdemoFrm::closeEvent(QCloseEvent* E)
{
    // Playback is switched off in the model and synced first, so the timer stops before the window
    // closes.
    FModel->SetPlaying(false);
    SyncFromModel();
    QWidget::closeEvent(E);
}

}  // namespace glimora
