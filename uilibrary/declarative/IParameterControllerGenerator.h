#pragma once

namespace Velmora::JuceVelmoraLib
{
class IParameterController;
class IParameterListener;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class SmartComponent;

// Where a view gets the controllers of the parameters it is bound to (the builder).
class IParameterControllerGenerator
{
public:
    virtual ~IParameterControllerGenerator() = default;

    // A new controller of the parameter, owned by the caller. The component and the listener are
    // those of the view that asks; either may be null.
    virtual IParameterController* CreateParameterController(int parameterId, SmartComponent* component,
                                                            IParameterListener* listener) = 0;
    // Writes the list of parameters to the log.
    virtual void LogParameters() {}
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
