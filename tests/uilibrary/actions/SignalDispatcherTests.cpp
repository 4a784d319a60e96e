/*
 * Builds small XML descriptions that hold probe components, a signal_dispatcher and often a
 * connection, then checks which target slots run and with which arguments. The string helpers
 * compose the action markup, and BuildWith turns it into live objects and empties the call record.
 * From there a call starts at the Src probe, enters the dispatcher through the connected slot and
 * ends in the targets, whose calls are read back through Calls(). Refusals are recognised by their
 * text, so the expected messages have to follow the wording used by the dispatcher and the
 * builder.
 */
#include "tests/uilibrary/actions/ActionTestSupport.h"
#include "uilibrary/actions/SignalDispatcher.h"

#include <functional>

namespace nrv::test
{
namespace
{
using Velmora::JuceVelmoraLib::SignalDispatcher;

// The values go into the markup unescaped, so a title or slot that contains a quotation mark would
// break the XML.
std::string SignalTarget(const std::string& title, const std::string& slot)
{
    return "<target title=\"" + title + "\" slot=\"" + slot + "\"/>";
}

// The title D is fixed because SignalConnect names it as destination and the expected messages
// repeat it. `extra` is pasted as raw attribute text into the opening tag, for example a count of
// generated slots.
std::string SignalDispatcherXml(const std::string& mode, const std::string& targets, const std::string& extra = "")
{
    return "<signal_dispatcher title=\"D\" slot_transfered=\"" + mode + "\" " + extra + ">" + targets +
           "</signal_dispatcher>";
}

// Source and destination are fixed, so a description that uses this needs both a component titled
// Src and a dispatcher titled D.
std::string SignalConnect(const std::string& signal, const std::string& slot)
{
    return "<connect title=\"c\" src=\"Src\" signal=\"" + signal + "\" dest=\"D\" slot=\"" + slot + "\"/>";
}

class SignalDispatcherTest : public ActionTest
{
protected:
    // Builds the probes and `actions`, then forgets the probes' after-load calls.
    bool BuildWith(const std::string& actions, const std::string& components = "")
    {
        // An empty `components` selects the default probes. A test that passes its own set has to
        // include Src itself if it connects or fires that probe.
        const bool built = Build(components.empty() ? Probe("Src") + Probe("A", 50) + Probe("B", 100) +
                                                          Probe("C", 150) + Probe("T", 200)
                                                    : components,
                                 actions);
        Calls().clear();
        return built;
    }
    // Call it only after a successful build that holds a probe titled Src, because the result of
    // the lookup is dereferenced at once.
    SlotProbe& Source() { return *FindProbe("Src"); }
};

TEST_F(SignalDispatcherTest, EachModeCallsItsTargetsInDocumentOrder)
{
    // `signal` and `fire` must belong together: the connection is made to the signal named, and
    // `fire` has to emit that same one or nothing arrives. `slot` equals `mode` except in the
    // _AddIdx modes, where it is the mode followed by an index.
    struct Case
    {
        const char* mode;
        std::string extra;
        std::string targets;
        const char* signal;
        const char* slot;
        std::function<void(SlotProbe&)> fire;
        std::vector<std::string> calls;
    };
    // The SignalAll rows pass the arguments on to each target in document order, so B, listed
    // twice, is called twice, and an empty list is valid. In the Transfert rows the last int picks
    // one target, counted from 0, and is not passed on: fireIntInt(5, 1) with targets A and B
    // gives B.Int(5). In the _AddIdx rows the index in the slot's name is appended as last
    // argument, so Void_AddIdx_2 gives A.Int(2). The count written as " +3" shows that a leading
    // space and a plus sign are accepted.
    const std::vector<Case> cases = {
        {"SignalAllVoid",
         "",
         SignalTarget("B", "Void") + SignalTarget("A", "Void") + SignalTarget("B", "Void"),
         "FireVoid",
         "SignalAllVoid",
         [](SlotProbe& s) { s.fireVoid(); },
         {"B.Void()", "A.Void()", "B.Void()"}},
        {"SignalAllInt",
         "",
         SignalTarget("A", "Int") + SignalTarget("B", "Int") + SignalTarget("C", "Int"),
         "FireInt",
         "SignalAllInt",
         [](SlotProbe& s) { s.fireInt(7); },
         {"A.Int(7)", "B.Int(7)", "C.Int(7)"}},
        {"SignalAllInt", "", "", "FireInt", "SignalAllInt", [](SlotProbe& s) { s.fireInt(7); }, {}},
        {"SignalAllString",
         "",
         SignalTarget("A", "Text") + SignalTarget("B", "Text"),
         "FireText",
         "SignalAllString",
         [](SlotProbe& s) { s.fireText("hi"); },
         {"A.Text(hi)", "B.Text(hi)"}},
        {"TransfertVoidToChildren",
         "",
         SignalTarget("A", "Void") + SignalTarget("B", "Void"),
         "FireInt",
         "TransfertVoidToChildren",
         [](SlotProbe& s) { s.fireInt(1); },
         {"B.Void()"}},
        {"TransfertIntToChildren",
         "",
         SignalTarget("A", "Int") + SignalTarget("B", "Int"),
         "FireIntInt",
         "TransfertIntToChildren",
         [](SlotProbe& s) { s.fireIntInt(5, 1); },
         {"B.Int(5)"}},
        {"TransfertStringToChildren",
         "",
         SignalTarget("A", "Text") + SignalTarget("B", "Text"),
         "FireTextInt",
         "TransfertStringToChildren",
         [](SlotProbe& s) { s.fireTextInt("x", 0); },
         {"A.Text(x)"}},
        {"Void_AddIdx",
         "nb-generated-slots=\"3\"",
         SignalTarget("A", "Int"),
         "FireVoid",
         "Void_AddIdx_2",
         [](SlotProbe& s) { s.fireVoid(); },
         {"A.Int(2)"}},
        {"Void_AddIdx",
         "nb-generated-slots=\" +3\"",
         SignalTarget("A", "Int"),
         "FireVoid",
         "Void_AddIdx_0",
         [](SlotProbe& s) { s.fireVoid(); },
         {"A.Int(0)"}},
        {"String_AddIdx",
         "nb-generated-slots=\"2\"",
         SignalTarget("A", "TextInt"),
         "FireText",
         "String_AddIdx_1",
         [](SlotProbe& s) { s.fireText("s"); },
         {"A.TextInt(s,1)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mode) + " " + c.slot);
        // Calling the fixture's own methods gives each row a fresh state. googletest also runs
        // both around the whole test, so SetUp has to bear a second call without a TearDown
        // between, and TearDown likewise.
        SetUp();
        // A failed build leaves the whole test here, since firing needs a live Src; the rows after
        // it are then not run.
        ASSERT_TRUE(BuildWith(SignalDispatcherXml(c.mode, c.targets, c.extra) + SignalConnect(c.signal, c.slot)));
        c.fire(Source());
        EXPECT_EQ(Calls(), c.calls);
        TearDown();
    }
}

TEST_F(SignalDispatcherTest, PositionsOutsideTheTargetsAreLoggedAndCallNothing)
{
    ASSERT_TRUE(BuildWith(SignalDispatcherXml("TransfertIntToChildren", SignalTarget("A", "Int") + SignalTarget("B", "Int")) +
                          SignalConnect("FireIntInt", "TransfertIntToChildren")));
    // Two targets make 0 and 1 the valid positions, so -1 and 2 are the nearest ones outside on
    // either side. The position is known only when the signal fires, which is why the build above
    // still succeeds.
    Source().fireIntInt(5, -1);
    Source().fireIntInt(5, 2);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count("The SignalDispatcher D doesnt have children index -1"), 1);
    EXPECT_EQ(log.Count("The SignalDispatcher D doesnt have children index 2"), 1);
}

TEST_F(SignalDispatcherTest, GeneratedSlotsFollowTheCount)
{
    ASSERT_TRUE(BuildWith(SignalDispatcherXml("Void_AddIdx", SignalTarget("A", "Int"), "nb-generated-slots=\"3\"")));
    auto* dispatcher = FindAction<SignalDispatcher>("D");
    ASSERT_NE(dispatcher, nullptr);
    // A count of 3 gives the suffixes 0 to 2.
    for (const char* slot : {"Void_AddIdx_0", "Void_AddIdx_1", "Void_AddIdx_2"})
        EXPECT_TRUE(dispatcher->HasSlot(slot)) << slot;
    // These are the index just past the end, the bare mode name and a padded spelling of an
    // existing index. Names are matched as text, so _00 does not stand for _0.
    for (const char* slot : {"Void_AddIdx_3", "Void_AddIdx", "Void_AddIdx_00"})
        EXPECT_FALSE(dispatcher->HasSlot(slot)) << slot;
}

TEST_F(SignalDispatcherTest, TheBuilderRefusesConnectionsTheDispatcherDoesNotOffer)
{
    struct Case
    {
        std::string actions;
        std::string message;
    };
    const std::vector<Case> cases = {
        // Without a count no generated slot exists.
        {SignalDispatcherXml("Void_AddIdx", SignalTarget("A", "Int")) + SignalConnect("FireVoid", "Void_AddIdx_0"),
         "This signal or slot does not exist in this component"},
        // Its slot takes the position although its targets take nothing.
        {SignalDispatcherXml("TransfertVoidToChildren", SignalTarget("A", "Void")) + SignalConnect("FireVoid", "TransfertVoidToChildren"),
         "This signal type is not compatible with this slot type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        // The return value tells only that the build failed. The logged text, expected exactly
        // once, tells which refusal caused it.
        EXPECT_FALSE(BuildWith(c.actions));
        EXPECT_EQ(log.Count(c.message), 1);
        TearDown();
    }
}

TEST_F(SignalDispatcherTest, AGeneratedSlotWithoutTargetIsLoggedAndCallsNothing)
{
    // A dispatcher without targets is still created, and its count of 5 still yields the slots 0
    // to 4. The connection to the last of them therefore succeeds, and the lack of a child shows
    // only when the signal fires.
    ASSERT_TRUE(
        BuildWith(SignalDispatcherXml("Void_AddIdx", "", "nb-generated-slots=\"5\"") + SignalConnect("FireVoid", "Void_AddIdx_4")));
    Source().fireVoid();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count("The SignalDispatcher D has no child for slot Void_AddIdx_4"), 1);
}

TEST_F(SignalDispatcherTest, CreationErrorsEndTheBuildWithTheirText)
{
    struct Case
    {
        std::string actions;
        std::string message;
    };
    // Each row spoils one thing. "Later" is declared after the dispatcher, so a target has to
    // exist before the dispatcher that names it. Mode names are compared with case, which is why
    // signalallint is refused. String_AddIdx takes a single target, and its slot must accept the
    // string plus the index, so the plain Text slot does not fit.
    const std::vector<Case> cases = {
        {SignalDispatcherXml("SignalAllVoid", "<item title=\"A\" slot=\"Void\"/>"), "[SIGNAL DISPATCHER] Unknown node item"},
        {"<signal_dispatcher title=\"D\">" + SignalTarget("A", "Void") + "</signal_dispatcher>",
         "Attribute (slot_transfered) required not defined"},
        {SignalDispatcherXml("SignalAllVoid", "<target title=\"A\"/>"), "Attribute (slot) required not defined"},
        {SignalDispatcherXml("SignalAllVoid", "<target slot=\"Void\"/>"), "Attribute (title) required not defined"},
        {SignalDispatcherXml("SignalAllVoid", SignalTarget("Later", "Void")) + "<probe_action title=\"Later\"/>",
         "The SignalDispatcher target component Later has not been found."},
        {"<slotless_action title=\"N\"/>" + SignalDispatcherXml("SignalAllVoid", SignalTarget("N", "Void")),
         "The SignalDispatcher target component N has no slots."},
        {SignalDispatcherXml("signalallint", SignalTarget("A", "Int")), "The SignalDispatcher D cannot handle slot signalallint"},
        {SignalDispatcherXml("String_AddIdx", SignalTarget("A", "TextInt") + SignalTarget("B", "TextInt"), "nb-generated-slots=\"1\""),
         "The SignalDispatcher D cannot have more than one child for slot String_AddIdx"},
        {SignalDispatcherXml("SignalAllVoid", SignalTarget("A", "Nope")),
         "The SignalDispatcher D cannot connect to unknown slot Nope for component A"},
        {SignalDispatcherXml("SignalAllInt", SignalTarget("A", "Int") + SignalTarget("B", "Text")),
         "The SignalDispatcher D should connect to a slot void(int) for component B"},
        {SignalDispatcherXml("String_AddIdx", SignalTarget("A", "Text")),
         "The SignalDispatcher D should connect to a slot void(string,int) for component A"},
        {SignalDispatcherXml("Void_AddIdx", SignalTarget("A", "Int"), "nb-generated-slots=\"-2\""),
         "The SignalDispatcher D cannot have a negative number of generated slots"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        SetUp();
        // No row contains a connection, so the failure has to come from creating the actions and
        // not from joining them.
        ExpectBuildError(BuildWith(c.actions), c.message);
        // The failed dispatcher must not remain registered under its title, where a later lookup
        // could find it.
        EXPECT_EQ(builder->FindListener("D"), nullptr);
        TearDown();
    }
}

TEST_F(SignalDispatcherTest, TargetsAreDeepComponentsThenEarlierActions)
{
    // Deep sits two levels below Outer, so the search for a target has to descend into nested
    // components. Act is an action and is found because it is declared before the dispatcher.
    ASSERT_TRUE(BuildWith("<probe_action title=\"Act\"/>" +
                              SignalDispatcherXml("SignalAllInt", SignalTarget("Deep", "Int") + SignalTarget("Act", "Int")) +
                              SignalConnect("FireInt", "SignalAllInt"),
                          Probe("Src") + Probe("Outer", 50, 0, Probe("Middle", 0, 0, Probe("Deep")))));
    FindProbe("Src")->fireInt(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Deep.Int(3)", "Act.Int(3)"}));
}

TEST_F(SignalDispatcherTest, AThrowingTargetStopsTheCallAndReachesTheEmitter)
{
    ASSERT_TRUE(
        BuildWith(SignalDispatcherXml("SignalAllVoid", SignalTarget("A", "Void") + SignalTarget("T", "Throw") + SignalTarget("B", "Void")) +
                  SignalConnect("FireVoid", "SignalAllVoid")));
    // T stands between A and B, so the record shows where the call ended: A ran, T noted its own
    // call before throwing, and B was not reached. Neither the dispatcher nor the signal swallows
    // the exception.
    EXPECT_THROW(Source().fireVoid(), std::runtime_error);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A.Void()", "T.Throw()"}));
}
} // namespace
} // namespace nrv::test
