/*
 * Finds out whether a device's firmware should be updated and offers a required update in a popup.
 * A check works on a copied input: it narrows the device's alternatives to one updater, asks the
 * update manager, and turns to a local folder where that does not decide. It runs on a worker
 * thread that hands its answer over through a mutex-guarded Shared object, and a timer polls for
 * it, stores it and notifies the callbacks. Each check has a generation number, and a newer one
 * makes older workers' answers void. Begin must come before Launch, which uses the number Begin
 * sets.
 */
#include "app/firmware/FirmwareVersionCheck.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/ProtocolBase.h"
#include "app/midi/SysexPattern.h"
#include "app/model/Device.h"
#include "app/model/FirmwareRevisionQuery.h"
#include "platform/Directory.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "updatemanager/Installer.h"
#include "updatemanager/Validation.h"

#include <mutex>
#include <optional>
#include <stdexcept>

namespace nrv
{
namespace
{
constexpr const char* kCategory = "description";
constexpr const char* kResourceType = "firmware";
// Compared as text, this minimum means that no version is required, so an update the service knows
// of stays optional.
constexpr const char* kNoMinimum = "0.0.0.0";

CLog& Logger()
{
    return *CSingleton<CLog>::GetInstance();
}

// One named value of a log line, on a line of its own. Texts from outside are escaped so that
// they cannot forge log lines.
std::string Named(const char* name, const juce::String& value)
{
    return "\n[LOG] ## " + std::string(name) + " = " + EscapeControlCharacters(value).toStdString();
}

// The files directly in `folder` whose names match `pattern`, case ignored, in folder order.
juce::Array<juce::File> FindLocalFiles(const juce::File& folder, const juce::String& pattern)
{
    juce::Array<juce::File> found;
    for (const auto& name : platform::ListDirectorySorted(folder.getFullPathName().toStdString()))
    {
        const juce::String shown = nrv::text::TextFromBytes(name);
        // Shown replaced, the name would name another file or none: such a file is never taken.
        if (!nrv::text::IsValidUtf8(name))
        {
            if (shown.matchesWildcard(pattern, true))
                Logger().Log(kCategory, CLog::kWarning, "[Firmware Update] Left out, its name is no UTF-8 text: ",
                             folder.getChildFile(shown).getFullPathName().toStdString());
            continue;
        }
        const juce::File file = folder.getChildFile(shown);
        if (shown.matchesWildcard(pattern, true) && file.existsAsFile())
            found.add(file);
    }
    return found;
}

// The local firmware folder decides: one newer file is an update.
void DecideFromLocalFolder(const juce::String& sku, const juce::String& localVersion, const juce::File& folder,
                           FirmwareCheckAnswer& answer)
{
    // Set before any outcome, so the log line can tell that the folder was looked at even when it
    // held nothing.
    answer.localFolderChecked = true;
    const juce::String fileFormat = sku + "_Firmware_Update_*";
    const juce::Array<juce::File> files = FindLocalFiles(folder, fileFormat);
    // With several files there is no telling which one is meant, so none is taken, even if one of
    // them is newer.
    if (files.size() >= 2)
    {
        Logger().Log(kCategory, CLog::kError, "[Firmware Update] You should have only one firmware file",
                     Named("kFirmwareDir.getFullPathName()", folder.getFullPathName()),
                     Named("fileFormat", fileFormat));
        answer.state = FirmwareVersionCheck::kNoUpdateNeeded;
        return;
    }
    if (files.isEmpty())
    {
        Logger().Log(kCategory, CLog::kNotice, "[Firmware Update] No firmware found locally",
                     Named("kFirmwareDir.getFullPathName()", folder.getFullPathName()),
                     Named("fileFormat", fileFormat));
        // Only the state is set. If DecideFromService has already marked an update as available,
        // that flag and its version stay in the answer.
        answer.state = FirmwareVersionCheck::kNoUpdateNeeded;
        return;
    }
    // Exactly one file is left at this point, so getFirst has something to return.
    const juce::String version = FirmwareFileVersion(files.getFirst().getFileName());
    const juce::String updateFilename = files.getFirst().getFullPathName();
    if (Device::CompareVersions(localVersion, version) < 0)
    {
        Logger().Log(kCategory, CLog::kNotice, "[Firmware Update] FW file found, update needed to rev ",
                     Named("version", version), Named("model.mDescription.mLocalVersion", localVersion),
                     Named("updateFilename", updateFilename));
        answer.firmwareUpdateAvailable = true;
        answer.latestFirmwareVersion = version;
        // Filled only here, together with the file's version, which replaces a latest version the
        // service may have given. An update decided by the service leaves the path unset.
        answer.firmwareUpdateFile = updateFilename;
        answer.state = FirmwareVersionCheck::kUpdateNeeded;
        return;
    }
    Logger().Log(kCategory, CLog::kInfo, "FW file found but outdated", Named("version", version),
                 Named("model.mDescription.mLocalVersion", localVersion),
                 Named("kFirmwareDir.getFullPathName()", folder.getFullPathName()), Named("fileFormat", fileFormat),
                 Named("updateFilename", updateFilename));
    answer.state = FirmwareVersionCheck::kNoUpdateNeeded;
}

using Velmora::UpdateManager::ResourcesOutcome;

// Reduces the detailed outcome to what the log needs. A service that has no resource for the
// product still counts as having answered, while an unavailable service or an invalid request
// counts as never asked.
ServiceReply ReplyOf(const std::optional<ResourcesOutcome>& request)
{
    if (!request)
        return ServiceReply::NotAsked;
    switch (*request)
    {
    case ResourcesOutcome::Updated:
    case ResourcesOutcome::NoResource:
        return ServiceReply::Answered;
    case ResourcesOutcome::InvalidDescription:
    case ResourcesOutcome::InvalidResource:
    case ResourcesOutcome::InvalidResponse:
        return ServiceReply::Unusable;
    case ResourcesOutcome::ConnectionFailed:
        return ServiceReply::NoAnswer;
    case ResourcesOutcome::ServiceUnavailable:
    case ResourcesOutcome::InvalidRequest:
        break;
    }
    return ServiceReply::NotAsked;
}

// Where the answer came from, for the log line that reports it.
juce::String AnswerSource(const FirmwareCheckAnswer& answer)
{
    juce::String source;
    switch (answer.serviceReply)
    {
    case ServiceReply::Answered:
        // Returned as it is, without the note on the local folder that the other sources can get
        // below.
        return "Server answer";
    case ServiceReply::Unusable:
        source = "Server answer unusable";
        break;
    case ServiceReply::NoAnswer:
        source = "No server answer";
        break;
    case ServiceReply::NotAsked:
        source = "No server asked";
        break;
    }
    // Gives for example "No server answer, local folder checked".
    return answer.localFolderChecked ? source + ", local folder checked" : source;
}

// Why the service's state tells nothing of the product's firmware.
std::string UnknownFirmwareReason(const std::optional<ResourcesOutcome>& request)
{
    // The empty request is tested first, since the later tests dereference it.
    if (!request || *request == ResourcesOutcome::ServiceUnavailable || *request == ResourcesOutcome::InvalidRequest)
        return "no update service was asked";
    if (*request == ResourcesOutcome::ConnectionFailed)
        return "the update service did not answer";
    if (*request == ResourcesOutcome::InvalidResponse)
        return "the update service's answer could not be used";
    if (*request == ResourcesOutcome::InvalidResource)
        return "the update service's list of resources could not be read";
    // Left for InvalidDescription: the caller handles Updated and NoResource itself before asking
    // for a reason.
    return "the update service's record of it could not be used";
}

// The service's decision from the update state; true when it decided.
bool DecideFromService(int state, const std::optional<ResourcesOutcome>& request, const juce::String& sku,
                       const juce::String& local, const juce::String& minimum, const juce::String& latest,
                       FirmwareCheckAnswer& answer)
{
    // Nothing is known of a latest version, so the answer is left untouched and the local folder
    // gets its turn.
    if (state == Velmora::UpdateManager::kStateUnknown)
    {
        // Only a service that answered can say it has nothing for the product.
        if (request == ResourcesOutcome::Updated || request == ResourcesOutcome::NoResource)
            Logger().Log(kCategory, CLog::kNotice, "[Firmware Update] No firmware available for product ", sku);
        else
            Logger().Log(kCategory, CLog::kNotice, "[Firmware Update] Latest firmware of product ", sku,
                         " unknown: ", UnknownFirmwareReason(request));
        return false;
    }
    // Being up to date with the service does not end the check either: a newer file in the local
    // folder can still call for an update.
    if (state == Velmora::UpdateManager::kStateUpToDate)
        return false;

    // Set before it is known whether the update is required, so an optional one is reported
    // through onAnswer although the state says that none is needed.
    answer.firmwareUpdateAvailable = true;
    answer.latestFirmwareVersion = latest;
    Logger().Log(kCategory, CLog::kInfo, "[Firmware Update] FW not uptodate ",
                 Named("model.mDescription.mLocalVersion", local),
                 Named("Device::GetInstance()->GetMinimalRequiredVersion()", minimum),
                 Named("model.mDescription.mLatestVersion", latest));
    if (minimum == kNoMinimum || Device::CompareVersions(local, minimum) > 0)
    {
        Logger().Log(kCategory, CLog::kInfo, "[Firmware Update] No required update needed");
        answer.state = FirmwareVersionCheck::kNoUpdateNeeded;
        return true;
    }
    if (Device::CompareVersions(local, minimum) < 0 && Device::CompareVersions(minimum, latest) <= 0)
    {
        Logger().Log(kCategory, CLog::kInfo, "[Firmware Update] Required update needed");
        answer.state = FirmwareVersionCheck::kUpdateNeeded;
        return true;
    }
    // Local equal to the minimum, or a minimum above the latest: the local folder decides.
    return false;
}
} // namespace

FirmwareCheckInput FirmwareCheckInput::FromModel(const Device& device, bool portsOpen)
{
    // Everything the check needs is gathered here, so that the worker thread never has to read the
    // Device itself.
    FirmwareCheckInput input;
    input.connected = device.IsConnected();
    input.portsOpen = portsOpen;
    input.connectedProductId = device.GetConnectedProductId();
    input.alternatives = device.GetAlternatives();
    input.minimalVersion = device.GetMinimalRequiredVersion();
    input.deviceName = device.GetName();
    if (IProtocol* protocol = device.GetProtocol())
    {
        // Read even with the ports closed, unlike the identity text, which also needs a protocol
        // derived from ProtocolBase. Where the identity stays empty, alternatives are not filtered
        // by it.
        input.firmwareVersion = protocol->GetFirmwareVersion();
        if (portsOpen)
            if (const auto* base = dynamic_cast<const ProtocolBase*>(protocol))
                input.identityText = base->GetIdentityText();
    }
    return input;
}

FirmwareCheckInput FirmwareCheckInput::Capture()
{
    const MidiCommunication* midi = MidiCommunication::GetExistingInstance();
    // Without an existing MIDI instance the ports count as closed.
    return FromModel(*Device::GetInstance(), midi != nullptr && midi->IsOpen());
}

std::vector<Alternative> GetMatchingAlternatives(const std::vector<Alternative>& alternatives, bool connected,
                                                 std::int32_t connectedProductId, const juce::String& member)
{
    // A single alternative is taken unseen, even if its product ID or family member would not
    // match.
    if (alternatives.size() == 1)
        return alternatives;
    std::vector<Alternative> matching;
    for (const Alternative& alternative : alternatives)
    {
        // The USB product ID only filters while the device is connected.
        if (connected && alternative.usbProductId != connectedProductId)
            continue;
        // An empty member accepts each alternative that got this far; otherwise either of the two
        // family member patterns may match.
        if (member.isEmpty() || MatchSysexPattern(member, alternative.familyMemberId, true) ||
            MatchSysexPattern(member, alternative.updateOnlyFamilyMemberId, true))
            matching.push_back(alternative);
    }
    return matching;
}

std::vector<Alternative> GetMatchingAlternatives(const FirmwareCheckInput& input)
{
    // The identity text is only used with the ports open; closed ports leave the choice to the
    // product ID.
    return GetMatchingAlternatives(input.alternatives, input.connected, input.connectedProductId,
                                   input.portsOpen ? input.identityText : juce::String());
}

std::vector<Alternative> GetMatchingAlternatives(const Device& device, bool connected, bool portsOpen)
{
    FirmwareCheckInput input = FirmwareCheckInput::FromModel(device, portsOpen);
    // The caller's value replaces the connection state read from the device.
    input.connected = connected;
    return GetMatchingAlternatives(input);
}

bool SelectFirmwareUpdater(const std::vector<Alternative>& alternatives, FirmwareUpdater& updater)
{
    // On failure `updater` is left as it was, so callers must pass one already set to its default.
    if (alternatives.empty())
        return false;
    // Several matches are fine as long as they share one updater. If a single one differs, the
    // choice is ambiguous and none is selected.
    const FirmwareUpdater& first = alternatives.front().firmwareUpdater;
    for (std::size_t i = 1; i < alternatives.size(); ++i)
        if (alternatives[i].firmwareUpdater != first)
            return false;
    updater = first;
    return true;
}

FirmwareCheckAnswer CheckFirmwareVersion(const FirmwareCheckInput& input,
                                         Velmora::UpdateManager::UpdateManager* manager,
                                         const juce::File& firmwareFolder, const std::function<bool()>& isCancelled)
{
    // An empty function means the check cannot be cancelled. Cancellation is only looked at
    // between steps, so a call already under way runs to its end.
    const auto cancelled = [&isCancelled] { return isCancelled && isCancelled(); };

    // Each early return hands back this answer with its state set, so a check that stops short
    // reads as "no update needed".
    FirmwareCheckAnswer answer;
    answer.state = FirmwareVersionCheck::kNoUpdateNeeded;
    SelectFirmwareUpdater(GetMatchingAlternatives(input), answer.firmwareUpdater);
    const juce::String sku = answer.firmwareUpdater.sku;
    answer.firmwareKey = {sku.toStdString(), kResourceType};

    // The SKU names a file pattern and a request path: nothing else than a valid one is used.
    if (!Velmora::UpdateManager::IsValidSku(sku.toStdString()))
    {
        Logger().Log(kCategory, CLog::kNotice, "[Firmware Update] No valid firmware SKU for ",
                     EscapeControlCharacters(input.deviceName), ": no update looked for", Named("sku", sku));
        return answer;
    }

    // These values stand when there is no manager: the device's own version, an unknown state and
    // no request, which leaves the decision to the local folder.
    juce::String localVersion = input.firmwareVersion;
    int state = Velmora::UpdateManager::kStateUnknown;
    std::optional<ResourcesOutcome> request;
    juce::String latest;
    if (manager != nullptr)
    {
        if (cancelled())
            return answer;
        try
        {
            // The product has to be added before its info is read under the same key.
            manager->AddProduct(answer.firmwareKey, input.firmwareVersion.toStdString());
            const Velmora::UpdateManager::ProductInfo model = manager->GetProductInfo(answer.firmwareKey);
            // From here on the manager's record of the local version is compared, not the one in
            // the input.
            localVersion = nrv::text::TextFromBytes(model.mDescription.mLocalVersion);
            latest = nrv::text::TextFromBytes(model.mDescription.mLatestVersion);
            state = model.mInstaller.GetState();
            request = model.mLastRequest;
            answer.serviceReply = ReplyOf(request);
        }
        catch (const std::out_of_range&)
        {
            // This handler must stay ahead of the next, as std::out_of_range derives from
            // std::exception. Both end the check without looking into the local folder; this one
            // does so without a log line.
            return answer;
        }
        catch (const std::exception& error)
        {
            Logger().Log(kCategory, CLog::kError, "[Firmware Update] Firmware check failed: ", error.what());
            return answer;
        }
    }

    // A device that is not connected has still been added to the manager above, but no update is
    // decided for it.
    if (!input.connected || cancelled())
        return answer;
    // False means undecided, not "no update": the local folder is then asked.
    if (DecideFromService(state, request, sku, localVersion, input.minimalVersion, latest, answer))
        return answer;
    if (cancelled())
        return answer;
    DecideFromLocalFolder(sku, localVersion, firmwareFolder, answer);
    return answer;
}

// What a check's thread and the message thread share: the generation that may still answer and
// the answer it gave.
struct FirmwareVersionCheck::Shared
{
    std::mutex mutex;
    // The only generation whose answer is accepted. Begin replaces it, which cancels each worker
    // started under another number.
    std::uint64_t generation = 0;
    std::optional<FirmwareCheckAnswer> answer;

    bool IsCancelled(std::uint64_t mine)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return generation != mine;
    }

    void Publish(std::uint64_t mine, FirmwareCheckAnswer value)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Compared under the lock that guards the write, so a cancelled worker cannot slip its
        // answer in after Begin has moved on.
        if (generation == mine)
            answer = std::move(value);
    }

    std::optional<FirmwareCheckAnswer> Take(std::uint64_t mine)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (generation != mine || !answer)
            return std::nullopt;
        std::optional<FirmwareCheckAnswer> taken = std::move(answer);
        // A moved-from optional still holds a value, so without the reset the next Take would hand
        // out an emptied answer.
        answer.reset();
        return taken;
    }

    void Begin(std::uint64_t mine)
    {
        std::lock_guard<std::mutex> lock(mutex);
        generation = mine;
        // Drops an answer the previous generation published but nobody took.
        answer.reset();
    }
};

FirmwareVersionCheck::FirmwareVersionCheck()
    : mShared(std::make_shared<Shared>())
{
}

FirmwareVersionCheck::~FirmwareVersionCheck()
{
    // Joins the workers first. They use the update manager through a plain pointer, so the manager
    // must outlive this object or at least an earlier CancelAndWait.
    CancelAndWait();
    ClosePopup();
}

void FirmwareVersionCheck::ClearOffer()
{
    mFirmwareUpdateAvailable = false;
    ClosePopup();
}

void FirmwareVersionCheck::OnDeviceSelected(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager,
                                            bool firmwareUpdateRunning)
{
    // The offer for the previous device goes away even if a running firmware update keeps a new
    // check from starting.
    ClearOffer();
    if (!firmwareUpdateRunning)
        Start(std::move(input), manager);
}

void FirmwareVersionCheck::OnDeviceSelected(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager,
                                            bool firmwareUpdateRunning, std::function<bool()> versionPending,
                                            std::function<FirmwareCheckInput()> capture)
{
    // Waiting needs both callbacks and a version that is still pending; in all other cases the
    // check starts at once with the given input.
    if (!versionPending || !capture || !versionPending())
    {
        OnDeviceSelected(std::move(input), manager, firmwareUpdateRunning);
        return;
    }
    ClearOffer();
    if (firmwareUpdateRunning)
        return;
    // Here the input only sets the updater, the key and the device name. The check itself will use
    // what capture returns once the version is there.
    Begin(input);
    // The thread starts once the version has come.
    mPending = Pending{std::move(versionPending), std::move(capture), manager};
}

void FirmwareVersionCheck::Start(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager)
{
    // Begin raises the generation that Launch hands to its thread. In the other order the new
    // worker would be cancelled from its start.
    Begin(input);
    Launch(std::move(input), manager);
}

void FirmwareVersionCheck::Begin(const FirmwareCheckInput& input)
{
    ReapFinishedWorkers();
    // A check still waiting for its version is dropped, so it cannot launch under the new
    // generation.
    mPending.reset();
    // The new number cancels earlier workers without waiting for them; they end on their own and
    // are joined later.
    mShared->Begin(++mGeneration);

    // The updater and its key are known at once, so the firmware update command never reads the
    // previous device's while the service is asked.
    mFirmwareUpdater = FirmwareUpdater();
    // SelectFirmwareUpdater leaves its target alone when it fails, which is why the member is set
    // back to its default just before.
    SelectFirmwareUpdater(GetMatchingAlternatives(input), mFirmwareUpdater);
    mFirmwareKey = {mFirmwareUpdater.sku.toStdString(), kResourceType};
    mFirmwareUpdateAvailable = false;
    mLatestFirmwareVersion.clear();
    mFirmwareUpdateFile.clear();
    mDeviceName = input.deviceName;
    mFirmwareCheckState = kWaiting;
    mToldWaiting = false;
    stopTimer();
    // JUCE raises an interval of 0 to 1 ms, so the first poll comes almost at once; later ones
    // follow at kPollIntervalMs.
    startTimer(0);
}

void FirmwareVersionCheck::Launch(FirmwareCheckInput input, Velmora::UpdateManager::UpdateManager* manager)
{
    const std::uint64_t generation = mGeneration;
    // A std::thread cannot be asked whether it has finished, so the worker raises this flag for
    // ReapFinishedWorkers.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The folder goes over as plain bytes: a juce::File shared with the thread would be freed by
    // whichever side let go last, through a count the thread sanitizer does not see.
    std::string folder = kFirmwareDir().getFullPathName().toStdString();
    // The thread captures no `this`: it works on its own input, its share of mShared and the
    // manager pointer, and leaves the members to the timer callback.
    std::thread thread(
        [shared = mShared, generation, input = std::move(input), manager, folder = std::move(folder), done]
        {
            FirmwareCheckAnswer answer =
                CheckFirmwareVersion(input, manager, juce::File(juce::String(folder)),
                                     [&shared, generation] { return shared->IsCancelled(generation); });
            shared->Publish(generation, std::move(answer));
            // Set last, after the answer is published. The release pairs with the acquire in
            // ReapFinishedWorkers, and a join after it has hardly anything left to wait for.
            done->store(true, std::memory_order_release);
        });
    mWorkers.push_back({std::move(thread), std::move(done)});
}

void FirmwareVersionCheck::CancelAndWait()
{
    stopTimer();
    mPending.reset();
    // Raised before the joins, so the workers stop at their next cancellation test. The wait can
    // still last as long as the call a worker is in.
    mShared->Begin(++mGeneration);
    for (Worker& worker : mWorkers)
        if (worker.thread.joinable())
            worker.thread.join();
    mWorkers.clear();
    // No answer can come for this check any more, so it must not stay in the waiting state.
    if (mFirmwareCheckState == kWaiting)
        mFirmwareCheckState = kIdle;
}

void FirmwareVersionCheck::ReapFinishedWorkers()
{
    for (auto it = mWorkers.begin(); it != mWorkers.end();)
    {
        // Only workers that have raised their flag are joined, so this does not hold up the
        // calling thread as CancelAndWait may.
        if (it->done->load(std::memory_order_acquire))
        {
            it->thread.join();
            it = mWorkers.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void FirmwareVersionCheck::timerCallback()
{
    // Makes each tick a single shot: the branches that want another poll start the timer again
    // themselves.
    stopTimer();
    ReapFinishedWorkers();
    if (mFirmwareCheckState == kIdle)
        return;
    // No worker runs yet in this phase, so there is no answer to take.
    if (mPending)
    {
        if (mPending->versionPending())
        {
            startTimer(kPollIntervalMs);
            return;
        }
        Pending pending = std::move(*mPending);
        // Without the reset the optional would still hold its moved-from value, and the next tick
        // would try to launch again.
        mPending.reset();
        // The input is captured only now, with the version known. The generation is still the one
        // Begin set when the device was selected.
        Launch(pending.capture(), pending.manager);
        startTimer(kPollIntervalMs);
        return;
    }

    std::optional<FirmwareCheckAnswer> answer = mShared->Take(mGeneration);
    if (!answer)
    {
        // Said once a check: the timer asks again every 200 ms for as long as the service takes.
        if (!mToldWaiting)
            Logger().Log(kCategory, CLog::kNotice,
                         "Asynchronous Callback : Server does not answer - restart callback");
        mToldWaiting = true;
        startTimer(kPollIntervalMs);
        return;
    }

    // Replaces what Begin worked out from the first input; after a delayed start, the fresh
    // capture may have led to another updater.
    mFirmwareUpdater = answer->firmwareUpdater;
    mFirmwareKey = answer->firmwareKey;
    mFirmwareUpdateAvailable = answer->firmwareUpdateAvailable;
    mLatestFirmwareVersion = answer->latestFirmwareVersion;
    mFirmwareUpdateFile = answer->firmwareUpdateFile;
    mFirmwareCheckState = answer->state;

    const juce::String source = AnswerSource(*answer);
    // Only a required update or a newer local file brings up the popup; an optional one is passed
    // on through onAnswer alone.
    if (mFirmwareCheckState == kUpdateNeeded)
    {
        Logger().Log(kCategory, CLog::kNotice, "Asynchronous Callback : ", source, " - Update Needed - Show popup");
        ShowUpdatePopup();
    }
    else
    {
        Logger().Log(kCategory, CLog::kNotice, "Asynchronous Callback : ", source, " - No Update Needed");
    }
    if (onAnswer)
        onAnswer(mFirmwareUpdateAvailable, mLatestFirmwareVersion);
    mFirmwareCheckState = kIdle;
}

void FirmwareVersionCheck::ShowUpdatePopup()
{
    // Keeps to one popup at a time: mUpdatePopup can only follow the newest.
    ClosePopup();
    const juce::String message = "A new firmware update(" + mLatestFirmwareVersion + ") is available for your " +
                                 mDeviceName +
                                 ".\nDo you want to install it now ? \nThis update adds important features and "
                                 "contains bugfixes.";
    auto popup = std::make_unique<juce::AlertWindow>("Update Available", message, juce::MessageBoxIconType::NoIcon);
    popup->addButton("Cancel", 0);
    popup->addButton("Install", 1);
    // Taken before the move below, after which the unique_ptr is null.
    mUpdatePopup = popup.get();
    // The popup can be answered after this object is gone. The weak reference then yields null and
    // OnUpdatePopupClosed does nothing.
    juce::WeakReference<FirmwareVersionCheck> self(this);
    platform::GetModal().ShowAlertAsync(std::move(popup),
                                        [self](int result) { OnUpdatePopupClosed(result, self.get()); });
}

void FirmwareVersionCheck::ClosePopup()
{
    juce::AlertWindow* popup = mUpdatePopup.getComponent();
    // Cleared before the popup is dismissed, so its closing callback finds no popup left to hide.
    mUpdatePopup = nullptr;
    // With false the popup counts as modal even beneath another modal component. It ends with 0,
    // the value of its Cancel button, so closing it this way never starts an update.
    if (popup != nullptr && popup->isCurrentlyModal(false))
        popup->exitModalState(0);
}

void FirmwareVersionCheck::OnUpdatePopupClosed(int result, FirmwareVersionCheck* check)
{
    // The popup is deleted by the modal seam once dismissed, which empties mUpdatePopup.
    if (check == nullptr)
        return;
    // Answered, it leaves the screen at once: the update it starts runs before it is deleted, and
    // it would stay behind the update's windows until then.
    if (juce::AlertWindow* popup = check->mUpdatePopup.getComponent())
        popup->setVisible(false);
    // 1 is the value given to the Install button; any other result leaves the firmware alone.
    if (result == 1 && check->onFirmwareUpgrade)
        check->onFirmwareUpgrade(true);
}
} // namespace nrv
