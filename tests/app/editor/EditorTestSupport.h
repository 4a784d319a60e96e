/*
 * Gives editor tests a small device held in memory and objects that write down what is asked of
 * them. EditorModel fills the Device and Editor singletons from JSON snippets, and its
 * InstallProtocol puts a RecordingProtocol into that device. Sends then end up as short strings in
 * the protocol's list, and view requests in that of RecordingViews, so a test can compare both
 * content and order. The description is built in the order fields, types, items, because each step
 * looks up the results of the one before.
 */
#pragma once

#include "app/core/Log.h"
#include "app/editor/EditorViews.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "app/model/ItemType.h"
#include "app/model/JsonReading.h"
#include "app/model/Protocol.h"
#include "tests/support/CapturedLogLines.h"
#include "tests/support/StubProtocol.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nrv::test
{
// A text that does not parse fails the test through EXPECT, as ASSERT cannot be used in a function
// that returns a value. The caller still goes on with whatever result holds.
inline juce::var Json(const std::string& text)
{
    juce::var result;
    const juce::Result parsed = juce::JSON::parse(juce::String(text), result);
    EXPECT_TRUE(parsed.wasOk()) << parsed.getErrorMessage() << " in " << text;
    return result;
}

// A protocol that records the calls the field controller makes: "keys <item>", "all keys",
// "item <item>" (all values of an item) and "field <item or -> <param>" (one value).
class RecordingProtocol : public StubProtocol<>
{
public:
    using Clock = std::chrono::steady_clock;

    // A global field comes without an item and is recorded with "-". Tempo and Swing share param
    // 31, so both appear as "field - 31".
    juce::Result WriteItem(int, const Item* item, const Field* field) override
    {
        Record("field " + (item != nullptr ? std::to_string(item->GetId()) : std::string("-")) + " " +
               std::to_string(field->GetParamId()));
        return Outcome();
    }
    juce::Result WriteItemValues(int, const Item* item) override
    {
        Record("item " + std::to_string(item->GetId()));
        // Runs after the call is recorded and before its result is returned, so a test can change
        // something in the middle of a send.
        if (duringItemSend)
            duringItemSend();
        return Outcome();
    }
    void UpdateAllMessageKeys() override { Record("all keys"); }
    void UpdateMessageKeys(const Item* item) override { Record("keys " + std::to_string(item->GetId())); }

    // The sends (not the key updates), in order.
    std::vector<std::string> Sends() const
    {
        std::vector<std::string> sends;
        // rfind with position 0 matches only at the start of the text. "all keys" does not start
        // with "keys" and needs its own comparison.
        for (const auto& call : calls)
            if (call.rfind("keys", 0) != 0 && call != "all keys")
                sends.push_back(call);
        return sends;
    }
    // Counts whole entries that are equal, so "item 1" does not match "item 12".
    int Count(const std::string& call) const
    {
        int count = 0;
        for (const auto& entry : calls)
            count += entry == call ? 1 : 0;
        return count;
    }
    // Forgets the calls but leaves failSends and duringItemSend as the test set them.
    void Clear()
    {
        calls.clear();
        times.clear();
    }

    std::vector<std::string> calls;
    // times[i] belongs to calls[i]. The steady clock keeps the differences right even if the
    // system time is changed.
    std::vector<Clock::time_point> times;
    // Makes sends return a failure; they are recorded all the same.
    bool failSends = false;
    std::function<void()> duringItemSend;

private:
    // The one place that adds to the two lists, which keeps them the same length.
    void Record(const std::string& call)
    {
        calls.push_back(call);
        times.push_back(Clock::now());
    }
    juce::Result Outcome() const
    {
        return failSends ? juce::Result::fail("The transfer has been interrupted.") : juce::Result::ok();
    }
};

// Log lines of every category down to info.
class LogLines : public CapturedLogLines
{
public:
    LogLines()
        : CapturedLogLines("midi info\ncommon error\ndescription error\nparameters info\n")
    {
    }
    ~LogLines() { Detach(); }
};

// A small description built straight into the device model and the value store.
//
// Fields: 1 "Level" (param 5, RANGE 0..127, default 64), 2 "Mode" (param 6, list Off 0 / On 1 /
// Auto 2), 3 "Shape" (param 7, TABBED_LIST 10 / 20 / 30, default 20), 4 "Depth" (param 8, shown
// while param 5 of the item is 1 or 2), 5 "Now" (param 9, "syncedAlone"), 6 "Fine" (param 11),
// 7 "Coarse" (param 10, big data: linked field 6, precision 1, range 0..16383).
// Item types: "knob" (fields 1..7, copy text "Copy to all knobs"), "pad" (field 1, no copy
// text; also 8 "Pitch" (param 12, RANGE_HORIZONTAL) and 9 "Help" (param 13, TEXT_LIST of two
// texts)). Items 12 and 13 of type knob, 20 of type pad.
// Global fields (no item): 20 "Channel" (param 30 under global id 2: the device-global
// parameter), 21 "Tempo" (param 31 under global id 2), 22 "Swing" (param 31 under global id 4,
// shown while Tempo, key 2_31, is 120).
class EditorModel
{
public:
    static constexpr int kDeviceGlobalParam = 30;

    EditorModel()
    {
        // The counters are static and would run on from an earlier model, so they are reset before
        // any item is built.
        Item::ResetCounter();
        Control::ResetCounter();
        device.name = "Test Keys";
        AddField(R"({"id": 1, "name": "Level", "paramId": 5, "type": "RANGE", "minValue": 0, "maxValue": 127,
                     "defaultValue": 64})");
        AddField(R"({"id": 2, "name": "Mode", "paramId": 6, "type": "LIST",
                     "list": [{"str": "Off", "val": 0}, {"str": "On", "val": 1}, {"str": "Auto", "val": 2}]})");
        AddField(R"({"id": 3, "name": "Shape", "paramId": 7, "type": "TABBED_LIST", "defaultValue": 20,
                     "list": [{"str": "Sine", "val": 10}, {"str": "Saw", "val": 20}, {"str": "Square", "val": 30}]})");
        AddField(R"({"id": 4, "name": "Depth", "paramId": 8, "type": "RANGE", "minValue": 0, "maxValue": 10,
                     "conditions": [{"paramId": 5, "values": [1, 2]}]})");
        AddField(R"({"id": 5, "name": "Now", "paramId": 9, "type": "RANGE", "minValue": 0, "maxValue": 127,
                     "syncedAlone": 1})");
        // Has to come before field 7, which names it as a linked field: the constructor is given
        // the fields made so far.
        AddField(R"({"id": 6, "name": "Fine", "paramId": 11, "type": "HIDDEN", "minValue": 0, "maxValue": 127})");
        AddField(R"({"id": 7, "name": "Coarse", "paramId": 10, "type": "RANGE", "bigdata_linked_fields_id": [6],
                     "bigdata_precision": 1, "bigdata_minvalue": 0, "bigdata_maxvalue": 16383})");
        AddField(R"({"id": 8, "name": "Pitch", "paramId": 12, "type": "RANGE_HORIZONTAL", "minValue": 0,
                     "maxValue": 24})");
        AddField(R"({"id": 9, "name": "Help", "paramId": 13, "type": "TEXT_LIST",
                     "list": [{"str": "Turn to tune", "val": 0}, {"str": "Press to reset", "val": 1}]})");
        AddField(R"({"id": 20, "name": "Channel", "paramId": 30, "globalParamId": 2, "type": "RANGE",
                     "minValue": 1, "maxValue": 16, "defaultValue": 1})");
        AddField(R"({"id": 21, "name": "Tempo", "paramId": 31, "globalParamId": 2, "type": "RANGE",
                     "minValue": 40, "maxValue": 240, "defaultValue": 120})");
        // Swing's condition gives 2 as its paramId, which is Tempo's global id; the param, 31, is
        // the one they share. Tempo's default is the 120 it asks for.
        AddField(R"({"id": 22, "name": "Swing", "paramId": 31, "globalParamId": 4, "type": "RANGE",
                     "minValue": 0, "maxValue": 100, "conditions": [{"paramId": 2, "values": [120]}]})");

        // A type holds the addresses of its fields inside device.fields, so they must be in place
        // by now; at() throws for an id that is missing.
        AddType(R"({"id": "knob", "copy-txt": "Copy to all knobs"})", {1, 2, 3, 4, 5, 6, 7});
        AddType(R"({"id": "pad"})", {1, 8, 9});
        AddItem(R"({"id": 12, "name": "Knob 1", "type": "knob"})", "12");
        AddItem(R"({"id": 13, "name": "Knob 2", "type": "knob"})", "13");
        AddItem(R"({"id": 20, "name": "Pad 1", "type": "pad"})", "20");
        device.globalFieldGroups = {
            {"Settings", {&device.fields.at(20), &device.fields.at(21), &device.fields.at(22)}}};
        device.deviceGlobalParametersId = kDeviceGlobalParam;
        device.RebuildLists();
        // Built from the items and the global groups, so it follows once both are complete.
        Editor::GetInstance()->CreateValueMap(device.items, device.globalFieldGroups, kDeviceGlobalParam);
        // Comes last, so that the model starts out unmodified whatever the steps above did.
        Editor::GetInstance()->SetModified(false, true);
    }

    // The device is a singleton and can outlive this model, so the protocol is taken out again
    // here.
    ~EditorModel() { device.SetProtocol(nullptr); }

    // The device takes ownership. The reference returned is good only while this protocol stays
    // installed, so not beyond the life of the model.
    RecordingProtocol& InstallProtocol()
    {
        auto protocol = std::make_unique<RecordingProtocol>();
        RecordingProtocol& recording = *protocol;
        device.SetProtocol(std::move(protocol));
        return recording;
    }

    const Field* GetField(int id) const { return &device.fields.at(id); }
    const Item* GetItem(int id) const { return &device.items.at(juce::String(id)); }
    // Takes the field's id, not its param: Level is field 1 although its param is 5.
    int Value(const Item* item, int fieldId) const
    {
        return Editor::GetInstance()->GetFieldValue(item, GetField(fieldId));
    }
    void Store(const Item* item, int fieldId, int value)
    {
        Editor::GetInstance()->SetFieldValue(item, GetField(fieldId), value);
    }

    Device& device = *Device::GetInstance();

private:
    void AddField(const std::string& text)
    {
        const juce::var object = Json(text);
        const int id = json::ReadLenientInteger(json::Get(object, "id"));
        // Built before its own entry is made, because the constructor gets device.fields, where
        // operator[] would already have added an empty field under this id.
        Field field(object, device.fields);
        device.fields[id] = std::move(field);
    }

    void AddType(const std::string& text, const std::vector<int>& fieldIds)
    {
        const juce::var object = Json(text);
        ItemType type(object);
        std::vector<const Field*> fields;
        for (const int id : fieldIds)
            fields.push_back(&device.fields.at(id));
        type.SetFields(fields);
        device.itemTypes[type.GetId()] = type;
    }

    void AddItem(const std::string& text, const juce::String& key)
    {
        const juce::var object = Json(text);
        Item built(object, device.itemTypes, device.items, device.fields, key);
        // The type and the hierarchy are set on the stored item, since the local one has been
        // moved from and ends with this function.
        Item& stored = device.items[key] = std::move(built);
        // operator[] does not fail for an unknown type name but adds an empty type, so the types
        // must be added first and spelled alike.
        stored.SetType(&device.itemTypes[json::ReadText(json::Get(object, "type"))]);
        stored.AssignHierarchy(nullptr);
    }
};

// Records what the field controller asks of the views.
class RecordingViews : public ICentrePanel, public IGlobalFieldView, public ITemplateTreeView
{
public:
    // Returns this same object, so calls to the panel, the global view and the template tree share
    // one list and their order can be compared.
    IGlobalFieldView* GetGlobalFieldView() override { return this; }
    // Records the number of controls and whether one is selected, as in "tabs 3 selected", but not
    // which ones.
    void RebuildTabs(const std::vector<const Control*>& controls, const Control* selected) override
    {
        calls.push_back("tabs " + std::to_string(controls.size()) + (selected != nullptr ? " selected" : ""));
    }
    // A null control is recorded as a refresh of the centre, not as a request to show something.
    void FindFieldTab(const Control* control) override
    {
        calls.push_back(control != nullptr ? "show control" : "refresh centre");
    }
    void ShowGlobalChange(const juce::Component*) override { calls.push_back("show global change"); }
    void Rebuild() override { calls.push_back("rebuild global"); }
    void Update() override { calls.push_back("refresh global"); }
    void UpdateTemplateTree() override { calls.push_back("template tree"); }

    int Count(const std::string& call) const
    {
        int count = 0;
        for (const auto& entry : calls)
            count += entry == call ? 1 : 0;
        return count;
    }

    std::vector<std::string> calls;
};

// Counts the command manager's status broadcasts (delivered asynchronously).
class CommandStatusCounter : public juce::ApplicationCommandManagerListener
{
public:
    // The manager is kept by reference and used again in the destructor, so it must outlive the
    // counter.
    explicit CommandStatusCounter(juce::ApplicationCommandManager& manager)
        : mManager(manager)
    {
        mManager.addListener(this);
    }
    ~CommandStatusCounter() override { mManager.removeListener(this); }
    void applicationCommandInvoked(const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    // JUCE merges status changes made before the message loop runs into one broadcast, so the
    // count can be lower than the number of changes.
    void applicationCommandListChanged() override { ++count; }
    int count = 0;

private:
    juce::ApplicationCommandManager& mManager;
};
} // namespace nrv::test
