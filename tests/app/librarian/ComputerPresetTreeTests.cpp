// The computer preset tree on real folders: its load, new projects and their names, copies,
// swaps, moves, deletion and updates, and the transfers from the simulated synthesizer.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include "platform/Directory.h"

#include <Poco/Checksum.h>
#include <Poco/Zip/ZipArchive.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

using namespace nrv::test;
namespace fs = std::filesystem;

namespace
{
std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().string()] = entry.is_regular_file() ? ReadFile(juce::File(entry.path().string())) : "/";
    return files;
}

class CountingListener final : public IPresetTree::IListener
{
public:
    void OnSelectionChanged(IPresetTree&) override { ++selections; }
    void OnTreeChanged(IPresetTree&) override { ++changes; }
    int selections = 0;
    int changes = 0;
};

std::vector<std::uint8_t> Pattern(std::size_t size, int seed)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 3 + static_cast<std::size_t>(seed)) & 0xFF);
    return data;
}

class ComputerTreeTest : public LibrarianTest
{
protected:
    fs::path Root() const { return fs::path(DataRoot().getFullPathName().toStdString()) / "Local"; }

    ComputerPresetTree tree{nullptr};
};
} // namespace

TEST_F(ComputerTreeTest, LoadCreatesTheRootAndListsOnlyWholeProjects)
{
    tree.Load(Root().string());
    EXPECT_TRUE(fs::is_directory(Root()));
    EXPECT_EQ(tree.GetProjectCount(), 0);

    ASSERT_EQ(tree.CreateProject("Kept"), 0);
    ASSERT_EQ(tree.CreateProject("Short"), 1);
    fs::remove_all(tree.GetBank(1, 15).folder);
    fs::create_directories(Root() / "Reserved");
    fs::copy(Root() / "Kept", Root() / ".hidden", fs::copy_options::recursive);
    fs::copy(Root() / "Kept", Root() / "Reserved", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetProjects()[0].name, "Kept");
    for (const char* kept : {"Short", "Reserved", ".hidden"})
        EXPECT_TRUE(fs::is_directory(Root() / kept)) << kept;
}

TEST_F(ComputerTreeTest, NewProjectsAreNumberedFilledAndSelectedQuietly)
{
    tree.Load(Root().string());
    CountingListener listener;
    tree.AddListener(&listener);
    struct Case
    {
        std::string requested;
        int index;
        std::string name; // empty: refused
    };
    const std::vector<Case> cases = {
        {"", 0, "New project"},
        {"", 1, "New project_2"},
        {"Take_9", 2, "Take_9"},
        {"Take_9", 3, "Take_10"},
        {"my_2b", 4, "my_2b"},
        {"my_2b", 5, "my_3"},
        {"n_12345678901234567890", 6, "n_12345678901234567890"},
        {"n_12345678901234567890", 7, "n_12345678901234567890_2"},
        {"a/b", 0, ""},
        {".x", 0, ""},
        {"..", 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        const int count = tree.GetProjectCount();
        EXPECT_EQ(tree.CreateProject(c.requested), c.index);
        if (c.name.empty())
        {
            EXPECT_EQ(tree.GetProjectCount(), count);
            continue;
        }
        ASSERT_EQ(tree.GetProjectCount(), count + 1);
        EXPECT_EQ(tree.GetProjects()[static_cast<std::size_t>(c.index)].name, c.name);
        EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{c.index, 0, 0}));
    }
    EXPECT_FALSE(fs::exists(Root() / "a"));
    EXPECT_EQ(listener.selections, 0);
    EXPECT_EQ(listener.changes, 0);

    const fs::path project = Root() / "Take_10";
    const auto banks = nrv::platform::ListDirectorySorted(project.string());
    ASSERT_EQ(banks.size(), 16u);
    EXPECT_EQ(banks.front(), "01-Take_10-B1");
    EXPECT_EQ(banks.back(), "16-Take_10-B16");
    EXPECT_EQ(tree.GetPreset(3, 0, 0).name, "Take_10-B1-P1");
    EXPECT_EQ(tree.GetPreset(3, 15, 15).path, project / "16-Take_10-B16/16-Take_10-B16-P16.ovp");
    EXPECT_EQ(ReadFile(juce::File((project / "01-Take_10-B1/01-Take_10-B1-S1.ovs").string())), "Take_10-B1-S1\n");
    EXPECT_EQ(tree.GetBank(3, 0).sequences[0], project / "01-Take_10-B1/01-Take_10-B1-S1.ovs");
    tree.RemoveListener(&listener);
}

TEST_F(ComputerTreeTest, CopiesSwapsMovesAndDeletionsReloadWhatTheyTouched)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    tree.CreateProject("B");

    // A copy keeps the target's prefix and takes the source's name.
    ASSERT_TRUE(tree.CopyPreset(1, tree, 0, 0, 1, 0, 0, 4, false));
    EXPECT_EQ(tree.GetPreset(0, 0, 4).name, "A-B1-P2");
    EXPECT_EQ(tree.GetPreset(0, 0, 4).path.filename(), "05-A-B1-P2.ovp");
    EXPECT_EQ(tree.GetPreset(0, 0, 1).name, "A-B1-P2");

    // A swap across projects reloads both banks.
    ASSERT_TRUE(tree.CopyPreset(1, tree, 1, 2, 3, 0, 5, 6, true));
    EXPECT_EQ(tree.GetPreset(0, 5, 6).name, "B-B3-P4");
    EXPECT_EQ(tree.GetPreset(1, 2, 3).name, "A-B6-P7");

    // Banks: a copy replaces the target's files, a swap exchanges the folders.
    ASSERT_TRUE(tree.CopyBank(1, tree, 1, 0, 0, 7, false));
    EXPECT_EQ(tree.GetPreset(0, 7, 0).name, "B-B1-P1");
    EXPECT_EQ(tree.GetBank(0, 7).name, "B-B1");
    ASSERT_TRUE(tree.CopyBank(1, tree, 0, 1, 1, 1, true));
    EXPECT_EQ(tree.GetBank(1, 1).name, "A-B2");
    EXPECT_EQ(tree.GetBank(0, 1).name, "B-B2");

    // Moves renumber preset files only; a negative or too large target is refused.
    tree.MovePreset(0, 3, 0, 16);
    EXPECT_EQ(tree.GetPreset(0, 3, 15).name, "A-B4-P1");
    EXPECT_EQ(tree.GetPreset(0, 3, 0).name, "A-B4-P2");
    EXPECT_EQ(tree.GetBank(0, 3).sequences[0].filename(), "01-A-B4-S1.ovs");
    tree.MoveBank(0, 15, 0);
    EXPECT_EQ(tree.GetBank(0, 0).name, "A-B16");
    EXPECT_EQ(tree.GetBank(0, 1).name, "A-B1");
    const auto before = Snapshot(Root());
    tree.MovePreset(0, 3, 0, -1);
    tree.MovePreset(0, 3, 0, 17);
    tree.MoveBank(0, 0, -1);
    EXPECT_FALSE(tree.CopyPreset(1, tree, 0, 0, 16, 0, 0, 0, false));
    EXPECT_FALSE(tree.CopyBank(1, tree, 2, 0, 0, 0, false));
    EXPECT_EQ(Snapshot(Root()), before);

    // Deleting keeps the selection.
    tree.SetCurrentSelection(1, 2, 2);
    EXPECT_TRUE(tree.DeleteProject(0));
    EXPECT_FALSE(fs::exists(Root() / "A"));
    EXPECT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{1, 2, 2}));
    EXPECT_FALSE(tree.DeleteProject(1));
}

TEST_F(ComputerTreeTest, AnUpdatedPresetIsSavedAndRenamedOnlyWithinItsBank)
{
    tree.Load(Root().string());
    tree.CreateProject("P");
    tree.SetCurrentSelection(0, 1, 2);
    const fs::path own = tree.GetPreset(0, 1, 2).path;

    Preset renamed = tree.GetPreset(0, 1, 2);
    renamed.name = "Renamed";
    renamed.path = own.parent_path() / "03-Renamed.ovp";
    tree.SetCurrentPreset(renamed);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(tree.GetPreset(0, 1, 2).path, renamed.path);
    Preset read;
    ASSERT_TRUE(Velmora::TorvikRodaru::ReadPreset(renamed.path, read));
    EXPECT_EQ(read.name, "Renamed");

    // A record from another folder, or naming another slot's file, moves nothing.
    for (const fs::path& elsewhere : {tree.GetPreset(0, 5, 0).path, tree.GetPreset(0, 1, 3).path})
    {
        SCOPED_TRACE(elsewhere.string());
        const std::string other = ReadFile(juce::File(elsewhere.string()));
        Preset moved = tree.GetPreset(0, 1, 2);
        moved.name = "Stays";
        moved.path = elsewhere;
        tree.SetCurrentPreset(moved);
        EXPECT_EQ(tree.GetPreset(0, 1, 2).path, renamed.path);
        EXPECT_EQ(ReadFile(juce::File(elsewhere.string())), other);
        ASSERT_TRUE(Velmora::TorvikRodaru::ReadPreset(renamed.path, read));
        EXPECT_EQ(read.name, "Stays");
    }
}

TEST_F(ComputerTreeTest, PresetsAndBanksComeFromTheSynthesizer)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    for (int slot = 0; slot < 16; ++slot)
    {
        std::array<std::uint8_t, 32> info{};
        const std::string name = "Dev" + std::to_string(slot);
        std::copy(name.begin(), name.end(), info.begin() + 9);
        synth->SetSlot(4 * 16 + slot, info, Pattern(64, slot));
    }
    OpenLibrarian();
    ConnectLibrarian();
    ComputerPresetTree& local = librarian.GetComputerTree();
    ASSERT_EQ(local.CreateProject("Mine"), 0);
    DevicePresetTree& device = librarian.GetDeviceTree();

    const fs::path file = local.GetPreset(0, 2, 0).path;
    ASSERT_TRUE(local.CopyPreset(2, device, 0, 4, 3, 0, 2, 0, false));
    EXPECT_EQ(local.GetPreset(0, 2, 0).path, file);
    EXPECT_EQ(local.GetPreset(0, 2, 0).name, "Dev3");
    EXPECT_EQ(*local.GetPreset(0, 2, 0).data, Pattern(64, 3));

    // A silent synthesizer changes no file and no name.
    const auto before = Snapshot(fs::path(Templates()) / "Quandor/Local");
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    {
        ShortWaits silence;
        EXPECT_FALSE(local.CopyBank(2, device, 0, 4, 0, 5, false));
        EXPECT_FALSE(local.CopyPreset(2, device, 0, 4, 1, 0, 5, 1, false));
    }
    EXPECT_EQ(Snapshot(fs::path(Templates()) / "Quandor/Local"), before);
    EXPECT_EQ(local.GetBank(0, 5).name, "Mine-B6");
    devices[0]->SetFaults({});

    ASSERT_TRUE(local.CopyBank(2, device, 0, 4, 0, 5, false));
    EXPECT_EQ(local.GetBank(0, 5).name, "HW BANK B5");
    EXPECT_EQ(local.GetBank(0, 5).folder.filename(), "06-HW BANK B5");
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(local.GetPreset(0, 5, slot).name, "Dev" + std::to_string(slot));
    EXPECT_EQ(local.GetBank(0, 5).sequences[0].filename(), "01-Mine-B6-S1.ovs");
}

namespace
{
// A zip file written record by record (stored, no compression), names exactly as given.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    std::string central;
    const auto u16 = [](std::string& to, std::uint32_t v)
    {
        to += static_cast<char>(v & 0xFF);
        to += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto u32 = [&](std::string& to, std::uint32_t v)
    {
        u16(to, v & 0xFFFF);
        u16(to, v >> 16);
    };
    for (const auto& [name, data] : entries)
    {
        Poco::Checksum checksum(Poco::Checksum::TYPE_CRC32);
        checksum.update(data);
        const std::uint32_t crc = checksum.checksum();
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t size = static_cast<std::uint32_t>(data.size());
        u32(out, 0x04034b50);
        u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
        u32(out, crc), u32(out, size), u32(out, size);
        u16(out, static_cast<std::uint32_t>(name.size())), u16(out, 0);
        out += name + data;
        u32(central, 0x02014b50);
        u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0x21);
        u32(central, crc), u32(central, size), u32(central, size);
        u16(central, static_cast<std::uint32_t>(name.size())), u16(central, 0), u16(central, 0), u16(central, 0),
            u16(central, 0);
        u32(central, 0), u32(central, offset);
        central += name;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0), u16(out, static_cast<std::uint32_t>(entries.size())),
        u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size())), u32(out, at), u16(out, 0);
    return out;
}

bool UnzipAccepts(const fs::path& archive)
{
    return std::system(("unzip -tq '" + archive.string() + "' > /dev/null 2>&1").c_str()) == 0;
}
} // namespace

TEST_F(ComputerTreeTest, ArchivesRoundTripForPresetsBanksAndProjects)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    CapturedLogLines log("preset info\n");

    // A preset into slot 4 of another bank takes prefix 05 and the entry's name.
    tree.SetCurrentSelection(0, 0, 2);
    ASSERT_TRUE(tree.Export(out / "p.ovpz"));
    EXPECT_TRUE(UnzipAccepts(out / "p.ovpz"));
    tree.SetCurrentSelection(0, 6, 4);
    const fs::path replaced = tree.GetPreset(0, 6, 4).path;
    ASSERT_TRUE(tree.Import(out / "p.ovpz"));
    EXPECT_EQ(tree.GetPreset(0, 6, 4).path, tree.GetBank(0, 6).folder / "05-A-B1-P3.ovp");
    EXPECT_EQ(tree.GetPreset(0, 6, 4).name, "A-B1-P3");
    EXPECT_FALSE(fs::exists(replaced));
    // The same name again keeps the file.
    ASSERT_TRUE(tree.Import(out / "p.ovpz"));
    EXPECT_TRUE(fs::exists(tree.GetBank(0, 6).folder / "05-A-B1-P3.ovp"));
    EXPECT_EQ(nrv::platform::ListDirectorySorted(tree.GetBank(0, 6).folder.string()).size(), 32u);

    // A bank holds its folder entry and 32 files under the bank's name.
    tree.SetCurrentSelection(0, 1, 0);
    ASSERT_TRUE(tree.Export(out / "b.ovbz"));
    EXPECT_TRUE(UnzipAccepts(out / "b.ovbz"));
    {
        std::ifstream in(out / "b.ovbz", std::ios::binary);
        const Poco::Zip::ZipArchive zip(in);
        std::vector<std::string> names;
        for (auto h = zip.headerBegin(); h != zip.headerEnd(); ++h)
            names.push_back(h->first);
        ASSERT_EQ(names.size(), 33u);
        EXPECT_EQ(names.front(), "A-B2/");
        EXPECT_EQ(names.back(), "A-B2/16-A-B2-S16.ovs");
    }
    tree.SetCurrentSelection(0, 3, 0);
    ASSERT_TRUE(tree.Import(out / "b.ovbz"));
    EXPECT_EQ(tree.GetBank(0, 3).folder.filename(), "04-A-B2");
    EXPECT_EQ(tree.GetPreset(0, 3, 0).name, "A-B2-P1");
    EXPECT_FALSE(fs::exists(Root() / "A/04-A-B4"));

    // A project with a taken name comes in numbered and selected.
    ASSERT_TRUE(tree.Export(out / "a.ovprojz"));
    EXPECT_TRUE(UnzipAccepts(out / "a.ovprojz"));
    ASSERT_TRUE(tree.Import(out / "a.ovprojz"));
    ASSERT_EQ(tree.GetProjectCount(), 2);
    EXPECT_EQ(tree.GetProjects()[1].name, "A_2");
    EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{1, 0, 0}));
    EXPECT_EQ(tree.GetBank(1, 3).name, "A-B2");
    EXPECT_EQ(log.Count("Export OK"), 3);

    // Unknown extensions: a log line and no file.
    EXPECT_FALSE(tree.Export(out / "x.zip"));
    EXPECT_FALSE(fs::exists(out / "x.zip"));
    EXPECT_EQ(log.Count("Export Failed - unknown extension for file " + (out / "x.zip").string()), 1);
    fs::copy_file(out / "p.ovpz", out / "p.zip");
    EXPECT_FALSE(tree.Import(out / "p.zip"));
    EXPECT_EQ(log.Count("Import Failed - unknown extension for file " + (out / "p.zip").string()), 1);
    // Nothing hidden is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

TEST_F(ComputerTreeTest, HostileArchivesAreRefusedAndChangeNothing)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    tree.SetCurrentSelection(0, 1, 1);
    ASSERT_TRUE(tree.Export(out / "good.ovbz"));
    const std::string preset = ReadFile(juce::File(tree.GetPreset(0, 0, 0).path.string()));

    std::vector<std::pair<std::string, std::string>> fifteen{{"B/", ""}};
    for (int i = 1; i <= 16; ++i)
    {
        if (i < 16)
            fifteen.emplace_back("B/" + std::to_string(i + 10) + "-P.ovp", preset);
        fifteen.emplace_back("B/" + std::to_string(i + 10) + "-S.ovs", "S\n");
    }
    // A whole project but for one preset that does not read.
    std::vector<std::pair<std::string, std::string>> project{{"Q/", ""}};
    for (int b = 1; b <= 16; ++b)
        for (int i = 1; i <= 16; ++i)
        {
            const std::string bank = "Q/" + std::to_string(b + 10) + "-B/";
            project.emplace_back(bank + std::to_string(i + 10) + "-P.ovp", b == 9 && i == 3 ? "junk" : preset);
            project.emplace_back(bank + std::to_string(i + 10) + "-S.ovs", "S\n");
        }
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 1001; ++i)
        many.emplace_back("P" + std::to_string(i), preset);
    struct Case
    {
        const char* name;
        const char* extension;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"traversal", ".ovpz", RawZip({{"../evil.ovp", preset}})},
        {"absolute", ".ovpz", RawZip({{"/tmp/evil.ovp", preset}})},
        {"backslash", ".ovpz", RawZip({{"a\\evil.ovp", preset}})},
        {"hidden", ".ovpz", RawZip({{".evil", preset}})},
        {"nested traversal", ".ovbz", RawZip({{"B/../../evil.ovp", preset}})},
        {"not a preset", ".ovpz", RawZip({{"Junk", "not a preset"}})},
        {"two presets", ".ovpz", RawZip({{"One", preset}, {"Two", preset}})},
        {"fifteen presets", ".ovbz", RawZip(fifteen)},
        {"too many entries", ".ovprojz", RawZip(many)},
        {"a preset that does not read", ".ovprojz", RawZip(project)},
        {"damaged", ".ovbz", ReadFile(juce::File((out / "good.ovbz").string())).substr(0, 700)},
        {"garbage", ".ovpz", std::string(300, 'x')},
        {"wrong kind", ".ovpz", ReadFile(juce::File((out / "good.ovbz").string()))},
        {"a bank as a project", ".ovprojz", ReadFile(juce::File((out / "good.ovbz").string()))},
        {"empty", ".ovbz", RawZip({})},
    };
    const auto before = Snapshot(Root());
    const auto beforeRecords = tree.GetProjects();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path archive = out / (std::string("hostile") + c.extension);
        WriteFile(juce::File(archive.string()), c.bytes);
        EXPECT_FALSE(tree.Import(archive));
        EXPECT_EQ(Snapshot(Root()), before);
        EXPECT_EQ(tree.GetProjectCount(), 1);
        EXPECT_EQ(tree.GetBank(0, 1).name, beforeRecords[0].banks[1].name);
        EXPECT_FALSE(fs::exists(fs::path(DataRoot().getFullPathName().toStdString()) / "evil.ovp"));
        EXPECT_FALSE(fs::exists("/tmp/evil.ovp"));
    }
}
