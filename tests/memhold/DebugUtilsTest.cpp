/*
 * Tests hex formatting and the debug logger, whose destination comes from GLIMORA_LOG; each
 * logging test gets its own file, and teardown unsets the variable, reconfigures the logger and
 * deletes the file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "memhold/Debug.h"
#include "memhold/DebugUtils.h"

using namespace glimora;

namespace {

// Returns the file's whole text, read in one go through its stream buffer.
std::string FileText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override { path = UniqueUserFileName("log", ".txt"); }
    void TearDown() override
    {
        ::unsetenv("GLIMORA_LOG");
        // Reconfiguring after the unset keeps one test's destination from carrying into the next.
        TLogKit::Logger().ConfigureFromEnvironment();
        DeleteFile(path);
    }
    std::string path;
};

TEST(BytesToHex, TwoUpperCaseDigitsPerByte)
{
    // Starts non-empty to show that the result replaces the text rather than adding to it; a zero
    // count then leaves it empty.
    std::string text = "old";
    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    BytesToHex(bytes, 3, text);
    EXPECT_EQ(text, "00AB10");
    BytesToHex(bytes, 0, text);
    EXPECT_EQ(text, "");
}

TEST_F(LoggingTest, SilentUnlessTheEnvironmentNamesADestination)
{
    ::unsetenv("GLIMORA_LOG");
    TLogKit::Logger().ConfigureFromEnvironment();
    EXPECT_FALSE(DebugLog.Enabled());

    ::setenv("GLIMORA_LOG", path.c_str(), 1);
    TLogKit::Logger().ConfigureFromEnvironment();
    EXPECT_TRUE(DebugLogger.Enabled());
    DebugLog.DebugWrite("frame", 12);
    DebugLogger.Send("count", int64_t(3));
    DebugLogger.SendWarning("low");
    DebugLogger.Write("bytes", std::vector<uint8_t>{0x00, 0xAB, 0x10});
    DebugLogger.EnterMethod("TLine", "Paint");
    EXPECT_EQ(FileText(path), "frame@12\ncount = 3\nWarning: low\nbytes@00AB10\nEnter TLine.Paint\n");
}

TEST_F(LoggingTest, SwitchedOffNothingReachesTheDestination)
{
    DebugLogger.SaveToFile(path, false);
    DebugLogger.SetEnabled(false);
    DebugLog.DebugWrite("frame", 12);
    DebugLogger.SendFmtMsg("%d lamps", {5});
    EXPECT_EQ(FileText(path), "");
    DebugLogger.SetEnabled(true);
    DebugLogger.SendFmtMsg("%d lamps", {5});
    DebugLogger.SendIf(false, "hidden");
    DebugLogger.Assert(true, "fine");
    // Only the failed assertion writes, as an error line; the true one and the false SendIf write
    // nothing.
    DebugLogger.Assert(false, "broken");
    EXPECT_EQ(FileText(path), "5 lamps\nError: Assertion failed: broken\n");
}

}  // namespace
