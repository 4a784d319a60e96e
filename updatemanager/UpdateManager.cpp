/*
 * Keeps one record per product and takes it from a published description through the download to a
 * finished install. Rescans ask the service for descriptions and refresh the installers' states.
 * The launch methods start a background download or mark an installer to be run; Update, called
 * again and again, takes in how far the downloads have come and queues marked installers on the
 * install thread. OnInstallFinished takes finished records back and rescans the product to judge
 * the result. The records are guarded by mMutex, which methods ending in Locked or taking a Lock
 * expect to be held already; events gathered under it go out through Deliver once it is released.
 */
#include "updatemanager/UpdateManager.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/core/Utilities.h"
#include "updatemanager/HttpDownloader.h"
#include "updatemanager/Transport.h"
#include "updatemanager/Validation.h"
#include "platform/QuitSignal.h"

#include <boost/filesystem.hpp>

#include <iterator>
#include <stdexcept>

namespace Velmora::UpdateManager
{
namespace fs = boost::filesystem;

namespace
{
constexpr const char* kUpdateManagerCategory = "update_manager";

CLog& UpdateManagerLogger()
{
    return *CSingleton<CLog>::GetInstance();
}

// A paused download does not count as busy: the folder may change under it, and RefreshProducts
// then leaves that record's URL and file as they were.
bool IsBusy(int state)
{
    return state == kStateDownloadInProgress || state == kStateInstallerStart || state == kStateInstallInProgress;
}
} // namespace

std::string StateToString(int state)
{
    // The state's number is the index, so the names must stand in the order of the state
    // constants: 2 gives "update needed", and 12, one past the last name, gives the text for an
    // unknown state.
    static const char* const kNames[] = {"unknown",
                                         "up-to-date",
                                         "update needed",
                                         "download in progress",
                                         "download paused",
                                         "download error",
                                         "installer available",
                                         "installer start",
                                         "install in progress",
                                         "install complete",
                                         "latest update doesn't support this OS",
                                         "error"};
    if (state < 0 || state >= static_cast<int>(std::size(kNames)))
        return "<error state unknown>";
    return kNames[state];
}

// When the system names no Downloads folder the manager still starts, with mDownloadDir left
// unset; SetDownloadDirectory can supply a folder later. No product is known and nothing is
// requested until AddProduct or a rescan.
UpdateManager::UpdateManager(const std::string& scannerDefinitionPath, const std::string& server,
                             const std::string& platform)
    : mScanner(fs::path(scannerDefinitionPath))
    , mServer(server)
    , mPlatform(platform)
{
    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, " Initialize UpdateManager");
    std::string downloads;
    if (GetKnownFolderPath(FOLDERID_Downloads, downloads))
        mDownloadDir = downloads;
    InstallThread::AddUser();
}

UpdateManager::~UpdateManager()
{
    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, " Terminate UpdateManager");
    // The install thread is shared with other managers: only this manager's records leave it.
    if (InstallThread* thread = InstallThread::Existing())
        for (auto& [key, info] : mProducts)
            thread->Withdraw(&info.mInstaller);
    // Balances the constructor's AddUser. It follows the withdrawals because the install thread
    // works with pointers into mProducts, which is destroyed right after this body.
    InstallThread::RemoveUser();
}

// Call it only after the scope of the Lock has closed, as the callers here do: a handler can then
// call the manager again, and a slow one does not hold up other threads.
void UpdateManager::Deliver(Pending& events)
{
    for (auto& event : events)
        event();
    events.clear();
}

// Adding a known product again is allowed: its record and downloader are kept, the installed
// version is replaced and the service is asked anew. The call lasts as long as that request.
void UpdateManager::AddProduct(const ProductKey& key, const std::string& installedVersion)
{
    Pending events;
    {
        Lock lock(mMutex);
        ProcessProductInfo(lock, Entries{{key, installedVersion}});
        // The entry is sure to exist, since ProcessProductInfo creates it before anything can fail
        // or be skipped. The range from it to its successor limits the refresh to this one
        // product.
        const auto it = mProducts.find(key);
        RefreshProducts(it, std::next(it), events);
    }
    Deliver(events);
}

void UpdateManager::AddProduct(const std::string& sku, const std::string& type, const std::string& installedVersion)
{
    AddProduct(ProductKey(sku, type), installedVersion);
}

// Returns a copy, so the caller can read it without the lock, though its state may be out of date
// at once. The downloader inside is a shared pointer and still refers to the live one. An unknown
// key throws std::out_of_range.
ProductInfo UpdateManager::GetProductInfo(const ProductKey& key) const
{
    Lock lock(mMutex);
    const auto it = mProducts.find(key);
    if (it == mProducts.end())
        throw std::out_of_range("invalid map<K, T> key");
    return it->second;
}

ProductInfo UpdateManager::GetProductInfo(const std::string& sku, const std::string& type) const
{
    return GetProductInfo(ProductKey(sku, type));
}

UpdateManager::Products UpdateManager::GetProducts() const
{
    Lock lock(mMutex);
    return mProducts;
}

// Read once at the start of a ProcessProductInfo pass: a change made while a pass runs counts from
// the next one. While false, products still get their installed version and a refresh, but the
// service is not asked.
void UpdateManager::SetConnected(bool connected)
{
    Lock lock(mMutex);
    mConnected = connected;
}

// Handed to the downloader client as a pass begins, so a pass already under way is not given the
// new object.
void UpdateManager::SetRequestCancel(std::shared_ptr<const RequestCancel> cancel)
{
    Lock lock(mMutex);
    mCancel = std::move(cancel);
}

std::string UpdateManager::GetDownloadDirectory() const
{
    Lock lock(mMutex);
    return mDownloadDir;
}

// Returns false, changing nothing, while any product is downloading, about to install or
// installing, since the file in use lies in the old folder. Naming the current folder again
// succeeds without a refresh or events. The folder's existence is not checked here;
// LaunchDownloadLocked does that when it needs the folder.
bool UpdateManager::SetDownloadDirectory(const std::string& folder)
{
    Pending events;
    {
        Lock lock(mMutex);
        if (folder == mDownloadDir)
            return true;
        for (const auto& [key, info] : mProducts)
            if (IsBusy(info.mInstaller.GetState()))
                return false;
        mDownloadDir = folder;
        RefreshProducts(mProducts.begin(), mProducts.end(), events);
    }
    Deliver(events);
    return true;
}

// Takes no lock itself although it reads mDownloadDir; RefreshProducts calls it with mMutex held.
fs::path UpdateManager::GetLocalInstallerPath(const std::string& url) const
{
    // The file name is the URL's checked last segment (or a generated one): never the folder
    // itself nor a path outside it. Without a folder there is no installer path at all.
    return DownloadFilePath(fs::path(mDownloadDir), url);
}

// Enters and returns with the lock held but lets go of it around each request. Callers must
// therefore treat whatever they read from mProducts before the call as possibly changed. The
// iterator used across that gap relies on no method here erasing a product and on inserts leaving
// other entries in place.
void UpdateManager::ProcessProductInfo(Lock& lock, const Entries& entries)
{
    Velmora::CTiming timing("ProcessProductInfo");
    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, " Getting descriptions for all products");
    // A local copy, so a failed connection silences the service for the rest of this pass only;
    // mConnected keeps what the owner set.
    bool connected = mConnected;
    HttpDownloader http;
    http.SetCancel(mCancel);
    for (const auto& [key, installedVersion] : entries)
    {
        auto it = mProducts.find(key);
        if (it == mProducts.end())
        {
            ProductInfo info;
            // Made once, with the record, so that a later pass finds the same downloader and a
            // running download is not lost. The label reads type first, then SKU.
            info.mDownloader = std::make_shared<DownloaderBackgrounder>(key.second + "/" + key.first);
            it = mProducts.emplace(key, std::move(info)).first;
        }
        ProductDescription& stored = it->second.mDescription;
        stored.mSku = key.first;
        stored.mType = key.second;
        stored.mLocalVersion = installedVersion;
        // An empty mLastRequest after the pass means the product was not asked about, as opposed
        // to asked and failed.
        it->second.mLastRequest.reset();
        if (!connected)
            continue;

        // The request fills a copy, because the stored description may be read by other threads
        // while the lock is released. Server and platform are copied for the same reason. The
        // stored one is replaced only on Updated, so after a failure the product keeps its last
        // known version and URL beside the new installed version.
        ProductDescription description = stored;
        const std::string server = mServer;
        const std::string platform = mPlatform;
        // The service may take its time: the products stay usable from other threads meanwhile.
        lock.unlock();
        const ResourcesOutcome outcome =
            RequestProductDescription(http, server, key.first, key.second, platform, installedVersion, description);
        lock.lock();
        // These two outcomes would meet the next product as well, so the rest are not asked: if
        // the second of five products gets ConnectionFailed, the last three keep an empty
        // mLastRequest. Other outcomes, such as NoResource, concern one product and the pass goes
        // on.
        it->second.mLastRequest = outcome;
        if (outcome == ResourcesOutcome::Updated)
            it->second.mDescription = description;
        else if (outcome == ResourcesOutcome::ConnectionFailed || outcome == ResourcesOutcome::ServiceUnavailable)
            connected = false;
    }
}

// Must follow Init or Refresh, which work out the state it looks at. Only "update needed" is
// turned into "unsupported"; a product that is up to date, or whose installer is already there,
// keeps its state whatever the platform range says.
void UpdateManager::ApplyPlatformRule(ProductInfo& info)
{
    if (info.mInstaller.GetState() == kStateUpdateNeeded && !info.mDescription.IsPlatformSupported())
        info.mInstaller.SetState(kStateUnsupportedOs);
}

// Brings the installers in [begin, end) in line with their descriptions. It asks no service and
// does not release the lock, so it has to run after ProcessProductInfo has stored what it learned.
void UpdateManager::RefreshProducts(Products::iterator begin, Products::iterator end, Pending& events)
{
    for (auto it = begin; it != end; ++it)
    {
        ProductInfo& info = it->second;
        const ProductDescription& description = info.mDescription;
        Installer& installer = info.mInstaller;
        const fs::path installerPath = GetLocalInstallerPath(description.mPermalink);
        const int state = installer.GetState();
        // A record on the install thread is read there; it is left alone until the run ends.
        if (state != kStateInstallInProgress)
            installer.SetPublishedChecksum(description.mChecksum);
        // First sight of the product: Init takes URL, file and versions in one go, so the Refresh
        // below is skipped. The change event is queued whatever state results, as there is no
        // earlier state to compare with.
        if (!installer.IsInitialized())
        {
            installer.Init(description.mPermalink, installerPath, kStateUnknown, description.mLocalVersion,
                           description.mLatestVersion);
            ApplyPlatformRule(info);
            Queue(events, ProductChangedEvent{it->first});
            continue;
        }
        // While a download runs or is paused, or an installer is due or running, the record keeps
        // the URL and file it began with, even if the service now publishes another. Update
        // notices the difference once the download is complete and rescans the product.
        if ((installer.GetUrl() != description.mPermalink || installer.GetInstallerFile() != installerPath) &&
            state != kStateDownloadInProgress && state != kStateDownloadPaused && state != kStateInstallerStart &&
            state != kStateInstallInProgress)
            installer.SetUrlAndInstallerFile(description.mPermalink, installerPath);
        installer.Refresh(description.mLocalVersion, description.mLatestVersion);
        ApplyPlatformRule(info);
    }
    // Both happen once per call, not per product: a refresh of a single product still logs the
    // whole list and queues one list event.
    DumpProducts();
    Queue(events, ProductListChangedEvent{});
}

// A key that neither the scanner nor mProducts knows leaves `entries` empty, so no request is
// made, no record is created and no event is queued.
void UpdateManager::RescanProductLocked(Lock& lock, const ProductKey& key, Pending& events)
{
    Entries entries;
    const auto existing = mProducts.find(key);
    // Only a scanner that knows the product can tell its installed version; otherwise the
    // version the owner gave stays.
    if (key.second == "soft" && mScanner.HasProduct(key.first))
        entries[key] = mScanner.FindInstalledVersion(key.first).version;
    else if (existing != mProducts.end())
        entries[key] = existing->second.mDescription.mLocalVersion;
    ProcessProductInfo(lock, entries);
    const auto it = mProducts.find(key);
    if (it != mProducts.end())
        RefreshProducts(it, std::next(it), events);
}

void UpdateManager::RescanProduct(const ProductKey& key)
{
    Pending events;
    {
        Lock lock(mMutex);
        RescanProductLocked(lock, key, events);
    }
    Deliver(events);
}

void UpdateManager::RescanProduct(const std::string& sku, const std::string& type)
{
    RescanProduct(ProductKey(sku, type));
}

// The scan runs with the lock held, so other threads wait for it; only the requests that follow
// release it.
void UpdateManager::RescanAll()
{
    Pending events;
    {
        Lock lock(mMutex);
        UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "Create update manager data");
        const Entries entries = mScanner.ScanAll();
        ProcessProductInfo(lock, entries);
        // Covers the whole map, not just the scanned entries. A product added by hand that the
        // scan does not list is refreshed from its stored description, without a new request.
        RefreshProducts(mProducts.begin(), mProducts.end(), events);
    }
    Deliver(events);
}

void UpdateManager::DumpProducts()
{
    // Asked first so that no text is built for products when debug logging is off.
    if (!UpdateManagerLogger().IsEnabled(kUpdateManagerCategory, CLog::kDebug))
        return;
    UpdateManagerLogger().LogDebug(kUpdateManagerCategory, "  Local computed data:");
    for (const auto& [key, info] : mProducts)
    {
        const ProductDescription& d = info.mDescription;
        UpdateManagerLogger().LogDebug(kUpdateManagerCategory, "Data for ", d.mName, ":",
                                       "\n  URL:            ", RedactUrl(d.mPermalink), "\n  SKU:            ", d.mSku,
                                       "\n  Type:           ", d.mType, "\n  Local version:  ", d.mLocalVersion,
                                       "\n  Latest Version: ", d.mLatestVersion,
                                       "\n  Installer File: ", info.mInstaller.GetInstallerFile().string(),
                                       "\n  Status:         ", StateToString(info.mInstaller.GetState()));
    }
}

// True means the background download was started, not that it finished. Without `force` only
// "update needed", "download paused" and "download error" may start one. With it any state but
// "install in progress" may, the unsupported system included, and what was downloaded before is
// thrown away first.
bool UpdateManager::LaunchDownloadLocked(const ProductKey& key, bool force)
{
    const auto it = mProducts.find(key);
    if (it == mProducts.end())
    {
        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Could not find product info for ", key.first,
                                       " while launching download");
        return false;
    }
    ProductInfo& info = it->second;
    const ProductDescription& d = info.mDescription;
    Installer& installer = info.mInstaller;
    // Refreshed before the decision, because the files may have changed since the state was last
    // worked out.
    installer.Refresh(d.mLocalVersion, d.mLatestVersion);
    int state = installer.GetState();
    // The installer file is being run: it is neither deleted nor written over, forced or not.
    if (state != kStateInstallInProgress && (state == kStateDownloadError || force))
    {
        // Clears the remains of the earlier attempt, so the new one does not continue a failed
        // file. The result is not needed: the state is read again, and if the cleanup failed,
        // "download error" still passes the test below.
        CancelDownloadLocked(key);
        state = installer.GetState();
    }
    if (state == kStateInstallInProgress ||
        (!force && state != kStateUpdateNeeded && state != kStateDownloadPaused && state != kStateDownloadError))
    {
        UpdateManagerLogger().LogWarning(kUpdateManagerCategory, " Attempt to launch download for ", d.mName, " (",
                                         d.mType, "/", d.mSku, ") but status is ", StateToString(state));
        return false;
    }

    const fs::path file = installer.GetInstallerFile();
    if (file.empty())
    {
        // No download folder: nothing is written into whatever the working folder happens to be.
        UpdateManagerLogger().LogError(kUpdateManagerCategory, "No download folder for ", d.mSku,
                                       ": download not started");
        installer.SetState(kStateDownloadError);
        return false;
    }
    const fs::path folder = file.parent_path();
    try
    {
        // Only the last level of the folder is created. For a file D:\a\b\x.exe, "b" is made if
        // D:\a exists; if D:\a is missing too, or "b" is a plain file, the download fails. This
        // way a mistyped path does not grow a whole tree of folders.
        if (!fs::is_directory(folder))
        {
            if (fs::exists(folder) || !fs::is_directory(folder.parent_path()) || !fs::create_directory(folder))
            {
                UpdateManagerLogger().LogError(kUpdateManagerCategory, "Can't create download dir '", folder.string(),
                                               "'.");
                installer.SetState(kStateDownloadError);
                return false;
            }
        }
    }
    catch (const fs::filesystem_error& error)
    {
        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Can't create download dir '", folder.string(),
                                       "': ", error.what());
        installer.SetState(kStateDownloadError);
        return false;
    }

    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, " Launch download for ", d.mName, " (", d.mType, "/", d.mSku,
                                  ")");
    DownloaderBackgrounder::Data data;
    // Taken from the installer, not from the description: for a paused download the description
    // may already name a newer URL, while the partial file belongs to this one.
    data.url = installer.GetUrl();
    // Written beside the name and moved there once checked: what holds the name stays until then.
    data.path = installer.GetPartialFile().string();
    data.checksum = d.mChecksum;
    data.size = static_cast<std::int64_t>(d.mSize);
    data.bound = MaxDownloadSize(d.mType);
    data.downloadedSize = static_cast<std::int64_t>(installer.GetDownloadedSize());
    info.mDownloader->Download(data);
    // The state is what makes Update poll the downloader. Update cannot run between these two
    // steps, since the lock is held.
    installer.SetState(kStateDownloadInProgress);
    return true;
}

// Locks and passes on to the Locked form. Code that already holds mMutex, such as
// LaunchAllDownloads, calls the Locked form directly.
bool UpdateManager::LaunchDownload(const ProductKey& key, bool force)
{
    Lock lock(mMutex);
    return LaunchDownloadLocked(key, force);
}

bool UpdateManager::LaunchDownload(const std::string& sku, const std::string& type, bool force)
{
    return LaunchDownload(ProductKey(sku, type), force);
}

// One product's refusal does not stop the others. Products with nothing to download are refused
// too, each with a warning in the log. The loop may call the Locked form because it changes
// records in place and neither adds nor removes any.
void UpdateManager::LaunchAllDownloads()
{
    Lock lock(mMutex);
    for (const auto& [key, info] : mProducts)
        LaunchDownloadLocked(key, false);
}

// Touches only the downloader. The installer's state stays "download in progress" until the next
// Update finds the downloader stopped and turns it into "download paused". A known product gives
// true even when nothing was being downloaded.
bool UpdateManager::StopDownloadLocked(const ProductKey& key, bool wait)
{
    const auto it = mProducts.find(key);
    if (it == mProducts.end())
    {
        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Could not find product info for ", key.first,
                                       " while stopping download");
        return false;
    }
    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "Stop download for ", it->second.mDescription.mName, " (",
                                  it->second.mDescription.mSku, ")");
    it->second.mDownloader->Stop(wait);
    return true;
}

bool UpdateManager::StopDownload(const ProductKey& key, bool wait)
{
    Lock lock(mMutex);
    return StopDownloadLocked(key, wait);
}

bool UpdateManager::StopDownload(const std::string& sku, const std::string& type, bool wait)
{
    return StopDownload(ProductKey(sku, type), wait);
}

// Also clears a finished download, not just a running one. Returns false for an unknown product,
// while the installer runs, or when a file could not be removed; in the last case the state is not
// read anew.
bool UpdateManager::CancelDownloadLocked(const ProductKey& key)
{
    // Stops with `wait` set, as the partial file the downloader writes is deleted a few lines
    // below. Success also proves that the key exists, so the lookup that follows needs no check.
    if (!StopDownloadLocked(key, true))
        return false;
    ProductInfo& info = mProducts.find(key)->second;
    Installer& installer = info.mInstaller;
    if (installer.GetState() == kStateInstallInProgress)
        return false;
    try
    {
        if (!installer.GetInstallerFile().empty())
        {
            const auto removed = [](const fs::path& file, const char* what)
            {
                // fs::remove gives false for a file that is not there, so only real removals are
                // logged. Any other failure throws, skips the remaining steps and ends in the
                // handler below.
                if (fs::remove(file))
                    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "Removed ", what, file.string());
            };
            removed(installer.GetPartialFile(), "the unfinished download ");
            // Only a file this program downloaded goes; one of the user's under the name stays.
            if (installer.HoldsRecordedDownload())
                removed(installer.GetInstallerFile(), "the download ");
            // A missing confirm file is no error. It is removed only after HoldsRecordedDownload
            // has been asked about the installer file.
            fs::remove(installer.GetConfirmFile());
        }
        // The download is over: the state is read again from the files, never from what the
        // downloader last reported. A download that completed before the stop would otherwise be
        // taken in by the next Update, its part already removed, and leave an empty record.
        if (installer.GetState() == kStateDownloadInProgress)
            installer.SetState(kStateDownloadPaused);
        installer.Refresh(info.mDescription.mLocalVersion, info.mDescription.mLatestVersion);
        return true;
    }
    catch (const std::exception& error)
    {
        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Could not cancel the download of ", key.first, ": ",
                                       error.what());
        return false;
    }
}

bool UpdateManager::CancelDownload(const ProductKey& key)
{
    Lock lock(mMutex);
    return CancelDownloadLocked(key);
}

bool UpdateManager::CancelDownload(const std::string& sku, const std::string& type)
{
    return CancelDownload(ProductKey(sku, type));
}

// Asks the downloader, not the installer's state, and the two can differ: once the transfer is
// complete this gives false, though the state remains "download in progress" until the next
// Update.
bool UpdateManager::IsDownloading(const ProductKey& key) const
{
    Lock lock(mMutex);
    const auto it = mProducts.find(key);
    return it != mProducts.end() && it->second.mDownloader && it->second.mDownloader->GetState() == Downloading;
}

bool UpdateManager::IsDownloading(const std::string& sku, const std::string& type) const
{
    return IsDownloading(ProductKey(sku, type));
}

// Only marks the installer; the next Update puts it on the install thread, and the result arrives
// through OnInstallFinished. Any state but "installer available" is refused, so a second call
// before the install has ended returns false.
bool UpdateManager::LaunchInstaller(const ProductKey& key, bool silent)
{
    Lock lock(mMutex);
    const auto it = mProducts.find(key);
    if (it == mProducts.end())
    {
        UpdateManagerLogger().LogWarning(kUpdateManagerCategory, "Could not find product info for ", key.first,
                                         " while launching install");
        return false;
    }
    const ProductDescription& d = it->second.mDescription;
    Installer& installer = it->second.mInstaller;
    if (installer.GetState() != kStateInstallerAvailable)
    {
        UpdateManagerLogger().LogWarning(kUpdateManagerCategory, "Attempt to launch installer for ", d.mName, " (",
                                         d.mSku, ") but installer is not available.");
        return false;
    }
    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "Launch download for ", d.mName, " (", d.mSku, ")");
    installer.SetSilent(silent);
    installer.SetState(kStateInstallerStart);
    return true;
}

bool UpdateManager::LaunchInstaller(const std::string& sku, const std::string& type, bool silent)
{
    return LaunchInstaller(ProductKey(sku, type), silent);
}

// Advances every product by one step and does not wait for downloads or installers. A download's
// progress and end reach the installer's state only here, so without further calls a finished
// download would not take its name. It can still last as long as a service request when a
// completed download leads to a rescan.
void UpdateManager::Update()
{
    Pending events;
    {
        Lock lock(mMutex);
        for (auto it = mProducts.begin(); it != mProducts.end(); ++it)
        {
            const ProductKey key = it->first;
            ProductInfo& info = it->second;
            Installer& installer = info.mInstaller;
            // Compared with the state after the switch, so a product yields at most one change
            // report for the step, however many states it passed through on the way.
            const int before = installer.GetState();
            bool report = true;
            switch (before)
            {
            case kStateDownloadInProgress:
            {
                if (!info.mDownloader)
                {
                    report = false;
                    break;
                }
                const auto downloader = info.mDownloader;
                // The cast allows the plain number 3 as a case beside the enumerators; it is
                // treated like Stopped.
                switch (static_cast<int>(downloader->GetState()))
                {
                case Idle:
                    break;
                case Downloading:
                    // Queued on every call while the transfer runs, even if the figure has not
                    // moved. The state does not change, so no change event goes with it.
                    Queue(events, DownloadProgressEvent{key, downloader->GetProgress(), false});
                    break;
                case Stopped:
                case 3:
                    installer.SetState(kStateDownloadPaused);
                    break;
                case Complete:
                {
                    // The order matters from here: first the two checks that may refuse the
                    // download, then the confirm file, then the move to the final name, and the
                    // new state last. Each failure sets "download error" and leaves the switch
                    // before the later steps.
                    const fs::path name = installer.GetInstallerFile();
                    boost::system::error_code status;
                    // symlink_status does not follow links, so a link whose target is gone still
                    // counts as occupying the name. An occupied name is given up to the download
                    // if its checksum was verified or if the file there is an earlier recorded
                    // download.
                    const bool occupied = fs::exists(fs::symlink_status(name, status));
                    // Only a download that matched its published checksum takes the place of a
                    // file this program did not write.
                    if (occupied && !downloader->IsChecksumVerified() && !installer.HoldsRecordedDownload())
                    {
                        fs::remove(installer.GetPartialFile(), status);
                        UpdateManagerLogger().LogError(
                            kUpdateManagerCategory, "The download for ", name.string(),
                            " could not be checked (no checksum was published for it): ",
                            status ? "could not remove " + installer.GetPartialFile().string() + " (" +
                                         status.message() + ")"
                                   : "removed " + installer.GetPartialFile().string(),
                            "; ", name.string(), ", which it did not write, is left as it was");
                        installer.SetState(kStateDownloadError);
                        break;
                    }
                    // The owner's check of what came: a download it refuses never takes the name.
                    if (const auto check = mDownloadChecks.find(key);
                        check != mDownloadChecks.end() && check->second && !check->second(installer.GetPartialFile()))
                    {
                        fs::remove(installer.GetPartialFile(), status);
                        UpdateManagerLogger().LogError(
                            kUpdateManagerCategory, "The download for ", name.string(), " failed its owner's check: ",
                            status ? "could not remove " + installer.GetPartialFile().string() + " (" +
                                         status.message() + ")"
                                   : "removed " + installer.GetPartialFile().string(),
                            occupied ? "; " + name.string() + " is left as it was" : std::string());
                        installer.SetState(kStateDownloadError);
                        break;
                    }
                    // A quit waits until the download has its name and its confirm file.
                    const nrv::platform::WriteInProgress naming("a download taking its name");
                    try
                    {
                        // Written before the move, so the download does not stand under its final
                        // name without the file that proves it whole.
                        installer.ConfirmPartialFile(downloader->GetChecksum());
                    }
                    catch (const std::exception& error)
                    {
                        // Without its confirm file the download is not proved whole: it failed.
                        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Could not write the confirm file of ",
                                                       installer.GetInstallerFile().string(), ": ", error.what());
                        installer.SetState(kStateDownloadError);
                        break;
                    }
                    try
                    {
                        installer.MovePartialIntoPlace();
                    }
                    catch (const std::exception& failure)
                    {
                        UpdateManagerLogger().LogError(kUpdateManagerCategory, "Could not put the download at ",
                                                       name.string(), ": ", failure.what());
                        installer.SetState(kStateDownloadError);
                        break;
                    }
                    UpdateManagerLogger().LogInfo(kUpdateManagerCategory, occupied ? "Replaced " : "Downloaded ",
                                                  name.string(), occupied ? " with the download" : "");
                    // Set before the rescan below: in "download in progress" RefreshProducts would
                    // refuse to give the installer the new URL and file.
                    installer.SetState(kStateInstallerAvailable);
                    Queue(events, DownloadProgressEvent{key, 100.0, true});
                    // The service published another URL while this one was being downloaded. The
                    // rescan fetches the description again and lets the installer follow it, so
                    // the state reported afterwards may no longer be "installer available".
                    if (info.mDescription.mPermalink != installer.GetUrl())
                        RescanProductLocked(lock, key, events);
                    break;
                }
                case Failed:
                    installer.SetState(kStateDownloadError);
                    break;
                default:
                    report = false;
                    break;
                }
                break;
            }
            case kStateDownloadPaused:
            case kStateInstallerAvailable:
                // Read again on each call, so a partial file or installer that was deleted
                // meanwhile shows up as a change of state.
                installer.Refresh(info.mDescription.mLocalVersion, info.mDescription.mLatestVersion);
                break;
            case kStateInstallerStart:
                // The state comes first because the record belongs to the install thread once it
                // is queued. "Install in progress" is also what keeps RefreshProducts,
                // LaunchDownloadLocked and CancelDownloadLocked away from it.
                installer.SetState(kStateInstallInProgress);
                installer.QueueInstall();
                break;
            case kStateInstallComplete:
                // Queued here since the state does not change in this step and the comparison
                // below would report nothing. It is repeated on each call until a rescan moves the
                // product on.
                Queue(events, ProductChangedEvent{key});
                break;
            case kStateUnsupportedOs:
                report = false;
                break;
            default:
                break;
            }
            const int after = installer.GetState();
            if (report && after != before)
            {
                UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "State for product ", key.first, " (", key.second,
                                              ") switch from ", StateToString(before), " to ", StateToString(after));
                Queue(events, ProductChangedEvent{key});
            }
        }
    }
    Deliver(events);
}

// An empty function removes the check. The product need not be known yet, and a check set during a
// download still applies, as it is looked up when the download completes. Update calls it with the
// partial file while mMutex is held, so other threads wait until it returns.
void UpdateManager::SetDownloadCheck(const ProductKey& key, DownloadCheck check)
{
    Lock lock(mMutex);
    if (check)
        mDownloadChecks[key] = std::move(check);
    else
        mDownloadChecks.erase(key);
}

// Handles at most one finished install per call; with several finished, it has to be called once
// for each. Without an install thread or a finished record of this manager it does nothing.
void UpdateManager::OnInstallFinished()
{
    InstallThread* thread = InstallThread::Existing();
    if (thread == nullptr)
        return;
    Pending events;
    {
        Lock lock(mMutex);
        // Only this manager's records are taken; another manager's stay for their owner.
        const Installer* record = thread->PopFinished(
            [this](const Installer* candidate)
            {
                // Ownership is told by address, so a product's record must stay at the same place
                // in memory from QueueInstall until it is popped here.
                for (const auto& [key, info] : mProducts)
                    if (&info.mInstaller == candidate)
                        return true;
                return false;
            });
        if (record == nullptr)
            return;
        auto it = mProducts.begin();
        while (it != mProducts.end() && &it->second.mInstaller != record)
            ++it;
        if (it == mProducts.end())
        {
            UpdateManagerLogger().LogError(kUpdateManagerCategory, " Could not find product information for ",
                                           record->GetInstallerFile().string(), " to process completed installer");
            return;
        }
        // Read before the rescan, which refreshes this same record and may replace the state the
        // install thread left.
        const int finished = record->GetState();
        const ProductDescription& d = it->second.mDescription;
        UpdateManagerLogger().LogInfo(kUpdateManagerCategory, "Installation of ", d.mName,
                                      record->GetInstallerFile().string(), " complete with status ",
                                      StateToString(finished));
        // Built from the description, where ProcessProductInfo has stored the parts of the map
        // key. It is a copy, as the rescan may overwrite the description that `d` refers to.
        const ProductKey key(d.mSku, d.mType);
        Queue(events, ProductChangedEvent{key});
        RescanProductLocked(lock, key, events);
        // Looked up again because the rescan may have released the lock for its request.
        const auto after = mProducts.find(key);
        if (after == mProducts.end())
        {
            UpdateManagerLogger().LogError(kUpdateManagerCategory, "Product '", key.first,
                                           "' disapeared after install.");
            Queue(events, InstallFinishedEvent{key, false});
        }
        else
        {
            // The installer's own word is not enough: the rescan must also find the product up to
            // date. If the installer reports "install complete" but the product comes back as
            // "update needed", say because the old version is still found, the install counts as
            // failed.
            const bool success =
                finished == kStateInstallComplete && after->second.mInstaller.GetState() == kStateUpToDate;
            Queue(events, InstallFinishedEvent{key, success});
            UpdateManagerLogger().LogNotice(kUpdateManagerCategory, "Install of product '", key.second, "/", key.first,
                                            "' ", success ? "succeeded" : "failed or was cancelled");
        }
    }
    // The handlers see the change event first, then those of the rescan, then the end of the
    // install, so the product's data is already renewed when the result arrives.
    Deliver(events);
}
} // namespace Velmora::UpdateManager
