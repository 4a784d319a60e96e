#pragma once

#include "app/librarian/IPresetTree.h"

namespace Velmora::TorvikRodaru
{
// The librarian's library on the computer: project folders of 16 banks of 16 preset and 16
// sequence files below one root. Every change on disk is followed by a reload of the bank or
// project it touched; a reload that fails drops the project from the list (its files stay).
// No operation lets a file-system error out: it is logged and the answer is a failure.
class ComputerPresetTree : public IPresetTree
{
public:
    explicit ComputerPresetTree(TorvikRodaruController* owner);

    void Load(const std::string& root) override;
    // `sourceKind` 1: within this tree (copy, or swap); 2: from the synthesizer's slot.
    bool CopyPreset(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int sourceSlot,
                    int targetProject, int targetBank, int targetSlot, bool swap) override;
    bool CopyBank(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int targetProject,
                  int targetBank, bool swap) override;
    bool MovePreset(int project, int bank, int from, int to) override;
    bool MoveBank(int project, int from, int to) override;
    bool IsEditable() const override { return true; }
    // The new project's index, selected without telling the views; 0 on failure, which leaves
    // nothing of the project on disk and says why.
    int CreateProject(const std::string& name) override;
    bool Export(const std::filesystem::path& archive) override;
    bool Import(const std::filesystem::path& archive) override;
    bool DeleteProject(int project) override;
    // Also renames the slot's file when the record names another ".ovp" of the same bank folder,
    // then saves the record to the slot's file; the views are told once the file is written. When
    // it is not, the failure names the file and says why, and the bank is read again from disk.
    // Something other than a regular file in the slot's place (a pipe, a link to a device) is left
    // as it is: nothing is renamed or written, and the failure names it.
    bool SetPresetAt(const Position& at, const Preset& preset) override;
    bool RefreshPreset(int project, int bank, int slot) override;
    bool StorePreset(const Preset& preset) override;

    // The projects the last load left out, one line each: the project's name in quotes, ": " and
    // what is missing. Each was also logged as a warning.
    const std::vector<std::string>& GetProjectsNotLoaded() const { return mNotLoaded; }
    // The preset files whose stored name the name rule refused since the last load, one line
    // each: the file's path in quotes, ": its stored name of <n> bytes " and what the name
    // breaks. Each such preset shows its file's name instead; each was also logged as a warning.
    const std::vector<std::string>& GetNamesRefused() const { return mNamesRefused; }
    // The preset files that did not read since the last load, one line each: the file's path in
    // quotes and why, in the user's words ("\"<path>\" is damaged"). Each such preset is shown
    // marked (its record's `unreadable`), under its file's name, and no edit, copy or export
    // writes over its file or takes its contents; moves carry the file along whole.
    const std::vector<std::string>& GetPresetsNotRead() const { return mNotRead; }

    // `name`, or the first of its numbered followers that no loaded project and no entry of the
    // root has.
    std::string MakeUniqueProjectName(const std::string& name) const;
    // One legal file or folder name: not empty, no "/", not "." or "..", no leading ".", no
    // control character, at most 255 bytes.
    static bool IsLegalName(const std::string& name);

    // The exchange files. Each entry, a file or a folder, comes with its headers and its name (at
    // most three parts of 255 bytes) twice, within kArchiveEntryOverhead.
    static constexpr std::size_t kArchiveEntryOverhead = std::size_t{2} << 10;
    // A bank's files with their entries, as the program writes them at the most (every preset
    // with the most data) and as they are read (every file at its bound).
    static constexpr std::size_t kBankFilesWritten =
        kSlotCount * (Preset::kMaxFileSize + kSequenceFileBound + 2 * kArchiveEntryOverhead) + kArchiveEntryOverhead;
    static constexpr std::size_t kBankFilesBound =
        kSlotCount * (Preset::kFileBound + kSequenceFileBound + 2 * kArchiveEntryOverhead) + kArchiveEntryOverhead;
    // An archive is read to half as much again as the largest the program writes would take stored
    // (deflated, as it writes them, they take a third of that or less).
    static constexpr std::size_t kPresetArchiveBound = 3 * (Preset::kMaxFileSize + kArchiveEntryOverhead) / 2;
    static constexpr std::size_t kBankArchiveBound = 3 * kBankFilesWritten / 2;
    static constexpr std::size_t kProjectArchiveBound =
        3 * (kBankCount * kBankFilesWritten + kArchiveEntryOverhead) / 2;
    // What an archive unpacks to: its files, each within its own bound.
    static constexpr std::size_t kPresetFilesBound = Preset::kFileBound;
    static constexpr std::size_t kProjectFilesBound = kBankCount * kBankFilesBound + kArchiveEntryOverhead;
    // Why `name` cannot name an entry of `archive` (an archive's path in quotes, or words for one);
    // empty for a legal name. The export and the preset's name box refuse by it.
    static std::string RefusedEntryNameText(const std::string& name, const std::string& archive);
    // The rule for a preset's name, which the name box applies to a typed name and the import to
    // every name an archive brings, stored in a preset or given to a project, bank or preset as a
    // folder or file name: UTF-8 text, not blank, and a legal name for the entry an export makes
    // of it. What `name` breaks, in words that follow it ("cannot name an entry of an
    // archive"); empty when it keeps the rule.
    static std::string PresetNameFault(const std::string& name);

private:
    bool IsValidPosition(int project, int bank, int slot) const;
    // False when a file of `files` is there but does not read: the failure names them and says
    // why, and their records are marked. Nothing is changed on disk.
    bool AllReadable(const std::vector<std::filesystem::path>& files);
    // The preset files of the bank, or of every bank of the project, as loaded.
    std::vector<std::filesystem::path> BankFiles(int project, int bank) const;
    std::vector<std::filesystem::path> ProjectFiles(int project) const;
    // The record of `file` shows it cannot be read, and why (`file` a copy: it may be that record's path).
    void MarkNotRead(std::filesystem::path file, const std::string& why);
    // Reloads the banks (or projects) and then drops every project whose reload failed.
    void ReloadBanks(const std::vector<std::pair<int, int>>& banks);
    void ReloadProjects(std::vector<int> projects);
    // Runs `change`, then reloads `project` from disk when it failed or threw (or `always`), so the
    // tree never names a folder a part-way failure took away.
    bool ReloadingAfter(int project, bool always, const std::function<bool()>& change);
    bool CopyBankFromDevice(int sourceBank, int targetProject, int targetBank);
    // The import itself; Import gives the failure its words.
    bool ImportArchive(const std::filesystem::path& archive);
    // Why a bank copy from the synthesizer failed at the preset of `slot`, naming the bank dropped
    // on, never the copy built aside.
    static std::string BankCopyFailureText(PresetTransferFault fault, const std::filesystem::path& bank, int slot);

    // Reads that failed since it was last cleared.
    int mFailedReads = 0;
    std::vector<std::string> mNotLoaded;
    std::vector<std::string> mNamesRefused;
    std::vector<std::string> mNotRead;
    // While an imported project loads: its presets keep their stored names for the import's check.
    bool mKeepStoredNames = false;
};
} // namespace Velmora::TorvikRodaru
