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

// The device's photograph on screen. The file's bytes are kept; the decoded pixels only while the
// photograph is painted: they are decoded when a paint needs them and let go of once no paint has
// needed them for a moment (the screen keeps what was painted). The photograph is mostly shown
// larger than its file, so a copy at the size on screen would hold more, not less.
class PhotographComponent : public juce::ImageComponent, private juce::Timer
{
public:
    static constexpr int kKeepDecodedMs = 500;

    PhotographComponent() = default;

    // Takes a new photograph: the file's bytes and the pixels already decoded from them.
    void SetPhotograph(juce::MemoryBlock encoded, juce::Image decoded);
    // The photograph's pixels, decoded again when they were let go of.
    juce::Image GetPhotograph();
    juce::Rectangle<int> GetPhotographBounds() const { return mBounds; }
    bool HoldsDecodedPixels() const { return mDecoded.isValid(); }
    // Lets go of the decoded pixels now, as the timer does after the last paint, and gives their
    // pages back to the system.
    void ReleaseDecoded();

    void paint(juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::MemoryBlock mEncoded;
    juce::Image mDecoded;
    juce::Rectangle<int> mBounds;
};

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
    PhotographComponent* GetImageComponent() const { return mImageComponent; }
    // The photograph's pixels (decoded again when they were let go of); invalid without one.
    juce::Image GetPhotograph() const;
    int GetMinimumWidth() const { return mMinimumWidth; }
    int GetMinimumHeight() const { return mMinimumHeight; }

    void resized() override;

private:
    void AddFieldEditors();
    void ApplyTransform(const juce::AffineTransform& transform);

    PhotographComponent* mImageComponent = nullptr;
    std::vector<ControlButton*> mControlButtons;
    std::vector<FieldEditor> mFieldEditors;
    int mMinimumWidth = 0;
    int mMinimumHeight = 0;
    juce::Button::Listener* mNavigationListener;
    juce::Button::Listener* mButtonListener;
    juce::Slider::Listener* mSliderListener;
    BitEditorComponent::Listener* mBitEditorListener;
    std::map<int, Panel*> mZones;
    juce::Rectangle<int> mPhotographBounds;

    JUCE_DECLARE_NON_COPYABLE(DeviceImageComponent)
};
} // namespace nrv
