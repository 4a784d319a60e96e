#include "app/firmware/ZubronFWUpdater.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/app/firmware/support/Transfer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace nrv::testing;
using nrv::ZubronFWUpdater;
using nrv::devicesim::BootLoaderFaults;
using nrv::devicesim::ZubronBootLoader;

juce::String Hex(const juce::MidiMessage& message)
{
    return juce::String::toHexString(message.getRawData(), message.getRawDataSize());
}

TEST(ZubronPacking, HeaderFirstThenSevenBits)
{
    EXPECT_EQ(ZubronFWUpdater::Pack(RandomBytes(7)).size(), 8u);
    EXPECT_EQ(ZubronFWUpdater::Pack(RandomBytes(8)).size(), 10u);
    EXPECT_EQ(ZubronFWUpdater::Pack({0x80, 0x01}), (std::vector<std::uint8_t>{0x40, 0x00, 0x01}));
    EXPECT_EQ(ZubronFWUpdater::Pack({0xff, 0, 0, 0, 0, 0, 0x81}),
              (std::vector<std::uint8_t>{0x41, 0x7f, 0, 0, 0, 0, 0, 0x01}));
}

TEST(ZubronPacking, StartAndBlockMessages)
{
    EXPECT_EQ(Hex(ZubronFWUpdater::MakeStartMessage(2)), "f0 51 54 18 00 00 02 29 f7");
    const std::uint8_t data[] = {0x01, 0x02};
    EXPECT_EQ(Hex(ZubronFWUpdater::MakeBlock(0, data, 2)), "f0 40 01 51 54 18 00 00 00 01 02 f7");
}

juce::File SampleFile(std::size_t size, const char* name = "zubron.bin")
{
    return WriteBytes(nrv::test::DataRoot().getChildFile(name), RandomBytes(size));
}

TEST(ZubronTransfer, ArrivesByteExactInBlocksNumberedDownwards)
{
    ZubronBootLoader device;
    FakeFWHelper helper(&device);
    ZubronFWUpdater updater;
    // 29 bytes pack into 34: a block of 32 and one of 2.
    const juce::File file = SampleFile(29);
    const TransferOutcome outcome = RunTransfer(updater, helper, file);
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE(device.IsComplete());
    EXPECT_EQ(device.GetImage(), RandomBytes(29));
    EXPECT_TRUE(device.GetErrors().empty());

    const std::vector<juce::MidiMessage> sent = helper.GetSent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Hex(sent[0]), "f0 51 54 18 00 00 02 29 f7");
    EXPECT_EQ(sent[1].getRawDataSize(), 42);
    EXPECT_EQ(sent[1].getRawData()[8], 1);
    EXPECT_EQ(sent[2].getRawDataSize(), 12);
    EXPECT_EQ(sent[2].getRawData()[8], 0);
    EXPECT_DOUBLE_EQ(helper.GetProgress().back(), 1.0);
}

TEST(ZubronTransfer, LargeImageArrivesByteExact)
{
    ZubronBootLoader device;
    FakeFWHelper helper(&device);
    ZubronFWUpdater updater;
    const TransferOutcome outcome = RunTransfer(updater, helper, SampleFile(20000));
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ(device.GetImage(), RandomBytes(20000));
}

TEST(ZubronTransfer, FaultsEndInBoundedTruthfulResults)
{
    struct Row
    {
        const char* name;
        BootLoaderFaults faults;
        const char* text; // empty for success
        int sends;        // messages sent in all, -1 for any
    };
    const Row rows[] = {
        {"silent device", {BootLoaderFaults::Mode::Silence}, "The connection with the device was lost.", 5},
        {"refusing device", {BootLoaderFaults::Mode::Refuse}, "Error in updating.", 5},
        {"unplugged after the first block", {BootLoaderFaults::Mode::Unplug, 1}, "The connection with the device was lost.", 6},
        {"refused three times then accepted", {BootLoaderFaults::Mode::Refuse, 0, 3}, "", 6},
        {"silent twice then accepted", {BootLoaderFaults::Mode::Silence, 1, 2}, "", 5},
        {"late replies", {BootLoaderFaults::Mode::None, 0, -1, 0, 30}, "", 3},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ZubronBootLoader device;
        device.SetFaults(row.faults);
        FakeFWHelper helper(&device);
        ZubronFWUpdater updater;
        updater.SetWaitUnitMs(10);
        const TransferOutcome outcome = RunTransfer(updater, helper, SampleFile(29));
        EXPECT_EQ(outcome.result.getErrorMessage(), juce::String(row.text));
        if (row.sends >= 0)
        {
            EXPECT_EQ(static_cast<int>(helper.GetSent().size()), row.sends);
        }
        // Four sends of 31 checks at 5 ms, with room for a loaded machine.
        EXPECT_LT(outcome.took, std::chrono::seconds(10));
        if (outcome.result.wasOk())
        {
            EXPECT_EQ(device.GetImage(), RandomBytes(29));
        }
    }
}

TEST(ZubronTransfer, IgnoresOtherNotes)
{
    ZubronFWUpdater updater;
    FakeFWHelper helper;
    updater.SetWaitUnitMs(2);
    // Accepting note with the wrong velocity, refusing note on the wrong channel.
    helper.onSend = [&helper](const juce::MidiMessage& message)
    {
        if (message.getRawDataSize() > 9)
        {
            helper.Post(juce::MidiMessage(0x90, 0x51, 0x53));
            helper.Post(juce::MidiMessage(0x91, 0x61, 0x10));
        }
    };
    const TransferOutcome outcome = RunTransfer(updater, helper, SampleFile(5));
    EXPECT_EQ(outcome.result.getErrorMessage(), "The connection with the device was lost.");
}

TEST(ZubronTransfer, FileErrorsAndCancel)
{
    ZubronFWUpdater updater;
    FakeFWHelper helper;
    // A file gone is not taken for an empty one.
    EXPECT_EQ(RunTransfer(updater, helper, nrv::test::DataRoot().getChildFile("none.bin")).result.getErrorMessage(),
              "Couldn't open firmware file.");
    EXPECT_EQ(RunTransfer(updater, helper, WriteBytes(nrv::test::DataRoot().getChildFile("empty.bin"), {}))
                  .result.getErrorMessage(),
              "Firmware file empty");
    EXPECT_TRUE(helper.GetSent().empty());
    // The block count travels in 21 bits.
    EXPECT_TRUE(ZubronFWUpdater::CheckSize(1).wasOk());
    EXPECT_TRUE(ZubronFWUpdater::CheckSize(58'000'000).wasOk());
    EXPECT_EQ(ZubronFWUpdater::CheckSize(59'000'000).getErrorMessage(),
              "The firmware file is too large for this device (more than 2097151 blocks).");

    ZubronFWUpdater silent;
    FakeFWHelper stopping;
    stopping.onSend = [&stopping](const juce::MidiMessage&) { stopping.RequestExit(); };
    const TransferOutcome outcome = RunTransfer(silent, stopping, SampleFile(100));
    EXPECT_EQ(outcome.result.getErrorMessage(), nrv::IFWHelper::kCanceledText);
    EXPECT_LT(outcome.took, std::chrono::seconds(2));
}
} // namespace
