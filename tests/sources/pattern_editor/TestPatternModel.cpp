// Pattern files as the editor opens and saves them: whole-pattern replacement
// only after the file checks out, the wiring model's fit through the host,
// the save dialog's three kinds, and what the user is told.
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "TestVidSupport.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;

namespace {

void WriteFile(const std::filesystem::path& Path, const std::vector<uint8_t>& Bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before any open.
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
}

std::vector<uint8_t> StackBytes(TFrameCreateModel& Model)
{
    TMemoryStream m;
    // The serialized stack; equal bytes show the pattern was left as it was.
    Model.FLayers->SaveToStream(m);
    return m.Bytes();
}

struct TPatternModelFixture : ::testing::Test {
    TScratchDir Dir;
    TRecordingHost Host;
    TFrameCreateModel Model;

    void SetUp() override
    {
        Model.SetHost(&Host);
        Model.Setup();
        Model.NewPattern(8, 4);
        // Clears the host calls from set-up so each test sees only its own.
        Host.Calls.clear();
        AddNumberedFrames(*Model.CurrentSection(), 8, 4, 3);
        // The scene now counts three frames, which later checks rely on.
        Model.UpdateFrameCount();
    }
};

}  // namespace

TEST_F(TPatternModelFixture, AWrongOrMissingQdfKeepsEveryLayer)
{
    Model.AddLayer();
    ASSERT_EQ(Model.FLayers->Count(), 2);
    Host.Calls.clear();
    const auto before = StackBytes(Model);
    TQdfSpec version3;
    version3.Version = 3;
    // A QDF file of version 3 and eight bytes of no known format must both fail with the fixed
    // prefix and the file's name.
    WriteFile(Dir.Path("v3.qdf"), QdfFile(version3));
    WriteFile(Dir.Path("x.dat"), {1, 2, 3, 4, 5, 6, 7, 8});
    for (const char* name : {"v3.qdf", "x.dat"}) {
        std::string error;
        EXPECT_FALSE(Model.OpenPatternFile(Dir.Path(name).string(), error)) << name;
        EXPECT_EQ(error.rfind("文件格式错误", 0), 0u) << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(Model.OpenPatternFile(Dir.Path("missing.qdf").string(), error));
    EXPECT_NE(error.find("missing.qdf"), std::string::npos) << error;
    EXPECT_EQ(Model.FLayers->Count(), 2);
    EXPECT_EQ(StackBytes(Model), before);
    // A failed open calls nothing on the host.
    EXPECT_TRUE(Host.Calls.empty());
}

TEST_F(TPatternModelFixture, ADamagedQdfIsReportedAndKeepsEveryLayer)
{
    const std::vector<uint8_t> good = QdfFile({});
    // The frames begin behind the 16-byte head, 9 channel bytes and 20 more.
    auto moreFrames = good;
    // The byte that the giant case sets to 1 for its one frame, set to 3 here, announces frames
    // the file lacks.
    moreFrames[16 + 9 + 8] = 3;
    auto badBlock = good;
    // XORing every byte from offset 45 onward with 0x5A spoils the frame data.
    for (size_t at = 16 + 9 + 20; at < good.size(); ++at)
        badBlock[at] ^= 0x5A;
    // The last five bytes are cut off.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    const auto before = StackBytes(Model);
    for (const auto& bytes : {moreFrames, badBlock, cut}) {
        WriteFile(Dir.Path("bad.qdf"), bytes);
        std::string error;
        EXPECT_FALSE(Model.OpenPatternFile(Dir.Path("bad.qdf").string(), error));
        EXPECT_NE(error.find("bad.qdf"), std::string::npos) << error;
        EXPECT_EQ(StackBytes(Model), before);
        EXPECT_TRUE(Host.Calls.empty());
    }
}

TEST_F(TPatternModelFixture, APatternFileNotTakenSaysWhyAndKeepsTheShow)
{
    auto vid = VidBytes(*LayerWithFrames(5, 2, 3));
    // Overwrites the first 32 bytes of a valid VID file.
    std::fill(vid.begin(), vid.begin() + 32, uint8_t(0xA5));
    // Head, channel block and the five words before the frames: 45 bytes.
    auto noFrames = QdfFile({});
    noFrames.resize(16 + 9 + 20);
    // Written without frames, then given one of 60000 x 60000.
    auto giantBytes = QdfFile(TQdfSpec{.Count = 0});
    giantBytes[16 + 9 + 8] = 1;
    for (size_t at : {16u + 9 + 12, 16u + 9 + 16}) {
        // 60000 is 0xEA60, written low byte first at offsets 37 and 41.
        giantBytes[at] = 60000 & 0xFF;
        giantBytes[at + 1] = 60000 >> 8;
    }
    // 4096 bytes in all, far short of what one 60000 x 60000 frame needs.
    giantBytes.resize(4096, 0x11);
    // Three frames of 2 x 2 announced, two there.
    std::vector<uint8_t> tol{0, 0, 0, 3, 0, 2, 0, 2, 0, 0, 0, 0, 0, 0};
    // 24 bytes follow, two 12-byte frames against the three announced.
    tol.resize(tol.size() + 2 * 12, 0x40);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> files = {
        {"damaged head.vid", vid}, {"no frames.qdf", noFrames}, {"60000 x 60000.qdf", giantBytes}, {"cut.tol", tol}};
    // Saving a step first lets the test show that a failed open adds none.
    Model.SaveUndo();
    const auto before = StackBytes(Model);
    const int32_t undos = Model.History().UndoCount();
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFile(Dir.Path(name), bytes);
        std::string error;
        EXPECT_FALSE(Model.OpenPatternFile(Dir.Path(name).string(), error));
        EXPECT_EQ(error.rfind("文件格式错误", 0), 0u) << error;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(StackBytes(Model), before);
        EXPECT_EQ(Model.History().UndoCount(), undos);
        EXPECT_EQ(Model.SceneFrameCount(), 3);
        EXPECT_TRUE(Host.Calls.empty());
    }
}

TEST_F(TPatternModelFixture, AQdfReplacesThePatternFittedThroughTheHost)
{
    WriteFile(Dir.Path("p.qdf"), QdfFile({}));
    struct Case {
        bool Controllers;
        int32_t W, H;
        bool Cleared;
    };
    for (const Case& c : {Case{true, 64, 32, false}, Case{false, 32, 16, true}}) {
        // A layer is added each round, so the count of 1 afterwards shows that the file replaced
        // the whole stack.
        Model.AddLayer();
        Host.Calls.clear();
        Host.FLayoutWidth = 64;
        Host.FLayoutHeight = 32;
        Host.FControllers = c.Controllers;
        std::string error;
        ASSERT_TRUE(Model.OpenPatternFile(Dir.Path("p.qdf").string(), error)) << error;
        EXPECT_EQ(Model.FLayers->Count(), 1);
        EXPECT_EQ(Model.FActiveLayer->Width, c.W);
        EXPECT_EQ(Model.FActiveLayer->Height, c.H);
        EXPECT_EQ(Model.FActiveLayer->PixelType, ptRW);
        EXPECT_EQ(Model.Grid().Cols(), c.W);
        EXPECT_EQ(Model.Grid().Rows(), c.H);
        EXPECT_EQ(Model.SceneFrameCount(), 2);
        EXPECT_EQ(Model.ScrollPosition(), 0);
        const bool cleared = std::count(Host.Calls.begin(), Host.Calls.end(), "ClearLayout") == 1;
        EXPECT_EQ(cleared, c.Cleared);
        // With controllers the 64 x 32 layout stays and the pattern fits it; without them the
        // layout is cleared once and the host's width ends at 32.
        EXPECT_EQ(Host.FLayoutWidth, c.Cleared ? 32 : 64);
    }
}

// A pattern file that takes frames away with no way back asks first: a QDF
// file always, a CEL file above the undo cap, where no step is recorded.
// Below it a CEL file, which replaces the active layer's scenes, is one
// undo step.
TEST_F(TPatternModelFixture, APatternFileThatReplacesFramesAsksOrIsOneUndoStep)
{
    const std::vector<uint8_t> cel(36864, 0x40);
    struct TRow {
        const char* Name;
        std::vector<uint8_t> Bytes;
        int64_t UndoCap;
        // A QDF file takes every layer, a CEL file the active one's scenes.
        bool SecondLayer;
    };
    const std::vector<TRow> rows = {
        {"p.qdf", QdfFile({}), TFrameUndoHistory::DefaultSizeCap, true},
        {"p.cel", cel, 1, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Model.NewPattern(8, 4);
        AddNumberedFrames(*Model.CurrentSection(), 8, 4, 3);
        if (row.SecondLayer)
            Model.AddLayer();
        // A cap of 1 means the CEL open records no step, so it must ask.
        Model.History().SetSizeCap(row.UndoCap);
        Host.Calls.clear();
        const auto before = StackBytes(Model);
        const int32_t steps = Model.History().UndoCount();
        const std::string name = Dir.Path(row.Name).string();
        WriteFile(name, row.Bytes);
        Host.FReplaceAnswer = false;
        std::string error;
        // Refusing the prompt returns false with an empty error, one confirmation call, the same
        // bytes and the same undo count.
        EXPECT_FALSE(Model.OpenPatternFile(name, error));
        EXPECT_TRUE(error.empty()) << "a kept pattern is no failure: " << error;
        EXPECT_EQ(Host.Calls, std::vector<std::string>{"ConfirmReplacePattern 3"});
        EXPECT_EQ(StackBytes(Model), before);
        EXPECT_EQ(Model.History().UndoCount(), steps);

        Host.FReplaceAnswer = true;
        ASSERT_TRUE(Model.OpenPatternFile(name, error)) << error;
        EXPECT_NE(StackBytes(Model), before);
    }

    // Under the default cap the CEL file opens without a prompt and one Undo restores the stack
    // that was loaded before it.
    Model.History().SetSizeCap(TFrameUndoHistory::DefaultSizeCap);
    const auto loaded = StackBytes(Model);
    Host.Calls.clear();
    std::string error;
    WriteFile(Dir.Path("p.cel"), cel);
    ASSERT_TRUE(Model.OpenPatternFile(Dir.Path("p.cel").string(), error)) << error;
    EXPECT_EQ(Model.FActiveLayer->Width, 64);
    EXPECT_TRUE(Host.Calls.empty()) << Host.Calls.front();
    Model.Undo();
    EXPECT_EQ(StackBytes(Model), loaded);
}

TEST_F(TPatternModelFixture, SavedDocumentsOpenAgainAndFailuresAreReported)
{
    const std::string vid = Dir.Path("scene.vid").string();
    std::string error;
    // Kind 2 writes a VID file, which a second, separate model must open to the same scene bytes
    // and frame count text.
    ASSERT_TRUE(Model.SavePatternFile(vid, 2, error)) << error;
    const auto saved = SceneBytes(*Model.FActiveLayer);

    TRecordingHost otherHost;
    TFrameCreateModel other;
    other.SetHost(&otherHost);
    other.Setup();
    other.NewPattern(8, 4);
    ASSERT_TRUE(other.OpenPatternFile(vid, error)) << error;
    EXPECT_EQ(SceneBytes(*other.FActiveLayer), saved);
    EXPECT_EQ(other.FrameCountText(), Model.FrameCountText());

    // Kind 1 writes an AVI file.
    ASSERT_TRUE(Model.SavePatternFile(Dir.Path("scene.avi").string(), 1, error)) << error;
    EXPECT_TRUE(std::filesystem::exists(Dir.Path("scene.avi")));

    const std::string nowhere = Dir.Path("no/such/folder.vid").string();
    // Saving into a folder that does not exist fails, reports an error and leaves no file.
    EXPECT_FALSE(Model.SavePatternFile(nowhere, 2, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST(PatternForm, DialogsLoadSaveAndNameSkippedPictures)
{
    TScratchDir dir;
    TSettings ini(dir.Path("Glimora.ini").string());
    SetSettings(&ini);
    TScriptedPrompts prompts;
    TRecordingHost host;
    {
        TFrameCreate form;
        form.SetHost(&host);
        form.NewPattern(8, 4);
        AddNumberedFrames(*form.Model().CurrentSection(), 8, 4, 2);
        form.UpdateFrameCount();

        const std::string avi = dir.Path("d.avi").string();
        // Each queued file answer is consumed by the next file dialog.
        prompts.FileAnswers.push_back(std::vector<std::string>{avi});
        form.SavePatternDialog();
        ASSERT_EQ(prompts.FileDialogs.size(), 1u);
        EXPECT_EQ(prompts.FileDialogs[0].Filter,
                  "AVI视频 (*.avi)|*.avi|VID文件 (*.vid)|*.vid|AVI视频(H264) (*.avi)|*.avi");
        // The file must exceed 2 * 8 * 4 * 3, that is 192 bytes.
        EXPECT_GT(std::filesystem::file_size(avi), 2u * 8 * 4 * 3);
        // Saving over it asks first, with the program's own question; No keeps it.
        const auto savedSize = std::filesystem::file_size(avi);
        prompts.FileAnswers.push_back(std::vector<std::string>{avi});
        prompts.Answers.push_back(TPromptAnswer::No);
        form.SavePatternDialog();
        ASSERT_FALSE(prompts.Shown.empty());
        EXPECT_EQ(prompts.Shown.back().Text, Format(LangStr(SOverwriteFile), {avi}));
        EXPECT_EQ(std::filesystem::file_size(avi), savedSize);
        prompts.Shown.clear();

        const std::string vid = dir.Path("d.vid").string();
        std::string error;
        ASSERT_TRUE(form.Model().SavePatternFile(vid, 2, error)) << error;
        // A null answer cancels the dialog, so the scene keeps its two frames.
        prompts.FileAnswers.push_back(std::nullopt);
        form.OpenPatternDialog(false);
        EXPECT_EQ(prompts.FileDialogs.back().Filter, "VID文件, TOL文件 (*.vid *.tol)|*.vid;*.tol");
        EXPECT_EQ(form.Model().SceneFrameCount(), 2);
        prompts.FileAnswers.push_back(std::vector<std::string>{vid});
        form.OpenPatternDialog(false);
        // Opening the saved VID file takes the scene from two frames to four.
        EXPECT_EQ(form.Model().SceneFrameCount(), 4);

        prompts.FileAnswers.push_back(std::vector<std::string>{dir.Path("gone.tol").string()});
        // Passing true adds QDF files to the filter; the missing file gives one message that names
        // it, with the fixed caption.
        form.OpenPatternDialog(true);
        EXPECT_EQ(prompts.FileDialogs.back().Filter, "QDF文件, VID文件, TOL文件 (*.qdf *.vid *.tol)|*.qdf;*.vid;*.tol");
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_NE(prompts.Shown[0].Text.find("gone.tol"), std::string::npos);
        EXPECT_EQ(prompts.Shown[0].Caption, "警告");

        std::filesystem::create_directory(dir.Path("png"));
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(QString::fromStdString(dir.Path("png/1.png").string())));
        // Three bytes that are no image sit beside one readable 4 x 4 PNG.
        WriteFile(dir.Path("png/2.png"), {'n', 'o', 't'});
        form.ImportPngSequence(dir.Path("png").string());
        // Only the readable picture is added, so the count goes from four to five, and the message
        // names 2.png but not 1.png.
        EXPECT_EQ(form.Model().SceneFrameCount(), 5);
        ASSERT_EQ(prompts.Shown.size(), 2u);
        EXPECT_EQ(prompts.Shown[1].Text.rfind("这些图片无法读取，已跳过：\n", 0), 0u) << prompts.Shown[1].Text;
        EXPECT_NE(prompts.Shown[1].Text.find("2.png"), std::string::npos);
        EXPECT_EQ(prompts.Shown[1].Text.find("1.png"), std::string::npos);
    }
    // Runs after the form's scope has closed, so the form is gone before the settings are unset.
    SetSettings(nullptr);
}
