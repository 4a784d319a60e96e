#pragma once

namespace Velmora::JuceVelmoraLib
{
class IParameterController;
} // namespace Velmora::JuceVelmoraLib

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class IViewControlled;
class SmartComponent;

// Where a view gets the controllers of the parameters it is bound to (the builder).
class IParameterControllerGenerator
{
public:
    virtual ~IParameterControllerGenerator() = default;

    // A new controller of the parameter, owned by the caller. The component and the view are those
    // of the view that asks (the view listens to the parameter); either may be null.
    virtual IParameterController* CreateParameterController(int parameterId, SmartComponent* component,
                                                            IViewControlled* view) = 0;
    // Writes the list of parameters to the log.
    virtual void LogParameters() {}
};
} // namespace Velmora::JuceVelmoraLib::DeclarativeUI
