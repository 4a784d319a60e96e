#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace Velmora::TorvikRodaru
{
// One result row: the preset's type name and its name, drawn over a blue gradient while selected.
class FilterResultListBoxRow : public juce::Component
{
public:
    FilterResultListBoxRow();
    ~FilterResultListBoxRow() override;

    void SetTexts(const std::string& typeName, const std::string& name);
    void SetSelected(bool selected);
    bool IsSelected() const { return mSelected; }

    const juce::Label& GetTypeLabel() const { return mTypeLabel; }
    const juce::Label& GetNameLabel() const { return mNameLabel; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label mTypeLabel;
    juce::Label mNameLabel;
    bool mSelected = false;
};
} // namespace Velmora::TorvikRodaru
