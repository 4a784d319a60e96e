#pragma once

#include "updatemanager/UpdateManager.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Velmora::UpdateManager
{
// The platform this build's own installers are published under.
inline constexpr const char* kOwnPlatform = "linux";

// When the service's address holds a login, the updater's "--server" names it without one, and
// this file beside the updater (readable by the user only) holds the whole address; the updater
// removes it once read.
inline constexpr const char* kServerLoginFile = "server-login";

// The application's own update: whether the service publishes a newer version that runs here,
// and the hand-over to the external updater program ("updater.exe" in the work folder).
class AutoUpdater
{
public:
    // Asks the service once (blocking, within the service's overall deadline, or until `cancel`
    // is cancelled) for the latest "soft" resource of the SKU on this platform.
    AutoUpdater(const std::string& name, const std::string& sku, const std::string& workFolder,
                const std::string& installedVersion, const std::string& server,
                std::shared_ptr<const RequestCancel> cancel = nullptr);

    bool IsUpdateAvailable() const { return mUpdateAvailable; }
    // Whether the service answered with a description of the latest version; false too when no
    // service is configured.
    bool IsAnswered() const { return !mProduct.mDescription.mLatestVersion.empty(); }
    bool HasService() const { return !mServer.empty(); }
    const std::string& GetServer() const { return mServer; }
    // Why the service's address is one the program does not use (the transport rule's words), so
    // that nothing was asked; empty when it is used, or none is set.
    const std::string& GetServiceRefusal() const { return mServiceRefusal; }
    // Why the last LaunchAutoUpdate that returned 0 could not prepare the updater, as a sentence
    // naming it ("Updater tool refused: ..."); empty when it was missing.
    const std::string& GetPreparationFailure() const { return mPreparationFailure; }
    std::string GetLatestVersion() const { return mProduct.mDescription.mLatestVersion; }
    std::string GetReleaseNotesUrl() const { return mProduct.mDescription.mReleaseNotesUrl; }
    const std::string& GetWorkDir() const { return mWorkDir; }

    // Replaces the running process by a private copy of the updater. Returns 0 when the updater
    // could not be prepared and 1 when it could not be started; does not return otherwise.
    int LaunchAutoUpdate(const std::string& applicationPath, const std::vector<std::string>& extraArguments);

    // Copies the updater into a fresh private folder; `workFolder` receives that folder.
    bool CopyUpdaterToWorkFolder(const std::string& source, std::string& workFolder);

    // The updater's argument vector (argv[0] is `updater`), every element as it is but the
    // service's address, which goes without its login (see kServerLoginFile).
    std::vector<std::string> BuildArguments(const std::string& updater, const std::string& applicationPath,
                                            const std::vector<std::string>& extraArguments) const;

private:
    std::string mSku;
    std::string mName;
    std::string mServer;
    std::string mServiceRefusal;
    bool mUpdateAvailable = false;
    std::string mWorkDir;
    ProductInfo mProduct;
    std::string mPreparationFailure;
};

// The text between double quotes, unless it already begins and ends with one.
std::string QuoteArgument(const std::string& text);

// Copies a file, or a folder with everything in it, into `folder`, replacing an earlier copy.
// Symbolic links are never followed: a link is not copied and the result is false.
bool CopyRecursively(const boost::filesystem::path& source, const boost::filesystem::path& folder);

// Whether the updater at `path` may be run: a regular file (not a link) owned by the user or
// root and writable by its owner only. `reason` says why not.
bool IsTrustedUpdaterFile(const std::string& path, std::string& reason);
} // namespace Velmora::UpdateManager
