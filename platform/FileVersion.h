#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace nrv::platform
{
// A program file's version, most significant word first.
using FileVersionWords = std::array<std::uint16_t, 4>;

// Linux programs carry no version resource: a file's version is the text "<file>.version"
// beside it, four dot-separated numbers of 0 to 65535 (a trailing line end is allowed).
// Nothing when that text is missing or malformed.
std::optional<FileVersionWords> ReadFileVersion(const std::string& file);
} // namespace nrv::platform
