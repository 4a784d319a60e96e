// One drag step of the turned-plane widgets, beside a plain component doing the same visible work:
// - joystick: two parameter writes through the registry, the frame choice and the paint of one
//   200 x 200 frame, beside writing the same two values and drawing the same frame;
// - envelope mixer: the point's two values and its four weights written, then the paint, beside
//   writing the same six values and drawing the same five pictures and four lines.
// Prints both ratios; the goal is at most 1.3 each.
#include "app/core/Resources.h"
#include "bench/MedianTime.h"
#include "bench/QuickRun.h"
#include "bench/ScopedDataRoot.h"
#include "uilibrary/declarative/BasicUIBuilder.h"
#include "uilibrary/elements/ViewElements.h"
#include "uilibrary/preset/BasicParametersDescriptors.h"
#include "uilibrary/widgets/extended/EnvelopeMixer.h"
#include "uilibrary/widgets/extended/Joystick.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Builds a view with a joystick and an envelope mixer from generated pictures and parameters, then
// feeds both synthetic mouse drags and paints them after each. PlainPad and PlainMixer do the
// comparable work by hand, writing to the same registry ids and following the same Offset
// sequence. Each widget gets one mouseDown before its drags and one mouseUp after the last round,
// so the timing covers only the drag steps. Time gives the cost of one step, and main takes the
// median over five rounds.
constexpr int kSize = 200;
constexpr int kFrames = 25;
constexpr int kSteps = 400;
// The joystick binds parameters 0 and 1, the mixer the fourteen from here.
constexpr int kMixerFirst = 2;

void WritePng(const juce::File& file, const juce::Image& image)
{
    // FileOutputStream appends to a file that exists, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

juce::Image Filled(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return image;
}

// Makes a left-button event whose press position and current position are separate. Both are in
// the component's own coordinates, and a drag is the difference between them.
juce::MouseEvent Event(juce::Component& component, juce::Point<float> down, juce::Point<float> at)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at,
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, down, now, 1, false);
}

BasicParametersDescriptors* Registry()
{
    return BasicParametersDescriptors::GetInstance();
}

// The drag offset of step i: back and forth over the pad.
float Offset(int i)
{
    // Runs from -60 to 59: step 0 gives -60, step 10 gives 10, step 17 gives 59 and step 18 drops
    // back to -54. Callers use i + 3 for the other axis so that the two differ.
    return static_cast<float>((i * 7) % 120) - 60.0f;
}

// The joystick's visible work done plainly: the values, the grid cell and the frame.
class PlainPad
{
public:
    // Needs 25 frames, row by row, since Step computes indices up to 24.
    explicit PlainPad(std::vector<juce::Image> frames)
        : mFrames(std::move(frames))
    {
    }

    void Step(int i, juce::Graphics& g)
    {
        // With offsets of -60 to 59 the value stays between 0.26 and about 0.74.
        const float x = juce::jlimit(0.0f, 1.0f, 0.5f + Offset(i) / 250.0f);
        const float y = juce::jlimit(0.0f, 1.0f, 0.5f - Offset(i + 3) / 250.0f);
        Registry()->SetValue(0, x, true);
        Registry()->SetValue(1, y, true);
        // A value of exactly 1 would give cell 5, so it is held at 4. Rows count from the top
        // while y counts upwards. Step 0 has x = 0.26 and y = 0.656, which is column 1, row 1 and
        // so frame 6.
        const int column = std::min(static_cast<int>(5 * x), 4);
        const int row = std::min(static_cast<int>(5 * (1.0f - y)), 4);
        g.drawImage(mFrames[static_cast<std::size_t>(row * 5 + column)], juce::Rectangle<float>(0, 0, kSize, kSize));
    }

private:
    std::vector<juce::Image> mFrames;
};

// The mixer's visible work done plainly: six values, four lines and five pictures.
class PlainMixer
{
public:
    explicit PlainMixer(juce::Image picture)
        : mPicture(std::move(picture))
    {
    }

    void Step(int i, juce::Graphics& g)
    {
        const float a = juce::jlimit(0.0f, 1.0f, 0.5f + Offset(i) / 200.0f);
        const float b = juce::jlimit(0.0f, 1.0f, 0.5f + Offset(i + 3) / 200.0f);
        Registry()->SetValue(kMixerFirst + 8, a, false);
        Registry()->SetValue(kMixerFirst + 9, b, false);
        // The four weights are bilinear and add up to 1, in the corner order (0,0), (1,0), (1,1),
        // (0,1). Step 0 has a = 0.2 and b = 0.305, giving 0.556, 0.139, 0.061 and 0.244.
        Registry()->SetValue(kMixerFirst + 10, (1 - a) * (1 - b), false);
        Registry()->SetValue(kMixerFirst + 11, a * (1 - b), false);
        Registry()->SetValue(kMixerFirst + 12, a * b, false);
        Registry()->SetValue(kMixerFirst + 13, (1 - a) * b, false);
        // Four fixed corners of the diamond come first and the moving point last, so the four
        // lines below join the corners in turn and end at the moving point.
        const std::array<juce::Point<float>, 5> points = {
            juce::Point<float>(14, 100), {100, 14}, {185, 100}, {100, 185}, {100.0f + 40 * a, 100.0f + 40 * b}};
        g.setColour(juce::Colours::white);
        for (std::size_t s = 0; s + 1 < points.size(); ++s)
            g.drawLine({points[s], points[s + 1]}, kSize * 0.007f);
        for (const juce::Point<float>& p : points)
            g.drawImage(mPicture, static_cast<int>(p.x) - 8, static_cast<int>(p.y) - 8, 16, 16, 0, 0, 16, 16);
    }

private:
    juce::Image mPicture;
};

// Returns microseconds per step, from the median of 15 runs of 400 steps. The canvas is made once
// and not cleared between steps, for the widgets and the plain versions alike.
template <typename Step> double Time(Step&& step)
{
    juce::Image canvas(juce::Image::ARGB, kSize, kSize, true);
    juce::Graphics g(canvas);
    return nrv::bench::MedianTime<std::micro>(15,
                                              [&]
                                              {
                                                  for (int i = 0; i < kSteps; ++i)
                                                      step(i, g);
                                              }) /
           kSteps;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    nrv::bench::ScopedDataRoot dataRoot("plane_bench");
    const juce::File folder = juce::File::createTempFile("plane_bench");
    // createTempFile only picks a name, so the folder has to be made before anything is written
    // into it.
    folder.createDirectory();
    nrv::bench::CopyLookFont(folder);
    // The view names its pictures without a folder, and this adds the place where they are
    // written.
    Velmora::Resources::GetInstance()->AddNewResourcesPath(folder.getFullPathName().toStdString() + "/");
    RegisterAllElements();

    std::string parameters = "<rootnode>";
    // Declares ids 0 to 15: two for the joystick and fourteen for the mixer.
    for (int id = 0; id < kMixerFirst + 14; ++id)
        parameters += "<param name=\"P" + std::to_string(id) + "\" paramid=\"" + std::to_string(id) + "\"/>";
    folder.getChildFile("params.xml").replaceWithText(parameters + "</rootnode>");
    Registry()->LoadFile(folder.getChildFile("params.xml").getFullPathName().toStdString());

    // A strip of 25 frames of 200 x 200, and the mixer's ten pictures.
    juce::Image strip(juce::Image::ARGB, kSize, kSize * kFrames, true);
    std::vector<juce::Image> frames;
    for (int f = 0; f < kFrames; ++f)
    {
        // The red part rises by 10 per frame up to 240, which still fits in eight bits and makes
        // each frame differ.
        const juce::Colour colour(static_cast<juce::uint8>(f * 10), 80, 160);
        // Frames are stacked from top to bottom. The same colours go into separate images for
        // PlainPad, which draws them without cutting the strip.
        strip.clear({0, f * kSize, kSize, kSize}, colour);
        frames.push_back(Filled(kSize, kSize, colour));
    }
    WritePng(folder.getChildFile("joy_25.png"), strip);
    const juce::Image picture = Filled(16, 16, juce::Colours::orange);
    for (int i = 0; i < 5; ++i)
    {
        // The names begin with the view's img-path, "pt", followed by the point's index and its
        // state.
        WritePng(folder.getChildFile("pt" + std::to_string(i) + "Off.png"), picture);
        WritePng(folder.getChildFile("pt" + std::to_string(i) + "On.png"), picture);
    }

    std::string points;
    // The order matters: the first ten ids are the x and y of five points, and the last four are
    // the weights that PlainMixer writes at offsets 10 to 13.
    for (int id = kMixerFirst; id < kMixerFirst + 14; ++id)
        points += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    folder.getChildFile("view.xml")
        .replaceWithText(R"(<rootnode><components x="0" y="0" w="400" h="200">
            <joystick title="J" x="0" y="0" w="200" h="200" image="joy_25.png">
              <multiple_params param="0"/><multiple_params param="1"/></joystick>
            <envelopemixer title="M" x="200" y="0" w="200" h="200" img-path="pt" compute-coeff="1"
              line-color="ffffffff">)" +
                         points + "</envelopemixer></components></rootnode>");
    auto root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
    root->setSize(400, 200);
    auto builder = std::make_unique<BasicUIBuilder>(root.get());
    if (!builder->BuildUI(folder.getChildFile("view.xml").getFullPathName().toStdString(), ""))
    {
        std::cout << "plane_bench: the view did not build\n";
        return 1;
    }
    auto* joystick = dynamic_cast<Joystick*>(builder->FindComponent("J"));
    auto* mixer = dynamic_cast<EnvelopeMixer*>(builder->FindComponent("M"));

    const juce::Point<float> centre(100.0f, 100.0f);
    // The press is made once at the centre, and each drag below gives its position relative to it.
    joystick->mouseDown(Event(*joystick, centre, centre));
    const auto joystickStep = [&](int i, juce::Graphics& g)
    {
        joystick->mouseDrag(Event(*joystick, centre, centre + juce::Point<float>(Offset(i), Offset(i + 3))));
        joystick->paintEntireComponent(g, false);
    };
    // Four points on the corners of the diamond, the dragged fifth in the middle.
    const float corners[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.5f};
    // Point p takes offsets 2p and 2p + 1, so the dragged fifth point is at 8 and 9. The values
    // are in place before the press is made.
    for (int i = 0; i < 10; ++i)
        Registry()->SetValue(kMixerFirst + i, corners[i], true);
    // Asks the mixer where the value (0.5, 0.5) lies, so that the press lands on the fifth point.
    const juce::Point<float> point = mixer->ValueToPixel(0.5f, 0.5f).toFloat();
    mixer->mouseDown(Event(*mixer, point, point));
    const auto mixerStep = [&](int i, juce::Graphics& g)
    {
        // A quarter of the offset keeps the drag within 15 pixels of the press on each axis.
        mixer->mouseDrag(Event(*mixer, point, point + juce::Point<float>(Offset(i) / 4, Offset(i + 3) / 4)));
        mixer->paintEntireComponent(g, false);
    };
    PlainPad plainPad(frames);
    PlainMixer plainMixer(picture);
    const auto padStep = [&](int i, juce::Graphics& g) { plainPad.Step(i, g); };
    const auto plainMixerStep = [&](int i, juce::Graphics& g) { plainMixer.Step(i, g); };

    // Warm both sides, then alternate rounds so that a busy machine slows both alike.
    Time(joystickStep);
    Time(padStep);
    std::vector<double> ours[2], baseline[2];
    // Each round adds one figure per side. The index 2 used further down is the middle of five, so
    // it has to change if the number of rounds does.
    for (int round = 0; round < 5; ++round)
    {
        ours[0].push_back(Time(joystickStep));
        baseline[0].push_back(Time(padStep));
        ours[1].push_back(Time(mixerStep));
        baseline[1].push_back(Time(plainMixerStep));
    }
    joystick->mouseUp(Event(*joystick, centre, centre));
    mixer->mouseUp(Event(*mixer, point, point));
    // The widgets are no longer used from here on, and the folder is deleted only once the view is
    // gone.
    root.reset();
    builder.reset();
    folder.deleteRecursively();

    const char* const names[2] = {"joystick drag step", "mixer drag step"};
    bool met = true;
    for (int side = 0; side < 2; ++side)
    {
        std::sort(ours[side].begin(), ours[side].end());
        std::sort(baseline[side].begin(), baseline[side].end());
        const double ratio = ours[side][2] / baseline[side][2];
        std::cout << "plane_bench: " << names[side] << " " << ours[side][2] << " us, plain " << baseline[side][2]
                  << " us, ratio " << ratio << " (goal <= 1.3)\n";
        // Both ratios have to hold, yet the loop goes on after a miss so that both lines are
        // printed.
        met = met && ratio <= 1.3;
    }
    return nrv::bench::GoalMet(met) ? 0 : 1;
}
