// The computer preset tree on real folders: its load, new projects and their names, copies,
// swaps, moves, deletion and updates, and the transfers from the simulated synthesizer.
#include "tests/app/librarian/LibrarianRig.h"
#include "tests/app/librarian/FolderSnapshot.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/librarian/record/PresetFile.h"
#include "platform/AtomicFile.h"
#include "platform/Directory.h"
#include "platform/Utf8.h"
#include "tests/support/FileShapes.h"
#include "tests/support/FileSizeLimit.h"

#include <Poco/Checksum.h>
#include <Poco/Zip/ZipArchive.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace nrv::test;
namespace fs = std::filesystem;

namespace
{
class CountingListener final : public IPresetTree::IListener
{
public:
    void OnSelectionChanged(IPresetTree&) override { ++selections; }
    void OnTreeChanged(IPresetTree&) override { ++changes; }
    int selections = 0;
    int changes = 0;
};

std::vector<std::uint8_t> ComputerPattern(std::size_t size, int seed)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 3 + static_cast<std::size_t>(seed)) & 0xFF);
    return data;
}

// The hidden folders (old files put aside) in `folder`, but `known`.
std::vector<fs::path> HiddenFolders(const fs::path& folder, const std::vector<fs::path>& known = {})
{
    std::vector<fs::path> hidden;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.' &&
            std::find(known.begin(), known.end(), entry.path()) == known.end())
            hidden.push_back(entry.path());
    return hidden;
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

// A project that does not load stays out of the list, as before, but not silently: the log names
// the project and what is missing, and the tree keeps the reason for the librarian to tell. Put
// back, the file brings the project back.
TEST_F(ComputerTreeTest, AProjectMissingAFileStaysOutNamingWhatIsMissingUntilItIsBack)
{
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("Kept"), 0);
    ASSERT_EQ(tree.CreateProject("Broken"), 1);
    ASSERT_EQ(tree.CreateProject("Short"), 2);
    const fs::path bank = tree.GetBank(1, 0).folder;
    const fs::path missing = tree.GetPreset(1, 0, 4).path;
    const fs::path aside = Root().parent_path() / "aside.ovp";
    fs::rename(missing, aside);
    fs::remove_all(tree.GetBank(2, 9).folder);
    const std::string brokenWhy = "preset file 05 is missing in bank folder \"" + bank.string() + "\"";
    const std::string shortWhy = "bank folder 10 is missing in \"" + (Root() / "Short").string() + "\"";

    CapturedLogLines log("preset info\n");
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetProjects()[0].name, "Kept");
    EXPECT_EQ(log.Count("| preset          | warning | Project \"Broken\" not loaded: " + brokenWhy + "\n"), 1);
    EXPECT_EQ(log.Count("| preset          | warning | Project \"Short\" not loaded: " + shortWhy + "\n"), 1);
    EXPECT_EQ(tree.GetProjectsNotLoaded(),
              (std::vector<std::string>{"\"Broken\": " + brokenWhy, "\"Short\": " + shortWhy}));

    fs::rename(aside, missing);
    tree.Load(Root().string());
    EXPECT_EQ(tree.GetProjectNames(), (std::vector<std::string>{"Broken", "Kept"}));
    EXPECT_EQ(tree.GetProjectsNotLoaded(), (std::vector<std::string>{"\"Short\": " + shortWhy}));

    // Too many files are counted, as they are not numbered twice.
    fs::copy_file(tree.GetPreset(0, 2, 0).path, tree.GetBank(0, 2).folder / "17-Extra.ovp");
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 1);
    ASSERT_EQ(tree.GetProjectsNotLoaded().size(), 2u);
    EXPECT_EQ(tree.GetProjectsNotLoaded()[0], "\"Broken\": bank folder \"" +
                                                  (Root() / "Broken" / "03-Broken-B3").string() +
                                                  "\" holds 17 preset files, not 16");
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
    // Selected quietly; the views hear of each new project as a change of the tree.
    EXPECT_EQ(listener.selections, 0);
    EXPECT_EQ(listener.changes, 8);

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
    const auto before = FolderSnapshot(Root());
    tree.MovePreset(0, 3, 0, -1);
    tree.MovePreset(0, 3, 0, 17);
    tree.MoveBank(0, 0, -1);
    EXPECT_FALSE(tree.CopyPreset(1, tree, 0, 0, 16, 0, 0, 0, false));
    EXPECT_FALSE(tree.CopyBank(1, tree, 2, 0, 0, 0, false));
    EXPECT_EQ(FolderSnapshot(Root()), before);

    // Deleting keeps the selected preset, wherever its project moves; deleting its project leaves
    // no selection.
    tree.SetCurrentSelection(1, 2, 2);
    EXPECT_TRUE(tree.DeleteProject(0));
    EXPECT_FALSE(fs::exists(Root() / "A"));
    EXPECT_EQ(tree.GetProjectCount(), 1);
    EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{0, 2, 2}));
    EXPECT_EQ(tree.GetCurrentProjectName(), "B");
    EXPECT_FALSE(tree.DeleteProject(1));
    EXPECT_TRUE(tree.DeleteProject(0));
    EXPECT_EQ(tree.GetCurrentSelection(), IPresetTree::Position{});
}

// Where the old bank cannot be removed once its copy is in, the copy goes again and the old bank
// comes back: nothing is left behind. Where part of it was removed already, or it cannot come back,
// the failure says where it is. A project delete that fails on the way says what it held and what is left, and the
// list keeps only what still loads.
TEST_F(ComputerTreeTest, AReplaceOrDeleteThatCannotRemoveEverythingSaysWhatItLeft)
{
    namespace faults = Velmora::TorvikRodaru::PresetTreeFaults;
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("A"), 0);
    ASSERT_EQ(tree.CreateProject("B"), 1);
    const fs::path target = tree.GetBank(0, 3).folder;
    const auto before = FolderSnapshot(Root());

    // The first removal fails: nothing of the old bank is gone.
    faults::FailRemove(1);
    EXPECT_FALSE(tree.CopyBank(1, tree, 0, 1, 0, 3, false));
    faults::Reset();
    EXPECT_EQ(FolderSnapshot(Root()), before);
    EXPECT_EQ(tree.GetFailure(), "The computer's bank folder \"" + target.string() +
                                     "\" cannot be replaced (Permission denied); nothing was changed.");
    EXPECT_EQ(tree.GetBank(0, 3).name, "A-B4");

    // The third: two files of the old bank are gone; the new bank is in place.
    faults::FailRemove(3);
    EXPECT_FALSE(tree.CopyBank(1, tree, 0, 1, 0, 3, false));
    faults::Reset();
    EXPECT_EQ(tree.GetBank(0, 3).name, "A-B2");
    const std::vector<fs::path> hidden = HiddenFolders(Root() / "A");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(hidden[0]), fs::directory_iterator()), 30);
    EXPECT_EQ(tree.GetFailure(), "The computer's bank folder \"" + target.string() +
                                     "\" was replaced, but its old files could not all be removed (Permission "
                                     "denied): the rest of them are in \"" +
                                     hidden[0].string() + "\".");

    // The first removal fails and the old bank cannot be set back: the new bank stays in its place,
    // and the failure names where the old one is.
    faults::FailRemove(1);
    faults::FailRename(4);
    EXPECT_FALSE(tree.CopyBank(1, tree, 0, 0, 0, 4, false));
    faults::Reset();
    const fs::path fifth = Root() / "A" / "05-A-B1";
    EXPECT_TRUE(fs::is_directory(fifth));
    EXPECT_EQ(tree.GetBank(0, 4).folder, fifth);
    EXPECT_EQ(tree.GetBank(0, 4).name, "A-B1");
    const std::vector<fs::path> aside = HiddenFolders(Root() / "A", hidden);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(aside[0] / "01-A-B5-P1.ovp"));
    EXPECT_EQ(tree.GetFailure(), "The computer's bank folder \"" + (Root() / "A" / "05-A-B5").string() +
                                     "\" was replaced, but its old files could not be removed (Permission denied) "
                                     "nor put back (Input/output error): they are in \"" +
                                     aside[0].string() + "\".");

    // Neither the new bank nor the old one can be put in place: the failure names where both are.
    faults::FailRename(2, 2);
    EXPECT_FALSE(tree.CopyBank(1, tree, 0, 0, 0, 5, false));
    faults::Reset();
    const fs::path sixth = Root() / "A" / "06-A-B6";
    EXPECT_FALSE(fs::exists(sixth));
    fs::path old;
    fs::path fresh;
    for (const auto& entry : fs::directory_iterator(Root() / "A"))
    {
        if (entry.path().filename().string()[0] != '.')
            continue;
        if (fs::exists(entry.path() / "01-A-B6-P1.ovp"))
            old = entry.path();
        else if (fs::exists(entry.path() / "01-A-B1-P1.ovp"))
            fresh = entry.path();
    }
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(tree.GetFailure(), "The computer's bank folder \"" + sixth.string() +
                                     "\" cannot be replaced (Input/output error) nor put back (Input/output error): "
                                     "its files are in \"" +
                                     old.string() + "\", the new ones in \"" + fresh.string() + "\".");
    // Set right by hand, the project loads again as it was.
    fs::rename(old, sixth);
    fs::remove_all(fresh);
    tree.Load(Root().string());
    EXPECT_EQ(tree.GetBank(0, 5).name, "A-B6");

    // Project B loses its first bank and three presets and six sequences of its second.
    const fs::path project = Root() / "B";
    faults::FailRemove(40);
    EXPECT_FALSE(tree.DeleteProject(1));
    faults::Reset();
    EXPECT_EQ(tree.GetFailure(), "The project \"B\" was deleted only in part: \"" +
                                     (project / "02-B-B2" / "04-B-B2-P4.ovp").string() +
                                     "\" cannot be removed (Permission denied). It held 16 bank folders, 256 "
                                     "presets; left in \"" +
                                     project.string() + "\": 15 bank folders, 237 presets.");
    EXPECT_EQ(tree.GetProjectNames(), std::vector<std::string>{"A"});
    EXPECT_TRUE(fs::is_regular_file(project / "02-B-B2" / "04-B-B2-P4.ovp"));
}

TEST_F(ComputerTreeTest, EveryChangeOfTheTreeTellsTheViewsOnceItIsDone)
{
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("A"), 0);
    ASSERT_EQ(tree.CreateProject("B"), 1);
    tree.SetCurrentSelection(0, 0, 0);
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    ASSERT_TRUE(tree.Export(out / "b.ovbz"));
    ASSERT_TRUE(tree.Export(out / "p.ovprojz"));

    // What the listener finds when it is told: the change made, on disk too.
    struct Probe final : IPresetTree::IListener
    {
        void OnSelectionChanged(IPresetTree&) override {}
        void OnTreeChanged(IPresetTree& changed) override
        {
            ++changes;
            const Preset& preset = changed.GetPreset(0, 0, 1);
            Preset read;
            fileMatches = Velmora::TorvikRodaru::ReadPreset(preset.path, read) && read.name == preset.name;
        }
        int changes = 0;
        bool fileMatches = false;
    } probe;
    tree.AddListener(&probe);
    struct Case
    {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"preset copied", [&] { tree.CopyPreset(1, tree, 1, 0, 0, 0, 0, 2, false); }},
        {"presets swapped", [&] { tree.CopyPreset(1, tree, 1, 0, 0, 0, 0, 1, true); }},
        {"bank copied", [&] { tree.CopyBank(1, tree, 1, 3, 0, 4, false); }},
        {"banks swapped", [&] { tree.CopyBank(1, tree, 1, 3, 0, 5, true); }},
        {"preset moved", [&] { tree.MovePreset(0, 2, 0, 5); }},
        {"bank moved", [&] { tree.MoveBank(0, 9, 3); }},
        {"preset renamed",
         [&]
         {
             tree.SetCurrentSelection(0, 0, 1);
             Preset renamed = tree.GetCurrentPreset();
             renamed.name = "Renamed";
             renamed.path = renamed.path.parent_path() / "02-Renamed.ovp";
             tree.SetCurrentPreset(renamed);
         }},
        {"project made", [&] { tree.CreateProject("C"); }},
        {"bank imported", [&] { tree.Import(out / "b.ovbz"); }},
        {"project imported", [&] { tree.Import(out / "p.ovprojz"); }},
        {"project deleted", [&] { tree.DeleteProject(2); }},
        {"a copy refused", [&] { tree.CopyPreset(1, tree, 0, 0, 16, 0, 0, 1, false); }},
        {"loaded again", [&] { tree.Load(Root().string()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        tree.SetCurrentSelection(0, 0, 0);
        probe.changes = 0;
        probe.fileMatches = false;
        c.change();
        EXPECT_EQ(probe.changes, 1);
        EXPECT_TRUE(probe.fileMatches);
    }
    tree.RemoveListener(&probe);
}

TEST_F(ComputerTreeTest, ANewProjectNeverTakesTheFolderOfAnother)
{
    // A project that lost a bank is not loaded, but its presets are still the user's.
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject(""), 0);
    ASSERT_EQ(tree.CreateProject("Take"), 1);
    for (int project : {0, 1})
    {
        Preset mine = tree.GetPreset(project, 0, 0);
        mine.name = "Kept sound";
        mine.type = 9;
        ASSERT_TRUE(tree.StorePreset(mine));
    }
    fs::remove_all(tree.GetBank(0, 15).folder);
    fs::remove_all(tree.GetBank(1, 15).folder);
    {
        std::ofstream kept(Root() / "Plain");
        kept << "not a project\n";
    }
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 0);
    const auto before = FolderSnapshot(Root());

    struct Case
    {
        std::string requested;
        std::string made;
    };
    for (const Case& c : std::vector<Case>{{"", "New project_2"}, {"Take", "Take_2"}, {"Plain", "Plain_2"}})
    {
        SCOPED_TRACE(c.requested);
        const int index = tree.CreateProject(c.requested);
        EXPECT_EQ(tree.GetProjects()[static_cast<std::size_t>(index)].name, c.made);
        EXPECT_EQ(tree.GetProjects()[static_cast<std::size_t>(index)].folder, Root() / c.made);
    }
    const auto now = FolderSnapshot(Root());
    for (const auto& [path, content] : before)
        EXPECT_EQ(now.count(path) != 0 ? now.at(path) : std::string("(gone)"), content) << path;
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

// Writes the disk refuses (a full disk, a rename failing) each say which file and why, and the tree
// then holds what the disk holds: an edit that was not saved is gone from it, a move that did not
// happen leaves every preset where it was (a step already taken is undone), and a project made
// only in part leaves nothing behind.
TEST_F(ComputerTreeTest, AWriteTheDiskRefusesSaysWhichFileAndWhyAndTheTreeHoldsTheDisk)
{
    namespace faults = Velmora::TorvikRodaru::PresetTreeFaults;
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("Kept"), 0);
    tree.SetCurrentSelection(0, 1, 2);
    const std::vector<std::string> names = tree.GetPresetNames(0, 1);
    const Preset edited = tree.GetPreset(0, 1, 2);
    const std::string bank = tree.GetBank(0, 1).folder.string();
    const auto before = FolderSnapshot(Root());
    struct Case
    {
        const char* name;
        std::function<void()> write;
        std::string named; // what the failure names
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a name and a favourite on a full disk",
         [&]
         {
             Preset changed = edited;
             changed.name = "Renamed";
             changed.favourite = !edited.favourite;
             const FileSizeLimit full(0);
             tree.SetPresetAt({0, 1, 2}, changed);
         },
         "\"" + edited.path.string() + "\"", "File too large"},
        {"a new file name and its save on a full disk",
         [&]
         {
             Preset changed = edited;
             changed.name = "Renamed";
             changed.path = edited.path.parent_path() / "03-Renamed.ovp";
             const FileSizeLimit full(0);
             tree.SetPresetAt({0, 1, 2}, changed);
         },
         "\"" + edited.path.string() + "\" cannot be written", "File too large"},
        {"a move whose first rename fails",
         [&]
         {
             faults::FailRename(1);
             tree.MovePreset(0, 1, 2, 6);
         },
         "\"" + bank + "/", "Input/output error"},
        {"a move whose second step fails",
         [&]
         {
             faults::FailRename(4);
             tree.MovePreset(0, 1, 2, 6);
         },
         "\"" + bank + "/", "Input/output error"},
        {"a bank move whose first rename fails",
         [&]
         {
             faults::FailRename(1);
             tree.MoveBank(0, 1, 4);
         },
         "\"" + (Root() / "Kept").string() + "/", "Input/output error"},
        {"a new project on a full disk",
         [&]
         {
             const FileSizeLimit full(0);
             tree.CreateProject("Full");
         },
         "\"" + (Root() / "Full").string(), "File too large"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.write();
        faults::Reset();
        EXPECT_NE(tree.GetFailure().find(c.named), std::string::npos) << tree.GetFailure();
        EXPECT_NE(tree.GetFailure().find(c.reason), std::string::npos) << tree.GetFailure();
        EXPECT_EQ(FolderSnapshot(Root()), before);
        EXPECT_EQ(tree.GetProjectNames(), std::vector<std::string>{"Kept"});
        EXPECT_EQ(tree.GetPresetNames(0, 1), names);
        EXPECT_EQ(tree.GetPreset(0, 1, 2).favourite, edited.favourite);
        EXPECT_EQ(tree.GetPreset(0, 1, 2).path, edited.path);
    }
    tree.SetPresetAt({0, 1, 2}, edited);
    EXPECT_TRUE(tree.GetFailure().empty()) << tree.GetFailure();
}

// A preset given a new file name whose save fails, on a full disk, and whose old name cannot be
// given back either: the file keeps what it held under the new name, the tree shows it there, and
// the failure names the file as it is now and says why on both counts.
TEST_F(ComputerTreeTest, ARenamedPresetThatCanBeNeitherSavedNorNamedBackIsShownWhereItIs)
{
    namespace faults = Velmora::TorvikRodaru::PresetTreeFaults;
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("Kept"), 0);
    const Preset edited = tree.GetPreset(0, 1, 2);
    const std::string held = ReadFile(juce::File(edited.path.string()));
    Preset changed = edited;
    changed.name = "Renamed";
    changed.path = edited.path.parent_path() / "03-Renamed.ovp";
    {
        const FileSizeLimit full(0);
        faults::FailRename(1);
        EXPECT_FALSE(tree.SetPresetAt({0, 1, 2}, changed));
    }
    faults::Reset();
    EXPECT_FALSE(fs::exists(edited.path));
    EXPECT_EQ(ReadFile(juce::File(changed.path.string())), held);
    EXPECT_EQ(tree.GetPreset(0, 1, 2).path, changed.path);
    EXPECT_EQ(tree.GetPreset(0, 1, 2).name, edited.name);
    const std::string& failure = tree.GetFailure();
    for (const std::string& part :
         {"\"" + changed.path.string() + "\"", std::string("File too large"), std::string("Input/output error")})
        EXPECT_NE(failure.find(part), std::string::npos) << part << "\n" << failure;
}

TEST_F(ComputerTreeTest, PresetsAndBanksComeFromTheSynthesizer)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    for (int slot = 0; slot < 16; ++slot)
    {
        std::array<std::uint8_t, 32> info{};
        const std::string name = "Dev" + std::to_string(slot);
        std::copy(name.begin(), name.end(), info.begin() + 9);
        synth->SetSlot(4 * 16 + slot, info, ComputerPattern(64, slot));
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
    EXPECT_EQ(*local.GetPreset(0, 2, 0).data, ComputerPattern(64, 3));

    // A silent synthesizer changes no file and no name.
    const auto before = FolderSnapshot(fs::path(Templates()) / "Quandor/Local");
    nrv::devicesim::Faults silent;
    silent.noReply = true;
    devices[0]->SetFaults(silent);
    {
        ShortWaits silence;
        EXPECT_FALSE(local.CopyBank(2, device, 0, 4, 0, 5, false));
        EXPECT_FALSE(local.CopyPreset(2, device, 0, 4, 1, 0, 5, 1, false));
    }
    EXPECT_EQ(FolderSnapshot(fs::path(Templates()) / "Quandor/Local"), before);
    EXPECT_EQ(local.GetBank(0, 5).name, "Mine-B6");
    devices[0]->SetFaults({});

    // The received bank takes the old one's place whole or not at all.
    for (const auto& [name, fail] :
         std::vector<std::pair<std::string, std::function<void()>>>{
             {"the old bank cannot be set aside", [] { Velmora::TorvikRodaru::PresetTreeFaults::FailRename(1); }},
             {"the new bank cannot be put in place", [] { Velmora::TorvikRodaru::PresetTreeFaults::FailRename(2); }},
             {"a sequence cannot be kept", [] { Velmora::TorvikRodaru::PresetTreeFaults::FailCopy(3); }},
         })
    {
        SCOPED_TRACE(name);
        fail();
        EXPECT_FALSE(local.CopyBank(2, device, 0, 4, 0, 5, false));
        Velmora::TorvikRodaru::PresetTreeFaults::Reset();
        EXPECT_EQ(FolderSnapshot(fs::path(Templates()) / "Quandor/Local"), before);
        EXPECT_EQ(local.GetBank(0, 5).name, "Mine-B6");
        EXPECT_EQ(local.GetPreset(0, 5, 0).name, "Mine-B6-P1");
    }

    ASSERT_TRUE(local.CopyBank(2, device, 0, 4, 0, 5, false));
    EXPECT_EQ(local.GetBank(0, 5).name, "HW BANK B5");
    EXPECT_EQ(local.GetBank(0, 5).folder.filename(), "06-HW BANK B5");
    for (int slot = 0; slot < 16; ++slot)
        EXPECT_EQ(local.GetPreset(0, 5, slot).name, "Dev" + std::to_string(slot));
    EXPECT_EQ(local.GetBank(0, 5).sequences[0].filename(), "01-Mine-B6-S1.ovs");

    // The new bank is in, but part of the old one cannot be removed: the tree names the bank on disk.
    Velmora::TorvikRodaru::PresetTreeFaults::FailRemove(3);
    EXPECT_FALSE(local.CopyBank(2, device, 0, 3, 0, 5, false));
    Velmora::TorvikRodaru::PresetTreeFaults::Reset();
    EXPECT_EQ(local.GetBank(0, 5).folder.filename(), "06-HW BANK B4");
    EXPECT_TRUE(fs::is_directory(local.GetBank(0, 5).folder));
}

// A bank imported over another whose old files cannot all be removed: the tree shows the bank that
// is on disk, not the folder that went.
TEST_F(ComputerTreeTest, AnImportThatFailsPartWayLeavesTheTreeNamingWhatIsOnDisk)
{
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("A"), 0);
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    tree.SetCurrentSelection(0, 1, 0);
    ASSERT_TRUE(tree.Export(out / "b.ovbz"));
    tree.SetCurrentSelection(0, 3, 0);
    Velmora::TorvikRodaru::PresetTreeFaults::FailRemove(3);
    EXPECT_FALSE(tree.Import(out / "b.ovbz"));
    Velmora::TorvikRodaru::PresetTreeFaults::Reset();
    EXPECT_EQ(tree.GetBank(0, 3).folder, Root() / "A" / "04-A-B2");
    EXPECT_TRUE(fs::is_directory(tree.GetBank(0, 3).folder));
    EXPECT_EQ(tree.GetPreset(0, 3, 0).name, "A-B2-P1");
    // The failure says the bank was replaced, and where the old files left are.
    const std::vector<fs::path> hidden = HiddenFolders(Root() / "A");
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_NE(std::distance(fs::directory_iterator(hidden[0]), fs::directory_iterator()), 0);
    EXPECT_NE(tree.GetFailure().find("was replaced, but its old files could not all be removed (Permission denied): "
                                     "the rest of them are in \"" +
                                     hidden[0].string() + "\"."),
              std::string::npos)
        << tree.GetFailure();
}

// A bank copy from the synthesizer builds the new bank aside; when it fails, the text names the
// bank the user dropped on (which stays as it was) or the synthesizer, never the copy's files.
TEST_F(ComputerTreeTest, AFailedBankCopyFromTheSynthesizerNamesTheBankDroppedOn)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    for (int slot = 0; slot < 16; ++slot)
        synth->SetSlot(4 * 16 + slot, {}, ComputerPattern(64, slot));
    OpenLibrarian();
    ConnectLibrarian();
    ComputerPresetTree& local = librarian.GetComputerTree();
    ASSERT_EQ(local.CreateProject("Mine"), 0);
    DevicePresetTree& device = librarian.GetDeviceTree();
    const fs::path bank = local.GetBank(0, 5).folder;
    const auto before = FolderSnapshot(fs::path(Templates()) / "Quandor/Local");

    nrv::devicesim::SynthesizerFaults cutShort;
    cutShort.emptyFirstChunk = true;
    struct Case
    {
        const char* name;
        nrv::platform::AtomicWriteFault write;
        nrv::devicesim::SynthesizerFaults synthesizer;
        std::string text;
    };
    for (const Case& c : {
             Case{"a preset file that cannot be written",
                  nrv::platform::AtomicWriteFault::Write,
                  {},
                  "The computer's bank folder \"" + bank.string() + "\" cannot be written; the bank is unchanged."},
             Case{"a preset that does not arrive whole", nrv::platform::AtomicWriteFault::None, cutShort,
                  "Preset 0 did not arrive whole from the synthesizer; the computer's bank is unchanged."},
         })
    {
        SCOPED_TRACE(c.name);
        synth->SetFaults(c.synthesizer);
        nrv::platform::SetAtomicWriteFaultForTesting(c.write);
        {
            // Only the preset cut short leaves a silence to wait out; every other message is
            // answered, and waited for as long as a loaded machine needs.
            std::optional<ShortWaits> cutShortWaits;
            if (c.synthesizer.emptyFirstChunk)
                cutShortWaits.emplace(ShortWaits::Scope::TransferSilence);
            EXPECT_FALSE(local.CopyBank(2, device, 0, 4, 0, 5, false));
        }
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        synth->SetFaults({});
        EXPECT_EQ(local.GetFailure(), c.text);
        EXPECT_EQ(FolderSnapshot(fs::path(Templates()) / "Quandor/Local"), before);
    }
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

// Writes `value` (little-endian, `width` bytes) at `offset` of the local header and at
// `centralOffset` of the central record of the entry called `name`; a negative offset skips that
// record.
std::string Patched(std::string zip, const std::string& name, int offset, int centralOffset, std::uint32_t value,
                    int width = 4)
{
    const auto put = [&](std::size_t at)
    {
        for (int i = 0; i < width; ++i)
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto u16 = [&](std::size_t at)
    { return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8); };
    int found = 0;
    for (std::size_t at = 0; at + 46 < zip.size(); ++at)
    {
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, u16(at + 26), name) == 0 &&
            u16(at + 26) == name.size() && offset >= 0)
            put(at + static_cast<std::size_t>(offset)), ++found;
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, u16(at + 28), name) == 0 &&
            u16(at + 28) == name.size() && centralOffset >= 0)
            put(at + static_cast<std::size_t>(centralOffset)), ++found;
    }
    EXPECT_GT(found, 0) << name;
    return zip;
}

// Local header and central record fields.
constexpr int kLocalFlags = 6;
constexpr int kLocalCrc = 14;
constexpr int kLocalSize = 22;
constexpr int kCentralMadeBy = 4;
constexpr int kCentralFlags = 8;
constexpr int kCentralCrc = 16;
constexpr int kCentralSize = 24;
constexpr int kCentralAttributes = 38;

bool UnzipAccepts(const fs::path& archive)
{
    return std::system(("unzip -tq '" + archive.string() + "' > /dev/null 2>&1").c_str()) == 0;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A name an archive brings, as a refusal shows it, and why it is refused.
struct NameCase
{
    const char* what;
    std::string name;
    std::string shown;
    std::string why;
};

// A bank's entries under `folder` (ending in "/"): presets "11-P.ovp" to "26-P.ovp" holding
// `preset`, but the third holding `third`, and as many sequences.
Entries BankEntries(const std::string& folder, const std::string& preset, const std::string& third)
{
    Entries entries{{folder, ""}};
    for (int i = 1; i <= 16; ++i)
    {
        entries.emplace_back(folder + std::to_string(i + 10) + "-P.ovp", i == 3 ? third : preset);
        entries.emplace_back(folder + std::to_string(i + 10) + "-S.ovs", "S\n");
    }
    return entries;
}

// A project's entries under "Q/": banks "11-B" to "26-B" of `preset`, but the third preset of the
// ninth bank holding `third`.
Entries ProjectEntries(const std::string& preset, const std::string& third)
{
    Entries entries{{"Q/", ""}};
    for (int b = 1; b <= 16; ++b)
        for (auto& entry : BankEntries("Q/" + std::to_string(b + 10) + "-B/", preset, b == 9 ? third : preset))
            entries.push_back(std::move(entry));
    return entries;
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

// A note the user keeps in a bank folder or beside the banks is no part of the bank or project: the
// export leaves it out, so the archive imports again, and the note stays where it was.
TEST_F(ComputerTreeTest, ABankAndAProjectHoldingANoteGoOutAndComeBack)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    const fs::path bankNote = tree.GetBank(0, 1).folder / "notes.txt";
    const fs::path projectNote = tree.GetProjects()[0].folder / "readme.txt";
    WriteFile(juce::File(bankNote.string()), "a warm bank");
    WriteFile(juce::File(projectNote.string()), "my project");
    fs::create_directory(tree.GetBank(0, 1).folder / "old");
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 1);
    const auto entries = [](const fs::path& archive)
    {
        std::ifstream in(archive, std::ios::binary);
        const Poco::Zip::ZipArchive zip(in);
        std::vector<std::string> names;
        for (auto h = zip.headerBegin(); h != zip.headerEnd(); ++h)
            names.push_back(h->first);
        return names;
    };

    tree.SetCurrentSelection(0, 1, 0);
    ASSERT_TRUE(tree.Export(out / "b.ovbz"));
    EXPECT_EQ(entries(out / "b.ovbz").size(), 33u);
    tree.SetCurrentSelection(0, 3, 0);
    ASSERT_TRUE(tree.Import(out / "b.ovbz"));
    EXPECT_EQ(tree.GetBank(0, 3).folder.filename(), "04-A-B2");
    EXPECT_EQ(tree.GetPreset(0, 3, 15).name, "A-B2-P16");

    ASSERT_TRUE(tree.Export(out / "a.ovprojz"));
    EXPECT_EQ(entries(out / "a.ovprojz").size(), 1u + 16 * 33);
    ASSERT_TRUE(tree.Import(out / "a.ovprojz"));
    ASSERT_EQ(tree.GetProjectCount(), 2);
    EXPECT_EQ(tree.GetBank(1, 1).name, "A-B2");
    EXPECT_EQ(tree.GetPreset(1, 3, 0).name, "A-B2-P1");
    EXPECT_EQ(ReadFile(juce::File(bankNote.string())), "a warm bank");
    EXPECT_EQ(ReadFile(juce::File(projectNote.string())), "my project");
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
    const Entries project = ProjectEntries(preset, "junk");
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 1001; ++i)
        many.emplace_back("P" + std::to_string(i), preset);
    // The exported bank, each of its entries checked whole.
    const std::string good = ReadFile(juce::File((out / "good.ovbz").string()));
    const std::string sequence = "A-B2/01-A-B2-S1.ovs";
    const std::string presetEntry = "A-B2/01-A-B2-P1.ovp";
    const std::string badCrc =
        Patched(Patched(good, sequence, kLocalCrc, -1, 0x5A5A5A5A), sequence, -1, kCentralCrc, 0x5A5A5A5A);
    const std::string tooLong =
        Patched(Patched(good, presetEntry, kLocalSize, -1, 0xFFFFFFF0u), presetEntry, -1, kCentralSize, 0xFFFFFFF0u);
    const std::string localTooLong = Patched(good, presetEntry, kLocalSize, -1, 0xFFFFFFF0u);
    // Declared longer than it is, within what a preset file can hold: found out as it is unpacked.
    const std::string longer =
        Patched(Patched(good, presetEntry, kLocalSize, -1, 200000u), presetEntry, -1, kCentralSize, 200000u);
    const std::string localLonger = Patched(good, presetEntry, kLocalSize, -1, 200000u);
    const std::string farWhy = "the entry \"" + presetEntry +
                               "\" holds 4294967280 bytes, more than a preset file can (" +
                               std::to_string(Preset::kFileBound) + ")";
    // Bit 3 of the flags: the entry's sizes follow its data, said by one of its two headers alone.
    const std::string sizesAfterWhy =
        "not a readable zip archive: the entry \"" + sequence + "\" gives its sizes only after its data";
    const std::string localSizesAfter = Patched(good, sequence, kLocalFlags, -1, 0x08, 2);
    const std::string centralSizesAfter = Patched(good, sequence, -1, kCentralFlags, 0x08, 2);
    // A Unix host's link mode in the upper half of the external attributes.
    const std::string link = Patched(Patched(good, sequence, -1, kCentralAttributes, 0120777u << 16), sequence, -1,
                                     kCentralMadeBy, 0x0314u, 2);
    std::vector<std::pair<std::string, std::string>> extraFile = fifteen;
    extraFile.emplace_back("B/26-P.ovp", preset);
    extraFile.emplace_back("B/notes.txt", "mine");
    juce::MemoryOutputStream emptyName;
    juce::Base64::convertFromBase64(emptyName,
                                    "UEsDBBQAAAAIAOacjV0EAAAABAAEAAAAAAAAAAAAgAEAAAAASnVua1BLBQYAAAAAAQABADIAAAAoAAAAAAA=");

    struct Case
    {
        const char* name;
        const char* extension;
        std::string bytes;
        // What the one line of the refusal says.
        std::string why;
    };
    const std::vector<Case> cases = {
        {"traversal", ".ovpz", RawZip({{"../evil.ovp", preset}}), "unsafe entry name \"../evil.ovp\""},
        {"absolute", ".ovpz", RawZip({{"/tmp/evil.ovp", preset}}), "unsafe entry name"},
        {"backslash", ".ovpz", RawZip({{"a\\evil.ovp", preset}}), "unsafe entry name"},
        {"hidden", ".ovpz", RawZip({{".evil", preset}}), "unsafe entry name"},
        {"nested traversal", ".ovbz", RawZip({{"B/../../evil.ovp", preset}}), "unsafe entry name"},
        {"control bytes in a name", ".ovpz", RawZip({{std::string("A\aB\0C", 5), preset}}),
         "unsafe entry name \"A\\x07B\\x00C\""},
        {"not a preset", ".ovpz", RawZip({{"Junk", "not a preset"}}), "\"Junk\" does not read as a preset"},
        {"a folder as a preset", ".ovpz", RawZip({{"Dir/", ""}}), "\"Dir\" is not a preset file"},
        {"two presets", ".ovpz", RawZip({{"One", preset}, {"Two", preset}}), "2 top-level entries, not one"},
        {"fifteen presets", ".ovbz", RawZip(fifteen), "\"B\" holds 15 presets and 16 sequences, not 16 of each"},
        {"a file other than presets and sequences", ".ovbz", RawZip(extraFile),
         "\"B/notes.txt\" is neither a preset nor a sequence"},
        {"too many entries", ".ovprojz", RawZip(many), "more than 1000 entries"},
        {"a preset that does not read", ".ovprojz", RawZip(project), "a preset of \"Q\" does not read"},
        {"damaged", ".ovbz", good.substr(0, 700), "not a readable zip archive"},
        {"garbage", ".ovpz", std::string(300, 'x'), "not a readable zip archive"},
        {"wrong kind", ".ovpz", good, "\"A-B2\" is not a preset file"},
        {"a bank as a project", ".ovprojz", good, "\"01-A-B2-P1.ovp\" is not a bank folder"},
        {"empty", ".ovbz", RawZip({}), "no entries"},
        {"a sequence failing its checksum", ".ovbz", badCrc, "entry \"" + sequence + "\" is damaged"},
        {"a preset declared far longer", ".ovbz", tooLong, farWhy},
        {"a local header declaring far more", ".ovbz", localTooLong, farWhy},
        {"a preset declared longer", ".ovbz", longer, "entry \"" + presetEntry + "\" is damaged"},
        {"a local header declaring more", ".ovbz", localLonger, "entry \"" + presetEntry + "\" is damaged"},
        {"a symbolic link", ".ovbz", link, "entry \"" + sequence + "\" is a symbolic link"},
        {"sizes after the data in the local header", ".ovbz", localSizesAfter, sizesAfterWhy},
        {"sizes after the data in the directory record", ".ovbz", centralSizesAfter, sizesAfterWhy},
        {"an entry without a name", ".ovpz",
         std::string(static_cast<const char*>(emptyName.getData()), emptyName.getDataSize()),
         "not a readable zip archive"},
    };
    const auto before = FolderSnapshot(Root());
    const auto beforeRecords = tree.GetProjects();
    CapturedLogLines log("preset info\n");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path archive = out / (std::string("hostile") + c.extension);
        WriteFile(juce::File(archive.string()), c.bytes);
        log.Clear();
        EXPECT_FALSE(tree.Import(archive));
        EXPECT_EQ(FolderSnapshot(Root()), before);
        EXPECT_EQ(tree.GetProjectCount(), 1);
        EXPECT_EQ(tree.GetBank(0, 1).name, beforeRecords[0].banks[1].name);
        EXPECT_FALSE(fs::exists(fs::path(DataRoot().getFullPathName().toStdString()) / "evil.ovp"));
        EXPECT_FALSE(fs::exists("/tmp/evil.ovp"));
        // One line says why, in plain text.
        EXPECT_EQ(log.Count("Import refused: ") + log.Count("import failed"), 1);
        EXPECT_EQ(log.Count(c.why), 1);
        for (const std::string& line : log.Lines())
            for (const char ch : line)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << line;
    }
}

// A preset an archive brings keeps the rule the name box keeps: a stored name the box would refuse
// (one no export could write) leaves the archive out, whatever its kind, naming the file, the preset
// and the reason in one line of text; nothing on disk changes, and the export of what is there
// still works.
TEST_F(ComputerTreeTest, AnArchiveBringingAPresetNameTheNameBoxRefusesIsRefusedWhole)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    tree.SetCurrentSelection(0, 1, 1);
    const fs::path scratch = out / "named.ovp";
    const auto presetNamed = [&](const std::string& name)
    {
        Preset preset;
        preset.name = name;
        EXPECT_TRUE(SavePreset(scratch, preset));
        return ReadFile(juce::File(scratch.string()));
    };
    const std::string good = presetNamed("Fine");

    // What the name breaks.
    const NameCase names[] = {
        {"a path out of the folder", "a/../../b", "a/../../b", "cannot name an entry of an archive"},
        {"a line break", "Two\nLines", "Two\\x0ALines", "cannot name an entry of an archive"},
        {"a carriage return and a tab", "A\r\tB", "A\\x0D\\x09B", "cannot name an entry of an archive"},
        {"a zero byte", std::string("A\0B", 3), "A\\x00B", "cannot name an entry of an archive"},
        {"a hidden name", ".hidden", ".hidden", "cannot name an entry of an archive"},
        {"the parent folder", "..", "..", "cannot name an entry of an archive"},
        {"a slash only", "/", "/", "cannot name an entry of an archive"},
        {"longer than a file name", std::string(256, 'x'), std::string(256, 'x'), "cannot name an entry of an archive"},
        {"nothing", "", "", "is blank"},
        {"blanks", "   ", "   ", "is blank"},
        {"bytes that are not UTF-8", "Caf\xE9", "Caf\xEF\xBF\xBD", "is not UTF-8 text"},
    };
    const auto before = FolderSnapshot(Root());
    const auto beforeRecords = tree.GetProjects();
    CapturedLogLines log("preset info\n");
    for (const auto& n : names)
    {
        const struct
        {
            const char* extension;
            std::vector<std::pair<std::string, std::string>> entries;
            std::string preset;
        } kinds[] = {
            {".ovpz", {{"P", presetNamed(n.name)}}, "P"},
            {".ovbz", BankEntries("B/", good, presetNamed(n.name)), "B/13-P.ovp"},
            {".ovprojz", ProjectEntries(good, presetNamed(n.name)), "Q/19-B/13-P.ovp"},
        };
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE(std::string(n.what) + " in " + kind.extension);
            const fs::path archive = out / (std::string("named") + kind.extension);
            WriteFile(juce::File(archive.string()), RawZip(kind.entries));
            log.Clear();
            EXPECT_FALSE(tree.Import(archive));
            EXPECT_EQ(FolderSnapshot(Root()), before);
            EXPECT_EQ(tree.GetProjectCount(), 1);
            EXPECT_EQ(tree.GetPreset(0, 1, 1).name, beforeRecords[0].banks[1].presets[1].name);
            const std::string why = "the preset \"" + kind.preset + "\" is named \"" + n.shown +
                                    "\", a name no preset can have (it " + n.why + ")";
            EXPECT_EQ(tree.GetFailure(),
                      "\"" + archive.string() + "\" was not imported: " + why + ". Nothing was changed.");
            EXPECT_EQ(log.Count("Import refused: " + archive.string() + " (" + why + ")"), 1);
            for (const std::string& line : log.Lines())
                for (const char ch : line)
                    EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 && ch != '\n') << line;
        }
    }

    // What is there still goes out and comes back.
    for (const char* extension : {".ovpz", ".ovbz", ".ovprojz"})
    {
        SCOPED_TRACE(extension);
        const fs::path archive = out / (std::string("mine") + extension);
        ASSERT_TRUE(tree.Export(archive));
        tree.SetCurrentSelection(0, 1, 1);
        EXPECT_TRUE(tree.Import(archive));
        tree.SetCurrentSelection(0, 1, 1);
    }
    // A name the rule takes, blanks within and letters beyond ASCII, comes in as it was stored.
    const std::string kept = "Caf\xC3\xA9 au lait ";
    WriteFile(juce::File((out / "kept.ovpz").string()), RawZip({{"Kept", presetNamed(kept)}}));
    ASSERT_TRUE(tree.Import(out / "kept.ovpz"));
    EXPECT_EQ(tree.GetPreset(0, 1, 1).name, kept);
    ASSERT_TRUE(tree.Export(out / "kept-again.ovpz"));
}

// Every name an import writes, the project's folder, a bank's folder and a preset's file (what
// follows its "03-" and comes before its extension), keeps the name box's rule, its bytes checked
// as UTF-8 first: an archive bringing one the rule refuses is refused whole, naming the entry, the
// name and why, and nothing is written. The same archive with a good name comes in.
TEST_F(ComputerTreeTest, AnArchiveBringingAFolderOrFileNameTheNameBoxRefusesIsRefusedWhole)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    Preset fine;
    fine.name = "Fine";
    ASSERT_TRUE(SavePreset(out / "fine.ovp", fine));
    const std::string preset = ReadFile(juce::File((out / "fine.ovp").string()));

    // The entry `from`, and every entry below it, becomes `before` + the name + `after`; a good
    // name is written as `written` + the name + `writtenAfter` below the root.
    const struct
    {
        const char* what;
        const char* extension;
        Entries entries;
        std::string from;
        std::string before;
        std::string after;
        std::string written;
        std::string writtenAfter;
    } places[] = {
        {"a preset", ".ovpz", {{"P", preset}}, "P", "", "", "A/02-A-B2/02-", ".ovp"},
        {"a bank", ".ovbz", BankEntries("B/", preset, preset), "B/", "", "/", "A/02-", ""},
        {"a preset of a bank", ".ovbz", BankEntries("B/", preset, preset), "B/13-P.ovp", "B/13-", ".ovp", "A/02-B/13-",
         ".ovp"},
        {"a project", ".ovprojz", ProjectEntries(preset, preset), "Q/", "", "/", "", ""},
        {"a bank of a project", ".ovprojz", ProjectEntries(preset, preset), "Q/19-B/", "Q/19-", "/", "Q/19-", ""},
    };
    // What the refusal says of the entry; nothing for a good name.
    const NameCase names[] = {
        {"blanks", "   ", "   ", "is named \"   \", a name no project, bank or preset can have (it is blank)"},
        {"byte 0x80", "Bk\x80X", "Bk\xEF\xBF\xBDX", "is not named in UTF-8 text"},
        {"an overlong slash", "Bk\xC0\xAFX", "Bk\xEF\xBF\xBD\xEF\xBF\xBDX", "is not named in UTF-8 text"},
        {"a good name", "Caf\xC3\xA9 au lait", "", ""},
    };
    CapturedLogLines log("preset info\n");
    for (const auto& place : places)
        for (const auto& n : names)
        {
            SCOPED_TRACE(std::string(n.what) + " naming " + place.what);
            Entries entries = place.entries;
            for (auto& entry : entries)
                if (entry.first.rfind(place.from, 0) == 0)
                    entry.first = place.before + n.name + place.after + entry.first.substr(place.from.size());
            const fs::path archive = out / (std::string("named") + place.extension);
            WriteFile(juce::File(archive.string()), RawZip(entries));
            tree.SetCurrentSelection(0, 1, 1);
            const auto before = FolderSnapshot(Root());
            const int projects = tree.GetProjectCount();
            log.Clear();
            if (n.why.empty())
            {
                EXPECT_TRUE(tree.Import(archive)) << tree.GetFailure();
                EXPECT_TRUE(fs::exists(Root() / (place.written + n.name + place.writtenAfter)));
                continue;
            }
            EXPECT_FALSE(tree.Import(archive));
            EXPECT_EQ(FolderSnapshot(Root()), before);
            EXPECT_EQ(tree.GetProjectCount(), projects);
            const std::string why = "the entry \"" + place.before + n.shown + place.after + "\" " + n.why;
            EXPECT_EQ(tree.GetFailure(),
                      "\"" + archive.string() + "\" was not imported: " + why + ". Nothing was changed.");
            EXPECT_EQ(log.Count("Import refused: " + archive.string() + " (" + why + ")"), 1);
            for (const std::string& line : log.Lines())
                EXPECT_TRUE(nrv::text::IsValidUtf8(line)) << line;
        }
}

// An archive names its entries in UTF-8: a bank or project holding a folder whose name is not UTF-8
// text is not exported, the failure names that folder, and no archive is written. A bank of a
// project so named, all of whose own names are text, still goes out.
TEST_F(ComputerTreeTest, AFolderNamedInBytesThatAreNotUtf8IsNotExported)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    tree.CreateProject("B");
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    const fs::path bank = Root() / "A" / "02-Bk\x80X";
    const fs::path project = Root() / "B\x80";
    fs::rename(Root() / "A" / "02-A-B2", bank);
    fs::rename(Root() / "B", project);
    tree.Load(Root().string());
    ASSERT_EQ(tree.GetProjectCount(), 2);

    const struct
    {
        IPresetTree::Position at;
        const char* archive;
        // The folder named, as the failure shows it; none for an export that goes through.
        std::string folder;
    } cases[] = {
        {{0, 1, 0}, "bank.ovbz", (Root() / "A" / "02-Bk\xEF\xBF\xBDX").string()},
        {{0, 0, 0}, "project.ovprojz", (Root() / "A" / "02-Bk\xEF\xBF\xBDX").string()},
        {{1, 0, 0}, "other.ovprojz", (Root() / "B\xEF\xBF\xBD").string()},
        {{1, 0, 0}, "other-bank.ovbz", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.archive);
        const fs::path archive = out / c.archive;
        tree.SetCurrentSelection(c.at.project, c.at.bank, c.at.slot);
        if (c.folder.empty())
        {
            EXPECT_TRUE(tree.Export(archive)) << tree.GetFailure();
            EXPECT_TRUE(UnzipAccepts(archive));
            continue;
        }
        EXPECT_FALSE(tree.Export(archive));
        EXPECT_EQ(tree.GetFailure(), "\"" + archive.string() + "\" was not written: the folder \"" + c.folder +
                                         "\" has a name that is not UTF-8 text, which no archive entry can hold.");
        EXPECT_FALSE(fs::exists(archive));
    }
    // Nothing hidden is left beside the archives.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The largest preset file the program can write (a name of 255 bytes, every field at its widest,
// the most data, every byte written as "-128") reads back, and lies far within the bound a preset
// file is read to; one byte more of data is no preset and is not written.
TEST(PresetFileBound, TheLargestPresetTheProgramWritesReadsBackFarWithinItsBound)
{
    Preset largest;
    largest.name = std::string(255, 'W');
    largest.type = std::numeric_limits<std::int32_t>::min();
    largest.characteristics.set();
    largest.favourite = largest.highlighted = true;
    largest.empty = false;
    largest.deviceValue = std::numeric_limits<std::int32_t>::min();
    largest.dataSize = Preset::kMaxDataSize;
    largest.data = std::make_shared<const Preset::Data>(static_cast<std::size_t>(Preset::kMaxDataSize), 0x80);
    const fs::path file = fs::path(DataRoot().getFullPathName().toStdString()) / "largest.ovp";
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(file, largest));
    const std::uintmax_t size = fs::file_size(file);
    EXPECT_GT(size, 5u * Preset::kMaxDataSize);
    EXPECT_LE(size, Preset::kMaxFileSize);
    EXPECT_GE(Preset::kFileBound, 3 * size);
    Preset read;
    ASSERT_TRUE(Velmora::TorvikRodaru::ReadPreset(file, read));
    EXPECT_EQ(read.name, largest.name);
    ASSERT_NE(read.data, nullptr);
    EXPECT_EQ(*read.data, *largest.data);

    Preset over = largest;
    over.dataSize = Preset::kMaxDataSize + 1;
    over.data = std::make_shared<const Preset::Data>(static_cast<std::size_t>(over.dataSize), 0x80);
    CaptureStdout quiet;
    EXPECT_FALSE(Velmora::TorvikRodaru::SavePreset(file, over));
}

// A preset file the tree cannot read (larger than any preset, a pipe, a device, a folder, a link to
// one) is never waited on: the log names the file and says why, and a file at the bound is read
// (its zeros are no preset).
TEST_F(ComputerTreeTest, APresetFileThatCannotBeReadIsLoggedWithWhy)
{
    const fs::path folder = fs::path(DataRoot().getFullPathName().toStdString()) / "shapes";
    fs::create_directories(folder);
    CapturedLogLines log("preset info\n");
    int index = 0;
    for (const FileShape& shape : FileShapes(Preset::kFileBound))
    {
        SCOPED_TRACE(shape.name);
        const fs::path file = folder / ("p" + std::to_string(index++) + ".ovp");
        ASSERT_TRUE(shape.make(file.string()));
        log.Clear();
        Preset read;
        EXPECT_FALSE(Velmora::TorvikRodaru::ReadPreset(file, read));
        EXPECT_EQ(log.Count("could not read preset : " + file.string()), 1);
        if (shape.why.empty())
            EXPECT_EQ(log.Count("larger than"), 0);
        else
            EXPECT_EQ(log.Count("could not read preset : " + file.string() + " (" + shape.why + ")"), 1);
    }
}

// A preset or sequence file that is there but is no regular file keeps its project out, and the
// reason says so, never that the file is missing. A preset file larger than any preset keeps its
// slot: the project loads, and the log names the file and says why.
TEST_F(ComputerTreeTest, APresetThatIsThereButNotARegularFileIsNotCalledMissing)
{
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("Piped"), 0);
    ASSERT_EQ(tree.CreateProject("Large"), 1);
    ASSERT_EQ(tree.CreateProject("Folder"), 2);
    ASSERT_EQ(tree.CreateProject("Sequence"), 3);
    const fs::path pipe = tree.GetPreset(0, 2, 4).path;
    const fs::path large = tree.GetPreset(1, 5, 6).path;
    const fs::path folder = tree.GetPreset(2, 0, 0).path;
    const fs::path sequence = tree.GetBank(3, 7).sequences[3];
    for (const fs::path& replaced : {pipe, folder, sequence})
        fs::remove(replaced);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    fs::create_directory(folder);
    ASSERT_EQ(::symlink("/dev/zero", sequence.c_str()), 0);
    ASSERT_TRUE(MakeSparseFile(large.string(), std::size_t{200} << 20));

    CapturedLogLines log("preset info\n");
    tree.Load(Root().string());
    EXPECT_EQ(tree.GetProjectNames(), (std::vector<std::string>{"Large"}));
    EXPECT_EQ(
        tree.GetProjectsNotLoaded(),
        (std::vector<std::string>{"\"Folder\": preset file \"" + folder.string() + "\" is not a regular file",
                                  "\"Piped\": preset file \"" + pipe.string() + "\" is not a regular file",
                                  "\"Sequence\": sequence file \"" + sequence.string() + "\" is not a regular file"}));
    EXPECT_EQ(log.Count("missing"), 0);
    EXPECT_EQ(log.Count("could not read preset : " + large.string() + " (larger than " +
                        std::to_string(Preset::kFileBound) + " bytes)"),
              1);
}

// Each kind of exchange file is read to its own bound: one that cannot be read (larger than its
// kind holds, a pipe, a device, a folder, a link to one) is refused naming why, and nothing changes;
// one at its bound that is no archive is refused at once, never searched byte by byte.
TEST_F(ComputerTreeTest, AnArchiveIsReadToItsKindsBound)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    tree.SetCurrentSelection(0, 1, 1);
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    const auto before = FolderSnapshot(Root());
    const std::pair<const char*, std::size_t> kinds[] = {{".ovpz", ComputerPresetTree::kPresetArchiveBound},
                                                         {".ovbz", ComputerPresetTree::kBankArchiveBound},
                                                         {".ovprojz", ComputerPresetTree::kProjectArchiveBound}};
    EXPECT_LT(ComputerPresetTree::kPresetArchiveBound, ComputerPresetTree::kBankArchiveBound);
    EXPECT_LT(ComputerPresetTree::kBankArchiveBound, ComputerPresetTree::kProjectArchiveBound);
    CapturedLogLines log("preset info\n");
    int index = 0;
    for (const auto& [extension, bound] : kinds)
        for (const FileShape& shape : FileShapes(bound))
        {
            SCOPED_TRACE(std::string(extension) + ": " + shape.name);
            const fs::path archive = out / ("a" + std::to_string(index++) + extension);
            ASSERT_TRUE(shape.make(archive.string()));
            log.Clear();
            EXPECT_FALSE(tree.Import(archive));
            const std::string why = shape.why.empty()
                                        ? "not a readable zip archive: the central directory cannot be read"
                                        : "the file cannot be read: " + shape.why;
            EXPECT_EQ(tree.GetFailure(),
                      "\"" + archive.string() + "\" was not imported: " + why + ". Nothing was changed.");
            EXPECT_EQ(log.Count("Import refused: " + archive.string() + " (" + why + ")"), 1);
            EXPECT_EQ(FolderSnapshot(Root()), before);
        }
}

// What an archive's entries unpack to is bounded by what each holds, before and while it is
// unpacked: an entry declaring more than a preset file can hold, a bank of more than its files
// hold, an entry whose data inflates past what it declares; nothing is left behind.
TEST_F(ComputerTreeTest, AnArchiveNeverUnpacksPastWhatItsEntriesHold)
{
    tree.Load(Root().string());
    tree.CreateProject("A");
    tree.SetCurrentSelection(0, 1, 1);
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    const std::string preset = ReadFile(juce::File(tree.GetPreset(0, 0, 0).path.string()));
    const auto before = FolderSnapshot(Root());

    // Entries of `size` zeros, deflated: eight megabytes take a few kilobytes, an archive far within
    // its bound.
    const auto deflated = [](const std::vector<std::string>& names, std::size_t size)
    {
        juce::ZipFile::Builder zip;
        for (const std::string& name : names)
            zip.addEntry(new juce::MemoryInputStream(std::string(size, '\0').data(), size, true), 9, name,
                         juce::Time::getCurrentTime());
        juce::MemoryOutputStream bytes;
        zip.writeToStream(bytes, nullptr);
        return std::string(static_cast<const char*>(bytes.getData()), bytes.getDataSize());
    };
    const std::string bomb = deflated({"Bomb"}, std::size_t{8} << 20);
    ASSERT_LT(bomb.size(), ComputerPresetTree::kPresetArchiveBound);
    // The same entry declaring a size within the bound: it is stopped as its data passes it.
    const std::string lying = Patched(Patched(bomb, "Bomb", kLocalSize, -1, 1000), "Bomb", -1, kCentralSize, 1000);
    // A bank of seventeen entries of a preset file's bound each, more than a bank holds.
    std::vector<std::string> heavy;
    for (int i = 1; i <= 17; ++i)
        heavy.push_back("B/" + std::to_string(i + 10) + "-P.ovp");
    // A sequence entry larger than a sequence file.
    std::vector<std::pair<std::string, std::string>> longSequence{{"B/", ""}, {"B/11-P.ovp", preset}};
    longSequence.emplace_back("B/11-S.ovs",
                              std::string(Velmora::TorvikRodaru::IPresetTree::kSequenceFileBound + 1, 'S'));
    const struct
    {
        const char* name;
        const char* extension;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"an entry inflating to 8 MB", ".ovpz", bomb,
         "the entry \"Bomb\" holds 8388608 bytes, more than a preset file can (" + std::to_string(Preset::kFileBound) +
             ")"},
        {"an entry inflating past what it declares", ".ovpz", lying, "entry \"Bomb\" is damaged"},
        {"a bank holding more than a bank", ".ovbz", deflated(heavy, Preset::kFileBound),
         "it unpacks to more than " + std::to_string(ComputerPresetTree::kBankFilesBound) + " bytes"},
        {"a sequence larger than a sequence file", ".ovbz", RawZip(longSequence),
         "the entry \"B/11-S.ovs\" holds " +
             std::to_string(Velmora::TorvikRodaru::IPresetTree::kSequenceFileBound + 1) +
             " bytes, more than a sequence file can (" +
             std::to_string(Velmora::TorvikRodaru::IPresetTree::kSequenceFileBound) + ")"},
    };
    CapturedLogLines log("preset info\n");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path archive = out / (std::string("bounded") + c.extension);
        WriteFile(juce::File(archive.string()), c.bytes);
        log.Clear();
        EXPECT_FALSE(tree.Import(archive));
        EXPECT_EQ(log.Count("Import refused: " + archive.string() + " (" + c.why + ")"), 1);
        EXPECT_EQ(FolderSnapshot(Root()), before);
    }

    // A preset archive's entry is its preset, whatever its name ends in: one of the most data,
    // named as a sequence file would be, comes in whole.
    Preset largest;
    largest.name = "Long.ovs";
    largest.empty = false;
    largest.dataSize = Preset::kMaxDataSize;
    largest.data = std::make_shared<const Preset::Data>(static_cast<std::size_t>(Preset::kMaxDataSize), 0x80);
    const fs::path saved = out / "largest.ovp";
    ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(saved, largest));
    const fs::path archive = out / "largest.ovpz";
    WriteFile(juce::File(archive.string()), RawZip({{"Long.ovs", ReadFile(juce::File(saved.string()))}}));
    ASSERT_TRUE(tree.Import(archive)) << tree.GetFailure();
    EXPECT_EQ(tree.GetPreset(0, 1, 1).name, "Long.ovs");
    ASSERT_NE(tree.GetPreset(0, 1, 1).data, nullptr);
    EXPECT_EQ(*tree.GetPreset(0, 1, 1).data, *largest.data);
}

// The largest bank and project the program exports (every preset with the most data, bytes that
// compress little) lie far within their kinds' bounds and come back in whole.
TEST_F(ComputerTreeTest, TheLargestBankAndProjectTheProgramExportsComeBackIn)
{
    tree.Load(Root().string());
    ASSERT_EQ(tree.CreateProject("Largest"), 0);
    std::mt19937 random(11);
    for (int bank = 0; bank < ComputerPresetTree::kBankCount; ++bank)
        for (int slot = 0; slot < ComputerPresetTree::kSlotCount; ++slot)
        {
            Preset preset = tree.GetPreset(0, bank, slot);
            Preset::Data data(static_cast<std::size_t>(Preset::kMaxDataSize));
            for (std::uint8_t& byte : data)
                byte = static_cast<std::uint8_t>(random());
            preset.dataSize = Preset::kMaxDataSize;
            preset.data = std::make_shared<const Preset::Data>(std::move(data));
            ASSERT_TRUE(Velmora::TorvikRodaru::SavePreset(preset.path, preset));
        }
    tree.Load(Root().string());
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    tree.SetCurrentSelection(0, 2, 0);
    const Preset::Data last = *tree.GetPreset(0, 15, 15).data;
    ASSERT_TRUE(tree.Export(out / "largest.ovbz"));
    ASSERT_TRUE(tree.Export(out / "largest.ovprojz"));
    EXPECT_LE(3 * fs::file_size(out / "largest.ovbz"), ComputerPresetTree::kBankArchiveBound);
    EXPECT_LE(3 * fs::file_size(out / "largest.ovprojz"), ComputerPresetTree::kProjectArchiveBound);

    tree.SetCurrentSelection(0, 5, 0);
    ASSERT_TRUE(tree.Import(out / "largest.ovbz")) << tree.GetFailure();
    EXPECT_EQ(*tree.GetPreset(0, 5, 7).data, *tree.GetPreset(0, 2, 7).data);
    ASSERT_TRUE(tree.Import(out / "largest.ovprojz")) << tree.GetFailure();
    ASSERT_EQ(tree.GetProjectCount(), 2);
    EXPECT_EQ(*tree.GetPreset(1, 15, 15).data, last);
}

// An import's work folder left by a run that was ended in it goes at the next load; one of this
// run or of a running one stays, and so does anything only like it: another name, a file, a link.
TEST_F(ComputerTreeTest, LoadRemovesOnlyTheImportWorkAnEndedRunLeft)
{
    tree.Load(Root().string());
    // A process id that has ended: a child's, waited for.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child);
    const fs::path outside = Root().parent_path() / "outside";
    fs::create_directories(outside / "kept");
    fs::create_directories(Root() / (".nrvimport-" + ended + "-1") / "New project");
    for (const std::string& name : {".nrvimport-" + std::to_string(::getpid()) + "-1", std::string(".nrvimport-1-1"),
                                    ".nrvimport-" + ended + "-x", ".nrvimport-" + ended, ".nrvexport-" + ended + "-1",
                                    ".nrvimport-" + ended + "-1-1"})
        fs::create_directories(Root() / name);
    WriteFile(juce::File((Root() / (".nrvimport-" + ended + "-2")).string()), "a file");
    fs::create_directory_symlink(outside, Root() / (".nrvimport-" + ended + "-3"));

    tree.Load(Root().string());
    EXPECT_FALSE(fs::exists(Root() / (".nrvimport-" + ended + "-1")));
    EXPECT_EQ(HiddenFolders(Root()).size(), 8u);
    EXPECT_TRUE(fs::is_directory(outside / "kept"));
    EXPECT_EQ(tree.GetProjectCount(), 0);
}
