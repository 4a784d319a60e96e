/*
 * Builds, reads and writes ZIP archives held whole in memory. The directory list keeps the
 * entries' headers in order, and the data map keeps their bytes by name; a directory entry needs
 * its bytes in the map to be written. AddFile stores content uncompressed and works out where its
 * local header will lie, so its arithmetic must match the layout WriteToStream produces.
 * ReadFromStream fills the same two members from a stream after checking both sets of headers
 * against each other. Format errors while reading are logged and thrown, whereas a refused AddFile
 * logs and returns false.
 */
#include "ziptool/ZipFile.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"

#include <boost/crc.hpp>

#include <atomic>
#include <limits>
#include <tuple>

namespace Velmora::zip
{
namespace
{
// Signatures are compared as little-endian numbers: the bytes 50 4B 03 04 on disk read as
// 0x04034B50.
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
// The fixed part of each record, signature included; names, extra fields, comments and content
// come on top.
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kEndRecordSize = 22;
// These limits follow from the widths of the format's fields: 16 bits for the entry count and name
// length, 32 bits for sizes and offsets.
constexpr std::size_t kMaxEntries = 65535;
constexpr std::size_t kMaxNameLength = 65535;
constexpr std::uint64_t kMaxArchiveSize = 0xFFFFFFFFull;

bool RealLocalTime(std::tm& local)
{
    const std::time_t now = std::time(nullptr);
    return ::localtime_r(&now, &local) != nullptr;
}

// Atomic, so that the source can be replaced while another thread is adding a file.
std::atomic<ZipFile::LocalTimeSource> gLocalTime{&RealLocalTime};

std::uint32_t Crc32(const std::string& bytes)
{
    boost::crc_32_type crc;
    crc.process_bytes(bytes.data(), bytes.size());
    return crc.checksum();
}

// Logs a format error and throws it.
[[noreturn]] void Fail(const std::string& message, int line)
{
    CSingleton<CLog>::GetInstance()->Log("common", CLog::kError, message);
    throw CException(message, "Velmora::zip::ZipFile::ReadFromStream", line);
}

// Little-endian reads that never pass the end of the stream: a short one is a format error.
class Reader
{
public:
    explicit Reader(std::istream& stream)
        : mStream(stream)
    {
        // A stream already read to its end carries state bits that would make the seek fail, so
        // they are cleared first. If the length cannot be told, tellg gives -1 and the stream
        // counts as empty.
        mStream.clear();
        mStream.seekg(0, std::ios::end);
        const std::streamoff end = mStream.tellg();
        mLength = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        Seek(0);
    }

    std::uint64_t Length() const { return mLength; }
    std::uint64_t Position() const { return mPosition; }

    void Seek(std::uint64_t position)
    {
        // The end itself is a valid position, since a record may finish exactly there; any read
        // from it then fails in Bytes. This check and the one in Bytes keep mPosition at or below
        // mLength.
        if (position > mLength)
            Truncated(mPosition);
        mStream.clear();
        mStream.seekg(static_cast<std::streamoff>(position));
        mPosition = position;
    }
    void Skip(std::uint64_t count) { Seek(mPosition + count); }

    std::string Bytes(std::uint64_t count)
    {
        // Checked before anything is allocated: a header cannot make us allocate what is not there.
        if (count > mLength - mPosition)
            Truncated(mPosition);
        std::string bytes(static_cast<std::size_t>(count), '\0');
        if (count != 0 && !mStream.read(bytes.data(), static_cast<std::streamsize>(count)))
            Truncated(mPosition);
        mPosition += count;
        return bytes;
    }
    std::uint16_t U16()
    {
        const std::string b = Bytes(2);
        return static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) | (static_cast<unsigned char>(b[1]) << 8));
    }
    std::uint32_t U32()
    {
        const std::string b = Bytes(4);
        std::uint32_t value = 0;
        // Starts at the last byte, the most significant one, and shifts each later byte in below
        // it.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
        return value;
    }

private:
    [[noreturn]] void Truncated(std::uint64_t position)
    {
        Fail("Truncated zip data at offset " + std::to_string(position), __LINE__);
    }

    std::istream& mStream;
    std::uint64_t mLength = 0;
    std::uint64_t mPosition = 0;
};

void Put16(std::ostream& out, std::uint16_t value)
{
    // Bytes are split out by hand so that the output is little-endian whatever the machine's own
    // byte order.
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}
void Put32(std::ostream& out, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}
void PutBytes(std::ostream& out, const std::string& bytes)
{
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fields a local header and a central-directory header share, in their common order.
void ReadCommonFields(Reader& in, ZipFile::DirectoryEntry& entry)
{
    // The order of these reads is the file layout itself, as each one advances the stream. It must
    // stay the same as in PutCommonFields.
    entry.versionNeeded = in.U16();
    entry.flags = in.U16();
    entry.compressionMethod = in.U16();
    entry.modificationTime = in.U16();
    entry.modificationDate = in.U16();
    entry.crc32 = in.U32();
    entry.compressedSize = in.U32();
    entry.uncompressedSize = in.U32();
}

void PutCommonFields(std::ostream& out, const ZipFile::DirectoryEntry& entry)
{
    Put16(out, entry.versionNeeded);
    Put16(out, entry.flags);
    Put16(out, entry.compressionMethod);
    Put16(out, entry.modificationTime);
    Put16(out, entry.modificationDate);
    Put32(out, entry.crc32);
    Put32(out, entry.compressedSize);
    Put32(out, entry.uncompressedSize);
}

// Each line shows the local header's value followed by the directory's in brackets, in the order
// of the heading, so the differing field can be picked out of the log.
std::string MismatchMessage(const ZipFile::DirectoryEntry& local, const ZipFile::DirectoryEntry& directory)
{
    std::string message = "incorrect local header always local[directory]\n";
    message += std::string(284, ' ') + "crc32, compressedsize, uncompressed, compressmethod, filename \n";
    const auto line = [&message](const std::string& localValue, const std::string& directoryValue) {
        message += localValue + "[" + directoryValue + "]\n";
    };
    line(std::to_string(local.crc32), std::to_string(directory.crc32));
    line(std::to_string(local.compressedSize), std::to_string(directory.compressedSize));
    line(std::to_string(local.uncompressedSize), std::to_string(directory.uncompressedSize));
    line(std::to_string(local.compressionMethod), std::to_string(directory.compressionMethod));
    line(local.name, directory.name);
    return message;
}
} // namespace

bool ZipFile::DirectoryEntry::operator==(const DirectoryEntry& o) const
{
    // A field added to the entry has to be added to both lists, or two entries that differ only in
    // it would compare equal.
    return std::tie(versionMadeBy, versionNeeded, flags, compressionMethod, modificationTime, modificationDate, crc32,
                    compressedSize, uncompressedSize, diskNumberStart, internalAttributes, externalAttributes,
                    localHeaderOffset, name, extraField, comment) ==
           std::tie(o.versionMadeBy, o.versionNeeded, o.flags, o.compressionMethod, o.modificationTime,
                    o.modificationDate, o.crc32, o.compressedSize, o.uncompressedSize, o.diskNumberStart,
                    o.internalAttributes, o.externalAttributes, o.localHeaderOffset, o.name, o.extraField, o.comment);
}

void ZipFile::SetLocalTimeSource(LocalTimeSource source)
{
    // Null restores the real clock, so the stored pointer can be called without a check.
    gLocalTime.store(source != nullptr ? source : &RealLocalTime);
}

bool ZipFile::AddFile(const std::string& name, std::istream& content)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    if (mData.count(name) != 0)
    {
        log->Log("common", CLog::kWarning, "This file ", name, " is already in the ZipFile");
        return false;
    }

    // The length is measured by seeking to the end, so the content must be seekable. It is taken
    // from the stream's beginning, wherever the caller left the read position.
    content.clear();
    content.seekg(0, std::ios::end);
    const std::streamoff end = content.tellg();
    const std::uint64_t length = end > 0 ? static_cast<std::uint64_t>(end) : 0;

    // What the format cannot hold is refused before anything changes.
    for (; mSizedEntries < mDirectory.size(); ++mSizedEntries)
    {
        const DirectoryEntry& entry = mDirectory[mSizedEntries];
        mSizedBytes += kLocalHeaderSize + kCentralHeaderSize + 2 * entry.name.size() + entry.compressedSize +
                       entry.extraField.size() + entry.comment.size();
    }
    // The size the whole archive would have with this file in it. A first file "a.txt" of 10 bytes
    // gives 22 + 0 + 30 + 46 + 10 + 10 = 118. Passing the limit also means that the casts of
    // `length` to 32 bits below lose nothing.
    const std::uint64_t archiveSize = kEndRecordSize + mSizedBytes + kLocalHeaderSize + kCentralHeaderSize +
                                      2 * static_cast<std::uint64_t>(name.size()) + length;
    if (name.size() > kMaxNameLength || mDirectory.size() >= kMaxEntries || archiveSize > kMaxArchiveSize)
    {
        log->Log("common", CLog::kWarning, "This file ", name, " does not fit in the ZipFile");
        return false;
    }

    std::string bytes(static_cast<std::size_t>(length), '\0');
    content.seekg(0);
    if (length != 0)
        content.read(bytes.data(), static_cast<std::streamsize>(length));
    // A stream that cannot tell its length or gives less than it must not become a short entry.
    if (end < 0 || content.bad() || (length != 0 && static_cast<std::uint64_t>(content.gcount()) != length))
    {
        log->Log("common", CLog::kWarning, "This file ", name, " could not be read whole");
        return false;
    }

    DirectoryEntry entry;
    entry.crc32 = Crc32(bytes);
    // Both sizes are the same because the bytes are stored as they are, without compression.
    entry.compressedSize = static_cast<std::uint32_t>(length);
    entry.uncompressedSize = static_cast<std::uint32_t>(length);
    entry.name = name;
    mData.emplace(name, std::move(bytes));

    std::tm local{};
    if (!gLocalTime.load()(local))
    {
        log->Log("internal", CLog::kError, "error retrieving localtime ", LogFileBaseName(__FILE__), ":", __LINE__,
                 " [ ", "Velmora::zip::ZipFile::AddFile", " ] ");
        return false;
    }
    // DOS time packs hours from bit 11, minutes from bit 5 and seconds halved to fit five bits:
    // 13:45:30 gives 15 + 1440 + 26624 = 28079. An odd second is rounded down.
    entry.modificationTime = static_cast<std::uint16_t>(local.tm_sec / 2 + local.tm_min * 32 + local.tm_hour * 2048);
    // DOS dates count years from 1980, while tm_year counts from 1900 and tm_mon from 0. 15 March
    // 2024 gives 44 * 512 + 3 * 32 + 15 = 22639.
    entry.modificationDate =
        static_cast<std::uint16_t>((local.tm_year + 1900 - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);

    // mPlacedOffset is where the next local header will start, again summed only over entries not
    // yet counted. After "a.txt" with 10 bytes it is 30 + 5 + 10 = 45. Extra fields are left out
    // because WriteToStream puts none in local headers.
    for (; mPlacedEntries < mDirectory.size(); ++mPlacedEntries)
    {
        const DirectoryEntry& earlier = mDirectory[mPlacedEntries];
        const auto found = mData.find(earlier.name);
        if (found == mData.end())
        {
            log->Log("common", CLog::kWarning, "This file ", earlier.name,
                     " is in the directories entry but not in the data map");
            return false;
        }
        mPlacedOffset += kLocalHeaderSize + earlier.name.size() + found->second.size();
    }
    entry.localHeaderOffset = static_cast<std::uint32_t>(mPlacedOffset);
    // Added last, when the offset is known. The position in this list is the order in which
    // WriteToStream lays out the content, which the offset relies on.
    mDirectory.push_back(std::move(entry));
    return true;
}

// Goes over the stream three times: it walks the headers to find the central directory and check
// the end record, then reads the directory, then visits each entry's local header and loads its
// content. The stream must be seekable, with the archive starting at its first byte.
void ZipFile::ReadFromStream(std::istream& stream)
{
    Reader in(stream);
    // Data that does not open with a local header is only warned about, and nothing is added. That
    // includes an archive without entries, which consists of the end record alone. The length test
    // keeps U32 from throwing on a tiny stream.
    if (in.Length() < 4 || in.U32() != kLocalSignature)
    {
        CSingleton<CLog>::GetInstance()->Log("common", CLog::kWarning,
                                             "there is no data in this zip, or it is corrupted");
        return;
    }

    // Where the local entries end, the central directory begins.
    std::uint32_t signature = kLocalSignature;
    while (signature == kLocalSignature)
    {
        // Passes over version, flags, method, time, date and checksum to reach the compressed
        // size. The walk depends on that size being in the local header, not in a record after the
        // content.
        in.Skip(14);
        const std::uint32_t compressedSize = in.U32();
        in.Skip(4);
        const std::uint16_t nameLength = in.U16();
        const std::uint16_t extraLength = in.U16();
        // The first operand is widened so that the whole sum is made in 64 bits; a compressed size
        // near the 32-bit limit would otherwise wrap.
        in.Skip(static_cast<std::uint64_t>(nameLength) + extraLength + compressedSize);
        signature = in.U32();
    }
    // The signature that ended the loop is already consumed, so the directory starts four bytes
    // back.
    const std::uint64_t directoryPosition = in.Position() - 4;
    while (signature == kCentralSignature)
    {
        // 24 bytes of fixed fields stand before the three lengths, and 12 more after them: disk,
        // attributes and local header offset. With the signature and the lengths that makes the 46
        // of kCentralHeaderSize.
        in.Skip(24);
        const std::uint16_t nameLength = in.U16();
        const std::uint16_t extraLength = in.U16();
        const std::uint16_t commentLength = in.U16();
        in.Skip(static_cast<std::uint64_t>(nameLength) + extraLength + commentLength + 12);
        signature = in.U32();
    }
    if (signature != kEndSignature)
        Fail("incorrect file format, signature of end dir central in zip file is " + std::to_string(signature),
             __LINE__);

    const std::uint16_t disk = in.U16();
    const std::uint16_t startDisk = in.U16();
    if (disk != 0 || startDisk != 0)
        Fail("We dont support more than one disk, this disk id is " + std::to_string(disk) +
                 "the central dir records start on disk " + std::to_string(startDisk),
             __LINE__);
    const std::uint16_t count = in.U16();
    // The record holds the entry count for this disk and the total; they differ only when an
    // archive is split over several disks.
    if (count != in.U16())
        Fail("We dont support more than one disk, this disk id is ", __LINE__);
    in.Skip(4);
    const std::uint32_t directoryOffset = in.U32();
    // The comment length closes the record: a cut record is a truncated archive.
    in.Skip(2);
    // A wrong offset in the end record is logged but tolerated, since the position found by
    // walking is the one used below.
    if (directoryOffset != directoryPosition)
        CSingleton<CLog>::GetInstance()->Log("common", CLog::kError,
                                             "the position of the central directory computed by parsing the file "
                                             "and the one using the end central dir are different");

    in.Seek(directoryPosition);
    for (std::uint16_t i = 0; i < count; ++i)
    {
        const std::uint32_t central = in.U32();
        if (central != kCentralSignature)
            Fail("incorrect file format, signature of dir central in zip file is " + std::to_string(central),
                 __LINE__);
        DirectoryEntry entry;
        // Only the central header has this field before the common ones; the local header starts
        // with them directly.
        entry.versionMadeBy = in.U16();
        ReadCommonFields(in, entry);
        const std::uint16_t nameLength = in.U16();
        const std::uint16_t extraLength = in.U16();
        const std::uint16_t commentLength = in.U16();
        entry.diskNumberStart = in.U16();
        entry.internalAttributes = in.U16();
        entry.externalAttributes = in.U32();
        entry.localHeaderOffset = in.U32();
        entry.name = in.Bytes(nameLength);
        entry.extraField = in.Bytes(extraLength);
        entry.comment = in.Bytes(commentLength);
        mDirectory.push_back(std::move(entry));
    }

    for (const DirectoryEntry& entry : mDirectory)
    {
        in.Seek(entry.localHeaderOffset);
        const std::uint32_t localSignature = in.U32();
        if (localSignature != kLocalSignature)
            Fail("incorrect file format, signature of local header in zip file is " + std::to_string(localSignature),
                 __LINE__);
        DirectoryEntry local;
        ReadCommonFields(in, local);
        const std::uint16_t nameLength = in.U16();
        const std::uint16_t extraLength = in.U16();
        local.name = in.Bytes(nameLength);
        // The local extra field may differ from the central one, so it is neither compared nor
        // kept.
        in.Skip(extraLength);
        // These fields decide how the content is located and understood, so both headers must
        // agree on them. Differences in times, flags or versions are accepted.
        if (local.crc32 != entry.crc32 || local.compressedSize != entry.compressedSize ||
            local.uncompressedSize != entry.uncompressedSize || local.compressionMethod != entry.compressionMethod ||
            local.name != entry.name)
            Fail(MismatchMessage(local, entry), __LINE__);
        std::string content = in.Bytes(entry.compressedSize);
        // A stored entry must be the bytes it was stored as: a damaged bundle is refused.
        if (entry.compressionMethod == 0 && Crc32(content) != entry.crc32)
            Fail("incorrect file format, crc32 of " + entry.name + " does not match", __LINE__);
        mData.emplace(entry.name, std::move(content));
    }
}

void ZipFile::WriteToStream(std::ostream& out) const
{
    // Offsets in the headers count from the start of the stream, so writing has to begin there.
    out.seekp(0);
    for (const DirectoryEntry& entry : mDirectory)
    {
        Put32(out, kLocalSignature);
        PutCommonFields(out, entry);
        Put16(out, static_cast<std::uint16_t>(entry.name.size()));
        // The local extra length is always 0; an entry's extra field goes into the central
        // directory only. AddFile's offsets count on this.
        Put16(out, 0);
        PutBytes(out, entry.name);
        const auto content = mData.find(entry.name);
        if (content == mData.end())
        {
            const std::string message = "ZipFile is corrupted, a directory entry does not exist in datas";
            CSingleton<CLog>::GetInstance()->Log("common", CLog::kError, message);
            NRV_THROW(message);
        }
        PutBytes(out, content->second);
    }
    // The directory's offset for the end record, taken before its first header is written. One
    // entry "a.txt" of 10 bytes puts it at 45.
    const std::streamoff start = out.tellp();
    for (const DirectoryEntry& entry : mDirectory)
    {
        Put32(out, kCentralSignature);
        Put16(out, entry.versionMadeBy);
        PutCommonFields(out, entry);
        Put16(out, static_cast<std::uint16_t>(entry.name.size()));
        Put16(out, static_cast<std::uint16_t>(entry.extraField.size()));
        Put16(out, static_cast<std::uint16_t>(entry.comment.size()));
        Put16(out, entry.diskNumberStart);
        Put16(out, entry.internalAttributes);
        Put32(out, entry.externalAttributes);
        Put32(out, entry.localHeaderOffset);
        PutBytes(out, entry.name);
        PutBytes(out, entry.extraField);
        PutBytes(out, entry.comment);
    }
    const std::streamoff end = out.tellp();
    Put32(out, kEndSignature);
    // Both disk numbers are 0 and the two counts are equal, as ReadFromStream demands of a
    // single-disk archive.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(mDirectory.size()));
    Put16(out, static_cast<std::uint16_t>(mDirectory.size()));
    // The directory's size in bytes, without the end record: `end` was taken before that record's
    // signature. For the "a.txt" archive it is 96 - 45 = 51.
    Put32(out, static_cast<std::uint32_t>(end - start));
    Put32(out, static_cast<std::uint32_t>(start));
    // A zero comment length ends the archive, so nothing follows the record.
    Put16(out, 0);
}
} // namespace Velmora::zip
