/*
 * Installs itself as the output of the CLog singleton for its lifetime and keeps what it receives
 * in mLines. The same mutex guards writing and reading, so a test may look at the log while other
 * threads add to it.
 */
#include "tests/updatemanager/support/LogCapture.h"

#include "tests/support/TestEnvironment.h"

namespace nrv::test
{
LogCapture::LogCapture(const std::string& levels)
{
    if (!levels.empty())
    {
        const juce::File conf = DataRoot().getChildFile("update-log.conf");
        WriteFile(conf, levels);
        CaptureStdout quiet;
        CSingleton<CLog>::GetInstance()->ReadConfiguration(conf.getFullPathName().toStdString(), "");
    }
    CSingleton<CLog>::GetInstance()->SetOutput(this);
}

LogCapture::~LogCapture()
{
    CSingleton<CLog>::GetInstance()->SetOutput(nullptr);
}

void LogCapture::Write(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.push_back(line);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

bool LogCapture::Contains(const std::string& text) const
{
    // The lines are searched as one joined text. All takes the lock itself; std::mutex must not be
    // locked twice by one thread.
    return All().find(text) != std::string::npos;
}

std::string LogCapture::All() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::string all;
    for (const auto& line : mLines)
        all += line;
    return all;
}
} // namespace nrv::test
