#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
// A pin bound to two parameters (X, then Y) that places itself in its parent so that its top-left
// corner stands for the point (Y upwards); dragging it writes both.
class XYParameterPin : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    XYParameterPin(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                   const std::vector<int>& parameterIds);
    ~XYParameterPin() override;

    // "xyparameterpin". Throws Velmora::CException.
    static XYParameterPin* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                  DeclarativeUI::IParameterControllerGenerator* generator,
                                  DeclarativeUI::SmartComponentAttributes& context);

    // The pin keeps no hover state.
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void parentSizeChanged() override;
    void UpdateChildrenBounds() override;
    bool GetShouldSaveBounds() override { return false; }
    void OnParameterChanged(int parameterId) override;

    // Limits of the top-left corner in the parent; a value outside the parent clears the limit (-1).
    void SetMinX(int x);
    void SetMaxX(int x);
    void SetMinY(int y);
    void SetMaxY(int y);
    int GetMinX() const { return mMinX; }
    int GetMaxX() const { return mMaxX; }
    int GetMinY() const { return mMinY; }
    int GetMaxY() const { return mMaxY; }

    float GetX() const { return mX; }
    float GetY() const { return mY; }

private:
    void LookUpParent();

    SmartComponent* mParent = nullptr;
    std::vector<int> mParameterIds;
    float mX = 0.0f;
    float mY = 0.0f;
    int mDragStartX = 0;
    int mDragStartY = 0;
    int mMinX = -1;
    int mMaxX = -1;
    int mMinY = -1;
    int mMaxY = -1;
};
} // namespace Velmora::JuceVelmoraLib
