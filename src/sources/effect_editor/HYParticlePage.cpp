/*
 * Builds the particle effect's controls on a page and turns their state into particles. Controls()
 * gathers every control into a TParticleControls. GenerateParticles passes that, with the area the
 * editor reports, to FModel, and GenerateAndApply then asks the editor to preview. FTemplateReady
 * is the shared guard: while it is false, change signals from the controls are ignored, so code
 * that fills controls does not regenerate once per control. A template choice overwrites the
 * controls through the template function and then regenerates.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "controls/ControlTypes.h"
#include "effects/transitions/Effect.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/Bitmap32Qt.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "sources/effect_editor/HYParticles.h"

namespace glimora {

namespace {

QString Q(const std::string& Text) { return QString::fromStdString(Text); }
std::string S(const QString& Text) { return Text.toStdString(); }

// A combo's item as the simulation reads it: -1 when the text is typed.
int32_t ItemOf(const QComboBox* Combo)
{
    return Combo->isEditable() ? Combo->findText(Combo->currentText(), Qt::MatchExactly) : Combo->currentIndex();
}

// The reverse of ItemOf: a valid index selects that item, and anything else is written in as text.
void SetItem(QComboBox* Combo, int32_t Index, const std::string& Text)
{
    if (Index >= 0 && Index < Combo->count())
        Combo->setCurrentIndex(Index);
    else
        Combo->setCurrentText(Q(Text));
}

}  // namespace

THYParticlePage::THYParticlePage(QWidget* Page, TActionParams& Params, THYParticleCalls Calls)
    : QObject(Page), FParams(Params), FCalls(std::move(Calls))
{
    BuildControls(Page);
    // FParticleDir is set after the controls are built; btn15Click opens its file dialog there.
    FParticleDir = ProgramDir() + "particle/";
    const std::string picture = FParticleDir + "particle.png";
    if (FileExists(picture)) {
        try {
            LoadParticleImage(picture);
        } catch (const std::exception&) {
            // A damaged default picture draws single pixels, as a missing one does.
        }
    }
    // Applying the first template without regenerating gives every control its starting values.
    // The guard is raised only at the end, so change signals that fire while building are all
    // ignored.
    if (cbbTemplet->currentIndex() < 0)
        cbbTemplet->setCurrentIndex(0);
    ApplyParticleTemplate(false);
    FTemplateReady = true;
}

THYParticlePage::~THYParticlePage() = default;

void THYParticlePage::BuildControls(QWidget* Page)
{
    Page->setFont(DialogFont());
    // Captions keep their source text, to be translated again on a switch.
    auto label = [this](QWidget* Parent, int x, int y, int w, const char* Source = nullptr) {
        auto* l = new QLabel(Parent);
        l->setGeometry(x, y, w, 22);
        FLabels.push_back({l, Source});
        return l;
    };
    // Editable combos regenerate on every edit of their text, fixed ones on a change of selection.
    auto combo = [this](QWidget* Parent, int x, int y, int w, bool Editable) {
        auto* c = new QComboBox(Parent);
        c->setGeometry(x, y, w, 22);
        c->setEditable(Editable);
        if (Editable) {
            c->setInsertPolicy(QComboBox::NoInsert);
            connect(c, &QComboBox::editTextChanged, this, [this] { ControlChange(); });
        } else {
            connect(c, &QComboBox::currentIndexChanged, this, [this] { ControlChange(); });
        }
        return c;
    };
    auto edit = [this](QWidget* Parent, int x, int y, int w) {
        auto* e = new QLineEdit(Parent);
        e->setGeometry(x, y, w, 22);
        connect(e, &QLineEdit::textChanged, this, [this] { ControlChange(); });
        return e;
    };
    // Spin boxes take values from 1 up to Max.
    auto spin = [this](QWidget* Parent, int x, int y, int Max, int Value) {
        auto* s = new QSpinBox(Parent);
        s->setGeometry(x, y, 70, 22);
        s->setRange(1, Max);
        s->setValue(Value);
        connect(s, &QSpinBox::valueChanged, this, [this] { ControlChange(); });
        return s;
    };

    grpStart = new QGroupBox(Page);
    grpStart->setGeometry(6, 4, 185, 78);
    label(grpStart, 10, 20, 20)->setText(QStringLiteral("X"));
    ComboBox1 = combo(grpStart, 30, 20, 140, true);
    label(grpStart, 10, 48, 20)->setText(QStringLiteral("Y"));
    ComboBox2 = combo(grpStart, 30, 48, 140, true);

    grpAcc = new QGroupBox(Page);
    grpAcc->setGeometry(198, 4, 185, 78);
    label(grpAcc, 10, 20, 20)->setText(QStringLiteral("X"));
    edtAccX = edit(grpAcc, 30, 20, 140);
    label(grpAcc, 10, 48, 20)->setText(QStringLiteral("Y"));
    edtAccY = edit(grpAcc, 30, 48, 140);

    grpSpeed = new QGroupBox(Page);
    grpSpeed->setGeometry(6, 88, 377, 78);
    label(grpSpeed, 10, 20, 20)->setText(QStringLiteral("X"));
    ComboBox3 = combo(grpSpeed, 30, 20, 90, true);
    label(grpSpeed, 10, 48, 20)->setText(QStringLiteral("Y"));
    cbb4 = combo(grpSpeed, 30, 48, 90, true);
    label(grpSpeed, 130, 20, 52, QT_TR_NOOP("最小值"));
    edtMinX = edit(grpSpeed, 184, 20, 50);
    label(grpSpeed, 244, 20, 52, QT_TR_NOOP("最大值"));
    edtMaxX = edit(grpSpeed, 298, 20, 50);
    label(grpSpeed, 130, 48, 52, QT_TR_NOOP("最小值"));
    edtMinY = edit(grpSpeed, 184, 48, 50);
    label(grpSpeed, 244, 48, 52, QT_TR_NOOP("最大值"));
    edtMaxY = edit(grpSpeed, 298, 48, 50);

    grpWind = new QGroupBox(Page);
    grpWind->setGeometry(6, 172, 377, 52);
    cbb7 = combo(grpWind, 10, 20, 110, false);
    cbb8 = combo(grpWind, 130, 20, 110, true);
    cbb9 = combo(grpWind, 250, 20, 110, true);
    // These period and force combos stay editable, so other values can be typed besides the listed
    // ones.
    cbb8->addItems({QStringLiteral("3"), QStringLiteral("5")});
    cbb9->addItems({QStringLiteral("20"), QStringLiteral("36")});

    label(Page, 10, 232, 80, QT_TR_NOOP("发射速度  "));
    edtspeed = edit(Page, 92, 232, 80);
    CheckBox1 = new QCheckBox(Page);
    CheckBox1->setGeometry(204, 232, 170, 22);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    label(Page, 10, 262, 80, QT_TR_NOOP("样板"));
    cbbTemplet = new QComboBox(Page);
    cbbTemplet->setGeometry(92, 262, 100, 22);
    cbbTemplet->addItems({tr("下落"), tr("管道"), tr("喷洒")});
    connect(cbbTemplet, &QComboBox::currentIndexChanged, this, [this] { cbbTempletChange(); });
    label(Page, 204, 262, 60, QT_TR_NOOP("帧数 "));
    seFrameCount = spin(Page, 266, 262, 100000, 500);

    label(Page, 10, 292, 80, QT_TR_NOOP("宽度 "));
    se16 = spin(Page, 92, 292, 2000, 16);
    label(Page, 204, 292, 60, QT_TR_NOOP("高度"));
    se17 = spin(Page, 266, 292, 2000, 16);

    img1 = new QLabel(Page);
    img1->setGeometry(10, 324, 64, 64);
    img1->setFrameShape(QFrame::Box);
    img1->setAlignment(Qt::AlignCenter);
    btn15 = new QPushButton(Page);
    btn15->setGeometry(84, 364, 75, 25);
    connect(btn15, &QPushButton::clicked, this, [this] { btn15Click(); });

    btn14 = new QPushButton(Page);
    btn14->setGeometry(140, 404, 75, 25);
    connect(btn14, &QPushButton::clicked, this, [this] { btn14Click(); });
    btn16 = new QPushButton(Page);
    btn16->setGeometry(222, 404, 75, 25);
    btn17 = new QPushButton(Page);
    btn17->setGeometry(304, 404, 75, 25);

    // The combos' items come with their texts.
    for (int i = 0; i < 2; ++i)
        ComboBox1->addItem(QString());
    for (int i = 0; i < 3; ++i)
        ComboBox2->addItem(QString());
    ComboBox3->addItem(QString());
    // The second speed item keeps its untranslated text "sqrt"; only the first is set by
    // Retranslate.
    cbb4->addItems({QString(), QStringLiteral("sqrt")});
    for (int i = 0; i < 4; ++i)
        cbb7->addItem(QString());
    // Retranslate gives the empty items their texts. It runs while FTemplateReady is still false,
    // so no regeneration starts.
    Retranslate();
}

void THYParticlePage::Retranslate()
{
    // The guard is lowered because renaming items in the editable combos can fire their change
    // signals. It is restored afterwards rather than raised, so a call during construction leaves
    // it down.
    const bool ready = FTemplateReady;
    FTemplateReady = false;
    grpStart->setTitle(tr("初始位置"));
    grpAcc->setTitle(tr("加速度"));
    grpSpeed->setTitle(tr("初始速度"));
    grpWind->setTitle(tr("阵风"));
    const QString random = tr("随机");
    ComboBox1->setItemText(0, random);
    ComboBox1->setItemText(1, tr("中间"));
    ComboBox2->setItemText(0, tr("顶上"));
    ComboBox2->setItemText(1, tr("中间"));
    ComboBox2->setItemText(2, tr("底下"));
    ComboBox3->setItemText(0, random);
    cbb4->setItemText(0, random);
    cbb7->setItemText(0, tr("东风"));
    cbb7->setItemText(1, tr("西风"));
    cbb7->setItemText(2, random);
    cbb7->setItemText(3, tr("无"));
    // The templates go by their place, so only their names change.
    cbbTemplet->setItemText(0, tr("下落"));
    cbbTemplet->setItemText(1, tr("管道"));
    cbbTemplet->setItemText(2, tr("喷洒"));
    // Labels made with no source text are skipped, so their fixed captions stay.
    for (const auto& [l, source] : FLabels)
        if (source)
            l->setText(tr(source));
    CheckBox1->setText(tr("随机舞动"));
    btn15->setText(tr("浏览"));
    btn14->setText(tr("预览"));
    btn16->setText(tr("确定"));
    btn17->setText(tr("取消"));
    FTemplateReady = ready;
}

// A snapshot of every control as text or index. Numbers are left as typed, to be converted during
// generation.
TParticleControls THYParticlePage::Controls() const
{
    TParticleControls c;
    c.StartXIndex = ItemOf(ComboBox1);
    c.StartXText = S(ComboBox1->currentText());
    c.StartYIndex = ItemOf(ComboBox2);
    c.StartYText = S(ComboBox2->currentText());
    c.SpeedXIndex = ItemOf(ComboBox3);
    c.SpeedXText = S(ComboBox3->currentText());
    c.SpeedYIndex = ItemOf(cbb4);
    c.SpeedYText = S(cbb4->currentText());
    c.AccX = S(edtAccX->text());
    c.AccY = S(edtAccY->text());
    c.WindDirection = cbb7->currentIndex();
    c.WindPeriod = S(cbb8->currentText());
    c.WindForce = S(cbb9->currentText());
    c.MinX = S(edtMinX->text());
    c.MinY = S(edtMinY->text());
    c.MaxX = S(edtMaxX->text());
    c.MaxY = S(edtMaxY->text());
    c.Speed = S(edtspeed->text());
    c.RandomDance = CheckBox1->isChecked();
    c.FrameCount = seFrameCount->value();
    c.ParticleWidth = se16->value();
    c.ParticleHeight = se17->value();
    return c;
}

void THYParticlePage::SetControls(const TParticleControls& C)
{
    // The guard is saved and lowered so that each control set below fires no regeneration, then
    // restored at the end.
    const bool ready = FTemplateReady;
    FTemplateReady = false;
    SetItem(ComboBox1, C.StartXIndex, C.StartXText);
    SetItem(ComboBox2, C.StartYIndex, C.StartYText);
    SetItem(ComboBox3, C.SpeedXIndex, C.SpeedXText);
    SetItem(cbb4, C.SpeedYIndex, C.SpeedYText);
    edtAccX->setText(Q(C.AccX));
    edtAccY->setText(Q(C.AccY));
    cbb7->setCurrentIndex(C.WindDirection);
    cbb8->setCurrentText(Q(C.WindPeriod));
    cbb9->setCurrentText(Q(C.WindForce));
    edtMinX->setText(Q(C.MinX));
    edtMinY->setText(Q(C.MinY));
    edtMaxX->setText(Q(C.MaxX));
    edtMaxY->setText(Q(C.MaxY));
    edtspeed->setText(Q(C.Speed));
    CheckBox1->setChecked(C.RandomDance);
    seFrameCount->setValue(C.FrameCount);
    se16->setValue(C.ParticleWidth);
    se17->setValue(C.ParticleHeight);
    FTemplateReady = ready;
}

// The template function starts from the current controls and rewrites them for the chosen
// template, so anything it leaves alone keeps its present value. The guard is raised at the end
// even if it was down before.
void THYParticlePage::ApplyParticleTemplate(bool Regenerate)
{
    FTemplateReady = false;
    TParticleControls c = Controls();
    // Qualified with the namespace so it calls the free template function, not this method of the
    // same name.
    glimora::ApplyParticleTemplate(cbbTemplet->currentIndex(), c);
    SetControls(c);
    if (Regenerate)
        GenerateAndApply();
    FTemplateReady = true;
}

void THYParticlePage::GenerateParticles()
{
    // Without the callback the area is an empty rectangle.
    const TRect area = FCalls.ParticleArea ? FCalls.ParticleArea() : TRect{};
    FModel.GenerateParticles(Controls(), area, FParams);
}

// Only a conversion error from unreadable control text is caught and shown; the preview is then
// skipped and false returned. Other exceptions pass to the caller.
bool THYParticlePage::GenerateAndApply()
{
    try {
        GenerateParticles();
    } catch (const EConvertError& e) {
        UserPrompts().Show(ExceptionText(e), LangStr(SError), TPromptIcon::Error);
        return false;
    }
    if (FCalls.ApplyEffect)
        FCalls.ApplyEffect(false);
    return true;
}

void THYParticlePage::ControlChange()
{
    if (!FTemplateReady)
        return;
    // The editor is told the particles changed only when generation succeeded.
    if (GenerateAndApply() && FCalls.ParticlesChanged)
        FCalls.ParticlesChanged();
}

// The clicked signal fires only on user clicks, so SetControls changing the box does not land
// here.
void THYParticlePage::CheckBox1Click()
{
    if (FTemplateReady)
        GenerateAndApply();
}

// Template changes made while the guard is down (such as by Retranslate or SetControls) apply
// nothing.
void THYParticlePage::cbbTempletChange()
{
    if (FTemplateReady)
        ApplyParticleTemplate(true);
}

void THYParticlePage::btn14Click() { GenerateAndApply(); }

void THYParticlePage::btn15Click()
{
    TFileDialogOptions options;
    options.Filter = "png, bmp, jpg, gif|*.png;*.bmp;*.jpg;*.jpeg;*.gif";
    options.InitialDir = FParticleDir;
    std::string fileName;
    if (!UserPrompts().OpenFile(options, fileName))
        return;
    try {
        LoadParticleImage(fileName);
    } catch (const std::exception& e) {
        UserPrompts().Show(ExceptionText(e), LangStr(SError), TPromptIcon::Error);
        return;
    }
    // Regenerates only after a successful load; a failed one keeps the previous picture and
    // particle file.
    GenerateAndApply();
}

void THYParticlePage::LoadParticleImage(const std::string& FileName)
{
    TBitmap32 picture;
    // Judged as the particle effect judges it, so what is shown here is the
    // picture the frames are made of (a ".png" inside the name makes no PNG).
    if (IsPngFileName(FileName)) {
        bool hasAlpha = false;
        LoadPngToBitmap32(picture, FileName, hasAlpha);
        // Seen against the black of unlit lamps.
        for (int32_t y = 0; y < picture.Height(); ++y) {
            TColor32* row = picture.ScanLine(y);
            for (int32_t x = 0; x < picture.Width(); ++x) {
                const uint32_t a = row[x] >> 24;
                auto mix = [a](uint32_t c) { return (c * a + 127) / 255; };
                row[x] = 0xFF000000u | mix((row[x] >> 16) & 0xFF) << 16 | mix((row[x] >> 8) & 0xFF) << 8 |
                         mix(row[x] & 0xFF);
            }
        }
    } else {
        LoadPictureFile(picture, FileName);
    }
    // copy() gives the shown image its own pixels, apart from picture, which ends with this
    // function.
    const QImage shown = AsQImage(picture).copy();
    // Scaled into the label less its 1-pixel frame on each side, keeping the picture's shape.
    img1->setPixmap(QPixmap::fromImage(shown.scaled(img1->size() - QSize(2, 2), Qt::KeepAspectRatio)));
    // Set only after the picture has loaded, so a failed load leaves the previous particle file in
    // FParams.
    FParams.ParticleFile = FileName;
}

void THYParticlePage::UpdateLanguage(bool OnFirstPage)
{
    Retranslate();
    // On the first page only the texts change. Otherwise the chosen template is applied again with
    // the new texts, and the particles are regenerated.
    if (OnFirstPage)
        return;
    if (cbbTemplet->currentIndex() < 0)
        cbbTemplet->setCurrentIndex(0);
    ApplyParticleTemplate(true);
}

}  // namespace glimora
