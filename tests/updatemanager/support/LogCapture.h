#pragma once

#include "app/core/Log.h"

#include <mutex>
#include <string>
#include <vector>

namespace nrv::test
{
// Collects every log line while it lives; `levels` is a log configuration text such as
// "web debug\ndownload debug\n" that lowers the named categories' thresholds.
class LogCapture : public CLog::Output
{
public:
    explicit LogCapture(const std::string& levels = "");
    ~LogCapture();

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;
    std::string All() const;

    void Write(const std::string& line) override;

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};
} // namespace nrv::test
