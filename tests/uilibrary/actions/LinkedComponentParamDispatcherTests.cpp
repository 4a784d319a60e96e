/*
 * Checks that moving a master parameter carries the parameters linked to it along, by the same
 * distance or to the same value. The action built from markup either writes the results to the
 * registry or announces them through a signal. The fixture loads the parameters, builds the action
 * and drives it through its registered slots: status calls choose the master and the followers,
 * and master calls then report a move. A move counts only for the parameter that is the master at
 * that moment, so the order of these calls decides each result.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/LinkedComponentParamDispatcher.h"

#include <boost/any.hpp>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::LinkedComponentParamDispatcher;
namespace ui = Velmora::JuceVelmoraLib::DeclarativeUI;

// Osc1 to Osc3 are 10 to 12 at 0.50, 0.20 and 0.90; Osc4 does not exist.
const char* const kLinkedParameters = R"(
    <param name="Osc1" paramid="10" defaultvalnorm="0.5"/>
    <param name="Osc2" paramid="11" defaultvalnorm="0.2"/>
    <param name="Osc3" paramid="12" defaultvalnorm="0.9"/>)";

// What "lcpd_updateparam" announces.
struct UpdateRecorder : ui::Slots
{
    UpdateRecorder()
    {
        RegisterSlot<int, float>(
            "Record", 3,
            ui::SlotFunction<int, float>([this](int id, float value) { updates.emplace_back(id, value); }));
    }
    std::vector<std::pair<int, float>> updates;
};

class LinkedDispatcherTest : public ActionTest
{
protected:
    void SetUp() override
    {
        // Parameters are loaded before a build because the action has turned its prefixed names
        // into ids by the time the build returns.
        ActionTest::SetUp();
        LoadParameters(kLinkedParameters);
    }

    LinkedComponentParamDispatcher* BuildLinked(const std::string& attributes)
    {
        if (!Build("", "<linkedcompparamdispatcher title=\"L\" param_prefix=\"Osc\" " + attributes + "/>"))
            return nullptr;
        return FindAction<LinkedComponentParamDispatcher>("L");
    }

    // Calls a slot of the action by its registered name, as a connected signal would.
    template <typename... Args> void CallSlot(const std::string& name, Args... values)
    {
        // The cast needs the exact signature the slot was registered with, otherwise
        // boost::any_cast throws; this is why the callers spell out the template arguments. A
        // failed lookup returns from this helper only, and the test goes on.
        ui::SignalSlotEntry entry;
        ASSERT_TRUE(FindAction<LinkedComponentParamDispatcher>("L")->GetSlot(name, entry));
        boost::any_cast<ui::SlotFunction<Args...>>(entry.value)(values...);
    }
    // Position counts from zero within the family, so 1 is Osc2 with id 11. The tests use status 3
    // to make a member the master, 1 to link it and 0 to unlink it.
    void Status(int position, int status)
    {
        CallSlot<int, int>("LinkedComponentParamDispatcherStatus", position, status);
    }
    void Master(int id, float value) { CallSlot<int, float>("lcpdParamChanged", id, value); }

    static float Value(int id) { return Registry().GetDescriptor(id).mValue; }
    // Osc2 and Osc3 linked, Osc1 the master.
    void LinkTwoAndThreeToOne()
    {
        Status(1, 1);
        Status(2, 1);
        Status(0, 3);
    }
};

TEST_F(LinkedDispatcherTest, TheFamilyIsThePrefixWithOneToN)
{
    LinkedComponentParamDispatcher* linked = BuildLinked("params_count=\"4\"");
    ASSERT_NE(linked, nullptr);
    std::vector<int> ids;
    for (const auto& entry : linked->GetParameterControllerList())
        ids.push_back(entry.mParameterId);
    EXPECT_EQ(ids, (std::vector<int>{10, 11, 12, -1})) << "an unknown name keeps its place as -1";
    EXPECT_FALSE(linked->IsUpdateBySignal());
    EXPECT_FALSE(linked->IsAbsoluteLink());

    // Neither the member that names no parameter nor a position outside the family does anything.
    Status(3, 3);
    Status(3, 1);
    EXPECT_EQ(log.Count("Cannot find index"), 0);
    Status(4, 3);
    Status(-1, 1);
    EXPECT_EQ(log.Count("Cannot find index 4 on the parameter controller list (size:4)"), 1);
    EXPECT_EQ(log.Count("Cannot find index -1 on the parameter controller list (size:4)"), 1);
    EXPECT_EQ(linked->GetMasterParamId(), -1);
    EXPECT_TRUE(linked->GetLinkedParamIds().empty());
    // With no master set GetMasterParamId is also -1, so comparing ids alone would take this call
    // for a move of the master.
    Master(-1, 0.3f);
    EXPECT_FLOAT_EQ(Value(10), 0.5f);
}

TEST_F(LinkedDispatcherTest, RelativeLinkKeepsTheDistanceUntilTheEnds)
{
    ASSERT_NE(BuildLinked("params_count=\"3\""), nullptr);
    LinkTwoAndThreeToOne();
    // The master moved from 0.5 to 0.6, so Osc2 goes from 0.2 to 0.3 and Osc3 from 0.9 to 1.0. As
    // the registry still holds 0.5 for the master, the next move cannot be measured from there:
    // 0.3 plus 0.4 minus 0.5 would give 0.2, not the expected 0.1.
    Master(10, 0.6f);
    EXPECT_NEAR(Value(11), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(Value(12), 1.0f);
    EXPECT_FLOAT_EQ(Value(10), 0.5f) << "the master is not written";
    Master(10, 0.4f);
    EXPECT_NEAR(Value(11), 0.1f, 1e-6f);
    EXPECT_NEAR(Value(12), 0.8f, 1e-6f);
}

TEST_F(LinkedDispatcherTest, AbsoluteLinkSetsTheMastersValue)
{
    LinkedComponentParamDispatcher* linked = BuildLinked("params_count=\"3\" absolute_link=\"1\"");
    ASSERT_NE(linked, nullptr);
    LinkTwoAndThreeToOne();
    EXPECT_EQ(linked->GetMasterParamId(), 10);
    EXPECT_EQ(linked->GetLinkedParamIds(), (std::set<int>{11, 12}));
    Master(10, 0.6f);
    EXPECT_FLOAT_EQ(Value(11), 0.6f);
    EXPECT_FLOAT_EQ(Value(12), 0.6f);
}

TEST_F(LinkedDispatcherTest, OnlyTheMastersMovesCountAndANewMasterStartsFromItsValue)
{
    LinkedComponentParamDispatcher* linked = BuildLinked("params_count=\"3\"");
    ASSERT_NE(linked, nullptr);
    Status(2, 1);
    Master(10, 0.9f);
    EXPECT_FLOAT_EQ(Value(12), 0.9f) << "no master yet";

    Status(0, 3);
    Status(1, 2);
    Master(11, 0.7f);
    EXPECT_FLOAT_EQ(Value(12), 0.9f) << "not the master";

    // Osc2 (0.20) becomes the master: its first move shifts Osc3 by exactly that move.
    Status(1, 3);
    Master(10, 0.1f);
    EXPECT_FLOAT_EQ(Value(12), 0.9f) << "the old master no longer counts";
    // The move is measured from the registry's 0.2, not from the 0.7 reported while Osc2 was not
    // the master: 0.9 + (0.15 - 0.2) gives 0.85, where a start of 0.7 would give 0.35.
    Master(11, 0.15f);
    EXPECT_NEAR(Value(12), 0.85f, 1e-6f);

    // Making a linked member the master unlinks it; unlinking stops a follower.
    Status(2, 3);
    EXPECT_TRUE(linked->GetLinkedParamIds().empty());
    Status(1, 1);
    Status(1, 0);
    Master(12, 0.5f);
    EXPECT_FLOAT_EQ(Value(11), 0.2f);
}

TEST_F(LinkedDispatcherTest, SignalModeAnnouncesChangedValuesInIdOrderWithoutWriting)
{
    LinkedComponentParamDispatcher* linked = BuildLinked("params_count=\"3\" update-mode=\"signal\"");
    ASSERT_NE(linked, nullptr);
    UpdateRecorder recorder;
    // The connector is a temporary; the connection it makes stays in force after it is gone, as
    // the later announcements show.
    ASSERT_TRUE(ui::SignalConnector(linked, &recorder).Connect("lcpd_updateparam", "Record"));
    // Linked in reverse order; announced by ascending id.
    Status(2, 1);
    Status(1, 1);
    Status(0, 3);
    Master(10, 0.6f);
    ASSERT_EQ(recorder.updates.size(), 2u);
    EXPECT_EQ(recorder.updates[0].first, 11);
    EXPECT_NEAR(recorder.updates[0].second, 0.3f, 1e-6f);
    EXPECT_EQ(recorder.updates[1].first, 12);
    EXPECT_FLOAT_EQ(recorder.updates[1].second, 1.0f);
    EXPECT_FLOAT_EQ(Value(11), 0.2f);
    EXPECT_FLOAT_EQ(Value(12), 0.9f);

    // Osc3 already at the clamped target is not announced again.
    Registry().SetValue(12, 1.0f, false);
    recorder.updates.clear();
    Master(10, 0.7f);
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].first, 11);
}

TEST_F(LinkedDispatcherTest, ModeAndLinkAttributesReadExactly)
{
    struct Case
    {
        std::string attributes;
        bool bySignal;
        bool absolute;
    };
    // Only the exact lower-case text turns on signal mode. The link attribute is read as a leading
    // number that must equal 1, so "01" and " +1x" count, while "true" and "2" do not.
    const std::vector<Case> cases = {
        {R"(update-mode="Signal")", false, false}, {R"(update-mode="signal")", true, false},
        {R"(absolute_link="true")", false, false}, {R"(absolute_link="01")", false, true},
        {R"(absolute_link=" +1x")", false, true},  {R"(absolute_link="2")", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // Google Test has already run SetUp before the body and runs TearDown after it, so both
        // must bear being called twice in a row.
        SetUp();
        LinkedComponentParamDispatcher* linked = BuildLinked("params_count=\"3\" " + c.attributes);
        ASSERT_NE(linked, nullptr);
        EXPECT_EQ(linked->IsUpdateBySignal(), c.bySignal);
        EXPECT_EQ(linked->IsAbsoluteLink(), c.absolute);
        TearDown();
    }
}

TEST_F(LinkedDispatcherTest, RefusedElementsEndTheBuildWithTheirText)
{
    struct Case
    {
        std::string element;
        std::string message;
    };
    // A count that is not a number ends like a count of zero. The two missing attributes have
    // messages of their own, and param_prefix is the one reported when both are absent.
    const std::vector<Case> cases = {
        {R"(<linkedcompparamdispatcher title="L"/>)",
         "[LINKED COMPONENT PARAM DISPATCHER] Missing attribute param_prefix"},
        {R"(<linkedcompparamdispatcher title="L" param_prefix="Osc"/>)",
         "[LINKED COMPONENT PARAM DISPATCHER] Missing attribute params_count"},
        {R"(<linkedcompparamdispatcher title="L" param_prefix="Osc" params_count="0"/>)",
         "Init failed, no param id defined for component"},
        {R"(<linkedcompparamdispatcher title="L" param_prefix="Osc" params_count="three"/>)",
         "Init failed, no param id defined for component"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        ExpectBuildError(Build("", c.element), c.message);
        EXPECT_EQ(builder->FindListener("L"), nullptr);
        TearDown();
    }
}
} // namespace
} // namespace nrv::test
