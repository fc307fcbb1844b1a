/*
 * Tests for loading and saving layout files through the line editor: line files opened with
 * N4Click, saves through N5Click and the other-format dialog, exchange (scu) loads, packed
 * configuration files, play data, and grids too large for any layout. Scripted prompts answer each
 * file dialog from a queue of paths and record every message, so each test checks both the model
 * and what the user was told. A refused file must leave the saved controller set, header, grid
 * size, occupancy and selection unchanged, and must show one format warning. A fresh TEditor
 * always has one selected lamp on a 3x3 grid, so a selection count of 1 and a width of 3 show that
 * nothing was loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FileBytes.h"
#include "FreshHome.h"
#include "ScriptedPrompts.h"
#include "TestLayoutFilesSupport.h"
#include "drawing/show/QxMovieUnit.h"
#include "layout/files/ConfigFile.h"
#include "layout/files/LineModelFiles.h"

using namespace glimora;
using namespace layout_test;
namespace fs = std::filesystem;

namespace {

// Picks a filter of the save dialog as the user would.
class TFilterPrompts : public TScriptedPrompts {
public:
    // A 1-based index into the dialog's filter pairs. In OtherFormatsByFilter, 1 picks dxf and 2
    // picks scu; in the N5 save, 3 picks the cfg output.
    int32_t FilterIndex = 1;
    // Sets the index before the base dialog runs, so the code under test sees a filter the user
    // has already chosen.
    bool SaveFileDialog(TFileDialogOptions& Options, std::string& FileName) override
    {
        Options.FilterIndex = FilterIndex;
        return TScriptedPrompts::SaveFileDialog(Options, FileName);
    }
};

// Records DXF save requests instead of writing a file, and counts pattern resizes. The
// configuration read expects exactly one resize.
class TDxfHost : public TLayoutEditHost {
public:
    std::vector<std::pair<std::string, bool>> Saved;
    int32_t Resized = 0;
    void SaveLayoutAsDxf(const std::string& FileName, bool LinkLabels) override
    {
        Saved.emplace_back(FileName, LinkLabels);
    }
    void ResizePattern(int32_t, int32_t) override { ++Resized; }
};

// A known source for line-file images: two controllers, a 12x9 grid with spacing 10, and cells on
// ports 0 and 5. Header bytes 8, 10, 12 and 14 and the int at 24 hold distinct values, so the load
// and save tests can tell which bytes are kept, rewritten or zeroed.
struct TSource {
    TLEDControlHelper Model;
    TLineHeaderBytes Header{};

    TSource()
    {
        AddSD(Model, 5);
        AddSD(Model, 6);
        Model.SetGridSize(12, 9, false);
        Model.SetSpacing(10.0f, 10.0f);
        AddCells(Port(Model, 0), {{0, 0}, {1, 0}});
        AddCells(Port(Model, 5), {{4, 4}});
        Header[8] = 5;
        Header[10] = 0x34;
        Header[11] = 0x12;
        Header[12] = 9;
        Header[14] = 7;
        StampLineHeader(Header, 12, 9, nullptr);
        SetHeaderInt(Header, 24, 777);
    }
    // Serialises the header followed by the model. Each call returns a new vector, so tests can
    // damage their copies independently.
    std::vector<uint8_t> Image()
    {
        TMemoryStream s;
        WriteLineImage(s, Header, Model);
        return s.Bytes();
    }
};

// The editor that receives loads. Its single selected lamp at (1,1) and 3x3 size are the baseline
// that refusals must preserve.
struct TEditor {
    TLineModel Line;
    TEditor()
    {
        Line.Setup();
        Line.SetLayoutSize(3, 3, true);
        AddCells(Line.FCurrentPort, {{1, 1}});
        Line.FSelection.Add(Line.FCurrentPort->Lamps(0));
        Line.FLineHeader[8] = 1;
    }
};

// A host whose show changed since it was saved: it counts the save
// questions it is asked and lets the show go.
class TChangedShowHost : public TLayoutEditHost {
public:
    int32_t Asked = 0;
    bool ShowModified() override { return true; }
    bool AskToSaveShow() override
    {
        ++Asked;
        return true;
    }
};

// Writes into the test's fresh home directory and returns the full path, which is queued as the
// next dialog answer.
std::string WriteFile(const TFreshHome& Home, const std::string& Name, const std::vector<uint8_t>& Bytes)
{
    const std::string path = Home.Dir() + "/" + Name;
    WriteFileBytes(path, Bytes);
    return path;
}

}  // namespace

// A successful open replaces the editor's controllers instead of appending to them: exactly the
// source's two controllers remain. The header, kind (from header byte 8), size and cells come from
// the file, and the old selection is cleared.
TEST(LayoutFilesModel, LineFileReadsWithoutAppendingAController)
{
    TFreshHome home;
    TScriptedPrompts prompts;
    TSource source;
    TEditor e;
    const std::string name = WriteFile(home, "a.YDL", source.Image());
    // The queued path is consumed by the next file dialog that N4Click opens.
    prompts.FileAnswers.push_back(std::vector<std::string>{name});
    N4Click(e.Line);

    EXPECT_TRUE(prompts.Shown.empty());
    ASSERT_EQ(prompts.FileDialogs.size(), 1u);
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "线路文件(*.ydl)|*.ydl;*.scu");
    EXPECT_EQ(e.Line.FModel->ControllerCount(), 2);
    EXPECT_EQ(SavedSet(*e.Line.FModel), SavedSet(source.Model));
    EXPECT_EQ(e.Line.FLineHeader, source.Header);
    EXPECT_EQ(e.Line.FLayoutKind, 5);
    EXPECT_EQ(e.Line.FLayoutWidth, 12);
    EXPECT_EQ(e.Line.FLayoutHeight, 9);
    EXPECT_EQ(e.Line.FSelection.Count(), 0);
    // Occupancy 255 at (4,4) marks the cell the source put on port 5.
    EXPECT_EQ(e.Line.FOccupancy.GetValue(4, 4), 255);
}

// Three damaged images are tried: byte 6 set to 2, three bytes cut from the end, and only 20
// bytes, which is shorter than the 36-byte header.
TEST(LayoutFilesModel, RefusedLineFilesChangeNothing)
{
    TFreshHome home;
    TSource source;
    std::vector<uint8_t> version2 = source.Image();
    version2[6] = 2;
    std::vector<uint8_t> cut = source.Image();
    cut.resize(cut.size() - 3);
    const std::vector<uint8_t> tiny = Slice(source.Image(), 0, 20);
    // Each case gets new prompts and a new editor, so message counts and model state do not carry
    // over between cases.
    for (const auto& bytes : {version2, cut, tiny}) {
        TScriptedPrompts prompts;
        TEditor e;
        const auto before = SavedSet(*e.Line.FModel);
        const auto header = e.Line.FLineHeader;
        EXPECT_FALSE(ReadLineFile(e.Line, WriteFile(home, "b.ydl", bytes)));
        ASSERT_EQ(prompts.Shown.size(), 1u);
        EXPECT_EQ(prompts.Shown[0].Text, "文件格式错误");
        EXPECT_EQ(prompts.Shown[0].Caption, "警告");
        EXPECT_EQ(prompts.Shown[0].Icon, TPromptIcon::Error);
        EXPECT_EQ(SavedSet(*e.Line.FModel), before);
        EXPECT_EQ(e.Line.FLineHeader, header);
        EXPECT_EQ(e.Line.FSelection.Count(), 1);
    }
}

// The layout editor's open reads the file aside first: a damaged file, or
// one whose grid no layout takes, is refused before the save question of
// the show it would replace; a sound one is asked about once.
TEST(LayoutFilesModel, TheLineFileOpenRefusesAFileBeforeTheQuestion)
{
    TFreshHome home;
    TSource source;
    std::vector<uint8_t> cut = source.Image();
    cut.resize(cut.size() - 3);
    // A header claiming 70000x1, followed by a minimal controller set: a 16-byte settings blob
    // (two spacings, height, width) and a controller count of 0. The width alone is beyond any
    // layout.
    TLineHeaderBytes hugeHeader{};
    StampLineHeader(hugeHeader, 70000, 1, nullptr);
    std::vector<uint8_t> huge(hugeHeader.begin(), hugeHeader.end());
    TMemoryStream set;
    set.WriteInt32(16);
    set.WriteSingle(10.0f);
    set.WriteSingle(10.0f);
    set.WriteInt32(1);
    set.WriteInt32(70000);
    set.WriteInt32(0);
    const std::vector<uint8_t> setBytes = set.Bytes();
    huge.insert(huge.end(), setBytes.begin(), setBytes.end());
    const std::vector<uint8_t> scu = ReadFileBytes(Fixture("example.scu"));
    struct TRow {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Sound;
    };
    const std::vector<TRow> rows = {
        {"cut.ydl", cut, false},
        {"huge.ydl", huge, false},
        {"cut.scu", Slice(scu, 0, scu.size() / 2), false},
        // Read as "no controllers", this one would empty the layout unsaid.
        // The controller set's count behind the header and the settings blob.
        {"controller count -1.ydl", [&] {
             std::vector<uint8_t> b = source.Image();
             int32_t settings;
             std::memcpy(&settings, b.data() + 36, 4);
             int32_t controllers;
             std::memcpy(&controllers, b.data() + 36 + 4 + settings, 4);
             EXPECT_GE(controllers, 1);
             std::memset(b.data() + 36 + 4 + settings, 0xFF, 4);
             return b;
         }(), false},
        {"controller count -1.scu", [&] {
             std::vector<uint8_t> b = scu;
             std::memset(b.data() + 15, 0xFF, 4);
             return b;
         }(), false},
        {"sound.ydl", source.Image(), true},
        {"sound.scu", scu, true},
    };
    // The host reports a changed show. Asked must be 1 only for sound files, which proves the file
    // is checked before the save question.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TScriptedPrompts prompts;
        TEditor e;
        TChangedShowHost host;
        e.Line.FHost = &host;
        const auto before = SavedSet(*e.Line.FModel);
        prompts.FileAnswers.push_back(std::vector<std::string>{WriteFile(home, row.Name, row.Bytes)});
        N4Click(e.Line);
        EXPECT_EQ(host.Asked, row.Sound ? 1 : 0);
        EXPECT_EQ(prompts.Texts(), row.Sound ? std::vector<std::string>{} : std::vector<std::string>{"文件格式错误"});
        // The model changes exactly when the file is sound.
        EXPECT_EQ(SavedSet(*e.Line.FModel) == before, !row.Sound);
        if (!row.Sound) {
            EXPECT_EQ(e.Line.FOccupancy.Width(), 3);
        }
        // The host is declared after e and is destroyed first, so it is detached to keep e from
        // holding a dangling pointer during its own destruction. The same holds for the later host
        // and movie resets.
        e.Line.FHost = nullptr;
    }
}

// Reads the source image, takes the layout kind from header byte 8 (5), and clears the current
// port so the save has no port to work from. Filter 3 then writes a cfg file.
TEST(LayoutFilesModel, SaveThroughN5KeepsKindWordsAndCapacity)
{
    TFreshHome home;
    TFilterPrompts prompts;
    TSource source;
    TEditor e;
    ASSERT_TRUE(ReadLineFile(e.Line, WriteFile(home, "c.ydl", source.Image())));
    e.Line.FLayoutKind = e.Line.FLineHeader[8];
    e.Line.FCurrentPort = nullptr;  // as right after an undo
    prompts.FilterIndex = 3;
    const std::string out = home.Dir() + "/saved.cfg";
    prompts.FileAnswers.push_back(std::vector<std::string>{out});
    N5Click(e.Line);

    // The cfg file is an 8000-byte controller block, then the 36-byte header, then the saved set.
    const std::vector<uint8_t> file = ReadFileBytes(out);
    ASSERT_GT(file.size(), 8036u);
    const std::vector<uint8_t> header = Slice(file, 8000, 36);
    // Byte 12 was 9 in the source and is rewritten to the kind 5. Byte 14 was 7 and is written as
    // 0, while the int at 24 keeps 777.
    EXPECT_EQ(header[8], 5);        // as read
    EXPECT_EQ(header[10], 0x34);    // kept
    EXPECT_EQ(header[12], 5);       // the layout kind
    EXPECT_EQ(header[14], 0);
    int32_t capacity;
    std::memcpy(&capacity, header.data() + 24, 4);
    EXPECT_EQ(capacity, 777);
    EXPECT_EQ(Slice(file, 8036, file.size()), SavedSet(*e.Line.FModel));
    // Only the first 8000 bytes of controller 0's block are compared.
    EXPECT_EQ(Slice(file, 0, 8000), Slice([&] {
                  TMemoryStream s;
                  WriteControllerBlock(s, *e.Line.FModel->Controllers(0));
                  return s.Bytes();
              }(), 0, 8000));
}

TEST(LayoutFilesModel, OtherFormatsByFilter)
{
    TFreshHome home;
    TFilterPrompts prompts;
    TDxfHost host;
    TEditor e;
    e.Line.FHost = &host;
    prompts.FilterIndex = 1;
    prompts.FileAnswers.push_back(std::vector<std::string>{home.Dir() + "/x.dxf"});
    // Filter 1 does not write a file itself; it hands the path to the host's DXF save with link
    // labels on.
    SaveOtherFormatDialog(e.Line);
    ASSERT_EQ(host.Saved.size(), 1u);
    EXPECT_EQ(host.Saved[0], (std::pair<std::string, bool>{home.Dir() + "/x.dxf", true}));
    EXPECT_EQ(prompts.FileDialogs[0].Filter, "dxf文件(*.dxf)|*.dxf|scu文件|*.scu|cfg文件|*.cfg");

    prompts.FilterIndex = 2;
    prompts.FileAnswers.push_back(std::vector<std::string>{home.Dir() + "/x.scu"});
    SaveOtherFormatDialog(e.Line);
    TMemoryStream scu;
    WriteScu(scu, *e.Line.FModel);
    // Filter 2 writes exactly what WriteScu produces for the current model.
    EXPECT_EQ(ReadFileBytes(home.Dir() + "/x.scu"), scu.Bytes());
    e.Line.FHost = nullptr;
}

TEST(LayoutFilesModel, ExchangeFilesLoadOrAreRefused)
{
    TFreshHome home;
    {
        TScriptedPrompts prompts;
        TEditor e;
        // LoadScuFile is followed by RefreshAfterLoad before the layout size and selection are
        // checked.
        ASSERT_TRUE(LoadScuFile(e.Line, Fixture("example.scu"), *e.Line.FModel));
        RefreshAfterLoad(e.Line);
        EXPECT_TRUE(prompts.Shown.empty());
        EXPECT_EQ(e.Line.FLayoutWidth, 4);
        EXPECT_EQ(e.Line.FLayoutHeight, 2);
        EXPECT_EQ(e.Line.FSelection.Count(), 0);
        EXPECT_EQ(Cells(*e.Line.FModel)[1], (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
    }
    // Each damaged fixture is refused with one warning and leaves the model and selection as they
    // were.
    for (const char* name : {"huge_count.scu", "huge_points.scu", "scu8_skip.scu", "truncated.scu"}) {
        SCOPED_TRACE(name);
        TScriptedPrompts prompts;
        TEditor e;
        const auto before = SavedSet(*e.Line.FModel);
        EXPECT_FALSE(LoadScuFile(e.Line, Fixture(name), *e.Line.FModel));
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"文件格式错误"});
        EXPECT_EQ(SavedSet(*e.Line.FModel), before);
        EXPECT_EQ(e.Line.FSelection.Count(), 1);
    }
}

TEST(LayoutFilesModel, ConfigurationWithoutControllersIsRefused)
{
    TFreshHome home;
    TEditor e;
    TLEDControlHelper none;
    const auto header = e.Line.FLineHeader;
    // Both the cfg form and the dat form throw for an empty controller set. The header stays
    // unchanged and no file is created, so the home directory stays empty.
    EXPECT_THROW(SaveConfigFile(e.Line, home.Dir() + "/n.cfg", none, true, false), EInvalidOperation);
    EXPECT_THROW(SaveConfigFile(e.Line, home.Dir() + "/n.dat", none, false, true), EInvalidOperation);
    EXPECT_EQ(e.Line.FLineHeader, header);
    EXPECT_TRUE(fs::is_empty(home.Dir()));
}

TEST(LayoutFilesModel, ConfigurationReadsBackIntoTheEditor)
{
    TDxfHost host;
    TEditor source;
    source.Line.SetLayoutSize(20, 10, false);
    AddCells(Port(*source.Line.FModel, 2), {{7, 7}, {8, 7}});
    source.Line.FLineHeader[10] = 0x42;
    TMemoryStream packed;
    // Writing in packed form also stores the layout width, 20, as the header int at 16.
    WriteControllerConfig(source.Line, *source.Line.FModel->Controllers(0), packed, true);
    EXPECT_EQ(HeaderInt(source.Line.FLineHeader, 16), 20);

    TEditor e;
    e.Line.FHost = &host;
    // Reading with both flags true loads everything, clears the selection, and resizes the host's
    // pattern once.
    EXPECT_TRUE(ReadLayoutStream(e.Line, packed, *e.Line.FModel, true, true));
    EXPECT_EQ(SavedSet(*e.Line.FModel), SavedSet(*source.Line.FModel));
    EXPECT_EQ(e.Line.FLineHeader, source.Line.FLineHeader);
    EXPECT_EQ(e.Line.FLayoutWidth, 20);
    EXPECT_EQ(e.Line.FOccupancy.GetValue(8, 7), 255);
    EXPECT_EQ(e.Line.FSelection.Count(), 0);
    EXPECT_EQ(host.Resized, 1);

    // Packed, but read as plain: the exchange reader refuses it.
    TEditor plain;
    const auto before = SavedSet(*plain.Line.FModel);
    EXPECT_THROW(ReadLayoutStream(plain.Line, packed, *plain.Line.FModel, false, true), ELayoutFileError);
    EXPECT_EQ(SavedSet(*plain.Line.FModel), before);
    EXPECT_EQ(plain.Line.FLayoutWidth, 3);

    // A file of exactly 8000 bytes: nothing, also with Resize.
    std::vector<uint8_t> block = packed.Bytes();
    block.resize(8000);
    TReadOnlyMemoryStream s(block.data(), 8000);
    // Exactly 8000 bytes is a controller block with no layout after it. The read returns false and
    // changes nothing.
    EXPECT_FALSE(ReadLayoutStream(plain.Line, s, *plain.Line.FModel, true, true));
    EXPECT_EQ(plain.Line.FLayoutWidth, 3);
    EXPECT_EQ(plain.Line.FSelection.Count(), 1);
    e.Line.FHost = nullptr;
}

TEST(LayoutFilesModel, PlayDataFollowsThePointCount)
{
    TEditor e;
    TQxMovie movie;
    e.Line.FMovie = &movie;
    // The first call builds one play point for the editor's one lamp.
    UpdatePlayData(e.Line, false, false);
    EXPECT_EQ(movie.PlayData().FPoints.size(), 1u);
    movie.PlayData().FCellWidth = 5;
    UpdatePlayData(e.Line, false, false);
    EXPECT_EQ(movie.PlayData().FCellWidth, 5);  // same count: left alone
    // Passing true forces a rebuild even with the same count, which resets the cell width.
    UpdatePlayData(e.Line, true, false);
    EXPECT_EQ(movie.PlayData().FCellWidth, 768.0f);
    e.Line.FMovie = nullptr;
}

TEST(LayoutFilesModel, GridsBeyondAnyLayoutAreRefusedAtOnce)
{
    TFreshHome home;
    // Controller sets of a few bytes: a settings blob of spacing and grid
    // only, and no controller.
    auto stream = [](int32_t W, int32_t H) {
        TMemoryStream s;
        s.WriteInt32(16);
        s.WriteSingle(10.0f);
        s.WriteSingle(10.0f);
        s.WriteInt32(H);
        s.WriteInt32(W);
        s.WriteInt32(0);
        return s.Bytes();
    };
    // Some of these areas overflow 32 bits, for example 65535 × 65535 = 4,294,836,225. 5000 × 5000
    // = 25,000,000 fits but is still refused.
    for (const auto& [w, h] : {std::pair{754974725, 25}, std::pair{65535, 65535}, std::pair{70000, 1},
                               std::pair{1, 268435457}, std::pair{5000, 5000}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Each grid is tried four ways: as a ydl file, as a cfg file (a zeroed controller block
        // followed by the ydl bytes), as a stream read, and as a bare controller set.
        const std::vector<uint8_t> set = stream(w, h);
        TLineHeaderBytes header{};
        StampLineHeader(header, w, h, nullptr);
        std::vector<uint8_t> ydl(header.begin(), header.end());
        ydl.insert(ydl.end(), set.begin(), set.end());
        std::vector<uint8_t> cfg(size_t(ControllerBlockSize), 0);
        cfg.insert(cfg.end(), ydl.begin(), ydl.end());

        TScriptedPrompts prompts;
        TEditor e;
        const auto before = SavedSet(*e.Line.FModel);
        auto unchanged = [&] {
            EXPECT_EQ(SavedSet(*e.Line.FModel), before);
            EXPECT_EQ(e.Line.FLayoutWidth, 3);
            EXPECT_EQ(e.Line.FLayoutHeight, 3);
            EXPECT_EQ(e.Line.FOccupancy.Width(), 3);
            EXPECT_EQ(e.Line.FSelection.Count(), 1);
        };
        EXPECT_FALSE(ReadLineFile(e.Line, WriteFile(home, "huge.ydl", ydl)));
        unchanged();
        EXPECT_FALSE(e.Line.LoadLayoutFile(WriteFile(home, "huge.cfg", cfg)));
        unchanged();
        // Only the two file-level loads show a warning. The stream reads throw EReadError and show
        // none.
        EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{"文件格式错误", "文件格式错误"}));

        TReadOnlyMemoryStream part(cfg.data(), int64_t(cfg.size()));
        EXPECT_THROW(ReadLayoutStream(e.Line, part, *e.Line.FModel, true, true), EReadError);
        unchanged();
        TReadOnlyMemoryStream alone(set.data(), int64_t(set.size()));
        EXPECT_THROW(e.Line.FModel->LoadFromStream(alone), EReadError);
        unchanged();
    }
    // An exchange file has 16-bit sides; its area is what can be too large.
    std::vector<uint8_t> scu = ReadFileBytes(Fixture("example.scu"));
    // Bytes 10 to 13 are set to 0xFF; the file is refused as a whole with one warning and no
    // change.
    for (size_t at = 10; at < 14; ++at)
        scu[at] = 0xFF;
    TScriptedPrompts prompts;
    TEditor e;
    const auto before = SavedSet(*e.Line.FModel);
    EXPECT_FALSE(LoadScuFile(e.Line, WriteFile(home, "huge.scu", scu), *e.Line.FModel));
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"文件格式错误"});
    EXPECT_EQ(SavedSet(*e.Line.FModel), before);
}
