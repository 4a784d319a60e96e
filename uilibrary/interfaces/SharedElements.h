#pragma once

#include "uilibrary/interfaces/ITooltipManagers.h"

#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

// The makers of the shared elements that other subsystems own ("text_tooltip", "preferences",
// "multimodulations", "dialog_midi_assign", "messagemanager"). They register here, below the
// builder, so that a library under the builder can make its objects known without depending on it.
namespace juce
{
class Component;
}

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class IPresetManager;
class MessageManager;
class MultiModulationsCache;

namespace DeclarativeUI
{
class SmartComponent;
struct SmartComponentAttributes;
} // namespace DeclarativeUI

// An object the builder owns without knowing its class: the maker gives the deleter.
using SharedObjectHandle = std::unique_ptr<void, void (*)(void*)>;

inline SharedObjectHandle NoSharedObject()
{
    return SharedObjectHandle(nullptr, [](void*) {});
}

template <typename T> SharedObjectHandle MakeSharedObjectHandle(T* object)
{
    return SharedObjectHandle(object, [](void* owned) { delete static_cast<T*>(owned); });
}

struct SharedElementArguments
{
    rapidxml::xml_node<char>* element = nullptr;
    // "PreferencesManager", "MultiModulations", "ParamMidiAssignDialog" or "Message Manager".
    std::string name;
    DeclarativeUI::SmartComponentAttributes* context = nullptr;
    IPresetManager* presetManager = nullptr;
    IMidiAssignmentManager* midiAssignmentManager = nullptr;
};

// What a maker hands over. Each element fills the fields it has:
// "text_tooltip": textTooltipManager (which owns its tooltip window);
// "preferences": object;
// "multimodulations": object and multiModulations (published in the context);
// "dialog_midi_assign": object and component (added hidden to the root);
// "messagemanager": object, messageManager (published), messageLine (placed in the view) and both
// tooltip managers, which show their texts on the message line.
struct SharedElementObjects
{
    SharedObjectHandle object = NoSharedObject();
    MultiModulationsCache* multiModulations = nullptr;
    MessageManager* messageManager = nullptr;
    DeclarativeUI::SmartComponent* messageLine = nullptr;
    juce::Component* component = nullptr;
    std::unique_ptr<ITextTooltipManager> textTooltipManager;
    std::unique_ptr<IParamTooltipManager> paramTooltipManager;
};

using SharedElementMaker = std::function<SharedElementObjects(const SharedElementArguments&)>;

// The makers by element name; a name without a maker is an unknown shared child.
inline std::map<std::string, SharedElementMaker>& SharedElementTable()
{
    static std::map<std::string, SharedElementMaker> table;
    return table;
}

inline void RegisterSharedElement(const std::string& name, SharedElementMaker maker)
{
    SharedElementTable()[name] = std::move(maker);
}

inline void UnregisterSharedElement(const std::string& name)
{
    SharedElementTable().erase(name);
}
} // namespace Velmora::JuceVelmoraLib
