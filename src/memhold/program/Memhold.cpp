// Memhold: keeps numbered byte blocks for the main program, which starts it
// with the channel index as its only argument and the window token in its
// environment.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "memhold/MemholdFrm.h"

int main(int argc, char** argv)
{
    using namespace glimora;
    std::string argument = argc > 1 ? argv[1] : "";
    // The index becomes part of names in /dev/shm and of the window's address.
    if (argument.size() > 64 || argument.find_first_of("/\\") != std::string::npos) {
        std::fprintf(stderr, "memhold: invalid channel index\n");
        return 2;
    }
    const char* token = std::getenv(WindowTokenVariable);
    const std::string windowToken = token ? token : "";
    if (token && !ValidWindowToken(windowToken)) {
        std::fprintf(stderr, "memhold: invalid window token\n");
        return 2;
    }

    // Being asked to stop by a signal still removes the channel's names. With
    // a main program connected, it is let finish first: a session's end asks
    // it to end too, and it then reads every block to keep the show.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    int stopFd = signalfd(-1, &stop, SFD_CLOEXEC);

    TMemholdFrm form;
    try {
        form.FormCreate(argument, windowToken);
    } catch (const Exception& e) {
        std::fprintf(stderr, "memhold: %s\n", e.what());
        return 1;
    }
    form.Run(stopFd);
    form.FormDestroy();
    return 0;
}
