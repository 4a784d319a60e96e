#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
class FilterPanel;

// A list of filter values (preset types or characteristics) in which a click toggles a row and
// any number of rows may be chosen; every change of the chosen rows runs the panel's search.
class FilterListBox : public juce::ListBox, public juce::ListBoxModel
{
public:
    // `panel` is not owned and may be null.
    FilterListBox(const std::vector<std::string>& names, FilterPanel* panel);
    ~FilterListBox() override;

    const std::vector<std::string>& GetNames() const { return mNames; }
    // The row's name; empty outside the rows.
    std::string GetItemText(int row) const;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged(int lastRowSelected) override;

private:
    std::vector<std::string> mNames;
    FilterPanel* mPanel;
};
} // namespace Velmora::TorvikRodaru
