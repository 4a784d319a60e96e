#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace nrv::platform
{
// Full path of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string GetModuleFilePath();

// The kernel's identifier of the calling thread.
std::uint32_t GetCurrentThreadId();

// Wall-clock time in units of 100 ns since 1970-01-01 00:00 UTC.
std::int64_t GetSystemTime100ns();

// Replaces the clock (for exact, repeatable log lines); nullptr restores the real one.
using SystemTimeSource = std::int64_t (*)();
void SetSystemTimeSource(SystemTimeSource source);

// A clock that never goes back, in units of 100 ns from an unspecified start: durations (loading
// times, moves) read it. Replaceable the same way; nullptr restores the real one.
std::int64_t GetSteadyTime100ns();
void SetSteadyTimeSource(SystemTimeSource source);

// The id of this process.
std::int64_t GetCurrentProcessId();

// True only when no process has the id `id` (the run that had it has ended); false for this
// process, a running one, and when it cannot be told.
bool ProcessHasEnded(std::int64_t id);

// "Www Mmm dd hh:mm:ss yyyy\n" in local time, the day always zero-padded; empty on failure.
std::string FormatLocalTime(std::time_t time);
} // namespace nrv::platform
