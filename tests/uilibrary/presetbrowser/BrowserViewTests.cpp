/*
 * Builds whole preset browser views, with and without the toolbar above them, from XML text and
 * checks what they show, store, log and signal. BrowserViewTest uses the shared BasicPresetManager
 * instance and mostly database entries without files; ToolbarTest has its own CountingManager and
 * writes real preset files. In both, the manager first receives a controller with a new database,
 * then a builder turns the XML into components, which the tests find by title and drive through
 * slots, drags or key presses. Answers to dialogs and menus are queued before the call that opens
 * them. A view must go before its controller.
 */
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/Wait.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetbrowser/BrowserToolbarPreset.h"
#include "uilibrary/presetbrowser/DropPresetComponent.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <iterator>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::platform::ScriptedModal;
using testing::ElementsAre;
using Names = std::vector<std::string>;
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

// Builder for the browser views. It takes the two shared manager instances, so whatever controller
// BasicPresetManager::GetInstance() holds when the view is built is the one the browser meets. The
// last argument, 0, is the slot that ToolbarViewBuilder lets its caller choose.
class ViewBuilder : public DeclarativeUI::UIBuilder
{
public:
    explicit ViewBuilder(DeclarativeUI::SmartComponent* root)
        : UIBuilder(BasicPresetManager::GetInstance(), BasicMidiAssignmentManager::GetInstance(), root, 0)
    {
    }
    IParameterController* CreateParameterController(int, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        // Null for whatever is asked: the builds that succeed below show that these descriptions
        // do not need a parameter controller.
        return nullptr;
    }
};

// Title and attributes go into the XML text as they are, without escaping, so they must already be
// valid inside an element. The size is fixed at 150 by 30, and only y moves the list down the
// panel.
std::string List(const std::string& element, const std::string& title, int y, const std::string& attributes)
{
    return "<" + element + " title=\"" + title + "\" x=\"0\" y=\"" + std::to_string(y) +
           "\" w=\"150\" h=\"30\" item-h=\"BROWSER_LINE_HEIGHT\" text-color=\"FFE0E0E0\" item-bg-color=\"FF101010\" "
           "item-active-color=\"FF00A0FF\" item-hover-color=\"FF505050\" " +
           attributes + "/>";
}

// Our whole browser: the filter panel on the left, the results on the right, the delete dialog.
std::map<std::string, std::string> BrowserParts()
{
    // The map is walked in key order, not in the order written here: capitals sort before small
    // letters, so "PRL Body" comes before "Playlists Filter", and "clear_filter_button", "dialog"
    // and "searchbar" come last. The keys are what Browser() compares with its `without`. They
    // match the component titles except for "dialog", so a part is removed by its key.
    return {
        {"User Packs Filter", List("smartfilledcomponent", "User Packs Filter", 0,
                                   R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="0")")},
        {"Factory Packs Filter", List("smartfilledcomponent", "Factory Packs Filter", 30,
                                      R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="1")")},
        {"Types Filter",
         R"(<zoomablecomponent title="Filter Viewport" x="0" y="60" w="150" h="40" attached_comp="Types Filter">)" +
             List("smartfilledcomponent", "Types Filter", 0, R"(table="Types" column="pi.type")") +
             "</zoomablecomponent>"},
        {"Characteristics Filter", List("filtercharacteristicsholder", "Characteristics Filter", 100,
                                        R"(table="Characteristics" column="name")")},
        {"Playlists Filter", List("playlistcomponent", "Playlists Filter", 130,
                                  R"(table="Playlists" column="name" not-matching="show" elem-by-row="1")")},
        {"Instruments Filter",
         List("smartfilledcomponent", "Instruments Filter", 160,
              R"(table="Instruments" column="pi.instrument_key" hide="1")") +
             R"(<button title="Instruments Filter Label" x="0" y="160" w="40" h="10" hide="1"/>)"},
        {"clear_filter_button", R"(<button title="clear_filter_button" x="0" y="190" w="40" h="20"/>)"},
        {"PRL Body", R"(<zoomablecomponent title="Results" x="160" y="40" w="220" h="200" attached_comp="PRL Body">
             <presetbrowserresultlist title="PRL Body" x="0" y="0" w="220" h="200"/></zoomablecomponent>)"},
        {"PRL Header", R"(<presetbrowserresultlistheader title="PRL Header" x="160" y="0" w="220" h="40">
             <button title="PRL Header Sort Button 1" x="100" y="20" w="10" h="10"/>
             <button title="PRL Header Sort Button 2" x="120" y="20" w="10" h="10"/>
             <button title="PRL Header Sel Button" x="140" y="20" w="10" h="10"/></presetbrowserresultlistheader>)"},
        {"PRL Footer", R"(<presetbrowserresultlistfooter title="PRL Footer" x="160" y="240" w="220" h="20"/>)"},
        {"searchbar", R"(<smartsearchbar title="searchbar" x="0" y="215" w="150" h="20"/>)"},
        {"dialog", R"(<okcanceldialog title="missing playlist delete dialog" x="0" y="0" w="10" h="10" )"
                   R"(window-title="Delete"/>)"},
        {"PresetSavePopup", nrv::test::SavePopupDescription()},
    };
}

// Joins the parts into one browser element. `without` names the part to change and `replacement`
// the text put in its place. An empty replacement drops the part, and an empty `without` equals no
// key, so Browser("Browser") holds every part.
std::string Browser(const std::string& title, const std::string& without = "", const std::string& replacement = "")
{
    std::string children;
    for (const auto& [name, text] : BrowserParts())
        children += name == without ? replacement : text;
    return "<presetbrowser title=\"" + title + "\" x=\"0\" y=\"0\" w=\"400\" h=\"300\" highlight-color=\"FF112233\" " +
           "darker-color-coef=\"0.25\">" + children + "</presetbrowser>";
}

// Both connections go by title, so a view built with these default actions calls its browser
// "Browser". Without c1 a text typed into the search bar would not refresh the results through the
// view.
const char* const kConnections = R"(
    <connect title="c1" src="searchbar" signal="SearchChanged" slot="UpdateResult" dest="Browser"/>
    <connect title="c2" src="PRL Body" signal="StartDraggingPresetList" slot="StartDraggingPresetList"
             dest="Playlists Filter"/>)";

// Makes an identity that differs between tests in name, pack, origin and type alone. Instrument 3
// and the sound designer are the same for all, so a sort by anything they share leaves the presets
// tied. Tests that need a multi set the instrument and mode afterwards.
PresetDataId Preset(const std::string& name, const std::string& pack, bool factory, const std::string& type)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.factory = factory;
    id.type = type;
    id.instrument = 3;
    id.soundDesigner = "Ann";
    return id;
}

// Holds one view at a time over the shared manager. The controller belongs to the manager and is
// only borrowed here, while the root component and the builder belong to the fixture. Since the
// manager is shared by all tests of the process, its controller has to be taken out again at the
// end.
class BrowserViewTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Done before any view is built, because the browser's description holds an okcanceldialog
        // element that the builder has to know.
        RegisterDialogElements();
        MakeController({"Kestrel"});
    }
    void TearDown() override
    {
        // The components go first, since a browser reports its end to its controller, then the
        // builder, and only then the controller they used. The base class cleans up after all of
        // them.
        view.reset();
        views.reset();
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        BrowserTest::TearDown();
    }
    // Replaces the controller and the view together, so a test can start again with an empty
    // database and other host instrument keys. Everything found in the former view, and the former
    // `controller` pointer, is invalid after this call. Nothing is built yet: the new root stays
    // empty until Build().
    void MakeController(const Names& hostKeys)
    {
        view.reset();
        views.reset();
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The counter gives each controller its own folder and so its own database file. SetUp
        // makes number 1, and a first call from within a test makes number 2, so presets of an
        // earlier case cannot turn up in a later one.
        const juce::File folder = nrv::test::DataRoot().getChildFile("view-" + test + std::to_string(++made));
        folder.createDirectory();
        auto controllerMade = std::make_unique<PresetBrowserController>(
            folder.getChildFile("preset.db").getFullPathName().toStdString(), hostKeys, "Kestrel", false, false);
        // The plain pointer is taken before the move, because controllerMade is null afterwards.
        controller = controllerMade.get();
        BasicPresetManager::GetInstance()->SetPresetBrowserController(std::move(controllerMade));
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        view->setSize(400, 300);
        // The builder keeps working on the root it is given here, so the root has to be made
        // first.
        views = std::make_unique<ViewBuilder>(view.get());
    }
    // Four presets in two packs, given in name order: sorted by name they are rows 0 to 3. Alpha
    // and Gamma are user presets of type Bass in "Mine", Beta and Delta factory presets in "Core".
    // The "/nowhere" paths are entries in the database without a file, which is enough as long as
    // no test loads one.
    void AddPresets()
    {
        controller->AddOrUpdatePreset(Preset("Alpha", "Mine", false, "Bass"), "/nowhere/Alpha", 1, true);
        controller->AddOrUpdatePreset(Preset("Beta", "Core", true, "Lead"), "/nowhere/Beta", 1, true);
        controller->AddOrUpdatePreset(Preset("Delta", "Core", true, "Pad"), "/nowhere/Delta", 1, true);
        controller->AddOrUpdatePreset(Preset("Gamma", "Mine", false, "Bass"), "/nowhere/Gamma", 1, true);
    }
    // Writes the description to the same file each time, with the constants ahead of the
    // components, and returns what the builder says. A false result is an expected outcome in some
    // tests, so nothing is asserted here.
    bool Build(const std::string& components, const std::string& actions = kConnections)
    {
        const juce::File file = nrv::test::DataRoot().getChildFile("browser_whole.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       "<components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                                       "</components><actions>" + actions + "</actions></rootnode>");
        return views->BuildUI(file.getFullPathName().toStdString(), "");
    }
    template <typename Component> Component* Get(const std::string& title)
    {
        // Gives null both for an unknown title and for a component of another type, since a
        // dynamic_cast of null is null. Several tests use the result without a check, which relies
        // on a Build() that succeeded.
        return dynamic_cast<Component*>(views->FindComponent(title));
    }
    // Rows in the order shown. Needs a built view with a "PRL Body". A playlist's empty slot
    // counts as a row with an empty name.
    Names RowNames()
    {
        Names names;
        for (const auto& row : Get<PresetBrowserResultList>("PRL Body")->GetRows())
            names.push_back(row.name);
        return names;
    }
    std::string Footer() { return Get<PresetBrowserResultListFooter>("PRL Footer")->GetCountText(); }
    // A drop position over the entry, `fraction` of its height down.
    SourceDetails Over(PlaylistComponent& list, int entry, float fraction, juce::Component* source,
                       const char* description = PlaylistComponent::kPlaylistDragDescription)
    {
        const EditableButton& button = *list.GetEntry(entry);
        // Two pixels in from the left edge, and down by the height times the fraction, cut to
        // whole pixels: with a height of 30, a fraction of 0.1 lands 3 pixels down and 0.5 lands
        // 15 down. The entry must exist, since it is dereferenced.
        const juce::Point<int> at(button.getX() + 2,
                                  button.getY() + static_cast<int>(static_cast<float>(button.getHeight()) * fraction));
        return SourceDetails(description, source, at);
    }

    // Declared first, so it is created before the other members and destroyed after them.
    nrv::test::CaptureStdout quiet;
    // Owned by the manager; valid until the next MakeController() or TearDown().
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<DeclarativeUI::SmartComponent> view;
    std::unique_ptr<ViewBuilder> views;
    // Number of controllers made in this test, used to name their folders.
    int made = 0;
};

// Takes one mandatory part away, or spoils it, and expects the build to fail with the text for
// that part.
TEST_F(BrowserViewTest, MissingChildrenEndTheLoadingWithTheirText)
{
    // An empty replacement removes the part; a filled one leaves something unsuitable in its
    // place, such as a viewport with no list attached or a plain list under the characteristics
    // title.
    struct Case
    {
        std::string without;
        std::string replacement;
        std::string text;
    };
    // "Types Filter" stands here twice on purpose: once as a viewport without its list and once as
    // a list without its viewport, and the two give different texts.
    const std::vector<Case> cases = {
        {"User Packs Filter", "", "Failed to load mandatory banks filters"},
        {"Types Filter", R"(<zoomablecomponent title="Filter Viewport" x="0" y="60" w="150" h="40"/>)",
         "Failed to load mandatory types filters"},
        {"Characteristics Filter",
         List("smartfilledcomponent", "Characteristics Filter", 100, R"(table="Characteristics" column="name")"),
         "Failed to load mandatory characteristcs filter"},
        {"Playlists Filter", "", "Failed to load mandatory playlists filter"},
        {"clear_filter_button", "", "Failed to load mandatory component clear_filter_button to clear filters"},
        {"PRL Body", "", "Failed to load mandatory component PRL Body"},
        {"PRL Header", "", "Failed to load mandatory component PRL Header"},
        {"PRL Footer", "", "Failed to load mandatory component PRL Footer"},
        {"searchbar", "", "Failed to load mandatory component searchbar"},
        {"Types Filter", List("smartfilledcomponent", "Types Filter", 60, R"(table="Types" column="pi.type")"),
         "Failed to load mandatory component filter viewport"},
        {"dialog", "", "Missing mandatory delete dialog in PresetBrowser"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Each case gets its own controller and root, so neither components nor an attached
        // browser remain from the build that failed before.
        MakeController({"Kestrel"});
        // The capture starts after the controller is made, so the count of 1 covers this build
        // alone and also shows that the text is not logged twice.
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(Browser("Browser", c.without, c.replacement)));
        EXPECT_EQ(log.Count(c.text), 1);
    }
    // Without an instruments list only a host with an instrument key goes on.
    MakeController({});
    {
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(Browser("Browser", "Instruments Filter")));
        EXPECT_EQ(log.Count("Failed to find the instruments filter or a specific instrument id"), 1);
    }
    // The same description that has just failed with no host key passes with one.
    MakeController({"Vox Ensemble"});
    EXPECT_TRUE(Build(Browser("Browser", "Instruments Filter")));
}

// The darker colour's coefficient is the leading number as the C locale reads it, also while the
// process's locale is a user's whose decimal mark is a comma.
TEST_F(BrowserViewTest, TheDarkerCoefficientReadsTheSameWhateverTheLocale)
{
    // Only prepares the locale. It becomes the process's locale further down, after the presets
    // and the XML text are ready, and then stays so during the build and the checks.
    NRV_NEED_COMMA_LOCALE(comma);
    AddPresets();
    // Reading stops at the first character that does not fit. "0,4" therefore gives 0 and not 0.4,
    // " 0.75x" skips the blank and drops the x to give 0.75, and "abc" has no number at all and
    // gives 0.
    const struct
    {
        const char* text;
        float coefficient;
    } cases[] = {{"0.4", 0.4f}, {"0,4", 0.0f}, {".5", 0.5f}, {"1e-1", 0.1f}, {" 0.75x", 0.75f}, {"abc", 0.0f}};
    // The complete browser comes first and is the one that attaches to the controller. The others
    // after it carry nothing but a result list, which is enough for a browser that does not
    // attach.
    std::string browsers = Browser("Browser");
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        // The index becomes part of every title, so that each browser can be found again by its
        // case.
        const std::string n = std::to_string(k);
        browsers += R"(<presetbrowser title="Browser )" + n + R"(" x="0" y="0" w="400" h="300" darker-color-coef=")" +
                    cases[k].text + R"("><zoomablecomponent title="Results )" + n + R"(" x="0" y="0" w="220" h="200" )" +
                    R"(attached_comp="PRL Body )" + n + R"("><presetbrowserresultlist title="PRL Body )" + n +
                    R"(" x="0" y="0" w="220" h="200"/></zoomablecomponent></presetbrowser>)";
    }
    // Has to be in force before the build, since that is when the attribute is read, and lasts
    // until the end of the test.
    const nrv::test::ProcessLocale locale(comma);
    ASSERT_TRUE(Build(browsers));
    for (std::size_t k = 0; k < std::size(cases); ++k)
    {
        auto* browser = Get<PresetBrowser>("Browser " + std::to_string(k));
        ASSERT_NE(browser, nullptr);
        EXPECT_FLOAT_EQ(browser->GetDarkerColourCoef(), cases[k].coefficient) << cases[k].text;
    }
}

// Two browsers share one controller here. The one built first keeps it, even when the second is
// asked to refresh.
TEST_F(BrowserViewTest, OnlyTheFirstBrowserOnAControllerAttachesAndShowsResults)
{
    AddPresets();
    // The second browser would fail its loading if it looked for a panel: it has none.
    ASSERT_TRUE(Build(Browser("Browser") + R"(<presetbrowser title="Browser 2" x="0" y="0" w="400" h="300">
        <zoomablecomponent title="Results 2" x="0" y="0" w="220" h="200" attached_comp="PRL Body 2">
        <presetbrowserresultlist title="PRL Body 2" x="0" y="0" w="220" h="200"/></zoomablecomponent>
        </presetbrowser>)"));
    auto* first = Get<PresetBrowser>("Browser");
    auto* second = Get<PresetBrowser>("Browser 2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(controller->GetBrowser(), first);
    // The colour and the coefficient are the attributes that Browser() writes: "FF112233" and
    // "0.25".
    EXPECT_EQ(first->GetHighlightColour(), juce::Colour(0xFF112233));
    EXPECT_FLOAT_EQ(first->GetDarkerColourCoef(), 0.25f);
    EXPECT_FALSE(first->GetShouldSaveBounds());
    EXPECT_EQ(first->GetSecondarySortColumn(), 2) << "the basic manager stores no column";
    EXPECT_THAT(RowNames(), ElementsAre("Alpha", "Beta", "Delta", "Gamma"));
    EXPECT_EQ(Footer(), "0 of 4 Selected");
    // The second browser does have a result list in its description, but without attaching it does
    // not take it up.
    EXPECT_EQ(second->GetResultList(), nullptr);
    // A refresh is the call that could make the second browser claim the controller, so the owner
    // is checked again after it.
    second->RefreshResults(true);
    EXPECT_EQ(controller->GetBrowser(), first);
    // The controller forgets a browser that goes.
    view.reset();
    EXPECT_EQ(controller->GetBrowser(), nullptr);
}

// Walks through sort changes that build on one another: each step starts from the columns and
// directions the step before has left, so the steps cannot be reordered.
TEST_F(BrowserViewTest, SortingSwapsTheColumnsAndStoresOnlyTheSecondColumn)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* browser = Get<PresetBrowser>("Browser");
    ASSERT_NE(browser, nullptr);
    // An action and the state expected right after it: both columns, their directions and the
    // rows.
    struct Step
    {
        std::function<void()> action;
        int primary;
        bool primaryDescending;
        int secondary;
        bool secondaryDescending;
        Names rows;
    };
    // The second argument of OnSortChanged is true for ascending, the opposite of the "descending"
    // flags read back. The former primary column becomes the secondary one and keeps its
    // direction: after 2 descending, choosing 1 leaves 2 as a descending second column. Step one
    // lists the types Pad, Lead, Bass, Bass, and the tie between the two Bass presets is settled
    // by name, Alpha before Gamma.
    const std::vector<Step> steps = {
        {[&] { browser->OnSortChanged(2, false); }, 2, true, 1, false, {"Delta", "Beta", "Alpha", "Gamma"}},
        {[&] { browser->OnSortChanged(1, true); }, 1, false, 2, true, {"Alpha", "Beta", "Delta", "Gamma"}},
        {[&] { browser->OnSortChanged(6, true); }, 6, false, 1, false, {"Beta", "Delta", "Alpha", "Gamma"}},
        // Sorted by the second column first: another second column changes the primary one.
        {[&] { browser->OnColumnTypeChanged(3); }, 3, false, 1, false, {"Alpha", "Beta", "Delta", "Gamma"}},
    };
    for (const Step& step : steps)
    {
        step.action();
        EXPECT_EQ(browser->GetPrimarySortColumn(), step.primary);
        EXPECT_EQ(browser->IsPrimaryDescending(), step.primaryDescending);
        EXPECT_EQ(browser->GetSecondarySortColumn(), step.secondary);
        EXPECT_EQ(browser->IsSecondaryDescending(), step.secondaryDescending);
        EXPECT_EQ(RowNames(), step.rows);
    }
    // A second column outside 2 to 6 builds no row.
    browser->OnSortChanged(1, true);
    // Column 1 is refused as a second column, and the list is then empty instead of keeping its
    // old rows.
    browser->OnColumnTypeChanged(1);
    EXPECT_TRUE(RowNames().empty());
    // A column within the range brings the rows back and is taken as the primary one too, although
    // the sort was last set to column 1.
    browser->OnColumnTypeChanged(6);
    EXPECT_EQ(browser->GetPrimarySortColumn(), 6);
    EXPECT_EQ(RowNames(), (Names{"Beta", "Delta", "Alpha", "Gamma"}));
    // Column 6 shows the pack: the "Core" presets Beta and Delta stand before Alpha and Gamma of
    // "Mine", each pair in name order.
    EXPECT_EQ(Get<PresetBrowserResultList>("PRL Body")->GetRows().front().secondText, "Core");
}

// Follows one selection through searches, filters and the clear button, and records which signals
// the browser sends for one and for several selected presets.
TEST_F(BrowserViewTest, SearchKeepsTheSelectionByKeyAndAnnouncesOneSelectedPreset)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* browser = Get<PresetBrowser>("Browser");
    auto* list = Get<PresetBrowserResultList>("PRL Body");
    ASSERT_NE(browser, nullptr);
    std::vector<std::string> signals;
    for (const char* name : {"NewPresetSelected", "NewPresetToDisplay"})
    {
        DeclarativeUI::SignalSlotEntry entry;
        // The entry is untyped until SignalOf gives it its arguments, so the types named here must
        // be those of the signal. The lambda copies `name`, because the loop variable changes
        // before the signal fires.
        ASSERT_TRUE(browser->GetSignal(name, entry));
        DeclarativeUI::SignalOf<const std::string&, int>(entry)->connect(
            [&signals, name](const std::string& text, int) { signals.push_back(std::string(name) + " " + text); });
    }

    list->SetSelectedRows({2}, false);
    // The test makes the browser's call itself after setting the rows in the list, so both agree
    // on the selection.
    browser->OnSelectionChanged({2});
    // One selected preset is announced by its path, while the display signal carries an empty
    // text.
    EXPECT_THAT(signals, ElementsAre("NewPresetSelected /nowhere/Delta", "NewPresetToDisplay "));
    EXPECT_EQ(Footer(), "1 of 4 Selected");

    // A keystroke: the search bar's signal reaches the browser through the view's connection.
    Get<SmartSearchBar>("searchbar")->SetTextValue("ta");
    EXPECT_THAT(RowNames(), ElementsAre("Beta", "Delta"));
    // Delta was row 2 of four and is row 1 of the two names containing "ta". The selection has
    // moved with the preset and did not stay on the row number.
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Footer(), "1 of 2 Selected");
    Get<SmartSearchBar>("searchbar")->SetTextValue("mm");
    EXPECT_THAT(RowNames(), ElementsAre("Gamma"));
    // Delta does not contain "mm", so the selection is lost with it and is not handed to the row
    // that took its place.
    EXPECT_TRUE(list->GetSelectedRows().empty());
    EXPECT_EQ(Footer(), "0 of 1 Selected");

    signals.clear();
    Get<SmartSearchBar>("searchbar")->SetTextValue("");
    // With the search empty again the rows are the four from the start, so 0 and 1 are Alpha and
    // Beta.
    list->SetSelectedRows({0, 1}, false);
    browser->OnSelectionChanged({0, 1});
    // Several selected presets are not a choice to load: only the display signal is sent, and
    // NewPresetSelected stays out.
    EXPECT_THAT(signals, ElementsAre("NewPresetToDisplay "));
    EXPECT_EQ(Footer(), "2 of 4 Selected");

    // A row outside the results is still selected and counted.
    signals.clear();
    browser->SelectResult(9);
    EXPECT_EQ(Footer(), "1 of 4 Selected");
    // Both signals are sent even for this row, as they are for a preset in the list.
    EXPECT_EQ(signals.size(), 2u);

    // Choosing a type and a pack, then the refresh the view description connects.
    Get<SmartFilledComponent>("Types Filter")->SetSelection({"Bass"});
    nrv::test::CallSlot(*browser, "UpdateResult");
    EXPECT_THAT(RowNames(), ElementsAre("Alpha", "Gamma"));
    Get<SmartFilledComponent>("Types Filter")->SetSelection({});
    Get<SmartFilledComponent>("Factory Packs Filter")->SetSelection({"Core"});
    nrv::test::CallSlot(*browser, "UpdateResult");
    EXPECT_THAT(RowNames(), ElementsAre("Beta", "Delta"));
    EXPECT_EQ(Footer(), "0 of 2 Selected");
    // Emptied before the next part, so that the clear button is tried on a type filter and a
    // search text alone.
    Get<SmartFilledComponent>("Factory Packs Filter")->SetSelection({});

    // The clear button empties the search and the filters.
    Get<SmartFilledComponent>("Types Filter")->SetSelection({"Bass"});
    Get<SmartSearchBar>("searchbar")->SetTextValue("a");
    // Calls the click handler with the clear button as the source, as a press of that button
    // would; the position plays no part in what is checked.
    browser->onSmartComponentClicked(browser->GetClearButton(), nrv::test::MouseAt(*browser, 1, 1));
    EXPECT_EQ(browser->GetSearchText(), "");
    EXPECT_TRUE(Get<SmartFilledComponent>("Types Filter")->GetSelectedItems().empty());
    EXPECT_EQ(Get<PlaylistComponent>("Playlists Filter")->GetSelectedPlaylist(), -1);
    EXPECT_EQ(RowNames().size(), 4u);
}

// Takes three playlists through adding, filling up to the last slot, dropping rows, deleting and
// moving. The parts depend on one another, since each uses the slots and numbers left by the part
// before.
TEST_F(BrowserViewTest, PlaylistsAreAddedFilledDeletedAndMoved)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* browser = Get<PresetBrowser>("Browser");
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    auto* list = Get<PresetBrowserResultList>("PRL Body");
    ASSERT_NE(playlists, nullptr);
    ASSERT_NE(playlists->GetDeleteDialog(), nullptr);

    for (const char* name : {"A", "B", "C"})
        playlists->AddPlaylist(name);
    // One more than the playlists added: the list ends with an entry that belongs to no playlist.
    // It is the one that refuses every drop below.
    ASSERT_EQ(playlists->GetEntryCount(), 4);
    // The text shows the playlist's number plus one, so number 0 reads "1 - A".
    EXPECT_EQ(playlists->GetEntry(0)->GetText(), "1 - A");
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "2 - B");
    EXPECT_NE(playlists->GetEntry(0)->GetDeleteButton(), nullptr);
    // Numbers 0 to 2 are taken, so the next one is 3.
    EXPECT_EQ(playlists->NextPlaylistIndex(), 3);

    // Slots 0 to 125 of A filled: one more preset fits, two do not.
    for (int slot = 0; slot < 126; ++slot)
        controller->SetPlaylistSlot("/nowhere/Alpha", 0, slot);
    for (int slot = 0; slot < 5; ++slot)
        controller->SetPlaylistSlot("/nowhere/Beta", 1, slot);
    // The used length is the position after the last filled slot: 126 for slots 0 to 125, and 0
    // for an empty playlist. Number 7 does not exist and gives -1.
    const std::vector<std::pair<int, int>> used = {{0, 126}, {1, 5}, {2, 0}, {7, -1}};
    for (const auto& [number, length] : used)
        EXPECT_EQ(playlists->UsedLength(number), length) << number;
    // The argument is the number of dragged rows. With 126 slots used, A still takes one preset
    // but not two, while B and C take either.
    playlists->StartDraggingPresetList(1);
    EXPECT_THAT(playlists->GetAcceptsDrop(), ElementsAre(true, true, true, false));
    playlists->StartDraggingPresetList(2);
    EXPECT_THAT(playlists->GetAcceptsDrop(), ElementsAre(false, true, true, false));

    // Real drags of the result list: 3 presets onto B go after its last filled slot.
    nrv::test::DragWindow window(*view, 400, 300);
    nrv::test::CapturedLogLines log("preset debug\n");
    // Drops the given rows on an entry during a real drag, as the list has to be in a drag to
    // supply its rows. The rows are selected before the drag and once more after it has begun, so
    // that they are what the drop finds. AddPresetToPlaylist is called directly, which means that
    // the accept flags are not consulted.
    const auto dropOn = [&](int entry, const std::vector<int>& rows)
    {
        list->SetSelectedRows(rows, false);
        window.StartDrag(*list, {20, 5}, {20, 40});
        list->SetSelectedRows(rows, false);
        playlists->AddPresetToPlaylist(
            Over(*playlists, entry, 0.5f, list, PresetBrowserResultList::kRowDragDescription));
        // The release and the wait end this drag before the next call of dropOn starts another.
        window.Pointer(*list, 20, 40, false);
        window.WaitForDragEnd();
    };
    dropOn(1, {0, 1, 2});
    dropOn(1, {0, 1, 2});
    // B had 5 filled slots and took 3 presets twice: 5 + 3 + 3 = 11.
    EXPECT_EQ(playlists->UsedLength(1), 11);
    dropOn(0, {3});
    EXPECT_EQ(playlists->UsedLength(0), 127);
    playlists->StartDraggingPresetList(1);
    // At 127 used slots not even a single preset is accepted any more.
    EXPECT_FALSE(playlists->GetAcceptsDrop()[0]);
    dropOn(0, {3});
    // Dropped past the accept flags, the preset still goes in. After that A has no next position
    // left and the length turns to -1.
    EXPECT_EQ(playlists->UsedLength(0), -1);
    dropOn(0, {3});
    // The further drop on the full playlist works with that -1 as its position: it is logged and
    // goes no further.
    EXPECT_EQ(log.Count("Cannot add preset idx -1 on playlist 0"), 1);

    // Delete B: cancelled, then confirmed; the selected playlist A stays selected.
    playlists->SelectPlaylist(0);
    ScriptedModal modal;
    // Routes modal dialogs to the script until the end of the test. Each answer has to be queued
    // before the call that opens its dialog, as that call returns only with the answer.
    nrv::platform::ScopedModal scoped(modal);
    modal.PressButton("Cancel");
    playlists->ConfirmDeletePlaylist(1);
    // A cancelled dialog leaves no deletion waiting.
    EXPECT_EQ(playlists->GetPendingDeletion(), -1);
    modal.PressButton("Ok");
    playlists->ConfirmDeletePlaylist(1);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Delete Playlist");
    // "Ok" only notes the deletion. The timer's step carries it out, so the test calls that step
    // by hand instead of waiting for it.
    playlists->timerCallback();
    ASSERT_EQ(playlists->GetEntryCount(), 3);
    // C keeps its number 2 and still reads "3 - C". That leaves number 1 free between A and C,
    // which the move below needs.
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "3 - C");
    EXPECT_EQ(playlists->GetSelectedPlaylist(), 0);

    // C dragged into the upper third of its own entry takes the free number 1; lower or first: nothing.
    EditableButton* dragged = playlists->GetEntry(1);
    // Gives the free number a drop would take, or -1 for none. At 0.6 of the height the position
    // is below the upper third, and above the first entry there is no number lower than 0.
    EXPECT_EQ(playlists->GapNumberAt(Over(*playlists, 1, 0.6f, dragged)), -1);
    EXPECT_EQ(playlists->GapNumberAt(Over(*playlists, 0, 0.1f, dragged)), -1);
    // The drop can replace the entries, so `dragged` must not be used after this line.
    playlists->itemDropped(Over(*playlists, 1, 0.1f, dragged));
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "2 - C");
    EXPECT_EQ(playlists->GetSelectedPlaylist(), 0);

    // Deleting the selected playlist leaves none selected.
    modal.PressButton("Ok");
    playlists->ConfirmDeletePlaylist(0);
    playlists->timerCallback();
    EXPECT_EQ(playlists->GetSelectedPlaylist(), -1);
    EXPECT_EQ(playlists->GetEntry(0)->GetText(), "2 - C");
    (void)browser;
}
// Shows a playlist in the result list, where a row's index is its slot, then moves a preset
// between slots, goes back to the normal results and selects presets by path.
TEST_F(BrowserViewTest, ThePlaylistViewShowsTheSlotsAndMovedRowsAreLogged)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* browser = Get<PresetBrowser>("Browser");
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    auto* header = Get<PresetBrowserResultListHeader>("PRL Header");
    ASSERT_NE(browser, nullptr);
    playlists->AddPlaylist("Live");
    controller->SetPlaylistSlot("/nowhere/Gamma", 0, 0);
    // Slot 1 stays empty between Gamma and Beta; it is the target of the move below.
    controller->SetPlaylistSlot("/nowhere/Beta", 0, 2);
    playlists->SelectPlaylist(0);
    nrv::test::CallSlot(*browser, "UpdateResultPlaylist");
    EXPECT_TRUE(controller->IsPlaylistMode());
    EXPECT_EQ(header->GetTitle(), "Playlist : Live");
    // Checked with ASSERT because the rows are indexed next, and a shorter list would be read past
    // its end.
    ASSERT_GE(RowNames().size(), 3u);
    EXPECT_EQ(RowNames()[0], "Gamma");
    EXPECT_EQ(RowNames()[2], "Beta");

    // Row 0 dropped on slot 1: the target is written first, then the source emptied.
    nrv::test::CapturedLogLines log("preset debug\n");
    // The first argument is the slot to write and the second the row the preset comes from; -1 as
    // the second empties the slot. Gamma is copied from 0 to 1 first, since emptying slot 0 before
    // that would lose it.
    browser->OnPlaylistItemChanged(1, 0);
    browser->OnPlaylistItemChanged(0, -1);
    EXPECT_EQ(log.Count("Update preset "), 1);
    EXPECT_EQ(log.Count("Clean preset on playlist 0 at idx 0"), 1);
    ASSERT_GE(RowNames().size(), 3u);
    // The emptied slot remains as a row without a name, so Gamma stays at index 1 and the slots
    // behind it do not move up.
    EXPECT_EQ(RowNames()[0], "");
    EXPECT_EQ(RowNames()[1], "Gamma");

    // Leaving the playlist view.
    nrv::test::CallSlot(*browser, "UpdateResult");
    EXPECT_FALSE(controller->IsPlaylistMode());
    // The normal refresh also drops the playlist selection, so the panel does not go on marking a
    // playlist whose slots are no longer shown.
    EXPECT_EQ(playlists->GetSelectedPlaylist(), -1);
    EXPECT_EQ(RowNames().size(), 4u);

    // "UpdateResultStr" selects the current preset by its path, even one no longer listed.
    std::vector<std::string> signals;
    for (const char* name : {"NewPresetSelected", "NewPresetToDisplay"})
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(browser->GetSignal(name, entry));
        DeclarativeUI::SignalOf<const std::string&, int>(entry)->connect(
            [&signals, name](const std::string& text, int) { signals.push_back(std::string(name) + " " + text); });
    }
    controller->GetDatabase().mCurrentPreset = Preset("Delta", "Core", true, "Pad");
    // The slot takes the current preset from these two database fields and not from its text
    // argument, which is empty here.
    controller->GetDatabase().mCurrentPresetPath = "/nowhere/Delta";
    nrv::test::CallSlot<const std::string&>(*browser, "UpdateResultStr", std::string());
    EXPECT_EQ(Get<PresetBrowserResultList>("PRL Body")->GetSelectedRows(), std::vector<int>{2});
    controller->GetDatabase().mCurrentPresetPath = "/nowhere/Gone";
    nrv::test::CallSlot<const std::string&>(*browser, "UpdateResultStr", std::string());
    // Unlike a selection made in the list, this one sends the path with the display signal as
    // well. "/nowhere/Gone" is not in the results and is announced all the same.
    EXPECT_THAT(signals, ElementsAre("NewPresetSelected /nowhere/Delta", "NewPresetToDisplay /nowhere/Delta",
                                     "NewPresetSelected /nowhere/Gone", "NewPresetToDisplay /nowhere/Gone"));
}

// Renames a playlist by calling the handlers directly, then asks for a deletion while an entry
// flashes, to show that the two timer jobs share one step.
TEST_F(BrowserViewTest, AnEntryIsRenamedThroughItsTextAndADeletionWaitsForTheFlash)
{
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    playlists->AddPlaylist("Live");
    EditableButton& entry = *playlists->GetEntry(0);
    playlists->OnComponentMouseUp(entry.GetEditButton(), nrv::test::MouseAt(entry, 1, 1));
    EXPECT_TRUE(entry.IsEditing());
    // The false keeps the editor from sending a change message, so the name is taken over by the
    // return key on the next line and by nothing else.
    entry.GetEditor().GetEditor().setText("Stage", false);
    entry.textEditorReturnKeyPressed(entry.GetEditor().GetEditor());
    EXPECT_EQ(entry.GetText(), "1 - Stage");
    EXPECT_FALSE(entry.IsEditing());
    ASSERT_EQ(controller->GetPlaylists().size(), 1u);
    EXPECT_EQ(controller->GetPlaylists()[0].name, "Stage");

    // A deletion asked while a drop target flashes runs at the flash's next step.
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    playlists->StartDraggingPresetList(1);
    playlists->timerCallback();
    // Starting a drag begins the flash, and the first step leaves 9 to go.
    EXPECT_EQ(playlists->GetFlashCountdown(), 9);
    modal.PressButton("Ok");
    playlists->ConfirmDeletePlaylist(0);
    // Confirmed but not done yet: the flash is still running and the playlist is still there.
    EXPECT_EQ(controller->GetPlaylists().size(), 1u);
    playlists->timerCallback();
    // One step did both jobs: it counted the flash down from 9 to 8 and carried out the waiting
    // deletion.
    EXPECT_EQ(playlists->GetFlashCountdown(), 8);
    EXPECT_TRUE(controller->GetPlaylists().empty());
    // What is left is the last entry that belongs to no playlist.
    EXPECT_EQ(playlists->GetEntryCount(), 1);
}
// The same renaming with real focus and key presses, to count how often a name is stored when the
// editor closes by return, by losing the focus or by escape.
TEST_F(BrowserViewTest, ANameTypedIntoAnEntryRenamesItsPlaylistOnceOnReturnOrFocusLoss)
{
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    playlists->AddPlaylist("Live");
    // A second editor to take the focus away. The view does not own it, so it is detached at the
    // end of the test, before it goes out of scope.
    juce::TextEditor elsewhere;
    elsewhere.setBounds(0, 280, 100, 20);
    view->addAndMakeVisible(elsewhere);
    nrv::test::DragWindow window(*view, 400, 300);
    // The focus moves through the display server: on a busy machine that takes a while.
    const auto waitFor = [](const std::function<bool()>& done)
    {
        // Runs the message loop in short turns until the condition holds or 30 seconds have
        // passed. The condition is asked once more at the end, so a timeout reaches the caller as
        // false and fails its ASSERT.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return done();
    };

    // The typed text, how the editing ends, and the name the playlist has afterwards.
    struct Case
    {
        const char* typed;
        const char* ending;
        const char* name;
    };
    // The cases work on one playlist in turn: the escape case expects "Tour", the name left by the
    // case before it.
    const Case cases[] = {
        {"Stage", "Return", "Stage"},
        {"Tour", "focus loss", "Tour"},
        {"Gone", "Escape", "Tour"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ending);
        EditableButton& entry = *playlists->GetEntry(0);
        playlists->OnComponentMouseUp(entry.GetEditButton(), nrv::test::MouseAt(entry, 1, 1));
        // Keys go to whatever has the focus, so typing may begin only when the editor has it.
        ASSERT_TRUE(waitFor([&] { return entry.GetEditor().GetEditor().hasKeyboardFocus(false); }));
        nrv::test::CapturedLogLines log("gui info\n");
        // One key press per character through the window's peer, the way the system delivers them.
        // The names expected below show that the typing replaces the old text and does not extend
        // it.
        for (const char* key = c.typed; *key != '\0'; ++key)
            window.getPeer()->handleKeyPress(juce::KeyPress(*key, juce::ModifierKeys(), *key));
        // Nothing is stored while the typing goes on.
        EXPECT_EQ(log.Count("Update Playlist "), 0);
        EXPECT_TRUE(entry.IsEditing());

        // Turned into a std::string because comparing two char pointers would compare addresses
        // and not texts.
        if (std::string(c.ending) == "Return")
            window.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        else if (std::string(c.ending) == "Escape")
            window.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
        else
            elsewhere.grabKeyboardFocus();
        // The focus change arrives through the message loop, so the end of the editing is waited
        // for and not read at once.
        ASSERT_TRUE(waitFor([&] { return !entry.IsEditing(); }));
        ASSERT_EQ(controller->GetPlaylists().size(), 1u);
        EXPECT_EQ(controller->GetPlaylists()[0].name, c.name);
        EXPECT_EQ(entry.GetText(), std::string("1 - ") + c.name);
        // One update for return and for focus loss, so the focus lost after a return does not
        // store the name a second time. For escape the name differs from the typed text and the
        // count must be 0.
        EXPECT_EQ(log.Count("Update Playlist "), c.name == std::string(c.typed) ? 1 : 0);
    }
    view->removeChildComponent(&elsewhere);
}
// Drags single rows with various selections and checks that the dragged row is the one that lands
// in the playlist.
TEST_F(BrowserViewTest, APresetDraggedOntoAPlaylistIsTheDraggedRowWhateverIsSelected)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    auto* list = Get<PresetBrowserResultList>("PRL Body");
    playlists->AddPlaylist("Live");
    ASSERT_EQ(controller->GetResults().size(), 4u);
    nrv::test::DragWindow window(*view, 400, 300);

    struct Case
    {
        std::vector<int> selected;
        int dragged;
    };
    // Rows 0 and 1 are in view.
    const Case cases[] = {{{}, 1}, {{2, 3}, 0}, {{1}, 1}};
    // The slot the next drop should fill: the playlist starts empty and takes one preset per case,
    // so case k lands in slot k.
    int slot = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dragged);
        list->SetSelectedRows(c.selected, false);
        // The list takes the row under the pointer when the drag begins: a short move stays on it.
        ASSERT_GE(list->GetRowHeight(), 8);
        const int y = list->GetRowPosition(c.dragged) + 2;
        window.StartDrag(*list, {20, y}, {20, y + 4});
        ASSERT_TRUE(window.isDragAndDropActive());
        // Beginning the drag does not change the selection, which is why the list must remember
        // the dragged row separately.
        EXPECT_EQ(list->GetSelectedRows(), c.selected);
        const SourceDetails over = Over(*playlists, 0, 0.5f, list, PresetBrowserResultList::kRowDragDescription);
        playlists->itemDragMove(over);
        EXPECT_TRUE(playlists->GetAcceptsDrop()[0]);
        playlists->itemDropped(over);
        window.Pointer(*list, 20, y + 4, false);
        window.WaitForDragEnd();

        const auto content = controller->GetPlaylistContent(0);
        EXPECT_EQ(content[static_cast<std::size_t>(slot)].filePath,
                  controller->GetResults()[static_cast<std::size_t>(c.dragged)].filePath);
        // The slot behind is still empty, so one preset was added and not the whole selection.
        EXPECT_EQ(content[static_cast<std::size_t>(slot) + 1].filePath, "");
        ++slot;
    }
}
// Tries one, two and no host instrument keys. A choice among instruments makes sense only with
// several, or with none given.
TEST_F(BrowserViewTest, OneHostInstrumentKeepsTheInstrumentsListHidden)
{
    const std::vector<std::pair<Names, bool>> cases = {
        {{"Vox Ensemble"}, false},
        {{"Velmora Host", "Vox Ensemble"}, true},
        {{}, true},
    };
    for (const auto& [host, shown] : cases)
    {
        SCOPED_TRACE(host.size());
        MakeController(host);
        ASSERT_TRUE(Build(Browser("Browser")));
        EXPECT_EQ(Get<SmartFilledComponent>("Instruments Filter")->isVisible(), shown);
        EXPECT_EQ(Get<DeclarativeUI::SmartComponent>("Instruments Filter Label")->isVisible(), shown);
        // An empty list of host keys counts as a single instrument here too, although the
        // instruments list is shown for it. Visibility alone therefore does not tell the two
        // apart.
        EXPECT_EQ(Get<PresetBrowser>("Browser")->HasSingleInstrument(), host.size() <= 1);
    }
}
// Uses a real mouse drag where the test of moving playlists calls itemDropped by hand. The point
// is that the dragged entry is destroyed while its own drag is still being finished.
TEST_F(BrowserViewTest, ARealPlaylistDragMovesItAndDestroysTheDraggedEntryInsideTheDrop)
{
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    for (const char* name : {"A", "B", "C"})
        playlists->AddPlaylist(name);
    // Removed in the controller alone, so the entries are set again on the next line. C keeps
    // number 2 and number 1 becomes free.
    controller->DeletePlaylist(1);
    playlists->SetPlaylistEntries({"A", "C"}, true);
    ASSERT_EQ(playlists->GetEntryCount(), 3);
    EditableButton* dragged = playlists->GetEntry(1);
    ASSERT_EQ(dragged->GetText(), "3 - C");
    // Becomes null when the entry is deleted, so the test can see its end without touching the
    // dead pointer.
    const juce::Component::SafePointer<EditableButton> watched(dragged);

    nrv::test::DragWindow window(*view, 400, 300);
    // Two pixels above the end of the upper third: a height of 30 would give 10 - 2 = 8. The drag
    // starts near the bottom edge, far enough away for the move to count as a drag.
    const int top = dragged->getHeight() / 3 - 2;
    window.StartDrag(*dragged, {5, dragged->getHeight() - 2}, {5, top});
    ASSERT_TRUE(window.isDragAndDropActive());
    // The release performs the drop. It is the last use of `dragged`, as the entries are made anew
    // within it.
    window.Pointer(*dragged, 5, top, false);
    window.WaitForDragEnd();
    EXPECT_EQ(watched.getComponent(), nullptr);
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "2 - C");
    ASSERT_EQ(controller->GetPlaylists().size(), 2u);
    // Numbers start at 0, so number 1 is the one shown as "2 - C".
    EXPECT_EQ(controller->GetPlaylists()[1].number, 1);
}
// The popup is part of the browser's description but must stay hidden, with its panel, until it is
// opened.
TEST_F(BrowserViewTest, TheSavePopupWaitsHiddenOverTheBrowser)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* popup = Get<PresetSavePopup>("PresetSavePopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
    // Opening takes two calls: the first hands over the identity and who is told of the save,
    // nobody here, and the second opens the component with a text.
    popup->Open(Preset("Alpha", "Mine", false, "Bass"), nullptr);
    popup->Open(std::string());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->GetTransparentPanel().isVisible());
    // The panel is a child of the browser, and the popup's centre is the browser's centre in the
    // browser's own coordinates.
    EXPECT_EQ(popup->GetTransparentPanel().getParentComponent(), Get<PresetBrowser>("Browser"));
    EXPECT_EQ(popup->getBounds().getCentre(), Get<PresetBrowser>("Browser")->getLocalBounds().getCentre());
    auto* cancel = Get<Button>("Save Buttons Cancel");
    cancel->mouseUp(nrv::test::Click(*cancel));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
}
// A drop area takes one preset freshly dragged from the result list of a real controller: the
// dragged row (not the selection) is the one it loads, a slot other than 0 refuses a preset of
// instrument 1, and several rows or rows replaced since the drag began are refused.
TEST_F(BrowserViewTest, ADropAreaLoadsTheSingleDraggedPreset)
{
    AddPresets();
    // Sorted by name Epsilon becomes row 3 and moves Gamma to row 4, which the row numbers below
    // depend on.
    PresetDataId multi = Preset("Epsilon", "Mine", false, "Bass");
    multi.instrument = 1;
    controller->AddOrUpdatePreset(multi, "/nowhere/Epsilon", 1, true);
    const std::string drops = R"(<droppresetcomponent title="Drop 0" x="0" y="250" w="40" h="40" slot="0"
        fg_drag_color="DRAG_COLOUR"/><droppresetcomponent title="Drop 2" x="50" y="250" w="40" h="40" slot="2"
        fg_drag_color="DRAG_COLOUR"/>)";
    ASSERT_TRUE(Build(Browser("Browser") + drops));
    auto* list = Get<PresetBrowserResultList>("PRL Body");
    auto* any = Get<DropPresetComponent>("Drop 0");
    auto* second = Get<DropPresetComponent>("Drop 2");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(any, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_THAT(RowNames(), ElementsAre("Alpha", "Beta", "Delta", "Epsilon", "Gamma"));

    // Both areas report into the same list; the slot number in each pair tells which of them has
    // sent it.
    std::vector<std::pair<std::string, int>> loads;
    for (DropPresetComponent* drop : {any, second})
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(drop->GetSignal("SlotToLoad", entry));
        DeclarativeUI::SignalOf<const std::string&, int>(entry)->connect(
            [&loads](const std::string& path, int slot) { loads.emplace_back(path, slot); });
    }
    nrv::test::DragWindow window(*view, 400, 300);
    nrv::test::CapturedLogLines log("gui debug\n");
    // Used to work out where a row lies: row 2 is pressed at 2 * 20 + 5 = 45. It has to agree with
    // the height the list gives its rows.
    const int rowHeight = 20;
    // Drags row `row` (a few pixels within it), offers it to `drop`, drops it there when it is
    // taken, and ends the drag.
    const auto dragOnto = [&](int row, DropPresetComponent& drop, bool replaceRows = false)
    {
        const int y = row * rowHeight + 5;
        window.StartDrag(*list, {20, y}, {22, y + 3});
        EXPECT_TRUE(window.isDragAndDropActive());
        if (replaceRows)
        {
            // Sets equal rows again. Their content is unchanged, yet the drag began on the former
            // ones and is no longer valid.
            const std::vector<PresetBrowserResultList::Row> rows = list->GetRows();
            list->SetRows(rows);
        }
        const SourceDetails details(PresetBrowserResultList::kRowDragDescription, list, {5, 5});
        // Asks as a drag container would: enter and drop follow only for an area that has shown
        // interest.
        const bool taken = drop.isInterestedInDragSource(details);
        if (taken)
        {
            drop.itemDragEnter(details);
            // The area takes its drag colour while the row is over it and goes back to its normal
            // colour after the drop.
            EXPECT_EQ(drop.GetForegroundColour(), drop.GetDragColour());
            drop.itemDropped(details);
            EXPECT_EQ(drop.GetForegroundColour(), drop.GetNormalColour());
        }
        // The drag is ended for a refused row as well, otherwise the next call could not start its
        // own.
        window.Pointer(*list, 22, y + 3, false);
        window.WaitForDragEnd();
        return taken;
    };

    // The selection stays on Beta; the dragged Delta is what loads.
    list->SetSelectedRows({1}, false);
    EXPECT_TRUE(dragOnto(2, *second));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads.back(), (std::pair<std::string, int>{"/nowhere/Delta", 2}));
    EXPECT_EQ(log.Count("drop on slot 2 preset "), 1);

    // A preset of instrument 1 goes only to slot 0.
    EXPECT_FALSE(dragOnto(3, *second));
    EXPECT_TRUE(dragOnto(3, *any));
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads.back(), (std::pair<std::string, int>{"/nowhere/Epsilon", 0}));

    // Several rows, or rows replaced since the drag began, are no preset to load.
    list->SetSelectedRows({0, 4}, false);
    EXPECT_FALSE(dragOnto(4, *any));
    list->SetSelectedRows({}, false);
    EXPECT_FALSE(dragOnto(0, *any, true));
    EXPECT_EQ(loads.size(), 2u);
    // Counted over the whole test: the two accepted drops are logged, and the refused ones leave
    // no such line.
    EXPECT_EQ(log.Count("drop on slot "), 2);
}
} // namespace

// ---- the preset toolbar above the browser

namespace
{
// Stands in for the view's save popup: remembers what it was asked to show.
class SavePopupStandIn : public DeclarativeUI::SmartComponent, public ISavePopup
{
public:
    using SmartComponent::SmartComponent;
    void Open(const PresetDataId& identity, SavePopupListener* listener) override
    {
        // Only noted: the popup is not shown by this call, as with the real one the text variant
        // follows.
        opened.push_back(identity);
        savedTo = listener;
    }
    void Open(const std::string& text) override
    {
        // Counted, then passed on to the base class, so that the component really opens.
        ++shown;
        SmartComponent::Open(text);
    }
    std::vector<PresetDataId> opened;
    // Not owned; the toolbar that asked for the save, once it has asked.
    SavePopupListener* savedTo = nullptr;
    int shown = 0;
};

// The basic manager over real preset files, counting loads and answering the preload question
// as told.
class CountingManager : public BasicPresetManager
{
public:
    bool IsPresetPreloaded(const PresetData&, int) override
    {
        // The answer is the same for every preset and slot. Counting the questions lets a test see
        // how often the toolbar has polled.
        ++preloadQuestions;
        return preloaded;
    }
    bool LoadPreset(const PresetData& preset, int slot) override
    {
        // Noted before the base class decides, so a load that it refuses is in the list as well.
        loads.push_back(preset);
        loadSlots.push_back(slot);
        return BasicPresetManager::LoadPreset(preset, slot);
    }
    bool IsSoundDesignMode() override { return soundDesign; }
    // True by default, so that a load does not wait unless a test asks for it.
    bool preloaded = true;
    bool soundDesign = false;
    int preloadQuestions = 0;
    std::vector<PresetData> loads;
    // Runs parallel to `loads`: the same index belongs to the same call.
    std::vector<int> loadSlots;
};

// Like ViewBuilder, but over the manager and the toolbar slot the test gives it. The manager is
// held by pointer and must outlive the builder.
class ToolbarViewBuilder : public DeclarativeUI::UIBuilder
{
public:
    ToolbarViewBuilder(IPresetManager* manager, DeclarativeUI::SmartComponent* root, int slot)
        : UIBuilder(manager, BasicMidiAssignmentManager::GetInstance(), root, slot)
    {
    }
    IParameterController* CreateParameterController(int, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
};

// The toolbar's description: its five buttons and the library button.
std::string Toolbar(const std::string& attributes = R"(popup-item-height="20" extension="nrvp")",
                    const std::string& without = "")
{
    // The buttons lie side by side and fill the toolbar's width: 60 + 40 + 200 + 40 + 30 + 30 =
    // 400. The layout test further down works with these positions.
    const std::vector<std::pair<std::string, std::string>> buttons = {
        {"Toolbar_Preset_Type", R"(x="0" y="0" w="60" h="50")"},
        {"Toolbar_Preset_Previous", R"(x="60" y="0" w="40" h="50")"},
        {"Toolbar_Preset_Preset", R"(x="100" y="0" w="200" h="50")"},
        {"Toolbar_Preset_Next", R"(x="300" y="0" w="40" h="50")"},
        {"Toolbar_Settings_Button", R"(x="340" y="0" w="30" h="50")"},
        {"Toolbar_Preset_Lib", R"(x="370" y="0" w="30" h="50")"},
    };
    std::string children;
    // An empty `without` matches no button, so all six are written. The type button's text and the
    // others' contents are not in the description.
    for (const auto& [name, bounds] : buttons)
        if (name != without)
            children += "<button title=\"" + name + "\" " + bounds + "/>";
    return R"(<browser_toolbar_preset title="Toolbar" x="0" y="0" w="400" h="50" )" + attributes + ">" + children +
           "</browser_toolbar_preset>";
}

// The second connection makes a row selected in the browser a request to the toolbar to load it.
// Both name the browser "Smart_preset_browser", the title under which BuildToolbar() makes and
// finds it.
const char* const kToolbarConnections = R"(
    <connect title="c1" src="searchbar" signal="SearchChanged" slot="UpdateResult" dest="Smart_preset_browser"/>
    <connect title="c3" src="Smart_preset_browser" signal="NewPresetSelected" slot="NewPresetToLoad" dest="Toolbar"/>)";

// The browser's own save popup is left out of these views: this stand-in records what the toolbar asks.
const char* const kSavePopup = R"(<test-save-popup title="PresetSavePopup" x="0" y="0" w="10" h="10"/>)";

// Fixture for the toolbar over a browser. The manager is a member and not the shared instance, so
// its counts start at zero in each test, and the presets are files on disk that can really be
// loaded.
class ToolbarTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        RegisterDialogElements();
        // Makes the element "test-save-popup" known before the first build, as each view of
        // BuildToolbar() contains one.
        DeclarativeUI::RegisterComponentFactory("test-save-popup",
                                                [](const DeclarativeUI::ComponentFactoryArguments& arguments)
                                                { return new SavePopupStandIn(arguments.title); });
        presets = GetPresetsFolder();
        manager.SetBaseFolder(presets);
        // The settings menu's icons.
        const juce::File predefined = nrv::test::DataRoot().getChildFile("res/bitmap/predefined");
        predefined.createDirectory();
        // All six are copied afresh for every test. With one of them gone the toolbar reports no
        // menu icons and keeps another layout, which one test tries by deleting Zoom.svg.
        for (const char* icon : {"Save.svg", "Export.svg", "Import.svg", "Infos.svg", "Settings.svg", "Zoom.svg"})
            juce::File(NRV_RESOURCES_DIR)
                .getChildFile("bitmap/predefined")
                .getChildFile(icon)
                .copyFileTo(predefined.getChildFile(icon));
        NewController();
    }
    // A browser attaches its filter panel to a controller once: every view gets a new one.
    void NewController()
    {
        // The view goes before the controller it uses. `bar`, `popup` and `browser` point into
        // that view, so they may be used again only after the next BuildToolbar().
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        const juce::File folder = nrv::test::DataRoot().getChildFile("toolbar-db" + std::to_string(++made));
        folder.createDirectory();
        auto fresh =
            std::make_unique<PresetBrowserController>(folder.getChildFile("preset.db").getFullPathName().toStdString(),
                                                      Names{"Kestrel"}, "Kestrel", false, false);
        controller = fresh.get();
        manager.SetPresetBrowserController(std::move(fresh));
    }
    void TearDown() override
    {
        // The instrument id is global to the process and some tests set it to 1. It goes back to 0
        // here so that the next test starts from the usual layout.
        SetCurrentInstrumentIdForTesting(0);
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        BrowserTest::TearDown();
    }
    // A user preset file below the presets folder, indexed.
    std::string AddFile(const std::string& name, const std::string& pack, const std::string& type = "Bass",
                        bool factory = false)
    {
        // Writes the preset, works out its path from the same folder and enters that path in the
        // current controller. A user preset "Alpha" in "Mine" ends up at
        // "/Kestrel/User/Mine/Alpha" below the presets folder. After NewController() the file is
        // still there but the new database does not know it, so a test has to add it again.
        PresetData preset;
        preset.id = Preset(name, pack, factory, type);
        const std::string folder = presets + "/Kestrel";
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a string.
        EXPECT_TRUE(preset.SaveToFolder(folder));
        const std::string path = preset.id.GetFilePath(folder);
        controller->AddOrUpdatePreset(preset.id, path, 1, true);
        return path;
    }
    // In name order, so Alpha to Gamma are rows 0 to 3.
    void AddFiles()
    {
        for (const char* name : {"Alpha", "Beta", "Delta", "Gamma"})
            AddFile(name, "Mine");
    }
    bool BuildToolbar(int slot = 0, const std::string& toolbar = Toolbar())
    {
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        view->setSize(400, 300);
        views = std::make_unique<ToolbarViewBuilder>(&manager, view.get(), slot);
        const juce::File file = nrv::test::DataRoot().getChildFile("toolbar_view.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       R"(<resolutions><resolution name="Small" w="400" h="300"/>)"
                                       R"(<resolution name="Large" w="800" h="600"/></resolutions>)"
                                       "<components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" +
                                       Browser("Smart_preset_browser", "PresetSavePopup") + toolbar + kSavePopup +
                                       "</components><actions>" + kToolbarConnections + "</actions></rootnode>");
        if (!views->BuildUI(file.getFullPathName().toStdString(), ""))
            return false;
        bar = dynamic_cast<BrowserToolbarPreset*>(views->FindComponent("Toolbar"));
        popup = dynamic_cast<SavePopupStandIn*>(views->FindComponent("PresetSavePopup"));
        browser = dynamic_cast<PresetBrowser*>(views->FindComponent("Smart_preset_browser"));
        // True only when all three were found with the right type, so tests that assert the result
        // can use the pointers without further checks.
        return bar != nullptr && popup != nullptr && browser != nullptr;
    }
    // One name per call of LoadPreset, in order; a refused load is included.
    std::vector<std::string> LoadedNames() const
    {
        std::vector<std::string> names;
        for (const PresetData& preset : manager.loads)
            names.push_back(preset.id.name);
        return names;
    }
    // Runs the message loop, so that timers fire, until the condition holds; the result tells
    // whether it did.
    template <typename Condition> bool RunUntil(Condition condition) { return nrv::test::PumpUntil(condition); }
    std::string ButtonText(Button* button) const { return button != nullptr ? button->GetText() : "<none>"; }

    nrv::test::CaptureStdout quiet;
    // Declared before the view and the builder, so it is destroyed after them.
    CountingManager manager;
    int made = 0;
    std::string presets;
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<DeclarativeUI::SmartComponent> view;
    std::unique_ptr<ToolbarViewBuilder> views;
    // These three are found by title in the current view and belong to it.
    BrowserToolbarPreset* bar = nullptr;
    SavePopupStandIn* popup = nullptr;
    PresetBrowser* browser = nullptr;
};

TEST_F(ToolbarTest, BuildsFromItsDescriptionAndShowsAllTypes)
{
    ASSERT_TRUE(BuildToolbar());
    EXPECT_EQ(bar->GetExtension(), "nrvp");
    EXPECT_EQ(bar->GetPopupItemHeight(), 20);
    // The description gives no ratio, so 0.4 is the toolbar's default. The extension and the
    // height of 20 do come from the attributes.
    EXPECT_FLOAT_EQ(bar->GetPopupItemRatio(), 0.4f);
    EXPECT_EQ(bar->GetToolbarSlot(), 0);
    ASSERT_NE(bar->GetTypeButton(), nullptr);
    EXPECT_EQ(bar->GetTypeButton()->GetText(), "ALL TYPES");
    EXPECT_TRUE(bar->HasMenuIcons());
}

// One button left out is an error in the log but not the end of the build; loading by path has to
// work without any button set.
TEST_F(ToolbarTest, AMissingButtonIsLoggedAndTheToolbarWorksWithoutButtons)
{
    nrv::test::CapturedLogLines log("internal error\n");
    ASSERT_TRUE(BuildToolbar(0, Toolbar("", "Toolbar_Preset_Next")));
    EXPECT_EQ(log.Count("Missing mandatory button in toolbar. "), 1);
    EXPECT_EQ(log.Count("Velmora::JuceVelmoraLib::BrowserToolbarPreset::IsMandatoryButtonsDefined ] "), 1);
    AddFiles();
    // The files were added after the view was built, so the browser has to read the results again.
    browser->RefreshResults(true);
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", presets + "/Kestrel/User/Mine/Beta", 0);
    EXPECT_EQ(LoadedNames(), Names{"Beta"});
}

// In contrast to a button, the browser and the save popup are needed: the first case has a browser
// under another title, the second has no popup.
TEST_F(ToolbarTest, MissingBrowserOrSavePopupEndTheBuildWithTheirTexts)
{
    view = std::make_unique<DeclarativeUI::SmartComponent>("View");
    view->setSize(400, 300);
    views = std::make_unique<ToolbarViewBuilder>(&manager, view.get(), 0);
    const juce::File file = nrv::test::DataRoot().getChildFile("toolbar_alone.xml");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Browser("Other", "PresetSavePopup") + kSavePopup,
         "Mandatory component preset browser not found in BrowserToolbarPreset"},
        {Browser("Smart_preset_browser", "PresetSavePopup"),
         "Mandatory component preset save popup not found in BrowserToolbarPreset"},
    };
    for (const auto& [components, text] : cases)
    {
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       R"(<components x="0" y="0" w="400" )"
                                       R"(h="300">)" +
                                       components + Toolbar() + "</components></rootnode>");
        // Each case gets its own builder on the current root, so nothing registered by the failed
        // build remains for the next.
        ToolbarViewBuilder builder(&manager, view.get(), 0);
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(builder.BuildUI(file.getFullPathName().toStdString(), ""));
        EXPECT_EQ(log.Count(" : " + text), 1) << text;
        // The components go first and the controller they were built on after them.
        view->ClearChildren();
        NewController();
        // NewController() leaves the view null, and the next pass gives it to its builder.
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
    }
}

TEST_F(ToolbarTest, NextAndPreviousStopAtTheEndsAndQuickPressesLoadOnlyTheLast)
{
    AddFiles();
    ASSERT_TRUE(BuildToolbar());
    ASSERT_EQ(controller->GetResults().size(), 4u);

    // The first row, then previous on it: nothing changes.
    controller->SelectResult(0);
    bar->LoadPrevious();
    // The load timer was not set to the delay, so no load was asked for.
    EXPECT_NE(bar->GetLoadTimerInterval(), BrowserToolbarPreset::kReloadDelay);
    EXPECT_TRUE(bar->GetPendingPath().empty());

    // Three steps down from Alpha: Beta, Delta, Gamma. The slot steps for a value of 1 and ignores
    // the 0 of a release.
    bar->LoadNext();
    nrv::test::CallSlot<double>(*bar, "GetNext", 1.0);
    nrv::test::CallSlot<double>(*bar, "GetNext", 0.0); // a release does not step
    nrv::test::CallSlot<double>(*bar, "GetNext", 1.0);
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Gamma");
    // The button already shows the last name while nothing is loaded: each step only starts the
    // delay again, so Beta and Delta are passed over.
    EXPECT_TRUE(manager.loads.empty());
    EXPECT_TRUE(bar->IsLoadTimerRunning());
    EXPECT_EQ(bar->GetLoadTimerInterval(), BrowserToolbarPreset::kReloadDelay);

    ASSERT_TRUE(RunUntil([&] { return !manager.loads.empty(); }));
    // Well past the delay: still the one load.
    nrv::test::Pump(400);
    EXPECT_EQ(LoadedNames(), Names{"Gamma"});
    EXPECT_EQ(manager.GetCurrentPresetId().name, "Gamma");

    // Next on the last row changes nothing.
    bar->LoadNext();
    EXPECT_FALSE(bar->IsLoadTimerRunning());
    EXPECT_TRUE(bar->GetPendingPath().empty());
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Gamma");
    EXPECT_EQ(manager.loads.size(), 1u);
}

// Asking again for the path already loaded gives a warning and no load. That changes once the
// current preset has been converted into a multi.
TEST_F(ToolbarTest, TheCurrentPathStaysPendingUntilAConversionUsingSlots)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar());
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*bar, "StartLoadPreset", signals);
    nrv::test::RecordVoid(*bar, "StopLoadPreset", signals);
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
    EXPECT_EQ(LoadedNames(), Names{"Alpha"});
    EXPECT_EQ(bar->GetCurrentPresetPath(), alpha);

    nrv::test::CapturedLogLines log("preset warning\n");
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
    EXPECT_EQ(log.Count("Preset already loaded : " + alpha), 1);
    EXPECT_EQ(manager.loads.size(), 1u);
    // The refused path is not cleared but stays pending.
    EXPECT_EQ(bar->GetPendingPath(), alpha);

    // The current preset is now "New Multi", so Alpha's path no longer counts as loaded and the
    // next request goes through.
    nrv::test::CallSlot<>(*bar, "ConvertSingleToMultiUsingSlots");
    EXPECT_EQ(manager.GetCurrentPresetId().name, "New Multi");
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
    EXPECT_EQ(LoadedNames(), (Names{"Alpha", "Alpha"}));
    // Two pairs for three requests: the refused one in the middle sent neither signal.
    EXPECT_EQ(signals, (Names{"StartLoadPreset", "StopLoadPreset", "StartLoadPreset", "StopLoadPreset"}));
}

TEST_F(ToolbarTest, ARelativePathIsFoundBelowThePresetsFolder)
{
    AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar());
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", std::string("Kestrel/User/Mine/Alpha"), 0);
    EXPECT_EQ(LoadedNames(), Names{"Alpha"});
    // The path kept as the current one is the full one, not the text that was passed in.
    EXPECT_EQ(bar->GetCurrentPresetPath(), presets + "/Kestrel/User/Mine/Alpha");
}

TEST_F(ToolbarTest, ResettingASlotLoadsTheMultiWithoutIt)
{
    ASSERT_TRUE(BuildToolbar());
    PresetData multi;
    multi.id = Preset("Duo", "Mine", false, "_Multis_");
    multi.id.instrument = 1;
    multi.id.mode = 1;
    // The children are counted from 0 but the slots from 1, so slot 2 is the second child,
    // "Right". Its values carry the prefix "_Slot2_".
    multi.children = {Preset("Left", "Mine", false, "Bass"), Preset("Right", "Mine", false, "Lead")};
    multi.values["_Slot2_Cutoff"] = 0.5f;
    multi.values["_Slot1_Cutoff"] = 0.25f;
    manager.SetCurrentPreset(multi, 0);
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*bar, "StopLoadPresetMulti", signals);

    nrv::test::CallSlot<int>(*bar, "ResetSlot", 2);
    // The load has happened when the slot returns, without the delay that stepping through presets
    // has.
    ASSERT_EQ(manager.loads.size(), 1u);
    EXPECT_EQ(manager.loadSlots.front(), 2);
    const PresetData& loaded = manager.loads.front();
    EXPECT_EQ(loaded.id.name, "Duo");
    ASSERT_EQ(loaded.children.size(), 2u);
    EXPECT_EQ(loaded.children[0].name, "Left");
    // The child is blanked and not removed, so there are still two and the other slot keeps its
    // place.
    EXPECT_TRUE(loaded.children[1].name.empty());
    EXPECT_EQ(loaded.values.count("_Slot2_Cutoff"), 0u);
    EXPECT_EQ(loaded.values.count("_Slot1_Cutoff"), 1u);
    // A load into a slot ends with the multi variant of the signal.
    EXPECT_EQ(signals, Names{"StopLoadPresetMulti"});
    EXPECT_EQ(bar->GetPendingSlot(), 0);
}

TEST_F(ToolbarTest, RefusedRequestsAreWarnedAndDropped)
{
    struct Case
    {
        int toolbarSlot;
        bool infoEdited;
        std::string warning;
    };
    // A toolbar for slot 1 is asked to load into slot 0, and the main toolbar is asked while the
    // preset's information is marked as edited.
    const std::vector<Case> cases = {
        {1, false, "Cannot load a preset on slot 0 in other toolbar than the main ones"},
        {0, true, "Do not load the preset when we changed its info through the info panel"},
    };
    for (const Case& c : cases)
    {
        // Added within the loop, as each case ends with a new controller whose database is empty.
        const std::string alpha = AddFile("Alpha", "Mine");
        ASSERT_TRUE(BuildToolbar(c.toolbarSlot));
        manager.SetInfoEdited(c.infoEdited);
        nrv::test::CapturedLogLines log("preset warning\n");
        nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
        EXPECT_EQ(log.Count(c.warning), 1) << c.warning;
        EXPECT_TRUE(manager.loads.empty()) << c.warning;
        // Dropped for good: the path does not stay pending, unlike a request for the preset
        // already loaded.
        EXPECT_TRUE(bar->GetPendingPath().empty()) << c.warning;
        // The manager lives on from case to case, so the mark has to be taken back here.
        manager.SetInfoEdited(false);
        NewController();
    }
}

TEST_F(ToolbarTest, ThePresetLoadsAfterSixHundredPollsAnyway)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar());
    // The shortest period keeps the test quick, as the toolbar has to go through all its attempts.
    bar->SetPreloadPollPeriod(1);
    manager.preloaded = false;
    nrv::test::CapturedLogLines log("preset error\n");
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
    EXPECT_TRUE(manager.loads.empty());
    EXPECT_TRUE(bar->IsLoadTimerRunning());
    ASSERT_TRUE(RunUntil([&] { return !manager.loads.empty(); }));
    // One less than the limit: the attempt that reaches it loads without asking again. With a
    // limit of 600 that makes 599 questions.
    EXPECT_EQ(manager.preloadQuestions, BrowserToolbarPreset::kMaxPreloadAttempts - 1);
    EXPECT_EQ(log.Count("Preload takes too much time to succeed"), 1);
    EXPECT_EQ(LoadedNames(), Names{"Alpha"});
    // Back to 0, so the next preset gets the full number of attempts.
    EXPECT_EQ(bar->GetPreloadAttempts(), 0);
}

// A path that cannot be opened still ends in a call to the manager, which is the one to refuse it.
TEST_F(ToolbarTest, AnUnopenablePathGivesAnEmptyPresetTheManagerRefuses)
{
    ASSERT_TRUE(BuildToolbar());
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*bar, "StartLoadPreset", signals);
    nrv::test::RecordVoid(*bar, "StopLoadPreset", signals);
    nrv::test::CapturedLogLines log("preset error\n");
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", std::string("/nowhere/at/all"), 0);
    // The call is in the list because the counting manager notes it before the base class turns it
    // down.
    ASSERT_EQ(manager.loads.size(), 1u);
    EXPECT_FALSE(manager.loads.front().id.IsValid());
    EXPECT_EQ(log.Count("can not load a preset that has no bank nor preset name : "), 1);
    // The end is signalled without a start, and the pending request is cleared below, so the
    // toolbar is ready for the next one.
    EXPECT_EQ(signals, Names{"StopLoadPreset"});
    EXPECT_TRUE(bar->GetPendingPath().empty());
    EXPECT_EQ(bar->GetPendingSlot(), 0);
}

TEST_F(ToolbarTest, TheTypeButtonSummarisesTheFilters)
{
    AddFile("Alpha", "Mine", "Bass");
    AddFile("Beta", "Core", "Lead", true);
    ASSERT_TRUE(BuildToolbar());
    auto* types = dynamic_cast<SmartFilledComponent*>(views->FindComponent("Types Filter"));
    auto* factoryPacks = dynamic_cast<SmartFilledComponent*>(views->FindComponent("Factory Packs Filter"));
    auto* playlists = dynamic_cast<PlaylistComponent*>(views->FindComponent("Playlists Filter"));
    auto* search = dynamic_cast<SmartSearchBar*>(views->FindComponent("searchbar"));
    ASSERT_TRUE(types && factoryPacks && playlists && search);
    controller->AddOrRenamePlaylist("Live", 0, false);
    // Passes the new playlist on to the filter panel; SelectPlaylist(0) below needs its entry.
    controller->UpdateFilters();

    struct Case
    {
        Names types;
        Names factoryPacks;
        std::string search;
        bool playlist;
        std::string text;
    };
    // A selected playlist wins over everything else. Without one, a single type and nothing more
    // shows that type's name, no filter at all shows "ALL TYPES", and any other mix, such as two
    // types or a type with a pack, shows "FILTER".
    const std::vector<Case> cases = {
        {{}, {}, "", false, "ALL TYPES"},
        {{"Bass"}, {}, "", false, "Bass"},
        {{"Bass", "Lead"}, {}, "", false, "FILTER"},
        {{"Bass"}, {"Core"}, "", false, "FILTER"},
        {{}, {}, "Al", false, "FILTER"},
        {{"Bass", "Lead"}, {}, "Al", true, "Live"},
    };
    for (const Case& c : cases)
    {
        types->SetSelectedNames(c.types);
        factoryPacks->SetSelectedNames(c.factoryPacks);
        search->SetTextValue(c.search);
        playlists->SelectPlaylist(c.playlist ? 0 : -1);
        // The text is worked out when the results are reported as changed, so the slot is called
        // after all four settings are in place.
        nrv::test::CallSlot<>(*bar, "ResultListChanged");
        EXPECT_EQ(ButtonText(bar->GetTypeButton()), c.text) << c.text;
    }
}

// The popup's menu loop lets the controller replace its results before the answer comes.
class ResultsChangingModal : public ScriptedModal
{
public:
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // Runs when the menu has already been put together, so the offered items are the old
        // results while the answer meets the new ones.
        if (duringMenu)
            duringMenu();
        return ScriptedModal::ShowMenu(menu, options);
    }
    std::function<void()> duringMenu;
};

TEST_F(ToolbarTest, ThePresetListPopupSelectsByKeyAndLoadsNothingForARowGone)
{
    AddFiles();
    ASSERT_TRUE(BuildToolbar());
    ResultsChangingModal modal;
    nrv::platform::ScopedModal scoped(modal);

    // A row that moved: the same preset is selected at its new place.
    modal.duringMenu = [&] { controller->filterPresetList("a", false, 1, true, 0, false); };
    modal.ChooseMenuItem("Delta");
    bar->ShowPresetListPopup();
    ASSERT_EQ(modal.Records().size(), 1u);
    // The items are those from before the change, in name order.
    EXPECT_EQ(modal.Records()[0].items, juce::StringArray({"Alpha", "Beta", "Delta", "Gamma"}));
    EXPECT_EQ(controller->GetDatabase().mCurrentPreset.name, "Delta");
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Delta");
    ASSERT_TRUE(RunUntil([&] { return !manager.loads.empty(); }));
    EXPECT_EQ(LoadedNames(), Names{"Delta"});

    // A row gone: nothing is selected or loaded.
    controller->filterPresetList("", false, 1, false, 0, false);
    // Only Alpha is left when the answer "Gamma" arrives. Going by the row number would pick a
    // wrong preset or none.
    modal.duringMenu = [&] { controller->filterPresetList("Alpha", false, 1, false, 0, false); };
    modal.ChooseMenuItem("Gamma");
    bar->ShowPresetListPopup();
    EXPECT_EQ(controller->GetDatabase().mCurrentPreset.name, "Delta");
    EXPECT_FALSE(bar->IsLoadTimerRunning());
    // Long enough for a delayed load to show itself, if one had been started.
    nrv::test::Pump(300);
    EXPECT_EQ(LoadedNames(), Names{"Delta"});
}

TEST_F(ToolbarTest, SavesThatNeedANameGoThroughThePopup)
{
    ASSERT_TRUE(BuildToolbar());
    struct Case
    {
        std::string name;
        std::string pack;
        bool factory;
        bool asNew;
    };
    // Each case has one reason to ask for a name: the default name of a multi, a factory preset,
    // no pack, and an explicit "save as new".
    const std::vector<Case> cases = {
        {"New Multi", "Mine", false, false},
        {"Alpha", "Core", true, false},
        {"Alpha", "", false, false},
        {"Alpha", "Mine", false, true},
    };
    for (const Case& c : cases)
    {
        PresetData current;
        current.id = Preset(c.name, c.pack, c.factory, "Bass");
        manager.SetCurrentPreset(current, 0);
        // The popup is the same for all cases, so its records are emptied before each save.
        popup->opened.clear();
        popup->shown = 0;
        bar->Save(c.asNew, 0);
        ASSERT_EQ(popup->opened.size(), 1u) << c.name << c.pack;
        EXPECT_EQ(popup->opened[0].name, c.name);
        // The version is filled in from the manager for instrument 3, the one that Preset() sets;
        // the test itself leaves it alone.
        EXPECT_EQ(popup->opened[0].instrumentVersion, manager.GetInstrumentVersion(3));
        // The toolbar passes itself as the listener, so the popup's answer comes back to it.
        EXPECT_EQ(popup->savedTo, bar);
        EXPECT_EQ(popup->shown, 1);
    }
}

TEST_F(ToolbarTest, AUserPresetWithNameAndPackIsSavedAtOnceAndSelected)
{
    AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar());
    // Months count from 0 in juce::Time, so this is the 3rd of March 2016, 09:05 local time.
    const juce::Time now(2016, 2, 3, 9, 5, 0, 0, true);
    bar->SetClock([now] { return now; });
    PresetData current;
    current.id = Preset("Fresh", "Mine", false, "Pad");
    manager.SetCurrentPreset(current, 0);

    bar->Save(false, 0);
    EXPECT_TRUE(popup->opened.empty());
    // Asked from the controller, which shows that the save has also entered the preset in the
    // database.
    const std::string path = controller->GetPresetFilePath(current.id);
    ASSERT_FALSE(path.empty());
    PresetData stored;
    ASSERT_TRUE(LoadPresetFile(path, stored, true));
    // Stored in seconds, while the clock gives milliseconds.
    EXPECT_EQ(stored.id.timeStamp, static_cast<std::uint64_t>(now.toMilliseconds() / 1000));
    EXPECT_EQ(controller->GetDatabase().mCurrentPresetPath, path);
    auto* list = dynamic_cast<PresetBrowserResultList*>(views->FindComponent("PRL Body"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRows().size(), 2u);
    EXPECT_EQ(list->GetRows()[1].name, "Fresh");
    // Fresh comes after Alpha by name, so the saved preset is row 1, and it is selected there.
    EXPECT_THAT(list->GetSelectedRows(), ElementsAre(1));
}

TEST_F(ToolbarTest, TheSettingsMenuOffersItsItemsAndAboutEmitsOnlyOpenAbout)
{
    AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar());
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    std::vector<std::string> signals;
    nrv::test::RecordVoid(*bar, "OpenAbout", signals);
    nrv::test::RecordVoid(*bar, "OpenAudioSettings", signals);
    nrv::test::RecordVoid(*bar, "LoadPreset", signals);

    modal.ChooseMenuItem(BrowserToolbarPreset::kAbout);
    bar->ShowSettingsMenu();
    ASSERT_EQ(modal.Records().size(), 1u);
    // The items as offered, the sub-menus' ones in their place (no packs for no current preset).
    const ScriptedModal::Record& menu = modal.Records()[0];
    // The sub-menus are flattened into one list, with "Small" and "Large" from the view's
    // resolutions. "Audio Settings" is not offered until it is enabled below.
    EXPECT_EQ(menu.items.joinIntoString("|"),
              juce::StringArray({"Save", "Save As...", "Import...", "Export Preset...", "Small", "Large", "About"})
                  .joinIntoString("|"));
    EXPECT_EQ(signals, Names{"OpenAbout"});
    // The button is not left pressed after the menu has closed.
    EXPECT_FALSE(bar->GetSettingsButton()->GetToggleState());

    // The two changes show up separately in the next menu: this one adds "Audio Settings", and the
    // design mode turns "Save" into "Save (SD)".
    nrv::test::CallSlot<int>(*bar, "SetAudioSettingsEnabled", 1);
    manager.soundDesign = true;
    modal.ChooseMenuItem(BrowserToolbarPreset::kAudioSettings);
    bar->ShowSettingsMenu();
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].items.joinIntoString("|"),
              juce::StringArray({"Save (SD)", "Save As...", "Import...", "Export Preset...", "Small", "Large",
                                 "Audio Settings", "About"})
                  .joinIntoString("|"));
    EXPECT_EQ(signals, (Names{"OpenAbout", "OpenAudioSettings"}));
}

TEST_F(ToolbarTest, ExportsProposeADatedFileAndABankExportHoldsThePacksPresets)
{
    AddFile("Alpha", "Mine");
    AddFile("Gamma", "Mine");
    AddFile("Other", "Theirs");
    // Indexed, but its file is gone: left out of the bank.
    controller->AddOrUpdatePreset(Preset("Ghost", "Mine", false, "Pad"), presets + "/Kestrel/User/Mine/Ghost", 1, true);
    ASSERT_TRUE(BuildToolbar());
    // A fixed clock, because the date and time become part of the proposed file name.
    bar->SetClock([] { return juce::Time(2016, 2, 3, 9, 5, 0, 0, true); });
    PresetData current;
    current.id = Preset("Pad", "Mine", false, "Pad");
    manager.SetCurrentPreset(current, 0);
    const std::string instrument = manager.GetInstrumentName(3);
    // The month 2 counts from 0 and is written as 03, so the name ends in 20160303_09h05.
    EXPECT_EQ(bar->ProposedExportFile("Preset", "Pad"),
              juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                  .getChildFile(instrument + "_Preset_Pad_20160303_09h05"));

    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    const juce::File bank = nrv::test::DataRoot().getChildFile("bank.nrvp");
    // Choosing a pack in the menu leads on to a file dialog, so both answers are queued and two
    // records are expected.
    modal.ChooseMenuItem("Mine");
    modal.ChooseFiles({bank});
    bar->ShowSettingsMenu();
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Export Bank User/Mine");
    EXPECT_EQ(modal.Records()[1].text, "*.nrvp");
    ASSERT_TRUE(bank.existsAsFile());
    // A second manager reads the bank into a folder of its own, so the import does not mix with
    // the presets that were exported.
    CountingManager reader;
    reader.SetBaseFolder(nrv::test::DataRoot().getChildFile("imported").getFullPathName().toStdString());
    Names imported;
    nrv::test::CapturedLogLines log("preset error\n");
    for (const PresetData& preset : reader.ImportPresets(bank.getFullPathName().toStdString()))
        imported.push_back(preset.id.name);
    EXPECT_EQ(log.Count("Import : "), 0);
    // Sorted because the order within the bank is not what is tested.
    std::sort(imported.begin(), imported.end());
    // "Other" belongs to another pack and "Ghost" has no file, so two of the four are in the bank.
    EXPECT_EQ(imported, (Names{"Alpha", "Gamma"}));
}

TEST_F(ToolbarTest, AnEmptyExtensionOffersEveryFileAndAnImportReselectsTheCurrentPreset)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    ASSERT_TRUE(BuildToolbar(0, Toolbar(R"(popup-item-height="20")")));
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", alpha, 0);
    // Makes Alpha the current preset in the browser too, as loading through the toolbar's slot
    // does not pass through the browser.
    browser->SelectLoadedPreset(controller->GetResults()[0].id, alpha);

    PresetData incoming;
    incoming.id = Preset("Imported", "Shared", false, "Lead");
    const juce::File bundle = nrv::test::DataRoot().getChildFile("incoming.bundle");
    // The file to import is written by the export itself. Its ending is not the usual one, so it
    // can be offered only when every file is.
    ASSERT_TRUE(manager.ExportPresets(bundle.getFullPathName().toStdString(), {incoming}));

    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    modal.ChooseMenuItem(BrowserToolbarPreset::kImport);
    modal.ChooseFiles({bundle});
    bar->ShowSettingsMenu();
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Import Presets");
    EXPECT_EQ(modal.Records()[1].text, "*");
    auto* list = dynamic_cast<PresetBrowserResultList*>(views->FindComponent("PRL Body"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRows().size(), 2u);
    EXPECT_EQ(list->GetRows()[1].name, "Imported");
    // The import has refreshed the list, which now has two rows. Alpha is selected again, and the
    // imported preset is listed without becoming the current one.
    EXPECT_THAT(list->GetSelectedRows(), ElementsAre(0));
    EXPECT_EQ(controller->GetDatabase().mCurrentPresetPath, alpha);
}

TEST_F(ToolbarTest, AResolutionItemSwitchesTheBuilder)
{
    ASSERT_TRUE(BuildToolbar());
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    // The item's text is the resolution's name from the view description.
    modal.ChooseMenuItem("Large");
    bar->ShowSettingsMenu();
    EXPECT_EQ(views->GetCurrentResolutionName(), "Large");
}

TEST_F(ToolbarTest, TheMultiInstrumentLayoutPutsThePresetButtonInTheTypeButtonsPlace)
{
    // Set before the build, since the toolbar arranges its buttons while it is being built.
    SetCurrentInstrumentIdForTesting(1);
    ASSERT_TRUE(BuildToolbar());
    EXPECT_FALSE(bar->GetTypeButton()->isVisible());
    // Moved from x = 100 to 0, the type button's place. The neighbours move by the same 100:
    // previous from 60 to -40, which puts it outside the toolbar, and next from 300 to 200.
    EXPECT_EQ(bar->GetPresetButton()->getBounds(), juce::Rectangle<int>(0, 0, 200, 50));
    EXPECT_EQ(bar->GetPreviousButton()->getX(), -40);
    EXPECT_EQ(bar->GetNextButton()->getX(), 200);
    EXPECT_FALSE(bar->GetPresetButton()->isEnabled());
    EXPECT_EQ(bar->GetPresetButton()->GetTextColourInactive(), juce::Colour(0x00FFFFFFu));
    auto* lib = dynamic_cast<Button*>(views->FindComponent("Toolbar_Preset_Lib"));
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->GetText(), "Studio View");
    EXPECT_EQ(lib->GetIconAttributes().mIconText, "\xEE\xA5\xAF");

    // The marks, for a preset button 200 x 50 at (100, 0).
    bar->GetPresetButton()->setBounds(100, 0, 200, 50);
    // The button's right edge is 300 and the mark starts 15 before it, at 285. A mark 10 high in a
    // height of 50 begins at 20.
    EXPECT_EQ(bar->GetMarkBounds(), (std::vector<juce::Rectangle<float>>{{285, 20, 10, 10}}));
    PresetData multi;
    multi.id = Preset("Duo", "Mine", false, "_Multis_");
    multi.id.instrument = 1;
    multi.id.mode = 1;
    manager.SetCurrentPreset(multi, 0);
    // A current multi adds a second mark, 5 pixels further left than the first.
    EXPECT_EQ(bar->GetMarkBounds(), (std::vector<juce::Rectangle<float>>{{285, 20, 10, 10}, {280, 20, 10, 10}}));
    // The marks show, although the button's own text colours are cleared.
    const juce::Rectangle<int> marks(276, 16, 24, 18);
    const juce::Image drawn = bar->createComponentSnapshot(marks);
    // With the id back at 0 the same area is drawn without marks, so the two pictures can be
    // compared.
    SetCurrentInstrumentIdForTesting(0);
    EXPECT_TRUE(bar->GetMarkBounds().empty());
    const juce::Image plain = bar->createComponentSnapshot(marks);
    int changed = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            changed += drawn.getPixelAt(x, y) != plain.getPixelAt(x, y) ? 1 : 0;
    // Of the 24 * 18 = 432 pixels a fair number must differ; the exact count depends on how the
    // edges are drawn.
    EXPECT_GT(changed, 20);
}

TEST_F(ToolbarTest, AMissingMenuImageKeepsTheDescribedLayout)
{
    // Deleted before the build, when the toolbar looks for its images. SetUp copies it again for
    // the next test.
    nrv::test::DataRoot().getChildFile("res/bitmap/predefined/Zoom.svg").deleteFile();
    SetCurrentInstrumentIdForTesting(1);
    ASSERT_TRUE(BuildToolbar());
    EXPECT_FALSE(bar->HasMenuIcons());
    EXPECT_TRUE(bar->GetTypeButton()->isVisible());
    // The position from the description, although the instrument id is 1: without all its images
    // the toolbar does not rearrange itself.
    EXPECT_EQ(bar->GetPresetButton()->getBounds(), juce::Rectangle<int>(100, 0, 200, 50));
    EXPECT_TRUE(bar->GetPresetButton()->isEnabled());
}

TEST_F(ToolbarTest, TheTypePopupFiltersByTheChosenBlockAndLoadsTheChosenPreset)
{
    AddFile("Alpha", "Mine", "Bass");
    AddFile("Beta", "Mine", "Lead");
    AddFile("Delta", "Mine", "Pad");
    AddFile("Gamma", "Mine", "Bass");
    ASSERT_TRUE(BuildToolbar());
    auto* types = dynamic_cast<SmartFilledComponent*>(views->FindComponent("Types Filter"));
    ASSERT_NE(types, nullptr);
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);

    // Items: "FILTER" (the results) first, then "ALL TYPES" by name, then one block per type.
    struct Case
    {
        int item;
        std::string preset;
        std::string buttonText;
        Names selectedTypes;
        std::size_t rows;
    };
    // Each case starts with the filters left by the one before. The second opens with "Bass"
    // chosen, so its first block has only Alpha and Gamma, and item 2 is Gamma. In the third, item
    // 4 is the second of 3 to 6, which is Beta.
    const std::vector<Case> cases = {
        {10, "Gamma", "Bass", {"Bass"}, 2}, // 1-4 filter, 5-8 all types, 9-10 Bass
        {2, "Gamma", "Bass", {"Bass"}, 2},  // 1-2 filter (Alpha, Gamma): no filter changes
        {4, "Beta", "ALL TYPES", {}, 4},    // 3-6 all types
        {12, "Delta", "Pad", {"Pad"}, 1},   // 1-4 filter, 5-8 all types, 9-10 Bass, 11 Lead, 12 Pad
    };
    for (const Case& c : cases)
    {
        // Remembered per case, as the list of loads grows over the whole test.
        const std::size_t loads = manager.loads.size();
        modal.ChooseMenuItem(c.item);
        bar->ShowTypePopup();
        EXPECT_FALSE(bar->GetTypeButton()->GetToggleState());
        EXPECT_EQ(ButtonText(bar->GetTypeButton()), c.buttonText) << c.item;
        EXPECT_EQ(types->GetSelectedNames(), c.selectedTypes) << c.item;
        EXPECT_EQ(controller->GetResults().size(), c.rows) << c.item;
        EXPECT_EQ(controller->GetDatabase().mCurrentPreset.name, c.preset) << c.item;
        EXPECT_EQ(bar->GetLoadTimerInterval(), BrowserToolbarPreset::kReloadDelay) << c.item;
        // Waits for a new load, or for the timer to stop without one, which is what happens when
        // the chosen preset is already loaded.
        ASSERT_TRUE(RunUntil([&] { return manager.loads.size() > loads || !bar->IsLoadTimerRunning(); }));
        // The same file as the current preset stays pending instead of loading again.
        if (manager.loads.size() > loads)
            EXPECT_EQ(manager.loads.back().id.name, c.preset) << c.item;
        else
            EXPECT_EQ(manager.GetCurrentPresetId().name, c.preset) << c.item;
    }
    // Three loads for four choices, as the second case picks Gamma again.
    EXPECT_EQ(LoadedNames(), (Names{"Gamma", "Beta", "Delta"}));
}

TEST_F(ToolbarTest, NotificationsShowTheNamesOfThePresetOrOfTheToolbarsSlot)
{
    ASSERT_TRUE(BuildToolbar());
    std::vector<std::string> signals;
    // Records the two signals that carry a slot besides the text, in the form "name text slot".
    const auto recordPair = [&](const std::string& name)
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(bar->GetSignal(name, entry));
        DeclarativeUI::SignalOf<const std::string&, int>(entry)->connect(
            [&signals, name](const std::string& text, int slot)
            { signals.push_back(name + " " + text + " " + std::to_string(slot)); });
    };
    nrv::test::Record<const std::string&>(*bar, "ChangeCurrentPresetName", signals);
    nrv::test::Record<const std::string&>(*bar, "ChangeCurrentPresetMultiName", signals);
    nrv::test::Record<const std::string&>(*bar, "ChangeCurrentInstrumentName", signals);
    recordPair("SlotX_PresetNameChanged");
    recordPair("SlotX_InstrumentNameChanged");

    PresetData single;
    single.id = Preset("Solo", "Mine", false, "Bass");
    manager.SetCurrentPreset(single, 0);
    manager.SetModified(true);
    // Emptied because setting the preset has already sent signals of its own.
    signals.clear();
    manager.PostNotification(1);
    // The star marks a modified preset, on the button and in the signal alike.
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Solo*");
    EXPECT_EQ(signals,
              (Names{"ChangeCurrentPresetName Solo*", "ChangeCurrentInstrumentName " + manager.GetInstrumentName(3)}));

    PresetData multi;
    multi.id = Preset("Duo", "Mine", false, "_Multis_");
    multi.id.instrument = 1;
    multi.id.mode = 1;
    multi.children = {Preset("Left", "Mine", false, "Bass"), Preset("Right", "Mine", false, "Lead")};
    // Another instrument than the 3 of the first child, so that the two instrument names can be
    // told apart.
    multi.children[1].instrument = 5;
    signals.clear();
    manager.SetCurrentPreset(multi, 0);
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Duo");
    // For a multi the slots are reported one by one, counted from 0: "Left" is 0 and "Right" is 1.
    EXPECT_EQ(signals, (Names{"ChangeCurrentPresetMultiName Duo", "SlotX_PresetNameChanged Left 0",
                              "SlotX_InstrumentNameChanged " + manager.GetInstrumentName(3) + " 0",
                              "SlotX_PresetNameChanged Right 1",
                              "SlotX_InstrumentNameChanged " + manager.GetInstrumentName(5) + " 1"}));

    // A renamed slot: the third notification.
    signals.clear();
    // The slot is counted from 1 here, so 2 is reported as 1 in the signal. The renaming also
    // makes the multi count as modified, hence the star.
    manager.RenameSlotPreset("Renamed", 2);
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Duo*");
    EXPECT_EQ(std::count(signals.begin(), signals.end(), "SlotX_PresetNameChanged Renamed 1"), 1);

    // The toolbar of slot 2 shows that slot's preset and tells nothing of the other slots.
    NewController();
    ASSERT_TRUE(BuildToolbar(2));
    manager.SetCurrentPreset(multi, 0);
    // Slot 2 is the second child, so this toolbar shows "Right" and not the multi's own name.
    EXPECT_EQ(ButtonText(bar->GetPresetButton()), "Right");
}

TEST_F(ToolbarTest, AnUnloadedDatabaseLibraryIsReportedAtEveryRunAndTheLoadGoesOn)
{
    // NewController() is not used here, since this controller needs a database path of its own
    // with an unusable library beside it. The order of taking down is the same.
    view.reset();
    views.reset();
    manager.ResetPresetBrowserController();
    const std::string db = nrv::test::DataRoot().getChildFile("broken/data/preset.db").getFullPathName().toStdString();
    const juce::File library(SqliteLibraryPathBeside(db));
    library.getParentDirectory().createDirectory();
    // Has to be in place before the controller is made, because the library is looked for at that
    // point.
    nrv::test::WriteFile(library, "not a library");
    juce::File(db).getParentDirectory().createDirectory();
    auto broken = std::make_unique<PresetBrowserController>(db, Names{"Kestrel"}, "Kestrel", false, false);
    controller = broken.get();
    manager.SetPresetBrowserController(std::move(broken));
    ASSERT_FALSE(controller->GetDatabase().GetDatabase().IsLoaded());
    ASSERT_TRUE(BuildToolbar());
    ASSERT_TRUE(bar->isVisible());

    const std::string path = presets + "/Kestrel/User/Mine/Loose";
    PresetData loose;
    loose.id = Preset("Loose", "Mine", false, "Pad");
    // Saved to disk but not entered in the database, which could not take it.
    ASSERT_TRUE(loose.SaveToFolder(presets + "/Kestrel"));
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    // One answer for each of the two runs below, the timer called by hand and the request to load;
    // each opens its own error dialog.
    modal.PressButton("Ok");
    modal.PressButton("Ok");
    bar->RunLoadTimer();
    nrv::test::CallSlot<const std::string&, int>(*bar, "NewPresetToLoad", path, 0);
    ASSERT_EQ(modal.Records().size(), 2u);
    // The browser's error dialog, whose message the save popup's tests read.
    for (const ScriptedModal::Record& record : modal.Records())
    {
        EXPECT_EQ(record.kind, ScriptedModal::Kind::Form);
        EXPECT_EQ(record.title, "Error");
        EXPECT_EQ(record.items, juce::StringArray{"Ok"});
    }
    // The preset is read from its file, so the load succeeds although the database is not
    // available.
    EXPECT_EQ(LoadedNames(), Names{"Loose"});
}
} // namespace
