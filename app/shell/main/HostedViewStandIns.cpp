/*
 * Draws simple placeholder views from the shared Device and TemplateList and from the controls
 * handed in. The item panel keeps the controls its host gives it and counts the changes, while the
 * global panel and the template group read their lists afresh on each paint. The device image
 * panel does real layout: resizing it sizes the picture, then scales the device description's
 * coordinates to place the buttons.
 */
#include "app/shell/main/HostedViewStandIns.h"

#include "app/model/Control.h"
#include "app/model/Device.h"
#include "app/model/Item.h"
#include "app/model/TemplateList.h"
#include "app/shell/Look.h"

namespace nrv
{
namespace
{
void DrawNote(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour(juce::Colour(0xFFD0D0D0).withAlpha(0.6f));
    g.setFont(juce::Font(14.0f));
    // At most six lines are drawn, inside a margin of 8 pixels; longer text is squeezed or cut
    // short.
    g.drawFittedText(text, area.reduced(8), juce::Justification::centred, 6);
}
} // namespace

ItemFieldPanelStandIn::ItemFieldPanelStandIn(bool withTabBar)
    : mWithTabBar(withTabBar)
{
}

// The updating flag is cleared and the list replaced even when `selected` is already shown; just
// the count and the repaint are skipped then. A null `selected` is never taken as already shown,
// so it counts and repaints each time. The pointers are kept, not owned, and paint() reads through
// mShown, so the control must outlive its display here.
void ItemFieldPanelStandIn::SetItem(const std::vector<const Control*>& controls, const Control* selected, bool)
{
    mUpdating = false;
    mControls = controls;
    if (selected != nullptr && selected == mShown)
        return;
    mShown = selected;
    ++mSetItemCount;
    repaint();
}

// The tab index is ignored: any call counts once and repaints the whole panel.
void ItemFieldPanelStandIn::UpdateTabs(int)
{
    ++mRowRefreshCount;
    repaint();
}

void ItemFieldPanelStandIn::paint(juce::Graphics& g)
{
    if (mShown == nullptr)
        return;
    juce::StringArray names;
    for (const Item* item : mShown->GetItems())
        if (item != nullptr)
            names.add(item->GetName());
    DrawNote(g, getLocalBounds(), mShown->GetId() + ": " + names.joinIntoString(", "));
}

GlobalPanelStandIn::GlobalPanelStandIn()
{
    setName("GlobalPanel");
}

void GlobalPanelStandIn::paint(juce::Graphics& g)
{
    juce::StringArray names;
    for (const auto& group : Device::GetInstance()->GetGlobalFieldGroups())
        names.add(group.name);
    DrawNote(g, getLocalBounds(), names.joinIntoString("\n"));
}

DeviceImagePanelStandIn::DeviceImagePanelStandIn()
{
    setName("DeviceImagePanel");
    addAndMakeVisible(mPicture);
}

void DeviceImagePanelStandIn::LayOutControls()
{
    juce::Rectangle<int> extent;
    // An empty rectangle adds nothing to a union, so controls without a width or height do not
    // affect the extent.
    for (const Control* control : Device::GetInstance()->controlList)
        extent = extent.getUnion({control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight()});
    if (extent.isEmpty())
        return;

    // The description's own coordinates, scaled to fit with their proportions kept.
    const auto area = mPicture.getLocalBounds().reduced(12).toFloat();
    // Divides by the right and bottom edges, not by width and height, so the space left of and
    // above the first control is kept. With an area of 776 x 376 and edges at 1000 and 500, the
    // scale is min(0.776, 0.752) = 0.752, and a control at x 100 lands at 12 + 75.2, rounded to
    // 87.
    const float scale =
        juce::jmin(area.getWidth() / float(extent.getRight()), area.getHeight() / float(extent.getBottom()));
    for (int i = 0; i < mPicture.GetButtonCount(); ++i)
    {
        ControlButtonStandIn* button = mPicture.GetButton(i);
        const Control* control = button->GetItem() != nullptr ? button->GetItem()->GetControl() : nullptr;
        // A button without an item or control keeps its earlier bounds.
        if (control == nullptr)
            continue;
        button->setBounds(juce::Rectangle<float>(area.getX() + control->GetX() * scale,
                                                 area.getY() + control->GetY() * scale, control->GetWidth() * scale,
                                                 control->GetHeight() * scale)
                              .toNearestInt());
    }
}

void DeviceImagePanelStandIn::paint(juce::Graphics& g)
{
    g.fillAll(findColour(Look::deviceImagePanelColourId));
}

void DeviceImagePanelStandIn::resized()
{
    // The picture gets its size first, because LayOutControls() measures it to find the scale.
    mPicture.setBounds(getLocalBounds());
    LayOutControls();
}

TemplateGroupStandIn::TemplateGroupStandIn()
    : juce::GroupComponent("TemplateGroup", "TEMPLATES")
{
}

void TemplateGroupStandIn::paint(juce::Graphics& g)
{
    juce::GroupComponent::paint(g);
    const TemplateList& list = *TemplateList::GetInstance();
    g.setColour(findColour(Look::libraryTreeTextColourId));
    g.setFont(juce::Font(14.0f));
    int y = 34;
    // Rows are 18 pixels high and stop before the bottom edge: a height of 100 shows those at 34,
    // 52 and 70, since 88 + 18 goes past it.
    for (int i = 0; i < list.GetCount() && y + 18 < getHeight(); ++i, y += 18)
        g.drawText(list.GetTemplateFile(i).GetName(), 12, y, getWidth() - 24, 18, juce::Justification::centredLeft);
}

} // namespace nrv
