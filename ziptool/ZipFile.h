#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace Velmora::zip
{
// Named byte strings held in memory, written and read as a single-disk ZIP archive with every
// entry stored (nothing is compressed or inflated).
class ZipFile
{
public:
    // One central-directory record.
    struct DirectoryEntry
    {
        std::uint16_t versionMadeBy = 0;
        std::uint16_t versionNeeded = 0;
        std::uint16_t flags = 0;
        std::uint16_t compressionMethod = 0;
        std::uint16_t modificationTime = 0;
        std::uint16_t modificationDate = 0;
        std::uint32_t crc32 = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint16_t diskNumberStart = 0;
        std::uint16_t internalAttributes = 0;
        std::uint32_t externalAttributes = 0;
        std::uint32_t localHeaderOffset = 0;
        std::string name;
        std::string extraField;
        std::string comment;

        bool operator==(const DirectoryEntry& other) const;
    };

    // The whole content of `content`, from its start to its end, becomes the entry. False, with a
    // warning, for a name already present or an entry the format cannot hold.
    bool AddFile(const std::string& name, std::istream& content);
    // Reads an archive from the stream's start into this (empty) container. Throws
    // Velmora::CException on a format error; adds nothing, with a warning, when the stream does
    // not begin with a local header.
    void ReadFromStream(std::istream& stream);
    // Writes the archive from the stream's start. Throws when an entry has no content.
    void WriteToStream(std::ostream& stream) const;

    const std::map<std::string, std::string>& GetData() const { return mData; }
    const std::vector<DirectoryEntry>& GetDirectory() const { return mDirectory; }

    // The local time entries are stamped with, replaceable (for repeatable archives). False when
    // there is none.
    using LocalTimeSource = bool (*)(std::tm& local);
    static void SetLocalTimeSource(LocalTimeSource source);

private:
    std::map<std::string, std::string> mData;
    std::vector<DirectoryEntry> mDirectory;

    // Entries are never changed once listed, so the sums over earlier entries that adding needs
    // are kept and extended rather than taken again for every entry.
    std::size_t mSizedEntries = 0;
    std::uint64_t mSizedBytes = 0;
    std::size_t mPlacedEntries = 0;
    std::uint64_t mPlacedOffset = 0;
};
} // namespace Velmora::zip
