// Every shipped description against the simulated device that NORVANE_SIMULATED_DEVICES attaches
// for it: it offers only the transfers its protocol can carry, and only memories its protocol can
// tell apart, and each one it offers runs to its end through the communication controller, as the
// program runs it.
#include "tests/app/midi/MidiTestSupport.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/CommunicationController.h"
#include "app/midi/FerrinProtocol.h"
#include "app/midi/OkvarProtocol.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Editor.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/ProtocolFactory.h"
#include "app/shell/StatusBar.h"
#include "platform/ScriptedModal.h"
#include "testing/devicesim/DescribedDevices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace nrv;
using namespace nrv::test;

namespace
{
// The action numbers of a description's "actions".
enum Action
{
    kStore = 0,
    kRecall = 1,
    kSync = 2,
};

const char* Name(int action)
{
    return action == kStore ? "store" : action == kRecall ? "recall" : "sync";
}

// What each protocol carries. Sync recalls the working memory as it starts, so it needs the
// whole-memory read that recall needs too. The drum controllers only take whole templates; the
// synthesizer's transfers go through its librarian, so the editor's succeed without traffic and
// must not be offered.
struct ProtocolTransfers
{
    std::set<int> carried;
    // Whether a transfer it does not carry is refused with an error (rather than doing nothing).
    bool refusesTheOthers;
};

const std::map<juce::String, ProtocolTransfers>& Protocols()
{
    static const std::map<juce::String, ProtocolTransfers> protocols{
        {"velmora_v1", {{kStore, kRecall, kSync}, true}},
        {"velmora_v2", {{kStore, kRecall, kSync}, true}},
        {"ferrin", {{kStore}, true}},
        {"okvar", {{}, false}},
    };
    return protocols;
}

// The shipped descriptions of devices (test descriptions left out), by file name.
std::map<juce::String, juce::var> ShippedDescriptions()
{
    std::map<juce::String, juce::var> descriptions;
    for (const juce::File& file : juce::File(NRV_RESOURCES_DIR).findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        const juce::var description = juce::JSON::parse(file);
        EXPECT_TRUE(description.isObject()) << file.getFileName();
        if (description.isObject() && static_cast<int>(description.getProperty("testfile", 0)) == 0)
            descriptions[file.getFileName()] = description;
    }
    return descriptions;
}

// The views a transfer reports to.
struct Views
{
    Views()
    {
        window.setSize(400, 300);
        window.addAndMakeVisible(statusBar);
        statusBar.setBounds(0, 280, 400, 20);
        controller.SetViews(&window, &statusBar, nullptr, nullptr);
    }

    juce::String Status() { return statusBar.GetMessageLabel().getText(); }

    juce::Component window{"Main Component"};
    StatusBar statusBar;
    CommunicationController controller;
};

// Runs one action as the program does: sync opens the ports, marks the device synchronised and
// recalls the working memory; recall and store run alone on the memory given. The result, and
// the status text that says the action succeeded.
std::pair<juce::Result, juce::String> RunAction(Views& views, int action, int memory)
{
    Device& device = *Device::GetInstance();
    if (action == kStore)
    {
        views.controller.StoreMemory(memory);
        const juce::String stored = memory == 0 && device.is_working_memory
                                        ? juce::String("Configuration sent to device.")
                                        : "Configuration stored to memory " + juce::String(memory) + ".";
        return {views.Status() == stored ? juce::Result::ok() : juce::Result::fail(views.Status()), stored};
    }
    if (action == kRecall)
        return {views.controller.RecallMemory(memory),
                memory == 0 ? juce::String("Device configuration recalled.")
                            : device.GetMemoriesName() + " " + juce::String(memory) + " recalled."};
    const juce::String opened = MidiCommunication::GetInstance()->OpenDevice(false, false);
    if (opened.isNotEmpty())
        return {juce::Result::fail(opened), {}};
    device.SetSynchronised(true);
    const juce::Result recalled = views.controller.RecallMemory(0);
    device.SetSynchronised(false);
    MidiCommunication::GetInstance()->CloseDevice();
    return {recalled, "Device configuration recalled."};
}

// The range of each template value, by key text: its field's, within a data byte.
std::map<std::string, std::pair<int, int>> TemplateValueRanges()
{
    const Device& device = *Device::GetInstance();
    const ValueMap& values = Editor::GetInstance()->GetTemplateValues();
    std::map<std::string, std::pair<int, int>> ranges;
    const auto add = [&](const ValueKey& key, const Field& field)
    {
        const std::string text = Editor::MakeKeyText(key);
        if (values.count(text) != 0)
            ranges[text] = {std::clamp(field.GetMinValue(), 0, 127), std::clamp(field.GetMaxValue(), 0, 127)};
    };
    for (const Item* item : device.itemList)
        if (item->GetType() != nullptr)
            for (const Field* field : item->GetType()->GetFields())
                add(ValueKey(Editor::GetValueItemId(item), field->GetParamId(), Editor::GetSubItemIds(item)), *field);
    for (const Device::FieldGroup& group : device.GetGlobalFieldGroups())
        for (const Field* field : group.fields)
            add(ValueKey(field->GetGlobalParamId(), field->GetParamId()), *field);
    return ranges;
}

// One set of template values, each within its range; the sets of two shifts differ in every value
// whose range holds two.
std::map<std::string, int> TemplateValueSet(const std::map<std::string, std::pair<int, int>>& ranges, int shift)
{
    std::map<std::string, int> values;
    int index = 0;
    for (const auto& [key, range] : ranges)
    {
        const int span = std::max(1, range.second - range.first + 1);
        values[key] = range.first + (index++ + shift) % span;
    }
    return values;
}

void SetTemplateValues(const std::map<std::string, int>& values)
{
    for (const auto& [key, value] : values)
        Editor::GetInstance()->SetValue(key, value);
}

// Whether the value store holds these template values; the first few that differ when not.
testing::AssertionResult HoldsTemplateValues(const std::map<std::string, int>& expected)
{
    const ValueMap& held = Editor::GetInstance()->GetTemplateValues();
    std::vector<std::string> wrong;
    for (const auto& [key, value] : expected)
    {
        const auto found = held.find(key);
        const int now = found == held.end() ? -1 : found->second;
        if (now != value)
            wrong.push_back(key + " " + std::to_string(now) + " (not " + std::to_string(value) + ")");
    }
    if (wrong.empty())
        return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << wrong.size() << " of " << expected.size() << " values differ:";
    for (std::size_t i = 0; i < std::min<std::size_t>(wrong.size(), 12); ++i)
        failure << " " << wrong[i];
    return failure;
}
// Plugs in the simulated device of the shipped description `fileName` and marks the device model
// connected to it.
void PlugInSimulated(Device& device, const juce::String& fileName)
{
    const juce::String baseName = juce::File(fileName).getFileNameWithoutExtension();
    ::setenv("NORVANE_SIMULATED_DEVICES", baseName.toRawUTF8(), 1);
    ASSERT_EQ(devicesim::SelectSimulatedDevicesFromEnvironment(), 1);
    ::unsetenv("NORVANE_SIMULATED_DEVICES");
    const auto inputs = devicesim::SimulatedDeviceInputPorts();
    ASSERT_EQ(inputs.size(), 1u);
    ASSERT_TRUE(inputs[0].usb.has_value());
    device.SetConnected(true, inputs[0].usb->productId);
}

// Longer than any wait a real device is given (21 waits of 50 ms), as a loaded machine may hold a
// thread back.
constexpr int kHeldBackMs = 1200;

// Ahead of the program's receiver on a device's input port: holds the backend's input thread
// back on one message from the device (counted from when it is armed), before the program has it.
class HoldingReceiver : public platform::MidiInputReceiver
{
public:
    void Arm(int message) { mArmed = message; }

    void HandleIncomingMidi(const juce::MidiMessage&) override
    {
        if (mArmed-- == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kHeldBackMs));
    }

private:
    std::atomic<int> mArmed{-1};
};
} // namespace

TEST(ShippedDeviceTransfers, EachOffersWhatItsProtocolCarriesAndItRunsWithItsSimulatedDevice)
{
    const std::map<juce::String, juce::var> descriptions = ShippedDescriptions();
    ASSERT_GE(descriptions.size(), 5u);
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    for (const auto& [fileName, description] : descriptions)
    {
        SCOPED_TRACE(fileName.toStdString());
        RegisterVelmoraProtocols();
        RegisterFerrinProtocol();
        RegisterOkvarProtocol();
        platform::ScriptedModal modal;
        const platform::ScopedModal scopedModal(modal);

        const juce::String protocolName = description.getProperty("protocol", juce::String()).toString();
        const auto protocol = Protocols().find(protocolName);
        ASSERT_NE(protocol, Protocols().end()) << "unknown protocol " << protocolName;

        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice(fileName);
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        for (int action : {kStore, kRecall, kSync})
            EXPECT_TRUE(!device.IsActionSupported(action) || protocol->second.carried.count(action) != 0)
                << "offers " << Name(action) << ", which " << protocolName << " does not carry";

        ASSERT_NO_FATAL_FAILURE(PlugInSimulated(device, fileName));

        {
            Views views;
            const int memory = device.memories > 0 ? 1 : 0;
            for (int action : {kStore, kRecall, kSync})
            {
                SCOPED_TRACE(Name(action));
                const bool offered = device.IsActionSupported(action);
                if (!offered && !protocol->second.refusesTheOthers)
                    continue;
                const std::size_t shown = modal.Records().size();
                const auto [result, succeeded] = RunAction(views, action, memory);
                EXPECT_FALSE(MidiCommunication::GetInstance()->IsOpen());
                if (offered)
                {
                    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
                    EXPECT_EQ(views.Status(), succeeded);
                    EXPECT_EQ(modal.Records().size(), shown);
                    continue;
                }
                // A transfer the protocol does not carry fails, and says so in the status bar too.
                EXPECT_EQ(protocol->second.carried.count(action) != 0, result.wasOk());
                if (result.wasOk())
                    continue;
                EXPECT_EQ(modal.Records().size(), shown + 1);
                EXPECT_EQ(views.Status(), action == kStore ? CommunicationController::kStoreFailed
                                                           : CommunicationController::kRecallFailed);
            }

            // Every memory it offers is one of its own: a store or a recall of one memory sends
            // what the others' do not, so a dialect that names no memory offers none.
            PostedMessages posted;
            MidiCommunication::GetInstance()->AddListener(&posted);
            for (int action : {kStore, kRecall})
            {
                if (!device.IsActionSupported(action))
                    continue;
                SCOPED_TRACE(Name(action));
                std::map<std::vector<Bytes>, int> sentFor;
                for (int memory = 0; memory <= device.memories; ++memory)
                {
                    posted.mPosted.clear();
                    RunAction(views, action, memory);
                    EXPECT_TRUE(DeliverPosted());
                    std::vector<Bytes> sent;
                    for (const PostedMessages::Posted& message : posted.mPosted)
                        if (message.direction == MidiCommunication::kSent)
                            sent.push_back(message.bytes);
                    const auto [earlier, isNew] = sentFor.emplace(sent, memory);
                    EXPECT_TRUE(isNew) << "memory " << memory << " sends what memory " << earlier->second << " sends";
                }
            }
            MidiCommunication::GetInstance()->RemoveListener(&posted);
        }

        // The next device comes with a backend of its own: start again from nothing.
        ReleaseAllSingletons();
        devicesim::ReleaseSimulatedDevices();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        ProtocolFactory::Unregister("ferrin");
        ProtocolFactory::Unregister("okvar");
    }
}

// What the user stores into a memory is what that memory then holds, every template value of it:
// two sets stored into two memories (one after the other into the working memory of a device that
// has no other) come back each from its own memory, read from the device by recall; and sync reads
// every template value of the working memory.
TEST(ShippedDeviceTransfers, EachMemoryGivesBackEveryTemplateValueStoredIntoIt)
{
    const std::map<juce::String, juce::var> descriptions = ShippedDescriptions();
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    juce::StringArray tried;
    for (const auto& [fileName, description] : descriptions)
    {
        SCOPED_TRACE(fileName.toStdString());
        RegisterVelmoraProtocols();
        RegisterFerrinProtocol();
        RegisterOkvarProtocol();
        platform::ScriptedModal modal;
        const platform::ScopedModal scopedModal(modal);

        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice(fileName);
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        // A device that only takes templates gives nothing back to compare.
        if (device.IsActionSupported(kStore) && device.IsActionSupported(kRecall))
        {
            tried.add(fileName);
            ASSERT_NO_FATAL_FAILURE(PlugInSimulated(device, fileName));

            Views views;
            const std::map<std::string, std::pair<int, int>> ranges = TemplateValueRanges();
            ASSERT_EQ(ranges.size(), Editor::GetInstance()->GetTemplateValues().size());
            const std::vector<std::map<std::string, int>> sets{TemplateValueSet(ranges, 0),
                                                               TemplateValueSet(ranges, 1)};
            // Rounds of (memory, set): each round's stores, then its recalls.
            using Round = std::vector<std::pair<int, std::size_t>>;
            std::vector<Round> rounds{{{0, 0}}, {{0, 1}}};
            if (device.memories >= 2)
                rounds = {{{1, 0}, {2, 1}}};
            for (const Round& round : rounds)
            {
                for (const auto& [memory, set] : round)
                {
                    SCOPED_TRACE("store into memory " + std::to_string(memory));
                    SetTemplateValues(sets[set]);
                    const auto [result, succeeded] = RunAction(views, kStore, memory);
                    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
                }
                for (const auto& [memory, set] : round)
                {
                    SCOPED_TRACE("recall of memory " + std::to_string(memory));
                    SetTemplateValues(sets[1 - set]);
                    const auto [result, succeeded] = RunAction(views, kRecall, memory);
                    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
                    EXPECT_EQ(views.Status(), succeeded);
                    EXPECT_TRUE(HoldsTemplateValues(sets[set]));
                }
            }
            if (device.IsActionSupported(kSync))
            {
                SetTemplateValues(sets[0]);
                ASSERT_TRUE(RunAction(views, kStore, 0).first.wasOk());
                SetTemplateValues(sets[1]);
                const auto [result, succeeded] = RunAction(views, kSync, 0);
                ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
                EXPECT_TRUE(HoldsTemplateValues(sets[0])) << "after sync";
            }
            EXPECT_TRUE(modal.Records().empty());
        }

        ReleaseAllSingletons();
        devicesim::ReleaseSimulatedDevices();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        ProtocolFactory::Unregister("ferrin");
        ProtocolFactory::Unregister("okvar");
    }
    // Every shipped device that both stores and recalls.
    EXPECT_EQ(tried.joinIntoString(" "), "Kestrel49.json Stepra.json TorranPad.json");
}

// A loaded machine can hold the simulated device's thread, or the backend's thread that hands its
// answers to the program, back for longer than any wait a real device is given. A transfer then
// still runs to its end and sends just what it sends when nothing is held back: each kind of wait
// for an answer (the identity exchange, a template frame's acknowledgement, a single value's
// reply, a bulk reply with its acknowledgement) takes the late answer and resends nothing.
TEST(ShippedDeviceTransfers, EachWaitTakesAnAnswerTheMachineHeldBack)
{
    struct Case
    {
        const char* fileName;
        int action;
        bool delivery; // the backend's input thread held back, else the device's own
        int message;   // the message to the device (or, held in delivery, from it) held back
    };
    const Case cases[] = {
        {"Brask8.json", kStore, false, 0},     // the identity request
        {"Brask8.json", kStore, false, 1},     // the template's start frame
        {"Brask8.json", kStore, true, 3},      // a chunk's acknowledgement
        {"Kestrel49.json", kRecall, false, 1}, // a single value's request
        {"TorranPad.json", kRecall, false, 1}, // a bulk request
        {"TorranPad.json", kSync, true, 0},    // the identity reply
    };
    ASSERT_GT(InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir()), 0);
    for (const Case& heldBack : cases)
    {
        SCOPED_TRACE(std::string(heldBack.fileName) + " " + Name(heldBack.action) + ", " +
                     (heldBack.delivery ? "delivery of answer " : "message ") + std::to_string(heldBack.message));
        const auto backend = std::make_shared<platform::VirtualMidiBackend>();
        platform::SelectMidiBackend(backend);
        RegisterVelmoraProtocols();
        RegisterFerrinProtocol();
        platform::ScriptedModal modal;
        const platform::ScopedModal scopedModal(modal);

        Device& device = *Device::GetInstance();
        const juce::Result loaded = device.SetDevice(heldBack.fileName);
        ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
        ASSERT_TRUE(device.IsActionSupported(heldBack.action));
        devicesim::SimulatedDevice simulated(backend, devicesim::ConfigFromDevice(device));
        std::unique_ptr<devicesim::Personality> personality =
            devicesim::ProtocolPersonalityFromDescription(heldBack.fileName);
        ASSERT_NE(personality, nullptr);
        simulated.AddPersonality(std::move(personality));
        simulated.Plug();
        device.SetConnected(true, simulated.GetConfig().usb.productId);
        HoldingReceiver holding;
        const std::unique_ptr<platform::MidiInputPort> port =
            backend->OpenInput(backend->GetInputPorts().at(0).identifier, holding);
        ASSERT_NE(port, nullptr);
        port->Start();

        // What the transfer sends when nothing holds it back; the device has taken all of it and
        // the backend handed over every answer before the count of held messages starts.
        const std::size_t start = simulated.GetReceivedMessages().size();
        {
            Views views;
            ASSERT_TRUE(RunAction(views, heldBack.action, 0).first.wasOk());
        }
        backend->WaitForOwedAnswers();
        const std::size_t end = simulated.GetReceivedMessages().size();
        {
            Views views;
            devicesim::Faults faults;
            if (heldBack.delivery)
                holding.Arm(heldBack.message);
            else
            {
                faults.heldBackMessage = heldBack.message;
                faults.heldBackMs = kHeldBackMs;
            }
            simulated.SetFaults(faults);
            const auto [result, succeeded] = RunAction(views, heldBack.action, 0);
            EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ(views.Status(), succeeded);
            EXPECT_TRUE(modal.Records().empty());

            std::vector<Bytes> unheld;
            std::vector<Bytes> held;
            const std::vector<juce::MidiMessage> received = simulated.GetReceivedMessages();
            for (std::size_t index = start; index < received.size(); ++index)
                (index < end ? unheld : held).push_back(BytesOf(received[index]));
            EXPECT_EQ(held.size(), unheld.size());
            const std::size_t same = static_cast<std::size_t>(
                std::mismatch(held.begin(), held.end(), unheld.begin(), unheld.end()).first - held.begin());
            EXPECT_EQ(same, std::min(held.size(), unheld.size())) << "message " << same << " differs";
        }

        ReleaseAllSingletons();
        port->Stop();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        ProtocolFactory::Unregister("ferrin");
        platform::SelectMidiBackend(nullptr);
    }
}
