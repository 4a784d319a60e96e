/*
 * Turns preset queries into nested JUCE menus and, in the same pass, records each queried preset
 * in one flat list, so a menu item number can be mapped back to a preset. ShowMenu rebuilds both,
 * and a choice becomes the current preset; Next and Previous move that current preset along the
 * recorded list, building it first when it is empty. The current preset also decides which entries
 * are ticked. The order in which submenus are built therefore fixes both the item numbers and the
 * stepping order.
 */
#include "uilibrary/preset/components/PresetPopupMenu.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "platform/Modal.h"
#include "platform/Utf8.h"
#include "uilibrary/interfaces/IPresetBrowserController.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Query scopes.
constexpr int kFactoryPacks = 0;
constexpr int kUserPacks = 1;
constexpr int kAllPacks = 2;
// The instrument filter meaning every instrument.
constexpr int kEveryInstrument = 20;

CLog* Log()
{
    return CSingleton<CLog>::GetInstance();
}

juce::String Utf8(const std::string& text)
{
    return nrv::text::TextFromBytes(text);
}
} // namespace

PresetPopupMenu::PresetPopupMenu(IPresetManager* manager, int mode)
    : mManager(manager)
    , mMode(mode)
{
    // A null manager is accepted here; the error comes later, from Controller(), when a menu of
    // kind 0 or 1 is built.
    if (mManager != nullptr)
        mManager->AddListener(this);
}

// Unregistering keeps the manager from calling a destroyed listener. It also means the manager
// must still be alive at this point.
PresetPopupMenu::~PresetPopupMenu()
{
    if (mManager != nullptr)
        mManager->RemoveListener(this);
}

IPresetBrowserController& PresetPopupMenu::Controller()
{
    if (mManager == nullptr)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return mManager->GetPresetBrowserController();
}

void PresetPopupMenu::Build(int kind)
{
    // The list is emptied first because item numbers are derived from its size; leftovers would
    // shift the new numbers. If a query then throws, mMenu still holds the previous menu.
    mList.clear();
    if (mManager != nullptr)
    {
        // Instrument 0 in the current preset is widened to every instrument, so the queries get
        // 20; an instrument of 3 is passed on as 3.
        const int instrument = mManager->GetCurrentPresetId().instrument;
        mInstrumentFilter = instrument == 0 ? kEveryInstrument : instrument;
    }
    if (kind == 0)
        mMenu = PackMenu();
    else if (kind == 1)
        mMenu = TypeMenu("", kAllPacks);
    else
        mMenu = juce::PopupMenu();
}

int PresetPopupMenu::ShowMenu(int kind, bool show)
{
    Build(kind);
    if (!show)
        return -1;
    juce::PopupMenu::Options options;
    if (mOwner != nullptr)
        options = options.withTargetComponent(mOwner)
                      .withMinimumWidth(mMinimumWidth)
                      .withMaximumNumColumns(5)
                      .withStandardItemHeight(mItemHeight);
    int result = nrv::platform::GetModal().ShowMenu(mMenu, options);
    // The menu is modal, and PresetManagerChanged empties the list. If that happens while it is
    // open, a choice of 5 meets a size of 0 and is reported as 0, instead of indexing past the
    // end.
    if (result > static_cast<int>(mList.size()))
    {
        Log()->Log("gui", CLog::kError, "could not find the preset from index ", result);
        result = 0;
    }
    if (result > 0)
    {
        mCurrent = mList[static_cast<std::size_t>(result - 1)];
        Log()->Log("gui", CLog::kNotice, "presetselected on popupmenu : Name [ ", mCurrent.name, " ] - Pack [ ",
                   mCurrent.pack, " ]");
    }
    return result;
}

juce::PopupMenu PresetPopupMenu::PackMenu()
{
    CTiming timing("Popup Menu : Pack");
    IPresetBrowserController& controller = Controller();
    const std::vector<std::string> factoryPacks = controller.ListPacks(kFactoryPacks, mMode, mInstrumentFilter);
    const std::vector<std::string> userPacks = controller.ListPacks(kUserPacks, mMode, mInstrumentFilter);

    juce::PopupMenu menu;
    // Built before the pack submenus, so its presets take the lowest item numbers. A preset shown
    // here and again under its pack gets two list entries and two numbers.
    juce::PopupMenu all = TypeMenu("", kAllPacks);
    if (all.getNumItems() > 0)
        menu.addSubMenu("ALL PACKS", std::move(all));
    menu.addSeparator();
    for (const std::string& pack : factoryPacks)
    {
        juce::PopupMenu types = TypeMenu(pack, kFactoryPacks);
        // The tick needs the factory flag as well as the name, because a factory pack and a user
        // pack may share a name.
        if (types.getNumItems() > 0)
            menu.addSubMenu(Utf8(pack), std::move(types), true, juce::Image(),
                            pack == mCurrent.pack && mCurrent.factory);
    }
    menu.addSeparator();
    for (const std::string& pack : userPacks)
    {
        juce::PopupMenu types = TypeMenu(pack, kUserPacks);
        if (types.getNumItems() > 0)
            menu.addSubMenu(Utf8(pack), std::move(types), true, juce::Image(),
                            pack == mCurrent.pack && !mCurrent.factory);
    }
    return menu;
}

juce::PopupMenu PresetPopupMenu::TypeMenu(const std::string& pack, int scope)
{
    CTiming timing("Popup Menu : Types");
    const std::vector<std::string> types = Controller().GetTypeNames(mMode, pack, scope, mInstrumentFilter);

    juce::PopupMenu menu;
    // The block counts are differences of list size. Starting at 10 entries, a filter block of 4
    // puts the first "ALL TYPES" entry at index 14; if the list then reaches 20, that block holds
    // 6. PackMenu calls this method repeatedly, so the counts left afterwards belong to the last
    // call.
    const auto filterStart = static_cast<int>(mList.size());
    if (mWithFilterMenu)
    {
        juce::PopupMenu filter = FilterItems();
        if (filter.getNumItems() > 0)
            menu.addSubMenu("FILTER", std::move(filter));
    }
    mFirstAllTypesItem = static_cast<int>(mList.size());
    mFilterCount = mFirstAllTypesItem - filterStart;
    juce::PopupMenu allTypes = PresetItems(pack, scope, "");
    if (allTypes.getNumItems() > 0)
        menu.addSubMenu("ALL TYPES", std::move(allTypes));
    mAllTypesCount = static_cast<int>(mList.size()) - mFirstAllTypesItem;
    for (const std::string& type : types)
    {
        juce::PopupMenu presets = PresetItems(pack, scope, type);
        if (presets.getNumItems() > 0)
            menu.addSubMenu(Utf8(type), std::move(presets), true, juce::Image(), type == mCurrent.type);
    }
    return menu;
}

juce::PopupMenu PresetPopupMenu::PresetItems(const std::string& pack, int scope, const std::string& type)
{
    IPresetBrowserController& controller = Controller();
    // Only the "ALL TYPES" block across all packs meets all three conditions and uses the query by
    // name; a given type, pack or narrower scope goes to the filtered query.
    std::vector<PresetDataId> presets =
        pack.empty() && type.empty() && scope == kAllPacks
            ? controller.ListPresetsByName(mMode, mInstrumentFilter)
            : controller.ListPresetsByTypeAndPack(mMode, pack, scope, type, mInstrumentFilter);
    juce::PopupMenu menu;
    AddPresets(menu, std::move(presets));
    return menu;
}

juce::PopupMenu PresetPopupMenu::FilterItems()
{
    juce::PopupMenu menu;
    AddPresets(menu, Controller().GetResultPresetIds());
    return menu;
}

// The number is taken before the push, which keeps item n at index n - 1: with 3 entries already
// stored, the next preset gets item 4 and index 3. The preset is moved last because its name and
// identity are still needed for the item.
void PresetPopupMenu::AddPresets(juce::PopupMenu& menu, std::vector<PresetDataId> presets)
{
    for (PresetDataId& preset : presets)
    {
        // A nameless preset keeps its place in the numbering but is not offered.
        const int id = static_cast<int>(mList.size()) + 1;
        if (!preset.name.empty())
            menu.addItem(id, Utf8(preset.name), true, preset == mCurrent);
        mList.push_back(std::move(preset));
    }
}

int PresetPopupMenu::Next()
{
    if (mList.empty())
        ShowMenu(0, false);
    // The search stops at the first match, so a preset listed in several blocks is stepped from
    // its earliest entry. The result counts from 0, unlike ShowMenu's: from index 2 of 5 it
    // returns 3, while at index 4, or with the current preset not in the list, it returns 5 and
    // changes nothing.
    const auto found = std::find(mList.begin(), mList.end(), mCurrent);
    if (found != mList.end() && found + 1 != mList.end())
    {
        mCurrent = *(found + 1);
        return static_cast<int>(found + 1 - mList.begin());
    }
    return static_cast<int>(mList.size());
}

int PresetPopupMenu::Previous()
{
    if (mList.empty())
        ShowMenu(0, false);
    const auto found = std::find(mList.begin(), mList.end(), mCurrent);
    // There is no wrapping at the front: index 0 leaves the current preset alone and returns the
    // list size, as an unknown preset does.
    if (found != mList.end() && found != mList.begin())
    {
        mCurrent = *(found - 1);
        return static_cast<int>(found - 1 - mList.begin());
    }
    return static_cast<int>(mList.size());
}
} // namespace Velmora::JuceVelmoraLib
