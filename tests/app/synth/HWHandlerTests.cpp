// The hardware handler's incoming path and the link's prompts through the scripted seam.
#include "tests/app/synth/SynthLinkRig.h"
#include "tests/support/AlertText.h"
#include "tests/support/CapturedLogLines.h"

#include "app/core/ShownText.h"
#include "app/synth/HWHandler.h"
#include "app/synth/ModalWindowHandler.h"
#include "platform/Process.h"
#include "platform/ScriptedModal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Velmora::TorvikRodaru;

namespace
{
// The link's input path as the link manager wires it: everything through the handler.
class HandlerInput final : public nrv::platform::MidiInputReceiver
{
public:
    // The handler that makes a request is also the one that gets the incoming bytes, which is how
    // a reply finds its way back to the request that waits for it.
    void HandleIncomingMidi(const juce::MidiMessage& message) override { handler.HandleIncomingMessage(message); }
    HWHandler handler;
};
} // namespace

// The first message arrives while no request is pending and must still be logged, as lower-case
// hex without spaces. The second half reads a setting from the simulated synthesizer through the
// same handler.
TEST(HWHandler, LogsIncomingBytesThenFeedsThePendingRequest)
{
    nrv::test::CapturedLogLines log("midi notice\n");
    HandlerInput input;
    const std::uint8_t reply[] = {0xF0, 0x7E, 0x01, 0x06, 0x02, 0xF7};
    input.handler.HandleIncomingMessage(juce::MidiMessage(reply, 6));
    EXPECT_EQ(log.Count("[In] f07e010602f7"), 1);

    // Set before the rig is made and any request is sent, so the read below runs with this timing.
    TorvikTransfer::SetTiming(nrv::test::PatientLinkTiming());
    // The rig is given a pointer to the input, so the input is declared before it and is destroyed
    // after it.
    nrv::test::SynthLinkRig rig("Quandor", &input);
    rig.synth->SetSetting(5, 42);
    std::uint8_t value = 0;
    EXPECT_TRUE(input.handler.ReadParameter(5, 6, rig.output.get(), value));
    EXPECT_EQ(value, 42);
    // Reading a parameter is no update: progress stays at 0 and there is no status text.
    EXPECT_FLOAT_EQ(input.handler.GetUpdateProgress(), 0.0f);
    EXPECT_EQ(input.handler.GetUpdateStatusText(), "");
}

// Each answer is scripted before the prompt that uses it, since the prompt returns only once it
// has its answer. OK gives true and Cancel gives false.
TEST(ModalWindowHandler, BoxesAnswerOkOrCancel)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    ModalWindowHandler prompts;
    modal.PressButton("OK");
    EXPECT_TRUE(prompts.AskRetryConnection("Quandor"));
    modal.PressButton("Cancel");
    EXPECT_FALSE(prompts.AskForceUpdate());
    modal.PressButton("OK");
    EXPECT_TRUE(prompts.AskUpdateOutdatedFirmware());
    modal.PressButton("OK");
    prompts.ShowEditingDisabled();

    ASSERT_EQ(modal.Records().size(), 4u);
    const juce::String retry = modal.Records()[0].text;
    EXPECT_EQ(modal.Records()[0].title, "No instrument found");
    int named = 0;
    // Each search starts one character after the last match and the loop ends at -1. The name has
    // to appear four times in the text.
    for (int at = retry.indexOf("Quandor"); at >= 0; at = retry.indexOf(at + 1, "Quandor"))
        ++named;
    EXPECT_EQ(named, 4);
    EXPECT_TRUE(retry.endsWith("\n\nDo you want to retry ?"));
    EXPECT_EQ(modal.Records()[1].title, "BootLoader detected");
    EXPECT_EQ(modal.Records()[2].title, "Firmware version");
    // This box only informs, so it has a single button and its method returns no answer to check.
    EXPECT_EQ(modal.Records()[3].items, juce::StringArray{"OK"});
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// A word too wide for the box (a name, a path) is broken into lines the box holds: what follows it
// (the reason) and, in a text cut to what a box shows, its "…" show within the box.
TEST(ModalWindowHandler, ABoxBreaksALongWordIntoLinesItHolds)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    const juce::String reason = "\" was not imported: it is not a preset archive.";
    // One message is a little over the 1000 characters compared below and the other is over a
    // million, so that both a long word and a huge one are tried.
    for (const int length : {1500, 1 << 20})
    {
        SCOPED_TRACE(length);
        const juce::String message = "\"" + juce::String::repeatedString("Q", length) + reason;
        modal.PressButton("OK");
        ModalWindowHandler::ShowWarning("Import", message);
        // As the program's seam shows it.
        juce::AlertWindow window(modal.Records().back().title, modal.Records().back().text,
                                 juce::MessageBoxIconType::WarningIcon);
        window.addButton("OK", 0);
        EXPECT_TRUE(nrv::test::HoldsItsWords(window));
        // The message has no line breaks of its own, so taking them out undoes the breaking and
        // leaves text that can be compared with it.
        const juce::String shown = nrv::test::AlertMessage(window).removeCharacters("\n");
        EXPECT_TRUE(shown.startsWith(message.substring(0, 1000)));
        // A message under the limit must still end with its reason. From the limit on, the end is
        // an ellipsis and the full length: the longer message has 1 + 1048576 + 47 = 1048624
        // characters. The ellipsis is given as UTF-8 bytes, which need CharPointer_UTF8 to be read
        // as one character.
        const juce::String end = message.length() < nrv::text::kShownBoxCharacters
                                     ? reason
                                     : juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) + " (" +
                                           juce::String(message.length()) + " characters)";
        EXPECT_TRUE(shown.endsWith(end)) << shown.getLastCharacters(60);
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST(ModalWindowHandler, ChooserAsksForTheFirmwarePatternAndACancelKeepsTheFile)
{
    // The file pattern checked at the end comes from the selected model, so the model is chosen
    // before the chooser is asked.
    TorvikModelSettings::GetInstance()->SelectModel("Quandor");
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    ModalWindowHandler prompts;
    const juce::File kept("/tmp/kept.ovf");
    const juce::File picked("/tmp/Quandor_2.ovf");
    juce::File file = kept;
    modal.CancelFileChooser();
    // On a cancel the method returns false and must leave its argument alone, so the caller keeps
    // the file it had.
    EXPECT_FALSE(prompts.ChooseFirmwareFile(file));
    EXPECT_EQ(file, kept);
    modal.ChooseFiles({picked});
    EXPECT_TRUE(prompts.ChooseFirmwareFile(file));
    EXPECT_EQ(file, picked);

    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[0].title, "Select Firmware binary file");
    EXPECT_EQ(modal.Records()[0].text, juce::String(TorvikModelSettings::GetInstance()->GetFirmwareFilePattern()));
}

// The handler and the prompts are separate objects, yet a stop requested on one answers a prompt
// of the other, because the request is seen through the static IsStopRequested.
TEST(ModalWindowHandler, StopAnswersAPromptAskedFromAWorker)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    ModalWindowHandler prompts;
    HWHandler handler;
    // The message thread (this one) never runs the posted box: only the stop can answer.
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer.store(prompts.AskForceUpdate() ? 1 : 0); });
    // The worker may not have asked yet or may already be waiting. Either way the stop has to end
    // its prompt with a refusal, or the join below would never return.
    handler.RequestStop();
    worker.join();
    EXPECT_EQ(answer.load(), 0);
    // The stop request is shared and outlasts this handler unless it is taken back, and it would
    // then reach prompts of later tests.
    handler.Reset();
    EXPECT_FALSE(ModalWindowHandler::IsStopRequested());
    EXPECT_TRUE(modal.Records().empty());
}
