#include "app/firmware/FirmwareUpdateFlow.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ShownText.h"
#include "app/firmware/FirmwareUpgradeWindow.h"
#include "app/firmware/FirmwareVersionCheck.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/UsbMidiDeviceManager.h"
#include "app/shell/ModalDialogs.h"
#include "platform/KnownFolders.h"
#include "platform/Modal.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"
#include "updatemanager/Validation.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace nrv
{
namespace
{
namespace um = Velmora::UpdateManager;
using Clock = std::chrono::steady_clock;

CLog* FirmwareUpdateFlowLog()
{
    return CSingleton<CLog>::GetInstance();
}

// -1 when the update manager holds no record of the product.
int StateOf(const um::UpdateManager& manager, const um::ProductKey& key)
{
    try
    {
        return manager.GetProductInfo(key).mInstaller.GetState();
    }
    catch (const std::out_of_range&)
    {
        return -1;
    }
}

// The name the product's download takes, as its bytes; empty when there is none.
std::string DownloadName(const um::UpdateManager& manager, const um::ProductKey& key)
{
    try
    {
        return manager.GetProductInfo(key).mInstaller.GetInstallerFile().filename().string();
    }
    catch (const std::out_of_range&)
    {
        return {};
    }
}

// The checksum the service published for the product's download; empty when none.
std::string PublishedChecksum(const um::UpdateManager& manager, const um::ProductKey& key)
{
    try
    {
        return manager.GetProductInfo(key).mDescription.mChecksum;
    }
    catch (const std::out_of_range&)
    {
        return {};
    }
}

// "; <file> is left as it was" when a file holds the download's name; nothing otherwise. `cut`: the
// path cut as a box shows outside text.
juce::String LeftAsItWas(const um::UpdateManager& manager, const um::ProductKey& key, bool cut = false)
{
    try
    {
        const std::string path = manager.GetProductInfo(key).mInstaller.GetInstallerFile().string();
        const juce::String text = nrv::text::TextFromBytes(path);
        if (nrv::text::IsValidUtf8(path) && juce::File::isAbsolutePath(text) && juce::File(text).exists())
            return "; " + (cut ? nrv::text::Shown(text) : text) + " is left as it was";
    }
    catch (const std::out_of_range&)
    {
    }
    return {};
}

// A modal progress window with Cancel that polls the update manager until the download ends,
// stalls or takes too long.
class DownloadWindow : public juce::AlertWindow, private juce::Timer
{
public:
    static constexpr int kCancelled = 0;
    static constexpr int kFinished = 1;
    static constexpr int kStalled = 2;
    static constexpr int kTimedOut = 3;
    static constexpr int kNoRecord = 4;

    DownloadWindow(um::UpdateManager& manager, const um::ProductKey& key,
                   const FirmwareUpdateFlow::DownloadLimits& limits)
        : juce::AlertWindow(FirmwareUpdateFlow::kDownloadTitle, FirmwareUpdateFlow::kDownloadMessage,
                            juce::MessageBoxIconType::NoIcon)
        , mManager(manager)
        , mKey(key)
        , mLimits(limits)
        , mStart(Clock::now())
        , mLastChange(mStart)
    {
        addProgressBarComponent(mProgress);
        addButton("Cancel", kCancelled, juce::KeyPress(juce::KeyPress::escapeKey));
        startTimer(juce::jmax(1, limits.pollMs));
    }

    ~DownloadWindow() override { stopTimer(); }

private:
    void timerCallback() override
    {
        // Once the wait has ended (Cancel, or the window closed) nothing more is taken from the
        // download: a download finished after that would be moved onto its name, which may hold
        // the user's file, and then removed with the cancelled download.
        if (!isCurrentlyModal(false))
        {
            stopTimer();
            return;
        }
        mManager.Update();
        int end = -1;
        um::ProductInfo info;
        try
        {
            info = mManager.GetProductInfo(mKey);
        }
        catch (const std::out_of_range&)
        {
            end = kNoRecord;
        }
        const Clock::time_point now = Clock::now();
        if (end < 0)
        {
            if (info.mInstaller.GetState() != um::kStateDownloadInProgress)
                end = kFinished;
            else
            {
                // Progress is what the downloader reports (the fraction of the file present, 0 to 1)
                // or what has reached the disk.
                const double fraction = info.mDownloader ? info.mDownloader->GetProgress() : 0.0;
                const juce::int64 size =
                    juce::File(nrv::text::TextFromBytes(info.mInstaller.GetPartialFile().string())).getSize();
                if (fraction != mLastFraction || size != mLastSize)
                {
                    mLastFraction = fraction;
                    mLastSize = size;
                    mLastChange = now;
                }
                mProgress = juce::jlimit(0.0, 1.0, fraction);
                if (now - mStart >= std::chrono::milliseconds(mLimits.overallMs))
                    end = kTimedOut;
                else if (now - mLastChange >= std::chrono::milliseconds(mLimits.stallMs))
                    end = kStalled;
            }
        }
        if (end >= 0)
        {
            stopTimer();
            exitModalState(end);
        }
    }

    um::UpdateManager& mManager;
    const um::ProductKey mKey;
    const FirmwareUpdateFlow::DownloadLimits mLimits;
    const Clock::time_point mStart;
    Clock::time_point mLastChange;
    double mLastFraction = -1.0;
    juce::int64 mLastSize = -1;
    double mProgress = 0.0;
};

// "after 1554 of 4662 bytes", or without the whole when it is not known.
juce::String AfterBytes(std::int64_t received, std::int64_t expected)
{
    return "after " + juce::String(received) + (expected > 0 ? " of " + juce::String(expected) : juce::String()) +
           " bytes";
}

juce::String Duration(int ms)
{
    return ms % 1000 == 0 ? juce::String(ms / 1000) + " s" : juce::String(ms) + " ms";
}

// The service's or the system's own words, cut as outside text: the explanation around them stays.
juce::String Detail(const std::string& detail)
{
    return nrv::text::Shown(nrv::text::TextFromBytes(detail));
}

juce::String InBrackets(const std::string& detail)
{
    return detail.empty() ? juce::String() : " (" + Detail(detail) + ")";
}
} // namespace

juce::String FirmwareUpdateFlow::DownloadFailureText(DownloadEnd end, const DownloadLimits& limits,
                                                     const um::DownloadReport& report)
{
    if (end == DownloadEnd::Stalled)
    {
        // The wait follows the file alone: bytes that are none of it (a head, interim answers, a
        // trailer) may have come all along, as they did whenever the downloader's own time-out,
        // shorter than the wait's, has not ended the download first.
        const juce::String during = Duration(limits.stallMs);
        if (report.received <= 0)
            return "the update service sent none of the file within " + during;
        if (report.expected > 0 && report.received >= report.expected)
            return "the update service sent the file's " + juce::String(report.expected) +
                   " bytes, then did not end its answer for " + during;
        return "the update service stopped sending the file " + AfterBytes(report.received, report.expected) +
               " (no more of it came for " + during + ")";
    }
    if (end == DownloadEnd::TimedOut)
        return "the download took longer than " + Duration(limits.overallMs);
    switch (report.failure)
    {
    case um::DownloadFailure::StopRequested:
        return "the download was stopped";
    case um::DownloadFailure::NotReached:
        return "the update service could not be reached" + InBrackets(report.detail);
    case um::DownloadFailure::CertificateRefused:
        return "the update service's certificate was refused: " + Detail(report.detail);
    case um::DownloadFailure::NoAnswer:
        return "the update service did not answer" + InBrackets(report.detail);
    case um::DownloadFailure::Unreadable:
        return "the update service's answer could not be read" + InBrackets(report.detail);
    case um::DownloadFailure::Refused:
        return "the update service refused it" + InBrackets(report.detail);
    case um::DownloadFailure::CutShort:
        return "the update service stopped sending " + AfterBytes(report.received, report.expected) +
               " (it closed the connection)";
    case um::DownloadFailure::Stalled:
        return "the update service stopped sending " + AfterBytes(report.received, report.expected) +
               InBrackets(report.detail);
    case um::DownloadFailure::WrongSize:
        return "the downloaded file failed its check (" + juce::String(report.received) + " bytes where " +
               juce::String(report.expected) + " were expected)";
    case um::DownloadFailure::WrongChecksum:
        return "the downloaded file failed its check (its checksum is not the published one)";
    case um::DownloadFailure::NotVerifiable:
        return "the downloaded file could not be checked (no usable size or checksum was published for it)";
    case um::DownloadFailure::LocalError:
        return "the file could not be written" + InBrackets(report.detail);
    case um::DownloadFailure::PastPublishedSize:
        return "the update service's file is larger than the published " + juce::String(report.expected) + " bytes" +
               InBrackets(report.detail);
    case um::DownloadFailure::PastSizeBound:
        return "the update service's file is larger than the " + juce::String(report.bound) +
               " bytes a firmware file may have" + InBrackets(report.detail);
    case um::DownloadFailure::AddressRefused:
        return "the update service published an address the program does not use" + InBrackets(report.detail);
    case um::DownloadFailure::RedirectRefused:
        return "the update service sent it on to an address the program does not use" + InBrackets(report.detail);
    case um::DownloadFailure::TooManyRedirects:
        return "the update service sent it on too many times" + InBrackets(report.detail);
    case um::DownloadFailure::None:
        break;
    }
    return "the download did not complete";
}

FirmwareUpdateFlow::DownloadEnd
FirmwareUpdateFlow::WaitForDownload(um::UpdateManager& manager, const um::ProductKey& key, const DownloadLimits& limits)
{
    const int state = StateOf(manager, key);
    if (state < 0)
        return DownloadEnd::NoRecord;
    if (state != um::kStateDownloadInProgress)
        return DownloadEnd::Finished;
    DownloadWindow window(manager, key, limits);
    switch (platform::GetModal().RunAlert(window))
    {
    case DownloadWindow::kFinished:
        return DownloadEnd::Finished;
    case DownloadWindow::kStalled:
        return DownloadEnd::Stalled;
    case DownloadWindow::kTimedOut:
        return DownloadEnd::TimedOut;
    case DownloadWindow::kNoRecord:
        return DownloadEnd::NoRecord;
    default:
        return DownloadEnd::Cancelled;
    }
}

bool FirmwareUpdateFlow::SelectBootLoaderUpdater(const std::vector<Alternative>& alternatives,
                                                 const FirmwareUpdater* last, FirmwareUpdater& updater)
{
    UsbMidiDeviceManager* usb = UsbMidiDeviceManager::GetInstance();
    const auto plugged = [usb](const FirmwareUpdater& record)
    {
        for (const std::int32_t id : record.updaterUsbProductIds)
            if (!usb->GetMidiPorts(static_cast<std::uint16_t>(record.updaterUsbVendorId),
                                   static_cast<std::uint16_t>(id))
                     .empty())
                return true;
        return false;
    };
    std::vector<Alternative> waiting;
    for (const Alternative& alternative : alternatives)
        if (alternative.firmwareUpdater.present && plugged(alternative.firmwareUpdater))
            waiting.push_back(alternative);
    if (SelectFirmwareUpdater(waiting, updater))
        return true;
    // A boot loader that several alternatives share: the one this program sent there is known.
    if (last == nullptr || !last->present)
        return false;
    // Compared by content: the description is read again at each device selection.
    const auto same = [last](const FirmwareUpdater& record)
    {
        return record.name == last->name && record.sku == last->sku &&
               record.updaterUsbVendorId == last->updaterUsbVendorId &&
               record.updaterUsbProductIds == last->updaterUsbProductIds &&
               record.firmwareFilePattern == last->firmwareFilePattern &&
               juce::JSON::toString(record.extraParameters, true) == juce::JSON::toString(last->extraParameters, true);
    };
    for (const Alternative& alternative : waiting)
        if (same(alternative.firmwareUpdater))
        {
            updater = alternative.firmwareUpdater;
            return true;
        }
    return false;
}

bool FirmwareUpdateFlow::ChooseForcedUpdater(FirmwareUpdater& updater)
{
    const std::vector<Alternative>& alternatives = Device::GetInstance()->GetAlternatives();
    if (alternatives.size() <= 1)
        return true;
    juce::AlertWindow window(
        "Firmware Upgrade Force mode",
        "WARNING: This mode will force a specific firmware update.\nUse it ONLY if you are told by "
        "the Velmora support.\nWhich device do you want to upgrade ?",
        juce::MessageBoxIconType::WarningIcon);
    for (std::size_t i = 0; i < alternatives.size(); ++i)
        if (alternatives[i].forceModeChoice.isNotEmpty())
            window.addButton(alternatives[i].forceModeChoice, static_cast<int>(i + 1));
    window.addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const int result = platform::GetModal().RunAlert(window);
    if (result < 1 || result > static_cast<int>(alternatives.size()))
        return false;
    updater = alternatives[static_cast<std::size_t>(result - 1)].firmwareUpdater;
    return true;
}

bool FirmwareUpdateFlow::ObtainLatest(const IDevManager& manager, const juce::String& device, juce::File& file,
                                      juce::String& expectedMd5)
{
    const juce::String patterns = manager.GetFirmwareFilePattern();
    if (firmwareUpdateFile.isNotEmpty())
    {
        file = juce::File(firmwareUpdateFile);
        FirmwareUpdateFlowLog()->LogNotice("description",
                                           "Upgrading to LOCAL latest available FW : ", file.getFullPathName());
        return true;
    }
    const juce::String sku(firmwareKey.first);
    // The user knows the device by its name; the product key stays in the log.
    const juce::String unable = "Unable to download the firmware for " + device;
    const auto unableToDownload = [&unable] { ErrorWindow::Show(kDownloadFailedTitle, unable); };
    const int state = updateManager != nullptr ? StateOf(*updateManager, firmwareKey) : -1;
    if (state < 0)
    {
        // No record to download from: the runner asks for a file.
        FirmwareUpdateFlowLog()->LogError("description", "No update record for ", sku, " (firmware)");
        unableToDownload();
        return true;
    }
    if (state == um::kStateUpToDate)
        return true;
    // The device takes its files by name, as written: a file published under another is not
    // fetched at all. The name is judged by the bytes it is written under: one that is no UTF-8
    // text would show as another name.
    if (const std::string bytes = DownloadName(*updateManager, firmwareKey);
        !bytes.empty() && (!nrv::text::IsValidUtf8(bytes) ||
                           !FirmwareFileNameFits(nrv::text::TextFromBytes(bytes), patterns, false)))
    {
        const juce::String published = nrv::text::TextFromBytes(bytes);
        const juce::String message =
            unable + ": the update service published it as \"" + nrv::text::Shown(published) + "\", " +
            (!nrv::text::IsValidUtf8(bytes)
                 ? juce::String("a name that is not UTF-8 text")
                 : "a name this device cannot take (" + patterns + ")" +
                       (FirmwareFileNameFits(published, patterns) ? ": only the case of its letters differs"
                                                                  : juce::String()));
        FirmwareUpdateFlowLog()->LogError("description", "Download not started (", sku, "). ", message,
                                          LeftAsItWas(*updateManager, firmwareKey));
        ErrorWindow::Show(kDownloadFailedTitle, message);
        return true;
    }
    // Only a file matching its published checksum is burned: a download that cannot be checked is
    // not fetched at all.
    if (const std::string published = PublishedChecksum(*updateManager, firmwareKey); !um::IsValidMd5(published))
    {
        const juce::String message =
            unable + (published.empty() ? ": no checksum was published for it, so it could not be checked"
                                        : ": the checksum published for it is no MD5 digest, so it could not be "
                                          "checked") +
            "; nothing was downloaded";
        FirmwareUpdateFlowLog()->LogError("description", "Download not started (", sku, "). ", message,
                                          LeftAsItWas(*updateManager, firmwareKey));
        ErrorWindow::Show(kDownloadFailedTitle, message);
        return true;
    }
    // Nowhere to put the file: never the root folder nor the working one.
    if (updateManager->GetDownloadDirectory().empty())
    {
        const std::string why = platform::LookUpKnownFolder(platform::KnownFolder::Downloads).problem;
        const juce::String message = unable + ": the downloads folder cannot be named" +
                                     (why.empty() ? juce::String() : ": " + nrv::text::TextFromBytes(why));
        FirmwareUpdateFlowLog()->LogError("description", "Download not started (", sku, "). ", message);
        ErrorWindow::Show(kDownloadFailedTitle, message);
        return true;
    }
    if (!MayWriteDownload())
        return false;

    // What came takes its name only once it has passed the check a file chosen from disk passes:
    // a download that is no firmware of this device never replaces what is there.
    std::string refused;
    const std::string installerName = updateManager->GetProductInfo(firmwareKey).mInstaller.GetInstallerFile().string();
    updateManager->SetDownloadCheck(
        firmwareKey,
        [&manager, &refused, named = juce::File(nrv::text::TextFromBytes(installerName))](
            const boost::filesystem::path& download)
        {
            const platform::RegularFileRead read =
                platform::ReadRegularFile(download.string(), platform::kFirmwareFileBound);
            if (!read.Ok())
                refused = "it could not be read: " + read.reason;
            else if (const juce::Result check =
                         CheckBurnBytes(manager, juce::MemoryBlock(read.bytes.data(), read.bytes.size()), named);
                     check.failed())
                refused = check.getErrorMessage().toStdString();
            return refused.empty();
        });
    struct CheckScope
    {
        um::UpdateManager& manager;
        const um::ProductKey& key;
        ~CheckScope() { manager.SetDownloadCheck(key, nullptr); }
    } checkScope{*updateManager, firmwareKey};

    DownloadEnd end = DownloadEnd::Finished;
    const bool launched = updateManager->LaunchDownload(firmwareKey, true);
    if (launched)
    {
        end = WaitForDownload(*updateManager, firmwareKey, downloadLimits);
        if (end == DownloadEnd::Cancelled)
        {
            updateManager->CancelDownload(firmwareKey);
            updateManager->Update();
            FirmwareUpdateFlowLog()->LogNotice("description", "Firmware download cancelled for ", sku,
                                               LeftAsItWas(*updateManager, firmwareKey));
            return false;
        }
        if (end == DownloadEnd::Stalled || end == DownloadEnd::TimedOut)
        {
            FirmwareUpdateFlowLog()->LogError("description", "Firmware download for ", sku,
                                              end == DownloadEnd::Stalled ? " made no progress" : " took too long",
                                              ": stopped");
            updateManager->CancelDownload(firmwareKey);
            updateManager->Update();
        }
    }

    um::ProductInfo info;
    try
    {
        info = updateManager->GetProductInfo(firmwareKey);
    }
    catch (const std::out_of_range&)
    {
        FirmwareUpdateFlowLog()->LogError("description", "No update record for ", sku, " (firmware)");
        unableToDownload();
        return true;
    }
    const std::string installerPath = info.mInstaller.GetInstallerFile().string();
    const juce::String installer = nrv::text::TextFromBytes(installerPath);
    if (info.mInstaller.GetState() != um::kStateInstallerAvailable)
    {
        // Refused by the device's check, it is gone already, and what holds its name is as it was:
        // the box says so too.
        const juce::String why =
            !refused.empty() ? "the downloaded file failed this device's firmware check (" +
                                   nrv::text::TextFromBytes(refused) + ") and was removed"
            : !launched ? juce::String("the download could not be started")
                        : DownloadFailureText(end, downloadLimits,
                                              info.mDownloader ? info.mDownloader->GetReport() : um::DownloadReport());
        const juce::String message = unable + ": " + why;
        // What arrived goes: this flow never resumes (its next download is forced and starts
        // afresh), so a partial file would only be left behind.
        if (launched)
        {
            updateManager->CancelDownload(firmwareKey);
            updateManager->Update();
        }
        FirmwareUpdateFlowLog()->LogError("description", "Download failed for ", installer, " (", sku, "). ", message,
                                          LeftAsItWas(*updateManager, firmwareKey));
        if (!refused.empty())
        {
            ErrorWindow::Show(kDownloadFailedTitle, message + LeftAsItWas(*updateManager, firmwareKey, true));
            return true;
        }
        ErrorWindow::Show(kDownloadFailedTitle, message);
        return true;
    }
    // Shown replaced, a path that is no text would name another file: it is taken as none.
    const juce::File downloaded = juce::File::isAbsolutePath(installer) && nrv::text::IsValidUtf8(installerPath)
                                      ? juce::File(installer)
                                      : juce::File();
    if (!downloaded.existsAsFile())
    {
        FirmwareUpdateFlowLog()->LogError("description", "FW file not found : ", installer);
        ErrorWindow::Show(kDownloadFailedTitle, "FW file not found.");
        return true;
    }
    // Only a file matching its published checksum goes to a device.
    if (!info.mInstaller.IsVerifiedForUse())
    {
        const juce::String why = info.mInstaller.GetPublishedChecksum().empty()
                                     ? "the downloaded file could not be checked (no checksum was published for it)"
                                     : "the downloaded file failed its check (its checksum is not the published one)";
        const juce::String message = unable + ": " + why;
        // Written by this download and never to be burned: it goes like any failed download's.
        if (launched)
        {
            updateManager->CancelDownload(firmwareKey);
            updateManager->Update();
        }
        FirmwareUpdateFlowLog()->LogError("description", "Downloaded firmware ", installer, " (", sku, "). ",
                                          message, LeftAsItWas(*updateManager, firmwareKey));
        ErrorWindow::Show(kDownloadFailedTitle, message);
        return true;
    }
    file = downloaded;
    // Checked again as the burn reads it: the file may change until then.
    expectedMd5 = nrv::text::TextFromBytes(info.mInstaller.GetPublishedChecksum());
    FirmwareUpdateFlowLog()->LogNotice("description", "Upgrading to latest available FW : ", file.getFullPathName());
    return true;
}

void FirmwareUpdateFlow::Run(bool useLatest)
{
    const BusyState::Scope busy;
    Device* device = Device::GetInstance();
    MidiCommunication* midi = MidiCommunication::GetInstance();

    const bool connected = device->IsConnected();
    bool portsOpen = midi->IsOpen();
    if (connected && !portsOpen)
    {
        portsOpen = midi->OpenDevice(true, false).isEmpty();
        midi->CloseDevice();
    }
    if (refreshFirmwareLabel)
        refreshFirmwareLabel();

    const std::vector<Alternative> alternatives = getMatchingAlternatives
                                                      ? getMatchingAlternatives(connected, portsOpen)
                                                      : GetMatchingAlternatives(*device, connected, portsOpen);
    FirmwareUpdater updater;
    if (selectFirmwareUpdater)
        selectFirmwareUpdater(alternatives, updater);
    else
        SelectFirmwareUpdater(alternatives, updater);
    juce::String name = alternatives.size() == 1 ? alternatives.front().altName : juce::String();
    // A device that waits in its boot loader answers nothing on its own ports, so its alternative
    // is told by the boot loader there.
    if (!updater.present && !portsOpen && SelectBootLoaderUpdater(alternatives, lastBurnUpdater, updater))
    {
        const auto holder = std::find_if(alternatives.begin(), alternatives.end(),
                                         [&updater](const Alternative& a) { return a.firmwareUpdater == updater; });
        if (holder != alternatives.end())
            name = holder->altName;
        FirmwareUpdateFlowLog()->LogNotice(
            "description", "Device not answering; its boot loader is there: ", updater.firmwareFilePattern);
    }

    int result = kDownloadLatest;
    if (!useLatest)
        result = showUpgradeWindow ? showUpgradeWindow(name, updater.present, portsOpen, firmwareUpdateAvailable)
                                   : FirmwareUpgradeWindow::Run(name, updater.present, portsOpen,
                                                                firmwareUpdateAvailable, lookAndFeel);
    if (result == kForce)
    {
        if (!ChooseForcedUpdater(updater))
            return;
    }
    else if (result != kUpgrade && result != kDownloadLatest)
    {
        return;
    }

    std::unique_ptr<IDevManager> manager(updater.present ? CreateDevManager(updater) : nullptr);
    if (manager == nullptr)
    {
        ErrorWindow::Show(kErrorTitle, "This device can't be upgraded.");
        return;
    }
    if (auto* okvar = dynamic_cast<OkvarDevManager*>(manager.get()))
    {
        okvar->SetLibrarianController(okvarLink);
        // The hand-off runs through the open librarian; without one nothing is burned.
        if (!okvar->HasLibrarianController())
        {
            FirmwareUpdateFlowLog()->LogError("description",
                                              "Okvar firmware update without an open librarian: not started");
            ErrorWindow::Show(kErrorTitle, OkvarFWUpdater::kNoLibrarianText);
            return;
        }
    }

    struct RunningFlag
    {
        bool* flag;
        explicit RunningFlag(bool* f)
            : flag(f)
        {
            if (flag != nullptr)
                *flag = true;
        }
        ~RunningFlag()
        {
            if (flag != nullptr)
                *flag = false;
        }
    } running(firmwareUpdateRunning);

    juce::File file;
    BurnRequest request;
    if (result == kDownloadLatest &&
        !ObtainLatest(*manager, name.isNotEmpty() ? name : device->GetName(), file, request.expectedMd5))
        return;
    // Only a device asked to leave is in a boot loader because of this program.
    request.onBootLoaderRequest = [last = lastBurnUpdater, updater]
    {
        if (last != nullptr)
            *last = updater;
    };
    if (runFirmwareUpdate)
        runFirmwareUpdate(manager.get(), file, request);
    else
        RunFirmwareUpdate(manager.get(), file, request);
}

bool FirmwareUpdateFlow::MayWriteDownload() const
{
    um::ProductInfo info;
    try
    {
        info = updateManager->GetProductInfo(firmwareKey);
    }
    catch (const std::out_of_range&)
    {
        return true;
    }
    const juce::String path = nrv::text::TextFromBytes(info.mInstaller.GetInstallerFile().string());
    // A download of this program's is known by its record, which holds the size and MD5 it had; a
    // download under way or stopped is beside the name, not at it.
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).exists() || info.mInstaller.HoldsRecordedDownload())
        return true;
    const juce::File target(path);
    FirmwareUpdateFlowLog()->LogWarning("description", "The firmware download would replace ",
                                        target.getFullPathName(), ", which it did not write");
    const bool replace = OkCancelWindow::Ask(kReplaceTitle, nrv::text::Shown(target.getFullPathName()) +
                                                                " is already there, and Norvane did not download "
                                                                "it.\nReplace it with the firmware download?") ==
                         OkCancelWindow::ok;
    FirmwareUpdateFlowLog()->LogNotice("description", replace ? "Replacing " : "Download not started: keeping ",
                                       target.getFullPathName());
    return replace;
}
} // namespace nrv
