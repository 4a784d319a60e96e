#pragma once
// Files a reader must pass over, each kind a user's folder can hold.
#include <fcntl.h>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace nrv::test
{
enum class Unreadable
{
    // A pipe with no writer.
    Pipe,
    // A device that never ends (as /dev/zero).
    Device,
    // 300 MB, sparse: past the size of any real file of its kind.
    PastAnyBound,
    // No mode bit set: unreadable to any user but the superuser (who reads a few letters).
    NoReadMode,
};

inline constexpr int kUnreadableKinds = 4;

// Makes `path` a file of that kind; false when it could not.
inline bool MakeUnreadable(const std::string& path, Unreadable kind)
{
    switch (kind)
    {
    case Unreadable::Pipe:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case Unreadable::Device:
        // Only the superuser makes a device: any other user names /dev/zero through a link, which
        // a reader that follows links meets as the same device.
        return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0 ||
               (::geteuid() != 0 && ::symlink("/dev/zero", path.c_str()) == 0);
    case Unreadable::PastAnyBound:
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool grown = fd >= 0 && ::ftruncate(fd, off_t{300} << 20) == 0;
        return ::close(fd) == 0 && grown;
    }
    case Unreadable::NoReadMode:
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0);
        const bool written = fd >= 0 && ::write(fd, "no font", 7) == 7;
        return ::close(fd) == 0 && written;
    }
    }
    return false;
}

// The command that runs the rest of its line in a mount namespace of its own, so that a test may
// bind folders: a plain one where the user may make it, else one inside a user namespace of its
// own; empty where the system allows neither.
inline std::vector<std::string> MountNamespace()
{
    for (const char* const flags : {"-m", "-rm"})
        if (std::system((std::string("unshare ") + flags + " true >/dev/null 2>&1").c_str()) == 0)
            return {"unshare", flags};
    return {};
}

// Says that the cases named in `notRun` (which bind folders) were not run: no mount namespace here.
inline std::string NoMountNamespace(const std::string& notRun)
{
    return "no mount namespace can be made here (unshare -m and unshare -rm fail), not run: " + notRun;
}
} // namespace nrv::test
