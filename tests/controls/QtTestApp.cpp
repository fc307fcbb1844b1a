// The widget tests need one QApplication for the whole program; it is made
// when the tests start, not when they are listed.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "data/CObjectList.h"
#include "data/FrameDataUnit.h"

namespace {

class TQtApplicationEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_controls";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
        // As the shell does at start-up, so layer stacks hold their layers.
        glimora::ObjectListFactory = glimora::CreateCObjectList;
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};

const auto* const Env = ::testing::AddGlobalTestEnvironment(new TQtApplicationEnv);

}  // namespace
