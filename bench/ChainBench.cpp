// One parameter change of an 8-slot effect chain (effect placement and the visibility of its 54
// cables) and of an 8-slot module manager, each beside a plain loop that hides, moves and shows
// the same children the change ends with. Prints both ratios; the goal is at most 1.3 each.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/EffectPedals.h"
#include "uilibrary/widgets/extended/ModuleManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
constexpr int kSlots = 8;
constexpr int kItems = 9;
constexpr int kChanges = 200;
const int kRounds = nrv::bench::Scaled(31);

// Ids 0 and 1: the chain's direct switch and pedal; 2 … 8: its effect slots; 10 … 17: the
// manager's slots. Every one has nine positions.
std::string ParameterFile()
{
    std::string text = "<rootnode>";
    for (int id = 0; id < 18; ++id)
        text += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) +
                "\"><item from=\"0\" to=\"8\" text=\"v\"/></param>";
    return text + "</rootnode>";
}

std::string Description()
{
    std::string text = R"(<rootnode><components x="0" y="0" w="1200" h="600">)";
    text += R"(<effect-pedals title="Chain" x="0" y="0" w="1200" h="300" nb-slots="8" slot-width="140">)";
    for (int id = 0; id <= kSlots; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    for (int p = 0; p < 2; ++p)
        text += "<smartcomponent title=\"Pedal " + std::to_string(p) + R"(" x="10" y="150" w="100" h="100"/>)";
    for (int e = 0; e < kItems; ++e)
        text += "<smartcomponent title=\"Effect " + std::to_string(e) + R"(" x="0" y="160" w="100" h="100"/>)";
    text += R"(</effect-pedals><modulemanager title="Rack" x="0" y="300" w="1200" h="300">)";
    for (int id = 10; id < 10 + kSlots; ++id)
        text += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    for (int m = 0; m < kItems; ++m)
        text += "<smartcomponent title=\"Module " + std::to_string(m) + R"(" x="0" y="10" w="140" h="280"/>)";
    return text + "</modulemanager></components></rootnode>";
}

float Position(int index)
{
    return (static_cast<float>(index) + 0.5f) / static_cast<float>(kItems);
}

void Set(int id, int index)
{
    BasicParametersDescriptors::GetInstance()->SetValue(id, Position(index), true);
}

// What a change leaves shown: the children to hide first, then the moves and the shows.
struct Outcome
{
    std::vector<SmartComponent*> hidden;
    std::vector<std::pair<SmartComponent*, int>> moved;
    std::vector<SmartComponent*> shown;
};

void Apply(const Outcome& outcome)
{
    for (SmartComponent* child : outcome.hidden)
        child->setVisible(false);
    for (const auto& [child, x] : outcome.moved)
    {
        child->setTopLeftPosition(x, child->getY());
        child->setVisible(true);
    }
    for (SmartComponent* child : outcome.shown)
        child->setVisible(true);
}

// The chain's children as the change leaves them: every picture and cable hidden, then the
// effects in their slots and the shown pedal and cables.
Outcome ChainOutcome(EffectPedals& chain)
{
    Outcome outcome;
    for (const auto& record : chain.GetChildRecords())
        outcome.hidden.push_back(record.component.get());
    for (SmartComponent* effect : chain.GetEffects())
        if (effect->isVisible())
            outcome.moved.emplace_back(effect, effect->getX());
    for (const auto& record : chain.GetChildRecords())
        if (record.component->isVisible() && record.name.rfind("Effect", 0) != 0)
            outcome.shown.push_back(record.component.get());
    return outcome;
}

Outcome RackOutcome(ModuleManager& rack, SmartComponent* removed)
{
    Outcome outcome;
    if (removed != nullptr)
        outcome.hidden.push_back(removed);
    for (SmartComponent* module : rack.GetModules())
        if (module->isVisible())
            outcome.moved.emplace_back(module, module->getX());
    return outcome;
}

// Ours over the plain loop, with both times per change printed under `name`.
template <typename Change, typename Plain> double Ratio(const char* name, Change&& change, Plain&& plain)
{
    // Warm both paths first.
    change(0);
    plain(0);
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::micro>(
        kRounds, [] {},
        [&]
        {
            for (int n = 0; n < kChanges; ++n)
                change(n);
        },
        [&]
        {
            for (int n = 0; n < kChanges; ++n)
                plain(n);
        });
    std::cout << "chain_bench: " << name << " " << ours / kChanges << " us per change, plain loop "
              << baseline / kChanges << " us\n";
    return ours / baseline;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("chain_bench");
    const juce::File folder = juce::File::createTempFile("chain_bench");
    nrv::bench::CopyLookFont(folder);
    RegisterAllElements();
    folder.getChildFile("params.xml").replaceWithText(ParameterFile());
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    folder.getChildFile("view.xml").replaceWithText(Description());

    // A full chain (pedal on, effects 1 … 7) and a full rack (modules 1 … 8).
    for (int id = 0; id <= kSlots; ++id)
        Set(id, id <= 1 ? 1 : id - 1);
    for (int slot = 0; slot < kSlots; ++slot)
        Set(10 + slot, slot + 1);

    auto root = std::make_unique<SmartComponent>("Root");
    root->setSize(1200, 600);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), "");
    auto* chain = dynamic_cast<EffectPedals*>(builder->FindComponent("Chain"));
    auto* rack = dynamic_cast<ModuleManager*>(builder->FindComponent("Rack"));
    if (!built || chain == nullptr || rack == nullptr)
    {
        std::cout << "chain_bench: the view did not build\n";
        return 1;
    }

    // Slot 4 of the chain alternates between effect 3 and empty; slot 0 of the rack between
    // module 1 and empty.
    Outcome chainStates[2];
    Set(4, 0);
    chainStates[0] = ChainOutcome(*chain);
    Set(4, 3);
    chainStates[1] = ChainOutcome(*chain);
    const double chainRatio = Ratio(
        "pedal chain", [&](int n) { Set(4, n % 2 == 0 ? 0 : 3); }, [&](int n) { Apply(chainStates[n % 2]); });

    Outcome rackStates[2];
    Set(10, 0);
    rackStates[0] = RackOutcome(*rack, rack->GetModules()[1]);
    Set(10, 1);
    rackStates[1] = RackOutcome(*rack, rack->GetModules()[1]);
    const double rackRatio = Ratio(
        "module manager", [&](int n) { Set(10, n % 2 == 0 ? 0 : 1); }, [&](int n) { Apply(rackStates[n % 2]); });

    root.reset();
    builder.reset();
    folder.deleteRecursively();
    std::cout << "chain_bench: pedal chain change with " << kSlots << " slots, ratio " << chainRatio
              << " (goal <= 1.3)\n";
    std::cout << "chain_bench: module manager change with " << kSlots << " slots, ratio " << rackRatio
              << " (goal <= 1.3)\n";
    return nrv::bench::GoalMet(chainRatio <= 1.3 && rackRatio <= 1.3) ? 0 : 1;
}
