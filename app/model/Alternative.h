#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace nrv
{
// Firmware-update data of one device variant. The device model offers it as
// nrv::Device::FirmwareUpdater.
struct FirmwareUpdater
{
    // Empty: nothing present and no product ids.
    FirmwareUpdater() = default;

    // Reads a "firmwareUpdater" value (absent for none) with the enclosing variant's sku.
    FirmwareUpdater(const juce::var& value, const juce::String& variantSku);

    // extraParameters compare by JUCE's value equality: objects only when they are the same
    // object, so a copy is equal and separately read equal content is not.
    bool operator==(const FirmwareUpdater& other) const;
    bool operator!=(const FirmwareUpdater& other) const { return !(*this == other); }

    bool present = false;
    juce::String name;
    std::int32_t updaterUsbVendorId = 0;
    juce::String sku;
    std::vector<std::int32_t> updaterUsbProductIds;
    juce::String firmwareFilePattern;
    juce::String userRebootMessage;
    juce::String postUpdateMessage;
    juce::var extraParameters;
};

// One variant of a device model, from an element of "alternatives". The device model offers it
// as nrv::Device::Alternative.
struct Alternative
{
    Alternative() = default;
    explicit Alternative(const juce::var& element);

    bool valid = false;
    juce::String altName;
    juce::String forceModeChoice;
    std::int32_t usbProductId = 0;
    juce::String familyMemberId;
    juce::String updateOnlyFamilyMemberId;
    juce::String sku;
    FirmwareUpdater firmwareUpdater;
    bool hasFirmwareUpdater = false;
};
} // namespace nrv
