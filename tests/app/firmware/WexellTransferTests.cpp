#include "app/firmware/WexellFWUpdater.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/app/firmware/support/Transfer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace nrv::testing;
using nrv::WexellFWUpdater;
using nrv::devicesim::BootLoaderFaults;
using nrv::devicesim::WexellBootLoader;

const std::vector<std::uint8_t> kKey{0x11, 0x22, 0x33};

juce::File TextFile(const juce::String& text)
{
    const juce::File file = nrv::test::DataRoot().getChildFile("wexell.hex");
    file.replaceWithText(text);
    return file;
}

TEST(WexellRecords, WholeFileIsCheckedBeforeSending)
{
    const juce::String valid = HexText(WexellImage(300));
    struct Row
    {
        const char* name;
        juce::String text;
        const char* failure; // empty when valid
    };
    const Row rows[] = {
        {"records", valid, ""},
        {"two data bytes", "0004" "0102" "FDFF", ""},
        {"lower case", "0004" "0102" "fdff", ""},
        {"trailing line breaks", valid + "\r\n\n", ""},
        {"checksum off by one", "0004" "0102" "FEFF",
         "CRC check error: the content of record 1 (at byte 0) of the firmware file does not match its checksum"},
        {"second record's checksum", "0004" "0102" "FDFF" "0004" "0102" "FDFE",
         "CRC check error: the content of record 2 (at byte 6) of the firmware file does not match its checksum"},
        {"length below 2", "0001" "00",
         "Firmware file damaged: record 1 (at byte 0) gives the length 1, too short for its checksum"},
        {"length past the end", "0010" "0102" "FDFF",
         "Firmware file damaged: record 1 (at byte 0) gives the length 16, but only 4 bytes follow it"},
        {"lone length byte", "0004" "0102" "FDFF" "00",
         "Firmware file damaged: record 2 (at byte 6) holds a single byte, no whole length"},
        {"line break inside", "0004" "0102" "\n" "FDFF", "Firmware file holds a character that is not a hexadecimal digit"},
        {"blank", "0004 0102FDFF", "Firmware file holds a character that is not a hexadecimal digit"},
        {"non-ASCII character", juce::String::fromUTF8("0004" "01\xc3\xa9" "FDFF"),
         "Firmware file holds a character that is not a hexadecimal digit"},
        {"nothing but line breaks", "\n\n", "Firmware file empty"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> image;
        const juce::Result result = WexellFWUpdater::DecodeAndCheck(row.text, image);
        EXPECT_EQ(result.getErrorMessage(), row.failure);

        // A refused file never reaches the device.
        WexellBootLoader device(kKey, image.size());
        FakeFWHelper helper(&device);
        WexellFWUpdater updater(7, kKey);
        updater.SetWaitUnitMs(1);
        const TransferOutcome outcome = RunTransfer(updater, helper, TextFile(row.text));
        if (*row.failure != 0)
        {
            EXPECT_EQ(outcome.result.getErrorMessage(), row.failure);
            EXPECT_TRUE(helper.GetSent().empty());
        }
        else
        {
            EXPECT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
        }
    }
}

TEST(WexellRecords, EveryByteOfTheFileIsChecked)
{
    // Bytes no text holds: the file is read as bytes, not as text that ends at a NUL.
    const std::string records = HexText(WexellImage(40)).toStdString();
    struct Row
    {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"NUL between records", records + std::string(1, '\0') + records},
        {"NUL then garbage", records + std::string(1, '\0') + "garbage"},
        {"cut multi-byte character at the end", records + "\xe2"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> file(row.bytes.begin(), row.bytes.end());
        WexellBootLoader device(kKey, file.size());
        FakeFWHelper helper(&device);
        WexellFWUpdater updater(7, kKey);
        updater.SetWaitUnitMs(1);
        const TransferOutcome outcome =
            RunTransfer(updater, helper, WriteBytes(nrv::test::DataRoot().getChildFile("wexell.hex"), file));
        EXPECT_EQ(outcome.result.getErrorMessage(), "Firmware file holds a character that is not a hexadecimal digit");
        EXPECT_TRUE(helper.GetSent().empty());
    }
}

TEST(WexellRecords, SplitIntoElevenBytePartsOfUpperCaseHex)
{
    const std::vector<std::uint8_t> record23 = WexellRecord(RandomBytes(19));
    const std::vector<juce::MidiMessage> parts = WexellFWUpdater::SplitRecord(record23.data(), 23);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].getRawDataSize(), 24);
    EXPECT_EQ(parts[1].getRawDataSize(), 24);
    EXPECT_EQ(parts[2].getRawDataSize(), 4);
    EXPECT_EQ(WexellFWUpdater::SplitRecord(record23.data(), 22).size(), 2u);
    const std::uint8_t bytes[] = {0xab, 0x0f};
    const juce::MidiMessage part = WexellFWUpdater::SplitRecord(bytes, 2)[0];
    EXPECT_EQ(juce::String::toHexString(part.getRawData(), part.getRawDataSize()), "f0 41 42 30 46 f7");
}

TEST(WexellTransfer, ArrivesByteExact)
{
    const std::vector<std::uint8_t> image = WexellImage(3000);
    WexellBootLoader device(kKey, image.size());
    FakeFWHelper helper(&device);
    WexellFWUpdater updater(1234, kKey);
    const TransferOutcome outcome = RunTransfer(updater, helper, TextFile(HexText(image)));
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ(device.GetImage(), image);
    EXPECT_TRUE(device.GetErrors().empty());
    const juce::MidiMessage start = helper.GetSent().front();
    EXPECT_EQ(juce::String::toHexString(start.getRawData(), start.getRawDataSize()), "f0 11 22 33 f7");
}

TEST(WexellTransfer, FaultsEndInBoundedTruthfulResults)
{
    using Mode = BootLoaderFaults::Mode;
    struct Row
    {
        const char* name;
        BootLoaderFaults faults;
        const char* text;
        int recordSends; // records sent, -1 for any
        // The firmware size the device expects; 0 for the image's.
        std::size_t expected = 0;
    };
    const Row rows[] = {
        {"silent device", {Mode::Silence}, "Failed to communicate with the device.", 0},
        {"start refused", {Mode::Refuse, 0, 1}, "Please reset the product and retry again", 0},
        {"records unanswered", {Mode::Silence, 1}, "Target not responding", 20},
        {"unplugged after a record", {Mode::Unplug, 2}, "Target not responding", -1},
        {"CRC error", {Mode::Refuse, 1, 1, 0x20}, "Firmware file CRC error", 1},
        {"corrupted 21", {Mode::Refuse, 1, 1, 0x21}, "Firmware file corrupted", 1},
        {"corrupted 22", {Mode::Refuse, 1, 1, 0x22}, "Firmware file corrupted", 1},
        {"verify error", {Mode::Refuse, 1, 1, 0x24}, "Firmware file verify error", 1},
        {"erase error", {Mode::Refuse, 1, 1, 0x25}, "MCU erase error", 1},
        {"complete at the first record", {Mode::Refuse, 1, 1, 0x77}, "", 1},
        {"unknown code twenty times", {Mode::Refuse, 1, -1, 0x30}, "Error in updating", 20},
        {"unknown code 19 times then accepted", {Mode::Refuse, 1, 19, 0x30}, "", -1},
        {"silent 19 times then accepted", {Mode::Silence, 1, 19}, "", -1},
        {"late replies", {Mode::None, 0, -1, 0, 5}, "", -1},
        // The file ends at a record's end before the firmware does.
        {"every record taken, the end never told", {}, WexellFWUpdater::kNotCompleteText, -1, 1000000},
    };
    const std::vector<std::uint8_t> image = WexellImage(200);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WexellBootLoader device(kKey, row.expected != 0 ? row.expected : image.size());
        device.SetFaults(row.faults);
        FakeFWHelper helper(&device);
        WexellFWUpdater updater(7, kKey);
        updater.SetWaitUnitMs(4);
        const TransferOutcome outcome = RunTransfer(updater, helper, TextFile(HexText(image)));
        EXPECT_EQ(outcome.result.getErrorMessage(), juce::String(row.text));
        EXPECT_LT(outcome.took, std::chrono::seconds(20));
        if (row.recordSends >= 0)
        {
            // Records the device was asked to answer, after the start.
            EXPECT_EQ(device.GetAnswerCount() - 1, row.recordSends);
        }
        if (outcome.result.wasOk() && juce::String(row.name) != "complete at the first record")
        {
            EXPECT_EQ(device.GetImage(), image);
        }
    }
}

TEST(WexellTransfer, ReplyCodeZeroIsNoAnswerAndCancelStops)
{
    WexellFWUpdater updater(7, kKey);
    FakeFWHelper helper;
    updater.SetWaitUnitMs(1);
    helper.onSend = [&](const juce::MidiMessage&)
    {
        const std::uint8_t zero[] = {0xf0, 0x00, 0xf7};
        helper.Post(juce::MidiMessage(zero, 3));
    };
    EXPECT_EQ(RunTransfer(updater, helper, TextFile(HexText(WexellImage(50)))).result.getErrorMessage(),
              "Failed to communicate with the device.");

    WexellBootLoader device(kKey, 1000000);
    device.SetFaults({BootLoaderFaults::Mode::Silence, 3});
    FakeFWHelper stopping(&device);
    WexellFWUpdater stopped(7, kKey);
    std::thread stopper(
        [&]
        {
            while (device.GetAnswerCount() < 4)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            stopping.RequestExit();
        });
    const TransferOutcome outcome = RunTransfer(stopped, stopping, TextFile(HexText(WexellImage(500))));
    stopper.join();
    EXPECT_EQ(outcome.result.getErrorMessage(), nrv::IFWHelper::kCanceledText);
    EXPECT_LT(outcome.took, std::chrono::seconds(10));
}
} // namespace
