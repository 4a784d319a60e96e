// The maker's protocol end to end: the shipped descriptions loaded for real, their protocol made by
// the factory, talking through the MIDI object to a simulated device of the same dialect.
#include "tests/app/midi/MidiTestSupport.h"
#include "tests/support/SimulatedVelmoraDevice.h"

#include "app/core/ProgramFolders.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Editor.h"
#include "app/model/ProtocolFactory.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/VelmoraPersonality.h"

#include <chrono>

using namespace nrv;
using namespace nrv::test;
using devicesim::SimulatedDevice;
using devicesim::VelmoraFaults;

namespace
{
// Connect has to run first in each test, as both raw pointers are null until then. Neither owns
// its object: the personality lives in the simulated device, and the protocol belongs to the
// loaded Device.
class VelmoraEndToEnd : public testing::Test
{
protected:
    // The ports are closed while the simulated device and the backend still exist. Then the
    // protocols are unregistered, the device is unplugged and the backend is deselected, so that
    // the next test starts afresh. Asking for the existing MIDI object avoids creating one merely
    // to close it after an early failure.
    ~VelmoraEndToEnd() override
    {
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        ProtocolFactory::Unregister("velmora_v1");
        ProtocolFactory::Unregister("velmora_v2");
        mDevice.reset();
        platform::SelectMidiBackend(nullptr);
    }

    // Loads the description, plugs its simulated device with every value of the store in the
    // working memory and in memory 3, and opens the ports.
    template <typename PersonalityType>
    void Connect(const char* description)
    {
        // The backend is chosen before the description is loaded and the ports are opened, so that
        // both steps meet the virtual ports.
        platform::SelectMidiBackend(mBackend);
        // A fatal failure inside a helper ends only that helper. The macro makes Connect stop as
        // well, before it uses a device that was not loaded.
        ASSERT_NO_FATAL_FAILURE(LoadShippedDescription(juce::String(description) + ".json"));
        Device& device = *Device::GetInstance();
        mProtocol = dynamic_cast<VelmoraProtocol*>(device.GetProtocol());
        ASSERT_NE(mProtocol, nullptr);

        auto personality = MakeVelmoraValues<PersonalityType>(device, {0, 3}, PatternValue);
        // Taken before the move, after which the local pointer is empty while the object lives on
        // in the simulated device.
        mPersonality = personality.get();
        mDevice = PlugSimulatedDevice(mBackend, device, std::move(personality));
        ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    }

    // Counts what reached the personality. The simulated device has a counter of its own, which is
    // used where nothing at all may go out.
    int RequestsSent() const { return mPersonality->GetRequestCount(); }

    // Declared before mDevice and therefore destroyed after it, since the device is plugged into
    // this backend.
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<SimulatedDevice> mDevice;
    devicesim::VelmoraPersonality* mPersonality = nullptr;
    VelmoraProtocol* mProtocol = nullptr;
};

using Clock = std::chrono::steady_clock;

// A steady clock is not affected by changes of the system time, which could upset the limits.
// Fractions of a millisecond are cut off.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}
} // namespace

TEST_F(VelmoraEndToEnd, V2RecallReadsEveryBulkValueAndReachesFullProgress)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    EXPECT_NE(dynamic_cast<VelmoraProtocolv2*>(mProtocol), nullptr);
    // The address is taken before the transfer and read after it, as the protocol updates the
    // number behind it in place.
    const double* progress = mProtocol->GetProgress();

    // The recall goes out before the values are read, and is the one extra request in the count
    // further down.
    mProtocol->SendRecallMessage(3);
    const juce::Result result = mProtocol->GetBulk(3);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_DOUBLE_EQ(*progress, 1.0);
    const auto [matching, total] = BulkKeysMatching(3);
    // Guards the comparison after it, which would also hold if no key had been compared at all.
    EXPECT_GT(total, 100);
    EXPECT_EQ(matching, total);
    // One request per operation, one per template value that no operation carries (each read as
    // well), plus the recall.
    const std::vector<ValueKey> alone = TemplateKeysOutsideBulk();
    EXPECT_FALSE(alone.empty());
    for (const ValueKey& key : alone)
        EXPECT_EQ(Editor::GetInstance()->GetValue(key), PatternValue(key, 3)) << key.ToString();
    EXPECT_EQ(RequestsSent(),
              static_cast<int>(Device::GetInstance()->GetBulkOperations().size() + alone.size()) + 1);
    EXPECT_TRUE(mPersonality->GetErrors().empty());
}

TEST_F(VelmoraEndToEnd, V2StoreWritesTheTemplateIntoTheMemory)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    Editor* editor = Editor::GetInstance();
    // Memory 5 is not one of those filled by Connect, so whatever is found there later was put
    // there by this test.
    for (const auto& entry : editor->GetValueKeys())
        editor->SetValue(entry.second, PatternValue(entry.second, 6));

    const juce::Result result = mProtocol->SetBulk(5);
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
    mProtocol->SendStoreMessage(5);
    // A store message has no reply to wait for, so the test lets messages run until a value turns
    // up in memory 5.
    ASSERT_TRUE(PumpUntil([&] { return mPersonality->GetValue(5, 1, 1).has_value(); }));

    int checked = 0;
    for (const auto& entry : editor->GetValueKeys())
        if (InBulk(entry.second))
        {
            const ValueKey& key = entry.second;
            EXPECT_EQ(mPersonality->GetValue(5, key.itemId, key.paramId, key.subItemIds), PatternValue(key, 6))
                << key.ToString();
            ++checked;
        }
    EXPECT_GT(checked, 100);
    // The template values that no operation carries are written too, one by one.
    for (const ValueKey& key : TemplateKeysOutsideBulk())
        EXPECT_EQ(mPersonality->GetValue(5, key.itemId, key.paramId, key.subItemIds), PatternValue(key, 6))
            << key.ToString();
    EXPECT_TRUE(mPersonality->GetErrors().empty());
}

TEST_F(VelmoraEndToEnd, V2SingleValuesWithAndWithoutSubItems)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    Editor* editor = Editor::GetInstance();
    // One value sits directly on an item and one below two sub-items, because the dialect uses
    // different commands for the two.
    for (const ValueKey& key : {ValueKey(1, 3), ValueKey(10, 7, {2, 5})})
    {
        SCOPED_TRACE(key.ToString());
        // Clears the value in the editor, so that the check after the read sees what the device
        // sent.
        editor->SetValue(key, 0);
        const juce::Result read = mProtocol->GetItemValue(0, key.itemId, key.paramId, key.subItemIds);
        ASSERT_TRUE(read.wasOk()) << read.getErrorMessage();
        EXPECT_EQ(editor->GetValue(key), PatternValue(key, 0));

        editor->SetValue(key, 99);
        ASSERT_TRUE(mProtocol->SendItemValue(0, key.itemId, key.paramId, key.subItemIds).wasOk());
        // A write has no reply, so the arrival is checked at the device. An empty optional is
        // unequal to 99, which keeps the wait going while the value is absent.
        EXPECT_TRUE(PumpUntil(
            [&]
            { return mPersonality->GetValue(0, key.itemId, key.paramId, key.subItemIds) == std::optional<int>(99); }));
    }

    // A value the store lacks is refused before anything goes out.
    const int before = mDevice->GetRequestCount();
    const juce::Result missing = mProtocol->SendItemValue(0, 77, 3, {});
    EXPECT_TRUE(missing.failed());
    EXPECT_TRUE(missing.getErrorMessage().contains("77"));
    // Gives a message sent by mistake time to arrive before the counters are compared.
    Pump(50);
    EXPECT_EQ(mDevice->GetRequestCount(), before);
}

TEST_F(VelmoraEndToEnd, V1ReadsEndOnEachReplyAndWritesSingly)
{
    Connect<devicesim::VelmoraV1Personality>("Kestrel49");
    EXPECT_NE(dynamic_cast<VelmoraProtocolv1*>(mProtocol), nullptr);
    const auto& operations = Device::GetInstance()->bulkOperations;

    // The clock covers the whole bulk read. With ten operations the limit is 25 * 10 + 500 = 750
    // ms, whereas sitting out the waits would take 3250 ms.
    const auto start = Clock::now();
    const juce::Result read = mProtocol->GetBulk(0);
    ASSERT_TRUE(read.wasOk()) << read.getErrorMessage();
    // Each step ends on its reply, long before a step's 325 ms of waits.
    EXPECT_LT(MsSince(start), 25LL * static_cast<long long>(operations.size()) + 500);
    // No whole-template writes for this description, yet the read steps fill the bar.
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
    const auto [matching, total] = BulkKeysMatching(0);
    EXPECT_GT(total, 0);
    EXPECT_EQ(matching, total);

    Editor* editor = Editor::GetInstance();
    editor->SetValue(ValueKey(2, 4), 42);
    const Item* knob2 = nullptr;
    // An id alone could also belong to a sub-item, so the item must have no ancestors as well.
    for (const Item* item : Device::GetInstance()->itemList)
        if (item->GetId() == 2 && item->GetAncestors().empty())
            knob2 = item;
    ASSERT_NE(knob2, nullptr);
    const juce::Result written = mProtocol->WriteItemValues(0, knob2);
    ASSERT_TRUE(written.wasOk()) << written.getErrorMessage();
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
    EXPECT_TRUE(PumpUntil([&] { return mPersonality->GetValue(0, 2, 4) == std::optional<int>(42); }));

    // Without bulk writes the whole template goes value by value.
    editor->SetValue(ValueKey(3, 2), 77);
    const juce::Result whole = mProtocol->SetBulk(0);
    ASSERT_TRUE(whole.wasOk()) << whole.getErrorMessage();
    EXPECT_DOUBLE_EQ(*mProtocol->GetProgress(), 1.0);
    EXPECT_TRUE(PumpUntil([&] { return mPersonality->GetValue(0, 3, 2) == std::optional<int>(77); }));
}

TEST_F(VelmoraEndToEnd, FaultsEndInFailuresNamingWhatWasNotRead)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    Editor* editor = Editor::GetInstance();
    const ValueKey probe(1, 1);

    struct Case
    {
        const char* name;
        VelmoraFaults faults;
        const char* expected;
    };
    // Each set of faults changes one thing: silence from request 0 on, a stop after five messages,
    // or malformed replies.
    VelmoraFaults silent;
    silent.silentFromRequest = 0;
    VelmoraFaults stops;
    stops.stopAfterMessages = 5;
    VelmoraFaults malformed;
    malformed.malformedReplies = true;
    for (const Case& c : {Case{"silent", silent, "not read"}, Case{"stops mid-bulk", stops, "not read"},
                          Case{"malformed", malformed, "not well-formed"}})
    {
        SCOPED_TRACE(c.name);
        // Reset on each round, so that the last check of the loop cannot pass on a value read in
        // the round before.
        editor->SetValue(probe, 0);
        mPersonality->SetFaults(c.faults);
        const juce::Result result = mProtocol->GetBulk(0);
        ASSERT_TRUE(result.failed());
        EXPECT_TRUE(result.getErrorMessage().contains(c.expected)) << result.getErrorMessage();
        EXPECT_TRUE(result.getErrorMessage().contains("bulk request")) << result.getErrorMessage();
        // A failed transfer must leave the bar short of full, or it would look like a completed
        // one.
        EXPECT_LT(*mProtocol->GetProgress(), 1.0);

        // The failed bulk left no acknowledgement pattern behind: a single read ends on its reply.
        mPersonality->SetFaults({});
        // Lets late replies to the failed bulk arrive first, so that they are neither timed nor
        // mixed up with the single read.
        Pump(100);
        const auto start = Clock::now();
        ASSERT_TRUE(mProtocol->GetItemValue(0, probe.itemId, probe.paramId, {}).wasOk());
        // Sitting out the 21 waits of 50 ms would take 1050 ms, so less than 500 ms means that the
        // reply itself ended the read.
        EXPECT_LT(MsSince(start), 500);
        EXPECT_EQ(editor->GetValue(probe), PatternValue(probe, 0));
    }

    // A single read of a silent device that still answers its identity fails too, naming the value
    // as the user knows it, with its key.
    mPersonality->SetFaults(silent);
    // The missing field is reported before the silence of the device can matter, with a text of
    // its own.
    const juce::Result single = mProtocol->ReadItem(0, nullptr, nullptr);
    EXPECT_EQ(single.getErrorMessage(), "Field null");
    // Item 1 and parameter 2 form the key 1_2 in the message; the words before it name the item
    // and the field.
    const juce::Result timedOut = mProtocol->GetItemValue(0, 1, 2, {});
    ASSERT_TRUE(timedOut.failed());
    EXPECT_EQ(timedOut.getErrorMessage(), "The device did not answer: the value of Pad 1 Channel (1_2) was not read.");

    // A device that answers nothing at all any more: the transfer was interrupted.
    devicesim::Faults gone;
    // Faults of the personality leave the identity reply working, while this one silences the
    // whole device. The protocol tells the two apart: one is a value that was not read, the other
    // an interrupted transfer.
    gone.noReply = true;
    mDevice->SetFaults(gone);
    const juce::Result interrupted = mProtocol->GetBulk(0);
    EXPECT_EQ(interrupted.getErrorMessage(), VelmoraProtocol::kInterrupted);
}

TEST_F(VelmoraEndToEnd, ClosedPortsFailWithoutSending)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    // The protocol object stays usable after the ports close, and single writes, bulk reads and
    // bulk writes all fail with the same text.
    MidiCommunication::GetInstance()->CloseDevice();
    EXPECT_EQ(mProtocol->SendItemValue(0, 1, 1, {}).getErrorMessage(), VelmoraProtocol::kInterrupted);
    EXPECT_EQ(mProtocol->GetBulk(0).getErrorMessage(), VelmoraProtocol::kInterrupted);
    EXPECT_EQ(mProtocol->SetBulk(0).getErrorMessage(), VelmoraProtocol::kInterrupted);
}

namespace
{
class CountingListener : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace

namespace
{
// A batch of one message with value 64. Channel 1 appears as 00 in the keys of dialect 2.
std::vector<juce::MidiMessage> Controller(int number)
{
    return {juce::MidiMessage::controllerEvent(1, number, 64)};
}
} // namespace

TEST_F(VelmoraEndToEnd, V2NotifiesSynchronously)
{
    Connect<devicesim::VelmoraV2Personality>("TorranPad");
    Editor* editor = Editor::GetInstance();
    editor->SetValue(ValueKey(1, 1), 1);  // mode: controller
    editor->SetValue(ValueKey(1, 2), 0);  // channel 1
    editor->SetValue(ValueKey(1, 3), 20); // controller 20
    // The keys are made from the values just set, so this comes before the message. Mode 1,
    // channel 0 and controller 20 give cc0014, which the message on channel 1 matches.
    mProtocol->UpdateAllMessageKeys();
    CountingListener listener;
    mProtocol->addChangeListener(&listener);
    mProtocol->HandleMidiMessages(Controller(20));
    // Not exactly one, because this dialect notifies once for each item that holds the key.
    EXPECT_GE(listener.calls, 1);
    ASSERT_NE(mProtocol->GetSelectedItem(), nullptr);
    EXPECT_EQ(mProtocol->GetSelectedItem()->GetId(), 1);
    EXPECT_EQ(mProtocol->GetLastControlNumber(), 20);
    EXPECT_EQ(mProtocol->GetLastControlValue(), 64);
    // The protocol keeps a pointer to the listener and outlives it, so the listener must be
    // removed before it goes out of scope.
    mProtocol->removeChangeListener(&listener);
}

TEST_F(VelmoraEndToEnd, V1NotifiesAsynchronously)
{
    Connect<devicesim::VelmoraV1Personality>("Kestrel49");
    // In dialect 1 the key is parameter 1 alone, here 15, without mode or channel.
    Editor::GetInstance()->SetValue(ValueKey(2, 1), 0x15);
    mProtocol->UpdateAllMessageKeys();
    CountingListener listener;
    mProtocol->addChangeListener(&listener);
    mProtocol->HandleMidiMessages(Controller(0x15));
    // The change has been posted but not delivered: it waits for the message loop, which PumpUntil
    // runs.
    EXPECT_EQ(listener.calls, 0);
    EXPECT_TRUE(PumpUntil([&] { return listener.calls == 1; }));
    ASSERT_NE(mProtocol->GetSelectedItem(), nullptr);
    EXPECT_EQ(mProtocol->GetSelectedItem()->GetId(), 2);
    // This dialect selects an item but does not report the number of the controller, even after a
    // match.
    EXPECT_EQ(mProtocol->GetLastControlNumber(), -1);
    mProtocol->removeChangeListener(&listener);
}

// An answer later than a real device's waits allow still arrives when the waits are stretched (as
// the program does for the simulated devices).
TEST_F(VelmoraEndToEnd, StretchedWaitsTakeAnAnswerLaterThanARealDevicesWaits)
{
    // The limit is static and would carry over to other tests, so the destructor sets it back to
    // 0, also when Connect ends early.
    struct Stretch
    {
        Stretch() { ProtocolBase::SetLongestAnswerWaitMs(10000); }
        ~Stretch() { ProtocolBase::SetLongestAnswerWaitMs(0); }
    };
    {
        const Stretch stretch; // read as the protocol is made
        // The limit is back at 0 once this block ends, but the protocol made here keeps the longer
        // waits it has read.
        Connect<devicesim::VelmoraV2Personality>("TorranPad");
    }
    devicesim::Faults late;
    // The delay lies between the 1050 ms of the normal waits and the stretched limit of 10000 ms,
    // so the read can succeed only if the stretching took effect.
    late.replyDelayMs = 1500; // past the single read's 21 waits of 50 ms
    mDevice->SetFaults(late);
    const ValueKey probe(1, 1);
    Editor::GetInstance()->SetValue(probe, 0);
    const juce::Result result = mProtocol->GetItemValue(0, probe.itemId, probe.paramId, {});
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(Editor::GetInstance()->GetValue(probe), PatternValue(probe, 0));
}
