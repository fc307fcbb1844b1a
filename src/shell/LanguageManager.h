// The host's language manager: three languages, index 0 the Simplified
// Chinese of the sources, 1 English and 2 Traditional Chinese from the
// compiled language files beside the program ("lang/<folder>/<file>.qm").
// Forms follow through Qt's LanguageChange event (each retranslates its
// captions); the message strings follow through the translator it registers.
// Qt's own texts (the buttons of message boxes, the file dialog) follow
// through Qt's translation of the language, from the system's Qt folder.
#pragma once

#include <QObject>
#include <QTranslator>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace glimora {

struct TLanguage {
    const char* Abbreviation;
    int32_t LanguageId;
    const char* Name;
    const char* FileName;
    const char* FolderName;
};

class TLanguageManager : public QObject {
    Q_OBJECT
public:
    static const std::array<TLanguage, 3>& Languages();
    // The compiled file of a language; empty for index 0, whose texts are the sources.
    static std::string LanguageFile(int32_t Index);
    // Qt's own translation of a language; empty for English, which Qt speaks.
    static std::string QtLanguageFile(int32_t Index);

    explicit TLanguageManager(QObject* Parent = nullptr);
    ~TLanguageManager() override;

    int32_t CurrentLanguageIndex() const { return FCurrentLanguageIndex; }
    // Loads the language and has every form retranslate before returning. A
    // file that cannot be loaded leaves the texts as they were.
    void SetCurrentLanguageIndex(int32_t Index);

    // From now on the message strings answer in the current language.
    void RegisterLangStrings();
    // At the host's first show: registers the strings and applies the stored
    // language; -1 shows index 0 without storing anything.
    void LoadLanguage();
    // The full switch; an index outside 0 to 2 changes nothing.
    void SetLanguage(int32_t Index);
    // The simple edition's toggle with its new checked state: English when
    // checked, Simplified Chinese otherwise.
    void btchckbx1Click(bool Checked);

signals:
    // After the forms and the strings changed language. FullSwitch is False
    // for the simple edition's toggle, which leaves the editors alone.
    void LanguageChanged(bool FullSwitch);

private:
    std::unique_ptr<QTranslator> FTranslator;
    std::unique_ptr<QTranslator> FQtTranslator;
    int32_t FCurrentLanguageIndex = 0;
    bool FRegistered = false;
};

}  // namespace glimora
