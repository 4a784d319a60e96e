/*
 * Compares the numbered pictures with a table whose index is the picture number, then asks for one
 * picture twice and for numbers just outside and far beyond 0 to 10.
 */
#include "app/shell/EmbeddedImages.h"

#include <gtest/gtest.h>

TEST(EmbeddedImages, SizesAndFrameCounts)
{
    const struct
    {
        int width, height, frames;
    } expected[] = {
        {128, 128, 1}, {62, 27, 1}, {640, 400, 1}, {11, 18, 1}, {11, 18, 1}, {16, 16, 1},
        {11, 15, 1},   {11, 15, 1}, {11, 15, 1},   {11, 15, 1}, {64, 8192, 128},
    };
    for (int number = 0; number < 11; ++number)
    {
        const juce::Image image = nrv::GetEmbeddedImage(number);
        // An invalid picture ends the test here, since its size and frame checks would add
        // nothing.
        ASSERT_TRUE(image.isValid()) << number;
        EXPECT_EQ(image.getWidth(), expected[number].width) << number;
        EXPECT_EQ(image.getHeight(), expected[number].height) << number;
        EXPECT_EQ(nrv::EmbeddedImageFrameCount(number), expected[number].frames) << number;
    }
    // The strip holds square frames.
    EXPECT_EQ(nrv::GetEmbeddedImage(10).getHeight() / nrv::EmbeddedImageFrameCount(10),
              nrv::GetEmbeddedImage(10).getWidth());
}

TEST(EmbeddedImages, DecodedOnceAndNothingOutsideTheRange)
{
    // The cache hands out the same decoded picture each time.
    EXPECT_EQ(nrv::GetEmbeddedImage(3).getPixelData(), nrv::GetEmbeddedImage(3).getPixelData());
    // -1 and 11 sit right beside the valid range. The frame count stays 1 even without a picture,
    // so dividing by it is still defined.
    for (const int number : {-1, 11, 1000})
    {
        EXPECT_FALSE(nrv::GetEmbeddedImage(number).isValid()) << number;
        EXPECT_EQ(nrv::EmbeddedImageFrameCount(number), 1) << number;
    }
}
