/*
 * GoogleTest cases that work a cable patch panel through mouse events, menus, timer callbacks and
 * parameter changes. The string builders put together a panel description: inputs in a left
 * column, each bound to a parameter, and outputs in a right column, each naming a value text. The
 * CablePanel fixture installs a test clock, a test pointer and a scripted modal, builds the
 * description and sends the gestures. Parameters are the state the panel and the tests share, so a
 * patch is checked as a parameter value beside drag state, borders, cables and recorded menus.
 * Loops that build several panels call NewView before each one.
 */
#include "platform/Process.h"
#include "platform/ScriptedModal.h"
#include "tests/uilibrary/widgets/extended/ExtendedTestSupport.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/cables/CableManager.h"
#include "uilibrary/widgets/extended/cables/CableOutput.h"
#include "uilibrary/widgets/extended/cables/CablePointer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib;
using DeclarativeUI::SmartComponent;

namespace
{
// Five values: "none" (the none index, 0), then A to D; outputs 1 to 3 take A to C and output 4
// takes "none", so D (4) lies beyond the four-entry output table.
const char* const kParameters =
    R"(<param name="Patch 1" paramid="0"><item text="none"/><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
       <param name="Patch 2" paramid="1"><item text="none"/><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
       <param name="Patch 3" paramid="2"><item text="none"/><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
       <param name="Patch 4" paramid="3"><item text="none"/><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
       <param name="Spare" paramid="4"><item text="none"/><item text="A"/><item text="B"/><item text="C"/><item text="D"/></param>
       <param name="Level" paramid="9"/>)";

// Normalised parameter value for a value index. Five values span 0 to 1 in steps of a quarter, so
// At(1) is 0.25 and At(4) is 1. Quarters are exact in binary, which lets the tests compare whole
// vectors of them for equality.
float At(int index)
{
    return static_cast<float>(index) / 4.0f;
}

// Time handed to the code under test. It changes only when the fixture or a test assigns it, so
// cable motion does not depend on how fast the test runs.
std::int64_t gClock = 0;
std::int64_t TestClock()
{
    return gClock;
}

// Button state and screen position reported through TestPointer; tests assign it as {button down,
// position}.
CablePointerState gPointer;
CablePointerState TestPointer()
{
    return gPointer;
}

// A menu as one line: "[header]", "title{items}" for a submenu, "text=id" for an item, "*" after
// what is ticked, "---" for a separator.
std::string Describe(const juce::PopupMenu& menu)
{
    std::string text;
    // The iterator starts ahead of the first item, so next() has to run before getItem(). It walks
    // one level only; deeper levels come from the recursion below.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (!text.empty())
            text += " | ";
        // A ticked submenu is marked before its brace and a ticked item after its id, as in
        // "Near*{A=11 | B=12*}".
        const std::string tick = item.isTicked ? "*" : "";
        // Separators and headers are sorted out first; further down they would be printed with an
        // id, as if they could be chosen.
        if (item.isSeparator)
            text += "---";
        else if (item.isSectionHeader)
            text += "[" + item.text.toStdString() + "]";
        else if (item.subMenu != nullptr)
            text += item.text.toStdString() + tick + "{" + Describe(*item.subMenu) + "}";
        else
            text += item.text.toStdString() + "=" + std::to_string(item.itemID) + tick;
    }
    return text;
}

// Answers as the scripted modal does and keeps every menu it was shown.
class MenuModal : public nrv::platform::ScriptedModal
{
public:
    int ShowMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        // Kept as text, because the menu belongs to the caller and may be gone when a test looks
        // at it. It is recorded whatever the scripted answer is, so a dismissed menu counts too.
        menus.push_back(Describe(menu));
        return ScriptedModal::ShowMenu(menu, options);
    }
    std::vector<std::string> menus;
};

// The title counts from 1 and the param id from 0. Inputs stand 60 apart at x 20, so Input(3) has
// y 20 + 60 * 2 = 140 and param 2. The extra text goes inside the opening tag, the children
// between the tags.
std::string Input(int i, const std::string& extra = "", const std::string& children = "")
{
    return "<cableinput title=\"Patch In " + std::to_string(i) + "\" x=\"20\" y=\"" +
           std::to_string(20 + 60 * (i - 1)) + "\" w=\"40\" h=\"40\" param=\"" + std::to_string(i - 1) + "\" " + extra +
           ">" + children + "</cableinput>";
}

// Uses the same rows as Input, so input 2 and output 2 are both centred on y 100. The position of
// the target text in the item list picks the entry in the manager's output table: "B" fills entry
// 2.
std::string Output(int j, const std::string& target, const std::string& colour)
{
    return "<cableoutput title=\"Patch Out " + std::to_string(j) + "\" x=\"300\" y=\"" +
           std::to_string(20 + 60 * (j - 1)) + "\" w=\"40\" h=\"40\" out-target=\"" + target + "\" cable-color=\"" +
           colour + "\"/>";
}

// The full set for a panel with four inputs and four outputs. The last output targets "none", so
// the none index has an output entry of its own.
std::string Connectors()
{
    return Input(1) + Input(2) + Input(3) + Input(4) + Output(1, "A", "ffff0000") + Output(2, "B", "ff00ff00") +
           Output(3, "C", "ff0000ff") + Output(4, "none", "ffffffff");
}

// An empty parameters string stands for the default binding to ids 0 to 3, whereas an empty
// children string really gives a panel without connectors. The counts in the attributes have to
// agree with the bindings, or the build is refused.
std::string Panel(const std::string& attributes = R"(nb-inputs="4" nb-outputs="4" none-index="0")",
                  const std::string& children = Connectors(), const std::string& parameters = "")
{
    const std::string bound = parameters.empty() ? R"(<multiple_params param="0"/><multiple_params param="1"/>
        <multiple_params param="2"/><multiple_params param="3"/>)"
                                                 : parameters;
    return R"(<cablemanager title="Patch" x="0" y="0" w="400" h="300" )" + attributes + ">" + bound + children +
           "</cablemanager>";
}

// Expects a failed build and exactly one logged match for the text, so a panel refused for a
// different reason fails the test as well. The capture is set up before build runs, as it has to
// be there when the error is logged.
void ExpectRefused(const std::function<bool()>& build, const std::string& text)
{
    nrv::test::CapturedLogLines log("gui error\n");
    EXPECT_FALSE(build());
    EXPECT_EQ(log.Count(text), 1) << text;
}

// BuildPanel sets the manager member; the helpers that use the panel's coordinates or walk its
// tables need that call first.
class CablePanel : public nrv::test::ExtendedWidgetTest
{
protected:
    void SetUp() override
    {
        ExtendedWidgetTest::SetUp();
        Parameters(kParameters);
        // These globals outlive a single test, so they are put back to their starting values
        // before the sources that read them are installed.
        gClock = 0;
        gPointer = {};
        nrv::platform::SetSystemTimeSource(&TestClock);
        SetCablePointerSource(&TestPointer);
    }

    void TearDown() override
    {
        // The base goes first, so whatever it tears down still sees the test clock and pointer;
        // only then are the sources taken out.
        ExtendedWidgetTest::TearDown();
        SetCablePointerSource(nullptr);
        nrv::platform::SetSystemTimeSource(nullptr);
    }

    CableManager& BuildPanel(const std::string& description = Panel())
    {
        // EXPECT is used because a failing ASSERT returns without a value and therefore does not
        // compile in a function that has a result.
        EXPECT_TRUE(Build(description));
        manager = Find<CableManager>("Patch");
        EXPECT_NE(manager, nullptr);
        return *manager;
    }

    // The name has to be that of a component in the current view, as the pointer is dereferenced
    // directly. The reference ends with the component, for example when a test deletes it.
    SmartComponent& Connector(const std::string& name) { return *builder->FindComponent(name); }

    // Left-button gestures of a connector; points in the manager's coordinates.
    void Press(SmartComponent& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // The press lands at (5, 5) inside the connector, the same start point MovedTo gives its
        // drag events, so the gesture is consistent from press to release.
        c.mouseDown(nrv::test::MouseAt(c, 5.0f, 5.0f, mods));
    }
    juce::MouseEvent MovedTo(SmartComponent& c, juce::Point<int> at, juce::ModifierKeys mods)
    {
        // Mouse events are local to the component that receives them. For Patch In 1 at (20, 20)
        // the panel point (320, 100) becomes (300, 80).
        const juce::Point<float> local = c.getLocalPoint(manager, at.toFloat());
        return nrv::test::DragEvent(c, 5.0f, 5.0f, local.x, local.y, mods);
    }
    void DragTo(SmartComponent& c, juce::Point<int> at,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseDrag(MovedTo(c, at, mods));
    }
    void ReleaseAt(SmartComponent& c, juce::Point<int> at,
                   juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        c.mouseUp(MovedTo(c, at, mods));
    }
    juce::Point<int> CentreOf(const std::string& name)
    {
        // Inputs cover x 20 to 60, outputs x 300 to 340, and the lowest connector ends at y 240,
        // so this point is inside the 400 by 300 panel but on no connector.
        if (name.empty())
            return {200, 290};
        SmartComponent& c = Connector(name);
        return c.getBounds().getCentre();
    }

    bool AnyBorder()
    {
        for (CableInput* input : manager->GetInputs())
            if (input->IsBorderOn())
                return true;
        // An output's entry turns null once that output is deleted, hence the check before use.
        for (CableOutput* output : manager->GetOutputs())
            if (output != nullptr && output->IsBorderOn())
                return true;
        return false;
    }
    bool AllBorders(bool inputs)
    {
        // A false result means that at least one border on that side is off, not that all of them
        // are; AnyBorder is the check for a panel at rest.
        if (inputs)
        {
            for (CableInput* input : manager->GetInputs())
                if (!input->IsBorderOn())
                    return false;
            return true;
        }
        for (CableOutput* output : manager->GetOutputs())
            if (output != nullptr && !output->IsBorderOn())
                return false;
        return true;
    }

    // The four parameters bound by default, in the order of the inputs; "Spare" and "Level" are
    // left out.
    std::vector<float> Values() { return {Parameter(0), Parameter(1), Parameter(2), Parameter(3)}; }

    CableManager* manager = nullptr;
    MenuModal modal;
    // Built from modal, so it has to be declared after it: members are created in this order and
    // destroyed in reverse, which keeps modal alive for as long as this one exists.
    nrv::platform::ScopedModal scoped{modal};
};
} // namespace

// Every press-and-release pair: what is written, that the patch is lifted when the drag begins,
// and that the panel is back at rest afterwards.
TEST_F(CablePanel, DragsPatchThroughTheParametersOnly)
{
    struct Case
    {
        const char* name;
        std::vector<float> before;
        const char* press;
        const char* release; // "" for empty space
        bool right;
        // 0 is no drag, 1 a drag from an unpatched input, 2 from a patched input and 3 from an
        // output.
        int state;     // during the drag
        // The side that can take the drop is lit: outputs in state 1, inputs in states 2 and 3.
        int bordersOn; // 0 none, 1 inputs, 2 outputs
        // A drop on the wrong side or on empty space does not restore a lifted patch: A carried
        // from input 1 to output 2 ends as none, not as A or B. Carried to input 2, which held C,
        // it replaces that patch, so the first two values become 0 and 0.25.
        std::vector<float> after;
    };
    const Case cases[] = {
        {"unpatched onto output",
         {At(0), At(0), At(0), At(0)},
         "Patch In 1",
         "Patch Out 2",
         false,
         1,
         2,
         {At(2), At(0), At(0), At(0)}},
        {"unpatched onto input",
         {At(0), At(0), At(0), At(0)},
         "Patch In 1",
         "Patch In 2",
         false,
         1,
         2,
         {At(0), At(0), At(0), At(0)}},
        {"unpatched onto space",
         {At(0), At(3), At(0), At(0)},
         "Patch In 1",
         "",
         false,
         1,
         2,
         {At(0), At(3), At(0), At(0)}},
        {"patched onto output",
         {At(1), At(0), At(0), At(0)},
         "Patch In 1",
         "Patch Out 2",
         false,
         2,
         1,
         {At(0), At(0), At(0), At(0)}},
        {"patched onto input moves the patch",
         {At(1), At(3), At(0), At(0)},
         "Patch In 1",
         "Patch In 2",
         false,
         2,
         1,
         {At(0), At(1), At(0), At(0)}},
        {"patched onto space",
         {At(2), At(0), At(0), At(0)},
         "Patch In 1",
         "",
         false,
         2,
         1,
         {At(0), At(0), At(0), At(0)}},
        {"output onto input",
         {At(0), At(0), At(0), At(1)},
         "Patch Out 3",
         "Patch In 2",
         false,
         3,
         1,
         {At(0), At(3), At(0), At(1)}},
        {"output onto output",
         {At(0), At(0), At(0), At(0)},
         "Patch Out 3",
         "Patch Out 1",
         false,
         3,
         1,
         {At(0), At(0), At(0), At(0)}},
        {"output onto space",
         {At(0), At(0), At(0), At(0)},
         "Patch Out 3",
         "",
         false,
         3,
         1,
         {At(0), At(0), At(0), At(0)}},
        // A value below every index: unpatched and without an output entry.
        {"no output entry",
         {-0.5f, At(0), At(0), At(0)},
         "Patch In 1",
         "Patch Out 1",
         false,
         1,
         2,
         {At(1), At(0), At(0), At(0)}},
        {"right button ignored",
         {At(1), At(0), At(0), At(0)},
         "Patch In 1",
         "Patch Out 2",
         true,
         0,
         0,
         {At(1), At(0), At(0), At(0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh view, and the parameters are set before the panel is built, so
        // the panel has to take its starting patches from them.
        NewView();
        for (int id = 0; id < 4; ++id)
            SetParameter(id, c.before[static_cast<std::size_t>(id)]);
        BuildPanel();
        ASSERT_NE(manager, nullptr);
        // Attached before the press so that no signal of the gesture is missed.
        const auto dragged = nrv::test::RecordSignal<int>(*manager, "ComponentDraggedY");
        const juce::ModifierKeys mods =
            c.right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        SmartComponent& pressed = Connector(c.press);
        // "Patch In " is nine characters long, so the digit is at offset 9: "Patch In 1" gives
        // slot 0. An output gives -1, which is never used as an id because slot is read only in
        // states 1 and 2, where an input was pressed.
        const int slot = std::string(c.press).find(" In ") != std::string::npos ? std::stoi(c.press + 9) - 1 : -1;
        const juce::Point<int> target = CentreOf(c.release);

        Press(pressed, mods);
        DragTo(pressed, target, mods);
        EXPECT_EQ(manager->GetDragState(), c.state);
        EXPECT_EQ(manager->GetCurrentCable().GetStyle().isVisible(), c.state != 0);
        EXPECT_EQ(AllBorders(true), c.bordersOn == 1);
        EXPECT_EQ(AllBorders(false), c.bordersOn == 2);
        if (c.state == 1 || c.state == 2)
        {
            // This also holds for the case that starts at -0.5: beginning the drag writes the none
            // value, 0.
            EXPECT_FLOAT_EQ(Parameter(slot), At(0)) << "the patch is lifted when the drag begins";
        }
        if (c.state != 0)
        {
            // The signal carries the pointer's y in the panel's coordinates as text: "100" over
            // Patch Out 2, "290" over empty space.
            EXPECT_EQ(dragged->back(), std::to_string(target.y));
            // The carried cable ends under the pointer.
            const CableParticle& end = manager->GetCurrentCable().GetParticles().back();
            EXPECT_EQ(juce::Point<int>(static_cast<int>(end.GetX()), static_cast<int>(end.GetY())), target);
        }

        ReleaseAt(pressed, target, mods);
        // Compares all four inputs, so a write to an input that took no part in the gesture is
        // caught too.
        EXPECT_EQ(Values(), c.after);
        EXPECT_EQ(manager->GetDragState(), 0);
        EXPECT_FALSE(AnyBorder());
        EXPECT_FALSE(manager->GetCurrentCable().GetStyle().isVisible());
    }
}

// The carried cable's colour: the pressed output's hover colour, the patched output's for an
// input, the look's "sc-hover" when the value has no output.
TEST_F(CablePanel, CarriedCableTakesTheHoverColour)
{
    // Patches input 2 to output 2, which is why pressing that input below should pick up output
    // 2's hover colour.
    SetParameter(1, At(2));
    BuildPanel();
    Connector("Patch Out 1").SetHoverColour(juce::Colour(0xff112233));
    Connector("Patch Out 2").SetHoverColour(juce::Colour(0xff445566));
    const struct
    {
        const char* press;
        juce::Colour colour;
    } cases[] = {
        {"Patch Out 1", juce::Colour(0xff112233)},
        {"Patch In 2", juce::Colour(0xff445566)},
    };
    // Expected shades come from a table built from the expected colour, not from fixed numbers, so
    // the test checks which colour was chosen and not how shades are worked out.
    CableStyle reference("Reference", 5, 40);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.press);
        SmartComponent& pressed = Connector(c.press);
        Press(pressed);
        DragTo(pressed, {200, 290});
        reference.BuildShadeTable(c.colour);
        EXPECT_EQ(manager->GetCurrentCable().GetStyle().GetShade(200), reference.GetShade(200));
        // The release over empty space puts the panel back at rest for the next press. It also
        // leaves input 2 unpatched.
        ReleaseAt(pressed, {200, 290});
    }
    // At(0) would not do here, since Patch Out 4 targets "none" and fills entry 0. A value below 0
    // finds no output at all, which leads to the look's colour.
    SetParameter(0, -0.5f);
    SmartComponent& input = Connector("Patch In 1");
    Press(input);
    DragTo(input, {200, 290});
    reference.BuildShadeTable(AColour::GetInstance()->GetColour("sc-hover"));
    EXPECT_EQ(manager->GetCurrentCable().GetStyle().GetShade(200), reference.GetShade(200));
    ReleaseAt(input, {200, 290});
}

// Index at or below the none index: no cable; above: a cable from the input's centre to the
// centre of the output at that index, in its colour; no output entry: no cable.
TEST_F(CablePanel, DrawsOneCablePerPatch)
{
    BuildPanel();
    const struct
    {
        float value;
        const char* output; // nullptr: no cable
        juce::Colour colour;
    } cases[] = {
        {-0.5f, nullptr, {}},
        {At(0), nullptr, {}},
        {At(1), "Patch Out 1", juce::Colour(0xffff0000)},
        {At(2), "Patch Out 2", juce::Colour(0xff00ff00)},
        {At(3), "Patch Out 3", juce::Colour(0xff0000ff)},
        {At(4), nullptr, {}},
    };
    // The same rope is moved, recoloured, shown or hidden as the parameter changes, so one
    // reference serves all cases.
    CableRope& cable = *manager->GetCable(0);
    CableStyle reference("Reference", 5, 40);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        SetParameter(0, c.value);
        // ASSERT, because the end points and colour below mean something only for a cable that
        // shows. At(4) is D with index 4, one past the last entry of the four-entry output table.
        ASSERT_EQ(cable.GetStyle().isVisible(), c.output != nullptr);
        if (c.output == nullptr)
            continue;
        const CableParticle& from = cable.GetParticles().front();
        const CableParticle& to = cable.GetParticles().back();
        // Patch In 1 covers 20 to 60 in both directions, so its centre is (40, 40).
        EXPECT_EQ(juce::Point<double>(from.GetX(), from.GetY()), juce::Point<double>(40.0, 40.0));
        EXPECT_EQ(juce::Point<double>(to.GetX(), to.GetY()), CentreOf(c.output).toDouble());
        reference.BuildShadeTable(c.colour);
        EXPECT_EQ(cable.GetStyle().GetShade(128), reference.GetShade(128));
    }
    // Every cable and the carried one draw as wide as the first input.
    EXPECT_EQ(cable.GetStyle().GetLineWidth(), 40);
    EXPECT_EQ(manager->GetCurrentCable().GetStyle().GetLineWidth(), 40);
    EXPECT_EQ(cable.GetStyle().getName(), "Cable Input 1");
}

// Hiding a connector while the panel shows unpatches it; while the panel is hidden it only hides
// the cable.
TEST_F(CablePanel, HiddenConnectorsDrawNoCable)
{
    // Inputs 1 and 2 share output A, so hiding that single output has to clear two parameters.
    SetParameter(0, At(1));
    SetParameter(1, At(1));
    SetParameter(2, At(2));
    BuildPanel();
    ASSERT_TRUE(manager->GetCable(0)->GetStyle().isVisible());

    Connector("Patch Out 1").setVisible(false);
    EXPECT_EQ(Values(), (std::vector<float>{At(0), At(0), At(2), At(0)}));
    // The same from the other end: hiding an input clears its own parameter.
    Connector("Patch In 3").setVisible(false);
    EXPECT_EQ(Values(), (std::vector<float>{At(0), At(0), At(0), At(0)}));

    manager->setVisible(false);
    // One connector is hidden for each cable checked below: the output that input 1 is patched to,
    // and input 4 itself. The values written afterwards stay in the parameters, yet neither cable
    // may show.
    Connector("Patch Out 2").setVisible(false);
    Connector("Patch In 4").setVisible(false);
    manager->setVisible(true);
    SetParameter(0, At(2));
    SetParameter(3, At(3));
    EXPECT_EQ(Values(), (std::vector<float>{At(2), At(0), At(0), At(3)}));
    EXPECT_FALSE(manager->GetCable(0)->GetStyle().isVisible());
    EXPECT_FALSE(manager->GetCable(3)->GetStyle().isVisible());
}

TEST_F(CablePanel, OutputMenuConnectsAndDisconnects)
{
    // Two inputs start on A, so the removal item of that output's menu has two patches to clear.
    SetParameter(1, At(1));
    SetParameter(3, At(1));
    // On the manager, display-order lists input indices from 0 in the order shown, so "3_2" gives
    // Patch 4 and then Patch 3. The submenu without a display-order builds without an error and
    // adds nothing to the menu.
    BuildPanel(
        Panel(R"(nb-inputs="4" nb-outputs="4" none-index="0")",
              R"(<input-submenu title="Left" display-order="0_1"/><input-submenu title="Right" display-order="3_2"/>
                        <input-submenu title="Incomplete"/>)" +
                  Connectors()));
    SmartComponent& a = Connector("Patch Out 1");
    const auto rightClick = [&](SmartComponent& c)
    {
        Press(c, juce::ModifierKeys::rightButtonModifier);
        c.mouseUp(nrv::test::MouseAt(c, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier));
    };

    // The answer is set before the click because the modal replies as soon as the menu is shown.
    // Ids from 10 up are inputs, 10 plus the index; 2 is the removal item.
    modal.ChooseMenuItem(2);
    rightClick(a);
    ASSERT_EQ(modal.menus.size(), 1u);
    EXPECT_EQ(modal.menus[0], "[A] | Left{Patch 1=10 | Patch 2=11} | Right{Patch 4=13 | Patch 3=12} | --- | "
                              "Remove Connections=2");
    EXPECT_EQ(Values(), (std::vector<float>{At(0), At(0), At(0), At(0)}));

    // 12 is input index 2, so Patch 3 takes A and its parameter becomes 0.25. Nothing was on A
    // when this menu opened, so it has neither the separator nor the removal item.
    modal.ChooseMenuItem(12);
    rightClick(a);
    EXPECT_EQ(modal.menus[1], "[A] | Left{Patch 1=10 | Patch 2=11} | Right{Patch 4=13 | Patch 3=12}");
    EXPECT_EQ(Values(), (std::vector<float>{At(0), At(0), At(1), At(0)}));

    // A left click opens no menu.
    a.mouseUp(nrv::test::MouseAt(a, 5.0f, 5.0f));
    EXPECT_EQ(modal.menus.size(), 2u);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(CablePanel, InputMenuOffersItsEntriesRemovalAndBypass)
{
    // On an input, display-order lists value indices instead: "1_2" is A and B, "3" is C. Only the
    // first input has a bypass-index, and its 2 stands for B.
    BuildPanel(Panel(R"(nb-inputs="4" nb-outputs="4" none-index="0")",
                     Input(1, R"(none-index="0" bypass-index="2")",
                           R"(<submenu title="Near" display-order="1_2"/><submenu title="Far" display-order="3"/>)") +
                         Input(2, R"(none-index="0")", R"(<submenu title="Near" display-order="1_2"/>)") + Input(3) +
                         Input(4) + Output(1, "A", "ffff0000") + Output(2, "B", "ff00ff00") +
                         Output(3, "C", "ff0000ff") + Output(4, "none", "ffffffff")));
    EXPECT_EQ(builder->FindComponent("Near"), nullptr) << "a submenu child is no component";
    auto& one = static_cast<CableInput&>(Connector("Patch In 1"));
    auto& two = static_cast<CableInput&>(Connector("Patch In 2"));
    EXPECT_EQ(one.GetText(), "");
    EXPECT_EQ(one.GetChildCount(), 0);
    const auto rightClick = [&](CableInput& c)
    {
        Press(c, juce::ModifierKeys::rightButtonModifier);
        c.mouseUp(nrv::test::MouseAt(c, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier));
    };

    // Unpatched with a bypass index: the bypass item only.
    modal.ChooseMenuItem(1);
    rightClick(one);
    EXPECT_EQ(modal.menus.back(), "[Patch 1] | Near{A=11 | B=12} | Far{C=13} | --- | Bypass Default Connection=1");
    // The bypass item writes the value at bypass-index 2, which is 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(Parameter(0), At(2));
    EXPECT_EQ(one.GetText(), "");

    // Patched: the ticked entry and removal.
    modal.ChooseMenuItem(2);
    rightClick(one);
    // Both the current value B and the submenu holding it are ticked, and the removal item takes
    // the place of the bypass item.
    EXPECT_EQ(modal.menus.back(), "[Patch 1] | Near*{A=11 | B=12*} | Far{C=13} | --- | Remove Connection=2");
    EXPECT_FLOAT_EQ(Parameter(0), At(0));

    // Ids are 10 plus the value index, so 13 is C, or 0.75.
    modal.ChooseMenuItem(13);
    rightClick(one);
    EXPECT_FLOAT_EQ(Parameter(0), At(3));

    // Without a bypass index: nothing but the entries while unpatched.
    modal.DismissMenu();
    rightClick(two);
    // The separator follows the entries even when neither a bypass nor a removal item comes after
    // it.
    EXPECT_EQ(modal.menus.back(), "[Patch 2] | Near{A=11 | B=12} | ---");
    // A left press opens nothing: the list never opens.
    one.mouseDown(nrv::test::MouseAt(one, 5.0f, 5.0f));
    one.mouseUp(nrv::test::MouseAt(one, 5.0f, 5.0f));
    // Three right clicks on the first input and one on the second; the left click adds none.
    EXPECT_EQ(modal.menus.size(), 4u);
    EXPECT_TRUE(modal.Problems().isEmpty()) << modal.Problems().joinIntoString("\n");
}

TEST_F(CablePanel, RefusesBrokenPanels)
{
    const std::string counts = R"(nb-inputs="4" nb-outputs="4" none-index="0")";
    // Holds the first three outputs only, so a case can supply, alter or leave out the fourth.
    const std::string outputs = Output(1, "A", "ffff0000") + Output(2, "B", "ff00ff00") + Output(3, "C", "ff0000ff");
    const struct
    {
        // The two physics cases differ in what std::stof reports: "heavy" holds no number, while
        // 1e99 is a number too large for a float.
        const char* name;
        // An index on the manager's submenus may run from 0 to 3, on an input's from 0 to 4, so
        // there 5 is the first one refused. Six tokens for five values are refused as not well
        // formed; five tokens pass that check and fail at position 4, past the four inputs.
        std::string description;
        // "Spare" exists as a parameter but is not among the manager's four, so the input bound to
        // it is refused because of the list. With nb-outputs 2 the table has entries 0 and 1: A
        // fits, and B with index 2 is the first that does not.
        std::string error;
    } cases[] = {
        {"inputs unequal to parameters", Panel(R"(nb-inputs="3" nb-outputs="4" none-index="0")"),
         "Cable Manager - The number of cable inputs does not match the number of parameters"},
        {"missing input", Panel(counts, Input(1) + Input(2) + Input(4) + outputs + Output(4, "none", "white")),
         "Cable Manager - Cable input not found: Patch In 3"},
        {"input of another parameter",
         Panel(counts, Input(1) + Input(2).replace(Input(2).find("param=\"1\""), 9, "param=\"4\"") + Input(3) +
                           Input(4) + outputs + Output(4, "none", "white")),
         "Cable Manager - Param id for cable input: Patch In 2 not found in the cable manager param list"},
        {"missing output", Panel(counts, Input(1) + Input(2) + Input(3) + Input(4) + outputs),
         "Cable Manager - Cable output not found: Patch Out 4"},
        {"target no value text",
         Panel(counts, Input(1) + Input(2) + Input(3) + Input(4) + outputs + Output(4, "Z", "white")),
         "Cable Manager - Target : Z, for cable ouput: Patch Out 4 not found in the cable manager out target list"},
        {"target beyond the table", Panel(R"(nb-inputs="4" nb-outputs="2" none-index="0")"),
         "Cable Manager - Target : B, for cable ouput: Patch Out 2 is beyond nb-outputs"},
        {"output without target",
         Panel(counts, Input(1) + Input(2) + Input(3) + Input(4) + outputs +
                           R"(<cableoutput title="Patch Out 4" x="0" y="0" w="5" h="5"/>)"),
         "Attribute (out-target) required not defined"},
        {"display order beyond the inputs", Panel(counts, R"(<input-submenu title="T" display-order="0_1_7"/>)"),
         "display-order 0_1_7 attribute on component Patch out of order for indexParam 7"},
        {"negative display order", Panel(counts, R"(<input-submenu title="T" display-order="1_-1"/>)"),
         "display-order 1_-1 attribute on component Patch out of order for indexParam -1"},
        {"more tokens than values", Panel(counts, R"(<input-submenu title="T" display-order="0_1_2_3_0_1"/>)"),
         "display-order 0_1_2_3_0_1 attribute on component Patch not well formed (idxVstX_idxVstY_...)"},
        {"more positions than inputs", Panel(counts, R"(<input-submenu title="T" display-order="0_1_2_3_0"/>)"),
         "display-order 0_1_2_3_0 attribute on component Patch out of order for indexDisplay 4"},
        {"token no number", Panel(counts, R"(<input-submenu title="T" display-order="0_x"/>)"),
         "invalid stoi argument"},
        {"input entry beyond the values", Panel(counts, Input(1, "", R"(<submenu title="S" display-order="5"/>)")),
         "display-order 5 attribute on component Patch In 1 out of order for indexParam 5"},
        {"continuous parameter",
         Panel(R"(nb-inputs="1" nb-outputs="4" none-index="0")", "", R"(<multiple_params param="9"/>)"),
         "IViewControlled - The parameter Level(attached to Patch) should be discrete but isn't, maybe you forgot "
         "to assign an item list for this parameter."},
        {"missing count", Panel(R"(nb-inputs="4" none-index="0")"), "Attribute (nb-outputs) required not defined"},
        {"physics number no number", Panel(counts + R"( gravity="heavy")"), "invalid stof argument"},
        {"physics number out of range", Panel(counts + R"( mass="1e99")"), "stof argument out of range"},
        {"finger flag", Panel(counts + R"( finger_active="true")"),
         "Invalid argument for attribute finger_active in node cablemanager: required 0 or 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewView();
        // Calls Build directly, because BuildPanel expects the build to succeed.
        ExpectRefused([&] { return Build(c.description); }, c.error);
    }
}

TEST_F(CablePanel, ReadsThePhysicsAttributes)
{
    BuildPanel(Panel(R"(nb-inputs="4" nb-outputs="4" none-index="0" gravity="250" spring_damping="3" air_damping="0.5"
        spring_strength="7" delta_time="0.02" finger_active="0" finger_size="9" finger_strength="11"
        cable_tension="2.5" mass="0.03")"));
    const CablePhysicsSettings& s = manager->GetSettings();
    EXPECT_EQ(s.gravity, 250.0);
    EXPECT_EQ(s.spring_damping, 3.0);
    EXPECT_EQ(s.air_damping, static_cast<double>(0.5f));
    EXPECT_EQ(s.spring_strength, 7.0);
    // The attribute is read as a float and kept as a double. 0.02f widened is not the same number
    // as the double 0.02, so the expected value makes the same step; 250 or 2.5 are exact in both
    // types.
    EXPECT_EQ(s.delta_time, static_cast<double>(0.02f));
    EXPECT_FALSE(s.finger_active);
    EXPECT_EQ(s.finger_size, 9.0);
    EXPECT_EQ(s.finger_strength, 11.0);
    EXPECT_EQ(s.cable_tension, 2.5);
    EXPECT_EQ(s.mass, static_cast<double>(0.03f));
    // The timer callback has not run yet in this test, so this is the state the carried cable is
    // built with.
    EXPECT_TRUE(manager->GetCurrentCable().IsFadeSuspended());
}

// The finger follows the pointer while no button is down, or during a drag when the finger is
// off; only the cables that show advance.
TEST_F(CablePanel, TimerMovesTheFingerAndTheShowingCables)
{
    for (const char* finger : {"1", "0"})
    {
        SCOPED_TRACE(finger);
        NewView();
        // Input 1 is patched, so its cable shows and should move; input 2 is not, and its cable is
        // the one that has to stay still.
        SetParameter(0, At(1));
        SetParameter(1, At(0));
        BuildPanel(
            Panel(std::string(R"(nb-inputs="4" nb-outputs="4" none-index="0" finger_active=")") + finger + "\""));
        // The pointer source reports screen positions while the finger is kept in the panel's
        // coordinates. Adding the panel's origin makes the expected finger (100, 50) wherever the
        // panel is on screen.
        const juce::Point<float> origin = manager->getScreenPosition().toFloat();
        gPointer = {false, origin + juce::Point<float>(100.0f, 50.0f)};
        gClock = 10000LL * 1000;
        manager->timerCallback();
        EXPECT_EQ(manager->GetSettings().finger_x, 100.0);
        EXPECT_EQ(manager->GetSettings().finger_y, 50.0);
        EXPECT_FALSE(manager->GetCurrentCable().IsFadeSuspended());

        // Both positions are read after the first callback, so the comparison covers just the
        // second one, before which the clock is moved on.
        const double patchedY = manager->GetCable(0)->GetParticles()[20].GetY();
        const double hiddenY = manager->GetCable(1)->GetParticles()[20].GetY();
        gClock += 10000LL * 100;
        manager->timerCallback();
        EXPECT_NE(manager->GetCable(0)->GetParticles()[20].GetY(), patchedY);
        EXPECT_EQ(manager->GetCable(1)->GetParticles()[20].GetY(), hiddenY);

        // A button down at rest: the finger stays.
        gPointer = {true, origin + juce::Point<float>(200.0f, 150.0f)};
        manager->timerCallback();
        EXPECT_EQ(manager->GetSettings().finger_x, 100.0);
        // The earlier callback with the button up had ended the suspension; holding a button
        // brings it back.
        EXPECT_TRUE(manager->GetCurrentCable().IsFadeSuspended());

        // During a drag it follows only with the finger off.
        SmartComponent& input = Connector("Patch In 2");
        // The pointer source still reports a held button at (200, 150), the point the drag goes
        // to. The finger therefore moves from 100 to 200 with the finger off and stays at 100 with
        // it on.
        Press(input);
        DragTo(input, {200, 150});
        manager->timerCallback();
        EXPECT_EQ(manager->GetSettings().finger_x, std::string(finger) == "0" ? 200.0 : 100.0);
        ReleaseAt(input, {200, 150});
    }
}

// The manager leaves its connectors when it goes: one that outlives it no longer calls back.
TEST_F(CablePanel, ConnectorOutlivingThePanelDoesNotCallBack)
{
    SetParameter(0, At(1));
    BuildPanel();
    // The removed connector is the caller's to free, so a unique_ptr takes it.
    std::unique_ptr<SmartComponent> input(manager->RemoveChildComponent("Patch In 1"));
    ASSERT_NE(input, nullptr);
    // The JUCE call with the lower-case name takes the connector out of the component tree too, so
    // it is fully detached before the panel is torn down.
    manager->removeChildComponent(input.get());
    // Taken while the manager is alive. The cast matters because the listener base may lie at a
    // different address than the manager object; as a const void* the address serves for
    // comparison only.
    const void* gone = static_cast<DeclarativeUI::ISmartComponentListener*>(manager);
    ASSERT_TRUE(input->HasListener(gone));
    NewView();
    EXPECT_FALSE(input->HasListener(gone));
    // Hiding a connector makes a listening manager unpatch it, as HiddenConnectorsDrawNoCable
    // shows. Here the manager is gone, so the call must reach nobody.
    input->setVisible(false);
    input.reset();
}

// A connector deleted in the middle of a drag leaves the tables; tearing down a patched view in
// a drag is clean (ASan).
TEST_F(CablePanel, DeletingConnectorsMidDragIsClean)
{
    SetParameter(0, At(0));
    SetParameter(1, At(1));
    BuildPanel();
    SmartComponent& one = Connector("Patch In 1");
    // Taken now, because the output can no longer be looked up once it is deleted.
    const juce::Point<int> b = CentreOf("Patch Out 2");
    Press(one);
    DragTo(one, b);
    // The JUCE component destructor detaches the object from its parent, so no separate
    // removeChildComponent call is needed before the delete.
    delete manager->RemoveChildComponent("Patch Out 2");
    EXPECT_EQ(manager->GetOutputs()[2], nullptr);
    // The drag goes on over the place where the output was. The release finds nothing there, so
    // input 1 stays at none.
    DragTo(one, b);
    ReleaseAt(one, b);
    EXPECT_FLOAT_EQ(Parameter(0), At(0));
    // Value index 2 now leads to an empty table entry, which gives no cable, just like an index
    // without an output.
    SetParameter(0, At(2));
    EXPECT_FALSE(manager->GetCable(0)->GetStyle().isVisible());

    SmartComponent& two = Connector("Patch In 2");
    Press(two);
    DragTo(two, {200, 290});
    EXPECT_EQ(manager->GetDragState(), 2);
    // The pressed connector itself goes, so no release follows and the reference to it must not be
    // used again. Its parameter was cleared when the drag began; it is patched anew to show that
    // neither the change nor the timer brings the cable back.
    delete manager->RemoveChildComponent("Patch In 2");
    SetParameter(1, At(1));
    gClock += 10000LL * 50;
    manager->timerCallback();
    EXPECT_FALSE(manager->GetCable(1)->GetStyle().isVisible());

    SmartComponent& three = Connector("Patch In 3");
    SetParameter(2, At(3));
    Press(three);
    DragTo(three, {200, 290});
    // No release here either: the view is torn down while the patch lifted from input 3 is still
    // being carried.
    NewView();
}
