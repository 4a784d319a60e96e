/*
 * Loads device descriptions from files in the resources folder and checks what reaches the Device
 * and Editor singletons. A load reads a description, its .ui companion and its Test.json; a fault
 * in the first two fails SetDevice and keeps the previous device, while one in the third costs the
 * test mode alone. Both singletons and the folder outlast a test, so the loading tests set up
 * their own starting state. CountingProtocols has to exist before a load whose protocol key should
 * yield an object, and its destructor removes that object from the device.
 */
#include "app/core/ProgramFolders.h"
#include "app/model/Device.h"
#include "app/model/Editor.h"
#include "platform/RegularFile.h"
#include "tests/app/model/CountingProtocol.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/updatemanager/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using nrv::Device;
using nrv::Editor;
using nrv::test::ThrownText;

namespace
{
// A small description that touches every stage: identity rules, an item with sub-items and items
// whose keys order numerically, the global field group example, a companion with a shape of its
// own, the three forms of bulk entry, and a registered value of -1 covered by a bulk range.
const char* const kFixture = R"({
    "name": "Fixture Pad",
    "startOnTab": 2,
    "imagePath": "Fixture.png",
    "usbVendorId": 4660,
    "manufacturerId": "003a5c",
    "familyId": "0301",
    "productId": "7f",
    "templateExtension": ".fxt",
    "memories": 4,
    "is_working_memory": 0,
    "memories_name": 5,
    "templates_title": "PADS",
    "minFirmware": "1.2.0",
    "alternatives": [{"altName": "Fixture Pad", "usbProductId": 100, "familyMemberId": "01", "sku": "FX"}],
    "actions": ["sync", "store", "Recall"],
    "protocol": "velmora_v2",
    "deviceGlobalParametersId": 40,
    "globalFields-show-only-when-connected": 1,
    "globalFields": [3, 4, {"group": "Main", "fields": [5]}, 6],
    "fields": [
        {"id": 1, "name": "Note", "paramId": 1, "minValue": 0, "maxValue": 127, "defaultValue": 36},
        {"id": 2, "name": "Gate", "paramId": 2, "minValue": -1, "maxValue": 100, "defaultValue": -1},
        {"id": 3, "name": "Tempo", "paramId": 40, "globalParamId": 1, "minValue": 0, "maxValue": 127,
         "defaultValue": 9},
        {"id": 4, "name": "Clock", "paramId": 40, "globalParamId": 2, "minValue": 0, "maxValue": 1},
        {"id": 5, "name": "Sensitivity", "paramId": 41, "globalParamId": 0, "minValue": 0, "maxValue": 10,
         "defaultValue": 5},
        {"id": 6, "name": "Brightness", "paramId": 40, "globalParamId": 3, "minValue": 0, "maxValue": 10}
    ],
    "itemTypes": [{"id": "pad", "fields": [1]}, {"id": "bank", "fields": []}, {"id": "step", "fields": [1, 2]}],
    "controls": [
        {"id": "ten", "items": [{"id": 10, "name": "Ten", "type": "pad", "hierarchy": "Ten"}]},
        {"id": "bank", "items": [{"id": 2, "name": "Bank", "type": "bank", "subitems": [
            {"id": 1, "name": "One", "type": "step"},
            {"id": 10, "name": "TenSub", "type": "step"},
            {"id": 9, "name": "Nine", "type": "step"}]}]},
        {"id": "hidden", "items": [{"id": 30, "name": "Hidden", "type": "pad", "hierarchy": "Hid",
                                    "hiddenInTreeView": 1}]},
        {"id": "plain", "items": [{"id": 31, "name": "Plain", "type": "pad"}]}
    ],
    "bulkOperation": [
        {"bulkParamIds": [1], "bulkItemId": 10},
        {"bulkParamIds": [2], "bulkItemId": [2, 9, 2]},
        {"multibulk": [{"bulkParamIds": [1], "bulkItemId": [2, "IDX", 1]}], "multibulk_idx": [9, 10]}
    ],
    "bulkSetSupported": 1
})";

// The companion supplies geometry for the controls and editors of the description. Shape ids are
// matched without regard to case ("TRI" finds "tri"), the unknown name "nothing" leaves a control
// without a shape kind, and the control "hidden" has no entry here at all.
const char* const kFixtureUi = R"({
    "shapes": [{"id": "tri", "path": [[0, 0], [10, 0], [10, 10]]}],
    "uicontrols": [
        {"id": "ten", "x": 10, "y": 20, "width": 40, "height": 30, "shape": "ellipse"},
        {"id": "bank", "x": 60, "y": 20, "width": 40, "height": 30, "shape": "TRI"},
        {"id": "plain", "x": 110, "y": 20, "width": 40, "height": 30, "shape": "nothing"}
    ],
    "uiparameditors": [{"id": 5, "componentType": "slider", "x": 1, "y": 2, "width": 30, "height": 10}]
})";

// The test description; MODE is replaced by the "mode" entry of each case (or nothing).
const char* const kFixtureTest = R"({
    "testfile": 1,
    MODE
    "strings": [{"id": 1, "desc": "Press"}, {"id": 1, "desc": "Press the pad"}],
    "colors": [{"id": 1, "value": "0xFFFF0000"}],
    "zones": [{"id": [1, 2], "x": [0, 10], "y": [5, 5], "w": 8, "h": 4}, {"id": 7, "x": 1, "y": 2, "w": 3, "h": 4}],
    "tests": [{"id": 1, "stringId": 1, "validation": {"type": "auto", "expectedMsg": [{"controlId": "ten",
               "value": 127}]}}],
    "testSuites": [
        {"id": 1, "name": "Pads", "testIds": [1]},
        {"id": 2, "name": "Lights", "testIds": [1], "hidden-modes": ["QA", "PROD"]},
        {"id": 3, "name": "Factory", "testIds": [1], "hidden-modes": ["REPAIR"]}
    ]
})";

// Points into the folder SetDevice reads from, so that a bare name such as "Other.json" means the
// same file in a test and in the loader.
juce::File Resource(const juce::String& name)
{
    return nrv::kResourcesDir().getChildFile(name);
}

void WriteResource(const juce::String& name, const std::string& text)
{
    nrv::test::WriteFile(Resource(name), text);
}

// Replaces the first occurrence and no more; a text without `from` comes back unchanged. The
// needles passed in therefore have to match the fixtures to the character, line breaks and
// indentation included, or a case would run on the unaltered text.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// modeEntry brings its own trailing comma because it stands between two members; an empty string
// leaves the description without a "mode".
std::string TestDescription(const std::string& modeEntry = R"("mode": "QA",)")
{
    return Replace(kFixtureTest, "MODE", modeEntry);
}

// The loader derives the other two names from the first: Fixture.json leads to Fixture.ui and
// FixtureTest.json.
void WriteFixture()
{
    WriteResource("Fixture.json", kFixture);
    WriteResource("Fixture.ui", kFixtureUi);
    WriteResource("FixtureTest.json", TestDescription());
}

std::string SuiteNames(const Device& device)
{
    std::string names;
    for (const auto& suite : device.testSuites)
        names += (names.empty() ? "" : ",") + suite.GetName().toStdString();
    return names;
}

// Joins the pieces of one path with a slash and separates paths with a blank, so one comparison
// checks both the nesting and the order of the tree.
std::string HierarchyText(const Device& device)
{
    std::string text;
    for (const auto& path : device.GetHierarchy())
    {
        std::string joined;
        for (const auto& piece : path)
            joined += (joined.empty() ? "" : "/") + piece;
        text += (text.empty() ? "" : " ") + joined;
    }
    return text;
}

// "S16:5" for a SINGLE record, "R3:1.0/0+16" for a RANGE record.
std::string RecordsText(const std::vector<Device::BulkOperation>& records)
{
    // Path pieces are joined with dots, and a RANGE record adds its first index and its count.
    // Parameter 2 of item 2 with first 9 and count 2 becomes R2:2/9+2.
    std::string text;
    for (const auto& record : records)
    {
        std::string one =
            (record.kind == Device::BulkOperation::SINGLE ? "S" : "R") + std::to_string(record.paramId) + ":";
        for (std::size_t i = 0; i < record.itemPath.size(); ++i)
            one += (i == 0 ? "" : ".") + std::to_string(record.itemPath[i]);
        if (record.kind == Device::BulkOperation::RANGE)
            one += "/" + std::to_string(record.first) + "+" + std::to_string(record.count);
        text += (text.empty() ? "" : " ") + one;
    }
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, and an empty prefix fits every text, which
    // the tables below use for messages they do not pin down.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Positions of the texts in `haystack`, in order; npos for one that is missing.
std::vector<std::size_t> Positions(const std::string& haystack, const std::vector<std::string>& needles)
{
    std::vector<std::size_t> positions;
    // Each search starts at the beginning of the haystack, so the results are first occurrences
    // and the caller has to compare them to learn about order.
    for (const auto& needle : needles)
        positions.push_back(haystack.find(needle));
    return positions;
}

// Shows whether the Editor still reaches its listeners after loads that failed or replaced its
// values.
class CountingListener : public juce::ChangeListener
{
public:
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(DescriptionLoader, FullFixtureLoadsStageByStage)
{
    WriteFixture();
    nrv::test::CountingProtocols protocols;
    nrv::test::LogCapture log("timing notice\n");
    Device& device = *Device::GetInstance();

    // juce::Result has no public default constructor, and the value has to survive the block
    // below, in which standard output is captured.
    juce::Result result = juce::Result::ok();
    std::string out;
    {
        nrv::test::CaptureStdout capture;
        result = device.SetDevice("Fixture.json");
        // The text is taken while the capture object still lives, and the assertions wait until it
        // is gone.
        out = capture.Text();
    }
    ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE(device.GetTestDescriptionResult().wasOk()) << device.GetTestDescriptionResult().getErrorMessage();

    // The stage lines, the log thread's two stop messages after the value store, then the bulks
    // and the test description.
    const auto positions =
        Positions(out, {"Fields OK", "ItemTypes OK", "Controls and items OK", "Hierarchy OK", "Shape and UI OK",
                        "Global Field OK", "CreateValueMap : ", "Editor CreateValueMap OK", "LOG - STOP THREAD asked",
                        "LOG FLUSH DONE", "Bulks OK", "Test file OK"});
    for (std::size_t i = 0; i < positions.size(); ++i)
    {
        // npos is the largest size_t, so a missing stage would pass the order check as if it came
        // last. This assertion has to run first.
        ASSERT_NE(positions[i], std::string::npos) << "stage " << i << " missing in\n" << out;
        if (i > 0)
        {
            EXPECT_LT(positions[i - 1], positions[i]) << "stage " << i << " out of order in\n" << out;
        }
    }

    // Identity and wording by their reading rules.
    EXPECT_EQ(device.GetName(), "Fixture Pad");
    EXPECT_EQ(device.GetStartOnTab(), 2);
    EXPECT_EQ(device.GetUsbVendorId(), 4660);
    EXPECT_EQ(device.descriptionFileName, "Fixture.json");
    EXPECT_EQ(device.GetTemplateExtension(), ".fxt");
    EXPECT_EQ(device.memories, 4);
    EXPECT_FALSE(device.is_working_memory);
    // The fixture gives the number 5 for this name; a value that is not text counts as absent, and
    // the default wording is used.
    EXPECT_EQ(device.GetMemoriesName(), "Memory");
    EXPECT_EQ(device.memories_title, "DEVICE MEMORIES");
    EXPECT_EQ(device.templates_title, "PADS");
    EXPECT_EQ(device.minimalVersionRequired, "0.0.0.0");
    EXPECT_TRUE(device.IsActionSupported(0));
    EXPECT_FALSE(device.IsActionSupported(1));
    EXPECT_TRUE(device.IsActionSupported(2));
    ASSERT_EQ(device.GetAlternatives().size(), 1u);
    EXPECT_TRUE(device.globalFieldsShowOnlyWhenConnected);

    // Tables, lists and the tree view's order.
    EXPECT_EQ(device.fields.size(), 6u);
    // Sub-items count as items of their own: 10, 2, 30 and 31 plus the three below 2 make seven.
    EXPECT_EQ(device.items.size(), 7u);
    EXPECT_EQ(device.itemList.size(), 7u);
    EXPECT_EQ(device.controlList.size(), 4u);
    // Keys are ordered as numbers: 2, 2_1, 2_9, 2_10, 10. As text, 10 would come before 2 and 2_10
    // before 2_9. The hidden item 30 is left out, and so is 31, which has neither a hierarchy nor
    // sub-items.
    EXPECT_EQ(HierarchyText(device), "Bank Bank/One Bank/Nine Bank/TenSub Ten");
    // The control holds the address of the entry in device.shapes, stored there under its
    // upper-case name, and not a copy. Entries must stay in place as long as controls refer to
    // them.
    EXPECT_EQ(device.controls.at("ten").GetShape(), &device.shapes.at("ELLIPSE"));
    EXPECT_EQ(device.controls.at("bank").GetShape()->GetKind(), nrv::Shape::PATH);
    EXPECT_EQ(device.controls.at("plain").GetShape()->GetKind(), nrv::Shape::NO_KIND);
    EXPECT_EQ(device.controls.at("ten").GetWidth(), 40);
    EXPECT_EQ(device.fields.at(5).GetComponentType(), nrv::Field::ComponentType::SLIDER);

    // 3, 4, {Main: 5}, 6 gives three groups.
    const auto& groups = device.GetGlobalFieldGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "");
    // Bare ids that follow one another share a nameless group, and a named group ends it, so 6
    // starts a third one. The pointers refer to the entries of device.fields themselves.
    EXPECT_EQ(groups[0].fields, (std::vector<const nrv::Field*>{&device.fields.at(3), &device.fields.at(4)}));
    EXPECT_EQ(groups[1].name, "Main");
    EXPECT_EQ(groups[1].fields, (std::vector<const nrv::Field*>{&device.fields.at(5)}));
    EXPECT_EQ(groups[2].name, "");
    EXPECT_EQ(groups[2].fields, (std::vector<const nrv::Field*>{&device.fields.at(6)}));

    // The protocol was made from the model being loaded, after its item list.
    ASSERT_NE(device.GetProtocol(), nullptr);
    // Reads as key, manufacturer id, product id and item count; the final 7 shows that the item
    // list was complete when the factory ran.
    EXPECT_EQ(protocols.counts.seen, (std::vector<std::string>{"velmora_v2 003a5c 7f 7"}));

    // Bulk records, including a range over values registered as -1.
    EXPECT_EQ(RecordsText(device.GetBulkOperations()), "S1:10 R2:2/9+2 R1:2/9+1 R1:2/10+1");
    EXPECT_TRUE(device.bulkSetSupported);
    EXPECT_EQ(device.deviceGlobalParametersId, 40);

    // The value store holds the new description's values.
    const Editor& editor = *Editor::GetInstance();
    EXPECT_EQ(editor.GetValue(10, 1, {}), 36);
    // The field Gate defaults to -1, so presence is asked for on its own and not inferred from the
    // number.
    EXPECT_TRUE(editor.HasValue(2, 2, {9}));
    EXPECT_EQ(editor.GetValue(2, 2, {9}), -1);
    // Global fields are stored with globalParamId in the place of the item: Tempo has parameter 40
    // and globalParamId 1.
    EXPECT_EQ(editor.GetValue(1, 40, {}), 9);
    // Fields 3, 4 and 6 use parameter 40, the deviceGlobalParametersId; field 5 uses 41 and is not
    // counted.
    EXPECT_EQ(editor.GetDeviceGlobalValues().size(), 3u);

    // The test description: "mode" QA hides the Lights suite.
    EXPECT_EQ(device.testModeIndex, 1);
    EXPECT_EQ(SuiteNames(device), "Pads,Factory");
    ASSERT_EQ(device.testSuites[0].GetTests().size(), 1u);
    // Two strings share the id 1, and the later one wins.
    EXPECT_EQ(device.testSuites[0].GetTests()[0].GetDescription(), "Press the pad");
    // An array of ids makes one zone for each: 1 and 2 from the first entry, 7 from the second.
    // Zone 2 takes the second x and y (10 and 5) and the shared size of 8 by 4.
    EXPECT_EQ(device.zones.size(), 3u);
    EXPECT_EQ(device.zones.at(2), juce::Rectangle<int>(10, 5, 8, 4));
}

TEST(DescriptionLoader, MissingFilesAndReadingRules)
{
    nrv::test::CountingProtocols protocols;
    Device& device = *Device::GetInstance();

    // No description file at all: every key absent, the built-in shapes only, no protocol.
    WriteResource("Old.json", R"({"name": "Old", "protocol": "ferrin", "startOnTab": 1})");
    // A device with a protocol is loaded first so that the missing file has something to clear;
    // the deletion counted below is that of this object.
    ASSERT_TRUE(device.SetDevice("Old.json").wasOk());
    ASSERT_NE(device.GetProtocol(), nullptr);
    const juce::Result missing = device.SetDevice("Missing.json");
    // An absent description counts as one with no keys at all, so the load succeeds and replaces
    // the previous device.
    ASSERT_TRUE(missing.wasOk()) << missing.getErrorMessage();
    EXPECT_EQ(device.GetName(), "");
    EXPECT_EQ(device.GetStartOnTab(), -1);
    EXPECT_EQ(device.shapes.size(), 3u);
    EXPECT_TRUE(device.items.empty());
    EXPECT_EQ(device.GetProtocol(), nullptr);
    EXPECT_EQ(protocols.counts.deleted, 1);

    // The tab has to be an integer within 32 bits. 2.0, text and true fall back to -1, and so does
    // 3000000000, which exceeds 2147483647, instead of wrapping.
    const struct
    {
        const char* startOnTab;
        int expected;
    } tabs[] = {{"2", 2}, {"2.0", -1}, {"\"2\"", -1}, {"true", -1}, {"3000000000", -1}};
    for (const auto& tab : tabs)
    {
        WriteResource("Tab.json", std::string(R"({"startOnTab": )") + tab.startOnTab + "}");
        ASSERT_TRUE(device.SetDevice("Tab.json").wasOk());
        EXPECT_EQ(device.GetStartOnTab(), tab.expected) << tab.startOnTab;
    }

    // A byte-order mark before the text does not stand in the way.
    WriteResource("Marked.json", "\xEF\xBB\xBF{\"name\": \"Marked\"}");
    ASSERT_TRUE(device.SetDevice("Marked.json").wasOk());
    EXPECT_EQ(device.GetName(), "Marked");

    // A name without a dot: the test description is that whole name followed by "Test.json".
    WriteResource("Plain", R"({"name": "Plain"})");
    WriteResource("PlainTest.json", "not json");
    ASSERT_TRUE(device.SetDevice("Plain").wasOk());
    EXPECT_EQ(device.GetName(), "Plain");
    // The failure proves that PlainTest.json was the name looked up, for a missing test
    // description would count as success.
    EXPECT_TRUE(device.GetTestDescriptionResult().failed());
}

TEST(DescriptionLoader, StripExtension)
{
    // A dot starts an extension only after the last slash or backslash, and of several dots the
    // last one counts: a.b.json gives a.b, while dir.v2/Pad stays whole.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {
        {"Pad.json", "Pad"},
        {"Pad", "Pad"},
        {"a.b.json", "a.b"},
        {"dir.v2/Pad", "dir.v2/Pad"},
        {"dir.v2\\Pad", "dir.v2\\Pad"},
        {"dir/Pad.json", "dir/Pad"},
        {".json", ""},
        {"Pad.", "Pad"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Device::StripExtension(c.path), c.expected) << c.path;
}

TEST(DescriptionLoader, FailuresLeaveThePreviousDescriptionLoaded)
{
    WriteFixture();
    nrv::test::CountingProtocols protocols;
    Device& device = *Device::GetInstance();
    Editor& editor = *Editor::GetInstance();
    ASSERT_TRUE(device.SetDevice("Fixture.json").wasOk());
    // Kept to compare addresses later: after each failure the very same object must still be
    // installed.
    const nrv::IProtocol* protocol = device.GetProtocol();
    ASSERT_NE(protocol, nullptr);

    CountingListener listener;
    editor.addChangeListener(&listener);
    // The edit to 99 differs from the default of 36, so a store rebuilt by a failing load would
    // show in both the value and the modified flag.
    editor.SetValue(10, 1, {}, 99);
    ASSERT_TRUE(editor.IsModified());

    // An empty object is a valid companion, so the rows that use it fail on the description alone.
    const std::string goodUi = "{}";
    // The message is a prefix of the expected error; an empty one accepts any text, and an empty
    // logged skips the log check. Columns count from 1 and point at the first character that
    // cannot stand: in {"name": "Other"}}garbage the object closes at column 17, so the error is
    // at 18. The last row fails late, when its protocol object already exists, and so covers
    // giving that object up again.
    const struct
    {
        const char* name;
        std::string description;
        std::string companion;
        const char* message;
        const char* logged;
    } cases[] = {
        {"description not JSON", R"({"name": "Other", )", goodUi, "Other.json: line 1, column ",
         "Other.json parsing failed!"},
        {"description not an object or array", "\"text\"", goodUi, "Other.json: ", "Other.json parsing failed!"},
        {"description an array", R"([{"name": "Other"}])", goodUi, "Other.json: the top level is not a JSON object",
         "Other.json parsing failed!"},
        {"trailing garbage", R"({"name": "Other"}}garbage)", goodUi, "Other.json: line 1, column 18: ", ""},
        {"comment", "{\"name\": \"Other\"} // note", goodUi, "Other.json: line 1, column 19: ", ""},
        {"trailing comma", "{\"name\": \"Other\",\n}", goodUi, "Other.json: line 2, column 1: ", ""},
        {"single quotes", "{'name': 'Other'}", goodUi, "Other.json: line 1, column 2: ", ""},
        {"empty", "", goodUi, "Other.json: line 1, column 1: empty JSON text", ""},
        {"blank", "  \n  ", goodUi, "Other.json: line 2, column 3: empty JSON text", ""},
        // The file's bytes reach the gate as they are, the mark included.
        {"byte-order mark only", "\xEF\xBB\xBF", goodUi, "Other.json: line 1, column 2: empty JSON text", ""},
        // Read as nothing else: the integer would wrap, the NUL would end the text.
        {"integer beyond 64 bits", R"({"name": "Other", "memories": 100000000000000000000})", goodUi,
         "Other.json: line 1, column 31: integer beyond 64 bits", ""},
        {"NUL character", R"({"name": "Oth\u0000er"})", goodUi,
         "Other.json: line 1, column 14: a NUL character (\\u0000) in a string is refused", ""},
        // A text field holding a byte that is no UTF-8: refused as the JSON text it is not, in words
        // of plain text.
        {"byte that is no UTF-8 in the description", "{\"name\": \"\x80" "Other\"}", goodUi,
         "Other.json: line 1, column 11: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
         "last read: '\"?'",
         ""},
        {"byte that is no UTF-8 in the companion", R"({"name": "Other"})", "{\"shapes\": [{\"id\": \"s\xC3\"}]}",
         "Other.ui: line 1, column 23: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; "
         "last read: '\"s?\"'",
         ""},
        {"companion not JSON", R"({"name": "Other"})", "[1,", "Other.ui: line 1, column ", "Other.ui parsing failed!"},
        {"companion an array", R"({"name": "Other"})", "[]", "Other.ui: the top level is not a JSON object", ""},
        {"field twice",
         R"({"name": "Other", "fields": [{"id": 7, "paramId": 1}, {"id": 8, "paramId": 2}, {"id": 7, "paramId": 3}]})",
         goodUi, "Field 7 already found", "Field 7 already found"},
        {"item twice",
         R"({"name": "Other", "itemTypes": [{"id": "t"}], "controls": [{"id": "a", "items": [{"id": 1, "type": "t"}]},
             {"id": "b", "items": [{"id": 1, "type": "t"}]}]})",
         goodUi, "Item 1 already found", ""},
        {"item that equals a sub-item",
         R"({"name": "Other", "controls": [{"id": "a", "items": [{"id": 1, "subitems": [{"id": 2}]}, {"id": "1_2"}]}]})",
         goodUi, "Item 1_2 already found", ""},
        {"unknown display type",
         R"({"name": "Other", "controls": [{"id": "a", "items": [{"id": 1, "subitems_display_type": "GRID"}]}]})",
         goodUi, "Unknown item display type GRID", ""},
        {"hierarchy key not a number",
         R"({"name": "Other", "controls": [{"id": "a", "items": [{"id": "pad", "hierarchy": "Pads"}]}]})", goodUi,
         "Item pad has a key piece that is not a number", ""},
        {"hierarchy key beyond 32 bits",
         R"({"name": "Other", "controls": [{"id": "a", "items": [{"id": 99999999999, "hierarchy": "Pads"}]}]})", goodUi,
         "Item 99999999999 has a key number beyond 32 bits", ""},
        {"bad shape in the companion", R"({"name": "Other"})", R"({"shapes": [{"id": "s"}]})", "", ""},
        {"bulk entry after the protocol was made",
         R"({"name": "Other", "protocol": "okvar", "bulkOperation": [{"bulkParamIds": [77], "bulkItemId": 1}]})",
         goodUi, "[Bulk] Invalid paramId 77", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteResource("Other.json", c.description);
        // A missing description would load without error, so the empty case needs a file that
        // exists and holds zero bytes.
        if (c.description.empty())
        {
            ASSERT_TRUE(Resource("Other.json").create().wasOk()); // writing nothing removes the file
        }
        WriteResource("Other.ui", c.companion);
        nrv::test::LogCapture log;
        const juce::Result result = device.SetDevice("Other.json");
        ASSERT_TRUE(result.failed());
        // For the row whose expected message is empty, this is the check that a reason is given.
        EXPECT_TRUE(result.getErrorMessage().isNotEmpty());
        EXPECT_TRUE(StartsWith(result.getErrorMessage().toStdString(), c.message)) << result.getErrorMessage();
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.All();
        }

        // Had a load written into the live model before it was complete, one of the following
        // values would differ from the fixture.
        EXPECT_EQ(device.GetName(), "Fixture Pad");
        EXPECT_EQ(device.descriptionFileName, "Fixture.json");
        EXPECT_EQ(device.fields.size(), 6u);
        EXPECT_EQ(device.items.size(), 7u);
        EXPECT_EQ(device.itemList.size(), 7u);
        EXPECT_EQ(device.GetGlobalFieldGroups().size(), 3u);
        EXPECT_EQ(device.GetBulkOperations().size(), 4u);
        EXPECT_EQ(device.GetProtocol(), protocol);
        // The last row stages an okvar protocol, which must not switch this flag while the
        // velmora_v2 object stays installed.
        EXPECT_FALSE(device.UsesOkvarProtocol());
        EXPECT_EQ(SuiteNames(device), "Pads,Factory");
        EXPECT_EQ(editor.GetValue(10, 1, {}), 99);
        EXPECT_TRUE(editor.IsModified());
        EXPECT_EQ(editor.GetDeviceGlobalValues().size(), 3u);
    }
    // Only the staged protocol objects went: the installed one is the first ever made.
    EXPECT_EQ(protocols.counts.created - protocols.counts.deleted, 1);

    // The store still has its listener, before and after a successful reload swaps its values.
    int before = listener.calls;
    // The message is delivered before the call returns, so the count can be compared at once.
    editor.sendSynchronousChangeMessage();
    EXPECT_EQ(listener.calls, before + 1);
    ASSERT_TRUE(device.SetDevice("Fixture.json").wasOk());
    EXPECT_EQ(editor.GetValue(10, 1, {}), 36);
    EXPECT_FALSE(editor.IsModified());
    // Read again, as the reload itself may have notified the listener.
    before = listener.calls;
    editor.sendSynchronousChangeMessage();
    EXPECT_EQ(listener.calls, before + 1);
    // The Editor outlives this local listener and would otherwise keep a pointer to it.
    editor.removeChangeListener(&listener);
}

TEST(DescriptionLoader, ProtocolFollowsTheKeyAndFlagsStartFromTheirDefaults)
{
    nrv::test::CountingProtocols protocols;
    Device& device = *Device::GetInstance();
    WriteResource("One.json", R"({"name": "One", "protocol": "velmora_v1", "manufacturerId": "0a", "productId": "01",
        "is_working_memory": 0, "fields": [{"id": 1, "paramId": 1}], "itemTypes": [{"id": "t", "fields": [1]}],
        "controls": [{"id": "a", "items": [{"id": 1, "type": "t"}, {"id": 2, "type": "t"}]}],
        "bulkOperation": [{"bulkParamIds": [1], "bulkItemId": 1}], "bulkSetSupported": 1})");
    WriteResource("Quandor.json", R"({"name": "Quandor", "protocol": "okvar", "bulkSetSupported": 1})");
    WriteResource("None.json", R"({"name": "None"})");
    // Keys are matched by exact case: the capital V makes this one unknown, which gives a device
    // without a protocol and not a failed load.
    WriteResource("Wrong.json", R"({"name": "Wrong", "protocol": "Velmora_v1"})");

    ASSERT_TRUE(device.SetDevice("One.json").wasOk());
    EXPECT_EQ(protocols.counts.seen, (std::vector<std::string>{"velmora_v1 0a 01 2"}));
    EXPECT_FALSE(device.UsesOkvarProtocol());
    EXPECT_FALSE(device.is_working_memory);
    EXPECT_TRUE(device.bulkSetSupported);

    ASSERT_TRUE(device.SetDevice("Quandor.json").wasOk());
    // Installing the second object deletes the first, so a finished load leaves at most one alive:
    // two created, one deleted.
    EXPECT_EQ(protocols.counts.created, 2);
    EXPECT_EQ(protocols.counts.deleted, 1);
    EXPECT_TRUE(device.UsesOkvarProtocol());
    // Neither flag carries over from the previous device ("bulkSetSupported" without bulk entries
    // is not read).
    EXPECT_TRUE(device.is_working_memory);
    EXPECT_FALSE(device.bulkSetSupported);

    ASSERT_TRUE(device.SetDevice("None.json").wasOk());
    EXPECT_EQ(protocols.counts.deleted, 2);
    EXPECT_EQ(device.GetProtocol(), nullptr);
    EXPECT_FALSE(device.UsesOkvarProtocol());

    // Puts a protocol back in place so that the unknown key of Wrong.json has one to remove.
    ASSERT_TRUE(device.SetDevice("One.json").wasOk());
    ASSERT_TRUE(device.SetDevice("Wrong.json").wasOk());
    EXPECT_EQ(device.GetProtocol(), nullptr);
    // One, Quandor and One again made three objects; Wrong made none and dropped the last of them,
    // so the counts meet at three.
    EXPECT_EQ(protocols.counts.created, protocols.counts.deleted);
}

TEST(DescriptionLoader, BulkExpansion)
{
    // BulkCheck carries what the expansion has to ask of a model, the known parameter ids and the
    // registered values, so the rules can run on a Device that has loaded nothing.
    Device::BulkCheck check;
    check.paramIds = {1, 3, 16, 17};
    // Items 0 to 3 have sub-items 0 to 7; item 1 also has 0_0..0_15 and 1_0..1_15; item 9 has all.
    check.hasValue = [](std::int32_t item, std::int32_t param, const std::vector<std::int32_t>& subs)
    {
        // 16 and 17 are known parameters without any value. S16:5 is still accepted below, so a
        // SINGLE record needs just a known parameter, whereas the values a RANGE covers have to
        // exist.
        if (param != 3 && param != 1)
            return false;
        // Item 9 accepts any sub-item, which lets the row that starts at 2147483647 with count 2
        // get as far as the next index; the error must name it as 2147483648 and not as a wrapped
        // negative number.
        if (item == 9)
            return true;
        if (subs.size() == 1)
            return item >= 0 && item <= 3 && subs[0] >= 0 && subs[0] <= 7;
        return subs.size() == 2 && item == 1 && (subs[0] == 0 || subs[0] == 1) && subs[1] >= 0 && subs[1] <= 15;
    };

    // Builds the array [0,1,...,99]. Three of them in one path multiply to 100 x 100 x 100, a
    // million records from a short text, which the record limit has to refuse.
    std::string explosion = "[";
    for (int i = 0; i < 100; ++i)
        explosion += (i == 0 ? "" : ",") + std::to_string(i);
    explosion += "]";
    const std::string manyPaths =
        R"([{"bulkParamIds": [3], "bulkItemId": [)" + explosion + "," + explosion + "," + explosion + ", 0, 0]}]";

    // In a list the last two numbers are first index and count, and those before them form the
    // path. A nested array branches it: [1, [0, 1], 0, 16] gives paths 1.0 and 1.1 with 16 values
    // each. multibulk_idx includes both ends, so [0, 3] gives four records and the reversed [3, 1]
    // none. Outside a multibulk, IDX reads as 0 for a lone item and as -1 within a list.
    const struct
    {
        std::string entries;
        const char* records;
        const char* error;
    } cases[] = {
        {R"([{"bulkParamIds": [16, 17], "bulkItemId": 5}])", "S16:5 S17:5", ""},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, [0, 1], 0, 16]}])", "R3:1.0/0+16 R3:1.1/0+16", ""},
        {R"([{"multibulk": [{"bulkParamIds": [3], "bulkItemId": ["IDX", 0, 8]}], "multibulk_idx": [0, 3]}])",
         "R3:0/0+8 R3:1/0+8 R3:2/0+8 R3:3/0+8", ""},
        {R"([{"multibulk": [{"bulkParamIds": [3], "bulkItemId": ["IDX", 0, 8]}], "multibulk_idx": [3, 1]}])", "", ""},
        {R"([{"bulkParamIds": [16], "bulkItemId": 5, "multibulk": [{"bulkParamIds": [17], "bulkItemId": 6}],
              "multibulk_idx": [0, 0]}])",
         "S17:6", ""},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, 2]}])", "", ""},
        {R"([{"bulkParamIds": [16], "bulkItemId": "IDX"}])", "S16:0", ""},
        {R"([{"bulkParamIds": [3, 1], "bulkItemId": [1, [0, 1], 0, 0]}])",
         "R3:1.0/0+0 R3:1.1/0+0 R1:1.0/0+0 R1:1.1/0+0", ""},
        {R"([{"bulkParamIds": [3], "bulkItemId": [[], 1, 0, 4]}])", "R3:1/0+4", ""},
        {R"([{"bulkItemId": 5}, {"bulkParamIds": "3", "bulkItemId": 5}])", "", ""},
        {R"([{"bulkParamIds": [99], "bulkItemId": 5}])", "", "[Bulk] Invalid paramId 99"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1]}])", "",
         "[Bulk] Invalid bulkItemId , size should be bigger than 2"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, 2.0, 0, 4]}])", "",
         "[Bulk] Cannot convert one of the bulk item to int or IDX"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, "idx"]}])", "",
         "[Bulk] Cannot convert one of the bulk item to int or IDX"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, true, 0, 4]}])", "",
         "[Bulk] Cannot convert one of the bulk item to int or IDX"},
        {R"([{"bulkParamIds": [3], "bulkItemId": ["IDX", 0, 4]}])", "",
         "[Bulk] Invalid valueId Item:[-1] Param:[3] SubItems:[0]"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [2, 0, 9]}])", "",
         "[Bulk] Invalid valueId Item:[2] Param:[3] SubItems:[8]"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [9, 2147483647, 2]}])", "",
         "[Bulk] Invalid valueId Item:[9] Param:[3] SubItems:[2147483648]"},
        {R"([{"bulkParamIds": [3], "bulkItemId": [1, 0, -1]}])", "", "[Bulk] Invalid count -1, it cannot be negative"},
        {R"([{"multibulk": [{"bulkParamIds": [3], "bulkItemId": 1}]}])", "", "[Bulk] Invalid multibulk_idx"},
        {R"([{"multibulk": [{"bulkParamIds": [3], "bulkItemId": 1}], "multibulk_idx": [0]}])", "",
         "[Bulk] Invalid multibulk_idx"},
        {R"([{"multibulk": [], "multibulk_idx": [0, 2147483647]}])", "", "[Bulk] Too many multibulk indexes"},
        {manyPaths, "", "[Bulk] Too many bulk records"},
    };
    for (const auto& c : cases)
    {
        // A new Device for each row, so that records of one row cannot show up in the next.
        Device device;
        // ThrownText gives an empty string when nothing was thrown, which the first branch relies
        // on.
        const std::string error = ThrownText([&] { device.ExpandBulkEntries(nrv::test::ParseJson(c.entries), check); });
        if (*c.error == '\0')
        {
            EXPECT_EQ(error, "") << c.entries;
            EXPECT_EQ(RecordsText(device.GetBulkOperations()), c.records) << c.entries;
        }
        else
        {
            EXPECT_TRUE(StartsWith(error, c.error)) << c.entries << "\n" << error;
            // The location follows the message.
            EXPECT_NE(error.find("nrv::Device::"), std::string::npos) << error;
        }
    }
}

TEST(DescriptionLoader, TestDescriptionModes)
{
    Device& device = *Device::GetInstance();
    // SetDeviceTest finds its file through the description's name, so setting the name is enough
    // and no device has to be loaded.
    device.descriptionFileName = "Fixture.json";
    const int kNone = Device::kNoTestMode;
    // Three sources can name a mode, in this order of precedence: the argument, the user setting,
    // the file's "mode". With QA in the file and PCBA in the setting the index is 3; an argument
    // of 2 beats both, and the invalid "qa" in the file then goes unreported. In the last row
    // nothing outranks the file, so the same name is thrown as an error. A suite is dropped when
    // its hidden-modes contain the chosen mode.
    const struct
    {
        int mode;
        const char* modeEntry;
        const char* setting;
        int expectedIndex;
        const char* suites;
        const char* error;
    } cases[] = {
        {kNone, R"("mode": "QA",)", "", 1, "Pads,Factory", ""},
        {kNone, R"("mode": "QA",)", "PCBA", 3, "Pads,Lights,Factory", ""},
        {kNone, "", "", kNone, "Pads,Lights,Factory", ""},
        {kNone, "", "REPAIR", 0, "Pads,Lights", ""},
        {kNone, R"("mode": 2,)", "", kNone, "Pads,Lights,Factory", ""},
        {2, R"("mode": "qa",)", "PCBA", 2, "Pads,Factory", ""},
        {0, "", "TEST", 0, "Pads,Lights", ""},
        // An invalid user setting is ignored with a warning; the file's own mode still counts.
        {kNone, R"("mode": "QA",)", "qa", 1, "Pads,Factory", ""},
        {kNone, "", "Bogus", kNone, "Pads,Lights,Factory", ""},
        {kNone, R"("mode": "qa",)", "", 0, "", "[Mode] Invalid mode qa"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.modeEntry) + " / " + c.setting + " / mode " + std::to_string(c.mode));
        WriteResource("FixtureTest.json", TestDescription(c.modeEntry));
        // Written for every row, the empty ones too, since the setting persists from one row to
        // the next.
        nrv::WriteSetting(nrv::kDiagnosticModeKey, c.setting);
        nrv::test::LogCapture log;
        // A preset that has to be overwritten; otherwise an index left by an earlier row could
        // pass for the result.
        device.testModeIndex = 4;
        juce::Result result = juce::Result::ok();
        const std::string error = ThrownText([&] { result = device.SetDeviceTest(c.mode); });
        if (*c.error != '\0')
        {
            EXPECT_TRUE(StartsWith(error, c.error)) << error;
            EXPECT_NE(error.find("nrv::Device::SetDeviceTest"), std::string::npos) << error;
            // After a throw the result was never assigned and still holds its initial ok, so the
            // checks below would say nothing.
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(device.testModeIndex, c.expectedIndex);
        EXPECT_EQ(SuiteNames(device), c.suites);
        std::int32_t settingIndex = kNone;
        // The warning is due when a setting is given, no argument outranks it and its name is
        // unknown. With an argument the setting is not consulted, so the row with mode 0 and the
        // setting TEST must log no such warning.
        const bool invalidSetting =
            juce::String(c.setting).isNotEmpty() && c.mode == kNone && !Device::FindTestMode(c.setting, settingIndex);
        EXPECT_EQ(log.Contains(std::string("[Mode] Invalid mode ") + c.setting), invalidSetting) << log.All();
    }
}

TEST(DescriptionLoader, ABrokenTestDescriptionKeepsTheDeviceLoaded)
{
    WriteFixture();
    Device& device = *Device::GetInstance();

    // Swaps the fixture's single expectation for another. The needle spans a line break and has to
    // be kept equal to the text in kFixtureTest.
    const auto withTests = [](const std::string& expectation)
    {
        return Replace(TestDescription(), R"({"controlId": "ten",
               "value": 127})",
                       expectation);
    };
    // Each row breaks one thing: an expectation, the sizes of zone arrays, a mode name, a required
    // list or the JSON itself. Zone entries are counted from 0, so the four entries with id 9 put
    // the faulty one at idx 4. The truncated JSON in the last row leaves its message open.
    const struct
    {
        std::string testDescription;
        std::string message;
    } cases[] = {
        {withTests(R"({"controlId":"a","midiIds":[1]})"),
         "Unsupported case : midiIds enabled only with controlId/zoneId as array on test 1"},
        {withTests(R"({"controlId":["a","b","c"],"midiIds":[1,2]})"),
         "Unsupported case : attributes midiIds size smaller on test 1"},
        {withTests(R"({"zoneIds":[1],"midiIds":[[1,2,3]]})"),
         "Unsupported case : attributes midiIds array should have be [midiId, Value] on test 1"},
        {withTests(R"({"controlId":"a","value":[10]})"), "Value Array should be [Min, Max]"},
        {withTests(R"({"controlId":["a"],"zoneIds":[1,2]})"),
         "Unsupported case : cannot have multiple zoneids with controldId on test  1"},
        {Replace(TestDescription(), R"("x": [0, 10])", R"("x": [0])"),
         "[Zone] Invalid zone at idx 0: id and x array should have the same size"},
        {Replace(
             TestDescription(), R"("zones": [)",
             R"("zones": [{"id": 9}, {"id": 9}, {"id": 9}, {"id": 9}, {"id": [1, 2, 3], "x": [1, 2, 3], "y": [1, 2]},)"),
         "[Zone] Invalid zone at idx 4: id and y array should have the same size"},
        {Replace(TestDescription(), R"(["QA", "PROD"])", R"(["QA", "PRDO"])"), "[Mode] Invalid mode PRDO"},
        {Replace(TestDescription(), R"("strings")", R"("texts")"),
         Resource("FixtureTest.json").getFullPathName().toStdString() + " invalid!"},
        {Replace(TestDescription(), R"("testSuites": [)", R"("testSuites": {"a": [)") + "}",
         Resource("FixtureTest.json").getFullPathName().toStdString() + " invalid!"},
        {"{\"strings\": ", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        WriteResource("FixtureTest.json", TestDescription());
        // The intact files are loaded first, so the suites are known to be filled and their being
        // empty later is the work of the failed load.
        ASSERT_TRUE(device.SetDevice("Fixture.json").wasOk());
        ASSERT_FALSE(device.testSuites.empty());

        WriteResource("FixtureTest.json", c.testDescription);
        nrv::test::LogCapture log;
        const juce::Result result = device.SetDevice("Fixture.json");
        // The overall result stays ok; the fault is reported through GetTestDescriptionResult.
        ASSERT_TRUE(result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ(device.GetName(), "Fixture Pad");
        EXPECT_EQ(device.items.size(), 7u);
        const juce::Result& test = device.GetTestDescriptionResult();
        ASSERT_TRUE(test.failed());
        EXPECT_TRUE(StartsWith(test.getErrorMessage().toStdString(), c.message)) << test.getErrorMessage();
        EXPECT_TRUE(device.testSuites.empty());
        EXPECT_TRUE(device.zones.empty());
        EXPECT_TRUE(log.Contains("test mode unavailable")) << log.All();
    }

    // A device without a test description empties the previous suites and zones.
    WriteResource("FixtureTest.json", TestDescription());
    ASSERT_TRUE(device.SetDevice("Fixture.json").wasOk());
    ASSERT_FALSE(device.zones.empty());
    WriteResource("Bare.json", R"({"name": "Bare"})");
    ASSERT_TRUE(device.SetDevice("Bare.json").wasOk());
    // Having no test file is a normal state and not a failure, yet no suite or zone of the former
    // device may remain.
    EXPECT_TRUE(device.GetTestDescriptionResult().wasOk());
    EXPECT_TRUE(device.testSuites.empty());
    EXPECT_TRUE(device.zones.empty());
    // Index 1 comes from the fixture's QA; a device without a test description does not reset it.
    EXPECT_EQ(device.testModeIndex, 1);
}

// Each of a device's description files (the description, its companion, its test description) is
// read only as a regular file within the descriptions' bound: one at the bound is taken, one byte
// over it, a folder, a pipe (never waited on) or a device is refused, saying so by the file's name.
TEST(DescriptionLoader, EachDescriptionFileIsReadOnlyAsARegularFileWithinItsBound)
{
    WriteFixture();
    Device& device = *Device::GetInstance();
    const std::size_t bound = nrv::platform::kDescriptionFileBound;
    // The text, then blanks up to `size` bytes.
    const auto sized = [](std::string text, std::size_t size) { return text + std::string(size - text.size(), ' '); };
    // The description and its companion are reported by bare name, the test description by its
    // full path. Replacing "Fixture Pad" changes the device name alone, as the altName is a later
    // occurrence; the new name tells a successful load from the device before it.
    const struct
    {
        const char* file;
        std::string text; // what the file holds when it is one
        juce::String shownName;
    } files[] = {
        {"Other.json", Replace(kFixture, "\"Fixture Pad\"", "\"Other Pad\""), "Other.json"},
        {"Other.ui", kFixtureUi, "Other.ui"},
        {"OtherTest.json", TestDescription(), Resource("OtherTest.json").getFullPathName()},
    };
    // make creates the file in the given form and returns whether that worked. Blanks after the
    // JSON do not disturb the parser, so the text padded to the bound still loads while one more
    // byte is refused. Opening a pipe that has no writer would block, and /dev/zero never ends, so
    // the kind of file has to be settled before reading; for the link, the target's kind counts.
    const struct
    {
        const char* name;
        std::function<bool(const juce::File&, const std::string& text)> make;
        std::string said; // after the file's name; empty when taken
    } shapes[] = {
        {"at the bound",
         [&](const juce::File& f, const std::string& t) { return f.replaceWithData(sized(t, bound).data(), bound); },
         ""},
        {"one byte over the bound",
         [&](const juce::File& f, const std::string& t)
         { return f.replaceWithData(sized(t, bound + 1).data(), bound + 1); },
         " is too large (larger than " + std::to_string(bound) + " bytes)"},
        {"a folder", [](const juce::File& f, const std::string&) { return f.createDirectory().wasOk(); },
         " is not a regular file"},
        {"a pipe",
         [](const juce::File& f, const std::string&) { return ::mkfifo(f.getFullPathName().toRawUTF8(), 0644) == 0; },
         " is not a regular file"},
        {"a link to /dev/zero",
         [](const juce::File& f, const std::string&)
         { return ::symlink("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; },
         " is not a regular file"},
    };
    for (const auto& file : files)
        for (const auto& shape : shapes)
        {
            SCOPED_TRACE(std::string(file.file) + " " + shape.name);
            // Each combination starts from the fixture, so that a refused load can be recognised
            // by the name it leaves in place.
            ASSERT_TRUE(device.SetDevice("Fixture.json").wasOk());
            for (const auto& other : files)
            {
                // Removes what the previous combination left, which may be a folder, a pipe or a
                // link and not an ordinary file to write over.
                Resource(other.file).deleteRecursively();
                // Addresses identify the row under test, which works because both loops take
                // references into the array.
                if (&other != &file)
                    WriteResource(other.file, other.text);
            }
            ASSERT_TRUE(shape.make(Resource(file.file), file.text));
            const juce::Result loaded = device.SetDevice("Other.json");
            // The third row is the test description, whose refusal follows another rule: the load
            // succeeds and goes without test suites.
            const bool test = &file == &files[2];
            if (shape.said.empty())
            {
                ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
                EXPECT_TRUE(device.GetTestDescriptionResult().wasOk())
                    << device.GetTestDescriptionResult().getErrorMessage();
                EXPECT_EQ(device.GetName(), "Other Pad");
                EXPECT_FALSE(device.testSuites.empty());
                continue;
            }
            const juce::String said = file.shownName + shape.said;
            if (test)
            {
                // The device loads; its test mode is what goes.
                ASSERT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
                EXPECT_EQ(device.GetName(), "Other Pad");
                EXPECT_EQ(device.GetTestDescriptionResult().getErrorMessage(), said);
                EXPECT_TRUE(device.testSuites.empty());
            }
            else
            {
                EXPECT_EQ(loaded.getErrorMessage(), said);
                EXPECT_EQ(device.GetName(), "Fixture Pad");
            }
        }
    // The last combination leaves a link to /dev/zero behind, and other tests use the same folder
    // and some of the same names.
    for (const auto& file : files)
        Resource(file.file).deleteRecursively();
}

TEST(DescriptionLoader, FirmwareQueryNeedsAConnectedDeviceWithAFirmwareVersion)
{
    nrv::test::CountingProtocols protocols;
    Device& device = *Device::GetInstance();
    WriteResource("One.json", R"({"name": "One", "protocol": "velmora_v1"})");
    juce::String current, latest, link;

    // An absent file and one that holds just a name both give a device without a protocol, which
    // is the state the first two queries need.
    ASSERT_TRUE(device.SetDevice("None.json").wasOk());
    // Set directly so that the error text, which begins with the device's name, is known.
    device.name = "Pad";
    device.SetConnected(false, 1);
    EXPECT_EQ(device.QueryFirmwareRevision("PAD", current, latest, link).getErrorMessage(), "Pad is not connected");
    device.SetConnected(true, 1);
    // The device is connected now but has no protocol to ask for a version. The next device has a
    // protocol whose version is still unset and gets the same answer.
    EXPECT_EQ(device.QueryFirmwareRevision("PAD", current, latest, link).getErrorMessage(),
              "Error while retrieving the firmware revision");

    ASSERT_TRUE(device.SetDevice("One.json").wasOk());
    device.SetConnected(true, 1);
    EXPECT_EQ(device.QueryFirmwareRevision("PAD", current, latest, link).getErrorMessage(),
              "Error while retrieving the firmware revision");
    // The cast holds because velmora_v1 is registered to make a CountingProtocol for as long as
    // protocols lives.
    static_cast<nrv::test::CountingProtocol*>(device.GetProtocol())->SetFirmwareVersion("1.4");
    // No service configured: the firmware version is read and nothing is requested.
    const juce::Result result = device.QueryFirmwareRevision("PAD", current, latest, link);
    EXPECT_TRUE(result.failed());
    // The version is handed out even though the query as a whole fails.
    EXPECT_EQ(current, "1.4");
}
