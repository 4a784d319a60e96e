/*
 * Reads and writes tables of modulation slots held in plain parameters, and ties several such
 * tables together. A ModulationsCache turns a slot and component into a parameter id, converts
 * between item indices and parameter values, and reports changed sources and destinations through
 * its signals while it is active. MultiModulationsCache owns tables of one layout and builds a
 * link for each slot and component across them. Table k is binding k in every link, which lets
 * NotifyIdx switch tables and links with the same index.
 */
#include "uilibrary/preset/components/ModulationsCache.h"

#include "app/core/Exception.h"
#include "basictools/IntConversion.h"
#include "basictools/XmlTools.h"
#include "uilibrary/base/AliasExpansion.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/declarative/ViewLinked.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace Velmora::JuceVelmoraLib
{
using namespace DeclarativeUI;

namespace
{
// The decimal number at the start of the text (blanks and a sign allowed); 0 when there is none.
int LeadingInt(const XmlAttribute* attribute)
{
    // Copied by length so that strtol gets a terminated text. Where long is wider than int, the
    // clamp holds a huge number at INT_MAX instead of letting the cast change it.
    const std::string text(attribute->value(), attribute->value_size());
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}
} // namespace

// Only the first parameter id is looked up; the rest are taken as consecutive. With first id 100,
// two slots and no quantize, the table covers ids 100 to 105, and slot 1 has its source at 103.
// The count is computed in 64 bits, so a large slot number cannot overflow the product.
ModulationsCache* ModulationsCache::Create(XmlNode* element, const std::string& name, SmartComponentAttributes& context)
{
    const XmlAttribute* slotsAttribute = element->first_attribute("nb-slots");
    xml_tools::CheckAttribute(slotsAttribute, __FILE__, __LINE__, "nb-slots");
    const int nbSlots = LeadingInt(slotsAttribute);
    bool quantize = false;
    if (const XmlAttribute* quantizeAttribute = element->first_attribute("quantize"))
        quantize = xml_tools::GetBoolAttribute(quantizeAttribute, name);
    const int perSlot = quantize ? 4 : 3;
    const int first = GetParametersAttributes(element, name, context).mMainParameter.mParameterId;

    // A negative count makes reserve throw the standard length error.
    const std::int64_t count = static_cast<std::int64_t>(nbSlots) * perSlot;
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
        ids.push_back(static_cast<int>(first + k));
    return new ModulationsCache(name, context.mBuilder, ids, perSlot);
}

// The slot count is a whole-number division, so ids left over after the last full slot belong to
// no slot.
ModulationsCache::ModulationsCache(const std::string&, IParameterControllerGenerator* generator,
                                   const std::vector<int>& parameterIds, int nbParamsPerSlot)
    : IViewControlled(generator, parameterIds, nullptr)
    , mNbParamsPerSlot(nbParamsPerSlot)
    , mNbSlots(nbParamsPerSlot > 0 ? static_cast<int>(parameterIds.size()) / nbParamsPerSlot : 0)
{
    RegisterSignal("OneDestinationChanged", 1, &mOneDestinationChanged);
    RegisterSignal("OneSourceChanged", 1, &mOneSourceChanged);
}

ModulationsCache::~ModulationsCache() = default;

int ModulationsCache::GetParamId(int slot, int component) const
{
    return GetParamIdFromIndex(component + slot * mNbParamsPerSlot);
}

// Splits the value range into equal parts, one per item: with 5 items, 0.5 gives 2.5 and so item
// 2. A value of 1.0 would give 5, hence the cap at the last item.
int ModulationsCache::ReadIndex(int parameterId)
{
    IParameterController* controller = GetParameterController(parameterId);
    const int items = controller->GetNbItems();
    if (items < 1)
        return 0;
    // The registry keeps any float it is given, NaN and 1e30 included.
    const int index = Numbers::TruncateToInt(static_cast<float>(items) * controller->GetValue());
    return std::min(index, items - 1);
}

void ModulationsCache::WriteIndex(int parameterId, int index)
{
    const int last = GetParameterController(parameterId)->GetNbItems() - 1;
    // Spreads the items so that the last one lands on 1.0: item 3 of 5 is stored as 0.75, which
    // ReadIndex turns into 3.75 and back into 3. A single item has no such step, and dividing by 0
    // is avoided.
    const float value = last == 0 ? 0.0f : static_cast<float>(index) / static_cast<float>(last);
    // Framed on the first parameter's controller, so a host records the write as one gesture.
    IParameterController* frame = GetParameterController(0);
    frame->BeginChange();
    SetValue(parameterId, value, true);
    frame->EndChange();
}

int ModulationsCache::GetSourceIdx(int slot)
{
    return ReadIndex(GetSourceParamId(slot));
}

int ModulationsCache::GetDestinationIdx(int slot)
{
    return ReadIndex(GetDestinationParamId(slot));
}

// Slot 0 answers for the whole table.
int ModulationsCache::GetNbDestinations()
{
    if (mNbSlots <= 0)
        return -1;
    return GetParameterController(GetDestinationParamId(0))->GetNbItems();
}

// Compares the raw values, not the item indices: with 5 items a source value of 0.1 reads as item
// 0, yet the slot counts as used. The amount plays no part.
bool ModulationsCache::IsSlotUsed(int slot)
{
    return GetParameterController(GetSourceParamId(slot))->GetValue() != 0.0f ||
           GetParameterController(GetDestinationParamId(slot))->GetValue() != 0.0f;
}

int ModulationsCache::FindFirstFreeSlot()
{
    for (int slot = 0; slot < mNbSlots; ++slot)
        if (!IsSlotUsed(slot))
            return slot;
    return -1;
}

void ModulationsCache::SetSourceIdx(int slot, int index)
{
    WriteIndex(GetSourceParamId(slot), index);
}

void ModulationsCache::SetDestinationIdx(int slot, int index)
{
    WriteIndex(GetDestinationParamId(slot), index);
}

bool ModulationsCache::SetSlot(int slot, int sourceIndex, int destinationIndex)
{
    if (slot < 0 || slot >= mNbSlots)
        return false;
    SetSourceIdx(slot, sourceIndex);
    SetDestinationIdx(slot, destinationIndex);
    return true;
}

// Item 0 is written as value 0.0, the value IsSlotUsed tests for. The amount and the quantize
// switch keep their values.
bool ModulationsCache::ClearSlot(int slot)
{
    if (slot < 0 || slot >= mNbSlots)
        return false;
    SetSourceIdx(slot, 0);
    SetDestinationIdx(slot, 0);
    return true;
}

// Finds the slot from the distance to the first id, then confirms it by comparing ids. With first
// id 100 and 3 parameters per slot, id 104 is offset 4, slot 1, base 3, and matches the
// destination at entry 4. Id 105 matches neither entry, so an amount change sends no signal.
void ModulationsCache::OnParameterChanged(int parameterId)
{
    if (!mIsActive)
        return;
    const auto& entries = GetParameterControllerList();
    if (entries.empty() || mNbParamsPerSlot <= 0)
        return;
    // Taken in unsigned arithmetic: an id below the first gives a slot past the table.
    const auto offset = static_cast<std::int64_t>(parameterId) - entries.front().mParameterId;
    const unsigned slot = static_cast<unsigned>(offset) / static_cast<unsigned>(mNbParamsPerSlot);
    const std::size_t base = static_cast<std::size_t>(slot) * static_cast<std::size_t>(mNbParamsPerSlot);
    if (base + 1 >= entries.size())
        return;
    if (entries[base].mParameterId == parameterId)
        mOneSourceChanged(static_cast<int>(slot));
    else if (entries[base + 1].mParameterId == parameterId)
        mOneDestinationChanged(static_cast<int>(slot));
}

MultiModulationsCache* MultiModulationsCache::Create(XmlNode* element, const std::string& name,
                                                     IPresetManager* presetManager, SmartComponentAttributes& context)
{
    // A copy, so the aliases applied for each table stay out of the caller's context.
    SmartComponentAttributes local = context;
    std::vector<AliasExpansionEntry> entries;
    if (XmlNode* array = element->first_node("array"))
        entries = ReplaceNodeGetListOfAliasMap(array, local);
    else
        entries.push_back({AliasMap(), element});

    std::vector<std::unique_ptr<ModulationsCache>> caches;
    for (const AliasExpansionEntry& entry : entries)
    {
        ApplyAliases(entry.aliases, local);
        XmlNode* modulations = entry.node != nullptr ? entry.node->first_node("modulations") : nullptr;
        xml_tools::CheckNode(modulations, __FILE__, __LINE__, "modulations");
        caches.emplace_back(ModulationsCache::Create(modulations, "Modulations", local));
    }
    return new MultiModulationsCache(name, presetManager, context.mBuilder, std::move(caches));
}

MultiModulationsCache::MultiModulationsCache(const std::string& name, IPresetManager* presetManager,
                                             IParameterControllerGenerator* generator,
                                             std::vector<std::unique_ptr<ModulationsCache>> caches)
    : mPresetManager(presetManager)
{
    // Checked before front() is used, which needs at least one element.
    if (caches.empty())
        NRV_THROW("One ModulationCache is mandatory");
    const int perSlot = caches.front()->GetNbParamsPerSlot();
    if (perSlot < 3)
        NRV_THROW("Modulations parameters should be stored with src / dest / amount");
    const int nbSlots = caches.front()->GetNbSlots();
    for (auto& cache : caches)
    {
        if (cache->GetNbSlots() != nbSlots)
            NRV_THROW("All ModulationCache should have the same size");
        // A link over tables of different layouts would pair unrelated parameters.
        if (cache->GetNbParamsPerSlot() != perSlot)
            NRV_THROW("All ModulationCache should have the same number of parameters per slot");
    }
    // Every table starts flagged as active, matching the default inside ModulationsCache.
    for (auto& cache : caches)
        mCaches.emplace_back(true, std::move(cache));

    mLinks.reserve(static_cast<std::size_t>(nbSlots) * static_cast<std::size_t>(perSlot));
    for (int slot = 0; slot < nbSlots; ++slot)
        for (int component = 0; component < perSlot; ++component)
        {
            // Collected in the order of mCaches, which makes the binding number equal to the table
            // number. Two tables of 2 slots with 3 parameters give 6 links of 2 bindings each.
            std::vector<int> ids;
            ids.reserve(mCaches.size());
            for (const auto& entry : mCaches)
                ids.push_back(entry.second->GetParamId(slot, component));
            auto link = std::make_unique<ViewLinked>(name + "_Slot" + std::to_string(slot) + "_Param" +
                                                         std::to_string(component),
                                                     mPresetManager, generator, ids, ViewLinked::kNotified);
            // A link starts with its first binding only; every table is linked from the start.
            for (std::size_t k = 0; k < ids.size(); ++k)
                link->SetParamNotify(static_cast<int>(k), 1);
            mLinks.push_back(std::move(link));
        }
}

MultiModulationsCache::~MultiModulationsCache()
{
    mLinks.clear();
    mCaches.clear();
}

std::vector<ModulationsCache*> MultiModulationsCache::GetModulationsCaches() const
{
    std::vector<ModulationsCache*> caches;
    caches.reserve(mCaches.size());
    for (const auto& entry : mCaches)
        caches.push_back(entry.second.get());
    return caches;
}

// The first flagged table wins, so table 0 is returned until NotifyIdx changes the flags.
ModulationsCache* MultiModulationsCache::GetActiveModulationsCache() const
{
    for (const auto& entry : mCaches)
        if (entry.first)
            return entry.second.get();
    return nullptr;
}

// A nonzero state first clears every table, then a positive one sets the chosen table again; with
// state 0 the other tables keep their flags. An index outside the list with a nonzero state
// therefore leaves no table active. The flag here and the one inside the cache are changed
// together.
void MultiModulationsCache::NotifyIdx(int index, int state)
{
    if (state != 0)
        for (auto& entry : mCaches)
        {
            entry.first = false;
            entry.second->SetActive(false);
        }
    if (index >= 0 && index < static_cast<int>(mCaches.size()))
    {
        auto& entry = mCaches[static_cast<std::size_t>(index)];
        entry.first = state > 0;
        entry.second->SetActive(state > 0);
    }
    for (auto& link : mLinks)
        link->SetParamNotify(index, state);
}
} // namespace Velmora::JuceVelmoraLib
