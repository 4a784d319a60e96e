/*
 * Takes a firmware file through to a device that reports the file's version: the file is checked,
 * the device is found and switched to its update mode, the image goes out through the runner, and
 * the device is detected again and asked for its version. The whole sequence runs inside one
 * blocking UpdateFirmware call, while MIDI input arrives through the callback and goes to the
 * runner or to the child report handler. Atomics and one text mutex carry progress and texts
 * between those threads. A stop stays in force until ClearStop, so an update started after one
 * needs that call first.
 */
#include "app/synth/HWUpdater.h"

#include "app/core/Log.h"
#include "app/model/FirmwareFileName.h"
#include "app/synth/FirmwareDataFile.h"
#include "app/synth/HWDetector.h"
#include "app/synth/ModalWindowHandler.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <array>
#include <chrono>
#include <optional>
#include <thread>

namespace Velmora::TorvikRodaru
{
namespace
{
// Detection rounds after the switch command; one round is a pause of detectionSliceMs followed by
// a Detect call.
constexpr int kSwitchAttempts = 5;
constexpr std::uint8_t kNormalMode = 0x01;
constexpr std::uint8_t kUpdateMode = 0x03;
constexpr int kChildReportLength = 13; // header, sub-command, chip, value, F7
// A result carrying this chip number ends the wait in UpdateChildren, whatever its value.
constexpr int kLastChip = 127;
// Values of byte 9 in a child report: 4 brings a percentage in byte 11, 1 brings the result of the
// chip named in byte 10.
constexpr int kSubProgress = 4;
constexpr int kSubResult = 1;

template <typename... Parts> void UpdaterNote(const Parts&... parts)
{
    CSingleton<CLog>::GetInstance()->LogNotice("midi", parts...);
}

template <typename... Parts> void Info(const Parts&... parts)
{
    CSingleton<CLog>::GetInstance()->LogInfo("midi", parts...);
}

std::string VersionText(const std::array<std::uint8_t, 4>& version)
{
    return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." + std::to_string(version[2]) + "." +
           std::to_string(version[3]);
}

// The detector is shared and is told here what to look for, so this has to run before a Detect
// call whose mode differs from the last one. The family codes are the same for both modes; the
// mode byte makes the difference.
void ExpectModel(std::uint8_t mode)
{
    const TorvikModelSettings* settings = TorvikModelSettings::GetInstance();
    HWDetector* detector = HWDetector::GetInstance();
    detector->SetExpectedFamily(settings->GetFamilyCode(0), settings->GetFamilyCode(1));
    detector->SetExpectedModel(settings->GetModelNumber(), mode);
}
} // namespace

void HWUpdater::MidiCallback::HandleIncomingMidi(const juce::MidiMessage& message)
{
    // The message code sits in byte 8, so nine bytes must exist before it is read.
    if (!message.isSysEx() || message.getRawDataSize() < 9)
        return;
    const int code = message.getRawData()[8];
    if (code == kTorvikProtocolAck)
        mOwner.mRunner.HandleAck(message);
    else if (code == kTorvikFirmwareResponse && mOwner.mChildActive.load())
        mOwner.HandleChildStatus(message);
}

HWUpdater::HWUpdater() = default;

HWUpdater::~HWUpdater()
{
    // Only its own parts: the other process-wide parts may be gone already.
    mRunner.RequestStop();
    CloseDevice();
}

// Each wait looks at a flag of its own, so the stop is passed to the runner, the detector and the
// message boxes as well as kept here.
void HWUpdater::RequestStop()
{
    mStopRequested.store(true);
    mRunner.RequestStop();
    HWDetector::GetInstance()->RequestStop();
    ModalWindowHandler::RequestStop();
}

// Must undo the same four requests as RequestStop: with mStopRequested still set,
// PrepareDeviceForUpdate answers false and no update can start.
void HWUpdater::ClearStop()
{
    mStopRequested.store(false);
    mRunner.ClearStopRequest();
    HWDetector::GetInstance()->ClearStopRequest();
    ModalWindowHandler::ClearStopRequest();
}

// The child progress is asked first because the children update inside the same call, while
// mTransferStarted is still true. The value therefore drops from 1 back to 0 when the child phase
// begins.
float HWUpdater::GetUpdateProgress() const
{
    if (mChildActive.load())
        return mChildProgress.load();
    // Once begun, the transfer's share: the bar stays where the transfer got to while the device
    // restarts and is found again, until the update call returns.
    if (mTransferStarted.load())
        return static_cast<float>(mRunner.GetSentShare());
    return 0.0f;
}

std::string HWUpdater::GetChildStatusText() const
{
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mChildText;
}

std::string HWUpdater::GetFailureText() const
{
    std::lock_guard<std::mutex> lock(mTextMutex);
    return mFailureText;
}

// The text lock ends before the ports are closed. A later failure replaces the text of an earlier
// one.
bool HWUpdater::Fail(const std::string& text)
{
    UpdaterNote("Update FAILED: ", text);
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        mFailureText = text;
    }
    CloseDevice();
    return false;
}

bool HWUpdater::ConfirmVersion(const std::array<std::uint8_t, 4>& expected)
{
    const std::string model = TorvikModelSettings::GetInstance()->GetModelName();
    std::array<std::uint8_t, 4> reported{};
    HWDetector::GetInstance()->GetFirmwareVersion(reported[0], reported[1], reported[2], reported[3]);
    if (reported != expected)
        return Fail("The " + model + " came back with firmware " + VersionText(reported) + ", not " +
                    VersionText(expected) + " of the file: it did not take the new firmware.");
    UpdaterNote("Update confirmed: the ", model, " runs firmware ", VersionText(reported));
    return true;
}

// Does nothing when no port is open, so it can be called at the start, after a failure and before
// a new detection alike. The input is stopped before it is released.
void HWUpdater::CloseDevice()
{
    if (mInput)
    {
        UpdaterNote("Close device ", mInput->GetName());
        mInput->Stop();
    }
    mOutput.reset();
    mInput.reset();
}

bool HWUpdater::UpdateFirmware(const juce::File& path, bool updateChildChips)
{
    // A file that cannot be read gives no bytes, which the update refuses.
    juce::MemoryBlock bytes;
    nrv::platform::ReadRegularFile(path, nrv::platform::kFirmwareFileBound, bytes);
    return UpdateFirmware(path, bytes, updateChildChips);
}

// Blocks its caller until the update has ended. The checks that need only the file come first, so
// that an unusable one is refused before a device is touched.
bool HWUpdater::UpdateFirmware(const juce::File& path, const juce::MemoryBlock& bytes, bool updateChildChips)
{
    CloseDevice();
    // The transfer's share is shown from its start to the end of this call.
    mTransferStarted.store(false);
    // Clears the flag on whichever return is taken, so the many early exits below need not do it
    // themselves.
    struct EndOfCall
    {
        std::atomic<bool>& started;
        ~EndOfCall() { started.store(false); }
    } endOfCall{mTransferStarted};
    {
        // The lock is held for this one line: Fail takes the same mutex, which is not recursive,
        // and would hang if the lock were still held.
        std::lock_guard<std::mutex> lock(mTextMutex);
        mFailureText.clear();
    }
    const TorvikModelSettings* settings = TorvikModelSettings::GetInstance();
    const std::string model = settings->GetModelName();
    // Nothing goes out unless a file was there, passed its check and holds an image.
    if (bytes.isEmpty())
    {
        ModalWindowHandler::ShowWarning("Loading error", FirmwareDataFile::DescribeUnreadable(path));
        return Fail("The firmware file could not be opened.");
    }
    // Only the device, back after the update, tells whether it runs the file's version: a name
    // that gives none could never be confirmed, so it is refused before anything is sent.
    const std::optional<std::array<std::uint8_t, 4>> expected = nrv::FirmwareFileVersionPlaces(path.getFileName());
    if (!expected)
        return Fail("The name of the firmware file " + path.getFileName().toStdString() +
                    " gives no version, which the " + model + " must report after the update: nothing was sent.");
    // The runner keeps a plain pointer to this object's stream, so the object has to stay in scope
    // until the wait loop below has seen the runner end.
    FirmwareDataFile file(bytes, settings->GetKeyText());
    juce::InputStream* stream = file.GetInputStream();
    if (stream == nullptr)
        return Fail("The firmware file could not be read as a " + model + " firmware file.");
    // With no chunks to send, the runner would send its start and end messages and still report
    // completion.
    if (file.GetSize() == 0)
    {
        UpdaterNote("Firmware file holds no image: ", path.getFullPathName().toStdString());
        return Fail("The firmware file holds no firmware.");
    }

    if (!PrepareDeviceForUpdate() || !mOutput)
    {
        UpdaterNote("Failed to update [Output:", mOutput ? mOutput->GetName() : std::string("none"), "]");
        // A user who stopped the update gets no warning box about connections.
        if (!Stopped())
            ModalWindowHandler::ShowWarning("Update error",
                                            "Unable to prepare the Device for update.\nPlease check your connections.");
        return Fail("The " + model + " could not be switched to its update mode.");
    }

    UpdaterNote("Update REALLY STARTING...");
    // The runner borrows the output, so mOutput must not be reset before IsRunning has turned
    // false.
    if (!mRunner.StartTransfer(mOutput.get(), stream))
        return Fail("The transfer could not start.");
    // Set after the start, which resets the runner's counts; set earlier, the bar could show the
    // share of the previous transfer.
    mTransferStarted.store(true);
    const int pollMs = TorvikTransfer::GetTiming().childPollMs;
    // No look at the stop flag is needed here: RequestStop also reaches the runner, whose thread
    // then ends and clears its running flag.
    while (mRunner.IsRunning())
    {
        Info("Update in progress ", mRunner.GetProgress());
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    // The runner stores its final result before it clears the running flag, so the value read here
    // no longer changes.
    switch (mRunner.GetResult())
    {
    case LPC23XXUpdater::Result::kCompleted:
        break;
    case LPC23XXUpdater::Result::kFailed:
        return Fail("The " + model + " refused a part of the firmware again and again.");
    case LPC23XXUpdater::Result::kTimedOut:
        return Fail("The " + model + " stopped answering during the transfer.");
    default:
        return Fail("The transfer was stopped.");
    }

    // Every part was taken; only the device, back in normal operation, tells whether it runs the
    // new firmware: one it cannot verify it does not run, and it keeps the firmware it had.
    if (updateChildChips)
    {
        // The ports are let go before the user switches the device off; the detection below opens
        // new ones.
        CloseDevice();
        const juce::String text = "The firmware was sent. Switch the " + nrv::text::TextFromBytes(model) +
                                  " off and on again, then press OK.";
        if (!ModalWindowHandler::ShowInformation("Reboot Required", text) || Stopped())
            return Fail("The update was stopped before the " + model + " restarted.");
    }
    else
        CloseDevice();
    // Normal mode is asked for, so that the version checked next comes from a device that has left
    // its update mode.
    ExpectModel(kNormalMode);
    if (Stopped() || HWDetector::GetInstance()->Detect(mCallback, mInput, mOutput) != HWDetector::Outcome::kFound)
    {
        if (updateChildChips)
            UpdaterNote("Update Child FAILED...");
        return Fail("The firmware was sent, but the new version could not be confirmed: the " + model +
                    " did not answer after it.");
    }
    // ConfirmVersion has already stored its own text and closed the ports; calling Fail again
    // would replace that text.
    if (!ConfirmVersion(*expected))
        return false;
    // Runs before CloseDevice because the command goes out through the output that the last
    // detection opened, and the reports come back through its input.
    if (updateChildChips && !UpdateChildren())
        return Fail("The " + model + "'s child chips did not report their update done.");
    CloseDevice();
    UpdaterNote("Update SUCCESSFUL...");
    return true;
}

// On true, the ports are open to a device in update mode. A device found in normal mode is told to
// switch and looked for again; one not found in normal mode is looked for once in update mode.
bool HWUpdater::PrepareDeviceForUpdate()
{
    HWDetector* detector = HWDetector::GetInstance();
    ExpectModel(kNormalMode);
    const HWDetector::Outcome normal = detector->Detect(mCallback, mInput, mOutput);
    if (normal == HWDetector::Outcome::kNotFound)
    {
        // Already in update mode: no switch needed.
        ExpectModel(kUpdateMode);
        return !Stopped() && detector->Detect(mCallback, mInput, mOutput) == HWDetector::Outcome::kFound;
    }
    if (normal == HWDetector::Outcome::kFoundNotOpened)
    {
        UpdaterNote("Device found but cannot be opened...");
        return false;
    }
    // EnterUpdateMode returns after its wait, so the output it was lent can be closed on the next
    // line.
    if (mOutput)
        mRunner.EnterUpdateMode(mOutput.get());
    CloseDevice();
    const int sliceMs = TorvikTransfer::GetTiming().detectionSliceMs;
    // Up to five rounds. A device that is found but cannot be opened is tried again here, whereas
    // before the switch the same outcome gives up at once.
    for (int attempt = 0; attempt < kSwitchAttempts && !Stopped(); ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
        ExpectModel(kUpdateMode);
        const HWDetector::Outcome outcome = detector->Detect(mCallback, mInput, mOutput);
        if (outcome == HWDetector::Outcome::kFound)
            return true;
        if (outcome == HWDetector::Outcome::kFoundNotOpened)
            UpdaterNote("Device found but cannot be opened...");
    }
    return false;
}

// The wait ends with the last chip's result, a stop or the deadline. The answer then depends on
// whether a chip result with a value below 64 has left a text.
bool HWUpdater::UpdateChildren()
{
    UpdaterNote("Update children STARTING...");
    {
        std::lock_guard<std::mutex> lock(mTextMutex);
        mChildText.clear();
    }
    mChildProgress.store(0.0f);
    // Set before the command is sent, because the callback drops child reports while this is false
    // and the first one may come quickly.
    mChildActive.store(true);
    const std::uint8_t payload[] = {0x01, 0x7f};
    const TorvikSysexMessage command(kTorvikRunFirmwareCommand, payload, 2,
                                     TorvikModelSettings::GetInstance()->GetDeviceId(), false);
    if (mOutput && !command.IsEmpty())
        mOutput->Send(command.ToMidiMessage());

    const TorvikLinkTiming timing = TorvikTransfer::GetTiming();
    // A steady clock keeps the deadline in place when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timing.childWaitMs);
    while (mChildActive.load() && !Stopped() && std::chrono::steady_clock::now() < deadline)
    {
        Info("Update children in progress ", mChildProgress.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.childPollMs));
    }
    // After a stop or a timeout this makes the callback drop late reports, and GetUpdateProgress
    // goes back to the transfer's share.
    mChildActive.store(false);
    if (!GetChildStatusText().empty())
    {
        UpdaterNote("Update children SUCCESSFUL...");
        return true;
    }
    UpdaterNote("Update children FAILED...");
    return false;
}

// Called from the MIDI callback while UpdateChildren polls. The three values fill bytes 9 to 11
// and F7 is byte 12, hence the minimum of 13; byte 7 is the raw length.
void HWUpdater::HandleChildStatus(const juce::MidiMessage& message)
{
    // Bytes 9 to 11 exist only in a full report carrying at least three raw bytes.
    if (!message.isSysEx() || message.getRawDataSize() < kChildReportLength || message.getRawData()[7] < 3)
        return;
    const std::uint8_t* raw = message.getRawData();
    const int sub = raw[9];
    const int chip = raw[10];
    const int value = raw[11];
    UpdaterNote("Update children in progress [SubCmd:", sub, "][ChipId:", chip, "][Val:", value, "]");
    // The value is a percentage: 50 is stored as 0.5.
    if (sub == kSubProgress)
        mChildProgress.store(static_cast<float>(value) * 0.01f);
    else if (sub == kSubResult)
    {
        const std::string text = std::to_string(chip) + ":" + std::to_string(value);
        // Chip 3 with value 0 leaves the text "3:0". A value of 64 or more leaves the earlier text
        // in place.
        if (value < 64)
        {
            std::lock_guard<std::mutex> lock(mTextMutex);
            mChildText = text;
        }
        // Comes after the text is stored: the waiting thread reads the text as soon as it sees the
        // flag cleared, and an empty one would count as a failure.
        if (chip == kLastChip)
        {
            mChildProgress.store(1.0f);
            mChildActive.store(false);
        }
    }
}
} // namespace Velmora::TorvikRodaru
