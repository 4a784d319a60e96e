#pragma once
// The one way the program reads a file whole: only a regular file, only up to a bound for its kind.
// A pipe, a device, a folder or a file far larger than any real one of its kind is refused with a
// reason, never waited on or read without end.

#include <algorithm>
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
// Bounds by kind: each follows from the largest file of its kind that the program writes or ships,
// with a wide margin, and is one kind's alone, so a larger kind's bound never lets a small kind's
// file hold the reader. Every bound is read whole within a fraction of a second (bench/FileBoundsBench).
// The librarian's presets, banks, projects and sequence files, and the UI library's presets,
// bundles, playlists, MIDI configurations and curves, have theirs beside their records.
constexpr std::size_t kLogConfigurationFileBound = std::size_t{64} << 10; // log.conf: a few lines (500 bytes shipped)
constexpr std::size_t kSettingsFileBound = std::size_t{1} << 20;          // nrvu.pref: a handful of short keys
constexpr std::size_t kUsbIdFileBound = std::size_t{4} << 10;             // a sound card's "usbid": one line
constexpr std::size_t kRegistryFileBound = std::size_t{64} << 10;         // the registry stand-in: a few keys
constexpr std::size_t kTemplateFileBound = std::size_t{8} << 20;          // a template (the shipped ones: 23 KB)
constexpr std::size_t kDeviceSettingsFileBound = std::size_t{4} << 20;    // a device's settings: some of a template's values
// A device description (the shipped ones: at most 21 KB). JUCE's reader takes each key of an object
// in time that grows with the keys before it: a file of 1 MB in one object held it 13 s.
constexpr std::size_t kDescriptionFileBound = std::size_t{256} << 10;
constexpr std::size_t kParameterListFileBound = std::size_t{1} << 20;     // a view's parameter list (shipped: 4 KB)
constexpr std::size_t kLayoutFileBound = std::size_t{1} << 20;            // a UI layout (shipped: 11 KB)
constexpr std::size_t kVersionScannerFileBound = std::size_t{1} << 20;    // a shipped version scanner's definition
constexpr std::size_t kFirmwareKeysFileBound = std::size_t{64} << 10;     // the shipped firmware keys (a few lines)
constexpr std::size_t kImageFileBound = std::size_t{4} << 20;             // a picture (shipped: 7 KB)
constexpr std::size_t kFontFileBound = std::size_t{4} << 20;              // a font of our own (shipped: 1 KB)
// Any shipped file as it is installed, uninterpreted: the largest shipped kind's.
constexpr std::size_t kResourceFileBound =
    std::max({kLogConfigurationFileBound, kTemplateFileBound, kDescriptionFileBound, kParameterListFileBound,
              kLayoutFileBound, kVersionScannerFileBound, kFirmwareKeysFileBound, kImageFileBound, kFontFileBound});
constexpr std::size_t kFirmwareFileBound = std::size_t{64} << 20; // as large as a firmware download may be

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

// What a box and the log say of a file that was not read, after the file's name: "is missing",
// "is not a regular file" (a folder too), "is too large (larger than N bytes)" or "cannot be read
// (" and the system's word ")". Empty for a file that was read.
std::string RefusalText(const RegularFileRead& read);

// Opens `path` without waiting (a pipe with no writer cannot hold it up) and reads it whole when
// what was opened is a regular file of at most `bound` bytes. Links are followed.
RegularFileRead ReadRegularFile(const std::string& path, std::size_t bound, OverBound over = OverBound::Nothing);

// Runs `step` with the path once a read has opened it, before what was opened is judged, so a test
// can put something else at the path in between. Null (the default) runs nothing.
using AfterOpenStep = void (*)(const std::string& path);
void SetAfterOpenForTesting(AfterOpenStep step);
// The same once what was opened has been judged by its size, before its bytes are read, so a test
// can make the file grow meanwhile, as a file another program is writing does.
void SetAfterJudgedForTesting(AfterOpenStep step);

// The same read into a JUCE block, for callers that keep bytes in one: false, with the block empty
// and `reason` (when given) set, when it was not read.
bool ReadRegularFile(const juce::File& file, std::size_t bound, juce::MemoryBlock& bytes,
                     std::string* reason = nullptr);

// A picture read as above (kImageFileBound) and decoded, kept in JUCE's image cache under its path
// as JUCE's own file loading does; an invalid image when it was not read or is no picture,
// `refusal` (when given) then saying why as RefusalText does ("is not a picture" for the rest).
juce::Image ReadImageFile(const std::string& path, std::string* refusal = nullptr);
} // namespace nrv::platform
