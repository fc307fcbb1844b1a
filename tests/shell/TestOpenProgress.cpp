// The line a long open shows stays on the screen whatever the file's name: a
// show deep in folders of long names is read, and when the line comes up it
// lies within the screen, Cancel with it, and Cancel stops the read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <string>

#include "BoundedTime.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "shell/OpenProgress.h"
#include "shell/ProjectSession.h"

using namespace glimora;
using namespace glimora::test;

TEST(OpenProgress, AFileDeepInLongFoldersKeepsTheLineAndItsCancelOnTheScreen)
{
    TListFactoryScope lists;
    TTempFolder folder;
    ASSERT_FALSE(folder.Dir().empty());
    std::string dir = folder.Dir();
    for (const char* name : {"a-rather-long-folder-name-for-the-season-of-lights-of-this-year",
                             "another-long-folder-name-holding-the-shows-of-the-winter-market",
                             "and-one-more-folder-with-a-long-name-for-good-measure-and-then-some"})
        dir += std::string(name) + "/";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "the-winter-market-show-with-very-many-small-frames-of-its-own.zur";
    // Frames each unlike the one before: the read takes long enough for the
    // line to come up. Saved in a child, so that this process holds none.
    ASSERT_EQ(RunWithinSeconds(300,
                               [&] {
                                   TShowObjects show;
                                   show.Layers.AddLayer(UnequalSceneLayer(300000)->Owner);
                                   TQXFile file;
                                   file.FShow = &show.Movie;
                                   file.SaveToFile(path);
                                   FinalizeBlockStore();
                                   return 0;
                               }),
              0);

    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    const QRect screen = owner.screen()->availableGeometry();
    QRect line, cancel;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(top);
            if (dialog == nullptr || !dialog->isVisible() || !line.isNull())
                continue;
            line = dialog->frameGeometry();
            if (auto* button = dialog->findChild<QPushButton*>())
                cancel = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            dialog->cancel();
        }
    });
    user.start(20);
    TShowObjects show;
    TQXFile file;
    file.FShow = &show.Movie;
    file.FHoldRead = true;
    TQXLoadResult loaded;
    {
        const TOpenProgress progress(&owner, path);
        loaded = RunProjectLoad([&](TQXFile& File) { return File.LoadFromFile(path); }, file);
    }
    user.stop();
    FinalizeBlockStore();
    ASSERT_FALSE(line.isNull()) << "the line never came up";
    EXPECT_TRUE(screen.contains(line)) << "line " << line.x() << "," << line.y() << " " << line.width() << "x"
                                       << line.height() << " on a screen of " << screen.width() << "x"
                                       << screen.height();
    EXPECT_FALSE(cancel.isNull());
    EXPECT_TRUE(screen.contains(cancel));
    EXPECT_TRUE(loaded.Stopped);
}
