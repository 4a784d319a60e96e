#pragma once

#include "app/librarian/FilterListBox.h"
#include "app/librarian/FilterResult.h"
#include "app/librarian/FilterResultEntry.h"
#include "app/librarian/IPresetTree.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ISmartComponentListener.h"
#include "uilibrary/declarative/SmartComponent.h"
#include "uilibrary/widgets/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::TorvikRodaru
{
// The librarian's search over the computer tree: presets found by type (any of the chosen ones),
// by characteristics (all of the chosen ones) and by a text in their name, listed by name.
// Choosing a result makes it the tree's current preset. The search runs again on every change of
// the filters or the text, on every edit of the tree and once the view is built.
class FilterPanel : public JuceVelmoraLib::DeclarativeUI::SmartComponent,
                    public JuceVelmoraLib::DeclarativeUI::ISmartComponentListener,
                    public IPresetTree::IListener,
                    public juce::TextEditor::Listener
{
public:
    // `tree` is not owned, may be null (nothing is then found) and must outlive the panel.
    FilterPanel(const std::string& name, IPresetTree* tree);
    ~FilterPanel() override;

    // The "filterpanel" element; it has no attributes of its own.
    static FilterPanel* Create(JuceVelmoraLib::DeclarativeUI::XmlNode* element, const std::string& name,
                               JuceVelmoraLib::DeclarativeUI::SmartComponentAttributes& context, IPresetTree* tree);

    void RunFilter();
    void OnResultSelected(const FilterResultEntry& entry);

    JuceVelmoraLib::Button& GetResetButton() { return mResetButton; }
    juce::TextEditor& GetSearchBar() { return mSearchBar; }
    FilterListBox& GetTypeList() { return mTypeList; }
    FilterListBox& GetCharacteristicList() { return mCharacteristicList; }
    FilterResult& GetResultList() { return mResultList; }

    void PaintComponent(juce::Graphics& g) override;
    void PaintOverChildrenComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;

    void onSmartComponentClicked(JuceVelmoraLib::DeclarativeUI::SmartComponent* component,
                                 const juce::MouseEvent& event) override;
    void OnUIBuilt() override;
    // The builder's notice that the whole view exists.
    void InitAfterAllGUILoaded(SmartComponent* root) override;

    void OnSelectionChanged(IPresetTree& tree) override;
    void OnTreeChanged(IPresetTree& tree) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override {}

private:
    // Where the filter lists start: below the search bar and the reset button.
    int SeparatorTop() const { return mResetButton.getHeight() + 10; }

    IPresetTree* mTree;
    JuceVelmoraLib::Button mResetButton;
    juce::TextEditor mSearchBar;
    FilterListBox mTypeList;
    FilterListBox mCharacteristicList;
    FilterResult mResultList;
};
} // namespace Velmora::TorvikRodaru
