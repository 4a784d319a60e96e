#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nrv::platform
{
// Starts a program from an argument vector (argv[0] is the program, looked up in PATH when it
// has no "/"). Never goes through a shell, so no argument is ever interpreted.
// Returns the process id, or nothing when it could not be started.
std::optional<int> StartProcess(const std::vector<std::string>& argv);

// Starts the program and waits for it; its exit code, or nothing when it could not be started
// or did not exit normally.
std::optional<int> RunProcess(const std::vector<std::string>& argv);

// Waits for a process started by StartProcess; its exit code as for RunProcess.
std::optional<int> WaitForProcess(int pid);
} // namespace nrv::platform
