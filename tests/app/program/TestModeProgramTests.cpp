// The hardware test in the real program on a simulated controller: "Diagnosis" opened with its
// key, Start pressed with the real pointer, and the simulated device's tester doing what each test
// awaits.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace test_mode_program
{
// In the window's first layout with the test panel shown (the strip under the centre panel), its
// Start button; and an empty spot of the centre panel, clicked so that the keys reach the window.
constexpr int kStartX = 40;
constexpr int kStartY = 707;
constexpr int kStepraEmptyX = 800;
constexpr int kStepraEmptyY = 450;
// The template tree's row of the one user template, below the factory Default (Torran Pad shown).
constexpr int kTemplateRowX = 63;
constexpr int kEarlierRowY = 396;

// Ctrl+T shows the test panel: the window grows no new window, so its Start button is pressed until
// the run has begun (a click before the panel shows reaches the centre panel instead).
void StartTheRun(nrv::test::WindowManager& windowManager, int pid, const juce::File& log)
{
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStepraEmptyX, kStepraEmptyY) && RunXdotool({"key", "ctrl+t"}));
    const auto begun = [&]
    { return ReadFile(log).find("[TEST] start first test suite - send debug mode msg") != std::string::npos; };
    ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kStartX, kStartY); }, begun))
        << ReadFile(log);
}
} // namespace test_mode_program

using namespace test_mode_program;

// The Stepra's test description runs in its own mode (QA) to its end: the debug-mode message goes
// to the device, which switches its test mode on, and its controls reported back pass the test.
TEST(TestModeProgram, TheStepraHardwareTestRunsToItsEnd)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/testmode.log", "description notice\nmidi info\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=Stepra", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    ASSERT_NO_FATAL_FAILURE(StartTheRun(windowManager, program.GetPid(), log));

    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[TEST 1] OK") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    for (const char* report : {"] ReceiveMIDIValue  | 102 | ", "] ReceiveMIDIValue  | 103 | ", "] ReceiveMIDIValue  | 104 | "})
        EXPECT_EQ(Count(text, report), 1u) << report << "\n" << text;
}

// The Torran Pad's QA run: its pads are awaited by name alone, so the program finds them from the
// notes the device's settings give them; the knobs, buttons and step keys by their numbers. Every
// test of the QA suites is one the device's tester answers (the hand-checked light test is left
// out of QA), so the run passes them all, in suite order.
TEST(TestModeProgram, TheTorranPadHardwareTestFindsItsPadsAndRunsToItsEnd)
{
    NRV_REQUIRE_DISPLAY();
    const juce::File log = LogTo("logs/testmode.log", "description notice\nmidi info\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    ASSERT_NO_FATAL_FAILURE(StartTheRun(windowManager, program.GetPid(), log));

    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[TEST 6] OK") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    std::size_t previous = 0;
    for (const char* passed : {"[TEST 1] OK", "[TEST 2] OK", "[TEST 3] OK", "[TEST 7] OK", "[TEST 4] OK", "[TEST 6] OK"})
    {
        EXPECT_EQ(Count(text, passed), 1u) << passed << "\n" << text;
        const std::size_t at = text.find(passed);
        EXPECT_TRUE(at != std::string::npos && at >= previous) << passed << " out of order\n" << text;
        previous = at == std::string::npos ? previous : at;
    }
    // Each pad reported by name while the first test awaited it.
    for (const char* pad : {"[TEST 1] ReceiveMIDIValue pad1 | ", "[TEST 1] ReceiveMIDIValue pad2 | ",
                            "[TEST 1] ReceiveMIDIValue pad3 | ", "[TEST 1] ReceiveMIDIValue pad4 | "})
        EXPECT_NE(text.find(pad), std::string::npos) << pad << "\n" << text;
}

// A pad template the user kept from before the pads took the maker's layout (note on parameter 1,
// mode 0 on parameter 3), picked in the template tree: the pads keep their notes and mode, so the
// hardware test finds them by their notes, and the file stays as it was.
TEST(TestModeProgram, ATorranPadTemplateOfTheEarlierPadLayoutKeepsItsPadsNotes)
{
    NRV_REQUIRE_DISPLAY();
    std::string earlier = ReadFile(juce::File(NRV_RESOURCES_DIR).getChildFile("templates/Torran Pad/Default.trnpad"));
    for (const char* pad : {"1", "2", "3", "4"})
        for (const auto& [today, before] : {std::pair<std::string, std::string>{"_1\": 9,", "_1\": 36,"},
                                            std::pair<std::string, std::string>{"_3\": 36,", "_3\": 0,"}})
        {
            const std::size_t at = earlier.find("\t\"" + std::string(pad) + today);
            ASSERT_NE(at, std::string::npos) << pad << today;
            earlier.replace(at + 2 + 1, today.size(), before);
        }
    const juce::File kept = TorranTemplates().getChildFile("Earlier.trnpad");
    nrv::test::WriteFile(kept, earlier);

    const juce::File log = LogTo("logs/earlier.log", "description notice\nmidi info\ntiming notice\n");
    nrv::test::WindowManager windowManager;
    Program program({"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER="});
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; })) << ReadFile(log);
    const int pid = program.GetPid();
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    // Its row, the one user template, below the factory Default.
    const auto loaded = [&] { return ReadFile(log).find("Load preset Earlier:OK") != std::string::npos; };
    ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kTemplateRowX, kEarlierRowY); }, loaded))
        << ReadFile(log);
    ASSERT_NO_FATAL_FAILURE(StartTheRun(windowManager, pid, log));

    // The run goes on to its end by itself; the program is left once it is over.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[TEST 6] OK") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(Count(text, "[TEST 1] OK"), 1u) << text;
    for (const char* pad : {"[TEST 1] ReceiveMIDIValue pad1 | ", "[TEST 1] ReceiveMIDIValue pad4 | "})
        EXPECT_NE(text.find(pad), std::string::npos) << pad << "\n" << text;
    EXPECT_EQ(ReadFile(kept), earlier);
}
