#pragma once

#include <string>
#include <vector>

namespace nrv::platform
{
// Replaces the running process by the program at `path` (no search path, no shell) with the
// argument vector `argv` as it is (argv[0] included). Standard output and error are flushed
// first. Returns only when the program could not be started, with errno's text in `error`.
void ReplaceProcess(const std::string& path, const std::vector<std::string>& argv, std::string& error);
} // namespace nrv::platform
