#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace nrv::test
{
// The message an alert window shows, as it keeps it (its accessible description is its title, ". "
// and its message).
inline juce::String AlertMessage(const juce::AlertWindow& window)
{
    return window.getDescription().fromFirstOccurrenceOf(window.getName() + ". ", false, false);
}

// The window shows all of its message: no word wider than its text's width (the window's less its
// margins and its icon's column), and the window within the screen. A word wider than the box
// shows neither its start nor its end, nor what follows it on its line.
inline ::testing::AssertionResult HoldsItsWords(const juce::AlertWindow& window)
{
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    if (window.getWidth() > screen.getWidth() || window.getHeight() > screen.getHeight())
        return ::testing::AssertionFailure() << "the box is " << window.getWidth() << " x " << window.getHeight()
                                             << ", the screen " << screen.getWidth() << " x " << screen.getHeight();
    const juce::Font font = window.getLookAndFeel().getAlertWindowMessageFont();
    // The text's margins, and the icon's column beside it.
    const int textWidth = window.getWidth() - 20 - (window.getAlertType() != juce::MessageBoxIconType::NoIcon ? 80 : 0);
    for (const juce::String& word : juce::StringArray::fromTokens(AlertMessage(window), " \n\r\t", ""))
        if (font.getStringWidthFloat(word) > static_cast<float>(textWidth))
            return ::testing::AssertionFailure()
                   << "the word \"" << word.substring(0, 40) << "\" of " << word.length() << " characters is "
                   << font.getStringWidthFloat(word) << " wide where the box's text is " << textWidth << " wide";
    return ::testing::AssertionSuccess();
}
} // namespace nrv::test
