#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ParameterAttributes.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;

namespace DeclarativeUI
{
class IViewControlled;
class SmartComponent;
} // namespace DeclarativeUI

// What the factories of the extended set share.
namespace ExtendedFactory
{
// The element's tag name.
std::string ElementName(const DeclarativeUI::XmlNode* element);

// The style the element names with "predefined-style" (nullptr without one); an unknown name throws.
DeclarativeUI::XmlNode* Style(const DeclarativeUI::XmlNode* element, DeclarativeUI::SmartComponentAttributes& context);

// The attribute of the element only, or of the element and then its style; nullptr when absent.
DeclarativeUI::XmlAttribute* ElementAttribute(const DeclarativeUI::XmlNode* element, const std::string& name);
DeclarativeUI::XmlAttribute* StyledAttribute(const DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style,
                                             const std::string& name);
// The colour of StyledAttribute's attribute; the default colour when absent.
juce::Colour StyledColour(const DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style,
                          const std::string& name, DeclarativeUI::SmartComponentAttributes& context);

// The element's parameter record; throws when the element gives none.
DeclarativeUI::ParametersAttributes Parameters(DeclarativeUI::XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context);

// The record's id list, refused with the set's wrong-number text when it is shorter than `count`.
const std::vector<int>& ParameterIds(const DeclarativeUI::ParametersAttributes& parameters, std::size_t count,
                                     const DeclarativeUI::XmlNode* element, const std::string& name);

// Registers the widget with the view's parameter tooltip manager when there is one and the record
// asks for it.
void RegisterParamTooltip(DeclarativeUI::SmartComponentAttributes& context,
                          const DeclarativeUI::ParametersAttributes& parameters, DeclarativeUI::SmartComponent& widget);

// Makes the widget's parameters MIDI-assignable through the view's assignment context.
void InitMidiAssignables(IMidiAssignmentManager* manager, DeclarativeUI::IViewControlled& view,
                         DeclarativeUI::SmartComponent& widget);

// The set's failure texts.
std::string MissingImageText(const std::string& path, const std::string& element, const std::string& name);
std::string WrongNumberOfParametersText(const std::string& element, const std::string& name);
std::string InvalidValueText(const std::string& value, const std::string& attribute, const std::string& element);

// How much larger than designed a widget draws: height ÷ reference height, 1 while there is no
// reference height yet.
float DrawingRatio(int height, int referenceHeight);
} // namespace ExtendedFactory
} // namespace Velmora::JuceVelmoraLib
