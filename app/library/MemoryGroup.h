#pragma once

#include "app/editor/TextImageButton.h"
#include "app/library/MemoryTreeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nrv
{
// The memory tree under its title with the "Store To" and "Recall From" buttons, which run the
// store and recall commands of the selected memory. The device panel holds one; it is enabled
// only while the device is connected.
class MemoryGroup : public juce::GroupComponent
{
public:
    // The listener (the template controller) receives the tree's action messages; it may be null
    // until the controller exists.
    explicit MemoryGroup(juce::ActionListener* listener);
    ~MemoryGroup() override;

    MemoryTreeView& GetTreeView() { return *mTree; }
    TextImageButton& GetStoreButton() { return *mStoreButton; }
    TextImageButton& GetRecallButton() { return *mRecallButton; }

    // After a device change: title, rows, enabled state, layout.
    void UpdateFromDevice();
    // Enabled exactly while the device is connected; the buttons lose any colour given earlier.
    void UpdateEnabledState();

    void lookAndFeelChanged() override;
    void resized() override;

private:
    juce::ActionListener* mListener;
    std::unique_ptr<TextImageButton> mStoreButton;
    std::unique_ptr<TextImageButton> mRecallButton;
    std::unique_ptr<MemoryTreeView> mTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MemoryGroup)
};
} // namespace nrv
