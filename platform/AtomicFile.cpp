#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace nrv::platform
{
namespace
{
std::atomic<AtomicWriteFault> gFault{AtomicWriteFault::None};

bool Fail(std::string* error, const std::string& what, int code)
{
    if (error != nullptr)
        *error = what + ": " + std::strerror(code);
    return false;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A rename that survives a crash needs the folder entry on disk as well.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int RenameNoReplace(const char* from, const char* to)
{
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1u /* RENAME_NOREPLACE */) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // File systems without renameat2: a hard link fails on an existing target just the same.
    if (::link(from, to) != 0)
        return -1;
    ::unlink(from);
    return 0;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
} // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, ExistingTarget existing,
                         std::string* error, AtomicWriteSync sync)
{
    const std::string folder = FolderOf(path);
    // Hidden and without the target's extension, so a folder scan never lists a leftover.
    std::string pattern = folder + "/." + BaseNameOf(path) + ".tmp-XXXXXX";
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "Cannot create a temporary file in " + folder, errno);
    const std::string tempPath(tempName.data());

    const auto abandon = [&](const std::string& what, int code)
    {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return Fail(error, what, code);
    };

    // Keep the permissions an existing file had; a new file gets the usual ones.
    struct stat existingStat;
    if (::stat(path.c_str(), &existingStat) == 0)
        ::fchmod(fd, existingStat.st_mode & 07777);
    else
    {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    if (gFault.load() == AtomicWriteFault::Write)
        return abandon("Cannot write " + tempPath, EIO);
    if (!WriteAll(fd, data, size))
        return abandon("Cannot write " + tempPath, errno);
    if (sync == AtomicWriteSync::Sync && ::fsync(fd) != 0)
        return abandon("Cannot sync " + tempPath, errno);
    if (::close(fd) != 0)
    {
        const int code = errno;
        ::unlink(tempPath.c_str());
        return Fail(error, "Cannot close " + tempPath, code);
    }

    int renamed = 0;
    int code = 0;
    if (gFault.load() == AtomicWriteFault::Rename)
    {
        renamed = -1;
        code = EIO;
    }
    else
    {
        renamed = existing == ExistingTarget::Replace ? ::rename(tempPath.c_str(), path.c_str())
                                                      : RenameNoReplace(tempPath.c_str(), path.c_str());
        code = errno;
    }
    if (renamed != 0)
    {
        ::unlink(tempPath.c_str());
        return Fail(error, "Cannot move " + tempPath + " to " + path, code);
    }
    if (sync == AtomicWriteSync::Sync)
        SyncFolder(folder);
    return true;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error)
{
    if (RenameNoReplace(from.c_str(), to.c_str()) != 0)
        return Fail(error, "Cannot move " + from + " to " + to, errno);
    SyncFolder(FolderOf(to));
    if (FolderOf(from) != FolderOf(to))
        SyncFolder(FolderOf(from));
    return true;
}

void SetAtomicWriteFaultForTesting(AtomicWriteFault fault)
{
    gFault.store(fault);
}
} // namespace nrv::platform
