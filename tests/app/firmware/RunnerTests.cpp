/*
 * Tests a firmware burn from choosing the file to the result dialog. RunFirmwareUpdate is called
 * with a manager whose updater follows a Script, while a scripted modal answers the dialogs and
 * simulated devices take the MIDI. A run picks or receives a file, checks its bytes, shows the
 * reboot prompt, opens the boot loader, lets the updater work and reports the result; the tests
 * stop it at each of these stages and check what was shown, sent, logged and left open. Dialog
 * answers have to be queued before the run that needs them, and a Script has to outlive the
 * updaters that write to it.
 */
#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/firmware/OkvarFWUpdater.h"
#include "app/firmware/UpdaterRunner.h"
#include "app/firmware/ZubronFWUpdater.h"
#include "tests/app/firmware/support/BurnFixture.h"
#include "tests/app/firmware/support/SampleFirmware.h"
#include "tests/support/AlertText.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <thread>

namespace
{
using namespace nrv::testing;
using nrv::test::LogLines;

const juce::String kFailedToOpen =
    "Failed to open the device. Please verify the device is not in use by another application.";
// Begins with a line break because it follows the description's reboot message in the prompt; the
// test that joins the lines of the text drops that first character.
const juce::String kPromptTail = "\nClick 'OK' when ready, or 'Cancel' to abort the firmware update.";

// An updater that does what the row says and records what the runner did with it.
struct Script
{
    bool acceptFile = true;
    juce::Result result = juce::Result::ok();
    std::string errorCode;
    // Update waits for this many messages from the boot loader first.
    int waitForMessages = 0;
    // Update loops until the run is asked to stop.
    bool runUntilStopped = false;
    // The device told it took the firmware.
    bool confirmed = true;

    // The fields from here on are the updater's record. The atomic ones are written while a test
    // may be reading them from its own thread, and they also make a Script impossible to copy, so
    // table rows hold plain values and fill a fresh Script each time.
    std::atomic<bool> updating{false};
    std::atomic<int> finished{0};
    std::atomic<int> deleted{0};
    std::atomic<int> received{0};
    juce::String file;
    // What the updater was given to send.
    juce::MemoryBlock sent;
};

// Keeps its whole state in the Script it refers to, so the test can still read the counts,
// including the one its destructor adds, after the runner has deleted the updater.
class ScriptedUpdater : public nrv::FWUpdaterBase
{
public:
    explicit ScriptedUpdater(Script& script)
        : mScript(script)
    {
    }
    ~ScriptedUpdater() override { ++mScript.deleted; }

    bool SetFirmwareFile(const juce::String& path) override
    {
        mScript.file = path;
        return mScript.acceptFile;
    }
    juce::Result Update() override
    {
        mScript.updating = true;
        // The firmware is read at the start of the work, so a file replaced while the restart
        // prompt was up would show in `sent` if the bytes came from disk again.
        ReadFirmware(mScript.sent);
        // With the default of 0 the condition holds at once and nothing is waited for.
        nrv::test::WaitUntil([this] { return mScript.received >= mScript.waitForMessages; });
        while (mScript.runUntilStopped && !ShouldExit())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // An exit request wins over the scripted result, even when the script did not ask to run
        // until stopped.
        return ShouldExit() ? Cancelled() : mScript.result;
    }
    bool IsTakingConfirmed() const override { return mScript.confirmed; }
    void Finish() override { ++mScript.finished; }
    std::string GetErrorCode() override { return mScript.errorCode; }
    void HandleMidiMessage(const juce::MidiMessage&) override { ++mScript.received; }

private:
    Script& mScript;
};

class ScriptedManager : public nrv::IDevManager
{
public:
    ScriptedManager(const nrv::FirmwareUpdater& record, Script& script)
        : IDevManager(record)
        , mScript(script)
    {
    }
    // Makes a new updater per call and keeps no pointer to it; whoever asked for it has to delete
    // it, which the tests check through Script::deleted.
    nrv::IFWUpdater* CreateUpdater() override { return new ScriptedUpdater(mScript); }

private:
    Script& mScript;
};

// A boot loader that takes every message and answers nothing.
struct QuietBootLoader : nrv::devicesim::Personality
{
    bool HandleRequest(const juce::MidiMessage&, std::vector<juce::MidiMessage>&) override { return true; }
};

// Remembers where each file chooser started.
class ChooserModal : public nrv::platform::ScriptedModal
{
public:
    using ScriptedModal::ChooseFiles;
    juce::Array<juce::File> ChooseFiles(const nrv::platform::FileRequest& request) override
    {
        starts.add(request.initial);
        return ScriptedModal::ChooseFiles(request);
    }
    juce::Array<juce::File> starts;
};

// Measures each alert window as it is shown.
class MeasuringModal : public nrv::platform::ScriptedModal
{
public:
    int RunAlert(juce::AlertWindow& window) override
    {
        // The window is measured before the base class answers it, while it is still laid out as
        // the user would see it. One entry is added per alert, in the order of showing.
        held.push_back(nrv::test::HoldsItsWords(window));
        return ScriptedModal::RunAlert(window);
    }
    std::vector<::testing::AssertionResult> held;
};

class RunnerTest : public BurnFixture
{
protected:
    // The 64 bytes matter to the result test, whose message for an unconfirmed burn quotes the
    // file's size.
    juce::File Firmware(const juce::String& name = "update.bin")
    {
        return WriteBytes(nrv::test::DataRoot().getChildFile(name), RandomBytes(64));
    }
};

TEST(FirmwareFilePattern, WildcardsSplitAtSemicolonsWithCaseIgnored)
{
    const juce::File folder = nrv::test::DataRoot();
    struct Row
    {
        const char* patterns;
        const char* name;
        bool fits;
    };
    // A semicolon inside quotes belongs to the pattern, so "fw;*.bin" in quotes takes fw;1.bin but
    // not fw.bin. Blanks after a separator are ignored, a question mark stands for exactly one
    // character (7 fits, 17 does not), the pattern must cover the whole name, and an empty list
    // fits no file.
    const Row rows[] = {
        {"*.bin", "NAME.Bin", true},
        {"*.bin;*.syx", "update.SYX", true},
        {"*.bin; *.syx", "update.syx", true},
        {"\"fw;*.bin\";*.hex", "fw;1.bin", true},
        {"\"fw;*.bin\";*.hex", "fw.bin", false},
        {"update_?.bin", "update_7.bin", true},
        {"update_?.bin", "update_17.bin", false},
        {"*.bin", "update.bin.txt", false},
        {"", "update.bin", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(juce::String(row.patterns) + " / " + row.name);
        const juce::File file = folder.getChildFile(row.name);
        file.replaceWithText("x");
        EXPECT_EQ(nrv::FirmwareFileFits(file, row.patterns), row.fits);
        file.deleteFile();
        // The same name that fitted a moment ago must be turned down once the file is gone:
        // fitting requires an existing file, not just a matching name.
        EXPECT_FALSE(nrv::FirmwareFileFits(file, row.patterns));
    }
}

TEST_F(RunnerTest, CancelledChooserDoesNothing)
{
    Script script;
    ScriptedManager manager(Record("zubron"), script);
    mModal.CancelFileChooser();
    // An empty juce::File makes the runner ask for the file; passing one that is set skips the
    // chooser.
    nrv::RunFirmwareUpdate(&manager, juce::File());
    ASSERT_EQ(mModal.Records().size(), 1u);
    EXPECT_EQ(mModal.Records()[0].title, "Please select the firmware file to burn...");
    EXPECT_EQ(mModal.Records()[0].text, "*.bin;*.syx");
    EXPECT_TRUE(mModal.Problems().isEmpty());
    EXPECT_EQ(nrv::ReadSetting(nrv::kFirmwareDefaultPathKey), "");
    EXPECT_EQ(script.deleted.load(), 0);
    EXPECT_FALSE(Midi()->IsOpen());
}

TEST_F(RunnerTest, ChosenFileIsOfferedAgainAsTheChoosersStart)
{
    ChooserModal modal;
    const nrv::platform::ScopedModal scope(modal);
    Script script;
    ScriptedManager manager(Record("zubron"), script);
    const juce::File firmware = Firmware();

    modal.ChooseFiles({firmware});
    // Answers are queued for two runs in turn: the first chooses a file and cancels at the reboot
    // prompt, the second cancels the chooser. The path must therefore be stored when the file is
    // chosen, not when a burn succeeds.
    modal.PressButton("Cancel");
    nrv::RunFirmwareUpdate(&manager, juce::File());
    modal.CancelFileChooser();
    nrv::RunFirmwareUpdate(&manager, juce::File());

    ASSERT_EQ(modal.starts.size(), 2);
    EXPECT_EQ(modal.starts[0], juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    // The second chooser starts at the file itself, not merely at its folder.
    EXPECT_EQ(modal.starts[1], firmware);
    EXPECT_EQ(nrv::ReadSetting(nrv::kFirmwareDefaultPathKey), firmware.getFullPathName());
    // The chosen file went as far as the reboot prompt, whose title has no download note.
    ASSERT_EQ(modal.Records().size(), 3u);
    EXPECT_EQ(modal.Records()[1].title, "Enter Firmware Upgrade Mode");
    EXPECT_EQ(modal.Records()[1].text, "Hold the button while plugging in." + kPromptTail);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(RunnerTest, FileThatIsMissingOrDoesNotFitGivesTheFormatText)
{
    Script script;
    ScriptedManager manager(Record("zubron", "*.syx"), script);
    // The first file has a fitting name but is never created; the second exists but ends in .bin
    // while the record takes only *.syx. Both must give the same text.
    for (const juce::File& file : {nrv::test::DataRoot().getChildFile("gone.syx"), Firmware("update.bin")})
    {
        SCOPED_TRACE(file.getFileName());
        mModal.PressButton("Ok");
        nrv::RunFirmwareUpdate(&manager, file);
    }
    const std::pair<juce::String, juce::String> expected{"Firmware Update Error",
                                                         "Firmware files must fit this format: *.syx"};
    EXPECT_EQ(Alerts(), (std::vector<std::pair<juce::String, juce::String>>{expected, expected}));
    EXPECT_TRUE(mModal.Problems().isEmpty());
    EXPECT_EQ(script.deleted.load(), 0);
}

TEST_F(RunnerTest, BootLoaderThatDoesNotOpenGivesTheErrorWithHelp)
{
    LogLines log;
    Script script;
    ScriptedManager manager(Record("zubron"), script);
    // The button names differ in case: the reboot prompt has "OK", while the error and result
    // dialogs have "Ok". The order of these two calls is the order of the dialogs.
    mModal.PressButton("OK");
    mModal.PressButton("Ok");
    nrv::RunFirmwareUpdate(&manager, Firmware());

    ASSERT_EQ(mModal.Records().size(), 2u);
    // One line in the title bar; the note on the file leads the text.
    EXPECT_EQ(mModal.Records()[0].title, "Enter Firmware Upgrade Mode");
    EXPECT_EQ(mModal.Records()[0].text, "Download Successful.\nHold the button while plugging in." + kPromptTail);
    EXPECT_EQ(mModal.Records()[1].title, "Firmware Update Error");
    EXPECT_EQ(mModal.Records()[1].text, kFailedToOpen);
    EXPECT_EQ(mModal.Records()[1].items, juce::StringArray({"Ok", "Help"}));
    EXPECT_EQ(log.Count("Couldn't open device ports. Firmware upgrade aborted."), 1);
    EXPECT_EQ(log.Count("Can't open device with normal USB Ids."), 1);
    // Nothing was plugged in, so the run ends at opening the ports and no updater was ever made.
    EXPECT_EQ(script.deleted.load(), 0);
}

// A librarian link whose check refuses every file, as the synthesizer's refuses one of another
// model's key.
struct RefusingLink : nrv::IOkvarFirmwareLink
{
    juce::Result CheckFirmwareFile(const juce::MemoryBlock& bytes) override
    {
        checked = bytes;
        return juce::Result::fail("it is not a firmware file of this synthesizer");
    }
    void StartFirmwareUpdate(const juce::String&, const juce::MemoryBlock&) override { ++started; }
    // The answers from here on describe a finished, successful update, so a burn started by
    // mistake would not hang the test; `started` would show it.
    bool IsFirmwareUpdateFinished() override { return true; }
    double GetFirmwareUpdateProgress() override { return 1.0; }
    bool IsFirmwareUpdateSuccessful() override { return true; }
    std::string GetUpdateStatusText() override { return {}; }

    juce::MemoryBlock checked;
    int started = 0;
};

// A description's reboot message of a megabyte in one word: the prompt shows its start, cut as
// every outside text is and broken into lines the box holds, and the question after it whole.
TEST_F(RunnerTest, ALongRebootMessageIsCutAndBrokenIntoTheBox)
{
    MeasuringModal modal;
    const nrv::platform::ScopedModal scope(modal);
    Script script;
    nrv::FirmwareUpdater record = Record("zubron");
    // 1 << 20 is 1048576, the count the shortened text has to give after the 300 characters it
    // keeps.
    record.userRebootMessage = juce::String::repeatedString("X", 1 << 20);
    ScriptedManager manager(record, script);
    modal.PressButton("Cancel");
    nrv::RunFirmwareUpdate(&manager, Firmware());

    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title, "Enter Firmware Upgrade Mode");
    ASSERT_EQ(modal.held.size(), 1u);
    EXPECT_TRUE(modal.held[0]);
    // Where the lines break depends on the box, so the breaks are taken out before comparing. The
    // line break at the start of the prompt's tail goes with them, hence substring(1).
    EXPECT_EQ(juce::StringArray::fromLines(modal.Records()[0].text).joinIntoString(""),
              "Download Successful." + juce::String::repeatedString("X", 300) +
                  juce::String(juce::CharPointer_UTF8("\xe2\x80\xa6")) + " (1048576 characters)" +
                  kPromptTail.substring(1));
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Every family checks the whole file, as far as its format allows, when it is chosen: an empty or
// damaged one is refused with what is wrong with it, and the device, still plugged in, hears
// nothing.
TEST_F(RunnerTest, ADamagedFileIsRefusedBeforeTheDeviceIsAskedToLeave)
{
    LogLines log;
    // Plugged in and able to record, so that an empty list of received messages at the end means
    // that nothing was sent rather than that nothing was there.
    nrv::devicesim::SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    nrv::FirmwareUpdater ferrinRecord = Record("ferrin");
    ferrinRecord.extraParameters = juce::JSON::parse(R"({"updateFileFirstLine": "FERRIN FIRMWARE"})");
    nrv::WexellDevManager wexell(Record("wexell"));
    nrv::FerrinDevManager ferrin(ferrinRecord, nrv::FerrinIds{{0x00, 0x3a, 0x5c}, 0x21});
    // As the drum controller's description has it: no first line named, so the file's is empty.
    nrv::FerrinDevManager bareFerrin(Record("ferrin"), nrv::FerrinIds{{0x00, 0x3a, 0x5c}, 0x21});
    nrv::YanticDevManager yantic(Record("yantic"));
    nrv::ZubronDevManager zubron(Record("zubron"));
    nrv::OkvarDevManager okvar(Record("okvar"));
    RefusingLink link;
    okvar.SetLibrarianController(&link);

    const auto text = [](const std::string& bytes) { return std::vector<std::uint8_t>(bytes.begin(), bytes.end()); };
    const std::vector<std::uint8_t> zeros(4096, 0);
    // Three records of 10 bytes cut in half: the second one's 12 bytes are not all there.
    juce::String records;
    for (unsigned seed = 1; seed <= 3; ++seed)
        records += HexText(WexellRecord(RandomBytes(10, seed)));
    // Each record is 14 bytes: 2 for the length, then the 12 it announces, 10 of content and 2
    // more. Three make 42 bytes or 84 digits; half of that is 42 digits, 21 bytes. The second
    // record starts at byte 14 and its length takes 2 of the 7 bytes left, so 5 follow where 12
    // are due, as the expected message says.
    const std::string halfRecords = records.substring(0, records.length() / 2).toStdString();
    const std::string corrupted = "The update file is corrupted, please try to download it again.";
    struct Row
    {
        const char* name;
        nrv::IDevManager* manager;
        std::vector<std::uint8_t> bytes;
        std::string failure;
        // Rows that leave this out use a name without a version. That is itself a reason for
        // refusal in the okvar family, so its rows on contents and on emptiness name a file with
        // one.
        const char* file = "update.syx";
    };
    // The rows go from contents that a family's own check turns down to empty files, which get the
    // same words for every family. The zubron size is worked out from the updater's constants, in
    // std::size_t so that the product does not overflow an int, and is a single byte too long.
    const Row rows[] = {
        {"wexell record checksum", &wexell, text("00040102FEFF"),
         "CRC check error: the content of record 1 (at byte 0) of the firmware file does not match its checksum"},
        {"wexell half", &wexell, text(halfRecords),
         "Firmware file damaged: record 2 (at byte 14) gives the length 12, but only 5 bytes follow it"},
        {"wexell one byte", &wexell, text("A"), "Firmware file empty"},
        {"wexell zeros", &wexell, zeros, "Firmware file holds a character that is not a hexadecimal digit"},
        {"ferrin first line", &ferrin, text("FERRIN FIRMWARF\nimage"), corrupted},
        {"ferrin without an image", &ferrin, text("FERRIN FIRMWARE\n"), corrupted},
        {"ferrin one byte", &bareFerrin, text("A"), corrupted},
        {"ferrin zeros", &bareFerrin, zeros, corrupted},
        {"yantic more pages than its count", &yantic, std::vector<std::uint8_t>(256 * 512, 0x5a),
         "The firmware file is too large for this device (more than 255 pages)."},
        // Seven bytes take eight once packed; one byte more than the largest block count holds.
        {"zubron more blocks than its count", &zubron,
         std::vector<std::uint8_t>(
             std::size_t{nrv::ZubronFWUpdater::kMaxBlocks} * nrv::ZubronFWUpdater::kBlockSize / 8 * 7 + 1, 0x5a),
         "The firmware file is too large for this device (more than 2097151 blocks)."},
        {"okvar without a version", &okvar, text("firmware"),
         "its name gives no version, which the synthesizer must report after the update"},
        {"okvar contents", &okvar, text("firmware"), "it is not a firmware file of this synthesizer", "Synth_1.5.syx"},
        {"wexell empty", &wexell, {}, "it is empty"},
        {"ferrin empty", &bareFerrin, {}, "it is empty"},
        {"yantic empty", &yantic, {}, "it is empty"},
        {"zubron empty", &zubron, {}, "it is empty"},
        {"okvar empty", &okvar, {}, "it is empty", "Synth_1.5.syx"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        mModal.PressButton("Ok");
        const juce::File file = WriteBytes(nrv::test::DataRoot().getChildFile(row.file), row.bytes);
        nrv::RunFirmwareUpdate(row.manager, file);
        ASSERT_FALSE(Alerts().empty());
        // Alerts pile up over the rows, so the newest one belongs to this row; the total is
        // compared after the loop.
        EXPECT_EQ(Alerts().back(), std::make_pair(juce::String("Firmware Update Error"),
                                                  "The firmware file " + juce::String(row.file) + " can't be burned: " +
                                                      juce::String(row.failure) + "\nNothing was sent to the device."));
    }
    EXPECT_EQ(Alerts().size(), std::size(rows));
    EXPECT_EQ(log.Count("Firmware file refused: "), static_cast<int>(std::size(rows)));
    // The last row gives the same link an empty file. That the link still holds "firmware" shows
    // that an empty file is refused before the link is asked.
    EXPECT_EQ(link.checked, juce::MemoryBlock("firmware", 8));
    EXPECT_EQ(link.started, 0);
    EXPECT_TRUE(device.GetReceivedMessages().empty());
    EXPECT_FALSE(Midi()->IsOpen());
}

// The file is read once: its bytes are checked (against the MD5 they must have, and by the family)
// before the device is asked to leave, and they are what the updater sends, whatever happens to
// the file afterwards.
TEST_F(RunnerTest, TheBytesCheckedBeforeTheRequestAreTheBytesSent)
{
    // Replaces the file while the restart prompt shows.
    struct ReplacingModal : nrv::platform::ScriptedModal
    {
        int RunAlert(juce::AlertWindow& window) override
        {
            // The title singles out the restart prompt; at the result dialog the file is left
            // alone.
            if (window.getName() == "Enter Firmware Upgrade Mode")
                file.replaceWithText("another firmware");
            return ScriptedModal::RunAlert(window);
        }
        juce::File file;
    };
    PlugBootLoader(std::make_unique<QuietBootLoader>());
    ReplacingModal modal;
    const nrv::platform::ScopedModal scope(modal);
    Script script;
    ScriptedManager manager(Record("zubron"), script);
    int requests = 0;
    const auto count = [&requests] { ++requests; };
    // The MD5 of a single "x", a well-formed checksum that the 64 bytes of the firmware do not
    // have.
    const juce::String otherMd5 = juce::MD5(juce::MemoryBlock("x", 1)).toHexString();

    // The refused run has to come first: the request count, the dialog records and the deleted
    // count are not reset between passes, and its checks expect 0, 1 and 0.
    for (const bool published : {false, true})
    {
        SCOPED_TRACE(published);
        modal.file = Firmware();
        juce::MemoryBlock checked;
        // Copied before the run, since the prompt overwrites the file and it could not be compared
        // with afterwards.
        ASSERT_TRUE(modal.file.loadFileAsData(checked));
        // Only the run with the right checksum gets as far as the restart prompt, so only that one
        // needs its answer.
        if (published)
            modal.PressButton("OK");
        modal.PressButton("Ok");
        nrv::RunFirmwareUpdate(&manager, modal.file,
                               {published ? juce::MD5(checked).toHexString().toUpperCase() : otherMd5, count});
        if (published)
        {
            EXPECT_EQ(requests, 1);
            EXPECT_EQ(modal.Records().back().title, "Firmware Update Result");
            EXPECT_EQ(script.sent, checked);
        }
        else
        {
            EXPECT_EQ(requests, 0);
            ASSERT_EQ(modal.Records().size(), 1u);
            EXPECT_EQ(modal.Records()[0].text,
                      "The firmware file update.bin can't be burned: it is no longer the file that was downloaded "
                      "and checked (its checksum is not the published one)\nNothing was sent to the device.");
            EXPECT_EQ(script.deleted.load(), 0);
        }
    }
    EXPECT_TRUE(modal.Problems().isEmpty());
}

TEST_F(RunnerTest, CancelledRebootPromptClosesOnlyThePortsItOpened)
{
    // Notes whether the ports were open while the prompt was up.
    struct PeekModal : nrv::platform::ScriptedModal
    {
        int RunAlert(juce::AlertWindow& window) override
        {
            openAtPrompt = nrv::MidiCommunication::GetInstance()->IsOpen();
            return ScriptedModal::RunAlert(window);
        }
        bool openAtPrompt = false;
    };
    nrv::devicesim::SimulatedDevice device(mBackend, DeviceConfig());
    device.Plug();
    Script script;
    ScriptedManager manager(Record("zubron"), script);
    // The ports are open at the prompt either way. If the run opened them, cancelling closes them;
    // if they were open before, they must stay open for whoever opened them.
    for (const bool openBefore : {false, true})
    {
        SCOPED_TRACE(openBefore);
        if (openBefore)
        {
            ASSERT_EQ(Midi()->OpenDevice(true, true), "");
        }
        PeekModal modal;
        const nrv::platform::ScopedModal scope(modal);
        modal.PressButton("Cancel");
        nrv::RunFirmwareUpdate(&manager, Firmware());
        EXPECT_TRUE(modal.openAtPrompt);
        EXPECT_EQ(Midi()->IsOpen(), openBefore);
        EXPECT_TRUE(modal.Problems().isEmpty());
        // Closes the ports left open by the second pass; after the first it finds them closed
        // already.
        Midi()->CloseDevice();
    }
    EXPECT_EQ(script.deleted.load(), 0);
}

TEST_F(RunnerTest, ResultDialogsCarryTheUpdatersTextAndCode)
{
    PlugBootLoader(std::make_unique<QuietBootLoader>());
    struct Row
    {
        const char* name;
        bool acceptFile;
        juce::Result result;
        std::string code;
        juce::String title;
        juce::String message;
        bool confirmed = true;
        const char* file = "update.bin";
    };
    // A failure is reported as one whether or not taking is confirmed; confirmation only changes
    // the text of a success. A code is added in brackets only when there is one. In the refused
    // row the script's result is ok, yet an error shows, so that result was not used. JUCE itself
    // turns an empty failure text into "Unknown Error".
    const Row rows[] = {
        {"success", true, juce::Result::ok(), "", "Firmware Update Result",
         "The burn process completed without error.\nUnplug and replug."},
        // Sent, but the device's protocol ends without telling whether it took the firmware.
        {"sent, not confirmed", true, juce::Result::ok(), "", "Firmware Update Result",
         "The firmware file Pad_2.1.bin (64 bytes) was sent, and the boot loader took every part of it, but it does "
         "not tell whether it took the firmware.\nUnplug and replug.\nThen check that the firmware revision reads "
         "2.1: otherwise the device did not take it.",
         false, "Pad_2.1.bin"},
        {"failure, not confirmed", true, juce::Result::fail("Error in updating."), "", "Firmware Update Error",
         "There was an error during the burn process: Error in updating.", false},
        {"failure with a code", true, juce::Result::fail("Error in updating."), "7", "Firmware Update Error",
         "There was an error during the burn process: Error in updating. [ErrorCode:7]"},
        {"failure without a code", true, juce::Result::fail("CRC check error"), "", "Firmware Update Error",
         "There was an error during the burn process: CRC check error"},
        {"file refused", false, juce::Result::ok(), "", "Firmware Update Error",
         "There was an error during the burn process: Undecided"},
        {"failure without text", true, juce::Result::fail({}), "", "Firmware Update Error",
         "There was an error during the burn process: Unknown Error"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const juce::File firmware = Firmware(row.file);
        nrv::platform::ScriptedModal modal;
        const nrv::platform::ScopedModal scope(modal);
        // A new Script for each row starts the finished and deleted counts at 0, so the checks for
        // 1 hold for this run alone.
        Script script;
        script.confirmed = row.confirmed;
        script.acceptFile = row.acceptFile;
        script.result = row.result;
        script.errorCode = row.code;
        ScriptedManager manager(Record("zubron"), script);
        modal.PressButton("OK");
        modal.PressButton("Ok");
        nrv::RunFirmwareUpdate(&manager, firmware);

        ASSERT_EQ(modal.Records().size(), 2u);
        EXPECT_EQ(modal.Records()[1].title, row.title);
        EXPECT_EQ(modal.Records()[1].text, row.message);
        EXPECT_EQ(script.file, firmware.getFullPathName());
        // Finished and deleted whatever happened; the ports are closed at the end.
        EXPECT_EQ(script.finished.load(), 1);
        EXPECT_EQ(script.deleted.load(), 1);
        EXPECT_FALSE(Midi()->IsOpen());
        EXPECT_FALSE(nrv::BusyState::IsBusy());
    }
}

TEST_F(RunnerTest, BootLoaderInputNeverReachesADeletedUpdater)
{
    PlugBootLoader(std::make_unique<QuietBootLoader>());
    std::atomic<bool> stop{false};
    // The boot loader keeps talking while updaters come and go.
    std::thread chatter(
        [&]
        {
            while (!stop)
            {
                mBootLoader->SendControlChange(1, 2, 3);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    const juce::File firmware = Firmware();
    for (int run = 0; run < 5; ++run)
    {
        // Lives for one pass only: a message delivered to an updater already deleted would write
        // to a Script that is gone as well.
        Script script;
        // Holds Update until 20 messages have come in, so each run really overlaps with the
        // traffic instead of ending before the first one.
        script.waitForMessages = 20;
        ScriptedManager manager(Record("zubron"), script);
        mModal.PressButton("OK");
        mModal.PressButton("Ok");
        nrv::RunFirmwareUpdate(&manager, firmware);
        // At least 20, not exactly: messages go on arriving until the updater is cut off. Keep to
        // EXPECT while the thread runs, because an ASSERT would return with it still joinable, and
        // its destructor would then end the whole program.
        EXPECT_GE(script.received.load(), 20);
        EXPECT_EQ(script.deleted.load(), 1);
    }
    stop = true;
    chatter.join();
    EXPECT_EQ(Alerts().back().first, "Firmware Update Result");
    EXPECT_TRUE(mModal.Problems().isEmpty());
}

TEST_F(RunnerTest, ExitRequestReachesTheUpdaterAndEndsItAsCancelled)
{
    Script script;
    script.runUntilStopped = true;
    ScriptedManager manager(Record("zubron"), script);
    // The runner is driven directly here, without the dialogs and ports of RunFirmwareUpdate, so
    // that the test can stop its thread in the middle of the work.
    nrv::UpdaterRunner runner(&manager);
    runner.SetFirmwareFile(Firmware());
    EXPECT_FALSE(runner.ThreadShouldExit());
    runner.startThread();
    // Waits until Update has begun; a stop sent earlier could end the run before the updater was
    // ever asked to work, and would not test its loop.
    ASSERT_TRUE(nrv::test::WaitUntil([&] { return script.updating.load(); }));
    // stopThread returns true only if the thread ended by itself within the time given, so the
    // updater must have noticed the request and left its loop.
    EXPECT_TRUE(runner.stopThread(static_cast<int>(nrv::test::kPatience.count())));
    EXPECT_EQ(runner.GetResult().getErrorMessage(), "The burn process has been canceled.");
    EXPECT_EQ(script.finished.load(), 1);
    // The runner still exists at this point, so the updater is deleted at the end of the run and
    // not by the runner's destructor.
    EXPECT_EQ(script.deleted.load(), 1);
}
} // namespace
