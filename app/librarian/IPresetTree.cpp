/*
 * Holds projects, banks and preset slots in memory and carries out changes to their folders on
 * disk. Loading goes from project to bank to slot, taking positions from the sorted directory
 * listing and dropping a three-character prefix from the shown names. Copies, swaps and moves work
 * through temporary names and renames, undo what they can when a step fails, and keep the first
 * failure's text in mFailure. They do not update the records, so the tree shows such a change once
 * it is loaded again. SetPresetAt and a changed selection are told to the registered listeners.
 */
#include "app/librarian/IPresetTree.h"

#include "app/core/Log.h"
#include "app/core/Resources.h"
#include "platform/Directory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

namespace Velmora::TorvikRodaru
{
namespace fs = std::filesystem;

namespace
{
// Faults armed through PresetTreeFaults; 0 means not armed. They belong to the program, not to one
// tree, so an armed fault hits whichever tree makes the next matching call.
int gCopyCountdown = 0;
int gRenameCountdown = 0;
int gRenameRepeats = 0;
int gRemoveCountdown = 0;

// Armed with 3, it returns false while counting down to 2 and 1, then true on the third call. At 0
// it no longer counts, so one arming gives one failure.
bool Due(int& countdown)
{
    return countdown > 0 && --countdown == 0;
}

// The armed rename fails, and then as many more as were asked for.
bool RenameDue()
{
    if (gRenameCountdown > 0)
        return Due(gRenameCountdown);
    if (gRenameRepeats <= 0)
        return false;
    --gRenameRepeats;
    return true;
}

// Without copy options fs::copy_file throws when the destination exists, so this cannot overwrite
// a file.
void CopyFile(const fs::path& from, const fs::path& to)
{
    if (Due(gCopyCountdown))
        throw fs::filesystem_error("copy_file", from, to, std::make_error_code(std::errc::io_error));
    fs::copy_file(from, to);
}

void Rename(const fs::path& from, const fs::path& to)
{
    if (RenameDue())
        throw fs::filesystem_error("rename", from, to, std::make_error_code(std::errc::io_error));
    fs::rename(from, to);
}

// A folder must be empty by the time it gets here; RemoveAll removes the contents first.
void Remove(const fs::path& path)
{
    if (Due(gRemoveCountdown))
        throw fs::filesystem_error("remove", path, std::make_error_code(std::errc::permission_denied));
    fs::remove(path);
}

void LogFailure(const char* operation, const fs::path& path, const std::string& why)
{
    CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, operation, " : ", path.string(), " (", why, ")");
}

// Used for cleaning up inside catch blocks: file errors are dropped so that they do not replace
// the exception being handled. It bypasses Remove, so it does not use up an armed removal fault.
void RemoveQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Without a trailing separator, so that the parent is the containing folder.
fs::path Clean(const fs::path& path)
{
    // Normalizing "P/01-Keys/" keeps the final separator and leaves the filename empty; taking the
    // parent then gives "P/01-Keys". Without this, parent_path() would return the entry itself
    // rather than its folder.
    fs::path clean = path.lexically_normal();
    if (clean.has_parent_path() && clean.filename().empty())
        clean = clean.parent_path();
    return clean;
}

std::string StemText(const fs::path& path)
{
    return path.stem().string();
}

// A folder has no extension: "03-Vol.2" is the bank "Vol.2".
std::string FolderText(const fs::path& folder)
{
    return Clean(folder).filename().string();
}

// The position part of a name, "03-" in "03-Pads". A name shorter than three characters comes back
// whole.
std::string Prefix(const std::string& name)
{
    return name.substr(0, 3);
}

// The length is tested first because substr(3) throws on a shorter string.
std::string Rest(const std::string& name)
{
    return name.size() < 3 ? std::string() : name.substr(3);
}

bool IsHidden(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

// A name no entry of `folder` has; hidden, so that no load ever takes it for a bank or preset.
fs::path FreshTemporary(const fs::path& folder)
{
    // The counter makes the candidates of one run differ, the random part keeps separate runs
    // apart, and the loop still asks the disk before a name is accepted.
    static std::mt19937_64 random{std::random_device{}()};
    static unsigned long counter = 0;
    for (;;)
    {
        const fs::path candidate =
            folder / (".nrvtmp-" + std::to_string(random() % 1000000000ULL) + "-" + std::to_string(++counter));
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

// Looks at the entry itself, so a link whose target is gone still counts as occupying its name.
bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Whether `inner` lies strictly inside `outer`, both canonical.
bool Contains(const fs::path& outer, const fs::path& inner)
{
    // For "/p" and "/p/a" the relative path is "a", so it is inside; "/p" itself gives "." and
    // "/q" gives "../q", so neither is. Comparing the first path element rather than the text
    // keeps a folder named "..x" inside.
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

bool Nested(const fs::path& a, const fs::path& b)
{
    // Links and ".." are resolved first, because Contains compares the paths as text alone.
    const fs::path ca = fs::weakly_canonical(a);
    const fs::path cb = fs::weakly_canonical(b);
    return Contains(ca, cb) || Contains(cb, ca);
}

char Lower(char c)
{
    // std::tolower is undefined for negative values, which a plain char above 127 may have, hence
    // the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string LowerText(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), Lower);
    return text;
}
} // namespace

namespace PresetTreeFaults
{
void FailCopy(int nth)
{
    gCopyCountdown = nth;
}

// FailRename(2, 3) lets the first rename pass, fails the second, third and fourth, and lets the
// fifth pass. The repeats make it possible to fail the renames that undo a step as well.
void FailRename(int nth, int times)
{
    gRenameCountdown = nth;
    gRenameRepeats = nth > 0 ? times - 1 : 0;
}

void FailRemove(int nth)
{
    gRemoveCountdown = nth;
}

void Reset()
{
    gCopyCountdown = 0;
    gRenameCountdown = 0;
    gRenameRepeats = 0;
    gRemoveCountdown = 0;
}
} // namespace PresetTreeFaults

// Undoes a rename from within a catch block, so a failure is logged and returned as text instead
// of thrown. An empty result means that the entry is back in place.
std::string IPresetTree::RenameBack(const char* operation, const fs::path& from, const fs::path& to)
{
    try
    {
        Rename(from, to);
        return {};
    }
    catch (const std::exception& error)
    {
        LogFailure(operation, from, std::string("could not be restored: ") + error.what());
        const auto* system = dynamic_cast<const std::system_error*>(&error);
        return system != nullptr ? system->code().message() : error.what();
    }
}

fs::path IPresetTree::DefaultRoot()
{
    // "/opt/app/resources/" loses its trailing slash, is cut at the last remaining one and becomes
    // "/opt/app/preset". A folder directly under "/" has its cut at 0 and yields an empty path.
    std::string folder = Resources::GetInstance()->GetResourcesFolder();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::size_t cut = folder.rfind('/');
    // Never the file system's own root.
    if (cut == std::string::npos || cut == 0)
        return {};
    return fs::path(folder.substr(0, cut) + "/preset");
}

IPresetTree::IPresetTree(TorvikRodaruController* owner, int kind)
    : mOwner(owner)
    , mKind(kind)
    , mName(kind == kComputerKind ? "Comp"
            : kind == kDeviceKind ? "Devi"
                                  : "")
{
}

IPresetTree::~IPresetTree() = default;

// A static record that lasts for the whole run, so the getters can return a reference even for an
// index out of range.
const IPresetTree::Project& IPresetTree::EmptyProject()
{
    static const Project empty;
    return empty;
}

const IPresetTree::Bank& IPresetTree::EmptyBank()
{
    static const Bank empty;
    return empty;
}

const IPresetTree::Preset& IPresetTree::EmptyPreset()
{
    static const Preset empty;
    return empty;
}

bool IPresetTree::SetCurrentPreset(const Preset& preset)
{
    return SetPresetAt(mSelection, preset);
}

// Changes the record in memory and writes no file. Listeners hear of the tree change even when the
// new preset equals the old one, and the selection stays where it is.
bool IPresetTree::SetPresetAt(const Position& at, const Preset& preset)
{
    if (!IsValidProjectIndex(at.project) || !IsValidSlot(at.bank) || !IsValidSlot(at.slot))
        return false;
    mProjects[at.project].banks[at.bank].presets[at.slot] = preset;
    NotifyTreeChanged();
    return true;
}

std::vector<IPresetTree::Bank> IPresetTree::GetBanks(int project) const
{
    if (!IsValidProjectIndex(project))
        return {};
    const auto& banks = mProjects[project].banks;
    return {banks.begin(), banks.end()};
}

std::vector<IPresetTree::Preset> IPresetTree::GetPresets(int project, int bank) const
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank))
        return {};
    const auto& presets = mProjects[project].banks[bank].presets;
    return {presets.begin(), presets.end()};
}

std::vector<std::string> IPresetTree::GetProjectNames() const
{
    std::vector<std::string> names;
    names.reserve(mProjects.size());
    for (const Project& project : mProjects)
        names.push_back(project.name);
    return names;
}

std::vector<std::string> IPresetTree::GetBankNames(int project) const
{
    if (!IsValidProjectIndex(project))
        return {};
    std::vector<std::string> names;
    for (const Bank& bank : mProjects[project].banks)
        names.push_back(bank.name);
    return names;
}

std::vector<std::string> IPresetTree::GetPresetNames(int project, int bank) const
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank))
        return {};
    std::vector<std::string> names;
    for (const Preset& preset : mProjects[project].banks[bank].presets)
        names.push_back(preset.name);
    return names;
}

// The reference points into mProjects, so adding or removing a project can invalidate it. GetBanks
// and GetPresets return copies, which do not have this limit.
const IPresetTree::Bank& IPresetTree::GetBank(int project, int bank) const
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank))
        return EmptyBank();
    return mProjects[project].banks[bank];
}

const IPresetTree::Preset& IPresetTree::GetPreset(int project, int bank, int slot) const
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank) || !IsValidSlot(slot))
        return EmptyPreset();
    return mProjects[project].banks[bank].presets[slot];
}

// A position that is out of range or already selected is ignored without notice. This lets a
// listener answer by selecting the same place again without starting another round of
// notifications.
void IPresetTree::SetCurrentSelection(int project, int bank, int slot)
{
    const Position wanted{project, bank, slot};
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank) || !IsValidSlot(slot) || wanted == mSelection)
        return;
    mSelection = wanted;
    NotifySelectionChanged();
}

const IPresetTree::Project& IPresetTree::GetCurrentProject() const
{
    if (!IsValidProjectIndex(mSelection.project) || !IsValidSlot(mSelection.bank) || !IsValidSlot(mSelection.slot))
        return EmptyProject();
    return mProjects[mSelection.project];
}

std::string IPresetTree::GetCurrentProjectName() const
{
    return GetCurrentProject().name;
}

const IPresetTree::Bank& IPresetTree::GetCurrentBank() const
{
    // A selection counts as a whole or not at all: with an invalid slot the bank is passed as -1,
    // so that GetBank falls back to the empty bank even if the bank index itself is good.
    return GetBank(mSelection.project, IsValidSlot(mSelection.slot) ? mSelection.bank : -1);
}

std::string IPresetTree::GetCurrentBankName() const
{
    return GetCurrentBank().name;
}

const IPresetTree::Preset& IPresetTree::GetCurrentPreset() const
{
    return GetPreset(mSelection.project, mSelection.bank, mSelection.slot);
}

int IPresetTree::KindFromName(const std::string& name)
{
    return name == "Comp" ? kComputerKind : name == "Devi" ? kDeviceKind : 0;
}

std::string IPresetTree::GetTypeName(int type)
{
    return type >= 0 && type < kTypeCount ? kPresetTypeNames[static_cast<std::size_t>(type)] : "";
}

// Index 0 gives "01-" and index 9 gives "10-". The prefix is three characters wide for indexes 0
// to 98, the width that Prefix and Rest cut at.
std::string IPresetTree::MakePrefixedName(const std::string& text, int index)
{
    return (index < 9 ? "0" : "") + std::to_string(index + 1) + "-" + text;
}

std::string IPresetTree::NameAfterPrefix(const std::string& prefixed)
{
    return Rest(prefixed);
}

bool IPresetTree::ReadPreset(const fs::path& path, Preset& preset, std::string* why)
{
    // The leading :: selects the free function of the same name; the plain name would find this
    // member and call itself without end.
    return ::Velmora::TorvikRodaru::ReadPreset(path, preset, why);
}

// An empty answer covers three cases: no path, no such entry, and a file that reads well. Only an
// entry that exists but does not read gives a reason.
std::string IPresetTree::WhyNotReadable(const fs::path& file)
{
    std::error_code error;
    if (file.empty() || !fs::exists(fs::symlink_status(file, error)))
        return {};
    Preset read;
    std::string why;
    return ReadPreset(file, read, &why) ? std::string() : why;
}

bool IPresetTree::SavePreset(const fs::path& path, const Preset& preset, std::string* error)
{
    return ::Velmora::TorvikRodaru::SavePreset(path, preset, error);
}

// Each filter left empty lets every preset pass, so with no filter at all the whole tree is found.
// Positions come out in project, bank and slot order, and callers that want another order sort
// them.
std::vector<IPresetTree::Position> IPresetTree::Search(const std::bitset<kTypeCount>& types,
                                                       const std::bitset<kCharacteristicCount>& characteristics,
                                                       const std::string& text) const
{
    const std::string lowerText = LowerText(text);
    const bool anyType = types.none();
    std::vector<Position> found;
    found.reserve(mProjects.size() * kBankCount * kSlotCount);
    for (int project = 0; project < GetProjectCount(); ++project)
    {
        const auto& banks = mProjects[static_cast<std::size_t>(project)].banks;
        for (int bank = 0; bank < kBankCount; ++bank)
        {
            for (int slot = 0; slot < kSlotCount; ++slot)
            {
                const Preset& preset = banks[bank].presets[slot];
                // A file that does not read has no known type nor characteristics: only its name,
                // taken from the file's, can find it.
                if (!preset.unreadable.empty() && (types.any() || characteristics.any()))
                    continue;
                // The range is checked before test(), which throws for a bit outside the set. One
                // matching type is enough, as a preset has a single type.
                if (!anyType && !(preset.type >= 0 && preset.type < kTypeCount && types.test(preset.type)))
                    continue;
                // All wanted bits must be present: wanted 1010 against a preset's 1110 leaves 1010
                // and passes, while 0110 leaves 0010 and fails.
                if ((preset.characteristics & characteristics) != characteristics)
                    continue;
                // The searched text is lowered once above and the name one character at a time
                // here, so "Bass" is found by "AS". The match may start anywhere in the name.
                if (!lowerText.empty() &&
                    std::search(preset.name.begin(), preset.name.end(), lowerText.begin(), lowerText.end(),
                                [](char a, char b) { return Lower(a) == b; }) == preset.name.end())
                    continue;
                found.push_back({project, bank, slot});
            }
        }
    }
    return found;
}

void IPresetTree::AddListener(IListener* listener)
{
    if (listener != nullptr)
        mListeners.insert(listener);
}

void IPresetTree::RemoveListener(IListener* listener)
{
    mListeners.erase(listener);
}

// Repeats the notice for an unchanged selection, which SetCurrentSelection would swallow. Nothing
// is sent while the selection is not valid.
void IPresetTree::AnnounceSelection()
{
    if (IsValidProjectIndex(mSelection.project) && IsValidSlot(mSelection.bank) && IsValidSlot(mSelection.slot))
        NotifySelectionChanged();
}

// The first failure wins: later texts are dropped until mFailure is empty again. The step closest
// to the fault can thus give its precise account before an outer handler adds a general one. An
// empty text leaves everything as it was.
void IPresetTree::SetFailure(const std::string& text, bool log)
{
    if (!mFailure.empty() || text.empty())
        return;
    mFailure = text;
    if (log)
        CSingleton<CLog>::GetInstance()->LogWarning("preset", mFailureLogged, text);
}

// Reads the file once more just to learn the reason. If that read succeeds, or fails without a
// reason, the text falls back to "cannot be read".
std::string IPresetTree::UnreadableFileText(const fs::path& file)
{
    Preset read;
    std::string why;
    if (ReadPreset(file, read, &why) || why.empty())
        why = "cannot be read";
    return "The computer's preset file \"" + file.string() + "\" " + why + ".";
}

// No fault gives an empty text, which SetFailure ignores.
std::string IPresetTree::TransferFailureText(PresetTransferFault fault, const fs::path& file)
{
    switch (fault)
    {
    case PresetTransferFault::None:
        return {};
    case PresetTransferFault::FileUnreadable:
        return UnreadableFileText(file);
    case PresetTransferFault::FileUnwritable:
        return "The computer's preset file \"" + file.string() + "\" cannot be written.";
    case PresetTransferFault::NotConnected:
        return "The synthesizer is not connected. Is it plugged in and switched on?";
    case PresetTransferFault::NoAnswer:
        return "The synthesizer does not answer. Is it connected and switched on?";
    case PresetTransferFault::SendIncomplete:
        return "The synthesizer did not take the whole preset; its slot keeps what it held.";
    case PresetTransferFault::ReceiveIncomplete:
        return "The preset did not arrive whole from the synthesizer; the computer's file is unchanged.";
    }
    return {};
}

void IPresetTree::NotifySelectionChanged()
{
    // The loop runs over a copy because a listener may add or remove listeners while it is told,
    // which could invalidate an iterator into the live set. One added during the round is told
    // from the next round on.
    const auto listeners = mListeners;
    for (IListener* listener : listeners)
        if (mListeners.count(listener) != 0) // a view may leave while another is told
            listener->OnSelectionChanged(*this);
}

void IPresetTree::NotifyTreeChanged()
{
    const auto listeners = mListeners;
    for (IListener* listener : listeners)
        if (mListeners.count(listener) != 0)
            listener->OnTreeChanged(*this);
}

// Fills in the name and the folder alone; the banks stay empty until LoadProject is called with
// the index of the new last project.
void IPresetTree::AddProject(const fs::path& folder)
{
    Project project;
    project.name = FolderText(folder);
    project.folder = folder;
    mProjects.push_back(std::move(project));
}

// Drops the record and leaves the folder on disk alone. With project 2 selected, removing project
// 0 turns the selection into project 1. No listener is told here, neither of the tree nor of the
// selection.
bool IPresetTree::RemoveProject(int project)
{
    if (!IsValidProjectIndex(project))
        return false;
    mProjects.erase(mProjects.begin() + project);
    // The selection keeps naming the same preset; the removed project's is no selection at all.
    if (mSelection.project == project)
        mSelection = Position{};
    else if (mSelection.project > project)
        --mSelection.project;
    return true;
}

// Banks take their index from the sorted order of the folder names, and exactly kBankCount of them
// must load. The first bank that fails ends the loading; what was read before it stays in the
// record, so false can leave a partly filled project.
bool IPresetTree::LoadProject(const fs::path& folder, int project)
{
    if (!IsValidProjectIndex(project))
        return false;
    mProjects[static_cast<std::size_t>(project)].name = FolderText(folder);
    mProjects[static_cast<std::size_t>(project)].folder = folder;
    int bank = 0;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        if (IsHidden(name))
            continue;
        std::error_code error;
        const fs::path entry = folder / name;
        if (!fs::is_directory(entry, error))
            continue; // a stray file is no bank; a stray folder is one too many
        if (!LoadBank(entry, project, bank))
            return false;
        ++bank;
    }
    return bank == kBankCount;
}

// Presets and sequences are counted apart, and the slot is the file's place among those of its own
// extension, not the number in its name: if "04-Lead.ovp" sorts first of the presets, it fills
// slot 0. A file too many is refused by the range check but still counted, so the final comparison
// fails.
bool IPresetTree::LoadBank(const fs::path& folder, int project, int bank)
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank))
        return false;
    Bank& record = mProjects[static_cast<std::size_t>(project)].banks[static_cast<std::size_t>(bank)];
    record.name = Rest(FolderText(folder));
    record.folder = folder;
    int presets = 0;
    int sequences = 0;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        if (IsHidden(name))
            continue;
        std::error_code error;
        const fs::path entry = folder / name;
        if (!fs::is_regular_file(entry, error))
            continue;
        const fs::path extension = entry.extension();
        if (extension == ".ovp")
        {
            LoadPreset(project, bank, presets, entry); // a record that cannot be filled still holds its slot
            ++presets;
        }
        else if (extension == ".ovs")
        {
            LoadSequence(project, bank, sequences, entry);
            ++sequences;
        }
    }
    return presets == kSlotCount && sequences == kSlotCount;
}

bool IPresetTree::LoadPreset(int project, int bank, int slot, const fs::path& file)
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank) || !IsValidSlot(slot))
        return false;
    Preset& preset = mProjects[static_cast<std::size_t>(project)]
                         .banks[static_cast<std::size_t>(bank)]
                         .presets[static_cast<std::size_t>(slot)];
    // The name and path are set before the content is read, so the record already names its file
    // when RefreshPreset reports false.
    preset.name = Rest(StemText(file));
    preset.path = file;
    return RefreshPreset(project, bank, slot);
}

bool IPresetTree::LoadSequence(int project, int bank, int slot, const fs::path& file)
{
    if (!IsValidProjectIndex(project) || !IsValidSlot(bank) || !IsValidSlot(slot))
        return false;
    mProjects[static_cast<std::size_t>(project)]
        .banks[static_cast<std::size_t>(bank)]
        .sequences[static_cast<std::size_t>(slot)] = file;
    return true;
}

// The check before files are changed. It fails closed: an empty root or a path that cannot be
// resolved counts as outside, and so does the root itself. Links are followed first, so a link
// within the tree that leads elsewhere is outside too.
bool IPresetTree::IsInsideRoot(const fs::path& path) const
{
    if (mRoot.empty())
        return false;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(mRoot, error);
    if (error)
        return false;
    const fs::path target = fs::weakly_canonical(path, error);
    return !error && Contains(root, target);
}

IPresetTree::Blocked IPresetTree::FindBlocked(const fs::path& path)
{
    const auto blocked = [](const fs::path& folder) {
        return Blocked{folder, nrv::platform::FolderChangeError(folder.string())};
    };
    // Renaming or removing an entry changes the folder that holds it, so that folder is asked
    // first. For a plain file this is the whole test; for a folder, it and the folders below it
    // are asked as well, since emptying them changes each one. An empty result means that no
    // obstacle was found.
    Blocked found = blocked(Clean(path).parent_path());
    if (found.error || !fs::is_directory(fs::symlink_status(path)))
        return found;
    found = blocked(path);
    if (found.error)
        return found;
    for (const std::string& name : nrv::platform::ListDirectorySorted(path.string()))
    {
        std::error_code error;
        // The entry's own status is used, so a link to a folder is not entered; RemoveAll treats
        // links the same way.
        if (!fs::is_directory(fs::symlink_status(path / name, error)))
            continue;
        found = FindBlocked(path / name);
        if (found.error)
            return found;
    }
    return {};
}

// Contents go before their folder. The count is kept by reference so that it survives an
// exception: with two files in a bank, 0 means that the first removal failed and all is still
// there, 1 that one file is already gone.
void IPresetTree::RemoveAll(const fs::path& path, std::uintmax_t& removed)
{
    if (fs::is_directory(fs::symlink_status(path)))
        for (const std::string& name : nrv::platform::ListDirectorySorted(path.string()))
            RemoveAll(path / name, removed);
    Remove(path);
    ++removed;
}

std::string IPresetTree::ReasonOf(const std::exception& error)
{
    // The code's message is the bare reason; what() of a file system error usually adds the paths,
    // which the texts built here already name.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

std::string IPresetTree::ReasonOfCurrent()
{
    try
    {
        // Rethrows the exception being handled in order to find out its type. It may be called
        // only from within a catch block, as a bare throw with no active exception ends the
        // program.
        throw;
    }
    catch (const std::exception& error)
    {
        return ReasonOf(error);
    }
    catch (...)
    {
        return "an unknown error";
    }
}

// The copy is made beside the target under a temporary name and the target is set aside until
// the copy is in, so a failure at any step leaves the target as it was. Throws what fails.
bool IPresetTree::ReplaceWithCopy(const char* operation, const fs::path& target, const fs::path& renamed,
                                  const std::function<void(const fs::path& copy)>& fill)
{
    // Both temporary names lie in the target's own folder, so the later steps are renames within
    // one directory and need no second copying of data.
    const fs::path folder = target.parent_path();
    const fs::path copy = FreshTemporary(folder);
    const fs::path aside = FreshTemporary(folder);
    for (const fs::path& path : {target, renamed, copy, aside})
    {
        if (!IsInsideRoot(path))
        {
            LogFailure(operation, path, "refused: outside the tree's folder");
            return false;
        }
    }
    const std::string subject = std::string("The computer's ") +
                                (fs::is_directory(fs::symlink_status(target)) ? "bank folder \"" : "preset file \"") +
                                target.string() + "\"";
    // The old entry goes once the copy is in: where it could not, nothing is begun.
    const Blocked blocked = FindBlocked(target);
    if (blocked.error)
    {
        LogFailure(operation, blocked.folder, "refused: " + blocked.error.message());
        SetFailure(subject +
                   (blocked.folder == target ? "" : " cannot be replaced: \"" + blocked.folder.string() + "\"") +
                   " cannot be changed (" + blocked.error.message() + "); nothing was changed.");
        return false;
    }
    // Called while the error is handled: says why, and that nothing changed.
    const auto failed = [&]
    { SetFailure(subject + " cannot be replaced (" + ReasonOfCurrent() + "); nothing was changed."); };
    // Neither the new entry nor the old one is in its place: where each of them is.
    const auto stranded = [&](const std::string& reason, const std::string& stuck, const fs::path& copied)
    {
        SetFailure(subject + " cannot be replaced (" + reason + ") nor put back (" + stuck + "): its files are in \"" +
                   aside.string() + "\", the new ones in \"" + copied.string() + "\".");
    };
    try
    {
        // The new entry is completed before the old one is touched, and setting the old one aside
        // comes last. If either step throws, the target is still in its place and only the
        // unfinished copy has to go.
        fill(copy);
        Rename(target, aside);
    }
    catch (...)
    {
        RemoveQuietly(copy);
        failed();
        throw;
    }
    // The copy goes only once the old entry is back in its place; where the old entry cannot come
    // back, the failure says where it is.
    try
    {
        Rename(copy, renamed);
    }
    catch (...)
    {
        const std::string reason = ReasonOfCurrent();
        const std::string stuck = RenameBack(operation, aside, target);
        if (!stuck.empty())
        {
            stranded(reason, stuck, copy);
            // The error caught within RenameBack is finished with by now, so this rethrows the one
            // that stopped the copy from taking its place.
            throw;
        }
        RemoveQuietly(copy);
        failed();
        throw;
    }
    std::uintmax_t removed = 0;
    try
    {
        RemoveAll(aside, removed);
    }
    catch (...)
    {
        // The count decides whether the step can be taken back. Once a part of the old entry is
        // gone it can no longer be restored whole, so the new entry stays and the text names the
        // folder with the remains.
        if (removed == 0)
        {
            // Nothing of the old entry is gone: both go back to where they were.
            const std::string reason = ReasonOfCurrent();
            // The new entry must leave its place first: where source and target share the name
            // after the prefix, renamed equals target, and the old entry could not return while
            // the new one is there.
            const fs::path back = FreshTemporary(folder);
            std::string stuck = RenameBack(operation, renamed, back);
            if (stuck.empty())
            {
                stuck = RenameBack(operation, aside, target);
                if (stuck.empty())
                {
                    RemoveQuietly(back);
                    failed();
                    throw;
                }
                // The new entry keeps the place, so the project stays whole.
                if (!RenameBack(operation, back, renamed).empty())
                {
                    stranded(reason, stuck, back);
                    throw;
                }
            }
            // Reached when the new entry could not be moved away, or was moved and put back after
            // the old one failed to return. Either way the new entry holds the place and the old
            // one sits under its temporary name.
            LogFailure(operation, aside, "left behind: " + reason);
            SetFailure(subject + " was replaced, but its old files could not be removed (" + reason +
                       ") nor put back (" + stuck + "): they are in \"" + aside.string() + "\".");
            throw;
        }
        LogFailure(operation, aside, "left behind: " + ReasonOfCurrent());
        SetFailure(subject + " was replaced, but its old files could not all be removed (" + ReasonOfCurrent() +
                   "): the rest of them are in \"" + aside.string() + "\".");
        throw;
    }
    return true;
}

void IPresetTree::CopyEntryFile(const fs::path& from, const fs::path& to)
{
    CopyFile(from, to);
}

void IPresetTree::WriteTextFile(const fs::path& path, const std::string& text)
{
    // errno is cleared so that an older error is not reported for this write, and EIO stands in
    // when the stream fails without setting one. Closing before the test flushes the buffer, so an
    // error that shows up only then is seen too.
    errno = 0;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    if (!stream)
        throw fs::filesystem_error("write", path, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

// Replaces an existing preset file; a target that is missing or no regular file gives false
// without a log entry. False can also come after the new file is in place, when the old one could
// not be fully cleared away; the failure text then tells so.
bool IPresetTree::CopyPresetFile(const fs::path& sourcePath, const fs::path& targetPath)
{
    static const char* const kOperation = "copy preset file";
    const fs::path source = Clean(sourcePath);
    const fs::path target = Clean(targetPath);
    try
    {
        if (!fs::is_regular_file(source) || !fs::is_regular_file(target))
            return false;
        // Compares the files themselves, so two spellings of one path are recognized as the same.
        if (fs::equivalent(source, target))
        {
            LogFailure(kOperation, target, "refused: it is the source");
            return false;
        }
        const fs::path folder = target.parent_path();
        // The target keeps its position and takes the source's name: "05-Lead.ovp" copied over
        // "02-Bass.ovp" becomes "02-Lead.ovp".
        const fs::path renamed = folder / (Prefix(StemText(target)) + Rest(StemText(source)) + ".ovp");
        // A rename onto an existing file can replace it silently, so a name held by a third file
        // is refused before anything starts.
        if (renamed != target && Exists(renamed))
        {
            LogFailure(kOperation, renamed, "refused: another file has that name");
            return false;
        }
        return ReplaceWithCopy(kOperation, target, renamed, [&](const fs::path& copy) { CopyFile(source, copy); });
    }
    catch (const std::exception& error)
    {
        LogFailure(kOperation, target, error.what());
        return false;
    }
}

bool IPresetTree::CopyBankFolder(const fs::path& sourcePath, const fs::path& targetPath)
{
    static const char* const kOperation = "copy bank folder";
    const fs::path source = Clean(sourcePath);
    const fs::path target = Clean(targetPath);
    try
    {
        if (!fs::is_directory(source) || !fs::is_directory(target))
            return false;
        // A bank within the other one is refused as well, because setting the target aside would
        // move the source along with it or out from under the copy.
        if (fs::equivalent(source, target) || Nested(source, target))
        {
            LogFailure(kOperation, target, "refused: it is or holds the source");
            return false;
        }
        const fs::path folder = target.parent_path();
        const fs::path renamed = folder / (Prefix(FolderText(target)) + Rest(FolderText(source)));
        if (renamed != target && Exists(renamed))
        {
            LogFailure(kOperation, renamed, "refused: another entry has that name");
            return false;
        }
        return ReplaceWithCopy(kOperation, target, renamed,
                               [&](const fs::path& copy)
                               {
                                   // The folder is built anew, so nothing of the old bank mixes
                                   // with the copy. Visible preset and sequence files are taken
                                   // over under their full names, which keeps their order; other
                                   // entries of the source are left out.
                                   fs::create_directory(copy);
                                   for (const std::string& name : nrv::platform::ListDirectorySorted(source.string()))
                                   {
                                       const fs::path entry = source / name;
                                       const fs::path extension = entry.extension();
                                       if (!IsHidden(name) && fs::is_regular_file(entry) &&
                                           (extension == ".ovp" || extension == ".ovs"))
                                           CopyFile(entry, copy / name);
                                   }
                               });
    }
    catch (const std::exception& error)
    {
        LogFailure(kOperation, target, error.what());
        return false;
    }
}

bool IPresetTree::SwapPresetFiles(const fs::path& a, const fs::path& b, fs::path* newA, fs::path* newB)
{
    return SwapEntries("swap preset files", a, b, ".ovp", newA, newB);
}

bool IPresetTree::SwapBankFolders(const fs::path& a, const fs::path& b, fs::path* newA, fs::path* newB)
{
    return SwapEntries("swap bank folders", a, b, "", newA, newB);
}

bool IPresetTree::SwapEntries(const char* operation, const fs::path& aPath, const fs::path& bPath,
                              const std::string& extension, fs::path* newA, fs::path* newB)
{
    // The empty extension is the mark for folders. It selects the kind of entry expected, whether
    // a dot in the name is kept, and the wording of the failure.
    const bool folders = extension.empty();
    const fs::path a = Clean(aPath);
    const fs::path b = Clean(bPath);
    try
    {
        const auto expected = [folders](const fs::path& path)
        { return folders ? fs::is_directory(path) : fs::is_regular_file(path); };
        if (!expected(a) || !expected(b))
            return false;
        if (fs::equivalent(a, b) || (folders && Nested(a, b)))
        {
            LogFailure(operation, b, "refused: the same entry");
            return false;
        }
        const auto name = [folders](const fs::path& path) { return folders ? FolderText(path) : StemText(path); };
        // The prefixes stay with the places and the names travel: "01-Kick.ovp" and "04-Snare.ovp"
        // become "04-Kick.ovp" in the second one's folder and "01-Snare.ovp" in the first one's.
        const fs::path renamedA = b.parent_path() / (Prefix(name(b)) + Rest(name(a)) + extension);
        const fs::path renamedB = a.parent_path() / (Prefix(name(a)) + Rest(name(b)) + extension);
        // A name held by one of the two entries is allowed. With "01-X" and "04-X" in one folder,
        // the new path of the first is the present path of the second.
        const auto isFree = [&](const fs::path& path)
        { return !Exists(path) || fs::equivalent(path, a) || fs::equivalent(path, b); };
        if (!isFree(renamedA) || !isFree(renamedB))
        {
            LogFailure(operation, isFree(renamedA) ? renamedB : renamedA, "refused: another entry has that name");
            return false;
        }
        const fs::path parked = FreshTemporary(b.parent_path());
        for (const fs::path& path : {a, b, renamedA, renamedB, parked})
        {
            if (!IsInsideRoot(path))
            {
                LogFailure(operation, path, "refused: outside the tree's folder");
                return false;
            }
        }
        // The second entry is parked first, since the first may need exactly its path. Three
        // renames make the swap, and each of the later two has its own way back.
        Rename(b, parked);
        try
        {
            Rename(a, renamedA);
        }
        catch (...)
        {
            RenameBack(operation, parked, b);
            throw;
        }
        try
        {
            Rename(parked, renamedB);
        }
        catch (...)
        {
            // The order matters: the first entry may be sitting on the second one's old path, so
            // it has to go home before the parked one can return.
            RenameBack(operation, renamedA, a);
            RenameBack(operation, parked, b);
            throw;
        }
        // The new paths are handed out only when both pointers are given; newA is where the first
        // entry now lies, in the second one's place.
        if (newA != nullptr && newB != nullptr)
        {
            *newA = renamedA;
            *newB = renamedB;
        }
        return true;
    }
    catch (const std::exception& error)
    {
        LogFailure(operation, a, error.what());
        SetFailure(std::string("The computer's ") + (folders ? "bank folders \"" : "preset files \"") + a.string() +
                   "\" and \"" + b.string() + "\" cannot be swapped (" + ReasonOf(error) + ").");
        return false;
    }
}

bool IPresetTree::MovePresetFile(std::vector<fs::path>& paths, int from, int to)
{
    return MoveEntry("move preset file", paths, from, to, false);
}

bool IPresetTree::MoveBankFolder(std::vector<fs::path>& paths, int from, int to)
{
    return MoveEntry("move bank folder", paths, from, to, true);
}

bool IPresetTree::MoveEntry(const char* operation, std::vector<fs::path>& paths, int from, int to, bool folders)
{
    const int count = static_cast<int>(paths.size());
    // The destination is a gap between entries, not an entry, so it may equal the count, which
    // means the end of the list; the source must name an existing entry.
    if (from < 0 || from >= count || to < 0 || to > count)
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, operation, " : position out of range");
        return false;
    }
    const auto swap = [&](int left, int right)
    {
        fs::path renamedLeft;
        fs::path renamedRight;
        const bool done = folders ? SwapBankFolders(paths[left], paths[right], &renamedLeft, &renamedRight)
                                  : SwapPresetFiles(paths[left], paths[right], &renamedLeft, &renamedRight);
        if (done)
        {
            // The moved entry is now on the right under the right one's prefix. The paths are
            // updated after each swap because the next step starts from them: "01-A", "02-B"
            // become "01-B", "02-A".
            paths[right] = renamedLeft;
            paths[left] = renamedRight;
        }
        return done;
    };
    // The neighbours swapped so far, swapped back when a later step fails: a move is whole or none.
    std::vector<int> swapped;
    const auto step = [&](int left)
    {
        if (!swap(left, left + 1))
            return false;
        swapped.push_back(left);
        return true;
    };
    bool moved = true;
    // Moving entry 0 of A B C D to gap 3 swaps 0 with 1 and 1 with 2, giving B C A D. Moving entry
    // 3 to gap 1 swaps 2 with 3 and 1 with 2, giving A D B C. A gap right beside the entry needs
    // no swap and counts as success.
    if (from < to)
    {
        for (int i = from; moved && i < to - 1; ++i)
            moved = step(i);
    }
    else
    {
        for (int i = from; moved && i > to; --i)
            moved = step(i - 1);
    }
    // Swapping the same two places again reverses a step, so the finished steps are undone from
    // the last to the first. After a complete move the loop does not run.
    for (auto it = swapped.rbegin(); !moved && it != swapped.rend(); ++it)
        if (!swap(*it, *it + 1))
            break; // the tree's reload shows where the entries are now
    return moved;
}
} // namespace Velmora::TorvikRodaru
