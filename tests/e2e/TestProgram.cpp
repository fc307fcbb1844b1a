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

}  // namespace

TEST(Program, OpensAProjectAndLeavesNothingBehind)
{
    TFreshHome home;

    test::TListFactoryScope lists;
    // A project whose frames the program must keep in its block store.
    const std::string project = home.Dir() + "/show.zur";
    {
        test::TShowObjects show;
        show.Fill(3, 205, 154);
        TQXFile file;
        file.FShow = &show.Movie;
        file.SaveToFile(project);
    }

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
    // A loaded machine may need longer than that to reach the start step.
    const std::string settings = home.Dir() + "/Glimora.ini";
    std::vector<TChild> memhold;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        memhold = MemholdChildren(pid);
        if (!memhold.empty() && FileText(settings).find("RGBChannel=7") != std::string::npos)
            break;
    }
    EXPECT_NE(FileText(settings).find("RGBChannel=7"), std::string::npos) << FileText(settings);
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

    for (const TChild& m : memhold) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!ProcessGone(m.Pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(ProcessGone(m.Pid)) << "Memhold outlived the program";
        EXPECT_TRUE(test::ShmEntries(m.Index).empty());
    }
    // The test's own block store keeps its big-table file here too; the
    // program's would carry the program's process id.
    EXPECT_EQ(FolderListing(home.Dir()).find(bigTable), std::string::npos) << FolderListing(home.Dir());
}
