/*
 * Checks the plain and the custom combobox by what they leave behind: parameter writes, shown
 * text, signals, log lines and requested menus. A test fills parameter 1 of the store, builds a
 * view from a text, then clicks the widget or sets the value from the store's side. The plain
 * combobox asks the scripted modal for its menu, so the answer must be set before the click. The
 * custom one opens a window of the same view, and the tests hand it button clicks and timer ticks
 * directly. With n items, item i stands for the value i / (n - 1), which gives the expected
 * numbers.
 */
#include "platform/Modal.h"
#include "platform/ScriptedModal.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/uilibrary/widgets/InputWidgetTestSupport.h"
#include "uilibrary/widgets/Button.h"
#include "uilibrary/widgets/Combobox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;
using nrv::test::CallSlot;
using nrv::test::Click;
using nrv::test::Record;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
class ComboboxTest : public nrv::test::InputWidgetTest
{
protected:
    // The items go into the store before the build, so the widget finds them while it is being
    // made. `extra` lands inside the element and so must hold attributes. The checks are EXPECT
    // ones because ASSERT needs a function that returns void: after a failed build the test goes
    // on with whatever Find() returned.
    Combobox* BuildCombobox(const std::vector<std::string>& items, float value, const std::string& extra = "")
    {
        store[1].items = items;
        store[1].value = value;
        EXPECT_TRUE(Build(R"(<combobox title="Box" param="1" x="10" y="10" w="80" h="20" )" + extra + "/>"));
        auto* box = Find<Combobox>("Box");
        EXPECT_NE(box, nullptr);
        return box;
    }

    // `scoped` takes `modal`, so `modal` has to be declared first and is destroyed last.
    // TearDown() runs before either goes, so the widgets are gone by then.
    nrv::platform::ScriptedModal modal;
    nrv::platform::ScopedModal scoped{modal};
};

TEST_F(ComboboxTest, OneItemWritesZero)
{
    Combobox* box = BuildCombobox({"Only"}, 0.3f);
    // Menu answers count the shown rows from 1, while SwitchToIdx below counts from 0; both mean
    // the same item here.
    modal.ChooseMenuItem(1);
    box->mouseDown(Click(*box));
    CallSlot(*box, "SwitchToIdx", 0);
    // The click and the slot each write, even though the second changes nothing. With one item n -
    // 1 is 0 and i / (n - 1) has no result, so the value has to be a plain 0.
    EXPECT_THAT(store.writes, ElementsAre("1=0", "1=0"));
    EXPECT_EQ(box->GetText(), "Only");
}

TEST_F(ComboboxTest, ValueToItemAndTheTooLargeValue)
{
    Combobox* box = BuildCombobox({"Saw", "Square", "Sine"}, 0.0f);
    std::vector<std::string> signals;
    Record<const std::string&>(*box, "TextChanged", signals);
    Record<int>(*box, "SwitchIdx", signals);
    nrv::test::CapturedLogLines log("gui warning\n");
    const struct
    {
        // With three items the index is value * 2, rounded to the nearest whole number: 0.999
        // gives 1.998 and so item 2, 0.2 gives 0.4 and so item 0. 1.3 gives 2.6, past the end, and
        // is held at the last item.
        float value;
        int item;
    } cases[] = {{0.0f, 0}, {0.5f, 1}, {1.0f, 2}, {0.999f, 2}, {0.2f, 0}, {1.3f, 2}};
    for (const auto& c : cases)
    {
        store.Set(1, c.value);
        EXPECT_EQ(box->GetParamIndex(), c.item) << c.value;
        EXPECT_EQ(box->GetText(), store[1].items[static_cast<std::size_t>(c.item)]) << c.value;
    }
    // 1.3 is the one case that warns; 1.0 is still in range.
    EXPECT_EQ(log.Count("Combobox updated to a > 1 value"), 1);
    // Two signals come from each Set(), the text before the index, even when the item stays the
    // same: 1.0 and 0.999 both mean item 2, and the first case sets the value the box was built
    // with.
    EXPECT_EQ(signals.size(), 2 * std::size(cases));
    EXPECT_EQ(signals[0], "TextChanged Saw");
    EXPECT_EQ(signals[1], "SwitchIdx 0");
}

TEST_F(ComboboxTest, DisplayOrderShowsOnlyTheListedItems)
{
    Combobox* box = BuildCombobox({"Saw", "Square", "Sine"}, 0.0f, R"(display-order="2_0")");
    modal.ChooseMenuItem(1);
    box->mouseDown(Click(*box));
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].items.joinIntoString("|"), "Sine|Saw");
    // The value follows the item's place in the full list, not its row in the menu: row 1 is item
    // 2, so 2 / 2 = 1 is written. Counting over the two shown rows would give 0 instead.
    EXPECT_THAT(store.writes, ElementsAre("1=1"));
    EXPECT_EQ(box->GetText(), "Sine");

    modal.ChooseMenuItem(2);
    box->mouseDown(Click(*box));
    EXPECT_THAT(store.writes, ElementsAre("1=1", "1=0"));
    EXPECT_EQ(box->GetText(), "Saw");

    // Item 1 is not shown: no index, the old text, no signal.
    std::vector<std::string> signals;
    Record<int>(*box, "SwitchIdx", signals);
    // 0.5 * 2 = 1, the item that the display order leaves out.
    store.Set(1, 0.5f);
    EXPECT_EQ(box->GetParamIndex(), -1);
    EXPECT_EQ(box->GetText(), "Saw");
    EXPECT_THAT(signals, IsEmpty());
}

TEST_F(ComboboxTest, MalformedDisplayOrdersStopTheBuild)
{
    // The cases fail for different reasons: four entries for three items, an entry that is no
    // number, and an index on either side of the range 0..2.
    const struct
    {
        const char* order;
        const char* message;
    } cases[] = {
        {"0_1_2_0", "display-order 0_1_2_0 attribute on component Box not well formed (idxVstX_idxVstY_...)"},
        {"1_x", "invalid stoi argument"},
        {"-1", "display-order -1 attribute on component Box out of order for indexParam -1"},
        {"3", "display-order 3 attribute on component Box out of order for indexParam 3"},
    };
    store[1].items = {"Saw", "Square", "Sine"};
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("gui warning\n");
        // A new root and builder for each case keep components of an earlier attempt out of this
        // one. The log is also made inside the loop, so the count of 1 below belongs to this case
        // alone.
        root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
        builder = std::make_unique<nrv::test::WidgetTestBuilder>(root.get(), store);
        EXPECT_FALSE(Build(std::string(R"(<combobox title="Box" param="1" x="0" y="0" w="80" h="20" display-order=")") +
                           c.order + "\"/>"))
            << c.order;
        EXPECT_EQ(log.Count(c.message), 1) << c.order;
    }
}

TEST_F(ComboboxTest, CutTextDefaultTextAndSignals)
{
    Combobox* box = BuildCombobox({"Sawtooth", "k\xc3\x89"}, 0.0f, R"(nb-char-max="3")");
    std::vector<std::string> signals;
    Record<const std::string&>(*box, "TextChanged", signals);
    // The recorder was connected after the build, so this Set() brings the first entry, although
    // the value does not change.
    store.Set(1, 0.0f);
    EXPECT_EQ(box->GetText(), "Saw");
    // Only the shown text is cut; the signal carries the whole item text.
    EXPECT_THAT(signals, ElementsAre("TextChanged Sawtooth"));

    // The cut never ends inside a character.
    box->SetNbCharMax(2);
    // The limit counts bytes. The second character takes two (c3 89), so a limit of 2 falls in its
    // middle and the cut moves back to the single byte "k".
    store.Set(1, 1.0f);
    EXPECT_EQ(box->GetText(), "k");

    box->SetDefaultText("Wave");
    store.Set(1, 0.0f);
    // The default text takes the item's place on screen and is not cut, although the limit is
    // still 2. The signal goes on naming the item.
    EXPECT_EQ(box->GetText(), "Wave");
    EXPECT_THAT(signals, ElementsAre("TextChanged Sawtooth", "TextChanged k\xc3\x89", "TextChanged Sawtooth"));
}

TEST_F(ComboboxTest, DisabledItemsAndNoPopup)
{
    Combobox* box = BuildCombobox({"Saw", "Square", "Sine"}, 0.0f, R"(display-order="2_0_1")");
    // The first argument is a row of the menu counted from 0, not an item index: in the order
    // 2_0_1 row 1 is item 0, so "Saw" is the one greyed out below. The second argument switches
    // disabling on or off.
    CallSlot(*box, "SetItemDisabled", 1, 1);
    modal.DismissMenu();
    box->mouseDown(Click(*box));
    ASSERT_EQ(modal.Records().size(), 1u);
    EXPECT_EQ(modal.Records()[0].items.joinIntoString("|"), "Sine|Saw|Square");
    const auto& enabled = modal.Records()[0].enabled;
    EXPECT_THAT(std::vector<bool>(enabled.begin(), enabled.end()), ElementsAre(true, false, true));
    // A dismissed menu must not count as a choice, so nothing is written.
    EXPECT_THAT(store.writes, IsEmpty());

    CallSlot(*box, "SetItemDisabled", 1, 0);
    // Index 7 has no item. The call is ignored rather than stored, so asking for it later still
    // gives false.
    box->SetItemDisabled(7, true);
    EXPECT_FALSE(box->IsItemDisabled(1));
    EXPECT_FALSE(box->IsItemDisabled(7));

    box->SetShowPopup(false);
    box->mouseDown(Click(*box));
    // The one record is from the first click; this click asked for no menu.
    EXPECT_EQ(modal.Records().size(), 1u);
}

TEST_F(ComboboxTest, ShowPopupAttributeOpensNothing)
{
    Combobox* box = BuildCombobox({"Saw", "Square"}, 0.0f, R"(show-popup="0")");
    box->mouseDown(Click(*box));
    EXPECT_THAT(modal.Records(), IsEmpty());
}

// ---- The custom combobox

class ComboboxCustomTest : public nrv::test::InputWidgetTest
{
protected:
    // Item buttons are numbered from 1 and carry the window's title: item 0 of the parameter
    // belongs to Win_Item1. They stand 20 apart, so three of them fill the default height of 60.
    std::string Window(int items, const std::string& geometry = R"(x="10" y="10" w="100" h="60")")
    {
        std::string text = R"(<smartcomponent title="Win" )" + geometry + ">";
        for (int i = 1; i <= items; ++i)
            text += R"(<button title="Win_Item)" + std::to_string(i) + R"(" x="0" y=")" + std::to_string(i * 20 - 20) +
                    R"(" w="50" h="20"/>)";
        text += R"(<button title="Win_Close" x="60" y="0" w="20" h="20"/></smartcomponent>)";
        return text;
    }
    // custom-comp names the window by its title. The tests put this text after Window(), so the
    // window already exists when the combobox looks for it.
    std::string Custom(const std::string& extra)
    {
        return R"(<combobox-custom title="Box" param="1" custom-comp="Win" x="20" y="200" w="80" h="20" )" + extra +
               "/>";
    }
};

TEST_F(ComboboxCustomTest, ItemButtonsAndPlacementChecks)
{
    store[1].items = {"A", "B", "C"};
    const struct
    {
        // The size checks add position and extent: 350 + 100 = 450 is wider than the parent's 400,
        // and 250 + 60 = 310 is higher than its 300. The last two cases differ in the root: one
        // has a child that is not the window, the other has no children yet.
        std::string view;
        const char* message;
    } cases[] = {
        {Window(2) + Custom(""), "The item has not been defined Win_Item3 for component Box"},
        {Window(3) + Custom(R"(custom-comp-x="350" custom-comp-y="0")"),
         "Custom Component too large - x:350 w:100 pw:400 for component Box"},
        {Window(3) + Custom(R"(custom-comp-x="0" custom-comp-y="250")"),
         "Custom Component too high - y:250 h:60 ph:300 for component Box"},
        {Window(3) + Custom(R"(custom-comp-x="-5" custom-comp-y="0")"), "Custom Component not well positionned - x:-5"},
        {R"(<label title="L" x="0" y="0" w="5" h="5"/>)" + Custom(""), "The custom component Win has not been found."},
        {Custom(""), "The RootComponent has not yet loaded its children so the custom component Win cannot be found."},
    };
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("gui warning\n");
        root = std::make_unique<DeclarativeUI::SmartComponent>("Root");
        // The placement checks measure against the parent, so the root needs its size before the
        // build.
        root->setSize(400, 300);
        builder = std::make_unique<nrv::test::WidgetTestBuilder>(root.get(), store);
        EXPECT_FALSE(Build(c.view)) << c.message;
        EXPECT_EQ(log.Count(c.message), 1) << c.message;
    }
}

TEST_F(ComboboxCustomTest, ItsWindowAndPlacementComeFromThePredefinedStyleToo)
{
    store[1].items = {"A", "B", "C"};
    // Build() writes no predefined styles, so this test writes its own file and calls the builder
    // itself.
    const juce::File file = nrv::test::DataRoot().getChildFile("styled_view.xml");
    nrv::test::WriteFile(file, R"(<rootnode><predefined-styles><predefined-style title="Drop" custom-comp="Win"
        custom-comp-x="30" custom-comp-y="20"/></predefined-styles><components x="0" y="0" w="400" h="300">)" +
                                   Window(3) +
                                   R"(<combobox-custom title="Box" param="1" predefined-style="Drop" x="20" y="200"
        w="80" h="20"/></components></rootnode>)");
    ASSERT_TRUE(builder->BuildUI(file.getFullPathName().toStdString(), ""));
    auto* box = Find<ComboboxCustom>("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetWindow(), builder->FindComponent("Win"));
    // GetX() and GetY() give fractions of the parent's size, not pixels.
    EXPECT_FLOAT_EQ(box->GetX(), 30.0f / 400.0f);
    EXPECT_FLOAT_EQ(box->GetY(), 20.0f / 300.0f);
}

TEST_F(ComboboxCustomTest, ChoosingWritesAtOnceAndClosesLater)
{
    store[1].items = {"A", "B", "C"};
    ASSERT_TRUE(Build(Window(3) + Custom("")));
    auto* box = Find<ComboboxCustom>("Box");
    ASSERT_NE(box, nullptr);
    DeclarativeUI::SmartComponent* window = box->GetWindow();
    // No placement given: the window sits just above the combobox, left edges aligned.
    EXPECT_FLOAT_EQ(box->GetX(), 20.0f / 400.0f);
    // 200 - 60 = 140: the window's bottom edge meets the combobox's top edge.
    EXPECT_FLOAT_EQ(box->GetY(), 140.0f / 300.0f);
    // Closed first, so that a visible window below can only come from the click.
    window->Close({});

    box->mouseDown(Click(*box));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getPosition(), juce::Point<int>(20, 140));
    auto* items = Find<Button>("Win_Item1");
    // Opening marks the button of the current item, here still the first one.
    EXPECT_TRUE(items->GetToggleState());

    auto* third = Find<Button>("Win_Item3");
    // Calls the listener method directly, as a click on the button would. The third of three items
    // gives 2 / 2 = 1.
    box->onSmartComponentClicked(third, Click(*third));
    EXPECT_THAT(store.writes, ElementsAre("1=1"));
    EXPECT_EQ(box->GetText(), "C");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(box->isTimerRunning());
    // The tick is made by hand, so the test need not wait. It hides the window and also stops the
    // timer, which would otherwise keep firing.
    box->timerCallback();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(box->isTimerRunning());

    // The background and the close button close at once; a click while closed does nothing.
    for (const char* closer : {"Win", "Win_Close"})
    {
        box->mouseDown(Click(*box));
        EXPECT_TRUE(window->isVisible());
        // The earlier choice lasts, so reopening marks the third button.
        EXPECT_TRUE(Find<Button>("Win_Item3")->GetToggleState());
        auto* source = builder->FindComponent(closer);
        box->onSmartComponentClicked(source, Click(*source));
        EXPECT_FALSE(window->isVisible()) << closer;
        EXPECT_FALSE(box->isTimerRunning());
    }
    box->onSmartComponentClicked(third, Click(*third));
    EXPECT_THAT(store.writes, ElementsAre("1=1"));
}

// The parameter may gain an item the window has no button for after the build. The click runs
// inside a JUCE mouse callback, where an exception ends the program: the popup stays closed and
// the reason is logged; once the items fit again a click opens it.
TEST_F(ComboboxCustomTest, AnItemWithoutItsButtonKeepsThePopupClosed)
{
    store[1].items = {"A", "B", "C"};
    ASSERT_TRUE(Build(Window(3) + Custom("")));
    auto* box = Find<ComboboxCustom>("Box");
    ASSERT_NE(box, nullptr);
    DeclarativeUI::SmartComponent* window = box->GetWindow();
    window->Close({});

    // Changes the items behind the built widget's back: there are now four, but the window has
    // buttons for three.
    store[1].items = {"A", "B", "C", "D"};
    {
        nrv::test::CapturedLogLines log("gui warning\n");
        EXPECT_NO_THROW(box->mouseDown(Click(*box)));
        EXPECT_FALSE(window->isVisible());
        // The buttons are looked up again at each opening, before the window is shown, which is
        // how the missing one is noticed.
        EXPECT_EQ(log.Count("The item has not been defined Win_Item4 for component Box"), 1);
    }
    // Nothing was opened, so a click on an item button chooses nothing.
    auto* third = Find<Button>("Win_Item3");
    box->onSmartComponentClicked(third, Click(*third));
    EXPECT_THAT(store.writes, IsEmpty());

    store[1].items = {"A", "B", "C"};
    box->mouseDown(Click(*box));
    EXPECT_TRUE(window->isVisible());
    box->onSmartComponentClicked(third, Click(*third));
    EXPECT_THAT(store.writes, ElementsAre("1=1"));
}

TEST_F(ComboboxCustomTest, AWatchedButtonThatGoesEndsEveryWatch)
{
    store[1].items = {"A", "B", "C"};
    ASSERT_TRUE(Build(Window(3) + Custom("")));
    DeclarativeUI::SmartComponent* window = builder->FindComponent("Win");
    // RemoveChildComponent() hands the component over, so the test has to delete it. Losing a
    // single button is enough for the combobox to give up the whole window.
    delete window->RemoveChildComponent("Win_Item3");
    EXPECT_EQ(Find<ComboboxCustom>("Box")->GetWindow(), nullptr);
    // The window outlives the combobox and must not call it when it goes.
    delete root->RemoveChildComponent("Box");
    // Done here rather than left to TearDown(), so the window's end is plainly part of this test;
    // TearDown() then resets an empty pointer.
    root.reset();
}
} // namespace
