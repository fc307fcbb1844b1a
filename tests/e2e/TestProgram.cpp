#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BoundedTime.h"
#include "E2ESupport.h"
#include "FreshHome.h"
#include "MemholdTestSupport.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "platform/Settings.h"
#include "shell/fileMovie.h"

using namespace glimora;
using namespace std::chrono_literals;

namespace {

extern "C" char** environ;

// The process's environment with Changes applied ("NAME=value" sets, "NAME" removes).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& Changes)
{
    std::vector<std::string> env;
    auto nameOf = [](const std::string& E) { return E.substr(0, E.find('=')); };
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool replaced = false;
        for (const std::string& c : Changes)
            replaced = replaced || nameOf(c) == nameOf(entry);
        if (!replaced)
            env.push_back(entry);
    }
    for (const std::string& c : Changes)
        if (c.find('=') != std::string::npos)
            env.push_back(c);
    return env;
}

pid_t Spawn(const std::string& Program, const std::vector<std::string>& Arguments, std::vector<std::string> Env)
{
    std::vector<char*> argv{const_cast<char*>(Program.c_str())};
    for (const std::string& a : Arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : Env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execve(Program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

using e2e::WaitFor;
using e2e::WaitForEnd;
using test::WaitWhileWorking;

struct TChild {
    pid_t Pid;
    std::string Index;  // Memhold's channel index, its only argument
};

// The Memhold processes Parent started.
std::vector<TChild> MemholdChildren(pid_t Parent)
{
    std::vector<TChild> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        auto close = line.rfind(')');
        auto open = line.find('(');
        // The program writes Memhold out under its own name ("MemholdEx.exe").
        if (close == std::string::npos || open == std::string::npos ||
            line.compare(open + 1, 7, "Memhold") != 0)
            continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != Parent)
            continue;
        std::ifstream cmd(e.path() / "cmdline");
        std::string program, index;
        std::getline(cmd, program, '\0');
        std::getline(cmd, index, '\0');
        found.push_back({pid_t(std::stoi(name)), index});
    }
    return found;
}

std::string FolderListing(const std::string& Dir)
{
    std::string names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Dir, ec))
        names += e.path().filename().string() + " ";
    return names;
}

bool ProcessGone(pid_t Pid)
{
    char s = test::ProcessState(Pid);
    return s == 0 || s == 'Z' || s == 'X';
}

// A project of three scenes whose frames the program must keep in its block store.
std::string WriteShowProject(const std::string& Dir)
{
    const std::string project = Dir + "/show.zur";
    test::TShowObjects show;
    show.Fill(3, 205, 154);
    TQXFile file;
    file.FShow = &show.Movie;
    file.SaveToFile(project);
    return project;
}

// Waits until the program has reached its start step and started Memhold; the
// Memhold processes it started by then. A loaded machine may need long: the
// wait lasts while the program works.
std::vector<TChild> WaitUntilRunning(pid_t Pid, const std::string& Home)
{
    const std::string settings = Home + "/Glimora.ini";
    std::vector<TChild> memhold;
    WaitWhileWorking(
        [&] {
            memhold = MemholdChildren(Pid);
            return !memhold.empty() && FileText(settings).find("RGBChannel=7") != std::string::npos;
        },
        {Pid});
    EXPECT_NE(FileText(settings).find("RGBChannel=7"), std::string::npos) << FileText(settings);
    return memhold;
}

// The program and the Memhold processes it started: what its end waits on.
std::vector<pid_t> RunProcesses(pid_t Pid, const std::vector<TChild>& Memhold)
{
    std::vector<pid_t> run{Pid};
    for (const TChild& m : Memhold)
        run.push_back(m.Pid);
    return run;
}

// Kills the program a test started when the test leaves before it ended
// (Pid is set to 0 once it has).
struct TKillOnFailure {
    pid_t& Pid;
    ~TKillOnFailure()
    {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }
};

// Memhold ended with the program and took its shared memory with it.
void ExpectMemholdGone(const std::vector<TChild>& Memhold)
{
    for (const TChild& m : Memhold) {
        EXPECT_TRUE(WaitWhileWorking([&] { return ProcessGone(m.Pid); }, {m.Pid})) << "Memhold outlived the program";
        EXPECT_TRUE(test::ShmEntries(m.Index).empty());
    }
}

}  // namespace

TEST(Program, OpensAProjectAndLeavesNothingBehind)
{
    TFreshHome home;

    test::TListFactoryScope lists;
    const std::string project = WriteShowProject(home.Dir());

    const std::string program = std::string(GLIMORA_PROGRAM_DIR) + "/glimora";
    // The program chooses its own block store, as it does for a user.
    pid_t pid = Spawn(program, {project},
                      EnvironmentWith({"QT_QPA_PLATFORM=offscreen", "GLIMORA_HOME=" + home.Dir(),
                                       "GLIMORA_BLOCK_STORE"}));
    ASSERT_GT(pid, 0);
    TKillOnFailure guard{pid};

    // A program that ended was reaped: its pid may be another process's by now.
    if (const int ended = WaitFor(pid, 2s); ended != -1) {
        pid = 0;
        FAIL() << "the program ended within 2 s, wait status " << ended;
    }
    const std::vector<TChild> memhold = WaitUntilRunning(pid, home.Dir());
    EXPECT_EQ(memhold.size(), 1u) << "the opened project's frames went to Memhold; the per-user folder holds "
                                  << FolderListing(home.Dir());
    for (const TChild& m : memhold) {
        ASSERT_FALSE(m.Index.empty());
        EXPECT_FALSE(test::ShmEntries(m.Index).empty());
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = WaitForEnd(pid, RunProcesses(pid, memhold));
    ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
    const std::string bigTable = "TempVantle-" + std::to_string(pid) + "-";
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    ExpectMemholdGone(memhold);
    // The test's own block store keeps its big-table file here too; the
    // program's would carry the program's process id.
    EXPECT_EQ(FolderListing(home.Dir()).find(bigTable), std::string::npos) << FolderListing(home.Dir());
}

TEST(Program, ARunWithoutAPrivateFolderLeavesNoFolderBehind)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a per-user folder of another user needs root to make";
    TFreshHome scratch;
    // The per-user folder belongs to another user: the run stands in a fresh
    // folder of its own in the temporary folder.
    const std::string shared = scratch.Dir() + "/shared";
    const std::string tmp = scratch.Dir() + "/tmp";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chown(shared.c_str(), 65534, gid_t(-1)), 0);
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    const std::string program = std::string(GLIMORA_PROGRAM_DIR) + "/glimora";
    const struct {
        const char* Name;
        std::vector<std::string> Env;
    } runs[] = {
        {"Memhold's store", {"GLIMORA_BLOCK_STORE"}},
        {"the big-table store", {"GLIMORA_BLOCK_STORE=bigtable"}},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.Name);
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "GLIMORA_HOME=" + shared, "TMPDIR=" + tmp};
        env.insert(env.end(), r.Env.begin(), r.Env.end());
        pid_t pid = Spawn(program, {}, EnvironmentWith(env));
        ASSERT_GT(pid, 0);
        TKillOnFailure guard{pid};
        // Running once its settings are in the folder that stands in.
        std::string standIn;
        WaitWhileWorking(
            [&] {
                std::error_code ec;
                for (const auto& e : std::filesystem::directory_iterator(tmp, ec))
                    if (FileText(e.path().string() + "/Glimora.ini").find("RGBChannel=7") != std::string::npos)
                        standIn = e.path().string();
                return !standIn.empty();
            },
            {pid});
        ASSERT_FALSE(standIn.empty()) << FolderListing(tmp);
        EXPECT_EQ(FolderListing(shared), "");
        const std::vector<pid_t> run = RunProcesses(pid, MemholdChildren(pid));
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        const int status = WaitForEnd(pid, run);
        ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
        pid = 0;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        // Other libraries may keep their own things in the temporary folder.
        EXPECT_FALSE(std::filesystem::exists(standIn)) << FolderListing(tmp);
        EXPECT_EQ(FolderListing(tmp).find("Glimora-"), std::string::npos) << FolderListing(tmp);
    }
}

namespace {

// ---- the test's own look at its X server: which dialogs are up, and a key
// pressed as the keyboard would press it.

std::vector<xcb_window_t> Children(xcb_connection_t* C, xcb_window_t W)
{
    std::vector<xcb_window_t> found;
    if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr)) {
        const xcb_window_t* c = xcb_query_tree_children(r);
        found.assign(c, c + xcb_query_tree_children_length(r));
        free(r);
    }
    return found;
}

bool Viewable(xcb_connection_t* C, xcb_window_t W)
{
    xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, W), nullptr);
    const bool viewable = r != nullptr && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return viewable;
}

bool HasProperty(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Property)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(C, xcb_get_property(C, 0, W, Property, XCB_ATOM_ANY, 0, 1), nullptr);
    const bool has = r != nullptr && r->type != XCB_ATOM_NONE;
    free(r);
    return has;
}

// The window W says it belongs to; 0 when none.
xcb_window_t TransientFor(xcb_connection_t* C, xcb_window_t W)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        C, xcb_get_property(C, 0, W, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t owner = 0;
    if (r != nullptr && xcb_get_property_value_length(r) == 4)
        owner = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    free(r);
    return owner;
}

// The shown dialogs, under the window manager's frames too; Parented: only
// those whose parent is a shown window of the program (not the hidden group
// leader Qt names for a dialog without a parent).
std::vector<xcb_window_t> Dialogs(xcb_connection_t* C, bool Parented)
{
    std::vector<xcb_window_t> found;
    std::vector<xcb_window_t> level = {xcb_setup_roots_iterator(xcb_get_setup(C)).data->root};
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level)
            for (xcb_window_t c : Children(C, w)) {
                next.push_back(c);
                const xcb_window_t owner = TransientFor(C, c);
                if (owner != 0 && Viewable(C, c) && (!Parented || Viewable(C, owner)))
                    found.push_back(c);
            }
        level = std::move(next);
    }
    return found;
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(strlen(Name)), Name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return atom;
}

xcb_keycode_t KeycodeOf(xcb_connection_t* C, xcb_keysym_t Sym)
{
    const xcb_setup_t* setup = xcb_get_setup(C);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(C, xcb_get_keyboard_mapping(C, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t found = 0;
    if (r != nullptr) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
        for (int k = 0; k < count && found == 0; ++k)
            for (int i = 0; i < r->keysyms_per_keycode; ++i)
                if (syms[k * r->keysyms_per_keycode + i] == Sym)
                    found = xcb_keycode_t(setup->min_keycode + k);
        free(r);
    }
    return found;
}

// The XTEST extension's FakeInput: the server takes it for the keyboard.
void FakeKey(xcb_connection_t* C, uint8_t Type, xcb_keycode_t Key)
{
    static xcb_extension_t xtest = {"XTEST", 0};
    {
        struct {
            uint8_t Major, Minor;
            uint16_t Length;
            uint8_t Type, Detail;
            uint16_t Pad0;
            uint32_t Time, Root, Pad1, Pad2;
            int16_t X, Y;
            uint32_t Pad3;
            uint16_t Pad4;
            uint8_t Pad5, Device;
        } request{};
        static_assert(sizeof(request) == 36);
        request.Type = Type;
        request.Detail = Key;
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_protocol_request_t protocol = {1, &xtest, 2 /* FakeInput */, 1};
        xcb_send_request(C, 0, parts + 2, &protocol);
    }
}

// Presses the keys named by their symbols together, as a user would: down in
// order, up in reverse. False when the server cannot fake input or a key is
// not on its keyboard.
bool PressKeys(xcb_connection_t* C, const std::vector<xcb_keysym_t>& Syms)
{
    static xcb_extension_t xtest = {"XTEST", 0};
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(C, &xtest);
    if (ext == nullptr || !ext->present)
        return false;
    std::vector<xcb_keycode_t> keys;
    for (xcb_keysym_t sym : Syms) {
        keys.push_back(KeycodeOf(C, sym));
        if (keys.back() == 0)
            return false;
    }
    for (xcb_keycode_t k : keys)
        FakeKey(C, XCB_KEY_PRESS, k);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        FakeKey(C, XCB_KEY_RELEASE, *k);
    xcb_flush(C);
    return true;
}

constexpr xcb_keysym_t KeyReturn = 0xff0d, KeyEscape = 0xff1b, KeyAlt = 0xffe9, KeyF4 = 0xffc1;

// An X server of the test's own, which tells its display number on a pipe;
// with a window manager where dialogs should come up as a user sees them.
struct TOwnDisplay {
    pid_t Server = 0;
    pid_t Manager = 0;
    std::string Number;
    xcb_connection_t* Connection = nullptr;
    bool Managed = false;  // the window manager runs on it

    explicit TOwnDisplay(bool WithManager)
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return;
        const std::string fd = std::to_string(numberPipe[1]);
        Server = fork();
        if (Server == 0) {
            close(numberPipe[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        char c = 0;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n')
            Number += c;
        close(numberPipe[0]);
        if (Number.empty())
            return;
        Connection = xcb_connect((":" + Number).c_str(), nullptr);
        if (xcb_connection_has_error(Connection) || !WithManager)
            return;
        const std::string display = "DISPLAY=:" + Number;
        Manager = fork();
        if (Manager == 0) {
            putenv(const_cast<char*>(display.c_str()));
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The manager says it runs by naming itself on the root window.
        const xcb_atom_t check = Atom(Connection, "_NET_SUPPORTING_WM_CHECK");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        Managed = WaitWhileWorking([&] { return HasProperty(Connection, root, check); }, {Manager, Server});
    }
    bool Running() const { return Connection != nullptr && !xcb_connection_has_error(Connection); }
    // What the program's windows wait on besides the program: the manager.
    // The server is left out: the test's own looks at it keep it busy.
    std::vector<pid_t> Processes() const { return {Manager}; }
    // Ends the server under the program; the manager goes with it.
    void End()
    {
        if (Connection != nullptr)
            xcb_disconnect(Connection);
        Connection = nullptr;
        kill(Server, SIGTERM);
        EXPECT_NE(WaitForEnd(Server, {Server}), -1);
        Server = 0;
        if (Manager > 0) {
            kill(Manager, SIGTERM);
            WaitForEnd(Manager, {Manager});
            Manager = 0;
        }
    }
    ~TOwnDisplay()
    {
        if (Connection != nullptr)
            xcb_disconnect(Connection);
        for (pid_t p : {Manager, Server})
            if (p > 0) {
                kill(p, SIGKILL);
                waitpid(p, nullptr, 0);
            }
    }
};

// A dialog up other than Except (Parented: with a parent); 0 when none is.
xcb_window_t DialogUp(xcb_connection_t* C, bool Parented, xcb_window_t Except = 0)
{
    for (xcb_window_t w : Dialogs(C, Parented))
        if (w != Except)
            return w;
    return 0;
}

// Whether W is Inner or holds it.
bool Holds(xcb_connection_t* C, xcb_window_t W, xcb_window_t Inner)
{
    for (int depth = 0; Inner != 0 && depth < 16; ++depth) {
        if (Inner == W)
            return true;
        xcb_query_tree_reply_t* r = xcb_query_tree_reply(C, xcb_query_tree(C, Inner), nullptr);
        if (r == nullptr || r->parent == r->root)
            Inner = 0;
        else
            Inner = r->parent;
        free(r);
    }
    return false;
}

// The window the window manager made active; 0 when none.
xcb_window_t ActiveWindow(xcb_connection_t* C)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(C)).data->root;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        C, xcb_get_property(C, 0, root, Atom(C, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t active = 0;
    if (r != nullptr && xcb_get_property_value_length(r) == 4)
        active = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    free(r);
    return active;
}

// Whether the keys pressed now reach W and the window manager's keys act on
// it: the manager has made it active and the server has given it the
// keyboard. Until both have happened a key may go to the window before.
bool HasKeyboard(xcb_connection_t* C, xcb_window_t W)
{
    if (W == 0 || ActiveWindow(C) != W)
        return false;
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr);
    const xcb_window_t focus = r != nullptr ? r->focus : 0;
    free(r);
    return Holds(C, W, focus);
}

// The active window when it is the program's main window: no dialog.
xcb_window_t ActiveMainWindow(xcb_connection_t* C)
{
    const xcb_window_t active = ActiveWindow(C);
    return active != 0 && TransientFor(C, active) == 0 && Viewable(C, active) ? active : 0;
}

}  // namespace

// The display goes away under a running program (the X server ends): the run
// ends as on a termination signal, without fontconfig's abort, and takes
// Memhold and its files with it; also while a dialog runs its own loop, where
// a termination signal ends it alike.
TEST(Program, ALostDisplayOrSignalEndsTheRunAndLeavesNothingBehind)
{
    enum class TUp { Nothing, Question, FileDialog };
    const struct {
        const char* Name;
        TUp Up;
        bool Signal;  // a termination request instead, with the display still there
    } cases[] = {
        {"the main loop", TUp::Nothing, false},
        // The start brings a backup back; the user closes the window, and
        // the save question of the close is up.
        {"a parented message box up", TUp::Question, false},
        // Yes to that question: the save dialog is up.
        {"a file dialog up", TUp::FileDialog, false},
        {"SIGTERM, a parented message box up", TUp::Question, true},
    };
    const bool haveManager = std::system("command -v openbox >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Up != TUp::Nothing && !haveManager) {
            ADD_FAILURE() << "openbox is needed to put a dialog up as a user sees it";
            continue;
        }
        TFreshHome home;
        test::TListFactoryScope lists;
        const std::string project = WriteShowProject(home.Dir());
        if (c.Up != TUp::Nothing) {
            std::filesystem::copy_file(project, home.Dir() + "/0.zur");
            std::ofstream(home.Dir() + "/Glimora.ini") << "[Main]\nDataBuckFile=3\n";
        }
        // The show written here stored its frames in this process's store,
        // whose file would sit in the folder the run is judged by.
        FinalizeBlockStore();

        TOwnDisplay display(c.Up != TUp::Nothing);
        ASSERT_TRUE(display.Running()) << "Xvfb did not start";
        const std::string program = std::string(GLIMORA_PROGRAM_DIR) + "/glimora";
        pid_t pid = Spawn(program, {project},
                          EnvironmentWith({"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display.Number,
                                           "GLIMORA_HOME=" + home.Dir(), "GLIMORA_BLOCK_STORE", "WAYLAND_DISPLAY",
                                           "ASAN_OPTIONS=detect_leaks=0"}));
        ASSERT_GT(pid, 0);
        TKillOnFailure guard{pid};
        const std::vector<TChild> memhold = WaitUntilRunning(pid, home.Dir());
        ASSERT_EQ(memhold.size(), 1u) << FolderListing(home.Dir());
        if (c.Up != TUp::Nothing) {
            ASSERT_TRUE(display.Managed) << "the window manager did not start";
            xcb_connection_t* x = display.Connection;
            // Each key waits until the window it is meant for has the
            // keyboard: a key pressed before goes to the window before.
            std::vector<pid_t> working = display.Processes();
            working.push_back(pid);
            const auto keyboardAt = [&](xcb_window_t& Window, const std::function<xcb_window_t()>& Which,
                                        std::chrono::milliseconds Quiet = 30s) {
                return WaitWhileWorking(
                    [&] {
                        Window = Which();
                        return HasKeyboard(x, Window);
                    },
                    working, Quiet);
            };
            // A question waits for the user: the program settles with it up.
            // An open that takes a while shows its progress in a dialog too,
            // one that goes by itself while the program works on.
            const auto questionAt = [&](xcb_window_t& Window, const std::function<xcb_window_t()>& Which,
                                        std::chrono::milliseconds Quiet = 30s) {
                constexpr auto settle = 3s;
                xcb_window_t seen = 0;
                auto since = std::chrono::steady_clock::now();
                std::chrono::milliseconds spentBefore{0};
                const auto spent = [&] {
                    std::chrono::milliseconds all{0};
                    for (pid_t p : working)
                        all += test::ProcessorTimeOf(p);
                    return all;
                };
                return WaitWhileWorking(
                    [&] {
                        Window = Which();
                        const auto now = std::chrono::steady_clock::now();
                        if (Window == 0 || Window != seen || !HasKeyboard(x, Window)) {
                            seen = Window;
                            since = now;
                            spentBefore = spent();
                            return false;
                        }
                        if (now - since < settle)
                            return false;
                        const bool settled = (spent() - spentBefore) * 100 < settle;
                        since = now;
                        spentBefore = spent();
                        return settled;
                    },
                    working, Quiet);
            };
            // The start's question may come before the window is active, and
            // so without a parent: it is cancelled, and the user then closes
            // the active window (Alt+F4), whose save question has one.
            xcb_window_t start = 0, mainWindow = 0, question = 0;
            ASSERT_TRUE(questionAt(start, [&] { return DialogUp(x, false); }))
                << "the start's save question did not come up";
            ASSERT_TRUE(PressKeys(x, {KeyEscape}));
            // A close that reaches the program before it has taken the
            // window for its active one again puts the question up without
            // a parent, or is let go while the program still leaves the
            // start's question: that question is cancelled, and a close the
            // program settled without answering is made again.
            for (int closes = 0; closes < 10 && question == 0; ++closes) {
                ASSERT_TRUE(
                    keyboardAt(mainWindow, [&] { return DialogUp(x, false) == 0 ? ActiveMainWindow(x) : 0; }))
                    << "the main window did not become active once the question before went";
                ASSERT_TRUE(PressKeys(x, {KeyAlt, KeyF4}));
                xcb_window_t asked = 0;
                if (!questionAt(asked, [&] { return DialogUp(x, false); }, 10s)) {
                    // Reaped once it ended: its pid is no longer ours to signal.
                    const pid_t ended = waitpid(pid, nullptr, WNOHANG);
                    if (ended == pid)
                        pid = 0;
                    ASSERT_EQ(ended, 0) << "the close ended the program unasked";
                    continue;
                }
                if (DialogUp(x, true) == asked)
                    question = asked;
                else
                    ASSERT_TRUE(PressKeys(x, {KeyEscape}));
            }
            ASSERT_NE(question, 0u) << "no parented save question came up";
            if (c.Up == TUp::FileDialog) {
                // Yes: the save dialog. It comes up as the question goes,
                // while no window is active, and so without a parent.
                ASSERT_TRUE(PressKeys(x, {KeyReturn}));
                ASSERT_TRUE(WaitWhileWorking([&] { return DialogUp(x, false, question) != 0; }, working))
                    << "no save dialog came up";
            }
        }

        if (c.Signal)
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        else
            display.End();
        const int status = WaitForEnd(pid, RunProcesses(pid, memhold));
        ASSERT_NE(status, -1) << "the program outlived its end";
        pid = 0;
        // The restored show nobody saved is still on offer at the next start:
        // unchanged in its own slot, or changed in the other one.
        if (c.Up != TUp::Nothing) {
            TSettings after(home.Dir() + "/Glimora.ini");
            EXPECT_TRUE(after.GetDataBuckFileBit(0));
            EXPECT_TRUE((after.GetDataBuckFileBit(1) && std::filesystem::exists(home.Dir() + "/0.zur")) ||
                        (after.GetDataBuckFileBit(2) && std::filesystem::exists(home.Dir() + "/1.zur")));
        }
        // An exit, not a signal: no abort, no core.
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1))
            << "wait status " << status;
        ExpectMemholdGone(memhold);
        // What stays is the user's: the settings, the project, the layout's
        // autosave, the backups; nothing of the run itself.
        for (const auto& e : std::filesystem::directory_iterator(home.Dir())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "Glimora.ini" || name == "show.zur" || name == "Glimora.cfg" || name == "0.zur" ||
                        name == "1.zur")
                << name;
        }
    }
}
