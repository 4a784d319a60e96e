#include "platform/AtomicFile.h"
#include "tests/uilibrary/preset/components/MidiLearnTestSupport.h"
#include "uilibrary/preset/components/VelmoraToolbarMidiConfig.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/ButtonControlled.h"

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::MidiAssignmentConfig;
using Velmora::JuceVelmoraLib::VelmoraToolbarMidiConfig;
using Kind = nrv::platform::ScriptedModal::Kind;

// A plain copy of what matters in a menu item, so that whole menus can be compared as vectors and
// printed when they differ.
struct MenuEntry
{
    std::string text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    // EXPECT_EQ on two vectors of entries compares element by element through this, so a field
    // left out here would go untested.
    bool operator==(const MenuEntry& other) const
    {
        return text == other.text && id == other.id && enabled == other.enabled && ticked == other.ticked;
    }
};

// Found by GoogleTest through the argument's namespace; without it a failing comparison would
// print raw bytes instead of the fields.
std::ostream& operator<<(std::ostream& out, const MenuEntry& e)
{
    return out << "{" << e.text << "," << e.id << "," << e.enabled << "," << e.ticked << "}";
}

// Every entry of the menu; separators as "-", section headers as "#" and their text.
std::vector<MenuEntry> Entries(const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    // The iterator stays on the top level of the menu by default, so items of a submenu would not
    // be listed.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators and headers get fixed values for id and flags, so whatever the menu stores
        // there cannot affect a comparison.
        if (item.isSeparator)
            entries.push_back({"-", 0, false, false});
        else if (item.isSectionHeader)
            entries.push_back({"#" + item.text.toStdString(), 0, false, false});
        else
            entries.push_back({item.text.toStdString(), item.itemID, item.isEnabled, item.isTicked});
    }
    return entries;
}

// The part of the menu that comes before the configurations. Tests change entries by index, 2 for
// delete and 5 for export, so inserting a line here shifts those indexes.
const std::vector<MenuEntry> kFixedEntries = {
    {"#MIDI Controller Configs", 0, false, false},
    {"Save Current Config... ", 1, true, false},
    {"Delete Current Config", 2, true, false},
    {"-", 0, false, false},
    {"Import Config", 3, true, false},
    {"Export Current Config", 4, true, false},
    {"-", 0, false, false},
};

class MidiToolbarTest : public LearnViewTest
{
protected:
    // The attributes are pasted directly behind h="41", so a non-empty text must start with a
    // space. The result is null both when the build fails and when "T" is not a toolbar of this
    // type, so callers check it before use.
    VelmoraToolbarMidiConfig* BuildToolbar(const std::string& attributes = R"( extension="midiconfig")",
                                           const std::string& children = kChildren)
    {
        if (!Build(R"(<toolbar_midiconfig title="T" x="0" y="0" w="200" h="41")" + attributes + ">" + children +
                       "</toolbar_midiconfig>",
                   ""))
            return nullptr;
        return dynamic_cast<VelmoraToolbarMidiConfig*>(Find("T"));
    }

    // Configurations A, B and C with B current; B has controller 7 of channel 0 assigned.
    void AddThree()
    {
        for (const char* name : {"A", "B", "C"})
            manager.Add(name);
        // The assignment below names no configuration and goes to the current one, so B has to be
        // selected first.
        manager.SelectMidiConfig("B");
        manager.SetMIDICCAssigned(kShownId, 7, 0);
    }

    // Opens the menu through a click on the menu button.
    void ClickMenu(VelmoraToolbarMidiConfig& toolbar)
    {
        // Goes through the button's own mouse handlers, so the path from the click to the menu is
        // covered too; other tests call ShowMidiMenu directly.
        Velmora::JuceVelmoraLib::Button* button = toolbar.GetMenuButton();
        button->mouseDown(MouseOn(*button, {}));
        button->mouseUp(MouseOn(*button, {}));
    }

    // The toolbar looks its buttons up by these titles. A default argument may use this member
    // although it is declared further down, because the class is complete there.
    static constexpr const char* kChildren =
        R"(<buttoncontrolled title="Toolbar_MidiConfig_AssignOn" x="0" y="0" w="40" h="20" param="AssignOn"/>)"
        R"(<button title="Toolbar_MidiConfig_MidiMenu" x="50" y="0" w="40" h="20"/>)";
};

TEST_F(MidiToolbarTest, TheBuildFindsTheTwoButtonsAndAMissingMenuButtonEndsIt)
{
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetExtension(), "midiconfig");
    EXPECT_EQ(toolbar->GetListenerName(), "T_Listener");
    ASSERT_NE(toolbar->GetAssignButton(), nullptr);
    ASSERT_NE(toolbar->GetMenuButton(), nullptr);
    EXPECT_EQ(toolbar->GetMenuButton()->getName(), "Toolbar_MidiConfig_MidiMenu");
    EXPECT_EQ(toolbar->GetParamIdFromIndex(0), kAssignmentChangedId);

    // Another component's click only logs.
    log.Clear();
    // The event comes from the assign button and not from the menu button, so no modal window may
    // be recorded.
    toolbar->onSmartComponentClicked(toolbar->GetAssignButton(), MouseOn(*toolbar, {}));
    EXPECT_EQ(log.Count("No widgets contains the event"), 1);
    EXPECT_TRUE(modal.Records().empty());

    const struct
    {
        const char* children;
    } broken[] = {
        {R"(<buttoncontrolled title="Toolbar_MidiConfig_AssignOn" x="0" y="0" w="40" h="20" param="AssignOn"/>)"},
        // A menu "button" of another kind.
        {R"(<smartcomponent title="Toolbar_MidiConfig_MidiMenu" x="50" y="0" w="40" h="20"/>)"},
        // Only a grandchild of that name.
        {R"(<smartcomponent title="G" x="50" y="0" w="40" h="20">)"
         R"(<button title="Toolbar_MidiConfig_MidiMenu" x="0" y="0" w="40" h="20"/></smartcomponent>)"},
    };
    for (const auto& b : broken)
    {
        SCOPED_TRACE(b.children);
        // Each case needs a fresh view, so the fixture is reset by hand. The calls stay paired, as
        // GoogleTest's own TearDown follows the last SetUp.
        TearDown();
        SetUp();
        ExpectBuildError(BuildToolbar("", b.children) != nullptr,
                         "The widget T should have a child called Toolbar_MidiConfig_MidiMenu");
    }
}

TEST_F(MidiToolbarTest, TheMenuListsTheActionsAndTheConfigurations)
{
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);

    // No configuration: delete and export disabled, nothing after the second separator.
    modal.DismissMenu();
    ClickMenu(*toolbar);
    ASSERT_EQ(modal.menus.size(), 1u);
    std::vector<MenuEntry> expected = kFixedEntries;
    // With no configuration there is nothing to delete or export: index 2 is the delete item and
    // index 5 the export item.
    expected[2].enabled = false;
    expected[5].enabled = false;
    EXPECT_EQ(Entries(modal.menus[0]), expected);
    EXPECT_EQ(modal.itemHeights[0], 20) << "half the toolbar's height of 41";
    EXPECT_EQ(modal.targets[0], toolbar->GetMenuButton());

    AddThree();
    // A marker value: if choosing a configuration did not write the parameter, 5 would remain and
    // the check for -1 below would fail.
    Registry().SetValue(kAssignmentChangedId, 5.0f, false);
    // Configuration ids start at 5, so 7 is the third one: 7 - 5 = 2, the index of C.
    modal.ChooseMenuItem(7);
    ClickMenu(*toolbar);
    expected = kFixedEntries;
    expected.push_back({"A", 5, true, false});
    expected.push_back({"B", 6, true, true});
    expected.push_back({"C", 7, true, false});
    // B still has the tick although C was chosen, because the menu was recorded as it was shown,
    // before the choice took effect.
    EXPECT_EQ(Entries(modal.menus[1]), expected);
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "C");
    EXPECT_EQ(Value(kAssignmentChangedId), -1.0f);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(MidiToolbarTest, SaveCopiesTheCurrentConfigurationUnderANewOrExistingName)
{
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    AddThree();

    // A new name: a copy of B, made current.
    Registry().SetValue(kAssignmentChangedId, 5.0f, false);
    // These three answers serve a single ShowMidiMenu call: the menu item, the text for the
    // dialog's field and the button that closes it.
    modal.ChooseMenuItem(1);
    modal.TypeText("midiconfig", "My Setup (2)");
    modal.PressButton("Ok");
    toolbar->ShowMidiMenu();
    ASSERT_EQ(modal.forms.size(), 1u);
    const RecordingModal::FormSnapshot& save = modal.forms[0];
    EXPECT_EQ(save.title, "Save Current Config... ");
    EXPECT_EQ(save.width, 300);
    EXPECT_EQ(save.height, 130);
    EXPECT_EQ(save.padding, 20);
    EXPECT_EQ(save.messageHeight, 50);
    EXPECT_EQ(save.fieldHeight, 25);
    EXPECT_EQ(save.fieldLength, 32);
    EXPECT_EQ(save.buttons, (std::vector<std::string>{"Cancel", "Ok"}));
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "My Setup (2)");
    EXPECT_TRUE(manager.GetCurrentMidiConfig().IsAssigned(7, 0));
    EXPECT_EQ(manager.GetCurrentMidiConfig().GetName(), "My Setup (2)");
    // The three configurations plus the copy; B itself stays.
    EXPECT_EQ(manager.GetMidiConfigNb(), 4);
    EXPECT_EQ(Value(kAssignmentChangedId), -1.0f);

    // The initial text is the current name; an existing one asks before overwriting, and
    // Cancel then changes nothing.
    manager.SelectMidiConfig("B");
    modal.ChooseMenuItem(1);
    modal.TypeText("midiconfig", "A");
    modal.PressButton("Ok");
    // The first Ok leaves the dialog open with the question, so a second button is needed to end
    // it. Both presses belong to one form, which is recorded with the question and the added
    // Overwrite button.
    modal.PressButton("Cancel");
    toolbar->ShowMidiMenu();
    ASSERT_EQ(modal.forms.size(), 2u);
    EXPECT_EQ(modal.forms[1].message, "This config name is already in use. Overwrite ?");
    EXPECT_EQ(modal.forms[1].buttons, (std::vector<std::string>{"Cancel", "Ok", "Overwrite"}));
    // Of A and B, B alone has controller 7 assigned, so an overwrite of A would show here.
    EXPECT_FALSE(manager.GetMidiConfig("A").IsAssigned(7, 0));
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "B");

    modal.ChooseMenuItem(1);
    modal.TypeText("midiconfig", "A");
    modal.PressButton("Ok");
    modal.PressButton("Overwrite");
    toolbar->ShowMidiMenu();
    EXPECT_TRUE(manager.GetMidiConfig("A").IsAssigned(7, 0));
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "A");
    // Overwriting replaces A's content and adds no entry, so the count stays at 4.
    EXPECT_EQ(manager.GetMidiConfigNb(), 4);

    // An empty name is refused by the dialog, which stays open until closed.
    modal.ChooseMenuItem(1);
    modal.TypeText("midiconfig", "");
    modal.PressButton("Ok");
    // Without this answer the script would have nothing to end the dialog with, since Ok does not
    // close it on an empty name.
    modal.CloseWindow();
    toolbar->ShowMidiMenu();
    EXPECT_EQ(modal.forms.back().fieldText, "");
    EXPECT_EQ(modal.forms.back().message, "Please enter a name for this config");
    EXPECT_EQ(manager.GetMidiConfigNb(), 4);
    // Shows that each queued answer was really asked for; a dialog that closed early would leave
    // some over.
    EXPECT_EQ(modal.UnusedAnswers(), 0);
}

TEST_F(MidiToolbarTest, TheSaveDialogStartsWithTheCurrentName)
{
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    modal.ChooseMenuItem(1);
    modal.PressButton("Cancel");
    toolbar->ShowMidiMenu();
    // The first dialog opened with no configuration and so with an empty field; now B is current
    // and supplies the text.
    AddThree();
    modal.ChooseMenuItem(1);
    modal.PressButton("Cancel");
    toolbar->ShowMidiMenu();
    ASSERT_EQ(modal.forms.size(), 2u);
    EXPECT_EQ(modal.forms[0].fieldText, "");
    EXPECT_EQ(modal.forms[1].fieldText, "B");
    EXPECT_EQ(manager.GetMidiConfigNb(), 3);
}

TEST_F(MidiToolbarTest, DeleteRemovesTheCurrentConfiguration)
{
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    AddThree();
    Registry().SetValue(kAssignmentChangedId, 5.0f, false);
    modal.ChooseMenuItem(2);
    modal.PressButton("Ok");
    toolbar->ShowMidiMenu();
    ASSERT_EQ(modal.forms.size(), 1u);
    EXPECT_EQ(modal.forms[0].title, "Delete Current Config");
    EXPECT_EQ(modal.forms[0].message, "Are you sure you want to delete this config?");
    EXPECT_EQ(modal.forms[0].messageHeight, 25);
    EXPECT_EQ(modal.forms[0].width, 300);
    EXPECT_EQ(modal.forms[0].height, 80);
    EXPECT_EQ(modal.forms[0].padding, 20);
    // B was current and is gone, while the other two keep their order.
    EXPECT_EQ(manager.GetMidiConfigNames(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(Value(kAssignmentChangedId), -1.0f);

    // Chosen with no configuration (the item is disabled then): logged, and still asked.
    manager.DeleteMidiConfig("A");
    manager.DeleteMidiConfig("C");
    log.Clear();
    // The delete item is disabled at this point, so its id is forced as the menu's result instead
    // of being chosen like an enabled item.
    modal.forcedMenuResult = 2;
    modal.DismissMenu();
    modal.PressButton("Cancel");
    toolbar->ShowMidiMenu();
    EXPECT_EQ(log.Count("assert fail  => mMidiAssignMgr.GetMidiConfigNb() > 0"), 1);
    EXPECT_EQ(log.Count("[LOG] ## mMidiAssignMgr.GetMidiConfigNb() = 0"), 1);
    // One form from the deletion above and one from this call.
    EXPECT_EQ(modal.forms.size(), 2u);
}

TEST_F(MidiToolbarTest, ImportAndExportThroughTheChooser)
{
    const juce::File folder = DataRoot().getChildFile("configs");
    ASSERT_TRUE(folder.createDirectory());
    // A separate manager writes the file to import, so the toolbar's manager can get "Imported"
    // from that file alone.
    LearnManager source;
    source.Add("Imported");
    source.SelectMidiConfig("Imported");
    source.SetMIDICCAssigned(kOtherId, 9, 2);
    const juce::File file = folder.getChildFile("in.midiconfig");
    ASSERT_TRUE(source.SaveMIDIConfigs(file.getFullPathName().toStdString(), ""));

    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    AddThree();

    modal.ChooseMenuItem(3);
    modal.ChooseFiles({file});
    toolbar->ShowMidiMenu();
    ASSERT_TRUE(manager.MidiConfigExists("Imported"));
    EXPECT_TRUE(manager.GetMidiConfig("Imported").IsAssigned(9, 2));

    // Makes the export independent of which configuration is current after the import.
    manager.SelectMidiConfig("B");
    const juce::File out = folder.getChildFile("out.midiconfig");
    // The target already exists, so the export has to replace its content and not just create a
    // file.
    ASSERT_TRUE(out.replaceWithText("old"));
    modal.ChooseMenuItem(4);
    modal.ChooseFiles({out});
    toolbar->ShowMidiMenu();
    // The exported file holds the current configuration only.
    LearnManager reader;
    // Reading into an empty manager shows exactly what the file holds, with nothing mixed in from
    // the toolbar's manager.
    ASSERT_TRUE(reader.ImportMIDIConfigs(out.getFullPathName().toStdString()));
    EXPECT_EQ(reader.GetMidiConfigNames(), (std::vector<std::string>{"B"}));
    EXPECT_TRUE(reader.GetMidiConfig("B").IsAssigned(7, 0));

    // Cancelled choosers do nothing; without an extension every file is offered.
    TearDown();
    SetUp();
    VelmoraToolbarMidiConfig* plain = BuildToolbar("");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetExtension(), "");
    // Four answers for the two calls below, used in order: import and its chooser, then export and
    // its chooser.
    modal.ChooseMenuItem(3);
    modal.CancelFileChooser();
    modal.ChooseMenuItem(4);
    modal.CancelFileChooser();
    plain->ShowMidiMenu();
    plain->ShowMidiMenu();
    // The configurations outlast the TearDown and SetUp above: A, B, C and Imported make 4.
    EXPECT_EQ(manager.GetMidiConfigNb(), 4);

    ASSERT_EQ(modal.requests.size(), 4u);
    // Two requests come from the toolbar with an extension and two from the one without. Within
    // each pair import comes first, so an even index is an import.
    const char* const patterns[] = {"*.midiconfig", "*.midiconfig", "*", "*"};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const bool import = i % 2 == 0;
        EXPECT_EQ(modal.requests[i].patterns, patterns[i]) << i;
        EXPECT_EQ(modal.requests[i].title, import ? "Import MIDI Configuration File " : "Export MIDI Configuration");
        // Import suggests no starting place, while export starts in the user's home folder.
        EXPECT_EQ(modal.requests[i].initial,
                  import ? juce::File() : juce::File::getSpecialLocation(juce::File::userHomeDirectory));
        EXPECT_EQ(modal.requests[i].flags,
                  import ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                         : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                               juce::FileBrowserComponent::warnAboutOverwriting);
    }
    // An alert would mean a failure was reported, so neither a successful transfer nor a cancelled
    // chooser may raise one.
    for (const auto& record : modal.Records())
        EXPECT_NE(record.kind, Kind::Alert) << record.text;
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(MidiToolbarTest, FailedImportAndExportAreShownAndTheOldFileSurvives)
{
    CapturedLogLines midiLog("midi debug\ngui debug\n");
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    AddThree();
    const juce::File folder = DataRoot().getChildFile("broken");
    ASSERT_TRUE(folder.createDirectory());

    const juce::File notAConfig = folder.getChildFile("notes.midiconfig");
    ASSERT_TRUE(notAConfig.replaceWithText("these are not the configurations you are looking for"));
    modal.ChooseMenuItem(3);
    modal.ChooseFiles({notAConfig});
    // Answers the alert that reports the failed import; the chooser itself is answered by the line
    // above.
    modal.PressButton("Ok");
    toolbar->ShowMidiMenu();
    ASSERT_EQ(modal.Records().back().kind, Kind::Alert);
    EXPECT_TRUE(modal.Records().back().text.contains("The MIDI configuration could not be imported."));
    EXPECT_TRUE(modal.Records().back().text.contains(notAConfig.getFullPathName()));
    EXPECT_EQ(manager.GetMidiConfigNb(), 3);

    const juce::File old = folder.getChildFile("old.midiconfig");
    ASSERT_TRUE(old.replaceWithText("the old file"));
    // Makes the rename step of the atomic write fail. The setting is global, so it is reset right
    // after the call, and no ASSERT may stand in between: a failing one would leave the test with
    // the fault still on.
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::Rename);
    modal.ChooseMenuItem(4);
    modal.ChooseFiles({old});
    modal.PressButton("Ok");
    toolbar->ShowMidiMenu();
    nrv::platform::SetAtomicWriteFaultForTesting(nrv::platform::AtomicWriteFault::None);
    // The new content must not touch the target before the rename, so a failed rename leaves the
    // old text in place.
    EXPECT_EQ(old.loadFileAsString(), "the old file");
    ASSERT_EQ(modal.Records().back().kind, Kind::Alert);
    EXPECT_TRUE(modal.Records().back().text.contains("The MIDI configuration could not be exported."));
    EXPECT_TRUE(modal.Records().back().text.contains(old.getFullPathName()));
    EXPECT_EQ(midiLog.Count("could not be imported"), 1);
    EXPECT_EQ(midiLog.Count("could not be exported"), 1);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(MidiToolbarTest, WithTheBasicManagerTheMenuStillWorks)
{
    // The basic manager names no assignment-changed parameter.
    builder = std::make_unique<HarnessViewBuilder>(root.get());
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->GetParamIdFromIndex(0), -1);
    modal.DismissMenu();
    ClickMenu(*toolbar);
    EXPECT_EQ(modal.menus.size(), 1u);
}
} // namespace
} // namespace nrv::test

namespace nrv::test
{
namespace
{
// Drives the real menu and dialog windows from the message loop: a key selects and triggers the
// menu's first item (save), then the save dialog is closed with its close button.
class RealWindowDriver : public juce::Timer
{
public:
    // Handles one step per tick, because the menu and the dialog appear at times the test cannot
    // foresee. It first answers the menu, then waits for a dialog window, closes it and stops.
    void timerCallback() override
    {
        juce::Component* shown = juce::Component::getCurrentlyModalComponent();
        // At the 10 ms interval used below, 1000 ticks are at least about 10 seconds.
        if (++ticks > 1000)
        {
            // Never leave the test hanging in a modal loop.
            stopTimer();
            juce::PopupMenu::dismissAllActiveMenus();
            if (shown != nullptr)
                shown->exitModalState(0);
            return;
        }
        // A component can be modal before it has a native window; the keys below go through that
        // window's peer, so wait for a later tick.
        if (shown == nullptr || shown->getPeer() == nullptr)
            return;
        if (auto* window = dynamic_cast<juce::DialogWindow*>(shown))
        {
            titles.push_back(window->getName().toStdString());
            window->closeButtonPressed();
            stopTimer();
        }
        else if (!menuAnswered)
        {
            // Set before the keys are sent, because the menu may still be the modal component on
            // the next ticks and must not get the keys twice.
            menuAnswered = true;
            // The down key highlights the first item that can be selected, which skips the section
            // header and lands on save.
            shown->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
            shown->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        }
    }

    int ticks = 0;
    bool menuAnswered = false;
    std::vector<std::string> titles;
};

TEST_F(MidiToolbarTest, TheRealMenuAndSaveDialogOpenAndClose)
{
    nrv::platform::JuceModal real;
    // Puts the real windows in place of the recording ones until the test ends. Declared after the
    // object it refers to, so it is destroyed first.
    nrv::platform::ScopedModal scoped(real);
    VelmoraToolbarMidiConfig* toolbar = BuildToolbar();
    ASSERT_NE(toolbar, nullptr);
    AddThree();
    // The real menu opens at the toolbar's button, so the view needs a native window of its own.
    root->addToDesktop(0);
    root->setVisible(true);

    RealWindowDriver driver;
    // Must be started before the menu opens: ShowMidiMenu returns only when the windows are
    // closed, and the timer fires from the modal loop inside it.
    driver.startTimer(10);
    toolbar->ShowMidiMenu();
    // Covers the case where the menu closed without a dialog and the driver is still waiting for
    // one.
    driver.stopTimer();
    EXPECT_TRUE(driver.menuAnswered);
    // Exactly one title also shows that a single dialog was opened and closed.
    EXPECT_EQ(driver.titles, (std::vector<std::string>{"Save Current Config... "}));
    EXPECT_EQ(manager.GetMidiConfigNb(), 3) << "closing the dialog saves nothing";
    EXPECT_EQ(manager.GetCurrentMidiConfigName(), "B");
    root->removeFromDesktop();
}
} // namespace
} // namespace nrv::test
