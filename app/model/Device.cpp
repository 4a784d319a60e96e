/*
 * Holds the one current device and answers questions about its abilities, firmware version and
 * test modes. The instance is made on first use and registers its own release. The model owns its
 * protocol object, which is deleted ahead of the tables, and the control and item lists hold
 * addresses of table records, so they have to be rebuilt after the tables change.
 */
#include "app/model/Device.h"

#include "app/core/Log.h"
#include "app/core/Singleton.h"

#include <algorithm>
#include <string>

namespace nrv
{
namespace
{
Device* sInstance = nullptr;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// From the first decimal digit at or after `from` to the end; empty when there is none.
std::string FromFirstDigit(const std::string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (IsDigit(text[i]))
            return text.substr(i);
    return {};
}

std::string LeadingDigits(const std::string& text)
{
    std::size_t end = 0;
    while (end < text.size() && IsDigit(text[end]))
        ++end;
    return text.substr(0, end);
}

// Digit runs of any length compare by value; the difference is exact while it fits.
int CompareNumbers(const std::string& a, const std::string& b)
{
    const auto significant = [](const std::string& digits)
    {
        // Leading zeros carry no value, so "007" equals "7" and "000" becomes empty, which counts
        // as 0.
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string::npos ? std::string() : digits.substr(first);
    };
    const std::string x = significant(a);
    const std::string y = significant(b);
    if (x == y)
        return 0;
    // Nine digits fit an int, and so does the difference of two such numbers.
    if (x.size() <= 9 && y.size() <= 9)
        return (x.empty() ? 0 : std::stoi(x)) - (y.empty() ? 0 : std::stoi(y));
    // Without leading zeros the longer run is the larger number, and runs of equal length order as
    // text.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x < y ? -1 : 1;
}
} // namespace

const char* const Device::kTestModeNames[Device::kTestModeCount] = {"REPAIR", "QA", "PROD", "PCBA", "TEST"};

bool Field::IsDeviceGlobalParameter() const
{
    // The id comes from the current instance, even for a field that belongs to a Device built
    // apart.
    return IsDeviceGlobalParameter(Device::GetInstance()->deviceGlobalParametersId);
}

Device* Device::GetInstance()
{
    if (sInstance == nullptr)
    {
        sInstance = new Device();
        RegisterSingletonRelease(&Device::ReleaseInstance);
    }
    return sInstance;
}

void Device::ReleaseInstance()
{
    Device* instance = sInstance;
    // Cleared before the delete, so code run by the destructor cannot reach the dying object
    // through GetInstance.
    sInstance = nullptr;
    delete instance;
}

Device::~Device()
{
    // Members are destroyed in reverse order of declaration, which would leave the protocol,
    // declared first, until last; it has to go while the tables still exist.
    mProtocol.reset();
}

juce::String Device::GetTestModeName() const
{
    // Index 5 (no mode) is the usual state after a test description that names none.
    if (testModeIndex < 0 || testModeIndex >= kTestModeCount)
        return {};
    return kTestModeNames[testModeIndex];
}

bool Device::IsActionSupported(std::int32_t action) const
{
    switch (action)
    {
    case 0:
        return actions.store;
    case 1:
        return actions.recall;
    case 2:
        return actions.sync;
    default:
        return false;
    }
}

bool Device::HasFirmwareUpdater() const
{
    return std::any_of(alternatives.begin(), alternatives.end(),
                       [](const Alternative& alternative) { return alternative.hasFirmwareUpdater; });
}

std::vector<juce::String> Device::GetFamilyMemberIds(bool withUpdateOnly) const
{
    std::vector<juce::String> ids;
    const auto add = [&ids](const juce::String& id)
    {
        // A linear search instead of a set keeps the order of the alternatives. An empty id is
        // added like any other text, once.
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const Alternative& alternative : alternatives)
    {
        add(alternative.familyMemberId);
        if (withUpdateOnly)
            add(alternative.updateOnlyFamilyMemberId);
    }
    return ids;
}

std::set<std::int32_t> Device::GetBulkParamIds() const
{
    std::set<std::int32_t> ids;
    for (const BulkOperation& operation : bulkOperations)
        ids.insert(operation.paramId);
    return ids;
}

bool Device::UsesOkvarProtocol() const
{
    return mProtocol != nullptr && mProtocol->IsOkvarProtocol();
}

bool Device::MeetsMinFirmware(const juce::String& firmware) const
{
    // An unknown firmware version fails even when the description sets no minimum.
    if (firmware.isEmpty())
        return false;
    if (minFirmware.isEmpty())
        return true;
    return CompareVersions(firmware, minFirmware) >= 0;
}

int Device::CompareVersions(juce::String a, juce::String b)
{
    std::string ra = FromFirstDigit(a.toStdString(), 0);
    std::string rb = FromFirstDigit(b.toStdString(), 0);
    // Compares number by number and skips whatever stands between them. "1.10" is above "1.9"
    // because 10 - 9 is positive, and "v1.2" equals "1.2".
    while (!ra.empty() && !rb.empty())
    {
        const std::string na = LeadingDigits(ra);
        const std::string nb = LeadingDigits(rb);
        if (const int difference = CompareNumbers(na, nb); difference != 0)
            return difference;
        // Drops the number just compared, then moves on to the next digit.
        ra = FromFirstDigit(ra, na.size());
        rb = FromFirstDigit(rb, nb.size());
    }
    // All shared numbers were equal, so the version with a number left over is the higher one:
    // "1.2.0" orders after "1.2".
    if (!ra.empty())
        return 1;
    if (!rb.empty())
        return -1;
    return 0;
}

bool Device::FindTestMode(const juce::String& mode, std::int32_t& index)
{
    for (std::int32_t i = 0; i < kTestModeCount; ++i)
    {
        if (mode == kTestModeNames[i])
        {
            index = i;
            return true;
        }
    }
    return false;
}

void Device::SetConnected(bool isConnected, std::int32_t productId)
{
    connected = isConnected;
    connectedProductId = productId;
}

void Device::SetSynchronised(bool isSynchronised)
{
    // Logged on every call, even when the state stays the same.
    CSingleton<CLog>::GetInstance()->Log("midi", CLog::kNotice, name.toStdString(),
                                         isSynchronised ? " synchronised." : " desynchronised.");
    synchronised = isSynchronised;
}

void Device::SetProtocol(std::unique_ptr<IProtocol> protocol)
{
    if (protocol.get() == mProtocol.get())
    {
        // The argument and the member own the same object here; releasing the argument keeps it
        // from deleting the protocol still in use.
        protocol.release();
        return;
    }
    mProtocol = std::move(protocol);
}

void Device::Clear()
{
    // Pointers to these records held elsewhere dangle afterwards, which is why both lists are
    // emptied along with their tables.
    controls.clear();
    controlList.clear();
    items.clear();
    itemList.clear();
    itemTypes.clear();
    hierarchy.clear();
    fields.clear();
    shapes.clear();
    globalFieldGroups.clear();
    bulkOperations.clear();
    alternatives.clear();
}

void Device::RebuildLists()
{
    // The lists point into the table entries, so call this again after entries are added or
    // removed.
    controlList.clear();
    controlList.reserve(controls.size());
    for (auto& entry : controls)
        controlList.push_back(&entry.second);
    itemList.clear();
    itemList.reserve(items.size());
    for (auto& entry : items)
        itemList.push_back(&entry.second);
}
} // namespace nrv
