#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
// A slider drawn from a vertical strip of pictures, one frame per position. In note mode its
// value is shown and typed as a note name ("C3" for 60).
class ImageSlider : public juce::Slider
{
public:
    ImageSlider(const juce::Image& strip, int frameCount, SliderStyle style, TextEntryBoxPosition textBoxPosition,
                int margin, bool noteMode);
    // One of the program's embedded pictures with its frame count, decoded when first needed: a
    // page's knobs may never be shown, and a knob strip takes megabytes once decoded.
    ImageSlider(int imageNumber, SliderStyle style, TextEntryBoxPosition textBoxPosition, int margin, bool noteMode);

    void paint(juce::Graphics& g) override;
    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;

    bool IsNoteMode() const { return mNoteMode; }
    int GetFrameCount() const { return mFrameCount; }

    // The frame that shows `value`: 0 for an empty range, always within the strip.
    static int FrameIndex(double value, double minimum, double maximum, int frameCount);
    // The rectangle the frame is drawn into, for the slider's current size and text box.
    juce::Rectangle<int> GetFrameArea() const;

    // Note names: the name of n mod 12 followed by the octave n / 12 - 2; a negative note
    // between two octaves keeps its number.
    static juce::String NoteTextFromValue(double value);
    // "C3", "c3", "Db3", "F#", or a number (24 and below taken as an offset from 60).
    static double ValueFromNoteText(const juce::String& text);

private:
    const juce::Image& Strip() const;

    mutable juce::Image mStrip;
    mutable int mImageNumber = -1;
    int mFrameCount;
    int mMargin;
    bool mNoteMode;
};
} // namespace nrv
