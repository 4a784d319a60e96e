// The multi-loader's refresh on a preset change (a Multi of 12 children shown by 12 groups, each a
// preset loader and a label), beside the same 12 loader presets, enablements and label texts set
// directly on the same components: the ratio is what the component adds (the slot's preset and
// children, the numbering, the logs and signals). Prints both per refresh and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/preset/components/PresetLoaderComponent.h"
#include "uilibrary/preset/components/PresetMultiLoaderComponent.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Gives a preset manager a Multi of 12 children, builds a PresetMultiLoaderComponent with 12
// loaders and 12 labels, and times its CurrentPresetChanged against setting the same components by
// hand. The loaders and labels are shared by both timed sides, so the drawing objects are equal
// and only the route to them differs. The groups are counted before timing and their texts
// compared afterwards, and either check can end the run with 1.
constexpr int kGroups = 12;
constexpr int kRefreshes = 200;
const int kRounds = nrv::bench::Scaled(21);

// Only the name and the mode vary. The Multi is made with mode 1 and its children with mode 0.
PresetDataId Id(const std::string& name, int mode)
{
    PresetDataId id;
    id.name = name;
    id.pack = "Bench Pack";
    id.type = "Lead";
    id.instrument = 13;
    id.mode = mode;
    id.characteristics = {"Bright", "Wide"};
    id.comment = "A preset of the benchmark";
    return id;
}

// The child is registered twice, in JUCE's component tree and in the parent's own list through
// AddChildComponent.
void AddChild(DeclarativeUI::SmartComponent& parent, DeclarativeUI::SmartComponent* child)
{
    child->setBounds(0, 0, 100, 20);
    parent.addAndMakeVisible(child);
    parent.AddChildComponent(child);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto manager = std::make_unique<BasicPresetManager>();
    PresetData multi;
    multi.id = Id("Bench Multi", 1);
    // Six presets, each on two voices.
    for (int i = 0; i < kGroups; ++i)
        multi.children.push_back(Id("Voice preset " + std::to_string(i % 6), 0));
    manager->SetCurrentPreset(multi, 0);

    {
        // The component holds on to a manager it was given as a plain pointer, so its scope ends
        // before the manager's does.
        PresetMultiLoaderComponent component("Multi", manager.get(), 0, kGroups);
        component.setBounds(0, 0, 400, 600);
        std::vector<PresetLoaderComponent*> loaders;
        std::vector<DeclarativeUI::SmartComponent*> labels;
        for (int n = 1; n <= kGroups; ++n)
        {
            // The numbers in the names run from 1 to 12, not from 0, for loaders and labels alike.
            loaders.push_back(
                new PresetLoaderComponent("PresetMultiLoader_Preset_Single" + std::to_string(n), manager.get(), 2));
            AddChild(component, loaders.back());
            labels.push_back(new DeclarativeUI::SmartComponent("PresetMultiLoader_SC_Group" + std::to_string(n)));
            AddChild(component, labels.back());
        }
        // This comes after the last child is added, and the group count is checked straight after
        // it.
        component.UpdateAfterChildrenLoading();
        if (component.GetGroups().size() != static_cast<std::size_t>(kGroups))
        {
            std::cerr << "multi_loader_bench: " << component.GetGroups().size() << " groups\n";
            return 1;
        }

        // The list is fetched once, outside the timing, so the direct side does not pay for asking
        // the manager.
        const std::vector<PresetDataId> children = manager->GetCurrentChildren();
        const auto direct = [&]
        {
            for (int r = 0; r < kRefreshes; ++r)
                for (std::size_t i = 0; i < children.size(); ++i)
                {
                    loaders[i]->SetPreset(children[i], false);
                    loaders[i]->setEnabled(true);
                    // Equal presets share a number: groups 0 and 6 show "1", groups 5 and 11 show
                    // "6".
                    labels[i]->SetText(std::to_string(i % 6 + 1));
                    labels[i]->repaint();
                }
        };
        const auto refresh = [&]
        {
            for (int r = 0; r < kRefreshes; ++r)
                component.CurrentPresetChanged();
        };
        const auto [measured, baseline] = nrv::bench::BestOfAlternating<std::micro>(
            kRounds, [] {}, refresh, direct);
        // Group 7, for example, has to show "Voice preset 1" and the number "2".
        for (std::size_t i = 0; i < children.size(); ++i)
            if (loaders[i]->GetText() != children[i].name || labels[i]->GetText() != std::to_string(i % 6 + 1))
            {
                std::cerr << "multi_loader_bench: group " << i << " shows " << loaders[i]->GetText() << " "
                          << labels[i]->GetText() << "\n";
                return 1;
            }
        const double ratio = measured / baseline;
        std::cout << "multi_loader_bench " << kGroups << " groups: refresh " << measured / kRefreshes << " us, direct "
                  << baseline / kRefreshes << " us, ratio " << ratio << " (goal <= 2)\n";
        if (!nrv::bench::GoalMet(ratio <= 2.0))
            return 1;
    }
    return 0;
}
