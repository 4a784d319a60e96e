/*
 * Checks how a field is built from JSON and which values, lists and names it then reports. JSON
 * text goes through ReadField for a lone field or ReadFields for a table, and the getters are
 * compared with what the text should give. Order matters in a table, because a field can link just
 * to fields stored before it, and the links are pointers to the table's own entries. A field and
 * its linked fields act as the digits of one large number in base 128, highest digit first. The
 * last test covers the name tables that some types put in front of a field's own entries.
 */
#include "app/model/Field.h"
#include "app/model/JsonReading.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nrv::Field;
using nrv::FieldTable;
using nrv::FieldType;
using nrv::test::ParseJson;
using nrv::test::ThrownText;

namespace
{
// Reads a "fields" array the way the description loader does: each field sees the ones before it.
FieldTable ReadFields(const std::string& json)
{
    // Linked fields are held as pointers to entries of this table, and tests compare them with
    // addresses in the returned table. Entries therefore have to keep their addresses while the
    // table grows and when it is returned.
    FieldTable table;
    const juce::var fields = ParseJson(json);
    for (int i = 0; i < nrv::json::ArraySize(fields); ++i)
    {
        // The field is complete before it is stored, so its own id is not in the table while its
        // links are looked up. A second field with the same id would be dropped, because emplace
        // leaves an existing entry alone.
        Field field(nrv::json::ElementAt(fields, i), table);
        table.emplace(field.GetId(), field);
    }
    return table;
}

// The default empty table suits fields without links; a linked id could not be found in it.
Field ReadField(const std::string& json, const FieldTable& table = {})
{
    return Field(ParseJson(json), table);
}
} // namespace

TEST(Field, ReadsItsKeysByTheReadingRules)
{
    // Most values have the wrong JSON kind on purpose and are converted: "12" gives 12, the number
    // 42 gives the name "42", 7.9 is cut to 7, true counts as 1, and "3x" gives the leading 3.
    const Field field = ReadField(R"({"id": "12", "name": 42, "paramId": 7.9, "type": "RANGE_HORIZONTAL",
        "minValue": -5, "maxValue": true, "globalParamId": "3x", "subParamId": 4,
        "conditions": [{"paramId": 4, "values": [1, "2", 3.5]}, 9, {"paramId": 6, "values": 1}]})");
    EXPECT_EQ(field.GetId(), 12);
    EXPECT_EQ(field.GetName(), "42");
    EXPECT_EQ(field.GetParamId(), 7);
    EXPECT_EQ(field.GetType(), FieldType::RANGE_HORIZONTAL);
    EXPECT_EQ(field.GetMinValue(), -5);
    EXPECT_EQ(field.GetMaxValue(), 1);
    EXPECT_EQ(field.GetGlobalParamId(), 3);
    EXPECT_EQ(field.GetSubParamId(), 4);
    // The bare 9 between the two objects keeps its place as a condition with paramId 0 and no
    // values, so the positions match the JSON array. A "values" that is not an array gives an
    // empty list, as in the third condition.
    ASSERT_EQ(field.GetConditions().size(), 3u);
    EXPECT_EQ(field.GetConditions()[0].paramId, 4);
    EXPECT_EQ(field.GetConditions()[0].values, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(field.GetConditions()[1].paramId, 0);
    EXPECT_TRUE(field.GetConditions()[1].values.empty());
    EXPECT_EQ(field.GetConditions()[2].paramId, 6);
    EXPECT_TRUE(field.GetConditions()[2].values.empty());

    // A null globalParamId or subParamId must read as -1 and not as 0, since 0 could be taken for
    // a real id. Numbers where "conditions" and "list" expect arrays leave both empty, and a
    // missing "type" gives LIST.
    const Field bare = ReadField(R"({"globalParamId": null, "subParamId": null, "conditions": 3, "list": 5})");
    EXPECT_EQ(bare.GetGlobalParamId(), -1);
    EXPECT_EQ(bare.GetSubParamId(), -1);
    EXPECT_TRUE(bare.GetConditions().empty());
    EXPECT_TRUE(bare.GetList().empty());
    EXPECT_EQ(bare.GetType(), FieldType::LIST);
    // No editor placement has been read for this field, so the bit number is still -1 and there is
    // no component.
    EXPECT_EQ(bare.GetBitNumber(), -1);
    EXPECT_EQ(bare.GetComponentType(), Field::ComponentType::NO_COMPONENT);

    // Not an object at all: every key is absent.
    const Field fromNumber = ReadField("[5]");
    EXPECT_EQ(fromNumber.GetId(), 0);
    EXPECT_EQ(fromNumber.GetType(), FieldType::LIST);
}

TEST(Field, TypeKeywordsAreExactAndEverythingElseIsAList)
{
    // The last three rows show that nothing is trimmed or folded: lower case, a trailing blank and
    // empty text each fall back to LIST and raise no error.
    const std::pair<const char*, FieldType> cases[] = {
        {"RANGE", FieldType::RANGE},
        {"RANGE_HORIZONTAL", FieldType::RANGE_HORIZONTAL},
        {"LIST", FieldType::LIST},
        {"TABBED_LIST", FieldType::TABBED_LIST},
        {"TEXT_LIST", FieldType::TEXT_LIST},
        {"CC_NUM", FieldType::CC_NUM},
        {"NOTE", FieldType::NOTE},
        {"MMC", FieldType::MMC},
        {"CHANNEL", FieldType::CHANNEL},
        {"HIDDEN", FieldType::HIDDEN},
        {"range", FieldType::LIST},
        {"RANGE ", FieldType::LIST},
        {"", FieldType::LIST},
    };
    for (const auto& [text, type] : cases)
        EXPECT_EQ(Field::TypeFromText(text), type) << text;
}

TEST(Field, ListAndDefaultValueRules)
{
    // One row for each rule, looked up by id below. Ids 2 and 3 have no "type" and so are lists,
    // and id 6 has a keyword in the wrong case.
    const FieldTable table = ReadFields(R"([
        {"id": 1, "type": "RANGE", "minValue": 5, "list": [{"str": "a", "val": 1}, {"str": "b", "val": 2}]},
        {"id": 2, "minValue": 3, "list": [{"str": "only", "val": 40}]},
        {"id": 3, "minValue": 3, "list": [{"str": "x", "val": 40}, {"str": "y", "val": 41}]},
        {"id": 4, "type": "CC_NUM", "list": [{"str": "Off", "val": 128}, {"val": 129}, 7]},
        {"id": 5, "type": "MMC"},
        {"id": 6, "type": "range", "minValue": 8, "list": [{"str": "x", "val": 4}, {"str": "y"}]},
        {"id": 7, "type": "TABBED_LIST", "list": [{"str": "p", "val": 1}, {"str": "q", "val": 2}],
         "defaultValue": 99},
        {"id": 8, "type": "NOTE", "defaultValue": "60"},
        {"id": 9, "type": "CHANNEL", "minValue": 4}
    ])");
    ASSERT_EQ(table.size(), 9u);

    // A range type ignores "list" and defaults to its minimum.
    EXPECT_TRUE(table.at(1).GetList().empty());
    EXPECT_EQ(table.at(1).GetDefaultValue(), 5);
    // One list entry still gives minValue; two or more the first entry's value.
    EXPECT_EQ(table.at(2).GetDefaultValue(), 3);
    // Both fields have minValue 3; the second list entry is what moves the default from 3 to 40.
    EXPECT_EQ(table.at(3).GetDefaultValue(), 40);

    // The name table comes first, then the field's own entries; broken entries read as "" and 0.
    const Field::List& cc = table.at(4).GetList();
    // 128 controller names plus the three entries in the JSON make 131, so the field's own entries
    // start at index 128. The bare 7 is kept as an empty entry, not skipped.
    ASSERT_EQ(cc.size(), 131u);
    EXPECT_EQ(cc[0].text, "0 - Bank Select MSB");
    EXPECT_EQ(cc[128], (Field::ListEntry{"Off", 128}));
    EXPECT_EQ(cc[129], (Field::ListEntry{"", 129}));
    EXPECT_EQ(cc[130], (Field::ListEntry{"", 0}));
    // The first entry of the joined list is controller 0, so the default is 0 and not the 128 of
    // the field's own first entry.
    EXPECT_EQ(table.at(4).GetDefaultValue(), 0);
    // No "list" is needed here: the twelve command names alone fill the list, and the first of
    // them has the value 1, which becomes the default.
    EXPECT_EQ(table.at(5).GetList().size(), 12u);
    EXPECT_EQ(table.at(5).GetDefaultValue(), 1);

    // Lower-case "range" is a plain list, so its entries count.
    EXPECT_EQ(table.at(6).GetType(), FieldType::LIST);
    EXPECT_EQ(table.at(6).GetList().size(), 2u);
    // With two entries the first value, 4, wins over minValue 8.
    EXPECT_EQ(table.at(6).GetDefaultValue(), 4);

    // An explicit "defaultValue" wins over the list and is not checked against it, as 99 is the
    // value of neither entry.
    EXPECT_EQ(table.at(7).GetDefaultValue(), 99);
    EXPECT_EQ(table.at(8).GetDefaultValue(), 60);
    // The channel names count as list entries, and the first has the value 0, so minValue 4 has no
    // say.
    EXPECT_EQ(table.at(9).GetDefaultValue(), 0);
}

TEST(Field, SyncedAloneNeedsAPositiveInteger)
{
    // The texts are pasted into the object as raw JSON, so the escaped quotes in the third row
    // make a string and the others are a number, a boolean or null.
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"true", true}, {"\"2\"", true}, {"0", false}, {"false", false}, {"-1", false}, {"null", false},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(ReadField(std::string(R"({"syncedAlone": )") + json + "}").IsSyncedAlone(), expected) << json;
    EXPECT_FALSE(ReadField("{}").IsSyncedAlone());
}

// The presence of an array in "bigdata_linked_fields_id" decides whether the other "bigdata_" keys
// are looked at. Field 7 lacks the key and field 8 has a plain number in it, so both report 0
// although their JSON gives a precision of 2.
TEST(Field, BigDataKeysAreReadOnlyWithALinkedFieldArray)
{
    const FieldTable table = ReadFields(R"([
        {"id": 7, "bigdata_precision": 2, "bigdata_maxvalue": 9},
        {"id": 8, "bigdata_linked_fields_id": 7, "bigdata_precision": 2},
        {"id": 9, "bigdata_linked_fields_id": [7, 8], "bigdata_precision": 1, "bigdata_minvalue": -5,
         "bigdata_maxvalue": 2000}
    ])");
    EXPECT_EQ(table.at(7).GetBigDataPrecision(), 0);
    EXPECT_EQ(table.at(7).GetBigDataMaxValue(), 0);
    EXPECT_TRUE(table.at(8).GetLinkedFields().empty());
    EXPECT_EQ(table.at(8).GetBigDataPrecision(), 0);

    const Field& big = table.at(9);
    ASSERT_EQ(big.GetLinkedFields().size(), 2u);
    // The links follow the order of the JSON array, which matters because that order fixes which
    // digit each field carries.
    EXPECT_EQ(big.GetLinkedFields()[0], &table.at(7));
    EXPECT_EQ(big.GetLinkedFields()[1], &table.at(8));
    EXPECT_EQ(big.GetBigDataPrecision(), 1);
    EXPECT_EQ(big.GetBigDataMinValue(), -5);
    EXPECT_EQ(big.GetBigDataMaxValue(), 2000);
}

TEST(Field, LinkingAFieldNotReadYetIsRefused)
{
    // rfind with position 0 compares just the start of the text. The source line number that
    // follows "Line " is left out, so the test holds when the constructor moves.
    const std::string text = ThrownText(
        []
        {
            ReadFields(R"([{"id": 12, "bigdata_linked_fields_id": [7]},
                                                            {"id": 7}])");
        });
    EXPECT_EQ(text.rfind("Linked field ID 7 has not been found for field 12(nrv::Field::Field::Line ", 0), 0u) << text;
    // A field cannot link to itself either, since it enters the table after it is built.
    EXPECT_NE(ThrownText([] { ReadFields(R"([{"id": 3, "bigdata_linked_fields_id": [3]}])"); }), "");
}

TEST(Field, BigValuesSplitAndCombine)
{
    // Fields 1 to 4 exist to be linked to. The maxima fit the digit counts: two digits reach 128 *
    // 128 - 1 = 16383 and three reach 128 * 128 * 128 - 1 = 2097151.
    const FieldTable table = ReadFields(R"([
        {"id": 1}, {"id": 2}, {"id": 3}, {"id": 4},
        {"id": 10, "bigdata_linked_fields_id": [1], "bigdata_maxvalue": 16383},
        {"id": 11, "bigdata_linked_fields_id": [1, 2], "bigdata_maxvalue": 2097151},
        {"id": 12, "bigdata_linked_fields_id": [1, 2, 3, 4], "bigdata_minvalue": 0, "bigdata_maxvalue": 1000000}
    ])");
    const Field& two = table.at(10);

    // 300 = 2 * 128 + 44. The field itself comes first with the high digit 2, and its linked field
    // follows with the low digit 44.
    const auto split300 = two.SplitBigValue(300);
    ASSERT_EQ(split300.size(), 2u);
    EXPECT_EQ(split300[0].first, &two);
    EXPECT_EQ(split300[0].second, 2);
    EXPECT_EQ(split300[1].first, &table.at(1));
    EXPECT_EQ(split300[1].second, 44);
    const auto split16383 = two.SplitBigValue(16383);
    EXPECT_EQ(split16383[0].second, 127);
    EXPECT_EQ(split16383[1].second, 127);
    EXPECT_EQ(two.SplitBigValue(0)[1].second, 0);

    // Combining takes the digits in the order in which splitting returns them, so 2 and 44 lead
    // back to 300.
    EXPECT_EQ(two.CombineBigValue({2, 44}), 300);
    EXPECT_EQ(two.CombineBigValue({127, 127}), 16383);
    // Three digits: 1 * 16384 + 0 * 128 + 5 = 16389. The zero in the middle still holds its place.
    EXPECT_EQ(table.at(11).CombineBigValue({1, 0, 5}), 16389);

    // A lone field keeps its value, floored; values no digit can carry saturate instead of overflowing.
    EXPECT_EQ(table.at(1).SplitBigValue(300.7)[0].second, 300);
    EXPECT_EQ(table.at(1).SplitBigValue(1e300)[0].second, std::numeric_limits<std::int32_t>::max());
    // Not-a-number has no nearest integer, so it is given a fixed result of 0.
    EXPECT_EQ(table.at(1).SplitBigValue(std::nan(""))[0].second, 0);
}

TEST(Field, CombiningFiveDigitsDoesNotOverflowAndClampsToTheBigDataRange)
{
    const FieldTable table = ReadFields(R"([
        {"id": 1}, {"id": 2}, {"id": 3}, {"id": 4},
        {"id": 12, "bigdata_linked_fields_id": [1, 2, 3, 4], "bigdata_maxvalue": 1000000},
        {"id": 13, "bigdata_linked_fields_id": [1, 2, 3, 4]}
    ])");
    // The capture has to exist before the first combine, because the message about clamping is
    // looked for in standard output.
    nrv::test::CaptureStdout capture;
    // 127 * (128^4 + ... + 1) = 128^5 - 1, far beyond 32 bits.
    EXPECT_EQ(table.at(12).CombineBigValue({127, 127, 127, 127, 127}), 1000000);
    EXPECT_NE(capture.Text().find("clamped to 1000000"), std::string::npos) << capture.Text();
    // Leading zeros add nothing, and 1 * 128 + 2 = 130 lies inside the range, so it comes back
    // unchanged.
    EXPECT_EQ(table.at(12).CombineBigValue({0, 0, 0, 1, 2}), 130);

    // Without a big-data range the 32-bit range is the limit.
    EXPECT_EQ(table.at(13).CombineBigValue({127, 127, 127, 127, 127}), std::numeric_limits<std::int32_t>::max());
    // The high digit alone is -127 * 128^4, about -34 thousand million. The four positive digits
    // add less than 128^4, so the sum stays far below the 32-bit minimum.
    EXPECT_EQ(table.at(13).CombineBigValue({-127, 127, 127, 127, 127}), std::numeric_limits<std::int32_t>::min());
    // Forty digits go beyond 64-bit integers as well, so a wider integer type alone would not be
    // enough to saturate correctly.
    std::vector<std::int32_t> many(40, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(table.at(13).CombineBigValue(many), std::numeric_limits<std::int32_t>::max());
}

TEST(Field, ParamEditorPlacement)
{
    // Placement is read in a separate step onto a field that already exists, and it can be read
    // again. The second call below shows what is kept and what is overwritten.
    Field field = ReadField(R"({"id": 3})");
    field.ReadParamEditor(ParseJson(R"({"componentType": "bitCheckbox", "x": 1, "y": 2, "width": 30,
        "height": "40", "imagePath": "knob.png", "stripCount": 64, "panelName": "Sync", "bitNumber": 5})"));
    EXPECT_EQ(field.GetComponentType(), Field::ComponentType::BIT_CHECKBOX);
    EXPECT_EQ(field.GetX(), 1);
    EXPECT_EQ(field.GetY(), 2);
    EXPECT_EQ(field.GetWidth(), 30);
    EXPECT_EQ(field.GetHeight(), 40);
    EXPECT_EQ(field.GetImagePath(), "knob.png");
    EXPECT_EQ(field.GetStripCount(), 64);
    EXPECT_EQ(field.GetPanelName(), "Sync");
    EXPECT_EQ(field.GetBitNumber(), 5);

    // An unknown kind keeps the one before; absent keys read as 0 and empty, bitNumber included.
    field.ReadParamEditor(ParseJson(R"({"componentType": "Slider"})"));
    EXPECT_EQ(field.GetComponentType(), Field::ComponentType::BIT_CHECKBOX);
    // This is 0 and not the -1 of a field without any placement: reading a placement overwrites
    // the number even when the key is missing.
    EXPECT_EQ(field.GetBitNumber(), 0);
    EXPECT_EQ(field.GetImagePath(), "");
    EXPECT_EQ(field.GetWidth(), 0);

    const std::pair<const char*, Field::ComponentType> kinds[] = {
        {"slider", Field::ComponentType::SLIDER},
        {"noteSlider", Field::ComponentType::NOTE_SLIDER},
        {"checkbox", Field::ComponentType::CHECKBOX},
    };
    for (const auto& [text, kind] : kinds)
    {
        // A field of its own for each kind, because an unknown keyword would leave an earlier kind
        // in place.
        Field f;
        f.ReadParamEditor(ParseJson(std::string(R"({"componentType": ")") + text + "\"}"));
        EXPECT_EQ(f.GetComponentType(), kind) << text;
    }
}

TEST(Field, DeviceGlobalParameterComparesTheModelsId)
{
    const Field field = ReadField(R"({"paramId": 40})");
    EXPECT_TRUE(field.IsDeviceGlobalParameter(40));
    EXPECT_FALSE(field.IsDeviceGlobalParameter(41));
    // A negative paramId matches nothing, not even an equal id, so a model whose id is -1 does not
    // claim such a field.
    EXPECT_FALSE(ReadField(R"({"paramId": -1})").IsDeviceGlobalParameter(-1));
}

TEST(NameTables, EntriesAtTheirBoundaries)
{
    Field::List cc;
    Field::GetCcNames(cc);
    ASSERT_EQ(cc.size(), 128u);
    // Controllers 32 to 63 are the LSB partners of 0 to 31, so 33 pairs with 1 (Modulation Wheel)
    // and 63 pairs with the undefined 31. The rows sit on both sides of the places where the names
    // change.
    const std::pair<int, const char*> ccCases[] = {
        {0, "0 - Bank Select MSB"},      {3, "3 - Undefined"},
        {7, "7 - Channel Volume"},       {31, "31 - Undefined"},
        {32, "32 - Bank Select LSB"},    {33, "33 - Modulation Wheel LSB"},
        {38, "38 - Data Entry LSB"},     {48, "48 - General Purpose Controller 1 LSB"},
        {63, "63 - Undefined"},          {64, "64 - Sustain"},
        {84, "84 - Portamento Control"}, {85, "85 - Undefined"},
        {88, "88 - Undefined"},          {91, "91 - Reverb Send Level"},
        {98, "98 - NRPN - LSB"},         {101, "101 - RPN - MSB"},
        {102, "102 - Undefined"},        {119, "119 - Undefined"},
        {120, "120 - All Sound Off"},    {127, "127 - Poly Mode On"},
    };
    for (const auto& [index, text] : ccCases)
        EXPECT_EQ(cc[static_cast<size_t>(index)], (Field::ListEntry{text, index}));

    Field::List notes;
    Field::GetNoteNames(notes);
    ASSERT_EQ(notes.size(), 128u);
    // The octave is the number divided by 12, less 2, and the remainder picks the note: 60 gives 5
    // - 2 with remainder 0, hence C3, and 127 gives 10 - 2 with remainder 7, hence G8.
    const std::pair<int, const char*> noteCases[] = {
        {0, "C-2"}, {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {24, "C0"}, {60, "C3"}, {61, "C#3"}, {69, "A3"}, {127, "G8"},
    };
    for (const auto& [index, text] : noteCases)
        EXPECT_EQ(notes[static_cast<size_t>(index)], (Field::ListEntry{text, index}));

    Field::List mmc;
    Field::GetMmcCommandNames(mmc);
    ASSERT_EQ(mmc.size(), 12u);
    EXPECT_EQ(mmc.front(), (Field::ListEntry{"Stop", 1}));
    // Command values start at 1, so the entry at index 8 has the value 9.
    EXPECT_EQ(mmc[8], (Field::ListEntry{"Pause", 9}));
    EXPECT_EQ(mmc.back(), (Field::ListEntry{"inList Reset", 12}));

    // Appends: whatever the list held stays in front.
    Field::List channels{{"keep", 99}};
    Field::GetChannelNames(channels);
    ASSERT_EQ(channels.size(), 17u);
    EXPECT_EQ(channels[0], (Field::ListEntry{"keep", 99}));
    // The text counts channels from 1 and the value from 0, so "16" has the value 15.
    EXPECT_EQ(channels[1], (Field::ListEntry{"1", 0}));
    EXPECT_EQ(channels[16], (Field::ListEntry{"16", 15}));
}
