// The shipped "Quandor" description's simulated twin: the one NORVANE_SIMULATED_DEVICES attaches
// and the one the tests' helper plugs both answer the link.
#include "tests/app/synth/SynthLinkRig.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include "app/midi/OkvarProtocol.h"
#include "app/model/ProtocolFactory.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Velmora::TorvikRodaru;

namespace
{
// The host's side of the link on whatever backend is selected.
class LinkPorts final : public nrv::platform::MidiInputReceiver
{
public:
    explicit LinkPorts(nrv::platform::MidiBackend& backend)
    {
        // The port takes this object as its receiver, so replies reach HandleIncomingMidi from
        // Start onwards. A backend that lists no port makes at(0) throw.
        input = backend.OpenInput(backend.GetInputPorts().at(0).identifier, *this);
        input->Start();
        output = backend.OpenOutput(backend.GetOutputPorts().at(0).identifier);
    }
    ~LinkPorts() { input->Stop(); }

    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        // Each message is offered to both paths, since the object doesn't know whether a blocking
        // read or a running template transfer is waiting for it.
        TorvikTransfer::HandleIncomingReply(message);
        TorvikTransfer::DispatchToTemplateTransfers(message);
    }

    // A setting read and a preset block read both answered.
    void ExpectAnswers()
    {
        // Starts at 0xff so that the zero expected below must come from the device's answer and
        // not from the initial value.
        std::uint8_t value = 0xff;
        EXPECT_TRUE(TorvikTransfer::ReadParameter(5, 6, output.get(), value));
        EXPECT_EQ(value, 0);
        TorvikPresetInfo info;
        EXPECT_TRUE(TorvikTransfer::ReadPresetInfo(output.get(), 15, 15, info));
    }

    std::unique_ptr<nrv::platform::MidiInputPort> input;
    std::unique_ptr<nrv::platform::MidiOutputPort> output;
};

TEST(TorvikSimulatedSynthesizer, ShippedQuandorAnswersTheLink)
{
    ASSERT_GT(nrv::InstallShippedResources(juce::File(NRV_RESOURCES_DIR), nrv::kResourcesDir()), 0);
    TorvikModelSettings::GetInstance()->SelectModel("Quandor");
    TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming());

    juce::var description;
    ASSERT_TRUE(nrv::json::ParseJsonFile(nrv::kResourcesDir().getChildFile("Quandor.json"), description).wasOk());
    const nrv::devicesim::DeviceIdentity identity = nrv::devicesim::ConfigFromDescription(description).identity;
    // The same three bytes follow F0 in the frames that TorvikSysexMessage builds.
    EXPECT_EQ(identity.manufacturer, (std::vector<std::uint8_t>{0x00, 0x31, 0x7c}));
    EXPECT_EQ(identity.family, (std::array<std::uint8_t, 2>{0x04, 0x00}));
    EXPECT_EQ(identity.member, (std::array<std::uint8_t, 2>{0x03, 0x01}));
    EXPECT_EQ(identity.version, (std::array<std::uint8_t, 4>{1, 2, 0, 0}));
    EXPECT_EQ(identity.deviceId, 0x01);

    ::setenv("NORVANE_SIMULATED_DEVICES", "Quandor", 1);
    // One name in the variable gives one attached device. The variable is removed right after the
    // call, so later code in the process doesn't see it.
    ASSERT_EQ(nrv::devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
    ::unsetenv("NORVANE_SIMULATED_DEVICES");
    {
        // The scope closes the ports before the simulated devices behind them are released.
        LinkPorts ports(*nrv::platform::GetMidiBackend());
        ports.ExpectAnswers();
    }
    nrv::devicesim::ReleaseSimulatedDevices();

    nrv::RegisterOkvarProtocol();
    // The description is loaded first because the helper builds its device from the current Device
    // instance.
    ASSERT_NO_FATAL_FAILURE(nrv::test::LoadDescription("Quandor.json"));
    auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    auto simulated = nrv::test::PlugSimulatedDevice(backend, *nrv::Device::GetInstance());
    EXPECT_EQ(simulated->GetConfig().identity.member, identity.member);
    {
        // The ports are again closed before the device is reset, and the protocols are
        // unregistered last so that other tests find the factory without them.
        LinkPorts ports(*backend);
        ports.ExpectAnswers();
    }
    simulated.reset();
    nrv::ProtocolFactory::Unregister("okvar");
    nrv::ProtocolFactory::Unregister("velmora_v1");
    nrv::ProtocolFactory::Unregister("velmora_v2");
}
} // namespace
