// Processes we start or talk to, held through a process descriptor so that a
// pid the system has handed on to someone else is never signalled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace glimora {

class TProcessHandle {
public:
    // Starts Program with Args (Args[0] is the program's own name) and the
    // current environment, with default signal handling; nullptr on failure,
    // with errno saying why.
    // Each "NAME=value" of Env is set in the child's environment, in place of
    // any NAME the current one has. With OwnSession the child starts a session
    // of its own, with no terminal: the signals a terminal or a job control
    // sends to this process's group (Ctrl+C, a closed terminal) do not reach it.
    static std::unique_ptr<TProcessHandle> Spawn(const std::string& Program, const std::vector<std::string>& Args,
                                                 const std::vector<std::string>& Env = {}, bool OwnSession = false);
    // Takes hold of a running process; nullptr when it is gone already.
    static std::unique_ptr<TProcessHandle> Open(pid_t Pid);

    // A child that has ended is reaped here; one still running is left running.
    ~TProcessHandle();
    TProcessHandle(const TProcessHandle&) = delete;
    TProcessHandle& operator=(const TProcessHandle&) = delete;

    pid_t Pid() const { return FPid; }
    bool Running();
    // Waits up to TimeOutMs for the process to end; true when it has.
    bool WaitFor(int32_t TimeOutMs);
    void Signal(int Sig);
    // Kills the process and waits for it to be gone; true when it is.
    bool Terminate(int32_t TimeOutMs);

private:
    TProcessHandle(pid_t pid, int pidfd, bool child) : FPid(pid), FPidFd(pidfd), FChild(child) {}
    void Reap();

    pid_t FPid;
    int FPidFd;
    bool FChild;
    bool FReaped = false;
};

// Some process of this user executes the file at Path (the very file, not
// one that has since taken its name).
bool ProgramRunsFrom(const std::string& Path);

// The process Pid, another than this one, has ended: what it left behind is
// nobody's. kill(0) tells without touching it, and a pid taken over by
// another process counts as running.
bool ProcessEnded(int64_t Pid);

// The process Pid that a file is named after can no longer be writing it:
// it ended, or its pid now belongs to a process that started after the file
// last changed (the writer ended and the number came round again) and that
// runs another program. A process that may be the writer, and this process,
// never count as ended.
bool WriterEnded(int64_t Pid, const struct timespec& LastChange);

// Path is a regular file of this user that the process Pid, named in it,
// left behind when it ended (WriterEnded); a link, a folder, another user's
// file or one a live writer may still hold is not.
bool LeftByEndedRun(const std::string& Path, int64_t Pid);

}  // namespace glimora
