// Player programs: the image end of PE and ELF files, the trailer behind the
// player, the export and the open of a player's show, alone and through the
// advanced window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "AnotherUser.h"
#include "FileBytes.h"
#include "ScriptedPrompts.h"
#include "ShellTestSupport.h"
#include "TestProjectShow.h"
#include "data/frames/CObjectList.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/raster/LampDots.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/editor/Line.h"
#include "platform/MessageStrings.h"
#include "player/PlayerWindow.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "shell/PlayerExe.h"
#include "shell/ProjectSession.h"
#include "sources/pattern_editor/NewFrame.h"

using namespace glimora;
using namespace glimora::test;
namespace fs = std::filesystem;

namespace {

// A little-endian ELF64 image of 8,320 bytes: one segment over its first
// 8 KiB, then its section table (a null section and one of 4 KiB at 4 KiB),
// on a page of its own past the first two.
const Bytes& ElfFixture()
{
    static const Bytes b = [] {
        Bytes f(8320, 0);
        std::memcpy(f.data(), "\x7F" "ELF\x02\x01\x01", 7);
        const auto put64 = [&f](size_t At, uint64_t V) { std::memcpy(f.data() + At, &V, 8); };
        const auto put16 = [&f](size_t At, uint16_t V) { std::memcpy(f.data() + At, &V, 2); };
        put64(0x20, 64);    // e_phoff
        put64(0x28, 8192);  // e_shoff
        put16(0x36, 56);    // e_phentsize
        put16(0x38, 1);     // e_phnum
        put16(0x3A, 64);    // e_shentsize
        put16(0x3C, 2);     // e_shnum
        put64(64 + 32, 8192);                 // p_filesz
        PutU32(f, 8192 + 64 + 4, 1);          // sh_type: PROGBITS
        put64(8192 + 64 + 24, 4096);          // sh_offset
        put64(8192 + 64 + 32, 4096);          // sh_size
        return f;
    }();
    return b;
}

struct TPlayerFixture : ::testing::Test {
    TListFactoryScope Lists;
    TTempFolder Folder;
    TScriptedPrompts Prompts;

    TPlayerFixture() { SetPlayerResource(PEFixture().data(), PEFixture().size()); }
    ~TPlayerFixture() override { SetPlayerResource(nullptr, 0); }
    std::string Path(const char* Name) const { return Folder.Dir() + Name; }
};

}  // namespace

TEST(ImageEnd, PEAndELFAndAnythingElse)
{
    EXPECT_EQ(ImageEndOf(PEFixture().data(), PEFixture().size()), 1024u);
    EXPECT_EQ(ImageEndOf(ElfFixture().data(), ElfFixture().size()), 8320u);
    struct TCase {
        const char* Name;
        std::function<void(Bytes&)> Spoil;
    };
    const std::vector<TCase> spoilt = {
        {"no MZ", [](Bytes& b) { b[0] = 'X'; }},
        {"no PE signature", [](Bytes& b) { b[0x42] = 'X'; }},
        {"PE pointer beyond the file", [](Bytes& b) { PutU32(b, 0x3C, 0x7FFFFFF0); }},
        {"section table beyond the file", [](Bytes& b) { b[0x46] = 0xFF; }},
        {"no section", [](Bytes& b) { b[0x46] = 0; }},
        {"cut short", [](Bytes& b) { b.resize(0x60); }},
        {"empty", [](Bytes& b) { b.clear(); }},
    };
    for (const TCase& c : spoilt) {
        Bytes b = PEFixture();
        c.Spoil(b);
        EXPECT_EQ(ImageEndOf(b.data(), b.size()), 0u) << c.Name;
    }
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(ImageEndOf(text.data(), text.size()), 0u);

    // Our own programs end at their image's end: nothing may follow it.
    for (const char* program : {"glimora-player", "memhold"}) {
        const std::string path = std::string(GLIMORA_PROGRAM_DIR) + "/" + program;
        ASSERT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(GetPEImageEnd(path), fs::file_size(path)) << program;
    }
    EXPECT_EQ(GetPEImageEnd("/nonexistent/program"), 0u);
}

TEST(PlayerTrailer, SettingsLengthIsBoundedByTheFile)
{
    struct TCase {
        uint32_t Length;
        size_t After;  // bytes behind the length field
        bool Read;
    };
    for (const TCase& c : std::vector<TCase>{{4, 4, true}, {4, 3, false}, {0, 0, true}, {0x80000000u, 64, false},
                                             {12, 12, true}}) {
        TMemoryStream s;
        s.WriteBuffer("dide", 4);
        s.WriteValue<uint32_t>(c.Length);
        const Bytes tail(c.After, 2);
        s.WriteBuffer(tail.data(), int64_t(tail.size()));
        s.SetPosition(0);
        int32_t language = -7;
        EXPECT_EQ(ReadPlayerTrailer(s, &language), c.Read) << c.Length << " with " << c.After;
        if (c.Read) {
            EXPECT_EQ(s.Position(), 8 + int64_t(c.Length));
            EXPECT_EQ(language, c.Length >= 4 ? 0x02020202 : -7);
        }
    }
    TMemoryStream other;
    other.WriteBuffer("DIDE\4\0\0\0\0\0\0\0", 12);
    other.SetPosition(0);
    EXPECT_FALSE(ReadPlayerTrailer(other));

    // A negative language is written as 0.
    for (auto [id, stored] : std::vector<std::pair<int32_t, uint32_t>>{{-1, 0}, {0, 0}, {2, 2}}) {
        TMemoryStream s;
        WritePlayerSettings(s, id);
        EXPECT_EQ(StreamBytes(s), (Bytes{4, 0, 0, 0, uint8_t(stored), 0, 0, 0}));
    }
}

TEST_F(TPlayerFixture, ExportLayoutAndReopen)
{
    TShowObjects source;
    source.Fill(2);
    TQXFile file;
    file.FShow = &source.Movie;
    const std::string exe = Path("show.exe");
    WritePlayerProgram(exe, 1, file);

    const Bytes b = ReadFileBytes(exe);
    ASSERT_GT(b.size(), 1150u);
    EXPECT_TRUE(std::equal(PEFixture().begin(), PEFixture().end(), b.begin()));
    EXPECT_EQ(std::string(b.begin() + 1024, b.begin() + 1028), "dide");
    EXPECT_EQ(U32At(b, 1028), 4u);
    EXPECT_EQ(U32At(b, 1032), 1u);
    EXPECT_EQ(std::string(b.begin() + 1036, b.begin() + 1040), "qdqx");
    // Header 46, extra length 4, count 4, then entry 0's offset: 60 index bytes on.
    EXPECT_EQ(U32At(b, 1036 + 46 + 4 + 4), 1150u);
    struct stat st {};
    ASSERT_EQ(stat(exe.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(GetPEImageEnd(exe), 1024u);

    TPlayerShow back;
    ASSERT_EQ(LoadPlayerShow(exe, back), TPlayerFileKind::Show);
    EXPECT_EQ(back.Language, 1);
    EXPECT_EQ(LayersBytes(*back.Layers), LayersBytes(source.Layers));
    EXPECT_EQ(WiringBytes(*back.Wiring), WiringBytes(source.Wiring));
    EXPECT_EQ(PlayBytes(back.Movie->PlayData()), PlayBytes(source.Movie.PlayData()));

    // The bare program and a plain file.
    WriteFileBytes(Path("bare.exe"), PEFixture());
    TPlayerShow none;
    EXPECT_EQ(LoadPlayerShow(Path("bare.exe"), none), TPlayerFileKind::Bare);
    WriteFileBytes(Path("notes.exe"), Bytes{'t', 'e', 'x', 't'});
    EXPECT_EQ(LoadPlayerShow(Path("notes.exe"), none), TPlayerFileKind::Refused);
    EXPECT_EQ(none.Layers->Count(), 0);
}

TEST_F(TPlayerFixture, AFailedExportLeavesNoFile)
{
    TShowObjects source;
    source.Fill(1);
    TQXFile file;
    file.FShow = &source.Movie;
    EXPECT_ANY_THROW(WritePlayerProgram(Path("missing/show.exe"), 0, file));
    EXPECT_TRUE(fs::is_empty(Folder.Dir()));
    SetPlayerResource(nullptr, 0);
    EXPECT_ANY_THROW(WritePlayerProgram(Path("show.exe"), 0, file));
    EXPECT_TRUE(fs::is_empty(Folder.Dir()));
}

namespace {

struct TWindowPlayerTest : TPlayerFixture {
    TFreshSettings Ini;
    std::unique_ptr<TMainHighFrm> Frm;

    TWindowPlayerTest()
    {
        ObjectListFactory = CreateCObjectList;
        Frm = std::make_unique<TMainHighFrm>();
        Frm->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
    }
    ~TWindowPlayerTest() override
    {
        Frm.reset();
        FinalizeBlockStore();
    }

    TLineModel& Line() { return Frm->LineEditor().Model(); }
    void MakeShow()
    {
        Line().FModel->Clear();
        Line().SetLayoutSize(6, 4, false);
        auto c = std::make_unique<TSDControl>();
        c->SetControlType(5);
        Line().FModel->AddController(c.release());
        for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {2, 1}}) {
            auto* p = new TLnfData;
            p->FCellX = x;
            p->FCellY = y;
            p->FExactX = float(x);
            p->FExactY = float(y);
            Line().FModel->Coms().at(0)->Add(p);
        }
        Frm->FrameEditor().AddScene();
        TSection* s = Frm->FrameEditor().Model().CurrentSection();
        const int32_t w = Frm->FrameEditor().Model().FActiveLayer->Width;
        const int32_t h = Frm->FrameEditor().Model().FActiveLayer->Height;
        for (int i = 0; i < 3; ++i)
            s->AddFrame(SeededFrame(w, h, i));
        Frm->FrameEditor().UpdateFrameCount();
    }
    // Everything the open replaces.
    std::pair<Bytes, Bytes> ShowState()
    {
        return {LayersBytes(*Frm->FrameEditor().Model().FLayers), WiringBytes(Frm->LineEditor().Controllers())};
    }
};

}  // namespace

TEST_F(TWindowPlayerTest, ExportAsksForAnExeAndOpenBringsTheShowBack)
{
    Frm->exe1Click();
    ASSERT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_EQ(Prompts.Shown[0].Text, LangStr(SNotLine));
    EXPECT_TRUE(Prompts.FileDialogs.empty());

    MakeShow();
    const std::string exe = Path("show.exe");
    Prompts.FileAnswers = {std::vector<std::string>{exe}};
    Frm->exe1Click();
    ASSERT_EQ(Prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(Prompts.FileDialogs[0].Filter, "程序文件 (*.exe)|*.exe");
    EXPECT_EQ(Prompts.FileDialogs[0].DefaultExt, "exe");
    ASSERT_TRUE(fs::exists(exe));
    const auto before = ShowState();

    // A bare program and a file that is no player leave the show alone; only
    // the second says so.
    WriteFileBytes(Path("bare.exe"), PEFixture());
    WriteFileBytes(Path("notes.exe"), Bytes{'n', 'o', 't', 'e', 's'});
    EXPECT_FALSE(Frm->OpenPlayerExe(Path("bare.exe")));
    EXPECT_EQ(Prompts.Shown.size(), 1u);
    EXPECT_FALSE(Frm->OpenPlayerExe(Path("notes.exe")));
    ASSERT_EQ(Prompts.Shown.size(), 2u);
    EXPECT_EQ(Prompts.Shown[1].Text, LangStr(SFileFormatError));
    // A trailer that claims more settings than the file holds.
    Bytes hostile = PEFixture();
    hostile.insert(hostile.end(), {'d', 'i', 'd', 'e', 0, 0, 0, 0x80, 1, 2, 3});
    WriteFileBytes(Path("hostile.exe"), hostile);
    EXPECT_FALSE(Frm->OpenPlayerExe(Path("hostile.exe")));
    EXPECT_EQ(Prompts.Shown.size(), 3u);
    EXPECT_EQ(ShowState(), before);

    // The same show through a project file: what an open makes of it.
    const std::string zur = Path("show.zur");
    ASSERT_TRUE(Frm->Project().SaveProject(zur));
    ASSERT_TRUE(Frm->OpenProject(zur));
    const auto opened = ShowState();
    EXPECT_TRUE(opened.first == before.first) << "layers";
    // The play data the writes build for their files; the window keeps its own.
    const Bytes play = PlayBytes(Frm->Project().Movie().PlayData());

    Frm->FrameEditor().ClearAll();
    Line().FModel->Clear();
    Prompts.FileAnswers = {std::vector<std::string>{exe}};
    // The show changed since its save: No lets it go.
    Prompts.Answers = {TPromptAnswer::No};
    Frm->OpenShowFile();
    ASSERT_EQ(Prompts.Shown.size(), 4u) << Prompts.Shown.back().Text;
    EXPECT_EQ(Prompts.Shown[3].Text, LangStr(SSaveCurrentFile));
    EXPECT_TRUE(ShowState().first == opened.first) << "layers";
    EXPECT_TRUE(ShowState().second == opened.second) << "wiring";
    EXPECT_EQ(PlayBytes(Frm->Project().Movie().PlayData()), play);
    // The top bar names the player program, not the project opened before it.
    EXPECT_EQ(Frm->lbl6->text().toStdString(), exe);
}

namespace {

// Where a preview draws each lamp of PlayData: its centre pixel and its dot's
// radius in pixels.
struct TDrawnLamp {
    float X, Y, R;
};
std::vector<TDrawnLamp> DrawnLamps(const TPlayData& PlayData, const TLampDotView& View)
{
    std::vector<TDrawnLamp> lamps;
    for (const TFloatPoint& p : PlayData.FPoints)
        lamps.push_back({p.X * View.Scale + View.OffsetX, p.Y * View.Scale + View.OffsetY,
                         PlayData.FDotRadius * View.Scale});
    return lamps;
}

struct TLampPreviewTest : TPlayerFixture {
    TFreshSettings Ini{"[Language]\nID=0\n"};
    std::unique_ptr<TMainFrm> Host;
    std::unique_ptr<TMainHighFrm> Frm;

    TLampPreviewTest()
    {
        ObjectListFactory = CreateCObjectList;
        Host = std::make_unique<TMainFrm>();
        // The start step's timer would open its modal dialog.
        Host->Timer3->stop();
        Frm = std::make_unique<TMainHighFrm>(Host.get());
        Frm->RunModal = [](QDialog&) { return int(QDialog::Rejected); };
        Frm->show();
        QApplication::processEvents();
    }
    ~TLampPreviewTest() override
    {
        Frm.reset();
        Host.reset();
        FinalizeBlockStore();
    }

    struct TWideScene {
        TSection* Scene = nullptr;
        int32_t Width = 0;
        int32_t Height = 0;
    };
    // Loads the wide layout (layout_hundred.dxf) and adds a scene for it.
    void AddWideScene(TWideScene& Out)
    {
        ASSERT_TRUE(Frm->LineEditor().Model().LoadLayoutFile(std::string(GLIMORA_FIXTURES) + "/dxf/layout/layout_hundred.dxf"));
        Frm->FrameEditor().AddScene();
        Out.Scene = Frm->FrameEditor().Model().CurrentSection();
        ASSERT_NE(Out.Scene, nullptr);
        Out.Width = Frm->FrameEditor().Model().FActiveLayer->Width;
        Out.Height = Frm->FrameEditor().Model().FActiveLayer->Height;
    }
};

}  // namespace

// The lamp preview the output page and the player program share. A layout far
// wider than the 1024 x 768 plane (layout_hundred.dxf: four rows of 25 lamps
// on a 26 x 5 grid), each lamp in a colour of its own, played on the output
// page and in the player program's window at 1024 x 768 and 1270 x 1000:
// every lamp's circle lies inside the view, scaled and centred, and shows its
// colour there.
TEST_F(TLampPreviewTest, EveryLampOfAWideLayoutIsDrawnInsideTheView)
{
    TWideScene wide;
    ASSERT_NO_FATAL_FAILURE(AddWideScene(wide));
    TSection* const scene = wide.Scene;
    const int32_t w = wide.Width, h = wide.Height;
    const auto paint = [&](TFrameData& F) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                F.SetPixelRGB(y, x, TRGBBytes{200, uint8_t(20 + 40 * y), uint8_t(20 + 8 * x)});
    };
    TFrameData reference(h, w);
    paint(reference);
    const TFrameData* frame = &reference;
    auto* added = new TFrameData(h, w);
    paint(*added);
    scene->AddFrame(added);
    Frm->FrameEditor().UpdateFrameCount();

    const std::string exe = Path("hundred.exe");
    Prompts.FileAnswers = {std::vector<std::string>{exe}};
    Frm->exe1Click();
    TPlayerShow show;
    ASSERT_EQ(LoadPlayerShow(exe, show), TPlayerFileKind::Show);
    TPlayerWindow player(show);
    TFramePosArray playerCells;
    BuildFramePositions(show.Movie->PlayData(), playerCells);

    Frm->SetPage(hpOutput);
    Frm->btpnl1Click();
    Frm->btpnl2Click();
    const TPlayData& play = Frm->Project().Movie().PlayData();
    ASSERT_EQ(play.FPoints.size(), 100u);
    const TFramePosArray& cells = Frm->Project().FFramePositions;
    ASSERT_EQ(cells.size(), 100u);
    std::set<TColor32> colours;
    for (const TFramePos& c : cells)
        colours.insert(CellColor(*frame, c));
    ASSERT_EQ(colours.size(), 100u) << "each lamp a colour of its own";

    // Every lamp inside the view and drawn in its colour; the lamps' middle
    // in the view's middle.
    const auto check = [&](const char* Where, const TPlayData& Play, const TFramePosArray& Cells,
                           const TLampDotView& View, QSize Size, const std::function<TColor32(int32_t, int32_t)>& Pixel) {
        SCOPED_TRACE(std::string(Where) + " at " + std::to_string(Size.width()) + " x " + std::to_string(Size.height()));
        const std::vector<TDrawnLamp> lamps = DrawnLamps(Play, View);
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (size_t i = 0; i < lamps.size(); ++i) {
            const TDrawnLamp& l = lamps[i];
            EXPECT_GT(l.R, 3.0f) << "drawn as circles";
            EXPECT_TRUE(l.X - l.R >= 0 && l.X + l.R <= Size.width() && l.Y - l.R >= 0 && l.Y + l.R <= Size.height())
                << "lamp " << i << " at " << l.X << ", " << l.Y << " radius " << l.R;
            EXPECT_EQ(Pixel(int32_t(std::lround(l.X)), int32_t(std::lround(l.Y))), CellColor(*frame, Cells[i]))
                << "lamp " << i;
            left = std::min(left, l.X - l.R), right = std::max(right, l.X + l.R);
            top = std::min(top, l.Y - l.R), bottom = std::max(bottom, l.Y + l.R);
        }
        EXPECT_NEAR((left + right) / 2, Size.width() / 2.0, 1.0);
        EXPECT_NEAR((top + bottom) / 2, Size.height() / 2.0, 1.0);
        // Scaled: the lamps fill the view's width or its height less the margin.
        EXPECT_TRUE(std::fabs(right - left - (Size.width() - 2 * LampPreviewMargin)) < 1 ||
                    std::fabs(bottom - top - (Size.height() - 2 * LampPreviewMargin)) < 1);
    };
    for (const QSize size : {QSize(1024, 768), QSize(1270, 1000)}) {
        Frm->FPreviewView->setFixedSize(size);
        QApplication::processEvents();
        ASSERT_EQ(Frm->FPreviewView->size(), size);
        Frm->FPreviewView->PaintNow();
        const TImgViewState& v = Frm->FPreviewView->View();
        check("the output page", play, cells, TLampDotView{v.Scale(), v.OffsetHorz, v.OffsetVert}, size,
              [&](int32_t X, int32_t Y) { return Frm->FPreviewView->Buffer().Pixel(X, Y); });

        player.resize(size);
        const QImage shot = player.grab().toImage();
        ASSERT_EQ(shot.size(), size);
        check("the player program", show.Movie->PlayData(), playerCells,
              FitLampPreview(show.Movie->PlayData(), size.width(), size.height()), size,
              [&](int32_t X, int32_t Y) { return TColor32(shot.pixel(X, Y)) | 0xFF000000u; });
    }
}

// The output page's preview after each write of the show (the player
// program's export, the project's save, a backup): the writes build the play
// data their files hold, and the preview still paints every lamp of the frame
// at its cursor, and of the first frame when the bar goes back to it.
TEST_F(TLampPreviewTest, ThePreviewShowsItsFrameAfterEachWriteOfTheShow)
{
    TWideScene wide;
    ASSERT_NO_FATAL_FAILURE(AddWideScene(wide));
    TSection* const scene = wide.Scene;
    const int32_t w = wide.Width, h = wide.Height;
    std::vector<std::unique_ptr<TFrameData>> frames;
    for (uint8_t f = 0; f < 2; ++f) {
        frames.push_back(std::make_unique<TFrameData>(h, w));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                frames.back()->SetPixelRGB(y, x, TRGBBytes{uint8_t(100 + 100 * f), uint8_t(20 + 40 * y), uint8_t(20 + 8 * x)});
        scene->AddFrame(frames.back()->Clone());
    }
    Frm->FrameEditor().UpdateFrameCount();

    Frm->SetPage(hpOutput);
    Frm->btpnl1Click();
    Frm->btpnl2Click();
    // The lamps the preview paints in their cell's colour of frame F.
    const auto lit = [&](int32_t F) {
        Frm->FPreviewView->PaintNow();
        const TPlayData& play = Frm->Project().Movie().PlayData();
        const TFramePosArray& cells = Frm->Project().FFramePositions;
        const TImgViewState& v = Frm->FPreviewView->View();
        const std::vector<TDrawnLamp> lamps = DrawnLamps(play, TLampDotView{v.Scale(), v.OffsetHorz, v.OffsetVert});
        int32_t n = 0;
        for (size_t i = 0; i < lamps.size() && i < cells.size(); ++i)
            n += Frm->FPreviewView->Buffer().Pixel(int32_t(std::lround(lamps[i].X)), int32_t(std::lround(lamps[i].Y))) ==
                 CellColor(*frames[size_t(F)], cells[i]);
        return n;
    };
    Frm->btscrlbr1->SetPosition(1);
    ASSERT_EQ(lit(1), 100);
    ASSERT_EQ(lit(0), 0) << "the frames tell apart";

    const struct {
        const char* Name;
        std::function<bool()> Write;
    } writes[] = {
        {"a backup", [&] { return Frm->Project().BackupNow(); }},
        {"the player program", [&] { return Frm->ExportPlayerExe(Path("show.exe")); }},
        {"the project", [&] { return Frm->Project().SaveProject(Path("show.zur")); }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.Name);
        ASSERT_TRUE(write.Write());
        EXPECT_EQ(lit(1), 100);
        Frm->btscrlbr1->SetPosition(0);
        EXPECT_EQ(lit(0), 100);
        Frm->btscrlbr1->SetPosition(1);
    }
    EXPECT_TRUE(Prompts.Shown.empty()) << Prompts.Shown.front().Text;

    // Writes that fail (the folder named is a file): each says why, claims
    // nothing written, and the preview still paints its frame.
    WriteFileBytes(Path("plain"), Bytes{1, 2, 3});
    const std::string saved = Frm->Project().ProjectFile();
    const struct {
        const char* Name;
        std::function<bool()> Write;
        std::string File;
    } failing[] = {
        {"the player program", [&] { return Frm->ExportPlayerExe(Path("plain/show.exe")); }, Path("plain/show.exe")},
        {"the project", [&] { return Frm->Project().SaveProject(Path("plain/show.zur")); }, Path("plain/show.zur")},
    };
    for (const auto& write : failing) {
        SCOPED_TRACE(write.Name);
        Prompts.Shown.clear();
        EXPECT_FALSE(write.Write());
        EXPECT_EQ(Prompts.Shown.size(), 1u);
        EXPECT_EQ(lit(1), 100);
        Frm->btscrlbr1->SetPosition(0);
        EXPECT_EQ(lit(0), 100);
        Frm->btscrlbr1->SetPosition(1);
        EXPECT_EQ(Frm->Project().ProjectFile(), saved);
        EXPECT_FALSE(fs::exists(write.File));
    }
}

// The owner of a player program (another user, in a shared folder) may cut it
// short at any moment. Cut after the reader has opened and checked it, it is
// refused with the program's message: the reader reads it, never maps it, so
// a page past the new end cannot kill the editor.
// A program that cannot be read at all says why, not that its format is wrong.
TEST_F(TWindowPlayerTest, AProgramThatCannotBeReadSaysWhy)
{
    MakeShow();
    const std::string locked = Path("locked.exe");
    Prompts.FileAnswers = {std::vector<std::string>{locked}};
    Frm->exe1Click();
    ASSERT_TRUE(fs::exists(locked));
    fs::permissions(locked, fs::perms::none);
    const auto before = ShowState();
    Prompts.Shown.clear();
    {
        TAsAnotherUser other;
        EXPECT_FALSE(Frm->OpenPlayerExe(locked));
    }
    EXPECT_FALSE(Frm->OpenPlayerExe(Path("gone.exe")));
    ASSERT_EQ(Prompts.Shown.size(), 2u);
    EXPECT_NE(Prompts.Shown[0].Text.find(LangStr(SErrAccess)), std::string::npos) << Prompts.Shown[0].Text;
    EXPECT_NE(Prompts.Shown[1].Text.find(LangStr(SErrNoEntry)), std::string::npos) << Prompts.Shown[1].Text;
    for (const auto& shown : Prompts.Shown)
        EXPECT_NE(shown.Text.find(locked.substr(0, locked.size() - 10)), std::string::npos) << "names the file";
    EXPECT_EQ(ShowState(), before);
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(TWindowPlayerTest, AProgramCutShortAfterItsCheckIsRefusedNotFatal)
{
    SetPlayerResource(ElfFixture().data(), ElfFixture().size());
    MakeShow();
    const std::string exe = Path("show.exe");
    ASSERT_TRUE(Frm->ExportPlayerExe(exe));
    const Bytes whole = ReadFileBytes(exe);
    ASSERT_EQ(GetPEImageEnd(exe), 8320u);
    const auto before = ShowState();
    struct THookScope {
        ~THookScope() { SetPlayerOpenedHook(nullptr); }
    } hookScope;
    struct TCase {
        const char* Name;
        int CutAtOpening;  // the reader's opening of the file that finds it cut
        off_t CutTo;
        TLangString Reason;
    };
    for (const TCase& c : {TCase{"its image's head alone left", 1, 64, SFileFormatError},
                           TCase{"its container cut, before the show is read aside", 2, 8320 + 12 + 100,
                                 SProjectIndexDamaged}}) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(exe, whole);
        int openings = 0;
        SetPlayerOpenedHook([&](int) {
            if (++openings == c.CutAtOpening) {
                ASSERT_EQ(::truncate(exe.c_str(), c.CutTo), 0);
            }
        });
        const size_t shown = Prompts.Shown.size();
        EXPECT_FALSE(Frm->OpenPlayerExe(exe));
        EXPECT_GE(openings, c.CutAtOpening);
        ASSERT_EQ(Prompts.Shown.size(), shown + 1);
        EXPECT_EQ(Prompts.Shown.back().Text, LangStr(c.Reason));
        EXPECT_EQ(ShowState(), before);
    }

    // The player program reading its own file.
    WriteFileBytes(exe, whole);
    SetPlayerOpenedHook([&](int) { ASSERT_EQ(::truncate(exe.c_str(), 64), 0); });
    TPlayerShow show;
    EXPECT_EQ(LoadPlayerShow(exe, show), TPlayerFileKind::Refused);
    EXPECT_EQ(show.Layers->Count(), 0);
}
