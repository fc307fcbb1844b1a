// A replaceable tick source, so code that paces itself by the clock can be
// driven by a fake clock in tests.
#pragma once

#include <cstdint>

namespace glimora {

using TTickSource = uint32_t (*)();

// The current tick in milliseconds, wrapping at 2^32: GetTickCount unless a
// source was set.
uint32_t Ticks();

// Replaces the tick source (nullptr restores GetTickCount) and returns the
// one in use before.
TTickSource SetTickSource(TTickSource Source);

}  // namespace glimora
