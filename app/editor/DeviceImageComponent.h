#pragma once

#include "app/editor/BitEditorComponent.h"
#include "app/testmode/TestPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace nrv
{
class Control;
class ControlButton;
class Field;
class Panel;

// The device's photograph with a button over each physical control, the editors that the
// description places on the picture for device-global fields, and the hidden zones the test mode
// colours. The photograph scales with the viewport and scrolls once the viewport is smaller than
// 70 % of it; everything on it keeps photograph coordinates and follows through a transform.
class DeviceImageComponent : public juce::Viewport, public ITestPicture
{
public:
    using FieldEditor = std::pair<const Field*, juce::Component*>;

    // Listeners are not owned and may be null: the navigation listener goes on the control
    // buttons, the others on the field editors.
    DeviceImageComponent(juce::Button::Listener* navigationListener, juce::Button::Listener* buttonListener,
                         juce::Slider::Listener* sliderListener, BitEditorComponent::Listener* bitEditorListener);
    ~DeviceImageComponent() override;

    // Builds everything for the current device; returns the first control, or null.
    const Control* LoadDevice();
    // The pictures the last LoadDevice could not show (the photograph, a control's strip), one line
    // each: the file's path and why, as every refused file is said ("... is too large (larger than
    // N bytes)", "... is missing", "... is not a picture").
    const std::vector<juce::String>& GetPicturesNotShown() const { return mPicturesNotShown; }
    // The controls of the buttons in button order; index holes are skipped.
    std::vector<const Control*> GetControlItems() const;
    // Turns the control's button on without notification; nothing for null.
    void SelectControl(const Control* control);

    // ITestPicture. Colour texts are hexadecimal ARGB; a text without digits or beyond 32 bits
    // changes nothing.
    void SetZoneColour(int zoneId, const juce::String& colourText) override;
    void SetControlColour(const juce::String& controlId, const juce::String& colourText) override;
    std::vector<juce::Button*> GetControlButtons() override;

    // Reads a colour text: optional blanks and "0x", then hexadecimal digits up to the first
    // other character. Nothing without a digit or beyond 32 bits.
    static std::optional<juce::Colour> ParseColourText(const juce::String& text);

    // Indexed by control index; holes (indexes no control took) are null.
    const std::vector<ControlButton*>& GetButtons() const { return mControlButtons; }
    const std::vector<FieldEditor>& GetFieldEditors() const { return mFieldEditors; }
    const std::map<int, Panel*>& GetZones() const { return mZones; }
    juce::ImageComponent* GetImageComponent() const { return mImageComponent; }
    const juce::Image& GetPhotograph() const { return mPhotograph; }
    int GetMinimumWidth() const { return mMinimumWidth; }
    int GetMinimumHeight() const { return mMinimumHeight; }

    void resized() override;

private:
    void AddFieldEditors();
    void ApplyTransform(const juce::AffineTransform& transform);

    juce::ImageComponent* mImageComponent = nullptr;
    std::vector<ControlButton*> mControlButtons;
    std::vector<FieldEditor> mFieldEditors;
    int mMinimumWidth = 0;
    int mMinimumHeight = 0;
    juce::Button::Listener* mNavigationListener;
    juce::Button::Listener* mButtonListener;
    juce::Slider::Listener* mSliderListener;
    BitEditorComponent::Listener* mBitEditorListener;
    std::map<int, Panel*> mZones;
    juce::Image mPhotograph;
    std::vector<juce::String> mPicturesNotShown;

    JUCE_DECLARE_NON_COPYABLE(DeviceImageComponent)
};
} // namespace nrv
