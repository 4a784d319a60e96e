#include "app/core/ProgramFolders.h"
#include "app/firmware/FirmwareVersionCheck.h"
#include "platform/ScriptedModal.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"
#include "tests/updatemanager/support/LocalHttpServer.h"
#include "tests/updatemanager/support/LogCapture.h"
#include "tests/updatemanager/support/ServiceFixture.h"
#include "updatemanager/UpdateManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nrv::Alternative;
using nrv::CheckFirmwareVersion;
using nrv::FirmwareCheckAnswer;
using nrv::FirmwareCheckInput;
using nrv::FirmwareUpdater;
using nrv::FirmwareVersionCheck;
using nrv::test::HttpRoute;
using nrv::test::LocalHttpServer;
using nrv::test::LogCapture;
using nrv::test::PublishedResource;
using nrv::test::PumpUntil;
using nrv::test::WaitUntil;
using Velmora::UpdateManager::UpdateManager;

namespace
{
FirmwareUpdater Updater(const char* sku)
{
    FirmwareUpdater updater;
    updater.present = true;
    updater.name = "yantic";
    updater.sku = sku;
    return updater;
}

Alternative Alt(const char* name, int productId, const char* member, const char* updateOnly, const char* sku)
{
    Alternative alternative;
    alternative.valid = true;
    alternative.altName = name;
    alternative.usbProductId = productId;
    alternative.familyMemberId = member;
    alternative.updateOnlyFamilyMemberId = updateOnly;
    if (sku != nullptr)
    {
        alternative.firmwareUpdater = Updater(sku);
        alternative.hasFirmwareUpdater = true;
    }
    return alternative;
}

juce::StringArray Names(const std::vector<Alternative>& alternatives)
{
    juce::StringArray names;
    for (const auto& alternative : alternatives)
        names.add(alternative.altName);
    return names;
}

// A connected device of one alternative whose updater has `sku`.
FirmwareCheckInput DeviceInput(const char* sku, const char* firmware, const char* minimum = "0.0.0.0")
{
    FirmwareCheckInput input;
    input.connected = true;
    input.connectedProductId = 0x20;
    input.firmwareVersion = firmware;
    input.minimalVersion = minimum;
    input.deviceName = "Korvel 25";
    input.alternatives = {Alt("Korvel 25", 0x20, "0102", "", sku)};
    return input;
}

juce::File FirmwareDir()
{
    return nrv::kFirmwareDir();
}

void PutFile(const juce::String& name)
{
    nrv::test::WriteFile(FirmwareDir().getChildFile(name), "firmware");
}

void PublishFirmware(LocalHttpServer& server, const std::string& sku, const std::string& version)
{
    nrv::test::Publish(server, PublishedResource{sku, "firmware", "nrv", version, server.Url("/files/" + sku + ".syx"),
                                                 nrv::test::Md5Hex("fw"), "2"});
}

struct Answer
{
    int count = 0;
    bool available = false;
    juce::String version;
};

void Listen(FirmwareVersionCheck& check, Answer& answer)
{
    check.onAnswer = [&answer](bool available, const juce::String& version)
    {
        ++answer.count;
        answer.available = available;
        answer.version = version;
    };
}
} // namespace

TEST(FirmwareMatching, AlternativesFitTheDevice)
{
    const std::vector<Alternative> family = {
        Alt("A", 0x20, "010[12]", "", "SKU-A"),
        Alt("B", 0x20, "0203", "0f??", "SKU-B"),
        Alt("C", 0x30, "*", "", "SKU-C"),
    };
    const struct
    {
        bool connected;
        int productId;
        const char* member;
        juce::StringArray expected;
    } cases[] = {
        {true, 0x20, "", {"A", "B"}},                             // no member known: every entry of the product
        {true, 0x20, "0102", {"A"}},                              // the member pattern, from a set
        {true, 0x20, "0F12", {"B"}},                              // update-only pattern, case ignored
        {true, 0x30, "0102", {"C"}},        {true, 0x40, "", {}}, // no entry for that product
        {false, 0x40, "", {"A", "B", "C"}},                       // not connected: any product
        {false, 0, "0203", {"B", "C"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(nrv::GetMatchingAlternatives(family, c.connected, c.productId, c.member)), c.expected)
            << c.productId << " " << c.member;

    // A single entry is used whatever the device says.
    const std::vector<Alternative> single = {Alt("Only", 0x20, "0102", "", "SKU")};
    EXPECT_EQ(Names(nrv::GetMatchingAlternatives(single, true, 0x99, "7777")), juce::StringArray("Only"));

    // The identity text counts only while the ports are open.
    FirmwareCheckInput input;
    input.alternatives = family;
    input.connected = true;
    input.connectedProductId = 0x20;
    input.identityText = "0203";
    EXPECT_EQ(Names(nrv::GetMatchingAlternatives(input)), juce::StringArray("A", "B"));
    input.portsOpen = true;
    EXPECT_EQ(Names(nrv::GetMatchingAlternatives(input)), juce::StringArray("B"));
}

TEST(FirmwareMatching, OneSharedUpdaterOrNone)
{
    FirmwareUpdater chosen = Updater("BEFORE");
    EXPECT_FALSE(nrv::SelectFirmwareUpdater({}, chosen));
    EXPECT_EQ(chosen.sku, "BEFORE");

    // Two alternatives naming different updaters: none is chosen and the record stays.
    EXPECT_FALSE(nrv::SelectFirmwareUpdater({Alt("A", 1, "", "", "X"), Alt("B", 1, "", "", "Y")}, chosen));
    EXPECT_EQ(chosen.sku, "BEFORE");

    EXPECT_TRUE(nrv::SelectFirmwareUpdater({Alt("A", 1, "", "", "X"), Alt("B", 2, "", "", "X")}, chosen));
    EXPECT_EQ(chosen.sku, "X");

    // An alternative without updater is copied as such.
    EXPECT_TRUE(nrv::SelectFirmwareUpdater({Alt("A", 1, "", "", nullptr)}, chosen));
    EXPECT_FALSE(chosen.present);
    EXPECT_EQ(chosen.sku, "");
}

TEST(FirmwareLocalFiles, VersionFromTheFileName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ABC_Firmware_Update_1.0.4.3.fw", "1.0.4.3"},
        {"ABC_Firmware_Update_1.0.4.3", "1.0.4.3"}, // no extension: the last component stays
        {"ABC_Firmware_Update_1.0.10.syx", "1.0.10"},
        {"ABC_Firmware_Update_7", "7"},
        {"KST.49_Firmware_Update_2", "2"}, // a SKU's own dot is no extension
        {"ABC_Firmware_Update_2.0_beta.bin", "beta"},
        {"ABC_Firmware_Update_.fw", ""},
    };
    for (const auto& [name, version] : cases)
        EXPECT_EQ(nrv::FirmwareFileVersion(name), version) << name;
}

TEST(FirmwareLocalFiles, ZeroOneOrTwoMatchingFiles)
{
    LogCapture log("description debug\n");
    const FirmwareCheckInput device = DeviceInput("ABC", "1.0.9");

    // Nothing that matches: files of other SKUs, a folder named like a firmware file.
    PutFile("XYZ_Firmware_Update_9.0.fw");
    FirmwareDir().getChildFile("ABC_Firmware_Update_9.0").createDirectory();
    FirmwareCheckAnswer answer = CheckFirmwareVersion(device, nullptr, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded);
    EXPECT_FALSE(answer.firmwareUpdateAvailable);
    EXPECT_TRUE(log.Contains("[Firmware Update] No firmware found locally\\n[LOG] ## kFirmwareDir.getFullPathName() = " +
                             FirmwareDir().getFullPathName().toStdString() +
                             "\\n[LOG] ## fileFormat = ABC_Firmware_Update_*"));

    // One newer file, numerically newer only (1.0.10 above 1.0.9), name case ignored.
    PutFile("abc_firmware_update_1.0.10.fw");
    answer = CheckFirmwareVersion(device, nullptr, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kUpdateNeeded);
    EXPECT_TRUE(answer.firmwareUpdateAvailable);
    EXPECT_EQ(answer.latestFirmwareVersion, "1.0.10");
    EXPECT_EQ(answer.firmwareUpdateFile, FirmwareDir().getChildFile("abc_firmware_update_1.0.10.fw").getFullPathName());
    EXPECT_TRUE(log.Contains("[Firmware Update] FW file found, update needed to rev \\n[LOG] ## version = 1.0.10"));

    // Two files: no offer at all.
    PutFile("ABC_Firmware_Update_1.0.11");
    answer = CheckFirmwareVersion(device, nullptr, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded);
    EXPECT_FALSE(answer.firmwareUpdateAvailable);
    EXPECT_EQ(answer.firmwareUpdateFile, "");
    EXPECT_TRUE(log.Contains("[Firmware Update] You should have only one firmware file"));

    // One file that is not newer: outdated, no offer. 1.0.4.3 without extension is not 1.0.4.
    FirmwareDir().getChildFile("abc_firmware_update_1.0.10.fw").deleteFile();
    FirmwareDir().getChildFile("ABC_Firmware_Update_1.0.11").deleteFile();
    PutFile("ABC_Firmware_Update_1.0.4.3");
    answer = CheckFirmwareVersion(DeviceInput("ABC", "1.0.4.3"), nullptr, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded);
    EXPECT_TRUE(log.Contains("FW file found but outdated\\n[LOG] ## version = 1.0.4.3"));
    answer = CheckFirmwareVersion(DeviceInput("ABC", "1.0.4"), nullptr, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kUpdateNeeded);
    EXPECT_EQ(answer.latestFirmwareVersion, "1.0.4.3");
}

TEST(FirmwareServiceDecision, StateLocalMinimumAndLatest)
{
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    const struct
    {
        const char* sku;
        const char* published; // nullptr: nothing published
        const char* local;
        const char* minimum;
        bool localFile; // a newer local file 9.9 lies ready
        int state;
        bool available;
        const char* latest;
        const char* file;
    } cases[] = {
        // No minimum: the notice shows the service's version, no popup.
        {"NOMIN", "1.2.0", "1.0.0", "0.0.0.0", true, 2, true, "1.2.0", ""},
        {"ABOVE", "1.2.0", "1.1.5", "1.1.0", true, 2, true, "1.2.0", ""},
        {"BELOW", "1.2.0", "1.0.0", "1.1.0", true, 3, true, "1.2.0", ""},
        // Compared number by number: 1.0.9 is below 1.0.10.
        {"NUMERIC", "1.0.10", "1.0.9", "1.0.10", true, 3, true, "1.0.10", ""},
        // Equal to the minimum, or a minimum above the latest: the local folder decides.
        {"EQUAL", "1.2.0", "1.1.0", "1.1.0", true, 3, true, "9.9", "EQUAL_Firmware_Update_9.9.fw"},
        {"EQUALNOFILE", "1.2.0", "1.1.0", "1.1.0", false, 2, true, "1.2.0", ""},
        {"MINHIGH", "1.2.0", "1.0.0", "2.0.0", false, 2, true, "1.2.0", ""},
        // Up to date, or nothing published: the local folder alone.
        {"CURRENT", "1.2.0", "1.2.0", "1.1.0", false, 2, false, "", ""},
        {"CURRENTFILE", "1.2.0", "1.2.0", "1.1.0", true, 3, true, "9.9", "CURRENTFILE_Firmware_Update_9.9.fw"},
        {"NONE", nullptr, "1.0.0", "1.1.0", false, 2, false, "", ""},
    };
    for (const auto& c : cases)
    {
        if (c.published != nullptr)
            PublishFirmware(server, c.sku, c.published);
        if (c.localFile)
            PutFile(juce::String(c.sku) + "_Firmware_Update_9.9.fw");
        const FirmwareCheckAnswer answer =
            CheckFirmwareVersion(DeviceInput(c.sku, c.local, c.minimum), &manager, FirmwareDir());
        EXPECT_EQ(answer.state, c.state) << c.sku;
        EXPECT_EQ(answer.firmwareUpdateAvailable, c.available) << c.sku;
        EXPECT_EQ(answer.latestFirmwareVersion, c.latest) << c.sku;
        EXPECT_EQ(answer.firmwareUpdateFile,
                  *c.file ? FirmwareDir().getChildFile(c.file).getFullPathName() : juce::String())
            << c.sku;
        EXPECT_EQ(answer.firmwareKey, Velmora::UpdateManager::ProductKey(c.sku, "firmware")) << c.sku;
        EXPECT_EQ(answer.firmwareUpdater.sku, c.sku);
    }
}

// A published version the program cannot compare part by part is an unreadable answer: logged as
// such, never offered, whatever the device runs.
TEST(FirmwareServiceDecision, AVersionThatIsNoVersionIsNeverOffered)
{
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    const struct
    {
        const char* sku;
        const char* published;
    } cases[] = {
        {"NEGATIVE", "-1.0.0.0"}, {"NEGPART", "1.3.2.-5"}, {"PLUS", "+2.0"},  {"FIVE", "2.0.0.0.1"},
        {"WIDE", "65536.0.0.0"},  {"ONE", "9"},             {"EMPTY", "1..2"}, {"SPACE", " 2.0"},
    };
    for (const auto& c : cases)
    {
        LogCapture log("description debug\n");
        PublishFirmware(server, c.sku, c.published);
        const FirmwareCheckAnswer answer =
            CheckFirmwareVersion(DeviceInput(c.sku, "1.0.0", "1.1.0"), &manager, FirmwareDir());
        EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded) << c.published;
        EXPECT_FALSE(answer.firmwareUpdateAvailable) << c.published;
        EXPECT_EQ(answer.latestFirmwareVersion, "") << c.published;
        EXPECT_TRUE(log.Contains("Unreadable version '" + std::string(c.published) + "' published for " + c.sku))
            << c.published << "\n"
            << log.All();
    }
}

TEST(FirmwareServiceDecision, DisconnectedOrWithoutUsableSku)
{
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    LogCapture log("description debug\n");

    // Not connected: no update, whatever the service and the folder say.
    PublishFirmware(server, "ABC", "2.0");
    PutFile("ABC_Firmware_Update_3.0.fw");
    FirmwareCheckInput disconnected = DeviceInput("ABC", "1.0", "1.5");
    disconnected.connected = false;
    FirmwareCheckAnswer answer = CheckFirmwareVersion(disconnected, &manager, FirmwareDir());
    EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded);
    EXPECT_FALSE(answer.firmwareUpdateAvailable);

    // No updater, two updaters, or a SKU that could leave its path segment or act as a wildcard:
    // nothing is asked and no file is looked for, although files would match.
    const std::size_t requests = server.Requests().size();
    PutFile("_Firmware_Update_5.0.fw");
    PutFile("a_b_Firmware_Update_5.0.fw");
    FirmwareCheckInput noUpdater = DeviceInput("X", "1.0");
    noUpdater.alternatives = {Alt("A", 0x20, "", "", nullptr)};
    FirmwareCheckInput twoUpdaters = DeviceInput("X", "1.0");
    twoUpdaters.alternatives = {Alt("A", 0x20, "", "", "ONE"), Alt("B", 0x20, "", "", "TWO")};
    for (const FirmwareCheckInput& input :
         {noUpdater, twoUpdaters, DeviceInput("a*b", "1.0"), DeviceInput("../x", "1.0"), DeviceInput("..", "1.0"),
          DeviceInput("a b", "1.0")})
    {
        answer = CheckFirmwareVersion(input, &manager, FirmwareDir());
        EXPECT_EQ(answer.state, FirmwareVersionCheck::kNoUpdateNeeded);
        EXPECT_FALSE(answer.firmwareUpdateAvailable);
        EXPECT_EQ(answer.firmwareUpdateFile, "");
    }
    EXPECT_EQ(server.Requests().size(), requests);
    EXPECT_FALSE(log.Contains("No firmware found locally"));
    EXPECT_TRUE(log.Contains("[Firmware Update] No valid firmware SKU for Korvel 25"));
}

TEST(FirmwareVersionCheckFlow, AnswerReachesThePanelAndThePopup)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    PublishFirmware(server, "ABC", "1.4.0");
    LogCapture log("description debug\n");

    FirmwareVersionCheck check;
    Answer answer;
    Listen(check, answer);
    int upgrades = 0;
    check.onFirmwareUpgrade = [&upgrades](bool useLatest)
    {
        EXPECT_TRUE(useLatest);
        ++upgrades;
    };

    modal.PressButton("Install");
    check.OnDeviceSelected(DeviceInput("ABC", "1.0.0", "1.2.0"), &manager, false);
    EXPECT_EQ(check.GetState(), FirmwareVersionCheck::kWaiting);
    // The updater and its key are known before the answer comes.
    EXPECT_EQ(check.GetFirmwareKey(), Velmora::UpdateManager::ProductKey("ABC", "firmware"));
    ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; }));
    EXPECT_EQ(check.GetState(), FirmwareVersionCheck::kIdle);
    EXPECT_TRUE(answer.available);
    EXPECT_EQ(answer.version, "1.4.0");
    EXPECT_TRUE(check.IsFirmwareUpdateAvailable());
    EXPECT_EQ(check.GetLatestFirmwareVersion(), "1.4.0");
    EXPECT_EQ(check.GetFirmwareUpdateFile(), "");
    EXPECT_EQ(check.GetFirmwareUpdater().sku, "ABC");
    EXPECT_TRUE(log.Contains("Asynchronous Callback : Server answer - Update Needed - Show popup"));

    ASSERT_EQ(modal.Records().size(), 1u);
    const auto& popup = modal.Records().front();
    EXPECT_TRUE(popup.async);
    EXPECT_EQ(popup.title, "Update Available");
    EXPECT_EQ(popup.text,
              "A new firmware update(1.4.0) is available for your Korvel 25.\nDo you want to install it now "
              "? \nThis update adds important features and contains bugfixes.");
    EXPECT_EQ(popup.items, juce::StringArray("Cancel", "Install"));
    EXPECT_EQ(upgrades, 0);
    modal.DeliverPending();
    EXPECT_EQ(upgrades, 1);

    // "Cancel" does nothing; an answer without a required update shows no popup.
    modal.PressButton("Cancel");
    check.OnDeviceSelected(DeviceInput("ABC", "1.0.0", "1.2.0"), &manager, false);
    ASSERT_TRUE(PumpUntil([&] { return answer.count == 2; }));
    modal.DeliverPending();
    EXPECT_EQ(upgrades, 1);

    check.OnDeviceSelected(DeviceInput("ABC", "1.3.0", "1.2.0"), &manager, false);
    ASSERT_TRUE(PumpUntil([&] { return answer.count == 3; }));
    EXPECT_TRUE(answer.available);
    EXPECT_EQ(answer.version, "1.4.0");
    EXPECT_EQ(modal.Records().size(), 2u);
    EXPECT_TRUE(log.Contains("Asynchronous Callback : Server answer - No Update Needed"));

    // A popup answered after its check object is gone reaches nothing.
    modal.PressButton("Install");
    {
        FirmwareVersionCheck gone;
        gone.onFirmwareUpgrade = [&upgrades](bool) { ++upgrades; };
        bool answered = false;
        gone.onAnswer = [&answered](bool, const juce::String&) { answered = true; };
        gone.Start(DeviceInput("ABC", "1.0.0", "1.2.0"), &manager);
        ASSERT_TRUE(PumpUntil([&] { return answered; }));
    }
    modal.DeliverPending();
    EXPECT_EQ(upgrades, 1);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST(FirmwareVersionCheckFlow, OnlyTheLatestSelectionAnswers)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    // The first device's answer comes while the second's is still awaited: it must not count.
    const auto serveSlowly = [&server](const std::string& sku, const std::string& version, int pauseMs)
    {
        HttpRoute route{200, nrv::test::ResourceReply({sku, "firmware", "nrv", version, server.Url("/f.syx"), "", ""})};
        route.pauseAfter = 10;
        route.pauseMs = pauseMs;
        server.SetRoute("/api/resources/firmware/" + sku + "/nrv/latest", route);
    };
    serveSlowly("FIRST", "5.0", 200);
    serveSlowly("SECOND", "2.0", 800);
    const auto asked = [&server](const std::string& target)
    {
        const std::vector<nrv::test::RecordedRequest> requests = server.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [&target](const nrv::test::RecordedRequest& request) { return request.target == target; });
    };
    const std::string first = "/api/resources/firmware/FIRST/nrv/latest";

    FirmwareVersionCheck check;
    Answer answer;
    Listen(check, answer);
    check.OnDeviceSelected(DeviceInput("FIRST", "1.0", "4.0"), &manager, false);
    // A check replaced before it asks never asks: the second selection waits for the first request.
    ASSERT_TRUE(WaitUntil([&] { return asked(first); }));
    check.OnDeviceSelected(DeviceInput("SECOND", "1.0"), &manager, false);
    EXPECT_EQ(check.GetFirmwareKey().first, "SECOND");
    // The first answer comes in full while the check still waits: nothing is taken until the
    // message loop runs.
    ASSERT_TRUE(WaitUntil([&] { return server.CompletedAnswers(first) == 1; }));

    ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; }));
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.version, "2.0");
    EXPECT_EQ(check.GetFirmwareUpdater().sku, "SECOND");
    EXPECT_EQ(check.GetLatestFirmwareVersion(), "2.0");
    EXPECT_TRUE(modal.Records().empty()); // the first device's required update is never offered

    // While a firmware update runs a selection only clears the offer.
    check.OnDeviceSelected(DeviceInput("FIRST", "1.0", "4.0"), &manager, true);
    nrv::test::Pump(300);
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(check.GetState(), FirmwareVersionCheck::kIdle);
    EXPECT_FALSE(check.IsFirmwareUpdateAvailable());
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(FirmwareVersionCheckFlow, NoServiceConfiguredUsesTheLocalFolderAlone)
{
    UpdateManager manager("", "", "nrv");
    PutFile("ABC_Firmware_Update_1.1.fw");
    FirmwareVersionCheck check;
    Answer answer;
    Listen(check, answer);
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    check.OnDeviceSelected(DeviceInput("ABC", "1.0"), &manager, false);
    ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; }));
    EXPECT_TRUE(answer.available);
    EXPECT_EQ(answer.version, "1.1");
    EXPECT_EQ(check.GetFirmwareUpdateFile(),
              FirmwareDir().getChildFile("ABC_Firmware_Update_1.1.fw").getFullPathName());
    ASSERT_EQ(modal.Records().size(), 1u);
}

TEST(FirmwareVersionCheckFlow, QuittingDuringACheck)
{
    LocalHttpServer server;
    HttpRoute slow{200, nrv::test::ResourceReply({"SLOW", "firmware", "nrv", "5.0", server.Url("/f.syx"), "", ""})};
    // Ten bytes, then nothing until the client leaves: the check waits however slow the machine.
    slow.stallAfter = 10;
    server.SetRoute("/api/resources/firmware/SLOW/nrv/latest", slow);
    LogCapture log("description debug\n");

    int answers = 0;
    auto manager = std::make_unique<UpdateManager>("", server.HostAndPort(), "nrv");
    {
        FirmwareVersionCheck check;
        check.onAnswer = [&answers](bool, const juce::String&) { ++answers; };
        check.OnDeviceSelected(DeviceInput("SLOW", "1.0", "4.0"), manager.get(), false);
        ASSERT_TRUE(PumpUntil(
            [&] { return log.Contains("Asynchronous Callback : Server does not answer - restart callback"); }));
        EXPECT_EQ(check.GetState(), FirmwareVersionCheck::kWaiting);
        // The owner's order: the checks end before the update manager goes.
        check.CancelAndWait();
        EXPECT_EQ(check.GetThreadCount(), 0);
        manager.reset();
        nrv::test::Pump(300);
    }
    EXPECT_EQ(answers, 0);
}

// A device whose version comes after its selection (the synthesizer, once its link has found it):
// the service is asked only once the version is there, with what the device reports then; a newer
// selection in the meantime leaves the earlier one unasked.
TEST(FirmwareVersionCheckFlow, AVersionStillToComeIsWaitedFor)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    LocalHttpServer server;
    UpdateManager manager("", server.HostAndPort(), "nrv");
    PublishFirmware(server, "ABC", "1.4.0");
    PublishFirmware(server, "XYZ", "1.4.0");

    FirmwareVersionCheck check;
    Answer answer;
    Listen(check, answer);
    bool pending = true;
    int captures = 0;
    juce::String reported;
    const auto capture = [&]
    {
        ++captures;
        return DeviceInput("ABC", reported.toRawUTF8(), "1.2.0");
    };

    // Unknown at the selection, which alone would offer a required update.
    check.OnDeviceSelected(
        DeviceInput("ABC", "Unknown", "1.2.0"), &manager, false, [&] { return pending; }, capture);
    EXPECT_EQ(check.GetState(), FirmwareVersionCheck::kWaiting);
    EXPECT_EQ(check.GetFirmwareKey(), Velmora::UpdateManager::ProductKey("ABC", "firmware"));
    nrv::test::Pump(500);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(captures, 0);

    reported = "1.3.0";
    pending = false;
    ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; }));
    EXPECT_EQ(captures, 1);
    EXPECT_TRUE(answer.available);
    EXPECT_TRUE(modal.Records().empty()); // 1.3.0 is above the minimum: nothing required

    // Replaced while it waits: never captured, never asked.
    pending = true;
    check.OnDeviceSelected(
        DeviceInput("ABC", "Unknown", "1.2.0"), &manager, false, [&] { return pending; }, capture);
    check.OnDeviceSelected(DeviceInput("XYZ", "1.0"), &manager, false);
    ASSERT_TRUE(PumpUntil([&] { return answer.count == 2; }));
    pending = false;
    nrv::test::Pump(500);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(answer.count, 2);
    EXPECT_EQ(check.GetFirmwareUpdater().sku, "XYZ");

    // Already there: asked at once.
    check.OnDeviceSelected(
        DeviceInput("ABC", "1.0.0", "1.2.0"), &manager, false, [] { return false; }, capture);
    ASSERT_TRUE(PumpUntil([&] { return answer.count == 3; }));
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(modal.Records().size(), 1u); // 1.0.0: the required update is offered
}

// The check's log says what the service did: it answered, with nothing for the product; it
// answered with nothing usable (a refusal, a text that is no JSON, no HTTP at all, a list of
// resources that cannot be read, a version that is no version); it did not answer; or no service
// was asked. Then the local folder alone decided.
// A slow answer's wait is said once.
TEST(FirmwareVersionCheckFlow, TheLogSaysWhatTheServiceDid)
{
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scope(modal);
    LocalHttpServer server;
    LocalHttpServer gone;
    const std::string goneService = gone.HostAndPort();
    gone.Stop();
    server.SetRoute("/api/resources/firmware/SPAM/nrv/latest", nrv::test::RawAnswer("SPAM\r\n\r\n"));
    server.SetRoute("/api/resources/firmware/TEXT/nrv/latest", {200, "no JSON here"});
    server.SetRoute("/api/resources/firmware/EMPTY/nrv/latest", {200, R"({"total": 0, "resources": []})"});
    server.SetRoute("/api/resources/firmware/COUNT/nrv/latest", {200, R"({"total": 2, "resources": [{}]})"});
    server.SetRoute("/api/resources/firmware/NOLIST/nrv/latest", {200, R"({"total": 1})"});
    nrv::test::Publish(server, PublishedResource{"ODD", "firmware", "nrv", "1.x", server.Url("/f.syx"), "", ""});
    HttpRoute late{200, nrv::test::ResourceReply({"LATE", "firmware", "nrv", "1.0", server.Url("/f.syx"), "", ""})};
    late.pauseAfter = 10;
    late.pauseMs = 60000;
    server.SetRoute("/api/resources/firmware/LATE/nrv/latest", late);
    LogCapture log("description debug\n");

    const std::string unusable =
        "Asynchronous Callback : Server answer unusable, local folder checked - No Update Needed";
    const struct
    {
        const char* sku;
        std::string service;
        const char* unknown; // the service state's line
        std::string decided; // the answer's line
    } cases[] = {
        {"MISSING", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product MISSING unknown: the update service's answer could not be used",
         unusable},
        {"TEXT", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product TEXT unknown: the update service's answer could not be used",
         unusable},
        {"SPAM", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product SPAM unknown: the update service's answer could not be used",
         unusable},
        {"ODD", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product ODD unknown: the update service's record of it could not be "
         "used",
         unusable},
        {"COUNT", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product COUNT unknown: the update service's list of resources could "
         "not be read",
         unusable},
        {"NOLIST", server.HostAndPort(),
         "[Firmware Update] Latest firmware of product NOLIST unknown: the update service's list of resources could "
         "not be read",
         unusable},
        {"GONE", goneService,
         "[Firmware Update] Latest firmware of product GONE unknown: the update service did not answer",
         "Asynchronous Callback : No server answer, local folder checked - No Update Needed"},
        {"NONE", "", "[Firmware Update] Latest firmware of product NONE unknown: no update service was asked",
         "Asynchronous Callback : No server asked, local folder checked - No Update Needed"},
        {"EMPTY", server.HostAndPort(), "[Firmware Update] No firmware available for product EMPTY",
         "Asynchronous Callback : Server answer - No Update Needed"},
    };
    for (const auto& c : cases)
    {
        UpdateManager manager("", c.service, "nrv");
        FirmwareVersionCheck check;
        Answer answer;
        Listen(check, answer);
        const std::size_t before = log.Lines().size();
        check.OnDeviceSelected(DeviceInput(c.sku, "1.0"), &manager, false);
        ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; })) << c.sku;
        const std::vector<std::string> all = log.Lines();
        const std::vector<std::string> lines(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const auto logged = [&lines](const std::string& text)
        { return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line)
                             { return line.find(text) != std::string::npos; }); };
        EXPECT_TRUE(logged(c.unknown)) << c.sku << "\n" << log.All();
        EXPECT_TRUE(logged(c.decided)) << c.sku << "\n" << log.All();
        EXPECT_EQ(logged("No firmware available"), std::string(c.unknown).find("No firmware available") != std::string::npos)
            << c.sku;
        EXPECT_EQ(logged("Server answer -"), c.decided.find("Server answer -") != std::string::npos) << c.sku;
    }

    // An answer that takes its time: its wait is logged once, however many times the timer asks.
    UpdateManager manager("", server.HostAndPort(), "nrv");
    FirmwareVersionCheck check;
    Answer answer;
    Listen(check, answer);
    const auto waits = [&log]
    {
        const std::vector<std::string> lines = log.Lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line)
                             { return line.find("Server does not answer - restart callback") != std::string::npos; });
    };
    const auto before = waits();
    check.OnDeviceSelected(DeviceInput("LATE", "1.0"), &manager, false);
    ASSERT_TRUE(PumpUntil([&] { return waits() > before; }));
    // Several more rounds of the timer.
    nrv::test::Pump(10 * FirmwareVersionCheck::kPollIntervalMs);
    EXPECT_EQ(waits(), before + 1);
    server.EndPauses();
    ASSERT_TRUE(PumpUntil([&] { return answer.count > 0; }));
    EXPECT_TRUE(log.Contains("Asynchronous Callback : Server answer - No Update Needed"));
}
