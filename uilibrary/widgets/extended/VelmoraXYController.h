#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Velmora::JuceVelmoraLib
{
class VelmoraDot;

// A plain area holding draggable dots, which it keeps at least partly on screen.
class VelmoraXYController : public juce::Component
{
public:
    VelmoraXYController();
    ~VelmoraXYController() override;

    void paint(juce::Graphics& g) override;
    // Adds the dot (owned by the caller) as a visible child centred on the point.
    virtual void AddDot(VelmoraDot* dot, int centreX, int centreY);

    const std::vector<VelmoraDot*>& GetDots() const { return mDots; }
    juce::ComponentBoundsConstrainer& GetConstrainer() { return mConstrainer; }

private:
    std::vector<VelmoraDot*> mDots;
    juce::ComponentBoundsConstrainer mConstrainer;
};
} // namespace Velmora::JuceVelmoraLib
