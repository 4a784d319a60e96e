/*
 * Computes the value of an expression while reading it, by recursive descent and without building
 * a tree. Evaluate makes a parser for one text, and evaluate runs sum, which calls term, which
 * calls factor; a parenthesis leads from factor back to sum. They share mPosition, and each stops
 * at the first character it cannot use, so evaluate can recognise leftover text.
 */
#include "uilibrary/base/ArithmeticExpression.h"

#include "app/core/Exception.h"

#include <algorithm>

namespace Velmora
{
namespace
{
// Far beyond any real description; a longer run of "(" or "-" would exhaust the stack.
constexpr int kMaxDepth = 256;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps the depth counter right however a nested factor ends.
class DepthGuard
{
public:
    explicit DepthGuard(int& depth)
        : mDepth(depth)
    {
        ++mDepth;
    }
    ~DepthGuard() { --mDepth; }

private:
    int& mDepth;
};
} // namespace

// Only the space character goes; a tab stays. "1 2" becomes 12, and a variable whose name contains
// a space can never match.
ArithmeticExpression::ArithmeticExpression(const std::string& text)
    : mText(text)
{
    mText.erase(std::remove(mText.begin(), mText.end(), ' '), mText.end());
}

ArithmeticExpression::~ArithmeticExpression() = default;

double ArithmeticExpression::Evaluate(const std::string& text, const VariableMap& variables)
{
    ArithmeticExpression expression(text);
    return expression.evaluate(variables);
}

double ArithmeticExpression::evaluate(const VariableMap& variables)
{
    mPosition = 0;
    mDepth = 0;
    const double value = sum(variables);
    // Text is left over when no operator follows a value, as in "2PW" or "2)": there is no implied
    // multiplication.
    if (mPosition < mText.size())
        throw CException("Unknown character in expression " + mText, "Velmora::ArithmeticExpression::evaluate",
                         __LINE__);
    return value;
}

// The end mark can also occur in the text, so factor tests the position to recognise the real end.
char ArithmeticExpression::Peek() const { return mPosition < mText.size() ? mText[mPosition] : mEnd; }

char ArithmeticExpression::Get()
{
    const char c = Peek();
    ++mPosition;
    return c;
}

// Groups from the left: "10-4-3" is 6, then 3.
double ArithmeticExpression::sum(const VariableMap& variables)
{
    double value = term(variables);
    for (char c = Peek(); c == '+' || c == '-'; c = Peek())
    {
        Get();
        const double right = term(variables);
        value = c == '+' ? value + right : value - right;
    }
    return value;
}

// Works on doubles, so "7/2" is 3.5, and a zero divisor throws nothing here.
double ArithmeticExpression::term(const VariableMap& variables)
{
    double value = factor(variables);
    for (char c = Peek(); c == '*' || c == '/'; c = Peek())
    {
        Get();
        const double right = factor(variables);
        value = c == '*' ? value * right : value / right;
    }
    return value;
}

// Unary minus binds tighter than the other operators, so "-2*3" is (-2)*3 and "2*-3" is accepted.
// Each minus and each parenthesis adds one level of depth.
double ArithmeticExpression::factor(const VariableMap& variables)
{
    DepthGuard guard(mDepth);
    if (mDepth > kMaxDepth)
        throw CException("Expression nested too deeply " + mText, "Velmora::ArithmeticExpression::factor", __LINE__);

    const char c = Peek();
    if (c == '-')
    {
        Get();
        return -factor(variables);
    }
    // Digits are tried before names, so a variable whose name starts with a digit is never
    // reached.
    if (IsDigit(c) || c == '.')
        return number();
    if (c == '(')
    {
        Get();
        const double value = sum(variables);
        if (Peek() != ')')
            throw CException("Mismatching parenthesis in expression" + mText, "Velmora::ArithmeticExpression::factor",
                             __LINE__);
        Get();
        return value;
    }
    if (mPosition >= mText.size())
        throw CException("Unexpected end of expression " + mText, "Velmora::ArithmeticExpression::factor", __LINE__);
    return constant(variables);
}

// Reads no exponent and one point at most: "1e3" stops at "e" and "1.2.3" at the second point,
// which evaluate then refuses. A lone "." counts as 0.
double ArithmeticExpression::number()
{
    // Digit by digit, so 0.3 is 3 x 0.1 exactly as the descriptions were laid out with.
    double value = 0.0;
    while (IsDigit(Peek()))
        value = value * 10.0 + (Get() - '0');
    if (Peek() == '.')
    {
        Get();
        double weight = 0.1;
        while (IsDigit(Peek()))
        {
            value += (Get() - '0') * weight;
            weight *= 0.1;
        }
    }
    return value;
}

double ArithmeticExpression::constant(const VariableMap& variables)
{
    // The first name in ascending order that the text continues with wins.
    const std::size_t left = mText.size() - mPosition;
    // With P and PW both defined, "PW" matches P and stops at W, so no variable name should begin
    // with another.
    for (const auto& [name, value] : variables)
    {
        // An empty name would match anywhere without moving the position.
        if (name.empty() || name.size() > left)
            continue;
        if (mText.compare(mPosition, name.size(), name) == 0)
        {
            mPosition += name.size();
            return value;
        }
    }
    throw CException("Unknown character in expression " + mText, "Velmora::ArithmeticExpression::constant", __LINE__);
}
} // namespace Velmora
