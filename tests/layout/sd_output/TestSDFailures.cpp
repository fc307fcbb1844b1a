// Outputs that cannot be finished, or must not start: what the user had
// stays, nothing of the output is left, the error is shown once.
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <utility>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AnotherUser.h"
#include "FullFolder.h"
#include "ReadOnlyFolder.h"
#include "TestSDSupport.h"
#include "layout/files/ConfigFile.h"
#include "layout/sd_output/SDOutput.Files.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/SysUtils.h"

using namespace sd_test;

namespace {

// Runs Body in a forked child and gives its exit status; the child never
// returns into the test runner.
template <class Fn>
int InChild(Fn Body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = Body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The id of a child that has ended and been reaped, as a killed output of
// ours leaves in the names of its leftovers; 0 where no child could be had.
pid_t EndedProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    if (pid < 0 || ::waitpid(pid, nullptr, 0) != pid)
        return 0;
    return pid;
}

// Armed with N, the N-th rename from then on (counted from 0) ends the
// process with SIGKILL before it happens, as kill -9 or a pulled plug would.
std::atomic<int> RenamesBeforeKill{-1};
// Armed with N, the N-th removal after the process's last rename so far
// (counted from 0) ends it so.
std::atomic<int> RemovalsBeforeKill{-1};
std::atomic<bool> Renamed{false};

// Scripted prompts that run Act (once) when the first box is shown: the
// moment between the output's look at the card and its commit.
std::string WithoutTrailing(std::string Path)
{
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    return Path;
}

class TPromptsThatAct : public TScriptedPrompts {
public:
    std::function<void()> Act;
    TPromptAnswer MessageBox(const std::string& Text, const std::string& Caption, TPromptButtons Buttons,
                             TPromptIcon Icon) override
    {
        if (Act)
            std::exchange(Act, nullptr)();
        return TScriptedPrompts::MessageBox(Text, Caption, Buttons, Icon);
    }
};


// Runs before each rename, with the names as the call gives them.
std::function<void(const std::string& From, const std::string& To)> BeforeRename;

void Renaming(const char* From, const char* To)
{
    if (BeforeRename)
        BeforeRename(From, To);
    if (RenamesBeforeKill.load() >= 0 && RenamesBeforeKill.fetch_sub(1) == 0)
        ::kill(::getpid(), SIGKILL);
    Renamed = true;
}

}  // namespace

// Every rename and removal of this test program passes here: the writers'
// own included.
extern "C" int rename(const char* Old, const char* New) noexcept
{
    Renaming(Old, New);
    return int(::syscall(SYS_renameat, AT_FDCWD, Old, AT_FDCWD, New));
}

extern "C" int renameat(int OldAt, const char* Old, int NewAt, const char* New) noexcept
{
    Renaming(Old, New);
    return int(::syscall(SYS_renameat, OldAt, Old, NewAt, New));
}

extern "C" int renameat2(int OldAt, const char* Old, int NewAt, const char* New, unsigned int Flags) noexcept
{
    Renaming(Old, New);
    return int(::syscall(SYS_renameat2, OldAt, Old, NewAt, New, Flags));
}

extern "C" int unlinkat(int At, const char* Name, int Flags) noexcept
{
    if (Renamed.load() && RemovalsBeforeKill.load() >= 0 && RemovalsBeforeKill.fetch_sub(1) == 0)
        ::kill(::getpid(), SIGKILL);
    return int(::syscall(SYS_unlinkat, At, Name, Flags));
}

TEST_F(SDOutputTest, AFileWhereAFolderMustGoLeavesNothingBehind)
{
    // An earlier card of one controller.
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2, 2});
    ASSERT_EQ(Write(), TSDResult::Written);
    Model().Clear();
    for (int i = 0; i < 12; ++i)
        AddSD(Model(), 3);
    WriteFileBytes(Dir() + "07", {7});  // folders 01 to 06 are made before it
    const auto before = Contents(Card());
    const std::set<std::string> tree = Tree(Card());

    // The output would fail: it is refused before the user is asked about
    // the earlier card, which stays.
    FPrompts.Answers = {TPromptAnswer::Yes};
    EXPECT_EQ(Write(), TSDResult::Failed);
    EXPECT_EQ(Tree(Card()), tree);
    EXPECT_EQ(Contents(Card()), before);
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    EXPECT_EQ(FPrompts.Shown[0].Caption, "错误");
    EXPECT_EQ(FPrompts.Shown[0].Icon, TPromptIcon::Error);
    EXPECT_NE(FPrompts.Shown[0].Text.find("/QD/07"), std::string::npos) << FPrompts.Shown[0].Text;
}

TEST_F(SDOutputTest, AFolderAtAFileNameIsRefusedBeforeAnythingIsWritten)
{
    for (int i = 0; i < 12; ++i)
        AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    struct TCase {
        const char* Name;
        std::string Folder;  // under Dir
    };
    for (const TCase& c : {TCase{"the last data file", "12/QDZ1.dat"}, TCase{"the last configuration file", "12/QDZ1.cfg"}}) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Card());
        for (int i = 1; i <= 12; ++i) {
            WriteFileBytes(Dir() + PadIndex(i, 12) + "/QDZ1.dat", {uint8_t(i)});
            WriteFileBytes(Dir() + PadIndex(i, 12) + "/QDZ1.cfg", {uint8_t(i), 0});
        }
        fs::remove(Dir() + c.Folder);
        fs::create_directories(Dir() + c.Folder);
        const auto before = Contents(Card());
        const auto tree = Tree(Card());
        FPrompts.Shown.clear();

        EXPECT_EQ(Write(), TSDResult::Failed);
        EXPECT_EQ(Tree(Card()), tree);
        EXPECT_EQ(Contents(Card()), before);
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        // In the language in force: here the built-in texts.
        EXPECT_NE(FPrompts.Shown[0].Text.find(c.Folder + "”：已有同名的文件夹"), std::string::npos)
            << FPrompts.Shown[0].Text;
    }
}

TEST_F(SDOutputTest, ACommitThatCannotPlaceItsLastFilePutsEveryOldFileBack)
{
    fs::create_directories(Dir() + "2");
    WriteFileBytes(Dir() + "QDZ1.dat", {1, 1});
    WriteFileBytes(Dir() + "2/QDZ1.dat", {2, 2});
    const auto before = Contents(Card());
    auto tree = Tree(Card());
    {
        TSDOutputFiles files;
        for (const char* name : {"QDZ1.dat", "2/QDZ1.dat", "new.dat", "QDZ1.cfg"})
            files.Expect(Dir() + name);
        ASSERT_EQ(files.Present(files.ExpectedNames()),
                  (std::vector<std::string>{Dir() + "2/QDZ1.dat", Dir() + "QDZ1.dat"}));
        files.MayReplace({Dir() + "QDZ1.dat", Dir() + "2/QDZ1.dat"});
        const std::vector<uint8_t> data{9, 9, 9};
        files.CreateFile(Dir() + "QDZ1.dat").WriteBuffer(data.data(), 3);
        files.CreateFile(Dir() + "2/QDZ1.dat").WriteBuffer(data.data(), 3);
        files.CreateFile(Dir() + "new.dat").WriteBuffer(data.data(), 3);
        files.CreateFile(Dir() + "QDZ1.cfg").WriteBuffer(data.data(), 3);
        // Something takes the last name between the check and the commit:
        // a folder, which no file can replace, whoever runs the test.
        fs::create_directories(Dir() + "QDZ1.cfg/inside");
        EXPECT_THROW(files.Commit(), EWriteError);
    }
    tree.insert({"QD/QDZ1.cfg/", "QD/QDZ1.cfg/inside/"});
    EXPECT_EQ(Tree(Card()), tree);
    EXPECT_EQ(Contents(Card()), before);
}

TEST_F(SDOutputTest, AnOutputAfterAKilledOneLeavesWhatAFreshOneDoes)
{
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 0, 0);
    AddLamp(Port(Model(), 4), 1, 1);
    const auto show = [&](uint8_t Value) {
        FLayers.FreeAll();
        AddLayer(2, 2, ptRGB, {3, 2}, [Value](int32_t f, int32_t, int32_t) {
            return TRGBBytes{Value, uint8_t(f), 0};
        });
    };
    show(1);
    ASSERT_EQ(Write(), TSDResult::Written);
    // The user's own files, some named much like ours; the last one is ours
    // from a commit that did not record where it belongs, so it must stay.
    for (const char* mine : {"1/2.dat.backup", "1/2.dat.Ab12Cd", "2/.sdout-notes.old", "2/.sdout-1-2-xy.new",
                             "2/.sdout-12-3-ab.old"})
        WriteFileBytes(Dir() + mine, {9});
    const auto earlier = Contents(Card());
    const auto restore = [&] {
        fs::remove_all(Card());
        for (const auto& [name, bytes] : earlier) {
            fs::create_directories(fs::path(Card() + name).parent_path());
            WriteFileBytes(Card() + name, bytes);
        }
    };
    show(2);
    ASSERT_EQ(Write(), TSDResult::Written);
    const auto fresh = Contents(Card());
    const auto freshTree = Tree(Card());

    struct TCase {
        std::string Name;
        int KillAtRename;  // -1: killed while a data file is written
    };
    std::vector<TCase> cases{{"while writing", -1}};
    // Every rename the output makes: the configuration files' own, then the
    // commit's, each old file moved aside and then its successor placed.
    for (int k = 0; k < 40; ++k)
        cases.push_back({"at rename " + std::to_string(k), k});
    bool leftSomething = false, finished = false;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        restore();
        const int status = InChild([&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (c.KillAtRename < 0) {
                std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
                const rlimit limit{8192, 8192};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            RenamesBeforeKill = c.KillAtRename;
            return Write() == TSDResult::Written ? 0 : 1;
        });
        if (status == 0 && c.KillAtRename >= 0) {
            finished = true;  // past the output's last rename
            break;
        }
        ASSERT_EQ(status, 128 + SIGKILL);
        leftSomething = leftSomething || Tree(Card()) != freshTree;

        EXPECT_EQ(Write(), TSDResult::Written);
        EXPECT_EQ(Tree(Card()), freshTree);
        EXPECT_EQ(Contents(Card()), fresh);
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(leftSomething);
}

// Another output that still runs owns its files in the card's folders: they
// are left to it, while those of a process that has ended are cleared.
TEST_F(SDOutputTest, AnOutputLeavesTheFilesOfAnotherThatStillRuns)
{
    AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 0, 0);
    AddLayer(2, 2, ptRGB, {2}, [](int32_t f, int32_t, int32_t) { return TRGBBytes{1, uint8_t(f), 0}; });
    ASSERT_EQ(Write(), TSDResult::Written);
    std::string folder;
    for (const auto& e : fs::recursive_directory_iterator(Card()))
        if (e.is_regular_file() && e.path().extension() == ".dat")
            folder = e.path().parent_path().string() + "/";
    ASSERT_FALSE(folder.empty());
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const auto left = [&](pid_t Pid) { return folder + ".sdout-" + std::to_string(Pid) + "-1-ab.2.dat.new"; };
    WriteFileBytes(left(::getppid()), {9});
    WriteFileBytes(left(ended), {9});
    ASSERT_EQ(Write(), TSDResult::Written);
    EXPECT_TRUE(fs::exists(left(::getppid())));
    EXPECT_FALSE(fs::exists(left(ended)));
}

TEST_F(SDOutputTest, NoLayerStackWritesNothing)
{
    AddSD(Model(), 3);
    FMovie->FFrameData = nullptr;
    EXPECT_EQ(Write(), TSDResult::Failed);
    EXPECT_FALSE(fs::exists(Card()));
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    EXPECT_EQ(FPrompts.Shown[0].Caption, "错误");
    EXPECT_EQ(FPrompts.Shown[0].Text, "SD卡数据保存失败：节目没有可写入的帧");
}

TEST_F(SDOutputTest, AWriteCutShortKeepsTheEarlierFiles)
{
    AddSD(Model(), 6);  // 8 ports of 1024: 24 KiB a frame
    for (int p = 0; p < 8; ++p)
        for (int l = 0; l < 1024; ++l)
            AddLamp(Port(Model(), p), l % 32, (l / 32 + p * 4) % 32);
    // Frames that do not pack small, so the gzip form reaches the limit too.
    const TPixelFn noise = [](int32_t f, int32_t x, int32_t y) {
        uint64_t h = uint64_t(f) << 32 | uint64_t(x) << 16 | uint64_t(y);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        return TRGBBytes{uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8)};
    };
    struct TCase {
        const char* Name;
        int32_t Frames;
        bool Compress;
        rlim_t Limit;
        const char* Named;  // the file the error names
        bool Earlier;       // the folder holds the files of an earlier output
    };
    const std::vector<TCase> cases = {
        {"plain data", 60, false, 256 << 10, "/QD/QDZ1.dat", true},
        {"gzip data", 60, true, 96 << 10, "/QD/QDZ1.zip", true},
        // The data fits; the configuration file (8192 lamps) does not.
        {"configuration", 1, false, 64 << 10, "/QD/QDZ1.cfg", true},
        // The folders the output made go with it.
        {"into no folder", 60, false, 256 << 10, "/QD/QDZ1.dat", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FLayers.FreeAll();
        AddLayer(32, 32, ptRGB, {c.Frames}, noise);
        fs::remove_all(Card());
        if (c.Earlier) {
            // An earlier card this output does not replace, and files at
            // the names it writes.
            ASSERT_EQ(Write(c.Compress, false, 0, 0, "old.dat"), TSDResult::Written);
            WriteFileBytes(DataName(), {1, 2, 3});
            WriteFileBytes(Dir() + "QDZ1.zip", {4});
            WriteFileBytes(Dir() + "QDZ1.cfg", {5, 6});
        }
        const std::set<std::string> before = Tree(Card());
        const auto contents = Contents(Card());

        // The user's files at the output's names may be replaced and the
        // earlier output's files may go with it; the output fails, and they
        // stay.
        FPrompts.Answers = {TPromptAnswer::Yes, TPromptAnswer::Yes};
        const int status = InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.Limit, c.Limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 90;
            const TSDResult r = Write(c.Compress);
            int code = r == TSDResult::Failed ? 0 : 1;
            if (FPrompts.Shown.size() != (c.Earlier ? 3u : 1u) || FPrompts.Shown.back().Caption != "错误" ||
                FPrompts.Shown.back().Text.find(c.Named) == std::string::npos)
                code |= 2;
            return code;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Tree(Card()), before);
        EXPECT_EQ(fs::exists(Card()), c.Earlier);
        EXPECT_EQ(Contents(Card()), contents);
    }
}

TEST_F(SDOutputTest, DescriptorLimitRaisedOrRefused)
{
    for (int i = 0; i < 40; ++i)
        AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {1});
    struct TCase {
        const char* Name;
        bool HardRoom;
        int Expect;  // 0 written with the soft limit raised, 1 refused with a message
    };
    for (const TCase& c : {TCase{"hard limit has room", true, 0}, TCase{"no room", false, 1}}) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Card());
        const int status = InChild([&] {
            rlimit now{};
            ::getrlimit(RLIMIT_NOFILE, &now);
            // Room for what is open now and a few more, far fewer than 40 files.
            const rlim_t low = 64;
            rlimit set{low, c.HardRoom ? now.rlim_max : low};
            if (::setrlimit(RLIMIT_NOFILE, &set) != 0)
                return 90;
            const TSDResult r = Write();
            rlimit after{};
            ::getrlimit(RLIMIT_NOFILE, &after);
            if (r == TSDResult::Written && after.rlim_cur == now.rlim_max && FPrompts.Shown.empty())
                return 0;
            if (r == TSDResult::Refused && FPrompts.Shown.size() == 1 && FPrompts.Shown[0].Caption == "错误")
                return 1;
            return 2;
        });
        EXPECT_EQ(status, c.Expect);
        EXPECT_EQ(fs::exists(Dir() + "40/QDZ1.dat"), c.Expect == 0);
        if (c.Expect == 1) {
            EXPECT_FALSE(fs::exists(Card()));
        }
    }
}

// --------------------------------------------------------- simple edition

TEST_F(SDOutputTest, SimpleEditionWritesSideBySide)
{
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 1, 0);
    AddLamp(Port(Model(), 4), 0, 1);
    TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {3}, [](int32_t f, int32_t x, int32_t y) {
        return TRGBBytes{uint8_t(f), uint8_t(x * 100), uint8_t(y * 100 + 1)};
    });
    std::vector<bool> busy;
    FEnv.OnBusy = [&](bool b) { busy.push_back(b); };
    ASSERT_EQ(WriteSDDataSimple(FLine, Model(), *layer, DataName(), {}, FEnv), TSDResult::Written);
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(Tree(Dir()), (std::set<std::string>{"QDZ1_1.dat", "QDZ1_2.dat", "1/", "1/QDZ1.cfg", "2/",
                                                   "2/QDZ1.cfg"}));
    const std::vector<uint8_t> one = ReadFileBytes(Dir() + "QDZ1_1.dat");
    const std::vector<uint8_t> two = ReadFileBytes(Dir() + "QDZ1_2.dat");
    ASSERT_EQ(one.size(), 3u * 6144u);
    ASSERT_EQ(two.size(), 3u * 6144u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(Slice(one, size_t(f) * 6144, 3), Bytes({1, 100, f}));
        EXPECT_EQ(Slice(two, size_t(f) * 6144, 3), Bytes({101, 0, f}));
    }
    for (TCom* p : Model().Coms())
        EXPECT_EQ(std::vector<int>({p->FCurveGamma, p->FCurveLow, p->FCurveHigh}), std::vector<int>({10, 0, 255}));
}

TEST_F(SDOutputTest, SimpleEditionConfigurationHoldsTheSimpleLayout)
{
    // The layout editor holds a 32 x 13 layout, the simple edition 10 x 5.
    FLine.Setup();
    FLine.SetLayoutSize(32, 13, false);
    AddSD(Model(), 6);
    AddLamp(Port(Model(), 0), 31, 12);
    AddLamp(Port(Model(), 1), 0, 0);
    const std::vector<uint8_t> editor = SavedSet(Model());
    TLEDControlHelper simple;
    simple.SetGridSize(10, 5, false);
    AddSD(simple, 3);
    AddSD(simple, 3);
    AddLamp(Port(simple, 0), 9, 4);
    AddLamp(Port(simple, 0), 8, 4);
    AddLamp(Port(simple, 4), 0, 1);
    TFrameDataLayer* layer = AddLayer(10, 5, ptRGB, {2});
    ASSERT_EQ(WriteSDDataSimple(FLine, simple, *layer, DataName(), {}, FEnv), TSDResult::Written);

    for (const char* cfg : {"1/QDZ1.cfg", "2/QDZ1.cfg"}) {
        SCOPED_TRACE(cfg);
        TLineModel back;
        back.Setup();
        ASSERT_TRUE(back.LoadLayoutFile(Dir() + cfg));
        EXPECT_EQ(back.FLayoutWidth, 10);
        EXPECT_EQ(back.FLayoutHeight, 5);
        EXPECT_EQ(back.FModel->ControllerCount(), 2);
        EXPECT_EQ(Cells(*back.FModel), Cells(simple));
    }
    EXPECT_EQ(SavedSet(Model()), editor);
    EXPECT_EQ(FLine.FLayoutWidth, 32);
    EXPECT_TRUE(FPrompts.Shown.empty());
}

// A show with no frame to write gets one answer from both editions: the
// refusal, with nothing written and no word of success.
TEST_F(SDOutputTest, BothEditionsRefuseAShowWithoutFrames)
{
    struct TRow {
        const char* Name;
        std::vector<int32_t> Scenes;  // frames of each scene, in each of two layers
        std::function<TSDResult(TFrameDataLayer&)> Write;
    };
    const std::vector<TRow> rows = {
        {"the simple edition", {0},
         [this](TFrameDataLayer& Layer) { return WriteSDDataSimple(FLine, Model(), Layer, DataName(), {}, FEnv); }},
        {"the editor, one empty scene", {0}, [this](TFrameDataLayer&) { return Write(); }},
        {"the editor, three empty scenes", {0, 0, 0}, [this](TFrameDataLayer&) { return Write(); }},
        {"the editor, packed with heads", {0, 0}, [this](TFrameDataLayer&) { return Write(true, true); }},
    };
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 1, 0);
    AddLamp(Port(Model(), 4), 0, 1);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        FLayers.FreeAll();
        FPrompts.Shown.clear();
        TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, row.Scenes);
        AddLayer(2, 2, ptRGB, row.Scenes);
        EXPECT_EQ(row.Write(*layer), TSDResult::Failed);
        EXPECT_FALSE(fs::exists(Card()));
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        EXPECT_EQ(FPrompts.Shown[0].Text, "SD卡数据保存失败：节目没有可写入的帧");
    }
}

TEST_F(SDOutputTest, SimpleEditionEndsOnAFullPortWhateverTheAnswer)
{
    AddSD(Model(), 3);
    for (int i = 0; i < 513; ++i)
        AddLamp(Port(Model(), 0), 0, 0);
    TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {1});
    for (TPromptAnswer a : {TPromptAnswer::Ok, TPromptAnswer::Cancel}) {
        FPrompts.Shown.clear();
        FPrompts.Answers = {a};
        EXPECT_EQ(WriteSDDataSimple(FLine, Model(), *layer, DataName(), {}, FEnv), TSDResult::Refused);
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        EXPECT_EQ(FPrompts.Shown[0].Text, "第1个端口超过512点");
        EXPECT_FALSE(fs::exists(Card()));
    }
}

// A removal of an earlier card killed anywhere after the output's last
// rename: the same output, answered Yes, leaves what an output never killed
// leaves, and no empty folder of the earlier card.
TEST_F(SDOutputTest, ARemovalKilledAfterTheLastRenameLeavesNoEmptyFolderOfTheEarlierCard)
{
    struct TCase {
        const char* Name;
        int Controllers;
        uint8_t Type;
        int Scenes;
    };
    for (const TCase& e : {TCase{"numbered controller folders", 2, 3, 2}, TCase{"type 33", 2, 33, 1}}) {
        SCOPED_TRACE(e.Name);
        fs::remove_all(Card());
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < e.Controllers; ++i)
            AddSD(Model(), e.Type);
        AddLayer(2, 2, ptRGB, std::vector<int32_t>(size_t(e.Scenes), 2));
        ASSERT_EQ(Write(), TSDResult::Written);
        WriteFileBytes(Dir() + "notes.txt", {7});
        const auto earlier = Contents(Card());
        const auto earlierTree = Tree(Card());
        const auto restore = [&] {
            fs::remove_all(Card());
            for (const std::string& name : earlierTree)
                if (name.back() == '/')
                    fs::create_directories(Card() + name);
            for (const auto& [name, bytes] : earlier)
                WriteFileBytes(Card() + name, bytes);
        };

        Model().Clear();
        FLayers.FreeAll();
        AddSD(Model(), 3);
        AddLayer(2, 2, ptRGB, {2});
        FPrompts.Answers = {TPromptAnswer::Yes};
        ASSERT_EQ(Write(), TSDResult::Written);
        const auto fresh = Contents(Card());
        const auto freshTree = Tree(Card());
        ASSERT_EQ(freshTree, (std::set<std::string>{"QD/", "QD/QDZ1.dat", "QD/QDZ1.cfg", "QD/notes.txt"}));

        bool finished = false;
        for (int k = 0; k < 200 && !finished; ++k) {
            SCOPED_TRACE("killed before removal " + std::to_string(k));
            restore();
            const int status = InChild([&] {
                const rlimit noCore{0, 0};
                ::setrlimit(RLIMIT_CORE, &noCore);
                FPrompts.Answers = {TPromptAnswer::Yes};
                RemovalsBeforeKill = k;
                return Write() == TSDResult::Written ? 0 : 1;
            });
            if (status == 0) {
                finished = true;  // past the removal's end
                break;
            }
            ASSERT_EQ(status, 128 + SIGKILL);
            FPrompts.Answers = {TPromptAnswer::Yes};
            EXPECT_EQ(Write(), TSDResult::Written);
            EXPECT_EQ(Tree(Card()), freshTree);
            EXPECT_EQ(Contents(Card()), fresh);
        }
        EXPECT_TRUE(finished);
    }
}


// Another local user who can write the card's folder (shared, without the
// sticky bit) puts a link to a folder in the user's own home where a folder
// of the card is: in the moment between the output's look at the card and
// its commit, or before the output. Nothing outside the card is removed or
// written, and a link where the output needs a folder is refused.
TEST_F(SDOutputTest, AFolderOfTheCardSwappedForALinkIsNeverLookedThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot act as another user";
    const uid_t user = 65534;
    ::chmod(FHome.Dir().c_str(), 0755);
    const std::string home = FHome.Dir() + "/home/";
    const std::string keep = home + "keep/";
    struct TCase {
        const char* Name;
        int Earlier;  // controllers of the earlier card (type EarlierType); 0: none
        uint8_t EarlierType;
        int Later;  // controllers of the output
        const char* Swapped;  // under Dir: what becomes a link to the user's folder
        bool Before;          // the link is there before the output (else: while it asks)
        TSDResult Result;
    };
    const std::vector<TCase> cases = {
        {"a controller folder the output writes and removes from", 2, 3, 2, "2", false, TSDResult::Written},
        {"the folder of the earlier card's files", 2, 33, 1, "1/VIDEO", false, TSDResult::Written},
        {"an empty folder of the earlier card", 2, 33, 1, "1/APP", false, TSDResult::Written},
        {"a controller folder before the output", 0, 3, 2, "1", true, TSDResult::Failed},
        {"the card's folder before the output", 2, 3, 1, "", true, TSDResult::Failed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Card());
        fs::remove_all(home);
        // The user's own folder, no one else's to enter, holding files of
        // the names the card's files have.
        fs::create_directories(keep);
        for (const char* name : {"precious.dat", "song.zip", "QDZ1.dat", "QDZ1.cfg", "old.dat", "old.cfg", "update.ini"})
            WriteFileBytes(keep + name, {9, 9});
        for (const auto& e : fs::recursive_directory_iterator(home))
            ASSERT_EQ(::chown(e.path().c_str(), user, user), 0);
        ASSERT_EQ(::chown(home.c_str(), user, user), 0);
        ::chmod(home.c_str(), 0700);
        const auto mine = Contents(keep);
        fs::create_directories(Dir());
        ::chmod(Card().c_str(), 0777);
        ::chmod(Dir().c_str(), 0777);

        TPromptsThatAct prompts;
        TAsAnotherUser asUser;
        if (c.Earlier > 0) {
            Model().Clear();
            FLayers.FreeAll();
            for (int i = 0; i < c.Earlier; ++i)
                AddSD(Model(), c.EarlierType);
            AddLayer(2, 2, ptRGB, {2});
            ASSERT_EQ(Write(false, false, 0, 0, "old.dat"), TSDResult::Written);
        }
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < c.Later; ++i)
            AddSD(Model(), 3);
        AddLayer(2, 2, ptRGB, {2});
        const std::string swapped = WithoutTrailing(Dir() + c.Swapped);
        const auto swap = [&] {
            std::error_code ec;
            fs::rename(swapped, Card() + "moved", ec);
            fs::create_directory_symlink(keep, swapped, ec);
            ASSERT_TRUE(fs::is_symlink(swapped)) << ec.message();
        };
        if (c.Before) {
            swap();
        } else {
            prompts.Act = swap;
        }
        prompts.Answers = {TPromptAnswer::Yes};
        EXPECT_EQ(Write(), c.Result);
        if (!c.Before) {
            ASSERT_EQ(prompts.Shown.size(), 1u) << "the question did not come";
        }
        if (c.Result == TSDResult::Failed) {
            ASSERT_FALSE(prompts.Shown.empty());
            EXPECT_NE(prompts.Shown.back().Text.find(swapped + "”：已有同名的链接"), std::string::npos)
                << prompts.Shown.back().Text;
        }
        EXPECT_TRUE(fs::is_symlink(swapped));
        EXPECT_EQ(Contents(keep), mine);
    }
}

// A card that takes no new file is refused before the user is asked to
// delete anything on it, and stays as it was.
TEST_F(SDOutputTest, AReadOnlyCardIsRefusedBeforeTheQuestion)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(Write(false, false, 0, 0, "old.dat"), TSDResult::Written);
    const auto before = Contents(Card());
    const auto tree = Tree(Card());
    {
        TReadOnlyFolder readOnly(WithoutTrailing(Dir()));
        if (!readOnly.Ready())
            GTEST_SKIP() << "no folder here refuses new files";
        FPrompts.Answers = {TPromptAnswer::Yes};
        EXPECT_EQ(Write(), TSDResult::Failed);
    }
    ASSERT_EQ(FPrompts.Shown.size(), 1u) << FPrompts.Shown[0].Text;
    EXPECT_EQ(FPrompts.Shown[0].Caption, "错误");
    EXPECT_NE(FPrompts.Shown[0].Text.find("无法写入文件夹“" + WithoutTrailing(Dir()) + "”"), std::string::npos)
        << FPrompts.Shown[0].Text;
    EXPECT_EQ(Tree(Card()), tree);
    EXPECT_EQ(Contents(Card()), before);
}

// A file of the earlier card that cannot be removed once the user agreed
// ends the output with the file named as one that could not be removed,
// and the card is as it was.
TEST_F(SDOutputTest, ARemovalThatFailsSaysSoAndLeavesTheCardAsItWas)
{
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(Write(false, false, 0, 0, "old.dat"), TSDResult::Written);
    Model().Clear();
    AddSD(Model(), 3);
    const auto before = Contents(Card());
    const auto tree = Tree(Card());
    std::unique_ptr<TReadOnlyFolder> readOnly;
    {
        TPromptsThatAct prompts;
        // The folder turns read-only while the user is asked.
        prompts.Act = [&] { readOnly = std::make_unique<TReadOnlyFolder>(Dir() + "2"); };
        prompts.Answers = {TPromptAnswer::Yes};
        const TSDResult result = Write();
        ASSERT_TRUE(readOnly) << "the question did not come";
        if (!readOnly->Ready())
            GTEST_SKIP() << "no folder here refuses new files";
        EXPECT_EQ(result, TSDResult::Failed);
        ASSERT_EQ(prompts.Shown.size(), 2u);
        EXPECT_EQ(prompts.Shown[1].Text.rfind("SD卡数据保存失败：无法删除文件“" + Dir() + "2/old.", 0), 0u)
            << prompts.Shown[1].Text;
    }
    readOnly.reset();
    EXPECT_EQ(Tree(Card()), tree);
    EXPECT_EQ(Contents(Card()), before);
}

// A note of the folders a killed commit was removing is acted on only where
// the user's own output wrote it: one that another user who can write the
// card's folder left there names nothing that goes, even a folder of the
// user's that the other user could never remove, and is no file of ours to
// remove either.
TEST_F(SDOutputTest, ANoteOfFoldersLeftByAnotherUserRemovesNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot give a file to another user";
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    fs::create_directories(Dir() + "private/keep");
    fs::create_directories(Dir() + "ours");
    ::chmod(Dir().c_str(), 0777);
    ::chmod((Dir() + "private").c_str(), 0755);
    // An output that ended before it could take its notes away.
    const pid_t dead = EndedProcessId();
    ASSERT_GT(dead, 0);
    struct TNote {
        const char* Name;
        uid_t Owner;
    };
    for (const TNote& n : {TNote{"1-0.folders", 65534}, TNote{"2-0.folders", ::geteuid()}}) {
        const std::string note = Dir() + ".sdout-" + std::to_string(dead) + "-" + n.Name;
        const std::string text = "private/keep/\nours/\n";
        WriteFileBytes(note, std::vector<uint8_t>(text.begin(), text.end()));
        ASSERT_EQ(::chown(note.c_str(), n.Owner, n.Owner), 0);
        ASSERT_EQ(Write(), TSDResult::Written);
        EXPECT_EQ(fs::is_directory(Dir() + "private/keep"), n.Owner == 65534) << n.Name;
        EXPECT_EQ(fs::is_directory(Dir() + "ours"), n.Owner == 65534) << n.Name;
        EXPECT_EQ(fs::exists(note), n.Owner == 65534) << n.Name;
    }
    EXPECT_TRUE(FPrompts.Shown.empty());
}

// A card with no room left fails the output on its first block and leaves
// the earlier card, the user's files beside it and what they are named,
// byte for byte, whatever the answer to the question was.
TEST_F(SDOutputTest, AFullCardKeepsTheEarlierCardByteForByte)
{
    TFullFolder full;
    if (!full.Ready())
        GTEST_SKIP() << "no small file system can be mounted here";
    const std::string card = full.File("QD/");
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(WriteSDData(FLine, Model(), card + "old.dat", false, false, false, 0, 0, NeutralCurve, FEnv),
              TSDResult::Written);
    WriteFileBytes(card + "notes.txt", {7});
    WriteFileBytes(card + "QDZ1.cfg", {5, 6});
    full.Fill();
    const auto before = Contents(card);
    const auto tree = Tree(card);
    Model().Clear();
    AddSD(Model(), 3);
    for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No}) {
        FPrompts.Shown.clear();
        // The user's QDZ1.cfg may be replaced; the earlier card goes or stays.
        FPrompts.Answers = {TPromptAnswer::Yes, answer};
        EXPECT_EQ(WriteSDData(FLine, Model(), card + "QDZ1.dat", false, false, false, 0, 0, NeutralCurve, FEnv),
                  TSDResult::Failed);
        ASSERT_EQ(FPrompts.Shown.size(), 3u);
        EXPECT_EQ(FPrompts.Shown[2].Caption, "错误");
        EXPECT_NE(FPrompts.Shown[2].Text.find("SD卡数据保存失败："), std::string::npos) << FPrompts.Shown[2].Text;
        EXPECT_EQ(Tree(card), tree);
        EXPECT_EQ(Contents(card), before);
    }
}

// Another local user's real configuration, copied into a folder both can
// write, proves nothing of the user's files beside it, however well they
// fit the names and sizes its output would give them: no question names
// them and they stay. The same configuration of the user's own does.
TEST_F(SDOutputTest, AnotherUsersConfigurationNamesNoneOfTheUsersFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot give a file to another user";
    // The other user's output of one controller, base name "photo".
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(WriteSDData(FLine, Model(), Card() + "theirs/photo.dat", false, false, false, 0, 0, NeutralCurve, FEnv),
              TSDResult::Written);
    fs::create_directories(Dir());
    ::chmod(Card().c_str(), 0777);
    ::chmod(Dir().c_str(), 0777);
    fs::copy_file(Card() + "theirs/photo.cfg", Dir() + "photo.cfg");
    // The user's own files at the names that output gives its files: whole
    // frames of its controller, and gzip members.
    std::vector<uint8_t> frames = ReadFileBytes(Card() + "theirs/photo.dat");
    std::fill(frames.begin(), frames.end(), uint8_t(7));
    std::vector<uint8_t> packed(64, 8);
    packed[0] = 0x1F;
    packed[1] = 0x8B;
    WriteFileBytes(Dir() + "photo.dat", frames);
    WriteFileBytes(Dir() + "1.dat", frames);
    WriteFileBytes(Dir() + "photo.zip", packed);
    WriteFileBytes(Dir() + "2.zip", packed);
    fs::remove_all(Card() + "theirs");

    struct TRow {
        const char* Name;
        uid_t Owner;  // of photo.cfg
        std::set<std::string> Named;
    };
    const std::vector<TRow> rows = {
        {"another user's configuration", 65534, {}},
        {"the user's own", ::geteuid(), {"1.dat", "2.zip", "photo.cfg", "photo.dat", "photo.zip"}},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_EQ(::chown((Dir() + "photo.cfg").c_str(), r.Owner, r.Owner), 0);
        const auto before = Contents(Dir());
        FPrompts.Shown.clear();
        FPrompts.Answers = {TPromptAnswer::No};
        ASSERT_EQ(Write(), TSDResult::Written);
        if (r.Named.empty()) {
            EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
        } else {
            ASSERT_EQ(FPrompts.Shown.size(), 1u);
            for (const std::string& name : r.Named)
                EXPECT_NE(FPrompts.Shown[0].Text.find("\n" + name), std::string::npos) << name;
        }
        auto after = Contents(Dir());
        EXPECT_EQ(after.erase("QDZ1.dat") + after.erase("QDZ1.cfg"), 2u);
        auto kept = before;
        kept.erase("QDZ1.dat");
        kept.erase("QDZ1.cfg");
        EXPECT_EQ(after, kept);
    }
}

// A folder of a thousand names of one sparse 64 MiB configuration is
// searched within fixed bounds, counted in bytes read: each file is read
// once however many names it has, its layout part only behind what reads
// as a controller block, and another user's not at all.
TEST_F(SDOutputTest, AThousandNamesOfOneLargeConfigurationAreReadOnce)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    constexpr int64_t Size = int64_t(64) << 20;
    struct TRow {
        const char* Name;
        std::vector<uint8_t> Head;
        uid_t Owner;
        int64_t MostRead;
    };
    const std::vector<TRow> rows = {
        {"zeros", {}, ::geteuid(), ControllerBlockSize},
        {"a controller block's head", {1, 1, 0}, ::geteuid(), Size},
        {"another user's", {1, 1, 0}, 65534, 0},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        if (r.Owner != ::geteuid() && ::geteuid() != 0)
            continue;  // the test cannot give a file to another user
        fs::remove_all(Card());
        fs::create_directories(Dir());
        const std::string big = Dir() + "big.cfg";
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, r.Head.data(), r.Head.size()), ssize_t(r.Head.size()));
        ASSERT_EQ(::ftruncate(fd, Size), 0);
        ::close(fd);
        ASSERT_EQ(::chown(big.c_str(), r.Owner, r.Owner), 0);
        for (int i = 1; i < 1000; ++i)
            fs::create_hard_link(big, Dir() + Format("l%.3d.cfg", {int64_t(i)}));
        const int64_t before = EarlierCardBytesRead();
        FPrompts.Shown.clear();
        ASSERT_EQ(Write(), TSDResult::Written);
        EXPECT_LE(EarlierCardBytesRead() - before, r.MostRead);
        EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
        EXPECT_EQ(fs::hard_link_count(big), 1000u);
    }
}

// A removal of an earlier card killed once it has noted the folders it
// removes, before it removed anything, then declined by the next output:
// the earlier card is back byte for byte, its empty APP and ENCODE folders
// included.
TEST_F(SDOutputTest, AKilledRemovalThenNoKeepsTheEarlierCardWithItsEmptyFolders)
{
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 33);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(Write(), TSDResult::Written);
    const auto earlier = Contents(Card());
    const auto earlierTree = Tree(Card());
    ASSERT_TRUE(earlierTree.count("QD/1/APP/") && earlierTree.count("QD/2/ENCODE/"));
    const auto restore = [&] {
        fs::remove_all(Card());
        for (const std::string& name : earlierTree)
            if (name.back() == '/')
                fs::create_directories(Card() + name);
        for (const auto& [name, bytes] : earlier)
            WriteFileBytes(Card() + name, bytes);
    };
    auto noted = [&] {
        for (const std::string& name : Tree(Dir()))
            if (name.find(".folders") != std::string::npos)
                return true;
        return false;
    };

    Model().Clear();
    FLayers.FreeAll();
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    // What the output leaves when the earlier card is kept.
    FPrompts.Answers = {TPromptAnswer::No};
    ASSERT_EQ(Write(), TSDResult::Written);
    const auto kept = Contents(Card());
    const auto keptTree = Tree(Card());

    bool killedAfterTheNote = false;
    for (int k = 0; k < 200 && !killedAfterTheNote; ++k) {
        SCOPED_TRACE("killed before removal " + std::to_string(k));
        restore();
        const int status = InChild([&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            FPrompts.Answers = {TPromptAnswer::Yes};
            RemovalsBeforeKill = k;
            return Write() == TSDResult::Written ? 0 : 1;
        });
        ASSERT_EQ(status, 128 + SIGKILL) << "the removal ended before its note was seen";
        if (!noted())
            continue;
        killedAfterTheNote = true;
        FPrompts.Shown.clear();
        FPrompts.Answers = {TPromptAnswer::No};
        EXPECT_EQ(Write(), TSDResult::Written);
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        EXPECT_EQ(Tree(Card()), keptTree);
        EXPECT_EQ(Contents(Card()), kept);
    }
    EXPECT_TRUE(killedAfterTheNote);
}

namespace {

// Every entry under Root as lstat sees it, never following a link or
// opening a pipe: a regular file by its bytes, a link by where it points.
std::map<std::string, std::string> Entries(const std::string& Root)
{
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Root, ec); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), Root).generic_string();
        const fs::file_status st = it->symlink_status();
        if (fs::is_symlink(st)) {
            all[rel] = "link to " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(st)) {
            all[rel + "/"] = "folder";
        } else if (fs::is_fifo(st)) {
            all[rel] = "pipe";
        } else {
            const std::vector<uint8_t> bytes = ReadFileBytes(it->path());
            all[rel] = std::string(bytes.begin(), bytes.end());
        }
    }
    return all;
}

}  // namespace

// What stands at a name the output writes and is no regular file of an
// earlier output is the user's: a link (to a file, to a folder, to
// nothing) or a pipe is named in the question and never followed or
// opened; No keeps it, Yes replaces the entry itself and nothing it points
// to. A name that differs from the output's only in case is another name.
TEST_F(SDOutputTest, ALinkOrAPipeAtAnOutputsNameIsNamedAndNeverFollowed)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    const std::string elsewhere = FHome.Dir() + "/elsewhere/";
    struct TRow {
        const char* Name;
        std::function<void()> Make;
        std::set<std::string> Named;  // under Dir
    };
    const std::vector<TRow> rows = {
        {"a link to a file", [&] { fs::create_symlink(elsewhere + "photo.dat", Dir() + "QDZ1.dat"); }, {"QDZ1.dat"}},
        {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere + "album", Dir() + "QDZ1.dat"); },
         {"QDZ1.dat"}},
        {"a link to nothing", [&] { fs::create_symlink(elsewhere + "gone.cfg", Dir() + "QDZ1.cfg"); }, {"QDZ1.cfg"}},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((Dir() + "QDZ1.dat").c_str(), 0600), 0); }, {"QDZ1.dat"}},
        {"a pipe as a configuration", [&] { ASSERT_EQ(::mkfifo((Dir() + "QDZ1.cfg").c_str(), 0600), 0); },
         {"QDZ1.cfg"}},
        {"names in other case",
         [&] {
             WriteFileBytes(Dir() + "QDZ1.DAT", {1});
             WriteFileBytes(Dir() + "qdz1.cfg", {2});
         },
         {}},
    };
    for (const TRow& r : rows)
        for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Cancel, TPromptAnswer::Yes}) {
            if (r.Named.empty() && answer != TPromptAnswer::Yes)
                continue;
            SCOPED_TRACE(std::string(r.Name) + ", answer " + std::to_string(int(answer)));
            fs::remove_all(Card());
            fs::remove_all(elsewhere);
            fs::create_directories(elsewhere + "album");
            WriteFileBytes(elsewhere + "photo.dat", {4, 4});
            WriteFileBytes(elsewhere + "album/1.jpg", {5});
            fs::create_directories(Dir());
            r.Make();
            const auto mine = Entries(elsewhere);
            const auto before = Entries(Card());
            FPrompts.Shown.clear();
            FPrompts.Answers = {answer};
            const TSDResult result = Write();
            EXPECT_EQ(Entries(elsewhere), mine);
            if (r.Named.empty()) {
                EXPECT_EQ(result, TSDResult::Written);
                EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
                auto after = Entries(Card());
                EXPECT_EQ(after.erase("QD/QDZ1.dat") + after.erase("QD/QDZ1.cfg"), 2u);
                EXPECT_EQ(after, before);
                continue;
            }
            ASSERT_EQ(FPrompts.Shown.size(), 1u);
            std::string list;
            for (const std::string& name : r.Named)
                list += "\n" + name;
            const std::string& text = FPrompts.Shown[0].Text;
            EXPECT_EQ(text.substr(text.find("\n\n") + 1), list) << text;
            if (answer != TPromptAnswer::Yes) {
                EXPECT_EQ(result, answer == TPromptAnswer::No ? TSDResult::Declined : TSDResult::Refused);
                EXPECT_EQ(Entries(Card()), before);
                continue;
            }
            EXPECT_EQ(result, TSDResult::Written);
            for (const std::string& name : r.Named)
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dir() + name))) << name;
        }
}

// Between the question and the commit the output is written, which takes a
// while: a file that stands at one of the output's names or among the
// earlier card's files at the commit and is not the one the user was asked
// about or an earlier output was proven to have written (replaced, or come
// since) ends the output with everything as it is then.
TEST_F(SDOutputTest, AFileChangedWhileTheOutputIsWrittenEndsItWithEverythingAsItWas)
{
    // Replaced by another file of the user's, as a program that saves
    // under a new name and renames it does.
    const auto replace = [&](const std::string& Name) {
        WriteFileBytes(Dir() + "new.tmp", {6, 6, 6});
        fs::rename(Dir() + "new.tmp", Dir() + Name);
    };
    struct TRow {
        const char* Name;
        bool Earlier;  // an earlier output of one scene and the same base name
        std::vector<std::string> Users;
        std::function<void()> Meanwhile;
    };
    const std::vector<TRow> rows = {
        {"a file of the user's asked about", false, {"1.dat", "QDZ1.cfg"}, [&] { replace("1.dat"); }},
        {"a file come at a name not asked about", false, {"1.dat"}, [&] { replace("2.dat"); }},
        {"an earlier output's file the output replaces", true, {}, [&] { replace("QDZ1.cfg"); }},
        {"an earlier output's file the output removes", true, {}, [&] { replace("QDZ1.dat"); }},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        fs::remove_all(Card());
        fs::create_directories(Dir());
        Model().Clear();
        FLayers.FreeAll();
        AddSD(Model(), 3);
        AddLayer(2, 2, ptRGB, {2});
        if (r.Earlier) {
            ASSERT_EQ(Write(), TSDResult::Written);
        }
        for (const std::string& name : r.Users)
            WriteFileBytes(Dir() + name, std::vector<uint8_t>(name.begin(), name.end()));
        FLayers.FreeAll();
        AddLayer(2, 2, ptRGB, {2, 2});
        std::map<std::string, std::string> then;
        TPromptsThatAct prompts;
        prompts.Act = [&] {
            r.Meanwhile();
            then = Entries(Card());
        };
        prompts.Answers = {TPromptAnswer::Yes};
        EXPECT_EQ(Write(), TSDResult::Failed);
        EXPECT_EQ(Entries(Card()), then);
        if (prompts.Shown.size() != 2u) {
            ADD_FAILURE() << prompts.Shown.size() << " boxes";
            continue;
        }
        EXPECT_EQ(prompts.Shown[1].Caption, "错误");
        EXPECT_EQ(prompts.Shown[1].Text.rfind("SD卡数据保存失败：“" + Dir(), 0), 0u) << prompts.Shown[1].Text;
        EXPECT_NE(prompts.Shown[1].Text.find("”在输出期间有了改动，这次的输出没有写入任何文件"), std::string::npos)
            << prompts.Shown[1].Text;
        EXPECT_EQ(Entries(Card()), then);
    }
}

// A shared folder that everyone may write and only a file's owner may
// rename in (the sticky bit) holds, at the output's names, a file of the
// user's and one of another local user's. The output cannot replace the
// other user's: it is refused before the question, never asked and then
// failed, and every file stays as it was. Should the other user's file
// come only while the user is asked, the commit fails whole: never half a
// card.
TEST_F(SDOutputTest, AnotherUsersFileInASharedFolderLeavesNoHalfCard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot act as another user";
    const uid_t user = 65534;
    ::chmod(FHome.Dir().c_str(), 0755);
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2, 2});
    const auto own = [&](const std::string& Name, uid_t Owner) {
        WriteFileBytes(Dir() + Name, std::vector<uint8_t>(Name.begin(), Name.end()));
        ::chmod((Dir() + Name).c_str(), 0644);
        ASSERT_EQ(::chown((Dir() + Name).c_str(), Owner, Owner), 0);
    };
    for (const bool meanwhile : {false, true}) {
        SCOPED_TRACE(meanwhile ? "come while asked" : "there before");
        fs::remove_all(Card());
        fs::create_directories(Dir());
        ::chmod(Card().c_str(), 0755);
        ::chmod(Dir().c_str(), 01777);
        own("1.dat", user);
        if (!meanwhile)
            own("2.dat", 0);
        std::map<std::string, std::string> then = Entries(Card());
        TPromptsThatAct prompts;
        if (meanwhile)
            prompts.Act = [&] {
                // As the other user would, who may not be the user.
                const uid_t was = uid_t(::setfsuid(0));
                own("2.dat", 0);
                ::setfsuid(was);
                then = Entries(Card());
            };
        prompts.Answers = {TPromptAnswer::Yes};
        {
            TAsAnotherUser asUser;
            EXPECT_EQ(Write(), TSDResult::Failed);
        }
        EXPECT_EQ(Entries(Card()), then);
        ASSERT_EQ(prompts.Shown.size(), meanwhile ? 2u : 1u);
        EXPECT_EQ(prompts.Shown.back().Caption, "错误");
        EXPECT_NE(prompts.Shown.back().Text.find("“" + Dir() + "2.dat”"), std::string::npos)
            << prompts.Shown.back().Text;
    }
}

// The user agrees to replace files of theirs at the output's names, and the
// program is killed before the commit renames anything: the next output
// finds them byte for byte and asks about them again; No keeps every one,
// and nothing of the killed output is left. Both editions.
TEST_F(SDOutputTest, AnOutputKilledAfterYesLeavesTheUsersFilesToBeAskedAgain)
{
    struct TRow {
        const char* Name;
        bool Simple;
        std::vector<std::string> Users;
    };
    const std::vector<TRow> rows = {
        {"two scenes", false, {"1.dat", "2.dat", "QDZ1.cfg", "photo.jpg"}},
        {"simple, two controllers", true, {"QDZ1_1.dat", "1/QDZ1.cfg", "2/notes.txt"}},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.Name);
        fs::remove_all(Card());
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < (r.Simple ? 2 : 1); ++i)
            AddSD(Model(), 3);
        TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {2, 2});
        for (const std::string& name : r.Users) {
            fs::create_directories(fs::path(Dir() + name).parent_path());
            WriteFileBytes(Dir() + name, std::vector<uint8_t>(name.begin(), name.end()));
        }
        const auto before = Entries(Card());
        auto write = [&] {
            return r.Simple ? WriteSDDataSimple(FLine, Model(), *layer, DataName(), {}, FEnv) : Write();
        };
        const int status = InChild([&] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            TPromptsThatAct prompts;
            prompts.Act = [] { RenamesBeforeKill = 0; };
            prompts.Answers = {TPromptAnswer::Yes};
            return write() == TSDResult::Written ? 0 : 1;
        });
        ASSERT_EQ(status, 128 + SIGKILL);
        ASSERT_NE(Entries(Card()), before) << "the killed output left nothing to clear";

        FPrompts.Shown.clear();
        FPrompts.Answers = {TPromptAnswer::No};
        EXPECT_EQ(write(), TSDResult::Declined);
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::YesNoCancel);
        EXPECT_EQ(Entries(Card()), before);
    }
}

// Files named as a killed output of ours names its temporaries and the
// files its commit set aside are put right only where they are the user's
// own: another local user's of such names, in a folder both can write,
// are neither removed nor given the user's names.
TEST_F(SDOutputTest, LeftoversOfAnotherUserAreNotPutRight)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot give a file to another user";
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    const pid_t dead = EndedProcessId();
    ASSERT_GT(dead, 0);
    const std::string stem = ".sdout-" + std::to_string(dead) + "-1-ab.";
    for (const uid_t owner : {uid_t(65534), ::geteuid()}) {
        SCOPED_TRACE(owner);
        fs::remove_all(Card());
        fs::create_directories(Dir());
        ::chmod(Dir().c_str(), 0777);
        for (const char* name : {"QDZ1.dat.new", "photo.dat.old"}) {
            WriteFileBytes(Dir() + stem + name, {7});
            ASSERT_EQ(::chown((Dir() + stem + name).c_str(), owner, owner), 0);
        }
        ASSERT_EQ(Write(), TSDResult::Written);
        const bool others = owner != ::geteuid();
        EXPECT_EQ(fs::exists(Dir() + stem + "QDZ1.dat.new"), others);
        EXPECT_EQ(fs::exists(Dir() + stem + "photo.dat.old"), others);
        EXPECT_EQ(fs::exists(Dir() + "photo.dat"), !others);
    }
    EXPECT_TRUE(FPrompts.Shown.empty());
}

// A file of the user's that comes at one of the output's names in the very
// moment between the commit's last look and its rename is not written over:
// the output ends with every file as it was.
TEST_F(SDOutputTest, AFileComingAtANameDuringTheCommitIsNotWrittenOver)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2, 2});
    fs::create_directories(Dir());
    WriteFileBytes(Dir() + "1.dat", {1});
    auto expected = Entries(Card());
    FPrompts.Answers = {TPromptAnswer::Yes};
    bool came = false;
    BeforeRename = [&](const std::string& From, const std::string& To) {
        if (To != "QDZ1.cfg" || From.compare(0, 7, ".sdout-") != 0 || came)
            return;
        WriteFileBytes(Dir() + To, {'m', 'i', 'n', 'e'});
        came = true;
    };
    const TSDResult result = Write();
    BeforeRename = nullptr;
    ASSERT_TRUE(came) << "the commit placed no configuration";
    EXPECT_EQ(result, TSDResult::Failed);
    expected["QD/QDZ1.cfg"] = "mine";
    const auto after = Entries(Card());
    EXPECT_TRUE(after == expected) << "the card is not as it was with the user's new file";
}

// A folder of the user's with more numbered folders than the system lets a
// program hold open at once (as many photo folders are) takes an output all
// the same: the search for an earlier card holds no more of them than the
// output has room for.
TEST_F(SDOutputTest, AFolderOfManyNumberedFoldersTakesAnOutput)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {2});
    for (int i = 1; i <= 1100; ++i)
        fs::create_directories(Dir() + std::to_string(i));
    const int status = InChild([&] {
        const rlimit few{1024, 4096};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
            return 90;
        return Write() == TSDResult::Written && FPrompts.Shown.empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// An output of many controllers, each in a folder of its own, counts the
// folders it holds with the files it keeps open when it makes room for
// them, in both editions.
TEST_F(SDOutputTest, AnOutputOfManyControllersHasRoomForItsFoldersAndFiles)
{
    for (int i = 0; i < 150; ++i)
        AddSD(Model(), 3);
    TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {1});
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "editor");
        fs::remove_all(Card());
        const int status = InChild([&] {
            const rlimit few{128, 4096};
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
                return 90;
            const TSDResult r = simple ? WriteSDDataSimple(FLine, Model(), *layer, DataName(), {}, FEnv) : Write();
            return r == TSDResult::Written && FPrompts.Shown.empty() ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(fs::exists(Dir() + "150/QDZ1.cfg"));
    }
}
