#include "shell/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <sys/stat.h>

#include <utility>

#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "data/frames/CObjectList.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/text/OutlineText.h"
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/files/GridLayout.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "shell/About.h"
#include "shell/App.h"
#include "shell/BuildVersion.h"
#include "shell/LanguageManager.h"
#include "shell/ProjectSession.h"
#include "shell/fileMovie.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/editor/LineModel.h"
#include "sources/video_import/MoveInput.h"
#include "sources/pattern_gallery/demoModel.h"
#include "sources/pattern_gallery/demoUnit.h"
#include "sources/flash_import/swfInputUnit.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

TMainFrm* MainFrm = nullptr;

namespace {

// RGB(0, 160, 255) as a colour word (red in the low byte).
constexpr TColor TitleStripColor = 0xFFA000;
constexpr int TreeExpandedWidth = 240;

// The window buttons' pictures: white strokes on the strip's colour.
QPixmap WindowButtonGlyph(int Kind)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    switch (Kind) {
    case 0:  // minimise
        p.drawLine(6, 16, 18, 16);
        break;
    case 1:  // maximise or restore
        p.drawRect(6, 6, 12, 12);
        break;
    default:  // close
        p.drawLine(7, 7, 17, 17);
        p.drawLine(17, 7, 7, 17);
        break;
    }
    return pm;
}

}  // namespace

TMainFrm::TMainFrm(std::vector<std::string> ProgramArguments, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint), FArguments(std::move(ProgramArguments))
{
    setObjectName("MainFrm");
    BuildControls();
    FormCreate();
    RetranslateUi();
    // The show the start made is nothing to keep.
    MarkShowSaved();
    // The user hears of lost frames when the store finds them (from any
    // thread), not at the next save; a Memhold that ended is looked for
    // every second.
    SetBlocksLostHook([this] {
        if (!FLostNoticePosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { Guarded([this] { BlocksLost(); }); }, Qt::QueuedConnection);
    });
    FStoreWatch = new QTimer(this);
    FStoreWatch->setInterval(1000);
    connect(FStoreWatch, &QTimer::timeout, this, [] { CheckBlockStore(); });
    FStoreWatch->start();
}

TMainFrm::~TMainFrm()
{
    SetBlocksLostHook(nullptr);
    FormDestroy();
    if (MainFrm == this)
        MainFrm = nullptr;
}

bool TMainFrm::AlignOff() const { return FIniFile && FIniFile->FAlignOff; }

void TMainFrm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    Panel5 = new TPanel(this);
    Panel5->setObjectName("Panel5");
    Panel5->SetShowCaption(false);
    Panel5->setFixedHeight(33);
    auto* strip = new QHBoxLayout(Panel5);
    strip->setContentsMargins(6, 0, 0, 0);
    strip->setSpacing(6);
    Image1 = new QLabel(Panel5);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(24, 24);
    Image1->setScaledContents(true);
    lbl1 = new QLabel(Panel5);
    lbl1->setObjectName("lbl1");
    QFont titleFont = lbl1->font();
    titleFont.setFamilies({"黑体", "SimHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
    titleFont.setPixelSize(16);
    lbl1->setFont(titleFont);
    lbl1->setStyleSheet("color: white;");
    pnl7 = new TPanel(Panel5);
    pnl7->setObjectName("pnl7");
    pnl7->SetShowCaption(false);
    auto* buttons = new QHBoxLayout(pnl7);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    TBitpanel** buttonFields[3] = {&btpnl12, &btpnl13, &btpnl14};
    const char* names[3] = {"btpnl12", "btpnl13", "btpnl14"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new TBitpanel(pnl7);
        b->setObjectName(names[i]);
        b->SetShowCaption(false);
        b->SetStretch(false);
        b->SetGlyph(WindowButtonGlyph(i));
        b->setFixedSize(40, 33);
        buttons->addWidget(b);
        *buttonFields[i] = b;
    }
    btpnl12->OnClick = [this](QObject*) { btpnl12Click(); };
    btpnl13->OnClick = [this](QObject*) { btpnl13Click(); };
    btpnl14->OnClick = [this](QObject*) { btpnl14Click(); };
    btpnl14->setProperty(ClosesItsWindow, true);
    strip->addWidget(Image1);
    strip->addWidget(lbl1, 1);
    strip->addWidget(pnl7);
    main->addWidget(Panel5);

    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    N1 = pm1->addAction(QString());
    N2 = pm1->addAction(QString());
    pm1->addSeparator();
    N4 = pm1->addAction(QString());
    N4->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(N1, &QAction::triggered, this, [this] { showMinimized(); });
    connect(N2, &QAction::triggered, this, [this] { showMaximized(); });
    connect(N4, &QAction::triggered, this, [this] { close(); });

    // The simple edition: the step column beside its three pages.
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    lst1 = new QStackedWidget(this);
    lst1->setObjectName("lst1");
    jvstndrdpg1 = new QWidget(lst1);
    jvstndrdpg1->setObjectName("jvstndrdpg1");
    jvstndrdpg2 = new QWidget(lst1);
    jvstndrdpg2->setObjectName("jvstndrdpg2");
    jvstndrdpg3 = new QWidget(lst1);
    jvstndrdpg3->setObjectName("jvstndrdpg3");
    lst1->addWidget(jvstndrdpg1);
    lst1->addWidget(jvstndrdpg2);
    lst1->addWidget(jvstndrdpg3);
    BuildSimpleControls();
    body->addWidget(Panel1);
    body->addWidget(lst1, 1);
    main->addLayout(body, 1);

    pnl8 = new TPanel(FLayoutBody);
    pnl8->setObjectName("pnl8");
    pnl8->SetShowCaption(false);
    auto* treeLayout = new QVBoxLayout(pnl8);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    tv1 = new QTreeWidget(pnl8);
    tv1->setObjectName("tv1");
    tv1->setHeaderHidden(true);
    treeLayout->addWidget(tv1);
    spl1 = new QWidget(FLayoutBody);
    spl1->setObjectName("spl1");
    spl1->setFixedWidth(4);
    spl1->setCursor(Qt::SplitHCursor);
    FLayoutBody->layout()->addWidget(pnl8);
    FLayoutBody->layout()->addWidget(spl1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(40);
    Timer2 = new QTimer(this);
    Timer2->setInterval(40);
    Timer3 = new QTimer(this);
    Timer3->setInterval(100);
    Timer3->setSingleShot(true);
    connect(Timer3, &QTimer::timeout, this, &TMainFrm::Timer3Timer);

    for (QWidget* w : {static_cast<QWidget*>(Panel5), static_cast<QWidget*>(lbl1), static_cast<QWidget*>(pnl7),
                       static_cast<QWidget*>(Image1), spl1, static_cast<QWidget*>(tv1)})
        w->installEventFilter(this);
}

void TMainFrm::FormCreate()
{
    MainFrm = this;

    FLayoutView = new TImgView32Ex(FLayoutBody);
    FLayoutView->setObjectName("FLayoutView");
    static_cast<QHBoxLayout*>(FLayoutBody->layout())->addWidget(FLayoutView, 1);
    FLayoutView->OnMouseDown = [this](QObject*, const TMouseInfo&) { LayoutViewMouseDown(); };
    FLayoutView->show();
    FLayoutView->SetImageSize(1024, 768);

    FDXF = std::make_unique<TDXF>();
    FDXF->FitScale = 1.0f;

    // Every model list made from here on needs its inner list.
    ObjectListFactory = CreateCObjectList;

    FDesign = std::make_unique<TDesign2DFrame>();

    FLayers = std::make_unique<TFrameDataLayers>();
    // An open counts what the design and output pages make to show it.
    FLayers->ShowingCost = [](const TLoadCost& Cost) { return TDesign2DFrame::ShowingBytes(Cost); };
    FLayers->Reset();
    FCurrentLayer = FLayers->GetFirstVisibleLayer();

    FCanvasWidth = 205;
    FCanvasHeight = 154;
    if (FCurrentLayer) {
        FCurrentLayer->SetHeight(FCanvasHeight);
        FCurrentLayer->SetWidth(FCanvasWidth);
        FCurrentLayer->AddSection(new TSectionCompress());
        FCurrentLayer->CellWidth = 10;
        FCurrentLayer->CellHeight = 10;
    }

    ImgView321->Layers().Clear();
    FDesign->SetView(nullptr);
    FDesign->SetView(ImgView321);
    FDesign->SetGridSize(FCanvasWidth, FCanvasHeight);
    UpdateFrameScrollRange();

    FWiring = std::make_unique<TLEDControlHelper>();
    FMovie = std::make_unique<TQxMovie>();
    FMovie->FControllerSet = FWiring.get();

    FOutputView = new TImgView32Ex(pnl3);
    FOutputView->setObjectName("FOutputView");
    auto* outputLayout = new QVBoxLayout(pnl3);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    outputLayout->addWidget(FOutputView);
    FOutputView->SetImageSize(1024, 768);

    FTextFactory = std::make_unique<TTextDatasFactory>();
    WireSimpleEdition();
    SelectLayoutStep();
    // The bar's designed range until the first frames come in.
    bitScrollBar1->Min = 0;
    bitScrollBar1->Max = 100;
    bitScrollBar1->SetPosition(0);

    Panel5->SetColor(TitleStripColor);
    pnl7->SetColor(TitleStripColor);
    for (TBitpanel* b : {btpnl12, btpnl13, btpnl14})
        b->SetColor(TitleStripColor);

    ImgView321->SetScale(1.0f);
    FLayoutView->SetScale(1.0f);
    FOutputView->SetScale(1.0f);

    FTreeCollapsedWidth = 1;
    pnl8->setFixedWidth(1);

    setWindowState(Qt::WindowMaximized);

    FIniFile = std::make_unique<TSettings>(TSettings::DefaultFileName());
    SetSettings(FIniFile.get());

    OpenDialog1.InitialDir = ProgramDir() + "DXF";
    // The simple edition's show is kept in the per-user folder.
    FDefaultProjectPath = PrivateUserFile(std::string(SProductName) + ".zur");

    Timer3->stop();
    if (!ShowVantle())
        Timer3->start();

    LoadIcon();
    FVersionText = build_version::VersionText;
}

void TMainFrm::LoadIcon()
{
    QApplication::setWindowIcon(QIcon(QString::fromUtf8(TAboutFacts::OwnIcon)));
    std::string path = ProgramDir() + "QD.ico";
    if (FileExists(path)) {
        QIcon icon(QString::fromStdString(path));
        if (!icon.isNull())
            QApplication::setWindowIcon(icon);
    }
    setWindowIcon(QApplication::windowIcon());
    Image1->setPixmap(QApplication::windowIcon().pixmap(24, 24));
}

void TMainFrm::FormDestroy()
{
    // An advanced window made by the start step goes while its host is whole.
    StartTargets = nullptr;
    FAdvancedTargets.reset();
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    // The dialogs refer to the show's objects: they go first.
    delete FdemoFrm;
    FdemoFrm = nullptr;
    FGalleryShow.reset();
    delete FMovieFrm;
    FMovieFrm = nullptr;
    delete FswfInput;
    FswfInput = nullptr;
    delete FChipOutputFrm;
    FChipOutputFrm = nullptr;
    delete FGridFrm;
    FGridFrm = nullptr;
    FOutputLine.reset();
    // The document refers to the wiring and the frames without owning them.
    if (FMovie) {
        FMovie->FFrameData = nullptr;
        FMovie->FControllerSet = nullptr;
    }
    FWiring.reset();
    if (FLayers)
        FLayers->FreeAll();
    FCurrentLayer = nullptr;
    FLayers.reset();
    if (FDesign)
        FDesign->SetView(nullptr);
    FDesign.reset();
    FDXF.reset();
    FMovie.reset();
    FTextFactory.reset();
    FPortLabels.clear();
    FTextLabels.clear();
    lm1.reset();
    if (FIniFile) {
        if (&Settings() == FIniFile.get())
            SetSettings(nullptr);
        FIniFile.reset();
    }
}

void TMainFrm::Start()
{
    if (ShowVantle()) {
        // The whole work area also where no window manager maximises.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
        showMaximized();
        BringBackLastShow();
    } else {
        FormShow();
    }
}

void TMainFrm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    FormShow();
}

void TMainFrm::FormShow()
{
    if (FShown)
        return;
    LoadLanguage();
    {
        // The start step waits while these are read: its dialog would open
        // over them from their own loop and hide them.
        const bool startStepWaits = Timer3->isActive();
        Timer3->stop();
        if (const std::string warning = TakeUserFolderWarning(); !warning.empty())
            UserPrompts().Show(warning, LangStr(SWarning), TPromptIcon::Warning);
        for (const TLangMessage& message : std::exchange(FToldOnShow, {}))
            UserPrompts().MessageBox(message.Text(), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
        if (startStepWaits)
            Timer3->start();
    }
    BitCheckBox1->setVisible(Settings().GetLevel() == 1);
    Bitpanel5->setVisible(Settings().GetImage() == 1);
    UpdateTitle();
    FShown = true;
}

void TMainFrm::TellOnShow(const TLangMessage& Message)
{
    if (FShown)
        UserPrompts().MessageBox(Message.Text(), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    else
        FToldOnShow.push_back(Message);
}

void TMainFrm::LoadLanguage()
{
    if (!lm1) {
        lm1 = std::make_unique<TLanguageManager>();
        connect(lm1.get(), &TLanguageManager::LanguageChanged, this, [this](bool FullSwitch) {
            UpdateTitle();
            // The toggle names the language in force, whichever switch chose it.
            btchckbx1->SetChecked(lm1->CurrentLanguageIndex() == 1);
            // Ports are named in the language in force, the ones made before
            // the switch too.
            if (FWiring)
                FWiring->RenamePorts();
            // The tree's texts come from the message strings.
            RefreshTree(false);
            // The simple edition's own toggle leaves the advanced window be.
            if (FullSwitch && MainHighFrm != nullptr)
                MainHighFrm->LanguageSwitched();
        });
    }
    lm1->LoadLanguage();
}

void TMainFrm::SetLanguage(int32_t Index)
{
    if (!lm1)
        LoadLanguage();
    lm1->SetLanguage(Index);
}

void TMainFrm::UpdateTitle()
{
    // One version in every language: the program's own, as the About box
    // shows it, also where the designed title carries one.
    static const QRegularExpression designed(QStringLiteral("\\[ver [^\\]]*\\]"));
    const QString version = QString::fromStdString(Format("[ver %s]", {FVersionText}));
    QString text = lbl1->text();
    // The file named at the last update goes first.
    if (!FTitleFile.isEmpty() && text.endsWith(FTitleFile))
        text.chop(FTitleFile.size());
    if (text.contains(designed))
        text.replace(designed, version);
    else if (!text.contains('['))
        text += QStringLiteral("  ") + version;
    // The window has no frame of its own: this strip is the only title the
    // user sees, so it names the file the show came from or went to.
    FTitleFile.clear();
    if (!FLayoutFileName.empty()) {
        FTitleFile = QStringLiteral("  [%1]").arg(QString::fromStdString(ExtractFileName(FLayoutFileName)));
        text = text.trimmed() + FTitleFile;
    }
    lbl1->setText(text);
}

void TMainFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

void TMainFrm::RetranslateUi()
{
    lbl1->setText(tr("Glimora 灯光控制软件  [ver 1.2]  "));
    FTitleFile.clear();
    UpdateTitle();
    N1->setText(tr("最小化"));
    N2->setText(tr("最大化"));
    N4->setText(tr("关闭 &C  "));
    // The caption names the imported layout once there is one.
    if (FLayoutFileName.empty())
        setWindowTitle(QString::fromUtf8(SProductName));
    RetranslateSimple();
}

namespace {

// The start step on the real windows.
class TAdvancedStartTargets : public TStartTargets {
public:
    explicit TAdvancedStartTargets(TMainFrm& Host) : FHost(Host) {}

    bool ShowAdvancedWindow() override
    {
        if (!MainHighFrm)
            FOwned = std::make_unique<TMainHighFrm>(&FHost);
        return MainHighFrm->ShowAdvancedWindow();
    }
    bool LayoutEditorExists() override { return MainHighFrm != nullptr; }
    void OpenProject(const std::string& FileName) override { MainHighFrm->OpenProject(FileName); }
    void LoadLayoutFile(const std::string& FileName) override { MainHighFrm->OpenConfigFile(FileName); }
    void NewLayout() override { MainHighFrm->StartNewLayout(); }
    // No zero-sized, see-through window: the host simply leaves the screen
    // and stays the program's main window.
    void HideHost() override { FHost.hide(); }

private:
    TMainFrm& FHost;
    // Made here only when the start-up sequence did not make one.
    std::unique_ptr<TMainHighFrm> FOwned;
};

}  // namespace

void TMainFrm::Timer3Timer()
{
    Timer3->stop();
    if (!StartTargets) {
        FAdvancedTargets = std::make_unique<TAdvancedStartTargets>(*this);
        StartTargets = FAdvancedTargets.get();
    }
    RunStartStep(ShowVantle(), FArguments, *StartTargets, [](const std::string& F) { return FileExists(F); });
}

void TMainFrm::SaveProject(const std::string& FileName, TFileReaders Readers)
{
    TQXFile file;
    FMovie->FFrameData = FLayers.get();
    FMovie->FControllerSet = FWiring.get();
    file.FShow = FMovie.get();
    file.SaveToFile(FileName, Readers);
    MarkShowSaved();
}

std::string TMainFrm::SavedShowFingerprint()
{
    FMovie->FFrameData = FLayers.get();
    FMovie->FControllerSet = FWiring.get();
    return ShowFingerprint(*FMovie);
}

bool TMainFrm::ShowModified()
{
    // A show that cannot even be looked at counts as changed: the close asks.
    try {
        return FModified || SavedShowFingerprint() != FSavedFingerprint;
    } catch (const std::exception&) {
        return true;
    }
}

void TMainFrm::MarkShowSaved()
{
    FSavedFingerprint = SavedShowFingerprint();
    FModified = false;
}

void TMainFrm::BlocksLost()
{
    FLostNoticePosted = false;
    if (FLayers) {
        OfferReplaceLostFrames(*FLayers);
        // Frames added since the file and lost with the store are taken out.
        UpdateFrameScrollRange();
    }
    if (MainHighFrm != nullptr)
        MainHighFrm->Project().OfferReplaceLostFrames();
}

std::string TMainFrm::LostFramesText(const std::exception& E)
{
    std::string text;
    for (TFrameDataLayers* show : {FLayers.get(), MainHighFrm != nullptr ? &MainHighFrm->Project().Layers() : nullptr})
        if (show != nullptr)
            if (const std::vector<TLostFrames> lost = FindLostFrames(*show); !lost.empty())
                text += (text.empty() ? "" : "\n") + LostFramesMessage(lost).Text();
    return text.empty() ? ExceptionText(E) : text;
}

int32_t TMainFrm::LanguageIndex() const
{
    return lm1 ? lm1->CurrentLanguageIndex() : TAdvancedHost::LanguageIndex();
}

void TMainFrm::ShowHost()
{
    show();
    raise();
    activateWindow();
}

std::string TMainFrm::DefaultProjectVersion() const
{
    struct stat st;
    if (::stat(FDefaultProjectPath.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

bool TMainFrm::AutosaveTaken() const
{
    const std::string version = DefaultProjectVersion();
    return !version.empty() && version != FDefaultProjectHeld;
}

void TMainFrm::AutosaveShow()
{
    // A show in the per-user file that nobody brought back is never written
    // over unasked.
    if (AutosaveTaken() || !ShowModified())
        return;
    ForceDirectories(ExtractFilePath(FDefaultProjectPath));
    SaveProject(FDefaultProjectPath, TFileReaders::OwnerOnly);
    FDefaultProjectHeld = DefaultProjectVersion();
    // The kept show this run brought back lives on in that file now.
    FKeptShow.LetGo();
}

TMainHighFrm* TMainFrm::HostedAdvancedWindow() const
{
    return MainHighFrm != nullptr && MainHighFrm->HostedBy(this) ? MainHighFrm : nullptr;
}

std::string TMainFrm::KeptWithoutSave() const
{
    // A kept show this run brought back stays on offer for the next start.
    if (!FKeptShow.Held().empty())
        return Format(LangStr(SEndKeepsFile), {FKeptShow.Held()});
    if (FileExists(FDefaultProjectPath))
        return Format(LangStr(SEndKeepsFile), {FDefaultProjectPath});
    return LangStr(SEndKeepsNothing);
}

void TMainFrm::closeEvent(QCloseEvent* Event)
{
    FCloseRefused = false;
    // The user chose to end without saving a show with lost frames: what
    // KeptWithoutSave named stays.
    bool endsUnsaved = false;
    if (AutosaveTaken()) {
        // The per-user file holds a show nobody brought back: this one goes
        // to a file of the user's choice or is dropped, as the user says.
        if (ShowModified() && !AskToSaveShow()) {
            FCloseRefused = true;
            Event->ignore();
            return;
        }
    } else {
        try {
            try {
                AutosaveShow();
            } catch (const EBlockLost&) {
                // Lost frames are written only as the black frames the user
                // agrees to; else the run may end without saving the show,
                // as the advanced window's close lets it, and is told what
                // is kept.
                if (FindLostFrames(*FLayers).empty())
                    throw;
                // What the files hold comes back first, asked nothing.
                const TFramesBack back = BringBackLostFrames(*FLayers);
                // Frames added since the file and lost with the store are
                // taken out; a window that stays shows the scene without them.
                UpdateFrameScrollRange();
                TellFramesBack(back);
                // Frames a file holds are never offered as black.
                const std::vector<TLostFrames> lost = FindLostFrames(*FLayers, &back);
                const bool one = lost.size() == 1 && lost.front().Count == 1;
                TPromptAnswer answer = TPromptAnswer::Yes;
                if (!back.Held.empty())
                    // Frames a file holds that no store takes now: no save
                    // can write the show, so the run ends unsaved or goes on.
                    answer = UserPrompts().MessageBox(Format(LangStr(SEndShowUnsavable), {KeptWithoutSave()}),
                                                      LangStr(SWarning), TPromptButtons::YesNo,
                                                      TPromptIcon::Warning) == TPromptAnswer::Yes
                                 ? TPromptAnswer::No
                                 : TPromptAnswer::Cancel;
                else if (!lost.empty())
                    answer = UserPrompts().MessageBox(Format(LangStr(one ? SEndWithLostFrame : SEndWithLostFrames),
                                                             {LostFramesMessage(lost).Text(), KeptWithoutSave()}),
                                                      LangStr(SWarning), TPromptButtons::YesNoCancel,
                                                      TPromptIcon::Warning);
                if (answer == TPromptAnswer::Cancel) {
                    FCloseRefused = true;
                    Event->ignore();
                    return;
                }
                endsUnsaved = answer != TPromptAnswer::Yes;
                if (!endsUnsaved) {
                    ReplaceLostFrames(*FLayers, &back);
                    AutosaveShow();
                }
            }
        } catch (const std::exception& E) {
            // The show exists nowhere else: the program stays so that the
            // user can save it elsewhere.
            UserPrompts().MessageBox(ExceptionText(E), LangStr(SWarning), TPromptButtons::Ok, TPromptIcon::Warning);
            FCloseRefused = true;
            Event->ignore();
            return;
        }
    }
    TMainHighFrm* advanced = HostedAdvancedWindow();
    // Ending the run goes past the advanced show's save question, whether
    // that window is the program or gives way to the simple edition. Where
    // it is the program it closes first and asks; when it is the one closing
    // (and this close came from its own), Qt answers at once. What it lets
    // go or saves leaves no backup to offer at the next start; a backup it
    // never brought back stays on offer.
    if (advanced != nullptr && !(ShowVantle() ? advanced->ConfirmLeave() : advanced->close())) {
        FCloseRefused = true;
        Event->ignore();
        return;
    }
    if (advanced != nullptr)
        advanced->hide();
    // The show was kept in the per-user file or a file of the user's choice,
    // or let go: a kept show this run brought back is offered no more.
    if (!endsUnsaved)
        FKeptShow.LetGo();
    Event->accept();
    // The host is the main window: closing it ends the program's loop (and
    // nothing else when no loop runs).
    QCoreApplication::exit(0);
}

bool TMainFrm::KeepShowsUnasked()
{
    bool kept = true;
    // Nobody is there to tell: the log of the run says it, and the run ends
    // with a status that says it failed.
    const auto tell = [&](const std::string& Text) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        kept = false;
    };
    try {
        // The folder standing in for the per-user folder goes with the run:
        // a show written there would be told kept and be gone.
        if (const std::string gone = GoesWithTheRun(ExtractFilePath(FDefaultProjectPath)); !gone.empty()) {
            if (ShowModified())
                tell(Format(LangStr(SShowNotKept), {gone}));
        } else if (AutosaveTaken() && ShowModified()) {
            // The per-user file holds a show this run never brought back:
            // this one is kept beside it for a later start.
            const std::string name = TKeptShow::NewName(ExtractFilePath(FDefaultProjectPath), KeptShowPrefix());
            SaveProject(name, TFileReaders::OwnerOnly);
            FKeptShow.LetGo();
            FKeptShow.Take(name);
        } else {
            AutosaveShow();
        }
    } catch (const std::exception& E) {
        tell(Format(LangStr(SShowNotKept), {ExceptionText(E)}));
    }
    if (TMainHighFrm* advanced = HostedAdvancedWindow()) {
        try {
            advanced->Project().BackupNow();
            if (!advanced->Project().FNotKept.empty())
                tell(advanced->Project().FNotKept);
        } catch (const std::exception& E) {
            tell(Format(LangStr(SShowNotKept), {ExceptionText(E)}));
        }
    }
    return kept;
}

void TMainFrm::LayoutViewMouseDown()
{
    if (pnl8->width() > FTreeCollapsedWidth)
        pnl8->setFixedWidth(FTreeCollapsedWidth);
}

void TMainFrm::ExpandTreePanel()
{
    if (pnl8->width() <= FTreeCollapsedWidth)
        pnl8->setFixedWidth(TreeExpandedWidth);
}

void TMainFrm::Panel5MouseDown()
{
    if (QWindow* w = windowHandle())
        w->startSystemMove();
}

void TMainFrm::Panel5DblClick()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TMainFrm::btpnl12Click() { showMinimized(); }

void TMainFrm::btpnl13Click()
{
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        showNormal();
    else
        showMaximized();
}

bool TMainFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(Event);
        if (Watched == Image1) {
            pm1->popup(me->globalPosition().toPoint());
            return true;
        }
        if (me->button() == Qt::LeftButton && (Watched == Panel5 || Watched == lbl1 || Watched == pnl7)) {
            Panel5MouseDown();
            return false;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (Watched == Panel5 || Watched == lbl1) {
            Panel5DblClick();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if ((Watched == bitScrollBar1 || Watched == BitScrollBar2 || Watched == ImgView321) &&
            FormKeyDown(static_cast<QKeyEvent*>(Event)->key()))
            return true;
        break;
    case QEvent::Enter:
        if (Watched == spl1 || Watched == tv1)
            ExpandTreePanel();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

}  // namespace glimora

namespace glimora {

void TMainFrm::ShowAbout()
{
    if (!FAboutFrm)
        FAboutFrm = std::make_unique<TAboutFrm>();
    FAboutFrm->exec();
}

}  // namespace glimora
