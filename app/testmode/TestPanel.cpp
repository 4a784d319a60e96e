/*
 * Runs hardware test suites against the connected controller: it sends a test's commands and moves
 * on when the expected MIDI values have come back. The buttons drive StartTest and NextTest;
 * incoming values reach ReceiveMIDIValue, which calls NextTest after the last match, and NextTest
 * calls StartTest for the following test. The place in the run is kept in mCurrentSuite,
 * mCurrentTest and mExpectedIndex, with suite -1 when none is chosen. In mode 0 the user picks the
 * suites, in other modes they follow in order. The parameter check runs the message loop, so the
 * panel can change or vanish during StartTest.
 */
#include "app/testmode/TestPanel.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/shell/Look.h"
#include "app/shell/ModalDialogs.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <map>
#include <string>

namespace nrv
{
namespace
{
constexpr int kModeItemCount = Device::kTestModeCount;

CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

juce::Colour DefaultColour(int colourId)
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour(colourId);
}

// False for -1, the panel's mark for no suite or test, and false for every index when the size is
// 0.
bool IsIndexOf(int index, std::size_t size)
{
    return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The field behind each value key, found the way the value store registers its keys: the item
// type's fields under the item's key, and the global fields under their global id.
std::map<std::string, const Field*> FieldsByKey(const Device& device)
{
    // The map holds plain pointers to fields it does not own, so it is good only as long as the
    // device keeps those fields.
    std::map<std::string, const Field*> fields;
    for (const auto& entry : device.items)
    {
        const Item& item = entry.second;
        if (item.GetType() == nullptr)
            continue;
        const std::int32_t itemId = Editor::GetValueItemId(&item);
        const std::vector<std::int32_t> subItemIds = Editor::GetSubItemIds(&item);
        for (const Field* field : item.GetType()->GetFields())
            if (field != nullptr)
                fields[Editor::MakeKeyText(itemId, field->GetParamId(), subItemIds)] = field;
    }
    // Global fields go in last, so one whose key text equals an item field's key replaces it.
    for (const Device::FieldGroup& group : device.GetGlobalFieldGroups())
        for (const Field* field : group.fields)
            if (field != nullptr)
                fields[Editor::MakeKeyText(field->GetGlobalParamId(), field->GetParamId(), {})] = field;
    return fields;
}

// A value other than `read` that the field accepts and a data byte can carry: one up, or one down
// at the top of the range.
int ProbeValue(int read, const Field* field)
{
    // The field's range is first cut to 0 to 127. In a range of 0 to 100, a read 50 gives 51 and a
    // read 100 gives 99; in 10 to 20, a read 2 gives 10. When the range is empty, or holds just
    // the value read, that value comes back unchanged and the caller's set check can only show
    // that it is still there.
    const int low = std::max(0, field != nullptr ? field->GetMinValue() : 0);
    const int high = std::min(127, field != nullptr ? field->GetMaxValue() : 127);
    if (high < low)
        return read;
    if (read < high)
        return std::max(read + 1, low);
    if (read > low)
        return std::min(read - 1, high);
    return read;
}
} // namespace

TestPanel::TestPanel(ITestPanelHost* host, ITestPicture* picture)
    : mHost(host)
    , mPicture(picture)
{
    setName("Test Panel");
    mViewport = std::make_unique<juce::Viewport>("Test Panel Viewport");
    mContent = std::make_unique<juce::Component>("Test Panel Content");
    mModeComboBox = std::make_unique<juce::ComboBox>();
    mStartButton = std::make_unique<juce::TextButton>("Start");
    mExitButton = std::make_unique<juce::TextButton>("Exit");
    mStatusLabel = std::make_unique<juce::Label>();
    mDescriptionLabel = std::make_unique<juce::Label>();

    mContent->setBounds(0, 0, 0, 0);
    // With false the viewport does not own the content. The unique_ptr does, which is why the
    // destructor takes it out of the viewport first.
    mViewport->setViewedComponent(mContent.get(), false);
    addAndMakeVisible(*mViewport);

    // Item ids start at 1 because JUCE's ComboBox uses id 0 for no selection. The item's index,
    // counted from 0, is the test mode.
    for (int i = 0; i < kModeItemCount; ++i)
        mModeComboBox->addItem(Device::kTestModeNames[i], i + 1);
    mContent->addAndMakeVisible(*mModeComboBox);
    mModeComboBox->addListener(this);
    mContent->addAndMakeVisible(*mStatusLabel);
    mContent->addAndMakeVisible(*mDescriptionLabel);
    mStartButton->addListener(this);
    mExitButton->addListener(this);
    mContent->addAndMakeVisible(*mStartButton);
    mContent->addAndMakeVisible(*mExitButton);

    mDescriptionLabel->setFont(juce::Font("Arial Unicode MS", 18.0f, juce::Font::plain));

    // Called at the end because both methods use the child components without null checks.
    ResetPanel();
    resized();
}

TestPanel::~TestPanel()
{
    mStopParameterCheck = true;
    // The children go before mContent, their parent, and mContent before the viewport that shows
    // it.
    mSuiteButtons.clear();
    mModeComboBox.reset();
    mStartButton.reset();
    mExitButton.reset();
    mStatusLabel.reset();
    mDescriptionLabel.reset();
    mViewport->setViewedComponent(nullptr, false);
    mContent.reset();
    mViewport.reset();
}

void TestPanel::SetStatus(const juce::String& text)
{
    mStatusLabel->setText(text, juce::dontSendNotification);
}

// Asks the device each time, so a new mode takes effect at once. In this mode suites are started
// by their buttons, the space key can pass an expected message, and the run stops after each
// suite.
bool TestPanel::InRepairMode()
{
    return Device::GetInstance()->testModeIndex == 0;
}

void TestPanel::SetSuiteButtonColour(juce::TextButton& button, juce::Colour colour)
{
    button.setColour(juce::TextButton::buttonColourId, colour);
}

void TestPanel::SetControlButtonColours(int firstId, juce::Colour first, int secondId, juce::Colour second)
{
    for (auto& button : mControlButtons)
        if (button != nullptr)
        {
            button->setColour(firstId, first);
            button->setColour(secondId, second);
        }
}

void TestPanel::ColourZone(int zoneId, const juce::String& colour)
{
    // Zone -1 stands for no zone, so a message without one leaves the picture as it is.
    if (zoneId != -1 && mPicture != nullptr)
        mPicture->SetZoneColour(zoneId, colour);
}

void TestPanel::resized()
{
    mViewport->setBounds(2, 2, getWidth() - 4, getHeight() - 4);
    // The content is made smaller than the viewport by the thickness of the scroll bars, so it
    // fits even when they are shown.
    const int contentWidth = mViewport->getWidth() - mViewport->getScrollBarThickness();
    const int contentHeight = mViewport->getHeight() - mViewport->getScrollBarThickness();
    mContent->setSize(contentWidth, contentHeight);

    mModeComboBox->setBounds(10, 10, 100, 30);
    mStatusLabel->setBounds(110, 9, contentWidth, 30);
    const int count = static_cast<int>(mSuiteButtons.size());
    // The added 2 keeps the divisor above 0 when there are no suites, and leaves room for the
    // gaps. A content width of 600 with 8 suites gives 600 / 10 = 60, and the last button ends at
    // 10 + 7 × 70 + 60 = 560. With 2 suites the 150 is cut to 100.
    const int width = std::min(100, contentWidth / (count + 2));
    for (int i = 0; i < count; ++i)
        mSuiteButtons[static_cast<std::size_t>(i)]->setBounds(10 + i * (width + 10), 50, width, 30);
    mStartButton->setBounds(10, 100, 50, 30);
    mExitButton->setBounds(70, 100, 50, 30);
    mDescriptionLabel->setBounds(130, 100, contentWidth - 300, 30);
}

void TestPanel::paint(juce::Graphics& g)
{
    g.setColour(findColour(Look::consoleBackgroundColourId));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 6.0f);
}

void TestPanel::setVisible(bool shouldBeVisible)
{
    // Showing or hiding drops the current run, while a repeated call with the same value leaves a
    // running test alone.
    if (isVisible() != shouldBeVisible)
        ResetPanel();
    juce::Component::setVisible(shouldBeVisible);
}

void TestPanel::ResetPanel()
{
    // A parameter check may be running further up the call stack. It looks at this flag after each
    // key and then ends.
    mStopParameterCheck = true;
    mExpectedIndex = 0;
    // Test and suite both at -1 tell buttonClicked that the next press of Start opens a new run.
    mCurrentTest = -1;
    mCurrentSuite = -1;

    mStartButton->setButtonText("Start");
    mStartButton->setEnabled(true);
    mExitButton->setEnabled(false);

    for (auto& button : mControlButtons)
        if (button != nullptr)
            button->setVisible(true);

    // The suite buttons stay hidden and disabled until StartTest opens a run, and they lose the
    // orange or green of the last one.
    for (auto& button : mSuiteButtons)
    {
        button->setEnabled(false);
        button->setVisible(false);
        button->setColour(juce::TextButton::buttonColourId, DefaultColour(juce::TextButton::buttonColourId));
        button->setColour(juce::TextButton::buttonOnColourId, DefaultColour(juce::TextButton::buttonOnColourId));
    }

    // The device's mode, shown without acting on it: only the user's choice reloads the suites
    // and becomes the setting.
    const int mode = Device::GetInstance()->testModeIndex;
    // A mode outside the list leaves the box at its present choice.
    if (mode >= 0 && mode < kModeItemCount)
        mModeComboBox->setSelectedItemIndex(mode, juce::dontSendNotification);
    mModeComboBox->setEnabled(true);

    SetStatus({});
    mDescriptionLabel->setText({}, juce::dontSendNotification);
}

void TestPanel::BuildSuiteButtons()
{
    // Button i stands for suite i: buttonClicked turns the button's place into the suite index and
    // StartTest colours by it. The buttons must therefore be rebuilt in the order of the device's
    // list.
    mSuiteButtons.clear();
    for (const TestSuite& suite : Device::GetInstance()->testSuites)
    {
        auto button = std::make_unique<juce::TextButton>(suite.GetName());
        button->setButtonText(suite.GetName());
        button->addListener(this);
        mContent->addAndMakeVisible(*button);
        mSuiteButtons.push_back(std::move(button));
    }

    if (mPicture != nullptr)
    {
        mControlButtons.clear();
        // Without a host the picture's buttons are still collected for colouring and showing, but
        // get no navigation listener.
        juce::Button::Listener* navigation = mHost != nullptr ? mHost->GetControlButtonListener() : nullptr;
        for (juce::Button* button : mPicture->GetControlButtons())
        {
            if (button == nullptr)
                continue;
            mControlButtons.emplace_back(button);
            if (navigation != nullptr)
            {
                // A button holds a listener once.
                button->removeListener(navigation);
                button->addListener(navigation);
            }
        }
    }
    resized();
}

void TestPanel::buttonClicked(juce::Button* button)
{
    auto* textButton = dynamic_cast<juce::TextButton*>(button);
    if (textButton == nullptr)
        return;

    if (textButton == mStartButton.get())
    {
        // The check runs the message loop, so a click can arrive in the middle of it; starting a
        // test then would nest one run in another.
        if (mParameterCheckRunning)
            return;
        mStartButton->setButtonText("Next");
        mExitButton->setEnabled(true);
        SetStatus("Choose your test");
        // Both are -1 together only after a reset. In repair mode they stay so until a suite
        // button is pressed, and this button then opens the run again. Otherwise it means Next and
        // passes the current test by hand.
        if (mCurrentSuite == -1 && mCurrentTest == -1)
        {
            // The colours have alpha 0, so the on-state fill and outline of the controls are fully
            // transparent during a run.
            SetControlButtonColours(Look::controlButtonOnFillColourId, juce::Colour(0x00FFFFFFu),
                                    Look::controlButtonOnOutlineColourId, juce::Colour(0x00FFFFFFu));
            StartTest();
        }
        else
        {
            NextTest();
        }
        return;
    }

    if (textButton == mExitButton.get())
    {
        Exit();
        return;
    }

    for (std::size_t i = 0; i < mSuiteButtons.size(); ++i)
        if (mSuiteButtons[i].get() == textButton)
        {
            if (mParameterCheckRunning)
                return;
            // The suite starts from its first test. A test that was current is left without its
            // post-commands, since only NextTest and Exit send those.
            mCurrentTest = 0;
            mCurrentSuite = static_cast<int>(i);
            SetStatus("Go to suite " + textButton->getButtonText());
            StartTest();
            return;
        }
}

void TestPanel::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox != mModeComboBox.get())
        return;

    Device* device = Device::GetInstance();
    const juce::String modeName = mModeComboBox->getText();
    std::int32_t mode = Device::kNoTestMode;
    if (Device::FindTestMode(modeName, mode))
    {
        Logger().LogNotice("description", "Update new test mode to ", Device::kTestModeNames[mode]);
        juce::String failure;
        // A fault can come back as a failed Result or as an exception. Both end up in `failure`,
        // so what follows has one case to handle.
        try
        {
            const juce::Result loaded = device->SetDeviceTest(mode);
            if (loaded.failed())
                failure = loaded.getErrorMessage();
        }
        catch (const std::exception& error)
        {
            failure = nrv::text::TextFromBytes(error.what());
        }
        juce::String notKept;
        // Written whether or not the description loaded. notKept stays empty unless the setting
        // could not be kept.
        WriteSetting(kDiagnosticModeKey, modeName, &notKept);
        if (failure.isNotEmpty())
        {
            // A broken description gives no suites rather than those read before the fault.
            device->testSuites.clear();
            device->zones.clear();
            Logger().LogError("description", "Test description not loaded for mode ", modeName, ": ", failure);
        }
        // One box for the choice: the description's fault, and the mode not kept for the next start.
        if (notKept.isNotEmpty())
            failure << (failure.isEmpty() ? "" : "\n\n") << notKept;
        if (failure.isNotEmpty())
            ErrorWindow::Show("Error", failure);
    }
    // Needed after a failed load too, since the old buttons would stand for suites that are gone.
    // New buttons are created visible, and the reset at the end of Exit hides and disables them
    // until Start is pressed.
    BuildSuiteButtons();
    Exit();
}

// Starts the test at mCurrentSuite and mCurrentTest, or opens a new run when no suite is chosen.
// It is entered from Start, from a suite button and from NextTest.
void TestPanel::StartTest()
{
    Device* device = Device::GetInstance();
    const auto suiteCount = device->testSuites.size();
    if (suiteCount == 0 || !IsIndexOf(mCurrentSuite, suiteCount))
    {
        // A run is opened only from -1 and only when there are suites. Any other index outside the
        // list is refused rather than treated as a new run.
        if (mCurrentSuite != -1 || suiteCount == 0)
            return;

        // A new run.
        if (!device->IsSynchronised() && mHost != nullptr)
            mHost->Sync(false);
        for (auto& button : mSuiteButtons)
            button->setVisible(true);
        if (IProtocol* protocol = device->GetProtocol())
        {
            const juce::String message = protocol->GetMessageHeader() + kDebugModeCode + "F7";
            Logger().LogNotice("midi", "[TEST] start first test suite - send debug mode msg ", message);
            MidiCommunication::GetInstance()->Send(message);
        }
        if (InRepairMode())
        {
            // The run waits here for the user's choice: mCurrentSuite stays -1 until buttonClicked
            // sets it and calls StartTest again.
            for (auto& button : mSuiteButtons)
                button->setEnabled(true);
            return;
        }
        // Synchronising may have reloaded the suites.
        if (device->testSuites.empty())
            return;
        mCurrentSuite = 0;
        mCurrentTest = 0;
    }

    const std::size_t suiteIndex = static_cast<std::size_t>(mCurrentSuite);
    // StartTest runs once per test, so the suite's own pre-commands are tied to test 0 and go out
    // once for each pass through the suite.
    if (mCurrentTest == 0)
        ExecuteCommands(device->testSuites[suiteIndex].GetPreCommands());

    // The running suite can be started over from its button, but the user cannot jump to another
    // one.
    if (!InRepairMode())
        for (std::size_t i = 0; i < mSuiteButtons.size(); ++i)
            mSuiteButtons[i]->setEnabled(i == suiteIndex);
    // Orange marks the suite under way. NextTest turns it green at the end, and ResetPanel gives
    // back the default colour.
    if (suiteIndex < mSuiteButtons.size())
        SetSuiteButtonColour(*mSuiteButtons[suiteIndex], juce::Colours::orange);

    // This suite is known by its name alone, and the check goes ahead of each test started in it.
    if (device->testSuites[suiteIndex].GetName() == kParameterSuiteName)
    {
        // Remembered so that a change made during the check can be noticed: a reset, for example,
        // puts both at -1.
        const int suiteBefore = mCurrentSuite;
        const int testBefore = mCurrentTest;
        juce::Component::SafePointer<TestPanel> alive(this);
        TestParameterGetSet();
        // The check runs the message loop: the panel may be gone, and Exit, a reset or a new
        // description ends this start here.
        if (alive == nullptr)
            return;
        if (mCurrentSuite != suiteBefore || mCurrentTest != testBefore ||
            !IsIndexOf(mCurrentSuite, device->testSuites.size()))
            return;
    }

    // Looked up only now, because the list may have been replaced while the check ran the message
    // loop, and an earlier reference would then be dangling.
    const TestSuite& suite = device->testSuites[static_cast<std::size_t>(mCurrentSuite)];
    // A suite without tests has nothing to wait for. Pressing Next leads to NextTest, which counts
    // it as passed.
    if (suite.GetTests().empty() || !IsIndexOf(mCurrentTest, suite.GetTests().size()))
        return;

    const Test& test = suite.GetTests()[static_cast<std::size_t>(mCurrentTest)];
    // Each test waits for its own first expected message, also after a suite button interrupted
    // another test.
    mExpectedIndex = 0;
    SetStatus("Suite " + suite.GetName() + " : Test " + juce::String(test.GetId()));
    if (test.GetDescription().isNotEmpty())
        mDescriptionLabel->setText(test.GetDescription(), juce::dontSendNotification);
    // Without expected messages the user judges the result and presses Next. With them the button
    // is locked, and NextTest unlocks it once ReceiveMIDIValue has seen them. The answer is noted
    // before the commands run, so `test` is not read after them.
    const bool waitsForMessages = !test.GetExpectedMsgs().empty();
    ExecuteCommands(test.GetPreCommands());
    if (waitsForMessages)
        mStartButton->setEnabled(false);
}

void TestPanel::NextTest()
{
    // Unlocked for whatever comes next; StartTest locks it again if the following test waits for
    // messages.
    mStartButton->setEnabled(true);
    Device* device = Device::GetInstance();
    if (device->testSuites.empty() || !IsIndexOf(mCurrentSuite, device->testSuites.size()))
        return;

    const std::size_t suiteIndex = static_cast<std::size_t>(mCurrentSuite);
    {
        const TestSuite& suite = device->testSuites[suiteIndex];
        if (!suite.GetTests().empty() && IsIndexOf(mCurrentTest, suite.GetTests().size()))
            ExecuteCommands(suite.GetTests()[static_cast<std::size_t>(mCurrentTest)].GetPostCommands());
    }

    mCurrentTest += 1;
    const TestSuite& suite = device->testSuites[suiteIndex];
    // In a suite of 3 tests the index goes from 2 to 3, equals the size, and the suite is done.
    // Below that, the code falls through to StartTest for the next test.
    if (mCurrentTest >= static_cast<int>(suite.GetTests().size()))
    {
        SetStatus("Suite " + suite.GetName() + " passed.");
        ExecuteCommands(suite.GetPostCommands());
        if (suiteIndex < mSuiteButtons.size())
            SetSuiteButtonColour(*mSuiteButtons[suiteIndex], juce::Colours::green);
        // Back at 0, so that StartTest sends the pre-commands of the next suite.
        mCurrentTest = 0;
        mDescriptionLabel->setText({}, juce::dontSendNotification);

        if (InRepairMode())
        {
            // No suite is chosen now, so incoming values are ignored until the user picks the next
            // one, which may be the same again.
            mCurrentSuite = -1;
            for (auto& button : mSuiteButtons)
                button->setEnabled(true);
            return;
        }

        mCurrentSuite += 1;
        if (mCurrentSuite >= static_cast<int>(device->testSuites.size()))
        {
            SetStatus("All testsuites OK");
            // Nothing is left to start. Exit resets the panel and makes Start available for a new
            // run.
            mStartButton->setEnabled(false);
            mCurrentSuite = -1;
            repaint();
            return;
        }
    }
    StartTest();
}

void TestPanel::Exit()
{
    SetStatus("Exit called. Click on Start to restart the test suite");
    Device* device = Device::GetInstance();
    // With no suite chosen there is nothing to wind down, and only the reset below takes place.
    if (IsIndexOf(mCurrentSuite, device->testSuites.size()))
    {
        // Copies: the commands may run the message loop.
        const TestSuite suite = device->testSuites[static_cast<std::size_t>(mCurrentSuite)];
        const int testIndex = mCurrentTest;
        // The suite's post-commands go out before those of the test, the reverse of the order in
        // NextTest.
        ExecuteCommands(suite.GetPostCommands());
        if (IsIndexOf(testIndex, suite.GetTests().size()))
            ExecuteCommands(suite.GetTests()[static_cast<std::size_t>(testIndex)].GetPostCommands());
    }
    ResetPanel();
    // Set a second time because ResetPanel clears the status; the first text is there while the
    // post-commands run.
    SetStatus("Exit called. Click on Start to restart the test suite");
    SetControlButtonColours(Look::controlButtonOnFillColourId, DefaultColour(Look::controlButtonOnFillColourId),
                            Look::controlButtonOffFillColourId, DefaultColour(Look::controlButtonOffFillColourId));
    repaint();
}

// Takes the list by value, so the loop runs over its own copy even if the suites are replaced
// while a command is carried out.
void TestPanel::ExecuteCommands(TestCommandList commands)
{
    for (const TestCommand& command : commands)
    {
        switch (command.mType)
        {
        case TestCommand::kSysex:
            if (IProtocol* protocol = Device::GetInstance()->GetProtocol())
            {
                // The command holds only the middle of the message as hexadecimal text; the
                // protocol's header and the closing F7 complete it. Without a protocol this
                // command is skipped and the rest of the list goes on.
                const juce::String text = protocol->GetMessageHeader() + command.mSysex + "F7";
                Logger().LogNotice("common", "[SYSEX] ", text);
                MidiCommunication::GetInstance()->Send(text);
            }
            break;
        case TestCommand::kControl:
            if (mPicture != nullptr)
                mPicture->SetControlColour(command.mControl.GetControlId(), command.mControl.GetColor());
            break;
        case TestCommand::kMidi:
        {
            const TestMidi& midi = command.mMidi;
            // The parser lets only channel messages through; records made elsewhere are held to
            // the same rule.
            if (midi.GetByte1() < 0x80 || midi.GetByte1() > 0xEF || midi.GetByte2() < 0 || midi.GetByte2() > 127 ||
                midi.GetByte3() < 0 || midi.GetByte3() > 127)
            {
                Logger().LogWarning("midi", "[TEST] MIDI command not sent, bytes out of range: ", midi.GetByte1(), " ",
                                    midi.GetByte2(), " ", midi.GetByte3());
                break;
            }
            MidiCommunication::GetInstance()->SendMessageNow(
                juce::MidiMessage(midi.GetByte1(), midi.GetByte2(), midi.GetByte3(), 0.0));
            break;
        }
        case TestCommand::kZone:
            if (mPicture != nullptr)
                mPicture->SetZoneColour(command.mZone.GetZoneId(), command.mZone.GetColor());
            break;
        }
    }
}

// Low -1 accepts every value. 64 with high -1 accepts 64 alone, and 10 with 20 accepts everything
// from 10 to 20, both ends included.
bool TestPanel::PassesValueRule(int value, int low, int high)
{
    if (low == -1)
        return true;
    if (high == -1)
        return value == low;
    return low <= value && value <= high;
}

// An expected MIDI id of -1 means the message is known by its control, which must then be present
// and have the same id. With any other MIDI id that number is compared and the control is not
// looked at. The value rule holds in both cases, and manual validation passes without any
// comparison.
bool TestPanel::PassesControlRule(const TestControl& expected, const Control* control, int inParamId,
                                  int inInputValue) const
{
    if (mManualValidation)
        return true;
    if (expected.GetMidiId() == -1)
        return control != nullptr && control->GetId() == expected.GetControlId() &&
               PassesValueRule(inInputValue, expected.GetValue(), expected.GetMaxValue());
    return expected.GetMidiId() == inParamId &&
           PassesValueRule(inInputValue, expected.GetValue(), expected.GetMaxValue());
}

void TestPanel::ReceiveMIDIValue(const Item* item, int inParamId, int inInputValue)
{
    ReceiveMIDIValue(item != nullptr ? item->GetControl() : nullptr, inParamId, inInputValue);
}

void TestPanel::ReceiveMIDIValue(const Control* control, int inParamId, int inInputValue)
{
    // The parameter check runs before the test's own start; nothing is awaited yet.
    if (mParameterCheckRunning)
        return;
    Device* device = Device::GetInstance();
    if (device->testSuites.empty() || !IsIndexOf(mCurrentSuite, device->testSuites.size()))
        return;
    const TestSuite& suite = device->testSuites[static_cast<std::size_t>(mCurrentSuite)];
    if (suite.GetTests().empty() || !IsIndexOf(mCurrentTest, suite.GetTests().size()))
        return;
    const Test& test = suite.GetTests()[static_cast<std::size_t>(mCurrentTest)];
    const juce::String testTag = "[TEST " + juce::String(test.GetId()) + "]";

    const juce::String received = mManualValidation ? juce::String("Keypress SPACE")
                                                    : (control != nullptr ? control->GetId() : juce::String()) + " | " +
                                                          juce::String(inParamId) + " | " + juce::String(inInputValue) +
                                                          " HexFormat " + juce::String::toHexString(inParamId) + " | " +
                                                          juce::String::toHexString(inInputValue);
    Logger().LogNotice("midi", testTag, " ReceiveMIDIValue ", received);
    SetStatus("Suite " + suite.GetName() + " : Test " + juce::String(test.GetId()) + " : Received : " + received);

    const TestCommandList& expectedMsgs = test.GetExpectedMsgs();
    // Input does not end a test that expects nothing; the user has to press Next.
    if (expectedMsgs.empty())
    {
        Logger().LogNotice("midi", testTag, " Manual validation : nothing to do");
        return;
    }
    if (!IsIndexOf(mExpectedIndex, expectedMsgs.size()))
    {
        SetStatus("Error: received MIDI value (" + juce::String(inParamId) + ") that is not processed");
        return;
    }

    const TestCommand& expected = expectedMsgs[static_cast<std::size_t>(mExpectedIndex)];
    if (expected.mType == TestCommand::kControl)
    {
        if (test.IsExpectedMsgOnlyOne())
        {
            // One match out of the list is enough here, so the index jumps to the end: with 3
            // expected messages it becomes 3, which the check at the bottom takes as complete.
            for (const TestCommand& candidate : expectedMsgs)
                if (candidate.mType == TestCommand::kControl &&
                    PassesControlRule(candidate.mControl, control, inParamId, inInputValue))
                {
                    mExpectedIndex = static_cast<int>(expectedMsgs.size());
                    break;
                }
        }
        else if (PassesControlRule(expected.mControl, control, inParamId, inInputValue))
        {
            // Here the messages must come in the listed order. One that does not match leaves the
            // index alone, and the test goes on waiting for the same message.
            mExpectedIndex += 1;
        }
    }
    else if (expected.mType == TestCommand::kMidi)
    {
        // Byte 2 is compared with the parameter number, and byte 3 with the maximum forms the
        // value rule. The status byte, and with it the channel, is not compared.
        const TestMidi& midi = expected.mMidi;
        const bool passes = mManualValidation || (midi.GetByte2() == inParamId &&
                                                  PassesValueRule(inInputValue, midi.GetByte3(), midi.GetMaxValue()));
        if (passes)
        {
            Logger().LogInfo("midi", testTag, " EXPECTED MIDI VALUE OK \n[LOG] ## inParamId = ", inParamId,
                             "\n[LOG] ## inInputValue = ", inInputValue,
                             "\n[LOG] ## expected_cmd.mMidi.GetByte2() = ", midi.GetByte2(),
                             "\n[LOG] ## expected_cmd.mMidi.GetByte3() = ", midi.GetByte3(),
                             "\n[LOG] ## expected_cmd.mMidi.GetMaxValue() = ", midi.GetMaxValue());
            // The zone just passed takes its post-colour and the next expected zone its
            // pre-colour, so the picture leads the user through the test.
            ColourZone(midi.GetZoneId(), midi.GetPostColor());
            mExpectedIndex += 1;
            if (IsIndexOf(mExpectedIndex, expectedMsgs.size()))
            {
                const TestCommand& next = expectedMsgs[static_cast<std::size_t>(mExpectedIndex)];
                ColourZone(next.mMidi.GetZoneId(), next.mMidi.GetPreColor());
            }
        }
    }

    // An empty list has already returned, so the index can equal the size only after a match in
    // this call.
    if (mExpectedIndex == static_cast<int>(expectedMsgs.size()))
    {
        Logger().LogInfo("midi", testTag, " OK");
        mExpectedIndex = 0;
        SetStatus("Suite " + suite.GetName() + " : Test " + juce::String(test.GetId()) +
                  " : All Expected Value received.");
        // Must stay the last step: NextTest may run commands and the parameter check, after which
        // `suite`, `test` and `expected` may refer to a replaced list.
        NextTest();
    }
}

bool TestPanel::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::spaceKey && InRepairMode())
    {
        mManualValidation = true;
        // The call below can lead through NextTest into the parameter check and its message loop,
        // where the panel may be deleted. The flag is therefore cleared only if the panel is still
        // there.
        juce::Component::SafePointer<TestPanel> alive(this);
        // The cast chooses the Control overload, as a bare nullptr would fit both. The -1 values
        // are not compared, because mManualValidation makes every rule pass, so one press passes
        // one expected message.
        ReceiveMIDIValue(static_cast<const Control*>(nullptr), -1, -1);
        if (alive != nullptr)
            mManualValidation = false;
        return true;
    }
    // Other keys stop here too, except the program's shortcuts.
    return !Commands::IsShortcut(key);
}

// Tries each value of the editor's store on the device: read it, write a neighbouring value, read
// that back, then restore the device and the store. The store serves as the mailbox, since
// SendItemValue is called after the value is put there and the result of GetItemValue is looked
// for there.
void TestPanel::TestParameterGetSet()
{
    Device* device = Device::GetInstance();
    auto* protocol = dynamic_cast<VelmoraProtocol*>(device->GetProtocol());
    if (protocol == nullptr)
    {
        SetStatus("This test can be done only on controller with VelmoraProtocol");
        return;
    }

    Editor* editor = Editor::GetInstance();
    // The check writes to the store many times, so the modified state is noted here and put back
    // at the end.
    const bool wasModified = editor->IsModified();
    const std::map<std::string, const Field*> fields = FieldsByKey(*device);
    // A copy: the store's index is replaced if another description is loaded meanwhile.
    std::vector<ValueKey> keys;
    keys.reserve(editor->GetValueKeys().size());
    for (const auto& entry : editor->GetValueKeys())
        keys.push_back(entry.second);

    // Only Exit stays available; the mode combo would reload the suites under the running start.
    std::vector<bool> suiteButtonsEnabled;
    for (auto& button : mSuiteButtons)
    {
        // Saved one by one, because which suite buttons are enabled depends on the mode and on the
        // running suite.
        suiteButtonsEnabled.push_back(button->isEnabled());
        button->setEnabled(false);
    }
    const bool startEnabled = mStartButton->isEnabled();
    mStartButton->setEnabled(false);
    mModeComboBox->setEnabled(false);
    mExitButton->setEnabled(true);
    // From here on ReceiveMIDIValue, Start and the suite buttons return at once when called from
    // the message loop.
    mParameterCheckRunning = true;
    // ResetPanel leaves this flag set; without clearing it the check would end after its first
    // key.
    mStopParameterCheck = false;

    juce::Component::SafePointer<TestPanel> alive(this);
    bool pass = true;
    bool stopped = false;
    for (const ValueKey& key : keys)
    {
        const std::string keyText = key.ToString();
        const std::int32_t stored = editor->GetValue(key);

        // -1 marks a missing answer: if it is still there after GetItemValue, nothing was read and
        // the key counts as failed.
        editor->SetValue(key, -1);
        protocol->GetItemValue(0, key.itemId, key.paramId, key.subItemIds);
        const std::int32_t read = editor->GetValue(key);
        if (read == -1)
        {
            pass = false;
            Logger().LogWarning("midi", "Get Failed on HW: ", keyText);
            SetStatus("Error: Get Failed on HW: " + juce::String(keyText));
        }
        else
        {
            const auto field = fields.find(Editor::MakeKeyText(key));
            // With 40 in the store and 64 on the device, in a range of 0 to 127, the probe is 65.
            // The read-back must give 65, then 64 goes back to the device and 40 to the store.
            const int probe = ProbeValue(read, field != fields.end() ? field->second : nullptr);
            editor->SetValue(key, probe);
            protocol->SendItemValue(0, key.itemId, key.paramId, key.subItemIds);
            // Cleared again, or the probe still lying in the store would pass for an answer from
            // the device.
            editor->SetValue(key, -1);
            protocol->GetItemValue(0, key.itemId, key.paramId, key.subItemIds);
            if (editor->GetValue(key) != probe)
            {
                pass = false;
                Logger().LogWarning("midi", "Set Failed on HW: ", keyText);
                SetStatus("Error: Set Failed on HW: " + juce::String(keyText));
            }
            // The device gets back what it held.
            editor->SetValue(key, read);
            if (protocol->SendItemValue(0, key.itemId, key.paramId, key.subItemIds).failed())
            {
                pass = false;
                Logger().LogWarning("midi", "Set Failed on HW: ", keyText, " (value not restored)");
                SetStatus("Error: Set Failed on HW: " + juce::String(keyText));
            }
        }
        editor->SetValue(key, stored);

        // Gives the message loop a millisecond between keys, so that a click on Exit gets through
        // and the status is repainted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        // The panel's existence is tested first, because mStopParameterCheck is a member and must
        // not be read once the panel is gone. A different protocol means that the pointer held
        // here can no longer be relied on.
        if (alive == nullptr || mStopParameterCheck || Device::GetInstance()->GetProtocol() != protocol)
        {
            stopped = true;
            break;
        }
    }

    // Comes before the return for a deleted panel and uses no member, so the editor gets its
    // modified state back in that case too.
    if (Editor::GetInstance() == editor && editor->IsModified() != wasModified)
        editor->SetModified(wasModified, false);
    if (alive == nullptr)
        return;

    mParameterCheckRunning = false;
    mModeComboBox->setEnabled(true);
    // The saved button states are not put back after a stop, because a reset has by then set the
    // buttons for a new start and would be undone.
    if (stopped)
    {
        Logger().LogNotice("midi", "[TEST] parameter get/set check stopped");
        return;
    }
    mStartButton->setEnabled(startEnabled);
    // Bounded by both lists, as the buttons may have been rebuilt in a different number during the
    // check.
    for (std::size_t i = 0; i < mSuiteButtons.size() && i < suiteButtonsEnabled.size(); ++i)
        mSuiteButtons[i]->setEnabled(suiteButtonsEnabled[i]);
    // One failed key is enough for FAIL. This text replaces the error shown for a single key,
    // while the log keeps a line for each failure.
    SetStatus(juce::String(pass ? "PASS" : "FAIL") + " Get/Set well connected on HW.");
}
} // namespace nrv
