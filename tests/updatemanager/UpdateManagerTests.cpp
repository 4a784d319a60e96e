#include "platform/FileVersion.h"
#include "platform/SystemVersion.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/FileFunctions.h"
#include "updatemanager/UpdateManager.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

using namespace Velmora::UpdateManager;
using nrv::test::DataRoot;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;
using nrv::test::PatternBody;
using nrv::test::Md5Hex;
using nrv::test::Publish;
using nrv::test::PublishedResource;
namespace fs = boost::filesystem;

namespace
{
fs::path UpdateRoot()
{
    return fs::path(DataRoot().getFullPathName().toStdString());
}

std::string Contents(const fs::path& path)
{
    std::ifstream stream(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void WriteFileBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
}

// Serves `body` at /files/<name> and publishes it as the latest resource of the SKU.
PublishedResource Serve(LocalHttpServer& server, const std::string& sku, const std::string& version,
                        const std::string& name, const std::string& body, HttpRoute route = {})
{
    route.body = body;
    server.SetRoute("/files/" + name, route);
    PublishedResource resource{
        sku, "firmware", "nrv", version, server.Url("/files/" + name), Md5Hex(body), std::to_string(body.size())};
    Publish(server, resource);
    return resource;
}

// Calls Update every 10 ms while the product is downloading, as the main controller does.
int DriveDownload(UpdateManager& manager, const ProductKey& key)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager.GetProductInfo(key).mInstaller.GetState() == kStateDownloadInProgress &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        manager.Update();
    }
    return manager.GetProductInfo(key).mInstaller.GetState();
}

int StateOf(const UpdateManager& manager, const ProductKey& key)
{
    return manager.GetProductInfo(key).mInstaller.GetState();
}

// Counts what the manager reports.
struct Recorder : Velmora::EventSource<ProductListChangedEvent>::IListener,
                  Velmora::EventSource<ProductChangedEvent>::IListener,
                  Velmora::EventSource<DownloadProgressEvent>::IListener,
                  Velmora::EventSource<InstallFinishedEvent>::IListener
{
    explicit Recorder(UpdateManager& manager)
    {
        manager.Velmora::EventSource<ProductListChangedEvent>::Subscribe(this);
        manager.Velmora::EventSource<ProductChangedEvent>::Subscribe(this);
        manager.Velmora::EventSource<DownloadProgressEvent>::Subscribe(this);
        manager.Velmora::EventSource<InstallFinishedEvent>::Subscribe(this);
    }
    void OnEvent(const ProductListChangedEvent&) override { ++listChanged; }
    void OnEvent(const ProductChangedEvent&) override { ++changed; }
    void OnEvent(const DownloadProgressEvent& event) override
    {
        if (event.done)
        {
            ++done;
            lastProgress = event.progress;
        }
    }
    void OnEvent(const InstallFinishedEvent& event) override
    {
        ++installFinished;
        installSucceeded = event.success;
    }
    void Reset() { listChanged = changed = done = installFinished = 0; }

    // Events come on whichever thread drives the manager, some tests drive it from two.
    std::atomic<int> listChanged{0};
    std::atomic<int> changed{0};
    std::atomic<int> done{0};
    std::atomic<double> lastProgress{0};
    std::atomic<int> installFinished{0};
    std::atomic<bool> installSucceeded{false};
};

struct RunningSystemScope
{
    explicit RunningSystemScope(nrv::platform::SystemVersion version)
    {
        nrv::platform::SetRunningSystemVersion(version);
    }
    ~RunningSystemScope() { nrv::platform::SetRunningSystemVersion(std::nullopt); }
};

std::size_t RequestsFor(const LocalHttpServer& server, const std::string& target)
{
    std::size_t count = 0;
    for (const auto& request : server.Requests())
        count += request.target == target ? 1 : 0;
    return count;
}
} // namespace

TEST(UpdateManager, StateNames)
{
    const std::pair<int, const char*> cases[] = {
        {0, "unknown"},
        {1, "up-to-date"},
        {2, "update needed"},
        {3, "download in progress"},
        {4, "download paused"},
        {5, "download error"},
        {6, "installer available"},
        {7, "installer start"},
        {8, "install in progress"},
        {9, "install complete"},
        {10, "latest update doesn't support this OS"},
        {11, "error"},
        {12, "<error state unknown>"},
        {-1, "<error state unknown>"},
    };
    for (const auto& [state, name] : cases)
        EXPECT_EQ(StateToString(state), name) << state;
}

TEST(UpdateManager, FirmwareFromDescriptionToVerifiedInstaller)
{
    LocalHttpServer server;
    const std::string firmware = PatternBody(300000);
    Serve(server, "NRV-1", "2.0", "nrv1-2.0.syx", firmware);
    UpdateManager manager("", server.HostAndPort(), "nrv");
    Recorder events(manager);
    LogCapture log("update_manager info\n");
    const ProductKey key("NRV-1", "firmware");

    manager.AddProduct(key, "1.0");
    ProductInfo info = manager.GetProductInfo(key);
    EXPECT_EQ(info.mInstaller.GetState(), kStateUpdateNeeded);
    EXPECT_EQ(info.mDescription.mLatestVersion, "2.0");
    EXPECT_EQ(info.mDescription.mLocalVersion, "1.0");
    EXPECT_EQ(info.mInstaller.GetInstallerFile(), UpdateRoot() / "Downloads" / "nrv1-2.0.syx");
    EXPECT_EQ(events.changed, 1);
    EXPECT_EQ(events.listChanged, 1);

    EXPECT_TRUE(manager.LaunchDownload(key, true));
    EXPECT_EQ(StateOf(manager, key), kStateDownloadInProgress);
    EXPECT_EQ(DriveDownload(manager, key), kStateInstallerAvailable);
    info = manager.GetProductInfo(key);
    EXPECT_EQ(Contents(info.mInstaller.GetInstallerFile()), firmware);
    EXPECT_TRUE(fs::exists(info.mInstaller.GetConfirmFile()));
    EXPECT_TRUE(info.mInstaller.IsVerifiedForUse());
    EXPECT_EQ(events.done, 1);
    EXPECT_EQ(events.lastProgress, 100.0);
    EXPECT_TRUE(log.Contains("State for product NRV-1 (firmware) switch from download in progress to installer "
                             "available"));

    // A later step re-checks the file and keeps it; a plain launch is refused.
    manager.Update();
    EXPECT_EQ(StateOf(manager, key), kStateInstallerAvailable);
    EXPECT_FALSE(manager.LaunchDownload(key, false));
    EXPECT_TRUE(log.Contains(" Attempt to launch download for Product (firmware/NRV-1) but status is installer "
                             "available"));

    // Adding it again refetches and re-evaluates without a product event.
    events.Reset();
    manager.AddProduct(key, "1.0");
    EXPECT_EQ(events.changed, 0);
    EXPECT_EQ(events.listChanged, 1);
    EXPECT_EQ(StateOf(manager, key), kStateInstallerAvailable);

    // The installed version reaching the published one makes it up to date; a forced download
    // still replaces the installer.
    manager.AddProduct(key, "2.0");
    EXPECT_EQ(StateOf(manager, key), kStateUpToDate);
    EXPECT_TRUE(manager.LaunchDownload(key, true));
    EXPECT_FALSE(fs::exists(info.mInstaller.GetConfirmFile()));
    EXPECT_EQ(DriveDownload(manager, key), kStateInstallerAvailable);
}

TEST(UpdateManager, PermalinkChangedDuringTheDownloadLeadsToARescan)
{
    LocalHttpServer server;
    HttpRoute slow;
    slow.pauseAfter = 1000;
    slow.pauseMs = 600;
    Serve(server, "NRV-2", "2.0", "v2.bin", PatternBody(100000), slow);
    UpdateManager manager("", server.HostAndPort(), "nrv");
    Recorder events(manager);
    LogCapture log("update_manager info\n");
    const ProductKey key("NRV-2", "firmware");
    const std::string descriptionPath = "/api/resources/firmware/NRV-2/nrv/latest";

    manager.AddProduct(key, "1.0");
    ASSERT_TRUE(manager.LaunchDownload(key, false));
    // A newer installer is published while the download runs; the running record keeps its file.
    Serve(server, "NRV-2", "3.0", "v3.bin", PatternBody(5000));
    manager.AddProduct(key, "1.0");
    EXPECT_EQ(StateOf(manager, key), kStateDownloadInProgress);
    EXPECT_EQ(manager.GetProductInfo(key).mInstaller.GetInstallerFile().filename(), "v2.bin");

    EXPECT_EQ(DriveDownload(manager, key), kStateUpdateNeeded);
    EXPECT_EQ(events.done, 1);
    EXPECT_EQ(RequestsFor(server, descriptionPath), 3u);
    EXPECT_EQ(manager.GetProductInfo(key).mInstaller.GetInstallerFile(), UpdateRoot() / "Downloads" / "v3.bin");
    EXPECT_TRUE(fs::exists(UpdateRoot() / "Downloads" / "v2.bin"));
    EXPECT_TRUE(log.Contains("switch from download in progress to update needed"));

    EXPECT_TRUE(manager.LaunchDownload(key, false));
    EXPECT_EQ(DriveDownload(manager, key), kStateInstallerAvailable);
}

TEST(UpdateManager, UnreachableServiceAndUnusableDownloadFolders)
{
    const ProductKey key("NRV-3", "firmware");
    {
        LocalHttpServer server;
        const std::string service = server.HostAndPort();
        server.Stop();
        UpdateManager manager("", service, "nrv");
        Recorder events(manager);
        LogCapture log;
        manager.AddProduct(key, "1.0");
        EXPECT_EQ(StateOf(manager, key), kStateUnknown);
        EXPECT_EQ(events.changed, 1);
        EXPECT_EQ(events.listChanged, 1);
        EXPECT_TRUE(log.Contains(" Could not get product information for NRV-3: no answer from the update service ("));
        EXPECT_FALSE(manager.LaunchDownload(key, false));
        EXPECT_TRUE(log.Contains("but status is unknown"));
    }
    {
        // No service configured, or the manager told it is offline: nothing is asked.
        LocalHttpServer server;
        Serve(server, "NRV-3", "2.0", "nrv3.bin", PatternBody(1000));
        UpdateManager offline("", server.HostAndPort(), "nrv");
        offline.SetConnected(false);
        offline.AddProduct(key, "1.0");
        UpdateManager unconfigured("", "", "nrv");
        unconfigured.AddProduct(key, "1.0");
        EXPECT_EQ(StateOf(offline, key), kStateUnknown);
        EXPECT_EQ(StateOf(unconfigured, key), kStateUnknown);
        EXPECT_TRUE(server.Requests().empty());
    }

    LocalHttpServer server;
    Serve(server, "NRV-3", "2.0", "nrv3.bin", PatternBody(1000));
    const struct
    {
        const char* name;
        std::string folder;
        const char* logged;
    } cases[] = {
        {"folder whose parent is missing", (UpdateRoot() / "no" / "such").string(), "Can't create download dir '"},
        {"a file in place of the folder", (UpdateRoot() / "plain-file").string(), "Can't create download dir '"},
        {"no folder at all", "", "No download folder for NRV-3"},
    };
    WriteFileBytes(UpdateRoot() / "plain-file", "x");
    for (const auto& c : cases)
    {
        UpdateManager manager("", server.HostAndPort(), "nrv");
        LogCapture log;
        ASSERT_TRUE(manager.SetDownloadDirectory(c.folder)) << c.name;
        manager.AddProduct(key, "1.0");
        EXPECT_EQ(StateOf(manager, key), kStateUpdateNeeded) << c.name;
        EXPECT_FALSE(manager.LaunchDownload(key, true)) << c.name;
        EXPECT_EQ(StateOf(manager, key), kStateDownloadError) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << "\n" << log.All();
    }
    EXPECT_EQ(RequestsFor(server, "/files/nrv3.bin"), 0u);
    EXPECT_FALSE(fs::exists(fs::current_path() / "nrv3.bin"));
}

TEST(UpdateManager, InstallerPathsStayInsideTheDownloadFolder)
{
    UpdateManager manager("", "", "nrv");
    const fs::path downloads = UpdateRoot() / "Downloads";
    EXPECT_EQ(manager.GetDownloadDirectory(), downloads.string());
    const std::pair<const char*, const char*> named[] = {
        {"https://x/fw/nrv1.syx", "nrv1.syx"},
        {"https://x/fw/a%20b.syx?x=1", "a b.syx"},
        {"nrv1.syx", "nrv1.syx"},
    };
    for (const auto& [url, name] : named)
        EXPECT_EQ(manager.GetLocalInstallerPath(url), downloads / name) << url;
    for (const char* url : {"https://x/fw/", "https://x/fw/..", "https://x/fw/%2e%2e", "https://x/fw/a%2Fb", ""})
    {
        const fs::path path = manager.GetLocalInstallerPath(url);
        EXPECT_EQ(path.parent_path(), downloads) << url;
        EXPECT_NE(path.filename().string(), "..") << url;
        EXPECT_NE(path.filename().string(), ".") << url;
    }
    ASSERT_TRUE(manager.SetDownloadDirectory(""));
    EXPECT_TRUE(manager.GetLocalInstallerPath("https://x/fw/nrv1.syx").empty());
}

TEST(UpdateManager, StatesFromDescriptionsAndFiles)
{
    RunningSystemScope system({10, 0, 0});
    LocalHttpServer server;
    const std::string body = PatternBody(4000);
    const fs::path downloads = UpdateRoot() / "Downloads";
    const struct
    {
        const char* sku;
        const char* local;
        const char* latest;
        const char* minimumSystem;
        // 0 none, 1 half (beside the name, as a stopped download leaves it), 2 whole with its confirm
        // file, 3 whole with a wrong confirm file
        int filePart;
        int state;
    } cases[] = {
        {"UP", "2.0", "2.0", "", 0, kStateUpToDate},
        {"NEWER-LOCAL", "2.1", "2.0", "", 0, kStateUpToDate},
        {"ZERO", "1.0", "0", "", 0, kStateUnknown},
        {"NEEDED", "1.0", "2.0", "", 0, kStateUpdateNeeded},
        {"HALF", "1.0", "2.0", "", 1, kStateDownloadPaused},
        {"HALF-KEPT", "1.0", "2.0", "", 1, kStateDownloadPaused},
        {"WHOLE", "1.0", "2.0", "", 2, kStateInstallerAvailable},
        // a file at the name that its record no longer speaks for is not the program's to resume
        {"WRONG-CONFIRM", "1.0", "2.0", "", 3, kStateUpdateNeeded},
        {"OS", "1.0", "2.0", "11.0", 0, kStateUnsupportedOs},
        {"OS-BUT-UP", "2.0", "2.0", "11.0", 0, kStateUpToDate},
    };
    UpdateManager manager("", server.HostAndPort(), "nrv");
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.sku) + ".bin";
        server.SetRoute("/files/" + name, {200, body});
        PublishedResource resource{c.sku,
                                   "firmware",
                                   "nrv",
                                   c.latest,
                                   server.Url("/files/" + name),
                                   Md5Hex(body),
                                   std::to_string(body.size())};
        resource.platformMinVersion = c.minimumSystem;
        Publish(server, resource);
        if (c.filePart == 1)
            WriteFileBytes(downloads / (name + ".part"), body.substr(0, 1000));
        if (c.filePart >= 2)
            WriteFileBytes(downloads / name, body);
        if (c.filePart >= 2)
            WriteFileBytes(downloads / (name + ".confirm"), R"({"size": ")" + std::to_string(body.size()) +
                                                            R"(", "checksum": ")" +
                                                            (c.filePart == 2 ? Md5Hex(body) : Md5Hex("other")) + "\"}");
        manager.AddProduct(c.sku, "firmware", c.local);
        EXPECT_EQ(StateOf(manager, {c.sku, "firmware"}), c.state) << c.sku;
    }
    EXPECT_EQ(manager.GetProductInfo("HALF", "firmware").mInstaller.GetDownloadedSize(), 1000u);

    LogCapture log("update_manager info\n");
    // A paused download whose file vanished needs the update again.
    fs::remove(downloads / "HALF.bin.part");
    manager.Update();
    EXPECT_EQ(StateOf(manager, {"HALF", "firmware"}), kStateUpdateNeeded);
    EXPECT_TRUE(log.Contains("State for product HALF (firmware) switch from download paused to update needed"));

    // A resumed download ends with the whole verified file.
    WriteFileBytes(downloads / "HALF.bin.part", body.substr(0, 1500));
    manager.RescanProduct("HALF", "firmware");
    EXPECT_EQ(StateOf(manager, {"HALF", "firmware"}), kStateDownloadPaused);
    ASSERT_TRUE(manager.LaunchDownload("HALF", "firmware", false));
    EXPECT_EQ(DriveDownload(manager, {"HALF", "firmware"}), kStateInstallerAvailable);
    EXPECT_EQ(Contents(downloads / "HALF.bin"), body);
    EXPECT_FALSE(fs::exists(downloads / "HALF.bin.part"));

    // Unsupported stays as it is in a step.
    manager.Update();
    EXPECT_EQ(StateOf(manager, {"OS", "firmware"}), kStateUnsupportedOs);

    // An installer is requested only when one is available.
    EXPECT_FALSE(manager.LaunchInstaller("NEEDED", "firmware", false));
    EXPECT_TRUE(log.Contains("Attempt to launch installer for Product (NEEDED) but installer is not available."));

    // Stopping a product that does not download is harmless.
    EXPECT_TRUE(manager.StopDownload("UP", "firmware", true));
    EXPECT_TRUE(log.Contains("Stop download for Product (UP)"));
    EXPECT_FALSE(manager.IsDownloading("UP", "firmware"));

    // The download folder does not change under a running download.
    EXPECT_TRUE(manager.SetDownloadDirectory(downloads.string()));
    ASSERT_TRUE(manager.LaunchDownload("NEEDED", "firmware", false));
    EXPECT_FALSE(manager.SetDownloadDirectory((UpdateRoot() / "elsewhere").string()));
    EXPECT_EQ(DriveDownload(manager, {"NEEDED", "firmware"}), kStateInstallerAvailable);
    fs::create_directories(UpdateRoot() / "elsewhere");
    EXPECT_TRUE(manager.SetDownloadDirectory((UpdateRoot() / "elsewhere").string()));
    EXPECT_EQ(StateOf(manager, {"NEEDED", "firmware"}), kStateUpdateNeeded);
    EXPECT_EQ(manager.GetProductInfo("NEEDED", "firmware").mInstaller.GetInstallerFile(),
              UpdateRoot() / "elsewhere" / "NEEDED.bin");
    // A paused record keeps its partial file.
    EXPECT_EQ(manager.GetProductInfo("HALF-KEPT", "firmware").mInstaller.GetInstallerFile(),
              downloads / "HALF-KEPT.bin");
}

TEST(UpdateManager, FailedStoppedAndUnconfirmableDownloads)
{
    LocalHttpServer server;
    const std::string body = PatternBody(200000);
    UpdateManager manager("", server.HostAndPort(), "nrv");
    LogCapture log("update_manager info\n");
    const fs::path downloads = UpdateRoot() / "Downloads";

    // A failing transfer ends in "download error"; a plain launch starts again from nothing.
    PublishedResource failing{
        "FAIL", "firmware", "nrv", "2.0", server.Url("/files/fail.bin"), Md5Hex(body), std::to_string(body.size())};
    Publish(server, failing);
    server.SetRoute("/files/fail.bin", {404, "gone"});
    manager.AddProduct("FAIL", "firmware", "1.0");
    ASSERT_TRUE(manager.LaunchDownload("FAIL", "firmware", false));
    EXPECT_EQ(DriveDownload(manager, {"FAIL", "firmware"}), kStateDownloadError);
    server.SetRoute("/files/fail.bin", {200, body});
    ASSERT_TRUE(manager.LaunchDownload("FAIL", "firmware", false));
    EXPECT_EQ(DriveDownload(manager, {"FAIL", "firmware"}), kStateInstallerAvailable);

    // A stopped transfer is paused and resumes.
    HttpRoute slow;
    slow.pauseAfter = 50000;
    slow.pauseMs = 800;
    Serve(server, "STOP", "2.0", "stop.bin", body, slow);
    manager.AddProduct("STOP", "firmware", "1.0");
    ASSERT_TRUE(manager.LaunchDownload("STOP", "firmware", false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!manager.IsDownloading("STOP", "firmware") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(manager.StopDownload("STOP", "firmware", true));
    EXPECT_EQ(DriveDownload(manager, {"STOP", "firmware"}), kStateDownloadPaused);
    ASSERT_TRUE(manager.LaunchDownload("STOP", "firmware", false));
    EXPECT_EQ(DriveDownload(manager, {"STOP", "firmware"}), kStateInstallerAvailable);
    EXPECT_EQ(Contents(downloads / "stop.bin"), body);

    // A confirm file that cannot be written fails the download instead of leaving it running.
    Serve(server, "NOCONFIRM", "2.0", "noconfirm.bin", body);
    manager.AddProduct("NOCONFIRM", "firmware", "1.0");
    ASSERT_TRUE(manager.LaunchDownload("NOCONFIRM", "firmware", false));
    fs::create_directories(downloads / "noconfirm.bin.confirm" / "blocked");
    EXPECT_EQ(DriveDownload(manager, {"NOCONFIRM", "firmware"}), kStateDownloadError);
    EXPECT_TRUE(log.Contains("Could not write the confirm file of "));
    EXPECT_TRUE(log.Contains("switch from download in progress to download error"));

    // Cancelling deletes the partial file and the program's own download, never a file of the
    // user's at the name; a file it cannot delete is reported.
    WriteFileBytes(downloads / "stop.bin.part", "partial");
    EXPECT_TRUE(manager.CancelDownload("STOP", "firmware"));
    EXPECT_FALSE(fs::exists(downloads / "stop.bin.part"));
    EXPECT_FALSE(fs::exists(downloads / "stop.bin"));
    EXPECT_FALSE(fs::exists(downloads / "stop.bin.confirm"));
    WriteFileBytes(downloads / "stop.bin", "the user's own");
    EXPECT_TRUE(manager.CancelDownload("STOP", "firmware"));
    EXPECT_EQ(Contents(downloads / "stop.bin"), "the user's own");
    EXPECT_EQ(StateOf(manager, {"STOP", "firmware"}), kStateUpdateNeeded);
    EXPECT_FALSE(manager.CancelDownload("NOCONFIRM", "firmware"));
}

// A download that had completed, not yet taken in by Update, when it was cancelled: Update takes
// nothing of it afterwards, so no record of its removed part is written beside the name, and the
// user's file there stays as it was.
TEST(UpdateManager, ACancelledDownloadThatHadCompletedIsNotTakenInLater)
{
    LocalHttpServer server;
    const std::string body = PatternBody(5000);
    UpdateManager manager("", server.HostAndPort(), "nrv");
    const fs::path downloads = UpdateRoot() / "Downloads";
    Serve(server, "DONE", "2.0", "done.bin", body);
    manager.AddProduct("DONE", "firmware", "1.0");
    WriteFileBytes(downloads / "done.bin", "the user's own");
    ASSERT_TRUE(manager.LaunchDownload("DONE", "firmware", true));
    const std::shared_ptr<DownloaderBackgrounder> downloader = manager.GetProductInfo("DONE", "firmware").mDownloader;
    ASSERT_NE(downloader, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (downloader->GetState() != Complete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(downloader->GetState(), Complete);
    EXPECT_TRUE(manager.CancelDownload("DONE", "firmware"));
    manager.Update();
    EXPECT_EQ(Contents(downloads / "done.bin"), "the user's own");
    EXPECT_FALSE(fs::exists(downloads / "done.bin.confirm"));
    EXPECT_FALSE(fs::exists(downloads / "done.bin.part"));
    EXPECT_EQ(StateOf(manager, {"DONE", "firmware"}), kStateUpdateNeeded);
}

namespace
{
// The local service, a manager asking it, the body it serves and the folder downloads go to.
struct ServedDownloads
{
    LocalHttpServer server;
    const std::string body = PatternBody(5000);
    UpdateManager manager{"", server.HostAndPort(), "nrv"};
    const fs::path downloads = UpdateRoot() / "Downloads";
};
} // namespace

TEST(UpdateManager, ADownloadOfTheWrongSizeOrRefusedLeavesNoFile)
{
    ServedDownloads served;
    auto& [server, body, manager, downloads] = served;
    const struct
    {
        const char* sku;
        HttpRoute route;
        std::string checksum;
        int state;
    } cases[] = {
        {"SHORT", {200, body.substr(0, 3000)}, "", kStateDownloadError},
        {"LONG", {200, body + "extra"}, "", kStateDownloadError},
        {"SHORT-CHUNKED", {200, body.substr(0, 3000), {}, true, true}, "", kStateDownloadError},
        {"MISSING", {404, "gone"}, Md5Hex(body), kStateDownloadError},
        {"WHOLE", {200, body}, "", kStateInstallerAvailable},
    };
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.sku) + ".bin";
        server.SetRoute("/files/" + name, c.route);
        Publish(server, {c.sku, "firmware", "nrv", "2.0", server.Url("/files/" + name), c.checksum,
                         std::to_string(body.size())});
        manager.AddProduct(c.sku, "firmware", "1.0");
        ASSERT_TRUE(manager.LaunchDownload(c.sku, "firmware", false)) << c.sku;
        EXPECT_EQ(DriveDownload(manager, {c.sku, "firmware"}), c.state) << c.sku;
        const bool kept = c.state == kStateInstallerAvailable;
        EXPECT_EQ(fs::exists(downloads / name), kept) << c.sku;
        EXPECT_EQ(fs::exists(downloads / (name + ".confirm")), kept) << c.sku;
        EXPECT_FALSE(fs::exists(downloads / (name + ".part"))) << c.sku;
    }
}

// A download that no published checksum could check never takes the place of a file the program
// did not write: what came is removed, the user's file stays, and the log says what became of each.
// One that passed its check replaces it, and its cancel removes it, each said.
TEST(UpdateManager, AnUncheckedDownloadNeverTakesTheUsersFilesPlace)
{
    ServedDownloads served;
    auto& [server, body, manager, downloads] = served;
    const struct
    {
        const char* sku;
        std::string checksum;
        bool emptyKey; // published as "checksum": ""
        bool sized;
        int state;
    } cases[] = {
        {"EMPTY-SIZED", "", true, true, kStateDownloadError},
        {"EMPTY-UNSIZED", "", true, false, kStateDownloadError},
        {"NONE", "", false, true, kStateDownloadError},
        {"CHECKED", Md5Hex(body), false, true, kStateInstallerAvailable},
    };
    for (const auto& c : cases)
    {
        LogCapture log("update_manager info\n");
        const std::string name = std::string(c.sku) + ".syx";
        server.SetRoute("/files/" + name, {200, body});
        PublishedResource resource{c.sku, "firmware", "nrv", "2.0", server.Url("/files/" + name), c.checksum,
                                   c.sized ? std::to_string(body.size()) : ""};
        resource.emptyChecksumKey = c.emptyKey;
        Publish(server, resource);
        WriteFileBytes(downloads / name, "the user's own");
        manager.AddProduct(c.sku, "firmware", "1.0");
        ASSERT_TRUE(manager.LaunchDownload(c.sku, "firmware", true)) << c.sku;
        EXPECT_EQ(DriveDownload(manager, {c.sku, "firmware"}), c.state) << c.sku;
        EXPECT_FALSE(fs::exists(downloads / (name + ".part"))) << c.sku;
        const std::string file = (downloads / name).string();
        if (c.state == kStateDownloadError)
        {
            // Compared by digest: a body in a failure message says nothing.
            EXPECT_EQ(Md5Hex(Contents(downloads / name)), Md5Hex("the user's own")) << c.sku;
            EXPECT_FALSE(fs::exists(downloads / (name + ".confirm"))) << c.sku;
            EXPECT_TRUE(log.Contains("The download for " + file +
                                     " could not be checked (no checksum was published for it): removed " + file +
                                     ".part; " + file + ", which it did not write, is left as it was"))
                << log.All();
            continue;
        }
        EXPECT_EQ(Md5Hex(Contents(downloads / name)), Md5Hex(body)) << c.sku;
        EXPECT_TRUE(log.Contains("Replaced " + file + " with the download")) << log.All();
        EXPECT_TRUE(manager.CancelDownload(c.sku, "firmware"));
        EXPECT_FALSE(fs::exists(downloads / name));
        EXPECT_TRUE(log.Contains("Removed the download " + file)) << log.All();
    }
}

// The owner's check of a completed download (a device's firmware check) comes before the download
// takes its name: given the downloaded file beside the name, it refuses or lets it through. A
// refused download is removed, whatever holds the name (the user's file, or nothing) stays as it
// was, and the log says so; one it lets through takes the name. Without a check (or once it is
// taken away) every checked download takes its name.
TEST(UpdateManager, ADownloadItsOwnersCheckRefusesNeverTakesItsName)
{
    ServedDownloads served;
    auto& [server, body, manager, downloads] = served;
    const struct
    {
        const char* sku;
        bool usersFile;
        std::optional<bool> verdict; // none: no check
    } cases[] = {
        {"REFUSED-OVER-USERS", true, false}, {"REFUSED-ALONE", false, false}, {"TAKEN-OVER-USERS", true, true},
        {"TAKEN-ALONE", false, true},        {"UNCHECKED", true, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sku);
        LogCapture log("update_manager info\n");
        const std::string name = std::string(c.sku) + ".syx";
        Serve(server, c.sku, "2.0", name, body);
        if (c.usersFile)
            WriteFileBytes(downloads / name, "the user's own");
        const ProductKey key{c.sku, "firmware"};
        manager.AddProduct(key, "1.0");
        std::vector<std::string> checked;
        if (c.verdict)
            manager.SetDownloadCheck(key,
                                     [&checked, &c](const fs::path& download)
                                     {
                                         checked.push_back(download.string() + ": " + Md5Hex(Contents(download)));
                                         return *c.verdict;
                                     });
        ASSERT_TRUE(manager.LaunchDownload(key, true));
        const bool taken = c.verdict.value_or(true);
        EXPECT_EQ(DriveDownload(manager, key), taken ? kStateInstallerAvailable : kStateDownloadError);
        manager.SetDownloadCheck(key, nullptr);
        const std::string file = (downloads / name).string();
        EXPECT_EQ(checked, c.verdict ? std::vector<std::string>{file + ".part: " + Md5Hex(body)}
                                     : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(downloads / (name + ".part")));
        EXPECT_EQ(fs::exists(downloads / (name + ".confirm")), taken);
        if (taken)
        {
            EXPECT_EQ(Md5Hex(Contents(downloads / name)), Md5Hex(body));
            continue;
        }
        EXPECT_EQ(fs::exists(downloads / name), c.usersFile);
        if (c.usersFile)
        {
            EXPECT_EQ(Contents(downloads / name), "the user's own");
        }
        EXPECT_TRUE(log.Contains("The download for " + file + " failed its owner's check: removed " + file + ".part" +
                                 (c.usersFile ? "; " + file + " is left as it was" : std::string())))
            << log.All();
        EXPECT_FALSE(log.Contains("Replaced " + file)) << log.All();
    }
}

TEST(UpdateManager, AbsentProducts)
{
    UpdateManager manager("", "", "nrv");
    LogCapture log;
    const ProductKey key("NONE", "firmware");
    try
    {
        manager.GetProductInfo(key);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
    EXPECT_FALSE(manager.LaunchDownload(key, true));
    EXPECT_FALSE(manager.StopDownload(key, false));
    EXPECT_FALSE(manager.CancelDownload(key));
    EXPECT_FALSE(manager.LaunchInstaller(key, false));
    EXPECT_FALSE(manager.IsDownloading(key));
    EXPECT_TRUE(log.Contains("Could not find product info for NONE while launching download"));
    EXPECT_TRUE(log.Contains("Could not find product info for NONE while stopping download"));
    EXPECT_TRUE(log.Contains("Could not find product info for NONE while launching install"));
    manager.RescanProduct(key);
    EXPECT_TRUE(manager.GetProducts().empty());
}

TEST(UpdateManager, InstallRunAndItsReport)
{
    LocalHttpServer server;
    // The installer writes the version the scanner reads back afterwards.
    const fs::path program = UpdateRoot() / "Programs" / "norvane-app";
    WriteFileBytes(program, "binary");
    const std::string script = "#!/bin/sh\nprintf '2.0.0.0' > '" + program.string() + ".version'\nexit 0\n";
    server.SetRoute("/files/setup.sh", {200, script});
    Publish(server, {"APP", "soft", "nrv", "2.0", server.Url("/files/setup.sh"), Md5Hex(script),
                     std::to_string(script.size())});
    const fs::path definition = UpdateRoot() / "scanner.json";
    WriteFileBytes(definition,
               R"({"scanner": [{"name": "App", "sku": "APP", "rules": [{"file": ")" + program.string() + R"("}]}]})");
    WriteFileBytes(program.string() + ".version", "1.0.0.0");

    UpdateManager manager(definition.string(), server.HostAndPort(), "nrv");
    Recorder events(manager);
    LogCapture log("update_manager info\n");
    const ProductKey key("APP", "soft");
    manager.AddProduct(key, "1.0");
    ASSERT_TRUE(manager.LaunchDownload(key, false));
    ASSERT_EQ(DriveDownload(manager, key), kStateInstallerAvailable);

    EXPECT_TRUE(manager.LaunchInstaller(key, true));
    EXPECT_EQ(StateOf(manager, key), kStateInstallerStart);
    manager.Update();
    EXPECT_TRUE(log.Contains("State for product APP (soft) switch from installer start to install in progress"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StateOf(manager, key) == kStateInstallInProgress && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(StateOf(manager, key), kStateInstallComplete);

    // "install complete" reports itself on every step until the run is taken.
    events.Reset();
    manager.Update();
    manager.Update();
    EXPECT_EQ(events.changed, 2);

    manager.OnInstallFinished();
    EXPECT_EQ(events.installFinished, 1);
    EXPECT_TRUE(events.installSucceeded);
    EXPECT_EQ(StateOf(manager, key), kStateUpToDate);
    EXPECT_EQ(manager.GetProductInfo(key).mDescription.mLocalVersion, "2.0.0.0");
    EXPECT_TRUE(log.Contains("Install of product 'soft/APP' succeeded"));

    // Nothing more to take.
    events.Reset();
    manager.OnInstallFinished();
    EXPECT_EQ(events.installFinished, 0);
}

TEST(UpdateManager, ManagersShareTheInstallThread)
{
    LocalHttpServer server;
    const fs::path gate = UpdateRoot() / "gate";
    const std::string blocking =
        "#!/bin/sh\nwhile [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done\necho ran > \"$0.ran\"\n";
    const std::string quick = "#!/bin/sh\necho ran > \"$0.ran\"\n";
    server.SetRoute("/files/blocking.sh", {200, blocking});
    server.SetRoute("/files/quick.sh", {200, quick});
    Publish(server, {"B", "firmware", "nrv", "2.0", server.Url("/files/blocking.sh"), Md5Hex(blocking),
                     std::to_string(blocking.size())});
    Publish(server, {"A", "firmware", "nrv", "2.0", server.Url("/files/quick.sh"), Md5Hex(quick),
                     std::to_string(quick.size())});
    LogCapture log("install info\n");

    auto keeper = std::make_unique<UpdateManager>("", server.HostAndPort(), "nrv");
    ASSERT_TRUE(keeper->SetDownloadDirectory((UpdateRoot() / "Downloads").string()));
    auto leaver = std::make_unique<UpdateManager>("", server.HostAndPort(), "nrv");
    ASSERT_TRUE(leaver->SetDownloadDirectory((UpdateRoot() / "Downloads").string()));
    EXPECT_EQ(InstallThread::UserCount(), 2);

    keeper->AddProduct("B", "firmware", "1.0");
    leaver->AddProduct("A", "firmware", "1.0");
    ASSERT_TRUE(keeper->LaunchDownload("B", "firmware", false));
    ASSERT_TRUE(leaver->LaunchDownload("A", "firmware", false));
    ASSERT_EQ(DriveDownload(*keeper, {"B", "firmware"}), kStateInstallerAvailable);
    ASSERT_EQ(DriveDownload(*leaver, {"A", "firmware"}), kStateInstallerAvailable);

    ASSERT_TRUE(keeper->LaunchInstaller("B", "firmware", false));
    keeper->Update();
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!log.Contains("Open installer") && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(leaver->LaunchInstaller("A", "firmware", false));
    leaver->Update();
    EXPECT_EQ(StateOf(*leaver, {"A", "firmware"}), kStateInstallInProgress);

    // The leaving manager takes only its own pending record with it.
    leaver.reset();
    EXPECT_TRUE(log.Contains("Install withdrawn by its owner: "));
    EXPECT_NE(InstallThread::Existing(), nullptr);
    WriteFileBytes(gate, "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StateOf(*keeper, {"B", "firmware"}) == kStateInstallInProgress &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(StateOf(*keeper, {"B", "firmware"}), kStateInstallComplete);
    EXPECT_TRUE(fs::exists(UpdateRoot() / "Downloads" / "blocking.sh.ran"));
    EXPECT_FALSE(fs::exists(UpdateRoot() / "Downloads" / "quick.sh.ran"));

    // The last user stops the thread.
    keeper.reset();
    EXPECT_EQ(InstallThread::UserCount(), 0);
    EXPECT_EQ(InstallThread::Existing(), nullptr);
}

TEST(UpdateManager, TwoThreadsAtOnce)
{
    LocalHttpServer server;
    const std::string body = PatternBody(60000);
    for (const char* sku : {"T1", "T2", "T3"})
        Serve(server, sku, "2.0", std::string(sku) + ".bin", body);
    UpdateManager manager("", server.HostAndPort(), "nrv");
    Recorder events(manager);
    manager.AddProduct("T1", "firmware", "1.0");
    ASSERT_TRUE(manager.LaunchDownload("T1", "firmware", true));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!stop.load())
            {
                for (const auto& [key, info] : manager.GetProducts())
                {
                    const ProductInfo copy = manager.GetProductInfo(key);
                    EXPECT_EQ(copy.mDescription.mSku, key.first);
                    ++reads;
                }
                manager.Update();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (int round = 0; round < 5; ++round)
    {
        manager.AddProduct("T2", "firmware", "1.0");
        manager.AddProduct("T3", "firmware", round % 2 == 1 ? "1.0" : "2.0");
        manager.Update();
    }
    EXPECT_EQ(DriveDownload(manager, {"T1", "firmware"}), kStateInstallerAvailable);
    stop.store(true);
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(manager.GetProducts().size(), 3u);
    EXPECT_EQ(StateOf(manager, {"T2", "firmware"}), kStateUpdateNeeded);
    EXPECT_EQ(StateOf(manager, {"T3", "firmware"}), kStateUpToDate);
}
