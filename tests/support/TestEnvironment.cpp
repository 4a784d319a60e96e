#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <iostream>

namespace nrv::test
{
juce::File DataRoot()
{
    const char* root = std::getenv("NORVANE_DATA_ROOT");
    return juce::File(root != nullptr ? juce::String(root) : juce::String());
}

void WriteFile(const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData(text.data(), text.size());
}

std::string ReadFile(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

CaptureStdout::CaptureStdout()
    : mPrevious(std::cout.rdbuf(mCaptured.rdbuf()))
{
}

CaptureStdout::~CaptureStdout()
{
    std::cout.rdbuf(mPrevious);
}

std::string CaptureStdout::Text() const
{
    return mCaptured.str();
}
} // namespace nrv::test
