/*
 * Exercises the editor's value store: how keys turn into text and back, how the store is built
 * from a description, and how values are read, written, copied and loaded from template files. The
 * fixture builds a description in steps that depend on each other: fields first, then the item
 * types that point at them, then items, and last CreateValueMap, which registers one value for
 * each field of each item. The editor is a singleton that outlives each test, so a test starts by
 * rebuilding the store rather than by relying on a fresh object. Change messages are counted by a
 * listener and delivered on demand, so the tests need no running message loop. A second fixture
 * adds a device and a template folder on disk for the loading tests.
 */
#include "app/core/Log.h"
#include "app/core/ProgramFolders.h"
#include "app/model/Control.h"
#include "app/model/Editor.h"
#include "app/model/JsonReading.h"
#include "app/model/TemplateList.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using nrv::Editor;
using nrv::Item;
using nrv::ValueKey;
using nrv::test::ParseJson;

namespace
{
// Counts deliveries, not requests: JUCE merges change messages that are still pending, so several
// announcements before a dispatch arrive as one call.
class CountingListener : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};

// A small description: fields, item types and items stored as the loader stores them.
class EditorFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both resets are static calls, so the state they clear is shared by all tests in the
        // process and would otherwise carry over from one to the next.
        Item::ResetCounter();
        nrv::Control::ResetCounter();
        editor = Editor::GetInstance();
        editor->addChangeListener(&listener);
    }

    // The listener is a member of the fixture while the editor lives on, so without this step the
    // editor would keep a dangling pointer to it.
    void TearDown() override { editor->removeChangeListener(&listener); }

    // Adds a field under the id found in its own JSON. Using an id again overwrites the earlier
    // field, and the reload test works with new ids for that reason as much as for clarity.
    void AddField(const std::string& json)
    {
        const juce::var object = ParseJson(json);
        const std::int32_t id = nrv::json::ReadLenientInteger(nrv::json::Get(object, "id"));
        nrv::Field field(object, fields);
        fields[id] = std::move(field);
    }

    // The type keeps pointers into the field table, so the fields must be added first; at() throws
    // on an id that is not there. Calling it again for the same type replaces the list, which also
    // affects items already using that type.
    void SetTypeFields(const juce::String& type, std::vector<std::int32_t> fieldIds)
    {
        std::vector<const nrv::Field*> list;
        for (const std::int32_t id : fieldIds)
            list.push_back(&fields.at(id));
        itemTypes[type].SetFields(list);
    }

    // Adds a top-level item under the given key. The constructor also receives the item table, and
    // nested sub-items end up there under joined ids, such as "3_5_42" for item 3, sub-item 5,
    // sub-item 42.
    Item& AddItem(const std::string& json, const juce::String& key)
    {
        const juce::var object = ParseJson(json);
        Item built(object, itemTypes, items, fields, key);
        // The item is moved to its final slot before its type and hierarchy are set, so both are
        // applied to the object that stays in the table and not to the temporary.
        Item& stored = items[key] = std::move(built);
        stored.SetType(&itemTypes[nrv::json::ReadText(nrv::json::Get(object, "type"))]);
        // A null parent marks the item as top level, so its path starts with its own name.
        stored.AssignHierarchy(nullptr);
        return stored;
    }

    // Change messages delivered since the last call.
    int Messages()
    {
        // JUCE sends change messages asynchronously. Dispatching here delivers a pending one at
        // once, which makes the count exact; resetting the counter afterwards lets each call
        // report only what is new.
        editor->dispatchPendingMessages();
        const int calls = listener.calls;
        listener.calls = 0;
        return calls;
    }

    // Fields 1 (param 5, default 10), 2 (param 7, default 3); item 2 of type knob with steps
    // 1..3 of type step, item 12 of type knob, item 20 of type knob.
    void BuildStandard(std::int32_t deviceGlobal = -1)
    {
        AddField(R"({"id": 1, "paramId": 5, "defaultValue": 10})");
        AddField(R"({"id": 2, "paramId": 7, "defaultValue": 3})");
        SetTypeFields("knob", {1});
        SetTypeFields("step", {2});
        AddItem(R"({"id": 2, "name": "Seq", "type": "knob",
                    "subitems": [{"id": [1, 3, "#"], "name": "Step #", "type": "step"}]})",
                "2");
        AddItem(R"({"id": 12, "name": "Twelve", "type": "knob"})", "12");
        AddItem(R"({"id": 20, "name": "Twenty", "type": "knob"})", "20");
        // A deviceGlobal of -1 puts every value in the template store. With 5, the values 2_5,
        // 12_5 and 20_5 go to the device-global store and only the three step values remain
        // template values.
        editor->CreateValueMap(items, groups, deviceGlobal);
        // Rebuilding clears a modified flag left by an earlier test and announces that, so the
        // message is drained here to let the test start from a count of zero.
        Messages();
    }

    static std::vector<std::string> Texts(const std::vector<ValueKey>& keys)
    {
        std::vector<std::string> texts;
        for (const ValueKey& key : keys)
            texts.push_back(Editor::MakeKeyText(key));
        return texts;
    }

    Editor* editor = nullptr;
    CountingListener listener;
    // Item types and groups point into this table, and items point into the type table. Members
    // are destroyed in reverse order, so declaring the tables in this sequence keeps each target
    // alive longer than what points at it.
    nrv::FieldTable fields;
    nrv::ItemTypeTable itemTypes;
    nrv::ItemTable items;
    // Fields that belong to no item. They are registered under their global parameter id, or under
    // -1 when they have none.
    std::vector<nrv::Device::FieldGroup> groups;
};
} // namespace

TEST(ValueKey, KeyTextDisplayTextAndOrder)
{
    EXPECT_EQ(Editor::MakeKeyText(12, 7, {}), "12_7");
    EXPECT_EQ(Editor::MakeKeyText(3, 17, {5, 42}), "3_17_5_42");
    EXPECT_EQ(Editor::MakeKeyText(9, 10, {99, 100, 0}), "9_10_99_100_0");
    EXPECT_EQ(Editor::MakeKeyText(-1, 2, {}), "-1_2");
    // The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit a
    // 32-bit int, so negating that literal would give a wider type.
    EXPECT_EQ(Editor::MakeKeyText(ValueKey(-2147483647 - 1, 2147483647, {0, -5})), "-2147483648_2147483647_0_-5");
    std::vector<std::int32_t> many(40, -2147483647 - 1);
    // "1_2" takes 3 characters, and each of the 40 sub-items adds an underscore and the 11
    // characters of -2147483648, for 483 in total.
    EXPECT_EQ(Editor::MakeKeyText(1, 2, many).size(), 3 + 40 * 12u);

    EXPECT_EQ(ValueKey(12, 7).ToString(), "Item:[12] Param:[7]");
    // The display text leaves out the hierarchy, so the name "hidden" must not show up.
    EXPECT_EQ(ValueKey(3, 17, {5, 42}, {"hidden"}).ToString(), "Item:[3] Param:[17] SubItems:[5][42]");

    // The map sorts by text, not by number: '-' comes before the digits, and '0' comes before '_',
    // so "120_5" precedes "12_5". A text that is a prefix of another, as "12_5" is of "12_50",
    // comes first.
    nrv::ValueMap map{{"12_50", 0}, {"12_5", 0}, {"120_5", 0}, {"-1_2", 0}};
    std::vector<std::string> order;
    for (const auto& entry : map)
        order.push_back(entry.first);
    EXPECT_EQ(order, (std::vector<std::string>{"-1_2", "120_5", "12_5", "12_50"}));
}

TEST(ValueKey, ParseKeyTextNeverThrows)
{
    struct Case
    {
        std::string text;
        bool parses;
        std::int32_t item;
        std::int32_t param;
        std::vector<std::int32_t> subItems;
    };
    // Empty parts are skipped, so "3__17" reads as item 3, parameter 17. Each part is read like a
    // leading integer: blanks before it and characters after it are ignored, but a part without
    // digits or outside the 32-bit range yields no key. With fewer than two parts the result is a
    // key of zeros, so "7" means 0 and 0, not item 7.
    const Case cases[] = {
        {"3__17", true, 3, 17, {}},
        {"-1_2", true, -1, 2, {}},
        {"3_17_5_42", true, 3, 17, {5, 42}},
        {"7", true, 0, 0, {}},
        {"", true, 0, 0, {}},
        {"17x_2", true, 17, 2, {}},
        {"1_ 2", true, 1, 2, {}},
        {"a_2", false, 0, 0, {}},
        {"1_2_x", false, 0, 0, {}},
        {"2147483648_1", false, 0, 0, {}},
        {"1_-2147483649", false, 0, 0, {}},
        {"-2147483648_1", true, -2147483647 - 1, 1, {}},
    };
    for (const Case& c : cases)
    {
        const std::optional<ValueKey> key = Editor::ParseKeyText(c.text);
        ASSERT_EQ(key.has_value(), c.parses) << c.text;
        // A case that should not parse has no key to compare, and dereferencing the empty optional
        // would be undefined.
        if (!key)
            continue;
        EXPECT_EQ(key->itemId, c.item) << c.text;
        EXPECT_EQ(key->paramId, c.param) << c.text;
        EXPECT_EQ(key->subItemIds, c.subItems) << c.text;
        // The text carries ids only, so names cannot be recovered from it.
        EXPECT_TRUE(key->hierarchy.empty());
    }
}

TEST_F(EditorFixture, CreateValueMapRegistersNestedItemsOnceWithDefaultsAndPaths)
{
    AddField(R"({"id": 1, "paramId": 17, "defaultValue": 4})");
    AddField(R"({"id": 2, "paramId": 8, "defaultValue": -1})");
    AddField(R"({"id": 3, "paramId": 300, "defaultValue": 9})");
    AddField(R"({"id": 4, "paramId": 2, "defaultValue": 6})");
    AddField(R"({"id": 5, "paramId": 2, "globalParamId": 40, "defaultValue": 1})");
    // Pad and row share field 2, so parameter 8 is registered twice, once for item 3 itself and
    // once for its sub-item 5.
    SetTypeFields("pad", {2});
    SetTypeFields("row", {2});
    SetTypeFields("cell", {1, 3});
    AddItem(R"({"id": 3, "name": "Grid", "type": "pad", "subitems": [
                {"id": 5, "name": "Row", "type": "row", "subitems": [{"id": 42, "name": "Cell", "type": "cell"}]}]})",
            "3");
    groups.push_back({"", {&fields.at(4)}});
    groups.push_back({"Main", {&fields.at(5)}});

    {
        nrv::test::CaptureStdout capture;
        const juce::File conf = nrv::test::DataRoot().getChildFile("editor-log.conf");
        nrv::test::WriteFile(conf, "common info\n");
        CSingleton<CLog>::GetInstance()->ReadConfiguration(conf.getFullPathName().toStdString(), "");
        editor->CreateValueMap(items, groups, -1);
        // Done at every start: told as information, never as an error.
        EXPECT_NE(capture.Text().find("| common          | info   | Creation of a map with 6 elements\n"),
                  std::string::npos)
            << capture.Text();
        CSingleton<CLog>::GetInstance()->ReadConfiguration("", "");
        // Parameter 300 cannot enter the per-parameter index; that is logged once.
        EXPECT_NE(capture.Text().find("300"), std::string::npos);
    }

    // Six values come from one field on the pad, one on the row, two on the cell and two global
    // fields. Field 4 has no global parameter id and gets item id -1; field 5 uses its global id
    // 40.
    const nrv::ValueMap expected{{"3_8", -1},       {"3_8_5", -1}, {"3_17_5_42", 4},
                                 {"3_300_5_42", 9}, {"-1_2", 6},   {"40_2", 1}};
    EXPECT_EQ(editor->GetTemplateValues(), expected);
    EXPECT_TRUE(editor->GetDeviceGlobalValues().empty());
    ASSERT_EQ(editor->GetValueKeys().size(), expected.size());
    EXPECT_EQ(editor->GetValueKeys().at("3_17_5_42"), ValueKey(3, 17, {5, 42}, {"Grid", "Row", "Cell"}));
    EXPECT_EQ(editor->GetValueKeys().at("3_8_5"), ValueKey(3, 8, {5}, {"Grid", "Row"}));
    EXPECT_EQ(editor->GetValueKeys().at("-1_2"), ValueKey(-1, 2));
    // Parameter 300 is listed among the parameter ids although the per-parameter index has no slot
    // for it, so asking for its items throws below.
    EXPECT_EQ(editor->GetParamIds(), (std::set<std::int32_t>{2, 8, 17, 300}));
    EXPECT_EQ(editor->GetParamItemIds(2), (std::set<std::int32_t>{-1, 40}));
    // The index holds the top-level item id 3, not the id 42 of the cell that owns the field.
    EXPECT_EQ(editor->GetParamItemIds(17), (std::set<std::int32_t>{3}));
    EXPECT_THROW(editor->GetParamItemIds(300), std::out_of_range);
    EXPECT_THROW(editor->GetParamItemIds(-1), std::out_of_range);

    // A registered -1 is a value, not a missing key.
    EXPECT_EQ(editor->GetValue(3, 8, {}), -1);
    EXPECT_TRUE(editor->HasValue(3, 8, {}));
    EXPECT_FALSE(editor->HasValue(3, 8, {6}));
    // This key has no hierarchy, yet it finds the value: lookup goes by ids alone.
    EXPECT_EQ(editor->GetValue(ValueKey(3, 300, {5, 42})), 9);

    const Item& cell = items.at("3_5_42");
    // A nested item stores its values under its top-level ancestor, with the rest of the path as
    // sub-item ids: "3_5_42" gives 3 and {5, 42}.
    EXPECT_EQ(Editor::GetValueItemId(&cell), 3);
    EXPECT_EQ(Editor::GetSubItemIds(&cell), (std::vector<std::int32_t>{5, 42}));
    EXPECT_EQ(Editor::GetValueItemId(nullptr), -1);
    EXPECT_TRUE(Editor::GetSubItemIds(nullptr).empty());
    EXPECT_EQ(editor->GetFieldValue(&cell, &fields.at(1)), 4);
    // Without an item the field's global parameter id is used, so field 5 is read from "40_2".
    EXPECT_EQ(editor->GetFieldValue(nullptr, &fields.at(5)), 1);
}

// Many values under one item path, texts longer than sixteen characters that share their start,
// negative ids and texts that are prefixes of others: every key keeps its item's path and default,
// and the store is in plain text order.
TEST_F(EditorFixture, SharedPathsAndTextOrderOfAWideDescription)
{
    AddField(R"({"id": 1, "paramId": 7, "defaultValue": 1})");
    AddField(R"({"id": 2, "paramId": 70, "defaultValue": 2})");
    AddField(R"({"id": 3, "paramId": -7, "defaultValue": 3})");
    AddField(R"({"id": 4, "paramId": 700, "defaultValue": 4})");
    SetTypeFields("lane", {1, 4});
    SetTypeFields("cell", {1, 2, 3});
    // The sub-item range has 48 ids and ends at the largest 32-bit integer, so a loop that counts
    // one past the end would overflow.
    AddItem(R"({"id": 1234567, "name": "Long", "type": "lane",
                "subitems": [{"id": [2147483600, 2147483647, "#"], "name": "Cell #", "type": "cell"}]})",
            "1234567");
    AddItem(R"({"id": -3, "name": "Minus", "type": "lane",
                "subitems": [{"id": [1, 12, "#"], "name": "Cell #", "type": "cell"}]})",
            "-3");
    AddItem(R"({"id": 12, "name": "Twelve", "type": "cell"})", "12");
    editor->CreateValueMap(items, groups, -1);

    std::vector<std::string> texts;
    for (const auto& [key, item] : items)
    {
        for (const nrv::Field* field : item.GetType()->GetFields())
        {
            // Key texts are worked out from the items, not taken from the store, so they serve as
            // an independent list of what must be registered.
            const std::string text =
                Editor::MakeKeyText(Editor::GetValueItemId(&item), field->GetParamId(), Editor::GetSubItemIds(&item));
            texts.push_back(text);
            const ValueKey stored = editor->GetValueKeys().at(text);
            EXPECT_EQ(stored.hierarchy, item.GetHierarchy()) << text;
            EXPECT_EQ(Editor::MakeKeyText(stored), text);
            EXPECT_EQ(editor->GetValue(stored), field->GetDefaultValue()) << text;
        }
    }
    std::sort(texts.begin(), texts.end());
    // Lane has two fields and cell three: 2 + 48 * 3 for the first item, 2 + 12 * 3 for the second
    // and 3 for the last, 187 keys. Checking the count first stops a short expansion from passing
    // unnoticed.
    ASSERT_EQ(texts.size(), 2 + 48 * 3 + 2 + 12 * 3 + 3u);

    std::vector<std::string> keyOrder, valueOrder;
    for (const auto& [text, key] : editor->GetValueKeys())
        keyOrder.push_back(text);
    for (const auto& [text, value] : editor->GetTemplateValues())
        valueOrder.push_back(text);
    // Comparing whole sequences catches missing, extra and misplaced keys alike, in both the key
    // and the value container.
    EXPECT_EQ(keyOrder, texts);
    EXPECT_EQ(valueOrder, texts);
}

// Many short keys, each coded whole, registered item by item and kept in text order.
TEST_F(EditorFixture, TextOrderOfManyShortKeys)
{
    std::vector<std::int32_t> stepFields;
    for (std::int32_t id = 1; id <= 20; ++id)
    {
        // Parameter ids are one less than field ids, so they run from 0 to 19, and lane's fields 1
        // and 11 stand for parameters 0 and 10.
        AddField("{\"id\": " + std::to_string(id) + ", \"paramId\": " + std::to_string(id - 1) + "}");
        stepFields.push_back(id);
    }
    SetTypeFields("step", stepFields);
    SetTypeFields("lane", {1, 11});
    for (int lane = 0; lane < 24; ++lane)
        AddItem("{\"id\": " + std::to_string(lane) + R"(, "name": "Lane", "type": "lane",
                   "subitems": [{"id": [1, 16, "#"], "name": "Step #", "type": "step"}]})",
                juce::String(lane));
    editor->CreateValueMap(items, groups, -1);

    std::vector<std::string> texts;
    for (const auto& [key, item] : items)
        for (const nrv::Field* field : item.GetType()->GetFields())
            texts.push_back(
                Editor::MakeKeyText(Editor::GetValueItemId(&item), field->GetParamId(), Editor::GetSubItemIds(&item)));
    std::sort(texts.begin(), texts.end());
    // Each of the 24 lanes has 2 values of its own and 16 steps with 20 values each, which makes
    // 7728 keys.
    ASSERT_EQ(texts.size(), 24 * (2 + 16 * 20u));
    std::vector<std::string> keyOrder, valueOrder;
    for (const auto& [text, key] : editor->GetValueKeys())
        keyOrder.push_back(text);
    for (const auto& [text, value] : editor->GetTemplateValues())
        valueOrder.push_back(text);
    EXPECT_EQ(keyOrder, texts);
    EXPECT_EQ(valueOrder, texts);
}

// A load replaces every value: nothing of the previous description stays reachable, and a key
// taken out before keeps its path.
TEST_F(EditorFixture, AReloadReplacesEveryValue)
{
    BuildStandard();
    // Held by value, so it can be compared after the rebuild has dropped the entry it was read
    // from.
    const ValueKey kept = editor->GetValueKeys().at("2_7_3");
    editor->SetValue(kept, 55);
    std::vector<std::string> before;
    for (const auto& [text, key] : editor->GetValueKeys())
        before.push_back(text);

    // Only the items go. Fields and item types stay in their tables, and both types are pointed at
    // field 9 below, so the new store holds parameter 9 alone.
    items.clear();
    AddField(R"({"id": 9, "paramId": 9, "defaultValue": 90})");
    SetTypeFields("knob", {9});
    SetTypeFields("step", {9});
    AddItem(R"({"id": 4, "name": "Other", "type": "knob",
                "subitems": [{"id": [5, 6, "#"], "name": "Part #", "type": "step"}]})",
            "4");
    editor->CreateValueMap(items, groups, -1);

    EXPECT_EQ(editor->GetTemplateValues(), (nrv::ValueMap{{"4_9", 90}, {"4_9_5", 90}, {"4_9_6", 90}}));
    EXPECT_EQ(editor->GetValueKeys().size(), 3u);
    // The '#' in a sub-item name is replaced by its id, which gives "Part 6" for id 6.
    EXPECT_EQ(editor->GetValueKeys().at("4_9_6"), ValueKey(4, 9, {6}, {"Other", "Part 6"}));
    for (const std::string& text : before)
    {
        EXPECT_EQ(editor->GetValueKeys().count(text), 0u) << text;
        EXPECT_FALSE(editor->HasValue(*Editor::ParseKeyText(text))) << text;
    }
    EXPECT_EQ(kept, ValueKey(2, 7, {3}, {"Seq", "Step 3"}));
    EXPECT_THROW(editor->GetValueKeys().at("2_7_3"), std::out_of_range);
}

TEST_F(EditorFixture, DeviceGlobalValuesAreKeptApartAndNeverMarkTheTemplate)
{
    BuildStandard(5);
    EXPECT_TRUE(editor->IsDeviceGlobalParameter(5));
    EXPECT_FALSE(editor->IsDeviceGlobalParameter(7));
    EXPECT_EQ(editor->GetDeviceGlobalValues(), (nrv::ValueMap{{"12_5", 10}, {"20_5", 10}, {"2_5", 10}}));
    EXPECT_EQ(editor->GetTemplateValues().size(), 3u);

    editor->SetValue(12, 5, {}, 99);
    EXPECT_EQ(editor->GetValue(12, 5, {}), 99);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(Messages(), 0);

    // Without a device-global parameter id every value is a template value.
    editor->CreateValueMap(items, groups, -1);
    // Passing -1 to the rebuild means no device-global parameter; it does not turn -1 itself into
    // one.
    EXPECT_FALSE(editor->IsDeviceGlobalParameter(-1));
    EXPECT_TRUE(editor->GetDeviceGlobalValues().empty());
    EXPECT_EQ(editor->GetTemplateValues().size(), 6u);
}

TEST_F(EditorFixture, ChangeMessageContract)
{
    BuildStandard(5);

    // The first change of a template value sets the flag and announces it once.
    editor->SetValue(2, 7, {1}, 50);
    editor->SetValue(2, 7, {1}, 51);
    EXPECT_TRUE(editor->IsModified());
    EXPECT_EQ(Messages(), 1);
    editor->SetValue(2, 7, {2}, 52);
    EXPECT_EQ(Messages(), 0);

    // Writing the stored value while the flag is clear changes nothing.
    editor->SetModified(false, true);
    EXPECT_EQ(Messages(), 0);
    editor->SetValue(2, 7, {1}, 51);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(Messages(), 0);

    // Device-global writes and unknown keys never set the flag.
    editor->SetValue(2, 5, {}, 1);
    editor->SetValue(99, 7, {}, 1);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(Messages(), 0);

    editor->SetModified(true, false);
    EXPECT_EQ(Messages(), 1);
    editor->SetModified(true, false);
    EXPECT_EQ(Messages(), 0);

    // Setting a name announces it even when the name is the same, unlike the modified flag.
    editor->SetTemplateName("Lead");
    EXPECT_EQ(Messages(), 1);
    editor->SetTemplateName("Lead");
    EXPECT_EQ(Messages(), 1);

    // A rebuild clears a set flag with one message, and a clear flag without one.
    editor->CreateValueMap(items, groups, 5);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(Messages(), 1);
    editor->CreateValueMap(items, groups, 5);
    EXPECT_EQ(Messages(), 0);
    EXPECT_EQ(editor->GetTemplateName(), "Lead");
}

TEST_F(EditorFixture, UnknownAndUnparsableKeysAreLoggedAndStoredNowhere)
{
    BuildStandard();
    const nrv::ValueMap before = editor->GetTemplateValues();
    nrv::test::CaptureStdout capture;
    editor->SetValue(std::string("a_2"), 5);
    editor->SetValue(std::string("12_99999999999"), 5);
    // This text parses to item 0, parameter 0, which is not registered. The log line still shows
    // "7", the text as it was passed in.
    editor->SetValue(std::string("7"), 5);
    editor->SetValue(std::string("13_5"), 5);
    EXPECT_EQ(editor->GetTemplateValues(), before);
    EXPECT_FALSE(editor->IsModified());
    for (const char* line : {"[Editor::SetValue] Unknown key a_2 [5]", "[Editor::SetValue] Unknown key 7 [5]",
                             "[Editor::SetValue] Unknown key 13_5 [5]"})
        EXPECT_NE(capture.Text().find(line), std::string::npos) << line << "\n" << capture.Text();

    editor->SetValue(std::string("12_5"), 77);
    EXPECT_EQ(editor->GetValue(12, 5, {}), 77);
    editor->SetFieldValue(&items.at("2_3"), &fields.at(2), 8);
    EXPECT_EQ(editor->GetValue(2, 7, {3}), 8);
}

TEST_F(EditorFixture, ItemAllValuesIdsOfTopLevelAndSubItems)
{
    // The global id 2 gives this field the key "2_9". It must be in the groups before
    // BuildStandard, which creates the store from them, and the stored pointer has to stay valid
    // while that call adds more fields.
    AddField(R"({"id": 3, "paramId": 9, "globalParamId": 2})");
    groups.push_back({"", {&fields.at(3)}});
    BuildStandard();
    // Item 2 with its steps; global field 2_9 has the same item id but is not the item's; 20 and
    // 12 do not belong.
    EXPECT_EQ(Texts(editor->GetItemAllValuesIds(items.at("2"))),
              (std::vector<std::string>{"2_5", "2_7_1", "2_7_2", "2_7_3"}));
    // A sub-item answers with its own keys.
    EXPECT_EQ(Texts(editor->GetItemAllValuesIds(items.at("2_2"))), (std::vector<std::string>{"2_7_2"}));
    EXPECT_EQ(Texts(editor->GetItemAllValuesIds(items.at("12"))), (std::vector<std::string>{"12_5"}));

    // Template keys come before device-global ones.
    editor->CreateValueMap(items, groups, 5);
    EXPECT_EQ(Texts(editor->GetItemAllValuesIds(items.at("2"))),
              (std::vector<std::string>{"2_7_1", "2_7_2", "2_7_3", "2_5"}));
    // A device setting whose global parameter id is the item's id is not the item's either.
    editor->CreateValueMap(items, groups, 9);
    EXPECT_EQ(Texts(editor->GetItemAllValuesIds(items.at("2"))),
              (std::vector<std::string>{"2_5", "2_7_1", "2_7_2", "2_7_3"}));
}

TEST_F(EditorFixture, CopyValuesBetweenBranches)
{
    AddField(R"({"id": 1, "paramId": 5})");
    // Lanes have no fields, so only steps carry values. In "1_5_2_3" the parts are item 1,
    // parameter 5, branch B and step 3.
    SetTypeFields("lane", {});
    SetTypeFields("step", {1});
    AddItem(R"({"id": 1, "name": "Seq", "type": "lane", "subitems": [
                {"id": 1, "name": "A", "type": "lane", "subitems": [{"id": [1, 3, "#"], "name": "S#", "type": "step"}]},
                {"id": 2, "name": "B", "type": "lane", "subitems": [{"id": [1, 3, "#"], "name": "S#", "type": "step"}]},
                {"id": 3, "name": "C", "type": "lane", "subitems": [{"id": [1, 2, "#"], "name": "S#", "type": "step"}]}]})",
            "1");
    editor->CreateValueMap(items, groups, -1);
    for (int step = 1; step <= 3; ++step)
        editor->SetValue(1, 5, {1, step}, step * 10);
    // The writes above set the flag and left a message pending. Clearing both makes the flag and
    // the single message checked below come from the copy alone.
    editor->SetModified(false, true);
    Messages();

    std::vector<ValueKey> changed;
    // A source index of -1 means the current values. Values are paired between the two branches,
    // so step 1 of A goes to step 1 of B, and the keys returned are those of the destination.
    EXPECT_TRUE(Editor::CopyValues(-1, {"Seq", "A"}, {"Seq", "B"}, changed));
    for (int step = 1; step <= 3; ++step)
        EXPECT_EQ(editor->GetValue(1, 5, {2, step}), step * 10);
    EXPECT_EQ(Texts(changed), (std::vector<std::string>{"1_5_2_1", "1_5_2_2", "1_5_2_3"}));
    EXPECT_EQ(changed[0].hierarchy, (Item::Hierarchy{"Seq", "B", "S1"}));
    EXPECT_TRUE(editor->IsModified());
    EXPECT_EQ(Messages(), 1);

    // Branches of different sizes copy nothing but still report the destination keys.
    changed.clear();
    const nrv::ValueMap before = editor->GetTemplateValues();
    // A has three values and C only two, so no pairing exists and the call returns false.
    EXPECT_FALSE(Editor::CopyValues(-1, {"Seq", "A"}, {"Seq", "C"}, changed));
    EXPECT_EQ(editor->GetTemplateValues(), before);
    EXPECT_EQ(Texts(changed), (std::vector<std::string>{"1_5_3_1", "1_5_3_2"}));

    // Both paths empty: every value onto itself, nothing changes and the flag stays clear.
    editor->SetModified(false, true);
    changed.clear();
    EXPECT_TRUE(Editor::CopyValues(-1, {}, {}, changed));
    EXPECT_EQ(changed.size(), before.size());
    EXPECT_FALSE(editor->IsModified());
}

TEST_F(EditorFixture, ParameterIdsOutsideTheIndexDoNoHarm)
{
    AddField(R"({"id": 1, "paramId": 300})");
    AddField(R"({"id": 2, "paramId": -4})");
    AddField(R"({"id": 3, "paramId": 256})");
    // None of these ids fits the per-parameter index of 0 to 255, and 256 is the first one above
    // it.
    SetTypeFields("knob", {1, 2, 3});
    AddItem(R"({"id": 4, "name": "K", "type": "knob"})", "4");
    nrv::test::CaptureStdout capture;
    editor->CreateValueMap(items, groups, 300);
    EXPECT_EQ(editor->GetDeviceGlobalValues(), (nrv::ValueMap{{"4_300", 0}}));
    EXPECT_EQ(editor->GetTemplateValues(), (nrv::ValueMap{{"4_-4", 0}, {"4_256", 0}}));
    EXPECT_EQ(editor->GetParamIds(), (std::set<std::int32_t>{-4, 256, 300}));
    // No slot may have been filled by a wrapped id. Cut down to one byte, 300 would land in 44,
    // 256 in 0 and -4 in 252.
    for (std::int32_t id = 0; id < 256; ++id)
        EXPECT_TRUE(editor->GetParamItemIds(id).empty());
}

namespace
{
class LoadTemplateFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        nrv::Device::GetInstance()->name = "Tester";
        nrv::Device::GetInstance()->templateExtension = ".nrvt";
        // The folder carries the device's name, so it has to match the name set on the device
        // above and the one given to the template files.
        folder = nrv::kTemplatesDir().getChildFile("Tester");
        BuildStandard();
    }

    // Writes a template file and returns its descriptor. The values text is pasted in as it is, so
    // callers supply their own commas and can also write content that does not parse.
    nrv::TemplateFile Write(const std::string& name, const std::string& values, bool factory = false,
                            const std::string& device = "Tester")
    {
        const juce::File file = (factory ? folder.getChildFile("Factory") : folder).getChildFile(name + ".nrvt");
        nrv::test::WriteFile(file, "{\n\t\"device\": \"" + device + "\",\n" + values + "\n}");
        return nrv::TemplateFile(file, "Tester", factory);
    }

    juce::File folder;
};
} // namespace

TEST_F(LoadTemplateFixture, ASuccessfulLoadNamesTheTemplateAndClearsTheFlag)
{
    editor->SetTemplateName("Before");
    editor->SetValue(12, 5, {}, 1);
    Messages();
    ASSERT_TRUE(editor->IsModified());

    // Silent: the flag is cleared without a message.
    EXPECT_TRUE(editor->LoadTemplate(Write("Lead", "\t\"12_5\": 44,\n\t\"99_1\": 3"), true).wasOk());
    EXPECT_EQ(editor->GetValue(12, 5, {}), 44);
    EXPECT_FALSE(editor->HasValue(99, 1, {}));
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(editor->GetTemplateName(), "Lead");
    EXPECT_EQ(Messages(), 0);

    // Not silent: one message, also with the flag already clear.
    EXPECT_TRUE(editor->LoadTemplate(Write("Pad", "\t\"20_5\": 7"), false).wasOk());
    EXPECT_EQ(editor->GetTemplateName(), "Pad");
    EXPECT_EQ(Messages(), 1);
}

TEST_F(LoadTemplateFixture, AFailedLoadChangesNothing)
{
    editor->SetTemplateName("Before");
    editor->SetValue(12, 5, {}, 1);
    Messages();
    const nrv::ValueMap before = editor->GetTemplateValues();

    for (const auto& file :
         {Write("Other", "\t\"12_5\": 44", false, "Another"), Write("Bad", "\t\"12_5\": 44,\n\t\"20_5\": \x01")})
    {
        const juce::Result result = editor->LoadTemplate(file, false);
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(editor->GetTemplateValues(), before);
        EXPECT_EQ(editor->GetTemplateName(), "Before");
        EXPECT_TRUE(editor->IsModified());
        EXPECT_EQ(Messages(), 0);
    }
    EXPECT_EQ(editor->LoadTemplate(Write("Other", "", false, "Another"), false).getErrorMessage(),
              "This is a template for the Another, not the Tester.");
}

TEST_F(LoadTemplateFixture, AMissingFileFallsBackToTheFirstEntryOfTheList)
{
    // The two files hold different values for the same key, so 61 below proves which of them was
    // opened.
    Write("Default", "\t\"12_5\": 61", true);
    Write("User", "\t\"12_5\": 62");
    nrv::TemplateList::GetInstance()->Rescan();
    EXPECT_TRUE(
        editor->LoadTemplate(nrv::TemplateFile(folder.getChildFile("Gone.nrvt"), "Tester", false), true).wasOk());
    EXPECT_EQ(editor->GetTemplateName(), "Default");
    EXPECT_EQ(editor->GetValue(12, 5, {}), 61);

    // With an empty list nothing loads and the name stays.
    folder.deleteRecursively();
    nrv::TemplateList::GetInstance()->Rescan();
    EXPECT_EQ(editor->LoadTemplate(nrv::TemplateFile(), false).getErrorMessage(), "Template file not found.");
    EXPECT_EQ(editor->GetTemplateName(), "Default");
}

TEST_F(LoadTemplateFixture, TemplateValuesAtAnIndexLeaveTheStoreAlone)
{
    Write("Default", "\t\"12_5\": 61", true);
    Write("User", "\t\"20_5\": 62");
    nrv::TemplateList::GetInstance()->Rescan();
    // Moves 2_5 away from its default of 10, so that a value taken from the default can be told
    // from one taken from the store.
    editor->SetValue(2, 5, {}, 5);
    const nrv::ValueMap current = editor->GetTemplateValues();

    EXPECT_EQ(Editor::GetTemplateValuesAt(-1), current);
    // Read as opening it reads it: a key the file does not hold takes its field's default, not
    // the value being edited.
    nrv::ValueMap expected = current;
    expected["20_5"] = 62;
    expected["2_5"] = 10;
    EXPECT_EQ(Editor::GetTemplateValuesAt(1), expected);
    // The list holds Default at 0 and User at 1, so 2 is past the end and gives an empty map, not
    // an error.
    EXPECT_TRUE(Editor::GetTemplateValuesAt(2).empty());
    EXPECT_EQ(editor->GetTemplateValues(), current);

    // The template being edited answers with the current values, not its file.
    editor->SetTemplateName("Default");
    // The entry is matched by name: 12_5 comes back as the current 10, although the file says 61.
    EXPECT_EQ(Editor::GetTemplateValuesAt(0), current);

    // Copying a whole template onto the current values.
    std::vector<ValueKey> changed;
    // Here the source is the file at index 1, and two empty paths select every value, so 20_5
    // takes the 62 stored in User.
    EXPECT_TRUE(Editor::CopyValues(1, {}, {}, changed));
    EXPECT_EQ(editor->GetValue(20, 5, {}), 62);
}
