// Arbitrary bytes as a message to the identity reply reader, the runner's acknowledgement reader
// and the child report reader, and as a firmware file loaded with a key (boxes answered by a
// scripted seam).
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/ReplyFuzzing.h"

#include "app/synth/FirmwareDataFile.h"
#include "app/synth/HWDetector.h"
#include "app/synth/HWUpdater.h"
#include "app/synth/LPC23XXUpdater.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/ScriptedModal.h"
#include "testing/support/HeadlessApplication.h"

#include <fstream>

namespace
{
using namespace Velmora::TorvikRodaru;

class DiscardingOutput final : public nrv::platform::MidiOutputPort
{
public:
    void Send(const juce::MidiMessage&) override {}
    std::string GetName() const override { return "discard"; }
    std::string GetIdentifier() const override { return "discard"; }
};

const std::string kKey = "FuzzKeyText-0123456789ab";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = []
    {
        nrv::fuzz::MuteStandardOutput();
        // JUCE sets up its X error handlers only for a standalone application.
        juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
        TorvikModelSettings::GetInstance()->SelectModel("Quandor");
        TorvikLinkTiming timing;
        timing.runnerSliceMs = 1;
        timing.runnerAckTimeoutMs = 60000;
        TorvikTransfer::SetTiming(timing);
        HWDetector::GetInstance()->Reset();
        HWDetector::GetInstance()->SetExpectedFamily(0x04, 0x00);
        HWDetector::GetInstance()->SetExpectedModel(0x03, 0x01);
        return true;
    }();
    (void)prepared;
    if (size == 0 || size > 4096)
        return 0;
    const juce::MidiMessage message(data, static_cast<int>(size));

    HWDetector::MidiCallback identity(*HWDetector::GetInstance(), {"fuzz"});
    identity.HandleIncomingMidiMessage(0, message);

    {
        DiscardingOutput output;
        const std::vector<std::uint8_t> image(100, 0x5a);
        juce::MemoryInputStream stream(image.data(), image.size(), false);
        LPC23XXUpdater runner;
        runner.StartTransfer(&output, &stream);
        runner.HandleAck(message);
        runner.ProcessAck();
        runner.RequestStop();
        runner.stopThread(-1);
    }

    HWUpdater::GetInstance()->HandleChildStatus(message);

    // The file's boxes are real alert windows, answered by the scripted seam.
    const juce::ScopedJuceInitialiser_GUI gui;
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    const std::filesystem::path path = nrv::test::FuzzScratchFolder("synthfirmware") / "input.ovf";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    FirmwareDataFile file(juce::File(path.string()), kKey);
    if (juce::InputStream* stream = file.GetInputStream())
    {
        std::uint8_t sink[64];
        while (stream->read(sink, sizeof(sink)) > 0)
        {
        }
    }
    return 0;
}
