/*
 * Checks how items are built from JSON with their sub-items, types, hierarchy and linked fields,
 * and how controls take hold of items. Build follows the loader's steps: construct the item, store
 * it, set its type, assign the hierarchy. The constructor puts sub-items into the same item table
 * under keys that extend the parent's key, and items refer to each other, to item types and to
 * fields by pointer. Index counters are shared by all items and by all controls, so they are reset
 * before each test. Further tests cover bad input and trees that would grow too large.
 */
#include "app/model/Control.h"
#include "app/model/Field.h"
#include "app/model/Item.h"
#include "app/model/ItemType.h"
#include "app/model/JsonReading.h"
#include "tests/app/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using nrv::Control;
using nrv::Field;
using nrv::Item;
using nrv::ItemType;
using nrv::test::ParseJson;
using nrv::test::ThrownText;

namespace
{
// The tables of one description, and items stored the way the loader stores a control's items.
class ItemFixture : public testing::Test
{
protected:
    // The counters outlive a single test, so without the reset the indices would depend on which
    // tests ran before.
    void SetUp() override
    {
        Item::ResetCounter();
        Control::ResetCounter();
    }

    // The item is moved into the table first and its type and hierarchy are set on the stored
    // record. Ancestors are recorded as addresses, so a hierarchy assigned to the local object
    // would leave the sub-items pointing at something that ends with this call.
    Item& Build(const std::string& json, const juce::String& key)
    {
        const juce::var object = ParseJson(json);
        // The key is passed in because the constructor uses it as the front part of the sub-items'
        // keys. Sub-items are already in the table when it returns.
        Item built(object, itemTypes, items, fields, key);
        Item& stored = items[key] = std::move(built);
        // The index operator adds an empty item type when the name is new, so there is always an
        // entry to point to.
        stored.SetType(&itemTypes[nrv::json::ReadText(nrv::json::Get(object, "type"))]);
        // A null parent marks the top of a tree; the sub-items get their paths and ancestors from
        // here.
        stored.AssignHierarchy(nullptr);
        return stored;
    }

    // The key is fixed at "1", which is why messages about nested items name keys such as 1_2.
    std::string BuildError(const std::string& json)
    {
        return ThrownText([&] { Build(json, "1"); });
    }

    static std::vector<std::string> Names(const std::vector<Item*>& list)
    {
        std::vector<std::string> names;
        for (const Item* item : list)
            names.push_back(item->GetName().toStdString());
        return names;
    }

    // Items point into these tables, including the item table itself, so entries must keep their
    // addresses while others are added.
    nrv::ItemTypeTable itemTypes;
    nrv::ItemTable items;
    nrv::FieldTable fields;
};
} // namespace

TEST_F(ItemFixture, RangeSubItemsGetNumberedKeysIdsAndNames)
{
    // The three parts of a range id are the first number, the last number, which is included, and
    // the pattern that the number replaces in the name.
    const Item& item =
        Build(R"({"id": 7, "name": "Seq", "subitems": [{"id": [1, 16, "#"], "name": "Step #", "type": "step"}]})", "7");
    ASSERT_EQ(item.GetSubItems().size(), 16u);
    // Indices follow the order of building, parent first: 0 for this item, then 1 to 16 for its
    // sub-items.
    EXPECT_EQ(item.GetIndex(), 0);
    for (int n = 1; n <= 16; ++n)
    {
        const juce::String key = "7_" + juce::String(n);
        ASSERT_EQ(items.count(key), 1u) << key;
        const Item& sub = items.at(key);
        EXPECT_EQ(item.GetSubItems()[static_cast<size_t>(n - 1)], &sub);
        EXPECT_EQ(sub.GetId(), n);
        EXPECT_EQ(sub.GetName(), "Step " + juce::String(n));
        EXPECT_EQ(sub.GetType(), &itemTypes.at("step"));
        EXPECT_EQ(sub.GetIndex(), n);
        // An item belongs to no control until it is handed over with SetItems.
        EXPECT_EQ(sub.GetControl(), nullptr);
    }
    // The unknown type name was added as an empty item type.
    EXPECT_TRUE(itemTypes.at("step").GetFields().empty());
}

TEST_F(ItemFixture, RangePatternsAndEmptyRanges)
{
    // Each "#" in a name is replaced, so 9 gives "9-9". A range from 3 to 2 is empty and makes
    // nothing, without an error. "@" does not occur in "Same", so both items get the same name and
    // differ in their keys.
    const Item& twice =
        Build(R"({"id": 1, "subitems": [{"id": [9, 11, "#"], "name": "#-#"}, {"id": [3, 2, "#"], "name": "none"},
                                         {"id": [1, 2, "@"], "name": "Same"}]})",
              "1");
    EXPECT_EQ(Names(twice.GetSubItems()), (std::vector<std::string>{"9-9", "10-10", "11-11", "Same", "Same"}));

    // A pattern that reappears in the inserted number is not replaced again.
    const Item& digits = Build(R"({"id": 2, "subitems": [{"id": [1, 11, "1"], "name": "P1"}]})", "2");
    EXPECT_EQ(digits.GetSubItems().back()->GetName(), "P11");

    // An empty pattern would never finish replacing.
    const std::string text = BuildError(R"({"id": 1, "subitems": [{"id": [1, 4, ""], "name": "Step "}]})");
    EXPECT_EQ(text.rfind("Sub-item range of item 1 has an empty pattern(nrv::Item::Item::Line ", 0), 0u) << text;
}

TEST_F(ItemFixture, SubItemKeysNestAndRepeatedKeysReplace)
{
    // The inner id is text and the outer one a number, and both go into the key the same way,
    // giving 3_5_42. Id 6 appears twice to show what happens with an equal key.
    const Item& item = Build(R"({"id": 3, "subitems": [{"id": 5, "name": "A", "subitems": [{"id": "42"}]},
                                                        {"id": 6, "name": "B"}, {"id": 6, "name": "C"}]})",
                             "3");
    EXPECT_EQ(items.count("3_5"), 1u);
    EXPECT_EQ(items.count("3_5_42"), 1u);
    // Both references lead to the surviving record.
    ASSERT_EQ(item.GetSubItems().size(), 3u);
    // The second record takes over the entry of the first, so the earlier pointer stays valid and
    // now leads to the item named "C".
    EXPECT_EQ(item.GetSubItems()[1], item.GetSubItems()[2]);
    EXPECT_EQ(items.at("3_6").GetName(), "C");

    // "subitems" and "associated_fields_id" that are not arrays are ignored.
    const Item& plain = Build(R"({"id": 4, "subitems": {"id": 1}, "associated_fields_id": 5})", "4");
    EXPECT_TRUE(plain.GetSubItems().empty());
    EXPECT_TRUE(plain.GetAssociatedFields().empty());
}

// Sub-item keys are the parent's key, "_" and the id as text, whatever the id's kind, and the
// table keeps them in juce::String's order, code point by code point.
TEST_F(ItemFixture, SubItemKeysAndTheirOrder)
{
    // The ids cover both ends of the 32-bit range, a number beyond it that must keep its digits, a
    // fraction, a boolean that becomes 1, and characters of two, three and four UTF-8 bytes.
    Build("{\"id\": 1, \"subitems\": [{\"id\": 10}, {\"id\": 9}, {\"id\": -2147483648}, {\"id\": 2147483647},"
          " {\"id\": \"x\"}, {\"id\": 2.5}, {\"id\": true}, {\"id\": \"\xC3\xA9\"}, {\"id\": \"\xE2\x82\xAC\"},"
          " {\"id\": \"\xF0\x9F\x98\x80\"}, {\"id\": \"~\"}, {\"id\": 4294967296}]}",
          "1");
    std::vector<juce::String> expected = {"1",
                                          "1_10",
                                          "1_9",
                                          "1_-2147483648",
                                          "1_2147483647",
                                          "1_x",
                                          "1_2.5",
                                          "1_1",
                                          juce::String::fromUTF8("1_\xC3\xA9"),
                                          juce::String::fromUTF8("1_\xE2\x82\xAC"),
                                          juce::String::fromUTF8("1_\xF0\x9F\x98\x80"),
                                          "1_~",
                                          "1_4294967296"};
    // The list is written in the order of the JSON and sorted here with juce::String's own
    // comparison. As this is text order, 1_10 comes before 1_9.
    std::sort(expected.begin(), expected.end());
    std::vector<juce::String> keys;
    for (const auto& entry : items)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, expected);
}

TEST_F(ItemFixture, HierarchyPathsAndAncestorsOverThreeLevels)
{
    const Item& pads = Build(R"({"id": 1, "name": "Pads", "subitems": [
        {"id": 1, "name": "Pad1", "subitems": [{"id": 9, "name": "Layer"}]},
        {"id": 2, "name": "Pad2"}]})",
                             "1");
    using Path = Item::Hierarchy;
    // A top-level item with sub-items starts the path with its own name. The path includes the
    // item itself, while the ancestors leave it out.
    EXPECT_EQ(pads.GetHierarchy(), (Path{"Pads"}));
    EXPECT_TRUE(pads.GetAncestors().empty());

    const Item& pad1 = items.at("1_1");
    const Item& pad2 = items.at("1_2");
    const Item& layer = items.at("1_1_9");
    EXPECT_EQ(pad1.GetHierarchy(), (Path{"Pads", "Pad1"}));
    EXPECT_EQ(pad2.GetHierarchy(), (Path{"Pads", "Pad2"}));
    EXPECT_EQ(layer.GetHierarchy(), (Path{"Pads", "Pad1", "Layer"}));
    EXPECT_EQ(pad1.GetAncestors(), (std::vector<const Item*>{&pads}));
    // Ancestors run from the top down, so the direct parent comes last.
    EXPECT_EQ(layer.GetAncestors(), (std::vector<const Item*>{&pads, &pad1}));
    // A parent is numbered before its sub-items, so a smaller index can be relied on to mean
    // higher up within one branch.
    EXPECT_LT(pads.GetIndex(), pad1.GetIndex());
    EXPECT_LT(pad1.GetIndex(), layer.GetIndex());

    // A top-level item without sub-items has its own "hierarchy" or none; a tab is not a blank.
    EXPECT_EQ(Build(R"({"id": 2, "name": "Knob", "hierarchy": "Knobs\tA"})", "2").GetHierarchy(), (Path{"Knobs\tA"}));
    EXPECT_TRUE(Build(R"({"id": 3, "name": "Lone"})", "3").GetHierarchy().empty());
}

TEST_F(ItemFixture, RefusalsNameTheConstructorAndLine)
{
    // Field 5 exists, so the last case fails on 6 alone and the message has to name the id that is
    // missing.
    fields.emplace(5, Field());
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 1, "subitems_display_type": "PIANO"})", "Unknown item display type PIANO"},
        {R"({"id": 1, "hierarchy": "Pads", "subitems": [{"id": 1}]})",
         "Hierarchy is automatically assigned if there is subitems"},
        {R"({"id": 1, "hierarchy": "MIDI Pads"})",
         "Hierarchy name cannot contains space as it will be tokenized on PresetController::actionListenerCallback"},
        {R"({"id": 1, "name": "Knob 1", "associated_fields_id": [5, 6]})",
         "Field ID 6 has not been found for item Knob 1"},
    };
    for (const auto& [json, message] : cases)
    {
        const std::string text = BuildError(json);
        // The message must be followed at once by the constructor's name; the line number after it
        // is left open.
        EXPECT_EQ(text.rfind(std::string(message) + "(nrv::Item::Item::Line ", 0), 0u) << text;
    }
}

TEST_F(ItemFixture, DisplayTypesAssociatedFieldsAndHiddenFlag)
{
    const std::pair<const char*, Item::SubitemsDisplayType> types[] = {
        {"QTP_PIANO_ROLL", Item::SubitemsDisplayType::QTP_PIANO_ROLL},
        {"QTP_DRUM_EDITOR", Item::SubitemsDisplayType::QTP_DRUM_EDITOR},
        {"LMT_PIANO_ROLL", Item::SubitemsDisplayType::LMT_PIANO_ROLL},
        {"RETHIK_DRUM_EDITOR", Item::SubitemsDisplayType::RETHIK_DRUM_EDITOR},
    };
    // Each build gets its own key, so no item replaces the one from the pass before.
    int key = 10;
    for (const auto& [text, type] : types)
    {
        const std::string json = std::string(R"({"subitems_display_type": ")") + text + "\"}";
        EXPECT_EQ(Build(json, juce::String(key++)).GetSubitemsDisplayType(), type) << text;
    }
    EXPECT_EQ(Build("{}", "20").GetSubitemsDisplayType(), Item::SubitemsDisplayType::NO_DISPLAY);

    fields.emplace(5, Field());
    fields.emplace(6, Field());
    const Item& item = Build(R"({"id": 1, "associated_fields_id": [6, "5"]})", "1");
    // The order of the JSON array is kept, 6 before 5, and an id given as text finds its field as
    // well.
    EXPECT_EQ(item.GetAssociatedFields(), (std::vector<const Field*>{&fields.at(6), &fields.at(5)}));
    // Linking a field also marks the entry in the field table, so building an item changes more
    // than the item.
    EXPECT_TRUE(fields.at(5).IsAssociated());

    // Just the integer 1 sets the flag: true and 1.0 look equal to it but do not count.
    EXPECT_TRUE(Build(R"({"hiddenInTreeView": 1})", "30").IsHiddenInTreeView());
    EXPECT_FALSE(Build(R"({"hiddenInTreeView": true})", "31").IsHiddenInTreeView());
    EXPECT_FALSE(Build(R"({"hiddenInTreeView": 1.0})", "32").IsHiddenInTreeView());
}

TEST_F(ItemFixture, HugeOrRepeatedSubItemTreesAreRefusedNotRunForever)
{
    // Two thousand million sub-items.
    const std::string huge = BuildError(R"({"id": 1, "subitems": [{"id": [1, 2000000000, "#"]}]})");
    EXPECT_EQ(huge.rfind("Too many items", 0), 0u) << huge;

    // Ranges are weighed with everything below them before the first sub-item is built.
    const struct
    {
        const char* json;
        const char* message;
    } ranges[] = {
        {R"({"id": 1, "subitems": [{"id": [-2147483648, 2147483647, "#"]}]})",
         "Too many items: the sub-item range -2147483648 to 2147483647 of item 1 makes more than 32768"},
        {R"({"id": 1, "subitems": [{"id": [1, 1000, "#"], "subitems": [{"id": [1, 1000, "#"]}]}]})",
         "Too many items: the sub-item range 1 to 1000 of item 1 makes more than 32768"},
        {R"({"id": 1, "subitems": [{"id": 2, "subitems": [{"id": [1, 300000, "#"]}]}]})",
         "Too many items: the sub-item range 1 to 300000 of item 1_2 makes more than 32768"},
        {R"({"id": 1, "subitems": [{"id": [0, 1, "#"], "subitems": [{"id": 5, "subitems": [{"id": [1, 16384, "#"]}]}]}]})",
         "Too many items: the sub-item range 0 to 1 of item 1 makes more than 32768"},
    };
    for (const auto& range : ranges)
    {
        // Emptied for each row, so the check below sees what this build alone left behind.
        items.clear();
        Item::ResetCounter();
        const std::string text = BuildError(range.json);
        EXPECT_EQ(text.rfind(range.message, 0), 0u) << text;
        // An empty table shows that the refusal came before any sub-item was stored.
        EXPECT_TRUE(items.empty()) << range.json;
    }
    // Within the bound, nested ranges are built whole.
    items.clear();
    Item::ResetCounter();
    const Item& grid =
        Build(R"({"id": 1, "subitems": [{"id": [1, 10, "#"], "subitems": [{"id": [1, 10, "#"]}]}]})", "1");
    EXPECT_EQ(grid.GetSubItems().size(), 10u);
    // The item itself, its 10 sub-items and 10 * 10 below them make 111.
    EXPECT_EQ(items.size(), 111u);

    // Each level names the same key twice, so the walk doubles with every level.
    std::string nested = R"({"id": 9})";
    // The table gains few records per level, but both references at a level lead to the same
    // record, so a walk visits it twice. After 24 levels that is 2^24, about 16.8 million visits,
    // which a limit on ranges alone would not catch.
    for (int level = 0; level < 24; ++level)
        nested = R"({"id": 1, "subitems": [{"id": 1}, )" + nested + "]}";
    Item::ResetCounter();
    const std::string walk = BuildError(nested);
    EXPECT_EQ(walk.rfind("Too many items below item", 0), 0u) << walk;
}

TEST_F(ItemFixture, ItemTypesAndControls)
{
    // A numeric id is kept as text, so 5 becomes "5".
    ItemType type(ParseJson(R"({"id": 5, "copy-txt": "Copy to all pads"})"));
    EXPECT_EQ(type.GetId(), "5");
    EXPECT_EQ(type.GetCopyText(), "Copy to all pads");
    fields.emplace(1, Field());
    type.SetFields({&fields.at(1)});
    EXPECT_EQ(type.GetFields().size(), 1u);
    EXPECT_EQ(ItemType(ParseJson("{}")).GetCopyText(), "");

    const Control first(ParseJson(R"({"id": "K1", "displayed_on_test_only": true, "always_displayed": 1})"));
    const Control second(ParseJson(R"({"id": "K2", "tab_name": "Pads", "displayed_on_test_only": 1})"));
    EXPECT_EQ(first.GetIndex(), 0);
    EXPECT_EQ(second.GetIndex(), 1);
    EXPECT_EQ(first.GetTabName(), "ControllerMap");
    EXPECT_EQ(second.GetTabName(), "Pads");
    // As with the hidden flag of items, true does not count as set, while the integer 1 does.
    EXPECT_FALSE(first.IsDisplayedOnTestOnly());
    EXPECT_TRUE(first.IsAlwaysDisplayed());
    EXPECT_TRUE(second.IsDisplayedOnTestOnly());
    // A default-constructed control has no place in the order and reports -1.
    EXPECT_EQ(Control().GetIndex(), -1);

    // Every load starts counting again.
    Control::ResetCounter();
    for (int i = 0; i < 10; ++i)
        Control(ParseJson("{}"));
    Control::ResetCounter();
    Control(ParseJson("{}"));
    // The temporary before it took 0, so this one gets 1. Without the second reset the ten
    // controls of the loop would still count and it would be 11.
    EXPECT_EQ(Control(ParseJson("{}")).GetIndex(), 1);

    nrv::ControlTable controls;
    // The control is used through its entry in the table, because items keep the address of the
    // control they are given to.
    Control& stored = controls["K1"] = first;
    Item& a = Build(R"({"id": 1})", "1");
    Item& b = Build(R"({"id": 2})", "2");
    // SetItems works in both directions: the control keeps the items, and each item is told its
    // control.
    stored.SetItems({&a, &b});
    EXPECT_EQ(stored.GetItems().size(), 2u);
    EXPECT_EQ(a.GetControl(), &stored);
    EXPECT_EQ(b.GetControl(), &stored);

    // Geometry follows the same reading rules as other numbers: "20" is converted, 30.7 is cut to
    // 30, and the missing height gives 0.
    stored.ReadGeometry(ParseJson(R"({"x": 10, "y": "20", "width": 30.7})"));
    EXPECT_EQ(stored.GetX(), 10);
    EXPECT_EQ(stored.GetY(), 20);
    EXPECT_EQ(stored.GetWidth(), 30);
    EXPECT_EQ(stored.GetHeight(), 0);
}
