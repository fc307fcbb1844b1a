// What the end-to-end tests share: the wired drawing script, a bounded wait
// on the event loop and bounded waits for a child process.
#pragma once

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "BoundedTime.h"

namespace e2e {

// Writes a wired lamp drawing with ezdxf (see the script's own usage).
inline const std::string DrawingScript = std::string(GLIMORA_SOURCE_DIR) + "/tests/e2e/make_wired_drawing.py";

inline bool HaveEzdxf() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Runs the event loop until Done holds or Limit has passed; Done's last answer.
inline bool PumpUntil(const std::function<bool()>& Done,
                      std::chrono::milliseconds Limit = std::chrono::milliseconds(30000))
{
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The child's wait status once it has ended, or -1 when Workers (the child
// among them) stopped working without its end.
inline int WaitForEnd(pid_t Pid, const std::vector<pid_t>& Workers)
{
    int status = -1;
    glimora::test::WaitWhileWorking(
        [&] {
            int s = 0;
            if (waitpid(Pid, &s, WNOHANG) != Pid)
                return false;
            status = s;
            return true;
        },
        Workers);
    return status;
}

// Waits up to Limit for the child to end; its wait status, or -1 when it still runs.
inline int WaitFor(pid_t Pid, std::chrono::milliseconds Limit)
{
    const auto end = std::chrono::steady_clock::now() + Limit;
    while (true) {
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) == Pid)
            return status;
        if (std::chrono::steady_clock::now() > end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace e2e
