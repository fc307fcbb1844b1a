// Every save dialog of both windows, every type it offers: the name written
// takes the chosen type's extension, the content read back is of that type,
// and an existing file is replaced only after one question answered Yes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FreshHome.h"
#include "FullFolder.h"
#include "ScriptedPrompts.h"
#include "TestProjectShow.h"
#include "data/block_store/ReallocUtils.h"
#include "data/frames/CObjectList.h"
#include "data/frames/FrameDataUnit.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/Line.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineFiles.h"
#include "layout/files/LineModelFiles.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrame.h"
#include "sources/pattern_files/NewFrame.Files.h"

using namespace glimora;

namespace {

// Reads at most Bytes bytes from the start of the file; the result is cut to what gcount says was
// read, so a short file gives fewer bytes and a missing one gives an empty string.
std::string Head(const std::string& FileName, size_t Bytes)
{
    std::ifstream in(FileName, std::ios::binary);
    std::string head(Bytes, '\0');
    in.read(head.data(), std::streamsize(Bytes));
    head.resize(size_t(in.gcount()));
    return head;
}

// Reads the file in binary mode so no line ending is changed; a missing file gives an empty
// string.
std::string Whole(const std::string& FileName)
{
    std::ifstream in(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kinds of content, each judged by the program's own reader where it has one.
bool IsProject(const std::string& F) { return TProjectSession::IsProjectFile(F); }
bool IsVid(const std::string& F) { return IsVidFile(F); }
// Checks only where the markers sit: "SECTION" must start within the first 32 characters, and the
// last "EOF" within the last 8. For a 100-byte text with its last "EOF" at 94, 94 + 8 = 102 >= 100
// passes.
bool IsDxf(const std::string& F)
{
    const std::string text = Whole(F);
    return text.find("SECTION") < 32 && text.rfind("EOF") + 8 >= text.size();
}
// A file counts only if it opens, parses and yields at least one controller; any std::exception
// from opening or parsing means the file is not of this type.
bool IsScu(const std::string& F)
{
    try {
        TFileStream s(F, fmOpenRead);
        return !ParseScu(s).Controllers.empty();
    } catch (const std::exception&) {
        return false;
    }
}
// Loads the file into a fresh line model and also needs at least one controller, so a layout that
// loads but holds nothing fails.
bool IsCfg(const std::string& F)
{
    TLineModel line;
    return line.LoadLayoutFile(F) && line.FModel->ControllerCount() > 0;
}
// The BMP format is forced, so a file in another image format under this name fails to decode.
bool IsBmp(const std::string& F) { return !QImage(QString::fromStdString(F), "BMP").isNull(); }
// Compares the first four bytes with the four the player array in the first test starts with.
bool IsExe(const std::string& F) { return Head(F, 4) == "\x7f" "ELF"; }
// The size check turns away files shorter than 12 bytes before the form type at offset 8 is
// compared.
bool IsAvi(const std::string& F)
{
    const std::string head = Head(F, 12);
    return head.size() == 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "AVI ") == 0;
}

// Index is the filter the scripted dialog picks, Ext the extension the written name must end in,
// and Kind the check the written content must pass.
struct TSaveType {
    int32_t Index;
    std::string Ext;
    std::function<bool(const std::string&)> Kind;
};

struct TSavePath {
    std::string Dialog;
    std::function<void()> Save;
    std::vector<TSaveType> Types;
    // Answers to questions the path puts before its save dialog.
    std::vector<TPromptAnswer> Before = {};
};

// Absent means no file waits at the expected name; otherwise one does, and the replace question
// gets Yes or No.
enum class TTarget { Absent, PresentYes, PresentNo };

// Saves once per type, typed name and target, so a path with 2 types runs 2 × 2 × 3 = 12 saves.
void CheckSavePaths(TScriptedPrompts& Prompts, const std::string& Dir, const std::vector<TSavePath>& Paths)
{
    // A marker that no type check accepts, so a file left unreplaced fails the Kind check.
    const std::string kept = "kept: nobody said yes";
    for (const TSavePath& path : Paths)
        for (const TSaveType& type : path.Types)
            for (const std::string typed : {"show", "show.txt"})
                for (TTarget target : {TTarget::Absent, TTarget::PresentYes, TTarget::PresentNo}) {
                    const std::string written = Dir + "/" + typed + "." + type.Ext;
                    SCOPED_TRACE(path.Dialog + ", type " + std::to_string(type.Index) + ", typed " + typed +
                                 ", file " + (target == TTarget::Absent ? "absent" : "present") +
                                 (target == TTarget::PresentNo ? ", No" : ""));
                    // Both names are cleared each round, so a file left by an earlier round cannot
                    // pass a check.
                    std::filesystem::remove(written);
                    std::filesystem::remove(Dir + "/" + typed);
                    if (target != TTarget::Absent)
                        std::ofstream(written) << kept;
                    Prompts.Shown.clear();
                    // The path's own answers come first, so the replace answer is used only after
                    // every question that comes before the dialog.
                    Prompts.Answers.assign(path.Before.begin(), path.Before.end());
                    if (target != TTarget::Absent)
                        Prompts.Answers.push_back(target == TTarget::PresentNo ? TPromptAnswer::No : TPromptAnswer::Yes);
                    Prompts.FilterAnswers = {type.Index};
                    Prompts.FileAnswers = {std::vector<std::string>{Dir + "/" + typed}};

                    path.Save();

                    // The dialog takes the single file answer, so an answer still in the queue
                    // means the dialog never ran.
                    EXPECT_TRUE(Prompts.FileAnswers.empty()) << "the save dialog was not shown";
                    // Counts exact matches of the replace question built for the written name:
                    // none when the file is absent, exactly one when it is present.
                    const std::string question = Format(LangStr(SOverwriteFile), {written});
                    int asked = 0;
                    for (const std::string& text : Prompts.Texts())
                        asked += text == question;
                    EXPECT_EQ(asked, target == TTarget::Absent ? 0 : 1) << "the replace question";
                    EXPECT_FALSE(FileExists(Dir + "/" + typed)) << "written under the typed name";
                    // After No the old bytes must stay as they were; in every other case the file
                    // must really have been rewritten as the chosen type.
                    if (target == TTarget::PresentNo)
                        EXPECT_EQ(Whole(written), kept);
                    else
                        EXPECT_TRUE(type.Kind(written)) << written << " is no " << type.Ext << " file; said: "
                                                        << testing::PrintToString(Prompts.Texts());
                    std::filesystem::remove(written);
                }
}

// Both windows over a fresh per-user folder, each with a show to save.
struct TRig {
    // Sets the object list factory before the windows are built, builds the advanced window on the
    // host, then writes a project under the fresh folder and opens it. The show object and its
    // writer go out of scope before the open.
    TRig()
    {
        ObjectListFactory = CreateCObjectList;
        Host = std::make_unique<TMainFrm>();
        Host->Timer3->stop();
        Advanced = std::make_unique<TMainHighFrm>(Host.get());
        const std::string project = Home.Dir() + "/source.zur";
        {
            test::TShowObjects show;
            show.Fill(1, 16, 12);
            TQXFile file;
            file.FShow = &show.Movie;
            file.SaveToFile(project);
        }
        EXPECT_TRUE(Advanced->Project().OpenProject(project));
        Advanced->show();
        QApplication::processEvents();
    }
    // Drops the advanced window before the Host it was given, and finalizes the block store only
    // after both windows are gone.
    ~TRig()
    {
        Advanced.reset();
        Host.reset();
        FinalizeBlockStore();
    }

    TFreshHome Home;
    TScriptedPrompts Prompts;
    std::unique_ptr<TMainFrm> Host;
    std::unique_ptr<TMainHighFrm> Advanced;
};

// A grid layout with three frames in the simple edition.
void FillSimpleShow(TMainFrm& Simple)
{
    Simple.CreateGridLayout(5, 4, 10, 0, true, true);
    TSection* scene = Simple.CurrentSection();
    // Adds three frames the size of the current layer, seeded 0, 1 and 2, then updates the scroll
    // range to match.
    for (int i = 0; i < 3; ++i)
        scene->AddFrame(test::SeededFrame(Simple.FCurrentLayer->Width, Simple.FCurrentLayer->Height, i));
    Simple.UpdateFrameScrollRange();
}

}  // namespace

TEST(SavePaths, EveryDialogWritesTheChosenTypeAndAsksBeforeReplacing)
{
    TRig r;
    TMainHighFrm& a = *r.Advanced;
    TMainFrm& simple = *r.Host;
    FillSimpleShow(simple);
    // Raised before each open, so the layout model differs every round; the first round sets 31.
    int32_t grid = 30;
    // The player program the export puts in front of the show: a stand-in
    // with the head of one.
    static const uint8_t player[64] = {0x7f, 'E', 'L', 'F'};
    // Sets the 64-byte player resource that the exe export writes; it is cleared again once the
    // checks end.
    SetPlayerResource(player, sizeof player);

    // Shared by the save paths that offer the project and video-document types.
    const TSaveType project{1, "zur", IsProject}, vid{2, "vid", IsVid};
    const std::vector<TSavePath> paths = {
        {"advanced: save file", [&] { a.actoutSave->trigger(); }, {project, vid}},
        // The save before a show is dropped keeps the whole show: projects only.
        {"advanced: save before open",
         [&] {
             a.LineEditor().Model().FModel->SetGridSize(++grid, 30, false);
             a.OpenShowFile();
         },
         {project},
         {TPromptAnswer::Yes}},
        {"advanced: save layout", [&] { N5Click(a.LineEditor().Model()); },
         {{1, "dxf", IsDxf}, {2, "scu", IsScu}, {3, "cfg", IsCfg}}},
        {"advanced: wiring picture", [&] { a.mnuSavePicture->trigger(); }, {{1, "bmp", IsBmp}}},
        {"advanced: player program", [&] { a.exe1Click(); }, {{1, "exe", IsExe}}},
        {"advanced: save pattern", [&] { a.FrameEditor().SavePatternDialog(); },
         {{1, "avi", IsAvi}, {2, "vid", IsVid}, {3, "avi", IsAvi}}},
        {"simple: save", [&] { simple.btpnl11Click(); }, {project, vid}},
        {"simple: save before open", [&] { simple.SaveSimpleShowAs(); }, {project}},
        {"simple: save layout", [&] { simple.btpnl3Click(); }, {{1, "dxf", IsDxf}}},
        {"simple: wiring picture", [&] { simple.Bitpanel5Click(); }, {{1, "bmp", IsBmp}}},
    };
    CheckSavePaths(r.Prompts, r.Home.Dir(), paths);
    SetPlayerResource(nullptr, 0);
}

TEST(SavePaths, ASaveOntoAFullDiskNamesTheFileAndTheReasonAndLeavesNoFile)
{
    // Skips when no folder of its own can be filled; otherwise fills it before the windows are
    // built.
    TFullFolder full;
    if (!full.Ready())
        GTEST_SKIP() << "no file system of our own can be mounted here";
    full.Fill();
    TRig r;
    TMainHighFrm& a = *r.Advanced;
    TMainFrm& simple = *r.Host;
    FillSimpleShow(simple);
    // Names one type per entry, unlike TSavePath; the same dialog appears once for each type
    // checked.
    struct TPath {
        const char* Dialog;
        std::function<void()> Save;
        int32_t Type;
        const char* Ext;
    };
    const TPath paths[] = {
        {"advanced: save file", [&] { a.actoutSave->trigger(); }, 1, "zur"},
        {"advanced: save file as video document", [&] { a.actoutSave->trigger(); }, 2, "vid"},
        {"advanced: save layout", [&] { N5Click(a.LineEditor().Model()); }, 1, "dxf"},
        {"advanced: save pattern as video", [&] { a.FrameEditor().SavePatternDialog(); }, 1, "avi"},
        {"advanced: save pattern as video document", [&] { a.FrameEditor().SavePatternDialog(); }, 2, "vid"},
        {"advanced: save pattern as H.264 video", [&] { a.FrameEditor().SavePatternDialog(); }, 3, "avi"},
        {"simple: save as video document", [&] { simple.btpnl11Click(); }, 2, "vid"},
        {"simple: save layout", [&] { simple.btpnl3Click(); }, 1, "dxf"},
    };
    for (const TPath& path : paths) {
        SCOPED_TRACE(path.Dialog);
        const std::string written = full.File(std::string("show.") + path.Ext);
        r.Prompts.Shown.clear();
        r.Prompts.FilterAnswers = {path.Type};
        r.Prompts.FileAnswers = {std::vector<std::string>{written}};
        // Gathers a message the program raised as an exception and every prompt text into one
        // list, so exactly one message must result, whichever way it came.
        std::vector<std::string> told;
        try {
            path.Save();
        } catch (const std::exception& e) {
            // What the program-wide error box would show.
            told.push_back(ExceptionText(e));
        }
        for (const std::string& text : r.Prompts.Texts())
            told.push_back(text);
        ASSERT_EQ(told.size(), 1u) << testing::PrintToString(told);
        EXPECT_EQ(told[0], "无法写入文件“" + written + "”。磁盘空间不足");
        // The failed save must leave no partial file behind.
        EXPECT_FALSE(FileExists(written));
        std::filesystem::remove(written);
    }
}
