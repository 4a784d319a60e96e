// Firmware updates in the real program, as a user runs them on a simulated device: the revision
// label opens the upgrade window, "Upgrade" the program's file chooser, the path typed into it,
// "OK" at the restart prompt, the progress, the end message, and the device back with the
// version of the file; files written by the tool the README names.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace firmware_program
{
// The revision label (a button showing the revision) in the window's first layout: below the menu
// bar (24), in the device column (at 4, 6), right of "Firmware Revision:".
constexpr int kRevisionX = 176;
constexpr int kRevisionY = 24 + 6 + 63 + 9;
// "Upgrade" in the upgrade window.
constexpr int kUpgradeX = 8 + 46;
constexpr int kUpgradeY = 86 + 13;

const std::string kUpgradeWindow = "^Firmware Upgrade$";
const std::string kChooser = "^Please select the firmware file to burn...$";
const std::string kPrompt = "Enter Firmware Upgrade Mode$";
const std::string kResult = "^Firmware Update Result$";
const std::string kError = "^Firmware Update Error$";

// The size of the first shown window whose title matches `title`.
std::optional<juce::Point<int>> SizeOf(const std::string& title)
{
    const std::string command = "xdotool search --onlyvisible --name '" + title + "' getwindowgeometry %1 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        text += buffer;
    ::pclose(pipe);
    const auto at = text.find("Geometry: ");
    int width = 0;
    int height = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
        return std::nullopt;
    return juce::Point<int>(width, height);
}

// Presses "OK" (answer true) or "Cancel" at the restart prompt: its two buttons sit side by side,
// centred, near its bottom; Cancel also answers Escape. Answered, the prompt leaves the screen.
bool AnswerPrompt(bool ok)
{
    if (!WaitFor([] { return Shows(kPrompt); }))
        return false;
    if (!ok)
        return PressInBox(kPrompt, "Escape") && WaitFor([] { return !Shows(kPrompt); });
    const std::optional<juce::Point<int>> size = SizeOf(kPrompt);
    if (!size)
        return false;
    return AtWindow(kPrompt, size->x / 2 - 45, size->y * 95 / 100 - 14, {"click", "1"}) &&
           WaitFor([] { return !Shows(kPrompt); });
}

// Closes the message box titled `title` with Return, the pointer over it. A box that takes the
// key and stays fails the last wait.
bool CloseBox(const std::string& title)
{
    return PressInBox(title, "Return") && WaitFor([&] { return !Shows(title); });
}

// Opens the upgrade window from the revision label and asks to upgrade from a file: the
// chooser shows. The label is clicked once the main window shows; a click that comes before
// it takes input is lost, and is repeated until the upgrade window shows.
bool OpenChooser(nrv::test::WindowManager& windowManager, int pid)
{
    if (!RepeatUntil([&] { return windowManager.ClickInWindow(pid, kRevisionX, kRevisionY); },
                     [] { return Shows(kUpgradeWindow); }))
        return false;
    return AtWindow(kUpgradeWindow, kUpgradeX, kUpgradeY, {"click", "1"}) && WaitFor([] { return Shows(kChooser); });
}

const std::string kOffer = "^Update Available$";

// Closes the "Update Available" popup, once shown, with its "Cancel", the first of its two
// buttons, side by side, centred near its bottom.
bool CloseOffer()
{
    if (!WaitFor([] { return Shows(kOffer); }))
        return false;
    const std::optional<juce::Point<int>> size = SizeOf(kOffer);
    return size && AtWindow(kOffer, size->x / 2 - 45, size->y * 95 / 100 - 14, {"click", "1"}) &&
           WaitFor([] { return !Shows(kOffer); });
}

// The firmware file the tool writes for the simulated device `name` at `version`, in `folder`.
juce::File WriteFirmware(const std::string& name, const std::string& version, const juce::File& folder)
{
    const std::string command = std::string("'") + NRV_FIRMWARE_TOOL_PATH + "' " + name + " " + version + " '" +
                                folder.getFullPathName().toStdString() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    // The path is the line in the folder (the log engine may write before and after it).
    const std::string inFolder = folder.getFullPathName().toStdString() + "/";
    std::string path;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        if (std::string(buffer).rfind(inFolder, 0) == 0)
            path = buffer;
    if (::pclose(pipe) != 0)
        return {};
    return juce::File(juce::String(path).trim());
}

// The line the firmware check logs with the revision a device reports at its selection.
const std::string kReported = "[LOG] ## model.mDescription.mLocalVersion = ";

// Waits until the log holds `version` as the revision the device reports.
bool Reported(const juce::File& log, const std::string& version)
{
    return WaitFor([&] { return ReadFile(log).find(kReported + version + "\n") != std::string::npos; });
}

// A simulated Kestrel 49 in the program under a window manager. The update service offers 1.6, so
// the firmware check logs the revision the device reports at each selection.
struct Kestrel
{
    Kestrel()
    {
        nrv::test::Publish(server,
                           {"KST-49", "firmware", "nrv", "1.6", server.Url("/files/Kestrel49_1.6.syx"), "", "10"});
        program = std::make_unique<Program>(std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=Kestrel49",
                                                                     "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    }

    const juce::File log = LogTo("logs/kestrel.log", "description info\nmidi info\n");
    nrv::test::LocalHttpServer server;
    nrv::test::WindowManager windowManager;
    std::unique_ptr<Program> program;
};
} // namespace firmware_program

using namespace firmware_program;

// A Kestrel 49 (restarted by hand into its boot loader, so its boot loader is there beside it) is
// updated from the revision label: a file for another device is refused by name, a cancel at the
// prompt burns nothing, a damaged file is refused by the device, and the good file leaves it
// reporting the file's version.
TEST(FirmwareProgram, AKestrelIsUpdatedFromItsRevisionLabelAndReportsTheNewVersion)
{
    NRV_REQUIRE_DISPLAY();
    Kestrel kestrel;
    const juce::File& log = kestrel.log;
    nrv::test::WindowManager& windowManager = kestrel.windowManager;
    Program& program = *kestrel.program;
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const int pid = program.GetPid();

    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Kestrel49", "1.5", folder);
    ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();
    EXPECT_EQ(good.getFileName(), "Kestrel49_1.5.syx");
    const juce::File other = WriteFirmware("Stepra", "1.5", folder);
    ASSERT_EQ(other.getFileName(), "Stepra16_1.5.syx");
    // One byte of the payload changed, under a name the chooser takes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    static_cast<char*>(bytes.getData())[bytes.getSize() - 10] ^= 0x01;
    const juce::File damaged = folder.getChildFile("Kestrel49_1.6.syx");
    ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize()));

    // Another device's file does not fit the device's file pattern.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, other));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);

    // Cancelled at the restart prompt.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(false));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Firmware upgrade cancelled.") != std::string::npos; }))
        << ReadFile(log);

    // The damaged file goes to the boot loader, which refuses it at its end.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, damaged));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Error during burn: Block burn acknowledge error"), std::string::npos)
        << ReadFile(log);

    // The good one is burned; the device restarts and reports 1.5.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Firmware burn completed."), std::string::npos) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);

    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Firmware burn completed."), 1u) << text;
    EXPECT_EQ(Count(text, "Beginning firmware burn..."), 2u) << text;
    // Before the good file, nothing changed the revision.
    EXPECT_GT(text.find(kReported + "1.5\n"), text.find("Firmware burn completed.")) << text;
}

// The chooser opens on the file chosen last; its list reads the folder in the background and then
// selects that file. In a folder of many files that comes while the user, having clicked into the
// file box at once, still types another file's path at a person's pace: the typed path is taken.
TEST(FirmwareProgram, APathTypedWhileTheChooserStillReadsTheFolderIsTheOneTaken)
{
    NRV_REQUIRE_DISPLAY();
    Kestrel kestrel;
    const juce::File& log = kestrel.log;
    nrv::test::WindowManager& windowManager = kestrel.windowManager;
    Program& program = *kestrel.program;
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const int pid = program.GetPid();
    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Kestrel49", "1.5", folder);
    const juce::File first = folder.getChildFile("Kestrel49_1.6.syx");
    ASSERT_TRUE(good.copyFileTo(first));

    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, first));
    ASSERT_TRUE(AnswerPrompt(false));
    // Files the chooser lists beside them, which take it a while to read.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(folder.getChildFile("Kestrel49_0." + juce::String(i) + ".syx").create());

    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, good, 200));
    ASSERT_TRUE(AnswerPrompt(false));
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "Firmware upgrade cancelled.") == 2; })) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Selected file: Kestrel49_1.5.syx"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
}

// The families whose devices are asked to enter their boot loader: the wexell pad and the ferrin
// drum controller leave for it when asked, take the file and come back reporting its version.
TEST(FirmwareProgram, ThePadAndTheDrumControllerAreUpdatedThroughTheirBootLoaders)
{
    NRV_REQUIRE_DISPLAY();
    struct Row
    {
        const char* device;
        const char* sku;
        const char* before;
        const char* after;
    };
    const Row rows[] = {
        {"TorranPad", "TRN-PAD", "2.1.0", "2.2.0"},
        {"Brask8", "BRK-8", "3.0.12", "3.1.0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.device);
        const juce::File log = LogTo(juce::String("logs/") + row.device + ".log", "description info\nmidi notice\n");
        nrv::test::LocalHttpServer server;
        nrv::test::Publish(server, {row.sku, "firmware", "nrv", "9.9.9", server.Url("/files/latest"), "", "10"});
        nrv::test::WindowManager windowManager;
        Program program(
            {std::string("NORVANE_SIMULATED_DEVICES=") + row.device, "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
        ASSERT_TRUE(Reported(log, row.before)) << ReadFile(log);
        const juce::File good = WriteFirmware(row.device, row.after, DataRoot().getChildFile("firmware"));
        ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();

        ASSERT_TRUE(OpenChooser(windowManager, program.GetPid()));
        ASSERT_TRUE(ChooseFile(kChooser, good));
        ASSERT_TRUE(AnswerPrompt(true));
        ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
        ASSERT_TRUE(Reported(log, row.after)) << ReadFile(log);
        EXPECT_EQ(program.Interrupt(), 0);
    }
}

// The Stepra, restarted by hand into its boot loader like the Kestrel, is of the zubron family: its
// file goes to the boot loader packed in numbered blocks, and it comes back reporting the file's
// version.
TEST(FirmwareProgram, TheStepraIsUpdatedThroughTheZubronBootLoader)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/stepra.log", "description info\nmidi debug\n");
    nrv::test::LocalHttpServer server;
    nrv::test::Publish(server, {"STP-16", "firmware", "nrv", "9.9", server.Url("/files/latest"), "", "10"});
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Stepra", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
    // 1.0 is below the description's minimum: the required update is offered first.
    ASSERT_TRUE(CloseOffer());
    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Stepra", "1.5", folder);
    ASSERT_EQ(good.getFileName(), "Stepra16_1.5.syx");
    // One byte of the payload changed, under a name the chooser takes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    static_cast<char*>(bytes.getData())[bytes.getSize() - 10] ^= 0x01;
    const juce::File damaged = folder.getChildFile("Stepra16_1.6.syx");
    ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize()));

    // The boot loader takes every block of the damaged file and refuses the last one, however
    // often it is sent.
    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, damaged));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    EXPECT_NE(ReadFile(log).find("Error during burn: Error in updating."), std::string::npos) << ReadFile(log);

    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);

    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Creating ZubronFWUpdater."), 2u) << text;
    EXPECT_EQ(Count(text, "Creating YanticFWUpdater."), 0u) << text;
    EXPECT_EQ(Count(text, "Firmware burn completed."), 1u) << text;
    EXPECT_EQ(Count(text, kReported + "1.6\n"), 0u) << text;
}

// The synthesizer, selected, shows the version it reports, and is updated in its own update mode
// from its revision label: a file of another device is refused by name, one named as its own but
// made for another device is refused when it is read, and the good file leaves it reporting the
// file's version. A required update is offered while its firmware is below the description's
// minimum, and no more once it is above.
TEST(FirmwareProgram, TheQuandorShowsItsVersionAndIsUpdatedInItsUpdateMode)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/quandor.log", "description info\nmidi notice\n");
    // The service's latest is above the description's minimum (1.3.0.0), which is above the
    // version the simulated synthesizer starts with (1.2.0.0).
    nrv::test::LocalHttpServer server;
    nrv::test::Publish(server, {"QDR-1", "firmware", "nrv", "1.9.0.0", server.Url("/files/latest"), "", "10"});
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    const std::string offered = "Server answer - Update Needed - Show popup";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find(kReported) != std::string::npos; })) << ReadFile(log);
    ASSERT_NE(ReadFile(log).find(kReported + "1.2.0.0\n"), std::string::npos) << ReadFile(log);
    const int pid = program.GetPid();
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find(offered) != std::string::npos; })) << ReadFile(log);
    ASSERT_TRUE(CloseOffer());

    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Quandor", "1.4.0.0", folder);
    ASSERT_EQ(good.getFileName(), "Quandor_1.4.0.0.ovf");
    const juce::File other = WriteFirmware("Kestrel49", "1.5", folder);
    ASSERT_EQ(other.getFileName(), "Kestrel49_1.5.syx");
    const juce::File misnamed = folder.getChildFile("Quandor_1.7.0.0.ovf");
    ASSERT_TRUE(other.copyFileTo(misnamed));

    // Another device's file does not fit the synthesizer's file pattern.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, other));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);

    // Named as the synthesizer's, it is not one of its files: refused as it is read.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, misnamed));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox("^Checking error$")) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);

    // One byte of the good file's image changed, under a newer version's name: the synthesizer
    // takes every chunk, but does not run the image it cannot verify and comes back with the
    // version it had. The update is not reported as done.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    static_cast<char*>(bytes.getData())[bytes.getSize() - 10] ^= 0x01;
    const juce::File damaged = folder.getChildFile("Quandor_1.5.0.0.ovf");
    ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, damaged));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox("^Reboot Required$")) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    // What the error box says after "There was an error during the burn process: ".
    EXPECT_NE(ReadFile(log).find("Error during burn: Update failed [ErrorCode:The Quandor came back with firmware "
                                 "1.2.0.0, not 1.5.0.0 of the file: it did not take the new firmware.]"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "Update SUCCESSFUL..."), 0u) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "Firmware burn completed."), 0u) << ReadFile(log);

    // The good one: the synthesizer enters its update mode, takes the file, asks to be restarted
    // for its child chips and comes back reporting the file's version.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox("^Reboot Required$")) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.4.0.0")) << ReadFile(log);

    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Update SUCCESSFUL..."), 1u) << text;
    EXPECT_EQ(Count(text, kReported), 2u) << text;
    EXPECT_EQ(Count(text, offered), 1u) << text;
}

// The pad's file is checked whole before the pad is asked to leave for its boot loader: a damaged
// one (one hex digit changed, the length kept) is refused with what is wrong with it, and the pad
// stays as it was. A pad left in its boot loader (by a cancel after it was asked to go there) is
// updated from the program, and comes back reporting the file's version.
TEST(FirmwareProgram, ADamagedPadFileIsRefusedBeforeThePadLeavesAndAPadInItsBootLoaderIsUpdated)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/pad.log", "description info\nmidi info\n");
    nrv::test::LocalHttpServer server;
    nrv::test::Publish(server, {"TRN-PAD", "firmware", "nrv", "9.9.9", server.Url("/files/latest"), "", "10"});
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    ASSERT_TRUE(Reported(log, "2.1.0")) << ReadFile(log);
    const int pid = program.GetPid();
    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("TorranPad", "2.2.0", folder);
    ASSERT_EQ(good.getFileName(), "TorranPad_2.2.0.nfw");

    struct Damage
    {
        int fromEnd;       // the digit changed, counted from the file's end
        const char* named; // what the refusal says
    };
    // A digit of the last record's data, and one of its length.
    const Damage damages[] = {
        {10, "CRC check error: the content of record 130 (at byte 4644) of the firmware file does not match its "
             "checksum"},
        {39, "Firmware file damaged: record 130 (at byte 4644) gives the length 274, but only 18 bytes follow it"}};
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.fromEnd);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(good.loadFileAsData(bytes));
        char& digit = static_cast<char*>(bytes.getData())[bytes.getSize() - static_cast<std::size_t>(damage.fromEnd)];
        digit = digit == '0' ? '1' : '0';
        const juce::File damaged = folder.getChildFile("TorranPad_2.4.0.nfw");
        ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize()));
        ASSERT_TRUE(OpenChooser(windowManager, pid)) << ReadFile(log);
        ASSERT_TRUE(ChooseFile(kChooser, damaged));
        // Refused before the restart prompt.
        ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
        EXPECT_NE(ReadFile(log).find(std::string("Firmware file refused: ") + damage.named), std::string::npos)
            << ReadFile(log);
    }
    EXPECT_EQ(Count(ReadFile(log), "Beginning firmware burn..."), 0u) << ReadFile(log);

    // Asked to leave, the pad goes to its boot loader before the prompt; the user cancels there.
    ASSERT_TRUE(OpenChooser(windowManager, pid)) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(false));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Firmware upgrade cancelled.") != std::string::npos; }))
        << ReadFile(log);
    // The program has seen it go.
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "Update device Torran Pad") == 2; })) << ReadFile(log);

    // The pad waits in its boot loader: the good file is burned there.
    ASSERT_TRUE(OpenChooser(windowManager, pid)) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "2.2.0")) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    EXPECT_EQ(Count(ReadFile(log), "Firmware burn completed."), 1u) << ReadFile(log);
}
