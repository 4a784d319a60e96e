#include "app/core/ProgramFolders.h"
#include "app/shell/main/ApplicationUpdateCheck.h"
#include "platform/ScriptedModal.h"
#include "tests/support/TestEnvironment.h"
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
const char* const kSoftPath = "/api/resources/soft/nrvu/windows/latest";

void PublishProgram(LocalHttpServer& server, const std::string& version)
{
    nrv::test::Publish(
        server, {"nrvu", "soft", "windows", version, server.Url("/files/setup.exe"), nrv::test::Md5Hex("setup"), "5"});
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

    void Offer() const
    {
        ApplicationUpdateCheck::OfferApplicationUpdate(mServer.HostAndPort(), "/opt/nrv/Norvane",
                                                       Resources().getFullPathName().toStdString());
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
        const auto manager = ApplicationUpdateCheck::Run();
        EXPECT_NE(manager, nullptr) << setting;
    }
    EXPECT_EQ(SoftRequests(mServer), 0);
    EXPECT_TRUE(mModal.Records().empty());

    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    mModal.PressButton("Cancel");
    const auto manager = ApplicationUpdateCheck::Run();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(SoftRequests(mServer), 1);
    ASSERT_EQ(mModal.Records().size(), 1u);

    // The manager made here serves the firmware checks: it asks for the "nrv" platform.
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

TEST(ApplicationUpdateCheckUnconfigured, NoServiceMeansNoRequestAndNoOffer)
{
    ::unsetenv("NORVANE_UPDATE_SERVER");
    LocalHttpServer server;
    PublishProgram(server, "9.0.0.0");
    ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    nrv::WriteSetting(nrv::kAutoUpdateKey, nrv::kAutoUpdateEnabled);
    LogCapture log("description debug\n");

    const auto manager = ApplicationUpdateCheck::Run();
    ASSERT_NE(manager, nullptr);
    manager->AddProduct({"NRV-1", "firmware"}, "1.0");
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(log.Contains("Latest version already installed, no update available."));
}
