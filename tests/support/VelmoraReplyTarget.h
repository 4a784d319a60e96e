#pragma once

// Replies of the maker's protocol fed to a real protocol object through the MIDI object on the
// virtual ports. The shipped description is loaded and its simulated device answers every
// request; the input picks one request (a single value or one bulk step) and the device sends the
// messages the input describes before its genuine answer to it (ReplyFuzzing.h). The genuine
// answer always follows, so no request waits for its time-out. An identity exchange ends every
// run, which also makes sure everything sent before it has been taken.
//
// Input: operation byte (below 128 a bulk step, else a value key), the request to arm (0 the
// operation's first, 1 the one after), then the message descriptions.

#include "tests/support/ReplyFuzzing.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/MidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/IdentityPersonality.h"

#include <juce_events/juce_events.h>

namespace nrv::fuzz
{
struct VelmoraReplyRig
{
    std::shared_ptr<platform::VirtualMidiBackend> backend;
    std::unique_ptr<ArmedDevice> device;
    VelmoraProtocol* protocol = nullptr;
    std::vector<Device::BulkOperation> operations;
    std::vector<ValueKey> keys;
};

inline VelmoraReplyRig* PrepareVelmoraReplies(const char* description)
{
    MuteStandardOutput();
    UseFreshDataRoot("velmora");
    // The fuzzing thread is the message thread: the protocol runs its loop between bulk steps.
    juce::MessageManager::getInstance();
    if (InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()) <= 0)
        std::abort();
    RegisterVelmoraProtocols();
    Device& model = *Device::GetInstance();
    if (model.SetDevice(description).failed())
        std::abort();

    auto* rig = new VelmoraReplyRig;
    rig->backend = std::make_shared<platform::VirtualMidiBackend>();
    platform::SelectMidiBackend(rig->backend);
    const devicesim::SimulatedDevice::Config config = devicesim::ConfigFromDevice(model);
    rig->device = std::make_unique<ArmedDevice>(rig->backend, config);
    rig->device->AddPersonality(std::make_unique<devicesim::IdentityPersonality>(config.identity));
    std::unique_ptr<devicesim::Personality> values = devicesim::ProtocolPersonalityFromDescription(description);
    if (values == nullptr)
        std::abort();
    rig->device->AddPersonality(std::move(values));
    rig->device->Plug();
    model.SetConnected(true, config.usb.productId);
    if (MidiCommunication::GetInstance()->OpenDevice(false, false).isNotEmpty())
        std::abort();
    rig->protocol = dynamic_cast<VelmoraProtocol*>(model.GetProtocol());
    if (rig->protocol == nullptr)
        std::abort();
    rig->operations = model.GetBulkOperations();
    for (const auto& entry : Editor::GetInstance()->GetValueKeys())
        rig->keys.push_back(entry.second);
    if (rig->operations.empty() || rig->keys.empty())
        std::abort();
    ReleaseMidiAtExit();
    return rig;
}

inline int RunVelmoraReplyInput(VelmoraReplyRig& rig, const std::uint8_t* data, std::size_t size)
{
    MuteStandardOutput();
    if (size > 4096)
        return 0;
    InputReader input(data, size);
    const int operation = input.Byte();
    const int request = input.Byte() % 3;
    rig.device->Arm(request, input.Rest());

    Device& model = *Device::GetInstance();
    if (operation < 128)
    {
        // One bulk step: the description's operations are put back right after.
        model.bulkOperations = {rig.operations[static_cast<std::size_t>(operation) % rig.operations.size()]};
        rig.protocol->GetBulk(0);
        model.bulkOperations = rig.operations;
    }
    else
    {
        const ValueKey& key = rig.keys[static_cast<std::size_t>(operation - 128) % rig.keys.size()];
        rig.protocol->GetItemValue(0, key.itemId, key.paramId, key.subItemIds);
    }
    rig.protocol->RequestIdentity(false);
    rig.device->Disarm();
    return 0;
}
} // namespace nrv::fuzz
