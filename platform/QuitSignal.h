#pragma once

#include <string>

namespace nrv::platform
{
// The quit signals are SIGINT, SIGTERM and SIGHUP. Each asks the JUCE application to quit on the
// message thread, as the window's close button does (systemRequestedQuit): the application may
// ask first, and the normal shut-down sequence runs. A thread of its own, the quit watch, ends the
// program by the signal when the message thread cannot take it (held in a library call, a long
// loop, or at start before its loop runs):
// - SIGTERM or SIGHUP not taken within kQuitSignalBoundMs;
// - any quit signal that comes while an earlier one is still not taken (a second Ctrl+C; SIGINT
//   alone has no bound: the person at the terminal sees the program and may press again);
// - a shut-down begun after SIGTERM or SIGHUP whose next step (QuitWatchStep) does not come within
//   the bound.
// While a write runs that a quit must not cut (WriteInProgress: a firmware burn, a transfer to a
// device, a file being saved) the watch ends nothing: the quit waits for the write, and the bound
// starts again at its end. A quit the user cancels (QuitCancelled) disarms the watch.
inline constexpr int kQuitSignalBoundMs = 1500;

// A quit signal the message thread did not take, as the watch tells it.
struct UnansweredQuit
{
    // The signal not taken: the program ends by it.
    int signal = 0;
    // A further signal that came meanwhile and ends the program at once; 0 when the bound passed.
    int further = 0;
    // The shut-down, begun after the signal, made no step within the bound.
    bool shutDownHeld = false;
    // For `waitingForWrite` and `writesEnded`: what runs, or ran, as the names the writes gave,
    // each once, joined by " and ".
    std::string writes;
};

enum class QuitWatchNote
{
    // Writes run while the bound passes: the program ends only after them.
    waitingForWrite,
    // The writes a signal waited for have ended: its bound starts again.
    writesEnded,
    // The program ends now, without its shut-down.
    ending,
};

// Called on the watch's thread, which then ends the program (for `ending`) whatever it does; it
// must not wait for the message thread nor take a WriteInProgress.
using QuitWatchReport = void (*)(QuitWatchNote note, const UnansweredQuit& quit);

// Catches the quit signals and starts the watch. Call first thing in main, before anything can
// hold the message thread; a second call does nothing.
void StartQuitWatch(QuitWatchReport report);

// Ends the watch and gives the quit signals their default action back (from then on a signal ends
// the program at once). Call before what the report uses goes (the log); later calls do nothing.
void StopQuitWatch();

// The message thread has taken every quit signal received so far.
void TakeQuitSignals();

// A step of the shut-down: takes the quit signals received so far and, once SIGTERM or SIGHUP has
// come, gives the shut-down a fresh bound to its next step. Message thread.
void QuitWatchStep();

// The user cancelled the quit a signal asked for: the shut-down's steps are no longer watched
// until the next SIGTERM or SIGHUP. Message thread.
void QuitCancelled();

// While one is alive (or until Ended), a write runs that a quit must not cut (its device slot or
// file would be left mixed, or its temporary file behind): the watch ends nothing, and the quit is
// taken once the write has ended. `what` names it for the log ("a template save"): a string that
// lives as long as the program; one made while its thread holds another is named by that one.
// Any thread, ended on the thread that made it; the count is atomic and the names are kept under
// a mutex that the signal handler never takes and the watch takes only to copy them.
class WriteInProgress
{
public:
    explicit WriteInProgress(const char* what);
    ~WriteInProgress();
    WriteInProgress(const WriteInProgress&) = delete;
    WriteInProgress& operator=(const WriteInProgress&) = delete;

    void Ended();

private:
    const char* mWhat;
    bool mRunning = true;
};

// Whether the calling thread holds a WriteInProgress: a quit asked from inside it (a loop run
// meanwhile) must wait for its end.
bool WritesOnThisThread();

// The writes in progress, as the report names them; empty when none runs.
std::string NameWritesInProgress();

// Makes the quit signals reach the message loop (catching them again: JUCE's start sets its own
// SIGINT handler). Call once the message loop exists.
void InstallQuitOnSignal();

// Wakes the message loop through the same descriptor, asking nothing. JUCE's loop reads its quit
// flag only after a round in which it saw something handled, and a modal loop run inside that
// round can leave it seeing nothing; once quit() has been called nothing more can be posted, so
// without a wake the loop would sleep until the next display event. Call after quit().
void WakeMessageLoop();
} // namespace nrv::platform
