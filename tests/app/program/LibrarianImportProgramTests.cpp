// The librarian's export and import in the real program, as a user works them: the simulated
// Quandor connected, the Export and Import buttons, their menus and the program's own file chooser
// driven with the real pointer and keys, and the files checked on disk.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/FileShapes.h"
#include "tests/support/TestEnvironment.h"

#include "app/librarian/ComputerPresetTree.h"
#include "app/synth/TorvikTransfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace librarian_import_program
{
namespace fs = std::filesystem;

// In the window's librarian layout (the window at the screen's origin, 1248 x 730): below the menu
// bar (24) and in the centre panel (at 228, 6), the view's parts.
constexpr int kNewProjectX = 298;
constexpr int kNewProjectY = 328;
constexpr int kBankListX = 450; // the computer's bank list; row r is at 362 + 20 r
constexpr int kPresetListX = 598; // the computer's preset list, its rows beside the banks'
constexpr int kExportX = 1138;
constexpr int kImportX = 1196;
constexpr int kArchiveButtonsY = 269;

// The sequences' "Load sequences" button, in the view's row of sequence buttons.
constexpr int kLoadSequencesX = 492;
constexpr int kLoadSequencesY = 282;

int BankRowY(int row)
{
    return 362 + 20 * row;
}

// Opens the chooser titled `title` with item `item` (1 to 3) of the menu of the button at
// (x, kArchiveButtonsY). Each input is sent once, to a shown window: sent again, it could reach
// another window than the one it was meant for.
bool OpenChooser(nrv::test::WindowManager& windowManager, int pid, int x, int item, const std::string& title)
{
    if (!windowManager.ClickInWindow(pid, x, kArchiveButtonsY) || !WaitFor([] { return Shows("^menu$"); }))
        return false;
    // A JUCE menu takes no click in its first 250 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return AtWindow("^menu$", 60, 11 + 22 * (item - 1), {"click", "1"}) && WaitFor([&] { return Shows(title); });
}

// Closes the "Import" box with Return, the pointer over it (its size follows its text).
bool CloseImportBox()
{
    return PressInBox("^Import$", "Return") && WaitFor([] { return !Shows("^Import$"); });
}

// The text of the last box titled `title` once it names `file` in quotes; empty when none came.
std::string BoxNaming(const juce::File& log, const std::string& title, const fs::path& file)
{
    std::string text;
    return WaitFor(
               [&]
               {
                   text = LastBoxText(ReadFile(log), title);
                   return text.find("\"" + file.string() + "\"") != std::string::npos;
               })
               ? text
               : std::string();
}

// The files of a folder by name, with their bytes; none when the folder is gone.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFile(juce::File(entry.path().string()));
    return files;
}

// The bank folder at that position; none before the project is there.
fs::path BankFolder(const fs::path& project, int bank)
{
    const std::string prefix = (bank < 9 ? "0" : "") + std::to_string(bank + 1) + "-";
    std::error_code error;
    if (!fs::is_directory(project, error))
        return {};
    for (const auto& entry : fs::directory_iterator(project))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return entry.path();
    return {};
}

// The file entries of the archive `from` written anew as `to`, each name through `rename`, then the
// `extra` entries (name, bytes). Folder entries stay out: unpacking makes the folders.
testing::AssertionResult Rezip(const fs::path& from, const fs::path& to,
                               const std::function<std::string(const std::string&)>& rename,
                               const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    juce::ZipFile source{juce::File(from.string())};
    juce::ZipFile::Builder zip;
    for (int i = 0; i < source.getNumEntries(); ++i)
    {
        const juce::String name = source.getEntry(i)->filename;
        if (name.endsWith("/"))
            continue;
        std::unique_ptr<juce::InputStream> entry(source.createStreamForEntry(i));
        if (entry == nullptr)
            return testing::AssertionFailure() << "entry " << name << " of " << from << " does not read";
        juce::MemoryBlock bytes;
        entry->readIntoMemoryBlock(bytes);
        zip.addEntry(new juce::MemoryInputStream(bytes, true), 9, rename(name.toStdString()),
                     juce::Time::getCurrentTime());
    }
    for (const auto& [name, bytes] : extra)
        zip.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, name,
                     juce::Time::getCurrentTime());
    fs::remove(to);
    juce::FileOutputStream stream{juce::File(to.string())};
    if (!stream.openedOk() || !zip.writeToStream(stream, nullptr))
        return testing::AssertionFailure() << to << " was not written";
    return testing::AssertionSuccess();
}

// The program with the simulated Quandor connected, started through `launcher` when one is given.
struct ImportProgram
{
    explicit ImportProgram(const std::vector<std::string>& launcher = {})
        : log(LogTo("logs/import.log", "midi notice\npreset notice\ngui notice\n"))
        , program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER="}, {}, {}, launcher)
        , pid(program.GetPid())
        , project(fs::path(DataRoot().getFullPathName().toStdString()) /
                  "Velmora/Norvane/Templates/Quandor/Local/New project")
        , out(fs::path(DataRoot().getFullPathName().toStdString()) / "out")
    {
        fs::create_directories(out);
    }

    testing::AssertionResult Connected()
    {
        if (!WaitFor([&] { return ReadFile(log).find("[CONNECTION STATUS CHANGED] 11") != std::string::npos; }))
            return testing::AssertionFailure() << "not connected\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // Connected, and a new project made with the computer browser's button (a click that comes
    // before the window takes input is lost: repeated until the project is there).
    testing::AssertionResult MakeProject()
    {
        if (testing::AssertionResult connected = Connected(); !connected)
            return connected;
        if (!RepeatUntil([&] { return windowManager.ClickInWindow(pid, kNewProjectX, kNewProjectY); },
                         [&] { return BankFolder(project, 15) != fs::path(); }))
            return testing::AssertionFailure() << "no new project\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // `file` chosen in the chooser of the "Load sequences" button.
    bool LoadSequences(const fs::path& file)
    {
        return RepeatUntil([&] { return windowManager.ClickInWindow(pid, kLoadSequencesX, kLoadSequencesY); },
                           [] { return Shows("^Load Sequences$"); }) &&
               ChooseFile("^Load Sequences$", juce::File(file.string()));
    }

    juce::File log;
    nrv::test::WindowManager windowManager;
    Program program;
    int pid;
    fs::path project;
    fs::path out;
};
} // namespace librarian_import_program

using namespace librarian_import_program;

// A bank exported and imported again comes back byte for byte; an archive of another kind than the
// menu's choice, typed into the chooser, changes nothing and says so.
TEST(LibrarianImportProgram, ABankGoesOutAndComesBackWholeAndAnArchiveOfAnotherKindIsRefused)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const juce::File& log = librarian.log;
    nrv::test::WindowManager& windowManager = librarian.windowManager;
    const int pid = librarian.pid;
    const fs::path& project = librarian.project;
    const fs::path archive = librarian.out / "bank.ovbz";

    // Bank A goes out.
    ASSERT_TRUE(OpenChooser(windowManager, pid, kExportX, 2, "^Export Bank New project-B1$"));
    ASSERT_TRUE(ChooseFile("^Export Bank New project-B1$", juce::File(archive.string())));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Export OK") != std::string::npos; })) << ReadFile(log);
    ASSERT_TRUE(fs::is_regular_file(archive));

    // And comes back in place of bank D, file for file.
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kBankListX, BankRowY(3)));
    ASSERT_TRUE(OpenChooser(windowManager, pid, kImportX, 2, "^Replace Current Bank New project-B4$"));
    ASSERT_TRUE(ChooseFile("^Replace Current Bank New project-B4$", juce::File(archive.string())));
    ASSERT_TRUE(CloseImportBox());
    EXPECT_EQ(BankFolder(project, 3).filename(), "04-New project-B1");
    const auto bankA = Contents(BankFolder(project, 0));
    EXPECT_EQ(bankA.size(), 32u);
    EXPECT_TRUE(Contents(BankFolder(project, 3)) == bankA);

    // The bank's archive typed where a preset was to come in leaves bank F as it was.
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kBankListX, BankRowY(5)));
    const fs::path bankF = BankFolder(project, 5);
    const auto before = Contents(bankF);
    ASSERT_TRUE(OpenChooser(windowManager, pid, kImportX, 1, "^Replace Current Preset New project-B6-P1$"));
    ASSERT_TRUE(ChooseFile("^Replace Current Preset New project-B6-P1$", juce::File(archive.string())));
    ASSERT_TRUE(CloseImportBox());
    EXPECT_EQ(BankFolder(project, 5), bankF);
    EXPECT_TRUE(Contents(bankF) == before);
    EXPECT_EQ(Count(ReadFile(log), "Import refused: " + archive.string() + " (not a preset archive)"), 1u)
        << ReadFile(log);

    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// An export into a folder the program may not change, and an archive with the right extension
// that holds no archive: each box names the file and says why, as the log does, and nothing
// changes.
TEST(LibrarianImportProgram, AFailedExportOrImportNamesTheFileAndSaysWhy)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian(UnderFileModes());
    ASSERT_TRUE(librarian.MakeProject());
    const int pid = librarian.pid;
    const fs::path locked = librarian.out / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(juce::File(locked.string())));

    // Bank A into the read-only folder.
    const fs::path refused = locked / "bank.ovbz";
    ASSERT_TRUE(OpenChooser(librarian.windowManager, pid, kExportX, 2, "^Export Bank New project-B1$"));
    ASSERT_TRUE(ChooseFile("^Export Bank New project-B1$", juce::File(refused.string())));
    // The log is written on its own thread: the box's line may come after the box.
    std::string exportText;
    ASSERT_TRUE(WaitFor([&] { return !(exportText = LastBoxText(ReadFile(librarian.log), "Export")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_NE(exportText.find("\"" + refused.string() + "\""), std::string::npos) << exportText;
    EXPECT_NE(exportText.find("Permission denied"), std::string::npos) << exportText;
    ASSERT_TRUE(PressInBox("^Export$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Export$"); }));
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms(0755));

    // Text with a bank archive's name in place of bank A.
    const fs::path bankA = BankFolder(librarian.project, 0);
    const auto before = Contents(bankA);
    const fs::path damaged = librarian.out / "damaged.ovbz";
    nrv::test::WriteFile(juce::File(damaged.string()), "no archive at all\n");
    ASSERT_TRUE(OpenChooser(librarian.windowManager, pid, kImportX, 2, "^Replace Current Bank New project-B1$"));
    ASSERT_TRUE(ChooseFile("^Replace Current Bank New project-B1$", juce::File(damaged.string())));
    std::string importText;
    ASSERT_TRUE(WaitFor([&] { return !(importText = LastBoxText(ReadFile(librarian.log), "Import")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_NE(importText.find("\"" + damaged.string() + "\""), std::string::npos) << importText;
    // The reason the log gives.
    EXPECT_NE(importText.find("not a readable zip archive"), std::string::npos) << importText;
    EXPECT_EQ(Count(ReadFile(librarian.log), "Import refused: " + damaged.string() + " (not a readable zip archive"),
              1u);
    ASSERT_TRUE(CloseImportBox());
    EXPECT_EQ(BankFolder(librarian.project, 0), bankA);
    EXPECT_TRUE(Contents(bankA) == before);
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// A project imported while the projects' folder may not be changed: the box names that folder and
// says why, and the folder stays as it was.
TEST(LibrarianImportProgram, AProjectImportThatTheFolderRefusesNamesTheFolder)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian(UnderFileModes());
    ASSERT_TRUE(librarian.MakeProject());
    const fs::path archive = librarian.out / "project.ovprojz";
    ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kExportX, 3, "^Export Project New project$"));
    ASSERT_TRUE(ChooseFile("^Export Project New project$", juce::File(archive.string())));
    ASSERT_TRUE(WaitFor([&] { return fs::is_regular_file(archive); })) << ReadFile(librarian.log);

    const fs::path local = librarian.project.parent_path();
    const auto before = Contents(local);
    fs::permissions(local, fs::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(juce::File(local.string())));
    ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kImportX, 3, "^Import New Project$"));
    ASSERT_TRUE(ChooseFile("^Import New Project$", juce::File(archive.string())));
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(ReadFile(librarian.log), "Import")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_NE(text.find("\"" + local.string() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    ASSERT_TRUE(CloseImportBox());
    fs::permissions(local, fs::perms(0755));
    EXPECT_TRUE(Contents(local) == before);
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// A preset archive whose stored name the name box refuses (a line break in it, a path out of the
// folder): the box says the import failed, naming the file, the name and why; the slot keeps its
// preset, and its export still works.
TEST(LibrarianImportProgram, APresetNameTheNameBoxRefusesComesInFromNoArchive)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const fs::path bankA = BankFolder(librarian.project, 0);
    const auto before = Contents(bankA);
    const std::string own = "New project-B1-P1";
    const std::string stored = ReadFile(juce::File((bankA / ("01-" + own + ".ovp")).string()));
    const std::string ownCounted = std::to_string(own.size()) + " " + own;
    ASSERT_NE(stored.find(ownCounted), std::string::npos) << stored;

    const std::pair<std::string, std::string> names[] = {{"Two\nLines", "Two\\x0ALines"}, {"a/../../b", "a/../../b"}};
    for (const auto& [name, shown] : names)
    {
        SCOPED_TRACE(shown);
        // The slot's own preset under another name, in an archive whose entry name is a fine one.
        std::string preset = stored;
        preset.replace(preset.find(ownCounted), ownCounted.size(), std::to_string(name.size()) + " " + name);
        const fs::path archive = librarian.out / "named.ovpz";
        fs::remove(archive);
        {
            juce::ZipFile::Builder zip;
            zip.addEntry(new juce::MemoryInputStream(preset.data(), preset.size(), true), 9, "Imported",
                         juce::Time::getCurrentTime());
            juce::FileOutputStream stream{juce::File(archive.string())};
            ASSERT_TRUE(stream.openedOk() && zip.writeToStream(stream, nullptr));
        }
        const std::size_t boxes = Count(ReadFile(librarian.log), "Box \"Import\"");
        ASSERT_TRUE(
            OpenChooser(librarian.windowManager, librarian.pid, kImportX, 1, "^Replace Current Preset " + own + "$"));
        ASSERT_TRUE(ChooseFile("^Replace Current Preset " + own + "$", juce::File(archive.string())));
        ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(librarian.log), "Box \"Import\"") > boxes; }))
            << ReadFile(librarian.log);
        const std::string text = LastBoxText(ReadFile(librarian.log), "Import");
        EXPECT_EQ(text,
                  "Import failed | \"" + archive.string() + "\" was not imported: the preset \"Imported\" is named \"" +
                      shown +
                      "\", a name no preset can have (it cannot name an entry of an archive). Nothing was changed.");
        ASSERT_TRUE(CloseImportBox());
        EXPECT_TRUE(Contents(bankA) == before);
    }

    // The slot's preset goes out as before.
    const fs::path exported = librarian.out / "mine.ovpz";
    ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kExportX, 1, "^Export Preset " + own + "$"));
    ASSERT_TRUE(ChooseFile("^Export Preset " + own + "$", juce::File(exported.string())));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(librarian.log).find("Export OK") != std::string::npos; }))
        << ReadFile(librarian.log);
    const juce::ZipFile zip{juce::File(exported.string())};
    ASSERT_EQ(zip.getNumEntries(), 1);
    EXPECT_EQ(zip.getEntry(0)->filename, juce::String(own));
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// Cancels the chooser titled `title` with Escape, the focus in its file box.
bool CancelChooser(const std::string& title)
{
    return PressInBox(title, "Escape") && WaitFor([&] { return !Shows(title); });
}

// A preset file of a project whose stored name is 200,000 bytes long (a megabyte's file is larger
// than any preset and not read at all), put in place of the project's
// second preset while the program was closed: the librarian opens saying which file's name it
// refused, and shows that preset by its file's name. Its row clicked, then another, the program
// goes on (it ended as the name box drew the name); the file stays as it is.
TEST(LibrarianImportProgram, APresetFileWhoseNameTheNameBoxRefusesIsShownByItsFileName)
{
    NRV_REQUIRE_DISPLAY();
    fs::path file;
    {
        ImportProgram librarian;
        ASSERT_TRUE(librarian.MakeProject());
        file = BankFolder(librarian.project, 0) / "02-New project-B1-P2.ovp";
        ASSERT_TRUE(fs::is_regular_file(file));
        ASSERT_EQ(librarian.program.Interrupt(), 0);
    }
    const std::string stored = "22 serialization::archive 10 0 1 200000 " + std::string(200000, 'P') +
                               " 0 0 0 18 000000000000000000 0 1 0 0 0";
    nrv::test::WriteFile(juce::File(file.string()), stored);

    ImportProgram librarian;
    const std::string title = "Preset names refused";
    std::string text;
    const bool told = WaitFor([&] { return !(text = LastBoxText(ReadFile(librarian.log), title)).empty(); });
    EXPECT_TRUE(told);
    EXPECT_NE(text.find("\"" + file.string() +
                        "\": its stored name of 200000 bytes cannot name an entry of an "
                        "archive"),
              std::string::npos)
        << text;
    if (told)
    {
        ASSERT_TRUE(PressInBox("^" + title + "$", "Return") && WaitFor([&] { return !Shows("^" + title + "$"); }));
    }
    ASSERT_TRUE(
        WaitFor([&] { return ReadFile(librarian.log).find("[CONNECTION STATUS CHANGED] 11") != std::string::npos; }));

    // Its row, then the next: the Export chooser is named after the preset selected.
    const int pid = librarian.pid;
    ASSERT_TRUE(librarian.windowManager.ClickInWindow(pid, kBankListX, BankRowY(0)));
    ASSERT_TRUE(librarian.windowManager.ClickInWindow(pid, kPresetListX, BankRowY(1)));
    ASSERT_TRUE(librarian.windowManager.ClickInWindow(pid, kPresetListX, BankRowY(2)));
    ASSERT_TRUE(OpenChooser(librarian.windowManager, pid, kExportX, 1, "^Export Preset New project-B1-P3$"));
    ASSERT_TRUE(CancelChooser("^Export Preset New project-B1-P3$"));
    ASSERT_TRUE(librarian.windowManager.ClickInWindow(pid, kPresetListX, BankRowY(1)));
    ASSERT_TRUE(OpenChooser(librarian.windowManager, pid, kExportX, 1, "^Export Preset New project-B1-P2$"));
    ASSERT_TRUE(CancelChooser("^Export Preset New project-B1-P2$"));

    EXPECT_EQ(librarian.program.Interrupt(), 0);
    EXPECT_TRUE(ReadFile(juce::File(file.string())) == stored);
}

// A folder holding an archive whose name is not UTF-8 (byte 0x80 in it), typed into the librarian's
// Export chooser, then, with the good archive exported beside it, into its Import chooser: each
// lists it (the program aborted: JUCE copied such a name past the text it had measured), refuses
// that name in a box naming it as shown, and stays open for the good file, which is taken.
TEST(LibrarianImportProgram, TheChoosersRefuseANameThatIsNotUtf8AndTakeTheGoodFile)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const juce::File& log = librarian.log;
    nrv::test::WindowManager& windowManager = librarian.windowManager;
    const int pid = librarian.pid;
    // Listed last; JUCE measured the name up to the byte and copied it whole.
    const std::string unreadable = "zz\x80"
                                   "bank-copied-whole.ovbz";
    const juce::File folder = FolderWithAnUnreadableName("unreadable", unreadable, "notes.txt", "notes");
    const juce::File archive = folder.getChildFile("bank.ovbz");

    // Bank A goes out.
    const std::string exportTitle = "^Export Bank New project-B1$";
    ASSERT_TRUE(OpenChooser(windowManager, pid, kExportX, 2, exportTitle));
    EXPECT_TRUE(RefusesTheUnreadableName(exportTitle, folder, unreadable));
    ASSERT_TRUE(ChooseFile(exportTitle, archive));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Export OK") != std::string::npos; })) << ReadFile(log);

    // And comes back in place of bank D.
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kBankListX, BankRowY(3)));
    const std::string importTitle = "^Replace Current Bank New project-B4$";
    ASSERT_TRUE(OpenChooser(windowManager, pid, kImportX, 2, importTitle));
    EXPECT_TRUE(RefusesTheUnreadableName(importTitle, folder, unreadable));
    ASSERT_TRUE(ChooseFile(importTitle, archive));
    ASSERT_TRUE(CloseImportBox());
    EXPECT_EQ(Contents(BankFolder(librarian.project, 3)).size(), 32u);
    EXPECT_TRUE(Contents(BankFolder(librarian.project, 3)) == Contents(BankFolder(librarian.project, 0)));
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// A bank archive whose folder entry the name box would refuse (blanks only, a byte that is no UTF-8),
// one holding an entry twice and one holding a file where a folder of that name is needed, chosen
// for Import > Current Bank: the box names the archive, the entry and why, and the project's folder
// and bank A stay as they were.
TEST(LibrarianImportProgram, ABankArchiveWhoseFolderNameTheNameBoxRefusesIsRefusedWhole)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const fs::path exported = librarian.out / "bank.ovbz";
    ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kExportX, 2, "^Export Bank New project-B1$"));
    ASSERT_TRUE(ChooseFile("^Export Bank New project-B1$", juce::File(exported.string())));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(librarian.log).find("Export OK") != std::string::npos; }))
        << ReadFile(librarian.log);
    const std::string bytes = ReadFile(juce::File(exported.string()));

    // The folder's name in the archive's headers, as unpacking, renaming and packing again leaves it.
    const std::string folder = "New project-B1/";
    const auto renamed = [&](const std::string& name)
    {
        return [&, name](const fs::path& archive)
        {
            std::string patched = bytes;
            std::size_t count = 0;
            for (std::size_t at = patched.find(folder); at != std::string::npos;
                 at = patched.find(folder, at + 1), ++count)
                patched.replace(at, folder.size() - 1, name);
            // A local header and a central record for the folder and for each of its 32 files.
            if (count != 66u)
                return testing::AssertionFailure() << count << " names patched";
            nrv::test::WriteFile(juce::File(archive.string()), patched);
            return testing::AssertionSuccess();
        };
    };
    const auto added = [&](const std::string& name, const std::string& content)
    {
        return [&, name, content](const fs::path& archive) {
            return Rezip(exported, archive, [](const std::string& entry) { return entry; }, {{name, content}});
        };
    };
    const std::string first = "New project-B1/01-New project-B1-P1.ovp";
    const struct
    {
        std::function<testing::AssertionResult(const fs::path& archive)> write;
        std::string why;
    } cases[] = {
        {renamed(std::string(14, ' ')), "the entry \"" + std::string(14, ' ') + "/\" is named \"" +
                                            std::string(14, ' ') +
                                            "\", a name no project, bank or preset can have (it is blank)"},
        {renamed("New project-B\x80"), "the entry \"New project-B\xEF\xBF\xBD/\" is not named in UTF-8 text"},
        {added(first, ReadFile(juce::File((BankFolder(librarian.project, 0) / "01-New project-B1-P1.ovp").string()))),
         "not a readable zip archive: the entry \"" + first + "\" is in the archive twice"},
        {added("New project-B1", "a file"),
         "the entry \"New project-B1\" is a file, and the entry \"" + first + "\" needs a folder of that name"},
    };
    for (const auto& n : cases)
    {
        SCOPED_TRACE(n.why);
        const fs::path archive = librarian.out / "named.ovbz";
        ASSERT_TRUE(n.write(archive));
        const auto projectBefore = Contents(librarian.project);
        const auto bankBefore = Contents(BankFolder(librarian.project, 0));
        const std::size_t boxes = Count(ReadFile(librarian.log), "Box \"Import\"");

        ASSERT_TRUE(
            OpenChooser(librarian.windowManager, librarian.pid, kImportX, 2, "^Replace Current Bank New project-B1$"));
        ASSERT_TRUE(ChooseFile("^Replace Current Bank New project-B1$", juce::File(archive.string())));
        ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(librarian.log), "Box \"Import\"") > boxes; }))
            << ReadFile(librarian.log);
        EXPECT_EQ(LastBoxText(ReadFile(librarian.log), "Import"),
                  "Import failed | \"" + archive.string() + "\" was not imported: " + n.why + ". Nothing was changed.");
        ASSERT_TRUE(CloseImportBox());
        EXPECT_TRUE(Contents(librarian.project) == projectBefore);
        EXPECT_TRUE(Contents(BankFolder(librarian.project, 0)) == bankBefore);
        EXPECT_EQ(BankFolder(librarian.project, 0).filename(), "01-New project-B1");
    }
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// A project archive whose project is named "Reserved" (or "Reserved" with an extension), the name
// the load never lists as a project: the import is refused in a box naming the archive, the name and
// why, and the projects' folder stays as it was (its files were left where nothing reached them).
TEST(LibrarianImportProgram, AProjectNamedAsTheSynthesizersMemoryIsRefusedNamingWhy)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const fs::path exported = librarian.out / "project.ovprojz";
    ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kExportX, 3, "^Export Project New project$"));
    ASSERT_TRUE(ChooseFile("^Export Project New project$", juce::File(exported.string())));
    ASSERT_TRUE(WaitFor([&] { return fs::is_regular_file(exported); })) << ReadFile(librarian.log);
    const fs::path local = librarian.project.parent_path();
    const auto before = Contents(local);

    for (const std::string name : {"Reserved", "Reserved.old"})
    {
        SCOPED_TRACE(name);
        const fs::path archive = librarian.out / (name + ".ovprojz");
        ASSERT_TRUE(
            Rezip(exported, archive, [&](const std::string& entry) { return name + entry.substr(entry.find('/')); }));
        const std::size_t boxes = Count(ReadFile(librarian.log), "Box \"Import\"");
        ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kImportX, 3, "^Import New Project$"));
        ASSERT_TRUE(ChooseFile("^Import New Project$", juce::File(archive.string())));
        ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(librarian.log), "Box \"Import\"") > boxes; }))
            << ReadFile(librarian.log);
        EXPECT_EQ(LastBoxText(ReadFile(librarian.log), "Import"),
                  "Import failed | \"" + archive.string() + "\" was not imported: the project \"" + name +
                      "\" has a name kept for the synthesizer's memory: no project is named \"Reserved\", with or "
                      "without an extension. Nothing was changed.");
        ASSERT_TRUE(CloseImportBox());
        EXPECT_TRUE(Contents(local) == before);
    }
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// Import Preset of a file larger than any preset archive (255 MB), and of a pipe: the box says why
// at once, naming the file, and the slot keeps its preset.
TEST(LibrarianImportProgram, APresetArchiveItCannotReadIsRefusedAtOnceSayingWhy)
{
    NRV_REQUIRE_DISPLAY();
    using Velmora::TorvikRodaru::ComputerPresetTree;
    ImportProgram librarian;
    ASSERT_TRUE(librarian.MakeProject());
    const fs::path bankA = BankFolder(librarian.project, 0);
    const auto before = Contents(bankA);
    const fs::path large = librarian.out / "large.ovpz";
    ASSERT_TRUE(nrv::test::MakeSparseFile(large.string(), std::size_t{255} << 20));
    const fs::path pipe = librarian.out / "pipe.ovpz";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::pair<fs::path, std::string> refused[] = {
        {large, "larger than " + std::to_string(ComputerPresetTree::kPresetArchiveBound) + " bytes"},
        {pipe, "not a regular file"}};
    for (const auto& [file, why] : refused)
    {
        SCOPED_TRACE(file.string());
        const std::string title = "^Replace Current Preset New project-B1-P1$";
        ASSERT_TRUE(OpenChooser(librarian.windowManager, librarian.pid, kImportX, 1, title));
        ASSERT_TRUE(ChooseFile(title, juce::File(file.string())));
        const std::string text = BoxNaming(librarian.log, "Import", file);
        ASSERT_FALSE(text.empty()) << ReadFile(librarian.log);
        EXPECT_NE(text.find("was not imported: the file cannot be read: " + why + ". Nothing was changed."),
                  std::string::npos)
            << text;
        ASSERT_TRUE(CloseImportBox());
        EXPECT_TRUE(Contents(bankA) == before);
    }
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// A project holding a preset file larger than any preset (200 MB), and one holding a pipe in a
// preset's place: the window opens at once; the log names the large file and why, and the box
// telling the projects left out says that the pipe is no regular file, not that it is missing;
// the box of the presets that cannot be read, naming the large one, follows once it has closed.
TEST(LibrarianImportProgram, AProjectHoldingAPresetItCannotReadOpensAtOnceNamingTheFile)
{
    NRV_REQUIRE_DISPLAY();
    fs::path project;
    {
        ImportProgram made;
        ASSERT_TRUE(made.MakeProject());
        project = made.project;
        EXPECT_EQ(made.program.Interrupt(), 0);
    }
    const fs::path piped = project.parent_path() / "Piped";
    fs::copy(project, piped, fs::copy_options::recursive);
    const auto firstPreset = [](const fs::path& bank)
    {
        for (const auto& entry : fs::directory_iterator(bank))
            if (entry.path().filename().string().rfind("01-", 0) == 0 && entry.path().extension() == ".ovp")
                return entry.path();
        return fs::path();
    };
    const fs::path large = firstPreset(BankFolder(project, 2));
    const fs::path pipe = firstPreset(BankFolder(piped, 4));
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(pipe.empty());
    ASSERT_TRUE(nrv::test::MakeSparseFile(large.string(), std::size_t{200} << 20));
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    ImportProgram librarian;
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(ReadFile(librarian.log), "Projects not loaded")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_NE(text.find("\"Piped\": preset file \"" + pipe.string() + "\" is not a regular file"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("missing"), std::string::npos) << text;
    EXPECT_EQ(Count(ReadFile(librarian.log), "could not read preset : " + large.string() + " (larger than " +
                                                 std::to_string(Velmora::TorvikRodaru::Preset::kFileBound) + " bytes)"),
              1u)
        << ReadFile(librarian.log);
    ASSERT_TRUE(PressInBox("^Projects not loaded$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Projects not loaded$"); }));
    // The large file's preset is listed, and said once that box has closed.
    ASSERT_TRUE(WaitFor([&] { return !(text = LastBoxText(ReadFile(librarian.log), "Presets not read")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_NE(text.find("\"" + large.string() + "\" is larger than any preset file (" +
                        std::to_string(Velmora::TorvikRodaru::Preset::kFileBound) + " bytes)"),
              std::string::npos)
        << text;
    ASSERT_TRUE(PressInBox("^Presets not read$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Presets not read$"); }));
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// Load sequences of a file larger than any sequence file (200 MB), and of a pipe: the box names the
// file and says why, at once, and nothing is sent.
TEST(LibrarianImportProgram, LoadSequencesOfAFileItCannotReadSaysWhy)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.Connected());
    const fs::path large = librarian.out / "large.ovseq";
    ASSERT_TRUE(nrv::test::MakeSparseFile(large.string(), std::size_t{200} << 20));
    const fs::path pipe = librarian.out / "pipe.ovseq";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const std::pair<fs::path, std::string> refused[] = {
        {large, "larger than " + std::to_string(Velmora::TorvikRodaru::TorvikTransfer::kSequenceFileBound) + " bytes"},
        {pipe, "not a regular file"}};
    for (const auto& [file, why] : refused)
    {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(librarian.LoadSequences(file));
        const std::string text = BoxNaming(librarian.log, "Load Sequences", file);
        ASSERT_FALSE(text.empty()) << ReadFile(librarian.log);
        EXPECT_NE(text.find("was not loaded (" + why + "). Nothing was sent."), std::string::npos) << text;
        ASSERT_TRUE(PressInBox("^Load Sequences$", "Return"));
        ASSERT_TRUE(WaitFor([] { return !Shows("^Load Sequences$"); }));
    }
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}

// Load sequences of a file refused on its first line while the lines after it are good: the box
// names the line and the token, and the simulated Quandor takes nothing of the file. A good file
// loaded next arrives, and its sequence is all the synthesizer was sent.
TEST(LibrarianImportProgram, LoadSequencesOfARefusedFileSendsNothing)
{
    NRV_REQUIRE_DISPLAY();
    ImportProgram librarian;
    ASSERT_TRUE(librarian.Connected());
    // The sequence data messages logged as sent ("[Out] " F0 00 31 7C, product, device, counter,
    // 35, code 58), each as its payload: index, first step, count, steps.
    const auto sent = [&]
    {
        std::vector<std::string> payloads;
        const std::string log = ReadFile(librarian.log);
        const std::string mark = "[Out] f000317c";
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
        {
            const std::string hex = log.substr(at + 6, log.find('\n', at) - at - 6);
            if (hex.size() > 18 && hex.compare(14, 4, "233a") == 0)
                payloads.push_back(hex.substr(18, 6));
        }
        return payloads;
    };

    const fs::path refused = librarian.out / "refused.ovseq";
    nrv::test::WriteFile(juce::File(refused.string()), "1:60 6e1 1e400 64.9 60abc\r\n2:61 0\r\n3:62 63");
    ASSERT_TRUE(librarian.LoadSequences(refused));
    std::string text;
    ASSERT_TRUE(
        WaitFor([&] { return !(text = LastBoxText(ReadFile(librarian.log), "Sequence file parsing error")).empty(); }))
        << ReadFile(librarian.log);
    EXPECT_EQ(text, "Bad file format on line: 1 token: 2");
    ASSERT_TRUE(PressInBox("^Sequence file parsing error$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Sequence file parsing error$"); }));

    const fs::path good = librarian.out / "good.ovseq";
    nrv::test::WriteFile(juce::File(good.string()), "8:61");
    ASSERT_TRUE(librarian.LoadSequences(good));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const std::vector<std::string> payloads = sent();
            return !payloads.empty() && payloads.back() == "070001";
        }))
        << ReadFile(librarian.log);
    EXPECT_EQ(sent(), std::vector<std::string>{"070001"}) << ReadFile(librarian.log);
    EXPECT_EQ(LastBoxText(ReadFile(librarian.log), "Sequence file parsing error"), text);
    EXPECT_EQ(librarian.program.Interrupt(), 0);
}
