#pragma once

#include "basictools/LocatedLog.h"

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// The call signature a signal and a slot share; only equal codes can be joined.
//  0 ()  1 (int)  2 (int, int)  3 (int, float)  4 (text)  5 (text, text)  6 (text, int)
//  7 (double)  8 (double, double)
using SignalType = int;

template <typename... Args>
using Signal = boost::signals2::signal<void(Args...)>;
template <typename... Args>
using SlotFunction = std::function<void(Args...)>;

// A signal whose Boost object is made when it is first joined. Most signals of a view are never
// joined, and making one costs several allocations; emitting one never joined does nothing.
template <typename... Args> class LazySignal
{
public:
    Signal<Args...>& Get()
    {
        if (!mSignal)
            mSignal = std::make_unique<Signal<Args...>>();
        return *mSignal;
    }
    template <typename... Values> void operator()(Values&&... values)
    {
        if (mSignal)
            (*mSignal)(std::forward<Values>(values)...);
    }
    void disconnect_all_slots()
    {
        if (mSignal)
            mSignal->disconnect_all_slots();
    }

private:
    std::unique_ptr<Signal<Args...>> mSignal;
};

// One registered signal (a pointer to the signal object, not owned) or slot (its callable).
struct SignalSlotEntry
{
    std::string name;
    SignalType type = 0;
    boost::any value;
};

// The signal object behind an entry, made on first use when it is lazy. A value of another kind
// than Args throws boost::bad_any_cast.
template <typename... Args> Signal<Args...>* SignalOf(const SignalSlotEntry& entry)
{
    if (auto* const* lazy = boost::any_cast<LazySignal<Args...>*>(&entry.value))
        return *lazy != nullptr ? &(*lazy)->Get() : nullptr;
    return boost::any_cast<Signal<Args...>*>(entry.value);
}

class Signals;
class Slots;

struct ConnectionKey
{
    std::string slotName;
    const Slots* destination = nullptr;
    std::string signalName;
    const Signals* source = nullptr;

    bool operator<(const ConnectionKey& other) const;
    bool operator==(const ConnectionKey& other) const;
};

// The named signals of a component or action. The signal objects are members of the object that
// registers them.
class Signals
{
public:
    Signals() = default;
    virtual ~Signals() = default;
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // A signal every object of a class offers alike: its entry is made only when it is asked for.
    // `get` gives the Signal or LazySignal pointer of the object.
    struct SharedSignal
    {
        const char* name;
        SignalType type;
        boost::any (*get)(Signals& owner);
    };

    // The first registration of a name wins.
    template <typename... Args>
    void RegisterSignal(std::string name, SignalType type, Signal<Args...>* signal)
    {
        if (mRegistry.count(name) != 0 || FindShared(name) != nullptr)
        {
            NRV_LOG_LOCATED("internal", CLog::kWarning, "signal is registered for the second time : ", name);
            return;
        }
        mRegistry.emplace(name, SignalSlotEntry{name, type, boost::any(signal)});
    }
    template <typename... Args> void RegisterSignal(std::string name, SignalType type, LazySignal<Args...>* signal)
    {
        if (mRegistry.count(name) != 0 || FindShared(name) != nullptr)
        {
            NRV_LOG_LOCATED("internal", CLog::kWarning, "signal is registered for the second time : ", name);
            return;
        }
        mRegistry.emplace(name, SignalSlotEntry{name, type, boost::any(signal)});
    }
    // A table that outlives the object; registered before any other signal of the object.
    void RegisterSharedSignals(const SharedSignal* table, std::size_t count)
    {
        mShared = table;
        mSharedCount = count;
    }
    // A derived class's own table (two at most), looked up after the first one and the tables
    // added before; its names differ from theirs. A name the object registered already keeps that
    // registration.
    void AddSharedSignals(const SharedSignal* table, std::size_t count);

    bool GetSignal(const std::string& name, SignalSlotEntry& entry) const;
    // Whether any of these signals was ever joined by name (a cheap test before an emission).
    bool HasNamedConnections() const { return !mConnections.empty(); }

private:
    friend class SignalConnector;

    const SharedSignal* FindShared(const std::string& name) const;

    std::map<std::string, SignalSlotEntry> mRegistry;
    std::map<ConnectionKey, boost::signals2::connection> mConnections;
    const SharedSignal* mShared = nullptr;
    std::size_t mSharedCount = 0;
    // The tables of derived classes, in the order they were added.
    static constexpr std::size_t kAddedTables = 2;
    const SharedSignal* mAddedShared[kAddedTables] = {};
    std::size_t mAddedSharedCount[kAddedTables] = {};
};

// The named slots of a component or action.
class Slots
{
public:
    Slots() = default;
    virtual ~Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    // A slot every object of a class offers alike: its callable is made only when it is asked for.
    struct SharedSlot
    {
        const char* name;
        SignalType type;
        boost::any (*make)(Slots& owner);
    };

    // The first registration of a name wins.
    template <typename... Args>
    void RegisterSlot(std::string name, SignalType type, SlotFunction<Args...> slot)
    {
        if (mRegistry.count(name) != 0 || FindShared(name) != nullptr)
        {
            NRV_LOG_LOCATED("internal", CLog::kWarning, "slot is registered for the second time : ", name);
            return;
        }
        mRegistry.emplace(name, SignalSlotEntry{name, type, boost::any(std::move(slot))});
    }
    // A table that outlives the object; registered before any other slot of the object.
    void RegisterSharedSlots(const SharedSlot* table, std::size_t count)
    {
        mShared = table;
        mSharedCount = count;
    }
    // A derived class's own table (two at most), looked up after the first one and the tables
    // added before; its names differ from theirs. A name the object registered already keeps that
    // registration.
    void AddSharedSlots(const SharedSlot* table, std::size_t count);

    bool GetSlot(const std::string& name, SignalSlotEntry& entry) const;
    bool HasSlot(std::string name) const;

private:
    friend class SignalConnector;

    const SharedSlot* FindShared(const std::string& name) const;

    std::map<std::string, SignalSlotEntry> mRegistry;
    const SharedSlot* mShared = nullptr;
    std::size_t mSharedCount = 0;
    // The tables of derived classes, in the order they were added.
    static constexpr std::size_t kAddedTables = 2;
    const SharedSlot* mAddedShared[kAddedTables] = {};
    std::size_t mAddedSharedCount[kAddedTables] = {};
    // Ended when this object goes, so a slot of a destroyed object is never called. Ending them
    // here costs nothing per emission, unlike tracking a lifetime token on every call.
    std::vector<boost::signals2::connection> mIncoming;
};

// Joins a named signal of one object to a named slot of another, once.
class SignalConnector
{
public:
    SignalConnector(Signals* source, Slots* destination);
    virtual ~SignalConnector() = default;

    bool CheckConnection(const std::string& signalName, const std::string& slotName, SignalSlotEntry& signal,
                         SignalSlotEntry& slot);
    bool Connect(const std::string& signalName, const std::string& slotName);

private:
    template <typename... Args> bool ConnectTyped(const SignalSlotEntry& signal, const SignalSlotEntry& slot);

    Signals* mSource;
    Slots* mDestination;
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
