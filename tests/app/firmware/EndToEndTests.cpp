/*
 * Runs whole firmware updates through RunFirmwareUpdate against simulated boot loaders, for four
 * device families. Families() pairs each manager with its boot loader, its sample file and the
 * image that must arrive. A test plugs in the boot loader and queues the button presses before it
 * starts the runner, because that call returns only when the update has ended. It then reads the
 * recorded message boxes, the state of the boot loader and the MIDI port. Success, a refusal by
 * the device and ports closed during the transfer are covered.
 */
#include "tests/app/firmware/support/BurnFixture.h"
#include "tests/app/firmware/support/SampleFirmware.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace nrv::testing;
using nrv::devicesim::BootLoaderFaults;
using Mode = BootLoaderFaults::Mode;

// The managers and the simulated ferrin boot loader are built from the same ids, so the two sides
// agree. Managers are given its address, which stays valid because it lives as long as the
// program.
const nrv::FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};
const juce::String kFirstLine = "NORVANE-FERRIN-UPDATE 2.1";
// The wexell manager gets these same bytes as productKey in Families(), and both places must be
// changed together.
const std::vector<std::uint8_t> kWexellKey{0x11, 0x22, 0x33};

// One family as the runner sees it: its manager, its simulated boot loader and a sample file.
struct Family
{
    const char* name;
    // Factories instead of finished objects, because every run needs its own manager, boot loader
    // and file on disk.
    std::function<nrv::IDevManager*(nrv::FirmwareUpdater)> makeManager;
    std::function<std::unique_ptr<nrv::devicesim::BootLoaderPersonality>()> makeBootLoader;
    std::function<juce::File()> writeFile;
    // The bare firmware the boot loader should hold at the end, without the packing of the file:
    // no first line for ferrin, and bytes instead of hex text for wexell.
    std::vector<std::uint8_t> expectedImage;
};

std::vector<Family> Families()
{
    const juce::File root = nrv::test::DataRoot();
    const std::vector<std::uint8_t> zubron = RandomBytes(2000, 5);
    const std::vector<std::uint8_t> yantic = RandomBytes(512, 6);
    const std::vector<std::uint8_t> wexell = WexellImage(600);
    // The 339 bytes are deliberately no multiple of 28. With the 25 characters of the first line
    // and one more byte the file has 365 bytes, the number quoted in the result text below, so a
    // change of size changes that text too.
    const std::vector<std::uint8_t> ferrin = RandomBytes(28 * 12 + 3, 8);
    const auto plain = [](nrv::FirmwareUpdater record) { return nrv::CreateDevManager(std::move(record), &kIds); };
    // The lambdas capture by copy, since root and the byte vectors are gone once this function
    // returns.
    return {
        {"zubron", plain, [] { return std::make_unique<nrv::devicesim::ZubronBootLoader>(); },
         [=] { return WriteBytes(root.getChildFile("zubron.bin"), zubron); }, zubron},
        {"yantic", plain, [] { return std::make_unique<nrv::devicesim::YanticBootLoader>(); },
         [=] { return WriteBytes(root.getChildFile("yantic.bin"), yantic); }, yantic},
        {"wexell",
         [](nrv::FirmwareUpdater record)
         {
             // The juce::var made from this pointer takes it over by reference counting, so
             // nothing here deletes it.
             auto* extra = new juce::DynamicObject();
             extra->setProperty("productCode", 7);
             extra->setProperty("productKey", juce::Array<juce::var>{0x11, 0x22, 0x33});
             record.extraParameters = juce::var(extra);
             return nrv::CreateDevManager(std::move(record), &kIds);
         },
         [=] { return std::make_unique<nrv::devicesim::WexellBootLoader>(kWexellKey, wexell.size()); },
         [=]
         {
             const juce::File file = root.getChildFile("wexell.syx");
             file.replaceWithText(HexText(wexell));
             return file;
         },
         wexell},
        {"ferrin",
         [](nrv::FirmwareUpdater record)
         {
             auto* extra = new juce::DynamicObject();
             extra->setProperty("updateFileFirstLine", kFirstLine);
             record.extraParameters = juce::var(extra);
             return nrv::CreateDevManager(std::move(record), &kIds);
         },
         [] { return std::make_unique<nrv::devicesim::FerrinBootLoader>(kIds); },
         [=] { return WriteBytes(root.getChildFile("ferrin.bin"), FerrinFile(kFirstLine, ferrin)); }, ferrin},
    };
}

class EndToEndTest : public BurnFixture
{
};

TEST_F(EndToEndTest, EachFamilyUpdatesItsBootLoaderByteExactThroughTheRunner)
{
    for (const Family& family : Families())
    {
        SCOPED_TRACE(family.name);
        // A new scripted modal for each family starts with no records, so the count of two boxes
        // holds in every round.
        nrv::platform::ScriptedModal modal;
        const nrv::platform::ScopedModal scope(modal);
        std::unique_ptr<nrv::IDevManager> manager(family.makeManager(Record(family.name)));
        ASSERT_NE(manager, nullptr);
        auto* bootLoader = PlugBootLoader(family.makeBootLoader());
        // One press for each of the two boxes, in the order they appear. They are queued now
        // because the boxes open while RunFirmwareUpdate is still running.
        modal.PressButton("OK");
        modal.PressButton("Ok");
        nrv::RunFirmwareUpdate(manager.get(), family.writeFile());

        ASSERT_EQ(modal.Records().size(), 2u);
        EXPECT_EQ(modal.Records()[1].title, "Firmware Update Result");
        // The ferrin transfer ends with a frame the device does not answer: whether it took the
        // firmware is not known, and the box says what was sent and what to check.
        if (family.name == std::string("ferrin"))
            EXPECT_EQ(modal.Records()[1].text,
                      "The firmware file ferrin.bin (365 bytes) was sent, and the boot loader took every part of it, "
                      "but it does not tell whether it took the firmware.\nUnplug and replug.\nThen check the "
                      "firmware revision the device reports.");
        else
            EXPECT_EQ(modal.Records()[1].text, "The burn process completed without error.\nUnplug and replug.");
        EXPECT_TRUE(bootLoader->IsComplete());
        EXPECT_TRUE(bootLoader->GetImage() == family.expectedImage);
        EXPECT_TRUE(bootLoader->GetErrors().empty());
        EXPECT_FALSE(Midi()->IsOpen());
        // Dropped last, after the final check through bootLoader, so the next family starts
        // without the old device.
        mBootLoader.reset();
    }
}

TEST_F(EndToEndTest, RefusingBootLoaderEndsEachFamilyWithItsText)
{
    struct Row
    {
        const char* family;
        BootLoaderFaults faults;
        const char* text;
    };
    // Each family reports a refusal in its own words, and the runner puts the same sentence in
    // front of all of them. The faults are set before the run so that they apply from its start.
    const Row rows[] = {
        {"zubron", {Mode::Refuse, 3, -1}, "Error in updating."},
        {"yantic", {Mode::Refuse, 2, 1}, "Block burn acknowledge error"},
        {"wexell", {Mode::Refuse, 1, 1, 0x24}, "Firmware file verify error"},
        {"ferrin",
         {Mode::Refuse, 0, 4},
         "The device refused to start the update. Please reset your device and try again."},
    };
    const std::vector<Family> families = Families();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.family);
        // The reference points into families, which therefore has to outlive the loop. The name in
        // the row must be one of those in Families(), as the result is dereferenced directly.
        const Family& family = *std::find_if(families.begin(), families.end(),
                                             [&](const Family& f) { return f.name == std::string(row.family); });
        nrv::platform::ScriptedModal modal;
        const nrv::platform::ScopedModal scope(modal);
        std::unique_ptr<nrv::IDevManager> manager(family.makeManager(Record(family.name)));
        auto* bootLoader = PlugBootLoader(family.makeBootLoader());
        bootLoader->SetFaults(row.faults);
        modal.PressButton("OK");
        modal.PressButton("Ok");
        nrv::RunFirmwareUpdate(manager.get(), family.writeFile());

        ASSERT_EQ(modal.Records().size(), 2u);
        EXPECT_EQ(modal.Records()[1].title, "Firmware Update Error");
        EXPECT_EQ(modal.Records()[1].text, juce::String("There was an error during the burn process: ") + row.text);
        EXPECT_FALSE(bootLoader->IsComplete());
        // The port must be closed after a failed update just as after a good one.
        EXPECT_FALSE(Midi()->IsOpen());
        mBootLoader.reset();
    }
}
TEST_F(EndToEndTest, PortsClosedUnderTheBurnEndItTruthfully)
{
    // Whatever closes the ports while the transfer runs (here the message thread, as a removal
    // would): later sends find no port and are dropped, and the transfer ends on its time-out.
    const Family family = Families()[3];
    // Index 3 is the ferrin family, so this test depends on the order in Families().
    std::unique_ptr<nrv::IDevManager> manager(family.makeManager(Record(family.name)));
    auto* bootLoader = PlugBootLoader(family.makeBootLoader());
    // The 28 * 2000 = 56000 bytes make the transfer long enough to be still running when the ports
    // close after 300 ms. A short file could finish first and the time-out would never be reached.
    const juce::File file =
        WriteBytes(nrv::test::DataRoot().getChildFile("long.bin"), FerrinFile(kFirstLine, RandomBytes(28 * 2000)));
    mModal.PressButton("OK");
    mModal.PressButton("Ok");
    // Scheduled before the blocking call below, as there is no later chance to do it from here.
    juce::Timer::callAfterDelay(300, [] { nrv::MidiCommunication::GetInstance()->CloseDevice(); });
    // A transfer that never ended would hold this call: the test's own time limit says so.
    nrv::RunFirmwareUpdate(manager.get(), file);

    ASSERT_EQ(mModal.Records().size(), 2u);
    EXPECT_EQ(mModal.Records()[1].text, "There was an error during the burn process: The device is not responding. "
                                        "Please reset your device and try again.");
    EXPECT_FALSE(bootLoader->IsComplete());
}
} // namespace
