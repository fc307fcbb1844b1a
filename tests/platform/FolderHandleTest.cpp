#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>
#include <unistd.h>

#include "FileBytes.h"
#include "FreshHome.h"
#include "platform/FolderHandle.h"

using namespace glimora;
namespace fs = std::filesystem;

// What is done through a held folder happens in the folder that was opened,
// whatever its name stands for afterwards; a link is never taken for a folder.
TEST(FolderHandle, ActsInTheFolderItOpenedAndNeverThroughALink)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/card";
    const std::string elsewhere = home.Dir() + "/elsewhere";
    fs::create_directories(dir + "/sub");
    fs::create_directories(elsewhere);
    WriteFileBytes(dir + "/sub/a.dat", {1});
    WriteFileBytes(elsewhere + "/a.dat", {2});
    WriteFileBytes(dir + "/file", {3});
    fs::create_directory_symlink(elsewhere, dir + "/link");

    TFolderHandle card, sub, other;
    ASSERT_EQ(card.Open(dir + "/"), 0);
    EXPECT_EQ(other.OpenIn(card, "link"), ELOOP);
    EXPECT_EQ(other.Open(dir + "/link/"), ELOOP);
    EXPECT_EQ(other.OpenIn(card, "file"), ENOTDIR);
    EXPECT_EQ(other.OpenIn(card, "missing"), ENOENT);
    EXPECT_EQ(other.OpenIn(card, "../card"), EINVAL);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(card.IsLink("link"));
    const std::vector<std::string> names = card.Names();
    EXPECT_EQ((std::set<std::string>{"sub", "file", "link"}), std::set<std::string>(names.begin(), names.end()));
    ASSERT_EQ(sub.OpenIn(card, "sub"), 0);

    // The folder is renamed away and a link to another takes its name.
    fs::rename(dir + "/sub", dir + "/moved");
    fs::create_directory_symlink(elsewhere, dir + "/sub");
    EXPECT_EQ(sub.Rename("a.dat", sub, "b.dat"), 0);
    EXPECT_EQ(sub.Remove("b.dat"), 0);
    EXPECT_EQ(sub.MakeFolder("made"), 0);
    const int fd = sub.OpenFile("new.dat", O_WRONLY | O_CREAT | O_EXCL);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    EXPECT_EQ(ReadFileBytes(elsewhere + "/a.dat"), std::vector<uint8_t>{2});
    EXPECT_TRUE(fs::exists(dir + "/moved/made"));
    EXPECT_TRUE(fs::exists(dir + "/moved/new.dat"));

    // Removing a folder by the name of a link removes nothing.
    EXPECT_EQ(card.RemoveFolder("sub"), ENOTDIR);
    EXPECT_EQ(card.OpenFile("link", O_RDONLY), -1);
    EXPECT_TRUE(fs::is_symlink(dir + "/sub"));
    EXPECT_EQ(sub.RemoveFolder("made"), 0);
}

// A rename that must not replace refuses whatever stands at the new name, a
// dangling link included, and leaves both as they were; a free name takes it.
TEST(FolderHandle, RenameNoReplaceNeverTakesATakenName)
{
    TFreshHome home;
    const std::string dir = home.Dir() + "/card/";
    fs::create_directories(dir + "folder");
    WriteFileBytes(dir + "new", {1});
    WriteFileBytes(dir + "taken", {2});
    fs::create_symlink(dir + "nowhere", dir + "link");
    TFolderHandle card;
    ASSERT_EQ(card.Open(dir), 0);
    for (const char* name : {"taken", "link", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(card.RenameNoReplace("new", card, name), EEXIST);
        EXPECT_EQ(ReadFileBytes(dir + "new"), std::vector<uint8_t>{1});
    }
    EXPECT_EQ(ReadFileBytes(dir + "taken"), std::vector<uint8_t>{2});
    EXPECT_TRUE(fs::is_symlink(dir + "link"));
    EXPECT_EQ(card.RenameNoReplace("new", card, "free"), 0);
    EXPECT_FALSE(fs::exists(dir + "new"));
    EXPECT_EQ(ReadFileBytes(dir + "free"), std::vector<uint8_t>{1});
}
