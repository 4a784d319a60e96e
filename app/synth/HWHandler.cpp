/*
 * Forwards the link's calls to the process-wide detector, updater and transfer functions, adding
 * little beyond logging and the choice of a status text. Reset comes first, then the expected
 * family and model, then DetectDevice, whose ports serve the parameter calls. Incoming messages
 * take the opposite way: HandleIncomingMessage gives them to the reply matcher and the template
 * transfers.
 */
#include "app/synth/HWHandler.h"

#include "app/core/Log.h"
#include "app/synth/HWDetector.h"
#include "app/synth/HWUpdater.h"
#include "app/synth/TorvikTransfer.h"

namespace Velmora::TorvikRodaru
{
std::vector<std::string> HWHandler::GetMidiInputNames()
{
    return HWDetector::GetInstance()->GetMidiInputNames();
}

bool HWHandler::DetectDevice(nrv::platform::MidiInputReceiver& callback,
                             std::unique_ptr<nrv::platform::MidiInputPort>& input,
                             std::unique_ptr<nrv::platform::MidiOutputPort>& output)
{
    const HWDetector::Outcome outcome = HWDetector::GetInstance()->Detect(callback, input, output);
    // Both failures return false with null ports; the log line is what tells an answering device
    // with unusable ports from silence.
    if (outcome == HWDetector::Outcome::kFoundNotOpened)
        CSingleton<CLog>::GetInstance()->LogNotice("midi", "Device found but its ports cannot be opened");
    return outcome == HWDetector::Outcome::kFound;
}

void HWHandler::SetExpectedFamily(std::uint8_t first, std::uint8_t second)
{
    HWDetector::GetInstance()->SetExpectedFamily(first, second);
}

void HWHandler::SetExpectedModel(std::uint8_t first, std::uint8_t second)
{
    HWDetector::GetInstance()->SetExpectedModel(first, second);
}

void HWHandler::GetFirmwareVersion(std::uint8_t& v0, std::uint8_t& v1, std::uint8_t& v2, std::uint8_t& v3)
{
    // The four bytes come from the last matching identity reply and are zero after Reset until one
    // arrives.
    HWDetector::GetInstance()->GetFirmwareVersion(v0, v1, v2, v3);
}

float HWHandler::GetDetectionProgress()
{
    // The value is atomic, so another thread can poll it while DetectDevice blocks.
    return HWDetector::GetInstance()->GetProgress();
}

void HWHandler::SendParameter(std::uint32_t command, nrv::platform::MidiOutputPort* output, std::uint8_t value)
{
    TorvikTransfer::WriteParameter(static_cast<int>(command), output, value);
}

bool HWHandler::ReadParameter(int setCommand, int getCommand, nrv::platform::MidiOutputPort* output,
                              std::uint8_t& value)
{
    return TorvikTransfer::ReadParameter(setCommand, getCommand, output, value);
}

bool HWHandler::UpdateFirmware(const juce::String& path, const juce::MemoryBlock& bytes, bool updateChildChips)
{
    return HWUpdater::GetInstance()->UpdateFirmware(juce::File(path), bytes, updateChildChips);
}

float HWHandler::GetUpdateProgress()
{
    return HWUpdater::GetInstance()->GetUpdateProgress();
}

std::string HWHandler::GetUpdateStatusText()
{
    // A failed update says what failed; otherwise the child chips' last result.
    HWUpdater* updater = HWUpdater::GetInstance();
    const std::string failure = updater->GetFailureText();
    return failure.empty() ? updater->GetChildStatusText() : failure;
}

void HWHandler::Reset()
{
    // This also zeroes the expected family and model, so they must be set again before the next
    // detection.
    HWDetector::GetInstance()->Reset();
    TorvikTransfer::ResetRequestState();
    HWUpdater::GetInstance()->CloseDevice();
    HWUpdater::GetInstance()->ClearStop();
}

void HWHandler::HandleIncomingMessage(const juce::MidiMessage& message)
{
    // Every reply passes here: the text is only made when it is logged.
    CLog* log = CSingleton<CLog>::GetInstance();
    if (log->IsEnabled("midi", CLog::kNotice))
    {
        juce::String hex;
        const std::uint8_t* data = message.getRawData();
        // Two digits a byte and no spaces: F0 05 F7 is logged as f005f7. Without the padding, 05
        // would shrink to one digit and the text could not be split back into bytes.
        for (int i = 0; i < message.getRawDataSize(); ++i)
            hex << juce::String::toHexString(data[i]).paddedLeft('0', 2);
        log->LogNotice("midi", "[In] ", hex.toStdString());
    }
    TorvikTransfer::HandleIncomingReply(message);
    // The transfers get the message whether or not the reply matcher had a use for it.
    TorvikTransfer::DispatchToTemplateTransfers(message);
}

void HWHandler::RequestStop()
{
    HWUpdater::GetInstance()->RequestStop();
    TorvikTransfer::ResetRequestState();
}
} // namespace Velmora::TorvikRodaru
