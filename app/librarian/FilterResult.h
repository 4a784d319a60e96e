#pragma once

#include "app/librarian/FilterResultEntry.h"
#include "app/librarian/FilterResultListBox.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/Button.h"

#include <string>
#include <vector>

namespace Velmora::TorvikRodaru
{
class FilterPanel;

// The filter panel's result list under a "Sort" toggle that flips the order of the names.
class FilterResult : public JuceVelmoraLib::DeclarativeUI::SmartComponent,
                     public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener
{
public:
    // `owner` is not owned and may be null (selections are then not reported).
    FilterResult(const std::string& name, FilterPanel* owner);
    ~FilterResult() override;

    void SetResults(std::vector<FilterResultEntry> entries);
    void SelectResult(int project, int bank, int preset);
    // Called by the list for the row the user (or a selection made here) chose.
    void OnEntrySelected(const FilterResultEntry& entry);

    FilterResultListBox& GetList() { return mList; }
    JuceVelmoraLib::Button& GetSortButton() { return mSortButton; }

    void PaintComponent(juce::Graphics& g) override;
    void PaintOverChildrenComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

    void onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                                 const juce::MouseEvent& event) override;

private:
    FilterPanel* mOwner;
    FilterResultListBox mList;
    JuceVelmoraLib::Button mSortButton;
};
} // namespace Velmora::TorvikRodaru
