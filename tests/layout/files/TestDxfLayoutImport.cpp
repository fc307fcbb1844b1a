// Wired DXF drawings into the show document and the layout editor: the
// controllers built from the labels, the messages, the chains laid into new
// ports, the failures that must leave the layout alone, the export judged by
// ezdxf, and the merge of line files.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

#include "BoundedMemory.h"
#include "BoundedTime.h"
#include "FreshHome.h"
#include "LayoutConfigFixture.h"
#include "ScriptedPrompts.h"
#include "TestLineSupport.h"
#include "drawing/show/QxMovieUnit.h"
#include "drawing/dxf/dxfUnit.h"
#include "layout/files/DxfLayoutImport.h"
#include "layout/editor/LayoutEditHost.h"
#include "layout/files/LineFiles.h"
#include "layout/editor/LineModel.h"
#include "layout/files/LineModelFiles.h"
#include "platform/MessageStrings.h"
#include "platform/Settings.h"

using namespace glimora;
using namespace line_test;
namespace fs = std::filesystem;

namespace {

// Every fixture path is built under the dxf/layout folder of the directory the build passes in as
// GLIMORA_FIXTURES.
std::string Fixture(const char* Name) { return std::string(GLIMORA_FIXTURES) + "/dxf/layout/" + Name; }

// A show document wired to its own controller set. Wiring is declared before Movie, so it is built
// first and destroyed last, and Movie's raw pointer to it stays valid for Movie's whole life.
struct TShow {
    TLEDControlHelper Wiring;
    TQxMovie Movie;
    TShow() { Movie.FControllerSet = &Wiring; }
};

// Each call uses a fresh TDXF reader and options with only Family and HandOverChains set. The
// defaults are family 0 with the chains handed over, as the editor would get them.
TDxfLayoutResult Import(TShow& Show, const char* Name, int32_t Family = 0, bool HandOver = true)
{
    TDXF dxf;
    TDxfLayoutOptions o;
    o.Family = Family;
    o.HandOverChains = HandOver;
    return ImportDxfLayoutFile(dxf, Fixture(Name), Show.Movie, o);
}

// Collects the message texts in order so a failing expectation can print them.
std::vector<std::string> Texts(const TDxfLayoutResult& R)
{
    std::vector<std::string> t;
    for (const auto& m : R.Messages)
        t.push_back(m.Text);
    return t;
}

// Lamp count of each port, in the order of the list; tests compare it against whole expected
// vectors.
std::vector<int> Counts(const TComList& Ports)
{
    std::vector<int> n;
    for (const TCom* p : Ports)
        n.push_back(p->Count());
    return n;
}

// The configured capacity of each port. It is kept apart from Counts because a port may be sized
// 1024 and still hold fewer lamps, or none.
std::vector<int32_t> Capacities(const TComList& Ports)
{
    std::vector<int32_t> n;
    for (const TCom* p : Ports)
        n.push_back(p->FCapacity);
    return n;
}

// Reads until fread returns zero, without telling end of stream from an error. The caller judges
// success from pclose's status instead.
std::string ReadAll(FILE* Pipe)
{
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, Pipe)) > 0;)
        out.append(buf, n);
    return out;
}

// A layout editor as the advanced window keeps it: set up, with a show.
struct TEditor {
    TFreshHome Home;
    TScriptedPrompts Prompts;
    TLineModel Line;
    TQxMovie Movie;  // clears the model when it goes, so it goes first
    TEditor()
    {
        // Setup runs before the model's pointer is taken. The show's controller set is then the
        // line's own model, so whatever an import builds lands straight in the editor.
        Line.Setup();
        Line.FMovie = &Movie;
        Movie.FControllerSet = Line.FModel.get();
    }
    // A layout with one point, and one undo step behind it.
    void Edited()
    {
        // A 6 by 4 layout. Later tests check that this width and the single controller and undo
        // step survive a refused load or merge.
        Line.SetLayoutSize(6, 4, true);
        Line.PushUndo();
        Fill(Line.FCurrentPort, 2, 1, 1);
    }
};

}  // namespace

// ------------------------------------------------------------ lamp points

TEST(DxfLayoutImport, LampPointRoundsHalfToEvenAndFollowsTheAlignment)
{
    struct TCase {
        float X, Y;
        int32_t CellX, CellY;
    };
    // Ties go to the even cell: 0.5 gives 0, 1.5 and 2.5 give 2, 3.5 gives 4, and -0.5 gives 0.
    // Values off the half round normally, so 2.4 gives 2 and 2.6 gives 3.
    for (const TCase& c : {TCase{0.5f, 1.5f, 0, 2}, TCase{2.5f, 3.5f, 2, 4}, TCase{2.4f, 2.6f, 2, 3},
                           TCase{-0.5f, 7.0f, 0, 7}}) {
        for (bool alignOff : {false, true}) {
            auto p = MakeLampPoint(TFloatPoint{c.X, c.Y}, alignOff);
            EXPECT_EQ(p->FCellX, c.CellX) << c.X;
            EXPECT_EQ(p->FCellY, c.CellY) << c.Y;
            EXPECT_EQ(p->FExactX, c.X);
            EXPECT_EQ(p->FExactY, c.Y);
            // Aligned, the display position follows the cell: X 2.5 gives cell 2 and (2 + 1) * 10
            // = 30. With the alignment off it follows the exact value: (2.5 + 1) * 10 = 35.
            EXPECT_FLOAT_EQ(p->FDisplayX, alignOff ? (c.X + 1) * 10 : float(c.CellX + 1) * 10);
            EXPECT_FLOAT_EQ(p->FDisplayY, alignOff ? (c.Y + 1) * 10 : float(c.CellY + 1) * 10);
        }
    }
}

TEST(DxfLayoutImport, NextChainsFit512LooksAtFourChains)
{
    // Only the chain sizes matter to NextChainsFit512, so every point sits at the origin.
    auto chains = [](std::initializer_list<size_t> Sizes) {
        TFloatPointLists c;
        for (size_t n : Sizes)
            c.emplace_back(n, TFloatPoint{0, 0});
        return c;
    };
    // The window is four chains starting at the given index. From 0 it holds four chains of 512,
    // which fit. From 1 it takes in the 513 and fails.
    EXPECT_TRUE(NextChainsFit512(chains({512, 512, 512, 512, 513}), 0));
    EXPECT_FALSE(NextChainsFit512(chains({512, 512, 512, 512, 513}), 1));
    EXPECT_FALSE(NextChainsFit512(chains({1, 513}), 0));
    // A window shorter than four, or empty past the end as in the next case, holds nothing over
    // 512 and passes.
    EXPECT_TRUE(NextChainsFit512(chains({513, 1}), 1));
    EXPECT_TRUE(NextChainsFit512(chains({513}), 1));
}

// ------------------------------------------------------------ controllers

TEST(DxfLayoutImport, StandAloneControllersTakeTheChainsInLabelOrder)
{
    TFreshHome home;
    TShow show;
    TDxfLayoutResult r = Import(show, "layout_standalone.dxf");
    // The first message is printed only when one exists, so the index cannot run past an empty
    // list.
    ASSERT_TRUE(r.Read) << (r.Messages.empty() ? "" : r.Messages[0].Text);
    // gtest evaluates the streamed text only when the expectation fails, that is when Messages is
    // non-empty, so Texts(r)[0] is in range.
    EXPECT_TRUE(r.Messages.empty()) << Texts(r)[0];
    EXPECT_EQ(r.PortPixels, 1024);
    ASSERT_EQ(show.Wiring.ControllerCount(), 2);
    for (int i = 0; i < 2; ++i) {
        TLEDControl* c = show.Wiring.Controllers(i);
        ASSERT_NE(dynamic_cast<TSDControl*>(c), nullptr);
        EXPECT_EQ(c->FName, i == 0 ? "C1" : "C2");
        EXPECT_EQ(c->FControlType, 5);  // four ports of 1024
        EXPECT_EQ(Capacities(*c->GetComs()), (std::vector<int32_t>{1024, 1024, 1024, 1024}));
    }
    // C1 holds chains of 5 and 4 and C2 one of 3. That makes 12 lamps and 3 wires, as the play
    // data below confirms.
    EXPECT_EQ(Counts(*show.Wiring.Controllers(0)->GetComs()), (std::vector<int>{5, 4, 0, 0}));
    EXPECT_EQ(Counts(*show.Wiring.Controllers(1)->GetComs()), (std::vector<int>{3, 0, 0, 0}));
    // Port names are the SPortInfo text followed by the one-based port number.
    EXPECT_EQ(show.Wiring.Controllers(0)->GetComs()->at(1)->FName, LangStr(SPortInfo) + "2");
    // The first lamp of every port is the one next to its label.
    const TLnfData* first = show.Wiring.Controllers(0)->GetComs()->at(0)->Lamps(0);
    const TLnfData* last = show.Wiring.Controllers(0)->GetComs()->at(0)->Lamps(4);
    EXPECT_EQ(last->FCellY, first->FCellY);
    EXPECT_EQ(std::abs(last->FCellX - first->FCellX), 4);

    const TPlayData& play = show.Movie.PlayData();
    EXPECT_EQ(play.FPoints.size(), 12u);
    EXPECT_EQ(play.FLines.size(), 3u);
    EXPECT_EQ(play.FLabels, (std::vector<std::string>{"1-p1", "1-p2", "2-p1"}));  // as the reader spells them
    EXPECT_EQ(play.FCols, 5);
    EXPECT_EQ(play.FRows, 3);
    EXPECT_EQ(show.Wiring.FGridWidth, 5);
    EXPECT_EQ(show.Wiring.FGridHeight, 3);
    EXPECT_EQ(show.Wiring.FOriginalWidth, 5);
    // The grid size and the horizontal spacing go from the play data into the controller set
    // unchanged.
    EXPECT_EQ(show.Wiring.FHorzSpacing, play.FCellWidth);
    EXPECT_EQ(show.Movie.FWireChains, nullptr);  // labels built the controllers
}

TEST(DxfLayoutImport, MastersOfBothFamilies)
{
    TFreshHome home;
    struct TCase {
        int32_t Family;
        uint8_t MasterType;
        std::vector<std::string> Subs;
        uint8_t SubType;  // of the sub-controllers that take chains
    };
    // Families 0 and 2 both build a master of type 8 with four sub-controllers named "0" to "3".
    // Family 6 builds a type-25 master with subs "1" to "3" only.
    for (const TCase& c : {TCase{0, 8, {"0", "1", "2", "3"}, 11}, TCase{2, 8, {"0", "1", "2", "3"}, 11},
                           TCase{6, 25, {"1", "2", "3"}, 26}}) {
        TShow show;
        TDxfLayoutResult r = Import(show, "layout_master.dxf", c.Family);
        ASSERT_TRUE(r.Read);
        EXPECT_TRUE(r.Messages.empty());
        // A requested family 0 comes back as 2, the family the drawing's master belongs to.
        EXPECT_EQ(r.Family, c.Family == 6 ? 6 : 2);
        EXPECT_EQ(r.PortPixels, 512);
        ASSERT_EQ(show.Wiring.ControllerCount(), 1);
        auto* m = dynamic_cast<TMasterControl*>(show.Wiring.Controllers(0));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->FName, "C1");
        EXPECT_EQ(m->FControlType, c.MasterType);
        EXPECT_EQ(m->FRova25, c.Family != 6);
        ASSERT_EQ(m->SubCount(), int32_t(c.Subs.size()));
        for (int32_t i = 0; i < m->SubCount(); ++i)
            EXPECT_EQ(m->Subs(i)->FName, c.Subs[size_t(i)]);
        // The capacities of sub "0", the head, are checked only where the family has one.
        if (c.Family != 6) {
            EXPECT_EQ(Capacities(*m->Subs(0)->GetComs()), (std::vector<int32_t>{512, 512, 512, 512}));
        }
        // Sub-controller s, port p holds 2 + (s + p) mod 3 lamps.
        for (int32_t s = 1; s <= 3; ++s) {
            // Where family 6 has no head, sub-controller s sits at index s - 1; elsewhere the head
            // takes index 0 and s stays at s.
            TSDFenControl* sub = m->Subs(c.Family == 6 ? s - 1 : s);
            EXPECT_EQ(sub->FControlType, c.SubType);
            for (int32_t p = 1; p <= 4; ++p)
                EXPECT_EQ(sub->GetComs()->at(size_t(p - 1))->Count(), 2 + (s + p) % 3) << s << "-" << p;
        }
    }
}

TEST(DxfLayoutImport, ALongChainMakesEveryPort1024)
{
    TFreshHome home;
    TShow show;
    // One chain of 600 lamps, more than a 512 port takes, raises the port size of the whole import
    // to 1024.
    TDxfLayoutResult r = Import(show, "layout_long_chain.dxf", 2);
    ASSERT_TRUE(r.Read);
    EXPECT_EQ(r.PortPixels, 1024);
    auto* m = dynamic_cast<TMasterControl*>(show.Wiring.Controllers(0));
    ASSERT_NE(m, nullptr);
    // The head in front, then sub-controller 1 of 1024-lamp ports with both chains.
    ASSERT_EQ(m->SubCount(), 2);
    // The head keeps 512-lamp ports and stays empty. Sub 1 takes both chains, 600 and 3, in its
    // first two ports.
    EXPECT_EQ(Capacities(*m->Subs(0)->GetComs()), (std::vector<int32_t>{512, 512, 512, 512}));
    EXPECT_EQ(Counts(*m->Subs(0)->GetComs()), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Capacities(*m->Subs(1)->GetComs()), (std::vector<int32_t>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(Counts(*m->Subs(1)->GetComs()), (std::vector<int>{600, 3, 0, 0}));
}

TEST(DxfLayoutImport, APortBeyondEightWarnsAndTheOtherLabelsKeepTheirChains)
{
    TFreshHome home;
    TShow show;
    // A label naming port 9 raises a single message with no icon. The import still succeeds, and
    // the chains of the other labels are placed.
    TDxfLayoutResult r = Import(show, "layout_port9.dxf");
    ASSERT_TRUE(r.Read);
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0].Text, LangStr(SSingleControlPortCount));
    EXPECT_EQ(r.Messages[0].Icon, TPromptIcon::None);
    ASSERT_EQ(show.Wiring.ControllerCount(), 2);
    // Each of the two controllers has eight ports, and each holds its one chain in the first port.
    EXPECT_EQ(Counts(*show.Wiring.Controllers(0)->GetComs()), (std::vector<int>{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Counts(*show.Wiring.Controllers(1)->GetComs()), (std::vector<int>{5, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(DxfLayoutImport, WithoutLabelsTheChainsAreHandedOver)
{
    TFreshHome home;
    // Either way the drawing's 15 lamps reach the play data and no controller is built. Only the
    // option decides whether the chains are kept for later placing.
    for (bool handOver : {true, false}) {
        TShow show;
        TDxfLayoutResult r = Import(show, "layout_nolabel.dxf", 0, handOver);
        ASSERT_TRUE(r.Read);
        ASSERT_EQ(r.Messages.size(), 1u);
        EXPECT_EQ(r.Messages[0].Text, LangStr(SNotControlPort));
        EXPECT_EQ(show.Wiring.ControllerCount(), 0);
        EXPECT_EQ(show.Movie.PlayData().FPoints.size(), 15u);
        if (!handOver) {
            EXPECT_EQ(show.Movie.FWireChains, nullptr);
            continue;
        }
        ASSERT_NE(show.Movie.FWireChains, nullptr);
        std::vector<size_t> sizes;
        for (const auto& c : *show.Movie.FWireChains)
            sizes.push_back(c.size());
        // The order of the handed-over chains is not part of the contract, so the sizes are
        // compared sorted; 4 + 5 + 6 gives the 15 lamps.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<size_t>{4, 5, 6}));
    }
}

TEST(DxfLayoutImport, AFileThatIsNoDrawingFailsWithItsErrorAndLeavesNothing)
{
    TFreshHome home;
    const std::string junk = home.Dir() + "/junk.dxf";
    std::ofstream(junk) << "this is not\na drawing\n";
    for (const std::string& file : {junk, home.Dir() + "/missing.dxf"}) {
        TShow show;
        // The show starts with a controller and a point, so the test can see that a failed import
        // clears them rather than leaving a partial or an earlier layout.
        auto old = std::make_unique<TSDControl>();
        old->SetControlType(5);
        show.Wiring.AddController(old.release());
        show.Movie.PlayData().FPoints.push_back({1, 1});
        TDXF dxf;
        TDxfLayoutResult r = ImportDxfLayoutFile(dxf, file, show.Movie, {});
        EXPECT_FALSE(r.Read);
        ASSERT_EQ(r.Messages.size(), 1u);
        EXPECT_FALSE(r.Messages[0].Text.empty());
        // Both the unreadable text and the missing file end in the same state: one non-empty
        // message, no controllers and no points.
        EXPECT_EQ(show.Wiring.ControllerCount(), 0);
        EXPECT_TRUE(show.Movie.PlayData().FPoints.empty());
    }
}

TEST(DxfLayoutImport, AFifoPickedAsADrawingIsRefusedAtOnceSayingWhy)
{
    TFreshHome home;
    const std::string fifo = home.Dir() + "/drawing.dxf";
    // A named pipe at a drawing's path. Opening it for reading would block until a writer
    // appeared, which is why the import must refuse it by its file type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TShow show;
    TDXF dxf;
    test::TFifoWatch watch(fifo, 10);
    TDxfLayoutResult r = ImportDxfLayoutFile(dxf, fifo, show.Movie, {});
    // By the failure text, Fired reports that the import waited on the pipe instead of refusing
    // it.
    EXPECT_FALSE(watch.Fired()) << "the drawing was waited on";
    EXPECT_FALSE(r.Read);
    ASSERT_EQ(r.Messages.size(), 1u);
    // The message is the open-failure text filled with the path and the not-a-regular-file reason.
    EXPECT_EQ(r.Messages[0].Text, Format(LangStr(SCannotOpenFile), {fifo, LangStr(SErrNotRegularFile)}));
}

// A link to a process's pseudo-file is no drawing the system can size: it
// is refused saying so in the user's words, not a stream's English.
TEST(DxfLayoutImport, APseudoFileBehindALinkIsRefusedInTheUsersWords)
{
    TFreshHome home;
    const std::string link = home.Dir() + "/status.dxf";
    // The link's target is a pseudo-file that stat reports as regular but whose size does not
    // match its content.
    ASSERT_EQ(::symlink("/proc/self/status", link.c_str()), 0);
    TShow show;
    TDXF dxf;
    TDxfLayoutResult r = ImportDxfLayoutFile(dxf, link, show.Movie, {});
    EXPECT_FALSE(r.Read);
    ASSERT_EQ(r.Messages.size(), 1u);
    // Unlike the fifo, this is reported with the read-failure text, with the same
    // not-a-regular-file reason.
    EXPECT_EQ(r.Messages[0].Text, Format(LangStr(SCannotReadFile), {link, LangStr(SErrNotRegularFile)}));
}

// Circles of radius 2 with a label "1-P1" left of the first, in plain DXF text.
std::string LampsDrawing(std::initializer_list<std::pair<double, double>> Lamps)
{
    std::ostringstream s;
    // With 17 significant digits a double such as 1e-7 is written exactly, so the coordinates read
    // back are the ones given.
    s.precision(17);
    s << "0\nSECTION\n2\nENTITIES\n";
    // DXF group codes: 0 opens an entity, 8 is its layer, 10 and 20 are X and Y, 40 is the radius.
    // In the closing TEXT entity, 40 is the text height and 1 is its string.
    for (const auto& [x, y] : Lamps)
        s << "0\nCIRCLE\n8\n0\n10\n" << x << "\n20\n" << y << "\n40\n2\n";
    s << "0\nTEXT\n8\n0\n10\n-8\n20\n0\n40\n2.5\n1\n1-P1\n0\nENDSEC\n0\nEOF\n";
    return s.str();
}

TEST(DxfLayoutImport, ASingleLampGetsAGridCell)
{
    TFreshHome home;
    TShow show;
    TDXF dxf;
    TDxfLayoutResult r = ImportDxfLayoutText(dxf, LampsDrawing({{5, 5}}), show.Movie, {});
    ASSERT_TRUE(r.Read);
    // A single lamp still gives a 1 by 1 grid, not an empty one.
    EXPECT_EQ(show.Movie.PlayData().FCols, 1);
    EXPECT_EQ(show.Movie.PlayData().FRows, 1);
    EXPECT_EQ(show.Wiring.FGridWidth, 1);
    EXPECT_EQ(show.Wiring.FGridHeight, 1);
}

TEST(DxfLayoutImport, AnErrorAfterReadingFailsTheImportWithItsText)
{
    // Two lamps a hair apart and one far away: no grid of that spacing fits.
    TFreshHome home;
    TShow show;
    TDXF dxf;
    TDxfLayoutOptions o;
    // Both options are set so the two points 1e-7 apart survive as distinct circles; as the
    // comment above says, no grid of their spacing then fits the lamp at 1000.
    o.KeepDuplicatePoints = true;
    o.MinCircleDistance = true;
    TDxfLayoutResult r =
        ImportDxfLayoutText(dxf, LampsDrawing({{0, 0}, {1e-7, 0}, {1000, 0}}), show.Movie, o);
    // The failure comes after the file was read. The last message carries its text, and nothing is
    // left in the show.
    EXPECT_FALSE(r.Read);
    ASSERT_FALSE(r.Messages.empty());
    EXPECT_FALSE(r.Messages.back().Text.empty());
    EXPECT_EQ(show.Wiring.ControllerCount(), 0);
    EXPECT_TRUE(show.Movie.PlayData().FPoints.empty());
}

TEST(DxfLayoutImport, MessagesAreShownUnderTheWarningCaption)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    TShow show;
    TDXF dxf;
    // Unlike ImportDxfLayoutFile, RunDxfLayoutImport also shows the messages through the prompts.
    TDxfLayoutResult r = RunDxfLayoutImport(dxf, Fixture("layout_port9.dxf"), show.Movie, {});
    ASSERT_TRUE(r.Read);
    ASSERT_EQ(prompts.Shown.size(), 1u);
    EXPECT_EQ(prompts.Shown[0].Caption, LangStr(SWarning));
    EXPECT_EQ(prompts.Shown[0].Text, LangStr(SSingleControlPortCount));
}

// ------------------------------------------------------- the layout editor

TEST(LayoutImport, ADrawingBecomesTheLayoutWhateverTheCaseOfItsName)
{
    TEditor e;
    e.Edited();
    const std::string upper = e.Home.Dir() + "/a.DXF";
    // The copy's extension is upper case, and it is still taken as a drawing.
    fs::copy_file(Fixture("layout_standalone.dxf"), upper);
    ASSERT_TRUE(e.Line.LoadLayoutFile(upper));
    EXPECT_TRUE(e.Prompts.Shown.empty());
    ASSERT_EQ(e.Line.FModel->ControllerCount(), 2);
    // Coms lists the ports of all controllers in turn: C1's four (5, 4, 0, 0), then C2's four (3,
    // 0, 0, 0).
    EXPECT_EQ(Counts(e.Line.FModel->Coms()), (std::vector<int>{5, 4, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(e.Line.FLayoutWidth, 5);
    EXPECT_EQ(e.Line.FLayoutHeight, 3);
    // Replacing the layout drops the undo step Edited pushed.
    EXPECT_TRUE(e.Line.FUndoList.empty());
    EXPECT_EQ(e.Movie.PlayData().FPoints.size(), 12u);
    EXPECT_EQ(e.Line.FTree.size(), 2u);
}

TEST(LayoutImport, ExchangeAndConfigurationFilesBecomeTheLayout)
{
    TEditor e;
    e.Edited();
    TLEDControlHelper source;
    auto c = std::make_unique<TSDControl>();
    c->SetControlType(5);
    // One controller of type 5 with a fill on its second port, and a 9 by 7 grid. Saved as an
    // exchange file, this gives the 3 points the case table expects.
    Fill(c->GetComs()->at(1), 3, 2, 4);
    source.AddController(c.release());
    source.SetGridSize(9, 7, false);
    const std::string scu = e.Home.Dir() + "/layout.scu";
    SaveScuFile(source, scu);
    const std::string cfg = WriteLayoutConfigFile(e.Home.Dir() + "/layout.cfg", 12, 8);
    struct TCase {
        std::string File;
        int32_t Width, Height, Points;
    };
    for (const TCase& t : {TCase{scu, 9, 7, 3}, TCase{cfg, 12, 8, 2}}) {
        // A fresh undo step before each load shows that each load on its own empties the undo
        // list.
        e.Line.PushUndo();
        ASSERT_TRUE(e.Line.LoadLayoutFile(t.File)) << t.File;
        EXPECT_TRUE(e.Prompts.Shown.empty());
        EXPECT_EQ(e.Line.FLayoutWidth, t.Width);
        EXPECT_EQ(e.Line.FLayoutHeight, t.Height);
        EXPECT_EQ(e.Line.FModel->PointCount(), t.Points);
        EXPECT_TRUE(e.Line.FUndoList.empty());
    }
}

TEST(LayoutImport, TheDialogPicksTheFileAndAProjectGoesToTheHost)
{
    struct THost : TLayoutEditHost {
        std::vector<std::string> Projects;
        // Records each project handed to the host and claims success, so the test can see that a
        // .ZUR name goes here and not into the layout.
        bool OpenProject(const std::string& FileName) override
        {
            Projects.push_back(FileName);
            return true;
        }
    } host;
    TEditor e;
    e.Line.FHost = &host;
    // A null answer is a cancelled dialog, after which ImportDxf returns false.
    e.Prompts.FileAnswers.push_back(std::nullopt);
    EXPECT_FALSE(e.Line.ImportDxf());
    ASSERT_EQ(e.Prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(e.Prompts.FileDialogs[0].Filter, "布局文件|*.dxf;*.scu;*.cfg|dxf文件(*.dxf)|*.dxf|scu文件|*.scu|cfg文件|*.cfg");
    EXPECT_EQ(e.Prompts.FileDialogs[0].DefaultExt, "dxf");

    e.Prompts.FileAnswers.push_back(std::vector<std::string>{Fixture("layout_master.dxf")});
    EXPECT_TRUE(e.Line.ImportDxf());
    EXPECT_EQ(e.Line.FLastImportFile, Fixture("layout_master.dxf"));
    // The editor's family comes from the master the drawing built, which was 2 in the master test
    // above.
    EXPECT_EQ(e.Line.FFamily, 2);  // from the master the drawing built
    EXPECT_EQ(e.Line.FModel->PointCount(), 36);

    // The model keeps its 36 points: a project name changes nothing in the layout.
    EXPECT_TRUE(e.Line.LoadLayoutFile("/shows/Evening.ZUR"));
    EXPECT_EQ(host.Projects, (std::vector<std::string>{"/shows/Evening.ZUR"}));
    EXPECT_EQ(e.Line.FModel->PointCount(), 36);
    e.Line.FHost = nullptr;
}

TEST(LayoutImport, AFailedImportOrAnUnknownNameLeavesLayoutAndUndoAlone)
{
    TEditor e;
    e.Edited();
    const std::string junk = e.Home.Dir() + "/junk.dxf";
    // Starts like a drawing, but a coordinate is not a number, so the read fails partway.
    std::ofstream(junk) << "0\nSECTION\n2\nENTITIES\n0\nCIRCLE\n10\nnot a number\n";
    const std::string garbage = e.Home.Dir() + "/garbage.cfg";
    std::ofstream(garbage) << std::string(9000, 'x');
    const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
    const size_t undo = e.Line.FUndoList.size();
    struct TCase {
        std::string File;
        bool Message;
    };
    // The first three cases are refused with a warning; an unknown extension is refused without
    // any message.
    for (const TCase& c : {TCase{junk, true}, TCase{garbage, true}, TCase{e.Home.Dir() + "/none.dxf", true},
                           TCase{e.Home.Dir() + "/layout.txt", false}}) {
        e.Prompts.Shown.clear();
        EXPECT_FALSE(e.Line.LoadLayoutFile(c.File)) << c.File;
        EXPECT_EQ(!e.Prompts.Shown.empty(), c.Message) << c.File;
        for (const auto& shown : e.Prompts.Shown)
            EXPECT_EQ(shown.Caption, LangStr(SWarning));
        // The model's serialized bytes, its undo depth and its width must all be exactly as before
        // the failed load.
        EXPECT_EQ(ModelBytes(*e.Line.FModel), before) << c.File;
        EXPECT_EQ(e.Line.FUndoList.size(), undo);
        EXPECT_EQ(e.Line.FLayoutWidth, 6);
    }
}

TEST(LayoutImport, HandedOverChainsGoIntoTheFirstNewController)
{
    TEditor e;
    // Without labels the editor places the handed-over chains itself and still shows the import's
    // no-port message.
    ASSERT_TRUE(e.Line.LoadLayoutFile(Fixture("layout_nolabel.dxf")));
    ASSERT_EQ(e.Prompts.Shown.size(), 1u);
    EXPECT_EQ(e.Prompts.Shown[0].Text, LangStr(SNotControlPort));
    ASSERT_EQ(e.Line.FModel->ControllerCount(), 1);
    std::vector<int> counts = Counts(e.Line.FModel->Coms());
    ASSERT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts[3], 0);
    // The first new controller has four ports; the three chains fill the first three in an order
    // the test does not fix, and the fourth stays empty.
    std::sort(counts.begin(), counts.begin() + 3);
    EXPECT_EQ(counts, (std::vector<int>{4, 5, 6, 0}));
    EXPECT_EQ(e.Line.FModel->PointCount(), 15);
}

TEST(LayoutImport, ChainPlacementByFamilyAndLength)
{
    struct TCase {
        int32_t Family;
        int32_t PointMode;
        std::vector<size_t> Chains;
        const char* Refusal;  // nil: placed
    };
    // Point mode 1 allows ports of 1024 and mode 0 ports of 512. A chain longer than the mode
    // allows is refused with a warning and no controller.
    const TCase cases[] = {
        {0, 1, {1024}, nullptr},
        {0, 1, {1025}, "端口点数大于1024"},
        {2, 0, {513}, "端口点数大于512"},
        {2, 1, {513}, nullptr},
        {0, 1, {300, 800, 200}, nullptr},
        // No new controller of this family has a port of 600: refused, not endless.
        {0, 0, {600}, "端口点数大于512"},
    };
    for (const TCase& c : cases) {
        TEditor e;
        e.Line.FFamily = c.Family;
        e.Line.SetPortPointMode(c.PointMode);
        TFloatPointLists chains;
        for (size_t k = 0; k < c.Chains.size(); ++k) {
            chains.emplace_back();
            // Point i of chain k sits at column i % 64, row 20k + i / 64. No chain here needs more
            // than 17 rows, so the first lamp's row, 20k, names the chain a port holds.
            for (size_t i = 0; i < c.Chains[k]; ++i)
                chains.back().push_back(TFloatPoint{float(i % 64), float(k * 20 + i / 64)});
        }
        e.Line.PlaceDxfChains(chains);
        if (c.Refusal != nullptr) {
            ASSERT_EQ(e.Prompts.Shown.size(), 1u) << c.Chains[0];
            EXPECT_EQ(e.Prompts.Shown[0].Text, c.Refusal);
            EXPECT_EQ(e.Prompts.Shown[0].Caption, LangStr(SWarning));
            EXPECT_EQ(e.Line.FModel->ControllerCount(), 0);
            continue;
        }
        EXPECT_TRUE(e.Prompts.Shown.empty());
        const TComList& ports = e.Line.FModel->Coms();
        size_t placed = 0;
        // Empty ports are skipped and the filled ones matched to the chains in order; the first
        // lamp's row checks that each chain kept its order and was not reversed.
        for (size_t p = 0; p < ports.size() && placed < c.Chains.size(); ++p) {
            if (ports[p]->Count() == 0)
                continue;
            EXPECT_EQ(size_t(ports[p]->Count()), c.Chains[placed]);
            EXPECT_EQ(ports[p]->Lamps(0)->FCellY, int32_t(placed * 20));
            ++placed;
        }
        EXPECT_EQ(placed, c.Chains.size());
        if (c.Family == 2) {
            // The first port that can hold the chain, past the four-port head.
            auto it = std::find_if(ports.begin(), ports.end(), [](const TCom* p) { return p->FCapacity >= 513; });
            ASSERT_NE(it, ports.end());
            EXPECT_EQ((*it)->Count(), 513);
        } else {
            // Chains in order in the first ports of the first new controller.
            for (size_t k = 0; k < c.Chains.size(); ++k)
                EXPECT_EQ(size_t(ports[k]->Count()), c.Chains[k]);
            EXPECT_EQ(e.Line.FModel->ControllerCount(), 1);
        }
    }
}

// ------------------------------------------------------------------ merge


TEST(LayoutMerge, SideBySideAndOneBelowTheOther)
{
    for (bool horizontal : {true, false}) {
        TEditor e;
        // Two 20 by 10 configuration files merged into an empty editor.
        const std::string a = WriteLayoutConfigFile(e.Home.Dir() + "/a.cfg", 20, 10);
        const std::string b = WriteLayoutConfigFile(e.Home.Dir() + "/b.cfg", 20, 10);
        e.Line.MergeLayoutFiles({a, b}, horizontal);
        EXPECT_TRUE(e.Prompts.Shown.empty());
        // Side by side the layout is 42 wide and the second file starts at column 21. Below each
        // other it is 22 high and the second file starts at row 11.
        EXPECT_EQ(e.Line.FLayoutWidth, horizontal ? 42 : 20);
        EXPECT_EQ(e.Line.FLayoutHeight, horizontal ? 10 : 22);
        ASSERT_EQ(e.Line.FModel->ControllerCount(), 2);
        const TLnfData* second = e.Line.FModel->Controllers(1)->GetComs()->front()->Lamps(0);
        EXPECT_EQ(second->FCellX, horizontal ? 21 : 0);
        EXPECT_EQ(second->FCellY, horizontal ? 0 : 11);
        EXPECT_EQ(second->FExactX, horizontal ? 21.0f : 0.0f);
        // The merged lamps keep the aligned display position, (cell + 1) * 10.
        EXPECT_FLOAT_EQ(second->FDisplayX, float(second->FCellX + 1) * 10);
        // The merge stays undoable: the snapshot taken before it survives.
        ASSERT_EQ(e.Line.FUndoList.size(), 1u);
        e.Line.ActionUndoExecute();
        EXPECT_EQ(e.Line.FModel->ControllerCount(), 0);
    }
}

// A file that cannot be merged is refused with one message that names it
// once and says why, in the user's language; nothing merges.
TEST(LayoutMerge, AFileThatCannotBeReadIsSaidOnceWithItsReasonAndNothingMerges)
{
    struct TRow {
        const char* Name;
        std::string File;
        std::string Content;  // none: the file is not there
        std::function<std::string(const std::string&)> Said;
    };
    // Damaged or foreign files all get one combined message naming the path and the kinds of file
    // a merge accepts.
    const auto refused = [](const std::string& File) {
        return "无法合并“" + File + "”：合并只接受DXF图纸和CFG布局文件，这个文件不是其中一种或已损坏";
    };
    const std::vector<TRow> rows = {
        {"a damaged configuration", "bad.cfg", "qdl", refused},
        {"a text file", "notes.txt", "Hello\n", refused},
        {"a file that is not there", "gone.cfg", "",
         [](const std::string& File) { return "无法打开文件“" + File + "”。文件或文件夹不存在"; }},
        {"a drawing that is not one", "broken.dxf", "0\nSECTION\n2\nENTITIES\n",
         [](const std::string& File) {
             // What the DXF import says about it.
             TShow show;
             TDXF dxf;
             const TDxfLayoutResult r = ImportDxfLayoutFile(dxf, File, show.Movie, {});
             return r.Messages.size() == 1 ? r.Messages[0].Text : std::string("several messages");
         }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TEditor e;
        e.Edited();
        const std::string a = WriteLayoutConfigFile(e.Home.Dir() + "/a.cfg", 20, 10);
        const std::string bad = e.Home.Dir() + "/" + row.File;
        if (!row.Content.empty())
            std::ofstream(bad) << row.Content;
        const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
        const size_t undo = e.Line.FUndoList.size();
        e.Line.MergeLayoutFiles({a, bad}, true);
        ASSERT_EQ(e.Prompts.Shown.size(), 1u);
        const std::string said = e.Prompts.Shown[0].Text;
        EXPECT_EQ(said, row.Said(bad));
        // With the path already known to be in the text, equal first and last positions mean it
        // appears exactly once.
        EXPECT_EQ(said.find(bad), said.rfind(bad)) << "named once";
        EXPECT_EQ(ModelBytes(*e.Line.FModel), before);
        EXPECT_EQ(e.Line.FUndoList.size(), undo);
        EXPECT_EQ(e.Line.FLayoutWidth, 6);
    }
}

namespace {

// The cells of the lamps of Model's controllers from First on, port by port,
// moved by Dx along the rows.
std::vector<std::pair<int32_t, int32_t>> LampCells(TLEDControlHelper& Model, int32_t First, int32_t Dx)
{
    std::vector<std::pair<int32_t, int32_t>> cells;
    // Walks controllers from First on, each port in order and each lamp in order, so two models
    // compare lamp by lamp in placing order.
    for (int32_t c = First; c < Model.ControllerCount(); ++c)
        for (TCom* port : *Model.Controllers(c)->GetComs())
            for (int i = 0; i < port->Count(); ++i)
                cells.emplace_back(port->Lamps(i)->FCellX + Dx, port->Lamps(i)->FCellY);
    return cells;
}

}  // namespace

// A drawing chosen for a merge comes in as its import would read it, beside
// the layout and as one undo step; one the program has just written too.
TEST(LayoutMerge, ADrawingComesInAsItsImportReadsIt)
{
    TFreshHome files;
    const std::string written = files.Dir() + "/written.dxf";
    {
        // A drawing the program itself wrote, produced by importing the hundred-lamp fixture and
        // saving it, joins the fixture drawings in the table.
        TShow show;
        ASSERT_TRUE(Import(show, "layout_hundred.dxf").Read);
        SaveLayoutAsDxf(show.Movie.PlayData(), written, true);
    }
    for (const std::string& drawing :
         {written, Fixture("layout_standalone.dxf"), Fixture("layout_master.dxf"), Fixture("layout_nolabel.dxf")}) {
        SCOPED_TRACE(drawing);
        std::vector<std::pair<int32_t, int32_t>> imported;
        int32_t controllers = 0, width = 0, height = 0;
        std::vector<std::string> said;
        {
            // A fresh editor first records what a plain load of the drawing gives: lamp cells,
            // controller count, size and messages.
            TEditor e;
            ASSERT_TRUE(e.Line.LoadLayoutFile(drawing));
            imported = LampCells(*e.Line.FModel, 0, 0);
            controllers = e.Line.FModel->ControllerCount();
            width = e.Line.FLayoutWidth;
            height = e.Line.FLayoutHeight;
            said = e.Prompts.Texts();
        }
        ASSERT_FALSE(imported.empty());
        TEditor e;
        e.Edited();
        const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
        e.Line.MergeLayoutFiles({drawing}, true);
        // What the import says about the drawing, and nothing else.
        EXPECT_EQ(e.Prompts.Texts(), said);
        // After the merge, the one controller Edited made comes first and the drawing's
        // controllers follow.
        ASSERT_EQ(e.Line.FModel->ControllerCount(), 1 + controllers);
        // Taken 6 columns back along the rows, the merged lamps match the plain load lamp for
        // lamp.
        EXPECT_EQ(LampCells(*e.Line.FModel, 1, -6), imported);
        EXPECT_EQ(e.Line.FLayoutWidth, 7 + width);
        // The merged layout is 7 + width wide and as high as the taller of the two parts.
        EXPECT_EQ(e.Line.FLayoutHeight, std::max(4, height));
        // Two undo steps, one from Edited and one from the merge; undoing once restores the
        // model's exact bytes.
        ASSERT_EQ(e.Line.FUndoList.size(), 2u);
        e.Line.ActionUndoExecute();
        EXPECT_EQ(ModelBytes(*e.Line.FModel), before);
    }
}

// A replacement or a merge whose grid no layout takes is refused before it
// asks or changes anything: the layout, its size and its undo stay.
TEST(LayoutMerge, AGridBeyondAnyLayoutIsRefusedBeforeTheFirstChange)
{
    struct TRow {
        const char* Name;
        std::function<void(TEditor&, const std::string&)> Act;
    };
    const std::vector<TRow> rows = {
        {"merged side by side", [](TEditor& E, const std::string& Wide) { E.Line.MergeLayoutFiles({Wide, Wide}, true); }},
        {"merged one below the other",
         [](TEditor& E, const std::string& Wide) { E.Line.MergeLayoutFiles({Wide, Wide, Wide}, false); }},
        {"a new layout", [](TEditor& E, const std::string&) { E.Line.NewLayoutFromModel(MaxLampGridSide + 1, 4, 1, 0); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TEditor e;
        e.Edited();
        // Each file alone fits; the merge of them does not.
        const std::string wide = WriteLayoutConfigFile(e.Home.Dir() + "/wide.cfg", 40000, 400);
        const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
        const size_t undo = e.Line.FUndoList.size();
        // The refusal is an EReadError thrown before any prompt or change, not a shown message.
        EXPECT_THROW(row.Act(e, wide), EReadError);
        EXPECT_TRUE(e.Prompts.Shown.empty());
        EXPECT_EQ(ModelBytes(*e.Line.FModel), before);
        EXPECT_EQ(e.Line.FUndoList.size(), undo);
        EXPECT_EQ(e.Line.FModel->ControllerCount(), 1);
        // Both the line's size and the model's grid stay 6 by 4.
        EXPECT_EQ(std::make_pair(e.Line.FLayoutWidth, e.Line.FLayoutHeight), std::make_pair(6, 4));
        EXPECT_EQ(std::make_pair(e.Line.FModel->FGridWidth, e.Line.FModel->FGridHeight), std::make_pair(6, 4));
    }
}

// ----------------------------------------------------------------- export

TEST(LayoutExport, ReadByEzdxfAndReadBackTheSame)
{
    // Skips where /usr/bin/python3 cannot import ezdxf.
    if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 with ezdxf is not installed";
    TFreshHome home;
    TShow show;
    ASSERT_TRUE(Import(show, "layout_hundred.dxf").Read);
    const TPlayData& play = show.Movie.PlayData();
    ASSERT_EQ(play.FPoints.size(), 100u);
    const std::string file = home.Dir() + "/export.dxf";
    SaveLayoutAsDxf(play, file, true);

    // The check script's output, stderr included, is read whole; a non-zero exit fails the test
    // with that output.
    FILE* pipe = popen(("/usr/bin/python3 " + std::string(GLIMORA_FIXTURES) + "/dxf/ezdxf_export_check.py " + file +
                        " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const std::string out = ReadAll(pipe);
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::istringstream lines(out);
    std::vector<int> circleHandles;
    std::vector<std::string> wireColours;
    std::vector<int> wireVertices;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::vector<std::string> w;
        // Each line is split on whitespace: CIRCLE lines give a hex handle in the second word,
        // LWPOLYLINE lines a colour in the third and a vertex count in the sixth.
        for (std::string s; f >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        if (w[0] == "audit") {
            // Any audit line must report 0 and 0.
            EXPECT_EQ(line, "audit 0 0") << out;
        }
        if (w[0] == "CIRCLE")
            circleHandles.push_back(std::stoi(w[1], nullptr, 16));
        if (w[0] == "LWPOLYLINE") {
            wireColours.push_back(w[2]);
            wireVertices.push_back(std::stoi(w[5]));
        }
    }
    ASSERT_EQ(circleHandles.size(), 100u);
    // The first and last of the 100 circle handles, read as hex, are 37 and 136.
    EXPECT_EQ(circleHandles.front(), 37);
    EXPECT_EQ(circleHandles.back(), 136);
    EXPECT_EQ(wireColours, (std::vector<std::string>{"1", "2", "3", "5"}));
    // Every wire starts at its label: one vertex more than its lamps.
    EXPECT_EQ(wireVertices, (std::vector<int>{26, 26, 26, 26}));

    TShow again;
    TDXF dxf;
    // Reading the export back yields the same lamps, wires, labels and point count as the import
    // it came from.
    TDxfLayoutResult r = ImportDxfLayoutFile(dxf, file, again.Movie, {});
    ASSERT_TRUE(r.Read);
    EXPECT_EQ(again.Movie.PlayData().FPoints.size(), 100u);
    EXPECT_EQ(again.Movie.PlayData().FLines.size(), 4u);
    EXPECT_EQ(again.Movie.PlayData().FLabels, play.FLabels);
    EXPECT_EQ(again.Wiring.PointCount(), show.Wiring.PointCount());
}

TEST(LayoutImport, ADrawingThatPlacesNoLampLeavesLayoutAndUndoAloneAndSaysWhy)
{
    // Ten lamps under the labels "1-P9" (no such port) and "P5" (no controller).
    TEditor e;
    e.Edited();
    const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
    const size_t undo = e.Line.FUndoList.size();
    EXPECT_FALSE(e.Line.LoadLayoutFile(Fixture("layout_noport.dxf")));
    EXPECT_EQ(ModelBytes(*e.Line.FModel), before);
    EXPECT_EQ(e.Line.FUndoList.size(), undo);
    EXPECT_EQ(e.Line.FLayoutWidth, 6);
    ASSERT_FALSE(e.Prompts.Shown.empty());
    const std::string said = e.Prompts.Shown.back().Text;
    // The message must give the count of 10 lamps and the text that no port label leads to an
    // existing port and wire.
    EXPECT_NE(said.find("10"), std::string::npos) << said;
    EXPECT_NE(said.find("没有一个端口标签对应到存在的端口和连线"), std::string::npos) << said;
}

TEST(DxfLayoutImport, TheReadersOwnWarningsComeWithTheMessages)
{
    TFreshHome home;
    TShow show;
    TDXF dxf;
    std::string text = LampsDrawing({{5, 5}, {15, 5}});
    // Cuts the file from its last EOF marker to the end, leaving the entities intact but the
    // drawing unterminated.
    text.erase(text.rfind("0\nEOF\n"));
    TDxfLayoutResult r = ImportDxfLayoutText(dxf, text, show.Movie, {});
    // The read still succeeds; the reader's truncation warning, with the warning icon, is among
    // the messages.
    ASSERT_TRUE(r.Read);
    EXPECT_TRUE(std::any_of(r.Messages.begin(), r.Messages.end(), [](const TDxfLayoutMessage& M) {
        // In the language in force: here the built-in texts.
        return M.Text == "图纸不以EOF结尾，可能被截断" && M.Icon == TPromptIcon::Warning;
    }));
}

// Three lamps 10 apart and one 200000 away, on one wire: a grid of some
// 20000 cells a side over the lamps, which no layout takes.
TEST(LayoutImport, ADrawingSpanningMoreThanAnyLayoutIsRefusedAtOnce)
{
    TEditor e;
    e.Edited();
    const std::string file = e.Home.Dir() + "/far.dxf";
    std::ofstream(file) << "0\nSECTION\n2\nENTITIES\n"
                           "0\nCIRCLE\n10\n0\n20\n0\n40\n1\n0\nCIRCLE\n10\n10\n20\n0\n40\n1\n"
                           "0\nCIRCLE\n10\n20\n20\n0\n40\n1\n0\nCIRCLE\n10\n200000\n20\n-200000\n40\n1\n"
                           "0\nLWPOLYLINE\n90\n4\n10\n0\n20\n0\n10\n10\n20\n0\n10\n20\n20\n0\n"
                           "10\n200000\n20\n-200000\n0\nENDSEC\n0\nEOF\n";
    // The file stays under 1 KiB: the size of the grid, not of the file, is what must be refused.
    ASSERT_LT(fs::file_size(file), 1024u);
    const std::vector<uint8_t> before = ModelBytes(*e.Line.FModel);
    const size_t undo = e.Line.FUndoList.size();
    EXPECT_FALSE(e.Line.LoadLayoutFile(file));
    ASSERT_FALSE(e.Prompts.Shown.empty());
    // Refused with the file-format error; the layout, its undo, its width and its occupancy width
    // all stay at 6.
    EXPECT_EQ(e.Prompts.Shown.back().Text, LangStr(SFileFormatError));
    EXPECT_EQ(ModelBytes(*e.Line.FModel), before);
    EXPECT_EQ(e.Line.FUndoList.size(), undo);
    EXPECT_EQ(e.Line.FLayoutWidth, 6);
    EXPECT_EQ(e.Line.FOccupancy.Width(), 6);
#if defined(GLIMORA_SANITIZE)
    GTEST_SKIP() << "the address-space bound does not hold under the sanitizers";
#else
    // Run again inside a 32 MiB address-space bound (32 << 20 bytes), the load must still just
    // fail. A grid of some 20000 cells a side allocated before the check would exhaust that bound
    // first.
    EXPECT_EQ(glimora::test::RunWithinMemory(size_t(32) << 20, [&] { return e.Line.LoadLayoutFile(file) ? 1 : 0; }), 0);
#endif
}
