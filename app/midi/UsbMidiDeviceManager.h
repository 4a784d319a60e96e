#pragma once

#include "app/core/Singleton.h"
#include "platform/MidiBackend.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// The USB device watch: which vendor and product pairs the program cares about, arrivals and
// removals of those devices, and the MIDI ports that belong to a device. Built on the selected
// MIDI backend's ports and USB watch.
class UsbMidiDeviceManager : public CSingleton<UsbMidiDeviceManager>, private nrv::platform::UsbWatch::Events
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void DeviceArrived(std::uint16_t vendorId, std::uint16_t productId) {}
        virtual void DeviceRemoved(std::uint16_t vendorId, std::uint16_t productId) {}
    };

    // Indexes into the backend's input and output port lists; output -1 when no output matched.
    struct PortPair
    {
        int input = -1;
        int output = -1;

        bool operator==(const PortPair& other) const { return input == other.input && output == other.output; }
    };

    static void DeleteInstance() { ReleaseInstance(); }

    // On the backend selected for the process.
    UsbMidiDeviceManager();
    explicit UsbMidiDeviceManager(std::shared_ptr<nrv::platform::MidiBackend> backend);
    ~UsbMidiDeviceManager() override;

    UsbMidiDeviceManager(const UsbMidiDeviceManager&) = delete;
    UsbMidiDeviceManager& operator=(const UsbMidiDeviceManager&) = delete;

    // Watches the pair, then reports every such device present now to the listeners, on the
    // calling thread, before returning.
    virtual void AddDevice(std::uint16_t vendorId, std::uint16_t productId);
    virtual void RemoveDevice(std::uint16_t vendorId, std::uint16_t productId);
    // The device's ports in ascending input index; the n-th matching output goes with the n-th
    // matching input, extra outputs are dropped. The pair need not be watched.
    virtual std::vector<PortPair> GetMidiPorts(std::uint16_t vendorId, std::uint16_t productId);
    virtual void AddListener(Listener* listener);
    // Removes every registration of the listener.
    virtual void RemoveListener(Listener* listener);

    nrv::platform::MidiBackend& GetBackend() const { return *mBackend; }

private:
    static std::uint32_t Key(std::uint16_t vendorId, std::uint16_t productId)
    {
        return (static_cast<std::uint32_t>(vendorId) << 16) | productId;
    }

    // Watch thread.
    void UsbDeviceArrived(nrv::platform::UsbId device) override;
    void UsbDeviceRemoved(nrv::platform::UsbId device) override;
    void Dispatch(nrv::platform::UsbId device, bool arrived);
    void CallListeners(nrv::platform::UsbId device, bool arrived);

    const std::shared_ptr<nrv::platform::MidiBackend> mBackend;
    // Guards the watched set; also held for a whole port query.
    std::mutex mWatchedMutex;
    std::set<std::uint32_t> mWatched;
    // Guards the listener list and is held while listeners are called, so calls never overlap.
    // Recursive: a listener may register or unregister from inside its call.
    std::recursive_mutex mListenerMutex;
    std::vector<Listener*> mListeners;
    std::unique_ptr<nrv::platform::UsbWatch> mWatch;
};
