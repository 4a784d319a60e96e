/*
 * Checks the catalogue built from the JSON descriptions in kResourcesDir(): which files become
 * entries, how USB ids are read from them, and how plugging and unplugging a simulated device
 * changes an entry. The scan tests write their files and install both log captures before they ask
 * the singleton for its list, because the messages of the scan are compared too. The USB tests
 * write two descriptions in the fixture, then call Midi() to tie the catalogue to the USB manager.
 * From there an event passes from the plugging thread to the message loop, so these tests pump
 * before they look at entries or change counts.
 */
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/DevicesInfo.h"
#include "app/midi/UsbMidiDeviceManager.h"
#include "platform/RegularFile.h"
#include "tests/updatemanager/support/LogCapture.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace nrv;
using namespace nrv::test;
using devicesim::SimulatedDevice;

namespace
{
// Collects JUCE log lines for as long as it lives. The destructor sets the current logger to
// nullptr instead of restoring an earlier one, so two of these must not overlap.
class CapturedLogger : public juce::Logger
{
public:
    CapturedLogger() { juce::Logger::setCurrentLogger(this); }
    ~CapturedLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

// The thread flag is sticky: one callback off the message thread leaves it false for good. It is
// also true when no callback came, so it means something only together with count.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override
    {
        ++count;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int count = 0;
    bool onMessageThread = true;
};

void WriteDescription(const char* fileName, const std::string& text)
{
    WriteFile(kResourcesDir().getChildFile(fileName), text);
}

// Two alternatives, of which only the first has an updater id. Product 290 is also claimed by the
// Twin description in the USB tests, while 288 belongs to Keys alone.
const char* const kKeys = R"({"name": "Keys", "usbVendorId": 12083,
    "alternatives": [{"usbProductId": 288, "firmwareUpdater": {"updaterUsbProductId": 289}},
                     {"usbProductId": 290}]})";

// Reads an entry straight from JSON text, without files or a scan. The 7 is an arbitrary number
// that must come back unchanged in the entry.
DevicesInfo::DeviceEntry Entry(const char* json)
{
    return DevicesInfo::ReadEntry(juce::JSON::parse(juce::String(json)), 7, "x.json");
}

using Ids = std::vector<std::uint16_t>;
} // namespace

// An entry's number is its place among the descriptions in name order, counting those that are not
// listed: b_keys.json is second and gets 2, e_zero.json is fifth and gets 5, although only two
// entries result.
TEST(DevicesInfoScan, SkipsTestAndBrokenFilesAndNumbersByListing)
{
    WriteDescription("a_test.json", R"({"name": "Test", "testfile": 1})");
    WriteDescription("b_keys.json", kKeys);
    WriteDescription("c_broken.json", "{\"name\": ");
    WriteDescription("d_flag.json", R"({"name": "Flagged", "testfile": true})");
    WriteDescription("e_zero.json", R"({"name": "Zero", "testfile": 0})");
    WriteDescription("f_empty.json", "\n");
    // The 257th opening bracket is the first past the limit of 256 levels, so the refusal names
    // column 257 however long the rest is.
    WriteDescription("g_deep.json", std::string(100000, '[') + std::string(100000, ']'));
    WriteDescription("h_list.json", R"([{"name": "Listed"}])");
    // The object ends at column 19, so the extra brace at column 20 is where the refusal points.
    WriteDescription("i_garbage.json", R"({"name": "Garbage"}}garbage)");
    WriteDescription("notes.txt", "{}");
    CapturedLogger logger;
    LogCapture log;

    const auto& entries = DevicesInfo::GetInstance()->GetDevices();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "Keys");
    EXPECT_EQ(entries[0].number, 2);
    EXPECT_EQ(entries[0].fileName, "b_keys.json");
    EXPECT_EQ(entries[0].usbVendorId, 12083);
    EXPECT_EQ(entries[0].usbProductIds, (Ids{288, 290}));
    EXPECT_EQ(entries[0].updaterUsbProductIds, (Ids{289}));
    EXPECT_FALSE(entries[0].connected);
    EXPECT_EQ(entries[0].connectedProductId, 0xFFFF);
    EXPECT_EQ(entries[1].name, "Zero");
    EXPECT_EQ(entries[1].number, 5);
    // Every file that is not one JSON object is left out, and named in both logs.
    const char* const refused[] = {"c_broken.json: line 1, column ", "f_empty.json: line 2, column 1: empty JSON text",
                                   "g_deep.json: line 1, column 257: nested deeper than 256 levels",
                                   "h_list.json: the top level is not a JSON object",
                                   "i_garbage.json: line 1, column 20: "};
    // Five lines for five refused files also shows that the two marked as test files are skipped
    // without a message. These are assertions because the loop below indexes both lists.
    ASSERT_EQ(logger.lines.size(), 5);
    ASSERT_EQ(DevicesInfo::GetInstance()->GetLeftOut().size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(logger.lines[i].startsWith(refused[i])) << logger.lines[i];
        EXPECT_EQ(DevicesInfo::GetInstance()->GetLeftOut()[static_cast<std::size_t>(i)], logger.lines[i]);
        EXPECT_TRUE(log.Contains("Left out of the device list: " + std::string(refused[i]))) << log.All();
    }

    EXPECT_NE(DevicesInfo::GetInstance()->FindByName("Keys"), nullptr);
    EXPECT_EQ(DevicesInfo::GetInstance()->FindByName("keys"), nullptr);
    EXPECT_EQ(DevicesInfo::GetInstance()->GetFileName("Keys"), "b_keys.json");
    EXPECT_EQ(DevicesInfo::GetInstance()->GetFileName("Nope"), "");
}

// A description is listed only as a regular file within the descriptions' bound: one at the bound
// is listed, one byte over it, a folder, a pipe (never waited on) or a device is left out, named
// with why in the line the start's box shows and the log.
TEST(DevicesInfoScan, SaysEachDescriptionLeftOutByItsNameAndWhy)
{
    const std::size_t bound = nrv::platform::kDescriptionFileBound;
    // Spaces after the object keep the JSON valid while setting the exact size: these 15 bytes
    // plus bound - 15 spaces make a file right at the bound.
    const std::string big = R"({"name": "Big"})";
    const struct
    {
        const char* file;
        std::function<bool(const juce::File&)> make;
        std::string said; // empty: listed
    } cases[] = {
        {"a_bound.json",
         [&](const juce::File& f) { return f.replaceWithText(big + std::string(bound - big.size(), ' ')); }, ""},
        {"b_over.json",
         [&](const juce::File& f) { return f.replaceWithText(big + std::string(bound + 1 - big.size(), ' ')); },
         "b_over.json is too large (larger than " + std::to_string(bound) + " bytes)"},
        {"c_folder.json", [](const juce::File& f) { return f.createDirectory().wasOk(); },
         "c_folder.json is not a regular file"},
        {"d_pipe.json", [](const juce::File& f) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0644) == 0; },
         "d_pipe.json is not a regular file"},
        {"e_zero.json",
         [](const juce::File& f) { return ::symlink("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; },
         "e_zero.json is not a regular file"},
    };
    // Filled in the order of the cases, which the prefixes a_ to e_ make the name order as well,
    // so it can be compared whole with GetLeftOut().
    std::vector<juce::String> said;
    // The folder has to exist first, since mkfifo and symlink do not create missing parents.
    ASSERT_TRUE(kResourcesDir().createDirectory().wasOk());
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.make(kResourcesDir().getChildFile(c.file))) << c.file;
        if (!c.said.empty())
            said.push_back(c.said);
    }
    CapturedLogger logger;
    LogCapture log;

    const DevicesInfo& devices = *DevicesInfo::GetInstance();
    ASSERT_EQ(devices.GetDevices().size(), 1u);
    EXPECT_EQ(devices.GetDevices()[0].name, "Big");
    EXPECT_EQ(devices.GetLeftOut(), said);
    for (const juce::String& line : said)
        EXPECT_TRUE(log.Contains("| warning | Left out of the device list: " + line.toStdString() + "\n")) << log.All();
    // The link is removed itself; deleteRecursively does not follow symbolic links by default, so
    // /dev/zero is left alone.
    for (const auto& c : cases)
        kResourcesDir().getChildFile(c.file).deleteRecursively();
}

// Ids keep their low 16 bits: 74565 is 0x12345 and becomes 0x2345, 65537 becomes 1. A missing
// product id counts as 0, and repeats are dropped, so 5, 5 and none give {5, 0}. Updater ids may
// be one number or a list and are merged across alternatives; a string is ignored, as are
// alternatives that are not an array.
TEST(DevicesInfoScan, ReadsIdsOfAnEntry)
{
    struct Case
    {
        const char* json;
        std::uint16_t vendor;
        Ids products;
        Ids updaters;
    };
    const std::vector<Case> cases{
        {R"({"usbVendorId": 74565, "alternatives": [{"usbProductId": 5}, {"usbProductId": 5}, {}]})",
         0x2345,
         {5, 0},
         {}},
        {R"({"alternatives": [{"usbProductId": 65537, "firmwareUpdater": {"updaterUsbProductId": 10}}]})",
         0,
         {1},
         {10}},
        {R"({"alternatives": [{"firmwareUpdater": {"updaterUsbProductId": [10, 10, 11]}},
                              {"firmwareUpdater": {"updaterUsbProductId": [11, 12]}}]})",
         0,
         {0},
         {10, 11, 12}},
        {R"({"alternatives": [{"firmwareUpdater": {"updaterUsbProductId": "10"}}]})", 0, {0}, {}},
        {R"({"alternatives": {"usbProductId": 5}})", 0, {}, {}},
        {R"({})", 0, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        const DevicesInfo::DeviceEntry entry = Entry(c.json);
        EXPECT_EQ(entry.usbVendorId, c.vendor);
        EXPECT_EQ(entry.usbProductIds, c.products);
        EXPECT_EQ(entry.updaterUsbProductIds, c.updaters);
        EXPECT_EQ(entry.number, 7);
    }
}

class DevicesInfoUsbTest : public MidiFixture
{
protected:
    DevicesInfoUsbTest()
    {
        WriteDescription("a_keys.json", kKeys);
        WriteDescription("b_twin.json", R"({"name": "Twin", "usbVendorId": 12083,
            "alternatives": [{"usbProductId": 290}]})");
    }

    SimulatedDevice::Config Config(std::uint16_t product) const
    {
        SimulatedDevice::Config config = DeviceConfig();
        config.usb = {12083, product};
        return config;
    }

    // Index 0 is Keys and 1 is Twin because of the a_ and b_ file names; renaming the files would
    // swap them.
    const DevicesInfo::DeviceEntry& Keys() { return DevicesInfo::GetInstance()->GetDevices()[0]; }
    const DevicesInfo::DeviceEntry& Twin() { return DevicesInfo::GetInstance()->GetDevices()[1]; }
};

TEST_F(DevicesInfoUsbTest, DevicePresentAtRegistrationIsReportedSynchronously)
{
    SimulatedDevice keys(mBackend, Config(290));
    keys.Plug();
    ChangeCounter changes;
    // Added before Midi(), so that the change caused by registration itself is counted.
    DevicesInfo::GetInstance()->addChangeListener(&changes);

    Midi(); // registers the catalogue's pairs with the USB manager
    EXPECT_TRUE(Keys().connected);
    EXPECT_EQ(Keys().connectedProductId, 290);
    EXPECT_FALSE(Twin().connected); // same pair: only the first entry follows it
    EXPECT_EQ(DevicesInfo::GetInstance()->GetConnectedDevices(),
              (std::vector<DevicesInfo::NameAndNumber>{{"Keys", 1}}));
    EXPECT_EQ(DevicesInfo::GetInstance()->GetDisconnectedDevices(),
              (std::vector<DevicesInfo::NameAndNumber>{{"Twin", 2}}));
    // The entries were already right without pumping, but the change message is delivered by the
    // message loop.
    Pump(50);
    EXPECT_EQ(changes.count, 1);
    DevicesInfo::GetInstance()->removeChangeListener(&changes);
}

TEST_F(DevicesInfoUsbTest, PluggingFromAnotherThreadIsHandedToTheMessageThread)
{
    Midi();
    ChangeCounter changes;
    DevicesInfo::GetInstance()->addChangeListener(&changes);
    SimulatedDevice keys(mBackend, Config(288));
    SimulatedDevice updater(mBackend, Config(289));

    std::thread([&] { updater.Plug(); }).join(); // an updater id alone moves nothing
    std::thread([&] { keys.Plug(); }).join();
    ASSERT_TRUE(PumpUntil([&] { return changes.count > 0; }));
    // Keeps pumping after the first change so that a surplus one, such as from the updater, would
    // show in the count.
    Pump(100);
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(changes.onMessageThread);
    EXPECT_TRUE(Keys().connected);
    EXPECT_EQ(Keys().connectedProductId, 288);
    EXPECT_TRUE(DevicesInfo::GetInstance()->IsConnected("Keys"));

    std::thread([&] { keys.Unplug(); }).join();
    ASSERT_TRUE(PumpUntil([&] { return changes.count > 1; }));
    Pump(100);
    EXPECT_EQ(changes.count, 2);
    EXPECT_FALSE(Keys().connected);
    EXPECT_EQ(Keys().connectedProductId, 0xFFFF);
    // The broadcaster holds a plain pointer, so the listener must be taken off before it goes out
    // of scope.
    DevicesInfo::GetInstance()->removeChangeListener(&changes);
}

TEST_F(DevicesInfoUsbTest, EventsQueuedBeforeAReleaseAreDropped)
{
    Midi();
    SimulatedDevice keys(mBackend, Config(288));
    keys.Plug();
    // A plain sleep, not Pump(): running the message loop here would deliver the arrival before
    // the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the watch queues the arrival
    UsbMidiDeviceManager::DeleteInstance();
    MidiCommunication::DeleteInstance();
    DevicesInfo::ReleaseInstance();
    // This call makes a new catalogue from the same files. Checking before and after the pump
    // shows that it starts disconnected and that the old event does not alter it.
    EXPECT_FALSE(DevicesInfo::GetInstance()->GetDevices()[0].connected);
    Pump(100); // the queued hand-over finds a different catalogue and does nothing
    EXPECT_FALSE(DevicesInfo::GetInstance()->GetDevices()[0].connected);
}
