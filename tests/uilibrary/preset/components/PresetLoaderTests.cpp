/*
 * Checks the preset loader and its popup menu against a small in-memory catalogue, with scripted
 * answers in place of a person at the menu. A press on the loader emits a signal, asks the
 * catalogue for packs, types and presets, and builds nested menus in which each preset listed
 * takes the next id. The chosen id leads back through that list to a preset, which the loader then
 * shows and announces. The preset manager is a singleton, so the fixture installs the catalogue
 * there before each test and clears it afterwards. The last test opens real JUCE menus.
 */
#include "platform/ScriptedModal.h"
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "tests/uilibrary/preset/FakePresetBrowser.h"
#include "uilibrary/actions/GroupVoiceManager.h"
#include "uilibrary/preset/components/PresetLoaderComponent.h"
#include "uilibrary/preset/components/PresetPopupMenu.h"
#include "uilibrary/widgets/Combobox.h"

#include <algorithm>
#include <stdexcept>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::BasicPresetManager;
using Velmora::JuceVelmoraLib::PresetDataId;
using Velmora::JuceVelmoraLib::PresetLoaderComponent;
using Velmora::JuceVelmoraLib::PresetPopupMenu;
namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;

// Fills the fields that identify a preset. The instrument is fixed at 3, which is why most queries
// are expected with instrument 3.
PresetDataId Preset(const std::string& name, const std::string& pack, const std::string& type, bool factory)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.type = type;
    id.factory = factory;
    id.instrument = 3;
    return id;
}

// A database front over a fixed catalogue that writes down its queries. Factory presets are in
// scope 0, user presets in scope 1; an empty pack or type matches any.
struct CatalogueFront : FakePresetBrowser
{
    std::vector<std::string> ListPacks(int selector, int mode, int instrument) override
    {
        Query("packs", mode, instrument);
        // Starts the factory packs with a pack that no preset belongs to, so the menu has to cope
        // with a pack that has no types. The other packs follow once each, in the order of the
        // catalogue.
        std::vector<std::string> packs = selector == 0 ? extraFactoryPacks : std::vector<std::string>();
        for (const auto& preset : catalogue)
            if (Matches(preset, "", selector, "") && std::find(packs.begin(), packs.end(), preset.pack) == packs.end())
                packs.push_back(preset.pack);
        return packs;
    }
    std::vector<PresetDataId> ListPresetsByName(int mode, int instrument) override
    {
        // Each query method notes its mode and instrument but does not filter by them; the notes
        // are there for the test that checks what reaches the database.
        Query("byname", mode, instrument);
        std::vector<PresetDataId> all = catalogue;
        // An empty name sorts first, so the nameless preset comes to the front of the list of all
        // presets and takes id 1. The stable sort keeps equal names in catalogue order.
        std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return all;
    }
    std::vector<PresetDataId> ListPresetsByTypeAndPack(int mode, const std::string& pack, int scope,
                                                       const std::string& type, int instrument) override
    {
        Query("presets", mode, instrument);
        // Keeps the catalogue order, unlike the list by name: within the type "Pad" the nameless
        // preset therefore comes after "Pad U".
        std::vector<PresetDataId> found;
        for (const auto& preset : catalogue)
            if (Matches(preset, pack, scope, type))
                found.push_back(preset);
        return found;
    }
    std::vector<std::string> GetTypeNames(int mode, const std::string& pack, int scope, int instrument) override
    {
        Query("types", mode, instrument);
        std::vector<std::string> types;
        for (const auto& preset : catalogue)
            if (Matches(preset, pack, scope, "") && std::find(types.begin(), types.end(), preset.type) == types.end())
                types.push_back(preset.type);
        return types;
    }
    // Supplies the FILTER part of the menu. It is not written to the queries, as it receives
    // neither a mode nor an instrument.
    std::vector<PresetDataId> GetResultPresetIds() override { return results; }

    // Scope 2 accepts factory and user presets alike; for 0 and 1 the preset's factory flag must
    // agree.
    static bool Matches(const PresetDataId& preset, const std::string& pack, int scope, const std::string& type)
    {
        return (pack.empty() || preset.pack == pack) && (type.empty() || preset.type == type) &&
               (scope == 2 || preset.factory == (scope == 0));
    }
    void Query(const std::string& what, int mode, int instrument)
    {
        queries.push_back(what + " mode " + std::to_string(mode) + " instrument " + std::to_string(instrument));
    }

    // Two factory presets and two user presets, one of them without a name. The ids and list
    // positions expected in the tests follow from this order, so a change here means counting them
    // again.
    std::vector<PresetDataId> catalogue{Preset("Bass A", "Core", "Bass", true), Preset("Lead A", "Core", "Lead", true),
                                        Preset("Pad U", "Mine", "Pad", false), Preset("", "Mine", "Pad", false)};
    std::vector<std::string> extraFactoryPacks{"Ghost"};
    std::vector<PresetDataId> results;
    std::vector<std::string> queries;
};

// A menu as lines: "#" a header, "-" a separator, "text=id" an item, "text>" a sub-menu whose items
// follow indented; "*" marks a tick.
void Lines(const juce::PopupMenu& menu, const std::string& indent, std::vector<std::string>& lines)
{
    // Writes one level and calls itself for a sub-menu straight after the line that names it, so
    // the lines keep the order in which the menu reads.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        const std::string tick = item.isTicked ? "*" : "";
        if (item.isSeparator)
            lines.push_back(indent + "-");
        else if (item.isSectionHeader)
            lines.push_back(indent + "#" + item.text.toStdString());
        else if (item.subMenu != nullptr)
        {
            lines.push_back(indent + item.text.toStdString() + ">" + tick);
            Lines(*item.subMenu, indent + "  ", lines);
        }
        else
            lines.push_back(indent + item.text.toStdString() + "=" + std::to_string(item.itemID) + tick);
    }
}

// Starts the recursion without an indent and returns the whole menu as one list that can be
// compared in a single step.
std::vector<std::string> Lines(const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    Lines(menu, "", lines);
    return lines;
}

// Answers every menu with a fixed item id, after recording it as the scripted seam does.
struct FixedAnswerModal : platform::ScriptedModal
{
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // The base class gets a dismissal as its answer first, so that its ShowMenu can record the
        // menu. What it returns is dropped in favour of the fixed id, which may be one that the
        // menu does not contain.
        DismissMenu();
        ScriptedModal::ShowMenu(menu, options);
        return answer;
    }
    // Zero is what JUCE returns for a dismissed menu, so the default makes no choice.
    int answer = 0;
};

// Builds a loader in a view, records its signals, and replaces the modal menus with scripted ones.
class PresetLoaderTest : public ViewHarness
{
protected:
    void SetUp() override
    {
        ViewHarness::SetUp();
        auto made = std::make_unique<CatalogueFront>();
        // Keeps a plain pointer before the ownership moves to the manager. It is valid until the
        // manager's front is reset.
        front = made.get();
        Manager().SetPresetBrowserController(std::move(made));
        Manager().SetCurrentPresetId(Preset("Lead A", "Core", "Lead", true));
        // Drops what the set-up itself has logged, so that the counts in the tests begin at zero.
        log.Clear();
    }
    void TearDown() override
    {
        // The view goes first, while the manager that its loader uses still has a front. The steps
        // after it restore the manager, which outlives the fixture and would carry its preset and
        // modified flag into the next test.
        ViewHarness::TearDown();
        Manager().ResetPresetBrowserController();
        Manager().SetCurrentPresetId(PresetDataId());
        Manager().SetModified(false);
    }

    static BasicPresetManager& Manager() { return *BasicPresetManager::GetInstance(); }

    // Builds the view with one loader titled "L" and listens to both of its signals. Each emission
    // becomes one string, the signal's name and then its text, so a test can compare content and
    // order together.
    PresetLoaderComponent* BuildLoader(const std::string& attributes = "")
    {
        EXPECT_TRUE(Build("<presetloader title=\"L\" x=\"10\" y=\"10\" w=\"100\" h=\"20\" " + attributes + "/>", ""));
        auto* loader = dynamic_cast<PresetLoaderComponent*>(Find("L"));
        if (loader != nullptr)
            for (const char* name : {"PresetLoader_OpenPopup", "ComponentChanged"})
            {
                ui::SignalSlotEntry entry;
                EXPECT_TRUE(loader->GetSignal(name, entry)) << name;
                EXPECT_EQ(entry.type, 4);
                // The template argument must be the type that the signal was declared with. The
                // lambda holds this fixture, so the loader must not emit after the fixture is
                // gone.
                ui::SignalOf<const std::string&>(entry)->connect(
                    [this, name](const std::string& text) { emitted.push_back(std::string(name) + " " + text); });
            }
        return loader;
    }

    static void Press(PresetLoaderComponent& loader)
    {
        // The press alone is enough because the loader acts on mouse down. The menu is answered
        // inside this call, so the results can be checked as soon as it returns.
        loader.mouseDown(MouseOn(loader, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    }

    CapturedLogLines log{"gui debug\ndescription debug\ninternal assert\n"};
    platform::ScriptedModal modal;
    // Declared after the modal that it installs. Members are destroyed in reverse order, so the
    // scripted modal is uninstalled before it goes away.
    platform::ScopedModal scopedModal{modal};
    CatalogueFront* front = nullptr;
    // Not cleared by SetUp, so a test that runs the fixture several times collects the emissions
    // of all its rounds.
    std::vector<std::string> emitted;
};

// Compares the complete menu tree. The ids run on across the sub-menus: 1 to 4 for all presets by
// name, 5 to 8 for them by type, 9 to 12 for "Core" and 13 to 16 for "Mine".
TEST_F(PresetLoaderTest, ThePackMenuListsPacksTypesAndPresetsWithTicks)
{
    PresetLoaderComponent* loader = BuildLoader();
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->IsClickOnMouseDown());
    // With false as the second argument the preset is shown without a signal, which the empty list
    // below confirms.
    loader->SetPreset(Preset("Lead A", "Core", "Lead", true), false);
    EXPECT_EQ(loader->GetText(), "Lead A");
    EXPECT_TRUE(emitted.empty());

    // The answer must be set before the press, because the menu asks for it while the press is
    // still being handled.
    modal.DismissMenu();
    Press(*loader);
    ASSERT_EQ(modal.Records().size(), 1u);
    // The nameless preset takes ids 1, 8, 14 and 16 without an item; "Ghost" has no type menu.
    EXPECT_EQ(Lines(modal.Records()[0].menu),
              (std::vector<std::string>{"ALL PACKS>",     "  ALL TYPES>",   "    Bass A=2",
                                        "    Lead A=3*",  "    Pad U=4",    "  Bass>",
                                        "    Bass A=5",   "  Lead>*",       "    Lead A=6*",
                                        "  Pad>",         "    Pad U=7",    "-",
                                        "Core>*",         "  ALL TYPES>",   "    Bass A=9",
                                        "    Lead A=10*", "  Bass>",        "    Bass A=11",
                                        "  Lead>*",       "    Lead A=12*", "-",
                                        "Mine>",          "  ALL TYPES>",   "    Pad U=13",
                                        "  Pad>",         "    Pad U=15"}));
    // The list also holds the presets without a menu item. This keeps the rule that an id is the
    // position in the list plus one.
    EXPECT_EQ(loader->GetMenu().GetList().size(), 16u);
    // Dismissed: the shown preset stays and nothing is emitted but the opening.
    EXPECT_EQ(loader->GetText(), "Lead A");
    EXPECT_EQ(emitted, (std::vector<std::string>{"PresetLoader_OpenPopup L"}));
    // A free menu: no owner was given.
    EXPECT_EQ(modal.Records()[0].options.getTargetComponent(), nullptr);
}

// Follows a choice through to the loader. Id 13 is the first entry of "Mine", at position 12 in
// the list, which is "Pad U".
TEST_F(PresetLoaderTest, AChosenItemBecomesTheShownPresetAndIsAnnounced)
{
    PresetLoaderComponent* loader = BuildLoader();
    ASSERT_NE(loader, nullptr);
    modal.ChooseMenuItem(13);
    Press(*loader);
    EXPECT_EQ(loader->GetText(), "Pad U");
    EXPECT_EQ(loader->GetMenu().GetSelectedPresetId(), Preset("Pad U", "Mine", "Pad", false));
    // The opening is announced before the choice. Both signals carry the loader's title, not the
    // name of the preset.
    EXPECT_EQ(emitted, (std::vector<std::string>{"PresetLoader_OpenPopup L", "ComponentChanged L"}));
    EXPECT_EQ(log.Count("presetselected on popupmenu : Name [ Pad U ] - Pack [ Mine ]"), 1);

    Manager().SetModified(true);
    loader->RefreshText();
    // The star stands for the manager's modified flag. It is added to the shown text and is not
    // part of the preset's name.
    EXPECT_EQ(loader->GetText(), "Pad U*");
    loader->Clear();
    EXPECT_EQ(loader->GetText(), "");
    EXPECT_EQ(loader->GetMenu().GetSelectedPresetId(), PresetDataId());
}

// Uses the menu without a loader and checks the start of the type menu, the display options and
// the two ways to get less of a menu.
TEST_F(PresetLoaderTest, TheTypeMenuOffersTheFilterResultsFirst)
{
    front->results = {Preset("Pad U", "Mine", "Pad", false), Preset("", "Mine", "Pad", false),
                      Preset("Bass A", "Core", "Bass", true)};
    PresetPopupMenu menu(&Manager(), 2);
    menu.SetOwner(root.get());
    menu.SetMinimumWidth(120);
    menu.SetItemHeight(18);
    modal.ChooseMenuItem(3);
    // The three results take ids 1 to 3. The nameless one uses up id 2 without an item, so answer
    // 3 must give "Bass A" and not the second visible line.
    EXPECT_EQ(menu.ShowMenu(1, true), 3);
    EXPECT_EQ(menu.GetSelectedPresetId(), Preset("Bass A", "Core", "Bass", true));
    ASSERT_EQ(modal.Records().size(), 1u);
    const auto& record = modal.Records()[0];
    const std::vector<std::string> lines = Lines(record.menu);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"FILTER>", "  Pad U=1", "  Bass A=3", "ALL TYPES>"}));
    EXPECT_EQ(record.options.getTargetComponent(), root.get());
    EXPECT_EQ(record.options.getMinimumWidth(), 120);
    // Unlike the width, the item height and the owner, the number of columns is not set by this
    // test; 5 is the menu's own value.
    EXPECT_EQ(record.options.getMaximumNumColumns(), 5);
    EXPECT_EQ(record.options.getStandardItemHeight(), 18);

    // Without the filter option the menu starts with "ALL TYPES"; other kinds are empty.
    menu.SetShowFilterMenu(false);
    EXPECT_EQ(menu.ShowMenu(1, false), -1);
    // Read from the menu object rather than from the modal's records, so the check does not depend
    // on the menu having been shown.
    EXPECT_EQ(Lines(menu.GetLastMenu()).front(), "ALL TYPES>");
    EXPECT_EQ(menu.ShowMenu(5, false), -1);
    EXPECT_EQ(menu.GetLastMenu().getNumItems(), 0);
    // An unknown kind also empties the list, so ids from the menu built before it can no longer be
    // resolved.
    EXPECT_TRUE(menu.GetList().empty());
}

TEST_F(PresetLoaderTest, AResultPastTheListIsLoggedAndDismissed)
{
    FixedAnswerModal fixed;
    // Takes the place of the fixture's modal until the end of the test. It is declared after the
    // modal that it installs, so it is undone first.
    platform::ScopedModal useFixed(fixed);
    PresetLoaderComponent* loader = BuildLoader();
    ASSERT_NE(loader, nullptr);
    loader->SetPreset(Preset("Lead A", "Core", "Lead", true), false);
    // The list has 16 entries, so 17 is the first id beyond it. The loader must treat it like a
    // dismissal: the text stays and no change is announced.
    fixed.answer = 17;
    Press(*loader);
    EXPECT_EQ(log.Count("could not find the preset from index 17"), 1);
    EXPECT_EQ(loader->GetText(), "Lead A");
    EXPECT_EQ(emitted, (std::vector<std::string>{"PresetLoader_OpenPopup L"}));
    // Id 15 is valid and stands for position 14, the first preset of type "Pad" in "Mine". It
    // shows that the bad answer has not damaged the menu.
    fixed.answer = 15;
    EXPECT_EQ(loader->GetMenu().ShowMenu(0, true), 15);
    EXPECT_EQ(loader->GetMenu().GetSelectedPresetId().name, "Pad U");
}

// Runs each value of the mode attribute and checks that mode and instrument arrive in all queries
// of one press.
TEST_F(PresetLoaderTest, TheModeAttributeAndTheInstrumentReachEveryQuery)
{
    const struct
    {
        std::string attributes;
        int instrument;
        // The attribute is case-sensitive: "single" gives 0 and "multi" gives 1, while "Single"
        // ends at 2, the same as "all" or no attribute.
        int mode;
        // The instrument expected in the queries. It equals that of the current preset, except
        // that 0 is turned into 20.
        int filter;
    } cases[] = {{"", 3, 2, 3},
                 {"mode=\"single\"", 0, 0, 20},
                 {"mode=\"multi\"", 3, 1, 3},
                 {"mode=\"all\"", 3, 2, 3},
                 {"mode=\"Single\"", 3, 2, 3}};
    for (const auto& c : cases)
    {
        // Each round gets a fresh front, so the queries checked below come from this round's press
        // alone.
        SetUp();
        PresetDataId current = Preset("Lead A", "Core", "Lead", true);
        current.instrument = c.instrument;
        Manager().SetCurrentPresetId(current);
        PresetLoaderComponent* loader = BuildLoader(c.attributes);
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->GetMenu().GetMode(), c.mode) << c.attributes;
        modal.DismissMenu();
        Press(*loader);
        EXPECT_EQ(loader->GetMenu().GetInstrumentFilter(), c.filter);
        const std::string suffix = " mode " + std::to_string(c.mode) + " instrument " + std::to_string(c.filter);
        // Without this check the loop would pass when no query was made at all.
        ASSERT_FALSE(front->queries.empty());
        // Compares the part of the query from " mode " on, since the kind of query differs and the
        // rest must be the same.
        for (const std::string& query : front->queries)
            EXPECT_EQ(query.substr(query.find(" mode ")), suffix) << c.attributes;
        TearDown();
    }
}

// Steps through the list without showing a menu. A step returns the new position, counted from 0,
// or the size of the list when it cannot move.
TEST_F(PresetLoaderTest, NextAndPreviousStepThroughTheList)
{
    PresetPopupMenu menu(&Manager(), 2);
    // Not in the list (the default identity): the list is built and nothing moves.
    EXPECT_EQ(menu.Next(), 16);
    EXPECT_EQ(menu.GetList().size(), 16u);
    EXPECT_EQ(menu.GetSelectedPresetId(), PresetDataId());
    EXPECT_EQ(menu.Previous(), 16);

    const auto& list = menu.GetList();
    menu.SetSelectedPresetId(list[1]); // "Bass A", first seen at position 1
    EXPECT_EQ(menu.Next(), 2);
    EXPECT_EQ(menu.GetSelectedPresetId().name, "Lead A");
    EXPECT_EQ(menu.Previous(), 1);
    EXPECT_EQ(menu.GetSelectedPresetId().name, "Bass A");
    // Position 0 is the nameless preset. It has no item in the menu, yet stepping still reaches
    // it.
    EXPECT_EQ(menu.Previous(), 0);
    EXPECT_EQ(menu.GetSelectedPresetId().name, "");
    // At the front, stepping back changes nothing.
    EXPECT_EQ(menu.Previous(), 16);
    EXPECT_EQ(menu.GetSelectedPresetId().name, "");

    // "Pad U" is first found at position 3.
    menu.SetSelectedPresetId(Preset("Pad U", "Mine", "Pad", false));
    // "Pad U" also stands at positions 6, 12 and 14. The search stops at the first match, 3, so
    // the next preset is "Bass A" at 4, where the "Bass" sub-menu begins.
    EXPECT_EQ(menu.Next(), 4);
    EXPECT_EQ(menu.GetSelectedPresetId().name, "Bass A");

    // A change of the manager discards the list; the next step rebuilds it from the front.
    front->catalogue = {Preset("Solo", "Mine", "Pad", false)};
    menu.PresetManagerChanged();
    EXPECT_TRUE(menu.GetList().empty());
    menu.SetSelectedPresetId(Preset("Solo", "Mine", "Pad", false));
    // The single preset is listed four times: under all types and under "Pad", both for all packs
    // and for "Mine". It is first found at position 0, so there is no step back and the size 4 is
    // returned.
    EXPECT_EQ(menu.Previous(), 4);
    EXPECT_EQ(menu.GetList().size(), 4u);
    EXPECT_EQ(menu.Next(), 1);
    EXPECT_TRUE(modal.Records().empty());
}

// A disabled loader must stop before the first signal. The empty query list shows that the menu
// was not even prepared.
TEST_F(PresetLoaderTest, ADisabledLoaderNeitherEmitsNorOpens)
{
    PresetLoaderComponent* loader = BuildLoader();
    ASSERT_NE(loader, nullptr);
    loader->setEnabled(false);
    EXPECT_EQ(loader->GetForegroundColour(), loader->GetDisableColour());
    Press(*loader);
    EXPECT_TRUE(emitted.empty());
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_TRUE(front->queries.empty());
    loader->setEnabled(true);
    // Once enabled again, the foreground is fully transparent, so nothing is laid over the loader.
    EXPECT_EQ(loader->GetForegroundColour().getAlpha(), 0);
}

// Without a front the menu throws, and the loader's click handler has to turn that into a log
// line. The opening is still announced, since that signal goes out before the menu is built.
TEST_F(PresetLoaderTest, WithoutADatabaseFrontAClickShowsNothingAndTheProgramGoesOn)
{
    PresetLoaderComponent* loader = BuildLoader();
    ASSERT_NE(loader, nullptr);
    Manager().ResetPresetBrowserController();
    // The reset has ended the front's life, so the fixture's pointer is cleared along with it.
    front = nullptr;
    Press(*loader);
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_EQ(log.Count("The preset Browser Controller hasn't been created yet"), 1);
    EXPECT_EQ(emitted, (std::vector<std::string>{"PresetLoader_OpenPopup L"}));
    // Called directly, the menu's operations still throw.
    PresetPopupMenu menu(&Manager(), 2);
    // The three operations are called on the menu itself, with no loader in between to catch the
    // exception.
    EXPECT_THROW(menu.ShowMenu(0, true), std::runtime_error);
    EXPECT_THROW(menu.Next(), std::runtime_error);
    EXPECT_THROW(menu.Previous(), std::runtime_error);
}

// The real JUCE menus, each dismissed from a timer once it is up.
TEST_F(PresetLoaderTest, TheRealMenusOpenAndAreDismissed)
{
    struct Dismisser : juce::Timer
    {
        // A dismissed menu leaves its modal state at once but stays among JUCE's active menus until
        // its loop has ended, and a busy machine may call the timer again before that (JUCE posts
        // its timer message a second time when the first has waited 300 ms): only a menu still
        // modal is one not yet dismissed.
        void timerCallback() override
        {
            // The order of the two tests matters: the menus are dismissed only if one is still
            // modal, so a late timer call does not count the same menu twice.
            if (juce::Component::getCurrentlyModalComponent() != nullptr && juce::PopupMenu::dismissAllActiveMenus())
                ++dismissed;
        }
        int dismissed = 0;
    } dismisser;

    // V1 belongs to the combobox whose click opens the group menu, and Edited to the voice
    // manager. Both must be loaded before the view that names them is built.
    LoadParameters(R"(<param name="Edited" paramid="1"><item from="0" to="3" text="E"/></param>
        <param name="V1" paramid="11"><item from="0" to="3" text="G"/></param>)");
    ASSERT_TRUE(Build(R"(<presetloader title="L" x="10" y="10" w="100" h="20"/>
        <combobox title="C1" param="V1" x="10" y="40" w="60" h="20"/>
        <button title="B1" x="80" y="40" w="20" h="20"/>)",
                      R"(<groupvoicemanager title="GV" nb-voices="4" param="Edited">
            <children group_component="C1" edit_component="B1"/></groupvoicemanager>)"));
    auto* loader = dynamic_cast<PresetLoaderComponent*>(Find("L"));
    auto* manager = FindAction<Velmora::JuceVelmoraLib::GroupVoiceManager>("GV");
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(manager, nullptr);
    // Real menus need a window on the screen, so the root becomes one for the length of this test.
    root->addToDesktop(0);
    root->setVisible(true);

    // With no replacement installed, the menus are JUCE's own. The fixture's modal is remembered
    // here and put back at the end, before the fixture uninstalls it.
    platform::IModal* previous = platform::SetModal(nullptr);
    // Started before the first click, because that call does not return until its menu has closed.
    // The timer fires inside the menu's own message loop.
    dismisser.startTimer(50);
    manager->onSmartComponentClicked(Find("C1"), MouseOn(*Find("C1"), juce::ModifierKeys()));
    EXPECT_EQ(dismisser.dismissed, 1);
    // The dismissed menu is reported as group -1 for voice 0.
    EXPECT_EQ(log.Count("Assign Voice 0 to group -1"), 1);
    Press(*loader);
    EXPECT_EQ(dismisser.dismissed, 2);
    // No preset was set on this loader, so after a dismissal its text is still empty.
    EXPECT_EQ(loader->GetText(), "");
    // The timer stops before the scripted modal returns and before the root leaves the desktop, so
    // it cannot fire during the clean-up.
    dismisser.stopTimer();
    platform::SetModal(previous);
    root->removeFromDesktop();
}
} // namespace
} // namespace nrv::test
