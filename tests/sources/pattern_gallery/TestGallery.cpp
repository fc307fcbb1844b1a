// The pattern gallery: its colour lists, the twenty patterns, playback, the
// import of video documents and pattern files, and adding to the show.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "AnotherUser.h"
#include "ScriptedPrompts.h"
#include "FrameGeneratorTestUtil.h"
#include "controls/BitScrollBar.h"
#include "controls/Panels.h"
#include "controls/ImgView32Ex.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "sources/pattern_editor/Design2DFrame.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "sources/pattern_editor/NewFrameModel.h"
#include "sources/pattern_gallery/demoUnit.h"

using namespace glimora;

namespace {

// Copies a frame's raw bytes (ByteSize of them) into a vector, so that two frames can be compared
// with == and a failure prints their contents.
std::vector<uint8_t> Bytes(TFrameData* F) { return std::vector<uint8_t>(F->Bits, F->Bits + F->ByteSize()); }

// A TOL pattern file: Count frames of W x H, frame i all in level 4 (i + 1).
std::string WriteTol(const std::string& Name, int Count, int W, int H)
{
    // The header holds Count as four big-endian bytes, then H and W as two big-endian bytes each.
    // With Count 3 this gives 00 00 00 03.
    std::vector<uint8_t> b = {uint8_t(Count >> 24), uint8_t(Count >> 16), uint8_t(Count >> 8), uint8_t(Count),
                              uint8_t(H >> 8),      uint8_t(H),           uint8_t(W >> 8),     uint8_t(W)};
    // Zero bytes pad the header to 14 bytes before the first frame. A 3-frame 6 x 4 file is
    // therefore 14 + 3 * 72 = 230 bytes long.
    b.resize(14, 0);
    for (int i = 0; i < Count; ++i)
        b.insert(b.end(), size_t(W) * H * 3, uint8_t(4 * (i + 1)));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its name is returned.
    std::ofstream(Name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return Name;
}

// A video document of Count frames W x H, frame i in grey 20 (i + 1).
std::string WriteVid(const std::string& Name, int Count, int W, int H)
{
    TFrameDataLayer layer;
    layer.SetWidth(W);
    layer.SetHeight(H);
    // AddSection below hands the section to the layer. Owner and frame size are set first so that
    // AddFrame works on a sized section.
    auto* s = new TSectionCompress();
    s->Owner = &layer;
    s->SetFrameSize(W, H);
    for (int i = 0; i < Count; ++i) {
        auto* f = new TFrameData(H, W);
        // Multiplying by 0x010101 puts the same byte in all three channels. Frame 2 is 60, which
        // is 0x3C3C3C.
        f->Fill(TColor(0x010101u * uint32_t(20 * (i + 1))));
        s->AddFrame(f);
    }
    layer.AddSection(s);
    std::string error;
    // The save uses an empty layer list. EXPECT lets the test carry on and still get the name back
    // when saving fails, with the error shown.
    EXPECT_TRUE(SaveVid(Name, TFrameDataLayers{}, layer, error)) << error;
    // The layer lives on the stack, so FreeAll is called before it goes out of scope.
    layer.FreeAll();
    return Name;
}

// Stands in for the show that the gallery adds to. It exposes a layer and a position and counts
// FramesAdded calls. A negative Frames gives a layer with no section, and 0 gives one empty
// section.
class TFakeShow : public TGalleryShow {
public:
    TFrameDataLayer Layer;
    int32_t Pos = 0;
    int32_t AddedCalls = 0;
    TFakeShow(int Frames, int W, int H)
    {
        Layer.SetWidth(W);
        Layer.SetHeight(H);
        if (Frames < 0)
            return;
        auto* s = new TSectionCompress();
        s->Owner = &Layer;
        s->SetFrameSize(W, H);
        for (int i = 0; i < Frames; ++i) {
            auto* f = new TFrameData(H, W);
            // Frame i is grey 200 + i, so Bits[0] tells which original frame now sits at an index
            // after an insert.
            f->Fill(TColor(0x010101u * uint32_t(200 + i)));
            s->AddFrame(f);
        }
        Layer.AddSection(s);
    }
    ~TFakeShow() override { Layer.FreeAll(); }
    TFrameDataLayer* ShowLayer() override { return &Layer; }
    int32_t FramePosition() const override { return Pos; }
    void FramesAdded() override { ++AddedCalls; }
};

// A folder for the files a test writes, inside the program's per-user
// folder (the block store keeps its file there, so the folder itself stays).
std::string ScratchDir()
{
    const std::string dir = std::string(std::getenv("GLIMORA_HOME")) + "/gallery";
    // Creates the folder if it is absent and does nothing if it is already there.
    std::filesystem::create_directories(dir);
    return dir;
}

// Each test gets a new grid and a model bound to it. Grid is declared first, so it is built before
// M uses it.
struct TGalleryFixture : ::testing::Test {
    TPlainFrameGrid Grid;
    TdemoModel M{Grid};
    std::string Path(const char* Name) { return ScratchDir() + "/" + Name; }
};

TEST_F(TGalleryFixture, GradientRowsRunThroughTheColourCycle)
{
    ASSERT_EQ(M.FGradientTable.size(), 7u);
    EXPECT_EQ(M.FGradientTable[0].front(), 0x0000FFu);
    EXPECT_EQ(M.FGradientTable[0].back(), 0x00FFFFu);
    EXPECT_EQ(M.FGradientTable[3].front(), 0xFFFF00u);
    EXPECT_EQ(M.FGradientTable[6].front(), 0xFFFFFFu);
    EXPECT_EQ(M.FGradientTable[6].back(), 0x0000FFu);
    // Between the ends each byte moves by MulDiv: row 0, step 5 of 15 has
    // green 255 - MulDiv(255, 10, 15) = 85.
    EXPECT_EQ(M.FGradientTable[0][5], 0x0055FFu);
    // 112 entries is 7 rows of 16. Index 16 is row 1's first colour, which equals row 0's last, so
    // the rows chain end to start. Row 6 ends on row 0's first colour.
    M.UseGradientColors();
    ASSERT_EQ(M.FColors.size(), 112u);
    EXPECT_EQ(M.FColors[16], 0x00FFFFu);
    M.UseBasicColors();
    EXPECT_EQ(M.FColors, (TColorArray{0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
}

TEST_F(TGalleryFixture, ListItemsBuildTheirEffectsAtTheGridSize)
{
    M.SetGridSize(12, 8);
    EXPECT_EQ(Grid.Cols(), 12);
    // Item is the list row and Kind picks the factory method. Gradient picks the colour list the
    // reference uses, and Plays says whether the click itself starts playback.
    struct {
        int Item;
        int Kind;
        int SubType;
        bool Gradient;
        bool Plays;
    } const cases[] = {{0, 0, 1, false, true},  {1, 0, 0, false, true},  {3, 0, 2, false, true},
                       {6, 0, 6, false, true},  {8, 3, 0, true, true},   {13, 3, 5, true, true},
                       {14, 4, 1, true, true},  {16, 4, 2, true, true},  {18, 1, 1, false, false},
                       {19, 1, 2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        // Playback is stopped before each click, so Playing afterwards shows only what that click
        // did.
        M.SetPlaying(false);
        M.ListBox1Click(c.Item);
        TZEZuzudaEX factory;
        TColorArray colours;
        // A separate model supplies the expected colour list without touching M.
        TdemoModel reference(Grid);
        c.Gradient ? reference.UseGradientColors() : reference.UseBasicColors();
        colours = reference.FColors;
        std::unique_ptr<TActionSection> expected;
        switch (c.Kind) {
        case 0: expected = factory.CreateFillMoveSection(c.SubType, 12, 8, colours); break;
        case 1: expected = factory.CreateJianBianBySubType(c.SubType, 12, 8, colours); break;
        case 3: expected = factory.CreateFangGuangSection(c.SubType, 12, 8, colours); break;
        // Kind 4, like any kind not listed, uses this factory method.
        default: expected = factory.CreateXuanZhuanSection(c.SubType, 12, 8, colours); break;
        }
        ASSERT_TRUE(expected);
        TSection* got = M.CurrentSection();
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->Count(), expected->Count());
        EXPECT_EQ(M.SliderMax, expected->Count());
        EXPECT_EQ(M.FPreviewLayer->Count(), 1);
        // Counts are compared over all frames, but bytes only over the first three at most.
        for (int i = 0; i < std::min(got->Count(), 3); ++i)
            EXPECT_EQ(Bytes(got->GetFrame(i)), Bytes(expected->GetFrame(i))) << i;
        EXPECT_EQ(M.Playing, c.Plays);
    }
}

TEST_F(TGalleryFixture, PlaybackWrapsToTheSecondFrame)
{
    M.SetGridSize(6, 4);
    std::string error;
    ASSERT_TRUE(M.ImportFile(WriteTol(Path("p.tol"), 3, 6, 4), error)) << error;
    EXPECT_TRUE(M.Playing);
    EXPECT_EQ(M.SliderMax, 3);
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        // With 3 frames the slider runs 1, 2 and then wraps to 1, not 0, so frame 0 is left out of
        // the cycle.
        M.TimerTick();
        seen.push_back(M.SliderPos);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 1, 2}));
    // The label shows the slider position plus one: position 2 gives "3".
    EXPECT_EQ(M.Lbl1, "3");
    // The grid shows the frame at the slider (file level 12, doubled).
    ASSERT_FALSE(Grid.FFrameBitmap.Empty());
    // The slider is at frame 2, whose file level is 4 * 3 = 12.
    EXPECT_EQ(Grid.FFrameBitmap.Pixel(0, 0) & 0xFF, 24u);
}

TEST_F(TGalleryFixture, AddsThePatternAtTheShowsPositionInOrder)
{
    M.SetGridSize(6, 4);
    std::string error;
    ASSERT_TRUE(M.ImportFile(WriteTol(Path("thirty.tol"), 30, 6, 4), error)) << error;
    // The show has 10 frames, grey 200 to 209, and its position is 5.
    TFakeShow show(10, 6, 4);
    show.Pos = 5;
    // AddToShow returns the number of frames added. The 30 imported frames are inserted at index
    // 5, so the show ends with 40.
    EXPECT_EQ(M.AddToShow(show), 30);
    TSection* s = show.Layer.GetCurrentSection();
    ASSERT_EQ(s->Count(), 40);
    for (int i : {0, 4})
        EXPECT_EQ(s->GetFrame(i)->Bits[0], 200 + i);
    TSection* source = M.CurrentSection();
    for (int i : {0, 1, 29})
        EXPECT_EQ(Bytes(s->GetFrame(5 + i)), Bytes(source->GetFrame(i))) << i;
    // Index 35 holds the show's old frame 5 (205), so the frames after the position moved back by
    // 30 and none were overwritten.
    EXPECT_EQ(s->GetFrame(35)->Bits[0], 205);
    EXPECT_EQ(show.AddedCalls, 1);
    // The section keeps the codec kind of a default-constructed section.
    EXPECT_EQ(dynamic_cast<TSectionCompress*>(s)->CodecKind, TSectionCompress().CodecKind);

    // An effect pattern into a show without a scene: one is made.
    M.ListBox1Click(0);
    // A layer with no section at all. AddToShow must create one to hold the frames.
    TFakeShow empty(-1, 12, 8);
    M.SetGridSize(12, 8);
    M.ListBox1Click(1);
    const int32_t n = M.FrameCount();
    ASSERT_GT(n, 0);
    // The returned count and the new section's length both equal the gallery's frame count.
    EXPECT_EQ(M.AddToShow(empty), n);
    ASSERT_NE(empty.Layer.GetCurrentSection(), nullptr);
    EXPECT_EQ(empty.Layer.GetCurrentSection()->Count(), n);
}

TEST_F(TGalleryFixture, ImportsAtTheGridOrTheDocumentsOwnSize)
{
    const std::string vid = WriteVid(Path("clip.vid"), 3, 6, 4);
    std::string error;
    // Never set: the document's size.
    ASSERT_TRUE(M.ImportFile(vid, error)) << error;
    EXPECT_EQ(M.FPreviewLayer->Width, 6);
    EXPECT_EQ(M.FPreviewLayer->Height, 4);
    EXPECT_EQ(Grid.Cols(), 6);
    EXPECT_EQ(M.FrameCount(), 3);
    EXPECT_EQ(M.CurrentSection()->GetFrame(0)->Width, 6);
    // Set: scaled to it, frames from 0, in a layer holding only them.
    M.SetGridSize(12, 8);
    ASSERT_TRUE(M.ImportFile(vid, error)) << error;
    EXPECT_EQ(M.FPreviewLayer->Count(), 1);
    EXPECT_EQ(M.FrameCount(), 3);
    TFrameData* f = M.CurrentSection()->GetFrame(2);
    EXPECT_EQ(f->Width, 12);
    EXPECT_EQ(f->Height, 8);
    // Row 7, column 11 is the bottom-right pixel of the 12 x 8 frame, so the scaling reached the
    // far corner. Frame 2 was grey 60.
    EXPECT_EQ(f->GetPixelRGB(7, 11).R, 60);
    EXPECT_EQ(Grid.Cols(), 12);
}

TEST_F(TGalleryFixture, OtherNamesAndDamagedFilesLeaveTheGalleryAsItWas)
{
    M.SetGridSize(6, 4);
    std::string error;
    ASSERT_TRUE(M.ImportFile(WriteTol(Path("keep.tol"), 2, 6, 4), error));
    // A valid TOL body under a .png name is refused without an error message, so the file is
    // chosen by its extension and not its contents.
    const std::string other = WriteTol(Path("x.png"), 5, 6, 4);
    EXPECT_FALSE(M.ImportFile(other, error));
    EXPECT_TRUE(error.empty());
    {
        std::ofstream(Path("bad.vid"), std::ios::binary) << "kelo and nothing more";
        std::ofstream(Path("bad.tol"), std::ios::binary) << "\x01";
        std::ofstream(Path("other.vid"), std::ios::binary) << "not a video document";
    }
    WriteVid(Path("locked.vid"), 2, 6, 4);
    // Removes every permission on the file so that opening it fails with the access reason.
    std::filesystem::permissions(Path("locked.vid"), std::filesystem::perms::none);
    // Each is told with its reason, in the language.
    const std::pair<const char*, const char*> refused[] = {
        {"bad.vid", "文件已损坏"},
        {"bad.tol", "文件已损坏或是另一种文件"},
        {"other.vid", "文件已损坏或是另一种文件"},
        {"missing.tol", "文件或文件夹不存在"},
        {"locked.vid", "没有访问权限"},
    };
    for (const auto& [name, reason] : refused) {
        error.clear();
        const std::string file = Path(name);
        {
            // The other-user scope is set up only for the locked file. It ends before the message
            // is checked.
            std::optional<TAsAnotherUser> other;
            if (std::string(name) == "locked.vid")
                other.emplace();
            EXPECT_FALSE(M.ImportFile(file, error)) << name;
        }
        // Each message is the fixed prefix, the full path and the closing mark, followed by the
        // reason.
        EXPECT_EQ(error, "无法读取文件“" + file + "”。" + reason) << name;
    }
    // After every refusal, keep.tol is still loaded. Frame 1 has level 8, which shows as 16.
    EXPECT_EQ(M.FrameCount(), 2);
    EXPECT_EQ(M.CurrentSection()->GetFrame(1)->Bits[0], 16);
}

TEST_F(TGalleryFixture, AnImportLeavesThePatternEditorAndItsHistoryAlone)
{
    TFrameCreateModel editor;
    TPlainFrameGrid grid;
    editor.SetGrid(&grid);
    editor.Setup();
    editor.NewPattern(6, 4);
    TSection* scene = editor.CurrentSection();
    ASSERT_NE(scene, nullptr);
    for (int i = 0; i < 5; ++i) {
        auto* f = new TFrameData(4, 6);
        f->Fill(0x0A0A0A);
        scene->AddFrame(f);
    }
    // Insert mode, scroll position and a visible selection are set so that an import which used
    // the editor's state would change where or how its frames land.
    editor.FInsertMode = 2;
    editor.SetScrollPosition(3);
    grid.FSelectionCells = {1, 1, 2, 2};
    grid.FSelectionVisible = true;
    const int32_t undo = editor.History().UndoCount();

    std::string error;
    ASSERT_TRUE(M.ImportFile(WriteTol(Path("p.tol"), 4, 6, 4), error));
    // The editor's undo count and scene length are checked unchanged after the gallery import.
    EXPECT_EQ(editor.History().UndoCount(), undo);
    EXPECT_EQ(scene->Count(), 5);
    // The gallery's frames start at 0 and fill the whole frame.
    EXPECT_EQ(M.FrameCount(), 4);
    TFrameData* f = M.CurrentSection()->GetFrame(0);
    // Level 4 shows as 8 at both (0, 0) and the bottom-right corner (3, 5), so the editor's
    // selection was not applied.
    EXPECT_EQ(f->GetPixelRGB(0, 0).R, 8);
    EXPECT_EQ(f->GetPixelRGB(3, 5).R, 8);
    // The grid is destroyed before the editor, because locals are destroyed in reverse order.
    // Detaching it here keeps the editor from holding a pointer to a grid that is gone.
    editor.SetGrid(nullptr);
}

// ------------------------------------------------------------------- form

std::string TranslateForTest(const char* Name, const char* BuiltIn)
{
    // Looks BuiltIn up in the "LangStrings" context, with Name as the disambiguation. When no
    // translation is installed it returns BuiltIn unchanged.
    return QCoreApplication::translate("LangStrings", BuiltIn, Name).toStdString();
}

TEST(GalleryForm, PlaysImportsAndAddsInBothLanguages)
{
    // Supplies queued answers to file dialogs and records the dialogs and messages that are shown.
    TScriptedPrompts prompts;
    TdemoFrm form;
    EXPECT_EQ(form.windowTitle(), "花样");
    EXPECT_EQ(form.ListBox1->count(), 20);
    EXPECT_EQ(form.ListBox1->item(19)->text(), "整体渐变");
    EXPECT_EQ(form.ListBox1->width(), 162);
    EXPECT_EQ(form.tmr1->interval(), 40);
    form.resize(900, 600);
    form.show();
    form.SetGridSize(16, 12);
    form.ListBox1Click(12);
    EXPECT_TRUE(form.tmr1->isActive());
    EXPECT_TRUE(form.btpnl5->Highlight());
    // One tick moves the slider to 1, and the label shows 2.
    form.tmr1Timer();
    EXPECT_EQ(form.btscrlbr1->Position(), 1);
    EXPECT_EQ(form.lbl1->text(), "2");
    // The button pauses playback and the action restarts it.
    form.btpnl5Click();
    EXPECT_FALSE(form.tmr1->isActive());
    form.actXZZL->trigger();
    EXPECT_TRUE(form.tmr1->isActive());
    // Screenshots are saved only when GLIMORA_SHOTS names a folder.
    auto shot = [&form](const char* Name) {
        if (const char* dir = std::getenv("GLIMORA_SHOTS"))
            form.grab().save(QString::fromLocal8Bit(dir) + "/" + Name + ".png");
    };
    shot("gallery-chinese");

    // A damaged file is reported and nothing changes.
    const std::string bad = ScratchDir() + "/form-bad.vid";
    std::ofstream(bad, std::ios::binary) << "kelo";
    // This becomes the answer to the next file dialog, which the import button opens.
    prompts.FileAnswers.push_back(std::vector<std::string>{bad});
    const int32_t frames = form.Model().FrameCount();
    form.btpnl1Click();
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "TOL文件, VID文件 (*.tol *.vid)|*.tol;*.vid");
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Caption, "警告");
    EXPECT_EQ(form.Model().FrameCount(), frames);

    // "添加" without a show only closes; with one it adds.
    TFakeShow show(0, 16, 12);
    form.SetShow(&show);
    // With a show set, the button adds the pattern, stops the timer and hides the form.
    form.btpnl2Click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.tmr1->isActive());
    EXPECT_EQ(show.Layer.GetCurrentSection()->Count(), frames);

    QTranslator english;
    // The rest needs the built English file. Without it the test is skipped, and the Chinese
    // checks above still count.
    if (!english.load(QString::fromStdString(ProgramDir() + "lang/1033/ENU.qm")))
        GTEST_SKIP() << "the English language file is not built";
    SetLangTranslator(&TranslateForTest);
    QCoreApplication::installTranslator(&english);
    // Installing a translator posts a LanguageChange event. Processing events delivers it so the
    // form retranslates before the checks.
    QCoreApplication::processEvents();
    form.show();
    EXPECT_EQ(form.windowTitle(), "Patterns");
    EXPECT_EQ(form.ListBox1->item(0)->text(), "Push left to right");
    EXPECT_EQ(form.btpnl2->Caption(), "Add");
    shot("gallery-english");
    // The translator is removed and events are processed again, so the Chinese title comes back
    // and later tests see the default language.
    QCoreApplication::removeTranslator(&english);
    SetLangTranslator(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "花样");
}

}  // namespace
