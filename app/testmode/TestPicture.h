#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nrv
{
// What the test panel needs of the device picture: its control buttons, and colours for a control
// and for a zone of the test description. The picture of the centre panel implements it.
class ITestPicture
{
public:
    virtual ~ITestPicture() = default;

    // Colour texts are those of the test description's colour table ("0xAARRGGBB").
    virtual void SetControlColour(const juce::String& controlId, const juce::String& colour) = 0;
    virtual void SetZoneColour(int zoneId, const juce::String& colour) = 0;
    // The picture's current control buttons, in button order; owned by the picture.
    virtual std::vector<juce::Button*> GetControlButtons() = 0;
};
} // namespace nrv
