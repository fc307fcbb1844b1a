// What the shell's tests share: the application object (widgets need one),
// the language files read back as messages, and a fresh settings file.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "FreshHome.h"
#include "platform/Settings.h"
#include "platform/SysUtils.h"

struct TTsMessage {
    std::string Context;
    std::string Source;
    std::string Comment;
    std::string Translation;
    bool Finished = false;
};

// The messages of a .ts file, in file order; empty when it cannot be read.
std::vector<TTsMessage> ReadTsFile(const std::string& FileName);
std::string LanguageSource(const char* File);  // resources/lang/<File>
// The translation of a message in a .ts file; fails the test when it is not there once.
std::string TranslationOf(const std::vector<TTsMessage>& Messages, const std::string& Context,
                          const std::string& Source, const std::string& Comment = {});

// The two figures a refusal for memory names: what the open takes and what
// the process may still use, in MB; false when the message names no such
// pair or the user's language does not name the same.
bool RefusalFigures(const glimora::TLangMessage& Reason, int64_t& Needed, int64_t& Room);

// A fresh per-user folder with an installed settings object on its
// Glimora.ini, made after the file text (if any) is written.
class TFreshSettings {
public:
    explicit TFreshSettings(const std::string& FileText = {});
    ~TFreshSettings();
    glimora::TSettings& Settings() { return *FSettings; }
    std::string FileText() const;
    std::string FileName() const { return glimora::TSettings::DefaultFileName(); }

private:
    TFreshHome FHome;
    std::unique_ptr<glimora::TSettings> FSettings;
};
