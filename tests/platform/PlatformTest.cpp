/*
 * Exercises the platform layer: formatting and number conversion, rounding, the seeded random
 * generator, file-name splitting, the per-user data folder and its privacy checks, process
 * spawning, streams, the pointer list, 32-bit bitmaps, ini files and code-page conversion. Most
 * tests build a table of inputs with the result expected and compare each row. While a TFreshHome
 * lives, GLIMORA_HOME names its directory, as the spawn test shows. Tests that act as other users
 * fork and drop to another uid with setuid. They report back through a pipe or an exit code, so
 * the parent's identity and environment stay as they were, and they skip unless the process runs
 * as root.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BoundedTime.h"
#include "FreshHome.h"
#include "platform/Bitmap32.h"
#include "platform/Classes.h"
#include "platform/IniFiles.h"
#include "platform/MessageStrings.h"
#include "platform/Processes.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"

using namespace glimora;

// Each row pairs a Format call with its expected text. The rows cover width and left
// justification, zero padding of integers through a precision, upper-case hex for both %x and %X,
// %n with thousands separators and two decimals, %% as a literal, and %* taking the width from the
// next argument.
TEST(Format, TableOfSpecifiers)
{
    struct Case {
        std::string got, want;
    } cases[] = {
        {Format("List index out of bounds (%d)", {-1}), "List index out of bounds (-1)"},
        {Format("%5d|%-4d|%.3d", {42, 7, 5}), "   42|7   |005"},
        {Format("%x %X %.8x", {255, 255, 0x1A}), "FF FF 0000001A"},
        {Format("%s=%.2f", {"pi", 3.14159}), "pi=3.14"},
        {Format("%.3f %g", {-0.0005, 0.1}), "-0.001 0.1"},
        {Format("%n", {1234567.5}), "1,234,567.50"},
        {Format("100%%", {}), "100%"},
        {Format("%*d", {4, 9}), "   9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
    // Too few arguments, or a string given to %d, raise EConvertError instead of producing text.
    EXPECT_THROW(Format("%d", {}), EConvertError);
    EXPECT_THROW(Format("%d", {"x"}), EConvertError);
}

// Switches to a locale whose decimal separator is a comma, to show that Format, FloatToStr and
// StrToFloat still write and read a point.
TEST(Format, NumbersIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_ALL, nullptr);
    // The name is copied at once because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    EXPECT_EQ(Format("%.2f", {1.5}), "1.50");
    EXPECT_EQ(FloatToStr(0.25), "0.25");
    EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
    // Restores the saved locale so later tests run under the original one; the skip above returns
    // before the locale was changed.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Convert, IntegersAndFloats)
{
    // StrToIntDef trims blanks and reads a $ prefix as hex ($1F is 31), but returns the default
    // for a fraction or an empty string.
    EXPECT_EQ(StrToIntDef(" 12 ", 0), 12);
    EXPECT_EQ(StrToIntDef("$1F", 0), 31);
    EXPECT_EQ(StrToIntDef("-7", 0), -7);
    EXPECT_EQ(StrToIntDef("1.5", -1), -1);
    EXPECT_EQ(StrToIntDef("", -1), -1);
    EXPECT_THROW(StrToInt("abc"), EConvertError);
    // StrToFloatDef accepts an exponent, and it rejects a comma as the decimal separator, giving
    // the default.
    EXPECT_DOUBLE_EQ(StrToFloatDef("1e3", 0), 1000.0);
    EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", -1), -1);
    // IntToHex pads with zeros to the given digit count and writes upper-case digits.
    EXPECT_EQ(IntToHex(0xABC, 8), "00000ABC");
}

// Round sends exact halves to the even neighbour (0.5 and -0.5 to 0, 1.5 and 2.5 to 2, -1.5 to -2)
// and every other value to the nearest integer. Trunc drops the fraction toward zero.
TEST(Rounding, HalvesAndMulDiv)
{
    struct {
        double v;
        int64_t r;
    } rounds[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.6, 3}, {-2.6, -3}};
    for (auto c : rounds)
        EXPECT_EQ(Round(c.v), c.r) << c.v;
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.7), 2);
    EXPECT_EQ(MulDiv(255, 50, 100), 128);  // 127.5 away from zero
    EXPECT_EQ(MulDiv(1, 50, 100), 1);      // 0.5 away from zero
    EXPECT_EQ(MulDiv(-255, 50, 100), -128);
    // A zero divisor, and a result beyond 32 bits (0x7FFFFFFF * 4 / 2), both give -1.
    EXPECT_EQ(MulDiv(7, 3, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 2), -1);
}

TEST(Random, SeededRunsRepeatAndStayInRange)
{
    RandSeed = 0;
    EXPECT_EQ(Random(1000), 0);  // seed 1 * 1000 >> 32
    EXPECT_EQ(RandSeed, 1);
    EXPECT_EQ(Random(1000), 31);  // seed 134775814: 134775814 * 1000 >> 32
    // RandSeed is global state, so setting it to 1234 twice restarts the same sequence and both
    // runs of 100 draws must match.
    RandSeed = 1234;
    std::vector<int> a, b;
    for (int i = 0; i < 100; ++i)
        a.push_back(Random(10));
    RandSeed = 1234;
    for (int i = 0; i < 100; ++i)
        b.push_back(Random(10));
    EXPECT_EQ(a, b);
    for (int v : a)
        EXPECT_TRUE(v >= 0 && v < 10);
    // Random(0) returns 0 instead of failing.
    EXPECT_EQ(Random(0), 0);
}

TEST(FileNames, BothSeparators)
{
    EXPECT_EQ(ExtractFilePath("d:\\Glimora\\a.zur"), "d:\\Glimora\\");
    EXPECT_EQ(ExtractFileName("/x/y/a.b.zur"), "a.b.zur");
    EXPECT_EQ(ExtractFileExt("/x/y/a.b.zur"), ".zur");
    EXPECT_EQ(ExtractFileExt("/x.y/a"), "");
    EXPECT_EQ(ChangeFileExt("/x/a.dxf", ".zur"), "/x/a.zur");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
}

// The data folder is GLIMORA_HOME with a trailing separator and must exist. Two UniqueUserFileName
// calls with the same stem and extension must differ, and both must lie in that folder.
TEST(Folders, UserDataDirFollowsTheEnvironment)
{
    std::string dir = UserDataDir();
    EXPECT_EQ(dir, IncludeTrailingPathDelimiter(std::getenv("GLIMORA_HOME")));
    EXPECT_TRUE(DirectoryExists(dir));
    std::string a = UniqueUserFileName("TempVantle", ".dat"), b = UniqueUserFileName("TempVantle", ".dat");
    EXPECT_NE(a, b);
    EXPECT_EQ(ExtractFilePath(a), dir);
}

// With GLIMORA_HOME, XDG_DATA_HOME and HOME all unset, HomeDir takes the account's home from the
// password database, and UserDataDir takes .local/share/Glimora under it.
TEST(Folders, WithoutAnyHomeInTheEnvironmentTheAccountsFolderIsUsed)
{
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::string home = account->pw_dir;
    const std::string expected = home + "/.local/share/Glimora/";
    // Remembered so that afterwards the folder is removed only if it did not exist before; rmdir
    // also leaves a folder that is not empty.
    const bool existed = DirectoryExists(expected);
    {
        // The three TEnvVar objects hold the variables unset only inside these braces, so the
        // cleanup below runs with them back.
        TEnvVar own("GLIMORA_HOME", nullptr), xdg("XDG_DATA_HOME", nullptr), plain("HOME", nullptr);
        EXPECT_EQ(HomeDir(), home);
        EXPECT_EQ(UserDataDir(), expected);
    }
    if (!existed)
        ::rmdir(expected.c_str());
}

// A folder counts as private only when the effective user owns it and neither group nor others may
// write. 0755 passes, while group write (0775), others write (0757) or both (0777) fail; on
// failure the mode is printed in octal.
TEST(Folders, OnlyAFolderOfThisUserThatNoOneElseMayWriteIsPrivate)
{
    TFreshHome home;
    struct TCase {
        mode_t Mode;
        bool Private;
    } cases[] = {{0700, true}, {0755, true}, {0775, false}, {0777, false}, {0757, false}};
    for (const TCase& c : cases) {
        ASSERT_EQ(::chmod(home.Dir().c_str(), c.Mode), 0);
        EXPECT_EQ(PrivateFolder(home.Dir()), c.Private) << std::oct << c.Mode;
    }
    // Reset to 0700 before the missing-path check, so that only the folder's absence decides that
    // result.
    ASSERT_EQ(::chmod(home.Dir().c_str(), 0700), 0);
    EXPECT_FALSE(PrivateFolder(home.Dir() + "/missing"));
    // Only root can give the folder to another uid. The ownership goes back to root afterwards so
    // the scratch home can still be handled.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(home.Dir().c_str(), 65534, gid_t(-1)), 0);
        EXPECT_FALSE(PrivateFolder(home.Dir()));
        ASSERT_EQ(::chown(home.Dir().c_str(), 0, gid_t(-1)), 0);
    }
}

// A trailing separator on the real folder is accepted, but a symlink to that same private folder
// is refused, with or without a slash after it.
TEST(Folders, ALinkIsNoPrivateFolder)
{
    TFreshHome home;
    const std::string link = home.Dir() + "-link";
    ASSERT_EQ(::symlink(home.Dir().c_str(), link.c_str()), 0);
    EXPECT_TRUE(PrivateFolder(home.Dir() + "/"));
    EXPECT_FALSE(PrivateFolder(link));
    EXPECT_FALSE(PrivateFolder(link + "/"));
    ::unlink(link.c_str());
}

namespace {

// A user the password database does not know (no home at all), a temporary
// folder every user may write into (sticky, as the system's is) and the
// fallback folder's name in it.
struct THomelessVictim {
    TFreshHome Scratch;
    // Starting uid; the constructor raises it until getpwuid finds no account for it.
    uid_t Victim = 54321;
    // Built from Scratch during member initialisation, which works because Scratch is declared
    // first.
    std::string Tmp = Scratch.Dir() + "/tmp";
    // The per-uid folder name under Tmp, filled in once Victim is settled.
    std::string Fallback;
    THomelessVictim()
    {
        while (::getpwuid(Victim) != nullptr)
            ++Victim;
        Fallback = Tmp + "/Glimora-" + std::to_string(Victim);
        EXPECT_EQ(::mkdir(Tmp.c_str(), 0700), 0);
        // chmod follows mkdir because mkdir's mode is reduced by the umask. 01777 lets every user
        // create entries, and the sticky bit stops users from removing one another's entries.
        EXPECT_EQ(::chmod(Tmp.c_str(), 01777), 0);
        // Opened to 0755 so that the other uids can reach Tmp inside the scratch folder.
        EXPECT_EQ(::chmod(Scratch.Dir().c_str(), 0755), 0);
    }
};

// What a run of Uid with no home at all resolves, one line each: the
// settings file, the block file, bit 0 of DataBuckFile, and the warning
// asked for twice.
std::vector<std::string> HomelessRun(uid_t Uid, const std::string& TempDir)
{
    // The child reports through a pipe because it runs under another uid. Any failure on either
    // side yields an empty vector.
    int out[2];
    if (::pipe(out) != 0)
        return {};
    // Flushing before fork stops buffered output from being written twice, once by each process.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child drops to Uid, unsets every home variable and points TMPDIR at TempDir, leaving
    // only the temporary fallback to resolve.
    if (child == 0) {
        ::close(out[0]);
        if (::setuid(Uid) != 0)
            ::_exit(1);
        ::unsetenv("GLIMORA_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("HOME");
        ::setenv("TMPDIR", TempDir.c_str(), 1);
        const std::string settings = TSettings::DefaultFileName();
        TSettings read(settings);
        const std::string block = UniqueUserFileName("TempVantle", ".dat");
        // The warning is asked for twice, so the second line shows whether a warning is handed out
        // again.
        const std::string first = TakeUserFolderWarning(), second = TakeUserFolderWarning();
        const std::string text = settings + "\n" + block + "\n" + (read.GetDataBuckFileBit(0) ? "1" : "0") + "\n" +
                                 first + "\n" + second + "\n";
        // _exit skips the child's copies of atexit handlers and test teardown. The exit status
        // carries whether the whole text was written.
        const bool ok = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Any end other than a normal exit with 0 discards the output.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

// Another uid recreates the fallback folder world-writable in a tight loop while the victim asks
// PrivateUserDataDir 400 times. Any folder handed back that is not a directory owned by the victim
// with no group or other bits counts as foreign.
TEST(Folders, AFallbackFolderAnotherUserMakesAndRemovesInALoopIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two other users needs root";
    THomelessVictim v;
    const std::string& fallback = v.Fallback;

    std::fflush(nullptr);
    // The racer never leaves its loop; it is stopped with SIGKILL and reaped after the run.
    const pid_t racer = ::fork();
    if (racer == 0) {
        if (::setuid(65534) != 0)
            ::_exit(1);
        for (;;)
            if (::mkdir(fallback.c_str(), 0777) == 0) {
                ::chmod(fallback.c_str(), 0777);
                ::rmdir(fallback.c_str());
            }
    }
    ASSERT_GT(racer, 0);
    // Each time the run asks, the folder it is given is its own and closed to
    // others; its own fallback folder is removed again so the next ask races.
    const int code = test::RunWithinSeconds(60, [&] {
        // The lambda returns 2 when setuid fails, 1 when any answer was foreign and 0 otherwise.
        if (::setuid(v.Victim) != 0)
            return 2;
        ::unsetenv("GLIMORA_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("HOME");
        ::setenv("TMPDIR", v.Tmp.c_str(), 1);
        int foreign = 0;
        for (int i = 0; i < 400; ++i) {
            std::string dir = PrivateUserDataDir();
            // An empty answer means no folder was handed out, and it is not counted as foreign.
            if (dir.empty())
                continue;
            // Drops the trailing separator so lstat inspects the entry itself instead of following
            // a symlink at that name.
            dir.pop_back();
            struct stat st {};
            if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != v.Victim ||
                (st.st_mode & 077) != 0)
                ++foreign;
            // Removing the fallback after each use lets the racer compete for it again on the next
            // ask.
            if (dir == fallback)
                ::rmdir(dir.c_str());
        }
        return foreign == 0 ? 0 : 1;
    });
    ::kill(racer, SIGKILL);
    ::waitpid(racer, nullptr, 0);
    EXPECT_EQ(code, 0) << "the run was given a folder it had not checked as its own";
}

// Before each run the other uid may leave something at the fallback name, and the table says
// whether the victim's run should use it. An empty slot and a 0700 folder the victim owns are
// used. A world-writable folder, a 0755 folder another uid owns, and a link another uid owns that
// points to the victim's own folder are refused.
TEST(Folders, WithoutAnyHomeAFallbackFolderAnotherUserMadeIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two other users needs root";
    constexpr uid_t other = 65534;
    THomelessVictim v;
    const uid_t victim = v.Victim;
    const std::string& tmp = v.Tmp;
    const std::string& fallback = v.Fallback;
    const std::string victimsOwn = v.Scratch.Dir() + "/own";

    enum TPlant { plNothing, plOpenFolder, plClosedFolder, plLinkToOwnFolder, plOwnFolder };
    struct TCase {
        TPlant Plant;
        bool Used;
    } cases[] = {{plNothing, true},
                 {plOpenFolder, false},
                 {plClosedFolder, false},
                 {plLinkToOwnFolder, false},
                 {plOwnFolder, true}};
    for (const TCase& c : cases) {
        // Failures name the plant case by its number.
        SCOPED_TRACE(int(c.Plant));
        // What the other user leaves for the victim's next start.
        auto plant = [](const std::string& Dir, uid_t Owner) {
            // The planted settings set DataBuckFile to 3, so bit 0 reads 1 only when this file is
            // the one loaded.
            std::ofstream(Dir + "/Glimora.ini") << "[Main]\nDataBuckFile=3\n";
            std::ofstream(Dir + "/0.zur") << "planted";
            // The empty name makes chown act on the folder itself as well as the two files.
            for (const char* name : {"", "/Glimora.ini", "/0.zur"})
                ASSERT_EQ(::chown((Dir + name).c_str(), Owner, gid_t(-1)), 0);
        };
        switch (c.Plant) {
        case plNothing: break;
        case plOpenFolder:
        case plClosedFolder:
            ASSERT_EQ(::mkdir(fallback.c_str(), c.Plant == plOpenFolder ? 0777 : 0755), 0);
            ASSERT_EQ(::chmod(fallback.c_str(), c.Plant == plOpenFolder ? 0777 : 0755), 0);
            plant(fallback, other);
            break;
        case plLinkToOwnFolder:
            ASSERT_EQ(::mkdir(victimsOwn.c_str(), 0700), 0);
            plant(victimsOwn, victim);
            ASSERT_EQ(::symlink(victimsOwn.c_str(), fallback.c_str()), 0);
            // lchown changes the link and leaves its target alone, so the link belongs to the
            // other uid while the folder it points to is the victim's.
            ASSERT_EQ(::lchown(fallback.c_str(), other, gid_t(-1)), 0);
            break;
        case plOwnFolder:
            ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
            plant(fallback, victim);
            break;
        }
        const std::vector<std::string> run = HomelessRun(victim, tmp);
        // The lines are, in order: the settings file, the block file, bit 0, the first warning and
        // the second warning.
        ASSERT_EQ(run.size(), 5u);
        const std::string folder = ExtractFilePath(run[0]);
        EXPECT_EQ(ExtractFilePath(run[1]), folder);
        struct stat st{};
        // The trailing separator is cut so that lstat sees a link at that name, not its target.
        ASSERT_EQ(::lstat(folder.substr(0, folder.size() - 1).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, victim);
        if (c.Used) {
            EXPECT_EQ(folder, fallback + "/");
            // Only the victim's own planted folder supplies DataBuckFile=3. An empty slot gives a
            // fresh folder with bit 0 clear, and neither case raises a warning.
            EXPECT_EQ(run[2], c.Plant == plOwnFolder ? "1" : "0");
            EXPECT_EQ(run[3], "");
        } else {
            // When refused, the run gets a different 0700 folder directly inside tmp and reads no
            // planted setting, and the warning names the refused fallback.
            EXPECT_NE(folder, fallback + "/");
            EXPECT_EQ(ExtractFilePath(folder.substr(0, folder.size() - 1)), tmp + "/");
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(run[2], "0");
            EXPECT_NE(run[3], "");
            EXPECT_NE(run[3].find(fallback), std::string::npos) << run[3];
        }
        // The warning is given at most once: the second request is always empty.
        EXPECT_EQ(run[4], "");
        // The error_code overloads clear tmp and the victim's folder without throwing, so each
        // case starts from an empty slot.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(tmp, ec))
            std::filesystem::remove_all(e.path(), ec);
        std::filesystem::remove_all(victimsOwn, ec);
    }
}

// RemoveStaleUserTemporaries deletes files whose names carry, in the patterns shown, the pid of a
// process no longer running, and returns how many it removed. Names with a live pid, names with no
// pid and directories stay.
TEST(Folders, StaleTemporariesOfDeadRunsGoAtStart)
{
    TFreshHome home;
    // A process that has ended: its pid names no running process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    // dead is the reaped child's pid; alive is this process's own pid, whose files must be spared.
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {"0.zur." + dead + "-3.tmp", "MemholdEx.exe." + dead + "-0A1B2C3D.tmp",
                                            "Glimora.ini.tmp" + dead, "TempVantle-" + dead + "-0-89ABCDEF.dat"};
    const std::vector<std::string> kept = {"0.zur." + alive + "-3.tmp", "Glimora.ini.tmp" + alive, "0.zur",
                                           "notes.tmp", "show.2024-01.tmp.zur", "TempVantle-" + alive + "-0-89ABCDEF.dat"};
    for (const auto& names : {stale, kept})
        for (const std::string& name : names)
            std::ofstream(home.Dir() + "/" + name) << "x";
    // A directory whose name holds a dead pid is neither removed nor counted.
    std::filesystem::create_directory(home.Dir() + "/1.zur." + dead + "-1.tmp");

    EXPECT_EQ(RemoveStaleUserTemporaries(), int32_t(stale.size()));
    for (const std::string& name : stale)
        EXPECT_FALSE(std::filesystem::exists(home.Dir() + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(home.Dir() + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(home.Dir() + "/1.zur." + dead + "-1.tmp"));
}

// Spawn's third argument lists variables the child gets in place of the parent's values. The
// listed value replaces ours, while GLIMORA_HOME, which is not listed, is still inherited.
TEST(Processes, ASpawnedProgramGetsTheGivenVariablesInPlaceOfOurs)
{
    TFreshHome home;
    TEnvVar ours("GLIMORA_SPAWN_TEST", "ours");
    const std::string out = home.Dir() + "/env.txt";
    // In the sh -c script, $0 is the first argument after the script, here the output path.
    auto child = TProcessHandle::Spawn("/bin/sh", {"sh", "-c", "env > \"$0\"", out}, {"GLIMORA_SPAWN_TEST=theirs"});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->WaitFor(10000));
    // A leading newline lets each search for a line start with "\nNAME=" also match the first
    // line.
    const std::string env = "\n" + FileText(out);
    EXPECT_NE(env.find("\nGLIMORA_SPAWN_TEST=theirs\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("GLIMORA_SPAWN_TEST=ours"), std::string::npos) << env;
    EXPECT_NE(env.find("\nGLIMORA_HOME=" + home.Dir() + "\n"), std::string::npos) << env;
}

// A program started in a session of its own is out of reach of what a
// terminal sends this process's group; one started plainly is in it.
TEST(Processes, AProgramSpawnedInASessionOfItsOwnLeavesOurGroup)
{
    // own is Spawn's fourth argument. The script writes its pid and then execs sleep, so the child
    // stays alive while its ids are read.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        TFreshHome home;
        const std::string out = home.Dir() + "/ids.txt";
        auto child = TProcessHandle::Spawn("/bin/sh", {"sh", "-c", "echo $$ > \"$0\"; exec sleep 30", out}, {}, own);
        ASSERT_TRUE(child);
        // Polls up to 2000 times at 5 ms, so the child has surely started before its session and
        // group are read.
        for (int i = 0; i < 2000 && FileText(out).empty(); ++i)
            ::usleep(5000);
        // In a session of its own the child leads it (sid equals pid) and has left our process
        // group; otherwise it shares both our group and our session.
        EXPECT_EQ(::getsid(child->Pid()) == child->Pid(), own);
        EXPECT_EQ(::getpgid(child->Pid()) == ::getpgrp(), !own);
        EXPECT_EQ(::getsid(child->Pid()) == ::getsid(0), !own);
        EXPECT_TRUE(child->Terminate(10000));
    }
}

// Stream integers are little-endian, and reading past the end raises EReadError instead of
// returning short.
TEST(Streams, ShortReadsAndWritesRaise)
{
    TMemoryStream m;
    m.WriteInt32(0x01020304);
    m.WriteUInt16(0xBEEF);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(m.Memory()[0], 0x04);  // little-endian
    m.SetPosition(0);
    EXPECT_EQ(m.ReadInt32(), 0x01020304);
    EXPECT_THROW(m.ReadInt32(), EReadError);
    m.SetPosition(0);
    // ReadCount reads a 32-bit count and raises when the count is above the limit, or when count
    // times item size exceeds the bytes left (5 * 4 = 20 against 0).
    EXPECT_THROW(m.ReadCount(10), EReadError);  // 0x01020304 is far above 10
    TMemoryStream c;
    c.WriteInt32(5);
    c.SetPosition(0);
    EXPECT_THROW(c.ReadCount(100, 4), EReadError);  // 5 items of 4 bytes are not there

    uint8_t raw[3] = {1, 2, 3};
    // Reads over the caller's three bytes: one UInt16 fits, the second read is short, and every
    // write is refused.
    TReadOnlyMemoryStream r(raw, 3);
    EXPECT_EQ(r.ReadUInt16(), 0x0201);
    EXPECT_THROW(r.ReadUInt16(), EReadError);
    EXPECT_THROW(r.WriteByte(1), EWriteError);
}

// A double (8 bytes) and one byte make the 9-byte file. The inner braces close the stream so its
// bytes are in the file before the file is measured and read back.
TEST(Streams, FileStreamRoundTripAndErrors)
{
    std::string name = UniqueUserFileName("stream", ".bin");
    {
        TFileStream f(name, fmCreate);
        f.WriteDouble(1.25);
        f.WriteByte(7);
    }
    EXPECT_EQ(FileSizeOf(name), 9);
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_DOUBLE_EQ(m.ReadDouble(), 1.25);
    EXPECT_EQ(m.ReadByte(), 7);
    // A missing file raises EFOpenError, and creating inside a missing folder raises
    // EFCreateError.
    EXPECT_THROW(TFileStream(name + ".missing", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream("/nonexistent-dir/x", fmCreate), EFCreateError);
    DeleteFile(name);
}

TEST(Streams, AFileThatTakesNoMoreBytesIsNamedWithTheReason)
{
    // /dev/full refuses every write with ENOSPC, as a full disk does.
    TFileStream full("/dev/full", fmOpenWrite);
    const uint8_t bytes[16] = {};
    try {
        full.WriteBuffer(bytes, sizeof bytes);
        FAIL() << "a write onto a full device went through";
    } catch (const EWriteError& e) {
        // The error keeps the errno in UserMessage, gives the user the language's text with the
        // system reason, and names the file in Message.
        EXPECT_EQ(e.UserMessage().SystemError(), ENOSPC);
        EXPECT_EQ(ExceptionText(e), "无法写入文件“/dev/full”。磁盘空间不足");
        EXPECT_NE(e.Message().find("/dev/full"), std::string::npos) << e.what();
    }
    // A stream with no file behind it has nothing more to say.
    uint8_t raw[1] = {};
    TReadOnlyMemoryStream r(raw, 1);
    try {
        r.WriteByte(1);
        FAIL() << "a read-only stream took a byte";
    } catch (const EWriteError& e) {
        // With no file behind the stream, the error's system error is 0.
        EXPECT_EQ(e.UserMessage().SystemError(), 0);
    }
}

// Only a regular file opens, directly or through a symlink, in both read and read-write mode. A
// fifo, a socket or a device gives ENXIO, a directory gives EISDIR and a missing name gives
// ENOENT. Each open runs inside RunWithinSeconds(10, ...), so an open that would block, as opening
// a fifo with no writer does, does not hang the test.
TEST(Streams, OnlyARegularFileOpensAndNothingWaitsForOne)
{
    TFreshHome home;
    const std::string dir = home.Dir();
    std::ofstream(dir + "/plain") << "abc";
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir + "/plain").c_str(), (dir + "/plain-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "/fifo").c_str(), (dir + "/fifo-link").c_str()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketName = dir + "/socket";
    // sun_path must also hold the terminating null, so the name has to be shorter than the array.
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketName.c_str());
    // bind creates the socket file that the table then tries to open.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct TCase {
        std::string Name;
        int Error;  // 0: opens and reads "abc"
    } cases[] = {{dir + "/plain", 0},       {dir + "/plain-link", 0}, {dir + "/fifo", ENXIO},
                 {dir + "/fifo-link", ENXIO}, {socketName, ENXIO},     {"/dev/null", ENXIO},
                 {dir, EISDIR},             {dir + "/missing", ENOENT}};
    for (const TCase& c : cases)
        for (uint32_t mode : {uint32_t(fmOpenRead), uint32_t(fmOpenReadWrite)}) {
            const int code = test::RunWithinSeconds(10, [&] {
                try {
                    TFileStream f(c.Name, mode);
                    char bytes[4] = {};
                    return c.Error == 0 && f.Read(bytes, 4) == 3 && std::string(bytes) == "abc" ? 0 : 1;
                } catch (const EFOpenError& e) {
                    // The user is told the reason in the language in force.
                    const std::string told = Format(LangStr(SCannotOpenFile), {c.Name, SystemErrorText(c.Error)});
                    // The case passes only when both the errno and the user text match what Format
                    // builds from SCannotOpenFile and SystemErrorText.
                    return e.UserMessage().SystemError() == c.Error && e.UserMessage().Text() == told ? 0 : 2;
                }
            });
            EXPECT_EQ(code, 0) << c.Name << " mode " << mode;
        }
    // ENXIO is reported with the not-a-regular-file message instead of the system's own text.
    EXPECT_EQ(SystemErrorText(ENXIO), LangStr(SErrNotRegularFile));
    ::close(listener);
}

TEST(List, IndexErrorsAndOperations)
{
    TList l;
    int a, b, c;
    l.Add(&a);
    l.Add(&b);
    // Insert at 0 puts c first, so the list is c, a, b; Remove returns the index the item had (1
    // for a) or -1 when it is absent.
    l.Insert(0, &c);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Get(0), &c);
    EXPECT_EQ(l.IndexOf(&b), 2);
    EXPECT_EQ(l.Remove(&a), 1);
    EXPECT_EQ(l.Remove(&a), -1);
    try {
        l.Get(5);
        FAIL();
    } catch (const EListError& e) {
        // The message includes the index that was out of range.
        EXPECT_STREQ(e.what(), "List index out of bounds (5)");
    }
    EXPECT_THROW(l.Insert(-1, &a), EListError);
    // SetCount(4) pads with nullptr, and Pack drops the nil entries, leaving c and b.
    l.SetCount(4);
    EXPECT_EQ(l.Get(3), nullptr);
    EXPECT_EQ(l.Pack(), 2);
}

TEST(Bitmap32, ClippedDrawingStaysInside)
{
    TBitmap32 dst(4, 3);
    dst.Clear(0xFF000000);
    TBitmap32 src(3, 3);
    src.Clear(0xFF112233);
    // Source column 2 lands on target column 0, and source row 0 on target row 2; the rest is
    // clipped away.
    dst.Draw(-2, 2, src);  // only column 0 of row 2 is covered
    EXPECT_EQ(dst.Pixel(0, 2), 0xFF112233u);
    EXPECT_EQ(dst.Pixel(1, 2), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(0, 1), 0xFF000000u);
    // A draw wholly outside the target changes nothing. FillRectS clips to the bitmap, so only row
    // 0 is filled.
    dst.Draw(100, 100, src);
    dst.FillRectS(Rect(-5, -5, 50, 1), 0xFFFFFFFF);
    EXPECT_EQ(dst.Pixel(3, 0), 0xFFFFFFFFu);
    // Reading outside the bitmap yields OuterColor, and SetPixelS outside the clip rectangle is
    // dropped.
    EXPECT_EQ(dst.GetPixelS(-1, 0), dst.OuterColor);
    dst.SetClipRect(Rect(1, 1, 2, 2));
    dst.SetPixelS(0, 0, 0);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFFFFFFFFu);
    // With dmTransparent, source pixels equal to the source's OuterColor are skipped. All of src
    // has that value, so (0, 0) keeps the white written by the fill.
    src.DrawMode = TDrawMode::dmTransparent;
    src.OuterColor = 0xFF112233;
    dst.ResetClipRect();
    dst.Draw(0, 0, src);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFFFFFFFFu);
}

// The whole 32-bit value is compared with OuterColor, alpha included. Each case draws a one-pixel
// source at x = 1 of a two-pixel target, and x = 0 must stay untouched.
TEST(Bitmap32, TransparentDrawSkipsOnlyTheWholeOuterValue)
{
    // Transparent black and opaque black are different keys; so are colours
    // that differ only in alpha.
    struct Case {
        TColor32 outer, pixel;
        bool skipped;
    };
    const Case cases[] = {
        {0x00000000, 0x00000000, true},  {0x00000000, 0xFF000000, false}, {0xFF000000, 0xFF000000, true},
        {0xFF000000, 0x00000000, false}, {0xFF102030, 0x80102030, false}, {0x80102030, 0x80102030, true},
    };
    for (const Case& c : cases) {
        TBitmap32 src(1, 1), dst(2, 1);
        src.Pixel(0, 0) = c.pixel;
        src.OuterColor = c.outer;
        src.DrawMode = TDrawMode::dmTransparent;
        dst.Clear(0xFF445566);
        dst.Draw(1, 0, src);
        EXPECT_EQ(dst.Pixel(1, 0), c.skipped ? 0xFF445566u : c.pixel) << std::hex << c.outer << " " << c.pixel;
        EXPECT_EQ(dst.Pixel(0, 0), 0xFF445566u);
    }
}

// Both rectangles are 4 by 3, so the copy is unscaled. Only source columns 1 and 2 of rows 0 and 1
// exist, and they land at target columns 1 and 2 of rows 1 and 2 (values 2, 3 and 5, 6). Every
// other target pixel, including column 3, stays 0, and OuterColor is never written.
TEST(Bitmap32, UnscaledDrawCopiesOnlyWhatBothBitmapsHold)
{
    TBitmap32 src(3, 2);
    for (int i = 0; i < 6; ++i)
        src.Bits()[i] = 0xFF000000u + TColor32(i + 1);
    src.OuterColor = 0xFFABCDEF;
    TBitmap32 dst(4, 3);
    dst.Clear(0);
    // The source rectangle reaches past the source: nothing is read there.
    dst.Draw(Rect(1, 1, 5, 4), Rect(1, 0, 5, 3), src);
    const std::vector<TColor32> want{0, 0, 0, 0, 0, 0xFF000002, 0xFF000003, 0, 0, 0xFF000005, 0xFF000006, 0};
    EXPECT_EQ(std::vector<TColor32>(dst.Bits(), dst.Bits() + 12), want);
}

// Pixels are stored row by row. FlipHorz reverses each row and FlipVert swaps the rows, so both
// together turn the image half round. The 1 by 3 case has a middle row that maps onto itself.
TEST(Bitmap32, FlipsMirrorInPlace)
{
    TBitmap32 b(3, 2);
    for (int i = 0; i < 6; ++i)
        b.Bits()[i] = TColor32(i);
    b.FlipHorz();
    EXPECT_EQ(std::vector<TColor32>(b.Bits(), b.Bits() + 6), (std::vector<TColor32>{2, 1, 0, 5, 4, 3}));
    b.FlipVert();
    EXPECT_EQ(std::vector<TColor32>(b.Bits(), b.Bits() + 6), (std::vector<TColor32>{5, 4, 3, 2, 1, 0}));
    TBitmap32 odd(1, 3);
    odd.Bits()[0] = 7, odd.Bits()[1] = 8, odd.Bits()[2] = 9;
    odd.FlipVert();
    odd.FlipHorz();
    EXPECT_EQ(std::vector<TColor32>(odd.Bits(), odd.Bits() + 3), (std::vector<TColor32>{9, 8, 7}));
}

// Each byte becomes x * w + y * (255 - w) over 255, rounded to the nearest value. For example,
// 0x10 and 0x50 at w 64 give 16304 / 255, about 63.9, so 0x40; alpha 0x00 toward 0xFF at w 1 gives
// 0xFE.
TEST(Bitmap32, CombineRegRoundsEveryByte)
{
    struct Case {
        TColor32 x, y;
        uint32_t w;
        TColor32 want;
    };
    const Case cases[] = {
        {0xFFFF0000, 0xFF000000, 255, 0xFFFF0000}, {0xFFFF0000, 0xFF000000, 0, 0xFF000000},
        {0xFFFF0000, 0xFF000000, 128, 0xFF800000}, {0xFFFF0000, 0xFF000000, 127, 0xFF7F0000},
        {0x00FFFFFF, 0xFF000000, 1, 0xFE010101},   {0x10203040, 0x50607080, 64, 0x40506070},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineReg(c.x, c.y, c.w), c.want) << std::hex << c.x << " " << c.y << " " << c.w;
}

// A 2 by 1 source drawn into a 4 by 2 target is scaled by 2 both ways with nearest-neighbour
// sampling, so each source pixel becomes a 2 by 2 block.
TEST(Bitmap32, NearestStretchDoubles)
{
    TBitmap32 src(2, 1);
    src.Pixel(0, 0) = 1;
    src.Pixel(1, 0) = 2;
    TBitmap32 dst(4, 2);
    dst.Draw(dst.BoundsRect(), src.BoundsRect(), src);
    EXPECT_EQ(std::vector<TColor32>(dst.Bits(), dst.Bits() + 8), (std::vector<TColor32>{1, 1, 2, 2, 1, 1, 2, 2}));
}

// Each write reaches the file at once, so a fresh TIniFile sees it. Section and key lookups ignore
// case, and a value with spaces, '=' and non-ASCII text comes back whole.
TEST(IniFile, WritesAreSavedAtOnce)
{
    std::string name = UniqueUserFileName("Glimora", ".ini");
    {
        TIniFile ini(name);
        ini.WriteInteger("Main", "Language", 2);
        ini.WriteString("Main", "Path", "黑体 x=y");
    }
    TIniFile again(name);
    EXPECT_EQ(again.ReadInteger("main", "language", 0), 2);
    EXPECT_EQ(again.ReadString("Main", "Path", ""), "黑体 x=y");
    EXPECT_EQ(again.ReadString("Main", "Missing", "def"), "def");
    // DeleteKey is also saved at once, as a new TIniFile opened on the same file shows.
    again.DeleteKey("Main", "Path");
    EXPECT_FALSE(TIniFile(name).ValueExists("Main", "Path"));
    DeleteFile(name);
}

TEST(Text, CodePage936)
{
    // Utf8ToAnsi and AnsiToUtf8 convert between UTF-8 and code page 936 as a matching pair, and
    // UTF-16 round-trips a mix of ASCII and CJK text.
    EXPECT_EQ(Utf8ToAnsi("黑体"), "\xBA\xDA\xCC\xE5");
    EXPECT_EQ(AnsiToUtf8("\xBA\xDA\xCC\xE5"), "黑体");
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("a黑")), "a黑");
}
