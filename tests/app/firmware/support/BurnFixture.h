#pragma once

#include "app/firmware/DevManager.h"
#include "app/firmware/UpdaterRunner.h"
#include "platform/ScriptedModal.h"
#include "testing/devicesim/BootLoaderPersonality.h"
#include "tests/app/midi/MidiTestSupport.h"

#include <memory>

namespace nrv::testing
{
// The MIDI fixture with every dialog answered from a script, and boot loaders to plug in.
class BurnFixture : public nrv::test::MidiFixture
{
protected:
    static constexpr std::int32_t kBootVendor = 0x2f33;
    static constexpr std::int32_t kBootProduct = 0x0fe0;

    BurnFixture()
        : mModalScope(mModal)
    {
    }

    // A firmware-updater record for `family` whose boot loader answers on kBootProduct.
    static nrv::FirmwareUpdater Record(const juce::String& family, const juce::String& patterns = "*.bin;*.syx")
    {
        nrv::FirmwareUpdater record;
        record.present = true;
        record.name = family;
        record.sku = "NRV-1";
        record.updaterUsbVendorId = kBootVendor;
        record.updaterUsbProductIds = {0x0fdf, kBootProduct};
        record.firmwareFilePattern = patterns;
        record.userRebootMessage = "Hold the button while plugging in.";
        record.postUpdateMessage = "Unplug and replug.";
        return record;
    }

    // Plugs in a boot loader speaking `personality`; returns the personality.
    template <typename Personality> Personality* PlugBootLoader(std::unique_ptr<Personality> personality)
    {
        devicesim::SimulatedDevice::Config config;
        config.name = "Boot Loader";
        config.usb = {static_cast<std::uint16_t>(kBootVendor), static_cast<std::uint16_t>(kBootProduct)};
        mBootLoader = std::make_unique<devicesim::SimulatedDevice>(mBackend, config);
        Personality* raw = personality.get();
        mBootLoader->AddPersonality(std::move(personality));
        mBootLoader->Plug();
        return raw;
    }

    // The alerts shown, in order, as title and message.
    std::vector<std::pair<juce::String, juce::String>> Alerts() const
    {
        std::vector<std::pair<juce::String, juce::String>> alerts;
        for (const auto& record : mModal.Records())
            if (record.kind == platform::ScriptedModal::Kind::Alert)
                alerts.emplace_back(record.title, record.text);
        return alerts;
    }

    platform::ScriptedModal mModal;
    platform::ScopedModal mModalScope;
    std::unique_ptr<devicesim::SimulatedDevice> mBootLoader;
};
} // namespace nrv::testing
