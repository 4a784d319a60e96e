/*
 * Shows one row of a browser list and turns presses on it into a selection or a drag. Update
 * stores the row's look in a few members that paint reads; SetSelected, SetHighlighted and
 * SetInsertionLine call it with the current values of what they leave alone. A press selects the
 * row through the owning list, mouseDrag starts a drag once, and mouseUp reports its end, with
 * mDragging tying the two together. The picture a drag carries comes from the same paint code,
 * switched by mPaintingDragImage.
 */
#include "app/librarian/PresetBrowserListBoxRow.h"

#include "app/core/Resources.h"
#include "app/librarian/PresetBrowser.h"
#include "app/librarian/PresetBrowserListBox.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

namespace Velmora::TorvikRodaru
{
namespace
{
const juce::Colour kTextColour(166, 166, 166);
const juce::Colour kSameTypeOutline(31, 112, 193);
} // namespace

juce::Colour PresetBrowserListBoxRow::BackgroundOf(int level)
{
    if (level == kProjectLevel)
        return juce::Colour(36, 60, 86);
    if (level == kBankLevel)
        return juce::Colour(36, 79, 124);
    return juce::Colour(31, 112, 193);
}

PresetBrowserListBoxRow::PresetBrowserListBoxRow(PresetBrowserListBox* owner, int level)
    : mOwner(owner)
    , mLevel(level)
{
    addAndMakeVisible(mLabel);
    // Otherwise the label would take the mouse events over the text, and the row's own mouseDown
    // and mouseDrag would not run there.
    mLabel.setInterceptsMouseClicks(false, false);
    mLabel.setColour(juce::Label::textColourId, kTextColour);
    if (level == kProjectLevel)
    {
        const std::string path = Resources::GetInstance()->GetResourcesFolder() + "bitmap/Quandor/ProjectIcon.png";
        // Without a resources folder the path is relative: it is not looked up in the working folder.
        const juce::String icon = nrv::text::TextFromBytes(path);
        if (juce::File::isAbsolutePath(icon))
            mIcon = nrv::platform::ReadImageFile(path);
    }
}

void PresetBrowserListBoxRow::SetText(const std::string& text)
{
    mLabel.setText(nrv::text::TextFromBytes(text), juce::dontSendNotification);
}

bool PresetBrowserListBoxRow::Update(const juce::String& text, bool selected, bool highlighted, bool sameType,
                                     int insertionLine)
{
    // Compared before anything is stored: after setText the text test would compare the new text
    // with itself. The unreadable state is not part of this, SetUnreadable repaints by itself.
    const bool changed = text != mLabel.getText() || selected != mSelected || highlighted != mHighlighted ||
                         sameType != mTargetSameType || insertionLine != mInsertionLine;
    mLabel.setText(text, juce::dontSendNotification);
    mSelected = selected;
    mHighlighted = highlighted;
    mTargetSameType = sameType;
    mInsertionLine = insertionLine;
    return changed;
}

void PresetBrowserListBoxRow::SetUnreadable(bool unreadable)
{
    if (unreadable == mUnreadable)
        return;
    mUnreadable = unreadable;
    mLabel.setColour(juce::Label::textColourId, unreadable ? UnreadableText() : kTextColour);
    repaint();
}

void PresetBrowserListBoxRow::SetSelected(bool selected)
{
    if (Update(mLabel.getText(), selected, mHighlighted, mTargetSameType, mInsertionLine))
        repaint();
}

void PresetBrowserListBoxRow::SetHighlighted(bool highlighted, bool sameType)
{
    if (Update(mLabel.getText(), mSelected, highlighted, sameType, mInsertionLine))
        repaint();
}

void PresetBrowserListBoxRow::SetInsertionLine(int line)
{
    if (Update(mLabel.getText(), mSelected, mHighlighted, mTargetSameType, line))
        repaint();
}

void PresetBrowserListBoxRow::resized()
{
    if (mLevel == kProjectLevel)
    {
        // The icon is drawn 5 pixels from the left edge, so adding 10 leaves 5 free on each side:
        // an icon 16 wide puts the label at 26. Without an icon its width is 0 and the text starts
        // at 10.
        const int left = mIcon.getWidth() + 10;
        mLabel.setBounds(left, 0, getWidth() - left, getHeight());
    }
    else
        mLabel.setBounds(getLocalBounds());
}

void PresetBrowserListBoxRow::paint(juce::Graphics& g)
{
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    g.setColour(kTextColour);
    if (mInsertionLine == 1)
    {
        g.drawHorizontalLine(1, 0.0f, width);
        g.drawHorizontalLine(2, 0.0f, width);
    }
    else if (mInsertionLine == 2)
    {
        g.drawHorizontalLine(getHeight() - 1, 0.0f, width);
        g.drawHorizontalLine(getHeight() - 2, 0.0f, width);
    }
    if (mPaintingDragImage || mSelected || mHighlighted)
    {
        const juce::Colour background = BackgroundOf(mLevel);
        g.setColour(mPaintingDragImage ? background.withAlpha(0.8f) : background);
        g.fillRect(getLocalBounds());
        if (mHighlighted && mTargetSameType)
        {
            // Half black darkens the fill and the outline goes on top undimmed. On a preset row
            // both have the same colour, so the darkening is what makes the outline visible.
            g.setColour(juce::Colours::black.withAlpha(0.5f));
            g.fillRect(getLocalBounds());
            g.setColour(kSameTypeOutline);
            g.drawRect(juce::Rectangle<float>(1.0f, 1.0f, width - 2.0f, height - 1.0f), 1.0f);
        }
    }
    if (mIcon.isValid())
        g.drawImageAt(mIcon, 5, (getHeight() - mIcon.getHeight()) / 2);
}

void PresetBrowserListBoxRow::mouseDown(const juce::MouseEvent&)
{
    const int row = mOwner->GetRowOfComponent(this);
    if (row < 0)
        return;
    PresetBrowser* browser = mOwner->GetOwner();
    // Read before selectRow, so the panel gets the count as it stood before this press. Pressing
    // the row already selected changes no selection, but a preset row still reports the click.
    const unsigned int selections = browser->GetSelectionsSeen();
    mOwner->selectRow(row, false, true);
    if (mLevel == kPresetLevel)
        browser->OnPresetClicked(selections);
}

juce::Image PresetBrowserListBoxRow::CreateDragImage()
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, getWidth()), juce::jmax(1, getHeight()), true);
    juce::Graphics g(image);
    // While this is set, paint fills the background even on a row that is not selected; left on,
    // ordinary repaints would show the drag look.
    mPaintingDragImage = true;
    paintEntireComponent(g, true);
    mPaintingDragImage = false;
    return image;
}

void PresetBrowserListBoxRow::mouseDrag(const juce::MouseEvent&)
{
    if ((mLevel != kBankLevel && mLevel != kPresetLevel) || mDragging)
        return;
    juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    if (container == nullptr)
        return;
    // Set only once a container is found, so mouseUp reports an end only for a start reported
    // here. Later mouseDrag calls of the same gesture return at the first test.
    mDragging = true;
    mOwner->OnDragStarted();
    const juce::Image image = CreateDragImage();
    container->startDragging(mOwner->GetDragDescription(), this, juce::ScaledImage(image), false);
}

void PresetBrowserListBoxRow::mouseUp(const juce::MouseEvent&)
{
    if (!mDragging)
        return;
    mDragging = false;
    mOwner->OnDragEnded();
}
} // namespace Velmora::TorvikRodaru
