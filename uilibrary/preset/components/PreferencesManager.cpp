/*
 * Ties a view's preferences to parameters and gives the UI builder the factories for the preset
 * components. A preferences element is read into a map from kind to parameter id, and the ids are
 * handed to the base class. When a parameter changes, its id is looked up backwards in that map
 * and, for the animation preference, the new value is passed on to the animations in a shared
 * action table. That table is held by pointer and owned elsewhere, so it has to outlive the
 * manager. The registration function only stores lambdas; nothing is built until one is called.
 */
#include "uilibrary/preset/components/PreferencesManager.h"

#include "app/core/Exception.h"
#include "basictools/LocatedLog.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Animation.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/interfaces/ElementTables.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/interfaces/SharedElements.h"
#include "uilibrary/preset/components/ModulationsCache.h"
#include "uilibrary/preset/components/ParamMidiAssignDialog.h"
#include "uilibrary/preset/components/PresetLoaderComponent.h"
#include "uilibrary/preset/components/PresetMultiLoaderComponent.h"
#include "uilibrary/preset/components/VelmoraToolbarMidiConfig.h"

#include <algorithm>
#include <utility>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using DeclarativeUI::XmlNode;
using xml_tools::Name;

// The result points into the builder's attributes, or into the context itself when there is no
// builder. In the second case the context must live as long as whoever keeps the pointer.
std::map<std::string, DeclarativeUI::ISmartComponentListener*>*
ActionTable(DeclarativeUI::SmartComponentAttributes& context)
{
    return context.mBuilder != nullptr ? &context.mBuilder->GetAttributes().mListeners : &context.mListeners;
}
} // namespace

PreferencesManager* PreferencesManager::Create(XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context)
{
    // Keyed by kind, so a preference given twice keeps the parameter of its last element.
    std::map<int, int> preferences;
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling())
    {
        const std::string childName = Name(child);
        int kind = kShowAnimation;
        if (childName == "show-animation")
            kind = kShowAnimation;
        else if (childName == "show-tooltip")
            kind = kShowTooltip;
        else
            NRV_THROW("preferences - Node not existing " + childName);
        preferences[kind] = DeclarativeUI::GetParametersAttributes(child, name, context).mMainParameter.mParameterId;
    }
    // Taken from the map after the loop, not while reading, so the ids come out in kind order and
    // without those of overwritten duplicates.
    std::vector<int> ids;
    for (const auto& [kind, id] : preferences)
        ids.push_back(id);
    // An element without children is valid and gives a manager that watches no parameter.
    if (ids.empty())
        return new PreferencesManager(context);
    return new PreferencesManager(ids, std::move(preferences), context);
}

PreferencesManager::PreferencesManager(const std::vector<int>& parameterIds, std::map<int, int> preferences,
                                       DeclarativeUI::SmartComponentAttributes& context)
    : IViewControlled(context.mBuilder, parameterIds, nullptr)
    , mPreferences(std::move(preferences))
    , mActions(ActionTable(context))
{
}

PreferencesManager::PreferencesManager(DeclarativeUI::SmartComponentAttributes& context)
    : IViewControlled(context.mBuilder)
    , mActions(ActionTable(context))
{
}

void PreferencesManager::OnParameterChanged(int parameterId)
{
    // The map goes from kind to id, so the search is by value. If two kinds share one parameter,
    // the lowest kind is found, which is the animation one.
    const auto entry = std::find_if(mPreferences.begin(), mPreferences.end(),
                                    [parameterId](const auto& preference) { return preference.second == parameterId; });
    if (entry == mPreferences.end())
        return;
    const float value = GetParameterController(parameterId)->GetValue();
    // A tooltip change ends here; other code can look up its parameter through GetPreferences.
    if (entry->first != kShowAnimation)
        return;
    NRV_LOG_LOCATED("description", CLog::kError, "Update preferences show-animation ", value);
    // The table mixes listeners of different types, and the cast picks out the animations. A value
    // of 0 turns them off, while 0.5 or 1 turns them on.
    for (const auto& [title, action] : *mActions)
        if (auto* animation = dynamic_cast<DeclarativeUI::Animation*>(action))
            animation->SetAnimationsEnabled(value > 0.0f);
}

void RegisterPresetComponents()
{
    // The raw pointer from Create goes straight into the handle, so no other owner is left to
    // delete it.
    RegisterSharedElement("preferences",
                          [](const SharedElementArguments& arguments)
                          {
                              SharedElementObjects made;
                              made.object = MakeSharedObjectHandle(
                                  PreferencesManager::Create(arguments.element, arguments.name, *arguments.context));
                              return made;
                          });
    DeclarativeUI::RegisterComponentElement(
        "presetloader", {DeclarativeUI::ComponentElementKind::Create,
                         [](const DeclarativeUI::ComponentFactoryArguments& a) -> DeclarativeUI::SmartComponent*
                         { return PresetLoaderComponent::Create(a.element, a.title, a.presetManager); },
                         true, nullptr});
    RegisterSharedElement("dialog_midi_assign",
                          [](const SharedElementArguments& arguments)
                          {
                              // Checked first because the manager is dereferenced for the call
                              // below, which takes a reference.
                              if (arguments.midiAssignmentManager == nullptr)
                                  NRV_THROW("dialog_midi_assign needs a MIDI assignment manager");
                              auto* dialog =
                                  ParamMidiAssignDialog::Create(arguments.element, arguments.name,
                                                                *arguments.midiAssignmentManager, *arguments.context);
                              SharedElementObjects made;
                              // Both fields name the same dialog: the handle for its lifetime, the
                              // plain pointer for use as a component.
                              made.object = MakeSharedObjectHandle(dialog);
                              made.component = dialog;
                              return made;
                          });
    DeclarativeUI::RegisterComponentElement(
        "toolbar_midiconfig", {DeclarativeUI::ComponentElementKind::Create,
                               [](const DeclarativeUI::ComponentFactoryArguments& a) -> DeclarativeUI::SmartComponent* {
                                   return VelmoraToolbarMidiConfig::Create(a.element, a.title, a.presetManager,
                                                                           a.midiAssignmentManager, *a.context);
                               },
                               true, nullptr});
    RegisterModulationComponents();
    RegisterPresetMultiLoader();
}
} // namespace Velmora::JuceVelmoraLib
