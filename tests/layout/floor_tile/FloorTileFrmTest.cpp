/*
 * Tests for the floor-tile form: its defaults, sending an image to a pseudo-terminal on a worker
 * thread, refusals that explain themselves, and stopping a send when the form closes. The send
 * button is disabled while the worker runs and re-enabled when SendFinished is emitted, so the
 * tests wait on that signal. The image's contents do not matter, only its size.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PtyPair.h"
#include "ScriptedPrompts.h"
#include "layout/floor_tile/FloorTileFrm.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// Fills the file with 0x11 bytes of the given size. Truncating lets a name be reused with a
// different size.
std::string Image(const char* name, size_t size)
{
    std::string path = UserDataDir() + name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << std::string(size, '\x11');
    return path;
}

}  // namespace

TEST(floortileFrm, DefaultsAndCaptions)
{
    TfloortileFrm f;
    EXPECT_EQ(f.windowTitle(), "地砖灯工具");
    EXPECT_EQ(f.se1->value(), 10);
    EXPECT_EQ(f.se2->value(), 100);
    EXPECT_EQ(f.se4->value(), 0);
    EXPECT_EQ(f.se4->maximum(), 255);
    EXPECT_TRUE(f.se3->isEditable());
    EXPECT_EQ(f.btn2->text(), "发送");
    EXPECT_EQ(f.Gauge1->maximum(), 100);
}

TEST(floortileFrm, SendsOverATypedPortOnAWorkerThread)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ready());
    TScriptedPrompts prompts;
    prompts.FileAnswers.push_back(std::vector<std::string>{Image("tile.bin", 5000)});
    TfloortileFrm f;
    // se1 and se2 are zeroed so the send runs without waiting; the closing test sets them to 60000
    // to keep the sender waiting.
    f.se1->setValue(0);
    f.se2->setValue(0);
    f.se4->setValue(7);
    f.se3->setEditText(pty.Name());
    QSignalSpy finished(&f, &TfloortileFrm::SendFinished);

    std::vector<uint8_t> got;
    // The reader drains two 2055-byte packets on its own thread while the send runs.
    std::thread reader([&] { got = pty.ReadMaster(2 * 2055, 5000); });
    f.btn2->click();
    // The button is disabled right after the click, so the send continues after click returns.
    EXPECT_FALSE(f.btn2->isEnabled());
    EXPECT_EQ(prompts.FileDialogs.at(0).Filter, "*.bin|*.bin");
    ASSERT_TRUE(finished.wait(10000));
    reader.join();
    EXPECT_TRUE(f.btn2->isEnabled());
    EXPECT_FALSE(f.Sending());
    EXPECT_EQ(f.Gauge1->value(), 100);
    ASSERT_EQ(got.size(), 4110u);
    // In the second packet, byte 3 is the packet index 1, and byte 6 (the first data byte) carries
    // se4's value 7.
    EXPECT_EQ(got[2055 + 3], 1);
    EXPECT_EQ(got[2055 + 6], 7);
    EXPECT_TRUE(prompts.Shown.empty());
}

TEST(floortileFrm, RefusalsAndPortErrorsSayWhy)
{
    TScriptedPrompts prompts;
    TfloortileFrm f;
    f.se3->setEditText("/nonexistent/ttyNone");
    struct Case {
        size_t size;
        const char* text;
    } cases[] = {{2000, "文件太小，没有可发送的数据"}, {0, "文件太小，没有可发送的数据"}};
    for (const Case& c : cases) {
        prompts.Shown.clear();
        prompts.FileAnswers.push_back(std::vector<std::string>{Image("small.bin", c.size)});
        f.btn2->click();
        EXPECT_FALSE(f.Sending());
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, c.text);
        EXPECT_EQ(prompts.Shown[0].Caption, "错误");
    }

    // Sparse: refused by its size before a byte is read.
    const std::string huge = Image("huge.bin", 0);
    // The file is sparse, so it is refused by its size without any data being read.
    std::filesystem::resize_file(huge, uintmax_t(TileMaxImageSize) + 1);
    prompts.Shown.clear();
    prompts.FileAnswers.push_back(std::vector<std::string>{huge});
    f.btn2->click();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "文件大于128MB，无法发送");
    std::filesystem::remove(huge);

    prompts.Shown.clear();
    prompts.FileAnswers.push_back(std::vector<std::string>{UserDataDir() + "missing.bin"});
    f.btn2->click();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Text, "无法读取文件");

    prompts.Shown.clear();
    // No answer is queued, so the dialog counts as cancelled and nothing is shown.
    f.btn2->click();  // the dialog cancelled
    EXPECT_TRUE(prompts.Shown.empty());

    QSignalSpy finished(&f, &TfloortileFrm::SendFinished);
    // A valid 4096-byte image reaches the worker, which then fails on the missing port.
    prompts.FileAnswers.push_back(std::vector<std::string>{Image("tile.bin", 4096)});
    f.btn2->click();
    ASSERT_TRUE(finished.wait(10000));
    // Processing events delivers the error prompt raised when the send finishes; the gauge drops
    // back to 0.
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_FALSE(prompts.Shown[0].Text.empty());
    EXPECT_EQ(prompts.Shown[0].Caption, "错误");
    EXPECT_EQ(f.Gauge1->value(), 0);
    EXPECT_TRUE(f.btn2->isEnabled());
}

TEST(floortileFrm, ClosingStopsTheSender)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ready());
    TScriptedPrompts prompts;
    prompts.FileAnswers.push_back(std::vector<std::string>{Image("long.bin", 20 * 2048)});
    TfloortileFrm f;
    // Long delays hold the sender in its wait after the first packet, so closing must interrupt
    // that wait.
    f.se1->setValue(60000);
    f.se2->setValue(60000);
    f.se3->setEditText(pty.Name());
    f.show();
    f.btn2->click();
    ASSERT_TRUE(f.Sending());
    std::vector<uint8_t> first = pty.ReadMaster(2055, 5000);
    EXPECT_EQ(first.size(), 2055u);
    f.close();  // would wait out a minute if the delay did not stop
    EXPECT_FALSE(f.Sending());
    EXPECT_TRUE(f.btn2->isEnabled());
    // No further byte arrives within 200 ms after the close.
    EXPECT_TRUE(pty.ReadMaster(1, 200).empty());
}
