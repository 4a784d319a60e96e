/*
 * Plays a controller in its factory test mode: host requests are recorded as text, and expected
 * messages are sent out through the device as if a tester moved the controls. The debug-mode code
 * sets the flag that recording depends on, and each arrival of it also runs the stored tester's
 * tests. PerformExpected builds a test's messages and hands them to Perform, which emits them. One
 * mutex guards the flag, the count, the recorded commands and the tester's settings, and it is not
 * held while messages are emitted.
 */
#include "testing/devicesim/TestModePersonality.h"

#include "app/model/Test.h"

#include <algorithm>

namespace nrv::devicesim
{
namespace
{
// Begins with the same 5a as kFactoryCommand, so this code passes the command check in
// HandleRequest before being compared as a whole.
constexpr std::uint8_t kDebugModeCode[] = {0x5a, 0x13, 0xe6, 0xb2, 0x48};

// Each byte gives its high and then its low four bits, so 5a 13 becomes "5a 13", with no blank at
// either end.
std::string HexBytes(const std::uint8_t* data, std::size_t size)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (!text.empty())
            text += ' ';
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0f];
    }
    return text;
}

// The lower bound meets both an exact value and a range; -1 accepts anything.
int ValueWithin(int low)
{
    return low == -1 ? 64 : low;
}
} // namespace

TestModePersonality::TestModePersonality(SimulatedDevice& device, Bytes header)
    : mDevice(device)
    , mHeader(std::move(header))
{
}

bool TestModePersonality::HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>&)
{
    const auto* data = request.getRawData();
    const auto size = static_cast<std::size_t>(request.getRawDataSize());
    std::unique_lock<std::mutex> lock(mMutex);

    if (request.isSysEx())
    {
        // Header, at least the command byte, F7.
        if (size < mHeader.size() + 2 || !std::equal(mHeader.begin(), mHeader.end(), data) ||
            data[mHeader.size()] != kFactoryCommand)
            return false;
        const std::uint8_t* body = data + mHeader.size();
        // The body runs from the command byte up to F7, which is left out. A message of header
        // plus two bytes has a body of one byte.
        const std::size_t bodySize = size - mHeader.size() - 1;
        if (bodySize == sizeof(kDebugModeCode) && std::equal(body, body + bodySize, kDebugModeCode))
        {
            mDebugMode = true;
            ++mDebugModeRequests;
            // The tests and the control function are copied under the lock, which is then released
            // before anything is emitted. The mutex is not recursive, so a request reaching
            // HandleRequest on this thread during the emitting would otherwise lock it twice.
            const std::vector<nrv::Test> tests = mTesterTests;
            const ControlMessage controls = mTesterControls;
            lock.unlock();
            for (const nrv::Test& test : tests)
                if (!PerformExpected(test, controls))
                    break;
            return true;
        }
        // Factory commands that come before the debug-mode code are refused and leave no record.
        if (!mDebugMode)
            return false;
        mCommands.push_back("sysex " + HexBytes(body, bodySize));
        return true;
    }

    // Status bytes 80 to ef are the channel messages; system messages from f0 up are not recorded.
    if (!mDebugMode || size == 0 || data[0] < 0x80 || data[0] > 0xef)
        return false;
    mCommands.push_back("midi " + HexBytes(data, size));
    return true;
}

void TestModePersonality::SetTester(std::vector<nrv::Test> tests, ControlMessage controlMessage)
{
    // A tester set here is used from the next debug-mode code on, since a run in progress works on
    // its own copies.
    std::lock_guard<std::mutex> lock(mMutex);
    mTesterTests = std::move(tests);
    mTesterControls = std::move(controlMessage);
}

bool TestModePersonality::IsInDebugMode() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDebugMode;
}

int TestModePersonality::GetDebugModeRequests() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mDebugModeRequests;
}

std::vector<std::string> TestModePersonality::GetTestCommands() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands;
}

void TestModePersonality::ClearTestCommands()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCommands.clear();
}

bool TestModePersonality::Perform(const std::vector<juce::MidiMessage>& messages)
{
    // Stops at the first message the device does not emit, so the order holds and no later message
    // overtakes a lost one.
    for (const auto& message : messages)
        if (!mDevice.Emit(message))
            return false;
    return true;
}

bool TestModePersonality::PerformExpected(const nrv::Test& test, const ControlMessage& controlMessage, int channel)
{
    // Messages are gathered first and sent together at the end, so an expectation that cannot be
    // turned into a message returns false before anything goes out.
    std::vector<juce::MidiMessage> messages;
    for (const nrv::TestCommand& expected : test.GetExpectedMsgs())
    {
        if (expected.mType == nrv::TestCommand::kMidi)
        {
            const auto& midi = expected.mMidi;
            if (midi.GetByte2() < 0 || midi.GetByte2() > 127)
                return false;
            messages.push_back(
                juce::MidiMessage::controllerEvent(channel, midi.GetByte2(), ValueWithin(midi.GetByte3())));
        }
        else if (expected.mType == nrv::TestCommand::kControl)
        {
            const auto& control = expected.mControl;
            const int value = ValueWithin(control.GetValue());
            if (control.GetMidiId() == -1)
            {
                // An empty control function counts like an unknown control: no message, and the
                // test is not performed.
                const std::optional<juce::MidiMessage> message =
                    controlMessage ? controlMessage(control.GetControlId(), value) : std::nullopt;
                if (!message)
                    return false;
                messages.push_back(*message);
            }
            else
            {
                if (control.GetMidiId() < 0 || control.GetMidiId() > 127)
                    return false;
                messages.push_back(juce::MidiMessage::controllerEvent(channel, control.GetMidiId(), value));
            }
        }
        // Expected entries of other types add no message, so under the only-one flag the loop goes
        // on until one has really been made.
        if (test.IsExpectedMsgOnlyOne() && !messages.empty())
            break;
    }
    return Perform(messages);
}
} // namespace nrv::devicesim
