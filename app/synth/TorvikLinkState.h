#pragma once

// The link's process-wide state, shared by the request exchange and the template transfers.

#include "app/core/Singleton.h"
#include "app/synth/TorvikTransfer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Velmora::TorvikRodaru::detail
{
class TorvikLinkState : public CSingleton<TorvikLinkState>
{
public:
    std::mutex timingMutex;
    TorvikLinkTiming timing;

    std::mutex sendMutex;
    std::recursive_mutex midiOutLock;

    // The request exchange. The flag and the code are read without the lock on the input thread;
    // the reply is written under the lock before the flag clears.
    std::atomic<bool> waiting{false};
    // Under replyMutex. A reset of the link stops the requests until the link's next task starts:
    // the wait under way ends, and every later request fails before it is sent.
    bool stopped = false;
    std::atomic<int> expectedCode{0};
    std::atomic<bool> shortWaiting{false};
    std::mutex replyMutex;
    std::condition_variable replyArrived;
    int minimumReplyLength = 0;
    bool answered = false;
    std::uint8_t replyByte = 0;
    TorvikSysexMessage replyRecord;
    juce::MidiMessage shortMessage;
    bool shortArrived = false;

    std::mutex collectedMutex;
    juce::MidiBuffer collected;

    // The template transfers.
    std::mutex listMutex;
    std::vector<TorvikTransfer::TemplateTransfer*> transfers;
    std::mutex recordMutex;
};

inline TorvikLinkTiming CurrentTiming()
{
    TorvikLinkState* state = TorvikLinkState::GetInstance();
    std::lock_guard<std::mutex> lock(state->timingMutex);
    return state->timing;
}
} // namespace Velmora::TorvikRodaru::detail
