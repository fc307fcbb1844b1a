// Long work between a window's busy cursor on and off, also when the work
// throws. The hook is the caller's (often unset: then nothing happens).
#pragma once

#include <functional>

namespace glimora {

class TBusyScope {
public:
    explicit TBusyScope(const std::function<void(bool)>& Hook) : FHook(Hook)
    {
        if (FHook)
            FHook(true);
    }
    ~TBusyScope()
    {
        if (FHook)
            FHook(false);
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    const std::function<void(bool)>& FHook;
};

}  // namespace glimora
