#pragma once

namespace Velmora::JuceVelmoraLib::DeclarativeUI
{
class SmartComponent;
}

namespace Velmora::JuceVelmoraLib
{
// Shows the tooltip texts of the components registered with it.
class ITextTooltipManager
{
public:
    virtual ~ITextTooltipManager() = default;
    virtual void AddComponent(DeclarativeUI::SmartComponent* component) = 0;
};

// Shows the parameter values of the components registered with it.
class IParamTooltipManager
{
public:
    virtual ~IParamTooltipManager() = default;
    virtual void AddComponent(DeclarativeUI::SmartComponent* component) = 0;
};
} // namespace Velmora::JuceVelmoraLib
