#pragma once

#include <memory>

namespace juce
{
class Component;
class Graphics;
} // namespace juce

namespace Velmora::JuceVelmoraLib
{
class IMidiAssignmentManager;
class IParameterController;

namespace DeclarativeUI
{
class SmartComponent;
}

// The MIDI-assignment marking of one parameter binding: a hidden label along the bottom of the
// bound component, and the answers widgets ask before taking the mouse and when painting. No
// marking mode is ever switched on, so both answers stay false.
class MidiAssignable
{
public:
    MidiAssignable();
    virtual ~MidiAssignable();
    MidiAssignable(MidiAssignable&&) noexcept;
    MidiAssignable& operator=(MidiAssignable&&) noexcept;
    MidiAssignable(const MidiAssignable&) = delete;
    MidiAssignable& operator=(const MidiAssignable&) = delete;

    // Throws Velmora::CException for a null component; a null controller attaches nothing.
    void Init(IMidiAssignmentManager* manager, juce::Component* component, IParameterController* controller);

    // While true the widget ignores the mouse.
    bool IsInAssignMode() const;
    // Whether the widget is to draw the marking over itself.
    bool DrawAssignment(juce::Graphics& g);

    bool IsControllerAssignable() const { return mControllerAssignable; }
    juce::Component* GetComponent() const { return mComponent; }
    DeclarativeUI::SmartComponent* GetLabel() const { return mLabel.get(); }
    int GetController() const { return mController; }
    int GetChannel() const { return mChannel; }

private:
    bool mControllerAssignable = false;
    bool mSecondCapability = false;
    bool mThirdCapability = false;
    bool mThirdActive = false;
    bool mThirdSelected = false;
    IMidiAssignmentManager* mManager = nullptr;
    juce::Component* mComponent = nullptr;
    bool mSelected = false;
    bool mControllerMode = false;
    bool mSecondMode = false;
    bool mThirdMode = false;
    std::unique_ptr<DeclarativeUI::SmartComponent> mLabel;
    int mController = -1;
    int mChannel = -1;
};
} // namespace Velmora::JuceVelmoraLib
