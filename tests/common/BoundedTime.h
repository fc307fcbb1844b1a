// Time bounds for a piece of a test: a reader that waits for good on what it
// was handed (a FIFO, a device) fails its test instead of holding the run.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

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
