/*
 * Shows a fixed set of names as a list that acts as its own model and reports selection changes to
 * the panel, which searches again. The selection held by juce::ListBox is the only record of what
 * is chosen; the row components merely mirror it when refreshed.
 */
#include "app/librarian/FilterListBox.h"

#include "app/core/ShownText.h"
#include "app/librarian/FilterListBoxRow.h"
#include "app/librarian/FilterPanel.h"
#include "platform/Utf8.h"

namespace Velmora::TorvikRodaru
{
FilterListBox::FilterListBox(const std::vector<std::string>& names, FilterPanel* panel)
    : juce::ListBox({}, nullptr)
    , mNames(names)
    , mPanel(panel)
{
    setModel(this);
    setMultipleSelectionEnabled(true);
    setClickingTogglesRowSelection(true);
    setColour(juce::ListBox::backgroundColourId, juce::Colour(35, 41, 46));
}

FilterListBox::~FilterListBox()
{
    // The model base is destroyed before the list base, so the list would otherwise be left
    // pointing at a dead model.
    setModel(nullptr);
}

std::string FilterListBox::GetItemText(int row) const
{
    if (row < 0 || row >= static_cast<int>(mNames.size()))
        return {};
    return mNames[static_cast<std::size_t>(row)];
}

int FilterListBox::getNumRows()
{
    return static_cast<int>(mNames.size());
}

void FilterListBox::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
    // The rows draw themselves.
}

juce::Component* FilterListBox::refreshComponentForRow(int row, bool selected, juce::Component* existing)
{
    auto* component = dynamic_cast<FilterListBoxRow*>(existing);
    // The list hands over ownership of the old component, so one of another class is deleted here
    // before null is returned. A matching row is reused, and a row past the end gets an empty
    // label.
    if (existing != nullptr && component == nullptr)
    {
        delete existing;
        return nullptr;
    }
    if (component == nullptr)
    {
        component = new FilterListBoxRow();
        // Clicks go to the list, which toggles the row.
        component->setInterceptsMouseClicks(false, false);
    }
    component->GetLabel().setText(nrv::text::Shown(nrv::text::TextFromBytes(GetItemText(row))),
                                  juce::dontSendNotification);
    component->GetToggle().SetToggleState(selected);
    return component;
}

void FilterListBox::selectedRowsChanged(int)
{
    if (mPanel != nullptr)
        mPanel->RunFilter();
}
} // namespace Velmora::TorvikRodaru
