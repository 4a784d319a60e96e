/*
 * Draws one period of a waveform, computed afresh at each paint with one sample per pixel of
 * width. A parameter change is matched by the name stored for its id; it updates the shape or the
 * phase and asks for a repaint. Painting draws the axes, turns the samples into a path, outlines
 * that with a glow and then extends it along the bottom edge for the fill.
 */
#include "uilibrary/widgets/extended/WaveformDisplay.h"

#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// The result of fmod keeps the sign of its input, so it lies in 0..1 only for values of 0 or more.
float Frac(float value)
{
    return std::fmod(value, 1.0f);
}
} // namespace

WaveformDisplay::WaveformDisplay(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                 const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
{
    // The loop below indexes both lists together, so their lengths must match first. If an id
    // occurs twice, its last name wins.
    if (parameterIds.size() != parameterNames.size())
        throw std::runtime_error("The lists of param id and param name must have the same size");
    for (std::size_t i = 0; i < parameterIds.size(); ++i)
        mParameterNames[parameterIds[i]] = parameterNames[i];
}

WaveformDisplay::~WaveformDisplay() = default;

WaveformDisplay* WaveformDisplay::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // Held by a unique_ptr so that an exception from the attribute parsing below frees the
    // display; the caller takes ownership at the end.
    auto display = std::make_unique<WaveformDisplay>(name, generator, parameters.mParameterIds, parameters.mNames);
    if (const DeclarativeUI::XmlAttribute* wave = ExtendedFactory::ElementAttribute(element, "wave-color"))
        display->mWaveColour = AColour::ParseColourValue(wave, context);
    if (const DeclarativeUI::XmlAttribute* centred = ExtendedFactory::ElementAttribute(element, "centered"))
        display->mCentred = xml_tools::GetBoolAttribute(centred, ExtendedFactory::ElementName(element));
    if (const DeclarativeUI::XmlAttribute* axis = ExtendedFactory::ElementAttribute(element, "axis-color"))
        display->mAxisColour = AColour::ParseColourValue(axis, context);
    return display.release();
}

std::vector<float> WaveformDisplay::Samples(int shape, float phase, int n, bool centred)
{
    std::vector<float> samples;
    // PaintComponent takes an empty result as nothing to draw.
    if (shape < 0 || shape > 4 || n <= 0)
        return samples;
    samples.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // The period's end is not repeated: n = 4 at phase 0 gives t = 0, 0.25, 0.5 and 0.75.
        const float t = phase + static_cast<float>(i) / static_cast<float>(n);
        float s = 0.0f;
        switch (shape)
        {
        case 0:
            // Negating the sine shifts it by half a period, which the triangle and the square get
            // by adding 0.5.
            s = std::sin(2.0f * juce::MathConstants<float>::pi * t * (centred ? 1.0f : -1.0f));
            break;
        case 1:
        {
            const float f = Frac(t + (centred ? 0.0f : 0.5f));
            // Rises from -1 at f = 0 through 0 at 0.25 to 1 at 0.5, then falls back through 0 at
            // 0.75.
            s = f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f;
            break;
        }
        case 2:
            // At phase 0 the centred ramp starts at 0 and jumps in the middle of the display;
            // otherwise it starts at -1. The falling saw is its mirror image.
            s = 2.0f * Frac(t + (centred ? 0.5f : 0.0f)) - 1.0f;
            break;
        case 3:
            s = 1.0f - 2.0f * Frac(t + (centred ? 0.5f : 0.0f));
            break;
        default:
            s = Frac(t + (centred ? 0.0f : 0.5f)) < 0.5f ? 1.0f : -1.0f;
            break;
        }
        samples.push_back(s);
    }
    return samples;
}

void WaveformDisplay::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
    resized();
}

void WaveformDisplay::OnParameterChanged(int parameterId)
{
    const auto found = mParameterNames.find(parameterId);
    // A notice for a parameter the element did not name has nothing to change.
    if (found == mParameterNames.end())
        return;
    const float value = GetParameterController(parameterId)->GetValue();
    if (found->second == "WaveForm")
    {
        // Maps 0..1 onto shapes 0 to 4 by dropping the fraction: 0.7 gives 2.8, so shape 2. NaN
        // and huge values are dealt with first because casting them to int is undefined.
        const float scaled = std::isnan(value) ? 0.0f : std::clamp(value * 4.0f, -1.0e6f, 1.0e6f);
        mShape = static_cast<int>(scaled);
    }
    else if (found->second == "Phase")
        mPhase = value;
    repaint();
}

void WaveformDisplay::PaintComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const float ratio = ExtendedFactory::DrawingRatio(height, mReferenceHeight);
    SmartComponent::PaintComponent(g);
    g.setColour(mAxisColour);
    g.drawLine(0.0f, static_cast<float>(height / 2), static_cast<float>(width), static_cast<float>(height / 2));
    if (mCentred)
        g.drawLine(static_cast<float>(width / 2), 0.0f, static_cast<float>(width / 2), static_cast<float>(height));
    // A phase that is not finite is drawn as 0, while the stored value stays as received.
    const std::vector<float> samples = Samples(mShape, std::isfinite(mPhase) ? mPhase : 0.0f, width, mCentred);
    if (samples.empty())
        return;
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max(peak, std::abs(s));
    // Shrinks a wave that peaks above 1 to fit and leaves a lower one unscaled.
    const float k = 1.0f / std::max(peak, 1.0f);
    const float o = static_cast<float>(height - 10) * 0.5f;
    // At a height of 110, o is 50, and samples of -1, 0 and 1 land at y = 5, 55 and 105, leaving 5
    // pixels free at either end. Positive samples are drawn below the axis.
    const auto y = [&](float s) { return static_cast<float>(static_cast<int>(o + s * k * o) + 5); };
    juce::Path path;
    // The lead-in lies left of x = 0, so its rising stroke stays outside the component.
    path.startNewSubPath(-100.0f, static_cast<float>(height));
    path.lineTo(-50.0f, y(samples[0]));
    for (std::size_t i = 0; i < samples.size(); ++i)
        path.lineTo(static_cast<float>(i), y(samples[i]));
    // Drawn before the bottom right corner is added, so the glow follows the wave and not the
    // bottom edge; fillPath then closes the shape by itself.
    ALookAndFeel::GetInstance()->DrawGlowPath(g, path, 6.0f * ratio, 32.0f * ratio, mWaveColour);
    path.lineTo(static_cast<float>(width), static_cast<float>(height));
    g.setColour(mWaveColour.withAlpha(0.15f));
    g.fillPath(path);
}
} // namespace Velmora::JuceVelmoraLib
