#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace nrv::bench
{
// A plain tree row of the template tree's height, with nothing of its own but its name: what the
// template tree's rows are measured against.
class BareTreeItem : public juce::TreeViewItem
{
public:
    BareTreeItem(juce::String name, bool leaf)
        : mName(std::move(name))
        , mLeaf(leaf)
    {
    }
    bool mightContainSubItems() override { return !mLeaf; }
    juce::String getUniqueName() const override { return mName; }
    int getItemHeight() const override { return 20; }

private:
    juce::String mName;
    bool mLeaf;
};
} // namespace nrv::bench
