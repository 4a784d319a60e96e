/*
 * Exercises the preset tree on real folders and in memory: names and prefixes, loading, search,
 * selection and the file operations. TestTree opens protected members of the model and stubs its
 * virtual functions, so slots are filled from file names alone. MakeBank() and MakeProject() lay
 * out folders whose files hold their original kind and number, which lets a test follow one file
 * through copies, swaps and moves. Refused and failed operations are judged by a snapshot of the
 * whole test folder taken beforehand. The injected faults are global and are reset after each
 * operation.
 */
#include "app/librarian/IPresetTree.h"

#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

namespace
{
namespace fs = std::filesystem;
using nrv::test::CapturedLogLines;
using nrv::test::DataRoot;
using Velmora::TorvikRodaru::IPresetTree;
using Velmora::TorvikRodaru::Preset;
namespace Faults = Velmora::TorvikRodaru::PresetTreeFaults;
using Position = IPresetTree::Position;

// A tree over a test folder whose records are filled from their names only, with the model's
// protected operations opened for the tests.
class TestTree : public IPresetTree
{
public:
    explicit TestTree(const fs::path& root, int kind = kComputerKind)
        : IPresetTree(nullptr, kind)
    {
        SetRoot(root);
    }

    void Load(const std::string&) override {}
    bool CopyPreset(int, IPresetTree&, int, int, int, int, int, int, bool) override { return false; }
    bool CopyBank(int, IPresetTree&, int, int, int, int, bool) override { return false; }
    bool MovePreset(int, int, int, int) override { return false; }
    bool MoveBank(int, int, int) override { return false; }
    bool IsEditable() const override { return true; }
    int CreateProject(const std::string&) override { return 0; }
    bool Export(const fs::path&) override { return false; }
    bool Import(const fs::path&) override { return false; }
    bool DeleteProject(int) override { return false; }
    bool RefreshPreset(int, int, int) override
    {
        // The record is left as it is, so the name and path that tests see come from the loading
        // code. refreshResult lets a test pretend that a record could not be filled, and refreshes
        // counts the calls.
        ++refreshes;
        return refreshResult;
    }
    bool StorePreset(const Preset&) override { return false; }

    using IPresetTree::AddProject;
    using IPresetTree::CopyBankFolder;
    using IPresetTree::CopyPresetFile;
    using IPresetTree::LoadBank;
    using IPresetTree::LoadProject;
    using IPresetTree::MoveBankFolder;
    using IPresetTree::MovePresetFile;
    using IPresetTree::Projects;
    using IPresetTree::RemoveProject;
    using IPresetTree::SwapBankFolders;
    using IPresetTree::SwapPresetFiles;

    int refreshes = 0;
    bool refreshResult = true;
};

// A fresh folder for the running test inside the data root.
fs::path TestFolder()
{
    // The folder is named after the running test, so this must be called from inside one;
    // current_test_info() is null elsewhere.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Characters other than letters and digits become "_", because the result serves as a folder
    // name. The cast is needed since isalnum is undefined for negative char values.
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const fs::path folder = fs::path(DataRoot().getFullPathName().toStdString()) / "trees" / name;
    // A second call in the same test gives the same path with its former contents removed, so each
    // case of a loop starts with an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void WriteBytesTo(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every entry below `folder` with its contents ("/" after folder names), to compare whole trees.
std::map<std::string, std::string> TreeEntries(const fs::path& folder)
{
    // The map sorts by name. Directory iteration has no fixed order, and without the sorting two
    // snapshots could not be compared as a whole.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_directory())
            entries[name + "/"] = "";
        else
            entries[name] = ReadBytesOf(entry.path());
    }
    return entries;
}

// The names of a folder's entries in the order the tree visits them.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // With two-digit prefixes the sorted order is also the slot order; the iterator itself
    // promises none.
    std::sort(names.begin(), names.end());
    return names;
}

// A bank folder of `presets` preset files and `sequences` sequence files, each holding its name.
void MakeBank(const fs::path& folder, int presets = 16, int sequences = 16)
{
    fs::create_directories(folder);
    // Runs to the larger of the two counts, so either kind can have more files. With 17 presets
    // the last one is slot 16, named 17-P17.ovp.
    for (int slot = 0; slot < std::max(presets, sequences); ++slot)
    {
        if (slot < presets)
            WriteBytesTo(folder / (IPresetTree::MakePrefixedName("P" + std::to_string(slot + 1), slot) + ".ovp"),
                  "preset " + std::to_string(slot + 1));
        if (slot < sequences)
            WriteBytesTo(folder / (IPresetTree::MakePrefixedName("S" + std::to_string(slot + 1), slot) + ".ovs"),
                  "sequence " + std::to_string(slot + 1));
    }
}

void MakeProject(const fs::path& folder, int banks = 16)
{
    for (int bank = 0; bank < banks; ++bank)
        MakeBank(folder / IPresetTree::MakePrefixedName("B" + std::to_string(bank + 1), bank));
}

// The prefix is the slot plus one in two digits, so slot 8 gives 09 and slot 9 gives 10. Kind
// names are matched with their case. An unknown name gives kind 0, and an unknown kind or type
// gives an empty string, not an error.
TEST(PresetTreeNames, PrefixesKindsAndTypes)
{
    EXPECT_EQ(IPresetTree::MakePrefixedName("Pad", 0), "01-Pad");
    EXPECT_EQ(IPresetTree::MakePrefixedName("Pad", 8), "09-Pad");
    EXPECT_EQ(IPresetTree::MakePrefixedName("Pad", 9), "10-Pad");
    EXPECT_EQ(IPresetTree::MakePrefixedName("", 15), "16-");

    const std::vector<std::pair<std::string, int>> kinds = {{"Comp", 1}, {"Devi", 2}, {"comp", 0}, {"", 0}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(IPresetTree::KindFromName(name), kind) << name;
    EXPECT_EQ(TestTree("", 1).GetName(), "Comp");
    EXPECT_EQ(TestTree("", 2).GetName(), "Devi");
    EXPECT_EQ(TestTree("", 3).GetName(), "");

    const std::vector<std::pair<int, std::string>> types = {{-1, ""}, {0, "Bass"}, {11, "Strings"}, {12, ""}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(IPresetTree::GetTypeName(type), name) << type;
}

TEST(PresetTreeLoad, BanksByTheirEntries)
{
    struct Case
    {
        const char* what;
        std::string folderName;
        int presets;
        int sequences;
        std::vector<std::string> extra;
        bool loads;
        std::string bankName;
        int filledSlots;
    };
    // A bank loads when it holds exactly 16 .ovp and 16 .ovs files, but a wrong count still fills
    // what fits: 15 presets fill 15 slots and 17 fill 16, and both return false. Upper-case
    // extensions, hidden names and folders do not count. The bank name is what follows the first
    // three bytes, whatever those are, so "ab" gives an empty name and "03-Vol.2" keeps its dot.
    const std::vector<Case> cases = {
        {"full", "03-Keys", 16, 16, {}, true, "Keys", 16},
        {"fifteen presets", "03-Keys", 15, 16, {}, false, "Keys", 15},
        {"seventeen presets", "03-Keys", 17, 16, {}, false, "Keys", 16},
        {"fifteen sequences", "03-Keys", 16, 15, {}, false, "Keys", 16},
        {"other entries ignored",
         "03-Keys",
         16,
         16,
         {"notes.txt", "01-Loud.OVP", ".hidden.ovp", ".01-x.ovs", "sub.ovp/"},
         true,
         "Keys",
         16},
        {"short folder name", "ab", 16, 16, {}, true, "", 16},
        {"a dot in the name", "03-Vol.2", 16, 16, {}, true, "Vol.2", 16},
        {"any bytes in the name", "0\xff-\x01\x80\xfe", 16, 16, {}, true, "\x01\x80\xfe", 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path root = TestFolder();
        const fs::path bank = root / "Project" / c.folderName;
        MakeBank(bank, c.presets, c.sequences);
        for (const std::string& name : c.extra)
        {
            if (name.back() == '/')
                fs::create_directories(bank / name);
            else
                WriteBytesTo(bank / name, "x");
        }
        TestTree tree(root);
        // LoadBank needs a project at the given index, so one is added before the call.
        tree.AddProject(root / "Project");
        tree.refreshResult = false; // an unfilled record still holds its slot
        EXPECT_EQ(tree.LoadBank(bank, 0, 2), c.loads);
        EXPECT_EQ(tree.GetBank(0, 2).name, c.bankName);
        EXPECT_EQ(tree.GetBank(0, 2).folder, bank);
        for (int slot = 0; slot < IPresetTree::kSlotCount; ++slot)
        {
            const Preset& preset = tree.GetPreset(0, 2, slot);
            if (slot < c.filledSlots)
            {
                const std::string n = std::to_string(slot + 1);
                EXPECT_EQ(preset.name, "P" + n);
                EXPECT_EQ(preset.path, bank / (IPresetTree::MakePrefixedName("P" + n, slot) + ".ovp"));
            }
            else
            {
                EXPECT_TRUE(preset.path.empty()) << slot;
            }
            if (slot < c.sequences)
            {
                EXPECT_EQ(tree.GetBank(0, 2).sequences[slot],
                          bank / (IPresetTree::MakePrefixedName("S" + std::to_string(slot + 1), slot) + ".ovs"));
            }
        }
        EXPECT_EQ(tree.refreshes, std::min(c.presets, 16));
    }
}

TEST(PresetTreeLoad, ProjectsByTheirEntries)
{
    struct Case
    {
        const char* what;
        int banks;
        std::string extra; // a file, or a folder when it ends in "/"
        bool loads;
    };
    // Visible folders count and files do not, so one stray folder beside sixteen banks makes 17
    // and the load fails. A leading dot takes a folder out of the count.
    const std::vector<Case> cases = {
        {"sixteen banks", 16, "", true},
        {"stray file skipped", 16, "readme.txt", true},
        {"hidden folder skipped", 16, ".nrvtmp-1/", true},
        {"stray folder counts", 16, "zz/", false},
        {"fifteen banks", 15, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path root = TestFolder();
        const fs::path project = root / "My.Songs";
        MakeProject(project, c.banks);
        if (!c.extra.empty() && c.extra.back() == '/')
            fs::create_directories(project / c.extra);
        else if (!c.extra.empty())
            WriteBytesTo(project / c.extra, "x");
        TestTree tree(root);
        // The project is added under another name, so the check below shows that LoadProject takes
        // the name from the folder, dot included, and does so even when the load fails.
        tree.AddProject(root / "Other");
        EXPECT_EQ(tree.LoadProject(project, 0), c.loads);
        EXPECT_EQ(tree.GetProjects()[0].name, "My.Songs");
        if (c.loads)
        {
            EXPECT_EQ(tree.GetBank(0, 15).name, "B16");
        }
    }

    // No project has been added to this tree yet, so index 0 is out of range for both calls
    // although the folder exists.
    const fs::path root = TestFolder();
    TestTree tree(root);
    EXPECT_FALSE(tree.LoadProject(root, 0));
    EXPECT_FALSE(tree.LoadBank(root, 0, 0));
    // This folder does not exist on disk. Loading from it must return false, while removing the
    // project needs just a valid index: 1 is refused because the single project has index 0.
    tree.AddProject(root / "Gone");
    EXPECT_FALSE(tree.LoadProject(root / "Gone", 0));
    EXPECT_FALSE(tree.LoadBank(root / "Gone", 0, 16));
    EXPECT_FALSE(tree.LoadBank(root / "Gone", 0, -1));
    EXPECT_FALSE(tree.RemoveProject(1));
    EXPECT_TRUE(tree.RemoveProject(0));
    EXPECT_EQ(tree.GetProjectCount(), 0);
}

// Two projects in memory: project 1, bank 3 holds the interesting records; every other slot is a
// plain "Init" of type 0.
class PresetTreeSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.AddProject("/none/A");
        tree.AddProject("/none/B");
        // AddProject provides the 16 banks of 16 slots at once, even for a folder that does not
        // exist, so the loops can fill records that no file stands behind.
        for (auto& project : tree.Projects())
            for (auto& bank : project.banks)
                for (auto& preset : bank.presets)
                    preset.name = "Init";
        auto& bank = tree.Projects()[1].banks[3].presets;
        bank[0] = Record("Warm pad 2", 7, {kDark});
        bank[1] = Record("Dark soft lead", 5, {kDark, kSoft});
        bank[2] = Record("Soft bass", 0, {kSoft, kDark, kQuiet});
        bank[3] = Record("Odd", 12, {});
    }

    static Preset Record(const std::string& name, int type, std::vector<int> characteristics)
    {
        Preset preset;
        preset.name = name;
        preset.type = type;
        for (int c : characteristics)
            preset.characteristics.set(c);
        return preset;
    }

    static constexpr int kDark = 6;
    static constexpr int kQuiet = 13;
    static constexpr int kSoft = 16;
    TestTree tree{""};
};

TEST_F(PresetTreeSearch, FiltersCombine)
{
    struct Case
    {
        const char* what;
        std::vector<int> types;
        std::vector<int> characteristics;
        std::string text;
        std::vector<int> slots; // of project 1, bank 3
    };
    // Chosen types are alternatives, chosen characteristics must all be present, and the text may
    // stand anywhere in the name in upper or lower case; a record must meet all three conditions.
    // With types 0 and 5 and kDark, slot 0 drops out for its type 7, and slots 1 and 2 remain.
    // Type 12 has no bit in the filter, so "Odd" is found only when no type is chosen.
    const std::vector<Case> cases = {
        {"text in capitals", {}, {}, "PAD", {0}},
        {"both characteristics", {}, {kDark, kSoft}, "", {1, 2}},
        {"either type", {0, 5}, {kDark}, "", {1, 2}},
        {"all three", {0, 5}, {kSoft}, "SOFT", {1, 2}},
        {"type 12 with a type chosen", {7, 11}, {}, "", {0}},
        {"type 12 without a type", {}, {}, "od", {3}},
        {"nothing matches", {3}, {}, "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::bitset<12> types;
        for (int t : c.types)
            types.set(t);
        std::bitset<18> characteristics;
        for (int x : c.characteristics)
            characteristics.set(x);
        std::vector<Position> expected;
        for (int slot : c.slots)
            expected.push_back({1, 3, slot});
        const auto found = tree.Search(types, characteristics, c.text);
        // Bass and Lead also match the type 0 "Init" records; keep only the interesting bank.
        std::vector<Position> inBank;
        for (const Position& at : found)
            if (at.project == 1 && at.bank == 3)
                inBank.push_back(at);
        EXPECT_EQ(inBank, expected);
        // An "Init" record has no characteristics and contains none of the texts searched for, so
        // with either of these filters nothing outside the bank may be found.
        if (!c.text.empty() || !c.characteristics.empty())
        {
            EXPECT_EQ(found.size(), inBank.size());
        }
    }
}

TEST_F(PresetTreeSearch, NoFilterGivesEverySlotInOrder)
{
    const auto found = tree.Search({}, {}, "");
    ASSERT_EQ(found.size(), 2u * 256u);
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        // One project has 16 * 16 = 256 slots. Index 300 is therefore project 1, bank 300 / 16 %
        // 16 = 2 and slot 300 % 16 = 12.
        const int n = static_cast<int>(i);
        EXPECT_EQ(found[i], (Position{n / 256, n / 16 % 16, n % 16}));
    }
}

// Records what it was told and, once, runs an action while being told.
struct RecordingListener : IPresetTree::IListener
{
    void OnSelectionChanged(IPresetTree&) override
    {
        ++selections;
        // The action is taken out of the member before it runs, so it runs once even if it causes
        // another notification to this listener.
        if (action)
            std::exchange(action, nullptr)();
    }
    void OnTreeChanged(IPresetTree&) override { ++changes; }

    int selections = 0;
    int changes = 0;
    std::function<void()> action;
};

TEST(PresetTreeSelection, ListenersAreToldOfChangesOnly)
{
    TestTree tree("");
    tree.AddProject("/none/A");
    RecordingListener first;
    RecordingListener second;
    tree.AddListener(&first);
    tree.AddListener(&second);

    EXPECT_EQ(tree.GetCurrentSelection(), (Position{-1, -1, -1}));
    // Addresses are compared: without a selection the getters return references to the shared
    // empty objects, not copies of them.
    EXPECT_EQ(&tree.GetCurrentPreset(), &IPresetTree::EmptyPreset());
    EXPECT_EQ(&tree.GetCurrentBank(), &IPresetTree::EmptyBank());
    EXPECT_EQ(&tree.GetCurrentProject(), &IPresetTree::EmptyProject());
    EXPECT_EQ(tree.GetCurrentProjectName(), "");

    // Each position has one index out of range: project 1 of a single project, bank 16 and slot
    // -1. Such a selection is ignored and no listener is told.
    for (const Position& invalid : {Position{1, 0, 0}, Position{0, 16, 0}, Position{0, 0, -1}})
        tree.SetCurrentSelection(invalid.project, invalid.bank, invalid.slot);
    Preset replacement;
    replacement.name = "New";
    replacement.path = "/none/A/01-B/01-New.ovp";
    tree.SetCurrentPreset(replacement); // no selection: nothing happens
    EXPECT_EQ(first.selections + first.changes + second.selections + second.changes, 0);

    // The second call sets the position that is already current, so one notification is expected
    // from the two.
    tree.SetCurrentSelection(0, 2, 5);
    tree.SetCurrentSelection(0, 2, 5);
    EXPECT_EQ(first.selections, 1);
    EXPECT_EQ(second.selections, 1);
    EXPECT_EQ(tree.GetCurrentSelection(), (Position{0, 2, 5}));
    EXPECT_EQ(&tree.GetCurrentBank(), &tree.GetBank(0, 2));
    EXPECT_EQ(tree.GetCurrentProjectName(), "A");

    // Replaces the record of the selected slot in memory, path included. Listeners are told of a
    // changed tree, not of a changed selection.
    tree.SetCurrentPreset(replacement);
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(tree.GetPreset(0, 2, 5).name, "New");
    EXPECT_EQ(tree.GetPreset(0, 2, 5).path, replacement.path);

    // The first of two neighbours (the set is ordered by address) removes itself and the second
    // while being told; the second is not told afterwards, the others still are.
    RecordingListener pair[2];
    // Elements of an array have rising addresses, which ensures that pair[0] is told before
    // pair[1]. The notifying loop has to cope with listeners that leave the set meanwhile, both
    // the one being told and the next.
    pair[0].action = [&]
    {
        tree.RemoveListener(&pair[0]);
        tree.RemoveListener(&pair[1]);
    };
    tree.AddListener(&pair[0]);
    tree.AddListener(&pair[1]);
    // pair[0] is told of this change and removes both, so the next change reaches neither. first
    // and second had one selection before and get these two, which makes three.
    tree.SetCurrentSelection(0, 2, 6);
    tree.SetCurrentSelection(0, 2, 7);
    EXPECT_EQ(pair[0].selections, 1);
    EXPECT_EQ(pair[1].selections, 0);
    EXPECT_EQ(first.selections, 3);
    EXPECT_EQ(second.selections, 3);

    EXPECT_TRUE(tree.GetBanks(1).empty());
    EXPECT_EQ(tree.GetBanks(0).size(), 16u);
    EXPECT_TRUE(tree.GetPresets(0, 16).empty());
    EXPECT_EQ(tree.GetPresets(0, 15).size(), 16u);
    EXPECT_EQ(&tree.GetPreset(0, 0, 16), &IPresetTree::EmptyPreset());
}

std::vector<std::string> PresetNamesIn(const fs::path& bank)
{
    std::vector<std::string> names;
    // Hidden names are listed too, so a temporary file left behind by an operation would raise the
    // count of 16 that the move test expects.
    for (const std::string& name : Names(bank))
        if (fs::path(name).extension() == ".ovp" || name[0] == '.')
            names.push_back(name);
    return names;
}

std::vector<fs::path> PresetPaths(const fs::path& bank)
{
    std::vector<fs::path> paths;
    for (const std::string& name : PresetNamesIn(bank))
        paths.push_back(bank / name);
    return paths;
}

TEST(PresetTreeFiles, MovesKeepThePrefixesInOrder)
{
    struct Case
    {
        int from;
        int to;
        int movedEndsIn; // slot of the file first in `from`
    };
    // The target is the gap before a slot, counted while the file is still in its old place. From
    // 2 to 6 the file ends in 5, because taking it out shifts the gap down; from 6 to 2 it ends in
    // 2. 4 to 4 and 4 to 5 both change nothing, and 16 is the gap after the last slot.
    const std::vector<Case> cases = {{2, 6, 5}, {6, 2, 2}, {4, 4, 4}, {4, 5, 4}, {0, 16, 15}, {15, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        const fs::path root = TestFolder();
        const fs::path bank = root / "Project" / "01-Bank";
        MakeBank(bank);
        TestTree tree(root);
        auto paths = PresetPaths(bank);
        const std::string moved = "P" + std::to_string(c.from + 1);
        EXPECT_TRUE(tree.MovePresetFile(paths, c.from, c.to));
        EXPECT_EQ(paths, PresetPaths(bank)); // the list follows the files
        const auto names = PresetNamesIn(bank);
        ASSERT_EQ(names.size(), 16u);
        for (int slot = 0; slot < 16; ++slot)
            EXPECT_EQ(names[slot].substr(0, 3), IPresetTree::MakePrefixedName("", slot));
        EXPECT_EQ(names[c.movedEndsIn], IPresetTree::MakePrefixedName(moved, c.movedEndsIn) + ".ovp");
        EXPECT_EQ(ReadBytesOf(bank / names[c.movedEndsIn]), "preset " + std::to_string(c.from + 1));
    }

    const fs::path root = TestFolder();
    const fs::path project = root / "Project";
    MakeProject(project, 3);
    TestTree tree(root);
    std::vector<fs::path> banks = {project / "01-B1", project / "02-B2", project / "03-B3"};
    // With three banks, 3 is valid as the gap at the end but not as a source, and 4 is past the
    // end.
    EXPECT_TRUE(tree.MoveBankFolder(banks, 0, 3));
    EXPECT_EQ(Names(project), (std::vector<std::string>{"01-B2", "02-B3", "03-B1"}));
    EXPECT_EQ(banks[2], project / "03-B1");
    EXPECT_EQ(ReadBytesOf(project / "03-B1" / "01-P1.ovp"), "preset 1");
    EXPECT_FALSE(tree.MoveBankFolder(banks, 3, 0));
    EXPECT_FALSE(tree.MoveBankFolder(banks, 0, 4));
}

TEST(PresetTreeFiles, CopiesAndSwapsReplaceWholeEntries)
{
    const fs::path root = TestFolder();
    const fs::path project = root / "Project";
    MakeProject(project, 2);
    TestTree tree(root);
    const fs::path a = project / "01-B1";
    const fs::path b = project / "02-B2";

    // The copy takes the target's prefix and the source's name: 03-P3 over 05-P5 becomes 05-P3,
    // and the file it replaces is gone.
    EXPECT_TRUE(tree.CopyPresetFile(a / "03-P3.ovp", b / "05-P5.ovp"));
    EXPECT_FALSE(fs::exists(b / "05-P5.ovp"));
    EXPECT_EQ(ReadBytesOf(b / "05-P3.ovp"), "preset 3");
    EXPECT_EQ(ReadBytesOf(a / "03-P3.ovp"), "preset 3");

    fs::path newA;
    fs::path newB;
    // Each output is the new path of the file given in the same position, so newA lies in b. The
    // prefixes stay with their places: 01-P1 becomes 02-P1 there.
    EXPECT_TRUE(tree.SwapPresetFiles(a / "01-P1.ovp", b / "02-P2.ovp", &newA, &newB));
    EXPECT_EQ(newA, b / "02-P1.ovp");
    EXPECT_EQ(newB, a / "01-P2.ovp");
    EXPECT_EQ(ReadBytesOf(newA), "preset 1");
    EXPECT_EQ(ReadBytesOf(newB), "preset 2");

    WriteBytesTo(a / "notes.txt", "x");
    EXPECT_TRUE(tree.CopyBankFolder(a, b));
    EXPECT_EQ(Names(project), (std::vector<std::string>{"01-B1", "02-B1"}));
    EXPECT_EQ(Names(project / "02-B1").size(), 32u); // presets and sequences only
    // The source's first slot has held P2 since the swap above, and the copy must show that.
    EXPECT_EQ(ReadBytesOf(project / "02-B1" / "01-P2.ovp"), "preset 2");

    // A bank name with a dot: the part after it belongs to the folder name and must not be lost as
    // an extension when the prefix is changed.
    fs::rename(project / "02-B1", project / "02-Vol.2");
    EXPECT_TRUE(tree.SwapBankFolders(project / "01-B1", project / "02-Vol.2", &newA, &newB));
    EXPECT_EQ(newA, project / "02-B1");
    EXPECT_EQ(newB, project / "01-Vol.2");
    EXPECT_TRUE(tree.CopyBankFolder(project / "01-Vol.2", project / "02-B1"));
    EXPECT_EQ(Names(project), (std::vector<std::string>{"01-Vol.2", "02-Vol.2"}));
}

TEST(PresetTreeFiles, RefusalsAndFailuresLeaveEveryFile)
{
    using Operation = std::function<bool(TestTree&, const fs::path& project)>;
    struct Case
    {
        const char* what;
        Operation operation;
        // The number of the copy or rename that is to fail, counted from one within the operation;
        // 0 sets no failure.
        int failCopy;
        int failRename;
        bool firstStepStays = false; // a move keeps the swaps made before the failing one
    };
    const auto copyPreset = [](TestTree& tree, const fs::path& p)
    { return tree.CopyPresetFile(p / "01-B1" / "03-P3.ovp", p / "02-B2" / "05-P5.ovp"); };
    const auto swapPresets = [](TestTree& tree, const fs::path& p)
    { return tree.SwapPresetFiles(p / "01-B1" / "03-P3.ovp", p / "02-B2" / "05-P5.ovp"); };
    const auto copyBank = [](TestTree& tree, const fs::path& p)
    { return tree.CopyBankFolder(p / "01-B1", p / "02-B2"); };
    const auto swapBanks = [](TestTree& tree, const fs::path& p)
    { return tree.SwapBankFolders(p / "01-B1", p / "02-B2"); };
    const auto movePreset = [](TestTree& tree, const fs::path& p)
    {
        auto paths = PresetPaths(p / "01-B1");
        return tree.MovePresetFile(paths, 3, 6); // two swaps of three renames
    };
    // A copy writes the new entry, renames the target aside and then renames the copy into place,
    // which gives its three points of failure; a bank takes 32 file copies. A swap takes three
    // renames. The last case fails at rename 5, the second rename of the second swap, when slots 3
    // and 4 have already been swapped. Cases with 0 for both numbers must be refused without any
    // fault, among them paths that prove equal only after "." and ".." are resolved.
    const std::vector<Case> cases = {
        {"copy preset, the copy", copyPreset, 1, 0},
        {"copy preset, setting the target aside", copyPreset, 0, 1},
        {"copy preset, naming the copy", copyPreset, 0, 2},
        {"swap presets, first rename", swapPresets, 0, 1},
        {"swap presets, second rename", swapPresets, 0, 2},
        {"swap presets, third rename", swapPresets, 0, 3},
        {"copy bank, first file", copyBank, 1, 0},
        {"copy bank, last file", copyBank, 32, 0},
        {"copy bank, setting the target aside", copyBank, 0, 1},
        {"copy bank, naming the copy", copyBank, 0, 2},
        {"swap banks, first rename", swapBanks, 0, 1},
        {"swap banks, second rename", swapBanks, 0, 2},
        {"swap banks, third rename", swapBanks, 0, 3},
        {"onto itself: preset",
         [](TestTree& tree, const fs::path& p)
         { return tree.CopyPresetFile(p / "01-B1" / "03-P3.ovp", p / "01-B1" / ".." / "01-B1" / "03-P3.ovp"); },
         0, 0},
        {"onto itself: bank",
         [](TestTree& tree, const fs::path& p) { return tree.CopyBankFolder(p / "01-B1", p / "01-B1/"); }, 0, 0},
        {"swap with itself",
         [](TestTree& tree, const fs::path& p) { return tree.SwapBankFolders(p / "01-B1", p / "./01-B1"); }, 0, 0},
        {"bank onto the folder holding it",
         [](TestTree& tree, const fs::path& p) { return tree.CopyBankFolder(p / "01-B1", p); }, 0, 0},
        {"missing source",
         [](TestTree& tree, const fs::path& p)
         { return tree.CopyPresetFile(p / "01-B1" / "77-None.ovp", p / "02-B2" / "05-P5.ovp"); },
         0, 0},
        {"kinds mixed",
         [](TestTree& tree, const fs::path& p) { return tree.SwapPresetFiles(p / "01-B1", p / "02-B2" / "05-P5.ovp"); },
         0, 0},
        {"target outside the root",
         [](TestTree& tree, const fs::path& p) {
             // The project is Root/Project, so two steps up is the test folder and the target lies
             // beside the root. It exists, and the snapshot shows that it was not replaced.
             return tree.CopyPresetFile(p / "01-B1" / "03-P3.ovp",
                                        p.parent_path().parent_path() / "Outside" / "01-Keep.ovp");
         },
         0, 0},
        {"swap outside the root",
         [](TestTree& tree, const fs::path& p)
         { return tree.SwapBankFolders(p / "01-B1", p.parent_path().parent_path() / "Outside"); },
         0, 0},
        {"the root itself",
         [](TestTree& tree, const fs::path& p)
         { return tree.SwapBankFolders(p.parent_path(), p.parent_path().parent_path() / "Outside"); },
         0, 0},
        {"a move's second swap", movePreset, 0, 5, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path folder = TestFolder();
        const fs::path project = folder / "Root" / "Project";
        MakeProject(project, 2);
        WriteBytesTo(folder / "Outside" / "01-Keep.ovp", "keep");
        // Taken after the last file of the setup is written, and from the folder above the root,
        // so that changes outside the root show as well.
        const auto before = TreeEntries(folder);
        TestTree tree(folder / "Root");
        CapturedLogLines log("preset error\n");
        Faults::FailCopy(c.failCopy);
        Faults::FailRename(c.failRename);
        bool result = true;
        EXPECT_NO_THROW(result = c.operation(tree, project));
        // Reset before the checks and the next case, so that a fault which was not reached cannot
        // strike later.
        Faults::Reset();
        EXPECT_FALSE(result);
        if (c.firstStepStays)
        {
            // The first swap has given two files new names, so the listing differs from the
            // snapshot. The equal count shows that no entry disappeared and no temporary one was
            // added.
            EXPECT_EQ(TreeEntries(folder).size(), before.size());
        }
        else
        {
            EXPECT_EQ(TreeEntries(folder), before);
        }
        if (c.failCopy + c.failRename > 0)
        {
            EXPECT_GE(log.Count("preset"), 1);
            // The failure names what could not be changed, and why.
            EXPECT_NE(tree.GetFailure().find("\"" + project.string() + "/"), std::string::npos) << tree.GetFailure();
            EXPECT_NE(tree.GetFailure().find("(Input/output error)"), std::string::npos) << tree.GetFailure();
        }
    }
}

TEST(PresetTreeFiles, EmptyRootRefusesEverything)
{
    const fs::path folder = TestFolder();
    MakeProject(folder / "Project", 2);
    const auto before = TreeEntries(folder);
    // With an empty root no path counts as lying inside it, so operations on existing files are
    // refused as well.
    TestTree tree("");
    EXPECT_FALSE(tree.SwapBankFolders(folder / "Project" / "01-B1", folder / "Project" / "02-B2"));
    EXPECT_FALSE(
        tree.CopyPresetFile(folder / "Project" / "01-B1" / "01-P1.ovp", folder / "Project" / "02-B2" / "01-P1.ovp"));
    EXPECT_EQ(TreeEntries(folder), before);
}
} // namespace
