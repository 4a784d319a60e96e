/*
 * Draws one period of a waveform summed from sine harmonics, whose amplitudes and phases come from
 * the bound parameters. OnParameterChanged copies values into mValues and asks for a repaint, and
 * PaintComponent gets its curve from CurvePoints. The Animate slot starts a timer that raises
 * mAnimationFactor from 0 to 1, so the curve grows out of the middle line. Nothing is drawn until
 * UpdateAfterChildrenLoading has stored a reference height other than 0.
 */
#include "uilibrary/widgets/additive/AdditiveWaveformDisplay.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
AdditiveWaveformDisplay::AdditiveWaveformDisplay(const std::string& name,
                                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                                 const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mIds(parameterIds)
{
    RegisterSlot("Animate", 0, DeclarativeUI::SlotFunction<>([this] { Animate(); }));
}

AdditiveWaveformDisplay::~AdditiveWaveformDisplay()
{
    stopTimer();
}

AdditiveWaveformDisplay* AdditiveWaveformDisplay::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        DeclarativeUI::GetParametersAttributes(element, name, context);
    return new AdditiveWaveformDisplay(name, generator, parameters.mParameterIds);
}

// A call during a running animation is ignored, so repeated triggers do not restart it.
void AdditiveWaveformDisplay::Animate()
{
    if (isTimerRunning())
        return;
    mAnimationStep = 0;
    startTimer(kTickMilliseconds);
}

void AdditiveWaveformDisplay::timerCallback()
{
    const float f = static_cast<float>(mAnimationStep) * 0.1f;
    // Eases in and out with two quartic halves that meet at 0.5. Step 3 gives 0.0648, step 5 gives
    // 0.5, step 8 gives 0.9872, and step 10 reaches 1 and stops the timer.
    mAnimationFactor = f < 0.5f ? 8.0f * f * f * f * f : 1.0f - 8.0f * std::pow(f - 1.0f, 4.0f);
    if (mAnimationFactor >= 1.0f)
    {
        stopTimer();
        mAnimationFactor = 1.0f;
    }
    ++mAnimationStep;
    repaint();
}

void AdditiveWaveformDisplay::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
}

void AdditiveWaveformDisplay::OnParameterChanged(int parameterId)
{
    bool bound = false;
    // Values share the index of their id, and the smaller size keeps the loop inside both lists.
    // The loop goes on after a match, so an id listed twice fills both places.
    const std::size_t count = std::min(mIds.size(), mValues.size());
    for (std::size_t p = 0; p < count; ++p)
        if (mIds[p] == parameterId)
        {
            mValues[p] = GetParameterController(parameterId)->GetValue();
            bound = true;
        }
    if (bound)
        repaint();
}

// The line is 2 pixels thick at the reference height and scales with it: 300 pixels against a
// reference of 200 gives 3. The zero check avoids a division by zero before the children are
// loaded.
float AdditiveWaveformDisplay::LineThickness() const
{
    if (mReferenceHeight == 0)
        return 0.0f;
    return static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight) * 2.0f;
}

std::vector<int> AdditiveWaveformDisplay::CurvePoints() const
{
    const int w = getWidth();
    const int h = getHeight();
    const float thickness = LineThickness();
    // One line thickness is left free at the top and bottom so that the stroke fits at full swing.
    const int drawingHeight = AdditiveFactory::Pixel(static_cast<double>(h) - 2.0 * thickness);
    const float span = static_cast<float>(w) - thickness;

    std::vector<float> sums(static_cast<std::size_t>(std::max(0, w)), 0.0f);
    // Starting at 1 means that quiet curves keep their size and only sums beyond 1 are scaled
    // down: a largest sum of 2.5 gives a scale of 0.4.
    float largest = 1.0f;
    for (int x = 0; x < w; ++x)
    {
        const float t = span > 0.0f ? static_cast<float>(x) / span : 0.0f;
        float sum = 0.0f;
        for (int i = 1; i <= kHarmonicCount; ++i)
        {
            // The first kHarmonicCount values are amplitudes and the next ones phases. A phase
            // counts in whole turns, so 0.25 shifts the sine by a quarter period.
            const double phase = mValues[static_cast<std::size_t>(kHarmonicCount + i - 1)];
            const double angle = 2.0 * juce::MathConstants<double>::pi * (i * static_cast<double>(t) + phase);
            sum += mValues[static_cast<std::size_t>(i - 1)] * static_cast<float>(std::sin(angle));
        }
        sums[static_cast<std::size_t>(x)] = sum;
        largest = std::max(largest, std::abs(sum));
    }

    std::vector<int> points(sums.size());
    const float scale = 1.0f / largest;
    // For a height of 100 and thickness 2 the half swing is 48 around 50, so a scaled sum of 1
    // lands on 98 once the animation is complete.
    for (std::size_t x = 0; x < sums.size(); ++x)
        points[x] = AdditiveFactory::Pixel(mAnimationFactor * sums[x] * scale * static_cast<float>(drawingHeight / 2) +
                                           static_cast<float>(h / 2));
    return points;
}

void AdditiveWaveformDisplay::PaintComponent(juce::Graphics& g)
{
    // Sizes scale with the reference height, known once the children are loaded.
    if (mReferenceHeight == 0)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const float thickness = LineThickness();

    g.setColour(juce::Colour(150, 51, 255));
    g.drawLine(0.0f, static_cast<float>(h / 2), static_cast<float>(w), static_cast<float>(h / 2), thickness);
    g.fillAll(GetBackgroundColour());

    const std::vector<int> points = CurvePoints();
    juce::Path curve;
    curve.startNewSubPath(0.0f, static_cast<float>(h) * 0.5f);
    for (std::size_t x = 0; x < points.size(); ++x)
        curve.lineTo(static_cast<float>(x), static_cast<float>(points[x]));
    const juce::Colour colour = GetForegroundColour();
    g.setColour(colour);
    g.strokePath(curve, juce::PathStrokeType(thickness));
    // Returning to the middle line closes the area for the translucent fill. This comes after the
    // stroke so that the added segment is not outlined.
    curve.lineTo(static_cast<float>(w), static_cast<float>(h) * 0.5f);
    g.setColour(colour.withAlpha(0.15f));
    g.fillPath(curve);
}
} // namespace Velmora::JuceVelmoraLib
