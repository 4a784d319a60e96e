/*
 * Exercises the registry in which objects offer typed signals and slots under a name and a numeric
 * code, and in which SignalConnector joins a pair by name. Source and Destination offer one of
 * each code from 0 to 8, and each slot writes its arguments into a vector owned by the test, so a
 * test connects, emits and compares the record. Refusals are seen in the returned bool and in the
 * captured log. Further tests cover destruction on either side, double registration, and slots
 * that come from static tables.
 */
#include "uilibrary/base/SignalsSlots.h"

#include "tests/support/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;

namespace
{
// A source with one signal of every code.
struct Source : Signals
{
    // Signals are registered by address, so the object must stay in place afterwards. The code has
    // to fit the member's type, such as 3 for int with float and 6 for string with int.
    Source()
    {
        RegisterSignal("s0", 0, &s0);
        RegisterSignal("s1", 1, &s1);
        RegisterSignal("s2", 2, &s2);
        RegisterSignal("s3", 3, &s3);
        RegisterSignal("s4", 4, &s4);
        RegisterSignal("s5", 5, &s5);
        RegisterSignal("s6", 6, &s6);
        RegisterSignal("s7", 7, &s7);
        RegisterSignal("s8", 8, &s8);
    }
    Signal<> s0;
    Signal<int> s1;
    Signal<int, int> s2;
    Signal<int, float> s3;
    Signal<const std::string&> s4;
    Signal<const std::string&, const std::string&> s5;
    Signal<const std::string&, int> s6;
    Signal<double> s7;
    Signal<double, double> s8;
};

// A destination that writes what each slot received.
struct Destination : Slots
{
    explicit Destination(std::vector<std::string>& calls, const std::string& tag = "")
    {
        // Each slot holds its own copy of `add`, and with it the tag, but the vector is captured
        // by reference and has to outlive the connected object.
        auto add = [&calls, tag](std::string text) { calls.push_back(tag + text); };
        // The code, the template arguments and the function type have to agree in each
        // registration, since the slot is stored without its static type and has to be cast back
        // when a connection is made.
        RegisterSlot<>("c0", 0, SlotFunction<>([add] { add("0"); }));
        RegisterSlot<int>("c1", 1, SlotFunction<int>([add](int a) { add("1:" + std::to_string(a)); }));
        RegisterSlot<int, int>("c2", 2, SlotFunction<int, int>([add](int a, int b) {
                                   add("2:" + std::to_string(a) + "," + std::to_string(b));
                               }));
        RegisterSlot<int, float>("c3", 3, SlotFunction<int, float>([add](int a, float b) {
                                     add("3:" + std::to_string(a) + "," + std::to_string(b));
                                 }));
        RegisterSlot<const std::string&>("c4", 4, SlotFunction<const std::string&>([add](const std::string& a) {
                                             add("4:" + a);
                                         }));
        RegisterSlot<const std::string&, const std::string&>(
            "c5", 5, SlotFunction<const std::string&, const std::string&>([add](const std::string& a, const std::string& b) {
                add("5:" + a + "," + b);
            }));
        RegisterSlot<const std::string&, int>(
            "c6", 6,
            SlotFunction<const std::string&, int>([add](const std::string& a, int b) { add("6:" + a + "," + std::to_string(b)); }));
        RegisterSlot<double>("c7", 7, SlotFunction<double>([add](double a) { add("7:" + std::to_string(a)); }));
        RegisterSlot<double, double>("c8", 8, SlotFunction<double, double>([add](double a, double b) {
                                         add("8:" + std::to_string(a) + "," + std::to_string(b));
                                     }));
    }
};

// A destination whose further slots come from tables, as derived classes add theirs.
struct TabledDestination : Destination
{
    explicit TabledDestination(std::vector<std::string>& calls)
        : Destination(calls)
        , calls(calls)
    {
    }
    // Kept as a member so that TableSlot, which receives nothing but the owner, can reach the
    // record.
    std::vector<std::string>& calls;
};

// A table entry holds a function instead of a finished slot, so one constant table can serve many
// objects: the slot is made for the owner passed in. The template number goes into the record and
// tells which table a slot came from.
template <int Table> boost::any TableSlot(Slots& owner)
{
    // The cast is unchecked, so the tables below may be added only to a TabledDestination.
    std::vector<std::string>& calls = static_cast<TabledDestination&>(owner).calls;
    return SlotFunction<>([&calls] { calls.push_back("table " + std::to_string(Table)); });
}

// The name c0 repeats one that Destination registers itself, and t0 stands in both tables, so the
// record can show which registration wins.
const Slots::SharedSlot kFirstTable[] = {{"c0", 0, &TableSlot<1>}, {"t0", 0, &TableSlot<1>}};
const Slots::SharedSlot kSecondTable[] = {{"t0", 0, &TableSlot<2>}, {"u0", 0, &TableSlot<2>}};
} // namespace

TEST(SignalsSlots, EveryCodeDeliversItsArguments)
{
    std::vector<std::string> calls;
    Source source;
    Destination destination(calls);
    SignalConnector connector(&source, &destination);
    for (int code = 0; code <= 8; ++code)
        EXPECT_TRUE(connector.Connect("s" + std::to_string(code), "c" + std::to_string(code))) << code;

    source.s0();
    source.s1(7);
    source.s2(1, 2);
    source.s3(3, 0.5f);
    source.s4("a");
    source.s5("b", "c");
    source.s6("d", 4);
    source.s7(1.5);
    source.s8(2.5, 3.5);
    // std::to_string writes floating values with six decimals, hence 0.500000 for 0.5f.
    EXPECT_EQ(calls, (std::vector<std::string>{"0", "1:7", "2:1,2", "3:3,0.500000", "4:a", "5:b,c", "6:d,4",
                                               "7:1.500000", "8:2.500000,3.500000"}));
}

TEST(SignalsSlots, FirstRegistrationWinsAndLookUpsWarn)
{
    nrv::test::CapturedLogLines log("internal warning\n");
    std::vector<std::string> calls;
    // Both members are registered under one name but remain separate signals, so firing each in
    // turn reveals which one the name leads to.
    struct Twice : Signals
    {
        Twice()
        {
            RegisterSignal("MouseDown", 1, &first);
            RegisterSignal("MouseDown", 1, &second);
        }
        Signal<int> first;
        Signal<int> second;
    } source;
    Destination destination(calls);
    // Destination has already registered c1 in its constructor, so this one is logged and dropped,
    // and "second slot" must not appear in the record.
    destination.RegisterSlot<int>("c1", 1, SlotFunction<int>([&calls](int) { calls.push_back("second slot"); }));

    EXPECT_EQ(log.Count("signal is registered for the second time : MouseDown"), 1);
    EXPECT_EQ(log.Count("slot is registered for the second time : c1"), 1);
    // Located: the file, the line and the function before the text.
    EXPECT_EQ(log.Count("SignalsSlots.h:"), 2);
    EXPECT_EQ(log.Count(" [ Velmora::JuceVelmoraLib::DeclarativeUI::Signals::RegisterSignal"), 1);

    EXPECT_TRUE(SignalConnector(&source, &destination).Connect("MouseDown", "c1"));
    // The connection went to `first`, so firing this signal reaches no slot.
    source.second(1);
    EXPECT_TRUE(calls.empty());
    source.first(2);
    EXPECT_EQ(calls, std::vector<std::string>{"1:2"});

    SignalSlotEntry entry;
    EXPECT_FALSE(source.GetSignal("Missing", entry));
    EXPECT_FALSE(destination.GetSlot("missing", entry));
    EXPECT_EQ(log.Count("this signal is not registered: Missing"), 1);
    EXPECT_EQ(log.Count("this slot is not registered: missing"), 1);
    // Slot names are compared with case, so C1 is a different name from c1.
    EXPECT_TRUE(destination.HasSlot("c1"));
    EXPECT_FALSE(destination.HasSlot("C1"));
}

TEST(SignalsSlots, RefusedConnectionsLogWhy)
{
    nrv::test::CapturedLogLines log("internal warning\ndescription error\n");
    std::vector<std::string> calls;
    Source source;
    Destination destination(calls);
    SignalConnector connector(&source, &destination);

    // The int signal is not joined to the double slot, although C++ would convert the argument:
    // the types have to match exactly.
    EXPECT_FALSE(connector.Connect("s1", "c7"));
    EXPECT_EQ(log.Count("This signal type is not compatible with this slot type"), 1);
    EXPECT_FALSE(connector.Connect("nope", "c1"));
    EXPECT_FALSE(connector.Connect("s1", "nope"));
    EXPECT_EQ(log.Count("This signal or slot does not exist in this component"), 2);
    // A missing signal means the slot is not looked up.
    EXPECT_EQ(log.Count("this slot is not registered: c1"), 0);

    // Code 9 lies outside the 0 to 8 in use and is refused for the code itself. The null pointer
    // is registered under a valid code, so it passes that test and is refused only when the stored
    // pointer is taken out.
    struct Odd : Signals
    {
        Odd()
        {
            RegisterSignal("s9", 9, &signal);
            RegisterSignal("null", 1, static_cast<Signal<int>*>(nullptr));
        }
        Signal<int> signal;
    } odd;
    // The same two cases for slots. An empty function is found out when connecting, not at the
    // first emission, and the proper c1 makes sure that the null signal alone causes its refusal.
    struct OddSlots : Slots
    {
        OddSlots()
        {
            RegisterSlot<int>("c9", 9, SlotFunction<int>([](int) {}));
            RegisterSlot<int>("empty", 1, SlotFunction<int>());
            RegisterSlot<int>("c1", 1, SlotFunction<int>([](int) {}));
        }
    } oddSlots;
    EXPECT_FALSE(SignalConnector(&odd, &oddSlots).Connect("s9", "c9"));
    EXPECT_EQ(log.Count("This signal type does not exist"), 1);
    EXPECT_FALSE(SignalConnector(&odd, &oddSlots).Connect("null", "c1"));
    EXPECT_EQ(log.Count("any_cast<boost::signals2::signal<??? *> failed "), 1);
    EXPECT_FALSE(SignalConnector(&source, &oddSlots).Connect("s1", "empty"));
    EXPECT_EQ(log.Count("any_cast<boost::signals2::slot<??? *> failed "), 1);
}

TEST(SignalsSlots, APairIsJoinedOnceAndSlotsRunInConnectionOrder)
{
    nrv::test::CapturedLogLines log("internal error\n");
    std::vector<std::string> calls;
    Source source;
    Destination first(calls, "first ");
    Destination second(calls, "second ");

    // `second` is joined before `first` although it was created later, so the record below proves
    // that the order of connecting decides.
    EXPECT_TRUE(SignalConnector(&source, &second).Connect("s1", "c1"));
    EXPECT_TRUE(SignalConnector(&source, &first).Connect("s1", "c1"));
    // This is a new connector object, yet the pair is still recognised, so the knowledge of
    // existing connections does not lie in the connector.
    EXPECT_FALSE(SignalConnector(&source, &first).Connect("s1", "c1"));
    EXPECT_EQ(log.Count("connection already exists"), 1);

    // One call per destination shows that the refused attempt added no second connection.
    source.s1(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"second 1:5", "first 1:5"}));
}

TEST(SignalsSlots, ADestroyedDestinationIsNeverCalled)
{
    std::vector<std::string> calls;
    Source source;
    auto destination = std::make_unique<Destination>(calls);
    // Serves only for the comparison of addresses further down and is not dereferenced, since the
    // object is destroyed before that.
    const Slots* address = destination.get();
    ASSERT_TRUE(SignalConnector(&source, destination.get()).Connect("s4", "c4"));
    // Destroying the destination has to cut its connection, because the slot would otherwise run
    // with captures that are gone.
    destination.reset();
    source.s4("after");
    EXPECT_TRUE(calls.empty());

    // A source that goes first leaves its destinations' disconnection harmless.
    {
        // Here the destination outlives the source. Its destructor runs at the end of the block,
        // when the signal is already gone, and must get by without it.
        auto early = std::make_unique<Source>();
        Destination late(calls);
        ASSERT_TRUE(SignalConnector(early.get(), &late).Connect("s1", "c1"));
        early.reset();
    }

    // A new destination at the same address may join the same pair again.
    auto again = std::make_unique<Destination>(calls);
    // The allocator need not hand out the same address again, so the check runs only if it does. A
    // record of the old pair that survived its destination would make Connect refuse the new one
    // as already existing.
    if (again.get() == address)
    {
        EXPECT_TRUE(SignalConnector(&source, again.get()).Connect("s4", "c4"));
    }
}

TEST(SignalsSlots, AddedTablesKeepTheOrderOfRegistration)
{
    nrv::test::CapturedLogLines log("internal warning\n");
    std::vector<std::string> calls;
    Source source;
    TabledDestination destination(calls);
    destination.AddSharedSlots(kFirstTable, std::size(kFirstTable));
    destination.AddSharedSlots(kSecondTable, std::size(kSecondTable));
    // The object's own "c0" came before the tables; a table's name registered later is refused.
    EXPECT_EQ(log.Count("slot is registered for the second time : c0"), 1);
    // Names that came from a table count as taken too, so this slot is refused and "own u0" must
    // not show up in the record.
    destination.RegisterSlot<>("u0", 0, SlotFunction<>([&calls] { calls.push_back("own u0"); }));
    EXPECT_EQ(log.Count("slot is registered for the second time : u0"), 1);
    EXPECT_TRUE(destination.HasSlot("t0"));

    SignalConnector connector(&source, &destination);
    // One signal is joined to three slots, so a single emission shows the origin of each.
    for (const char* slot : {"c0", "t0", "u0"})
        EXPECT_TRUE(connector.Connect("s0", slot)) << slot;
    source.s0();
    // The object's own c0 beats the one in the first table, t0 comes from the first table and not
    // from the second, and u0 comes from the second.
    EXPECT_EQ(calls, (std::vector<std::string>{"0", "table 1", "table 2"}));
    // At this stage, with connections made, adding a table is answered with an exception and not
    // with a logged warning as a repeated name is.
    EXPECT_THROW(destination.AddSharedSlots(kFirstTable, 1), std::logic_error);
}
