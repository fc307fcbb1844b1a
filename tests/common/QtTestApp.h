// One QApplication for a whole test program, made before the first test and
// gone after the last, on the main thread as Qt requires. Each Qt suite
// registers it once with the program's name and what its start-up must add.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

class TQtTestEnvironment : public ::testing::Environment {
public:
    explicit TQtTestEnvironment(const char* Name, std::function<void()> AfterStart = {})
        : FName(Name), FAfterStart(std::move(AfterStart))
    {
    }

    void SetUp() override
    {
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(FName), nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
        if (FAfterStart)
            FAfterStart();
    }
    void TearDown() override { FApp.reset(); }

private:
    const char* FName;
    std::function<void()> FAfterStart;
    std::unique_ptr<QApplication> FApp;
};
