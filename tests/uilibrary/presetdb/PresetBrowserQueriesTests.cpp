/*
 * Checks how the selections in the browser's filter lists, the search text and the sort order turn
 * into preset results, and what the controller tells the lists in return. Lists and view are
 * simple recorders passed to the controller by pointer; a test sets their selections, runs a query
 * and then reads the results and what was recorded. A changed selection has no effect until a
 * query runs, so the order is attach, select, filter, read. Five fixed presets, built by Browser,
 * serve as data, chosen so that the filters give different answers.
 */
#include "uilibrary/presetdb/PresetBrowserController.h"

#include "tests/support/CapturedLogLines.h"
#include "tests/support/TestEnvironment.h"
#include "tests/uilibrary/presetdb/PresetDbTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CaptureStdout;
using nrv::test::Direct;
using nrv::test::PathIn;

namespace
{
using Names = std::vector<std::string>;

// A filter list of a browser view: it records what the index hands it.
struct StandInList : IPlaylistsList
{
    // The table and column texts may stay empty, as they do for the characteristics and playlists
    // lists, whose kind tells the controller how to treat them.
    StandInList(std::string listName, Kind listKind, std::string listTable = "", std::string listColumn = "",
                std::string listFilterColumn = "", std::string listFilterValue = "")
        : name(std::move(listName))
        , kind(listKind)
        , table(std::move(listTable))
        , column(std::move(listColumn))
        , filterColumn(std::move(listFilterColumn))
        , filterValue(std::move(listFilterValue))
    {
    }

    Kind GetKind() const override { return kind; }
    std::string GetTable() const override { return table; }
    std::string GetColumn() const override { return column; }
    std::string GetFilterColumn() const override { return filterColumn; }
    std::string GetFilterValue() const override { return filterValue; }
    // The selection is kept in a set, so names come out sorted and without duplicates, whatever
    // order a test gives.
    std::vector<std::string> GetSelectedNames() const override { return {selected.begin(), selected.end()}; }
    bool IsListVisible() const override { return visible; }
    // The two flags are ignored; the tests look at the names and at the order of the calls.
    void SetItems(const std::vector<std::string>& names, bool, bool) override
    {
        items = names;
        // The six lists write to one shared vector, which makes the order across lists visible. A
        // list without a vector, such as one made inside a test, records no events.
        if (events != nullptr)
            events->push_back(name + " items");
    }
    // Adds no event, so the recorded order holds just resizing and filling.
    void SetMatchingNames(const std::vector<std::string>& names) override { matching = names; }
    void ResizeToContent() override
    {
        if (events != nullptr)
            events->push_back(name + " resize");
    }
    void ClearSelection() override { selected.clear(); }
    int GetSelectedPlaylist() const override { return selectedPlaylist; }
    void SelectPlaylist(int number) override { selectedPlaylist = number; }

    std::string name;
    Kind kind;
    std::string table, column, filterColumn, filterValue;
    std::set<std::string> selected;
    bool visible = true;
    Names items;
    // The starting value tells a list that was never called from one that was handed an empty set
    // of names.
    Names matching{"untouched"};
    int selectedPlaylist = -1;
    Names* events = nullptr;
};

struct StandInBrowser : IPresetBrowserView
{
    // The flag of each refresh is kept in order, so tests check both how often the view was
    // refreshed and in which way.
    void RefreshResults(bool keep) override { refreshes.push_back(keep); }
    void SelectResult(int) override {}
    void SetHighlightedRow(int) override {}
    std::vector<bool> refreshes;
};

// The default instrument 3 appears as Basalt in the tests below, and the 5 given to Gamma as
// Cirrus.
PresetDataId Preset(const std::string& name, const std::string& pack, bool factory, const std::string& type,
                    const Names& characteristics, bool favourite, int instrument = 3)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.factory = factory;
    id.type = type;
    id.characteristics = characteristics;
    id.favourite = favourite;
    id.instrument = instrument;
    id.soundDesigner = "Ann";
    return id;
}

// Five presets of two instruments and a browser view's six lists.
struct Browser
{
    Browser()
        : controller(PathIn("browser/preset.db"), {}, "", false, false)
    {
        // Core exists twice, as a user pack with Alpha and as a factory pack with Beta, so a
        // filter on the name alone would mix them. The fourth name holds a quote and the two LIKE
        // wildcards, to test how the search text is put into the query. The paths lead nowhere, as
        // these tests need no preset files.
        for (const auto& id : {Preset("Alpha", "Core", false, "Bass", {"Dark", "Soft"}, false),
                               Preset("Beta", "Core", true, "Lead", {"Dark"}, true),
                               Preset("Gamma", "Extra", true, "Pad", {"Soft"}, false, 5),
                               Preset("It's 50%_off", "Mine", false, "Bass", {}, true),
                               Preset("Delta", "Mine", false, "Lead", {"Acid", "Dark", "Soft"}, false)})
            controller.AddOrUpdatePreset(id, "/nowhere/" + id.name, 1, true);
        for (StandInList* list : {&factory, &user, &types, &characteristics, &playlists, &instruments})
            list->events = &events;
        Attach(true);
    }
    // Without instruments a null pointer is passed for the last list, the one that the controller
    // can do without.
    void Attach(bool withInstruments)
    {
        controller.SetFilterLists(&factory, &user, &types, &characteristics, &playlists,
                                  withInstruments ? &instruments : nullptr);
    }
    // By default the names stay in the order of the query, which the sorting tests need. With
    // sorted set they are put in order here, so a case can check just which presets were found.
    Names Results(bool sorted = false)
    {
        Names names;
        for (const auto& id : controller.GetResultPresetIds())
            names.push_back(id.name);
        if (sorted)
            std::sort(names.begin(), names.end());
        return names;
    }
    void Filter(const std::string& search = "", bool favourites = false)
    {
        // The numbers ask for sorting by name, ascending, with no second key: 1 is the name column
        // and 0 adds nothing, as the sort table below shows.
        controller.filterPresetList(search, favourites, 1, false, 0, false);
    }

    // Declared before the controller, so that output is already captured while the controller is
    // built and still captured while it is destroyed.
    CaptureStdout quiet;
    PresetBrowserController controller;
    // This list and the user one read the same table and column. They differ in the filter value
    // alone, 1 for factory packs and 0 for the user's.
    StandInList factory{"factory", IPresetFilterList::Kind::Plain, "Packs", "pi.pack", "factory", "1"};
    StandInList user{"user", IPresetFilterList::Kind::Plain, "Packs", "pi.pack", "factory", "0"};
    StandInList types{"types", IPresetFilterList::Kind::Plain, "Types", "pi.type"};
    StandInList characteristics{"characteristics", IPresetFilterList::Kind::Characteristics};
    StandInList playlists{"playlists", IPresetFilterList::Kind::Playlists};
    StandInList instruments{"instruments", IPresetFilterList::Kind::Plain, "Instruments", "pi.instrument_key"};
    Names events;
};
} // namespace

TEST(PresetDbBrowserQueries, FilterStatesGiveTheirPresets)
{
    Browser browser;
    struct Case
    {
        const char* name;
        std::function<void(Browser&)> select;
        std::string search;
        bool favourites;
        Names expected; // sorted
    };
    const Case cases[] = {
        {"nothing", [](Browser&) {}, "", false, {"Alpha", "Beta", "Delta", "Gamma", "It's 50%_off"}},
        {"both pack lists: either",
         [](Browser& b)
         {
             // The two pack lists add to each other: factory Core gives Beta, user Mine gives
             // Delta and the one with the quote. Alpha stays out because its Core is the user's
             // pack, which is not selected.
             b.factory.selected = {"Core"};
             b.user.selected = {"Mine"};
         },
         "",
         false,
         {"Beta", "Delta", "It's 50%_off"}},
        {"factory Core only", [](Browser& b) { b.factory.selected = {"Core"}; }, "", false, {"Beta"}},
        {"two characteristics: both",
         [](Browser& b) {
             // Characteristics narrow each other instead. Beta has Dark but not Soft and Gamma has
             // Soft but not Dark, so Alpha and Delta remain.
             b.characteristics.selected = {"Dark", "Soft"};
         },
         "",
         false,
         {"Alpha", "Delta"}},
        {"two types, one instrument",
         [](Browser& b)
         {
             // Names within a list are alternatives, while different lists must all match. Lead or
             // Pad gives Beta, Delta and Gamma, and Cirrus leaves Gamma.
             b.types.selected = {"Lead", "Pad"};
             b.instruments.selected = {"Cirrus"};
         },
         "",
         false,
         {"Gamma"}},
        {"favourites only", [](Browser&) {}, "", true, {"Beta", "It's 50%_off"}},
        {"a quote", [](Browser&) {}, "'", false, {"It's 50%_off"}},
        {"% and _ match as in LIKE", [](Browser&) {}, "A_P", false, {"Alpha"}},
        {"% in the middle", [](Browser&) {}, "s 5%f", false, {"It's 50%_off"}},
        {"search and characteristic",
         [](Browser& b) { b.characteristics.selected = {"Soft"}; },
         "a",
         false,
         {"Alpha", "Delta", "Gamma"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The lists are shared by all cases and keep their selection, so they are emptied before
        // each one. Playlists are left out because no case selects one.
        for (StandInList* list :
             {&browser.factory, &browser.user, &browser.types, &browser.characteristics, &browser.instruments})
            list->selected.clear();
        c.select(browser);
        browser.Filter(c.search, c.favourites);
        EXPECT_EQ(browser.Results(true), c.expected);
        EXPECT_EQ(browser.controller.GetFilterState().searchText, c.search);
    }

    // Sorted by name unless asked otherwise.
    for (StandInList* list : {&browser.factory, &browser.user, &browser.types, &browser.characteristics})
        list->selected.clear();
    // Sorts by type and then by name, both descending: Pad gives Gamma, Lead gives Delta before
    // Beta, and Bass gives the name with the quote before Alpha.
    browser.controller.filterPresetList("", false, 2, true, 1, true);
    EXPECT_EQ(browser.Results(), (Names{"Gamma", "Delta", "Beta", "It's 50%_off", "Alpha"}));
    browser.Filter();
    EXPECT_EQ(browser.Results(), (Names{"Alpha", "Beta", "Delta", "Gamma", "It's 50%_off"}));
    // The records follow the sorted names, so index 1 is Beta and index 3 is Gamma in the checks
    // here and after the second query.
    const auto records = browser.controller.GetPresetDatabase().mResults;
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].id.pack, "Core");
    EXPECT_TRUE(records[1].id.factory);
    EXPECT_TRUE(records[1].id.favourite);
    EXPECT_EQ(records[1].id.type, "Lead");
    EXPECT_EQ(records[3].id.instrument, 5);
    EXPECT_EQ(records[1].filePath, "/nowhere/Beta");

    // Numbers read as numbers give what their texts gave: a flag is set only by exactly 1.
    Direct(PathIn("browser/preset.db"))
        .Run("UPDATE Preset_Id SET favorite = 2, mode = 1 WHERE name = 'Beta'; UPDATE Packs SET factory = 7 "
             "WHERE name = 'Extra'");
    // The values were changed through another connection, and this query has to read them anew.
    // Beta's favourite flag of 2 and the 7 of the pack Extra are both not 1, so both read as
    // false, while the mode comes back as the number it is.
    browser.Filter();
    const auto reread = browser.controller.GetPresetDatabase().mResults;
    ASSERT_EQ(reread.size(), 5u);
    EXPECT_FALSE(reread[1].id.favourite);
    EXPECT_EQ(reread[1].id.mode, 1);
    // The key is turned into text because the direct query answers with texts.
    EXPECT_EQ(std::to_string(reread[1].key),
              Direct(PathIn("browser/preset.db")).Texts("SELECT key_id FROM Preset_Id WHERE name = 'Beta'"));
    EXPECT_FALSE(reread[3].id.factory);
}

// The controller accepts a null instruments list but does no filtering when another list is null.
// Both sides are checked, the first with instruments of a host added and the second without.
TEST(PresetDbBrowserQueries, TheInstrumentsListMayBeMissingButNotTheOthers)
{
    {
        // This browser has its own block so that it is closed before the next one opens the same
        // database path.
        Browser browser;
        browser.controller.GetPresetDatabase().AddInstruments({"Basalt"}, "Basalt");
        browser.Attach(false);
        browser.types.selected = {"Pad", "Bass"};
        browser.Filter();
        // The host's instruments stand for the missing list.
        EXPECT_EQ(browser.Results(), (Names{"Alpha", "It's 50%_off"}));
        EXPECT_EQ(browser.instruments.matching, Names{"untouched"});
        // Lead is named although it is not selected, because a list's own selection does not
        // narrow its own names. Pad is absent since its one preset, Gamma, is ruled out by the
        // instrument.
        EXPECT_EQ(browser.types.matching, (Names{"Bass", "Lead"}));
    }
    Browser browser;
    browser.Attach(false);
    browser.types.selected = {"Pad"};
    browser.Filter();
    // Gamma appears here although it was ruled out above: this controller was not given a host's
    // instruments, so nothing replaces the list and the type alone decides.
    EXPECT_EQ(browser.Results(), Names{"Gamma"});

    // Without one of the others nothing filters, not even the favourites or the search.
    browser.controller.SetFilterLists(&browser.factory, &browser.user, nullptr, &browser.characteristics,
                                      &browser.playlists, &browser.instruments);
    // No name contains this search text and two presets are favourites, so filtering by either
    // would give fewer than five.
    browser.Filter("zzz", true);
    EXPECT_EQ(browser.Results().size(), 5u);
}

// After a query each visible list is told which of its names still have presets. Its own selection
// is left out of that, so that the user can still choose another name in it.
TEST(PresetDbBrowserQueries, EachListLearnsItsNamesUnderTheOtherFilters)
{
    Browser browser;
    browser.factory.selected = {"Core"};
    // A hidden list is not told its names, which the value it started with shows below.
    browser.user.visible = false;
    browser.Filter();
    EXPECT_EQ(browser.Results(), Names{"Beta"});
    EXPECT_EQ(browser.types.matching, Names{"Lead"});
    // Extra is still offered although Core is selected in this same list. The other lists see Core
    // as a filter and are left with what Beta has.
    EXPECT_EQ(browser.factory.matching, (Names{"Core", "Extra"}));
    EXPECT_EQ(browser.user.matching, Names{"untouched"});
    EXPECT_EQ(browser.characteristics.matching, Names{"Dark"});
    EXPECT_EQ(browser.instruments.matching, Names{"Basalt"});

    browser.characteristics.selected = {"Soft"};
    browser.factory.selected.clear();
    browser.Filter("", false);
    // Soft now filters the packs: of the two factory presets Gamma has it and Beta does not, so
    // Core drops out here.
    EXPECT_EQ(browser.factory.matching, Names{"Extra"});
    EXPECT_EQ(browser.types.matching, (Names{"Bass", "Lead", "Pad"}));
    EXPECT_EQ(browser.instruments.matching, (Names{"Basalt", "Cirrus"}));
    EXPECT_EQ(browser.characteristics.matching, (Names{"Acid", "Dark", "Soft"}));

    // A list naming no table of the schema adds nothing and runs nothing of its own.
    StandInList odd{"odd", IPresetFilterList::Kind::Plain, "Packs; DROP TABLE Types", "pi.pack"};
    odd.selected = {"Core"};
    // The table name goes into the query as text and cannot be bound as a value, so a name the
    // schema does not have must give no clause at all. The count of 3 stands for Bass, Lead and
    // Pad, still in their table.
    EXPECT_TRUE(BuildSelectionClause(browser.controller.GetPresetDatabase().GetDatabase(), odd, " OR ").empty());
    EXPECT_EQ(Direct(browser.controller.GetPresetDatabase().GetDatabasePath()).Texts("SELECT COUNT(*) FROM Types"),
              "3");
}

// BuildOrderBy is static and needs no database. It turns two column numbers and their directions
// into the ORDER BY part of a query.
TEST(PresetDbBrowserQueries, SortTexts)
{
    struct Case
    {
        int primary;
        bool primaryDescending;
        int secondary;
        bool secondaryDescending;
        const char* text;
    };
    // Without a known first column the whole text is empty, even if the second is valid: 0 and 7
    // both give nothing. A second column of 0 leaves one key. Names are compared in lower case,
    // while the favourite flag is compared as it is. Each text has a blank at both ends, so it can
    // be joined to a query directly.
    const Case cases[] = {
        {1, false, 0, false, " ORDER BY LOWER(pi.name) ASC "},
        {1, true, 2, false, " ORDER BY LOWER(pi.name) DESC , LOWER(t.name) ASC "},
        {0, false, 2, false, ""},
        {7, true, 1, false, ""},
        {4, false, 6, true, " ORDER BY pi.favorite ASC , LOWER(p.name) DESC "},
        {3, true, 5, false, " ORDER BY LOWER(sd.name) DESC , LOWER(i.name) ASC "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            PresetBrowserController::BuildOrderBy(c.primary, c.primaryDescending, c.secondary, c.secondaryDescending),
            c.text);
}

TEST(PresetDbBrowserQueries, UpdatingFillsEveryListInOrderAndRunsTheQueryAgain)
{
    Browser browser;
    StandInBrowser view;
    browser.controller.SetBrowser(&view);
    // This search is remembered by the controller. UpdateFilters takes no arguments and has to use
    // it when it runs the query again.
    browser.controller.filterPresetList("a", false, 1, false, 0, false);
    browser.controller.AddOrRenamePlaylist("Live", 0, false);
    browser.controller.AddOrRenamePlaylist("Studio", 4, false);
    // Emptied so that the events compared below come from UpdateFilters alone and not from the
    // playlist changes above.
    browser.events.clear();
    browser.controller.UpdateFilters();
    EXPECT_EQ(browser.events,
              (Names{"factory resize", "factory items", "user resize", "user items", "types resize", "types items",
                     "characteristics resize", "characteristics items", "playlists resize", "playlists items",
                     "instruments resize", "instruments items"}));
    // Core is in both pack lists because it exists as a factory and as a user pack; each list sees
    // its own kind.
    EXPECT_EQ(browser.factory.items, (Names{"Core", "Extra"}));
    EXPECT_EQ(browser.user.items, (Names{"Core", "Mine"}));
    EXPECT_EQ(browser.types.items, (Names{"Bass", "Lead", "Pad"}));
    EXPECT_EQ(browser.characteristics.items, (Names{"Acid", "Dark", "Soft"}));
    EXPECT_EQ(browser.playlists.items, (Names{"Live", "Studio"}));
    EXPECT_EQ(browser.instruments.items, (Names{"Basalt", "Cirrus"}));
    // The stored search ran again.
    EXPECT_EQ(browser.Results(), (Names{"Alpha", "Beta", "Delta", "Gamma"}));

    // In playlist mode the playlist's slots are the results, empty ones included.
    browser.controller.SetPlaylistSlot("/nowhere/Delta", 4, 2);
    browser.controller.ShowPlaylist(4);
    // The one refresh comes from ShowPlaylist. The query and the list update before it ran with
    // the view already attached and did not refresh it.
    EXPECT_EQ(view.refreshes, std::vector<bool>{false});
    browser.controller.SetPlaylistMode(true);
    browser.controller.filterPresetList("", false, 1, false, 0, false);
    browser.controller.ShowPlaylist(4);
    browser.controller.UpdateFilters();
    const Names slots = browser.Results();
    // All 128 slots come back, so an index is a slot number: Delta was put into slot 2 and slot 0
    // is an empty name.
    ASSERT_EQ(slots.size(), 128u);
    EXPECT_EQ(slots[2], "Delta");
    EXPECT_EQ(slots[0], "");
    EXPECT_EQ(browser.playlists.selectedPlaylist, 4);
    EXPECT_EQ(browser.controller.GetFilterState().playlistNumber, 4);
    // Switching the mode refreshes from a fresh query; showing a playlist refreshes without.
    EXPECT_EQ(view.refreshes, (std::vector<bool>{false, true, false, false}));

    // Without a mandatory list nothing is filled.
    browser.events.clear();
    // The playlists list is null here. The update then does nothing for the other five either,
    // rather than filling those it has.
    browser.controller.SetFilterLists(&browser.factory, &browser.user, &browser.types, &browser.characteristics,
                                      nullptr, &browser.instruments);
    browser.controller.UpdateFilters();
    EXPECT_TRUE(browser.events.empty());
    // The instruments list is the one that may be missing.
    browser.Attach(false);
    browser.controller.UpdateFilters();
    // Five lists with two events each, and the order ends with playlists since instruments would
    // have come last.
    EXPECT_EQ(browser.events.size(), 10u);
    EXPECT_EQ(browser.events.back(), "playlists items");

    browser.factory.selected = {"Core"};
    browser.characteristics.selected = {"Dark"};
    browser.controller.SetFilterLists(&browser.factory, &browser.user, &browser.types, &browser.characteristics,
                                      &browser.playlists, &browser.instruments);
    // The selections are cleared before the query runs; with Core and Dark still applied it would
    // have found Beta alone. The result is five presets and not 128 slots, so the call also leaves
    // the playlist view that was switched on above.
    browser.controller.ClearFiltersAndFilter("", false, 1, false, 0, false);
    EXPECT_TRUE(browser.factory.selected.empty());
    EXPECT_TRUE(browser.characteristics.selected.empty());
    EXPECT_EQ(browser.Results().size(), 5u);
}
