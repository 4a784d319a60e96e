#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/presetbrowser/PlaylistComponent.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"
#include "uilibrary/presetbrowser/SmartSearchBar.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"

#include <gmock/gmock.h>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::platform::ScriptedModal;
using testing::ElementsAre;
using Names = std::vector<std::string>;
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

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
        return nullptr;
    }
};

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

std::string Browser(const std::string& title, const std::string& without = "", const std::string& replacement = "")
{
    std::string children;
    for (const auto& [name, text] : BrowserParts())
        children += name == without ? replacement : text;
    return "<presetbrowser title=\"" + title + "\" x=\"0\" y=\"0\" w=\"400\" h=\"300\" highlight-color=\"FF112233\" " +
           "darker-color-coef=\"0.25\">" + children + "</presetbrowser>";
}

const char* const kConnections = R"(
    <connect title="c1" src="searchbar" signal="SearchChanged" slot="UpdateResult" dest="Browser"/>
    <connect title="c2" src="PRL Body" signal="StartDraggingPresetList" slot="StartDraggingPresetList"
             dest="Playlists Filter"/>)";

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

class BrowserViewTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        RegisterDialogElements();
        MakeController({"Kestrel"});
    }
    void TearDown() override
    {
        view.reset();
        views.reset();
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        BrowserTest::TearDown();
    }
    void MakeController(const Names& hostKeys)
    {
        view.reset();
        views.reset();
        BasicPresetManager::GetInstance()->ResetPresetBrowserController();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        const juce::File folder = nrv::test::DataRoot().getChildFile("view-" + test + std::to_string(++made));
        folder.createDirectory();
        auto controllerMade = std::make_unique<PresetBrowserController>(
            folder.getChildFile("preset.db").getFullPathName().toStdString(), hostKeys, "Kestrel", false, false);
        controller = controllerMade.get();
        BasicPresetManager::GetInstance()->SetPresetBrowserController(std::move(controllerMade));
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        view->setSize(400, 300);
        views = std::make_unique<ViewBuilder>(view.get());
    }
    void AddPresets()
    {
        controller->AddOrUpdatePreset(Preset("Alpha", "Mine", false, "Bass"), "/nowhere/Alpha", 1, true);
        controller->AddOrUpdatePreset(Preset("Beta", "Core", true, "Lead"), "/nowhere/Beta", 1, true);
        controller->AddOrUpdatePreset(Preset("Delta", "Core", true, "Pad"), "/nowhere/Delta", 1, true);
        controller->AddOrUpdatePreset(Preset("Gamma", "Mine", false, "Bass"), "/nowhere/Gamma", 1, true);
    }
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
        return dynamic_cast<Component*>(views->FindComponent(title));
    }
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
        const juce::Point<int> at(button.getX() + 2,
                                  button.getY() + static_cast<int>(static_cast<float>(button.getHeight()) * fraction));
        return SourceDetails(description, source, at);
    }

    nrv::test::CaptureStdout quiet;
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<DeclarativeUI::SmartComponent> view;
    std::unique_ptr<ViewBuilder> views;
    int made = 0;
};

TEST_F(BrowserViewTest, MissingChildrenEndTheLoadingWithTheirText)
{
    struct Case
    {
        std::string without;
        std::string replacement;
        std::string text;
    };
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
        MakeController({"Kestrel"});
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
    MakeController({"Vox Ensemble"});
    EXPECT_TRUE(Build(Browser("Browser", "Instruments Filter")));
}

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
    EXPECT_EQ(first->GetHighlightColour(), juce::Colour(0xFF112233));
    EXPECT_FLOAT_EQ(first->GetDarkerColourCoef(), 0.25f);
    EXPECT_FALSE(first->GetShouldSaveBounds());
    EXPECT_EQ(first->GetSecondarySortColumn(), 2) << "the basic manager stores no column";
    EXPECT_THAT(RowNames(), ElementsAre("Alpha", "Beta", "Delta", "Gamma"));
    EXPECT_EQ(Footer(), "0 of 4 Selected");
    EXPECT_EQ(second->GetResultList(), nullptr);
    second->RefreshResults(true);
    EXPECT_EQ(controller->GetBrowser(), first);
    // The controller forgets a browser that goes.
    view.reset();
    EXPECT_EQ(controller->GetBrowser(), nullptr);
}

TEST_F(BrowserViewTest, SortingSwapsTheColumnsAndStoresOnlyTheSecondColumn)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* browser = Get<PresetBrowser>("Browser");
    ASSERT_NE(browser, nullptr);
    struct Step
    {
        std::function<void()> action;
        int primary;
        bool primaryDescending;
        int secondary;
        bool secondaryDescending;
        Names rows;
    };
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
    browser->OnColumnTypeChanged(1);
    EXPECT_TRUE(RowNames().empty());
    browser->OnColumnTypeChanged(6);
    EXPECT_EQ(browser->GetPrimarySortColumn(), 6);
    EXPECT_EQ(RowNames(), (Names{"Beta", "Delta", "Alpha", "Gamma"}));
    EXPECT_EQ(Get<PresetBrowserResultList>("PRL Body")->GetRows().front().secondText, "Core");
}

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
        ASSERT_TRUE(browser->GetSignal(name, entry));
        DeclarativeUI::SignalOf<const std::string&, int>(entry)->connect(
            [&signals, name](const std::string& text, int) { signals.push_back(std::string(name) + " " + text); });
    }

    list->SetSelectedRows({2}, false);
    browser->OnSelectionChanged({2});
    EXPECT_THAT(signals, ElementsAre("NewPresetSelected /nowhere/Delta", "NewPresetToDisplay "));
    EXPECT_EQ(Footer(), "1 of 4 Selected");

    // A keystroke: the search bar's signal reaches the browser through the view's connection.
    Get<SmartSearchBar>("searchbar")->SetTextValue("ta");
    EXPECT_THAT(RowNames(), ElementsAre("Beta", "Delta"));
    EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Footer(), "1 of 2 Selected");
    Get<SmartSearchBar>("searchbar")->SetTextValue("mm");
    EXPECT_THAT(RowNames(), ElementsAre("Gamma"));
    EXPECT_TRUE(list->GetSelectedRows().empty());
    EXPECT_EQ(Footer(), "0 of 1 Selected");

    signals.clear();
    Get<SmartSearchBar>("searchbar")->SetTextValue("");
    list->SetSelectedRows({0, 1}, false);
    browser->OnSelectionChanged({0, 1});
    EXPECT_THAT(signals, ElementsAre("NewPresetToDisplay "));
    EXPECT_EQ(Footer(), "2 of 4 Selected");

    // A row outside the results is still selected and counted.
    signals.clear();
    browser->SelectResult(9);
    EXPECT_EQ(Footer(), "1 of 4 Selected");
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
    Get<SmartFilledComponent>("Factory Packs Filter")->SetSelection({});

    // The clear button empties the search and the filters.
    Get<SmartFilledComponent>("Types Filter")->SetSelection({"Bass"});
    Get<SmartSearchBar>("searchbar")->SetTextValue("a");
    browser->onSmartComponentClicked(browser->GetClearButton(), nrv::test::MouseAt(*browser, 1, 1));
    EXPECT_EQ(browser->GetSearchText(), "");
    EXPECT_TRUE(Get<SmartFilledComponent>("Types Filter")->GetSelectedItems().empty());
    EXPECT_EQ(Get<PlaylistComponent>("Playlists Filter")->GetSelectedPlaylist(), -1);
    EXPECT_EQ(RowNames().size(), 4u);
}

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
    ASSERT_EQ(playlists->GetEntryCount(), 4);
    EXPECT_EQ(playlists->GetEntry(0)->GetText(), "1 - A");
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "2 - B");
    EXPECT_NE(playlists->GetEntry(0)->GetDeleteButton(), nullptr);
    EXPECT_EQ(playlists->NextPlaylistIndex(), 3);

    // Slots 0 to 125 of A filled: one more preset fits, two do not.
    for (int slot = 0; slot < 126; ++slot)
        controller->SetPlaylistSlot("/nowhere/Alpha", 0, slot);
    for (int slot = 0; slot < 5; ++slot)
        controller->SetPlaylistSlot("/nowhere/Beta", 1, slot);
    const std::vector<std::pair<int, int>> used = {{0, 126}, {1, 5}, {2, 0}, {7, -1}};
    for (const auto& [number, length] : used)
        EXPECT_EQ(playlists->UsedLength(number), length) << number;
    playlists->StartDraggingPresetList(1);
    EXPECT_THAT(playlists->GetAcceptsDrop(), ElementsAre(true, true, true, false));
    playlists->StartDraggingPresetList(2);
    EXPECT_THAT(playlists->GetAcceptsDrop(), ElementsAre(false, true, true, false));

    // Real drags of the result list: 3 presets onto B go after its last filled slot.
    nrv::test::DragWindow window(*view, 400, 300);
    nrv::test::CapturedLogLines log("preset debug\n");
    const auto dropOn = [&](int entry, const std::vector<int>& rows)
    {
        list->SetSelectedRows(rows, false);
        window.StartDrag(*list, {20, 5}, {20, 40});
        list->SetSelectedRows(rows, false);
        playlists->AddPresetToPlaylist(
            Over(*playlists, entry, 0.5f, list, PresetBrowserResultList::kRowDragDescription));
        window.Pointer(*list, 20, 40, false);
        window.WaitForDragEnd();
    };
    dropOn(1, {0, 1, 2});
    dropOn(1, {0, 1, 2});
    EXPECT_EQ(playlists->UsedLength(1), 11);
    dropOn(0, {3});
    EXPECT_EQ(playlists->UsedLength(0), 127);
    playlists->StartDraggingPresetList(1);
    EXPECT_FALSE(playlists->GetAcceptsDrop()[0]);
    dropOn(0, {3});
    EXPECT_EQ(playlists->UsedLength(0), -1);
    dropOn(0, {3});
    EXPECT_EQ(log.Count("Cannot add preset idx -1 on playlist 0"), 1);

    // Delete B: cancelled, then confirmed; the selected playlist A stays selected.
    playlists->SelectPlaylist(0);
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped(modal);
    modal.PressButton("Cancel");
    playlists->ConfirmDeletePlaylist(1);
    EXPECT_EQ(playlists->GetPendingDeletion(), -1);
    modal.PressButton("Ok");
    playlists->ConfirmDeletePlaylist(1);
    ASSERT_EQ(modal.Records().size(), 2u);
    EXPECT_EQ(modal.Records()[1].title, "Delete Playlist");
    playlists->timerCallback();
    ASSERT_EQ(playlists->GetEntryCount(), 3);
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "3 - C");
    EXPECT_EQ(playlists->GetSelectedPlaylist(), 0);

    // C dragged into the upper third of its own entry takes the free number 1; lower or first: nothing.
    EditableButton* dragged = playlists->GetEntry(1);
    EXPECT_EQ(playlists->GapNumberAt(Over(*playlists, 1, 0.6f, dragged)), -1);
    EXPECT_EQ(playlists->GapNumberAt(Over(*playlists, 0, 0.1f, dragged)), -1);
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
    controller->SetPlaylistSlot("/nowhere/Beta", 0, 2);
    playlists->SelectPlaylist(0);
    nrv::test::CallSlot(*browser, "UpdateResultPlaylist");
    EXPECT_TRUE(controller->IsPlaylistMode());
    EXPECT_EQ(header->GetTitle(), "Playlist : Live");
    ASSERT_GE(RowNames().size(), 3u);
    EXPECT_EQ(RowNames()[0], "Gamma");
    EXPECT_EQ(RowNames()[2], "Beta");

    // Row 0 dropped on slot 1: the target is written first, then the source emptied.
    nrv::test::CapturedLogLines log("preset debug\n");
    browser->OnPlaylistItemChanged(1, 0);
    browser->OnPlaylistItemChanged(0, -1);
    EXPECT_EQ(log.Count("Update preset "), 1);
    EXPECT_EQ(log.Count("Clean preset on playlist 0 at idx 0"), 1);
    ASSERT_GE(RowNames().size(), 3u);
    EXPECT_EQ(RowNames()[0], "");
    EXPECT_EQ(RowNames()[1], "Gamma");

    // Leaving the playlist view.
    nrv::test::CallSlot(*browser, "UpdateResult");
    EXPECT_FALSE(controller->IsPlaylistMode());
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
    controller->GetDatabase().mCurrentPresetPath = "/nowhere/Delta";
    nrv::test::CallSlot<const std::string&>(*browser, "UpdateResultStr", std::string());
    EXPECT_EQ(Get<PresetBrowserResultList>("PRL Body")->GetSelectedRows(), std::vector<int>{2});
    controller->GetDatabase().mCurrentPresetPath = "/nowhere/Gone";
    nrv::test::CallSlot<const std::string&>(*browser, "UpdateResultStr", std::string());
    EXPECT_THAT(signals, ElementsAre("NewPresetSelected /nowhere/Delta", "NewPresetToDisplay /nowhere/Delta",
                                     "NewPresetSelected /nowhere/Gone", "NewPresetToDisplay /nowhere/Gone"));
}

TEST_F(BrowserViewTest, AnEntryIsRenamedThroughItsTextAndADeletionWaitsForTheFlash)
{
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    playlists->AddPlaylist("Live");
    EditableButton& entry = *playlists->GetEntry(0);
    playlists->OnComponentMouseUp(entry.GetEditButton(), nrv::test::MouseAt(entry, 1, 1));
    EXPECT_TRUE(entry.IsEditing());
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
    EXPECT_EQ(playlists->GetFlashCountdown(), 9);
    modal.PressButton("Ok");
    playlists->ConfirmDeletePlaylist(0);
    EXPECT_EQ(controller->GetPlaylists().size(), 1u);
    playlists->timerCallback();
    EXPECT_EQ(playlists->GetFlashCountdown(), 8);
    EXPECT_TRUE(controller->GetPlaylists().empty());
    EXPECT_EQ(playlists->GetEntryCount(), 1);
}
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
        EXPECT_EQ(Get<PresetBrowser>("Browser")->HasSingleInstrument(), host.size() <= 1);
    }
}
TEST_F(BrowserViewTest, ARealPlaylistDragMovesItAndDestroysTheDraggedEntryInsideTheDrop)
{
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* playlists = Get<PlaylistComponent>("Playlists Filter");
    for (const char* name : {"A", "B", "C"})
        playlists->AddPlaylist(name);
    controller->DeletePlaylist(1);
    playlists->SetPlaylistEntries({"A", "C"}, true);
    ASSERT_EQ(playlists->GetEntryCount(), 3);
    EditableButton* dragged = playlists->GetEntry(1);
    ASSERT_EQ(dragged->GetText(), "3 - C");
    const juce::Component::SafePointer<EditableButton> watched(dragged);

    nrv::test::DragWindow window(*view, 400, 300);
    const int top = dragged->getHeight() / 3 - 2;
    window.StartDrag(*dragged, {5, dragged->getHeight() - 2}, {5, top});
    ASSERT_TRUE(window.isDragAndDropActive());
    window.Pointer(*dragged, 5, top, false);
    window.WaitForDragEnd();
    EXPECT_EQ(watched.getComponent(), nullptr);
    EXPECT_EQ(playlists->GetEntry(1)->GetText(), "2 - C");
    ASSERT_EQ(controller->GetPlaylists().size(), 2u);
    EXPECT_EQ(controller->GetPlaylists()[1].number, 1);
}
TEST_F(BrowserViewTest, TheSavePopupWaitsHiddenOverTheBrowser)
{
    AddPresets();
    ASSERT_TRUE(Build(Browser("Browser")));
    auto* popup = Get<PresetSavePopup>("PresetSavePopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
    popup->Open(Preset("Alpha", "Mine", false, "Bass"), nullptr);
    popup->Open(std::string());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->GetTransparentPanel().isVisible());
    EXPECT_EQ(popup->GetTransparentPanel().getParentComponent(), Get<PresetBrowser>("Browser"));
    EXPECT_EQ(popup->getBounds().getCentre(), Get<PresetBrowser>("Browser")->getLocalBounds().getCentre());
    auto* cancel = Get<Button>("Save Buttons Cancel");
    cancel->mouseUp(nrv::test::Click(*cancel));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(popup->GetTransparentPanel().isVisible());
}
} // namespace
