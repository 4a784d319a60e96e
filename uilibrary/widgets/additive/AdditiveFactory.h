#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"
#include "uilibrary/declarative/ParameterAttributes.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::AdditiveFactory
{
// The element's parameter record. Its id list is refused with `shortText` when it holds fewer
// than `count` ids: the widgets read their roles by position and would otherwise read past it.
DeclarativeUI::ParametersAttributes Parameters(DeclarativeUI::XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context, std::size_t count,
                                               const std::string& shortText);

// A whole pixel from any number, kept far inside the int range and the renderer's fixed point.
int Pixel(double value);
} // namespace Velmora::JuceVelmoraLib::AdditiveFactory
