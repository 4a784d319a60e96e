#pragma once

#include "app/firmware/DevManager.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/model/Device.h"
#include "updatemanager/UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace nrv
{
class IOkvarFirmwareLink;

// A firmware update of the selected device from start to end: what is known of the device is
// refreshed, the family's updater chosen, the user's choice taken, the file found (a newer local
// file, a download, or the runner's chooser) and the burn run. The main controller fills in its
// firmware-check state and the pieces that live above this library, then calls Run.
// Message thread only.
class FirmwareUpdateFlow
{
public:
    // Results of the firmware upgrade window.
    static constexpr int kCancel = 0;
    static constexpr int kUpgrade = 5;
    static constexpr int kForce = 6;
    static constexpr int kDownloadLatest = 7;

    static constexpr const char* kErrorTitle = "Firmware Update Error";
    static constexpr const char* kDownloadFailedTitle = "Automatic download failed";
    // The window that waits for a download.
    static constexpr const char* kDownloadTitle = "Downloading firmware";
    static constexpr const char* kDownloadMessage = "Downloading the latest firmware, please wait...";

    // How long a download may take, and how long it may go without progress.
    struct DownloadLimits
    {
        int pollMs = 50;
        int stallMs = 30000;
        int overallMs = 600000;
    };

    // How the download wait ended.
    enum class DownloadEnd
    {
        Finished,  // the state left "download in progress"
        Cancelled, // the user pressed Cancel
        Stalled,   // no progress for DownloadLimits::stallMs
        TimedOut,  // longer than DownloadLimits::overallMs
        NoRecord,  // the update manager holds no record of the product
    };

    // The main controller's firmware-check state (kept from the last check).
    Velmora::UpdateManager::UpdateManager* updateManager = nullptr;
    Velmora::UpdateManager::ProductKey firmwareKey;
    bool firmwareUpdateAvailable = false;
    juce::String firmwareUpdateFile;
    // Set from the creation of the device manager until the burn has returned.
    bool* firmwareUpdateRunning = nullptr;
    // The MIDI manager of the open synthesizer librarian, for the Okvar family; null when none.
    IOkvarFirmwareLink* okvarLink = nullptr;
    // The updater of the last burn that asked its device to leave for its boot loader, kept by the
    // caller between runs: a device left in a boot loader that several alternatives share is
    // updated with it. Nothing kept when null.
    FirmwareUpdater* lastBurnUpdater = nullptr;
    DownloadLimits downloadLimits;

    // The main window's look, given to the firmware upgrade window.
    juce::LookAndFeel* lookAndFeel = nullptr;
    // The device panel's firmware label; nothing when empty.
    std::function<void()> refreshFirmwareLabel;

    // The steps that ask the device, the user and the updater, replaceable one by one; when empty
    // the flow uses the firmware check's matching and choice of the updater, the firmware upgrade
    // window and RunFirmwareUpdate.
    std::function<std::vector<Alternative>(bool connected, bool portsOpen)> getMatchingAlternatives;
    std::function<bool(const std::vector<Alternative>&, FirmwareUpdater&)> selectFirmwareUpdater;
    std::function<int(const juce::String& name, bool canUpgrade, bool portsOpen, bool updateAvailable)>
        showUpgradeWindow;
    std::function<void(IDevManager*, const juce::File&, const BurnRequest&)> runFirmwareUpdate;

    // Returns when the burn has finished or the flow was abandoned.
    void Run(bool useLatest);

    // For a device not seen on its own ports: the updater of the alternatives whose boot loader
    // is plugged in, when they share one, or else the one of theirs that reads as `last`. False (and
    // `updater` untouched) when no boot loader of theirs is there or they cannot be told apart.
    static bool SelectBootLoaderUpdater(const std::vector<Alternative>& alternatives, const FirmwareUpdater* last,
                                        FirmwareUpdater& updater);

    // The force-mode question over every alternative of the description; false when cancelled.
    static bool ChooseForcedUpdater(FirmwareUpdater& updater);

    // The title of the question asked before a download would replace a file the program did not
    // write.
    static constexpr const char* kReplaceTitle = "Replace file?";

    // What the "Automatic download failed" box says after "Unable to download ...: ": how the
    // download ended, from the wait's end and the downloader's report.
    static juce::String DownloadFailureText(DownloadEnd end, const DownloadLimits& limits,
                                            const Velmora::UpdateManager::DownloadReport& report);

    // Waits for the running download of `key` behind a modal window with Cancel, driving the
    // update manager between polls.
    static DownloadEnd WaitForDownload(Velmora::UpdateManager::UpdateManager& manager,
                                       const Velmora::UpdateManager::ProductKey& key, const DownloadLimits& limits);

private:
    // The file to burn for "Download latest" (and the MD5 its bytes must have when it was
    // downloaded); the non-existent file when the runner must ask. `manager` is the family's: the
    // names its files may have, and its check, which a download passes before it takes its name.
    // `device` names the device in what the user is told. False when the user cancelled the
    // download: the flow ends.
    bool ObtainLatest(const IDevManager& manager, const juce::String& device, juce::File& file,
                      juce::String& expectedMd5);
    // True when the download may replace its file: nothing is at its name, or a download of this
    // program (the file its record describes), or the user chose to replace what is there. What
    // is there stays until the download has passed its checks.
    bool MayWriteDownload() const;
};
} // namespace nrv
