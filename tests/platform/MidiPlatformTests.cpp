/*
 * Checks the MIDI backends, the USB watches and the parsing of USB ids by running them against
 * recording receivers and simulated devices. Messages sent through an opened output reach a device
 * attached to the virtual backend, and what that device sends comes back through the started
 * inputs to a receiver. The recorders keep their data under a mutex together with the delivering
 * thread, so a test first waits for a count and then checks content, order and thread. A simulated
 * device is attached before its ports are looked up, and an echoing one must be given its
 * attachment id before it can answer.
 */
#include "platform/AlsaMidiBackend.h"
#include "platform/LibusbWatch.h"
#include "platform/MidiBackend.h"
#include "platform/UsbIds.h"
#include "platform/VirtualMidiBackend.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace nrv::platform;

namespace
{
// The two pointers select the vector's iterator-range constructor, so the result is a copy that
// outlives the message.
std::vector<std::uint8_t> Bytes(const juce::MidiMessage& message)
{
    return {message.getRawData(), message.getRawData() + message.getRawDataSize()};
}

// Taking the vector by value lets callers write a brace list such as {0xb0, 1, 1}. The MidiMessage
// copies the bytes, so the vector may die on return.
juce::MidiMessage Message(std::vector<std::uint8_t> bytes)
{
    return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()));
}

// Collects what an input port delivers, with the thread it came on.
class Receiver : public MidiInputReceiver
{
public:
    // Runs on whatever thread delivers the message. Bytes and thread id are stored in one locked
    // step, so entry i of both lists belongs to the same message.
    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mMessages.push_back(Bytes(message));
            mThreads.push_back(std::this_thread::get_id());
            // Sticky: one delivery on the message thread keeps the flag true, whatever comes
            // after.
            mOnMessageThread = mOnMessageThread || juce::MessageManager::getInstance()->isThisTheMessageThread();
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a
        // mutex that is still held.
        mChanged.notify_all();
    }

    // Returns true once at least count messages are stored, counting those that came before the
    // call, because the predicate is tested before sleeping. After ten seconds without enough it
    // returns false, so a lost message fails the test rather than hanging it.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mMessages.size() >= count; });
    }

    // Returns a copy made under the lock, so the caller can compare it while deliveries go on.
    std::vector<std::vector<std::uint8_t>> Messages()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mMessages;
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::vector<std::uint8_t>> mMessages;
    std::vector<std::thread::id> mThreads;
    bool mOnMessageThread = false;
};

// A device that sends back whatever it is sent, on the same port number.
class EchoDevice : public VirtualMidiBackend::DeviceEndpoint
{
public:
    explicit EchoDevice(VirtualMidiBackend& backend)
        : mBackend(backend)
    {
    }

    // The answer goes out from inside the handler, so the echo is already sent on when the host's
    // message has been handled. The output number doubles as the input number, which needs a
    // device with an input for each output used.
    void HandleMessageFromHost(int outputPort, const juce::MidiMessage& message) override
    {
        ++mReceived;
        mBackend.SendFromDevice(mAttachment, outputPort, message);
    }

    VirtualMidiBackend& mBackend;
    // Known only once AttachDevice has returned, so the test fills it in afterwards; an echo needs
    // it to name its sender.
    VirtualMidiBackend::AttachmentId mAttachment = 0;
    std::atomic<int> mReceived{0};
};

// A device that takes every message and owes its answer, which it never gives.
class MuteDevice : public VirtualMidiBackend::DeviceEndpoint
{
public:
    explicit MuteDevice(VirtualMidiBackend& backend)
        : mBackend(backend)
    {
    }

    // Each message adds one owed answer and keeps it, so the debt lasts until the list is cleared
    // or the backend drops it.
    void HandleMessageFromHost(int, const juce::MidiMessage&) override { owed.push_back(mBackend.OweAnswer(*this)); }

    VirtualMidiBackend& mBackend;
    std::vector<VirtualMidiBackend::OwedAnswer> owed;
};

// WaitForOwedAnswers on a thread of its own after `before` on this one: what it returned, or none
// when it did not end by itself. A waiter still held is then let go by releasing what the device
// owes, so the thread is always joined.
std::optional<bool> WaitOnAnotherThread(VirtualMidiBackend& backend, MuteDevice& device,
                                        const std::function<void()>& before)
{
    // Only this flag is read while the waiter may still run, so it is atomic. The plain settled is
    // written before it and read only when the flag was seen, after the join.
    std::atomic<bool> ended{false};
    bool settled = false;
    std::thread waiter(
        [&]
        {
            settled = backend.WaitForOwedAnswers();
            ended = true;
        });
    before();
    // Taken before the debt is released below; otherwise a waiter freed by that release would look
    // as if it had ended by itself.
    const bool endedByItself = nrv::test::WaitUntil([&] { return ended.load(); });
    // Must come before the join, which could otherwise block on a waiter still held by the debt.
    device.owed.clear();
    waiter.join();
    // Three outcomes: true when the wait settled, false when the backend gave up waiting, none
    // when the waiter was still held.
    return endedByItself ? std::optional<bool>(settled) : std::nullopt;
}

// Puts arrivals and removals into one list, so their order relative to each other can be checked,
// with the thread that reported each.
class UsbEvents : public UsbWatch::Events
{
public:
    void UsbDeviceArrived(UsbId device) override { Add(device, true); }
    void UsbDeviceRemoved(UsbId device) override { Add(device, false); }

    void Add(UsbId device, bool arrived)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mEvents.push_back({device, arrived});
            mThreads.push_back(std::this_thread::get_id());
        }
        mChanged.notify_all();
    }

    // Like the MIDI receiver's wait: events already stored count, and ten seconds is the limit.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mEvents.size() >= count; });
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::pair<UsbId, bool>> mEvents;
    std::vector<std::thread::id> mThreads;
};

// One interface name and the id it must yield; an empty expected value means the name must be
// refused.
struct NameCase
{
    const char* name;
    std::optional<UsbId> expected;
};
} // namespace

TEST(UsbIds, DeviceInterfaceNamesYieldVendorAndProduct)
{
    // The accepted names show that letter case does not matter, that the interface part may be
    // missing and that short hex numbers count as they stand, vid_12 being 0x0012. Refused are
    // other enumerators, a missing product id, six digits in the vendor id and a missing leading
    // prefix.
    const NameCase cases[] = {
        {R"(\\?\usb#vid_1c75&pid_0288&mi_00#7&2f8a1c3&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196})",
         UsbId{0x1c75, 0x0288}},
        {R"(\\?\USB#VID_1C75&PID_0288&MI_00#7&2F8A1C3&0&0000#{6994AD04-93EF-11D0-A3CC-00A0C9223196})",
         UsbId{0x1c75, 0x0288}},
        {R"(\\?\USB#VID_1C75&PID_0288#6&12345678&0&2#{A5DCBF10-6530-11D2-901F-00C04FB951ED})", UsbId{0x1c75, 0x0288}},
        {R"(\\?\usb#vid_12&pid_3&mi_01)", UsbId{0x0012, 0x0003}},
        {R"(\\?\HID#VID_1C75&PID_0288&MI_00)", std::nullopt},
        {R"(\\?\SWD#MMDEVAPI#{0.0.1.00000000})", std::nullopt},
        {R"(\\?\USB#VID_1C75&REV_0288)", std::nullopt},
        {R"(\\?\USB#VID_123456&PID_0288)", std::nullopt},
        {R"(USB#VID_1C75&PID_0288&MI_00)", std::nullopt},
        {"", std::nullopt},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ParseDeviceInterfaceName(c.name), c.expected) << c.name;
}

TEST(UsbIds, SequencerClientsMapToCards)
{
    // Cards start at client 16 and take four clients each: 19 gives (19 - 16) / 4 = 0, 20 gives 1
    // and 127 gives 111 / 4 = 27. Below 16 and from 128 up there is no card.
    const std::pair<int, std::optional<int>> cases[] = {
        {0, std::nullopt}, {14, std::nullopt},  {15, std::nullopt}, {16, 0}, {19, 0}, {20, 1}, {24, 2},
        {127, 27},         {128, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& [client, card] : cases)
        EXPECT_EQ(CardOfSequencerClient(client), card) << client;
}

TEST(UsbIds, PortIdentifiersMapToUsbPairsThroughFakeProcTrees)
{
    // Only picks an unused path; the directories come into being with the entries made below.
    const juce::File root = juce::File::createTempFile("");
    auto write = [&](const char* path, const char* text)
    {
        const juce::File file = root.getChildFile(path);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
    };
    root.getChildFile("asound/card0").createDirectory(); // built-in sound, no USB
    write("asound/card1/usbid", "1c75:0288\n");
    // Upper case and no line end, unlike card 1, so both spellings are covered.
    write("asound/card2/usbid", "0A4D:00C1");
    write("asound/card3/usbid", "not an id\n");
    write("asound/card5/usbid", "1c75:02881\n");
    const std::string proc = root.getFullPathName().toStdString();

    // The client number before the dash picks the card: 21-3 is (21 - 16) / 4 = 1 and reads card1,
    // 32-0 is card 4, which the tree lacks, and 36-0 is card 5 with its five-digit product id.
    const std::pair<const char*, std::optional<UsbId>> cases[] = {
        {"20-0", UsbId{0x1c75, 0x0288}},
        {"21-3", UsbId{0x1c75, 0x0288}},
        {"24-1", UsbId{0x0a4d, 0x00c1}},
        {"16-0", std::nullopt},  // card without usbid
        {"14-0", std::nullopt},  // Midi Through, a system client
        {"28-0", std::nullopt},  // unreadable id
        {"32-0", std::nullopt},  // no such card
        {"36-0", std::nullopt},  // id with a digit too many
        {"129-0", std::nullopt}, // an application's port
        {"20", std::nullopt},
        {"20-", std::nullopt},
        {"-0", std::nullopt},
        {"x20-0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(UsbIdOfSequencerPort(proc, identifier), expected) << identifier;
    EXPECT_EQ(ReadCardUsbId(proc, -1), std::nullopt);
    // Reached even after mismatches, since the checks above are EXPECT and do not leave the test.
    root.deleteRecursively();
}

TEST(AlsaMidiBackend, ListsPortsInOrderAndNoneIsNormal)
{
    // Machines without sound hardware list nothing; where there are ports, indexes follow the list.
    const auto backend = CreateAlsaMidiBackend();
    // The loop holds copies of both lists, and an empty one simply runs no checks.
    for (const auto& ports : {backend->GetInputPorts(), backend->GetOutputPorts()})
        for (std::size_t i = 0; i < ports.size(); ++i)
            EXPECT_EQ(ports[i].index, static_cast<int>(i));
    Receiver receiver;
    EXPECT_EQ(backend->OpenInput("no-such-port", receiver), nullptr);
    EXPECT_EQ(backend->OpenOutput("no-such-port"), nullptr);
}

TEST(MidiBackendSelection, DefaultsToAlsaAndFollowsTheSelection)
{
    const auto virtualBackend = std::make_shared<VirtualMidiBackend>();
    // The selection is shared state, so the test sets it back with nullptr below and leaves the
    // default for those that follow.
    SelectMidiBackend(virtualBackend);
    EXPECT_EQ(GetMidiBackend(), virtualBackend);
    SelectMidiBackend(nullptr);
    const auto real = GetMidiBackend();
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<VirtualMidiBackend>(real), nullptr);
    // A second call must hand back the same backend, not a new one.
    EXPECT_EQ(GetMidiBackend(), real);
}

TEST(VirtualMidiBackend, PortListsFollowAttachedDevices)
{
    const auto backend = std::make_shared<VirtualMidiBackend>();
    EchoDevice first(*backend);
    EchoDevice second(*backend);
    // Two inputs and one output: a device with several ports in one direction gets numbered names,
    // "Keys 1" and "Keys 2", while a single port keeps the bare name.
    const auto a = backend->AttachDevice({"Keys", UsbId{0x1c75, 0x0288}, 2, 1}, first);
    backend->AttachDevice({"Pads", std::nullopt, 1, 1}, second);

    const auto inputs = backend->GetInputPorts();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].name, "Keys 1");
    EXPECT_EQ(inputs[1].name, "Keys 2");
    EXPECT_EQ(inputs[2].name, "Pads");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(inputs[static_cast<std::size_t>(i)].index, i);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(inputs[1].usb, (UsbId{0x1c75, 0x0288}));
    EXPECT_EQ(inputs[2].usb, std::nullopt);
    EXPECT_NE(inputs[0].identifier, inputs[1].identifier);
    const auto outputs = backend->GetOutputPorts();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, "Keys");
    EXPECT_EQ(outputs[1].index, 1);

    // Pads moves from index 2 to 0, so an index holds only for the list it came from.
    backend->DetachDevice(a);
    const auto remaining = backend->GetInputPorts();
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].name, "Pads");
    EXPECT_EQ(remaining[0].index, 0);
    Receiver receiver;
    // An identifier taken before the device went must not open a port of the one that remains.
    EXPECT_EQ(backend->OpenInput(inputs[0].identifier, receiver), nullptr);
}

TEST(VirtualMidiBackend, RepliesArriveWholeOnTheInputThreadWhileTheMessageThreadWaits)
{
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    const auto backend = std::make_shared<VirtualMidiBackend>();
    EchoDevice device(*backend);
    // Set before any message is sent, because the echo needs the id.
    device.mAttachment = backend->AttachDevice({"Echo", UsbId{1, 2}, 1, 1}, device);

    Receiver receiver;
    auto input = backend->OpenInput(backend->GetInputPorts()[0].identifier, receiver);
    auto output = backend->OpenOutput(backend->GetOutputPorts()[0].identifier);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(input->GetName(), "Echo");
    input->Start();

    const std::vector<std::vector<std::uint8_t>> sent = {
        {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7},
        {0xf0, 0x00, 0x31, 0x7c, 0xff, 0x80, 0x9a, 0x00, 0xf7}, // data bytes with the top bit set
        {0x90, 0x3c, 0x00},                                     // Note On, velocity 0
        {0xb3, 0x07, 0x7f},
        {0xf8},
    };
    for (const auto& bytes : sent)
        output->Send(Message(bytes));
    // The message thread blocks here; delivery must not need it.
    ASSERT_TRUE(receiver.WaitFor(sent.size()));
    // Compares bytes and order together, so a split, merged or normalised message would show, such
    // as a Note On with velocity 0 turned into a Note Off.
    EXPECT_EQ(receiver.Messages(), sent);
    EXPECT_FALSE(receiver.mOnMessageThread);
    for (const auto& thread : receiver.mThreads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(VirtualMidiBackend, StoppedClosedAndUnpluggedPortsCarryNothing)
{
    const auto backend = std::make_shared<VirtualMidiBackend>();
    EchoDevice device(*backend);
    device.mAttachment = backend->AttachDevice({"Echo", std::nullopt, 1, 1}, device);
    const std::string inputId = backend->GetInputPorts()[0].identifier;

    // Declared before the ports, so the receivers are destroyed after the ports that refer to
    // them.
    Receiver stopped;
    Receiver closed;
    Receiver running;
    auto stoppedPort = backend->OpenInput(inputId, stopped);
    auto closedPort = backend->OpenInput(inputId, closed);
    auto runningPort = backend->OpenInput(inputId, running);
    closedPort->Start();
    runningPort->Start();
    ASSERT_TRUE(backend->SendFromDevice(device.mAttachment, 0, Message({0xb0, 1, 1})));
    ASSERT_TRUE(running.WaitFor(1));
    // The closing port must have its first message before it is reset, or the count of one checked
    // below would depend on timing.
    ASSERT_TRUE(closed.WaitFor(1));
    closedPort.reset();
    EXPECT_FALSE(backend->SendFromDevice(device.mAttachment, 1, Message({0xb0, 1, 2}))); // no such port
    ASSERT_TRUE(backend->SendFromDevice(device.mAttachment, 0, Message({0xb0, 1, 3})));
    // One input thread in order: once the running port has the second message, nothing else is pending.
    ASSERT_TRUE(running.WaitFor(2));
    EXPECT_TRUE(stopped.Messages().empty());
    EXPECT_EQ(closed.Messages().size(), 1u);

    // Opened while the device is attached, so the send after the detach goes through a port whose
    // device is gone.
    auto output = backend->OpenOutput(backend->GetOutputPorts()[0].identifier);
    backend->DetachDevice(device.mAttachment);
    output->Send(Message({0x90, 60, 100}));
    EXPECT_EQ(device.mReceived.load(), 0);
    EXPECT_FALSE(backend->SendFromDevice(device.mAttachment, 0, Message({0xb0, 1, 4})));
    EXPECT_EQ(running.Messages().size(), 2u);
}

TEST(VirtualMidiBackend, AttachingAndDetachingAreUsbArrivalsAndRemovalsOnTheWatchThread)
{
    const auto backend = std::make_shared<VirtualMidiBackend>();
    EchoDevice keys(*backend);
    EchoDevice twin(*backend);
    EchoDevice plain(*backend);
    // Attached before the watch starts, so it shows up in the list of present devices and not as
    // an event.
    const auto early = backend->AttachDevice({"Early", UsbId{9, 9}, 1, 1}, keys);

    UsbEvents events;
    auto watch = backend->CreateUsbWatch();
    watch->Start(events);
    EXPECT_EQ(watch->ListPresentDevices(), (std::vector<UsbId>{{9, 9}}));

    // Plugging happens on a third thread, so the checks below can tell the watch's thread from
    // both the caller's and the test's.
    std::thread plugger(
        [&]
        {
            const auto a = backend->AttachDevice({"Keys", UsbId{0x1c75, 0x0288}, 1, 1}, keys);
            // A second device with the same id still counts as its own arrival and removal.
            const auto b = backend->AttachDevice({"Keys", UsbId{0x1c75, 0x0288}, 1, 1}, twin);
            backend->AttachDevice({"No USB", std::nullopt, 1, 1}, plain);
            backend->DetachDevice(a);
            backend->DetachDevice(b);
        });
    // Read before the join, since a joined thread no longer has its id.
    const auto pluggerId = plugger.get_id();
    plugger.join();
    ASSERT_TRUE(events.WaitFor(4));
    const UsbId id{0x1c75, 0x0288};
    EXPECT_EQ(events.mEvents, (std::vector<std::pair<UsbId, bool>>{{id, true}, {id, true}, {id, false}, {id, false}}));
    for (const auto& thread : events.mThreads)
    {
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_NE(thread, pluggerId);
    }

    // After Stop the next detach and attach must leave the event count at four, while the list of
    // present devices still follows the backend.
    watch->Stop();
    backend->DetachDevice(early);
    backend->AttachDevice({"Late", UsbId{9, 9}, 1, 1}, keys);
    EXPECT_EQ(events.mEvents.size(), 4u);
    EXPECT_EQ(watch->ListPresentDevices(), (std::vector<UsbId>{{9, 9}}));
}

// A device pulled out owes nothing any more: a caller waiting for the answer it owed goes on, as
// one that comes to wait afterwards does at once.
TEST(VirtualMidiBackend, ADevicePulledOutWithAnAnswerOwedHoldsNoWaiter)
{
    const auto backend = std::make_shared<VirtualMidiBackend>();
    MuteDevice device(*backend);
    const auto attachment = backend->AttachDevice({"Mute", std::nullopt, 1, 1}, device);
    const auto output = backend->OpenOutput(backend->GetOutputPorts()[0].identifier);
    output->Send(Message({0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}));
    // Checked without waiting, so the device must have handled the message by the time Send
    // returns.
    ASSERT_EQ(device.owed.size(), 1u);

    // The detach may run before or after the other thread begins to wait; true is expected either
    // way. A waiter that stays held gives none, which does not equal true.
    EXPECT_EQ(WaitOnAnotherThread(*backend, device, [&] { backend->DetachDevice(attachment); }), true);
    EXPECT_TRUE(backend->WaitForOwedAnswers());
}

// A device that stays plugged in and never gives the answer it owes holds a caller only to the
// backend's bound, which says so; once nothing is owed the wait is settled again.
TEST(VirtualMidiBackend, AnAnswerNeverGivenHoldsTheCallerOnlyToTheBound)
{
    // A bound of one millisecond lets the wait run out quickly.
    const auto backend = std::make_shared<VirtualMidiBackend>(std::chrono::milliseconds(1));
    MuteDevice device(*backend);
    backend->AttachDevice({"Mute", std::nullopt, 1, 1}, device);
    const auto output = backend->OpenOutput(backend->GetOutputPorts()[0].identifier);
    output->Send(Message({0xb0, 1, 1}));
    ASSERT_EQ(device.owed.size(), 1u);

    // Nothing is done to free the waiter, so false here means the bound ended the wait, as opposed
    // to none for a wait that never ended.
    EXPECT_EQ(WaitOnAnotherThread(*backend, device, [] {}), false);
    // The helper has dropped the debt, which the settled wait below relies on.
    ASSERT_TRUE(device.owed.empty());
    EXPECT_TRUE(backend->WaitForOwedAnswers());
}

TEST(LibusbWatch, StartsAndStopsWithinASecondInBothModes)
{
    for (const LibusbWatchMode mode : {LibusbWatchMode::Automatic, LibusbWatchMode::Poll})
    {
        // Declared before the watch, so it outlives the watch that reports to it.
        UsbEvents events;
        auto watch = CreateLibusbWatch(mode);
        const auto present = watch->ListPresentDevices(); // usually empty on a build machine
        watch->Start(events);
        // Gives the watch time to get going, so that Stop is timed against a running one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto before = std::chrono::steady_clock::now();
        watch->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
        // Stopping twice must do no harm.
        watch->Stop();
        // Listing has to work before Start and after Stop alike. Only the counts are compared,
        // which assumes no device comes or goes meanwhile.
        EXPECT_EQ(watch->ListPresentDevices().size(), present.size());
    }
}
