// The player program as a process: bare it refuses at once; with a show
// exported behind it, it plays.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "FileBytes.h"
#include "E2ESupport.h"
#include "FreshHome.h"
#include "TestProjectShow.h"
#include "shell/PlayerExe.h"

using namespace glimora;
using namespace std::chrono_literals;

namespace {

const std::string& PlayerPath()
{
    static const std::string p = std::string(GLIMORA_PROGRAM_DIR) + "/glimora-player";
    return p;
}

// Runs Program offscreen with stderr to ErrFile; its pid.
pid_t Start(const std::string& Program, const std::string& Home, const std::string& ErrFile)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("GLIMORA_HOME", Home.c_str(), 1);
        setenv("GLIMORA_BLOCK_STORE", "bigtable", 1);
        if (FILE* f = freopen(ErrFile.c_str(), "w", stderr); f == nullptr)
            _exit(126);
        execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

using e2e::WaitFor;
using e2e::WaitForEnd;

}  // namespace

TEST(Player, BareRefusesAndAnExportedShowPlays)
{
    TFreshHome home;
    test::TListFactoryScope lists;
    const std::string err = home.Dir() + "/stderr.txt";

    pid_t bare = Start(PlayerPath(), home.Dir(), err);
    ASSERT_GT(bare, 0);
    const int status = WaitForEnd(bare, {bare});
    if (status == -1) {
        kill(bare, SIGKILL);
        waitpid(bare, nullptr, 0);
    }
    ASSERT_NE(status, -1) << "the bare player kept running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "wait status " << status;
    EXPECT_NE(FileText(err).find("holds no show"), std::string::npos) << FileText(err);

    // A two-scene show behind the real player.
    const std::vector<uint8_t> player = ReadFileBytes(PlayerPath());
    SetPlayerResource(player.data(), player.size());
    test::TShowObjects source;
    source.Fill(3);
    for (int l = 0; l < source.Layers.Count(); ++l)
        source.Layers.GetLayer(l)->DeleteRange(2, 1, true);
    ASSERT_EQ(source.Layers.GetLayer(0)->Count(), 2);
    TQXFile file;
    file.FShow = &source.Movie;
    const std::string exe = home.Dir() + "/show.exe";
    WritePlayerProgram(exe, 0, file);
    SetPlayerResource(nullptr, 0);
    EXPECT_EQ(GetPEImageEnd(exe), player.size());

    // The player's own loading routine finds the same show.
    TPlayerShow back;
    ASSERT_EQ(LoadPlayerShow(exe, back), TPlayerFileKind::Show);
    EXPECT_EQ(test::LayersBytes(*back.Layers), test::LayersBytes(source.Layers));
    EXPECT_EQ(test::WiringBytes(*back.Wiring), test::WiringBytes(source.Wiring));
    EXPECT_EQ(test::PlayBytes(back.Movie->PlayData()), test::PlayBytes(source.Movie.PlayData()));

    pid_t pid = Start(exe, home.Dir(), err);
    ASSERT_GT(pid, 0);
    // A player that ended was reaped: its pid may be another process's by now.
    if (const int ended = WaitFor(pid, 2s); ended != -1)
        FAIL() << "the exported player ended, wait status " << ended << ": " << FileText(err);
    kill(pid, SIGTERM);
    if (WaitFor(pid, 10s) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}
