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

// A descriptor of this process that a child gets at the number At.
struct TGivenFd {
    int Fd;
    int At;
};

// Starts Program with Args (Args[0] is the program's own name) and the
// current environment, with default signal handling and nothing blocked.
// Each "NAME=value" of Env is set in the child's environment, in place of
// any NAME the current one has. With OwnSession the child starts a session
// of its own, with no terminal: the signals a terminal or a job control
// sends to this process's group (Ctrl+C, a closed terminal) do not reach it.
// The child holds the descriptors of Give at their numbers, the standard
// three as this process was given them, and nothing else: whatever else this
// process holds that is not closed on exec (a launcher's file open for
// writing, a shell's pipe) is closed in the child before its exec. A
// standard descriptor this process lacks (or holds only until an exec) is
// /dev/null in the child, so that nothing the child opens or is handed
// takes its number. The child's pid, or -1 with errno saying why.
pid_t StartChild(const std::string& Program, const std::vector<std::string>& Args,
                 const std::vector<std::string>& Env = {}, bool OwnSession = false,
                 const std::vector<TGivenFd>& Give = {});

class TProcessHandle {
public:
    // Starts Program as StartChild does; nullptr on failure, with errno
    // saying why.
    static std::unique_ptr<TProcessHandle> Spawn(const std::string& Program, const std::vector<std::string>& Args,
                                                 const std::vector<std::string>& Env = {}, bool OwnSession = false,
                                                 const std::vector<TGivenFd>& Give = {});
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
