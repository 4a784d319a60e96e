// The field controller with a recording protocol: what is stored, what is queued, when and in
// which order it is sent.
#include "app/core/Commands.h"
#include "app/editor/FieldComponent.h"
#include "app/editor/FieldController.h"
#include "app/editor/FieldSlider.h"
#include "app/midi/MidiCommunication.h"
#include "platform/VirtualMidiBackend.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace nrv;
using namespace nrv::test;
using Clock = std::chrono::steady_clock;

namespace
{
long long MsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A toggle button bound to a field, as the device picture makes them.
struct ToggleFieldButton : public juce::ToggleButton, public FieldHolder
{
    ToggleFieldButton(const Item* item, const Field* field)
        : FieldHolder(item, field)
    {
    }
};

class FieldControllerTest : public testing::Test
{
protected:
    FieldControllerTest()
    {
        platform::SelectMidiBackend(mBackend);
        controller.SetRodaruPanel(&views);
        controller.SetPresetController(&views);
    }

    ~FieldControllerTest() override
    {
        controller.stopTimer();
        if (MidiCommunication* midi = MidiCommunication::GetExistingInstance())
            midi->CloseDevice();
        platform::SelectMidiBackend(nullptr);
    }

    void Synchronise()
    {
        model.device.SetConnected(true, 0x120);
        model.device.SetSynchronised(true);
    }

    // A field row listening to the controller.
    std::unique_ptr<FieldComponent> Row(const Item* item, int fieldId)
    {
        auto row = std::make_unique<FieldComponent>(item, model.GetField(fieldId));
        row->SetListener(&controller);
        return row;
    }

    static FieldSlider& SliderOf(FieldComponent& row) { return *dynamic_cast<FieldSlider*>(row.GetWidget()); }

    const std::shared_ptr<platform::VirtualMidiBackend> mBackend = std::make_shared<platform::VirtualMidiBackend>();
    EditorModel model;
    RecordingProtocol& protocol = model.InstallProtocol();
    RecordingViews views;
    FieldController controller;
};
} // namespace

TEST_F(FieldControllerTest, ItemKnobStoresEveryValueQueuesOnceAndSendsTwentyMsAfterTheFirstChange)
{
    Synchronise();
    const Item* knob = model.GetItem(12);
    auto row = Row(knob, 1);
    FieldSlider& slider = SliderOf(*row);

    const Clock::time_point first = Clock::now();
    slider.setValue(70, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 1), 70);
    EXPECT_EQ(controller.GetItemQueue(), std::vector<const Item*>{knob});
    EXPECT_TRUE(controller.isTimerRunning());
    EXPECT_EQ(controller.getTimerInterval(), FieldController::kItemDelayMs);

    slider.setValue(71, juce::sendNotificationSync);
    slider.setValue(72, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 1), 72);
    EXPECT_EQ(controller.GetItemQueue().size(), 1u);
    EXPECT_TRUE(protocol.calls.empty());

    ASSERT_TRUE(PumpUntil([&] { return !protocol.Sends().empty(); }));
    EXPECT_EQ(protocol.calls, (std::vector<std::string>{"keys 12", "item 12"}));
    EXPECT_GE(MsBetween(first, protocol.times.back()), FieldController::kItemDelayMs);
    EXPECT_TRUE(controller.GetItemQueue().empty());
    EXPECT_FALSE(controller.isTimerRunning());

    // Kept moving, the knob goes out again and again, not once at the end: a timer that every
    // change put off would never fire while the knob moves every few milliseconds.
    protocol.Clear();
    int value = 0;
    EXPECT_TRUE(PumpUntil([&] {
        slider.setValue(value++ % 128, juce::sendNotificationSync);
        Pump(4);
        return protocol.Count("item 12") >= 3;
    }));
    EXPECT_EQ(protocol.Count("item 13"), 0);
}

TEST_F(FieldControllerTest, GlobalKnobHeldMovingSendsOnceAfterItPausesInFirstChangeOrder)
{
    Synchronise();
    auto tempo = Row(nullptr, 21);
    auto channel = Row(nullptr, 20);

    SliderOf(*tempo).setValue(100, juce::sendNotificationSync);
    EXPECT_EQ(controller.getTimerInterval(), FieldController::kGlobalDelayMs);
    SliderOf(*channel).setValue(5, juce::sendNotificationSync);

    // The knob is held moving for longer than the delay. The messages are not run meanwhile, so
    // a stalled machine cannot make a pause of its own; what is sent once they run must still
    // wait a whole delay after the last change.
    Clock::time_point last = Clock::now();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(250);
    int value = 100;
    while (Clock::now() < end)
    {
        last = Clock::now();
        SliderOf(*tempo).setValue(++value, juce::sendNotificationSync);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(controller.GetGlobalQueue().size(), 2u);

    ASSERT_TRUE(PumpUntil([&] { return !protocol.Sends().empty(); }));
    Pump(150);
    EXPECT_EQ(protocol.Sends(), (std::vector<std::string>{"field - 31", "field - 30"}));
    EXPECT_EQ(protocol.calls.front(), "all keys");
    EXPECT_GE(MsBetween(last, protocol.times.back()), FieldController::kGlobalDelayMs);
    EXPECT_EQ(Editor::GetInstance()->GetFieldValue(nullptr, model.GetField(21)), value);
}

// A timer thread that was held up fires early; what is queued still waits for its delay.
TEST_F(FieldControllerTest, ATimerFiringBeforeTheDelayHasPassedSendsNothingYet)
{
    Synchronise();
    const std::pair<FieldPair, int> cases[] = {
        {{model.GetItem(12), model.GetField(1)}, FieldController::kItemDelayMs},
        {{nullptr, model.GetField(21)}, FieldController::kGlobalDelayMs},
    };
    for (const auto& [pair, delay] : cases)
    {
        SCOPED_TRACE(delay);
        protocol.Clear();
        const Clock::time_point queued = Clock::now();
        controller.SetFieldValue(pair, 9, false);
        controller.timerCallback();
        // Only a machine that stalled for the whole delay right here may have sent it.
        if (MsBetween(queued, Clock::now()) < delay)
        {
            EXPECT_TRUE(protocol.Sends().empty());
            EXPECT_TRUE(controller.isTimerRunning());
            EXPECT_LE(controller.getTimerInterval(), delay);
        }
        ASSERT_TRUE(PumpUntil([&] { return !protocol.Sends().empty(); }));
        EXPECT_GE(MsBetween(queued, protocol.times.back()), delay);
    }
}

TEST_F(FieldControllerTest, WhatIsSentDependsOnConnectionAndSynchronisation)
{
    struct Case
    {
        const char* name;
        bool connected;
        bool synchronised;
        const Item* item;
        int fieldId;
        std::vector<std::string> sends;
    };
    const Item* knob = model.GetItem(12);
    const Case cases[] = {
        {"item field, synchronised", true, true, knob, 1, {"item 12"}},
        {"item field, connected only", true, false, knob, 1, {}},
        {"device setting, connected only", true, false, nullptr, 20, {"field - 30"}},
        {"other global field, connected only", true, false, nullptr, 21, {}},
        {"device setting, not connected", false, false, nullptr, 20, {}},
    };
    LogLines log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        protocol.Clear();
        model.device.SetConnected(c.connected, 0x120);
        model.device.SetSynchronised(c.synchronised);
        controller.SetFieldValue({c.item, model.GetField(c.fieldId)}, 9, false);
        EXPECT_EQ(model.Value(c.item, c.fieldId), 9);
        controller.Flush();
        EXPECT_EQ(protocol.Sends(), c.sends);
    }
    // The ports of a device that is not plugged do not open; the send is still attempted.
    EXPECT_EQ(log.Count("Failed to open device."), 1);
}

TEST_F(FieldControllerTest, SyncedAloneFieldIsSentAtOnceAndNeverQueued)
{
    Synchronise();
    const Item* knob = model.GetItem(12);
    auto row = Row(knob, 5);
    for (int value : {3, 4})
    {
        protocol.Clear();
        SliderOf(*row).setValue(value, juce::sendNotificationSync);
        EXPECT_EQ(protocol.calls, (std::vector<std::string>{"keys 12", "field 12 9"}));
        EXPECT_EQ(model.Value(knob, 5), value);
    }
    EXPECT_TRUE(controller.GetItemQueue().empty());
    EXPECT_FALSE(controller.isTimerRunning());
}

TEST_F(FieldControllerTest, FlushSendsItemsThenGlobalsAndLogsFailuresOncePerFlush)
{
    Synchronise();
    LogLines log;
    protocol.failSends = true;
    controller.SetFieldValue({nullptr, model.GetField(21)}, 90, false);
    controller.SetFieldValue({model.GetItem(13), model.GetField(1)}, 1, false);
    controller.SetFieldValue({model.GetItem(12), model.GetField(1)}, 2, false);
    controller.SetFieldValue({model.GetItem(13), model.GetField(2)}, 1, false);
    ASSERT_TRUE(controller.isTimerRunning());

    controller.Flush();
    EXPECT_EQ(protocol.Sends(), (std::vector<std::string>{"item 13", "item 12", "field - 31"}));
    EXPECT_FALSE(controller.isTimerRunning());
    EXPECT_EQ(log.Count("Edits not sent to the device (3 failed): The transfer has been interrupted."), 1);

    controller.SetFieldValue({model.GetItem(12), model.GetField(1)}, 3, false);
    controller.Flush();
    EXPECT_EQ(log.Count("Edits not sent to the device"), 2);
}

// A toggle stores 127, which a list of 0, 1 and 2 does not have: the value still goes out as the
// widget made it, and the log says so; values the field has, in its list or its range, say nothing.
TEST_F(FieldControllerTest, AValueItsFieldDoesNotHaveIsSentButNeverUnnoticed)
{
    Synchronise();
    LogLines log;
    const Item* knob = model.GetItem(12);
    ToggleFieldButton toggle(knob, model.GetField(2));
    toggle.addListener(&controller);
    toggle.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 2), 127);
    EXPECT_EQ(controller.GetItemQueue(), std::vector<const Item*>{knob});
    EXPECT_EQ(log.Count("Field Mode (2) has no value 127: stored and sent as it is"), 1);

    struct Case
    {
        int fieldId;
        int value;
        bool logged;
    };
    const std::vector<Case> cases{{2, 0, false},  {2, 2, false},  {2, 3, true},   {2, -1, true},
                                  {1, 0, false},  {1, 127, false}, {1, 128, true}, {1, -1, true},
                                  {3, 30, false}, {3, 0, true},    {4, 10, false}, {4, 11, true}};
    for (const Case& entry : cases)
    {
        log.Clear();
        controller.SetFieldValue({knob, model.GetField(entry.fieldId)}, entry.value, false);
        EXPECT_EQ(model.Value(knob, entry.fieldId), entry.value);
        EXPECT_EQ(log.Count("has no value " + std::to_string(entry.value) + ":"), entry.logged ? 1 : 0)
            << entry.fieldId << " " << entry.value;
    }
    controller.Flush();
    EXPECT_EQ(protocol.Sends(), (std::vector<std::string>{"item 12"}));
}

TEST_F(FieldControllerTest, EditsArrivingWhileAFlushSendsAreSentByThatFlushOnce)
{
    Synchronise();
    const Item* first = model.GetItem(12);
    const Item* second = model.GetItem(13);
    bool nested = false;
    // The protocol runs the message loop while it sends: an edit of another item and of the item
    // being sent arrive, and the timer they arm fires inside the flush.
    protocol.duringItemSend = [&]
    {
        if (nested)
            return;
        nested = true;
        controller.SetFieldValue({first, model.GetField(1)}, 5, false);
        controller.SetFieldValue({second, model.GetField(1)}, 6, false);
        controller.Flush();
    };
    controller.SetFieldValue({first, model.GetField(1)}, 4, false);
    controller.Flush();
    EXPECT_EQ(protocol.Sends(), (std::vector<std::string>{"item 12", "item 13"}));
    EXPECT_TRUE(controller.GetItemQueue().empty());
    EXPECT_FALSE(controller.isTimerRunning());
}

TEST_F(FieldControllerTest, FirstModifyingEditUpdatesTemplateTreeAndCommandStateOnce)
{
    Synchronise();
    CommandStatusCounter commands(*Commands::GetInstance());
    const Item* knob = model.GetItem(12);
    auto row = Row(knob, 1);

    SliderOf(*row).setValue(65, juce::sendNotificationSync);
    Pump(20);
    EXPECT_EQ(views.Count("template tree"), 1);
    EXPECT_EQ(commands.count, 1);
    SliderOf(*row).setValue(66, juce::sendNotificationSync);
    Pump(20);
    EXPECT_EQ(views.Count("template tree"), 1);
    EXPECT_EQ(commands.count, 1);

    // A broadcaster stores before it announces; the controller still sees the first change, once,
    // and reads the latest value when the coalesced change arrives.
    Editor::GetInstance()->SetModified(false, true);
    FieldHolderBroadcaster holder(model.GetItem(13), model.GetField(1), &controller);
    holder.SetValue(5);
    holder.SetValue(6);
    EXPECT_TRUE(holder.MadeTemplateModified());
    ASSERT_TRUE(PumpUntil([&] { return views.Count("template tree") == 2; }));
    Pump(20);
    EXPECT_EQ(views.Count("template tree"), 2);
    EXPECT_EQ(commands.count, 2);
    EXPECT_FALSE(holder.MadeTemplateModified());
    EXPECT_EQ(model.Value(model.GetItem(13), 1), 6);

    // A device setting is no template value: no modified template.
    Editor::GetInstance()->SetModified(false, true);
    controller.SetFieldValue({nullptr, model.GetField(20)}, 7, false);
    EXPECT_EQ(views.Count("template tree"), 2);
}

TEST_F(FieldControllerTest, WidgetsStoreTheirValueAndListsRefreshTheViews)
{
    const Item* knob = model.GetItem(12);
    auto mode = Row(knob, 2);
    auto shape = Row(knob, 3);
    auto level = Row(knob, 1);
    ToggleFieldButton toggle(knob, model.GetField(1));
    toggle.addListener(&controller);
    views.calls.clear();

    dynamic_cast<FieldComboBox*>(mode->GetWidget())->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 2), 2);
    EXPECT_EQ(views.calls, (std::vector<std::string>{"refresh global", "refresh centre", "template tree"}));

    views.calls.clear();
    // Picture sliders have no interval: the value is truncated.
    SliderOf(*level).setRange(0, 127, 0);
    SliderOf(*level).setValue(12.9, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 1), 12);
    toggle.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 1), 127);
    toggle.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 1), 0);
    EXPECT_TRUE(views.calls.empty());

    // A chosen tab, like a chosen entry, can show and hide rows.
    auto* bar = dynamic_cast<FieldTabbedButtonBar*>(shape->GetWidget());
    bar->setCurrentTabIndex(2, false);
    controller.changeListenerCallback(bar);
    EXPECT_EQ(model.Value(knob, 3), 30);
    EXPECT_EQ(views.calls, (std::vector<std::string>{"refresh global", "refresh centre"}));
    views.calls.clear();
    // A tab beyond the list, or none, stores nothing.
    bar->addTab("Extra", juce::Colours::grey, -1);
    for (int index : {3, -1})
    {
        bar->setCurrentTabIndex(index, false);
        controller.changeListenerCallback(bar);
        EXPECT_EQ(model.Value(knob, 3), 30);
    }
    EXPECT_TRUE(views.calls.empty());
}

TEST_F(FieldControllerTest, BigDataSliderPositionIsRoundedClampedAndSplit)
{
    FieldTable fields;
    fields[1] = Field(Json(R"({"id": 1, "paramId": 1})"), fields);
    fields[2] = Field(Json(R"({"id": 2, "paramId": 2, "bigdata_linked_fields_id": [1], "bigdata_precision": 2,
                                "bigdata_minvalue": 0, "bigdata_maxvalue": 16383})"),
                      fields);
    struct Case
    {
        const Field* field;
        double position;
        std::vector<int> digits;
    };
    const Case cases[] = {
        {model.GetField(7), 1.5, {0, 15}}, {model.GetField(7), 13.0, {1, 2}},       {&fields[2], 0.29, {0, 29}},
        {&fields[2], 1.3, {1, 2}},         {model.GetField(7), 5000.0, {127, 127}}, // held at the big-data maximum
        {model.GetField(7), -3.0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        std::vector<int> digits;
        for (const auto& [field, digit] : FieldController::SplitSliderValue(*c.field, c.position))
            digits.push_back(digit);
        EXPECT_EQ(digits, c.digits);
    }

    // Through the row's slider: one store per digit, the item queued once.
    Synchronise();
    const Item* knob = model.GetItem(12);
    auto row = Row(knob, 7);
    SliderOf(*row).setValue(1.5, juce::sendNotificationSync);
    EXPECT_EQ(model.Value(knob, 7), 0);
    EXPECT_EQ(model.Value(knob, 6), 15);
    EXPECT_EQ(controller.GetItemQueue(), std::vector<const Item*>{knob});
}

TEST_F(FieldControllerTest, WiringCallsReachTheViews)
{
    Control control;
    controller.RebuildGlobalPanel();
    controller.ShowItems({&control, &control}, &control);
    controller.SelectItem(&control);
    controller.RefreshViews();
    EXPECT_EQ(views.calls, (std::vector<std::string>{"rebuild global", "tabs 2 selected", "show control",
                                                     "refresh global", "refresh centre"}));

    // Unwired, the same calls do nothing.
    FieldController unwired;
    unwired.RebuildGlobalPanel();
    unwired.RefreshViews();
    unwired.SelectItem(&control);
}
