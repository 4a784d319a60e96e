// Emitting a code-3 signal (int, float) joined by name through the signal and slot registries,
// with the destination's lifetime tracked, beside a raw boost::signals2::signal connected to the
// same callables, for one and four slots. Prints the ratio of the two per emission.
#include "bench/QuickRun.h"

#include "uilibrary/base/SignalsSlots.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
using Clock = std::chrono::steady_clock;
const int kEmissions = nrv::bench::Scaled(2'000'000, 200'000);
const int kRounds = nrv::bench::Scaled(7);

// Kept out of the optimiser's reach.
volatile float gSink = 0;

void Accumulate(int index, float value) { gSink = gSink + static_cast<float>(index) * value; }

struct Source : Signals
{
    Source() { RegisterSignal("ValueChanged", 3, &changed); }
    Signal<int, float> changed;
};

struct Destination : Slots
{
    Destination() { RegisterSlot<int, float>("SetValue", 3, SlotFunction<int, float>(&Accumulate)); }
};

template <typename Emit>
double NanosecondsPerEmission(Emit&& emit)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto start = Clock::now();
        for (int i = 0; i < kEmissions; ++i)
            emit(i);
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kEmissions);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
} // namespace

int main()
{
    bool met = true;
    for (const int slots : {1, 4})
    {
        Source source;
        std::vector<std::unique_ptr<Destination>> destinations;
        for (int i = 0; i < slots; ++i)
        {
            destinations.push_back(std::make_unique<Destination>());
            SignalConnector(&source, destinations.back().get()).Connect("ValueChanged", "SetValue");
        }
        boost::signals2::signal<void(int, float)> raw;
        for (int i = 0; i < slots; ++i)
            raw.connect(SlotFunction<int, float>(&Accumulate));

        const double baseline = NanosecondsPerEmission([&raw](int i) { raw(i, 0.5f); });
        const double named = NanosecondsPerEmission([&source](int i) { source.changed(i, 0.5f); });
        const double ratio = named / baseline;
        met = met && ratio <= 1.5;
        std::cout << "signal_bench " << slots << " slot(s): registries " << named << " ns, raw " << baseline
                  << " ns, ratio " << ratio << " (goal <= 1.5)\n";
    }
    return nrv::bench::GoalMet(met) ? 0 : 1;
}
