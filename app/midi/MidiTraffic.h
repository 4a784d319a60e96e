#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace nrv
{
// Carries the MIDI messages sent and received to listeners on the message thread, in the order
// they were added. A burst of traffic costs one posted update, not one per message: the first
// message of a batch posts it, later ones only join the batch until the message thread takes it.
class MidiTraffic : private juce::AsyncUpdater
{
public:
    // One message sent or received, as each listener's handleMessage receives it.
    class MidiComMessage : public juce::Message
    {
    public:
        MidiComMessage(const juce::MidiMessage& midiMessage, int messageDirection)
            : message(midiMessage)
            , direction(messageDirection)
        {
        }
        MidiComMessage(juce::MidiMessage&& midiMessage, int messageDirection)
            : message(std::move(midiMessage))
            , direction(messageDirection)
        {
        }

        juce::MidiMessage message;
        int direction; // 1 received, 0 sent
    };

    MidiTraffic() = default;
    ~MidiTraffic() override;

    MidiTraffic(const MidiTraffic&) = delete;
    MidiTraffic& operator=(const MidiTraffic&) = delete;

    // Message thread. A listener that is destroyed without being removed is skipped.
    void AddListener(juce::MessageListener* listener);
    void RemoveListener(juce::MessageListener* listener);

    // Any thread. Dropped when there is no message loop to deliver it or no listener.
    void Add(const juce::MidiMessage& message, int direction);

    // Message thread: delivers what is waiting now instead of when the posted update arrives.
    void DeliverPending();

private:
    struct Entry
    {
        juce::MidiMessage message;
        int direction;
    };

    void handleAsyncUpdate() override;

    std::mutex mMutex;
    std::vector<Entry> mPending; // guarded by mMutex
    bool mHasListeners = false;  // guarded by mMutex
    // Message thread only: the batch being delivered and the next message of it to deliver.
    std::vector<Entry> mDelivering;
    std::size_t mNext = 0;
    std::vector<juce::WeakReference<juce::MessageListener>> mListeners;
};
} // namespace nrv
