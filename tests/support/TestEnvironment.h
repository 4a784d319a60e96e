#pragma once

#include <juce_core/juce_core.h>

#include <sstream>
#include <string>

namespace nrv::test
{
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
