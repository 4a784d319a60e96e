/*
 * Builds tests and test suites from parsed JSON. For a validation of type "auto", the Test
 * constructor passes each expectation object to ReadExpectation, which splits it into single
 * messages: ReadIds fills a Working record for each, and Add turns that into an expected message
 * and, where colours are given, commands to run before and after. Mistakes in the surrounding
 * lists are logged and reading goes on, while expectations that do not fit together throw out of
 * the constructor, so no Test comes of them. TestSuite picks its tests by id from a table, which
 * must be filled beforehand.
 */
#include "app/model/Test.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "app/model/JsonReading.h"

#include <string>

// The structural errors of a test are reported as the constructor's own, wherever they are found.
#define NRV_THROW_FROM_TEST(message) throw ::Velmora::CException((message), "nrv::Test::Test", __LINE__)

namespace nrv
{
namespace
{
// A JSON integer gives itself; a text gives its hexadecimal digits (every other character
// skipped, the lowest 32 bits kept); anything else leaves `target` as it is.
void ReadIntegerOrHex(const juce::var& value, std::int32_t& target)
{
    if (const auto integer = json::ReadStrictInteger(value))
    {
        target = *integer;
        return;
    }
    if (!json::IsStrictText(value))
        return;
    // Unsigned, so that digits beyond the eighth shift out at the top without signed overflow. A
    // text without any hexadecimal digit gives 0, not the old value.
    std::uint32_t result = 0;
    for (auto p = value.toString().getCharPointer(); !p.isEmpty(); ++p)
    {
        // "0x1F" gives 0, skips the x, then takes 1 and F: 31. "B0 7F" runs together to 0xB07F.
        const int digit = juce::CharacterFunctions::getHexDigitValue(*p);
        if (digit >= 0)
            result = (result << 4) | static_cast<std::uint32_t>(digit);
    }
    // Texts from "80000000" up turn negative: "FFFFFFFF" gives -1, the same as a value not given.
    target = static_cast<std::int32_t>(result);
}

void LogParserError(const juce::String& error, const char* what, std::int32_t id)
{
    CSingleton<CLog>::GetInstance()->LogError("description", error, " (", what, " ", id, ")");
}

// Command lists are optional: a missing list is no error, a broken one is worth a line.
void ReadCommands(const juce::var& object, const char* key, TestCommandList& target, const TestColourTable& colours,
                  const char* what, std::int32_t id)
{
    // Parsing reports an error for a missing list as well, so the key's presence decides whether
    // it is logged.
    const juce::String error = ParseTestCommands(object, key, target, colours);
    if (error.isNotEmpty() && !json::IsAbsent(json::Get(object, key)))
        LogParserError(error, what, id);
}
} // namespace

// The values of one expectation object; set once per object, not once per element.
struct Test::Working
{
    // -1 stands for "not given" in all three fields.
    std::int32_t midiId = -1;
    std::int32_t value = -1;
    std::int32_t maxValue = -1;
};

// The id is read first because the log lines and exception texts below name the test by it.
Test::Test(const juce::var& object, const TestStringTable& strings, const TestColourTable& colours)
{
    using namespace json;

    mId = ReadLenientInteger(Get(object, "id"));
    const auto text = strings.find(ReadLenientInteger(Get(object, "stringId")));
    // An unknown stringId is no error; the description then stays as it was initialised.
    if (text != strings.end())
        mDescription = text->second;

    const juce::var& displayCCs = Get(object, "displayCCs");
    if (displayCCs.getDynamicObject() != nullptr)
        CSingleton<CLog>::GetInstance()->LogError("description", "Test parser: displayCCs should be an array");
    else
        for (int i = 0; i < ArraySize(displayCCs); ++i)
            mDisplayCCs.push_back(ReadLenientInteger(ElementAt(displayCCs, i)));

    ReadCommands(object, "preCommands", mPreCommands, colours, "test", mId);

    const juce::var& validation = Get(object, "validation");
    const juce::var& type = Get(validation, "type");
    // With any other type, or none, no expectation is read and the test has only its command
    // lists.
    if (IsStrictText(type) && type.toString() == "auto")
    {
        const juce::var& expected = Get(validation, "expectedMsg");
        if (!expected.isArray())
            CSingleton<CLog>::GetInstance()->LogError("description",
                                                      "Test parser: validation expected msg should be an array");
        else
        {
            const juce::var& onlyOne = Get(validation, "expectedMsg_OnlyOne");
            // When the key is absent the member keeps its initial value; otherwise any number
            // above 0 turns it on.
            if (!IsAbsent(onlyOne))
                mExpectedMsgOnlyOne = ReadLenientInteger(onlyOne) > 0;
            for (int i = 0; i < ArraySize(expected); ++i)
                ReadExpectation(ElementAt(expected, i), colours);
        }
    }

    // Read after the expectations, so mPostCommands may already hold the colour commands that Add
    // put there.
    ReadCommands(object, "postCommands", mPostCommands, colours, "test", mId);
}

// Decides how many messages one object gives: one for each element of a controlId array, one for a
// controlId text, one for each element of a zoneIds array, otherwise one. An empty array gives
// none. `working` lives across the elements, so what one element sets stays for the next unless it
// is overwritten.
void Test::ReadExpectation(const juce::var& expectation, const TestColourTable& colours)
{
    using namespace json;

    Working working;
    const juce::var& zoneIds = Get(expectation, "zoneIds");
    // A zoneIds that is no plain integer gives -1, no zone; an array is taken apart further down.
    const std::int32_t zone = ReadStrictInteger(zoneIds).value_or(-1);
    const juce::var& controlId = Get(expectation, "controlId");

    if (controlId.isArray())
    {
        for (int j = 0; j < ArraySize(controlId); ++j)
        {
            // The index pairs controlId[j] with midiIds[j]. With a single midiId instead of an
            // array, every control gets that same id.
            ReadIds(expectation, j, working);
            Add(expectation, ReadText(ElementAt(controlId, j)), zone, working, colours);
        }
    }
    else if (IsStrictText(controlId))
    {
        // Index -1 tells ReadIds that there is no array to pair with, so a midiIds array is then
        // an error.
        ReadIds(expectation, -1, working);
        Add(expectation, controlId.toString(), zone, working, colours);
    }
    else if (zoneIds.isArray())
    {
        for (int j = 0; j < ArraySize(zoneIds); ++j)
        {
            ReadIds(expectation, j, working);
            Add(expectation, kNoControlId, ReadLenientInteger(ElementAt(zoneIds, j)), working, colours);
        }
    }
    else
    {
        ReadIds(expectation, -1, working);
        Add(expectation, kNoControlId, zone, working, colours);
    }
}

// Fills `working` for one message. Fields the object does not give are left alone: with midiIds
// [[5, 100], 6] and no "value", the second message has id 6 and still the value 100.
void Test::ReadIds(const juce::var& expectation, int index, Working& working) const
{
    using namespace json;

    const juce::var& midiIds = Get(expectation, "midiIds");
    if (midiIds.isArray())
    {
        if (index == -1)
            NRV_THROW_FROM_TEST("Unsupported case : midiIds enabled only with controlId/zoneId as array on test " +
                                std::to_string(mId));
        // Only a midiIds array that is too short is refused; elements beyond the last control or
        // zone are never looked at.
        if (index >= ArraySize(midiIds))
            NRV_THROW_FROM_TEST("Unsupported case : attributes midiIds size smaller on test " + std::to_string(mId));
        const juce::var element = ElementAt(midiIds, index);
        if (element.isArray())
        {
            if (ArraySize(element) != 2)
                NRV_THROW_FROM_TEST(
                    "Unsupported case : attributes midiIds array should have be [midiId, Value] on test " +
                    std::to_string(mId));
            ReadIntegerOrHex(ElementAt(element, 0), working.midiId);
            ReadIntegerOrHex(ElementAt(element, 1), working.value);
        }
        else
            ReadIntegerOrHex(element, working.midiId);
    }
    else
        ReadIntegerOrHex(Get(expectation, "midiId"), working.midiId);

    // Read after midiIds, so a "value" given here replaces the one from a [midiId, value] pair.
    const juce::var& value = Get(expectation, "value");
    if (value.isArray())
    {
        if (ArraySize(value) != 2)
            NRV_THROW_FROM_TEST(std::string("Value Array should be [Min, Max]"));
        // [10, 20] gives value 10 and maxValue 20. A single value leaves maxValue alone, and
        // unlike these two elements it may be hexadecimal text: "7F" is 127.
        working.value = ReadLenientInteger(ElementAt(value, 0));
        working.maxValue = ReadLenientInteger(ElementAt(value, 1));
    }
    else
        ReadIntegerOrHex(value, working.value);
}

// Adds one expected message, and colours in one of two ways: for a control they become commands
// before and after the test, for a plain MIDI message they are stored in the message itself.
void Test::Add(const juce::var& expectation, const juce::String& controlId, std::int32_t zone, const Working& working,
               const TestColourTable& colours)
{
    using namespace json;

    const std::optional<std::int32_t> preColour = ReadStrictInteger(Get(expectation, "preColor"));
    const std::optional<std::int32_t> postColour = ReadStrictInteger(Get(expectation, "postColor"));

    if (controlId != kNoControlId)
    {
        mExpectedMsgs.emplace_back(TestControl(controlId, working.midiId, kNoColor, working.value, working.maxValue));
        // Both colours are needed here; one alone adds no command. The plain MIDI branch below
        // takes each by itself, with kNoColor for the missing one.
        if (preColour && postColour)
        {
            mPreCommands.emplace_back(
                TestControl(controlId, working.midiId, LookUpTestColour(colours, *preColour), -1, -1));
            mPostCommands.emplace_back(
                TestControl(controlId, working.midiId, LookUpTestColour(colours, *postColour), -1, -1));
        }
        // Throwing after the lists were extended does no harm to a caller: the constructor fails
        // as a whole and its members are destroyed.
        if (Get(expectation, "zoneIds").isArray())
            NRV_THROW_FROM_TEST("Unsupported case : cannot have multiple zoneids with controldId on test  " +
                                std::to_string(mId));
    }
    else
    {
        mExpectedMsgs.emplace_back(TestMidi(-1, working.midiId, working.value, working.maxValue, zone,
                                            preColour ? LookUpTestColour(colours, *preColour) : kNoColor,
                                            postColour ? LookUpTestColour(colours, *postColour) : kNoColor));
    }

    const std::optional<std::int32_t> zonePreColour = ReadStrictInteger(Get(expectation, "zonePreColor"));
    const std::optional<std::int32_t> zonePostColour = ReadStrictInteger(Get(expectation, "zonePostColor"));
    // Zone colours come in addition to either branch, and need both colours and a zone. For a
    // zoneIds array this runs once for each zone, with that zone's number.
    if (zonePreColour && zonePostColour && zone != -1)
    {
        mPreCommands.emplace_back(TestZone(zone, LookUpTestColour(colours, *zonePreColour)));
        mPostCommands.emplace_back(TestZone(zone, LookUpTestColour(colours, *zonePostColour)));
    }
}

// Tests keep the order of testIds, and an id listed twice gives its test twice. An unknown id is
// logged and skipped, so the suite may end up with fewer tests than ids.
TestSuite::TestSuite(const juce::var& object, const TestTable& tests, const TestColourTable& colours)
{
    using namespace json;

    mId = ReadLenientInteger(Get(object, "id"));
    mName = ReadText(Get(object, "name"));

    const juce::var& testIds = Get(object, "testIds");
    if (testIds.isArray())
    {
        for (int i = 0; i < ArraySize(testIds); ++i)
        {
            const std::int32_t testId = ReadLenientInteger(ElementAt(testIds, i));
            const auto found = tests.find(testId);
            if (found != tests.end())
                mTests.push_back(found->second);
            else
                CSingleton<CLog>::GetInstance()->LogError("description", "Test parser: unknown test id ", testId,
                                                          " in test suite ", mId);
        }
    }
    else if (!IsAbsent(testIds))
        CSingleton<CLog>::GetInstance()->LogError("description", "Test parser: testIds should be an array");

    ReadCommands(object, "preCommands", mPreCommands, colours, "test suite", mId);
    ReadCommands(object, "postCommands", mPostCommands, colours, "test suite", mId);
}
} // namespace nrv
