#pragma once

// A shipped description loaded into the device model and its simulated device plugged into the
// virtual ports, answering the description's value dialect.

#include "app/core/ProgramFolders.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/SynthesizerPersonality.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace nrv::test
{
// Registers the value dialects and loads <Resources>/<fileName> (the shipped resources installed
// by the caller). Wrap in ASSERT_NO_FATAL_FAILURE.
inline void LoadDescription(const juce::String& fileName)
{
    RegisterVelmoraProtocols();
    const juce::Result loaded = Device::GetInstance()->SetDevice(fileName);
    ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
}

// Installs the shipped resources, then loads one of them as above.
inline void LoadShippedDescription(const juce::String& fileName)
{
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    LoadDescription(fileName);
}

// A value that differs between keys and between memories, for telling them apart.
inline int PatternValue(const ValueKey& key, int memory)
{
    int sum = key.itemId * 7 + key.paramId * 3 + memory * 11;
    for (int id : key.subItemIds)
        sum += id * 5;
    return sum % 128;
}

// Keys that the loaded description's bulk operations read.
inline bool InBulk(const ValueKey& key)
{
    for (const auto& operation : Device::GetInstance()->GetBulkOperations())
    {
        if (operation.paramId != key.paramId || operation.itemPath.empty() || operation.itemPath[0] != key.itemId)
            continue;
        if (operation.kind == Device::BulkOperation::SINGLE && key.subItemIds.empty())
            return true;
        if (operation.kind == Device::BulkOperation::RANGE && !key.subItemIds.empty())
        {
            const std::vector<int> fixed(operation.itemPath.begin() + 1, operation.itemPath.end());
            const std::vector<int> prefix(key.subItemIds.begin(), key.subItemIds.end() - 1);
            const int last = key.subItemIds.back();
            if (prefix == fixed && last >= operation.first && last < operation.first + operation.count)
                return true;
        }
    }
    return false;
}

// The template values' keys that no bulk operation carries: whole-memory transfers read and write
// them one by one.
inline std::vector<ValueKey> TemplateKeysOutsideBulk()
{
    std::vector<ValueKey> keys;
    const Editor& editor = *Editor::GetInstance();
    for (const auto& entry : editor.GetTemplateValues())
    {
        const ValueKey key = editor.GetValueKeys().at(entry.first);
        if (!InBulk(key))
            keys.push_back(key);
    }
    return keys;
}

// Bulk keys whose stored value is PatternValue in `memory`, out of all bulk keys.
inline std::pair<int, int> BulkKeysMatching(int memory)
{
    int matching = 0, total = 0;
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        if (InBulk(entry.second))
        {
            ++total;
            matching += Editor::GetInstance()->GetValue(entry.second) == PatternValue(entry.second, memory) ? 1 : 0;
        }
    return {matching, total};
}

// The value side of the loaded device's simulated twin (its replies carry device id 5), holding
// value(key, memory) for every key of the value store in each of `memories`.
template <typename PersonalityType = devicesim::VelmoraV2Personality>
std::unique_ptr<PersonalityType> MakeVelmoraValues(const Device& device, const std::vector<int>& memories = {0},
                                                   const std::function<int(const ValueKey&, int)>& value = {})
{
    devicesim::VelmoraDeviceIds ids;
    ids.manufacturer = {0x00, 0x3a, 0x5c};
    ids.product = static_cast<std::uint8_t>(device.GetProductId().getHexValue32());
    ids.deviceId = 0x05;
    auto personality = std::make_unique<PersonalityType>(ids);
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        for (int memory : memories)
        {
            const ValueKey& key = entry.second;
            // Dialect 1 sends no item byte for ids below 1: the device keeps those values in its
            // slot without item.
            const bool withoutItem = std::is_same_v<PersonalityType, devicesim::VelmoraV1Personality> &&
                                     key.subItemIds.empty() && key.itemId < 1;
            personality->SetValue(memory, withoutItem ? -1 : key.itemId, key.paramId, key.subItemIds,
                                  value ? value(key, memory) : 0);
        }
    return personality;
}

// The loaded device's simulated twin on `backend`, not plugged in yet.
inline std::unique_ptr<devicesim::SimulatedDevice>
MakeSimulatedDevice(const std::shared_ptr<platform::VirtualMidiBackend>& backend, const Device& device)
{
    return std::make_unique<devicesim::SimulatedDevice>(backend, devicesim::ConfigFromDevice(device));
}

// Plugs the twin in and marks the model connected to it.
inline void PlugIn(devicesim::SimulatedDevice& simulated, Device& device)
{
    simulated.Plug();
    device.SetConnected(true, simulated.GetConfig().usb.productId);
}

// The twin with one personality, plugged in. Without one, a device of the synthesizer family gets
// the synthesizer of its model, the one the running program gets from NORVANE_SIMULATED_DEVICES.
inline std::unique_ptr<devicesim::SimulatedDevice>
PlugSimulatedDevice(const std::shared_ptr<platform::VirtualMidiBackend>& backend, Device& device,
                    std::unique_ptr<devicesim::Personality> personality = nullptr)
{
    auto simulated = MakeSimulatedDevice(backend, device);
    if (personality == nullptr && device.UsesOkvarProtocol())
        if (const auto product = devicesim::SynthesizerPersonality::ProductByteOf(device.GetName().toStdString()))
            personality = std::make_unique<devicesim::SynthesizerPersonality>(*product);
    if (personality != nullptr)
        simulated->AddPersonality(std::move(personality));
    PlugIn(*simulated, device);
    return simulated;
}
} // namespace nrv::test
