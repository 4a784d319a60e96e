#include "app/shell/main/ApplicationUpdateCheck.h"

#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Utilities.h"
#include "app/shell/ModalDialogs.h"
#include "updatemanager/AutoUpdater.h"
#include "updatemanager/Transport.h"

namespace nrv
{
namespace
{
constexpr const char* kCategory = "description";
}

std::unique_ptr<Velmora::UpdateManager::UpdateManager> ApplicationUpdateCheck::Run()
{
    auto manager = CreateUpdateManager(Velmora::UpdateManager::GetUpdateServerText());
    OfferApplicationUpdate(Velmora::UpdateManager::GetUpdateServerText(), GetModulePath(),
                           kResourcesDir().getFullPathName().toStdString());
    return manager;
}

std::unique_ptr<Velmora::UpdateManager::UpdateManager>
ApplicationUpdateCheck::CreateUpdateManager(const std::string& server)
{
    // No scanner definition: the firmware versions come from the devices themselves.
    return std::make_unique<Velmora::UpdateManager::UpdateManager>("", server, kPlatformTag);
}

juce::String ApplicationUpdateCheck::OfferText(const juce::String& latestVersion)
{
    return "A new update is available (version " + latestVersion + "). Do you want to install it ?";
}

void ApplicationUpdateCheck::OfferApplicationUpdate(const std::string& server, const std::string& applicationPath,
                                                    const std::string& resourcesFolder)
{
    if (ReadSetting(kAutoUpdateKey) != kAutoUpdateEnabled)
        return;

    Velmora::UpdateManager::AutoUpdater updater(kProductName, kProductSku, resourcesFolder, kOwnVersion, server);
    CLog& log = *CSingleton<CLog>::GetInstance();
    if (!updater.IsUpdateAvailable())
    {
        log.Log(kCategory, CLog::kNotice, "Latest version already installed, no update available.");
        return;
    }

    const juce::String latest(juce::CharPointer_UTF8(updater.GetLatestVersion().c_str()));
    if (OkCancelWindow::Ask("Updates available", OfferText(latest)) != OkCancelWindow::ok)
        return;

    log.Log(kCategory, CLog::kNotice, "Auto Update started...");
    switch (updater.LaunchAutoUpdate(applicationPath, {}))
    {
    case 0:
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
