// The template library and the memory list beside the selected device, in a user's hands: the real
// program with simulated controllers, driven with the real pointer and keys, its window title and
// its log read as the user reads them.
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/app/program/XdndDrop.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace device_library_program
{
// In the window's first layout: the device group's title, a spot that takes a click without
// doing anything.
constexpr int kQuietX = 4 + 150;
constexpr int kQuietY = 24 + 6 + 8;

// Memory rows are 20 high in a tree 31 below the memory group's top, which is below the menu bar
// (24), the column's top (6) and the device group with its separator (105). The Store To button
// (98 x 26) lies 4 below the 90 high tree.
constexpr int kMemoryGroupY = 24 + 6 + 105;
constexpr int kMemoryRowX = 4 + 8 + 40;
constexpr int kStoreX = 4 + 8 + 49;
constexpr int kStoreY = kMemoryGroupY + 31 + 90 + 4 + 13;

int MemoryRowY(int row)
{
    return kMemoryGroupY + 31 + 20 * row + 10;
}

// The Kestrel 49's window (1004 x 767): its "DEVICE SETTINGS" tab; on that page the Import and
// Export buttons, the Velocity Curve box, an empty spot, and where the four settings show their
// values (the MIDI Channel, Velocity Curve and Split Point boxes, the Transpose knob with its box).
constexpr int kTabY = 50;
constexpr int kVelocityCurveX = 619;
constexpr int kVelocityCurveY = 208;
constexpr int kSettingsEmptyX = 600;
constexpr int kSettingsEmptyY = 600;
const juce::Rectangle<int> kSettingValues[] = {
    {346, 195, 100, 27}, {570, 195, 100, 27}, {705, 232, 60, 95}, {346, 370, 100, 27}};

// The Recall From button beside Store To; the template tree's rows of the user's templates, in
// name order below the factory heading, the factory template and the user heading.
constexpr int kRecallX = 4 + 8 + 114 + 49;
constexpr int kUserTemplateRowX = 63;

constexpr int UserTemplateRowY(int row)
{
    return 396 + 20 * row;
}

// In the template tree of the Kestrel 49's window: a point further into the second user
// template's row.
constexpr int kTemplateRowX = 100;
constexpr int kSecondUserTemplateY = UserTemplateRowY(1);

// The folder of the device's templates in the program's data.
juce::File TemplatesOf(const std::string& device)
{
    return nrv::test::DataRoot().getChildFile("Velmora/Norvane/Templates/" + device);
}

// A user template `name` of the device: its factory template with the lines of `values` (key,
// value) changed.
void WriteUserTemplate(const std::string& device, const std::string& extension, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string text =
        ReadFile(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/" + device + "/Default" + extension));
    for (const auto& [key, value] : values)
    {
        const std::string line = "\"" + key + "\": ";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << key;
        const std::size_t from = at + line.size();
        text.replace(from, text.find_first_of(",\n", from) - from, value);
    }
    nrv::test::WriteFile(TemplatesOf(device).getChildFile(name + extension), text);
}

// The value of `key` in a template file; empty when it holds none.
std::string ValueIn(const juce::File& file, const std::string& key)
{
    const std::string text = ReadFile(file);
    const std::string line = "\"" + key + "\": ";
    const std::size_t at = text.find(line);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + line.size();
    return text.substr(from, text.find_first_of(",\n", from) - from);
}

// The program with the Torran Pad and the Kestrel 49 plugged in, logging into `logName`, once it
// has selected its first device.
class DeviceLibraryProgram : public testing::Test
{
protected:
    void SetUp() override { NRV_REQUIRE_DISPLAY(); }

    // With `server` ("host:port") as the update service (none when empty), started through
    // `launcher` when one is given, with the `more` "NAME=value" entries in its environment.
    void Start(const juce::String& logName, const std::string& devices, const std::string& server = {},
               const std::vector<std::string>& launcher = {}, const std::vector<std::string>& more = {})
    {
        log = LogTo("logs/" + logName,
                    "description notice\ntiming notice\nmidi " + midiLevel + "\npreset notice\ngui notice\nexit notice\n");
        std::vector<std::string> environment{"NORVANE_SIMULATED_DEVICES=" + devices, "NORVANE_UPDATE_SERVER=" + server};
        environment.insert(environment.end(), more.begin(), more.end());
        program = std::make_unique<Program>(environment, std::vector<std::string>{}, juce::File(), launcher);
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return Updates() == 1; })) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    }

    std::size_t Updates() { return Count(ReadFile(log), "Update device OK"); }

    // The window takes input once a click has opened a menu (File, at 24, 12); Escape closes it.
    testing::AssertionResult TakesInput()
    {
        const auto openMenu = [&] { return windowManager.ClickInWindow(pid, 24, 12); };
        if (!RepeatUntil(openMenu, [&] { return windowManager.CountWindows(pid) > 1; }))
            return testing::AssertionFailure() << "no menu opened";
        if (!RunXdotool({"key", "Escape"}) || !WaitFor([&] { return windowManager.CountWindows(pid) == 1; }))
            return testing::AssertionFailure() << "the menu did not close";
        return testing::AssertionSuccess();
    }
    std::size_t NameEditors() { return Count(ReadFile(log), "[Rename] Name editor shown"); }
    std::string Title() { return windowManager.WindowTitle(pid); }

    // Picks the entry `key` of the current one in the selector and waits until the program has
    // selected it. A pick that comes before the window takes input is lost and repeated.
    testing::AssertionResult Switch(const std::string& key, const std::string& device)
    {
        const std::size_t before = Updates();
        const auto pick = [&] { return PickDeviceWithXdotool(pid, key); };
        if (!RepeatUntil(pick, [&] { return Updates() > before; }))
            return testing::AssertionFailure() << "no switch\n" << ReadFile(log);
        if (Count(ReadFile(log), "Update device " + device + "\n") == 0)
            return testing::AssertionFailure() << "not switched to " << device << "\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // New, with Ctrl+N once the window takes its keys; the new template is loaded and its name
    // editor opens, which Return closes with the name it has.
    testing::AssertionResult MakeNewTemplate()
    {
        const std::size_t editorsBefore = Count(ReadFile(log), "[Rename] Name editor shown");
        if (!windowManager.ClickInWindow(pid, kQuietX, kQuietY) || !RunXdotool({"key", "ctrl+n"}))
            return testing::AssertionFailure() << "xdotool did not press the keys";
        if (!WaitFor([&] { return Count(ReadFile(log), "[Rename] Name editor shown") > editorsBefore; }))
            return testing::AssertionFailure() << "New was not reached\n" << ReadFile(log);
        if (!RunXdotool({"key", "Return"}))
            return testing::AssertionFailure() << "xdotool did not press Return";
        if (!WaitFor([&] { return Title() == "Norvane - New Template"; }))
            return testing::AssertionFailure() << "the new template is not the one loaded: " << Title();
        return testing::AssertionSuccess();
    }

    std::size_t Logged(const std::string& part) { return Count(ReadFile(log), part); }

    // Opens the name editor of the user template in row `row` with a double-click (one that comes
    // before the window takes input is lost and made again); it shows white once open.
    testing::AssertionResult OpenNameEditor(int row)
    {
        const int y = UserTemplateRowY(row);
        const std::string window = std::to_string(windowManager.FindWindow(pid));
        const auto open = [&]
        {
            return RunXdotool({"mousemove", "--window", window, "100", std::to_string(y), "sleep", "0.2", "click",
                               "--repeat", "2", "--delay", "80", "1"});
        };
        const auto editing = [&]
        {
            const juce::Image pixel = windowManager.CaptureWindow(pid, {100, y, 1, 1});
            return pixel.isValid() && pixel.getPixelAt(0, 0) == juce::Colours::white;
        };
        if (!RepeatUntil(open, editing))
            return testing::AssertionFailure() << "no name editor on row " << row;
        return testing::AssertionSuccess();
    }

    // The name typed into row `row`'s editor over the name it selects, then Return; BackSpace
    // first for an empty name.
    testing::AssertionResult Rename(int row, const std::string& text)
    {
        if (testing::AssertionResult opened = OpenNameEditor(row); !opened)
            return opened;
        if (!(text.empty() ? RunXdotool({"key", "BackSpace"}) : RunXdotool({"type", "--delay", "5", text})) ||
            !RunXdotool({"key", "Return"}))
            return testing::AssertionFailure() << "xdotool did not type";
        return testing::AssertionSuccess();
    }

    // The text of the box titled `title` that `step` brings, once the log has it and the box has
    // the keyboard focus; the box is closed with Return.
    std::string BoxText(const std::string& title, const std::function<bool()>& step)
    {
        const std::string mark = "Box \"" + title + "\"";
        const std::string shown = "^" + juce::String(title).replace(".", "\\.").toStdString() + "$";
        const std::size_t boxes = Logged(mark);
        if (!step() || !WaitFor([&] { return Logged(mark) > boxes && HasFocus(shown); }))
            return std::string("no box\n") + ReadFile(log);
        const std::string text = LastBoxText(ReadFile(log), title);
        if (!PressInBox(shown, "Return") || !WaitFor([&] { return ShownWindowTitled(pid, title).id == 0; }))
            return std::string("the box stayed\n") + text;
        return text;
    }

    // Picks the user template in row `row` of the tree and waits until it is loaded. A row picked
    // while a transfer runs is not taken (the views take no clicks): it is picked again.
    testing::AssertionResult LoadUserTemplate(int row, const std::string& name)
    {
        const std::string loaded = "Load preset " + name + ":OK";
        const std::size_t before = Logged(loaded);
        if (!RepeatUntil([&] { return windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(row)); },
                         [&] { return Logged(loaded) > before; }))
            return testing::AssertionFailure() << name << " was not loaded\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // Picks the memory's row and presses Store To; true once the store has begun.
    testing::AssertionResult StoreInto(int memory, const std::string& device)
    {
        const std::string begun = "| Store Memory #" + std::to_string(memory) + " in " + device + "\n";
        const std::size_t before = Logged(begun);
        if (!windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(memory)) ||
            !windowManager.ClickInWindow(pid, kStoreX, kStoreY) || !WaitFor([&] { return Logged(begun) > before; }))
            return testing::AssertionFailure() << "no store into memory " << memory << "\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // The template that a recall of the memory made (named after it, "Memory <memory> ..."), once
    // it is on disk; none when it does not come.
    juce::File Recalled(const std::string& device, const std::string& extension, int memory)
    {
        const juce::String pattern = "Memory " + juce::String(memory) + " *" + extension;
        juce::File made;
        WaitFor(
            [&]
            {
                const auto files = TemplatesOf(device).findChildFiles(juce::File::findFiles, false, pattern);
                made = files.isEmpty() ? juce::File() : files[0];
                return made.existsAsFile() && ReadFile(made).find("\n}") != std::string::npos;
            });
        return made;
    }

    // Sync with Ctrl+Y; true once the device is marked synchronised again after reading its settings.
    testing::AssertionResult Synchronise(const std::string& device)
    {
        const std::string mark = "| " + device + " synchronised.";
        if (!windowManager.ClickInWindow(pid, kQuietX, kQuietY) || !RunXdotool({"key", "ctrl+y"}))
            return testing::AssertionFailure() << "xdotool did not press the keys";
        if (!WaitFor([&] { return Logged(mark) >= 2; }))
            return testing::AssertionFailure() << "not synchronised\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // The device settings exported into `file`, through the page's Export button.
    testing::AssertionResult ExportSettings(const juce::File& file)
    {
        const std::string title = "^Export device settings$";
        if (!OpenSettingsChooser(windowManager, pid, kSettingsExportX, title) || !ChooseFile(title, file) ||
            !WaitFor([&] { return file.existsAsFile(); }))
            return testing::AssertionFailure() << "nothing exported to " << file.getFullPathName() << "\n"
                                               << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // "info" logs the MIDI messages sent and received too.
    std::string midiLevel = "notice";
    // Made before the program, which looks the window manager's atoms up as it starts.
    nrv::test::WindowManager windowManager;
    juce::File log;
    std::unique_ptr<Program> program;
    int pid = 0;
};
} // namespace device_library_program

using device_library_program::DeviceLibraryProgram;

// Each device switch loads the first template of the new device (its factory "Default"), and the
// window's title names it, not the template of the device left.
TEST_F(DeviceLibraryProgram, EverySwitchLoadsTheFirstTemplateAndTheTitleNamesIt)
{
    // The connected devices head the selector in the catalogue's order: the Kestrel 49 first.
    ASSERT_NO_FATAL_FAILURE(Start("switch.log", "TorranPad,Kestrel49"));
    ASSERT_EQ(Count(ReadFile(log), "Update device Kestrel 49\n"), 1u) << ReadFile(log);
    EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - Default"; })) << Title();

    ASSERT_TRUE(MakeNewTemplate());
    ASSERT_TRUE(Switch("Down", "Torran Pad"));
    EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - Default"; })) << Title() << "\n" << ReadFile(log);

    ASSERT_TRUE(MakeNewTemplate());
    ASSERT_TRUE(Switch("Up", "Kestrel 49"));
    EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - Default"; })) << Title() << "\n" << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// The Kestrel's dialect names no memory in what it sends: only its working memory is listed. A
// click where a first numbered memory would be, then Store To, stores the working memory.
TEST_F(DeviceLibraryProgram, TheKestrelListsOnlyTheWorkingMemoryItCanAddress)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("memories.log", "Kestrel49"));
    ASSERT_TRUE(TakesInput());

    const auto stores = [&] { return Count(ReadFile(log), "| Store Memory #"); };
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(1)));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStoreX, kStoreY));
    ASSERT_TRUE(WaitFor([&] { return stores() == 1; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "| Store Memory #0 in Kestrel 49\n"), 1u) << text;
}

// The device settings exported under a bare name get the extension the import lists, and come
// back whole: a value changed after the export shows, and is written, as it was once imported.
TEST_F(DeviceLibraryProgram, DeviceSettingsExportedUnderABareNameComeBackThroughTheImport)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("settings.log", "Kestrel49"));
    const unsigned long window = windowManager.FindWindow(pid);
    const juce::File folder = nrv::test::DataRoot().getChildFile("Velmora/Norvane/Templates/Kestrel 49");
    const juce::File exported = folder.getChildFile("ks.kst_ds");
    // The settings as the page shows them, the pointer away from every box.
    const auto shown = [&]
    {
        RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kSettingsEmptyX),
                    std::to_string(kSettingsEmptyY), "sleep", "0.5"});
        std::vector<juce::Image> values;
        for (const juce::Rectangle<int>& area : kSettingValues)
            values.push_back(windowManager.CaptureWindow(pid, area));
        return values;
    };
    const auto same = [](const std::vector<juce::Image>& a, const std::vector<juce::Image>& b)
    { return std::equal(a.begin(), a.end(), b.begin(), b.end(), &SameImages); };

    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsExportX, "^Export device settings$")) << ReadFile(log);
    ASSERT_TRUE(ChooseFile("^Export device settings$", folder.getChildFile("ks")));
    ASSERT_TRUE(WaitFor([&] { return exported.existsAsFile(); }))
        << folder.getFullPathName() << " holds " << folder.findChildFiles(juce::File::findFiles, false).size()
        << " files, not " << exported.getFileName();
    EXPECT_FALSE(folder.getChildFile("ks").exists());
    const std::string onDisk = ReadFile(exported);
    const std::vector<juce::Image> before = shown();

    // Velocity Curve from Medium to Hard.
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kVelocityCurveX, kVelocityCurveY));
    ASSERT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) > 1; }));
    ASSERT_TRUE(RunXdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) == 1; }));
    ASSERT_FALSE(same(shown(), before));

    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsImportX, "^Import device settings$"));
    ASSERT_TRUE(ChooseFile("^Import device settings$", exported));
    EXPECT_TRUE(WaitFor([&] { return same(shown(), before); }));

    // Written again, the settings are what the first export wrote.
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsExportX, "^Export device settings$"));
    ASSERT_TRUE(ChooseFile("^Export device settings$", folder.getChildFile("back")));
    ASSERT_TRUE(WaitFor([&] { return folder.getChildFile("back.kst_ds").existsAsFile(); }));
    EXPECT_EQ(ReadFile(folder.getChildFile("back.kst_ds")), onDisk);
    EXPECT_EQ(program->Interrupt(), 0);
}

// A name the template tree cannot take leaves the template as it was and says why, naming the
// template, in a box that fits the screen with the whole of its text.
TEST_F(DeviceLibraryProgram, ARenameThatCannotBeDoneSaysWhyInABoxThatFitsTheScreen)
{
    using namespace device_library_program;
    const juce::File folder = nrv::test::DataRoot().getChildFile("Velmora/Norvane/Templates/Kestrel 49");
    const juce::File factory = juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst");
    ASSERT_TRUE(folder.createDirectory());
    for (const char* name : {"Alpha.kst", "Alpha_1.kst"})
        ASSERT_TRUE(factory.copyFileTo(folder.getChildFile(name)));
    ASSERT_NO_FATAL_FAILURE(Start("rename.log", "Kestrel49"));
    const unsigned long window = windowManager.FindWindow(pid);
    const juce::Rectangle<int> screen(0, 0, 1600, 1200);

    // The row's name editor, white, is open.
    const auto editing = [&]
    {
        const juce::Image pixel = windowManager.CaptureWindow(pid, {kTemplateRowX, kSecondUserTemplateY, 1, 1});
        return pixel.isValid() && pixel.getPixelAt(0, 0) == juce::Colours::white;
    };
    // A double-click on the row of Alpha_1 opens it; one before the window takes input is lost.
    const auto open = [&]
    {
        return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kTemplateRowX),
                           std::to_string(kSecondUserTemplateY), "sleep", "0.2", "click", "--repeat", "2", "--delay",
                           "80", "1"});
    };
    for (const std::string& name :
         {std::string("a/b"), std::string("../x"), std::string("Alpha"), std::string(300, 'L')})
    {
        SCOPED_TRACE(name.substr(0, 10));
        ASSERT_TRUE(RepeatUntil(open, editing));
        ASSERT_TRUE(RunXdotool({"type", "--delay", "5", name}) && RunXdotool({"key", "Return"}));
        ASSERT_TRUE(WaitFor([&] { return HasFocus("^Error$"); })) << ReadFile(log);
        const ShownWindow box = ShownWindowTitled(pid, "Error");
        EXPECT_TRUE(screen.contains(box.area)) << box.area.toString();
        // The box once drawn. Its text keeps clear of its sides: none is cut off.
        juce::Image shot;
        EXPECT_TRUE(CaptureDrawnBox(box, shot));
        SaveShot(shot, juce::String("rename-") + juce::String(name.substr(0, 5)).replaceCharacters("./", "__"));
        int marked = 0;
        for (int y = 40; y < shot.getHeight() - 60; ++y)
            for (int x : {12, 13, 14, shot.getWidth() - 15, shot.getWidth() - 14, shot.getWidth() - 13})
                marked += shot.getPixelAt(x, y) != shot.getPixelAt(3, y) ? 1 : 0;
        EXPECT_EQ(marked, 0) << box.area.toString();
        ASSERT_TRUE(PressInBox("^Error$", "Return"));
        ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(pid, "Error").id == 0; }));
        EXPECT_TRUE(folder.getChildFile("Alpha_1.kst").existsAsFile());
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 2);
    }
    EXPECT_EQ(program->Interrupt(), 0);
}

// The Stepra's memories, each stored from a template of the user's with its own melody length and
// recalled into a new template: each memory gives back the length stored into it.
TEST_F(DeviceLibraryProgram, EachStepraMemoryGivesBackTheTemplateStoredIntoIt)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Stepra 16", ".stp", "Eight", {{"1_6", "8"}}));
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Stepra 16", ".stp", "Twelve", {{"1_6", "12"}}));
    ASSERT_NO_FATAL_FAILURE(Start("stepra.log", "Stepra"));

    ASSERT_TRUE(LoadUserTemplate(0, "Eight"));
    ASSERT_TRUE(StoreInto(1, "Stepra 16"));
    ASSERT_TRUE(LoadUserTemplate(1, "Twelve"));
    ASSERT_TRUE(StoreInto(2, "Stepra 16"));
    // Loaded once the store is over.
    ASSERT_TRUE(LoadUserTemplate(0, "Eight"));
    for (const auto& [memory, length] : {std::pair<int, std::string>{1, "8"}, {2, "12"}})
    {
        SCOPED_TRACE(memory);
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(memory)) &&
                    windowManager.ClickInWindow(pid, kRecallX, kStoreY));
        EXPECT_EQ(ValueIn(Recalled("Stepra 16", ".stp", memory), "1_6"), length) << ReadFile(log);
    }
}

// The Kestrel 49's settings file imported on the synchronised Stepra 16, whose Clock Source has the
// key of the Kestrel's Velocity Curve: a box says the file holds another device's settings, nothing
// is sent, and the settings exported then are those exported before.
TEST_F(DeviceLibraryProgram, AKestrelSettingsFileChangesNothingOnTheStepra)
{
    using namespace device_library_program;
    midiLevel = "info";
    ASSERT_NO_FATAL_FAILURE(Start("other-settings.log", "Stepra"));
    ASSERT_TRUE(Synchronise("Stepra 16"));
    const juce::File folder = TemplatesOf("Stepra 16");
    const juce::File before = folder.getChildFile("before.stp_ds");
    ASSERT_TRUE(ExportSettings(before));

    // As the Kestrel exports its defaults: MIDI Channel 1, Velocity Curve Medium, Transpose 0.
    const juce::File file = folder.getChildFile("k1.kst_ds");
    nrv::test::WriteFile(file, "0_30\n0\n1_30\n1\n2_30\n24\n");
    const std::string title = "^Import device settings$";
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsImportX, title)) << ReadFile(log);
    const std::size_t start = ReadFile(log).size();
    ASSERT_TRUE(ChooseFile(title, file));
    EXPECT_TRUE(WaitFor([] { return Shows("^Error$"); })) << ReadFile(log);
    EXPECT_EQ(LastBoxText(ReadFile(log), "Error"),
              file.getFullPathName().toStdString() +
                  " holds another device's settings, not the Stepra 16's. Nothing was changed.");
    EXPECT_TRUE(PressInBox("^Error$", "Return"));
    EXPECT_EQ(ReadFile(log).find("| [Out] f0 00 3a 5c 7f 31 02 00 1e ", start), std::string::npos) << ReadFile(log);

    const juce::File after = folder.getChildFile("after.stp_ds");
    ASSERT_TRUE(ExportSettings(after));
    EXPECT_EQ(ReadFile(after), ReadFile(before));
    EXPECT_EQ(program->Interrupt(), 0);
}

// A Kestrel template imported into the Stepra's list is refused, naming the Kestrel: copied in, it
// would never open. No file comes into the Stepra's folder.
TEST_F(DeviceLibraryProgram, AKestrelTemplateIsRefusedAtTheSteprasImportNamingTheKestrel)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("other-template.log", "Stepra"));
    const juce::File folder = TemplatesOf("Stepra 16");
    const juce::File source = nrv::test::DataRoot().getChildFile("elsewhere/kbad.kst");
    ASSERT_TRUE(source.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst").copyFileTo(source));
    const auto files = [&]
    {
        juce::StringArray names;
        for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false))
            names.add(file.getFileName());
        names.sort(false);
        return names.joinIntoString("\n").toStdString();
    };
    const std::string kept = files();

    const std::string title = "^Import Patterns$";
    ASSERT_TRUE(RepeatUntil([&]
                            { return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+i"}); },
                            [&] { return Shows(title); }));
    ASSERT_TRUE(ChooseFile(title, source));
    EXPECT_TRUE(WaitFor([] { return Shows("^Error$"); })) << ReadFile(log);
    EXPECT_EQ(LastBoxText(ReadFile(log), "Error"), "Could not import: | " + source.getFullPathName().toStdString() +
                                                       ": a template for the Kestrel 49, not the Stepra 16");
    EXPECT_TRUE(PressInBox("^Error$", "Return"));
    EXPECT_EQ(files(), kept);
    EXPECT_FALSE(folder.getChildFile("kbad.stp").exists());
    EXPECT_EQ(program->Interrupt(), 0);
}

// An empty file and 3,000 random bytes under the Stepra's template extension, imported through the
// chooser and dropped on the template tree from a file manager: each is refused in a box naming the
// file and why, and nothing comes into the Stepra's folder.
TEST_F(DeviceLibraryProgram, AFileThatIsNoTemplateIsRefusedAtTheImportAndTheDropNamingWhy)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("no-template.log", "Stepra"));
    const juce::File folder = TemplatesOf("Stepra 16");
    const auto files = [&]
    {
        juce::StringArray names;
        for (const juce::File& file : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(file.getFileName());
        names.sort(false);
        return names.joinIntoString("\n").toStdString();
    };
    const std::string kept = files();
    const unsigned long window = windowManager.FindWindow(pid);
    const std::string chooser = "^Import Patterns$";
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.stp", "", "an empty file, not a template"},
        {"noise.stp", nrv::test::RandomBytes(3000, 156), "not a template: it holds bytes that are not text"},
    };
    for (const auto& entry : cases)
    {
        const juce::File source = nrv::test::DataRoot().getChildFile("elsewhere").getChildFile(entry.name);
        nrv::test::WriteFile(source, entry.bytes);
        const std::string refusal = "Could not import: | " + source.getFullPathName().toStdString() + ": " + entry.why;
        const auto import = [&]
        {
            return RepeatUntil([&] { return windowManager.ClickInWindow(pid, kQuietX, kQuietY) &&
                                            RunXdotool({"key", "ctrl+i"}); },
                               [&] { return Shows(chooser); }) &&
                   ChooseFile(chooser, source);
        };
        EXPECT_EQ(BoxText("Error", import), refusal) << entry.name;
        EXPECT_EQ(files(), kept);
        const auto drop = [&]
        { return DropUrisWithXdnd(window, kTemplateRowX, UserTemplateRowY(-2), "file://" + source.getFullPathName().toStdString() + "\r\n"); };
        EXPECT_EQ(BoxText("Error", drop), refusal) << entry.name;
        EXPECT_EQ(files(), kept);
    }
    EXPECT_EQ(program->Interrupt(), 0);
}

// An empty settings file and 3,000 random bytes under the Stepra's settings extension, imported on
// the DEVICE SETTINGS page: each is refused in a box naming the file and why, and the settings
// exported then are those exported before.
TEST_F(DeviceLibraryProgram, ASettingsFileThatHoldsNoSettingsIsRefusedNamingWhy)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("no-settings.log", "Stepra"));
    const juce::File folder = TemplatesOf("Stepra 16");
    const juce::File before = folder.getChildFile("before.stp_ds");
    ASSERT_TRUE(ExportSettings(before));
    const struct
    {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.stp_ds", "", " holds no device settings"},
        {"noise.stp_ds", nrv::test::RandomBytes(3000, 156),
         " is not a device settings file: it holds bytes that are not text"},
    };
    const std::string title = "^Import device settings$";
    for (const auto& entry : cases)
    {
        const juce::File file = folder.getChildFile(entry.name);
        nrv::test::WriteFile(file, entry.bytes);
        const auto import = [&]
        { return OpenSettingsChooser(windowManager, pid, kSettingsImportX, title) && ChooseFile(title, file); };
        EXPECT_EQ(BoxText("Error", import),
                  file.getFullPathName().toStdString() + entry.why + ". Nothing was changed.");
    }
    const juce::File after = folder.getChildFile("after.stp_ds");
    ASSERT_TRUE(ExportSettings(after));
    EXPECT_EQ(ReadFile(after), ReadFile(before));
    EXPECT_EQ(program->Interrupt(), 0);
}

// A Stepra settings file with lines that cannot be read as written, imported while synchronised: a
// Tempo Fine that is no whole number, a key with sub-items, and the template's melody length. One
// box names each of them; the Clock Source line is taken and sent; the template stays as it was,
// unmarked; the settings exported then hold the Clock Source and the Tempo Fine the device had.
TEST_F(DeviceLibraryProgram, StepraSettingsLinesNotReadAsWrittenAreNamedAndTheRestIsSent)
{
    using namespace device_library_program;
    midiLevel = "info";
    ASSERT_NO_FATAL_FAILURE(Start("unread-settings.log", "Stepra"));
    ASSERT_TRUE(Synchronise("Stepra 16"));
    const juce::File folder = TemplatesOf("Stepra 16");
    const juce::File before = folder.getChildFile("before.stp_ds");
    ASSERT_TRUE(ExportSettings(before));
    const std::string shown = Title();

    const juce::File file = folder.getChildFile("s.stp_ds");
    nrv::test::WriteFile(file, "1_30\n1\n3_30\n45zz\n123_45_1_2\n5\n1_6\n12\n");
    const std::string title = "^Import device settings$";
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsImportX, title)) << ReadFile(log);
    const std::size_t start = ReadFile(log).size();
    ASSERT_TRUE(ChooseFile(title, file));
    const std::string box = "^Device settings not all read$";
    EXPECT_TRUE(WaitFor([&] { return Shows(box); })) << ReadFile(log);
    EXPECT_NE(LastBoxText(ReadFile(log), "Device settings not all read")
                  .find(" | Not read: |   3_30: 45zz |   123_45_1_2: 5 |   1_6: 12"),
              std::string::npos)
        << ReadFile(log);
    EXPECT_TRUE(PressInBox(box, "Return"));
    // The log thread writes the file every 200 ms: the line is waited for, not read at once.
    const auto sent = [&] { return ReadFile(log).substr(std::min(start, ReadFile(log).size())); };
    EXPECT_TRUE(WaitFor([&] { return sent().find("| [Out] f0 00 3a 5c 7f 31 02 00 1e 01 01 f7") != std::string::npos; }))
        << sent();
    EXPECT_EQ(Title(), shown);

    // The import's values leave in one batch: the Tempo Fine would have gone with the Clock Source.
    EXPECT_EQ(sent().find("| [Out] f0 00 3a 5c 7f 31 02 00 1e 03 "), std::string::npos) << sent();

    const juce::File after = folder.getChildFile("after.stp_ds");
    ASSERT_TRUE(ExportSettings(after));
    std::string expected = ReadFile(before);
    const std::size_t clock = expected.find("1_30\n0\n");
    ASSERT_NE(clock, std::string::npos) << expected;
    expected.replace(clock, 7, "1_30\n1\n");
    EXPECT_EQ(ReadFile(after), expected);
    EXPECT_EQ(program->Interrupt(), 0);
}

// A recall of a Stepra memory into a new template, and Sync, leave the title on the template the
// user had, unmarked (and so Save off), until the new template is made: the memory's values are
// not the template's on show. The memories hold another template than the one on show.
TEST_F(DeviceLibraryProgram, ARecallOrSyncNeverMarksTheTemplateOnShowModified)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Stepra 16", ".stp", "Eight", {{"1_6", "8"}}));
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Stepra 16", ".stp", "Twelve", {{"1_6", "12"}}));
    ASSERT_NO_FATAL_FAILURE(Start("recall-title.log", "Stepra"));
    ASSERT_TRUE(LoadUserTemplate(0, "Eight"));
    ASSERT_TRUE(StoreInto(0, "Stepra 16"));
    ASSERT_TRUE(LoadUserTemplate(1, "Twelve"));
    ASSERT_TRUE(StoreInto(1, "Stepra 16"));

    const auto recall = [&]
    {
        return windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(1)) &&
               windowManager.ClickInWindow(pid, kRecallX, kStoreY);
    };
    const auto sync = [&] {
        return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+y"});
    };
    struct Case
    {
        const char* what;
        std::function<bool()> gesture;
        int memory;
    };
    for (const Case& c : {Case{"recall", recall, 1}, Case{"sync", sync, 0}})
    {
        SCOPED_TRACE(c.what);
        // Loaded once the store or the recall before is over.
        ASSERT_TRUE(LoadUserTemplate(0, "Eight"));
        ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - Eight"; })) << Title();
        const std::string begun = "| Recall Memory #" + std::to_string(c.memory) + " in Stepra 16\n";
        const std::size_t before = Logged(begun);
        ASSERT_TRUE(c.gesture());
        const std::string made = "Norvane - Memory " + std::to_string(c.memory) + " ";
        std::set<std::string> titles;
        EXPECT_TRUE(WaitFor(
            [&]
            {
                titles.insert(Title());
                return Logged(begun) > before && Title().rfind(made, 0) == 0;
            }))
            << ReadFile(log);
        for (const std::string& title : titles)
            EXPECT_TRUE(title == "Norvane - Eight" || (title.rfind(made, 0) == 0 && title.back() != '*')) << title;
    }
}

// The Torran Pad's Root Note and Sensitivity, kept by the template, are read by Sync: a template
// stored into the working memory comes back whole in the template Sync makes.
TEST_F(DeviceLibraryProgram, SyncReadsTheTorranPadsRootNoteAndSensitivity)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Torran Pad", ".trnpad", "Other", {}));
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Torran Pad", ".trnpad", "Rooted", {{"1_41", "60"}, {"7_41", "9"}}));
    ASSERT_NO_FATAL_FAILURE(Start("sync.log", "TorranPad"));

    ASSERT_TRUE(LoadUserTemplate(1, "Rooted"));
    ASSERT_TRUE(StoreInto(0, "Torran Pad"));
    // The other template, loaded once the store is over; then Ctrl+Y: Sync recalls the working
    // memory into a new template.
    ASSERT_TRUE(LoadUserTemplate(0, "Other"));
    const std::string recall = "| Recall Memory #0 in Torran Pad\n";
    const std::size_t recallsBefore = Logged(recall);
    const auto sync = [&]
    { return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+y"}); };
    ASSERT_TRUE(RepeatUntil(sync, [&] { return Logged(recall) > recallsBefore; })) << ReadFile(log);
    const juce::File made = Recalled("Torran Pad", ".trnpad", 0);
    EXPECT_EQ(ValueIn(made, "1_41"), "60") << ReadFile(log);
    EXPECT_EQ(ValueIn(made, "7_41"), "9") << ReadFile(log);
}

namespace device_library_program
{
// The Brask 8 in the window's first layout: the rows of its user kits below the factory one (Kept,
// Missing, then Missing_1 once saved, then Range), pad 2 on the picture, the Pads tab, and there
// the value box below the Hold Time knob.
constexpr int kKeptRowY = UserTemplateRowY(0);
constexpr int kMissingRowY = UserTemplateRowY(1);
constexpr int kRangeRowY = UserTemplateRowY(3);
constexpr int kPad2X = 447;
constexpr int kPad2Y = 145;
constexpr int kPadsTabX = 273;
constexpr int kHoldTimeX = 733;
constexpr int kHoldTimeY = 197;

const std::string kCorrected = "^Template lines corrected$";

juce::File BraskTemplates()
{
    return nrv::test::DataRoot().getChildFile("Velmora/Norvane/Templates/Brask 8");
}

// The factory kit's text with the line of `key` replaced by `line` (none: left out).
std::string FactoryKitWith(const std::string& key, const std::string& line)
{
    std::string text = ReadFile(juce::File(NRV_RESOURCES_DIR "/templates/Brask 8/Default.brk"));
    const std::string old = "\t\"" + key + "\": ";
    const std::size_t at = text.find(old);
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos)
        text.replace(at, text.find('\n', at) + 1 - at, line.empty() ? "" : "\t" + line + ",\n");
    return text;
}
} // namespace device_library_program

// Brask 8 kits whose lines cannot all be taken as written: the kit opened gives every value, a key
// it does not hold its field's default (not the value of the kit opened before it) and a value
// outside its field's range the nearest one inside; a box names the lines. The knob shows what the
// kit gives, Save As writes it, and the kit's own file stays as it was until it is saved.
TEST_F(DeviceLibraryProgram, AKitsMissingAndOutOfRangeLinesAreNamedAndReadAsTheFieldAllows)
{
    using namespace device_library_program;
    const juce::File folder = BraskTemplates();
    const std::string kept = FactoryKitWith("2_6", "\"2_6\": 700");
    const std::string missing = FactoryKitWith("2_6", "");
    std::string outOfRange = FactoryKitWith("2_6", "\"2_6\": 5000");
    const std::string channel = "\t\"1_2\": 9,";
    outOfRange.replace(outOfRange.find(channel), channel.size(), "\t\"1_2\": 99,");
    nrv::test::WriteFile(folder.getChildFile("Kept.brk"), kept);
    nrv::test::WriteFile(folder.getChildFile("Missing.brk"), missing);
    nrv::test::WriteFile(folder.getChildFile("Range.brk"), outOfRange);
    ASSERT_NO_FATAL_FAILURE(Start("corrected.log", "Brask8"));

    const auto holdTime = [&] { return ReadValueBox(windowManager, pid, kHoldTimeX, kHoldTimeY); };
    // Opens the kit of the row, which the window's title then names.
    const auto open = [&](int rowY, const std::string& title)
    {
        const std::size_t loads = Count(ReadFile(log), "Load preset ");
        if (!windowManager.ClickInWindow(pid, kUserTemplateRowX, rowY) ||
            !WaitFor([&] { return Count(ReadFile(log), "Load preset ") > loads && Title().rfind(title, 0) == 0; }))
            return testing::AssertionFailure() << "not opened: " << Title() << "\n" << ReadFile(log);
        return testing::AssertionSuccess();
    };
    const auto closeBox = [&]
    {
        if (!WaitFor([] { return Shows(kCorrected); }))
            return testing::AssertionFailure() << "no box\n" << ReadFile(log);
        if (!PressInBox(kCorrected, "Return") || !WaitFor([] { return !Shows(kCorrected); }))
            return testing::AssertionFailure() << "the box did not close";
        return testing::AssertionSuccess();
    };
    // Save As, with Ctrl+Shift+S; its name editor keeps the name it offers.
    const auto saveAs = [&](const juce::String& name)
    {
        const std::size_t editors = NameEditors();
        if (!windowManager.ClickInWindow(pid, kQuietX, kQuietY) || !RunXdotool({"key", "ctrl+shift+s"}) ||
            !WaitFor([&] { return NameEditors() > editors; }) || !RunXdotool({"key", "Return"}) ||
            !WaitFor([&] { return Title() == "Norvane - " + name.toStdString(); }))
            return testing::AssertionFailure() << "not saved as " << name << ": " << Title() << "\n" << ReadFile(log);
        return testing::AssertionSuccess();
    };

    ASSERT_TRUE(TakesInput());
    // Pad 2's fields on the Pads tab, at the factory kit's 0.
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPad2X, kPad2Y) && RunXdotool({"sleep", "0.5"}) &&
                windowManager.ClickInWindow(pid, kPadsTabX, kTabY) && RunXdotool({"sleep", "0.5"}));
    ASSERT_EQ(holdTime(), "0");

    // A kit without a Hold Time line, opened after one at 700: the factory's 0.
    ASSERT_TRUE(open(kKeptRowY, "Norvane - Kept"));
    EXPECT_FALSE(Shows(kCorrected));
    EXPECT_EQ(holdTime(), "700");
    ASSERT_TRUE(open(kMissingRowY, "Norvane - Missing"));
    EXPECT_TRUE(closeBox());
    // Not what the file holds until it is saved.
    EXPECT_EQ(Title(), "Norvane - Missing*");
    EXPECT_NE(ReadFile(log).find("Missing, set to the default:\\n  \"2_6\" (Hold Time): 0"), std::string::npos)
        << ReadFile(log);
    EXPECT_EQ(holdTime(), "0");
    EXPECT_EQ(ReadFile(folder.getChildFile("Missing.brk")), missing);
    ASSERT_TRUE(saveAs("Missing_1"));
    EXPECT_NE(ReadFile(folder.getChildFile("Missing_1.brk")).find("\t\"2_6\": 0,\n"), std::string::npos);

    // Channel 99 of 0 to 15 and Hold Time 5000 of 0 to 1000: 15 and 1000, shown, saved and sent.
    ASSERT_TRUE(open(kRangeRowY, "Norvane - Range"));
    EXPECT_TRUE(closeBox());
    // Not what the file holds until it is saved.
    EXPECT_EQ(Title(), "Norvane - Range*");
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("Out of range, brought into range:\\n  \"1_2\" (Channel): 99, now 15\\n"
                        "  \"2_6\" (Hold Time): 5000, now 1000"),
              std::string::npos)
        << text;
    EXPECT_EQ(holdTime(), "1000");
    EXPECT_EQ(ReadFile(folder.getChildFile("Range.brk")), outOfRange);
    ASSERT_TRUE(saveAs("Range_1"));
    const std::string saved = ReadFile(folder.getChildFile("Range_1.brk"));
    EXPECT_NE(saved.find("\t\"1_2\": 15,\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\t\"2_6\": 1000,\n"), std::string::npos) << saved;

    // Stored to the device's working memory, every value fits its place in the kit sent.
    const auto stores = [&] { return Count(ReadFile(log), "| Store Memory #"); };
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(0)));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStoreX, kStoreY));
    ASSERT_TRUE(WaitFor([&] { return stores() == 1; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
    EXPECT_EQ(ReadFile(log).find("does not fit"), std::string::npos) << ReadFile(log);
}

namespace device_library_program
{
const std::string kUnsaved = "^Unsaved Modifications$";
const std::string kOffer = "^Updates available$";

// Every file below `folder` (its path from there) with what it holds.
std::map<std::string, std::string> FilesBelow(const juce::File& folder)
{
    std::map<std::string, std::string> files;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, true))
        files[file.getRelativePathFrom(folder).toStdString()] = ReadFile(file);
    return files;
}

// The program's update, 9.0.0.0, published by the local service, which holds its answer back until
// the test lets it go; an external updater in the program's resources that, once started, copies
// the Brask 8's "New Template" as it then is to `Seen()`, and ends.
class ProgramUpdate : public DeviceLibraryProgram
{
protected:
    static constexpr const char* kSoftPath = "/api/resources/soft/nrvu/linux/latest";

    void SetUp() override
    {
        DeviceLibraryProgram::SetUp();
        nrv::test::HttpRoute held{200, nrv::test::ResourceReply({"nrvu", "soft", "linux", "9.0.0.0",
                                                                 server.Url("/files/setup.exe"), "", "5"})};
        held.pauseAfter = 0;
        held.pauseMs = 120000;
        server.SetRoute(kSoftPath, held);
        const juce::File updater = ResourcesDir().getChildFile("updater.exe");
        nrv::test::WriteFile(updater, "#!/bin/sh\ncat '" + NewTemplate().getFullPathName().toStdString() + "' > '" +
                                          Seen().getFullPathName().toStdString() + "'\n");
        ASSERT_TRUE(updater.setExecutePermission(true));
    }

    static juce::File NewTemplate() { return TemplatesOf("Brask 8").getChildFile("New Template.brk"); }

    // A new template made, and pad 2's Hold Time typed as 470 into its box: "New Template*".
    void EditANewTemplate()
    {
        ASSERT_TRUE(MakeNewTemplate());
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kPad2X, kPad2Y) && RunXdotool({"sleep", "0.5"}) &&
                    windowManager.ClickInWindow(pid, kPadsTabX, kTabY) && RunXdotool({"sleep", "0.5"}));
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kHoldTimeX, kHoldTimeY) &&
                    RunXdotool({"sleep", "0.3", "type", "470"}) && RunXdotool({"key", "Return"}));
        ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - New Template*"; })) << Title();
    }
    static juce::File Seen() { return nrv::test::DataRoot().getChildFile("seen-by-the-updater.brk"); }

    // The Brask 8's new template with pad 2's Hold Time typed as 470 into its box (title "New
    // Template*") while the service still holds its answer; then the answer comes, and "Ok" takes
    // the offer.
    void TakeTheOfferOverAnEdit(const juce::String& logName)
    {
        ASSERT_NO_FATAL_FAILURE(Start(logName, "Brask8", server.HostAndPort()));
        ASSERT_TRUE(WaitFor([&] { return !server.Requests().empty(); }));
        ASSERT_NO_FATAL_FAILURE(EditANewTemplate());
        server.EndPauses();
        // No offer when the service exchange's 15 s ran out before the edit was made.
        const std::string none = "no update available";
        ASSERT_TRUE(WaitFor([&] { return Shows(kOffer) || Count(ReadFile(log), none) > 0; }));
        ASSERT_TRUE(Shows(kOffer)) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kOffer, "Return"));
        ASSERT_TRUE(WaitFor([&] { return Shows(kUnsaved) || Seen().exists(); })) << ReadFile(log);
        ASSERT_FALSE(Seen().exists()) << "the updater was started without a question, the template then holding:\n"
                                      << ReadFile(Seen());
    }

    nrv::test::LocalHttpServer server;
};
} // namespace device_library_program

using device_library_program::ProgramUpdate;

// The program's update taken while the template has unsaved edits: the hand-over asks what a quit
// asks. Cancel keeps the program with its edits and starts no updater; the edits are still asked
// about when the program is closed later, and saved then.
TEST_F(ProgramUpdate, CancelAtTheQuestionKeepsTheEditsAndStartsNoUpdater)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(TakeTheOfferOverAnEdit("update-cancel.log"));
    ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
    ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
    EXPECT_EQ(Title(), "Norvane - New Template*");

    ASSERT_TRUE(windowManager.AskWindowToClose(pid));
    ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
    ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_FALSE(Seen().exists());
    EXPECT_EQ(ValueIn(NewTemplate(), "2_6"), "470") << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("Auto Update started..."), std::string::npos) << ReadFile(log);
}

// Save at the hand-over's question writes the edits, and only then is the updater started in the
// program's place.
TEST_F(ProgramUpdate, SaveAtTheQuestionWritesTheEditsBeforeTheUpdaterStarts)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(TakeTheOfferOverAnEdit("update-save.log"));
    ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
    // The updater ends as it has copied the template.
    EXPECT_EQ(program->Wait(), 0);
    ASSERT_TRUE(Seen().existsAsFile());
    EXPECT_EQ(ValueIn(Seen(), "2_6"), "470");
    EXPECT_EQ(ReadFile(Seen()), ReadFile(NewTemplate()));
}

// The question answered without saving, and then the step it was asked for fails: a damaged
// template picked, New with the templates folder read-only, the program's update without its
// updater. The edits are as before the question: shown, the title marked, Save writes them, and a
// termination asks about them first.
TEST_F(ProgramUpdate, EditsLetGoForAStepThatFailsStayToBeSavedAndAreAskedAbout)
{
    using namespace device_library_program;
    ASSERT_TRUE(ResourcesDir().getChildFile("updater.exe").deleteFile());
    const juce::File folder = TemplatesOf("Brask 8");
    const std::string holdTime = "0";
    ASSERT_EQ(ValueIn(juce::File(NRV_RESOURCES_DIR "/templates/Brask 8/Default.brk"), "2_6"), holdTime);
    struct Case
    {
        const char* what;
        std::vector<std::string> launcher;
        bool service;
        // Done once the edit is made: takes the program as far as the question.
        std::function<bool()> ask;
        const char* failure;
    };
    const Case cases[] = {
        {"a damaged template", {}, false,
         [&]
         {
             // Broken's row comes before New Template's.
             return RepeatUntil(
                 [&] { return windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(0)); },
                 [] { return Shows(kUnsaved); });
         },
         "^Error loading template$"},
        {"New with the templates folder read-only", UnderFileModes(), false,
         [&]
         {
             std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0555));
             return RefusesNewFiles(folder) && windowManager.ClickInWindow(pid, kQuietX, kQuietY) &&
                    RunXdotool({"key", "ctrl+n"}) && WaitFor([] { return Shows(kUnsaved); });
         },
         "^Error$"},
        {"the program's update without its updater", {}, true,
         [&]
         {
             if (!WaitFor([&] { return !server.Requests().empty(); }))
                 return false;
             server.EndPauses();
             if (!WaitFor([] { return Shows(kOffer); }) || !PressInBox(kOffer, "Return") ||
                 !WaitFor([] { return Shows(kUnsaved); }))
                 return false;
             // A termination while the question is open: held, and asked once the update fails.
             program->Signal(SIGTERM);
             return WaitFor([&] { return Logged("Quit requested.") == 1; });
         },
         "^AutoUpdate Failed$"},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(folder.deleteRecursively());
        const std::string kit = FactoryKitWith("2_6", "\"2_6\": 0");
        nrv::test::WriteFile(folder.getChildFile("Broken.brk"), kit.substr(0, kit.size() - 3));
        ASSERT_NO_FATAL_FAILURE(Start("let-go-" + juce::String(++round) + ".log", "Brask8",
                                      c.service ? server.HostAndPort() : std::string(), c.launcher));
        ASSERT_NO_FATAL_FAILURE(EditANewTemplate());
        ASSERT_TRUE(c.ask()) << ReadFile(log);
        // The second button, past Save: without saving.
        ASSERT_TRUE(PressInBox(kUnsaved, "Tab") && RunXdotool({"key", "Return"}));
        ASSERT_TRUE(PressInBox(c.failure, "Return")) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return !Shows(c.failure); }));
        std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0755));
        if (c.service)
        {
            ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << "the held quit was not asked\n" << ReadFile(log);
            ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
            ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
        }

        EXPECT_EQ(Title(), "Norvane - New Template*");
        EXPECT_EQ(ReadValueBox(windowManager, pid, kHoldTimeX, kHoldTimeY), "470");
        EXPECT_EQ(ValueIn(NewTemplate(), "2_6"), holdTime);
        // A termination asks first; Cancel keeps the program and the edit.
        program->Signal(SIGTERM);
        ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
        ASSERT_TRUE(WaitFor([] { return !Shows(kUnsaved); }));
        EXPECT_EQ(Title(), "Norvane - New Template*");
        // Save is active: Ctrl+S writes the edit.
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+s"}));
        EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - New Template"; })) << Title();
        EXPECT_EQ(ValueIn(NewTemplate(), "2_6"), "470");
        EXPECT_EQ(program->Interrupt(), 0);
    }
    EXPECT_FALSE(Seen().exists());
}

// A quit while the offer is open (SIGTERM, or the window manager's close request to the main
// window) is no "Ok": the program ends without starting the updater.
TEST_F(ProgramUpdate, AQuitWhileTheOfferIsOpenStartsNoUpdater)
{
    using namespace device_library_program;
    for (const bool signal : {true, false})
    {
        SCOPED_TRACE(signal ? "SIGTERM" : "close request");
        ASSERT_NO_FATAL_FAILURE(
            Start(signal ? "offer-quit-signal.log" : "offer-quit-close.log", "Brask8", server.HostAndPort()));
        server.EndPauses();
        ASSERT_TRUE(WaitFor([] { return Shows(kOffer); })) << ReadFile(log);
        if (signal)
            program->Signal(SIGTERM);
        else
            ASSERT_TRUE(windowManager.AskWindowToClose(pid));
        EXPECT_EQ(program->Wait(), 0);
        const std::string text = ReadFile(log);
        EXPECT_FALSE(Seen().exists()) << text;
        EXPECT_EQ(text.find("Auto Update started..."), std::string::npos) << text;
        Seen().deleteFile();
    }
}

// Ctrl+S on an edited template, its file's sync held as a slow disk holds it, then SIGTERM: the quit
// waits for the save and says so, the file holds the edit whole with nothing left beside it, and
// the quit then taken closes the program with nothing lost.
TEST_F(ProgramUpdate, ASaveHeldBySlowDiskWhenSIGTERMComesIsWaitedFor)
{
    using namespace device_library_program;
    const juce::File gate = nrv::test::DataRoot().getChildFile("sync-gate");
    gate.deleteFile();
    ASSERT_NO_FATAL_FAILURE(Start("save-quit-signal.log", "Brask8", {}, {},
                                  {"NORVANE_TEST_SYNC_GATE=" + gate.getFullPathName().toStdString(),
                                   "NORVANE_TEST_SYNC_GATE_NAME=" + NewTemplate().getFileName().toStdString()}));
    ASSERT_NO_FATAL_FAILURE(EditANewTemplate());
    // From here each sync of the template's file waits for the test.
    ASSERT_EQ(::mkfifo(gate.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+s"}));
    const int held = OpenWhenWaitedAt(gate);
    ASSERT_GE(held, 0) << ReadFile(log);
    program->Signal(SIGTERM);
    const std::string waits =
        "SIGTERM not taken within 1500 ms: a template save runs, and Norvane ends only after it.";
    const bool waited = WaitFor([&] { return Count(ReadFile(log), waits) > 0; });
    gate.deleteFile();
    const bool released = LetPast(held);
    ASSERT_TRUE(waited) << ReadFile(log);
    ASSERT_TRUE(released);
    EXPECT_EQ(program->Wait(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(ValueIn(NewTemplate(), "2_6"), "470") << text;
    for (const auto& [name, content] : FilesBelow(TemplatesOf("Brask 8")))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    EXPECT_GT(Count(text, "A template save has ended: Norvane takes SIGTERM now."), 0u) << text;
    EXPECT_EQ(Count(text, "could not ask"), 0u) << text;
    EXPECT_GT(Count(text, "Norvane closed."), 0u) << text;
}

namespace device_library_program
{
// The File menu's rows, from the top of its window: New, then Save and Save As below a separator.
constexpr int kMenuX = 40;
constexpr int kNewRowY = 12;
constexpr int kSaveAsRowY = 12 + 22 + 8 + 22;
} // namespace device_library_program

// Beside the synthesizer's librarian, which takes the template library's place, the File menu's
// New and Save As, chosen from the menu or with their keys, write no template anywhere and show no
// box: alone in a fresh data folder, and after another device whose templates the list still held.
TEST_F(DeviceLibraryProgram, TheFileMenuBesideTheLibrarianWritesNoTemplate)
{
    using namespace device_library_program;
    const juce::File templates = nrv::test::DataRoot().getChildFile("Velmora/Norvane/Templates");
    const std::string failed = "^Template save failed.$";
    for (const bool afterBrask : {false, true})
    {
        SCOPED_TRACE(afterBrask ? "after the Brask 8" : "alone");
        ASSERT_NO_FATAL_FAILURE(Start(afterBrask ? "librarian-after.log" : "librarian-alone.log",
                                      afterBrask ? "Quandor,Brask8" : "Quandor"));
        if (afterBrask)
        {
            ASSERT_EQ(Count(ReadFile(log), "Update device Brask 8\n"), 1u) << ReadFile(log);
            ASSERT_TRUE(Switch("Down", "Quandor"));
        }
        ASSERT_TRUE(TakesInput());
        const std::map<std::string, std::string> before = FilesBelow(templates);
        const std::string title = Title();
        const std::size_t boxes = Count(ReadFile(log), "Box \"");

        for (const int rowY : {kSaveAsRowY, kNewRowY})
        {
            const auto openFileMenu = [&] { return windowManager.ClickInWindow(pid, 24, 12); };
            ASSERT_TRUE(RepeatUntil(openFileMenu, [&] { return !ShownMenus(pid).empty(); }));
            const ShownWindow menu = ShownMenus(pid).front();
            RunXdotool({"sleep", "0.5"});
            SaveShot(Capture(menu), afterBrask ? "file-menu-after-brask" : "file-menu-alone");
            ASSERT_TRUE(ClickWithXdotool(menu.id, kMenuX, rowY));
            // A row that takes no click leaves the menu open.
            RunXdotool({"sleep", "0.3", "key", "Escape"});
            ASSERT_TRUE(WaitFor([&] { return ShownMenus(pid).empty(); }));
        }
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kQuietX, kQuietY) &&
                    RunXdotool({"key", "ctrl+shift+s", "sleep", "0.3", "key", "ctrl+n"}));
        // Keys and clicks are taken in order: once a menu opens again, they have been handled.
        ASSERT_TRUE(TakesInput()) << ReadFile(log);
        EXPECT_FALSE(Shows(failed)) << ReadFile(log);
        // Every box the program raises is logged as it shows.
        EXPECT_EQ(Count(ReadFile(log), "Box \""), boxes) << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "Couldn't write file"), 0u) << ReadFile(log);
        EXPECT_EQ(Count(ReadFile(log), "[SaveAs]"), 0u) << ReadFile(log);
        EXPECT_EQ(FilesBelow(templates), before);
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(program->Interrupt(), 0);
    }
}

namespace device_library_program
{
// The user templates of a folder by file name, one a line, in name order.
std::string TemplateFiles(const juce::File& folder, const juce::String& pattern = "*.kst")
{
    juce::StringArray names;
    for (const juce::File& file : folder.findChildFiles(juce::File::findFiles, false, pattern))
        names.add(file.getFileName());
    names.sort(false);
    return (names.joinIntoString("\n") + "\n").toStdString();
}
} // namespace device_library_program

// A template name is taken without the blanks around it: a name of blanks only, or none, is
// refused in a box that says so, and a name that reads as another template's once its blanks are
// gone is raised as a taken one is, so that no two rows read the same.
TEST_F(DeviceLibraryProgram, ANameIsTrimmedAnEmptyOneIsRefusedAndNoTwoRowsReadTheSame)
{
    using namespace device_library_program;
    const juce::File folder = TemplatesOf("Kestrel 49");
    const juce::File factory = juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst");
    ASSERT_TRUE(folder.createDirectory());
    for (const char* name : {"Alpha.kst", "Beta.kst"})
        ASSERT_TRUE(factory.copyFileTo(folder.getChildFile(name)));
    ASSERT_NO_FATAL_FAILURE(Start("names.log", "Kestrel49"));
    // Loaded first: the load a click on another row posts rebuilds the tree, name editor and all.
    ASSERT_TRUE(LoadUserTemplate(1, "Beta"));
    for (const std::string& blank : {std::string("   "), std::string()})
    {
        SCOPED_TRACE("\"" + blank + "\"");
        const std::size_t boxes = Logged("Box \"Error\"");
        ASSERT_TRUE(Rename(1, blank));
        ASSERT_TRUE(WaitFor([&] { return HasFocus("^Error$"); })) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return Logged("Box \"Error\"") > boxes; }));
        EXPECT_NE(LastBoxText(ReadFile(log), "Error").find("Beta"), std::string::npos) << ReadFile(log);
        ASSERT_TRUE(PressInBox("^Error$", "Return"));
        ASSERT_TRUE(WaitFor([&] { return ShownWindowTitled(pid, "Error").id == 0; }));
        EXPECT_EQ(TemplateFiles(folder), "Alpha.kst\nBeta.kst\n");
    }

    // Beta as "  Gamma  ": Gamma. Alpha as "Gamma": raised to Gamma_1.
    ASSERT_TRUE(Rename(1, "  Gamma  "));
    ASSERT_TRUE(WaitFor([&] { return TemplateFiles(folder) != "Alpha.kst\nBeta.kst\n"; })) << ReadFile(log);
    EXPECT_EQ(TemplateFiles(folder), "Alpha.kst\nGamma.kst\n");
    ASSERT_TRUE(LoadUserTemplate(0, "Alpha"));
    ASSERT_TRUE(Rename(0, "Gamma"));
    ASSERT_TRUE(WaitFor([&] { return TemplateFiles(folder) != "Alpha.kst\nGamma.kst\n"; })) << ReadFile(log);
    EXPECT_EQ(TemplateFiles(folder), "Gamma.kst\nGamma_1.kst\n");
    EXPECT_EQ(program->Interrupt(), 0);
}

// A template kept from before with blanks around its name ("  Delta  ") still loads, and another
// template renamed "Delta" does not come to read the same: it is raised to Delta_1.
TEST_F(DeviceLibraryProgram, ANameWithBlanksAroundItFromBeforeKeepsOthersFromReadingTheSame)
{
    using namespace device_library_program;
    const juce::File folder = TemplatesOf("Kestrel 49");
    const juce::File factory = juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst");
    ASSERT_TRUE(folder.createDirectory());
    for (const char* name : {"  Delta  .kst", "Epsilon.kst"})
        ASSERT_TRUE(factory.copyFileTo(folder.getChildFile(name)));
    ASSERT_NO_FATAL_FAILURE(Start("kept.log", "Kestrel49"));
    ASSERT_TRUE(LoadUserTemplate(0, "  Delta  "));
    ASSERT_TRUE(LoadUserTemplate(1, "Epsilon"));
    ASSERT_TRUE(Rename(1, "Delta"));
    ASSERT_TRUE(WaitFor([&] { return !folder.getChildFile("Epsilon.kst").exists(); })) << ReadFile(log);
    EXPECT_EQ(TemplateFiles(folder), "  Delta  .kst\nDelta_1.kst\n");
    EXPECT_EQ(program->Interrupt(), 0);
}

// With the templates folder made read-only, New, Delete and the device settings' Export each fail
// with a box that names the file and says why, and nothing in the folder changes.
TEST_F(DeviceLibraryProgram, NewDeleteAndExportThatTheFolderRefusesSayWhy)
{
    using namespace device_library_program;
    const juce::File folder = TemplatesOf("Kestrel 49");
    const juce::File factory = juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(factory.copyFileTo(folder.getChildFile("Alpha.kst")));
    ASSERT_NO_FATAL_FAILURE(Start("refused.log", "Kestrel49", {}, UnderFileModes()));
    ASSERT_TRUE(LoadUserTemplate(0, "Alpha"));
    const std::string files = TemplateFiles(folder);
    const juce::String modes = folder.getFullPathName();
    std::filesystem::permissions(modes.toStdString(), std::filesystem::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(folder));

    const auto boxText = [&](const std::function<bool()>& step) { return BoxText("Error", step); };

    const std::string made = boxText(
        [&] {
            return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+n"});
        });
    EXPECT_NE(made.find(folder.getChildFile("New Template.kst").getFullPathName().toStdString()), std::string::npos)
        << made;
    EXPECT_NE(made.find("Permission denied"), std::string::npos) << made;

    // Alpha's row, the Delete key (a click before the window takes input again is lost), and the
    // question answered with its first button, Yes, which has the keyboard focus.
    const std::string deleted = boxText(
        [&]
        {
            return RepeatUntil(
                       [&] {
                           return windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(0)) &&
                                  RunXdotool({"key", "Delete"});
                       },
                       [] { return Shows("^Delete "); }) &&
                   PressInBox("^Delete ", "Return");
        });
    EXPECT_NE(deleted.find(folder.getChildFile("Alpha.kst").getFullPathName().toStdString()), std::string::npos)
        << deleted;
    EXPECT_NE(deleted.find("Permission denied"), std::string::npos) << deleted;

    const std::string exported = boxText(
        [&]
        {
            return OpenSettingsChooser(windowManager, pid, kSettingsExportX, "^Export device settings$") &&
                   ChooseFile("^Export device settings$", folder.getChildFile("ks"));
        });
    EXPECT_NE(exported.find(folder.getChildFile("ks.kst_ds").getFullPathName().toStdString()), std::string::npos)
        << exported;
    EXPECT_NE(exported.find("Permission denied"), std::string::npos) << exported;

    std::filesystem::permissions(modes.toStdString(), std::filesystem::perms(0755));
    EXPECT_EQ(TemplateFiles(folder), files);
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1);
    EXPECT_EQ(program->Interrupt(), 0);
}

// With the Torran Pad's template folder made read-only, Save and Save As each fail with a box that
// names the file and gives the reason the folder refused it, and nothing in the folder changes.
TEST_F(DeviceLibraryProgram, SaveAndSaveAsThatTheFolderRefusesSayWhy)
{
    using namespace device_library_program;
    const juce::File folder = TorranTemplates();
    // A line that is not read makes the template open as edited, so that Save has something to do.
    ASSERT_NO_FATAL_FAILURE(WriteUserTemplate("Torran Pad", ".trnpad", "Hand", {{"10_15", "16zz"}}));
    ASSERT_NO_FATAL_FAILURE(Start("save-refused.log", "TorranPad", {}, UnderFileModes()));
    ASSERT_TRUE(LoadUserTemplate(0, "Hand"));
    ASSERT_TRUE(WaitFor([] { return Shows(kCorrected); })) << ReadFile(log);
    ASSERT_TRUE(PressInBox(kCorrected, "Return") && WaitFor([] { return !Shows(kCorrected); }));
    ASSERT_EQ(Title(), "Norvane - Hand*");
    const std::map<std::string, std::string> before = FilesBelow(folder);
    const std::string modes = folder.getFullPathName().toStdString();
    std::filesystem::permissions(modes, std::filesystem::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(folder));

    const std::string failed = "Template save failed.";
    const auto keys = [&](const std::string& key)
    { return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", key}); };
    const std::string saved = BoxText(failed, [&] { return keys("ctrl+s"); });
    EXPECT_NE(saved.find(folder.getChildFile("Hand.trnpad").getFullPathName().toStdString()), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("Permission denied"), std::string::npos) << saved;
    // Save As offers the next free name.
    const std::string savedAs = BoxText(failed, [&] { return keys("ctrl+shift+s"); });
    EXPECT_NE(savedAs.find(folder.getChildFile("Hand_1.trnpad").getFullPathName().toStdString()), std::string::npos)
        << savedAs;
    EXPECT_NE(savedAs.find("Permission denied"), std::string::npos) << savedAs;

    std::filesystem::permissions(modes, std::filesystem::perms(0755));
    EXPECT_EQ(FilesBelow(folder), before);
    EXPECT_EQ(Title(), "Norvane - Hand*");
    // The edits are kept: the close asks about them, and Save writes them now that the folder
    // takes writes.
    ASSERT_TRUE(windowManager.AskWindowToClose(pid));
    ASSERT_TRUE(WaitFor([] { return Shows(kUnsaved); })) << ReadFile(log);
    ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_EQ(ReadFile(folder.getChildFile("Hand.trnpad")).find("16zz"), std::string::npos);
}

namespace device_library_program
{
// The File menu's Auto-Update row, below New, Save, Save As, Import and Export and three
// separators.
constexpr int kAutoUpdateRowY = 12 + 5 * 22 + 3 * 8;
} // namespace device_library_program

// File > Auto-Update where the settings file cannot be written: a box names the file and says why,
// and the file keeps the setting the menu goes on showing.
TEST_F(DeviceLibraryProgram, AutoUpdateThatCannotBeSavedSaysWhyAndKeepsTheSetting)
{
    using namespace device_library_program;
    const juce::File settings = nrv::test::DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref");
    ASSERT_NO_FATAL_FAILURE(Start("auto-update.log", "TorranPad", {}, UnderFileModes()));
    ASSERT_TRUE(TakesInput());
    ASSERT_NE(ReadFile(settings).find("AUTO_UPDATE_ENABLED"), std::string::npos) << ReadFile(settings);
    const auto chooseAutoUpdate = [&]
    {
        // The menu chosen from before has gone first, so that the one shown is the new one.
        const auto openFileMenu = [&] { return windowManager.ClickInWindow(pid, 24, 12); };
        if (!WaitFor([&] { return ShownMenus(pid).empty(); }) ||
            !RepeatUntil(openFileMenu, [&] { return !ShownMenus(pid).empty(); }))
            return false;
        // A JUCE menu takes no click in its first 250 ms.
        RunXdotool({"sleep", "0.5"});
        return ClickWithXdotool(ShownMenus(pid).front().id, kMenuX, kAutoUpdateRowY);
    };
    // Where it can be written, the row turns the setting off.
    ASSERT_TRUE(chooseAutoUpdate());
    ASSERT_TRUE(WaitFor([&] { return ReadFile(settings).find("AUTO_UPDATE_DISABLED") != std::string::npos; }))
        << ReadFile(settings);
    const std::string written = ReadFile(settings);

    const juce::File folder = settings.getParentDirectory();
    const std::string modes = folder.getFullPathName().toStdString();
    std::filesystem::permissions(modes, std::filesystem::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(folder));
    const std::string text = BoxText("Error", chooseAutoUpdate);
    EXPECT_NE(text.find(settings.getFullPathName().toStdString()), std::string::npos) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    std::filesystem::permissions(modes, std::filesystem::perms(0755));
    EXPECT_EQ(ReadFile(settings), written);
    EXPECT_EQ(program->Interrupt(), 0);
}

// Brask 8 kits with a line that cannot be read as written: a Hold Time that is no whole number, and
// a key the kit does not know whose last part is Hold Time's. Each kit opens, the box names the
// line, Hold Time is what the rest of the kit gives (the default where its own line was not read),
// and Save writes that, never the leading digits of the line or the stray key's value.
TEST_F(DeviceLibraryProgram, KitLinesNotReadAsWrittenAreNamedAndTheRestOpens)
{
    using namespace device_library_program;
    struct Case
    {
        std::string line; // in place of Hold Time's
        std::string named;
        std::string hold;
    };
    const Case cases[] = {
        {"\"2_6\": 45zz", "\"2_6\": 45zz,", "0"},
        {"\"2_6\": 2.7", "\"2_6\": 2.7,", "0"},
        {"\"2_6\": 0x", "\"2_6\": 0x,", "0"},
        {"\"2_6\": \"abc\"", "\"2_6\": \"abc\",", "0"},
        {"\"2_6\": 700,\n\t\"123_45_2_6\": 55", "\"123_45_2_6\": 55,", "700"},
    };
    const juce::File folder = BraskTemplates();
    // Kits K0 to K4, in the rows of the user's kits in that order.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        nrv::test::WriteFile(folder.getChildFile("K" + std::to_string(i) + ".brk"),
                             FactoryKitWith("2_6", cases[i].line));
    ASSERT_NO_FATAL_FAILURE(Start("unread.log", "Brask8"));
    ASSERT_TRUE(TakesInput());
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPad2X, kPad2Y) && RunXdotool({"sleep", "0.5"}) &&
                windowManager.ClickInWindow(pid, kPadsTabX, kTabY) && RunXdotool({"sleep", "0.5"}));

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.line);
        const std::string name = "K" + std::to_string(i);
        const juce::File kit = folder.getChildFile(name + ".brk");
        const std::string written = ReadFile(kit);
        const std::size_t boxes = Count(ReadFile(log), "Template lines corrected: ");
        const std::size_t loads = Count(ReadFile(log), "Load preset ");
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(static_cast<int>(i))));
        ASSERT_TRUE(WaitFor(
            [&] { return Count(ReadFile(log), "Load preset ") > loads && Title().rfind("Norvane - " + name, 0) == 0; }))
            << Title() << "\n"
            << ReadFile(log);
        const bool named = WaitFor([&] { return Count(ReadFile(log), "Template lines corrected: ") > boxes; });
        EXPECT_TRUE(named) << ReadFile(log);
        if (named)
        {
            ASSERT_TRUE(WaitFor([] { return Shows(kCorrected); })) << ReadFile(log);
            ASSERT_TRUE(PressInBox(kCorrected, "Return") && WaitFor([] { return !Shows(kCorrected); }));
        }
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("Not read:\\n  " + c.named), std::string::npos) << text;
        EXPECT_EQ(Title(), "Norvane - " + name + "*");
        EXPECT_EQ(ReadValueBox(windowManager, pid, kHoldTimeX, kHoldTimeY), c.hold);
        // Not what the file holds until it is saved; saved, it holds what was shown.
        EXPECT_EQ(ReadFile(kit), written);
        ASSERT_TRUE(windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+s"}));
        ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - " + name; })) << Title();
        EXPECT_EQ(ValueIn(kit, "2_6"), c.hold);
        EXPECT_EQ(ValueIn(kit, "123_45_2_6"), "");
    }
    EXPECT_EQ(program->Interrupt(), 0);
}

namespace device_library_program
{
// The Brask 8's new template with pad 2's Hold Time typed as 470 into its box (no update service
// asked), and then the step that lets the edit go, answered at the question; the question's second
// button, past Save, is "Continue without saving".
class EditLetGo : public ProgramUpdate
{
protected:
    static juce::File Folder() { return TemplatesOf("Brask 8"); }

    void StartWithAnEdit(const juce::String& logName)
    {
        ASSERT_NO_FATAL_FAILURE(Start(logName, "Brask8"));
        ASSERT_NO_FATAL_FAILURE(EditANewTemplate());
    }

    // The working memory's row dragged with the real pointer onto the template tree below its rows,
    // where a drop recalls the memory into a new template; true once the question shows.
    bool DropTheWorkingMemoryBelowTheTemplates()
    {
        const unsigned long window = windowManager.FindWindow(pid);
        const juce::Point<int> from{kMemoryRowX, MemoryRowY(0)};
        std::vector<juce::Point<int>> path;
        for (int step = 1; step <= 8; ++step)
            path.push_back(from + (kBelowTheTemplates - from) * step / 8);
        // The program reads the motions before the release that follows them: the drop lands where
        // the last one left the pointer.
        return window != 0 && PressWithXdotool(window, from) && MoveWithXdotool(window, path, 0.05) &&
               ReleaseWithXdotool() && WaitFor([] { return Shows(kUnsaved); });
    }

    // The factory kit as a damaged disk leaves it: the copy New makes of it cannot be loaded.
    static void DamageTheFactoryKit()
    {
        const std::string kit = FactoryKitWith("2_6", "\"2_6\": 0");
        nrv::test::WriteFile(Folder().getChildFile("Factory/Default.brk"), kit.substr(0, kit.size() - 3));
    }

    // A termination asks about the edit; "Close without saving" ends the program.
    testing::AssertionResult QuitWithoutSaving()
    {
        program->Signal(SIGTERM);
        if (!WaitFor([] { return Shows(kUnsaved); }))
            return testing::AssertionFailure() << "no question at the termination\n" << ReadFile(log);
        // The box keeps the keyboard after Tab, and the program reads Tab before the Return behind it.
        if (!PressInBox(kUnsaved, "Tab") || !RunXdotool({"key", "Return"}) || program->Wait() != 0)
            return testing::AssertionFailure() << "the program did not end well\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // In the template tree, below its rows: the factory kit's, and up to two user kits'.
    const juce::Point<int> kBelowTheTemplates{kUserTemplateRowX, UserTemplateRowY(3)};
};
} // namespace device_library_program

using device_library_program::EditLetGo;

// A memory dropped below the template rows while the template has unsaved edits. Cancel at the
// question ends the drop: nothing is asked again, no template is made, nothing is recalled, the edit
// stays shown and marked.
TEST_F(EditLetGo, CancelAtTheQuestionOfAMemoryDroppedForANewTemplateEndsTheDrop)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(StartWithAnEdit("drop-cancel.log"));
    ASSERT_TRUE(DropTheWorkingMemoryBelowTheTemplates()) << ReadFile(log);
    ASSERT_TRUE(PressInBox(kUnsaved, "Escape"));
    // Escape is sent, not yet read: the question goes once it is, and a row's "Drag" bubble or a
    // tooltip goes in its own time. Until all have gone, a temporary window is no sign that the File
    // menu opened.
    ASSERT_TRUE(WaitFor([&] { return !Shows(kUnsaved) && ShownMenus(pid).empty(); })) << ReadFile(log);
    // The File menu opens: no question came back, which would hold the window's clicks.
    const auto openFileMenu = [&] { return windowManager.ClickInWindow(pid, 24, 12); };
    EXPECT_TRUE(RepeatUntil(openFileMenu, [&] { return !ShownMenus(pid).empty(); })) << ReadFile(log);
    ASSERT_TRUE(RunXdotool({"key", "Escape"}) && WaitFor([&] { return ShownMenus(pid).empty(); }));
    EXPECT_FALSE(Shows(kUnsaved)) << ReadFile(log);
    EXPECT_EQ(Logged("| Recall Memory #"), 0u) << ReadFile(log);
    EXPECT_EQ(Title(), "Norvane - New Template*");
    EXPECT_EQ(ReadValueBox(windowManager, pid, kHoldTimeX, kHoldTimeY), "470");
    EXPECT_FALSE(Folder().getChildFile("New Template_1.brk").exists());
    EXPECT_TRUE(QuitWithoutSaving());
}

// The edit let go for a new template whose load then fails (the factory kit it copies is
// damaged), through New and through a memory dropped below the template rows: the edit stays shown
// and marked, nothing is recalled, and a termination asks about it first.
TEST_F(EditLetGo, AnEditLetGoForANewTemplateThatDoesNotLoadStaysMarked)
{
    using namespace device_library_program;
    struct Case
    {
        const char* what;
        std::function<bool()> ask;
    };
    const Case cases[] = {
        {"New", [&]
         {
             return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+n"}) &&
                    WaitFor([] { return Shows(kUnsaved); });
         }},
        {"a memory dropped", [&] { return DropTheWorkingMemoryBelowTheTemplates(); }},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Folder().deleteRecursively());
        ASSERT_NO_FATAL_FAILURE(StartWithAnEdit("new-not-loaded-" + juce::String(++round) + ".log"));
        DamageTheFactoryKit();
        ASSERT_TRUE(c.ask()) << ReadFile(log);
        ASSERT_TRUE(PressInBox(kUnsaved, "Tab") && RunXdotool({"key", "Return"}));
        ASSERT_TRUE(WaitFor([] { return Shows("^Error loading template$"); })) << ReadFile(log);
        ASSERT_TRUE(PressInBox("^Error loading template$", "Return"));
        ASSERT_TRUE(WaitFor([] { return !Shows("^Error loading template$"); }));

        EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - New Template*"; })) << Title();
        EXPECT_EQ(ReadValueBox(windowManager, pid, kHoldTimeX, kHoldTimeY), "470");
        EXPECT_EQ(Logged("| Recall Memory #"), 0u) << ReadFile(log);
        EXPECT_TRUE(QuitWithoutSaving());
    }
}

// The first start where the settings folder refuses new files: the Auto-Update default cannot be
// saved, and one box names the settings file and says why; the program goes on.
TEST_F(DeviceLibraryProgram, AnAutoUpdateDefaultThatCannotBeSavedIsSaidOnce)
{
    using namespace device_library_program;
    const juce::File settings = nrv::test::DataRoot().getChildFile("Velmora/Norvane/tmp/nrvu.pref");
    const juce::File folder = settings.getParentDirectory();
    ASSERT_TRUE(folder.createDirectory());
    std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0555));
    ASSERT_TRUE(RefusesNewFiles(folder));
    ASSERT_NO_FATAL_FAILURE(Start("first-start.log", "TorranPad", {}, UnderFileModes()));
    ASSERT_TRUE(WaitFor([] { return HasFocus("^Error$"); })) << ReadFile(log);
    const std::string text = LastBoxText(ReadFile(log), "Error");
    EXPECT_NE(text.find("Couldn't write file " + settings.getFullPathName().toStdString()), std::string::npos)
        << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    ASSERT_TRUE(PressInBox("^Error$", "Return"));
    ASSERT_TRUE(WaitFor([] { return !Shows("^Error$"); }));
    EXPECT_TRUE(TakesInput());
    std::filesystem::permissions(folder.getFullPathName().toStdString(), std::filesystem::perms(0755));
    EXPECT_EQ(program->Interrupt(), 0);
    EXPECT_EQ(Count(ReadFile(log), "Box \"Error\""), 1u) << ReadFile(log);
    EXPECT_FALSE(settings.exists());
}

namespace device_library_program
{
// The Torran Pad's window: the first pad's Velocity Curve box.
constexpr int kPadVelocityCurveX = 393;
constexpr int kPadVelocityCurveY = 243;

// The Torran Pad's user templates by file name, one a line, in name order.
std::string TorranFiles()
{
    return TemplateFiles(TemplatesOf("Torran Pad"), "*");
}
} // namespace device_library_program

// A new template named "bel", then edited: its row shows the unsaved-changes mark, which is no part
// of its name. The name editor opened on the row holds "bel"; End, "2" and Return rename the file
// to "bel2", the title shows "bel2" marked, the row keeps its mark until Save writes the edit into
// bel2's file.
TEST_F(DeviceLibraryProgram, TheNameEditorOfAnEditedTemplateHoldsItsNameWithoutTheMark)
{
    using namespace device_library_program;
    ASSERT_NO_FATAL_FAILURE(Start("rename-edited.log", "TorranPad"));
    const juce::File folder = TemplatesOf("Torran Pad");
    const std::string factory = ReadFile(TorranTemplates().getChildFile("Factory/Default.trnpad"));
    const std::string window = std::to_string(windowManager.FindWindow(pid));
    // The row of the only user template, the pointer away from it (a hovered row shows a bubble).
    const auto row = [&]
    {
        RunXdotool({"mousemove", "--window", window, std::to_string(kQuietX), std::to_string(kQuietY), "sleep",
                    "0.5"});
        return windowManager.CaptureWindow(pid, {20, UserTemplateRowY(0) - 9, 200, 18});
    };

    const std::size_t editors = NameEditors();
    ASSERT_TRUE(RepeatUntil([&]
                            { return windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+n"}); },
                            [&] { return NameEditors() > editors; }))
        << ReadFile(log);
    ASSERT_TRUE(RunXdotool({"type", "--delay", "5", "bel"}) && RunXdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - bel"; })) << Title() << "\n" << ReadFile(log);
    ASSERT_EQ(TorranFiles(), "bel.trnpad\n");

    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPadVelocityCurveX, kPadVelocityCurveY));
    ASSERT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) > 1; }));
    ASSERT_TRUE(RunXdotool({"key", "Down", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - bel*"; })) << Title();

    ASSERT_TRUE(OpenNameEditor(0));
    ASSERT_TRUE(RunXdotool({"key", "End", "type", "2"}) && RunXdotool({"key", "Return"}));
    ASSERT_TRUE(WaitFor([&] { return !folder.getChildFile("bel.trnpad").exists(); })) << ReadFile(log);
    EXPECT_EQ(TorranFiles(), "bel2.trnpad\n");
    EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - bel2*"; })) << Title();
    // Renamed, not written: the file still holds the factory template New copied.
    EXPECT_TRUE(ReadFile(folder.getChildFile("bel2.trnpad")) == factory);

    // The mark shows on the row until the edit is saved.
    const juce::Image marked = row();
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kQuietX, kQuietY) && RunXdotool({"key", "ctrl+s"}));
    ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - bel2"; })) << Title();
    const juce::Image saved = row();
    SaveShot(marked, "row-marked");
    SaveShot(saved, "row-saved");
    EXPECT_FALSE(SameImages(saved, marked));
    EXPECT_EQ(TorranFiles(), "bel2.trnpad\n");
    const std::string written = ReadFile(folder.getChildFile("bel2.trnpad"));
    EXPECT_TRUE(!written.empty() && written != factory);
    EXPECT_EQ(program->Interrupt(), 0);
}

// A Kestrel 49 template put into the Stepra 16's folder by hand and clicked in its tree: the box
// names both devices as the import does. The file stays as it was, and so does the template on show.
TEST_F(DeviceLibraryProgram, AKestrelTemplateClickedInTheSteprasTreeNamesBothDevices)
{
    using namespace device_library_program;
    const juce::File folder = TemplatesOf("Stepra 16");
    const juce::File other = folder.getChildFile("kbad.stp");
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst").copyFileTo(other));
    const std::string bytes = ReadFile(other);
    ASSERT_NO_FATAL_FAILURE(Start("other-clicked.log", "Stepra"));
    ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - Default"; })) << Title();

    const std::string box = "Error loading template";
    ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(0)); },
                            [&] { return Shows("^" + box + "$"); }))
        << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return !LastBoxText(ReadFile(log), box).empty(); })) << ReadFile(log);
    EXPECT_EQ(LastBoxText(ReadFile(log), box),
              "There was an error while loading the template: | This is a template for the Kestrel 49, not the "
              "Stepra 16.");
    ASSERT_TRUE(PressInBox("^" + box + "$", "Return"));
    ASSERT_TRUE(WaitFor([&] { return !Shows("^" + box + "$"); }));
    EXPECT_EQ(ReadFile(other), bytes);
    EXPECT_EQ(Title(), "Norvane - Default");
    EXPECT_EQ(program->Interrupt(), 0);
}

// Bytes that are no UTF-8 in a template's device line and in a template's file name, clicked in
// the tree: the box names the device with U+FFFD in place of the bad byte, the other template
// loads under its name shown that way, and the program stays up. Neither file changes, and no file
// of the shown name is made.
TEST_F(DeviceLibraryProgram, BytesThatAreNoTextInATemplateShowReplacedAndTheProgramStaysUp)
{
    using namespace device_library_program;
    const std::string fffd = "\xEF\xBF\xBD";
    const juce::File folder = TemplatesOf("Stepra 16");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File other = folder.getChildFile("kbad.stp");
    const std::string kestrel = "\x80" "Kestrel 49";
    std::string otherText =
        ReadFile(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst"));
    otherText.replace(otherText.find("Kestrel 49"), 10, kestrel);
    nrv::test::WriteFile(other, otherText);
    const std::string badPath = folder.getFullPathName().toStdString() + "/\x80" "good.stp";
    const std::string ownText = ReadFile(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Stepra 16/Default.stp"));
    {
        std::ofstream out(badPath, std::ios::binary);
        out << ownText;
    }
    ASSERT_NO_FATAL_FAILURE(Start("bytes-no-text.log", "Stepra"));
    ASSERT_TRUE(WaitFor([&] { return Title() == "Norvane - Default"; })) << Title();

    const std::string box = "Error loading template";
    const auto click = [&]
    {
        return RepeatUntil([&] { return windowManager.ClickInWindow(pid, kUserTemplateRowX, UserTemplateRowY(0)); },
                           [&] { return Shows("^" + box + "$"); });
    };
    EXPECT_EQ(BoxText(box, click), "There was an error while loading the template: | This is a template for the " +
                                       fffd + "Kestrel 49, not the Stepra 16.");
    EXPECT_EQ(Title(), "Norvane - Default");

    ASSERT_TRUE(LoadUserTemplate(1, fffd + "good"));
    EXPECT_TRUE(WaitFor([&] { return Title() == "Norvane - " + fffd + "good"; })) << Title();

    EXPECT_EQ(ReadFile(other), otherText);
    std::ifstream in(badPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), ownText);
    // Listed by bytes: JUCE's listing reads a name as UTF-8 unchecked.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.getFullPathName().toStdString()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"Factory", "\x80" "good.stp", "kbad.stp"}));
    EXPECT_EQ(program->Interrupt(), 0);
}

namespace device_library_program
{
// The template tree of the Kestrel 49's window: its left edge, where a row's margin takes a drop
// for the tree itself, and the middle of the rows it shows.
constexpr int kTreeMarginX = 4 + 8 + 8 + 4;
constexpr int kTreeMiddleY = UserTemplateRowY(6);

// The Kestrel 49 with 100 templates of the user's, "Kit 001" to "Kit 100", under openbox, which
// focuses the window on a click as the user's desktop does. With the list at its top the tree
// shows the headings, the factory template and the first kits: a template made under a name that
// sorts after the kits ("New Template", "Memory 0 ...") goes in below the rows shown, and so it
// does with the list scrolled a little way down.
class MadeRow : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        NRV_REQUIRE_DISPLAY();
        if (!desktop.IsRunning())
            GTEST_SKIP() << "needs openbox";
        const juce::File factory = juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Kestrel 49/Default.kst");
        ASSERT_TRUE(TemplatesOf("Kestrel 49").createDirectory());
        for (int n = 1; n <= 100; ++n)
            ASSERT_TRUE(factory.copyFileTo(TemplatesOf("Kestrel 49").getChildFile(Kit(n) + ".kst")));
        ASSERT_TRUE(factory.copyFileTo(imported));
        log = LogTo("logs/made-row.log", "description notice\ntiming notice\nmidi notice\npreset notice\ngui notice\n");
        program = std::make_unique<Program>(
            std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=Kestrel49", "NORVANE_UPDATE_SERVER="});
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return Logged("Update device OK") == 1; })) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return (window = LargestShownWindow(pid).id) != 0; }));
        ASSERT_TRUE(TakesInput());
    }

    std::size_t Logged(const std::string& part) { return Count(ReadFile(log), part); }
    std::size_t NameEditors() { return Logged("[Rename] Name editor shown"); }
    std::string Title() { return LargestShownWindow(pid).title; }

    // The window has read every input sent before once a click opens its File menu (one sent
    // before the window takes input is lost and sent again); Escape closes it.
    testing::AssertionResult TakesInput()
    {
        const auto open = [&] { return ClickWithXdotool(window, 24, 11); };
        if (!RepeatUntil(open, [&] { return !ShownMenus(pid).empty(); }))
            return testing::AssertionFailure() << "no menu opened";
        if (!RunXdotool({"key", "Escape"}) || !WaitFor([&] { return ShownMenus(pid).empty(); }))
            return testing::AssertionFailure() << "the menu did not close";
        return testing::AssertionSuccess();
    }

    static juce::String Kit(int n) { return "Kit " + juce::String(n).paddedLeft('0', 3); }

    // The names of the templates in the Kestrel's template folder (not the files a write makes on
    // its way).
    static std::set<std::string> Files()
    {
        std::set<std::string> names;
        for (const juce::File& file : TemplatesOf("Kestrel 49").findChildFiles(juce::File::findFiles, false, "*.kst"))
            names.insert(file.getFileName().toStdString());
        return names;
    }

    // What the folder holds beside `before`: the names added, then "-" and each name gone.
    static std::set<std::string> Changes(const std::set<std::string>& before)
    {
        std::set<std::string> changes;
        const std::set<std::string> now = Files();
        for (const std::string& name : now)
            if (before.count(name) == 0)
                changes.insert(name);
        for (const std::string& name : before)
            if (now.count(name) == 0)
                changes.insert("-" + name);
        return changes;
    }

    // The list at its top, then scrolled `notches` of the wheel down, the pointer over it.
    bool ScrollList(int notches)
    {
        const std::string w = std::to_string(window);
        if (!RunXdotool({"mousemove", "--window", w, std::to_string(kTemplateRowX), std::to_string(kTreeMiddleY),
                         "click", "--repeat", "40", "--delay", "5", "4"}))
            return false;
        return notches == 0 || RunXdotool({"click", "--repeat", std::to_string(notches), "--delay", "5", "5"});
    }

    // The working memory's row dragged with the real pointer onto the tree's left margin, where a
    // drop recalls the memory into a new template.
    bool DropTheWorkingMemoryOnTheTree()
    {
        const juce::Point<int> from{kMemoryRowX, MemoryRowY(0)};
        const juce::Point<int> to{kTreeMarginX, kTreeMiddleY};
        std::vector<juce::Point<int>> path;
        for (int step = 1; step <= 8; ++step)
            path.push_back(from + (to - from) * step / 8);
        return PressWithXdotool(window, from) && MoveWithXdotool(window, path, 0.05) && ReleaseWithXdotool();
    }

    // The gesture of the action this test is about, until the moment a user who watches the window
    // types the new template's name: at once after New and Save As, once the recall is over after
    // Recall From and a memory dropped, once the chooser is gone after Import. The name the
    // template is made under, "Imported" for an import's copy.
    testing::AssertionResult Act(std::string& made)
    {
        const std::string action = GetParam();
        if (testing::AssertionResult saved = SaveEdits(); !saved)
            return saved;
        const std::set<std::string> before = Files();
        const auto one = [&]
        {
            const std::set<std::string> added = Changes(before);
            if (added.size() != 1 || added.begin()->front() == '-')
                return false;
            made = *added.begin();
            return true;
        };
        if (action == "New" || action == "Save As")
        {
            if (!ClickWithXdotool(window, kQuietX, kQuietY) ||
                !RunXdotool({"key", action == "New" ? "ctrl+n" : "ctrl+shift+s"}))
                return testing::AssertionFailure() << "xdotool did not press the keys";
            return testing::AssertionSuccess();
        }
        if (action == "Recall From")
        {
            if (!ClickWithXdotool(window, kMemoryRowX, MemoryRowY(0)) || !ClickWithXdotool(window, kRecallX, kStoreY))
                return testing::AssertionFailure() << "xdotool did not click";
            if (!WaitFor([&] { return one() && ReadFile(TemplatesOf("Kestrel 49").getChildFile(made)).find("\n}") !=
                                                 std::string::npos; }))
                return testing::AssertionFailure() << "nothing recalled\n" << ReadFile(log);
            return testing::AssertionSuccess();
        }
        if (action == "memory dropped")
        {
            if (!DropTheWorkingMemoryOnTheTree())
                return testing::AssertionFailure() << "xdotool did not drag";
            // The recalled values are edits of the new template.
            if (!WaitFor([&] { return one() && Title() == "Norvane - " + made.substr(0, made.size() - 4) + "*"; }))
                return testing::AssertionFailure() << "nothing recalled: " << Title() << "\n" << ReadFile(log);
            return testing::AssertionSuccess();
        }
        const std::string chooser = "^Import Templates$";
        if (!ClickWithXdotool(window, kQuietX, kQuietY) || !RunXdotool({"key", "ctrl+i"}) ||
            !WaitFor([&] { return Shows(chooser); }) || !ChooseFile(chooser, imported) || !WaitFor(one))
            return testing::AssertionFailure() << "nothing imported\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // A memory dropped leaves its values as edits of the new template: saved with Ctrl+S, so that no
    // question comes before the next action or the end.
    testing::AssertionResult SaveEdits()
    {
        if (Title().empty() || Title().back() != '*')
            return testing::AssertionSuccess();
        if (!ClickWithXdotool(window, kQuietX, kQuietY) || !RunXdotool({"key", "ctrl+s"}) ||
            !WaitFor([&] { return Title().back() != '*'; }))
            return testing::AssertionFailure() << "the edits were not saved: " << Title();
        return testing::AssertionSuccess();
    }

    // Keys the program has read, and what they did, once the File menu opens after them.
    testing::AssertionResult Type(const std::string& text)
    {
        if (!RunXdotool({"type", "--delay", "5", text}) || !RunXdotool({"key", "Return"}))
            return testing::AssertionFailure() << "xdotool did not type";
        return TakesInput();
    }

    // Made before the program, which reads the window manager's atoms as it starts.
    nrv::test::WindowManagerProcess desktop;
    juce::File log;
    std::unique_ptr<Program> program;
    int pid = 0;
    unsigned long window = 0;
    const juce::File imported = nrv::test::DataRoot().getChildFile("Imported.kst");
};
} // namespace device_library_program

using device_library_program::MadeRow;

// Each action that makes a template: with the list at its top, and scrolled down, the new template's
// row is shown and its name editor is open, so the name typed at once names it; an import opens no
// editor, and what is typed after it names nothing. No other file changes.
TEST_P(MadeRow, TheNameTypedAtOnceNamesTheTemplateJustMade)
{
    using namespace device_library_program;
    const bool opensEditor = std::string(GetParam()) != "Import";
    for (const int notches : {0, 6})
    {
        SCOPED_TRACE("scrolled " + std::to_string(notches));
        ASSERT_TRUE(ScrollList(notches));
        const std::set<std::string> before = Files();
        std::string made;
        ASSERT_TRUE(Act(made));
        const std::string typed = "Typed " + std::to_string(notches);
        ASSERT_TRUE(Type(typed));
        const std::set<std::string> expected{opensEditor ? typed + ".kst" : made};
        EXPECT_TRUE(WaitFor([&] { return Changes(before) == expected; }))
            << testing::PrintToString(Changes(before)) << " for " << testing::PrintToString(expected) << "\n"
            << ReadFile(log);
    }
    EXPECT_TRUE(SaveEdits());
    EXPECT_EQ(program->Interrupt(), 0);
}

// Each action that makes a template, then a click on another row: on Kit 003 with the list at its
// top, on a kit shown once the list has been scrolled further. The click loads that template and opens no name editor; the name typed then names
// nothing, and only the template the action made is new on disk.
TEST_P(MadeRow, AClickOnAnotherRowAfterwardsRenamesNothing)
{
    using namespace device_library_program;
    const bool opensEditor = std::string(GetParam()) != "Import";
    struct Click
    {
        int scrolledBefore;
        int scrolledAfter;
        int y;
    };
    for (const Click& click : {Click{0, 0, UserTemplateRowY(2)}, Click{6, 30, kTreeMiddleY}})
    {
        SCOPED_TRACE("scrolled " + std::to_string(click.scrolledBefore));
        ASSERT_TRUE(ScrollList(click.scrolledBefore));
        const std::set<std::string> before = Files();
        const std::size_t editorsBefore = NameEditors();
        std::string made;
        ASSERT_TRUE(Act(made));
        // The action's own name editor, open at once; none after an import.
        if (opensEditor)
        {
            ASSERT_TRUE(WaitFor([&] { return NameEditors() == editorsBefore + 1; })) << ReadFile(log);
        }
        else
        {
            ASSERT_TRUE(TakesInput());
        }
        ASSERT_TRUE(WaitFor(
            [&]
            {
                const std::set<std::string> added = Changes(before);
                made = added.size() == 1 ? *added.begin() : "";
                return !made.empty();
            }));
        if (click.scrolledAfter > 0)
        {
            ASSERT_TRUE(ScrollList(click.scrolledAfter));
        }
        const std::size_t loads = Logged(":OK\n");
        const std::size_t editors = NameEditors();
        ASSERT_TRUE(ClickWithXdotool(window, kTemplateRowX, click.y));
        // A memory dropped left edits, asked about before the load: Return answers.
        ASSERT_TRUE(WaitFor([&] { return Logged(":OK\n") > loads || Shows(kUnsaved); })) << ReadFile(log);
        if (Shows(kUnsaved))
        {
            ASSERT_TRUE(PressInBox(kUnsaved, "Return"));
        }
        ASSERT_TRUE(WaitFor([&] { return Logged(":OK\n") > loads; })) << ReadFile(log);
        ASSERT_TRUE(Type("Recalled"));
        EXPECT_EQ(Changes(before), std::set<std::string>{made}) << ReadFile(log);
        EXPECT_EQ(NameEditors(), editors);
    }
    EXPECT_TRUE(SaveEdits());
    EXPECT_EQ(program->Interrupt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Actions, MadeRow,
                         testing::Values("New", "Save As", "Recall From", "memory dropped", "Import"),
                         [](const testing::TestParamInfo<const char*>& info)
                         { return juce::String(info.param).removeCharacters(" ").toStdString(); });
