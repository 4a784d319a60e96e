#pragma once

#include "app/model/Alternative.h"
#include "app/model/FirmwareFileName.h"
#include "updatemanager/UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace nrv
{
class Device;

// What the firmware version check knows of the selected device. Taken on the message thread:
// the check's own thread never reads the device model or its protocol, which a device switch
// replaces under it.
struct FirmwareCheckInput
{
    bool connected = false;
    bool portsOpen = false;
    std::int32_t connectedProductId = 0;
    // The family member id of the last identity reply; empty while the ports are closed.
    juce::String identityText;
    juce::String firmwareVersion;
    std::vector<Alternative> alternatives;
    juce::String minimalVersion;
    juce::String deviceName;

    // Message thread: the copies from the model and its protocol, with the ports' state given.
    static FirmwareCheckInput FromModel(const Device& device, bool portsOpen);
    // Message thread: the same for the selected device and the MIDI ports as they are now.
    static FirmwareCheckInput Capture();
};

// The alternatives that fit what is known of the device: all of a single-entry list; otherwise
// those of the connected product (any product when not connected) whose member pattern, or
// update-only member pattern, matches `member` (every one when `member` is empty).
std::vector<Alternative> GetMatchingAlternatives(const std::vector<Alternative>& alternatives, bool connected,
                                                 std::int32_t connectedProductId, const juce::String& member);
std::vector<Alternative> GetMatchingAlternatives(const FirmwareCheckInput& input);
// Message thread: the same over the selected device's model and protocol.
std::vector<Alternative> GetMatchingAlternatives(const Device& device, bool connected, bool portsOpen);

// The one updater record all the given alternatives share; false (and `updater` untouched) for an
// empty list or records that differ.
bool SelectFirmwareUpdater(const std::vector<Alternative>& alternatives, FirmwareUpdater& updater);

// What the update service gave the firmware check.
enum class ServiceReply
{
    NotAsked, // no service is set, or there was nothing to ask it for
    NoAnswer, // it could not be reached, or gave no answer in time
    // It answered with nothing usable: a refusal, no JSON, no HTTP, a list of resources or a record
    // that cannot be read.
    Unusable,
    Answered, // it answered with its record of the product, or that it has none
};

// The check's answer: what the main controller keeps of the last check.
struct FirmwareCheckAnswer
{
    int state = 2;
    FirmwareUpdater firmwareUpdater;
    Velmora::UpdateManager::ProductKey firmwareKey;
    bool firmwareUpdateAvailable = false;
    juce::String latestFirmwareVersion;
    // A newer local firmware file; empty when the offer comes from the service.
    juce::String firmwareUpdateFile;
    // What the update service gave; unless it answered, the local folder alone decides.
    ServiceReply serviceReply = ServiceReply::NotAsked;
    // The local firmware folder was looked at.
    bool localFolderChecked = false;
};

// The check itself, on any thread: the service's decision through `manager` (may be null: no
// service), then the local files of `firmwareFolder`. `isCancelled` is asked between the steps;
// a cancelled check stops early and its answer means nothing.
FirmwareCheckAnswer CheckFirmwareVersion(const FirmwareCheckInput& input,
                                         Velmora::UpdateManager::UpdateManager* manager,
                                         const juce::File& firmwareFolder,
                                         const std::function<bool()>& isCancelled = {});

// Runs the firmware version check for each device selection on a thread of its own, takes the
// latest check's answer on the message thread (at once, then every 200 ms), offers a required
// update in the "Update Available" popup and reports the answer for the device panel's notice.
// Every check carries a generation: a newer selection cancels the older check, whose answer is
// never applied, and the message thread never waits for it.
class FirmwareVersionCheck : private juce::Timer
{
public:
    enum State
    {
        kIdle = 0,
        kWaiting = 1,
        kNoUpdateNeeded = 2,
        kUpdateNeeded = 3
    };

    static constexpr int kPollIntervalMs = 200;

    FirmwareVersionCheck();
    // Cancels and waits for every running check.
    ~FirmwareVersionCheck() override;

    FirmwareVersionCheck(const FirmwareVersionCheck&) = delete;
    FirmwareVersionCheck& operator=(const FirmwareVersionCheck&) = delete;

    // Called with each answer: whether an update exists and which version (the device panel's
    // SetUpdateAvailable).
    std::function<void(bool available, const juce::String& version)> onAnswer;
    // "Install" in the popup: the firmware update command with its use-latest argument set.
    std::function<void(bool useLatest)> onFirmwareUpgrade;

    // The device update sequence's part: the offer is cleared and the popup closed; unless a
    // firmware update is running, a new check of `input` starts. `manager` must outlive the check
    // (CancelAndWait before deleting it).
    void OnDeviceSelected(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager,
                          bool firmwareUpdateRunning);
    // The same for a device whose firmware version is still to come (the synthesizer, which tells
    // it to its link once found): the check waits while `versionPending` holds, asked at once and
    // then every 200 ms, and then takes what `capture` gives as its input. `input` gives the
    // updater at once, as above.
    void OnDeviceSelected(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager,
                          bool firmwareUpdateRunning, std::function<bool()> versionPending,
                          std::function<FirmwareCheckInput()> capture);
    // Clears the offer and closes the popup.
    void ClearOffer();
    // Starts a check; an older check still running is cancelled, not waited for.
    void Start(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager);
    // Cancels every check and waits for their threads; their answers are dropped.
    void CancelAndWait();

    // The popup's modal callback: nothing without a check object; "Install" (1) runs the
    // firmware update with the latest version.
    static void OnUpdatePopupClosed(int result, FirmwareVersionCheck* check);

    int GetState() const { return mFirmwareCheckState; }
    bool IsPopupShowing() const { return mUpdatePopup != nullptr; }
    // The last check's values, which the firmware update command reads.
    const FirmwareUpdater& GetFirmwareUpdater() const { return mFirmwareUpdater; }
    const Velmora::UpdateManager::ProductKey& GetFirmwareKey() const { return mFirmwareKey; }
    bool IsFirmwareUpdateAvailable() const { return mFirmwareUpdateAvailable; }
    const juce::String& GetLatestFirmwareVersion() const { return mLatestFirmwareVersion; }
    const juce::String& GetFirmwareUpdateFile() const { return mFirmwareUpdateFile; }

    // How many check threads have not been joined yet.
    int GetThreadCount() const { return static_cast<int>(mWorkers.size()); }

private:
    struct Shared;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void timerCallback() override;
    // A new generation waiting for its answer, with the updater of `input`; no thread yet.
    void Begin(const FirmwareCheckInput& input);
    // Starts the thread of the current generation's check.
    void Launch(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager);
    void ShowUpdatePopup();
    void ClosePopup();
    // Joins the threads that have ended; never waits for a running one.
    void ReapFinishedWorkers();

    std::shared_ptr<Shared> mShared;
    std::vector<Worker> mWorkers;
    std::uint64_t mGeneration = 0;
    juce::String mDeviceName;
    // A check waiting for its device's version: asked on each tick until it no longer holds.
    struct Pending
    {
        std::function<bool()> versionPending;
        std::function<FirmwareCheckInput()> capture;
        Velmora::UpdateManager::UpdateManager* manager = nullptr;
    };
    std::optional<Pending> mPending;

    FirmwareUpdater mFirmwareUpdater;
    Velmora::UpdateManager::ProductKey mFirmwareKey;
    bool mFirmwareUpdateAvailable = false;
    juce::String mLatestFirmwareVersion;
    juce::String mFirmwareUpdateFile;
    int mFirmwareCheckState = kIdle;
    // The wait for the running check's answer has been logged.
    bool mToldWaiting = false;
    juce::Component::SafePointer<juce::AlertWindow> mUpdatePopup;

    JUCE_DECLARE_WEAK_REFERENCEABLE(FirmwareVersionCheck)
};
} // namespace nrv
