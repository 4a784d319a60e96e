#pragma once

#include <string>

namespace Velmora::JuceVelmoraLib
{
// What the parameter registry calls on an object bound to a parameter.
class IParameterListener
{
public:
    virtual ~IParameterListener() = default;

    virtual void OnParameterChanged(int parameterId) = 0;
    // The value shown for a binding (0: the first or active one).
    virtual std::string GetValueText(int index) = 0;
};
} // namespace Velmora::JuceVelmoraLib
