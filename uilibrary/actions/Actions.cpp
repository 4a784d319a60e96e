/*
 * Connects XML element names with the factories of the action classes. Each entry is a lambda
 * without captures that passes the element, its title and the builder's context to the class's
 * static Create and returns the result. No state is kept here, so all that an action needs must
 * come through those arguments.
 */
#include "uilibrary/actions/Actions.h"

#include "uilibrary/actions/DataDispatcher.h"
#include "uilibrary/actions/DiscreteParamConverter.h"
#include "uilibrary/actions/GroupVoiceManager.h"
#include "uilibrary/actions/LinkedComponentParamDispatcher.h"
#include "uilibrary/actions/MouseDispatcher.h"
#include "uilibrary/actions/ParamCopier.h"
#include "uilibrary/actions/SignalDispatcher.h"
#include "uilibrary/interfaces/ElementTables.h"

namespace Velmora::JuceVelmoraLib
{
// Has to run before a layout using these elements is built, since the names are matched against
// what has been registered.
void RegisterActions()
{
    using DeclarativeUI::RegisterActionElement;
    using DeclarativeUI::SmartComponentAttributes;
    using DeclarativeUI::XmlNode;
    // The string is the element name as written in the XML, so changing it breaks the layouts that
    // use it. The factories share one signature, and the preset manager stays unnamed where the
    // action has no use for it.
    RegisterActionElement("mouse_dispatcher",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) { return MouseDispatcher::Create(element, title, context); });
    RegisterActionElement("signal_dispatcher",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) { return SignalDispatcher::Create(element, title, context); });
    RegisterActionElement("discrete_param_converter",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) { return DiscreteParamConverter::Create(element, title, context); });
    RegisterActionElement("data_dispatcher",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) { return DataDispatcher::Create(element, title, context); });
    RegisterActionElement("linkedcompparamdispatcher", [](XmlNode* element, const std::string& title,
                                                          SmartComponentAttributes& context, IPresetManager*)
                          { return LinkedComponentParamDispatcher::Create(element, title, context); });
    RegisterActionElement("param_copier",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) { return ParamCopier::Create(element, title, context); });
    // The one factory here that uses the preset manager; note that Create takes it before the
    // context, unlike the order of the lambda's own parameters.
    RegisterActionElement("groupvoicemanager", [](XmlNode* element, const std::string& title,
                                                  SmartComponentAttributes& context, IPresetManager* presetManager)
                          { return GroupVoiceManager::Create(element, title, presetManager, context); });
}
} // namespace Velmora::JuceVelmoraLib
