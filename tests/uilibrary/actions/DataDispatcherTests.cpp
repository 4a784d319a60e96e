/*
 * Checks how DataDispatcher shares out the data block of a source parameter among target
 * parameters, and how, given no blocks, it moves a target with items to the source's index plus an
 * offset. A test builds a small XML description, writes to the registry with notification on, then
 * reads back the stored values, the call list and the captured log. The fixture loads the
 * parameters and listens to the targets before the build, so the call list gives the order in
 * which targets were written. Tests that loop over cases run SetUp and TearDown themselves, to
 * give each case a fresh view.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/DataDispatcher.h"

#include <cstring>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::DataDispatcher;

// Tests count this text in the log. It must agree with what the dispatcher writes, or the checks
// for zero would pass without proving anything.
const char* const kShortData = "Data Dispatcher : there is more target blocks than available data !";

// Writes down every notification of the parameters it is added to, with the value then stored.
struct NotificationLog : Velmora::JuceVelmoraLib::IParameterListener
{
    // Only the id goes into the shared call list; tests read the value from the registry
    // afterwards.
    void OnParameterChanged(int id) override { Calls().push_back("notified " + std::to_string(id)); }
    std::string GetValueText(int) override { return std::string(); }
};

// "Src" (1) carries data; "A" (2) and "C" (4) are plain; "B" (3) has an 8-byte block of zeros.
// For index mode: "Idx" (5) and "Five" (6) have five items, "Cont" (7) none.
const char* const kDataParameters = R"(
    <param name="Src" paramid="1" datasize="16"/>
    <param name="A" paramid="2"/>
    <param name="B" paramid="3" datasize="8"/>
    <param name="C" paramid="4"/>
    <param name="Idx" paramid="5"><item from="0" to="4" text="I"/></param>
    <param name="Five" paramid="6" defaultvalnorm="0"><item from="0" to="4" text="F"/></param>
    <param name="Cont" paramid="7" defaultvalnorm="0.1"/>)";

// With no blocks the element closes itself and has no child nodes, which is the form the index
// mode cases need. The default attributes make "Src" the source.
std::string DataDispatcherXml(const std::string& blocks, const std::string& attributes = "param=\"Src\"")
{
    if (blocks.empty())
        return "<data_dispatcher title=\"D\" " + attributes + "/>";
    return "<data_dispatcher title=\"D\" " + attributes + ">" + blocks + "</data_dispatcher>";
}

// The float's own bytes come first, in the machine's byte order, followed by the characters of
// `rest` without a terminator. Bytes(0.625f, "skipABCDEFGH") is 4 + 12 = 16 bytes, the datasize of
// "Src".
std::vector<unsigned char> Bytes(float first, const std::string& rest)
{
    std::vector<unsigned char> bytes(sizeof first);
    std::memcpy(bytes.data(), &first, sizeof first);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// Built from iterators, not from a C string, so the zero bytes inside a float do not cut the text
// short.
std::string AsText(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class DataDispatcherTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(kDataParameters);
        // The sources 1 and 5 are left out on purpose: writing them adds no line of its own, so
        // the list holds target writes alone.
        for (const int id : {2, 3, 4, 6})
            Registry().AddListener(id, &notifications);
    }

    // The first argument takes the view's components, of which these tests need none.
    bool BuildDispatcher(const std::string& dispatcher) { return Build("", dispatcher); }

    // Empties the calls and the log first, so the checks that follow see only what this one write
    // caused.
    void SendSource(const std::vector<unsigned char>& bytes)
    {
        Calls().clear();
        log.Clear();
        Registry().SetData(1, bytes.data(), bytes.size(), true);
    }
    // Values are normalised: with five items, index i is stored as i / 4, so index 3 reads 0.75.
    static float Value(int id) { return Registry().GetDescriptor(id).mValue; }
    // A parameter without a block gives an empty string, so "no data" can be compared like any
    // other content.
    static std::string Data(int id)
    {
        const auto descriptor = Registry().GetDescriptor(id);
        const auto* bytes = reinterpret_cast<const char*>(descriptor.GetData());
        return bytes != nullptr ? std::string(bytes, descriptor.GetDataSize()) : std::string();
    }

    // Passed to the registry by address, so it has to outlive its registration. One object serves
    // all four ids, and the id in each line tells them apart.
    NotificationLog notifications;
};

// Bytes 0 to 3 go to A, 4 to 7 are passed over and 8 to 15 go to B. The skip block names C as
// well, so a missing "notified 4" shows that skipping writes nothing.
const std::string kThreeBlocks = R"(<data_block forward_to="A"/><data_block skip="4" forward_to="C"/>)"
                                 R"(<data_block forward_to="B" block_size="8"/>)";

TEST_F(DataDispatcherTest, BlocksWriteValuesAndDataInTurnAndShortDataIsLoggedOnce)
{
    ASSERT_TRUE(BuildDispatcher(DataDispatcherXml(kThreeBlocks)));
    ASSERT_NE(FindAction<DataDispatcher>("D"), nullptr);

    SendSource(Bytes(0.625f, "skipABCDEFGH"));
    EXPECT_FLOAT_EQ(Value(2), 0.625f);
    EXPECT_EQ(Data(3), "ABCDEFGH");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 2", "notified 3"}));
    EXPECT_EQ(log.Count(kShortData), 0) << "exactly enough data";

    // Twelve bytes: A is written, B's eight bytes are not all there.
    SendSource(Bytes(0.25f, "skipABCD"));
    EXPECT_FLOAT_EQ(Value(2), 0.25f);
    // The shortage shows up only at B, after A was written. The earlier write stands, and B keeps
    // the data of the first send.
    EXPECT_EQ(Data(3), "ABCDEFGH");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 2"}));
    EXPECT_EQ(log.Count(kShortData), 1);

    // No data: the walk stops at the first block, which needs four bytes.
    SendSource({});
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count(kShortData), 1);

    // A target's own notification is not a change of the source.
    Calls().clear();
    Registry().SetValue(2, 0.75f, true);
    Registry().SetData(3, "12345678", true);
    EXPECT_FLOAT_EQ(Value(2), 0.75f);
    EXPECT_EQ(Data(3), "12345678");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 2", "notified 3"}));
}

TEST_F(DataDispatcherTest, BlockSizeSelectsValueOrDataAndSkipsAreNeitherResolvedNorBound)
{
    struct Case
    {
        std::string block;
        float value;
        std::string data;
    };
    // Without block_size a block takes four bytes, and four bytes are stored as a float value.
    // Eight bytes are stored as data and leave C's value at 0. The last row shows how the size is
    // read: a leading blank, a plus sign and trailing text still give 8.
    const std::vector<Case> cases = {
        {R"(<data_block forward_to="C"/>)", 0.375f, ""},
        {R"(<data_block forward_to="C" block_size="4"/>)", 0.375f, ""},
        {R"(<data_block forward_to="C" block_size="8"/>)", 0.0f, AsText(Bytes(0.375f, "WXYZ"))},
        {R"(<data_block forward_to="C" block_size=" +8 bytes"/>)", 0.0f, AsText(Bytes(0.375f, "WXYZ"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.block);
        // The test framework has already run SetUp once, so the first pass runs it twice in a row;
        // it must bear that.
        SetUp();
        ASSERT_TRUE(BuildDispatcher(DataDispatcherXml(c.block)));
        SendSource(Bytes(0.375f, "WXYZ"));
        EXPECT_FLOAT_EQ(Value(4), c.value);
        EXPECT_EQ(Data(4), c.data);
        TearDown();
    }

    // A skip block's target names no parameter and is not read; a block whose target resolves to
    // -1 passes its bytes over as a skip block does. Neither is bound.
    SetUp();
    ASSERT_TRUE(BuildDispatcher(DataDispatcherXml(R"(<data_block skip="4" forward_to="NoSuchName"/>)"
                                           R"(<data_block forward_to="-1" block_size="4"/>)"
                                           R"(<data_block forward_to="A"/>)")));
    // The source is bound first, then the target that is written. The other two blocks add no
    // entry.
    const auto& bound = FindAction<DataDispatcher>("D")->GetParameterControllerList();
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].mParameterId, 1);
    EXPECT_EQ(bound[1].mParameterId, 2);
    // Twelve bytes: 0.1 falls to the skip block, "skip" to the block with target -1 and 0.875 to
    // A. Had either block not moved the walk on, A would hold something else.
    std::vector<unsigned char> bytes = Bytes(0.1f, "skip");
    const std::vector<unsigned char> third = Bytes(0.875f, "");
    bytes.insert(bytes.end(), third.begin(), third.end());
    SendSource(bytes);
    EXPECT_FLOAT_EQ(Value(2), 0.875f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 2"}));

    // A skip block is no target, even of a source that names no parameter.
    TearDown();
    SetUp();
    // The second block's target equals the source, both -1, and is accepted all the same, whereas
    // a block aimed at a named source is refused.
    EXPECT_TRUE(BuildDispatcher(DataDispatcherXml(R"(<data_block skip="4"/><data_block forward_to="-1"/>)", "param=\"-1\"")));
}

TEST_F(DataDispatcherTest, UnevenBlocksAdvanceByWholeWords)
{
    // A 6-byte block moves the walk on by one word: the next block starts at byte 4.
    ASSERT_TRUE(
        BuildDispatcher(DataDispatcherXml(R"(<data_block forward_to="B" block_size="6"/><data_block forward_to="A"/>)")));
    std::vector<unsigned char> bytes = {'a', 'b', 'c', 'd'};
    const std::vector<unsigned char> value = Bytes(0.5f, "");
    bytes.insert(bytes.end(), value.begin(), value.end());
    SendSource(bytes);
    // B takes bytes 0 to 5 and A reads bytes 4 to 7, so the first two bytes of the float reach
    // both.
    EXPECT_EQ(Data(3), "abcd" + AsText(value).substr(0, 2));
    EXPECT_FLOAT_EQ(Value(2), 0.5f);
    EXPECT_EQ(log.Count(kShortData), 0);
}

TEST_F(DataDispatcherTest, DispatchersFeedingEachOtherStop)
{
    // D writes B from the source; E writes the source from B. Each write notifies the other.
    ASSERT_TRUE(BuildDispatcher(
        DataDispatcherXml(R"(<data_block forward_to="B" block_size="8"/>)") +
        R"(<data_dispatcher title="E" param="B"><data_block forward_to="Src" block_size="8"/></data_dispatcher>)"));
    SendSource(Bytes(0.5f, "tail"));
    EXPECT_EQ(Data(3), AsText(Bytes(0.5f, "tail")));
    // A second "notified 3" would mean that E's write to the source had set D going again.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 3"}));
}

TEST_F(DataDispatcherTest, IndexModeMovesTheTargetToTheSourceIndexPlusTheOffset)
{
    struct Case
    {
        std::string attributes;
        float expected;
    };
    // The source is at index 2 (0.5 of five items); the target starts at index 0.
    const std::vector<Case> cases = {
        {R"(dest_offset="1")", 0.75f},
        {R"(dest_offset="1" if_dest_equals="0")", 0.75f},
        {R"(dest_offset="1" if_dest_equals="1")", 0.0f},
        {R"(dest_offset="1.9")", 0.75f},
        {R"(dest_offset="-1.9")", 0.25f},
        {"", 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        SetUp();
        ASSERT_TRUE(BuildDispatcher(DataDispatcherXml("", "param=\"Idx\" forward_to=\"Five\" " + c.attributes)));
        EXPECT_FALSE(FindAction<DataDispatcher>("D")->IsBlockMode());
        Registry().SetValue(5, 0.5f, true);
        EXPECT_FLOAT_EQ(Value(6), c.expected);
        TearDown();
    }
}

TEST_F(DataDispatcherTest, IndexModeSnapsTheTargetBackUnlessTheConditionHoldsIt)
{
    ASSERT_TRUE(BuildDispatcher(DataDispatcherXml("", R"(param="Idx" forward_to="Five" dest_offset="1")")));
    Registry().SetValue(5, 0.5f, true);
    ASSERT_FLOAT_EQ(Value(6), 0.75f);
    Calls().clear();
    // The target is watched too. Index 1 written from outside is put back to 2 + 1 = 3.
    Registry().SetValue(6, 0.25f, true);
    EXPECT_FLOAT_EQ(Value(6), 0.75f);
    // The outside write and the write back, whose own notification finds the index in place.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"notified 6", "notified 6"}));

    TearDown();
    SetUp();
    ASSERT_TRUE(BuildDispatcher(DataDispatcherXml("", R"(param="Idx" forward_to="Five" dest_offset="1" if_dest_equals="0")")));
    Registry().SetValue(5, 0.5f, true);
    ASSERT_FLOAT_EQ(Value(6), 0.75f);
    // The first source write met the condition and moved the target to index 3. Now the index is
    // no longer 0, so this write is left standing.
    Registry().SetValue(6, 0.25f, true);
    EXPECT_FLOAT_EQ(Value(6), 0.25f) << "moved off index 0, the target no longer follows";
    Registry().SetValue(5, 0.0f, true);
    EXPECT_FLOAT_EQ(Value(6), 0.25f);
}

TEST_F(DataDispatcherTest, IndexModeLeavesContinuousAndOutOfRangeTargetsAlone)
{
    ASSERT_TRUE(BuildDispatcher(DataDispatcherXml("", R"(param="Idx" forward_to="Cont" dest_offset="1")")));
    Calls().clear();
    Registry().SetValue(5, 0.5f, true);
    // "Cont" has no items and so no index to move to; it keeps its default.
    EXPECT_FLOAT_EQ(Value(7), 0.1f);
    EXPECT_TRUE(Calls().empty());

    // With the source at index 2 these offsets ask for 2 + 3 = 5 and 2 - 3 = -1, both outside 0 to
    // 4. The target stays put and the index asked for is logged.
    for (const char* offset : {"3", "-3"})
    {
        SCOPED_TRACE(offset);
        TearDown();
        SetUp();
        ASSERT_TRUE(BuildDispatcher(
            DataDispatcherXml("", std::string(R"(param="Idx" forward_to="Five" dest_offset=")") + offset + "\"")));
        Registry().SetValue(5, 0.5f, true);
        EXPECT_FLOAT_EQ(Value(6), 0.0f);
        EXPECT_TRUE(Calls().empty());
        const std::string index = std::string(offset) == "3" ? "5" : "-1";
        EXPECT_EQ(log.Count("Data Dispatcher : index " + index + " out of the target's range"), 1);
    }
}

TEST_F(DataDispatcherTest, RefusedConfigurationsEndTheBuildWithTheirText)
{
    struct Case
    {
        std::string dispatcher;
        std::string message;
    };
    // Index mode refuses both the source itself and -1 as target. The two stof texts have the
    // wording of the MSVC standard library, and other standard libraries word these errors
    // differently; 1e99 is beyond the range of a float.
    const std::vector<Case> cases = {
        {DataDispatcherXml(R"(<data_block forward_to="A"/><block forward_to="B"/>)"), "[DATA DISPATCHER] Unknown node block"},
        {DataDispatcherXml(R"(<data_block block_size="4"/>)"), "No parameter attribute for node data_block"},
        {DataDispatcherXml(""), "No parameter attribute for node data_dispatcher"},
        {DataDispatcherXml(R"(<data_block skip="-4"/>)"), "[DATA DISPATCHER] Invalid block size -4"},
        {DataDispatcherXml(R"(<data_block forward_to="A" block_size="-8"/>)"), "[DATA DISPATCHER] Invalid block size -8"},
        {DataDispatcherXml(R"(<data_block forward_to="A"/><data_block forward_to="Src" block_size="8"/>)"),
         "[DATA DISPATCHER] Invalid target 1"},
        {DataDispatcherXml("", R"(param="Idx" forward_to="Idx")"), "[DATA DISPATCHER] Invalid target 5"},
        {DataDispatcherXml("", R"(param="Idx" forward_to="-1")"), "[DATA DISPATCHER] Invalid target -1"},
        {DataDispatcherXml("", R"(param="Idx" forward_to="Five" if_dest_equals="one")"), "invalid stof argument"},
        {DataDispatcherXml("", R"(param="Idx" forward_to="Five" dest_offset="1e99")"), "stof argument out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        ExpectBuildError(BuildDispatcher(c.dispatcher), c.message);
        EXPECT_EQ(builder->FindListener("D"), nullptr);
        // Nothing of the refused dispatcher listens any more.
        SendSource(Bytes(0.5f, "12345678"));
        // Src serves the block cases and Idx the index cases, so both are written. SendSource
        // emptied the list before the two writes, and the check below covers both.
        Registry().SetValue(5, 0.5f, true);
        EXPECT_TRUE(Calls().empty());
        TearDown();
    }
}
} // namespace
} // namespace nrv::test
