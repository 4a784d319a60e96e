/*
 * Keeps a mutex-guarded set of listener pointers and hands each event to the listeners in it, in
 * no promised order; a listener subscribed twice is called once.
 */
#pragma once

#include <mutex>
#include <set>

namespace Velmora
{
// Listeners of one kind of event, called synchronously by Notify on the notifying thread.
template <typename T> class EventSource
{
public:
    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void OnEvent(const T& event) = 0;
    };

    virtual ~EventSource() = default;

    void Subscribe(IListener* listener)
    {
        std::lock_guard<std::mutex> lock(mListenersMutex);
        mListeners.insert(listener);
    }

    void Unsubscribe(IListener* listener)
    {
        std::lock_guard<std::mutex> lock(mListenersMutex);
        mListeners.erase(listener);
    }

    void Notify(const T& event)
    {
        // The copy lets OnEvent call Subscribe or Unsubscribe without deadlocking on the mutex. A
        // change made meanwhile counts from the next Notify, so a listener must outlive a round
        // already under way.
        std::set<IListener*> listeners;
        {
            std::lock_guard<std::mutex> lock(mListenersMutex);
            listeners = mListeners;
        }
        for (IListener* listener : listeners)
            if (listener != nullptr)
                listener->OnEvent(event);
    }

private:
    std::mutex mListenersMutex;
    std::set<IListener*> mListeners;
};
} // namespace Velmora
