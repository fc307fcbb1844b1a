// Waiting while the window stays alive: the Qt loop keeps running, so
// timers fire, the window repaints and the Flash players go on playing.
#pragma once

#include <cstdint>

namespace glimora {

// Ends a WaitWithMessages early.
class TWaitHandle {
public:
    void Signal();
    bool Signalled() const { return FSignalled; }
    void Reset() { FSignalled = false; }

private:
    friend bool WaitWithMessages(TWaitHandle& Handle, int32_t Ms);
    bool FSignalled = false;
    void* FLoop = nullptr;
};

// Runs the Qt loop for Ms milliseconds: true when the time ran out, false
// when Handle was signalled first.
bool WaitWithMessages(TWaitHandle& Handle, int32_t Ms);

// The caller keeps handling messages for Ms milliseconds.
void Delay(int32_t Ms);

}  // namespace glimora
