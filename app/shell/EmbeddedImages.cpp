/*
 * Hands out the pictures compiled into the program by number, checking the number before it
 * indexes the tables.
 */
#include "app/shell/EmbeddedImages.h"

#include "app/shell/EmbeddedImageData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
juce::Image GetEmbeddedImage(int imageNumber)
{
    if (imageNumber < 0 || imageNumber >= embedded::kImageCount)
        return {};
    // Callers share the cached pixels, so drawing into the result would change them all.
    return juce::ImageCache::getFromMemory(embedded::kImageData[imageNumber],
                                           static_cast<int>(embedded::kImageSize[imageNumber]));
}

int EmbeddedImageFrameCount(int imageNumber)
{
    return imageNumber == 10 ? 128 : 1;
}
} // namespace nrv
