// Firmware updates in the real program, as a user runs them on a simulated device: the revision
// label opens the upgrade window, "Upgrade" the program's file chooser, the path typed into it,
// "OK" at the restart prompt, the progress, the end message, and the device back with the
// version of the file; files written by the tool the README names.
#include "app/core/ProgramFolders.h"
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LocalTlsServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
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

// Opens the upgrade window with `clickRevision`, a click on the revision label, and asks to
// upgrade from a file: the chooser shows. The label is clicked once the main window shows; a
// click that comes before it takes input is lost, and is repeated until the upgrade window shows.
bool OpenChooser(const std::function<bool()>& clickRevision)
{
    if (!RepeatUntil(clickRevision, [] { return Shows(kUpgradeWindow); }))
        return false;
    return AtWindow(kUpgradeWindow, kUpgradeX, kUpgradeY, {"click", "1"}) && WaitFor([] { return Shows(kChooser); });
}

bool OpenChooser(nrv::test::WindowManager& windowManager, int pid)
{
    return OpenChooser([&] { return windowManager.ClickInWindow(pid, kRevisionX, kRevisionY); });
}

const std::string kOffer = "^Update Available$";

// Answers the "Update Available" popup, once shown, with its "Cancel" or its "Install", the first
// and the second of its two buttons, side by side, centred near its bottom. Cancelled, it leaves
// the screen; the update that "Install" starts runs while it is still shown.
bool AnswerOffer(bool install)
{
    if (!WaitFor([] { return Shows(kOffer); }))
        return false;
    const std::optional<juce::Point<int>> size = SizeOf(kOffer);
    return size && AtWindow(kOffer, size->x / 2 + (install ? 45 : -45), size->y * 95 / 100 - 14, {"click", "1"}) &&
           (install || WaitFor([] { return !Shows(kOffer); }));
}

bool CloseOffer()
{
    return AnswerOffer(false);
}

// The firmware file the tool (the build's, or the copy `tool`) writes for the simulated device
// `name` at `version`, in `folder`. The tool reads the description from the program's data, or
// from the data root given.
juce::File WriteFirmware(const std::string& name, const std::string& version, const juce::File& folder,
                         const juce::File& dataRoot = {}, const std::string& tool = NRV_FIRMWARE_TOOL_PATH)
{
    const std::string root =
        dataRoot == juce::File() ? "" : "NORVANE_DATA_ROOT='" + dataRoot.getFullPathName().toStdString() + "' ";
    const std::string command =
        root + "'" + tool + "' " + name + " " + version + " '" + folder.getFullPathName().toStdString() + "'";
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

// A copy of firmware file `good` with one byte of its image changed, under `name` beside it, which
// the device's own checks refuse; a non-existent file when it could not be written.
juce::File WriteDamaged(const juce::File& good, const juce::String& name)
{
    juce::MemoryBlock bytes;
    const juce::File damaged = good.getSiblingFile(name);
    if (!good.loadFileAsData(bytes) || bytes.getSize() < 10)
        return {};
    static_cast<char*>(bytes.getData())[bytes.getSize() - 10] ^= 0x01;
    return damaged.replaceWithData(bytes.getData(), bytes.getSize()) ? damaged : juce::File();
}

// A firmware file named `name` in `folder` holding `bytes` (none: an empty file).
juce::File WriteBytes(const juce::File& folder, const juce::String& name, const std::string& bytes)
{
    const juce::File file = folder.getChildFile(name);
    file.deleteFile();
    if (!folder.createDirectory() || !file.create() ||
        (!bytes.empty() && !file.replaceWithData(bytes.data(), bytes.size())))
        return {};
    return file;
}

// The first `size` bytes of `good`, named `name` in `folder`.
juce::File WriteCut(const juce::File& good, const juce::File& folder, const juce::String& name, std::size_t size)
{
    juce::MemoryBlock bytes;
    if (!good.loadFileAsData(bytes) || bytes.getSize() <= size)
        return {};
    return WriteBytes(folder, name, std::string(static_cast<const char*>(bytes.getData()), size));
}

// `file` is refused as it is chosen, before the device is asked anything: no restart prompt, the
// error box, and the log naming the file and what is wrong with it.
bool RefusedWhenChosen(const juce::File& log, const juce::File& file, const std::string& why)
{
    const std::string line = "Firmware file refused: " + why + " (" + file.getFileName().toStdString() + ")";
    return ChooseFile(kChooser, file) && WaitFor([&] { return Shows(kError) || Shows(kPrompt); }) && !Shows(kPrompt) &&
           CloseBox(kError) && ReadFile(log).find(line) != std::string::npos;
}

// The line the firmware check logs with the revision a device reports at its selection.
const std::string kReported = "[LOG] ## model.mDescription.mLocalVersion = ";

// Waits until the log holds `version` as the revision the device reports.
bool Reported(const juce::File& log, const std::string& version)
{
    return WaitFor([&] { return ReadFile(log).find(kReported + version + "\\n") != std::string::npos; });
}

// A simulated Kestrel 49 in the program under a window manager: the test's stand-in, or openbox
// when `onDesktop`; its log in "logs/<logName>.log", MIDI at `midiLevel`. The update service
// offers 1.6, so the firmware check logs the revision the device reports at each selection.
struct Kestrel
{
    // `environment`: more of the program's environment variables.
    explicit Kestrel(bool onDesktop = false, const juce::String& logName = "kestrel",
                     const std::string& midiLevel = "info", const std::vector<std::string>& environment = {})
        : log(LogTo("logs/" + logName + ".log",
                    "description info\nmidi " + midiLevel + "\nexit notice\ntiming notice\n"))
    {
        nrv::test::Publish(server,
                           {"KST-49", "firmware", "nrv", "1.6", server.Url("/files/Kestrel49_1.6.syx"), "", "10"});
        if (onDesktop)
            desktop = std::make_unique<nrv::test::WindowManagerProcess>();
        std::vector<std::string> variables{"NORVANE_SIMULATED_DEVICES=Kestrel49",
                                           "NORVANE_UPDATE_SERVER=" + server.HostAndPort()};
        variables.insert(variables.end(), environment.begin(), environment.end());
        program = std::make_unique<Program>(variables);
    }

    const juce::File log;
    nrv::test::LocalHttpServer server;
    nrv::test::WindowManager windowManager;
    std::unique_ptr<nrv::test::WindowManagerProcess> desktop;
    std::unique_ptr<Program> program;
};
const std::string kDownloading = "Downloading firmware";
const std::string kDownloadFailed = "^Automatic download failed$";

// A simulated `device` (a description's base name) in the program, beside the test's window
// manager stand-in; its log in "logs/<logName>.log" with `categories`. The local update service
// publishes `latest` for `sku`, so the firmware check logs the revision the device reports.
struct Simulated
{
    Simulated(const std::string& device, const std::string& sku, const std::string& latest, const juce::String& logName,
              const std::string& categories = "description info\nmidi notice\n")
        : log(LogTo("logs/" + logName + ".log", categories))
    {
        nrv::test::Publish(server, {sku, "firmware", "nrv", latest, server.Url("/files/latest"), "", "10"});
        program = std::make_unique<Program>(std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=" + device,
                                                                     "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    }

    const juce::File log;
    nrv::test::LocalHttpServer server;
    nrv::test::WindowManager windowManager;
    std::unique_ptr<Program> program;
};

// The progress bar of a captured window as it shows: the share of its widest row (dark, filled
// blue from the left) that is blue, 0 to 1; -1 when no bar shows. Of the rows as wide, the one
// with the most blue is the one the bar's text does not cross.
double ShownBar(const juce::Image& image)
{
    constexpr juce::uint32 kDark = 0x25262A;
    constexpr juce::uint32 kBlue = 0x1887EF;
    int widest = 0;
    int blueOfWidest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int first = -1;
        int last = -1;
        int blue = 0;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const juce::uint32 colour = image.getPixelAt(x, y).getARGB() & 0xFFFFFF;
            if (colour != kDark && colour != kBlue)
                continue;
            first = first < 0 ? x : first;
            last = x;
            blue += colour == kBlue ? 1 : 0;
        }
        const int width = last - first + 1;
        if (first >= 0 && (width > widest || (width == widest && blue > blueOfWidest)))
        {
            widest = width;
            blueOfWidest = blue;
        }
    }
    return widest < 100 ? -1.0 : static_cast<double>(blueOfWidest) / static_cast<double>(widest - 2);
}

// The tool's file for device `name` at `version`, made before the program has run (and installed
// its descriptions) from the shipped ones, away from the program's firmware folder.
std::string ServedFile(const std::string& name, const std::string& version)
{
    const juce::File root = DataRoot().getChildFile("served");
    const juce::File resources = root.getChildFile("Velmora/Norvane/Resources");
    resources.getParentDirectory().createDirectory();
    if (!resources.exists() && !juce::File(NRV_RESOURCES_DIR).createSymbolicLink(resources, false))
        return {};
    return ReadFile(WriteFirmware(name, version, root, root));
}

// The tool's 1.5 file for the Stepra.
std::string StepraFile()
{
    return ServedFile("Stepra", "1.5");
}

// The Stepra below its description's minimum, with the local service publishing `route`'s body as
// its 9.9 (its size, and `checksum` or the body's own) at `path` (or at `published`, an address
// elsewhere): the required update is offered once the device is selected. `categories`: more of
// the log's.
struct StepraOffer
{
    StepraOffer(const juce::String& logName, const nrv::test::HttpRoute& route, std::string checksum = {},
                const std::string& path = "/files/Stepra16_1.5.syx", const std::string& published = {},
                const std::string& categories = {})
        : log(LogTo("logs/" + logName, "description info\nmidi notice\n" + categories))
    {
        server.SetRoute(path, route);
        nrv::test::Publish(
            server, {"STP-16", "firmware", "nrv", "9.9", published.empty() ? server.Url(path) : published,
                     checksum.empty() ? nrv::test::Md5Hex(route.body) : checksum, std::to_string(route.body.size())});
        program = std::make_unique<Program>(std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=Stepra",
                                                                     "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    }

    const juce::File log;
    // Where the program puts the download.
    const juce::File downloaded = DataRoot().getChildFile("Downloads/Stepra16_1.5.syx");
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

    // An empty file is refused as it is chosen. One byte is all a raw file must have: it goes to
    // the boot loader, which, its page in, refuses it as no firmware.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(RefusedWhenChosen(log, WriteBytes(folder, "Kestrel49_1.7.syx", ""), "it is empty")) << ReadFile(log);
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, WriteBytes(folder, "Kestrel49_1.8.syx", "A")));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "Error during burn: Block burn acknowledge error"), 2u) << ReadFile(log);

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
    EXPECT_EQ(Count(text, "Beginning firmware burn..."), 3u) << text;
    // Before the good file, nothing changed the revision.
    EXPECT_GT(text.find(kReported + "1.5\\n"), text.find("Firmware burn completed.")) << text;
}

namespace firmware_program
{
// Burns `firmware` from the revision's chooser and, with most of the file still to go, asks for the
// quit: with openbox's close button, or by SIGTERM.
void QuitDuringATransfer(Program& program, const juce::File& log, const juce::File& firmware, bool closeButton)
{
    const int pid = program.GetPid();
    ASSERT_TRUE(OpenChooser([&] { return ClickWithXdotool(LargestShownWindow(pid).id, kRevisionX, kRevisionY); }));
    ASSERT_TRUE(ChooseFile(kChooser, firmware));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(WaitFor([] { return Shows("^Upgrading firmware, please wait...$"); })) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "| sending byte: ") > 256; })) << ReadFile(log);
    if (closeButton)
        ASSERT_TRUE(ClickCloseButton(LargestShownWindow(pid)));
    else
        program.Signal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Quit requested.") != std::string::npos; })) << ReadFile(log);
}
} // namespace firmware_program

// The main window closed with openbox's close button while a burn's transfer runs, or the
// program terminated then: the burn goes on to its end, its result shows, and once it is read
// the program ends well.
TEST(FirmwareProgram, AQuitDuringABurnWaitsForTheBurnAndItsResult)
{
    NRV_REQUIRE_DISPLAY();
    for (const bool closeButton : {true, false})
    {
        SCOPED_TRACE(closeButton ? "close button" : "SIGTERM");
        Kestrel kestrel(true, closeButton ? "close" : "terminate", "debug");
        if (!kestrel.desktop->IsRunning())
            GTEST_SKIP() << "needs openbox";
        const juce::File& log = kestrel.log;
        Program& program = *kestrel.program;
        ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
        const juce::File good = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
        ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();

        ASSERT_NO_FATAL_FAILURE(QuitDuringATransfer(program, log, good, closeButton));

        ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
        EXPECT_EQ(program.Wait(), 0);
        const std::string text = ReadFile(log);
        ASSERT_NE(text.find("Firmware burn completed."), std::string::npos) << text;
        // The request came while the burn ran, and was not lost.
        EXPECT_LT(text.find("Quit requested."), text.find("Firmware burn completed.")) << text;
        EXPECT_GT(text.find("Firmware burn completed."), text.find("Beginning firmware burn...")) << text;
        EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
        EXPECT_TRUE(EndsWithTheEngine(text));
    }
}

namespace firmware_program
{
const std::string kUnsaved = "^Unsaved Modifications$";
// In the Kestrel 49's window: the device group's title, a spot that takes a click without doing
// anything; its "DEVICE SETTINGS" tab, and there the Split Point box.
constexpr int kQuietX = 4 + 150;
constexpr int kQuietY = 24 + 6 + 8;
constexpr int kSettingsTabX = 909;
constexpr int kTabY = 50;
constexpr int kSplitPointX = 396;
constexpr int kSplitPointY = 383;

// How many questions about unsaved edits `pid` shows.
std::size_t Questions(int pid)
{
    const std::vector<ShownWindow> shown = ShownWindows(pid);
    return static_cast<std::size_t>(std::count_if(
        shown.begin(), shown.end(), [](const ShownWindow& window) { return window.title == "Unsaved Modifications"; }));
}

// In the Kestrel 49's window of `pid`: a new template (`made`, once its name is taken), its Split
// Point then one note up, not saved.
void MakeAnUnsavedTemplate(int pid, const juce::File& log, const juce::File& made)
{
    const auto title = [&] { return LargestShownWindow(pid).title; };
    // New, with Ctrl+N; its name editor keeps the name it offers. Then the Split Point one note
    // up, from its list.
    const auto newTemplate = [&] {
        return ClickWithXdotool(LargestShownWindow(pid).id, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+n"});
    };
    ASSERT_TRUE(RepeatUntil(newTemplate, [&] { return made.existsAsFile(); })) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return title() == "Norvane - New Template"; })) << title();
    // Return reaches the name editor only once it shows.
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "[Rename] Name editor shown") == 1; })) << ReadFile(log);
    ASSERT_TRUE(RunXdotool({"key", "Return"}));
    const unsigned long window = LargestShownWindow(pid).id;
    // The Split Point's list, not a tooltip or a bubble, which are placed unframed as well: a click
    // the view did not take would otherwise pass for an open list.
    const auto listShows = [&]
    {
        const std::vector<ShownWindow> menus = ShownMenus(pid);
        return std::any_of(menus.begin(), menus.end(), [](const ShownWindow& menu) { return menu.title == "menu"; });
    };
    ASSERT_TRUE(RepeatUntil(
        [&] { return ClickWithXdotool(window, kSettingsTabX, kTabY) && ClickWithXdotool(window, kSplitPointX, kSplitPointY); },
        listShows))
        << ReadFile(log);
    ASSERT_TRUE(RunXdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return title() == "Norvane - New Template*"; })) << title();
}

// What the Split Point one note up writes into the template.
const std::string kSavedSplitPoint = "\t\"0_31\": 61,\n";

// Starts a Kestrel 49 on openbox (`kestrel`, logging as `logName`, MIDI at debug, with `environment`)
// and makes there a new template edited and not saved: `made`. The test is skipped without openbox.
void StartWithUnsavedEdits(const juce::String& logName, std::unique_ptr<Kestrel>& kestrel, juce::File& made,
                           const std::vector<std::string>& environment = {})
{
    made = DataRoot().getChildFile("Velmora/Norvane/Templates/Kestrel 49/New Template.kst");
    // The template a round before saved: this round's New takes its name again.
    ASSERT_TRUE(made.deleteFile());
    kestrel = std::make_unique<Kestrel>(true, logName, "debug", environment);
    if (!kestrel->desktop->IsRunning())
        GTEST_SKIP() << "needs openbox";
    ASSERT_TRUE(Reported(kestrel->log, "1.4")) << ReadFile(kestrel->log);
    ASSERT_NO_FATAL_FAILURE(MakeAnUnsavedTemplate(kestrel->program->GetPid(), kestrel->log, made));
}
} // namespace firmware_program

// A new template edited and not saved, then a quit asked for while a burn's transfer runs (the
// close button, or SIGTERM): once the burn's result is read, the quit asks its own question, and
// no other beside it, the device's return waiting for its answer. "Save" there writes the edits,
// and the program ends well.
TEST(FirmwareProgram, AQuitHeldByABurnAsksItsOwnQuestionAlone)
{
    NRV_REQUIRE_DISPLAY();
    for (const bool closeButton : {true, false})
    {
        SCOPED_TRACE(closeButton ? "close button" : "SIGTERM");
        std::unique_ptr<Kestrel> kestrel;
        juce::File made;
        ASSERT_NO_FATAL_FAILURE(StartWithUnsavedEdits(closeButton ? "held-close" : "held-terminate", kestrel, made));
        if (IsSkipped())
            return;
        const juce::File& log = kestrel->log;
        Program& program = *kestrel->program;
        const int pid = program.GetPid();
        const juce::File good = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
        ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();
        const std::size_t selections = Count(ReadFile(log), "Update device Kestrel 49");

        ASSERT_NO_FATAL_FAILURE(QuitDuringATransfer(program, log, good, closeButton));
        ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);

        // One question shows, the quit's. Once it has the focus, what was posted before it showed
        // (the device's return, which the burn held back) has had its turn.
        ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
        ASSERT_TRUE(AtWindow(kUnsaved, 20, 20, {}) && WaitFor([] { return HasFocus(kUnsaved); }));
        EXPECT_EQ(Count(ReadFile(log), "Update device Kestrel 49"), selections) << ReadFile(log);
        EXPECT_EQ(Questions(pid), 1u) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
        EXPECT_EQ(program.Wait(), 0) << Questions(pid) << " questions show";
        EXPECT_NE(ReadFile(made).find(kSavedSplitPoint), std::string::npos) << ReadFile(made);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("Firmware burn completed."), std::string::npos) << text;
        EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
    }
}

namespace firmware_program
{
// A burn of a simulated device to its end, and the box that tells how it ended.
struct BurnToItsEnd
{
    const char* device;
    const char* sku;
    // What it reports before; what the update service publishes (the required update is offered
    // when `offered`).
    const char* before;
    const char* published;
    bool offered;
    // The tool's file of this version; with one byte of its image changed and saved under
    // `damagedName` when one is given, which the device then refuses.
    const char* version;
    const char* damagedName;
    // The device asks, during the burn, to be restarted.
    bool restarts;
    std::string box;
};

// Burns to its end and, while the box telling how shows, quits: by SIGTERM when `signal`, else by
// the window manager's close request to the main window. The box goes at once and the program ends
// well.
void QuitWhileTheEndIsTold(const BurnToItsEnd& burn, bool signal)
{
    const juce::File log = LogTo(juce::String("logs/end-told-") + burn.device + (signal ? "-signal.log" : "-close.log"),
                                 "description info\nmidi notice\nexit notice\n");
    nrv::test::LocalHttpServer server;
    nrv::test::Publish(server, {burn.sku, "firmware", "nrv", burn.published, server.Url("/files/latest"), "", "10"});
    nrv::test::WindowManager windowManager;
    Program program(
        {std::string("NORVANE_SIMULATED_DEVICES=") + burn.device, "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
    ASSERT_TRUE(Reported(log, burn.before)) << ReadFile(log);
    if (burn.offered)
    {
        ASSERT_TRUE(CloseOffer()) << ReadFile(log);
    }
    juce::File file = WriteFirmware(burn.device, burn.version, DataRoot().getChildFile("firmware"));
    if (burn.damagedName != nullptr)
        file = WriteDamaged(file, burn.damagedName);
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();

    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, file));
    ASSERT_TRUE(AnswerPrompt(true)) << ReadFile(log);
    if (burn.restarts)
    {
        ASSERT_TRUE(CloseBox("^Reboot Required$")) << ReadFile(log);
    }
    ASSERT_TRUE(WaitFor([&] { return Shows(burn.box); })) << ReadFile(log);

    if (signal)
    {
        program.Signal(SIGTERM);
    }
    else
    {
        ASSERT_TRUE(windowManager.AskWindowToClose(program.GetPid()));
    }
    ASSERT_TRUE(WaitFor([&] { return !Shows(burn.box); })) << ReadFile(log);
    EXPECT_EQ(program.Wait(), 0);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Quit requested."), std::string::npos) << text;
    EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}
} // namespace firmware_program

// A burn has ended and the box telling how shows (a controller's and the synthesizer's result, the
// Brask 8's refusal); SIGTERM, or the window manager's close request to the main window, closes the
// box as its "Ok" and ends the program, no edits being unsaved.
TEST(FirmwareProgram, AQuitWhileABurnsEndIsToldClosesTheBoxAndEndsTheProgram)
{
    NRV_REQUIRE_DISPLAY();
    const BurnToItsEnd burns[] = {
        {"Stepra", "STP-16", "1.0", "9.9", true, "1.5", nullptr, false, kResult},
        {"Quandor", "QDR-1", "1.2.0.0", "1.9.0.0", true, "1.4.0.0", nullptr, true, kResult},
        {"Brask8", "BRK-8", "3.0.12", "9.9.9", false, "3.1.0", "Brask8_3.2.0.fwb", false, kError},
    };
    for (const BurnToItsEnd& burn : burns)
        for (const bool signal : {true, false})
        {
            SCOPED_TRACE(std::string(burn.device) + (signal ? ", SIGTERM" : ", close request"));
            QuitWhileTheEndIsTold(burn, signal);
        }
}

// A new template edited and not saved; a quit while the burn of a file the Kestrel refuses runs waits
// for the burn's end, and another one while the refusal shows (the close button, then SIGTERM, or
// the other way round) closes that box: one question shows, for both. Cancelled, the program goes
// on, asking nothing more (the device, which kept its firmware, does not come back), the edits
// still unsaved; the next quit asks once again, and "Save" there writes the edits and ends the
// program.
TEST(FirmwareProgram, AQuitWhileABurnsEndIsToldAsksOnceAboutUnsavedEdits)
{
    NRV_REQUIRE_DISPLAY();
    for (const bool closeButtonFirst : {true, false})
    {
        SCOPED_TRACE(closeButtonFirst ? "close button, then SIGTERM" : "SIGTERM, then close button");
        std::unique_ptr<Kestrel> kestrel;
        juce::File made;
        ASSERT_NO_FATAL_FAILURE(
            StartWithUnsavedEdits(closeButtonFirst ? "result-close" : "result-terminate", kestrel, made));
        if (IsSkipped())
            return;
        const juce::File& log = kestrel->log;
        Program& program = *kestrel->program;
        const int pid = program.GetPid();
        const juce::File damaged =
            WriteDamaged(WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware")), "Kestrel49_1.6.syx");
        ASSERT_TRUE(damaged.existsAsFile());
        const auto quit = [&](bool closeButton)
        {
            if (closeButton)
                return ClickCloseButton(LargestShownWindow(pid));
            program.Signal(SIGTERM);
            return true;
        };
        const auto askedOnce = [&]
        {
            return WaitFor([] { return Shows(kUnsaved); }) && AtWindow(kUnsaved, 20, 20, {}) &&
                   WaitFor([] { return HasFocus(kUnsaved); }) && Questions(pid) == 1;
        };

        ASSERT_NO_FATAL_FAILURE(QuitDuringATransfer(program, log, damaged, closeButtonFirst));
        ASSERT_TRUE(WaitFor([] { return Shows(kError); })) << ReadFile(log);
        ASSERT_TRUE(quit(!closeButtonFirst));
        ASSERT_TRUE(askedOnce()) << Questions(pid) << " questions show\n" << ReadFile(log);
        EXPECT_FALSE(Shows(kError));

        ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
        ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
        // Neither quit asks again.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(Questions(pid), 0u) << ReadFile(log);
        EXPECT_EQ(LargestShownWindow(pid).title, "Norvane - New Template*");

        ASSERT_TRUE(quit(closeButtonFirst));
        ASSERT_TRUE(askedOnce()) << Questions(pid) << " questions show\n" << ReadFile(log);
        ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
        EXPECT_EQ(program.Wait(), 0) << Questions(pid) << " questions show";
        EXPECT_NE(ReadFile(made).find(kSavedSplitPoint), std::string::npos) << ReadFile(made);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("Error during burn: Block burn acknowledge error"), std::string::npos) << text;
        EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
        EXPECT_TRUE(EndsWithTheEngine(text));
    }
}

namespace firmware_program
{
// How a quit comes in the test below.
enum class QuitBy
{
    signal,
    closeRequest,
    closeButtonWithUnsavedEdits
};
} // namespace firmware_program

// The Kestrel 49 was not restarted into its boot loader: once the restart prompt is answered, the
// boot loader's ports do not open and the box saying so shows, with its help button. No burn has
// started: SIGTERM, or the window manager's close request to the main window, closes the box as
// its "Ok" and ends the program; with a new template edited and not saved, openbox's close button
// closes it and asks once, and "Save" there writes the edits and ends the program.
TEST(FirmwareProgram, AQuitWhileTheBootLoaderCannotBeReachedClosesTheBoxAndEndsTheProgram)
{
    NRV_REQUIRE_DISPLAY();
    const std::vector<std::string> noBootLoader{"NORVANE_SIMULATED_UPDATE_FAULTS=no-boot-loader"};
    for (const QuitBy quitBy : {QuitBy::signal, QuitBy::closeRequest, QuitBy::closeButtonWithUnsavedEdits})
    {
        const char* name = quitBy == QuitBy::signal         ? "no-boot-loader-signal"
                           : quitBy == QuitBy::closeRequest ? "no-boot-loader-close"
                                                            : "no-boot-loader-edits";
        SCOPED_TRACE(name);
        std::unique_ptr<Kestrel> kestrel;
        juce::File made;
        if (quitBy == QuitBy::closeButtonWithUnsavedEdits)
        {
            ASSERT_NO_FATAL_FAILURE(StartWithUnsavedEdits(name, kestrel, made, noBootLoader));
            if (IsSkipped())
                return;
        }
        else
        {
            kestrel = std::make_unique<Kestrel>(false, name, "info", noBootLoader);
            ASSERT_TRUE(Reported(kestrel->log, "1.4")) << ReadFile(kestrel->log);
        }
        const juce::File& log = kestrel->log;
        Program& program = *kestrel->program;
        const int pid = program.GetPid();
        const juce::File good = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
        ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();

        ASSERT_TRUE(OpenChooser([&] { return ClickWithXdotool(LargestShownWindow(pid).id, kRevisionX, kRevisionY); }));
        ASSERT_TRUE(ChooseFile(kChooser, good));
        ASSERT_TRUE(AnswerPrompt(true)) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return Shows(kError); })) << ReadFile(log);
        ASSERT_NE(ReadFile(log).find("Couldn't open device ports. Firmware upgrade aborted."), std::string::npos)
            << ReadFile(log);

        if (quitBy == QuitBy::signal)
            program.Signal(SIGTERM);
        else if (quitBy == QuitBy::closeRequest)
        {
            ASSERT_TRUE(kestrel->windowManager.AskWindowToClose(pid));
        }
        else
        {
            ASSERT_TRUE(ClickCloseButton(LargestShownWindow(pid)));
            ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
            ASSERT_TRUE(AtWindow(kUnsaved, 20, 20, {}) && WaitFor([] { return HasFocus(kUnsaved); }));
            EXPECT_EQ(Questions(pid), 1u) << ReadFile(log);
            EXPECT_FALSE(Shows(kError));
            ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
        }
        ASSERT_TRUE(WaitFor([] { return !Shows(kError); })) << ReadFile(log);
        EXPECT_EQ(program.Wait(), 0);
        if (made != juce::File())
        {
            EXPECT_NE(ReadFile(made).find(kSavedSplitPoint), std::string::npos) << ReadFile(made);
        }
        const std::string text = ReadFile(log);
        EXPECT_EQ(text.find("Beginning firmware burn..."), std::string::npos) << text;
        EXPECT_NE(text.find("Quit requested."), std::string::npos) << text;
        EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
        EXPECT_TRUE(EndsWithTheEngine(text));
    }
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

// The drum controller's file: an empty one is refused as it is chosen; one cut in half passes all
// its family's file tells (its first line, bytes after it), goes to the boot loader, which takes
// every chunk and, its transfer ending with a frame it does not answer, never says whether it took
// the firmware: the box says what was sent and what to check, the burn is not called completed,
// and the device, which did not take it, does not report its version.
TEST(FirmwareProgram, ACutDrumControllerFileIsNeverReportedBurned)
{
    NRV_REQUIRE_DISPLAY();
    Simulated brask("Brask8", "BRK-8", "9.9.9", "brask");
    const juce::File& log = brask.log;
    ASSERT_TRUE(Reported(log, "3.0.12")) << ReadFile(log);
    // The first 2,070 bytes of a good file.
    const juce::File folder = DataRoot().getChildFile("cut");
    const juce::File cut =
        WriteCut(WriteFirmware("Brask8", "9.8", DataRoot().getChildFile("firmware")), folder, "Brask8_9.8.fwb", 2070);
    const juce::File empty = WriteBytes(folder, "Brask8_9.9.fwb", "");
    ASSERT_TRUE(cut.existsAsFile() && empty.existsAsFile());

    ASSERT_TRUE(OpenChooser(brask.windowManager, brask.program->GetPid())) << ReadFile(log);
    EXPECT_TRUE(RefusedWhenChosen(log, empty, "it is empty")) << ReadFile(log);
    ASSERT_FALSE(Shows(kError) || Shows(kPrompt));

    ASSERT_TRUE(OpenChooser(brask.windowManager, brask.program->GetPid())) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, cut));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Firmware sent; the boot loader does not tell whether it took it: Brask8_9.8.fwb (2070 bytes)"),
              std::string::npos)
        << text;
    EXPECT_EQ(Count(text, "Firmware burn completed."), 0u) << text;
    EXPECT_EQ(Count(text, "Beginning firmware burn..."), 1u) << text;
    EXPECT_EQ(brask.program->Interrupt(), 0);
    EXPECT_EQ(Count(ReadFile(log), kReported + "9.8\\n"), 0u) << ReadFile(log);
}

// The Stepra, restarted by hand into its boot loader like the Kestrel, is of the zubron family: its
// file goes to the boot loader packed in numbered blocks, and it comes back reporting the file's
// version.
TEST(FirmwareProgram, TheStepraIsUpdatedThroughTheZubronBootLoader)
{
    NRV_REQUIRE_DISPLAY();
    Simulated stepra("Stepra", "STP-16", "9.9", "stepra", "description info\nmidi debug\n");
    const juce::File& log = stepra.log;
    nrv::test::WindowManager& windowManager = stepra.windowManager;
    Program& program = *stepra.program;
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

    // An empty file is refused as it is chosen. The first half of the good one is all a raw file
    // must be: the boot loader takes its blocks and refuses the last, the image not whole.
    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    ASSERT_TRUE(RefusedWhenChosen(log, WriteBytes(folder, "Stepra16_1.7.syx", ""), "it is empty")) << ReadFile(log);
    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    const juce::File half = WriteCut(good, folder, "Stepra16_1.8.syx", static_cast<std::size_t>(good.getSize() / 2));
    ASSERT_TRUE(ChooseFile(kChooser, half));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    EXPECT_EQ(Count(ReadFile(log), "Error during burn: Error in updating."), 2u) << ReadFile(log);

    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid())) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);

    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Creating ZubronFWUpdater."), 3u) << text;
    EXPECT_EQ(Count(text, "Creating YanticFWUpdater."), 0u) << text;
    EXPECT_EQ(Count(text, "Firmware burn completed."), 1u) << text;
    EXPECT_EQ(Count(text, kReported + "1.6\\n"), 0u) << text;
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
    ASSERT_NE(ReadFile(log).find(kReported + "1.2.0.0\\n"), std::string::npos) << ReadFile(log);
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

    // Named as the synthesizer's, it is not one of its files, and an empty one none at all: refused
    // as they are chosen.
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(RefusedWhenChosen(log, misnamed,
                                  "it is not a firmware file of this synthesizer (it does not begin with the "
                                  "synthesizer's key once unscrambled)"))
        << ReadFile(log);
    ASSERT_TRUE(OpenChooser(windowManager, pid));
    ASSERT_TRUE(RefusedWhenChosen(log, WriteBytes(folder, "Quandor_1.8.0.0.ovf", ""), "it is empty")) << ReadFile(log);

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
    EXPECT_EQ(Count(text, offered), 1u) << text;
    // Restarted after its update, the synthesizer is selected once, and reports the file's
    // version, the old one no more.
    ASSERT_NE(text.find("Firmware burn completed."), std::string::npos) << text;
    const std::string afterBurn = text.substr(text.find("Firmware burn completed."));
    EXPECT_EQ(Count(afterBurn, "Update device Quandor"), 1u) << text;
    EXPECT_EQ(Count(afterBurn, kReported), 1u) << text;
    EXPECT_EQ(afterBurn.find(kReported + "1.2.0.0"), std::string::npos) << text;
    EXPECT_EQ(text.compare(text.rfind(kReported), kReported.size() + 9, kReported + "1.4.0.0\\n"), 0) << text;
}

// The tool on its own, as the README has it run: no resources lie beside it, the program has put
// its Resources in the data folder, and the synthesizer's file is written with the key found
// there, the same file the tool beside the build's resources writes.
TEST(FirmwareProgram, TheToolWritesTheQuandorFileWithTheKeyInTheDataFolder)
{
    // What the program installs as it starts.
    ASSERT_GT(nrv::InstallShippedResources(juce::File(NRV_PROGRAM_PATH).getSiblingFile("resources"), ResourcesDir()),
              0);
    const juce::File alone = DataRoot().getChildFile("tool/norvane-simulated-firmware");
    ASSERT_TRUE(alone.getParentDirectory().createDirectory());
    ASSERT_TRUE(juce::File(NRV_FIRMWARE_TOOL_PATH).copyFileTo(alone));
    ASSERT_TRUE(alone.setExecutePermission(true));

    const juce::File written =
        WriteFirmware("Quandor", "1.4.0.0", DataRoot().getChildFile("alone"), {}, alone.getFullPathName().toStdString());
    ASSERT_EQ(written.getFileName(), "Quandor_1.4.0.0.ovf");
    const juce::File beside = WriteFirmware("Quandor", "1.4.0.0", DataRoot().getChildFile("beside"));
    ASSERT_EQ(beside.getFileName(), "Quandor_1.4.0.0.ovf");
    EXPECT_EQ(ReadFile(written), ReadFile(beside));
}

// The required update's "Install" downloads the file from a service sending it slowly: the bar of
// the download window, as the display shows it, moves with the bytes as they arrive, whether the
// answer announces its length or not; the file is then burned and the device reports its version.
TEST(FirmwareProgram, TheDownloadBarFollowsTheBytesAsTheyArrive)
{
    NRV_REQUIRE_DISPLAY();
    const std::string body = StepraFile();
    ASSERT_GT(body.size(), 1000u);
    for (const bool length : {true, false})
    {
        SCOPED_TRACE(length ? "with a length" : "without a length");
        nrv::test::HttpRoute route;
        route.body = body;
        route.sendLength = length;
        // One byte every 2 ms: about eight seconds for the file's 4 KB.
        route.trickleMs = 2;
        StepraOffer stepra(length ? "bar-length.log" : "bar-no-length.log", route);
        const juce::File& log = stepra.log;
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        const int pid = stepra.program->GetPid();
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);

        // What the bar shows, looked at every quarter of a second while the window is there.
        ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(pid, kDownloading).id != 0; }));
        std::vector<double> shown;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (ShownWindow window = ShownWindowTitled(pid, kDownloading);
             window.id != 0 && std::chrono::steady_clock::now() < deadline;
             window = ShownWindowTitled(pid, kDownloading))
        {
            const juce::Image shot = Capture(window);
            const double bar = ShownBar(shot);
            if (bar >= 0.0)
            {
                shown.push_back(bar);
                SaveShot(shot, juce::String("download-bar-") + (length ? "length-" : "no-length-") +
                                   juce::String(shown.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        std::string seen;
        for (const double bar : shown)
            seen += std::to_string(bar) + " ";
        ASSERT_GE(shown.size(), 4u) << seen;
        // It moves on while the bytes come: shown part-way in both halves, never going back.
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double bar) { return bar > 0.1 && bar < 0.5; }))
            << seen;
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double bar) { return bar >= 0.5 && bar < 0.95; }))
            << seen;
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_GE(shown[i], shown[i - 1] - 0.02) << seen;

        ASSERT_TRUE(AnswerPrompt(true)) << ReadFile(log);
        ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
        ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);
        EXPECT_EQ(ReadFile(stepra.downloaded), body);
        EXPECT_EQ(stepra.program->Interrupt(), 0);
    }
}

// A download that goes wrong in one of six ways says which in its box, and leaves no file in the
// downloads folder, neither while the box shows nor once the program has quit: the file failing
// its check, a service that closes the connection halfway, one that goes silent after a third, one
// that sends the file in chunks without end or without a length and never closes (the byte past
// the published size ends it), one at an https address whose certificate the program refuses.
TEST(FirmwareProgram, AFailedDownloadSaysWhyAndLeavesNoFile)
{
    NRV_REQUIRE_DISPLAY();
    struct Row
    {
        const char* name;
        std::int64_t cutAfter;
        std::int64_t stallAfter;
        bool wrongChecksum;
        std::string said;
        bool endless = false;
        bool chunked = false;
        // Published at an https address whose certificate signs itself.
        bool selfSigned = false;
    };
    const std::string sku = "Unable to download the firmware for Stepra 16: ";
    const std::string body = StepraFile();
    const std::size_t size = body.size();
    ASSERT_GT(size, 1000u);
    const std::int64_t half = static_cast<std::int64_t>(size / 2);
    const std::int64_t third = static_cast<std::int64_t>(size / 3);
    const std::string total = " of " + std::to_string(size) + " bytes";
    const std::string pastSize = "the update service's file is larger than the published " + std::to_string(size) +
                                 " bytes (it sent more than that)";
    const Row rows[] = {
        {"checksum", -1, -1, true, sku + "the downloaded file failed its check"},
        {"cut-short", half, -1, false,
         sku + "the update service stopped sending after " + std::to_string(half) + total},
        {"stalled", -1, third, false,
         sku + "the update service stopped sending after " + std::to_string(third) + total},
        {"endless-chunks", -1, -1, false, sku + pastSize, true, true},
        {"endless-no-length", -1, -1, false, sku + pastSize, true, false},
        {"self-signed", -1, -1, false, sku + "the update service's certificate was refused: it is self-signed", false,
         false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        nrv::test::HttpRoute route;
        route.body = body;
        route.cutAfter = row.cutAfter;
        route.stallAfter = row.stallAfter;
        route.endless = row.endless;
        route.chunked = row.chunked;
        route.sendLength = !row.endless;
        const std::string path = "/files/Stepra16_1.5.syx";
        const auto tls = row.selfSigned ? std::make_unique<nrv::test::LocalTlsServer>(0) : nullptr;
        StepraOffer stepra(juce::String("failed-") + row.name + ".log", route,
                           row.wrongChecksum ? nrv::test::Md5Hex("another file") : std::string(), path,
                           tls != nullptr ? tls->Url(path) : std::string());
        const juce::File& log = stepra.log;
        const juce::File downloads = stepra.downloaded.getParentDirectory();
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        ASSERT_TRUE(AnswerOffer(true));

        ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed); })) << ReadFile(log);
        SaveShot(Capture(ShownWindowTitled(stepra.program->GetPid(), "Automatic download failed")),
                 juce::String("download-failed-") + row.name);
        EXPECT_NE(ReadFile(log).find(row.said), std::string::npos) << ReadFile(log);
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 0) << downloads.getFullPathName();
        // The runner then asks for a file, which the user does not give.
        ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        EXPECT_EQ(stepra.program->Interrupt(), 0);
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 0) << downloads.getFullPathName();
    }
}

// A service that keeps the download's answer coming a byte at a time: Cancel in the download
// window, or a quit while it shows, ends the download at once, and the program then quits long
// before the service would have ended its answer (about 30 s on); the cancelled one leaves no file.
TEST(FirmwareProgram, ADownloadHeldByATricklingServiceEndsAtCancelOrQuit)
{
    NRV_REQUIRE_DISPLAY();
    const std::string body = StepraFile();
    ASSERT_GT(body.size(), 1000u);
    for (const bool cancel : {true, false})
    {
        SCOPED_TRACE(cancel ? "cancelled" : "quit");
        // A head that never ends, one byte every 100 ms; the server then closes.
        nrv::test::HttpRoute route = nrv::test::RawAnswer("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(280, 'a'));
        route.trickleMs = 100;
        // What is published: its size and checksum.
        route.body = body;
        const std::string path = "/files/Stepra16_1.5.syx";
        StepraOffer stepra(cancel ? "held-cancel.log" : "held-quit.log", route);
        const juce::File& log = stepra.log;
        const juce::File downloads = stepra.downloaded.getParentDirectory();
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return Shows(kDownloading) && !stepra.server.Requests().empty(); }))
            << ReadFile(log);
        if (cancel)
        {
            ASSERT_TRUE(PressInBox(kDownloading, "Escape")) << ReadFile(log);
            ASSERT_TRUE(WaitFor([] { return !Shows(kDownloading); })) << ReadFile(log);
            EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("Firmware download cancelled for STP-16") !=
                                             std::string::npos; }))
                << ReadFile(log);
        }
        EXPECT_EQ(stepra.program->Interrupt(), 0) << ReadFile(log);
        EXPECT_EQ(stepra.server.CompletedAnswers(path), 0);
        if (cancel)
        {
            EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 0) << downloads.getFullPathName();
        }
        // The user's cancel, or the quit, is no error: no line at that level speaks of it.
        const juce::StringArray lines = juce::StringArray::fromLines(juce::String(ReadFile(log)));
        for (const juce::String& line : lines)
            EXPECT_FALSE(line.contains("| error ") && line.containsIgnoreCase("cancel")) << line;
    }
}

// The Stepra's firmware published at an https address of a service that takes the connection and
// never answers, not even with a TLS handshake (a stuck proxy, a captive portal); the list itself
// comes over plain HTTP. Cancel in the download window ends the download at once: its request
// ends as cancelled and lets go of the connection, and the program stays up, leaves no file and
// quits well.
TEST(FirmwareProgram, ACancelledDownloadFromASilentHttpsServiceLeavesTheProgramUp)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::LocalTlsServer silent(0, nrv::test::LocalTlsServer::Stall::BeforeHandshake);
    nrv::test::HttpRoute route;
    route.body = StepraFile();
    ASSERT_GT(route.body.size(), 1000u);
    const std::string path = "/files/Stepra16_1.5.syx";
    const std::string url = silent.Url(path);
    StepraOffer stepra("silent-https.log", route, {}, path, url, "web notice\n");
    const juce::File& log = stepra.log;
    const juce::File downloads = stepra.downloaded.getParentDirectory();
    ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
    ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return Shows(kDownloading) && silent.Connections() > 0; })) << ReadFile(log);

    const auto cancelled = std::chrono::steady_clock::now();
    ASSERT_TRUE(PressInBox(kDownloading, "Escape")) << ReadFile(log);
    ASSERT_TRUE(WaitFor([] { return !Shows(kDownloading); })) << ReadFile(log);
    EXPECT_TRUE(
        WaitFor([&] { return ReadFile(log).find("Firmware download cancelled for STP-16") != std::string::npos; }))
        << ReadFile(log);
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFile(log).find("Request to " + url + " ended: request cancelled") != std::string::npos; }))
        << ReadFile(log);
    // The cancel reached the handshake: long before its time-outs (10 s, waited out twice) would end it.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - cancelled).count(),
              8);
    ASSERT_TRUE(WaitFor([&] { return silent.Left() == silent.Connections(); }));
    // A TLS layer's last word on the connection the cancel shut down would have come by now.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(::waitpid(stepra.program->GetPid(), nullptr, WNOHANG), 0) << ReadFile(log);
    EXPECT_EQ(stepra.program->Interrupt(), 0) << ReadFile(log);
    EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 0) << downloads.getFullPathName();
    const juce::StringArray lines = juce::StringArray::fromLines(juce::String(ReadFile(log)));
    for (const juce::String& line : lines)
        EXPECT_FALSE(line.contains("| error ") && line.containsIgnoreCase("cancel")) << line;
}

// The Stepra's firmware published under a name the Stepra's files cannot have ("latest"): "Install"
// says so before anything is fetched, and leaves the downloads folder as the user had it; the runner
// then asks for a file, which the user does not give.
TEST(FirmwareProgram, APublishedNameTheDeviceCannotTakeIsNeverDownloaded)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::HttpRoute route;
    route.body = StepraFile();
    ASSERT_GT(route.body.size(), 1000u);
    StepraOffer stepra("unfit-name.log", route, {}, "/files/latest");
    const juce::File& log = stepra.log;
    const juce::File downloads = stepra.downloaded.getParentDirectory();
    ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
    ASSERT_TRUE(downloads.createDirectory());
    ASSERT_TRUE(downloads.getChildFile("notes.txt").replaceWithText("the user's"));
    ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);

    ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed); })) << ReadFile(log);
    SaveShot(Capture(ShownWindowTitled(stepra.program->GetPid(), "Automatic download failed")), "download-unfit-name");
    EXPECT_NE(ReadFile(log).find("Unable to download the firmware for Stepra 16: the update service published it as "
                                 "\"latest\", a name this device cannot take (Stepra16_*.syx)"),
              std::string::npos)
        << ReadFile(log);
    ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
    ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
    ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
    EXPECT_EQ(stepra.program->Interrupt(), 0);
    for (const nrv::test::RecordedRequest& request : stepra.server.Requests())
        EXPECT_NE(request.target, "/files/latest");
    EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << downloads.getFullPathName();
    EXPECT_EQ(ReadFile(downloads.getChildFile("notes.txt")), "the user's");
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
    // The pad was never asked to leave: it is still the one the program found at its start.
    EXPECT_EQ(Count(ReadFile(log), "Update device Torran Pad"), 1u) << ReadFile(log);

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

// The required update's download is checked and its prompt shows, titled on one line, the offer
// gone from the screen; the downloaded file is then replaced by another device file (valid, of a
// newer version) before "OK": what is burned is what was checked, and the result box shows over the
// main window.
TEST(FirmwareProgram, TheBytesBurnedAfterADownloadAreTheBytesChecked)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::HttpRoute route;
    route.body = StepraFile();
    ASSERT_GT(route.body.size(), 1000u);
    StepraOffer stepra("replaced.log", route);
    const juce::File& log = stepra.log;
    const int pid = stepra.program->GetPid();
    ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
    const juce::File newer = WriteFirmware("Stepra", "1.6", DataRoot().getChildFile("newer"));
    ASSERT_TRUE(newer.existsAsFile());
    ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);

    ASSERT_TRUE(WaitFor([] { return Shows(kPrompt); })) << ReadFile(log);
    EXPECT_NE(ShownWindowTitled(pid, "Enter Firmware Upgrade Mode").id, 0u);
    EXPECT_FALSE(Shows(kOffer));
    ASSERT_EQ(ReadFile(stepra.downloaded), route.body);
    ASSERT_TRUE(newer.copyFileTo(stepra.downloaded));

    ASSERT_TRUE(AnswerPrompt(true)) << ReadFile(log);
    ASSERT_TRUE(WaitFor([] { return Shows(kResult); })) << ReadFile(log);
    const ShownWindow result = ShownWindowTitled(pid, "Firmware Update Result");
    const ShownWindow main = LargestShownWindow(pid);
    SaveShot(Capture(result), "download-burn-result");
    EXPECT_LT(result.area.getCentre().getDistanceFrom(main.area.getCentre()), 50)
        << result.area.toString() << " over " << main.area.toString();
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);
    EXPECT_EQ(stepra.program->Interrupt(), 0);
    EXPECT_EQ(Count(ReadFile(log), kReported + "1.6\\n"), 0u) << ReadFile(log);
}

// A Brask 8 file with one byte of its image changed passes every check its format allows (its first
// line, an image after it): the device, asked to leave, takes the whole file and answers nothing
// more. The box says that the device did not take the file, not that it is not responding.
TEST(FirmwareProgram, ABrask8FileTheDeviceRefusesIsSaidNotTaken)
{
    NRV_REQUIRE_DISPLAY();
    Simulated brask("Brask8", "BRK-8", "9.9.9", "brask");
    const juce::File& log = brask.log;
    nrv::test::WindowManager& windowManager = brask.windowManager;
    Program& program = *brask.program;
    ASSERT_TRUE(Reported(log, "3.0.12")) << ReadFile(log);
    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Brask8", "3.1.0", folder);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    static_cast<char*>(bytes.getData())[bytes.getSize() - 10] ^= 0x01;
    const juce::File damaged = folder.getChildFile("Brask8_3.2.0.fwb");
    ASSERT_TRUE(damaged.replaceWithData(bytes.getData(), bytes.getSize()));

    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid()));
    ASSERT_TRUE(ChooseFile(kChooser, damaged));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Error during burn: The device did not take the firmware file"), std::string::npos) << text;
    EXPECT_EQ(text.find("not responding"), std::string::npos) << text;
    EXPECT_EQ(program.Interrupt(), 0);
}

// A file of the user's own under the download's name: "Install" asks before the download would
// replace it. The user keeping it keeps it as it was, and nothing is downloaded; the user agreeing,
// with a download that then fails its check, still has the file as it was, and nothing else is left
// in Downloads.
TEST(FirmwareProgram, ADownloadAsksBeforeItReplacesAFileItDidNotWrite)
{
    NRV_REQUIRE_DISPLAY();
    const std::string own = "keep me";
    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace);
        nrv::test::HttpRoute route;
        route.body = StepraFile();
        StepraOffer stepra(replace ? "replace-failed.log" : "keep.log", route, nrv::test::Md5Hex("another file"));
        const juce::File& log = stepra.log;
        const juce::File downloads = stepra.downloaded.getParentDirectory();
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        ASSERT_TRUE(downloads.createDirectory());
        ASSERT_TRUE(stepra.downloaded.replaceWithText(own));
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);

        const std::string question = "^Replace file\\?$";
        ASSERT_TRUE(WaitFor([&] { return Shows(question); })) << ReadFile(log);
        ASSERT_TRUE(PressInBox(question, replace ? "Return" : "Escape"));
        ASSERT_TRUE(WaitFor([&] { return !Shows(question); }));
        if (replace)
        {
            ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed); })) << ReadFile(log);
            EXPECT_NE(ReadFile(log).find("the downloaded file failed its check"), std::string::npos) << ReadFile(log);
            EXPECT_EQ(nrv::test::Md5Hex(ReadFile(stepra.downloaded)), nrv::test::Md5Hex(own));
            ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
            // The runner then asks for a file, which the user does not give.
            ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
            ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        }
        EXPECT_EQ(stepra.program->Interrupt(), 0);
        EXPECT_EQ(nrv::test::Md5Hex(ReadFile(stepra.downloaded)), nrv::test::Md5Hex(own));
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFiles), 1) << downloads.getFullPathName();
        if (!replace)
        {
            EXPECT_EQ(Count(ReadFile(log), "Download failed"), 0u) << ReadFile(log);
        }
        EXPECT_EQ(Count(ReadFile(log), "Upgrading to latest available FW"), 0u) << ReadFile(log);
    }
}

// A quit while "Replace file?" is open (SIGTERM, or the window manager's close request to the main
// window) keeps the user's file: the program ends, nothing downloaded or replaced.
TEST(FirmwareProgram, AQuitAtTheReplaceQuestionKeepsTheUsersFile)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::HttpRoute route;
    route.body = StepraFile();
    for (const bool signal : {true, false})
    {
        SCOPED_TRACE(signal ? "SIGTERM" : "close request");
        StepraOffer stepra(signal ? "replace-quit-signal.log" : "replace-quit-close.log", route);
        const juce::File& log = stepra.log;
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        ASSERT_TRUE(stepra.downloaded.getParentDirectory().createDirectory());
        ASSERT_TRUE(stepra.downloaded.replaceWithText("keep me"));
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return Shows("^Replace file\\?$"); })) << ReadFile(log);
        if (signal)
            stepra.program->Signal(SIGTERM);
        else
            ASSERT_TRUE(stepra.windowManager.AskWindowToClose(stepra.program->GetPid()));
        EXPECT_EQ(stepra.program->Wait(), 0);
        const std::string text = ReadFile(log);
        EXPECT_EQ(ReadFile(stepra.downloaded), "keep me") << text;
        EXPECT_EQ(stepra.downloaded.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1) << text;
        EXPECT_EQ(Count(text, "Replacing "), 0u) << text;
    }
}

namespace firmware_program
{
// "Download latest" in the upgrade window.
constexpr int kDownloadLatestX = 108 + 46;

// The first shown window whose title matches `title`, once openbox has framed it, is centred over
// `owner`: within a few pixels, and lower by as much as its title bar (openbox puts the frame, not
// the window, where the program asks).
testing::AssertionResult ShowsOver(const std::string& title, const ShownWindow& owner)
{
    ShownWindow shown;
    const auto framed = [&]
    {
        const std::vector<ShownWindow> found = ShownWindowsMatching(title);
        shown = found.empty() ? ShownWindow() : found.front();
        return shown.id != 0 && !FrameOf(shown).isEmpty();
    };
    if (!WaitFor(framed))
        return testing::AssertionFailure() << title << " was not shown";
    const juce::Point<int> offset = shown.area.getCentre() - owner.area.getCentre();
    const int titleBar = shown.area.getY() - FrameOf(shown).getY();
    if (std::abs(offset.x) > 4 || offset.y < -4 || offset.y > titleBar + 4)
        return testing::AssertionFailure()
               << title << " at " << shown.area.toString() << ", the main window at " << owner.area.toString();
    return testing::AssertionSuccess();
}

// The main window of `pid` moved to the screen's top left, once the window manager shows it there;
// a null id when it does not.
ShownWindow MoveToTheTopLeft(int pid)
{
    ShownWindow main = LargestShownWindow(pid);
    const auto there = [&]
    {
        main = LargestShownWindow(pid);
        return main.area.getX() < 50 && main.area.getY() < 80;
    };
    if (main.id == 0 || !RunXdotool({"windowmove", std::to_string(main.id), "1", "20"}) || !WaitFor(there))
        return {};
    return main;
}
} // namespace firmware_program

// The Kestrel's 1.6 published as a row says, the user's own "Kestrel49_1.6.syx" in Downloads, and
// "Download latest" in the upgrade window. A download that could not be checked (its checksum
// published empty, with a size or without) or whose name the device cannot take but for its case is
// not started: its box says why, nothing asks to replace the user's file, which stays as it was, and
// the log says so. One with its checksum asks "Replace file?"; agreed, the user's file is replaced
// once the download has passed its check, and the log says so.
TEST(FirmwareProgram, DownloadLatestReplacesTheUsersFileOnlyWithACheckedDownload)
{
    NRV_REQUIRE_DISPLAY();
    const std::string body = ServedFile("Kestrel49", "1.6");
    ASSERT_GT(body.size(), 1000u);
    const std::string own = "the user's own";
    const juce::File downloads = DataRoot().getChildFile("Downloads");
    const juce::File users = downloads.getChildFile("Kestrel49_1.6.syx");
    const std::string unable = "Unable to download the firmware for Kestrel 49: ";
    const std::string unchecked =
        unable + "no checksum was published for it, so it could not be checked; nothing was downloaded; " +
        users.getFullPathName().toStdString() + " is left as it was";
    struct Row
    {
        const char* name;
        bool checked;
        bool sized;
        std::string path;
        std::string said; // in the log when the download is refused
    };
    const Row rows[] = {
        {"empty-checksum-sized", false, true, "/files/Kestrel49_1.6.syx", unchecked},
        {"empty-checksum-unsized", false, false, "/files/Kestrel49_1.6.syx", unchecked},
        {"case", true, true, "/files/kestrel49_1.6.syx",
         unable + "the update service published it as \"kestrel49_1.6.syx\", a name this device cannot take "
                  "(Kestrel49_*.syx): only the case of its letters differs"},
        {"replaced", true, true, "/files/Kestrel49_1.6.syx", {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        downloads.deleteRecursively();
        ASSERT_TRUE(downloads.createDirectory());
        ASSERT_TRUE(users.replaceWithText(own));
        const juce::File log = LogTo(juce::String("logs/latest-") + row.name + ".log",
                                     "description info\nmidi notice\ndownload info\nupdate_manager info\n");
        nrv::test::LocalHttpServer server;
        server.SetRoute(row.path, {200, body});
        nrv::test::PublishedResource resource{"KST-49",
                                              "firmware",
                                              "nrv",
                                              "1.6",
                                              server.Url(row.path),
                                              row.checked ? nrv::test::Md5Hex(body) : std::string(),
                                              row.sized ? std::to_string(body.size()) : std::string()};
        resource.emptyChecksumKey = true;
        nrv::test::Publish(server, resource);
        nrv::test::WindowManager windowManager;
        Program program({"NORVANE_SIMULATED_DEVICES=Kestrel49", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
        const int pid = program.GetPid();
        ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
        // "Download latest" is offered once the service's answer is in.
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Server answer - ") != std::string::npos; }))
            << ReadFile(log);
        ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kRevisionX, kRevisionY); },
                                [] { return Shows(kUpgradeWindow); }));
        ASSERT_TRUE(AtWindow(kUpgradeWindow, kDownloadLatestX, kUpgradeY, {"click", "1"}));
        if (row.said.empty())
        {
            const std::string question = "^Replace file\\?$";
            ASSERT_TRUE(WaitFor([&] { return Shows(question); })) << ReadFile(log);
            ASSERT_TRUE(PressInBox(question, "Return"));
            ASSERT_TRUE(AnswerPrompt(false)) << ReadFile(log);
            EXPECT_EQ(program.Interrupt(), 0);
            EXPECT_EQ(nrv::test::Md5Hex(ReadFile(users)), nrv::test::Md5Hex(body));
            EXPECT_EQ(Count(ReadFile(log), "Replaced " + users.getFullPathName().toStdString() + " with the download"),
                      1u)
                << ReadFile(log);
            continue;
        }
        ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed); })) << ReadFile(log);
        EXPECT_FALSE(Shows("^Replace file\\?$"));
        EXPECT_EQ(Count(ReadFile(log), row.said), 1u) << ReadFile(log);
        ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
        // The runner then asks for a file, which the user does not give.
        ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        EXPECT_EQ(program.Interrupt(), 0);
        for (const nrv::test::RecordedRequest& request : server.Requests())
            EXPECT_NE(request.target, row.path);
        EXPECT_EQ(ReadFile(users), own);
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
            << downloads.getFullPathName();
        EXPECT_EQ(Count(ReadFile(log), "HttpDownload Start"), 0u) << ReadFile(log);
    }
}

// The Quandor's 1.9.0.0 published without a checksum, at its own address or through a redirect, the
// user's own file at its name in Downloads: the offer's "Install" starts no download, its box says
// why, the user's file stays as it was, and the log says so.
TEST(FirmwareProgram, TheQuandorsFirmwarePublishedWithoutAChecksumIsNotDownloaded)
{
    NRV_REQUIRE_DISPLAY();
    const std::string path = "/files/Quandor_1.9.0.0.ovf";
    const std::string stored = "/store/quandor.ovf";
    const std::string body = nrv::test::PatternBody(4171);
    const std::string own = "the user's own";
    const juce::File downloads = DataRoot().getChildFile("Downloads");
    const juce::File users = downloads.getChildFile("Quandor_1.9.0.0.ovf");
    for (const bool redirected : {false, true})
    {
        SCOPED_TRACE(redirected ? "through a redirect" : "directly");
        downloads.deleteRecursively();
        ASSERT_TRUE(downloads.createDirectory());
        ASSERT_TRUE(users.replaceWithText(own));
        const juce::File log = LogTo(redirected ? "logs/quandor-redirected.log" : "logs/quandor-unchecked.log",
                                     "description info\nmidi notice\ndownload info\n");
        nrv::test::LocalHttpServer server;
        nrv::test::HttpRoute route;
        route.body = body;
        if (redirected)
        {
            route.status = 302;
            route.location = server.Url(stored);
            server.SetRoute(stored, {200, body});
        }
        server.SetRoute(path, route);
        nrv::test::Publish(server,
                           {"QDR-1", "firmware", "nrv", "1.9.0.0", server.Url(path), "", std::to_string(body.size())});
        nrv::test::WindowManager windowManager;
        Program program({"NORVANE_SIMULATED_DEVICES=Quandor", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
        ASSERT_TRUE(Reported(log, "1.2.0.0")) << ReadFile(log);
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed); })) << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "Unable to download the firmware for Quandor: no checksum was published for it, "
                                       "so it could not be checked; nothing was downloaded; " +
                                           users.getFullPathName().toStdString() + " is left as it was"),
                  1u)
            << ReadFile(log);
        ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
        // The runner then asks for a file, which the user does not give.
        ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        EXPECT_EQ(program.Interrupt(), 0);
        for (const nrv::test::RecordedRequest& request : server.Requests())
            EXPECT_TRUE(request.target != path && request.target != stored) << request.target;
        EXPECT_EQ(ReadFile(users), own);
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1)
            << downloads.getFullPathName();
    }
}

// Under openbox, the main window moved to the screen's top left: the upgrade window, the chooser,
// the restart prompt and the boxes are each shown over it, not over the screen's centre.
TEST(FirmwareProgram, BoxesAndChoosersShowOverTheMainWindowAwayFromTheScreensCentre)
{
    NRV_REQUIRE_DISPLAY();
    Kestrel kestrel(true, "placement");
    if (!kestrel.desktop->IsRunning())
        GTEST_SKIP() << "needs openbox";
    const juce::File& log = kestrel.log;
    const int pid = kestrel.program->GetPid();
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const juce::File folder = DataRoot().getChildFile("firmware");
    const juce::File good = WriteFirmware("Kestrel49", "1.5", folder);
    const juce::File other = WriteFirmware("Stepra", "1.5", folder);
    ASSERT_TRUE(good.existsAsFile() && other.existsAsFile());

    const ShownWindow main = MoveToTheTopLeft(pid);
    ASSERT_NE(main.id, 0u);
    const auto clickRevision = [&] { return ClickWithXdotool(main.id, kRevisionX, kRevisionY); };

    // The upgrade window, the chooser, and the box refusing another device's file.
    ASSERT_TRUE(RepeatUntil(clickRevision, [] { return Shows(kUpgradeWindow); }));
    EXPECT_TRUE(ShowsOver(kUpgradeWindow, main));
    ASSERT_TRUE(AtWindow(kUpgradeWindow, kUpgradeX, kUpgradeY, {"click", "1"}));
    EXPECT_TRUE(ShowsOver(kChooser, main));
    ASSERT_TRUE(ChooseFile(kChooser, other));
    EXPECT_TRUE(ShowsOver(kError, main)) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kError));

    // The restart prompt.
    ASSERT_TRUE(OpenChooser(clickRevision));
    ASSERT_TRUE(ChooseFile(kChooser, good));
    EXPECT_TRUE(ShowsOver(kPrompt, main)) << ReadFile(log);
    ASSERT_TRUE(AnswerPrompt(false));

    // The published file cannot be checked (no checksum): the download's refusal, then the chooser
    // it offers.
    ASSERT_TRUE(RepeatUntil(clickRevision, [] { return Shows(kUpgradeWindow); }));
    ASSERT_TRUE(AtWindow(kUpgradeWindow, kDownloadLatestX, kUpgradeY, {"click", "1"}));
    EXPECT_TRUE(ShowsOver(kDownloadFailed, main)) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kDownloadFailed));
    EXPECT_TRUE(ShowsOver(kChooser, main));
    ASSERT_TRUE(PressInBox(kChooser, "Escape"));
    ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
    EXPECT_EQ(kestrel.program->Interrupt(), 0);
}

namespace firmware_program
{
const std::string kProgress = "Upgrading firmware, please wait...";

// The simulated Quandor in the program, its update mode misbehaving as `faults` says
// (NORVANE_SIMULATED_UPDATE_FAULTS), selected and showing the 1.2.0.0 it starts with; the update
// service's offer of 1.9.0.0 is closed. Its log in "logs/<logName>", the tool's 1.4.0.0 file at
// hand.
struct Quandor
{
    explicit Quandor(const juce::String& logName, const std::string& faults = {})
        : log(LogTo("logs/" + logName, "description info\nmidi notice\nexit notice\n"))
    {
        nrv::test::Publish(server, {"QDR-1", "firmware", "nrv", "1.9.0.0", server.Url("/files/latest"), "", "10"});
        program = std::make_unique<Program>(std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=Quandor",
                                                                     "NORVANE_UPDATE_SERVER=" + server.HostAndPort(),
                                                                     "NORVANE_SIMULATED_UPDATE_FAULTS=" + faults});
    }

    // Selected, its version shown, the offer closed; then the tool writes the file from the
    // descriptions the program has installed.
    bool Ready()
    {
        if (!Reported(log, "1.2.0.0") || !CloseOffer())
            return false;
        good = WriteFirmware("Quandor", "1.4.0.0", DataRoot().getChildFile("firmware"));
        return good.existsAsFile();
    }

    const juce::File log;
    nrv::test::LocalHttpServer server;
    nrv::test::WindowManager windowManager;
    std::unique_ptr<Program> program;
    juce::File good;
};
} // namespace firmware_program

// The chooser takes any "Quandor_*.ovf", but the synthesizer's update is confirmed by the version
// the file's name gives: a name that gives none is refused before anything is sent, the
// synthesizer not asked to leave for its update mode, the restart prompt not shown.
TEST(FirmwareProgram, AQuandorFileWhoseNameGivesNoVersionIsRefusedBeforeAnythingIsSent)
{
    NRV_REQUIRE_DISPLAY();
    Quandor quandor("quandor-names.log");
    const juce::File& log = quandor.log;
    ASSERT_TRUE(quandor.Ready()) << ReadFile(log);
    const int pid = quandor.program->GetPid();

    for (const char* name : {"Quandor_new.ovf", "Quandor_2.0.0.0 (1).ovf"})
    {
        SCOPED_TRACE(name);
        // The good image under a name the chooser takes.
        const juce::File file = quandor.good.getSiblingFile(name);
        ASSERT_TRUE(quandor.good.copyFileTo(file));
        ASSERT_TRUE(OpenChooser(quandor.windowManager, pid));
        ASSERT_TRUE(ChooseFile(kChooser, file));
        ASSERT_TRUE(WaitFor([] { return Shows(kError) || Shows(kPrompt); })) << ReadFile(log);
        ASSERT_FALSE(Shows(kPrompt)) << ReadFile(log);
        ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
        EXPECT_NE(ReadFile(log).find("Firmware file refused: its name gives no version"), std::string::npos)
            << ReadFile(log);
    }
    EXPECT_EQ(quandor.program->Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Firmware file refused: "), 2u) << text;
    EXPECT_EQ(Count(text, "Beginning firmware burn..."), 0u) << text;
    EXPECT_EQ(Count(text, "Update REALLY STARTING..."), 0u) << text;
}

// The burn's bar, as the display shows it, follows the Quandor's transfer (its update mode made
// slow, so the transfer lasts seconds): part-way while the parts go, never going back, and full
// once all went and the synthesizer asks to be restarted.
TEST(FirmwareProgram, TheQuandorsBurnBarFollowsItsTransfer)
{
    NRV_REQUIRE_DISPLAY();
    Quandor quandor("quandor-bar.log", "slow=40");
    const juce::File& log = quandor.log;
    ASSERT_TRUE(quandor.Ready()) << ReadFile(log);
    const int pid = quandor.program->GetPid();
    ASSERT_TRUE(OpenChooser(quandor.windowManager, pid));
    ASSERT_TRUE(ChooseFile(kChooser, quandor.good));
    ASSERT_TRUE(AnswerPrompt(true));

    // What the bar shows, looked at every quarter of a second until the restart is asked for.
    ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(pid, kProgress).id != 0; })) << ReadFile(log);
    std::vector<double> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Shows("^Reboot Required$") && std::chrono::steady_clock::now() < deadline)
    {
        const juce::Image shot = Capture(ShownWindowTitled(pid, kProgress));
        if (const double bar = ShownBar(shot); bar >= 0.0)
            shown.push_back(bar);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(Shows("^Reboot Required$")) << ReadFile(log);
    // The box is put aside, as a user does to see what it covers, and the bar looked at again.
    const ShownWindow box = ShownWindowTitled(pid, "Reboot Required");
    ASSERT_TRUE(RunXdotool({"windowmove", std::to_string(box.id), "0", "0"}));
    double full = -1.0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const juce::Image shot = Capture(ShownWindowTitled(pid, kProgress));
            full = ShownBar(shot);
            if (full < 0.0)
                return false;
            SaveShot(shot, "quandor-bar-at-restart");
            return true;
        }));
    std::string seen;
    for (const double bar : shown)
        seen += std::to_string(bar) + " ";
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double bar) { return bar > 0.1 && bar < 0.9; })) << seen;
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i], shown[i - 1] - 0.02) << seen;
    EXPECT_GE(full, 0.95) << seen;

    ASSERT_TRUE(CloseBox("^Reboot Required$")) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.4.0.0")) << ReadFile(log);
    EXPECT_EQ(quandor.program->Interrupt(), 0);
}

// The Quandor goes silent in the middle of its transfer while a quit, asked for as the burn runs,
// waits for the burn's end: the burn ends by itself with a failure that names the silence, and
// once it is read the held quit ends the program.
TEST(FirmwareProgram, AQuandorSilentMidTransferFailsTheBurnAndTheHeldQuitRuns)
{
    NRV_REQUIRE_DISPLAY();
    Quandor quandor("quandor-silent.log", "silent-after=60");
    const juce::File& log = quandor.log;
    ASSERT_TRUE(quandor.Ready()) << ReadFile(log);
    Program& program = *quandor.program;
    ASSERT_TRUE(OpenChooser(quandor.windowManager, program.GetPid()));
    ASSERT_TRUE(ChooseFile(kChooser, quandor.good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(WaitFor([] { return Shows("^" + kProgress + "$"); })) << ReadFile(log);
    // Asked while the synthesizer still switches to its update mode, which takes seconds.
    program.Signal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Quit requested.") != std::string::npos; })) << ReadFile(log);

    ASSERT_TRUE(CloseBox(kError)) << ReadFile(log);
    EXPECT_EQ(program.Wait(), 0);
    const std::string text = ReadFile(log);
    const auto failed = text.find("Error during burn: Update failed [ErrorCode:The Quandor stopped answering");
    ASSERT_NE(failed, std::string::npos) << text;
    // The transfer had begun; the quit was asked for before the burn's end.
    EXPECT_LT(text.find("Update REALLY STARTING..."), failed) << text;
    EXPECT_LT(text.find("Quit requested."), failed) << text;
    EXPECT_EQ(Count(text, "Update SUCCESSFUL..."), 0u) << text;
    EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}

// The chooser's folder, kept in the settings file for the next burn, where that file cannot be
// written: one box names the file and says why, and the burn goes on with the file chosen, as far
// as the restart prompt. The settings file stays as it was.
TEST(FirmwareProgram, AChooserFolderThatCannotBeKeptIsSaidOnceAndTheChosenFileIsTaken)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/chooser-folder.log", "description info\nmidi info\ngui notice\nexit notice\n");
    nrv::test::LocalHttpServer server;
    nrv::test::Publish(server, {"KST-49", "firmware", "nrv", "1.6", server.Url("/files/Kestrel49_1.6.syx"), "", "10"});
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Kestrel49", "NORVANE_UPDATE_SERVER=" + server.HostAndPort()}, {}, {},
                    UnderFileModes());
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const juce::File firmware = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
    ASSERT_TRUE(firmware.existsAsFile());
    const juce::File settings = DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref");
    ASSERT_TRUE(settings.existsAsFile());
    const std::string before = ReadFile(settings);
    const std::string folder = settings.getParentDirectory().getFullPathName().toStdString();
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(settings.getParentDirectory()));

    ASSERT_TRUE(OpenChooser(windowManager, program.GetPid()));
    ASSERT_TRUE(ChooseFile(kChooser, firmware));
    ASSERT_TRUE(WaitFor([] { return HasFocus("^Error$"); })) << ReadFile(log);
    const std::string text = LastBoxText(ReadFile(log), "Error");
    EXPECT_NE(text.find("Couldn't write file " + settings.getFullPathName().toStdString()), std::string::npos)
        << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    ASSERT_TRUE(CloseBox("^Error$"));
    ASSERT_TRUE(AnswerPrompt(false)) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Firmware upgrade cancelled.") != std::string::npos; }))
        << ReadFile(log);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string all = ReadFile(log);
    EXPECT_NE(all.find("Selected file: " + firmware.getFileName().toStdString()), std::string::npos) << all;
    EXPECT_EQ(Count(all, "Box \""), 1u) << all;
    EXPECT_EQ(ReadFile(settings), before);
}

namespace firmware_program
{
// The area that the icon of a box takes in `shot` of it: the pixels of the icon's blue, laid
// translucent on the box's grey, neither the grey of the box and its text nor the bright blue of
// a focused button; empty when there are none.
juce::Rectangle<int> IconArea(const juce::Image& shot)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const juce::Colour colour = shot.getPixelAt(x, y);
            if (colour.getBlue() - colour.getRed() > 30 && colour.getBlue() < 0xC0)
                area =
                    area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : area.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        }
    return area;
}
} // namespace firmware_program

// Under openbox, the main window moved to the screen's top left: the box asking, during the
// Quandor's burn, for its restart shows over the main window as every box does, its icon whole
// inside it.
TEST(FirmwareProgram, TheQuandorsRestartBoxShowsOverTheMainWindowWithItsIconWhole)
{
    NRV_REQUIRE_DISPLAY();
    const std::string reboot = "^Reboot Required$";
    nrv::test::WindowManagerProcess desktop;
    if (!desktop.IsRunning())
        GTEST_SKIP() << "needs openbox";
    Quandor quandor("quandor-restart-box.log");
    const juce::File& log = quandor.log;
    ASSERT_TRUE(quandor.Ready()) << ReadFile(log);
    const int pid = quandor.program->GetPid();
    const ShownWindow main = MoveToTheTopLeft(pid);
    ASSERT_NE(main.id, 0u);

    ASSERT_TRUE(OpenChooser([&] { return ClickWithXdotool(main.id, kRevisionX, kRevisionY); })) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, quandor.good));
    ASSERT_TRUE(AnswerPrompt(true)) << ReadFile(log);
    EXPECT_TRUE(ShowsOver(reboot, main)) << ReadFile(log);

    const ShownWindow box = ShownWindowTitled(pid, "Reboot Required");
    const juce::Image shot = Capture(box);
    SaveShot(shot, "quandor-restart-box");
    const juce::Rectangle<int> icon = IconArea(shot);
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_TRUE(shot.getBounds().reduced(2).contains(icon))
        << "the icon at " << icon.toString() << " in a box of " << shot.getBounds().toString();
    // Round: as wide as it is high.
    EXPECT_NEAR(icon.getWidth(), icon.getHeight(), 2) << icon.toString();

    ASSERT_TRUE(CloseBox(reboot)) << ReadFile(log);
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    EXPECT_EQ(quandor.program->Interrupt(), 0);
}

// A folder holding a Kestrel file whose name is not UTF-8 (byte 0x80 in it) beside a good one:
// the firmware chooser lists it, refuses it in a box naming it as shown and stays open; the good
// file typed next is the one burned.
TEST(FirmwareProgram, TheChooserRefusesANameThatIsNotUtf8AndBurnsTheGoodFile)
{
    NRV_REQUIRE_DISPLAY();
    Kestrel kestrel;
    const juce::File& log = kestrel.log;
    Program& program = *kestrel.program;
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const juce::File written = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
    ASSERT_TRUE(written.existsAsFile());
    // Listed, as it fits the device's file pattern, and last by its "zz": "Kestrel49_1.<0x80>7"
    // would be listed before "Kestrel49_1.5". JUCE measured the name up to the byte and copied it
    // whole.
    const std::string unreadable = "Kestrel49_zz\x80"
                                   "7-copied-whole.syx";
    const juce::File folder =
        FolderWithAnUnreadableName("unreadable", unreadable, written.getFileName(), ReadFile(written));

    ASSERT_TRUE(OpenChooser(kestrel.windowManager, program.GetPid()));
    EXPECT_TRUE(RefusesTheUnreadableName(kChooser, folder, unreadable)) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kChooser, folder.getChildFile(written.getFileName())));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(CloseBox(kResult)) << ReadFile(log);
    ASSERT_TRUE(Reported(log, "1.5")) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "Selected file: "), 1u) << text;
    EXPECT_NE(text.find("Selected file: " + written.getFileName().toStdString()), std::string::npos) << text;
    EXPECT_EQ(Count(text, "Firmware burn completed."), 1u) << text;
    // The refused file is left as it was (its path is bytes: as a juce::String it names no file).
    std::error_code error;
    EXPECT_EQ(std::filesystem::file_size(folder.getFullPathName().toStdString() + "/" + unreadable, error),
              std::string("unreadable").size());
}

namespace firmware_program
{
// The Stepra (below its minimum: the update service's 9.9 is offered at its selection) and the
// Brask 8, first in the selector and so selected at the start; the log in "logs/<logName>".
struct StepraAndBrask
{
    explicit StepraAndBrask(const juce::String& logName)
        : log(LogTo("logs/" + logName, "description info\nmidi notice\ngui notice\nexit notice\ntiming notice\n"))
    {
        nrv::test::Publish(server, {"STP-16", "firmware", "nrv", "9.9", server.Url("/files/latest"), "", "10"});
        program = std::make_unique<Program>(std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=Stepra,Brask8",
                                                                     "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
        pid = program->GetPid();
    }

    std::size_t Logged(const std::string& part) const { return Count(ReadFile(log), part); }
    std::string Title() const { return LargestShownWindow(pid).title; }

    // Picks the entry `key` of the current one in the selector until the program has asked about
    // the unsaved edits or updated the device (a pick before the window takes input is lost).
    bool Pick(const std::string& key)
    {
        const std::size_t asked = Logged("Update device ");
        return RepeatUntil([&] { return PickDeviceWithXdotool(pid, key); },
                           [&] { return Logged("Update device ") > asked; });
    }

    // The Stepra selected, its offer cancelled, a new template made (Ctrl+N, its name taken with
    // Return) and a note added to its melody's roll (a double click on the grid): "New Template*".
    void EditTheStepra()
    {
        ASSERT_TRUE(WaitFor([&] { return Logged("Update device OK") == 1; })) << ReadFile(log);
        ASSERT_TRUE(Pick("Down")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return Logged("Update device OK") == 2; })) << ReadFile(log);
        ASSERT_EQ(Logged("Update device Stepra 16\n"), 1u) << ReadFile(log);
        ASSERT_TRUE(CloseOffer()) << ReadFile(log);
        const auto newTemplate = [&]
        { return ClickWithXdotool(LargestShownWindow(pid).id, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+n"}); };
        ASSERT_TRUE(RepeatUntil(newTemplate, [&] { return Logged("[Rename] Name editor shown") == 1; })) << ReadFile(log);
        ASSERT_TRUE(RunXdotool({"key", "Return"}));
        ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - New Template"; })) << Title();
        // Below the Melody tab (at 273, 50): the roll's grid, right of its note column.
        const auto addNote = [&]
        {
            const unsigned long window = LargestShownWindow(pid).id;
            return window != 0 && ClickWithXdotool(window, 273, 50) &&
                   RunXdotool({"mousemove", "--window", std::to_string(window), "330", "460", "sleep", "0.2", "click",
                               "--repeat", "2", "--delay", "80", "1"});
        };
        ASSERT_TRUE(RepeatUntil(addNote, [&] { return Title() == "Norvane - New Template*"; })) << Title();
    }

    // The Brask 8 picked, and the question about the edits cancelled with Escape; true once the
    // program has done with the switch, whatever it made of it.
    void CancelASwitch()
    {
        const std::size_t updates = Logged("Update device OK");
        ASSERT_TRUE(Pick("Up")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
        ASSERT_TRUE(WaitFor([&]
                            { return Logged("Update device cancelled") == 1 || Logged("Update device OK") > updates; }))
            << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
    }

    const juce::File log;
    nrv::test::LocalHttpServer server;
    nrv::test::WindowManager windowManager;
    std::unique_ptr<Program> program;
    int pid = 0;
};
} // namespace firmware_program

// The Stepra's template edited, the Brask 8 picked and the question about the edits cancelled with
// Escape: the Stepra stays, with its edits, and nothing a switch starts is started: no "Update
// device OK", no new firmware check, no second offer. A switch answered "Continue without saving"
// then switches.
TEST(FirmwareProgram, ASwitchCancelledAtTheQuestionChangesNothingAndStartsNothing)
{
    NRV_REQUIRE_DISPLAY();
    StepraAndBrask devices("cancelled-switch.log");
    ASSERT_NO_FATAL_FAILURE(devices.EditTheStepra());
    const std::string edited = devices.Title();
    const std::size_t updates = devices.Logged("Update device OK");
    const std::size_t offers = devices.Logged("Update Needed - Show popup");
    const std::size_t checks = devices.Logged(kReported);

    ASSERT_NO_FATAL_FAILURE(devices.CancelASwitch());
    EXPECT_EQ(devices.Logged("Update device cancelled"), 1u) << ReadFile(devices.log);
    EXPECT_EQ(devices.Logged("Update device OK"), updates) << ReadFile(devices.log);
    EXPECT_EQ(devices.Title(), edited);

    // Switched for good: the device goes, and its edits with it.
    ASSERT_TRUE(devices.Pick("Up")) << ReadFile(devices.log);
    ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(devices.log);
    ASSERT_TRUE(PressInBox(kUnsaved, "Tab") && RunXdotool({"sleep", "0.2", "key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return devices.Logged("Update device OK") == updates + 1; })) << ReadFile(devices.log);
    EXPECT_EQ(devices.Logged("Update device Brask 8\n"), 3u) << ReadFile(devices.log);
    const std::string text = ReadFile(devices.log);
    EXPECT_EQ(Count(text, "Update Needed - Show popup"), offers) << text;
    EXPECT_EQ(Count(text, kReported), checks) << text;
    EXPECT_FALSE(Shows(kOffer));
    EXPECT_EQ(devices.program->Interrupt(), 0);
}

// Right after such a cancel, with the MIDI console open, the window manager's close request to the
// main window asks about the edits, alone: Escape keeps the program and its edits; the next close
// request asks again, and "Save" writes the template and ends the program well.
TEST(FirmwareProgram, ACloseAfterACancelledSwitchAsksAboutTheEdits)
{
    NRV_REQUIRE_DISPLAY();
    StepraAndBrask devices("close-after-cancel.log");
    ASSERT_NO_FATAL_FAILURE(devices.EditTheStepra());
    ASSERT_TRUE(ClickWithXdotool(LargestShownWindow(devices.pid).id, kQuietX, kQuietY) &&
                RunXdotool({"key", "ctrl+m"}));
    ASSERT_NO_FATAL_FAILURE(devices.CancelASwitch());
    const int pid = devices.pid;

    ASSERT_TRUE(devices.windowManager.AskWindowToClose(pid));
    ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(devices.log);
    ASSERT_TRUE(AtWindow(kUnsaved, 20, 20, {}) && WaitFor([] { return HasFocus(kUnsaved); })) << ReadFile(devices.log);
    EXPECT_EQ(Questions(pid), 1u) << ReadFile(devices.log);
    EXPECT_FALSE(Shows(kOffer));
    ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
    ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << ReadFile(devices.log);
    EXPECT_EQ(devices.Title(), "Norvane - New Template*");

    ASSERT_TRUE(devices.windowManager.AskWindowToClose(pid));
    ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(devices.log);
    ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
    EXPECT_EQ(devices.program->Wait(), 0);
    const juce::File saved = DataRoot().getChildFile("Velmora/Norvane/Templates/Stepra 16/New Template.stp");
    EXPECT_TRUE(saved.existsAsFile());
    const std::string text = ReadFile(devices.log);
    EXPECT_EQ(Count(text, "Quit requested."), 2u) << text;
    EXPECT_NE(text.find("Norvane closed."), std::string::npos) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}

namespace firmware_program
{
// Writes `bytes` at `path`, named by its bytes whatever they hold.
bool WriteRaw(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string ReadRaw(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace firmware_program

// The Stepra's 9.9 published with its true checksum and size under a name the device cannot have:
// "Install" asks nothing and requests nothing, its box says what is wrong with the name, and the
// user's file in Downloads stays byte for byte, alone there. A name whose bytes are not UTF-8
// ("%FF"), the user's own file under exactly those bytes; a name of 20,000 characters, shown cut
// with the explanation after it whole.
TEST(FirmwareProgram, APublishedNameIsJudgedByItsBytesAndItsBoxKeepsItsReason)
{
    NRV_REQUIRE_DISPLAY();
    nrv::test::HttpRoute route;
    route.body = StepraFile();
    ASSERT_GT(route.body.size(), 1000u);
    const std::string unable = "Unable to download the firmware for Stepra 16: the update service published it as ";
    struct Row
    {
        const char* log;
        std::string path; // where it is published
        std::string user; // the user's file in Downloads, by its bytes; empty: none
        std::string said; // in the box
    };
    const Row rows[] = {
        {"name-not-utf8.log", "/files/Stepra16_9.9%FF.syx", "Stepra16_9.9\xFF.syx",
         unable + "\"Stepra16_9.9\xEF\xBF\xBD.syx\", a name that is not UTF-8 text"},
        {"long-name.log", "/files/Stepra16_" + std::string(20000, '9') + ".sys", "",
         unable + "\"Stepra16_" + std::string(291, '9') +
             "\xE2\x80\xA6 (20013 characters)\", a name this device cannot take (Stepra16_*.syx)"},
    };
    const std::string own = "the user's own firmware";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.log);
        StepraOffer stepra(row.log, route, {}, row.path, {}, "gui notice\n");
        const juce::File& log = stepra.log;
        const juce::File downloads = stepra.downloaded.getParentDirectory();
        const std::string users = downloads.getFullPathName().toStdString() + "/" + row.user;
        ASSERT_TRUE(Reported(log, "1.0")) << ReadFile(log);
        // Removed by its bytes: the last row's file has a name that is no text.
        std::error_code error;
        std::filesystem::remove_all(downloads.getFullPathName().toStdString(), error);
        ASSERT_TRUE(downloads.createDirectory());
        if (!row.user.empty())
        {
            ASSERT_TRUE(WriteRaw(users, own));
        }
        ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);

        ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed) || Shows("^Replace file\\?$"); })) << ReadFile(log);
        EXPECT_FALSE(Shows("^Replace file\\?$"));
        SaveShot(Capture(ShownWindowTitled(stepra.program->GetPid(), "Automatic download failed")),
                 juce::String("download-") + row.log);
        EXPECT_EQ(LastBoxText(ReadFile(log), "Automatic download failed"), row.said) << ReadFile(log);
        ASSERT_TRUE(CloseBox(kDownloadFailed)) << ReadFile(log);
        // The runner then asks for a file, which the user does not give.
        ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        EXPECT_EQ(stepra.program->Interrupt(), 0);
        for (const nrv::test::RecordedRequest& request : stepra.server.Requests())
            EXPECT_EQ(request.target.rfind("/files/", 0), std::string::npos) << request.target;
        if (!row.user.empty())
        {
            EXPECT_EQ(nrv::test::Md5Hex(ReadRaw(users)), nrv::test::Md5Hex(own));
        }
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFilesAndDirectories), row.user.empty() ? 0 : 1)
            << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "Replaced "), 0u) << ReadFile(log);
    }
}

// A download that matched its published checksum but is no firmware the device takes (its family's
// own check refuses it, as it would the file chosen from disk) never takes the user's file's place:
// "Install" (or "Download latest" in the upgrade window), "Ok" at "Replace file?" where the user's
// file is there. Its box says the download failed the device's firmware check and was removed, and
// that the user's file is left as it was; the user's file stays byte for byte, and nothing else is
// left in Downloads. For each family: an empty file published without a size, random bytes, another
// family's file.
TEST(FirmwareProgram, ADownloadThatIsNoFirmwareOfTheDeviceNeverTakesTheUsersFile)
{
    NRV_REQUIRE_DISPLAY();
    std::string random(500, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    const std::string pad = ServedFile("TorranPad", "2.2.0");
    ASSERT_GT(pad.size(), 1000u);
    struct Row
    {
        const char* device;   // as NORVANE_SIMULATED_DEVICES names it
        const char* shown;    // as the user knows it
        const char* sku;
        const char* reported; // the version it reports at its selection
        bool offered;         // its update is offered at its selection ("Install")
        std::string file;     // the published name
        std::string body;
        bool usersFile;
        std::string refusal;
    };
    const Row rows[] = {
        {"Stepra", "Stepra 16", "STP-16", "1.0", true, "Stepra16_9.9.syx", "", true, "it is empty"},
        {"TorranPad", "Torran Pad", "TRN-PAD", "2.1.0", false, "TorranPad_9.9.nfw", random, true,
         "Firmware file holds a character that is not a hexadecimal digit"},
        {"Brask8", "Brask 8", "BRK-8", "3.0.12", false, "Brask8_9.9.fwb", pad, false,
         "The update file is corrupted, please try to download it again."},
        {"Kestrel49", "Kestrel 49", "KST-49", "1.4", false, "Kestrel49_9.9.syx", "", false, "it is empty"},
        {"Quandor", "Quandor", "QDR-1", "1.2.0.0", true, "Quandor_9.9.0.0.ovf", random, true,
         "it is not a firmware file of this synthesizer (it does not begin with the synthesizer's key once "
         "unscrambled)"},
    };
    const juce::File downloads = DataRoot().getChildFile("Downloads");
    const std::string own = "the user's own firmware";
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.device);
        downloads.deleteRecursively();
        ASSERT_TRUE(downloads.createDirectory());
        const juce::File users = downloads.getChildFile(row.file);
        if (row.usersFile)
        {
            ASSERT_TRUE(users.replaceWithText(own));
        }
        const juce::File log =
            LogTo(juce::String("logs/no-firmware-") + row.device + ".log",
                  "description info\nmidi notice\ngui notice\ndownload info\nupdate_manager info\n");
        nrv::test::LocalHttpServer server;
        server.SetRoute("/files/" + row.file, {200, row.body});
        // With its own checksum; an empty file without a size.
        nrv::test::Publish(server, {row.sku, "firmware", "nrv", "9.9.0.0", server.Url("/files/" + row.file),
                                    nrv::test::Md5Hex(row.body),
                                    row.body.empty() ? std::string() : std::to_string(row.body.size())});
        nrv::test::WindowManager windowManager;
        Program program({std::string("NORVANE_SIMULATED_DEVICES=") + row.device,
                         "NORVANE_UPDATE_SERVER=" + server.HostAndPort()});
        const int pid = program.GetPid();
        ASSERT_TRUE(Reported(log, row.reported)) << ReadFile(log);
        if (row.offered)
        {
            ASSERT_TRUE(AnswerOffer(true)) << ReadFile(log);
        }
        else
        {
            // "Download latest" is offered once the service's answer is in.
            ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Server answer - ") != std::string::npos; }))
                << ReadFile(log);
            ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kRevisionX, kRevisionY); },
                                    [] { return Shows(kUpgradeWindow); }));
            ASSERT_TRUE(AtWindow(kUpgradeWindow, kDownloadLatestX, kUpgradeY, {"click", "1"}));
        }
        if (row.usersFile)
        {
            const std::string question = "^Replace file\\?$";
            ASSERT_TRUE(WaitFor([&] { return Shows(question); })) << ReadFile(log);
            ASSERT_TRUE(PressInBox(question, "Return"));
        }
        ASSERT_TRUE(WaitFor([] { return Shows(kDownloadFailed) || Shows(kPrompt) || Shows(kError); }))
            << ReadFile(log);
        EXPECT_TRUE(Shows(kDownloadFailed)) << ReadFile(log);
        EXPECT_EQ(LastBoxText(ReadFile(log), "Automatic download failed"),
                  std::string("Unable to download the firmware for ") + row.shown +
                      ": the downloaded file failed this device's firmware check (" + row.refusal +
                      ") and was removed" +
                      (row.usersFile ? "; " + users.getFullPathName().toStdString() + " is left as it was" : ""))
            << ReadFile(log);
        // Whatever shows is closed, and the chooser the runner then opens is cancelled.
        for (const std::string& title : {kDownloadFailed, kError})
            if (Shows(title))
            {
                ASSERT_TRUE(CloseBox(title)) << ReadFile(log);
            }
        if (WaitFor([] { return Shows(kChooser) || Shows(kPrompt); }) && Shows(kChooser))
        {
            ASSERT_TRUE(PressInBox(kChooser, "Escape")) << ReadFile(log);
            ASSERT_TRUE(WaitFor([] { return !Shows(kChooser); }));
        }
        else if (Shows(kPrompt))
        {
            ASSERT_TRUE(AnswerPrompt(false)) << ReadFile(log);
        }
        EXPECT_EQ(program.Interrupt(), 0);
        if (row.usersFile)
        {
            EXPECT_EQ(nrv::test::Md5Hex(ReadFile(users)), nrv::test::Md5Hex(own));
        }
        EXPECT_EQ(downloads.getNumberOfChildFiles(juce::File::findFilesAndDirectories), row.usersFile ? 1 : 0)
            << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "Replaced "), 0u) << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "Beginning firmware burn..."), 0u) << ReadFile(log);
    }
}

namespace firmware_program
{
// A pipe with no writer in the user's cursor theme below `home`, named as the cursor `name`:
// Xlib's cursor library opens it the usual way as it makes that cursor, and waits there for good.
juce::File MakeCursorPipe(const juce::File& home, const std::string& name)
{
    const juce::File pipe = home.getChildFile(".icons/default/cursors/" + juce::String(name));
    if (!pipe.getParentDirectory().createDirectory().wasOk() ||
        ::mkfifo(pipe.getFullPathName().toRawUTF8(), 0644) != 0)
        return {};
    return pipe;
}

// True while the main thread of process `pid`, its message thread, waits at a pipe's open for a
// writer.
bool HeldAtAPipe(int pid)
{
    const std::string task = std::to_string(pid);
    std::ifstream in("/proc/" + task + "/task/" + task + "/wchan");
    std::string where;
    std::getline(in, where);
    return where == "wait_for_partner";
}

// True while `signal` waits to be delivered to process `pid`: sent again meanwhile, it would be one.
bool Pending(int pid, int signal)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U)
                return true;
    return false;
}

// Sends `signals` in turn, each once the one before it has been delivered.
void SendEach(Program& program, const std::vector<int>& signals)
{
    for (const int signal : signals)
    {
        ASSERT_TRUE(WaitFor([&] { return !Pending(program.GetPid(), signal); }));
        program.Signal(signal);
    }
}

std::string ExitWarning(const std::string& text)
{
    return "| exit            | warning | " + text + "\n";
}

const std::string kEditsLost = " The template's unsaved changes are lost: Norvane could not ask whether to save them.";

// Quit signals, and how the program held at their arrival ends: by which signal, saying what.
struct HeldQuit
{
    const char* name;
    std::vector<int> signals;
    int endsBy;
    std::string said;
};

const HeldQuit kHeldQuits[] = {
    {"SIGTERM", {SIGTERM}, SIGTERM,
     "SIGTERM not taken within 1500 ms: Norvane is held and ends now, without its shut-down."},
    {"SIGHUP", {SIGHUP}, SIGHUP, "SIGHUP not taken within 1500 ms: Norvane is held and ends now, without its shut-down."},
    // A second Ctrl+C.
    {"SIGINT twice", {SIGINT, SIGINT}, SIGINT,
     "SIGINT came while SIGINT was not yet taken: Norvane is held and ends now, without its shut-down."},
};
} // namespace firmware_program

// The user's cursor theme (HOME a test folder) holds a pipe as the cursor of a window's resizing
// corner; a new template is edited and not saved; "Upgrade" opens the firmware chooser, whose
// corner the program makes with it: the program waits at that pipe's open. A quit signal then ends
// it all the same (SIGTERM and SIGHUP once their bound has passed, SIGINT when pressed again), by
// that signal, without its shut-down: nothing is written, and the log says why it ended and that
// the edits are lost.
TEST(QuitSignalProgram, ASignalWhileAChooserHoldsTheProgramEndsItAndSaysTheEditsAreLost)
{
    NRV_REQUIRE_DISPLAY();
    for (const HeldQuit& quit : kHeldQuits)
    {
        SCOPED_TRACE(quit.name);
        const juce::String name = juce::String("held-chooser-") + juce::String(&quit - kHeldQuits);
        const juce::File home = DataRoot().getChildFile("homes/" + name);
        ASSERT_TRUE(MakeCursorPipe(home, "bottom_right_corner").exists());
        std::unique_ptr<Kestrel> kestrel;
        juce::File made;
        ASSERT_NO_FATAL_FAILURE(
            StartWithUnsavedEdits(name, kestrel, made, {"HOME=" + home.getFullPathName().toStdString()}));
        if (IsSkipped())
            return;
        const juce::File& log = kestrel->log;
        Program& program = *kestrel->program;
        const int pid = program.GetPid();
        const std::string before = ReadFile(made);

        ASSERT_TRUE(RepeatUntil([&] { return ClickWithXdotool(LargestShownWindow(pid).id, kRevisionX, kRevisionY); },
                                [] { return Shows(kUpgradeWindow); }));
        ASSERT_TRUE(AtWindow(kUpgradeWindow, kUpgradeX, kUpgradeY, {"click", "1"}));
        ASSERT_TRUE(WaitFor([&] { return HeldAtAPipe(pid); })) << ReadFile(log);
        ASSERT_NO_FATAL_FAILURE(SendEach(program, quit.signals));

        EXPECT_EQ(program.Wait(), 128 + quit.endsBy);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find(ExitWarning(quit.said + kEditsLost)), std::string::npos) << text;
        EXPECT_EQ(text.find("Quit requested."), std::string::npos) << text;
        EXPECT_EQ(text.find("Norvane closed."), std::string::npos) << text;
        EXPECT_EQ(ReadFile(made), before);
        EXPECT_EQ(before.find(kSavedSplitPoint), std::string::npos) << before;
    }
}

// The user's cursor theme holds a pipe as the text cursor, which the program makes with its main
// window: it waits at that pipe's open before its start has ended. SIGTERM then ends it all the
// same once its bound has passed, and the log says so; nothing was there to lose.
TEST(QuitSignalProgram, ASignalWhileTheStartIsHeldEndsTheProgram)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File home = DataRoot().getChildFile("homes/held-start");
    ASSERT_TRUE(MakeCursorPipe(home, "xterm").exists());
    const juce::File log = LogTo("logs/held-start.log", "init notice\nexit notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"HOME=" + home.getFullPathName().toStdString(), "NORVANE_SIMULATED_DEVICES=Kestrel49",
                     "NORVANE_UPDATE_SERVER="});
    const int pid = program.GetPid();
    ASSERT_TRUE(WaitFor([&] { return HeldAtAPipe(pid); })) << ReadFile(log);
    program.Signal(SIGTERM);

    EXPECT_EQ(program.Wait(), 128 + SIGTERM);
    const std::string text = ReadFile(log);
    const auto started = text.find("Norvane started.");
    const auto ended = text.find(ExitWarning(
        "SIGTERM not taken within 1500 ms: Norvane is held and ends now, without its shut-down. No unsaved changes "
        "are lost."));
    ASSERT_NE(started, std::string::npos) << text;
    ASSERT_NE(ended, std::string::npos) << text;
    EXPECT_LT(started, ended) << text;
    EXPECT_EQ(text.find("Norvane init OK."), std::string::npos) << text;
    EXPECT_EQ(text.find("Norvane closed."), std::string::npos) << text;
}

namespace firmware_program
{
// True while the main thread of process `pid` waits for the display's answer: Xlib polls its one
// connection without a time-out (the message loop's own waits watch more than one descriptor).
bool WaitsForTheDisplay(int pid)
{
    const std::string task = std::to_string(pid);
    std::ifstream in("/proc/" + task + "/task/" + task + "/syscall");
    std::string call;
    std::string descriptors;
    std::string count;
    std::string timeout;
    in >> call >> descriptors >> count >> timeout;
    return call == std::to_string(SYS_poll) && count == "0x1" &&
           (timeout == "0xffffffff" || timeout == "0xffffffffffffffff");
}

// True once process `pid` has ended, leaving it to be waited for.
bool Ended(int pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}
} // namespace firmware_program

// A burn's transfer runs while another client holds the display (a grab of the X server, as a
// screen locker can make): the program's message thread waits for the display, and SIGTERM is not
// taken. The program is not ended while the burn runs: the log says it waits for the burn. Once
// the display lets go, the burn goes on to its end and its result shows (read by the user, or
// closed by the quit when the burn had already ended), and the program ends well.
TEST(QuitSignalProgram, ASignalWhileABurnRunsAndTheProgramIsHeldWaitsForTheBurn)
{
    NRV_REQUIRE_DISPLAY();
    Kestrel kestrel(true, "held-burn", "debug");
    if (!kestrel.desktop->IsRunning())
        GTEST_SKIP() << "needs openbox";
    const juce::File& log = kestrel.log;
    Program& program = *kestrel.program;
    const int pid = program.GetPid();
    ASSERT_TRUE(Reported(log, "1.4")) << ReadFile(log);
    const juce::File good = WriteFirmware("Kestrel49", "1.5", DataRoot().getChildFile("firmware"));
    ASSERT_TRUE(good.existsAsFile()) << good.getFullPathName();
    ASSERT_TRUE(OpenChooser([&] { return ClickWithXdotool(LargestShownWindow(pid).id, kRevisionX, kRevisionY); }));
    ASSERT_TRUE(ChooseFile(kChooser, good));
    ASSERT_TRUE(AnswerPrompt(true));
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "| sending byte: ") > 256; })) << ReadFile(log);

    const std::string waits = ExitWarning("SIGTERM not taken within 1500 ms: a firmware burn runs, and Norvane ends "
                                          "only after it.");
    {
        nrv::test::ServerGrab grab;
        ASSERT_TRUE(grab.Holds());
        ASSERT_TRUE(WaitFor([&] { return WaitsForTheDisplay(pid); }));
        program.Signal(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find(waits) != std::string::npos; })) << ReadFile(log);
        EXPECT_FALSE(Ended(pid));
    }
    ASSERT_TRUE(WaitFor(
        [&]
        {
            if (Ended(pid))
                return true;
            if (Shows(kResult) && HasFocus(kResult))
                RunXdotool({"key", "Return"});
            return false;
        }))
        << ReadFile(log);
    EXPECT_EQ(program.Wait(), 0);
    const std::string text = ReadFile(log);
    const auto completed = text.find("Firmware burn completed.");
    ASSERT_NE(completed, std::string::npos) << text;
    EXPECT_LT(text.find(waits), completed) << text;
    EXPECT_LT(text.find(waits), text.find("Quit requested.")) << text;
    EXPECT_LT(completed, text.find("Norvane closed.")) << text;
    EXPECT_TRUE(EndsWithTheEngine(text));
}
