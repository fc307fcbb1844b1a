/*
 * Registers a TQtTestEnvironment named "test_layout" with GoogleTest during static initialization.
 */
#include "QtTestApp.h"

namespace {
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment("test_layout"));
}  // namespace
