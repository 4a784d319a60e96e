#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>

namespace nrv::test
{
// The JSON text as a value; fails the test when it does not parse.
inline juce::var ParseJson(const std::string& text)
{
    juce::var result;
    const juce::Result parsed = juce::JSON::parse(juce::String(text), result);
    EXPECT_TRUE(parsed.wasOk()) << parsed.getErrorMessage() << " in " << text;
    return result;
}

// The text of the std::exception that `action` throws; empty when it throws none.
template <typename Action> std::string ThrownText(Action&& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return {};
}
} // namespace nrv::test
