// The MIDI console in a user's hands: the real program with a simulated controller, the console's
// right-click menu used with the real pointer, and what its copies put on the clipboard.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace midi_console_program
{
// In the window's first layout with the console shown (the strip below the centre panel): an empty
// spot of the centre panel, and a point of the console's rows.
constexpr int kEmptyX = 600;
constexpr int kEmptyY = 300;
constexpr int kConsoleX = 300;
constexpr int kConsoleY = 620;

// The rows of the console's menu in its own window, and of its "Display" sub-menu in its own.
constexpr int kItemX = 60;
constexpr int kCopyY = 12;
constexpr int kCopyLinesY = 32;
constexpr int kCopyMessagesY = 53;
constexpr int kSelectAllY = 85;
constexpr int kClearY = 115;
constexpr int kDisplayY = 146;
constexpr int kShowInputY = 12;
constexpr int kShowOutputY = 33;
constexpr int kShowSysexY = 53;
constexpr int kHexadecimalY = 75;

class MidiConsoleProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        NRV_REQUIRE_DISPLAY();
        log = LogTo("logs/console.log", "description notice\nmidi notice\n");
        program = std::make_unique<Program>(
            std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER="});
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; }))
            << ReadFile(log);
        ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    }

    // Clicks an empty spot of the window first, so that the key reaches it.
    bool Key(const std::string& key)
    {
        return windowManager.ClickInWindow(pid, kEmptyX, kEmptyY) && RunXdotool({"key", key});
    }

    // Turns synchronisation on, or off and on again: the device's settings go out and its answers
    // come in, every message a SysEx one.
    testing::AssertionResult Synchronise()
    {
        const auto count = [&](const std::string& text) { return Count(ReadFile(log), text); };
        if (count("| Torran Pad synchronised.") > 0)
        {
            const std::size_t off = count("| Torran Pad desynchronised.");
            if (!Key("ctrl+y") || !WaitFor([&] { return count("| Torran Pad desynchronised.") > off; }))
                return testing::AssertionFailure() << "the sync did not end\n" << ReadFile(log);
        }
        const std::size_t on = count("| Torran Pad synchronised.");
        if (!Key("ctrl+y") || !WaitFor([&] { return count("| Torran Pad synchronised.") >= on + 2; }))
            return testing::AssertionFailure() << "no sync\n" << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // Right-clicks the console's rows and waits for its menu.
    testing::AssertionResult OpenMenu()
    {
        const unsigned long window = windowManager.FindWindow(pid);
        const auto rightClick = [&]
        {
            return RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kConsoleX),
                               std::to_string(kConsoleY), "sleep", "0.2", "click", "3"});
        };
        if (!RepeatUntil(rightClick, [&] { return windowManager.CountWindows(pid) == 2; }))
            return testing::AssertionFailure() << "no menu";
        return testing::AssertionSuccess();
    }

    // Clicks the row at `y` of the newest menu window, which closes every menu. A menu takes no
    // click in its first quarter of a second, as a user's hand is not that quick.
    testing::AssertionResult Click(int y, int windowsAfter)
    {
        const unsigned long menu = windowManager.FindSmallestWindow(pid);
        if (menu == 0 ||
            !RunXdotool({"sleep", "0.3", "mousemove", "--window", std::to_string(menu), std::to_string(kItemX),
                         std::to_string(y), "sleep", "0.2", "click", "1"}) ||
            !WaitFor([&] { return windowManager.CountWindows(pid) == windowsAfter; }))
            return testing::AssertionFailure() << "the menu did not answer the click at " << y << ": "
                                               << windowManager.CountWindows(pid) << " windows";
        return testing::AssertionSuccess();
    }

    testing::AssertionResult Use(int itemY)
    {
        if (auto opened = OpenMenu(); !opened)
            return opened;
        return Click(itemY, 1);
    }

    testing::AssertionResult UseDisplay(int itemY)
    {
        if (auto opened = OpenMenu(); !opened)
            return opened;
        if (auto display = Click(kDisplayY, 3); !display)
            return display;
        return Click(itemY, 1);
    }

    // Copies with the item and returns what the clipboard holds once the program has run the
    // command (the next menu it opens comes after it); empty when nothing was copied.
    std::string CopyWith(int itemY)
    {
        windowManager.ClearClipboard();
        const testing::AssertionResult used = Use(itemY);
        const testing::AssertionResult opened = used ? OpenMenu() : testing::AssertionFailure() << "not used";
        if (!used || !opened)
        {
            ADD_FAILURE() << used.message() << "; " << opened.message();
            return {};
        }
        const std::string text = windowManager.ReadClipboard();
        RunXdotool({"key", "Escape"});
        EXPECT_TRUE(WaitFor([&] { return windowManager.CountWindows(pid) == 1; }));
        return text;
    }

    // Every row of the console, as "Copy Line(s)" gives them after "Select All".
    std::vector<std::string> Rows()
    {
        EXPECT_TRUE(Use(kSelectAllY));
        std::vector<std::string> rows;
        for (const juce::String& row : juce::StringArray::fromLines(juce::String(CopyWith(kCopyLinesY)).trimEnd()))
            if (row.isNotEmpty())
                rows.push_back(row.toStdString());
        return rows;
    }

    static std::size_t CountStarting(const std::vector<std::string>& rows, const std::string& start)
    {
        std::size_t count = 0;
        for (const std::string& row : rows)
            count += row.rfind(start, 0) == 0 ? 1 : 0;
        return count;
    }

    nrv::test::WindowManager windowManager;
    juce::File log;
    std::unique_ptr<Program> program;
    int pid = 0;
};
} // namespace midi_console_program

using midi_console_program::MidiConsoleProgram;

// Every item of the console's right-click menu is there and does its work: the three copies, Select
// All, Clear, and in "Display" the three filters and the hexadecimal display.
TEST_F(MidiConsoleProgram, EveryItemOfTheRightClickMenuWorks)
{
    using namespace midi_console_program;
    ASSERT_TRUE(Key("ctrl+m"));
    ASSERT_TRUE(Synchronise());

    // Sent and received SysEx messages, in hexadecimal.
    const std::vector<std::string> rows = Rows();
    EXPECT_GT(CountStarting(rows, "Out:  F0  00  3A  5C"), 0u) << ReadFile(log);
    EXPECT_GT(CountStarting(rows, " In:  F0  00  3A  5C"), 0u);
    EXPECT_EQ(CountStarting(rows, "Out:") + CountStarting(rows, " In:"), rows.size());
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.front().find("  |  Sysex"), std::string::npos) << rows.front();

    // The selection is still all: "Copy" gives the same rows without the last line end, "Copy MIDI
    // Message(s)" the bytes alone.
    const std::string lines = CopyWith(kCopyLinesY);
    const std::string selection = CopyWith(kCopyY);
    EXPECT_EQ(selection + "\n", lines);
    const std::string messages = CopyWith(kCopyMessagesY);
    EXPECT_EQ(messages.rfind("  F0  ", 0), 0u) << messages;
    EXPECT_NE(messages.find("\n  F0  00  3A  5C"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Sysex"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("Out:"), std::string::npos) << messages;

    // Decimal, then hexadecimal again.
    ASSERT_TRUE(UseDisplay(kHexadecimalY));
    const std::string decimal = CopyWith(kCopyLinesY);
    EXPECT_EQ(decimal.rfind("Out: 240 ", 0), 0u) << decimal;
    EXPECT_NE(decimal.find("\nOut: 240   0  58  92"), std::string::npos) << decimal;
    EXPECT_EQ(decimal.find(" F0 "), std::string::npos) << decimal;
    ASSERT_TRUE(UseDisplay(kHexadecimalY));
    EXPECT_EQ(CopyWith(kCopyLinesY), lines);

    // Each direction filter drops what it names from then on; Clear empties the console first, so
    // no row of the first sync is left (its rows came both ways).
    struct Case
    {
        const char* name;
        int itemY;
        bool out;
        bool in;
    };
    for (const Case& c : {Case{"Show Input", kShowInputY, true, false}, Case{"Show Output", kShowOutputY, false, true}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(UseDisplay(c.itemY));
        ASSERT_TRUE(Use(kClearY));
        ASSERT_TRUE(Synchronise());
        const std::vector<std::string> filtered = Rows();
        EXPECT_EQ(CountStarting(filtered, "Out:") > 0, c.out);
        EXPECT_EQ(CountStarting(filtered, " In:") > 0, c.in);
        ASSERT_TRUE(UseDisplay(c.itemY));
    }
    // Every message of a sync is a SysEx one: without them nothing new is listed.
    ASSERT_TRUE(UseDisplay(kShowSysexY));
    const std::size_t before = Rows().size();
    ASSERT_GT(before, 0u);
    ASSERT_TRUE(Synchronise());
    EXPECT_EQ(Rows().size(), before);
    EXPECT_EQ(program->Interrupt(), 0);
}

// Clear with "Show Output" off, while nothing comes in: the console lists nothing, and its menu
// still opens on its empty area, where "Show Output" is turned on again and works.
TEST_F(MidiConsoleProgram, TheMenuOpensOnTheEmptyConsoleAfterClear)
{
    using namespace midi_console_program;
    ASSERT_TRUE(Key("ctrl+m"));
    ASSERT_TRUE(UseDisplay(kShowOutputY));
    ASSERT_TRUE(Use(kClearY));
    ASSERT_TRUE(UseDisplay(kShowOutputY));
    ASSERT_TRUE(Synchronise());
    EXPECT_GT(CountStarting(Rows(), "Out:"), 0u);
    EXPECT_EQ(program->Interrupt(), 0);
}
