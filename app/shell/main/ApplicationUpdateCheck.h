#pragma once

#include "updatemanager/UpdateManager.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace nrv
{
// The start-up check of the program's own version: it creates the update manager the firmware
// checks and downloads use, then, when the user allows it, asks the update service for a newer
// program and hands over to the external updater. Message thread; it blocks while the service is
// asked and while its dialogs are open.
class ApplicationUpdateCheck
{
public:
    static constexpr const char* kProductName = "Norvane";
    static constexpr const char* kProductSku = "nrvu";
    static constexpr const char* kOwnVersion = "1.3.1.667";
    static constexpr const char* kPlatformTag = "nrv";

    // The whole check with the configured service, the program's path and its resources folder.
    // The manager is always made; the service is asked only when "AUTO_UPDATE" is
    // "AUTO_UPDATE_ENABLED".
    static std::unique_ptr<Velmora::UpdateManager::UpdateManager> Run();

    // The update manager of the firmware checks, for the given service (empty: none).
    static std::unique_ptr<Velmora::UpdateManager::UpdateManager> CreateUpdateManager(const std::string& server);

    // Gated by the setting: asks the service, offers the update and starts the external updater,
    // whose dialogs report a failure. Returns only when the program goes on.
    static void OfferApplicationUpdate(const std::string& server, const std::string& applicationPath,
                                       const std::string& resourcesFolder);

    // "A new update is available (version <latest>). Do you want to install it ?"
    static juce::String OfferText(const juce::String& latestVersion);
};
} // namespace nrv
