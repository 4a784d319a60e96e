// The MIDI console under sustained traffic: a thread hands MIDI messages to the message thread as
// the MIDI input thread does (through the MIDI object's traffic queue) to a visible console, beside
// bare posting: one JUCE message per MIDI message to a listener that does nothing. Short channel
// messages, then 4 KB SysEx bursts. Prints the console's rate beside the bare one (and the traffic
// queue's own rate to a listener that does nothing, for reference) and the longest gap between two
// handled messages on the message thread. Goals: at least 0.5x the bare rate, at least 100x a
// saturated DIN port (3,125 bytes/s), and no stall longer than two refresh periods. Needs a
// display (run under xvfb-run).
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"

#include "app/console/MidiConsole.h"
#include "app/console/MidiTextBuffer.h"
#include "app/console/MidiTextLayout.h"
#include "app/midi/MidiTraffic.h"
#include "app/shell/Look.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const int kRounds = nrv::bench::Scaled(5);
constexpr double kDinBytesPerSecond = 3125.0;

using TrafficMessage = nrv::MidiTraffic::MidiComMessage;

class Receiver : public juce::MessageListener
{
public:
    explicit Receiver(nrv::MidiConsole* console)
        : mConsole(console)
    {
    }

    void handleMessage(const juce::Message& message) override
    {
        const auto now = Clock::now();
        if (mHandled > 0)
            mLongestGap = std::max(mLongestGap, now - mLast);
        mLast = now;
        const auto& traffic = static_cast<const TrafficMessage&>(message);
        if (mConsole != nullptr)
            mConsole->AddMessage(traffic.message, traffic.direction != 0);
        ++mHandled;
    }

    int mHandled = 0;
    Clock::time_point mLast;
    Clock::duration mLongestGap{};

private:
    nrv::MidiConsole* mConsole;
};

struct Result
{
    double messagesPerSecond = 0;
    double bytesPerSecond = 0;
    double longestGapMs = 0;
};

enum class Intake
{
    Posted,  // one JUCE message per MIDI message
    Traffic, // the MIDI object's traffic queue
};

Result Run(nrv::MidiConsole* console, const std::vector<juce::MidiMessage>& messages, Intake intake)
{
    Receiver receiver(console);
    nrv::MidiTraffic traffic;
    traffic.AddListener(&receiver);
    double bytes = 0;
    for (const auto& m : messages)
        bytes += m.getRawDataSize();

    const auto start = Clock::now();
    std::thread producer(
        [&]
        {
            for (size_t i = 0; i < messages.size(); ++i)
                if (intake == Intake::Posted)
                    receiver.postMessage(new TrafficMessage(messages[i], i % 2 == 0 ? 1 : 0));
                else
                    traffic.Add(messages[i], i % 2 == 0 ? 1 : 0);
        });
    const int total = static_cast<int>(messages.size());
    while (receiver.mHandled < total)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    producer.join();
    // Let the last refresh and paint happen before the next run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(3 * nrv::MidiConsole::kRefreshMilliseconds);

    return {total / seconds, bytes / seconds, std::chrono::duration<double, std::milli>(receiver.mLongestGap).count()};
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool Report(const char* name, nrv::MidiConsole& console, const std::vector<juce::MidiMessage>& messages)
{
    double bytesPerMessage = 0;
    for (const auto& m : messages)
        bytesPerMessage += m.getRawDataSize();
    bytesPerMessage /= static_cast<double>(messages.size());
    std::vector<double> bare, queued, viewed, viewedBytes, gaps;
    for (int round = 0; round < kRounds; ++round)
    {
        bare.push_back(Run(nullptr, messages, Intake::Posted).messagesPerSecond);
        queued.push_back(Run(nullptr, messages, Intake::Traffic).messagesPerSecond);
        console.Clear();
        const auto result = Run(&console, messages, Intake::Traffic);
        viewed.push_back(result.messagesPerSecond);
        viewedBytes.push_back(result.bytesPerSecond);
        gaps.push_back(result.longestGapMs);
    }
    const double ratio = Median(viewed) / Median(bare);
    const double din = Median(viewedBytes) / kDinBytesPerSecond;
    const double gap = *std::max_element(gaps.begin(), gaps.end());
    const double gapGoal = 2.0 * nrv::MidiConsole::kRefreshMilliseconds;
    const bool ok = ratio >= 0.5 && din >= 100.0 && gap <= gapGoal;
    // The bare run shows what the posting itself carries: the console cannot beat it.
    const double bareDin = Median(bare) * bytesPerMessage / kDinBytesPerSecond;
    std::printf("%-16s bare %10.0f msg/s (%.0fx DIN)  queue alone %10.0f msg/s  console %10.0f msg/s  (%.2fx, goal >= "
                "0.5)  %12.0f B/s = %.0fx DIN (goal >= 100)  longest gap %.1f ms (goal <= %.0f)  %s\n",
                name, Median(bare), bareDin, Median(queued), Median(viewed), ratio, Median(viewedBytes), din, gap,
                gapGoal, ok ? "ok" : "MISSED");
    return ok;
}
} // namespace

int main()
{
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    juce::ScopedJuceInitialiser_GUI juce;
    // The console reads its buffer's length from the settings.
    const nrv::bench::ScopedDataRoot dataRoot("console-bench");
    nrv::Look look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    bool ok = true;
    {
        nrv::MidiConsole console;
        console.setBounds(50, 50, 900, 150);
        console.addToDesktop(0);
        console.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
        std::printf("console capacity %d rows\n", console.GetLayout().GetBuffer().GetCapacity());

        std::vector<juce::MidiMessage> shortMessages;
        for (int i = 0; i < nrv::bench::Scaled(200000, 20000); ++i)
            shortMessages.push_back(i % 3 == 0   ? juce::MidiMessage::noteOn(1 + i % 16, i % 128, std::uint8_t(100))
                                    : i % 3 == 1 ? juce::MidiMessage::controllerEvent(1 + i % 16, i % 128, 64)
                                                 : juce::MidiMessage::pitchWheel(1, i % 16384));
        ok &= Report("short messages", console, shortMessages);

        std::vector<juce::MidiMessage> bursts;
        std::vector<std::uint8_t> payload(4094);
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<std::uint8_t>(i % 128);
        for (int i = 0; i < nrv::bench::Scaled(5000, 500); ++i)
            bursts.push_back(juce::MidiMessage::createSysExMessage(payload.data(), static_cast<int>(payload.size())));
        ok &= Report("4 KB SysEx", console, bursts);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return nrv::bench::GoalMet(ok) ? 0 : 1;
}
