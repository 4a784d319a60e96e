// The archive module's entry point: the program loads this library the first time it writes or
// reads an archive and reaches everything in it through the one interface returned here.
#include "ziptool/ArchiveModule.h"

#include <Poco/DateTime.h>
#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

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

class Reader final : public IReader
{
public:
    explicit Reader(std::istream& in)
        : mIn(in)
        , mZip(in)
    {
        for (auto info = mZip.fileInfoBegin(); info != mZip.fileInfoEnd(); ++info)
            mNames.push_back(info->first);
        for (auto header = mZip.headerBegin(); header != mZip.headerEnd(); ++header)
        {
            mEntries.push_back(Entry{header->first, header->second.isDirectory()});
            mHeaders.push_back(header);
        }
    }

    const std::vector<std::string>& DirectoryNames() const override { return mNames; }
    const std::vector<Entry>& Entries() const override { return mEntries; }
    std::unique_ptr<std::istream> Open(std::size_t index) override
    {
        return std::make_unique<Poco::Zip::ZipInputStream>(mIn, mHeaders.at(index)->second, true);
    }

private:
    std::istream& mIn;
    const Poco::Zip::ZipArchive mZip;
    std::vector<std::string> mNames;
    std::vector<Entry> mEntries;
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
