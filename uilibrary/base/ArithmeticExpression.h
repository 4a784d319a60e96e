#pragma once

#include <map>
#include <string>

namespace Velmora
{
// The variables of one evaluation, in ascending byte order of their names.
using VariableMap = std::map<std::string, double>;

// Evaluates the small arithmetic texts of UI descriptions (positions, sizes, offsets) such as
// "PW-20" or "(PH-2*PYE)/3": + - * / with the usual precedence, parentheses, unary minus,
// decimal numbers and the caller's variables. Failures throw Velmora::CException.
class ArithmeticExpression
{
public:
    // Keeps the text with every blank removed.
    explicit ArithmeticExpression(const std::string& text);
    ~ArithmeticExpression();

    // Starts again at the beginning of the text on every call.
    double evaluate(const VariableMap& variables);

    static double Evaluate(const std::string& text, const VariableMap& variables);

private:
    char Peek() const;
    char Get();
    double sum(const VariableMap& variables);
    double term(const VariableMap& variables);
    double factor(const VariableMap& variables);
    double number();
    double constant(const VariableMap& variables);

    char mEnd = '$';
    std::string mText;
    std::size_t mPosition = 0;
    int mDepth = 0;
};
} // namespace Velmora
