// The program's diagnostics facade. Every call goes to one logging kit, which
// stays silent unless the environment variable GLIMORA_LOG names where lines
// go: "stderr", or the path of a file that lines are appended to. Nothing in
// either program depends on what is logged; callers never pass frame data or
// anything secret.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Types.h"

namespace glimora {

// Message types of the kit; each line carries its type's label.
enum TCodeSiteMsgType : int32_t {
    csmInfo = 0,
    csmNote,
    csmWarning,
    csmError,
    csmReminder,
    csmCheckPoint,
    csmSeparator,
    csmEnterMethod,
    csmExitMethod,
};

// The kit: one logger for the process, with a switch and a destination made
// of a viewer part (standard error) and a log-file part.
class TLogKit {
public:
    static TLogKit& Logger();

    bool Enabled();
    void SetEnabled(bool Value);
    // ToViewer: lines go to standard error; FileName (when not empty): lines
    // are appended to that file.
    void SetDestination(bool ToViewer, const std::string& FileName);
    // Reads GLIMORA_LOG again: the switch is on exactly when it names a destination.
    void ConfigureFromEnvironment();
    // One line to the destination, while the switch is on.
    void Line(int32_t MsgType, std::string_view Text);
    void Close();

private:
    TLogKit();
    ~TLogKit();
    void OpenFile(const std::string& FileName);

    std::mutex FLock;
    bool FEnabled = false;
    bool FViewer = false;
    std::FILE* FFile = nullptr;
};

// The hexadecimal text of Len bytes, two upper-case digits each.
void BytesToHex(const void* Data, int64_t Len, std::string& Text);

class TwtCodeSiteLogger {
public:
    virtual ~TwtCodeSiteLogger() = default;

    bool Enabled() const;
    void SetEnabled(bool Value);

    virtual void EnterMethod(std::string_view MethodName);
    virtual void EnterMethod(std::string_view Obj, std::string_view MethodName);
    virtual void ExitMethod(std::string_view MethodName);
    virtual void ExitMethod(std::string_view Obj, std::string_view MethodName);
    virtual void ExitMethod(std::string_view Obj, std::string_view MethodName, std::string_view Result);
    virtual void ExitMethodCollapse(std::string_view MethodName);
    virtual void ExitMethodCollapse(std::string_view Obj, std::string_view MethodName);
    virtual void ExitMethodCollapse(std::string_view Obj, std::string_view MethodName, std::string_view Result);

    void Send(std::string_view Msg);
    void Send(std::string_view Msg, std::string_view Value);
    void Send(std::string_view Msg, const char* Value) { Send(Msg, std::string_view(Value ? Value : "")); }
    void Send(std::string_view Msg, int64_t Value);
    void Send(std::string_view Msg, int32_t Value) { Send(Msg, int64_t(Value)); }
    void Send(std::string_view Msg, bool Value);
    void Send(std::string_view Msg, double Value, int Precision = 15);
    void Send(std::string_view Msg, const TRect& Value);
    void Send(std::string_view Msg, const TPoint& Value);
    void Send(std::string_view Msg, const std::vector<std::string>& Value);
    void Send(int32_t MsgType, std::string_view Msg);
    void Send(int32_t MsgType, std::string_view Msg, std::string_view Value);
    void Send(int32_t MsgType, std::string_view Msg, int64_t Value);

    void SendMsg(std::string_view Msg) { Send(Msg); }
    void SendMsg(int32_t MsgType, std::string_view Msg) { Send(MsgType, Msg); }
    void SendFmtMsg(std::string_view Fmt, std::initializer_list<TVarRec> Args);
    void SendFmtMsg(int32_t MsgType, std::string_view Fmt, std::initializer_list<TVarRec> Args);
    void SendNote(std::string_view Msg) { Send(csmNote, Msg); }
    void SendError(std::string_view Msg) { Send(csmError, Msg); }
    void SendWarning(std::string_view Msg) { Send(csmWarning, Msg); }
    void SendReminder(std::string_view Msg) { Send(csmReminder, Msg); }
    void SendAssigned(std::string_view Msg, const void* Value);
    void SendPointer(std::string_view Msg, const void* Value);
    void SendMemoryAsHex(std::string_view Msg, const void* Value, int64_t ASize);
    void SendIf(bool Expression, std::string_view Msg);
    void SendIf(bool Expression, std::string_view Msg, std::string_view Value);
    void SendIf(bool Expression, std::string_view Msg, int64_t Value);
    void SendException(std::string_view Msg, const std::exception& E);
    void Assert(bool Expression, std::string_view Msg);

    // Writes to the line LineID: "LineID@value", or "LineID@Msg=value".
    void Write(std::string_view LineID, std::string_view Value);
    void Write(std::string_view LineID, const char* Value) { Write(LineID, std::string_view(Value ? Value : "")); }
    void Write(std::string_view LineID, int64_t Value);
    void Write(std::string_view LineID, int32_t Value) { Write(LineID, int64_t(Value)); }
    void Write(std::string_view LineID, bool Value);
    void Write(std::string_view LineID, double Value);
    void Write(std::string_view LineID, const TRect& Value);
    void Write(std::string_view LineID, const TPoint& Value);
    void Write(std::string_view LineID, const std::vector<uint8_t>& Value);
    void Write(std::string_view LineID, const void* Value, int64_t ASize);
    void Write(std::string_view LineID, std::string_view Msg, std::string_view Value);
    void Write(std::string_view LineID, std::string_view Msg, int64_t Value);
    void Write(std::string_view LineID, std::string_view Msg, const std::vector<uint8_t>& Value);
    void Write(std::string_view LineID, std::string_view Msg, int64_t ASize, const void* Value);
    // The text and number form the layout editor uses: "LineID@Value".
    void DebugWrite(std::string_view LineID, int32_t Value);

    void LogEvent(std::string_view Msg, int32_t EventID, int32_t Category);
    void LogWarning(std::string_view Msg, int32_t EventID, int32_t Category);
    void LogError(std::string_view Msg, int32_t EventID, int32_t Category);

    void AddCheckPoint();
    void ResetCheckPoint();
    void AddSeparator();
    void AddResetSeparator();
    void Clear();
    void CloseDispatcher();
    // Lines go to the file AFileName (its folder and name), and to the viewer
    // as AViewActive says.
    void SaveToFile(const std::string& AFileName, bool AViewActive);
};

// The facade every unit may use.
extern TwtCodeSiteLogger DebugLogger;

}  // namespace glimora
