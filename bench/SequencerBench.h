#pragma once

// The shipped pad description cut down to its sequencer, and the dialect-2 values its simulated
// device holds: shared by the recall benches.

#include "app/core/ProgramFolders.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace nrv::bench
{
constexpr int kSequencerLanes = 16;
constexpr int kSequencerSteps = 16;

// 16 lanes of 16 steps with four values each, read by one range operation per lane and
// parameter, written as <resources>/<baseName>.json (with the shipped .ui beside it).
inline bool WriteSequencerDescription(const juce::File& resources, const juce::String& baseName, bool bulkSet)
{
    const juce::File shipped = juce::File(NRV_RESOURCES_DIR).getChildFile("TorranPad.json");
    juce::var description = juce::JSON::parse(shipped);
    auto* object = description.getDynamicObject();
    if (object == nullptr)
        return false;
    juce::Array<juce::var> controls;
    for (const juce::var& control : *description["controls"].getArray())
        if (control["id"].toString() == "seq")
            controls.add(control);
    juce::var lanes = controls[0]["items"][0]["subitems"][0];
    lanes.getDynamicObject()->setProperty("id", juce::Array<juce::var>{0, kSequencerLanes - 1, "#"});
    object->setProperty("controls", controls);
    object->setProperty("globalFields", juce::Array<juce::var>{});
    for (const juce::var& type : *description["itemTypes"].getArray())
        if (type["id"].toString() == "sequence" || type["id"].toString() == "lane")
            type.getDynamicObject()->setProperty("fields", juce::Array<juce::var>{});
    // The parameters of the step's four fields.
    juce::Array<juce::var> stepParams;
    for (const juce::var& type : *description["itemTypes"].getArray())
        if (type["id"].toString() == "step")
            for (const juce::var& id : *type["fields"].getArray())
                for (const juce::var& field : *description["fields"].getArray())
                    if (field["id"] == id)
                        stepParams.add(field["paramId"]);
    auto* bulk = new juce::DynamicObject();
    bulk->setProperty("bulkParamIds", stepParams);
    bulk->setProperty("bulkItemId", juce::Array<juce::var>{10, "IDX", 0, kSequencerSteps});
    auto* multibulk = new juce::DynamicObject();
    multibulk->setProperty("multibulk_idx", juce::Array<juce::var>{0, kSequencerLanes - 1});
    multibulk->setProperty("multibulk", juce::Array<juce::var>{juce::var(bulk)});
    object->setProperty("bulkOperation", juce::Array<juce::var>{juce::var(multibulk)});
    if (bulkSet)
        object->setProperty("bulkSetSupported", 1);
    const juce::File ui = shipped.withFileExtension(".ui");
    if (ui.existsAsFile())
        ui.copyFileTo(resources.getChildFile(baseName + ".ui"));
    return resources.getChildFile(baseName + ".json").replaceWithText(juce::JSON::toString(description));
}

// Writes that description into the program's resources and loads it: its protocol, or none (said
// on stderr) when it does not load.
inline VelmoraProtocol* LoadSequencerDescription(const juce::String& baseName, bool bulkSet)
{
    kResourcesDir().createDirectory();
    if (!WriteSequencerDescription(kResourcesDir(), baseName, bulkSet))
    {
        std::fprintf(stderr, "could not write the description\n");
        return nullptr;
    }
    RegisterVelmoraProtocols();
    const juce::Result loaded = Device::GetInstance()->SetDevice(baseName + ".json");
    auto* protocol = dynamic_cast<VelmoraProtocol*>(Device::GetInstance()->GetProtocol());
    if (loaded.failed() || protocol == nullptr)
    {
        std::fprintf(stderr, "load: %s\n", loaded.getErrorMessage().toRawUTF8());
        return nullptr;
    }
    return protocol;
}

// The value the simulated device holds for a key.
inline int SequencerValue(const ValueKey& key)
{
    int sum = key.itemId + key.paramId * 3;
    for (int id : key.subItemIds)
        sum += id * 5;
    return sum % 128;
}

// The loaded description's value side with every key at SequencerValue in `memory`.
inline std::unique_ptr<devicesim::VelmoraV2Personality> MakeSequencerValues(int memory)
{
    devicesim::VelmoraDeviceIds ids;
    ids.manufacturer = {0x00, 0x3a, 0x5c};
    ids.product = static_cast<std::uint8_t>(Device::GetInstance()->GetProductId().getHexValue32());
    auto personality = std::make_unique<devicesim::VelmoraV2Personality>(ids);
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        personality->SetValue(memory, entry.second.itemId, entry.second.paramId, entry.second.subItemIds,
                              SequencerValue(entry.second));
    return personality;
}
} // namespace nrv::bench
