#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

// Ends the running test where a case it holds cannot run on this machine (a tool or a kernel
// feature missing): skipped, saying `why`; failed in CI (CI=true), where every case must run.
// Failures found before it still count.
#define NRV_SKIP_OR_FAIL_IN_CI(why)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (nrv::test::InCi())                                                                                         \
        {                                                                                                              \
            ADD_FAILURE() << (why) << " (CI=true: every case must run)";                                               \
            return;                                                                                                    \
        }                                                                                                              \
        GTEST_SKIP() << (why);                                                                                         \
    } while (false)

namespace nrv::test
{
// Whether the tests run in CI (the environment's CI=true).
inline bool InCi()
{
    const char* value = std::getenv("CI");
    return value != nullptr && std::strcmp(value, "true") == 0;
}

// The data root of the running test: a fresh temporary folder that NORVANE_DATA_ROOT points to.
juce::File DataRoot();

// Writes `text` into `file`, creating its folders (an empty text makes an empty file).
void WriteFile(const juce::File& file, const std::string& text);

// Whole contents of a file, byte for byte.
std::string ReadFile(const juce::File& file);

// `count` bytes of a fixed pseudo-random sequence, the same for the same seed.
std::string RandomBytes(std::size_t count, unsigned seed);

// Sends everything written to std::cout into a string for as long as it lives.
class CaptureStdout
{
public:
    CaptureStdout();
    ~CaptureStdout();
    std::string Text() const;

private:
    std::ostringstream mCaptured;
    std::streambuf* mPrevious;
};
} // namespace nrv::test
