#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv::test
{
// One thing a reader may find at a file's path, and why it refuses it ("" when it is a regular
// file within the bound, which the reader takes to its content).
struct FileShape
{
    std::string name;
    std::function<bool(const std::string& path)> make; // puts it at `path`, which is free
    std::string why;
};

// A regular file of `size` zero bytes that takes no room on the disk.
inline bool MakeSparseFile(const std::string& path, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && sized;
}

// Every shape a reader of a kind with that bound must tell apart: a file at the bound, one byte
// over it, far over it (sparse: 200 MB cost nothing), a pipe, a device, a folder, and a link to
// each. A pipe or a device is never waited on or read without end.
inline std::vector<FileShape> FileShapes(std::size_t bound)
{
    const std::string larger = "larger than " + std::to_string(bound) + " bytes";
    const std::size_t far = std::max<std::size_t>(std::size_t{200} << 20, 2 * bound);
    std::vector<FileShape> shapes = {
        {"a file at its bound", [bound](const std::string& p) { return MakeSparseFile(p, bound); }, ""},
        {"a file one byte over its bound", [bound](const std::string& p) { return MakeSparseFile(p, bound + 1); },
         larger},
        {"a file of " + std::to_string(far >> 20) + " MB",
         [far](const std::string& p) { return MakeSparseFile(p, far); }, larger},
        {"a pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "not a regular file"},
        {"the device /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; },
         "not a regular file"},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755) == 0; }, "Is a directory"},
    };
    const std::size_t direct = shapes.size();
    for (std::size_t i = 0; i < direct; ++i)
    {
        const FileShape target = shapes[i];
        shapes.push_back({"a link to " + target.name,
                          [target](const std::string& p)
                          { return target.make(p + ".target") && ::symlink((p + ".target").c_str(), p.c_str()) == 0; },
                          target.why});
    }
    return shapes;
}
} // namespace nrv::test
