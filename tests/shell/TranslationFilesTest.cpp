/*
 * Keeps the language files in step with the code. lupdate extracts every source text into a
 * scratch file, and each of those must appear finished in every language file. Each built-in
 * message string must appear once. Translations must keep their printf specifiers and carriage
 * returns. ReadTsFile, LanguageSource and TranslationOf come from the shell test support.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <QStringList>
#include <map>
#include <regex>

#include "ShellTestSupport.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"

using namespace glimora;

namespace {

// Every test loops over this list, so a new language file only needs adding here.
const char* const LanguageFiles[] = {"ENU.ts", "CHT.ts"};

// The printf specifiers of a text, in order, by kind ("%d", "%s", ...).
std::vector<std::string> Specifiers(const std::string& Text)
{
    // An optional minus, width digits or '*', and an optional precision are skipped; only the
    // conversion letter is captured. "%%" therefore yields "%": "100%% %-5.2f" gives {"%", "f"}.
    static const std::regex spec("%(?:-?[0-9*]*(?:\\.[0-9*]+)?)([dusxXfegnmp%])");
    std::vector<std::string> kinds;
    for (auto it = std::sregex_iterator(Text.begin(), Text.end(), spec); it != std::sregex_iterator(); ++it)
        kinds.push_back((*it)[1].str());
    return kinds;
}

}  // namespace

TEST(TranslationFiles, EverySourceTextHasAFinishedTranslation)
{
    TFreshHome home;
    std::string scratch = home.Dir() + "/scratch.ts";
    QProcess lupdate;
    lupdate.start(GLIMORA_LUPDATE, {QStringLiteral("-silent"), QStringLiteral(GLIMORA_SOURCE_DIR "/src"),
                                    QStringLiteral("-ts"), QString::fromStdString(scratch)});
    // Bounded at 120000 ms, so a stuck lupdate fails the test rather than hanging it.
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    std::vector<TTsMessage> found = ReadTsFile(scratch);
    // An empty extraction would let the loops below pass without checking anything.
    ASSERT_FALSE(found.empty());
    for (const char* file : LanguageFiles) {
        std::vector<TTsMessage> ts = ReadTsFile(LanguageSource(file));
        for (const TTsMessage& f : found) {
            auto it = std::find_if(ts.begin(), ts.end(), [&](const TTsMessage& m) {
                // Context, source and comment must all match, so one source text under two
                // comments counts as two entries.
                return m.Context == f.Context && m.Source == f.Source && m.Comment == f.Comment;
            });
            ASSERT_NE(it, ts.end()) << file << " lacks " << f.Context << " / " << f.Source;
            EXPECT_TRUE(it->Finished && !it->Translation.empty()) << file << ": " << f.Context << " / " << f.Source;
        }
    }
}

TEST(TranslationFiles, EveryMessageStringOnceAndFinished)
{
    for (const char* file : LanguageFiles) {
        std::vector<TTsMessage> ts = ReadTsFile(LanguageSource(file));
        std::map<std::string, int> seen;
        for (const TTsMessage& m : ts)
            if (m.Context == "LangStrings")
                ++seen[m.Comment + "=" + m.Source];
        // Keys are name "=" built-in text, for example "X=Y". Equal sizes rule out strays; a count
        // of 1 per key rules out duplicates.
        EXPECT_EQ(seen.size(), size_t(LangStringCount)) << file;
        for (int32_t i = 0; i < LangStringCount; ++i) {
            std::string key = std::string(LangStringName(i)) + "=" + LangStringBuiltIn(i);
            EXPECT_EQ(seen[key], 1) << file << ": " << LangStringName(i);
            EXPECT_FALSE(TranslationOf(ts, "LangStrings", LangStringBuiltIn(i), LangStringName(i)).empty());
        }
    }
}

TEST(TranslationFiles, TranslationsKeepTheFormatSpecifiers)
{
    for (const char* file : LanguageFiles)
        for (const TTsMessage& m : ReadTsFile(LanguageSource(file))) {
            // A lost or changed argument would make Format raise where the text is used.
            EXPECT_EQ(Specifiers(m.Translation), Specifiers(m.Source)) << file << ": " << m.Source;
            // Checked apart from the specifiers, which ignore '\r'.
            EXPECT_EQ(std::count(m.Translation.begin(), m.Translation.end(), '\r'),
                      std::count(m.Source.begin(), m.Source.end(), '\r'))
                << file << ": " << m.Comment;
        }
    // A text in another script and an escaped percent, to check Specifiers itself.
    EXPECT_EQ(Specifiers("%s  行数:%d 列数:%d "), (std::vector<std::string>{"s", "d", "d"}));
    EXPECT_EQ(Specifiers("100%% %-5.2f"), (std::vector<std::string>{"%", "f"}));
}
