#include "app/firmware/DevManager.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "app/firmware/YanticFWUpdater.h"
#include "app/firmware/ZubronFWUpdater.h"
#include "tests/app/firmware/support/FakeFWHelper.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using nrv::testing::FakeFWHelper;

nrv::Device::FirmwareUpdater Record(const juce::String& name, const juce::var& extra = juce::var())
{
    nrv::Device::FirmwareUpdater record;
    record.present = true;
    record.name = name;
    record.updaterUsbVendorId = 0x1234;
    record.updaterUsbProductIds = {0x10, 0x11};
    record.firmwareFilePattern = "*.bin;*.syx";
    record.userRebootMessage = "Hold the button";
    record.postUpdateMessage = "Unplug and replug.";
    record.extraParameters = extra;
    return record;
}

const nrv::FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};

TEST(DevManagerFactory, ChoosesTheFamilyByItsExactName)
{
    struct Row
    {
        const char* name;
        bool made;
    };
    for (const Row& row : {Row{"yantic", true}, Row{"wexell", true}, Row{"zubron", true}, Row{"ferrin", true},
                           Row{"okvar", true}, Row{"Yantic", false}, Row{" zubron", false}, Row{"wexell ", false}, Row{"", false},
                           Row{"unknown", false}})
    {
        SCOPED_TRACE(row.name);
        std::unique_ptr<nrv::IDevManager> manager(nrv::CreateDevManager(Record(row.name), &kIds));
        EXPECT_EQ(manager != nullptr, row.made);
        if (!manager)
            continue;
        EXPECT_EQ(manager->GetFirmwareFilePattern(), "*.bin;*.syx");
        EXPECT_EQ(manager->GetUpdaterUsbVendorId(), 0x1234);
        EXPECT_EQ(manager->GetUpdaterUsbProductIds(), (std::vector<std::int32_t>{0x10, 0x11}));
        EXPECT_EQ(manager->GetUserRebootMessage(), "Hold the button");
        EXPECT_EQ(manager->GetPostUpdateMessage(), "Unplug and replug.");
        std::unique_ptr<nrv::IFWUpdater> updater(manager->CreateUpdater());
        EXPECT_NE(updater, nullptr);
    }
}

TEST(DevManagerFactory, FerrinNeedsTheDescriptionsIds)
{
    // No description loaded: the frames could name no device.
    EXPECT_EQ(std::unique_ptr<nrv::IDevManager>(nrv::CreateDevManager(Record("ferrin"))), nullptr);
    EXPECT_EQ(std::unique_ptr<nrv::IDevManager>(nrv::CreateDevManager(Record("ferrin"), nullptr)), nullptr);
}

TEST(DevManagerFactory, WexellRequestIsTheProductKey)
{
    FakeFWHelper helper;
    std::unique_ptr<nrv::IDevManager> without(nrv::CreateDevManager(Record("wexell", juce::JSON::parse("{}"))));
    without->SendUpdateRequest(helper);

    std::unique_ptr<nrv::IDevManager> with(nrv::CreateDevManager(
        Record("wexell", juce::JSON::parse(R"({"productCode": 42, "productKey": [1, 2, 383]})"))));
    with->SendUpdateRequest(helper);
    EXPECT_EQ(dynamic_cast<nrv::WexellDevManager&>(*with).GetProductCode(), 42);

    const std::vector<juce::MidiMessage> sent = helper.GetSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(juce::String::toHexString(sent[0].getRawData(), sent[0].getRawDataSize()), "f0 f7");
    // Each key number keeps its low eight bits.
    EXPECT_EQ(juce::String::toHexString(sent[1].getRawData(), sent[1].getRawDataSize()), "f0 01 02 7f f7");
}

TEST(DevManagerFactory, FerrinRequestAlwaysCarriesSequenceZero)
{
    FakeFWHelper helper;
    std::unique_ptr<nrv::IDevManager> manager(nrv::CreateDevManager(Record("ferrin"), &kIds));
    nrv::FerrinSysexMessage(kIds, nrv::FerrinSysexMessage::kTemplateChunk, nullptr, 0, true, -1);
    nrv::FerrinSysexMessage(kIds, nrv::FerrinSysexMessage::kTemplateChunk, nullptr, 0, true, -1);
    manager->SendUpdateRequest(helper);
    manager->SendUpdateRequest(helper);
    for (const juce::MidiMessage& frame : helper.GetSent())
        EXPECT_EQ(juce::String::toHexString(frame.getRawData(), frame.getRawDataSize()),
                  "f0 00 31 7c 03 01 00 00 00 f7");
}

// A family that takes any Note On as an acknowledgement carrying its velocity.
class ProbeUpdater : public nrv::FWUpdaterBase
{
public:
    juce::Result Update() override { return juce::Result::ok(); }
    void HandleMidiMessage(const juce::MidiMessage& message) override
    {
        if (message.isNoteOn(true))
            AcceptAck(message.getVelocity());
    }
    using FWUpdaterBase::AckResult;
    using FWUpdaterBase::ArmAck;
    using FWUpdaterBase::ReadFirmware;
    using FWUpdaterBase::WaitForAck;
};

// The firmware an updater reads: the bytes it was given, empty ones too, or else the file, which
// must be there.
TEST(FirmwareRead, GivenBytesOrAFileThatIsThere)
{
    const juce::File folder = nrv::test::DataRoot();
    const juce::File file = folder.getChildFile("update.bin");
    ASSERT_TRUE(file.replaceWithText("firmware"));
    juce::MemoryBlock read("left", 4);

    ProbeUpdater fromFile;
    fromFile.SetFirmwareFile(file.getFullPathName());
    EXPECT_TRUE(fromFile.ReadFirmware(read));
    EXPECT_EQ(read, juce::MemoryBlock("firmware", 8));

    ProbeUpdater gone;
    gone.SetFirmwareFile(folder.getChildFile("gone.bin").getFullPathName());
    EXPECT_FALSE(gone.ReadFirmware(read));
    EXPECT_TRUE(read.isEmpty());

    ProbeUpdater given;
    given.SetFirmwareFile(file.getFullPathName());
    given.SetFirmwareBytes(juce::MemoryBlock());
    read = juce::MemoryBlock("left", 4);
    EXPECT_TRUE(given.ReadFirmware(read));
    EXPECT_TRUE(read.isEmpty());

    // JUCE's own copy of an empty block, and its fill, have no bytes to take or set.
    juce::MemoryBlock empty;
    read = juce::MemoryBlock("left", 4);
    read = empty;
    EXPECT_TRUE(read.isEmpty());
    empty.fillWith(0);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(AcknowledgementWait, TakesOnlyWhatArrivesAfterTheArming)
{
    FakeFWHelper helper;
    ProbeUpdater updater;
    updater.SetHelper(&helper);
    updater.SetWaitUnitMs(5);
    helper.Connect(&updater);

    // Left over from the request before.
    helper.Post(juce::MidiMessage(0x90, 1, 9));
    helper.Drain();
    updater.ArmAck();
    ProbeUpdater::AckResult result = updater.WaitForAck(3);
    EXPECT_FALSE(result.received);
    EXPECT_EQ(result.value, 0);

    updater.ArmAck();
    helper.Post(juce::MidiMessage(0x90, 1, 4));
    helper.Drain();
    result = updater.WaitForAck(3);
    EXPECT_TRUE(result.received);
    EXPECT_EQ(result.value, 4);
    helper.Connect(nullptr);
}

TEST(AcknowledgementWait, RunsOutAfterItsCountAndEndsEarlyOnAReply)
{
    FakeFWHelper helper;
    ProbeUpdater updater;
    updater.SetHelper(&helper);
    updater.SetWaitUnitMs(20);
    helper.Connect(&updater);

    auto start = std::chrono::steady_clock::now();
    updater.ArmAck();
    EXPECT_FALSE(updater.WaitForAck(9).received);
    const auto silent = std::chrono::steady_clock::now() - start;
    // Ten checks, one unit apart.
    EXPECT_GE(silent, std::chrono::milliseconds(190));

    start = std::chrono::steady_clock::now();
    updater.ArmAck();
    helper.Post(juce::MidiMessage(0x90, 1, 2), std::chrono::steady_clock::now() + std::chrono::milliseconds(30));
    const ProbeUpdater::AckResult result = updater.WaitForAck(1000);
    EXPECT_TRUE(result.received);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    helper.Connect(nullptr);
}

// Its units pass at once, and the reply lands within the last unit of the wait: after every look
// the wait takes before that unit.
class LastUnitReplyUpdater : public ProbeUpdater
{
public:
    int lastUnit = 0; // counted from 1
    int units = 0;

protected:
    void WaitOneUnit() override
    {
        if (++units == lastUnit)
        {
            HandleMidiMessage(juce::MidiMessage(0x90, 1, 7));
            ProbeUpdater::WaitOneUnit();
        }
    }
};

TEST(AcknowledgementWait, AReplyThatEndsTheLastUnitIsTaken)
{
    for (const int count : {0, 1, 5})
    {
        SCOPED_TRACE(count);
        LastUnitReplyUpdater updater;
        // Long enough that nothing but the reply ends the unit it lands in.
        updater.SetWaitUnitMs(nrv::test::kPatienceMs);
        updater.lastUnit = count + 1;
        updater.ArmAck();
        const ProbeUpdater::AckResult result = updater.WaitForAck(count);
        EXPECT_EQ(updater.units, count + 1);
        EXPECT_TRUE(result.received);
        EXPECT_EQ(result.value, 7);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(AcknowledgementWait, AnExitRequestEndsItAsCancelled)
{
    FakeFWHelper helper;
    ProbeUpdater updater;
    updater.SetHelper(&helper);
    updater.SetWaitUnitMs(10);
    updater.ArmAck();
    std::thread stopper(
        [&helper]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            helper.RequestExit();
        });
    const auto start = std::chrono::steady_clock::now();
    const ProbeUpdater::AckResult result = updater.WaitForAck(100000);
    stopper.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.received);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(AcknowledgementWait, WithoutAHelperNothingIsSentAndTheWaitRunsOut)
{
    ProbeUpdater updater;
    updater.SetWaitUnitMs(1);
    updater.ArmAck();
    const ProbeUpdater::AckResult result = updater.WaitForAck(3);
    EXPECT_FALSE(result.received);
    EXPECT_FALSE(result.cancelled);
}
// The synthesizer's own check of a file's contents, as its librarian link gives it: here, contents
// that start with "SYNTH".
struct SynthLink : nrv::IOkvarFirmwareLink
{
    juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) override
    {
        return bytes.toString().startsWith("SYNTH")
                   ? juce::Result::ok()
                   : juce::Result::fail("it is not a firmware file of this synthesizer");
    }
    void StartFirmwareUpdate(const juce::String&, const juce::MemoryBlock&) override {}
    bool IsFirmwareUpdateFinished() override { return true; }
    double GetFirmwareUpdateProgress() override { return 1.0; }
    bool IsFirmwareUpdateSuccessful() override { return true; }
    std::string GetUpdateStatusText() override { return {}; }
};

// Each family's check of a chosen file, made before the device is asked to leave for its boot
// loader (Kestrel 49: yantic, Torran Pad: wexell, Brask 8: ferrin, Stepra 16: zubron, Quandor:
// okvar): a file its updater can send is taken, at the largest size it can announce too; one it
// could not send is refused with what is wrong with it. Families that check files (wexell, ferrin,
// and okvar its name) refuse the file as they refuse its bytes.
TEST(FamilyFirmwareCheck, TakesWhatTheUpdaterCanSendAndRefusesWhatItCannot)
{
    using namespace nrv::testing;
    nrv::YanticDevManager yantic(Record("yantic"));
    nrv::WexellDevManager wexell(Record("wexell"));
    nrv::FerrinDevManager ferrin(Record("ferrin", juce::JSON::parse(R"({"updateFileFirstLine": "FERRIN FIRMWARE"})")),
                                 kIds);
    nrv::ZubronDevManager zubron(Record("zubron"));
    nrv::OkvarDevManager okvar(Record("okvar"));
    SynthLink link;
    okvar.SetLibrarianController(&link);

    const auto text = [](const std::string& bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); };
    const std::size_t yanticLargest = std::size_t{nrv::YanticFWUpdater::kMaxPages} * nrv::YanticFWUpdater::kPageSize;
    // Seven bytes take eight once packed into 7-bit bytes; the start message announces the blocks.
    const std::size_t zubronLargest =
        std::size_t{nrv::ZubronFWUpdater::kMaxBlocks} * nrv::ZubronFWUpdater::kBlockSize / 8 * 7;
    const std::string tooLarge = "The firmware file is too large for this device (more than ";
    const std::string corrupted = "The update file is corrupted, please try to download it again.";
    const std::string synthFile = "Synth_1.5.syx";
    struct Row
    {
        const char* what;
        nrv::IDevManager* manager;
        std::vector<std::uint8_t> bytes;
        std::string failure; // empty: taken
        std::string name = "update.syx";
        bool checksFiles = true;
        // The bytes' size alone counts: a block of zeros of that size.
        std::size_t size = 0;
    };
    const Row rows[] = {
        {"yantic one byte", &yantic, {0x5a}, "", "update.syx", false},
        {"yantic largest", &yantic, {}, "", "update.syx", false, yanticLargest},
        {"yantic one byte more", &yantic, {}, tooLarge + "255 pages).", "update.syx", false, yanticLargest + 1},
        {"zubron one byte", &zubron, {0x5a}, "", "update.syx", false},
        {"zubron largest", &zubron, {}, "", "update.syx", false, zubronLargest},
        {"zubron one byte more", &zubron, {}, tooLarge + "2097151 blocks).", "update.syx", false, zubronLargest + 1},
        {"wexell records", &wexell, text(HexText(WexellImage(300)).toStdString()), ""},
        {"wexell record checksum", &wexell, text("00040102FEFF"),
         "CRC check error: the content of record 1 (at byte 0) of the firmware file does not match its checksum"},
        {"wexell not hexadecimal", &wexell, text("00040102FEFG"),
         "Firmware file holds a character that is not a hexadecimal digit"},
        {"ferrin image", &ferrin, FerrinFile("FERRIN FIRMWARE", RandomBytes(64)), ""},
        {"ferrin first line", &ferrin, FerrinFile("FERRIN FIRMWARF", RandomBytes(64)), corrupted},
        {"ferrin without an image", &ferrin, FerrinFile("FERRIN FIRMWARE", {}), corrupted},
        {"okvar", &okvar, text("SYNTH image"), "", synthFile},
        {"okvar without a version", &okvar, text("SYNTH image"),
         "its name gives no version, which the synthesizer must report after the update"},
        // Its file check looks at the name alone: the synthesizer's link checks the bytes read.
        {"okvar contents", &okvar, text("image"), "it is not a firmware file of this synthesizer", synthFile, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        juce::MemoryBlock bytes(row.bytes.data(), row.bytes.size());
        if (row.size != 0)
            bytes.setSize(row.size, true);
        const juce::File file = nrv::test::DataRoot().getChildFile(row.name);
        EXPECT_EQ(row.manager->CheckFirmwareBytes(bytes, file).getErrorMessage().toStdString(), row.failure);
        if (!row.checksFiles)
            continue;
        ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));
        EXPECT_EQ(row.manager->CheckFirmwareFile(file).getErrorMessage().toStdString(), row.failure);
    }
}
} // namespace
