#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nrv
{
class Control;

// The button over one physical control of the device picture, drawn in the control's shape. It is
// invisible until hovered or selected; a control without a shape is never drawn but still reacts
// to clicks. All control buttons share one radio group.
class ControlButton : public juce::ToggleButton
{
public:
    static constexpr int kRadioGroup = 1;

    explicit ControlButton(const Control* control);

    const Control* GetItem() const { return mControl; }

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const Control* mControl;

    JUCE_DECLARE_NON_COPYABLE(ControlButton)
};
} // namespace nrv
