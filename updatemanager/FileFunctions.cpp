/*
 * Answers a file's size and MD5 digest, feeding the digest from a Boost file stream through a
 * small adapter to JUCE's stream interface.
 */
#include "updatemanager/FileFunctions.h"

#include <boost/filesystem.hpp>
#include <boost/filesystem/fstream.hpp>
#include <juce_cryptography/juce_cryptography.h>

#include <istream>

namespace Velmora::UpdateManager
{
namespace
{
// A standard stream as JUCE's digest reads it: from the start to the end, in order.
class StdInput final : public juce::InputStream
{
public:
    explicit StdInput(std::istream& stream)
        : mStream(stream)
    {
    }
    // -1 is JUCE's value for an unknown length: the reader goes on until a read brings nothing.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return !mStream; }
    int read(void* destination, int bytes) override
    {
        if (!mStream || bytes <= 0)
            return 0;
        mStream.read(static_cast<char*>(destination), bytes);
        // A short last block puts the stream in a failed state although its bytes are good, so
        // gcount tells what arrived: 10000 bytes asked for in blocks of 8192 come as 8192, then
        // 1808, then 0.
        const auto count = static_cast<int>(mStream.gcount());
        mPosition += count;
        return count;
    }
    juce::int64 getPosition() override { return mPosition; }
    bool setPosition(juce::int64) override { return false; }

private:
    std::istream& mStream;
    juce::int64 mPosition = 0;
};
} // namespace

std::uint64_t GetFileSize(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const auto size = boost::filesystem::file_size(path, error);
    // An empty file also gives 0, so callers cannot tell it from a missing one.
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::string ComputeFileMd5(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    if (!boost::filesystem::exists(path, error) || error)
        return {};
    boost::filesystem::ifstream stream(path, std::ios::in | std::ios::binary);
    StdInput input(stream);
    return juce::MD5(input).toHexString().toStdString();
}
} // namespace Velmora::UpdateManager
