/*
 * Shows the filter panel's results under a button that reverses their order. Entries come in
 * through SetResults and go to the list, which sorts them; the list hands a selected row back
 * through OnEntrySelected, and from there it reaches the owning panel.
 */
#include "app/librarian/FilterResult.h"

#include "app/librarian/FilterPanel.h"

#include <utility>

namespace Velmora::TorvikRodaru
{
FilterResult::FilterResult(const std::string& name, FilterPanel* owner)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mOwner(owner)
    , mList(this)
    , mSortButton("Sort button", true)
{
    addAndMakeVisible(mList);
    addAndMakeVisible(mSortButton);
    mSortButton.AddListener(this);
    mSortButton.SetText("Sort");
    mSortButton.SetBackgroundColour(juce::Colours::white);
}

FilterResult::~FilterResult()
{
    // The button is a member and is destroyed after this body, so it must not keep a pointer to
    // this listener.
    mSortButton.RemoveListener(this);
}

void FilterResult::SetResults(std::vector<FilterResultEntry> entries)
{
    mList.SetEntries(std::move(entries));
}

void FilterResult::SelectResult(int project, int bank, int preset)
{
    mList.SelectEntry(project, bank, preset);
}

void FilterResult::OnEntrySelected(const FilterResultEntry& entry)
{
    if (mOwner != nullptr)
        mOwner->OnResultSelected(entry);
}

void FilterResult::PaintComponent(juce::Graphics& g)
{
    g.fillAll(juce::Colour(35, 41, 46));
}

void FilterResult::PaintOverChildrenComponent(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    // The button is 20 high, so the line lies at 20 + 10 = 30, where the list begins.
    const float y = static_cast<float>(mSortButton.getHeight() + 10);
    g.drawLine(0.0f, y, static_cast<float>(getWidth()), y);
}

void FilterResult::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int third = width / 3;
    // At a width of 300 the button starts at 100.
    mSortButton.setBounds(third, 5, width - third - mList.getVerticalScrollBar().getWidth(), 20);
    mList.setBounds(0, 30, width, getHeight() - 30);
    repaint();
}

void FilterResult::onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                                           const juce::MouseEvent&)
{
    if (component == &mSortButton)
        mList.FlipOrder();
}
} // namespace Velmora::TorvikRodaru
