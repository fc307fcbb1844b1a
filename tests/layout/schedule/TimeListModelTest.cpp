/*
 * Checks the schedule list model without a window. It covers adding, replacing and deleting
 * records, the grid cells derived from them, and saving into and loading from a QD folder beside
 * the chosen name. Named and Names reduce each record to its file name, so lists can be compared
 * as plain strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "layout/schedule/TimeListModel.h"
#include "platform/SysUtils.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

TTimeRec Named(const char* name)
{
    // A time-kind record carrying only a file name, which is enough to tell records apart.
    TTimeRec r;
    r.SetKind(tkTime);
    r.StoreFileName(name);
    return r;
}

std::vector<std::string> Names(const TTimeList& l)
{
    std::vector<std::string> n;
    for (const auto& r : l.Records())
        n.push_back(r.FileName());
    return n;
}

}  // namespace

TEST(TimeList, AddReplaceDelete)
{
    TTimeList l;
    for (const char* n : {"A", "B", "C", "D", "E"})
        l.AddRec(Named(n));
    // Index 1 replaces B. The next two calls use -1 and 5, both outside a five-record list, and
    // change nothing.
    l.ReplaceRec(1, Named("b"));
    l.ReplaceRec(-1, Named("X"));
    l.ReplaceRec(5, Named("X"));
    EXPECT_EQ(Names(l), (std::vector<std::string>{"A", "b", "C", "D", "E"}));
    // From A b C D E, indexes 0 and 3 remove A and D. The repeated 3 and the out-of-range 9 and -1
    // are ignored, which leaves b C E.
    l.DeleteRecs({0, 3, 3, 9, -1});
    EXPECT_EQ(Names(l), (std::vector<std::string>{"b", "C", "E"}));
    auto cells = l.Cells();
    ASSERT_EQ(cells.size(), 3u);
    // Column 0 numbers rows from 1, so the third row shows "3".
    EXPECT_EQ(cells[2][0], "3");
    EXPECT_EQ(cells[2][4], "E");
}

TEST(TimeList, SaveGoesIntoAQDFolderBesideTheChosenName)
{
    EXPECT_EQ(TTimeList::SaveTarget("/home/u/Desktop/PLAY.LST"), "/home/u/Desktop/QD/PLAY.LST");
    // With no file name after the slash, PLAY is used as the name inside QD.
    EXPECT_EQ(TTimeList::SaveTarget("/home/u/Desktop/"), "/home/u/Desktop/QD/PLAY");

    fs::path dir = fs::path(UserDataDir()) / "timelist";
    fs::remove_all(dir);
    fs::create_directories(dir);
    TTimeList l;
    l.AddRec(Named("A1"));
    std::string written = l.SaveTo((dir / "MINE.LST").string());
    EXPECT_EQ(written, (dir / "QD" / "MINE.LST").string());
    EXPECT_EQ(fs::file_size(written), 10u);

    TTimeList back;
    back.AddRec(Named("gone"));
    // Loading replaces the record already in the list instead of adding to it.
    back.LoadFrom(written);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"A1"}));
    // A failed load throws EStreamError and keeps the records loaded before it.
    EXPECT_THROW(back.LoadFrom((dir / "missing").string()), EStreamError);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"A1"}));
}

// A file where the QD folder goes: the user is told which folder and why, in
// the user's language, and the file stays as it was.
TEST(TimeList, AFileInTheWayOfTheQDFolderIsToldWithItsReason)
{
    fs::path dir = fs::path(UserDataDir()) / "timelist-in-the-way";
    fs::remove_all(dir);
    fs::create_directories(dir);
    { std::ofstream(dir / "QD") << "mine"; }
    TTimeList l;
    l.AddRec(Named("A1"));
    try {
        l.SaveTo((dir / "PLAY.LST").string());
        FAIL() << "saved through a file";
    } catch (const EFCreateError& e) {
        // The file itself is named, not a folder below it that is not there.
        EXPECT_EQ(ExceptionText(e), "无法创建文件夹“" + (dir / "QD").string() + "”：已有同名的文件");
    }
    // The file standing in QD's place still holds its four bytes.
    EXPECT_EQ(fs::file_size(dir / "QD"), 4u);
}
