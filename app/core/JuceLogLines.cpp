/*
 * Keeps early JUCE messages in a list and later forwards them to the log. JUCE calls logMessage,
 * which holds the line or writes it, depending on mPassing; Pass flips that flag once the log can
 * take lines. Flag and list share one mutex.
 */
#include "app/core/JuceLogLines.h"

#include "app/core/Log.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <string>
#include <vector>

namespace nrv
{
namespace
{
// More than JUCE ever says while the program starts.
constexpr std::size_t kHeldLineLimit = 100;

class JuceLogLines final : public juce::Logger
{
public:
    void Pass()
    {
        std::vector<std::string> held;
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mPassing = true;
            // Flag and list change in one locked step, so no line can be added to a list already
            // taken.
            held.swap(mHeld);
        }
        for (const std::string& line : held)
            Write(line);
    }

private:
    void logMessage(const juce::String& message) override
    {
        std::string line = message.toStdString();
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            if (!mPassing)
            {
                // Once 100 lines are held, further ones are dropped.
                if (mHeld.size() < kHeldLineLimit)
                    mHeld.push_back(std::move(line));
                return;
            }
        }
        Write(line);
    }

    static void Write(const std::string& line) { CSingleton<CLog>::GetInstance()->LogWarning("juce", line); }

    std::mutex mMutex;
    bool mPassing = false;
    std::vector<std::string> mHeld;
};

// Never destroyed: JUCE may still speak while static objects are destroyed.
JuceLogLines& Lines()
{
    static JuceLogLines* const lines = new JuceLogLines();
    return *lines;
}
} // namespace

void HoldJuceLogLines()
{
    juce::Logger::setCurrentLogger(&Lines());
}

void PassJuceLogLinesToLog()
{
    Lines().Pass();
}
} // namespace nrv
