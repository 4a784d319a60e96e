/*
 * Joins signals to slots by name at run time. Signals and Slots resolve a name to an entry with a
 * type code and a boost::any value, and SignalConnector compares the codes, then unpacks both
 * values with the C++ types of that code. The resulting connection is held twice: the source keeps
 * it by key to refuse duplicates, and the destination keeps it so that its destructor can end it.
 */
#include "uilibrary/base/SignalsSlots.h"

#include <stdexcept>
#include <tuple>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// All four fields take part, as in operator==, so the same two objects can be joined several times
// through different names.
bool ConnectionKey::operator<(const ConnectionKey& other) const
{
    return std::tie(source, signalName, destination, slotName) <
           std::tie(other.source, other.signalName, other.destination, other.slotName);
}

bool ConnectionKey::operator==(const ConnectionKey& other) const
{
    return std::tie(source, signalName, destination, slotName) ==
           std::tie(other.source, other.signalName, other.destination, other.slotName);
}

namespace
{
// Serves signal and slot tables alike. A null table with count 0 finds nothing, which covers an
// object without a table. The result points into the table, so the table must stay alive.
template <typename Table> const Table* FindInTable(const Table* table, std::size_t count, const std::string& name)
{
    // The first character rules out most entries before a whole comparison.
    for (std::size_t i = 0; i < count; ++i)
        if (!name.empty() && name[0] == table[i].name[0] && name == table[i].name)
            return &table[i];
    return nullptr;
}

// The names of an added table that the object registered before it: those registrations stay,
// as a second registration of a name would have been refused.
template <typename Table>
void WarnRegisteredTwice(const std::map<std::string, SignalSlotEntry>& registry, const Table* table, std::size_t count,
                         const char* what)
{
    // Without registrations of its own the object can have no clash, which saves walking the
    // table.
    if (registry.empty())
        return;
    for (std::size_t i = 0; i < count; ++i)
        if (registry.count(table[i].name) != 0)
            NRV_LOG_LOCATED("internal", CLog::kWarning, what, table[i].name);
}

// Taking the arrays by reference lets N follow kAddedTables. Places fill from the front and null
// marks a free one, which FindInAdded relies on; when none is free it throws.
template <typename Table, std::size_t N>
void AddTable(const Table* (&tables)[N], std::size_t (&counts)[N], const Table* table, std::size_t count)
{
    for (std::size_t i = 0; i < N; ++i)
        if (tables[i] == nullptr)
        {
            tables[i] = table;
            counts[i] = count;
            return;
        }
    throw std::logic_error("too many shared signal or slot tables");
}

// Stops at the first free place. The table added earlier wins when two hold the same name.
template <typename Table, std::size_t N>
const Table* FindInAdded(const Table* const (&tables)[N], const std::size_t (&counts)[N], const std::string& name)
{
    for (std::size_t i = 0; i < N && tables[i] != nullptr; ++i)
        if (const Table* found = FindInTable(tables[i], counts[i], name))
            return found;
    return nullptr;
}
} // namespace

// Compares the new names with the object's own registrations only, not with the other tables. The
// warning does not stop the table from being added.
void Signals::AddSharedSignals(const SharedSignal* table, std::size_t count)
{
    WarnRegisteredTwice(mRegistry, table, count, "signal is registered for the second time : ");
    AddTable(mAddedShared, mAddedSharedCount, table, count);
}

void Slots::AddSharedSlots(const SharedSlot* table, std::size_t count)
{
    WarnRegisteredTwice(mRegistry, table, count, "slot is registered for the second time : ");
    AddTable(mAddedShared, mAddedSharedCount, table, count);
}

// Searches the tables but not mRegistry. Registration uses it to refuse a name a table already
// offers; GetSignal cannot use it, because the registry comes between the first table and the
// added ones there.
const Signals::SharedSignal* Signals::FindShared(const std::string& name) const
{
    if (const SharedSignal* found = FindInTable(mShared, mSharedCount, name))
        return found;
    return FindInAdded(mAddedShared, mAddedSharedCount, name);
}

const Slots::SharedSlot* Slots::FindShared(const std::string& name) const
{
    if (const SharedSlot* found = FindInTable(mShared, mSharedCount, name))
        return found;
    return FindInAdded(mAddedShared, mAddedSharedCount, name);
}

// In the order of registration: the first table, the object's own entries, the added table.
bool Signals::GetSignal(const std::string& name, SignalSlotEntry& entry) const
{
    const SharedSignal* shared = FindInTable(mShared, mSharedCount, name);
    // When the first table has the name, end() stands in for a search not made, so the registry
    // cannot override that table.
    const auto found = shared == nullptr ? mRegistry.find(name) : mRegistry.end();
    if (shared == nullptr && found == mRegistry.end())
        shared = FindInAdded(mAddedShared, mAddedSharedCount, name);
    if (shared != nullptr)
    {
        // The getter needs a changeable owner because a lazy signal is created on use, hence the
        // const_cast in this const lookup.
        entry = SignalSlotEntry{name, shared->type, shared->get(const_cast<Signals&>(*this))};
        return true;
    }
    // Reached only when all three places lack the name; entry is then left untouched.
    if (found == mRegistry.end())
    {
        NRV_LOG_LOCATED("internal", CLog::kWarning, "this signal is not registered: ", name);
        return false;
    }
    // Copies the stored pointer, not the signal, so the entry still refers to the object's own
    // signal.
    entry = found->second;
    return true;
}

bool Slots::GetSlot(const std::string& name, SignalSlotEntry& entry) const
{
    const SharedSlot* shared = FindInTable(mShared, mSharedCount, name);
    const auto found = shared == nullptr ? mRegistry.find(name) : mRegistry.end();
    if (shared == nullptr && found == mRegistry.end())
        shared = FindInAdded(mAddedShared, mAddedSharedCount, name);
    if (shared != nullptr)
    {
        // Calls the table's make function on each lookup, whereas a registered slot below is
        // copied from the registry.
        entry = SignalSlotEntry{name, shared->type, shared->make(const_cast<Slots&>(*this))};
        return true;
    }
    if (found == mRegistry.end())
    {
        NRV_LOG_LOCATED("internal", CLog::kWarning, "this slot is not registered: ", name);
        return false;
    }
    entry = found->second;
    return true;
}

// The connections are handles shared with the source's map, so ending them here makes connected()
// false there. Disconnecting one that has already ended does nothing.
Slots::~Slots()
{
    for (boost::signals2::connection& connection : mIncoming)
        connection.disconnect();
}

// Answers without the warning that GetSlot logs for an unknown name, so it suits a mere test.
bool Slots::HasSlot(std::string name) const
{
    return mRegistry.count(name) != 0 || FindShared(name) != nullptr;
}

// Owns neither object and does not test the pointers later, so both must be valid when Connect or
// CheckConnection is called.
SignalConnector::SignalConnector(Signals* source, Slots* destination)
    : mSource(source)
    , mDestination(destination)
{
}

bool SignalConnector::CheckConnection(const std::string& signalName, const std::string& slotName,
                                      SignalSlotEntry& signal, SignalSlotEntry& slot)
{
    // The slot is not looked up when the signal is missing, so the warning logged before this
    // error names the first one that failed.
    const bool found = mSource->GetSignal(signalName, signal) && mDestination->GetSlot(slotName, slot);
    if (!found)
    {
        NRV_LOG_LOCATED("description", CLog::kError, "This signal or slot does not exist in this component");
        return false;
    }
    // Codes must be equal, with no conversion: an int signal (1) does not join a double slot (7).
    if (signal.type != slot.type)
    {
        NRV_LOG_LOCATED("description", CLog::kError, "This signal type is not compatible with this slot type");
        return false;
    }
    return true;
}

// Returns false for each failure it logs, but a value whose C++ type does not fit its code throws
// from ConnectTyped.
bool SignalConnector::Connect(const std::string& signalName, const std::string& slotName)
{
    SignalSlotEntry signal;
    SignalSlotEntry slot;
    if (!CheckConnection(signalName, slotName, signal, slot))
        return false;

    // Both codes are equal by now, so the signal's code speaks for both. The types of each case
    // must match those used at registration, and a new code needs a case here.
    switch (signal.type)
    {
    case 0:
        return ConnectTyped<>(signal, slot);
    case 1:
        return ConnectTyped<int>(signal, slot);
    case 2:
        return ConnectTyped<int, int>(signal, slot);
    case 3:
        return ConnectTyped<int, float>(signal, slot);
    case 4:
        return ConnectTyped<const std::string&>(signal, slot);
    case 5:
        return ConnectTyped<const std::string&, const std::string&>(signal, slot);
    case 6:
        return ConnectTyped<const std::string&, int>(signal, slot);
    case 7:
        return ConnectTyped<double>(signal, slot);
    case 8:
        return ConnectTyped<double, double>(signal, slot);
    // Reached when both sides carry the same unknown code, which the equality test lets through.
    default:
        NRV_LOG_LOCATED("description", CLog::kError, "This signal type does not exist");
        return false;
    }
}

template <typename... Args>
bool SignalConnector::ConnectTyped(const SignalSlotEntry& signal, const SignalSlotEntry& slot)
{
    CLog* log = CSingleton<CLog>::GetInstance();
    // A value of another kind than the code says throws boost::bad_any_cast.
    Signal<Args...>* const target = SignalOf<Args...>(signal);
    // Null means the entry holds a null pointer; a wrong type has already thrown. A lazy signal
    // gets its Boost object in this step, even if the join is refused below.
    if (target == nullptr)
    {
        log->Log("internal", CLog::kError, "any_cast<boost::signals2::signal<??? *> failed ");
        return false;
    }
    const auto callable = boost::any_cast<SlotFunction<Args...>>(slot.value);
    // An empty std::function would connect but throw std::bad_function_call at the first emission.
    if (!callable)
    {
        log->Log("internal", CLog::kError, "any_cast<boost::signals2::slot<??? *> failed ");
        return false;
    }

    // The order follows the fields of ConnectionKey. Both names are strings, so swapping them
    // would still compile.
    const ConnectionKey key{slot.name, mDestination, signal.name, mSource};
    const auto existing = mSource->mConnections.find(key);
    // A connection that ended with its destination no longer counts.
    if (existing != mSource->mConnections.end() && existing->second.connected())
    {
        log->Log("internal", CLog::kError, "connection already exists");
        return false;
    }

    // Slots joined this way run in the order in which they were joined.
    const boost::signals2::connection connection = target->connect(callable, boost::signals2::at_back);
    // Assignment is needed because an ended connection may still sit under this key; emplace would
    // keep the old one.
    mSource->mConnections[key] = connection;
    mDestination->mIncoming.push_back(connection);
    return true;
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
