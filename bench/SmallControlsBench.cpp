// Two small controls of the extended set beside plain JUCE components doing the same drawing:
// one pan-and-zoom drag step of a 2000-pixel time ruler with its paint, beside a component moved to
// the same bounds painting the same ticks and labels with drawFittedText; and 200 hoverable knobs
// painted while hovered, beside 200 components drawing the same frames and masks. Needs a display.
// Rounds alternate and the best of each side counts, so other load on the machine weighs little.
// Prints both ratios; the goal is at most 1.3 each.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/HoverableSlider.h"
#include "uilibrary/widgets/extended/TimeRuler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// The markup in BuildView and RulerRatio spells this width out as 2000, so a change here must be
// made there too, or the ruler and its plain twin no longer cover the same strip.
constexpr int kRulerWidth = 2000;
// An even count ends each pass on the odd step, back at the press point (1000, 10), so the next
// pass starts with the pointer where the first one did.
constexpr int kDragSteps = 40;
// Laid out 20 to a row in cells of 40 pixels, 200 knobs make 10 rows and exactly fill the 800 x
// 400 root; more would fall outside it and be clipped.
constexpr int kKnobs = 200;
constexpr int kKnobPaints = 20;
const int kRounds = nrv::bench::Scaled(31);

// A FileOutputStream on an existing file writes after its old content, so the file is deleted
// first. The parent folder is created because the stream does not make one.
void WritePng(const juce::File& file, const juce::Image& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// Wraps `components` in a root node, writes it to `file` and builds it into `root`; null when the
// build fails. The text goes in unescaped, so it must be well-formed markup. Callers declare
// `root` ahead of the returned builder, so the builder is destroyed first.
std::unique_ptr<BasicUIBuilder> BuildView(DeclarativeUI::SmartComponent& root, const juce::File& file,
                                          const std::string& components)
{
    file.replaceWithText(R"(<rootnode><components x="0" y="0" w="2000" h="400">)" + components +
                         "</components></rootnode>");
    auto builder = std::make_unique<BasicUIBuilder>(&root);
    if (!builder->BuildUI(file.getFullPathName().toStdString(), ""))
        return nullptr;
    return builder;
}

// A left-button event at a point of `component`.
juce::MouseEvent At(juce::Component& component, float x, float y)
{
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Time now = juce::Time::getCurrentTime();
    // The press position passed here is the event's own position, so the event reports no drag
    // distance. Movement shows only in how the positions of successive events differ.
    return juce::MouseEvent(source, {x, y}, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &component, &component, now, {x, y}, now, 1, false);
}

// The ruler's strip as a plain component draws it: the same colours, font, tick table and labels.
class PlainRuler : public juce::Component
{
public:
    // `maxTime` must be above zero, as paint divides the width by it.
    PlainRuler(float maxTime, int strip, juce::Font font)
        : mMaxTime(maxTime)
        , mStrip(strip)
        , mFont(font)
    {
    }

    void paint(juce::Graphics& g) override
    {
        const int width = getWidth();
        const int quarter = mStrip / 4;
        g.setColour(juce::Colour(0xff101010));
        g.fillRect(0, 0, width, mStrip);
        g.setColour(juce::Colours::white);
        g.setFont(mFont);
        char text[64];
        // Half a unit past the end with six decimals, such as 60.500000, is longer than any label
        // drawn below, which has two decimals at most. Its width therefore serves as the room for
        // every label.
        std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(mMaxTime) + 0.5);
        const int labelWidth = mFont.getStringWidth(text);
        const float table[] = {0.125f, 0.25f, 0.5f, 1.0f, 5.0f, 10.0f, 20.0f, 100.0f};
        float tick = 1.0f;
        // Takes the first step whose hundredth exceeds the label's share of the width. A 60-pixel
        // label on 8000 pixels has a share of 0.0075: 0.5 gives 0.005 and fails, 1 gives 0.01 and
        // is taken. Over 60 units that puts ticks about 133 pixels apart, clear of the labels. The
        // default of 1 stays only when a label is about as wide as the whole component.
        for (float step : table)
            if (step * 0.01f > static_cast<float>(labelWidth) / static_cast<float>(width))
            {
                tick = step;
                break;
            }
        const float perUnit = static_cast<float>(width) / mMaxTime;
        const int textHeight = static_cast<int>(mFont.getHeight() * 1.5f);
        for (int i = 0; static_cast<float>(i) * tick <= mMaxTime; ++i)
        {
            // Multiplied afresh from the index, so rounding errors do not add up along the ruler.
            const float t = static_cast<float>(i) * tick;
            const int x = static_cast<int>(t * perUnit);
            // Whole times print without decimals, others with two: 2 gives "2" and 0.5 gives
            // "0.50".
            std::snprintf(text, sizeof(text), std::fmod(t, 1.0f) == 0.0f ? "%.f" : "%.2f", static_cast<double>(t));
            g.drawFittedText(text, x - labelWidth / 2, quarter, labelWidth, textHeight, juce::Justification::centred,
                             1);
            g.drawVerticalLine(x, 0.0f, static_cast<float>(quarter));
        }
    }

private:
    float mMaxTime;
    int mStrip;
    juce::Font mFont;
};

// One drag step: a few pixels sideways and one pixel up or down, alternating.
void DragStep(TimeRuler& ruler, juce::Component& area, int step)
{
    // Even steps go to (1003, 11), odd ones back to (1000, 10), so the pointer never wanders off
    // however many rounds run. Positions are relative to `area`, which stays put while the ruler's
    // own bounds change. The ruler must have had its mouseDown before.
    const bool even = step % 2 == 0;
    ruler.mouseDrag(At(area, even ? 1003.0f : 1000.0f, even ? 11.0f : 10.0f));
}

// Returns the ruler's time over the plain twin's, or -1 when the view did not build; a ratio of
// times is not negative, so main can tell the two apart.
double RulerRatio(const juce::File& folder)
{
    DeclarativeUI::SmartComponent root("Root");
    root.setSize(kRulerWidth, 400);
    const auto builder = BuildView(
        root, folder.getChildFile("ruler.xml"),
        R"(<smartcomponent title="Area" x="0" y="0" w="2000" h="200"><timeruler title="R" x="0" y="0" w="2000" h="200")"
        R"( max_time="60" ruler_height="30" default_zoom="4" bg-color="ff101010" fg-color="ffffffff"/></smartcomponent>)");
    auto* ruler = builder != nullptr ? dynamic_cast<TimeRuler*>(builder->FindComponent("R")) : nullptr;
    juce::Component* area = builder != nullptr ? builder->FindComponent("Area") : nullptr;
    if (ruler == nullptr || area == nullptr)
        return -1.0;
    // Pressed once and not released: every drag step below, recorded or timed, belongs to this
    // press.
    ruler->mouseDown(At(*area, 1000.0f, 10.0f));

    juce::Component plainArea;
    plainArea.setSize(kRulerWidth, 200);
    PlainRuler plain(60.0f, ruler->StripHeight(), ruler->GetFont());
    plainArea.addAndMakeVisible(plain);
    plain.setBounds(ruler->getBounds());

    // The bounds the ruler takes at each step, for the plain twin to take the same.
    std::vector<juce::Rectangle<int>> bounds;
    // Recorded ahead of the timing, so the plain side replays finished rectangles and its time
    // holds no pan or zoom arithmetic.
    for (int step = 0; step < kDragSteps; ++step)
    {
        DragStep(*ruler, *area, step);
        bounds.push_back(ruler->getBounds());
    }

    juce::Image canvas(juce::Image::ARGB, kRulerWidth, 200, true);
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::milli>(
        kRounds, [] {},
        [&]
        {
            juce::Graphics g(canvas);
            for (int step = 0; step < kDragSteps; ++step)
            {
                DragStep(*ruler, *area, step);
                area->paintEntireComponent(g, false);
            }
        },
        [&]
        {
            juce::Graphics g(canvas);
            for (int step = 0; step < kDragSteps; ++step)
            {
                // Moving the component is timed as well, since the ruler's drag step also includes
                // its change of bounds.
                plain.setBounds(bounds[static_cast<std::size_t>(step)]);
                plainArea.paintEntireComponent(g, false);
            }
        });
    // Both times cover a whole pass of kDragSteps, so the count cancels out here; only the printed
    // figures are divided by it.
    const double ratio = ours / baseline;
    std::cout << "small_controls_bench ruler drag step with paint " << ours / kDragSteps << " ms, plain "
              << baseline / kDragSteps << " ms (" << kRulerWidth << " pixels, zoom " << ruler->GetZoom() << "), ratio "
              << ratio << " (goal <= 1.3)\n";
    return ratio;
}

// A component drawing one image into its bounds, then masked with a colour.
class PlainKnob : public juce::Component
{
public:
    PlainKnob(juce::Image image, juce::Colour mask)
        : mImage(std::move(image))
        , mMask(mask)
    {
    }
    void paint(juce::Graphics& g) override
    {
        const juce::Rectangle<float> box = getLocalBounds().toFloat();
        // drawImage takes its opacity from the current colour, so an opaque one is set before the
        // image is drawn.
        g.setColour(juce::Colours::black);
        g.drawImage(mImage, box, juce::RectanglePlacement::stretchToFit, false);
        g.setColour(mMask);
        // With the last argument true, the image's alpha channel acts as a stencil for the current
        // colour, so the transparent edges of a frame stay untouched.
        g.drawImage(mImage, box, juce::RectanglePlacement::stretchToFit, true);
    }

private:
    juce::Image mImage;
    juce::Colour mMask;
};

double KnobRatio(const juce::File& folder)
{
    // Two vertical strips of 32 square frames, 32 and 40 pixels a side.
    juce::Image normal(juce::Image::ARGB, 32, 32 * 32, true);
    juce::Image hover(juce::Image::ARGB, 40, 40 * 32, true);
    for (int i = 0; i < 32; ++i)
    {
        // Each frame keeps 4 transparent rows above and below its band (4 + 24 + 4 = 32, 4 + 32 +
        // 4 = 40), which gives the mask something to leave out. Red rises by 8 a frame and ends at
        // 248, within a byte.
        normal.clear({0, i * 32 + 4, 32, 24}, juce::Colour(static_cast<juce::uint8>(i * 8), 90, 160));
        hover.clear({0, i * 40 + 4, 40, 32}, juce::Colour(static_cast<juce::uint8>(i * 8), 160, 90));
    }
    WritePng(folder.getChildFile("pics/normal_32.png"), normal);
    WritePng(folder.getChildFile("pics/hover_32.png"), hover);

    std::string components;
    // Knob 47 lands in column 7 of row 2, at x 280 and y 80, with parameter 47 % 4 = 3. The four
    // ids used are those main writes to params.xml.
    for (int i = 0; i < kKnobs; ++i)
        components += "<hoverable_knob title=\"K" + std::to_string(i) + "\" x=\"" + std::to_string(i % 20 * 40) +
                      "\" y=\"" + std::to_string(i / 20 * 40) + "\" param=\"" + std::to_string(i % 4) +
                      "\" image=\"pics/normal_32.png\" image-nb=\"32\" hover-image=\"pics/hover_32.png\""
                      " fg-color=\"40ffffff\"/>";
    DeclarativeUI::SmartComponent root("Root");
    root.setSize(800, 400);
    const auto builder = BuildView(root, folder.getChildFile("knobs.xml"), components);
    if (builder == nullptr)
        return -1.0;

    juce::Component plain;
    plain.setSize(800, 400);
    std::vector<std::unique_ptr<PlainKnob>> plainKnobs;
    for (int i = 0; i < kKnobs; ++i)
    {
        auto* knob = dynamic_cast<HoverableSlider*>(builder->FindComponent("K" + std::to_string(i)));
        if (knob == nullptr)
            return -1.0;
        // No real pointer is involved, so the hover is sent by hand. It comes before the frame,
        // colour and bounds are read, and no mouseExit follows, so the knobs stay hovered while
        // timed.
        knob->mouseEnter(At(*knob, 20.0f, 20.0f));
        plainKnobs.push_back(std::make_unique<PlainKnob>(knob->GetImage("hover-image", knob->GetCurrentFrame()),
                                                         knob->GetForegroundColour()));
        plainKnobs.back()->setBounds(knob->getBounds());
        // The parent does not own its children; `plainKnobs` does, and being declared after
        // `plain` it is destroyed first.
        plain.addAndMakeVisible(*plainKnobs.back());
    }

    juce::Image canvas(juce::Image::ARGB, 800, 400, true);
    // Both sides paint over the same canvas without clearing it, so neither is charged for a wipe.
    const auto paint = [&](juce::Component& component)
    {
        juce::Graphics g(canvas);
        for (int i = 0; i < kKnobPaints; ++i)
            component.paintEntireComponent(g, false);
    };
    const auto [ours, baseline] = nrv::bench::BestOfAlternating<std::milli>(
        kRounds, [] {}, [&] { paint(root); }, [&] { paint(plain); });
    const double ratio = ours / baseline;
    std::cout << "small_controls_bench " << kKnobs << " hovered knobs " << ours / kKnobPaints << " ms per paint, plain "
              << baseline / kKnobPaints << " ms, ratio " << ratio << " (goal <= 1.3)\n";
    return ratio;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("small_controls_bench");
    // This only picks an unused name. The folder itself comes into being when CopyViewFonts
    // creates its "fonts" subfolder, so that call must stay ahead of writing params.xml.
    const juce::File folder = juce::File::createTempFile("small_controls_bench");
    nrv::bench::CopyViewFonts(folder, juce::File(NRV_RESOURCES_DIR));
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    folder.getChildFile("params.xml")
        .replaceWithText(R"(<rootnode><param name="A" paramid="0"/><param name="B" paramid="1"/>)"
                         R"(<param name="C" paramid="2"/><param name="D" paramid="3"/></rootnode>)");
    BasicParametersDescriptors::GetInstance()->LoadFile(
        folder.getChildFile("params.xml").getFullPathName().toStdString());
    RegisterAllElements();

    const double ruler = RulerRatio(folder);
    const double knobs = KnobRatio(folder);
    // The views lived inside the two functions and are gone by now. Deleting before the check
    // removes the folder on failure too.
    folder.deleteRecursively();
    // A view that does not build fails a quick run as well; only the ratio goal is waived there.
    if (ruler < 0.0 || knobs < 0.0)
    {
        std::cout << "small_controls_bench: a view did not build\n";
        return 1;
    }
    return nrv::bench::GoalMet(ruler <= 1.3 && knobs <= 1.3) ? 0 : 1;
}
