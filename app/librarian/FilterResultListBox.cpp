#include "app/librarian/FilterResultListBox.h"

#include "app/librarian/FilterResult.h"
#include "app/librarian/FilterResultListBoxRow.h"

#include <algorithm>
#include <utility>

namespace Velmora::TorvikRodaru
{
FilterResultListBox::FilterResultListBox(FilterResult* owner)
    : juce::ListBox({}, nullptr)
    , mOwner(owner)
{
    setModel(this);
    setColour(juce::ListBox::backgroundColourId, juce::Colour(35, 41, 46));
}

FilterResultListBox::~FilterResultListBox()
{
    // The rows go while the list can still answer for them.
    setModel(nullptr);
}

void FilterResultListBox::SetEntries(std::vector<FilterResultEntry> entries)
{
    mEntries = std::move(entries);
    // std::string's comparison is byte-wise: upper case sorts before lower case.
    std::sort(mEntries.begin(), mEntries.end(),
              [](const FilterResultEntry& a, const FilterResultEntry& b) { return a.name < b.name; });
    updateContent();
}

void FilterResultListBox::SelectEntry(int project, int bank, int preset)
{
    const auto matches = [&](const FilterResultEntry& entry)
    { return entry.project == project && entry.bank == bank && entry.preset == preset; };
    const FilterResultEntry* selected = EntryAtRow(getSelectedRow());
    if (selected != nullptr && matches(*selected))
        return;
    const auto found = std::find_if(mEntries.begin(), mEntries.end(), matches);
    if (found == mEntries.end())
    {
        deselectAllRows();
        return;
    }
    const int index = static_cast<int>(found - mEntries.begin());
    selectRow(mDescending ? static_cast<int>(mEntries.size()) - index - 1 : index, false, true);
}

void FilterResultListBox::FlipOrder()
{
    mDescending = !mDescending;
    updateContent();
    deselectAllRows();
    if (!mEntries.empty())
        selectRow(0, false, true);
}

int FilterResultListBox::EntryIndex(int row) const
{
    const int count = static_cast<int>(mEntries.size());
    if (row < 0 || row >= count)
        return -1;
    return mDescending ? count - row - 1 : row;
}

const FilterResultEntry* FilterResultListBox::EntryAtRow(int row) const
{
    const int index = EntryIndex(row);
    return index < 0 ? nullptr : &mEntries[static_cast<std::size_t>(index)];
}

int FilterResultListBox::getNumRows()
{
    return static_cast<int>(mEntries.size());
}

void FilterResultListBox::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
    // The rows draw themselves.
}

juce::Component* FilterResultListBox::refreshComponentForRow(int row, bool selected, juce::Component* existing)
{
    auto* component = dynamic_cast<FilterResultListBoxRow*>(existing);
    if (existing != nullptr && component == nullptr)
    {
        delete existing;
        return nullptr;
    }
    if (component == nullptr)
    {
        component = new FilterResultListBoxRow();
        // Clicks go to the list's own row selection.
        component->setInterceptsMouseClicks(false, false);
    }
    // JUCE asks for rows below the last entry whenever the list is taller than its content: such a
    // row must not keep showing a result that is gone.
    if (const FilterResultEntry* entry = EntryAtRow(row))
    {
        component->SetTexts(entry->typeName, entry->name);
        component->SetSelected(selected);
    }
    else
    {
        component->SetTexts({}, {});
        component->SetSelected(false);
    }
    return component;
}

void FilterResultListBox::selectedRowsChanged(int lastRowSelected)
{
    const FilterResultEntry* entry = EntryAtRow(lastRowSelected);
    if (entry == nullptr || mOwner == nullptr)
        return;
    // A copy: what the report sets off may refill the entries.
    const FilterResultEntry chosen = *entry;
    mOwner->OnEntrySelected(chosen);
}
} // namespace Velmora::TorvikRodaru
