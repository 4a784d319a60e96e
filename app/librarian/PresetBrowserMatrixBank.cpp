/*
 * Draws the letter cell of a bank row and turns the mouse events on it into calls on the grid. A
 * press makes the bank current, the first drag event after it starts the drag, and the release
 * ends it. The press has to come first, because the drag picture is asked of the grid for its
 * current bank.
 */
#include "app/librarian/PresetBrowserMatrixBank.h"

#include "app/librarian/PresetBrowserMatrix.h"

namespace Velmora::TorvikRodaru
{
PresetBrowserMatrixBank::PresetBrowserMatrixBank()
{
    addAndMakeVisible(mLabel);
    // The label lies over nearly the whole cell and would otherwise take the presses meant for the
    // mouse handlers below.
    mLabel.setInterceptsMouseClicks(false, false);
    mLabel.setColour(juce::Label::textColourId, juce::Colour(166, 166, 166));
    mLabel.setJustificationType(juce::Justification::centred);
    mLabel.setBorderSize(juce::BorderSize<int>(0));
}

void PresetBrowserMatrixBank::SetPlace(PresetBrowserMatrix* owner, int bank, const juce::String& letter)
{
    mOwner = owner;
    mBank = bank;
    mLabel.setText(letter, juce::dontSendNotification);
}

void PresetBrowserMatrixBank::resized()
{
    // The margins give way in a narrow bank column, so its letter still shows.
    const int margin = juce::jlimit(0, 4, (getWidth() - kLetterWidth) / 2);
    // A cell 20 wide gets a margin of (20 - 14) / 2 = 3 and a label 14 wide; from 22 up the margin
    // stays at 4, and at 14 or less it is 0.
    mLabel.setBounds(margin, 2, getWidth() - 2 * margin, getHeight() - 4);
}

void PresetBrowserMatrixBank::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(45, 45, 45));
    g.fillRect(getLocalBounds());
}

void PresetBrowserMatrixBank::mouseDown(const juce::MouseEvent&)
{
    if (mOwner != nullptr)
        mOwner->SelectBank(mBank);
}

void PresetBrowserMatrixBank::mouseDrag(const juce::MouseEvent& event)
{
    // Drag events keep arriving while the mouse moves; the flag lets one press start one drag.
    if (mDragging || mOwner == nullptr)
        return;
    juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    // Set only once a container is found, so mouseUp reports an end just for a drag whose start
    // was reported.
    mDragging = true;
    mOwner->OnDragStarted();
    const juce::Image image = mOwner->CreateBankDragImage();
    // The picture lies over the bank's row where it was grabbed.
    const juce::Point<int> offset = -event.getMouseDownPosition();
    // A press at (5, 8) gives an offset of (-5, -8), the picture's corner as seen from the mouse.
    container->startDragging(mOwner->GetDragDescription(), this, juce::ScaledImage(image), false, &offset);
}

void PresetBrowserMatrixBank::mouseUp(const juce::MouseEvent&)
{
    if (!mDragging)
        return;
    mDragging = false;
    mOwner->OnDragEnded();
}
} // namespace Velmora::TorvikRodaru
