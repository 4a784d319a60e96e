/*
 * Drives a test panel the way a tester would, with button clicks, key presses and reports fed in
 * by hand, and checks its texts, colours and mode setting as well as the commands that reach a
 * simulated device. The usual path is to load a test description, connect if messages or parameter
 * requests matter, build the panel and start a run or a suite. The suites live in the Device
 * singleton, which the panel and the checks both read, so a mode choice changes what a suite index
 * means. Effects inside the panel can be checked right after a click, while messages to the device
 * need the message loop pumped first.
 */
#include "tests/app/testmode/TestModeSupport.h"

#include "platform/AtomicFile.h"
#include "platform/ScriptedModal.h"

#include <algorithm>

using namespace nrv;
using namespace nrv::test;

namespace
{
// Stands for a report that no known control sent. Such a report can still meet a message awaited
// by midiId, but not one awaited by controlId.
const Control* const kNoControl = nullptr;

// Reads the names from the device, not from the panel's buttons, and keeps their order, so a
// comparison with a list also checks the order of the run.
std::vector<std::string> SuiteNames()
{
    std::vector<std::string> names;
    for (const auto& suite : Device::GetInstance()->testSuites)
        names.push_back(suite.GetName().toStdString());
    return names;
}

// Counts lines, not occurrences: a line that holds the text twice counts once, and a longer line
// that merely contains the text counts too.
int CountOf(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// The index is zero-based. A negative one becomes a huge size_t in the cast, so at() throws for it
// just as it does for one past the end.
juce::Colour SuiteColour(TestPanel& panel, int index)
{
    return panel.GetSuiteButtons().at(static_cast<std::size_t>(index))->findColour(juce::TextButton::buttonColourId);
}

// One suite per single-test case, for the checks of received messages.
constexpr const char* kRuleDescription = R"({
    "mode": "QA",
    "strings": [],
    "colors": [{"id": 1, "value": "0xFF0000FF"}, {"id": 2, "value": "0xFF00FF00"}],
    "tests": [
        {"id": 1, "validation": {"type": "auto", "expectedMsg": [
            {"zoneIds": [5, 6], "midiIds": [74, 75], "value": [10, 20], "preColor": 1, "postColor": 2}]}},
        {"id": 2, "validation": {"type": "auto", "expectedMsg": [{"midiId": 74, "value": 64}]}},
        {"id": 3, "validation": {"type": "auto", "expectedMsg": [{"midiId": 74}]}},
        {"id": 4, "validation": {"type": "auto", "expectedMsg": [{"controlId": "pad1", "value": [1, 127]}]}},
        {"id": 5, "validation": {"type": "auto", "expectedMsg": [{"controlId": "PAD1"}]}},
        {"id": 6, "validation": {"type": "auto", "expectedMsg_OnlyOne": 1, "expectedMsg": [
            {"controlId": ["pad1", "pad2"]}]}}
    ],
    "testSuites": [
        {"id": 1, "name": "Range", "testIds": [1]},
        {"id": 2, "name": "Exact", "testIds": [2]},
        {"id": 3, "name": "Any", "testIds": [3]},
        {"id": 4, "name": "Control", "testIds": [4]},
        {"id": 5, "name": "Case", "testIds": [5]},
        {"id": 6, "name": "OnlyOne", "testIds": [6]}
    ]
})";

// The parameter check alone (a suite without tests), and three times over.
constexpr const char* kCheckDescription = R"({
    "mode": "QA",
    "strings": [{"id": 1, "desc": "Look at the device."}],
    "colors": [],
    "tests": [{"id": 1, "stringId": 1, "validation": {"type": "manual"}}],
    "testSuites": [
        {"id": 1, "name": "FW-Params"},
        {"id": 2, "name": "FW-Params", "testIds": [1, 1, 1]}
    ]
})";
} // namespace

// Outside repair mode a run goes through every suite the mode shows, in order, with the
// tester's actions on the simulated device, and ends with every suite passed.
TEST_F(TestModeFixture, FullRunPassesInEveryModeOutsideRepair)
{
    LoadDevice();
    Connect();
    MakePanel();
    LogLines log;
    // The expected message is the protocol's own header plus a fixed tail. It is compared as whole
    // byte strings below, so a message with one byte more or less does not count.
    const std::vector<std::uint8_t> header = HexToBytes(mProtocol->GetMessageHeader());
    std::vector<std::uint8_t> debugMode = header;
    debugMode.insert(debugMode.end(), {0x5a, 0x13, 0xe6, 0xb2, 0x48, 0xf7});

    // Mode 0 is missing because it is the repair mode, where the tester picks the suites; the next
    // test covers it.
    const struct
    {
        int mode;
        std::vector<std::string> suites;
    } cases[] = {
        {1, {"Controls", "Sequencer", "FW-Params"}},
        {2, {"Controls", "FW-Params"}},
        {3, {"Controls", "Sequencer", "Lights", "FW-Params"}},
        {4, {"Controls", "Sequencer", "Lights", "FW-Params"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SelectMode(c.mode);
        ASSERT_EQ(SuiteNames(), c.suites);
        // Both logs are emptied before the start, so the positions and counts checked below belong
        // to this mode's run alone.
        mPicture.mLog.clear();
        mTestMode->ClearTestCommands();
        const auto storeBefore = StoreValues();
        // The connection lasts through all four modes and these requests add up, so the check is
        // relative: in the second pass debugBefore is 1 and the total must become 2.
        const int debugBefore = mTestMode->GetDebugModeRequests();

        ClickStart();
        // The debug-mode message went out once, byte for byte.
        ASSERT_TRUE(PumpUntil([&] { return mTestMode->GetDebugModeRequests() == debugBefore + 1; }));
        const auto received = mDevice->GetReceivedMessages();
        EXPECT_EQ(std::count_if(received.begin(), received.end(),
                                [&](const juce::MidiMessage& m) { return BytesOf(m) == debugMode; }),
                  debugBefore + 1);
        // Suite 0's pre-commands, then test 0's (its own, then its start colours).
        ASSERT_GE(mPicture.mLog.size(), 9u);
        EXPECT_EQ(mPicture.mLog[0], "control pad1 0xFF202020");
        EXPECT_EQ(mPicture.mLog[7], "control shift 0xFF202020");
        EXPECT_EQ(mPicture.mLog[8], "control pad1 0xFFFF9900");
        EXPECT_EQ(mPanel->GetStatusText(), "Suite Controls : Test 1");
        EXPECT_EQ(mPanel->GetDescriptionText(), "Press each pad once, firmly.");
        // One button both starts the run and moves it on. It stays disabled here because this test
        // passes through received messages, not by a click.
        EXPECT_EQ(mPanel->GetStartButton().getButtonText(), "Next");
        EXPECT_FALSE(mPanel->GetStartButton().isEnabled());
        for (std::size_t i = 0; i < mPanel->GetSuiteButtons().size(); ++i)
            EXPECT_EQ(mPanel->GetSuiteButtons()[i]->isEnabled(), i == 0) << i;
        EXPECT_EQ(SuiteColour(*mPanel, 0), juce::Colours::orange);

        // SPACE counts only in repair mode; the key is taken all the same.
        EXPECT_TRUE(mPanel->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
        // The index is still 0, so the key was consumed without validating the first awaited
        // message.
        EXPECT_EQ(mPanel->GetExpectedIndex(), 0);

        RunToTheEnd();
        EXPECT_EQ(mPanel->GetStatusText(), "All testsuites OK");
        EXPECT_FALSE(mPanel->GetStartButton().isEnabled());
        for (int i = 0; i < static_cast<int>(c.suites.size()); ++i)
            EXPECT_EQ(SuiteColour(*mPanel, i), juce::Colours::green) << i;
        // Every suite's closing commands reached the device.
        const auto commands = mTestMode->GetTestCommands();
        EXPECT_EQ(CountOf(commands, "midi b0 79 00"), 1);
        // The expected counts follow the suites of the mode: mode 2 has no Sequencer, so its
        // command must be absent, and Lights appears in modes 3 and 4 only.
        EXPECT_EQ(CountOf(commands, "midi b0 77 00"), c.mode == 2 ? 0 : 1);
        EXPECT_EQ(CountOf(commands, "sysex 5a 20 01"), c.mode >= 3 ? 1 : 0);
        // The parameter check of FW-Params left the device and the template as they were.
        ExpectDeviceAndStoreUnchanged(storeBefore);
        EXPECT_TRUE(mValues->GetErrors().empty());
    }
    // Checked after the loop, so the four runs together must leave the host with a single sync.
    EXPECT_EQ(mHost.syncs, 1);
    EXPECT_FALSE(mHost.lastRecall);
    EXPECT_GE(log.Count("] OK"), 1);
}

// In repair mode Start only switches the device to debug mode. Nothing runs until a suite is
// clicked, and after it passes the panel goes back to waiting instead of moving to the next suite.
TEST_F(TestModeFixture, RepairModeWaitsForASuiteAndSpaceValidatesOneMessage)
{
    LoadDevice();
    Connect();
    MakePanel();
    SelectMode(0);
    ASSERT_EQ(SuiteNames(), (std::vector<std::string>{"Controls", "Sequencer", "Lights"}));
    LogLines log;

    ClickStart();
    ASSERT_TRUE(PumpUntil([&] { return mTestMode->IsInDebugMode(); }));
    EXPECT_EQ(mPanel->GetStatusText(), "Choose your test");
    EXPECT_TRUE(mPicture.mLog.empty());
    // An index of -1 means that no suite is running.
    EXPECT_EQ(mPanel->GetCurrentSuite(), -1);
    for (const auto& button : mPanel->GetSuiteButtons())
    {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
    }

    ClickSuite(1);
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Sequencer : Test 4");
    for (const auto& button : mPanel->GetSuiteButtons())
        EXPECT_TRUE(button->isEnabled());
    // The status text changes inside the click, but this command travels to the device, so its
    // arrival has to be waited for.
    ASSERT_TRUE(PumpUntil([&] { return CountOf(mTestMode->GetTestCommands(), "midi b0 77 7f") == 1; }));

    // Each SPACE validates exactly the awaited message.
    const int expectedCount = static_cast<int>(CurrentTest().GetExpectedMsgs().size());
    // The key presses below depend on this number: one with Shift and fifteen in the loop make
    // sixteen, and the last one ends the suite.
    ASSERT_EQ(expectedCount, 16);
    // A held Shift must not stop the key from counting.
    EXPECT_TRUE(mPanel->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(mPanel->GetExpectedIndex(), 1);
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Sequencer : Test 4 : Received : Keypress SPACE");
    // The key goes through the same path as a report, with -1 as its parameter. The log is counted
    // before the loop, which adds more such lines.
    EXPECT_EQ(log.Count("[LOG] ## inParamId = -1"), 1);
    EXPECT_EQ(log.Count("[TEST 4] ReceiveMIDIValue Keypress SPACE"), 1);
    for (int i = 1; i < expectedCount; ++i)
        mPanel->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey));

    // The suite passed; the run waits for the next choice, and "Next" does nothing.
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Sequencer passed.");
    EXPECT_EQ(mPanel->GetCurrentSuite(), -1);
    EXPECT_EQ(SuiteColour(*mPanel, 1), juce::Colours::green);
    for (const auto& button : mPanel->GetSuiteButtons())
        EXPECT_TRUE(button->isEnabled());
    ClickStart();
    EXPECT_EQ(mPanel->GetCurrentSuite(), -1);
    // Still the one request from the first click, so the idle "Next" did not start the run again.
    EXPECT_EQ(mTestMode->GetDebugModeRequests(), 1);

    // A test validated by hand passes with "Next".
    ClickSuite(2);
    EXPECT_EQ(mPanel->GetDescriptionText(), "Is the status LED red? Validate by hand.");
    // With no awaited message to validate, SPACE leaves a log line but does not pass the test; the
    // click on "Next" does.
    mPanel->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey));
    EXPECT_EQ(log.Count("[TEST 5] Manual validation : nothing to do"), 1);
    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Lights passed.");
    ASSERT_TRUE(PumpUntil([&] { return CountOf(mTestMode->GetTestCommands(), "sysex 5a 20 00") == 1; }));
    EXPECT_EQ(CountOf(mTestMode->GetTestCommands(), "sysex 5a 20 01"), 1);
}

// Each report against the message a single-test suite awaits.
TEST_F(TestModeFixture, ReceivedReportsAgainstTheExpectedMessages)
{
    // There is no connection here, since the reports are handed straight to the panel.
    LoadDevice(kRuleDescription);
    MakePanel();
    // These point into the device's own controls. The description is not loaded again in this
    // test, so they stay valid to its end.
    const Control* pad1 = &Device::GetInstance()->controls.at("pad1");
    const Control* pad2 = &Device::GetInstance()->controls.at("pad2");

    // Suite 0 awaits parameter 74 and then 75, both with a value from 10 to 20. The limits belong
    // to the range, so 10 and 20 pass while 9 and 21 fail, and 75 with 15 fails because 74 is due
    // first. Suite 1 takes 64 alone, and suite 2, which gives no value, takes 0 as well as 127.
    const struct
    {
        int suite;
        // Suites 3 to 5 match by control name. The name is case-sensitive, so pad1 does not meet
        // "PAD1" in suite 4. In suite 5 one control of the list is enough, so pad2 passes without
        // pad1 before it.
        const Control* control;
        // Ignored when the awaited message names a control: in suite 3 both -1 and 5 pass with
        // pad1, and only the value decides.
        int param;
        int value;
        bool passes;
    } cases[] = {
        {0, nullptr, 74, 10, true}, {0, nullptr, 74, 15, true},  {0, nullptr, 74, 20, true},
        {0, nullptr, 74, 9, false}, {0, nullptr, 74, 21, false}, {0, nullptr, 75, 15, false},
        {1, nullptr, 74, 64, true}, {1, nullptr, 74, 63, false}, {1, nullptr, 74, -1, false},
        {2, nullptr, 74, 0, true},  {2, nullptr, 74, 127, true}, {2, nullptr, 73, 0, false},
        {3, pad1, -1, 1, true},     {3, pad1, 5, 127, true},     {3, pad1, -1, 0, false},
        {3, pad2, -1, 64, false},   {3, nullptr, -1, 64, false}, {4, pad1, -1, 64, false},
        {5, pad2, 3, 3, true},      {5, nullptr, 3, 3, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.suite) + ": " + std::to_string(c.param) + " " + std::to_string(c.value));
        // Ends whatever the previous case left running, so its suite or message index cannot be
        // taken for this case's result.
        mPanel->Exit();
        ClickSuite(c.suite);
        ASSERT_EQ(mPanel->GetCurrentSuite(), c.suite);
        mPanel->ReceiveMIDIValue(c.control, c.param, c.value);
        // A pass shows in one of two ways. A suite with one message is finished and is no longer
        // current, while suite 0 has two messages, so it stays current and its index goes from 0
        // to 1.
        const bool passed = mPanel->GetCurrentSuite() != c.suite || mPanel->GetExpectedIndex() > 0;
        EXPECT_EQ(passed, c.passes);
    }

    // A met message with a zone colours it, and the next awaited message's zone.
    mPanel->Exit();
    ClickSuite(0);
    // Starting the suite already coloured a zone, so the map is emptied to leave only what the
    // report causes.
    mPicture.mZones.clear();
    mPanel->ReceiveMIDIValue(kNoControl, 74, 15);
    // Zone 5 belongs to the message just met and takes postColor 2; zone 6 belongs to the message
    // now awaited and takes preColor 1.
    EXPECT_EQ(mPicture.mZones[5], "0xFF00FF00");
    EXPECT_EQ(mPicture.mZones[6], "0xFF0000FF");

    // The received text, in decimal and in hexadecimal.
    mPanel->ReceiveMIDIValue(pad1, 10, 127);
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Range : Test 1 : Received : pad1 | 10 | 127 HexFormat a | 7f");
    mPanel->ReceiveMIDIValue(kNoControl, 0, -1);
    // Without a control the name is empty, which leaves two spaces before the bar. A value of -1
    // is written in hexadecimal as its 32-bit pattern.
    EXPECT_EQ(mPanel->GetStatusText(), "Suite Range : Test 1 : Received :  | 0 | -1 HexFormat 0 | ffffffff");

    // No report counts outside a running test.
    mPanel->Exit();
    mPanel->ReceiveMIDIValue(kNoControl, 74, 15);
    EXPECT_EQ(mPanel->GetStatusText(), "Exit called. Click on Start to restart the test suite");
}

// A suite button in the middle of a test starts the new test at its first expected message.
TEST_F(TestModeFixture, SuiteButtonStartsAtTheFirstExpectedMessage)
{
    LoadDevice();
    MakePanel();
    SelectMode(1);
    ClickStart();
    // Meets the first message, so the index is 1 when the other suite is clicked. If it were
    // carried over, the new test would skip its own first message.
    mPanel->ReceiveMIDIValue(&Device::GetInstance()->controls.at("pad1"), 21, 5);
    ASSERT_EQ(mPanel->GetExpectedIndex(), 1);

    ClickSuite(1);
    EXPECT_EQ(mPanel->GetExpectedIndex(), 0);
    mPanel->ReceiveMIDIValue(kNoControl, 0x40, 127);
    EXPECT_EQ(mPanel->GetExpectedIndex(), 1);
}

// The suite and its test each have one sysex and one zone colour as closing commands, with
// different values, so both logs show whose commands ran first.
TEST_F(TestModeFixture, ExitRunsTheSuiteClosingCommandsBeforeTheTests)
{
    LoadDevice(R"({
        "mode": "QA", "strings": [], "colors": [{"id": 1, "value": "0xFF0000FF"}, {"id": 2, "value": "0xFF00FF00"}],
        "tests": [{"id": 1,
            "postCommands": [{"type": "midiSysex", "commands": ["5A2102"]}, {"type": "gui", "commands": [{"color": 2, "zone": 8}]}],
            "validation": {"type": "auto", "expectedMsg": [{"midiId": 74}]}}],
        "testSuites": [{"id": 1, "name": "Only", "testIds": [1],
            "postCommands": [{"type": "midiSysex", "commands": ["5A2101"]}, {"type": "gui", "commands": [{"color": 1, "zone": 9}]}]}]
    })");
    Connect();
    MakePanel();
    ClickStart();
    ASSERT_EQ(mPanel->GetCurrentSuite(), 0);
    // Drops the colours set at the start. The command list needs no such step, as this description
    // has no opening commands.
    mPicture.mLog.clear();
    mPanel->buttonClicked(&mPanel->GetExitButton());

    EXPECT_EQ(mPicture.mLog, (std::vector<std::string>{"zone 9 0xFF0000FF", "zone 8 0xFF00FF00"}));
    // The zone colours are set within the click, but the sysex messages must first reach the
    // device before their order can be compared.
    ASSERT_TRUE(PumpUntil([&] { return mTestMode->GetTestCommands().size() == 2; }));
    EXPECT_EQ(mTestMode->GetTestCommands(), (std::vector<std::string>{"sysex 5a 21 01", "sysex 5a 21 02"}));
    EXPECT_EQ(mPanel->GetStatusText(), "Exit called. Click on Start to restart the test suite");
    EXPECT_EQ(mPanel->GetStartButton().getButtonText(), "Start");
    EXPECT_TRUE(mPanel->GetStartButton().isEnabled());
    EXPECT_FALSE(mPanel->GetExitButton().isEnabled());
    // The control buttons have the look's colours again.
    for (const auto& button : mPicture.mButtons)
        EXPECT_EQ(button->findColour(Look::controlButtonOnFillColourId),
                  mLook.findColour(Look::controlButtonOnFillColourId));
}

// The first suite has no tests, so the parameter check is all it does. The check runs to its end
// inside the click, which is why the result text can be read on the next line.
TEST_F(TestModeFixture, ParameterCheckRestoresTheDeviceAndTheTemplate)
{
    LoadDevice(kCheckDescription);
    Connect();
    MakePanel();
    // Taken before the start, as the check writes to the device and its result is compared with
    // this copy.
    const auto storeBefore = StoreValues();
    const int keys = static_cast<int>(storeBefore.size());

    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "PASS Get/Set well connected on HW.");
    // Read, write, read again and restore for every key.
    EXPECT_TRUE(RequestsReach(4 * keys));
    // An exact count after the wait: ten keys, for example, must give 40 requests, with no retry
    // and no key left out.
    EXPECT_EQ(mValues->GetRequestCount(), 4 * keys);
    ExpectDeviceAndStoreUnchanged(storeBefore);
    EXPECT_TRUE(mValues->GetErrors().empty());
    EXPECT_FALSE(mPanel->IsParameterCheckRunning());
}

TEST_F(TestModeFixture, ParameterCheckReportsAKeyItCannotRead)
{
    LoadDevice(kCheckDescription);
    // Names item 5 and parameter 12, the pair that the log line below reports.
    mKeyTheDeviceLacks = "5_12";
    Connect();
    MakePanel();
    const auto storeBefore = StoreValues();
    LogLines log;

    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "FAIL Get/Set well connected on HW.");
    // Counted twice, first for any key and then for this one. Both give 1, so no other key failed.
    EXPECT_EQ(log.Count("Get Failed on HW: "), 1);
    EXPECT_EQ(log.Count("Get Failed on HW: Item:[5] Param:[12]"), 1);
    EXPECT_EQ(log.Count("Set Failed on HW: "), 0);
    // Nothing was written where the read failed.
    EXPECT_EQ(CountOf(mValues->GetErrors(), "set of an unknown value"), 0);
    ExpectDeviceAndStoreUnchanged(storeBefore);
}

// Uses the second suite, which lists the same manual test three times, so the check must run again
// at each start of that test.
TEST_F(TestModeFixture, ParameterCheckRunsAtEveryTestOfTheSuite)
{
    LoadDevice(kCheckDescription);
    Connect();
    MakePanel();
    const auto storeBefore = StoreValues();
    const int keys = static_cast<int>(storeBefore.size());

    ClickSuite(1);
    EXPECT_TRUE(RequestsReach(4 * keys));
    EXPECT_EQ(mValues->GetRequestCount(), 4 * keys);
    EXPECT_EQ(mPanel->GetStatusText(), "Suite FW-Params : Test 1");
    // These two clicks pass the first and second tests and start the next ones, each with its own
    // check, which brings the total to three rounds.
    ClickStart();
    ClickStart();
    EXPECT_TRUE(RequestsReach(3 * 4 * keys));
    EXPECT_EQ(mValues->GetRequestCount(), 3 * 4 * keys);
    // Passes the last test. No test starts after it, so the request count must not grow.
    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "All testsuites OK");
    EXPECT_EQ(mValues->GetRequestCount(), 3 * 4 * keys);
    ExpectDeviceAndStoreUnchanged(storeBefore);
}

// While the check runs only Exit is offered, and Exit stops it with every value restored.
TEST_F(TestModeFixture, ExitStopsTheParameterCheckCleanly)
{
    LoadDevice(kCheckDescription);
    Connect();
    MakePanel();
    const auto storeBefore = StoreValues();
    const int keys = static_cast<int>(storeBefore.size());

    // Must be set before the click, because the check starts and ends within that click.
    WhenTheCheckRuns(
        [&]
        {
            EXPECT_FALSE(mPanel->GetStartButton().isEnabled());
            EXPECT_TRUE(mPanel->GetExitButton().isEnabled());
            // A mode choice replaces the suites, so it has to be blocked while a check of one of
            // them is running.
            EXPECT_FALSE(mPanel->GetModeComboBox().isEnabled());
            for (const auto& button : mPanel->GetSuiteButtons())
                EXPECT_FALSE(button->isEnabled());
            // A click on a disabled button changes nothing.
            ClickSuite(1);
            mPanel->buttonClicked(&mPanel->GetExitButton());
        });
    ClickStart();

    // Without this, a hook that was never called would leave the expectations inside it unchecked
    // and unnoticed.
    EXPECT_TRUE(mCheckHookRan);
    EXPECT_FALSE(mPanel->IsParameterCheckRunning());
    EXPECT_EQ(mPanel->GetStatusText(), "Exit called. Click on Start to restart the test suite");
    EXPECT_EQ(mPanel->GetCurrentSuite(), -1);
    EXPECT_TRUE(mPanel->GetStartButton().isEnabled());
    EXPECT_TRUE(mPanel->GetModeComboBox().isEnabled());
    // Once every value is back on the device, the last restore has arrived.
    ExpectDeviceAndStoreUnchanged(storeBefore);
    // Fewer requests than a full check shows that it stopped early, and a multiple of four shows
    // that no key was left half done. A stop in the middle of the third key, for example, must
    // still end at 12.
    EXPECT_LT(mValues->GetRequestCount(), 4 * keys);
    EXPECT_EQ(mValues->GetRequestCount() % 4, 0);
}

// Closing the program runs from the message loop too: the panel may be deleted while its check runs.
TEST_F(TestModeFixture, PanelDeletedDuringTheParameterCheck)
{
    LoadDevice(kCheckDescription);
    Connect();
    MakePanel();
    const auto storeBefore = StoreValues();
    WhenTheCheckRuns(
        [&]
        {
            mRelay.reset();
            mPanel.reset();
        });
    // The hook empties mPanel while this call is still on the stack, so the click goes through a
    // plain pointer, which is not used afterwards. The panel's click handler must not touch its
    // own members once the check returns and finds the panel gone.
    TestPanel* panel = mPanel.get();
    panel->buttonClicked(&panel->GetStartButton());

    EXPECT_TRUE(mCheckHookRan);
    EXPECT_EQ(mPanel, nullptr);
    ExpectDeviceAndStoreUnchanged(storeBefore);
}

TEST_F(TestModeFixture, CheckNeedsTheMakersProtocol)
{
    LoadDevice(kCheckDescription);
    // Removed after the load, so the click finds a device without a protocol and must answer with
    // a text instead of a check.
    Device::GetInstance()->SetProtocol(nullptr);
    MakePanel();
    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "This test can be done only on controller with VelmoraProtocol");
}

// The panel shows the configured mode without changing it; only the user's choice is written.
TEST_F(TestModeFixture, ModeComboKeepsTheSettingUntilTheUserChooses)
{
    // Written before the load, which takes the mode from it; "PCBA" is index 3.
    WriteSetting(kDiagnosticModeKey, "PCBA");
    LoadDevice();
    ASSERT_EQ(Device::GetInstance()->testModeIndex, 3);
    MakePanel();
    // Gives queued notifications time to arrive. A combo box that announced its first selection
    // asynchronously would overwrite the setting only now, so a check without pumping could miss
    // it.
    Pump(50);
    mPanel->setVisible(true);
    Pump(50);
    EXPECT_EQ(ReadSetting(kDiagnosticModeKey), "PCBA");
    EXPECT_EQ(mPanel->GetModeComboBox().getText(), "PCBA");
    EXPECT_EQ(Device::GetInstance()->testModeIndex, 3);
    EXPECT_EQ(mPanel->GetSuiteButtons().size(), 4u);

    // The synchronous notification makes the panel handle the choice before this call returns, so
    // the next lines can check the result without pumping.
    mPanel->GetModeComboBox().setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(ReadSetting(kDiagnosticModeKey), "QA");
    EXPECT_EQ(Device::GetInstance()->testModeIndex, 1);
    EXPECT_EQ(SuiteNames(), (std::vector<std::string>{"Controls", "Sequencer", "FW-Params"}));
    EXPECT_EQ(mPanel->GetSuiteButtons().size(), 3u);
    EXPECT_EQ(mPanel->GetStatusText(), "Exit called. Click on Start to restart the test suite");
}

TEST_F(TestModeFixture, BrokenDescriptionOnModeChoiceShowsErrorAndLeavesNoSuites)
{
    LoadDevice();
    MakePanel();
    ASSERT_FALSE(mPanel->GetSuiteButtons().empty());
    // Replaces the description after the panel was built; the mode choice below reads it again. It
    // is broken by its value array, which holds one number where two are needed.
    WriteTestDescription(R"({"strings": [], "colors": [],
        "tests": [{"id": 1, "validation": {"type": "auto", "expectedMsg": [{"midiId": 1, "value": [10]}]}}],
        "testSuites": [{"id": 1, "name": "A", "testIds": [1]}]})");

    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    // The answer is queued in advance, since the box opens during the selection below and would
    // otherwise have none.
    modal.PressButton("Ok");
    mPanel->GetModeComboBox().setSelectedItemIndex(3, juce::sendNotificationSync);

    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Error");
    EXPECT_TRUE(modal.Records()[0].text.contains("Value Array should be [Min, Max]"));
    EXPECT_TRUE(Device::GetInstance()->testSuites.empty());
    EXPECT_TRUE(mPanel->GetSuiteButtons().empty());
    // With no suites left, Start must not reach for a first one.
    ClickStart();
    EXPECT_EQ(mPanel->GetStatusText(), "Choose your test");
}

// A chosen mode that the settings file does not take is used, and one box says it was not kept,
// naming the file and the reason.
TEST_F(TestModeFixture, AModeTheSettingsFileRefusesIsUsedAndTheBoxSaysItWasNotKept)
{
    WriteSetting(kDiagnosticModeKey, "PCBA");
    LoadDevice();
    MakePanel();
    platform::ScriptedModal modal;
    platform::ScopedModal scoped(modal);
    modal.PressButton("Ok");
    platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::Write);
    mPanel->GetModeComboBox().setSelectedItemIndex(1, juce::sendNotificationSync);
    // The fault is a setting of the whole process, so it covers just the selection and is cleared
    // at once; left on, it would break later writes too.
    platform::SetAtomicWriteFaultForTesting(platform::AtomicWriteFault::None);

    // The choice takes effect in memory although the file keeps its old value.
    EXPECT_EQ(Device::GetInstance()->testModeIndex, 1);
    EXPECT_EQ(ReadSetting(kDiagnosticModeKey), "PCBA");
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Error");
    EXPECT_TRUE(modal.Records()[0].text.contains(kPreferencesFile().getFullPathName() + ": Cannot write "))
        << modal.Records()[0].text;
}

TEST_F(TestModeFixture, SuiteButtonsShareTheContentWidth)
{
    MakePanel();
    const struct
    {
        // Each button takes its width plus a gap of 10. Three at 100 start at 10, 120 and 230 and
        // do not stretch to fill the row. Eight at that width would need 890 of the 600 available,
        // so they shrink to 60 and need 570.
        int suites;
        int width;
        std::vector<int> xs;
    } cases[] = {
        {3, 100, {10, 120, 230}},
        {8, 60, {10, 80, 150, 220}},
    };
    // Used only to ask for the scroll bar's thickness, which is added below so that 600 remains
    // for the content.
    juce::Viewport probe;
    const int panelWidth = 600 + 4 + probe.getScrollBarThickness();
    for (const auto& c : cases)
    {
        // Fills the device directly with empty suites, as only their number matters for the
        // layout. The buttons must be built after this and before the panel is laid out.
        Device::GetInstance()->testSuites.assign(static_cast<std::size_t>(c.suites), TestSuite());
        mPanel->BuildSuiteButtons();
        mPanel->setBounds(0, 0, panelWidth, 150);
        // Called explicitly because setBounds lays out only when the size changes, and in the
        // second pass the size is the same as before.
        mPanel->resized();
        for (std::size_t i = 0; i < c.xs.size(); ++i)
        {
            const auto bounds = mPanel->GetSuiteButtons().at(i)->getBounds();
            EXPECT_EQ(bounds, juce::Rectangle<int>(c.xs[i], 50, c.width, 30)) << c.suites << " suites, button " << i;
        }
    }
}
