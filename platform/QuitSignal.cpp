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
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
constexpr char kWatchCancel = 102;

// Signals received (by the handler), and how many of them the message thread has taken.
std::atomic<unsigned> gReceived{0};
std::atomic<unsigned> gTaken{0};
std::atomic<int> gWrites{0};
std::atomic<unsigned> gSteps{0};
// The names of the writes in progress, one entry per WriteInProgress alive. Guarded by
// gWriteNamesLock, which is held only to change or copy the list.
std::mutex gWriteNamesLock;
std::vector<const char*> gWriteNames;
// How many WriteInProgress this thread holds: one inside another (a file save inside a template
// save) counts, but the outer one names it.
thread_local int tWritesHeld = 0;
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

} // namespace

// Each name once, in the order the writes began.
std::string NameWritesInProgress()
{
    std::vector<std::string> names;
    {
        const std::lock_guard<std::mutex> lock(gWriteNamesLock);
        for (const char* name : gWriteNames)
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
    }
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : " and ") + name;
    return joined;
}

namespace
{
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
    // (its arrival, the take of the one before it, or the end of the writes it waited for).
    std::deque<int> untaken;
    unsigned readCount = 0;
    Clock::time_point since;
    bool writing = false;
    // The writes the oldest untaken signal was reported waiting for; empty when none was.
    std::string waitedFor;
    // The last bounded signal read, until a quit is cancelled; while it is set, the shut-down's
    // steps are watched from the last one seen.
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
            waitedFor.clear();
        }
    };
    // Steps are looked at in the pipe's order (each step writes a wake byte after counting), so a
    // step made before a signal is never taken for one of the shut-down it asks for.
    const auto seeSteps = [&](Clock::time_point now)
    {
        if (const unsigned steps = gSteps.load(); steps != stepsSeen)
        {
            stepsSeen = steps;
            if (lastBounded != 0)
                lastStep = now;
        }
    };

    for (;;)
    {
        std::optional<Clock::time_point> deadline;
        if (!untaken.empty() && Bounded(untaken.front()) && !(writing && !waitedFor.empty()))
            deadline = since + bound;
        if (lastStep && !writing)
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
                {
                    seeSteps(now);
                    continue;
                }
                if (byte == kWatchCancel)
                {
                    lastBounded = 0;
                    lastStep.reset();
                    continue;
                }
                dropTaken(now);
                if (!untaken.empty() && gWrites.load() == 0)
                    End({untaken.front(), byte, false, {}});
                if (untaken.empty())
                {
                    since = now;
                    waitedFor.clear();
                }
                untaken.push_back(byte);
                ++readCount;
                if (Bounded(byte))
                    lastBounded = byte;
            }
        dropTaken(now);
        seeSteps(now);

        const bool writingNow = gWrites.load() > 0;
        if (writing && !writingNow)
        {
            // The bound starts again at the writes' end.
            if (gReport != nullptr && !untaken.empty() && !waitedFor.empty())
                gReport(QuitWatchNote::writesEnded, {untaken.front(), 0, false, waitedFor});
            since = now;
            waitedFor.clear();
        }
        writing = writingNow;

        if (!untaken.empty() && Bounded(untaken.front()) && now >= since + bound)
        {
            if (!writing)
                End({untaken.front(), 0, false, {}});
            if (waitedFor.empty())
            {
                waitedFor = NameWritesInProgress();
                // Ended between the count and the names: the next round takes it as ended.
                if (waitedFor.empty())
                    waitedFor = "a write";
                if (gReport != nullptr)
                    gReport(QuitWatchNote::waitingForWrite, {untaken.front(), 0, false, waitedFor});
            }
        }
        if (lastStep && !writing && now >= *lastStep + bound)
            End({lastBounded, 0, true, {}});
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

void QuitCancelled()
{
    Write(gWatchPipe[1], kWatchCancel);
}

WriteInProgress::WriteInProgress(const char* what)
    : mWhat(tWritesHeld > 0 ? nullptr : what)
{
    ++tWritesHeld;
    if (mWhat != nullptr)
    {
        const std::lock_guard<std::mutex> lock(gWriteNamesLock);
        gWriteNames.push_back(mWhat);
    }
    gWrites.fetch_add(1);
    Write(gWatchPipe[1], kWatchWake);
}

WriteInProgress::~WriteInProgress()
{
    Ended();
}

void WriteInProgress::Ended()
{
    if (!mRunning)
        return;
    mRunning = false;
    --tWritesHeld;
    if (mWhat != nullptr)
    {
        const std::lock_guard<std::mutex> lock(gWriteNamesLock);
        gWriteNames.erase(std::find(gWriteNames.begin(), gWriteNames.end(), mWhat));
    }
    gWrites.fetch_sub(1);
    Write(gWatchPipe[1], kWatchWake);
}

bool WritesOnThisThread()
{
    return tWritesHeld > 0;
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
