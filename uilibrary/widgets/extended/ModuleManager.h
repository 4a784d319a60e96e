#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// Modules laid out in a row of equal slots: each bound parameter is one slot and its discrete
// position names the module the slot holds, or the empty index. A module sits in one slot only;
// "ModuleChanged" (module, 1 placed / 0 removed) tells which are in use.
class ModuleManager : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws Velmora::CException for fewer than two slot parameters.
    ModuleManager(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                  const std::vector<int>& parameterIds, int emptyIndex);
    ~ModuleManager() override;

    // "modulemanager". Throws Velmora::CException.
    static ModuleManager* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                 DeclarativeUI::SmartComponentAttributes& context);

    // Throws Velmora::CException for fewer than two modules.
    void UpdateAfterChildrenLoading() override;
    void OnParameterChanged(int parameterId) override;

    int GetEmptyIndex() const { return mEmptyIndex; }
    float GetSlotWidthFactor() const { return mSlotWidthFactor; }
    const std::vector<DeclarativeUI::SmartComponent*>& GetModules() const { return mModules; }
    const std::vector<int>& GetSlotModules() const { return mSlotModules; }

private:
    int Index(int parameterId);
    int SlotIndex(std::size_t slot);
    // The module a position names; nullptr for the empty index or a position beyond the list.
    DeclarativeUI::SmartComponent* Module(int index) const;

    int mEmptyIndex = 0;
    float mSlotWidthFactor = 0.0f;
    std::vector<int> mSlotParameterIds;
    std::vector<DeclarativeUI::SmartComponent*> mModules;
    std::vector<int> mSlotModules;
    DeclarativeUI::LazySignal<int, int> mModuleChanged;
    // The slots' positions during a change.
    std::vector<int> mIndices;
};
} // namespace Velmora::JuceVelmoraLib
