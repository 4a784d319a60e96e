/*
 * Puts the place of a throw into the exception text, logs how long a scope lived, and cuts a
 * qualified function name out of the compiler's signature text.
 */
#include "app/core/Exception.h"

#include "app/core/Log.h"
#include "platform/Process.h"

namespace Velmora
{
CException::CException(std::string message, const char* location, int line)
    : mMessage(std::move(message))
{
    mMessage += "(";
    mMessage += location != nullptr ? location : "";
    mMessage += "::Line ";
    mMessage += std::to_string(line);
    mMessage += ")";
}

CTiming::CTiming(const std::string& name, bool milliseconds)
    : mName(name)
    , mMilliseconds(milliseconds)
{
    mStart = nrv::platform::GetSystemTime100ns();
}

CTiming::~CTiming()
{
    const std::int64_t elapsed = GetElapsed();
    const std::string unit = GetUnit();
    CSingleton<CLog>::GetInstance()->Log("timing", CLog::kNotice, mName, " : ", elapsed, " ", unit);
}

std::int64_t CTiming::GetElapsed()
{
    mEnd = nrv::platform::GetSystemTime100ns();
    // The clock counts in steps of 100 ns: 25000 of them give 2 ms or 2500 micros.
    return (mEnd - mStart) / (mMilliseconds ? 10000 : 10);
}

std::string CTiming::GetUnit() const
{
    return mMilliseconds ? "ms" : "micros";
}
} // namespace Velmora

std::string nrv::QualifiedFunctionName(const char* prettyFunction)
{
    const std::string text = prettyFunction != nullptr ? prettyFunction : "";
    // The parameters go first because they may hold blanks: "void A::B(const int&)" becomes "void
    // A::B", then "A::B".
    const std::string signature = text.substr(0, text.find('('));
    const auto lastBlank = signature.rfind(' ');
    return lastBlank == std::string::npos ? signature : signature.substr(lastBlank + 1);
}
