#pragma once

#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <map>
#include <string>

// The tables through which the libraries above the builder make their elements known to it: each
// library has one registration function that the program's top calls.
namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class IPresetManager;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class ISmartComponentListener;
class SmartComponent;
class UIBuilder;
struct SmartComponentAttributes;

// What a component factory may take.
struct ComponentFactoryArguments
{
    rapidxml::xml_node<char>* element = nullptr;
    std::string title;
    SmartComponentAttributes* context = nullptr;
    IPresetManager* presetManager = nullptr;
    IMidiAssignmentManager* midiAssignmentManager = nullptr;
    UIBuilder* builder = nullptr;
};

enum class ComponentElementKind
{
    Create,  // the factory makes the component (or none)
    Skip,    // data of the parent element: nothing is made
    Array,   // the builder expands the block
    XmlFile, // the builder reads the included description
};

struct ComponentElement
{
    ComponentElementKind kind = ComponentElementKind::Create;
    std::function<SmartComponent*(const ComponentFactoryArguments&)> create;
    // Whether the element's own children are built into the new component.
    bool buildChildren = true;
    // Run right after the component is made, before it is added to its parent.
    std::function<void(SmartComponent*)> afterCreate;
};

// The component elements by name (names compared exactly).
inline std::map<std::string, ComponentElement>& ComponentElementTable()
{
    static std::map<std::string, ComponentElement> table;
    return table;
}

inline void RegisterComponentElement(const std::string& name, ComponentElement element)
{
    ComponentElementTable()[name] = std::move(element);
}

// An element whose component `create` makes; its own children are built unless `buildChildren`
// is false.
inline void RegisterComponentFactory(const std::string& name,
                                     std::function<SmartComponent*(const ComponentFactoryArguments&)> create,
                                     bool buildChildren = true)
{
    RegisterComponentElement(name, {ComponentElementKind::Create, std::move(create), buildChildren, nullptr});
}

// The factory of an action element: element, title, context and the view's preset manager. It
// returns the new action (owned by the caller) or none.
using ActionFactory =
    std::function<ISmartComponentListener*(rapidxml::xml_node<char>* element, const std::string& title,
                                           SmartComponentAttributes& context, IPresetManager* presetManager)>;

inline std::map<std::string, ActionFactory>& ActionElementTable()
{
    static std::map<std::string, ActionFactory> table;
    return table;
}

inline void RegisterActionElement(const std::string& name, ActionFactory factory)
{
    ActionElementTable()[name] = std::move(factory);
}

// How actions ask whether a component is a button and what its toggle state is; the library that
// defines buttons fills it in. Empty: no component is a button.
struct ButtonProbe
{
    std::function<bool(SmartComponent*)> isButton;
    std::function<bool(SmartComponent*)> toggleState;
};

inline ButtonProbe& ButtonProbeRegistry()
{
    static ButtonProbe probe;
    return probe;
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
