#pragma once

#include "uilibrary/base/SmartComponentAttributes.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
// One parameter of a component element.
struct ParameterAttributes
{
    // The attribute's value with the string constants substituted.
    std::string mParameterText;
    int mParameterId = -1;
    bool mInternal = false;
    bool mShowTooltip = true;
};

// The parameters of a component element: those of "multi-param" and "multiple_params" in the order
// read, and the main one.
struct ParametersAttributes
{
    std::vector<int> mParameterIds;
    std::vector<ParameterAttributes> mParameters;
    // The expanded "multi-param" texts, and the "title" of each "multiple_params" child that has one.
    std::vector<std::string> mNames;
    ParameterAttributes mMainParameter;
};

// Reads the parameter named by the element's attribute `attributeName`. Throws
// Velmora::CException when the attribute is absent; a text that is no parameter name and does not
// begin with a number fails with the int reader's exception.
void GetParameterAttributes(ParameterAttributes& record, const XmlNode* element, const std::string& attributeName,
                            SmartComponentAttributes& context);

// Reads every parameter of a component element; `title` names the component in the error thrown
// when it has none.
ParametersAttributes GetParametersAttributes(XmlNode* element, const std::string& title,
                                             SmartComponentAttributes& context);
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
