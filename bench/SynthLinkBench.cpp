// The synthesizer link against the simulated synthesizer answering at once: 200 setting reads, then
// a 4 KiB block stored and read back; beside a plain loop that sends the very same messages over
// the same virtual ports and waits on a condition variable for each answer.
// Then a 256 KiB firmware image through the transfer runner to the simulated synthesizer in update
// mode, beside a plain loop exchanging the very same chunks and acknowledgements.
// Rounds alternate the two; the ratio printed is the median of the rounds' ratios.
// Usage: synth_link_bench [rounds (21)]
#include "tests/app/synth/RunnerRig.h"
#include "tests/app/synth/SynthLinkRig.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
using namespace Velmora::TorvikRodaru;
using Clock = std::chrono::steady_clock;

constexpr int kReads = 200;
constexpr std::size_t kBlock = 4096;
constexpr int kSlot = 2 * 16 + 5;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The link's way: requests and transfers through the matcher and the dispatch.
bool RunLink(nrv::test::SynthLinkRig& rig)
{
    rig.synth->SetSetting(5, 42);
    for (int i = 0; i < kReads; ++i)
    {
        std::uint8_t value = 0;
        if (!TorvikTransfer::ReadParameter(5, 6, rig.output.get(), value) || value != 42)
            return false;
    }
    TorvikPresetInfo info;
    info.bytes[4] = kSlot;
    TorvikTransfer::StorePresetInfo(rig.output.get(), 2, 5, info);
    TorvikTransfer::TemplateTransfer out(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i)
        static_cast<std::uint8_t*>(out.GetBlock().getData())[i] = static_cast<std::uint8_t>(i * 7);
    if (!out.Send(rig.output.get()) || !TorvikTransfer::ReadPresetInfo(rig.output.get(), 2, 5, info))
        return false;
    TorvikTransfer::TemplateTransfer in(0);
    return in.Receive(rig.output.get()) && in.GetBlock() == out.GetBlock();
}

// The plain way: the same host messages, each followed by a wait for one incoming message when the
// device answers it.
class PlainLoop final : public nrv::platform::MidiInputReceiver
{
public:
    void Attach(nrv::test::SynthLinkRig& rig) { mRig = &rig; }

    void HandleIncomingMidi(const juce::MidiMessage&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mArrived;
        mChanged.notify_all();
    }

    bool Run(const std::vector<std::vector<std::uint8_t>>& messages)
    {
        std::size_t lastAck = 0;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i][8] == kTorvikTemplateAck)
                lastAck = i;
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            const std::vector<std::uint8_t>& bytes = messages[i];
            const bool answered = bytes[8] != kTorvikStorePreset && i != lastAck;
            int expected = 0;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                expected = mArrived + 1;
            }
            mRig->output->Send(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size())));
            if (!answered)
                continue;
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mArrived >= expected; }))
                return false;
        }
        return true;
    }

private:
    nrv::test::SynthLinkRig* mRig = nullptr;
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mArrived = 0;
};

constexpr std::size_t kImage = 256 * 1024;

// Every message but the last (the end of the update) is answered by one acknowledgement.
class PlainFirmwareLoop final : public nrv::platform::MidiInputReceiver
{
public:
    void HandleIncomingMidi(const juce::MidiMessage&) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mArrived;
        mChanged.notify_all();
    }

    bool Run(nrv::platform::MidiOutputPort& output, const std::vector<std::vector<std::uint8_t>>& messages)
    {
        for (std::size_t i = 0; i < messages.size(); ++i)
        {
            int expected = 0;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                expected = mArrived + 1;
            }
            output.Send(juce::MidiMessage(messages[i].data(), static_cast<int>(messages[i].size())));
            if (i + 1 == messages.size())
                break;
            std::unique_lock<std::mutex> lock(mMutex);
            if (!mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mArrived >= expected; }))
                return false;
        }
        return true;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mArrived = 0;
};

// The firmware rounds; false when a run failed.
bool RunFirmwareRounds(int rounds)
{
    std::vector<std::uint8_t> image(kImage);
    for (std::size_t i = 0; i < kImage; ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + 1);
    std::vector<double> ratios;
    double best = 1e9;
    double bestPlain = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::vector<std::uint8_t>> sent;
        double runnerSeconds = 0;
        {
            nrv::test::RunnerRig rig(5000);
            const Clock::time_point start = Clock::now();
            if (rig.Run(image) != LPC23XXUpdater::Result::kCompleted || rig.bootLoader->GetImage() != image)
            {
                std::fprintf(stderr, "the runner failed\n");
                return false;
            }
            runnerSeconds = Seconds(Clock::now() - start);
            best = std::min(best, runnerSeconds);
            sent = rig.Sent();
        }
        {
            PlainFirmwareLoop plain;
            nrv::test::RunnerRig rig(5000, &plain);
            const Clock::time_point start = Clock::now();
            if (!plain.Run(*rig.output, sent) || rig.bootLoader->GetImage() != image)
            {
                std::fprintf(stderr, "the plain firmware loop failed\n");
                return false;
            }
            const double plainSeconds = Seconds(Clock::now() - start);
            bestPlain = std::min(bestPlain, plainSeconds);
            ratios.push_back(runnerSeconds / plainSeconds);
        }
        nrv::ReleaseAllSingletons();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("firmware runner: %zu-byte image: best %.4f s; plain loop: best %.4f s; median ratio %.2f "
                "(goal <= 1.2)\n",
                kImage, best, bestPlain, ratios[ratios.size() / 2]);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::vector<double> ratios;
    double best = 1e9;
    double bestPlain = 1e9;
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::vector<std::uint8_t>> sent;
        double linkSeconds = 0;
        {
            nrv::test::SynthLinkRig rig;
            const Clock::time_point start = Clock::now();
            if (!RunLink(rig))
            {
                std::fprintf(stderr, "the link run failed\n");
                return 1;
            }
            linkSeconds = Seconds(Clock::now() - start);
            best = std::min(best, linkSeconds);
            sent = rig.Sent();
        }
        {
            PlainLoop plain;
            nrv::test::SynthLinkRig rig("Quandor", &plain);
            plain.Attach(rig);
            const Clock::time_point start = Clock::now();
            if (!plain.Run(sent))
            {
                std::fprintf(stderr, "the plain run failed\n");
                return 1;
            }
            const double plainSeconds = Seconds(Clock::now() - start);
            bestPlain = std::min(bestPlain, plainSeconds);
            ratios.push_back(linkSeconds / plainSeconds);
        }
        nrv::ReleaseAllSingletons();
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("synth link: %d reads, %zu-byte send and receive: best %.4f s; plain loop: best %.4f s; "
                "median ratio %.2f (goal <= 1.2)\n",
                kReads, kBlock, best, bestPlain, ratios[ratios.size() / 2]);
    return RunFirmwareRounds(std::max(3, rounds / 3)) ? 0 : 1;
}
