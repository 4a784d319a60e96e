/*
 * Builds a ComponentFlasher from a view description and checks which colours its components show
 * at each step of a flash. Flasher() makes the view with the action and the components A, B and C,
 * and the FlashComponents slot starts the flash. The tests then call timerCallback by hand, so an
 * expected colour depends on the number of ticks and not on elapsed time. The remaining tests
 * cover colours changed during a flash, deletion of a component or of the flasher, and the log
 * texts of refused descriptions.
 */
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/ComponentFlasher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;

namespace
{
// Must match the bg-color Flasher() gives A, because Tints() starts its fades from this colour.
const juce::Colour kBlack(0xff000000);
const juce::Colour kBlue(0xff0000ff);

// Three components, "A" black, "B" with a blue foreground, "C" with a blue text; the flasher's
// description is given in full.
class ComponentFlasherTest : public nrv::test::ExtendedWidgetTest
{
protected:
    // Uses EXPECT, not ASSERT, since ASSERT needs a function that returns void. A failed build
    // therefore still returns, possibly with null, and callers have to check the pointer before
    // using it.
    ComponentFlasher* Flasher(const std::string& flasher)
    {
        const bool built = BuildView("<actions>" + flasher + "</actions>",
                                     R"(<smartcomponent title="A" x="0" y="0" w="20" h="20" bg-color="ff000000"/>
                                        <smartcomponent title="B" x="20" y="0" w="20" h="20"/>
                                        <smartcomponent title="C" x="40" y="0" w="20" h="20"/>)");
        EXPECT_TRUE(built);
        // B and C get their colours after the build but before any flash, so blue is the base
        // colour a flash starts from and returns to.
        if (DeclarativeUI::SmartComponent* b = builder->FindComponent("B"))
            b->SetForegroundColour(kBlue);
        if (DeclarativeUI::SmartComponent* c = builder->FindComponent("C"))
            c->SetTextColour(kBlue);
        auto* action = dynamic_cast<ComponentFlasher*>(builder->FindListener("Flash"));
        EXPECT_NE(action, nullptr);
        return action;
    }

    // Dereferences without a check, so the name must belong to a component that is still in the
    // view.
    DeclarativeUI::SmartComponent& Component(const std::string& name) { return *builder->FindComponent(name); }

    // A's background after the flash and after each tick until the timer stops (at most 50).
    std::vector<juce::Colour> Run(ComponentFlasher& flasher)
    {
        std::vector<juce::Colour> seen;
        nrv::test::CallSlot(flasher, "FlashComponents");
        seen.push_back(Component("A").GetBackgroundColour());
        // The limit of 50 keeps a flasher that never stops from hanging the test. The longest case
        // here needs 20 recorded ticks and one more to stop.
        for (int tick = 0; tick < 50 && flasher.isTimerRunning(); ++tick)
        {
            flasher.timerCallback();
            // The tick that stops the timer is not recorded. A list ending in 0.0 therefore means
            // the base colour was shown while the timer still ran, and one further tick ended the
            // flash.
            if (flasher.isTimerRunning())
                seen.push_back(Component("A").GetBackgroundColour());
        }
        EXPECT_FALSE(flasher.isTimerRunning());
        return seen;
    }

    static std::string Element(const std::string& attributes, const std::string& children = "")
    {
        return R"(<component-flasher title="Flash" )" + attributes + ">" + children + "</component-flasher>";
    }
};

// Channel by channel within one step of rounding.
void ExpectNear(juce::Colour actual, juce::Colour expected)
{
    // Prints both whole colours on a mismatch, since a single channel says little about which tint
    // was wrong.
    EXPECT_NEAR(actual.getRed(), expected.getRed(), 1) << actual.toString() << " " << expected.toString();
    EXPECT_NEAR(actual.getGreen(), expected.getGreen(), 1) << actual.toString() << " " << expected.toString();
    EXPECT_NEAR(actual.getBlue(), expected.getBlue(), 1) << actual.toString() << " " << expected.toString();
    EXPECT_EQ(actual.getAlpha(), expected.getAlpha());
}

// Turns proportions into colours between A's black and white, the flash colour when the
// description names none: 0 gives black, 1 gives white. The result can be compared exactly with
// what Run() collects.
std::vector<juce::Colour> Tints(const std::vector<float>& proportions)
{
    std::vector<juce::Colour> colours;
    for (const float p : proportions)
        colours.push_back(kBlack.interpolatedWith(juce::Colours::white, p));
    return colours;
}
} // namespace

TEST_F(ComponentFlasherTest, StepsFollowTheFades)
{
    const std::string a = R"(<smartcomponent title="A" flash-type="bg-color"/>)";
    struct Case
    {
        const char* name;
        std::string attributes;
        std::vector<float> proportions; // after the flash, then after each tick
    };
    std::vector<float> defaults;
    // Yields 21 values, 1.0, 0.95 and so on down to 0.0: the peak right after the flash, then one
    // for each of 20 ticks.
    for (int step = 20; step >= 0; --step)
        defaults.push_back(static_cast<float>(step) / 20.0f);
    // Without a refresh-rate a tick stands for 50 ms, so a fade-in of 100 ms takes two steps of
    // 0.5 and a fade-out of 200 ms four steps of 0.25. At refresh-rate 10 a tick is 100 ms, and
    // 300 ms falls in thirds. The values "2*100" and "5+5" show that these attributes are read as
    // expressions.
    const Case cases[] = {
        {"defaults: at once, back in 20 ticks", "", defaults},
        {"fade-in 100 ms, fade-out 200 ms",
         R"(fade-in="100" fade-out="2*100")",
         {0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f}},
        {"fade-out 10 ms still steps once", R"(fade-out="10")", {1.0f, 0.0f}},
        {"refresh-rate 10 and fade-out 300 ms",
         R"(refresh-rate="5+5" fade-out="300")",
         {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        ComponentFlasher* flasher = Flasher(Element(c.attributes, a));
        ASSERT_NE(flasher, nullptr);
        EXPECT_EQ(Run(*flasher), Tints(c.proportions));
        // Run() leaves out the last tick, so the colour after the timer has stopped is checked
        // here.
        EXPECT_EQ(Component("A").GetBackgroundColour(), kBlack);
    }
}

TEST_F(ComponentFlasherTest, EachComponentTintsItsOwnColourKindAndStrength)
{
    // The red on the flasher applies to A and C, while B's own flash-color overrides it. The child
    // named "other" is skipped, which is why three entries are expected. A fade-out of 100 ms
    // makes the flash last two ticks.
    ComponentFlasher* flasher =
        Flasher(Element(R"(flash-color="ffff0000" fade-out="100")", R"(<smartcomponent title="A" flash-type="bg-color"/>
            <smartcomponent title="B" flash-type="fg-color" flash-color="80ffffff"/>
            <smartcomponent title="C" flash-type="text-color"/><other title="A"/>)"));
    ASSERT_NE(flasher, nullptr);
    EXPECT_EQ(flasher->GetEntries().size(), 3u);
    nrv::test::CallSlot(*flasher, "FlashComponents");
    EXPECT_EQ(Component("A").GetBackgroundColour(), juce::Colours::red);
    // Half way at the peak: the child's alpha 128.
    ExpectNear(Component("B").GetForegroundColour(), juce::Colour(0xff8080ff));
    EXPECT_EQ(Component("C").GetTextColour(), juce::Colours::red);
    // Half of the fade-out is over, so B's strength is 0.5 × 128/255, about 0.25. Red and green
    // rise from 0 to about 64, which is 0x40.
    flasher->timerCallback();
    ExpectNear(Component("B").GetForegroundColour(), juce::Colour(0xff4040ff));
    flasher->timerCallback();
    EXPECT_EQ(Component("A").GetBackgroundColour(), kBlack);
    EXPECT_EQ(Component("B").GetForegroundColour(), kBlue);
    EXPECT_EQ(Component("C").GetTextColour(), kBlue);
}

// A colour something else sets during a flash stays; a new flash restores the base colours first.
TEST_F(ComponentFlasherTest, AnExternallyChangedColourIsLeftAlone)
{
    ComponentFlasher* flasher = Flasher(Element("", R"(<smartcomponent title="A" flash-type="bg-color"/>
        <smartcomponent title="B" flash-type="fg-color"/>)"));
    ASSERT_NE(flasher, nullptr);
    nrv::test::CallSlot(*flasher, "FlashComponents");
    flasher->timerCallback();
    Component("A").SetBackgroundColour(juce::Colours::green);
    // With the tick before the change this makes six, so B stands at 14/20 while A, no longer
    // active, keeps its green.
    for (int tick = 0; tick < 5; ++tick)
        flasher->timerCallback();
    EXPECT_EQ(Component("A").GetBackgroundColour(), juce::Colours::green);
    EXPECT_FALSE(flasher->GetEntries().at(&Component("A")).mActive);
    EXPECT_EQ(Component("B").GetForegroundColour(), kBlue.interpolatedWith(juce::Colours::white, 14.0f / 20.0f));

    // Again mid-flash: B is back at blue before its new tint, A flashes from green.
    nrv::test::CallSlot(*flasher, "FlashComponents");
    EXPECT_EQ(Component("A").GetBackgroundColour(), juce::Colours::white);
    EXPECT_EQ(flasher->GetEntries().at(&Component("A")).mBaseColour, juce::Colours::green);
    EXPECT_EQ(flasher->GetEntries().at(&Component("B")).mBaseColour, kBlue);
    // Stopping mid-flash puts the base colours back at once, and A's base is now the green set
    // from outside.
    flasher->Stop();
    EXPECT_EQ(Component("A").GetBackgroundColour(), juce::Colours::green);
    EXPECT_EQ(Component("B").GetForegroundColour(), kBlue);
}

// A flashed component deleted mid-flash takes only its own entry; a flasher deleted first leaves
// its components.
TEST_F(ComponentFlasherTest, DeletionsOnEitherSideAreSafe)
{
    ComponentFlasher* flasher = Flasher(Element("", R"(<smartcomponent title="A" flash-type="bg-color"/>
        <smartcomponent title="B" flash-type="fg-color"/>)"));
    ASSERT_NE(flasher, nullptr);
    nrv::test::CallSlot(*flasher, "FlashComponents");
    flasher->timerCallback();
    // Taken before A is deleted, so that the entry left over can be looked up by its key.
    DeclarativeUI::SmartComponent* b = &Component("B");
    delete root->RemoveChildComponent("A");
    ASSERT_EQ(flasher->GetEntries().size(), 1u);
    EXPECT_EQ(flasher->GetEntries().count(b), 1u);
    // The second tick of the flash: B goes on to 18/20 although A's entry vanished between the
    // ticks.
    flasher->timerCallback();
    EXPECT_EQ(b->GetForegroundColour(), kBlue.interpolatedWith(juce::Colours::white, 18.0f / 20.0f));

    // A second flasher, made outside the builder, shares B with the first one and is destroyed
    // while its flash is still running.
    auto own = std::make_unique<ComponentFlasher>("Own", ComponentFlasherAttributes());
    own->AddComponent(b, ComponentFlasher::kBackground, juce::Colours::transparentWhite);
    own->Flash();
    own.reset();
    // B's deletion must not reach the flasher that is gone.
    delete root->RemoveChildComponent("B");
    EXPECT_TRUE(flasher->GetEntries().empty());
}

TEST_F(ComponentFlasherTest, RefusedDescriptionsFailWithTheirTexts)
{
    // A valid child for the cases that test the flasher's attributes, so that only the attribute
    // can cause the refusal.
    const std::string a = R"(<smartcomponent title="A" flash-type="bg-color"/>)";
    struct Case
    {
        std::string flasher;
        const char* error;
    };
    // Covers an unknown component, an unknown flash-type, each required attribute left out, and
    // numbers out of range: zero for the rate, a negative fade, and a fade too large for a 32-bit
    // integer.
    const Case cases[] = {
        {Element("", R"(<smartcomponent title="Z" flash-type="bg-color"/>)"), "[ComponentFlasher] Unknown component Z"},
        {Element("", R"(<smartcomponent title="A" flash-type="colour"/>)"),
         "Unknown flash-type in component-flasher Flash: colour"},
        {Element("", R"(<smartcomponent flash-type="bg-color"/>)"), "Attribute (title) required not defined"},
        {Element("", R"(<smartcomponent title="A"/>)"), "Attribute (flash-type) required not defined"},
        {Element(R"(refresh-rate="0")", a), "Invalid value 0 for attribute refresh-rate in node component-flasher"},
        {Element(R"(fade-out="-5")", a), "Invalid value -5 for attribute fade-out in node component-flasher"},
        {Element(R"(fade-in="99999999999")", a),
         "Invalid value 99999999999 for attribute fade-in in node component-flasher"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flasher);
        NewView();
        nrv::test::CapturedLogLines log("gui error\n");
        EXPECT_FALSE(BuildView("<actions>" + c.flasher + "</actions>",
                               R"(<smartcomponent title="A" x="0" y="0" w="20" h="20"/>)"));
        // Exactly one match, so a refusal that is logged twice fails as well.
        EXPECT_EQ(log.Count(c.error), 1);
    }
    // An expression that does not read fails too.
    NewView();
    EXPECT_FALSE(BuildView("<actions>" + Element(R"(fade-in="(2*")", a) + "</actions>",
                           R"(<smartcomponent title="A" x="0" y="0" w="20" h="20"/>)"));
}
