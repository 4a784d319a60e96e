// Recall of a whole dialect-2 memory of 1,024 values from a simulated device that answers at
// once, beside the floor of the same exchange: 2 ms after every message sent, 1 ms of message loop
// after every bulk step, and one round trip per request as measured on the virtual ports alone
// (request out, values and end of bulk back). The pauses are also slept alone, so that the sleep
// overshoot of a loaded machine shows apart from the protocol's own cost.
// Usage: velmora_recall_bench [runs (5)]
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "bench/SequencerBench.h"

#include "app/core/ProgramFolders.h"
#include "app/core/Singleton.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "testing/devicesim/VelmoraPersonality.h"
#include "testing/support/HeadlessApplication.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kMemory = 4;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Round trips of the bulk requests on a virtual port pair of their own: each request out, then
// its values and the end of bulk back.
class RoundTrip : public nrv::platform::MidiInputReceiver
{
public:
    void HandleIncomingMidi(const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        if (message.getRawDataSize() > 6 && data[6] == 0x1c)
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
            mChanged.notify_all();
        }
    }

    double MeasureMs(nrv::platform::MidiOutputPort& output, const juce::String& hex)
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString(hex);
        const juce::MidiMessage request(bytes.getData(), static_cast<int>(bytes.getSize()));
        std::unique_lock<std::mutex> lock(mMutex);
        mDone = false;
        const auto start = Clock::now();
        lock.unlock();
        output.Send(request);
        lock.lock();
        mChanged.wait_for(lock, std::chrono::seconds(1), [this] { return mDone; });
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mDone = false;
};
} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : nrv::bench::Scaled(5);
    const nrv::bench::ScopedDataRoot dataRoot("nrv_velmora_bench");
    juce::JUCEApplicationBase::createInstance = &nrv::testsupport::HeadlessApplication::Create;
    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        nrv::VelmoraProtocol* protocol = nrv::bench::LoadSequencerDescription("VelmoraBench", true);
        if (protocol == nullptr)
            return 1;
        nrv::Device& device = *nrv::Device::GetInstance();
        const std::size_t values = nrv::Editor::GetInstance()->GetValueKeys().size();
        const std::size_t operations = device.GetBulkOperations().size();

        // The device the program talks to.
        auto backend = std::make_shared<nrv::platform::VirtualMidiBackend>();
        nrv::platform::SelectMidiBackend(backend);
        const auto config = nrv::devicesim::ConfigFromDevice(device);
        auto simulated = std::make_unique<nrv::devicesim::SimulatedDevice>(backend, config);
        simulated->AddPersonality(nrv::bench::MakeSequencerValues(kMemory));
        simulated->Plug();
        device.SetConnected(true, config.usb.productId);
        nrv::MidiCommunication* midi = nrv::MidiCommunication::GetInstance();
        if (midi->OpenDevice(false, false).isNotEmpty())
        {
            std::fprintf(stderr, "the simulated device did not open\n");
            return 1;
        }

        // The same device alone on a backend of its own, for the round trips.
        double roundTripMs = 0;
        {
            auto bare = std::make_shared<nrv::platform::VirtualMidiBackend>();
            nrv::devicesim::SimulatedDevice alone(bare, config);
            alone.AddPersonality(nrv::bench::MakeSequencerValues(0));
            alone.Plug();
            RoundTrip receiver;
            auto input = bare->OpenInput(bare->GetInputPorts().at(0).identifier, receiver);
            auto output = bare->OpenOutput(bare->GetOutputPorts().at(0).identifier);
            input->Start();
            std::vector<double> trips;
            for (int run = 0; run < runs; ++run)
                for (const auto& operation : device.GetBulkOperations())
                {
                    nrv::ReplyPattern pattern;
                    const auto request = protocol->GetDialect().BuildBulkRequest(kMemory, operation, pattern);
                    trips.push_back(receiver.MeasureMs(*output, request.text));
                }
            roundTripMs = Median(trips);
            input->Stop();
        }

        std::vector<double> seconds;
        for (int run = 0; run < runs && ok; ++run)
        {
            for (const auto& entry : nrv::Editor::GetInstance()->GetValueKeys())
                nrv::Editor::GetInstance()->SetValue(entry.second, 0);
            const auto start = Clock::now();
            protocol->SendRecallMessage(kMemory);
            const juce::Result result = protocol->GetBulk(kMemory);
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            int wrong = 0;
            for (const auto& entry : nrv::Editor::GetInstance()->GetValueKeys())
                wrong += nrv::Editor::GetInstance()->GetValue(entry.second) == nrv::bench::SequencerValue(entry.second) ? 0 : 1;
            if (result.failed() || wrong != 0)
            {
                std::fprintf(stderr, "recall failed: %s (%d values wrong)\n", result.getErrorMessage().toRawUTF8(),
                             wrong);
                ok = false;
            }
        }
        midi->CloseDevice();

        // Sent: the recall message and one request per operation; one loop pause per step.
        const std::size_t sent = operations + 1;
        const double floorSeconds = (static_cast<double>(sent) * nrv::MidiCommunication::kSendPauseMs +
                                     static_cast<double>(operations) * (1.0 + roundTripMs)) /
                                    1000.0;
        const auto sleepStart = Clock::now();
        for (std::size_t i = 0; i < sent; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(nrv::MidiCommunication::kSendPauseMs));
        for (std::size_t i = 0; i < operations; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + static_cast<int>(roundTripMs * 1000)));
        const double sleptSeconds = std::chrono::duration<double>(Clock::now() - sleepStart).count();

        if (ok)
        {
            const double median = Median(seconds);
            const double ratio = median / floorSeconds;
            std::printf("%8s %6s %10s %12s %10s %8s %-7s %10s %14s\n", "values", "steps", "time s", "round trip ms",
                        "floor s", "ratio", "<= 1.3", "slept s", "ratio to slept");
            std::printf("%8zu %6zu %10.3f %12.3f %10.3f %8.3f %-7s %10.3f %14.3f\n", values, operations, median,
                        roundTripMs, floorSeconds, ratio, ratio <= 1.3 ? "met" : "missed", sleptSeconds,
                        median / sleptSeconds);
        }
        simulated.reset();
        nrv::ReleaseAllSingletons();
        nrv::Device::ReleaseInstance();
        nrv::platform::SelectMidiBackend(nullptr);
    }
    return ok ? 0 : 1;
}
