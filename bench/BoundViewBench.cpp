// A bound view's GetNotifiedValues with 16 notifying bindings, beside a loop reading the same 16
// controllers' GetValue into a vector. Prints the ratio.
#include "bench/QuickRun.h"

#include "tests/uilibrary/support/TestParameterControllers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kBindings = 16;
// One round is this many calls, since a single read is too short to time by itself.
constexpr int kCalls = 200000;

// Takes the callable by its own type, so no std::function call is added to reads this small.
template <typename Read> double Milliseconds(Read&& read)
{
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i)
        read();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> rounds)
{
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    std::vector<int> ids;
    for (int i = 0; i < kBindings; ++i)
        ids.push_back(100 + i);
    nrv::test::TestBoundView view("Bench", &generator, ids);
    // Set by position, 0 to 15, and not by the ids 100 to 115. All 16 have to notify, since
    // readView takes element 15 of the answer.
    for (int i = 0; i < kBindings; ++i)
        view.SetParamNotify(i, 1);

    // Plain pointers collected before the timing; the entries in the view keep the ownership, so
    // the view has to outlive them.
    std::vector<Velmora::JuceVelmoraLib::IParameterController*> controllers;
    for (const auto& entry : view.GetParameterControllerList())
        controllers.push_back(entry.mController.get());

    // A volatile write has to happen, so the compiler cannot drop reads whose result nobody uses.
    volatile float sink = 0.0f;
    const auto readView = [&]
    {
        const std::vector<float> values = view.GetNotifiedValues();
        sink = sink + values[kBindings - 1];
    };
    const auto readPlain = [&]
    {
        std::vector<float> values;
        // One allocation per call, without growing on the way.
        values.reserve(controllers.size());
        for (auto* controller : controllers)
            values.push_back(controller->GetValue());
        sink = sink + values[kBindings - 1];
    };
    // Alternating rounds, so both sides see the same load on the machine.
    Milliseconds(readView);
    // The results of these two first rounds are dropped: they only warm up caches and allocator
    // for both sides.
    Milliseconds(readPlain);
    std::vector<double> viewRounds;
    std::vector<double> plainRounds;
    // An odd count, so Median() takes the eighth of the sorted times.
    for (int round = 0; round < 15; ++round)
    {
        viewRounds.push_back(Milliseconds(readView));
        plainRounds.push_back(Milliseconds(readPlain));
    }
    const double ours = Median(viewRounds);
    const double baseline = Median(plainRounds);
    const double ratio = ours / baseline;
    std::cout << "bound_view_bench view " << ours << " ms, plain " << baseline << " ms, ratio " << ratio
              << " (goal <= 1.2)\n";
    return nrv::bench::GoalMet(ratio <= 1.2) ? 0 : 1;
}
