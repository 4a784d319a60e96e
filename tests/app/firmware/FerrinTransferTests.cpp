/*
 * Sends generated update files through the updater to a simulated boot loader and checks what
 * arrived, which frames were sent and which result text came back. In each transfer the fake
 * helper stands between the two: it carries frames to the device and records them along with the
 * reported progress. Faults set on the device before the transfer make it refuse, fall silent or
 * answer wrongly, and the outcome then holds the updater's result and the time taken. An updater
 * serves one transfer only, so each new case builds its own.
 */
#include "app/firmware/FerrinFWUpdater.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/app/firmware/support/Transfer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using namespace nrv::testing;
using nrv::FerrinFWUpdater;
using nrv::FerrinSysexMessage;
using nrv::devicesim::BootLoaderFaults;
using nrv::devicesim::FerrinBootLoader;

// Updater and simulated device are built from the same ids in every test. The values stay below
// 0x80, as data bytes inside a sysex message must.
const nrv::FerrinIds kIds{{0x00, 0x31, 0x7c}, 0x03};
const juce::String kFirstLine = "NORVANE-FERRIN-UPDATE 2.1";

// Writes the first line, the line end and the payload to one fixed file name under the test data
// root, so a test has one such update file at a time.
juce::File UpdateFile(const std::vector<std::uint8_t>& bytes, const char* lineEnd = "\n",
                      const juce::String& firstLine = kFirstLine)
{
    return WriteBytes(nrv::test::DataRoot().getChildFile("ferrin.upd"), FerrinFile(firstLine, bytes, lineEnd));
}

// The two header bytes of a sent frame that the sequence test compares.
struct FrameInfo
{
    int type;
    int sequence;
};

// Reads both fields at fixed offsets of the raw message, where index 0 is the 0xF0 status byte.
// There is no length check, so every message the helper recorded must have at least nine bytes.
std::vector<FrameInfo> Frames(const FakeFWHelper& helper)
{
    std::vector<FrameInfo> frames;
    for (const juce::MidiMessage& m : helper.GetSent())
        frames.push_back({m.getRawData()[8], m.getRawData()[6]});
    return frames;
}

// A chunk carries up to 28 payload bytes, so 29 bytes need two: 28 and 1. With the start (type 1)
// and the end (type 2) around the two chunks (type 3) that makes four frames, numbered 0 to 3
// without a gap.
TEST(FerrinTransfer, StartChunksAndEndWithRollingSequence)
{
    FerrinBootLoader device(kIds);
    // The helper keeps a pointer to the device, so the device is declared first and outlives it.
    FakeFWHelper helper(&device);
    FerrinFWUpdater updater(kIds, kFirstLine);
    const TransferOutcome outcome = RunTransfer(updater, helper, UpdateFile(RandomBytes(29)));
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // Relies on RandomBytes giving the same bytes for the same arguments; otherwise the second
    // call could not stand for the file's content.
    EXPECT_EQ(device.GetImage(), RandomBytes(29));
    EXPECT_TRUE(device.IsComplete());
    const std::vector<FrameInfo> frames = Frames(helper);
    ASSERT_EQ(frames.size(), 4u);
    const int types[] = {1, 3, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].type, types[i]);
        EXPECT_EQ(frames[static_cast<std::size_t>(i)].sequence, i);
    }
}

TEST(FerrinTransfer, LargeFileArrivesByteExactWithCarriageReturnLineEnd)
{
    FerrinBootLoader device(kIds);
    FakeFWHelper helper(&device);
    FerrinFWUpdater updater(kIds, kFirstLine);
    // Over 128 chunks, so the sequence wraps.
    const std::vector<std::uint8_t> bytes = RandomBytes(28 * 300 + 5, 9);
    const TransferOutcome outcome = RunTransfer(updater, helper, UpdateFile(bytes, "\r\n"));
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ(device.GetImage(), bytes);
    // The image alone would not show a complaint the device raised on the way, so its error list
    // is checked too.
    EXPECT_TRUE(device.GetErrors().empty());
}

// Only an exact first line followed by at least one payload byte is accepted. A lone carriage
// return ends the line as well as a line feed does.
TEST(FerrinTransfer, FirstLineMustMatchExactly)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> file;
        bool ok;
    };
    // The expected line, then a NUL and more before the line end.
    std::vector<std::uint8_t> nulInLine = FerrinFile(kFirstLine, RandomBytes(3));
    // Inserted right after the 25 characters of the expected line. A comparison that stops at the
    // NUL would take this line for a match, so the whole length has to count.
    nulInLine.insert(nulInLine.begin() + kFirstLine.length(), {0, 'x'});
    const Row rows[] = {
        {"line feed", FerrinFile(kFirstLine, RandomBytes(3)), true},
        {"NUL inside the line", nulInLine, false},
        {"carriage return", FerrinFile(kFirstLine, RandomBytes(3), "\r"), true},
        {"trailing blank", FerrinFile(kFirstLine + " ", RandomBytes(3)), false},
        {"other case", FerrinFile(kFirstLine.toLowerCase(), RandomBytes(3)), false},
        {"only the first line", FerrinFile(kFirstLine, {}), false},
        {"empty file", {}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FerrinBootLoader device(kIds);
        FakeFWHelper helper(&device);
        FerrinFWUpdater updater(kIds, kFirstLine);
        const juce::File file = WriteBytes(nrv::test::DataRoot().getChildFile("ferrin.upd"), row.file);
        const TransferOutcome outcome = RunTransfer(updater, helper, file);
        EXPECT_EQ(outcome.result.wasOk(), row.ok) << outcome.result.getErrorMessage();
        if (!row.ok)
        {
            EXPECT_EQ(outcome.result.getErrorMessage(),
                      "The update file is corrupted, please try to download it again.");
            // The file is judged before the start frame goes out, so a rejected file leaves the
            // device untouched.
            EXPECT_TRUE(helper.GetSent().empty());
        }
    }
    FerrinFWUpdater updater(kIds, kFirstLine);
    // Setting a path that does not exist still succeeds; the failure only appears in Update().
    // This updater was given no helper, so the file must be rejected before one is needed.
    EXPECT_EQ(updater.SetFirmwareFile(nrv::test::DataRoot().getChildFile("missing").getFullPathName()), true);
    EXPECT_EQ(updater.Update().getErrorMessage(), "The update file is corrupted, please try to download it again.");
}

TEST(FerrinTransfer, ResendKeepsTheSequenceAndTheProgress)
{
    FerrinBootLoader device(kIds);
    // The reply to chunk 5 asks for it again.
    device.SetFaults({BootLoaderFaults::Mode::Refuse, 5, 1});
    FakeFWHelper helper(&device);
    FerrinFWUpdater updater(kIds, kFirstLine);
    const std::vector<std::uint8_t> bytes = RandomBytes(28 * 8);
    const TransferOutcome outcome = RunTransfer(updater, helper, UpdateFile(bytes));
    ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_EQ(device.GetImage(), bytes);
    const std::vector<juce::MidiMessage> sent = helper.GetSent();
    // One start, eight chunks, one end and one repeated chunk make 11 frames.
    ASSERT_EQ(sent.size(), 11u);
    // The start is frame 0, so index 5 is the fifth chunk, and its repeat follows at index 6.
    EXPECT_EQ(sent[5].getRawData()[6], 5);
    // The same frame again, sequence number included.
    EXPECT_EQ(juce::String::toHexString(sent[5].getRawData(), sent[5].getRawDataSize()),
              juce::String::toHexString(sent[6].getRawData(), sent[6].getRawDataSize()));
    const std::vector<double> progress = helper.GetProgress();
    // Equal neighbours pass, so the repeated chunk may report the same progress again but must not
    // move it back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

// The 100 bytes make four chunks (28, 28, 28 and 16), so the start is frame 0, the chunks are 1 to
// 4 and the end is 5. Only silence after the last chunk's reply gives the "not taken" text;
// silence that begins earlier counts as a device that does not respond. Three refused starts are
// survived and a fourth ends the transfer, so the start is tried at most four times.
TEST(FerrinTransfer, FaultsEndInBoundedTruthfulResults)
{
    using Mode = BootLoaderFaults::Mode;
    const char* const notResponding = "The device is not responding. Please reset your device and try again.";
    struct Row
    {
        const char* name;
        BootLoaderFaults faults;
        // The expected error message; empty means success, since a JUCE result that is ok has no
        // message.
        const char* text;
    };
    const Row rows[] = {
        {"silent device", {Mode::Silence}, notResponding},
        {"unplugged after two chunks", {Mode::Unplug, 3}, notResponding},
        // The start and four chunks answered, then nothing: the device did not take the file.
        {"silent after the last chunk", {Mode::Silence, 4}, FerrinFWUpdater::kNotTakenText},
        {"silent from the last but one chunk", {Mode::Silence, 3}, notResponding},
        {"stale sequence", {Mode::StaleSequence, 2}, notResponding},
        {"bad reply checksum", {Mode::BadChecksum, 1}, notResponding},
        {"status with no action", {Mode::Refuse, 1, -1, 5}, notResponding},
        {"start refused three times", {Mode::Refuse, 0, 3}, ""},
        {"start refused four times", {Mode::Refuse, 0, 4},
         "The device refused to start the update. Please reset your device and try again."},
        {"status -2 on every chunk once", {Mode::Refuse, 2, 1, -2}, ""},
        {"late replies", {Mode::None, 0, -1, 0, 20}, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        FerrinBootLoader device(kIds);
        device.SetFaults(row.faults);
        FakeFWHelper helper(&device);
        FerrinFWUpdater updater(kIds, kFirstLine);
        // Shortens the updater's waits so that the rows which run into a timeout finish quickly.
        updater.SetWaitUnitMs(10);
        const TransferOutcome outcome = RunTransfer(updater, helper, UpdateFile(RandomBytes(100)));
        EXPECT_EQ(outcome.result.getErrorMessage(), juce::String(row.text));
        // Guards against retries without end: a fault that never clears must still lead to a
        // result.
        EXPECT_LT(outcome.took, std::chrono::seconds(10));
        if (outcome.result.wasOk())
        {
            EXPECT_EQ(device.GetImage(), RandomBytes(100));
        }
    }
}

// Keeps the default wait unit, unlike the fault table, because the real duration is what is
// measured here. The lower bound sits 100 ms under three seconds, and the upper one leaves room
// for a slow machine.
TEST(FerrinTransfer, SilenceTimesOutAfterAboutThreeSeconds)
{
    FerrinBootLoader device(kIds);
    device.SetFaults({BootLoaderFaults::Mode::Silence, 1});
    FakeFWHelper helper(&device);
    FerrinFWUpdater updater(kIds, kFirstLine);
    const TransferOutcome outcome = RunTransfer(updater, helper, UpdateFile(RandomBytes(100)));
    EXPECT_EQ(outcome.result.getErrorMessage(),
              "The device is not responding. Please reset your device and try again.");
    EXPECT_GE(outcome.took, std::chrono::milliseconds(2900));
    EXPECT_LT(outcome.took, std::chrono::seconds(15));
}

TEST(FerrinTransfer, SecondUpdateAndCancel)
{
    FerrinBootLoader device(kIds);
    FakeFWHelper helper(&device);
    FerrinFWUpdater updater(kIds, kFirstLine);
    const juce::File file = UpdateFile(RandomBytes(40));
    ASSERT_TRUE(RunTransfer(updater, helper, file).result.wasOk());
    // The first transfer succeeded, yet the same updater refuses another one, so it cannot be
    // reused even after a good result.
    EXPECT_EQ(RunTransfer(updater, helper, file).result.getErrorMessage(), "Update is already in progress.");

    FerrinBootLoader silent(kIds);
    silent.SetFaults({BootLoaderFaults::Mode::Silence});
    FakeFWHelper stopping(&silent);
    // Asks to quit as soon as the first frame is sent, while the updater is about to wait for a
    // reply that never comes.
    stopping.onSend = [&](const juce::MidiMessage&) { stopping.RequestExit(); };
    FerrinFWUpdater stopped(kIds, kFirstLine);
    const TransferOutcome outcome = RunTransfer(stopped, stopping, file);
    EXPECT_EQ(outcome.result.getErrorMessage(), nrv::IFWHelper::kCanceledText);
    // Shorter than the timeout of about three seconds, so the exit request itself must end the
    // wait. Running into the timeout would also give the wrong text.
    EXPECT_LT(outcome.took, std::chrono::seconds(2));
}
} // namespace
