// The quit watch in a child process whose main thread plays the message thread: a quit signal it
// does not take ends the process by that signal, after the report; one it takes does not; a write
// in progress (a firmware burn, a file save) holds the end back until it is over; a held
// shut-down ends too, unless the quit was cancelled.
#include "platform/AtomicFile.h"
#include "platform/QuitSignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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
    const char* noted = note == QuitWatchNote::ending            ? "ending"
                        : note == QuitWatchNote::waitingForWrite ? "waiting-for-write"
                                                                 : "writes-ended";
    char line[256];
    const int length =
        std::snprintf(line, sizeof(line), "[%s %s further=%s held-shut-down=%d writes=%s]\n", noted, Name(quit.signal),
                      quit.further == 0 ? "none" : Name(quit.further), quit.shutDownHeld ? 1 : 0, quit.writes.c_str());
    [[maybe_unused]] const auto written = ::write(2, line, static_cast<std::size_t>(length));
    const char byte = note == QuitWatchNote::ending ? 'e' : note == QuitWatchNote::waitingForWrite ? 'w' : 'd';
    [[maybe_unused]] const auto told = ::write(gNotes[1], &byte, 1);
}

void Start()
{
    if (::pipe(gNotes) != 0)
        ::_exit(99);
    StartQuitWatch(&Report);
}

// The next byte from `fd`.
char Next(int fd)
{
    char byte = 0;
    while (::read(fd, &byte, 1) != 1)
    {
    }
    return byte;
}

// The next note the report gave.
char NextNote()
{
    return Next(gNotes[0]);
}

// A slow disk: each sync of a saved file tells `gSyncs` and waits for a byte on `gDisk`.
int gSyncs[2] = {-1, -1};
int gDisk[2] = {-1, -1};

void SlowSync(const std::string&)
{
    [[maybe_unused]] const auto told = ::write(gSyncs[1], "s", 1);
    Next(gDisk[0]);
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
                "\\[ending " + std::string(Name(signal)) + " further=none held-shut-down=0 writes=\\]\n");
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
            "\\[ending SIGINT further=" + std::string(Name(second)) + " held-shut-down=0 writes=\\]\n");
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
        testing::KilledBySignal(SIGTERM), "\\[ending SIGTERM further=none held-shut-down=0 writes=\\]\n");
}

// While a write runs (a firmware burn here), neither the bound nor a further signal ends the
// program: the report says it waits for the write, named, and once the write has ended the report
// says so, the bound starts again, and ends it.
TEST_F(QuitWatch, AWriteInProgressHoldsTheEndBackUntilItIsOver)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            WriteInProgress burn("a firmware burn");
            ::raise(SIGTERM);
            ::raise(SIGINT);
            if (NextNote() != 'w')
                ::_exit(97);
            burn.Ended();
            Held();
        },
        testing::KilledBySignal(SIGTERM),
        "\\[waiting-for-write SIGTERM further=none held-shut-down=0 writes=a firmware burn\\]\n"
        "\\[writes-ended SIGTERM further=none held-shut-down=0 writes=a firmware burn\\]\n"
        "\\[ending SIGTERM further=none held-shut-down=0 writes=\\]\n");
}

// At the end of the writes it waited for, a signal has its whole bound again: taken soon after the
// report of that end, it ends nothing, and the watch goes on (here to wait for the next write, for
// a later signal). Each write that runs is named once, also when several threads write or one
// write holds another (a file save inside a template save).
TEST_F(QuitWatch, ASignalTakenSoonAfterTheWritesItWaitedForEndsNothing)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            {
                WriteInProgress save("a template save");
                const WriteInProgress file("a file save");
                int begun[2];
                int end[2];
                if (::pipe(begun) != 0 || ::pipe(end) != 0)
                    ::_exit(99);
                std::thread exporting(
                    [&]
                    {
                        const WriteInProgress exported("an export");
                        [[maybe_unused]] const auto told = ::write(begun[1], "b", 1);
                        Next(end[0]);
                    });
                Next(begun[0]);
                ::raise(SIGTERM);
                if (NextNote() != 'w')
                    ::_exit(97);
                [[maybe_unused]] const auto told = ::write(end[1], "e", 1);
                exporting.join();
            }
            if (NextNote() != 'd')
                ::_exit(96);
            TakeQuitSignals();
            const WriteInProgress transfer("a transfer to the synthesizer");
            ::raise(SIGHUP);
            if (NextNote() != 'w')
                ::_exit(95);
            ::_exit(0);
        },
        testing::ExitedWithCode(0),
        "^\\[waiting-for-write SIGTERM further=none held-shut-down=0 writes=a template save and an export\\]\n"
        "\\[writes-ended SIGTERM further=none held-shut-down=0 writes=a template save and an export\\]\n"
        "\\[waiting-for-write SIGHUP further=none held-shut-down=0 writes=a transfer to the synthesizer\\]\n$");
}

// A file save held by a slow disk when SIGTERM comes is waited for: the file holds the new text
// whole, with no temporary file beside it, and the program ends only after the save.
TEST_F(QuitWatch, AFileSaveHeldBySlowDiskIsWaitedFor)
{
    using namespace quit_watch;
    // The child runs the test again from its start: it finds the folder the parent made.
    constexpr const char* kFolderVariable = "NRV_TEST_QUIT_SAVE_FOLDER";
    if (std::getenv(kFolderVariable) == nullptr)
    {
        char made[] = "/tmp/nrv-quit-save-XXXXXX";
        ASSERT_NE(::mkdtemp(made), nullptr);
        ::setenv(kFolderVariable, made, 1);
    }
    const std::string folder = std::getenv(kFolderVariable);
    const std::string file = folder + "/nrvu.pref";
    EXPECT_EXIT(
        {
            Start();
            if (::pipe(gSyncs) != 0 || ::pipe(gDisk) != 0)
                ::_exit(99);
            const char old[] = "old";
            const char now[] = "new text";
            if (!WriteFileAtomically(file, old, sizeof(old) - 1, ExistingTarget::Replace))
                ::_exit(98);
            SetBeforeSyncForTesting(&SlowSync);
            std::thread saving([&] { WriteFileAtomically(file, now, sizeof(now) - 1, ExistingTarget::Replace); });
            Next(gSyncs[0]);
            ::raise(SIGTERM);
            if (NextNote() != 'w')
                ::_exit(97);
            // The file's sync, then the folder's.
            [[maybe_unused]] const auto synced = ::write(gDisk[1], "gg", 2);
            saving.join();
            Held();
        },
        testing::KilledBySignal(SIGTERM),
        "\\[waiting-for-write SIGTERM further=none held-shut-down=0 writes=a file save\\]\n"
        "\\[writes-ended SIGTERM further=none held-shut-down=0 writes=a file save\\]\n"
        "\\[ending SIGTERM further=none held-shut-down=0 writes=\\]\n");
    std::string content;
    if (FILE* read = std::fopen(file.c_str(), "rb"))
    {
        char buffer[64];
        content.assign(buffer, std::fread(buffer, 1, sizeof(buffer), read));
        std::fclose(read);
    }
    EXPECT_EQ(content, "new text");
    EXPECT_EQ(RemoveLeftTemporaryFiles(folder), 0);
    std::remove(file.c_str());
    ::rmdir(folder.c_str());
    ::unsetenv(kFolderVariable);
}

// A quit the user cancels disarms the watch: a shut-down step made after it is not held to the
// signal's bound. The step here comes before a later SIGHUP, whose bound passing while a write
// runs tells that the step's bound has passed too; at the write's end only SIGHUP's own bound
// ends the program, not a held shut-down.
TEST_F(QuitWatch, ACancelledQuitNoLongerBoundsTheShutDown)
{
    using namespace quit_watch;
    EXPECT_EXIT(
        {
            Start();
            ::raise(SIGTERM);
            TakeQuitSignals();
            QuitCancelled();
            QuitWatchStep();
            WriteInProgress save("a template save");
            ::raise(SIGHUP);
            if (NextNote() != 'w')
                ::_exit(97);
            save.Ended();
            Held();
        },
        testing::KilledBySignal(SIGHUP),
        "\\[waiting-for-write SIGHUP further=none held-shut-down=0 writes=a template save\\]\n"
        "\\[writes-ended SIGHUP further=none held-shut-down=0 writes=a template save\\]\n"
        "\\[ending SIGHUP further=none held-shut-down=0 writes=\\]\n");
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
        testing::KilledBySignal(SIGTERM), "\\[ending SIGTERM further=none held-shut-down=1 writes=\\]\n");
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
