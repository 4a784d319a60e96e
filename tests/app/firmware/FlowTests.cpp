#include "app/core/Commands.h"
#include "app/firmware/FirmwareUpdateFlow.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "platform/Utf8.h"
#include "tests/app/firmware/support/BurnFixture.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LocalTlsServer.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

namespace
{
using namespace nrv::testing;
using nrv::FirmwareUpdateFlow;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogLines;
namespace um = Velmora::UpdateManager;

const um::ProductKey kKey{"NRV-1", "firmware"};

// What the flow handed to the burn.
struct Burn
{
    juce::String family;
    juce::File file;
    bool busy = false;
    bool running = false;
    bool librarianSet = false;
};

// The download window runs for real, with Cancel pressed once `cancelWhen` holds when asked; every
// other dialog is answered from the script.
class DownloadModal : public nrv::platform::ScriptedModal
{
public:
    int RunAlert(juce::AlertWindow& window) override
    {
        if (window.getName() != FirmwareUpdateFlow::kDownloadTitle)
            return ScriptedModal::RunAlert(window);
        ++downloadWindows;
        if (onDownloadWindow)
            onDownloadWindow(window);
        const Canceller canceller(window, cancelWhen);
        return window.runModalLoop();
    }

    std::function<bool()> cancelWhen;
    int downloadWindows = 0;
    std::function<void(juce::AlertWindow&)> onDownloadWindow;

private:
    // Looks at `when` on the message thread while the window runs, and presses Cancel once it holds.
    struct Canceller : juce::Timer
    {
        Canceller(juce::AlertWindow& shown, std::function<bool()> condition)
            : window(shown)
            , when(std::move(condition))
        {
            if (when)
                startTimer(10);
        }
        ~Canceller() override { stopTimer(); }
        void timerCallback() override
        {
            if (!when())
                return;
            stopTimer();
            for (juce::Component* child : window.getChildren())
                if (auto* button = dynamic_cast<juce::Button*>(child))
                    if (button->getButtonText() == "Cancel")
                        button->triggerClick();
        }
        juce::AlertWindow& window;
        std::function<bool()> when;
    };
};

class FlowTest : public BurnFixture
{
protected:
    FlowTest()
        : mScope(mDownloadModal)
    {
        SetAlternatives({Alternative("Test Keys One", "", Record("zubron"))});
    }

    static nrv::Alternative Alternative(const juce::String& name, const juce::String& forceChoice,
                                        const nrv::FirmwareUpdater& record)
    {
        nrv::Alternative alternative;
        alternative.valid = true;
        alternative.altName = name;
        alternative.forceModeChoice = forceChoice;
        alternative.usbProductId = kProduct;
        alternative.firmwareUpdater = record;
        alternative.hasFirmwareUpdater = record.present;
        return alternative;
    }

    void SetAlternatives(std::vector<nrv::Alternative> alternatives)
    {
        nrv::Device::GetInstance()->alternatives = std::move(alternatives);
    }

    // The flow as the main controller sets it up (the firmware check's matching and choice of the
    // updater), with the window's answer and the burn recorded.
    FirmwareUpdateFlow Flow(int windowResult)
    {
        FirmwareUpdateFlow flow;
        flow.firmwareUpdateRunning = &mRunning;
        flow.updateManager = mManager.get();
        flow.firmwareKey = kKey;
        flow.downloadLimits = {10, 5000, 20000};
        flow.showUpgradeWindow =
            [this, windowResult](const juce::String& name, bool canUpgrade, bool portsOpen, bool available)
        {
            mWindowArguments = {name, canUpgrade, portsOpen, available};
            return windowResult;
        };
        flow.runFirmwareUpdate = [this](nrv::IDevManager* manager, const juce::File& file,
                                        const nrv::BurnRequest& request)
        {
            if (mAskBootLoader && request.onBootLoaderRequest)
                request.onBootLoaderRequest();
            Burn burn;
            burn.family = dynamic_cast<nrv::ZubronDevManager*>(manager)   ? "zubron"
                          : dynamic_cast<nrv::YanticDevManager*>(manager) ? "yantic"
                          : dynamic_cast<nrv::WexellDevManager*>(manager) ? "wexell"
                          : dynamic_cast<nrv::OkvarDevManager*>(manager)  ? "okvar"
                                                                          : "other";
            if (auto* okvar = dynamic_cast<nrv::OkvarDevManager*>(manager))
                burn.librarianSet = okvar->HasLibrarianController();
            burn.file = file;
            burn.busy = nrv::BusyState::IsBusy();
            burn.running = mRunning;
            mBurns.push_back(burn);
        };
        return flow;
    }

    // The update service publishing `body` as NRV-1's latest firmware, version 2.0, served at `path`
    // (and published there, unless `permalink` names another address).
    // `sized`: the body's size is published with it.
    void Publish(const std::string& body, HttpRoute route = {}, std::optional<std::string> checksum = {},
                 const std::string& path = "/files/nrv1-2.0.bin", const std::string& permalink = {}, bool sized = true)
    {
        route.body = body;
        mServer.SetRoute(path, route);
        nrv::test::PublishedResource resource{
            kKey.first, kKey.second, "nrv", "2.0", permalink.empty() ? mServer.Url(path) : permalink,
            checksum ? *checksum : nrv::test::Md5Hex(body), sized ? std::to_string(body.size()) : ""};
        resource.emptyChecksumKey = mEmptyChecksumKey;
        nrv::test::Publish(mServer, resource);
        mManager = std::make_unique<um::UpdateManager>("", mServer.HostAndPort(), "nrv");
        mManager->AddProduct(kKey, "1.0");
        // A stalled transfer gives up after a second rather than the service's usual ten.
        if (const auto downloader = mManager->GetProductInfo(kKey).mDownloader)
            downloader->SetTimeout(std::chrono::milliseconds(1000));
    }

    struct WindowArguments
    {
        juce::String name;
        bool canUpgrade = false;
        bool portsOpen = false;
        bool updateAvailable = false;
    };

    DownloadModal mDownloadModal;
    nrv::platform::ScopedModal mScope;
    LocalHttpServer mServer;
    std::unique_ptr<um::UpdateManager> mManager;
    bool mRunning = false;
    // Whether the burn goes as far as asking the device to leave for its boot loader.
    bool mAskBootLoader = true;
    // An empty checksum is published as "checksum": "" rather than left out.
    bool mEmptyChecksumKey = false;
    std::optional<WindowArguments> mWindowArguments;
    std::vector<Burn> mBurns;
};

std::vector<std::pair<juce::String, juce::String>> AlertsOf(const nrv::platform::ScriptedModal& modal)
{
    std::vector<std::pair<juce::String, juce::String>> alerts;
    for (const auto& record : modal.Records())
        alerts.emplace_back(record.title, record.text);
    return alerts;
}

TEST_F(FlowTest, WindowChoiceDecidesWhatIsBurned)
{
    const juce::File local = nrv::test::DataRoot().getChildFile("NRV-1_Firmware_Update_2.0.bin");
    struct Row
    {
        const char* name;
        bool useLatest;
        int windowResult;
        bool windowShown;
        bool burned;
        juce::File file;
    };
    const Row rows[] = {
        {"cancelled", false, FirmwareUpdateFlow::kCancel, true, false, {}},
        {"unknown result", false, 3, true, false, {}},
        {"upgrade from a file", false, FirmwareUpdateFlow::kUpgrade, true, true, {}},
        {"download latest with a local file", false, FirmwareUpdateFlow::kDownloadLatest, true, true, local},
        {"install from the offer", true, FirmwareUpdateFlow::kCancel, false, true, local},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        mWindowArguments.reset();
        FirmwareUpdateFlow flow = Flow(row.windowResult);
        flow.firmwareUpdateAvailable = true;
        flow.firmwareUpdateFile = local.getFullPathName();
        flow.Run(row.useLatest);

        EXPECT_EQ(mWindowArguments.has_value(), row.windowShown);
        if (mWindowArguments)
        {
            EXPECT_EQ(mWindowArguments->name, "Test Keys One");
            EXPECT_TRUE(mWindowArguments->canUpgrade);
            EXPECT_FALSE(mWindowArguments->portsOpen);
            EXPECT_TRUE(mWindowArguments->updateAvailable);
        }
        ASSERT_EQ(mBurns.size(), row.burned ? 1u : 0u);
        if (row.burned)
        {
            EXPECT_EQ(mBurns[0].family, "zubron");
            EXPECT_EQ(mBurns[0].file, row.file);
            // The whole burn counts as a device transfer and as a running update.
            EXPECT_TRUE(mBurns[0].busy);
            EXPECT_TRUE(mBurns[0].running);
        }
        EXPECT_FALSE(mRunning);
        EXPECT_FALSE(nrv::BusyState::IsBusy());
    }
    EXPECT_TRUE(mDownloadModal.Records().empty());
}

TEST_F(FlowTest, DeviceWithoutAKnownUpdaterCannotBeUpgraded)
{
    nrv::FirmwareUpdater otherCase = Record("Zubron");
    struct Row
    {
        const char* name;
        std::vector<nrv::Alternative> alternatives;
    };
    const Row rows[] = {
        {"no updater", {Alternative("A", "", {})}},
        {"unknown family", {Alternative("A", "", otherCase)}},
        {"two updaters", {Alternative("A", "", Record("zubron")), Alternative("B", "", Record("yantic"))}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetAlternatives(row.alternatives);
        nrv::platform::ScriptedModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton("Ok");
        Flow(FirmwareUpdateFlow::kUpgrade).Run(false);
        EXPECT_EQ(AlertsOf(modal), (std::vector<std::pair<juce::String, juce::String>>{
                                       {"Firmware Update Error", "This device can't be upgraded."}}));
        EXPECT_TRUE(mBurns.empty());
        EXPECT_FALSE(mRunning);
    }
}

TEST_F(FlowTest, ForceModeOffersTheNamedAlternativesByPosition)
{
    SetAlternatives({Alternative("A", "Alpha", Record("yantic")), Alternative("B", "", Record("wexell")),
                     Alternative("C", "Gamma", Record("zubron"))});
    mDownloadModal.PressButton("Gamma");
    Flow(FirmwareUpdateFlow::kForce).Run(false);
    ASSERT_EQ(mDownloadModal.Records().size(), 1u);
    const auto& dialog = mDownloadModal.Records()[0];
    EXPECT_EQ(dialog.title, "Firmware Upgrade Force mode");
    EXPECT_EQ(dialog.text, "WARNING: This mode will force a specific firmware update.\nUse it ONLY if you are told "
                           "by the Velmora support.\nWhich device do you want to upgrade ?");
    EXPECT_EQ(dialog.items, juce::StringArray({"Alpha", "Gamma", "Cancel"}));
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_EQ(mBurns[0].family, "zubron");
    EXPECT_EQ(mBurns[0].file, juce::File());

    // Cancel burns nothing; a single alternative asks nothing and keeps the chosen updater.
    mDownloadModal.PressButton("Cancel");
    Flow(FirmwareUpdateFlow::kForce).Run(false);
    EXPECT_EQ(mBurns.size(), 1u);
    SetAlternatives({Alternative("A", "Alpha", Record("yantic"))});
    Flow(FirmwareUpdateFlow::kForce).Run(false);
    ASSERT_EQ(mBurns.size(), 2u);
    EXPECT_EQ(mBurns[1].family, "yantic");
    EXPECT_EQ(mDownloadModal.Records().size(), 2u);
    EXPECT_TRUE(mDownloadModal.Problems().isEmpty());
}

TEST_F(FlowTest, OkvarHandOffNeedsAnOpenLibrarian)
{
    struct Link : nrv::IOkvarFirmwareLink
    {
        juce::Result CheckFirmwareFile(const juce::MemoryBlock&) override { return juce::Result::ok(); }
        void StartFirmwareUpdate(const juce::String&, const juce::MemoryBlock&) override {}
        bool IsFirmwareUpdateFinished() override { return true; }
        double GetFirmwareUpdateProgress() override { return 1.0; }
        bool IsFirmwareUpdateSuccessful() override { return true; }
        std::string GetUpdateStatusText() override { return {}; }
    } link;
    SetAlternatives({Alternative("Synth", "", Record("okvar"))});

    mDownloadModal.PressButton("Ok");
    Flow(FirmwareUpdateFlow::kUpgrade).Run(false);
    EXPECT_EQ(AlertsOf(mDownloadModal), (std::vector<std::pair<juce::String, juce::String>>{
                                            {"Firmware Update Error", nrv::OkvarFWUpdater::kNoLibrarianText}}));
    EXPECT_TRUE(mBurns.empty());

    FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kUpgrade);
    flow.okvarLink = &link;
    flow.Run(false);
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_EQ(mBurns[0].family, "okvar");
    EXPECT_TRUE(mBurns[0].librarianSet);
}

TEST_F(FlowTest, DownloadedFirmwareIsBurnedOnceItsChecksumMatched)
{
    LogLines log;
    const std::string body = nrv::test::PatternBody(20000);
    Publish(body);
    Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);
    ASSERT_EQ(mBurns.size(), 1u);
    ASSERT_TRUE(mBurns[0].file.existsAsFile());
    juce::MemoryBlock burned;
    mBurns[0].file.loadFileAsData(burned);
    EXPECT_TRUE(std::string(static_cast<const char*>(burned.getData()), burned.getSize()) == body);
    EXPECT_TRUE(AlertsOf(mDownloadModal).empty());
    EXPECT_TRUE(mDownloadModal.Problems().isEmpty());
}

// The value the download window's bar shows, as its accessibility value gives it; -1 without a bar.
double BarValue(juce::AlertWindow& window)
{
    for (juce::Component* child : window.getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*>(child))
            if (auto* handler = bar->getAccessibilityHandler())
                if (auto* value = handler->getValueInterface())
                    return value->getCurrentValue();
    return -1.0;
}

TEST_F(FlowTest, DownloadBarFollowsTheFileAsItArrives)
{
    // Served in two steps: the body stops halfway until the bar has been looked at.
    const std::string body = nrv::test::PatternBody(300000);
    HttpRoute route;
    route.pauseAfter = 150000;
    route.pauseMs = 60000;
    Publish(body, route);
    mManager->GetProductInfo(kKey).mDownloader->SetTimeout(std::chrono::seconds(60));
    // The downloader reads whole pieces of 8192 bytes: the first step leaves at least 18 on disk.
    const juce::int64 held = 18 * 8192;

    // Samples the bar on the message thread while the window runs, until the first step is on disk
    // and the bar has had time to follow it; then lets the rest come.
    struct Sampler : juce::Timer
    {
        void timerCallback() override
        {
            if (window == nullptr)
                return;
            const double bar = BarValue(*window);
            if (bar < 0.0)
                missingBar = true;
            // The download is written beside its name until it has passed its checks.
            const juce::File file(juce::String(manager->GetProductInfo(kKey).mInstaller.GetPartialFile().string()));
            const juce::int64 size = file.getSize();
            if (size < held)
                return;
            ++polls;
            barAtStep = bar;
            fileAtStep = static_cast<double>(size) / static_cast<double>(total);
            // A bar that follows the file shows the step at its next refresh; 200 looks are ample.
            if (std::abs(bar - fileAtStep) < 0.001 || polls >= 200)
            {
                stopTimer();
                server->EndPauses();
            }
        }

        juce::Component::SafePointer<juce::AlertWindow> window;
        um::UpdateManager* manager = nullptr;
        LocalHttpServer* server = nullptr;
        juce::int64 held = 0;
        juce::int64 total = 0;
        int polls = 0;
        double barAtStep = -1.0;
        double fileAtStep = -1.0;
        bool missingBar = false;
    } sampler;
    sampler.manager = mManager.get();
    sampler.server = &mServer;
    sampler.held = held;
    sampler.total = static_cast<juce::int64>(body.size());
    mDownloadModal.onDownloadWindow = [&sampler](juce::AlertWindow& window)
    {
        sampler.window = &window;
        sampler.startTimer(10);
    };

    FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
    flow.downloadLimits = {10, 60000, 120000};
    flow.Run(false);
    sampler.stopTimer();

    EXPECT_FALSE(sampler.missingBar);
    EXPECT_GT(sampler.fileAtStep, 0.4);
    EXPECT_LT(sampler.fileAtStep, 0.6);
    EXPECT_NEAR(sampler.barAtStep, sampler.fileAtStep, 0.001);
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_EQ(mBurns[0].file.getSize(), static_cast<juce::int64>(body.size()));
    EXPECT_TRUE(AlertsOf(mDownloadModal).empty());
}

TEST_F(FlowTest, DownloadOutcomesMapToTheirDialogs)
{
    const std::string body = nrv::test::PatternBody(5000);
    const std::pair<juce::String, juce::String> unable{"Automatic download failed",
                                                      "Unable to download the firmware for Test Keys One"};
    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        std::vector<std::pair<juce::String, juce::String>> alerts;
    };
    const Row rows[] = {
        {"no update record",
         [&] { mManager = std::make_unique<um::UpdateManager>("", mServer.HostAndPort(), "nrv"); },
         {unable}},
        {"no update manager", [&] { mManager.reset(); }, {unable}},
        {"up to date",
         [&]
         {
             Publish(body);
             mManager->AddProduct(kKey, "2.0");
         },
         {}},
        {"no published checksum",
         [&] { Publish(body, {}, std::string()); },
         {{unable.first, unable.second + ": no checksum was published for it, so it could not be checked; nothing "
                                         "was downloaded"}}},
        {"checksum mismatch",
         [&] { Publish(body, {}, nrv::test::Md5Hex("other")); },
         {{unable.first,
           unable.second + ": the downloaded file failed its check (its checksum is not the published one)"}}},
        {"file missing on the service",
         [&] {
             Publish(body, {404, "gone"});
         },
         {{unable.first, unable.second + ": the update service refused it (HTTP status 404)"}}},
        {"an answer that is not HTTP",
         [&]
         {
             HttpRoute garbled;
             garbled.raw = "SSH-2.0-OpenSSH_9.2\r\n\r\n";
             Publish(body, garbled);
         },
         {{unable.first,
           unable.second +
               ": the update service's answer could not be read (Malformed message: Invalid HTTP version string)"}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        row.setUp();
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        for (std::size_t i = 0; i < row.alerts.size(); ++i)
            modal.PressButton("Ok");
        FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
        flow.Run(false);
        // A download that ended without a file fit to burn leaves the choice to the runner.
        EXPECT_EQ(AlertsOf(modal), row.alerts);
        ASSERT_EQ(mBurns.size(), 1u);
        EXPECT_EQ(mBurns[0].file, juce::File());
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
    }
}

TEST_F(FlowTest, StalledOrOverlongDownloadEndsWithinItsLimit)
{
    struct Row
    {
        const char* name;
        FirmwareUpdateFlow::DownloadLimits limits;
        const char* said;
    };
    const Row rows[] = {
        {"stalled",
         {10, 400, 60000},
         "the update service stopped sending the file after 1000 of 50000 bytes (no more of it came for 400 ms)"},
        {"too long", {10, 60000, 400}, "the download took longer than 400 ms"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        HttpRoute route;
        route.stallAfter = 1000;
        Publish(nrv::test::PatternBody(50000), route);
        // The flow's limits end the wait, never the downloader's own time-out.
        mManager->GetProductInfo(kKey).mDownloader->SetTimeout(nrv::test::kPatience);
        mDownloadModal.PressButton("Ok");
        FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
        flow.downloadLimits = row.limits;
        const auto start = std::chrono::steady_clock::now();
        flow.Run(false);
        // Bounded by the limit and the stop of the download, far below the downloader's own
        // time-out, and far above what a loaded machine takes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, nrv::test::kPatience / 2);
        EXPECT_EQ(AlertsOf(mDownloadModal).back(),
                  (std::pair<juce::String, juce::String>{"Automatic download failed",
                                                         juce::String("Unable to download the firmware for Test Keys One: ") +
                                                             row.said}));
        ASSERT_EQ(mBurns.size(), 1u);
        EXPECT_EQ(mBurns[0].file, juce::File());
        EXPECT_NE(mManager->GetProductInfo(kKey).mInstaller.GetState(), um::kStateDownloadInProgress);
        // Nothing of it stays on disk.
        EXPECT_FALSE(boost::filesystem::exists(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile()));
        EXPECT_FALSE(boost::filesystem::exists(mManager->GetProductInfo(kKey).mInstaller.GetPartialFile()));
    }
    EXPECT_EQ(mDownloadModal.downloadWindows, 2);
}

// A download that ends without its file says what the service did, or what the program refused
// of it: bytes that kept coming without any of the file, the whole file with an answer that never
// ended, a length past the published size (the download ends at the answer's head), a body going
// on past it (or, with no size published, past the largest a firmware file may be), redirects
// that never end, or an address the program does not use. Nothing of it stays on disk.
TEST_F(FlowTest, AFailedDownloadSaysWhatTheServiceDid)
{
    const std::string body = nrv::test::PatternBody(5000);
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string interim;
    for (int i = 0; i < 40; ++i)
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    const std::string huge = "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n" + body;
    const std::string refusedHost =
        "(plain HTTP to updates.example.com refused: only HTTPS is used beyond this computer)";
    struct Row
    {
        const char* name;
        std::function<HttpRoute()> route;
        const char* permalink; // where the file is published; empty: the local service
        std::string said;
        bool sized = true; // its size published
    };
    const auto endless = [](bool chunked)
    {
        return [chunked]
        {
            HttpRoute route;
            route.chunked = chunked;
            route.sendLength = false;
            route.endless = true;
            return route;
        };
    };
    const std::string sentMore =
        "the update service's file is larger than the published 5000 bytes (it sent more than that)";
    const Row rows[] = {
        {"a head that comes a byte at a time",
         []
         {
             HttpRoute route;
             route.trickleHead = true;
             route.trickleMs = 100;
             return route;
         },
         "", "the update service sent none of the file within 1500 ms"},
        {"interim answers that keep coming",
         [&]
         {
             HttpRoute route = nrv::test::RawAnswer(interim);
             route.trickleMs = 20;
             return route;
         },
         "", "the update service sent none of the file within 1500 ms"},
        {"a trailer that never ends",
         [&]
         {
             const std::string whole =
                 chunkedHead + "1388\r\n" + body + "\r\n0\r\nX-Trailer: " + std::string(400, 'a') + "\r\n\r\n";
             HttpRoute route = nrv::test::RawAnswer(whole);
             route.trickleFrom = whole.find("X-Trailer");
             route.trickleMs = 50;
             return route;
         },
         "", "the update service sent the file's 5000 bytes, then did not end its answer for 1500 ms"},
        {"a length past the published size",
         [&]
         {
             HttpRoute route = nrv::test::RawAnswer(huge);
             route.pauseAfter = static_cast<std::int64_t>(huge.size());
             route.pauseMs = 60000;
             return route;
         },
         "",
         "the update service's file is larger than the published 5000 bytes (it announced 9223372036854775807 "
         "bytes)"},
        {"chunks without end", endless(true), "", sentMore},
        {"no length and no end", endless(false), "", sentMore},
        {"chunks without end, no size published", endless(true), "",
         "the update service's file is larger than the 67108864 bytes a firmware file may have (it sent more than "
         "that)",
         false},
        {"a redirect back to the same address",
         [&]
         {
             HttpRoute route{302, "moved"};
             route.location = mServer.Url("/files/nrv1-2.0.bin");
             return route;
         },
         "", "the update service sent it on too many times (too many redirects)"},
        {"a redirect the program does not follow",
         []
         {
             HttpRoute route{302, "moved"};
             route.location = "http://updates.example.com/nrv1-2.0.bin";
             return route;
         },
         "",
         "the update service sent it on to an address the program does not use (redirect refused: " +
             refusedHost.substr(1)},
        {"a published address the program does not use", [] { return HttpRoute{}; },
         "http://updates.example.com/nrv1-2.0.bin",
         "the update service published an address the program does not use " + refusedHost},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        Publish(body, row.route(), {}, "/files/nrv1-2.0.bin", row.permalink, row.sized);
        // The request's own time-out is one deadline for its head: set past the flow's 1500 ms, so
        // that the trickles here meet the flow's limit, which these rows are about.
        if (const auto downloader = mManager->GetProductInfo(kKey).mDownloader)
            downloader->SetTimeout(std::chrono::milliseconds(5000));
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton("Ok");
        FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
        flow.downloadLimits = {10, 1500, 60000};
        const auto start = std::chrono::steady_clock::now();
        flow.Run(false);
        // Far below the wait's own limit, and far above what a loaded machine takes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(AlertsOf(modal), (std::vector<std::pair<juce::String, juce::String>>{
                                       {"Automatic download failed",
                                        "Unable to download the firmware for Test Keys One: " + row.said}}));
        ASSERT_EQ(mBurns.size(), 1u);
        EXPECT_EQ(mBurns[0].file, juce::File());
        const um::ProductInfo info = mManager->GetProductInfo(kKey);
        EXPECT_FALSE(boost::filesystem::exists(info.mInstaller.GetInstallerFile()));
        EXPECT_FALSE(boost::filesystem::exists(info.mInstaller.GetPartialFile()));
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
    }
}

// A published file whose name the device cannot take is never fetched: the flow says so before
// anything is downloaded, and leaves the downloads folder as it was.
TEST_F(FlowTest, APublishedNameTheDeviceCannotTakeIsNotDownloaded)
{
    const std::string body = nrv::test::PatternBody(5000);
    Publish(body, {}, {}, "/files/latest");
    const juce::File folder(juce::String(mManager->GetDownloadDirectory()));
    ASSERT_TRUE(folder.createDirectory());
    nrv::test::WriteFile(folder.getChildFile("notes.txt"), "the user's");
    mDownloadModal.PressButton("Ok");
    Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);
    EXPECT_EQ(AlertsOf(mDownloadModal),
              (std::vector<std::pair<juce::String, juce::String>>{
                  {"Automatic download failed",
                   "Unable to download the firmware for Test Keys One: the update service published it as "
                   "\"latest\", a name this device cannot take (*.bin;*.syx)"}}));
    EXPECT_EQ(mDownloadModal.downloadWindows, 0);
    for (const auto& request : mServer.Requests())
        EXPECT_NE(request.target, "/files/latest");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    // The runner then asks for a file.
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_EQ(mBurns[0].file, juce::File());
    EXPECT_FALSE(mRunning);
}

// A download the flow would refuse once it came (nothing usable published to check it against, or
// a name the device cannot take but for the case of its letters) is never started, wherever it is
// published: the box says why, the user's file at its name stays as it was and the log says so,
// and the runner then asks for a file.
TEST_F(FlowTest, ADownloadThatWouldBeRefusedIsNeverStarted)
{
    const std::string body = nrv::test::PatternBody(5000);
    const std::string unable = "Unable to download the firmware for Test Keys One: ";
    const std::string unchecked =
        unable + "no checksum was published for it, so it could not be checked; nothing was downloaded";
    const std::string path = "/files/nrv1-2.0.bin";
    const std::string stored = "/store/nrv1-2.0.bin";
    nrv::test::LocalTlsServer tls(mServer.Port());
    HttpRoute redirect;
    redirect.status = 302;
    redirect.location = mServer.Url(stored);
    struct Row
    {
        const char* name;
        std::optional<std::string> checksum; // none: the body's own
        bool emptyKey;                       // an empty one published as "checksum": ""
        bool sized;
        HttpRoute route;
        std::string path;
        std::string permalink; // empty: the path on the local server
        std::string said;
    };
    const Row rows[] = {
        {"an empty checksum with a size", std::string(), true, true, {}, path, {}, unchecked},
        {"an empty checksum without a size", std::string(), true, false, {}, path, {}, unchecked},
        {"no checksum", std::string(), false, true, {}, path, {}, unchecked},
        {"no checksum, through a redirect", std::string(), false, true, redirect, path, {}, unchecked},
        {"no checksum, over https", std::string(), false, true, {}, path, tls.Url(path), unchecked},
        {"a checksum that is no MD5 digest", std::string("not a digest"), false, true, {}, path, {},
         unable + "the checksum published for it is no MD5 digest, so it could not be checked; nothing was "
                  "downloaded"},
        {"a name differing only by case", std::nullopt, false, true, {}, "/files/NRV1-2.0.BIN", {},
         unable + "the update service published it as \"NRV1-2.0.BIN\", a name this device cannot take "
                  "(*.bin;*.syx): only the case of its letters differs"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        mServer.SetRoute(stored, {200, body});
        mEmptyChecksumKey = row.emptyKey;
        Publish(body, row.route, row.checksum, row.path, row.permalink, row.sized);
        const juce::File target(juce::String(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile().string()));
        ASSERT_TRUE(target.getParentDirectory().createDirectory());
        ASSERT_TRUE(target.replaceWithText("the user's own"));
        nrv::test::CapturedLogLines log("description info\ndownload info\nupdate_manager info\n");
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton("Ok");
        Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);

        EXPECT_EQ(AlertsOf(modal), (std::vector<std::pair<juce::String, juce::String>>{
                                       {"Automatic download failed", juce::String(row.said)}}));
        EXPECT_EQ(modal.downloadWindows, 0);
        for (const auto& request : mServer.Requests())
            EXPECT_TRUE(request.target != row.path && request.target != stored) << request.target;
        EXPECT_EQ(tls.Connections(), 0);
        EXPECT_EQ(nrv::test::ReadFile(target), "the user's own");
        EXPECT_EQ(target.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(log.Count("Download not started (NRV-1). " + row.said + "; " +
                            target.getFullPathName().toStdString() + " is left as it was"),
                  1);
        EXPECT_EQ(log.Count("HttpDownload Start"), 0);
        ASSERT_EQ(mBurns.size(), 1u);
        EXPECT_EQ(mBurns[0].file, juce::File());
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        target.getParentDirectory().deleteRecursively();
    }
}

// Without a downloads folder (no data root, and a HOME that is no UTF-8 text) nothing is fetched:
// the box names the variable, and the runner then asks for a file.
TEST_F(FlowTest, WithoutADownloadsFolderNothingIsFetchedAndTheBoxSaysWhy)
{
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::unsetenv("NORVANE_DATA_ROOT");
    ::setenv("HOME", "/home/te\xFFster", 1);
    Publish(nrv::test::PatternBody(5000));
    EXPECT_EQ(mManager->GetDownloadDirectory(), "");
    mDownloadModal.PressButton("Ok");
    Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);
    ::setenv("HOME", home.c_str(), 1);

    EXPECT_EQ(AlertsOf(mDownloadModal),
              (std::vector<std::pair<juce::String, juce::String>>{
                  {"Automatic download failed",
                   juce::String::fromUTF8("Unable to download the firmware for Test Keys One: the downloads folder "
                                          "cannot be named: HOME is \"/home/te\xEF\xBF\xBDster\", which is not "
                                          "UTF-8 text")}}));
    EXPECT_EQ(mDownloadModal.downloadWindows, 0);
    for (const auto& request : mServer.Requests())
        EXPECT_NE(request.target, "/files/nrv1-2.0.bin");
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_EQ(mBurns[0].file, juce::File());
}

// A file at the download's name that no download of this program left (none confirmed beside it) is
// the user's: the download asks first, and goes ahead only when the user agrees.
TEST_F(FlowTest, ADownloadAsksBeforeReplacingAFileItDidNotWrite)
{
    const std::string body = nrv::test::PatternBody(5000);
    for (const bool replace : {false, true})
    {
        SCOPED_TRACE(replace);
        mBurns.clear();
        Publish(body);
        const juce::File target(juce::String(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile().string()));
        ASSERT_TRUE(target.getParentDirectory().createDirectory());
        ASSERT_TRUE(target.replaceWithText("keep me"));
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton(replace ? "Ok" : "Cancel");
        Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);
        ASSERT_EQ(modal.Records().size(), 1u);
        EXPECT_EQ(modal.Records()[0].title, FirmwareUpdateFlow::kReplaceTitle);
        EXPECT_TRUE(modal.Records()[0].text.startsWith(target.getFullPathName() + " is already there"));
        EXPECT_EQ(modal.downloadWindows, replace ? 1 : 0);
        if (replace)
        {
            ASSERT_EQ(mBurns.size(), 1u);
            EXPECT_EQ(mBurns[0].file, target);
            EXPECT_EQ(nrv::test::ReadFile(target), body);
        }
        else
        {
            EXPECT_TRUE(mBurns.empty());
            EXPECT_EQ(nrv::test::ReadFile(target), "keep me");
        }
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
    }
}

// What holds the download's name is known by what it holds, as the record of the program's own
// download describes it: a stopped download's part is the program's and asks nothing; a file
// replaced since its download is the user's and is asked about; and the user's file, once the
// replacement is agreed, stays until the download has passed its checks.
TEST_F(FlowTest, AFileAtTheDownloadsNameIsKnownByWhatItHolds)
{
    const std::string body = nrv::test::PatternBody(5000);
    const auto target = [this]
    { return juce::File(juce::String(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile().string())); };
    // Drives the manager until the download of the product has ended.
    const auto drive = [this]
    {
        return nrv::test::WaitUntil(
            [this]
            {
                mManager->Update();
                return mManager->GetProductInfo(kKey).mInstaller.GetState() != um::kStateDownloadInProgress;
            });
    };
    struct Row
    {
        const char* name;
        std::function<void()> setUp;
        std::vector<const char*> answers; // in the order the boxes come
        bool asked;
        const char* after; // what the name holds after the flow; nullptr: the published file
    };
    const Row rows[] = {
        {"a stopped download's part",
         [&]
         {
             HttpRoute slow;
             slow.pauseAfter = 1000;
             slow.pauseMs = 400;
             Publish(body, slow);
             ASSERT_TRUE(mManager->LaunchDownload(kKey, false));
             ASSERT_TRUE(nrv::test::WaitUntil([this] { return mManager->IsDownloading(kKey); }));
             ASSERT_TRUE(mManager->StopDownload(kKey, true));
             ASSERT_TRUE(drive());
             ASSERT_EQ(mManager->GetProductInfo(kKey).mInstaller.GetState(), um::kStateDownloadPaused);
         },
         {},
         false,
         nullptr},
        {"a download replaced since by the user",
         [&]
         {
             Publish(body);
             ASSERT_TRUE(mManager->LaunchDownload(kKey, false));
             ASSERT_TRUE(drive());
             ASSERT_EQ(nrv::test::ReadFile(target()), body);
             ASSERT_TRUE(target().replaceWithText("the user's own"));
         },
         {"Cancel"},
         true,
         "the user's own"},
        {"the user's file, then a download that fails its check",
         [&]
         {
             Publish(body, {}, nrv::test::Md5Hex("another file"));
             ASSERT_TRUE(target().getParentDirectory().createDirectory());
             ASSERT_TRUE(target().replaceWithText("the user's own"));
         },
         {"Ok", "Ok"},
         true,
         "the user's own"},
        {"the user's file, then a download that passes",
         [&]
         {
             Publish(body);
             ASSERT_TRUE(target().getParentDirectory().createDirectory());
             ASSERT_TRUE(target().replaceWithText("the user's own"));
         },
         {"Ok"},
         true,
         nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        row.setUp();
        if (HasFatalFailure())
            return;
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        for (const char* answer : row.answers)
            modal.PressButton(answer);
        Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);
        const auto& records = modal.Records();
        const bool asked = std::any_of(records.begin(), records.end(), [](const auto& record)
                                       { return record.title == FirmwareUpdateFlow::kReplaceTitle; });
        EXPECT_EQ(asked, row.asked);
        // Compared by digest: a body in a failure message says nothing.
        EXPECT_EQ(nrv::test::Md5Hex(nrv::test::ReadFile(target())),
                  nrv::test::Md5Hex(row.after != nullptr ? std::string(row.after) : body));
        // No part of a download is left beside it.
        EXPECT_FALSE(target().getSiblingFile(target().getFileName() + ".part").exists());
        EXPECT_EQ(modal.UnusedAnswers(), 0);
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        target().getParentDirectory().deleteRecursively();
    }
}

// The wait for a download, ended without the user's answer (its window left the screen) just as
// the download completed and a poll of the window was due: the wait is a Cancel, and nothing more is
// taken of the download. The user's file at the download's name stays as it was, with nothing left
// beside it.
TEST_F(FlowTest, ADownloadWaitEndedWithoutAnAnswerTakesNothingMoreOfTheDownload)
{
    const std::string body = nrv::test::PatternBody(5000);
    // Held after its first bytes until the window's first message holds the message thread: no
    // poll can see the download complete before.
    HttpRoute slow;
    slow.pauseAfter = 1000;
    slow.pauseMs = nrv::test::kPatienceMs;
    Publish(body, slow);
    const auto downloader = mManager->GetProductInfo(kKey).mDownloader;
    downloader->SetTimeout(nrv::test::kPatience);
    const juce::File target(juce::String(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile().string()));
    ASSERT_TRUE(target.getParentDirectory().createDirectory());
    ASSERT_TRUE(target.replaceWithText("the user's own"));
    mDownloadModal.PressButton("Ok");
    bool ended = false;
    mDownloadModal.onDownloadWindow = [this, downloader, &ended](juce::AlertWindow& window)
    {
        const juce::Component::SafePointer<juce::AlertWindow> shown(&window);
        juce::MessageManager::callAsync(
            [this, downloader, shown, &ended]
            {
                // The message thread is held here until the download has completed and the
                // window's poll (every 10 ms) is due: the poll comes before the end is handled.
                mServer.EndPauses();
                ASSERT_TRUE(nrv::test::WaitUntil([&] { return downloader->GetState() == um::Complete; }));
                juce::Thread::sleep(20);
                ASSERT_NE(shown, nullptr);
                shown->setVisible(false);
                ended = true;
            });
    };
    // Only the end above ends the wait.
    FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
    flow.downloadLimits = {10, nrv::test::kPatienceMs, nrv::test::kPatienceMs};
    flow.Run(false);
    EXPECT_TRUE(ended);
    EXPECT_EQ(mDownloadModal.downloadWindows, 1);
    EXPECT_TRUE(mBurns.empty());
    EXPECT_EQ(nrv::test::ReadFile(target), "the user's own");
    EXPECT_FALSE(target.getSiblingFile(target.getFileName() + ".part").exists());
    EXPECT_FALSE(target.getSiblingFile(target.getFileName() + ".confirm").exists());
    EXPECT_EQ(mManager->GetProductInfo(kKey).mInstaller.GetState(), um::kStateUpdateNeeded);
    EXPECT_FALSE(mRunning);
}

// The raw names in `folder`, as the file system holds them.
std::set<std::string> NamesIn(const boost::filesystem::path& folder)
{
    std::set<std::string> names;
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// Writes `bytes` at `path`, named by its bytes whatever they hold.
bool WriteRaw(const boost::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string ReadRaw(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Percent(unsigned byte)
{
    char text[4];
    std::snprintf(text, sizeof(text), "%%%02X", byte & 0xff);
    return text;
}

// A download's name is the published address's last part, as its bytes: judged by those bytes and
// written under them. One that is not UTF-8 text (each byte 0x80 to 0xFF alone, cut sequences,
// overlong forms, surrogates, values past U+10FFFF; %-encoded, or raw in the published address) is
// refused before anything is requested, and the user's file named by exactly those bytes stays as
// it was, asked nothing. A name holding "/", "\\" or ".." is never a path: the device cannot take
// the name made for it, and a file where such a path leads stays as it was. A redirect's target
// names nothing: the download takes the published name. A name that is UTF-8 text (U+FFFD itself
// among them) is written under its own bytes, beside the user's file that shows as it.
TEST_F(FlowTest, ADownloadIsJudgedAndWrittenUnderTheBytesOfItsName)
{
    SetAlternatives({Alternative("Stepra 16", "", Record("zubron", "Stepra16_*.syx"))});
    const std::string body = nrv::test::PatternBody(5000);
    const std::string own = "the user's own";
    const std::string unable = "Unable to download the firmware for Stepra 16: ";
    enum class Outcome
    {
        NotText,    // refused by its name, which is not UTF-8 text; the box says so
        Unfit,      // refused by the name made for it, which the device cannot take
        NotFetched, // nothing requested, whatever the box says
        Taken,      // downloaded under `taken`
    };
    struct Row
    {
        std::string name;
        std::string published; // the path in the published address, as the description holds it
        std::string user;      // the user's file, relative to the downloads folder; empty: none
        Outcome outcome;
        std::string taken{};       // the name the download is written under
        std::string redirectTo{};  // the published path sends the request on to this one
    };
    std::vector<Row> rows;
    for (unsigned byte = 0x80; byte <= 0xff; ++byte)
        rows.push_back({"the byte " + Percent(byte), "/files/Stepra16_9.9" + Percent(byte) + ".syx",
                        "Stepra16_9.9" + std::string(1, static_cast<char>(byte)) + ".syx", Outcome::NotText});
    const std::pair<const char*, std::string> sequences[] = {
        {"a cut two-byte sequence", "\xC3"},
        {"a cut three-byte sequence", "\xE2\x82"},
        {"a cut four-byte sequence", "\xF0\x9F\x98"},
        {"a lead byte before ASCII", "\xC3_"},
        {"an overlong slash", "\xC0\xAF"},
        {"an overlong three-byte slash", "\xE0\x80\xAF"},
        {"an overlong four-byte slash", "\xF0\x80\x80\xAF"},
        {"an overlong DEL", "\xC1\xBF"},
        {"a high surrogate", "\xED\xA0\x80"},
        {"a low surrogate", "\xED\xBF\xBF"},
        {"a surrogate pair", "\xED\xA0\xBD\xED\xB8\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80"},
        {"a five-byte form", "\xF8\x88\x80\x80\x80"},
    };
    for (const auto& [name, bytes] : sequences)
    {
        std::string encoded;
        for (const char c : bytes)
            encoded += static_cast<unsigned char>(c) >= 0x80 ? Percent(static_cast<unsigned char>(c))
                                                             : std::string(1, c);
        rows.push_back({std::string(name) + ", %-encoded", "/files/Stepra16_9.9" + encoded + ".syx",
                        "Stepra16_9.9" + bytes + ".syx", Outcome::NotText});
        rows.push_back({std::string(name) + ", raw", "/files/Stepra16_9.9" + bytes + ".syx",
                        "Stepra16_9.9" + bytes + ".syx", Outcome::NotFetched});
    }
    rows.push_back({"an encoded slash", "/files/Stepra16_9.9%2F.syx", "", Outcome::Unfit});
    rows.push_back({"an encoded backslash", "/files/Stepra16_9.9%5C.syx", "", Outcome::Unfit});
    rows.push_back({"an encoded way up", "/files/..%2FStepra16_9.9.syx", "../Stepra16_9.9.syx", Outcome::Unfit});
    rows.push_back(
        {"an encoded way up, every byte", "/files/%2E%2E%2FStepra16_9.9.syx", "../Stepra16_9.9.syx", Outcome::Unfit});
    rows.push_back({"an encoded way to the root", "/files/%2Ftmp%2FStepra16_9.9.syx", "", Outcome::Unfit});
    rows.push_back({"an encoded ..", "/files/%2E%2E", "", Outcome::Unfit});
    rows.push_back({"a redirect to a name that is not UTF-8", "/files/Stepra16_9.9.syx", "Stepra16_9.9\xFF.syx",
                    Outcome::Taken, "Stepra16_9.9.syx", "/store/Stepra16_9.9%FF.syx"});
    rows.push_back({"a UTF-8 character", "/files/Stepra16_9.9%C3%BF.syx", "Stepra16_9.9\xFF.syx", Outcome::Taken,
                    "Stepra16_9.9\xC3\xBF.syx"});
    rows.push_back({"U+FFFD itself", "/files/Stepra16_9.9%EF%BF%BD.syx", "Stepra16_9.9\xFF.syx", Outcome::Taken,
                    "Stepra16_9.9\xEF\xBF\xBD.syx"});

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mBurns.clear();
        HttpRoute route;
        std::string served = row.published;
        if (!row.redirectTo.empty())
        {
            route.status = 302;
            route.location = mServer.Url(row.redirectTo);
            mServer.SetRoute(row.redirectTo, {200, body});
        }
        Publish(body, route, {}, served);
        const boost::filesystem::path folder(mManager->GetDownloadDirectory());
        ASSERT_FALSE(folder.empty());
        boost::filesystem::remove_all(folder);
        ASSERT_TRUE(boost::filesystem::create_directories(folder));
        const boost::filesystem::path users = folder / row.user;
        if (!row.user.empty())
        {
            ASSERT_TRUE(WriteRaw(users, own));
        }
        const std::size_t requestsBefore = mServer.Requests().size();
        DownloadModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton("Ok");
        Flow(FirmwareUpdateFlow::kDownloadLatest).Run(false);

        // Compared by digest: a body in a failure message says nothing.
        if (!row.user.empty())
        {
            EXPECT_EQ(nrv::test::Md5Hex(ReadRaw(users)), nrv::test::Md5Hex(own));
        }
        const auto& records = modal.Records();
        EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const auto& record)
                                 { return record.title == FirmwareUpdateFlow::kReplaceTitle; }));
        ASSERT_EQ(mBurns.size(), 1u);
        std::set<std::string> expected;
        if (!row.user.empty() && row.user.rfind("../", 0) != 0)
            expected.insert(row.user);
        if (row.outcome == Outcome::Taken)
        {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(mBurns[0].file.getFullPathName().toStdString(), (folder / row.taken).string());
            EXPECT_EQ(nrv::test::Md5Hex(ReadRaw(folder / row.taken)), nrv::test::Md5Hex(body));
            expected.insert(row.taken);
            expected.insert(row.taken + ".confirm");
        }
        else
        {
            EXPECT_EQ(mBurns[0].file, juce::File());
            EXPECT_EQ(modal.downloadWindows, 0);
            const auto requests = mServer.Requests();
            for (std::size_t i = requestsBefore; i < requests.size(); ++i)
                EXPECT_EQ(requests[i].target.rfind("/files/", 0), std::string::npos) << requests[i].target;
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].title, "Automatic download failed");
            if (row.outcome == Outcome::NotText)
            {
                EXPECT_EQ(records[0].text, juce::String(unable) + "the update service published it as \"" +
                                               nrv::text::TextFromBytes(row.user) + "\", a name that is not UTF-8 text");
            }
            if (row.outcome == Outcome::Unfit)
            {
                EXPECT_TRUE(records[0].text.startsWith(juce::String(unable) +
                                                       "the update service published it as \"download-"))
                    << records[0].text;
                EXPECT_TRUE(records[0].text.endsWith("a name this device cannot take (Stepra16_*.syx)"))
                    << records[0].text;
            }
        }
        EXPECT_EQ(NamesIn(folder), expected);
        EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        if (row.user.rfind("../", 0) == 0)
            boost::filesystem::remove(users);
    }
}

// Stands in for the synthesizer's librarian: takes only files that begin as the synthesizer's do.
struct QuandorLink : nrv::IOkvarFirmwareLink
{
    static constexpr const char* kHead = "QUANDOR FIRMWARE\n";
    juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) override
    {
        const std::string text(static_cast<const char*>(bytes.getData()), bytes.getSize());
        return text.rfind(kHead, 0) == 0 && text.size() > std::string(kHead).size()
                   ? juce::Result::ok()
                   : juce::Result::fail("it is not a firmware file of this synthesizer");
    }
    void StartFirmwareUpdate(const juce::String&, const juce::MemoryBlock&) override {}
    bool IsFirmwareUpdateFinished() override { return true; }
    double GetFirmwareUpdateProgress() override { return 1.0; }
    bool IsFirmwareUpdateSuccessful() override { return true; }
    std::string GetUpdateStatusText() override { return {}; }
};

// A download that matched its published checksum is still no firmware of the device until the
// family's own check (the one a file chosen from disk passes) has passed it: one it refuses (empty,
// random bytes, another family's file, a damaged record, a cut file) never takes its name, with the
// user's file there or without: the user's file stays byte for byte, the download is removed, the
// box says why and that the user's file is left as it was, and the runner asks for a file. One it
// passes takes the name (asked first when the user's file is there) and is burned.
TEST_F(FlowTest, ADownloadTakesItsNameOnlyOnceTheFamilysOwnCheckPassedIt)
{
    using nrv::testing::RandomBytes;
    const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::string random = text(RandomBytes(500, 3));
    // Three Torran Pad records of 10 bytes, as hexadecimal text; the first one's data damaged, and
    // the whole cut in half.
    std::string records;
    for (unsigned seed = 1; seed <= 3; ++seed)
        records += nrv::testing::HexText(nrv::testing::WexellRecord(RandomBytes(10, seed))).toStdString();
    std::string damagedRecords = records;
    damagedRecords[6] = damagedRecords[6] == '0' ? '1' : '0';
    const std::string halfRecords = records.substr(0, records.size() / 2);
    const std::string brask = text(nrv::testing::FerrinFile("BRASK8 FIRMWARE", RandomBytes(700, 5)));
    const std::string quandor = std::string(QuandorLink::kHead) + random;
    nrv::FirmwareUpdater ferrin = Record("ferrin", "Brask8_*.fwb");
    ferrin.extraParameters = juce::JSON::parse(R"({"updateFileFirstLine": "BRASK8 FIRMWARE"})");
    nrv::Device::GetInstance()->manufacturerId = "003A5C";
    nrv::Device::GetInstance()->productId = "21";
    QuandorLink link;
    struct Family
    {
        const char* device;
        nrv::FirmwareUpdater record;
        std::string path;
    };
    const Family kestrel{"Kestrel 49", Record("yantic", "Kestrel49_*.syx"), "/files/Kestrel49_9.9.syx"};
    const Family pad{"Torran Pad", Record("wexell", "TorranPad_*.nfw"), "/files/TorranPad_9.9.nfw"};
    const Family brask8{"Brask 8", ferrin, "/files/Brask8_9.9.fwb"};
    const Family stepra{"Stepra 16", Record("zubron", "Stepra16_*.syx"), "/files/Stepra16_9.9.syx"};
    const Family quandorFamily{"Quandor", Record("okvar", "Quandor_*.ovf"), "/files/Quandor_9.9.0.0.ovf"};
    const std::string emptyFile = "it is empty";
    const std::string notHex = "Firmware file holds a character that is not a hexadecimal digit";
    const std::string corrupted = "The update file is corrupted, please try to download it again.";
    const std::string notQuandor = "it is not a firmware file of this synthesizer";
    struct Row
    {
        const char* name;
        const Family& family;
        std::string body;
        std::string refusal; // empty: the family's check passes it
    };
    const Row rows[] = {
        {"Kestrel 49, empty", kestrel, "", emptyFile},
        {"Kestrel 49, more pages than its count", kestrel, std::string(256 * 512, 'Z'),
         "The firmware file is too large for this device (more than 255 pages)."},
        {"Kestrel 49, random bytes its check cannot tell", kestrel, random, ""},
        {"Torran Pad, empty", pad, "", emptyFile},
        {"Torran Pad, random bytes", pad, random, notHex},
        {"Torran Pad, a Brask 8 file", pad, brask, notHex},
        {"Torran Pad, a damaged record", pad, damagedRecords,
         "CRC check error: the content of record 1 (at byte 0) of the firmware file does not match its checksum"},
        {"Torran Pad, a cut file", pad, halfRecords,
         "Firmware file damaged: record 2 (at byte 14) gives the length 12, but only 5 bytes follow it"},
        {"Torran Pad, its own", pad, records, ""},
        {"Brask 8, empty", brask8, "", emptyFile},
        {"Brask 8, random bytes", brask8, random, corrupted},
        {"Brask 8, a Torran Pad file", brask8, records, corrupted},
        {"Brask 8, its first line alone", brask8, "BRASK8 FIRMWARE\n", corrupted},
        {"Brask 8, a damaged first line", brask8, "BRASK8 FIRMWARF" + brask.substr(15), corrupted},
        {"Brask 8, its own", brask8, brask, ""},
        {"Stepra 16, empty", stepra, "", emptyFile},
        {"Stepra 16, random bytes its check cannot tell", stepra, random, ""},
        {"Quandor, empty", quandorFamily, "", emptyFile},
        {"Quandor, random bytes", quandorFamily, random, notQuandor},
        {"Quandor, a Torran Pad file", quandorFamily, records, notQuandor},
        {"Quandor, its head alone", quandorFamily, QuandorLink::kHead, notQuandor},
        {"Quandor, its own", quandorFamily, quandor, ""},
    };
    for (const Row& row : rows)
        for (const bool usersFile : {true, false})
        {
            SCOPED_TRACE(std::string(row.name) + (usersFile ? ", the user's file there" : ", nothing there"));
            mBurns.clear();
            SetAlternatives({Alternative(row.family.device, "", row.family.record)});
            // Published with its own checksum, without a size when empty.
            Publish(row.body, {}, {}, row.family.path, {}, !row.body.empty());
            const juce::File target(
                juce::String(mManager->GetProductInfo(kKey).mInstaller.GetInstallerFile().string()));
            const juce::File folder = target.getParentDirectory();
            folder.deleteRecursively();
            ASSERT_TRUE(folder.createDirectory());
            if (usersFile)
            {
                ASSERT_TRUE(target.replaceWithText("the user's own"));
            }
            DownloadModal modal;
            const nrv::platform::ScopedModal scope(modal);
            if (usersFile)
                modal.PressButton("Ok");
            if (!row.refusal.empty())
                modal.PressButton("Ok");
            FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
            flow.okvarLink = &link;
            flow.Run(false);

            // The family's check of the same bytes chosen from disk says the same.
            {
                const std::unique_ptr<nrv::IDevManager> manager(nrv::CreateDevManager(row.family.record));
                ASSERT_NE(manager, nullptr);
                if (auto* okvar = dynamic_cast<nrv::OkvarDevManager*>(manager.get()))
                    okvar->SetLibrarianController(&link);
                const juce::Result chosen =
                    manager->CheckFirmwareBytes(juce::MemoryBlock(row.body.data(), row.body.size()), target);
                EXPECT_EQ(row.body.empty() || chosen.failed(), !row.refusal.empty()) << chosen.getErrorMessage();
            }
            EXPECT_EQ(modal.downloadWindows, 1);
            ASSERT_EQ(mBurns.size(), 1u);
            std::vector<juce::String> titles;
            for (const auto& record : modal.Records())
                titles.push_back(record.title);
            if (row.refusal.empty())
            {
                EXPECT_EQ(titles, usersFile ? std::vector<juce::String>{FirmwareUpdateFlow::kReplaceTitle}
                                            : std::vector<juce::String>{});
                EXPECT_EQ(mBurns[0].file, target);
                EXPECT_EQ(nrv::test::Md5Hex(nrv::test::ReadFile(target)), nrv::test::Md5Hex(row.body));
                EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
            }
            else
            {
                ASSERT_FALSE(modal.Records().empty());
                const auto& box = modal.Records().back();
                EXPECT_EQ(box.title, "Automatic download failed");
                const juce::String said = "Unable to download the firmware for " + juce::String(row.family.device) +
                                          ": the downloaded file failed this device's firmware check (" +
                                          juce::String(row.refusal);
                EXPECT_TRUE(box.text.startsWith(said)) << box.text;
                EXPECT_TRUE(box.text.contains(") and was removed")) << box.text;
                EXPECT_EQ(box.text.endsWith("; " + target.getFullPathName() + " is left as it was"), usersFile)
                    << box.text;
                EXPECT_EQ(mBurns[0].file, juce::File());
                if (usersFile)
                {
                    EXPECT_EQ(nrv::test::Md5Hex(nrv::test::ReadFile(target)), nrv::test::Md5Hex("the user's own"));
                }
                EXPECT_EQ(target.existsAsFile(), usersFile);
                EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), usersFile ? 1 : 0);
            }
            EXPECT_EQ(modal.UnusedAnswers(), 0);
            EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
        }
}

TEST_F(FlowTest, CancelledDownloadEndsTheFlowWithoutBurnOrChooser)
{
    HttpRoute route;
    route.stallAfter = 1000;
    Publish(nrv::test::PatternBody(50000), route);
    // The stall holds until the cancel has been taken: neither the downloader's time-out nor the
    // wait's limits end the download first.
    const auto downloader = mManager->GetProductInfo(kKey).mDownloader;
    downloader->SetTimeout(nrv::test::kPatience);
    mDownloadModal.cancelWhen = [downloader] { return downloader->GetProgress() > 0.0; };
    FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kDownloadLatest);
    flow.downloadLimits = {10, nrv::test::kPatienceMs, nrv::test::kPatienceMs};
    flow.Run(false);
    EXPECT_EQ(mDownloadModal.downloadWindows, 1);
    EXPECT_TRUE(mBurns.empty());
    EXPECT_TRUE(mDownloadModal.Records().empty());
    const um::ProductInfo info = mManager->GetProductInfo(kKey);
    EXPECT_NE(info.mInstaller.GetState(), um::kStateDownloadInProgress);
    EXPECT_FALSE(boost::filesystem::exists(info.mInstaller.GetInstallerFile()));
    EXPECT_FALSE(boost::filesystem::exists(info.mInstaller.GetPartialFile()));
    EXPECT_FALSE(mRunning);
    EXPECT_FALSE(nrv::BusyState::IsBusy());
}
} // namespace

// A device that answers nothing on its own ports but whose boot loader is plugged in: the
// alternatives that boot loader can belong to decide; when several share it, the updater of the
// burn that sent the device there (read again from the description since) does.
TEST_F(FlowTest, ADeviceInItsBootLoaderIsToldByTheBootLoaderThere)
{
    nrv::FirmwareUpdater own = Record("wexell", "Own_*.nfw");
    own.updaterUsbProductIds = {kBootProduct};
    own.extraParameters = juce::JSON::parse(R"({"blockSize": 256})");
    nrv::FirmwareUpdater shared = Record("wexell", "Shared_*.nfw");
    shared.extraParameters = juce::JSON::parse(R"({"blockSize": 128})");
    const std::vector<nrv::Alternative> alternatives = {Alternative("Own", "", own), Alternative("Shared", "", shared)};
    nrv::FirmwareUpdater readAgain = own;
    readAgain.extraParameters = juce::JSON::parse(R"({"blockSize": 256})");
    nrv::FirmwareUpdater another = Record("wexell", "Another_*.nfw");

    nrv::FirmwareUpdater chosen;
    EXPECT_FALSE(FirmwareUpdateFlow::SelectBootLoaderUpdater(alternatives, &readAgain, chosen));

    // Only the shared alternative lists the boot loader's second id.
    nrv::devicesim::SimulatedDevice::Config config;
    config.name = "Second Boot Loader";
    config.usb = {static_cast<std::uint16_t>(kBootVendor), 0x0fdf};
    nrv::devicesim::SimulatedDevice second(mBackend, config);
    second.Plug();
    ASSERT_TRUE(FirmwareUpdateFlow::SelectBootLoaderUpdater(alternatives, nullptr, chosen));
    EXPECT_EQ(chosen.firmwareFilePattern, "Shared_*.nfw");
    second.Unplug();

    // Both list the first id.
    config.usb.productId = static_cast<std::uint16_t>(kBootProduct);
    nrv::devicesim::SimulatedDevice plugged(mBackend, config);
    plugged.Plug();
    chosen = {};
    EXPECT_FALSE(FirmwareUpdateFlow::SelectBootLoaderUpdater(alternatives, nullptr, chosen));
    EXPECT_FALSE(FirmwareUpdateFlow::SelectBootLoaderUpdater(alternatives, &another, chosen));
    EXPECT_FALSE(chosen.present);
    ASSERT_TRUE(FirmwareUpdateFlow::SelectBootLoaderUpdater(alternatives, &readAgain, chosen));
    EXPECT_TRUE(chosen == alternatives.front().firmwareUpdater);
}

// The updater of the last burn is the one whose device was asked to leave for its boot loader: a
// burn that ends before the request (a cancelled chooser, a refused file) leaves the one before.
TEST_F(FlowTest, TheLastBurnIsRecordedOnlyWhenTheBootLoaderIsAskedFor)
{
    SetAlternatives({Alternative("A", "", Record("yantic"))});
    nrv::FirmwareUpdater last;
    FirmwareUpdateFlow flow = Flow(FirmwareUpdateFlow::kUpgrade);
    flow.lastBurnUpdater = &last;
    mAskBootLoader = false;
    flow.Run(false);
    ASSERT_EQ(mBurns.size(), 1u);
    EXPECT_FALSE(last.present);

    mAskBootLoader = true;
    flow.Run(false);
    ASSERT_EQ(mBurns.size(), 2u);
    EXPECT_TRUE(last.present);
    EXPECT_EQ(last.name, "yantic");

    SetAlternatives({Alternative("A", "", Record("zubron"))});
    mAskBootLoader = false;
    flow.Run(false);
    ASSERT_EQ(mBurns.size(), 3u);
    EXPECT_EQ(last.name, "yantic");
}
