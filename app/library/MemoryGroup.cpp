/*
 * Builds the memory panel and keeps its contents in step with the device. The tree holds
 * references to both buttons and points them at the selected memory's commands, so the buttons are
 * made before it and destroyed after it. UpdateFromDevice refills the tree first, then sets the
 * enabled state and the layout.
 */
#include "app/library/MemoryGroup.h"

#include "app/model/Device.h"
#include "app/shell/EmbeddedImages.h"

namespace nrv
{
namespace
{
constexpr int kMemoryGroupTopInset = 31;
constexpr int kStoreImage = 4;
constexpr int kRecallImage = 3;

void SetButtonImage(TextImageButton& button, int imageNumber)
{
    // One picture for every state; pressed, it is overlaid with the button's "on" text colour.
    button.setImages(false, true, true, GetEmbeddedImage(imageNumber), 1.0f, juce::Colours::transparentBlack,
                     juce::Image(), 1.0f, juce::Colours::transparentBlack, juce::Image(), 1.0f,
                     button.findColour(juce::TextButton::textColourOnId));
}
} // namespace

MemoryGroup::MemoryGroup(juce::ActionListener* listener)
    : juce::GroupComponent("MemoryGroup", "NONAME")
    , mListener(listener)
{
    mStoreButton = std::make_unique<TextImageButton>(
        "Store To", "Store the current template in the selected memory.\nThis will also overwrite the working memory.");
    mRecallButton = std::make_unique<TextImageButton>(
        "Recall From", "Recall the selected memory to a new template.\nThis will also overwrite the working memory.");
    mTree = std::make_unique<MemoryTreeView>(*mStoreButton, *mRecallButton);
    if (mListener != nullptr)
        mTree->addActionListener(mListener);
    // Called by hand so that the buttons have their pictures and the children their bounds from
    // the start.
    lookAndFeelChanged();
    resized();
    addAndMakeVisible(*mTree);
    addAndMakeVisible(*mStoreButton);
    addAndMakeVisible(*mRecallButton);
}

MemoryGroup::~MemoryGroup()
{
    mTree->removeAllActionListeners();
    // The tree refers to the buttons: it goes first.
    mTree.reset();
}

void MemoryGroup::UpdateFromDevice()
{
    setText(Device::GetInstance()->memories_title);
    mTree->BuildTree();
    UpdateEnabledState();
    resized();
}

void MemoryGroup::UpdateEnabledState()
{
    // Disabling the group disables its children too: the tree's labels then neither drag nor
    // select, and a selected row is drawn at half strength.
    setEnabled(Device::GetInstance()->IsConnected());
    const juce::Colour colour = juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::TextButton::buttonColourId);
    mStoreButton->setColour(juce::TextButton::buttonColourId, colour);
    mRecallButton->setColour(juce::TextButton::buttonColourId, colour);
}

void MemoryGroup::lookAndFeelChanged()
{
    juce::GroupComponent::lookAndFeelChanged();
    // Guards a call that comes before both buttons exist. The pictures are set again at each
    // change because their pressed tint comes from the current look.
    if (mStoreButton == nullptr || mRecallButton == nullptr)
        return;
    SetButtonImage(*mStoreButton, kStoreImage);
    SetButtonImage(*mRecallButton, kRecallImage);
}

void MemoryGroup::resized()
{
    if (mTree == nullptr)
        return;
    // The 34 is a gap of 4, the button height of 26 and 4 below. At height 300 the tree gets 300 -
    // 31 - 34 = 235 and the buttons run from 270 to 296. Below height 153 the minimum of 88 pushes
    // the buttons past the bottom edge.
    const int treeHeight = juce::jlimit(88, 242, getHeight() - kMemoryGroupTopInset - 34);
    mTree->setBounds(8, kMemoryGroupTopInset, juce::jmax(0, getWidth() - 16), treeHeight);
    mStoreButton->setBounds(8, kMemoryGroupTopInset + treeHeight + 4, 98, 26);
    mRecallButton->setBounds(114, kMemoryGroupTopInset + treeHeight + 4, 98, 26);
}
} // namespace nrv
