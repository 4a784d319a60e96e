#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A small editor of a response curve over the unit square, bound to four parameters: the left
// point's y, the middle point's x and y, the right point's y. The end points move only
// vertically; the middle one is the control point of the quadratic curve between them.
class ModulationCurve : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // The drawn frame around the unit square, in unit-square terms.
    static constexpr float kXMin = -0.055f;
    static constexpr float kXSpan = 1.0999999f;
    static constexpr float kYMin = -0.1f;
    static constexpr float kYMax = 1.1f;
    static constexpr float kYSpan = 1.2f;

    enum Point
    {
        kNone = -1,
        kLeft = 1,
        kMiddle = 2,
        kRight = 3,
    };

    ModulationCurve(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                    const std::vector<int>& parameterIds, juce::Colour line, juce::Colour arrow,
                    juce::Colour background);
    ~ModulationCurve() override;

    // "modulation-curve". Throws Velmora::CException.
    static ModulationCurve* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void PaintComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    // Selects the point nearest to (x, y) when it lies within the pick radius and begins the edit of
    // its parameters; true when one was selected.
    bool PickPoint(float x, float y);
    // Writes the selected point's parameters without notification.
    void WritePoint(float x, float y);
    // Reads the selected point's parameters back.
    void RefreshPoint();

    int GetSelectedPoint() const { return mSelected; }
    float GetLeftY() const { return mLeftY; }
    float GetMiddleX() const { return mMiddleX; }
    float GetMiddleY() const { return mMiddleY; }
    float GetRightY() const { return mRightY; }
    juce::Colour GetLineColour() const { return mLineColour; }
    juce::Colour GetArrowColour() const { return mArrowColour; }
    juce::Colour GetCurveBackgroundColour() const { return mBackground; }

private:
    // The pointer in unit-square terms; false for a component without area.
    bool ToUnit(const juce::MouseEvent& event, float& x, float& y);
    int PixelX(float x) const;
    int PixelY(float y) const;
    // The controller of binding `index`; nullptr for a missing binding or the id -1.
    IParameterController* Controller(std::size_t index);
    // The value of binding `index`: 0 for an unbound id.
    float Read(std::size_t index);
    void Write(std::size_t index, float value);
    // Begins or ends the edit of the selected point's parameters.
    void Edit(bool begin);
    void DrawPoint(juce::Graphics& g, float x, float y, float diameter) const;

    juce::Colour mLineColour;
    juce::Colour mArrowColour;
    juce::Colour mBackground;
    float mLeftY = 0.0f;
    float mMiddleX = 0.0f;
    float mMiddleY = 0.0f;
    float mRightY = 0.0f;
    int mSelected = kNone;
    juce::Point<float> mPress;
    juce::Point<float> mAnchor;
};
} // namespace Velmora::JuceVelmoraLib
