// The MIDI-configuration toolbar's menu with 100 configurations, beside the same juce::PopupMenu
// built directly and handed to the same scripted seam; and the MIDI-learn dialog's paint, beside
// a plain component making the same juce::Graphics calls. Prints both ratios.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "platform/ScriptedModal.h"
#include "uilibrary/declarative/IParameterControllerGenerator.h"
#include "uilibrary/preset/BasicParameterController.h"
#include "uilibrary/preset/MidiConfigManager.h"
#include "uilibrary/preset/components/ParamMidiAssignDialog.h"
#include "uilibrary/preset/components/VelmoraToolbarMidiConfig.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The configuration selected below has index 42, so this must stay above 42.
constexpr int kConfigs = 100;
constexpr int kMenus = 200;
constexpr int kPaints = 2000;
const int kRounds = nrv::bench::Scaled(15);

struct Generator : DeclarativeUI::IParameterControllerGenerator
{
    // Hands out a new controller and keeps no pointer to it; the component argument is not used.
    IParameterController* CreateParameterController(int id, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled* view) override
    {
        return new BasicParameterController(id, view);
    }
};

// Answers the questions the base class leaves to the application with constants, so they add next
// to nothing to the timings. No controller counts as aftertouch or pitch bend, and any
// configuration dimensions are accepted.
class BenchManager : public MidiConfigManager
{
public:
    bool IsAftertouchController(int) override { return false; }
    bool IsPitchBendController(int) override { return false; }
    bool CheckMidiConfigDimensions(int, int) override { return true; }
    bool IsHostQueryEnabled() override { return false; }
    int GetLearnModeParamId() override { return -1; }
    int GetAssignmentChangedParamId() override { return -1; }
    std::string GetParamDisplayName(int) override { return {}; }
};

// The same calls as the dialog's paint with its pointer at the bottom right.
class PlainCallout : public juce::Component
{
public:
    // The coordinates are fixed for a component of 310 by 120. They have to follow the dialog's
    // own drawing, or the two sides stop doing equal work.
    void paint(juce::Graphics& g) override
    {
        juce::Path outline;
        // Starts in the middle of the top edge, (10 + 300) / 2 = 155, and runs clockwise; closing
        // the path draws the left half of that edge. The points (300, 100), (310, 120) and (290,
        // 110) form the pointer, whose tip is the component's bottom right corner.
        outline.startNewSubPath(155, 10);
        outline.lineTo(300, 10);
        outline.lineTo(300, 100);
        outline.lineTo(310, 120);
        outline.lineTo(290, 110);
        outline.lineTo(10, 110);
        outline.lineTo(10, 10);
        outline.closeSubPath();
        juce::Path header;
        header.startNewSubPath(10, 29);
        header.lineTo(10, 10);
        header.lineTo(300, 10);
        header.lineTo(300, 29);
        header.closeSubPath();
        // Both points have x = 0, so the colour changes only downwards, from y = 10 to y = 100.
        // Below that the end colour carries on into the pointer.
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0xE8323232), 0, 10, juce::Colour(0xE8252525), 0, 100, false));
        g.fillPath(outline);
        g.setColour(juce::Colour(0xE82A2F39));
        g.fillPath(header);
        g.setColour(juce::Colours::black);
        g.drawHorizontalLine(29, 10, 300);
        g.setColour(juce::Colour(0xFF323232));
        // Stroked last so the border lies on top of both fills.
        g.strokePath(outline, juce::PathStrokeType(1.0f));
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("midi_learn_bench");
    Generator generator;
    BenchManager manager;
    std::vector<std::string> names;
    for (int i = 0; i < kConfigs; ++i)
    {
        names.push_back("Config " + std::to_string(i));
        MidiAssignmentConfig config;
        config.SetName(names.back());
        manager.SetMidiConfig(names.back(), config);
    }
    // One entry of the menu is therefore the current one and gets a tick on the direct side.
    manager.SelectMidiConfig(names[42]);

    VelmoraToolbarMidiConfig toolbar("T", manager, "", &generator, -1);
    toolbar.setSize(200, 40);
    std::unique_ptr<nrv::platform::ScriptedModal> modal;
    // Gives each timed side a new scripted modal with empty records. The seam is cleared first
    // because assigning the new object destroys the old one, which the seam would otherwise still
    // point to.
    const auto fresh = [&]
    {
        nrv::platform::SetModal(nullptr);
        modal = std::make_unique<nrv::platform::ScriptedModal>();
        // One scripted dismissal for each menu about to be shown, so this count and the two timed
        // loops share kMenus.
        for (int n = 0; n < kMenus; ++n)
            modal->DismissMenu();
        nrv::platform::SetModal(modal.get());
    };
    const auto [menus, directMenus] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, fresh,
        [&]
        {
            for (int n = 0; n < kMenus; ++n)
                toolbar.ShowMidiMenu();
        },
        [&]
        {
            for (int n = 0; n < kMenus; ++n)
            {
                // Count, names and current name are fetched inside the timed loop, so the direct
                // side also pays for asking the manager each time.
                const int count = manager.GetMidiConfigNb();
                const std::vector<std::string> list = manager.GetMidiConfigNames();
                const std::string current = manager.GetCurrentMidiConfigName();
                juce::PopupMenu menu;
                menu.addSectionHeader("MIDI Controller Configs");
                // Ids 1 to 4 are the commands and configurations start at 5, so the hundredth gets
                // 104. Id 0 is not free: JUCE returns it when a menu is dismissed.
                menu.addItem(1, "Save Current Config... ", true, false);
                // Deleting and exporting need a configuration to act on, so both items are greyed
                // out when there are none.
                menu.addItem(2, "Delete Current Config", count > 0, false);
                menu.addSeparator();
                menu.addItem(3, "Import Config", true, false);
                menu.addItem(4, "Export Current Config", count > 0, false);
                menu.addSeparator();
                for (std::size_t i = 0; i < list.size(); ++i)
                    menu.addItem(5 + static_cast<int>(i), juce::String(list[i]), true, list[i] == current);
                nrv::platform::GetModal().ShowMenu(
                    menu, juce::PopupMenu::Options().withMinimumWidth(0).withStandardItemHeight(20));
            }
        });
    // Detaches the seam, while the modal itself stays alive for its records to be read.
    nrv::platform::SetModal(nullptr);
    // These are the records of the last timed side only, as fresh replaced the modal before each
    // one.
    const std::size_t shown = modal->Records().size();
    // Expects 104 items, the four commands and 100 configurations; the heading and separators are
    // not in that number. The size is compared first, so back() is not reached on an empty list.
    if (shown != static_cast<std::size_t>(kMenus) || modal->Records().back().items.size() != kConfigs + 4)
    {
        std::cerr << "midi_learn_bench: the menus were not shown as expected\n";
        return 1;
    }

    ParamMidiAssignDialog dialog(manager, &generator, {-1, -1});
    PlainCallout plain;
    // The same size as the image, and the one PlainCallout's fixed coordinates fill.
    plain.setSize(310, 120);
    juce::Image image(juce::Image::ARGB, 310, 120, true);
    const auto [painted, directPaint] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {},
        [&]
        {
            // Calls paint directly, so child components are left out. A new Graphics for each
            // paint starts both sides from the default colour and clip, and its set-up cost falls
            // on both alike.
            for (int n = 0; n < kPaints; ++n)
            {
                juce::Graphics g(image);
                dialog.paint(g);
            }
        },
        [&]
        {
            for (int n = 0; n < kPaints; ++n)
            {
                juce::Graphics g(image);
                plain.paint(g);
            }
        });

    // Both times cover the same number of menus or paints, so the totals can be divided as they
    // are; only the printed microseconds are per menu and per paint.
    const double menuRatio = menus / directMenus;
    const double paintRatio = painted / directPaint;
    std::cout << "midi_learn_bench menu of " << kConfigs << " configurations: toolbar " << menus / kMenus
              << " us, direct " << directMenus / kMenus << " us, ratio " << menuRatio << " (goal <= 1.3)\n";
    std::cout << "midi_learn_bench dialog paint: dialog " << painted / kPaints << " us, plain " << directPaint / kPaints
              << " us, ratio " << paintRatio << " (goal <= 1.2)\n";
    // Both goals must hold together for an exit code of 0; GoalMet has the last word on the
    // result.
    return nrv::bench::GoalMet(menuRatio <= 1.3 && paintRatio <= 1.2) ? 0 : 1;
}
