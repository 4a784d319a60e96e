#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A bar meter of a load parameter (0 to 1): one bar at rest, one more per tenth.
class CpuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kSteps = 10;

    CpuMeter(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId);

    // "cpumeter": bound to the element's main parameter. Throws Velmora::CException.
    static CpuMeter* Create(DeclarativeUI::XmlNode* element, const std::string& title,
                            DeclarativeUI::IParameterControllerGenerator* generator,
                            DeclarativeUI::SmartComponentAttributes& context);

    // The lit steps of a load: the nearest tenth, 0 to 10.
    static int LevelOf(float value);

    void OnParameterChanged(int parameterId) override;
    void PaintComponent(juce::Graphics& g) override;

    int GetLevel() const { return mLevel; }

private:
    int mLevel = 0;
};
} // namespace Velmora::JuceVelmoraLib
