#pragma once

#include "app/firmware/DevManager.h"
#include "app/firmware/FWHelper.h"
#include "app/firmware/FWUpdater.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace nrv
{
// One firmware burn: the family's updater runs on this thread behind a modal progress window,
// the boot loader's input reaches it through handleIncomingMidiMessage, and its sends go out on
// the MIDI object's open ports.
class UpdaterRunner : public juce::ThreadWithProgressWindow, public juce::MidiInputCallback, public IFWHelper
{
public:
    static constexpr const char* kProgressTitle = "Upgrading firmware, please wait...";
    static constexpr int kStopTimeoutMs = 10000;

    // `manager` is not owned and must outlive the runner.
    explicit UpdaterRunner(IDevManager* manager);
    ~UpdaterRunner() override;

    void run() override;
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // IFWHelper
    void SendMidiMessage(const juce::MidiMessage& message) override;
    void SetProgress(double progress) override;
    bool ThreadShouldExit() const override;

    void SetFirmwareFile(const juce::File& file) { mFirmwareFile = file; }
    const juce::File& GetFirmwareFile() const { return mFirmwareFile; }
    // The file's bytes as read and checked: what the updater sends.
    void SetFirmwareBytes(const juce::MemoryBlock& bytes) { mFirmwareBytes = bytes; }
    // Copies taken under the runner's lock: the thread writes them, the message thread reads them.
    juce::Result GetResult() const;
    std::string GetErrorCode() const;
    // After an ok result: whether the device told it took the firmware (IFWUpdater::IsTakingConfirmed).
    bool IsTakingConfirmed() const;

private:
    juce::File mFirmwareFile;
    std::optional<juce::MemoryBlock> mFirmwareBytes;
    IDevManager* const mDevManager;
    // Written by this thread, read by the MIDI input thread: a delivery holds the lock, so the
    // updater is taken out of reach before it is deleted and never while it handles a message.
    std::mutex mUpdaterMutex;
    IFWUpdater* mUpdater = nullptr;
    // Written by this thread, read by the message thread once the thread has ended. That end is
    // JUCE's own affair; the lock makes the hand-over of what the user is told our own.
    mutable std::mutex mOutcomeMutex;
    juce::Result mResult;
    std::string mErrorCode;
    bool mTakingConfirmed = false;

    void SetOutcome(const juce::Result& result, const std::string& errorCode, bool takingConfirmed);
};

// What a burn's caller knows beyond the file.
struct BurnRequest
{
    // The MD5 (hexadecimal) the file's bytes must have, a download's published one; none when empty.
    juce::String expectedMd5;
    // Called as the device is asked to leave for its boot loader.
    std::function<void()> onBootLoaderRequest;
};

// The whole burn with the family's manager: the file (the chooser when `file` does not exist),
// read once and checked, the boot-loader request and reboot prompt, the boot loader's ports, the
// transfer of the bytes read and its result dialog. Message thread; modal throughout.
void RunFirmwareUpdate(IDevManager* manager, juce::File file, const BurnRequest& request = {});

// While a burn runs (from the answer to its restart prompt to the end of its transfer): `then` is
// kept to be posted once the burn has ended and the box telling how has gone (a later call's
// replaces it), the progress window shows `note`, and the answer is true. False when no burn runs.
// Message thread.
bool WhenFirmwareBurnEnds(const juce::String& note, std::function<void()> then);

// While the box telling how a burn ended, or why none started (the boot loader's ports did not
// open), shows: closes it as its "Ok" does, keeps `then` to be posted once it has gone (in place
// of what waited for the burn's end), and answers true. False when no such box shows. Message
// thread.
bool CloseFirmwareBurnReport(std::function<void()> then);

// The bytes of firmware file `file` as a burn takes them: not empty, of the MD5 `expectedMd5` when
// one is given, then passing the family's own check (IDevManager::CheckFirmwareBytes). Ok, or what
// is wrong with them.
juce::Result CheckBurnBytes(const IDevManager& manager, const juce::MemoryBlock& bytes, const juce::File& file,
                            const juce::String& expectedMd5 = {});

// Whether `name` fits one of the ";"-separated wildcard patterns (a part in double quotes may
// hold ";"), case ignored unless `ignoreCase` is false.
bool FirmwareFileNameFits(const juce::String& name, const juce::String& patterns, bool ignoreCase = true);
// Whether the file exists and its name fits the patterns (FirmwareFileNameFits).
bool FirmwareFileFits(const juce::File& file, const juce::String& patterns);
} // namespace nrv
