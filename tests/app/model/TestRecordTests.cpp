/*
 * Checks how JSON descriptions turn into command lists, single test records and suites, and which
 * problems come back as an error text, go to the log or are thrown. A JSON literal is parsed and
 * handed to ParseTestCommands, to the nrv::Test constructor or to the TestSuite constructor,
 * together with the small lookup tables below. The resulting commands are flattened to short
 * texts, so a whole list is compared with its expected lines, order included. Where the log
 * matters, a LogCapture is created before the parsing it watches.
 */
#include "app/model/Test.h"
#include "app/model/TestCommand.h"
#include "tests/app/model/ModelTestSupport.h"
#include "tests/updatemanager/support/LogCapture.h"

#include <gtest/gtest.h>

using nrv::kNoColor;
using nrv::TestCommand;
using nrv::TestCommandList;
using nrv::TestSuite;
using nrv::test::LogCapture;
using nrv::test::ParseJson;
using nrv::test::ThrownText;

namespace
{
// JSON colour fields name these ids, so "color":2 shows up as 0xFFFF0000 in the expected texts. Id
// 99 is used below as an unknown one and must stay out of the table.
const nrv::TestColourTable kColours = {{1, "0xFF00FF00"}, {2, "0xFFFF0000"}, {3, "0xFF0000FF"}};
// Only ids 10 and 11 have a text; the manual validation test relies on 99 being absent to get an
// empty description.
const nrv::TestStringTable kStrings = {{10, "Press every pad"}, {11, "Turn the knob"}};

// One command as a short text, so whole lists compare in one expectation.
std::string Describe(const TestCommand& command)
{
    // mType decides which one of the command's members is read, so a text never shows data
    // belonging to another kind of command.
    switch (command.mType)
    {
    case TestCommand::kSysex:
        return "sysex " + command.mSysex.toStdString();
    case TestCommand::kControl:
    {
        const auto& c = command.mControl;
        // The order is control id, MIDI id, colour, value, maximum value, with -1 for a number
        // that was not given. A value of [10,20] on MIDI id 74 therefore reads "control a 74
        // 0x00000000 10 20".
        return "control " + c.GetControlId().toStdString() + " " + std::to_string(c.GetMidiId()) + " " +
               c.GetColor().toStdString() + " " + std::to_string(c.GetValue()) + " " + std::to_string(c.GetMaxValue());
    }
    case TestCommand::kMidi:
    {
        const auto& m = command.mMidi;
        // Bytes 1 to 3 come first, then the maximum value, the zone, and the colours before and
        // after. An expectation with midiId 64 and value [0,127] fills byte 2, byte 3 and the
        // maximum, which gives "midi -1 64 0 127".
        return "midi " + std::to_string(m.GetByte1()) + " " + std::to_string(m.GetByte2()) + " " +
               std::to_string(m.GetByte3()) + " " + std::to_string(m.GetMaxValue()) + " zone " +
               std::to_string(m.GetZoneId()) + " " + m.GetPreColor().toStdString() + " " +
               m.GetPostColor().toStdString();
    }
    case TestCommand::kZone:
        return "zone " + std::to_string(command.mZone.GetZoneId()) + " " + command.mZone.GetColor().toStdString();
    }
    // Reached only when mType holds none of the four kinds; the odd text then makes the list
    // comparison fail visibly.
    return "?";
}

std::vector<std::string> Describe(const TestCommandList& list)
{
    std::vector<std::string> texts;
    for (const auto& command : list)
        texts.push_back(Describe(command));
    return texts;
}

// An exception from the constructor passes through to the caller, which TestError needs in order
// to read its text.
nrv::Test BuildTest(const std::string& json)
{
    return nrv::Test(ParseJson(json), kStrings, kColours);
}

// The message part of a structural exception, after checking where it says it was thrown.
std::string TestError(const std::string& json)
{
    // The built record is dropped, since only the text of the exception matters here.
    const std::string text = ThrownText([&] { BuildTest(json); });
    // The search runs from the end and stops short of the line number, so edits that move the
    // throwing line in the parser do not break these tests.
    const auto location = text.rfind("(nrv::Test::Test::Line ");
    EXPECT_NE(location, std::string::npos) << text;
    EXPECT_EQ(text.back(), ')') << text;
    // Without the location the whole text is returned, so the caller's comparison still shows what
    // was thrown.
    return location == std::string::npos ? text : text.substr(0, location);
}
} // namespace

// Errors are returned as text and do not undo anything: a row may expect both an error and the
// commands read before it. An empty error means the whole list was gone through, even if some of
// its content was left out.
TEST(ParseTestCommands, CommandListsAsATable)
{
    const struct
    {
        const char* list; // the value of "preCommands"; nullptr: no key
        const char* error;
        // Lists only what the call adds; the entry that is in the target beforehand is put in
        // front by the loop.
        std::vector<std::string> commands;
    } cases[] = {
        {nullptr, "Test parser: unable to parse the commands", {}},
        {R"({"type":"midiStd","commands":[]})", "Test parser: unable to parse the commands", {}},
        {R"([{"type":"midiStd","commands":[[176,7,100]]}])", "", {"midi 176 7 100 -1 zone -1 0x00000000 0x00000000"}},
        // Reading stops at the first broken element; what came before stays.
        {R"([{"type":"midiSysex","commands":["0102"]},
             {"type":"midiStd","commands":[[176,1,2],[176,3],[176,4,5]]}])",
         "Test parser: MIDI command format error",
         {"sysex 0102", "midi 176 1 2 -1 zone -1 0x00000000 0x00000000"}},
        {R"([{"type":"midiStd","commands":[7]}])", "Test parser: MIDI command format error", {}},
        // Bytes are decimal integers: a hexadecimal text reads as 0, no status byte, so the
        // command is left out and the list goes on.
        {R"([{"type":"midiStd","commands":[["0xB0",1,"12x"],["176",1,"12x"]]}])",
         "",
         {"midi 176 1 12 -1 zone -1 0x00000000 0x00000000"}},
        // A body with a blank is no sendable SysEx and is left out; a number stops the list.
        {R"([{"type":"midiSysex","commands":["00 20",12,"ff"]}])", "Test parser: Sysex command format error", {}},
        {R"([{"type":"gui","commands":[{"color":2,"controlId":["3",4]}]}])",
         "",
         {"control 3 -1 0xFFFF0000 -1 -1", "control 4 -1 0xFFFF0000 -1 -1"}},
        {R"([{"type":"gui","commands":[{"color":2,"zone":[1,5]},{"color":1,"zone":7},
                                       {"color":2,"controlId":"pad","zone":1}]}])",
         "",
         {"zone 1 0xFFFF0000", "zone 5 0xFFFF0000", "zone 7 0xFF00FF00", "control pad -1 0xFFFF0000 -1 -1"}},
        // Ids of another kind add nothing and are no error; an unknown colour id is no colour.
        {R"([{"type":"gui","commands":[{"color":2,"controlId":4},{"color":3,"zone":"4"},
                                       {"color":99,"zone":2}]}])",
         "",
         {"zone 2 0x00000000"}},
        {R"([{"type":"gui","commands":[{"color":2,"zone":1},{"color":2}]}])",
         "Test parser: GUI command format error",
         {"zone 1 0xFFFF0000"}},
        {R"([{"type":"gui","commands":[{"color":"2","zone":1}]}])", "Test parser: GUI command format error", {}},
        {R"([{"type":"gui","commands":[{"color":2.0,"zone":1}]}])", "Test parser: GUI command format error", {}},
        // Groups of another type, or without a "commands" array, are skipped.
        {R"([{"type":"blink","commands":[1]},{"type":"midiStd","commands":{"a":1}},
             {"type":"midiStd"},{"type":"midiSysex","commands":["7f"]}])",
         "",
         {"sysex 7f"}},
    };
    for (const auto& c : cases)
    {
        // A null list produces "{}", so the key is really absent, which is a different case from a
        // key with a value that is no array.
        const std::string json =
            c.list == nullptr ? std::string("{}") : std::string(R"({"preCommands":)") + c.list + "}";
        TestCommandList target;
        // The target is not empty at the start, which shows that parsing appends to the list and
        // neither clears it nor touches it on an error.
        target.emplace_back(juce::String("kept"));
        const juce::String error = nrv::ParseTestCommands(ParseJson(json), "preCommands", target, kColours);
        EXPECT_EQ(error.toStdString(), c.error) << json;
        std::vector<std::string> expected = {"sysex kept"};
        expected.insert(expected.end(), c.commands.begin(), c.commands.end());
        EXPECT_EQ(Describe(target), expected) << json;
    }
}

// A well-formed record with every derived command present, so the order in which file commands and
// derived colours are merged can be seen in one place.
TEST(TestRecord, ReadsIdTextDisplayCcsAndCommandOrder)
{
    LogCapture log;
    // Colour ids 1, 2 and 3 are spread over the four colour fields, so a mix-up shows in the
    // texts: preColor 1 must give 0xFF00FF00 for the control and zonePreColor 3 must give
    // 0xFF0000FF for the zone.
    const nrv::Test test = BuildTest(R"({
        "id": 4, "stringId": 11, "displayCCs": [7, "8"],
        "preCommands": [{"type":"midiSysex","commands":["0a"]}],
        "postCommands": [{"type":"midiSysex","commands":["0b"]}],
        "validation": {"type": "auto", "expectedMsg_OnlyOne": 1, "expectedMsg": [
            {"controlId": ["k1", "k2"], "midiId": 21, "zoneIds": 4, "preColor": 1, "postColor": 2,
             "zonePreColor": 3, "zonePostColor": 1}]}})");

    EXPECT_EQ(test.GetId(), 4);
    EXPECT_EQ(test.GetDescription(), "Turn the knob");
    // A number written as text counts as well: "8" arrives as 8 next to the plain 7.
    EXPECT_EQ(test.GetDisplayCCs(), (std::vector<std::int32_t>{7, 8}));
    EXPECT_TRUE(test.IsExpectedMsgOnlyOne());
    // The control expectations carry no colour of their own; preColor and postColor appear only in
    // the derived commands checked below.
    EXPECT_EQ(Describe(test.GetExpectedMsgs()),
              (std::vector<std::string>{"control k1 21 0x00000000 -1 -1", "control k2 21 0x00000000 -1 -1"}));
    // File commands first, then the derived start colours: control colour, then zone colour,
    // once per element.
    EXPECT_EQ(Describe(test.GetPreCommands()),
              (std::vector<std::string>{"sysex 0a", "control k1 21 0xFF00FF00 -1 -1", "zone 4 0xFF0000FF",
                                        "control k2 21 0xFF00FF00 -1 -1", "zone 4 0xFF0000FF"}));
    // The derived end colours come before the file's post commands.
    EXPECT_EQ(Describe(test.GetPostCommands()),
              (std::vector<std::string>{"control k1 21 0xFFFF0000 -1 -1", "zone 4 0xFF00FF00",
                                        "control k2 21 0xFFFF0000 -1 -1", "zone 4 0xFF00FF00", "sysex 0b"}));
    // Nothing in this record is a format problem, so even a single log line is a failure.
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

// Each row is one element of "expectedMsg". An array of control or zone ids yields one message per
// id, and midiIds are matched to them by position: [7,[8,127]] with "a" and "b" gives "a" the id
// 7, and "b" the id 8 with value 127.
TEST(TestRecord, ExpectationValuesAndIds)
{
    const struct
    {
        const char* expectation;
        std::vector<std::string> expected;
    } cases[] = {
        // A text value is hexadecimal, a number decimal.
        {R"({"controlId":"a","midiId":5,"value":"10"})", {"control a 5 0x00000000 16 -1"}},
        {R"({"controlId":"a","midiId":"0x4A","value":10})", {"control a 74 0x00000000 10 -1"}},
        {R"({"controlId":"a","midiId":"4A","value":[10,20]})", {"control a 74 0x00000000 10 20"}},
        // A fraction is no JSON integer: the working value stays.
        {R"({"controlId":"a","midiId":5.5,"value":2.5})", {"control a -1 0x00000000 -1 -1"}},
        {R"({"controlId":["a","b"],"midiIds":[7,[8,127]]})",
         {"control a 7 0x00000000 -1 -1", "control b 8 0x00000000 127 -1"}},
        // The working values are set once per expectation: the bare id keeps the pair's value.
        {R"({"controlId":["a","b"],"midiIds":[[8,127],9]})",
         {"control a 8 0x00000000 127 -1", "control b 9 0x00000000 127 -1"}},
        {R"({"zoneIds":[1,2],"midiIds":["0x10","0x11"]})",
         {"midi -1 16 -1 -1 zone 1 0x00000000 0x00000000", "midi -1 17 -1 -1 zone 2 0x00000000 0x00000000"}},
        {R"({"zoneIds":3,"midiId":64,"value":[0,127],"preColor":1})",
         {"midi -1 64 0 127 zone 3 0xFF00FF00 0x00000000"}},
        {R"({"midiId":1})", {"midi -1 1 -1 -1 zone -1 0x00000000 0x00000000"}},
    };
    for (const auto& c : cases)
    {
        // The row is wrapped in an otherwise minimal record of type "auto", the type for which
        // expectations are read.
        const nrv::Test test =
            BuildTest(std::string(R"({"id":1,"validation":{"type":"auto","expectedMsg":[)") + c.expectation + "]}}");
        EXPECT_EQ(Describe(test.GetExpectedMsgs()), c.expected) << c.expectation;
        // The wrapper leaves out "expectedMsg_OnlyOne", and a missing flag has to read as false.
        EXPECT_FALSE(test.IsExpectedMsgOnlyOne());
    }
}

TEST(TestRecord, DerivedColoursNeedTheirPairsAndAZone)
{
    // A control expectation with only a pre colour adds no colour commands; zone colours need a zone.
    const nrv::Test control = BuildTest(R"({"validation":{"type":"auto","expectedMsg":[
        {"controlId":"a","preColor":1,"zonePreColor":1,"zonePostColor":2}]}})");
    // preColor lacks its postColor, and the two zone colours are a full pair but have no zone to
    // apply to, so neither pair leads to a command.
    EXPECT_TRUE(control.GetPreCommands().empty());
    EXPECT_TRUE(control.GetPostCommands().empty());

    const nrv::Test zone = BuildTest(R"({"validation":{"type":"auto","expectedMsg":[
        {"zoneIds":[5],"midiIds":[3],"preColor":1,"zonePreColor":3,"zonePostColor":2}]}})");
    // For a zone expectation preColor is kept in the message itself, even without a postColor, and
    // adds no command of its own.
    EXPECT_EQ(Describe(zone.GetExpectedMsgs()),
              (std::vector<std::string>{"midi -1 3 -1 -1 zone 5 0xFF00FF00 0x00000000"}));
    // Only the zone colours become commands: id 3 before the test and id 2 after it, both for zone
    // 5.
    EXPECT_EQ(Describe(zone.GetPreCommands()), (std::vector<std::string>{"zone 5 0xFF0000FF"}));
    EXPECT_EQ(Describe(zone.GetPostCommands()), (std::vector<std::string>{"zone 5 0xFFFF0000"}));
}

TEST(TestRecord, ManualValidationAndFormatProblems)
{
    LogCapture log;
    // With type "manual" the expectation is ignored. The unknown string id and the plain number
    // for displayCCs are tolerated too: they give empty results and no log line.
    const nrv::Test manual = BuildTest(R"({"id":2,"stringId":99,"displayCCs":5,
        "validation":{"type":"manual","expectedMsg":[{"controlId":"a"}]}})");
    EXPECT_TRUE(manual.GetExpectedMsgs().empty());
    EXPECT_TRUE(manual.GetDisplayCCs().empty());
    EXPECT_EQ(manual.GetDescription(), "");
    EXPECT_TRUE(log.Lines().empty()) << log.All();

    // Three format problems in one record. None of them throws, and since all three messages are
    // expected, construction has to go on past each of them.
    const nrv::Test broken = BuildTest(R"({"id":3,"displayCCs":{"a":1},
        "validation":{"type":"auto","expectedMsg":{"controlId":"a"}},
        "postCommands":[{"type":"midiStd","commands":[[1]]}]})");
    // An object is handled unlike the plain number above: the list stays empty as well, but the
    // problem is logged.
    EXPECT_TRUE(broken.GetDisplayCCs().empty());
    EXPECT_TRUE(broken.GetExpectedMsgs().empty());
    EXPECT_TRUE(log.Contains("Test parser: displayCCs should be an array")) << log.All();
    EXPECT_TRUE(log.Contains("Test parser: validation expected msg should be an array")) << log.All();
    EXPECT_TRUE(log.Contains("Test parser: MIDI command format error")) << log.All();
}

// Combinations of ids and values that cannot be matched up end in an exception, unlike the format
// problems above, which are logged and leave a usable record.
TEST(TestRecord, StructuralErrorsThrowWithTheirTexts)
{
    const struct
    {
        const char* expectation;
        // Compared as the complete message, blanks included, once TestError has cut off the
        // location. The 12 in these texts is the record id set by the wrapper in the loop.
        const char* message;
    } cases[] = {
        {R"({"controlId":"a","midiIds":[1]})",
         "Unsupported case : midiIds enabled only with controlId/zoneId as array on test 12"},
        {R"({"midiIds":[1]})", "Unsupported case : midiIds enabled only with controlId/zoneId as array on test 12"},
        {R"({"controlId":["a","b","c"],"midiIds":[1,2]})",
         "Unsupported case : attributes midiIds size smaller on test 12"},
        {R"({"zoneIds":[1],"midiIds":[[1,2,3]]})",
         "Unsupported case : attributes midiIds array should have be [midiId, Value] on test 12"},
        {R"({"controlId":"a","value":[10]})", "Value Array should be [Min, Max]"},
        {R"({"controlId":["a"],"zoneIds":[1,2]})",
         "Unsupported case : cannot have multiple zoneids with controldId on test  12"},
        {R"({"controlId":"a","zoneIds":[1]})",
         "Unsupported case : cannot have multiple zoneids with controldId on test  12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            TestError(std::string(R"({"id":12,"validation":{"type":"auto","expectedMsg":[)") + c.expectation + "]}}"),
            c.message)
            << c.expectation;
}

TEST(TestSuiteRecord, CopiesNamedTestsInOrder)
{
    LogCapture log;
    // Holds ids 1 and 3 only, so that id 8 in the suite below is unknown.
    nrv::TestTable tests;
    tests[1] = BuildTest(R"({"id":1,"stringId":10})");
    tests[3] = BuildTest(R"({"id":3,"stringId":11})");

    // testIds [3,1,3,8] has to give three tests in the order 3, 1, 3: a repeated id is kept each
    // time it is named, and the unknown one leaves no gap.
    const TestSuite suite(ParseJson(R"({"id":9,"name":"FW-Params","testIds":[3,1,3,8],
        "preCommands":[{"type":"midiStd","commands":[[144,60,1]]}],
        "postCommands":[{"type":"gui","commands":[{"color":1,"zone":2}]}]})"),
                          tests, kColours);
    EXPECT_EQ(suite.GetId(), 9);
    EXPECT_EQ(suite.GetName(), "FW-Params");
    // Stops the test on a wrong size, because the lines below index up to element 2.
    ASSERT_EQ(suite.GetTests().size(), 3u);
    EXPECT_EQ(suite.GetTests()[0].GetDescription(), "Turn the knob");
    EXPECT_EQ(suite.GetTests()[1].GetId(), 1);
    EXPECT_EQ(suite.GetTests()[2].GetId(), 3);
    EXPECT_EQ(Describe(suite.GetPreCommands()),
              (std::vector<std::string>{"midi 144 60 1 -1 zone -1 0x00000000 0x00000000"}));
    EXPECT_EQ(Describe(suite.GetPostCommands()), (std::vector<std::string>{"zone 2 0xFF00FF00"}));
    // The unknown id 8 is skipped, and said so.
    EXPECT_TRUE(log.Contains("unknown test id 8")) << log.All();
}

TEST(TestSuiteRecord, TestIdsOfAnotherKindGiveAnEmptySuite)
{
    nrv::TestTable tests;
    tests[3] = BuildTest(R"({"id":3})");
    // A bare number and a text are both refused, although id 3 exists in the table: a single id is
    // not taken as a list of one.
    for (const char* ids : {"3", "\"3\""})
    {
        // Created anew in each round, so the message logged for the first value cannot satisfy the
        // check for the second.
        LogCapture log;
        const TestSuite suite(ParseJson(std::string(R"({"id":1,"testIds":)") + ids + "}"), tests, kColours);
        EXPECT_TRUE(suite.GetTests().empty()) << ids;
        EXPECT_TRUE(log.Contains("Test parser: testIds should be an array")) << ids;
    }
    LogCapture log;
    // Leaving out testIds altogether is allowed: the suite is empty, and unlike a value of the
    // wrong kind it logs nothing.
    const TestSuite empty(ParseJson("{}"), tests, kColours);
    EXPECT_TRUE(empty.GetTests().empty());
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_TRUE(log.Lines().empty()) << log.All();
}

// Commands the device could not take are left out with a log line; the rest of the list is read.
TEST(ParseTestCommands, ContentThatCannotBeSentIsSkippedAndLogged)
{
    // The midiStd rows sit on both sides of each limit: status bytes 128 and 239 are kept while
    // 127 and 240 are not, and a data byte of 128 or -1 drops the command.
    const struct
    {
        const char* command;
        // Being kept and being logged are independent: the first row holds the bytes e6 and b2,
        // which earn a log line, yet the command stays in the list.
        bool kept;
        const char* log; // expected in the log; nullptr: nothing logged
    } cases[] = {
        {R"({"type":"midiSysex","commands":["5a13e6b248"]})", true, "data bytes of 80 or above"},
        {R"({"type":"midiSysex","commands":["0B0101"]})", true, nullptr},
        {R"({"type":"midiSysex","commands":["0b010"]})", false, "not whole hexadecimal bytes"},
        {R"({"type":"midiSysex","commands":[""]})", false, "not whole hexadecimal bytes"},
        {R"({"type":"midiSysex","commands":["0xb0"]})", false, "not whole hexadecimal bytes"},
        {R"({"type":"midiSysex","commands":["01f702"]})", false, "holds F0 or F7"},
        {R"({"type":"midiSysex","commands":["F00102"]})", false, "holds F0 or F7"},
        {R"({"type":"midiStd","commands":[[128,0,0]]})", true, nullptr},
        {R"({"type":"midiStd","commands":[[239,127,127]]})", true, nullptr},
        {R"({"type":"midiStd","commands":[[127,1,1]]})", false, "bytes out of range"},
        {R"({"type":"midiStd","commands":[[240,1,1]]})", false, "bytes out of range"},
        {R"({"type":"midiStd","commands":[[176,128,0]]})", false, "bytes out of range"},
        {R"({"type":"midiStd","commands":[[176,0,-1]]})", false, "bytes out of range"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // A valid "7f" command follows the one under test, to show that reading carries on after a
        // skipped command.
        const std::string json =
            std::string(R"({"preCommands":[)") + c.command + R"(,{"type":"midiSysex","commands":["7f"]}]})";
        TestCommandList target;
        const juce::String error = nrv::ParseTestCommands(ParseJson(json), "preCommands", target, kColours);
        // Skipped content is not a format error, so the returned text stays empty and the log is
        // the only trace.
        EXPECT_EQ(error, "") << json;
        // One command is left when the row is dropped and two when it is kept; stopping here also
        // protects the call to back() below.
        ASSERT_EQ(target.size(), c.kept ? 2u : 1u) << json;
        EXPECT_EQ(Describe(target.back()), "sysex 7f") << json;
        if (c.log == nullptr)
            EXPECT_FALSE(log.Contains("Test parser")) << json << log.All();
        else
            EXPECT_TRUE(log.Contains(c.log)) << json << log.All();
    }
}
