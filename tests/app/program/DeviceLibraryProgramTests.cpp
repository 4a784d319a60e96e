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
// In the window's first layout: the device selector (as PickNextDeviceWithXdotool has it), and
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
    ASSERT_TRUE(TakesInput());

    const auto stores = [&] { return Count(ReadFile(log), "| Store Memory #"); };
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kMemoryRowX, MemoryRowY(1)));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStoreX, kStoreY));
    ASSERT_TRUE(WaitFor([&] { return stores() == 1; })) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "| Store Memory #0 in Kestrel 49\n"), 1u) << text;
}

namespace device_library_program
{
// The Brask 8 in the window's first layout: the rows of its user kits below the factory one (Kept,
// Missing, then Missing_1 once saved, then Range), pad 2 on the picture, the Pads tab, and there
// the value box below the Hold Time knob.
constexpr int kTreeRowX = 63;
constexpr int kKeptRowY = 396;
constexpr int kMissingRowY = 416;
constexpr int kRangeRowY = 456;
constexpr int kPad2X = 447;
constexpr int kPad2Y = 145;
constexpr int kPadsTabX = 273;
constexpr int kTabY = 50;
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
        if (!windowManager.ClickInWindow(pid, kTreeRowX, rowY) ||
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
    EXPECT_NE(ReadFile(log).find("Missing, set to the default:\n  \"2_6\" (Hold Time): 0"), std::string::npos)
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
    EXPECT_NE(text.find("Out of range, brought into range:\n  \"1_2\" (Channel): 99, now 15\n"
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
