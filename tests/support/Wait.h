#pragma once

#include <chrono>
#include <functional>

namespace nrv::test
{
// How long a test waits for a state it needs before it gives up. Generous on purpose: a loaded
// two-core machine running sanitized builds can stall a thread for seconds, and every wait returns
// as soon as its state holds, so a passing test never waits this long.
inline constexpr std::chrono::milliseconds kPatience{60000};
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// Runs the message loop (call it on the message thread) until `done` holds; false when it still
// does not after `patience`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// The same for any other thread: checks `done` without running messages, first every millisecond,
// then less often, at most 50 ms apart.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience);

// Runs the message loop until every message posted before the call has been delivered: the queue
// is first in, first out, so a marker posted now comes after them. Messages those post, and timers,
// may still be pending.
bool DeliverPosted(std::chrono::milliseconds patience = kPatience);

// Delivers what was posted, then runs the message loop for what is left of `milliseconds`: only
// for checks that something does not happen, and for letting real time go by; never to wait for
// a state.
void Pump(int milliseconds);
} // namespace nrv::test
