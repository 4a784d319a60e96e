// Frames from a device of the drum-controller line. Three readers take them:
//  - the protocol object, through the MIDI object on the virtual ports: the messages come just
//    before the device's answer to an identity request (identity replies, then the frame reader);
//  - the template transfer's acknowledgement match, bent from the acknowledgement of a frame;
//  - the firmware updater's boot-loader replies: a two-chunk update runs against the simulated
//    boot loader and the messages come just before its answer to the armed frame.
// Input: the frame (0 to 3) whose answer the updater's messages precede, the sequence number the
// acknowledgement match waits for, then the message descriptions (ReplyFuzzing.h).
#include "tests/support/ReplyFuzzing.h"

#include "app/core/ProgramFolders.h"
#include "app/firmware/FerrinFWUpdater.h"
#include "app/midi/FerrinProtocol.h"
#include "app/midi/FerrinTemplateImage.h"
#include "app/midi/MidiCommunication.h"
#include "app/model/Device.h"
#include "platform/MidiBackend.h"
#include "testing/devicesim/BootLoaderPersonality.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/FerrinPersonality.h"
#include "testing/devicesim/IdentityPersonality.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace nrv;

const char* const kFirstLine = "NORVANE-FERRIN-UPDATE 2.1";

struct Rig
{
    std::shared_ptr<platform::VirtualMidiBackend> backend;
    std::unique_ptr<fuzz::ArmedDevice> device;
    FerrinProtocol* protocol = nullptr;
    FerrinIds ids;
    std::unique_ptr<devicesim::FerrinPersonality> templateSide;
    juce::File updateFile;
};

Rig* Prepare()
{
    fuzz::MuteStandardOutput();
    fuzz::UseFreshDataRoot("ferrin");
    juce::MessageManager::getInstance();
    if (InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()) <= 0)
        std::abort();
    RegisterFerrinProtocol();
    Device& model = *Device::GetInstance();
    if (model.SetDevice("Brask8.json").failed())
        std::abort();
    const std::optional<FerrinIds> ids = FerrinIds::FromText(model.GetManufacturerId(), model.GetProductId());
    if (!ids)
        std::abort();

    auto* rig = new Rig;
    rig->ids = *ids;
    rig->backend = std::make_shared<platform::VirtualMidiBackend>();
    platform::SelectMidiBackend(rig->backend);
    const devicesim::SimulatedDevice::Config config = devicesim::ConfigFromDevice(model);
    rig->device = std::make_unique<fuzz::ArmedDevice>(rig->backend, config);
    rig->device->AddPersonality(std::make_unique<devicesim::IdentityPersonality>(config.identity));
    rig->device->Plug();
    model.SetConnected(true, config.usb.productId);
    if (MidiCommunication::GetInstance()->OpenDevice(false, false).isNotEmpty())
        std::abort();
    rig->protocol = dynamic_cast<FerrinProtocol*>(model.GetProtocol());
    if (rig->protocol == nullptr)
        std::abort();
    rig->templateSide = std::make_unique<devicesim::FerrinPersonality>(rig->ids);

    // Two chunks: a start frame, two chunk frames and the end frame.
    std::string file = std::string(kFirstLine) + "\n";
    for (int i = 0; i < 2 * FerrinFWUpdater::kChunkSize; ++i)
        file.push_back(static_cast<char>(i * 37));
    rig->updateFile = kResourcesDir().getChildFile("fuzz.upd");
    rig->updateFile.replaceWithData(file.data(), file.size());
    fuzz::ReleaseMidiAtExit();
    return rig;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    nrv::fuzz::LeaveLeakChecksToTheExit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig* const rig = Prepare();
    fuzz::MuteStandardOutput();
    if (size > 4096)
        return 0;
    fuzz::InputReader input(data, size);
    const int armedFrame = input.Byte() % 4;
    const int awaitedSequence = input.Byte() % 128;
    const std::vector<std::uint8_t> descriptions = input.Rest();

    // The protocol: the second identity request is answered last, after everything before it.
    rig->device->Arm(0, descriptions);
    rig->protocol->RequestIdentity(false);
    rig->device->Disarm();
    rig->protocol->RequestIdentity(false);

    const juce::MidiMessage acknowledgement = rig->templateSide->MakeAck(awaitedSequence, 0);
    for (const juce::MidiMessage& message : fuzz::DeriveMessages(descriptions, {acknowledgement}))
        MatchFerrinAcknowledgement(rig->ids, awaitedSequence, message);

    devicesim::FerrinBootLoader bootLoader(rig->ids);
    FerrinFWUpdater updater(rig->ids, kFirstLine);
    fuzz::ArmedFWHelper helper(updater, bootLoader);
    helper.Arm(armedFrame, descriptions);
    updater.SetHelper(&helper);
    if (updater.SetFirmwareFile(rig->updateFile.getFullPathName()))
        updater.Update();
    updater.Finish();
    return 0;
}
