/*
 * Drives the level meter and the eight-slider wave drawer without a running message loop: the
 * tests put numbers into an in-memory parameter store, tell the widget by hand, and call its timer
 * callback once per simulated tick. What the widget then reports (levels, frames, positions) or
 * writes back to the store is compared with worked values. Meters and drawers are either made
 * directly by the fixture or built from XML elements, in which case refusals are read from
 * captured log lines. The store has to be set before the notification or tick that is meant to
 * read it.
 */
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "tests/uilibrary/widgets/WidgetTestSupport.h"
#include "uilibrary/widgets/VuMeter.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::MouseAt;

namespace
{
class MeterTest : public nrv::test::WidgetTest
{
protected:
    VuMeter& Meter(const VuMeter::Settings& settings)
    {
        meter = std::make_unique<VuMeter>("Vu", &generator, 1, settings);
        meter->setSize(20, 100);
        return *meter;
    }
    // Writes the store first and notifies second, because the callback carries only the parameter
    // id and the meter has to fetch the amplitude itself.
    void Level(float amplitude)
    {
        store[1].value = amplitude;
        meter->OnParameterChanged(1);
    }

    // Eight slider pictures in "wave" and a 400-pixel drawer over them.
    GarvineWaveDrawer& Drawer(const std::vector<int>& ids)
    {
        resources.getChildFile("wave").createDirectory();
        for (int i = 1; i <= 8; ++i)
            Picture("wave/" + std::to_string(i) + ".png", 10, 40);
        drawer = std::make_unique<GarvineWaveDrawer>("Wave", &generator, ids, 8, "wave/slider.png");
        drawer->setSize(400, 200);
        drawer->UpdateAfterChildrenLoading();
        return *drawer;
    }

    // Destroys the widgets before the base fixture goes down. Some tests call this in mid-test and
    // gtest calls it again at the end, so it has to work with both pointers already empty.
    void TearDown() override
    {
        meter.reset();
        drawer.reset();
        WidgetTest::TearDown();
    }

    // Declaration order matters: members are destroyed in reverse, so the widgets go before the
    // generator whose address they were given, and the generator before the store it refers to.
    nrv::test::TestParameterStore store;
    nrv::test::TestControllerGenerator generator{store};
    std::unique_ptr<VuMeter> meter;
    std::unique_ptr<GarvineWaveDrawer> drawer;
};

// Go-back-to-zero has to be switched off explicitly, since default settings have it on, as the
// falling-level test relies on.
VuMeter::Settings PeakSettings()
{
    VuMeter::Settings settings;
    settings.mGoBackToZero = false;
    settings.mShowPeak = true;
    return settings;
}
} // namespace

// The amplitudes are round decibel figures: 0.1 is -20 dB and sits at 0.5, 0.0316 is -30 dB at
// 0.3, 0.01 is -40 dB at 0.15, 0.001 is -60 dB at 0.05, and -70 dB reaches 0. Zero and negative
// amplitudes, which have no logarithm, must give 0 as well.
TEST(VuMeterCurve, DecibelPiecesJoin)
{
    const struct
    {
        float amplitude;
        float position;
    } cases[] = {{1.0f, 1.0f},         {0.1f, 0.5f},          {0.0001f, 0.0f},
                 {0.031622777f, 0.3f}, {0.01f, 0.15f},        {0.0031622777f, 0.075f},
                 {0.001f, 0.05f},      {0.0003162278f, 0.0f}, {0.0f, 0.0f},
                 {-1.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(VuMeter::LevelToPosition(c.amplitude), c.position, 1e-4f) << c.amplitude;
    // Indexes start at 0, so full scale in 11 frames is 10, and a strip with no frames yields 0
    // instead of a negative index.
    EXPECT_EQ(VuMeter::FrameIndex(0.5f, 11), 5);
    EXPECT_EQ(VuMeter::FrameIndex(1.0f, 11), 10);
    EXPECT_EQ(VuMeter::FrameIndex(0.7f, 0), 0);
}

TEST_F(MeterTest, GoBackToZeroJumpsUpThenFallsATenthATick)
{
    VuMeter& vu = Meter(VuMeter::Settings());
    EXPECT_TRUE(vu.isTimerRunning());
    EXPECT_EQ(vu.getTimerInterval(), 40);
    store[1].value = 1.0f;
    vu.timerCallback();
    // One tick both jumps to the new level of 1.0 and takes the first tenth off, so 0.9 is what
    // shows.
    EXPECT_NEAR(vu.GetDisplayLevel(), 0.9f, 1e-5f);
    store[1].value = 0.0f;
    for (int tick = 1; tick <= 8; ++tick)
    {
        vu.timerCallback();
        EXPECT_NEAR(vu.GetDisplayLevel(), 0.9f - 0.1f * static_cast<float>(tick), 1e-4f) << tick;
    }
    // Eight ticks left 0.1. The ninth reaches zero and the tenth shows that the level stops there
    // instead of going negative.
    vu.timerCallback();
    vu.timerCallback();
    EXPECT_NEAR(vu.GetDisplayLevel(), 0.0f, 1e-4f);
    EXPECT_GE(vu.GetDisplayLevel(), 0.0f);
    // Parameter changes are read by the timer only.
    Level(1.0f);
    EXPECT_NEAR(vu.GetDisplayLevel(), 0.0f, 1e-4f);
}

TEST_F(MeterTest, PeakIsHeldThenFallsTowardsTheLevel)
{
    VuMeter& vu = Meter(PeakSettings());
    Level(1.0f);
    EXPECT_FLOAT_EQ(vu.GetPeakLevel(), 1.0f);
    Level(0.0001f);
    EXPECT_FLOAT_EQ(vu.GetDisplayLevel(), 0.0f);
    // The default hold of 400 ms is ten ticks of 40 ms: nine leave the peak at 1.0 and the tenth
    // is the first to lower it, to 0.9.
    for (int tick = 1; tick <= 9; ++tick)
    {
        vu.timerCallback();
        EXPECT_FLOAT_EQ(vu.GetPeakLevel(), 1.0f) << tick;
    }
    vu.timerCallback();
    EXPECT_NEAR(vu.GetPeakLevel(), 0.9f, 1e-5f);
    float previous = vu.GetPeakLevel();
    for (int tick = 0; tick < 40; ++tick)
    {
        vu.timerCallback();
        EXPECT_LE(vu.GetPeakLevel(), previous);
        previous = vu.GetPeakLevel();
    }
    EXPECT_LT(previous, 0.1f);
    EXPECT_GE(previous, 0.0f);
}

TEST_F(MeterTest, StripFramesAndTheDefaultPeakName)
{
    Picture("vu.png", 10, 110);
    VuMeter& vu = Meter(PeakSettings());
    vu.LoadImages("vu.png", 11, "", 0);
    // The strip's frame files exist now, so the default peak name "vu11.png" loads as one image.
    EXPECT_NE(vu.FindImage("peak-image"), nullptr);
    EXPECT_EQ(vu.GetPeakFrameCount(), 0u);
    Level(0.1f);
    EXPECT_EQ(vu.GetLevelFrame(), 6);
    EXPECT_EQ(vu.GetPeakFrame(), 4);
    const juce::Image shot = vu.createComponentSnapshot(vu.getLocalBounds());
    EXPECT_TRUE(shot.isValid());

    VuMeter::Settings settings;
    VuMeter other("Other", &generator, 1, settings);
    EXPECT_THROW(other.LoadImages("missing.png", 1, "", 0), Velmora::CException);
}

TEST_F(MeterTest, VuMeterElementRefusesGoBackToZeroWithShowPeak)
{
    Parameters(R"(<param name="Level" paramid="0" defaultvalnorm="0"/>)");
    {
        nrv::test::CapturedLogLines log("gui debug\ndescription debug\n");
        // Even show-peak="0" is refused beside go-back-to-zero, so switching the peak off by value
        // does not lift the conflict.
        EXPECT_FALSE(Build(R"(<vumeter title="V" x="0" y="0" w="20" h="100" param="0" show-peak="0"
                                go-back-to-zero="1"/>)"));
        EXPECT_GE(log.Count("vumeter: go-back-to-zero and show-peak are exclusive."), 1);
    }
    ASSERT_TRUE(Build(R"(<vumeter title="V" x="0" y="0" w="20" h="100" param="0" show-peak="1"/>)"));
    VuMeter* vu = Find<VuMeter>("V");
    ASSERT_NE(vu, nullptr);
    vu->timerCallback();
    EXPECT_FLOAT_EQ(vu->GetPeakLevel(), 0.0f);
}

// Computed numbers beyond the int range are held at its ends, never converted out of range: each
// time attribute alone, in a view of its own, and the meter holds the time at the end it was held
// at (the overlap is no time: both times keep their default).
TEST_F(MeterTest, VuMeterTimesBeyondTheIntRangeBuild)
{
    // With the 40 ms interval the default is 10 steps, and the int limits become 53687091 and
    // -53687091 because integer division drops the rest. 1/0 is infinite and lands on the upper
    // end, while 0/0 is not a number and gives 0.
    constexpr int kDefault = 400 / VuMeter::kTimerInterval;
    constexpr int kLargest = std::numeric_limits<int>::max() / VuMeter::kTimerInterval;
    constexpr int kSmallest = std::numeric_limits<int>::min() / VuMeter::kTimerInterval;
    const struct
    {
        const char* attributes;
        bool decay, hold; // which of the times the value sets
    } attributes[] = {{R"(time-to-zero="%")", true, false},
                      {R"(show-peak="1" time-show-peak="%")", false, true},
                      {R"(peak-image-overlap="%")", false, false}};
    const struct
    {
        const char* text;
        int steps;
    } values[] = {
        {"99999999999999999999", kLargest}, {"-99999999999999999999", kSmallest}, {"1/0", kLargest}, {"0/0", 0}};
    for (const auto& a : attributes)
        for (const auto& v : values)
        {
            std::string element =
                std::string(R"(<vumeter title="V" x="0" y="0" w="20" h="100" param="0" )") + a.attributes + "/>";
            element.replace(element.find('%'), 1, v.text);
            SCOPED_TRACE(element);
            // Starts again with an empty view for each combination, since every element carries
            // the same title "V" and Find must not return an earlier meter.
            TearDown();
            SetUp();
            Parameters(R"(<param name="Level" paramid="0" defaultvalnorm="0"/>)");
            ASSERT_TRUE(Build(element));
            const VuMeter* vu = Find<VuMeter>("V");
            ASSERT_NE(vu, nullptr);
            EXPECT_EQ(vu->GetDecaySteps(), a.decay ? v.steps : kDefault);
            EXPECT_EQ(vu->GetHoldSteps(), a.hold ? v.steps : kDefault);
        }
}

TEST_F(MeterTest, WaveDrawerPlacesItsSlidersAndUnboundDrawersIgnoreTheMouse)
{
    // Two ids are too few for eight sliders, so the drawer counts as unbound and lists 0 to 7 in
    // their place.
    GarvineWaveDrawer& wave = Drawer({1, 2});
    EXPECT_TRUE(wave.IsUnbound());
    EXPECT_EQ(wave.GetParameterList(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(wave.GetBaseX(1), 49);
    EXPECT_EQ(wave.GetBaseX(3), 147);
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_NE(wave.GetSlider(i), nullptr);
        EXPECT_EQ(wave.GetSlider(i)->getName().toStdString(), "WaveSlider" + std::to_string(i + 1));
        EXPECT_EQ(wave.GetSlider(i)->getY(), (200 - 40) / 2) << i;
    }
    store.writes.clear();
    wave.mouseDown(MouseAt(wave, 100, 20));
    wave.mouseDoubleClick(MouseAt(wave, 100, 20, juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(MeterTest, WaveDrawerDrawsKeepsTheControlGrabbedSliderAndResets)
{
    const std::vector<int> ids = {10, 11, 12, 13, 14, 15, 16, 17};
    GarvineWaveDrawer& wave = Drawer(ids);
    EXPECT_FALSE(wave.IsUnbound());
    store[10].value = 1.0f;
    wave.OnParameterChanged(10);
    EXPECT_EQ(wave.GetSlider(0)->getY(), 0);

    const juce::ModifierKeys control(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // Height sets the value: y 50 of 200 gives 1 - 50/200 = 0.75.
    wave.mouseDown(MouseAt(wave, 2, 50, control));
    EXPECT_FLOAT_EQ(store[10].value, 0.75f);
    // x 250 lies over the sixth slider (250 / 49 is 5), yet with control held the grabbed first
    // one takes the 0.5 and parameter 15 stays at 0.15.
    wave.mouseDrag(MouseAt(wave, 250, 100, control));
    EXPECT_FLOAT_EQ(store[10].value, 0.5f);
    EXPECT_FLOAT_EQ(store[15].value, 0.15f);
    // Without control the slider under the pointer is drawn: 1 - 150/200 = 0.25 goes to parameter
    // 15.
    wave.mouseDrag(MouseAt(wave, 250, 150));
    EXPECT_FLOAT_EQ(store[15].value, 0.25f);
    EXPECT_FLOAT_EQ(store[10].value, 0.5f);

    for (int id : ids)
        store[id].resetValue = 0.3f;
    // A plain double click resets just the slider under it, so parameter 11 keeps 0.11; shift
    // extends the reset to all eight.
    wave.mouseDoubleClick(MouseAt(wave, 2, 50));
    EXPECT_FLOAT_EQ(store[10].value, 0.3f);
    EXPECT_FLOAT_EQ(store[11].value, 0.11f);
    wave.mouseDoubleClick(MouseAt(wave, 2, 50, juce::ModifierKeys::shiftModifier));
    for (int id : ids)
        EXPECT_FLOAT_EQ(store[id].value, 0.3f) << id;
}
