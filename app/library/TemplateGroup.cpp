/*
 * Stacks the template tree above three rows of two command buttons and forwards the tree's action
 * messages to the listener. Button clicks go through the command manager instead and bypass that
 * listener. A device update takes the title from the current device and the rows from the template
 * list, so both must be current before it is called.
 */
#include "app/library/TemplateGroup.h"

#include "app/core/CommandIds.h"
#include "app/core/Commands.h"
#include "app/model/Device.h"

namespace nrv
{
namespace
{
constexpr int kTopInset = 31;

struct ButtonSpec
{
    const char* text;
    juce::CommandID command;
};

// Array order fixes both the GetButton index and the grid cell; even entries go in the left
// column.
constexpr ButtonSpec kButtonSpecs[TemplateGroup::kButtonCount] = {
    {"Save", CommandIds::kSave},     {"Save As...", CommandIds::kSaveAs}, {"New", CommandIds::kNew},
    {"Delete", CommandIds::kDelete}, {"Import", CommandIds::kImport},     {"Export", CommandIds::kExport},
};
} // namespace

TemplateGroup::TemplateGroup(juce::ActionListener* listener)
    : juce::GroupComponent("TemplateGroup", "NONAME")
    , mListener(listener)
    , mTree(std::make_unique<TemplateTreeView>())
{
    for (std::size_t i = 0; i < mButtons.size(); ++i)
        mButtons[i] = std::make_unique<juce::TextButton>(kButtonSpecs[i].text);
    if (mListener != nullptr)
        mTree->addActionListener(mListener);
    // JUCE also greys a button while its command is inactive.
    for (std::size_t i = 0; i < mButtons.size(); ++i)
        mButtons[i]->setCommandToTrigger(Commands::GetInstance(), kButtonSpecs[i].command, true);
    resized();
    addAndMakeVisible(*mTree);
    for (auto& button : mButtons)
        addAndMakeVisible(*button);
}

TemplateGroup::~TemplateGroup()
{
    mTree->removeAllActionListeners();
}

void TemplateGroup::UpdateFromDevice()
{
    setText(Device::GetInstance()->templates_title);
    // The rows of the new device must not carry the previous device's hierarchy: read it before
    // this build as well as for the next one.
    mTree->RequestHierarchyRebuild();
    mTree->BuildTree();
    mTree->RequestHierarchyRebuild();
    resized();
}

void TemplateGroup::RebuildTree()
{
    mTree->BuildTree();
}

void TemplateGroup::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // At height 300 the tree takes 175 and ends at 206; button rows start at 210, 240 and 270,
    // leaving 4 below the last.
    const int treeHeight = juce::jmax(0, height - kTopInset - 94);
    mTree->setBounds(8, kTopInset, juce::jmax(0, width - 16), treeHeight);
    for (std::size_t i = 0; i < mButtons.size(); ++i)
    {
        const int x = (i % 2 == 0) ? 8 : 114;
        const int y = kTopInset + treeHeight + 4 + 30 * static_cast<int>(i / 2);
        mButtons[i]->setBounds(x, y, 98, 26);
    }
}
} // namespace nrv
