/*
 * Paints a button that shows a picture with its caption to the right. setImages keeps a copy of
 * the scaling, opacity and overlay settings and hands the full argument list to juce::ImageButton,
 * which holds the pictures themselves. paintButton combines the two: it draws background, picture,
 * caption and outline in that order, with the caption placed from where the picture ended. It also
 * records both rectangles, so GetImageBounds and GetCaptionBounds describe the last painting and
 * are empty before the first.
 */
#include "app/editor/TextImageButton.h"

namespace nrv
{
TextImageButton::TextImageButton(const juce::String& name, const juce::String& tooltip)
    : juce::ImageButton(name)
{
    setButtonText(name);
    setTooltip(tooltip);
}

void TextImageButton::setImages(bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                                bool preserveImageProportions, const juce::Image& normalImage,
                                float imageOpacityWhenNormal, juce::Colour overlayColourWhenNormal,
                                const juce::Image& overImage, float imageOpacityWhenOver,
                                juce::Colour overlayColourWhenOver, const juce::Image& downImage,
                                float imageOpacityWhenDown, juce::Colour overlayColourWhenDown,
                                float hitTestAlphaThreshold)
{
    mScaleToFit = rescaleImagesWhenButtonSizeChanges;
    mPreserveProportions = preserveImageProportions;
    mNormalOpacity = imageOpacityWhenNormal;
    mOverOpacity = imageOpacityWhenOver;
    mDownOpacity = imageOpacityWhenDown;
    mNormalOverlay = overlayColourWhenNormal;
    mOverOverlay = overlayColourWhenOver;
    mDownOverlay = overlayColourWhenDown;
    // The threshold is passed on for the base class, but it has no influence on clicks here
    // because hitTest accepts the whole button.
    juce::ImageButton::setImages(resizeButtonNowToFitThisImage, rescaleImagesWhenButtonSizeChanges,
                                 preserveImageProportions, normalImage, imageOpacityWhenNormal, overlayColourWhenNormal,
                                 overImage, imageOpacityWhenOver, overlayColourWhenOver, downImage,
                                 imageOpacityWhenDown, overlayColourWhenDown, hitTestAlphaThreshold);
}

void TextImageButton::SetOutlineColour(juce::Colour colour)
{
    mOutlineColour = colour;
    repaint();
}

juce::Font TextImageButton::GetCaptionFont() const
{
    // Six tenths of the height up to a limit of 15: a height of 20 gives 12, and from 25 upwards
    // the size stays 15.
    return juce::Font(juce::jmin(static_cast<float>(getHeight()) * 0.6f, 15.0f));
}

bool TextImageButton::hitTest(int, int)
{
    // The whole button is clickable, transparent parts of the picture included.
    return true;
}

void TextImageButton::colourChanged()
{
    // paintButton looks its colours up afresh, so a repaint is enough to show a change.
    repaint();
}

void TextImageButton::paintButton(juce::Graphics& g, bool over, bool down)
{
    auto& lf = getLookAndFeel();
    const bool on = getToggleState();
    lf.drawButtonBackground(
        g, *this, findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId), over, down);

    if (!isEnabled())
    {
        over = false;
        down = false;
    }

    // A toggled button shows the down picture even when disabled, because only over and down were
    // cleared above.
    juce::Image image = (down || on) ? getDownImage() : (over ? getOverImage() : getNormalImage());

    const int width = getWidth();
    const int height = getHeight();
    const int edge = juce::jmin(4, juce::roundToInt(static_cast<float>(height) * 0.3f));
    const juce::Font font = GetCaptionFont();
    const int textWidth = font.getStringWidth(getButtonText());

    // Reset first, so that a painting without a picture leaves empty bounds and the caption starts
    // at the default 6.
    mImageBounds = {};
    int captionX = 6;
    if (image.isValid())
    {
        const int iw = image.getWidth();
        const int ih = image.getHeight();
        int w = iw;
        int h = ih;
        if (mScaleToFit)
        {
            w = width - textWidth - 9;
            h = height - 2 * edge;
            if (mPreserveProportions && w > 0 && h > 0)
            {
                // Compares height-to-width ratios to find the limiting side. A 32 x 16 picture in
                // a 51 x 12 space has 0.5 against 0.24, so the height limits and the width becomes
                // 12 * 32 / 16 = 24.
                if (static_cast<double>(ih) / iw <= static_cast<double>(h) / w)
                    h = juce::roundToInt(static_cast<double>(w) * ih / iw);
                else
                    w = juce::roundToInt(static_cast<double>(h) * iw / ih);
            }
        }
        // Centres picture and caption as one group. With width 100, text 40 and picture 24, x is
        // 18 and the caption starts at 18 + 24 + 3 = 45.
        const int x = (width - w - textWidth) / 2;
        const int y = (height - h) / 2;
        // A button too small for any picture gets only its caption.
        if (w > 0 && h > 0)
        {
            mImageBounds = {x, y, w, h};
            // Pressing a toggled button makes both flags true, so it takes the over or normal
            // settings while the picture stays the down one.
            const bool showDown = down != on;
            const juce::Colour overlay = showDown ? mDownOverlay : (over ? mOverOverlay : mNormalOverlay);
            const float opacity = showDown ? mDownOpacity : (over ? mOverOpacity : mNormalOpacity);
            lf.drawImageButton(g, &image, x, y, w, h, overlay, opacity, *this);
            captionX = x + w + 3;
        }
    }

    const juce::Colour textColour =
        findColour((on != down) ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f);
    mCaptionBounds = {captionX, edge, juce::jmax(0, width - captionX), juce::jmax(0, height - 2 * edge)};
    g.setColour(textColour);
    g.setFont(font);
    g.drawFittedText(getButtonText(), mCaptionBounds, juce::Justification::left, 2, 0.0f);

    if (mOutlineColour.getARGB() != NoOutline().getARGB())
    {
        g.setColour(mOutlineColour);
        // The inset of 2 leaves room for the outer half of the 1.5 wide stroke, which would
        // otherwise be cut off at the button's edge.
        g.drawRoundedRectangle(2.0f, 2.0f, static_cast<float>(width - 4), static_cast<float>(height - 4), 4.0f, 1.5f);
    }
}
} // namespace nrv
