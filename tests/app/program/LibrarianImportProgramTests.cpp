// The librarian's export and import in the real program, as a user works them: the simulated
// Quandor connected, the Export and Import buttons, their menus and the program's own file chooser
// driven with the real pointer and keys, and the files checked on disk.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>
#include <map>
#include <string>
#include <thread>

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
constexpr int kExportX = 1138;
constexpr int kImportX = 1196;
constexpr int kArchiveButtonsY = 269;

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
} // namespace librarian_import_program

using namespace librarian_import_program;

// A bank exported and imported again comes back byte for byte; an archive of another kind than the
// menu's choice, typed into the chooser, changes nothing and says so.
TEST(LibrarianImportProgram, ABankGoesOutAndComesBackWholeAndAnArchiveOfAnotherKindIsRefused)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/import.log", "midi notice\npreset notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[CONNECTION STATUS CHANGED] 11") != std::string::npos; }))
        << ReadFile(log);
    const int pid = program.GetPid();
    const fs::path project =
        fs::path(DataRoot().getFullPathName().toStdString()) / "Velmora/Norvane/Templates/Quandor/Local/New project";
    const fs::path out = fs::path(DataRoot().getFullPathName().toStdString()) / "out";
    fs::create_directories(out);
    const fs::path archive = out / "bank.ovbz";

    // A click that comes before the window takes input is lost: repeated until the project is there.
    ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kNewProjectX, kNewProjectY); },
                            [&] { return BankFolder(project, 15) != fs::path(); }))
        << ReadFile(log);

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

    EXPECT_EQ(program.Interrupt(), 0);
}
