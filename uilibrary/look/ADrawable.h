#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/look/IDrawable.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
// The painted look of a rectangle inside a component: background colour or gradient, border,
// rounded corners and one text. Positions and sizes are fractions of the parent; the border and
// the corner size are fractions of the drawable's width, the font height of its height, so the
// drawable follows the component when it is resized.
class ADrawable : public IDrawable
{
public:
    explicit ADrawable(std::string name);
    ~ADrawable() override;

    void SetParentSize(int width, int height) override;
    // Background, border, text.
    void Draw(juce::Graphics& g) override;
    void UpdateSkin(const std::string& skin) override;
    virtual void SetTextColour(juce::Colour colour);
    virtual void SetFont(const juce::Font& font);

    // Throws when the parent has no size yet.
    void SetRelBounds(int x, int y, int width, int height);

    // Reads every drawable attribute of `element` (or of its predefined style) into `drawable`.
    // With `boundsFixed` the drawable covers the whole parent.
    static void GetDrawableAttribute(const DeclarativeUI::XmlNode* element, ADrawable* drawable,
                                     const DeclarativeUI::SmartComponentAttributes& context, bool boundsFixed);
    // Corner flags: a C integer (1 all corners, anything else none) or one or two side letters.
    static int GetCornerFromAttribute(const std::string& text, const std::string& elementName);
    // JUCE justification flags: a C integer as it is, or one or two letters.
    static int GetJustificationFromAttribute(const std::string& text, const std::string& drawableName);

    // `bevelSwapped` swaps the bevel's light and dark colours; a colour other than transparent
    // white replaces the background colour.
    void DrawBackground(juce::Graphics& g, bool bevelSwapped, juce::Colour overrideColour);
    void DrawBorder(juce::Graphics& g);
    void DrawText(juce::Graphics& g);

    void SetGradient(bool on, bool downwards, juce::Colour colour, float size);
    void SetBorderThickness(int pixels);
    void SetCornerSize(float pixels);
    void SetJustification(int flags) { mJustification = flags; }
    void SetCornerFlags(int flags) { mCornerFlags = flags; }
    void SetResizeFont(bool resize) { mResizeFont = resize; }
    void SetTextColourStyle(const std::string& style, const std::string& skin);
    void SetTextDisplayed(bool displayed) { mTextDisplayed = displayed; }
    void SetFitted(bool fitted, int maximumLines);
    void SetMultiline(bool multiline);
    void SetTextRotation(float radians) { mTextRotation = radians; }
    void SetUppercase(int uppercase) { mUppercase = uppercase; }
    void SetTextX(int pixels);
    void SetTextWidth(int pixels);
    void SetTextY(int pixels);
    void SetTextHeight(int pixels);

    int GetTextAreaX() const;
    int GetTextAreaY() const;
    int GetTextAreaWidth() const;
    int GetTextAreaHeight() const;
    float GetBorderThickness() const;
    float GetCornerSize() const;
    juce::Font GetFont() const;

    juce::Colour GetTextColour() const { return mTextColour; }
    // The text colour, as the widgets that draw with a second colour read it.
    juce::Colour GetSecondaryColour() const { return mTextColour; }
    // The font at the drawable's current size, on a graphics context or a text component.
    template <typename Target> void ApplyFontTo(Target& target) const { target.setFont(GetFont()); }
    juce::Colour GetBackgroundColour() const { return mBackgroundColour; }
    juce::Colour GetBorderColour() const { return mBorderColour; }
    juce::Colour GetGradientColour() const { return mGradientColour; }
    const std::string& GetText() const { return mText; }
    const std::string& GetTooltipText() const { return mTooltipText; }
    void SetTooltipText(const std::string& text) { mTooltipText = text; }
    void SetText(const std::string& text) { mText = text; }
    void SetBackgroundColour(juce::Colour colour) { mBackgroundColour = colour; }
    void SetBorderColour(juce::Colour colour) { mBorderColour = colour; }
    // Shows or hides the border; one pixel thick unless a thickness was given.
    void SetBorderShown(bool shown) { mBorderOn = shown; }
    juce::Rectangle<float> GetRelBounds() const { return {mRelX, mRelY, mRelWidth, mRelHeight}; }
    int GetCornerFlags() const { return mCornerFlags; }
    int GetJustification() const { return mJustification; }
    bool IsBorderOn() const { return mBorderOn; }
    bool IsGradientOn() const { return mGradientOn; }
    bool IsGradientDownwards() const { return mGradientDownwards; }
    float GetGradientSize() const { return mGradientSize; }
    bool IsTextDisplayed() const { return mTextDisplayed; }
    bool IsMultiline() const { return mMultiline; }
    bool IsFitted() const { return mFitted; }
    int GetMaximumLines() const { return mMaximumLines; }
    bool IsResizeFont() const { return mResizeFont; }
    float GetFontRatio() const { return mFontRatio; }
    float GetBorderRatio() const { return mBorderRatio; }
    float GetCornerRatio() const { return mCornerRatio; }
    float GetTextRotation() const { return mTextRotation; }
    int GetUppercase() const { return mUppercase; }
    const std::string& GetTextColourStyle() const { return mTextColourStyle; }

protected:
    // The drawable in the parent's pixels.
    juce::Rectangle<float> PixelBounds() const;

    juce::Font mFont{15.0f, juce::Font::plain};
    float mBorderRatio = 0.0f;
    float mCornerRatio = 0.0f;
    float mRelX = 0.0f;
    float mRelY = 0.0f;
    float mRelWidth = 1.0f;
    float mRelHeight = 1.0f;
    int mCornerFlags = 0;
    juce::Colour mBackgroundColour = juce::Colours::transparentWhite;
    bool mGradientOn = false;
    bool mGradientDownwards = false;
    juce::Colour mGradientColour = juce::Colours::transparentWhite;
    float mGradientSize = 0.0f;
    juce::Colour mBorderColour = juce::Colours::transparentWhite;
    bool mBorderOn = false;
    bool mTextDisplayed = true;
    std::string mTooltipText;
    float mFontRatio = -1.0f;
    bool mResizeFont = true;
    int mJustification = juce::Justification::centred;
    std::string mText;
    float mTextRotation = 0.0f;
    float mTextX = 0.0f;
    float mTextY = 0.0f;
    float mTextWidth = 0.0f;
    float mTextHeight = 0.0f;
    bool mMultiline = false;
    bool mFitted = false;
    int mMaximumLines = 1000;
    juce::Colour mTextColour;
    std::string mTextColourStyle;
    int mUppercase = 0;

private:
    // Pixels as a fraction of the drawable's width; the ratio as it was when that is 0.
    float PerDrawableWidth(float pixels, float current) const;
    void DrawBevel(juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour light,
                   juce::Colour dark, bool swapped) const;
};
} // namespace Velmora::JuceVelmoraLib
