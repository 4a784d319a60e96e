/*
 * Binds a fixed set of row widgets to the slots of the active modulation table that feed one
 * destination. A panel is constructed first, then finds its child widgets, then selects
 * destination 1 once the whole GUI is loaded, and later steps rely on that order. Table signals, a
 * destination change or leaving MIDI learn lead back to SetDestination, which decides which slot
 * each row holds and rebinds the widgets. A separate pass emits one on/off signal per destination.
 * Both passes read the table that is active at that moment, so the rows keep only slot numbers
 * between refreshes.
 */
#include "uilibrary/preset/components/ModulationsDestPanel.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/preset/components/ModulationsCache.h"
#include "uilibrary/widgets/ButtonControlled.h"
#include "uilibrary/widgets/Combobox.h"
#include "uilibrary/widgets/Slider.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Velmora::JuceVelmoraLib
{
using namespace DeclarativeUI;

namespace
{
CLog* ModulationsDestPanelLog()
{
    return CSingleton<CLog>::GetInstance();
}

// Reads the number at the start of the attribute: "8 rows" gives 8, and text without a leading
// number gives 0. The value is copied by its size first because strtol needs a terminated string.
// The clamp matters where long is wider than int.
int ModulationsDestLeadingInt(const XmlAttribute* attribute)
{
    const std::string text(attribute->value(), attribute->value_size());
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// A child of another widget type comes out as null, so callers handle a wrong type in the same way
// as a missing widget.
template <typename Widget> Widget* FindChild(SmartComponent& panel, const std::string& name)
{
    return dynamic_cast<Widget*>(panel.GetChildComponent(name, true));
}
} // namespace

ModulationsDestPanel* ModulationsDestPanel::Create(XmlNode* element, const std::string& name,
                                                   SmartComponentAttributes& context)
{
    const XmlAttribute* rows = element->first_attribute("nb-src-max");
    // Checked before ModulationsDestLeadingInt, which dereferences the attribute without a test of
    // its own.
    xml_tools::CheckAttribute(rows, __FILE__, __LINE__, "nb-src-max");
    return new ModulationsDestPanel(name, context.mMultiModulations, ModulationsDestLeadingInt(rows));
}

ModulationsDestPanel::ModulationsDestPanel(const std::string& name, MultiModulationsCache* multiModulationsCache,
                                           int nbSrcMax)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mMultiModulationsCache(multiModulationsCache)
    , mNbSrcMax(nbSrcMax)
{
    // Has to come before the signal and table code below, which dereferences the cache.
    if (mMultiModulationsCache == nullptr)
        NRV_THROW("Cannot use a ModulationsDestPanel widget " + name +
                  " without defining a modulations on sharedcomponent");
    RegisterSlot<int>("OneDestinationChanged", 1, SlotFunction<int>([this](int slot) { OnSlotChanged(slot); }));
    RegisterSlot<int>("OneSourceChanged", 1, SlotFunction<int>([this](int slot) { OnSlotChanged(slot); }));
    RegisterSlot<int>("ReloadFromDestIdx", 1,
                      SlotFunction<int>([this](int destination) { ReloadFromDestIdx(destination); }));
    RegisterSlot<int>("MIDILearn_ModeChange", 1, SlotFunction<int>([this](int mode) { SetMidiLearnMode(mode); }));
    // Passes the notification on to the tables, then recomputes the destination signals. The rows
    // are not rebuilt here.
    RegisterSlot<int, int>("Parameter_NotifyIdx", 2,
                           SlotFunction<int, int>(
                               [this](int index, int state)
                               {
                                   mMultiModulationsCache->NotifyIdx(index, state);
                                   UpdateDestinationSignals();
                               }));

    // Joins every table, not just the active one, so changes still arrive after another table
    // becomes active. Signal and slot share a name, hence the single string for both.
    for (ModulationsCache* cache : mMultiModulationsCache->GetModulationsCaches())
        for (const char* signal : {"OneDestinationChanged", "OneSourceChanged"})
            if (!SignalConnector(cache, this).Connect(signal, signal))
                NRV_THROW(std::string("Cannot connect signal ") + signal + " from ModulationsCache to slot " + signal +
                          " from ModulationsDestPanel");

    ModulationsCache* active = mMultiModulationsCache->GetActiveModulationsCache();
    const int destinations = active != nullptr ? active->GetNbDestinations() : 0;
    // The number of signals is fixed here by the table active at construction, and is zero without
    // one. With 3 destinations the names end in _0 to _2. Each signal is held by pointer so that
    // the address given to RegisterSignal stays valid while the vector grows.
    for (int i = 0; i < destinations; ++i)
    {
        mDestinationSignals.push_back(std::make_unique<Signal<int>>());
        RegisterSignal("IsModulationOnDestination_" + std::to_string(i), 1, mDestinationSignals.back().get());
    }
}

ModulationsDestPanel::~ModulationsDestPanel()
{
    for (Row& row : mRows)
        if (row.mSource != nullptr)
            row.mSource->RemoveListener(this);
}

// Finds the row widgets by name, numbered from 1. For a panel called "Dest", row 1 uses Dest_Src1
// and Dest_Amount1, which are required, and Dest_Amount1_Bis and Dest_Quantize1, which may be
// absent and stay null. The required widgets are checked before AddListener, so a row that throws
// has not been listened to.
void ModulationsDestPanel::UpdateAfterChildrenLoading()
{
    const std::string name = getName().toStdString();
    for (int r = 1; r <= mNbSrcMax; ++r)
    {
        const std::string index = std::to_string(r);
        Row row;
        const std::string sourceName = name + "_Src" + index;
        row.mSource = FindChild<Combobox>(*this, sourceName);
        if (row.mSource == nullptr)
            NRV_THROW("The widget " + name + " should have a child called " + sourceName);
        const std::string amountName = name + "_Amount" + index;
        row.mAmount = FindChild<Slider>(*this, amountName);
        if (row.mAmount == nullptr)
            NRV_THROW("The widget " + name + " should have a child called " + amountName);
        row.mAmountBis = FindChild<Slider>(*this, amountName + "_Bis");
        row.mQuantize = FindChild<ButtonControlled>(*this, name + "_Quantize" + index);
        row.mSource->AddListener(this);
        // Must be read before the first SetDestination rebinds the selector, since an empty row is
        // given this id back.
        row.mSourceDefaultParamId = row.mSource->GetParamIdFromIndex(0);
        mRows.push_back(row);
    }
}

void ModulationsDestPanel::InitAfterAllGUILoaded(SmartComponent*)
{
    SetDestination(1);
    UpdateDestinationSignals();
}

// Logs a warning when there is no active table. UpdateDestinationSignals asks the multi cache
// directly instead and so stays silent.
ModulationsCache* ModulationsDestPanel::ActiveCache()
{
    ModulationsCache* cache = mMultiModulationsCache->GetActiveModulationsCache();
    if (cache == nullptr)
        ModulationsDestPanelLog()->Log("gui", CLog::kWarning, "ModulationsDestPanel - no active modulation table");
    return cache;
}

// Only the selector and the amount slider are certain to exist. The second amount slider is
// enabled or disabled, while the others are opened or closed.
void ModulationsDestPanel::ShowRow(Row& row)
{
    row.mSource->Open("");
    row.mAmount->Open("");
    if (row.mAmountBis != nullptr)
        row.mAmountBis->setEnabled(true);
    if (row.mQuantize != nullptr)
        row.mQuantize->Open("");
}

void ModulationsDestPanel::HideRow(Row& row)
{
    row.mSource->Close("");
    row.mAmount->Close("");
    if (row.mAmountBis != nullptr)
        row.mAmountBis->setEnabled(false);
    if (row.mQuantize != nullptr)
        row.mQuantize->Close("");
}

// Rebuilds the rows in a fixed order: collect the matching slots, release rows that no longer
// match, close the gaps, fill empty rows, then bind widgets. Passing -1 skips all of that and
// keeps the rows' slots.
void ModulationsDestPanel::SetDestination(int destinationIdx)
{
    ModulationsDestPanelLog()->Log("gui", CLog::kInfo, "ModulationsDestPanel - set destination idx = ", destinationIdx);
    // Stored before the table check, so a refresh that comes once a table is active uses the
    // latest destination.
    mCurrentDestIdx = destinationIdx;
    ModulationsCache* cache = ActiveCache();
    if (cache == nullptr)
    {
        mPendingSlotIdx = -1;
        return;
    }
    if (destinationIdx != -1)
    {
        std::vector<int> slots;
        for (int slot = 0; slot < cache->GetNbSlots(); ++slot)
        {
            // The pending slot, just created by a click, has source index 0 and may not count as
            // used yet. Without this exemption its row could vanish before a source is chosen. It
            // must still point at this destination.
            if ((slot != mPendingSlotIdx && !cache->IsSlotUsed(slot)) ||
                cache->GetDestinationIdx(slot) != destinationIdx)
                continue;
            // Slots are visited in ascending order, and those beyond the number of rows are
            // removed from the table itself. With 4 rows and matches 2, 5, 6, 9 and 11, slot 11 is
            // cleared. Merely selecting a destination can therefore change the modulation data.
            if (slots.size() < mRows.size())
                slots.push_back(slot);
            else
            {
                ModulationsDestPanelLog()->Log(
                    "gui", CLog::kWarning,
                    "Cannot add another modulations sources on the panel which has reach is maximum of "
                    "available slot - delete slot on cache");
                ClearSlot(slot);
            }
        }
        for (Row& row : mRows)
            if (row.mSlotIdx != -1 && cache->GetDestinationIdx(row.mSlotIdx) != destinationIdx)
            {
                ModulationsDestPanelLog()->Log("gui", CLog::kWarning, "Slot idx ", row.mSlotIdx,
                                               " is no more affected to the current destination - clean it");
                row.mSlotIdx = -1;
            }
        // Compacting first keeps the rows already shown in their order and puts new slots after
        // them. Rows holding 7, none, 3 become 7, 3, none, and matches 3, 5, 7 then give 7, 3, 5.
        CompactRows();
        AssignSlotsToRows(slots);
        const int perSlot = cache->GetNbParamsPerSlot();
        for (Row& row : mRows)
        {
            if (row.mSlotIdx == -1)
            {
                // CompactRows has already hidden this row. Returning to the default id also drops
                // the old binding, so the comparison below does not mistake it for a current one.
                row.mSource->SetParameterIds({row.mSourceDefaultParamId});
                continue;
            }
            // Needed even for a row whose binding is unchanged, because CompactRows hid all of
            // them.
            ShowRow(row);
            // A slot's parameters are consecutive: the source at offset 0, the amount at 2 and the
            // quantize flag at 3. If a slot has 4 parameters, slot 3 starts at index 12, with its
            // amount at 14 and quantize at 15.
            const int base = row.mSlotIdx * perSlot;
            const int sourceId = cache->GetParamIdFromIndex(base);
            // The source id stands for the whole row, as the amount and quantize widgets are bound
            // together with it. A match means there is nothing to rebind.
            if (row.mSource->GetParamIdFromIndex(0) == sourceId)
                continue;
            row.mSource->SetParameterIds({sourceId});
            const int amountId = cache->GetParamIdFromIndex(base + 2);
            row.mAmount->SetParameterIds({amountId});
            if (row.mAmountBis != nullptr)
                row.mAmountBis->SetParameterIds({amountId});
            if (row.mQuantize != nullptr)
                row.mQuantize->SetParameterIds({cache->GetParamIdFromIndex(base + 3)});
        }
    }
    // Opens only the selector of the first empty row, which is where the next routing is added.
    // When the rows are full, nothing is opened.
    const auto empty = std::find_if(mRows.begin(), mRows.end(), [](const Row& row) { return row.mSlotIdx == -1; });
    if (empty != mRows.end())
        empty->mSource->Open("");
    // The exemption lasts for one refresh. After that the slot is judged by IsSlotUsed like the
    // others.
    mPendingSlotIdx = -1;
}

// Moves slot numbers up to close gaps, but leaves widgets in place and hides every row. The caller
// must then show and rebind the filled ones, as SetDestination does.
void ModulationsDestPanel::CompactRows()
{
    std::vector<int> shown;
    for (const Row& row : mRows)
        if (row.mSlotIdx != -1)
            shown.push_back(row.mSlotIdx);
    for (std::size_t j = 0; j < mRows.size(); ++j)
    {
        mRows[j].mSlotIdx = j < shown.size() ? shown[j] : -1;
        HideRow(mRows[j]);
    }
}

void ModulationsDestPanel::AssignSlotsToRows(std::vector<int> slots)
{
    // Drops slots that already have a row, so none is shown twice.
    slots.erase(std::remove_if(slots.begin(), slots.end(),
                               [this](int slot) {
                                   return std::any_of(mRows.begin(), mRows.end(),
                                                      [slot](const Row& row) { return row.mSlotIdx == slot; });
                               }),
                slots.end());
    auto row = mRows.begin();
    for (const int slot : slots)
    {
        // The search resumes at the row filled last, which no longer counts as empty. Slots left
        // over when the rows run out are ignored.
        row = std::find_if(row, mRows.end(), [](const Row& candidate) { return candidate.mSlotIdx == -1; });
        if (row == mRows.end())
            return;
        row->mSlotIdx = slot;
    }
}

void ModulationsDestPanel::ClearSlot(int slot)
{
    ModulationsCache* cache = ActiveCache();
    if (cache == nullptr)
        return;
    // While this is set OnSlotChanged returns at once, so signals raised by clearing the slot
    // cannot start another SetDestination inside the loop that called this method.
    mIsBusy = true;
    cache->ClearSlot(slot);
    for (Row& row : mRows)
        if (row.mSlotIdx == slot)
            row.mSlotIdx = -1;
    mIsBusy = false;
}

// Emits 1 for each destination reached by at least one slot with a source, and 0 for the rest,
// whether or not the value changed. With 3 destinations and slots aimed at 2, 2 and 0, the signals
// are 1, 0, 1.
void ModulationsDestPanel::UpdateDestinationSignals()
{
    ModulationsCache* cache = mMultiModulationsCache->GetActiveModulationsCache();
    if (cache == nullptr)
        return;
    const int destinations = cache->GetNbDestinations();
    if (destinations <= 0)
        return;
    std::vector<int> counts(static_cast<std::size_t>(destinations), 0);
    for (int slot = 0; slot < cache->GetNbSlots(); ++slot)
    {
        // Source index 0 means that no source is chosen, so the slot does not count even if it has
        // a destination.
        if (cache->GetSourceIdx(slot) == 0)
            continue;
        const int destination = cache->GetDestinationIdx(slot);
        if (destination >= 0 && destination < destinations)
            ++counts[static_cast<std::size_t>(destination)];
    }
    // A table with more items than the panel made signals for emits only those there are.
    const std::size_t emitted = std::min(counts.size(), mDestinationSignals.size());
    for (std::size_t i = 0; i < emitted; ++i)
        (*mDestinationSignals[i])(counts[i] > 0 ? 1 : 0);
}

// Any non-zero mode shows every row, empty ones included. Mode 0 rebuilds the current destination,
// which hides the empty rows again.
void ModulationsDestPanel::SetMidiLearnMode(int mode)
{
    if (mode == 0)
    {
        SetDestination(mCurrentDestIdx);
        return;
    }
    for (Row& row : mRows)
        ShowRow(row);
}

void ModulationsDestPanel::ReloadFromDestIdx(int destinationIdx)
{
    SetDestination(destinationIdx);
    UpdateDestinationSignals();
}

// The slot number is ignored: a change may add, move or remove a row, so everything is rebuilt.
void ModulationsDestPanel::OnSlotChanged(int)
{
    if (mIsBusy)
        return;
    SetDestination(mCurrentDestIdx);
    UpdateDestinationSignals();
}

void ModulationsDestPanel::onSmartComponentClicked(SmartComponent* component, const juce::MouseEvent&)
{
    ModulationsCache* cache = ActiveCache();
    if (cache == nullptr)
        return;
    for (const Row& row : mRows)
    {
        // Rows with a used slot are passed over, so clicking their selector does not add a
        // routing.
        if (row.mSlotIdx != -1 && cache->IsSlotUsed(row.mSlotIdx))
            continue;
        if (component == row.mSource)
        {
            // Set before SetSlot, because the change signals of that call may run SetDestination,
            // which must already know the pending slot. The new routing starts with source index 0
            // and the shown destination.
            mPendingSlotIdx = cache->FindFirstFreeSlot();
            cache->SetSlot(mPendingSlotIdx, 0, mCurrentDestIdx);
            return;
        }
        ModulationsDestPanelLog()->Log(
            "gui", CLog::kWarning,
            "You should not be able to click on a slot which is not the first empty on modulations dest panel");
    }
}

// Makes both element names known to the UI builder, so it has to run before a layout that uses
// them is built. The title given to the panel also becomes the prefix of the child names it looks
// up.
void RegisterModulationComponents()
{
    RegisterSharedElement("multimodulations",
                          [](const SharedElementArguments& arguments)
                          {
                              SharedElementObjects made;
                              MultiModulationsCache* cache = MultiModulationsCache::Create(
                                  arguments.element, arguments.name, arguments.presetManager, *arguments.context);
                              made.multiModulations = cache;
                              made.object = MakeSharedObjectHandle(cache);
                              return made;
                          });
    RegisterComponentElement("modulations-dest-panel",
                             {ComponentElementKind::Create,
                              [](const ComponentFactoryArguments& a) -> SmartComponent*
                              { return ModulationsDestPanel::Create(a.element, a.title, *a.context); },
                              true, nullptr});
}
} // namespace Velmora::JuceVelmoraLib
