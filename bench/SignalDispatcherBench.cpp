// A code-1 signal emitted into a "SignalAllInt" signal dispatcher with four targets, beside the
// same four target slots connected to the signal directly. Prints both per emission and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/actions/SignalDispatcher.h"
#include "uilibrary/base/SignalsSlots.h"

#include <iostream>
#include <memory>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
constexpr int kEmissions = 1'000'000;
const int kRounds = nrv::bench::Scaled(7);
constexpr int kTargets = 4;

// Kept out of the optimiser's reach; unsigned, so that the running sum may wrap.
volatile unsigned gSink = 0;

struct Source : Signals
{
    Source() { RegisterSignal("IntChanged", 1, &changed); }
    Signal<int> changed;
};

struct Target : Slots
{
    Target()
    {
        RegisterSlot<int>("Set", 1, SlotFunction<int>([](int value) { gSink = gSink + static_cast<unsigned>(value); }));
    }
};
} // namespace

int main()
{
    std::vector<std::unique_ptr<Target>> targets;
    for (int i = 0; i < kTargets; ++i)
        targets.push_back(std::make_unique<Target>());

    Source direct;
    for (auto& target : targets)
        SignalConnector(&direct, target.get()).Connect("IntChanged", "Set");

    Source dispatched;
    SignalDispatcher dispatcher("Bench", "SignalAllInt", 0);
    for (auto& target : targets)
        dispatcher.AddTarget(*target, "Target", "Set");
    dispatcher.SetupSlots();
    SignalConnector(&dispatched, &dispatcher).Connect("IntChanged", "SignalAllInt");

    const auto perEmission = [](Source& source)
    {
        return nrv::bench::MedianTime<std::nano>(kRounds,
                                                 [&source]
                                                 {
                                                     for (int i = 0; i < kEmissions; ++i)
                                                         source.changed(i);
                                                 }) /
               kEmissions;
    };
    const double baseline = perEmission(direct);
    const double throughDispatcher = perEmission(dispatched);
    const double ratio = throughDispatcher / baseline;
    std::cout << "signal_dispatcher_bench " << kTargets << " targets: dispatcher " << throughDispatcher
              << " ns, direct " << baseline << " ns, ratio " << ratio << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
