// Time bounds for a piece of a test: a reader that waits for good on what it
// was handed (a FIFO, a device) fails its test instead of holding the run.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace glimora::test {

// What RunWithinSeconds gives back when the time ran out.
inline constexpr int OverTimeLimit = 128 + SIGALRM;

// Waits for a forked child: its exit code, or 128 + the signal that ended it.
inline int ChildExitCode(pid_t Child)
{
    int status = 0;
    ::waitpid(Child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The processor time this process and the children it has reaped have
// spent: the work done, which a busy machine does not stretch as it does the
// time on the clock.
inline std::chrono::microseconds ProcessorTimeSpent()
{
    std::chrono::microseconds spent{0};
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage use{};
        ::getrusage(who, &use);
        for (const timeval& t : {use.ru_utime, use.ru_stime})
            spent += std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    }
    return spent;
}

// The processor time the process Pid has spent so far, all its threads
// together; zero once it is gone.
inline std::chrono::milliseconds ProcessorTimeOf(pid_t Pid)
{
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (!std::getline(stat, line) || perSecond <= 0)
        return std::chrono::milliseconds(0);
    // The name in parentheses may hold spaces itself; the user and system
    // times are the 14th and 15th fields of the line, the state the 3rd.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::chrono::milliseconds(0);
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 14 && fields >> skipped; ++field) {
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(perSecond));
}

// Waits until Done holds, and says whether it did. No clock bounds the work
// Done waits for: the wait gives up only when Workers, the processes that
// would bring Done about, have together spent less than a hundredth of
// Quiet on the processor over a whole Quiet, waiting on something that is
// not coming. A busy machine slows them down but does not stop them. Only
// workers that spin for good meet the far larger Cap.
inline bool WaitWhileWorking(const std::function<bool()>& Done, const std::vector<pid_t>& Workers,
                             std::chrono::milliseconds Quiet = std::chrono::seconds(30),
                             std::chrono::milliseconds Cap = std::chrono::minutes(5))
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::map<pid_t, std::chrono::milliseconds> last;
    for (pid_t w : Workers)
        last[w] = ProcessorTimeOf(w);
    auto since = started;
    std::chrono::milliseconds spent{0};
    while (!Done()) {
        const auto now = Clock::now();
        if (now - started > Cap)
            return false;
        // A worker that ended takes its time with it: only what each added counts.
        for (auto& [w, before] : last) {
            const auto time = ProcessorTimeOf(w);
            if (time > before)
                spent += time - before;
            before = time;
        }
        if (now - since >= Quiet) {
            if (spent * 100 < Quiet)
                return Done();
            since = now;
            spent = std::chrono::milliseconds(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Ends this process with SIGALRM, as an alarm would, once it has spent
// CpuSeconds of processor time (a spin) or has done next to nothing for a
// whole minute on the clock (a hang); a busy machine that only slows honest
// work ends neither. It takes the place of an alarm the child's runner set.
// For a forked child whose work is its own.
inline void GuardWorkAgainstHang(unsigned CpuSeconds)
{
    std::signal(SIGALRM, SIG_DFL);
    ::alarm(0);
    static unsigned limit = 0;
    limit = CpuSeconds;
    auto watch = [](void*) -> void* {
        constexpr auto Quiet = std::chrono::seconds(60);
        auto before = ProcessorTimeSpent();
        for (;;) {
            std::this_thread::sleep_for(Quiet);
            const auto now = ProcessorTimeSpent();
            if (now > std::chrono::seconds(limit) || (now - before) * 100 < Quiet)
                ::raise(SIGALRM);
            before = now;
        }
    };
    // A small stack: the child may run under a tight address-space limit.
    pthread_attr_t attr;
    pthread_t watcher;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 256 * 1024);
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (::pthread_create(&watcher, &attr, watch, nullptr) != 0)
        ::alarm(CpuSeconds * 10);
    ::pthread_attr_destroy(&attr);
}

// Body's exit code (0 for what the test expects), run in a child that the
// alarm ends after Seconds; OverTimeLimit when it does. A body may also set
// the alarm itself (::alarm) inside another forked runner.
template <class Fn>
int RunWithinSeconds(unsigned Seconds, Fn Body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(Seconds);
        int code = 98;
        try {
            code = Body();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    return ChildExitCode(pid);
}

// Watches a FIFO while the test, in its own process, has it read: a reader
// that still waits on it after Seconds is let go (the other end is opened and
// closed, so it reads an empty file) and Fired() says so. Nothing is done to
// a name that is no FIFO.
class TFifoWatch {
public:
    TFifoWatch(std::string Name, unsigned Seconds) : FName(std::move(Name))
    {
        FThread = std::thread([this, Seconds] {
            std::unique_lock lock(FLock);
            if (FDone.wait_for(lock, std::chrono::seconds(Seconds), [this] { return FStop; }))
                return;
            while (!FStop) {
                struct stat st {};
                if (::stat(FName.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
                    return;
                // Opens only while a reader waits on the other end.
                if (const int fd = ::open(FName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    ::close(fd);
                    FFired = true;
                }
                FDone.wait_for(lock, std::chrono::milliseconds(20), [this] { return FStop; });
            }
        });
    }
    ~TFifoWatch()
    {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FDone.notify_all();
        FThread.join();
    }
    TFifoWatch(const TFifoWatch&) = delete;
    TFifoWatch& operator=(const TFifoWatch&) = delete;

    bool Fired() const { return FFired; }

private:
    std::string FName;
    std::mutex FLock;
    std::condition_variable FDone;
    bool FStop = false;
    std::atomic<bool> FFired{false};
    std::thread FThread;
};

}  // namespace glimora::test
