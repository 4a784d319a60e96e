#pragma once

#include "app/library/TemplateTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace nrv
{
// The template tree under its title, with the Save, Save As..., New, Delete, Import and Export
// buttons, each bound to its command. The library panel creates one and gives it its whole area.
class TemplateGroup : public juce::GroupComponent
{
public:
    // The listener (the template controller) receives the tree's action messages; it may be null
    // until the controller exists.
    explicit TemplateGroup(juce::ActionListener* listener);
    ~TemplateGroup() override;

    TemplateTreeView& GetTreeView() { return *mTree; }

    // After a device change, once the template list has been read again.
    void UpdateFromDevice();
    void RebuildTree();

    // In the order Save, Save As..., New, Delete, Import, Export.
    juce::TextButton& GetButton(int index) { return *mButtons[static_cast<std::size_t>(index)]; }
    static constexpr int kButtonCount = 6;

    void resized() override;

private:
    juce::ActionListener* mListener;
    std::unique_ptr<TemplateTreeView> mTree;
    std::array<std::unique_ptr<juce::TextButton>, kButtonCount> mButtons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TemplateGroup)
};
} // namespace nrv
