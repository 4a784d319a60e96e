// The template library and the memory list beside the selected device, in a user's hands: the real
// program with simulated controllers, driven with the real pointer and keys, its window title and
// its log read as the user reads them.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace device_library_program
{
// In the window's first layout: the device selector (as PickDeviceWithXdotool has it), and
// the device group's title, a spot that takes a click without doing anything.
constexpr int kSelectorX = 4 + 8 + 73;
constexpr int kSelectorY = 24 + 6 + 31 + 14;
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

// Opens the device selector with a click and takes the entry above ("Up") or below ("Down") the
// current one with the keyboard, as the user does.
bool PickDeviceWithXdotool(unsigned long window, const std::string& key)
{
    return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kSelectorX),
                       std::to_string(kSelectorY), "sleep", "0.3", "click", "1", "sleep", "0.5", "key", key, "sleep",
                       "0.2", "key", "Return"});
}

// The program with the Torran Pad and the Kestrel 49 plugged in, logging into `logName`, once it
// has selected its first device.
class DeviceLibraryProgram : public testing::Test
{
protected:
    void SetUp() override { NRV_REQUIRE_DISPLAY(); }

    void Start(const juce::String& logName, const std::string& devices)
    {
        log = LogTo("logs/" + logName, "description notice\ntiming notice\nmidi notice\n");
        program = std::make_unique<Program>(
            std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=" + devices, "NORVANE_UPDATE_SERVER="});
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return Updates() == 1; })) << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    }

    std::size_t Updates() { return Count(ReadFile(log), "Update device OK"); }
    std::string Title() { return windowManager.WindowTitle(pid); }

    // Picks the entry `key` of the current one in the selector and waits until the program has
    // selected it. A pick that comes before the window takes input is lost and repeated.
    testing::AssertionResult Switch(const std::string& key, const std::string& device)
    {
        const std::size_t before = Updates();
        const auto pick = [&]
        {
            const unsigned long window = windowManager.FindWindow(pid);
            return window != 0 && PickDeviceWithXdotool(window, key);
        };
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
    // The window takes input once a click has opened a menu (File, at 24, 12); Escape closes it.
    const auto openMenu = [&] { return windowManager.ClickInWindow(pid, 24, 12); };
    ASSERT_TRUE(RepeatUntil(openMenu, [&] { return windowManager.CountWindows(pid) > 1; }));
    ASSERT_TRUE(RunXdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) == 1; }));

    const auto stores = [&] { return Count(ReadFile(log), "| Store Memory #"); };
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(1)));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStoreX, kStoreY));
    ASSERT_TRUE(WaitFor([&] { return stores() == 1; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "| Store Memory #0 in Kestrel 49\n"), 1u) << text;
}
