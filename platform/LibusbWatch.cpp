/*
 * Watches for USB devices coming and going on one background thread, which is fed either by libusb
 * hotplug callbacks or by comparing device lists. Start picks the route and records the receiver
 * before that thread runs; Stop ends the thread and only then forgets the receiver. Both routes
 * end in the same two calls on the receiver, made from the watch thread. Start and Stop take no
 * lock against each other, so the caller must not overlap them.
 */
#include "platform/LibusbWatch.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>
#include <tuple>

namespace nrv::platform
{
namespace
{
// Bus and address are kept beside the id so that two identical devices stay two entries.
struct PresentDevice
{
    std::uint8_t bus = 0;
    std::uint8_t address = 0;
    UsbId id;

    // Compares all four fields: a device that took over another's bus and address between two
    // lists still counts as a different one.
    bool operator<(const PresentDevice& other) const
    {
        return std::tie(bus, address, id.vendorId, id.productId) <
               std::tie(other.bus, other.address, other.id.vendorId, other.id.productId);
    }
    bool operator==(const PresentDevice& other) const
    {
        return bus == other.bus && address == other.address && id == other.id;
    }
};

class LibusbWatch : public UsbWatch
{
public:
    explicit LibusbWatch(LibusbWatchMode mode)
        : mMode(mode)
    {
        // After a failed init the null context makes Start do nothing and ListDevices return an
        // empty list.
        if (libusb_init(&mContext) != 0)
            mContext = nullptr;
    }

    ~LibusbWatch() override
    {
        // The watch thread uses the context, so it must have ended before libusb_exit.
        Stop();
        if (mContext != nullptr)
            libusb_exit(mContext);
    }

    // Does nothing while a watch is running. When hotplug is not wanted, not supported or cannot
    // be registered, it falls back to polling, with the first list taken before the thread starts.
    void Start(Events& events) override
    {
        if (mThread.joinable() || mContext == nullptr)
            return;
        mEvents = &events;
        mStopRequested = false;
        if (mMode == LibusbWatchMode::Automatic && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0 &&
            libusb_hotplug_register_callback(mContext,
                                             static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                                               LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                                             LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             &LibusbWatch::HotplugCallback, this, &mHotplugHandle) == LIBUSB_SUCCESS)
        {
            mHotplugRegistered = true;
            mThread = std::thread([this] { HotplugLoop(); });
            return;
        }
        // The first list is the baseline: devices present at start are not arrivals.
        mThread = std::thread([this, baseline = ListDevices()]() mutable { PollLoop(std::move(baseline)); });
    }

    // Must not be called from an event handler: those run on the watch thread, which cannot join
    // itself.
    void Stop() override
    {
        if (!mThread.joinable())
            return;
        {
            // Set under the mutex so that PollLoop cannot check the flag, miss the notification
            // and then sleep out its full second.
            std::lock_guard<std::mutex> lock(mWakeMutex);
            mStopRequested = true;
        }
        mWake.notify_all();
        if (mHotplugRegistered)
        {
            // Deregistering also wakes the event handling of the watch thread.
            libusb_hotplug_deregister_callback(mContext, mHotplugHandle);
            mHotplugRegistered = false;
        }
        mThread.join();
        mEvents = nullptr;
    }

    std::vector<UsbId> ListPresentDevices() override
    {
        std::vector<UsbId> ids;
        for (const PresentDevice& device : ListDevices())
            ids.push_back(device.id);
        return ids;
    }

private:
    std::vector<PresentDevice> ListDevices()
    {
        std::vector<PresentDevice> devices;
        if (mContext == nullptr)
            return devices;
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(mContext, &list);
        for (ssize_t i = 0; i < count; ++i)
        {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS)
                devices.push_back({libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]),
                                   UsbId{descriptor.idVendor, descriptor.idProduct}});
        }
        // A negative count is an error and leaves no list to free; the 1 also drops the reference
        // held on each device.
        if (count >= 0)
            libusb_free_device_list(list, 1);
        return devices;
    }

    void HotplugLoop()
    {
        while (!mStopRequested)
        {
            // 100000 microseconds, so the stop flag is looked at about every 0.1 s even when no
            // USB event comes.
            timeval timeout{0, 100000};
            libusb_handle_events_timeout_completed(mContext, &timeout, nullptr);
        }
    }

    static int LIBUSB_CALL HotplugCallback(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                           void* userData)
    {
        auto* self = static_cast<LibusbWatch*>(userData);
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS || self->mEvents == nullptr)
            return 0;
        const UsbId id{descriptor.idVendor, descriptor.idProduct};
        if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED)
            self->mEvents->UsbDeviceArrived(id);
        else if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT)
            self->mEvents->UsbDeviceRemoved(id);
        // A nonzero return would make libusb deregister the callback.
        return 0;
    }

    void PollLoop(std::vector<PresentDevice> previous)
    {
        // set_difference needs both lists sorted by the same operator<.
        std::sort(previous.begin(), previous.end());
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(mWakeMutex);
                if (mWake.wait_for(lock, std::chrono::seconds(1), [this] { return mStopRequested.load(); }))
                    return;
            }
            std::vector<PresentDevice> current = ListDevices();
            std::sort(current.begin(), current.end());
            // With addresses 4 and 5 before and 5 and 7 now on one bus, 4 is removed and 7
            // arrived. Removals are told first, so a device replugged at a new address between two
            // lists is reported gone, then back.
            std::vector<PresentDevice> removed;
            std::vector<PresentDevice> arrived;
            std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                                std::back_inserter(removed));
            std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                                std::back_inserter(arrived));
            for (const PresentDevice& device : removed)
                mEvents->UsbDeviceRemoved(device.id);
            for (const PresentDevice& device : arrived)
                mEvents->UsbDeviceArrived(device.id);
            previous = std::move(current);
        }
    }

    const LibusbWatchMode mMode;
    libusb_context* mContext = nullptr;
    // Written only while no watch thread runs, so that thread reads it without a lock.
    Events* mEvents = nullptr;
    std::thread mThread;
    // Atomic because HotplugLoop reads it without the mutex.
    std::atomic<bool> mStopRequested{false};
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    libusb_hotplug_callback_handle mHotplugHandle = 0;
    bool mHotplugRegistered = false;
};
} // namespace

std::unique_ptr<UsbWatch> CreateLibusbWatch(LibusbWatchMode mode)
{
    return std::make_unique<LibusbWatch>(mode);
}
} // namespace nrv::platform
