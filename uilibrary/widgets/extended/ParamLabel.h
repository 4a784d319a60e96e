#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// Shows one parameter as a whole number between two bounds followed by a unit, as the text of its
// drawable.
class ParamLabel : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    ParamLabel(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator, int parameterId,
               const std::string& unit, int minValue, int maxValue);
    ~ParamLabel() override;

    // "param-label". Throws Velmora::CException.
    static ParamLabel* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                              DeclarativeUI::IParameterControllerGenerator* generator,
                              DeclarativeUI::SmartComponentAttributes& context);

    void OnParameterChanged(int parameterId) override;
    // The value between the bounds, truncated toward zero, a blank and the unit.
    void UpdateText();

    const std::string& GetUnit() const { return mUnit; }
    int GetMinValue() const { return mMinValue; }
    int GetMaxValue() const { return mMaxValue; }

private:
    int mParameterId;
    std::string mUnit;
    int mMinValue;
    int mMaxValue;
};
} // namespace Velmora::JuceVelmoraLib
