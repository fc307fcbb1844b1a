#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "E2ESupport.h"
#include "FreshHome.h"
#include "MemholdTestSupport.h"
#include "TestProjectShow.h"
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
// Memhold processes it started by then. A loaded machine may need long.
std::vector<TChild> WaitUntilRunning(pid_t Pid, const std::string& Home)
{
    const std::string settings = Home + "/Glimora.ini";
    std::vector<TChild> memhold;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        memhold = MemholdChildren(Pid);
        if (!memhold.empty() && FileText(settings).find("RGBChannel=7") != std::string::npos)
            break;
    }
    EXPECT_NE(FileText(settings).find("RGBChannel=7"), std::string::npos) << FileText(settings);
    return memhold;
}

// Memhold ended with the program and took its shared memory with it.
void ExpectMemholdGone(const std::vector<TChild>& Memhold)
{
    for (const TChild& m : Memhold) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!ProcessGone(m.Pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(ProcessGone(m.Pid)) << "Memhold outlived the program";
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
    struct TKillOnFailure {
        pid_t& Pid;
        ~TKillOnFailure()
        {
            if (Pid > 0) {
                kill(Pid, SIGKILL);
                waitpid(Pid, nullptr, 0);
            }
        }
    } guard{pid};

    EXPECT_EQ(WaitFor(pid, 2s), -1) << "the program ended within 2 s";
    const std::vector<TChild> memhold = WaitUntilRunning(pid, home.Dir());
    EXPECT_EQ(memhold.size(), 1u) << "the opened project's frames went to Memhold; the per-user folder holds "
                                  << FolderListing(home.Dir());
    for (const TChild& m : memhold) {
        ASSERT_FALSE(m.Index.empty());
        EXPECT_FALSE(test::ShmEntries(m.Index).empty());
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = WaitFor(pid, 60s);
    ASSERT_NE(status, -1) << "the program did not end on SIGTERM";
    const std::string bigTable = "TempVantle-" + std::to_string(pid) + "-";
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    ExpectMemholdGone(memhold);
    // The test's own block store keeps its big-table file here too; the
    // program's would carry the program's process id.
    EXPECT_EQ(FolderListing(home.Dir()).find(bigTable), std::string::npos) << FolderListing(home.Dir());
}

// The display goes away under a running program (the X server ends): the run
// ends as on a termination signal, without fontconfig's abort, and takes
// Memhold and its files with it.
TEST(Program, ALostDisplayEndsTheRunAndLeavesNothingBehind)
{
    TFreshHome home;
    test::TListFactoryScope lists;
    const std::string project = WriteShowProject(home.Dir());

    // A server of the test's own: it tells its display number on a pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    const std::string fd = std::to_string(numberPipe[1]);
    pid_t server = fork();
    if (server == 0) {
        close(numberPipe[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(numberPipe[1]);
    ASSERT_GT(server, 0);
    pid_t pid = 0;
    struct TKillOnFailure {
        pid_t& Server;
        pid_t& Program;
        ~TKillOnFailure()
        {
            for (pid_t* p : {&Program, &Server})
                if (*p > 0) {
                    kill(*p, SIGKILL);
                    waitpid(*p, nullptr, 0);
                }
        }
    } guard{server, pid};
    std::string number;
    char c = 0;
    while (read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";

    const std::string program = std::string(GLIMORA_PROGRAM_DIR) + "/glimora";
    pid = Spawn(program, {project},
                EnvironmentWith({"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + number, "GLIMORA_HOME=" + home.Dir(),
                                 "GLIMORA_BLOCK_STORE", "WAYLAND_DISPLAY", "ASAN_OPTIONS=detect_leaks=0"}));
    ASSERT_GT(pid, 0);
    const std::vector<TChild> memhold = WaitUntilRunning(pid, home.Dir());
    ASSERT_EQ(memhold.size(), 1u) << FolderListing(home.Dir());

    ASSERT_EQ(kill(server, SIGTERM), 0);
    EXPECT_NE(WaitFor(server, 30s), -1);
    server = 0;
    const int status = WaitFor(pid, 60s);
    ASSERT_NE(status, -1) << "the program outlived its display";
    pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1))
        << "wait status " << status;
    ExpectMemholdGone(memhold);
    // What stays is the user's: the settings, the project, the layout's
    // autosave; nothing of the run itself.
    for (const auto& e : std::filesystem::directory_iterator(home.Dir())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "Glimora.ini" || name == "show.zur" || name == "Glimora.cfg") << name;
    }
}
