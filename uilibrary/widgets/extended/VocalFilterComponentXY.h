#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A pad bound to two parameters (X, then Y) drawing a dot at their point and a translucent disc
// around the pad's centre whose rim passes through the dot; a drag moves the dot.
class VocalFilterComponentXY : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    VocalFilterComponentXY(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds);
    ~VocalFilterComponentXY() override;

    // "vocalfilter". Throws Velmora::CException.
    static VocalFilterComponentXY* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                          DeclarativeUI::IParameterControllerGenerator* generator,
                                          DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void UpdateAfterChildrenLoading() override;
    void PaintComponent(juce::Graphics& g) override;
    void UpdateChildrenBounds() override;
    void OnParameterChanged(int parameterId) override;

    float GetX() const { return mX; }
    float GetY() const { return mY; }
    int GetReferenceHeight() const { return mReferenceHeight; }

    // The dot's diameter every pad draws with; 0 until the first pad paints.
    static float GetDotDiameter();

private:
    // The larger side less the 10-pixel margins.
    int Travel() const;
    // How far the square of travel sits from the top.
    float VerticalOffset() const;

    std::vector<int> mParameterIds;
    float mX = 0.5f;
    float mY = 0.5f;
    bool mDragging = false;
    int mReferenceHeight = 0;
};
} // namespace Velmora::JuceVelmoraLib
