/*
 * Registers the Qt application environment for the shell tests at static initialisation and reads
 * Qt .ts language files into flat message records. It also finds a single translation among them,
 * installs a fresh settings object as the global one for a test's lifetime, and pulls the two MB
 * figures out of a memory refusal, checking that the localised text repeats them.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <fstream>
#include <regex>

#include "QtTestApp.h"

namespace {

// gtest takes ownership of the environment; the constant exists only so the registration runs
// before any test does.
[[maybe_unused]] ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtTestEnvironment("test_shell"));

}  // namespace

std::vector<TTsMessage> ReadTsFile(const std::string& FileName)
{
    std::vector<TTsMessage> messages;
    QFile file(QString::fromStdString(FileName));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    std::string context;
    TTsMessage m;
    // A message is built in document order: name sets the context, message resets the record,
    // source and comment fill it, and translation completes and stores it. Finished is true only
    // when the translation element has no type attribute.
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText().toStdString();
        } else if (xml.name() == u"message") {
            m = TTsMessage{context, {}, {}, {}, false};
        } else if (xml.name() == u"source") {
            m.Source = xml.readElementText().toStdString();
        } else if (xml.name() == u"comment") {
            m.Comment = xml.readElementText().toStdString();
        } else if (xml.name() == u"translation") {
            m.Finished = xml.attributes().value(QStringLiteral("type")).isEmpty();
            m.Translation = xml.readElementText().toStdString();
            messages.push_back(m);
        }
    }
    // A parse error ends the loop early and fails the test, yet the messages read so far are still
    // returned.
    EXPECT_FALSE(xml.hasError()) << FileName << ": " << xml.errorString().toStdString();
    return messages;
}

std::string LanguageSource(const char* File) { return std::string(GLIMORA_SOURCE_DIR) + "/resources/lang/" + File; }

std::string TranslationOf(const std::vector<TTsMessage>& Messages, const std::string& Context,
                          const std::string& Source, const std::string& Comment)
{
    std::string found;
    int count = 0;
    // Every match is counted, so a duplicate fails the test (the last one wins) and a missing
    // message gives an empty string.
    for (const TTsMessage& m : Messages)
        if (m.Context == Context && m.Source == Source && m.Comment == Comment) {
            found = m.Translation;
            ++count;
        }
    EXPECT_EQ(count, 1) << Context << " / " << Source << " / " << Comment;
    return found;
}

TFreshSettings::TFreshSettings(const std::string& FileText)
{
    // The text is written before TSettings is built so that it reads it; empty text writes no file
    // at all.
    if (!FileText.empty())
        std::ofstream(FileName(), std::ios::binary) << FileText;
    FSettings = std::make_unique<glimora::TSettings>(FileName());
    glimora::SetSettings(FSettings.get());
}

// The destructor body runs before FSettings is freed, so the global is cleared while the object is
// still alive.
TFreshSettings::~TFreshSettings() { glimora::SetSettings(nullptr); }

std::string TFreshSettings::FileText() const { return ::FileText(FileName()); }

bool RefusalFigures(const glimora::TLangMessage& Reason, int64_t& Needed, int64_t& Room)
{
    static const std::regex figures("about ([0-9]+) MB of memory, but the program can use only ([0-9]+) MB more");
    std::smatch m;
    // The figures come from the English text. For example, about 300 MB ... only 120 MB more gives
    // Needed 300 and Room 120, and the result is true only if the localised Text contains both 300
    // MB and 120 MB.
    if (!std::regex_search(Reason.English(), m, figures))
        return false;
    Needed = std::stoll(m[1]);
    Room = std::stoll(m[2]);
    const std::string text = Reason.Text();
    return text.find(m[1].str() + " MB") != std::string::npos && text.find(m[2].str() + " MB") != std::string::npos;
}
