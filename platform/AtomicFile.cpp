#include "platform/AtomicFile.h"

#include "platform/QuitSignal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace nrv::platform
{
namespace
{
std::atomic<AtomicWriteFault> gFault{AtomicWriteFault::None};
std::atomic<void (*)(const std::string&)> gBeforeSync{nullptr};

constexpr char kTemporaryMark[] = ".tmp-";
constexpr std::size_t kTemporaryRandom = 6;
// Deeper than any folder the program makes in its own.
constexpr int kTemporaryFolderDepth = 16;

// A file's (or folder's) data to disk, through the test seam.
int SyncFile(int fd, const std::string& path)
{
    if (void (*before)(const std::string&) = gBeforeSync.load())
        before(path);
    return ::fsync(fd);
}

// The program tests' slow disk: NORVANE_TEST_SYNC_GATE names a FIFO and
// NORVANE_TEST_SYNC_GATE_NAME a file name; each sync of a file of that name waits for a byte from
// the FIFO (its open waits for the test's end to open too, which tells the test it is there).
std::string gGate;
std::string gGateName;

std::string BaseNameOf(const std::string& path);

void PassGate(const std::string& path)
{
    if (BaseNameOf(path) != gGateName)
        return;
    const int fd = ::open(gGate.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char byte = 0;
    while (::read(fd, &byte, 1) < 0 && errno == EINTR)
    {
    }
    ::close(fd);
}

// The name WriteFileAtomically gives its temporary files: "." + the target's name + ".tmp-" and
// six characters.
bool IsTemporaryName(const std::string& name)
{
    const std::size_t markLength = sizeof(kTemporaryMark) - 1;
    // At least one character of the target's name between the dot and the mark.
    if (name.size() < 2 + markLength + kTemporaryRandom || name[0] != '.')
        return false;
    return name.compare(name.size() - kTemporaryRandom - markLength, markLength, kTemporaryMark) == 0;
}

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
    SyncFile(fd, folder);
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

int RemoveLeftBelow(const std::string& folder, int depth)
{
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "/" + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        // Folders below, never through a link.
        if (S_ISDIR(info.st_mode))
        {
            if (depth < kTemporaryFolderDepth)
                removed += RemoveLeftBelow(path, depth + 1);
            continue;
        }
        if (!S_ISREG(info.st_mode) || !IsTemporaryName(name))
            continue;
        // Opened without following a link nor blocking, and removed only when no write holds it.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}
} // namespace

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, ExistingTarget existing,
                         std::string* error, AtomicWriteSync sync)
{
    // A quit waits for the write: cut short, it would leave its temporary file behind.
    const WriteInProgress writing("a file save");
    const std::string folder = FolderOf(path);
    // Hidden and without the target's extension, so a folder scan never lists a leftover.
    std::string pattern = folder + "/." + BaseNameOf(path) + kTemporaryMark + std::string(kTemporaryRandom, 'X');
    std::vector<char> tempName(pattern.begin(), pattern.end());
    tempName.push_back('\0');
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "Cannot create a temporary file in " + folder, errno);
    const std::string tempPath(tempName.data());
    // Locked until it has its name, so that a start of the program removes only one left behind
    // by an ended run (RemoveLeftTemporaryFiles); a copy of the descriptor holds the lock once the
    // file is closed.
    ::flock(fd, LOCK_EX | LOCK_NB);
    struct HeldLock
    {
        int fd;
        ~HeldLock()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const held{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};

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
    if (sync == AtomicWriteSync::Sync && SyncFile(fd, path) != 0)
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
    const WriteInProgress moving("a file save");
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

void SetBeforeSyncForTesting(void (*before)(const std::string& path))
{
    gBeforeSync.store(before);
}

void HoldSyncsFromEnvironment()
{
    const char* gate = std::getenv("NORVANE_TEST_SYNC_GATE");
    const char* name = std::getenv("NORVANE_TEST_SYNC_GATE_NAME");
    if (gate == nullptr || name == nullptr || *gate == '\0' || *name == '\0')
        return;
    gGate = gate;
    gGateName = name;
    SetBeforeSyncForTesting(&PassGate);
}

int RemoveLeftTemporaryFiles(const std::string& folder)
{
    return RemoveLeftBelow(folder, 0);
}

} // namespace nrv::platform
