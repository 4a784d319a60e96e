#pragma once
// The one way the program reads a file whole: only a regular file, only up to a bound for its kind.
// A pipe, a device, a folder or a file far larger than any real one of its kind is refused with a
// reason, never waited on or read without end.

#include <cstddef>
#include <string>

namespace juce
{
class File;
class Image;
class MemoryBlock;
} // namespace juce

namespace nrv::platform
{
// Bounds by kind, each far above any real file of that kind.
constexpr std::size_t kConfigurationFileBound = std::size_t{1} << 20; // log.conf, nrvu.pref, .version, small lists
constexpr std::size_t kTemplateFileBound = std::size_t{8} << 20;      // a template, a curve, a playlist
constexpr std::size_t kDescriptionFileBound = std::size_t{8} << 20;   // a device description, a UI layout, XML
constexpr std::size_t kImageFileBound = std::size_t{32} << 20;        // a picture, a font
constexpr std::size_t kFirmwareFileBound = std::size_t{64} << 20;     // as large as a firmware download may be
constexpr std::size_t kArchiveFileBound = std::size_t{256} << 20;     // a preset, a bank, a sequence, an archive

enum class FileReadResult
{
    Read,
    Missing,    // nothing at the path (or a folder on the way is missing)
    NotRegular, // a pipe, a device, a socket or a folder
    TooLarge,   // more bytes than the bound
    Failed,     // opening or reading failed otherwise (`reason` gives the system's word)
};

// What is kept of a regular file larger than the bound.
enum class OverBound
{
    Nothing,   // no byte is read
    KeepFirst, // its first `bound` bytes, for a caller that recovers what it can of a damaged file
};

struct RegularFileRead
{
    FileReadResult result = FileReadResult::Failed;
    std::string bytes;  // the whole file when read (OverBound::KeepFirst: its first bytes), otherwise empty
    std::string reason; // why it was not read, for a message ("not a regular file", the system's word); empty when read

    bool Ok() const { return result == FileReadResult::Read; }
};

// Opens `path` without waiting (a pipe with no writer cannot hold it up) and reads it whole when
// what was opened is a regular file of at most `bound` bytes. Links are followed.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t bound, OverBound over = OverBound::Nothing);

// Runs `step` with the path once a read has opened it, before what was opened is judged, so a test
// can put something else at the path in between. Null (the default) runs nothing.
using AfterOpenStep = void (*)(const std::string& path);
void SetAfterOpenForTesting(AfterOpenStep step);

// The same read into a JUCE block, for callers that keep bytes in one: false, with the block empty
// and `reason` (when given) set, when it was not read.
bool ReadRegularFile(const juce::File& file, std::size_t bound, juce::MemoryBlock& bytes,
                     std::string* reason = nullptr);

// A picture read as above (kImageFileBound) and decoded, kept in JUCE's image cache under its path
// as JUCE's own file loading does; an invalid image when it was not read or is no picture.
juce::Image ReadImageFile(const std::string& path);
} // namespace nrv::platform
