#pragma once

#include "uilibrary/base/SignalsSlots.h"
#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/IViewControlled.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
class IPresetManager;
class ViewLinked;

// One table of modulation slots kept in consecutive parameters: per slot a source, a destination,
// an amount and, with quantize, a quantize switch. Source and destination are discrete; item 0
// means none.
class ModulationsCache : public DeclarativeUI::IViewControlled, public DeclarativeUI::Signals
{
public:
    // Throws Velmora::CException for a malformed "modulations" element; a negative slot count
    // ends with std::length_error.
    static ModulationsCache* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                    DeclarativeUI::SmartComponentAttributes& context);

    ModulationsCache(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                     const std::vector<int>& parameterIds, int nbParamsPerSlot);
    ~ModulationsCache() override;

    int GetNbSlots() const { return mNbSlots; }
    int GetNbParamsPerSlot() const { return mNbParamsPerSlot; }
    int GetParamId(int slot, int component) const;
    int GetSourceParamId(int slot) const { return GetParamId(slot, 0); }
    int GetDestinationParamId(int slot) const { return GetParamId(slot, 1); }
    int GetAmountParamId(int slot) const { return GetParamId(slot, 2); }

    int GetSourceIdx(int slot);
    int GetDestinationIdx(int slot);
    // -1 when the table has no slot.
    int GetNbDestinations();
    // In use when its source or destination is not exactly 0.
    bool IsSlotUsed(int slot);
    // -1 when every slot is in use.
    int FindFirstFreeSlot();
    void SetSourceIdx(int slot, int index);
    void SetDestinationIdx(int slot, int index);
    // False, writing nothing, for a slot outside the table.
    bool SetSlot(int slot, int sourceIndex, int destinationIndex);
    bool ClearSlot(int slot);
    void SetActive(bool active) { mIsActive = active; }
    bool IsActive() const { return mIsActive; }

    void OnParameterChanged(int parameterId) override;

private:
    int ReadIndex(int parameterId);
    void WriteIndex(int parameterId, int index);

    bool mIsActive = true;
    int mNbParamsPerSlot;
    int mNbSlots;
    DeclarativeUI::Signal<int> mOneDestinationChanged;
    DeclarativeUI::Signal<int> mOneSourceChanged;
};

// The view's modulation tables, of equal size, with each parameter linked to the same one of every
// other table, and which table is active.
class MultiModulationsCache
{
public:
    static MultiModulationsCache* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         IPresetManager* presetManager,
                                         DeclarativeUI::SmartComponentAttributes& context);

    // Takes the caches (also when it throws).
    MultiModulationsCache(const std::string& name, IPresetManager* presetManager,
                          DeclarativeUI::IParameterControllerGenerator* generator,
                          std::vector<std::unique_ptr<ModulationsCache>> caches);
    virtual ~MultiModulationsCache();

    MultiModulationsCache(const MultiModulationsCache&) = delete;
    MultiModulationsCache& operator=(const MultiModulationsCache&) = delete;

    std::vector<ModulationsCache*> GetModulationsCaches() const;
    // None when no table is active.
    ModulationsCache* GetActiveModulationsCache() const;
    // State above 0 makes table `index` the only active one; 0 deactivates it; below 0
    // deactivates all. The links follow: the table's binding is enabled only for a state above 0.
    void NotifyIdx(int index, int state);

    const std::vector<std::unique_ptr<ViewLinked>>& GetLinks() const { return mLinks; }

private:
    IPresetManager* mPresetManager;
    std::vector<std::pair<bool, std::unique_ptr<ModulationsCache>>> mCaches;
    // Declared after the caches, so destroyed before them.
    std::vector<std::unique_ptr<ViewLinked>> mLinks;
};

// Enters "multimodulations" among the builder's shared elements and "modulations-dest-panel"
// among its components.
void RegisterModulationComponents();
} // namespace Velmora::JuceVelmoraLib
