// The simple edition: the host window as three steps (layout, video and
// Flash, output) over the host's own show. The rules live in
// SimpleEdition.h; this file moves them into the controls.
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "controls/BitScrollBar.h"
#include "controls/ImgView32Ex.h"
#include "controls/Panels.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/FrameDataUnit.h"
#include "data/video/VideoDecoder.h"
#include "drawing/text/OutlineText.h"
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/files/DxfLayoutImport.h"
#include "layout/sd_output/ChipOutput.h"
#include "layout/dialogs/GridDialogs.h"
#include "layout/files/GridLayout.h"
#include "layout/editor/Line.h"
#include "layout/files/LineFiles.h"
#include "platform/Bitmap32Draw.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "shell/App.h"
#include "shell/LanguageManager.h"
#include "shell/Main.h"
#include "shell/OpenProgress.h"
#include "shell/ProjectSession.h"
#include "shell/SetupUnit.h"
#include "shell/fileMovie.h"
#include "sources/pattern_editor/BlockCopyUnit.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "sources/video_import/MoveInput.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_gallery/demoUnit.h"
#include "sources/flash_import/swfInputUnit.h"
#include "wiring/LEDControlHelperUnit.h"

namespace glimora {

// The gallery's view of the simple show.
class TSimpleGalleryShow : public TGalleryShow {
public:
    // Holds a reference to the host, so it must not outlive it; the host keeps it in FGalleryShow
    // beside the gallery it serves. Each method reads the host at call time: the current layer,
    // the video frame bar's position, and the same refresh an import runs.
    explicit TSimpleGalleryShow(TMainFrm& Host) : FHost(Host) {}
    TFrameDataLayer* ShowLayer() override { return FHost.FCurrentLayer; }
    int32_t FramePosition() const override { return FHost.bitScrollBar1->Position(); }
    void FramesAdded() override { FHost.FramesImported(); }

private:
    TMainFrm& FHost;
};

namespace {

constexpr TColor StepColumnColor = 0xFFA000;  // RGB(0, 160, 255)
constexpr TColor StepTextColor = 0xFF9F00;    // RGB(0, 159, 255)
constexpr TColor ButtonFace = 0xF0F0F0;
constexpr TColor White = 0xFFFFFF;
constexpr TColor ToolStripColor = 0x303030;

// fromStdString takes the bytes as UTF-8.
QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// A step's glyph: a white arrow on the column's colour.
QPixmap StepGlyph()
{
    // Two strokes from (9,6) and (9,22) meet at (18,14), a chevron pointing right and centred
    // vertically in the 28-pixel square that the step's glyph panel is fixed to.
    QPixmap pm(28, 28);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 160, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(9, 6, 18, 14);
    p.drawLine(18, 14, 9, 22);
    return pm;
}

// The switches' track and knob; the caption is drawn on the knob.
constexpr int SwitchWidth = 164;
constexpr int SwitchHeight = 26;

// Track 164×26 and knob 82×26, the integer half. Both are inset one pixel on each side so the
// antialiased edge is not cut off. The corner radius of 11 is close to half the 24-pixel inner
// height, so the ends are almost round.
QPixmap SwitchPart(bool Knob)
{
    QPixmap pm(Knob ? SwitchWidth / 2 : SwitchWidth, SwitchHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Knob ? QColor(255, 255, 255) : QColor(0, 110, 200));
    p.drawRoundedRect(QRectF(1, 1, pm.width() - 2, SwitchHeight - 2), 11, 11);
    return pm;
}

// A fixed height of 36 fills the 44-pixel strip less its 4-pixel top and bottom margins. The face
// takes the strip's own colour, so a button stands out only while the hover handlers in
// WireSimpleEdition light it.
TBitpanel* NewToolButton(QWidget* Parent, const char* Name, int Width = 110)
{
    auto* b = new TBitpanel(Parent);
    b->setObjectName(Name);
    b->SetBevelOuter(TBevelCut::bvNone);
    b->SetColor(ToolStripColor);
    b->setFixedSize(Width, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("color: white;");
    return b;
}

// The strip's QHBoxLayout is created here. Callers reach it only through layout() and cast it back
// to QHBoxLayout to add stretch, which holds only because this sets it.
TPanel* NewStrip(QWidget* Parent, const char* Name)
{
    auto* strip = new TPanel(Parent);
    strip->setObjectName(Name);
    strip->SetShowCaption(false);
    strip->SetBevelOuter(TBevelCut::bvNone);
    strip->SetColor(ToolStripColor);
    strip->setFixedHeight(44);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    return strip;
}

// Min and Max of 0 give a new bar a single position, 0, until UpdateFrameScrollRange or
// UpdateOutputRange sets its range.
TBitScrollBar* NewFrameBar(QWidget* Parent, const char* Name)
{
    auto* bar = new TBitScrollBar(Parent);
    bar->setObjectName(Name);
    bar->setMinimumWidth(300);
    bar->setFixedHeight(24);
    bar->Min = 0;
    bar->Max = 0;
    return bar;
}

// Only Text is lowered, so Part must already be lowercase. The match may fall anywhere in the
// name, not only at its end.
bool ContainsNoCase(const std::string& Text, const std::string& Part)
{
    return LowerCase(Text).find(Part) != std::string::npos;
}

}  // namespace

// ------------------------------------------------------------ the controls

void TMainFrm::BuildSimpleControls()
{
    // Left column: the three steps, the edition switch and the language.
    Panel1 = new TPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->SetShowCaption(false);
    Panel1->SetBevelOuter(TBevelCut::bvNone);
    Panel1->SetColor(StepColumnColor);
    // 190 pixels holds the 164-pixel switches plus pnl6's 10-pixel side margins (184).
    Panel1->setFixedWidth(190);
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 20, 0, 10);
    column->setSpacing(12);
    // Pairs each member to fill with its object name. The loop builds the four widgets of a step
    // and writes them back through these pointers, so the members are set only after the loop.
    struct TStepParts {
        TPanel** Panel;
        const char* Name;
        QLabel** Digit;
        const char* DigitName;
        QLabel** Text;
        const char* TextName;
        TBitpanel** Glyph;
        const char* GlyphName;
    };
    // Step order is layout, video, output. ShareStepEvents and ColorStepPanels address the three
    // panels by the members filled here.
    const TStepParts steps[3] = {
        {&Panel3, "Panel3", &lbl4, "lbl4", &lbl5, "lbl5", &btpnlStep1, "btpnlStep1"},
        {&pnl5, "pnl5", &lbl6, "lbl6", &lbl7, "lbl7", &btpnlStep2, "btpnlStep2"},
        {&Panel2, "Panel2", &lbl8, "lbl8", &lbl9, "lbl9", &btpnlStep3, "btpnlStep3"},
    };
    // Each row holds the digit, then the wrapping text with stretch 1 taking the spare width, then
    // the glyph at the right edge.
    for (const TStepParts& s : steps) {
        auto* step = new TPanel(Panel1);
        step->setObjectName(s.Name);
        step->SetShowCaption(false);
        step->SetBevelOuter(TBevelCut::bvNone);
        step->setFixedHeight(64);
        step->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(step);
        row->setContentsMargins(10, 0, 4, 0);
        row->setSpacing(4);
        auto* digit = new QLabel(step);
        digit->setObjectName(s.DigitName);
        QFont big = digit->font();
        big.setPixelSize(30);
        big.setBold(true);
        digit->setFont(big);
        auto* text = new QLabel(step);
        text->setObjectName(s.TextName);
        text->setWordWrap(true);
        QFont normal = text->font();
        normal.setPixelSize(15);
        text->setFont(normal);
        auto* glyph = new TBitpanel(step);
        glyph->setObjectName(s.GlyphName);
        glyph->SetShowCaption(false);
        glyph->SetBevelOuter(TBevelCut::bvNone);
        glyph->SetStretch(false);
        glyph->SetGlyph(StepGlyph());
        glyph->setFixedSize(28, 28);
        row->addWidget(digit);
        row->addWidget(text, 1);
        row->addWidget(glyph);
        column->addWidget(step);
        *s.Panel = step;
        *s.Digit = digit;
        *s.Text = text;
        *s.Glyph = glyph;
    }
    // The stretch pushes the switches and the settings button to the foot of the column.
    column->addStretch(1);
    pnl6 = new TPanel(Panel1);
    pnl6->setObjectName("pnl6");
    pnl6->SetShowCaption(false);
    pnl6->SetBevelOuter(TBevelCut::bvNone);
    pnl6->SetColor(StepColumnColor);
    auto* switches = new QVBoxLayout(pnl6);
    switches->setContentsMargins(10, 4, 10, 4);
    switches->setSpacing(8);
    // Both switches share one look: track as glyph, knob as focus glyph, on the column's colour,
    // fixed to the switch size.
    auto newSwitch = [this](const char* Name) {
        auto* box = new TBitCheckBox(pnl6);
        box->setObjectName(Name);
        box->SetGlyph(SwitchPart(false));
        box->SetFoucsGlyph(SwitchPart(true));
        box->SetColor(StepColumnColor);
        box->setFixedSize(SwitchWidth, SwitchHeight);
        box->setCursor(Qt::PointingHandCursor);
        return box;
    };
    BitCheckBox1 = newSwitch("BitCheckBox1");
    btchckbx1 = newSwitch("btchckbx1");
    switches->addWidget(BitCheckBox1);
    switches->addWidget(btchckbx1);
    // The settings hold the switch that made this the simple edition.
    btnSetup = new TBitpanel(pnl6);
    btnSetup->setObjectName("btnSetup");
    btnSetup->SetBevelOuter(TBevelCut::bvNone);
    btnSetup->SetColor(StepColumnColor);
    btnSetup->setFixedSize(SwitchWidth, SwitchHeight);
    btnSetup->setCursor(Qt::PointingHandCursor);
    btnSetup->setStyleSheet("color: white;");
    switches->addWidget(btnSetup);
    column->addWidget(pnl6);

    // Layout page: its buttons over the tree and the layout view.
    auto* page1 = new QVBoxLayout(jvstndrdpg1);
    // The three page widgets must already exist; each is used as a parent and given its layout
    // here.
    page1->setContentsMargins(0, 0, 0, 0);
    page1->setSpacing(0);
    pnlLayoutTools = NewStrip(jvstndrdpg1, "pnlLayoutTools");
    Bitpanel2 = NewToolButton(pnlLayoutTools, "Bitpanel2");
    btpnl3 = NewToolButton(pnlLayoutTools, "btpnl3");
    Bitpanel4 = NewToolButton(pnlLayoutTools, "Bitpanel4");
    Bitpanel5 = NewToolButton(pnlLayoutTools, "Bitpanel5");
    // Buttons go into the strip in this order, and the stretch added after them packs them to the
    // left.
    for (QWidget* w : std::initializer_list<QWidget*>{Bitpanel2, btpnl3, Bitpanel4, Bitpanel5})
        pnlLayoutTools->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(pnlLayoutTools->layout())->addStretch(1);
    page1->addWidget(pnlLayoutTools);
    FLayoutBody = new QWidget(jvstndrdpg1);
    FLayoutBody->setObjectName("FLayoutBody");
    auto* body = new QHBoxLayout(FLayoutBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    page1->addWidget(FLayoutBody, 1);
    // N5121 starts checked and N10241 does not. Each time the menu opens, tv1ContextMenu sets both
    // checks again from the wiring.
    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    N5121 = pm2->addAction(QString());
    N5121->setCheckable(true);
    N5121->setChecked(true);
    N10241 = pm2->addAction(QString());
    N10241->setCheckable(true);

    // Video page: its buttons and frame bar over the design grid.
    auto* page2 = new QVBoxLayout(jvstndrdpg2);
    page2->setContentsMargins(0, 0, 0, 0);
    page2->setSpacing(0);
    pnlVideoTools = NewStrip(jvstndrdpg2, "pnlVideoTools");
    Bitpanel3 = NewToolButton(pnlVideoTools, "Bitpanel3");
    btpnl15 = NewToolButton(pnlVideoTools, "btpnl15");
    btpnl5 = NewToolButton(pnlVideoTools, "btpnl5", 70);
    // bitScrollBar1 takes the strip's spare width through its stretch factor of 1.
    bitScrollBar1 = NewFrameBar(pnlVideoTools, "bitScrollBar1");
    btpnl6 = NewToolButton(pnlVideoTools, "btpnl6", 90);
    Label1 = new QLabel(pnlVideoTools);
    Label1->setObjectName("Label1");
    Label1->setStyleSheet("color: white;");
    Label1->setMinimumWidth(110);
    // ScrollBar1 is never added to a layout and stays hidden. It mirrors bitScrollBar1
    // (bitScrollBar1Change and ScrollBar1Change copy each position across), and it is the frame
    // bar handed to the block dialog in btpnl6Click.
    ScrollBar1 = NewFrameBar(pnlVideoTools, "ScrollBar1");
    ScrollBar1->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{Bitpanel3, btpnl15, btpnl5, bitScrollBar1, btpnl6, Label1})
        pnlVideoTools->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(pnlVideoTools->layout())->setStretchFactor(bitScrollBar1, 1);
    page2->addWidget(pnlVideoTools);
    ImgView321 = new TImgView32Ex(jvstndrdpg2);
    ImgView321->setObjectName("ImgView321");
    page2->addWidget(ImgView321, 1);

    // Output page: its buttons and frame bar over the output view.
    auto* page3 = new QVBoxLayout(jvstndrdpg3);
    page3->setContentsMargins(0, 0, 0, 0);
    page3->setSpacing(0);
    pnlOutputTools = NewStrip(jvstndrdpg3, "pnlOutputTools");
    btpnl7 = NewToolButton(pnlOutputTools, "btpnl7", 80);
    btpnl11 = NewToolButton(pnlOutputTools, "btpnl11", 80);
    btpnl8 = NewToolButton(pnlOutputTools, "btpnl8", 80);
    btpnl10 = NewToolButton(pnlOutputTools, "btpnl10", 80);
    btpnl9 = NewToolButton(pnlOutputTools, "btpnl9", 70);
    BitScrollBar2 = NewFrameBar(pnlOutputTools, "BitScrollBar2");
    lbl3 = new QLabel(pnlOutputTools);
    lbl3->setObjectName("lbl3");
    lbl3->setStyleSheet("color: white;");
    lbl3->setMinimumWidth(110);
    for (QWidget* w : std::initializer_list<QWidget*>{btpnl7, btpnl11, btpnl8, btpnl10, btpnl9, BitScrollBar2, lbl3})
        pnlOutputTools->layout()->addWidget(w);
    static_cast<QHBoxLayout*>(pnlOutputTools->layout())->setStretchFactor(BitScrollBar2, 1);
    page3->addWidget(pnlOutputTools);
    pnl3 = new TPanel(jvstndrdpg3);
    pnl3->setObjectName("pnl3");
    pnl3->SetShowCaption(false);
    page3->addWidget(pnl3, 1);

    // From here on, this window's eventFilter sees the two frame bars' events and the video view's
    // events before they do.
    for (QWidget* w : std::initializer_list<QWidget*>{bitScrollBar1, BitScrollBar2, ImgView321})
        w->installEventFilter(this);
}

// Click is copied into the step's handler. Every TPanel found under the step gets that same
// handler, so a click anywhere on the step selects it.
void TMainFrm::ShareStepEvents(TPanel* Step, const std::function<void()>& Click)
{
    Step->OnClick = [Click](QObject*) { Guarded(Click); };
    for (auto* child : Step->findChildren<TPanel*>())
        child->OnClick = Step->OnClick;
    // Labels take no clicks of their own: the step gets them.
    for (auto* label : Step->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Every widget made in BuildSimpleControls is dereferenced here, so that must have run first.
void TMainFrm::WireSimpleEdition()
{
    ShareStepEvents(Panel3, [this] { SelectLayoutStep(); });
    ShareStepEvents(pnl5, [this] { SelectVideoStep(); });
    ShareStepEvents(Panel2, [this] { SelectOutputStep(); });
    // The colour goes in as the QColor name, a "#rrggbb" string.
    for (QLabel* l : {lbl4, lbl5, lbl6, lbl7, lbl8, lbl9})
        l->setStyleSheet("color: " + ToQColor(StepTextColor).name() + ";");
    BitCheckBox1->OnClick = [this](QObject*) { Guarded([this] { BitCheckBox1Click(); }); };
    btchckbx1->OnClick = [this](QObject*) { Guarded([this] { btchckbx1Click(); }); };
    btnSetup->OnClick = [this](QObject*) { Guarded([this] { btnSetupClick(); }); };

    Bitpanel2->OnClick = [this](QObject*) { Guarded([this] { Bitpanel2Click(); }); };
    btpnl3->OnClick = [this](QObject*) { Guarded([this] { btpnl3Click(); }); };
    Bitpanel4->OnClick = [this](QObject*) { Guarded([this] { Bitpanel4Click(); }); };
    Bitpanel5->OnClick = [this](QObject*) { Guarded([this] { Bitpanel5Click(); }); };
    // With CustomContextMenu the tree emits customContextMenuRequested with a point in its
    // viewport's coordinates. That is why tv1ContextMenu maps it through viewport()->mapToGlobal.
    tv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tv1, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { Guarded([this, P] { tv1ContextMenu(P); }); });
    connect(N5121, &QAction::triggered, this, [this] { Guarded([this] { N5121Click(); }); });
    connect(N10241, &QAction::triggered, this, [this] { Guarded([this] { N10241Click(); }); });

    Bitpanel3->OnClick = [this](QObject*) { Guarded([this] { Bitpanel3Click(); }); };
    btpnl15->OnClick = [this](QObject*) { Guarded([this] { btpnl15Click(); }); };
    btpnl5->OnClick = [this](QObject*) { Guarded([this] { btpnl5Click(); }); };
    btpnl6->OnClick = [this](QObject*) { Guarded([this] { btpnl6Click(); }); };
    bitScrollBar1->OnChange = [this](QObject*) { Guarded([this] { bitScrollBar1Change(); }); };
    ScrollBar1->OnChange = [this](QObject*) { Guarded([this] { ScrollBar1Change(); }); };
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });

    btpnl7->OnClick = [this](QObject*) { Guarded([this] { btpnl7Click(); }); };
    btpnl11->OnClick = [this](QObject*) { Guarded([this] { btpnl11Click(); }); };
    btpnl8->OnClick = [this](QObject*) { Guarded([this] { btpnl8Click(); }); };
    btpnl9->OnClick = [this](QObject*) { Guarded([this] { btpnl9Click(); }); };
    btpnl10->OnClick = [this](QObject*) { Guarded([this] { btpnl10Click(); }); };
    BitScrollBar2->OnChange = [this](QObject*) { Guarded([this] { BitScrollBar2Change(); }); };
    connect(Timer2, &QTimer::timeout, this, [this] { Guarded([this] { Timer2Timer(); }); });

    // Every glyph button of the pages lights up under the mouse.
    for (QWidget* strip : {static_cast<QWidget*>(pnlLayoutTools), static_cast<QWidget*>(pnlVideoTools),
                           static_cast<QWidget*>(pnlOutputTools)})
        for (auto* b : strip->findChildren<TBitpanel*>()) {
            // Each handler captures its own button pointer, so the handler changes only that
            // button's colour. Leaving restores the strip's colour, the button's resting look.
            b->OnMouseEnter = [b](QObject*) { b->SetColor(0x505050); };
            b->OnMouseLeave = [b](QObject*) { b->SetColor(ToolStripColor); };
        }

    // The two views paint their buffers through these handlers, which draw from FMovie's play data
    // at paint time.
    FLayoutView->OnBufferPaint = [this](QObject*) { DrawLayoutView(); };
    FOutputView->OnBufferPaint = [this](QObject*) { DrawOutputView(); };
    // A view that changes size keeps the show in its middle, wherever in
    // the drawing the show lies; one that was out of sight at the last fit
    // fits now.
    for (TImgView32Ex* view : {ImgView321, FLayoutView, FOutputView})
        view->OnResize = [this, view](QObject*) {
            // A view in FFitPending was hidden at the last fit. It fits now and leaves the set
            // only if it is visible, so a resize while still hidden keeps it pending.
            if (FFitPending.count(view) != 0) {
                FitSimpleView(*view);
                if (view->isVisible())
                    FFitPending.erase(view);
                return;
            }
            // Otherwise the view recentres on the middle of the extent: an extent from (0,0) to
            // (200,100) centres on (100,50). An empty or inverted extent leaves the view where it
            // was.
            const TFloatRect e = SimpleViewExtent(*view);
            if (e.Right > e.Left && e.Bottom > e.Top)
                view->CenterOn(TFloatPoint{(e.Left + e.Right) / 2, (e.Top + e.Bottom) / 2});
        };

    // Default extensions are set once. The filters are set in RetranslateSimple, since they change
    // with the language.
    OpenDialog2.DefaultExt = "zur";
    SaveDialog1.DefaultExt = "zur";
    SaveDialog2.DefaultExt = "dxf";
    SaveDialog3.DefaultExt = "bmp";
}

void TMainFrm::RetranslateSimple()
{
    // The digits and the two language captions skip tr, so they read the same in every language;
    // the language switch names each language in that language's own script.
    lbl4->setText(QStringLiteral("1  "));
    lbl5->setText(tr("导入造型文件"));
    lbl6->setText(QStringLiteral("2"));
    lbl7->setText(tr("导入视频和flash"));
    lbl8->setText(QStringLiteral("3"));
    lbl9->setText(tr("输出"));
    BitCheckBox1->SetCaption(tr("简单版"));
    BitCheckBox1->SetSelectedCaption(tr("高级版"));
    btchckbx1->SetCaption(QStringLiteral("中文简体"));
    btchckbx1->SetSelectedCaption(QStringLiteral("English"));
    btnSetup->SetCaption(tr("设置"));
    Bitpanel2->SetCaption(tr("导入dxf文件"));
    btpnl3->SetCaption(tr("导出dxf文件"));
    Bitpanel4->SetCaption(tr("   造  型   "));
    Bitpanel5->SetCaption(tr("  保存图片   "));
    N5121->setText(tr("512点"));
    N10241->setText(tr("1024点"));
    Bitpanel3->SetCaption(tr("导入视频"));
    btpnl15->SetCaption(tr("花样"));
    // The play buttons' captions follow their timers, so switching language during playback still
    // shows the pause caption.
    btpnl5->SetCaption(Timer1->isActive() ? tr("暂停") : tr("播放"));
    btpnl6->SetCaption(tr("删除帧"));
    btpnl7->SetCaption(tr("打开"));
    btpnl11->SetCaption(tr("保存"));
    btpnl8->SetCaption(tr("预览"));
    btpnl10->SetCaption(tr("输出"));
    btpnl9->SetCaption(Timer2->isActive() ? tr("暂停") : tr("播放"));
    // The file dialogs' filters speak the window's language too.
    OpenDialog1.Filter = FileTypeFilter(SDxfFiles, "dxf") + "|" + FileTypeFilter(SScuFiles, "scu");
    // Several filters are joined with "|" into one string, as the dialog options take them.
    OpenDialog2.Filter = ProjectFileFilter();
    OpenDialog3.Filter = tr("所有视频格式 (*.avi,*.wmv,*.mp4,*.mpg,*.mpeg,*.flv,*.swf)").toStdString() +
                         "|" + VideoFilePatterns() + ";*.swf";
    SaveDialog1.Filter = ProjectFileFilter() + "|" + FileTypeFilter(SVidFiles, "vid");
    SaveDialog2.Filter = tr("Dxf文件(*.dxf)").toStdString() + "|*.dxf";
    SaveDialog3.Filter = FileTypeFilter(SBmpFiles, "bmp");
    ShowFrameLabels();
}

// Label1 is cleared when there is no section or no frame. Otherwise each caption is rewritten only
// if it already shows something, so a label left empty since the last clear stays empty.
void TMainFrm::ShowFrameLabels()
{
    // A caption not yet shown stays empty; one that is shown names its frame
    // in the language in force.
    const TSection* s = CurrentSection();
    if (s == nullptr || s->Count() == 0)
        Label1->clear();
    else if (!Label1->text().isEmpty())
        Label1->setText(Q(Format(LangStr(SFrameInfo), {int64_t(bitScrollBar1->Position())})));
    if (!lbl3->text().isEmpty())
        lbl3->setText(Q(Format(LangStr(SFrameInfo), {int64_t(BitScrollBar2->Position())})));
}

// ------------------------------------------------------------------- steps

void TMainFrm::ColorStepPanels(TPanel* Selected)
{
    // The selected panel turns white and the other two take ButtonFace. A null argument gives all
    // three ButtonFace.
    for (TPanel* p : {Panel3, pnl5, Panel2})
        p->SetColor(p == Selected ? White : ButtonFace);
}

namespace {

void ApplyStep(TMainFrm& W, TSimpleStep Step)
{
    // SelectStep decides from the step and the edition switch's checked state what to stop and
    // which page to show.
    const TStepSelection s = SelectStep(Step, W.BitCheckBox1->Checked());
    // Both stops run before the page changes, so a timer never ticks on a page that is no longer
    // in view.
    if (s.StopVideoPlayback)
        W.SetVideoPlaying(false);
    if (s.StopOutputPlayback)
        W.SetOutputPlaying(false);
    // A negative page leaves lst1 where it is. FormKeyDown compares lst1's index with the
    // TSimpleStep values, so the pages sit in the enum's order.
    if (s.Page >= 0)
        W.lst1->setCurrentIndex(s.Page);
}

}  // namespace

// The step panel is coloured even when ApplyStep left the page unchanged.
void TMainFrm::SelectLayoutStep()
{
    ShowLayoutPage();
    ColorStepPanels(Panel3);
}

void TMainFrm::SelectVideoStep()
{
    ShowVideoPage();
    ColorStepPanels(pnl5);
}

void TMainFrm::SelectOutputStep()
{
    ShowOutputPage();
    ColorStepPanels(Panel2);
}

void TMainFrm::ShowLayoutPage() { ApplyStep(*this, TSimpleStep::Layout); }

void TMainFrm::ShowVideoPage() { ApplyStep(*this, TSimpleStep::Video); }

void TMainFrm::ShowOutputPage() { ApplyStep(*this, TSimpleStep::Output); }

void TMainFrm::BitCheckBox1Click()
{
    // The switch flips itself before anything else. Without MainHighFrm nothing more happens, so
    // the switch is left flipped.
    BitCheckBox1->SetChecked(!BitCheckBox1->Checked());
    if (!MainHighFrm)
        return;
    if (!MainHighFrm->ShowAdvancedWindow())
        MainHighFrm->StartNewLayout();
}

void TMainFrm::btchckbx1Click()
{
    btchckbx1->SetChecked(!btchckbx1->Checked());
    // LoadLanguage must leave lm1 set, because the call below dereferences it. The new checked
    // state picks English when checked and index 0 otherwise.
    if (!lm1)
        LoadLanguage();
    lm1->btchckbx1Click(btchckbx1->Checked());
}

// The settings dialog lives on the stack for this call only and is loaded from the settings before
// it runs.
void TMainFrm::btnSetupClick()
{
    TSetupFrm setup(this);
    setup.LoadSettings();
    RunDialog(setup);
}

// Stops both timers and sets both play buttons back to their play caption and normal highlight.
void TMainFrm::StopPlayback()
{
    SetVideoPlaying(false);
    SetOutputPlaying(false);
}

// -------------------------------------------------------------------- show

TSection* TMainFrm::CurrentSection() const
{
    // Null when there is no current layer or the layer has no current section. Callers check for
    // that before touching frames.
    return FCurrentLayer != nullptr ? FCurrentLayer->GetCurrentSection() : nullptr;
}

// With no section, nothing is freed and the store is not asked to release blocks.
void TMainFrm::ClearSectionFrames()
{
    // A new layout or canvas size takes the scene's frames with it; the store
    // gives back what nothing else holds of them.
    if (TSection* s = CurrentSection()) {
        s->FreeAll();
        ReleaseUnusedBlocks();
    }
}

int64_t TMainFrm::PatternFrameCount() { return TFrameCreateModel::FrameTotal(FLayers.get()); }

// Clears everything derived from the show but keeps the play data and wiring. Frames are cleared
// before the two ranges are recomputed, so both bars end at the range for zero frames.
void TMainFrm::ResetSimpleViews()
{
    FPortLabels.clear();
    FTextLabels.clear();
    FLabelColors.clear();
    FTextFactory->Clear();
    FFramePositions.clear();
    FDXF->Clear();
    RefreshTree(false);
    ClearSectionFrames();
    UpdateFrameScrollRange();
    UpdateOutputRange();
    FDesign->ClearBitmaps();
    FDesign->Repaint();
    FLayoutView->Redraw();
    FOutputView->Redraw();
}

// Play data and wiring are cleared before the views, so the tree rebuilt in ResetSimpleViews comes
// from the empty wiring.
void TMainFrm::ClearSimpleShow()
{
    FMovie->PlayData().Clear();
    FWiring->Clear();
    ResetSimpleViews();
}

void TMainFrm::SetCanvasSize(int32_t W, int32_t H)
{
    // An unchanged size keeps the frames: going from 64×32 to 64×32 does nothing, while 64×32 to
    // 128×32 resizes the layer, drops every frame of the section and resizes the design grid.
    if (W == FCanvasWidth && H == FCanvasHeight)
        return;
    FCanvasWidth = W;
    FCanvasHeight = H;
    if (FCurrentLayer != nullptr) {
        FCurrentLayer->SetHeight(H);
        FCurrentLayer->SetWidth(W);
    }
    ClearSectionFrames();
    FDesign->SetGridSize(W, H);
}

// ------------------------------------------------------------ layout page

void TMainFrm::Bitpanel2Click()
{
    // Clearing FileName opens the dialog without the last name chosen.
    OpenDialog1.FileName.clear();
    std::string name;
    if (!UserPrompts().OpenFile(OpenDialog1, name))
        return;
    // ".dxf" is tested first, so a name holding both extensions goes to the DXF reader. A name
    // with neither does nothing.
    if (ContainsNoCase(name, ".dxf"))
        ImportDxfLayoutSimple(name);
    else if (ContainsNoCase(name, ".scu"))
        ImportScuSimple(name);
}

bool TMainFrm::ImportDxfLayoutSimple(const std::string& FileName)
{
    // Playback stops even when the drawing then cannot be read.
    StopPlayback();
    // The drawing is read into a show of its own: one that cannot be read
    // leaves the user's layout and frames as they were.
    auto wiring = std::make_unique<TLEDControlHelper>();
    TQxMovie read;
    read.FControllerSet = wiring.get();
    // Only duplicate points are kept. ReadDxfLayout also updates the window's controller family,
    // whether or not the read succeeds.
    const TDxfLayoutResult result = ReadDxfLayout(FileName, read, DxfOptions(true, false, false, false, false));
    if (!result.Read)
        return false;
    // Declining leaves the read play data and the new wiring to be destroyed at return, with the
    // show untouched.
    if (!ConfirmReplaceLayout())
        return false;
    // The new layout sets the canvas size (ShowNewLayout).
    if (result.LampsFound)
        ForgetCanvasSize();
    // The old show is cleared first, then exchanged: after the swaps, `read` and `wiring` hold the
    // old play data and wiring and destroy them on return.
    ClearSimpleShow();
    FMovie->FPlayData.swap(read.FPlayData);
    FWiring.swap(wiring);
    FMovie->FControllerSet = FWiring.get();
    // `read` no longer points at the wiring the window now owns.
    read.FControllerSet = nullptr;
    // The size and scale set here are a starting point; ShowNewLayout fits all three views to the
    // new extent.
    FLayoutView->CenterView();
    FLayoutView->SetImageSize(1024, 768);
    SetViewMaxScale(*FMovie, *FLayoutView);
    FLayoutView->SetScale(1.0f);
    ShowNewLayout();
    SetLayoutCaption(FileName);
    return true;
}

void TMainFrm::ShowNewLayout()
{
    // The show was cleared before the layout came in: its frames and
    // frame ranges are empty already.
    SetCanvasSize(FMovie->PlayData().FCols, FMovie->PlayData().FRows);
    // Labels are built after the canvas size is set and before the tree and views are drawn, since
    // the layout view's extent includes them.
    BuildLabels();
    RefreshTree(true);
    ShowLayout();
    SetModified();
}

bool TMainFrm::ImportScuSimple(const std::string& FileName)
{
    // The whole file is parsed before the show is touched: a damaged one
    // leaves the show as it was.
    TScuImage image;
    // The stream is scoped to the try, so the file is closed before the user is asked anything.
    try {
        TFileStream file(FileName, fmOpenRead);
        image = ParseScu(file);
    } catch (const std::exception& E) {
        // Bytes the reader cannot take are the file's damage; a file the
        // system would not let us read, or no memory, is told as it is.
        const auto* read = dynamic_cast<const EReadError*>(&E);
        // A read error with no system error code counts as damage to the file and gets the format
        // message. Any other failure shows its own text.
        const bool damaged = read != nullptr && read->UserMessage().SystemError() == 0;
        UserPrompts().Show(damaged ? std::string(LangStr(SFileFormatError)) : ExceptionText(E), LangStr(SWarning),
                           TPromptIcon::Warning);
        return false;
    }
    // Asked only after the file parsed, so the user is never asked to replace a layout for a file
    // that cannot be used.
    if (!ConfirmReplaceLayout())
        return false;
    StopPlayback();
    ClearSimpleShow();
    // The wiring is rebuilt from the parsed image, and the play data is built from that wiring.
    BuildFromScu(image, *FWiring);
    TPlayData& pd = FMovie->PlayData();
    BuildPlayData(*FWiring, pd, false);
    // A port without lamps has nothing to label.
    const TComList& ports = FWiring->Coms();
    // Walks from the back so each erase leaves the indices still to visit unchanged. With three
    // ports where port 1 is empty, label 1 goes and label 0 keeps its place. FLabelPoints is
    // erased at the same index, so it must be at least as long as the loop reaches.
    for (int i = int(std::min(ports.size(), pd.FLabels.size())) - 1; i >= 0; --i)
        if (ports[size_t(i)]->Count() == 0) {
            pd.FLabels.erase(pd.FLabels.begin() + i);
            pd.FLabelPoints.erase(pd.FLabelPoints.begin() + i);
        }
    ShowNewLayout();
    SetLayoutCaption(FileName);
    return true;
}

// Writes the current play data with LinkLabels false.
void TMainFrm::btpnl3Click()
{
    std::string name;
    if (!UserPrompts().SaveFile(SaveDialog2, name))
        return;
    SaveLayoutAsDxf(name, FMovie->PlayData(), false);
}

void TMainFrm::Bitpanel4Click()
{
    // With EqualCircle set, the button snaps the existing lines in place and reports; no grid
    // dialog opens.
    if (Settings().GetEqualCircle()) {
        FMovie->PlayData().SnapLines();
        FDesign->Repaint();
        FLayoutView->Redraw();
        UserPrompts().Show(tr("同心圆改好了").toStdString(), LangStr(SInfo), TPromptIcon::Information);
        return;
    }
    // The grid dialog is made once and reused, and is put back in new-layout mode on every click.
    if (FGridFrm == nullptr)
        FGridFrm = new TlineFrm(this, nullptr, this);
    FGridFrm->SetNewLayoutMode(true);
    RunReplacingDialog([this] { RunDialog(*FGridFrm); });
}

void TMainFrm::CreateGridLayout(int32_t Cols, int32_t Rows, int32_t PortPixels, int32_t Corner, bool ByRows,
                                bool Snake)
{
    // A size the generator refuses is refused before the question; it builds
    // aside before it replaces the play data and the wiring.
    CheckGridLayout(Cols, Rows, PortPixels);
    // CheckGridLayout runs before the question, so a size it refuses never reaches the user as a
    // replace question.
    if (!ConfirmReplaceLayout())
        return;
    StopPlayback();
    glimora::CreateGridLayout(FMovie->PlayData(), *FWiring, Cols, Rows, PortPixels, Corner, ByRows, Snake);
    // The generator has already rewritten the play data and wiring, so only the derived views are
    // reset; that also clears the section's frames.
    ResetSimpleViews();
    SetViewMaxScale(*FMovie, *FLayoutView);
    ShowNewLayout();
    // The show is no file's now: the title names none.
    SetLayoutCaption(std::string());
}

// Nothing happens without lines, not even the save dialog.
void TMainFrm::Bitpanel5Click()
{
    if (FMovie->PlayData().FLines.empty())
        return;
    std::string name;
    if (!UserPrompts().SaveFile(SaveDialog3, name))
        return;
    SaveWiringBitmap(name);
}

// Checks for lines again because it can be called without the button.
void TMainFrm::SaveWiringBitmap(const std::string& FileName)
{
    const TPlayData& pd = FMovie->PlayData();
    if (pd.FLines.empty())
        return;
    // A null picture saves nothing and says nothing.
    const QImage picture = DrawSimpleWiringPicture(*FWiring, pd.FCols, pd.FRows);
    if (picture.isNull())
        return;
    SaveBmpFile(picture, FileName);
}

// The signal blocker keeps tv1 quiet while it is rebuilt and lets go at return. Updates are turned
// off so the tree repaints once, not once per item.
void TMainFrm::RefreshTree(bool Select)
{
    const QSignalBlocker quiet(tv1);
    tv1->setUpdatesEnabled(false);
    tv1->clear();
    const TSimpleTree tree = BuildSimpleTree(*FWiring);
    QTreeWidgetItem* current = nullptr;
    // A std::function, so the lambda can call itself for child nodes. The current port is found by
    // comparing node addresses, which holds because `tree` outlives the walk.
    std::function<void(QTreeWidgetItem*, const TSimpleTreeNode&)> add = [&](QTreeWidgetItem* Item,
                                                                           const TSimpleTreeNode& Node) {
        Item->setText(0, Q(Node.Text));
        if (&Node == tree.CurrentPort)
            current = Item;
        for (const TSimpleTreeNode& child : Node.Children)
            add(new QTreeWidgetItem(Item), child);
    };
    for (const TSimpleTreeNode& root : tree.Roots) {
        auto* item = new QTreeWidgetItem(tv1);
        add(item, root);
    }
    // Only a rebuild that asks for it expands the tree and selects the current port.
    if (Select && tv1->topLevelItemCount() > 0) {
        tv1->expandAll();
        if (current != nullptr)
            tv1->setCurrentItem(current);
    }
    tv1->setUpdatesEnabled(true);
}

void TMainFrm::tv1ContextMenu(const QPoint& Pos)
{
    QTreeWidgetItem* item = tv1->itemAt(Pos);
    // The menu opens only over a top-level item that is already current; right-clicking another
    // item does not select it.
    if (item == nullptr || item->parent() != nullptr || item != tv1->currentItem())
        return;
    // The checks show the wiring as it stands, whatever was chosen last.
    const bool large = AnyPortCapacityAbove512(*FWiring);
    N5121->setChecked(!large);
    N10241->setChecked(large);
    pm2->popup(tv1->viewport()->mapToGlobal(Pos));
}

void TMainFrm::N5121Click()
{
    // The warning does not stop the change: every port still gets a capacity of 512.
    if (AnyPortHoldsAbove512(*FWiring))
        UserPrompts().Show(LangStr(SComMaxCount), LangStr(SError), TPromptIcon::Error);
    SetAllPortCapacities(*FWiring, 512);
    N5121->setChecked(true);
    N10241->setChecked(false);
    RefreshTree(false);
}

// Sets every port to 1024, swaps the two checks and rebuilds the tree without expanding it.
void TMainFrm::N10241Click()
{
    SetAllPortCapacities(*FWiring, 1024);
    N10241->setChecked(true);
    N5121->setChecked(false);
    RefreshTree(false);
}

// FLabelColors is indexed like the play data's lines, which DrawLayoutView relies on to colour
// each wire.
void TMainFrm::BuildLabels()
{
    FLabelColors = BuildLabelColors(FMovie->PlayData());
    BuildSimpleLabels(FMovie->PlayData(), *FTextFactory, FPortLabels, FTextLabels);
}

// The new limit comes from the show's dot radius and the view's current limit.
void TMainFrm::SetViewMaxScale(TQxMovie& Movie, TImgView32Ex& View)
{
    View.SetMaxScale(ViewMaxScale(Movie.PlayData().FDotRadius, View.MaxScale()));
}

void TMainFrm::ShowLayout()
{
    FitSimpleViews();
    FLayoutView->Redraw();
}

// The output view is redrawn here. ShowLayout redraws the layout view after calling this.
void TMainFrm::FitSimpleViews()
{
    for (TImgView32Ex* view : {ImgView321, FLayoutView, FOutputView}) {
        FitSimpleView(*view);
        // A view out of sight keeps the size it last had: it fits again
        // once it has its own.
        if (view->isVisible())
            FFitPending.erase(view);
        else
            FFitPending.insert(view);
    }
    FOutputView->Redraw();
}

// A failed zoom to the area, as with an empty extent, falls back to centring the view.
void TMainFrm::FitSimpleView(TImgView32Ex& View)
{
    // The video page's picture is the canvas itself; the other two draw the
    // lamps where the drawing has them.
    if (&View == ImgView321)
        View.ZoomToFit();
    else if (!View.ZoomToArea(SimpleViewExtent(View)))
        View.CenterView();
}

TFloatRect TMainFrm::SimpleViewExtent(const TImgView32Ex& View) const
{
    // The video view has no extent of its own: the empty rectangle makes the resize handler leave
    // it where it is.
    if (&View == ImgView321)
        return {};
    // Each label adds its box from Left and Top plus twice its half sizes: Left 10 with HalfWidth
    // 5 reaches 20.
    TFloatRect r = ShowExtent(FMovie->PlayData());
    // The layout page also names the ports and the texts beside the lamps.
    if (&View == FLayoutView)
        for (const auto* labels : {&FPortLabels, &FTextLabels})
            for (const auto& t : *labels)
                r = JoinExtents(r, TFloatRect{t->Left, t->Top, t->Left + 2 * t->HalfWidth, t->Top + 2 * t->HalfHeight});
    return r;
}

void TMainFrm::DrawLayoutView()
{
    TBitmap32& buffer = FLayoutView->Buffer();
    // Nothing is drawn into an empty buffer.
    if (buffer.Empty())
        return;
    const TPlayData& pd = FMovie->PlayData();
    const TImgViewState& v = FLayoutView->View();
    const float scale = v.Scale();
    // Written as a negation, this also rejects a NaN scale.
    if (!(scale > 0))
        return;
    // Image to buffer is x·scale + offset. The visible area below is its inverse: at scale 2,
    // OffsetHorz 100 and a 500-pixel buffer, x runs from -50 to 200.
    const auto toBuffer = [&](TFloatPoint P) {
        return TFloatPoint{P.X * scale + v.OffsetHorz, P.Y * scale + v.OffsetVert};
    };
    // The image area the buffer shows.
    const float left = -v.OffsetHorz / scale, top = -v.OffsetVert / scale;
    const float right = (buffer.Width() - v.OffsetHorz) / scale, bottom = (buffer.Height() - v.OffsetVert) / scale;
    const float r = pd.FDotRadius * scale;
    // Lamps are drawn only when their on-screen radius exceeds one pixel. Those lying beyond the
    // visible area by more than two image units are skipped.
    if (r > 1.0f)
        for (const TFloatPoint& p : pd.FPoints) {
            if (p.X + 2 < left || p.X - 2 > right || p.Y + 2 < top || p.Y - 2 > bottom)
                continue;
            const TFloatPoint c = toBuffer(p);
            DrawLampCircle(buffer, c.X, c.Y, r, 0xFFFF0000, 3);
        }
    for (size_t i = 0; i < pd.FLines.size(); ++i) {
        // A line beyond the colour list falls back to White.
        const TColor32 colour = Color32(TColor(i < FLabelColors.size() ? FLabelColors[i] : 0xFFFFFF));
        const TFloatPointList& wire = pd.FLines[i];
        for (size_t j = 1; j < wire.size(); ++j) {
            const TFloatPoint a = toBuffer(wire[j - 1]), b = toBuffer(wire[j]);
            // Segment ends are rounded to the nearest pixel before drawing.
            LineTS(buffer, int32_t(std::lround(a.X)), int32_t(std::lround(a.Y)), int32_t(std::lround(b.X)),
                   int32_t(std::lround(b.Y)), colour);
        }
    }
    const auto drawTexts = [&](const std::vector<std::unique_ptr<TTextPos>>& Texts, TColor32 Colour) {
        for (const auto& t : Texts)
            t->Draw(buffer, TFloatPoint{v.OffsetHorz + t->Left * scale, v.OffsetVert + t->Top * scale}, Colour,
                    scale, scale);
    };
    // Port labels are drawn before the texts, so a text lying over a port label covers it.
    drawTexts(FPortLabels, 0xFFFF0000);
    drawTexts(FTextLabels, 0xFFFFFFFF);
}

void TMainFrm::DrawOutputView()
{
    const TImgViewState& v = FOutputView->View();
    const bool painted = PaintSectionFrame(FOutputView->Buffer(), FMovie->PlayData(), FFramePositions,
                                           CurrentSection(), FPlayPosition,
                                           TLampDotView{v.Scale(), v.OffsetHorz, v.OffsetVert});
    // The painted flag and FOutputFrameFailed go to TellFrameNotPainted, so it can act on whether
    // the frame at FPlayPosition was drawn.
    TellFrameNotPainted(this, painted, FOutputFrameFailed);
}

// ------------------------------------------------------------- video page

void TMainFrm::bitScrollBar1Change()
{
    // With no section or no frames the label and picture are left as they are.
    TSection* s = CurrentSection();
    if (s == nullptr || s->Count() == 0)
        return;
    const int32_t position = bitScrollBar1->Position();
    Label1->setText(Q(Format(LangStr(SFrameInfo), {int64_t(position)})));
    // Only a position inside the section is rendered, and a null frame skips the render, but the
    // design is still repainted.
    if (position < s->Count())
        if (const TFrameData* frame = s->FrameToShow(position))
            RenderFrameData(*frame, FDesign->FFrameBitmap, TPixelRGBType(FCurrentLayer->PixelType));
    // Keeps the hidden bar in step so the block dialog starts from the frame in view.
    ScrollBar1->SetPosition(position);
    FDesign->Repaint();
}

// Writes the hidden bar's position back into the visible one, which then renders that frame.
void TMainFrm::ScrollBar1Change() { bitScrollBar1->SetPosition(ScrollBar1->Position()); }

// One routine for both pages: the timer, the button's highlight and its caption change together,
// the caption through tr as in RetranslateSimple.
void TMainFrm::SetPlaying(QTimer* Timer, TBitpanel* Button, bool Value)
{
    if (Value)
        Timer->start();
    else
        Timer->stop();
    Button->SetHighlight(Value);
    Button->SetCaption(Value ? tr("暂停") : tr("播放"));
}

void TMainFrm::SetVideoPlaying(bool Value) { SetPlaying(Timer1, btpnl5, Value); }

// The button toggles: it starts a stopped timer and stops a running one.
void TMainFrm::btpnl5Click() { SetVideoPlaying(!Timer1->isActive()); }

void TMainFrm::Timer1Timer()
{
    const int32_t next = NextPlayPosition(bitScrollBar1->Position(), bitScrollBar1->Max);
    // A negative next position means playback has reached the end, and it stops there. Otherwise
    // the bar advances, and its change handler renders the frame.
    if (next < 0)
        SetVideoPlaying(false);
    else
        bitScrollBar1->SetPosition(next);
}

void TMainFrm::Bitpanel3Click()
{
    // A flash import still busy keeps the file dialog from opening. ImportMediaFile checks the
    // same again for other callers.
    if (FswfInput != nullptr && FswfInput->Busy())
        return;
    std::string name;
    if (!UserPrompts().OpenFile(OpenDialog3, name))
        return;
    ImportMediaFile(name);
}

template <class TImporter>
void TMainFrm::PrepareSimpleImport(TImporter& Importer)
{
    // The shared import model is reset to defaults and filled from the window: the current
    // section, the insert position at the current frame and the canvas size. Importing refreshes
    // the frame bars through FramesImported.
    TMediaImport& import = Importer.Model().Import;
    import = TMediaImport{};
    import.TargetSection = CurrentSection();
    import.InsertPos = bitScrollBar1->Position();
    import.LayoutWidth = FCanvasWidth;
    import.LayoutHeight = FCanvasHeight;
    import.OnImported = [this] { FramesImported(); };
    Importer.SetLayoutSize(FCanvasWidth, FCanvasHeight);
    // The grid size is read from the model after its layout size is set.
    Importer.SetGridSize(import.GridWidth(), import.GridHeight());
}

void TMainFrm::ImportMediaFile(const std::string& FileName)
{
    // A movie being checked or loaded keeps the window's events going: a
    // second import asked meanwhile would prepare the dialog over the first.
    if (FswfInput != nullptr && FswfInput->Busy())
        return;
    // Playback stops before the section check, so even a refused import stops it.
    StopPlayback();
    // Without a section there is nowhere to insert frames.
    if (CurrentSection() == nullptr)
        return;
    // ".swf" anywhere after the first character, in any case.
    const size_t swf = LowerCase(FileName).find(".swf");
    // "clip.SWF" lowers to "clip.swf" and finds ".swf" at 4, so it goes to the flash importer. A
    // name beginning with ".swf" does not count.
    if (swf != std::string::npos && swf >= 1) {
        // The flash importer is made once, through MakeFlashImporter when that is set, and reused.
        if (FswfInput == nullptr)
            FswfInput = MakeFlashImporter ? MakeFlashImporter(this) : new TswfInput(this);
        PrepareSimpleImport(*FswfInput);
        // A movie that fails to load opens no dialog.
        if (!FswfInput->LoadMovie(FileName))
            return;
        RunDialog(*FswfInput);
        return;
    }
    // The video dialog is made once and checks the file before anything is prepared.
    if (FMovieFrm == nullptr)
        FMovieFrm = new TMovieFrm(this);
    if (!FMovieFrm->CheckVideoFile(FileName))
        return;
    // The large-file choice comes from the settings on every import.
    FMovieFrm->SetBigFileBox(Settings().GetBigFile());
    PrepareSimpleImport(*FMovieFrm);
    if (!FMovieFrm->OpenVideo(FileName))
        return;
    RunDialog(*FMovieFrm);
}

void TMainFrm::btpnl15Click()
{
    // The gallery becomes a top-level window, made once together with the show adapter it reads
    // from.
    if (FdemoFrm == nullptr) {
        FdemoFrm = new TdemoFrm(this);
        FdemoFrm->setWindowFlags(Qt::Window);
        FGalleryShow = std::make_unique<TSimpleGalleryShow>(*this);
        FdemoFrm->SetShow(FGalleryShow.get());
    }
    // Each click shows the gallery at the canvas size in force now.
    FdemoFrm->ShowGallery(FCanvasWidth, FCanvasHeight);
}

void TMainFrm::btpnl6Click()
{
    const TSection* s = CurrentSection();
    if (s == nullptr || s->Count() == 0)
        return;
    // The block dialog lives for this call only; deletions go back through DeleteFrames.
    TBlockCopyFrm block(this);
    block.FrameBar = ScrollBar1;
    block.OnDeleteFrames = [this](int32_t Start, int32_t Count) { DeleteFrames(Start, Count); };
    block.Setup(11);
    RunDialog(block);
}

void TMainFrm::UpdateFrameScrollRange()
{
    const TSection* s = CurrentSection();
    const int32_t frames = s != nullptr ? s->Count() : 0;
    bitScrollBar1->Min = 0;
    bitScrollBar1->Max = FrameBarMax(frames);
    // The design grid follows the layer's size only while frames exist.
    if (frames > 0 && FCurrentLayer != nullptr)
        FDesign->SetGridSize(FCurrentLayer->Width, FCurrentLayer->Height);
    // The hidden bar shares the visible bar's range so the two positions always mean the same
    // frame.
    ScrollBar1->Min = bitScrollBar1->Min;
    ScrollBar1->Max = bitScrollBar1->Max;
    // Writing the position clamps it into the new range and repaints.
    bitScrollBar1->SetPosition(bitScrollBar1->Position());
    ScrollBar1->SetPosition(ScrollBar1->Position());
    bitScrollBar1->update();
    FDesign->Repaint();
    // With no frame left there is none to name: a caption from before would lie.
    if (frames == 0)
        Label1->clear();
}

void TMainFrm::DeleteFrames(int32_t First, int32_t Count)
{
    TSection* s = CurrentSection();
    if (s == nullptr || s->Count() == 0)
        return;
    // The requested span is clamped to the section's frames, and an empty span deletes nothing.
    const TFrameSpan span = ClampFrameSpan(First, Count, s->Count());
    if (span.Count > 0)
        s->DeleteRange(span.First, span.Count, true);
    // With no frames left the design's bitmaps are cleared, so the last picture does not linger.
    if (s->Count() == 0) {
        FDesign->ClearBitmaps();
        FDesign->Repaint();
    }
    // Label1 briefly shows the bare count left. UpdateFrameScrollRange clears it when the count is
    // zero.
    Label1->setText(QString::number(s->Count()));
    UpdateFrameScrollRange();
    FModified = true;
    FLayoutView->Redraw();
}

void TMainFrm::ScrollToLastFrame() { bitScrollBar1->SetPosition(bitScrollBar1->Max); }

// The range is widened first so the move to the last frame lands on a new frame, and that move
// renders it.
void TMainFrm::FramesImported()
{
    UpdateFrameScrollRange();
    ScrollToLastFrame();
    SetModified();
}

// ------------------------------------------------------------ output page

void TMainFrm::btpnl7Click()
{
    // The show this replaces is asked about as the advanced window's is.
    if (ShowModified() && !AskToSaveShow())
        return;
    // Runs only after any unsaved show has been saved or dismissed; cancelling the question
    // returns earlier.
    std::string name;
    if (!UserPrompts().OpenFile(OpenDialog2, name))
        return;
    OpenProject(name);
}

// Save As runs inside the question, so cancelling the save dialog counts as cancelling.
bool TMainFrm::AskToSaveShow()
{
    return AskToSaveFirst([this] { return SaveSimpleShowAs(); });
}

bool TMainFrm::SaveSimpleShowAs()
{
    // Works on a copy, so SaveDialog1 keeps its own filters and index. With only the project
    // filter, a .vid cannot be chosen here.
    TFileDialogOptions options = SaveDialog1;
    options.Filter = ProjectFileFilter();
    options.FilterIndex = 1;
    std::string name;
    return UserPrompts().SaveFile(options, name) && SaveSimpleShow(name);
}

bool TMainFrm::SaveSimpleShow(const std::string& FileName)
{
    // An EBlockLost with no lost frames goes on to the outer handler and is shown like any other
    // failure.
    try {
        try {
            SaveSimpleProject(FileName);
        } catch (const EBlockLost&) {
            // The question names the lost frames; No leaves them lost and
            // the show unsaved.
            if (FindLostFrames(*FLayers).empty())
                throw;
            // The range is updated whatever the answer, since frames may already have gone. A No
            // returns false with the show unsaved; a Yes saves again, and a second failure goes to
            // the outer handler.
            const bool whole = OfferReplaceLostFrames(*FLayers);
            // Frames added since the file and lost with the store are taken out.
            UpdateFrameScrollRange();
            if (!whole)
                return false;
            SaveSimpleProject(FileName);
        }
    } catch (const std::exception& E) {
        UserPrompts().Show(ExceptionText(E), LangStr(SWarning), TPromptIcon::Error);
        return false;
    }
    return true;
}

void TMainFrm::SaveSimpleProject(const std::string& FileName)
{
    SaveProject(FileName);
    // Runs only after SaveProject returned, so a failed save keeps the kept show, the per-user
    // file and the title.
    FKeptShow.LetGo();
    // The show now lives in the file the user chose; the automatic save
    // would only bring back an older copy. The chosen file may be that very
    // file, under its own name or another that reaches it.
    if (SameFile(FileName, FDefaultProjectPath))
        FDefaultProjectHeld = DefaultProjectVersion();
    else if (!AutosaveTaken())
        DeleteFile(FDefaultProjectPath);
    SetLayoutCaption(FileName);
}

// Kept files are named "<Prefix><time>-<pid>-<n>.zur", so every one starts with the product name
// and a dash.
std::string TMainFrm::KeptShowPrefix() { return std::string(SProductName) + "-"; }

void TMainFrm::BringBackLastShow()
{
    // Shows kept when runs ended with the per-user file another run's come
    // back first, the newest first, one a start; that file waits for a start
    // that finds none.
    const std::vector<std::string> kept =
        TKeptShow::OnOffer(ExtractFilePath(FDefaultProjectPath), KeptShowPrefix());
    // The names come newest first, and the first one this run can take is the only one read.
    for (const std::string& name : kept) {
        // Another run starting beside this one may have taken it.
        if (!FKeptShow.Take(name))
            continue;
        // Unread, neither an older kept show nor the per-user file comes
        // back in its place.
        if (!FKeptShow.Read([this](const std::string& Path, TQXLoadResult& R) { return OpenProject(Path, &R); }))
            return;
        // OpenProject marked the show saved; marking it changed makes it count as unsaved again,
        // since no file of the user's holds it.
        SetModified();
        // The per-user file, the show an orderly close saved, waits for the
        // start that finds no kept show.
        if (const std::string waiting = WaitingShowsText(kept.size() - 1, FileExists(FDefaultProjectPath));
            !waiting.empty())
            UserPrompts().Show(waiting, LangStr(SInfo), TPromptIcon::Information);
        return;
    }
    // The per-user file is tried only when no kept show could be taken.
    if (!FileExists(FDefaultProjectPath))
        return;
    // Taken before the read: a file put in its place meanwhile is not ours.
    const std::string version = DefaultProjectVersion();
    // Unread, it stays where it is, and nothing of this run writes over it.
    if (ReadShowOnOffer([&](TQXLoadResult& R) { return OpenProject(FDefaultProjectPath, &R); }) ==
        TOfferedRead::Opened) {
        // Only a show that opened records the version, so Damaged and KeptOnOffer leave
        // FDefaultProjectHeld as it was.
        FDefaultProjectHeld = version;
        SetModified();
    }
}

void TMainFrm::btpnl11Click()
{
    std::string name;
    if (!UserPrompts().SaveFile(SaveDialog1, name))
        return;
    // Index 2 is the second filter of SaveDialog1, the .vid one. It saves the first visible
    // layer's current section, and does nothing when that section is empty.
    if (SaveDialog1.FilterIndex == 2) {
        TFrameDataLayer* layer = FLayers->GetFirstVisibleLayer();
        TSection* s = layer != nullptr ? layer->GetCurrentSection() : nullptr;
        if (s == nullptr || s->Count() == 0)
            return;
        std::string error;
        if (!SaveVid(name, *FLayers, *layer, error))
            UserPrompts().Show(error, LangStr(SWarning), TPromptIcon::Error);
        return;
    }
    // Any other choice saves the whole project.
    SaveSimpleShow(name);
}

void TMainFrm::SetOutputPlaying(bool Value) { SetPlaying(Timer2, btpnl9, Value); }

void TMainFrm::btpnl8Click()
{
    ShowMovieLayout(*FMovie, FFramePositions);
    // Preview lays out the frame positions, then toggles playback, so a second click stops it.
    SetOutputPlaying(!Timer2->isActive());
    SetViewMaxScale(*FMovie, *FOutputView);
}

void TMainFrm::btpnl9Click() { SetOutputPlaying(!Timer2->isActive()); }

void TMainFrm::btpnl10Click()
{
    // The advanced window's line model is used when there is one; otherwise a private model is
    // made once and kept.
    TLineModel* line = MainHighFrm != nullptr ? &MainHighFrm->LineEditor().Model() : nullptr;
    if (line == nullptr) {
        if (!FOutputLine)
            FOutputLine = std::make_unique<TLineModel>();
        line = FOutputLine.get();
    }
    // The dialog is made once, with whichever line model this first call chose, and reused after
    // that.
    if (FChipOutputFrm == nullptr)
        FChipOutputFrm = new TChipOutputFrm(*line, nullptr, this);
    // Simple mode, the source, the language and the model refresh are set anew on each run.
    FChipOutputFrm->SetSimpleMode(true);
    FChipOutputFrm->SetSimpleSource(FWiring.get(), FCurrentLayer);
    FChipOutputFrm->SetLanguage(LanguageIndex());
    FChipOutputFrm->UpdateFromModel();
    RunDialog(*FChipOutputFrm);
    // An import or an open may replace the wiring before the next output:
    // the dialog keeps no pointer to it meanwhile.
    FChipOutputFrm->SetSimpleSource(nullptr, nullptr);
}

void TMainFrm::BitScrollBar2Change()
{
    OutputPlayStep(BitScrollBar2->Position());
    // The caption is rewritten even when OutputPlayStep stopped playback for want of positions.
    lbl3->setText(Q(Format(LangStr(SFrameInfo), {int64_t(BitScrollBar2->Position())})));
}

void TMainFrm::OutputPlayStep(int32_t Position)
{
    // With no frame positions or a one-position bar, playback stops and the position resets to 0,
    // with no redraw.
    if (FFramePositions.empty() || BitScrollBar2->Max == 0) {
        SetOutputPlaying(false);
        FPlayPosition = 0;
        return;
    }
    FPlayPosition = Position;
    FOutputView->Redraw();
}

// As Timer1Timer, on the output bar.
void TMainFrm::Timer2Timer()
{
    const int32_t next = NextPlayPosition(BitScrollBar2->Position(), BitScrollBar2->Max);
    if (next < 0)
        SetOutputPlaying(false);
    else
        BitScrollBar2->SetPosition(next);
}

// Writing the position back clamps it into the new range.
void TMainFrm::UpdateOutputRange()
{
    const TSection* s = CurrentSection();
    BitScrollBar2->Min = 0;
    BitScrollBar2->Max = FrameBarMax(s != nullptr ? s->Count() : 0);
    BitScrollBar2->SetPosition(BitScrollBar2->Position());
    BitScrollBar2->update();
}

void TMainFrm::ShowMovieLayout(TQxMovie& Movie, TFramePosArray& Positions)
{
    // When laying out fails, the range and the view keep what they had.
    if (!glimora::ShowMovieLayout(Movie, Positions))
        return;
    UpdateOutputRange();
    FOutputView->Redraw();
}

// ---------------------------------------------------------------- project

bool TMainFrm::OpenProject(const std::string& FileName, TQXLoadResult* Refused)
{
    // The file is read once, whole, and held aside: a file that is refused,
    // or cut short while it is read, leaves the show as it was.
    FMovie->FFrameData = FLayers.get();
    // The show is pointed at the window's layers and wiring before the read, so the held read is
    // taken against them.
    FMovie->FControllerSet = FWiring.get();
    // The file object reads with FHoldRead set. Nothing reaches the show until ApplyHeldRead, so a
    // refusal at any point before that leaves the show whole.
    TQXFile file;
    file.FShow = FMovie.get();
    file.FHoldRead = true;
    TQXLoadResult loaded;
    // The line stays up until the show is in place, and closes before
    // anything is told.
    std::optional<TOpenProgress> progress(std::in_place, this, FileName);
    loaded = RunProjectLoad([&](TQXFile& File) { return File.LoadFromFile(FileName); }, file);
    // On failure the progress line closes first. The caller gets the refusal when it asked for it;
    // otherwise it is shown, unless the load was Stopped.
    if (!loaded.Ok()) {
        progress.reset();
        if (Refused != nullptr)
            *Refused = loaded;
        else if (!loaded.Stopped)
            UserPrompts().Show(RefusalText(loaded), LangStr(SWarning), TPromptIcon::Warning);
        return false;
    }
    progress->Placing();
    TReleaseOnce release;
    StopPlayback();
    // The old show is cleared, then the layers and wiring are pointed at again before the held
    // read is applied to them.
    ClearSimpleShow();
    FMovie->FFrameData = FLayers.get();
    FMovie->FControllerSet = FWiring.get();
    file.FShow = FMovie.get();
    file.ApplyHeldRead();
    release.Release();
    // The canvas size is taken straight from the play data rather than through SetCanvasSize,
    // which would drop the frames just read.
    FCanvasWidth = FMovie->PlayData().FCols;
    FCanvasHeight = FMovie->PlayData().FRows;
    FCurrentLayer = FLayers->GetFirstVisibleLayer();
    // A show with no visible layer gets a fresh set with one layer at the canvas size.
    if (FCurrentLayer == nullptr) {
        // A show without a layer still needs one to fill.
        FLayers->Reset();
        FCurrentLayer = FLayers->GetFirstVisibleLayer();
        FCurrentLayer->SetHeight(FCanvasHeight);
        FCurrentLayer->SetWidth(FCanvasWidth);
    }
    // The design grid, labels, output positions, views, tree and frame range are all rebuilt from
    // the show just placed.
    FDesign->SetGridSize(FCanvasWidth, FCanvasHeight);
    BuildLabels();
    ShowMovieLayout(*FMovie, FFramePositions);
    ShowLayout();
    RefreshTree(true);
    UpdateFrameScrollRange();
    SetLayoutCaption(FileName);
    // Marked saved after the caption, so the window counts as holding exactly that file.
    MarkShowSaved();
    // The progress line closes before the skipped-parts warning is shown.
    progress.reset();
    // A show opened without the parts it skipped says which: unsaid, it
    // would pass for the whole show, and a save would write it over the file.
    if (loaded.Status == TQXLoadStatus::LoadedWithSkips)
        UserPrompts().Show(SkippedPartsText(loaded), LangStr(SWarning), TPromptIcon::Warning);
    return true;
}

// --------------------------------------------------------------- keyboard

bool TMainFrm::FormKeyDown(int Key)
{
    // ArrowKeyStep gives 0 for keys it does not move by, and those go on to QWidget.
    const int32_t step = ArrowKeyStep(Key);
    if (step == 0)
        return false;
    // Only the video and output pages have a frame bar to step; the layout page passes the key on.
    TBitScrollBar* bar = lst1->currentIndex() == int(TSimpleStep::Video)    ? bitScrollBar1
                         : lst1->currentIndex() == int(TSimpleStep::Output) ? BitScrollBar2
                                                                            : nullptr;
    if (bar == nullptr)
        return false;
    // The new position is clamped into the bar's range, and setting it runs the bar's change
    // handler, which shows the frame.
    bar->SetPosition(ClampBarPosition(bar->Position(), step, bar->Min, bar->Max));
    return true;
}

// Keys this form does not handle go to the base class.
void TMainFrm::keyPressEvent(QKeyEvent* Event)
{
    if (!FormKeyDown(Event->key()))
        QWidget::keyPressEvent(Event);
}

void TMainFrm::SetLayoutCaption(const std::string& FileName)
{
    FLayoutFileName = FileName;
    // An empty name titles the window with the product name alone; otherwise the path in brackets,
    // as in "[C:/shows/a.zur]".
    setWindowTitle(FileName.empty() ? QString::fromUtf8(SProductName) : Q(Format("[%s]", {FileName})));
    UpdateTitle();
}

// RunModal, when set, runs the dialog in place of exec.
int TMainFrm::RunDialog(QDialog& Dialog)
{
    if (RunModal)
        return RunModal(Dialog);
    return Dialog.exec();
}

}  // namespace glimora
