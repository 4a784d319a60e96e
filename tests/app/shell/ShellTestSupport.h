#pragma once

#include "app/shell/Look.h"
#include "tests/support/Wait.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace nrv::test
{
// Makes a fresh Look the default look and feel for the life of a test.
class DefaultLook
{
public:
    DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(&mLook); }
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    Look& Get() { return mLook; }

private:
    Look mLook;
};

// Draws into a transparent image of the given size.
inline juce::Image Draw(int width, int height, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    draw(g);
    return image;
}
} // namespace nrv::test
