/*
 * Reads whole files under a size bound, judging what was opened and not the path. A read opens
 * without blocking, refuses by type and size, then collects bytes until the end of the file or one
 * byte past the bound. Both outcomes travel in one result record, which the overload for memory
 * blocks and the picture loader turn into their own forms. Two replaceable hooks run between the
 * stages.
 */
#include "platform/RegularFile.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nrv::platform
{
namespace
{
std::atomic<AfterOpenStep> gAfterOpen{nullptr};
std::atomic<AfterOpenStep> gAfterJudged{nullptr};

RegularFileRead RefusedRead(FileReadResult result, std::string reason)
{
    RegularFileRead read;
    read.result = result;
    read.reason = std::move(reason);
    return read;
}

RegularFileRead TooLargeRead(std::size_t bound)
{
    return RefusedRead(FileReadResult::TooLarge, "larger than " + std::to_string(bound) + " bytes");
}

// Closes the descriptor on every way out.
struct OpenedFile
{
    int fd;
    ~OpenedFile()
    {
        // A failed open leaves a negative descriptor, which there is nothing to close for.
        if (fd >= 0)
            ::close(fd);
    }
    int Get() const { return fd; }
};
} // namespace

RegularFileRead ReadRegularFile(const std::string& path, std::size_t bound, OverBound over)
{
    if (path.empty())
        return RefusedRead(FileReadResult::Missing, "no path given");
    // O_NONBLOCK: opening a pipe would otherwise wait for a writer, for ever.
    const OpenedFile fd{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (fd.Get() < 0)
    {
        // Kept at once, since later calls may change errno.
        const int error = errno;
        return RefusedRead(error == ENOENT || error == ENOTDIR ? FileReadResult::Missing : FileReadResult::Failed,
                           std::strerror(error));
    }
    if (const AfterOpenStep step = gAfterOpen.load())
        step(path);
    // Checked on what was opened, so that nothing swapped in after a check by name is read.
    struct stat status = {};
    if (::fstat(fd.Get(), &status) != 0)
        return RefusedRead(FileReadResult::Failed, std::strerror(errno));
    // Opening a folder read-only succeeds, so it is caught here and not by the failed open above.
    if (S_ISDIR(status.st_mode))
        return RefusedRead(FileReadResult::NotRegular, std::strerror(EISDIR));
    if (!S_ISREG(status.st_mode))
        return RefusedRead(FileReadResult::NotRegular, "not a regular file");
    const bool largerBySize = status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > bound;
    // With KeepFirst an oversized file goes on, to have its first bytes read.
    if (largerBySize && over == OverBound::Nothing)
        return TooLargeRead(bound);
    if (const AfterOpenStep step = gAfterJudged.load())
        step(path);
    // Non-blocking mode was needed only for the open; the reads below run in normal mode.
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return RefusedRead(FileReadResult::Failed, std::strerror(errno));

    // The size is only a hint: the file may grow while it is read (another program writing it),
    // and some (under /proc) say 0. One byte past the bound tells a file that is too large, so a
    // growing file holds the read no longer than one within the bound.
    RegularFileRead read;
    // The spare byte lets the end be seen without growing the buffer: a file of 100 bytes gets
    // 101, the first read fills 100, and the next has room for one byte and returns 0.
    read.bytes.resize(largerBySize ? bound + 1 : static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    while (filled <= bound)
    {
        // A full buffer must grow, because a read of zero length would return 0 and pass for the
        // end. With a reported size of 0 and a bound of 4096, the buffer goes from 1 to 4096 and
        // then to 4097 bytes, where the bound stops it.
        if (filled == read.bytes.size())
            read.bytes.resize(std::min(bound + 1, std::max<std::size_t>(filled * 2, 4096)));
        const ssize_t got = ::read(fd.Get(), read.bytes.data() + filled, read.bytes.size() - filled);
        // A signal interrupted the read before it got anything; it is simply repeated.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return RefusedRead(FileReadResult::Failed, std::strerror(errno));
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled > bound)
    {
        if (over == OverBound::Nothing)
            return TooLargeRead(bound);
        // The result stays TooLarge, so Ok() is false although bytes are present; the extra byte
        // that proved the excess is cut off.
        RegularFileRead first = TooLargeRead(bound);
        read.bytes.resize(bound);
        first.bytes = std::move(read.bytes);
        return first;
    }
    read.bytes.resize(filled);
    read.result = FileReadResult::Read;
    return read;
}

std::string RefusalText(const RegularFileRead& read)
{
    switch (read.result)
    {
    case FileReadResult::Read:
        return {};
    case FileReadResult::Missing:
        return "is missing";
    case FileReadResult::NotRegular:
        return "is not a regular file";
    case FileReadResult::TooLarge:
        return "is too large (" + read.reason + ")";
    case FileReadResult::Failed:
        // Leaves the switch for the general text below, which carries the system's reason.
        break;
    }
    return "cannot be read (" + read.reason + ")";
}

void SetAfterOpenForTesting(AfterOpenStep step)
{
    gAfterOpen.store(step);
}

void SetAfterJudgedForTesting(AfterOpenStep step)
{
    gAfterJudged.store(step);
}

bool ReadRegularFile(const juce::File& file, std::size_t bound, juce::MemoryBlock& bytes, std::string* reason)
{
    const RegularFileRead read = ReadRegularFile(file.getFullPathName().toStdString(), bound);
    // A refused read has no bytes here, as the default OverBound keeps none, so the block's
    // earlier content is cleared on failure as well.
    bytes.replaceAll(read.bytes.data(), read.bytes.size());
    if (reason != nullptr)
        *reason = read.reason;
    return read.Ok();
}

juce::Image ReadImageFile(const std::string& path, std::string* refusal)
{
    const juce::int64 key = juce::File(juce::String::fromUTF8(path.c_str())).hashCode64();
    // A cached picture is returned without touching the file, and `refusal` is left as it was.
    if (juce::Image cached = juce::ImageCache::getFromHashCode(key); cached.isValid())
        return cached;
    const RegularFileRead read = ReadRegularFile(path, kImageFileBound);
    juce::Image image;
    if (read.Ok())
        image = juce::ImageFileFormat::loadFrom(read.bytes.data(), read.bytes.size());
    // Only a decoded picture is cached, so a path that failed is read again on the next call.
    if (image.isValid())
        juce::ImageCache::addImageToCache(image, key);
    else if (refusal != nullptr)
        *refusal = read.Ok() ? "is not a picture" : RefusalText(read);
    return image;
}
} // namespace nrv::platform
