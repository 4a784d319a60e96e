#pragma once

#include "app/model/TestCommand.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <vector>

namespace nrv
{
// Text id -> text, from the test description's "strings".
using TestStringTable = std::map<std::int32_t, juce::String>;

// One hardware test of a test description: the text shown to the tester, the commands run when
// it starts and ends, and the messages the tester's actions are expected to produce.
class Test
{
public:
    Test() = default;

    // Builds the test from one element of "tests". Logs format problems it survives (category
    // "description") and throws Velmora::CException on a structural error in "validation".
    // A "stringId" or colour id that the tables do not hold gives an empty text or kNoColor.
    Test(const juce::var& object, const TestStringTable& strings, const TestColourTable& colours);

    std::int32_t GetId() const { return mId; }
    const juce::String& GetDescription() const { return mDescription; }
    // "preCommands", then the start colours derived from the expected messages.
    const TestCommandList& GetPreCommands() const { return mPreCommands; }
    // The end colours derived from the expected messages, then "postCommands".
    const TestCommandList& GetPostCommands() const { return mPostCommands; }
    const std::vector<std::int32_t>& GetDisplayCCs() const { return mDisplayCCs; }
    // kControl and kMidi records, in file order.
    const TestCommandList& GetExpectedMsgs() const { return mExpectedMsgs; }
    // One matching control message completes the whole test.
    bool IsExpectedMsgOnlyOne() const { return mExpectedMsgOnlyOne; }

private:
    struct Working;
    void ReadExpectation(const juce::var& expectation, const TestColourTable& colours);
    void ReadIds(const juce::var& expectation, int index, Working& working) const;
    void Add(const juce::var& expectation, const juce::String& controlId, std::int32_t zone, const Working& working,
             const TestColourTable& colours);

    std::int32_t mId = 0;
    juce::String mDescription;
    TestCommandList mPreCommands;
    TestCommandList mPostCommands;
    std::vector<std::int32_t> mDisplayCCs;
    TestCommandList mExpectedMsgs;
    bool mExpectedMsgOnlyOne = false;
};

// Test id -> test, the test description's "tests".
using TestTable = std::map<std::int32_t, Test>;

// A named run of tests with commands before the first and after the last.
class TestSuite
{
public:
    TestSuite() = default;

    // Builds the suite from one element of "testSuites"; the tests named by "testIds" are copied
    // from `tests` in that order. Never throws; an id that `tests` does not hold is logged and
    // skipped.
    TestSuite(const juce::var& object, const TestTable& tests, const TestColourTable& colours);

    std::int32_t GetId() const { return mId; }
    const juce::String& GetName() const { return mName; }
    const std::vector<Test>& GetTests() const { return mTests; }
    const TestCommandList& GetPreCommands() const { return mPreCommands; }
    const TestCommandList& GetPostCommands() const { return mPostCommands; }

private:
    std::int32_t mId = 0;
    juce::String mName;
    std::vector<Test> mTests;
    TestCommandList mPreCommands;
    TestCommandList mPostCommands;
};
} // namespace nrv
