#pragma once

#include "updatemanager/DownloaderBackgrounder.h"
#include "updatemanager/EventSource.h"
#include "updatemanager/Installer.h"
#include "updatemanager/ProductDescription.h"
#include "updatemanager/VersionFinder.h"

#include <boost/filesystem/path.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::UpdateManager
{
// SKU, then resource type.
using ProductKey = std::pair<std::string, std::string>;

// One followed product. A copy copies the description and the installer record and shares the
// downloader.
struct ProductInfo
{
    ProductDescription mDescription;
    Installer mInstaller;
    std::shared_ptr<DownloaderBackgrounder> mDownloader;
    // How the last request for the description ended; none when nothing was asked (the manager
    // offline, or an earlier product of the same refresh found the service unreachable).
    std::optional<ResourcesOutcome> mLastRequest;
};

struct ProductListChangedEvent
{
};

struct ProductChangedEvent
{
    ProductKey key;
};

struct DownloadProgressEvent
{
    ProductKey key;
    double progress = 0.0;
    bool done = false;
};

struct InstallFinishedEvent
{
    ProductKey key;
    bool success = false;
};

// The name of an update state; "<error state unknown>" for any other number.
std::string StateToString(int state);

// Follows a set of products: their latest published descriptions, installed versions, update
// states, downloads and installer runs. Every public operation may be called from any thread:
// one lock guards the products, it is let go while the service is asked, and events are
// delivered after it is let go, still within the operation that sends them.
class UpdateManager : public Velmora::EventSource<ProductListChangedEvent>,
                      public Velmora::EventSource<ProductChangedEvent>,
                      public Velmora::EventSource<DownloadProgressEvent>,
                      public Velmora::EventSource<InstallFinishedEvent>
{
public:
    using Products = std::map<ProductKey, ProductInfo>;

    UpdateManager(const std::string& scannerDefinitionPath, const std::string& server, const std::string& platform);
    virtual ~UpdateManager();

    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    void AddProduct(const ProductKey& key, const std::string& installedVersion);
    void AddProduct(const std::string& sku, const std::string& type, const std::string& installedVersion);

    // A copy of the product's record; std::out_of_range ("invalid map<K, T> key") when absent.
    ProductInfo GetProductInfo(const ProductKey& key) const;
    ProductInfo GetProductInfo(const std::string& sku, const std::string& type) const;
    // A copy of every record.
    Products GetProducts() const;

    void SetConnected(bool connected);
    // The service requests made from now on end early, or are not made, once `cancel` is
    // cancelled (the program quitting).
    void SetRequestCancel(std::shared_ptr<const RequestCancel> cancel);
    bool SetDownloadDirectory(const std::string& folder);
    std::string GetDownloadDirectory() const;

    void RescanProduct(const ProductKey& key);
    void RescanProduct(const std::string& sku, const std::string& type);
    void RescanAll();

    bool LaunchDownload(const ProductKey& key, bool force);
    bool LaunchDownload(const std::string& sku, const std::string& type, bool force);
    void LaunchAllDownloads();
    bool StopDownload(const ProductKey& key, bool wait);
    bool StopDownload(const std::string& sku, const std::string& type, bool wait);
    bool CancelDownload(const ProductKey& key);
    bool CancelDownload(const std::string& sku, const std::string& type);
    bool IsDownloading(const ProductKey& key) const;
    bool IsDownloading(const std::string& sku, const std::string& type) const;
    bool LaunchInstaller(const ProductKey& key, bool silent);
    bool LaunchInstaller(const std::string& sku, const std::string& type, bool silent);
    void OnInstallFinished();
    void Update();

    // The owner's own check of a product's completed download, before it takes its name (a
    // device's firmware check): given the downloaded file, beside the name, true to let it take
    // the name. A download it refuses is removed, whatever holds the name stays as it was, and the
    // state becomes "download error". Called within Update under the manager's lock: it must not
    // call the manager. None (an empty function) lets every checked download through.
    using DownloadCheck = std::function<bool(const boost::filesystem::path& download)>;
    void SetDownloadCheck(const ProductKey& key, DownloadCheck check);

    // The installer file for a download URL: the URL's file name under the download folder, or
    // an empty path when there is no download folder.
    boost::filesystem::path GetLocalInstallerPath(const std::string& url) const;

private:
    using Lock = std::unique_lock<std::mutex>;
    using Entries = std::map<ProductKey, std::string>;
    // Events of one operation, delivered once its lock is let go.
    using Pending = std::vector<std::function<void()>>;

    void ProcessProductInfo(Lock& lock, const Entries& entries);
    void RefreshProducts(Products::iterator begin, Products::iterator end, Pending& events);
    void RefreshOne(const ProductKey& key, Pending& events);
    void RescanProductLocked(Lock& lock, const ProductKey& key, Pending& events);
    bool LaunchDownloadLocked(const ProductKey& key, bool force);
    bool StopDownloadLocked(const ProductKey& key, bool wait);
    bool CancelDownloadLocked(const ProductKey& key);
    void ApplyPlatformRule(ProductInfo& info);
    void DumpProducts();
    static void Deliver(Pending& events);

    template <typename T> void Queue(Pending& events, T event)
    {
        events.push_back([this, event] { Velmora::EventSource<T>::Notify(event); });
    }

    VersionScanner mScanner;
    std::string mServer;
    Products mProducts;
    bool mConnected = true;
    std::shared_ptr<const RequestCancel> mCancel;
    std::string mPlatform;
    std::string mDownloadDir;
    std::map<ProductKey, DownloadCheck> mDownloadChecks;
    mutable std::mutex mMutex;
};
} // namespace Velmora::UpdateManager
