/*
 * Turns every call of the diagnostics facade into one labelled text line and hands it to a single
 * process-wide TLogKit. The kit writes each line under a mutex to standard error, to an appended
 * file, or to both. It reads GLIMORA_LOG on first use, so it stays silent until that variable
 * names a destination. TwtCodeSiteLogger keeps no state of its own: its overloads turn values into
 * text and funnel into Send, Write or the enter and exit calls, all of which end in TLogKit::Line.
 * Every facade instance therefore shares one switch, one destination and one checkpoint counter.
 */
#include "memhold/DebugUtils.h"

#include <atomic>
#include <cstdlib>

namespace glimora {

TwtCodeSiteLogger DebugLogger;

namespace {

// csmInfo, csmCheckPoint and csmSeparator fall to the default, so their lines carry no label; an
// unknown type is treated the same way.
const char* TypeLabel(int32_t msgType)
{
    switch (msgType) {
    case csmNote: return "Note: ";
    case csmWarning: return "Warning: ";
    case csmError: return "Error: ";
    case csmReminder: return "Reminder: ";
    case csmEnterMethod: return "Enter ";
    case csmExitMethod: return "Exit ";
    default: return "";
    }
}

std::string RectText(const TRect& r) { return Format("(%d, %d, %d, %d)", {r.Left, r.Top, r.Right, r.Bottom}); }

std::string PointText(const TPoint& p) { return Format("(%d, %d)", {p.X, p.Y}); }

// Always pads to 16 hex digits after the "$", so a null pointer prints as "$" followed by sixteen
// zeros.
std::string PointerText(const void* p) { return "$" + IntToHex(uint64_t(reinterpret_cast<uintptr_t>(p)), 16); }

std::string MethodText(std::string_view obj, std::string_view method)
{
    return obj.empty() ? std::string(method) : std::string(obj) + "." + std::string(method);
}

// A function-local static, so every facade instance counts the same checkpoints; the atomic keeps
// the increments from racing.
std::atomic<int32_t>& CheckPoint()
{
    static std::atomic<int32_t> counter{0};
    return counter;
}

}  // namespace

// ------------------------------------------------------------------- TLogKit

TLogKit& TLogKit::Logger()
{
    // Built on first use; the language makes that first construction thread-safe, and the
    // destructor closes the file at exit.
    static TLogKit kit;
    return kit;
}

TLogKit::TLogKit() { ConfigureFromEnvironment(); }

TLogKit::~TLogKit() { Close(); }

bool TLogKit::Enabled()
{
    std::lock_guard lock(FLock);
    return FEnabled;
}

void TLogKit::SetEnabled(bool Value)
{
    std::lock_guard lock(FLock);
    FEnabled = Value;
}

// The caller must already hold FLock: SetDestination, ConfigureFromEnvironment and Close all lock
// before calling this. Any open file is closed first, so switching files never leaks a handle.
void TLogKit::OpenFile(const std::string& FileName)
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
    // An empty name leaves no file open, which is how Close and the "stderr" case drop the file
    // part.
    if (!FileName.empty())
        FFile = std::fopen(FileName.c_str(), "ae");
}

// FEnabled is left as it was: if the environment turned logging off, a new destination writes
// nothing until SetEnabled(true).
void TLogKit::SetDestination(bool ToViewer, const std::string& FileName)
{
    std::lock_guard lock(FLock);
    FViewer = ToViewer;
    OpenFile(FileName);
}

void TLogKit::ConfigureFromEnvironment()
{
    const char* where = std::getenv("GLIMORA_LOG");
    std::string dest = where ? where : "";
    std::lock_guard lock(FLock);
    // Only the exact text "stderr" selects the viewer, and then no file is opened. Any other
    // non-empty value is opened as a path. For example, GLIMORA_LOG=/tmp/g.log appends to that
    // file, while an unset variable leaves both parts off.
    FViewer = dest == "stderr";
    OpenFile(FViewer ? std::string() : dest);
    // A path that fails to open leaves FFile null, so the switch stays off instead of dropping
    // lines silently.
    FEnabled = FViewer || FFile != nullptr;
}

void TLogKit::Line(int32_t MsgType, std::string_view Text)
{
    // The lock is held across the whole write, so lines from different threads never interleave.
    // Flushing each line keeps the file current even if the process dies.
    std::lock_guard lock(FLock);
    if (!FEnabled)
        return;
    std::string line = TypeLabel(MsgType);
    line.append(Text);
    line.push_back('\n');
    if (FViewer)
        std::fwrite(line.data(), 1, line.size(), stderr);
    if (FFile) {
        std::fwrite(line.data(), 1, line.size(), FFile);
        std::fflush(FFile);
    }
}

void TLogKit::Close()
{
    std::lock_guard lock(FLock);
    OpenFile(std::string());
}

// Example: the bytes 0x0A 0xFF give "0AFF". A null Data or a Len of zero or less leaves Text
// empty.
void BytesToHex(const void* Data, int64_t Len, std::string& Text)
{
    static const char digits[] = "0123456789ABCDEF";
    Text.clear();
    if (Len <= 0 || !Data)
        return;
    auto* p = static_cast<const uint8_t*>(Data);
    Text.reserve(size_t(Len) * 2);
    for (int64_t i = 0; i < Len; ++i) {
        Text.push_back(digits[p[i] >> 4]);
        Text.push_back(digits[p[i] & 15]);
    }
}

// --------------------------------------------------------- TwtCodeSiteLogger

bool TwtCodeSiteLogger::Enabled() const { return TLogKit::Logger().Enabled(); }

void TwtCodeSiteLogger::SetEnabled(bool Value) { TLogKit::Logger().SetEnabled(Value); }

void TwtCodeSiteLogger::EnterMethod(std::string_view MethodName) { EnterMethod({}, MethodName); }

void TwtCodeSiteLogger::EnterMethod(std::string_view Obj, std::string_view MethodName)
{
    TLogKit::Logger().Line(csmEnterMethod, MethodText(Obj, MethodName));
}

void TwtCodeSiteLogger::ExitMethod(std::string_view MethodName) { ExitMethod({}, MethodName); }

void TwtCodeSiteLogger::ExitMethod(std::string_view Obj, std::string_view MethodName)
{
    TLogKit::Logger().Line(csmExitMethod, MethodText(Obj, MethodName));
}

void TwtCodeSiteLogger::ExitMethod(std::string_view Obj, std::string_view MethodName, std::string_view Result)
{
    TLogKit::Logger().Line(csmExitMethod, MethodText(Obj, MethodName) + " = " + std::string(Result));
}

// The collapse variants add nothing: they log exactly what ExitMethod logs.
void TwtCodeSiteLogger::ExitMethodCollapse(std::string_view MethodName) { ExitMethod(MethodName); }

void TwtCodeSiteLogger::ExitMethodCollapse(std::string_view Obj, std::string_view MethodName)
{
    ExitMethod(Obj, MethodName);
}

void TwtCodeSiteLogger::ExitMethodCollapse(std::string_view Obj, std::string_view MethodName, std::string_view Result)
{
    ExitMethod(Obj, MethodName, Result);
}

void TwtCodeSiteLogger::Send(std::string_view Msg) { Send(csmInfo, Msg); }

void TwtCodeSiteLogger::Send(std::string_view Msg, std::string_view Value) { Send(csmInfo, Msg, Value); }

void TwtCodeSiteLogger::Send(std::string_view Msg, int64_t Value) { Send(csmInfo, Msg, Value); }

void TwtCodeSiteLogger::Send(std::string_view Msg, bool Value) { Send(Msg, Value ? "True" : "False"); }

// %.*g with the default precision of 15 prints 0.1 as "0.1" and 1e20 as "1e+20".
void TwtCodeSiteLogger::Send(std::string_view Msg, double Value, int Precision)
{
    Send(Msg, std::string_view(Format("%.*g", {Precision, Value})));
}

void TwtCodeSiteLogger::Send(std::string_view Msg, const TRect& Value) { Send(Msg, std::string_view(RectText(Value))); }

void TwtCodeSiteLogger::Send(std::string_view Msg, const TPoint& Value)
{
    Send(Msg, std::string_view(PointText(Value)));
}

// Each item goes on its own line, indented two spaces; an empty vector logs "Msg = " with nothing
// after it.
void TwtCodeSiteLogger::Send(std::string_view Msg, const std::vector<std::string>& Value)
{
    std::string text;
    for (const auto& s : Value) {
        text += "\n  ";
        text += s;
    }
    Send(Msg, std::string_view(text));
}

void TwtCodeSiteLogger::Send(int32_t MsgType, std::string_view Msg) { TLogKit::Logger().Line(MsgType, Msg); }

void TwtCodeSiteLogger::Send(int32_t MsgType, std::string_view Msg, std::string_view Value)
{
    TLogKit::Logger().Line(MsgType, std::string(Msg) + " = " + std::string(Value));
}

void TwtCodeSiteLogger::Send(int32_t MsgType, std::string_view Msg, int64_t Value)
{
    Send(MsgType, Msg, std::string_view(IntToStr(Value)));
}

void TwtCodeSiteLogger::SendFmtMsg(std::string_view Fmt, std::initializer_list<TVarRec> Args)
{
    SendFmtMsg(csmInfo, Fmt, Args);
}

void TwtCodeSiteLogger::SendFmtMsg(int32_t MsgType, std::string_view Fmt, std::initializer_list<TVarRec> Args)
{
    // Formatting costs something; skip it while nobody listens.
    if (Enabled())
        Send(MsgType, Format(Fmt, Args));
}

void TwtCodeSiteLogger::SendAssigned(std::string_view Msg, const void* Value)
{
    Send(Msg, Value ? "Assigned" : "Unassigned");
}

void TwtCodeSiteLogger::SendPointer(std::string_view Msg, const void* Value)
{
    Send(Msg, std::string_view(PointerText(Value)));
}

// Hex text doubles the size, so nothing is built while logging is off.
void TwtCodeSiteLogger::SendMemoryAsHex(std::string_view Msg, const void* Value, int64_t ASize)
{
    if (!Enabled())
        return;
    std::string text;
    BytesToHex(Value, ASize, text);
    Send(Msg, std::string_view(text));
}

void TwtCodeSiteLogger::SendIf(bool Expression, std::string_view Msg)
{
    if (Expression)
        Send(Msg);
}

void TwtCodeSiteLogger::SendIf(bool Expression, std::string_view Msg, std::string_view Value)
{
    if (Expression)
        Send(Msg, Value);
}

void TwtCodeSiteLogger::SendIf(bool Expression, std::string_view Msg, int64_t Value)
{
    if (Expression)
        Send(Msg, Value);
}

void TwtCodeSiteLogger::SendException(std::string_view Msg, const std::exception& E)
{
    Send(csmError, Msg, std::string_view(E.what()));
}

void TwtCodeSiteLogger::Assert(bool Expression, std::string_view Msg)
{
    if (!Expression)
        Send(csmError, "Assertion failed: " + std::string(Msg));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, std::string_view Value)
{
    TLogKit::Logger().Line(csmInfo, std::string(LineID) + "@" + std::string(Value));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, int64_t Value) { Write(LineID, std::string_view(IntToStr(Value))); }

void TwtCodeSiteLogger::Write(std::string_view LineID, bool Value) { Write(LineID, Value ? "True" : "False"); }

void TwtCodeSiteLogger::Write(std::string_view LineID, double Value)
{
    Write(LineID, std::string_view(FloatToStr(Value)));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, const TRect& Value)
{
    Write(LineID, std::string_view(RectText(Value)));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, const TPoint& Value)
{
    Write(LineID, std::string_view(PointText(Value)));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, const std::vector<uint8_t>& Value)
{
    Write(LineID, Value.data(), int64_t(Value.size()));
}

// Checked early, like SendMemoryAsHex, so no hex text is built while logging is off.
void TwtCodeSiteLogger::Write(std::string_view LineID, const void* Value, int64_t ASize)
{
    if (!Enabled())
        return;
    std::string text;
    BytesToHex(Value, ASize, text);
    Write(LineID, std::string_view(text));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, std::string_view Msg, std::string_view Value)
{
    TLogKit::Logger().Line(csmInfo, std::string(LineID) + "@" + std::string(Msg) + "=" + std::string(Value));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, std::string_view Msg, int64_t Value)
{
    Write(LineID, Msg, std::string_view(IntToStr(Value)));
}

void TwtCodeSiteLogger::Write(std::string_view LineID, std::string_view Msg, const std::vector<uint8_t>& Value)
{
    // This passes size before pointer, which selects the four-argument overload below and not the
    // (LineID, Value, ASize) one.
    Write(LineID, Msg, int64_t(Value.size()), Value.data());
}

void TwtCodeSiteLogger::Write(std::string_view LineID, std::string_view Msg, int64_t ASize, const void* Value)
{
    if (!Enabled())
        return;
    std::string text;
    BytesToHex(Value, ASize, text);
    Write(LineID, Msg, std::string_view(text));
}

// Unlike Write, no "=" part is added: LineID 7 with Value 3 logs "7@3".
void TwtCodeSiteLogger::DebugWrite(std::string_view LineID, int32_t Value)
{
    if (Enabled())
        TLogKit::Logger().Line(csmInfo, Format("%s@%d", {LineID, Value}));
}

void TwtCodeSiteLogger::LogEvent(std::string_view Msg, int32_t EventID, int32_t Category)
{
    // With EventID 12 and Category 2, this logs "Event 12/2: Msg".
    Send(csmInfo, Format("Event %d/%d: %s", {EventID, Category, Msg}));
}

void TwtCodeSiteLogger::LogWarning(std::string_view Msg, int32_t EventID, int32_t Category)
{
    Send(csmWarning, Format("Event %d/%d: %s", {EventID, Category, Msg}));
}

void TwtCodeSiteLogger::LogError(std::string_view Msg, int32_t EventID, int32_t Category)
{
    Send(csmError, Format("Event %d/%d: %s", {EventID, Category, Msg}));
}

// The pre-increment makes the first checkpoint after a reset "#1". The line has no label, because
// csmCheckPoint has none.
void TwtCodeSiteLogger::AddCheckPoint() { Send(csmCheckPoint, Format("Checkpoint #%d", {int32_t(++CheckPoint())})); }

void TwtCodeSiteLogger::ResetCheckPoint() { CheckPoint() = 0; }

void TwtCodeSiteLogger::AddSeparator() { Send(csmSeparator, std::string(40, '-')); }

// Resetting first makes the next checkpoint "#1" again; the "=" rule sets this apart from
// AddSeparator's "-" rule.
void TwtCodeSiteLogger::AddResetSeparator()
{
    ResetCheckPoint();
    Send(csmSeparator, std::string(40, '='));
}

void TwtCodeSiteLogger::Clear()
{
    // Standard error and an appended file keep what was written; there is no view to clear.
}

// Only the file is closed; the viewer part and the switch stay, so lines still reach standard
// error if the viewer is on.
void TwtCodeSiteLogger::CloseDispatcher() { TLogKit::Logger().Close(); }

void TwtCodeSiteLogger::SaveToFile(const std::string& AFileName, bool AViewActive)
{
    // Rebuilds the path from its folder and name parts; an empty AFileName opens no file and only
    // sets the viewer part.
    std::string path = ExtractFilePath(AFileName) + ExtractFileName(AFileName);
    TLogKit::Logger().SetDestination(AViewActive, path);
}

}  // namespace glimora
