#include "shell/App.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "controls/QtUserPrompts.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
#include "drawing/text/FontLookup.h"
#include "platform/Classes.h"
#include "platform/MessageStrings.h"
#include "platform/SysUtils.h"
#include "platform/UserPrompts.h"
#include "shell/Main.h"
#include "shell/MainHigh.h"
#include "sources/pattern_editor/NewFrame.h"
#include "wiring/ChipTableUnit.h"

namespace glimora {

void ShowProgramError(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const std::bad_alloc&) {
        UserPrompts().MessageBox(LangStr(SOutOfMemory), LangStr(SWarning), TPromptButtons::Ok,
                                 TPromptIcon::Warning);
    } catch (const EBlockLost& E) {
        // Whatever read met a lost frame, the frames are named as the
        // question named them.
        UserPrompts().MessageBox(MainFrm != nullptr ? MainFrm->LostFramesText(E) : ExceptionText(E), LangStr(SError),
                                 TPromptButtons::Ok, TPromptIcon::Error);
    } catch (const std::exception& E) {
        UserPrompts().MessageBox(ExceptionText(E), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    } catch (...) {
        UserPrompts().MessageBox(LangStr(SUnknownError), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    }
}

void Guarded(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (...) {
        ShowProgramError(std::current_exception());
    }
}

void TellFrameNotPainted(QObject* View, bool Painted, bool& Failed)
{
    if (Painted)
        Failed = false;
    else if (!std::exchange(Failed, true))
        QTimer::singleShot(0, View, [] {
            UserPrompts().Show(LangStr(SOutOfMemory), LangStr(SWarning), TPromptIcon::Warning);
        });
}

TGlimoraApplication::TGlimoraApplication(int& Argc, char** Argv) : QApplication(Argc, Argv)
{
    setApplicationName(SProductName);
    // The host ends the program when it closes; hiding or closing other
    // windows never does.
    setQuitOnLastWindowClosed(false);
    // Long loops of the data layer keep the windows painted.
    InstallFramePump();
}

bool TGlimoraApplication::notify(QObject* Receiver, QEvent* Event)
{
    return Guarded([&] { return QApplication::notify(Receiver, Event); });
}

bool TGlimoraApplication::Guarded(const std::function<bool()>& Deliver)
{
    try {
        return Deliver();
    } catch (...) {
        ShowProgramError(std::current_exception());
        return false;
    }
}

namespace {

template <class T>
T* Keep(std::vector<std::unique_ptr<QWidget>>& Forms, T* Form)
{
    Forms.emplace_back(Form);
    return Form;
}

}  // namespace

TProgramForms::TProgramForms(const std::vector<std::string>& Arguments, const std::function<void()>& LoadChips)
{
    // Before any form: controllers, their captions, the output dialog and the
    // configuration files name chips through the table. Without it every chip
    // is unknown; the program still starts, so the user can fix the file.
    // The user's language is not loaded yet: the host tells it when it is.
    std::optional<TLangMessage> chipError;
    try {
        if (LoadChips)
            LoadChips();
        else
            LoadChipTable();
    } catch (const EChipTableError& E) {
        chipError = E.UserMessage();
    }
    // The host first: it owns the settings and the documents the others use.
    TMainFrm* host = Keep(FForms, new TMainFrm(Arguments));
    if (chipError)
        host->TellOnShow(*chipError);
    Keep(FForms, new TMainHighFrm(host));
}

TProgramForms::~TProgramForms()
{
    while (!FForms.empty())
        FForms.pop_back();
    FreeChipTable();
}

int BlockTerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

namespace {

// The exit status of a run that ends unasked: a changed show that could not
// be kept makes it a failure.
int UnaskedEndStatus = 0;

// What a run that ends unasked (a termination signal, a lost display) keeps:
// the simple show saved as its close saves it, the advanced show put into a
// backup. Nothing may wait for a user who is not there: no event handling, no
// dialog. False when an unasked end already began.
bool UnaskedEndBegun = false;

bool KeepShowsUnasked()
{
    if (UnaskedEndBegun)
        return false;
    UnaskedEndBegun = true;
    SetMessagePumpHook(nullptr);
    SetUserPrompts(nullptr);
    if (MainFrm && !MainFrm->KeepShowsUnasked())
        UnaskedEndStatus = 1;
    return true;
}

// Leaves at once, from whatever loop or dialog runs. The widgets stay as they
// are: a dialog running its own loop would be freed under itself, and a
// window's close called again from its own question does nothing. What must
// not outlive the run goes first: Memhold and the block store's file, the
// run's own temporaries, a folder that stood in for the per-user folder.
[[noreturn]] void LeaveRun(int Status)
{
    FinalizeBlockStore();
    RemoveOwnTemporaries();
    RemoveStandInFolder();
    std::fflush(nullptr);
    _exit(Status);
}

// The forms of the run and what goes with them; after this the block store
// is all that is left to end.
std::unique_ptr<TProgramForms> RunForms;

void EndRunForms()
{
    RunForms.reset();
    SetUserPrompts(nullptr);
}

// Whether the main loop runs; any loop before it is a dialog's own.
bool MainLoopRuns = false;

// A termination request. From the main loop the run ends as a close does,
// without the questions; from a dialog's or a question's own loop it leaves
// there, since returning would hand that dialog an answer nobody gave (and
// before the main loop, ending the loops would leave the main loop to run on).
void EndRunOnSignal()
{
    // A long edit that keeps the windows painted is in the middle of its
    // work: the show is kept once the edit is through, from the loop it
    // returns to. A dialog something in its painting put up is no part of
    // the edit: its loop leaves at once, as any dialog's does.
    if (FramePumpDispatches()) {
        QTimer::singleShot(50, EndRunOnSignal);
        return;
    }
    if (!KeepShowsUnasked())
        return;
    if (!MainLoopRuns || QThread::currentThread()->loopLevel() > 1)
        LeaveRun(UnaskedEndStatus);
    // exit, not quit: quit would put the advanced window's save question to a
    // user who is not there.
    QCoreApplication::exit(UnaskedEndStatus);
}

// Qt ends the process with exit() right after it says the display went away
// (the X server ended, a remote session dropped), from deep inside whatever
// loop runs. The run ends here instead, and leaves before exit() runs the
// handlers of libraries whose state the GUI still holds.
void WatchDisplayLoss(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    std::fputs(qPrintable(qFormatLogMessage(Type, Context, Text) + QLatin1Char('\n')), stderr);
    if (Type != QtWarningMsg || !Text.startsWith(QLatin1String("The X11 connection broke")))
        return;
    KeepShowsUnasked();
    LeaveRun(1);
}

}  // namespace

bool RunEndsUnasked() { return UnaskedEndBegun; }

int RunMainLoop()
{
    MainLoopRuns = true;
    const int rc = QApplication::exec();
    MainLoopRuns = false;
    return rc;
}

TUnaskedEndWatch::TUnaskedEndWatch(int SignalFd) : FPrevious(qInstallMessageHandler(WatchDisplayLoss))
{
    if (SignalFd < 0)
        return;
    auto* notifier = new QSocketNotifier(SignalFd, QSocketNotifier::Read);
    FNotifier.reset(notifier);
    QObject::connect(notifier, &QSocketNotifier::activated, [SignalFd] {
        signalfd_siginfo info;
        while (read(SignalFd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
        }
        EndRunOnSignal();
    });
}

TUnaskedEndWatch::~TUnaskedEndWatch()
{
    FNotifier.reset();
    qInstallMessageHandler(FPrevious);
}

int RunProgram(int Argc, char** Argv)
{
    // Before any thread exists, so that every thread leaves these signals
    // to the loop.
    int signalFd = BlockTerminationSignals();
    int rc = 0;
    {
        // What an earlier run killed mid-write left behind goes first.
        RemoveStaleUserTemporaries();
        // The GUI's fonts share fontconfig's caches while it lives.
        TFontconfigSharer fonts;
        TGlimoraApplication app(Argc, Argv);
        TQtUserPrompts prompts;
        SetUserPrompts(&prompts);
        std::vector<std::string> arguments;
        for (int i = 1; i < Argc; ++i)
            arguments.emplace_back(Argv[i]);
        RunForms = std::make_unique<TProgramForms>(arguments);
        {
            TUnaskedEndWatch watch(signalFd);
            MainFrm->Start();
            rc = RunMainLoop();
        }
        EndRunForms();
    }
    if (signalFd >= 0)
        close(signalFd);
    // Last: freeing the block store clears and closes Memhold; then a
    // folder that stood in for the per-user folder goes with the run.
    FinalizeBlockStore();
    RemoveStandInFolder();
    return rc;
}

}  // namespace glimora
