#include "app/shell/main/ApplicationUpdateCheck.h"
#include "app/shell/main/MainWindow.h"
#include "tests/app/shell/main/MainTestSupport.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using nrv::ApplicationUpdateCheck;
using nrv::platform::ScriptedModal;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;

namespace
{
const char* const kSoftPath = "/api/resources/soft/nrvu/linux/latest";

void PublishProgram(LocalHttpServer& server, const std::string& version)
{
    nrv::test::Publish(
        server, {"nrvu", "soft", "linux", version, server.Url("/files/setup.exe"), nrv::test::Md5Hex("setup"), "5"});
}

int SoftRequests(const LocalHttpServer& server)
{
    int count = 0;
    for (const auto& request : server.Requests())
        count += request.target.rfind(kSoftPath, 0) == 0 ? 1 : 0;
    return count;
}

class ApplicationUpdateCheckTest : public testing::Test
{
protected:
    void SetUp() override { ::setenv("NORVANE_UPDATE_SERVER", mServer.HostAndPort().c_str(), 1); }
    void TearDown() override { ::unsetenv("NORVANE_UPDATE_SERVER"); }

    // The service's answer as the check's thread gets it, handled as the message thread does.
    void Offer() const
    {
        Velmora::UpdateManager::AutoUpdater updater(
            ApplicationUpdateCheck::kProductName, ApplicationUpdateCheck::kProductSku,
            Resources().getFullPathName().toStdString(), ApplicationUpdateCheck::kOwnVersion, mServer.HostAndPort());
        ApplicationUpdateCheck::HandleAnswer(updater, "/opt/nrv/Norvane");
    }

    // A check of the configured service, waited for with the message loop running: nothing is
    // shown before the loop runs, since the answer comes through it.
    void Check()
    {
        const std::size_t shown = mModal.Records().size();
        ApplicationUpdateCheck check(mServer.HostAndPort(), "/opt/nrv/Norvane",
                                     Resources().getFullPathName().toStdString());
        EXPECT_EQ(mModal.Records().size(), shown);
        EXPECT_TRUE(nrv::test::PumpUntil([&] { return !check.IsWaiting(); }));
    }

    static juce::File Resources() { return nrv::kResourcesDir(); }

    LocalHttpServer mServer;
    ScriptedModal mModal;
    nrv::platform::ScopedModal mScope{mModal};
};
} // namespace

TEST_F(ApplicationUpdateCheckTest, TheServiceIsAskedOnlyWhenAutoUpdateIsEnabled)
{
    PublishProgram(mServer, "1.4.0.1");
    for (const char* setting : {"AUTO_UPDATE_DISABLED", "", "auto_update_enabled", "AUTO_UPDATE_ENABLED "})
    {
        nrv::WriteSetting(nrv::kAutoUpdateKey, setting);
        Check();
    }
    nrv::test::Pump(50);
    EXPECT_EQ(SoftRequests(mServer), 0);
    EXPECT_TRUE(mModal.Records().empty());

    // The answer is offered on the message thread once the service has answered.
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    mModal.PressButton("Cancel");
    Check();
    EXPECT_EQ(SoftRequests(mServer), 1);
    ASSERT_EQ(mModal.Records().size(), 1u);

    // The firmware checks' manager asks for the "nrv" platform.
    const auto manager = ApplicationUpdateCheck::CreateUpdateManager(mServer.HostAndPort());
    nrv::test::Publish(mServer, {"NRV-1", "firmware", "nrv", "2.0", mServer.Url("/f.syx"), "", ""});
    manager->AddProduct({"NRV-1", "firmware"}, "1.0");
    EXPECT_EQ(manager->GetProductInfo({"NRV-1", "firmware"}).mDescription.mLatestVersion, "2.0");
}

TEST_F(ApplicationUpdateCheckTest, OfferAndHandOver)
{
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    LogCapture log("description debug\nupdate_manager debug\n");

    // The same version, an older one, or none published: no offer, one log line.
    for (const char* published : {"1.3.1.667", "1.3.1.99", ""})
    {
        if (*published != '\0')
            PublishProgram(mServer, published);
        else
            mServer.SetRoute(kSoftPath, {404, "{}"});
        Offer();
    }
    EXPECT_TRUE(mModal.Records().empty());
    EXPECT_TRUE(log.Contains("Latest version already installed, no update available."));
    // 1.3.1.99 is older than 1.3.1.667 although it sorts after it as text.
    EXPECT_FALSE(log.Contains("Auto Update started..."));

    PublishProgram(mServer, "1.4.0.1");
    const std::function<void()> refusals[] = {
        [&] { mModal.PressButton("Cancel"); },
        [&] { mModal.PressKey(juce::KeyPress(juce::KeyPress::escapeKey)); },
    };
    for (const auto& refuse : refusals)
    {
        refuse();
        Offer();
    }
    ASSERT_EQ(mModal.Records().size(), 2u);
    for (const auto& record : mModal.Records())
    {
        EXPECT_EQ(record.title, "Updates available");
        EXPECT_EQ(record.text, "A new update is available (version 1.4.0.1). Do you want to install it ?");
        EXPECT_EQ(record.items, juce::StringArray("Ok", "Cancel"));
    }
    EXPECT_FALSE(log.Contains("Auto Update started..."));

    // "Ok" without an updater tool, then with one that cannot be started.
    mModal.PressButton("Ok");
    mModal.PressButton("Ok");
    Offer();
    ASSERT_EQ(mModal.Records().size(), 4u);
    EXPECT_TRUE(log.Contains("Auto Update started..."));
    EXPECT_EQ(mModal.Records()[3].title, "AutoUpdate Failed");
    EXPECT_EQ(mModal.Records()[3].text, "Updater tool missing.\nPlease download version on the website.");

    nrv::test::WriteFile(Resources().getChildFile("updater.exe"), "not a program");
    ::chmod(Resources().getChildFile("updater.exe").getFullPathName().toRawUTF8(), 0755);
    nrv::kProductDataDir().createDirectory();
    mModal.PressButton("Ok");
    mModal.PressButton("Ok");
    Offer();
    ASSERT_EQ(mModal.Records().size(), 6u);
    EXPECT_EQ(mModal.Records()[5].title, "AutoUpdate Failed");
    EXPECT_EQ(mModal.Records()[5].text, "Failed to launch updater.\nPlease download version on the website.");
    EXPECT_EQ(mModal.UnusedAnswers(), 0);
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
}

// A check the service does not answer usably says so in the log, not that the latest version is
// installed; an updater tool that others may write is refused, and the box says so.
TEST_F(ApplicationUpdateCheckTest, AFailedCheckAndARefusedToolAreNamedForWhatTheyAre)
{
    LogCapture log("description debug\nupdate_manager debug\n");
    for (const nrv::test::HttpRoute& route : {nrv::test::HttpRoute{500, "{}"}, nrv::test::HttpRoute{200, "not json"}})
    {
        mServer.SetRoute(kSoftPath, route);
        Offer();
    }
    EXPECT_TRUE(mModal.Records().empty());
    EXPECT_FALSE(log.Contains("Latest version already installed"));
    EXPECT_TRUE(log.Contains("Could not check for a newer version: the update service gave no usable answer."));

    PublishProgram(mServer, "1.4.0.1");
    const juce::File tool = Resources().getChildFile("updater.exe");
    nrv::test::WriteFile(tool, "a program");
    ::chmod(tool.getFullPathName().toRawUTF8(), 0777);
    mModal.PressButton("Ok");
    mModal.PressButton("Ok");
    Offer();
    ASSERT_EQ(mModal.Records().size(), 2u);
    EXPECT_EQ(mModal.Records()[1].title, "AutoUpdate Failed");
    EXPECT_EQ(mModal.Records()[1].text,
              "Updater tool refused: others than its owner may write it.\nPlease download version on the website.");
    EXPECT_TRUE(mModal.Problems().isEmpty()) << mModal.Problems().joinIntoString("\n");
}

// A published version that is no version of two to four parts of digits within 16 bits is an
// unreadable answer: never offered, and never taken for the version installed.
TEST_F(ApplicationUpdateCheckTest, AVersionThatIsNoVersionIsAnUnreadableAnswer)
{
    for (const char* published : {"-1.0.0.0", "1.3.2.-5", "+2.0", "2.0.0.0.1", "65536.0.0.0", "9", "1..2"})
    {
        LogCapture log("description debug\nupdate_manager debug\n");
        PublishProgram(mServer, published);
        Offer();
        EXPECT_TRUE(mModal.Records().empty()) << published;
        EXPECT_FALSE(log.Contains("Latest version already installed")) << published;
        EXPECT_TRUE(log.Contains("Could not check for a newer version: the update service gave no usable answer."))
            << published << "\n"
            << log.All();
        EXPECT_TRUE(log.Contains("Unreadable version '" + std::string(published) + "' published for nrvu"))
            << published << "\n"
            << log.All();
    }
}

// Without a service, or with one at an address the program does not use, nothing is asked, and the
// log says so rather than that the latest version is installed or that the service gave no usable
// answer. A refused address is named, its password hidden and its control characters escaped.
TEST(ApplicationUpdateCheckUnconfigured, NoServiceOrARefusedOneMeansNoRequestAndNoOffer)
{
    ::unsetenv("NORVANE_UPDATE_SERVER");
    LocalHttpServer server;
    PublishProgram(server, "9.0.0.0");
    ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    const std::string refused = "| warning | The update service is set to ";
    const std::string notLooked = "): no newer version was looked for.";
    const struct
    {
        std::string service;
        std::string logged;
    } cases[] = {
        {"", "| notice | No update service is set: no newer version was looked for."},
        {"ftp://" + server.HostAndPort(),
         refused + "\"ftp://" + server.HostAndPort() +
             "\", an address the program does not use (unsupported URL scheme 'ftp' (only https, and http to this "
             "computer)" +
             notLooked},
        {"http://nrv:secret@updates.example.com",
         refused + "\"http://nrv:***@updates.example.com\", an address the program does not use (plain HTTP to "
                   "updates.example.com refused: only HTTPS is used beyond this computer" +
             notLooked},
        {"ftp://x\n[LOG] forged", refused + "\"ftp://x\\n[LOG] forged\", an address the program does not use ("},
    };
    for (const auto& c : cases)
    {
        LogCapture log("description debug\n");
        {
            ApplicationUpdateCheck check(c.service, "/opt/nrv/Norvane",
                                         nrv::kResourcesDir().getFullPathName().toStdString());
            EXPECT_TRUE(nrv::test::PumpUntil([&] { return !check.IsWaiting(); }));
        }
        EXPECT_TRUE(log.Contains(c.logged)) << c.service << "\n" << log.All();
        EXPECT_FALSE(log.Contains("Latest version already installed")) << log.All();
        EXPECT_FALSE(log.Contains("Could not check for a newer version")) << log.All();
        EXPECT_FALSE(log.Contains("secret")) << log.All();
        for (const std::string& line : log.Lines())
            EXPECT_EQ(line.rfind("[LOG] forged", 0), std::string::npos) << line;
    }
    const auto manager = ApplicationUpdateCheck::CreateUpdateManager("");
    manager->AddProduct({"NRV-1", "firmware"}, "1.0");
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_TRUE(server.Requests().empty());
}

// The main controller's start-up check beside the real window, against a service that trickles its
// reply (a byte every 25 ms, each well within the per-read time-out; about ten seconds in all).
class StartUpCheckTest : public nrv::test::MainControllerFixture
{
protected:
    StartUpCheckTest() { ::setenv("NORVANE_UPDATE_SERVER", mServer.HostAndPort().c_str(), 1); }
    ~StartUpCheckTest() override { ::unsetenv("NORVANE_UPDATE_SERVER"); }

    LocalHttpServer mServer;
};

TEST_F(StartUpCheckTest, TheWindowWorksWhileTheServiceTricklesAndQuittingDoesNotWaitForIt)
{
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    nrv::test::HttpRoute slow{
        200, nrv::test::ResourceReply({"nrvu", "soft", "linux", "1.4.0.1", mServer.Url("/files/setup.exe"), "", "5"})};
    slow.trickleMs = 25;
    mServer.SetRoute(kSoftPath, slow);

    mController = std::make_unique<nrv::MainController>();
    nrv::Commands::GetInstance()->setFirstCommandTarget(mController.get());
    auto window = std::make_unique<nrv::MainWindow>(*mController);
    mController->CheckApplicationUpdate();

    // The service is being asked, and meanwhile the window is up and runs commands.
    ASSERT_TRUE(nrv::test::PumpUntil([&] { return SoftRequests(mServer) == 1; }));
    EXPECT_TRUE(window->isShowing());
    EXPECT_TRUE(Invoke(nrv::CommandIds::kAutoUpdate));
    EXPECT_EQ(nrv::ReadSetting(nrv::kAutoUpdateKey), "AUTO_UPDATE_DISABLED");
    nrv::test::Pump(100);
    EXPECT_TRUE(mController->IsApplicationUpdateCheckWaiting());

    // Quitting ends the request at once, its answer dropped.
    mController->StopServiceRequests();
    EXPECT_FALSE(mController->IsApplicationUpdateCheckWaiting());
    EXPECT_EQ(mServer.CompletedAnswers(kSoftPath), 0);
    nrv::test::Pump(100);
    EXPECT_TRUE(mModal.Records().empty());
    window.reset();
}
