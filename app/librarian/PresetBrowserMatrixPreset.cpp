/*
 * Draws one preset cell from flags set from outside and turns the mouse events on it into
 * selection and drag calls on the grid. A press selects the preset and then tells the browser of
 * the click; a drag starts once per press and is closed by the release. The drag picture comes
 * from the same paint method, switched by a flag for the length of that one call.
 */
#include "app/librarian/PresetBrowserMatrixPreset.h"

#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserMatrix.h"

namespace Velmora::TorvikRodaru
{
namespace
{
const juce::Colour kSelected(24, 135, 240);
const juce::Colour kDropTarget(31, 112, 193);
const juce::Colour kHighlighted(104, 88, 88);
const juce::Colour kOrdinary(177, 177, 177);
const juce::Colour kUnreadable(200, 72, 48);
} // namespace

void PresetBrowserMatrixPreset::SetPlace(PresetBrowserMatrix* owner, int bank, int preset)
{
    mOwner = owner;
    mBank = bank;
    mPreset = preset;
}

void PresetBrowserMatrixPreset::paint(juce::Graphics& g)
{
    if (mDropTarget)
    {
        // A cell that is not empty is filled over this frame further down, so the frame stands by
        // itself only in an empty one.
        g.setColour(kDropTarget);
        g.drawRect(
            juce::Rectangle<float>(1.0f, 1.0f, static_cast<float>(getWidth() - 1), static_cast<float>(getHeight() - 1)),
            1.0f);
    }
    // The grid can hide the selection without clearing it: mSelected keeps its value and shows
    // again once the grid allows it.
    const bool selected = mSelected && (mOwner == nullptr || mOwner->IsShowingSelection());
    if (mEmpty && !mUnreadable)
    {
        // An empty slot shows the grid behind it; selected, it is framed, so the user sees where
        // they are in a project of empty slots.
        if (selected)
        {
            g.setColour(kSelected);
            g.drawRect(getLocalBounds().reduced(1), 2);
        }
        return;
    }
    // The order sets which state wins: a selected cell under a drag looks selected, and one both
    // unreadable and highlighted takes the unreadable colour.
    if (mPaintingDragImage || selected)
        g.setColour(kSelected);
    else if (mDropTarget)
        g.setColour(kDropTarget.withAlpha(0.6f));
    else if (mUnreadable)
        g.setColour(kUnreadable);
    else if (mHighlighted)
        g.setColour(kHighlighted);
    else
        g.setColour(kOrdinary);
    g.fillRect(getLocalBounds());
}

void PresetBrowserMatrixPreset::mouseDown(const juce::MouseEvent&)
{
    if (mOwner == nullptr)
        return;
    PresetBrowser* browser = mOwner->GetOwner();
    // Read before SelectPreset runs, so that OnPresetClicked gets the count as it stood before
    // this click's own selection.
    const unsigned int selections = browser->GetSelectionsSeen();
    mOwner->SelectPreset(mBank, mPreset);
    browser->OnPresetClicked(selections);
}

juce::Image PresetBrowserMatrixPreset::CreateDragImage()
{
    // A cell not yet laid out has no size, and an image needs at least one pixel each way. The
    // image starts cleared, so whatever paint leaves out stays transparent.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, getWidth()), juce::jmax(1, getHeight()), true);
    juce::Graphics g(image);
    // Makes paint use the selection colour even when the cell is not selected or the grid hides
    // its selection; it must be reset, or the cell itself would go on being drawn that way.
    mPaintingDragImage = true;
    paintEntireComponent(g, true);
    mPaintingDragImage = false;
    return image;
}

void PresetBrowserMatrixPreset::mouseDrag(const juce::MouseEvent&)
{
    // An empty cell has nothing to carry, and a drag already begun must not be started again by
    // the next mouse move.
    if (mEmpty || mDragging || mOwner == nullptr)
        return;
    juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    mDragging = true;
    mOwner->OnDragStarted();
    const juce::Image image = CreateDragImage();
    container->startDragging(mOwner->GetDragDescription(), this, juce::ScaledImage(image), false);
}

void PresetBrowserMatrixPreset::mouseUp(const juce::MouseEvent&)
{
    if (!mDragging)
        return;
    // Cleared before the grid is told, so IsDragging already answers false during OnDragEnded.
    mDragging = false;
    mOwner->OnDragEnded();
}
} // namespace Velmora::TorvikRodaru
