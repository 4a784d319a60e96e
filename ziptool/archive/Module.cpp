// The archive module's entry point: the program loads this library the first time it writes or
// reads an archive and reaches everything in it through the one interface returned here.
#include "ziptool/ArchiveModule.h"

#include <Poco/DateTime.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/SkipCallback.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipLocalFileHeader.h>
#include <Poco/Zip/ZipStream.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>

namespace Velmora::zip::Archive
{
namespace
{
class Writer final : public IWriter
{
public:
    explicit Writer(std::ostream& out)
        : mZip(out, true)
    {
    }

    void AddDirectory(const std::string& entry) override
    {
        mZip.addDirectory(Poco::Path::forDirectory(entry), Poco::DateTime());
    }
    void AddFile(const std::string& source, const std::string& entry) override
    {
        mZip.addFile(Poco::Path(source), Poco::Path(entry), Poco::Zip::ZipCommon::CM_DEFLATE,
                     Poco::Zip::ZipCommon::CL_MAXIMUM);
    }
    void Close() override { mZip.close(); }

private:
    Poco::Zip::Compress mZip;
};

// An entry's content as it is inflated, checked whole: a failed checksum, a damaged stream or a
// length other than the one the headers declare makes the stream bad instead of ending it.
class CheckedEntryBuffer final : public std::streambuf
{
public:
    CheckedEntryBuffer(std::istream& in, const Poco::Zip::ZipLocalFileHeader& header,
                       std::vector<std::uint64_t> declared)
        : mIn(in, header, true)
        , mDeclared(std::move(declared))
    {
    }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (mEnded)
            return traits_type::eof();
        mIn.read(mBuffer.data(), static_cast<std::streamsize>(mBuffer.size()));
        const std::streamsize got = mIn.gcount();
        if (mIn.bad())
            throw std::runtime_error("damaged entry");
        mRead += static_cast<std::uint64_t>(got);
        for (const std::uint64_t size : mDeclared)
            if (mRead > size || (got <= 0 && mRead != size))
                throw std::runtime_error("entry size differs from the declared size");
        if (got <= 0)
        {
            mEnded = true;
            return traits_type::eof();
        }
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    Poco::Zip::ZipInputStream mIn;
    std::vector<std::uint64_t> mDeclared;
    std::uint64_t mRead = 0;
    bool mEnded = false;
    std::array<char, 16384> mBuffer{};
};

class CheckedEntryStream final : public std::istream
{
public:
    CheckedEntryStream(std::istream& in, const Poco::Zip::ZipLocalFileHeader& header,
                       std::vector<std::uint64_t> declared)
        : std::istream(nullptr)
        , mBuffer(in, header, std::move(declared))
    {
        rdbuf(&mBuffer);
    }

private:
    CheckedEntryBuffer mBuffer;
};

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

struct CentralRecord
{
    std::string name;
    std::uint32_t mode = 0; // the Unix mode bits, from the upper half of the external attributes
    std::uint32_t flags = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t localOffset = 0;
};

struct CentralDirectory
{
    std::vector<CentralRecord> records;
    std::uint64_t offset = 0; // where it starts, after the last entry
};

// The records of the central directory, read through the end record; throws when that fails.
CentralDirectory ReadCentralDirectory(std::istream& in)
{
    constexpr std::size_t kEndRecord = 22;
    constexpr std::size_t kCentralRecord = 46;
    const auto fail = [] { throw std::runtime_error("the central directory cannot be read"); };
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < static_cast<std::streamoff>(kEndRecord))
        fail();
    const auto tail = static_cast<std::size_t>(std::min<std::streamoff>(size, kEndRecord + 0xFFFF));
    std::string bytes(tail, '\0');
    in.seekg(size - static_cast<std::streamoff>(tail));
    in.read(bytes.data(), static_cast<std::streamsize>(tail));
    std::size_t end = std::string::npos;
    for (std::size_t at = tail - kEndRecord + 1; in && at-- > 0;)
        if (bytes.compare(at, 4, "PK\x05\x06") == 0)
        {
            end = at;
            break;
        }
    if (end == std::string::npos)
        fail();
    const std::uint32_t count = LittleEndian(bytes, end + 10, 2);
    const std::uint32_t length = LittleEndian(bytes, end + 12, 4);
    const std::uint32_t offset = LittleEndian(bytes, end + 16, 4);
    // Nothing stands between the directory and its end record, nor after that record's comment.
    const std::streamoff endAt = size - static_cast<std::streamoff>(tail) + static_cast<std::streamoff>(end);
    if (static_cast<std::streamoff>(offset) + static_cast<std::streamoff>(length) != endAt ||
        endAt + static_cast<std::streamoff>(kEndRecord + LittleEndian(bytes, end + 20, 2)) != size)
        fail();
    std::string directory(length, '\0');
    in.seekg(offset);
    in.read(directory.data(), static_cast<std::streamsize>(length));
    if (!in)
        fail();
    CentralDirectory found;
    found.offset = offset;
    std::vector<CentralRecord>& records = found.records;
    std::size_t at = 0;
    for (std::uint32_t record = 0; record < count; ++record)
    {
        if (at + kCentralRecord > directory.size() || directory.compare(at, 4, "PK\x01\x02") != 0)
            fail();
        const std::size_t nameLength = LittleEndian(directory, at + 28, 2);
        const std::size_t next = at + kCentralRecord + nameLength + LittleEndian(directory, at + 30, 2) +
                                 LittleEndian(directory, at + 32, 2);
        if (next > directory.size())
            fail();
        records.push_back({directory.substr(at + kCentralRecord, nameLength), LittleEndian(directory, at + 38, 4) >> 16,
                           LittleEndian(directory, at + 8, 2), LittleEndian(directory, at + 20, 4),
                           LittleEndian(directory, at + 42, 4)});
        at = next;
    }
    in.clear();
    return found;
}

// The entries lie one after another from the archive's first byte to its central directory, each
// a local header and the data the directory counts, with nothing before, between or after them.
// POCO searches byte by byte for the next header wherever it finds none, and for the end of an
// entry whose sizes follow its data: over a large file that held the caller for seconds.
void CheckLayout(std::istream& in)
{
    constexpr std::size_t kLocalRecord = 30;
    const auto fail = [] { throw std::runtime_error("the entries do not follow one another"); };
    const CentralDirectory directory = ReadCentralDirectory(in);
    std::vector<const CentralRecord*> byOffset;
    for (const CentralRecord& record : directory.records)
        byOffset.push_back(&record);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const CentralRecord* a, const CentralRecord* b) { return a->localOffset < b->localOffset; });
    std::uint64_t expected = 0;
    // Bit 3 of an entry's flags, in its directory record or its local header: its sizes follow its
    // data, where only a search finds its end.
    const auto sizesAfterData = [](std::uint32_t flags, const std::string& name)
    {
        if ((flags & 0x8u) != 0)
            throw std::runtime_error("the entry \"" + name + "\" gives its sizes only after its data");
    };
    for (const CentralRecord* record : byOffset)
    {
        if (record->localOffset != expected)
            fail();
        sizesAfterData(record->flags, record->name);
        std::string header(kLocalRecord, '\0');
        in.seekg(static_cast<std::streamoff>(record->localOffset));
        in.read(header.data(), static_cast<std::streamsize>(header.size()));
        if (!in || header.compare(0, 4, "PK\x03\x04") != 0)
            fail();
        sizesAfterData(LittleEndian(header, 6, 2), record->name);
        expected = std::uint64_t{record->localOffset} + kLocalRecord + LittleEndian(header, 26, 2) +
                   LittleEndian(header, 28, 2) + record->compressedSize;
    }
    if (expected != directory.offset)
        fail();
    in.clear();
    in.seekg(0);
}

// The names of the central directory that a Unix host marked symbolic links, which POCO does not
// show. Throws when the central directory does not hold the names POCO found.
std::set<std::string> LinkNames(std::istream& in, const std::vector<std::string>& names)
{
    std::set<std::string> seen;
    std::set<std::string> links;
    for (const CentralRecord& record : ReadCentralDirectory(in).records)
    {
        if ((record.mode & 0170000u) == 0120000u)
            links.insert(record.name);
        seen.insert(record.name);
    }
    if (seen != std::set<std::string>(names.begin(), names.end()))
        throw std::runtime_error("the central directory cannot be read");
    return links;
}

std::runtime_error TwiceError(const std::string& name)
{
    return std::runtime_error("the entry \"" + name + "\" is in the archive twice");
}

// POCO's reading with the local entries' names counted: it asserts on a name seen twice, which
// names nothing; this names the entry.
class NamesOnceCallback final : public Poco::Zip::SkipCallback
{
public:
    bool handleZipEntry(std::istream& zipStream, const Poco::Zip::ZipLocalFileHeader& header) override
    {
        if (!mNames.insert(header.getFileName()).second)
            throw TwiceError(header.getFileName());
        return SkipCallback::handleZipEntry(zipStream, header);
    }

private:
    std::set<std::string> mNames;
};

Poco::Zip::ZipArchive ReadArchive(std::istream& in)
{
    CheckLayout(in);
    try
    {
        NamesOnceCallback callback;
        return Poco::Zip::ZipArchive(in, callback);
    }
    catch (const Poco::AssertionViolationException&)
    {
        // A name twice in the central directory alone; any other fault keeps POCO's word.
        std::vector<CentralRecord> records;
        try
        {
            records = ReadCentralDirectory(in).records;
        }
        catch (const std::exception&)
        {
        }
        std::set<std::string> seen;
        for (const CentralRecord& record : records)
            if (!seen.insert(record.name).second)
                throw TwiceError(record.name);
        throw;
    }
}

class Reader final : public IReader
{
public:
    explicit Reader(std::istream& in)
        : mIn(in)
        , mZip(ReadArchive(in))
    {
        std::map<std::string, const Poco::Zip::ZipFileInfo*> infos;
        for (auto info = mZip.fileInfoBegin(); info != mZip.fileInfoEnd(); ++info)
        {
            if (info->first.empty())
                throw std::runtime_error("an entry of the archive has no name");
            mNames.push_back(info->first);
            infos.emplace(info->first, &info->second);
        }
        const std::set<std::string> links = LinkNames(in, mNames);
        for (auto header = mZip.headerBegin(); header != mZip.headerEnd(); ++header)
        {
            // The headers' own reading of a directory looks at the name's last character.
            if (header->first.empty())
                throw std::runtime_error("an entry of the archive has no name");
            const auto info = infos.find(header->first);
            Entry entry{header->first, header->second.isDirectory()};
            entry.isLink = links.count(header->first) != 0;
            mEntries.push_back(std::move(entry));
            std::vector<std::uint64_t> declared;
            if (!header->second.searchCRCAndSizesAfterData())
                declared.push_back(header->second.getUncompressedSize());
            if (info != infos.end())
                declared.push_back(info->second->getUncompressedSize());
            for (const std::uint64_t size : declared)
                mEntries.back().declaredSize = std::max(mEntries.back().declaredSize, size);
            mDeclared.push_back(std::move(declared));
            mHeaders.push_back(header);
        }
    }

    const std::vector<std::string>& DirectoryNames() const override { return mNames; }
    const std::vector<Entry>& Entries() const override { return mEntries; }
    std::unique_ptr<std::istream> Open(std::size_t index) override
    {
        return std::make_unique<CheckedEntryStream>(mIn, mHeaders.at(index)->second, mDeclared.at(index));
    }

private:
    std::istream& mIn;
    const Poco::Zip::ZipArchive mZip;
    std::vector<std::string> mNames;
    std::vector<Entry> mEntries;
    std::vector<std::vector<std::uint64_t>> mDeclared;
    std::vector<Poco::Zip::ZipArchive::FileHeaders::const_iterator> mHeaders;
};

class Module final : public IModule
{
public:
    std::unique_ptr<IWriter> CreateWriter(std::ostream& out) override { return std::make_unique<Writer>(out); }
    std::unique_ptr<IReader> CreateReader(std::istream& in) override { return std::make_unique<Reader>(in); }
};
} // namespace
} // namespace Velmora::zip::Archive

extern "C" __attribute__((visibility("default"))) Velmora::zip::Archive::IModule* NrvArchiveModule(int interfaceVersion)
{
    using namespace Velmora::zip::Archive;
    if (interfaceVersion != kInterfaceVersion)
        return nullptr;
    static Module module;
    return &module;
}
