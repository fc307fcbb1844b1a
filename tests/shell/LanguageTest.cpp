/*
 * Tests TLanguageManager: its table of three languages and their .qm files, and how LoadLanguage
 * picks a language from the stored [Language] ID and writes it back. It checks how SetLanguage and
 * the edition toggle switch the LangStr texts and Qt's own dialog texts, and when they emit
 * LanguageChanged. It also checks that every user-facing error text reads in all three languages
 * and carries its arguments: file, video, pattern, picture, chip table and block store failures,
 * and each mapped system error. Expected translations are read from the .ts sources. Simplified
 * Chinese is the built-in text LangStr gives when no manager is loaded. TFreshSettings gives each
 * test its own settings file.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <regex>

#include "ListFactoryScope.h"
#include "ShellTestSupport.h"
#include "TestVidSupport.h"
#include "data/block_store/BlockFile.h"
#include "data/frames/FrameDataUnit.h"
#include "data/video/GLAVIRecorder.h"
#include "effects/builders/ZEZuzuda.h"
#include "platform/Classes.h"
#include "platform/FileReplace.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "shell/KeptShows.h"
#include "shell/LanguageManager.h"
#include "sources/pattern_files/NewFrame.Files.h"
#include "wiring/ChipTableUnit.h"

using namespace glimora;

namespace {

std::string English(TLangString Name)
{
    // Read once and kept for the whole run. The lookup uses the LangStrings context, the entry's
    // built-in text and its name, so LangStr is compared against the translation source rather
    // than the compiled .qm.
    static const std::vector<TTsMessage> enu = ReadTsFile(LanguageSource("ENU.ts"));
    return TranslationOf(enu, "LangStrings", LangStringBuiltIn(Name.Index), LangStringName(Name.Index));
}

std::string Traditional(TLangString Name)
{
    // Same lookup as English, in the Traditional Chinese source.
    static const std::vector<TTsMessage> cht = ReadTsFile(LanguageSource("CHT.ts"));
    return TranslationOf(cht, "LangStrings", LangStringBuiltIn(Name.Index), LangStringName(Name.Index));
}

}  // namespace

TEST(LanguageManager, TheThreeLanguagesAndTheirFiles)
{
    const auto& l = TLanguageManager::Languages();
    // Index 0 is Simplified Chinese, 1 English and 2 Traditional Chinese. The settings store this
    // index, not the LanguageId.
    EXPECT_STREQ(l[0].Abbreviation, "CHS");
    EXPECT_EQ(l[0].LanguageId, 2052);
    EXPECT_STREQ(l[0].Name, "中文(简体，中国)");
    EXPECT_STREQ(l[1].Name, "英语(美国)");
    EXPECT_EQ(l[1].LanguageId, 1033);
    EXPECT_STREQ(l[2].Name, "中文(繁体，台湾)");
    EXPECT_EQ(l[2].LanguageId, 1028);
    // Index 0 has no language file, because its texts are the built-in ones.
    EXPECT_EQ(TLanguageManager::LanguageFile(0), "");
    EXPECT_EQ(TLanguageManager::LanguageFile(1), ProgramDir() + "lang/1033/ENU.qm");
    EXPECT_EQ(TLanguageManager::LanguageFile(2), ProgramDir() + "lang/1028/CHT.qm");
    // The build puts both beside the program.
    EXPECT_TRUE(FileExists(TLanguageManager::LanguageFile(1)));
    EXPECT_TRUE(FileExists(TLanguageManager::LanguageFile(2)));
}

TEST(LanguageManager, NoSettingsFileStartsInEnglishAndStoresIt)
{
    TFreshSettings settings;
    TLanguageManager lm;
    // Before LoadLanguage runs, LangStr gives the built-in Simplified Chinese.
    EXPECT_EQ(LangStr(SWarning), "警告");
    lm.LoadLanguage();
    // With no stored ID the manager picks English and writes ID=1 into a file that did not exist
    // before.
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.FileText(), "[Language]\nID=1\n\n");
    // Every entry answers with its English text.
    for (int32_t i = 0; i < LangStringCount; ++i)
        EXPECT_EQ(LangStr(TLangString{i}), English(TLangString{i})) << LangStringName(i);
    EXPECT_EQ(LangStr(SWarning), "Warning");
}

TEST(LanguageManager, StoredMinusOneShowsTheSourcesAndStaysMinusOne)
{
    TFreshSettings settings("[Language]\nID=-1\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    // -1 selects index 0 but is not rewritten to 0.
    EXPECT_EQ(lm.CurrentLanguageIndex(), 0);
    EXPECT_EQ(LangStr(SWarning), "警告");
    EXPECT_EQ(LangStr(SPortInfo), "端口");
    // The file text is byte for byte what was written, so LoadLanguage wrote nothing.
    EXPECT_EQ(settings.FileText(), "[Language]\nID=-1\n");
}

TEST(LanguageManager, SwitchingStoresTheIndexAndTranslatesTheStrings)
{
    TFreshSettings settings("[Language]\nID=0\n");
    TLanguageManager lm;
    std::vector<bool> changes;
    // Records the flag of each emission; refused switches must add none.
    QObject::connect(&lm, &TLanguageManager::LanguageChanged, [&](bool full) { changes.push_back(full); });
    lm.LoadLanguage();
    EXPECT_EQ(LangStr(SWarning), "警告");

    lm.SetLanguage(1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
    EXPECT_EQ(LangStr(SWarning), English(SWarning));

    lm.SetLanguage(2);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 2);
    EXPECT_EQ(LangStr(SWarning), Traditional(SWarning));
    EXPECT_EQ(LangStr(SFileFormatError), Traditional(SFileFormatError));

    // Outside the three languages nothing changes.
    for (int32_t bad : {3, -1, 1033})
        lm.SetLanguage(bad);
    // 1033 is refused because SetLanguage takes an index, not a LanguageId.
    EXPECT_EQ(lm.CurrentLanguageIndex(), 2);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 2);
    EXPECT_EQ(LangStr(SWarning), Traditional(SWarning));

    lm.SetLanguage(0);
    EXPECT_EQ(LangStr(SWarning), "警告");
    // Four full changes: one from LoadLanguage and one for each of the three accepted switches.
    EXPECT_EQ(changes, (std::vector<bool>{true, true, true, true}));
}

TEST(LanguageManager, AnUnknownStoredIndexReadsAsEnglish)
{
    TFreshSettings settings("[Language]\nID=7\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    // ID=7 lies past the three languages, so English is chosen and the stored ID is corrected to
    // 1.
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
}

TEST(LanguageManager, SimpleEditionToggle)
{
    TFreshSettings settings;
    TLanguageManager lm;
    std::vector<bool> changes;
    QObject::connect(&lm, &TLanguageManager::LanguageChanged, [&](bool full) { changes.push_back(full); });
    lm.LoadLanguage();
    // The toggle starts unchecked whatever the language: the first click
    // checks it and selects English again, the second Simplified Chinese.
    lm.btchckbx1Click(true);
    EXPECT_EQ(lm.CurrentLanguageIndex(), 1);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 1);
    EXPECT_EQ(LangStr(SInfo), English(SInfo));
    lm.btchckbx1Click(false);
    EXPECT_EQ(lm.CurrentLanguageIndex(), 0);
    EXPECT_EQ(settings.Settings().GetLanguageID(), 0);
    EXPECT_EQ(LangStr(SInfo), "信息");
    // The load emits a full change, and each of the toggle's two switches emits a partial one.
    EXPECT_EQ(changes, (std::vector<bool>{true, false, false}));
}

// One other kept show is the common case after a crash: the English count
// must read right for one as for more.
TEST(LanguageManager, TheShowsStillWaitingAreCountedRightForOne)
{
    TFreshSettings settings("[Language]\nID=1\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    // Both 1 and 2 are checked, so the singular form is tested alongside the plural.
    for (size_t others : {size_t(1), size_t(2)}) {
        const std::string text = WaitingShowsText(others, false);
        EXPECT_NE(text.find(std::to_string(others)), std::string::npos) << text;
        // The regex rejects "1 shows" and "1 <word> shows", the plural after a count of one.
        EXPECT_FALSE(std::regex_search(text, std::regex(R"(\b1 (\w+ )?shows\b)"))) << text;
    }
}

TEST(LanguageManager, WithoutTheManagerTheStringsAreBuiltIn)
{
    TFreshSettings settings;
    {
        TLanguageManager lm;
        lm.LoadLanguage();
        // The loaded English applies only while the manager lives.
        EXPECT_EQ(LangStr(SOutOfMemory), English(SOutOfMemory));
    }
    // Destroying the manager brings back the built-in Simplified Chinese texts.
    EXPECT_EQ(LangStr(SOutOfMemory), "内存不足");
}

TEST(LanguageManager, QtsOwnTextsFollowTheLanguage)
{
    // The language files of Qt itself come from the system (qt6-translations-l10n).
    for (int32_t index : {0, 2}) {
        // Qt's own translations for indexes 0 and 2 come from the system, and the test stops if
        // either is missing.
        ASSERT_TRUE(FileExists(TLanguageManager::QtLanguageFile(index))) << TLanguageManager::QtLanguageFile(index);
    }
    // English needs no Qt file, as Qt's texts are already English.
    EXPECT_EQ(TLanguageManager::QtLanguageFile(1), "");

    TFreshSettings settings("[Language]\nID=1\n");
    TLanguageManager lm;
    lm.LoadLanguage();
    // Builds a fresh box on each call, so the button text is taken in the language in force.
    auto yes = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    };
    auto lookIn = [] {
        QFileDialog dialog;
        // Uses Qt's own dialog rather than the platform's, so its label is a widget that can be
        // found by object name.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        return label != nullptr ? label->text() : QString();
    };
    const QString englishYes = yes();
    const QString englishLookIn = lookIn();
    EXPECT_EQ(englishYes, QStringLiteral("&Yes"));
    EXPECT_FALSE(englishLookIn.isEmpty());
    // English comes last, so switching back must also undo the Chinese Qt translation.
    for (int32_t index : {0, 2, 1}) {
        lm.SetLanguage(index);
        if (index == 1) {
            EXPECT_EQ(yes(), englishYes);
            EXPECT_EQ(lookIn(), englishLookIn);
        } else {
            EXPECT_TRUE(yes().contains(QChar(0x662F))) << index << ": " << yes().toStdString();  // 是
            EXPECT_NE(lookIn(), englishLookIn) << index;
        }
    }
}

namespace {

// What the user is shown for what Raise raises.
std::function<std::string()> Shown(std::function<void()> Raise)
{
    // The raising code runs only when the returned function is called, so it runs again in each
    // language.
    return [Raise] {
        try {
            Raise();
        } catch (const std::exception& e) {
            return ExceptionText(e);
        }
        // A marker string that the later check treats as a failure to raise.
        return std::string("(nothing raised)");
    };
}

bool HasHan(const std::string& Text)
{
    // Every CJK ideograph is three bytes in UTF-8 starting 0xE3..0xE9.
    for (unsigned char c : Text)
        if (c >= 0xE3 && c <= 0xE9)
            return true;
    return false;
}

std::string WithoutNames(std::string Text, const std::vector<std::string>& Names)
{
    // Removes every occurrence of each name in turn. The empty check prevents an endless loop,
    // since finding an empty string matches at every position.
    for (const std::string& n : Names)
        for (size_t at = Text.find(n); !n.empty() && at != std::string::npos; at = Text.find(n))
            Text.erase(at, n.size());
    return Text;
}

// A Latin word of a text once the names it carries (its arguments, and the
// names of programs, formats and units that no language translates) are
// taken out; empty when there is none.
std::string LatinWord(std::string Text, const std::vector<std::string>& Arguments)
{
    std::vector<std::string> names = Arguments;
    // Besides the arguments, the product name and these fixed names count as allowed Latin text.
    names.insert(names.end(), {SProductName, "Memhold", "GiB", "RAR"});
    Text = WithoutNames(Text, names);
    // Only runs of two or more letters count as a word, so a single leftover Latin letter or digit
    // passes.
    static const std::regex word("[A-Za-z]{2,}");
    std::smatch m;
    return std::regex_search(Text, m, word) ? m.str() : std::string();
}

// The name of a part inside the program that a text tells of, once its
// arguments are taken out; empty when there is none.
std::string InternalPart(std::string Text, const std::vector<std::string>& Arguments)
{
    Text = WithoutNames(Text, Arguments);
    // Words for the block file, the map and Memhold in English, Simplified and Traditional
    // Chinese, matched in any letter case.
    static const std::regex part("block file|\\bmap\\b|Memhold|块文件|區塊檔案|映射", std::regex::icase);
    std::smatch m;
    return std::regex_search(Text, m, part) ? m.str() : std::string();
}

}  // namespace

// Also the reason of every error number a file call gives (and of one none
// does), the pattern file's, the schedule folder's and the picture sequence's
// texts: a Chinese text holds no Latin word beyond the names it carries.
TEST(LanguageManager, FileVideoAndBlockStoreMessagesAreToldInEachLanguageWithTheirArguments)
{
    TFreshSettings settings("[Language]\nID=0\n");
    // The settings' fresh per-user folder holds the files too.
    const std::string dir = std::getenv("GLIMORA_HOME");
    test::TListFactoryScope lists;
    const std::string damaged = dir + "/damaged.vid", packed = dir + "/packed.vid";
    // Two .vid files that are not valid: one of plain text, and one that starts like a RAR
    // archive.
    std::ofstream(damaged, std::ios::binary) << "kelo and nothing more";
    std::ofstream(packed, std::ios::binary) << "Rar! but no archive";
    const std::string blocks = dir + "/blocks.dat";
    // The loader reports through its error string instead of raising, so its result serves
    // directly as the case's text.
    auto loadVid = [](const std::string& Name) {
        return [Name] {
            TFrameDataLayer layer;
            std::string error;
            LoadVidFile(Name, layer, {}, error);
            return error;
        };
    };
    // Each case comes from a recorder that raises while creating its file: a missing folder, an
    // encoder chosen by dialog, or the odd width 31 with H.264.
    auto avi = [&](TAVICompressor C, int32_t W, const std::string& Name) {
        return Shown([=] {
            TAVIRecorder r;
            r.Filename = Name;
            r.Compressor = C;
            r.SetWidth(W);
            r.SetHeight(20);
            r.CreateAVIFile(0);
        });
    };
    // A case for a text that needs no failure to produce it.
    auto text = [](TLangString Name) { return [Name] { return LangStr(Name); }; };
    struct TCase {
        std::string Name;
        std::function<std::string()> Text;
        std::vector<std::string> Arguments;
    };
    std::vector<TCase> cases = {
        {"full disk", Shown([] {
             // /dev/full accepts the open but fails every write with ENOSPC, which the final check
             // looks for in this text.
             TFileStream full("/dev/full", fmOpenWrite);
             full.WriteInt32(1);
         }),
         {"/dev/full"}},
        {"avi folder", avi(acNoCompress, 32, dir + "/no such folder/show.avi"),
         {dir + "/no such folder/show.avi"}},
        {"avi encoder", avi(acShowDialog, 32, dir + "/show.avi"), {}},
        {"avi size", avi(acH264, 31, dir + "/show.avi"), {}},
        {"avi frame", text(SVideoFrameFailed), {}},
        {"vid damaged", loadVid(damaged), {damaged}},
        {"vid missing", loadVid(dir + "/missing.vid"), {dir + "/missing.vid"}},
        {"vid packed", loadVid(packed), {packed}},
        {"gallery", [] { return Format(LangStr(SCannotReadFile), {"/x/a.vid", LangStr(SFileDamagedOrOther)}); },
         {"/x/a.vid"}},
        {"block file read-only", Shown([&] { TBlockStream(blocks, true).AddBlock(std::vector<uint8_t>{1}); }), {blocks}},
        {"block file in use", Shown([&] {
             // The reader is opened while the writer still holds the file, and that must raise.
             TBlockStream writer(blocks, false);
             TBlockStream reader(blocks, true);
         }),
         {blocks}},
        {"block file size", Shown([&] { TBlockStream(blocks, false).AddBlock(nullptr, -1); }), {}},
        {"program start", [] {
             // Built from the English source text and a system error, whose reason must also come
             // out in the language in force.
             return TLangMessage(SCannotStartProgram, "Cannot start \"%s\". %s", {"/h/MemholdEx.exe"},
                                 TSystemError{EACCES}).Text();
         },
         {"/h/MemholdEx.exe"}},
        {"program ended", [] { return Format(LangStr(SProgramEndedAtStart), {"/h/MemholdEx.exe"}); },
         {"/h/MemholdEx.exe"}},
        {"map room", [] {
             return TLangMessage(SMapNoRoom, "The system's shared memory has no room left to pass frames. %s", {},
                                 TSystemError{ENOSPC}).Text();
         },
         {}},
        {"memhold restarted", text(SMemholdRestarted), {}},
        {"memhold full", text(SMemholdFull), {}},
        {"memhold block", text(SMemholdBlockTooLarge), {}},
        {"memhold start", text(SMemholdNotStarted), {}},
        {"memhold room", text(SMemholdNoRoom), {}},
        {"memhold stored", text(SMemholdNotStored), {}},
        {"memhold channel", text(SMemholdNoChannel), {}},
        {"memory store", text(SMemoryStoreFull), {}},
        {"big table", text(SBlockStoreNoFile), {}},
    };
    // Adds one case for each entry of the system error mapping.
    for (const TSystemReason* r = SystemReasonsBegin(); r != SystemReasonsEnd(); ++r)
        cases.push_back({"errno " + std::to_string(r->Error), [e = r->Error] { return SystemErrorText(e); }, {}});
    // ECHRNG has no entry in the mapping, so its text must carry the number itself.
    cases.push_back({"errno ECHRNG", [] { return SystemErrorText(ECHRNG); }, {std::to_string(ECHRNG)}});
    // Parses bytes from memory, so the pattern file cases need no file on disk.
    const auto parsedQdf = [](std::vector<uint8_t> Bytes) {
        return Shown([Bytes] {
            TReadOnlyMemoryStream s(Bytes.data(), int64_t(Bytes.size()));
            TQdfContent content;
            ParseQdfStream(s, content);
        });
    };
    // One frame a record: the second cut short, or the first's bytes changed.
    std::vector<uint8_t> cutQdf = test::QdfFile(test::TQdfSpec{.BlockSize = 32 * 16 * 3});
    // Dropping the last three bytes cuts the second record short. Its text must carry both 1 and
    // 2.
    cutQdf.resize(cutQdf.size() - 3);
    cases.push_back({"cut pattern file", parsedQdf(cutQdf), {"1", "2"}});
    std::vector<uint8_t> damagedQdf = test::QdfFile(test::TQdfSpec{.BlockSize = 32 * 16 * 3});
    // XOR with 0x5A changes this byte whatever its value; the text must name record 1.
    damagedQdf[45 + 8 + 5] ^= 0x5A;
    cases.push_back({"damaged pattern file", parsedQdf(damagedQdf), {"1"}});
    // The schedule's QD folder where a file of that name stands.
    const std::string card = dir + "/card";
    std::filesystem::create_directories(card);
    // A plain file named QD stands where ForceSaveFolder must make a folder.
    std::ofstream(card + "/QD") << "a file";
    cases.push_back({"schedule folder", Shown([card] { ForceSaveFolder(card + "/QD/"); }), {card + "/QD"}});
    cases.push_back({"pictures skipped", text(SPicturesSkipped), {}});
    // The particle page's picture browse: a PNG cut short, a text named .png,
    // a damaged chunk, a header past the size limits.
    const auto readAll = [](const std::string& Name) {
        std::ifstream in(Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string fixtures = std::string(GLIMORA_FIXTURES) + "/png/";
    const std::string rgba = readAll(fixtures + "rgba.png");
    ASSERT_GT(rgba.size(), 33u);
    std::string damagedPng = rgba, widePng = rgba;
    // Changes a byte past the 33 bytes of signature and header chunk, so the header still reads
    // while a later chunk is damaged.
    damagedPng[40] ^= 0x55;
    // 70000 pixels wide, its header's checksum made anew.
    widePng[17] = 0x01, widePng[18] = 0x11, widePng[19] = 0x70;
    // Standard CRC-32 (reflected, polynomial 0xEDB88320) over bytes 12 to 28, the header chunk's
    // type and its 13 data bytes, as PNG requires. Without it the reader would report a damaged
    // file rather than one too large.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= uint8_t(widePng[i]);
        for (int k = 0; k < 8; ++k)
            crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        widePng[size_t(29 + i)] = char(uint8_t(crc >> (24 - 8 * i)));
    const auto png = [&](const std::string& Name, const std::string& Bytes) {
        const std::string file = dir + "/" + Name;
        std::ofstream(file, std::ios::binary) << Bytes;
        return Shown([file] {
            TBitmap32 picture;
            bool alpha = false;
            LoadPngToBitmap32(picture, file, alpha);
        });
    };
    cases.push_back({"png cut short", png("cut short.png", readAll(fixtures + "truncated.png")), {dir + "/cut short.png"}});
    cases.push_back({"png of text", png("notes.png", "just some notes\n"), {dir + "/notes.png"}});
    cases.push_back({"png damaged", png("damaged.png", damagedPng), {dir + "/damaged.png"}});
    cases.push_back({"png too large", png("wide.png", widePng), {dir + "/wide.png"}});
    cases.push_back({"png larger than its data", [] { return Format(LangStr(SPngLargerThanData), {"/x/a.png"}); },
                     {"/x/a.png"}});
    cases.push_back({"png pixel format", [] { return Format(LangStr(SPngPixelFormat), {"/x/a.png"}); }, {"/x/a.png"}});
    // The chip table edited by hand, and one that is not there.
    struct TChipTableScope {
        // Frees the chip table when the test ends, so the table loaded here does not carry into
        // later tests.
        ~TChipTableScope() { FreeChipTable(); }
    } chipTable;
    const std::string chips = dir + "/CtrlType.ini";
    // The third line's code 2x is not a number, and the text must quote it along with the file
    // name.
    std::ofstream(chips) << "WS2811,1\nUCS1903,2\nSK6812,2x\n";
    cases.push_back({"chip code", Shown([chips] { LoadChipTableFromFile(chips); }), {chips, "2x"}});
    cases.push_back({"chip table missing", Shown([dir] { LoadChipTableFromFile(dir + "/NoChips.ini"); }),
                     {dir + "/NoChips.ini"}});
    cases.push_back({"unknown error", text(SUnknownError), {}});
    TLanguageManager lm;
    lm.LoadLanguage();
    for (const TCase& c : cases) {
        std::string shown[3];
        // Each case is shown in all three languages through SetLanguage, and the text is built
        // after each switch, so it picks up the language in force.
        for (int32_t language : {0, 1, 2}) {
            lm.SetLanguage(language);
            shown[language] = c.Text();
            EXPECT_FALSE(shown[language].empty()) << c.Name << " in " << language;
            EXPECT_EQ(shown[language].find("(nothing raised)"), std::string::npos) << c.Name;
            for (const std::string& a : c.Arguments)
                EXPECT_NE(shown[language].find(a), std::string::npos) << c.Name << " in " << language << ": " << shown[language];
        }
        // Simplified and Traditional Chinese are no English left over, and
        // each language has words of its own.
        for (int32_t chinese : {0, 2}) {
            EXPECT_TRUE(HasHan(shown[chinese])) << c.Name << ": " << shown[chinese];
            EXPECT_EQ(LatinWord(shown[chinese], c.Arguments), "") << c.Name << ": " << shown[chinese];
        }
        // The English text holds no Han character at all.
        EXPECT_FALSE(HasHan(shown[1])) << c.Name << ": " << shown[1];
        // The user is told of frames and files, never of the parts inside
        // the program that keep them.
        for (const std::string& s : shown)
            EXPECT_EQ(InternalPart(s, c.Arguments), "") << c.Name << ": " << s;
        // English must hold a word beyond its names, and the two Chinese texts must differ, so no
        // language merely copies another.
        EXPECT_NE(LatinWord(shown[1], c.Arguments), "") << c.Name << ": " << shown[1];
        EXPECT_NE(shown[0], shown[2]) << c.Name;
    }
    // The system's reasons come from the one mapping, in the language in force.
    lm.SetLanguage(2);
    // cases[0] wrote to /dev/full and cases[1] named a missing folder. Their texts must hold the
    // mapped reasons in Traditional Chinese.
    EXPECT_NE(cases[0].Text().find(SystemErrorText(ENOSPC)), std::string::npos);
    EXPECT_NE(cases[1].Text().find(SystemErrorText(ENOENT)), std::string::npos);
    // SetLanguage also stores the index, so the settings end at 0, as they began.
    lm.SetLanguage(0);
}

