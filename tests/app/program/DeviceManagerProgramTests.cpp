// The device manager in a user's hands: the real program with a simulated controller, driven with
// the real pointer and keys, its templates read on disk.
#include "tests/app/program/Desktop.h"
#include "tests/app/program/ProgramDriver.h"
#include "tests/app/program/WindowClose.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using nrv::test::DataRoot;
using nrv::test::ReadFile;

using namespace nrv::test::program;

namespace device_manager_program
{
// Places in the window's first layout with the Torran Pad selected (menu bar 24 high, the left
// column at 4, the centre panel at 228): the Velocity Curve box of the first pad's page, an empty
// spot of that page, and the "Save" button of the unsaved-changes question (382 x 209, its three
// buttons along the bottom) in the question's own window.
constexpr int kVelocityCurveX = 394;
constexpr int kVelocityCurveY = 243;
constexpr int kEmptyX = 600;
constexpr int kEmptyY = 500;
constexpr int kQuestionSaveX = 57;
constexpr int kQuestionSaveY = 185;

// The Torran Pad's "ControllerMap" tab, and on its picture the left part of the aftertouch switch
// (which the device's Options value holds as bit 1), where the label starts.
constexpr int kControllerMapTabX = 588;
constexpr int kTabY = 50;
constexpr int kAftertouchX = 630;
constexpr int kAftertouchY = 236;

// The last tab, the device's settings. Its page scrolled to the end by the wheel over an empty spot
// shows the Options knob whole. (A wheel over a knob there turns it and scrolls the page too.)
constexpr int kDeviceSettingsTabX = 909;
constexpr int kSettingsEmptyX = 756;
constexpr int kSettingsEmptyY = 504;
constexpr int kOptionsX = 398;
constexpr int kOptionsY = 668;

// On the Torran Pad's picture (drawn at about 1.29 times its photograph's size): the LED Brightness
// knob and its value box below it, and the Root Note bar, whose value box covers it.
constexpr int kLedKnobX = 760;
constexpr int kLedKnobY = 158;
constexpr int kLedBoxY = 186;
constexpr int kRootNoteX = 772;
constexpr int kRootNoteY = 224;

// On the picture at the map: the Play button, the first two pads and the second knob; below the
// picture, the tab bar of the panel of the control picked there, which names the control's items.
constexpr juce::Point<int> kPlay{848, 355};
constexpr juce::Point<int> kPad1{405, 390};
constexpr juce::Point<int> kPad2{519, 390};
constexpr juce::Point<int> kKnob2{511, 177};
const juce::Rectangle<int> kPickedTabs{232, 562, 300, 22};

// Clicks an empty spot of the window first, so that the keys reach it.
bool KeyToWindow(nrv::test::WindowManager& windowManager, int pid, const std::string& key)
{
    return windowManager.ClickInWindow(pid, kEmptyX, kEmptyY) && RunXdotool({"key", key});
}

// Makes a new user template with the keyboard and names it `name`. Ctrl+N is pressed once: the
// window takes its keys from the moment it shows, and a second press after a slow first one would
// make a second template and open its editor over the name being typed.
testing::AssertionResult MakeNamedTemplate(nrv::test::WindowManager& windowManager, int pid, const juce::File& log,
                                           const std::string& name)
{
    const std::size_t editorsBefore = Count(ReadFile(log), "[Rename] Name editor shown");
    const int before = UserTemplates();
    if (!WaitFor([&] { return windowManager.FindWindow(pid) != 0; }) || !KeyToWindow(windowManager, pid, "ctrl+n"))
        return testing::AssertionFailure() << "no window took Ctrl+N";
    if (!WaitFor([&] { return UserTemplates() > before; }))
        return testing::AssertionFailure() << "New was not reached\n" << ReadFile(log);
    // Keys typed before the editor shows go elsewhere, for the user as for the test.
    if (!WaitFor([&] { return Count(ReadFile(log), "[Rename] Name editor shown") > editorsBefore; }))
        return testing::AssertionFailure() << "no name editor\n" << ReadFile(log);
    if (!RunXdotool({"type", "--delay", "50", name}) || !RunXdotool({"key", "Return"}))
        return testing::AssertionFailure() << "xdotool did not type";
    if (!WaitFor([&] { return TorranTemplates().getChildFile(name + ".trnpad").existsAsFile(); }))
        return testing::AssertionFailure() << "the template was not named " << name << "\n" << ReadFile(log);
    return testing::AssertionSuccess();
}

// Picks the entry below the current one in the first pad's Velocity Curve box: the template is
// then modified, which the window's title shows with "*". Only the click that opens the box is
// repeated (a click before the window takes input is lost); a second pick would go one further.
testing::AssertionResult ChangeTheVelocityCurve(nrv::test::WindowManager& windowManager, int pid)
{
    const auto open = [&] { return windowManager.ClickInWindow(pid, kVelocityCurveX, kVelocityCurveY); };
    if (!RepeatUntil(open, [&] { return windowManager.CountWindows(pid) > 1; }))
        return testing::AssertionFailure() << "the box was not reached";
    if (!RunXdotool({"key", "Down"}) || !RunXdotool({"key", "Return"}))
        return testing::AssertionFailure() << "xdotool did not press the keys";
    if (!WaitFor([&] { return juce::String(windowManager.WindowTitle(pid)).endsWith("*"); }))
        return testing::AssertionFailure() << "nothing changed: " << windowManager.WindowTitle(pid);
    return testing::AssertionSuccess();
}

// The program with a simulated Torran Pad, started by each test once it has chosen what to log.
class DeviceManagerProgram : public testing::Test
{
protected:
    void SetUp() override { NRV_REQUIRE_DISPLAY(); }

    // Starts the program logging these categories into `logName` and waits until it has
    // selected the device.
    void Start(const juce::String& logName, const std::string& categories)
    {
        log = LogTo("logs/" + logName, categories);
        program = std::make_unique<Program>(
            std::vector<std::string>{"NORVANE_SIMULATED_DEVICES=TorranPad", "NORVANE_UPDATE_SERVER="});
        pid = program->GetPid();
        ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("Update device OK") != std::string::npos; }))
            << ReadFile(log);
    }

    // The values the program wrote in the messages the log shows beginning with `prefix`, in order.
    std::vector<std::string> Writes(const std::string& prefix) const
    {
        std::vector<std::string> values;
        const std::string text = ReadFile(log);
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
            values.push_back(text.substr(at + prefix.size(), 2));
        return values;
    }

    // Made before the program, which looks the window manager's atoms up as it starts.
    nrv::test::WindowManager windowManager;
    juce::File log;
    std::unique_ptr<Program> program;
    int pid = 0;
};
} // namespace device_manager_program

using device_manager_program::DeviceManagerProgram;

// An interrupt or a termination with unsaved changes asks first, as the close button does: Cancel
// keeps the program and the change, more interrupts while the question is open open no second
// one, and Save keeps the change on disk before the program ends.
TEST_F(DeviceManagerProgram, AQuitSignalWithUnsavedChangesAsksFirstAndLosesNothing)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("quit.log", "description notice\ntiming notice\nexit notice\n"));

    ASSERT_TRUE(MakeNamedTemplate(windowManager, pid, log, "Kept"));
    const juce::File kept = TorranTemplates().getChildFile("Kept.trnpad");
    ASSERT_NE(ReadFile(kept).find("\"1_5\": 0,"), std::string::npos) << ReadFile(kept);
    ASSERT_TRUE(ChangeTheVelocityCurve(windowManager, pid));

    // The question shows over the window, and the program waits for it.
    const auto questionShown = [&] { return windowManager.CountWindows(pid) == 2; };
    program->Signal(SIGINT);
    ASSERT_TRUE(WaitFor(questionShown)) << ReadFile(log);
    // A second interrupt while it is open asks nothing more: once it has been taken, Cancel
    // (Escape) leaves the window alone, still modified, the change not written.
    program->Signal(SIGINT);
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "Quit requested.") == 2; })) << ReadFile(log);
    // A question opened by that request is shown before the program takes its next message: the
    // window is mapped and the display synchronised as it shows. A third interrupt, taken after
    // it, marks the point where a second question would be on the display.
    program->Signal(SIGINT);
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "Quit requested.") == 3; })) << ReadFile(log);
    EXPECT_EQ(windowManager.CountWindows(pid), 2) << ReadFile(log);
    const auto cancel = [] { return RunXdotool({"key", "Escape"}); };
    ASSERT_TRUE(RepeatUntil(cancel, [&] { return windowManager.CountWindows(pid) == 1; }))
        << windowManager.CountWindows(pid) << " windows\n"
        << ReadFile(log);
    EXPECT_TRUE(juce::String(windowManager.WindowTitle(pid)).endsWith("Kept*")) << windowManager.WindowTitle(pid);
    EXPECT_NE(ReadFile(kept).find("\"1_5\": 0,"), std::string::npos);
    EXPECT_EQ(ReadFile(log).find("Norvane closed."), std::string::npos) << ReadFile(log);

    // A termination asks the same; Save writes the change, then the program ends.
    program->Signal(SIGTERM);
    ASSERT_TRUE(WaitFor(questionShown)) << ReadFile(log);
    const auto save = [&]
    {
        const unsigned long question = windowManager.FindSmallestWindow(pid);
        return question != 0 && ClickWithXdotool(question, kQuestionSaveX, kQuestionSaveY);
    };
    ASSERT_TRUE(RepeatUntil(save, [&] { return windowManager.CountWindows(pid) < 2; })) << ReadFile(log);
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_NE(ReadFile(kept).find("\"1_5\": 1,"), std::string::npos) << ReadFile(kept);
    EXPECT_TRUE(EndsWithTheEngine(ReadFile(log)));
}

// Synchronised, New sends the new template to the device; the name the user types as soon as the
// name editor shows names the template.
TEST_F(DeviceManagerProgram, TheNameTypedRightAfterNewWhileSynchronisedNamesTheTemplate)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("new.log", "description notice\ntiming notice\nmidi notice\n"));

    // Sync marks the device synchronised, recalls it into a new template, reads the device
    // settings and marks it synchronised again. Ctrl+Y is pressed once, as Ctrl+N below: a second
    // press after a slow first one would end the sync.
    const auto marks = [&] { return Count(ReadFile(log), "| Torran Pad synchronised."); };
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() >= 2; })) << ReadFile(log);
    ASSERT_TRUE(WaitFor([&] { return UserTemplates() == 1; })) << ReadFile(log);
    // The recalled template's own name editor comes first.
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "[Rename] Name editor shown") == 1; })) << ReadFile(log);

    ASSERT_TRUE(MakeNamedTemplate(windowManager, pid, log, "Stage"));
    EXPECT_EQ(UserTemplates(), 2);
    EXPECT_NE(ReadFile(log).find("| Store Memory #0 in Torran Pad"), std::string::npos) << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// The aftertouch switch on the Torran Pad's picture, pressed where its label starts, sets the
// aftertouch bit of the device's Options and keeps the bit the device had set.
TEST_F(DeviceManagerProgram, ThePadAftertouchSwitchSendsTheAftertouchBitAlone)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("aftertouch.log", "description notice\nmidi info\n"));

    // The device's Options (global parameter 6 of block 40) as the program writes it.
    const std::string optionsWrite = "| [Out] f0 00 3a 5c 7f 21 02 00 28 06 ";
    const auto sent = [&] { return ReadFile(log).find(optionsWrite) != std::string::npos; };
    const auto press = [&]
    {
        return windowManager.ClickInWindow(pid, kControllerMapTabX, kTabY) &&
               windowManager.ClickInWindow(pid, kAftertouchX, kAftertouchY);
    };
    ASSERT_TRUE(RepeatUntil(press, sent)) << "the switch was not reached\n" << ReadFile(log);
    const std::string text = ReadFile(log);
    // Options reads 1 from the device: with aftertouch on it is 3.
    EXPECT_NE(text.find(optionsWrite + "03 f7"), std::string::npos) << text;
    EXPECT_EQ(Count(text, optionsWrite), 1u) << text;
    EXPECT_EQ(program->Interrupt(), 0);
}

// Synchronised, the device's Options is one value in the two views that show it: the settings
// page's knob and the picture's aftertouch switch each change the value the other view set last,
// one step or one bit, and each view shows what the other did.
TEST_F(DeviceManagerProgram, OptionsIsOneValueOnTheSettingsPageAndOnThePicture)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("options.log", "description notice\ntiming notice\nmidi info\n"));
    const auto marks = [&] { return Count(ReadFile(log), "| Torran Pad synchronised."); };
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() >= 2; })) << ReadFile(log);

    // The values of Options the program wrote, in order.
    const std::string optionsWrite = "| [Out] f0 00 3a 5c 7f 21 02 00 28 06 ";
    const auto writes = [&] { return Writes(optionsWrite); };
    // The value of the one write that the gesture makes.
    const auto written = [&](const std::function<bool()>& gesture) -> std::string
    {
        const std::size_t before = writes().size();
        if (!gesture() || !WaitFor([&] { return writes().size() > before; }))
            return "nothing";
        return writes()[before];
    };
    const unsigned long window = windowManager.FindWindow(pid);
    // A drag of 20 pixels turns the knob (100 pixels for its whole range of 0 to 7) one step.
    const auto turnOptions = [&](int steps)
    { return DragWithXdotool(window, kOptionsX, kOptionsY, -20 * steps); };
    const auto openSettings = [&]
    {
        return windowManager.ClickInWindow(pid, kDeviceSettingsTabX, kTabY) &&
               RunXdotool({"mousemove", "--window", std::to_string(window), std::to_string(kSettingsEmptyX),
                           std::to_string(kSettingsEmptyY), "sleep", "0.3", "click", "--repeat", "10", "--delay",
                           "50", "5", "sleep", "0.5"});
    };
    const auto pressAftertouch = [&]
    {
        return windowManager.ClickInWindow(pid, kControllerMapTabX, kTabY) && RunXdotool({"sleep", "0.5"}) &&
               windowManager.ClickInWindow(pid, kAftertouchX, kAftertouchY);
    };

    // The device holds 1: the switch sets bit 1.
    EXPECT_EQ(written(pressAftertouch), "03") << ReadFile(log);
    // The knob shows 3 and goes on from there: 5, bit 1 clear.
    ASSERT_TRUE(openSettings());
    EXPECT_EQ(written([&] { return turnOptions(1); }), "04") << ReadFile(log);
    EXPECT_EQ(written([&] { return turnOptions(1); }), "05") << ReadFile(log);
    // The switch shows bit 1 clear, and sets it in 5, keeping bit 2.
    EXPECT_EQ(written(pressAftertouch), "07") << ReadFile(log);
    ASSERT_TRUE(openSettings());
    EXPECT_EQ(written([&] { return turnOptions(-1); }), "06") << ReadFile(log);
    EXPECT_EQ(program->Interrupt(), 0);
}

// Synchronised, a change of the first pad's Velocity Curve sends the first pad's values and
// nothing else: not the device's Tempo nor the Root Note, whose keys begin with the pad's number.
TEST_F(DeviceManagerProgram, APadsChangeSendsThatPadsValuesOnly)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("pad.log", "description notice\ntiming notice\nmidi info\n"));
    const auto marks = [&] { return Count(ReadFile(log), "| Torran Pad synchronised."); };
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() >= 2; })) << ReadFile(log);
    const std::size_t synchronised = ReadFile(log).size();

    // Writes of one value into the working memory: parameter, item, value.
    const std::string write = "| [Out] f0 00 3a 5c 7f 21 02 00 ";
    const auto writes = [&]
    {
        std::vector<std::string> sent;
        const std::string text = ReadFile(log);
        for (auto at = text.find(write, synchronised); at != std::string::npos; at = text.find(write, at + 1))
            sent.push_back(text.substr(at + write.size(), 5));
        return sent;
    };
    ASSERT_TRUE(ChangeTheVelocityCurve(windowManager, pid));
    // The pad's five values (Mode, Channel, Note, CC, Velocity Curve) go out together.
    ASSERT_TRUE(WaitFor([&] { return writes().size() >= 5; })) << ReadFile(log);
    // Anything else would have gone out with them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(writes(), (std::vector<std::string>{"01 01", "02 01", "03 01", "04 01", "05 01"}))
        << ReadFile(log).substr(synchronised);
}

// The LED Brightness knob and the Root Note bar on the Torran Pad's picture, moved by the real
// pointer, show the number the device got. The knob takes 250 pixels of its own for its range of
// 0 to 10: a drag of 42 pixels on the screen turns it 1.3 steps, which a shown number rounded from
// where the knob stopped puts one above what the device is sent. The bar goes where the pointer
// is, 127 steps over its height; a move of less than 5 pixels is a click, which opens its box.
TEST_F(DeviceManagerProgram, ThePicturesKnobAndBarShowTheNumberTheDeviceGot)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("picture.log", "description notice\ntiming notice\nmidi info\n"));
    // Synchronised, so that the Root Note, a template value, is sent as well.
    const auto marks = [&] { return Count(ReadFile(log), "| Torran Pad synchronised."); };
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() >= 2; })) << ReadFile(log);

    const auto writes = [&](const std::string& prefix) { return Writes(prefix); };
    const auto atTheMap = [&]
    {
        return windowManager.ClickInWindow(pid, kControllerMapTabX, kTabY) && RunXdotool({"sleep", "0.5"});
    };
    const auto hex = [](const std::string& text) { return std::stoi(text, nullptr, 16); };

    ASSERT_TRUE(atTheMap());
    const unsigned long window = windowManager.FindWindow(pid);

    struct Move
    {
        const char* what;
        std::string prefix;
        int x, y, dy, boxY;
    };
    const std::string led = "| [Out] f0 00 3a 5c 7f 21 02 00 28 05 ";
    const std::string rootNote = "| [Out] f0 00 3a 5c 7f 21 02 00 29 01 ";
    const Move moves[] = {
        {"LED Brightness", led, kLedKnobX, kLedKnobY, 42, kLedBoxY},
        {"LED Brightness", led, kLedKnobX, kLedKnobY, 42, kLedBoxY},
        {"Root Note", rootNote, kRootNoteX, kRootNoteY, -9, kRootNoteY},
        {"Root Note", rootNote, kRootNoteX, kRootNoteY, 6, kRootNoteY},
        {"Root Note", rootNote, kRootNoteX, kRootNoteY, -6, kRootNoteY},
        {"Root Note", rootNote, kRootNoteX, kRootNoteY, 10, kRootNoteY},
    };
    for (const Move& move : moves)
    {
        SCOPED_TRACE(std::string(move.what) + " moved " + std::to_string(move.dy));
        const std::size_t before = writes(move.prefix).size();
        ASSERT_TRUE(DragWithXdotool(window, move.x, move.y, move.dy));
        ASSERT_TRUE(WaitFor([&] { return writes(move.prefix).size() > before; })) << ReadFile(log);
        const std::string text = ReadValueBox(windowManager, pid, move.x, move.boxY);
        // Read after the box: any later write of the same move has gone out by then.
        EXPECT_EQ(text, std::to_string(hex(writes(move.prefix).back()))) << ReadFile(log);
    }
    // The Root Note is a value of the template the sync made: saved, the program ends unasked.
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+s"));
    ASSERT_TRUE(WaitFor([&] { return !juce::String(windowManager.WindowTitle(pid)).endsWith("*"); }));
    EXPECT_EQ(program->Interrupt(), 0);
}

namespace device_manager_program
{
const std::string kImportTitle = "^Import device settings$";
} // namespace device_manager_program

// Synchronised, device settings imported from a file go to the device like any change: Tempo
// (two digits) and MIDI Clock are written, and the device holds them, as a Sync off and on that
// reads them back and the settings exported then show.
TEST_F(DeviceManagerProgram, DeviceSettingsImportedWhileSynchronisedReachTheDevice)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("import.log", "description notice\ntiming notice\nmidi info\n"));
    const auto marks = [&] { return Count(ReadFile(log), "| Torran Pad synchronised."); };
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() >= 2; })) << ReadFile(log);

    // Tempo 196.4 (1964: digits 15 and 44) and MIDI Clock External.
    const juce::File file = TorranTemplates().getChildFile("tp.trnpad_ds");
    nrv::test::WriteFile(file, "1_40\n15\n2_40\n44\n3_40\n1\n");
    const std::string write = "| [Out] f0 00 3a 5c 7f 21 02 00 28 ";
    const auto wrote = [&](const std::string& value)
    { return ReadFile(log).find(write + value + " f7") != std::string::npos; };
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsImportX, kImportTitle)) << ReadFile(log);
    ASSERT_TRUE(ChooseFile(kImportTitle, file));
    EXPECT_TRUE(WaitFor([&] { return wrote("01 0f") && wrote("02 2c") && wrote("03 01"); })) << ReadFile(log);

    // Sync off and on again reads the device's settings.
    const auto desynchronised = [&] { return Count(ReadFile(log), "| Torran Pad desynchronised."); };
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return desynchronised() >= 1; })) << ReadFile(log);
    const std::size_t before = marks();
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return marks() > before; })) << ReadFile(log);
    const juce::File back = TorranTemplates().getChildFile("back.trnpad_ds");
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsExportX, "^Export device settings$"));
    ASSERT_TRUE(ChooseFile("^Export device settings$", back));
    ASSERT_TRUE(WaitFor([&] { return back.existsAsFile(); }));
    const std::string exported = ReadFile(back);
    EXPECT_NE(exported.find("1_40\n15\n2_40\n44\n3_40\n1\n"), std::string::npos) << exported;
    EXPECT_EQ(program->Interrupt(), 0);
}

// The Kestrel 49's device settings imported on the synchronised Torran Pad: a box says the file is
// another device's, nothing is sent, and the settings exported then are those exported before.
TEST_F(DeviceManagerProgram, AnotherDevicesSettingsFileIsNamedSoAndChangesNothing)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("other.log", "description notice\ntiming notice\nmidi info\ngui notice\n"));
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    ASSERT_TRUE(KeyToWindow(windowManager, pid, "ctrl+y"));
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(log), "| Torran Pad synchronised.") >= 2; })) << ReadFile(log);
    const auto exportTo = [&](const juce::File& file)
    {
        return OpenSettingsChooser(windowManager, pid, kSettingsExportX, "^Export device settings$") &&
               ChooseFile("^Export device settings$", file) && WaitFor([&] { return file.existsAsFile(); });
    };
    const juce::File before = TorranTemplates().getChildFile("before.trnpad_ds");
    ASSERT_TRUE(exportTo(before)) << ReadFile(log);

    const juce::File file = TorranTemplates().getChildFile("ks.kst_ds");
    nrv::test::WriteFile(file, "0_30\n0\n1_30\n1\n2_30\n24\n");
    ASSERT_TRUE(OpenSettingsChooser(windowManager, pid, kSettingsImportX, kImportTitle)) << ReadFile(log);
    const std::size_t start = ReadFile(log).size();
    ASSERT_TRUE(ChooseFile(kImportTitle, file));
    EXPECT_TRUE(WaitFor([] { return Shows("^Error$"); })) << ReadFile(log);
    // The box's text, as the log keeps it.
    const std::string said = file.getFullPathName().toStdString() +
                             " holds another device's settings, none of the Torran Pad's. Nothing was changed.";
    EXPECT_NE(ReadFile(log).find("| " + said), std::string::npos) << ReadFile(log);
    EXPECT_TRUE(PressInBox("^Error$", "Return"));
    EXPECT_EQ(ReadFile(log).find("| [Out] f0 00 3a 5c 7f 21 02 00 ", start), std::string::npos) << ReadFile(log);

    const juce::File after = TorranTemplates().getChildFile("after.trnpad_ds");
    ASSERT_TRUE(exportTo(after)) << ReadFile(log);
    EXPECT_EQ(ReadFile(after), ReadFile(before));
    EXPECT_EQ(program->Interrupt(), 0);
}

// Each control picked on the map's picture is framed there, and the panel below the picture shows
// its fields, whichever page holds the control: Pad 1, Pad 2 and Knob 2 each put tabs on the panel
// that the Play button's (shown first) and one another's are not, and Play picked again puts back
// its own.
TEST_F(DeviceManagerProgram, ThePanelBelowTheMapShowsTheControlPickedOnIt)
{
    using namespace device_manager_program;
    ASSERT_NO_FATAL_FAILURE(Start("map.log", "description notice\ntiming notice\n"));
    ASSERT_TRUE(WaitFor([&] { return windowManager.FindWindow(pid) != 0; }));
    const auto tabs = [&] { return windowManager.CaptureWindow(pid, kPickedTabs); };
    // An area once two looks 200 ms apart see the same.
    const auto settledAt = [&](const juce::Rectangle<int>& area)
    {
        juce::Image last, now;
        WaitFor(
            [&]
            {
                if (now.isValid())
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                last = std::exchange(now, windowManager.CaptureWindow(pid, area));
                return now.isValid() && SameImages(last, now);
            });
        return now;
    };
    const auto settled = [&] { return settledAt(kPickedTabs); };
    const auto atTheMap = [&] {
        return windowManager.ClickInWindow(pid, kControllerMapTabX, kTabY) && RunXdotool({"sleep", "0.5"});
    };
    // The page below the tabs changes once the map is shown.
    const juce::Rectangle<int> page{232, 72, 768, 660};
    // The first page as it stays once painted: a look at it half drawn would differ from it
    // without the map's tab taking the click.
    const juce::Image before = settledAt(page);
    ASSERT_TRUE(before.isValid());
    // Clicked once whatever the page does: a first page still painting on a loaded machine changes
    // by itself, which alone would pass for the map without its tab ever being clicked.
    ASSERT_TRUE(atTheMap());
    ASSERT_TRUE(RepeatUntil(atTheMap, [&] { return !SameImages(windowManager.CaptureWindow(pid, page), before); }));
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPlay.x, kPlay.y));
    std::vector<juce::Image> shown{settled()};
    SaveShot(shown.back(), "map-panel-play");

    for (const auto& [name, at] :
         {std::pair<const char*, juce::Point<int>>{"Pad 1", kPad1}, {"Pad 2", kPad2}, {"Knob 2", kKnob2}})
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(windowManager.ClickInWindow(pid, at.x, at.y));
        const auto isNew = [&](const juce::Image& now)
        {
            return now.isValid() && std::none_of(shown.begin(), shown.end(),
                                                 [&](const juce::Image& old) { return SameImages(old, now); });
        };
        EXPECT_TRUE(WaitFor([&] { return isNew(tabs()); }));
        shown.push_back(settled());
        SaveShot(shown.back(), "map-panel-" + juce::String(name).replaceCharacter(' ', '-'));
    }
    ASSERT_TRUE(windowManager.ClickInWindow(pid, kPlay.x, kPlay.y));
    EXPECT_TRUE(WaitFor([&] { return SameImages(tabs(), shown.front()); }));
    EXPECT_EQ(program->Interrupt(), 0);
}
