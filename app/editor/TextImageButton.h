#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// An image button with its caption to the right of the picture. The picture is scaled into the
// room the caption leaves; an optional rounded outline frames the whole button.
class TextImageButton : public juce::ImageButton
{
public:
    // The caption is the button's name.
    TextImageButton(const juce::String& name, const juce::String& tooltip);
    ~TextImageButton() override = default;

    // Same arguments as juce::ImageButton::setImages. JUCE keeps the opacities and overlay
    // colours to itself, so this button records them for its own painting; set the pictures
    // through this call (on a TextImageButton, not through a juce::ImageButton reference).
    void setImages(bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges,
                   bool preserveImageProportions, const juce::Image& normalImage, float imageOpacityWhenNormal,
                   juce::Colour overlayColourWhenNormal, const juce::Image& overImage, float imageOpacityWhenOver,
                   juce::Colour overlayColourWhenOver, const juce::Image& downImage, float imageOpacityWhenDown,
                   juce::Colour overlayColourWhenDown, float hitTestAlphaThreshold = 0.0f);

    // Transparent white (the initial value) draws no outline.
    static juce::Colour NoOutline() { return juce::Colour(0x00FFFFFFu); }
    void SetOutlineColour(juce::Colour colour);
    juce::Colour GetOutlineColour() const { return mOutlineColour; }

    // Where the picture went at the last painting; empty when none was drawn.
    juce::Rectangle<int> GetImageBounds() const { return mImageBounds; }
    // Where the caption went at the last painting.
    juce::Rectangle<int> GetCaptionBounds() const { return mCaptionBounds; }

    juce::Font GetCaptionFont() const;

    bool hitTest(int x, int y) override;
    void colourChanged() override;

protected:
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool mScaleToFit = true;
    bool mPreserveProportions = true;
    float mNormalOpacity = 1.0f;
    float mOverOpacity = 1.0f;
    float mDownOpacity = 1.0f;
    juce::Colour mNormalOverlay;
    juce::Colour mOverOverlay;
    juce::Colour mDownOverlay;
    juce::Colour mOutlineColour = NoOutline();
    juce::Rectangle<int> mImageBounds;
    juce::Rectangle<int> mCaptionBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TextImageButton)
};
} // namespace nrv
