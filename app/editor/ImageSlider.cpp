/*
 * Draws a slider as one frame picked from a strip of stacked images, and optionally shows its
 * value as a note name. Painting fits a frame into the space left by the text box, then maps the
 * value to a frame number. The strip is either handed in or fetched by number on first use, so
 * drawing code must go through Strip(). In note mode the two text conversions mirror each other:
 * 60 is shown as C3, and C3 reads back as 60.
 */
#include "app/editor/ImageSlider.h"

#include "app/core/TextNumbers.h"
#include "app/shell/EmbeddedImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace nrv
{
namespace
{
const char* const kNoteNames[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};

// The leading decimal number of the text, 0 when it has none or it does not fit in 32 bits.
std::int64_t LeadingNumber(const juce::String& text)
{
    return ParseLeadingInt32(text.toStdString()).value_or(0);
}
} // namespace

ImageSlider::ImageSlider(const juce::Image& strip, int frameCount, SliderStyle style,
                         TextEntryBoxPosition textBoxPosition, int margin, bool noteMode)
    : juce::Slider(style, textBoxPosition)
    , mStrip(strip)
    , mFrameCount(std::max(1, frameCount))
    , mMargin(margin)
    , mNoteMode(noteMode)
{
}

ImageSlider::ImageSlider(int imageNumber, SliderStyle style, TextEntryBoxPosition textBoxPosition, int margin,
                         bool noteMode)
    : ImageSlider(juce::Image(), EmbeddedImageFrameCount(imageNumber), style, textBoxPosition, margin, noteMode)
{
    // Only the number is kept here; the frame count is already known, so the image itself can wait
    // until it is needed.
    mImageNumber = imageNumber;
}

const juce::Image& ImageSlider::Strip() const
{
    // A number of zero or more means the fetch is still due. Setting it to -1 afterwards makes
    // later calls return the stored image.
    if (mImageNumber >= 0)
    {
        mStrip = GetEmbeddedImage(mImageNumber);
        mImageNumber = -1;
    }
    return mStrip;
}

int ImageSlider::FrameIndex(double value, double minimum, double maximum, int frameCount)
{
    if (frameCount <= 1 || !(maximum > minimum) || !std::isfinite(value))
        return 0;
    // The fraction is dropped, so the last frame appears only at the maximum: value 4 in 0 to 10
    // with 5 frames gives 1.6, frame 1. Clamping comes before the cast to keep out-of-range values
    // on the strip.
    const double position = (value - minimum) * (frameCount - 1) / (maximum - minimum);
    return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(frameCount - 1)));
}

juce::Rectangle<int> ImageSlider::GetFrameArea() const
{
    const TextEntryBoxPosition position = getTextBoxPosition();
    const bool aboveOrBelow = position == TextBoxAbove || position == TextBoxBelow;
    const bool beside = position == TextBoxLeft || position == TextBoxRight;
    const int margin = aboveOrBelow ? mMargin : 0;

    int x = margin + (position == TextBoxLeft ? getTextBoxWidth() : 0);
    int y = margin + (position == TextBoxAbove ? getTextBoxHeight() : 0);
    int width = getWidth() - 2 * margin - (beside ? getTextBoxWidth() : 0);
    int height = getHeight() - 2 * margin - (aboveOrBelow ? getTextBoxHeight() : 0);
    const juce::Image& strip = Strip();
    const int stripWidth = strip.getWidth();
    // The constructor keeps the frame count at 1 or more, so this division cannot be by zero.
    const int frameHeight = strip.getHeight() / mFrameCount;
    if (width <= 0 || height <= 0 || stripWidth <= 0 || frameHeight <= 0)
        return {};

    // Keep the frame's proportions, centred in the free direction.
    if (static_cast<std::int64_t>(width) * frameHeight > static_cast<std::int64_t>(height) * stripWidth)
    {
        // The height limits here: a 40 x 40 frame in a 100 x 50 space is drawn 50 wide and moved
        // right by 25.
        const int drawnWidth = static_cast<int>(static_cast<std::int64_t>(height) * stripWidth / frameHeight);
        x += (width - drawnWidth) / 2;
        width = drawnWidth;
    }
    else
    {
        const int drawnHeight = static_cast<int>(static_cast<std::int64_t>(width) * frameHeight / stripWidth);
        y += (height - drawnHeight) / 2;
        height = drawnHeight;
    }
    return {x, y, width, height};
}

void ImageSlider::paint(juce::Graphics& g)
{
    const juce::Rectangle<int> area = GetFrameArea();
    if (area.isEmpty())
        return;
    const juce::Image& strip = Strip();
    const int frameHeight = strip.getHeight() / mFrameCount;
    const int frame = FrameIndex(getValue(), getMinimum(), getMaximum(), mFrameCount);
    g.setOpacity(1.0f);
    g.drawImage(strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, frame * frameHeight,
                strip.getWidth(), frameHeight);
}

juce::String ImageSlider::getTextFromValue(double value)
{
    return mNoteMode ? NoteTextFromValue(value) : juce::Slider::getTextFromValue(value);
}

double ImageSlider::getValueFromText(const juce::String& text)
{
    return mNoteMode ? ValueFromNoteText(text) : juce::Slider::getValueFromText(text);
}

juce::String ImageSlider::NoteTextFromValue(double value)
{
    const double truncated = std::isfinite(value) ? std::trunc(value) : 0.0;
    const auto note = static_cast<std::int64_t>(std::clamp(truncated, -2147483648.0, 2147483647.0));
    const auto semitone = static_cast<int>(note % 12);
    // A negative remainder cannot index the name table, so -1 is shown as a plain number.
    if (semitone < 0)
        return juce::String(note);
    return juce::String(kNoteNames[semitone]) + juce::String(note / 12 - 2);
}

double ImageSlider::ValueFromNoteText(const juce::String& typed)
{
    const juce::String text = typed.trim().toUpperCase();
    if (text.isEmpty())
        return 0.0;
    const juce::juce_wchar letter = text[0];
    if (letter < 'A' || letter > 'G')
    {
        const std::int64_t number = LeadingNumber(text);
        // Bare numbers up to 24 count from middle C, so 5 becomes 65, while 25 stays 25.
        return static_cast<double>(number <= 24 ? number + 60 : number);
    }

    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    int semitone = kSemitones[letter - 'A'];
    int rest = 1;
    // Upper-casing has turned a flat sign into B, so Bb2 arrives as BB2: 11 - 1 = 10, and the
    // octave starts at index 2.
    if (text[1] == '#' || text[1] == 'B')
    {
        semitone += text[1] == '#' ? 1 : -1;
        rest = 2;
    }
    if (text.length() <= rest)
        return semitone + 60.0;
    const std::int64_t octave = LeadingNumber(text.substring(rest));
    // Undoes the octave offset of the shown text: for Bb2, 10 + (2 + 2) * 12 = 58.
    return static_cast<double>(semitone + (octave + 2) * 12);
}
} // namespace nrv
