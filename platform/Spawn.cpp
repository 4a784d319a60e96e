/*
 * Launches child processes from an argument vector and collects their exit codes; RunProcess
 * chains the start and the wait.
 */
#include "platform/Spawn.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace nrv::platform
{
std::optional<int> StartProcess(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty())
        return std::nullopt;
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, so argv must stay unchanged until the spawn call
    // returns.
    for (const auto& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawnp(&pid, arguments.front(), nullptr, nullptr, arguments.data(), environ) != 0)
        return std::nullopt;
    return static_cast<int>(pid);
}

std::optional<int> WaitForProcess(int pid)
{
    int status = 0;
    pid_t result = 0;
    // A signal handler can interrupt waitpid before the child ends, so EINTR repeats the call.
    do
        result = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    while (result < 0 && errno == EINTR);
    if (result < 0 || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> RunProcess(const std::vector<std::string>& argv)
{
    const auto pid = StartProcess(argv);
    if (!pid)
        return std::nullopt;
    return WaitForProcess(*pid);
}
} // namespace nrv::platform
