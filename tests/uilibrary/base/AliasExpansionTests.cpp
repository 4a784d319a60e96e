/*
 * Feeds short XML fragments to the alias expansion and compares the outcome as plain text. Expand
 * writes each returned copy as the element's name with its aliases, or a failure as an error line,
 * so one vector comparison checks a whole expansion. The later tests look at the lines logged for
 * the copies and at how aliases are put into the declared constants.
 */
#include "uilibrary/base/AliasExpansion.h"

#include "app/core/Exception.h"
#include "tests/support/CapturedLogLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Velmora::JuceVelmoraLib::DeclarativeUI;
using testing::StartsWith;

namespace
{
// Expands the first element of `xml`; each copy as "element:alias=value,..." or the error text.
std::vector<std::string> Expand(std::string xml, SmartComponentAttributes context = {})
{
    rapidxml::xml_document<> document;
    // rapidxml parses in place: it writes into the buffer, and names and values point into it.
    // That is why `xml` is a copy owned by this function, and why the entries are turned into
    // strings before it returns.
    document.parse<0>(xml.data());
    std::vector<std::string> copies;
    try
    {
        // The list is complete before the first copy is written, so a failed expansion yields the
        // error line alone and not a partial list before it.
        for (const AliasExpansionEntry& entry : ReplaceNodeGetListOfAliasMap(document.first_node(), context))
        {
            std::string copy = std::string(entry.node->name()) + ":";
            // Aliases appear in key order, not in the order of the attributes: src L, src2 N and
            // src3 M are written as L, M, N.
            for (const auto& [name, value] : entry.aliases)
                copy += name + "=" + value + ",";
            copies.push_back(copy);
        }
    }
    catch (const Velmora::CException& error)
    {
        const std::string what = error.what();
        // The exception text ends with the thrower in parentheses. Cutting at the last one keeps
        // the message only, even if the message holds a parenthesis itself; without any, the whole
        // text stays.
        copies.push_back("error " + what.substr(0, what.rfind('(')));
    }
    return copies;
}

using Copies = std::vector<std::string>;
} // namespace

TEST(AliasExpansion, RangesLettersAndSecondaryAliases)
{
    SmartComponentAttributes withCount;
    // With COUNT at 3, the last check gets 3-1 = 2 as lower bound and 3*2/2.5 = 2.4, cut to 2, as
    // upper bound, hence the single copy I=2.
    withCount.mVariables["COUNT"] = 3;
    // Both bounds belong to the range, a missing `from` counts from 0, and a descending range
    // gives no copies and no error. Letters take the case of `from`, so F to h runs F, G, H.
    // Secondary aliases step along with the primary one: three copies from x end at z, while three
    // from y would pass the end of the alphabet and fail.
    const struct
    {
        const char* xml;
        Copies copies;
    } cases[] = {
        {R"(<array><replace src="IDX" from="1" to="4"/></array>)",
         {"array:IDX=1,", "array:IDX=2,", "array:IDX=3,", "array:IDX=4,"}},
        {R"(<array><replace src="IDX" from="4" to="1"/></array>)", {}},
        {R"(<array><replace src="L" from="a" to="C"/></array>)", {"array:L=a,", "array:L=b,", "array:L=c,"}},
        {R"(<array><replace src="L" from="F" to="h"/></array>)", {"array:L=F,", "array:L=G,", "array:L=H,"}},
        {R"(<array><replace src="I" to="1"/></array>)", {"array:I=0,", "array:I=1,"}},
        {R"(<array><replace src="L" from="a" to="c" src2="N" from2="x"/></array>)",
         {"array:L=a,N=x,", "array:L=b,N=y,", "array:L=c,N=z,"}},
        {R"(<array><replace src="L" from="a" to="c" src2="N" from2="y"/></array>)",
         {"error Can't use letters in array node because it would go after Z."}},
        {R"(<array><replace src="L" from="a" to="c" src2="N" from2="24" src3="M"/></array>)",
         {"array:L=a,M=0,N=24,", "array:L=b,M=1,N=25,", "array:L=c,M=2,N=26,"}},
        // No primary alias: the copies are still made.
        {R"(<array><replace from="1" to="2" src2="N" from2="10"/></array>)", {"array:N=10,", "array:N=11,"}},
        {R"(<array><components/></array>)", {"array:"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.xml), c.copies) << c.xml;
    // Bounds are expressions over the numeric constants, truncated toward zero.
    EXPECT_EQ(Expand(R"(<array><replace src="I" from="COUNT-1" to="COUNT*2/2.5"/></array>)", withCount),
              Copies{"array:I=2,"});
}

TEST(AliasExpansion, ItemsGroupsAndOrder)
{
    // Each number yields one copy per item, so three numbers with two items make six. The number
    // is put into `dest`, turning b_I into b_2, and `dest2` also sees the alias before it, turning
    // Q! into b_2!. Groups come after the array's own copies and do not inherit its alias I. Other
    // children may stand before the first group but not after it. A bound of 1/0 is infinite and
    // is refused like any range that is too large.
    const struct
    {
        const char* xml;
        Copies copies;
    } cases[] = {
        {R"(<array><replace src="I" from="1" to="3">
              <item src="P" dest="a"/><item src="Q" dest="b_I" src2="R" dest2="Q!"/></replace></array>)",
         {"array:I=1,P=a,", "array:I=1,P=a,Q=b_1,R=b_1!,", "array:I=2,P=a,", "array:I=2,P=a,Q=b_2,R=b_2!,",
          "array:I=3,P=a,", "array:I=3,P=a,Q=b_3,R=b_3!,"}},
        {R"(<array><replace src="I" from="1" to="2"/>
              <group><replace src="J" from="5" to="5"/><components/></group><group><components/></group></array>)",
         {"array:I=1,", "array:I=2,", "group:J=5,", "group:"}},
        {R"(<array><components/><group/></array>)", {"array:", "group:"}},
        {R"(<array><group/><components/></array>)",
         {"error Group failed in array: as soon as there is a group, we cant have different children - move it to a "
          "group wihtout replace"}},
        {R"(<array><replace src="I" from="1" to="1"><item src="P"/></replace></array>)",
         {"error Attribute (dest) required not defined"}},
        {R"(<array><replace src="I" from="1" to="1"><item src="P" dest="x" src2="Q"/></replace></array>)",
         {"error Attribute (dest2) required not defined"}},
        {R"(<array><replace src="I" from="1" to="1"><item src="" dest="x"/></replace></array>)",
         {"error Empty alias name in array"}},
        {R"(<array><replace src="I" from="1" to="1" src2=""/></array>)", {"error Empty alias name in array"}},
        {R"(<array><replace src="I" from="0" to="999999999"/></array>)", {"error Array too large in array"}},
        {R"(<array><replace src="I" from="0" to="1/0"/></array>)", {"error Array too large in array"}},
        {R"(<array><replace src="I" from="1" to="X"/></array>)",
         {"error Unknown character in expression X"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Expand(c.xml), c.copies) << c.xml;
}

TEST(AliasExpansion, ExpansionLogsEachCopyAndTheCount)
{
    nrv::test::CapturedLogLines log("gui notice\n");
    Expand(R"(<array><replace src="I" from="1" to="2"><item src="P" dest="x"/></replace>
                <group><replace src="J" from="7" to="7"/></group></array>)");
    // Two numbers with one item log two item lines, and the group's range from 7 to 7 logs one
    // line without item. The total of 3 covers both.
    EXPECT_EQ(log.Count("[XML] Array - Duplicate node - Item - Add one duplicate. Src = P Dest = x"), 2);
    EXPECT_EQ(log.Count("[XML] Array - Duplicate node - No item - Add one duplicate. Src = J Dest = 7"), 1);
    EXPECT_EQ(log.Count("[XML] Array - Duplicate node 3 times."), 1);
}

TEST(AliasExpansion, ConstantsTakeTheAliasesInKeyOrder)
{
    std::map<std::string, std::string> constants{{"IDX", "0"}, {"LABEL", ""}, {"PREFIX", "knob"}};
    // An alias sets the constant of the same name, and the names of constants within its text give
    // way to their values: PREFIX_1 becomes knob_1, and after that IDX+ becomes knob_1+.
    ReplaceConstants({{"IDX", "PREFIX_1"}, {"LABEL", "IDX+"}}, constants);
    // IDX was applied before LABEL, so LABEL sees IDX's new text.
    EXPECT_EQ(constants["IDX"], "knob_1");
    EXPECT_EQ(constants["LABEL"], "knob_1+");

    // A constant that takes its own text twice over with every copy is stopped, not grown for ever.
    std::map<std::string, std::string> growing{{"A", "AA"}};
    try
    {
        // Each round doubles the text, from 2 characters to 4, 8 and so on. Forty rounds would end
        // at 2^41 characters, so the length limit has to throw long before the loop is done.
        for (int copy = 0; copy < 40; ++copy)
            ReplaceConstants({{"A", "AA"}}, growing);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Constant A is too long("));
    }

    try
    {
        // An alias for which no constant was declared is an error and does not create one.
        ReplaceConstants({{"UNDECLARED", "1"}}, constants);
        ADD_FAILURE();
    }
    catch (const Velmora::CException& error)
    {
        EXPECT_THAT(error.what(), StartsWith("Constants UNDECLARED has not be defined in constants("));
    }
}
