#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <utility>

#include "ScriptedPrompts.h"
#include "controls/ControlTypes.h"
#include "controls/QtUserPrompts.h"

using namespace glimora;

namespace {

// A wait of the dialog tests ends this late only when what it waits for never
// comes: on a busy machine the folder may take seconds to be listed.
constexpr int kHangGuardMs = 60000;

// Runs Handler once on the first file dialog that shows modally, from the
// event loop the dialog runs; Seen says whether it came.
class TOnFileDialog {
public:
    explicit TOnFileDialog(std::function<void(QFileDialog&)> Handler) : FHandler(std::move(Handler))
    {
        FPoll.setInterval(20);
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || Seen)
                return;
            Seen = true;
            FPoll.stop();
            FHandler(*dialog);
        });
        FPoll.start();
    }
    bool Seen = false;

private:
    std::function<void(QFileDialog&)> FHandler;
    QTimer FPoll;
};

}  // namespace

TEST(QtPrompts, FilterTextBecomesQtNameFilters)
{
    struct {
        const char* Filter;
        QStringList Expected;
    } cases[] = {
        {"", {}},
        {"Pictures|*.bmp;*.jpg|All files|*.*", {"Pictures (*.bmp *.jpg)", "All files (*.*)"}},
        // A description naming its own patterns shows the filter's, once.
        {"DXF (*.dxf)|*.dxf", {"DXF (*.dxf)"}},
        {"dxf文件(*.dxf)|*.dxf;*.scu", {"dxf文件 (*.dxf *.scu)"}},
        {"Layouts (2024)|*.cfg", {"Layouts (2024) (*.cfg)"}},
        {"工程文件|*.zur", {"工程文件 (*.zur)"}},
        {"Lone description", {}},
        {"A|*.a|Dangling", {"A (*.a)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtNameFilters(c.Filter), c.Expected) << c.Filter;
}

TEST(QtPrompts, ButtonsAndAnswersMapBothWays)
{
    EXPECT_EQ(QtButtons(TPromptButtons::YesNo), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(QtButtons(TPromptButtons::YesNoCancel), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(QtIcon(TPromptIcon::Error), QMessageBox::Critical);
    EXPECT_EQ(PromptAnswer(QMessageBox::Yes, TPromptButtons::YesNo), TPromptAnswer::Yes);
    EXPECT_EQ(PromptAnswer(QMessageBox::Cancel, TPromptButtons::OkCancel), TPromptAnswer::Cancel);
    // A box closed by its window button answers as the silent default does.
    EXPECT_EQ(PromptAnswer(QMessageBox::NoButton, TPromptButtons::YesNo), TPromptAnswer::No);
    EXPECT_EQ(PromptAnswer(QMessageBox::NoButton, TPromptButtons::YesNoCancel), TPromptAnswer::Cancel);
}

TEST(QtPrompts, ColoursKeepRedInTheLowByte)
{
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(3550763), QColor(0x2B, 0x2E, 0x36));
    EXPECT_EQ(FromQColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

TEST(QtPrompts, WithoutPromptsNothingIsShownAndEverythingDeclines)
{
    TFileDialogOptions o;
    std::string name = "kept";
    TPromptColor colour = 0x123456;
    TCustomColors custom{};
    EXPECT_FALSE(UserPrompts().AskYesNo("Save?", "Glimora"));
    EXPECT_FALSE(UserPrompts().SaveFile(o, name));
    EXPECT_EQ(name, "kept");
    EXPECT_FALSE(UserPrompts().PickColor(colour, custom));
    EXPECT_EQ(colour, 0x123456u);

    TScriptedPrompts scripted;
    scripted.Answers.push_back(TPromptAnswer::Yes);
    EXPECT_TRUE(UserPrompts().AskYesNo("Save?", "Glimora"));
    ASSERT_EQ(scripted.Shown.size(), 1u);
    EXPECT_EQ(scripted.Shown[0].Caption, "Glimora");
}

// Qt's own file dialog as the prompts show it, in the languages' locales:
// every size, type and date in the list shows whole, and so does the longest
// label of the type box, however Qt sized them for English.
TEST(QtPrompts, FileDialogsShowWholeSizesDatesAndTypeLabels)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [name, size] : {std::pair{"clip.avi", 11800}, {"tiny.asf", 17}, {"big.mp4", 5000000}}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.resize(size);
    }
    const QLocale kept;
    TQtUserPrompts prompts;
    for (const char* locale : {"zh_CN", "zh_TW", "en_US"}) {
        SCOPED_TRACE(locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        TFileDialogOptions o;
        o.Filter = "所有视频格式|*.avi;*.wmv;*.mp4;*.mpg;*.mpeg;*.flv;*.dat;*.asf;*.swf;*.vid|所有文件|*";
        o.InitialDir = dir.path().toStdString();
        TOnFileDialog shown([&](QFileDialog& dlg) {
            QFileDialog* dialog = &dlg;
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            EXPECT_NE(list, nullptr);
            EXPECT_NE(types, nullptr);
            if (list != nullptr && types != nullptr) {
                // Listed with every size and date.
                const bool listed = QTest::qWaitFor([&] {
                    const QAbstractItemModel* m = list->model();
                    if (m->rowCount(list->rootIndex()) != 3)
                        return false;
                    for (int r = 0; r < 3; ++r)
                        if (m->index(r, 3, list->rootIndex()).data().toString().isEmpty())
                            return false;
                    return true;
                });
                EXPECT_TRUE(listed);
                QApplication::processEvents();
                // A cell's text and the margins the item views draw it within.
                const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
                for (int r = 0; r < 3; ++r)
                    for (int column = 1; column <= 3; ++column) {
                        const QString text = list->model()->index(r, column, list->rootIndex()).data().toString();
                        EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + margins,
                                  list->header()->sectionSize(column))
                            << text.toStdString();
                    }
                // The text field of the box, as the style lays it out for drawing.
                QStyleOptionComboBox box;
                box.initFrom(types);
                box.rect = types->rect();
                const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                                   QStyle::SC_ComboBoxEditField, types);
                for (int i = 0; i < types->count(); ++i)
                    EXPECT_LE(types->fontMetrics().horizontalAdvance(types->itemText(i)), field.width())
                        << types->itemText(i).toStdString();
            }
            dialog->reject();
        });
        std::vector<std::string> files;
        EXPECT_FALSE(prompts.OpenFiles(o, false, files));
        EXPECT_TRUE(shown.Seen);
    }
    QLocale::setDefault(kept);
}

// Several names typed in quotes into the name field are all handed over, as
// typed, whichever file the list showed selected before.
TEST(QtPrompts, TypedQuotedNamesAreAllChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"good.png", "text.png", "second.png"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TQtUserPrompts prompts;
    for (const char* selectedBefore : {"", "second.png"}) {
        SCOPED_TRACE(selectedBefore);
        TFileDialogOptions o;
        o.InitialDir = dir.path().toStdString();
        o.FileName = selectedBefore;
        // A box the dialog raises over itself (a name it did not find) is a
        // failure, and is closed so that the test goes on.
        QTimer boxes;
        boxes.setInterval(20);
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << box->text().toStdString();
                box->reject();
            }
        });
        boxes.start();
        TOnFileDialog shown([&](QFileDialog& dlg) {
            QFileDialog* dialog = &dlg;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_NE(name, nullptr);
            if (name == nullptr) {
                dialog->reject();
                return;
            }
            // The names typed once the list shows the folder, as a user
            // would; the waits only guard against a hang.
            auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            EXPECT_NE(list, nullptr);
            if (list != nullptr) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return list->model() != nullptr && list->model()->rowCount(list->rootIndex()) == 3; },
                    kHangGuardMs));
            }
            // What the dialog does once its folder is listed (taking the
            // name given it) comes before the keys.
            QCoreApplication::processEvents();
            name->setFocus();
            name->clear();
            QTest::keyClicks(name, QStringLiteral("\"good.png\" \"text.png\" \"second.png\""));
            // Open, as its button does, once the dialog has taken in what
            // was typed (the names wanted, or what it takes instead).
            // What it took is judged below, by the names handed over.
            static_cast<void>(QTest::qWaitFor([&] { return dialog->selectedFiles().size() == 3; }, kHangGuardMs));
            QMetaObject::invokeMethod(dialog, "accept");
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog took none of the names";
                dialog->reject();
            }
        });
        std::vector<std::string> files;
        EXPECT_TRUE(prompts.OpenFiles(o, true, files));
        EXPECT_TRUE(shown.Seen);
        std::vector<std::string> names;
        for (const std::string& f : files)
            names.push_back(QFileInfo(QString::fromStdString(f)).fileName().toStdString());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"good.png", "second.png", "text.png"}));
    }
}
