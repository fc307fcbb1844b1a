#include "memhold/Debug.h"

namespace glimora {

TwtCodeSiteLogger DebugLog;

}  // namespace glimora
