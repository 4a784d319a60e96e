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
// temporary file is removed and `error` (when given) says what failed. The folder must exist. A
// quit waits for the write (WriteInProgress).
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

// Fault seam: `before` (when not null) runs on the writing thread before each sync of a written
// file or of its folder, given its path, so a test can hold a save in the middle, as a slow disk
// does.
void SetBeforeSyncForTesting(void (*before)(const std::string& path));

// The same seam for the program tests, from the environment: with NORVANE_TEST_SYNC_GATE naming a
// FIFO and NORVANE_TEST_SYNC_GATE_NAME a file name, each sync of a file of that name waits until
// the FIFO gives a byte. Call at start, before any write; nothing without both variables.
void HoldSyncsFromEnvironment();

// Removes from `folder` and the folders below it (never through a link) the temporary files
// WriteFileAtomically left when the program was ended in a write: its own names only, regular
// files only, and none a write still holds (another instance's). Returns how many went.
int RemoveLeftTemporaryFiles(const std::string& folder);
} // namespace nrv::platform
