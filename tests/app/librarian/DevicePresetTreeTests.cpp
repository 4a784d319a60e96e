// The device preset tree: its mirror on disk, and its reads and copies through the simulated
// synthesizer.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/DevicePresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include "platform/AtomicFile.h"
#include "platform/Directory.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace nrv::test;
namespace fs = std::filesystem;

namespace
{
// Every file below `folder` with its contents.
std::map<std::string, std::string> DeviceFiles(const fs::path& folder)
{
    // Keyed by full path in a sorted map, so two snapshots compare equal exactly when the same
    // files hold the same contents. Folders are skipped, so an empty folder that comes or goes
    // does not show in the comparison.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(juce::File(entry.path().string()));
    return files;
}

// Fills the 32-byte information block the simulated synthesizer keeps per slot: characteristics in
// byte 0, type in byte 6, value in byte 8, name from byte 9 on, zeros elsewhere. The copy is not
// bounded, so a name may have at most 23 characters, and 22 if a zero must still follow it for
// reading it back as a C string.
std::array<std::uint8_t, 32> Info(const std::string& name, std::uint8_t type, std::uint8_t characteristics,
                                  std::uint8_t value)
{
    std::array<std::uint8_t, 32> info{};
    std::copy(name.begin(), name.end(), info.begin() + 9);
    info[0] = characteristics;
    info[6] = type;
    info[8] = value;
    return info;
}

// Byte i is (7i + seed) modulo 256, so seed 1 starts 1, 8, 15. As 7 is odd, the values repeat only
// after 256 bytes, and a block that arrives shifted, cut short or from another slot compares
// unequal.
std::vector<std::uint8_t> DevicePattern(std::size_t size, int seed)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    return data;
}

// A computer tree holding one preset file at (0, 0, 0).
class OnePresetTree final : public IPresetTree
{
public:
    // Only the path is filled in; name and data stay at their defaults. Whatever a copy from this
    // tree delivers must therefore have been read from the file, and an empty path makes a source
    // with nothing to read.
    explicit OnePresetTree(const fs::path& file)
        : IPresetTree(nullptr, kComputerKind)
    {
        Projects().emplace_back();
        Projects()[0].banks[0].presets[0].path = file;
    }
    void Load(const std::string&) override {}
    // The tests call CopyPreset on the device tree and pass this one as the source, so the
    // refusals here do not decide the outcome of a copy.
    bool CopyPreset(int, IPresetTree&, int, int, int, int, int, int, bool) override { return false; }
    bool CopyBank(int, IPresetTree&, int, int, int, int, bool) override { return false; }
    bool MovePreset(int, int, int, int) override { return false; }
    bool MoveBank(int, int, int) override { return false; }
    bool IsEditable() const override { return true; }
    int CreateProject(const std::string&) override { return 0; }
    bool Export(const fs::path&) override { return false; }
    bool Import(const fs::path&) override { return false; }
    bool DeleteProject(int) override { return false; }
    bool RefreshPreset(int, int, int) override { return false; }
    bool StorePreset(const Preset&) override { return false; }
};

class DeviceTreeTest : public LibrarianTest
{
protected:
    // Matches a tree loaded from "Quandor/Device" below the templates folder. It only composes the
    // path; the folder exists once a load has written it.
    fs::path Mirror() const { return fs::path(Templates()) / "Quandor/Device/Reserved"; }

    // Preset information requests the synthesizer received.
    int PresetReads() const
    {
        // Counts over everything received so far, so a test takes the count before an action and
        // subtracts it afterwards. The size check keeps shorter messages from being indexed at
        // byte 8, and at(0) throws when no synthesizer was plugged.
        int reads = 0;
        for (const juce::MidiMessage& message : devices.at(0)->GetReceivedMessages())
            reads += message.getRawDataSize() > 9 && message.getRawData()[8] == 25 ? 1 : 0;
        return reads;
    }
};
} // namespace

TEST_F(DeviceTreeTest, TheFirstLoadWritesTheMirrorAndLaterLoadsKeepIt)
{
    DevicePresetTree& tree = librarian.GetDeviceTree();
    tree.Load((fs::path(Templates()) / "Quandor/Device").string());
    ASSERT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetProjects()[0].name, "Reserved");

    std::vector<std::string> banks;
    for (const std::string& name : nrv::platform::ListDirectorySorted(Mirror().string()))
        banks.push_back(name);
    ASSERT_EQ(banks.size(), 16u);
    for (int b = 0; b < 16; ++b)
    {
        // The sorted listing lines up with the bank index because the prefix has two digits: index
        // 3 is "04-Bank4". Without the leading zero, "10-" would sort ahead of "2-".
        EXPECT_EQ(banks[static_cast<std::size_t>(b)], IPresetTree::MakePrefixedName("Bank" + std::to_string(b + 1), b));
        // Each bank folder holds 16 presets (.ovp) and 16 sequences (.ovs).
        EXPECT_EQ(nrv::platform::ListDirectorySorted((Mirror() / banks[static_cast<std::size_t>(b)]).string()).size(),
                  32u);
        EXPECT_EQ(tree.GetBank(0, b).name, "HW BANK B" + std::to_string(b + 1));
    }
    // Indices count from 0 and file names from 1, so bank 3, slot 5 is
    // "04-Bank4/06-Preset4-6.ovp". A fresh file holds just its placeholder name and a line break.
    EXPECT_EQ(ReadFile(juce::File((Mirror() / "04-Bank4/06-Preset4-6.ovp").string())), "Preset4-6\n");
    EXPECT_EQ(ReadFile(juce::File((Mirror() / "16-Bank16/16-Sequence16-16.ovs").string())), "Sequence16-16\n");
    // Without a link the slot keeps its placeholder name.
    EXPECT_EQ(tree.GetPreset(0, 3, 5).name, "Preset4-6");
    EXPECT_EQ(tree.GetPreset(0, 3, 5).path, Mirror() / "04-Bank4/06-Preset4-6.ovp");
    EXPECT_FALSE(tree.RefreshPreset(0, 3, 5));

    // A second load finds the mirror, files and all.
    WriteFile(juce::File((Mirror() / "01-Bank1/01-Preset1-1.ovp").string()), "kept\n");
    // Taken after one file was given a text that a load would not write itself, so a second load
    // that rewrote the mirror would show up as a difference.
    const auto before = DeviceFiles(Mirror());
    tree.Load((fs::path(Templates()) / "Quandor/Device").string());
    EXPECT_EQ(DeviceFiles(Mirror()), before);
    // Loading again replaces the project instead of adding a second one.
    EXPECT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetBank(0, 15).name, "HW BANK B16");
}

// A mirror the disk cannot hold (full: each file would stay empty) is not taken as written: the
// load says which file and why, leaves no mirror behind, and the next load on a disk with room
// writes it whole.
TEST_F(DeviceTreeTest, AMirrorTheDiskCannotHoldIsNotTakenAsWritten)
{
    DevicePresetTree& tree = librarian.GetDeviceTree();
    const std::string root = (fs::path(Templates()) / "Quandor/Device").string();
    {
        // The limit lasts as long as this object, so the inner block ends it before the second
        // load, which has to be able to write.
        const FileSizeLimit full(0);
        tree.Load(root);
    }
    EXPECT_EQ(tree.GetProjectCount(), 0);
    EXPECT_NE(tree.GetFailure().find("\"" + (Mirror() / "01-Bank1/01-Preset1-1.ovp").string() + "\""),
              std::string::npos)
        << tree.GetFailure();
    // The system's own text for a write beyond the file size limit, which shows that the cause is
    // passed on along with the file name.
    EXPECT_NE(tree.GetFailure().find("File too large"), std::string::npos) << tree.GetFailure();
    EXPECT_FALSE(fs::exists(Mirror()));

    tree.Load(root);
    ASSERT_EQ(tree.GetProjectCount(), 1);
    // A load that succeeds also clears the reason left by the failed one.
    EXPECT_TRUE(tree.GetFailure().empty()) << tree.GetFailure();
    EXPECT_EQ(ReadFile(juce::File((Mirror() / "16-Bank16/16-Sequence16-16.ovs").string())), "Sequence16-16\n");
}

TEST_F(DeviceTreeTest, ADamagedMirrorOrAFileNamedReservedIsRebuilt)
{
    struct Case
    {
        const char* name;
        std::function<void(const fs::path& device)> damage;
    };
    // In the first case no folder can be created until the file is out of the way. In the second
    // the folder exists but holds one bank of sixteen, so its mere presence must not be enough to
    // accept it.
    const std::vector<Case> cases = {
        {"a file named Reserved",
         [](const fs::path& device) { WriteFile(juce::File((device / "Reserved").string()), "x"); }},
        {"a missing bank",
         [](const fs::path& device)
         {
             fs::create_directories(device / "Reserved/01-Bank1");
             WriteFile(juce::File((device / "Reserved/01-Bank1/01-Preset1-1.ovp").string()), "x");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a device folder named after it, so the mirror rebuilt for one case cannot
        // satisfy the checks of the next.
        const fs::path device = fs::path(DataRoot().getFullPathName().toStdString()) / c.name;
        fs::create_directories(device);
        c.damage(device);
        DevicePresetTree tree(nullptr);
        tree.Load(device.string());
        ASSERT_EQ(tree.GetProjectCount(), 1);
        EXPECT_TRUE(fs::is_directory(device / "Reserved"));
        EXPECT_EQ(tree.GetPreset(0, 0, 0).name, "Preset1-1");
        EXPECT_EQ(tree.GetBank(0, 0).name, "HW BANK B1");
    }
}

TEST_F(DeviceTreeTest, OnlyCopiesOntoTheSynthesizerAreAccepted)
{
    DevicePresetTree& tree = librarian.GetDeviceTree();
    tree.Load((fs::path(Templates()) / "Quandor/Device").string());
    const auto before = DeviceFiles(Mirror());
    EXPECT_EQ(tree.CreateProject("New"), -1);
    EXPECT_FALSE(tree.IsEditable());
    // The first argument is the kind of the source tree: 2 for the device tree, 1 for the computer
    // tree.
    EXPECT_FALSE(tree.CopyBank(2, tree, 0, 0, 0, 1, false));
    // The results of the two moves are not looked at; their lack of effect is checked below. Had
    // slot 0 moved to 5, "Preset1-1" and "Preset1-6" would no longer be at slots 0 and 5.
    tree.MovePreset(0, 0, 0, 5);
    tree.MoveBank(0, 0, 5);
    EXPECT_FALSE(tree.Export(fs::path(Templates()) / "out.zip"));
    EXPECT_FALSE(tree.Import(fs::path(Templates()) / "out.zip"));
    EXPECT_FALSE(tree.DeleteProject(0));
    EXPECT_FALSE(tree.StorePreset(Preset()));
    // Without a link nothing is copied.
    EXPECT_FALSE(tree.CopyPreset(2, tree, 0, 0, 3, 0, 2, 5, false));
    EXPECT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetPreset(0, 0, 0).name, "Preset1-1");
    EXPECT_EQ(tree.GetPreset(0, 0, 5).name, "Preset1-6");
    // Covers all the refused operations at once: none of them may touch a file of the mirror.
    EXPECT_EQ(DeviceFiles(Mirror()), before);
    EXPECT_FALSE(fs::exists(fs::path(Templates()) / "out.zip"));
}

TEST_F(DeviceTreeTest, RefreshAndCopiesGoThroughTheSynthesizer)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    // The synthesizer numbers its slots in one row, bank * 16 + slot, so bank 3, slot 5 is slot
    // 53. The tree's methods take the two indices apart.
    synth->SetSlot(3 * 16 + 5, Info("Warm Pad", 7, 0x05, 16), DevicePattern(300, 1));
    synth->SetSlot(0 * 16 + 3, Info("Acid Line", 0, 0x01, 16), DevicePattern(200, 2));
    OpenLibrarian();
    ConnectLibrarian();
    DevicePresetTree& tree = librarian.GetDeviceTree();

    ASSERT_TRUE(tree.RefreshPreset(0, 3, 5));
    const Preset read = tree.GetPreset(0, 3, 5);
    EXPECT_EQ(read.name, "Warm Pad");
    EXPECT_EQ(read.type, 7);
    // 0x05 sets bits 0 and 2, and the bit set gives the same number back.
    EXPECT_EQ(read.characteristics.to_ulong(), 5u);
    EXPECT_EQ(read.deviceValue, 16);
    // A refresh takes name, type and values from the synthesizer, but the record goes on pointing
    // at its mirror file, whose name keeps the placeholder.
    EXPECT_EQ(read.path, Mirror() / "04-Bank4/06-Preset4-6.ovp");

    // A silent synthesizer leaves the record as it was.
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    {
        // Shortens the waiting for replies while it lives; here each request runs into its time
        // limit.
        ShortWaits silence;
        EXPECT_FALSE(tree.RefreshPreset(0, 3, 5));
        EXPECT_EQ(tree.GetPreset(0, 3, 5).name, "Warm Pad");
        EXPECT_FALSE(tree.CopyPreset(2, tree, 0, 0, 3, 0, 2, 5, false));
    }
    // Slot 37 was never filled, so empty data proves that the failed copy stored nothing. This has
    // to be checked before the successful copy below fills the same slot.
    EXPECT_TRUE(synth->GetData(2 * 16 + 5).empty());
    devices[0]->SetFaults({});

    // Device to device: the synthesizer's slot changes, and the mirror shows it.
    ASSERT_TRUE(tree.CopyPreset(2, tree, 0, 0, 3, 0, 2, 5, false));
    EXPECT_EQ(synth->GetData(2 * 16 + 5), DevicePattern(200, 2));
    // The name starts at byte 9 and is read up to the first zero, which the zero-filled block
    // supplies.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(synth->GetInfo(2 * 16 + 5).data()) + 9), "Acid Line");
    EXPECT_EQ(tree.GetPreset(0, 2, 5).name, "Acid Line");
    // Out of range in turn: source project 1, target project 1 and source bank 16. The tree has
    // only project 0, with banks 0 to 15.
    EXPECT_FALSE(tree.CopyPreset(2, tree, 1, 0, 3, 0, 2, 5, false));
    EXPECT_FALSE(tree.CopyPreset(2, tree, 0, 0, 3, 1, 2, 5, false));
    EXPECT_FALSE(tree.CopyPreset(2, tree, 0, 16, 3, 0, 2, 5, false));

    // From the computer: the file reaches the slot and the whole bank is read again.
    Preset computer;
    computer.name = "From Disk";
    computer.type = 4;
    computer.data = std::make_shared<const Preset::Data>(DevicePattern(120, 3));
    // Must match the length of the data above.
    computer.dataSize = 120;
    const fs::path file = fs::path(DataRoot().getFullPathName().toStdString()) / "disk.ovp";
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(file, computer));
    OnePresetTree source(file);
    // Taken right before the copy, so the requests of the refreshes and copies above stay out of
    // the difference.
    const int readsBefore = PresetReads();
    ASSERT_TRUE(tree.CopyPreset(1, source, 0, 0, 0, 0, 7, 0, false));
    EXPECT_EQ(synth->GetData(7 * 16), DevicePattern(120, 3));
    // The slot's own block first (to put back should the data fail), then the whole bank.
    EXPECT_EQ(PresetReads() - readsBefore, 1 + 16);
    EXPECT_EQ(tree.GetPreset(0, 7, 0).name, "From Disk");
    EXPECT_EQ(tree.GetPreset(0, 7, 0).type, 4);
    // The record shows the mirror's path for the slot, not the path of the file the preset came
    // from.
    EXPECT_EQ(tree.GetPreset(0, 7, 0).path, Mirror() / "08-Bank8/01-Preset8-1.ovp");
    EXPECT_EQ(tree.GetBank(0, 7).name, "HW BANK B8");

    // A source without a file, or a target outside the mirror, sends nothing.
    OnePresetTree nowhere{fs::path()};
    EXPECT_FALSE(tree.CopyPreset(1, nowhere, 0, 0, 0, 0, 7, 1, false));
    // Slot 16 is one past the last slot of a bank.
    EXPECT_FALSE(tree.CopyPreset(1, source, 0, 0, 0, 0, 7, 16, false));
    // Still 17 requests since the count was taken, so the two refused copies did not ask the
    // synthesizer for a single block.
    EXPECT_EQ(PresetReads() - readsBefore, 1 + 16);
}

TEST_F(DeviceTreeTest, ACopyOntoTheSynthesizerArrivesWholeOrChangesNothing)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    constexpr int kSlot = 6 * 16 + 2;
    std::array<std::uint8_t, 32> seeded = Info("Old Keys", 4, 0x02, 16);
    // The whole block is compared with this one after the failed copies, so this byte has to agree
    // as well. The slot is 6 * 16 + 2 = 98, which fits a byte.
    seeded[4] = kSlot; // the slot's own number, as the synthesizer keeps it
    synth->SetSlot(kSlot, seeded, DevicePattern(90, 4));
    OpenLibrarian();
    ConnectLibrarian();
    DevicePresetTree& tree = librarian.GetDeviceTree();
    // Brings "Old Keys" into the tree first; otherwise the record would still show its placeholder
    // and the check after a failure would say nothing.
    ASSERT_TRUE(tree.RefreshPreset(0, 6, 2));

    Preset computer;
    computer.name = "New Lead";
    computer.type = 5;
    computer.data = std::make_shared<const Preset::Data>(DevicePattern(120, 3));
    computer.dataSize = 120;
    const fs::path file = fs::path(DataRoot().getFullPathName().toStdString()) / "lead.ovp";
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(file, computer));
    OnePresetTree source(file);

    struct Case
    {
        const char* name;
        nrv::devicesim::Faults device;
        nrv::devicesim::SynthesizerFaults synthesizer;
    };
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    nrv::devicesim::SynthesizerFaults aborted;
    aborted.abortAtMessage = 2;
    // The two faults strike at different points: without replies the copy cannot get going, while
    // an aborted transfer has already begun and the old contents must survive it.
    for (const Case& c : {Case{"a silent synthesizer", silent, {}}, Case{"a transfer broken off", {}, aborted}})
    {
        SCOPED_TRACE(c.name);
        devices[0]->SetFaults(c.device);
        synth->SetFaults(c.synthesizer);
        {
            // Only the silent synthesizer waits out every request.
            std::optional<ShortWaits> silence;
            // The optional sits outside this condition so that the short waits last through the
            // copy; an object declared inside the braces would be gone before it starts.
            if (c.device.noReply)
                silence.emplace();
            EXPECT_FALSE(tree.CopyPreset(1, source, 0, 0, 0, 0, 6, 2, false));
        }
        // Both faults are taken back before the next case, which sets its own.
        devices[0]->SetFaults({});
        synth->SetFaults({});
        EXPECT_EQ(synth->GetInfo(kSlot), seeded);
        EXPECT_EQ(synth->GetData(kSlot), DevicePattern(90, 4));
        EXPECT_EQ(tree.GetPreset(0, 6, 2).name, "Old Keys");
    }

    // The bank is read again after a failure too: what the synthesizer holds is what is shown.
    synth->SetSlot(6 * 16 + 3, Info("Changed Meanwhile", 1, 0, 16), DevicePattern(10, 1));
    aborted.abortAtMessage = 2;
    synth->SetFaults(aborted);
    EXPECT_FALSE(tree.CopyPreset(1, source, 0, 0, 0, 0, 6, 2, false));
    synth->SetFaults({});
    // The copy was aimed at slot 2, and slot 3 was changed in the synthesizer without telling the
    // tree. The new name can only come from reading the bank again.
    EXPECT_EQ(tree.GetPreset(0, 6, 3).name, "Changed Meanwhile");

    // Same source and target as the failed attempts, so a failure leaves nothing behind that
    // blocks a later copy.
    ASSERT_TRUE(tree.CopyPreset(1, source, 0, 0, 0, 0, 6, 2, false));
    EXPECT_EQ(synth->GetData(kSlot), DevicePattern(120, 3));
    EXPECT_EQ(tree.GetPreset(0, 6, 2).name, "New Lead");
}

// A copy from one slot to another carries the preset through a file of the mirror, which the user
// never chose: a failure names the two slots as the lists show them, never that file.
TEST_F(DeviceTreeTest, AFailedCopyWithinTheSynthesizerNamesTheSlots)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    synth->SetSlot(0 * 16 + 3, Info("Acid Line", 0, 0x01, 16), DevicePattern(200, 2));
    synth->SetSlot(2 * 16 + 5, Info("Kept", 1, 0, 16), DevicePattern(50, 5));
    OpenLibrarian();
    ConnectLibrarian();
    DevicePresetTree& tree = librarian.GetDeviceTree();

    nrv::devicesim::SynthesizerFaults cutShort;
    cutShort.emptyFirstChunk = true;
    nrv::devicesim::SynthesizerFaults aborted;
    aborted.abortAtMessage = 2;
    struct Case
    {
        const char* name;
        nrv::platform::AtomicWriteFault write;
        nrv::devicesim::SynthesizerFaults synthesizer;
        std::string text;
    };
    // One case for each stage of the way: holding the preset in a file, reading it from the source
    // slot, sending it to the target slot. In the expected texts the bank appears by its shown
    // name, counted from 1, and the preset by its index, so (0, 3) reads "HW BANK B1, preset 3".
    for (const Case& c : {
             Case{"the preset cannot be held on the way",
                  nrv::platform::AtomicWriteFault::Write,
                  {},
                  "The preset of HW BANK B1, preset 3 could not be held on the computer on its way within the "
                  "synthesizer; HW BANK B3, preset 5 keeps what it held."},
             Case{"the preset does not arrive whole", nrv::platform::AtomicWriteFault::None, cutShort,
                  "The preset of HW BANK B1, preset 3 did not arrive whole from the synthesizer; HW BANK B3, "
                  "preset 5 keeps what it held."},
             Case{"the synthesizer does not take it whole", nrv::platform::AtomicWriteFault::None, aborted,
                  "The synthesizer did not take the whole preset; HW BANK B3, preset 5 keeps what it held."},
         })
    {
        SCOPED_TRACE(c.name);
        synth->SetFaults(c.synthesizer);
        // Set through a free function and not tied to a scope, so it stays in force until it is
        // set back below. The check in between is an EXPECT, which does not leave the test early,
        // so the reset is reached even when the check fails.
        nrv::platform::SetAtomicWriteFaultForTesting(c.write);
        {
            // Only the preset cut short leaves a silence to wait out; every other message is
            // answered, and waited for as long as a loaded machine needs.
            std::optional<ShortWaits> cutShortWaits;
            if (c.synthesizer.emptyFirstChunk)
                cutShortWaits.emplace(ShortWaits::Scope::TransferSilence);
            EXPECT_FALSE(tree.CopyPreset(2, tree, 0, 0, 3, 0, 2, 5, false));
        }
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        synth->SetFaults({});
        EXPECT_EQ(tree.GetFailure(), c.text);
        // Holds whatever the wording: no part of the message may contain the mirror's folder.
        EXPECT_EQ(tree.GetFailure().find(Mirror().string()), std::string::npos);
        // In all three cases the target slot keeps its 50 bytes, as the message promises.
        EXPECT_EQ(synth->GetData(2 * 16 + 5), DevicePattern(50, 5));
    }
}
