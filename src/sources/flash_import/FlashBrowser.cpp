/*
 * Runs one headless Chromium as a child process and drives it over the DevTools pipe protocol:
 * NUL-terminated JSON messages on a socket pair placed at the child's descriptors 3 and 4. Start
 * launches it, opens one page session, intercepts every request so Serve answers only from the
 * flash folder and from movies registered by ServeMovie, and waits until the page and its players
 * report ready. Command sends a request and pumps Receive and the Qt loop until its reply arrives,
 * while Handle routes replies and events. Layout, SetPlayerSize and Snapshot size the page and
 * capture one player slot; a failed channel kills the browser and throws.
 */
#include "sources/flash_import/FlashBrowser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/Bitmap32Qt.h"
#include "platform/Processes.h"
#include "platform/SysUtils.h"
#include "sources/flash_import/FlashPlayer.h"

namespace glimora {

// The default wait for one command's reply, in milliseconds; the page and emulator load gets the
// longer wait below.
int32_t TFlashBrowser::CallTimeOutMs = 30000;
int32_t TFlashBrowser::LoadTimeOutMs = 120000;
// 256 shifted left by 20 is 256 MiB, the most one incoming message may grow before its ending NUL
// arrives.
size_t TFlashBrowser::MaxMessageBytes = size_t(256) << 20;

namespace {

// Our page's own origin: a name that can never resolve, answered only by us.
const QString Origin = QStringLiteral("https://glimora.invalid");

// One holder for the whole process, made on first use; Shared and EndShared reach it through this
// function.
std::shared_ptr<TFlashBrowser>& SharedBrowser()
{
    static std::shared_ptr<TFlashBrowser> browser;
    return browser;
}

// An empty path counts as not runnable; otherwise access checks execute permission for the real
// user.
bool Executable(const std::string& Path) { return !Path.empty() && ::access(Path.c_str(), X_OK) == 0; }

// Gives an empty string when no executable of that name is on the search path.
std::string FindInPath(const std::string& Name)
{
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(Name));
    return found.toStdString();
}

// A file name of the emulator's folder: letters, digits, dots, dashes and
// underscores only, so no address can climb out of it.
bool PlainFileName(const QString& Name)
{
    // Leading dots are refused, so "." and ".." never pass, and with no slash allowed the name
    // stays one level deep.
    if (Name.isEmpty() || Name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : Name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    return true;
}

// The type follows the extension alone; anything else goes out as plain bytes.
QString ContentType(const QString& Name)
{
    if (Name.endsWith(QLatin1String(".html")))
        return QStringLiteral("text/html; charset=utf-8");
    if (Name.endsWith(QLatin1String(".js")))
        return QStringLiteral("text/javascript");
    if (Name.endsWith(QLatin1String(".wasm")))
        return QStringLiteral("application/wasm");
    if (Name.endsWith(QLatin1String(".swf")))
        return QStringLiteral("application/x-shockwave-flash");
    return QStringLiteral("application/octet-stream");
}

QJsonObject Header(const QString& Name, const QString& Value)
{
    return QJsonObject{{QStringLiteral("name"), Name}, {QStringLiteral("value"), Value}};
}

// Ok tells whether the file opened; a failed open gives an empty string.
std::string ReadWholeFile(const QString& Path, bool& Ok)
{
    QFile f(Path);
    Ok = f.open(QIODevice::ReadOnly);
    return Ok ? f.readAll().toStdString() : std::string();
}

// Profiles left behind by a Glimora that crashed: the name carries the pid
// of the program that made it, and only a profile whose program is gone goes.
void RemoveStaleProfiles()
{
    const QDir tmp(QDir::tempPath());
    const QDir::Filters kinds = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    // Matches the folders Start makes, glimora-flash-<pid>-XXXXXX, skipping symbolic links.
    for (const QString& name : tmp.entryList({QStringLiteral("glimora-flash-*")}, kinds)) {
        // Never anyone else's.
        if (QFileInfo(tmp.filePath(name)).ownerId() != ::geteuid())
            continue;
        bool ok = false;
        // Field 2 split at dashes is the pid: glimora-flash-4321-abc123 gives 4321. A folder goes
        // only when kill with signal 0 reports ESRCH, no such process; a running process, even
        // another user's, keeps it.
        const pid_t pid = pid_t(name.section(QLatin1Char('-'), 2, 2).toInt(&ok));
        if (ok && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(tmp.filePath(name)).removeRecursively();
    }
}

}  // namespace

// ------------------------------------------------------------------ shared

std::shared_ptr<TFlashBrowser> TFlashBrowser::Shared()
{
    // A browser that has died is dropped, so the next caller gets a new one.
    std::shared_ptr<TFlashBrowser>& shared = SharedBrowser();
    if (shared && !shared->Alive())
        shared.reset();
    if (!shared) {
        std::shared_ptr<TFlashBrowser> browser(new TFlashBrowser());
        // Start runs before the browser is stored; if it throws, the holder stays empty and the
        // next call tries again.
        browser->Start();
        shared = std::move(browser);
    }
    return shared;
}

void TFlashBrowser::EndShared()
{
    // Other holders of the pointer keep the object, but it is dead afterwards and its commands
    // throw.
    if (SharedBrowser())
        SharedBrowser()->Kill();
    SharedBrowser().reset();
}

std::string TFlashBrowser::FlashDir() { return IncludeTrailingPathDelimiter(ProgramDir()) + "flash"; }

std::string TFlashBrowser::ChromiumProgram()
{
    // Order: the GLIMORA_CHROMIUM variable if set and not empty, then two fixed paths, then the
    // search path; an empty result makes Start fail.
    if (const char* own = std::getenv("GLIMORA_CHROMIUM"); own != nullptr && *own != '\0')
        return own;
    for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
        if (Executable(path))
            return path;
    return FindInPath("chromium");
}

// ------------------------------------------------------------------- start

TFlashBrowser::TFlashBrowser() = default;

TFlashBrowser::~TFlashBrowser() { Kill(); }

void TFlashBrowser::Start()
{
    const std::string program = ChromiumProgram();
    // Checked before anything is made, so a missing browser or emulator file leaves nothing to
    // clean up.
    if (!Executable(program))
        throw EFlashError(SFlashNoBrowser, "The Flash player needs chromium, which is not installed");
    const QString dir = QString::fromStdString(FlashDir());
    for (const char* name : {"flash.html", "player.html", "ruffle/ruffle.js"})
        if (!QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name)))
            throw EFlashError(SFlashNoEmulator, "The Flash emulator is not installed beside the program (%s is missing)",
                              {dir.toStdString() + "/" + name});

    RemoveStaleProfiles();
    // The folder name carries our pid so RemoveStaleProfiles can later tell whether its maker
    // still runs; mkdtemp fills the six X's in place, which is why the path is a writable byte
    // array.
    QString tmpl = QDir::tempPath() + QStringLiteral("/glimora-flash-%1-XXXXXX").arg(::getpid());
    QByteArray path = tmpl.toLocal8Bit();
    if (::mkdtemp(path.data()) == nullptr)
        throw EFlashError(SFlashNotStarted, "The Flash player could not make its profile folder");
    FProfileDir = path.toStdString();

    int pair[2];
    // One socket pair: we keep one end and the child gets the other as both its reading and its
    // writing descriptor.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw EFlashError(SFlashNotStarted, "The Flash player could not open its channel");
    // Kept above the descriptors the child is given, so that moving the
    // child's end to 3 and 4 never lands on itself.
    const int ours = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 10);
    const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[0]);
    ::close(pair[1]);
    // If either duplicate failed, whichever succeeded is closed; the originals are already closed.
    if (ours < 0 || theirs < 0) {
        if (ours >= 0)
            ::close(ours);
        if (theirs >= 0)
            ::close(theirs);
        throw EFlashError(SFlashNotStarted, "The Flash player could not open its channel");
    }

    std::vector<std::string> args;
    // The browser dies with us, also when we crash.
    const std::string setpriv = Executable("/usr/bin/setpriv") ? "/usr/bin/setpriv" : FindInPath("setpriv");
    // Without setpriv the browser still starts, only without dying with us.
    if (!setpriv.empty())
        args = {setpriv, "--pdeathsig", "KILL", "--"};
    // Every host name resolves to nothing, so the page's content comes only through Serve.
    args.insert(args.end(), {program, "--remote-debugging-pipe", "--headless", "--disable-gpu", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--disable-quic", "--force-device-scale-factor=1", "--force-color-profile=srgb",
                             "--disable-extensions", "--disable-default-apps", "--mute-audio",
                             "--host-resolver-rules=MAP * ~NOTFOUND", "--user-data-dir=" + FProfileDir});
    // Chromium's sandbox does not run as root, so root runs go without it.
    if (::geteuid() == 0)
        args.push_back("--no-sandbox");
    args.push_back("about:blank");
    // Its channel at 3 and 4, its standard descriptors on /dev/null, and
    // nothing else of ours.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // A failed open of /dev/null counts as a failed start, with open's errno as the reason.
    const pid_t pid = null < 0 ? -1
                               : StartChild(args[0], args, {}, false,
                                            {{null, 0}, {null, 1}, {null, 2}, {theirs, 3}, {theirs, 4}});
    // errno is taken before the closes below, which could overwrite it.
    const int rc = pid < 0 ? errno : 0;
    if (null >= 0)
        ::close(null);
    ::close(theirs);
    if (rc != 0) {
        ::close(ours);
        QDir(QString::fromStdString(FProfileDir)).removeRecursively();
        throw EFlashError(SFlashNotStarted, "The Flash player could not start chromium: %s", {std::string(std::strerror(rc))});
    }
    FPid = pid;
    FSocket = ours;
    ::fcntl(FSocket, F_SETFL, ::fcntl(FSocket, F_GETFL) | O_NONBLOCK);
    // Set before the first Command, since Send refuses when the browser is not alive.
    FAlive = true;

    try {
        // flatten lets page commands travel on this same channel, tagged with the session id kept
        // in FSession.
        const QJsonObject target =
            Command(QStringLiteral("Target.createTarget"), {{QStringLiteral("url"), QStringLiteral("about:blank")}},
                    false, CallTimeOutMs);
        const QJsonObject attached = Command(
            QStringLiteral("Target.attachToTarget"),
            {{QStringLiteral("targetId"), target.value(QStringLiteral("targetId"))}, {QStringLiteral("flatten"), true}},
            false, CallTimeOutMs);
        FSession = attached.value(QStringLiteral("sessionId")).toString().toStdString();
        QJsonArray patterns{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}};
        // Every request of the page pauses and arrives as Fetch.requestPaused, which Handle passes
        // to Serve.
        Command(QStringLiteral("Fetch.enable"), {{QStringLiteral("patterns"), patterns}}, true, CallTimeOutMs);
        Command(QStringLiteral("Page.enable"), {}, true, CallTimeOutMs);
        // Sizes the page before it loads; FLoaded is still false, so only the metrics are set.
        Layout();
        FPageLoaded = false;
        Command(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), Origin + QStringLiteral("/flash.html")}},
                true, CallTimeOutMs);
        QElapsedTimer clock;
        clock.start();
        // Handle sets FPageLoaded on Page.loadEventFired; each pump waits at most the time left.
        while (!FPageLoaded) {
            if (clock.elapsed() > LoadTimeOutMs)
                throw EFlashError(SFlashNoAnswer, "The Flash player's page did not load in time");
            Pump(LoadTimeOutMs - clock.elapsed());
        }
        // The frames load the emulator; both players answer once they have it.
        Evaluate("glimoraHost.ready()", LoadTimeOutMs);
        // Only from here on does Layout also call into the page, and SetPlayerSize skips unchanged
        // sizes.
        FLoaded = true;
        Layout();
    } catch (...) {
        Kill();
        throw;
    }
}

// Can run more than once: each part is released only if still held, then marked as gone.
void TFlashBrowser::Kill()
{
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        // Reaps the child, retrying only when a signal interrupts the wait.
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }
    if (!FProfileDir.empty()) {
        QDir(QString::fromStdString(FProfileDir)).removeRecursively();
        FProfileDir.clear();
    }
    // A reason set earlier, by Died or Handle, is kept; a plain end is recorded only for a browser
    // that was alive.
    if (FAlive && FDeathReason.English().empty())
        FDeathReason = TLangMessage(SFlashEnded, "The Flash player's browser was closed");
    FAlive = false;
}

// Keeps the first reason, tears down and always throws, so no caller goes on past it.
void TFlashBrowser::Died(const TLangMessage& Why)
{
    if (FDeathReason.English().empty())
        FDeathReason = Why;
    Kill();
    throw EFlashError(FDeathReason);
}

// -------------------------------------------------------------- protocol

void TFlashBrowser::Send(const QJsonObject& Message)
{
    if (!FAlive)
        throw EFlashError(FDeathReason.English().empty() ? TLangMessage(SFlashEnded, "The Flash player's browser has ended")
                                                     : FDeathReason);
    // The pipe protocol ends each message with a NUL byte.
    QByteArray bytes = QJsonDocument(Message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    qsizetype done = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE, which ends in
        // Died below.
        const ssize_t n = ::send(FSocket, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The limit counts from the start of this message, not from its last progress.
            if (clock.elapsed() > CallTimeOutMs)
                Died(TLangMessage(SFlashNoAnswer, "The Flash player's browser does not answer"));
            // The browser may be waiting for us to read before it reads on.
            pollfd p{FSocket, short(POLLIN | POLLOUT), 0};
            ::poll(&p, 1, 50);
            if (p.revents & POLLIN) {
                char chunk[65536];
                const ssize_t r = ::recv(FSocket, chunk, sizeof chunk, 0);
                // What is read here is only buffered; Receive parses it later.
                if (r > 0)
                    Take(chunk, size_t(r));
            }
            continue;
        }
        Died(TLangMessage(SFlashEnded, "The Flash player's browser has ended"));
    }
}

void TFlashBrowser::Take(const char* Bytes, size_t Count)
{
    // A browser that never ends a message would otherwise have us keep all it sends.
    const char* first = static_cast<const char*>(std::memchr(Bytes, '\0', Count));
    // Only the bytes before the first NUL extend the message already open, and FOpenBytes then
    // becomes what follows the last NUL. Example: 10 bytes open and a 20-byte chunk with NULs at 5
    // and 12 check 10 + 5 against the limit, then leave 20 - 12 - 1 = 7 open.
    const size_t upToFirst = first ? size_t(first - Bytes) : Count;
    if (FOpenBytes + upToFirst > MaxMessageBytes)
        Died(TLangMessage(SFlashFailed, "The Flash player's browser sent a message too long to take"));
    if (first) {
        const char* last = static_cast<const char*>(::memrchr(Bytes, '\0', Count));
        FOpenBytes = Count - size_t(last - Bytes) - 1;
    } else {
        FOpenBytes += Count;
    }
    FReadBuffer.append(Bytes, Count);
}

// Waits only when no whole message is buffered, then drains the socket until it would block and
// handles each complete message in order.
void TFlashBrowser::Receive(int32_t WaitMs)
{
    pollfd p{FSocket, POLLIN, 0};
    if (FReadBuffer.find('\0') == std::string::npos) {
        const int rc = ::poll(&p, 1, WaitMs);
        // A timeout or an interrupted poll is no error; the reads below then find nothing.
        if (rc < 0 && errno != EINTR)
            Died(TLangMessage(SFlashEnded, "The Flash player's channel failed"));
    }
    for (;;) {
        char chunk[65536];
        const ssize_t n = ::recv(FSocket, chunk, sizeof chunk, 0);
        if (n > 0) {
            Take(chunk, size_t(n));
            continue;
        }
        // A read of zero means the browser closed its end.
        if (n == 0)
            Died(TLangMessage(SFlashEnded, "The Flash player's browser has ended"));
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        Died(TLangMessage(SFlashEnded, "The Flash player's browser has ended"));
    }
    size_t end;
    // Stops early if a handled message killed the browser; text that is not a JSON object is
    // skipped.
    while (FAlive && (end = FReadBuffer.find('\0')) != std::string::npos) {
        const QByteArray text(FReadBuffer.data(), qsizetype(end));
        FReadBuffer.erase(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (doc.isObject())
            Handle(doc.object());
    }
}

void TFlashBrowser::Handle(const QJsonObject& Message)
{
    if (Message.contains(QStringLiteral("id"))) {
        // Answers to what we sent without waiting (the requests we served) are dropped.
        const int64_t id = Message.value(QStringLiteral("id")).toInteger();
        // Only ids a Command is waiting on are kept, for it to collect from FReplies.
        if (FAwaited.erase(id) > 0)
            FReplies[id] = Message;
        return;
    }
    const QString method = Message.value(QStringLiteral("method")).toString();
    if (method == QLatin1String("Page.loadEventFired"))
        FPageLoaded = true;
    else if (method == QLatin1String("Fetch.requestPaused"))
        Serve(Message.value(QStringLiteral("params")).toObject());
    else if (method == QLatin1String("Target.detachedFromTarget") || method == QLatin1String("Inspector.detached") ||
             method == QLatin1String("Target.targetCrashed")) {
        // Without its page the browser is of no more use.
        FDeathReason = TLangMessage(SFlashEnded, "The Flash player's page has ended");
        // Kill keeps this reason now that one is set; waiting Commands then throw it.
        Kill();
    }
}

QJsonObject TFlashBrowser::Command(const QString& Method, const QJsonObject& Params, bool InPage, int32_t TimeOutMs)
{
    // Ids come from one counter that Serve's unawaited sends also use, growing by one per message.
    const int64_t id = ++FNextId;
    QJsonObject message{{QStringLiteral("id"), qint64(id)}, {QStringLiteral("method"), Method},
                        {QStringLiteral("params"), Params}};
    // Browser-level commands go without a session; page commands carry FSession.
    if (InPage)
        message.insert(QStringLiteral("sessionId"), QString::fromStdString(FSession));
    // Marked awaited before sending, so its reply is kept however soon it comes.
    FAwaited.insert(id);
    Send(message);
    QElapsedTimer clock;
    clock.start();
    // Zero or less means the default CallTimeOutMs.
    const int32_t limit = TimeOutMs > 0 ? TimeOutMs : CallTimeOutMs;
    for (;;) {
        auto it = FReplies.find(id);
        if (it != FReplies.end()) {
            const QJsonObject reply = it->second;
            FReplies.erase(it);
            if (reply.contains(QStringLiteral("error")))
                throw EFlashError(SFlashFailed, "The Flash player's browser refused %s: %s",
                                  {Method.toStdString(), reply.value(QStringLiteral("error"))
                                                             .toObject()
                                                             .value(QStringLiteral("message"))
                                                             .toString()
                                                             .toStdString()});
            return reply.value(QStringLiteral("result")).toObject();
        }
        if (!FAlive)
            throw EFlashError(FDeathReason);
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            // Removed from the awaited set so a late reply is dropped rather than kept.
            FAwaited.erase(id);
            throw EFlashError(SFlashNoAnswer, "The Flash player did not answer in time (%s)", {Method.toStdString()});
        }
        Pump(left);
    }
}

void TFlashBrowser::Pump(qint64 LeftMs)
{
    // Receives for at most 10 ms, then lets Qt run for up to 5 ms, so a long wait is many short
    // turns; with 3 ms left it waits 3 ms.
    Receive(int32_t(std::min<qint64>(LeftMs, 10)));
    // The window keeps painting and taking input while the player works.
    if (QCoreApplication::instance() != nullptr)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QJsonValue TFlashBrowser::Evaluate(const std::string& Expression, int32_t TimeOutMs)
{
    // awaitPromise makes the reply wait for a promise the expression returns, and returnByValue
    // sends the result back as JSON.
    const QJsonObject result = Command(QStringLiteral("Runtime.evaluate"),
                                       {{QStringLiteral("expression"), QString::fromStdString(Expression)},
                                        {QStringLiteral("awaitPromise"), true},
                                        {QStringLiteral("returnByValue"), true}},
                                       true, TimeOutMs);
    if (result.contains(QStringLiteral("exceptionDetails"))) {
        const QJsonObject details = result.value(QStringLiteral("exceptionDetails")).toObject();
        QString text = details.value(QStringLiteral("exception")).toObject().value(QStringLiteral("description")).toString();
        // Falls back to the short text when the exception has no description; only the first line
        // is reported.
        if (text.isEmpty())
            text = details.value(QStringLiteral("text")).toString();
        throw EFlashError(SFlashFailed, "The Flash player's page failed: %s",
                          {text.section(QLatin1Char('\n'), 0, 0).toStdString()});
    }
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

// ---------------------------------------------------------------- requests

void TFlashBrowser::Serve(const QJsonObject& Params)
{
    const QString requestId = Params.value(QStringLiteral("requestId")).toString();
    const QString address = Params.value(QStringLiteral("request")).toObject().value(QStringLiteral("url")).toString();
    const QUrl url(address);
    QByteArray body;
    bool found = false;
    QString name;
    // Only our own origin, on its default port, with no query and no user info, is served; every
    // other address is refused below.
    if (url.scheme() == QLatin1String("https") && url.host() == QLatin1String("glimora.invalid") && url.port() == -1 &&
        !url.hasQuery() && url.userInfo().isEmpty()) {
        const QString path = url.path();
        const QString dir = QString::fromStdString(FlashDir());
        if (path == QLatin1String("/flash.html") || path == QLatin1String("/player.html")) {
            // The two pages are read straight from the flash folder.
            name = path.mid(1);
            std::string text = ReadWholeFile(dir + path, found);
            body = QByteArray::fromStdString(text);
        } else if (path.startsWith(QLatin1String("/ruffle/")) && PlainFileName(path.mid(8))) {
            name = path.mid(8);
            std::string text = ReadWholeFile(dir + QStringLiteral("/ruffle/") + name, found);
            body = QByteArray::fromStdString(text);
        } else if (path.startsWith(QLatin1String("/movie/"))) {
            // Movies come from memory under the name ServeMovie gave; a null entry counts as not
            // found.
            auto it = FMovies.find(path.mid(7).toStdString());
            if (it != FMovies.end() && it->second) {
                name = path;
                body = QByteArray(reinterpret_cast<const char*>(it->second->data()), qsizetype(it->second->size()));
                found = true;
            }
        }
    }
    if (!found) {
        // Refused addresses are kept in FBlocked and the request fails as blocked by the client;
        // no reply is awaited.
        FBlocked.push_back(address.toStdString());
        Send(QJsonObject{{QStringLiteral("id"), qint64(++FNextId)},
                         {QStringLiteral("method"), QStringLiteral("Fetch.failRequest")},
                         {QStringLiteral("sessionId"), QString::fromStdString(FSession)},
                         {QStringLiteral("params"), QJsonObject{{QStringLiteral("requestId"), requestId},
                                                                {QStringLiteral("errorReason"),
                                                                 QStringLiteral("BlockedByClient")}}}});
        return;
    }
    QJsonArray headers{Header(QStringLiteral("Content-Type"), ContentType(name)),
                       Header(QStringLiteral("Cache-Control"), QStringLiteral("no-store"))};
    // Only pages get the policy header; scripts, WebAssembly and movies go without it.
    if (name.endsWith(QLatin1String(".html")))
        // A second fence besides the interception: the page may talk to its
        // own origin only.
        headers.append(Header(QStringLiteral("Content-Security-Policy"),
                              QStringLiteral("default-src 'self'; script-src 'self' 'unsafe-inline' "
                                             "'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' "
                                             "data: blob:; media-src 'self' data: blob:; connect-src 'self' data: "
                                             "blob:; font-src 'self' data:; frame-src 'self'; worker-src 'self' blob:")));
    // The body goes base64-encoded with status 200, and no-store keeps the browser from reusing
    // it.
    Send(QJsonObject{{QStringLiteral("id"), qint64(++FNextId)},
                     {QStringLiteral("method"), QStringLiteral("Fetch.fulfillRequest")},
                     {QStringLiteral("sessionId"), QString::fromStdString(FSession)},
                     {QStringLiteral("params"),
                      QJsonObject{{QStringLiteral("requestId"), requestId},
                                  {QStringLiteral("responseCode"), 200},
                                  {QStringLiteral("responseHeaders"), headers},
                                  {QStringLiteral("body"), QString::fromLatin1(body.toBase64())}}}});
}

std::string TFlashBrowser::ServeMovie(const std::string& Slot, std::shared_ptr<const std::vector<uint8_t>> Bytes)
{
    // A new name for every load: the page never sees an old movie again.
    for (auto it = FMovies.begin(); it != FMovies.end();)
        it = it->first.rfind(Slot + "-", 0) == 0 ? FMovies.erase(it) : std::next(it);
    const std::string name = Slot + "-" + std::to_string(++FMovieSerial) + ".swf";
    FMovies[name] = std::move(Bytes);
    return Origin.toStdString() + "/movie/" + name;
}

// ------------------------------------------------------------ page layout

void TFlashBrowser::SetPlayerSize(const std::string& Slot, int32_t Width, int32_t Height)
{
    // Before the page has loaded every call lays out again; afterwards an unchanged size does
    // nothing.
    auto& size = FSizes[Slot];
    if (size == std::make_pair(Width, Height) && FLoaded)
        return;
    size = {Width, Height};
    Layout();
}

void TFlashBrowser::Layout()
{
    // A slot not yet sized counts as 32 by 32.
    auto sizeOf = [this](const char* Slot) {
        auto it = FSizes.find(Slot);
        return it == FSizes.end() ? std::make_pair(32, 32) : it->second;
    };
    const auto [cw, ch] = sizeOf("capture");
    const auto [pw, ph] = sizeOf("preview");
    // The page's frames are never smaller than 128 pixels a side.
    const int32_t width = std::max({cw, pw, 128});
    // The capture frame sits above the preview frame: capture 200 by 100 and preview 64 by 300
    // give a page 200 wide and 128 + 300 = 428 high.
    const int32_t height = std::max(ch, 128) + std::max(ph, 128);
    Command(QStringLiteral("Emulation.setDeviceMetricsOverride"),
            {{QStringLiteral("width"), width},
             {QStringLiteral("height"), height},
             {QStringLiteral("deviceScaleFactor"), 1},
             {QStringLiteral("mobile"), false}},
            true, CallTimeOutMs);
    // Before loading the page has nothing to call, so only the metrics change.
    if (FLoaded)
        Evaluate("glimoraHost.layout(" + std::to_string(cw) + "," + std::to_string(ch) + "," + std::to_string(pw) + "," +
                 std::to_string(ph) + ")");
}

void TFlashBrowser::Snapshot(const std::string& Slot, TBitmap32& Picture)
{
    const auto it = FSizes.find(Slot);
    const int32_t w = it == FSizes.end() ? 32 : it->second.first;
    const int32_t h = it == FSizes.end() ? 32 : it->second.second;
    // The preview lies below the capture frame, whose height counts as at least 128: a capture
    // height of 100 puts the preview at y 128.
    const int32_t top = Slot == "capture" ? 0 : std::max(FSizes["capture"].second, 128);
    // Awaits the page's answer before the screenshot is taken.
    Evaluate("glimoraHost.painted()");
    const QJsonObject shot = Command(
        QStringLiteral("Page.captureScreenshot"),
        {{QStringLiteral("format"), QStringLiteral("png")},
         {QStringLiteral("clip"), QJsonObject{{QStringLiteral("x"), 0},
                                              {QStringLiteral("y"), top},
                                              {QStringLiteral("width"), w},
                                              {QStringLiteral("height"), h},
                                              {QStringLiteral("scale"), 1}}}},
        true, CallTimeOutMs);
    const QByteArray png = QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
    QImage image;
    if (!image.loadFromData(png, "PNG"))
        throw EFlashError(SFlashFailed, "The Flash player's snapshot could not be read");
    // A picture that does not come back at exactly the slot's size is refused.
    if (image.width() != w || image.height() != h)
        throw EFlashError(SFlashFailed, "The Flash player's snapshot is %d x %d, not %d x %d",
                          {image.width(), image.height(), w, h});
    // Converted to ARGB32 before being copied into Picture.
    image = image.convertToFormat(QImage::Format_ARGB32);
    Picture.SetSize(w, h);
    CopyFromQImage(Picture, image);
}

}  // namespace glimora
