#pragma once

#include "app/librarian/FilterResultEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Velmora::TorvikRodaru
{
class FilterResult;

// The filter panel's results, kept sorted by name and shown in either order; the row the user
// selects is reported to the owner's filter panel.
class FilterResultListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    // `owner` is not owned and may be null (nothing is then reported).
    explicit FilterResultListBox(FilterResult* owner);
    ~FilterResultListBox() override;

    // Copies and sorts the entries by name, byte by byte; the display order stays as it was.
    void SetEntries(std::vector<FilterResultEntry> entries);
    const std::vector<FilterResultEntry>& GetEntries() const { return mEntries; }
    // Selects the row of the entry at that place, or clears the selection when none is listed.
    void SelectEntry(int project, int bank, int preset);
    // Reverses the display order, then selects and reports display row 0 when there is one.
    void FlipOrder();
    bool IsDescending() const { return mDescending; }
    // The entry a display row shows, or null outside the entries.
    const FilterResultEntry* EntryAtRow(int row) const;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    int EntryIndex(int row) const;

    FilterResult* mOwner;
    std::vector<FilterResultEntry> mEntries;
    bool mDescending = false;
};
} // namespace Velmora::TorvikRodaru
