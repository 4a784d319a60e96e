// The preset menu's pack menu for 100 packs of 20 types of 10 presets, built from an in-memory
// database front, beside the same sub-menus and items added to a juce::PopupMenu directly from the
// same answers of the same front: the ratio is what the preset menu adds (its list, identifiers,
// ticks and timing), not the front's cost. Prints both per build and the ratio.
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "uilibrary/interfaces/IPresetBrowserController.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetData.h"
#include "uilibrary/preset/components/PresetPopupMenu.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
constexpr int kPacks = 100;
constexpr int kTypes = 20;
constexpr int kPresets = 10;
const int kRounds = nrv::bench::Scaled(21);

// Answers from tables made once, by value as a database front does.
struct TableFront : IPresetBrowserController
{
    // Sorts all 20,000 presets into lookup tables up front, so that a query during the timing
    // costs one lookup and one copy.
    TableFront()
    {
        for (int t = 0; t < kTypes; ++t)
            types.push_back("Type " + std::to_string(t));
        for (int p = 0; p < kPacks; ++p)
        {
            // Even packs are factory packs and odd ones user packs, 50 of each.
            const bool factory = p % 2 == 0;
            const std::string pack = "Pack " + std::to_string(p);
            (factory ? factoryPacks : userPacks).push_back(pack);
            for (int t = 0; t < kTypes; ++t)
                for (int n = 0; n < kPresets; ++n)
                {
                    PresetDataId id;
                    id.name = "P" + std::to_string(p) + "-" + std::to_string(t) + "-" + std::to_string(n);
                    id.pack = pack;
                    id.type = types[static_cast<std::size_t>(t)];
                    id.factory = factory;
                    id.instrument = 3;
                    const int scope = factory ? 0 : 1;
                    byName.push_back(id);
                    // Each preset is filed under three keys, one for each kind of list that holds
                    // it. A preset of Pack 5 and Type 3 goes under no pack with scope 2 and Type
                    // 3, under Pack 5 with scope 1 and no type, and under Pack 5 with scope 1 and
                    // Type 3.
                    table[{"", 2, id.type}].push_back(id);
                    table[{pack, scope, ""}].push_back(id);
                    table[{pack, scope, id.type}].push_back(id);
                }
        }
        // The names are compared as text, so P10-0-0 comes before P2-0-0.
        std::sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    }

    std::int64_t AddOrUpdatePreset(const PresetDataId&, const std::string&, std::int64_t, bool) override { return 0; }
    std::string GetPresetFilePath(const PresetDataId&) override { return {}; }
    bool PresetNameExists(const std::string&) override { return false; }
    bool PackExists(const std::string&) override { return false; }
    // Selector 0 gives the factory packs and other values the user packs.
    std::vector<std::string> ListPacks(int selector, int, int) override
    {
        return selector == 0 ? factoryPacks : userPacks;
    }
    std::vector<PresetDataId> ListPresetsByName(int, int) override { return byName; }
    std::vector<PresetDataId> ListPresetsByTypeAndPack(int, const std::string& pack, int scope, const std::string& type,
                                                       int) override
    {
        // A key that is not in the table gives an empty list. That includes no pack together with
        // no type, which is answered by ListPresetsByName instead.
        const auto found = table.find({pack, scope, type});
        return found != table.end() ? found->second : std::vector<PresetDataId>();
    }
    // The same 20 types fit each pack, because the constructor gives each pack presets of all of
    // them.
    std::vector<std::string> GetTypeNames(int, const std::string&, int, int) override { return types; }
    void UpdateFilters() override {}
    std::vector<PresetDataId> GetResultPresetIds() override { return {}; }

    std::vector<std::string> types;
    std::vector<std::string> factoryPacks;
    std::vector<std::string> userPacks;
    std::vector<PresetDataId> byName;
    // The key is pack, scope and type. Scope is 0 for factory, 1 for user and 2 for both; an empty
    // pack or type means no restriction.
    std::map<std::tuple<std::string, int, std::string>, std::vector<PresetDataId>> table;
};

// The same menu added directly: ids run on in the same order.
juce::PopupMenu Items(const std::vector<PresetDataId>& presets, int& nextId)
{
    // The counter is shared by reference across the whole build, so an id is not used twice
    // although the items lie in many sub-menus.
    juce::PopupMenu menu;
    for (const PresetDataId& preset : presets)
        menu.addItem(nextId++, juce::String::fromUTF8(preset.name.c_str()), true, false);
    return menu;
}

// Puts each preset in twice, once under ALL TYPES and once under its own type, so a pack of 200
// presets gives 400 items. The ALL TYPES items take their ids first.
juce::PopupMenu Types(TableFront& front, const std::string& pack, int scope, int& nextId)
{
    juce::PopupMenu menu;
    const std::vector<std::string> types = front.GetTypeNames(2, pack, scope, 3);
    // The table has no entry for all packs and all types, so an empty pack takes the list by name.
    const std::vector<PresetDataId> all =
        pack.empty() ? front.ListPresetsByName(2, 3) : front.ListPresetsByTypeAndPack(2, pack, scope, "", 3);
    menu.addSubMenu("ALL TYPES", Items(all, nextId));
    for (const std::string& type : types)
        menu.addSubMenu(juce::String::fromUTF8(type.c_str()),
                        Items(front.ListPresetsByTypeAndPack(2, pack, scope, type, 3), nextId));
    return menu;
}

juce::PopupMenu Direct(TableFront& front)
{
    // Ids start at 1 because JUCE returns 0 when a menu is dismissed without a choice.
    int nextId = 1;
    juce::PopupMenu menu;
    const std::vector<std::string> factoryPacks = front.ListPacks(0, 2, 3);
    const std::vector<std::string> userPacks = front.ListPacks(1, 2, 3);
    menu.addSubMenu("ALL PACKS", Types(front, "", 2, nextId));
    menu.addSeparator();
    for (const std::string& pack : factoryPacks)
        menu.addSubMenu(juce::String::fromUTF8(pack.c_str()), Types(front, pack, 0, nextId));
    menu.addSeparator();
    for (const std::string& pack : userPacks)
        menu.addSubMenu(juce::String::fromUTF8(pack.c_str()), Types(front, pack, 1, nextId));
    return menu;
}

// Counts only the entries a user can pick: the iterator goes down into sub-menus, while the
// entries that open a sub-menu and the separators are left out.
int CountItems(const juce::PopupMenu& menu)
{
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        count += it.getItem().subMenu == nullptr && !it.getItem().isSeparator ? 1 : 0;
    return count;
}
} // namespace

int main()
{
    // JUCE has to be running before the first menu is made and until the last one is gone, so this
    // comes first.
    juce::ScopedJuceInitialiser_GUI juce;
    auto manager = std::make_unique<BasicPresetManager>();
    auto front = std::make_unique<TableFront>();
    // Taken before the pointer is moved away. The manager then owns the front, and the direct
    // build asks this same object.
    TableFront& table = *front;
    manager->SetPresetBrowserController(std::move(front));
    {
        // The menu holds a plain pointer to the manager, so it lives in an inner scope that ends
        // first.
        PresetPopupMenu menu(manager.get(), 2);
        // Declared outside the timed body, so the last menu built is still there to be counted.
        juce::PopupMenu direct;
        const auto [built, baseline] = nrv::bench::BestOfAlternating<std::milli>(
            kRounds, [] {}, [&] { menu.ShowMenu(0, false); }, [&] { direct = Direct(table); });
        const int items = CountItems(menu.GetLastMenu());
        // ALL PACKS holds the 20,000 presets twice, and the 100 pack menus together hold them
        // twice more, which makes 80,000 items. Comparing both menus with this number shows that
        // the two bodies did the same amount of building.
        if (items != CountItems(direct) || items != 4 * kPacks * kTypes * kPresets)
        {
            std::cerr << "preset_menu_bench: the menus differ (" << items << " items)\n";
            return 1;
        }
        const double ratio = built / baseline;
        std::cout << "preset_menu_bench " << items << " items: preset menu " << built << " ms, direct " << baseline
                  << " ms, ratio " << ratio << " (goal <= 1.3)\n";
        // The last use of the front in this program; the reference to it must not be used from
        // here on.
        manager->ResetPresetBrowserController();
        if (!nrv::bench::GoalMet(ratio <= 1.3))
            return 1;
    }
    return 0;
}
