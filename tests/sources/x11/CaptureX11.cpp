// Screen capture against a real X server (run on an Xvfb of its own with the xcb
// platform): a window of a known colour is captured onto an 8 x 8 grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "sources/screen_capture/Screenshots.h"
#include "sources/screen_capture/snap.h"

using namespace glimora;

namespace {

constexpr TRGBBytes kColour{220, 160, 40};  // blue, green, red

bool AllOfColour(TFrameData& F)
{
    for (int y = 0; y < F.Height; ++y)
        for (int x = 0; x < F.Width; ++x)
            if (!(F.GetPixelRGB(y, x) == kColour))
                return false;
    return true;
}

TEST(CaptureX11, AKnownColourWindowGivesFramesOfThatColour)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget patch(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    patch.setGeometry(300, 300, 200, 200);
    patch.setAutoFillBackground(true);
    QPalette pal = patch.palette();
    pal.setColor(QPalette::Window, QColor(kColour.R, kColour.G, kColour.B));
    patch.setPalette(pal);
    patch.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&patch));

    TScreenshotsFrm form;
    form.SetGridSize(8, 8);
    form.SetLayoutSize(8, 8);
    TSectionCompress scene;
    form.Model().Import.TargetSection = &scene;
    TsnapModel& picker = form.Picker().Model();
    picker.SelRect = {330, 330, 450, 450};
    picker.ComputeHandles(330, 330, 450, 450);
    ASSERT_TRUE(form.StartCapture());
    form.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The X server draws the windows in its own time: wait, boundedly, for
    // the first frame that shows the patch.
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        QCoreApplication::processEvents();
        form.Model().PrepareCapture(picker.SelRect);
        ASSERT_TRUE(form.Model().CaptureOne());
        shown = AllOfColour(*form.Model().FCapturedFrames->GetFrame(0));
        if (!shown)
            QThread::msleep(20);
    }
    TFrameData* first = form.Model().FCapturedFrames->GetFrame(0);
    const TRGBBytes seen = first->GetPixelRGB(0, 0);
    ASSERT_TRUE(shown) << "the capture saw red " << int(seen.R) << ", green " << int(seen.G) << ", blue "
                       << int(seen.B);
    form.se1->setValue(25);
    form.btn1Click();
    for (int i = 0; i < 3; ++i)
        form.CnTimer1Timer();
    form.btn1Click();
    ASSERT_EQ(form.Model().CapturedCount(), 4);
    for (int i = 0; i < 4; ++i) {
        TFrameData* f = form.Model().FCapturedFrames->GetFrame(i);
        EXPECT_EQ(f->Width, 8);
        EXPECT_EQ(f->Height, 8);
        EXPECT_TRUE(AllOfColour(*f)) << i;
    }
    form.btn2Click();
    EXPECT_EQ(scene.Count(), 4);
}

}  // namespace

// As every test program: a fresh per-user folder, frames in the big-table
// file, the shell's list class.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::string tmpl = (std::filesystem::temp_directory_path() / "glimora-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return 2;
    setenv("GLIMORA_HOME", tmpl.c_str(), 1);
    setenv("GLIMORA_BLOCK_STORE", "bigtable", 0);
    ObjectListFactory = CreateCObjectList;
    int rc = 0;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
}
