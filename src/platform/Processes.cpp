#include "platform/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

extern char** environ;

namespace glimora {

namespace {

// The system calls themselves, not glibc's wrappers: the first point release
// of the C library that has the wrappers declares them without C linkage, so
// a program built against its headers does not link.
int PidFdOpen(pid_t Pid) { return int(::syscall(SYS_pidfd_open, Pid, 0u)); }

int PidFdSendSignal(int PidFd, int Sig) { return int(::syscall(SYS_pidfd_send_signal, PidFd, Sig, nullptr, 0u)); }

}  // namespace

pid_t StartChild(const std::string& Program, const std::vector<std::string>& Args,
                 const std::vector<std::string>& Env, bool OwnSession, const std::vector<TGivenFd>& Give)
{
    std::vector<char*> argv;
    for (const auto& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    auto name = [](std::string_view Entry) { return Entry.substr(0, Entry.find('=')); };
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::none_of(Env.begin(), Env.end(), [&](const std::string& v) { return name(v) == name(*e); }))
            envp.push_back(*e);
    for (const auto& v : Env)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);

    int highest = 2;
    for (const TGivenFd& g : Give) {
        if (g.Fd < 0 || g.At < 0) {
            errno = EBADF;
            return -1;
        }
        highest = std::max(highest, g.At);
    }
    // Each descriptor given is first copied above every number the child
    // gets, so that putting one in place never overwrites another still to
    // be placed; the copies are closed at the exec.
    std::vector<int> copies;
    const auto closeCopies = [&] {
        for (int c : copies)
            ::close(c);
    };
    for (const TGivenFd& g : Give) {
        const int copy = ::fcntl(g.Fd, F_DUPFD_CLOEXEC, highest + 1);
        if (copy < 0) {
            const int error = errno;
            closeCopies();
            errno = error;
            return -1;
        }
        copies.push_back(copy);
    }
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        closeCopies();
        errno = ENOMEM;
        return -1;
    }
    const auto given = [&](int Number) {
        return std::any_of(Give.begin(), Give.end(), [&](const TGivenFd& g) { return g.At == Number; });
    };
    for (size_t i = 0; i < Give.size(); ++i)
        ::posix_spawn_file_actions_adddup2(&actions, copies[i], Give[i].At);
    for (int fd = 0; fd <= 2; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (!given(fd) && (flags < 0 || (flags & FD_CLOEXEC) != 0))
            ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    for (int fd = 3; fd < highest; ++fd)
        if (!given(fd))
            ::posix_spawn_file_actions_addclose(&actions, fd);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);

    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        closeCopies();
        errno = ENOMEM;
        return -1;
    }
    // Whatever this process blocks or ignores, the child starts plain.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(
        &attr, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | (OwnSession ? POSIX_SPAWN_SETSID : 0)));
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, Program.c_str(), &actions, &attr, argv.data(), envp.data());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    closeCopies();
    if (rc != 0) {
        // posix_spawn answers with the reason instead of setting it: callers read errno.
        errno = rc;
        return -1;
    }
    return pid;
}

std::unique_ptr<TProcessHandle> TProcessHandle::Spawn(const std::string& Program, const std::vector<std::string>& Args,
                                                      const std::vector<std::string>& Env, bool OwnSession,
                                                      const std::vector<TGivenFd>& Give)
{
    const pid_t pid = StartChild(Program, Args, Env, OwnSession, Give);
    if (pid < 0)
        return nullptr;
    // A child cannot be reaped by anyone else, so its pid is safe to hold until we reap it.
    int pidfd = PidFdOpen(pid);
    return std::unique_ptr<TProcessHandle>(new TProcessHandle(pid, pidfd, true));
}

std::unique_ptr<TProcessHandle> TProcessHandle::Open(pid_t Pid)
{
    if (Pid <= 0)
        return nullptr;
    int pidfd = PidFdOpen(Pid);
    if (pidfd < 0)
        return nullptr;
    // Ours when it is our child; waitid tells without reaping it.
    siginfo_t info{};
    bool child = ::waitid(P_PIDFD, idtype_t(pidfd), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    return std::unique_ptr<TProcessHandle>(new TProcessHandle(Pid, pidfd, child));
}

TProcessHandle::~TProcessHandle()
{
    if (!Running())
        Reap();
    if (FPidFd >= 0)
        ::close(FPidFd);
}

void TProcessHandle::Reap()
{
    if (!FChild || FReaped)
        return;
    siginfo_t info{};
    int rc = FPidFd >= 0 ? ::waitid(P_PIDFD, idtype_t(FPidFd), &info, WEXITED | WNOHANG)
                         : ::waitid(P_PID, idtype_t(FPid), &info, WEXITED | WNOHANG);
    if ((rc == 0 && info.si_pid != 0) || (rc != 0 && errno == ECHILD))
        FReaped = true;
}

bool TProcessHandle::Running()
{
    if (FReaped)
        return false;
    if (FPidFd >= 0) {
        pollfd p{FPidFd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }
    if (FChild) {
        Reap();
        return !FReaped;
    }
    return ::kill(FPid, 0) == 0;
}

bool TProcessHandle::WaitFor(int32_t TimeOutMs)
{
    if (FPidFd >= 0) {
        pollfd p{FPidFd, POLLIN, 0};
        int rc;
        do
            rc = ::poll(&p, 1, TimeOutMs < 0 ? 0 : TimeOutMs);
        while (rc < 0 && errno == EINTR);
        if (rc > 0) {
            Reap();
            return true;
        }
        return false;
    }
    for (int waited = 0;; waited += 5) {
        if (!Running())
            return true;
        if (waited >= TimeOutMs)
            return false;
        ::usleep(5000);
    }
}

void TProcessHandle::Signal(int Sig)
{
    if (FReaped)
        return;
    if (FPidFd >= 0)
        PidFdSendSignal(FPidFd, Sig);
    else
        ::kill(FPid, Sig);
}

bool TProcessHandle::Terminate(int32_t TimeOutMs)
{
    if (!Running()) {
        Reap();
        return true;
    }
    Signal(SIGKILL);
    return WaitFor(TimeOutMs);
}

bool ProcessEnded(int64_t Pid)
{
    return Pid > 0 && Pid != ::getpid() && ::kill(pid_t(Pid), 0) != 0 && errno == ESRCH;
}

namespace {

// When the process Pid started, in seconds since the epoch; negative when
// that cannot be told.
double ProcessStartTime(int64_t Pid)
{
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // The name in parentheses may hold spaces and parentheses itself.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    // The start time is the 20th field after the name (the 22nd of the
    // line), in clock ticks since boot.
    for (int i = 0; i < 19 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return -1;
    std::ifstream system("/proc/stat");
    long long bootTime = -1;
    for (std::string key; system >> key;) {
        if (key == "btime") {
            system >> bootTime;
            break;
        }
        system.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || perSecond <= 0)
        return -1;
    return double(bootTime) + double(ticks) / double(perSecond);
}

}  // namespace

bool WriterEnded(int64_t Pid, const struct timespec& LastChange)
{
    if (Pid <= 0 || Pid == ::getpid())
        return false;
    if (ProcessEnded(Pid))
        return true;
    // A run of this very program may be the writer, whatever the clock says.
    struct stat self{}, exe{};
    if (::stat("/proc/self/exe", &self) != 0 ||
        (::stat(("/proc/" + std::to_string(Pid) + "/exe").c_str(), &exe) == 0 && exe.st_dev == self.st_dev &&
         exe.st_ino == self.st_ino))
        return false;
    // The boot time is given in whole seconds and the clock may have been
    // set since: only a start well after the last change tells.
    const double started = ProcessStartTime(Pid);
    return started > 0 && double(LastChange.tv_sec) + 5 < started;
}

bool LeftByEndedRun(const std::string& Path, int64_t Pid)
{
    struct stat st{};
    return ::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           WriterEnded(Pid, st.st_mtim);
}

bool ProgramRunsFrom(const std::string& Path)
{
    struct stat file{};
    if (::stat(Path.c_str(), &file) != 0)
        return false;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Only our own user's: no other can make us keep or lose the file.
        struct stat proc{}, exe{};
        if (::stat(it->path().c_str(), &proc) != 0 || proc.st_uid != ::geteuid())
            continue;
        // The link leads to the program's file even after its name is gone or taken.
        if (::stat((it->path() / "exe").c_str(), &exe) == 0 && exe.st_dev == file.st_dev && exe.st_ino == file.st_ino)
            return true;
    }
    return false;
}

}  // namespace glimora
