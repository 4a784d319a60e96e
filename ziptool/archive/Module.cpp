// The archive module's entry point: the program loads this library the first time it writes or
// reads an archive and reaches everything in it through the one interface returned here.
#include "ziptool/ArchiveModule.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <array>
#include <cstdint>
#include <map>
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

// The mode bits of a Unix host in the upper half of the external attributes.
bool IsLink(const Poco::Zip::ZipFileInfo& info)
{
    return ((info.getExternalFileAttributes() >> 16) & 0170000u) == 0120000u;
}

class Reader final : public IReader
{
public:
    explicit Reader(std::istream& in)
        : mIn(in)
        , mZip(in)
    {
        std::map<std::string, const Poco::Zip::ZipFileInfo*> infos;
        for (auto info = mZip.fileInfoBegin(); info != mZip.fileInfoEnd(); ++info)
        {
            if (info->first.empty())
                throw std::runtime_error("an entry of the archive has no name");
            mNames.push_back(info->first);
            infos.emplace(info->first, &info->second);
        }
        for (auto header = mZip.headerBegin(); header != mZip.headerEnd(); ++header)
        {
            // The headers' own reading of a directory looks at the name's last character.
            if (header->first.empty())
                throw std::runtime_error("an entry of the archive has no name");
            const auto info = infos.find(header->first);
            Entry entry{header->first, header->second.isDirectory()};
            entry.isLink = info != infos.end() && IsLink(*info->second);
            mEntries.push_back(std::move(entry));
            std::vector<std::uint64_t> declared;
            if (!header->second.searchCRCAndSizesAfterData())
                declared.push_back(header->second.getUncompressedSize());
            if (info != infos.end())
                declared.push_back(info->second->getUncompressedSize());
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
