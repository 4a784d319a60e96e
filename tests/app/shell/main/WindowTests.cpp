// The main window and its content: default size, the left column and the strip, the centre
// panel's tabs and sub-item drops, external template drags, the about card and screen fitting.
#include "app/console/MidiConsole.h"
#include "app/core/ProgramFolders.h"
#include "app/midi/DevicePanel.h"
#include "app/midi/MidiCommunication.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/TemplateFile.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"
#include "app/shell/main/AboutPanel.h"
#include "app/shell/main/LibraryPanel.h"
#include "app/shell/main/MainComponent.h"
#include "app/shell/main/MainController.h"
#include "app/shell/main/MainWindow.h"
#include "app/shell/main/RodaruPanel.h"
#include "app/testmode/TestPanel.h"
#include "platform/VirtualMidiBackend.h"
#include "testing/devicesim/DescribedDevices.h"
#include "testing/devicesim/SimulatedDevice.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace nrv;

namespace
{
using Edit = std::function<void(juce::DynamicObject&)>;

// Reads from the installed resources directory, not the source tree, so it works once the fixture
// has copied the shipped files there. JSON::parse gives a void var for a missing or unreadable
// file, and Load and the simulated device's setup rely on getting an object.
juce::var ReadDescription(const juce::String& file)
{
    return juce::JSON::parse(kResourcesDir().getChildFile(file + ".json"));
}

// Edits happen in place: a juce::var shares its array and objects by reference count, so a change
// made through these pointers shows up in the description the caller holds. A description without
// a controls array is left as it is, and entries that are not objects are skipped.
void ForEachControl(juce::DynamicObject& description, const std::function<void(juce::DynamicObject&)>& edit)
{
    if (auto* controls = description.getProperty("controls").getArray())
        for (auto& control : *controls)
            if (auto* object = control.getDynamicObject())
                edit(*object);
}

juce::StringArray TabNames(RodaruPanel& panel)
{
    return panel.GetTabs().getTabbedButtonBar().getTabNames();
}

juce::String SelectedTab(RodaruPanel& panel)
{
    return panel.GetTabs().getCurrentTabName();
}

// Bounds are relative to the tab bar. An unknown name gives a rectangle of -1s, which differs from
// a hidden tab, whose button exists with width 0. Drop uses the centre as a position in the panel,
// so it counts on the bar starting at the panel's top left corner.
juce::Rectangle<int> TabButton(RodaruPanel& panel, const juce::String& name)
{
    auto& bar = panel.GetTabs().getTabbedButtonBar();
    const int index = bar.getTabNames().indexOf(name);
    return index < 0 ? juce::Rectangle<int>(-1, -1, -1, -1) : bar.getTabButton(index)->getBounds();
}

// Copies the pointers, not the controls, so the list must be taken again after each Load to
// describe the device loaded now.
std::vector<const Control*> Controls()
{
    const auto& list = Device::GetInstance()->controlList;
    return {list.begin(), list.end()};
}

class WindowFixture : public testing::Test
{
protected:
    // The order matters: the descriptions are installed first, then the virtual MIDI backend
    // replaces the platform's and the protocols are registered, all before the controller exists.
    // A controller built earlier could meet real MIDI ports or a missing resource.
    WindowFixture()
    {
        InstallShippedResources(juce::File(NRV_RESOURCES_DIR), kResourcesDir());
        platform::SelectMidiBackend(mBackend);
        RegisterVelmoraProtocols();
        mController = std::make_unique<MainController>();
    }

    ~WindowFixture() override
    {
        // Teardown runs from user to used. The panel holds a reference to the controller, so it
        // goes first; the MIDI ports are closed while the controller and the simulated device
        // still exist; the backend is deselected last. The null check covers tests in which no
        // MIDI instance was created.
        mPanel.reset();
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        mController.reset();
        mDevice.reset();
        platform::SelectMidiBackend(nullptr);
    }

    // Loads a copy of a shipped description, changed by `edit`, under the shipped device name.
    void Load(const juce::String& shipped, const Edit& edit = {})
    {
        // Without an edit the shipped file is loaded directly. With one, the changed description
        // goes to a second file, for example TorranPadVariant.json, so a later Load of TorranPad
        // starts from the unchanged text. Each edited Load of the same device overwrites the
        // previous variant.
        juce::String file = shipped;
        if (edit)
        {
            juce::var description = ReadDescription(shipped);
            edit(*description.getDynamicObject());
            file = shipped + "Variant";
            ASSERT_TRUE(kResourcesDir().getChildFile(file + ".json").replaceWithText(juce::JSON::toString(description)));
            // The .ui file is looked for beside the description under the same base name, so the
            // variant needs its own copy.
            kResourcesDir().getChildFile(shipped + ".ui").copyFileTo(kResourcesDir().getChildFile(file + ".ui"));
        }
        // A failing ASSERT returns from Load and not from the test that called it, so the test
        // goes on after the reported failure.
        ASSERT_TRUE(Device::GetInstance()->SetDevice(file + ".json").wasOk()) << file;
        // Templates are stored in a folder named after the device, so the rescan has to follow
        // SetDevice.
        TemplateList::GetInstance()->Rescan();
    }

    // A centre panel of the given size, rebuilt for the loaded device.
    RodaruPanel& Panel(int width = 900, int height = 700)
    {
        // Replacing mPanel destroys the previous panel, so any reference or child pointer obtained
        // from an earlier call is dangling afterwards. Tests that load a second device take a new
        // reference for that reason.
        mPanel = std::make_unique<RodaruPanel>(*mController);
        mPanel->setBounds(0, 0, width, height);
        mPanel->RebuildTabs(Controls(), false);
        return *mPanel;
    }

    // The mode is expressed by the visibility of the test panel, which the controller must also be
    // given as a view. Nothing here lays out an existing centre panel; the caller does that with
    // resized().
    void SetTestMode(bool on)
    {
        mTestPanel.setVisible(on);
        mController->SetViews(nullptr, nullptr, nullptr, nullptr, &mTestPanel);
    }

    // Declared first, so it is destroyed last and outlives every component that may draw with it.
    test::DefaultLook mLook;
    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    std::unique_ptr<devicesim::SimulatedDevice> mDevice;
    std::unique_ptr<MainController> mController;
    std::unique_ptr<RodaruPanel> mPanel;
    // As the last member this is destroyed before the others, yet the controller may still point
    // at it through SetViews. That works because the destructor body has already dropped the
    // controller by then.
    TestPanel mTestPanel{nullptr, nullptr};
};
} // namespace

// Each side is three quarters of the area, held between 696 and 1002 for the width and 557 and 739
// for the height. For 1920 x 1040, 1440 x 780 is cut to 1002 x 739; for 800 x 600, 600 x 450 is
// raised to 696 x 557; for 1280 x 984, 960 x 738 passes unchanged.
TEST(MainComponentSize, DefaultSizeIsThreeQuartersOfTheUserAreaWithinLimits)
{
    struct Row
    {
        int areaWidth, areaHeight, width, height;
    };
    for (const Row& row : {Row{800, 600, 696, 557}, Row{1920, 1040, 1002, 739}, Row{1280, 984, 960, 738},
                           Row{4000, 3000, 1002, 739}})
    {
        const auto size = MainComponent::DefaultSizeFor({0, 0, row.areaWidth, row.areaHeight});
        EXPECT_EQ(size.getWidth(), row.width) << row.areaWidth << " x " << row.areaHeight;
        EXPECT_EQ(size.getHeight(), row.height) << row.areaWidth << " x " << row.areaHeight;
    }
}

// Each row changes one aspect of the same device and checks tab order, start tab and the split of
// controls between pages. The start tab is a zero-based index into the tabs: 2 is Sequencer, while
// 5 is past the last index, 4, and falls back to ControllerMap.
TEST_F(WindowFixture, TabsFollowTheControlsWithTheControllerMapAndSettingsLast)
{
    const Edit noTabNames = [](juce::DynamicObject& d) {
        ForEachControl(d, [](juce::DynamicObject& c) { c.removeProperty("tab_name"); });
    };
    struct Row
    {
        const char* what;
        Edit edit;
        juce::StringArray tabs;
        juce::String selected;
    };
    const juce::StringArray shippedTabs{"Knobs", "Pads", "Sequencer", "ControllerMap", "DEVICE SETTINGS"};
    const std::vector<Row> rows{
        {"shipped: start on tab 0", {}, shippedTabs, "Knobs"},
        {"start tab 2", [](juce::DynamicObject& d) { d.setProperty("startOnTab", 2); }, shippedTabs, "Sequencer"},
        {"start tab past the end",
         [](juce::DynamicObject& d) { d.setProperty("startOnTab", 5); }, shippedTabs, "ControllerMap"},
        {"no start tab, no device-global id",
         [](juce::DynamicObject& d) {
             // Two independent fallbacks are checked in one row: without a start tab ControllerMap
             // is selected, and without the device-global id the last tab is titled Project
             // instead of DEVICE SETTINGS.
             d.removeProperty("startOnTab");
             d.removeProperty("deviceGlobalParametersId");
         },
         {"Knobs", "Pads", "Sequencer", "ControllerMap", "Project"}, "ControllerMap"},
        {"no tab names", noTabNames, {"ControllerMap", "DEVICE SETTINGS"}, "ControllerMap"},
    };
    for (const Row& row : rows)
    {
        Load("TorranPad", row.edit);
        RodaruPanel& panel = Panel();
        EXPECT_EQ(TabNames(panel), row.tabs) << row.what;
        EXPECT_EQ(SelectedTab(panel), row.selected) << row.what;
        // Each page's panel got its own controls, and the control panel those without a tab name.
        const auto* pads = panel.GetTabControls("Pads");
        // The row without tab names has no Pads page, so its control list is checked just where
        // the page exists.
        if (row.tabs.contains("Pads"))
        {
            ASSERT_NE(pads, nullptr);
            EXPECT_EQ(pads->size(), 4u) << row.what;
            EXPECT_EQ(panel.GetFieldPanel("Pads")->GetShownControl(), pads->front());
        }
        const auto* map = panel.GetTabControls(RodaruPanel::kControllerMapTab);
        ASSERT_NE(map, nullptr);
        // The device has ten controls, three of them without a tab name. Those three belong to the
        // map page; once all names are removed, all ten do.
        EXPECT_EQ(map->size(), row.tabs.contains("Pads") ? 3u : 10u) << row.what;
        EXPECT_EQ(panel.GetFieldPanel(RodaruPanel::kControllerMapTab), panel.GetControlFieldPanel());
    }
}

// Only the page on show builds its tabs and fields; another page only remembers its controls (the
// control picked for it included) and builds its tabs, and its shown tab's fields, when first
// chosen, with the values of that moment.
TEST_F(WindowFixture, APageBuildsItsFieldsWhenFirstChosen)
{
    // The shipped description starts on tab 0, which makes Knobs the built page and Pads the
    // pending one.
    Load("TorranPad");
    RodaruPanel& panel = Panel();
    ASSERT_EQ(SelectedTab(panel), "Knobs");
    const ItemFieldPanel* knobs = panel.GetFieldPanel("Knobs");
    ItemFieldPanel* pads = panel.GetFieldPanel("Pads");
    ASSERT_TRUE(knobs != nullptr && pads != nullptr);
    EXPECT_FALSE(knobs->AreTabsPending());
    ASSERT_GE(knobs->getCurrentTabIndex(), 0);
    EXPECT_FALSE(knobs->GetTabRecords().at(static_cast<size_t>(knobs->getCurrentTabIndex())).rows.empty());
    EXPECT_TRUE(pads->AreTabsPending());
    EXPECT_TRUE(pads->GetTabRecords().empty());
    EXPECT_EQ(pads->getNumTabs(), 0);

    // A pad other than the first one is picked while its page is hidden, and a value of its first
    // item changes meanwhile.
    const auto* padControls = panel.GetTabControls("Pads");
    ASSERT_TRUE(padControls != nullptr && padControls->size() >= 2);
    const Control* picked = padControls->at(1);
    // Called for its side effect: the control becomes the one its page will show, without
    // selecting that page or building its tabs.
    panel.FindFieldTab(picked);
    EXPECT_EQ(pads->GetShownControl(), picked);
    EXPECT_TRUE(pads->AreTabsPending());
    ASSERT_FALSE(picked->GetItems().empty());
    const Item* item = picked->GetItems().front();
    const Field* field = item->GetType()->GetFields().front();
    const int before = Editor::GetInstance()->GetFieldValue(item, field);
    // Writes 1 over a 0 and 0 over anything else, so the new value differs from the old one
    // whatever the default is. A page built from stale values would then show the wrong entry.
    Editor::GetInstance()->SetFieldValue(item, field, before == 0 ? 1 : 0);

    panel.GetTabs().setCurrentTabIndex(TabNames(panel).indexOf("Pads"));
    EXPECT_FALSE(pads->AreTabsPending());
    ASSERT_EQ(pads->GetTabRecords().size(), picked->GetItems().size());
    EXPECT_EQ(pads->getNumTabs(), static_cast<int>(picked->GetItems().size()));
    ASSERT_EQ(pads->getCurrentTabIndex(), 0);
    EXPECT_EQ(pads->GetTabRecords().front().item, item);
    EXPECT_EQ(pads->getTabbedButtonBar().getTabNames()[0], item->GetName());
    const auto& rows = pads->GetTabRecords().front().rows;
    ASSERT_FALSE(rows.empty());
    auto* combo = dynamic_cast<juce::ComboBox*>(rows.front()->GetWidget());
    ASSERT_NE(combo, nullptr);
    // A combo box in JUCE uses id 0 for no selection, so entry ids start at 1 and the field value
    // is the id minus one.
    EXPECT_EQ(combo->getSelectedId() - 1, before == 0 ? 1 : 0);

    // Once built, the page's rows follow later changes like every other page's.
    Editor::GetInstance()->SetFieldValue(item, field, before);
    // With no control to pick, this call brings the built rows up to date. The combo pointer
    // fetched before it is used again afterwards, so the test also relies on the row being updated
    // in place and not rebuilt.
    panel.FindFieldTab(nullptr);
    EXPECT_EQ(combo->getSelectedId() - 1, before);
}

// Counts the repaints its component asks for; paints nothing itself.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    // Keeps a reference to the caller's counter, so the counter must live longer than this object.
    explicit RepaintCounter(int& count)
        : mCount(count)
    {
    }
    // JUCE lets a component's cached image draw in its place. While this one is installed the tabs
    // draw nothing in a snapshot, and what is counted are repaints that the rest of the panel's
    // painting asks of them.
    void paint(juce::Graphics&) override {}
    // Returning true lets the request travel on to the parent as it would without the counter.
    // Requests from child components pass through here too, so a repaint of a single tab button
    // counts.
    bool invalidateAll() override
    {
        ++mCount;
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++mCount;
        return true;
    }
    void releaseResources() override {}

private:
    int& mCount;
};

// Painting the panel leaves nothing to paint again: only a change of a tab's colour (a drag over
// its own tab) asks for a repaint, so the window is not painted over and over while it sits idle.
TEST_F(WindowFixture, PaintingThePanelAsksForNoFurtherPaint)
{
    Load("TorranPad");
    RodaruPanel& panel = Panel();
    int repaints = 0;
    // The component takes ownership of the raw pointer and deletes it when another image, or null,
    // is set.
    panel.GetTabs().setCachedComponentImage(new RepaintCounter(repaints));
    // The first paint may settle something once; from then on a paint asks for nothing.
    EXPECT_TRUE(panel.createComponentSnapshot(panel.getLocalBounds()).isValid());
    // Requests made by loading, layout and the first paint are discarded, so the two later rounds
    // are measured from zero.
    repaints = 0;
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(panel.createComponentSnapshot(panel.getLocalBounds()).isValid());
    EXPECT_EQ(repaints, 0);
    // Must happen before the test body ends: the panel lives on until the fixture is torn down,
    // while the counter variable is local and would be gone.
    panel.GetTabs().setCachedComponentImage(nullptr);
}

// Titles of up to nine characters here get 90 pixels and those of eleven or more get 180. Buttons
// follow one another from the left, except the settings tab, which is placed from the right: 1000
// - 180 = 820, leaving a gap after ControllerMap ends at 540.
TEST_F(WindowFixture, TabButtonsAreSizedByTitleAndTheSettingsTabSitsAtTheRightEdge)
{
    Load("Kestrel49");
    RodaruPanel& panel = Panel(1000, 700);
    EXPECT_EQ(TabNames(panel), juce::StringArray({"Arpeggiator", "Knobs", "Transport", "ControllerMap",
                                                  "DEVICE SETTINGS"}));
    EXPECT_EQ(TabButton(panel, "Arpeggiator"), juce::Rectangle<int>(0, 0, 180, 40)); // 11 characters
    EXPECT_EQ(TabButton(panel, "Knobs"), juce::Rectangle<int>(180, 0, 90, 40));
    EXPECT_EQ(TabButton(panel, "Transport"), juce::Rectangle<int>(270, 0, 90, 40)); // 9 characters
    EXPECT_EQ(TabButton(panel, "ControllerMap"), juce::Rectangle<int>(360, 0, 180, 40));
    EXPECT_EQ(TabButton(panel, "DEVICE SETTINGS"), juce::Rectangle<int>(820, 0, 180, 40));

    // Outside the test mode the picture leaves room for the control's fields below it.
    EXPECT_EQ(panel.GetDeviceImagePanel()->getBounds(), juce::Rectangle<int>(0, 0, 1000, 473));
    // The fields begin six pixels below the picture: 473 + 6 = 479.
    EXPECT_EQ(panel.GetControlFieldPanel()->getBounds(), juce::Rectangle<int>(0, 479, 1000, 187));
    // A click on a tab lays the bar out again the panel's way.
    panel.GetTabs().getTabbedButtonBar().getTabButton(1)->triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the result can be read.
    test::Pump(20);
    EXPECT_EQ(TabButton(panel, "DEVICE SETTINGS"), juce::Rectangle<int>(820, 0, 180, 40));

    // Many tabs: every button stays shown, with no overflow menu beside them.
    Load("Brask8");
    // This replaces the panel used above, so `panel` must not be touched from here on.
    RodaruPanel& many = Panel(700, 500);
    auto& bar = many.GetTabs().getTabbedButtonBar();
    EXPECT_EQ(bar.getNumTabs(), 9);
    for (auto* child : bar.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            // The bar's own overflow button is a plain button, not a TabBarButton, so any other
            // button type among the children means tabs were pushed into a menu.
            EXPECT_NE(dynamic_cast<juce::TabBarButton*>(button), nullptr) << "overflow button shown";
        }
    for (int i = 0; i < bar.getNumTabs(); ++i)
        EXPECT_TRUE(bar.getTabButton(i)->isVisible()) << i;
    // Project is a short title, so it is 90 wide, and as the last tab it ends at the right edge:
    // 700 - 90 = 630.
    EXPECT_EQ(TabButton(many, "Project"), juce::Rectangle<int>(630, 0, 90, 40));
}

TEST_F(WindowFixture, ControllerMapTabHidesWhenItsControlsAreForTestsOnly)
{
    // play and shift marked for tests only: with the led that already is, nothing is left to show.
    Load("TorranPad", [](juce::DynamicObject& d) {
        ForEachControl(d, [](juce::DynamicObject& c) {
            // Controls with a tab name stay untouched, so the other pages keep their content and
            // the map page alone runs empty.
            if (!c.hasProperty("tab_name"))
                c.setProperty("displayed_on_test_only", 1);
        });
    });
    RodaruPanel& panel = Panel();
    EXPECT_FALSE(panel.IsControllerMapTabShown());
    // A hidden tab keeps its place in the bar with a zero-width button, so tab indexes do not
    // shift when it disappears.
    EXPECT_EQ(TabButton(panel, "ControllerMap").getWidth(), 0);
    EXPECT_EQ(TabButton(panel, "Sequencer"), juce::Rectangle<int>(180, 0, 90, 40));

    // The test mode shows it, and gives the whole page to the picture.
    SetTestMode(true);
    // The panel reads the mode while laying itself out, so it needs a new layout after the switch.
    // The map tab then follows Sequencer, 180 + 90 = 270, and the picture gets the full page
    // height, 700 - 40 = 660.
    panel.resized();
    EXPECT_EQ(TabButton(panel, "ControllerMap"), juce::Rectangle<int>(270, 0, 180, 40));
    EXPECT_EQ(panel.GetDeviceImagePanel()->getBounds(), juce::Rectangle<int>(0, 0, 900, 660));
    EXPECT_EQ(panel.GetControlFieldPanel()->getWidth(), 0);
    panel.SelectControllerMapTabIfTestMode();
    EXPECT_EQ(SelectedTab(panel), "ControllerMap");

    // Every control on a named tab: the map tab stays hidden even in the test mode, yet is the one
    // selected without a start tab.
    Load("TorranPad", [](juce::DynamicObject& d) {
        // Test mode is still on from above. With every control on Pads the map page has nothing to
        // show in either mode, so its tab has width 0 although it is still the fallback selection.
        d.removeProperty("startOnTab");
        ForEachControl(d, [](juce::DynamicObject& c) { c.setProperty("tab_name", "Pads"); });
    });
    RodaruPanel& allNamed = Panel();
    EXPECT_EQ(TabNames(allNamed), juce::StringArray({"Pads", "ControllerMap", "DEVICE SETTINGS"}));
    EXPECT_EQ(TabButton(allNamed, "ControllerMap").getWidth(), 0);
    EXPECT_EQ(SelectedTab(allNamed), "ControllerMap");
}

class DropFixture : public WindowFixture
{
protected:
    // A user template whose pad values differ from the current ones; its list index.
    int WriteChangedTemplate()
    {
        // Works on a copy, so writing the template leaves the editor's current values alone. A
        // later drop can then be recognised by each pad value being exactly 3 higher.
        ValueMap values = Editor::GetInstance()->GetTemplateValues();
        for (const auto& key : PadKeys())
            values[Editor::MakeKeyText(key)] += 3;
        const Device& device = *Device::GetInstance();
        const juce::File file = kTemplatesDir().getChildFile(device.GetName()).getChildFile("Changed." +
                                                                                           device.GetTemplateExtension());
        file.getParentDirectory().createDirectory();
        // gtest's ASSERT macros need a function returning void, so this one, which returns an
        // index, uses EXPECT and goes on.
        EXPECT_TRUE(TemplateFile(file, device.GetName(), false).Save(values));
        TemplateList::GetInstance()->Rescan();
        // The index is found by comparing files, so the test does not depend on the list's order.
        for (int i = 0; i < TemplateList::GetInstance()->GetCount(); ++i)
            if (TemplateList::GetInstance()->GetTemplateFile(i).GetFile() == file)
                return i;
        ADD_FAILURE() << "template not listed";
        return -1;
    }

    // The pads' values the changed template shifts. Their mode (parameter 1) is left alone: shifted,
    // it would name no mode, and the note row the test reads would be hidden.
    std::vector<ValueKey> PadKeys() const
    {
        std::vector<ValueKey> keys;
        // The first part of a key's hierarchy is the tab name, which is also what the drag path
        // names, so these are the keys a drop on Pads is expected to copy.
        for (const auto& [text, key] : Editor::GetInstance()->GetValueKeys())
            if (!key.hierarchy.empty() && key.hierarchy[0] == "Pads" && key.paramId != 1)
                keys.push_back(key);
        return keys;
    }

    ValueMap Values() const { return Editor::GetInstance()->GetTemplateValues(); }

    // Enters, moves over the named tab's button and drops.
    void Drop(RodaruPanel& panel, const juce::var& description, const juce::String& overTab)
    {
        // One position serves enter, move and drop, as if the pointer rested in the middle of the
        // button.
        const juce::Point<int> over = TabButton(panel, overTab).getCentre();
        juce::DragAndDropTarget::SourceDetails details(description, nullptr, over);
        if (panel.isInterestedInDragSource(details))
        {
            panel.itemDragEnter(details);
            panel.itemDragMove(details);
        }
        // Runs even when the panel declined the drag, which JUCE itself would not do. itemDropped
        // therefore has to reject bad input by its own checks, and MalformedDropsAreIgnored relies
        // on this.
        panel.itemDropped(details);
    }

    // The value is a path that starts with a template index, such as 0/Pads for the Pads part of
    // template 0. The var takes a counted reference to the new object, so nothing needs to delete
    // it.
    static juce::var SubItem(const juce::String& value, const juce::String& type = "SubItem")
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("type", type);
        object->setProperty("value", value);
        return juce::var(object);
    }
};

TEST_F(DropFixture, SubItemLandsOnlyOnItsOwnTabAndReachesTheDeviceOnlyWhenSynchronised)
{
    Load("TorranPad");
    ASSERT_FALSE(PadKeys().empty());
    const int index = WriteChangedTemplate();
    // Taken after the template is written, so that any change the writing made to the current
    // values would not be mistaken for an effect of the drop.
    const ValueMap before = Values();
    RodaruPanel& panel = Panel();
    const juce::var drag = SubItem(juce::String(index) + "/Pads");

    // Over another tab: nothing is copied and the drag state is cleared.
    Drop(panel, drag, "Knobs");
    EXPECT_EQ(Values(), before);
    EXPECT_EQ(panel.GetDragSourceTab(), -1);
    EXPECT_FALSE(panel.IsDragOver());

    // Over its own tab: the tab is selected, the pads' values copied, every page refreshed; the
    // ports are open, but the device is not synchronised, so nothing is sent.
    mDevice = std::make_unique<devicesim::SimulatedDevice>(mBackend,
                                                           devicesim::ConfigFromDescription(ReadDescription("TorranPad")));
    // The simulated device must be plugged in before OpenDevice, which needs its ports to exist.
    mDevice->Plug();
    Device::GetInstance()->SetConnected(true, mDevice->GetConfig().usb.productId);
    ASSERT_EQ(MidiCommunication::GetInstance()->OpenDevice(false, false), "");
    // Opening the ports may itself cause traffic, so later counts are compared with this number
    // and not with zero.
    const auto afterOpen = mDevice->GetReceivedMessages().size();
    // The picture's first switch (a one-bit editor: its first button) shows a stored value once the
    // pages are refreshed.
    panel.GetDeviceImageComponent().LoadDevice();
    const auto& editors = panel.GetDeviceImageComponent().GetFieldEditors();
    ASSERT_FALSE(editors.empty());
    // Depending on the field's width the editor is either a button itself or holds several, so the
    // editor is tried first and then its children until one is found.
    auto* checkBox = dynamic_cast<juce::Button*>(editors.front().second);
    for (juce::Component* child : editors.front().second->getChildren())
        if (checkBox == nullptr)
            checkBox = dynamic_cast<juce::Button*>(child);
    ASSERT_NE(checkBox, nullptr);
    // Stored without a refresh, so the button can be seen to take over the value when the drop
    // refreshes the pages. The null item stands for a field that belongs to no item.
    Editor::GetInstance()->SetFieldValue(nullptr, editors.front().first, 1);
    Drop(panel, drag, "Pads");
    EXPECT_EQ(SelectedTab(panel), "Pads");
    for (const auto& key : PadKeys())
        EXPECT_EQ(Values().at(Editor::MakeKeyText(key)), before.at(Editor::MakeKeyText(key)) + 3);
    const FieldComponent* padRow = panel.GetFieldPanel("Pads")->GetTabRecords().at(0).rows.at(0);
    auto* padCombo = dynamic_cast<juce::ComboBox*>(padRow->GetWidget());
    ASSERT_NE(padCombo, nullptr);
    EXPECT_EQ(padCombo->getSelectedId() - 1, Editor::GetInstance()->GetFieldValue(padRow->GetItem(), padRow->GetField()));
    EXPECT_TRUE(checkBox->getToggleState());
    EXPECT_EQ(mDevice->GetReceivedMessages().size(), afterOpen);

    // Synchronised: each copied value is sent.
    Device::GetInstance()->SetSynchronised(true);
    // The first drop already stored these values, so this one changes none of them and they must
    // still be sent. The count is a lower bound, one message per copied value, because other
    // messages may accompany them.
    Drop(panel, drag, "Pads");
    EXPECT_GE(mDevice->GetReceivedMessages().size(), afterOpen + PadKeys().size());
    // The device is a singleton that outlives this fixture, so the flag is put back for the tests
    // that follow.
    Device::GetInstance()->SetSynchronised(false);
}

TEST_F(DropFixture, MalformedDropsAreIgnored)
{
    Load("TorranPad");
    RodaruPanel& panel = Panel();
    const ValueMap before = Values();
    struct Row
    {
        const char* what;
        juce::var description;
    };
    // juce::String::getIntValue reads x and 0x as 0 and 1.5 as 1, so a parser resting on it alone
    // would take those rows for real indexes. 99999999999 exceeds the 32-bit maximum of
    // 2147483647. The values starting with -1 fail for another reason, since -1 is the lowest
    // index let through.
    const std::vector<Row> rows{
        {"not a sub-item", SubItem("-1/Pads/Pad 1", "Template")},
        {"first part not a number", SubItem("x/Pads/Pad 1")},
        {"first part with trailing text", SubItem("0x/Pads/Pad 1")},
        {"fractional index", SubItem("1.5/Pads/Pad 1")},
        {"only one part", SubItem("-1")},
        {"empty path", SubItem("")},
        {"no such template", SubItem("7/Pads/Pad 1")},
        {"index below -1", SubItem("-2/Pads/Pad 1")},
        {"index beyond 32 bits", SubItem("99999999999/Pads/Pad 1")},
        {"no such tab", SubItem("-1/Faders/Fader 1")},
        {"not an object", juce::var("SubItem")},
    };
    for (const Row& row : rows)
    {
        juce::DragAndDropTarget::SourceDetails details(row.description, nullptr, TabButton(panel, "Pads").getCentre());
        // Interest is asked for directly as well, because Drop ignores the answer when it comes to
        // the final call.
        EXPECT_FALSE(panel.isInterestedInDragSource(details)) << row.what;
        Drop(panel, row.description, "Pads");
        EXPECT_EQ(Values(), before) << row.what;
        EXPECT_EQ(panel.GetDragHoverTab(), -1) << row.what;
    }
    EXPECT_EQ(SelectedTab(panel), "Knobs");
}

TEST_F(WindowFixture, MainComponentLaysOutItsColumnStripAndCard)
{
    MainComponent component(*mController);
    component.setSize(1000, 739);
    // The column starts 6 below the top and stops 6 above the 20 pixel status bar: 739 - 6 - 6 -
    // 20 = 707. Across, 4 + 220 + 4 puts the centre panel at 228, and 228 + 768 = 996 leaves 4 on
    // the right.
    const int column = 739 - 32;
    EXPECT_EQ(component.GetRodaruPanel().getBounds(), juce::Rectangle<int>(228, 6, 768, column));
    EXPECT_EQ(component.GetStatusBar().getBounds(), juce::Rectangle<int>(0, 719, 1000, 20));
    EXPECT_EQ(component.GetAboutPanel().getBounds(), juce::Rectangle<int>(0, 0, 1000, 739));
    EXPECT_FALSE(component.GetAboutPanel().isVisible());
    EXPECT_FALSE(component.GetMidiConsole().isVisible());
    EXPECT_EQ(component.GetDevicePanel().getX(), 4);
    EXPECT_EQ(component.GetLibraryPanel().getRight(), 224);

    struct Row
    {
        bool console, test;
        juce::Rectangle<int> consoleBounds, testBounds;
    };
    // A strip of 150 plus a gap of 6 is taken from the column's 707, leaving 551. The strip starts
    // at 6 + 551 + 6 = 563 and ends at 713, where the column used to end. Its width of 992 is
    // halved to 496 when both panels are shown.
    const int stripY = 6 + column - 156 + 6;
    for (const Row& row : {Row{true, true, {4, stripY, 496, 150}, {500, stripY, 496, 150}},
                           Row{true, false, {4, stripY, 992, 150}, {}}, Row{false, true, {}, {4, stripY, 992, 150}}})
    {
        component.GetMidiConsole().setVisible(row.console);
        component.GetTestPanel().setVisible(row.test);
        component.resized();
        EXPECT_EQ(component.GetRodaruPanel().getHeight(), column - 156);
        // A hidden panel's bounds are not compared; the empty rectangle in its row is a filler.
        if (row.console)
        {
            EXPECT_EQ(component.GetMidiConsole().getBounds(), row.consoleBounds);
        }
        if (row.test)
        {
            EXPECT_EQ(component.GetTestPanel().getBounds(), row.testBounds);
        }
    }
    // Both are hidden again so that the library checks below meet the full column height.
    component.GetMidiConsole().setVisible(false);
    component.GetTestPanel().setVisible(false);

    // Without the library the device panel takes the whole column.
    component.ShowLibrary(false);
    EXPECT_FALSE(component.GetResizerBar().isVisible());
    EXPECT_EQ(component.GetDevicePanel().getBounds(), juce::Rectangle<int>(4, 6, 220, column));
    component.ShowLibrary(true);
    EXPECT_LT(component.GetDevicePanel().getHeight(), column);

    // Once closing, layout stops.
    component.SetClosing();
    component.setSize(800, 600);
    // A layout at 800 x 600 would have moved the status bar to 580, so the unchanged 719 shows
    // that resizing no longer had any effect.
    EXPECT_EQ(component.GetStatusBar().getY(), 719);
}

TEST_F(WindowFixture, TemplateDraggedOutIsOfferedAsAFileToCopy)
{
    Load("TorranPad");
    const Device& device = *Device::GetInstance();
    const juce::File file = kTemplatesDir().getChildFile(device.GetName()).getChildFile("Mine." +
                                                                                       device.GetTemplateExtension());
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE(TemplateFile(file, device.GetName(), false).Save(Editor::GetInstance()->GetTemplateValues()));
    TemplateList::GetInstance()->Rescan();
    // With a single template, index 0 is the one valid value, which the accepted and refused lists
    // below depend on.
    ASSERT_EQ(TemplateList::GetInstance()->GetCount(), 1);

    MainComponent component(*mController);
    auto drag = [&](const juce::var& value, const juce::String& type = "Template") {
        auto* object = new juce::DynamicObject();
        object->setProperty("type", type);
        object->setProperty("value", value);
        juce::StringArray files;
        // Starts as true so that the false seen later must come from the call. With false, the
        // drop target copies the file and the user's template stays where it is.
        bool canMove = true;
        const bool offered = component.shouldDropFilesWhenDraggedExternally(
            juce::DragAndDropTarget::SourceDetails(juce::var(object), nullptr, {}), files, canMove);
        return std::make_tuple(offered, files, canMove);
    };

    // The index is accepted both as a number and as text.
    for (const juce::var& value : {juce::var(0), juce::var("0")})
    {
        const auto [offered, files, canMove] = drag(value);
        EXPECT_TRUE(offered);
        EXPECT_EQ(files, juce::StringArray(file.getFullPathName()));
        EXPECT_FALSE(canMove);
    }
    // Refused are an index past the end, a negative one, text that is no number and a path into a
    // template, because a file can stand for a whole template alone.
    for (const juce::var& value : {juce::var(1), juce::var(-1), juce::var("x"), juce::var("0/Pads"), juce::var("")})
    {
        const auto [offered, files, canMove] = drag(value);
        EXPECT_FALSE(offered) << value.toString();
        EXPECT_TRUE(files.isEmpty()) << value.toString();
    }
    EXPECT_FALSE(std::get<0>(drag(0, "SubItem")));
}

TEST(AboutCard, SitsInTheMiddleCutNotScaledAndTellsTheVersion)
{
    // The numbers fit a card of 300 x 400: (401 - 300) / 2 rounds down to 50 and (600 - 400) / 2
    // is 100. In a panel of 200 x 300 the origin turns negative, so the card is cut equally on
    // opposite sides.
    EXPECT_EQ(AboutPanel::CardOrigin(401, 600), juce::Point<int>(50, 100));
    EXPECT_EQ(AboutPanel::CardOrigin(200, 300), juce::Point<int>(-50, -50));

    // The second argument is the beta number, and 0 leaves the word BETA out. An empty build
    // number drops the Build part and keeps the revision on its line.
    EXPECT_EQ(AboutPanel::MakeVersionText("1.3.1.667", "0", "667", "72b9784", "Jun 30 2016", "14:50:33"),
              "Norvane 1.3.1.667\nBuild 667 Revision: 72b9784\nBuild date: Jun 30 2016 14:50:33\n");
    EXPECT_EQ(AboutPanel::MakeVersionText("2.0", "3", "", "abc", "d", "t"),
              "Norvane 2.0 BETA 3\nRevision: abc\nBuild date: d t\n");
    // Just the beginning is compared, since the build date that follows is not fixed here.
    EXPECT_TRUE(AboutPanel::GetVersionText().startsWith("Norvane 1.3.1.667\nBuild 667 Revision: 72b9784\n"));
}

TEST(AboutCard, AnyPressOrKeyHidesIt)
{
    test::DefaultLook look;
    juce::Component parent;
    AboutPanel about;
    parent.setSize(800, 600);
    parent.addAndMakeVisible(about);
    about.setBounds(parent.getLocalBounds());
    // Drawing a panel smaller than the card cuts it.
    about.setSize(200, 300);
    // The snapshot is taken for its painting alone; its image is dropped.
    about.createComponentSnapshot(about.getLocalBounds());

    // Built by hand at position 1, 1, near the panel's corner, to show that a press need not hit
    // the card's centre.
    const juce::MouseEvent corner(juce::Desktop::getInstance().getMainMouseSource(), {1.0f, 1.0f}, {}, 1.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &about, &about, juce::Time::getCurrentTime(), {1.0f, 1.0f},
                                  juce::Time::getCurrentTime(), 1, false);
    about.mouseDown(corner);
    EXPECT_FALSE(about.isVisible());
    about.setVisible(true);
    // Returning true marks the key as used, so it is not passed on to a parent component.
    EXPECT_TRUE(about.keyPressed(juce::KeyPress('a')));
    EXPECT_FALSE(about.isVisible());
}

// Size is cut to the area and the top edge is brought inside it, while the left edge stays. In the
// second row the top goes from -30 to 24 and the size from 1002 x 771 to 800 x 576, but the left
// edge remains at -20.
TEST(MainWindowFit, ClipsToTheUserAreaAndNeverMovesTheLeftEdge)
{
    struct Row
    {
        juce::Rectangle<int> bounds, area, fitted;
    };
    for (const Row& row : {Row{{100, 50, 1002, 771}, {0, 0, 1920, 1040}, {100, 50, 1002, 771}},
                           Row{{-20, -30, 1002, 771}, {0, 24, 800, 576}, {-20, 24, 800, 576}},
                           Row{{10, 100, 500, 400}, {0, 0, 1920, 1040}, {10, 100, 500, 400}}})
        EXPECT_EQ(MainWindow::FitToUserArea(row.bounds, row.area), row.fitted);
}

TEST_F(WindowFixture, MainWindowCarriesTheLookMenuAndLimitsAndLeavesNoLookBehind)
{
    {
        // The inner scope ends the window's life before the last check, because the window's look
        // is the default one while it exists and must be withdrawn when it is destroyed.
        MainWindow window(*mController);
        EXPECT_EQ(window.getName(), "Norvane");
        EXPECT_NE(dynamic_cast<Look*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
        EXPECT_EQ(window.getContentComponent(), &window.GetMainComponent());
        ASSERT_NE(window.getMenuBarComponent(), nullptr);
        EXPECT_GT(window.GetMenuBarHeight(), 0);
        EXPECT_TRUE(window.isVisible());
        auto* limits = window.getConstrainer();
        ASSERT_NE(limits, nullptr);
        EXPECT_EQ(limits->getMinimumWidth(), 696);
        // The menu bar's height depends on the look, so it is read from the window and added to
        // the fixed 707 instead of being written as a number.
        EXPECT_EQ(limits->getMinimumHeight(), 707 + window.GetMenuBarHeight());
        EXPECT_TRUE(window.isResizable());
        // Gives messages posted while the window was opening a chance to run before it is
        // destroyed.
        test::Pump(50);
    }
    EXPECT_EQ(dynamic_cast<Look*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
