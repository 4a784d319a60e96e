// The hardware test in the real program on a simulated controller: "Diagnosis" opened with its
// key, Start pressed with the real pointer, and the simulated device's tester doing what each test
// awaits.
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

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
    const int pid = program.GetPid();

    // Ctrl+T shows the test panel: the window grows no new window, so its Start button is pressed
    // until the run has begun (a click before the panel shows reaches the centre panel instead).
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kStepraEmptyX, kStepraEmptyY) && RunXdotool({"key", "ctrl+t"}));
    const auto begun = [&]
    { return ReadFile(log).find("[TEST] start first test suite - send debug mode msg") != std::string::npos; };
    ASSERT_TRUE(RepeatUntil([&] { return windowManager.ClickInWindow(pid, kStartX, kStartY); }, begun))
        << ReadFile(log);

    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("[TEST 1] OK") != std::string::npos; })) << ReadFile(log);
    EXPECT_EQ(program.Interrupt(), 0);
    const std::string text = ReadFile(log);
    for (const char* report : {"] ReceiveMIDIValue  | 102 | ", "] ReceiveMIDIValue  | 103 | ", "] ReceiveMIDIValue  | 104 | "})
        EXPECT_EQ(Count(text, report), 1u) << report << "\n" << text;
}
