// The firmware update against the simulated synthesizer: mode switch, transfer, child chips, and
// every failure ending the update as one.
#include "tests/app/synth/FirmwareTestFiles.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"

#include "app/core/ProgramFolders.h"
#include "app/core/Resources.h"
#include "app/synth/HWDetector.h"
#include "app/synth/HWUpdater.h"
#include "app/synth/TorvikModelSettings.h"
#include "app/synth/TorvikTransfer.h"
#include "platform/ScriptedModal.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "testing/devicesim/SynthesizerUpdatePersonality.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <thread>

using namespace Velmora::TorvikRodaru;
using nrv::devicesim::SimulatedDevice;
using nrv::devicesim::SynthesizerUpdatePersonality;
using Report = SynthesizerUpdatePersonality::ChildReport;

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Version = std::array<std::uint8_t, 4>;
constexpr Version kBefore{1, 0, 0, 0};
constexpr Version kAfter{2, 0, 0, 0};

// Another device on the ports, then the synthesizer; the shipped key texts.
class UpdateRig
{
public:
    // Rebuilds the shared state an update reads, then plugs the devices. The settings, the
    // transfer timing, the detector and the updater are reached through statics that outlive a
    // rig, so whatever an earlier case left in them is set again here before any device appears.
    UpdateRig(const std::string& model, int restartRequests, bool inUpdateMode)
    {
        nrv::InstallShippedResources(juce::File(NRV_RESOURCES_DIR), nrv::kResourcesDir());
        Velmora::Resources::GetInstance()->AddNewResourcesPath(
            nrv::kResourcesDir().getChildFile("okvar").getFullPathName().toStdString());
        TorvikModelSettings::GetInstance()->SelectModel(model);
        // Read only after SelectModel, since the key text belongs to the selected model: 26
        // characters for Quandor, 24 for the other models used here.
        key = TorvikModelSettings::GetInstance()->GetKeyText();
        TorvikLinkTiming timing;
        // A restarting synthesizer is silent for a few requests, and each costs a whole wait; a
        // reply that a loaded machine holds back must still come within it.
        timing.detectionSliceMs = 10;
        // With slices of 10 ms this makes a full detection wait 50 × 10 = 500 ms, which is what
        // each request to a silent device costs.
        timing.detectionSlices = 50;
        timing.updateModeWaitMs = 0;
        timing.runnerSliceMs = 20;
        timing.runnerAckTimeoutMs = 1000;
        timing.childPollMs = 5;
        TorvikTransfer::SetTiming(timing);
        nrv::platform::SelectMidiBackend(backend);
        // Detector and updater are singletons. A device found by an earlier rig, or a stop still
        // requested, would otherwise reach into this one.
        HWDetector::GetInstance()->Reset();
        HWUpdater::GetInstance()->ClearStop();

        SimulatedDevice::Config other;
        other.name = "Other";
        other.identity.manufacturer = {0x7d};
        // The other device goes in first, so the synthesizer is devices[1]. The tests below rely
        // on that index, and the update has to find the synthesizer although it is not the first
        // device on the ports.
        devices.push_back(std::make_unique<SimulatedDevice>(backend, other));
        SimulatedDevice::Config config;
        config.name = model;
        devices.push_back(std::make_unique<SimulatedDevice>(backend, config));
        auto personality =
            std::make_unique<SynthesizerUpdatePersonality>(*devices.back(), model, restartRequests, inUpdateMode);
        // Kept as a plain pointer before the device takes ownership of the personality. It is
        // valid only until `devices` is cleared.
        synth = personality.get();
        // It runs any whole image it took as 2.0.0.0.
        synth->SetFirmwareVersions(kBefore, [](const Bytes&) { return std::optional<Version>(kAfter); });
        devices.back()->AddPersonality(std::move(personality));
        for (auto& device : devices)
            device->Plug();
    }

    // The updater closes its device while devices and backend still exist, then the devices go,
    // and the backend is deselected last. The updater outlives the rig, so it must not keep a
    // device of a backend that is being torn down.
    ~UpdateRig()
    {
        HWUpdater::GetInstance()->CloseDevice();
        devices.clear();
        nrv::platform::SelectMidiBackend(nullptr);
    }

    // Named as a file of version 2.0.0.0 unless another name is given.
    juce::File WriteImage(const Bytes& image, const juce::String& name = "firmware/Synth_2.0.0.0.ovf")
    {
        const juce::File file = nrv::test::DataRoot().getChildFile(name);
        // Several cases write the same name, so the file of the case before is removed first.
        file.deleteFile();
        // The image is written with the key of the model this rig selected, so a file belongs to
        // its rig's model.
        nrv::test::WriteOvfFile(file, image, key);
        return file;
    }

    std::string key;
    std::shared_ptr<nrv::platform::VirtualMidiBackend> backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    SynthesizerUpdatePersonality* synth = nullptr;
};
} // namespace

TEST(HWUpdater, UpdatesInEitherModeByteExactly)
{
    struct Case
    {
        const char* model;
        bool inUpdateMode;
        // Four requests therefore keep the device silent for two detections after the switch, and
        // two for one.
        int restartRequests; // two per detection of a silent device
        // Requests for update mode the synthesizer should have seen: none when it is already in
        // that mode, otherwise one.
        int switches;
        // Message boxes expected. Only the run with child chips, here Quandor's, asks for a
        // reboot.
        int boxes;
    };
    const Case cases[] = {
        {"Quandor", true, 0, 0, 1},
        {"Quandor", false, 4, 1, 1},
        {"Oskel", false, 0, 1, 0},
        {"Pirrel", false, 2, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.model) + (c.inUpdateMode ? " in update mode" : ""));
        nrv::test::CapturedLogLines log("midi notice\n");
        UpdateRig rig(c.model, c.restartRequests, c.inUpdateMode);
        // Each report is a sub command and two values. The last one, {1, 127, 10}, lets the update
        // end well and is what the status text "127:10" is checked against.
        rig.synth->SetChildReports({{4, 0, 50}, {1, 3, 12}, {1, 127, 10}});
        nrv::platform::ScriptedModal modal;
        nrv::platform::ScopedModal scoped(modal);
        // The answer is queued beforehand because UpdateFirmware does not return while its box is
        // open. For the models without a box it stays unused.
        modal.PressButton("OK");
        const Bytes image = nrv::test::CountingImage(1000);
        const juce::File file = rig.WriteImage(image);
        const bool quandor = std::string(c.model) == "Quandor";
        EXPECT_EQ(rig.key.size(), quandor ? 26u : 24u);
        // The second argument asks for the child chips to be updated too, so the child command is
        // expected once with it and not at all without it.
        EXPECT_TRUE(HWUpdater::GetInstance()->UpdateFirmware(file, quandor));
        EXPECT_EQ(rig.synth->BootLoader().GetImage(), image);
        EXPECT_EQ(rig.synth->GetUpdateRequests(), c.switches);
        EXPECT_EQ(rig.synth->GetChildCommands(), quandor ? 1 : 0);
        // An assertion, not an expectation, since the first record is read next.
        ASSERT_EQ(static_cast<int>(modal.Records().size()), c.boxes);
        if (c.boxes > 0)
        {
            EXPECT_EQ(modal.Records()[0].title, "Reboot Required");
            EXPECT_TRUE(modal.Records()[0].text.contains(c.model));
            EXPECT_EQ(HWUpdater::GetInstance()->GetChildStatusText(), "127:10");
        }
        EXPECT_EQ(log.Count("Update SUCCESSFUL..."), 1);
    }
}

TEST(HWUpdater, FailuresEndTheUpdateAsOne)
{
    struct Case
    {
        const char* name;
        int imageSize; // -1: no file at all
        std::vector<Report> reports;
        // The limit for the children's reports. 60000 is long enough not to matter, while 200
        // makes the limit itself the cause of the failure.
        int childWaitMs;
        const char* box;
        const char* line;
        bool sent; // anything went to the synthesizer
    };
    // {1, 127, 80} ends the children as a failure where {1, 127, 10} would end them well. {4, 0,
    // 50} alone reports progress but no end, so only the 200 ms limit finishes that case.
    const Case cases[] = {
        {"missing file", -1, {}, 60000, "Loading error", "", false},
        {"empty image", 0, {}, 60000, "", "Firmware file holds no image", false},
        {"last chip fails", 100, {{1, 127, 80}}, 60000, "Reboot Required", "Update children FAILED...", true},
        {"children never end", 100, {{4, 0, 50}}, 200, "Reboot Required", "Update children FAILED...", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nrv::test::CapturedLogLines log("midi notice\n");
        UpdateRig rig("Quandor", 0, false);
        // Taken after the rig is built, because its constructor sets the whole timing anew. Only
        // the child wait differs from it.
        TorvikLinkTiming timing = TorvikTransfer::GetTiming();
        timing.childWaitMs = c.childWaitMs;
        TorvikTransfer::SetTiming(timing);
        rig.synth->SetChildReports(c.reports);
        nrv::platform::ScriptedModal modal;
        nrv::platform::ScopedModal scoped(modal);
        modal.PressButton("OK");
        // This name gives no version either, yet the expected box is the loading error: a file
        // that cannot be opened is reported before its name is judged.
        juce::File file = nrv::test::DataRoot().getChildFile("firmware/absent.ovf");
        if (c.imageSize >= 0)
            file = rig.WriteImage(nrv::test::CountingImage(static_cast<std::size_t>(c.imageSize)));

        EXPECT_FALSE(HWUpdater::GetInstance()->UpdateFirmware(file, true));
        EXPECT_EQ(log.Count("Update SUCCESSFUL..."), 0);
        if (std::string(c.line).size() > 0)
        {
            EXPECT_EQ(log.Count(c.line), 1);
        }
        if (std::string(c.box).empty())
        {
            EXPECT_TRUE(modal.Records().empty());
        }
        else
        {
            ASSERT_FALSE(modal.Records().empty());
            EXPECT_EQ(modal.Records()[0].title, c.box);
            // A file that cannot be opened is named, with the reason.
            if (c.imageSize < 0)
            {
                EXPECT_TRUE(modal.Records()[0].text.contains(file.getFullPathName() + ":\nNo such file or directory"))
                    << modal.Records()[0].text;
            }
        }
        // A file that cannot be used must fail before the first message, so the synthesizer is not
        // put into update mode for nothing.
        EXPECT_EQ(rig.devices[1]->GetReceivedMessages().empty(), !c.sent);
        // Trying to load a missing file must not create it.
        EXPECT_FALSE(file.existsAsFile() && c.imageSize < 0);
        // Only the case whose children never end qualifies. Its one report carries 50, which is
        // read as a percentage and stays as 0.5 after the failure.
        if (c.reports.size() == 1 && c.reports[0].subCommand == 4)
        {
            EXPECT_FLOAT_EQ(HWUpdater::GetInstance()->GetChildProgress(), 0.5f);
        }
    }
}

// The device tells whether it runs what it took: an update ends well only when the device, back in
// normal operation, reports the version the file's name gives. Otherwise the failure says why, and
// no child chip is asked to update.
TEST(HWUpdater, EndsWellOnlyWhenTheDeviceComesBackWithTheFilesVersion)
{
    struct Case
    {
        const char* name;
        const char* model;
        const char* file;
        bool runs;           // the device runs the image it took
        const char* failure; // empty on success
    };
    // Missing parts of a version count as zero, so "Quandor_2" matches 2.0.0.0. The version has to
    // end the name: " (1)" after it makes the name one without a version.
    const Case cases[] = {
        {"runs it", "Quandor", "firmware/Quandor_2.0.0.0.ovf", true, ""},
        {"short version", "Quandor", "firmware/Quandor_2.ovf", true, ""},
        {"keeps its firmware", "Quandor", "firmware/Quandor_2.0.0.0.ovf", false,
         "The Quandor came back with firmware 1.0.0.0, not 2.0.0.0 of the file: it did not take the new firmware."},
        {"another version's name", "Quandor", "firmware/Quandor_2.1.0.0.ovf", true,
         "The Quandor came back with firmware 2.0.0.0, not 2.1.0.0 of the file: it did not take the new firmware."},
        {"no version in the name", "Quandor", "firmware/Quandor_new.ovf", true,
         "The name of the firmware file Quandor_new.ovf gives no version, which the Quandor must report after the "
         "update: nothing was sent."},
        {"a copy's name", "Quandor", "firmware/Quandor_2.0.0.0 (1).ovf", true,
         "The name of the firmware file Quandor_2.0.0.0 (1).ovf gives no version, which the Quandor must report "
         "after the update: nothing was sent."},
        {"without children, keeps its firmware", "Oskel", "firmware/Oskel_2.0.0.0.ovf", false,
         "The Oskel came back with firmware 1.0.0.0, not 2.0.0.0 of the file: it did not take the new firmware."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nrv::test::CapturedLogLines log("midi notice\n");
        UpdateRig rig(c.model, 0, false);
        // The children would end well if they were asked, so each failure here comes from the
        // version check alone.
        rig.synth->SetChildReports({{1, 127, 10}});
        if (!c.runs)
            rig.synth->SetFirmwareVersions(kBefore, [](const Bytes&) { return std::optional<Version>(); });
        nrv::platform::ScriptedModal modal;
        nrv::platform::ScopedModal scoped(modal);
        modal.PressButton("OK");
        const Bytes image = nrv::test::CountingImage(100);
        const bool quandor = std::string(c.model) == "Quandor";
        const bool ok = *c.failure == 0;

        EXPECT_EQ(HWUpdater::GetInstance()->UpdateFirmware(rig.WriteImage(image, c.file), quandor), ok);
        // A name without a version is refused before the synthesizer hears anything.
        const bool named = !juce::String(c.failure).contains("gives no version");
        // The image arrives whole even where the update fails on the version, because the device
        // can only report that after the transfer and its restart.
        EXPECT_EQ(rig.synth->BootLoader().GetImage(), named ? image : Bytes());
        EXPECT_EQ(rig.devices[1]->GetReceivedMessages().empty(), !named);
        EXPECT_EQ(HWUpdater::GetInstance()->GetFailureText(), c.failure);
        EXPECT_EQ(log.Count("Update SUCCESSFUL..."), ok ? 1 : 0);
        // The child command goes out only after the version has matched, and only for the model
        // updated with children.
        EXPECT_EQ(rig.synth->GetChildCommands(), quandor && ok ? 1 : 0);
    }
}

TEST(HWUpdater, StopWhileTheRebootBoxWaitsEndsTheTask)
{
    UpdateRig rig("Quandor", 0, false);
    const Bytes image = nrv::test::CountingImage(60);
    const juce::File file = rig.WriteImage(image);
    // The box is posted to the message thread, which this test keeps busy: only the stop answers.
    std::atomic<int> result{-1};
    // The update blocks in its box, so it runs on a thread of its own. The lambda uses `file` and
    // `result` by reference, which holds because the thread is joined before they go out of scope.
    std::thread worker([&] { result.store(HWUpdater::GetInstance()->UpdateFirmware(file, true) ? 1 : 0); });
    // The box comes after the whole image. The stop may land shortly before the box is up, and the
    // result has to be the same either way.
    nrv::test::WaitUntil([&] { return rig.synth->BootLoader().IsComplete(); });
    EXPECT_EQ(rig.synth->BootLoader().GetImage(), image);
    HWUpdater::GetInstance()->RequestStop();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(rig.synth->GetChildCommands(), 0);
    // The request stays set on the singleton until it is cleared, and would end the next update
    // too.
    HWUpdater::GetInstance()->ClearStop();
}

TEST(HWUpdater, ChildReportsAreLengthCheckedAndProgressIsZeroBeforeAnyUpdate)
{
    nrv::test::CapturedLogLines log("midi notice\n");
    HWUpdater* updater = HWUpdater::GetInstance();
    EXPECT_FLOAT_EQ(updater->GetUpdateProgress(), 0.0f);
    // A short report and one claiming fewer than three bytes change nothing.
    const std::vector<Bytes> reports = {
        {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x03, 0x44, 0x01, 0xf7},
        {0xf0, 0x00, 0x31, 0x7c, 0x06, 0x01, 0x00, 0x02, 0x44, 0x01, 0x7f, 0x0a, 0xf7},
    };
    // The handler is called directly, with neither rig nor device, so only its own length checks
    // stand between these bytes and the updater's state.
    for (const Bytes& report : reports)
        updater->HandleChildStatus(juce::MidiMessage(report.data(), static_cast<int>(report.size())));
    // No report line in the log shows that both messages were dropped before being taken as a
    // status.
    EXPECT_EQ(log.Count("[SubCmd:"), 0);
    EXPECT_FLOAT_EQ(updater->GetUpdateProgress(), 0.0f);
}
