// The headless browser behind TsfFlashPlayer: Debian's chromium, started by us
// with an argument vector and spoken to over the DevTools protocol on a pair
// of descriptors (3 in, 4 out), never over a port. It shows one page of ours
// with two Flash emulator players. Every request the page makes is answered
// here: our page, the emulator's files and the movie; anything else fails,
// so a movie never reaches the network. The browser ends with us, also when
// we crash (the kernel's parent-death signal).
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/SysUtils.h"

namespace glimora {

class TFlashBrowser {
public:
    // The browser the players share; started on first use and again after
    // the one before has ended. Raises EFlashError when it cannot start.
    static std::shared_ptr<TFlashBrowser> Shared();
    // Ends the shared browser now (the program's end calls it too).
    static void EndShared();

    // Where our page and the emulator are: "flash" beside the program.
    static std::string FlashDir();
    // The chromium program: $GLIMORA_CHROMIUM, else Debian's.
    static std::string ChromiumProgram();

    // Bounded waits, in milliseconds: one call, and loading a movie.
    static int32_t CallTimeOutMs;
    static int32_t LoadTimeOutMs;
    // The longest message taken from the browser; a longer one ends it.
    static size_t MaxMessageBytes;

    ~TFlashBrowser();
    TFlashBrowser(const TFlashBrowser&) = delete;
    TFlashBrowser& operator=(const TFlashBrowser&) = delete;

    bool Alive() const { return FAlive; }
    pid_t Pid() const { return FPid; }

    // Runs Expression in the page (a promise is awaited) and gives its value.
    QJsonValue Evaluate(const std::string& Expression, int32_t TimeOutMs = 0);
    // Makes Bytes the movie of a player; gives the address the page loads it
    // from. The two players share the bytes of one movie.
    std::string ServeMovie(const std::string& Slot, std::shared_ptr<const std::vector<uint8_t>> Bytes);
    // Sizes a player ("capture" or "preview") and lays the page out again.
    void SetPlayerSize(const std::string& Slot, int32_t Width, int32_t Height);
    // A player's current picture, exactly its size.
    void Snapshot(const std::string& Slot, TBitmap32& Picture);

    // The addresses refused so far.
    const std::vector<std::string>& BlockedRequests() const { return FBlocked; }

private:
    TFlashBrowser();
    void Start();
    void Kill();
    QJsonObject Command(const QString& Method, const QJsonObject& Params, bool InPage, int32_t TimeOutMs);
    void Send(const QJsonObject& Message);
    // Reads what the browser sent; waits up to WaitMs for something.
    void Receive(int32_t WaitMs);
    // Appends what was read, ending the browser when a message grows past MaxMessageBytes.
    void Take(const char* Bytes, size_t Count);
    void Handle(const QJsonObject& Message);
    void Serve(const QJsonObject& Params);
    void Pump(qint64 LeftMs);
    void Died(const TLangMessage& Why);
    void Layout();

    pid_t FPid = -1;
    int FSocket = -1;
    bool FAlive = false;
    TLangMessage FDeathReason;
    std::string FProfileDir;
    std::string FSession;
    std::string FReadBuffer;
    // The bytes of FReadBuffer after its last finished message.
    size_t FOpenBytes = 0;
    int64_t FNextId = 0;
    std::map<int64_t, QJsonObject> FReplies;
    std::set<int64_t> FAwaited;
    bool FPageLoaded = false;
    bool FLoaded = false;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> FMovies;
    int32_t FMovieSerial = 0;
    std::map<std::string, std::pair<int32_t, int32_t>> FSizes;
    std::vector<std::string> FBlocked;
};

}  // namespace glimora
