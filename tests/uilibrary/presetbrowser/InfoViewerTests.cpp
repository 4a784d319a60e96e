/*
 * Exercises the preset info viewer beside a full preset browser: showing a selection, editing,
 * saving, moving, deleting and marking favourites. Each view is generated as XML, written to a
 * file and built over a new controller with its own folder and database. Preset files are written
 * and indexed first, rows are then selected by name, and the viewer's slots are called as its
 * buttons would call them. Results are read back from both the preset files and the database,
 * because the viewer has to keep the two in step. Dialog answers are scripted and must be queued
 * before the call that opens the dialog.
 */
#include "platform/AtomicFile.h"
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "tests/uilibrary/support/CallSlot.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/PresetFiles.h"
#include "uilibrary/presetbrowser/BrowserCombobox.h"
#include "uilibrary/presetbrowser/BrowserToolbarPreset.h"
#include "uilibrary/presetbrowser/PresetBrowser.h"
#include "uilibrary/presetbrowser/PresetInfoViewer.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::platform::ScopedModal;
using nrv::platform::ScriptedModal;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// Answers the sound design question from a plain flag, which is false unless a test changes it.
class ViewerManager : public BasicPresetManager
{
public:
    bool IsSoundDesignMode() override { return soundDesign; }
    bool soundDesign = false;
};

// Builds the view without parameter controllers: a request for one yields null, so no component
// gets bound to a parameter.
class ViewerBuilder : public DeclarativeUI::UIBuilder
{
public:
    ViewerBuilder(IPresetManager* manager, DeclarativeUI::SmartComponent* root)
        : UIBuilder(manager, BasicMidiAssignmentManager::GetInstance(), root, 0)
    {
    }
    IParameterController* CreateParameterController(int, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
};

// Writes one list element with the colours and line height that the filters share. The caller's
// attributes are appended last and have to be complete name and value pairs, since nothing is
// quoted or escaped here.
std::string InfoList(const std::string& element, const std::string& title, int y, const std::string& attributes)
{
    return "<" + element + " title=\"" + title + "\" x=\"0\" y=\"" + std::to_string(y) +
           "\" w=\"150\" h=\"30\" item-h=\"BROWSER_LINE_HEIGHT\" text-color=\"FFE0E0E0\" item-bg-color=\"FF101010\" "
           "item-active-color=\"FF00A0FF\" item-hover-color=\"FF505050\" " +
           attributes + "/>";
}

// Our browser with its filter panel, as the viewer finds it beside itself.
std::string Browser()
{
    // The two pack filters read the same table and column and differ only in the factory value, 0
    // for user packs and 1 for factory packs. An attached_comp has to equal the title of the list
    // inside its viewport, so both must be renamed together.
    return std::string(R"(<presetbrowser title="Smart_preset_browser" x="0" y="0" w="400" h="300">)") +
           InfoList("smartfilledcomponent", "User Packs Filter", 0,
                R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="0")") +
           InfoList("smartfilledcomponent", "Factory Packs Filter", 30,
                R"(table="Packs" column="pi.pack" filter-column="factory" filter-value="1")") +
           R"(<zoomablecomponent title="Filter Viewport" x="0" y="60" w="150" h="40" attached_comp="Types Filter">)" +
           InfoList("smartfilledcomponent", "Types Filter", 0, R"(table="Types" column="pi.type")") +
           "</zoomablecomponent>" +
           InfoList("filtercharacteristicsholder", "Characteristics Filter", 100,
                R"(table="Characteristics" column="name")") +
           InfoList("playlistcomponent", "Playlists Filter", 130,
                R"(table="Playlists" column="name" not-matching="show" elem-by-row="1")") +
           InfoList("smartfilledcomponent", "Instruments Filter", 160,
                R"(table="Instruments" column="pi.instrument_key" hide="1")") +
           R"(<button title="Instruments Filter Label" x="0" y="160" w="40" h="10" hide="1"/>
              <button title="clear_filter_button" x="0" y="190" w="40" h="20"/>
              <zoomablecomponent title="Results" x="160" y="40" w="220" h="200" attached_comp="PRL Body">
              <presetbrowserresultlist title="PRL Body" x="0" y="0" w="220" h="200"/></zoomablecomponent>
              <presetbrowserresultlistheader title="PRL Header" x="160" y="0" w="220" h="40">
              <button title="PRL Header Sort Button 1" x="100" y="20" w="10" h="10"/>
              <button title="PRL Header Sort Button 2" x="120" y="20" w="10" h="10"/>
              <button title="PRL Header Sel Button" x="140" y="20" w="10" h="10"/></presetbrowserresultlistheader>
              <presetbrowserresultlistfooter title="PRL Footer" x="160" y="240" w="220" h="20"/>
              <smartsearchbar title="searchbar" x="0" y="215" w="150" h="20"/>
              <okcanceldialog title="missing playlist delete dialog" x="0" y="0" w="10" h="10" window-title="Delete"/>)" +
           nrv::test::SavePopupDescription() + "</presetbrowser>";
}

// The viewer and its children, without the child of title `without`, or with `replacement` in
// its place.
std::string Viewer(const std::string& without = "", const std::string& replacement = "")
{
    // Each child is paired with its title so that a test can drop or replace exactly one of them.
    // The titles are what the viewer looks up, and they also appear in its error texts.
    const std::pair<const char*, std::string> children[] = {
        {"Preset Name Editor", R"(<textbox title="Preset Name Editor" x="0" y="0" w="100" h="20" editable="1"/>)"},
        {"Preset Instrument Editor",
         R"(<textbox title="Preset Instrument Editor" x="0" y="20" w="100" h="20" editable="1"/>)"},
        {"Preset Sound Designer Editor",
         R"(<textbox title="Preset Sound Designer Editor" x="0" y="40" w="100" h="20" editable="1"/>)"},
        {"Preset Comments Editor",
         R"(<textbox title="Preset Comments Editor" x="0" y="60" w="100" h="20" editable="1"/>)"},
        {"Preset Type Selector", nrv::test::BrowserComboboxDescription("Preset Type Selector", "Types", 80)},
        {"Preset Pack Selector", nrv::test::BrowserComboboxDescription("Preset Pack Selector", "Packs", 100)},
        {"preset_viewer_characteristics",
         R"(<editablesmartfilledcomponent title="preset_viewer_characteristics" x="0" y="120" w="150" h="40" )"
         R"(item-h="BROWSER_LINE_HEIGHT" table="Characteristics" column="name" not-matching="show"/>)"},
        {"Playlists Viewer", R"(<smartfilledcomponent title="Playlists Viewer" x="0" y="160" w="150" h="40" )"
                             R"(item-h="BROWSER_LINE_HEIGHT" table="Playlists" column="name" not-matching="show"/>)"},
        {"Preset Favorite Selector", R"(<button title="Preset Favorite Selector" x="0" y="200" w="20" h="20"/>)"},
        {"edit save preset view button",
         R"(<button title="edit save preset view button" x="30" y="200" w="40" h="20"/>)"},
        {"delete cancel preset button",
         R"(<button title="delete cancel preset button" x="80" y="200" w="40" h="20"/>)"},
    };
    std::string text = R"(<preset-viewer title="Preset Viewer" x="400" y="0" w="200" h="300">)";
    // The title is compared by content. With the default empty `without` no title matches and all
    // children are written; a matching title with an empty replacement leaves the child out.
    for (const auto& [name, child] : children)
        text += name == without ? replacement : child;
    return text + "</preset-viewer>";
}

// Kept apart from the viewer's text because the dialog is a sibling of the viewer in the view, and
// so that a view can be described without it.
const char* const kDialog = R"(<okcanceldialog title="confirm delete preset dialog" x="0" y="0" w="10" h="10" )"
                            R"(window-title="Presets"/>)";

// The viewer's connections: its two buttons and the browser's selection.
const char* const kInfoConnections = R"(
    <connect title="c1" src="edit save preset view button" signal="ToggleStatus" slot="switch-edit-mode"
             dest="Preset Viewer"/>
    <connect title="c2" src="delete cancel preset button" signal="ToggleStatus" slot="delete-preset"
             dest="Preset Viewer"/>
    <connect title="c3" src="PRL Body" signal="ListChanged" slot="UpdatePresetInfo" dest="Preset Viewer"/>
    <connect title="c4" src="Smart_preset_browser" signal="NewPresetToDisplay" slot="component-event"
             dest="Preset Viewer"/>)";

// Owns one view at a time together with the manager, controller and folder behind it. The usual
// order in a test is AddFile, Build, Select, StartEditing, change fields, Save. A loop over cases
// calls Fresh before each one.
class InfoViewerTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Comes before any view is built, because both the browser and the viewer need
        // okcanceldialog elements.
        RegisterDialogElements();
        Fresh();
    }
    // A new controller over an empty folder; a browser attaches its filter panel to a controller
    // once, so every view gets one.
    void Fresh()
    {
        // Clears an injected write fault first, so that one left by an earlier step cannot spoil
        // the files written next.
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        // The components go first, then their builder, and the controller last, because live
        // components may still refer to it. The viewer and browser pointers are not cleared here
        // and must not be used again before the next successful Build.
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // The counter keeps folders apart when one test calls Fresh repeatedly. SetUp takes number
        // 1, so the first case of a loop that calls Fresh works in the folder ending in 2 and
        // finds no files from before.
        root = nrv::test::DataRoot()
                   .getChildFile("viewer-" + test + std::to_string(++made))
                   .getFullPathName()
                   .toStdString();
        fs::create_directories(root);
        manager.SetBaseFolder(root);
        // Instrument 3 is also the one AddFile writes into its presets, so the folder and the
        // identity have to be changed together.
        instrumentFolder = (fs::path(root) / manager.GetInstrumentFullName(3)).string();
        auto fresh =
            std::make_unique<PresetBrowserController>(root + "/preset.db", Names{"Kestrel"}, "Kestrel", false, false);
        // The plain pointer is taken before ownership moves to the manager. It stays valid until
        // the manager's controller is reset.
        controller = fresh.get();
        manager.SetPresetBrowserController(std::move(fresh));
    }
    void TearDown() override
    {
        // Follows the same order as Fresh, and releases everything built on the base fixture
        // before that fixture is torn down.
        nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        BrowserTest::TearDown();
    }
    // A preset file below the instrument's folder, indexed.
    std::string AddFile(const std::string& name, const std::string& pack, bool factory = false,
                        const std::string& comment = "", const std::string& type = "Bass")
    {
        // Writes the file first and then indexes it, so the database row points to a file that
        // exists. The path returned is the one on disk; the database keeps the form given by
        // NormalisePresetPath, which is why comparisons with file_path convert it first.
        PresetData preset;
        preset.id.name = name;
        preset.id.pack = pack;
        preset.id.factory = factory;
        preset.id.type = type;
        preset.id.instrument = 3;
        preset.id.soundDesigner = "Ann";
        preset.id.comment = comment;
        EXPECT_TRUE(preset.SaveToFolder(instrumentFolder));
        const std::string path = preset.id.GetFilePath(instrumentFolder);
        controller->AddOrUpdatePreset(preset.id, path, 1, true);
        return path;
    }
    std::string PathOf(const std::string& name, const std::string& pack, bool factory = false) const
    {
        // Computes where a preset belongs without touching the disk: "Omega" in pack "Mine" gives
        // User/Mine/Omega below the instrument's folder, or Factory/Mine/Omega for a factory
        // preset. The file name is the bare preset name.
        return (fs::path(instrumentFolder) / (factory ? "Factory" : "User") / pack / name).string();
    }
    bool Build(const std::string& viewerText = Viewer(), const std::string& extra = "")
    {
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        view->setSize(600, 300);
        views = std::make_unique<ViewerBuilder>(&manager, view.get());
        // The same file is overwritten by each Build. The description joins the constants, the
        // browser, the viewer, the dialog and any extra element, followed by the connections
        // between the buttons, the result list and the viewer.
        const juce::File file = nrv::test::DataRoot().getChildFile("viewer_view.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       "<components x=\"0\" y=\"0\" w=\"600\" h=\"300\">" + Browser() + viewerText +
                                       kDialog + extra + "</components><actions>" + kInfoConnections +
                                       "</actions></rootnode>");
        // A failed build returns before the two pointers are looked up, so they keep whatever they
        // held. Tests expecting failure must not use them.
        if (!views->BuildUI(file.getFullPathName().toStdString(), ""))
            return false;
        viewer = dynamic_cast<PresetInfoViewer*>(views->FindComponent("Preset Viewer"));
        browser = dynamic_cast<PresetBrowser*>(views->FindComponent("Smart_preset_browser"));
        return viewer != nullptr && browser != nullptr;
    }
    template <typename Component> Component& Get(const std::string& title)
    {
        // The title must belong to a component of the requested class in the current view. A
        // component of another class counts as not found.
        auto* found = dynamic_cast<Component*>(views->FindComponent(title));
        EXPECT_NE(found, nullptr) << title;
        return *found;
    }
    TextBox& Field(const std::string& title) { return Get<TextBox>(title); }
    BrowserCombobox& Selector(const std::string& title) { return Get<BrowserCombobox>(title); }
    Button& Edit() { return Get<Button>("edit save preset view button"); }
    Button& Delete() { return Get<Button>("delete cancel preset button"); }
    // Selects the result rows of those names and shows them.
    void Select(const Names& names)
    {
        // The list is refreshed first, so that presets added or changed since the view was built
        // are present and row numbers are current.
        browser->RefreshResults(true);
        std::vector<int> rows;
        const auto& results = browser->GetResultList()->GetRows();
        for (const std::string& name : names)
            for (std::size_t i = 0; i < results.size(); ++i)
                if (results[i].name == name)
                    rows.push_back(static_cast<int>(i));
        // Equal sizes show that each name was found exactly once. A missing name gives too few
        // rows, and a name shared by two presets gives too many, so names in a test have to be
        // unique.
        ASSERT_EQ(rows.size(), names.size());
        browser->GetResultList()->SetSelectedRows(rows, false);
        nrv::test::CallSlot(*viewer, "UpdatePresetInfo");
    }
    void StartEditing()
    {
        // The slot is a toggle: the first call enters editing if the selection allows it, which is
        // checked at once.
        nrv::test::CallSlot<int>(*viewer, "switch-edit-mode", 1);
        ASSERT_TRUE(viewer->IsEditing());
    }
    // Makes the same call as StartEditing. What turns it into a save is that the viewer is already
    // editing, so the order of the two matters.
    void Save() { nrv::test::CallSlot<int>(*viewer, "switch-edit-mode", 1); }
    std::map<std::string, std::string> Row(const std::string& name)
    {
        std::map<std::string, std::string> row;
        // Reads the row by name alone and joins its pack to get the pack's name and kind. The map
        // stays empty when no preset has that name, which is how tests check that a row is gone.
        controller->GetDatabase().GetDatabase().QueryNamedTexts(
            "SELECT pi.key_id, pi.file_path, pi.comment, pi.favorite, p.name AS pack, p.factory FROM Preset_Id pi "
            "INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.name = ?",
            row, {name});
        return row;
    }
    PresetDataId FileId(const std::string& path)
    {
        // Reads the identity back from the file itself, so a value that reached the database but
        // not the disk is noticed.
        PresetData preset;
        EXPECT_TRUE(LoadPresetFile(path, preset, false)) << path;
        return preset.id;
    }
    static bool Exists(const std::string& path) { return fs::exists(path); }

    // Declared first and therefore destroyed last among these members, so output stays captured
    // while the manager and the view go away.
    nrv::test::CaptureStdout quiet;
    ViewerManager manager;
    int made = 0;
    std::string root;
    std::string instrumentFolder;
    // Borrowed from the manager, which owns the controller. Fresh replaces it, so a copy kept
    // across that call would dangle.
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<DeclarativeUI::SmartComponent> view;
    std::unique_ptr<ViewerBuilder> views;
    // Both point into the view and are valid from a successful Build until the view is reset.
    PresetInfoViewer* viewer = nullptr;
    PresetBrowser* browser = nullptr;
};

TEST_F(InfoViewerTest, MissingOrMistypedChildrenEndTheBuildWithTheirTexts)
{
    struct Case
    {
        std::string without;
        std::string replacement;
        std::string text;
    };
    // Carries the right title on a button instead of a text box. The viewer asks for a class as
    // well as a title, so it reports the same "not found" text as for a missing child.
    const std::string wrongClass = R"(<button title="Preset Name Editor" x="0" y="0" w="10" h="10"/>)";
    const std::vector<Case> cases = {
        {"preset_viewer_characteristics", "",
         "Mandatory component preset_viewer_characteristics for the characteristics not found"},
        {"Preset Comments Editor", "", "Mandatory component Preset Comments Editor not found"},
        {"Preset Name Editor", wrongClass, "Mandatory component Preset Name Editor not found"},
        {"Preset Instrument Editor", "", "Mandatory component Preset Instrument Editor not found"},
        {"Preset Pack Selector", "", "Mandatory component Preset Pack Selector not found"},
        {"Preset Favorite Selector", "",
         "Mandatory component Preset Favorite Selector for the favorite button not found"},
        {"edit save preset view button", "", "Mandatory component edit save preset view button not found"},
        {"delete cancel preset button", "", "Mandatory component delete cancel preset button not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Even a failed build needs a new controller for the next attempt. The log capture starts
        // after that, so the count of one covers the build alone.
        Fresh();
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(Build(Viewer(c.without, c.replacement)));
        EXPECT_EQ(log.Count(c.text), 1);
    }
}

TEST_F(InfoViewerTest, TheDialogIsMandatoryThePlaylistsViewerOnlyLogged)
{
    {
        // Built by hand because Build always adds the dialog. Without it the viewer refuses to
        // finish, even though all its own children are there.
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        views = std::make_unique<ViewerBuilder>(&manager, view.get());
        const juce::File file = nrv::test::DataRoot().getChildFile("viewer_nodialog.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       "<components x=\"0\" y=\"0\" w=\"600\" h=\"300\">" + Browser() + Viewer() +
                                       "</components></rootnode>");
        nrv::test::CapturedLogLines log("gui debug\n");
        EXPECT_FALSE(views->BuildUI(file.getFullPathName().toStdString(), ""));
        EXPECT_EQ(log.Count("Mandatory component confirm delete preset dialog not found"), 1);
    }
    Fresh();
    nrv::test::CapturedLogLines log("notice error\n");
    // The playlists viewer is reported with the same "Mandatory" wording, but its absence does not
    // end the build. The selection below shows that the rest of the viewer still works without it.
    ASSERT_TRUE(Build(Viewer("Playlists Viewer")));
    EXPECT_EQ(log.Count("Mandatory component Playlists Viewer not found"), 1);
    EXPECT_FALSE(viewer->GetShouldSaveBounds());
    AddFile("Alpha", "Mine");
    Select({"Alpha"});
    EXPECT_EQ(Field("Preset Name Editor").GetText(), "Alpha");
}

TEST_F(InfoViewerTest, ASelectionShowsTheSharedValuesAndMultipleSelectionWhereTheyDiffer)
{
    AddFile("Alpha", "Mine", false, "warm");
    AddFile("Gamma", "Other", false, "cold");
    // Playlist slots count from 0 in the controller and from 1 on screen: slot 4 is shown as "5 -
    // Live". The preset is named by its normalised path, the form in which the database stores it.
    controller->AddOrRenamePlaylist("Live", 4, false);
    controller->SetPlaylistSlot(PresetBrowserController::NormalisePresetPath(PathOf("Alpha", "Mine")), 4, 0);
    ASSERT_TRUE(Build());

    Select({"Alpha"});
    EXPECT_EQ(Field("Preset Name Editor").GetText(), "Alpha");
    EXPECT_EQ(Selector("Preset Pack Selector").GetText(), "Mine");
    EXPECT_EQ(Field("Preset Comments Editor").GetText(), "warm");
    EXPECT_EQ(Field("Preset Sound Designer Editor").GetText(), "Ann");
    auto& playlists = Get<SmartFilledComponent>("Playlists Viewer");
    ASSERT_GE(playlists.GetEntryCount(), 1);
    EXPECT_EQ(playlists.GetEntry(0)->GetText(), "5 - Live");

    // A field keeps its value where all selected presets agree, here type "Bass" and designer
    // "Ann". Where they differ, as in name and pack, it shows "Multiple Selection" instead.
    Select({"Alpha", "Gamma"});
    EXPECT_EQ(Field("Preset Name Editor").GetText(), "Multiple Selection");
    EXPECT_EQ(Selector("Preset Pack Selector").GetText(), "Multiple Selection");
    EXPECT_EQ(Selector("Preset Type Selector").GetText(), "Bass");
    EXPECT_EQ(Field("Preset Sound Designer Editor").GetText(), "Ann");
    EXPECT_EQ(viewer->GetInfo().keyIds.size(), 2u);
    StartEditing();
    // One name cannot serve two files, so the name field is disabled for a multiple selection,
    // while a comment may be given to all. The instrument cannot be edited here either.
    EXPECT_FALSE(Field("Preset Name Editor").isEnabled());
    EXPECT_TRUE(Field("Preset Comments Editor").isEnabled());
    EXPECT_FALSE(Field("Preset Instrument Editor").IsEditable());
    EXPECT_EQ(Edit().GetText(), "Save");
    EXPECT_EQ(Delete().GetText(), "Cancel");
}

TEST_F(InfoViewerTest, SavingSeveralKeepsTheirPacksAndUntouchedCommentsAndWritesATypedOne)
{
    const std::string alpha = AddFile("Alpha", "Mine", false, "warm");
    const std::string gamma = AddFile("Gamma", "Other", false, "cold");
    ASSERT_TRUE(Build());
    Select({"Alpha", "Gamma"});
    StartEditing();
    // Only the designer is typed. The pack and comment fields differ between the presets, and
    // saving must leave those values as they were instead of writing "Multiple Selection" into the
    // files.
    Field("Preset Sound Designer Editor").SetTextValue("Bob");
    Save();
    EXPECT_FALSE(viewer->IsEditing());
    EXPECT_EQ(FileId(alpha).pack, "Mine");
    EXPECT_EQ(FileId(gamma).pack, "Other");
    EXPECT_EQ(FileId(alpha).comment, "warm");
    EXPECT_EQ(FileId(gamma).comment, "cold");
    EXPECT_EQ(FileId(gamma).soundDesigner, "Bob");
    EXPECT_EQ(Row("Alpha")["comment"], "warm");
    EXPECT_EQ(Row("Gamma")["pack"], "Other");

    Select({"Alpha", "Gamma"});
    StartEditing();
    // Once the comment has been typed it is no longer a mixed value, so the same text replaces
    // both "warm" and "cold", in the files and in the rows.
    Field("Preset Comments Editor").SetTextValue("both");
    Save();
    EXPECT_EQ(FileId(alpha).comment, "both");
    EXPECT_EQ(FileId(gamma).comment, "both");
    EXPECT_EQ(Row("Gamma")["comment"], "both");
}

TEST_F(InfoViewerTest, ANewNameRenamesInPlaceAndANewPackMovesTheFileAndKeepsItCurrent)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    ASSERT_TRUE(Build());
    Select({"Alpha"});
    StartEditing();
    Field("Preset Name Editor").SetTextValue("Omega");
    Save();
    const std::string omega = PathOf("Omega", "Mine");
    // A rename leaves one file and one row. The old file and the old name disappear, and the new
    // file carries the new name inside it as well as in its path.
    EXPECT_FALSE(Exists(alpha));
    ASSERT_TRUE(Exists(omega));
    EXPECT_EQ(FileId(omega).name, "Omega");
    EXPECT_EQ(Row("Omega")["file_path"], PresetBrowserController::NormalisePresetPath(omega));
    EXPECT_TRUE(Row("Alpha").empty());

    // The moved preset is the current one: it stays current under its new identity.
    PresetData current;
    current.id = FileId(omega);
    // Makes the preset current in the manager and also records its path in the controller. A later
    // move has to update both, or the current preset would still refer to the old file.
    manager.SetCurrentPreset(current, 0);
    controller->SetPendingPreset(current.id, PresetBrowserController::NormalisePresetPath(omega), 0);
    Select({"Omega"});
    StartEditing();
    // "Fresh" is a pack that does not exist yet. Saving creates it as a user pack and moves the
    // file from User/Mine to User/Fresh.
    Selector("Preset Pack Selector").SetText("Fresh");
    Save();
    const std::string moved = PathOf("Omega", "Fresh");
    EXPECT_FALSE(Exists(omega));
    ASSERT_TRUE(Exists(moved));
    EXPECT_EQ(FileId(moved).pack, "Fresh");
    EXPECT_EQ(Row("Omega")["pack"], "Fresh");
    EXPECT_EQ(Row("Omega")["factory"], "0");
    EXPECT_EQ(manager.GetCurrentPresetId().pack, "Fresh");
    EXPECT_EQ(controller->GetDatabase().mCurrentPresetPath, PresetBrowserController::NormalisePresetPath(moved));
}

TEST_F(InfoViewerTest, ATargetThatExistsOnDiskIsRefusedAndNothingChanges)
{
    struct Case
    {
        std::string label;
        Names selected;
        std::string name;
        std::string pack;
    };
    // The first target is known to the database, while the second exists only as a file, so a
    // lookup in the database alone would miss it. In the third, Alpha could move to "Other" but
    // Beta could not, and then neither may move.
    const std::vector<Case> cases = {
        {"indexed", {"Alpha"}, "Beta", ""},
        {"unindexed", {"Alpha"}, "Hidden", ""},
        {"several moved", {"Alpha", "Beta"}, "", "Other"},
    };
    for (const Case& c : cases)
    {
        Fresh();
        const std::string alpha = AddFile("Alpha", "Mine", false, "a");
        const std::string beta = AddFile("Beta", "Mine", false, "b");
        // Files the database does not know: one beside Alpha, one where a pack move puts Beta.
        PresetData unknown;
        // Takes Alpha's identity under another name and saves it without indexing, which puts a
        // file on disk that has no row.
        unknown.id = FileId(alpha);
        unknown.id.name = "Hidden";
        ASSERT_TRUE(unknown.SaveToFolder(instrumentFolder));
        unknown.id = FileId(beta);
        unknown.id.pack = "Other";
        // A comment of its own tells this file from the indexed Beta, whose comment is "b". If the
        // move overwrote it, the comment would change.
        unknown.id.comment = "other";
        ASSERT_TRUE(unknown.SaveToFolder(instrumentFolder));
        ASSERT_TRUE(Build());
        Select(c.selected);
        StartEditing();
        if (!c.name.empty())
            Field("Preset Name Editor").SetTextValue(c.name);
        if (!c.pack.empty())
            Selector("Preset Pack Selector").SetText(c.pack);
        // The comment is changed along with the target, so a save that wrote some of its values
        // before noticing the conflict would show up in the checks below.
        Field("Preset Comments Editor").SetTextValue("changed");
        ScriptedModal modal;
        ScopedModal scoped(modal);
        // The dialog opens during Save and takes the next scripted answer, so the answer has to be
        // waiting already.
        modal.PressButton("Ok");
        Save();
        ASSERT_EQ(modal.Records().size(), 1u) << c.label;
        EXPECT_EQ(Get<OkCancelDialog>("confirm delete preset dialog").GetTitle(), "Overwriting") << c.label;
        EXPECT_EQ(Get<OkCancelDialog>("confirm delete preset dialog").GetMessageLabel().getText().toStdString(),
                  "You are trying to update to an existing preset.\nOperation not permitted.");
        // All four files and Alpha's row are compared with their starting values, including those
        // of the presets that were in the way.
        EXPECT_EQ(FileId(alpha).comment, "a") << c.label;
        EXPECT_EQ(FileId(beta).comment, "b") << c.label;
        EXPECT_EQ(FileId(PathOf("Beta", "Other")).comment, "other") << c.label;
        EXPECT_EQ(FileId(PathOf("Hidden", "Mine")).name, "Hidden") << c.label;
        EXPECT_EQ(Row("Alpha")["comment"], "a") << c.label;
        EXPECT_EQ(Row("Alpha")["file_path"], PresetBrowserController::NormalisePresetPath(alpha)) << c.label;
    }
}

TEST_F(InfoViewerTest, AFailingWriteKeepsThatPresetsFileAndRowAndTheOthersAreSaved)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    ASSERT_TRUE(Build());
    Select({"Alpha"});
    StartEditing();
    Field("Preset Name Editor").SetTextValue("Omega");
    nrv::test::CapturedLogLines log("preset error\n");
    // The fault covers Save alone. The file was written before it was set, and it is lifted again
    // before anything else is written.
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Rename);
    Save();
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
    // The row may change only after the new file is in place. With the write failing, the old
    // file, its name and its row all remain, and neither a file nor a row called "Omega" appears.
    EXPECT_TRUE(Exists(alpha));
    EXPECT_FALSE(Exists(PathOf("Omega", "Mine")));
    EXPECT_EQ(FileId(alpha).name, "Alpha");
    EXPECT_EQ(Row("Alpha")["file_path"], PresetBrowserController::NormalisePresetPath(alpha));
    EXPECT_TRUE(Row("Omega").empty());
    EXPECT_EQ(log.Count("Preset file cannot be written"), 1);

    // A pack folder that cannot be made stops only its own preset.
    controller->SetFactoryEditing(true);
    const std::string core = AddFile("Core", "Mine", true);
    fs::create_directories(fs::path(instrumentFolder) / "User");
    // A plain file takes the place where the folder User/Blocked would have to be created, so the
    // user preset cannot move there. Factory/Blocked is free, so the factory preset can.
    nrv::test::WriteFile(juce::File((fs::path(instrumentFolder) / "User" / "Blocked").string()), "x");
    Select({"Alpha", "Core"});
    StartEditing();
    Selector("Preset Pack Selector").SetText("Blocked");
    Save();
    // The two presets part ways within one save: Alpha keeps its file and pack, while Core has
    // moved and has the new pack in both its file and its row.
    EXPECT_TRUE(Exists(alpha));
    EXPECT_EQ(Row("Alpha")["pack"], "Mine");
    EXPECT_FALSE(Exists(core));
    EXPECT_EQ(FileId(PathOf("Core", "Blocked", true)).pack, "Blocked");
    EXPECT_EQ(Row("Core")["pack"], "Blocked");
    EXPECT_EQ(Row("Core")["factory"], "1");
}

TEST_F(InfoViewerTest, ATypedPackIsAddedOfTheEditingKindAndEachPresetKeepsItsOwnKind)
{
    struct Case
    {
        bool factoryEditing;
        bool factoryPreset;
        std::string factory;
    };
    // The mode and the preset's kind match in both cases. The typed pack then gets factory "0" or
    // "1", and the file lands below User or Factory accordingly.
    for (const Case& c : {Case{false, false, "0"}, Case{true, true, "1"}})
    {
        Fresh();
        controller->SetFactoryEditing(c.factoryEditing);
        AddFile("Alpha", "Mine", c.factoryPreset);
        ASSERT_TRUE(Build());
        Select({"Alpha"});
        StartEditing();
        Selector("Preset Pack Selector").SetText("Brand New");
        Save();
        EXPECT_EQ(Row("Alpha")["pack"], "Brand New");
        EXPECT_EQ(Row("Alpha")["factory"], c.factory);
        EXPECT_TRUE(Exists(PathOf("Alpha", "Brand New", c.factoryPreset)));
    }
    Fresh();
    // Same-named packs of both kinds: each preset joins the pack of its own kind.
    controller->SetFactoryEditing(true);
    AddFile("User One", "Mine");
    AddFile("Factory One", "Core", true);
    // The user pack "Shared" is asked for beforehand and the key is not needed. After saving, the
    // same name has to stand for two packs, told apart by their factory value.
    controller->GetPackKey("Shared", false);
    ASSERT_TRUE(Build());
    // One preset of each kind is selected while factory editing is on. The typed name is common to
    // both, but each stays in its own branch of the folder and its own kind of pack.
    Select({"User One", "Factory One"});
    StartEditing();
    Selector("Preset Pack Selector").SetText("Shared");
    Save();
    EXPECT_EQ(Row("User One")["pack"], "Shared");
    EXPECT_EQ(Row("User One")["factory"], "0");
    EXPECT_EQ(Row("Factory One")["pack"], "Shared");
    EXPECT_EQ(Row("Factory One")["factory"], "1");
    EXPECT_TRUE(Exists(PathOf("User One", "Shared")));
    EXPECT_TRUE(Exists(PathOf("Factory One", "Shared", true)));
}

TEST_F(InfoViewerTest, DeletingAsksFirstAndRemovesFilesAndRows)
{
    struct Case
    {
        Names selected;
        std::string question;
    };
    // The question counts the selected presets and uses the singular for one.
    const std::vector<Case> cases = {
        {{"Alpha"}, "Are you sure you want to delete 1 preset ?"},
        {{"Alpha", "Beta", "Gamma"}, "Are you sure you want to delete 3 presets ?"},
    };
    for (const Case& c : cases)
    {
        Fresh();
        std::vector<std::string> paths;
        // The selected names are the first ones of this list, so paths[i] belongs to selected[i].
        // "Zeta" is never selected and must survive in both cases.
        for (const char* name : {"Alpha", "Beta", "Gamma", "Zeta"})
            paths.push_back(AddFile(name, "Mine"));
        ASSERT_TRUE(Build());
        Select(c.selected);
        ScriptedModal modal;
        ScopedModal scoped(modal);
        // Refuses first. The same slot is then called again with "Ok", which shows that a
        // cancelled deletion leaves the file there and can be repeated.
        modal.PressButton("Cancel");
        nrv::test::CallSlot<int>(*viewer, "delete-preset", 1);
        auto& dialog = Get<OkCancelDialog>("confirm delete preset dialog");
        EXPECT_EQ(dialog.GetTitle(), "Delete Presets");
        EXPECT_EQ(dialog.GetMessageLabel().getText().toStdString(), c.question);
        EXPECT_TRUE(Exists(paths[0]));
        modal.PressButton("Ok");
        nrv::test::CallSlot<int>(*viewer, "delete-preset", 1);
        for (std::size_t i = 0; i < c.selected.size(); ++i)
        {
            EXPECT_FALSE(Exists(paths[i])) << c.selected[i];
            EXPECT_TRUE(Row(c.selected[i]).empty()) << c.selected[i];
        }
        EXPECT_TRUE(Exists(paths[3]));
        // After the deletion the first remaining row is selected, so the list is not left without
        // a selection.
        EXPECT_THAT(browser->GetResultList()->GetSelectedRows(), ElementsAre(0));
        // Confirms that the scripted dialogs ran as planned in both rounds.
        EXPECT_TRUE(modal.Problems().isEmpty());
    }
}

TEST_F(InfoViewerTest, AFactoryPresetOutsideFactoryEditingIsNeitherEditedNorDeleted)
{
    const std::string core = AddFile("Core", "Core", true);
    ASSERT_TRUE(Build());
    int saveAs = 0;
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(viewer->GetSignal("SaveAs", entry));
    // The counter is captured by reference, so the signal must not fire once the test body has
    // ended.
    DeclarativeUI::SignalOf<>(entry)->connect([&saveAs] { ++saveAs; });
    Select({"Core"});
    EXPECT_FALSE(Edit().isVisible());
    EXPECT_FALSE(Delete().isVisible());
    // The buttons are hidden, but the slot can still be reached through a connection. Calling it
    // directly shows that the viewer itself refuses to edit.
    nrv::test::CallSlot<int>(*viewer, "switch-edit-mode", 1);
    EXPECT_FALSE(viewer->IsEditing());

    // A double click on the name would otherwise be a way into editing. For this preset it asks
    // for "SaveAs" once and leaves the viewer out of editing.
    viewer->OnComponentDoubleClicked(&Field("Preset Name Editor"),
                                     nrv::test::MouseAt(Field("Preset Name Editor"), 2, 2));
    EXPECT_EQ(saveAs, 1);
    EXPECT_FALSE(viewer->IsEditing());

    ScriptedModal modal;
    ScopedModal scoped(modal);
    modal.PressButton("Ok");
    // The dialog still opens, with an explanation in place of the question. The scripted press of
    // "Ok" must not delete anything.
    nrv::test::CallSlot<int>(*viewer, "delete-preset", 1);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(Get<OkCancelDialog>("confirm delete preset dialog").GetMessageLabel().getText().toStdString(),
              "You are not allowed to delete the selected presets");
    const ScriptedModal::Record& record = modal.Records()[0];
    // Items and their enabled states are parallel lists, so the position of "Ok" gives its state.
    // It is present but disabled.
    const int ok = record.items.indexOf("Ok");
    ASSERT_GE(ok, 0);
    EXPECT_FALSE(record.enabled[ok]);
    EXPECT_TRUE(Exists(core));
    EXPECT_FALSE(Row("Core").empty());
}

TEST_F(InfoViewerTest, TheFavouriteFollowsTheButtonInDatabaseAndFiles)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    const std::string beta = AddFile("Beta", "Mine");
    ASSERT_TRUE(Build());
    Select({"Alpha", "Beta"});
    Button& favourite = Get<Button>("Preset Favorite Selector");
    for (const bool on : {true, false})
    {
        // The toggle state is set before the mouse up is delivered, because the viewer takes the
        // new value from the button at that moment. The second pass turns it off again, so
        // clearing is covered too.
        favourite.SetToggleState(on);
        viewer->OnComponentMouseUp(&favourite, nrv::test::MouseAt(favourite, 2, 2));
        // The value goes to all selected presets, in their files as well as in their rows, without
        // entering editing.
        for (const std::string& path : {alpha, beta})
            EXPECT_EQ(FileId(path).favourite, on) << path;
        EXPECT_EQ(Row("Alpha")["favorite"], on ? "1" : "0");
        EXPECT_EQ(Row("Beta")["favorite"], on ? "1" : "0");
    }
}

TEST_F(InfoViewerTest, TheNewMultiPlaceholderShowsMultiAndItsEditButtonAsksForSaveAs)
{
    ASSERT_TRUE(Build());
    controller->SetFiltersAttached(true);
    int saveAs = 0;
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(viewer->GetSignal("SaveAs", entry));
    DeclarativeUI::SignalOf<>(entry)->connect([&saveAs] { ++saveAs; });
    // This multi is never saved or indexed, and the database holds no presets. All that the viewer
    // shows of it comes from the manager's current preset; instrument 1 is displayed as "MULTI".
    PresetData multi;
    multi.id.name = "New Multi";
    multi.id.instrument = 1;
    multi.id.pack = "Mine";
    multi.id.comment = "fresh";
    manager.SetCurrentPreset(multi, 0);
    viewer->CurrentPresetChanged();
    EXPECT_TRUE(viewer->IsNewMultiShown());
    EXPECT_EQ(Field("Preset Instrument Editor").GetText(), "MULTI");
    EXPECT_EQ(Field("Preset Name Editor").GetText(), "New Multi");
    EXPECT_EQ(Field("Preset Comments Editor").GetText(), "fresh");
    EXPECT_EQ(Edit().GetText(), "Save");
    EXPECT_FALSE(Delete().isVisible());
    // There is no file to edit yet, so the button labelled "Save" asks for "SaveAs" through the
    // same slot that starts editing for a stored preset.
    nrv::test::CallSlot<int>(*viewer, "switch-edit-mode", 1);
    EXPECT_EQ(saveAs, 1);
    // A selection update with nothing selected must not push the placeholder aside. The browser's
    // own event does, even with an empty path.
    nrv::test::CallSlot<>(*viewer, "UpdatePresetInfo");
    EXPECT_TRUE(viewer->IsNewMultiShown());
    nrv::test::CallSlot<const std::string&, int>(*viewer, "component-event", "", 0);
    EXPECT_FALSE(viewer->IsNewMultiShown());
}

TEST_F(InfoViewerTest, WhileOnePresetsInformationIsSavedTheToolbarRefusesToLoad)
{
    const std::string alpha = AddFile("Alpha", "Mine");
    const std::string beta = AddFile("Beta", "Mine");
    ASSERT_TRUE(Build(Viewer(), R"(<browser_toolbar_preset title="Toolbar" x="0" y="0" w="400" h="50"/>)"));
    auto& bar = Get<BrowserToolbarPreset>("Toolbar");
    std::vector<bool> editedWhileChanged;
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(viewer->GetSignal("ComponentChanged", entry));
    nrv::test::CapturedLogLines log("preset warning\n");
    // The toolbar is asked to load another preset from inside the viewer's change signal, while
    // the save is still running. The order matters: a request made after Save would find the
    // edited mark already cleared.
    DeclarativeUI::SignalOf<const std::string&>(entry)->connect(
        [&](const std::string&)
        {
            editedWhileChanged.push_back(manager.IsInfoEdited());
            nrv::test::CallSlot<const std::string&, int>(bar, "NewPresetToLoad", beta, 0);
        });
    Select({"Alpha"});
    StartEditing();
    Field("Preset Comments Editor").SetTextValue("new words");
    Save();
    // The change is announced once, and the manager is marked as edited at that moment. The mark
    // has to be gone after the save, or later loads would be refused as well.
    EXPECT_THAT(editedWhileChanged, ElementsAre(true));
    EXPECT_FALSE(manager.IsInfoEdited());
    EXPECT_EQ(log.Count("Do not load the preset when we changed its info through the info panel"), 1);
    // The request is dropped and not kept for later: no path is left pending that could be loaded
    // once the save is over.
    EXPECT_TRUE(bar.GetPendingPath().empty());
}
} // namespace
