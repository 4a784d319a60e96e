#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace nrv
{
// Every singleton registers how to release itself when it is first created, so that all of them
// can be dropped at once and the next use starts afresh. Released newest first.
void RegisterSingletonRelease(void (*release)());
void ReleaseAllSingletons();
} // namespace nrv

// One process-wide instance of T, created on first use under T's own lock, released early by its
// owner or otherwise deleted at process exit. T derives from CSingleton<T>.
template <typename T>
class CSingleton
{
public:
    static T* GetInstance()
    {
        if (T* instance = sHolder.instance.load(std::memory_order_acquire))
            return instance;
        return CreateInstance();
    }

    // A later GetInstance creates a fresh instance.
    static void ReleaseInstance()
    {
        if (sHolder.instance.load(std::memory_order_acquire) == nullptr)
            return;
        std::lock_guard<std::mutex> lock(sMutex);
        std::unique_ptr<T> released(sHolder.instance.exchange(nullptr, std::memory_order_acq_rel));
    }

    virtual ~CSingleton() = default;

protected:
    CSingleton() = default;

    // T's constructor runs under the lock, so it must not ask for its own instance.
    static T* CreateInstance()
    {
        std::lock_guard<std::mutex> lock(sMutex);
        T* instance = sHolder.instance.load(std::memory_order_acquire);
        if (instance == nullptr)
        {
            instance = new T();
            sHolder.instance.store(instance, std::memory_order_release);
            nrv::RegisterSingletonRelease(&CSingleton::ReleaseInstance);
        }
        return instance;
    }

    struct Holder
    {
        std::atomic<T*> instance{nullptr};
        ~Holder() { delete instance.exchange(nullptr); }
    };

    static inline Holder sHolder;
    static inline std::mutex sMutex;
};
