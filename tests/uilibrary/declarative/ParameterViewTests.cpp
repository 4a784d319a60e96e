/*
 * Checks how a view bound to a list of parameter ids decides which bindings notify, which one is
 * selected, and where reads, writes and resets go, and how a binding adds a MIDI label. Calls
 * reach the view directly or through SlotCaller's signals, the generator supplies controllers
 * backed by a shared store, and results are read from the store's writes and the view's list of
 * changes. An index is a position in the id list, while an id names a parameter. Selection and
 * notifying flags persist between calls, so the steps within a test depend on their order.
 */
#include "uilibrary/declarative/IViewControlled.h"

#include "app/core/Exception.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/CommaLocale.h"
#include "tests/uilibrary/support/TestParameterControllers.h"
#include "uilibrary/declarative/MidiAssignable.h"
#include "uilibrary/preset/BasicMidiAssignmentManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib;
using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using nrv::test::TestBoundView;
using nrv::test::TestControllerGenerator;
using nrv::test::TestParameterStore;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{
// Emits into the view's slots by name.
struct SlotCaller : Signals
{
    Signal<> notifyAll;
    Signal<> notifyFirst;
    Signal<int, int> notifyIdx;
    Signal<int> switchParam;
    Signal<const std::string&> reset;

    // Signals are registered before the connector looks them up by name. The number goes with the
    // argument types: 0 for none, 1 for an int, 2 for two ints, 4 for a string. A failed
    // connection marks the test failed but lets it continue.
    explicit SlotCaller(SmartComponent& view)
    {
        RegisterSignal("notifyAll", 0, &notifyAll);
        RegisterSignal("notifyFirst", 0, &notifyFirst);
        RegisterSignal("notifyIdx", 2, &notifyIdx);
        RegisterSignal("switchParam", 1, &switchParam);
        RegisterSignal("reset", 4, &reset);
        SignalConnector connector(this, &view);
        EXPECT_TRUE(connector.Connect("notifyAll", "Parameter_NotifyAll"));
        EXPECT_TRUE(connector.Connect("notifyFirst", "Parameter_NotifyFirst"));
        EXPECT_TRUE(connector.Connect("notifyIdx", "Parameter_NotifyIdx"));
        EXPECT_TRUE(connector.Connect("switchParam", "SwitchParam"));
        EXPECT_TRUE(connector.Connect("reset", "ResetParam"));
    }
};

// A binding without a component.
struct HeadlessView : IViewControlled
{
    // The component is null, so the discrete checks below print "None" where a component's name
    // would stand.
    HeadlessView(IParameterControllerGenerator* generator, std::vector<int> ids)
        : IViewControlled(generator, ids, nullptr)
    {
    }
    void OnParameterChanged(int) override {}
};

// Runs the call and returns the text of the exception it throws. The text ends with the throwing
// place in parentheses, so it is cut at the last '('; earlier ones, as in "(attached to Knob)",
// survive. Other exception types pass through.
std::string Message(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Velmora::CException& error)
    {
        const std::string what = error.what();
        return what.substr(0, what.rfind('('));
    }
    return "no exception";
}

// The members are built in this order: the generator needs the store, and the view needs the
// generator while it is constructed.
class BoundViewTest : public testing::Test
{
protected:
    TestParameterStore mStore;
    TestControllerGenerator mGenerator{mStore};
    TestBoundView mView{"Knob", &mGenerator, {10, 11, 12}};
};
} // namespace

TEST_F(BoundViewTest, OnlyTheFirstBindingNotifiesUntilTheSlotsSayOtherwise)
{
    EXPECT_EQ(mGenerator.created, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(mView.GetCurrentIndex(), -1);
    // The test values follow from the ids, 0.10 for id 10 and 0.12 for id 12, so a list of values
    // also tells which bindings notify.
    EXPECT_THAT(mView.GetNotifiedValues(), ElementsAre(0.10f));

    SlotCaller caller(mView);
    caller.notifyAll();
    EXPECT_THAT(mView.GetNotifiedValues(), ElementsAre(0.10f, 0.11f, 0.12f));
    EXPECT_THAT(mView.GetNotifiedNames(), ElementsAre("Param10", "Param11", "Param12"));
    EXPECT_THAT(mView.GetNotifiedValueTexts(), ElementsAre("10 %", "11 %", "12 %"));

    // notifyFirst leaves index 0 alone notifying, dropping Param11 again. notifyIdx(2, 1) then
    // adds index 2: the first argument is the index, the second the flag.
    caller.notifyFirst();
    caller.notifyIdx(2, 1);
    EXPECT_THAT(mView.GetNotifiedNames(), ElementsAre("Param10", "Param12"));
    caller.notifyIdx(0, 0);
    EXPECT_THAT(mView.GetNotifiedNames(), ElementsAre("Param12"));
    EXPECT_TRUE(mView.changes.empty()) << "nothing is selected yet, so nothing is reselected";

    SignalSlotEntry entry;
    ASSERT_TRUE(mView.GetSignal("ParameterValueChanged", entry));
    EXPECT_EQ(entry.type, 7);
    ASSERT_TRUE(mView.GetSignal("ParameterValueChangedWithParamId", entry));
    EXPECT_EQ(entry.type, 3);
}

TEST_F(BoundViewTest, SwitchParamSelectsAClampedIndexAndLeavesOnlyThatBindingNotifying)
{
    // The cases share one view and run in order, so each starts from the selection the previous
    // one left. Index 5 clamps to 2 and -1 to 0 for the selection, but the notifying flag follows
    // the raw index, so neither leaves a binding notifying. In the last case, flagging index 0
    // reselects 10 and the switch then selects 10 again, hence {10, 10}.
    const struct
    {
        int index;
        int selected;
        std::vector<int> changes;
        std::vector<float> notified;
    } cases[] = {
        {1, 1, {11}, {0.11f}},
        {5, 2, {12}, {}}, // the index is outside the list, so no binding notifies
        {-1, 0, {10}, {}},
        {0, 0, {10, 10}, {0.10f}}, // with a selection, the notifying binding is reselected first
    };
    SlotCaller caller(mView);
    for (const auto& c : cases)
    {
        mView.changes.clear();
        caller.switchParam(c.index);
        EXPECT_EQ(mView.GetCurrentIndex(), c.selected) << c.index;
        EXPECT_EQ(mView.changes, c.changes) << c.index;
        EXPECT_EQ(mView.GetNotifiedValues(), c.notified) << c.index;
    }

    mView.SwitchParam(1);
    std::string text;
    mView.GetParamName(text, 10);
    EXPECT_EQ(text, "Param11") << "the selected binding answers for every id";
    // The id passed is 10, but the write goes to the selected 11. It is the sole write, so
    // switching parameters stores no value.
    mView.SetValue(10, 0.5f, true);
    EXPECT_EQ(mStore.writes, std::vector<std::string>{"11=0.500000"});
}

TEST_F(BoundViewTest, SetParamNotifyOutsideTheListReselectsTheFirstNotifyingBinding)
{
    mView.SetParamNotify(7, 1);
    EXPECT_THAT(mView.GetNotifiedValues(), ElementsAre(0.10f));
    EXPECT_TRUE(mView.changes.empty()) << "without a selection nothing is reselected";

    mView.SwitchParam(2);
    mView.SetParamNotify(1, 1);
    mView.changes.clear();
    // At this point 11 and 12 notify. Index 7 changes neither flag but moves the selection to the
    // lowest notifying index, 1, and reports id 11.
    mView.SetParamNotify(7, 1);
    EXPECT_THAT(mView.GetNotifiedValues(), ElementsAre(0.11f, 0.12f));
    EXPECT_EQ(mView.GetCurrentIndex(), 1);
    EXPECT_EQ(mView.changes, std::vector<int>{11});
}

TEST_F(BoundViewTest, ResetParamGivesEveryNotifyingBindingTheSelectedDefault)
{
    mStore[10].resetValue = 0.25f;
    mStore[11].resetValue = 0.75f;
    SlotCaller caller(mView);
    caller.reset("ignored");
    EXPECT_EQ(mStore.writes, std::vector<std::string>{"10=0.250000"}) << "no id 0 and nothing selected: the first";

    mStore.writes.clear();
    mView.SwitchParam(1);
    // notifyAll sets all three flags and leaves index 1 selected. The slot therefore writes 11's
    // default of 0.75 to 10 and 12 as well, although 10 has its own default of 0.25.
    caller.notifyAll();
    caller.reset("");
    EXPECT_EQ(mStore.writes, (std::vector<std::string>{"10=0.750000", "11=0.750000", "12=0.750000"}));

    mStore.writes.clear();
    // Unlike the slot, this gives each binding its own default; id 12 was given none here and gets
    // 0. The false argument shows up as "quiet" in the store's writes.
    mView.ResetToDefault(false);
    EXPECT_EQ(mStore.writes, (std::vector<std::string>{"10=0.250000 quiet", "11=0.750000 quiet", "12=0.000000 quiet"}));
}

// A value's text keeps '.' while the process's locale is a user's whose decimal mark is a comma.
TEST_F(BoundViewTest, ValueTextsAreTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    const nrv::test::ProcessLocale locale(comma);
    mStore[10].value = 0.5f;
    EXPECT_EQ(mView.GetValueText(0), "0.500000");
    EXPECT_EQ(mView.GetValueText(1), "0.110000");
    std::string text;
    mView.GetParamValueAsText(text, 12);
    EXPECT_EQ(text, "0.120000");
}

TEST_F(BoundViewTest, QueriesGoToTheControllerOperationsOfTheirSlots)
{
    mStore[10].displayId = 42;
    mStore[10].resetable = false;
    mStore[10].value = 0.5f;
    EXPECT_EQ(mView.GetParamInt(10), 42);
    EXPECT_FALSE(mView.IsParamFlagSet(10));
    EXPECT_TRUE(mView.IsParamFlagSet(11));
    EXPECT_EQ(mView.GetValueText(0), "0.500000");
    EXPECT_EQ(mView.GetValueText(1), "0.110000");
    std::string text;
    // One value has two texts: this call prints the number with six decimals, the next one gives
    // the parameter's formatted text, "12 %".
    mView.GetParamValueAsText(text, 12);
    EXPECT_EQ(text, "0.120000");
    mView.GetParamValueText(text, 12);
    EXPECT_EQ(text, "12 %");

    // The caller is a temporary that ends with this statement. The flags it set belong to the view
    // and still hold when SetValuesAll runs.
    SlotCaller(mView).notifyAll();
    mView.SetValuesAll(0.1f, 0.2f, 0.3f, true);
    for (int id : {10, 11, 12})
        EXPECT_EQ(mStore[id].values[2], 0.3f) << id;

    mView.GetDisplayName(text, 11);
    EXPECT_EQ(text, "Display Param11");
    mView.SetTooltipName("Cutoff");
    mView.GetDisplayName(text, 11);
    EXPECT_EQ(text, "Cutoff");
    EXPECT_TRUE(mView.GetShowTooltip());
}

TEST(BoundView, RebindingKeepsTheFirstParameterSelectedWhenItIsStillBound)
{
    // The view starts with {10, 11, 12}, so 10 is the id looked for after rebinding. In {20, 10}
    // it sits at index 1, which gets selected. {20, 21} lacks it, so the search logs one missing
    // id and index 0 is selected.
    const struct
    {
        std::vector<int> ids;
        int selected;
        int missingLines;
    } cases[] = {
        {{20, 10}, 1, 0},
        {{20, 21}, 0, 1},
        {{10}, 0, 0},
    };
    for (const auto& c : cases)
    {
        nrv::test::CapturedLogLines log("gui error\n");
        TestParameterStore store;
        TestControllerGenerator generator(store);
        TestBoundView view("Knob", &generator, {10, 11, 12});
        view.SetParameterIds(c.ids);
        EXPECT_EQ(view.GetCurrentIndex(), c.selected) << c.ids.front();
        EXPECT_EQ(view.changes.back(), c.ids[static_cast<std::size_t>(c.selected)]);
        EXPECT_EQ(view.GetNotifiedValues().size(), 1u);
        EXPECT_EQ(log.Count("Cannot find param id 10 on the parameter controller list (size:" +
                            std::to_string(c.ids.size()) + ")"),
                  c.missingLines);
        // The constructor makes three controllers and rebinding one per new id, so id 10 gets a
        // fresh one even though it was bound before.
        EXPECT_EQ(generator.created.size(), 3 + c.ids.size());
    }
}

TEST_F(BoundViewTest, ARefusedRebindingKeepsTheBindingsThereWere)
{
    EXPECT_EQ(Message([&] { mView.SetParameterIds({}); }), "Init failed, no param id defined for componentKnob");
    std::string name;
    mView.GetParamName(name, 0);
    EXPECT_EQ(name, "Param10");
    EXPECT_EQ(mView.GetParamIdFromIndex(2), 12);
    EXPECT_THAT(mView.GetNotifiedValues(), ElementsAre(0.10f));
}

TEST_F(BoundViewTest, LookupsOutsideTheListLogAndAnswerMinusOne)
{
    nrv::test::CapturedLogLines log("gui error\n");
    // Index 3 is one past the end. Both lookups report a miss with -1 and one log line instead of
    // throwing, so callers have to test for -1.
    EXPECT_EQ(mView.GetParamIdFromIndex(3), -1);
    EXPECT_EQ(mView.GetIndexFromParamId(13), -1);
    EXPECT_EQ(mView.GetIndexFromParamId(12), 2);
    EXPECT_EQ(log.Count("Cannot find index 3 on the parameter controller list (size:3)"), 1);
    EXPECT_EQ(log.Count("Cannot find param id 13 on the parameter controller list (size:3)"), 1);
}

TEST(BoundView, DiscreteChecksNameTheParameterAndTheComponent)
{
    TestParameterStore store;
    TestControllerGenerator generator(store);
    store[10].items = 3;
    TestBoundView knob("Knob", &generator, {10, 11});
    HeadlessView headless(&generator, {10, 11});

    EXPECT_EQ(knob.CheckDiscrete(10), 3);
    EXPECT_NO_THROW(knob.CheckDiscreteCount(10, 3));
    const std::string notDiscrete =
        ") should be discrete but isn't, maybe you forgot to assign an item list for this parameter.";
    EXPECT_EQ(Message([&] { knob.CheckDiscrete(11); }),
              "IViewControlled - The parameter Param11(attached to Knob" + notDiscrete);
    // The count check requires a discrete parameter first, so id 11 fails with that message and
    // the 2 is not compared.
    EXPECT_EQ(Message([&] { headless.CheckDiscreteCount(11, 2); }),
              "IViewControlled - The parameter Param11(attached to None" + notDiscrete);
    EXPECT_EQ(Message([&] { knob.CheckDiscreteCount(10, 4); }),
              "IViewControlled - The parameter Param10(attached to Knob) have 3 discrete values but this not match to "
              "the component nb values (4)");
    EXPECT_EQ(Message([&] { headless.CheckDiscreteCount(10, 2); }),
              "IViewControlled - The parameter Param10(attached to None) have 3 discrete values but this not match to "
              "the component nb values (2)");
}

TEST(BoundView, ConstructionAndControllerFailuresThrow)
{
    TestParameterStore store;
    TestControllerGenerator generator(store);
    EXPECT_EQ(Message([&] { TestBoundView("Knob", nullptr, {1}); }),
              "Init failed, ParameterController Generator is null for component Knob");
    EXPECT_EQ(Message([&] { TestBoundView("Knob", &generator, {}); }),
              "Init failed, no param id defined for componentKnob");
    EXPECT_EQ(Message([&] { HeadlessView(&generator, {}); }), "Init failed, no param id defined for component");

    // This must be set before the view is built, because controllers are created during
    // construction. The view accepts the null for 11 and throws when that binding is used.
    generator.nullIds = {11};
    TestBoundView view("Knob", &generator, {10, 11});
    std::string name;
    EXPECT_EQ(Message([&] { view.GetParamName(name, 11); }),
              "An IViewControlled does not have its IParameterController param_id 11");
    view.GetParamName(name, 99);
    EXPECT_EQ(name, "Param10") << "an unknown id falls back to the first binding";

    view.SetAuxiliaryController(5);
    ASSERT_NE(view.GetAuxiliaryController(), nullptr);
    EXPECT_EQ(view.GetAuxiliaryController()->GetName(), "Param5");
    view.SetAuxiliaryController(6);
    EXPECT_EQ(view.GetAuxiliaryController()->GetName(), "Param6");
}

TEST(MidiAssignable, AnAssignableBindingAddsAHiddenLabelAlongTheBottom)
{
    TestParameterStore store;
    TestControllerGenerator generator(store);
    store[11].midiAssignable = false;
    TestBoundView view("Knob", &generator, {10, 11});
    view.setSize(200, 100);
    auto& manager = *BasicMidiAssignmentManager::GetInstance();
    // Counting the existing children first makes this number the index of the new label, which is
    // appended last.
    const int before = view.getNumChildComponents();
    view.InitMidiAssignables(&manager, &view);

    ASSERT_EQ(view.getNumChildComponents(), before + 1) << "only the assignable binding adds a label";
    const juce::Component* label = view.getChildComponent(before);
    EXPECT_EQ(label->getName(), "MidiCCLabel");
    EXPECT_FALSE(label->isVisible());
    // The label spans the full width and the lowest 15 pixels, so its top is at 100 - 15 = 85.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 85, 200, 15));
    bool self = true;
    bool children = true;
    label->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    EXPECT_EQ(label->findColour(juce::Label::textColourId), juce::Colours::black);
    EXPECT_EQ(view.GetMidiAssignable(10)->GetLabel()->GetFont().getHeight(), 10.0f);

    MidiAssignable* second = view.GetMidiAssignable(11);
    EXPECT_EQ(second->GetComponent(), &view);
    EXPECT_EQ(second->GetLabel(), nullptr);
    EXPECT_EQ(view.GetMidiAssignable(99), view.GetMidiAssignable(10));

    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    for (int id : {10, 11})
    {
        EXPECT_FALSE(view.GetMidiAssignable(id)->IsInAssignMode());
        EXPECT_FALSE(view.GetMidiAssignable(id)->DrawAssignment(g));
        EXPECT_EQ(view.GetMidiAssignable(id)->GetController(), -1);
    }
}

TEST(MidiAssignable, ANullComponentThrowsAndANullControllerAttachesNothing)
{
    MidiAssignable marking;
    // Caught by hand because Message would cut off the place, which is checked here. The
    // comparison stops before the line number, so moving code in Init does not break it.
    try
    {
        marking.Init(nullptr, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(),
                    StartsWith("Cannot have a parent null(Velmora::JuceVelmoraLib::MidiAssignable::Init::Line "));
    }

    SmartComponent component("Knob");
    // A null controller is no error: Init adds no label and leaves the component unset, so the
    // marking is not assignable.
    marking.Init(BasicMidiAssignmentManager::GetInstance(), &component, nullptr);
    EXPECT_EQ(component.getNumChildComponents(), 0);
    EXPECT_EQ(marking.GetComponent(), nullptr);
    EXPECT_FALSE(marking.IsControllerAssignable());
}
