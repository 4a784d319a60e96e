#include "app/librarian/ComputerPresetTree.h"

#include "app/core/Log.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/synth/MidiManager.h"
#include "platform/Directory.h"
#include "platform/Process.h"
#include "platform/QuitSignal.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "ziptool/ArchiveModule.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Velmora::TorvikRodaru
{
namespace fs = std::filesystem;

namespace
{
CLog* ComputerPresetTreeLog()
{
    return CSingleton<CLog>::GetInstance();
}

MidiManager* ComputerPresetTreeLinkOf(const IPresetTree& tree)
{
    return tree.GetOwner() != nullptr ? tree.GetOwner()->GetMidiManager() : nullptr;
}

// A name as a log line may show it: control bytes (NUL and BEL included) become "\xNN".
std::string PrintableLogText(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
        else
            shown += c;
    }
    return shown;
}

// Runs `body`; a file-system or library error is logged and turned into `failed`.
template <typename Result, typename Body> Result Guarded(const char* operation, Result failed, Body&& body)
{
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        ComputerPresetTreeLog()->LogError("preset", operation, " failed: ", PrintableLogText(error.what()));
    }
    catch (...)
    {
        ComputerPresetTreeLog()->LogError("preset", operation, " failed");
    }
    return failed;
}

// What a drop is told when the file system refused a change the log describes.
const char* const kFilesUnchangedText = "The computer's files could not be changed; the log says why.";

bool IsHiddenName(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

// The synthesizer's mirror keeps the name "Reserved"; a folder of that stem is never a project.
bool IsMirrorName(const std::string& name)
{
    return fs::path(name).stem() == "Reserved";
}

// The digits after the last underscore that digits follow ("my_2b": "2"); empty when there is none.
std::string LastNumber(const std::string& name)
{
    for (std::size_t at = name.size(); at-- > 0;)
    {
        if (name[at] != '_' || at + 1 >= name.size() || !std::isdigit(static_cast<unsigned char>(name[at + 1])))
            continue;
        std::size_t end = at + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        return name.substr(at + 1, end - at - 1);
    }
    return {};
}
// The position numbers "01" to "16" that no name of `names` starts with (followed by "-").
std::vector<std::string> MissingNumbers(const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    for (int index = 0; index < IPresetTree::kSlotCount; ++index)
    {
        const std::string prefix = IPresetTree::MakePrefixedName("", index);
        if (std::none_of(names.begin(), names.end(),
                         [&prefix](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; }))
            missing.push_back(prefix.substr(0, 2));
    }
    return missing;
}

// "<what> 05 is missing in <where>", "<what>s 05, 07 are missing in <where>", or, when the names do
// not tell which, "<where> holds 15 <what>s, not 16".
std::string CountFault(const std::vector<std::string>& names, const std::string& what, const std::string& where)
{
    const std::vector<std::string> missing = MissingNumbers(names);
    if (names.size() < static_cast<std::size_t>(IPresetTree::kSlotCount) && !missing.empty() &&
        missing.size() == IPresetTree::kSlotCount - names.size())
    {
        std::string numbers;
        for (const std::string& number : missing)
            numbers += (numbers.empty() ? "" : ", ") + number;
        return what + (missing.size() == 1 ? " " : "s ") + numbers + (missing.size() == 1 ? " is" : " are") +
               " missing in " + where;
    }
    return where + " holds " + std::to_string(names.size()) + " " + what + "s, not " +
           std::to_string(IPresetTree::kSlotCount);
}

// Why a project folder does not load, as the load counts its entries: hidden ones are skipped,
// a project takes its folders, a bank its ".ovp" and ".ovs" files.
std::string WhyProjectDoesNotLoad(const fs::path& folder)
{
    std::vector<std::string> banks;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
        if (!IsHiddenName(name) && fs::is_directory(folder / name))
            banks.push_back(name);
    if (banks.size() != static_cast<std::size_t>(IPresetTree::kBankCount))
        return CountFault(banks, "bank folder", "\"" + folder.string() + "\"");
    for (const std::string& bank : banks)
    {
        std::vector<std::string> presets;
        std::vector<std::string> sequences;
        for (const std::string& name : nrv::platform::ListDirectorySorted((folder / bank).string()))
        {
            const fs::path path = folder / bank / name;
            const bool named = path.extension() == ".ovp" || path.extension() == ".ovs";
            if (IsHiddenName(name) || !named)
                continue;
            // There, but nothing the load reads: a pipe, a device, a folder, a link to nothing.
            if (!fs::is_regular_file(path))
                return std::string(path.extension() == ".ovp" ? "preset" : "sequence") + " file \"" + path.string() +
                       "\" is not a regular file";
            if (path.extension() == ".ovp")
                presets.push_back(name);
            else if (path.extension() == ".ovs")
                sequences.push_back(name);
        }
        const std::string where = "bank folder \"" + (folder / bank).string() + "\"";
        if (presets.size() != static_cast<std::size_t>(IPresetTree::kSlotCount))
            return CountFault(presets, "preset file", where);
        if (sequences.size() != static_cast<std::size_t>(IPresetTree::kSlotCount))
            return CountFault(sequences, "sequence file", where);
    }
    return "its files changed while it was read";
}

constexpr const char* kImportWorkStem = "nrvimport";

// An import's work folder (as HiddenFresh names it) left by a run that was ended in the import:
// removed (or said why not), and true. Another running instance's stays, and so does anything
// else.
bool RemoveEndedImportWork(const fs::path& entry)
{
    const std::string name = entry.filename().string();
    const std::string prefix = std::string(".") + kImportWorkStem + "-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t dash = name.find('-', prefix.size());
    const std::string pid = name.substr(prefix.size(), dash == std::string::npos ? 0 : dash - prefix.size());
    const std::string count = dash == std::string::npos ? std::string() : name.substr(dash + 1);
    const auto digits = [](const std::string& text)
    { return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), ::isdigit); };
    std::error_code error;
    if (!digits(pid) || !digits(count) || !fs::is_directory(fs::symlink_status(entry, error)) ||
        !nrv::platform::ProcessHasEnded(std::stoll(pid)))
        return false;
    fs::remove_all(entry, error);
    if (error)
        ComputerPresetTreeLog()->LogWarning("preset", "Could not remove the work folder of an import an ended run left, ",
                                            PrintableLogText(entry.string()), ": ", PrintableLogText(error.message()));
    else
        ComputerPresetTreeLog()->LogNotice("preset", "Removed the work folder of an import an ended run left: ",
                                           PrintableLogText(entry.string()));
    return true;
}
} // namespace

ComputerPresetTree::ComputerPresetTree(TorvikRodaruController* owner)
    : IPresetTree(owner, kComputerKind)
{
}

bool ComputerPresetTree::IsLegalName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name == "." || name == ".." || name[0] == '.')
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string ComputerPresetTree::RefusedEntryNameText(const std::string& name, const std::string& archive)
{
    return IsLegalName(name) ? std::string() : "\"" + name + "\" cannot name an entry of " + archive + ".";
}

std::string ComputerPresetTree::PresetNameFault(const std::string& name)
{
    if (!nrv::text::IsValidUtf8(name))
        return "is not UTF-8 text";
    if (name.find('\0') == std::string::npos && nrv::text::TextFromBytes(name).trim().isEmpty())
        return "is blank";
    return IsLegalName(name) ? std::string() : "cannot name an entry of an archive";
}

bool ComputerPresetTree::IsValidPosition(int project, int bank, int slot) const
{
    return IsValidProjectIndex(project) && IsValidSlot(bank) && IsValidSlot(slot);
}

std::vector<fs::path> ComputerPresetTree::BankFiles(int project, int bank) const
{
    std::vector<fs::path> files;
    for (const Preset& preset : GetBank(project, bank).presets)
        if (!preset.path.empty())
            files.push_back(preset.path);
    return files;
}

std::vector<fs::path> ComputerPresetTree::ProjectFiles(int project) const
{
    std::vector<fs::path> files;
    for (int bank = 0; IsValidProjectIndex(project) && bank < kBankCount; ++bank)
        for (const fs::path& file : BankFiles(project, bank))
            files.push_back(file);
    return files;
}

void ComputerPresetTree::MarkNotRead(fs::path file, const std::string& why)
{
    for (Project& project : mProjects)
        for (Bank& bank : project.banks)
            for (Preset& preset : bank.presets)
                if (preset.path == file)
                {
                    // Nothing of what the record held before stands for the file now.
                    preset = Preset{};
                    preset.path = file;
                    preset.name = NameAfterPrefix(file.stem().string());
                    preset.unreadable = why;
                }
    const std::string line = "\"" + file.string() + "\" " + why;
    if (std::find(mNotRead.begin(), mNotRead.end(), line) == mNotRead.end())
        mNotRead.push_back(line);
}

bool ComputerPresetTree::AllReadable(const std::vector<fs::path>& files)
{
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> lines;
    for (const fs::path& file : files)
    {
        const std::string why = WhyNotReadable(file);
        if (why.empty())
            continue;
        MarkNotRead(file, why);
        lines.push_back("\"" + file.string() + "\" " + why);
    }
    if (lines.empty())
        return true;
    ComputerPresetTreeLog()->LogError("preset", "Refused: ", lines.size(), " preset file(s) cannot be read");
    if (lines.size() == 1)
    {
        SetFailure("The computer's preset file " + lines.front() + ": it cannot be read, and was left as it is.");
        return false;
    }
    std::string text = "These computer's preset files cannot be read, and were left as they are: ";
    for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i)
        text += (i == 0 ? "" : "; ") + lines[i];
    if (lines.size() > kNamed)
        text += "; and " + std::to_string(lines.size() - kNamed) + " more";
    SetFailure(text + ".");
    return false;
}

void ComputerPresetTree::Load(const std::string& root)
{
    Projects().clear();
    mNotLoaded.clear();
    mNamesRefused.clear();
    mNotRead.clear();
    const fs::path folder = root.empty() ? DefaultRoot() : fs::path(root);
    SetRoot(folder);
    if (folder.empty())
    {
        ComputerPresetTreeLog()->LogError("preset", "No folder for the computer presets");
        return;
    }
    Guarded("load presets", false,
            [&]
            {
                if (!fs::is_directory(folder))
                    fs::create_directories(folder);
                for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
                {
                    const fs::path entry = folder / name;
                    if (RemoveEndedImportWork(entry))
                        continue;
                    // The device's mirror and hidden working folders are no projects.
                    if (IsHiddenName(name) || IsMirrorName(name) || !fs::is_directory(entry))
                        continue;
                    AddProject(entry);
                    if (!LoadProject(entry, GetProjectCount() - 1))
                    {
                        // Its files stay; the user learns where their presets went.
                        RemoveProject(GetProjectCount() - 1);
                        const std::string why = Guarded("describe project", std::string("its files cannot be read"),
                                                        [&] { return WhyProjectDoesNotLoad(entry); });
                        ComputerPresetTreeLog()->LogWarning("preset", "Project \"", PrintableLogText(name),
                                                            "\" not loaded: ", PrintableLogText(why));
                        mNotLoaded.push_back("\"" + name + "\": " + why);
                    }
                }
                return true;
            });
    NotifyTreeChanged();
}

std::string ComputerPresetTree::MakeUniqueProjectName(const std::string& name) const
{
    // A folder that is no loaded project (one that did not load, say) still holds the user's files.
    const auto taken = [this](const std::string& candidate)
    {
        for (const Project& project : mProjects)
            if (project.name == candidate)
                return true;
        std::error_code error;
        return !mRoot.empty() && fs::exists(fs::symlink_status(mRoot / candidate, error));
    };
    std::string unique = name;
    while (taken(unique))
    {
        long number = -1;
        const std::string digits = LastNumber(unique);
        if (!digits.empty())
        {
            // A number too large for an int counts as none.
            if (digits.size() <= 9 || (digits.size() == 10 && digits <= std::to_string(INT_MAX)))
                number = std::stol(digits);
        }
        if (number >= 0 && number < INT_MAX)
            unique = unique.substr(0, unique.rfind('_')) + "_" + std::to_string(number + 1);
        else
            unique += "_2";
    }
    return unique;
}

int ComputerPresetTree::CreateProject(const std::string& requested)
{
    ClearFailure("New project failed: ");
    const std::string base = requested.empty() ? "New project" : requested;
    if (!IsLegalName(base))
    {
        ComputerPresetTreeLog()->LogError("preset", "Refused project name: ", base);
        SetFailure(RefusedEntryNameText(base, "\"" + mRoot.string() + "\""), false);
        return 0;
    }
    const int before = GetProjectCount();
    bool created = false;
    // The project's folder once this call has made it: whatever fails after that takes it away.
    fs::path made;
    std::string name;
    const int index = Guarded(
        "create project", 0,
        [&]
        {
            try
            {
                if (!fs::is_directory(mRoot))
                    throw fs::filesystem_error("create project", mRoot,
                                               std::make_error_code(std::errc::no_such_file_or_directory));
                name = MakeUniqueProjectName(base);
                if (!IsLegalName(name))
                    throw std::runtime_error("no free name for the project \"" + base + "\"");
                const fs::path folder = mRoot / name;
                // Never into a folder that exists: it would be filled over.
                if (!fs::create_directory(folder))
                    throw fs::filesystem_error("create project", folder, std::make_error_code(std::errc::file_exists));
                made = folder;
                for (int m = 0; m < kBankCount; ++m)
                {
                    const std::string bankName = name + "-B" + std::to_string(m + 1);
                    const fs::path bankFolder = folder / MakePrefixedName(bankName, m);
                    fs::create_directory(bankFolder);
                    for (int g = 0; g < kSlotCount; ++g)
                    {
                        const std::string sequence = bankName + "-S" + std::to_string(g + 1);
                        WriteTextFile(bankFolder / (MakePrefixedName(sequence, g) + ".ovs"), sequence + "\n");
                        Preset preset;
                        preset.name = bankName + "-P" + std::to_string(g + 1);
                        const fs::path file = bankFolder / (MakePrefixedName(preset.name, g) + ".ovp");
                        std::string why;
                        if (!SavePreset(file, preset, &why))
                            throw std::runtime_error("\"" + file.string() + "\" cannot be written (" + why + ")");
                    }
                }
                AddProject(folder);
                const int added = GetProjectCount() - 1;
                if (!LoadProject(folder, added))
                    throw std::runtime_error("its files changed while it was read");
                mSelection = Position{added, 0, 0};
                created = true;
                return added;
            }
            catch (const fs::filesystem_error& error)
            {
                SetFailure("The project \"" + (name.empty() ? base : name) + "\" cannot be made: \"" +
                           error.path1().string() + "\" cannot be written (" + ReasonOf(error) + ").");
                throw;
            }
            catch (const std::exception& error)
            {
                SetFailure("The project \"" + (name.empty() ? base : name) + "\" cannot be made in \"" +
                           mRoot.string() + "\": " + error.what() + ".");
                throw;
            }
        });
    // A failure leaves the list and the projects' folder as they were.
    if (!created && GetProjectCount() > before)
        RemoveProject(before);
    if (!created && !made.empty())
    {
        std::error_code error;
        fs::remove_all(made, error);
        if (error)
            SetFailure("Part of it is left in \"" + made.string() + "\" (" + error.message() + ").");
    }
    if (created)
        NotifyTreeChanged();
    return created ? index : 0;
}

void ComputerPresetTree::ReloadBanks(const std::vector<std::pair<int, int>>& banks)
{
    std::set<int> failed;
    std::set<std::pair<int, int>> done;
    for (const auto& [project, bank] : banks)
    {
        if (!done.insert({project, bank}).second || !IsValidProjectIndex(project) || !IsValidSlot(bank))
            continue;
        if (!LoadBank(GetBank(project, bank).folder, project, bank))
            failed.insert(project);
    }
    for (auto it = failed.rbegin(); it != failed.rend(); ++it)
        RemoveProject(*it);
}

bool ComputerPresetTree::ReloadingAfter(int project, bool always, const std::function<bool()>& change)
{
    bool done = false;
    try
    {
        done = change();
    }
    catch (...)
    {
        ReloadProjects({project});
        throw;
    }
    if (always || !done)
        ReloadProjects({project});
    return done;
}

void ComputerPresetTree::ReloadProjects(std::vector<int> projects)
{
    std::sort(projects.begin(), projects.end());
    projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
    std::set<int> failed;
    for (int project : projects)
        if (IsValidProjectIndex(project) && !LoadProject(mProjects[static_cast<std::size_t>(project)].folder, project))
            failed.insert(project);
    for (auto it = failed.rbegin(); it != failed.rend(); ++it)
        RemoveProject(*it);
}

bool ComputerPresetTree::CopyPreset(int sourceKind, IPresetTree& source, int sp, int sb, int ss, int tp, int tb, int ts,
                                    bool swap)
{
    ClearFailure();
    const bool done =
        Guarded("copy preset", false,
                [&]
                {
                    if (!IsValidPosition(tp, tb, ts))
                        return false;
                    const fs::path target = GetPreset(tp, tb, ts).path;
                    if (sourceKind == kComputerKind)
                    {
                        if (&source != this || !IsValidPosition(sp, sb, ss))
                            return false;
                        const fs::path from = GetPreset(sp, sb, ss).path;
                        for (const fs::path& file : {from, target})
                            if (!fs::is_regular_file(fs::symlink_status(file)))
                                SetFailure(UnreadableFileText(file));
                        // A swap carries both files along whole; a copy takes one's contents over
                        // the other.
                        if (!swap && !AllReadable({from, target}))
                            return false;
                        const bool done = swap ? SwapPresetFiles(from, target) : CopyPresetFile(from, target);
                        std::vector<std::pair<int, int>> reload{{tp, tb}};
                        if (swap && (sp != tp || sb != tb))
                            reload.emplace_back(sp, sb);
                        ReloadBanks(reload);
                        return done;
                    }
                    if (sourceKind == kDeviceKind)
                    {
                        MidiManager* link = ComputerPresetTreeLinkOf(*this);
                        if (link == nullptr)
                            SetFailure(TransferFailureText(PresetTransferFault::NotConnected, {}));
                        if (link == nullptr || !IsValidSlot(sb) || !IsValidSlot(ss) || !AllReadable({target}))
                            return false;
                        // The target keeps its file name; the link writes only a complete preset.
                        PresetTransferFault fault = PresetTransferFault::None;
                        const bool done = link->SaveDevicePresetToFile(sb, ss, target.string(), &fault);
                        const Blocked blocked =
                            fault == PresetTransferFault::FileUnwritable ? FindBlocked(target) : Blocked{};
                        if (blocked.error)
                            SetFailure("The computer's preset file \"" + target.string() + "\" cannot be written: \"" +
                                       blocked.folder.string() + "\" cannot be changed (" + blocked.error.message() +
                                       ").");
                        if (!done)
                            SetFailure(TransferFailureText(fault, target));
                        ReloadBanks({{tp, tb}});
                        return done;
                    }
                    return false;
                });
    if (!done && sourceKind == kComputerKind)
        SetFailure(kFilesUnchangedText);
    NotifyTreeChanged();
    return done;
}

// The received presets are written into a copy of the bank built aside, which is gone by the time
// the user reads the text.
std::string ComputerPresetTree::BankCopyFailureText(PresetTransferFault fault, const fs::path& bank, int slot)
{
    switch (fault)
    {
    case PresetTransferFault::FileUnwritable:
        return "The computer's bank folder \"" + bank.string() + "\" cannot be written; the bank is unchanged.";
    case PresetTransferFault::ReceiveIncomplete:
        return "Preset " + std::to_string(slot) +
               " did not arrive whole from the synthesizer; the computer's bank is unchanged.";
    default:
        return TransferFailureText(fault, {});
    }
}

bool ComputerPresetTree::CopyBankFromDevice(int sourceBank, int tp, int tb)
{
    MidiManager* link = ComputerPresetTreeLinkOf(*this);
    if (link == nullptr)
        SetFailure(TransferFailureText(PresetTransferFault::NotConnected, {}));
    if (link == nullptr || !IsValidSlot(sourceBank) || !IsValidProjectIndex(tp) || !IsValidSlot(tb) ||
        !AllReadable(BankFiles(tp, tb)))
        return false;
    const Bank bank = GetBank(tp, tb);
    std::set<fs::path> presetFiles;
    for (const Preset& preset : bank.presets)
        presetFiles.insert(preset.path);
    const fs::path renamed =
        bank.folder.parent_path() / MakePrefixedName(MidiManager::GetHardwareBankName(sourceBank), tb);
    if (renamed != bank.folder && fs::exists(fs::symlink_status(renamed)))
    {
        ComputerPresetTreeLog()->LogError("preset", "copy bank refused: ", renamed.string(), " exists");
        SetFailure("The computer's bank folder \"" + renamed.string() + "\" exists already.");
        return false;
    }
    // The new bank is built aside, the sixteen received presets beside the kept files, and takes
    // the old folder's place only whole: a failure on the way leaves the old bank as it was.
    // Whatever the outcome, the tree then shows what is on disk.
    return ReloadingAfter(
        tp, true,
        [&]
        {
            return ReplaceWithCopy(
                "copy bank from the synthesizer", bank.folder, renamed,
                [&](const fs::path& copy)
                {
                    fs::create_directory(copy);
                    for (const std::string& name : nrv::platform::ListDirectorySorted(bank.folder.string()))
                    {
                        const fs::path entry = bank.folder / name;
                        if (!IsHiddenName(name) && presetFiles.count(entry) == 0 &&
                            fs::is_regular_file(fs::symlink_status(entry)))
                            CopyEntryFile(entry, copy / name);
                    }
                    for (int slot = 0; slot < kSlotCount; ++slot)
                    {
                        const fs::path file = copy / bank.presets[static_cast<std::size_t>(slot)].path.filename();
                        PresetTransferFault fault = PresetTransferFault::None;
                        if (!link->SaveDevicePresetToFile(sourceBank, slot, file.string(), &fault))
                        {
                            SetFailure(BankCopyFailureText(fault, bank.folder, slot));
                            throw std::runtime_error("preset " + std::to_string(slot + 1) + " did not arrive");
                        }
                    }
                });
        });
}

bool ComputerPresetTree::CopyBank(int sourceKind, IPresetTree& source, int sp, int sb, int tp, int tb, bool swap)
{
    ClearFailure();
    const bool done = Guarded("copy bank", false,
                              [&]
                              {
                                  if (sourceKind == kDeviceKind)
                                      return CopyBankFromDevice(sb, tp, tb);
                                  if (sourceKind != kComputerKind || &source != this || !IsValidProjectIndex(sp) ||
                                      !IsValidSlot(sb) || !IsValidProjectIndex(tp) || !IsValidSlot(tb))
                                      return false;
                                  const fs::path from = GetBank(sp, sb).folder;
                                  const fs::path target = GetBank(tp, tb).folder;
                                  std::vector<fs::path> files = BankFiles(sp, sb);
                                  for (const fs::path& file : BankFiles(tp, tb))
                                      files.push_back(file);
                                  if (!swap && !AllReadable(files))
                                      return false;
                                  for (const fs::path& folder : {from, target})
                                      if (!fs::is_directory(fs::symlink_status(folder)))
                                          SetFailure("The computer's bank folder \"" + folder.string() +
                                                     "\" is missing.");
                                  const bool done = swap ? SwapBankFolders(from, target) : CopyBankFolder(from, target);
                                  std::vector<int> reload{tp};
                                  if (swap && (sp != tp || sb != tb))
                                      reload.push_back(sp);
                                  ReloadProjects(reload);
                                  return done;
                              });
    if (!done)
        SetFailure(kFilesUnchangedText);
    NotifyTreeChanged();
    return done;
}

bool ComputerPresetTree::MovePreset(int project, int bank, int from, int to)
{
    ClearFailure("Move failed: ");
    const bool done = Guarded("move preset", false,
                              [&]
                              {
                                  if (!IsValidPosition(project, bank, from) || to < 0 || to > kSlotCount)
                                      return false;
                                  std::vector<fs::path> paths;
                                  for (const Preset& preset : GetBank(project, bank).presets)
                                      paths.push_back(preset.path);
                                  const bool moved = MovePresetFile(paths, from, to);
                                  ReloadBanks({{project, bank}});
                                  return moved;
                              });
    if (!done)
        SetFailure(kFilesUnchangedText);
    NotifyTreeChanged();
    return done;
}

bool ComputerPresetTree::MoveBank(int project, int from, int to)
{
    ClearFailure("Move failed: ");
    const bool done = Guarded("move bank", false,
                              [&]
                              {
                                  if (!IsValidProjectIndex(project) || !IsValidSlot(from) || to < 0 ||
                                      to > kBankCount)
                                      return false;
                                  std::vector<fs::path> paths;
                                  for (const Bank& bank : mProjects[static_cast<std::size_t>(project)].banks)
                                      paths.push_back(bank.folder);
                                  const bool moved = MoveBankFolder(paths, from, to);
                                  ReloadProjects({project});
                                  return moved;
                              });
    if (!done)
        SetFailure(kFilesUnchangedText);
    NotifyTreeChanged();
    return done;
}

namespace
{
// "14 bank folders, 224 presets": what the project folder holds as the load counts it.
std::string BanksAndPresets(const fs::path& folder)
{
    int banks = 0;
    int presets = 0;
    for (const std::string& bank : nrv::platform::ListDirectorySorted(folder.string()))
    {
        std::error_code error;
        if (IsHiddenName(bank) || !fs::is_directory(fs::symlink_status(folder / bank, error)))
            continue;
        ++banks;
        for (const std::string& name : nrv::platform::ListDirectorySorted((folder / bank).string()))
            if (!IsHiddenName(name) && fs::path(name).extension() == ".ovp")
                ++presets;
    }
    return std::to_string(banks) + (banks == 1 ? " bank folder, " : " bank folders, ") + std::to_string(presets) +
           (presets == 1 ? " preset" : " presets");
}
} // namespace

bool ComputerPresetTree::DeleteProject(int project)
{
    ClearFailure("Delete failed: ");
    if (!IsValidProjectIndex(project))
        return false;
    const fs::path folder = mProjects[static_cast<std::size_t>(project)].folder;
    const std::string named = "The project \"" + mProjects[static_cast<std::size_t>(project)].name + "\"";
    const bool done = Guarded(
        "delete project", false,
        [&]
        {
            // A folder that could not be emptied would leave the project in
            // part: nothing is removed then.
            const Blocked blocked = FindBlocked(folder);
            if (blocked.error)
            {
                SetFailure(named + " was not deleted: \"" + blocked.folder.string() + "\" cannot be changed (" +
                           blocked.error.message() + "). Nothing was removed.");
                return false;
            }
            const std::string held = BanksAndPresets(folder);
            std::uintmax_t removed = 0;
            try
            {
                RemoveAll(folder, removed);
            }
            catch (const std::exception& error)
            {
                const auto* failing = dynamic_cast<const fs::filesystem_error*>(&error);
                SetFailure(named + " was deleted only in part: " +
                           (failing != nullptr ? "\"" + failing->path1().string() + "\"" : std::string("an entry")) +
                           " cannot be removed (" + ReasonOf(error) + "). It held " + held + "; left in \"" +
                           folder.string() + "\": " + BanksAndPresets(folder) + ".");
                // The lists show what is left: the project while it still loads.
                if (!LoadProject(folder, project))
                    RemoveProject(project);
                return false;
            }
            RemoveProject(project);
            return true;
        });
    if (!done && GetFailure().empty())
        SetFailure(named + " was not deleted; the log says why.");
    NotifyTreeChanged();
    return done;
}

bool ComputerPresetTree::SetPresetAt(const Position& at, const Preset& preset)
{
    ClearFailure("Save failed: ");
    if (!IsValidPosition(at.project, at.bank, at.slot))
        return false;
    Preset& record = mProjects[static_cast<std::size_t>(at.project)]
                         .banks[static_cast<std::size_t>(at.bank)]
                         .presets[static_cast<std::size_t>(at.slot)];
    const fs::path current = record.path;
    // A pipe, a device or a folder put in the preset file's place (a link to one included) is the
    // user's, not a preset: writing would replace it with a file, renaming would carry it along.
    // A missing file is written anew.
    std::error_code kind;
    if (fs::exists(fs::symlink_status(current, kind)) && !fs::is_regular_file(current, kind))
    {
        ComputerPresetTreeLog()->LogError("preset", "update preset refused: ", PrintableLogText(current.string()),
                                          " is not a regular file");
        SetFailure("The computer's preset file \"" + current.string() +
                   "\" is not a regular file; it was left as it is.");
        NotifyTreeChanged();
        return false;
    }
    // A file that does not read is the user's: an edit would put a default in its place. One shown
    // as unreadable that reads now is shown as it is before any edit lands on it.
    if (!AllReadable({current}) || !record.unreadable.empty())
    {
        if (GetFailure().empty())
        {
            RefreshPreset(at.project, at.bank, at.slot);
            const std::string named = "The computer's preset file \"" + current.string() + "\" ";
            SetFailure(record.unreadable.empty()
                           ? named + "has changed since it was shown; it now shows what it holds, and was left as "
                                     "it is."
                           : named + record.unreadable + ": it cannot be read, and was left as it is.");
        }
        NotifyTreeChanged();
        return false;
    }
    const fs::path wanted = preset.path;
    record = preset;
    record.unreadable.clear();
    // The slot keeps its own file unless the rename below succeeds.
    record.path = current;
    fs::path file = current;
    std::string why;
    const bool saved = Guarded("update preset", false,
                               [&]
                               {
                                   // Only a new name in the same bank folder; never over another slot's file.
                                   if (!wanted.empty() && wanted != current && wanted.extension() == ".ovp" &&
                                       wanted.parent_path() == current.parent_path() &&
                                       IsLegalName(wanted.filename().string()) &&
                                       !fs::exists(fs::symlink_status(wanted)))
                                   {
                                       std::error_code error;
                                       fs::rename(current, wanted, error);
                                       if (!error)
                                           file = wanted;
                                       else
                                           ComputerPresetTreeLog()->LogError("preset", "Cannot rename ",
                                                                             current.string(), " : ", error.message());
                                   }
                                   record.path = file;
                                   return SavePreset(file, record, &why);
                               });
    if (!saved)
    {
        // The rename needs no room where the new contents do (a full disk): what the file still
        // holds goes back under its old name.
        const std::string stuck = file != current ? RenameBack("update preset", file, current) : std::string();
        if (stuck.empty())
            file = current;
        const std::string reason = why.empty() ? std::string("the log says why") : why;
        SetFailure("The computer's preset file \"" + file.string() + "\" cannot be written (" + reason +
                   (stuck.empty() ? "); it keeps what it held."
                                  : "); it keeps what it held under this new name, since its old name \"" +
                                        current.filename().string() + "\" could not be given back (" + stuck + ")."));
        // The lists and the panel show what the file holds, not the edit it refused.
        ReloadBanks({{at.project, at.bank}});
    }
    NotifyTreeChanged();
    return saved;
}

bool ComputerPresetTree::RefreshPreset(int project, int bank, int slot)
{
    if (!IsValidPosition(project, bank, slot))
        return false;
    Preset& record = mProjects[static_cast<std::size_t>(project)]
                         .banks[static_cast<std::size_t>(bank)]
                         .presets[static_cast<std::size_t>(slot)];
    std::string why;
    const bool read = Guarded("read preset", false, [&] { return ReadPreset(record.path, record, &why); });
    mFailedReads += read ? 0 : 1;
    // The slot shows the file cannot be read, never a default in its place that an edit would write.
    if (!read)
        MarkNotRead(record.path, why.empty() ? std::string("cannot be read") : why);
    // Judged as it is shown: bytes that are no UTF-8 show replaced, as a name on disk does.
    if (const std::string fault =
            read && !mKeepStoredNames ? PresetNameFault(nrv::text::ValidUtf8(record.name)) : std::string();
        !fault.empty())
    {
        // A name the name box would refuse is no name to show (a megabyte of it stopped the
        // program as it was drawn); the preset keeps its sound and shows its file's name, which is
        // what the file gets when the preset is next saved.
        ComputerPresetTreeLog()->LogWarning("preset", "Preset name refused: ", PrintableLogText(record.path.string()),
                                            " (its stored name of ", record.name.size(), " bytes ", fault, ")");
        const std::string line = "\"" + record.path.string() + "\": its stored name of " +
                                 std::to_string(record.name.size()) + " bytes " + fault;
        if (std::find(mNamesRefused.begin(), mNamesRefused.end(), line) == mNamesRefused.end())
            mNamesRefused.push_back(line);
        record.name = NameAfterPrefix(record.path.stem().string());
    }
    return read;
}

bool ComputerPresetTree::StorePreset(const Preset& preset)
{
    ClearFailure("Save failed: ");
    return AllReadable({preset.path}) &&
           Guarded("store preset", false, [&] { return SavePreset(preset.path, preset); });
}

namespace
{
constexpr std::size_t kMaxEntries = 1000;

// The text from the path's last "." on; the whole path when a separator follows that ".".
std::string ExtensionOf(const fs::path& path)
{
    const std::string text = path.string();
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos)
        return text;
    const std::string extension = text.substr(dot);
    return extension.find_first_of("/\\") == std::string::npos ? extension : text;
}

// A name no entry of `folder` has; hidden, so that no load takes it.
fs::path HiddenFresh(const fs::path& folder, const std::string& stem)
{
    static unsigned long counter = 0;
    for (;;)
    {
        const fs::path candidate = folder / ("." + stem + "-" + std::to_string(nrv::platform::GetCurrentProcessId()) +
                                             "-" + std::to_string(++counter));
        std::error_code error;
        if (!fs::exists(fs::symlink_status(candidate, error)))
            return candidate;
    }
}

void ComputerPresetTreeRemoveQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}


// One entry an export writes: a folder's, or the content of the file `source`.
struct ExportEntry
{
    fs::path source;
    std::string name;
    bool folder = false;
};

// A bank as the tree loads it: its presets and sequences. Anything else the user keeps in the folder
// (a note, a subfolder) is no part of the bank and stays out, as the import refuses it.
void ListBankEntries(const fs::path& folder, const std::string& entry, std::vector<ExportEntry>& into)
{
    into.push_back({folder, entry, true});
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        const fs::path path = folder / name;
        if (!IsHiddenName(name) && (path.extension() == ".ovp" || path.extension() == ".ovs") &&
            fs::is_regular_file(fs::symlink_status(path)))
            into.push_back({path, entry + "/" + name});
    }
}

// A project as the tree loads it: its bank folders; plain files beside them stay out.
void ListProjectEntries(const fs::path& folder, const std::string& entry, std::vector<ExportEntry>& into)
{
    into.push_back({folder, entry, true});
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
        if (!IsHiddenName(name) && fs::is_directory(fs::symlink_status(folder / name)))
            ListBankEntries(folder / name, entry + "/" + name, into);
}

// An entry name of an archive from elsewhere: relative, "/"-separated, no "..", no hidden part.
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    std::string trimmed = name;
    if (trimmed.back() == '/')
        trimmed.pop_back();
    std::size_t start = 0;
    while (start <= trimmed.size())
    {
        const std::size_t end = std::min(trimmed.find('/', start), trimmed.size());
        if (!ComputerPresetTree::IsLegalName(trimmed.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

// A name from an archive as text, in quotes.
std::string QuotedEntryName(const std::string& name)
{
    return "\"" + PrintableLogText(nrv::text::ValidUtf8(name)) + "\"";
}

// Where an export's entry takes its name from, for the user: the folder or file, or for a preset
// alone the preset's own name (and its file).
std::string NamedSourceText(const ExportEntry& entry, bool preset)
{
    const std::string source = QuotedEntryName(entry.source.string());
    if (entry.folder)
        return "the folder " + source;
    return preset ? "the preset " + QuotedEntryName(entry.name) + " of " + source : "the file " + source;
}

// Why the archive's entry `name` cannot come in; empty when it can. Its bytes must be UTF-8 text
// before anything else is read from them. Each of its parts then names something on disk: the top
// one the project, the bank or the preset as it is; one below it a bank folder or a preset or
// sequence file, whose row shows what follows its "03-" (and, for a file, comes before its
// extension). Each such name keeps the name box's rule.
std::string RefusedEntryName(const std::string& name)
{
    if (!nrv::text::IsValidUtf8(name))
        return "the entry " + QuotedEntryName(name) + " is not named in UTF-8 text";
    if (!IsSafeEntryName(name))
        return "unsafe entry name " + QuotedEntryName(name);
    const bool folder = name.back() == '/';
    const std::string trimmed = folder ? name.substr(0, name.size() - 1) : name;
    for (std::size_t start = 0; start <= trimmed.size();)
    {
        const std::size_t end = std::min(trimmed.find('/', start), trimmed.size());
        const std::string part = trimmed.substr(start, end - start);
        const bool file = end == trimmed.size() && !folder;
        const std::string shown =
            start == 0 ? part : IPresetTree::NameAfterPrefix(file ? fs::path(part).stem().string() : part);
        if (const std::string fault = ComputerPresetTree::PresetNameFault(shown); !fault.empty())
            return "the entry " + QuotedEntryName(name) + " is named " + QuotedEntryName(shown) +
                   ", a name no project, bank or preset can have (it " + fault + ")";
        start = end + 1;
    }
    return {};
}

// Why the preset of the archive's `entry` cannot come in: its name breaks the name box's rule.
// Empty when it keeps it.
std::string RefusedImportedName(const std::string& entry, const std::string& presetName)
{
    const std::string fault = ComputerPresetTree::PresetNameFault(presetName);
    return fault.empty() ? fault
                         : "the preset " + QuotedEntryName(entry) + " is named " + QuotedEntryName(presetName) +
                               ", a name no preset can have (it " + fault + ")";
}

// Why the import under way was refused, for the user.
std::string& LastRefusal()
{
    static std::string why;
    return why;
}

// Where a file system failure happened, for the user: the path up to the first hidden part, so the
// folder of the import's own hidden work files is named in their stead.
std::string PlaceOf(const fs::filesystem_error& error)
{
    fs::path shown;
    for (const fs::path& part : error.path2().empty() ? error.path1() : error.path2())
    {
        if (IsHiddenName(part.string()))
            break;
        shown /= part;
    }
    return shown.string();
}

// One line per refused import, saying why.
bool RefuseImport(const fs::path& archive, const std::string& why)
{
    ComputerPresetTreeLog()->LogError("preset", "Import refused: ", PrintableLogText(archive.string()), " (", why, ")");
    LastRefusal() = why;
    return false;
}

// The most an archive of that extension is read to, and unpacks to.
std::size_t ArchiveBound(const std::string& extension)
{
    return extension == ".ovpz"   ? ComputerPresetTree::kPresetArchiveBound
           : extension == ".ovbz" ? ComputerPresetTree::kBankArchiveBound
                                  : ComputerPresetTree::kProjectArchiveBound;
}

std::size_t UnpackedBound(const std::string& extension)
{
    return extension == ".ovpz"   ? ComputerPresetTree::kPresetFilesBound
           : extension == ".ovbz" ? ComputerPresetTree::kBankFilesBound
                                  : ComputerPresetTree::kProjectFilesBound;
}

// The bytes read, as a stream the archive reader may seek in, without a copy of them.
class BytesBuffer final : public std::streambuf
{
public:
    explicit BytesBuffer(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
    {
        const off_type from = way == std::ios_base::beg   ? 0
                              : way == std::ios_base::cur ? gptr() - eback()
                                                          : egptr() - eback();
        return seekpos(pos_type(from + offset), which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        const off_type at = position;
        if ((which & std::ios_base::in) == 0 || at < 0 || at > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + at, egptr());
        return position;
    }
};

// The most one file entry of an archive may hold: a sequence file's bound for a bank's ".ovs", a
// preset file's for the rest (a preset archive's one entry is named after its preset, whatever
// that name ends in).
std::pair<std::size_t, const char*> EntryBound(const std::string& extension, const std::string& name)
{
    if (extension != ".ovpz" && fs::path(name).extension() == ".ovs")
        return {IPresetTree::kSequenceFileBound, "a sequence file"};
    return {Preset::kFileBound, "a preset file"};
}

// Extracts every entry into `into` after checking all names and kinds, and every entry's content
// whole (checksum, declared size), each file within its kind's bound and all within the bound of the
// archive's kind (by its extension); false, logged once, on a refusal. Returns the top-level names.
bool Extract(const fs::path& archive, const std::string& extension, const fs::path& into, std::set<std::string>& top)
{
    nrv::platform::RegularFileRead read = nrv::platform::ReadRegularFile(archive.string(), ArchiveBound(extension));
    if (!read.Ok())
        return RefuseImport(archive, "the file cannot be read: " + read.reason);
    BytesBuffer bytes(read.bytes);
    std::istream in(&bytes);
    const std::size_t bound = UnpackedBound(extension);
    std::unique_ptr<Velmora::zip::Archive::IReader> zip;
    try
    {
        zip = Velmora::zip::Archive::RequireModule().CreateReader(in);
    }
    catch (const std::exception& error)
    {
        // The module may name an entry: its bytes as the other refusals show them.
        return RefuseImport(archive,
                            "not a readable zip archive: " + PrintableLogText(nrv::text::ValidUtf8(error.what())));
    }
    const auto tooMany = [&]
    { return RefuseImport(archive, "more than " + std::to_string(kMaxEntries) + " entries"); };
    if (zip->DirectoryNames().size() > kMaxEntries || zip->Entries().size() > kMaxEntries)
        return tooMany();
    for (const std::string& name : zip->DirectoryNames())
        if (const std::string why = RefusedEntryName(name); !why.empty())
            return RefuseImport(archive, why);
    const auto& entries = zip->Entries();
    if (entries.empty())
        return RefuseImport(archive, "no entries");
    // Every name is checked before anything is written.
    for (const auto& entry : entries)
        if (const std::string why = RefusedEntryName(entry.name); !why.empty())
            return RefuseImport(archive, why);
    // A file's name that another entry needs as a folder: one of the two cannot be made.
    std::set<std::string> files;
    for (const auto& entry : entries)
        if (!entry.isDirectory)
            files.insert(entry.name);
    for (const auto& entry : entries)
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1))
            if (files.count(entry.name.substr(0, slash)) != 0)
                return RefuseImport(archive, "the entry " + QuotedEntryName(entry.name.substr(0, slash)) +
                                                 " is a file, and the entry " + QuotedEntryName(entry.name) +
                                                 " needs a folder of that name");
    // What each entry says it holds is judged before anything is unpacked.
    std::uintmax_t declared = 0;
    for (const auto& entry : entries)
    {
        const auto [most, kind] = EntryBound(extension, entry.name);
        if (!entry.isDirectory && entry.declaredSize > most)
            return RefuseImport(archive, "the entry " + QuotedEntryName(entry.name) + " holds " +
                                             std::to_string(entry.declaredSize) + " bytes, more than " + kind +
                                             " can (" + std::to_string(most) + ")");
        declared += entry.declaredSize;
    }
    const auto tooLarge = [&]
    { return RefuseImport(archive, "it unpacks to more than " + std::to_string(bound) + " bytes"); };
    if (declared > bound)
        return tooLarge();
    const fs::path base = into.lexically_normal();
    std::uintmax_t unpacked = 0;
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        const std::string& name = entries[index].name;
        // Only regular files and folders are made.
        if (entries[index].isLink)
            return RefuseImport(archive, "entry " + QuotedEntryName(name) + " is a symbolic link");
        const fs::path target = (base / name).lexically_normal();
        const std::string relative = target.lexically_relative(base).string();
        if (relative.empty() || relative == "." || relative.rfind("..", 0) == 0)
            return RefuseImport(archive, "unsafe entry name " + QuotedEntryName(name));
        top.insert(name.substr(0, name.find('/')));
        if (entries[index].isDirectory)
        {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        const auto entry = zip->Open(index);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        const auto [most, kind] = EntryBound(extension, name);
        std::uintmax_t written = 0;
        char buffer[16384];
        while (*entry)
        {
            entry->read(buffer, sizeof buffer);
            const std::streamsize got = entry->gcount();
            if (got <= 0)
                break;
            // Counted while writing as well: the headers' sizes are not trusted.
            written += static_cast<std::uintmax_t>(got);
            unpacked += static_cast<std::uintmax_t>(got);
            if (written > most)
                return RefuseImport(archive, "the entry " + QuotedEntryName(name) + " unpacks to more than " + kind +
                                                 " can hold (" + std::to_string(most) + " bytes)");
            if (unpacked > bound)
                return tooLarge();
            out.write(buffer, got);
        }
        // A bad stream is a failed checksum, a damaged stream or a size other than the declared one.
        if (entry->bad() || !entry->eof())
            return RefuseImport(archive, "entry " + QuotedEntryName(name) + " is damaged");
        out.close();
        if (!out)
            return RefuseImport(archive, "entry " + QuotedEntryName(name) + " cannot be written");
    }
    return true;
}

// A bank folder as the tree loads it: 16 presets (that read, when asked), 16 sequences, nothing
// else; otherwise false with the reason in `why`.
bool IsWholeBank(const fs::path& folder, std::string& why, bool readPresets = true)
{
    if (!fs::is_directory(fs::symlink_status(folder)))
    {
        why = QuotedEntryName(folder.filename().string()) + " is not a bank folder";
        return false;
    }
    int presets = 0;
    int sequences = 0;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        const fs::path path = folder / name;
        const std::string shown = QuotedEntryName(folder.filename().string() + "/" + name);
        if (!fs::is_regular_file(fs::symlink_status(path)))
        {
            why = shown + " is not a regular file";
            return false;
        }
        if (path.extension() == ".ovp")
        {
            Preset preset;
            if (readPresets && !ReadPreset(path, preset))
            {
                why = shown + " does not read as a preset";
                return false;
            }
            if (readPresets &&
                !(why = RefusedImportedName(folder.filename().string() + "/" + name, preset.name)).empty())
                return false;
            ++presets;
        }
        else if (path.extension() == ".ovs")
            ++sequences;
        else
        {
            why = shown + " is neither a preset nor a sequence";
            return false;
        }
    }
    if (presets != IPresetTree::kSlotCount || sequences != IPresetTree::kSlotCount)
    {
        why = QuotedEntryName(folder.filename().string()) + " holds " + std::to_string(presets) + " presets and " +
              std::to_string(sequences) + " sequences, not " + std::to_string(IPresetTree::kSlotCount) + " of each";
        return false;
    }
    return true;
}

bool IsWholeProject(const fs::path& folder, std::string& why)
{
    if (!fs::is_directory(fs::symlink_status(folder)))
    {
        why = QuotedEntryName(folder.filename().string()) + " is not a project folder";
        return false;
    }
    int banks = 0;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        // The presets are read once, by the load that follows.
        if (!IsWholeBank(folder / name, why, false))
            return false;
        ++banks;
    }
    if (banks != IPresetTree::kBankCount)
    {
        why = QuotedEntryName(folder.filename().string()) + " holds " + std::to_string(banks) + " banks, not " +
              std::to_string(IPresetTree::kBankCount);
        return false;
    }
    return true;
}
} // namespace

bool ComputerPresetTree::Export(const fs::path& archive)
{
    ClearFailure("Export failed: ");
    const Position at = mSelection;
    if (!IsValidPosition(at.project, at.bank, at.slot))
        return false;
    const std::string named = "\"" + archive.string() + "\"";
    const std::string extension = ExtensionOf(archive);
    if (extension != ".ovpz" && extension != ".ovbz" && extension != ".ovprojz")
    {
        ComputerPresetTreeLog()->LogError("preset", "Export Failed - unknown extension for file ", archive.string());
        SetFailure(named + " does not end in .ovpz, .ovbz or .ovprojz.");
        return false;
    }
    const Project& project = mProjects[static_cast<std::size_t>(at.project)];
    const Bank& bank = project.banks[static_cast<std::size_t>(at.bank)];
    const Preset& preset = bank.presets[static_cast<std::size_t>(at.slot)];
    const std::string entry = extension == ".ovpz" ? preset.name : extension == ".ovbz" ? bank.name : project.name;
    if (!IsLegalName(entry))
    {
        ComputerPresetTreeLog()->LogError("preset", "Export refused: no legal entry name for ", archive.string());
        SetFailure(RefusedEntryNameText(entry, named));
        return false;
    }
    // An archive carries only presets that read: the import would refuse it whole.
    const std::vector<fs::path> files = extension == ".ovpz"   ? std::vector<fs::path>{preset.path}
                                        : extension == ".ovbz" ? BankFiles(at.project, at.bank)
                                                               : ProjectFiles(at.project);
    if (!AllReadable(files))
    {
        NotifyTreeChanged();
        return false;
    }
    fs::path temporary;
    // Cut short, the export would leave its hidden temporary file beside the user's.
    const nrv::platform::WriteInProgress writing("an export");
    const bool done = Guarded("export", false,
                              [&]
                              {
                                  std::vector<ExportEntry> entries;
                                  if (extension == ".ovpz")
                                      entries.push_back({preset.path, entry});
                                  else if (extension == ".ovbz")
                                      ListBankEntries(bank.folder, entry, entries);
                                  else
                                      ListProjectEntries(project.folder, entry, entries);
                                  // The archive marks its names UTF-8; other bytes would read as
                                  // other text elsewhere, or not at all.
                                  for (const ExportEntry& written : entries)
                                      if (!nrv::text::IsValidUtf8(written.name))
                                      {
                                          SetFailure(named + " was not written: " +
                                                     NamedSourceText(written, extension == ".ovpz") +
                                                     " has a name that is not UTF-8 text, which no archive entry "
                                                     "can hold.");
                                          return false;
                                      }
                                  const fs::path folder =
                                      archive.has_parent_path() ? archive.parent_path() : fs::path(".");
                                  temporary = HiddenFresh(folder, "nrvexport");
                                  try
                                  {
                                      errno = 0;
                                      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
                                      if (!out)
                                          throw fs::filesystem_error(
                                              "export", temporary,
                                              std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
                                      const auto zip = Velmora::zip::Archive::RequireModule().CreateWriter(out);
                                      for (const ExportEntry& written : entries)
                                      {
                                          if (written.folder)
                                              zip->AddDirectory(written.name);
                                          else
                                              zip->AddFile(written.source.string(), written.name);
                                      }
                                      zip->Close();
                                      out.close();
                                      if (!out)
                                          throw fs::filesystem_error("export", temporary,
                                                                     std::make_error_code(std::errc::io_error));
                                      // Only a complete archive takes the chosen name.
                                      fs::rename(temporary, archive);
                                  }
                                  catch (const std::exception& error)
                                  {
                                      SetFailure(named + " cannot be written (" + ReasonOf(error) + ").");
                                      throw;
                                  }
                                  return true;
                              });
    if (!done)
    {
        if (!temporary.empty())
            ComputerPresetTreeRemoveQuietly(temporary);
        return false;
    }
    ComputerPresetTreeLog()->LogNotice("preset", "Export OK");
    return true;
}

bool ComputerPresetTree::Import(const fs::path& archive)
{
    ClearFailure("Import failed: ");
    LastRefusal().clear();
    const bool done = ImportArchive(archive);
    // The reason is logged where it was found.
    if (!done && GetFailure().empty())
        SetFailure("\"" + archive.string() + "\" was not imported: " +
                       (LastRefusal().empty() ? std::string("the log says why") : LastRefusal()) +
                       ". Nothing was changed.",
                   false);
    return done;
}

bool ComputerPresetTree::ImportArchive(const fs::path& archive)
{
    const Position at = mSelection;
    if (!IsValidPosition(at.project, at.bank, at.slot))
        return RefuseImport(archive, "nothing is selected");
    const std::string extension = ExtensionOf(archive);
    if (extension != ".ovpz" && extension != ".ovbz" && extension != ".ovprojz")
    {
        ComputerPresetTreeLog()->LogError("preset", "Import Failed - unknown extension for file ", archive.string());
        LastRefusal() = "it does not end in .ovpz, .ovbz or .ovprojz";
        return false;
    }
    fs::path work;
    // Cut short, the import would leave a bank or project half in place.
    const nrv::platform::WriteInProgress writing("an import");
    const auto body = [&]
    {
        // Private, hidden and on the tree's own file system; it always goes at the end.
        work = HiddenFresh(mRoot, kImportWorkStem);
        fs::create_directory(work);
        std::set<std::string> top;
        if (!Extract(archive, extension, work, top))
            return false;
        if (top.size() != 1)
            return RefuseImport(archive, std::to_string(top.size()) + " top-level entries, not one");
        const std::string name = *top.begin();
        const fs::path extracted = work / name;
        const Project& project = mProjects[static_cast<std::size_t>(at.project)];
        const Bank& bank = project.banks[static_cast<std::size_t>(at.bank)];
        if (extension == ".ovpz")
        {
            Preset check;
            if (!fs::is_regular_file(fs::symlink_status(extracted)))
                return RefuseImport(archive, QuotedEntryName(name) + " is not a preset file");
            if (!ReadPreset(extracted, check))
                return RefuseImport(archive, QuotedEntryName(name) + " does not read as a preset");
            if (const std::string refused = RefusedImportedName(name, check.name); !refused.empty())
                return RefuseImport(archive, refused);
            const fs::path current = bank.presets[static_cast<std::size_t>(at.slot)].path;
            const fs::path target = bank.folder / (MakePrefixedName(name, at.slot) + ".ovp");
            if (target != current && fs::exists(fs::symlink_status(target)))
                return RefuseImport(archive, QuotedEntryName(target.filename().string()) + " exists already");
            if (!ReloadingAfter(at.project, false,
                                [&]
                                {
                                    return ReplaceWithCopy("import preset", current, target,
                                                           [&](const fs::path& copy) { fs::rename(extracted, copy); });
                                }))
                return false;
            LoadPreset(at.project, at.bank, at.slot, target);
            return true;
        }
        std::string why;
        if (extension == ".ovbz")
        {
            if (!IsWholeBank(extracted, why))
                return RefuseImport(archive, why);
            const fs::path current = bank.folder;
            const fs::path target = project.folder / MakePrefixedName(name, at.bank);
            if (target != current && fs::exists(fs::symlink_status(target)))
                return RefuseImport(archive, QuotedEntryName(target.filename().string()) + " exists already");
            if (!ReloadingAfter(at.project, false,
                                [&]
                                {
                                    return ReplaceWithCopy("import bank", current, target,
                                                           [&](const fs::path& copy) { fs::rename(extracted, copy); });
                                }))
                return false;
            LoadBank(target, at.project, at.bank);
            return true;
        }
        // The load would never list it: its files would be out of reach.
        if (IsMirrorName(name))
            return RefuseImport(archive, "the project " + QuotedEntryName(name) +
                                             " has a name kept for the synthesizer's memory: no project is named "
                                             "\"Reserved\", with or without an extension");
        if (!IsWholeProject(extracted, why))
            return RefuseImport(archive, why);
        const std::string unique = MakeUniqueProjectName(name);
        if (!IsLegalName(unique) || fs::exists(fs::symlink_status(mRoot / unique)))
            return RefuseImport(archive, "no free project name for " + QuotedEntryName(name));
        fs::rename(extracted, mRoot / unique);
        AddProject(mRoot / unique);
        const int added = GetProjectCount() - 1;
        mFailedReads = 0;
        std::string refused;
        // The names as stored, for the check below, which refuses the archive naming its entry.
        const bool keptStoredNames = std::exchange(mKeepStoredNames, true);
        const bool loaded = LoadProject(mRoot / unique, added);
        mKeepStoredNames = keptStoredNames;
        if (!loaded || mFailedReads > 0)
            refused = "a preset of " + QuotedEntryName(name) + " does not read";
        for (int bankAt = 0; refused.empty() && bankAt < kBankCount; ++bankAt)
            for (int slotAt = 0; refused.empty() && slotAt < kSlotCount; ++slotAt)
            {
                const Preset& preset = GetPreset(added, bankAt, slotAt);
                refused = RefusedImportedName(name + "/" + preset.path.lexically_relative(mRoot / unique).string(),
                                              preset.name);
            }
        if (!refused.empty())
        {
            // The project goes again, files and all.
            RemoveProject(added);
            ComputerPresetTreeRemoveQuietly(mRoot / unique);
            return RefuseImport(archive, refused);
        }
        mSelection = Position{added, 0, 0};
        return true;
    };
    const bool done = Guarded("import", false,
                              [&]
                              {
                                  try
                                  {
                                      return body();
                                  }
                                  catch (const fs::filesystem_error& error)
                                  {
                                      const std::string place = PlaceOf(error);
                                      LastRefusal() =
                                          (place.empty() ? std::string() : "\"" + place + "\": ") + ReasonOf(error);
                                      throw;
                                  }
                                  catch (const std::exception& error)
                                  {
                                      LastRefusal() = ReasonOf(error);
                                      throw;
                                  }
                              });
    if (!work.empty())
        ComputerPresetTreeRemoveQuietly(work);
    NotifyTreeChanged();
    return done;
}
} // namespace Velmora::TorvikRodaru
