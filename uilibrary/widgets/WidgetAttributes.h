#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Velmora::JuceVelmoraLib
{
// The toggle record of the buttons: image names, toggle behaviour and state colours. Transparent
// white stands for a colour that is not set.
struct SToggleAttributes
{
    std::string mImageOn;
    std::string mImageHoverOn;
    std::string mImageOff;
    std::string mImageHoverOff;
    bool mToggleMode = true;
    bool mTriggerOnMouseDown = false;
    juce::Colour mTextColourActive = juce::Colours::transparentWhite;
    juce::Colour mTextColourHover = juce::Colours::transparentWhite;
    juce::Colour mBackgroundColourActive = juce::Colours::transparentWhite;
    std::string mActiveText;
};

// The icon record of the icon buttons. Margins of -1 are automatic; margins read from attributes
// are pixels until the button's first layout turns them into fractions of its width.
struct SIconAttributes
{
    bool mHasIcon = false;
    std::string mIconText;
    std::string mIconFontName = "fontawesome-webfont.ttf";
    juce::Font mIconFont;
    float mFontSize = 0.0f;
    bool mSpare = false;
    int mIconX = 0;
    int mIconY = 0;
    int mIconWidth = 0;
    int mIconHeight = 0;
    float mMarginBefore = -1.0f;
    float mMarginAfter = -1.0f;
    bool mVerticalIcon = false;
    bool mTextBeforeIcon = false;
    bool mMarginsAreFractions = true;
};
} // namespace Velmora::JuceVelmoraLib
