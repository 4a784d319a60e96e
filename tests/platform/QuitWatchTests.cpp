// The quit watch in a child process whose main thread plays the message thread: a quit signal it
// does not take ends the process by that signal, after the report; one it takes does not; a
// firmware burn holds the end back until the burn is over; a held shut-down ends too.
#include "platform/QuitSignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace nrv::platform;

namespace quit_watch
{
// What the report said, for the main thread to wait on.
int gNotes[2] = {-1, -1};

const char* Name(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "other";
}

// Writes the report to standard error, where the parent reads it, and tells the main thread.
void Report(QuitWatchNote note, const UnansweredQuit& quit)
{
    char line[128];
    const int length = std::snprintf(line, sizeof(line), "[%s %s further=%s held-shut-down=%d]\n",
                                     note == QuitWatchNote::ending ? "ending" : "waiting-for-burn", Name(quit.signal),
                                     quit.further == 0 ? "none" : Name(quit.further), quit.shutDownHeld ? 1 : 0);
    [[maybe_unused]] const auto written = ::write(2, line, static_cast<std::size_t>(length));
    const char byte = note == QuitWatchNote::ending ? 'e' : 'w';
    [[maybe_unused]] const auto told = ::write(gNotes[1], &byte, 1);
}

void Start()
{
    if (::pipe(gNotes) != 0)
        ::_exit(99);
    StartQuitWatch(&Report);
}

// The next note the report gave.
char NextNote()
{
    char byte = 0;
    while (::read(gNotes[0], &byte, 1) != 1)
    {
    }
    return byte;
}

// The main thread held for good, as in a library call that never returns: the process can only
// be ended from another thread.
[[noreturn]] void Held()
{
    int never[2];
    if (::pipe(never) != 0)
        ::_exit(98);
    char byte = 0;
    for (;;)
    {
        [[maybe_unused]] const auto got = ::read(never[0], &byte, 1);
    }
}

// The main thread in a long loop of its own that never looks at its messages.
[[noreturn]] void Busy()
{
    volatile unsigned long rounds = 0;
    for (;;)
        rounds = rounds + 1;
}

class QuitWatch : public testing::Test
{
protected:
    void SetUp() override
    {
        // The child runs the test again from its start, alone, rather than a copy of this
        // process with its threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};
} // namespace quit_watch

using quit_watch::QuitWatch;

// SIGTERM and SIGHUP the message thread never takes, held in a call that does not return or
// busy in a loop of its own: the watch says so, then the process ends by the signal.
TEST_F(QuitWatch, ABoundedSignalNotTakenEndsTheProgramByItAfterTheReport)
{
    using namespace quit_watch;
    for (const bool busy : {false, true})
        for (const int signal : {SIGTERM, SIGHUP})
        {
            SCOPED_TRACE(std::string(Name(signal)) + (busy ? ", busy" : ", held"));
            EXPECT_EXIT(
                {
                    Start();
                    ::raise(signal);
                    if (busy)
                        Busy();
                    Held();
                },
                testing::KilledBySignal(signal),
                "\\[ending " + std::string(Name(signal)) + " further=none held-shut-down=0\\]\n");
        }
}

// A quit signal that comes while an earlier one is still not taken ends the program at once:
// SIGINT, which has no bound of its own, twice (a second Ctrl+C), and SIGINT then SIGTERM.
TEST_F(QuitWatch, ASecondSignalWhileOneIsNotTakenEndsTheProgramAtOnce)
{
    using namespace quit_watch;
    for (const int second : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(Name(second));
        EXPECT_EXIT(
            {
                Start();
                ::raise(SIGINT);
                ::raise(second);
                Held();
            },
            testing::KilledBySignal(SIGINT),
            "\\[ending SIGINT further=" + std::string(Name(second)) + " held-shut-down=0\\]\n");
    }
}

// A signal the message thread took is done with: the next one, not taken, is not "further" to it
// and ends the program only once its own bound has passed.
TEST_F(QuitWatch, ATakenSignalIsDoneWith)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            ::raise(SIGINT);
            TakeQuitSignals();
            ::raise(SIGTERM);
            Held();
        },
        testing::KilledBySignal(SIGTERM), "\\[ending SIGTERM further=none held-shut-down=0\\]\n");
}

// While a firmware burn runs, neither the bound nor a further signal ends the program: the report
// says it waits for the burn, and once the burn has ended the bound starts again and ends it.
TEST_F(QuitWatch, AFirmwareBurnHoldsTheEndBackUntilItIsOver)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            FirmwareBurnRuns burn;
            ::raise(SIGTERM);
            ::raise(SIGINT);
            if (NextNote() != 'w')
                ::_exit(97);
            burn.Ended();
            Held();
        },
        testing::KilledBySignal(SIGTERM),
        "\\[waiting-for-burn SIGTERM further=none held-shut-down=0\\]\n"
        "\\[ending SIGTERM further=none held-shut-down=0\\]\n");
}

// After a bounded signal, the shut-down must make its steps: one that stops ends the program.
TEST_F(QuitWatch, AShutDownHeldAfterASignalEndsTheProgram)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            ::raise(SIGTERM);
            TakeQuitSignals();
            QuitWatchStep();
            QuitWatchStep();
            Held();
        },
        testing::KilledBySignal(SIGTERM), "\\[ending SIGTERM further=none held-shut-down=1\\]\n");
}

// Once the watch has ended, a quit signal ends the program at once, as it ends any program, with
// no report.
TEST_F(QuitWatch, AfterTheWatchEndsASignalEndsTheProgramAtOnce)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            StopQuitWatch();
            ::raise(SIGTERM);
            Held();
        },
        testing::KilledBySignal(SIGTERM), testing::Not(testing::HasSubstr("[")));
}
