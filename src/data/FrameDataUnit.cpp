#include "data/FrameDataUnit.h"
