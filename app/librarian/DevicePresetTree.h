#pragma once

#include "app/librarian/IPresetTree.h"

namespace Velmora::TorvikRodaru
{
// The mirror of the synthesizer's memory: one project, "Reserved", of 16 banks whose files are
// placeholders; the presets' contents are read from the synthesizer through the owner's link, and
// copies onto the device are sent through it. Reads and writes block the message thread.
class DevicePresetTree : public IPresetTree
{
public:
    explicit DevicePresetTree(TorvikRodaruController* owner);

    // Finds the mirror in `root` (empty: the default folder) or rebuilds it there, then names the
    // banks after the hardware's. A mirror that cannot be written whole is taken away again, and
    // the failure names the file and says why.
    void Load(const std::string& root) override;
    // Onto the mirror only: from another device slot (`sourceKind` 2) or from a computer preset (1).
    // The target bank is read again from the synthesizer after every attempt.
    bool CopyPreset(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int sourceSlot,
                    int targetProject, int targetBank, int targetSlot, bool swap) override;
    // The synthesizer takes presets one by one: a bank is refused, saying so.
    bool CopyBank(int sourceKind, IPresetTree& source, int sourceProject, int sourceBank, int targetProject,
                  int targetBank, bool swap) override;
    bool MovePreset(int, int, int, int) override { return false; }
    bool MoveBank(int, int, int) override { return false; }
    bool IsEditable() const override { return false; }
    int CreateProject(const std::string&) override { return -1; }
    bool Export(const std::filesystem::path&) override { return false; }
    bool Import(const std::filesystem::path&) override { return false; }
    bool DeleteProject(int) override { return false; }
    // Reads the slot from the synthesizer; false, keeping the record, without a link or an answer.
    bool RefreshPreset(int project, int bank, int slot) override;
    bool StorePreset(const Preset&) override { return false; }
    // What the connection read of every slot, bank by bank, replaces the mirror's records (their
    // files stay); the listeners are told. False, changing nothing, without a mirror or 256 slots.
    bool ApplyReadPresets(const std::vector<Preset>& presets);

    static constexpr const char* kMirrorName = "Reserved";

private:
    // Deletes whatever is called "Reserved" in `folder` and writes a fresh mirror; false on a
    // failure, which leaves no mirror and says why.
    bool CreateMirror(const std::filesystem::path& folder);
    void NameBanks();
    // The bank's 16 records from the synthesizer, then the views are told.
    void ReadBank(int bank);
    // A slot as the user knows it, e.g. "HW BANK B3, preset 7".
    static std::string SlotText(int bank, int slot);
    // Why a copy from one slot to another failed, naming the two slots and the synthesizer.
    static std::string WithinSynthesizerFailureText(PresetTransferFault fault, int sourceBank, int sourceSlot,
                                                    int targetBank, int targetSlot);
};
} // namespace Velmora::TorvikRodaru
