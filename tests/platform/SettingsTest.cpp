/*
 * Pins down how TSettings reads and writes the per-user Glimora.ini, and how TIniFile beneath it
 * treats the file. Each test starts in a TFreshHome, so DefaultFileName() names a file in an empty
 * folder. Getters read the file as it stands, since the tests overwrite it with WriteText between
 * calls and expect the next read to see the change. Setters rewrite one key, while FAlignOff,
 * FShowVantle and FDataBuckBits are cached in the object when it is built. TIniFile objects on one
 * file share nothing but the file, so a write through one is seen by the others.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <locale>
#include <sstream>
#include <thread>

#include "FreshHome.h"
#include "platform/IniFiles.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

void WriteText(const std::string& name, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file holds exactly Text
    // before anything reads it. Binary mode keeps each \n a single byte, as the expected file
    // texts assume.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
}

// Runs a test body under the German locale (decimal comma) in both C and C++.
class TGermanLocale {
public:
    TGermanLocale()
    {
        // A null name only queries the locale. The result is copied into FSaved because the next
        // setlocale call may overwrite the buffer it points to.
        const char* old = std::setlocale(LC_ALL, nullptr);
        FSaved = old ? old : "C";
        // When the locale is not installed nothing is switched, Active() reports false, and the
        // destructor only resets the C locale to the saved name.
        FActive = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // Setting a named global C++ locale also sets the C locale, so C and stream formatting
        // both use the decimal comma. The previous global is kept so it can be restored.
        if (FActive)
            FOldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~TGermanLocale()
    {
        // Restores in the reverse order of the constructor, C++ global first and then the C locale
        // by name, so later tests run in the locale they started in.
        if (FActive)
            std::locale::global(FOldGlobal);
        std::setlocale(LC_ALL, FSaved.c_str());
    }
    bool Active() const { return FActive; }

private:
    std::string FSaved;
    bool FActive = false;
    std::locale FOldGlobal;
};

}  // namespace

TEST(Settings, EveryKeyHasItsDefault)
{
    // The fresh home is empty, so DefaultFileName() names a file that does not exist yet.
    TFreshHome home;
    TSettings withFile(TSettings::DefaultFileName());
    TSettings without;
    // Each row holds a getter and the value it must give with a file name and without one. Only ID
    // differs: 1 with a file, 0 without.
    struct Key {
        const char* name;
        std::function<double(TSettings&)> get;
        double withFile, without;
    } keys[] = {
        {"DataBuckFile bit 5", [](TSettings& s) { return s.GetDataBuckFileBit(5); }, 0, 0},
        {"HVScale", [](TSettings& s) { return s.GetHVScale(); }, 1.0, 1.0},
        {"ImgeScale", [](TSettings& s) { return s.GetImgeScale(); }, 10, 10},
        {"LayerCount", [](TSettings& s) { return s.GetLayerCount(); }, 3, 3},
        {"RGBChannel", [](TSettings& s) { return s.GetRGBChannel(); }, 7, 7},
        {"SculptAlign", [](TSettings& s) { return s.GetSculptAlign(); }, 1, 1},
        {"ID", [](TSettings& s) { return s.GetLanguageID(); }, 1, 0},
        {"MaxCounted", [](TSettings& s) { return s.GetMaxCounted(); }, 1, 1},
        {"BigFile", [](TSettings& s) { return s.GetBigFile(); }, 0, 0},
        {"EqualCircle", [](TSettings& s) { return s.GetEqualCircle(); }, 0, 0},
        {"Level", [](TSettings& s) { return s.GetLevel(); }, 0, 0},
        {"SculptJM", [](TSettings& s) { return s.GetSculptJM(); }, 0, 0},
        {"ShowVantle", [](TSettings& s) { return s.GetShowVantle(); }, 0, 0},
        {"Image", [](TSettings& s) { return s.GetImage(); }, 0, 0},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(k.get(withFile), k.withFile) << k.name;
        EXPECT_EQ(k.get(without), k.without) << k.name;
    }
    // Nothing installed: the accessor answers with the defaults of no file.
    EXPECT_EQ(Settings().GetLanguageID(), 0);
    // With no settings object installed, the global accessor has no TIniFile behind it.
    EXPECT_EQ(Settings().IniFile(), nullptr);
    EXPECT_FALSE(withFile.FAlignOff);
    EXPECT_FALSE(withFile.FShowVantle);
    // Reading makes no file; the first write does.
    EXPECT_FALSE(FileExists(TSettings::DefaultFileName()));
    // The default file sits directly in the fresh home folder under the fixed name Glimora.ini.
    EXPECT_EQ(ExtractFileName(TSettings::DefaultFileName()), "Glimora.ini");
    EXPECT_EQ(ExtractFilePath(TSettings::DefaultFileName()), IncludeTrailingPathDelimiter(home.Dir()));
}

TEST(Settings, FileTextIsExactInEveryLocale)
{
    // Runs the same writes in the C locale and then under the German one. Each pass has its own
    // fresh home, so the expected file text starts from nothing.
    for (bool german : {false, true}) {
        TFreshHome home;
        std::unique_ptr<TGermanLocale> locale;
        if (german) {
            locale = std::make_unique<TGermanLocale>();
            if (!locale->Active())
                GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
        }
        TSettings s(TSettings::DefaultFileName());
        // Setting FAlignOff by hand is what SetSculptAlign() stores, hence SculptAlign=0 in the
        // file and GetSculptAlign() false.
        s.FAlignOff = true;
        s.SetSculptAlign();
        s.SetImgeScale(12);
        s.SetHVScale(1.1f);
        s.SetDataBuckFileBit(1, true);
        s.SetDataBuckFileBit(5, true);
        // Keys appear in the order they were first written, and the section ends with a blank
        // line. HVScale must read 1.1 with a dot even under the decimal comma. DataBuckFile is the
        // mask for bits 1 and 5: 2 + 32 = 34.
        EXPECT_EQ(FileText(TSettings::DefaultFileName()),
                  "[Main]\nSculptAlign=0\nImgeScale=12\nHVScale=1.1\nDataBuckFile=34\n\n")
            << (german ? "de_DE" : "C");
        EXPECT_EQ(s.GetImgeScale(), 12);
        EXPECT_EQ(s.GetHVScale(), 1.1f);
        EXPECT_FALSE(s.GetSculptAlign());
        EXPECT_EQ(s.FDataBuckBits, 34);
        // A new object takes its cached flags from the file.
        s.SetShowVantle(true);
        // Built after SetShowVantle(true) has written, so its constructor reads both cached flags
        // back from the file.
        TSettings again(TSettings::DefaultFileName());
        EXPECT_TRUE(again.FAlignOff);
        EXPECT_TRUE(again.FShowVantle);
    }
}

TEST(Settings, ABitWrittenThroughAnotherObjectKeepsTheOthers)
{
    TFreshHome home;
    std::string name = TSettings::DefaultFileName();
    // The host's object exists before the backup state is in the file.
    TSettings host(name);
    WriteText(name, "[Main]\nDataBuckFile=32\n");
    TSettings worker(name);
    worker.SetDataBuckFileBit(1, false);
    // Bit 5 reads as set although host never saw it written, so the getter goes to the file rather
    // than to the cache.
    EXPECT_TRUE(host.GetDataBuckFileBit(5));
    // Clearing bit 1 through host must start from the file's 32, not from host's earlier state, or
    // bit 5 would be written away. Both the file and FDataBuckBits end at 32.
    host.SetDataBuckFileBit(1, false);
    EXPECT_EQ(TIniFile(name).ReadInteger("Main", "DataBuckFile", -1), 32);
    EXPECT_EQ(host.FDataBuckBits, 32);
}

TEST(Settings, TwoThreadsSettingDifferentBitsLoseNone)
{
    TFreshHome home;
    std::string name = TSettings::DefaultFileName();
    // Two objects on one file each set their own bit from a thread. Bit 5 is set before the
    // threads start and must survive them.
    TSettings window(name), backup(name);
    window.SetDataBuckFileBit(5, true);
    auto flip = [](TSettings* s, int bit, int* lost) {
        for (int k = 0; k < 1000; ++k) {
            // Odd k sets the bit, so the last pass (k = 999) leaves bits 1 and 2 on.
            bool on = k % 2 == 1;
            s->SetDataBuckFileBit(bit, on);
            // A read straight after a write must see that write, even while the other thread
            // rewrites the same key.
            if (s->GetDataBuckFileBit(bit) != on)
                ++*lost;
        }
    };
    int lostA = 0, lostB = 0;
    std::thread a(flip, &window, 1, &lostA), b(flip, &backup, 2, &lostB);
    a.join();
    b.join();
    EXPECT_EQ(lostA, 0);
    EXPECT_EQ(lostB, 0);
    // Bits 5, 2 and 1 give 32 + 4 + 2 = 38. A lost update from either thread would show up as a
    // missing bit.
    EXPECT_EQ(TIniFile(name).ReadInteger("Main", "DataBuckFile", -1), 32 + 4 + 2);
}

TEST(Settings, RefusedValuesAndDamagedEntries)
{
    TFreshHome home;
    std::string name = TSettings::DefaultFileName();
    TSettings s(name);
    s.SetHVScale(2.5f);
    // Zero, negative and non-finite scales are refused and leave the stored 2.5 in place.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY})
        s.SetHVScale(bad);
    EXPECT_EQ(s.GetHVScale(), 2.5f);
    s.SetLanguageID(2);
    // 1033, the English LanguageId rather than its index, is refused like 3 and -2.
    for (int bad : {3, -2, 1033})
        s.SetLanguageID(bad);
    EXPECT_EQ(s.GetLanguageID(), 2);

    // Each case overwrites the file and reads back through the same object. Unreadable or
    // out-of-range entries give the defaults HVScale 1.0, ImgeScale 10 and ID 1. ID=-1 is kept as
    // a value of its own. Section and key names match in any letter case.
    struct Case {
        const char* file;
        float hvScale;
        int32_t id;
        int32_t imgeScale;
    } cases[] = {
        {"[Main]\nHVScale=abc\n[Language]\nID=-1\n", 1.0f, -1, 10},
        {"[Main]\nHVScale=0\nImgeScale=12.5\n[Language]\nID=7\n", 1.0f, 1, 10},
        {"[Main]\nHVScale=-3\n[Language]\nID=x\n", 1.0f, 1, 10},
        {"[main]\nhvscale=0.25\nimgescale=16\n[language]\nid=0\n", 0.25f, 0, 16},
    };
    for (const Case& c : cases) {
        WriteText(name, c.file);
        EXPECT_EQ(s.GetHVScale(), c.hvScale) << c.file;
        EXPECT_EQ(s.GetLanguageID(), c.id) << c.file;
        EXPECT_EQ(s.GetImgeScale(), c.imgeScale) << c.file;
    }
    // A file that cannot be written keeps its defaults and raises nothing.
    ForceDirectories(home.Dir() + "/gone");
    // The object is made while its folder exists. The folder is then removed, so every later write
    // fails.
    TSettings gone(home.Dir() + "/gone/Glimora.ini");
    std::filesystem::remove_all(home.Dir() + "/gone");
    // TIniFile raises EIniFileException on such a write (see AFailedWriteLeavesTheKeyUnwritten),
    // and the setters must absorb it.
    EXPECT_NO_THROW(gone.SetDataBuckFileBit(5, true));
    EXPECT_NO_THROW(gone.SetLayerCount(9));
    // The failed write leaves nothing behind, so the default 3 is read again.
    EXPECT_EQ(gone.GetLayerCount(), 3);
    // Without a file nothing is written anywhere.
    TSettings none;
    none.SetLayerCount(9);
    none.SetDataBuckFileBit(5, true);
    EXPECT_EQ(none.GetLayerCount(), 3);
    EXPECT_FALSE(none.GetDataBuckFileBit(5));
}

TEST(Settings, NumbersAreBroughtIntoTheRangeTheirDialogAllows)
{
    TFreshHome home;
    const std::string name = TSettings::DefaultFileName();
    TSettings s(name);
    // Looks up each key's getter by name, so a case row needs only the key.
    const std::map<std::string, std::function<int32_t()>> get = {
        {"ImgeScale", [&] { return s.GetImgeScale(); }}, {"LayerCount", [&] { return s.GetLayerCount(); }},
        {"RGBChannel", [&] { return s.GetRGBChannel(); }}, {"Level", [&] { return s.GetLevel(); }},
        {"Image", [&] { return s.GetImage(); }},
    };
    // Out-of-range values are clamped to the nearest end of the range, except LayerCount=1, which
    // falls back to the default 3. 4294967299 is 2^32 + 3, so a reader that cut it to 32 bits
    // would give 3 instead of the expected 16.
    struct TCase {
        const char* Key;
        int64_t Written;
        int32_t Read;
    } cases[] = {
        {"ImgeScale", 200000000, 16}, {"ImgeScale", 2500, 16}, {"ImgeScale", 0, 1}, {"ImgeScale", -7, 1},
        {"ImgeScale", 9, 9}, {"LayerCount", 1000000, 16}, {"LayerCount", 4294967299, 16}, {"LayerCount", 1, 3},
        {"LayerCount", 5, 5}, {"RGBChannel", 263, 7}, {"RGBChannel", -1, 0}, {"RGBChannel", 5, 5},
        {"Level", 257, 1}, {"Image", -3, 0},
    };
    for (const TCase& c : cases) {
        const std::string key = c.Key;
        // Level and Image live in the Language section; the other keys live in Main.
        const char* section = key == "Level" || key == "Image" ? "Language" : "Main";
        // Each case replaces the whole file, so no earlier key is left to mask the one under test.
        WriteText(name, std::string("[") + section + "]\n" + key + "=" + std::to_string(c.Written) + "\n");
        EXPECT_EQ(get.at(key)(), c.Read) << key << "=" << c.Written;
    }
}

TEST(IniFile, TwoObjectsOnOneFileKeepEachOthersKeys)
{
    TFreshHome home;
    std::string name = home.Dir() + "/two.ini";
    TIniFile host(name), dialog(name);
    host.WriteString("Main", "LayerCount", "5");
    dialog.WriteInteger("place", "Width", 64);
    host.WriteBool("Language", "BigFile", true);
    dialog.WriteInteger("place", "Height", 32);
    // Each write keeps the keys the other object wrote. Sections keep the order in which they were
    // first made, new keys go to the end of their section, and each section ends with a blank
    // line.
    EXPECT_EQ(FileText(name), "[Main]\nLayerCount=5\n\n[place]\nWidth=64\nHeight=32\n\n[Language]\nBigFile=1\n\n");
    // Reads cross over too: host sees the key dialog wrote, and dialog sees host's.
    EXPECT_EQ(host.ReadInteger("place", "Height", 0), 32);
    EXPECT_TRUE(dialog.ReadBool("Language", "BigFile", false));
}

TEST(IniFile, ReadsSeeTheFileAsItIsNow)
{
    TFreshHome home;
    std::string name = home.Dir() + "/outside.ini";
    TIniFile ini(name);
    // With no file yet, the section is simply absent and nothing is raised.
    EXPECT_FALSE(ini.SectionExists("Main"));
    // Another program rewrites the file in place: same size, same inode.
    WriteText(name, "[Main]\nLevel=1\n");
    EXPECT_EQ(ini.ReadInteger("Main", "Level", 0), 1);
    WriteText(name, "[Main]\nLevel=2\n");
    EXPECT_EQ(ini.ReadInteger("Main", "Level", 0), 2);
    // Once the file is deleted, reads fall back to the default. The next write makes a new file
    // holding only its own key, since Level=2 went with the deleted file.
    DeleteFile(name);
    EXPECT_EQ(ini.ReadInteger("Main", "Level", 0), 0);
    ini.WriteInteger("Main", "Image", 1);
    EXPECT_EQ(FileText(name), "[Main]\nImage=1\n\n");
}

TEST(IniFile, AFailedWriteLeavesTheKeyUnwritten)
{
    TFreshHome home;
    std::string dir = home.Dir() + "/gone";
    ForceDirectories(dir);
    TIniFile ini(dir + "/x.ini");
    std::filesystem::remove_all(dir);
    // The folder is gone, so the write fails. TIniFile raises, and nothing is kept in memory to be
    // read back.
    EXPECT_THROW(ini.WriteString("Main", "Key", "1"), EIniFileException);
    EXPECT_EQ(ini.ReadString("Main", "Key", "none"), "none");
}
