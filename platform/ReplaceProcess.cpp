/*
 * Builds the null-terminated argument array that execv expects, then hands the process over to the
 * new program.
 */
#include "platform/ReplaceProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace nrv::platform
{
void ReplaceProcess(const std::string& path, const std::vector<std::string>& argv, std::string& error)
{
    // These pointers borrow the strings in `argv`, so nothing may change them before execv.
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    // Whatever is buffered would be lost with the process image.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    ::execv(path.c_str(), pointers.data());
    // Reached only on failure, since a successful execv never returns.
    error = std::strerror(errno);
}
} // namespace nrv::platform
