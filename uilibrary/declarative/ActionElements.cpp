/*
 * Ties element names of a UI description to the functions that build their actions. Each
 * registered function receives the XML node, its title, the shared build context and a preset
 * manager, and returns the new action as an ISmartComponentListener. The work is left to the
 * Create function of the matching class; only the "animation" entry looks something up first. The
 * registration has to run before a description that uses these names is built.
 */
#include "uilibrary/declarative/ActionElements.h"

#include "uilibrary/declarative/Animation.h"
#include "uilibrary/declarative/FunctionGenerator.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/declarative/UIBuilder.h"
#include "uilibrary/declarative/ViewLinked.h"
#include "uilibrary/interfaces/ElementTables.h"

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
void RegisterLayoutAndAnimationActions()
{
    RegisterActionElement("layout",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          { return Layout::Create(element, title, context); });
    RegisterActionElement("animated-layout",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          { return AnimatedLayout::Create(element, title, context); });
    RegisterActionElement("animation",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          {
                              // An animation acts on one existing component, so the one named by
                              // the "component" attribute is looked up before the action is made.
                              // Without a builder the result is null, and Animation::Create then
                              // throws "No component for animation" with the title, so no action
                              // is made without a target.
                              SmartComponent* component =
                                  context.mBuilder != nullptr
                                      ? context.mBuilder->FindComponentByAttribute(
                                            element->first_attribute("component"), "component", "animation", true)
                                      : nullptr;
                              return Animation::Create(element, title, context, component);
                          });
    RegisterActionElement("component-animator",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          { return ComponentAnimator::Create(element, title, context); });
    RegisterActionElement("ms-component-animator",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          { return MultipleStepComponentAnimator::Create(element, title, context); });
    RegisterActionElement("function-generator",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager*) -> ISmartComponentListener*
                          { return FunctionGenerator::Create(element, title, context); });
    // This is the only one of these entries that passes the preset manager on; the others leave
    // that parameter unnamed.
    RegisterActionElement("view_linked",
                          [](XmlNode* element, const std::string& title, SmartComponentAttributes& context,
                             IPresetManager* presetManager) -> ISmartComponentListener*
                          { return ViewLinked::Create(element, title, presetManager, context); });
}
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
