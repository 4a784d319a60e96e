/*
 * Shows a text bubble next to a component and fades it out after a delay. Show lays out the text
 * and puts the bubble on the desktop; Hide only sets a deadline, which a timer polls until it has
 * passed. The deadline is the state they share, with 0 meaning that none is pending.
 */
#include "uilibrary/widgets/Tooltip.h"

#include "platform/Utf8.h"

namespace Velmora::JuceVelmoraLib
{
Tooltip::Tooltip()
{
    setAlwaysOnTop(true);
    // The bubble draws its own outline; the shadow the base installs would smear over the view.
    setComponentEffect(nullptr);
}

Tooltip::~Tooltip()
{
    stopTimer();
}

void Tooltip::Show(juce::Component* target, const std::string& text)
{
    juce::AttributedString attributed;
    attributed.setJustification(juce::Justification::centred);
    attributed.append(nrv::text::TextFromBytes(text), juce::Font(14.0f), findColour(juce::TooltipWindow::textColourId));
    // The layout must come before setPosition, which asks getContentSize for the bubble's size.
    mLayout.createLayout(attributed, 256.0f);
    if (target != nullptr)
        setPosition(target);
    toFront(false);
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    // A finished fade leaves the bubble transparent, so the alpha is restored before it is shown
    // again.
    setAlpha(1.0f);
    setVisible(true);
    repaint();
}

void Tooltip::Hide(int milliseconds)
{
    mHideDeadline =
        milliseconds > 0 ? juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds) : 0;
    if (!isTimerRunning())
        startTimer(kTimerInterval);
}

void Tooltip::getContentSize(int& width, int& height)
{
    // A text of 100 by 20 gives 116 by 36, which leaves 8 pixels on each side of the centred text.
    width = static_cast<int>(mLayout.getWidth()) + 16;
    height = static_cast<int>(mLayout.getHeight()) + 16;
}

void Tooltip::paintContent(juce::Graphics& g, int width, int height)
{
    g.setColour(findColour(juce::TooltipWindow::textColourId));
    mLayout.draw(g, juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
}

void Tooltip::mouseDown(const juce::MouseEvent&)
{
    // A click calls off a pending hide.
    mHideDeadline = 0;
    if (!isTimerRunning())
        startTimer(kTimerInterval);
}

void Tooltip::timerCallback()
{
    if (mHideDeadline != 0 && juce::Time::getMillisecondCounter() > mHideDeadline)
    {
        stopTimer();
        juce::Desktop::getInstance().getAnimator().fadeOut(this, kFadeMilliseconds);
    }
}
} // namespace Velmora::JuceVelmoraLib
