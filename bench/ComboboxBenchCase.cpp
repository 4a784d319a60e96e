/*
 * Drives two comboboxes through the same sequence of indexes and compares their median times. The
 * bound one works through a store: the generator hands it a controller on that store, and each
 * step writes a normalized value there before telling the combobox of the change. The plain one is
 * set directly. A counter connected to the bound box's signal, together with its final index,
 * shows whether the work was really done, and only then does the ratio count.
 */
#include "bench/ComboboxBenchCase.h"
#include "bench/QuickRun.h"

#include "bench/MedianTime.h"
#include "tests/uilibrary/widgets/WidgetParameters.h"
#include "uilibrary/widgets/Combobox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kItems = 64;
constexpr int kChanges = 100'000;
const int kRounds = nrv::bench::Scaled(7);

struct Generator : DeclarativeUI::IParameterControllerGenerator
{
    explicit Generator(nrv::test::WidgetParameters& store)
        : store(store)
    {
    }
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return new nrv::test::WidgetParameterController(store, id, nullptr);
    }
    nrv::test::WidgetParameters& store;
};

// Indexes that change at every step and cover all items.
int IndexAt(int step)
{
    // 37 is odd and so shares no factor with 64: any 64 steps in a row visit each index once, and
    // neighbouring steps differ. Steps 0, 1 and 2 give 11, 48 and 21. The largest product, 99,999
    // * 37, still fits an int.
    return (step * 37 + 11) % kItems;
}
} // namespace

namespace nrv::bench
{
bool RunComboboxValueChanges()
{
    nrv::test::WidgetParameters store;
    juce::ComboBox plain("Plain");
    for (int i = 0; i < kItems; ++i)
    {
        store[1].items.push_back("Waveform " + std::to_string(i));
        // Item ids start at 1 because juce::ComboBox keeps 0 for "nothing selected".
        plain.addItem("Waveform " + std::to_string(i), i + 1);
    }
    Generator generator(store);
    Combobox combobox("Box", &generator, 1);
    combobox.setSize(120, 20);
    plain.setSize(120, 20);
    int signals = 0;
    DeclarativeUI::SignalSlotEntry entry;
    combobox.GetSignal("SwitchIdx", entry);
    DeclarativeUI::SignalOf<int>(entry)->connect([&signals](int) { ++signals; });

    const double baseline =
        MedianTime<std::milli>(kRounds,
                               [&]
                               {
                                   for (int step = 0; step < kChanges; ++step)
                                       plain.setSelectedItemIndex(IndexAt(step), juce::dontSendNotification);
                               });
    const double bound = MedianTime<std::milli>(kRounds,
                                                [&]
                                                {
                                                    for (int step = 0; step < kChanges; ++step)
                                                    {
                                                        // What the parameter registry does on a change.
                                                        store[1].value = static_cast<float>(IndexAt(step)) /
                                                                         static_cast<float>(kItems - 1);
                                                        // The store must hold the new value before this
                                                        // call. Index 48 is stored as 48 / 63, about 0.762.
                                                        combobox.OnParameterChanged(1);
                                                    }
                                                });
    const double ratio = bound / baseline;
    // A round ends on index 6 and the next begins on 11, so the first step of a later round is a
    // change too and the signal count must match exactly.
    const bool shown = combobox.GetParamIndex() == IndexAt(kChanges - 1) && signals == kRounds * kChanges;
    std::cout << "base_widgets_bench combobox: " << kChanges << " value changes on " << kItems << " items: bound "
              << bound << " ms, juce::ComboBox " << baseline << " ms, ratio " << ratio << " (goal <= 1.2)"
              << (shown ? "" : " WRONG RESULT") << "\n";
    return shown && nrv::bench::GoalMet(ratio <= 1.2);
}
} // namespace nrv::bench
