// Painting 200 icon buttons (an image, an icon glyph and a text) built by the basic builder into an
// image, beside 200 plain juce::Components whose paint() makes the same Graphics calls with the
// same image, fonts and texts. Needs a display. Prints both in milliseconds and the ratio.
// Then a 64-frame knob, a vertical fader with cursor and bar and a draggable value text, each
// painted 1,000 times, beside a plain component drawing the same frame, rectangles and text.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/look/AFont.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Slider.h"
#include "uilibrary/widgets/SoftKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Ten columns of 80 pixels and twenty rows of 24 fill the 800 by 480 view exactly, so a change to
// the count or to either size needs the sizes in Description() and main() changed with it.
constexpr int kButtons = 200;
// Not scaled for a quick run: there the icon button part saves time only through its smaller
// number of rounds.
constexpr int kPaints = 20;
constexpr int kWidth = 80;
constexpr int kHeight = 24;

// The same code point as the icon-text in Description(); the two must change together, or the two
// sides draw different glyphs.
const juce::String kGlyph = juce::String::charToString(static_cast<juce::juce_wchar>(0xE905));

// What an icon button draws, made of the same calls.
class PlainIconButton : public juce::Component
{
public:
    // The icon width comes from a button that was really built, so both sides split icon and text
    // at the same column.
    PlainIconButton(juce::Image image, juce::Font textFont, juce::Font iconFont, int iconWidth)
        : mImage(std::move(image))
        , mTextFont(std::move(textFont))
        , mIconFont(std::move(iconFont))
        , mIconWidth(iconWidth)
    {
    }

    void paint(juce::Graphics& g) override
    {
        // The picture is made kWidth by kHeight, the size of the button, so this draws it without
        // scaling.
        g.drawImage(mImage, getLocalBounds().toFloat());
        {
            // Restored at the end of the inner block, so the glyph starts from the state paint()
            // was given and not from the colour and font of the text.
            juce::Graphics::ScopedSaveState state(g);
            g.setColour(juce::Colours::white);
            g.setFont(mTextFont);
            // The text gets what the icon leaves after a gap of 8: with an icon width of 16 it
            // runs from x 24 to 80 and is 56 wide.
            g.drawText("Play", mIconWidth + 8, 0, getWidth() - mIconWidth - 8, getHeight(),
                       juce::Justification::centred, false);
        }
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(juce::Colours::white);
        g.setFont(mIconFont);
        g.drawText(kGlyph, 0, 0, mIconWidth, getHeight(), juce::Justification::centredRight, false);
    }

private:
    juce::Image mImage;
    juce::Font mTextFont;
    juce::Font mIconFont;
    int mIconWidth;
};

// Places the buttons row by row, ten to a row. Button 37 has column 7 and row 3, so it is titled
// B37 and stands at x 560, y 72. main() looks up B0 by this title and repeats the same arithmetic
// for the plain buttons.
std::string Description()
{
    std::string text = "<rootnode><components x=\"0\" y=\"0\" w=\"800\" h=\"480\">";
    for (int i = 0; i < kButtons; ++i)
        text += "<icon-button title=\"B" + std::to_string(i) + "\" x=\"" + std::to_string(i % 10 * kWidth) + "\" y=\"" +
                std::to_string(i / 10 * kHeight) + "\" w=\"" + std::to_string(kWidth) + "\" h=\"" +
                std::to_string(kHeight) +
                "\" img-off=\"pics/key.png\" bg-color=\"0\" text=\"Play\" text-color=\"ffffffff\" "
                "icon-font=\"Velmora.ttf\" icon-text=\"&#xE905;\" icon-fontsize=\"16\"/>";
    return text + "</components></rootnode>";
}

// One round: kPaints paints of the whole tree into an image.
double PaintRound(juce::Component& root, juce::Image& canvas)
{
    // One measurement per call: the repeating is left to the caller, which alternates the two
    // sides and takes the median over its own rounds.
    return nrv::bench::MedianTime<std::milli>(1,
                                              [&]
                                              {
                                                  for (int i = 0; i < kPaints; ++i)
                                                  {
                                                      // A new context for each paint, so its making and
                                                      // ending count in the time of both sides alike.
                                                      juce::Graphics g(canvas);
                                                      root.paintEntireComponent(g, false);
                                                  }
                                              });
}

// Takes a copy, so the sort leaves the caller's rounds in their order. The list must not be empty;
// with an even number of values the upper of the two middle ones is the answer.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A quick run paints a tenth as often, in fewer rounds.
const int kSliderPaints = nrv::bench::Scaled(1000, 100);
// Both counts are odd, so Median() finds a true middle: index 7 of 15 rounds, index 1 of 3.
const int kRounds = nrv::bench::Scaled(15, 3);

// A component whose paint() is the given calls.
class PlainDrawing : public juce::Component
{
public:
    // The callables given here capture locals of CompareSliders() by reference, so a PlainDrawing
    // must not outlive the images and the font it draws.
    explicit PlainDrawing(std::function<void(juce::Graphics&)> draw)
        : mDraw(std::move(draw))
    {
    }
    void paint(juce::Graphics& g) override { mDraw(g); }

private:
    std::function<void(juce::Graphics&)> mDraw;
};

// Unlike PaintRound(), one context serves all paints of the round, so its cost is spread over
// kSliderPaints and hardly weighs on these small components.
double PaintSliderRound(juce::Component& component, juce::Image& canvas)
{
    return nrv::bench::MedianTime<std::milli>(1,
                                              [&]
                                              {
                                                  juce::Graphics g(canvas);
                                                  for (int i = 0; i < kSliderPaints; ++i)
                                                      component.paintEntireComponent(g, false);
                                              });
}

// Alternating rounds of the slider and its plain twin; prints and answers the ratio.
double CompareSlider(const char* style, juce::Component& slider, juce::Component& plain)
{
    // At least one pixel each way, so a slider without a size still gets a valid canvas. Both
    // sides paint onto this one canvas, which is not cleared between paints.
    juce::Image canvas(juce::Image::ARGB, std::max(1, slider.getWidth()), std::max(1, slider.getHeight()), true);
    std::vector<double> ourRounds;
    std::vector<double> plainRounds;
    for (int round = 0; round < kRounds; ++round)
    {
        ourRounds.push_back(PaintSliderRound(slider, canvas));
        plainRounds.push_back(PaintSliderRound(plain, canvas));
    }
    const double ours = Median(ourRounds);
    const double baseline = Median(plainRounds);
    // Below 1 the slider is the faster one; 6 ms beside 5 ms gives 1.2, which still meets the
    // goal.
    const double ratio = ours / baseline;
    std::cout << "base_widgets_bench " << style << " " << ours << " ms, plain " << baseline << " ms (" << kSliderPaints
              << " paints), ratio " << ratio << " (goal <= 1.2)\n";
    // The goal in the printed line is only text: CompareSliders() compares this value with a 1.2
    // of its own, so a new goal has to be set in both places.
    return ratio;
}

// A juce::FileOutputStream on an existing file writes after its present content, so an old picture
// is deleted first. The folder has to exist before the stream can create the file in it.
void WritePng(const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// The three slider styles: whether each stays within the goal; nothing when they did not build.
std::optional<bool> CompareSliders(const juce::File& folder)
{
    // 64 frames of 64 by 64 stacked downwards, 4,096 pixels in all; frame i starts at y = i * 64.
    juce::Image strip(juce::Image::ARGB, 64, 64 * 64, true);
    // Red grows by 4 from frame to frame and ends at 63 * 4 = 252, so it fits its eight bits and
    // gives each frame a colour of its own.
    for (int i = 0; i < 64; ++i)
        strip.clear({0, i * 64, 64, 64}, juce::Colour(static_cast<juce::uint8>(i * 4), 90, 160));
    WritePng(folder.getChildFile("pics/knob_64.png"), strip);
    juce::Image cursor(juce::Image::ARGB, 20, 10, true);
    cursor.clear(cursor.getBounds(), juce::Colours::lightgrey);
    WritePng(folder.getChildFile("pics/cursor.png"), cursor);
    // The view refers to these by paramid, so param="1" is V with its default of 0.6. The defaults
    // fix what the plain twins have to draw: the bar, the cursor position and the text below are
    // worked out from them by hand.
    const juce::File parameters = folder.getChildFile("params.xml");
    parameters.replaceWithText(R"(<rootnode><param name="K" paramid="0" defaultvalnorm="0.5"/>
        <param name="V" paramid="1" defaultvalnorm="0.6"/><param name="T" paramid="2" defaultvalnorm="0.25"/></rootnode>)");
    BasicParametersDescriptors::GetInstance()->LoadFile(parameters.getFullPathName().toStdString());
    const juce::File description = folder.getChildFile("sliders.xml");
    description.replaceWithText(
        R"(<rootnode><components x="0" y="0" w="400" h="300">)"
        R"(<knob title="K" x="0" y="0" w="64" h="64" param="0" image="pics/knob_64.png"/>)"
        R"(<fader title="V" x="100" y="0" w="20" h="200" param="1" style="kVerticalFaderAndBar" image="pics/cursor.png")"
        R"( bg-color="ff202020" fg-color="ffff8000"/>)"
        R"(<fader title="T" x="200" y="0" w="60" h="20" param="2" style="kDraggableText" bg-color="ff202020")"
        R"( text-color="ffffffff"/>)"
        R"(</components></rootnode>)");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Sliders");
    root->setSize(400, 300);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    // A title that is not found and a component of another type both end as a null pointer, so the
    // one check below covers both.
    auto* knob = dynamic_cast<Slider*>(builder->FindComponent("K"));
    auto* fader = dynamic_cast<Slider*>(builder->FindComponent("V"));
    auto* text = dynamic_cast<Slider*>(builder->FindComponent("T"));
    if (!built || knob == nullptr || fader == nullptr || text == nullptr)
    {
        std::cout << "base_widgets_bench: the slider view did not build\n";
        return std::nullopt;
    }

    // Fetched once, outside the timing: the plain side only draws a finished frame, while the
    // slider's own paint() is timed with whatever it does to arrive at it.
    const juce::Image frame = knob->GetImage("image", knob->GetCurrentFrame());
    PlainDrawing plainKnob([&](juce::Graphics& g)
                           { g.drawImage(frame, g.getClipBounds().toFloat().withPosition(0, 0)); });
    plainKnob.setSize(knob->getWidth(), knob->getHeight());

    // Copies of a juce::Image share their pixels, so the twin draws the very picture the fader
    // holds.
    const juce::Image cursorImage = *fader->FindImage("image");
    PlainDrawing plainFader(
        [&](juce::Graphics& g)
        {
            {
                // Takes the bar's colour back before the cursor is drawn.
                juce::Graphics::ScopedSaveState state(g);
                g.setColour(juce::Colour(0xff202020));
                g.fillRect(0, 0, 20, 200);
                g.setColour(juce::Colour(0xffff8000));
                // With V at 0.6 the bar is 0.6 * 200 = 120 high and starts at 200 - 120 = 80. The
                // cursor is 10 high and so travels 190 pixels: its top is at 0.4 * 190 = 76.
                // Another default, size or cursor height needs these figures worked out again.
                g.fillRect(0.0f, 80.0f, 20.0f, 120.0f);
            }
            // drawImage() takes its opacity from the current colour. Opaque black draws the cursor
            // at full strength, and the black itself does not show.
            g.setColour(juce::Colours::black);
            g.drawImage(cursorImage, juce::Rectangle<float>(0.0f, 76.0f, 20.0f, 10.0f));
        });
    plainFader.setSize(fader->getWidth(), fader->getHeight());

    // Taken from the built slider, so both sides lay out the text in the same typeface and size.
    const juce::Font font = text->GetFont();
    PlainDrawing plainText(
        [&](juce::Graphics& g)
        {
            g.setColour(juce::Colour(0xff202020));
            g.fillRect(0, 0, 60, 20);
            g.setColour(juce::Colours::white);
            g.setFont(font);
            // T's default of 0.25 with three decimals; it has to follow the default in params.xml.
            g.drawFittedText("0.250", 0, 0, 60, 20, juce::Justification::centred, 1, 0.0f);
        });
    plainText.setSize(text->getWidth(), text->getHeight());

    // &= does not short-circuit as && would: all three styles are measured and printed even when
    // an earlier one misses the goal.
    bool within = true;
    within &= CompareSlider("64-frame knob", *knob, plainKnob) <= 1.2;
    within &= CompareSlider("vertical fader with cursor and bar", *fader, plainFader) <= 1.2;
    within &= CompareSlider("draggable text", *text, plainText) <= 1.2;
    // The plain twins hold their own images and font, but knob, fader and text dangle from here
    // on. The descriptors are released last, after the view that was built on them;
    // SoftKeyboardRatio() asks for the instance again and loads its own parameters.
    root.reset();
    builder.reset();
    BasicParametersDescriptors::ReleaseInstance();
    return within;
}

// What the soft keyboard draws: its four images stretched into the same key rectangles.
class PlainKeyboard : public juce::Component
{
public:
    // Reads spans, colours and pressed states once, so paint() only draws. Keys pressed later are
    // not seen: the keyboard must have its final state before this is built. Note numbers count up
    // from firstNote, so with 21 key 3 is note 24.
    explicit PlainKeyboard(const SoftKeyboard& keyboard, std::vector<juce::Image> images, int keys, int firstNote)
        : mImages(std::move(images))
    {
        for (int i = 0; i < keys; ++i)
            mKeys.push_back(
                {keyboard.GetKeySpan(i), SoftKeyboard::IsWhiteKey(firstNote + i), keyboard.IsKeyPressed(i)});
        mBlackHeight = keyboard.GetBlackKeyHeight();
    }

    void paint(juce::Graphics& g) override
    {
        // White keys first, then the black ones, which lie over the edges of their white
        // neighbours and would be covered the other way round. The image index is 0 or 1 for white
        // and 2 or 3 for black, the pressed one first: a released black key takes 2 + 1 = 3.
        for (bool white : {true, false})
            for (const Key& key : mKeys)
                if (key.white == white)
                    g.drawImage(mImages[(white ? 0 : 2) + (key.pressed ? 0 : 1)],
                                juce::Rectangle<int>(key.span.first, 0, key.span.second - key.span.first,
                                                     white ? getHeight() : mBlackHeight)
                                    .toFloat());
    }

private:
    struct Key
    {
        // Left and right edge, not left and width: {20, 39} is drawn 19 pixels wide.
        std::pair<int, int> span;
        bool white;
        bool pressed;
    };
    // Four images in the order white pressed, white released, black pressed, black released;
    // paint() indexes them by that order.
    std::vector<juce::Image> mImages;
    std::vector<Key> mKeys;
    int mBlackHeight = 0;
};

// The view description in SoftKeyboardRatio() repeats this number as nb-keys, so both must change
// together.
constexpr int kKeys = 88;
const int kKeyboardPaints = nrv::bench::Scaled(1000, 100);

// An 88-key soft keyboard with ten keys pressed beside the plain drawing; the ratio, or -1 when
// the view did not build.
double SoftKeyboardRatio(const juce::File& folder)
{
    // One parameter for each key, with ids 0 to 87; the keys are pressed further down by setting
    // ten of these.
    std::string parameters = "<rootnode>";
    for (int i = 0; i < kKeys; ++i)
        parameters += "<param name=\"K" + std::to_string(i) + "\" paramid=\"" + std::to_string(i) + "\"/>";
    const juce::File parameterFile = folder.getChildFile("keys.xml");
    parameterFile.replaceWithText(parameters + "</rootnode>");
    if (!BasicParametersDescriptors::GetInstance()->LoadFile(parameterFile.getFullPathName().toStdString()))
        return -1.0;
    // Names and colours run in parallel, 0 and 1 for the white keys and 2 and 3 for the black
    // ones; the test i < 2 below picks the size by the same split.
    const char* const names[] = {"pics/wp.png", "pics/wr.png", "pics/bp.png", "pics/br.png"};
    const juce::Colour colours[] = {juce::Colours::lightblue, juce::Colours::white, juce::Colours::darkred,
                                    juce::Colours::black};
    for (int i = 0; i < 4; ++i)
    {
        juce::Image image(juce::Image::ARGB, i < 2 ? 24 : 14, i < 2 ? 120 : 75, true);
        image.clear(image.getBounds(), colours[i]);
        // A band in a contrasting colour, 8 pixels high and 2 in from the top and sides, so the
        // picture is not one flat colour.
        image.clear({2, 2, image.getWidth() - 4, 8}, colours[i].contrasting());
        // The pics folder is there already, made by main() for the button picture, so only the
        // file is created here.
        const juce::File file = folder.getChildFile(names[i]);
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    const juce::File description = folder.getChildFile("keys_view.xml");
    // The 1,040 pixels give each of the 52 white keys of an 88-key keyboard 20 pixels. The images
    // are 24 and 14 wide, so they are made larger than a white key's share.
    description.replaceWithText("<rootnode><components x=\"0\" y=\"0\" w=\"1040\" h=\"120\"><soft-keyboard "
                                "title=\"S\" x=\"0\" y=\"0\" w=\"1040\" h=\"120\" param=\"0\" nb-keys=\"88\" "
                                "first-midi-note=\"21\" white-pressed=\"pics/wp.png\" white-released=\"pics/wr.png\" "
                                "black-pressed=\"pics/bp.png\" black-released=\"pics/br.png\" white-margin=\"1\"/>"
                                "</components></rootnode>");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(1040, 120);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    // A failed build, an unknown title and a component of another type all end as null here, and
    // the answer is then -1, which no quotient of two times can be.
    auto* keyboard = builder->BuildUI(description.getFullPathName().toStdString(), "")
                         ? dynamic_cast<SoftKeyboard*>(builder->FindComponent("S"))
                         : nullptr;
    if (keyboard == nullptr)
        return -1.0;
    // Presses keys 3, 11, 19 and so on up to 75, all below 88. Counted from note 21 these are
    // seven white and three black keys, so all four images are drawn. This has to come before
    // PlainKeyboard is made, which copies the pressed states.
    for (int i = 0; i < 10; ++i)
        BasicParametersDescriptors::GetInstance()->SetValue(i * 8 + 3, 0.7f, true);
    std::vector<juce::Image> images;
    // The order of these names is the order PlainKeyboard indexes its images by.
    for (const char* key : {"WhitePressed", "WhiteReleased", "BlackPressed", "BlackReleased"})
        images.push_back(*keyboard->FindImage(key));
    PlainKeyboard plain(*keyboard, images, kKeys, 21);
    plain.setSize(1040, 120);
    juce::Image canvas(juce::Image::ARGB, 1040, 120, true);
    const auto round = [&](juce::Component& component)
    {
        return nrv::bench::MedianTime<std::milli>(1,
                                                  [&]
                                                  {
                                                      for (int i = 0; i < kKeyboardPaints; ++i)
                                                      {
                                                          juce::Graphics g(canvas);
                                                          component.paintEntireComponent(g, false);
                                                      }
                                                  });
    };
    std::vector<double> ourRounds;
    std::vector<double> plainRounds;
    // Nine rounds at most, three in a quick run: odd again, for a true middle.
    for (int i = 0; i < std::min(kRounds, 9); ++i)
    {
        ourRounds.push_back(round(*keyboard));
        plainRounds.push_back(round(plain));
    }
    const double ours = Median(ourRounds);
    const double baseline = Median(plainRounds);
    root.reset();
    builder.reset();
    std::cout << "base_widgets_bench soft keyboard " << ours << " ms, plain " << baseline << " ms (" << kKeys
              << " keys, 10 pressed, " << kKeyboardPaints << " paints), ratio " << ours / baseline
              << " (goal <= 1.1)\n";
    return ours / baseline;
}
} // namespace

int main()
{
    // Declared first and so destroyed last: the components and images made below need JUCE running
    // until they are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("base_widgets_bench");
    // createTempFile() only picks a name that is not in use; it creates nothing on disk.
    const juce::File folder = juce::File::createTempFile("base_widgets_bench");
    nrv::bench::CopyViewFonts(folder, juce::File(NRV_RESOURCES_DIR));
    juce::Image key(juce::Image::ARGB, kWidth, kHeight, true);
    key.clear(key.getBounds(), juce::Colours::darkslategrey);
    // clear() replaces pixels instead of blending, so the middle 72 by 16 pixels really are 60
    // percent opaque and each paint of the picture has to blend them.
    key.clear({4, 4, kWidth - 8, kHeight - 8}, juce::Colours::orange.withAlpha(0.6f));
    {
        const juce::File file = folder.getChildFile("pics/key.png");
        file.getParentDirectory().createDirectory();
        // The stream closes at the end of this block, so the whole picture is on disk before the
        // builder looks for it.
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(key, stream);
    }
    const juce::File description = folder.getChildFile("view.xml");
    description.replaceWithText(Description());
    // The descriptions name pictures and font relative to this folder, so it is added before the
    // first BuildUI(). The slider and keyboard views are written to the same folder and rely on
    // this one call, as they do on RegisterAllElements().
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    RegisterAllElements();

    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(800, 480);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    const bool built = builder->BuildUI(description.getFullPathName().toStdString(), "");
    // The buttons differ only in title and position, so the first one can lend its image and fonts
    // to all the plain ones.
    auto* first = dynamic_cast<Button*>(builder->FindComponent("B0"));
    if (!built || first == nullptr)
    {
        std::cout << "base_widgets_bench: the view did not build\n";
        return 1;
    }

    // A reference into the first button, usable only while root lives; the plain buttons take
    // copies.
    const SIconAttributes& icon = first->GetIconAttributes();
    juce::Component plain("Plain");
    plain.setSize(800, 480);
    std::vector<std::unique_ptr<PlainIconButton>> buttons;
    for (int i = 0; i < kButtons; ++i)
    {
        buttons.push_back(std::make_unique<PlainIconButton>(*first->FindImage("img-off"), first->GetFont(),
                                                            icon.mIconFont, icon.mIconWidth));
        buttons.back()->setBounds(i % 10 * kWidth, i / 10 * kHeight, kWidth, kHeight);
        // The parent does not own its children. The vector does, and being declared after plain it
        // is destroyed first, so each button leaves a parent that still exists.
        plain.addAndMakeVisible(*buttons.back());
    }

    // Rounds alternate, so a machine that slows down or speeds up meanwhile weighs on both sides alike.
    juce::Image canvas(juce::Image::ARGB, 800, 480, true);
    std::vector<double> ourRounds;
    std::vector<double> plainRounds;
    for (int round = 0; round < kRounds; ++round)
    {
        ourRounds.push_back(PaintRound(*root, canvas));
        plainRounds.push_back(PaintRound(plain, canvas));
    }
    const double ours = Median(ourRounds);
    const double baseline = Median(plainRounds);
    // The views are gone before the next comparison starts; first and icon dangle from here on.
    root.reset();
    builder.reset();
    const double ratio = ours / baseline;
    std::cout << "base_widgets_bench icon buttons " << ours << " ms, plain " << baseline << " ms (" << kButtons
              << " components, " << kPaints << " paints), ratio " << ratio << " (goal <= 1.2)\n";
    // Both comparisons run whatever the button ratio was, so a single run prints every figure. The
    // folder may be deleted only after them, as they write and read their files in it.
    const std::optional<bool> slidersWithin = CompareSliders(folder);
    const double keyboardRatio = SoftKeyboardRatio(folder);
    folder.deleteRecursively();
    if (keyboardRatio < 0.0)
        std::cout << "base_widgets_bench: the soft keyboard did not build\n";
    // has_value() is tested before the optional is dereferenced. A view that did not build ends in
    // 1 without asking GoalMet(), so a build failure is never judged as a missed goal.
    return slidersWithin.has_value() && keyboardRatio >= 0.0 &&
                   nrv::bench::GoalMet(*slidersWithin && ratio <= 1.2 && keyboardRatio <= 1.1) ? 0 : 1;
}
