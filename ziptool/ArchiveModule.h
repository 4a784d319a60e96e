#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Deflated ZIP archives of files on disk (the librarian's exports and imports) are written and read
// by a module of their own, "libnrv_archive.so" beside the program, over POCO's Zip, which only
// this module links. It is loaded the first time an archive is made or opened, so a start that
// does neither never maps POCO. This header is all the program and the module share; both are
// built from the same sources together.
namespace Velmora::zip::Archive
{
inline constexpr const char* kModuleFileName = "libnrv_archive.so";
inline constexpr const char* kEntryPoint = "NrvArchiveModule";
// Raised whenever the interfaces below change: a module of another build is refused.
inline constexpr int kInterfaceVersion = 3;

// Adds entries to an archive written into the stream given at its creation, every file deflated
// at the highest level. Every call throws a std::exception on failure.
class IWriter
{
public:
    virtual ~IWriter() = default;
    // A folder entry; `entry` without the closing "/".
    virtual void AddDirectory(const std::string& entry) = 0;
    // The file at `source` as `entry`.
    virtual void AddFile(const std::string& source, const std::string& entry) = 0;
    // Writes the central directory; nothing may be added afterwards.
    virtual void Close() = 0;
};

struct Entry
{
    std::string name;
    bool isDirectory = false;
    // The central directory marks it a symbolic link.
    bool isLink = false;
    // The largest size its headers declare for its content; what it unpacks to is held to it.
    std::uint64_t declaredSize = 0;
};

// An archive read from the stream given at its creation, which must outlive it. Creation and
// every call throw a std::exception on a format error; an entry without a name is one, and so is
// anything but entries one after another from the first byte to the central directory and the end
// record after it, so nothing in the archive is searched byte by byte.
class IReader
{
public:
    virtual ~IReader() = default;
    // The names of the central directory, in name order.
    virtual const std::vector<std::string>& DirectoryNames() const = 0;
    // The entries found by their local headers, in name order.
    virtual const std::vector<Entry>& Entries() const = 0;
    // The content of Entries()[index], inflated while it is read. The stream turns bad, instead
    // of ending, when the content fails its checksum or its length differs from what the local
    // header or the central directory declares.
    virtual std::unique_ptr<std::istream> Open(std::size_t index) = 0;
};

class IModule
{
public:
    virtual std::unique_ptr<IWriter> CreateWriter(std::ostream& out) = 0;
    virtual std::unique_ptr<IReader> CreateReader(std::istream& in) = 0;

protected:
    ~IModule() = default;
};

// The module's one export: its interface for this version, or null for another version.
using EntryPoint = IModule* (*)(int interfaceVersion);

// Program side. The module, loaded on the first call; null when it cannot be loaded, with `error`
// (when given) naming the module and saying why. The first attempt's outcome holds.
IModule* GetModule(std::string* error = nullptr);
// GetModule, throwing a std::runtime_error with that text when there is no module.
IModule& RequireModule();

// Where the module is looked for instead of the usual places, before the first GetModule.
void SetModulePathForTesting(const std::string& path);
} // namespace Velmora::zip::Archive
