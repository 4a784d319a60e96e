/*
 * Turns a parameter's value into a level from 0 to 10 and draws it as a row of bars. A change
 * reaches OnParameterChanged, which stores the level and asks for a repaint; PaintComponent then
 * works from the stored level alone.
 */
#include "uilibrary/declarative/widgetparts/CpuMeter.h"

#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"

#include <memory>

namespace Velmora::JuceVelmoraLib
{
CpuMeter::CpuMeter(const std::string& title, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId)
    : SmartComponent(title)
    , IViewControlled(generator, parameterId, this)
{
}

// Ownership passes to the caller with release().
CpuMeter* CpuMeter::Create(DeclarativeUI::XmlNode* element, const std::string& title,
                           DeclarativeUI::IParameterControllerGenerator* generator,
                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, title, context);
    return std::make_unique<CpuMeter>(title, generator, parameters.mMainParameter.mParameterId).release();
}

int CpuMeter::LevelOf(float value)
{
    // A value out of the range (or not a number) lights no more than the range's ends.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return kSteps;
    return static_cast<int>(value * static_cast<float>(kSteps) + 0.5f);
}

void CpuMeter::OnParameterChanged(int)
{
    const int level = LevelOf(GetParameterController(0)->GetValue());
    // Changes too small to move a bar cost no repaint.
    if (level == mLevel)
        return;
    mLevel = level;
    repaint();
}

void CpuMeter::PaintComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    // At width 93 the unit is 3: bars 3 wide start at x = 4, 10, 16 and so on, up to 64 for the
    // eleventh. The unit is at least 1 from width 33 on.
    const int unit = (width - 3) / 30;
    g.setColour(GetBackgroundColour());
    g.fillRect(0, 0, width, height);
    g.setColour(GetForegroundColour());
    for (int i = 0; i <= mLevel; ++i)
        g.fillRect(unit + 1 + 2 * unit * i, unit + 1, unit, height - 2 * unit - 2);
}
} // namespace Velmora::JuceVelmoraLib
