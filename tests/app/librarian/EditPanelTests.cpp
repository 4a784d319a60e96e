// The librarian's edit panel in the view built from the shipped description under Xvfb: what it
// shows of each tree's current preset, the edits written back to the tree and its preset file,
// export and import through the modal seam on real folders, and descriptions missing a child.
#include "tests/app/librarian/LibrarianRig.h"

#include "app/librarian/EditPanel.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/TorvikRodaruView.h"
#include "app/librarian/TorvikUIBuilder.h"
#include "platform/ScriptedModal.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/TextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace nrv::test;
using nrv::platform::ScriptedModal;
using Velmora::JuceVelmoraLib::Button;
using Velmora::JuceVelmoraLib::DeclarativeUI::SmartComponent;
namespace fs = std::filesystem;

namespace
{
// Builds a left-button event with one click and no drag. The position is also given as the
// mouse-down position, and the component is both event component and originator, so `at` is in the
// component's own coordinates.
juce::MouseEvent MouseEventOn(juce::Component& component, juce::Point<float> at)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, at, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, at, now, 1, false);
}

// A press and release in the middle of the component.
void ClickOn(juce::Component& component)
{
    // Dividing by 2.0f keeps the half pixel of odd sizes: a width of 25 gives 12.5, still inside
    // the component.
    const juce::Point<float> centre(component.getWidth() / 2.0f, component.getHeight() / 2.0f);
    component.mouseDown(MouseEventOn(component, centre));
    component.mouseUp(MouseEventOn(component, centre));
}

// Counts a tree's notifications. The tests register it by address and on the stack, so each one
// calls RemoveListener before the counter goes out of scope; otherwise the tree would be left with
// a dangling pointer.
class TreeListener final : public IPresetTree::IListener
{
public:
    void OnSelectionChanged(IPresetTree&) override { ++selections; }
    void OnTreeChanged(IPresetTree&) override { ++changes; }
    int selections = 0;
    int changes = 0;
};

juce::File ShippedSynthDescription()
{
    return juce::File(std::string(NRV_RESOURCES_DIR) + "/okvar/QuandorRodaru_gui.xml");
}

// Opens the librarian for each test and holds its edit panel. Tests change a tree or click a child
// of the panel, then compare the panel, the tree and the file on disk. Dialogs are answered by the
// scripted modal, whose answers have to be queued before the click that uses them up.
class EditPanelTest : public LibrarianTest
{
protected:
    void SetUp() override
    {
        // The panel belongs to the view, so the librarian has to be open before the lookup. If the
        // assertion fails, GoogleTest skips the test body, which is why the tests use `panel`
        // without checking it.
        OpenLibrarian();
        panel = FindPanel();
        ASSERT_NE(panel, nullptr);
        // The overload taking an error code does not throw, and a folder that already exists is no
        // error for it.
        std::error_code ignored;
        fs::create_directories(Out(), ignored);
    }

    EditPanel* FindPanel()
    {
        // The cast gives null both when no component has this title and when the one found is of
        // another class.
        return dynamic_cast<EditPanel*>(librarian.GetView()->GetBuilder()->FindComponent("QuandorEditPanel"));
    }

    static fs::path Out() { return fs::path(DataRoot().getFullPathName().toStdString()) / "out"; }
    static juce::File OutFile(const std::string& name) { return juce::File((Out() / name).string()); }

    // A project "A" on the computer with the preset at (0, bank, slot) made distinctive, selected.
    Preset SelectDistinctComputerPreset(int bank, int slot)
    {
        // Repeated calls share one project: it is created only while the tree has none. EXPECT is
        // used here and not ASSERT, because ASSERT's bare return does not compile in a function
        // that returns a value.
        ComputerPresetTree& tree = librarian.GetComputerTree();
        if (tree.GetProjectCount() == 0)
        {
            EXPECT_EQ(tree.CreateProject("A"), 0);
        }
        Preset preset = tree.GetPreset(0, bank, slot);
        // Bits 2 and 16 and the favourite flag start set so that later clicks can clear them,
        // while bits 0 and 17 are not set here and can be turned on. The data holds bytes on both
        // sides of the 7-bit limit, 0x7F and 0x80, and dataSize has to agree with its three bytes.
        preset.type = 7;
        preset.characteristics.set(2).set(16);
        preset.favourite = true;
        preset.empty = false;
        preset.highlighted = true;
        preset.deviceValue = 16;
        preset.data = std::make_shared<Preset::Data>(Preset::Data{1, 0x7F, 0x80});
        preset.dataSize = 3;
        EXPECT_TRUE(tree.StorePreset(preset));
        EXPECT_TRUE(tree.RefreshPreset(0, bank, slot));
        tree.SetCurrentSelection(0, bank, slot);
        // Returns the tree's own record, not the local copy, so that comparisons start from what
        // the tree really holds, including the path of the preset's file.
        return tree.GetPreset(0, bank, slot);
    }

    // Every child shows the record and the tree's names.
    void ExpectShown(const Preset& preset, IPresetTree& tree)
    {
        EXPECT_EQ(panel->GetCurrentTree(), &tree);
        EXPECT_EQ(panel->GetNameBox()->GetText(), preset.name);
        EXPECT_EQ(panel->GetBankNameLabel()->GetText(), tree.GetCurrentBankName());
        // The synthesizer has no projects: its mirror's folder name is no name to show.
        EXPECT_EQ(panel->GetProjectNameLabel()->GetText(), tree.IsEditable() ? tree.GetCurrentProjectName() : "");
        EXPECT_EQ(panel->GetFavouriteButton()->GetToggleState(), preset.favourite);
        EXPECT_EQ(panel->GetTypeBox()->GetParamIndex(), preset.type);
        // Buttons are numbered from 1 and bits from 0: button 1 stands for bit 0 and button 18 for
        // bit 17. The button texts follow the same shift into the name table.
        for (int k = 1; k <= 18; ++k)
        {
            EXPECT_EQ(panel->GetCharacteristicButton(k)->GetToggleState(),
                      preset.characteristics.test(static_cast<std::size_t>(k - 1)))
                << k;
            EXPECT_EQ(panel->GetCharacteristicButton(k)->GetText(), kPresetCharacteristicNames[k - 1]) << k;
        }
    }

    // Caption, export button and import button must all agree. A half-switched panel, say "DEVICE"
    // with export still visible, gives false for either argument, so a false result does not mean
    // that the other tree is shown.
    bool ShowsDevice(bool device)
    {
        return panel->GetCaption()->GetText() == (device ? "DEVICE" : "COMPUTER") &&
               panel->GetExportButton()->isVisible() == !device && panel->GetImportButton()->isVisible() == !device;
    }

    // Import, item `item` of its menu, with `file` of the output folder, its box answered; the
    // number of records before.
    std::size_t ImportThroughTheMenu(int item, const std::string& file)
    {
        // The count is taken before the click, so it is also the index of the first new record:
        // the menu at `from`, then the chooser, then the box. All three answers are queued first
        // because the click runs through them before it returns.
        const std::size_t from = modal.Records().size();
        modal.ChooseMenuItem(item);
        modal.ChooseFiles({OutFile(file)});
        modal.PressButton("OK");
        ClickOn(*panel->GetImportButton());
        return from;
    }

    // The alerts shown since `from`, as "title: text".
    std::vector<std::string> AlertsSince(std::size_t from)
    {
        // Menus and file choosers are skipped, so a result of size one means exactly one box was
        // shown. A typical entry is "Import: Import successful".
        std::vector<std::string> alerts;
        for (std::size_t i = from; i < modal.Records().size(); ++i)
            if (modal.Records()[i].kind == ScriptedModal::Kind::Alert)
                alerts.push_back((modal.Records()[i].title + ": " + modal.Records()[i].text).toStdString());
        return alerts;
    }

    // `scoped` refers to `modal` and is declared after it, so it is destroyed first. Both are
    // constructed before SetUp runs, so the scripted answers are already in place when the
    // librarian opens.
    ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
    EditPanel* panel = nullptr;
};
} // namespace

// Takes the panel through an empty computer tree, a computer preset, a device preset, the computer
// again and a tree that has lost its project. Each stage checks which tree is shown and which
// buttons are enabled.
TEST_F(EditPanelTest, EachTreesCurrentPresetIsShownInEveryChild)
{
    // Built over an empty computer tree: nothing to edit, export or import.
    EXPECT_EQ(panel->GetListenerName(), "QuandorEditPanel_Listener");
    EXPECT_TRUE(ShowsDevice(false));
    for (Button* button :
         {panel->GetEditButton(), panel->GetLoadButton(), panel->GetExportButton(), panel->GetImportButton()})
        EXPECT_FALSE(button->isEnabled());

    const Preset computer = SelectDistinctComputerPreset(1, 2);
    EXPECT_TRUE(ShowsDevice(false));
    ExpectShown(computer, librarian.GetComputerTree());
    for (Button* button :
         {panel->GetEditButton(), panel->GetLoadButton(), panel->GetExportButton(), panel->GetImportButton()})
        EXPECT_TRUE(button->isEnabled());

    // The device mirror's preset, as the synthesizer described it.
    DevicePresetTree& device = librarian.GetDeviceTree();
    // The mirror has its one project without any synthesizer plugged in, so index 0 is valid in
    // the calls that follow.
    ASSERT_EQ(device.GetProjectCount(), 1);
    device.SetCurrentSelection(0, 3, 4);
    Preset mirrored = device.GetCurrentPreset();
    mirrored.name = "Mirror";
    mirrored.type = 11;
    mirrored.characteristics.set(0).set(17);
    device.SetCurrentPreset(mirrored);
    // Slot 4 is left and selected again so that the panel loads the changed record through an
    // ordinary change of selection.
    device.SetCurrentSelection(0, 3, 5);
    device.SetCurrentSelection(0, 3, 4);
    EXPECT_TRUE(ShowsDevice(true));
    ExpectShown(mirrored, device);
    // The displayed bank number counts from 1: bank index 3 reads B4.
    EXPECT_EQ(panel->GetBankNameLabel()->GetText(), "HW BANK B4");
    EXPECT_NE(panel->GetProjectNameLabel()->GetText(), "Reserved");
    // Shown, not edited: the synthesizer's presets change only by copies onto it.
    EXPECT_FALSE(panel->GetEditButton()->isEnabled());

    // Back on the computer: its preset again, export and import shown.
    librarian.GetComputerTree().SetCurrentSelection(0, 0, 0);
    // The computer tree was still at (0, 1, 2) while the device was shown. Going to (0, 0, 0)
    // first makes this a real change of selection.
    librarian.GetComputerTree().SetCurrentSelection(0, 1, 2);
    EXPECT_TRUE(ShowsDevice(false));
    ExpectShown(computer, librarian.GetComputerTree());

    // A tree that loses its projects disables the four buttons.
    ASSERT_TRUE(librarian.GetComputerTree().DeleteProject(0));
    // Called directly, so the check depends on how the panel shows an empty tree and not on
    // whether the deletion notified it.
    panel->ShowCurrentPreset(nullptr);
    for (Button* button :
         {panel->GetEditButton(), panel->GetLoadButton(), panel->GetExportButton(), panel->GetImportButton()})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Runs each kind of edit on a fresh preset, applies the expected change to a copy of the record,
// and compares that copy with both the tree and the file. Comparing every field shows that an edit
// leaves the fields it does not concern alone.
TEST_F(EditPanelTest, EditsReachTheTreeOnceAndRewriteThePresetFile)
{
    // `edit` works the panel as a user would. `expect` makes the same change to the record taken
    // beforehand, so an empty `expect` means that the edit must leave the record as it was.
    struct Case
    {
        const char* name;
        std::function<void(EditPanel&, ScriptedModal&)> edit;
        std::function<void(Preset&)> expect;
    };
    const std::vector<Case> cases = {
        {"name typed, applied by the edit button",
         [](EditPanel& p, ScriptedModal&)
         {
             // The false argument suppresses the editor's change message, so the text just sits in
             // the box until the click on the edit button applies it.
             p.GetNameBox()->GetEditor().setText("Renamed with * anything", false);
             ClickOn(*p.GetEditButton());
         },
         [](Preset& preset) { preset.name = "Renamed with * anything"; }},
        {"favourite cleared", [](EditPanel& p, ScriptedModal&) { ClickOn(*p.GetFavouriteButton()); },
         [](Preset& preset) { preset.favourite = false; }},
        {"type chosen in the box",
         [](EditPanel& p, ScriptedModal& m)
         {
             m.ChooseMenuItem(4); // item 3, "Guitar"
             // The scripted choice 4 ends up as type 3: menu items count from 1, since JUCE keeps
             // 0 for a dismissed menu, and types count from 0.
             ClickOn(*p.GetTypeBox());
         },
         [](Preset& preset) { preset.type = 3; }},
        {"type box showing no entry",
         [](EditPanel& p, ScriptedModal&)
         {
             // Brings the box to index -1, which is no type. Applying the edits must then keep the
             // stored type 7 and not write -1.
             p.GetTypeBox()->SetDisplayOrder("0_1");
             p.GetTypeBox()->OnParameterChanged(0);
             ASSERT_EQ(p.GetTypeBox()->GetParamIndex(), -1);
             ClickOn(*p.GetEditButton());
             // Restores the full list for the cases that follow on the same panel. A failing
             // ASSERT above returns from this lambda only, so it would skip this line while the
             // loop carries on.
             p.GetTypeBox()->ResetDisplayOrder();
         },
         [](Preset&) {}},
        {"button 1 sets bit 0", [](EditPanel& p, ScriptedModal&) { ClickOn(*p.GetCharacteristicButton(1)); },
         [](Preset& preset) { preset.characteristics.set(0); }},
        {"button 18 sets bit 17 (Soundtrack)",
         [](EditPanel& p, ScriptedModal&) { ClickOn(*p.GetCharacteristicButton(18)); },
         [](Preset& preset) { preset.characteristics.set(17); }},
        {"button 17 clears bit 16", [](EditPanel& p, ScriptedModal&) { ClickOn(*p.GetCharacteristicButton(17)); },
         [](Preset& preset) { preset.characteristics.reset(16); }},
    };
    ComputerPresetTree& tree = librarian.GetComputerTree();
    int slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own slot in bank 2, so no case sees the edits of an earlier one. The
        // preset is set up before the listener is added, which keeps the setup's own notifications
        // out of the count.
        Preset expected = SelectDistinctComputerPreset(2, slot++);
        TreeListener counting;
        tree.AddListener(&counting);
        c.edit(*panel, modal);
        tree.RemoveListener(&counting);
        c.expect(expected);
        // Exactly one change: zero would mean the edit was lost, and two that a single click
        // stored the preset twice.
        EXPECT_EQ(counting.changes, 1);
        // Checks the same fields on two sources: the record in the tree, and one that the
        // immediately called lambda reads from the preset's file. An edit that stays in memory
        // therefore fails on the second pass.
        for (const Preset& stored : {tree.GetCurrentPreset(), [&]
                                     {
                                         Preset read;
                                         EXPECT_TRUE(IPresetTree::ReadPreset(expected.path, read));
                                         return read;
                                     }()})
        {
            EXPECT_EQ(stored.name, expected.name);
            EXPECT_EQ(stored.type, expected.type);
            EXPECT_EQ(stored.characteristics, expected.characteristics);
            EXPECT_EQ(stored.favourite, expected.favourite);
            EXPECT_EQ(stored.empty, expected.empty);
            EXPECT_EQ(stored.highlighted, expected.highlighted);
            EXPECT_EQ(stored.deviceValue, expected.deviceValue);
            // Size and pointer are asserted before the data is dereferenced. The bytes are
            // compared by content, since the record read from the file has a buffer of its own.
            ASSERT_EQ(stored.dataSize, 3);
            ASSERT_NE(stored.data, nullptr);
            EXPECT_EQ(*stored.data, *expected.data);
        }
        // Changing the name does not move the file: after "Renamed with * anything" the preset
        // still lives at its old path, so the typed text need not be a valid file name.
        EXPECT_EQ(tree.GetCurrentPreset().path, expected.path);
    }
    // The load button changes nothing.
    TreeListener counting;
    tree.AddListener(&counting);
    ClickOn(*panel->GetLoadButton());
    tree.RemoveListener(&counting);
    EXPECT_EQ(counting.changes, 0);
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Return stores the name through posted messages, so the test pumps until the first change
// arrives. It then delivers what is still queued before it counts, because stopping at the first
// change would miss a second store.
TEST_F(EditPanelTest, ReturnInTheNameBoxStoresTheTypedNameOnce)
{
    const Preset before = SelectDistinctComputerPreset(0, 5);
    ComputerPresetTree& tree = librarian.GetComputerTree();
    TreeListener counting;
    tree.AddListener(&counting);
    juce::TextEditor& editor = panel->GetNameBox()->GetEditor();
    editor.setText("Typed", false);
    editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(PumpUntil([&] { return counting.changes > 0; }));
    // Whatever else Return posted has run by now.
    ASSERT_TRUE(DeliverPosted());
    tree.RemoveListener(&counting);
    EXPECT_EQ(counting.changes, 1);
    EXPECT_EQ(tree.GetCurrentPreset().name, "Typed");
    Preset read;
    ASSERT_TRUE(IPresetTree::ReadPreset(before.path, read));
    EXPECT_EQ(read.name, "Typed");
}

// Tries to edit a preset of a connected synthesizer by every route the panel has, and compares the
// mirror record, its file, the commands sent and the synthesizer's own answer with values taken
// beforehand. It then returns to the computer and checks that edits work again.
TEST_F(EditPanelTest, TheSynthesizersPresetIsReadOnlyUntilTheComputersPresetIsChosenAgain)
{
    SynthesizerPersonality* synth = PlugSynthesizer();
    ConnectLibrarian();
    const Preset computer = SelectDistinctComputerPreset(1, 2);
    DevicePresetTree& device = librarian.GetDeviceTree();
    // Presets are numbered straight through at 16 to a bank, so bank 2, slot 2 is 2 * 16 + 2 = 34.
    const auto info = synth->GetInfo(2 * 16 + 2);
    // Taken after connecting and after the computer preset is stored, so commands caused by the
    // setup are not blamed on the edits below.
    const std::size_t sets = SetCommands().size();
    device.SetCurrentSelection(0, 2, 2);
    ASSERT_TRUE(ShowsDevice(true));
    const Preset before = device.GetCurrentPreset();
    const std::string file = ReadFile(juce::File(before.path.string()));
    // The load button is left out of the list, because it edits nothing.
    std::vector<SmartComponent*> editors = {panel->GetNameBox(), panel->GetFavouriteButton(), panel->GetTypeBox(),
                                            panel->GetEditButton()};
    for (int k = 1; k <= 18; ++k)
        editors.push_back(panel->GetCharacteristicButton(k));
    for (SmartComponent* editor : editors)
        EXPECT_FALSE(editor->isEnabled()) << editor->getName();

    // Whatever reaches the panel changes neither the mirror nor the synthesizer nor a file.
    panel->GetTypeBox()->SetNormalisedIndex(5);
    ClickOn(*panel->GetFavouriteButton());
    ClickOn(*panel->GetCharacteristicButton(5));
    panel->GetNameBox()->GetEditor().setText("Typed", false);
    panel->ApplyEdits();
    // Leaving the slot is another moment at which a pending name could be stored. Coming back
    // reloads the children, so the type box must show the old type again and not the 5 set above.
    device.SetCurrentSelection(0, 2, 3);
    device.SetCurrentSelection(0, 2, 2);
    const Preset after = device.GetCurrentPreset();
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.favourite, before.favourite);
    EXPECT_EQ(after.characteristics, before.characteristics);
    EXPECT_EQ(panel->GetTypeBox()->GetParamIndex(), before.type);
    EXPECT_EQ(ReadFile(juce::File(before.path.string())), file);
    // Commands still waiting in the message queue have to go out before they are counted;
    // otherwise a late one would be missed.
    ASSERT_TRUE(DeliverPosted());
    EXPECT_EQ(SetCommands().size(), sets);
    EXPECT_EQ(synth->GetInfo(2 * 16 + 2), info);

    // A click on the computer's preset, already current there, brings the panel back to it, and
    // the next edit goes to the computer.
    auto* browser =
        dynamic_cast<PresetBrowser*>(librarian.GetView()->GetBuilder()->FindComponent("QuandorComputerBrowser"));
    ASSERT_NE(browser, nullptr);
    // Row 2 is already selected, so the click below does not change the list's selection. The
    // panel must come back through the click itself.
    ASSERT_EQ(browser->GetPresetList().getSelectedRow(), 2);
    // JUCE returns null for a row that is not on screen, hence the check before the click.
    juce::Component* row = browser->GetPresetList().getComponentForRowNumber(2);
    ASSERT_NE(row, nullptr);
    ClickOn(*row);
    EXPECT_TRUE(ShowsDevice(false));
    ExpectShown(computer, librarian.GetComputerTree());
    ClickOn(*panel->GetFavouriteButton());
    EXPECT_EQ(librarian.GetComputerTree().GetCurrentPreset().favourite, !computer.favourite);
    EXPECT_EQ(device.GetCurrentPreset().favourite, before.favourite);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Sends the press alone, where ClickOn would also send a release, and expects the chosen type to
// be stored by the time mouseDown returns.
TEST_F(EditPanelTest, ATypeChosenInThePopUpIsAppliedWithoutAMouseUp)
{
    const Preset before = SelectDistinctComputerPreset(2, 0);
    ComputerPresetTree& tree = librarian.GetComputerTree();
    TreeListener counting;
    tree.AddListener(&counting);
    modal.ChooseMenuItem(4); // item 3, "Guitar"
    // The pop-up takes the mouse-up: the panel hears only the press and the value.
    Velmora::JuceVelmoraLib::Combobox& box = *panel->GetTypeBox();
    box.mouseDown(MouseEventOn(box, {box.getWidth() / 2.0f, box.getHeight() / 2.0f}));
    tree.RemoveListener(&counting);
    EXPECT_EQ(counting.changes, 1);
    EXPECT_EQ(tree.GetCurrentPreset().type, 3);
    Preset read;
    ASSERT_TRUE(IPresetTree::ReadPreset(before.path, read));
    EXPECT_EQ(read.type, 3);
    // Shown again later, the preset keeps it.
    tree.SetCurrentSelection(0, 2, 1);
    tree.SetCurrentSelection(0, 2, 0);
    EXPECT_EQ(panel->GetTypeBox()->GetParamIndex(), 3);
    EXPECT_EQ(modal.UnusedAnswers(), 0);
}

// A typed name belongs to the preset that was shown while it was typed. The panel has to store it
// before it loads the next record; in the other order "Pending" would be lost or would land on
// slot 6.
TEST_F(EditPanelTest, ANameTypedWithoutReturnGoesToItsPresetBeforeAnotherIsShown)
{
    SelectDistinctComputerPreset(0, 5);
    const Preset second = SelectDistinctComputerPreset(0, 6);
    ComputerPresetTree& tree = librarian.GetComputerTree();
    juce::TextEditor& editor = panel->GetNameBox()->GetEditor();

    // Slot 6 is current after the setup, so slot 5 is selected again before typing.
    tree.SetCurrentSelection(0, 0, 5);
    editor.setText("Pending", false);
    tree.SetCurrentSelection(0, 0, 6);
    EXPECT_EQ(tree.GetPreset(0, 0, 5).name, "Pending");
    Preset read;
    ASSERT_TRUE(IPresetTree::ReadPreset(tree.GetPreset(0, 0, 5).path, read));
    EXPECT_EQ(read.name, "Pending");
    EXPECT_EQ(tree.GetPreset(0, 0, 6).name, second.name);
    EXPECT_EQ(panel->GetNameBox()->GetText(), second.name);

    // The same when the synthesizer's preset is shown next.
    editor.setText("Second", false);
    librarian.GetDeviceTree().SetCurrentSelection(0, 1, 1);
    EXPECT_TRUE(ShowsDevice(true));
    EXPECT_EQ(tree.GetPreset(0, 0, 6).name, "Second");
    // The mirror's names count bank and slot from 1, so (0, 1, 1) is "Preset2-2". The name typed
    // for the computer preset must not have reached it.
    EXPECT_EQ(librarian.GetDeviceTree().GetPreset(0, 1, 1).name, "Preset2-2");
    EXPECT_EQ(tree.GetPreset(0, 0, 5).name, "Pending");
}

// Exports one archive of each kind, then goes through the ways a target can collide with an
// existing file: a name completed with the extension, an export that fails and one that succeeds.
// A file holding "kept" shows whether the target was touched.
TEST_F(EditPanelTest, ExportOffersThreeArchivesAndNeverLosesAnExistingFile)
{
    ComputerPresetTree& tree = librarian.GetComputerTree();
    ASSERT_EQ(tree.CreateProject("Proj"), 0);
    tree.SetCurrentSelection(0, 1, 2);
    const std::string preset = tree.GetCurrentPreset().name;
    const std::string bank = tree.GetCurrentBankName();
    auto* browser =
        dynamic_cast<PresetBrowser*>(librarian.GetView()->GetBuilder()->FindComponent("QuandorComputerBrowser"));
    ASSERT_NE(browser, nullptr);
    CapturedLogLines log("preset info\n");

    struct Case
    {
        int item;
        std::string title;
        const char* pattern;
        const char* file;
    };
    // The titles are built from names read before the loop, which holds because exporting changes
    // neither the selection nor a name.
    const std::vector<Case> cases = {
        {1, "Export Preset " + preset, "*.ovpz", "p.ovpz"},
        {2, "Export Bank " + bank, "*.ovbz", "b.ovbz"},
        {3, "Export Project Proj", "*.ovprojz", "j.ovprojz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        const std::size_t from = modal.Records().size();
        modal.ChooseMenuItem(c.item);
        modal.ChooseFiles({OutFile(c.file)});
        ClickOn(*panel->GetExportButton());
        // Only the menu and the chooser: a successful export to a new file shows no box.
        ASSERT_EQ(modal.Records().size(), from + 2);
        const ScriptedModal::Record& menu = modal.Records()[from];
        EXPECT_EQ(menu.kind, ScriptedModal::Kind::Menu);
        EXPECT_EQ(menu.items, juce::StringArray({"Current Preset", "Current Bank", "Current Project"}));
        EXPECT_EQ(menu.options.getTargetComponent(), panel->GetExportButton());
        const ScriptedModal::Record& chooser = modal.Records()[from + 1];
        EXPECT_EQ(chooser.title.toStdString(), c.title);
        EXPECT_EQ(chooser.text, c.pattern);
        EXPECT_TRUE(OutFile(c.file).existsAsFile());
    }
    EXPECT_EQ(log.Count("Export OK"), 3);
    EXPECT_EQ(log.Count("This file is already existing"), 0);

    // A name typed without the extension gets it.
    modal.ChooseMenuItem(1);
    modal.ChooseFiles({OutFile("typed")});
    ClickOn(*panel->GetExportButton());
    EXPECT_TRUE(OutFile("typed.ovpz").existsAsFile());
    EXPECT_FALSE(OutFile("typed").exists());

    // The added extension names an existing file: asked again, and a cancel keeps it.
    WriteFile(OutFile("q.ovpz"), "kept");
    modal.ChooseMenuItem(1);
    modal.ChooseFiles({OutFile("q")});
    modal.PressButton("Cancel");
    std::size_t from = modal.Records().size();
    ClickOn(*panel->GetExportButton());
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(AlertsSince(from).size(), 1u);
    EXPECT_NE(AlertsSince(from)[0].find("q.ovpz already exists"), std::string::npos);
    EXPECT_EQ(ReadFile(OutFile("q.ovpz")), "kept");

    // A failing export leaves the existing target whole and says so; the line is still logged. The
    // name box refuses such a name: the preset has it from elsewhere.
    Preset unnamed = tree.GetCurrentPreset();
    // A slash cannot be part of an archive entry's name, which makes the export fail. The record
    // is set on the tree directly, and the panel is then refreshed so that its name box agrees
    // with it.
    unnamed.name = "no/entry";
    tree.SetCurrentPreset(unnamed);
    panel->ShowCurrentPreset(nullptr);
    // Starts the count again, so the "already existing" line below is known to come from this
    // export.
    log.Clear();
    modal.ChooseMenuItem(1);
    modal.ChooseFiles({OutFile("q.ovpz")});
    // This answers the failure box. The chosen name already has its extension, so no question
    // about overwriting comes first.
    modal.PressButton("OK");
    from = modal.Records().size();
    ClickOn(*panel->GetExportButton());
    EXPECT_EQ(AlertsSince(from),
              std::vector<std::string>({"Export: Export failed\n\"no/entry\" cannot name an entry of \"" +
                                        OutFile("q.ovpz").getFullPathName().toStdString() + "\"."}));
    EXPECT_EQ(ReadFile(OutFile("q.ovpz")), "kept");
    EXPECT_EQ(log.Count("This file is already existing, delete it before exporting: " +
                        OutFile("q.ovpz").getFullPathName().toStdString()),
              1);

    // A succeeding one replaces it, without a box.
    panel->GetNameBox()->GetEditor().setText("Good", false);
    ClickOn(*panel->GetEditButton());
    modal.ChooseMenuItem(1);
    modal.ChooseFiles({OutFile("q.ovpz")});
    from = modal.Records().size();
    ClickOn(*panel->GetExportButton());
    EXPECT_TRUE(AlertsSince(from).empty());
    EXPECT_NE(ReadFile(OutFile("q.ovpz")), "kept");
    // Two since the log was cleared: one from the failed export and one from this one. The line is
    // logged whenever the target exists, whatever the outcome.
    EXPECT_EQ(log.Count("This file is already existing"), 2);

    // Cancelled at the menu or at the chooser: nothing shown, nothing written.
    modal.DismissMenu();
    modal.ChooseMenuItem(2);
    modal.CancelFileChooser();
    from = modal.Records().size();
    ClickOn(*panel->GetExportButton());
    ClickOn(*panel->GetExportButton());
    EXPECT_TRUE(AlertsSince(from).empty());
    // The first click leaves one record, the dismissed menu. The second leaves two, the menu and
    // the cancelled chooser.
    EXPECT_EQ(modal.Records().size(), from + 3);
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Exports the three kinds of archive from the start of a project, moves elsewhere, and imports
// them there through the menu. The result is checked in the box, the tree, the name box and the
// browser's lists.
TEST_F(EditPanelTest, ImportPassesTheChosenFileToTheTreeAndSaysHowItWent)
{
    ComputerPresetTree& tree = librarian.GetComputerTree();
    ASSERT_EQ(tree.CreateProject("Proj"), 0);
    tree.SetCurrentSelection(0, 0, 0);
    ASSERT_TRUE(tree.Export(Out() / "in.ovpz"));
    ASSERT_TRUE(tree.Export(Out() / "in.ovbz"));
    ASSERT_TRUE(tree.Export(Out() / "in.ovprojz"));
    // The four bytes are the signature that begins a zip entry, so the file starts like an archive
    // but has no central directory, which is the reason the box must give.
    WriteFile(OutFile("damaged.ovpz"), "PK\x03\x04 not really");
    tree.SetCurrentSelection(0, 4, 6);
    const std::string preset = tree.GetCurrentPreset().name;
    const std::string bank = tree.GetCurrentBankName();
    auto* browser =
        dynamic_cast<PresetBrowser*>(librarian.GetView()->GetBuilder()->FindComponent("QuandorComputerBrowser"));
    ASSERT_NE(browser, nullptr);

    struct Case
    {
        int item;
        std::string title;
        const char* pattern;
        const char* file;
        std::string alert;
        std::string shown; // the current preset's name afterwards, in the tree and the panel
    };
    // The cases share one tree, so their order matters. The damaged file must leave the name as it
    // was, or the second title would no longer match. The bank import then refills bank 4 while
    // slot 6 stays selected, hence P7, and the project import moves the selection to the new
    // project.
    const std::vector<Case> cases = {
        // The box names the file and gives the archive library's reason.
        {1, "Replace Current Preset " + preset, "*.ovpz", "damaged.ovpz",
         "Import: Import failed\n\"" + OutFile("damaged.ovpz").getFullPathName().toStdString() +
             "\" was not imported: not a readable zip archive: the central directory cannot be read. Nothing was "
             "changed.",
         preset},
        {1, "Replace Current Preset " + preset, "*.ovpz", "in.ovpz", "Import: Import successful", "Proj-B1-P1"},
        // The bank of the first preset comes in at bank 5.
        {2, "Replace Current Bank " + bank, "*.ovbz", "in.ovbz", "Import: Import successful", "Proj-B1-P7"},
        // A new project, selected at its first preset.
        {3, "Import New Project", "*.ovprojz", "in.ovprojz", "Import: Import successful", "Proj-B1-P1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::size_t from = ImportThroughTheMenu(c.item, c.file);
        // Menu, chooser and the box with the result, on success as well as on failure.
        ASSERT_EQ(modal.Records().size(), from + 3);
        EXPECT_EQ(modal.Records()[from].items, juce::StringArray({"Import Preset", "Import Bank", "Import Project"}));
        EXPECT_EQ(modal.Records()[from].options.getTargetComponent(), panel->GetImportButton());
        EXPECT_EQ(modal.Records()[from + 1].title.toStdString(), c.title);
        EXPECT_EQ(modal.Records()[from + 1].text, c.pattern);
        EXPECT_EQ(AlertsSince(from), std::vector<std::string>({c.alert}));
        EXPECT_EQ(tree.GetCurrentPreset().name, c.shown);
        EXPECT_EQ(panel->GetNameBox()->GetText(), c.shown);
        // The browser shows what came in, where the tree's selection is.
        const IPresetTree::Position at = tree.GetCurrentSelection();
        EXPECT_EQ(browser->GetProjectList().GetNames(), tree.GetProjectNames());
        EXPECT_EQ(browser->GetProjectList().getSelectedRow(), at.project);
        // Guards the index in the next line; a bank has 16 presets.
        ASSERT_EQ(browser->GetPresetList().GetNames().size(), 16u);
        EXPECT_EQ(browser->GetPresetList().GetNames()[static_cast<std::size_t>(at.slot)], c.shown);
    }
    EXPECT_EQ(tree.GetProjectCount(), 2);
    // The original project stays at index 0 and the imported one is added as index 1. The other
    // imports replace in place, so the count ends at 2.
    EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{1, 0, 0}));

    // Cancels show nothing.
    modal.DismissMenu();
    modal.ChooseMenuItem(3);
    modal.CancelFileChooser();
    const std::size_t from = modal.Records().size();
    ClickOn(*panel->GetImportButton());
    ClickOn(*panel->GetImportButton());
    EXPECT_TRUE(AlertsSince(from).empty());
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// An archive of another kind than the one chosen in the menu (a bank archive typed into the
// chooser that was to replace the current preset) changes nothing, and the user is told why.
TEST_F(EditPanelTest, AnArchiveOfAnotherKindThanTheOneChosenChangesNothing)
{
    ComputerPresetTree& tree = librarian.GetComputerTree();
    ASSERT_EQ(tree.CreateProject("Proj"), 0);
    tree.SetCurrentSelection(0, 0, 0);
    for (const char* name : {"in.ovpz", "in.ovbz", "in.ovprojz"})
        ASSERT_TRUE(tree.Export(Out() / name));
    tree.SetCurrentSelection(0, 2, 5);
    // Takes a snapshot of everything under the tree's root: each file with its contents and each
    // folder marked with a slash. It is sorted because directory iteration has no fixed order, so
    // two snapshots are equal only if nothing was added, removed, renamed or rewritten.
    const auto files = [&tree]
    {
        std::vector<std::string> listed;
        for (const auto& entry : fs::recursive_directory_iterator(tree.GetRoot()))
            listed.push_back(entry.path().string() + " " +
                             (entry.is_regular_file() ? ReadFile(juce::File(entry.path().string())) : "/"));
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    const std::vector<std::string> before = files();

    struct Case
    {
        int item;
        const char* file;
        const char* why;
    };
    for (const Case& c : {Case{1, "in.ovbz", "a preset archive (.ovpz)"}, Case{1, "in.ovprojz", "a preset archive (.ovpz)"},
                          Case{2, "in.ovpz", "a bank archive (.ovbz)"}, Case{2, "in.ovprojz", "a bank archive (.ovbz)"},
                          Case{3, "in.ovbz", "a project archive (.ovprojz)"}})
    {
        SCOPED_TRACE(c.file);
        const std::size_t from = ImportThroughTheMenu(c.item, c.file);
        // The refusal gives the bare file name, unlike the box for a damaged archive, which gives
        // the full path.
        EXPECT_EQ(AlertsSince(from), std::vector<std::string>({std::string("Import: Import failed\n\"") + c.file +
                                                               "\" is not " + c.why + ": nothing was changed."}));
        // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of every preset
        // file, as EXPECT_EQ would.
        EXPECT_TRUE(files() == before);
        EXPECT_EQ(tree.GetProjectCount(), 1);
        EXPECT_EQ(tree.GetCurrentSelection(), (IPresetTree::Position{0, 2, 5}));
    }
    EXPECT_EQ(modal.UnusedAnswers(), 0);
    EXPECT_TRUE(modal.Problems().isEmpty());
}

// Imports slot 0's preset over slot 1 and then changes only the favourite. An edit stores the name
// shown in the panel too, so a name box not refreshed by the import would put the replaced name
// back.
TEST_F(EditPanelTest, AnImportedPresetIsNotOverwrittenByTheNextEdit)
{
    ComputerPresetTree& tree = librarian.GetComputerTree();
    ASSERT_EQ(tree.CreateProject("Proj"), 0);
    tree.SetCurrentSelection(0, 0, 0);
    ASSERT_TRUE(tree.Export(Out() / "first.ovpz"));
    tree.SetCurrentSelection(0, 0, 1);
    ImportThroughTheMenu(1, "first.ovpz");
    ASSERT_EQ(tree.GetCurrentPreset().name, "Proj-B1-P1");
    EXPECT_EQ(panel->GetNameBox()->GetText(), "Proj-B1-P1");

    ClickOn(*panel->GetFavouriteButton());
    EXPECT_EQ(tree.GetCurrentPreset().name, "Proj-B1-P1");
    EXPECT_TRUE(tree.GetCurrentPreset().favourite);
    // The prefix is the slot counted from 1, so slot 1 gives "02". Unlike an edit of the name, an
    // import also names the file after the preset that came in.
    EXPECT_EQ(tree.GetCurrentPreset().path.filename(), "02-Proj-B1-P1.ovp");
}

// Rewrites one title or tag of the shipped description per case and builds the view from the
// result. The build must fail and log the missing child exactly once.
TEST_F(EditPanelTest, ADescriptionMissingAChildFailsNamingIt)
{
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        const char* child;
    };
    const std::vector<Case> cases = {
        {"no favourite", R"(<button title="QuandorEditPanel_Favorite")", R"(<button title="QuandorEditPanel_Fav")",
         "QuandorEditPanel_Favorite"},
        {"no name box", R"(<data_message_textbox title="QuandorEditPanel_PresetName")",
         R"(<data_message_textbox title="QuandorEditPanel_Name")", "QuandorEditPanel_PresetName"},
        {"type box of another class", R"(<combobox title="QuandorEditPanel_Type")",
         R"(<label title="QuandorEditPanel_Type")", "QuandorEditPanel_Type"},
        {"last characteristic missing", R"(title="QuandorEditPanel_Characteristics_18")",
         R"(title="QuandorEditPanel_Characteristics_19")", "QuandorEditPanel_Characteristics_18"},
        {"no import button", R"(title="QuandorEditPanel_Import")", R"(title="QuandorEditPanel_Import2")",
         "QuandorEditPanel_Import"},
    };
    TorvikRodaruView& view = *librarian.GetView();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String text = ShippedSynthDescription().loadFileAsString();
        // Without this check, a description that no longer contains the searched text would be
        // built unchanged, and the failure would point at the wrong place.
        ASSERT_TRUE(text.contains(c.from));
        const juce::File file = DataRoot().getChildFile("resources/okvar/variant.xml");
        WriteFile(file, text.replace(c.from, c.to).toStdString());
        CapturedLogLines log("gui info\n");
        EXPECT_FALSE(view.BuildView(file.getFullPathName().toStdString(), false));
        // The opening bracket ends the name, so a child whose name merely begins the same way is
        // not counted.
        EXPECT_EQ(log.Count(std::string("EditPanel - missing child ") + c.child + "("), 1);
        // The half-wired panel stays quiet while the trees change.
        librarian.GetDeviceTree().SetCurrentSelection(0, 1, static_cast<int>(&c - cases.data()));
    }
}

// Selecting in either tree brings the panel to that tree. After the view is released, both trees
// change once more, and a panel still registered with one of them would be called here.
TEST_F(EditPanelTest, TheShippedViewSwitchesWithTheTreeSelectedInAndLetsGoOfItsTrees)
{
    SelectDistinctComputerPreset(0, 3);
    TorvikRodaruView& view = *librarian.GetView();
    EXPECT_EQ(panel->getParentComponent(), view.GetViewComponent());
    EXPECT_TRUE(ShowsDevice(false));

    librarian.GetDeviceTree().SetCurrentSelection(0, 7, 8);
    EXPECT_TRUE(ShowsDevice(true));
    EXPECT_EQ(panel->GetNameBox()->GetText(), librarian.GetDeviceTree().GetCurrentPreset().name);

    librarian.GetComputerTree().SetCurrentSelection(0, 0, 4);
    EXPECT_TRUE(ShowsDevice(false));
    EXPECT_EQ(panel->GetNameBox()->GetText(), librarian.GetComputerTree().GetCurrentPreset().name);
    EXPECT_EQ(panel->GetTypeBox()->getName(), "QuandorEditPanel_Type");

    // Released, the panel hears nothing more of either tree.
    ASSERT_TRUE(view.ReleaseView());
    // Nothing is asserted after the release, and `panel` is not used again. The test passes if
    // both trees can notify their remaining listeners without trouble.
    librarian.GetDeviceTree().SetCurrentSelection(0, 1, 1);
    librarian.GetComputerTree().SetCurrentSelection(0, 1, 1);
}
