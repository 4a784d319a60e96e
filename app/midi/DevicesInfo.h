#pragma once

#include "app/midi/UsbMidiDeviceManager.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace nrv
{
// Every device model with an installed description, with the USB ids it shows up under and
// whether such a device is plugged in. The folder is read once, when the catalogue is first asked
// for; USB arrivals and removals then change an entry's connected state and broadcast a change.
//
// Everything here runs on the message thread. Reports from the USB watch thread are handed over
// to the message thread; reports made on the message thread (those of AddDevice while the ids are
// registered) apply at once, so the state is up to date when AddDevice returns.
class DevicesInfo : public juce::ChangeBroadcaster, public UsbMidiDeviceManager::Listener
{
public:
    static constexpr std::uint16_t kNotConnected = 0xFFFF;

    struct DeviceEntry
    {
        juce::String name;
        std::int32_t number = 0; // 1-based place of the file among the listed descriptions
        std::uint16_t usbVendorId = 0;
        std::vector<std::uint16_t> usbProductIds;
        std::vector<std::uint16_t> updaterUsbProductIds;
        std::uint16_t connectedProductId = kNotConnected;
        juce::String fileName;
        bool connected = false;
    };

    using NameAndNumber = std::pair<juce::String, std::int32_t>;

    static DevicesInfo* GetInstance();
    static void ReleaseInstance();

    DevicesInfo(const DevicesInfo&) = delete;
    DevicesInfo& operator=(const DevicesInfo&) = delete;
    ~DevicesInfo() override;

    const std::vector<DeviceEntry>& GetDevices() const { return mEntries; }
    // The description files the folder holds that are not listed, one line each naming the file and
    // why ("X.json is too large (larger than N bytes)", "X.json is not a regular file", "X.json: line
    // 1, column 9: ..."); test descriptions are no devices and are not among them.
    const std::vector<juce::String>& GetLeftOut() const { return mLeftOut; }
    // Exact name, letter case included; null when none.
    const DeviceEntry* FindByName(const juce::String& name) const;
    std::vector<NameAndNumber> GetConnectedDevices() const;
    std::vector<NameAndNumber> GetDisconnectedDevices() const;
    juce::String GetFileName(const juce::String& name) const;
    bool IsConnected(const juce::String& name) const;

    void DeviceArrived(std::uint16_t vendorId, std::uint16_t productId) override;
    void DeviceRemoved(std::uint16_t vendorId, std::uint16_t productId) override;

    // The entry of one parsed description; missing keys read as empty, 0 or no ids.
    static DeviceEntry ReadEntry(const juce::var& description, std::int32_t number, const juce::String& fileName);

private:
    DevicesInfo();

    void Scan();
    void HandOver(std::uint16_t vendorId, std::uint16_t productId, bool arrived);
    void Apply(std::uint16_t vendorId, std::uint16_t productId, bool arrived);

    std::vector<DeviceEntry> mEntries;
    std::vector<juce::String> mLeftOut;
    // Tells a hand-over still queued after a release apart from a later catalogue at the same address.
    const std::uint64_t mGeneration;
};
} // namespace nrv
