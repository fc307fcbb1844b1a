// A named event that two processes share by name, on a POSIX named semaphore.
//
// Setting it wakes one wait; a wait takes the signal with it, so a waiter that
// wakes on an old signal and finds nothing for it simply waits again. A waiter
// that wants to ignore signals given before its request resets the event first.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <string>

#include "platform/SysUtils.h"

namespace glimora {

GLIMORA_EXCEPTION(ENamedEventError, Exception);

enum class TWaitResult { wrSignaled, wrTimeout, wrError };
using enum TWaitResult;

class TNamedEvent {
public:
    // Opens the event of that name, creating it unsignalled when it does not
    // exist yet; raises ENamedEventError when it can be neither, or when the
    // name is held by another user or open to others.
    explicit TNamedEvent(const std::string& Name);
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    const std::string& Name() const { return FName; }
    // This holder made the event; it did not exist before.
    bool Created() const { return FCreated; }
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(int32_t TimeOutMs);
    // Waits until the monotonic clock reaches Deadline.
    TWaitResult WaitUntil(const struct timespec& Deadline);

    // Removes the name; holders keep their event until they close it.
    static void Remove(const std::string& Name);
    // Removes the name when the event's file is this user's own, checked on
    // the file opened rather than on the name; true when it went.
    static bool RemoveOwn(const std::string& Name);

private:
    std::string FName;
    sem_t* FSem = nullptr;
    bool FCreated = false;
};

// The monotonic clock TimeOutMs from now, for WaitUntil.
struct timespec DeadlineAfter(int32_t TimeOutMs);
// Milliseconds left until Deadline, 0 when it has passed.
int32_t MillisecondsUntil(const struct timespec& Deadline);

}  // namespace glimora
