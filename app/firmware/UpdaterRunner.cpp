#include "app/firmware/UpdaterRunner.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/ShownText.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/FirmwareFileName.h"
#include "app/shell/ModalDialogs.h"
#include "platform/Modal.h"
#include "platform/OwnedWindow.h"
#include "platform/QuitSignal.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

#include <juce_cryptography/juce_cryptography.h>

#include <utility>

namespace nrv
{
namespace
{
constexpr const char* kErrorTitle = "Firmware Update Error";
// Where the help button of a failed boot-loader opening leads: resetting a device into its boot
// loader and getting its MIDI ports seen.
constexpr const char* kHelpAddress = "https://support.velmora.com/firmware-reset-and-midi-detection";

CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

// The burn under way, the box telling how it ended (or why none started), and what waits for the
// end of both; message thread only.
UpdaterRunner* gRunningBurn = nullptr;
juce::AlertWindow* gBurnReport = nullptr;
std::function<void()> gAfterBurn;

// Marks the burn as running until it has ended, then posts what waited for it once the report of
// its end has gone. Meanwhile a quit signal the message thread cannot take does not end the
// program either.
class RunningBurn
{
public:
    explicit RunningBurn(UpdaterRunner& runner) { gRunningBurn = &runner; }
    ~RunningBurn()
    {
        Ended();
        if (std::function<void()> then = std::exchange(gAfterBurn, nullptr))
            juce::MessageManager::callAsync(std::move(then));
    }
    RunningBurn(const RunningBurn&) = delete;
    RunningBurn& operator=(const RunningBurn&) = delete;

    void Ended()
    {
        gRunningBurn = nullptr;
        mQuitWatch.Ended();
    }

private:
    platform::WriteInProgress mQuitWatch{"a firmware burn"};
};

// Tells how the burn ended, or why none started (with a "Help" button to `helpAddress` when one is
// given). Nothing runs by then: the box only informs, and a quit while it shows closes it
// (CloseFirmwareBurnReport).
void Report(const juce::String& title, const juce::String& message, const juce::String& helpAddress = {})
{
    ErrorWindow window(title, message, helpAddress);
    const juce::ScopedValueSetter<juce::AlertWindow*> shown(gBurnReport, &window);
    window.Run();
}

// A transfer whose protocol ends without the device's answer: what was sent, and what shows
// whether the device took it.
juce::String SentNotConfirmedText(const juce::String& name, std::size_t size, const juce::String& postUpdate)
{
    const bool versioned = FirmwareFileVersionPlaces(name).has_value();
    return "The firmware file " + name + " (" + juce::String(static_cast<juce::int64>(size)) +
           " bytes) was sent, and the boot loader took every part of it, but it does not tell whether it took the "
           "firmware.\n" +
           (postUpdate.isNotEmpty() ? postUpdate + "\n" : juce::String()) +
           (versioned ? "Then check that the firmware revision reads " + FirmwareFileVersion(name) +
                            ": otherwise the device did not take it."
                      : juce::String("Then check the firmware revision the device reports."));
}

juce::File InitialFolder()
{
    const juce::String stored = ReadSetting(kFirmwareDefaultPathKey);
    if (stored.isNotEmpty() && juce::File::isAbsolutePath(stored))
        return juce::File(stored);
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}
} // namespace

juce::Result CheckBurnBytes(const IDevManager& manager, const juce::MemoryBlock& bytes, const juce::File& file,
                            const juce::String& expectedMd5)
{
    if (bytes.isEmpty())
        return juce::Result::fail("it is empty");
    if (expectedMd5.isNotEmpty() && !juce::MD5(bytes).toHexString().equalsIgnoreCase(expectedMd5.trim()))
        return juce::Result::fail("it is no longer the file that was downloaded and checked (its checksum is not "
                                  "the published one)");
    return manager.CheckFirmwareBytes(bytes, file);
}

bool WhenFirmwareBurnEnds(const juce::String& note, std::function<void()> then)
{
    if (gRunningBurn == nullptr)
        return false;
    gRunningBurn->setStatusMessage(note);
    gAfterBurn = std::move(then);
    return true;
}

bool CloseFirmwareBurnReport(std::function<void()> then)
{
    if (gBurnReport == nullptr)
        return false;
    gAfterBurn = std::move(then);
    // As its "Ok" would: the box's loop ends with that answer.
    gBurnReport->exitModalState(0);
    return true;
}

bool FirmwareFileNameFits(const juce::String& name, const juce::String& patterns, bool ignoreCase)
{
    juce::StringArray parts;
    parts.addTokens(patterns, ";", "\"");
    for (juce::String part : parts)
    {
        part = part.trim().unquoted().trim();
        if (part.isNotEmpty() && name.matchesWildcard(part, ignoreCase))
            return true;
    }
    return false;
}

bool FirmwareFileFits(const juce::File& file, const juce::String& patterns)
{
    return file.existsAsFile() && FirmwareFileNameFits(file.getFileName(), patterns);
}

UpdaterRunner::UpdaterRunner(IDevManager* manager)
    : juce::ThreadWithProgressWindow(kProgressTitle, true, false, kStopTimeoutMs)
    , mDevManager(manager)
    , mResult(juce::Result::fail({}))
{
}

UpdaterRunner::~UpdaterRunner()
{
    // Before the members go: run() may still be using them.
    stopThread(kStopTimeoutMs);
    // The thread's end as JUCE reports it orders nothing for the thread sanitizer; the lock the
    // thread released last does, before this memory is used again.
    const std::lock_guard<std::mutex> lock(mOutcomeMutex);
}

juce::Result UpdaterRunner::GetResult() const
{
    const std::lock_guard<std::mutex> lock(mOutcomeMutex);
    return mResult;
}

std::string UpdaterRunner::GetErrorCode() const
{
    const std::lock_guard<std::mutex> lock(mOutcomeMutex);
    return mErrorCode;
}

bool UpdaterRunner::IsTakingConfirmed() const
{
    const std::lock_guard<std::mutex> lock(mOutcomeMutex);
    return mTakingConfirmed;
}

void UpdaterRunner::SetOutcome(const juce::Result& result, const std::string& errorCode, bool takingConfirmed)
{
    const std::lock_guard<std::mutex> lock(mOutcomeMutex);
    mResult = result;
    mErrorCode = errorCode;
    mTakingConfirmed = takingConfirmed;
}

void UpdaterRunner::run()
{
    juce::Result result = juce::Result::fail("Undecided");
    std::string errorCode;
    bool takingConfirmed = false;
    IFWUpdater* updater = nullptr;
    {
        const std::lock_guard<std::mutex> lock(mUpdaterMutex);
        if (mUpdater == nullptr && mDevManager != nullptr)
            mUpdater = mDevManager->CreateUpdater();
        updater = mUpdater;
    }
    if (updater != nullptr)
    {
        updater->SetHelper(this);
        if (updater->SetFirmwareFile(mFirmwareFile.getFullPathName()))
        {
            if (mFirmwareBytes)
                updater->SetFirmwareBytes(*mFirmwareBytes);
            result = updater->Update();
            takingConfirmed = result.wasOk() && updater->IsTakingConfirmed();
        }
        errorCode = updater->GetErrorCode();
        updater->Finish();
        {
            // Waits for a delivery under way; none reaches the updater afterwards.
            const std::lock_guard<std::mutex> lock(mUpdaterMutex);
            mUpdater = nullptr;
        }
        delete updater;
    }
    // The thread's last touch of the runner: what it did before is visible to whoever takes the
    // lock after it.
    SetOutcome(result, errorCode, takingConfirmed);
}

void UpdaterRunner::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> lock(mUpdaterMutex);
    if (mUpdater != nullptr)
        mUpdater->HandleMidiMessage(message);
}

void UpdaterRunner::SendMidiMessage(const juce::MidiMessage& message)
{
    // The MIDI object checks the ports under its lock: a message for closed ports is dropped.
    if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
        midi->SendMessageNow(message);
}

void UpdaterRunner::SetProgress(double progress)
{
    setProgress(juce::jlimit(0.0, 1.0, progress));
}

bool UpdaterRunner::ThreadShouldExit() const
{
    return threadShouldExit();
}

void RunFirmwareUpdate(IDevManager* manager, juce::File file, const BurnRequest& request)
{
    if (manager == nullptr)
        return;
    // The catalogue's reaction and device commands wait until the burn is over.
    const BusyState::Scope busy;

    UpdaterRunner runner(manager);
    runner.SetFirmwareFile(file);
    // A window title holds one line.
    juce::String note;
    const juce::String patterns = manager->GetFirmwareFilePattern();
    if (file == juce::File())
    {
        platform::FileRequest request;
        request.title = "Please select the firmware file to burn...";
        request.initial = InitialFolder();
        request.patterns = patterns;
        const juce::Array<juce::File> chosen = platform::GetModal().ChooseFiles(request);
        if (chosen.isEmpty())
            return;
        runner.SetFirmwareFile(chosen.getFirst());
        // Where the next chooser opens. Not kept is said, and this burn goes on with the file.
        juce::String notKept;
        if (!WriteSetting(kFirmwareDefaultPathKey, chosen.getFirst().getFullPathName(), &notKept))
            ErrorWindow::Show("Error", notKept);
    }
    else
    {
        note = "Download Successful.\n";
    }

    if (!FirmwareFileFits(runner.GetFirmwareFile(), patterns))
    {
        ErrorWindow::Show(kErrorTitle, "Firmware files must fit this format: " + patterns);
        return;
    }
    Log()->LogInfo("midi", "Selected file: ", runner.GetFirmwareFile().getFileName());
    // Read once: what is checked here is what is sent, whatever happens to the file meanwhile.
    juce::MemoryBlock bytes;
    std::string why;
    if (!platform::ReadRegularFile(runner.GetFirmwareFile(), platform::kFirmwareFileBound, bytes, &why))
    {
        Log()->LogError("midi", "Firmware file unreadable: ", runner.GetFirmwareFile().getFullPathName(), ": ", why);
        ErrorWindow::Show(kErrorTitle, "The firmware file " +
                                           nrv::text::Shown(runner.GetFirmwareFile().getFullPathName()) +
                                           " can't be read (" + nrv::text::TextFromBytes(why) +
                                           ").\nNothing was sent to the device.");
        return;
    }
    runner.SetFirmwareBytes(bytes);
    // A damaged file is refused while the device still runs its firmware: once asked, a device of
    // some families leaves for its boot loader and stays there until a good file is burned.
    if (const juce::Result check = CheckBurnBytes(*manager, bytes, runner.GetFirmwareFile(), request.expectedMd5);
        check.failed())
    {
        Log()->LogError("midi", "Firmware file refused: ", check.getErrorMessage(), " (",
                        runner.GetFirmwareFile().getFileName(), ")");
        ErrorWindow::Show(kErrorTitle, "The firmware file " + nrv::text::Shown(runner.GetFirmwareFile().getFileName()) +
                                           " can't be burned: " + check.getErrorMessage() +
                                           "\nNothing was sent to the device.");
        return;
    }

    MidiCommunication* midi = MidiCommunication::GetInstance();
    bool openedHere = false;
    if (!midi->IsOpen())
    {
        if (midi->OpenDevice(true, true).isNotEmpty())
            Log()->LogWarning("midi", "Can't open device with normal USB Ids. Maybe the device is already in "
                                      "bootloader mode.");
        else
            openedHere = true;
    }
    if (request.onBootLoaderRequest)
        request.onBootLoaderRequest();
    manager->SendUpdateRequest(runner);

    // The description's words are cut and broken as every box's are, the question kept whole.
    const juce::String title = "Enter Firmware Upgrade Mode";
    juce::AlertWindow prompt(title,
                             nrv::text::ShownInBox(title, note + nrv::text::Shown(manager->GetUserRebootMessage()) +
                                                              "\nClick 'OK' when ready, or 'Cancel' to abort the "
                                                              "firmware update."),
                             juce::MessageBoxIconType::NoIcon);
    prompt.addButton("OK", 1);
    prompt.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const int answer = platform::GetModal().RunAlert(prompt);
    // Answered, it leaves the screen; it would otherwise stay over the progress and the result.
    prompt.setVisible(false);
    // A quit posted before the burn starts would leave its progress window waiting for good: no
    // message is handled once the quit has been taken.
    if (answer == 0 || juce::MessageManager::getInstance()->hasStopMessageBeenSent())
    {
        Log()->LogNotice("midi", "Firmware upgrade cancelled.");
        // Ports opened only for the boot-loader request are not left behind.
        if (openedHere)
            midi->CloseDevice();
        return;
    }

    // From here a quit waits for the burn's end (WhenFirmwareBurnEnds).
    RunningBurn running(runner);
    const std::vector<std::int32_t> ids = manager->GetUpdaterUsbProductIds();
    const juce::String failure =
        midi->OpenDeviceForBurn(manager->GetUpdaterUsbVendorId(), std::vector<int>(ids.begin(), ids.end()), &runner);
    if (failure.isNotEmpty())
    {
        // No burn has started: a quit closes the box as it closes the end's.
        running.Ended();
        Log()->LogError("midi", "Couldn't open device ports. Firmware upgrade aborted.");
        Report(kErrorTitle, failure, kHelpAddress);
        return;
    }

    Log()->LogNotice("midi", "Beginning firmware burn...");
    juce::AlertWindow& progress = *runner.getAlertWindow();
    platform::CentreOverOwner(progress, progress.getWidth(), progress.getHeight());
    // A box the burn shows (the synthesizer's restart) goes over the main window as every box does:
    // over this window, itself framed below where it was put, it would show lower than the others.
    platform::OwnsNoWindows(progress);
    const bool ended = runner.runThread(juce::Thread::Priority::normal);
    running.Ended();
    if (!ended)
    {
        Log()->LogError("midi", "The burn process has been canceled. Shouldn't happen.");
        Report(kErrorTitle, IFWHelper::kCanceledText);
    }
    else if (const juce::Result result = runner.GetResult(); result.wasOk() && runner.IsTakingConfirmed())
    {
        Log()->LogNotice("midi", "Firmware burn completed.");
        Report("Firmware Update Result",
               "The burn process completed without error.\n" + manager->GetPostUpdateMessage());
    }
    else if (result.wasOk())
    {
        const juce::String name = runner.GetFirmwareFile().getFileName();
        Log()->LogNotice("midi", "Firmware sent; the boot loader does not tell whether it took it: ", name, " (",
                         static_cast<juce::int64>(bytes.getSize()), " bytes)");
        Report("Firmware Update Result", SentNotConfirmedText(name, bytes.getSize(), manager->GetPostUpdateMessage()));
    }
    else
    {
        juce::String text = result.getErrorMessage();
        if (text.isEmpty())
            text = "Unknown Error";
        if (const std::string code = runner.GetErrorCode(); !code.empty())
            text += " [ErrorCode:" + juce::String(code) + "]";
        Log()->LogError("midi", "Error during burn: ", text);
        Report(kErrorTitle, "There was an error during the burn process: " + text);
    }
    midi->CloseDevice();
}
} // namespace nrv
