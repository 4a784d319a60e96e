/*
 * Tests two actions that write parameters: a generator that produces a waveform from timer ticks,
 * and a link that makes parameters follow each other. Both are built from markup and work on a
 * shared store, which the tests fill beforehand and read back afterwards. Generator ticks are made
 * by direct calls, so the results do not depend on real time. For the link, a test changes the
 * store itself and then notifies the action, while an emitter switches the link or its single
 * bindings on and off.
 */
#include "uilibrary/declarative/FunctionGenerator.h"
#include "uilibrary/declarative/ViewLinked.h"

#include "tests/uilibrary/support/TestViewBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using nrv::test::Box;
using nrv::test::CapturedLogLines;
using nrv::test::TestEmitter;

namespace
{
class FunctionGeneratorTest : public nrv::test::ViewTest
{
protected:
    // Returns null when the build is refused, which is what the refusal tests check. The generator
    // writes to parameter 1; the children can attach more parameters.
    FunctionGenerator* BuildGenerator(const std::string& attributes, const std::string& children = "")
    {
        if (!Build(Box("P", 0, 0, 10, 10), "<function-generator title=\"G\" param=\"1\" " + attributes + ">" +
                                               children + "</function-generator>"))
            return nullptr;
        return FindAction<FunctionGenerator>("G");
    }
    std::vector<float> Ticks(FunctionGenerator* generator, int count)
    {
        std::vector<float> values;
        for (int i = 0; i < count; ++i)
        {
            // The store is read after each callback, so entry i holds the value written by tick i
            // + 1.
            generator->timerCallback();
            values.push_back(store[1].value);
        }
        return values;
    }
};

TEST_F(FunctionGeneratorTest, RefusedElementsEndTheBuildWithTheirText)
{
    // The increment has to be above 0 and below half the function time: 50 of 100 is refused,
    // while another test accepts 40. A minimum without a maximum is refused, and the missing
    // attribute's name is what the log is searched for.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(increment-time="50" function-time="100" function-type="linear")", "Invalid increment time for this action"},
        {R"(increment-time="0" function-time="100" function-type="linear")", "Invalid increment time for this action"},
        {R"(increment-time="-5" function-time="100" function-type="linear")", "Invalid increment time for this action"},
        {R"(increment-time="10" function-time="100" function-type="triangle")", "Invalid function type : triangle"},
        {R"(increment-time="10" function-time="100" function-type="linear" min-val="0.8" max-val="0.2")",
         "Invalid range : min is higher than max"},
        {R"(increment-time="10" function-time="100" function-type="linear" min-val="nan" max-val="1")",
         "invalid stof argument"},
        {R"(increment-time="10" function-time="100" function-type="linear" min-val="0.1")", "max-val"},
        {R"(function-time="100" function-type="linear")", "increment-time"},
    };
    for (const auto& [attributes, message] : cases)
    {
        SCOPED_TRACE(attributes);
        TearDown();
        SetUp();
        CapturedLogLines log("gui error\n");
        EXPECT_EQ(BuildGenerator(attributes), nullptr);
        EXPECT_EQ(log.Count(message), 1);
    }
    TearDown();
    SetUp();
    CapturedLogLines log("gui error\n");
    // The generator's own parameter and one child make the two that are allowed, so the second
    // child is one too many.
    EXPECT_EQ(BuildGenerator(R"(increment-time="10" function-time="100" function-type="linear")",
                             R"(<multiple_params param="2"/><multiple_params param="3"/>)"),
              nullptr);
    EXPECT_EQ(log.Count("Too many parameters attached to this function, only 2 parameters can be used"), 1);
}

TEST_F(FunctionGeneratorTest, AcceptedAttributes)
{
    FunctionGenerator* generator =
        BuildGenerator(R"(increment-time="40" function-time="100" function-type="square" min-val="-0.5" max-val="2")");
    ASSERT_NE(generator, nullptr);
    // 100 / 40 is 2.5, and the fraction is dropped.
    EXPECT_EQ(generator->GetTicksPerPeriod(), 2);
    // The range is cut to 0 to 1: -0.5 becomes 0 and 2 becomes 1.
    EXPECT_FLOAT_EQ(generator->GetMinValue(), 0.0f);
    EXPECT_FLOAT_EQ(generator->GetMaxValue(), 1.0f);
    EXPECT_EQ(generator->getTimerInterval(), 40);
    EXPECT_TRUE(generator->isTimerRunning());
}

TEST_F(FunctionGeneratorTest, LinearRunsElevenValuesThenRestarts)
{
    FunctionGenerator* generator =
        BuildGenerator(R"(increment-time="10" function-time="100" function-type="linear" min-val="0.2" max-val="0.7")");
    ASSERT_NE(generator, nullptr);
    // A period has 100 / 10 = 10 ticks, but both ends are written, so a cycle is 11 values in
    // steps of 0.5 / 10 = 0.05. The 24 ticks cover two cycles and the first two values of a third.
    const std::vector<float> values = Ticks(generator, 24);
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int k = 0; k <= 10; ++k)
            EXPECT_NEAR(values[static_cast<std::size_t>(cycle * 11 + k)], 0.2f + 0.05f * k, 1e-5)
                << "cycle " << cycle << " tick " << k;
    EXPECT_NEAR(values[22], 0.2f, 1e-6);
    EXPECT_NEAR(values[23], 0.25f, 1e-6);
    // Every value is written with notification.
    for (const std::string& write : store.writes)
        EXPECT_EQ(write.find("quiet"), std::string::npos) << write;
    EXPECT_EQ(store.writes.size(), 24u);
}

TEST_F(FunctionGeneratorTest, EveryFunctionOverAPeriodOfFourTicks)
{
    // The sixth value is checked apart from the first because they can differ: "square" and
    // "pure-cosine" begin at 1 but restart at 0.
    struct Case
    {
        std::string type;
        std::vector<float> values; // counter 0 to 4, then the restart value
    };
    // The exponential is 1 - exp(-5 * k / 4) for tick k of 4, so tick 1 has the exponent -1.25. It
    // ends at about 0.993, not quite at 1.
    const float e1 = 1.0f - std::exp(-1.25f);
    const float e2 = 1.0f - std::exp(-2.5f);
    const float e3 = 1.0f - std::exp(-3.75f);
    const float e4 = 1.0f - std::exp(-5.0f);
    // With 100 / 25 = 4 ticks per period, a tick is a quarter turn. "sine" is shifted and scaled
    // into 0 to 1, while "pure-sine" goes down to -1. "reverse" gives 1 minus the plain value.
    const std::vector<Case> cases = {
        {R"(function-type="linear")", {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.0f}},
        {R"(function-type="linear" reverse="1")", {1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 1.0f}},
        {R"(function-type="exponential")", {0.0f, e1, e2, e3, e4, 0.0f}},
        {R"(function-type="exponential" reverse="1")", {1.0f, 1.0f - e1, 1.0f - e2, 1.0f - e3, 1.0f - e4, 1.0f}},
        {R"(function-type="sine")", {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 0.5f}},
        {R"(function-type="cosine")", {1.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f}},
        {R"(function-type="pure-sine")", {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f}},
        {R"(function-type="pure-cosine")", {1.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f}},
        {R"(function-type="square")", {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        TearDown();
        SetUp();
        FunctionGenerator* generator = BuildGenerator(R"(increment-time="25" function-time="100" )" + c.type);
        ASSERT_NE(generator, nullptr);
        const std::vector<float> values = Ticks(generator, 6);
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-5) << "tick " << i;
    }
}

TEST_F(FunctionGeneratorTest, SpeedParameterSetsThePeriod)
{
    // Has to be set before the build, because the period is checked before the first tick.
    store[2].value = 1.0f;
    FunctionGenerator* generator =
        BuildGenerator(R"(increment-time="10" function-time="100" function-type="linear" max-time="1000")",
                       R"(<multiple_params param="2"/>)");
    ASSERT_NE(generator, nullptr);
    // The period falls evenly from max-time at 0 to the increment time at 1, so the value 1 gives
    // 10 ms. That is a single tick per period, too short for a ramp, and a square that alternates
    // on each tick takes over.
    EXPECT_EQ(generator->GetPeriod(), 10);
    EXPECT_EQ(generator->GetActiveType(), kFunctionSquare);
    EXPECT_EQ(Ticks(generator, 5), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f, 1.0f}));

    // The generator is not notified here; the tick itself picks up the new value. Halfway the
    // period is 1000 - 0.5 * 990 = 505 ms, which makes 50 whole ticks and brings the linear
    // function back.
    store[2].value = 0.5f;
    generator->timerCallback();
    EXPECT_EQ(generator->GetPeriod(), 505);
    EXPECT_EQ(generator->GetTicksPerPeriod(), 50);
    EXPECT_EQ(generator->GetActiveType(), kFunctionLinear);
}

TEST_F(FunctionGeneratorTest, RandomStaysInItsRangeAndFollowsItsSeed)
{
    const std::string attributes =
        R"(increment-time="10" function-time="100" function-type="random" min-val="0.25" max-val="0.5")";
    FunctionGenerator* generator = BuildGenerator(attributes);
    ASSERT_NE(generator, nullptr);
    // Seeded before the first tick, so that the whole sequence can be repeated below.
    generator->SetRandomSeed(42);
    const std::vector<float> first = Ticks(generator, 500);
    float low = 1.0f;
    float high = 0.0f;
    // Restarts fall on ticks 11, 22 and so on, counted from 0. They are left out because the
    // minimum they write would make the check on the lowest value pass without a single low draw.
    for (std::size_t i = 0; i < first.size(); ++i)
        if (i < 11 || i % 11 != 0) // a restart writes the minimum
        {
            EXPECT_GE(first[i], 0.25f);
            EXPECT_LT(first[i], 0.5f);
            low = std::min(low, first[i]);
            high = std::max(high, first[i]);
        }
    // The 455 remaining draws have to come close to both ends, which a generator stuck in part of
    // its range would not do.
    EXPECT_LT(low, 0.27f);
    EXPECT_GT(high, 0.48f);

    TearDown();
    SetUp();
    generator = BuildGenerator(attributes);
    // The same seed has to give exactly the same 500 floats, so they are compared without a
    // tolerance.
    generator->SetRandomSeed(42);
    EXPECT_EQ(Ticks(generator, 500), first);
}

// View links.

class ViewLinkedTest : public nrv::test::ViewTest
{
protected:
    ViewLinked* BuildLink(const std::string& mode)
    {
        // Start values are set before the build and are in rising order, so the "increasing" mode
        // has nothing to correct at first.
        store[1].value = 0.2f;
        store[2].value = 0.5f;
        store[3].value = 0.7f;
        if (!Build(Box("P", 0, 0, 10, 10), "<view_linked title=\"V\" param=\"1\" " + mode +
                                               "><multiple_params param=\"2\"/><multiple_params param=\"3\"/>"
                                               "</view_linked>"))
            return nullptr;
        ViewLinked* link = FindAction<ViewLinked>("V");
        // The two-number signal sets whether one binding notifies, and the single number switches
        // the whole link. Bindings count from 0 while parameters count from 1, so binding 2 is
        // parameter 3.
        if (link != nullptr)
            emitter.Join("int-int", link, "Parameter_NotifyIdx");
        if (link != nullptr)
            emitter.Join("int", link, "ToggleLinkedViewActive");
        return link;
    }
    void Change(ViewLinked* link, int id, float value)
    {
        // Writing to the store does not reach the link, so the notification is sent by hand.
        store[id].value = value;
        link->OnParameterChanged(id);
    }
    std::vector<float> Values() { return {store[1].value, store[2].value, store[3].value}; }

    TestEmitter emitter;
};

TEST_F(ViewLinkedTest, IncreasingKeepsTheOrderAroundTheChangedOne)
{
    ViewLinked* link = BuildLink(R"(mode="increasing")");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetMode(), ViewLinked::kIncreasing);
    // As constructed only the first binding notifies.
    Change(link, 3, 0.1f);
    EXPECT_EQ(Values(), (std::vector<float>{0.2f, 0.5f, 0.1f}));
    // Puts the old value back without notifying, so the next part starts from a rising order
    // again.
    store[3].value = 0.7f;

    for (int index = 0; index < 3; ++index)
        emitter.two(index, 1);
    // Raising the first to 0.6 lifts the second from 0.5 but leaves the third, which is already
    // higher at 0.7. Lowering the third to 0.1 then pulls both earlier ones down with it.
    Change(link, 1, 0.6f);
    EXPECT_EQ(Values(), (std::vector<float>{0.6f, 0.6f, 0.7f}));
    Change(link, 3, 0.1f);
    EXPECT_EQ(Values(), (std::vector<float>{0.1f, 0.1f, 0.1f}));
    for (const std::string& write : store.writes)
        EXPECT_EQ(write.find("quiet"), std::string::npos) << write;
}

TEST_F(ViewLinkedTest, NotifiedBindingsFollowTheOneThatChanged)
{
    ViewLinked* link = BuildLink("");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetMode(), ViewLinked::kNotified);
    // Only the first binding notifies: the others do not follow it.
    Change(link, 1, 0.3f);
    EXPECT_EQ(Values(), (std::vector<float>{0.3f, 0.5f, 0.7f}));
    // Parameter 3 now notifies as well and follows parameter 1, while parameter 2 keeps its 0.5.
    // Both ends of a link have to notify: a change to parameter 2 moves nothing either.
    emitter.two(2, 1);
    Change(link, 1, 0.4f);
    EXPECT_EQ(Values(), (std::vector<float>{0.4f, 0.5f, 0.4f}));
    Change(link, 2, 0.9f);
    EXPECT_EQ(Values(), (std::vector<float>{0.4f, 0.9f, 0.4f})) << "the second binding does not notify";
}

TEST_F(ViewLinkedTest, InactiveOrApplyingAPresetChangesNothing)
{
    ViewLinked* link = BuildLink(R"(mode="notified")");
    ASSERT_NE(link, nullptr);
    // Parameter 2 is made to notify first, so that it would follow if the link were on.
    emitter.two(1, 1);
    emitter.one(0);
    EXPECT_FALSE(link->IsActive());
    Change(link, 1, 0.3f);
    EXPECT_EQ(Values(), (std::vector<float>{0.3f, 0.5f, 0.7f}));
    // Switched on again, every linked parameter is looked at once more.
    emitter.one(1);
    EXPECT_TRUE(link->IsActive());
    // Parameter 2 catches up with the 0.3 it missed. Parameter 3 stays at 0.7, since its binding
    // does not notify.
    EXPECT_EQ(Values(), (std::vector<float>{0.3f, 0.3f, 0.7f}));

    // While a preset is being applied the link stands back, so that it does not overwrite values
    // the preset sets. The same change is sent again afterwards and then takes effect.
    presetManager.applying = true;
    Change(link, 1, 0.8f);
    EXPECT_EQ(Values(), (std::vector<float>{0.8f, 0.3f, 0.7f}));
    presetManager.applying = false;
    Change(link, 1, 0.8f);
    EXPECT_EQ(Values(), (std::vector<float>{0.8f, 0.8f, 0.7f}));
}

TEST_F(ViewLinkedTest, UnknownModeEndsTheBuild)
{
    // The capture starts before the build, since the message is written while the markup is read.
    CapturedLogLines log("gui error\n");
    EXPECT_EQ(BuildLink(R"(mode="sideways")"), nullptr);
    EXPECT_EQ(log.Count("Unknown mode sideways for ViewLinked"), 1);
}
} // namespace
