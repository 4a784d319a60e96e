#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

namespace Velmora::UpdateManager
{
// The one SKU rule of the program: [A-Za-z0-9._-]+, and neither "." nor "..". A SKU names
// files and request paths, so nothing else may pass.
bool IsValidSku(const std::string& sku);

// Resource types and platform tags of a request path follow the SKU rule.
bool IsValidPathWord(const std::string& word);

// Percent-encodes every byte outside the unreserved set of URIs.
std::string PercentEncode(const std::string& text);

// Decodes "%XX" sequences; false when one is malformed.
bool PercentDecode(const std::string& text, std::string& decoded);

// 32 hexadecimal digits, either case.
bool IsValidMd5(const std::string& checksum);

// True when both are valid MD5 texts naming the same digest (case does not matter).
bool ChecksumMatches(const std::string& expected, const std::string& actual);

// The local name of a file downloaded from `url`: the last segment of its path, percent-decoded,
// when that is a usable file name (not empty, no separator or control character, not "." or
// ".."); otherwise a name made from the URL's digest that keeps the segment's extension.
std::string DownloadFileNameFromUrl(const std::string& url);

// `folder` joined with DownloadFileNameFromUrl(url); empty when the folder is empty.
boost::filesystem::path DownloadFilePath(const boost::filesystem::path& folder, const std::string& url);
} // namespace Velmora::UpdateManager
