/*
 * Fills and lays out the pages of the centre panel and keeps them in step with selection, device
 * changes and drags. RebuildTabs groups the controls by tab name in a table that the lookup,
 * layout and refresh methods read. It puts the map page second to last and the global page last,
 * and other methods find the map by that position. Selecting a tab makes JUCE place the buttons
 * itself, so resized has to run again afterwards. A drag records its source tab and hover tab, and
 * a drop copies values only when the two agree.
 */
#include "app/shell/main/RodaruPanel.h"

#include "app/core/TextNumbers.h"
#include "app/editor/UpdateFieldWidgets.h"
#include "app/midi/VelmoraProtocol.h"
#include "app/model/Control.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/Item.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"
#include "app/shell/main/MainController.h"

#include <algorithm>
#include <iostream>

namespace nrv
{
namespace
{
constexpr int kNarrowTabWidth = 90;
constexpr int kWideTabWidth = 180;
constexpr int kFieldPanelHeight = 187;

juce::StringArray SplitPath(const juce::String& value)
{
    // Empty parts are dropped, so "2//Filter/" gives "2" and "Filter"; a part made of spaces alone
    // is kept.
    juce::StringArray parts;
    parts.addTokens(value, "/", "");
    parts.removeEmptyStrings(false);
    return parts;
}

// A whole decimal number, optionally negative, and nothing else.
std::optional<int> ParseWholeInt(const juce::String& text)
{
    const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
    // Checking the characters before the conversion refuses "", "-", "3a" and " 3", so trailing
    // text cannot slip through as a number.
    if (digits.isEmpty() || !digits.containsOnly("0123456789"))
        return std::nullopt;
    return ParseLeadingInt32(text.toStdString());
}

bool DeclaresDeviceGlobalParameters()
{
    // An id of -1 means the device declares none. The answer decides the title of the last tab and
    // whether it sits at the right edge.
    return Device::GetInstance()->deviceGlobalParametersId != -1;
}
} // namespace

std::optional<RodaruPanel::SubItemPath> RodaruPanel::ParseSubItemDrag(const juce::var& description)
{
    // A description that is not an object yields the empty default here and fails the comparison,
    // so it needs no test of its own.
    if (description.getProperty("type", {}).toString() != "SubItem")
        return std::nullopt;
    const juce::StringArray parts = SplitPath(description.getProperty("value", {}).toString());
    if (parts.size() < 2)
        return std::nullopt;
    const auto index = ParseWholeInt(parts[0]);
    // Indexes count from 0: with 3 templates, "2/Filter/Cutoff" is accepted and gives the names
    // Filter and Cutoff, while "3/Filter" is refused.
    if (!index || *index < -1 || *index >= TemplateList::GetInstance()->GetCount())
        return std::nullopt;
    SubItemPath path;
    path.templateIndex = *index;
    for (int i = 1; i < parts.size(); ++i)
        path.names.push_back(parts[i].toStdString());
    return path;
}

RodaruPanel::RodaruPanel(MainController& controller)
    : Panel(0, "Rizazi Panel")
    , mTabs(std::make_unique<juce::TabbedComponent>(juce::TabbedButtonBar::TabsAtTop))
    , mControllerMapPage(std::make_unique<Panel>(0, "ControllerMapPanel"))
    , mDeviceImagePanel(
          std::make_unique<DeviceImagePanel>(&controller.GetNavigationController(), &controller.GetFieldController(),
                                             &controller.GetFieldController(), &controller.GetFieldController()))
    , mControlFieldPanel(std::make_unique<ItemFieldPanel>(&controller.GetFieldController(), true))
    , mGlobalPanel(std::make_unique<GlobalPanel>(&controller.GetFieldController()))
    , mMainController(controller)
    , mFieldController(&controller.GetFieldController())
{
    // Both are children of the map page, which starts below the tab strip, so resized gives them
    // positions relative to that page.
    mControllerMapPage->addAndMakeVisible(*mDeviceImagePanel);
    mControllerMapPage->addAndMakeVisible(*mControlFieldPanel);

    mTabs->setTabBarDepth(kTabDepth);
    mTabs->setOutline(0);
    mTabs->getTabbedButtonBar().setAlwaysOnTop(true);
    // This panel places the tab buttons itself; the bar must never hide some behind its menu.
    mTabs->getTabbedButtonBar().setMinimumTabScaleFactor(0.001);
    addAndMakeVisible(*mTabs);
    // Listening to nested children as well brings a mouse release over any page to mouseUp, which
    // ends the drag state.
    addMouseListener(this, true);
}

RodaruPanel::~RodaruPanel()
{
    removeMouseListener(this);
    // The field panels are told of the closing while all of them still exist; the table also holds
    // plain pointers to them.
    mControlFieldPanel->SetClosing(true);
    for (auto& [name, entry] : mTabTable)
        entry.panel->SetClosing(true);

    // The tabs do not own the map and global pages, so these go first and detach themselves from
    // their parents. Resetting mTabs then deletes the panels made per tab name, after which the
    // table's pointers must not be followed, only cleared.
    mDeviceImagePanel.reset();
    mControlFieldPanel.reset();
    mControllerMapPage.reset();
    mGlobalPanel.reset();
    mTabs.reset();
    mTabTable.clear();
}

void RodaruPanel::RebuildTabs(const std::vector<const Control*>& controls, bool flag)
{
    for (auto& [name, entry] : mTabTable)
        entry.panel->SetUpdating(true);
    // This deletes the pages that were added with ownership, so the table's pointers to them
    // dangle until the next line empties it. The map and global pages survive and are added again
    // below.
    mTabs->clearTabs();
    mTabTable.clear();

    const juce::Colour tabColour = findColour(Look::tabBackgroundColourId);
    // The map's field panel is entered before the loop, so a control whose tab name is the map's
    // joins this entry instead of opening a second page.
    mTabTable[kControllerMapTab] = TabEntry{mControlFieldPanel.get(), {}};
    for (const Control* control : controls)
    {
        if (control == nullptr)
            continue;
        const juce::String tabName = control->GetTabName();
        auto entry = mTabTable.find(tabName);
        if (entry == mTabTable.end())
        {
            // The tabbed component takes ownership through the final true of addTab; the table
            // keeps a plain pointer. Tabs follow the first use of each name: controls on B, A, B
            // give tabs B and A, with two controls on B.
            auto* panel = new ItemFieldPanel(mFieldController, false);
            // Only the page on show builds its fields; the others build theirs when first chosen.
            panel->SetDeferredUntilShown(true);
            entry = mTabTable.emplace(tabName, TabEntry{panel, {}}).first;
            mTabs->addTab(tabName, tabColour, panel, true);
        }
        entry->second.controls.push_back(control);
    }
    mTabs->addTab(kControllerMapTab, tabColour, mControllerMapPage.get(), false);
    mTabs->addTab(DeclaresDeviceGlobalParameters() ? "DEVICE SETTINGS" : "Project", tabColour, mGlobalPanel.get(),
                  false);

    const int tabCount = mTabs->getNumTabs();
    const int startTab = Device::GetInstance()->GetStartOnTab();
    // With three named tabs there are five in all: a start tab from 0 to 4 is taken as given, and
    // any other value falls back to index 3, the map.
    if (startTab >= 0 && startTab < tabCount)
        mTabs->setCurrentTabIndex(startTab, true);
    else if (tabCount >= 2)
        mTabs->setCurrentTabIndex(tabCount - 2, true);

    // An entry without controls, as the map's may be, gets an empty list and a null control.
    for (auto& [name, entry] : mTabTable)
        entry.panel->SetItem(entry.controls, entry.controls.empty() ? nullptr : entry.controls.front(), flag);

    // clearTabs threw the earlier buttons away, so the new ones need the listener again; without
    // it a click would leave JUCE's own button layout in place.
    for (int i = 0; i < tabCount; ++i)
        mTabs->getTabbedButtonBar().getTabButton(i)->addListener(this);
    resized();
}

void RodaruPanel::RebuildTabs(const std::vector<const Control*>& controls, const Control*)
{
    RebuildTabs(controls, false);
}

void RodaruPanel::FindFieldTab(const Control* control)
{
    if (control == nullptr)
    {
        UpdateFieldWidgets(GetDeviceImageComponent());
        for (auto& [name, entry] : mTabTable)
            entry.panel->UpdateTabs(-1);
        return;
    }
    const auto holds = [control](const TabEntry& entry)
    { return std::find(entry.controls.begin(), entry.controls.end(), control) != entry.controls.end(); };
    const auto show = [control](TabEntry& entry)
    {
        const Control* shown = entry.panel->GetShownControl();
        // Controls are matched by index, not by address. A panel already showing this one only
        // refreshes its values; otherwise it is given the control to show.
        if (shown != nullptr && shown->GetIndex() == control->GetIndex())
            entry.panel->UpdateTabs(-1);
        else
            entry.panel->SetItem(entry.controls, control, false);
    };
    const auto holder =
        std::find_if(mTabTable.begin(), mTabTable.end(), [&](const auto& e) { return holds(e.second); });
    // A control that no page holds leaves every panel as it was.
    if (holder == mTabTable.end())
        return;
    show(holder->second);
    // A control is picked on the picture or by the device, and the picture frames it: the panel
    // below the picture shows it too, whichever page holds it.
    const auto map = mTabTable.find(kControllerMapTab);
    // The test against holder avoids showing the control twice in the same panel. The map's panel
    // gets its own control list together with a control that may not be in it.
    if (map != mTabTable.end() && map != holder)
        show(map->second);
}

void RodaruPanel::ShowGlobalChange(const juce::Component* source)
{
    // A view is left alone when the change came from inside it, since the widget used there
    // already has the new value. A null source refreshes both views.
    if (mGlobalPanel != nullptr && !mGlobalPanel->isParentOf(source))
        mGlobalPanel->Update();
    DeviceImageComponent& picture = GetDeviceImageComponent();
    if (!picture.isParentOf(source))
        UpdateFieldWidgets(picture);
}

void RodaruPanel::SetTabsVisible(bool visible)
{
    mTabs->setVisible(visible);
    resized();
}

void RodaruPanel::SelectControllerMapTabIfTestMode()
{
    // The map is second to last, so with six tabs this selects index 4.
    if (mMainController.IsTestPanelVisible())
        SelectTab(mTabs->getNumTabs() - 2);
}

void RodaruPanel::SelectTab(int index)
{
    mTabs->setCurrentTabIndex(index, true);
    // The bar places its buttons its own way on every selection.
    resized();
}

ItemFieldPanel* RodaruPanel::GetFieldPanel(const juce::String& tabName) const
{
    const auto entry = mTabTable.find(tabName);
    return entry == mTabTable.end() ? nullptr : entry->second.panel;
}

const std::vector<const Control*>* RodaruPanel::GetTabControls(const juce::String& tabName) const
{
    const auto entry = mTabTable.find(tabName);
    return entry == mTabTable.end() ? nullptr : &entry->second.controls;
}

bool RodaruPanel::IsControllerMapTabShown() const
{
    const auto* controls = GetTabControls(kControllerMapTab);
    if (controls == nullptr)
        return false;
    // In test mode one control is enough to show the tab. Otherwise it takes a control that is not
    // test-only, or one whose single item has sub-items, even if that control is test-only. An
    // empty list hides the tab in both modes. RebuildTabs stores no null controls, so none is
    // checked for here.
    const bool testMode = mMainController.IsTestPanelVisible();
    return std::any_of(controls->begin(), controls->end(), [testMode](const Control* control) {
        const auto& items = control->GetItems();
        const bool singleWithSubItems = items.size() == 1 && items.front() != nullptr &&
                                        !items.front()->GetSubItems().empty();
        return testMode || singleWithSubItems || !control->IsDisplayedOnTestOnly();
    });
}

int RodaruPanel::TabIndexAt(juce::Point<int> position) const
{
    const auto& bar = mTabs->getTabbedButtonBar();
    for (int i = 0; i < bar.getNumTabs(); ++i)
    {
        const auto* button = bar.getTabButton(i);
        // Button bounds are relative to the bar and are converted to this panel first. Edges are
        // excluded: a button from 90 to 180 matches x from 91 to 179, and the collapsed map button
        // matches nothing.
        const auto bounds = getLocalArea(button->getParentComponent(), button->getBounds());
        if (position.x > bounds.getX() && position.x < bounds.getRight() && position.y > bounds.getY() &&
            position.y < bounds.getBottom())
            return i;
    }
    return -1;
}

void RodaruPanel::paint(juce::Graphics& g)
{
    // One colour per tab, set only when it changes: setting the current tab's colour repaints the
    // whole tabbed component, so setting it on every paint would paint the panel again and again.
    const juce::Colour tabColour = findColour(Look::tabBackgroundColourId);
    // The orange shows only while the drag hovers over the tab its path names; once this turns
    // false, the loop restores the normal colour.
    const bool highlight = mDragOver && mDragHoverTab >= 0 && mDragHoverTab == mDragSourceTab;
    for (int i = 0; i < mTabs->getNumTabs(); ++i)
    {
        const juce::Colour wanted = highlight && i == mDragHoverTab ? juce::Colours::orange : tabColour;
        if (mTabs->getTabBackgroundColour(i) != wanted)
            mTabs->setTabBackgroundColour(i, wanted);
    }
    Panel::paint(g);
}

void RodaruPanel::resized()
{
    // Hidden tabs are not laid out. SetTabsVisible calls this again, so a size change made
    // meanwhile takes effect when they reappear.
    if (!mTabs->isVisible())
        return;
    const int width = getWidth();
    const int height = getHeight();
    const bool testMode = mMainController.IsTestPanelVisible();
    const bool mapShown = IsControllerMapTabShown();

    mTabs->setBounds(0, 0, width, height);
    auto& bar = mTabs->getTabbedButtonBar();
    bar.setBounds(0, 0, width, kTabDepth);

    const int tabCount = bar.getNumTabs();
    const int mapTab = tabCount - 2;
    int x = 0;
    for (int i = 0; i < tabCount; ++i)
    {
        auto* button = bar.getTabButton(i);
        // The hidden map button gets no width and x does not advance, so it leaves no gap before
        // the last tab.
        if (i == mapTab && bar.getTabNames()[i] == kControllerMapTab && !mapShown)
        {
            button->setBounds(x, 0, 0, 0);
            continue;
        }
        // "Filter" has fewer than ten characters and gets 90, "Oscillator" has exactly ten and
        // gets 180: placed in that order they start at 0 and 90, and the next tab at 270.
        const int buttonWidth = button->getButtonText().length() < 10 ? kNarrowTabWidth : kWideTabWidth;
        button->setBounds(x, 0, buttonWidth, kTabDepth);
        x += buttonWidth;
    }
    // This overrides the place the loop gave the last tab: in a panel 1000 wide it spans 820 to
    // 1000.
    if (tabCount > 0 && DeclaresDeviceGlobalParameters())
        bar.getTabButton(tabCount - 1)->setBounds(width - kWideTabWidth, 0, kWideTabWidth, kTabDepth);

    if (testMode)
    {
        // In test mode the picture fills the page and the field panel below it shrinks to nothing.
        mDeviceImagePanel->setBounds(0, 0, width, height - kTabDepth);
        mControlFieldPanel->setBounds(0, mDeviceImagePanel->getBottom() + 6, 0, 0);
    }
    else
    {
        // 227 is the tab strip's 40 plus the field panel's 187, so a panel 800 high leaves the
        // picture 573.
        mDeviceImagePanel->setBounds(0, 0, width, height - 227);
        mControlFieldPanel->setBounds(0, mDeviceImagePanel->getBottom() + 6, mDeviceImagePanel->getWidth(),
                                      kFieldPanelHeight);
    }
    for (auto& [name, entry] : mTabTable)
        if (entry.panel != mControlFieldPanel.get())
            entry.panel->setBounds(0, kTabDepth, width, height - kTabDepth);
    mGlobalPanel->setBounds(0, kTabDepth, width, height - kTabDepth);
    mControllerMapPage->setBounds(0, kTabDepth, mDeviceImagePanel->getWidth(), height - kTabDepth);
}

void RodaruPanel::mouseUp(const juce::MouseEvent&)
{
    ClearDragState();
}

void RodaruPanel::buttonClicked(juce::Button*)
{
    resized();
}

void RodaruPanel::ClearDragState()
{
    // Read before the reset below. It does not ask whether the hover tab was the source tab, so it
    // may repaint once without a visible change.
    const bool wasHighlighted = mDragOver && mDragHoverTab >= 0;
    mDragHoverTab = -1;
    mDragSourceTab = -1;
    mDragOver = false;
    if (wasHighlighted)
        repaint();
}

bool RodaruPanel::isInterestedInDragSource(const SourceDetails& details)
{
    const auto path = ParseSubItemDrag(details.description);
    if (!path)
        return false;
    const juce::String tabName(path->names.front());
    const auto& bar = mTabs->getTabbedButtonBar();
    int found = -1;
    for (int i = 0; i < bar.getNumTabs(); ++i)
        if (bar.getTabButton(i)->getName() == tabName)
            found = i;
    if (found < 0)
        return false;
    // This query has a side effect: paint and itemDropped compare the hover tab with the index
    // stored here. itemDragEnter asks again, so the index is current when the drag comes in.
    mDragSourceTab = found;
    return true;
}

void RodaruPanel::itemDragEnter(const SourceDetails& details)
{
    if (isInterestedInDragSource(details))
        mDragOver = true;
}

void RodaruPanel::itemDragMove(const SourceDetails& details)
{
    const int hover = TabIndexAt(details.localPosition);
    // Moves within one tab change nothing on show, so a repaint is requested only when the hover
    // tab changes.
    if (hover != mDragHoverTab)
    {
        mDragHoverTab = hover;
        repaint();
    }
}

void RodaruPanel::itemDragExit(const SourceDetails&)
{
    // This alone turns the highlight off; the hover and source tabs stay until a drop or a mouse
    // release clears them.
    mDragOver = false;
    repaint();
}

void RodaruPanel::itemDropped(const SourceDetails& details)
{
    const auto path = ParseSubItemDrag(details.description);
    if (path && mDragHoverTab != -1 && mDragHoverTab == mDragSourceTab)
    {
        const juce::String value = details.description.getProperty("value", {}).toString();
        std::cout << "Receive drag from " << value << " to " << mDragHoverTab << std::endl;
        SelectTab(mDragHoverTab);

        std::vector<ValueKey> changed;
        // The same names serve as source and target path, so values land at the same place in the
        // edited template. The keys gathered in changed are the ones sent to the device below.
        Editor::CopyValues(path->templateIndex, path->names, path->names, changed);
        // Null makes every page and the picture read the copied values.
        FindFieldTab(nullptr);

        const Device& device = *Device::GetInstance();
        if (device.IsSynchronised())
            if (auto* protocol = dynamic_cast<VelmoraProtocol*>(device.GetProtocol()))
                for (const ValueKey& key : changed)
                    protocol->SendItemValue(0, key.itemId, key.paramId, key.subItemIds);
    }
    // Refused drops come here too, so no tab index from this drag is left for the next one.
    ClearDragState();
}
} // namespace nrv
