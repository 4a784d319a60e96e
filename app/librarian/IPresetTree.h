#pragma once

#include "app/librarian/record/Preset.h"
#include "app/librarian/record/PresetFile.h"
#include "app/synth/PresetTransferFault.h"

#include <array>
#include <bitset>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace Velmora::TorvikRodaru
{
class TorvikRodaruController;

// The model shared by the computer and the device preset trees: projects of 16 banks of 16 presets
// and 16 sequences, the current selection, the views that follow the tree, the search, and the
// folder and file operations the concrete trees build their copies and moves from.
// Used on the message thread only.
class IPresetTree
{
public:
    using Preset = ::Velmora::TorvikRodaru::Preset;

    static constexpr int kComputerKind = 1;
    static constexpr int kDeviceKind = 2;
    static constexpr int kBankCount = 16;
    static constexpr int kSlotCount = 16;
    // A bank's sequence file (".ovs") holds the sequence's name, at most 255 bytes, and a line break.
    static constexpr std::size_t kSequenceFileBound = std::size_t{4} << 10;
    static constexpr int kTypeCount = 12;
    static constexpr int kCharacteristicCount = 18;

    struct Bank
    {
        std::string name; // the folder's name without its position prefix
        std::filesystem::path folder;
        std::array<Preset, kSlotCount> presets;
        std::array<std::filesystem::path, kSlotCount> sequences;
    };

    struct Project
    {
        std::string name;
        std::filesystem::path folder;
        std::array<Bank, kBankCount> banks;
    };

    // A place in the tree; also the current selection, which starts as no place at all.
    struct Position
    {
        int project = -1;
        int bank = -1;
        int slot = -1;

        bool operator==(const Position& other) const
        {
            return project == other.project && bank == other.bank && slot == other.slot;
        }
        bool operator!=(const Position& other) const { return !(*this == other); }
    };

    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void OnSelectionChanged(IPresetTree& tree) = 0;
        virtual void OnTreeChanged(IPresetTree& tree) = 0;
    };

    IPresetTree(TorvikRodaruController* owner, int kind);
    virtual ~IPresetTree();

    IPresetTree(const IPresetTree&) = delete;
    IPresetTree& operator=(const IPresetTree&) = delete;

    // Rebuilds the projects from `root` (empty: the tree's default folder).
    virtual void Load(const std::string& root) = 0;
    virtual bool CopyPreset(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int sourceSlot,
                            int targetProject, int targetBank, int targetSlot, bool swap) = 0;
    virtual bool CopyBank(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int targetProject,
                          int targetBank, bool swap) = 0;
    // `to` is a position 0..16 between the slots (or banks). True when the entry moved; otherwise
    // every entry is where it was and the failure says why.
    virtual bool MovePreset(int project, int bank, int from, int to) = 0;
    virtual bool MoveBank(int project, int from, int to) = 0;
    virtual bool IsEditable() const = 0;
    virtual int CreateProject(const std::string& name) = 0;
    virtual bool Export(const std::filesystem::path& archive) = 0;
    virtual bool Import(const std::filesystem::path& archive) = 0;
    virtual bool DeleteProject(int project) = 0;
    // Replaces the record at the current selection (all of it, its path too) and tells the views.
    virtual bool SetCurrentPreset(const Preset& preset);
    // The same at a given position (an edit made while that preset was shown); nothing for an
    // invalid one. False when the record could not be kept (the failure says why); the tree then
    // holds what it held.
    virtual bool SetPresetAt(const Position& at, const Preset& preset);
    // Fills the record at that position from its source; true when it was filled.
    virtual bool RefreshPreset(int project, int bank, int slot) = 0;
    virtual bool StorePreset(const Preset& preset) = 0;

    // Why the last copy, move, update, new project, delete, export or import refused or failed, in words for the user: which
    // side, the computer or the synthesizer, and why (a file or folder concerned is named). Empty
    // after one that went through, and when nothing more is known.
    const std::string& GetFailure() const { return mFailure; }

    TorvikRodaruController* GetOwner() const { return mOwner; }
    int GetKind() const { return mKind; }
    const std::string& GetName() const { return mName; }
    const std::filesystem::path& GetRoot() const { return mRoot; }

    int GetProjectCount() const { return static_cast<int>(mProjects.size()); }
    std::vector<Project> GetProjects() const { return mProjects; }
    // Copies; empty for an invalid position.
    std::vector<Bank> GetBanks(int project) const;
    std::vector<Preset> GetPresets(int project, int bank) const;
    // The names the browsers list; empty for an invalid index.
    std::vector<std::string> GetProjectNames() const;
    std::vector<std::string> GetBankNames(int project) const;
    std::vector<std::string> GetPresetNames(int project, int bank) const;
    // Valid until the tree next changes; the empty record for an invalid position.
    const Bank& GetBank(int project, int bank) const;
    const Preset& GetPreset(int project, int bank, int slot) const;

    Position GetCurrentSelection() const { return mSelection; }
    // Ignored for an invalid or the current position; otherwise the views are told.
    void SetCurrentSelection(int project, int bank, int slot);
    // Tells the views of the current selection once more: the user chose it again (a click on the
    // preset that is already current), so the views showing another tree come back to this one.
    void AnnounceSelection();
    // The empty record (or text) unless all three selection values are valid.
    const Project& GetCurrentProject() const;
    std::string GetCurrentProjectName() const;
    const Bank& GetCurrentBank() const;
    std::string GetCurrentBankName() const;
    const Preset& GetCurrentPreset() const;

    // 1 for "Comp", 2 for "Devi", 0 otherwise.
    static int KindFromName(const std::string& name);
    // Empty outside 0..11.
    static std::string GetTypeName(int type);
    // "01-" to "16-" before `text` for indices 0 to 15.
    static std::string MakePrefixedName(const std::string& text, int index);
    // The name a bank folder or a preset file's stem gives its row: what follows its first three
    // bytes, the place's "03-".
    static std::string NameAfterPrefix(const std::string& prefixed);
    static bool ReadPreset(const std::filesystem::path& path, Preset& preset, std::string* why = nullptr);
    // Why the preset file at `file`, which is there, cannot be read, in the user's words ("is
    // damaged"); empty when it reads or is not there at all.
    static std::string WhyNotReadable(const std::filesystem::path& file);
    // The trees' folder when none is given: "preset" beside the resources folder; empty while no
    // resources folder is known.
    static std::filesystem::path DefaultRoot();
    static bool SavePreset(const std::filesystem::path& path, const Preset& preset, std::string* error = nullptr);

    bool IsValidProjectIndex(int project) const { return project >= 0 && project < GetProjectCount(); }
    static bool IsValidSlot(int index) { return static_cast<unsigned int>(index) < kSlotCount; }

    // Every preset, project by project, bank by bank, slot by slot, whose type is among `types`
    // (any when none is chosen), that has every chosen characteristic and whose name holds `text`
    // without regard to ASCII letter case. A preset whose file does not read is found by its name
    // alone: no chosen type or characteristic holds it.
    std::vector<Position> Search(const std::bitset<kTypeCount>& types,
                                 const std::bitset<kCharacteristicCount>& characteristics,
                                 const std::string& text) const;

    void AddListener(IListener* listener);
    void RemoveListener(IListener* listener);

    static const Project& EmptyProject();
    static const Bank& EmptyBank();
    static const Preset& EmptyPreset();

protected:
    void AddProject(const std::filesystem::path& folder);
    // The selection follows its project down, or is cleared when it was this one.
    bool RemoveProject(int project);
    // True when the folder held exactly 16 banks that each loaded.
    bool LoadProject(const std::filesystem::path& folder, int project);
    // True when the folder held exactly 16 preset and 16 sequence files.
    bool LoadBank(const std::filesystem::path& folder, int project, int bank);
    bool LoadPreset(int project, int bank, int slot, const std::filesystem::path& file);
    bool LoadSequence(int project, int bank, int slot, const std::filesystem::path& file);

    // The file operations answer false, with a log line, when they refuse or the file system fails;
    // the files are then as they were. Every path they change lies strictly inside the root.
    bool CopyPresetFile(const std::filesystem::path& source, const std::filesystem::path& target);
    bool CopyBankFolder(const std::filesystem::path& source, const std::filesystem::path& target);
    // Each entry takes the other's position prefix; the new paths go to `newA` and `newB` when given.
    bool SwapPresetFiles(const std::filesystem::path& a, const std::filesystem::path& b,
                         std::filesystem::path* newA = nullptr, std::filesystem::path* newB = nullptr);
    bool SwapBankFolders(const std::filesystem::path& a, const std::filesystem::path& b,
                         std::filesystem::path* newA = nullptr, std::filesystem::path* newB = nullptr);
    // Moves the entry at `from` to the position `to` (0..size) by neighbour swaps, keeping `paths`
    // up to date after every step.
    bool MovePresetFile(std::vector<std::filesystem::path>& paths, int from, int to);
    bool MoveBankFolder(std::vector<std::filesystem::path>& paths, int from, int to);

    // Fills a fresh hidden entry beside `target` through `fill`, then puts it in the target's place
    // under the name `renamed` and removes the old one. When anything fails the target stays as it
    // was, the failure says why and the error is let out. False, with nothing begun, when a path
    // lies outside the root or the old entry could not be removed.
    bool ReplaceWithCopy(const char* operation, const std::filesystem::path& target,
                         const std::filesystem::path& renamed,
                         const std::function<void(const std::filesystem::path& copy)>& fill);
    // A file copy as the tree's other operations make it (failing when the fault seam below says
    // so).
    static void CopyEntryFile(const std::filesystem::path& from, const std::filesystem::path& to);
    // Undoes a rename of a step that failed later (failing when the fault seam below says so); a
    // failure here is logged, and its reason returned (empty when the entry has its old name again).
    static std::string RenameBack(const char* operation, const std::filesystem::path& from,
                                  const std::filesystem::path& to);
    // Writes `text` as the file at `path`, judged once it is flushed and closed (a full disk takes
    // the bytes into the stream's buffer and fails only then); throws what failed.
    static void WriteTextFile(const std::filesystem::path& path, const std::string& text);

    // A folder this process may not change now, and why.
    struct Blocked
    {
        std::filesystem::path folder;
        std::error_code error;
    };
    // The first folder, of those that removing `path` and everything below it would change (the
    // one holding it first), that this process may not change; no folder when there is none.
    static Blocked FindBlocked(const std::filesystem::path& path);
    // Removes `path` and everything below it, entries before their folder; throws at the first
    // entry that cannot be removed, `removed` counting those removed before it.
    static void RemoveAll(const std::filesystem::path& path, std::uintmax_t& removed);
    // Why an operation failed for the user: the file system's reason without the paths it names.
    static std::string ReasonOf(const std::exception& error);
    // The same for the error being handled; only to be called in a handler.
    static std::string ReasonOfCurrent();

    void NotifySelectionChanged();
    void NotifyTreeChanged();

    // Each copy (delete, export, import) starts with no failure; the first reason given is kept
    // and logged after `logged`, so the cause is not hidden by what failed after it.
    void ClearFailure(const char* logged = "Copy failed: ")
    {
        mFailure.clear();
        mFailureLogged = logged;
    }
    void SetFailure(const std::string& text, bool log = true);
    // A file of the computer that is missing, or there and unreadable, named, with why.
    static std::string UnreadableFileText(const std::filesystem::path& file);
    static std::string TransferFailureText(PresetTransferFault fault, const std::filesystem::path& file);

    void SetRoot(const std::filesystem::path& root) { mRoot = root; }
    // For the concrete trees' loads.
    std::vector<Project>& Projects() { return mProjects; }

    TorvikRodaruController* mOwner;
    const int mKind;
    const std::string mName;
    std::filesystem::path mRoot;
    std::vector<Project> mProjects;
    std::set<IListener*> mListeners;
    Position mSelection;

private:
    std::string mFailure;
    const char* mFailureLogged = "Copy failed: ";
    bool SwapEntries(const char* operation, const std::filesystem::path& a, const std::filesystem::path& b,
                     const std::string& extension, std::filesystem::path* newA, std::filesystem::path* newB);
    bool MoveEntry(const char* operation, std::vector<std::filesystem::path>& paths, int from, int to, bool folders);
    bool IsInsideRoot(const std::filesystem::path& path) const;
};

// A fault seam: the nth file copy or rename from now (1 for the next) fails as the file system
// would, once (a rename `times` times in a row), so that what the tree does about a failing file
// system can be tried on demand. Zero disarms it.
namespace PresetTreeFaults
{
void FailCopy(int nth);
void FailRename(int nth, int times = 1);
void FailRemove(int nth);
void Reset();
} // namespace PresetTreeFaults
} // namespace Velmora::TorvikRodaru
