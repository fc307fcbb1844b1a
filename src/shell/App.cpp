#include "shell/App.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <new>

#include "controls/QtUserPrompts.h"
#include "data/frames/FrameDataUnit.h"
#include "data/block_store/ReallocUtils.h"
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
        TGlimoraApplication app(Argc, Argv);
        TQtUserPrompts prompts;
        SetUserPrompts(&prompts);
        std::vector<std::string> arguments;
        for (int i = 1; i < Argc; ++i)
            arguments.emplace_back(Argv[i]);
        {
            TProgramForms forms(arguments);
            std::unique_ptr<QSocketNotifier> notifier;
            if (signalFd >= 0) {
                notifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
                QObject::connect(notifier.get(), &QSocketNotifier::activated, [signalFd] {
                    signalfd_siginfo info;
                    while (read(signalFd, &info, sizeof(info)) == ssize_t(sizeof(info))) {
                    }
                    if (MainFrm)
                        MainFrm->CloseUnasked();
                    // exit, not quit: quit would put the advanced window's
                    // save question to a user who is not there.
                    QCoreApplication::exit(0);
                });
            }
            MainFrm->Start();
            rc = app.exec();
            notifier.reset();
        }
        SetUserPrompts(nullptr);
    }
    if (signalFd >= 0)
        close(signalFd);
    // Last: freeing the block store clears and closes Memhold.
    FinalizeBlockStore();
    return rc;
}

}  // namespace glimora
