/*
 * Checks the arithmetic evaluator against tables of expressions, by value for good input and by
 * exception text for bad input. Outcome reduces an evaluation to one of the two, so both tables
 * take the same path. The remaining tests cover one expression object used with several variable
 * maps, and the limit on nesting.
 */
#include "uilibrary/base/ArithmeticExpression.h"

#include "app/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Velmora::ArithmeticExpression;
using Velmora::VariableMap;

namespace
{
// Division by zero is expected to give an infinity with the sign of the dividend, not an
// exception.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value, or the exception text.
std::string Outcome(const std::string& text, const VariableMap& variables, double& value)
{
    // An empty return means success. After a failure `value` still holds what the caller put
    // there, so it says nothing about the expression.
    try
    {
        value = ArithmeticExpression::Evaluate(text, variables);
        return "";
    }
    catch (const Velmora::CException& error)
    {
        return error.what();
    }
}
} // namespace

TEST(ArithmeticExpression, EvaluatesTheDescriptionsGrammar)
{
    // Operators of equal rank group from the left, so 10-4-3 is 3. Spaces are dropped even between
    // digits, which makes "1 0" ten, and a minus may stand before an operand, so 2--3 is 2-(-3) =
    // 5. Digits may be missing on either side of the point, or on both.
    const struct
    {
        const char* text;
        VariableMap variables;
        double value;
    } cases[] = {
        {"2+3*4", {}, 14},
        {"(2+3)*4", {}, 20},
        {"10-4-3", {}, 3},
        {"2*3/4", {}, 1.5},
        {" PW - 20 ", {{"PW", 300}}, 280},
        {"1 0", {}, 10},
        {"-(-3)", {}, 3},
        {"3*-2", {}, -6},
        {"--5", {}, 5},
        {"2--3", {}, 5},
        {"1/0", {}, kInf},
        {"-1/0", {}, -kInf},
        {".25", {}, 0.25},
        {"7.", {}, 7},
        {".", {}, 0},
        {"PXE+10", {{"PXE", 50}}, 60},
        {"AB", {{"AB", 2}}, 2},
        {"(PH-2*PYE)/3", {{"PH", 100}, {"PYE", 5}}, 30},
    };
    for (const auto& c : cases)
    {
        double value = 0;
        EXPECT_EQ(Outcome(c.text, c.variables, value), "") << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    // Digit by digit: 0.3 is 3 x 0.1.
    EXPECT_EQ(ArithmeticExpression::Evaluate("0.3", {}), 3 * 0.1);
    // NaN is unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(ArithmeticExpression::Evaluate("0/0", {})));
}

TEST(ArithmeticExpression, FailuresNameTheTextAndTheThrower)
{
    const std::string character = "Unknown character in expression ";
    // The method named in the message tells where reading stopped: text left over is reported by
    // evaluate, an unreadable operand by constant, and a missing operand or parenthesis by factor.
    // The quoted text has lost its spaces, so "2 *" appears as 2*, but a tab is kept and refused.
    // With A and AB both defined, A is matched first and the B left over causes the failure.
    const struct
    {
        const char* text;
        VariableMap variables;
        std::string message;
    } cases[] = {
        {"1\t0", {}, character + "1\t0(Velmora::ArithmeticExpression::evaluate"},
        {"+3", {}, character + "+3(Velmora::ArithmeticExpression::constant"},
        {"", {}, "Unexpected end of expression (Velmora::ArithmeticExpression::factor"},
        {"   ", {}, "Unexpected end of expression (Velmora::ArithmeticExpression::factor"},
        {"2 *", {}, "Unexpected end of expression 2*(Velmora::ArithmeticExpression::factor"},
        {"(1+2", {}, "Mismatching parenthesis in expression(1+2(Velmora::ArithmeticExpression::factor"},
        {"1+2)", {}, character + "1+2)(Velmora::ArithmeticExpression::evaluate"},
        {"1.5.2", {}, character + "1.5.2(Velmora::ArithmeticExpression::evaluate"},
        {"1e3", {}, character + "1e3(Velmora::ArithmeticExpression::evaluate"},
        {"PX", {{"PXB", 1}, {"PXE", 2}}, character + "PX(Velmora::ArithmeticExpression::constant"},
        // A name that begins another hides it.
        {"AB", {{"A", 1}, {"AB", 2}}, character + "AB(Velmora::ArithmeticExpression::evaluate"},
        {"WIDTH", {{"W", 1}, {"WIDTH", 2}}, character + "WIDTH(Velmora::ArithmeticExpression::evaluate"},
    };
    for (const auto& c : cases)
    {
        double value = 0;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves open what follows the method's name.
        EXPECT_EQ(Outcome(c.text, c.variables, value).rfind(c.message, 0), 0u)
            << c.text << " gave " << Outcome(c.text, c.variables, value);
    }
}

TEST(ArithmeticExpression, OneObjectEvaluatesAgainstEachMapAndStaysUsableAfterAFailure)
{
    // The object keeps the text, and each call brings its own map. The last call, 8/2 = 4, shows
    // that the failed one left no reading position or partial result behind.
    ArithmeticExpression expression("PW/2");
    EXPECT_EQ(expression.evaluate({{"PW", 100}}), 50);
    EXPECT_EQ(expression.evaluate({{"PW", 30}}), 15);
    EXPECT_THROW(expression.evaluate({}), Velmora::CException);
    EXPECT_EQ(expression.evaluate({{"PW", 8}}), 4);
}

TEST(ArithmeticExpression, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    // A chain of minus signs nests like parentheses do, so both forms have to meet the depth
    // limit.
    const std::string parentheses = std::string(100000, '(') + "1" + std::string(100000, ')');
    const std::string minuses = std::string(100000, '-') + "1";
    for (const std::string& text : {parentheses, minuses})
    {
        double value = 0;
        EXPECT_EQ(Outcome(text, {}, value).rfind("Expression nested too deeply ", 0), 0u);
    }
    // 200 levels are still fine.
    EXPECT_EQ(ArithmeticExpression::Evaluate(std::string(200, '(') + "2" + std::string(200, ')'), {}), 2);
}
