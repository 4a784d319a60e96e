/*
 * Turns one controller value into a line of text scaled between two whole-number bounds. Create
 * reads the bounds and unit from the element or its style and builds the label, whose constructor
 * fills in the first text. Later notifications come through OnParameterChanged, and both routes
 * end in UpdateText, which reads the controller afresh, so the label holds no copy of the value.
 */
#include "uilibrary/widgets/extended/ParamLabel.h"

#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/declarative/Layout.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
const char* const kParamLabelSource = "widgets/extended/ParamLabel";
} // namespace

ParamLabel::ParamLabel(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                       int parameterId, const std::string& unit, int minValue, int maxValue)
    : SmartComponent(name)
    , IViewControlled(generator, parameterId, this)
    , mParameterId(parameterId)
    , mUnit(unit)
    , mMinValue(minValue)
    , mMaxValue(maxValue)
{
    UpdateText();
}

ParamLabel::~ParamLabel() = default;

ParamLabel* ParamLabel::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                               DeclarativeUI::IParameterControllerGenerator* generator,
                               DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const auto find = [&](const char* attribute)
    { return ExtendedFactory::StyledAttribute(element, style, attribute); };
    std::string unit;
    if (const DeclarativeUI::XmlAttribute* a = find("unit"))
        unit = DeclarativeUI::ReplaceAliases(xml_tools::Text(a), context.mConstants);
    const DeclarativeUI::XmlAttribute* min = find("min-val");
    // Both bounds are checked before their text is read below. The unit is optional and stays
    // empty when it is not given.
    xml_tools::CheckAttribute(min, kParamLabelSource, __LINE__, "min-val");
    const DeclarativeUI::XmlAttribute* max = find("max-val");
    xml_tools::CheckAttribute(max, kParamLabelSource, __LINE__, "max-val");
    auto label = std::make_unique<ParamLabel>(name, generator, parameters.mMainParameter.mParameterId, unit,
                                              Numbers::Atoi(xml_tools::Text(min).c_str()),
                                              Numbers::Atoi(xml_tools::Text(max).c_str()));
    ExtendedFactory::RegisterParamTooltip(context, parameters, *label);
    // The smart pointer owns the label until the tooltip is registered, so an exception on the way
    // frees it. From here the caller owns it.
    return label.release();
}

void ParamLabel::OnParameterChanged(int)
{
    UpdateText();
}

void ParamLabel::UpdateText()
{
    const float value = GetParameterController(mParameterId)->GetValue();
    // In float, as the value itself is: 0.7 of 0 to 10 shows 7, not 6. The span is taken through
    // double so that no pair of int bounds overflows.
    const float span = static_cast<float>(static_cast<double>(mMaxValue) - mMinValue);
    // With bounds -10 and 10 a value of 0.25 gives 20 * 0.25 - 10 = -5. Truncation goes toward
    // zero, so 0.48 gives -0.4 and shows 0.
    const int shown = LayoutTruncate(span * value + static_cast<float>(mMinValue));
    SetText(std::to_string(shown) + " " + mUnit);
    repaint();
}
} // namespace Velmora::JuceVelmoraLib
