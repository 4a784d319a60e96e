#pragma once

#include "app/librarian/record/Preset.h"

#include <filesystem>
#include <string>

namespace Velmora::TorvikRodaru
{
// Reads the preset file at `path` into `preset`, keeping its `path`. False, with `preset`
// untouched, when the file is missing (silently) or cannot be opened or read (with a log line);
// `why` (when given) then says why in the user's words, following the file's name: "is missing",
// "is not a regular file", "is larger than any preset file (262144 bytes)", "cannot be opened
// (<the system's word>)", "was written by a newer version of the program", "is not a preset file"
// or "is damaged".
bool ReadPreset(const std::filesystem::path& path, Preset& preset, std::string* why = nullptr);

// Writes `preset` as the preset file at `path`, replacing it in one step: on any failure the
// previous file stays as it was and the result is false, with a log line and, in `error` when
// given, what failed and why.
bool SavePreset(const std::filesystem::path& path, const Preset& preset, std::string* error = nullptr);
} // namespace Velmora::TorvikRodaru
