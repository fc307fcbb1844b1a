// Helpers the memhold suites share: names no parallel run collides with, and
// a look into /dev/shm for anything a channel left behind.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Processes.h"
#include "platform/SysUtils.h"

namespace glimora::test {

// Waits stretch under the sanitizers, which slow both ends of a channel.
#ifdef GLIMORA_SANITIZE
constexpr int32_t kSlack = 3;
#else
constexpr int32_t kSlack = 1;
#endif
// Requests that must succeed get all the time a loaded machine may need; only
// the requests meant to fail get a suite's own short waits.
constexpr int32_t kPatient = 10000;

inline std::string ReadText(const std::string& Path)
{
    std::ifstream f(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string RandomIndex()
{
    std::random_device rd;
    return IntToHex(rd(), 8);
}

// Every entry in /dev/shm whose name contains Key.
inline std::vector<std::string> ShmEntries(const std::string& Key)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm", ec)) {
        std::string name = e.path().filename().string();
        if (name.find(Key) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

inline bool ShmExists(const std::string& Name) { return std::filesystem::exists("/dev/shm/" + Name); }

// The state letter of a process in /proc (R, S, T for stopped, ...), or 0.
inline char ProcessState(pid_t Pid)
{
    std::ifstream f("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return 0;
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// Sends SIGSTOP and waits until the process really is stopped.
inline bool StopProcess(pid_t Pid)
{
    ::kill(Pid, SIGSTOP);
    for (int i = 0; i < 2000; ++i) {
        char s = ProcessState(Pid);
        if (s == 'T' || s == 't')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline std::vector<uint8_t> Pattern(size_t Size, uint32_t Seed)
{
    std::vector<uint8_t> v(Size);
    uint32_t x = Seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// Kills a forked child and ends the Memhold it watches, whatever fails in the
// test, so neither outlives it.
struct TChildCleanUp {
    pid_t& Child;
    std::unique_ptr<TProcessHandle>& Watch;
    int32_t WaitMs;
    ~TChildCleanUp()
    {
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
        if (Watch && Watch->Running())
            Watch->Terminate(WaitMs);
    }
};

// The user the tests act as when they play another local user.
constexpr uid_t kOtherUser = 65534;

// A forked process that runs Setup (as AsUser when that is not our own
// user), tells whether it succeeded, and holds whatever Setup took until it
// is killed with the object.
class TOtherProcess {
public:
    TOtherProcess(uid_t AsUser, const std::function<bool()>& Setup)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            char ok = (AsUser == ::geteuid() || ::setuid(AsUser) == 0) && Setup() ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        FReady = FPid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~TOtherProcess()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TOtherProcess(const TOtherProcess&) = delete;
    TOtherProcess& operator=(const TOtherProcess&) = delete;
    bool Ready() const { return FReady; }

private:
    pid_t FPid = -1;
    bool FReady = false;
};

// The users a test can act as: this one, and another where we may become one.
inline std::vector<uid_t> LocalUsers()
{
    std::vector<uid_t> users{::geteuid()};
    if (::geteuid() == 0)
        users.push_back(kOtherUser);
    return users;
}

// What a body run in a forked process found wrong, a line each, for the
// parent to report: the child's own test results go nowhere.
struct TFindings {
    std::string Text;
    void Expect(bool Ok, const std::string& What)
    {
        if (!Ok)
            Text += What + "\n";
    }
};

// How Body ended in a process of its own over a /dev/shm of its own.
struct TPrivateShmRun {
    std::string Skipped;  // why it could not run, else empty
    int Signal = 0;       // the signal that ended it, else 0
    std::string Failure;  // what Body found wrong, else empty
};

// Runs Body in a forked process in a private mount namespace, over a fresh
// tmpfs of SizeKiB on /dev/shm that no other test shares; Body returns what
// it found wrong, empty when nothing. Memhold started from Body shares it.
inline TPrivateShmRun RunOverPrivateShm(int64_t SizeKiB, const std::function<std::string()>& Body)
{
    TPrivateShmRun run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        run.Failure = "no pipe";
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report;
        if (::unshare(CLONE_NEWNS) != 0)
            report = std::string("S") + "unshare -m is not permitted here: " + std::strerror(errno);
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV,
                         ("size=" + std::to_string(SizeKiB) + "k,mode=1777").c_str()) != 0)
            report = std::string("S") + "no tmpfs of our own on /dev/shm: " + std::strerror(errno);
        else {
            try {
                report = "F" + Body();
            } catch (const std::exception& e) {
                report = std::string("F") + "raised: " + e.what();
            }
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(pipeFds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        report.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0)
        run.Failure = "no fork";
    else if (WIFSIGNALED(status))
        run.Signal = WTERMSIG(status);
    else if (report.empty())
        run.Failure = "ended without a word";
    else if (report[0] == 'S')
        run.Skipped = report.substr(1);
    else
        run.Failure = report.substr(1);
    return run;
}

// Fills /dev/shm, as another user could, until only about LeftKiB are free.
inline bool FillShmUntil(int64_t LeftKiB)
{
    struct statvfs vfs{};
    if (::statvfs("/dev/shm", &vfs) != 0)
        return false;
    const int64_t free = int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
    const int64_t fill = free - LeftKiB * 1024;
    if (fill <= 0)
        return fill == 0;
    const std::string path = "/dev/shm/filler-" + RandomIndex();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::posix_fallocate(fd, 0, off_t(fill)) == 0;
    ::close(fd);
    return ok;
}

}  // namespace glimora::test
