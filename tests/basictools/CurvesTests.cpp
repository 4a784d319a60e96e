/*
 * Checks the text-to-curve factory, the Mapping that puts a range and a display precision around a
 * curve, and the table lookups beneath the table curves. A text goes to
 * PotardMappingUtils::GetPotardMapping, whose result the tests compare by pointer, to see the
 * caching, and call through Map and Inverse. Mapping takes the same texts, so its tests cover the
 * range arithmetic and clamping laid over the curve. The table tests go below both and call
 * TableLookup and TableInverseLookup on the raw points. Refusals are compared as whole message
 * texts, and the number texts are checked again under a comma locale.
 */
#include "basictools/Mapping.h"
#include "basictools/PotardMapping.h"

#include "app/core/Exception.h"
#include "tests/support/CommaLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Velmora::MappingTools;
using Velmora::Plethon::PlethonPotardMapping;
using testing::StartsWith;

namespace
{
// Returns the factory's message without its trailing parenthesis, or an empty string when the
// curve was built.
std::string FailureOf(const std::string& text)
{
    try
    {
        PotardMappingUtils::GetPotardMapping(text);
    }
    catch (const Velmora::CException& error)
    {
        const std::string what = error.what();
        // Cutting at the last '(' matters because the tag and the expected form hold parentheses
        // of their own: a search from the front would cut "tag Exp(abc) - Expected..." down to
        // "tag Exp". With no '(' at all, rfind gives npos and the whole message is kept.
        return what.substr(0, what.rfind('('));
    }
    return "";
}

// Compared character for character after the refused text, so a change of wording in the factory
// has to be repeated here.
const std::string kNotWellFormed = " - Expected: Type(Order,Rizazi), where order is a float and type can be "
                                   "X,InvX,Exp,BipolarExp,BipolarX";
const std::string kTableMessage = " - Expected: PlethonTable(table), where table can be Cutoff, Ratio, Stretch, "
                                  "Amount, Glide or Drive";

// Every curve text the tests convert both ways.
const char* const kCurves[] = {
    "linear",  "X",         "X(2)",       "X(0.5)",     "InvX(3)",        "Exp",          "Exp(3)",
    "Exp(-3)", "BipolarExp(2)", "BipolarX(2)", "BipolarX(3)", "BipolarVariableRodaruInvPow(0.5,0.3)",
    "PotA",    "EnveloppeTime", "MixerTime",
};
} // namespace

TEST(Curves, MapAndInverseAtKnownPoints)
{
    const struct
    {
        const char* text;
        float position;
        // Serves twice: as the result expected from Map and as the argument given to Inverse.
        // BipolarX(2) at 0.25 lies 0.5 of the way from the centre to the end, so it gives 0.5 -
        // 0.5 * 0.5^2 = 0.375; order 3 gives 0.5 - 0.5 * 0.5^3 = 0.4375.
        float output;
    } cases[] = {
        {"X", 0.3f, 0.3f},
        {"linear(5)", 0.3f, 0.3f},
        {"Exp", 0.5f, (std::exp(0.5f) - 1.0f) / (std::exp(1.0f) - 1.0f)},
        {"PotA", 0.5f, 0.1f},
        {"PotA(3)", 0.5f, 0.1f},
        {"PotA", 1.0f, 1.0000001f},
        {"EnveloppeTime", 0.0f, 11.0f},
        {"EnveloppeTime", 1.0f, 40000.0f},
        {"EnveloppeTime", 0.375f, 600.5f},
        {"MixerTime", 0.0f, 0.0f},
        {"MixerTime", 1.0f, 40525.0f},
        {"BipolarX(2)", 0.25f, 0.375f},
        {"BipolarX(3)", 0.25f, 0.4375f},
    };
    for (const auto& c : cases)
    {
        const IPotardMapping* curve = PotardMappingUtils::GetPotardMapping(c.text);
        // Outputs run from 0 to 40525, so Map is held to a few units in the last place, while
        // Inverse returns a position within [0, 1] and gets an absolute tolerance.
        EXPECT_FLOAT_EQ(curve->Map(c.position), c.output) << c.text;
        EXPECT_NEAR(curve->Inverse(c.output), c.position, 2e-6f) << c.text;
    }
    // Text after the closing parenthesis is tolerated: the curve behaves as Exp(3) but is cached
    // under its full text.
    EXPECT_EQ(PotardMappingUtils::GetPotardMapping("Exp(3)x"), PotardMappingUtils::GetPotardMapping("Exp(3)x"));
    EXPECT_FLOAT_EQ(PotardMappingUtils::GetPotardMapping("Exp(3)x")->Map(0.5f),
                    PotardMappingUtils::GetPotardMapping("Exp(3)")->Map(0.5f));
}

TEST(Curves, EveryCurveConvertsBothWays)
{
    for (const char* text : kCurves)
    {
        const IPotardMapping* curve = PotardMappingUtils::GetPotardMapping(text);
        for (int i = 0; i <= 100; ++i)
        {
            const float x = static_cast<float>(i) / 100.0f;
            // The tolerance is wider than at the known points because rounding in Map grows on the
            // way back wherever the curve is nearly flat.
            EXPECT_NEAR(curve->Inverse(curve->Map(x)), x, 2e-4f) << text << " at " << x;
        }
    }
    for (int index = 0; index < PlethonPotardMapping::kTableCount; ++index)
    {
        const std::string text = std::string("PlethonTable(") + PlethonPotardMapping::TableName(index) + ")";
        // Tables are tried through Mapping, so the round trip also covers the table's own output
        // range, whatever min and max say.
        const Mapping mapping(0.0f, 1.0f, text, -1);
        for (int i = 0; i <= 100; ++i)
        {
            const float x = static_cast<float>(i) / 100.0f;
            EXPECT_NEAR(mapping.ToNormalized(mapping.FromNormalized(x)), x, 1e-4f) << text << " at " << x;
        }
    }
}

// Stored values reach the curves unclamped, NaN and infinities included: the tables keep to their
// ends (NaN to the first point), and no curve turns such a number into an index.
TEST(Curves, WildPositionsStayInsideTheTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* text;
        float position;
        float output;
    } cases[] = {
        {"EnveloppeTime", nan, 11.0f}, {"EnveloppeTime", -inf, 11.0f}, {"EnveloppeTime", -1e30f, 11.0f},
        {"EnveloppeTime", inf, 40000.0f}, {"MixerTime", nan, 0.0f},    {"MixerTime", 1e30f, 40525.0f},
    };
    // Exact comparison: an end of a table must come back as stored, with no interpolation error.
    for (const auto& c : cases)
        EXPECT_EQ(PotardMappingUtils::GetPotardMapping(c.text)->Map(c.position), c.output)
            << c.text << " at " << c.position;

    // The results are dropped on purpose. Converting NaN or an infinity to an integer is undefined
    // behaviour, so the point is that each call returns without using such an index.
    const float wild[] = {nan, inf, -inf, 1e30f, -1e30f};
    for (const char* text : kCurves)
    {
        const IPotardMapping* curve = PotardMappingUtils::GetPotardMapping(text);
        for (const float x : wild)
        {
            (void)curve->Map(x);
            (void)curve->Inverse(x);
        }
    }
    for (int index = 0; index < PlethonPotardMapping::kTableCount; ++index)
    {
        const Mapping mapping(0.0f, 1.0f, std::string("PlethonTable(") + PlethonPotardMapping::TableName(index) + ")",
                              -1);
        for (const float x : wild)
        {
            (void)mapping.FromNormalized(x);
            (void)mapping.ToNormalized(x);
        }
    }
}

TEST(Curves, MappingRangesAndClamping)
{
    // With order 2 the middle position gives 0.5^2 = 0.25 of the 40-wide range, hence -10 + 10 =
    // 0, and the way back takes the root of 10 / 40.
    const Mapping linear(-10.0f, 30.0f, "X(2)", 1);
    EXPECT_FLOAT_EQ(linear.FromNormalized(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(linear.FromNormalized(-0.5f), -10.0f);
    EXPECT_FLOAT_EQ(linear.FromNormalized(1.5f), 30.0f);
    EXPECT_FLOAT_EQ(linear.ToNormalized(0.0f), 0.5f);
    // The value is clamped to the range before the inverse: -50 counts as -10 and gives 0, 50
    // counts as 30 and gives 1.
    EXPECT_FLOAT_EQ(linear.ToNormalized(-50.0f), 0.0f);
    EXPECT_FLOAT_EQ(linear.ToNormalized(50.0f), 1.0f);
    for (float x : {0.0f, 0.2f, 0.7f, 1.0f})
        EXPECT_NEAR(linear.ToNormalized(linear.FromNormalized(x)), x, 1e-6f);

    // min = max reads Inverse(0).
    EXPECT_FLOAT_EQ(Mapping(5.0f, 5.0f, "InvX(2)", -1).ToNormalized(5.0f), 0.0f);

    // A table curve owns its range: no clamping to min and max first.
    const Mapping table(0.0f, 1.0f, "PlethonTable(Cutoff)", -1);
    // The maximum passed in is 1, yet the table's own upper end, 50, comes out. Clamping to that
    // maximum first would make 50 read back as a far lower position.
    EXPECT_FLOAT_EQ(table.FromNormalized(1.0f), 50.0f);
    EXPECT_FLOAT_EQ(table.ToNormalized(50.0f), 1.0f);
    EXPECT_FLOAT_EQ(table.ToNormalized(-3.0f), 0.0f);
    EXPECT_FLOAT_EQ(table.ToNormalized(80.0f), 1.0f);

    const Mapping fallback;
    EXPECT_EQ(fallback.GetMin(), 0.0f);
    EXPECT_EQ(fallback.GetMax(), 1.0f);
    EXPECT_EQ(fallback.GetPrecision(), -1);
    EXPECT_EQ(fallback.GetCurve()->GetText(), "linear");
    // A copy points to the same curve object as its source.
    const Mapping copy = linear;
    EXPECT_EQ(copy.GetCurve(), linear.GetCurve());
    // The constructor's single precision also serves as the fine one until SetPrecision gives two.
    EXPECT_EQ(copy.GetFinePrecision(), 1);

    EXPECT_FLOAT_EQ(Normalize(5.0f, 0.0f, 10.0f), 0.5f);
    // Equal bounds give 0 instead of dividing by zero.
    EXPECT_FLOAT_EQ(Normalize(5.0f, 3.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(Denormalize(0.25f, 2.0f, 6.0f), 3.0f);
}

TEST(Curves, FactoryCachesByExactTextAndRefusesBadOnes)
{
    EXPECT_EQ(PotardMappingUtils::GetPotardMapping("X(2)"), PotardMappingUtils::GetPotardMapping("X(2)"));
    // The cache key is the text and not the parsed order, so two spellings of one order are two
    // curve objects.
    EXPECT_NE(PotardMappingUtils::GetPotardMapping("X(2)"), PotardMappingUtils::GetPotardMapping("X(2.0)"));
    EXPECT_EQ(FailureOf("Exp(-3)"), "");
    EXPECT_EQ(FailureOf("X(0)"), "");
    EXPECT_EQ(FailureOf("PlethonTable(Time)"), "");

    // Foo(abc) is reported for its order and not as an unknown type, so the order is read first.
    // 1e39 is refused because it exceeds the largest float, about 3.4e38. In the form used above
    // for Exp, order 0 would divide by exp(0) - 1 = 0, and exp(100) is itself beyond a float.
    const struct
    {
        const char* text;
        std::string failure;
    } cases[] = {
        {"Foo", "Potard Mapping not found Foo"},
        {"Foo(abc)", "Not well formed mapping tag Foo(abc)" + kNotWellFormed},
        {"Exp(abc)", "Not well formed mapping tag Exp(abc)" + kNotWellFormed},
        {"Exp(3", "Not well formed mapping tag Exp(3" + kNotWellFormed},
        {"Exp(", "Not well formed mapping tag Exp(" + kNotWellFormed},
        {"Exp(1e39)", "Not well formed mapping tag Exp(1e39)" + kNotWellFormed},
        {"BipolarVariableRodaruInvPow(2,x)", "Not well formed mapping tag BipolarVariableRodaruInvPow(2,x)" + kNotWellFormed},
        {"PlethonTable", "Not well formed mapping tag PlethonTable" + kTableMessage},
        {"PlethonTable(Nothing)", "Not well formed mapping tag PlethonTable(Nothing)" + kTableMessage},
        // Orders that leave the curve undefined somewhere on [0, 1].
        {"Exp(0)", "Not well formed mapping tag Exp(0)" + kNotWellFormed},
        {"BipolarExp(0)", "Not well formed mapping tag BipolarExp(0)" + kNotWellFormed},
        {"BipolarX(2.5)", "Not well formed mapping tag BipolarX(2.5)" + kNotWellFormed},
        {"BipolarVariableRodaruInvPow(2,1)", "Not well formed mapping tag BipolarVariableRodaruInvPow(2,1)" + kNotWellFormed},
        {"BipolarVariableRodaruInvPow(2,0)", "Not well formed mapping tag BipolarVariableRodaruInvPow(2,0)" + kNotWellFormed},
        {"Exp(100)", "Not well formed mapping tag Exp(100)" + kNotWellFormed},
        {"X(-1)", "Not well formed mapping tag X(-1)" + kNotWellFormed},
        {"X(nan)", "Not well formed mapping tag X(nan)" + kNotWellFormed},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(FailureOf(c.text), c.failure) << c.text;
        // Nothing was cached: the same text fails again.
        EXPECT_EQ(FailureOf(c.text), c.failure) << c.text;
    }
}

TEST(Curves, ParsingPieces)
{
    EXPECT_EQ(PotardMappingUtils::GetMappingType("Exp(3)"), "Exp");
    // The split is at the last '(', so earlier parentheses stay in the type.
    EXPECT_EQ(PotardMappingUtils::GetMappingType("A(1)(2)"), "A(1)");
    EXPECT_EQ(PotardMappingUtils::GetMappingType("PotA"), "PotA");
    float order = 0;
    float centre = 0;
    PotardMappingUtils::ParseOrderAndRodaru("BipolarVariableRodaruInvPow( 0.5 ,0.3)", order, centre);
    EXPECT_FLOAT_EQ(order, 0.5f);
    EXPECT_FLOAT_EQ(centre, 0.3f);
    // Both variables still hold 0.5 and 0.3 from the call above, which shows that the defaults 1
    // and 0.5 are written and not merely left in place.
    PotardMappingUtils::ParseOrderAndRodaru("X", order, centre);
    EXPECT_FLOAT_EQ(order, 1.0f);
    EXPECT_FLOAT_EQ(centre, 0.5f);
    // Table names are case-sensitive, and an unknown one gives -1 instead of an exception.
    EXPECT_EQ(PotardMappingUtils::ParsePlethonTable("PlethonTable(Time)"), 6);
    EXPECT_EQ(PotardMappingUtils::ParsePlethonTable("PlethonTable(time)"), -1);
}

TEST(Curves, TablesAreStrictlyIncreasingAndTheInverseSearchIsExactAtPoints)
{
    // Ordered by table index, so a table added or moved needs its row at the same place.
    const struct
    {
        int intervals;
        float low;
        float high;
    } shapes[] = {{1250, 0, 50}, {1250, 1, 2.25f}, {1250, 0.375f, 2.25f}, {1000, 0, 100},
                  {1250, 0, 25}, {1250, 0, 30},    {1000, 0, 1000}};
    for (int index = 0; index < PlethonPotardMapping::kTableCount; ++index)
    {
        const float* points = PlethonPotardMapping::Points(index);
        const float n = PlethonPotardMapping::Intervals(index);
        EXPECT_EQ(n, shapes[index].intervals);
        EXPECT_EQ(PlethonPotardMapping::Low(index), shapes[index].low);
        EXPECT_EQ(PlethonPotardMapping::High(index), shapes[index].high);
        // N intervals mean N + 1 points, so points[count] is the last valid element and the loop
        // below may read points[i + 1].
        const int count = static_cast<int>(n);
        for (int i = 0; i < count; ++i)
            ASSERT_LT(points[i], points[i + 1]) << index << " at " << i;

        // Below any position, so that the first point, at 0, passes the ordering check.
        float previous = -1.0f;
        for (int i = 0; i <= count; ++i)
        {
            // The search takes a fraction of the table's span, so the point is first rescaled by
            // the table's first and last values.
            const float u = (points[i] - points[0]) / (points[count] - points[0]);
            const float position = TableInverseLookup(u, points, n);
            // Exact at a point, up to the rounding of u itself.
            EXPECT_NEAR(position, static_cast<float>(i) / n, 1e-5f) << index << " at " << i;
            EXPECT_GE(position, previous);
            previous = position;
            // A quarter of the mean spacing further on, the position may stay or grow but not fall
            // back. After the last point u exceeds 1 and the search has to stay at its end.
            const float between = TableInverseLookup(u + 0.25f / count, points, n);
            EXPECT_GE(between, position);
        }
        EXPECT_EQ(TableInverseLookup(-0.1f, points, n), 0.0f);
        EXPECT_EQ(TableInverseLookup(1.5f, points, n), 1.0f);
        EXPECT_EQ(TableLookup(-0.1f, points, n), 0.0f);
        EXPECT_EQ(TableLookup(1.0f, points, n), 1.0f);
        EXPECT_EQ(TableLookup(std::nanf(""), points, n), 0.0f);
    }
    // Tables 6 and 3 share one array and differ in their upper ends, 1000 and 100.
    EXPECT_EQ(PlethonPotardMapping::Points(6), PlethonPotardMapping::Points(3));
    // A value at a point comes back as exactly that point's index over N.
    const Mapping table(0, 1, "PlethonTable(Amount)", -1);
    const float* amount = PlethonPotardMapping::Points(3);
    // The value is low + (high - low) * point with table 3's limits, 0 and 100.
    EXPECT_EQ(table.ToNormalized(0.0f + 100.0f * amount[500]), 500.0f / 1000.0f);
}

namespace
{
// Each mapping's text for a few values, in the process's locale of the moment.
void ExpectValueTexts()
{
    // Precision -1 picks the decimals by magnitude to show three digits: 0.500, 5.00, 50.0, 500.
    const Mapping automatic(0, 1000, "linear", -1);
    // At a fixed precision a value that rounds to zero loses its minus sign, and the exact tie
    // 0.125 goes up to 0.13, where printf's usual rounding to even would give 0.12.
    const Mapping two(0, 1, "linear", 2);
    Mapping fine(0, 10, "linear", 1);
    // The first number is the normal precision and the second the fine one, so 1.23456 reads "1.2"
    // or "1.235".
    fine.SetPrecision(1, 3);
    const struct
    {
        const Mapping* mapping;
        float value;
        bool fine;
        const char* text;
    } cases[] = {
        {&automatic, 0.0f, false, "0.00"},   {&automatic, 0.5f, false, "0.500"}, {&automatic, 5.0f, false, "5.00"},
        {&automatic, 50.0f, false, "50.0"},  {&automatic, 500.0f, false, "500"}, {&automatic, -0.25f, false, "-0.250"},
        {&two, -0.001f, false, "0.00"},      {&two, 2.5f, false, "2.50"},        {&two, 0.125f, false, "0.13"},
        {&fine, 1.23456f, false, "1.2"},    {&fine, 1.23456f, true, "1.235"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.mapping->GetValueText(c.value, c.fine), c.text) << c.value;
    EXPECT_EQ(two.GetTextFromValue(-0.001f), "0.00");
}
} // namespace

TEST(Curves, ValueTexts)
{
    ExpectValueTexts();
}

// The texts keep '.' while the process's locale is a user's whose decimal mark is a comma (JUCE's
// key handler sets it): sliders read their own text back as a number.
TEST(Curves, ValueTextsAreTheSameWhateverTheLocale)
{
    NRV_NEED_COMMA_LOCALE(comma);
    // Named so that it lives through the call below; an unnamed temporary would be destroyed
    // before the texts are made.
    const nrv::test::ProcessLocale locale(comma);
    ExpectValueTexts();
}
