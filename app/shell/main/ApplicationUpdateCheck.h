#pragma once

#include "updatemanager/AutoUpdater.h"
#include "updatemanager/UpdateManager.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace nrv
{
// The start-up check of the program's own version: when the user allows it, asks the update
// service for a newer program on a thread of its own, so that the window appears and works
// meanwhile; the answer is handled on the message thread, which offers the update and hands over
// to the external updater. The firmware checks' update manager is made beside it.
class ApplicationUpdateCheck
{
public:
    static constexpr const char* kProductName = "Norvane";
    static constexpr const char* kProductSku = "nrvu";
    static constexpr const char* kOwnVersion = "1.3.1.667";
    static constexpr const char* kPlatformTag = "nrv";

    // Message thread. Starts the check with the given service, the program's path and its
    // resources folder; the service is asked only when "AUTO_UPDATE" is "AUTO_UPDATE_ENABLED".
    // `mayLeave` is the quit's question, asked before the hand-over (see HandleAnswer).
    ApplicationUpdateCheck(const std::string& server, const std::string& applicationPath,
                           const std::string& resourcesFolder, std::function<bool()> mayLeave = {});
    // Cancels a request still running and waits for its thread, which then ends at once; an
    // answer not handled yet is dropped.
    ~ApplicationUpdateCheck();

    ApplicationUpdateCheck(const ApplicationUpdateCheck&) = delete;
    ApplicationUpdateCheck& operator=(const ApplicationUpdateCheck&) = delete;

    // True from the start of a request until its answer has been handled or dropped.
    bool IsWaiting() const;

    // The update manager of the firmware checks, for the given service (empty: none).
    static std::unique_ptr<Velmora::UpdateManager::UpdateManager> CreateUpdateManager(const std::string& server);

    // The message thread's part, once the service has answered: the log line when there is
    // nothing newer, otherwise the offer and the hand-over, whose dialogs report a failure.
    // The hand-over ends the program as a quit does: once the offer is taken, `mayLeave` (when
    // given) asks about unsaved edits, and its false keeps the program and starts no updater.
    // Returns only when the program goes on.
    static void HandleAnswer(Velmora::UpdateManager::AutoUpdater& updater, const std::string& applicationPath,
                             const std::function<bool()>& mayLeave = {});

    // "A new update is available (version <latest>). Do you want to install it ?"
    static juce::String OfferText(const juce::String& latestVersion);

private:
    struct Shared;

    std::shared_ptr<Velmora::UpdateManager::RequestCancel> mCancel =
        std::make_shared<Velmora::UpdateManager::RequestCancel>();
    std::shared_ptr<Shared> mShared;
    std::thread mThread;
};
} // namespace nrv
