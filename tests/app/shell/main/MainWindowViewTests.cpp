// The main window as the user sees and drives it: the rows that follow a tab, the layout after test
// mode, the shortcuts whichever child has the focus, and where the step editor opens.
#include "tests/app/shell/main/MainTestSupport.h"

#include "app/editor/FieldComponent.h"
#include "app/editor/ItemFieldPanel.h"
#include "app/editor/roll/RollEditor.h"
#include "app/editor/roll/RollEditorGrid.h"
#include "app/library/TemplateGroup.h"
#include "app/library/TemplateTreeView.h"
#include "app/model/Editor.h"
#include "app/model/Item.h"
#include "app/shell/main/LibraryPanel.h"
#include "app/shell/main/MainWindow.h"

// JUCE's own hook into its Linux event loop (not in the module's public header).
#include <juce_events/native/juce_linux_EventLoopInternal.h>

using namespace nrv;
using namespace nrv::test;

namespace
{
class MainWindowTest : public MainControllerFixture
{
protected:
    ~MainWindowTest() override { mWindow.reset(); }

    // The program's window, with its first device selected, then `device` picked as the user does.
    void Open(const juce::String& device)
    {
        mController = std::make_unique<MainController>();
        Commands::GetInstance()->setFirstCommandTarget(mController.get());
        mWindow = std::make_unique<MainWindow>(*mController);
        // Components take the keyboard focus only inside the focused window.
        mWindow->toFront(true);
        ASSERT_TRUE(PumpUntil([&] { return mWindow->getPeer() != nullptr && mWindow->getPeer()->isFocused(); }));
        HandleQueuedDisplayEvents();
        mDevicePanel = &Main().GetDevicePanel();
        mConsole = &Main().GetMidiConsole();
        mTestPanel = &Main().GetTestPanel();
        Select(device);
        WaitForDevice(device);
    }

    // Asking the display whether the window has the focus reads the window's focus-in event off
    // the connection into the display's queue, where it waits until further bytes arrive; handled
    // only after a later click, it would hand the focus back to the window. Handled here, now.
    static void HandleQueuedDisplayEvents()
    {
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
        Pump(20);
    }

    MainComponent& Main() { return mWindow->GetMainComponent(); }
    RodaruPanel& Centre() { return Main().GetRodaruPanel(); }

    // The pointer at a point of `target`, with these buttons down, through the window.
    void Mouse(juce::Component& target, juce::Point<int> point, juce::ModifierKeys buttons)
    {
        juce::ComponentPeer* peer = mWindow->getPeer();
        ASSERT_NE(peer, nullptr);
        const juce::Point<float> at = peer->getComponent().getLocalPoint(&target, point).toFloat();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }

    // A press and release of the left button at a point of `target`.
    void Click(juce::Component& target, juce::Point<int> point)
    {
        Mouse(target, point, juce::ModifierKeys::leftButtonModifier);
        Mouse(target, point, juce::ModifierKeys());
        Pump(20);
    }

    void Click(juce::Component& target) { Click(target, target.getLocalBounds().getCentre()); }

    // Ctrl and a letter, typed into whatever has the focus.
    void Shortcut(char letter)
    {
        mWindow->getPeer()->handleKeyPress(juce::KeyPress(letter, juce::ModifierKeys::commandModifier, 0));
        Pump(50);
    }

    void ClickTab(const juce::String& name)
    {
        auto& bar = Centre().GetTabs().getTabbedButtonBar();
        const int index = bar.getTabNames().indexOf(name);
        ASSERT_GE(index, 0) << name;
        Click(*bar.getTabButton(index));
    }

    std::unique_ptr<MainWindow> mWindow;
};

FieldComponent* RowNamed(const TabbedComponentFieldOwner& panel, const juce::String& field)
{
    for (FieldComponent* row : panel.GetTabRecords().at(static_cast<size_t>(panel.getCurrentTabIndex())).rows)
        if (row->GetField() != nullptr && row->GetField()->GetName() == field)
            return row;
    return nullptr;
}

// Shown, and wholly inside the part of its page that is scrolled into view.
bool InView(const TabbedComponentFieldOwner& panel, const FieldComponent& row)
{
    auto* viewport = dynamic_cast<juce::Viewport*>(panel.getTabContentComponent(panel.getCurrentTabIndex()));
    return viewport != nullptr && row.isShowing() && viewport->getViewArea().contains(row.getBounds());
}

// Whether the row of `pitch` lies in the rows scrolled into view.
bool PitchInView(RollEditor& editor, int pitch)
{
    const auto& rows = editor.GetRowBoundaries();
    const int count = static_cast<int>(rows.size()) - 1;
    const juce::Rectangle<int> view = editor.GetViewport().getViewArea();
    return view.getY() <= rows[static_cast<size_t>(count - 1 - pitch)] &&
           rows[static_cast<size_t>(count - pitch)] <= view.getBottom();
}
} // namespace

// A tabbed list among a pad's rows: the rows that depend on its tab sit under it, in view, and
// follow the chosen tab.
TEST_F(MainWindowTest, RowsThatFollowATabSitUnderItAndChangeWithIt)
{
    Open("Torran Pad");
    ClickTab("Pads");
    ItemFieldPanel* pads = Centre().GetFieldPanel("Pads");
    ASSERT_NE(pads, nullptr);
    FieldComponent* mode = RowNamed(*pads, "Mode");
    FieldComponent* cc = RowNamed(*pads, "CC");
    FieldComponent* curve = RowNamed(*pads, "Velocity Curve");
    ASSERT_TRUE(mode != nullptr && cc != nullptr && curve != nullptr);
    auto* tabs = dynamic_cast<juce::TabbedButtonBar*>(mode->GetWidget());
    ASSERT_NE(tabs, nullptr);

    // Each tab stores its mode's code: Note 9, CC 1, Program 11.
    struct Row
    {
        int tab;
        int mode;
        FieldComponent* shown;
        FieldComponent* hidden;
    };
    for (const Row& row : {Row{0, 9, curve, cc}, Row{1, 1, cc, curve}, Row{2, 11, nullptr, cc}, Row{0, 9, curve, cc}})
    {
        SCOPED_TRACE(row.tab);
        Click(*tabs->getTabButton(row.tab));
        ASSERT_TRUE(PumpUntil([&] { return row.shown == nullptr || row.shown->isVisible(); }));
        EXPECT_EQ(Editor::GetInstance()->GetFieldValue(mode->GetItem(), mode->GetField()), row.mode);
        EXPECT_FALSE(row.hidden->isVisible());
        if (row.shown != nullptr)
        {
            EXPECT_TRUE(InView(*pads, *row.shown));
            EXPECT_EQ(row.shown->getPosition(), juce::Point<int>(0, mode->getBottom()));
        }
    }
}

// Test mode gives the picture the whole page; leaving it brings back the picture's size and the
// field panel, also while the console keeps the strip below the centre panel open.
TEST_F(MainWindowTest, LeavingTestModeRestoresThePictureAndTheFieldPanel)
{
    Open("Torran Pad");
    ClickTab("ControllerMap");
    for (const bool console : {false, true})
    {
        SCOPED_TRACE(console ? "console shown" : "console hidden");
        if (mConsole->isVisible() != console)
        {
            ASSERT_TRUE(Invoke(CommandIds::kMidiConsole));
        }
        const juce::Rectangle<int> picture = Centre().GetDeviceImagePanel()->getBounds();
        const juce::Rectangle<int> fields = Centre().GetControlFieldPanel()->getBounds();
        ASSERT_GT(fields.getHeight(), 0);

        ASSERT_TRUE(Invoke(CommandIds::kDiagnosis));
        ASSERT_TRUE(mTestPanel->isVisible());
        EXPECT_EQ(Centre().GetControlFieldPanel()->getWidth(), 0);
        EXPECT_EQ(Centre().GetDeviceImagePanel()->getHeight(), Centre().getHeight() - RodaruPanel::kTabDepth);

        ASSERT_TRUE(Invoke(CommandIds::kDiagnosis));
        ASSERT_FALSE(mTestPanel->isVisible());
        EXPECT_EQ(Centre().GetDeviceImagePanel()->getBounds(), picture);
        EXPECT_EQ(Centre().GetControlFieldPanel()->getBounds(), fields);
        EXPECT_TRUE(Centre().GetControlFieldPanel()->isShowing());
    }
}

// After a click in the step editor, on its Length knob, in the template tree or in the test panel,
// Ctrl+M, Ctrl+T and Ctrl+Y still reach their commands.
TEST_F(MainWindowTest, ShortcutsWorkWhicheverChildHasTheFocus)
{
    Plug("Stepra");
    Open("Stepra 16");
    ClickTab("Melody");
    ItemFieldPanel* melody = Centre().GetFieldPanel("Melody");
    ASSERT_NE(melody, nullptr);
    auto* editor = dynamic_cast<RollEditor*>(melody->GetTabRecords().at(0).editor);
    ASSERT_NE(editor, nullptr);
    RollEditorGrid* grid = editor->GetLayout()->GetGrid();
    FieldComponent* length = RowNamed(*melody, "Length");
    ASSERT_NE(length, nullptr);
    TemplateTreeView& templates = Main().GetLibraryPanel().GetTemplateGroup().GetTreeView();

    struct Row
    {
        const char* what;
        std::function<void()> click;
    };
    const auto inGrid = [&] { return juce::Point<int>(40, editor->GetViewport().getViewPositionY() + 40); };
    const std::vector<Row> rows{
        {"step editor", [&] { Click(*grid, inGrid()); }},
        // The pointer crossing the step editor on its way from the knob.
        {"Length knob",
         [&]
         {
             Click(*length->GetWidget());
             Mouse(*grid, inGrid(), juce::ModifierKeys());
         }},
        {"template tree",
         [&] {
             Click(templates, {20, templates.getHeight() - 10});
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        row.click();
        ASSERT_NE(juce::Component::getCurrentlyFocusedComponent(), mWindow.get());
        const bool shown = mConsole->isVisible();
        Shortcut('m');
        EXPECT_NE(mConsole->isVisible(), shown);
    }

    Click(*grid, inGrid());
    Shortcut('t');
    ASSERT_TRUE(mTestPanel->isVisible());
    // From inside the test panel the same key leaves test mode.
    Click(*mTestPanel, {mTestPanel->getWidth() - 20, 20});
    Shortcut('t');
    EXPECT_FALSE(mTestPanel->isVisible());

    ClickTab("Melody");
    Click(*grid, inGrid());
    ASSERT_TRUE(IsActive(CommandIds::kSync));
    Shortcut('y');
    EXPECT_TRUE(PumpUntil([] { return Device::GetInstance()->IsSynchronised(); }));
}

// The piano roll opens on middle C while the item has no note, and moves to the notes that new
// values bring when none of them is in view.
TEST_F(MainWindowTest, TheStepEditorShowsTheNotesOfItsItem)
{
    Open("Stepra 16");
    ClickTab("Melody");
    ItemFieldPanel* melody = Centre().GetFieldPanel("Melody");
    ASSERT_NE(melody, nullptr);
    auto* editor = dynamic_cast<RollEditor*>(melody->GetTabRecords().at(0).editor);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(PitchInView(*editor, 60)); // middle C

    // As a template load does: the values change, then the views re-read them.
    const Item* item = melody->GetTabRecords().at(0).rows.at(0)->GetItem();
    for (int step = 0; step < 3; ++step)
    {
        const Item* stepItem = item->GetSubItems().at(static_cast<size_t>(step));
        const auto& fields = stepItem->GetType()->GetFields();
        Editor::GetInstance()->SetFieldValue(stepItem, fields.at(2), 100 + step);
        Editor::GetInstance()->SetFieldValue(stepItem, fields.at(3), 1);
    }
    ASSERT_FALSE(PitchInView(*editor, 100));
    mController->GetFieldController().RefreshViews();
    for (int pitch = 100; pitch < 103; ++pitch)
        EXPECT_TRUE(PitchInView(*editor, pitch)) << pitch;
}

// The editors drawn on the device picture show the loaded values as soon as the device is shown,
// not only after the first refresh.
TEST_F(MainWindowTest, ThePictureShowsTheLoadedValuesAtOnce)
{
    Open("Torran Pad");
    const auto shown = [this] {
        std::vector<std::string> states;
        for (const auto& [field, widget] : Centre().GetDeviceImageComponent().GetFieldEditors())
        {
            if (auto* slider = dynamic_cast<juce::Slider*>(widget))
                states.push_back("slider " + std::to_string(slider->getValue()));
            else if (auto* button = dynamic_cast<juce::Button*>(widget))
                states.push_back(std::string("button ") + (button->getToggleState() ? "on" : "off"));
        }
        return states;
    };
    const std::vector<std::string> atOnce = shown();
    ASSERT_FALSE(atOnce.empty());
    Centre().FindFieldTab(nullptr);
    EXPECT_EQ(atOnce, shown());
}

namespace
{
// The field rows of `root` that are showing, found at any depth.
void ShowingRows(juce::Component& root, std::vector<FieldComponent*>& rows)
{
    for (juce::Component* child : root.getChildren())
    {
        if (!child->isShowing())
            continue;
        if (auto* row = dynamic_cast<FieldComponent*>(child))
        {
            // A hidden field's row has no size and shows nothing.
            if (!row->getLocalBounds().isEmpty())
                rows.push_back(row);
        }
        else
            ShowingRows(*child, rows);
    }
}

// A row fits when it lies across inside the width its scrolling page shows, and each of its
// labels holds its text at its own font, neither cut nor squeezed by more than the eye sees (a
// twentieth).
void ExpectRowsFit(juce::Component& page, const juce::String& where)
{
    std::vector<FieldComponent*> rows;
    ShowingRows(page, rows);
    for (FieldComponent* row : rows)
    {
        const juce::String name = row->GetField() != nullptr ? row->GetField()->GetName() : row->GetName();
        SCOPED_TRACE((where + " / " + name).toStdString());
        if (auto* viewport = row->findParentComponentOfClass<juce::Viewport>())
        {
            juce::Component* content = viewport->getViewedComponent();
            const auto bounds = content->getLocalArea(row->getParentComponent(), row->getBounds());
            EXPECT_LE(bounds.getRight(), viewport->getMaximumVisibleWidth());
        }
        for (juce::Component* child : row->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->isVisible())
            {
                const auto area = label->getBorderSize().subtractedFrom(label->getLocalBounds());
                EXPECT_LE(label->getFont().getStringWidthFloat(label->getText()) * 0.95f,
                          static_cast<float>(area.getWidth()))
                    << label->getText();
            }
    }
}
} // namespace

// Every page of every shipped controller, every item tab of it, fits the centre panel of the
// window at its first size and shows each field's name whole.
TEST_F(MainWindowTest, EveryPageOfEveryShippedControllerFitsTheWindowAndNamesItsFieldsWhole)
{
    bool opened = false;
    for (const juce::String device : {"Torran Pad", "Brask 8", "Kestrel 49", "Stepra 16"})
    {
        SCOPED_TRACE(device.toStdString());
        if (!opened)
            Open(device);
        else
        {
            Select(device);
            WaitForDevice(device);
        }
        opened = true;
        auto& tabs = Centre().GetTabs();
        const juce::StringArray pages = tabs.getTabbedButtonBar().getTabNames();
        ASSERT_FALSE(pages.isEmpty());
        for (const juce::String& page : pages)
        {
            ClickTab(page);
            ItemFieldPanel* panel = Centre().GetFieldPanel(page);
            if (panel == nullptr)
            {
                if (juce::Component* content = tabs.getCurrentContentComponent())
                    ExpectRowsFit(*content, page);
                continue;
            }
            for (int item = 0; item < panel->getNumTabs(); ++item)
            {
                panel->setCurrentTabIndex(item);
                Pump(20);
                ExpectRowsFit(*panel, page + " / " + panel->getTabNames()[item]);
            }
        }
    }
}
