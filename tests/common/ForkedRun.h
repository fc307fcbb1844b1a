// A program of the test's own: a forked copy of the test process that holds
// what the test left open (or closed) and tells what it found.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace glimora::test {

// Runs Body in a forked copy of this process, with the standard descriptors
// closed first when CloseStandard, and gives back the text it returned;
// nullopt when the copy returned none or did not end normally.
inline std::optional<std::string> RunForked(const std::function<std::optional<std::string>()>& Body,
                                            bool CloseStandard)
{
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return std::nullopt;
    }
    if (child == 0) {
        if (CloseStandard)
            for (int fd = 0; fd <= 2; ++fd)
                if (fd != report[1])
                    ::close(fd);
        const std::optional<std::string> text = Body();
        const bool told = text && ::write(report[1], text->data(), text->size()) == ssize_t(text->size());
        ::_exit(told ? 0 : 1);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

}  // namespace glimora::test
