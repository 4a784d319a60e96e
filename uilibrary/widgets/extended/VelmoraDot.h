#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Velmora::JuceVelmoraLib
{
// A 10 × 10 dot dragged with the left button, kept on screen by the constrainer its controller
// gives it.
class VelmoraDot : public juce::Component
{
public:
    VelmoraDot();
    ~VelmoraDot() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    void SetConstrainer(juce::ComponentBoundsConstrainer* constrainer) { mConstrainer = constrainer; }
    juce::ComponentBoundsConstrainer* GetConstrainer() const { return mConstrainer; }
    bool IsDragging() const { return mDragging; }

private:
    bool mDragging = false;
    juce::Path mOutline;
    juce::ComponentDragger mDragger;
    juce::ComponentBoundsConstrainer* mConstrainer = nullptr;
};
} // namespace Velmora::JuceVelmoraLib
