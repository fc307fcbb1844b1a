#include "shell/App.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>
#include <new>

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
    } catch (const std::exception& E) {
        UserPrompts().MessageBox(ExceptionText(E), LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
    } catch (...) {
        UserPrompts().MessageBox("Unknown error", LangStr(SError), TPromptButtons::Ok, TPromptIcon::Error);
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

TProgramForms::TProgramForms(const std::vector<std::string>& Arguments)
{
    // Before any form: controllers, their captions, the output dialog and the
    // configuration files name chips through the table. Without it every chip
    // is unknown; the program still starts, so the user can fix the file.
    try {
        LoadChipTable();
    } catch (const EChipTableError&) {
        ShowProgramError(std::current_exception());
    }
    // The host first: it owns the settings and the documents the others use.
    TMainFrm* host = Keep(FForms, new TMainFrm(Arguments));
    Keep(FForms, new TMainHighFrm(host));
}

TProgramForms::~TProgramForms()
{
    while (!FForms.empty())
        FForms.pop_back();
    FreeChipTable();
}

namespace {

// Termination requests arrive as readable data on a descriptor the loop watches.
int BlockTerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

// What a run that ends unasked keeps: the host closes without the save
// question, saving the simple show as it always does and putting the
// advanced show into a backup.
void EndRunUnasked()
{
    if (MainFrm)
        MainFrm->CloseUnasked();
}

// The forms of the run and what goes with them; after this the block store
// is all that is left to end.
std::unique_ptr<TProgramForms> RunForms;

void EndRunForms()
{
    RunForms.reset();
    SetUserPrompts(nullptr);
}

// Qt ends the process with exit() right after it says the display went away
// (the X server ended, a remote session dropped). The run ends here instead,
// as on a termination signal, and leaves before exit() runs the handlers of
// libraries whose state the GUI still holds.
void WatchDisplayLoss(QtMsgType Type, const QMessageLogContext& Context, const QString& Text)
{
    std::fputs(qPrintable(qFormatLogMessage(Type, Context, Text) + QLatin1Char('\n')), stderr);
    static bool ending = false;
    if (Type != QtWarningMsg || ending || !Text.startsWith(QLatin1String("The X11 connection broke")))
        return;
    ending = true;
    // Nothing may wait for the dead display: no event handling, no dialog.
    SetMessagePumpHook(nullptr);
    SetUserPrompts(nullptr);
    EndRunUnasked();
    EndRunForms();
    FinalizeBlockStore();
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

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
            std::unique_ptr<QSocketNotifier> notifier;
            if (signalFd >= 0) {
                notifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
                QObject::connect(notifier.get(), &QSocketNotifier::activated, [signalFd] {
                    signalfd_siginfo info;
                    while (read(signalFd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
                    }
                    EndRunUnasked();
                    // exit, not quit: quit would put the advanced window's
                    // save question to a user who is not there.
                    QCoreApplication::exit(0);
                });
            }
            const QtMessageHandler previous = qInstallMessageHandler(WatchDisplayLoss);
            MainFrm->Start();
            rc = app.exec();
            qInstallMessageHandler(previous);
            notifier.reset();
        }
        EndRunForms();
    }
    if (signalFd >= 0)
        close(signalFd);
    // Last: freeing the block store clears and closes Memhold.
    FinalizeBlockStore();
    return rc;
}

}  // namespace glimora
