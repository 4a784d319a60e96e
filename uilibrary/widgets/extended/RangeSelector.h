#pragma once

#include "uilibrary/declarative/IViewControlled.h"
#include "uilibrary/declarative/SmartComponent.h"

#include <array>
#include <string>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
namespace DeclarativeUI
{
class UIBuilder;
}

// A key-zone selector laid over its child keyboard (the child named after it with "_Child"): two
// bound parameters hold the normalised start and stop of the zone, shown as two handles with the
// keyboard outside the zone shaded; a press near a handle drags it. Two optional split parameters
// are copied into the stop or the start when they change.
class RangeSelector : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // A split parameter that is not given.
    static constexpr int kNoParameter = -1;
    // How near (in pixels, exclusive) a press must be to a handle line to take it.
    static constexpr float kGrabDistance = 10.0f;

    // `parameterIds`: start, stop, then the split parameters that are given. `handleImages`: the
    // start handle's image, then the stop handle's (a null image draws a triangle and a line).
    // Throws Velmora::CException when the start's value is above the stop's or either is not
    // normalised.
    RangeSelector(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                  const std::vector<int>& parameterIds, std::array<juce::Image, 2> handleImages);
    ~RangeSelector() override;

    // "rangeselector". Throws Velmora::CException.
    static RangeSelector* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                 DeclarativeUI::UIBuilder* builder, DeclarativeUI::SmartComponentAttributes& context);

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    // Finds the keyboard and listens to it and its nested children; throws without one.
    void UpdateAfterChildrenLoading() override;
    void PaintOverChildrenComponent(juce::Graphics& g) override;
    void OnParameterChanged(int parameterId) override;

    // Writes the active parameter, without notification, inside an edit.
    void SetActiveValue(float value);
    void SetSplitParameters(int splitStop, int splitStart);
    void SetSelectorColour(juce::Colour colour) { mSelectorColour = colour; }

    // The x in this component of a handle at the normalised value.
    float HandlePosition(float value) const;
    float GetStartValue() { return Read(mStartId); }
    float GetStopValue() { return Read(mStopId); }
    bool IsDragging() const { return mDragging; }
    int GetActiveParameter() const { return mActiveParameter; }
    int GetSplitStop() const { return mSplitStop; }
    int GetSplitStart() const { return mSplitStart; }
    juce::Component* GetKeyboard() const { return mKeyboard.getComponent(); }
    juce::Colour GetSelectorColour() const { return mSelectorColour; }

private:
    IParameterController* Controller(int parameterId);
    float Read(int parameterId);
    // Writes the parameter without notification, inside an edit.
    void Write(int parameterId, float value);
    void SetKeyboardDrawing(bool drawing);
    // The pointer's x in this component, whichever of the keyboard's children the event came from.
    float PointerX(const juce::MouseEvent& event);

    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mKeyboard;
    bool mDragging = false;
    int mActiveParameter = 0;
    int mStartId = -1;
    int mStopId = -1;
    int mSplitStop = kNoParameter;
    int mSplitStart = kNoParameter;
    std::array<juce::Image, 2> mHandleImages;
    juce::Colour mSelectorColour = juce::Colours::transparentWhite;
};
} // namespace Velmora::JuceVelmoraLib
