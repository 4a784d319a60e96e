#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>

namespace Velmora::UpdateManager
{
// The file's size in bytes; 0 when it does not exist or cannot be queried.
std::uint64_t GetFileSize(const boost::filesystem::path& path);

// MD5 of the file's bytes as 32 lower-case hexadecimal digits, read in 8192-byte blocks;
// empty when the file does not exist.
std::string ComputeFileMd5(const boost::filesystem::path& path);
} // namespace Velmora::UpdateManager
