/*
 * Checks the easing curves, then three kinds of declarative animation: showing or hiding a
 * component in steps, gliding it between two stored positions, and walking it through several
 * timed steps. Fixtures build a small view from markup, look the action up by its title and
 * connect its signals, so building has to come before connecting or ticking. The tests call
 * timerCallback themselves instead of waiting for the timer, and the position animators also get
 * their time from a stepped clock. Cases that need a fresh view call TearDown and SetUp in the
 * middle of a test, which leaves fixture members such as the recorder as they were.
 */
#include "uilibrary/declarative/Animation.h"

#include "tests/uilibrary/support/TestViewBuilder.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using nrv::test::Box;
using nrv::test::CapturedLogLines;
using nrv::test::SteppedClock;
using nrv::test::TestEmitter;
using testing::ElementsAre;

namespace
{
// Slots that write down what reaches them.
struct Recorder : Slots
{
    // The slot names are what Connect looks up, so they must match the strings used in Record and
    // in BuildAnimator.
    Recorder()
    {
        RegisterSlot<>("started", 0, SlotFunction<>([this] { events.push_back("started"); }));
        RegisterSlot<>("ended", 0, SlotFunction<>([this] { events.push_back("ended"); }));
        RegisterSlot<int>("running", 1, SlotFunction<int>([this](int value) { running.push_back(value); }));
    }
    std::vector<std::string> events;
    std::vector<int> running;
};

TEST(EaseTest, EveryCurveAtQuarterPoints)
{
    // Row number equals easing code, and the columns are the inputs 0.25, 0.5 and 0.75. Row 1
    // squares its input, so 0.25 gives 0.0625; row 2 mirrors it, 1 - 0.75 * 0.75 = 0.4375. The
    // values are sums of powers of two, so the literals are exact as floats.
    const std::vector<std::vector<float>> expected = {
        {0.25f, 0.5f, 0.75f},
        {0.0625f, 0.25f, 0.5625f},
        {0.4375f, 0.75f, 0.9375f},
        {0.125f, 0.5f, 0.875f},
        {0.015625f, 0.125f, 0.421875f},
        {0.578125f, 0.875f, 0.984375f},
        {0.0625f, 0.5f, 0.9375f},
        {0.00390625f, 0.0625f, 0.31640625f},
        {0.68359375f, 0.9375f, 0.99609375f},
        {0.03125f, 0.5f, 0.96875f},
        {0.0009765625f, 0.03125f, 0.2373046875f},
        {0.7626953125f, 0.96875f, 0.9990234375f},
        {0.015625f, 0.5f, 0.984375f},
    };
    // The order has to match the rows above, because one index serves as name, code and row.
    const char* names[] = {"Linear",  "InQuad",   "OutQuad",    "InOutQuad", "InCubic",  "OutCubic",  "InOutCubic",
                           "InQuart", "OutQuart", "InOutQuart", "InQuint",   "OutQuint", "InOutQuint"};
    for (int code = 0; code < 13; ++code)
    {
        SCOPED_TRACE(names[code]);
        EXPECT_EQ(GetEasingCode(names[code]), code);
        EXPECT_FLOAT_EQ(Ease(0.0f, code), 0.0f);
        EXPECT_FLOAT_EQ(Ease(0.25f, code), expected[code][0]);
        EXPECT_FLOAT_EQ(Ease(0.5f, code), expected[code][1]);
        EXPECT_FLOAT_EQ(Ease(0.75f, code), expected[code][2]);
        EXPECT_FLOAT_EQ(Ease(1.0f, code), 1.0f);
    }
    // A code outside 0 to 12 returns the input unchanged, which is the same result as code 0.
    for (const int outside : {-1, 13, 99})
        EXPECT_FLOAT_EQ(Ease(0.3f, outside), 0.3f);
    // Unknown names fall back to code 0, and the lookup is case sensitive: "inquad" gives 0 where
    // "InQuad" gives 1.
    EXPECT_EQ(GetEasingCode("Bouncy"), 0);
    EXPECT_EQ(GetEasingCode("inquad"), 0);
}

class AnimationTest : public nrv::test::ViewTest
{
protected:
    void TearDown() override
    {
        // The registry outlives a single test. The toggle test stores a lambda in it that refers
        // to a local variable, which is gone once the test body returns, so the probe is replaced
        // before the view is torn down.
        ButtonProbeRegistry() = ButtonProbe();
        ViewTest::TearDown();
    }

    // "P" (40 by 20) in the root, animated by "A" with the given attributes.
    bool BuildAnimation(const std::string& attributes)
    {
        return Build(Box("P", 10, 10, 40, 20), "<animation title=\"A\" component=\"P\" " + attributes + "/>");
    }
    Animation* Anim() { return FindAction<Animation>("A"); }
    // Needs a built view, since the animation is looked up by title. A failed ASSERT here leaves
    // this helper but not the calling test.
    void Record()
    {
        ASSERT_TRUE(SignalConnector(Anim(), &recorder).Connect("AnimationStarted", "started"));
        ASSERT_TRUE(SignalConnector(Anim(), &recorder).Connect("AnimationEnded", "ended"));
    }
    // Solid frames "frame<n>.png" beside the description, frame n with red n * 20.
    void WriteFrames(int count)
    {
        // Numbering starts at 1, as the animation expects: a missing sequence is reported by its
        // image 1. Red must fit in 8 bits, so 12 frames (red 240) is the limit; a thirteenth would
        // wrap from 260 to 4.
        for (int n = 1; n <= count; ++n)
        {
            juce::Image image(juce::Image::ARGB, 8, 8, true);
            image.clear(image.getBounds(), juce::Colour(static_cast<juce::uint8>(n * 20), 0, 0));
            const juce::File file = nrv::test::DataRoot().getChildFile("frame" + std::to_string(n) + ".png");
            // FileOutputStream appends to an existing file, so a leftover image would stay in
            // front of the new data.
            file.deleteFile();
            juce::FileOutputStream out(file);
            ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
        }
    }
    int RedShown()
    {
        // The pixel read is the middle of the 40 by 20 component, and PNG keeps colours exactly,
        // so the red value identifies the frame on show.
        const juce::Image shot = Find("P")->createComponentSnapshot(Find("P")->getLocalBounds(), false);
        return shot.getPixelAt(20, 10).getRed();
    }

    Recorder recorder;
};

TEST_F(AnimationTest, ShowPlaysEveryFrameThenEnds)
{
    // The images have to exist before the build, because a missing one makes the build fail.
    WriteFrames(10);
    ASSERT_TRUE(BuildAnimation(R"(time-ms="500" nb-step="10" type="show" img-path="frame")"));
    Record();
    SmartComponent* p = Find("P");
    p->setVisible(false);
    EXPECT_FALSE(p->isVisible()) << "the first request passes unanimated";
    EXPECT_TRUE(recorder.events.empty());

    // The second request starts the animation inside the call: the component is visible and frame
    // 1 is drawn before any tick. Ten frames have nine gaps, and 500 / 9 is 55.5, which gives the
    // interval of 55.
    p->setVisible(true);
    EXPECT_TRUE(p->isVisible());
    EXPECT_THAT(recorder.events, ElementsAre("started"));
    EXPECT_EQ(Anim()->GetCounter(), 1);
    EXPECT_EQ(Anim()->getTimerInterval(), 55);
    EXPECT_EQ(RedShown(), 20);
    // Tick 1 shows frame 2 with red 40, and tick 9 shows frame 10 with red 200.
    for (int tick = 1; tick < 10; ++tick)
    {
        Anim()->timerCallback();
        EXPECT_EQ(RedShown(), (tick + 1) * 20) << "frame " << tick;
    }
    EXPECT_THAT(recorder.events, ElementsAre("started"));
    // The tenth tick finds no frame left. It sends "ended", stops the timer, puts the counter back
    // to its idle value of -1 and leaves no offscreen graphics behind.
    Anim()->timerCallback();
    EXPECT_THAT(recorder.events, ElementsAre("started", "ended"));
    EXPECT_EQ(Anim()->GetCounter(), -1);
    EXPECT_FALSE(Anim()->isTimerRunning());
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->GetOffscreenGraphics(), nullptr);

    // Asking for the same visibility again changes nothing.
    p->setVisible(true);
    EXPECT_THAT(recorder.events, ElementsAre("started", "ended"));
}

TEST_F(AnimationTest, StepCountsOfZeroAndOne)
{
    ASSERT_TRUE(BuildAnimation(R"(time-ms="300" nb-step="0" type="hide")"));
    Record();
    SmartComponent* p = Find("P");
    // Uses up the first request, which is not animated, so that the hide after it is.
    p->setVisible(true);
    p->setVisible(false);
    // With no steps, both signals are sent and the component is hidden within setVisible, without
    // a tick.
    EXPECT_THAT(recorder.events, ElementsAre("started", "ended"));
    EXPECT_FALSE(p->isVisible());

    TearDown();
    SetUp();
    // The recorder belongs to the fixture object and still holds the events of the first half.
    recorder.events.clear();
    ASSERT_TRUE(BuildAnimation(R"(time-ms="300" nb-step="1" type="hide" alpha-fading="1")"));
    Record();
    p = Find("P");
    p->setVisible(true);
    // The component stays visible while its single frame is on show, and the hide takes effect at
    // the tick that ends the run. With one frame there is no gap to divide the time by, so the
    // interval is the full 300 ms.
    p->setVisible(false);
    EXPECT_THAT(recorder.events, ElementsAre("started"));
    EXPECT_TRUE(p->isVisible());
    EXPECT_FLOAT_EQ(p->getAlpha(), 0.0f) << "its only frame has the end alpha";
    EXPECT_EQ(Anim()->getTimerInterval(), 300);
    Anim()->timerCallback();
    EXPECT_THAT(recorder.events, ElementsAre("started", "ended"));
    EXPECT_FALSE(p->isVisible());
}

TEST_F(AnimationTest, AlphaFadesAlongTheEasing)
{
    // The alphas are those right after the request, after the first tick and after the second.
    struct Case
    {
        std::string attributes;
        std::vector<float> alphas;
    };
    // Three steps put the progress at 0, 0.5 and 1. A hide eases the part that is left, not the
    // part that has passed: halfway, "InQuad" gives 0.5 * 0.5 = 0.25, where easing the elapsed
    // part would leave 0.75. The begin alpha scales the result, so 0.5 * 0.5 = 0.25 in the second
    // case. An unknown easing name runs as linear.
    const std::vector<Case> cases = {
        {R"(type="hide" alpha-fading="1")", {1.0f, 0.5f, 0.0f}},
        {R"(type="hide" alpha-fading="1" alpha-begin="0.5")", {0.5f, 0.25f, 0.0f}},
        {R"(type="show" alpha-fading="1")", {0.0f, 0.5f, 1.0f}},
        {R"(type="hide" alpha-fading="1" easing="InQuad")", {1.0f, 0.25f, 0.0f}},
        {R"(type="hide" alpha-fading="1" easing="Bouncy")", {1.0f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        TearDown();
        SetUp();
        ASSERT_TRUE(BuildAnimation("time-ms=\"100\" nb-step=\"3\" " + c.attributes));
        SmartComponent* p = Find("P");
        const bool show = c.attributes.find("show") != std::string::npos;
        // The opposite state is requested first, so that the second request is a real change and
        // gets animated.
        p->setVisible(!show);
        p->setVisible(show);
        std::vector<float> alphas{p->getAlpha()};
        Anim()->timerCallback();
        alphas.push_back(p->getAlpha());
        Anim()->timerCallback();
        alphas.push_back(p->getAlpha());
        for (std::size_t i = 0; i < alphas.size(); ++i)
            EXPECT_NEAR(alphas[i], c.alphas[i], 1.0 / 255) << "tick " << i; // a component keeps 8 bits of alpha
        // The third tick has no step left, so it ends the run and the requested visibility holds.
        Anim()->timerCallback();
        EXPECT_EQ(p->isVisible(), show);
    }
}

TEST_F(AnimationTest, RefusedElementsEndTheBuildWithTheirText)
{
    // Each pair holds the attributes and the text expected in the log. "P" is not a button here
    // because TearDown has cleared the probe. The standard stof would read "nan" as a number, so
    // its refusal is a rule of the attribute parsing.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(time-ms="100" nb-step="2" type="show" img-path="missing")",
         "Can't find image missing1.png for animation. "},
        {R"(time-ms="100" nb-step="2" type="blink")", "Type not known for animation A. Enabled are show or hide"},
        {R"(time-ms="100" nb-step="2" type="on")", "P should be a button to have access to type on or off"},
        {R"(time-ms="100" nb-step="2" type="off")", "P should be a button to have access to type on or off"},
        {R"(time-ms="x" nb-step="2" type="show")", "invalid stoi argument"},
        {R"(time-ms="100" nb-step="2" type="hide" alpha-begin="nan")", "invalid stof argument"},
    };
    for (const auto& [attributes, message] : cases)
    {
        SCOPED_TRACE(attributes);
        TearDown();
        SetUp();
        CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildAnimation(attributes));
        EXPECT_EQ(log.Count(message), 1);
    }
}

TEST_F(AnimationTest, ToggleAnimationOfAButtonRunsOnItsState)
{
    bool toggled = false;
    // The probe decides what counts as a button and has to be in place before the build, which
    // refuses type "on" for anything else. The toggle state is read through a reference, so the
    // test can flip it later.
    ButtonProbeRegistry().isButton = [](SmartComponent* component) { return component->getName() == "P"; };
    ButtonProbeRegistry().toggleState = [&toggled](SmartComponent*) { return toggled; };
    ASSERT_TRUE(BuildAnimation(R"(time-ms="100" nb-step="3" type="on" alpha-fading="1")"));
    Animation* animation = Anim();
    animation->OnComponentStateChanged(Find("P"));
    EXPECT_EQ(animation->GetCounter(), -1) << "toggled off: an \"on\" animation waits";
    toggled = true;
    // The same notification now starts the run, since the state matches the type. The first frame
    // has alpha 1, where a fading "show" begins at 0.
    animation->OnComponentStateChanged(Find("P"));
    EXPECT_EQ(animation->GetCounter(), 1);
    EXPECT_FLOAT_EQ(Find("P")->getAlpha(), 1.0f);
}

// The component animator.

class ComponentAnimatorTest : public AnimationTest
{
protected:
    // "M" (20 by 100) at x in a stage 200 by 100; stored positions x 0.5 and x 0.
    void BuildAnimator(int x)
    {
        // Stored positions are fractions of the stage, so x 0.5 of 200 is pixel 100 and x 0 is
        // pixel 0.
        ASSERT_TRUE(Build(Box("Stage", 0, 0, 200, 100, Box("M", x, 0, 20, 100)),
                          R"(<component-animator title="CA" component="Stage"><smartcomponent title="M"
                             time-ms="500" nb-step="10" initial-pos-x="0.5" final-pos-x="0" initial-pos-y="0"
                             final-pos-y="0"/></component-animator>)"));
        animator = FindAction<ComponentAnimator>("CA");
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(emitter.Join("void", animator, "animate"));
    }
    void Tick(int ms)
    {
        // The clock moves first, so the callback already sees the new time.
        clock.AdvanceMs(ms);
        animator->timerCallback();
    }

    SteppedClock clock;
    TestEmitter emitter;
    ComponentAnimator* animator = nullptr;
};

TEST_F(ComponentAnimatorTest, GlidesToTheSecondPositionAndBackReversingMidway)
{
    BuildAnimator(100);
    SmartComponent* m = Find("M");
    emitter.none();
    // A move counts from its first tick, hence the tick of 0 ms. Then 250 of 500 ms is half of the
    // 100 pixels, which gives x 50.
    Tick(0);
    EXPECT_EQ(m->getX(), 100);
    Tick(250);
    EXPECT_EQ(m->getX(), 50);
    // Reversed from where it is.
    emitter.none();
    Tick(0);
    EXPECT_EQ(m->getX(), 50);
    // The way back keeps the speed of 100 pixels in 500 ms: 150 ms is 30 pixels, from 50 to 80.
    // The 50 pixels need 250 ms in total, and the next tick goes 1 ms past that.
    Tick(150);
    EXPECT_EQ(m->getX(), 80);
    Tick(101);
    EXPECT_EQ(m->getX(), 100);
    EXPECT_TRUE(animator->GetMoves().empty());
    // At the first position again: the next "animate" goes to the second.
    emitter.none();
    Tick(0);
    // 600 ms is more than the move lasts, and the component stops at its target without
    // overshooting.
    Tick(600);
    EXPECT_EQ(m->getX(), 0);
    emitter.none();
    Tick(0);
    Tick(600);
    EXPECT_EQ(m->getX(), 100);
    // Setting x to 0 on the copy takes it out of the comparison, which leaves y, width and height
    // to be checked as unchanged.
    EXPECT_EQ(m->getBounds().withX(0), juce::Rectangle<int>(0, 0, 20, 100));
}

TEST_F(ComponentAnimatorTest, FirstPositionIsAWindowOfTenPixels)
{
    // A component within 10 pixels of the first position, limits included, counts as being there
    // and moves from 100 to 0. At 89 or 111 it is treated as being at the second position and
    // moves from 0 to 100.
    const std::vector<std::pair<int, std::pair<int, int>>> cases = {
        {90, {100, 0}}, {110, {100, 0}}, {111, {0, 100}}, {89, {0, 100}}};
    for (const auto& [x, move] : cases)
    {
        SCOPED_TRACE(x);
        TearDown();
        SetUp();
        BuildAnimator(x);
        emitter.none();
        ASSERT_EQ(animator->GetMoves().size(), 1u);
        EXPECT_EQ(animator->GetMoves()[0].startX, move.first);
        EXPECT_EQ(animator->GetMoves()[0].targetX, move.second);
        // Unlike a reversal in mid-move, a fresh move snaps to its stored start: from x 90 the
        // component jumps to 100.
        Tick(0);
        EXPECT_EQ(Find("M")->getX(), move.first) << "the move starts from its stored position";
    }
}

// The multiple-step component animator.

class MultipleStepAnimatorTest : public AnimationTest
{
protected:
    // "M" in a stage 200 by 100 with two steps: right along the top, then down.
    void BuildAnimator(const std::string& time)
    {
        // In the 200 by 100 stage, 0.1 of each side makes a box of 20 by 10. Step 1 goes from (0,
        // 0) to (100, 0) and step 2 on to (100, 50).
        const std::string step1 = R"(<step initial-pos-x="0" initial-pos-y="0" initial-width="0.1" initial-height="0.1"
            final-pos-x="0.5" final-pos-y="0" final-width="0.1" final-height="0.1" time-ms=")" +
                                  time + "\"/>";
        const std::string step2 = R"(<step initial-pos-x="0.5" initial-pos-y="0" initial-width="0.1"
            initial-height="0.1" final-pos-x="0.5" final-pos-y="0.5" final-width="0.1" final-height="0.1"
            draw-as-image="0" time-ms=")" +
                                  time + "\"/>";
        // The third step gives a final x and no time. The tests expect the path to end at (100,
        // 50), not at x 200, so it adds nothing to the movement.
        ASSERT_TRUE(Build(Box("Stage", 0, 0, 200, 100, Box("M", 0, 0, 20, 10)),
                          "<ms-component-animator title=\"MS\" component=\"Stage\" param=\"5\"><smartcomponent "
                          "title=\"M\">" +
                              step1 + step2 + "<step final-pos-x=\"1\"/></smartcomponent></ms-component-animator>"));
        animator = FindAction<MultipleStepComponentAnimator>("MS");
        ASSERT_NE(animator, nullptr);
        ASSERT_TRUE(emitter.Join("int", animator, "animate"));
        ASSERT_TRUE(SignalConnector(animator, &recorder).Connect("mscompanim_isrunning", "running"));
    }
    void SetParameter(float value)
    {
        // Writing to the store does not tell the animator, so the notification is sent by hand.
        // Parameter 5 is the one named in the markup; 1 selects jumping and 0 running.
        store[5].value = value;
        animator->OnParameterChanged(5);
    }
    void Tick(int ms)
    {
        clock.AdvanceMs(ms);
        animator->timerCallback();
    }
    juce::Rectangle<int> Bounds() { return Find("M")->getBounds(); }

    SteppedClock clock;
    TestEmitter emitter;
    MultipleStepComponentAnimator* animator = nullptr;
};

TEST_F(MultipleStepAnimatorTest, JumpModePutsComponentsAtTheEndAtOnce)
{
    BuildAnimator("100");
    SetParameter(1.0f);
    EXPECT_TRUE(animator->IsJumping());
    // In jump mode the argument picks the end: 1 goes to the end of step 2, 0 to the start of step
    // 1. Neither the timer nor the running signal is used.
    emitter.one(1);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 50, 20, 10));
    emitter.one(0);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(0, 0, 20, 10));
    EXPECT_TRUE(recorder.running.empty());
    EXPECT_FALSE(animator->isTimerRunning());
}

TEST_F(MultipleStepAnimatorTest, RunModeWalksTheStepsForwardsAndBackwards)
{
    BuildAnimator("100");
    SetParameter(0.0f);
    EXPECT_FALSE(animator->IsJumping());
    emitter.one(1);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(0, 0, 20, 10));
    EXPECT_EQ(animator->getTimerInterval(), 40);
    // The start acts as the first tick of step 1, so 50 ms later half of the 100 pixels is done.
    // The next 60 ms make 110, and the extra 10 ms are dropped instead of being carried into step
    // 2.
    Tick(50);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(50, 0, 20, 10));
    Tick(60);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 0, 20, 10));
    // The next step counts from its own first tick.
    Tick(0);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 0, 20, 10));
    Tick(50);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 25, 20, 10));
    Tick(60);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 50, 20, 10));
    // One start and five ticks make six calls but seven signals, because the closing 0 is sent on
    // top of the ones.
    EXPECT_THAT(recorder.running, ElementsAre(1, 1, 1, 1, 1, 1, 0));
    EXPECT_FALSE(animator->isTimerRunning());

    recorder.running.clear();
    // Backwards, step 2 is run first, from y 50 towards 0, and is at 25 after half its time.
    emitter.one(0);
    Tick(50);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 25, 20, 10));
    // A second "animate" during the run reverses it.
    emitter.one(0);
    Tick(0);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 25, 20, 10));
    // The 25 pixels back take 50 ms at the step's own speed, so 60 ms is enough to reach y 50.
    Tick(60);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 50, 20, 10));
    Tick(1);
    EXPECT_EQ(recorder.running.back(), 0);
}

TEST_F(MultipleStepAnimatorTest, StepsOfNoTimeEndAtTheirFirstTick)
{
    BuildAnimator("0");
    // A step of 0 ms has no elapsed fraction to work out, so it goes straight to its end. The
    // start completes step 1, and the first tick completes step 2 and the run.
    emitter.one(1);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 0, 20, 10));
    Tick(0);
    EXPECT_EQ(Bounds(), juce::Rectangle<int>(100, 50, 20, 10));
    EXPECT_THAT(recorder.running, ElementsAre(1, 1, 0));
}

TEST_F(MultipleStepAnimatorTest, RefusedElementsEndTheBuildWithTheirText)
{
    // The second and third cases leave out the component attribute, so that the build gets past
    // the root lookup and reaches the child nodes. The view does contain "M", which makes the node
    // name the reason for the refusal, not the title.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<ms-component-animator title="MS" component="Nope" param="5"/>)",
         "The Animator root component Nope has not been found."},
        {R"(<ms-component-animator title="MS" param="5"><label title="M"/></ms-component-animator>)",
         "[MultipleStepComponentAnimator] Unknown node label"},
        {R"(<ms-component-animator title="MS" param="5"><smartcomponent title="Nope"><step time-ms="1"/>
            </smartcomponent></ms-component-animator>)",
         "[MultipleStepComponentAnimator] Unknown component Nope"},
        {R"(<component-animator title="CA"><label title="M"/></component-animator>)", "[LAYOUT] Unknown node label"},
    };
    for (const auto& [actions, message] : cases)
    {
        SCOPED_TRACE(actions);
        TearDown();
        SetUp();
        CapturedLogLines log("gui error\n");
        EXPECT_FALSE(Build(Box("M", 0, 0, 20, 10), actions));
        EXPECT_EQ(log.Count(message), 1);
    }
}
} // namespace
