// Frame lists keep their items in an inner list that the program's start-up
// provides; a test that builds sections or layers provides it for its scope.
#pragma once

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

namespace glimora::test {

struct TListFactoryScope {
    TListFactoryScope() { ObjectListFactory = CreateCObjectList; }
    ~TListFactoryScope() { ObjectListFactory = nullptr; }
};

}  // namespace glimora::test
