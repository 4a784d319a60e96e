/*
 * Checks that an element lists enough parameter ids and converts computed coordinates to whole
 * pixels for the additive widgets.
 */
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include "app/core/Exception.h"
#include "uilibrary/look/IDrawable.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib::AdditiveFactory
{
DeclarativeUI::ParametersAttributes Parameters(DeclarativeUI::XmlNode* element, const std::string& name,
                                               DeclarativeUI::SmartComponentAttributes& context, std::size_t count,
                                               const std::string& shortText)
{
    DeclarativeUI::ParametersAttributes parameters = DeclarativeUI::GetParametersAttributes(element, name, context);
    // Surplus ids are accepted and kept: for a count of 4, a list of 5 passes and a list of 3
    // throws.
    if (parameters.mParameterIds.size() < count)
        NRV_THROW(shortText);
    return parameters;
}

int Pixel(double value)
{
    return DrawableDetail::WholePixel(value);
}
} // namespace Velmora::JuceVelmoraLib::AdditiveFactory
