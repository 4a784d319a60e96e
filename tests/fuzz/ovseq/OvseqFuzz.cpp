// Arbitrary texts as a step-sequence file loaded to a recording output (boxes answered by a
// scripted seam): every data message sent is well formed and every step within 1 to 127, and a
// file refused with a box sends nothing at all.
#include "tests/support/FuzzScratchFolder.h"
#include "tests/support/ReplyFuzzing.h"

#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/ScriptedModal.h"
#include "testing/support/HeadlessApplication.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
using namespace Velmora::TorvikRodaru;

class RecordingOutput final : public nrv::platform::MidiOutputPort
{
public:
    void Send(const juce::MidiMessage& message) override { sent.push_back(message); }
    std::string GetName() const override { return "record"; }
    std::string GetIdentifier() const override { return "record"; }
    std::vector<juce::MidiMessage> sent;
};

// F0 00 31 7C, product, device id, counter, 35, code 58, index, first step, count, 32 steps, F7.
void CheckPatternMessage(const juce::MidiMessage& message)
{
    const std::uint8_t* bytes = message.getRawData();
    if (message.getRawDataSize() != 45 || bytes[7] != 35 || bytes[8] != 58)
        std::abort();
    const int first = bytes[10];
    const int count = bytes[11];
    if ((first != 0 && first != 32) || count > 32 || bytes[9] >= 8)
        std::abort();
    for (int i = 0; i < 32; ++i)
    {
        const int step = bytes[12 + i];
        if (i < count ? (step < 1 || step > 127) : step != 0)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool prepared = []
    {
        nrv::fuzz::MuteStandardOutput();
        juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
        TorvikModelSettings::GetInstance()->SelectModel("Quandor");
        return true;
    }();
    (void)prepared;
    if (size > 65536)
        return 0;
    const std::filesystem::path path = nrv::test::FuzzScratchFolder("ovseq") / "input.ovseq";
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A parsing error shows one box, answered by the scripted seam without a window, so the
    // target needs no display.
    const juce::ScopedJuceInitialiser_GUI gui;
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    modal.PressButton("OK");
    RecordingOutput output;
    TorvikTransfer::LoadSequencesFromFile(&output, juce::File(path.string()));
    if (!modal.Records().empty() && !output.sent.empty())
        std::abort();
    for (const juce::MidiMessage& message : output.sent)
        CheckPatternMessage(message);
    return 0;
}
