// Basic routines the rest of the program relies on: exceptions, locale-free
// formatting and parsing, rounding, the seeded random generator, file names,
// clock ticks, text conversion and the program's folders.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// SOutOfMemory, the message of an allocation failure anywhere, is a message string.
#include "platform/MessageStrings.h"

namespace glimora {

// ---------------------------------------------------------------- formatting

// One argument of Format: integers, floating point numbers and strings.
class TVarRec {
public:
    TVarRec(int v) : FValue(int64_t(v)) {}
    TVarRec(long v) : FValue(int64_t(v)) {}
    TVarRec(long long v) : FValue(int64_t(v)) {}
    TVarRec(unsigned v) : FValue(int64_t(v)) {}
    TVarRec(unsigned long v) : FValue(int64_t(v)) {}
    TVarRec(unsigned long long v) : FValue(int64_t(v)) {}
    TVarRec(double v) : FValue(v) {}
    TVarRec(const char* v) : FValue(std::string(v ? v : "")) {}
    TVarRec(std::string v) : FValue(std::move(v)) {}
    TVarRec(std::string_view v) : FValue(std::string(v)) {}

    const std::variant<int64_t, double, std::string>& Value() const { return FValue; }

private:
    std::variant<int64_t, double, std::string> FValue;
};

// Pascal-style Format: %d %u %x %X %s %f %e %g %n %m %p %%, with optional
// '-', width and precision (also '*'). Numbers never depend on the locale:
// the decimal separator is always ".". A specifier that does not match its
// argument raises EConvertError, as does a missing argument.
std::string Format(std::string_view fmt, std::initializer_list<TVarRec> args);
// The same with the arguments kept in a vector.
std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args);

// ------------------------------------------------------ messages for the user

// A message the user may see. Its English text is what logs, what() and the
// tests read; the message string it names gives it in the language in force.
// Both are formatted with the same arguments, so lower floors raise messages
// in English and the window layer shows them in the user's language. A plain
// English message names no message string.
// The system's error number behind a message; its reason is the message's
// last argument, told in the language in force (SystemErrorText).
struct TSystemError {
    int Code;
};

class TLangMessage {
public:
    TLangMessage() = default;
    TLangMessage(std::string English) : FEnglish(std::move(English)) {}
    TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args = {});
    TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args, TSystemError Reason);
    // Reason, a message of its own, is the last argument: it is told in the
    // language the whole is told in, never in the one it was made under.
    TLangMessage(TLangString Text, std::string_view English, std::vector<TVarRec> Args, const TLangMessage& Reason);

    const std::string& English() const noexcept { return FEnglish; }
    bool Empty() const noexcept { return FEnglish.empty() && FText < 0; }
    // The system's error number behind the message; 0 when none.
    int SystemError() const noexcept { return FError; }
    // In the language in force; the English text where no message string is
    // named or a translation does not fit the arguments.
    std::string Text() const;
    // Replaces From by To in the English text and in every text argument.
    void Replace(const std::string& From, const std::string& To);

    bool operator==(const TLangMessage& Other) const { return FEnglish == Other.FEnglish; }
    bool operator==(std::string_view Other) const { return FEnglish == Other; }

private:
    std::string FEnglish;
    int32_t FText = -1;
    std::vector<TVarRec> FArgs;
    int FError = 0;
    std::shared_ptr<const TLangMessage> FReason;
};

// ---------------------------------------------------------------- exceptions

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    explicit Exception(TLangMessage message) : FMessage(std::move(message)) {}
    // A message meant for the user: see TLangMessage.
    Exception(TLangString Text, std::string_view English, std::vector<TVarRec> Args = {})
        : FMessage(Text, English, std::move(Args))
    {
    }
    Exception(TLangString Text, std::string_view English, std::vector<TVarRec> Args, TSystemError Reason)
        : FMessage(Text, English, std::move(Args), Reason)
    {
    }
    const char* what() const noexcept override { return FMessage.English().c_str(); }
    const std::string& Message() const noexcept { return FMessage.English(); }
    const TLangMessage& UserMessage() const noexcept { return FMessage; }

private:
    TLangMessage FMessage;
};

#define GLIMORA_EXCEPTION(Name, Base)                       \
    class Name : public Base {                              \
    public:                                                 \
        using Base::Base;                                   \
    }

GLIMORA_EXCEPTION(EStreamError, Exception);
GLIMORA_EXCEPTION(EReadError, EStreamError);
GLIMORA_EXCEPTION(EWriteError, EStreamError);
GLIMORA_EXCEPTION(EFOpenError, EStreamError);
GLIMORA_EXCEPTION(EFCreateError, EStreamError);
GLIMORA_EXCEPTION(EListError, Exception);
GLIMORA_EXCEPTION(EConvertError, Exception);
GLIMORA_EXCEPTION(EOutOfMemory, Exception);
GLIMORA_EXCEPTION(EInvalidOperation, Exception);
GLIMORA_EXCEPTION(EIniFileException, Exception);

// What the user is shown for E, in the language in force: an exception's
// message string, SOutOfMemory for an allocation failure, else its English text.
std::string ExceptionText(const std::exception& E);
// The same as a message, to be told later in the language in force then.
TLangMessage ExceptionMessage(const std::exception& E);

// --------------------------------------------------------- numbers and text

std::string IntToStr(int64_t value);
std::string IntToHex(uint64_t value, int digits);
std::string FloatToStr(double value);  // shortest form that reads back exactly
int64_t StrToInt(std::string_view s);  // raises EConvertError "'%s' is not a valid integer value"
int64_t StrToIntDef(std::string_view s, int64_t def);
bool TryStrToInt(std::string_view s, int64_t& value);
double StrToFloat(std::string_view s);  // raises EConvertError "'%s' is not a valid floating point value"
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& value);
std::string Trim(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII only: stored names must not change with the locale
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);

// ------------------------------------------------------------------ rounding

// Halves round to the even neighbour (banker's rounding).
int64_t Round(double value);
// Toward zero.
int64_t Trunc(double value);
// (a * b) / c with a 64-bit intermediate, halves rounded away from zero;
// -1 when c is 0 or the result does not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// --------------------------------------------------------- seeded randomness

// A linear congruential generator (seed * 134775813 + 1) that effects rely on,
// so a run with the same seed repeats exactly.
extern thread_local int32_t RandSeed;
void Randomize();
int32_t Random(int32_t range);  // 0 <= result < range; 0 when range <= 0
double RandomFloat();           // 0 <= result < 1
// The same generator on a state of the caller's own, for work that must
// repeat from its own seed whatever else draws from RandSeed meanwhile.
int32_t RandomFrom(int32_t& seed, int32_t range);

// ----------------------------------------------------------------- file names

// Both '/' and '\' separate folders, so paths stored in older files read right.
std::string ExtractFilePath(std::string_view fileName);  // with trailing delimiter
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFileExt(std::string_view fileName);   // with the dot
std::string ChangeFileExt(std::string_view fileName, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
bool FileExists(const std::string& fileName);
bool DirectoryExists(const std::string& dir);
bool ForceDirectories(const std::string& dir);
bool DeleteFile(const std::string& fileName);
// Whether both names reach one file (the same device and inode), whatever
// links, "..", or case the names take. False when either is missing.
bool SameFile(const std::string& a, const std::string& b);
int64_t FileSizeOf(const std::string& fileName);  // -1 when missing

// -------------------------------------------------------------------- folders

// The user's home folder: $HOME, else the account's folder in the password
// database; empty when neither is known.
std::string HomeDir();
// Where everything the program writes by itself goes: $GLIMORA_HOME, else
// $XDG_DATA_HOME/Glimora, else HomeDir()/.local/share/Glimora, else a folder
// of this user's id in the system's temporary folder, which another user may
// have made first (files are read and written only through
// PrivateUserDataDir()). Created on demand (owner only); ends with '/'.
std::string UserDataDir();
// The folder belongs to this user and nobody else may write into it, and its
// name is the folder itself, not a link to one. Nothing is written to the
// per-user folder to be run, or run from it, when it fails this.
bool PrivateFolder(const std::string& Dir);
// Where the program's own files (settings, backups, the block file) live:
// UserDataDir() when it is private (checked after it was made), else a fresh
// folder of this user alone made once for this run (the next run will not
// find it); empty when neither can be had. Ends in '/'.
std::string PrivateUserDataDir();
// Removes the fresh folder PrivateUserDataDir() made for this run, with all
// in it: nothing there is kept for another run. For the end of the run.
void RemoveStandInFolder();
// Why nothing written into Dir is there for a later run: the text saying
// the per-user folder could not be used, when Dir is the folder standing in
// for it this run; empty for any other folder.
std::string GoesWithTheRun(const std::string& Dir);
// Name in PrivateUserDataDir(); empty, which nothing opens, when there is no
// such folder.
std::string PrivateUserFile(std::string_view Name);
// Once per run that could not use the per-user folder: the text telling the
// user that this run's settings and backups are not kept; empty otherwise.
std::string TakeUserFolderWarning();
// The folder of the running program, ending with '/'; read-only assets live there.
std::string ProgramDir();
// The Memhold program file that the block store writes into the per-user folder.
inline constexpr const char* MemholdFileName = "MemholdEx.exe";
// Deletes the program file at Path unless a process of this user runs from
// it; true when it went.
bool RemoveUnusedProgramFile(const std::string& Path);
// Deletes from the per-user folder, when it is private, the temporaries that
// a process of this program left when it died mid-write: files named after a
// process that no longer runs (a save's "<name>.<pid>-<n>.tmp", the
// settings' "<name>.tmp<pid>", the block file "TempVantle-<pid>-..."), and
// the Memhold program file when no Memhold runs from it. Returns how many went.
int32_t RemoveStaleUserTemporaries();
// The temporary a whole-file save writes beside FileName and then renames
// to it: "<FileName>.<pid>-<Serial>.tmp", named after this process.
std::string SaveTemporaryName(const std::string& FileName, uint32_t Serial);
// Deletes from Folder the save temporaries (SaveTemporaryName's naming) that
// runs of this user left when they ended mid-save (LeftByEndedRun); nothing
// else. Returns how many went.
int32_t RemoveLeftSaveTemporaries(const std::string& Folder);
// Deletes from the per-user folder, when it is private, the temporaries named
// after this process: for a run that leaves without unwinding. Returns how
// many went.
int32_t RemoveOwnTemporaries();
// A fresh, unique file name in PrivateUserDataDir() (not created); empty
// when there is no such folder.
std::string UniqueUserFileName(std::string_view prefix, std::string_view ext);

// ---------------------------------------------------------------------- ticks

// Milliseconds since an arbitrary start in 32 bits: callers compare differences, which survive the wrap.
uint32_t GetTickCount();

// ------------------------------------------------------------ text encodings

// "ANSI" texts of the stored formats are code page 936 (GBK).
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace glimora
