#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ParameterAttributes.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
namespace DeclarativeUI
{
class IViewControlled;
}

// The binding step every parameter-bound widget's factory runs right after construction: the
// record's parameter list, the element's own "macro-param-id" (through the context's
// macro-parameter callback; an empty callback throws std::bad_function_call) and the element's or
// style's "param-tooltip-name".
void BindWidgetParameters(DeclarativeUI::XmlNode* element, const std::string& name,
                          DeclarativeUI::SmartComponentAttributes& context,
                          const DeclarativeUI::ParametersAttributes& parameters, DeclarativeUI::IViewControlled& view);
} // namespace Velmora::JuceVelmoraLib
