#pragma once

#include <juce_graphics/juce_graphics.h>

namespace nrv
{
// One of the eleven pictures compiled into the program (0 to 10), decoded once and shared through
// JUCE's image cache; a null image for any other number.
juce::Image GetEmbeddedImage(int imageNumber);

// 128 for image 10, a vertical strip of 128 square knob frames; 1 for every other number.
int EmbeddedImageFrameCount(int imageNumber);
} // namespace nrv
