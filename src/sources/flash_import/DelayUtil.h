// Waiting while the window stays alive: the Qt loop keeps running, so
// timers fire, the window repaints and the Flash players go on playing.
#pragma once

#include <cstdint>

namespace glimora {

// The caller keeps handling messages for Ms milliseconds.
void Delay(int32_t Ms);

}  // namespace glimora
