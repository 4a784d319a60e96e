/*
 * Helpers that find the data root through the environment, move whole byte strings to and from
 * disk, and swap the buffer behind std::cout.
 */
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <iostream>
#include <random>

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
    // JUCE deletes the file for no bytes: an empty text leaves an empty file.
    file.replaceWithData(text.data(), text.size());
    if (text.empty())
        file.create();
}

std::string ReadFile(const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return std::string(static_cast<const char*>(data.getData()), data.getSize());
}

std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// mCaptured is declared before mPrevious, so its buffer exists when rdbuf installs it and hands
// back the old one.
CaptureStdout::CaptureStdout()
    : mPrevious(std::cout.rdbuf(mCaptured.rdbuf()))
{
}

CaptureStdout::~CaptureStdout()
{
    // Runs before mCaptured is destroyed, so std::cout is not left with a dead buffer; nested
    // captures must end in reverse order.
    std::cout.rdbuf(mPrevious);
}

std::string CaptureStdout::Text() const
{
    return mCaptured.str();
}
} // namespace nrv::test
