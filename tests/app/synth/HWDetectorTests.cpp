// Detection of the synthesizer among several virtual ports with the identity exchange.
#include "tests/support/CapturedLogLines.h"

#include "app/synth/HWDetector.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Velmora::TorvikRodaru;
using nrv::devicesim::DeviceIdentity;
using nrv::devicesim::SimulatedDevice;

namespace
{
// Opens inputs until its allowance is spent, then refuses them.
class RefusingBackend final : public nrv::platform::MidiBackend
{
public:
    // Shares the real backend and passes every call on to it. Only the opening of inputs is
    // counted.
    RefusingBackend(std::shared_ptr<nrv::platform::MidiBackend> inner, int allowedInputOpens)
        : mInner(std::move(inner))
        , mAllowed(allowedInputOpens)
    {
    }
    std::vector<nrv::platform::MidiPortInfo> GetInputPorts() override { return mInner->GetInputPorts(); }
    std::vector<nrv::platform::MidiPortInfo> GetOutputPorts() override { return mInner->GetOutputPorts(); }
    std::unique_ptr<nrv::platform::MidiInputPort> OpenInput(const std::string& identifier,
                                                            nrv::platform::MidiInputReceiver& receiver) override
    {
        // The count is compared before it is lowered: with 1 allowed, the first open goes through
        // and the second gives null; with 0, even the first gives null.
        return mAllowed-- > 0 ? mInner->OpenInput(identifier, receiver) : nullptr;
    }
    std::unique_ptr<nrv::platform::MidiOutputPort> OpenOutput(const std::string& identifier) override
    {
        return mInner->OpenOutput(identifier);
    }
    std::unique_ptr<nrv::platform::UsbWatch> CreateUsbWatch() override { return mInner->CreateUsbWatch(); }

private:
    std::shared_ptr<nrv::platform::MidiBackend> mInner;
    int mAllowed;
};

// Counts what reaches the caller's side of the link. The count is atomic because messages may
// arrive on another thread than the one that reads it.
class CountingReceiver final : public nrv::platform::MidiInputReceiver
{
public:
    void HandleIncomingMidi(const juce::MidiMessage&) override { ++count; }
    std::atomic<int> count{0};
};

// Gives each test a virtual backend, simulated devices and the arguments that detection needs. The
// model settings, the link timing, the selected backend and the detector are shared by the whole
// process, so the constructor sets them again for each test.
class DetectorTest : public testing::Test
{
protected:
    DetectorTest()
    {
        TorvikModelSettings::GetInstance()->SelectModel("Quandor");
        ReplyWait(30000);
        nrv::platform::SelectMidiBackend(backend);
        ExpectQuandor(0x01);
    }
    // Takes things down in the reverse of the order they were set up: the open ports go first,
    // then the devices behind them, and the backend is deselected last.
    ~DetectorTest() override
    {
        input.reset();
        output.reset();
        devices.clear();
        nrv::platform::SelectMidiBackend(nullptr);
    }

    // How long each attempt waits for an identity reply. A wait ends at the reply, but a loaded
    // machine can hold the simulated device back for long; only a port that never answers costs it.
    static void ReplyWait(int milliseconds)
    {
        TorvikLinkTiming timing;
        timing.detectionSliceMs = 10;
        // The wait is cut into slices of 10 ms, so 30000 ms gives 3000 slices and 2000 ms gives
        // 200. The division drops any remainder, and a wait under 10 ms would give no slices at
        // all.
        timing.detectionSlices = milliseconds / timing.detectionSliceMs;
        TorvikTransfer::SetTiming(timing);
    }

    // The detector is a single shared object, so it is reset before the new expectations are set.
    // The mode is the second model byte, and tests pass 0x03 to expect a device in update mode.
    static void ExpectQuandor(std::uint8_t mode)
    {
        HWDetector* detector = HWDetector::GetInstance();
        detector->Reset();
        detector->SetExpectedFamily(0x04, 0x00);
        detector->SetExpectedModel(0x03, mode);
    }

    // The order of calls fixes the port order: the first device added is at index 0. The reference
    // stays good when more devices are added, since the vector holds pointers, but not after
    // devices.clear().
    SimulatedDevice& Add(const std::string& name, const DeviceIdentity& identity, bool silent = false)
    {
        SimulatedDevice::Config config;
        config.name = name;
        config.identity = identity;
        devices.push_back(std::make_unique<SimulatedDevice>(backend, config));
        // The fault is set before the device is plugged in, so a silent device never answers, not
        // even the first request.
        if (silent)
        {
            nrv::devicesim::Faults faults;
            faults.noReply = true;
            devices.back()->SetFaults(faults);
        }
        devices.back()->Plug();
        return *devices.back();
    }

    // The bytes 1, 2, 3, 4 are the firmware version that the device reports, and a test expects to
    // read them back from the detector.
    static DeviceIdentity Quandor()
    {
        return *nrv::devicesim::SynthesizerPersonality::IdentityOf("Quandor", {1, 2, 3, 4});
    }

    HWDetector::Outcome Detect() { return HWDetector::GetInstance()->Detect(receiver, input, output); }

    // Initialized before the constructor body runs, which selects it.
    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    CountingReceiver receiver;
    std::unique_ptr<nrv::platform::MidiInputPort> input;
    std::unique_ptr<nrv::platform::MidiOutputPort> output;
};

// Counts identity requests, which are the six bytes F0 7E, device id, 06 01 F7. The size is tested
// before byte 4 is read, so a shorter message is not read past its end.
int IdentityRequests(const SimulatedDevice& device)
{
    int count = 0;
    for (const juce::MidiMessage& m : device.GetReceivedMessages())
        count += m.isSysEx() && m.getRawDataSize() == 6 && m.getRawData()[4] == 0x01 ? 1 : 0;
    return count;
}
} // namespace

TEST_F(DetectorTest, NoPortGivesFalseAtOnce)
{
    EXPECT_EQ(Detect(), HWDetector::Outcome::kNotFound);
    // Progress ends at its full value even when nothing was found, so it tells that detection is
    // over and not that it succeeded.
    EXPECT_FLOAT_EQ(HWDetector::GetInstance()->GetProgress(), 1.0f);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
}

TEST_F(DetectorTest, FindsTheSynthesizerBehindASilentPort)
{
    nrv::test::CapturedLogLines log("midi notice\n");
    DeviceIdentity other = Quandor();
    other.manufacturer = {0x7d};
    // The silent port costs two whole waits.
    ReplyWait(2000);
    // Added first, so detection meets this port at index 0 before the synthesizer at index 1.
    SimulatedDevice& silent = Add("Silent", other, true);
    SimulatedDevice& synth = Add("Quandor", Quandor());

    ASSERT_EQ(Detect(), HWDetector::Outcome::kFound);
    // A port that stays silent is asked twice. With the wait set above, that is 2 x 2000 ms.
    EXPECT_EQ(IdentityRequests(silent), 2);
    EXPECT_EQ(log.Count("No product responded !"), 1);
    EXPECT_EQ(log.Count("Bad product responded !"), 1);
    // The four numbers are the two family bytes, 4 and 0, followed by the two model bytes, 3 and
    // 1, as the fixture expects them.
    EXPECT_EQ(log.Count("Device info : 4 0 3 1"), 1);
    EXPECT_EQ(HWDetector::GetInstance()->GetInputIndex(), 1);
    EXPECT_EQ(HWDetector::GetInstance()->GetOutputIndex(), 1);
    std::uint8_t v[4] = {};
    HWDetector::GetInstance()->GetFirmwareVersion(v[0], v[1], v[2], v[3]);
    // Compared as int, so that a failure prints numbers and not characters.
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{1, 2, 3, 4}));

    // The ports handed back are the synthesizer's, the input feeding the caller.
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetName(), backend->GetOutputPorts().at(1).name);
    ASSERT_TRUE(synth.Emit(juce::MidiMessage::controllerEvent(1, 7, 100)));
    // The message may be delivered on another thread, so the test waits for it before counting.
    nrv::test::WaitUntil([&] { return receiver.count.load() != 0; });
    // Exactly one: the identity replies exchanged during detection must not have reached the
    // caller's receiver.
    EXPECT_EQ(receiver.count.load(), 1);
}

TEST_F(DetectorTest, AcceptsOnlyTheFamilyModelAndDeviceIdExpected)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> manufacturer;
        std::uint8_t deviceId;
        std::uint8_t modelMode; // the device's second model byte
        std::uint8_t expectedMode;
        bool found;
        const char* line;
        int lines;
    };
    // A device id of 0x7f is accepted in place of the expected one. A wrong id from the right
    // product is logged five times, while a wrong maker or model is logged once.
    const Case cases[] = {
        {"the family's reply", {0x00, 0x31, 0x7c}, 0x01, 0x01, 0x01, true, "Good detection for device", 1},
        {"any device", {0x00, 0x31, 0x7c}, 0x7f, 0x01, 0x01, true, "Good detection for device", 1},
        {"another device id", {0x00, 0x31, 0x7c}, 0x05, 0x01, 0x01, false, "Good Product - Bad id !", 5},
        {"another maker", {0x00, 0x20, 0x29}, 0x01, 0x01, 0x01, false, "Bad product responded !", 1},
        {"update mode unexpected", {0x00, 0x31, 0x7c}, 0x01, 0x03, 0x01, false, "Bad product responded !", 1},
        {"update mode expected", {0x00, 0x31, 0x7c}, 0x01, 0x03, 0x03, true, "Good detection for device", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nrv::test::CapturedLogLines log("midi notice\n");
        DeviceIdentity identity = Quandor();
        identity.manufacturer = c.manufacturer;
        identity.deviceId = c.deviceId;
        identity.member[1] = c.modelMode;
        Add("Quandor", identity);
        // Also resets the detector, so nothing found in the round before is carried into this one.
        ExpectQuandor(c.expectedMode);
        EXPECT_EQ(Detect(), c.found ? HWDetector::Outcome::kFound : HWDetector::Outcome::kNotFound);
        EXPECT_EQ(log.Count(c.line), c.lines);
        EXPECT_GE(log.Count("Device info : "), 1);
        // Ports of a successful round are closed before their device goes. Clearing the devices
        // leaves the next round with its own device alone.
        input.reset();
        output.reset();
        devices.clear();
    }
}

TEST_F(DetectorTest, FoundButNotOpenedIsAFailure)
{
    // Detection opens the input once to probe; the second open, for the caller, is refused.
    for (const int allowed : {0, 1})
    {
        SCOPED_TRACE(allowed);
        // A new wrapper for each round, with its own allowance, around the same virtual backend.
        auto refusing = std::make_shared<RefusingBackend>(backend, allowed);
        nrv::platform::SelectMidiBackend(refusing);
        // A probe that cannot listen hears nothing: waiting longer changes nothing.
        ReplyWait(allowed == 0 ? 100 : 30000);
        Add("Quandor", Quandor());
        ExpectQuandor(0x01);
        // With no open allowed, the probe itself hears no reply and the synthesizer is not found.
        // With one, the probe finds it and the caller's open fails, which has an outcome of its
        // own.
        EXPECT_EQ(Detect(), allowed == 0 ? HWDetector::Outcome::kNotFound : HWDetector::Outcome::kFoundNotOpened);
        EXPECT_EQ(input, nullptr);
        // The wrapper never refuses outputs, yet none is handed back: the caller gets both ports
        // or neither.
        EXPECT_EQ(output, nullptr);
        devices.clear();
    }
}
