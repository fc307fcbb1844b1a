#include "QtTestApp.h"

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"

namespace {
// As the shell does at start-up, so layer stacks hold their layers.
[[maybe_unused]] ::testing::Environment* const QtEnvironment = ::testing::AddGlobalTestEnvironment(
    new TQtTestEnvironment("test_controls", [] { glimora::ObjectListFactory = glimora::CreateCObjectList; }));
}  // namespace
