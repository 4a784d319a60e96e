#include "platform/QuitSignal.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace nrv::platform
{
namespace
{
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

// To the message loop: a signal came, or a wake.
int gSignalPipe[2] = {-1, -1};
constexpr char kSignalled = 1;
constexpr char kWake = 2;

// To the watch: each signal's number, or one of these (above every signal number).
int gWatchPipe[2] = {-1, -1};
constexpr char kWatchWake = 100;
constexpr char kWatchStop = 101;

// Signals received (by the handler), and how many of them the message thread has taken.
std::atomic<unsigned> gReceived{0};
std::atomic<unsigned> gTaken{0};
std::atomic<int> gBurns{0};
std::atomic<unsigned> gSteps{0};
// Started and stopped by the main thread only.
std::thread* gWatch = nullptr;
QuitWatchReport gReport = nullptr;

void Write(int fd, char byte)
{
    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
}

bool OpenPipe(int (&fds)[2])
{
    return fds[0] >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

void OnSignal(int signal)
{
    // Only async-signal-safe work here: count it, tell the watch which it was, wake the loop.
    const int savedErrno = errno;
    gReceived.fetch_add(1);
    Write(gWatchPipe[1], static_cast<char>(signal));
    Write(gSignalPipe[1], kSignalled);
    errno = savedErrno;
}

void CatchQuitSignals()
{
    struct sigaction action{};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kQuitSignals)
        ::sigaction(signal, &action, nullptr);
}

// SIGINT comes from a person at the terminal, who sees the program and may press again.
bool Bounded(int signal)
{
    return signal != SIGINT;
}

[[noreturn]] void End(const UnansweredQuit& quit)
{
    // Should the report itself be held (a log write the held thread holds up), the alarm ends the
    // program.
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(1);
    if (gReport != nullptr)
        gReport(QuitWatchNote::ending, quit);
    ::signal(quit.signal, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, quit.signal);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(quit.signal);
    ::_exit(128 + quit.signal);
}

void Watch()
{
    using Clock = std::chrono::steady_clock;
    const auto bound = std::chrono::milliseconds(kQuitSignalBoundMs);
    // Signals read from the pipe and not yet taken, oldest first; the oldest waits from `since`
    // (its arrival, the take of the one before it, or the end of a burn).
    std::deque<int> untaken;
    unsigned readCount = 0;
    Clock::time_point since;
    bool burning = false;
    bool burnNoted = false;
    // The last bounded signal read; once it is set, the shut-down's steps are watched from the
    // last one seen.
    int lastBounded = 0;
    unsigned stepsSeen = 0;
    std::optional<Clock::time_point> lastStep;

    const auto dropTaken = [&](Clock::time_point now)
    {
        const unsigned taken = gTaken.load();
        bool dropped = false;
        while (!untaken.empty() && readCount - untaken.size() < taken)
        {
            untaken.pop_front();
            dropped = true;
        }
        if (dropped)
        {
            since = now;
            burnNoted = false;
        }
    };

    for (;;)
    {
        std::optional<Clock::time_point> deadline;
        if (!untaken.empty() && Bounded(untaken.front()) && !(burning && burnNoted))
            deadline = since + bound;
        if (lastStep && !burning)
            deadline = std::min(deadline.value_or(*lastStep + bound), *lastStep + bound);
        int timeout = -1;
        if (deadline)
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count(), 0, INT_MAX));
        pollfd watched{gWatchPipe[0], POLLIN, 0};
        ::poll(&watched, 1, timeout);
        const Clock::time_point now = Clock::now();

        char bytes[64];
        for (ssize_t count = 0; (count = ::read(gWatchPipe[0], bytes, sizeof(bytes))) > 0;)
            for (ssize_t i = 0; i < count; ++i)
            {
                const int byte = bytes[i];
                if (byte == kWatchStop)
                    return;
                if (byte == kWatchWake)
                    continue;
                dropTaken(now);
                if (!untaken.empty() && gBurns.load() == 0)
                    End({untaken.front(), byte, false});
                if (untaken.empty())
                {
                    since = now;
                    burnNoted = false;
                }
                untaken.push_back(byte);
                ++readCount;
                if (Bounded(byte))
                    lastBounded = byte;
            }
        dropTaken(now);

        const bool burningNow = gBurns.load() > 0;
        if (burning && !burningNow)
        {
            // The bound starts again at the burn's end.
            since = now;
            burnNoted = false;
        }
        burning = burningNow;
        if (const unsigned steps = gSteps.load(); steps != stepsSeen)
        {
            stepsSeen = steps;
            if (lastBounded != 0)
                lastStep = now;
        }

        if (!untaken.empty() && Bounded(untaken.front()) && now >= since + bound)
        {
            if (!burning)
                End({untaken.front(), 0, false});
            if (!burnNoted && gReport != nullptr)
                gReport(QuitWatchNote::waitingForBurn, {untaken.front(), 0, false});
            burnNoted = true;
        }
        if (lastStep && !burning && now >= *lastStep + bound)
            End({lastBounded, 0, true});
    }
}
} // namespace

void StartQuitWatch(QuitWatchReport report)
{
    if (gWatch != nullptr || !OpenPipe(gSignalPipe) || !OpenPipe(gWatchPipe))
        return;
    gReport = report;
    gWatch = new std::thread(Watch);
    CatchQuitSignals();
}

void StopQuitWatch()
{
    if (gWatch == nullptr)
        return;
    // From here a quit signal ends the program at once, as it ends any program.
    for (const int signal : kQuitSignals)
        ::signal(signal, SIG_DFL);
    Write(gWatchPipe[1], kWatchStop);
    gWatch->join();
    delete gWatch;
    gWatch = nullptr;
}

void TakeQuitSignals()
{
    gTaken.store(gReceived.load());
    Write(gWatchPipe[1], kWatchWake);
}

void QuitWatchStep()
{
    gSteps.fetch_add(1);
    TakeQuitSignals();
}

FirmwareBurnRuns::FirmwareBurnRuns()
{
    gBurns.fetch_add(1);
    Write(gWatchPipe[1], kWatchWake);
}

FirmwareBurnRuns::~FirmwareBurnRuns()
{
    Ended();
}

void FirmwareBurnRuns::Ended()
{
    if (!mRunning)
        return;
    mRunning = false;
    gBurns.fetch_sub(1);
    Write(gWatchPipe[1], kWatchWake);
}

void InstallQuitOnSignal()
{
    if (!OpenPipe(gSignalPipe))
        return;
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        juce::LinuxEventLoop::registerFdCallback(
            gSignalPipe[0],
            [](int fd)
            {
                bool signalled = false;
                char buffer[16];
                for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof(buffer))) > 0;)
                    signalled = signalled || std::find(buffer, buffer + count, kSignalled) != buffer + count;
                if (!signalled)
                    return;
                // The application's own quit handling may ask about unsaved work in a modal loop,
                // which must not run inside this descriptor callback: posted.
                juce::MessageManager::callAsync(
                    []
                    {
                        // From here the request runs on this thread, whatever it asks.
                        TakeQuitSignals();
                        if (auto* application = juce::JUCEApplicationBase::getInstance())
                            application->systemRequestedQuit();
                    });
            },
            POLLIN);
    }
    CatchQuitSignals();
}

void WakeMessageLoop()
{
    Write(gSignalPipe[1], kWake);
}
} // namespace nrv::platform
