#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace Velmora
{
// The program's exception: the message followed by "(location::Line N)".
class CException : public std::exception
{
public:
    CException(std::string message, const char* location, int line);

    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    std::string mMessage;
};

// Logs its name and the time it lived in category "timing" when it goes out of scope.
class CTiming
{
public:
    explicit CTiming(const std::string& name, bool milliseconds = true);
    virtual ~CTiming();

    CTiming(const CTiming&) = delete;
    CTiming& operator=(const CTiming&) = delete;

    // Time since construction in the timer's unit; reads the clock again on every call.
    virtual std::int64_t GetElapsed();
    virtual std::string GetUnit() const;

private:
    std::string mName;
    bool mMilliseconds;
    std::int64_t mStart = 0;
    std::int64_t mEnd = 0;
};
} // namespace Velmora

namespace nrv
{
// "nrv::Item::Item" out of the compiler's "nrv::Item::Item(const juce::var&)".
std::string QualifiedFunctionName(const char* prettyFunction);
} // namespace nrv

// Throws a CException located at the current function and line.
#define NRV_THROW(message)                                                                                          \
    throw ::Velmora::CException((message), ::nrv::QualifiedFunctionName(__PRETTY_FUNCTION__).c_str(), __LINE__)
