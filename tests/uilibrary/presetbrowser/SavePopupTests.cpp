/*
 * Builds a preset save popup and its combo boxes from generated XML, then drives them with
 * synthetic mouse clicks against a real preset manager and browser controller. Each test starts
 * with a fresh folder and database and builds a view. A popup test then opens the popup on an
 * identity and edits its fields; a press on Ok runs the checks and hands the result to a listener,
 * which writes it to disk. Modal dialogs and menus run inside the click, so their answers must be
 * scripted before it. Build failures are judged by the builder's result together with captured log
 * lines.
 */
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/presetbrowser/BrowserTestSupport.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/dialogs/DialogElements.h"
#include "uilibrary/dialogs/OkCancelDialog.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"
#include "uilibrary/preset/BasicPresetManager.h"
#include "uilibrary/preset/InstrumentTable.h"
#include "uilibrary/presetbrowser/BrowserCombobox.h"
#include "uilibrary/presetbrowser/PresetSavePopup.h"
#include "uilibrary/presetbrowser/SmartFilledComponent.h"
#include "uilibrary/presetdb/PresetBrowserController.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/TextBox.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>

namespace
{
using namespace Velmora::JuceVelmoraLib;
using nrv::platform::ScopedModal;
using nrv::platform::ScriptedModal;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// The basic manager whose sound-design mode a test sets.
class SoundDesignManager : public BasicPresetManager
{
public:
    bool IsSoundDesignMode() override { return soundDesign; }
    bool soundDesign = false;
};

// Builds the test views under a given root component. The parameter controller hook returns null,
// so no component in these views is tied to an instrument parameter.
class PopupViewBuilder : public DeclarativeUI::UIBuilder
{
public:
    PopupViewBuilder(IPresetManager* manager, DeclarativeUI::SmartComponent* root)
        : UIBuilder(manager, BasicMidiAssignmentManager::GetInstance(), root, 0)
    {
    }
    IParameterController* CreateParameterController(int, DeclarativeUI::SmartComponent*,
                                                    DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
};

// Saves what the popup confirms through the manager, as the preset toolbar does.
class SavingListener : public SavePopupListener
{
public:
    explicit SavingListener(IPresetManager& manager)
        : mManager(manager)
    {
    }
    void OnSave(const PresetDataId& identity) override
    {
        // Recorded before the write, so a test can count confirmed saves separately from checking
        // what reached the disk.
        saved.push_back(identity);
        PresetData preset;
        preset.id = identity;
        // One arbitrary parameter value is enough: the overwrite test only needs the written file
        // to differ from its "kept" marker.
        preset.values = {{"Cut", 0.75f}};
        mManager.SavePresetToDisk(preset, 0);
    }
    std::vector<PresetDataId> saved;

private:
    IPresetManager& mManager;
};

// Makes an identity whose mandatory entries are all filled, so a test changes only what it is
// about. The instrument matters for the name "New Multi", which the popup blanks on opening for
// instrument 1 but not for 3. The time stamp is left alone here; the save test checks that the
// popup supplies it.
PresetDataId Identity(const std::string& name, const std::string& pack, bool factory = false)
{
    PresetDataId id;
    id.name = name;
    id.pack = pack;
    id.factory = factory;
    id.instrument = 3;
    id.type = "Lead";
    id.soundDesigner = "Ann";
    id.comment = "Bright";
    id.characteristics = {"Warm"};
    return id;
}

class SavePopupTest : public nrv::test::BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        RegisterDialogElements();
        // The folder carries the test's name, so tests don't share preset files. It is emptied
        // before use rather than after, so files left by an earlier run can't make a preset look
        // as if it already exists.
        presets = nrv::test::DataRoot().getChildFile("presets-" + TestName());
        presets.deleteRecursively();
        presets.createDirectory();
        manager.SetBaseFolder(presets.getFullPathName().toStdString());
        MakeController();
    }
    void TearDown() override
    {
        // The view and its builder go before the controller they were built against, and the base
        // class is torn down last.
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        BrowserTest::TearDown();
    }
    static std::string TestName() { return testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // Replaces the controller, the root component and the builder together. A test calls it again
    // before building a second view, so that titles from the first one cannot be found. Component
    // pointers fetched earlier, popup included, belong to the old view and must be fetched anew.
    void MakeController()
    {
        view.reset();
        views.reset();
        manager.ResetPresetBrowserController();
        // Counting up gives each controller its own file, preset1.db from SetUp and preset2.db for
        // the next call, so nothing indexed through an earlier controller shows up in a later one.
        const juce::File database = presets.getChildFile("preset" + std::to_string(++made) + ".db");
        auto owned = std::make_unique<PresetBrowserController>(database.getFullPathName().toStdString(), Names{},
                                                               "Kestrel", false, false);
        // The manager takes ownership below. This raw pointer is good only until the manager's
        // controller is reset.
        controller = owned.get();
        manager.SetPresetBrowserController(std::move(owned));
        // Two user packs with a factory pack between them. The combo box tests depend on this
        // order: "Mine", "Core", "Yours" with factory packs, "Mine", "Yours" without. The paths
        // don't exist, so these presets are known from the index alone.
        controller->AddOrUpdatePreset(Identity("Alpha", "Mine"), "/nowhere/Alpha", 1, true);
        controller->AddOrUpdatePreset(Identity("Beta", "Core", true), "/nowhere/Beta", 1, true);
        PresetDataId pad = Identity("Gamma", "Yours");
        pad.type = "Pad";
        controller->AddOrUpdatePreset(pad, "/nowhere/Gamma", 1, true);
        view = std::make_unique<DeclarativeUI::SmartComponent>("View");
        view->setSize(400, 300);
        views = std::make_unique<PopupViewBuilder>(&manager, view.get());
    }
    // Writes the components into a description file and builds it into the current root. The file
    // name is the same each time, so the previous description is overwritten. Returns false when
    // the build fails, which several tests expect.
    bool BuildView(const std::string& components)
    {
        const juce::File file = nrv::test::DataRoot().getChildFile("save_popup_view.xml");
        nrv::test::WriteFile(file, "<rootnode>" + nrv::test::BrowserConstants() +
                                       "<components x=\"0\" y=\"0\" w=\"400\" h=\"300\">" + components +
                                       "</components></rootnode>");
        return views->BuildUI(file.getFullPathName().toStdString(), "");
    }
    // Yields null when the component found under the title is of another class, so a test can
    // check the kind as well as the title.
    template <typename Component> Component* Get(const std::string& title)
    {
        return dynamic_cast<Component*>(views->FindComponent(title));
    }
    // Returns null when the build fails and then leaves the popup member as it was. Tests assert
    // on the result first, because the accessors below dereference what they find without a check.
    PresetSavePopup* BuildPopup()
    {
        if (!BuildView(nrv::test::SavePopupDescription()))
            return nullptr;
        popup = Get<PresetSavePopup>("PresetSavePopup");
        return popup;
    }
    TextBox& Field(const std::string& title) { return *Get<TextBox>(title); }
    BrowserCombobox& Selector(const std::string& title) { return *Get<BrowserCombobox>(title); }
    OkCancelDialog& Dialog() { return *Get<OkCancelDialog>("missing save as information dialog"); }
    EditableSmartFilledComponent& Characteristics()
    {
        return *Get<EditableSmartFilledComponent>("Save Viewer Characteristics");
    }
    // Opens the popup on the identity, as the toolbar does.
    void OpenPopup(const PresetDataId& identity)
    {
        popup->Open(identity, &listener);
        popup->Open(std::string());
    }
    // Calls the button's handler directly, so everything the click sets off, modal dialogs
    // included, has finished when this returns.
    void Press(const std::string& title)
    {
        auto* button = Get<Button>(title);
        button->mouseUp(nrv::test::Click(*button));
    }
    // Reads the label of the popup's own dialog, which still holds its last message after the
    // dialog has been closed.
    std::string MessageText() { return Dialog().GetMessageLabel().getText().toStdString(); }
    // The names the characteristics list shows, add entry included.
    Names CharacteristicEntries()
    {
        Names names;
        for (int i = 0; i < Characteristics().GetUsedCount(); ++i)
            names.push_back(Characteristics().GetEntry(i)->GetText());
        return names;
    }

    // Declaration order counts here. The capture comes first, so it is in place while the other
    // members are created and destroyed, and the manager precedes the listener that keeps a
    // reference to it.
    nrv::test::CaptureStdout quiet;
    SoundDesignManager manager;
    SavingListener listener{manager};
    juce::File presets;
    PresetBrowserController* controller = nullptr;
    std::unique_ptr<DeclarativeUI::SmartComponent> view;
    std::unique_ptr<PopupViewBuilder> views;
    PresetSavePopup* popup = nullptr;
    int made = 0;
};

TEST_F(SavePopupTest, OpenFillsTheFieldsFromTheIdentity)
{
    ASSERT_NE(BuildPopup(), nullptr);
    EXPECT_FALSE(popup->isVisible());
    // Without "darkening-parent" the popup darkens its parent.
    EXPECT_EQ(popup->GetTransparentPanel().GetBackgroundColour(), juce::Colours::black.withAlpha(0.5f));

    PresetDataId identity = Identity("Alpha", "Mine");
    identity.characteristics = {"Warm", "Dark"};
    // The controller must know the characteristics before the popup opens: the list is expected to
    // show all known names, while only those of the identity are selected.
    controller->AddCharacteristics({"Warm", "Dark"});
    OpenPopup(identity);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(Field("Save Preset Name Editor").GetText(), "Alpha");
    EXPECT_EQ(Field("Save Author Name Editor").GetText(), "Ann");
    EXPECT_EQ(Field("Save Comment Name Editor").GetText(), "Bright");
    EXPECT_EQ(Selector("Save Pack Selector").GetText(), "Mine");
    EXPECT_EQ(Selector("Save Type Selector").GetText(), "Lead");
    Names known;
    controller->GetAllCharacteristicNames(known);
    known.push_back(SmartFilledComponent::kAddEntryText);
    EXPECT_THAT(CharacteristicEntries(), ElementsAreArray(known));
    EXPECT_THAT(Characteristics().GetSelectedItems(), testing::UnorderedElementsAre("Warm", "Dark"));

    // The fields take the allowed characters only, within their lengths.
    auto& name = Field("Save Preset Name Editor").GetEditor();
    name.setText("");
    // Inserting at the caret passes the editor's input filter, which setText would bypass.
    // Dropping "/", ":" and "*" leaves 24 characters, of which the first 21 stay: "Abcd " and 16
    // digits.
    name.insertTextAtCaret("Ab/c:*d 1234567890123456789");
    EXPECT_EQ(name.getText().toStdString(), "Abcd 1234567890123456");
    auto& pack = Selector("Save Pack Selector").GetTextBox()->GetEditor();
    pack.setText("");
    // The pack limit is 16: without the slash 21 characters remain, cut to "Pack" and 12 digits.
    // The text is cleared first because existing characters count towards the limit.
    pack.insertTextAtCaret("Pack/12345678901234567");
    EXPECT_EQ(pack.getText().toStdString(), "Pack123456789012");

    struct Case
    {
        std::string name;
        int instrument;
        std::string pack;
        bool factory;
        bool factoryEditing;
        std::string shownName;
        std::string shownPack;
    };
    // "New Multi" is blanked for instrument 1 but shown for instrument 3, even though saving under
    // that name is refused later. An empty pack falls back to "User", as does a factory pack while
    // factory editing is off.
    const std::vector<Case> cases = {
        {"New Multi", 1, "Mine", false, false, "", "Mine"},
        {"New Multi", 3, "Mine", false, false, "New Multi", "Mine"},
        // A factory pack is offered only while factory presets are edited.
        {"Beta", 3, "Core", true, false, "Beta", "User"},
        {"Beta", 3, "Core", true, true, "Beta", "Core"},
        {"Fresh", 3, "", false, false, "Fresh", "User"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " " + std::to_string(c.instrument) + " " + c.pack);
        // Set before opening, since the popup settles which pack to show when it opens.
        controller->SetFactoryEditing(c.factoryEditing);
        PresetDataId id = Identity(c.name, c.pack, c.factory);
        id.instrument = c.instrument;
        OpenPopup(id);
        EXPECT_EQ(Field("Save Preset Name Editor").GetText(), c.shownName);
        EXPECT_EQ(Selector("Save Pack Selector").GetText(), c.shownPack);
    }
}

TEST_F(SavePopupTest, TheChecksRunInTheirOrderAndShowOnlyTheFirstFailure)
{
    ASSERT_NE(BuildPopup(), nullptr);
    struct Case
    {
        std::string name;
        std::string author;
        std::string pack;
        std::string type;
        std::string title;
        std::string message;
    };
    // Most rows leave later entries empty, so several checks would fail at once and the message
    // reveals which runs first. With "Solo", "Ann", "." and no type, the bank is reported rather
    // than the missing type. The last row fills in everything, so only the bank name can be at
    // fault; it is matched regardless of case and quoted as typed.
    const std::vector<Case> cases = {
        {"", "", "", "", "Missing information", "Preset's name is mandatory."},
        {"New Multi", "", "", "", "Reserved Name", "Preset Name 'New Multi' is a reserved name."},
        {".", "Ann", "Mine", "Lead", "Reserved Name", "Preset Name '.' is a reserved name."},
        {"..", "", "", "", "Reserved Name", "Preset Name '..' is a reserved name."},
        {"Solo", "", "", "", "Missing information", "Author's name is mandatory."},
        {"Solo", "Ann", "", "", "Missing information", "Bank's name is mandatory."},
        {"Solo", "Ann", ".", "", "Reserved Name", "Bank '.' is a reserved name."},
        {"Solo", "Ann", "..", "Lead", "Reserved Name", "Bank '..' is a reserved name."},
        {"Solo", "Ann", "Mine", "", "Missing information", "Type's name is mandatory."},
        {"Solo", "Ann", "FaCtOrY", "Lead", "Reserved bank name", "FaCtOrY is a reserved bank name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // The popup stays open after a refusal, so reopening it on a complete identity clears away
        // the entries of the previous case.
        OpenPopup(Identity("Start", "Mine"));
        Field("Save Preset Name Editor").SetTextValue(c.name);
        Field("Save Author Name Editor").SetTextValue(c.author);
        Selector("Save Pack Selector").SetText(c.pack);
        Selector("Save Type Selector").SetText(c.type);
        ScriptedModal modal;
        ScopedModal scoped(modal);
        // The answer has to be queued before the click, because the dialog opens and closes within
        // it.
        modal.PressButton("Ok");
        Press("Save Buttons Ok");
        // Exactly one dialog, although many rows would fail more than one check: the first failure
        // ends the checking.
        ASSERT_EQ(modal.Records().size(), 1u);
        EXPECT_EQ(modal.Records()[0].title.toStdString(), c.title);
        EXPECT_EQ(MessageText(), c.message);
        // A refusal leaves the popup open with the entry intact, so the user can correct it.
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(Field("Save Preset Name Editor").GetText(), c.name);
        EXPECT_TRUE(modal.Problems().isEmpty());
    }
    EXPECT_TRUE(listener.saved.empty());
}

TEST_F(SavePopupTest, AConfirmedSaveClosesThePopupAndHandsOnTheEntries)
{
    ASSERT_NE(BuildPopup(), nullptr);
    controller->AddCharacteristics({"Warm", "Dark"});
    OpenPopup(Identity("Alpha", "Mine"));
    Field("Save Preset Name Editor").SetTextValue("Solo");
    Field("Save Author Name Editor").SetTextValue("Bo");
    Selector("Save Pack Selector").SetText("Stage");
    Selector("Save Type Selector").SetText("Pad");
    Field("Save Comment Name Editor").SetTextValue("Soft");
    Characteristics().SetSelection({"Dark"});

    // No answer is queued, as a complete and new preset should be saved without a question. The
    // script is still installed so that an unexpected dialog would be recorded.
    ScriptedModal modal;
    ScopedModal scoped(modal);
    // The popup stamps the preset itself, in whole seconds. Taking the time on both sides of the
    // click keeps the check valid when the clock ticks over in between.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    Press("Save Buttons Ok");
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    EXPECT_TRUE(modal.Records().empty());
    EXPECT_FALSE(popup->isVisible());
    ASSERT_EQ(listener.saved.size(), 1u);
    const PresetDataId& saved = listener.saved[0];
    EXPECT_EQ(saved.name, "Solo");
    EXPECT_EQ(saved.soundDesigner, "Bo");
    EXPECT_EQ(saved.pack, "Stage");
    EXPECT_EQ(saved.type, "Pad");
    EXPECT_EQ(saved.comment, "Soft");
    EXPECT_THAT(saved.characteristics, ElementsAre("Dark"));
    // No field was edited for the instrument; it is carried over from the identity the popup was
    // opened on.
    EXPECT_EQ(saved.instrument, 3);
    EXPECT_FALSE(saved.factory);
    EXPECT_GE(saved.timeStamp, before);
    EXPECT_LE(saved.timeStamp, after);
    // The pack "Stage" was not known before, so this also shows that saving creates whatever
    // folder the path needs.
    EXPECT_TRUE(fs::exists(manager.GetPresetSavePath(saved)));

    // Cancel closes without saving.
    OpenPopup(Identity("Alpha", "Mine"));
    Field("Save Preset Name Editor").SetTextValue("Other");
    Press("Save Buttons Cancel");
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(listener.saved.size(), 1u);
}

// The same bank name is refused when sound design mode is off, as the table of checks shows. With
// the mode on it passes without a dialog, and the preset turns into a factory one although the
// identity it was opened on was not.
TEST_F(SavePopupTest, AFactoryBankIsSavedAsFactoryOnlyInSoundDesignMode)
{
    ASSERT_NE(BuildPopup(), nullptr);
    manager.soundDesign = true;
    // The capture must be running before the click that writes the line.
    nrv::test::CapturedLogLines log("preset debug\n");
    OpenPopup(Identity("Solo", "Mine"));
    Selector("Save Pack Selector").SetText("FaCtOrY");
    ScriptedModal modal;
    ScopedModal scoped(modal);
    Press("Save Buttons Ok");
    EXPECT_TRUE(modal.Records().empty());
    ASSERT_EQ(listener.saved.size(), 1u);
    EXPECT_EQ(listener.saved[0].pack, "FaCtOrY");
    EXPECT_TRUE(listener.saved[0].factory);
    EXPECT_EQ(log.Count("Sound Design Mode : save into Factory"), 1);
    // The path has both the fixed "Factory" folder and, below it, the pack spelled as the user
    // typed it.
    EXPECT_NE(manager.GetPresetSavePath(listener.saved[0]).find("/Factory/FaCtOrY/Solo"), std::string::npos);
}

TEST_F(SavePopupTest, AnExistingPresetFileIsReplacedOnlyWhenTheUserAgrees)
{
    ASSERT_NE(BuildPopup(), nullptr);
    // "Alpha" of "Mine" is indexed (at a path that does not exist); "Loose" lies on disk unindexed.
    PresetDataId loose = Identity("Loose", "Mine");
    const std::string loosePath = manager.GetPresetSavePath(loose);
    ASSERT_FALSE(loosePath.empty());
    fs::create_directories(fs::path(loosePath).parent_path());
    // The content marks the file as untouched. It is compared after a cancelled save and again
    // once the loop is done.
    nrv::test::WriteFile(juce::File(loosePath), "kept");
    // The file is on disk, yet the manager does not know it. A question about "Loose" can
    // therefore come only from looking at the disk, while one about "Alpha" can come only from the
    // index.
    ASSERT_FALSE(manager.HasPresetFile(loose));

    struct Case
    {
        std::string name;
        bool asked;
        std::string answer;
        bool saved;
    };
    // "Loose" is cancelled before it is agreed to, because agreeing replaces the marker content.
    // "Fresh" is neither indexed nor on disk, so it is saved without a question.
    const std::vector<Case> cases = {
        {"Loose", true, "Cancel", false},
        {"Alpha", true, "Cancel", false},
        {"Loose", true, "Ok", true},
        {"Fresh", false, "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name + " " + c.answer);
        nrv::test::CapturedLogLines log("preset debug\n");
        // Cleared for each case, so the count below speaks for this case alone.
        listener.saved.clear();
        OpenPopup(Identity(c.name, "Mine"));
        ScriptedModal modal;
        ScopedModal scoped(modal);
        if (c.asked)
            modal.PressButton(c.answer);
        Press("Save Buttons Ok");
        // The popup closes whether the user agrees or cancels, unlike after a failed check, where
        // it stays open.
        EXPECT_FALSE(popup->isVisible());
        ASSERT_EQ(modal.Records().size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ(modal.Records()[0].title.toStdString(), "Overwrite existing file ?");
            EXPECT_EQ(MessageText(), "The preset you chose already exists.\nAre you sure you want to overwrite it "
                                     "?\nThis operation can not be reverted.");
        }
        // Cancelling the question means the listener is not called at all; the log line below is
        // the only trace of the attempt.
        EXPECT_EQ(listener.saved.size(), c.saved ? 1u : 0u);
        EXPECT_EQ(log.Count("save action canceled by the user to not overwrite another preset p : " + c.name),
                  c.saved ? 0 : 1);
        if (c.name == "Loose" && !c.saved)
        {
            EXPECT_EQ(nrv::test::ReadFile(juce::File(loosePath)), "kept");
        }
    }
    // The agreed save in the third case has replaced the marker with a real preset.
    EXPECT_NE(nrv::test::ReadFile(juce::File(loosePath)), "kept");
}

TEST_F(SavePopupTest, AMissingChildEndsTheBuildWithItsMessage)
{
    for (const char* child : {"Save Preset Name Editor", "Save Author Name Editor", "Save Pack Selector",
                              "Save Type Selector", "Save Comment Name Editor", "Save Viewer Characteristics",
                              "Save Buttons Cancel", "Save Buttons Ok", "missing save as information dialog"})
    {
        SCOPED_TRACE(child);
        // A new view for each child, so that a component built in an earlier round cannot stand in
        // for the one left out.
        MakeController();
        nrv::test::CapturedLogLines log("gui debug\ninternal debug\n");
        EXPECT_FALSE(BuildView(nrv::test::SavePopupDescription(child)));
        // The message is the same whichever child is absent, text boxes and selectors included, so
        // it does not tell which one to look for.
        EXPECT_EQ(log.Count("Missing mandatory button in PresetSavePopup. PresetSavePopup.cpp:"), 1);
        EXPECT_EQ(log.Count("[ Velmora::JuceVelmoraLib::PresetSavePopup::IsMandatoryButtonsDefined ]"), 1);
    }
    // A child of the wrong class counts as missing.
    MakeController();
    // The description leaves out the real Ok button and a text box takes its title. The title is
    // then present in the view, but not as a button.
    const std::string wrong = nrv::test::SavePopupDescription("Save Buttons Ok") +
                              R"(<textbox title="Save Buttons Ok" x="0" y="0" w="10" h="10"/>)";
    EXPECT_FALSE(BuildView(wrong));

    // "darkening-parent" off keeps the parent as it is.
    MakeController();
    ASSERT_TRUE(BuildView(nrv::test::SavePopupDescription("", R"(darkening-parent="0")")));
    EXPECT_EQ(Get<PresetSavePopup>("PresetSavePopup")->GetTransparentPanel().GetBackgroundColour(),
              juce::Colours::transparentWhite);
}

TEST_F(SavePopupTest, OpenWithoutABrowserControllerPreparesNothing)
{
    // This manager has never been given a controller, and the popup is constructed directly rather
    // than by the builder, so the error reaches the caller as an exception instead of ending a
    // build.
    BasicPresetManager bare;
    PresetSavePopup detached("Detached", true, &bare);
    // Caught by hand because the text of the error is checked as well as its type. Reaching the
    // line after the call counts as a failure.
    try
    {
        detached.Open(Identity("Other", "Mine"), &listener);
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "The preset Browser Controller hasn't been created yet");
    }
    // The error is raised before the identity is stored, so a failed opening leaves the popup
    // without one.
    EXPECT_TRUE(detached.GetIdentity().name.empty());
}

TEST_F(SavePopupTest, TheErrorDialogShowsItsMessageWithOneOkButton)
{
    ErrorMessageDialog dialog("Some critical files are corrupted. Please reinstall your plugin.");
    EXPECT_EQ(dialog.GetTitle(), "Error");
    EXPECT_EQ(dialog.getWidth(), 360);
    EXPECT_EQ(dialog.getHeight(), 150);
    EXPECT_EQ(dialog.GetMessageLabel().getText().toStdString(),
              "Some critical files are corrupted. Please reinstall your plugin.");
    EXPECT_EQ(dialog.GetMessageLabel().getHeight(), 100);
    dialog.ShowError("Database missing");
    EXPECT_EQ(dialog.GetMessageLabel().getText().toStdString(), "Database missing");

    ScriptedModal modal;
    ScopedModal scoped(modal);
    modal.PressButton("Ok");
    dialog.ShowModal();
    // Zero shows that the queued press was really used, which means the dialog did offer an "Ok"
    // button.
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].title.toStdString(), "Error");
    EXPECT_EQ(modal.Records()[0].items, juce::StringArray("Ok"));
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// ---- the combo box on its own

class BrowserComboboxTest : public SavePopupTest
{
protected:
    // Builds a lone combo box titled "Combo" into the current view. A test that wants a second one
    // calls MakeController first, since both would carry the same title.
    BrowserCombobox* BuildCombobox(const std::string& itemType)
    {
        if (!BuildView(nrv::test::BrowserComboboxDescription("Combo", itemType, 0)))
            return nullptr;
        return Get<BrowserCombobox>("Combo");
    }
    // The items of the drop-down the next click on the button shows, answered with `answer`.
    juce::StringArray DropDown(BrowserCombobox& combo, const std::string& answer = "")
    {
        ScriptedModal modal;
        ScopedModal scoped(modal);
        // An empty answer closes the menu without a choice, which lets a test read the items and
        // leave the combo box as it was.
        if (answer.empty())
            modal.DismissMenu();
        else
            modal.ChooseMenuItem(juce::String(answer));
        combo.GetButton()->mouseUp(nrv::test::Click(*combo.GetButton()));
        EXPECT_EQ(modal.Records().size(), 1u);
        // An ASSERT can't be used in a function that returns a value, so the check above only
        // records the failure and this return keeps the access below within bounds.
        if (modal.Records().empty())
            return {};
        // Kept whole because the returned names don't carry the ticks and layout options that a
        // test may want to look at.
        lastMenu = modal.Records()[0];
        return modal.Records()[0].items;
    }
    ScriptedModal::Record lastMenu;
};

TEST_F(BrowserComboboxTest, TheSelectedIndexCountsOnlyWhileTheChosenItemIsShown)
{
    auto* combo = BuildCombobox("Packs");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetItemType(), BrowserCombobox::kPacks);
    struct Case
    {
        std::string text;
        int index;
    };
    // User packs, in the database's order.
    combo->SetText("");
    // The items are there after setting a text, without the drop-down having been opened. "Core"
    // is absent because factory editing is off.
    ASSERT_THAT(combo->GetItems(), ElementsAre("Mine", "Yours"));
    // Index 0 is ambiguous: it stands for the first item, "Mine", and is also the answer for a
    // text that matches no item, such as "Typed". Only "Yours" at 1 proves that a real match was
    // found.
    const std::vector<Case> cases = {{"Yours", 1}, {"Mine", 0}, {"Typed", 0}, {"", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        combo->SetText(c.text);
        EXPECT_EQ(combo->GetText(), c.text);
        EXPECT_EQ(combo->GetSelectedIndex(), c.index);
    }

    // A typed text stays through a dismissed drop-down; a chosen item replaces it.
    combo->SetText("Typed");
    EXPECT_EQ(DropDown(*combo), juce::StringArray("Mine", "Yours"));
    EXPECT_EQ(combo->GetText(), "Typed");
    DropDown(*combo, "Yours");
    EXPECT_EQ(combo->GetText(), "Yours");
    EXPECT_EQ(combo->GetSelectedIndex(), 1);
    // The drop-down ticks the chosen item, one column as wide and as high as the combo box.
    DropDown(*combo);
    juce::PopupMenu::MenuItemIterator items(lastMenu.menu);
    std::vector<bool> ticks;
    while (items.next())
        ticks.push_back(items.getItem().isTicked);
    EXPECT_THAT(ticks, ElementsAre(false, true));
    EXPECT_EQ(lastMenu.options.getMinimumWidth(), combo->getWidth());
    EXPECT_EQ(lastMenu.options.getStandardItemHeight(), combo->getHeight());
    EXPECT_EQ(lastMenu.options.getMaximumNumColumns(), 1);
    EXPECT_EQ(lastMenu.options.getTargetComponent(), combo);

    // Typing over the chosen item ends the selection.
    combo->GetTextBox()->SetTextValue("Your");
    EXPECT_EQ(combo->GetSelectedIndex(), 0);
}

TEST_F(BrowserComboboxTest, PacksFollowFactoryEditingAndFillAllItemsTakesEveryPack)
{
    auto* packs = BuildCombobox("Packs");
    ASSERT_NE(packs, nullptr);
    EXPECT_EQ(DropDown(*packs), juce::StringArray("Mine", "Yours"));
    // The switch takes effect at the next drop-down, without rebuilding the combo box, so the
    // items must be fetched again on opening.
    controller->SetFactoryEditing(true);
    EXPECT_EQ(DropDown(*packs), juce::StringArray("Mine", "Core", "Yours"));
    controller->SetFactoryEditing(false);
    // Lists factory packs too, even though factory editing has just been turned off again.
    packs->FillAllItems();
    EXPECT_THAT(packs->GetItems(), ElementsAre("Mine", "Core", "Yours"));

    MakeController();
    auto* types = BuildCombobox("Types");
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetItemType(), BrowserCombobox::kTypes);
    const Names known = controller->ListTypes(2, 20);
    // Without this, an empty list on both sides would make the comparisons below pass and prove
    // nothing.
    ASSERT_FALSE(known.empty());
    juce::StringArray expected;
    for (const auto& name : known)
        expected.add(juce::String(name));
    EXPECT_EQ(DropDown(*types), expected);
    types->FillAllItems();
    EXPECT_EQ(types->GetItems(), known);

    MakeController();
    // An item type that is not recognised still builds and opens a menu, only an empty one.
    // Leaving the type empty is different and ends the build, as a later test shows.
    auto* none = BuildCombobox("Colours");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetItemType(), BrowserCombobox::kNone);
    EXPECT_TRUE(DropDown(*none).isEmpty());
}

TEST_F(BrowserComboboxTest, ADisabledComboboxHidesItsButton)
{
    auto* combo = BuildCombobox("Packs");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->GetButton()->isVisible());
    combo->setEnabled(false);
    EXPECT_FALSE(combo->GetButton()->isVisible());
    EXPECT_FALSE(combo->GetTextBox()->isEnabled());
    // Disabling has to reach the text box as well as the button; otherwise the user could still
    // type into the combo box.
    EXPECT_FALSE(combo->GetTextBox()->IsEditable());
    combo->setEnabled(true);
    EXPECT_TRUE(combo->GetButton()->isVisible());
    EXPECT_TRUE(combo->GetTextBox()->IsEditable());
}

TEST_F(BrowserComboboxTest, ADoubleClickOnAChildIsTheComboboxsOwn)
{
    auto* combo = BuildCombobox("Packs");
    ASSERT_NE(combo, nullptr);
    // Records which component each double click is reported for. The single click handler is left
    // empty because these tests don't count such clicks.
    struct Counter : DeclarativeUI::ISmartComponentListener
    {
        Counter()
            : ISmartComponentListener("Counter")
        {
        }
        void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
        void OnComponentDoubleClicked(DeclarativeUI::SmartComponent* component, const juce::MouseEvent&) override
        {
            sources.push_back(component);
        }
        std::vector<DeclarativeUI::SmartComponent*> sources;
    } counter;
    combo->AddListener(&counter);
    combo->GetTextBox()->mouseDoubleClick(nrv::test::Click(*combo->GetTextBox()));
    combo->GetButton()->mouseDoubleClick(nrv::test::Click(*combo->GetButton()));
    // Two double clicks, one on each child, both arrive with the combo box as their source, so a
    // listener needs to be added only to the combo box.
    EXPECT_THAT(counter.sources, ElementsAre(combo, combo));
    // The counter is a local object registered by address, so it is taken off before it goes out
    // of scope.
    combo->RemoveListener(&counter);
}

TEST_F(BrowserComboboxTest, BadChildrenAndAMissingItemTypeEndTheBuild)
{
    struct Case
    {
        std::string itemType;
        std::string children;
        std::string text;
    };
    // The first two rows put a component of the wrong class under a title the combo box looks for,
    // a button as its text and a text box as its button. The third has a proper text box but an
    // empty item type.
    const std::vector<Case> cases = {
        {"Packs", R"(<button title="Combo text" x="0" y="0" w="10" h="10"/>)", "TextBox is nullptr"},
        {"Packs", R"(<textbox title="Combo button" x="0" y="0" w="10" h="10"/>)", "button is nullptr"},
        {"", R"(<textbox title="Combo text" x="0" y="0" w="10" h="10"/>)", "item-type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        MakeController();
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\ninternal debug\n");
        EXPECT_FALSE(BuildView(nrv::test::BrowserComboboxDescription("Combo", c.itemType, 0, c.children)));
        // At least one, since the build may mention such a short text in more than one line.
        EXPECT_GE(log.Count(c.text), 1);
    }
    // Without the children nothing is reported, and the combo box still answers.
    MakeController();
    ASSERT_TRUE(BuildView(nrv::test::BrowserComboboxDescription(
        "Combo", "Packs", 0, R"(<textbox title="Combo label" x="0" y="0" w="10" h="10"/>)")));
    auto* combo = Get<BrowserCombobox>("Combo");
    ASSERT_NE(combo, nullptr);
    combo->SetText("Mine");
    // "Mine" is a known pack, but there is no text box to hold it, so the text reads back empty
    // and the index stays 0.
    EXPECT_EQ(combo->GetText(), "");
    EXPECT_EQ(combo->GetSelectedIndex(), 0);

    // No browser controller: the manager's error.
    MakeController();
    // Only the controller is taken away; the view and builder just made remain usable. The
    // fixture's raw pointer is cleared because it would otherwise point to a destroyed object.
    manager.ResetPresetBrowserController();
    controller = nullptr;
    nrv::test::CapturedLogLines log("gui debug\n");
    // The error that a directly constructed popup throws to its caller shows up here as a failed
    // build and one log line.
    EXPECT_FALSE(BuildView(nrv::test::BrowserComboboxDescription("Combo 2", "Packs", 0)));
    EXPECT_EQ(log.Count("The preset Browser Controller hasn't been created yet"), 1);
}
} // namespace
