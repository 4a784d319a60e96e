// Arbitrary text as a geometry expression over a few variables: evaluation ends with a value or
// the evaluator's own exception, never a crash.
#include "app/core/Exception.h"
#include "uilibrary/base/ArithmeticExpression.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Velmora::VariableMap variables{{"PW", 320}, {"PH", 200}, {"PXB", 0}, {"PXE", 10},
                                                {"W", 1},    {"WIDTH", 2}, {"FILL", -1}};
    try
    {
        Velmora::ArithmeticExpression::Evaluate(std::string(reinterpret_cast<const char*>(data), size), variables);
    }
    catch (const Velmora::CException&)
    {
    }
    return 0;
}
