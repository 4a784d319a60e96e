#pragma once

#include "testing/devicesim/Personality.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/model/Test.h"

namespace nrv::devicesim
{
// A controller's factory test mode, and the tester's hands on the controller.
//
// The debug-mode message (the protocol's SysEx header, 5A 13 E6 B2 48, F7) switches the test mode
// on. While it is on, every SysEx of the factory's 5A command family behind the same header and
// every channel message from the host is taken and kept as a test command, in arrival order;
// nothing is answered.
//
// The tester's side: Perform sends messages as if controls were moved, and PerformExpected sends,
// for each message a test expects, one channel message that the maker's dialect-2 protocol
// reports with the expected parameter id and a value inside the expected bounds.
class TestModePersonality : public Personality
{
public:
    using Bytes = std::vector<std::uint8_t>;
    // The message a control sends when it is moved to `value`; nothing for an unknown control.
    using ControlMessage = std::function<std::optional<juce::MidiMessage>(const juce::String& controlId, int value)>;

    static constexpr std::uint8_t kFactoryCommand = 0x5a;

    // `header`: the bytes that begin the protocol's SysEx messages, F0 included. The device must
    // outlive the personality's use of Perform.
    TestModePersonality(SimulatedDevice& device, Bytes header);

    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>& replies) override;

    bool IsInDebugMode() const;
    int GetDebugModeRequests() const;
    // "sysex <body in hex>" or "midi <bytes in hex>", lower case, bytes separated by blanks.
    std::vector<std::string> GetTestCommands() const;
    void ClearTestCommands();

    // False when the device is unplugged.
    bool Perform(const std::vector<juce::MidiMessage>& messages);
    // Meets the test's expected messages in order (only the first under the only-one flag):
    // controller `midi id` (or byte 2) on `channel` with the lower bound as value (64 for any
    // value); a control expected without a midi id sends `controlMessage`'s message. False when
    // a message cannot be made or sent; nothing is sent then.
    bool PerformExpected(const nrv::Test& test, const ControlMessage& controlMessage, int channel = 1);

    // A tester at the device for a device left to itself (NORVANE_SIMULATED_DEVICES): each time
    // the test mode is switched on, the tests' expected messages are performed in turn, up to the
    // first test it cannot perform. The host takes them in order and skips those its run does not
    // await.
    void SetTester(std::vector<nrv::Test> tests, ControlMessage controlMessage);

private:
    SimulatedDevice& mDevice;
    const Bytes mHeader;

    mutable std::mutex mMutex;
    bool mDebugMode = false;
    int mDebugModeRequests = 0;
    std::vector<std::string> mCommands;
    std::vector<nrv::Test> mTesterTests;
    ControlMessage mTesterControls;
};
} // namespace nrv::devicesim
