/*
 * Picks a frame range for one block operation and runs it on OK. The dialog has two rows, start
 * and end, each with a 1-based spin box and a slider that mirror each other, and every edit moves
 * the editor's frame bar to that frame. The caller sets FrameBar, Generator and the delete
 * callbacks, then calls Setup with a mode. Setup reads the range from the bar and uses kModes to
 * set the title and to choose the short or tall form. BtnOKClick turns the range into a 0-based
 * start and count for RunOperation, which sends modes 11 and 12 to the host callbacks and the
 * other modes to Generator.
 */
#include "sources/pattern_editor/BlockCopyUnit.h"

#include <QSignalBlocker>

#include "controls/BitScrollBar.h"
#include "controls/ControlTypes.h"
#include "platform/MessageStrings.h"
#include "platform/UserPrompts.h"
#include "sources/pattern_editor/NewFrameModel.h"

namespace glimora {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// One operation mode of the dialog: its caption, the caption of the check
// box (none when hidden) and whether the form shows that row.
struct TBlockMode {
    int32_t Mode;
    TLangString Caption;
    // The check box caption. It is null when the mode hides the row and keeps the short form.
    const TLangString* Check;
};

// Named captions that kModes can point at. A ticked box selects the repeated copy or the spaced
// deletion, with se1 as N.
const TLangString kRepeat = SFrameCopyCount;
const TLangString kSpacing = SFrameDelCount;

// A mode missing from this table keeps the current title and the short form.
const TBlockMode kModes[] = {
    {7, SFrameCopy, &kRepeat},       {8, SFrameCut, nullptr},          {9, SframeDel, &kSpacing},
    {11, SframeDel, nullptr},        {12, SframeDel, &kSpacing},       {13, SFrameCopyBlock, &kRepeat},
    {14, SFrameCutBlock, nullptr},   {15, SframeDelBlock, nullptr},    {16, SFrameMask, nullptr},
};

// Linear search; returns null for a mode not in kModes.
const TBlockMode* FindMode(int32_t Mode)
{
    for (const TBlockMode& m : kModes)
        if (m.Mode == Mode)
            return &m;
    return nullptr;
}

}  // namespace

TBlockCopyFrm::TBlockCopyFrm(QWidget* Parent) : TLangForm(Parent)
{
    setObjectName(QStringLiteral("BlockCopyFrm"));
    setWindowTitle(tr("块复制"));
    setFont(DialogFont());

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(8, 6, 384, 118);
    // Builds one row at height Y inside the group box: caption, spin box, jump button and slider.
    auto row = [this](int32_t Y, QLabel*& Label, QSpinBox*& Spin, QPushButton*& Button, QSlider*& Track) {
        Label = new QLabel(GroupBox1);
        Label->setGeometry(10, Y, 62, 24);
        Spin = new QSpinBox(GroupBox1);
        Spin->setGeometry(74, Y, 78, 24);
        Button = new QPushButton(GroupBox1);
        Button->setGeometry(158, Y, 64, 26);
        Track = new QSlider(Qt::Horizontal, GroupBox1);
        Track->setGeometry(230, Y, 144, 26);
    };
    row(22, Label1, SpinEdit1, Button1, trckbr1);
    row(70, Label2, SpinEdit2, Button2, trckbr2);

    BtnOK = new QPushButton(this);
    BtnOK->setGeometry(212, 136, 84, 28);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setGeometry(304, 136, 84, 28);

    // Below the short form's edge: only the tall form shows this row.
    chk1 = new QCheckBox(this);
    // se1, ranging from 0 to 10000, is the N passed to the repeated and spaced operations.
    chk1->setGeometry(18, 186, 200, 26);
    se1 = new QSpinBox(this);
    se1->setGeometry(224, 186, 90, 24);
    se1->setRange(0, 10000);
    se1->setValue(1);

    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { SpinEdit1Change(); });
    connect(SpinEdit2, &QSpinBox::valueChanged, this, [this] { SpinEdit2Change(); });
    connect(trckbr1, &QSlider::valueChanged, this, [this] { trckbr1Change(); });
    connect(trckbr2, &QSlider::valueChanged, this, [this] { trckbr2Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    // The form starts short; Setup sets its final height for the mode.
    setFixedSize(400, ShortHeight);
}

void TBlockCopyFrm::Setup(int32_t AMode)
{
    // The bar's 0-based Min, Max and Position are shown 1-based. For example, Min 0, Max 9 and
    // Position 4 give the range 1..10 with value 5. A Max below Min falls back to Min, so the
    // range is never empty. Without a FrameBar every value is 1.
    const int32_t first = FrameBar ? FrameBar->Min + 1 : 1;
    const int32_t last = FrameBar ? std::max(FrameBar->Max, FrameBar->Min) + 1 : 1;
    const int32_t current = FrameBar ? FrameBar->Position() + 1 : 1;
    for (QSpinBox* s : {SpinEdit1, SpinEdit2}) {
        // Blocked so that setting the starting values fires no handler and leaves the frame bar
        // where it is.
        const QSignalBlocker quiet(s);
        s->setRange(first, last);
        s->setValue(current);
    }
    for (QSlider* t : {trckbr1, trckbr2}) {
        const QSignalBlocker quiet(t);
        t->setRange(first, last);
        t->setValue(current);
    }
    FMode = AMode;
    Label1->setText(Q(LangStr(SStartFrame)));
    Label2->setText(Q(LangStr(SEndFrame)));
    Button1->setText(Q(LangStr(SFirstFrame)));
    Button2->setText(Q(LangStr(SLastFrame)));
    BtnOK->setText(Q(LangStr(SOK)));
    BtnCancel->setText(Q(LangStr(SCancel)));
    int32_t height = ShortHeight;
    chk1->setVisible(false);
    if (const TBlockMode* m = FindMode(AMode)) {
        setWindowTitle(Q(LangStr(m->Caption)));
        if (m->Check) {
            chk1->setText(Q(LangStr(*m->Check)));
            chk1->setVisible(true);
            height = TallHeight;
        }
    }
    // Only the height changes with the mode; the width stays as built.
    setFixedSize(width(), height);
}

void TBlockCopyFrm::ShowFrame(int32_t Number)
{
    // Converts the 1-based number back to the bar's 0-based position.
    if (FrameBar)
        FrameBar->SetPosition(Number - 1);
}

void TBlockCopyFrm::SpinEdit1Change()
{
    ShowFrame(SpinEdit1->value());
    // Blocked so the mirrored value does not run trckbr1Change and move the frame bar a second
    // time.
    const QSignalBlocker quiet(trckbr1);
    trckbr1->setValue(SpinEdit1->value());
}

void TBlockCopyFrm::SpinEdit2Change()
{
    ShowFrame(SpinEdit2->value());
    const QSignalBlocker quiet(trckbr2);
    trckbr2->setValue(SpinEdit2->value());
}

void TBlockCopyFrm::trckbr1Change()
{
    ShowFrame(trckbr1->value());
    const QSignalBlocker quiet(SpinEdit1);
    SpinEdit1->setValue(trckbr1->value());
}

void TBlockCopyFrm::trckbr2Change()
{
    ShowFrame(trckbr2->value());
    const QSignalBlocker quiet(SpinEdit2);
    SpinEdit2->setValue(trckbr2->value());
}

void TBlockCopyFrm::Button1Click()
{
    // Not blocked: the spin box's handler moves the frame bar and mirrors the value to the slider.
    SpinEdit1->setValue(FrameBar ? FrameBar->Min + 1 : SpinEdit1->minimum());
    trckbr1->setValue(trckbr1->minimum());
}

void TBlockCopyFrm::Button2Click()
{
    SpinEdit2->setValue(FrameBar ? FrameBar->Max + 1 : SpinEdit2->maximum());
    trckbr2->setValue(trckbr2->maximum());
}

void TBlockCopyFrm::BtnOKClick()
{
    // A start equal to the end is allowed, which selects a single frame.
    if (SpinEdit1->value() > SpinEdit2->value()) {
        UserPrompts().MessageBox(LangStr(SStartEndError), LangStr(SWarning), TPromptButtons::Ok,
                                 TPromptIcon::Warning);
        return;
    }
    // For example, spin values 5 and 8 give start 4 and count 8 - 4 = 4, covering 0-based frames
    // 4..7.
    const int32_t start = SpinEdit1->value() - 1;
    RunOperation(start, SpinEdit2->value() - start, se1->value(), chk1->isChecked());
    accept();
}

void TBlockCopyFrm::RunOperation(int32_t Start, int32_t Count, int32_t N, bool Checked)
{
    // These modes return before Generator is read, so they work without it. A callback that is
    // unset does nothing.
    if (FMode == 11 || (FMode == 12 && !Checked)) {
        if (OnDeleteFrames)
            OnDeleteFrames(Start, Count);
        return;
    }
    if (FMode == 12) {
        if (OnDeleteFramesSpaced)
            OnDeleteFramesSpaced(Start, Count, N);
        return;
    }
    TFrameCreateModel* g = Generator;
    // Without a Generator nothing runs, but BtnOKClick still accepts the dialog.
    if (g == nullptr)
        return;
    switch (FMode) {
    case 7:
        // A ticked box chooses the repeated variant, with N taken from se1.
        Checked ? g->CopyFramesRepeated(Start, Count, N) : g->CopyFrames(Start, Count);
        break;
    case 8:
        g->CutFrames(Start, Count);
        break;
    case 9:
        Checked ? g->DeleteFramesSpaced(Start, Count, N) : g->DeleteFrames(Start, Count);
        break;
    case 13:
        Checked ? g->CopyRegionRepeated(Start, Count, N) : g->CopyRegion(Start, Count);
        break;
    case 14:
        g->CutRegion(Start, Count);
        break;
    case 15:
        g->DeleteRegion(Start, Count);
        break;
    case 16:
        g->ApplyMask(Start, Count);
        break;
    default:
        break;
    }
}

}  // namespace glimora
