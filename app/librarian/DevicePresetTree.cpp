/*
 * Keeps a folder of placeholder files on the computer and one in-memory project that stands for
 * the synthesizer's slots. Loading finds or builds that folder and fills project 0 from it, which
 * the later reads and copies need. The records then take their contents from the synthesizer, slot
 * by slot or all at once, while each keeps the path of its placeholder file. A copy sends a preset
 * file through the owner's MidiManager and then reads the target bank back, so the records follow
 * the hardware and not the request.
 */
#include "app/librarian/DevicePresetTree.h"

#include "app/core/Log.h"
#include "app/librarian/TorvikRodaruController.h"
#include "app/synth/MidiManager.h"
#include "platform/Directory.h"
#include "platform/QuitSignal.h"

#include <optional>
#include <system_error>

namespace Velmora::TorvikRodaru
{
namespace fs = std::filesystem;

namespace
{
CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// Null when the tree has no owner or the owner has no link yet; both callers test for it before
// they use the link.
MidiManager* LinkOf(const IPresetTree& tree)
{
    return tree.GetOwner() != nullptr ? tree.GetOwner()->GetMidiManager() : nullptr;
}
} // namespace

DevicePresetTree::DevicePresetTree(TorvikRodaruController* owner)
    : IPresetTree(owner, kDeviceKind)
{
}

void DevicePresetTree::Load(const std::string& root)
{
    ClearFailure("Mirror failed: ");
    Projects().clear();
    const fs::path folder = root.empty() ? DefaultRoot() : fs::path(root);
    SetRoot(folder);
    if (folder.empty())
    {
        Log()->LogError("preset", "No folder for the device presets");
        return;
    }
    std::error_code error;
    // The error_code overloads keep a file-system error from being thrown. A folder that could not
    // be made is not reported here: it shows when CreateMirror fails to make its own folder
    // inside.
    if (!fs::is_directory(folder, error))
        fs::create_directories(folder, error);

    bool found = false;
    for (const std::string& name : nrv::platform::ListDirectorySorted(folder.string()))
    {
        const fs::path entry = folder / name;
        // A file of that name is no mirror; it is replaced below.
        if (entry.stem() != kMirrorName || !fs::is_directory(entry, error))
            continue;
        // The project is added first because LoadProject fills the entry at index 0. A candidate
        // that does not load is cleared again, so the next one also lands at index 0.
        AddProject(entry);
        if (LoadProject(entry, 0))
        {
            found = true;
            break;
        }
        Projects().clear();
    }

    // Reached only when no candidate loaded, since CreateMirror deletes the old mirror folder
    // before it writes.
    if (!found && CreateMirror(folder))
    {
        AddProject(folder / kMirrorName);
        if (!LoadProject(folder / kMirrorName, 0))
            Projects().clear();
    }
    // Catches a mirror that could not be made as well as one that was made but did not load. The
    // listeners are told here too, because the old project was cleared above.
    if (GetProjectCount() == 0)
    {
        Log()->LogError("preset", "The device mirror could not be loaded in ", folder.string());
        NotifyTreeChanged();
        return;
    }
    // Needs project 0, which the count check above guarantees, and runs before the listeners are
    // told so that they find the hardware's names.
    NameBanks();
    NotifyTreeChanged();
}

bool DevicePresetTree::CreateMirror(const fs::path& folder)
{
    const fs::path mirror = folder / kMirrorName;
    std::error_code error;
    // Removing a folder that does not exist is no error, so a first run passes here.
    fs::remove_all(mirror, error);
    if (error || !fs::create_directory(mirror, error))
    {
        Log()->LogError("preset", "Cannot create the device mirror ", mirror.string());
        // create_directory returns false without setting an error when a directory of that name is
        // already there; the second text covers that case.
        SetFailure("The synthesizer's mirror \"" + mirror.string() + "\" cannot be made (" +
                   (error ? error.message() : std::string("it is in the way")) + ").");
        return false;
    }
    try
    {
        // Names count from 1, while MakePrefixedName gets the index from 0. Bank 3, slot 7 gives
        // "Preset3-7" and "Sequence3-7", both with index 6, in the folder made from "Bank3" with
        // index 2. In all, 16 banks of 32 files make 512 files.
        for (int bank = 1; bank <= kBankCount; ++bank)
        {
            const fs::path bankFolder = mirror / MakePrefixedName("Bank" + std::to_string(bank), bank - 1);
            // The throwing overload, unlike the calls above, so a failure anywhere in the loops
            // ends in the one handler below.
            fs::create_directory(bankFolder);
            for (int slot = 1; slot <= kSlotCount; ++slot)
            {
                const std::string place = std::to_string(bank) + "-" + std::to_string(slot);
                const std::string preset = "Preset" + place;
                const std::string sequence = "Sequence" + place;
                WriteTextFile(bankFolder / (MakePrefixedName(preset, slot - 1) + ".ovp"), preset + "\n");
                WriteTextFile(bankFolder / (MakePrefixedName(sequence, slot - 1) + ".ovs"), sequence + "\n");
            }
        }
    }
    catch (const std::exception& failure)
    {
        // A filesystem_error knows the path it failed on; for other exceptions the mirror's folder
        // is named.
        const auto* file = dynamic_cast<const fs::filesystem_error*>(&failure);
        const std::string where = file != nullptr ? file->path1().string() : mirror.string();
        Log()->LogError("preset", "Cannot write the device mirror: ", failure.what());
        SetFailure("The synthesizer's mirror cannot be written: \"" + where + "\" (" + ReasonOf(failure) + ").");
        // A mirror with empty files would load as a whole one: none is left.
        fs::remove_all(mirror, error);
        return false;
    }
    return true;
}

void DevicePresetTree::NameBanks()
{
    // Static, so the first load, made before the link exists, names them too.
    for (int bank = 0; bank < kBankCount; ++bank)
        Projects()[0].banks[static_cast<std::size_t>(bank)].name = MidiManager::GetHardwareBankName(bank);
}

bool DevicePresetTree::RefreshPreset(int project, int bank, int slot)
{
    MidiManager* link = LinkOf(*this);
    if (link == nullptr || !IsValidProjectIndex(project) || !IsValidSlot(bank) || !IsValidSlot(slot))
        return false;
    // The answer is read into a local first, so a failed read leaves the record untouched.
    std::optional<Preset> read = link->ReadDevicePreset(bank, slot);
    if (!read)
        return false; // the previous record stays
    Preset& record = Projects()[static_cast<std::size_t>(project)]
                         .banks[static_cast<std::size_t>(bank)]
                         .presets[static_cast<std::size_t>(slot)];
    // The record is replaced whole, so its path has to be carried over first: CopyPreset uses that
    // placeholder file when it copies between two slots.
    read->path = record.path;
    record = std::move(*read);
    return true;
}

bool DevicePresetTree::CopyPreset(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank,
                                  int sourceSlot, int targetProject, int targetBank, int targetSlot, bool /*swap*/)
{
    ClearFailure();
    MidiManager* link = LinkOf(*this);
    if (link == nullptr)
    {
        SetFailure(TransferFailureText(PresetTransferFault::NotConnected, {}));
        return false;
    }
    if (targetProject != 0 || !IsValidProjectIndex(0) || !IsValidSlot(targetBank) || !IsValidSlot(targetSlot))
        return false;
    bool done = false;
    PresetTransferFault fault = PresetTransferFault::None;
    fs::path file;
    // One write for the quit, also a copy within the synthesizer through a file.
    const nrv::platform::WriteInProgress writing("a preset transfer to the synthesizer");
    if (sourceKind == kDeviceKind)
    {
        if (sourceProject != 0 || !IsValidSlot(sourceBank) || !IsValidSlot(sourceSlot))
            return false;
        // The target's placeholder file carries the preset from one slot to the other.
        file = GetPreset(0, targetBank, targetSlot).path;
        // The send runs only after the save succeeded, so a preset that did not arrive is not sent
        // on. Both steps report through the same fault.
        done = link->SaveDevicePresetToFile(sourceBank, sourceSlot, file.string(), &fault) &&
               link->SendPresetFileToSlot(targetBank, targetSlot, file.string(), &fault);
    }
    else if (sourceKind == kComputerKind)
    {
        file = source.GetPreset(sourceProject, sourceBank, sourceSlot).path;
        if (file.empty())
            return false;
        done = link->SendPresetFileToSlot(targetBank, targetSlot, file.string(), &fault);
    }
    else
        return false;
    // A copy within the synthesizer names its two slots, since its file is only a placeholder; a
    // copy from the computer names the file the user dragged.
    if (!done)
        SetFailure(sourceKind == kDeviceKind
                       ? WithinSynthesizerFailureText(fault, sourceBank, sourceSlot, targetBank, targetSlot)
                       : TransferFailureText(fault, file));
    // A file that did not read sent nothing; otherwise the mirror shows what the synthesizer now
    // holds, whatever the outcome.
    if (fault != PresetTransferFault::FileUnreadable)
        ReadBank(targetBank);
    return done;
}

std::string DevicePresetTree::SlotText(int bank, int slot)
{
    // As the lists show it: the bank's name, the preset's row.
    return MidiManager::GetHardwareBankName(bank) + ", preset " + std::to_string(slot);
}

std::string DevicePresetTree::WithinSynthesizerFailureText(PresetTransferFault fault, int sourceBank, int sourceSlot,
                                                           int targetBank, int targetSlot)
{
    const std::string keeps = SlotText(targetBank, targetSlot) + " keeps what it held.";
    switch (fault)
    {
    case PresetTransferFault::FileUnreadable:
    case PresetTransferFault::FileUnwritable:
        // The preset goes through a file of the mirror, which the user never chose.
        return "The preset of " + SlotText(sourceBank, sourceSlot) +
               " could not be held on the computer on its way within the synthesizer; " + keeps;
    case PresetTransferFault::ReceiveIncomplete:
        return "The preset of " + SlotText(sourceBank, sourceSlot) + " did not arrive whole from the synthesizer; " +
               keeps;
    case PresetTransferFault::SendIncomplete:
        return "The synthesizer did not take the whole preset; " + keeps;
    // The path stays empty so that the text does not point at the mirror's placeholder file.
    default:
        return TransferFailureText(fault, {});
    }
}

bool DevicePresetTree::CopyBank(int, IPresetTree&, int, int, int, int, bool)
{
    ClearFailure();
    SetFailure("The synthesizer takes single presets only: drop the bank's presets onto its slots one by one.");
    return false;
}

// The listeners are told once, also after an early stop: if slot 5 does not answer, slots 0 to 4
// are already new and 5 to 15 keep their old records.
void DevicePresetTree::ReadBank(int bank)
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        // A synthesizer that does not answer keeps the records as they were, and is asked no more.
        if (!RefreshPreset(0, bank, slot))
            break;
    NotifyTreeChanged();
}

bool DevicePresetTree::ApplyReadPresets(const std::vector<Preset>& presets)
{
    // The exact count also keeps the division below within the 16 banks.
    if (!IsValidProjectIndex(0) || presets.size() != static_cast<std::size_t>(kBankCount) * kSlotCount)
        return false;
    Project& mirror = Projects()[0];
    for (std::size_t slot = 0; slot < presets.size(); ++slot)
    {
        // The list runs bank by bank: entry 37 is bank 37 / 16 = 2, slot 37 % 16 = 5.
        Preset& record = mirror.banks[slot / kSlotCount].presets[slot % kSlotCount];
        // Assigning the new record would overwrite the path, so it is moved out first and put back
        // after.
        std::filesystem::path path = std::move(record.path);
        record = presets[slot];
        record.path = std::move(path);
    }
    NotifyTreeChanged();
    return true;
}
} // namespace Velmora::TorvikRodaru
