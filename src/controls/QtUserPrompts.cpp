#include "controls/QtUserPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <algorithm>

#include "controls/ControlTypes.h"
#include "controls/CustomForms.h"
#include "platform/MessageStrings.h"

namespace glimora {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QWidget* DialogParent() { return QApplication::activeWindow(); }

// The file list in the program's language: Qt sizes and dates the files in
// the system's locale, and its catalog may hold the word for a folder only
// under the context of an older Qt.
class TFileListInLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (Role == Qt::DisplayRole && files != nullptr && Index.isValid()) {
            const QModelIndex source = mapToSource(Index);
            if (Index.column() == SizeColumn && !files->isDir(source)) {
                // Qt's Traditional Chinese catalog leaves a size in bytes in English.
                const qint64 size = files->size(source);
                return size < 1024 ? QCoreApplication::translate("glimora::TQtUserPrompts", "%1 字节").arg(size)
                                   : QLocale().formattedDataSize(size);
            }
            if (Index.column() == DateColumn) {
                // The date in the language's own short form; the time by the
                // clock alone, as some languages' short time has a day-period
                // field the toolkit prints as a bare letter.
                const QDateTime modified = files->lastModified(source);
                return QLocale().toString(modified.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       modified.time().toString(QStringLiteral("HH:mm"));
            }
            if (Index.column() == TypeColumn && files->isDir(source)) {
                const char* folder = "Folder";
                const QString qt = QCoreApplication::translate("QAbstractFileIconProvider", folder, "All other platforms");
                return qt != QLatin1String(folder) ? qt : QString::fromStdString(LangStr(SFolderKind));
            }
        }
        return QIdentityProxyModel::data(Index, Role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int SizeColumn = 1;
    static constexpr int TypeColumn = 2;
    static constexpr int DateColumn = 3;
};

// Qt sizes the file list's columns for English dates and sizes, and its
// type box for a short label: a Chinese date or size, and a label with many
// patterns, would be cut whatever the dialog's width. The columns follow what
// they show; the box is as wide as its longest label, as far as the screen
// leaves room beside the box's caption and buttons.
void FitFileDialogToTexts(QFileDialog& dlg)
{
    if (auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    auto* types = dlg.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (types == nullptr)
        return;
    int widest = 0;
    for (int i = 0; i < types->count(); ++i)
        widest = std::max(widest, types->fontMetrics().horizontalAdvance(types->itemText(i)));
    QStyleOptionComboBox box;
    box.initFrom(types);
    const int wanted = types->style()
                           ->sizeFromContents(QStyle::CT_ComboBox, &box, QSize(widest, types->fontMetrics().height()), types)
                           .width();
    const QScreen* screen = dlg.screen() != nullptr ? dlg.screen() : QGuiApplication::primaryScreen();
    const int room = screen != nullptr ? screen->availableGeometry().width() * 3 / 4 : wanted;
    types->setMinimumWidth(std::min(wanted, room));
}

void SetUpFileDialog(QFileDialog& dlg, const TFileDialogOptions& Options)
{
    // A desktop's own dialog would speak the desktop's language, not the
    // one chosen in the program.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setProxyModel(new TFileListInLanguage(&dlg));
    // Qt matches the names typed in the name field against the list's
    // selection by the file model's own entries, which with the list in
    // the program's language are not the list's: each key would turn the
    // names selected before off, and several quoted names would hand over
    // only some. Clearing the selection before Qt looks lets it select
    // exactly the names typed.
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* list = dlg.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (name != nullptr && list != nullptr)
        QObject::connect(name, &QLineEdit::textEdited, list, [list] {
            if (list->selectionModel() != nullptr)
                list->selectionModel()->clearSelection();
        });
    if (!Options.Title.empty())
        dlg.setWindowTitle(Q(Options.Title));
    QStringList filters = QtNameFilters(Options.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        int index = Options.FilterIndex - 1;
        if (index >= 0 && index < filters.size())
            dlg.selectNameFilter(filters[index]);
    }
    if (!Options.InitialDir.empty())
        dlg.setDirectory(Q(Options.InitialDir));
    if (!Options.FileName.empty())
        dlg.selectFile(Q(Options.FileName));
    FitFileDialogToTexts(dlg);
}

void ReadBackFilter(const QFileDialog& dlg, TFileDialogOptions& Options)
{
    int index = dlg.nameFilters().indexOf(dlg.selectedNameFilter());
    if (index >= 0)
        Options.FilterIndex = index + 1;
}

}  // namespace

void WidenForTitle(QMessageBox& Box)
{
    // A box sized for a short text would have the window manager cut its
    // title; the title bar's font is the window manager's, usually bold, and
    // its buttons take room beside the title.
    constexpr int TitleBarButtons = 160;
    QFont bold = Box.font();
    bold.setBold(true);
    const int wanted = std::min(QFontMetrics(bold).horizontalAdvance(Box.windowTitle()) + TitleBarButtons, 900);
    if (auto* grid = qobject_cast<QGridLayout*>(Box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

QStringList QtNameFilters(const std::string& Filter)
{
    QStringList result;
    if (Filter.empty())
        return result;
    std::vector<std::string> parts = SplitFilterFields(Filter, '|');
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = Q(parts[i + 1]).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // A description that names its patterns itself ("dxf文件(*.dxf)")
        // would show them twice; the dialog shows the ones it filters by.
        QString label = Q(parts[i]).trimmed();
        static const QRegularExpression named(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)$"));
        label.remove(named);
        result << QStringLiteral("%1 (%2)").arg(label, patterns.trimmed());
    }
    return result;
}

QMessageBox::StandardButtons QtButtons(TPromptButtons Buttons)
{
    switch (Buttons) {
    case TPromptButtons::Ok: return QMessageBox::Ok;
    case TPromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case TPromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case TPromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(TPromptIcon Icon)
{
    switch (Icon) {
    case TPromptIcon::None: return QMessageBox::NoIcon;
    case TPromptIcon::Information: return QMessageBox::Information;
    case TPromptIcon::Warning: return QMessageBox::Warning;
    case TPromptIcon::Error: return QMessageBox::Critical;
    case TPromptIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

TPromptAnswer PromptAnswer(int QtButton, TPromptButtons Buttons)
{
    switch (QtButton) {
    case QMessageBox::Ok: return TPromptAnswer::Ok;
    case QMessageBox::Yes: return TPromptAnswer::Yes;
    case QMessageBox::No: return TPromptAnswer::No;
    case QMessageBox::Cancel: return TPromptAnswer::Cancel;
    default: break;
    }
    // Closed by the window's close button or Escape without a matching button.
    return TUserPrompts().MessageBox({}, {}, Buttons, TPromptIcon::None);
}

TPromptAnswer TQtUserPrompts::MessageBox(const std::string& Text, const std::string& Caption,
                                         TPromptButtons Buttons, TPromptIcon Icon)
{
    QMessageBox box(QtIcon(Icon), Q(Caption), Q(Text), QtButtons(Buttons), DialogParent());
    box.setFont(DialogFont());
    WidenForTitle(box);
    // Qt places the box by the size it has before its layout runs, off to
    // one side of the window it belongs to.
    new TOwnerPlacement(box);
    return PromptAnswer(box.exec(), Buttons);
}

TPromptAnswer TQtUserPrompts::MessageBoxWithDetails(const std::string& Text, const std::string& Details,
                                                    const std::string& Caption, TPromptButtons Buttons,
                                                    TPromptIcon Icon)
{
    QMessageBox box(QtIcon(Icon), Q(Caption), Q(Text), QtButtons(Buttons), DialogParent());
    box.setFont(DialogFont());
    box.setDetailedText(Q(Details));
    // Open from the start: the list is what the answer is about, and a
    // part the user must first ask for is easily never read.
    if (auto* buttons = box.findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::ActionRole) {
                b->click();
                break;
            }
    WidenForTitle(box);
    new TOwnerPlacement(box);
    return PromptAnswer(box.exec(), Buttons);
}

bool TQtUserPrompts::OpenFiles(TFileDialogOptions& Options, bool Multiple, std::vector<std::string>& Files)
{
    QFileDialog dlg(DialogParent());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(Multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    SetUpFileDialog(dlg, Options);
    if (!Options.DefaultExt.empty())
        dlg.setDefaultSuffix(Q(Options.DefaultExt));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    ReadBackFilter(dlg, Options);
    Files.clear();
    for (const QString& f : dlg.selectedFiles())
        Files.push_back(f.toStdString());
    return true;
}

bool TQtUserPrompts::SaveFileDialog(TFileDialogOptions& Options, std::string& FileName)
{
    QFileDialog dlg(DialogParent());
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // The name to write is known only once the chosen type has given it its
    // extension; the question comes then, and once (TUserPrompts::SaveFile).
    // A default suffix would give a name the wrong type's extension first.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    SetUpFileDialog(dlg, Options);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    ReadBackFilter(dlg, Options);
    FileName = dlg.selectedFiles().front().toStdString();
    return true;
}

bool TQtUserPrompts::PickColor(TPromptColor& Color, TCustomColors& CustomColors)
{
    // The dialog's custom colours are process-wide in Qt; they are loaded from
    // and returned to the caller's set whatever the user does.
    for (int i = 0; i < int(CustomColors.size()); ++i)
        QColorDialog::setCustomColor(i, ToQColor(CustomColors[size_t(i)]));
    QColor picked = QColorDialog::getColor(ToQColor(Color), DialogParent(), {}, QColorDialog::DontUseNativeDialog);
    for (int i = 0; i < int(CustomColors.size()); ++i)
        CustomColors[size_t(i)] = FromQColor(QColorDialog::customColor(i));
    if (!picked.isValid())
        return false;
    Color = FromQColor(picked);
    return true;
}

bool TQtUserPrompts::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value)
{
    bool ok = false;
    QString text = QInputDialog::getText(DialogParent(), Q(Caption), Q(Prompt), QLineEdit::Normal, Q(Value), &ok);
    if (!ok)
        return false;
    Value = text.toStdString();
    return true;
}

}  // namespace glimora
