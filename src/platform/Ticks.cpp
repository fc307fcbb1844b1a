/*
 * Keeps the tick source in an atomic pointer, so a source swapped in by a test reaches Ticks on
 * any thread.
 */
#include "platform/Ticks.h"

#include <atomic>

#include "platform/SysUtils.h"

namespace glimora {

namespace {
std::atomic<TTickSource> gTickSource{&GetTickCount};
}  // namespace

uint32_t Ticks() { return gTickSource.load(std::memory_order_acquire)(); }

TTickSource SetTickSource(TTickSource Source)
{
    return gTickSource.exchange(Source ? Source : &GetTickCount, std::memory_order_acq_rel);
}

}  // namespace glimora
