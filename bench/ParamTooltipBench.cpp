// The parameter tooltip's 50 ms refresh (the view's name and value text built and shown on the
// message line) beside building the same text and setting it on a plain juce::Label. Prints the
// ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/declarative/widgetparts/TooltipManager.h"
#include "uilibrary/widgets/MessageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>

using Velmora::JuceVelmoraLib::MessageManager;
using Velmora::JuceVelmoraLib::ParamTooltipManager;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;

namespace
{
constexpr int kRefreshes = 20000;
const int kRounds = nrv::bench::Scaled(11);
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator(store);
    store[3].name = "Cutoff";

    SmartComponent view("View");
    view.setSize(600, 400);
    nrv::test::TestBoundView knob("Knob", &generator, {3});
    view.addAndMakeVisible(knob);
    MessageManager line("Message Manager");
    line.SetFont(juce::Font(16.0f));
    line.setBounds(0, 0, 600, 20);
    view.addAndMakeVisible(line);
    line.UpdateAfterChildrenLoading();
    ParamTooltipManager tips(&line);
    tips.AddComponent(&knob);
    const juce::MouseEvent enter(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &knob, &knob, juce::Time(), {}, juce::Time(), 1, false);
    tips.OnComponentMouseEnter(&knob, enter);

    SmartComponent plainView("Plain");
    plainView.setSize(600, 400);
    juce::Label label;
    label.setBounds(0, 0, 600, 20);
    plainView.addAndMakeVisible(label);

    // The value moves as it does during a drag, so that every refresh has a new text to show.
    const auto refreshTooltip = [&]
    {
        for (int i = 0; i < kRefreshes; ++i)
        {
            store[3].value = static_cast<float>(i % 100) / 100.0f;
            tips.timerCallback();
        }
    };
    const auto refreshLabel = [&]
    {
        for (int i = 0; i < kRefreshes; ++i)
        {
            store[3].value = static_cast<float>(i % 100) / 100.0f;
            const std::string text = ParamTooltipManager::MakeText(knob);
            label.setText(juce::String::fromUTF8(text.c_str()), juce::dontSendNotification);
        }
    };
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::milli>(
        kRounds, [] {}, refreshTooltip, refreshLabel);
    // Both sides did show the text.
    const std::string last = ParamTooltipManager::MakeText(knob);
    if (line.GetNotification().GetText() != last || label.getText().toStdString() != last)
    {
        std::cout << "param_tooltip_bench: the text was not shown\n";
        return 1;
    }
    tips.Hide(0);
    const double ratio = ours / baseline;
    std::cout << "param_tooltip_bench tooltip " << ours << " ms, label " << baseline << " ms (" << kRefreshes
              << " refreshes), ratio " << ratio << " (goal <= 1.5)\n";
    return nrv::bench::GoalMet(ratio <= 1.5) ? 0 : 1;
}
