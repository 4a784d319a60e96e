#include "app/midi/MidiTraffic.h"
#include "tests/app/midi/MidiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace nrv;
using namespace nrv::test;

namespace
{
struct Seen
{
    int sender; // the channel the sender wrote
    int number;
    int direction;
    bool operator==(const Seen& other) const
    {
        return sender == other.sender && number == other.number && direction == other.direction;
    }
};

// Message `number` of sender `sender`: a controller change whose controller and value carry
// the number.
juce::MidiMessage Numbered(int sender, int number)
{
    return juce::MidiMessage::controllerEvent(sender, number % 128, (number / 128) % 128);
}

class Recorder : public juce::MessageListener
{
public:
    void handleMessage(const juce::Message& message) override
    {
        const auto* posted = dynamic_cast<const MidiTraffic::MidiComMessage*>(&message);
        ASSERT_NE(posted, nullptr);
        const juce::MidiMessage& midi = posted->message;
        seen.push_back(
            {midi.getChannel(), midi.getControllerNumber() + 128 * midi.getControllerValue(), posted->direction});
        if (onMessage)
            onMessage();
    }

    std::vector<Seen> seen;
    std::function<void()> onMessage;
};

std::vector<Seen> Expected(int sender, int count)
{
    std::vector<Seen> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back({sender, i, i % 2});
    return expected;
}

std::vector<Seen> From(const std::vector<Seen>& seen, int sender)
{
    std::vector<Seen> mine;
    for (const Seen& s : seen)
        if (s.sender == sender)
            mine.push_back(s);
    return mine;
}
} // namespace

// Bursts from two threads at once: every message reaches every listener exactly once, each
// sender's messages in the order it added them, with their directions.
TEST(MidiTraffic, BurstsFromSeveralThreadsArriveOnceAndInOrder)
{
    constexpr int kCount = 4000;
    MidiTraffic traffic;
    Recorder first, second;
    traffic.AddListener(&first);
    traffic.AddListener(&second);

    std::vector<std::thread> senders;
    for (int sender = 1; sender <= 2; ++sender)
        senders.emplace_back(
            [&traffic, sender]
            {
                for (int i = 0; i < kCount; ++i)
                    traffic.Add(Numbered(sender, i), i % 2);
            });
    for (auto& thread : senders)
        thread.join();
    ASSERT_TRUE(PumpUntil([&] { return second.seen.size() >= 2 * kCount; }));
    Pump(20);

    for (const Recorder* recorder : {&first, &second})
    {
        ASSERT_EQ(recorder->seen.size(), 2u * kCount);
        for (int sender = 1; sender <= 2; ++sender)
            EXPECT_EQ(From(recorder->seen, sender), Expected(sender, kCount)) << "sender " << sender;
    }
    EXPECT_EQ(first.seen, second.seen);
}

// A listener that runs the message loop while it handles a message (as a modal window or a
// transfer's pause does) delivers the rest from inside: still each message once and in order,
// the ones of the batch being delivered before any added later.
TEST(MidiTraffic, AListenerThatRunsTheLoopKeepsTheOrder)
{
    constexpr int kCount = 300;
    MidiTraffic traffic;
    Recorder recorder;
    traffic.AddListener(&recorder);
    int depth = 0;
    recorder.onMessage = [&]
    {
        const int number = recorder.seen.back().number;
        // The first message of each hundred adds the next hundred and pumps the loop.
        if (number % 100 == 0 && number + 100 < kCount && depth < 3)
        {
            ++depth;
            std::thread(
                [&traffic, number]
                {
                    for (int i = number + 100; i < number + 200; ++i)
                        traffic.Add(Numbered(1, i), i % 2);
                })
                .join();
            Pump(10);
            --depth;
        }
    };
    for (int i = 0; i < 100; ++i)
        traffic.Add(Numbered(1, i), i % 2);
    ASSERT_TRUE(PumpUntil([&] { return recorder.seen.size() >= kCount; }));
    Pump(20);
    EXPECT_EQ(recorder.seen, Expected(1, kCount));
}

// A listener removed, destroyed, or removed by another listener during a delivery is not called
// again; no listener left means nothing is queued.
TEST(MidiTraffic, ListenersGoneAreNotCalled)
{
    MidiTraffic traffic;
    Recorder kept, removed, removedMidway;
    auto destroyed = std::make_unique<Recorder>();
    traffic.AddListener(&kept);
    traffic.AddListener(&removed);
    traffic.AddListener(destroyed.get());
    traffic.AddListener(&removedMidway);
    traffic.RemoveListener(&removed);
    kept.onMessage = [&]
    {
        if (kept.seen.size() == 2)
            traffic.RemoveListener(&removedMidway);
    };

    for (int i = 0; i < 3; ++i)
        traffic.Add(Numbered(1, i), i % 2);
    destroyed.reset();
    ASSERT_TRUE(PumpUntil([&] { return kept.seen.size() == 3; }));
    Pump(20);
    EXPECT_EQ(kept.seen, Expected(1, 3));
    EXPECT_TRUE(removed.seen.empty());
    EXPECT_EQ(removedMidway.seen, Expected(1, 1));

    traffic.RemoveListener(&kept);
    traffic.Add(Numbered(1, 9), 0);
    Pump(20);
    EXPECT_EQ(kept.seen.size(), 3u);
}
