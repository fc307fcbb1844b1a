// What the in-process end-to-end tests share: the wired drawing script and
// a bounded wait on the event loop.
#pragma once

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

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

}  // namespace e2e
