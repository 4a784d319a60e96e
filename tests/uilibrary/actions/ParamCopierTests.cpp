/*
 * Checks an action that copies blocks of parameters to a clipboard of its own and pastes them into
 * a chosen place. The selectors decide which blocks a copy takes, one selector per block; the
 * destination's item decides where a paste begins, item 1 meaning block 0 and item 0 no block. The
 * fixture builds the copier, connects a witness to its signals and to the block parameters, and
 * calls the Copy and Paste slots by name. A paste writes what the last copy stored, so selectors
 * have to be set before the copy and the destination before the paste.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/ParamCopier.h"

#include <boost/any.hpp>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::ParamCopier;
namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;

// Selectors 100 and 101; blocks of four from 200 (reset value 0.1); the destination 300 with the
// items none, first, second and third.
const char* const kCopierParameters = R"(
    <param name="Sel0" paramid="100"/>
    <param name="Sel1" paramid="101"/>
    <param name="Blk" from_paramid="200" nb_paramid="8" resetvalnorm="0.1"/>
    <param name="Dest" paramid="300" defaultvalnorm="0"><item from="0" to="3" text="D"/></param>)";

// The same layout with data blocks.
const char* const kCopierDataParameters = R"(
    <param name="Sel0" paramid="100"/>
    <param name="Sel1" paramid="101"/>
    <param name="Blk" from_paramid="200" nb_paramid="8" datasize="2"/>
    <param name="Dest" paramid="300" defaultvalnorm="0"><item from="0" to="3" text="D"/></param>)";

std::string Copier(const std::string& attributes, const std::vector<int>& ids = {100, 101, 200, 203, 300})
{
    std::string element = "<param_copier title=\"C\" " + attributes + ">";
    for (const int id : ids)
        element += "<multiple_params param=\"" + std::to_string(id) + "\"/>";
    return element + "</param_copier>";
}

// Notes the pasted parameters' notifications and the copier's signals in one sequence.
struct Witness : ui::Slots, Velmora::JuceVelmoraLib::IParameterListener
{
    Witness()
    {
        // The number passed is the index of the block being copied, sent once for each parameter;
        // "Pasted" gets the index of the block written, once per block.
        RegisterSlot<int>("Copied", 1,
                          ui::SlotFunction<int>([](int i) { Calls().push_back("copied " + std::to_string(i)); }));
        RegisterSlot<int>("Pasted", 1,
                          ui::SlotFunction<int>([](int b) { Calls().push_back("pasted " + std::to_string(b)); }));
    }
    void OnParameterChanged(int id) override { Calls().push_back("set " + std::to_string(id)); }
    std::string GetValueText(int) override { return std::string(); }
};

class ParamCopierTest : public ActionTest
{
protected:
    void SetUp() override
    {
        ActionTest::SetUp();
        LoadParameters(kCopierParameters);
    }

    ParamCopier* BuildCopier(const std::string& attributes)
    {
        if (!Build("", Copier(attributes)))
            return nullptr;
        ParamCopier* copier = FindAction<ParamCopier>("C");
        if (copier != nullptr)
        {
            ui::SignalConnector(copier, &witness).Connect("CopySignal", "Copied");
            ui::SignalConnector(copier, &witness).Connect("PasteSignal", "Pasted");
        }
        // Only the block parameters are watched, so changes to the selectors and the destination
        // add nothing to the sequence.
        for (int id = 200; id < 208; ++id)
            Registry().AddListener(id, &witness);
        return copier;
    }

    void Call(const std::string& slot)
    {
        ui::SignalSlotEntry entry;
        ASSERT_TRUE(FindAction<ParamCopier>("C")->GetSlot(slot, entry));
        // Cleared right before the call, so the sequence holds just what this one slot caused and
        // not the SetValue calls that prepared it.
        Calls().clear();
        boost::any_cast<ui::SlotFunction<>>(entry.value)();
    }

    // Block b's values set to b + 0.1, b + 0.2, ... (as tenths).
    static void FillBlocks()
    {
        // The values run on across both blocks: 200 gets 0.1, 203 gets 0.4, 204 gets 0.5 and 207
        // gets 0.8, so each value tells which parameter it came from.
        for (int id = 200; id < 208; ++id)
            Registry().SetValue(id, static_cast<float>(id - 199) / 10.0f, false);
    }
    static void SetDestinationItem(int item) { Registry().SetValue(300, static_cast<float>(item) / 4.0f, false); }
    static float Value(int id) { return Registry().GetDescriptor(id).mValue; }
    static std::vector<float> Values(int first, int count)
    {
        std::vector<float> values;
        for (int id = first; id < first + count; ++id)
            values.push_back(Value(id));
        return values;
    }

    Witness witness;
};

TEST_F(ParamCopierTest, OnlyTheFirstAndLastIdsOfBlockZeroAreGiven)
{
    ParamCopier* copier = BuildCopier("selectors_count=\"2\"");
    ASSERT_NE(copier, nullptr);
    EXPECT_EQ(copier->GetSelectorsCount(), 2);
    EXPECT_EQ(copier->GetBlockSize(), 4);
    // Five given ids grow to eleven: two selectors, two blocks of 203 - 200 + 1 = 4 parameters,
    // and the destination. Block 1 is taken to follow block 0 directly, from 204 to 207.
    EXPECT_EQ(copier->GetParamIds(), (std::vector<int>{100, 101, 200, 201, 202, 203, 204, 205, 206, 207, 300}));
    EXPECT_EQ(copier->GetParameterControllerList().size(), 11u);
}

TEST_F(ParamCopierTest, SelectedBlocksAreCopiedAndPastedFromTheDestinationsBlock)
{
    ASSERT_NE(BuildCopier("selectors_count=\"2\""), nullptr);
    FillBlocks();
    // 0.99 is not enough to select block 0; a selector counts at exactly 1.0. So only block 1 with
    // 0.5 to 0.8 is copied, and it lands in block 0, as pasting starts at the destination and not
    // at the block of origin.
    Registry().SetValue(100, 0.99f, false);
    Registry().SetValue(101, 1.0f, false);
    Call("Copy");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"copied 1", "copied 1", "copied 1", "copied 1"}));
    EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), 4);

    SetDestinationItem(1);
    Call("Paste");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"set 200", "set 201", "set 202", "set 203", "pasted 0"}));
    EXPECT_EQ(Values(200, 4), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));

    // Both selected: block 0 first. From item 1 both blocks are written; from item 2 the first
    // copied block lands in block 1 and there is no block 2.
    FillBlocks();
    // Selector 101 is still at 1.0 from above, so this selects both blocks.
    Registry().SetValue(100, 1.0f, false);
    Call("Copy");
    EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), 8);
    // One value in each block is changed first, so the comparison can pass only if the paste wrote
    // both.
    Registry().SetValue(200, 0.0f, false);
    Registry().SetValue(204, 0.0f, false);
    Call("Paste");
    EXPECT_EQ(Values(200, 8), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(Calls().back(), "pasted 1");
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "pasted 0"), 1);

    Registry().SetValue(204, 0.0f, false);
    SetDestinationItem(2);
    Call("Paste");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"set 204", "set 205", "set 206", "set 207", "pasted 1"}));
    EXPECT_EQ(Values(204, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    // The clipboard stays: a second paste writes the same values.
    Registry().SetValue(204, 0.0f, false);
    Call("Paste");
    EXPECT_FLOAT_EQ(Value(204), 0.1f);
}

TEST_F(ParamCopierTest, NothingIsPastedWithoutACopyOrADestinationBlock)
{
    ASSERT_NE(BuildCopier("selectors_count=\"2\""), nullptr);
    FillBlocks();
    SetDestinationItem(1);
    Call("Paste");
    EXPECT_TRUE(Calls().empty()) << "before any copy";

    // No selector at exactly 1.0 empties the clipboard.
    Registry().SetValue(100, 1.0f, false);
    Call("Copy");
    Registry().SetValue(100, 0.0f, false);
    Call("Copy");
    EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), 0);
    Call("Paste");
    EXPECT_TRUE(Calls().empty());

    Registry().SetValue(101, 1.0f, false);
    Call("Copy");
    SetDestinationItem(0);
    log.Clear();
    Call("Paste");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count("[Param Copier] : no destination block for item 0"), 1);
    EXPECT_EQ(Values(200, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(ParamCopierTest, ResetCopiesTakeTheResetValues)
{
    ASSERT_NE(BuildCopier("selectors_count=\"2\" reset=\"1\""), nullptr);
    FillBlocks();
    Registry().SetValue(100, 1.0f, false);
    // The clipboard gets the reset value 0.1 four times instead of 0.1 to 0.4. Copying does not
    // touch the source, which is why block 0 keeps its values.
    Call("Copy");
    SetDestinationItem(2);
    Call("Paste");
    EXPECT_EQ(Values(204, 4), (std::vector<float>{0.1f, 0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(Values(200, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(ParamCopierTest, IsDataIsTrueOnlyForOne)
{
    struct Case
    {
        std::string text;
        // A copy of block 0 gives four values when is_data is off and none when it is on, so this
        // count shows how the text was read. A leading space does not matter, but the number has
        // to be 1.
        int copiedOfValues;
    };
    // A copier of data stops at the first value parameter.
    const std::vector<Case> cases = {{"yes", 4}, {"true", 4}, {"2", 4}, {"0", 4}, {"1", 0}, {" 1", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        SetUp();
        ASSERT_NE(BuildCopier("selectors_count=\"2\" is_data=\"" + c.text + "\""), nullptr);
        Registry().SetValue(100, 1.0f, false);
        Call("Copy");
        EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), c.copiedOfValues);
        TearDown();
    }
}

TEST_F(ParamCopierTest, DataBlocksUpToTheLimitAreCopied)
{
    // SetUp loaded the value layout, so the data layout has to be loaded over the same ids before
    // the build.
    LoadParameters(kCopierDataParameters);
    ASSERT_NE(BuildCopier("selectors_count=\"2\" is_data=\"1\""), nullptr);
    const std::string big(1024, 'x');
    Registry().SetData(200, big, false);
    Registry().SetData(201, "ab", false);
    Registry().SetData(202, "", false);
    Registry().SetData(203, "cd", false);
    Registry().SetValue(100, 1.0f, false);
    Call("Copy");
    EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), 4);
    SetDestinationItem(2);
    Call("Paste");
    const auto data = [](int id)
    {
        const auto descriptor = Registry().GetDescriptor(id);
        const auto* bytes = reinterpret_cast<const char*>(descriptor.GetData());
        // A null pointer reads as an empty string, so the check of 206 holds whether or not an
        // empty block has a buffer.
        return bytes != nullptr ? std::string(bytes, descriptor.GetDataSize()) : std::string();
    };
    EXPECT_EQ(data(204), big);
    EXPECT_EQ(data(205), "ab");
    EXPECT_EQ(data(206), "");
    EXPECT_EQ(data(207), "cd");

    // 1025 bytes stop the copy there; what came before stays.
    Registry().SetData(201, std::string(1025, 'y'), false);
    log.Clear();
    Call("Copy");
    // Id 200 went in before 201 was refused, and 202 and 203 are not tried; hence a count of one
    // and one signal for block 0. A paste works in whole blocks of four, so this single entry
    // writes nothing.
    EXPECT_EQ(FindAction<ParamCopier>("C")->GetCopiedCount(), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"copied 0"}));
    EXPECT_EQ(log.Count("[Param Copier] : param data is bigger than max allowed : 1025"), 1);
    Call("Paste");
    EXPECT_TRUE(Calls().empty()) << "less than one whole block";
}

TEST_F(ParamCopierTest, ACopySignalLeadingBackToCopyIsIgnored)
{
    ParamCopier* copier = BuildCopier("selectors_count=\"2\"");
    ASSERT_NE(copier, nullptr);
    struct Again : ui::Slots
    {
        explicit Again(ParamCopier* copier)
        {
            RegisterSlot<int>("Again", 1, ui::SlotFunction<int>([copier](int) { copier->Copy(); }));
        }
    } again(copier);
    // The new slot runs beside the witness. Without a guard in Copy each signal would start
    // another copy that signals again, with no end, because the selector stays at 1.0.
    ASSERT_TRUE(ui::SignalConnector(copier, &again).Connect("CopySignal", "Again"));
    Registry().SetValue(100, 1.0f, false);
    Call("Copy");
    EXPECT_EQ(copier->GetCopiedCount(), 4);
    EXPECT_EQ(Calls().size(), 4u);
}

TEST_F(ParamCopierTest, RefusedLayoutsEndTheBuildWithTheirText)
{
    struct Case
    {
        std::string element;
        std::string message;
    };
    // The number of ids must be the selectors plus three. That is why -1 with two ids passes the
    // first check and is refused by the second as a layout. For reversed ids the second figure in
    // that message is the block size, last minus first plus one: 200 - 203 + 1 = -2 and 199 - 200
    // + 1 = 0. A single param attribute counts as no ids.
    const std::vector<Case> cases = {
        {Copier("selectors_count=\"2\"", {100, 101, 200, 203}), "[ParamCopier] invalid number of parameters :4"},
        {"<param_copier title=\"C\" param=\"200\" selectors_count=\"2\"/>",
         "[ParamCopier] invalid number of parameters :0"},
        {"<param_copier title=\"C\"/>", "No parameter passed to component: C"},
        {Copier("", {100, 101, 200, 203, 300}), "[ParamCopier] invalid number of parameters :5"},
        {Copier("selectors_count=\"-1\"", {200, 300}), "[ParamCopier] invalid layout :-1 0"},
        {Copier("selectors_count=\"2\"", {100, 101, 203, 200, 300}), "[ParamCopier] invalid layout :2 -2"},
        {Copier("selectors_count=\"2\"", {100, 101, 200, 199, 300}), "[ParamCopier] invalid layout :2 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        ExpectBuildError(Build("", c.element), c.message);
        EXPECT_EQ(builder->FindListener("C"), nullptr);
        TearDown();
    }
}
} // namespace
} // namespace nrv::test
