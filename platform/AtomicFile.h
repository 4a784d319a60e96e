#pragma once

#include <cstddef>
#include <string>

namespace nrv::platform
{
enum class ExistingTarget
{
    Replace, // an existing file at the target is replaced in one step
    Keep,    // the write fails when anything is already at the target
};

enum class AtomicWriteSync
{
    Sync,   // the file and its folder are on disk before the call returns
    NoSync, // still all or nothing for readers, but a crash may lose the new file; for many small files
};

// Writes `size` bytes to `path` through a temporary file in the same folder: the temporary file
// is written, flushed and synced, then renamed onto `path`, and the folder is synced (neither sync
// with AtomicWriteSync::NoSync). Readers see
// either the old file or the complete new one; on any failure the old file is left as it was, the
// temporary file is removed and `error` (when given) says what failed. The folder must exist.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size, ExistingTarget existing,
                         std::string* error = nullptr, AtomicWriteSync sync = AtomicWriteSync::Sync);

// Moves a file within one file system. Fails, and changes nothing, when anything is at `to`.
bool MoveFileNoReplace(const std::string& from, const std::string& to, std::string* error = nullptr);

// Fault seam: makes the next atomic writes fail at the chosen step until it is reset to None, so
// that what callers do about a failed save can be tried on demand.
enum class AtomicWriteFault
{
    None,
    Write,
    Rename,
};
void SetAtomicWriteFaultForTesting(AtomicWriteFault fault);
} // namespace nrv::platform
