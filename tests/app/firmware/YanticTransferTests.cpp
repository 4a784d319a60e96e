#include "app/firmware/YanticFWUpdater.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/app/firmware/support/Transfer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace nrv::testing;
using nrv::YanticFWUpdater;
using nrv::devicesim::BootLoaderFaults;
using nrv::devicesim::YanticBootLoader;

juce::File YanticSample(std::size_t size)
{
    return WriteBytes(nrv::test::DataRoot().getChildFile("yantic.bin"), RandomBytes(size, 3));
}

// The file as the device must hold it: whole pages, the last filled with FF.
std::vector<std::uint8_t> Padded(std::size_t size)
{
    std::vector<std::uint8_t> bytes = RandomBytes(size, 3);
    bytes.resize(static_cast<std::size_t>(YanticFWUpdater::PageCount(static_cast<std::int64_t>(size))) * 512, 0xff);
    return bytes;
}

TEST(YanticTransfer, NibbleSplitKeepsVelocityZeroAsNoteOn)
{
    const juce::MidiMessage data = YanticFWUpdater::MakeNibbleMessage(1, 0xa0);
    EXPECT_EQ(juce::String::toHexString(data.getRawData(), data.getRawDataSize()), "90 0a 00");
    EXPECT_TRUE(data.isNoteOn(true));
    const juce::MidiMessage count = YanticFWUpdater::MakeNibbleMessage(11, static_cast<std::uint8_t>(300 & 0xff));
    EXPECT_EQ(juce::String::toHexString(count.getRawData(), count.getRawDataSize()), "9a 02 0c");
    EXPECT_EQ(YanticFWUpdater::PageCount(1), 1);
    EXPECT_EQ(YanticFWUpdater::PageCount(512), 1);
    EXPECT_EQ(YanticFWUpdater::PageCount(513), 2);
}

TEST(YanticTransfer, PagesArriveByteExactAndPadded)
{
    // 16 pages: the device answers the page count with a Note On of velocity 0.
    for (const std::size_t size : {std::size_t{1}, std::size_t{513}, std::size_t{16 * 512 - 100}})
    {
        SCOPED_TRACE(size);
        YanticBootLoader device;
        FakeFWHelper helper(&device);
        YanticFWUpdater updater;
        const TransferOutcome outcome = RunTransfer(updater, helper, YanticSample(size));
        ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
        EXPECT_TRUE(device.IsComplete());
        EXPECT_EQ(device.GetImage(), Padded(size));
        EXPECT_TRUE(device.GetErrors().empty());
        EXPECT_DOUBLE_EQ(helper.GetProgress().back(), 1.0);
    }
}

TEST(YanticTransfer, AcknowledgementsAsVelocityZeroNoteOff)
{
    YanticFWUpdater updater;
    FakeFWHelper helper;
    updater.SetWaitUnitMs(5);
    int pagesSeen = 0;
    int dataBytes = 0;
    // A device whose driver turns velocity-0 Note Ons into Note Offs: 16 pages, count answer 8A 01 00.
    helper.onSend = [&](const juce::MidiMessage& m)
    {
        const std::uint8_t* raw = m.getRawData();
        if (raw[0] == 0x9a && raw[1] == 126)
            helper.Post(juce::MidiMessage(0x9a, 1, 2));
        else if (raw[0] == 0x9a)
            helper.Post(juce::MidiMessage(0x8a, raw[1], raw[2]));
        else if (++dataBytes % 512 == 0)
            helper.Post(juce::MidiMessage(0x9a, 1, ++pagesSeen == 16 ? 5 : 4));
    };
    const TransferOutcome outcome = RunTransfer(updater, helper, YanticSample(16 * 512));
    EXPECT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ(pagesSeen, 16);
}

TEST(YanticTransfer, FaultsEndInBoundedTruthfulResults)
{
    struct Row
    {
        const char* name;
        std::size_t size;
        BootLoaderFaults faults;
        const char* text;
    };
    const Row rows[] = {
        {"silent device", 600, {BootLoaderFaults::Mode::Silence}, "Failed to communicate with the device."},
        {"handshake refused with 3", 600, {BootLoaderFaults::Mode::Refuse, 0, 1}, "Failed to communicate with the device."},
        {"silent handshake twice", 600, {BootLoaderFaults::Mode::Silence, 0, 2}, ""},
        // 16 pages: silence must not pass for the count's low half of 0.
        {"page count unanswered", 16 * 512, {BootLoaderFaults::Mode::Silence, 1, 1}, "Page count acknowledge error"},
        {"page count wrong", 600, {BootLoaderFaults::Mode::Refuse, 1, 1}, "Page count acknowledge error"},
        {"page refused", 600, {BootLoaderFaults::Mode::Refuse, 2, 1}, "Block burn acknowledge error"},
        {"unplugged after the first page", 1500, {BootLoaderFaults::Mode::Unplug, 3}, "Block burn acknowledge error"},
        {"late replies", 600, {BootLoaderFaults::Mode::None, 0, -1, 0, 20}, ""},
        {"more than 255 pages", 256 * 512, {}, "The firmware file is too large for this device (more than 255 pages)."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        YanticBootLoader device;
        device.SetFaults(row.faults);
        FakeFWHelper helper(&device);
        YanticFWUpdater updater;
        updater.SetWaitUnitMs(10);
        const TransferOutcome outcome = RunTransfer(updater, helper, YanticSample(row.size));
        EXPECT_EQ(outcome.result.getErrorMessage(), juce::String(row.text));
        EXPECT_LT(outcome.took, std::chrono::seconds(20));
        if (juce::String(row.name) == "more than 255 pages")
        {
            EXPECT_TRUE(helper.GetSent().empty());
        }
    }
}

TEST(YanticTransfer, CodeFiveEndsEarlyAndCodeFourAfterTheLastPageFails)
{
    for (const int last : {4, 5})
    {
        YanticFWUpdater updater;
        FakeFWHelper helper;
        int dataBytes = 0;
        helper.onSend = [&](const juce::MidiMessage& m)
        {
            const std::uint8_t* raw = m.getRawData();
            if (raw[0] == 0x9a && raw[1] == 126)
                helper.Post(juce::MidiMessage(0x9a, 1, 2));
            else if (raw[0] == 0x9a)
                helper.Post(juce::MidiMessage(0x9a, raw[1], raw[2]));
            else if (++dataBytes % 512 == 0)
                helper.Post(juce::MidiMessage(0x9a, 1, last));
        };
        // Two pages: code 5 after the first ends the update; code 4 after the second fails it.
        const TransferOutcome outcome = RunTransfer(updater, helper, YanticSample(1000));
        EXPECT_EQ(outcome.result.getErrorMessage(), last == 5 ? "" : "Full burn acknowledge error");
        EXPECT_EQ(dataBytes, last == 5 ? 512 : 1024);
    }
}

TEST(YanticTransfer, IgnoresAcknowledgementsOffTheCommandChannelOrSet)
{
    YanticFWUpdater updater;
    FakeFWHelper helper;
    updater.SetWaitUnitMs(1);
    helper.onSend = [&](const juce::MidiMessage&)
    {
        helper.Post(juce::MidiMessage(0x99, 1, 2)); // channel 10
        helper.Post(juce::MidiMessage(0x9a, 8, 2)); // note 8
    };
    EXPECT_EQ(RunTransfer(updater, helper, YanticSample(10)).result.getErrorMessage(),
              "Failed to communicate with the device.");
}

TEST(YanticTransfer, EmptyFileAndCancel)
{
    {
        // Refused before the device is asked anything, a file gone as one found empty.
        YanticBootLoader device;
        FakeFWHelper helper(&device);
        YanticFWUpdater updater;
        const juce::File empty = WriteBytes(nrv::test::DataRoot().getChildFile("empty.bin"), {});
        EXPECT_EQ(RunTransfer(updater, helper, empty).result.getErrorMessage(), "Firmware file empty");
        YanticFWUpdater again;
        EXPECT_EQ(RunTransfer(again, helper, nrv::test::DataRoot().getChildFile("none.bin")).result.getErrorMessage(),
                  "File open error");
        EXPECT_TRUE(helper.GetSent().empty());
    }
    YanticBootLoader device;
    device.SetFaults({BootLoaderFaults::Mode::Silence, 2});
    FakeFWHelper helper(&device);
    YanticFWUpdater updater;
    // Stopped while it waits (with the full 30 s bound) for the page the device never answers.
    std::thread stopper(
        [&]
        {
            while (device.GetAnswerCount() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            helper.RequestExit();
        });
    const TransferOutcome outcome = RunTransfer(updater, helper, YanticSample(600));
    EXPECT_EQ(outcome.result.getErrorMessage(), nrv::IFWHelper::kCanceledText);
    stopper.join();
    EXPECT_LT(outcome.took, std::chrono::seconds(10));
}
} // namespace
