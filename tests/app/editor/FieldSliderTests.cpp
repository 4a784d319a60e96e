// The field slider: note names both ways, the film-strip frame, the value box.
#include "app/editor/FieldSlider.h"
#include "app/editor/ImageSlider.h"
#include "app/shell/FieldSliderLabel.h"
#include "app/shell/Look.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace nrv;
using namespace nrv::test;

TEST(ImageSlider, NoteTextsReadAsNotes)
{
    // C3 is 60 and octaves start at C-2, so G8 is (8 + 2) * 12 + 7 = 127. A missing octave reads
    // as 3. A small number counts from 60, "12" giving 72, while "30" stays 30. An octave too
    // large to read falls back to 0, and C0 is 24.
    const std::pair<const char*, double> cases[] = {
        {"C3", 60},  {"c3", 60}, {"F#3", 66}, {"Db3", 61}, {"DB3", 61},  {"C", 60},
        {"F#", 66},  {"12", 72}, {"30", 30},  {"-1", 59},  {"", 0},      {"C-2", 0},
        {"G8", 127}, {"B3", 71}, {"Bb3", 70}, {"xyz", 60}, {" a4 ", 81}, {"C99999999999", 24},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ImageSlider::ValueFromNoteText(text), value) << text;
}

TEST(ImageSlider, ValuesShowAsNoteNames)
{
    // Fractions are cut off, not rounded: 11.9 shows as note 11, B-2, where rounding would give
    // C-1. Below zero, -12 still has a name, while -1 appears as a plain number.
    const std::pair<double, const char*> cases[] = {
        {61, "Db3"}, {66, "F#3"}, {127, "G8"}, {60, "C3"}, {0, "C-2"}, {11.9, "B-2"}, {-12, "C-3"}, {-1, "-1"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ImageSlider::NoteTextFromValue(value), text) << value;

    // Only in note mode; otherwise the framework's numbers.
    const juce::Image strip(juce::Image::ARGB, 10, 10, true);
    ImageSlider notes(strip, 1, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 0, true);
    ImageSlider numbers(strip, 1, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 0, false);
    // The step of 1 makes the framework print whole numbers; without an interval it would add
    // decimals and "61" would not match.
    numbers.setRange(0, 127, 1);
    EXPECT_EQ(notes.getTextFromValue(61), "Db3");
    EXPECT_EQ(notes.getValueFromText("Db3"), 61);
    EXPECT_EQ(numbers.getTextFromValue(61), "61");
    EXPECT_EQ(numbers.getValueFromText("12"), 12);
}

TEST(ImageSlider, FrameIndexStaysOnTheStrip)
{
    struct Case
    {
        double value, minimum, maximum;
        int frames;
        int frame;
    };
    // Values outside the range stop at the first or last frame, and an empty range such as 5..5
    // gives frame 0 instead of dividing by zero. Within the range the position is scaled to the
    // last index: 64 of 127 over 128 frames is frame 64.
    const Case cases[] = {
        {0, 0, 127, 128, 0},  {127, 0, 127, 128, 127},  {64, 0, 127, 128, 64},
        {5, 0, 10, 1, 0},     {5, 5, 5, 128, 0},        {200, 0, 127, 128, 127},
        {-3, 0, 127, 128, 0}, {1.3, 0, 1638.3, 128, 0}, {1638.3, 0, 1638.3, 128, 127},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageSlider::FrameIndex(c.value, c.minimum, c.maximum, c.frames), c.frame)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(ImageSlider, FrameKeepsItsProportionsInTheFreeArea)
{
    // The embedded knob strip: 128 square frames.
    ImageSlider knob(10, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow, 8, false);
    EXPECT_EQ(knob.GetFrameCount(), 128);
    knob.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 44, 28);
    // From 96 x 100, the text box takes 28 of the height and the margin 8 on each side, leaving 80
    // x 56. The square then starts at 8 + (80 - 56) / 2 = 20.
    knob.setSize(96, 100);
    // 80 x 56 free: a 56-pixel square centred across.
    EXPECT_EQ(knob.GetFrameArea(), juce::Rectangle<int>(20, 8, 56, 56));

    ImageSlider side(10, juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxRight, 8, false);
    side.setTextBoxStyle(juce::Slider::TextBoxRight, false, 44, 28);
    side.setSize(100, 28);
    // With the box at the right, 100 - 44 leaves 56 pixels across. The square takes the full
    // height of 28 and starts at (56 - 28) / 2 = 14.
    EXPECT_EQ(side.GetFrameArea(), juce::Rectangle<int>(14, 0, 28, 28));

    // The embedded strip, read when first needed, is drawn into that square.
    const juce::Image knobDrawn = knob.createComponentSnapshot(knob.getLocalBounds());
    // A quarter of the square's pixels has to be visible, which shows that the strip was drawn
    // without tying the test to its artwork.
    int opaque = 0;
    for (int y = 8; y < 64; ++y)
        for (int x = 20; x < 76; ++x)
            opaque += knobDrawn.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT(opaque, 56 * 56 / 4);

    // A strip frame of 10 x 40 in a wide area is centred across; drawn, the right frame shows.
    juce::Image strip(juce::Image::ARGB, 10, 80, true);
    // Frames lie one below the other, so red fills the second one only. Value 1 in 0..1 selects
    // it, and a red pixel at the centre proves that frame 1 was drawn and not frame 0.
    strip.clear({0, 40, 10, 40}, juce::Colours::red);
    ImageSlider tall(strip, 2, juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox, 0, false);
    tall.setRange(0, 1, 1);
    tall.setSize(40, 40);
    EXPECT_EQ(tall.GetFrameArea(), juce::Rectangle<int>(15, 0, 10, 40));
    tall.setValue(1, juce::dontSendNotification);
    const juce::Image drawn = tall.createComponentSnapshot(tall.getLocalBounds());
    EXPECT_EQ(drawn.getPixelAt(20, 20).getRed(), 255);
    EXPECT_EQ(drawn.getPixelAt(5, 20).getAlpha(), 0);
}

TEST(FieldSlider, BindsItsFieldAndSizesItsValueBox)
{
    EditorModel model;
    const juce::Image strip(juce::Image::ARGB, 10, 10, true);
    // The constructor taking a strip is the one for pictures and gives a smaller value box, 34 x
    // 24, than the row constructor below with 44 x 28.
    FieldSlider picture(nullptr, model.GetField(20), strip, 1, true);
    EXPECT_EQ(picture.GetItem(), nullptr);
    EXPECT_EQ(picture.GetField(), model.GetField(20));
    EXPECT_TRUE(picture.IsNoteMode());
    EXPECT_EQ(picture.getTextBoxWidth(), 34);
    EXPECT_EQ(picture.getTextBoxHeight(), 24);
    EXPECT_TRUE(picture.isTextBoxEditable());
    EXPECT_EQ(picture.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    FieldSlider row(model.GetItem(12), model.GetField(1), juce::Slider::TextBoxRight, 10);
    EXPECT_EQ(row.GetItem(), model.GetItem(12));
    EXPECT_FALSE(row.IsNoteMode());
    EXPECT_EQ(row.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ(row.getTextBoxWidth(), 44);
    EXPECT_EQ(row.getTextBoxHeight(), 28);
    EXPECT_TRUE(row.isTextBoxEditable());
}

TEST(FieldSlider, ValueBoxIgnoresTheWheelAndEditsInTheRoundedEditor)
{
    Look look;
    // Installed before the slider exists, because a slider asks the current look for its text box.
    // The inner block destroys the slider before the default is put back and `look` goes out of
    // scope.
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    {
        EditorModel model;
        FieldSlider slider(model.GetItem(12), model.GetField(1), juce::Slider::TextBoxBelow, 10);
        slider.setRange(0, 127, 1);
        slider.setValue(64, juce::dontSendNotification);
        slider.setSize(96, 100);
        auto* box = dynamic_cast<FieldSliderLabel*>(slider.getChildComponent(0));
        ASSERT_NE(box, nullptr);

        juce::MouseWheelDetails wheel{};
        wheel.deltaY = 1.0f;
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent event(source, {10.0f, 10.0f}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, box, box,
                                     juce::Time::getCurrentTime(), {10.0f, 10.0f}, juce::Time::getCurrentTime(), 1,
                                     false);
        // An ordinary component hands the wheel on to its parent, here the slider, which would
        // move from 64. The unchanged value shows that the box keeps the event to itself.
        box->mouseWheelMove(event, wheel);
        EXPECT_EQ(slider.getValue(), 64.0);

        box->showEditor();
        EXPECT_NE(dynamic_cast<FieldSliderTextEditor*>(box->getCurrentTextEditor()), nullptr);
        box->hideEditor(true);
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
