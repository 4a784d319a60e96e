#include "updatemanager/FileFunctions.h"

#include <Poco/MD5Engine.h>
#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>

#include <array>

namespace Velmora::UpdateManager
{
std::uint64_t GetFileSize(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error) || error)
        return {};
    boost::filesystem::ifstream stream(path, std::ios::in | std::ios::binary);
    Poco::MD5Engine engine;
    std::array<char, 8192> block{};
    while (stream)
    {
        stream.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize count = stream.gcount();
        if (count <= 0)
            break;
        engine.update(block.data(), static_cast<unsigned>(count));
    }
    return Poco::DigestEngine::digestToHex(engine.digest());
}
} // namespace Velmora::UpdateManager
