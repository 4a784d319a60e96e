#pragma once

#include "uilibrary/declarative/SmartComponent.h"

#include <string>

namespace Velmora::JuceVelmoraLib
{
// A passive connector of a patch panel: its target names the value of the input parameters that
// patches an input to it, and its colour is the colour of the cables plugged into it.
class CableOutput : public DeclarativeUI::SmartComponent
{
public:
    explicit CableOutput(const std::string& name);
    ~CableOutput() override;

    // "cableoutput". Throws Velmora::CException.
    static CableOutput* Create(DeclarativeUI::XmlNode* element, const std::string& name,
                               DeclarativeUI::SmartComponentAttributes& context);

    const std::string& GetTarget() const { return mTarget; }
    void SetTarget(const std::string& target) { mTarget = target; }
    juce::Colour GetCableColour() const { return mCableColour; }
    void SetCableColour(juce::Colour colour) { mCableColour = colour; }
    // The manager marks the connectors a dragged cable may be dropped on.
    void SetBorderFlag(bool on) { mBorderOn = on; }

private:
    std::string mTarget;
    juce::Colour mCableColour;
};
} // namespace Velmora::JuceVelmoraLib
