/*
 * Exercises USB device watching and port pairing against a virtual MIDI backend, with simulated
 * devices plugged and unplugged in place of hardware. Arrivals reach a listener by two paths: a
 * device already present is reported inside AddDevice on the caller's thread, while later changes
 * come from the manager's watch thread. The recording listener therefore locks its events and
 * notes the thread of each. The fixture selects the backend before a test first asks for the
 * manager, and deletes the manager before deselecting it.
 */
#include "app/midi/UsbMidiDeviceManager.h"
#include "testing/devicesim/SimulatedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using nrv::devicesim::SimulatedDevice;
using nrv::platform::UsbId;
using nrv::platform::VirtualMidiBackend;

namespace
{
struct Event
{
    std::uint16_t vendor;
    std::uint16_t product;
    bool arrived;
    // The thread the callback ran on, which tells a report made inside AddDevice from one made by
    // the watch.
    std::thread::id thread;
};

// Callbacks may run on the watch thread while the test reads, so mMutex guards mEvents, and
// mChanged wakes a test blocked in WaitFor.
class RecordingListener : public UsbMidiDeviceManager::Listener
{
public:
    void DeviceArrived(std::uint16_t vendorId, std::uint16_t productId) override { Add(vendorId, productId, true); }
    void DeviceRemoved(std::uint16_t vendorId, std::uint16_t productId) override { Add(vendorId, productId, false); }

    // Returns true once at least `count` events are held, counting those recorded before the call,
    // and false after ten seconds. It does not notice extra events, so the tests check the exact
    // size separately.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mEvents.size() >= count; });
    }

    // Hands out a copy, so the caller can walk it without the lock while more events arrive.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }

private:
    void Add(std::uint16_t vendor, std::uint16_t product, bool arrived)
    {
        {
            // The lock ends with this block, before the notification, so a woken waiter does not
            // run straight into a mutex still held here.
            std::lock_guard<std::mutex> lock(mMutex);
            mEvents.push_back({vendor, product, arrived, std::this_thread::get_id()});
        }
        mChanged.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Event> mEvents;
};

SimulatedDevice::Config DeviceConfig(const char* name, UsbId usb, int inputs = 1, int outputs = 1)
{
    SimulatedDevice::Config config;
    config.name = name;
    config.usb = usb;
    config.inputPorts = inputs;
    config.outputPorts = outputs;
    return config;
}

class UsbMidiDeviceManagerTest : public testing::Test
{
protected:
    UsbMidiDeviceManagerTest() { nrv::platform::SelectMidiBackend(mBackend); }
    ~UsbMidiDeviceManagerTest() override
    {
        // The manager is a singleton that would otherwise carry its backend and watched pairs into
        // the next test. It goes first, while mBackend is still selected and alive.
        UsbMidiDeviceManager::DeleteInstance();
        nrv::platform::SelectMidiBackend(nullptr);
    }

    const std::shared_ptr<VirtualMidiBackend> mBackend = std::make_shared<VirtualMidiBackend>();
    const UsbId mKeys{0x1c75, 0x0288};
    const UsbId mOther{0x0a4d, 0x00c1};
};
} // namespace

TEST_F(UsbMidiDeviceManagerTest, DevicesPresentWhenAPairIsWatchedAreReportedBeforeAddDeviceReturns)
{
    SimulatedDevice first(mBackend, DeviceConfig("Keys", mKeys));
    SimulatedDevice twin(mBackend, DeviceConfig("Keys", mKeys));
    SimulatedDevice other(mBackend, DeviceConfig("Other", mOther));
    first.Plug();
    twin.Plug();
    other.Plug();

    // Created after the plugging, so the watch has no arrival of its own to report.
    UsbMidiDeviceManager* manager = UsbMidiDeviceManager::GetInstance();
    EXPECT_EQ(&manager->GetBackend(), mBackend.get());
    RecordingListener listener;
    manager->AddListener(&listener);
    manager->AddDevice(mKeys.vendorId, mKeys.productId);

    // Read without WaitFor on purpose: the reports must already be there when AddDevice returns.
    const auto events = listener.Events();
    ASSERT_EQ(events.size(), 2u); // two identical devices, two reports
    for (const Event& event : events)
    {
        EXPECT_EQ(event.vendor, mKeys.vendorId);
        EXPECT_EQ(event.product, mKeys.productId);
        EXPECT_TRUE(event.arrived);
        EXPECT_EQ(event.thread, std::this_thread::get_id());
    }
    manager->AddDevice(0x1234, 0x5678); // nothing present
    EXPECT_EQ(listener.Events().size(), 2u);
    manager->RemoveListener(&listener);
}

TEST_F(UsbMidiDeviceManagerTest, PluggingFromAnotherThreadReachesListenersOnTheWatchThread)
{
    UsbMidiDeviceManager* manager = UsbMidiDeviceManager::GetInstance();
    RecordingListener listener;
    // Registered twice below, so it hears each event twice: an arrival and a removal make four.
    RecordingListener twice;
    manager->AddListener(&listener);
    manager->AddListener(&twice);
    manager->AddListener(&twice);
    manager->AddDevice(mKeys.vendorId, mKeys.productId);

    SimulatedDevice keys(mBackend, DeviceConfig("Keys", mKeys));
    SimulatedDevice other(mBackend, DeviceConfig("Other", mOther)); // never watched
    std::thread plugger(
        [&]
        {
            other.Plug();
            keys.Plug();
            keys.Unplug();
        });
    // Taken before the join, because a joined std::thread no longer reports the id it ran under.
    const auto pluggerId = plugger.get_id();
    plugger.join();

    ASSERT_TRUE(listener.WaitFor(2));
    ASSERT_TRUE(twice.WaitFor(4));
    const auto events = listener.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].arrived);
    EXPECT_FALSE(events[1].arrived);
    for (const Event& event : events)
    {
        EXPECT_EQ(event.vendor, mKeys.vendorId);
        EXPECT_EQ(event.product, mKeys.productId);
        EXPECT_NE(event.thread, std::this_thread::get_id());
        EXPECT_NE(event.thread, pluggerId);
    }

    // Unregistering removes both registrations; an unwatched pair reaches nobody.
    manager->RemoveListener(&twice);
    manager->RemoveDevice(mKeys.vendorId, mKeys.productId);
    // Nobody should hear of this, as the pair was just unwatched. A wrong report would raise the
    // listener's count above the four expected below.
    keys.Plug();
    manager->AddDevice(mOther.vendorId, mOther.productId); // present: reported at once
    other.Unplug();                                        // a later, watched event to wait for
    // The plug and unplug seen earlier, plus the arrival reported by AddDevice and the removal
    // that follows it.
    ASSERT_TRUE(listener.WaitFor(4));
    UsbMidiDeviceManager::DeleteInstance(); // joins the watch: no event is still on its way
    const auto later = listener.Events();
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(later[2].vendor, mOther.vendorId);
    EXPECT_TRUE(later[2].arrived);
    EXPECT_EQ(later[2].thread, std::this_thread::get_id());
    EXPECT_EQ(later[3].vendor, mOther.vendorId);
    EXPECT_FALSE(later[3].arrived);
    // Still the four from before: one RemoveListener call ended both registrations.
    EXPECT_EQ(twice.Events().size(), 4u);
}

TEST_F(UsbMidiDeviceManagerTest, PortPairsMatchInputsAndOutputsOfTheDeviceInOrder)
{
    SimulatedDevice other(mBackend, DeviceConfig("Other", mOther, 1, 1));
    SimulatedDevice keys(mBackend, DeviceConfig("Keys", mKeys, 2, 1));
    SimulatedDevice wide(mBackend, DeviceConfig("Wide", UsbId{0x1111, 0x2222}, 1, 3));
    // Has an output but no input, to show that pairs are built from inputs.
    SimulatedDevice none(mBackend, DeviceConfig("Nothing", UsbId{0x3333, 0x4444}, 0, 1));
    other.Plug();
    keys.Plug();
    wide.Plug();
    none.Plug();

    UsbMidiDeviceManager* manager = UsbMidiDeviceManager::GetInstance();
    using Pairs = std::vector<UsbMidiDeviceManager::PortPair>;
    // Inputs: Other 0, Keys 1 and 2, Wide 3. Outputs: Other 0, Keys 1, Wide 2 to 4, Nothing 5.
    EXPECT_EQ(manager->GetMidiPorts(mKeys.vendorId, mKeys.productId), (Pairs{{1, 1}, {2, -1}}));
    // The single input, index 3, takes the device's first output, index 2; its outputs 3 and 4
    // stay unpaired. In the opposite case above, an input with no output left gets -1.
    EXPECT_EQ(manager->GetMidiPorts(0x1111, 0x2222), (Pairs{{3, 2}}));
    EXPECT_EQ(manager->GetMidiPorts(0x3333, 0x4444), Pairs{});
    EXPECT_EQ(manager->GetMidiPorts(0x9999, 0x9999), Pairs{});
    keys.Unplug();
    EXPECT_EQ(manager->GetMidiPorts(mKeys.vendorId, mKeys.productId), Pairs{});
    // Indices count the ports present at the time of the call. With Keys gone, Wide's input moves
    // from 3 to 1 and its first output from 2 to 1, so pairs obtained before an unplug no longer
    // hold.
    EXPECT_EQ(manager->GetMidiPorts(0x1111, 0x2222), (Pairs{{1, 1}}));
}
