/*
 * Arranges child modules in a row of equal slots, where each slot's parameter chooses the module
 * shown there or the empty index. Once the children are loaded, UpdateAfterChildrenLoading
 * collects them and replays every slot through OnParameterChanged, which does the same work for
 * later changes. That method keeps a module in one slot at a time, hides what was replaced and
 * then places and shows the modules still chosen. mSlotModules remembers the last choice handled
 * for each slot, and the ModuleChanged signal reports a module's index with 1 for shown or 0 for
 * removed.
 */
#include "uilibrary/widgets/extended/ModuleManager.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::SmartComponent;
using DeclarativeUI::XmlAttribute;
using DeclarativeUI::XmlNode;

const char* const kTooFewModules = "Module Manager - This component must contain at least two modules";

// Returns its argument so that it can run inside the initialiser list, which stops a list that is
// too short before any binding is made from it.
const std::vector<int>& CheckSlots(const std::vector<int>& parameterIds)
{
    if (parameterIds.size() < 2)
        NRV_THROW(kTooFewModules);
    return parameterIds;
}
} // namespace

ModuleManager::ModuleManager(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& parameterIds, int emptyIndex)
    : SmartComponent(name)
    , IViewControlled(generator, CheckSlots(parameterIds), this)
    , mEmptyIndex(emptyIndex)
    , mSlotParameterIds(parameterIds)
    , mSlotModules(parameterIds.size(), emptyIndex)
{
    RegisterSignal("ModuleChanged", 2, &mModuleChanged);
}

ModuleManager::~ModuleManager() = default;

ModuleManager* ModuleManager::Create(XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const XmlAttribute* empty = ExtendedFactory::ElementAttribute(element, "empty-index");
    // Without the attribute, index 0 stands for an empty slot.
    const int emptyIndex = empty != nullptr ? Numbers::Atoi(xml_tools::Text(empty).c_str()) : 0;
    return std::make_unique<ModuleManager>(name, generator, parameters.mParameterIds, emptyIndex).release();
}

int ModuleManager::Index(int parameterId)
{
    return GetParameterController(parameterId)->GetDiscreteIndex();
}

int ModuleManager::SlotIndex(std::size_t slot)
{
    // The bindings follow the slots, one each: no search by id on every change.
    const auto& entries = GetParameterControllerList();
    if (slot < entries.size() && entries[slot].mController != nullptr &&
        entries[slot].mParameterId == mSlotParameterIds[slot])
        return entries[slot].mController->GetDiscreteIndex();
    // Falls back to a lookup by id when the binding at this position is absent or belongs to
    // another parameter.
    return Index(mSlotParameterIds[slot]);
}

SmartComponent* ModuleManager::Module(int index) const
{
    // The empty index gives nullptr even when a child sits at that position, so callers treat it
    // as no module.
    if (index == mEmptyIndex || index < 0 || static_cast<std::size_t>(index) >= mModules.size())
        return nullptr;
    return mModules[static_cast<std::size_t>(index)];
}

void ModuleManager::UpdateAfterChildrenLoading()
{
    for (const DeclarativeUI::ChildComponentRecord& record : GetChildRecords())
    {
        // Appended without clearing, so this method expects to run once. A module's index is its
        // position among the child records.
        mModules.push_back(record.component.get());
        record.component->setAlwaysOnTop(true);
    }
    // The empty position's value is the empty index over the last module's: one module divides by 0.
    if (mModules.size() < 2)
        NRV_THROW(kTooFewModules);
    mSlotWidthFactor = 1.0f / static_cast<float>(mSlotParameterIds.size());
    // Needs the module list and the width factor set above. Where two slots name the same module,
    // the first one replayed keeps it and the other is emptied.
    for (const int id : mSlotParameterIds)
        OnParameterChanged(id);
    // A module no slot names is out of the row; the one the empty index names keeps its visibility.
    std::vector<bool> named(mModules.size(), false);
    // The parameters are read again here because the replay may have emptied some slots. The child
    // at the empty index counts as named only while some slot is empty.
    for (const int id : mSlotParameterIds)
    {
        const int index = Index(id);
        if (index >= 0 && static_cast<std::size_t>(index) < named.size())
            named[static_cast<std::size_t>(index)] = true;
    }
    for (std::size_t m = 0; m < mModules.size(); ++m)
        if (!named[m])
            mModules[m]->setVisible(false);
}

void ModuleManager::OnParameterChanged(int parameterId)
{
    const auto slot = std::find(mSlotParameterIds.begin(), mSlotParameterIds.end(), parameterId);
    const int count = static_cast<int>(mModules.size());
    const int chosen = slot != mSlotParameterIds.end()
                           ? SlotIndex(static_cast<std::size_t>(slot - mSlotParameterIds.begin()))
                           : mEmptyIndex;
    // The empty index is accepted whatever its range; any other choice must name a loaded module.
    // A rejected change returns before the slot's record or any module is touched.
    if (slot == mSlotParameterIds.end() || (chosen != mEmptyIndex && (chosen < 0 || chosen > count - 1)))
    {
        CSingleton<CLog>::GetInstance()->Log("parameters", CLog::kError, "Module Manager - Incorrect index value");
        return;
    }
    const auto position = static_cast<std::size_t>(slot - mSlotParameterIds.begin());
    const int old = mSlotModules[position];
    mSlotModules[position] = chosen;

    // Every slot's position, read once: a change reads each of them twice otherwise.
    mIndices.resize(mSlotParameterIds.size());
    for (std::size_t i = 0; i < mSlotParameterIds.size(); ++i)
        mIndices[i] = i == position ? chosen : SlotIndex(i);

    if (chosen != mEmptyIndex && chosen != old)
    {
        // The slot that held the module is emptied; its record keeps the module's number.
        for (std::size_t other = 0; other < mSlotParameterIds.size(); ++other)
            if (other != position && mIndices[other] == chosen)
            {
                // The parameter takes a normalised value, the index divided by the last index:
                // with 5 modules and empty index 2 that is 2 / 4 = 0.5. The slot is then read
                // again so that the placing loop sees its new state.
                SetValue(mSlotParameterIds[other],
                         static_cast<float>(mEmptyIndex) / static_cast<float>(std::max(count - 1, 1)), false);
                mIndices[other] = SlotIndex(other);
            }
        mModules[static_cast<std::size_t>(chosen)]->setVisible(false);
    }
    // The previous module may have moved to another slot, as the record can outlast the parameter.
    // If A takes module 2 from B and B then changes to 3, module 2 is hidden and reported removed
    // here, and the loop below shows it again in A.
    if (old != mEmptyIndex && old != chosen)
    {
        if (SmartComponent* module = Module(old))
            module->setVisible(false);
        mModuleChanged(old, 0);
    }

    const int width = getWidth();
    // Has to follow the hiding above, since it restores the modules that are still in use. It
    // covers all slots, so one change signals 1 for every module placed, not just the new one.
    for (std::size_t i = 0; i < mSlotParameterIds.size(); ++i)
    {
        const int index = mIndices[i];
        if (index == mEmptyIndex)
            continue;
        // Only the changed slot's position was checked: another slot may name a module beyond the list.
        SmartComponent* module = Module(index);
        if (module == nullptr)
            continue;
        // With 4 slots and a width of 400 the factor is 0.25, so slot 2 starts at x 200. Only x is
        // set by the slot; the module keeps its own y and size.
        const int x = DrawableDetail::TruncateToInt(static_cast<double>(width) * static_cast<double>(mSlotWidthFactor) *
                                                    static_cast<double>(i));
        // The record follows too, even when the module is at its slot's x already: it may have been
        // recorded elsewhere.
        module->setTopLeftPosition(x, module->getY());
        SetChildRelativeBounds(module, x, module->getY(), module->getWidth(), module->getHeight());
        module->setVisible(true);
        mModuleChanged(index, 1);
    }
}
} // namespace Velmora::JuceVelmoraLib
