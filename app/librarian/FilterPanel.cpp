/*
 * Turns the chosen types, chosen characteristics and search text into one query on the preset tree
 * and lists what it finds. Changes to the lists, the text or the tree all lead to RunFilter, which
 * rebuilds the results from scratch. Picking a result goes the other way, into the tree's current
 * selection, and the tree's selection notices come back to highlight the matching result. Without
 * a tree the panel still works, with no results.
 */
#include "app/librarian/FilterPanel.h"

#include "app/librarian/record/Preset.h"

#include <array>
#include <bitset>
#include <utility>
#include <vector>

namespace Velmora::TorvikRodaru
{
namespace
{
// Table order is kept, so row k of a list stands for entry k of its table.
template <std::size_t N> std::vector<std::string> Names(const std::array<const char*, N>& table)
{
    return {table.begin(), table.end()};
}

// The chosen rows of a filter list as bits (row k is bit k).
template <std::size_t N> std::bitset<N> ChosenRows(const juce::ListBox& list)
{
    // Choosing rows 0 and 2 sets bits 0 and 2, binary 101. The range check matters because
    // bitset::set throws for a position of N or more.
    std::bitset<N> chosen;
    const juce::SparseSet<int> rows = list.getSelectedRows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] >= 0 && static_cast<std::size_t>(rows[i]) < N)
            chosen.set(static_cast<std::size_t>(rows[i]));
    return chosen;
}
} // namespace

FilterPanel::FilterPanel(const std::string& name, IPresetTree* tree)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mTree(tree)
    , mResetButton("Filter reset button", false)
    , mSearchBar("Filter search bar")
    , mTypeList(Names(kPresetTypeNames), this)
    , mCharacteristicList(Names(kPresetCharacteristicNames), this)
    , mResultList("ResultList", this)
{
    if (mTree != nullptr)
        mTree->AddListener(this);
    addAndMakeVisible(mTypeList);
    addAndMakeVisible(mCharacteristicList);
    addAndMakeVisible(mResultList);
    addAndMakeVisible(mResetButton);
    mResetButton.AddListener(this);
    mResetButton.SetText("Reset");
    mResetButton.SetBackgroundColour(juce::Colours::white);
    mSearchBar.setMultiLine(false);
    addAndMakeVisible(mSearchBar);
    mSearchBar.addListener(this);
    RunFilter();
}

FilterPanel::~FilterPanel()
{
    // The listeners are removed while the child widgets still exist, since a notice arriving later
    // would have RunFilter or OnSelectionChanged use destroyed members.
    mSearchBar.removeListener(this);
    mResetButton.RemoveListener(this);
    if (mTree != nullptr)
        mTree->RemoveListener(this);
    mTree = nullptr;
}

FilterPanel* FilterPanel::Create(JuceVelmoraLib::DeclarativeUI::XmlNode*, const std::string& name,
                                 JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes&, IPresetTree* tree)
{
    return new FilterPanel(name, tree);
}

void FilterPanel::RunFilter()
{
    std::vector<FilterResultEntry> entries;
    if (mTree != nullptr)
    {
        // All three criteria are read afresh from the widgets, so no separate copy of the filter
        // state can fall out of step with them.
        const auto found = mTree->Search(ChosenRows<IPresetTree::kTypeCount>(mTypeList),
                                         ChosenRows<IPresetTree::kCharacteristicCount>(mCharacteristicList),
                                         mSearchBar.getText().toStdString());
        entries.reserve(found.size());
        for (const IPresetTree::Position& at : found)
        {
            const Preset& preset = mTree->GetPreset(at.project, at.bank, at.slot);
            // One that does not read shows marked, as its row does, with no type.
            if (!preset.unreadable.empty())
                entries.push_back({at.project, at.bank, at.slot, {}, kUnreadableMark + preset.name});
            else
                entries.push_back({at.project, at.bank, at.slot, IPresetTree::GetTypeName(preset.type), preset.name});
        }
    }
    // The entries go in before the selection is set, so that the tree's current preset is looked
    // up among the new results. Without a tree, a default position is passed.
    mResultList.SetResults(std::move(entries));
    const IPresetTree::Position current = mTree != nullptr ? mTree->GetCurrentSelection() : IPresetTree::Position{};
    mResultList.SelectResult(current.project, current.bank, current.slot);
}

void FilterPanel::OnResultSelected(const FilterResultEntry& entry)
{
    // A result whose project went meanwhile is refused by the tree itself.
    if (mTree != nullptr)
        mTree->SetCurrentSelection(entry.project, entry.bank, entry.preset);
}

void FilterPanel::PaintComponent(juce::Graphics& g)
{
    g.fillAll(juce::Colour(35, 41, 46));
}

void FilterPanel::PaintOverChildrenComponent(juce::Graphics& g)
{
    // The dividers take their places from the laid-out children, so they follow
    // UpdateChildrenBounds. The one left of the characteristics starts below the search row, while
    // the one left of the results runs the full height.
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    const float top = static_cast<float>(SeparatorTop());
    const float characteristics = static_cast<float>(mCharacteristicList.getX());
    const float results = static_cast<float>(mResultList.getX());
    g.setColour(juce::Colours::white);
    g.drawLine(0.0f, top, width, top);
    g.drawLine(characteristics, top, characteristics, height);
    g.drawLine(results, 0.0f, results, height);
}

void FilterPanel::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    // The two filter lists take a quarter of the width each and the results take the rest,
    // including what the integer division drops. At a width of 803, a is 200, the search bar spans
    // 5 to 195, and the results start at 400 and are 403 wide.
    const int a = width / 4;
    mSearchBar.setBounds(5, 5, a - 10, 20);
    mResetButton.setBounds(a + 5, 5, a - 10, 20);
    const int top = SeparatorTop();
    mTypeList.setBounds(0, top, a, height - top);
    mCharacteristicList.setBounds(a, top, a, height - top);
    mResultList.setBounds(2 * a, 0, width - 2 * a, height);
    repaint();
}

void FilterPanel::onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                                          const juce::MouseEvent&)
{
    if (component != &mResetButton)
        return;
    // No direct search is needed: passing true makes the editor report the change, and clearing
    // chosen rows reaches RunFilter through selectedRowsChanged. With false, a reset of the text
    // alone would leave the old results showing.
    mSearchBar.setText({}, true);
    mTypeList.deselectAllRows();
    mCharacteristicList.deselectAllRows();
}

void FilterPanel::OnUIBuilt()
{
    RunFilter();
}

void FilterPanel::InitAfterAllGUILoaded(SmartComponent*)
{
    // Searches again once the view is built, as the tree's content may have changed since the
    // constructor's search.
    OnUIBuilt();
}

void FilterPanel::OnSelectionChanged(IPresetTree& tree)
{
    // Only the result list's selection follows; the results stay as they are.
    const IPresetTree::Position current = tree.GetCurrentSelection();
    mResultList.SelectResult(current.project, current.bank, current.slot);
}

void FilterPanel::OnTreeChanged(IPresetTree&)
{
    // Result entries hold positions and copied names, which a changed tree can make stale, so a
    // new highlight alone would not be enough.
    RunFilter();
}

void FilterPanel::textEditorTextChanged(juce::TextEditor&)
{
    RunFilter();
}
} // namespace Velmora::TorvikRodaru
