#pragma once

#include "app/core/Log.h"
#include "tests/support/TestEnvironment.h"

#include <mutex>
#include <string>
#include <vector>

namespace nrv::test
{
// The log engine's lines while it lives, after reading `configuration` (a log configuration text
// such as "midi info\n" that opens the named categories down to a level).
// A class derived from it calls Detach first in its own destructor: any thread that logs may be
// inside Write until then, and by the time this destructor runs the derived part is gone.
class CapturedLogLines : public CLog::Output
{
public:
    explicit CapturedLogLines(const std::string& configuration)
    {
        const juce::File conf = DataRoot().getChildFile("log.conf");
        WriteFile(conf, configuration);
        CaptureStdout quiet;
        CSingleton<CLog>::GetInstance()->ReadConfiguration(conf.getFullPathName().toStdString(), "");
        CSingleton<CLog>::GetInstance()->SetOutput(this);
    }
    ~CapturedLogLines() { Detach(); }

    CapturedLogLines(const CapturedLogLines&) = delete;
    CapturedLogLines& operator=(const CapturedLogLines&) = delete;

    void Write(const std::string& line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
    }

    // Forgets the lines captured so far.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.clear();
    }

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    // Lines that contain `text`.
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        int count = 0;
        for (const auto& line : mLines)
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

protected:
    // Returns once no thread is inside Write any more; none enters it afterwards.
    void Detach()
    {
        if (!mAttached)
            return;
        mAttached = false;
        CSingleton<CLog>::GetInstance()->SetOutput(nullptr);
    }

private:
    bool mAttached = true;
    std::mutex mMutex;
    std::vector<std::string> mLines;
};
} // namespace nrv::test
