/*
 * Runs one update request on a worker thread and brings its result back to the message thread. The
 * worker builds the AutoUpdater, stores it in Shared under the mutex and posts a call; that call
 * waits for BusyState to be idle, takes the updater out and passes it to HandleAnswer, which logs,
 * asks and launches. Shared is held through a shared_ptr by the object, the thread and the posted
 * call, so the call can run after the object is gone and then finds no answer. The destructor
 * cancels, joins and only then clears what is left.
 */
#include "app/shell/main/ApplicationUpdateCheck.h"

#include "app/core/Commands.h"
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/ShownText.h"
#include "app/core/Utilities.h"
#include "app/shell/ModalDialogs.h"
#include "platform/Utf8.h"
#include "updatemanager/Transport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

namespace nrv
{
namespace
{
constexpr const char* kCategory = "description";
}

// What the check's thread hands to the message thread. The answer stays here, not in the posted
// call, so that a check that goes first takes it along.
struct ApplicationUpdateCheck::Shared
{
    // Atomic because the worker clears it when posting fails, while IsWaiting() reads it without
    // the mutex.
    std::atomic<bool> waiting{false};
    std::mutex mutex;
    std::unique_ptr<Velmora::UpdateManager::AutoUpdater> answer;
};

ApplicationUpdateCheck::ApplicationUpdateCheck(const std::string& server, const std::string& applicationPath,
                                               const std::string& resourcesFolder, std::function<bool()> mayLeave)
    : mShared(std::make_shared<Shared>())
{
    // With the setting off no thread is started: IsWaiting() stays false and the destructor has
    // nothing to join.
    if (ReadSetting(kAutoUpdateKey) != kAutoUpdateEnabled)
        return;

    // Set before the thread exists; set afterwards, it could overwrite the false that the worker
    // stores when posting fails, and IsWaiting() would stay true.
    mShared->waiting = true;
    // The thread captures copies and shared pointers, never `this`, so neither it nor the call it
    // posts touches the object's members.
    mThread = std::thread(
        [shared = mShared, cancel = mCancel, server, applicationPath, resourcesFolder, mayLeave = std::move(mayLeave)]
        {
            auto updater = std::make_unique<Velmora::UpdateManager::AutoUpdater>(
                kProductName, kProductSku, resourcesFolder, kOwnVersion, server, cancel);
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // Stored before the call is posted, so that the call finds it unless the
                // destructor has dropped it in between.
                shared->answer = std::move(updater);
            }
            const bool posted = juce::MessageManager::callAsync(
                [shared, applicationPath, mayLeave]
                {
                    // The hand-over ends the program: not in the middle of a transfer or a burn.
                    BusyState::RunWhenIdle(
                        [shared, applicationPath, mayLeave]
                        {
                            std::unique_ptr<Velmora::UpdateManager::AutoUpdater> answer;
                            {
                                // Held just for the move. HandleAnswer opens dialogs, and a
                                // destructor run on this thread meanwhile would block on the mutex
                                // if it were still locked.
                                std::lock_guard<std::mutex> lock(shared->mutex);
                                answer = std::move(shared->answer);
                            }
                            // The destructor has already dropped the answer and cleared the flag,
                            // so there is nothing left to do.
                            if (answer == nullptr)
                                return;
                            HandleAnswer(*answer, applicationPath, mayLeave);
                            // Cleared after the dialogs, so IsWaiting() stays true while the user
                            // is still deciding.
                            shared->waiting = false;
                        });
                });
            // No call will come to clear the flag, so the worker does it; the stored answer then
            // stays until the destructor.
            if (!posted)
                shared->waiting = false;
        });
}

ApplicationUpdateCheck::~ApplicationUpdateCheck()
{
    // Cancelling comes before the join, which would otherwise last as long as the request. The
    // join comes before the reset, so that the worker cannot store an answer after it.
    mCancel->Cancel();
    if (mThread.joinable())
        mThread.join();
    std::lock_guard<std::mutex> lock(mShared->mutex);
    mShared->answer.reset();
    mShared->waiting = false;
}

bool ApplicationUpdateCheck::IsWaiting() const
{
    return mShared->waiting.load();
}

std::unique_ptr<Velmora::UpdateManager::UpdateManager>
ApplicationUpdateCheck::CreateUpdateManager(const std::string& server)
{
    // No scanner definition: the firmware versions come from the devices themselves.
    return std::make_unique<Velmora::UpdateManager::UpdateManager>("", server, kPlatformTag);
}

juce::String ApplicationUpdateCheck::OfferText(const juce::String& latestVersion)
{
    return "A new update is available (version " + nrv::text::Shown(latestVersion) + "). Do you want to install it ?";
}

void ApplicationUpdateCheck::HandleAnswer(Velmora::UpdateManager::AutoUpdater& updater,
                                          const std::string& applicationPath, const std::function<bool()>& mayLeave)
{
    CLog& log = *CSingleton<CLog>::GetInstance();
    // The causes are tested from the earliest to the latest: no service, refused address, no
    // usable answer. Only when none of them applies does the log say that the installed version is
    // the latest.
    if (!updater.IsUpdateAvailable())
    {
        // Without a service, or at an address the program does not use, nothing was asked; a
        // service that did not answer says nothing about the version installed.
        if (!updater.HasService())
            log.Log(kCategory, CLog::kNotice, "No update service is set: no newer version was looked for.");
        else if (!updater.GetServiceRefusal().empty())
            log.Log(kCategory, CLog::kWarning, "The update service is set to \"",
                    Velmora::UpdateManager::RedactUrl(updater.GetServer()), "\", an address the program does not use (",
                    updater.GetServiceRefusal(), "): no newer version was looked for.");
        else if (!updater.IsAnswered())
            log.Log(kCategory, CLog::kWarning,
                    "Could not check for a newer version: the update service gave no usable answer.");
        else
            log.Log(kCategory, CLog::kNotice, "Latest version already installed, no update available.");
        return;
    }

    const juce::String latest = nrv::text::TextFromBytes(updater.GetLatestVersion());
    // Any result other than ok, such as a closed window, counts as a refusal and leaves without a
    // log line.
    if (OkCancelWindow::Ask("Updates available", OfferText(latest)) != OkCancelWindow::ok)
        return;
    // The updater replaces the program: nothing unsaved may be left behind.
    if (mayLeave && !mayLeave())
        return;

    log.Log(kCategory, CLog::kNotice, "Auto Update started...");
    // 0 and 1 are the failures reported to the user; any other result is passed over in silence.
    // For 0, the updater's own failure text is preferred, and an empty one means that the tool is
    // missing.
    switch (updater.LaunchAutoUpdate(applicationPath, {}))
    {
    case 0:
        if (const std::string failure = updater.GetPreparationFailure(); !failure.empty())
            ErrorWindow::Show("AutoUpdate Failed", nrv::text::Shown(nrv::text::TextFromBytes(failure)) +
                                                       ".\nPlease download version on the website.");
        else
            ErrorWindow::Show("AutoUpdate Failed", "Updater tool missing.\nPlease download version on the website.");
        break;
    case 1:
        ErrorWindow::Show("AutoUpdate Failed", "Failed to launch updater.\nPlease download version on the website.");
        break;
    default:
        break;
    }
}
} // namespace nrv
