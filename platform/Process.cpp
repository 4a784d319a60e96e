/*
 * Answers questions about processes, the calling thread and the time, through Linux calls and
 * std::chrono. Each of the two clocks first looks at its own atomic source, which a setter can
 * exchange while other threads read: a source that is set answers in place of the real clock, and
 * null brings the real one back. FormatLocalTime uses neither clock and only formats the time it
 * is given.
 */
#include "platform/Process.h"
#include "platform/CLocale.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <climits>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace nrv::platform
{
namespace
{
std::atomic<SystemTimeSource> gTimeSource{nullptr};
std::atomic<SystemTimeSource> gSteadyTimeSource{nullptr};
} // namespace

std::int64_t GetCurrentProcessId()
{
    return ::getpid();
}

bool ProcessHasEnded(std::int64_t id)
{
    // kill takes zero and negative ids as process groups, and a larger value would be cut to
    // another id by the cast.
    if (id <= 0 || id > INT_MAX || id == ::getpid())
        return false;
    // Signal 0 delivers nothing and only checks. EPERM means the process exists under another
    // user, so only ESRCH counts as ended.
    return ::kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
}

std::string GetModuleFilePath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the length bounds the string.
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::uint32_t GetCurrentThreadId()
{
    static thread_local const auto id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return id;
}

std::int64_t GetSystemTime100ns()
{
    if (const auto source = gTimeSource.load(std::memory_order_acquire))
        return source();
    using namespace std::chrono;
    // The division drops the remainder: 1234 ns gives 12.
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

void SetSystemTimeSource(SystemTimeSource source)
{
    gTimeSource.store(source, std::memory_order_release);
}

std::int64_t GetSteadyTime100ns()
{
    if (const auto source = gSteadyTimeSource.load(std::memory_order_acquire))
        return source();
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

void SetSteadyTimeSource(SystemTimeSource source)
{
    gSteadyTimeSource.store(source, std::memory_order_release);
}

std::string FormatLocalTime(std::time_t time)
{
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr)
        return {};
    // strftime's %d pads with a zero where ctime pads with a blank; the log-file suffix relies on it.
    char buffer[100];
    // Day and month names as the C locale has them, whatever the process's (see platform/CLocale.h).
    const std::size_t length = ::strftime_l(buffer, sizeof(buffer), "%a %b %d %H:%M:%S %Y\n", &local, CLocale());
    // Time 0 in UTC gives "Thu Jan 01 00:00:00 1970" and a newline, 25 characters.
    return std::string(buffer, length);
}
} // namespace nrv::platform
