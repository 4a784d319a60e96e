/*
 * Filters USB arrivals and removals down to the watched vendor and product pairs, passes them to
 * the listeners, and matches a device's MIDI inputs with its outputs. Events from the watch go
 * through Dispatch, which checks the watched set, to CallListeners; AddDevice goes straight to
 * CallListeners on its caller's thread. The two mutexes are held one after the other, not nested,
 * so a listener can call AddDevice, RemoveDevice or GetMidiPorts from inside its call without
 * locking mWatchedMutex twice.
 */
#include "app/midi/UsbMidiDeviceManager.h"

#include <algorithm>

using nrv::platform::UsbId;

UsbMidiDeviceManager::UsbMidiDeviceManager()
    : UsbMidiDeviceManager(nrv::platform::GetMidiBackend())
{
}

UsbMidiDeviceManager::UsbMidiDeviceManager(std::shared_ptr<nrv::platform::MidiBackend> backend)
    : mBackend(std::move(backend))
    , mWatch(mBackend->CreateUsbWatch())
{
    // Started in the body because the watch may call back on its own thread, which needs the
    // mutexes, the set and the list already built.
    mWatch->Start(*this);
}

UsbMidiDeviceManager::~UsbMidiDeviceManager()
{
    // No listener is called once the watch thread has been joined.
    mWatch->Stop();
}

// Adding a pair again leaves the set as it is but reports its present devices once more, to every
// registered listener.
void UsbMidiDeviceManager::AddDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    const std::vector<UsbId> present = mWatch->ListPresentDevices();
    {
        std::lock_guard<std::mutex> lock(mWatchedMutex);
        mWatched.insert(Key(vendorId, productId));
    }
    const UsbId wanted{vendorId, productId};
    for (const UsbId& device : present)
        if (device == wanted)
            CallListeners(device, true);
}

void UsbMidiDeviceManager::RemoveDevice(std::uint16_t vendorId, std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(mWatchedMutex);
    mWatched.erase(Key(vendorId, productId));
}

std::vector<UsbMidiDeviceManager::PortPair> UsbMidiDeviceManager::GetMidiPorts(std::uint16_t vendorId,
                                                                               std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(mWatchedMutex);
    const UsbId wanted{vendorId, productId};
    std::vector<PortPair> pairs;
    for (const auto& port : mBackend->GetInputPorts())
        if (port.usb == wanted)
            pairs.push_back({port.index, -1});
    for (const auto& port : mBackend->GetOutputPorts())
    {
        if (port.usb != wanted)
            continue;
        // With inputs 0 and 2 and outputs 1, 3 and 4 the pairs become {0, 1} and {2, 3}; output 4
        // finds no free input and ends the loop.
        const auto free =
            std::find_if(pairs.begin(), pairs.end(), [](const PortPair& pair) { return pair.output < 0; });
        if (free == pairs.end())
            break;
        free->output = port.index;
    }
    return pairs;
}

void UsbMidiDeviceManager::AddListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    mListeners.push_back(listener);
}

// Waits while another thread is calling listeners, so once it returns to such a caller the pointer
// is no longer used. The list does not own its listeners: remove one before destroying it.
void UsbMidiDeviceManager::RemoveListener(Listener* listener)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), listener), mListeners.end());
}

void UsbMidiDeviceManager::UsbDeviceArrived(UsbId device)
{
    Dispatch(device, true);
}

void UsbMidiDeviceManager::UsbDeviceRemoved(UsbId device)
{
    Dispatch(device, false);
}

void UsbMidiDeviceManager::Dispatch(UsbId device, bool arrived)
{
    {
        std::lock_guard<std::mutex> lock(mWatchedMutex);
        if (mWatched.count(Key(device.vendorId, device.productId)) == 0)
            return;
    }
    CallListeners(device, arrived);
}

void UsbMidiDeviceManager::CallListeners(UsbId device, bool arrived)
{
    std::lock_guard<std::recursive_mutex> lock(mListenerMutex);
    // By index: a listener may change the list from inside its call.
    for (std::size_t i = 0; i < mListeners.size(); ++i)
    {
        if (arrived)
            mListeners[i]->DeviceArrived(device.vendorId, device.productId);
        else
            mListeners[i]->DeviceRemoved(device.vendorId, device.productId);
    }
}
