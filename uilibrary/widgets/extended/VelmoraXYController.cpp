/*
 * Fills a plain background and hosts dots, handing each one the shared constrainer that limits its
 * drags.
 */
#include "uilibrary/widgets/extended/VelmoraXYController.h"

#include "uilibrary/widgets/extended/VelmoraDot.h"

namespace Velmora::JuceVelmoraLib
{
VelmoraXYController::VelmoraXYController()
{
    mConstrainer.setMinimumOnscreenAmounts(5, 5, 5, 5);
}

VelmoraXYController::~VelmoraXYController() = default;

void VelmoraXYController::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::darkcyan);
}

void VelmoraXYController::AddDot(VelmoraDot* dot, int centreX, int centreY)
{
    mDots.push_back(dot);
    // The 5 is half the dot's size: centre (50, 40) gives a top-left corner of (45, 35).
    dot->setBounds(centreX - 5, centreY - 5, 10, 10);
    dot->SetConstrainer(&mConstrainer);
    addAndMakeVisible(dot);
}
} // namespace Velmora::JuceVelmoraLib
