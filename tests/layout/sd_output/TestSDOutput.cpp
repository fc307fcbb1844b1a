/*
 * Tests for the SD-card writer. They check the folder trees it lays out by controller count, scene
 * count, controller type and gzip form, and how it handles an earlier card and the user's own
 * files at the output's names. They also check record bytes, gzip members, port limits, fades,
 * empty scenes, frame fetching and name composition. Most tests use the SDOutputTest fixture. It
 * holds Model(), FLayers and the card folders, and it scripts prompts: FPrompts.Answers is queued
 * before a write and FPrompts.Shown records each question. Cases that loop clear the model and
 * layers and remove the card first, because fixture state lasts across iterations.
 */
#include "TestSDSupport.h"

#include <iterator>
#include <map>
#include <sys/stat.h>

#include "layout/files/ConfigFile.h"
#include "layout/sd_output/GzipWriter.h"
#include "layout/sd_output/SDOutput.Tree.h"
#include "platform/SysUtils.h"

using namespace sd_test;

namespace {

// A frame record of Ports port buffers of Size bytes each, all zero.
std::vector<uint8_t> Zeros(size_t Size) { return std::vector<uint8_t>(Size, 0); }

// The outputs of the tree tests: each one's files under the output folder.
struct TTreeCase {
    // Label passed to SCOPED_TRACE.
    const char* Name;
    // How many SD controllers of Type are added; more than one puts each controller's files in a
    // numbered folder.
    int32_t Controllers;
    // Controller type given to AddSD; 33 gives the VIDEO/APP/ENCODE layout with update.ini.
    uint8_t Type;
    // Sections of the single layer, each of two frames; more than one gives numbered scene files.
    int32_t Scenes;
    // Whether the output is gzip-packed (.zip members instead of .dat).
    bool Compress;
    // Expected entries under Dir(), folders marked by a trailing '/', as Tree() reports them.
    std::set<std::string> Files;
};

// Five layouts, shared by the tree test and by the earlier-card test, which writes every pair of
// them in turn.
std::vector<TTreeCase> TreeCases()
{
    // Twelve controllers pad folder numbers to two digits, e.g. c = 5 gives "05/", and each folder
    // holds one file per scene plus its configuration.
    std::set<std::string> twelve;
    for (int c = 1; c <= 12; ++c) {
        const std::string d = Format("%.2d/", {c});
        twelve.insert({d, d + "1.dat", d + "2.dat", d + "3.dat", d + "QDZ1.cfg"});
    }
    // A single controller writes straight into Dir() under the chosen name; in the Rova33 gzip
    // case the packed member sits at the folder root while the configuration stays under VIDEO/.
    return {
        {"one controller, one scene", 1, 3, 1, false, {"QDZ1.dat", "QDZ1.cfg"}},
        {"twelve controllers, three scenes", 12, 3, 3, false, twelve},
        {"gzip, two controllers", 2, 3, 1, true, {"1/", "1/QDZ1.zip", "1/QDZ1.cfg", "2/", "2/QDZ1.zip", "2/QDZ1.cfg"}},
        {"Rova33 plain",
         2,
         33,
         1,
         false,
         {"1/", "1/APP/", "1/ENCODE/", "1/VIDEO/", "1/VIDEO/QDZ1.dat", "1/VIDEO/QDZ1.cfg", "1/update.ini", "2/",
          "2/APP/", "2/ENCODE/", "2/VIDEO/", "2/VIDEO/QDZ1.dat", "2/VIDEO/QDZ1.cfg", "2/update.ini"}},
        {"Rova33 gzip",
         2,
         33,
         1,
         true,
         {"1/", "1/QDZ1.zip", "1/VIDEO/", "1/VIDEO/QDZ1.cfg", "2/", "2/QDZ1.zip", "2/VIDEO/", "2/VIDEO/QDZ1.cfg"}},
    };
}

// The question before an output over an earlier card removes Gone (names
// under Dir), as the scripted prompts record it: the text, then the list.
std::string EarlierCardQuestion(const std::string& Dir, const std::set<std::string>& Gone)
{
    // One removed file takes the singular wording without a count; otherwise the count is
    // formatted in.
    std::string text =
        Gone.size() == 1
            ? Format("“%s”中有1个先前输出的文件，这次的输出不会替换它，留下会使卡上混有两个节目。是否删除它?", {Dir})
            : Format("“%s”中有%d个先前输出的文件，这次的输出不会替换它们，留下会使卡上混有两个节目。是否删除它们?",
                     {Dir, int64_t(Gone.size())});
    // A blank line, then one name per line in std::set order, so the writer's listing must be
    // sorted the same way for the text to match.
    text += "\n";
    for (const std::string& name : Gone)
        text += "\n" + name;
    return text;
}

// The question before an output replaces files of the user's at its names
// (Named, under Dir).
std::string UsersFilesQuestion(const std::string& Dir, const std::set<std::string>& Named)
{
    // Same shape as the earlier-card question, with the singular wording for one file.
    std::string text =
        Named.size() == 1
            ? Format("“%s”中已有1个同名的文件，它不是先前输出的文件，这次的输出会替换它。是否替换?", {Dir})
            : Format("“%s”中已有%d个同名的文件，它们不是先前输出的文件，这次的输出会替换它们。是否替换?",
                     {Dir, int64_t(Named.size())});
    // The names follow after a blank line, sorted as the set holds them.
    text += "\n";
    for (const std::string& name : Named)
        text += "\n" + name;
    return text;
}

}  // namespace

// ------------------------------------------------------------------ trees

TEST_F(SDOutputTest, TreesByControllersScenesAndForm)
{
    using TCase = TTreeCase;
    // Each case starts from an empty model, no layers and no card, since the fixture is shared by
    // all five.
    const std::vector<TCase> cases = TreeCases();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Model().Clear();
        FLayers.FreeAll();
        fs::remove_all(Card());
        for (int i = 0; i < c.Controllers; ++i)
            AddSD(Model(), c.Type);
        // One 2 x 2 RGB layer with Scenes sections of two frames each.
        AddLayer(2, 2, ptRGB, std::vector<int32_t>(size_t(c.Scenes), 2));
        ASSERT_EQ(Write(c.Compress), TSDResult::Written);
        EXPECT_EQ(Tree(Dir()), c.Files);
        // A write onto an empty card never asks anything.
        EXPECT_TRUE(FPrompts.Shown.empty());
        // Only the plain Rova33 form writes update.ini, and it is written empty.
        if (c.Type == 33 && !c.Compress) {
            EXPECT_EQ(fs::file_size(Dir() + "1/update.ini"), 0u);
        }
    }
}

// An output into a card that holds an earlier one leaves the card as a
// fresh output would, once the user agrees, whatever the earlier card was:
// what it would not replace goes, the user's own files stay. Declined,
// every earlier file stays.
TEST_F(SDOutputTest, AnOutputOverAnEarlierCardLeavesItsOwnTreeAndTheUsersFiles)
{
    // The user's files added after the earlier output; "1/" is listed because Tree() reports the
    // folder that holds 1/mine.txt, which must survive even when the earlier output's own folder 1
    // goes.
    const std::set<std::string> users = {"PLAY.LST", "notes.txt", "1/", "1/mine.txt"};
    // Writes case C from a fresh model but leaves the card as it is, so the earlier output is
    // still there.
    auto write = [&](const TTreeCase& C) {
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < C.Controllers; ++i)
            AddSD(Model(), C.Type);
        AddLayer(2, 2, ptRGB, std::vector<int32_t>(size_t(C.Scenes), 2));
        return Write(C.Compress);
    };
    // Keeps only file entries (no trailing '/'), so folders are not counted as files left behind.
    auto filesOf = [](const std::set<std::string>& Tree) {
        std::set<std::string> files;
        for (const std::string& f : Tree)
            if (f.back() != '/')
                files.insert(f);
        return files;
    };
    const std::vector<TTreeCase> cases = TreeCases();
    // Every earlier/later pair under both answers: 2 x 5 x 5 = 50 runs.
    for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No})
        for (const TTreeCase& earlier : cases)
            for (const TTreeCase& later : cases) {
                SCOPED_TRACE(std::string(earlier.Name) + ", then " + later.Name +
                             (answer == TPromptAnswer::Yes ? "" : ", declined"));
                fs::remove_all(Card());
                ASSERT_EQ(write(earlier), TSDResult::Written);
                // Folder 1 is created even when the earlier output had none, so 1/mine.txt can be
                // written.
                fs::create_directories(Dir() + "1");
                for (const char* name : {"PLAY.LST", "notes.txt", "1/mine.txt"})
                    WriteFileBytes(Dir() + name, {7});
                // Clears the earlier write's record so only the later write's questions are
                // counted.
                FPrompts.Shown.clear();
                FPrompts.Answers = {answer};
                // The later write succeeds whichever way the user answers; a No only keeps the
                // earlier files.
                ASSERT_EQ(write(later), TSDResult::Written);

                // Files the earlier output wrote that the later one will not overwrite, e.g.
                // earlier "one controller" {QDZ1.cfg, QDZ1.dat} against later "twelve controllers"
                // leaves both gone.
                std::set<std::string> gone;
                const std::set<std::string> before = filesOf(earlier.Files), after = filesOf(later.Files);
                std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                                    std::inserter(gone, gone.end()));
                // On Yes, the earlier output's emptied folders vanish and the later tree plus the
                // user's files remain; on No, every earlier entry stays as well.
                std::set<std::string> expected = later.Files;
                expected.insert(users.begin(), users.end());
                if (answer == TPromptAnswer::No)
                    expected.insert(earlier.Files.begin(), earlier.Files.end());
                EXPECT_EQ(Tree(Dir()), expected);
                // One question exactly when something would be left behind; the same layout
                // written twice asks nothing.
                ASSERT_EQ(FPrompts.Shown.size(), gone.empty() ? 0u : 1u);
                if (!gone.empty()) {
                    EXPECT_EQ(FPrompts.Shown[0].Text, EarlierCardQuestion(Dir(), gone));
                }
            }
}

// An earlier card is known by a configuration an output writes, in its
// place, that reads as one; only the files that output names go, and only
// those the question named. A folder without such a configuration is the
// user's, whatever its files are called.
TEST_F(SDOutputTest, AnEarlierCardIsKnownByItsConfigurationAlone)
{
    // An earlier output of Controllers x Scenes to Into + Name.
    auto earlier = [&](const std::string& Into, int Controllers, int Scenes, const std::string& Name = "QDZ1.dat") {
        // Starts from an empty model, without touching the card.
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < Controllers; ++i)
            AddSD(Model(), 3);
        AddLayer(2, 2, ptRGB, std::vector<int32_t>(size_t(Scenes), 2));
        // A No answer is scripted for any question this setup write raises.
        FPrompts.Answers = {TPromptAnswer::No};
        // The plain editor edition: not packed, no head, no fade, neutral curve.
        ASSERT_EQ(WriteSDData(FLine, Model(), Into + Name, false, false, false, 0, 0, NeutralCurve, FEnv),
                  TSDResult::Written);
    };
    // The simple edition's earlier output of Controllers to Into + "QDZ1.dat".
    auto earlierSimple = [&](const std::string& Into, int Controllers) {
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < Controllers; ++i)
            AddSD(Model(), 3);
        // The simple edition writes a single layer's one section, with per-controller data files
        // named at the root.
        TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, {2});
        ASSERT_EQ(WriteSDDataSimple(FLine, Model(), *layer, Into + "QDZ1.dat", {}, FEnv), TSDResult::Written);
    };
    // Bytes that are not a configuration an output wrote, used under .cfg names to show the name
    // alone is no evidence.
    const std::vector<uint8_t> junk(9000, 1);
    struct TCase {
        const char* Name;
        // The later output is written as Into + "QDZ1.dat".
        std::string Into;  // the output's folder
        // Builds the card before the later output.
        std::function<void(const std::string& Into)> Arrange;
        // The scripted answer to the question, if one is asked.
        TPromptAnswer Answer;
        // Expected removals on Yes, relative to Into; empty means no question at all.
        std::set<std::string> Removed;  // under Into; the question names these and no more
    };
    // The files of an earlier 12-controller, 3-scene output, relative to Into.
    std::set<std::string> twelve;
    for (int c = 1; c <= 12; ++c)
        for (const char* f : {"/1.dat", "/2.dat", "/3.dat", "/QDZ1.cfg"})
            twelve.insert(PadIndex(c, 12) + f);
    // Each case lays out a card and names exactly which files the question should offer for
    // removal.
    const std::vector<TCase> cases = {
        {"a folder of the user's data and packed files", Card() + "2023/",
         [&](const std::string& Into) {
             // Data and packed files with no configuration beside them belong to the user.
             WriteFileBytes(Into + "photo.dat", {1});
             WriteFileBytes(Into + "taxes.zip", {2});
         },
         TPromptAnswer::Yes, {}},
        {"a folder of the user's with a .cfg and numbered folders", Card() + "Photos/",
         [&](const std::string& Into) {
             // A .cfg that does not read as an output's, numbered folders and a QDZ1.cfg of junk
             // still prove nothing.
             WriteFileBytes(Into + "camera.cfg", junk);
             for (int i = 1; i <= 14; ++i)
                 WriteFileBytes(Into + Format("2019/trip%.2d.zip", {int64_t(i)}), {uint8_t(i)});
             WriteFileBytes(Into + "2020/album.dat", {3});
             WriteFileBytes(Into + "2020/1.dat", {4});
             WriteFileBytes(Into + "2020/QDZ1.cfg", junk);
         },
         TPromptAnswer::Yes, {}},
        {"a configuration out of its place", Dir(),
         [&](const std::string& Into) {
             // A real two-controller output is made elsewhere, then its folder-1 configuration and
             // data are copied to the root.
             earlier(Card() + "two/", 2, 1, "show.dat");
             fs::create_directories(Into);
             // A configuration of two controllers goes in a numbered folder.
             fs::copy_file(Card() + "two/1/show.cfg", Into + "show.cfg");
             fs::copy_file(Card() + "two/1/show.dat", Into + "show.dat");
             fs::remove_all(Card() + "two");
         },
         TPromptAnswer::Yes, {}},
        {"a configuration whose controller block is not its controller's", Dir(),
         [&](const std::string& Into) {
             // Overwrites the first byte of folder 1's configuration; per the expected removals,
             // only folder 2's pair still counts as the earlier card's.
             earlier(Into, 2, 1, "show.dat");
             std::vector<uint8_t> config = ReadFileBytes(Into + "1/show.cfg");
             config[0] = 2;
             WriteFileBytes(Into + "1/show.cfg", config);
         },
         TPromptAnswer::Yes, {"2/show.cfg", "2/show.dat"}},
        {"an earlier card with the user's files beside and inside it", Dir(),
         [&](const std::string& Into) {
             // The user's files beside the earlier card and inside its folder 05 stay; only the
             // twelve output files are named.
             earlier(Into, 12, 3);
             WriteFileBytes(Into + "notes.dat", {5});
             WriteFileBytes(Into + "backup.zip", {6});
             WriteFileBytes(Into + "05/photo.dat", {7});
             WriteFileBytes(Into + "05/4.zip.txt", {8});
         },
         TPromptAnswer::Yes, twelve},
        {"declined", Dir(), [&](const std::string& Into) { earlier(Into, 12, 3); }, TPromptAnswer::No, twelve},
        {"cancelled", Dir(),
         [&](const std::string& Into) {
             earlier(Into, 12, 3);
             WriteFileBytes(Into + "notes.dat", {5});
         },
         TPromptAnswer::Cancel, twelve},
        {"an earlier simple card beside the user's files at the editor's names", Dir(),
         [&](const std::string& Into) {
             // The simple edition's earlier card, with user files at names the editor edition
             // would use; those names are not in the expected removals.
             earlierSimple(Into, 2);
             WriteFileBytes(Into + "2/1.zip", {1, 2});
             WriteFileBytes(Into + "2/QDZ1.dat", {3});
             WriteFileBytes(Into + "1/1.dat", {4, 4, 4});
         },
         TPromptAnswer::Yes, {"1/QDZ1.cfg", "2/QDZ1.cfg", "QDZ1_1.dat", "QDZ1_2.dat"}},
        {"one file", Dir(),
         [&](const std::string& Into) {
             // Only the configuration is left of the earlier output, and it is still named and
             // removed.
             earlier(Into, 1, 1, "show.dat");
             fs::remove(Into + "show.dat");
         },
         TPromptAnswer::Yes, {"show.cfg"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Card());
        // Into is created before Arrange so cases can write straight into it.
        fs::create_directories(c.Into);
        c.Arrange(c.Into);
        // Snapshots of contents and tree, keyed relative to Card(), for the byte-for-byte
        // comparisons below.
        const auto before = Contents(Card());
        const auto beforeTree = Tree(Card());

        // The later output is always one controller, one scene, so it writes just QDZ1.dat and
        // QDZ1.cfg into Into.
        Model().Clear();
        FLayers.FreeAll();
        AddSD(Model(), 3);
        AddLayer(2, 2, ptRGB, {2});
        FPrompts.Shown.clear();
        FPrompts.Answers = {c.Answer};
        const TSDResult result =
            WriteSDData(FLine, Model(), c.Into + "QDZ1.dat", false, false, false, 0, 0, NeutralCurve, FEnv);

        if (c.Removed.empty()) {
            // The stream insertion prints the first unexpected question if one was shown.
            EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
        } else {
            ASSERT_EQ(FPrompts.Shown.size(), 1u);
            EXPECT_EQ(FPrompts.Shown[0].Text, EarlierCardQuestion(c.Into, c.Removed));
            EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::YesNoCancel);
        }
        // Cancelling the question refuses the whole output, and the card keeps every file and
        // folder it had.
        if (c.Answer == TPromptAnswer::Cancel && !c.Removed.empty()) {
            EXPECT_EQ(result, TSDResult::Refused);
            EXPECT_EQ(Tree(Card()), beforeTree);
            EXPECT_EQ(Contents(Card()), before);
            continue;
        }
        ASSERT_EQ(result, TSDResult::Written);
        // Every file but the ones named stays byte for byte; the output adds its own.
        auto expected = before;
        // Into relative to Card(), matching the keys of Contents().
        const std::string into = c.Into.substr(Card().size());
        // Only a Yes removes the named files; a No keeps them and still writes.
        if (c.Answer == TPromptAnswer::Yes)
            for (const std::string& name : c.Removed)
                expected.erase(into + name);
        auto after = Contents(Card());
        // The earlier card's folders go with it once empty; the user's stay.
        std::set<std::string> tree;
        // Expected tree built from the surviving files and all their parent folders, e.g.
        // "2023/photo.dat" adds itself, then "2023/", then stops because "2023/" has no earlier
        // '/'. A folder left with no file is therefore expected gone.
        for (const auto& [name, bytes] : after)
            for (std::string f = name; !f.empty();) {
                tree.insert(f);
                // For a folder entry the search starts before its trailing slash, so the step
                // moves to its parent.
                const size_t cut = f.find_last_of('/', f.back() == '/' ? f.size() - 2 : std::string::npos);
                f = cut == std::string::npos ? std::string() : f.substr(0, cut + 1);
            }
        EXPECT_EQ(Tree(Card()), tree);
        // The output's own two files must both be present, and are dropped from both maps before
        // comparing the rest.
        EXPECT_EQ(after.erase(into + "QDZ1.dat") + after.erase(into + "QDZ1.cfg"), 2u);
        expected.erase(into + "QDZ1.dat");
        expected.erase(into + "QDZ1.cfg");
        EXPECT_EQ(after, expected);
    }
}

// Files of the user's at exactly the names an output writes, with no
// configuration of an output to prove them an earlier card's, are named in
// one question before anything is written: Yes replaces them, No and Cancel
// leave every file byte for byte. A real earlier card at those names is
// replaced without that question. Both editions.
TEST_F(SDOutputTest, TheUsersFilesAtTheOutputsNamesAreNamedInOneQuestion)
{
    // One row of the user's-files question test.
    struct TRow {
        const char* Name;
        // Whether the simple edition writes.
        bool Simple;
        int Controllers;
        int Scenes;  // the editor's; the simple edition writes the one section
        // A real output written first with three frames per scene, so its bytes differ from the
        // later two-frame output.
        bool Earlier;  // a real output of the same names first, of other frames
        std::vector<std::string> Users;  // the user's files under Dir
        // Files the question must name; empty means no question.
        std::set<std::string> Named;
    };
    // Only files at exact output names are named: "02/QDZ1.dat" of a two-scene output,
    // "QDZ1_1.dat" beside ten controllers (padded "QDZ1_01.dat") and "1/1.dat" of a simple card
    // are not.
    const std::vector<TRow> rows = {
        {"one scene", false, 1, 1, false, {"QDZ1.dat", "QDZ1.cfg", "photo.dat"}, {"QDZ1.cfg", "QDZ1.dat"}},
        {"two scenes", false, 1, 2, false, {"1.dat", "2.dat", "QDZ1.cfg", "taxes.zip"}, {"1.dat", "2.dat", "QDZ1.cfg"}},
        {"two controllers, folder files", false, 2, 1, false, {"2/QDZ1.dat", "2/notes.txt"}, {"2/QDZ1.dat"}},
        {"simple, one controller", true, 1, 1, false, {"QDZ1.dat", "QDZ1.cfg"}, {"QDZ1.cfg", "QDZ1.dat"}},
        {"simple, two controllers", true, 2, 1, false, {"QDZ1_1.dat", "QDZ1_2.dat", "1/QDZ1.cfg", "1/1.dat"},
         {"1/QDZ1.cfg", "QDZ1_1.dat", "QDZ1_2.dat"}},
        {"ten controllers, two scenes", false, 10, 2, false,
         {"10/2.dat", "01/1.dat", "09/QDZ1.cfg", "02/2.dat", "02/QDZ1.dat", "03/notes.dat"},
         {"01/1.dat", "02/2.dat", "09/QDZ1.cfg", "10/2.dat"}},
        {"simple, ten controllers", true, 10, 1, false, {"QDZ1_10.dat", "QDZ1_01.dat", "09/QDZ1.cfg", "QDZ1_1.dat"},
         {"09/QDZ1.cfg", "QDZ1_01.dat", "QDZ1_10.dat"}},
        {"a real earlier card, one scene", false, 1, 1, true, {"photo.dat"}, {}},
        {"a real earlier card, two scenes", false, 1, 2, true, {}, {}},
        {"a real earlier simple card", true, 2, 1, true, {"1/1.dat"}, {}},
    };
    // The row's output into Into + "QDZ1.dat", each scene Frames frames long.
    auto write = [&](const TRow& R, const std::string& Into, int32_t Frames) {
        // Builds the row's model from scratch and writes, Frames frames per scene.
        Model().Clear();
        FLayers.FreeAll();
        for (int i = 0; i < R.Controllers; ++i)
            AddSD(Model(), 3);
        TFrameDataLayer* layer = AddLayer(2, 2, ptRGB, std::vector<int32_t>(size_t(R.Scenes), Frames));
        return R.Simple ? WriteSDDataSimple(FLine, Model(), *layer, Into + "QDZ1.dat", {}, FEnv)
                        : WriteSDData(FLine, Model(), Into + "QDZ1.dat", false, false, false, 0, 0, NeutralCurve, FEnv);
    };
    for (const TRow& r : rows)
        for (const TPromptAnswer answer : {TPromptAnswer::Yes, TPromptAnswer::No, TPromptAnswer::Cancel}) {
            // With no question, No and Cancel would repeat the Yes run, so only Yes is tried.
            if (r.Named.empty() && answer != TPromptAnswer::Yes)
                continue;
            SCOPED_TRACE(std::string(r.Name) + (answer == TPromptAnswer::Yes  ? ", yes"
                                                : answer == TPromptAnswer::No ? ", no"
                                                                              : ", cancel"));
            // What the output writes into a folder of its own.
            fs::remove_all(Card());
            // A reference output written into an empty folder, whose contents the final check
            // expects at Dir().
            ASSERT_EQ(write(r, Card() + "fresh/", 2), TSDResult::Written);
            const auto fresh = Contents(Card() + "fresh/");
            fs::remove_all(Card());
            fs::create_directories(Dir());
            if (r.Earlier) {
                // The earlier card's configuration marks its files as an output's, so they are
                // replaced without asking.
                ASSERT_EQ(write(r, Dir(), 3), TSDResult::Written);
            }
            // Each user file holds its own name as text, so any overwrite shows; parent folders
            // are created for names with a folder.
            for (const std::string& name : r.Users) {
                const std::string text = "the user's own " + name;
                fs::create_directories(fs::path(Dir() + name).parent_path());
                WriteFileBytes(Dir() + name, std::vector<uint8_t>(text.begin(), text.end()));
            }
            const auto before = Contents(Dir());
            const auto beforeTree = Tree(Card());

            FPrompts.Shown.clear();
            FPrompts.Answers = {answer};
            // The real write, with two frames per scene like the reference.
            const TSDResult result = write(r, Dir(), 2);
            if (r.Named.empty()) {
                EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
            } else {
                ASSERT_EQ(FPrompts.Shown.size(), 1u);
                EXPECT_EQ(FPrompts.Shown[0].Text, UsersFilesQuestion(Dir(), r.Named));
                EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::YesNoCancel);
            }
            if (answer != TPromptAnswer::Yes) {
                // No gives Declined and Cancel gives Refused; both leave every file and folder
                // untouched.
                EXPECT_EQ(result, answer == TPromptAnswer::No ? TSDResult::Declined : TSDResult::Refused);
                EXPECT_EQ(Tree(Card()), beforeTree);
                EXPECT_EQ(Contents(Dir()), before);
                continue;
            }
            ASSERT_EQ(result, TSDResult::Written);
            // The output's files as a fresh output's; every other file as it was.
            auto expected = before;
            // On Yes, the output's files carry the reference bytes, replacing any earlier or user
            // content, and every other file is unchanged.
            for (const auto& [name, bytes] : fresh)
                expected[name] = bytes;
            EXPECT_EQ(Contents(Dir()), expected);
        }
}

// A link in the card's tree is never followed, to list or to delete, and
// no file of the user's is asked about for its name alone.
TEST_F(SDOutputTest, TheEarlierCardQuestionNamesTheFilesAndLinksAreNotFollowed)
{
    // One frame, written first as old.dat so that old.dat and old.cfg form a real earlier card
    // with other names.
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {1});
    ASSERT_EQ(Write(false, false, 0, 0, "old.dat"), TSDResult::Written);
    WriteFileBytes(Dir() + "notes.dat", {7});
    // A folder outside the card holding files at output names, including a copy of a real
    // configuration.
    const std::string outside = FHome.Dir() + "/outside/";
    fs::create_directories(outside);
    WriteFileBytes(outside + "QDZ1.dat", {8});
    WriteFileBytes(outside + "mine.dat", {9});
    fs::copy_file(Dir() + "old.cfg", outside + "QDZ1.cfg");
    // Folder links named like a controller folder and like VIDEO, and file links with data and
    // configuration extensions, all pointing outside.
    fs::create_directory_symlink(outside, Dir() + "2");
    fs::create_directory_symlink(outside, Dir() + "VIDEO");
    fs::create_symlink(outside + "mine.dat", Dir() + "link.dat");
    fs::create_symlink(outside + "QDZ1.cfg", Dir() + "link.cfg");

    // No first keeps old.dat, so the Yes run meets the same card and asks the same question.
    for (const TPromptAnswer answer : {TPromptAnswer::No, TPromptAnswer::Yes}) {
        FPrompts.Shown.clear();
        FPrompts.Answers = {answer};
        ASSERT_EQ(Write(), TSDResult::Written);
        ASSERT_EQ(FPrompts.Shown.size(), 1u);
        // Only the real earlier pair is named: linked configurations and the user's notes.dat are
        // not counted.
        EXPECT_EQ(FPrompts.Shown[0].Text, EarlierCardQuestion(Dir(), {"old.cfg", "old.dat"}));
        EXPECT_TRUE(fs::exists(Dir() + "notes.dat"));
        EXPECT_EQ(fs::exists(Dir() + "old.dat"), answer == TPromptAnswer::No);
        for (const char* link : {"2", "VIDEO", "link.dat", "link.cfg"})
            EXPECT_TRUE(fs::is_symlink(Dir() + link)) << link;
        // Nothing reached through a link is changed or removed.
        EXPECT_EQ(ReadFileBytes(outside + "QDZ1.dat"), Bytes({8}));
        EXPECT_EQ(ReadFileBytes(outside + "mine.dat"), Bytes({9}));
        EXPECT_TRUE(fs::exists(outside + "QDZ1.cfg"));
    }
}

// A configuration's name on a pipe is no evidence: it is never waited on,
// and nothing beside it is asked about.
TEST_F(SDOutputTest, AConfigurationThatIsAPipeIsNoEvidence)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {1});
    fs::create_directories(Dir());
    // Opening a FIFO for reading blocks until a writer opens it, so a writer that read this
    // configuration would hang here.
    ASSERT_EQ(::mkfifo((Dir() + "pipe.cfg").c_str(), 0600), 0);
    WriteFileBytes(Dir() + "pipe.dat", {7});
    ASSERT_EQ(Write(), TSDResult::Written);
    EXPECT_TRUE(FPrompts.Shown.empty()) << FPrompts.Texts().front();
    EXPECT_TRUE(fs::is_fifo(Dir() + "pipe.cfg"));
    // The data beside the pipe stays, since the pipe proves no earlier card.
    EXPECT_EQ(ReadFileBytes(Dir() + "pipe.dat"), Bytes({7}));
}

// Files at the output's names that no configuration proves an output's are
// the user's: replaced once the user agrees.
TEST_F(SDOutputTest, AnExistingUpdateIniAndDataFileAreReplaced)
{
    // A type-33 controller, one frame, onto a card holding update.ini and a data file but no
    // configuration.
    AddSD(Model(), 33);
    AddLayer(2, 2, ptRGB, {1});
    fs::create_directories(Dir() + "VIDEO");
    WriteFileBytes(Dir() + "update.ini", {1, 2, 3});
    WriteFileBytes(Dir() + "VIDEO/QDZ1.dat", {9});
    FPrompts.Answers = {TPromptAnswer::Yes};
    ASSERT_EQ(Write(), TSDResult::Written);
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    // Both files are named in one question, sorted as the set holds them.
    EXPECT_EQ(FPrompts.Shown[0].Text, UsersFilesQuestion(Dir(), {"VIDEO/QDZ1.dat", "update.ini"}));
    EXPECT_EQ(fs::file_size(Dir() + "update.ini"), 0u);
    // Two ports of 2048 lamps at 3 bytes each give one 12288-byte record.
    EXPECT_EQ(fs::file_size(Dir() + "VIDEO/QDZ1.dat"), 2u * 6144u);  // two ports of 2048
}

// ------------------------------------------------------------------ bytes

TEST_F(SDOutputTest, RecordSizesByPortCapacityAndModel)
{
    // Expected record size per frame for each kind of controller.
    struct TCase {
        const char* Name;
        std::function<void(TLEDControlHelper&)> Make;
        size_t Record;
    };
    // A 4 x 512 controller gives 4 x 512 x 3 = 6144 bytes; at capacity 170 the record is 4 x 512
    // bytes.
    const std::vector<TCase> cases = {
        {"4 x 512", [](TLEDControlHelper& m) { AddSD(m, 3); }, 6144},
        {"capacity 170", [](TLEDControlHelper& m) { AddSD(m, 3)->SetPortPixels(170); }, 4 * 512},
        {"Rova18, 1 x 1024",
         [](TLEDControlHelper& m) {
             // Created directly rather than through AddSD, with control type 18.
             auto* c = new TSDRova18Control;
             c->SetControlType(18);
             m.AddController(c);
         },
         6144},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Model().Clear();
        FLayers.FreeAll();
        c.Make(Model());
        // Every pixel has blue 200, green 150, red 100 in TRGBBytes order, over three frames.
        AddLayer(4, 4, ptRGB, {3}, [](int32_t, int32_t, int32_t) { return TRGBBytes{200, 150, 100}; });
        // One lamp at (0,0) on every port, so each port carries data.
        for (TCom* p : Model().Coms())
            AddLamp(p, 0, 0);
        ASSERT_EQ(Write(), TSDResult::Written);
        const std::vector<uint8_t> b = ReadFileBytes(DataName());
        // Three frames give three records.
        ASSERT_EQ(b.size(), 3 * c.Record);
        if (std::string(c.Name) == "Rova18, 1 x 1024")
            for (int f = 0; f < 3; ++f) {
                // Red, green, blue of the lamp, then 1024 x 3 = 3072 bytes of lamp data and 3072
                // bytes of zero padding per record.
                EXPECT_EQ(Slice(b, size_t(f) * 6144, 3), Bytes({100, 150, 200}));
                EXPECT_EQ(Slice(b, size_t(f) * 6144 + 3072, 3072), Zeros(3072));
            }
    }
}

// The hand-made case: one 4 x 512 controller, lamps (0,0) and (1,0) on port
// 1, (0,1) on port 2, two frames of a 2 x 2 RGB layer, colour order GRB.
TEST_F(SDOutputTest, HandMadeRecordsByteForByte)
{
    TSDControl* c = AddSD(Model(), 3);
    // Colour order 2 is GRB, as the expected bytes below show.
    c->SetColorOrder(2);
    AddLamp(Port(Model(), 0), 0, 0);
    AddLamp(Port(Model(), 0), 1, 0);
    AddLamp(Port(Model(), 1), 0, 1);
    // Frame f, pixel (x, y): red 10 + f, green 20 + x, blue 30 + y.
    AddLayer(2, 2, ptRGB, {2}, [](int32_t f, int32_t x, int32_t y) {
        // TRGBBytes holds blue, green, red in that order.
        return TRGBBytes{uint8_t(30 + y), uint8_t(20 + x), uint8_t(10 + f)};
    });
    ASSERT_EQ(Write(), TSDResult::Written);

    std::vector<uint8_t> expect;
    for (int f = 0; f < 2; ++f) {
        // Unlit lamps and unused ports stay zero.
        std::vector<uint8_t> record(6144, 0);
        const uint8_t r = uint8_t(10 + f);
        const std::vector<uint8_t> port1 = {20, r, 30, 21, r, 30};  // G R B of (0,0), then of (1,0)
        const std::vector<uint8_t> port2 = {20, r, 31};             // G R B of (0,1)
        std::copy(port1.begin(), port1.end(), record.begin());
        // Port 2 starts at 512 x 3 = 1536 bytes into the record.
        std::copy(port2.begin(), port2.end(), record.begin() + 1536);
        expect.insert(expect.end(), record.begin(), record.end());
    }
    const std::vector<uint8_t> got = ReadFileBytes(DataName());
    // Two frames of 6144 bytes.
    ASSERT_EQ(got.size(), 12288u);
    EXPECT_EQ(got, expect);
}

TEST_F(SDOutputTest, MasterRecordsFollowTheSubControllers)
{
    // A master of two type-26 sub-controllers of eight ports each, for 16 ports, ports 0-7 on the
    // first sub and 8-15 on the second.
    TMasterControl* m = AddMaster(Model(), 25, 26, 2);
    ASSERT_EQ(Model().Coms().size(), 16u);
    AddLamp(Port(Model(), 0), 0, 0);  // first sub, first port
    AddLamp(Port(Model(), 8), 1, 0);  // second sub, first port
    // Pixel (0,0) is pure red and (1,0) pure green in blue-green-red TRGBBytes order.
    AddLayer(2, 1, ptRGB, {1}, [](int32_t, int32_t x, int32_t) {
        return x == 0 ? TRGBBytes{0, 0, 255} : TRGBBytes{0, 255, 0};
    });
    ASSERT_EQ(Write(), TSDResult::Written);
    const std::vector<uint8_t> b = ReadFileBytes(DataName());
    // The master's one record is all 16 ports of 1536 bytes, in sub-controller order.
    ASSERT_EQ(b.size(), 16u * 1536u);
    EXPECT_EQ(Slice(b, 0, 3), Bytes({255, 0, 0}));
    // The second sub's first port starts at 8 x 1536.
    EXPECT_EQ(Slice(b, 8 * 1536, 3), Bytes({0, 255, 0}));
    (void)m;
}

TEST_F(SDOutputTest, Rova25HeadCountsTheLongestLayer)
{
    // Two layers of different lengths; the output runs to the longer one.
    AddSD(Model(), 14);  // 8 ports of 512
    AddLayer(2, 2, ptRGB, {300});
    AddLayer(2, 2, ptRGB, {420});
    ASSERT_EQ(Write(false, true), TSDResult::Written);
    const std::vector<uint8_t> b = ReadFileBytes(DataName());
    // A 768-byte head, then 420 records of 8 ports x 1536 bytes.
    ASSERT_EQ(b.size(), 768u + 420u * 8u * 1536u);
    // Bytes 0-3 hold the frame count big-endian, 0x000001A4 = 420.
    EXPECT_EQ(Slice(b, 0, 6), Bytes({0x00, 0x00, 0x01, 0xA4, 0x00, 0x10}));
    EXPECT_EQ(Slice(b, 6, 762), Zeros(762));

    Model().Clear();
    FLayers.FreeAll();
    AddMaster(Model(), 25, 26, 2);
    AddLayer(2, 2, ptRGB, {2});
    ASSERT_EQ(Write(false, true), TSDResult::Written);
    // The master's head counts its two frames.
    EXPECT_EQ(Slice(ReadFileBytes(DataName()), 0, 6), Bytes({0, 0, 0, 2, 0x00, 0x20}));
}

// ------------------------------------------------------------------- gzip

TEST_F(SDOutputTest, GzipMembersUnpackToThePlainRecords)
{
    // Two controllers, lamps on port 0 of the first and port 5, the second's second port.
    for (int i = 0; i < 2; ++i)
        AddSD(Model(), 3);
    AddLamp(Port(Model(), 0), 1, 1);
    AddLamp(Port(Model(), 5), 2, 0);
    AddLayer(3, 2, ptRGB, {40}, [](int32_t f, int32_t x, int32_t y) {
        return TRGBBytes{uint8_t(f * 3), uint8_t(x * 50 + f), uint8_t(y * 90)};
    });
    // The plain, headed form, kept as the reference for the packed members.
    ASSERT_EQ(Write(false, true), TSDResult::Written);
    const std::vector<uint8_t> plain1 = ReadFileBytes(Dir() + "1/QDZ1.dat");
    const std::vector<uint8_t> plain2 = ReadFileBytes(Dir() + "2/QDZ1.dat");
    // A 768-byte head plus 40 records of 6144 bytes.
    ASSERT_EQ(plain1.size(), 768u + 40u * 6144u);
    fs::remove_all(Card());

    // The same output packed.
    ASSERT_EQ(Write(true, true), TSDResult::Written);
    for (auto [name, plain] : {std::pair{"1", &plain1}, std::pair{"2", &plain2}}) {
        const std::string zip = Dir() + name + "/QDZ1.zip";
        std::string out;
        // gzip -t checks the member's integrity, and zcat unpacks it into out.
        EXPECT_EQ(RunCommand("gzip -t '" + zip + "' 2>&1", out), 0) << out;
        EXPECT_EQ(RunCommand("zcat '" + zip + "'", out), 0);
        // The packed form never carries the head.
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), Slice(*plain, 768, plain->size()));
        const std::vector<uint8_t> z = ReadFileBytes(zip);
        // Gzip magic, deflate method and the FNAME flag, so a stored name follows the 10-byte
        // header.
        EXPECT_EQ(Slice(z, 0, 4), Bytes({0x1F, 0x8B, 0x08, 0x08}));
        // The modification time comes from the clock the fixture supplies, so repeated runs give
        // the same bytes.
        EXPECT_EQ(Slice(z, 4, 4), Bytes({0xDF, 0x59, 0x37, 0x5F}));  // the injected clock
        EXPECT_EQ(Slice(z, 8, 2), Bytes({0x00, 0x00}));              // XFL, OS
        // The stored name is the .dat name, zero-terminated, even though the file is .zip.
        const std::string stored(z.begin() + 10, z.begin() + 19);
        EXPECT_EQ(stored, std::string("QDZ1.dat\0", 9));
    }
}

TEST_F(SDOutputTest, GzipStoresTheNameInTheAnsiCodePage)
{
    AddSD(Model(), 3);
    AddLayer(2, 2, ptRGB, {1});
    ASSERT_EQ(Write(true, false, 0, 0, "灯光.dat"), TSDResult::Written);
    const std::vector<uint8_t> z = ReadFileBytes(Dir() + "灯光.zip");
    // Each Chinese character takes two bytes in the code page, ".dat" stays ASCII, and a zero ends
    // the name.
    EXPECT_EQ(Slice(z, 10, 9), Bytes({0xB5, 0xC6, 0xB9, 0xE2, '.', 'd', 'a', 't', 0}));
    // A character the code page lacks is one "?", however many bytes it takes.
    EXPECT_EQ(GzipStoredName("a\xF0\x9F\x98\x80.dat"), "a?.dat");
    EXPECT_EQ(GzipStoredName("光"), "\xB9\xE2");
}

TEST_F(SDOutputTest, OneAndManyWorkersGiveTheSameFiles)
{
    // Five type-5 controllers of four ports, 300 lamps per port spread over the 24 x 16 layer.
    for (int i = 0; i < 5; ++i) {
        TSDControl* c = AddSD(Model(), 5);  // 4 ports of 1024
        for (int p = 0; p < 4; ++p)
            for (int l = 0; l < 300; ++l)
                AddLamp(Port(Model(), i * 4 + p), (l + i) % 24, (l / 24 + p) % 16);
        (void)c;
    }
    // Two sections of 60 and 7 frames, so each controller writes two scene members.
    AddLayer(24, 16, ptRGB, {60, 7}, [](int32_t f, int32_t x, int32_t y) {
        return TRGBBytes{uint8_t(x * 7 + f), uint8_t(y * 13 ^ f), uint8_t((x * y + f * 5) & 0xFF)};
    });
    std::map<int32_t, std::map<std::string, std::vector<uint8_t>>> trees;
    // One worker and four workers write the same show packed; the files must agree byte for byte,
    // gzip times included.
    for (int32_t workers : {1, 4}) {
        fs::remove_all(Card());
        FEnv.Workers = workers;
        ASSERT_EQ(Write(true), TSDResult::Written);
        for (const std::string& f : Tree(Dir()))
            if (f.back() != '/')
                trees[workers][f] = ReadFileBytes(Dir() + f);
    }
    ASSERT_EQ(trees[1].size(), 15u);  // five folders of 1.zip, 2.zip, QDZ1.cfg
    EXPECT_EQ(trees[1], trees[4]);
}

// ----------------------------------------------------------------- tables

TEST_F(SDOutputTest, PortLimitsByLayerKindsAndChannelMode)
{
    // A port's lamp limit given the layers' pixel kinds and its channel mode.
    struct TCase {
        const char* Name;
        std::vector<TPixelRGBType> Layers;
        int32_t Capacity;
        uint8_t ChannelMode;
        int32_t Limit;
    };
    // The expected limits fit capacity x 3 / bytes per lamp, e.g. 512 x 3 / 4 = 384, and 170 x 3 /
    // 4 = 127.5 rounds half to even up to 128, while 166 x 3 / 4 = 124.5 rounds down to 124.
    const std::vector<TCase> cases = {
        {"RGBW at 512", {ptRGBW}, 512, 0, 384},
        {"RGBW, mode WY", {ptRGBW}, 512, 3, 1536},
        {"RGBW, mode RGB(3)", {ptRGBW}, 512, 1, 512},
        {"RGB + RGBW", {ptRGB, ptRGBW}, 512, 0, 219},
        {"RGBW at 170, half to even up", {ptRGBW}, 170, 0, 128},
        {"RGBW at 166, half to even down", {ptRGBW}, 166, 0, 124},
        {"RGB keeps the capacity", {ptRGB}, 512, 0, 512},
        {"no layers", {}, 300, 0, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FLayers.FreeAll();
        for (TPixelRGBType k : c.Layers)
            AddLayer(1, 1, k, {1});
        // A lone port with only capacity and channel mode set.
        TCom port;
        port.FCapacity = c.Capacity;
        port.FChannelMode = c.ChannelMode;
        EXPECT_EQ(PortPointLimit(port, ShowBytesPerLamp(&FLayers)), c.Limit);
    }
}

TEST_F(SDOutputTest, CapacityBoxOkEndsCancelGoesOn)
{
    AddSD(Model(), 3);
    AddLayer(8, 8, ptRGBW, {2});
    // 385 lamps on the second port of an RGBW show, one over its 384 limit.
    for (int i = 0; i < 385; ++i)  // one over 384 on the second port
        AddLamp(Port(Model(), 1), i % 8, (i / 8) % 8);

    // Ok on the warning refuses the output before the card is created.
    FPrompts.Answers = {TPromptAnswer::Ok};
    EXPECT_EQ(Write(), TSDResult::Refused);
    ASSERT_EQ(FPrompts.Shown.size(), 1u);
    EXPECT_EQ(FPrompts.Shown[0].Text, "第2个端口超过384点");
    EXPECT_EQ(FPrompts.Shown[0].Caption, "警告");
    EXPECT_EQ(FPrompts.Shown[0].Buttons, TPromptButtons::OkCancel);
    EXPECT_FALSE(fs::exists(Card()));

    // Cancel on the same warning goes on and writes; the new question is added to Shown, making
    // two.
    FPrompts.Answers = {TPromptAnswer::Cancel};
    EXPECT_EQ(Write(), TSDResult::Written);
    EXPECT_EQ(FPrompts.Shown.size(), 2u);
    EXPECT_TRUE(fs::exists(DataName()));
}

TEST_F(SDOutputTest, NoPortRefusesSilently)
{
    // No controller means no port, and a master with no sub-controllers adds none.
    AddLayer(2, 2, ptRGB, {1});
    EXPECT_EQ(Write(), TSDResult::Refused);
    AddMaster(Model(), 25, 26, 0);
    EXPECT_EQ(Write(), TSDResult::Refused);
    // A missing port refuses without asking.
    EXPECT_TRUE(FPrompts.Shown.empty());
    EXPECT_FALSE(fs::exists(Card()));
}

TEST_F(SDOutputTest, FadeRampsInTheBytes)
{
    // Frames, fade length and start passed to Write.
    struct TCase {
        int32_t Frames, Fade, Start;
        std::vector<uint8_t> Bytes;  // the white lamp's red byte per frame
    };
    // Levels 0, 51, 102, 153, 204, then 255 for frames 5-9, then down again;
    // the renderer scales a channel by level div 256, so level 255 on frame
    // 9, the first of the fade-out, leaves 254.
    const std::vector<TCase> cases = {
        {15, 10, 0, {0, 50, 101, 152, 203, 255, 255, 255, 255, 254, 203, 152, 101, 50, 0}},
        // Two frames with a fade: ramps of no length stay at full level.
        {2, 10, 0, {255, 254}},
        {3, 0, 0, {255, 255, 255}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frames);
        Model().Clear();
        FLayers.FreeAll();
        AddSD(Model(), 3);
        AddLamp(Port(Model(), 0), 0, 0);
        // All three channels are 255, so the first byte of each record is the lamp's first channel
        // whatever the order.
        AddLayer(1, 1, ptRGB, {c.Frames}, [](int32_t, int32_t, int32_t) { return TRGBBytes{255, 255, 255}; });
        ASSERT_EQ(Write(false, false, c.Fade, c.Start), TSDResult::Written);
        const std::vector<uint8_t> b = ReadFileBytes(DataName());
        ASSERT_EQ(b.size(), size_t(c.Frames) * 6144);
        std::vector<uint8_t> red;
        for (int f = 0; f < c.Frames; ++f)
            red.push_back(b[size_t(f) * 6144]);
        EXPECT_EQ(red, c.Bytes);
    }
}

// A show of no frame at all is refused (SDFailures); an empty scene beside
// one with frames keeps its place on the card as an empty file.
TEST_F(SDOutputTest, AnEmptySceneBesideOthersGivesEmptyFiles)
{
    // Type 14 with two scenes, the second of no frames.
    AddSD(Model(), 14);
    AddLayer(2, 2, ptRGB, {1, 0});
    ASSERT_EQ(Write(), TSDResult::Written);
    // The empty scene still has its file, with no bytes.
    EXPECT_EQ(fs::file_size(Dir() + "2.dat"), 0u);

    fs::remove_all(Card());
    ASSERT_EQ(Write(false, true), TSDResult::Written);
    // With a head, the empty scene's file is the 768-byte head alone, zero except byte 5.
    std::vector<uint8_t> head = Zeros(768);
    head[5] = 0x10;
    EXPECT_EQ(ReadFileBytes(Dir() + "2.dat"), head);

    fs::remove_all(Card());
    ASSERT_EQ(Write(true, true), TSDResult::Written);
    std::string out;
    EXPECT_EQ(RunCommand("gzip -t '" + Dir() + "2.zip' 2>&1", out), 0) << out;
    EXPECT_EQ(RunCommand("zcat '" + Dir() + "2.zip'", out), 0);
    // Packed, the empty scene is a valid gzip member that unpacks to nothing.
    EXPECT_TRUE(out.empty());
}

// A section that counts how often its frames are fetched.
class TCountingSection : public TSection {
public:
    // Reset before each write.
    int32_t Fetches = 0;
    TFrameData* GetFrame(int Index) override
    {
        ++Fetches;
        // Counts the fetch, then defers to TSection for the frame.
        return TSection::GetFrame(Index);
    }
};

TEST_F(SDOutputTest, EachLayerFrameIsFetchedOncePerFrameIndex)
{
    // Twelve type-3 controllers; the comma adds a controller first, then lamp i goes on its first
    // port, i x 4.
    for (int i = 0; i < 12; ++i)
        AddLamp(Port(Model(), (AddSD(Model(), 3), i * 4)), i % 4, 0);
    std::vector<TCountingSection*> counted;
    // Two 4 x 1 layers of one section each, five and six frames long.
    for (int l = 0; l < 2; ++l) {
        auto* layer = new TFrameDataLayer;
        layer->SetWidth(4);
        layer->SetHeight(1);
        auto* s = new TCountingSection;
        s->SetFrameSize(4, 1);
        // Owner is set by hand, since the section is built directly.
        s->Owner = layer;
        for (int f = 0; f < 5 + l; ++f)
            s->AddFrame(new TFrameData(1, 4));
        layer->AddSection(s);
        FLayers.AddLayer(layer);
        counted.push_back(s);
    }
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        fs::remove_all(Card());
        for (TCountingSection* s : counted)
            s->Fetches = 0;
        ASSERT_EQ(Write(compress), TSDResult::Written);
        // Six frame indexes (the shorter layer padded with its blank frame).
        EXPECT_EQ(counted[0]->Fetches, 5);
        EXPECT_EQ(counted[1]->Fetches, 6);
    }
}

// ----------------------------------------------------------------- names

TEST(SDOutputNames, FileNameFromTheSaveDialog)
{
    // A chosen save path and folder name, with the path expected or null for refusal.
    struct TCase {
        const char* Chosen;
        const char* Folder;
        const char* Expect;  // nullptr: refused
    };
    // The folder goes between the chosen folder and the file name, an empty folder becoming "QD".
    // A name lacking ".dat" in any case gets it, and a missing or extension-only name becomes
    // QDZ1.dat. Separators, "." and "..", and blank folder names are refused.
    const std::vector<TCase> cases = {
        {"/f/abc.dat", "QD", "/f/QD/abc.dat"},
        {"/f/abc.dat", "", "/f/QD/abc.dat"},
        {"/f/Show.DAT", "out", "/f/out/Show.DAT"},
        {"/f/show", "QD", "/f/QD/show.dat"},
        {"/f/a.b", "QD", "/f/QD/a.b.dat"},
        {"/f/", "QD", "/f/QD/QDZ1.dat"},
        {"/f/.DAT", "QD", "/f/QD/QDZ1.dat"},
        {"/f/x.dat", "../x", nullptr},
        {"/f/x.dat", "a/b", nullptr},
        {"/f/x.dat", "a\\b", nullptr},
        {"/f/x.dat", "..", nullptr},
        {"/f/x.dat", ".", nullptr},
        {"/f/x.dat", "   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Chosen) + " | " + c.Folder);
        std::string name, error;
        const bool ok = ComposeSDFileName(c.Chosen, c.Folder, name, error);
        if (c.Expect == nullptr) {
            EXPECT_FALSE(ok);
            // A refusal explains itself with an error message containing 无效.
            EXPECT_NE(error.find("无效"), std::string::npos);
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(name, c.Expect);
        }
    }
}

TEST(SDOutputNames, FoldersAndSceneFiles)
{
    // A single controller uses the base folder; otherwise index + 1 is padded to the digits of the
    // count, so 8 of 12 gives "09" and 99 of 120 gives "100".
    EXPECT_EQ(ControllerFolder("/d/", 0, 1), "/d/");
    EXPECT_EQ(ControllerFolder("/d/", 1, 2), "/d/2/");
    EXPECT_EQ(ControllerFolder("/d/", 8, 12), "/d/09/");
    EXPECT_EQ(ControllerFolder("/d/", 99, 120), "/d/100/");
    EXPECT_EQ(SceneFileName("/d/", "Show", 0, 1), "/d/Show.dat");
    // One scene keeps the chosen name; otherwise scene index + 1 names the file, so scene 2 of 3
    // is "3.dat".
    EXPECT_EQ(SceneFileName("/d/", "Show", 2, 3), "/d/3.dat");
}
