// The program around the windows: the application object that turns an
// exception escaping an event handler into a message, the forms made once
// at start-up and freed in reverse at the end, and the run itself.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glimora {


// The program-wide error box: out of memory shows "内存不足" under "警告"
// and the program goes on; any other error shows its message under "错误".
void ShowProgramError(std::exception_ptr Error);
// Runs a window's handler so that no error leaves the event loop: it is
// shown as ShowProgramError shows it.
void Guarded(const std::function<void()>& Handler);
// A view whose paint could not make its frame for want of memory (Painted
// false) tells the user once, after the paint, until a frame paints again;
// Failed keeps that between paints.
void TellFrameNotPainted(QObject* View, bool Painted, bool& Failed);

class TGlimoraApplication : public QApplication {
public:
    TGlimoraApplication(int& Argc, char** Argv);
    // No exception leaves an event handler: it is shown and the loop goes on.
    bool notify(QObject* Receiver, QEvent* Event) override;
    // Runs one delivery the way notify does: an escaping exception is shown
    // and the delivery counts as not handled.
    static bool Guarded(const std::function<bool()>& Deliver);
};

// Every form the program makes at start-up, in the order they are made; each
// lives until the end of the run and is reached through its global variable.
// The dialogs that only the advanced window opens (new pattern, effect text,
// settings, floor tile) are its own: it makes each once.
class TProgramForms {
public:
    // LoadChips reads the chip table (LoadChipTable when not given). A table
    // it cannot read is told once the host has loaded the user's language.
    explicit TProgramForms(const std::vector<std::string>& Arguments,
                           const std::function<void()>& LoadChips = nullptr);
    // Frees the forms in reverse order, the host last.
    ~TProgramForms();
    TProgramForms(const TProgramForms&) = delete;
    TProgramForms& operator=(const TProgramForms&) = delete;

private:
    std::vector<std::unique_ptr<QWidget>> FForms;
};

// Holds back the termination requests (SIGTERM, SIGINT, SIGHUP, SIGQUIT; a
// quit from the terminal keeps the shows as any other request does) from this
// thread and from every thread it starts later, and returns a descriptor
// that reads them; -1 when none could be made.
int BlockTerminationSignals();

// While it lives, the ends of a run that nobody asked for are watched: a
// termination request read from SignalFd, the display going away. Either
// keeps the shows without a question (the simple show saved as its close
// saves it, the advanced show in a backup). A request at the main loop then
// ends the run the orderly way; one that arrives while a dialog or a
// question runs its own loop, and every lost display, leave at once, without
// freeing a widget: Memhold, the block store's file and the run's
// temporaries go, and the process exits (0 on a request, 1 on a lost display).
// The program's main loop (QApplication::exec). A termination request that
// comes before it runs, in a message or question of the start, leaves at
// once, as one from any loop of a dialog's own does: the main loop is not
// there yet to end.
int RunMainLoop();
// Whether the run's unasked end began: the shows are kept, and work the user
// could stop (a long open) stops, so that the main loop gets to end the run.
bool RunEndsUnasked();

class TUnaskedEndWatch {
public:
    explicit TUnaskedEndWatch(int SignalFd);
    ~TUnaskedEndWatch();
    TUnaskedEndWatch(const TUnaskedEndWatch&) = delete;
    TUnaskedEndWatch& operator=(const TUnaskedEndWatch&) = delete;

private:
    std::unique_ptr<QObject> FNotifier;
    QtMessageHandler FPrevious;
};

// The whole program: forms, start step, message loop, shut-down, with the
// unasked ends watched.
int RunProgram(int Argc, char** Argv);

}  // namespace glimora
