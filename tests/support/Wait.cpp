#include "tests/support/Wait.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace nrv::test
{
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    return true;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    // Quick to notice a state that comes at once, and light on a machine that is slow to get there.
    auto step = std::chrono::milliseconds(1);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    return true;
}

bool DeliverPosted(std::chrono::milliseconds patience)
{
    auto delivered = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([delivered] { delivered->store(true); });
    return PumpUntil([&delivered] { return delivered->load(); }, patience);
}

void Pump(int milliseconds)
{
    // The loop stops at its time whatever it has delivered, and a loaded machine can spend all of
    // it elsewhere: what was posted before goes first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    DeliverPosted();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(left.count()));
}
} // namespace nrv::test
