// The longest stall of the message thread while the communication controller recalls a whole
// dialect-2 memory of 1,024 values (64 bulk steps) from the simulated device, with the status bar
// and its progress bar in a window, beside the longest single bulk step of the same recall.
// A stall is the time a message posted to the message loop waits before the loop handles it (a
// thread keeps one posted at all times, as a repaint request would be); steps are the gaps
// between bulk requests as the device receives them. Needs a display (Xvfb).
// Goal: no stall longer than 2x the longest step.
// Usage: recall_stall_bench [runs (5)]
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "bench/SequencerBench.h"

#include "app/core/Commands.h"
#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/midi/CommunicationController.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/shell/StatusBar.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kMemory = 4;
constexpr std::uint8_t kRangeRead = 0x0b;

double Ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Asked before the value personality and answers nothing: notes when each bulk read arrives.
class StepClock : public nrv::devicesim::Personality
{
public:
    bool HandleRequest(const juce::MidiMessage& request, std::vector<juce::MidiMessage>&) override
    {
        const auto* data = request.getRawData();
        if (request.getRawDataSize() > 6 && data[6] == kRangeRead)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mArrivals.push_back(Clock::now());
        }
        return false;
    }

    std::vector<Clock::time_point> Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::move(mArrivals);
    }

private:
    std::mutex mMutex;
    std::vector<Clock::time_point> mArrivals;
};

// A thread that keeps one message posted to the message loop at all times, as a repaint request
// would be, and the longest time such a message waited before the loop handled it.
class Heartbeat
{
public:
    ~Heartbeat() { Stop(); }

    void Start()
    {
        mLongestNs = 0;
        mRunning = true;
        mThread = std::thread([this] {
            while (mRunning)
            {
                if (!mPending.exchange(true))
                {
                    const auto posted = Clock::now();
                    juce::MessageManager::callAsync([this, posted] {
                        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - posted);
                        mLongestNs = std::max<long long>(mLongestNs, waited.count());
                        mPending = false;
                    });
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    // Waits for the last posted message to be handled.
    void Stop()
    {
        mRunning = false;
        if (mThread.joinable())
            mThread.join();
        while (mPending)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    Clock::duration Longest() const { return std::chrono::nanoseconds(mLongestNs.load()); }

private:
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mPending{false};
    std::atomic<long long> mLongestNs{0};
    std::thread mThread;
};
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(5);
    const nrv::bench::ScopedDataRoot dataRoot("nrv_stall_bench");
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (nrv::bench::LoadSequencerDescription("StallBench", false) == nullptr)
            return 1;
        nrv::Device& device = *nrv::Device::GetInstance();
        const std::size_t values = nrv::Editor::GetInstance()->GetValueKeys().size();
        const std::size_t operations = device.GetBulkOperations().size();

        auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
        nrv::platform::SelectMidiBackend(backend);
        const auto config = nrv::devicesim::ConfigFromDevice(device);
        auto simulated = std::make_unique<nrv::devicesim::SimulatedDevice>(backend, config);
        auto stepClock = std::make_unique<StepClock>();
        StepClock* steps = stepClock.get();
        simulated->AddPersonality(std::move(stepClock));
        simulated->AddPersonality(nrv::bench::MakeSequencerValues(kMemory));
        simulated->Plug();
        device.SetConnected(true, config.usb.productId);
        nrv::MidiCommunication::GetInstance();

        // The views the controller disables and the status bar that repaints its progress.
        juce::Component mainComponent("Main Component");
        nrv::StatusBar statusBar;
        juce::TextButton other("Other");
        mainComponent.setSize(800, 200);
        mainComponent.addAndMakeVisible(other);
        mainComponent.addAndMakeVisible(statusBar);
        other.setBounds(10, 10, 100, 30);
        statusBar.setBounds(0, 170, 800, 30);
        mainComponent.addToDesktop(0);
        mainComponent.setVisible(true);

        std::vector<double> stalls, longestSteps, ratios;
        {
            nrv::CommunicationController controller;
            controller.SetViews(&mainComponent, &statusBar, nullptr, nullptr);
            Heartbeat heartbeat;
            for (int run = 0; run < runs && ok; ++run)
            {
                for (const auto& entry : nrv::Editor::GetInstance()->GetValueKeys())
                    nrv::Editor::GetInstance()->SetValue(entry.second, 0);
                juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
                steps->Take();
                heartbeat.Start();
                const juce::Result result = controller.RecallMemory(kMemory);
                heartbeat.Stop();
                juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

                int wrong = 0;
                for (const auto& entry : nrv::Editor::GetInstance()->GetValueKeys())
                    wrong += nrv::Editor::GetInstance()->GetValue(entry.second) == nrv::bench::SequencerValue(entry.second) ? 0 : 1;
                const auto arrivals = steps->Take();
                if (result.failed() || wrong != 0 || arrivals.size() != operations)
                {
                    std::fprintf(stderr, "recall failed: %s (%d values wrong, %zu steps)\n",
                                 result.getErrorMessage().toRawUTF8(), wrong, arrivals.size());
                    ok = false;
                    break;
                }
                Clock::duration longestStep{};
                for (std::size_t i = 1; i < arrivals.size(); ++i)
                    longestStep = std::max(longestStep, arrivals[i] - arrivals[i - 1]);
                stalls.push_back(Ms(heartbeat.Longest()));
                longestSteps.push_back(Ms(longestStep));
                ratios.push_back(stalls.back() / longestSteps.back());
            }
        }
        mainComponent.removeFromDesktop();

        if (ok)
        {
            // The worst run decides.
            const auto worst = std::max_element(ratios.begin(), ratios.end()) - ratios.begin();
            const double ratio = ratios[static_cast<std::size_t>(worst)];
            std::printf("%8s %6s %6s %16s %16s %8s %-7s\n", "values", "steps", "runs", "longest stall ms",
                        "longest step ms", "ratio", "<= 2");
            std::printf("%8zu %6zu %6d %16.3f %16.3f %8.3f %-7s\n", values, operations, runs,
                        stalls[static_cast<std::size_t>(worst)], longestSteps[static_cast<std::size_t>(worst)], ratio,
                        ratio <= 2.0 ? "met" : "missed");
        }
        simulated.reset();
        nrv::MidiCommunication::GetInstance()->CloseDevice();
        nrv::ReleaseAllSingletons();
        nrv::Commands::DeleteInstance();
        nrv::Device::ReleaseInstance();
        nrv::platform::SelectMidiBackend(nullptr);
    }
    return ok ? 0 : 1;
}
