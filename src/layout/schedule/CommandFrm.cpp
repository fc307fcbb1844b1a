/*
 * Builds the play-command editor's widgets and moves their values to and from TCommandModel, which
 * holds the current record and whether the editor adds or edits. TTimeListFrm calls ResetForAdd or
 * SetRecord and then runs the dialog. SetRecord fills the widgets from the record through the
 * model's ShowRecord, while ResetForAdd builds the record from the widgets. On OK, ReadInput turns
 * the seven rows into a TCommandInput and the model's Confirm either names a problem, which is
 * shown while the editor stays open, or returns records that go back to the list as one
 * replacement or as additions.
 */
#include "layout/schedule/CommandFrm.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "layout/schedule/TimeListFrm.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

constexpr int RowHeight = 24;
// Object names for row r at index r; Row gives each row widget its name as it is made.
const char* const TimeNames[CommandRowCount] = {"dtp2", "dtp3", "dtp4", "dtp5", "dtp6", "dtp7", "dtp8"};
const char* const DateNames[CommandRowCount] = {"dtp11", "dtp12", "dtp13", "dtp14", "dtp15", "dtp16", "dtp17"};
const char* const EditNames[CommandRowCount] = {"edt1", "edt2", "edt3", "edt4", "edt5", "edt6", "edt7"};
const char* const BrowseNames[CommandRowCount] = {"btn1", "btn4", "btn5", "btn6", "btn7", "btn8", "btn9"};
const char* const DayNames[CommandRowCount] = {"chk1", "chk2", "chk3", "chk4", "chk5", "chk6", "chk7"};

// Every column is a group box of seven rows of the same height, so a row's
// date, weekday, time and file line up across the groups.
QVBoxLayout* Column(QGroupBox* Box)
{
    auto* l = new QVBoxLayout(Box);
    l->setSpacing(4);
    l->setContentsMargins(6, 6, 6, 6);
    return l;
}

// Names the widget and fixes its height to RowHeight, then returns it, so making, naming and
// storing a row widget fit in one expression.
template <class W>
W* Row(W* Widget, const char* Name)
{
    Widget->setObjectName(Name);
    Widget->setFixedHeight(RowHeight);
    return Widget;
}

}  // namespace

// The list dialog is the editor's parent and is kept by reference, so OK can hand records back to
// it.
TCommandFrm::TCommandFrm(TTimeListFrm& List) : TCustomFrm(&List), FList(List)
{
    setObjectName("CommandFrm");
    setModal(true);

    rb1 = new QRadioButton(this);
    rb1->setObjectName("rb1");
    rb2 = new QRadioButton(this);
    rb2->setObjectName("rb2");
    rb3 = new QRadioButton(this);
    rb3->setObjectName("rb3");
    // rb1 is checked before the toggled connections exist, so no ShowKind runs here; the call at
    // the end of the constructor sets the first view.
    rb1->setChecked(true);
    for (QRadioButton* rb : {rb1, rb2, rb3})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            // An exclusive switch emits toggled for the button losing the check and for the one
            // gaining it; only the gain acts, so ShowKind runs once per switch.
            if (On)
                ShowKind(Kind());
        });

    lblBrightness = new QLabel(this);
    trckbr1 = new QSlider(Qt::Horizontal, this);
    trckbr1->setObjectName("trckbr1");
    trckbr1->setRange(0, 100);
    trckbr1->setValue(100);
    // The row of kinds and their captions must not squeeze it out of reach.
    trckbr1->setMinimumWidth(100);
    // Starts at "100" by hand, because the slider was set to 100 before the valueChanged
    // connection below existed.
    lbl7 = new QLabel("100", this);
    lbl7->setObjectName("lbl7");
    lbl7->setMinimumWidth(28);
    connect(trckbr1, &QSlider::valueChanged, this, [this](int v) { lbl7->setText(QString::number(v)); });

    grpDate = new QGroupBox(this);
    grpDate->setObjectName("grpDate");
    grpWeek = new QGroupBox(this);
    grpWeek->setObjectName("grpWeek");
    // grpTime and grpFile are not kept as members: RetranslateUi finds them by these object names,
    // so the names must stay as they are.
    auto* grpTime = new QGroupBox(this);
    grpTime->setObjectName("grpTime");
    auto* grpFile = new QGroupBox(this);
    grpFile->setObjectName("grpFile");
    QVBoxLayout* dateCol = Column(grpDate);
    QVBoxLayout* weekCol = Column(grpWeek);
    QVBoxLayout* timeCol = Column(grpTime);
    QVBoxLayout* fileCol = Column(grpFile);
    for (int r = 0; r < CommandRowCount; ++r) {
        DateEdits[size_t(r)] = Row(new QDateEdit(grpDate), DateNames[r]);
        DateEdits[size_t(r)]->setDisplayFormat("MM-dd");
        dateCol->addWidget(DateEdits[size_t(r)]);

        DayBoxes[size_t(r)] = Row(new QCheckBox(grpWeek), DayNames[r]);
        weekCol->addWidget(DayBoxes[size_t(r)]);

        TimeEdits[size_t(r)] = Row(new QTimeEdit(grpTime), TimeNames[r]);
        TimeEdits[size_t(r)]->setDisplayFormat("HH:mm");
        timeCol->addWidget(TimeEdits[size_t(r)]);

        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        FileEdits[size_t(r)] = Row(new QLineEdit(grpFile), EditNames[r]);
        FileEdits[size_t(r)]->setMinimumWidth(110);
        BrowseButtons[size_t(r)] = Row(new QPushButton("...", grpFile), BrowseNames[r]);
        BrowseButtons[size_t(r)]->setFixedWidth(28);
        // Keeps the browse buttons from becoming the dialog's default button, which Enter would
        // otherwise press.
        BrowseButtons[size_t(r)]->setAutoDefault(false);
        BrowseButtons[size_t(r)]->setProperty("tag", r);
        // The row index is captured by value, so each button opens the file dialog for its own
        // row's name edit.
        connect(BrowseButtons[size_t(r)], &QPushButton::clicked, this, [this, r] { BrowseClick(r); });
        line->addWidget(FileEdits[size_t(r)]);
        line->addWidget(BrowseButtons[size_t(r)]);
        fileCol->addLayout(line);
    }
    // The two "same" boxes add an eighth row under the time and file columns; the stretches on the
    // date and weekday columns keep their seven rows at the top, level with the rows of the other
    // two.
    chk8 = Row(new QCheckBox(grpTime), "chk8");
    timeCol->addWidget(chk8);
    chk9 = Row(new QCheckBox(grpFile), "chk9");
    fileCol->addWidget(chk9);
    dateCol->addStretch();
    weekCol->addStretch();
    connect(chk8, &QCheckBox::clicked, this, &TCommandFrm::chk8Click);
    connect(chk9, &QCheckBox::clicked, this, &TCommandFrm::chk9Click);

    btnOK = new TBitpanel(this);
    btnOK->setObjectName("btnOK");
    btnOK->setFixedSize(80, 25);
    btnOK->OnClick = [this](QObject*) { OKClick(); };
    btnCancel = new TBitpanel(this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setFixedSize(80, 25);
    btnCancel->OnClick = [this](QObject*) { reject(); };

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(rb1);
    kinds->addWidget(rb2);
    kinds->addWidget(rb3);
    kinds->addSpacing(16);
    kinds->addWidget(lblBrightness);
    kinds->addWidget(trckbr1, 1);
    kinds->addWidget(lbl7);

    auto* columns = new QHBoxLayout;
    columns->addWidget(grpDate);
    columns->addWidget(grpWeek);
    columns->addWidget(grpTime);
    columns->addWidget(grpFile, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(kinds);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // Pickers start at today and now, not at a date of their own.
    const QDateTime now = QDateTime::currentDateTime();
    for (int r = 0; r < CommandRowCount; ++r) {
        DateEdits[size_t(r)]->setDate(now.date());
        TimeEdits[size_t(r)]->setTime(now.time());
    }
    RetranslateUi();
    // First view: the date column shown, the weekday column hidden and its boxes disabled.
    ShowKind(tkDate);
}

// Runs once from the constructor and again on each language change; every caption goes through tr,
// so it follows the installed translation.
void TCommandFrm::RetranslateUi()
{
    setWindowTitle(tr("播放指令"));
    Cptlbl1->setText(windowTitle());
    rb1->setText(tr("日期指令"));
    rb2->setText(tr("星期指令"));
    rb3->setText(tr("时间指令"));
    lblBrightness->setText(tr("亮度"));
    grpDate->setTitle(tr("日期"));
    grpWeek->setTitle(tr("星期"));
    findChild<QGroupBox*>("grpTime")->setTitle(tr("时间"));
    findChild<QGroupBox*>("grpFile")->setTitle(tr("文件名字"));
    // The captions run Monday to Sunday, matching DayBoxes and the model, where the last row
    // stands for Sunday.
    const QString days[CommandRowCount] = {tr("星期一"), tr("星期二"), tr("星期三"), tr("星期四"),
                                           tr("星期五"), tr("星期六"), tr("星期日")};
    for (int r = 0; r < CommandRowCount; ++r)
        DayBoxes[size_t(r)]->setText(days[r]);
    chk8->setText(tr("相同"));
    chk9->setText(tr("相同"));
    btnOK->SetCaption(tr("确定"));
    btnCancel->SetCaption(tr("取消"));
}

// A language change reaches every window, so the editor follows the user's
// language without the shell knowing it exists.
void TCommandFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    TCustomFrm::changeEvent(Event);
}

// rb2 gives weekday, rb3 time, and anything else, rb1 included, date.
int32_t TCommandFrm::Kind() const { return rb2->isChecked() ? tkWeekday : rb3->isChecked() ? tkTime : tkDate; }

void TCommandFrm::ShowKind(int32_t Kind)
{
    // Date kind shows only the date column, weekday kind only the weekday column, time kind
    // neither; outside weekday kind the day boxes keep their ticks but cannot be changed.
    grpDate->setVisible(Kind == tkDate);
    grpWeek->setVisible(Kind == tkWeekday);
    for (QCheckBox* b : DayBoxes)
        b->setEnabled(Kind == tkWeekday);
}

TCommandInput TCommandFrm::ReadInput() const
{
    // Copies every control into a TCommandInput and changes nothing; all seven rows are read
    // whatever the kind, and the model decides which rows count. The slider's 0 to 100 fits the
    // brightness byte.
    TCommandInput in;
    in.Kind = Kind();
    in.Brightness = uint8_t(trckbr1->value());
    for (int r = 0; r < CommandRowCount; ++r) {
        TCommandRow& row = in.Rows[size_t(r)];
        QDate d = DateEdits[size_t(r)]->date();
        QTime t = TimeEdits[size_t(r)]->time();
        row.Month = uint8_t(d.month());
        row.Day = uint8_t(d.day());
        row.Hour = uint8_t(t.hour());
        row.Minute = uint8_t(t.minute());
        row.FileName = FileEdits[size_t(r)]->text().toStdString();
        in.Weekdays[size_t(r)] = DayBoxes[size_t(r)]->isChecked();
    }
    return in;
}

void TCommandFrm::ResetForAdd()
{
    // Resets only the kind, row 0's date, time and name, the brightness and the day ticks; rows 1
    // to 6 keep the dates, times and names they showed. The model then builds its record from
    // these controls and leaves edit mode.
    rb1->setChecked(true);
    ShowKind(tkDate);
    const QDateTime now = QDateTime::currentDateTime();
    DateEdits[0]->setDate(now.date());
    TimeEdits[0]->setTime(now.time());
    FileEdits[0]->clear();
    trckbr1->setValue(100);
    for (QCheckBox* b : DayBoxes)
        b->setChecked(false);
    FModel.ResetForAdd(ReadInput());
}

void TCommandFrm::SetRecord(const TTimeRec& Rec)
{
    // The model takes the record first, and ShowRecord writes it over what ReadInput read, so rows
    // 1 to 6 keep their dates and times but lose their names; the widgets below are set from that
    // result.
    FModel.SetRecord(Rec);
    TCommandInput in = ReadInput();
    FModel.ShowRecord(in);
    (in.Kind == tkDate ? rb1 : in.Kind == tkWeekday ? rb2 : rb3)->setChecked(true);
    ShowKind(in.Kind);
    const TCommandRow& row = in.Rows[0];
    const QDateTime now = QDateTime::currentDateTime();
    // A damaged record may hold a day or time that does not exist; the
    // picker then keeps what it showed.
    if (in.Kind == tkDate)
        if (QDate d(now.date().year(), row.Month, row.Day); d.isValid())
            DateEdits[0]->setDate(d);
    if (in.Kind == tkWeekday)
        for (int r = 0; r < CommandRowCount; ++r)
            DayBoxes[size_t(r)]->setChecked(in.Weekdays[size_t(r)]);
    // Seconds come from the clock, since the record holds none and the picker shows hours and
    // minutes only; an hour above 23 or a minute above 59 fails isValid.
    if (QTime t(row.Hour, row.Minute, now.time().second()); t.isValid())
        TimeEdits[0]->setTime(t);
    for (int r = 0; r < CommandRowCount; ++r)
        FileEdits[size_t(r)]->setText(QString::fromStdString(in.Rows[size_t(r)].FileName));
    // QSlider clamps a stored brightness above 100 into its range.
    trckbr1->setValue(in.Brightness);
}

void TCommandFrm::BrowseClick(int32_t Row)
{
    TFileDialogOptions o;
    // A cancelled dialog leaves the row's name as it was. The path is cut to its file name and its
    // last four characters dropped, so "song.dat" becomes "song", the form FileName keeps.
    o.Filter = FileTypeFilter(SSdFiles, "dat");
    std::string chosen;
    if (!UserPrompts().OpenFile(o, chosen))
        return;
    QString name = QString::fromStdString(ExtractFileName(chosen));
    name.chop(4);  // ".dat"
    FileEdits[size_t(Row)]->setText(name);
}

void TCommandFrm::chk8Click()
{
    // Ticking copies row 0's time into all seven rows once; unticking, or a later change to row 0,
    // changes no other row.
    if (chk8->isChecked())
        for (QTimeEdit* t : TimeEdits)
            t->setTime(TimeEdits[0]->time());
}

void TCommandFrm::chk9Click()
{
    // Ticking copies row 0's name into all seven rows once; later changes to row 0 are not copied.
    if (chk9->isChecked())
        for (QLineEdit* e : FileEdits)
            e->setText(FileEdits[0]->text());
}

void TCommandFrm::OKClick()
{
    // The model checks names only in add mode; on a problem a warning is shown and the return
    // keeps the editor open with what was typed.
    TCommandOutcome out = FModel.Confirm(ReadInput());
    switch (out.Problem) {
    case TCommandProblem::NoFileName:
        UserPrompts().Show(tr("无文件名").toStdString(), tr("警告").toStdString(), TPromptIcon::Warning);
        return;
    case TCommandProblem::NameTooLong:
        // MaxLength is the name limit for the current kind, filled by Confirm only when a problem
        // is found.
        UserPrompts().Show(tr("文件名长度大于 %1").arg(out.MaxLength).toStdString(), tr("警告").toStdString(),
                           TPromptIcon::Warning);
        return;
    case TCommandProblem::None: break;
    }
    // Edit mode sends its one record to the list's selected row; add mode appends the records in
    // row order, the list redrawing after each.
    if (out.Replace)
        FList.ReplaceRec(out.Records.front());
    else
        for (const TTimeRec& r : out.Records)
            FList.AddRec(r);
    // Accepted only after the list holds the records, so exec returns with the change already
    // made.
    accept();
}

}  // namespace glimora
