/*
 * Shows the schedule's records in a six-column table and edits them through the command editor,
 * with TTimeList as the only store: every change goes to FList and UpdateList rebuilds the table
 * from FList.Cells. Add and edit run the editor, which calls AddRec or ReplaceRec before it
 * closes; edit and ReplaceRec both act on SelectedIndex. Save writes into a QD folder beside the
 * chosen name, and open replaces the list only when loading succeeds. Failures are reported
 * through the user prompts.
 */
#include "layout/schedule/TimeListFrm.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QWindow>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "layout/schedule/CommandFrm.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"

namespace glimora {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Starting folder for saving: the desktop, or the home folder when the platform names no desktop
// or it does not exist.
QString DesktopFolder()
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QDir(desktop).exists())
        return QDir::homePath();
    return desktop;
}

}  // namespace

TTimeListFrm::TTimeListFrm(QWidget* Parent) : TCustomFrm(Parent)
{
    setObjectName("TimeListFrm");
    // Wide enough for the six columns without a horizontal scroll bar.
    resize(520, 363);
    // Runs the editor modally by default; the editor adds or replaces the records itself before
    // accepting, so the result code goes unused.
    RunCommandFrm = [](TCommandFrm& Frm) { return Frm.exec(); };

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setColumnCount(6);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setStretchLastSection(false);
    // Lets the Delete key remove the selected rows, through eventFilter.
    StringGrid1->installEventFilter(this);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { EditClick(); });

    auto* buttons = new QHBoxLayout;
    // Each button gets its object name, height and a click handler calling the given member
    // function on this dialog.
    auto add = [&](TBitpanel*& b, const char* name, void (TTimeListFrm::*click)()) {
        b = new TBitpanel(this);
        b->setObjectName(name);
        b->setFixedHeight(25);
        b->OnClick = [this, click](QObject*) { (this->*click)(); };
        buttons->addWidget(b);
    };
    add(btnAdd, "btnAdd", &TTimeListFrm::AddClick);
    add(btnDelete, "btnDelete", &TTimeListFrm::DeleteClick);
    add(btnEdit, "btnEdit", &TTimeListFrm::EditClick);
    add(btnSave, "btnSave", &TTimeListFrm::SaveClick);
    add(btnOpen, "btnOpen", &TTimeListFrm::OpenClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    layout->addLayout(buttons);
    RetranslateUi();
    UpdateList();
}

TTimeListFrm::~TTimeListFrm() = default;

namespace {
QPointer<TTimeListFrm> SharedTimeList;
}  // namespace

TTimeListFrm& TTimeListFrm::Shared(QWidget* Opener)
{
    // QPointer turns null once the dialog is deleted, so a later call makes a new one.
    if (SharedTimeList.isNull()) {
        SharedTimeList = new TTimeListFrm();
        // It lives as long as the run, not as the window that opened it first.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete SharedTimeList.data(); });
    }
    TTimeListFrm& frm = *SharedTimeList;
    frm.SetOpener(Opener);
    // winId makes the native window so that windowHandle is not null; the transient parent keeps
    // the dialog over the opener's window and is set again on every call, since the opener may
    // differ.
    if (Opener != nullptr && Opener->window()->windowHandle() != nullptr) {
        frm.winId();
        frm.windowHandle()->setTransientParent(Opener->window()->windowHandle());
    }
    return frm;
}

void TTimeListFrm::RetranslateUi()
{
    setWindowTitle(tr("播放列表"));
    Cptlbl1->setText(windowTitle());
    StringGrid1->setHorizontalHeaderLabels(
        {tr("序号"), tr("指令类型"), tr("日期/星期"), tr("时间"), tr("文件名字"), tr("亮度")});
    // The columns keep their widths unless a caption in this language needs more.
    static const int widths[6] = {50, 80, 100, 80, 120, 50};
    // sectionSizeHint follows the new captions, so a caption needing more than the set width
    // widens its column and a shorter one keeps the set width.
    for (int c = 0; c < 6; ++c)
        StringGrid1->setColumnWidth(c, std::max(widths[c], StringGrid1->horizontalHeader()->sectionSizeHint(c)));
    btnAdd->SetCaption(tr("添加"));
    btnDelete->SetCaption(tr("删除"));
    btnEdit->SetCaption(tr("编辑"));
    btnSave->SetCaption(tr("保存"));
    btnOpen->SetCaption(tr("打开"));
    // The rows name their kinds and dates in the current language too.
    UpdateList();
}

void TTimeListFrm::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::LanguageChange)
        RetranslateUi();
    TCustomFrm::changeEvent(Event);
}

bool TTimeListFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only Delete on the table is taken and not passed on; every other key and object goes to the
    // base filter.
    if (Watched == StringGrid1 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
        DeleteClick();
        return true;
    }
    return TCustomFrm::eventFilter(Watched, Event);
}

void TTimeListFrm::UpdateList()
{
    // The table is rebuilt from FList each time, so it shows exactly the list's records, numbered
    // from 1.
    StringGrid1->clearContents();
    auto cells = FList.Cells();
    StringGrid1->setRowCount(int(cells.size()));
    for (int r = 0; r < int(cells.size()); ++r)
        for (int c = 0; c < 6; ++c)
            StringGrid1->setItem(r, c, new QTableWidgetItem(Q(cells[size_t(r)][size_t(c)])));
}

void TTimeListFrm::AddRec(const TTimeRec& Rec)
{
    FList.AddRec(Rec);
    UpdateList();
}

void TTimeListFrm::ReplaceRec(const TTimeRec& Rec)
{
    int32_t i = SelectedIndex();
    // With no row selected nothing is replaced; after the rebuild the same row is selected again.
    if (i < 0)
        return;
    FList.ReplaceRec(i, Rec);
    UpdateList();
    StringGrid1->selectRow(i);
}

int32_t TTimeListFrm::SelectedIndex() const
{
    // Prefers the current row when it is among the selected ones, else the first selected row;
    // rows 2 and 5 selected with row 5 current gives 5, no selection gives -1.
    const auto rows = StringGrid1->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    int current = StringGrid1->currentRow();
    for (const QModelIndex& i : rows)
        if (i.row() == current)
            return current;
    return rows.first().row();
}

TCommandFrm& TTimeListFrm::CommandFrm()
{
    // Made once, with this dialog as parent, and kept, so its rows hold their values between
    // openings.
    if (!FCommandFrm)
        FCommandFrm = new TCommandFrm(*this);
    return *FCommandFrm;
}

void TTimeListFrm::AddClick()
{
    TCommandFrm& frm = CommandFrm();
    frm.ResetForAdd();
    RunCommandFrm(frm);
}

void TTimeListFrm::EditClick()
{
    int32_t i = SelectedIndex();
    // A double-click or button press with no selected row within the list does nothing.
    if (i < 0 || i >= FList.Count())
        return;
    TCommandFrm& frm = CommandFrm();
    frm.SetRecord(FList.Records()[size_t(i)]);
    RunCommandFrm(frm);
}

void TTimeListFrm::DeleteClick()
{
    std::vector<int32_t> rows;
    // All selected rows go in one call; DeleteRecs orders them so removing one does not shift the
    // others.
    for (const QModelIndex& i : StringGrid1->selectionModel()->selectedRows())
        rows.push_back(i.row());
    if (rows.empty())
        return;
    FList.DeleteRecs(rows);
    UpdateList();
}

void TTimeListFrm::SaveClick()
{
    TFileDialogOptions o;
    o.Filter = "|*.LST";
    o.InitialDir = S(DesktopFolder());
    o.FileName = "PLAY.LST";
    // The schedule goes into the card's "QD" folder beside the chosen name:
    // the question is about that file, not the one named in the dialog.
    o.AskReplace = false;
    std::string chosen;
    // Cancelling the dialog or declining to replace the QD file ends without writing.
    if (!UserPrompts().SaveFile(o, chosen) || !UserPrompts().ConfirmReplace(TTimeList::SaveTarget(chosen)))
        return;
    // A chosen "/card/PLAY.LST" gives "/card/QD/PLAY.LST".
    const std::string target = TTimeList::SaveTarget(chosen);
    try {
        // A QD folder that cannot be made is told by its own name (or the
        // name of the file in its place): the schedule file is not there.
        ForceSaveFolder(ExtractFilePath(target));
    } catch (const std::exception& e) {
        UserPrompts().Show(ExceptionText(e), S(tr("错误")), TPromptIcon::Error);
        return;
    }
    try {
        // SaveTo makes the folder again and writes to the same target that was confirmed above.
        FList.SaveTo(chosen);
    } catch (const std::exception& e) {
        // The old schedule on the card stays as it was: nothing was replaced.
        UserPrompts().Show(FileErrorText(SCannotWriteFile, target, e), S(tr("错误")), TPromptIcon::Error);
    }
}

void TTimeListFrm::OpenClick()
{
    TFileDialogOptions o;
    o.Filter = "|*.LST";
    std::string chosen;
    if (!UserPrompts().OpenFile(o, chosen))
        return;
    try {
        // LoadFrom assigns the records only after loading returns, so a failure leaves the list
        // and the table as they were.
        FList.LoadFrom(chosen);
    } catch (const std::exception&) {
        UserPrompts().Show(S(tr("无法打开文件")), S(tr("错误")), TPromptIcon::Error);
        return;
    }
    UpdateList();
}

}  // namespace glimora
