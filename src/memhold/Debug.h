// The second facade instance, the one the layout editor writes its lines to.
#pragma once

#include "memhold/DebugUtils.h"

namespace glimora {

extern TwtCodeSiteLogger DebugLog;

}  // namespace glimora
