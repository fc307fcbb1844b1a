#include "shell/LanguageManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <iterator>
#include <type_traits>

#include "platform/MessageStrings.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"

namespace glimora {

namespace {

// The context the language files keep the message strings under; the entry's
// name tells apart entries that share a built-in text.
std::string TranslateLangString(const char* Name, const char* BuiltIn)
{
    return QCoreApplication::translate("LangStrings", BuiltIn, Name).toStdString();
}

}  // namespace

const std::array<TLanguage, 3>& TLanguageManager::Languages()
{
    static const std::array<TLanguage, 3> languages{{
        {"CHS", 2052, "中文(简体，中国)", "CHS", "2052"},
        {"ENU", 1033, "英语(美国)", "ENU", "1033"},
        {"CHT", 1028, "中文(繁体，台湾)", "CHT", "1028"},
    }};
    return languages;
}

namespace {
// The locale of each language, by its place in Languages().
constexpr const char* LanguageLocales[] = {"zh_CN", "en_US", "zh_TW"};
static_assert(std::size(LanguageLocales) ==
              std::tuple_size_v<std::remove_cvref_t<decltype(TLanguageManager::Languages())>>);
}  // namespace

std::string TLanguageManager::LanguageFile(int32_t Index)
{
    if (Index <= 0 || Index >= int32_t(Languages().size()))
        return {};
    const TLanguage& l = Languages()[size_t(Index)];
    return ProgramDir() + "lang/" + l.FolderName + "/" + l.FileName + ".qm";
}

std::string TLanguageManager::QtLanguageFile(int32_t Index)
{
    // Qt's own texts are written in English.
    if (Index < 0 || Index >= int32_t(std::size(LanguageLocales)) || Index == 1)
        return {};
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() + "/qtbase_" + LanguageLocales[Index] +
           ".qm";
}

TLanguageManager::TLanguageManager(QObject* Parent) : QObject(Parent) {}

TLanguageManager::~TLanguageManager()
{
    if (FRegistered)
        SetLangTranslator(nullptr);
    if (FTranslator)
        QCoreApplication::removeTranslator(FTranslator.get());
    if (FQtTranslator)
        QCoreApplication::removeTranslator(FQtTranslator.get());
}

void TLanguageManager::SetCurrentLanguageIndex(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(Languages().size()))
        return;
    std::unique_ptr<QTranslator> next;
    if (Index > 0) {
        next = std::make_unique<QTranslator>();
        if (!next->load(QString::fromStdString(LanguageFile(Index))))
            next.reset();
    }
    FCurrentLanguageIndex = Index;
    if (Index > 0 && !next)
        return;
    // Dates, and the file types the system describes, follow the program's
    // language rather than the system's.
    if (size_t(Index) < std::size(LanguageLocales))
        QLocale::setDefault(QLocale(QString::fromLatin1(LanguageLocales[Index])));
    if (next)
        QCoreApplication::installTranslator(next.get());
    if (FTranslator)
        QCoreApplication::removeTranslator(FTranslator.get());
    bool changed = next || FTranslator;
    FTranslator = std::move(next);
    // Without Qt's translations (a system without them) Qt's own texts stay
    // English; the program's own still switch.
    std::unique_ptr<QTranslator> qt;
    if (const std::string file = QtLanguageFile(Index); !file.empty()) {
        qt = std::make_unique<QTranslator>();
        if (!qt->load(QString::fromStdString(file)))
            qt.reset();
    }
    if (qt)
        QCoreApplication::installTranslator(qt.get());
    if (FQtTranslator)
        QCoreApplication::removeTranslator(FQtTranslator.get());
    changed = changed || qt || FQtTranslator;
    FQtTranslator = std::move(qt);
    // The application posts the change to its windows; deliver it now, so
    // every form shows the new language when this returns.
    if (changed)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

void TLanguageManager::RegisterLangStrings()
{
    SetLangTranslator(&TranslateLangString);
    FRegistered = true;
}

void TLanguageManager::LoadLanguage()
{
    RegisterLangStrings();
    int32_t id = Settings().GetLanguageID();
    if (id == -1)
        SetCurrentLanguageIndex(0);
    else
        SetLanguage(id);
}

void TLanguageManager::SetLanguage(int32_t Index)
{
    if (Index < 0 || Index >= int32_t(Languages().size()))
        return;
    SetCurrentLanguageIndex(Index);
    Settings().SetLanguageID(FCurrentLanguageIndex);
    emit LanguageChanged(true);
}

void TLanguageManager::btchckbx1Click(bool Checked)
{
    SetCurrentLanguageIndex(Checked ? 1 : 0);
    Settings().SetLanguageID(FCurrentLanguageIndex);
    emit LanguageChanged(false);
}

}  // namespace glimora
