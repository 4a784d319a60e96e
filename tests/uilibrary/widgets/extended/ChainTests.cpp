#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/widgets/extended/EffectPedals.h"
#include "uilibrary/widgets/extended/ModuleManager.h"
#include "uilibrary/widgets/extended/Stomps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
// The normalised value whose discrete index is `index` among `items` (the middle of its band).
float At(int index, int items)
{
    return (static_cast<float>(index) + 0.5f) / static_cast<float>(items);
}

// Builds the failing description and expects the text in the build's error line.
void ExpectRefused(const std::function<bool()>& build, const std::string& text)
{
    nrv::test::CapturedLogLines log("gui error\n");
    EXPECT_FALSE(build());
    EXPECT_EQ(log.Count(text), 1) << text;
}

// A chain of five slots (the pedal and four effects) 400 wide with slots 80 wide; the first pedal
// at (10, 100, 60, 60), so the cables hang from y 100 and x 70.
class Pedals : public nrv::test::ExtendedWidgetTest
{
protected:
    static constexpr int kEffectItems = 7;

    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(R"(<param name="Direct" paramid="0"><item text="direct"/><item text="amp"/></param>
            <param name="Pedal" paramid="1"><item from="0" to="2" text="p"/></param>
            <param name="Slot1" paramid="2"><item from="0" to="6" text="e"/></param>
            <param name="Slot2" paramid="3"><item from="0" to="6" text="e"/></param>
            <param name="Slot3" paramid="4"><item from="0" to="6" text="e"/></param>
            <param name="Slot4" paramid="5"><item from="0" to="6" text="e"/></param>)");
        Picture("pics/in1.png", 10, 6);
        for (int k = 1; k <= 5; ++k)
        {
            Picture("pics/out" + std::to_string(k) + ".png", 30 + k, 8);
            Picture("pics/dout" + std::to_string(k) + ".png", 40 + k, 8);
        }
        for (int k = 1; k <= 4; ++k)
            Picture("pics/link" + std::to_string(k) + ".png", 80 * k, 5);
        Picture("pics/nostomp.png", 50, 4);
        Picture("pics/nsd.png", 60, 4);
    }

    static std::string Description(const std::string& attributes, const std::string& children)
    {
        return R"(<effect-pedals title="Chain" x="0" y="0" w="400" h="200" )" + attributes +
               R"(><multiple_params param="0"/><multiple_params param="1"/><multiple_params param="2"/>
              <multiple_params param="3"/><multiple_params param="4"/><multiple_params param="5"/>)" +
               children + "</effect-pedals>";
    }
    static std::string Attributes()
    {
        return R"(nb-slots="5" slot-width="SLOT*2" cable-in-img-path="PICS/in" cable-out-img-path="PICS/out"
              cable-direct-out-img-path="PICS/dout" cable-link-img-path="PICS/link"
              cable-nostomp-img-path="PICS/nostomp" cable-nostomp-direct-img-path="PICS/nsd")";
    }
    static std::string Children()
    {
        std::string children = R"(<smartcomponent title="Pedal Off" x="10" y="100" w="60" h="60"/>
              <smartcomponent title="Pedal On" x="10" y="100" w="60" h="60"/>
              <smartcomponent title="Label" x="0" y="0" w="10" h="10"/>)";
        for (const char* name : {"Empty", "A", "B", "C", "D"})
            children += std::string(R"(<smartcomponent title="Effect )") + name + R"(" x="0" y="120" w="50" h="50"/>)";
        return children;
    }
    static std::string Prelude()
    {
        return R"(<constants><double name="SLOT" value="40"/><string name="PICS" value="pics"/></constants>)";
    }

    EffectPedals& Chain()
    {
        EXPECT_TRUE(BuildView(Prelude(), Description(Attributes(), Children())));
        auto* chain = Find<EffectPedals>("Chain");
        EXPECT_NE(chain, nullptr);
        return *chain;
    }

    // The direct switch, the pedal and the four slots' effects, each written with notification.
    static void Set(int direct, int pedal, const std::vector<int>& effects)
    {
        for (int id = 2; id <= 5; ++id)
            SetParameter(id, 0.0f);
        SetParameter(0, At(direct, 2));
        SetParameter(1, At(pedal, 3));
        for (std::size_t i = 0; i < effects.size(); ++i)
            SetParameter(static_cast<int>(i) + 2, At(effects[i], kEffectItems));
    }

    // The shown cables, each with its picture's file name.
    static std::vector<std::string> ShownCables(EffectPedals& chain)
    {
        std::vector<std::string> shown;
        for (const auto& record : chain.GetChildRecords())
            if (record.name.find("Cable") != std::string::npos && record.component->isVisible())
                shown.push_back(record.name + " " +
                                DeclarativeUI::PathFileName(record.component->GetImageEntries().at(0).path));
        std::sort(shown.begin(), shown.end());
        return shown;
    }

    static SmartComponent& Child(EffectPedals& chain, const std::string& name)
    {
        SmartComponent* child = chain.GetChildComponent(name, false);
        EXPECT_NE(child, nullptr) << name;
        return *child;
    }

    // The names of the shown effects with their x.
    static std::map<std::string, int> ShownEffects(EffectPedals& chain)
    {
        std::map<std::string, int> shown;
        for (SmartComponent* effect : chain.GetEffects())
            if (effect->isVisible())
                shown[effect->getName().toStdString()] = effect->getX();
        return shown;
    }
};
} // namespace

// Every cable child is made once with the pictures and the bounds of the chain's geometry.
TEST_F(Pedals, BuildsTheCableChildren)
{
    EffectPedals& chain = Chain();
    EXPECT_EQ(chain.GetSlotCount(), 5);
    EXPECT_EQ(chain.GetPedals().size(), 2u);
    EXPECT_EQ(chain.GetEffects().size(), 5u);
    EXPECT_FALSE(Child(chain, "Label").isVisible());

    int ins = 0, links = 0, outs = 0;
    for (const auto& record : chain.GetChildRecords())
    {
        ins += record.name.rfind("In Cable ", 0) == 0 ? 1 : 0;
        links += record.name.rfind("Link Cable ", 0) == 0 ? 1 : 0;
        outs += record.name.rfind("Out Cable ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(ins, 5);
    EXPECT_EQ(links, 10);
    EXPECT_EQ(outs, 10);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"In Cable 2", {160, 107, 10, 6}},       {"Link Cable 1 to 3", {110, 80, 160, 5}},
        {"Link Cable 3 to 4", {270, 80, 80, 5}}, {"Out Cable 3", {30, 62, 54, 18}},
        {"No Stomp Cable", {314, 40, 70, 14}},   {"No Stomp Direct Cable", {318, 40, 80, 14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Child(chain, c.name).getBounds(), c.bounds) << c.name;
    // The pictures stay in front of every cable.
    EXPECT_TRUE(chain.GetPedals()[0]->isAlwaysOnTop());
    EXPECT_TRUE(chain.GetEffects()[0]->isAlwaysOnTop());
    EXPECT_EQ(chain.getIndexOfChildComponent(chain.GetChildComponent("No Stomp Direct Cable", false)), 0);
}

// Input, links and output follow the occupied slots; the output's list follows the direct switch.
TEST_F(Pedals, CablesJoinTheOccupiedSlots)
{
    EffectPedals& chain = Chain();
    struct Case
    {
        int direct, pedal;
        std::vector<int> effects;
        std::vector<int> active;
        std::vector<std::string> cables;
    };
    const Case cases[] = {
        {1, 0, {1, 0, 3, 0}, {1, 3}, {"In Cable 1 in1.png", "Link Cable 1 to 3 link2.png", "Out Cable 3 out4.png"}},
        {0, 0, {1, 0, 3, 0}, {1, 3}, {"In Cable 1 in1.png", "Link Cable 1 to 3 link2.png", "Out Cable 3 dout4.png"}},
        {1, 1, {0, 0, 0, 2}, {0, 4}, {"In Cable 0 in1.png", "Link Cable 0 to 4 link4.png", "Out Cable 4 out5.png"}},
        {0,
         2,
         {1, 2, 3, 4},
         {0, 1, 2, 3, 4},
         {"In Cable 0 in1.png", "Link Cable 0 to 1 link1.png", "Link Cable 1 to 2 link1.png",
          "Link Cable 2 to 3 link1.png", "Link Cable 3 to 4 link1.png", "Out Cable 4 dout5.png"}},
        {1, 0, {0, 0, 0, 0}, {}, {"No Stomp Cable nostomp.png"}},
        {0, 0, {0, 0, 0, 0}, {}, {"No Stomp Direct Cable nsd.png"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.effects) + " direct " + std::to_string(c.direct));
        Set(c.direct, c.pedal, c.effects);
        EXPECT_EQ(chain.GetActiveSlots(), c.active);
        EXPECT_EQ(ShownCables(chain), c.cables);
        // The pedal the parameter names, and only it.
        EXPECT_EQ(chain.GetPedals()[0]->isVisible(), c.pedal == 0);
        EXPECT_EQ(chain.GetPedals()[1]->isVisible(), c.pedal == 1);
    }
}

// Effects stand in one slot at most at trunc(w × fraction × slot) + 10; effect 0 is the empty
// slot's picture and stands in the last empty slot; a position beyond the effects shows nothing.
TEST_F(Pedals, EffectsTakeTheirSlots)
{
    EffectPedals& chain = Chain();
    Set(1, 0, {1, 0, 0, 4});
    EXPECT_EQ(ShownEffects(chain),
              (std::map<std::string, int>{{"Effect A", 90}, {"Effect Empty", 250}, {"Effect D", 330}}));

    // Slot 2 takes slot 4's effect: slot 4 is written empty without a notice of its own.
    SetParameter(3, At(4, kEffectItems));
    EXPECT_EQ(Parameter(5), 0.0f);
    EXPECT_EQ(ShownEffects(chain),
              (std::map<std::string, int>{{"Effect A", 90}, {"Effect D", 170}, {"Effect Empty", 330}}));
    EXPECT_EQ(chain.GetActiveSlots(), (std::vector<int>{1, 2}));

    // Positions 5 and 6 name no effect child: slot 1 shows nothing and the others stay.
    SetParameter(2, At(6, kEffectItems));
    EXPECT_EQ(ShownEffects(chain), (std::map<std::string, int>{{"Effect D", 170}, {"Effect Empty", 330}}));
    SetParameter(2, -3.0f);
    EXPECT_EQ(ShownEffects(chain), (std::map<std::string, int>{{"Effect D", 170}, {"Effect Empty", 330}}));

    // The slots follow the width.
    SetParameter(2, At(1, kEffectItems));
    chain.setSize(800, 200);
    EXPECT_EQ(ShownEffects(chain),
              (std::map<std::string, int>{{"Effect A", 170}, {"Effect D", 330}, {"Effect Empty", 650}}));
}

TEST_F(Pedals, RefusesDescriptionsWithoutALayout)
{
    struct Case
    {
        std::string attributes;
        std::string children;
        std::string error;
    };
    const std::string style =
        R"(<predefined-styles><predefined-style title="Cables" nb-slots="5"/></predefined-styles>)";
    const Case cases[] = {
        {R"(nb-slots="4" slot-width="80")", Children(), "effect-pedals - Wrong number of parameters: Chain"},
        {R"(nb-slots="6" slot-width="80")", Children(), "effect-pedals - Wrong number of parameters: Chain"},
        {R"(nb-slots="5" slot-width="SLOT-40")", Children(),
         "Invalid value SLOT-40 for attribute slot-width in node effect-pedals"},
        {R"(nb-slots="5" slot-width="80")", R"(<smartcomponent title="Effect A" x="0" y="0" w="5" h="5"/>)",
         "effect-pedals - No pedal child: Chain"},
        {R"(slot-width="80")", Children(), "Attribute (nb-slots) required not defined"},
        {R"(nb-slots="5")", Children(), "Attribute (slot-width) required not defined"},
        {R"(nb-slots="five" slot-width="80")", Children(), "invalid stoi argument"},
        {R"(nb-slots="99999999999" slot-width="80")", Children(), "stoi argument out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        NewView();
        ExpectRefused([&] { return BuildView(Prelude(), Description(c.attributes, c.children)); }, c.error);
    }
    // "nb-slots" read from the style, the images left empty: a chain of bare cables.
    NewView();
    ASSERT_TRUE(BuildView(Prelude() + style, Description(R"(predefined-style="Cables" slot-width="80")", Children())));
    EffectPedals* chain = Find<EffectPedals>("Chain");
    ASSERT_NE(chain, nullptr);
    Set(0, 0, {0, 0, 0, 0});
    EXPECT_TRUE(Child(*chain, "No Stomp Direct Cable").isVisible());
    EXPECT_EQ(Child(*chain, "No Stomp Direct Cable").getWidth(), 20);
}

namespace
{
// Three effects of three positions each; effect 2's third picture is "Effect12".
class StompsTest : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(R"(<param name="E1" paramid="0" defaultvalnorm="0.5"><item from="0" to="2" text="p"/></param>
            <param name="E2" paramid="1" defaultvalnorm="0.9"><item from="0" to="2" text="p"/></param>
            <param name="E3" paramid="2" defaultvalnorm="0.1"><item from="0" to="2" text="p"/></param>)");
    }

    Stomps& Build3()
    {
        std::string children;
        for (const char* name : {"Effect A1", "Effect B1", "Effect C1", "Effect A2", "Effect B2", "Effect12",
                                 "Effect A3", "Effect B3", "Effect C3", "Other"})
            children += std::string(R"(<smartcomponent title=")") + name + R"(" x="0" y="0" w="20" h="20"/>)";
        EXPECT_TRUE(Build(R"(<stomps title="Stomps" x="0" y="0" w="300" h="100" nb-effects="3">
            <multiple_params param="0"/><multiple_params param="1"/><multiple_params param="2"/>)" +
                          children +
                          R"(<stomp-cable title="Cable" x="0" y="0" w="5" h="5" from-slot="1" to-slot="3"/>
            </stomps>)"));
        auto* stomps = Find<Stomps>("Stomps");
        EXPECT_NE(stomps, nullptr);
        return *stomps;
    }

    static std::vector<std::string> Shown(Stomps& stomps)
    {
        std::vector<std::string> shown;
        for (const auto& pictures : stomps.GetStompLists())
            for (SmartComponent* picture : pictures)
                if (picture->isVisible())
                    shown.push_back(picture->getName().toStdString());
        return shown;
    }
};
} // namespace

// Effect 1 moved to effect 2's position takes it; effect 2 gets effect 1's old one, written
// without a notice (a notice would move effect 1 back).
TEST_F(StompsTest, MovingOntoAnotherEffectSwapsThem)
{
    Stomps& stomps = Build3();
    ASSERT_EQ(stomps.GetStompLists().size(), 3u);
    EXPECT_EQ(stomps.GetStompLists()[1].back()->getName(), "Effect12");
    EXPECT_TRUE(stomps.IsReady());
    EXPECT_TRUE(Find<SmartComponent>("Other")->isVisible());
    EXPECT_EQ(Find<StompCable>("Cable")->GetFromSlot(), 1);
    EXPECT_EQ(Find<StompCable>("Cable")->GetToSlot(), 3);
    // Shown only when the widget lays itself out or a position changes.
    SetParameter(2, 0.1f);
    EXPECT_EQ(Shown(stomps), (std::vector<std::string>{"Effect B1", "Effect12", "Effect A3"}));

    SetParameter(0, 0.9f);
    EXPECT_FLOAT_EQ(Parameter(0), 0.9f);
    EXPECT_FLOAT_EQ(Parameter(1), 0.5f);
    EXPECT_FLOAT_EQ(Parameter(2), 0.1f);
    EXPECT_EQ(Shown(stomps), (std::vector<std::string>{"Effect C1", "Effect B2", "Effect A3"}));
    EXPECT_EQ(stomps.GetLastValues(), (std::map<int, float>{{0, 0.9f}, {1, 0.5f}, {2, 0.1f}}));

    // A negative position names no picture.
    SetParameter(2, -1.0f);
    EXPECT_EQ(Shown(stomps), (std::vector<std::string>{"Effect C1", "Effect B2"}));
}

TEST_F(StompsTest, NothingHappensBeforeTheChildrenLoad)
{
    Stomps stomps("Early", builder.get(), {0, 1}, 2);
    auto* picture = new SmartComponent("Effect1");
    stomps.addAndMakeVisible(picture);
    stomps.AddChildComponent(picture);
    SetParameter(0, 0.9f);
    stomps.OnParameterChanged(0);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_TRUE(stomps.GetLastValues().empty());

    stomps.UpdateAfterChildrenLoading();
    EXPECT_FALSE(picture->isVisible());
    EXPECT_EQ(stomps.GetLastValues(), (std::map<int, float>{{0, 0.9f}, {1, 0.9f}}));
}

TEST_F(StompsTest, RefusesBadDescriptions)
{
    struct Case
    {
        std::string xml;
        std::string error;
    };
    const Case cases[] = {
        {R"(<stomps title="S" x="0" y="0" w="10" h="10"><multiple_params param="0"/></stomps>)",
         "Attribute (nb-effects) required not defined"},
        {R"(<stomps title="S" x="0" y="0" w="10" h="10" nb-effects="1"><multiple_params param="0"/>
            <smartcomponent title="EffectX" x="0" y="0" w="5" h="5"/></stomps>)",
         "invalid stoi argument"},
        {R"(<stomps title="S" x="0" y="0" w="10" h="10" nb-effects="1"/>)", "No parameter passed to component: S"},
        {R"(<stomps title="S" x="0" y="0" w="10" h="10" nb-effects="1" param="0"/>)",
         "stomps - Wrong number of parameters: S"},
        {R"(<stomp-cable title="S" x="0" y="0" w="10" h="10" to-slot="2"/>)",
         "Attribute (from-slot) required not defined"},
        {R"(<stomp-cable title="S" x="0" y="0" w="10" h="10" from-slot="2"/>)",
         "Attribute (to-slot) required not defined"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        NewView();
        ExpectRefused([&] { return Build(c.xml); }, c.error);
    }
    // Counts beyond the nine an effect's last digit can name, or below one, build without lists to fill.
    for (const char* count : {"2000000000", "-4", "abc"})
    {
        NewView();
        ASSERT_TRUE(Build(std::string(R"(<stomps title="S" x="0" y="0" w="10" h="10" nb-effects=")") + count +
                          R"("><multiple_params param="0"/>
            <smartcomponent title="Effect1" x="0" y="0" w="5" h="5"/></stomps>)"))
            << count;
        EXPECT_LE(Find<Stomps>("S")->GetStompLists().size(), 9u);
        SetParameter(0, 0.5f);
    }
}

namespace
{
// Three slots of six positions over four modules, 300 wide: slot i starts at x = 100·i.
class Modules : public nrv::test::ExtendedWidgetTest
{
protected:
    static constexpr int kItems = 6;

    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(R"(<param name="S1" paramid="0"><item from="0" to="5" text="m"/></param>
            <param name="S2" paramid="1"><item from="0" to="5" text="m"/></param>
            <param name="S3" paramid="2"><item from="0" to="5" text="m"/></param>)");
        SetParameter(0, At(1, kItems));
        SetParameter(1, At(2, kItems));
        SetParameter(2, At(0, kItems));
    }

    ModuleManager& Rack(int modules = 4, int slots = 3)
    {
        std::string xml = R"(<modulemanager title="Rack" x="0" y="0" w="300" h="100">)";
        for (int i = 0; i < slots; ++i)
            xml += R"(<multiple_params param=")" + std::to_string(i) + R"("/>)";
        for (int m = 0; m < modules; ++m)
            xml += R"(<smartcomponent title="Module)" + std::to_string(m) + R"(" x="5" y="10" w="90" h="80"/>)";
        EXPECT_TRUE(Build(xml + "</modulemanager>"));
        auto* rack = Find<ModuleManager>("Rack");
        EXPECT_NE(rack, nullptr);
        return *rack;
    }

    SmartComponent& Module(int m) { return *Find<SmartComponent>("Module" + std::to_string(m)); }
};
} // namespace

TEST_F(Modules, SlotsPlaceTheirModules)
{
    ModuleManager& rack = Rack();
    EXPECT_EQ(rack.GetModules().size(), 4u);
    EXPECT_FLOAT_EQ(rack.GetSlotWidthFactor(), 1.0f / 3.0f);
    EXPECT_EQ(rack.GetSlotModules(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Module(1).getPosition(), juce::Point<int>(0, 10));
    EXPECT_EQ(Module(2).getPosition(), juce::Point<int>(100, 10));
    EXPECT_TRUE(Module(1).isVisible() && Module(2).isVisible());
    EXPECT_FALSE(Module(3).isVisible());
    // The empty slot names module 0: it keeps where and how the view made it.
    EXPECT_TRUE(Module(0).isVisible());
    EXPECT_EQ(Module(0).getPosition(), juce::Point<int>(5, 10));
    EXPECT_TRUE(Module(0).isAlwaysOnTop());

    const auto signals = nrv::test::RecordSignal<int, int>(rack, "ModuleChanged");
    // Slot 2 takes module 2 from slot 1, which is written empty; every occupied slot reports.
    SetParameter(2, At(2, kItems));
    EXPECT_EQ(Parameter(1), 0.0f);
    EXPECT_EQ(Module(2).getPosition(), juce::Point<int>(200, 10));
    EXPECT_TRUE(Module(2).isVisible());
    EXPECT_EQ(*signals, (std::vector<std::string>{"1,1", "2,1"}));
    // Slot 1's record keeps the module it lost.
    EXPECT_EQ(rack.GetSlotModules(), (std::vector<int>{1, 2, 2}));

    // Emptying slot 0 removes module 1.
    signals->clear();
    SetParameter(0, At(0, kItems));
    EXPECT_FALSE(Module(1).isVisible());
    EXPECT_EQ(*signals, (std::vector<std::string>{"1,0", "2,1"}));

    // The placed module keeps its slot when the rack is resized.
    rack.setSize(600, 100);
    EXPECT_EQ(Module(2).getX(), 400);
    EXPECT_EQ(Module(2).getWidth(), 180);
}

// A module that stands at its slot's x already has its record moved there too, so a resize keeps
// it in its slot.
TEST_F(Modules, AModuleAlreadyAtItsSlotsXKeepsItsSlotOnResize)
{
    ModuleManager& rack = Rack();
    Module(3).setTopLeftPosition(200, 10);
    SetParameter(2, At(3, kItems));
    EXPECT_EQ(Module(3).getPosition(), juce::Point<int>(200, 10));
    EXPECT_TRUE(Module(3).isVisible());
    rack.setSize(600, 100);
    EXPECT_EQ(Module(3).getX(), 400);
}

// A position beyond the modules, in the changed slot or another one, is logged and ignored.
TEST_F(Modules, PositionsBeyondTheModulesAreIgnored)
{
    ModuleManager& rack = Rack();
    const auto signals = nrv::test::RecordSignal<int, int>(rack, "ModuleChanged");
    nrv::test::CapturedLogLines log("parameters error\n");

    SetParameter(0, At(5, kItems));
    EXPECT_EQ(log.Count("Module Manager - Incorrect index value"), 1);
    EXPECT_EQ(rack.GetSlotModules(), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(signals->empty());
    EXPECT_EQ(Module(1).getPosition(), juce::Point<int>(0, 10));

    // Slot 1 names module 4 unannounced; slot 2 then changes and places only what exists.
    BasicParametersDescriptors::GetInstance()->SetValue(1, At(4, kItems), false);
    SetParameter(2, At(3, kItems));
    EXPECT_EQ(Module(3).getPosition(), juce::Point<int>(200, 10));
    EXPECT_TRUE(Module(3).isVisible());
    EXPECT_EQ(*signals, (std::vector<std::string>{"3,1"}));
    EXPECT_EQ(log.Count("Module Manager - Incorrect index value"), 1);

    // An id the rack is not bound to is refused the same way.
    rack.OnParameterChanged(7);
    EXPECT_EQ(log.Count("Module Manager - Incorrect index value"), 2);
}

TEST_F(Modules, NeedsTwoSlotsAndTwoModules)
{
    const std::string text = "Module Manager - This component must contain at least two modules";
    ExpectRefused(
        [&]
        {
            return Build(R"(<modulemanager title="Rack" x="0" y="0" w="300" h="100">
        <multiple_params param="0"/><smartcomponent title="M0" x="0" y="0" w="5" h="5"/>
        <smartcomponent title="M1" x="0" y="0" w="5" h="5"/></modulemanager>)");
        },
        text);
    NewView();
    ExpectRefused(
        [&]
        {
            return Build(R"(<modulemanager title="Rack" x="0" y="0" w="300" h="100"
        param="0"/>)");
        },
        text);
    NewView();
    ExpectRefused(
        [&]
        {
            return Build(R"(<modulemanager title="Rack" x="0" y="0" w="300" h="100">
        <multiple_params param="0"/><multiple_params param="1"/>
        <smartcomponent title="M0" x="0" y="0" w="5" h="5"/></modulemanager>)");
        },
        text);
}

// "empty-index" names the position that means an empty slot; module 0 is then a module, and the
// emptied slot is written the empty position's value, 3 / 3 over four positions.
TEST_F(Modules, TheEmptyIndexIsTheDescriptionsChoice)
{
    Parameters(R"(<param name="S1" paramid="0"><item from="0" to="3" text="m"/></param>
        <param name="S2" paramid="1" defaultvalnorm="0.9"><item from="0" to="3" text="m"/></param>
        <param name="S3" paramid="2" defaultvalnorm="0.9"><item from="0" to="3" text="m"/></param>)");
    ASSERT_TRUE(Build(R"(<modulemanager title="Rack" x="0" y="0" w="300" h="100" empty-index="3">
        <multiple_params param="0"/><multiple_params param="1"/><multiple_params param="2"/>
        <smartcomponent title="Module0" x="5" y="10" w="90" h="80"/>
        <smartcomponent title="Module1" x="5" y="10" w="90" h="80"/>
        <smartcomponent title="Module2" x="5" y="10" w="90" h="80"/>
        <smartcomponent title="Module3" x="5" y="10" w="90" h="80"/></modulemanager>)"));
    EXPECT_EQ(Find<ModuleManager>("Rack")->GetEmptyIndex(), 3);
    EXPECT_EQ(Module(0).getPosition(), juce::Point<int>(0, 10));
    EXPECT_FALSE(Module(1).isVisible());
    EXPECT_FALSE(Module(2).isVisible());
    EXPECT_TRUE(Module(3).isVisible());

    SetParameter(2, At(0, 4));
    EXPECT_FLOAT_EQ(Parameter(0), 1.0f);
    EXPECT_EQ(Module(0).getPosition(), juce::Point<int>(200, 10));
    EXPECT_EQ(Find<ModuleManager>("Rack")->GetSlotModules(), (std::vector<int>{0, 3, 0}));
}
