/*
 * Tests the palette editor at two levels. The palette file codec and the colour-table helpers of
 * THYPalettes are tested as plain functions. THYPalettePage is driven with real Qt mouse events on
 * a shown host widget. Page tests go through TPageFixture, which points the page at files in a
 * fresh home, counts the ApplyEffect and ClearPreview callbacks and answers dialogs through
 * scripted prompts. The byte helpers let the damaged-file cases re-seal the checksum, so each case
 * fails on the field it changes rather than on the checksum.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QTest>
#include <QTranslator>
#include <filesystem>
#include <random>

#include "FileBytes.h"
#include "FreshHome.h"
#include "ReadOnlyFolder.h"
#include "ScriptedPrompts.h"
#include "controls/ScrollBoxEx.h"
#include "data/codecs/BlockCodecs.h"
#include "platform/SysUtils.h"
#include "sources/effect_editor/HYPalette.h"

using namespace glimora;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The checksum is Adler32 seeded with 0xFFFFFFFF over every byte from offset 20, stored
// little-endian in bytes 8 to 11. Re-sealing after an edit lets the decoder get past the checksum
// to the field under test.
Bytes WithChecksum(Bytes B)
{
    const uint32_t sum = Adler32(0xFFFFFFFFu, B.data() + 20, int64_t(B.size()) - 20);
    for (int i = 0; i < 4; ++i)
        B[8 + size_t(i)] = uint8_t(sum >> (8 * i));
    return B;
}

// Writes V little-endian at At. The caller keeps At + 4 within the buffer.
void PutI32(Bytes& B, size_t At, int32_t V)
{
    for (int i = 0; i < 4; ++i)
        B[At + size_t(i)] = uint8_t(uint32_t(V) >> (8 * i));
}

// Count templates of Length colours each, colour i of template t = t * 1000 + i.
TPaletteFile Numbered(int Count, int Length)
{
    // For example, Numbered(2, 3) gives {0, 1, 2} and {1000, 1001, 1002} with tags 0 and 1.
    TPaletteFile f;
    for (int t = 0; t < Count; ++t) {
        TColorArray p;
        for (int i = 0; i < Length; ++i)
            p.push_back(TColor(t * 1000 + i));
        f.Palettes.push_back(p);
        f.Tags.push_back(t);
    }
    return f;
}

// TColor keeps red in its low byte: the bitmap test reads qRgb(255, 0, 0) back as 0x0000FF.
uint8_t Red(TColor C) { return uint8_t(C); }

// A palette page on a plain widget with its calls counted, files in a fresh home.
struct TPageFixture {
    TFreshHome Home;
    TScriptedPrompts Prompts;
    std::unique_ptr<QWidget> Host;
    int Applied = 0;
    int Cleared = 0;
    // Reported to the page as the active layer's pixel type; the white and yellow tests change it
    // per case.
    uint8_t PixelType = ptRGB;
    THYPalettePage::TFiles Files;
    std::unique_ptr<THYPalettePage> Page;

    explicit TPageFixture(const TPaletteFile* BuiltIn = nullptr)
    {
        Files.BuiltIn = Home.Dir() + "/shipped.col";
        Files.User = Home.Dir() + "/Glimora.col";
        Files.CustomColors = Home.Dir() + "/color.txt";
        // The shipped file exists only when a template list is given, so the default fixture has
        // none.
        if (BuiltIn)
            WriteFileBytes(Files.BuiltIn, EncodePaletteFile(*BuiltIn));
        Make();
    }

    void Make()
    {
        // The page is built with Host as its parent. It is reset first, so it is gone before the
        // old host widget is destroyed. Make also reloads every file from disk, which tests use to
        // check what was saved.
        Page.reset();
        Host = std::make_unique<QWidget>();
        Host->resize(390, 345);
        THYPaletteCalls calls;
        calls.ApplyEffect = [this](bool) { ++Applied; };
        calls.ClearPreview = [this] { ++Cleared; };
        calls.ActiveLayerPixelType = [this] { return PixelType; };
        Page = std::make_unique<THYPalettePage>(Host.get(), calls, Files);
        Host->show();
    }

    THYPalettes& M() { return Page->Model(); }
    QPoint Cell(int Col, int Row) const
    {
        // Centre of a grid cell; Cell(0, 0) is half a cell in from the top-left corner.
        return {Col * Page->CellWidth() + Page->CellWidth() / 2, Row * Page->RowHeight() + Page->RowHeight() / 2};
    }
};

}  // namespace

// ------------------------------------------------------------ palette file

TEST(PaletteFile, OneUserTemplateSavesAsFortyBytesAndLoadsBack)
{
    TPaletteFile f;
    f.Palettes = {{0x0000FF, 0x00FF00}};
    f.Tags = {256};
    // 40 bytes = 20 header + 4 count + 4 tag + 4 length + 2 colours x 4.
    const Bytes expected = {0x63, 0x6f, 0x6c, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x02, 0x56, 0x0c, 0, 0,
                            0,    0,    0,    0,    0,    0,    0x01, 0,    0,    0,    0,    0x01, 0,    0,
                            0x02, 0,    0,    0,    0xff, 0,    0,    0,    0,    0xff, 0,    0};
    EXPECT_EQ(EncodePaletteFile(f), expected);

    // Through the model's own save, to the user's file only.
    TFreshHome home;
    THYPalettes m;
    // Both paths are missing, so the model starts with no templates.
    m.LoadPalettes(home.Dir() + "/none.col", home.Dir() + "/none.col");
    m.FColors = {0x0000FF, 0x00FF00};
    ASSERT_TRUE(m.AddTemplate());
    m.SavePalettes(home.Dir() + "/Glimora.col");
    EXPECT_EQ(ReadFileBytes(home.Dir() + "/Glimora.col"), expected);

    THYPalettes back;
    back.LoadPalettes("", home.Dir() + "/Glimora.col");
    EXPECT_EQ(back.FPalettes, f.Palettes);
    EXPECT_EQ(back.FPaletteTags, f.Tags);
    // -1 means no built-ins, since only the user file was loaded.
    EXPECT_EQ(back.FLastBuiltIn, -1);
}

TEST(PaletteFile, RoundTripsManyTemplatesAndAnEmptyList)
{
    // Covers 57 templates, an empty list, and templates of zero colours.
    for (const TPaletteFile& f : {Numbered(57, 9), Numbered(0, 0), Numbered(3, 0)}) {
        const Bytes b = EncodePaletteFile(f);
        TPaletteFile back;
        ASSERT_TRUE(DecodePaletteFile(b.data(), b.size(), back));
        EXPECT_EQ(back.Palettes, f.Palettes);
        EXPECT_EQ(back.Tags, f.Tags);
    }
}

TEST(PaletteFile, DamagedOrLyingFilesLoadNothing)
{
    const Bytes good = EncodePaletteFile(Numbered(2, 3));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes flipped = good;
    // size - 5 lies inside the last colour, so only the checksum can catch the change.
    flipped[good.size() - 5] ^= 0x01;
    cases.push_back({"payload byte flipped", flipped});
    Bytes magic = good;
    magic[0] = 'C';
    cases.push_back({"foreign magic", magic});
    Bytes version = good;
    version[4] = 2;
    cases.push_back({"version 2", version});
    Bytes reserved = good;
    reserved[6] = 1;
    cases.push_back({"reserved word set", reserved});
    // Twenty bytes stop before the count. This case is not re-sealed.
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 20)});
    cases.push_back({"count cut short", WithChecksum(Bytes(good.begin(), good.begin() + 22))});
    cases.push_back({"last colour cut", WithChecksum(Bytes(good.begin(), good.end() - 1))});
    // The count sits at offset 20. Each value here is more than the two-template payload can hold,
    // and all must be rejected however large they are.
    for (int32_t n : {11, 1 << 28, 0x7FFFFFFF}) {
        Bytes b = good;
        PutI32(b, 20, n);
        cases.push_back({"count too large", WithChecksum(b)});
    }
    for (int32_t n : {-1, int32_t(0x80000000)}) {
        Bytes b = good;
        PutI32(b, 20, n);
        cases.push_back({"negative count", WithChecksum(b)});
    }
    // The first template's length sits after the two tags.
    for (int32_t l : {4, 1 << 29, 0x7FFFFFFF, -1, int32_t(0x80000000)}) {
        Bytes b = good;
        PutI32(b, 32, l);
        cases.push_back({"length lies", WithChecksum(b)});
    }
    for (const Case& c : cases) {
        // The output starts filled, and each failure must leave it empty.
        TPaletteFile f = Numbered(1, 1);
        EXPECT_FALSE(DecodePaletteFile(c.bytes.data(), c.bytes.size(), f)) << c.what;
        EXPECT_TRUE(f.Palettes.empty() && f.Tags.empty()) << c.what;
    }
    TPaletteFile f;
    EXPECT_FALSE(DecodePaletteFile(nullptr, 0, f));
}

TEST(PaletteFile, ShippedTemplatesAreFiftySevenBuiltIns)
{
    THYPalettes m;
    m.LoadPalettes(THYPalettes::BuiltInPaletteFile(), "");
    ASSERT_EQ(m.FPalettes.size(), 57u);
    // 57 shipped templates, so the last built-in index is 56.
    EXPECT_EQ(m.FLastBuiltIn, 56);
    for (const TColorArray& p : m.FPalettes)
        EXPECT_FALSE(p.empty());
}

// ------------------------------------------------------------ colour tables

TEST(PaletteTables, ShadeGridRunsEachFullChannelDownToBlack)
{
    THYPalettes m;
    const TColor bases[7] = {0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0xFFFFFF};
    for (int r = 0; r < 7; ++r)
        for (int j = 0; j < 16; ++j) {
            // Worked values: j = 1 gives 238, j = 14 gives 17 and j = 15 gives 0. Only the
            // channels the row's base has set carry the value.
            const uint32_t v = uint32_t(255 - 17 * j);
            TColor expected = 0;
            for (int ch = 0; ch < 3; ++ch)
                if ((bases[r] >> (8 * ch)) & 0xFF)
                    expected |= v << (8 * ch);
            EXPECT_EQ(m.FColorGrid[size_t(r)][size_t(j)], expected) << r << "," << j;
        }
    EXPECT_EQ(m.FColorGrid[0][1], 238u);
    EXPECT_EQ(m.FColorGrid[0][14], 17u);
}

TEST(PaletteTables, BlendRoundsHalvesAwayFromZeroAndEndsOnTheTarget)
{
    // Step i is 255 x (i + 1) / 16 rounded: i = 7 gives 127.5 -> 128 and i = 8 gives 143.4 -> 143.
    // The start colour itself is not included.
    const TColorArray up = THYPalettes::MakeBlend(0x000000, 0x0000FF, 16);
    const std::vector<int> reds = {16, 32, 48, 64, 80, 96, 112, 128, 143, 159, 175, 191, 207, 223, 239, 255};
    ASSERT_EQ(up.size(), reds.size());
    for (size_t i = 0; i < reds.size(); ++i)
        EXPECT_EQ(up[i], TColor(reds[i])) << i;
    // Downwards the half goes away from zero too: 255 - 127.5 -> 127.
    EXPECT_EQ(THYPalettes::MakeBlend(0x0000FF, 0, 2), (TColorArray{127, 0}));
    // A count of 1 gives just the target; 0 or a negative count gives nothing.
    EXPECT_EQ(THYPalettes::MakeBlend(0x123456, 0x654321, 1), (TColorArray{0x654321}));
    EXPECT_TRUE(THYPalettes::MakeBlend(0, 0xFFFFFF, 0).empty());
    EXPECT_TRUE(THYPalettes::MakeBlend(0, 0xFFFFFF, -3).empty());
}

TEST(PaletteTables, ResampleTakesTheNearestColour)
{
    const TColorArray eight = {1, 2, 3, 4, 5, 6, 7, 8};
    // Nearest source colour: 8 to 32 repeats each colour four times, 8 to 4 takes every other one,
    // and a count of 0 returns the input unchanged.
    const TColorArray r = THYPalettes::ResampleColors(eight, 32);
    ASSERT_EQ(r.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(r[i], eight[i / 4]) << i;
    EXPECT_EQ(THYPalettes::ResampleColors(eight, 0), eight);
    EXPECT_EQ(THYPalettes::ResampleColors(eight, 4), (TColorArray{1, 3, 5, 7}));
    EXPECT_TRUE(THYPalettes::ResampleColors({}, 5).empty());
}

TEST(PaletteTables, WhiteAndYellowLayersTakeOnlyTheirColours)
{
    struct Case {
        TColorArray colors;
        bool grey, yellow;
    };
    // An empty list suits both. The grey cases have equal channels; the yellow ones have blue 0
    // and red equal to green, as in 0x001010. RGB and RGBW layers accept anything.
    for (const Case& c : {Case{{}, true, true}, Case{{0x000000, 0x808080, 0xFFFFFF}, true, false},
                          Case{{0x00FFFF, 0x001010, 0}, false, true}, Case{{0x0000FF}, false, false},
                          Case{{0x010101, 0x010100}, false, false}}) {
        THYPalettes m;
        m.FColors = c.colors;
        EXPECT_EQ(THYPalettes::IsGreyPalette(c.colors), c.grey);
        EXPECT_EQ(THYPalettes::IsYellowPalette(c.colors), c.yellow);
        EXPECT_EQ(m.SuitsLayer(ptRW), c.grey);
        EXPECT_EQ(m.SuitsLayer(ptRY), c.yellow);
        EXPECT_TRUE(m.SuitsLayer(ptRGB));
        EXPECT_TRUE(m.SuitsLayer(ptRGBW));
    }
}

// ------------------------------------------------------------- the page

TEST(PalettePage, DragFromBottomRightToTopLeftAppendsTheWholeGridBackwards)
{
    TPageFixture f;
    // Dragging from cell (15, 6) to (0, 0) appends the whole 7 x 16 grid row by row from the
    // bottom, each row right to left. The first colour is row 6, column 15 (0), and c[17] is row
    // 5, column 14 (0x110011).
    QTest::mousePress(f.Page->Image1, Qt::LeftButton, {}, f.Cell(15, 6));
    QTest::mouseMove(f.Page->Image1, f.Cell(7, 3));
    EXPECT_TRUE(f.Page->Selecting());
    QTest::mouseMove(f.Page->Image1, f.Cell(0, 0));
    QTest::mouseRelease(f.Page->Image1, Qt::LeftButton, {}, f.Cell(0, 0));
    const TColorArray& c = f.M().FColors;
    ASSERT_EQ(c.size(), 112u);
    EXPECT_EQ(c.front(), 0x000000u);
    EXPECT_EQ(c[1], 0x111111u);
    EXPECT_EQ(c[15], 0xFFFFFFu);
    EXPECT_EQ(c[16], 0x000000u);
    EXPECT_EQ(c[17], 0x110011u);
    EXPECT_EQ(c.back(), 0x0000FFu);
    EXPECT_EQ(f.Page->edt1->text(), QStringLiteral("112"));
    // One apply per drag, made on release.
    EXPECT_EQ(f.Applied, 1);
    EXPECT_FALSE(f.Page->Selecting());

    // A click without movement takes the one cell under the mouse.
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, {}, f.Cell(2, 2));
    // Cell (2, 2) is row 2 (green) at 255 - 34 = 0xDD.
    EXPECT_EQ(f.M().FColors.size(), 113u);
    EXPECT_EQ(f.M().FColors.back(), 0x00DD00u);
}

TEST(PalettePage, CtrlClicksBlendFromTheLastColourAtTheBlendLength)
{
    TPageFixture f;
    // The default blend length is 32, and editing the combo text updates FBlendCount.
    EXPECT_EQ(f.M().FBlendCount, 32);
    EXPECT_EQ(f.Page->cbb1->currentText(), QStringLiteral("32"));
    f.Page->cbb1->setEditText(QStringLiteral("16"));
    EXPECT_EQ(f.M().FBlendCount, 16);

    // On an empty palette a Ctrl-click takes the cell alone.
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, Qt::ControlModifier, f.Cell(15, 0));
    EXPECT_EQ(f.M().FColors, (TColorArray{0}));
    // Blends from the last colour, 0, to cell (0, 0), 0x0000FF, in 16 steps: 1 + 16 = 17 colours,
    // with [1] = 16 and [9] = 143.
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, Qt::ControlModifier, f.Cell(0, 0));
    ASSERT_EQ(f.M().FColors.size(), 17u);
    EXPECT_EQ(Red(f.M().FColors[1]), 16);
    EXPECT_EQ(Red(f.M().FColors[9]), 143);
    EXPECT_EQ(f.M().FColors.back(), 0x0000FFu);
    EXPECT_EQ(f.Applied, 2);

    // Length 0: Ctrl-clicks on a palette append nothing.
    f.Page->cbb1->setEditText(QStringLiteral("0"));
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, Qt::ControlModifier, f.Cell(3, 4));
    EXPECT_EQ(f.M().FColors.size(), 17u);
    // Text that is no number keeps the length.
    f.Page->cbb1->setEditText(QString());
    // The length was 0 before, so it stays 0.
    EXPECT_EQ(f.M().FBlendCount, 0);

    // The right button only marks the cell.
    QTest::mouseClick(f.Page->Image1, Qt::RightButton, {}, f.Cell(5, 5));
    EXPECT_EQ(f.M().FColors.size(), 17u);
    const QImage marked = f.Page->Image1->pixmap().toImage();
    // The marked cell is drawn with a white centre and 0xAA00AA two pixels to its right.
    EXPECT_EQ(marked.pixel(f.Cell(5, 5)), qRgb(255, 255, 255));
    EXPECT_EQ(marked.pixel(f.Cell(5, 5) + QPoint(2, 0)), qRgb(0xAA, 0, 0xAA));
    EXPECT_FALSE(f.Page->Selecting());
}

TEST(PalettePage, StripAppendsTheCurrentColourAndMovesTheMarker)
{
    TPageFixture f;
    f.Prompts.ColorAnswers.push_back(glimora::TPromptColor(0x00FF00));
    // The dialog opens with the current colour (0x0000FF at start) and the default custom colours,
    // and its answer becomes the current colour.
    QTest::mouseClick(f.Page->lbl2, Qt::LeftButton);
    EXPECT_EQ(f.Page->CurrentColor(), 0x00FF00u);
    ASSERT_EQ(f.Prompts.ColorDialogs.size(), 1u);
    EXPECT_EQ(f.Prompts.ColorDialogs[0].first, 0x0000FFu);
    EXPECT_EQ(f.Prompts.ColorDialogs[0].second, DefaultCustomColors());

    // The lower third of the strip is the marker band, starting at round(0.67 x height); clicks
    // above it append the current colour.
    const int band = int(Round(f.Page->Image2->height() * 0.67));
    QTest::mouseClick(f.Page->Image2, Qt::LeftButton, {}, QPoint(10, 2));
    QTest::mouseClick(f.Page->Image2, Qt::LeftButton, {}, QPoint(10, 2));
    f.Page->cbb1->setEditText(QStringLiteral("2"));
    f.M().FColors.push_back(0);
    // Blends from the last colour, 0, to green at length 2: 127.5 -> 128 gives 0x008000, then
    // 0x00FF00.
    QTest::mouseClick(f.Page->Image2, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 2));
    EXPECT_EQ(f.M().FColors, (TColorArray{0x00FF00, 0x00FF00, 0, 0x008000, 0x00FF00}));

    // Dragging in the band moves the marker only.
    const int w = f.Page->Image2->width();
    QTest::mousePress(f.Page->Image2, Qt::LeftButton, {}, QPoint(1, band + 2));
    EXPECT_TRUE(f.Page->MarkerDrag());
    // With 5 colours each cell is w / 5 wide, so x = 3w/5 + 1 falls in cell 3. Releasing past the
    // right edge clamps to the last cell, 4.
    QTest::mouseMove(f.Page->Image2, QPoint(w * 3 / 5 + 1, band + 2));
    EXPECT_EQ(f.M().FMarkerIndex, 3);
    QTest::mouseRelease(f.Page->Image2, Qt::LeftButton, {}, QPoint(w + 50, band + 2));
    EXPECT_EQ(f.M().FMarkerIndex, 4);
    EXPECT_FALSE(f.Page->MarkerDrag());
    EXPECT_EQ(f.M().FColors.size(), 5u);
    const double step = double(w) / 5;
    // The marker sits at the centre of its cell, on the top edge of the band.
    EXPECT_EQ(f.Page->MarkerPoint(), QPoint(int(Round(4 * step + step / 2)), band));
}

TEST(PalettePage, ButtonsClearDeleteAndSaveOnlyWhatThereIs)
{
    TPageFixture f;
    // Button2 removes the last colour and Button3 saves a template. On an empty palette neither
    // applies nor writes a file.
    f.Page->Button2->click();
    f.Page->Button3->click();
    EXPECT_EQ(f.Applied, 0);
    EXPECT_TRUE(f.M().FPalettes.empty());
    EXPECT_FALSE(fs::exists(f.Files.User));

    f.M().FColors = {0x0000FF, 0x00FF00, 0xFF0000};
    f.Page->Button2->click();
    EXPECT_EQ(f.M().FColors, (TColorArray{0x0000FF, 0x00FF00}));
    EXPECT_EQ(f.Applied, 1);
    f.Page->Button3->click();
    // One template of two colours: the same 40-byte layout as the first codec test.
    EXPECT_EQ(ReadFileBytes(f.Files.User).size(), 40u);
    EXPECT_EQ(f.Page->FTemplateTiles->Count(), 1);

    // Button1 clears the colours and the length box and calls ClearPreview, not ApplyEffect.
    f.Page->Button1->click();
    EXPECT_TRUE(f.M().FColors.empty());
    EXPECT_EQ(f.Page->edt1->text(), QString());
    EXPECT_EQ(f.Cleared, 1);
    EXPECT_EQ(f.Applied, 1);
}

TEST(PalettePage, BuiltInTemplatesComeResampledUserOnesAsSaved)
{
    TPaletteFile shipped = Numbered(57, 8);
    TPageFixture f(&shipped);
    EXPECT_EQ(f.M().FLastBuiltIn, 56);
    // Template 3 (3000 to 3007) is resampled to the blend length of 32, so each colour appears
    // four times in the empty palette.
    f.Page->FTemplateTiles->SelectItem(f.Page->FTemplateTiles->GetItem(3));
    ASSERT_EQ(f.M().FColors.size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(f.M().FColors[i], TColor(3000 + i / 4)) << i;

    f.M().FColors = {7, 8, 9};
    f.Page->Button3->click();
    ASSERT_EQ(f.M().FPalettes.size(), 58u);
    f.M().FColors.clear();
    // The user template at 57 comes back at its saved length of 3, without resampling.
    f.Page->TemplateSelect(57);
    EXPECT_EQ(f.M().FColors, (TColorArray{7, 8, 9}));

    // At length 0 a built-in comes in at its own length.
    f.Page->cbb1->setEditText(QStringLiteral("0"));
    // Selecting appends: the 3 colours already there plus built-in 0's 8 give 11. Indexes 58 and
    // -1 change nothing.
    f.Page->TemplateSelect(0);
    EXPECT_EQ(f.M().FColors.size(), 11u);
    f.Page->TemplateSelect(58);
    f.Page->TemplateSelect(-1);
    EXPECT_EQ(f.M().FColors.size(), 11u);
}

TEST(PalettePage, DeleteIsOfferedForUserTemplatesOnly)
{
    TPaletteFile shipped = Numbered(57, 4);
    TPageFixture f(&shipped);
    for (TColor c : {TColor(0x10), TColor(0x20)}) {
        f.M().FColors = {c};
        f.Page->Button3->click();
    }
    // 57 built-ins plus 2 user templates make 59 tiles.
    ASSERT_EQ(f.Page->FTemplateTiles->Count(), 59);

    // Built-in 56: no menu.
    QTest::mousePress(f.Page->FTemplateTiles->GetItem(56), Qt::RightButton);
    EXPECT_FALSE(f.Page->pm2->isVisible());
    // TemplateMouseDown returns whether delete is offered for that tile.
    EXPECT_FALSE(f.Page->TemplateMouseDown(56, {}, false));

    QTest::mousePress(f.Page->FTemplateTiles->GetItem(57), Qt::RightButton);
    EXPECT_TRUE(f.Page->pm2->isVisible());
    // N27Tag holds the template the menu item acts on.
    EXPECT_EQ(f.Page->N27Tag, 57);
    f.Page->pm2->hide();
    f.Page->N27->trigger();
    ASSERT_EQ(f.M().FPalettes.size(), 58u);
    // Deleting 57 moves the 0x20 template down into its place.
    EXPECT_EQ(f.M().FPalettes[57], (TColorArray{0x20}));
    EXPECT_EQ(f.Page->FTemplateTiles->Count(), 58);

    // The last user template deleted stays deleted: the user file holds none.
    ASSERT_TRUE(f.Page->TemplateMouseDown(57, {}, false));
    // With no user templates left, the user file is still written, holding an empty list, so a
    // rebuilt page shows only the 57 built-ins.
    f.Page->N27->trigger();
    TPaletteFile saved;
    const Bytes b = ReadFileBytes(f.Files.User);
    ASSERT_TRUE(DecodePaletteFile(b.data(), b.size(), saved));
    EXPECT_TRUE(saved.Palettes.empty());
    f.Make();
    EXPECT_EQ(f.M().FPalettes.size(), 57u);

    // A built-in can never go, even with N27 armed by hand.
    f.Page->N27Tag = 10;
    f.Page->N27->trigger();
    EXPECT_EQ(f.M().FPalettes.size(), 57u);
}

TEST(PalettePage, MissingShippedFileKeepsTheUsersTemplatesTheirs)
{
    TPageFixture f;
    f.M().FColors = {1, 2};
    f.Page->Button3->click();
    f.Make();
    // No shipped file: the user's template stays deletable and unresampled.
    EXPECT_EQ(f.M().FLastBuiltIn, -1);
    ASSERT_EQ(f.M().FPalettes.size(), 1u);
    EXPECT_TRUE(f.M().CanDeleteTemplate(0));
    f.Page->TemplateSelect(0);
    EXPECT_EQ(f.M().FColors, (TColorArray{1, 2}));

    // A damaged shipped file is never written over.
    WriteFileBytes(f.Files.BuiltIn, Bytes(30, 0xAB));
    f.Make();
    f.M().FColors = {3};
    f.Page->Button3->click();
    // The shipped file keeps its bytes and the new template goes to the user file, making 2 with
    // the earlier one.
    EXPECT_EQ(ReadFileBytes(f.Files.BuiltIn), Bytes(30, 0xAB));
    EXPECT_EQ(f.M().FPalettes.size(), 2u);
}

TEST(PalettePage, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    TPageFixture f;
    f.M().FColors = {5};
    f.Page->Button3->click();
    const Bytes before = ReadFileBytes(f.Files.User);
    {
        // Makes the home folder read-only for this scope; the test skips where that cannot be
        // done.
        TReadOnlyFolder lock(f.Home.Dir());
        if (!lock.Ready())
            GTEST_SKIP() << "cannot make a read-only folder here";
        f.M().FColors = {6};
        f.Page->Button3->click();
    }
    EXPECT_FALSE(f.Page->LastError().empty());
    ASSERT_FALSE(f.Prompts.Shown.empty());
    // The error shown to the user is LastError word for word, and the earlier file keeps its
    // bytes.
    EXPECT_EQ(f.Prompts.Shown.back().Text, f.Page->LastError());
    EXPECT_EQ(ReadFileBytes(f.Files.User), before);
}

TEST(PalettePage, CustomColoursLiveInColorTxt)
{
    TPageFixture f;
    // A cancelled dialog still keeps the list.
    QTest::mouseClick(f.Page->lbl2, Qt::LeftButton);
    EXPECT_EQ(f.Page->CurrentColor(), 0x0000FFu);
    // One line per custom colour, ColorA to ColorP, each with six hex digits.
    const std::string text = FileText(f.Files.CustomColors);
    EXPECT_EQ(text.substr(0, 28), "ColorA=C731CE\nColorB=FFFFFF\n");
    EXPECT_NE(text.find("ColorP=FFFFFF\n"), std::string::npos);

    TCustomColors c = DefaultCustomColors();
    // Lower-case hex and CRLF line ends are accepted. A bad value (ColorD) keeps the default, the
    // name ColorQ is ignored, and ColorP is index 15.
    DecodeCustomColors("ColorC=0000ff\r\nColorD=xyz\nColorQ=123456\nColorP=ABCDEF\n", c);
    EXPECT_EQ(c[2], 0x0000FFu);
    EXPECT_EQ(c[3], 0xFFFFFFu);
    EXPECT_EQ(c[15], 0xABCDEFu);
    TCustomColors back = DefaultCustomColors();
    DecodeCustomColors(EncodeCustomColors(c), back);
    EXPECT_EQ(back, c);

    std::ofstream(f.Files.CustomColors) << "ColorB=123456\n";
    // PrepareShow rereads color.txt; entries it lacks keep their defaults.
    f.Page->PrepareShow();
    EXPECT_EQ(f.M().FCustomColors[1], 0x123456u);
    EXPECT_EQ(f.M().FCustomColors[0], 0xC731CEu);
}

TEST(PalettePage, ABitmapsTopRowReplacesThePalette)
{
    TPageFixture f;
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 128, 0));
    image.setPixel(2, 0, qRgb(1, 2, 3));
    const std::string bmp = f.Home.Dir() + "/row.bmp";
    ASSERT_TRUE(image.save(QString::fromStdString(bmp), "BMP"));
    f.M().FColors = {9, 9, 9, 9};
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{bmp});
    f.Page->btn2->click();
    // Channels swap into TColor order, so (1, 2, 3) becomes 0x030201; the white second row is
    // ignored.
    EXPECT_EQ(f.M().FColors, (TColorArray{0x0000FF, 0x008000, 0x030201}));
    EXPECT_EQ(f.Prompts.FileDialogs.back().Filter, "BMP图片 (*.bmp)|*.bmp");
    EXPECT_EQ(f.Applied, 1);

    const std::string junk = f.Home.Dir() + "/junk.bmp";
    // An unreadable file shows one message and leaves the palette and the apply count alone; a
    // cancelled dialog also leaves the palette unchanged.
    WriteFileBytes(junk, Bytes{'B', 'M', 1, 2, 3});
    f.Prompts.FileAnswers.push_back(std::vector<std::string>{junk});
    f.Page->btn2->click();
    EXPECT_EQ(f.M().FColors.size(), 3u);
    EXPECT_EQ(f.Prompts.Shown.size(), 1u);
    EXPECT_EQ(f.Applied, 1);

    f.Prompts.FileAnswers.push_back(std::nullopt);
    f.Page->btn2->click();
    EXPECT_EQ(f.M().FColors.size(), 3u);
}

TEST(PalettePage, WhiteAndYellowLayersRefuseOtherColours)
{
    TPageFixture f;
    struct Case {
        uint8_t type;
        TColorArray colors;
        const char* message;
    };
    for (const Case& c : {Case{ptRW, {0x0000FF}, "请选择白色调色板"}, Case{ptRY, {0x808080}, "请选择黄色调色板"},
                          Case{ptRW, {0x808080}, nullptr}, Case{ptRY, {0x00FFFF}, nullptr},
                          Case{ptRGB, {0x0000FF}, nullptr}, Case{ptRY, {}, nullptr}}) {
        f.Prompts.Shown.clear();
        f.PixelType = c.type;
        f.M().FColors = c.colors;
        // Returns false with a warning only when a white or yellow layer gets colours that do not
        // suit it; an empty palette passes.
        EXPECT_EQ(f.Page->CheckLayerPalette(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(f.Prompts.Shown.size(), 1u);
            EXPECT_EQ(f.Prompts.Shown[0].Text, c.message);
            EXPECT_EQ(f.Prompts.Shown[0].Caption, "警告");
        } else {
            EXPECT_TRUE(f.Prompts.Shown.empty());
        }
    }
}

TEST(PalettePage, LanguageSwitchKeepsTheColourStripAndTheLength)
{
    TPageFixture f;
    f.Page->cbb1->setEditText(QStringLiteral("5"));
    f.M().FColors = {1, 2, 3};
    f.Page->DrawPalette();
    const QImage full = f.Page->Image2->pixmap().toImage();
    f.Page->UpdateLanguage();
    // The language update resets the combo text to 32 but keeps the length of 5 and redraws the
    // strip unchanged.
    EXPECT_EQ(f.Page->cbb1->currentText(), QStringLiteral("32"));
    EXPECT_EQ(f.M().FBlendCount, 5);
    EXPECT_EQ(f.M().FColors.size(), 3u);
    EXPECT_EQ(f.Page->Image2->pixmap().toImage(), full) << "the colours in use stay in the strip";
}

// Under a real display, GLIMORA_SHOT_PALETTE=<file.png> saves the page as a picture.
TEST(PalettePage, Screenshot)
{
    const char* shot = std::getenv("GLIMORA_SHOT_PALETTE");
    // Skipped unless GLIMORA_SHOT_PALETTE names an output file.
    if (!shot)
        GTEST_SKIP() << "GLIMORA_SHOT_PALETTE not set";
    TPageFixture f;
    f.M().LoadPalettes(THYPalettes::BuiltInPaletteFile(), "");
    f.Page->RefreshTemplateTiles();
    // A click, two Ctrl-clicks and a right-click leave a blended strip and a marked cell in the
    // picture.
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, {}, f.Cell(0, 0));
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, Qt::ControlModifier, f.Cell(0, 2));
    QTest::mouseClick(f.Page->Image1, Qt::LeftButton, Qt::ControlModifier, f.Cell(0, 4));
    QTest::mouseClick(f.Page->Image1, Qt::RightButton, {}, f.Cell(6, 3));
    QTest::qWait(100);
    // GLIMORA_SHOT_QM=<file.qm> shows it in that language.
    QTranslator translator;
    if (const char* qm = std::getenv("GLIMORA_SHOT_QM"); qm && translator.load(QString::fromLocal8Bit(qm))) {
        QCoreApplication::installTranslator(&translator);
        // As after a switch: the strip shows empty until the next change.
        f.Page->UpdateLanguage();
    }
    QTest::qWait(200);
    EXPECT_TRUE(f.Host->grab().save(QString::fromLocal8Bit(shot)));
    // Removes the translator so later tests run untranslated.
    QCoreApplication::removeTranslator(&translator);
}
