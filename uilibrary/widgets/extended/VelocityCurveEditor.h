#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/widgets/extended/BasicCurveEditor.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A curve editor whose pins shape a velocity curve (input along x, output along y), showing the
// velocities that arrive on its 128 parameters as short-lived markers under the curve.
class VelocityCurveEditor : public BasicCurveEditor, public DeclarativeUI::IViewControlled, private juce::Timer
{
public:
    static constexpr int kSlots = 128;
    static constexpr int kMarkerLife = 20;
    static constexpr int kTickMs = 60;

    using Point = std::pair<float, float>;

    // Throws Velmora::CException unless there are exactly 128 ids.
    VelocityCurveEditor(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                        const std::vector<int>& parameterIds, bool sequentialConstraint, bool firstFixed,
                        bool lastFixed, int gapSize);
    ~VelocityCurveEditor() override;

    // "velocitycurveeditor".
    static VelocityCurveEditor* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                       DeclarativeUI::SmartComponentAttributes& context);

    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;
    void OnComponentStateChanged(DeclarativeUI::SmartComponent*) override {}

    // The first n - 1 points go to the first pins, the last point to the last pin, and the spare
    // pins between are hidden on the last point. Coordinates are clamped to 0..1; an empty list
    // changes nothing.
    void SetPoints(const std::vector<Point>& points);
    // The values of the visible pins in child order, up to the first child that is no pin.
    std::vector<Point> GetPoints() const;

    int GetMarkerLife(int slot) const { return mMarkerLife[static_cast<std::size_t>(slot)]; }
    float GetMarkerVelocity(int slot) const { return mMarkerVelocity[static_cast<std::size_t>(slot)]; }
    bool IsFading() const { return isTimerRunning(); }
    // One tick of the fade, as the timer runs it.
    void timerCallback() override;

private:
    std::vector<int> mParameterIds;
    std::array<int, kSlots> mMarkerLife{};
    std::array<float, kSlots> mMarkerVelocity{};
};
} // namespace Velmora::JuceVelmoraLib
