/*
 * Draws a tanh curve over a four-part background, its steepness interpolated from a table by the
 * drive value. A parameter change stores the new value in mDrive and asks for a repaint; painting
 * then fills the quadrants and works out the steepness afresh. The constructor runs the same
 * update once, so the first paint already has the parameter's value.
 */
#include "uilibrary/widgets/extended/DistortionScreen.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <array>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr std::array<float, 11> kDriveTable{1.0f, 1.2f, 1.5f, 1.8f, 2.1f, 2.6f, 3.0f, 3.7f, 4.5f, 5.45f, 6.0f};
} // namespace

DistortionScreen::DistortionScreen(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                   const std::vector<int>& parameterIds, juce::Colour background, juce::Colour curve)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterId(parameterIds.front())
    , mBackground(background)
    , mCurve(curve)
{
    SetClickOnMouseDown(true);
    // Both bases are built by now, so the controller can be asked for the starting value. The id
    // list must not be empty, since front() is read above.
    OnParameterChanged(mParameterId);
}

DistortionScreen::~DistortionScreen() = default;

DistortionScreen* DistortionScreen::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                           DeclarativeUI::IParameterControllerGenerator* generator,
                                           DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const juce::Colour background = ExtendedFactory::StyledColour(element, style, "background-color", context);
    const juce::Colour curve = ExtendedFactory::StyledColour(element, style, "curve-color", context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The drive may be the element's own "param" as well as the first of a list.
    const std::vector<int> ids = parameters.mParameterIds.empty()
                                     ? std::vector<int>{parameters.mMainParameter.mParameterId}
                                     : ExtendedFactory::ParameterIds(parameters, 1, element, name);
    auto screen = std::make_unique<DistortionScreen>(name, generator, ids, background, curve);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *screen);
    return screen.release();
}

float DistortionScreen::DriveFactor(float drive)
{
    if (drive >= 1.0f)
        return kDriveTable.back();
    if (drive < 0.0f)
        return kDriveTable.front();
    // Drive 0.25 gives s = 2.5, i = 2 and f = 0.5, halfway between 1.5 and 1.8: 1.65. The returns
    // above keep i at 9 or less, so i + 1 stays inside the table.
    const float s = drive * 10.0f;
    const auto i = static_cast<std::size_t>(s);
    const float f = s - static_cast<float>(i);
    return (1.0f - f) * kDriveTable[i] + f * kDriveTable[i + 1];
}

void DistortionScreen::OnParameterChanged(int)
{
    mDrive = GetParameterController(mParameterId)->GetValue();
    repaint();
}

void DistortionScreen::PaintComponent(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.setColour(mBackground);
    // At width 100 the left parts cover columns 0 to 48 and the right ones start at 51, which
    // leaves a two-pixel gap between them.
    g.fillRect(0, 0, w / 2 - 1, h / 2 - 1);
    g.fillRect(w / 2 + 1, 0, w / 2 - 1, h / 2 - 1);
    g.fillRect(w / 2 + 1, h / 2 + 1, w / 2 - 1, h / 2 - 1);
    g.fillRect(0, h / 2 + 1, w / 2 - 1, h / 2 - 1);
    DrawTransferCurve(g);
}

void DistortionScreen::DrawTransferCurve(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0)
        return;
    const float margin = 0.007f * static_cast<float>(h);
    const float k = DriveFactor(mDrive);
    const float span = static_cast<float>(h - static_cast<int>(margin));
    g.setColour(mCurve);
    int previous = 0;
    for (int i = 0; i < w; ++i)
    {
        // The argument falls from k at the left to nearly -k at the right and y grows downwards,
        // so the curve climbs from bottom left to top right. At height 200 the margin is 1.4 and
        // the span 199, so v = 0 gives 100.9, cut to 100.
        const float v = std::tanh((1.0f - 2.0f * static_cast<float>(i) / static_cast<float>(w)) * k);
        const auto y = static_cast<int>((v + 1.0f) * span * 0.5f + margin);
        if (i > 0)
            g.drawLine(static_cast<float>(i - 1), static_cast<float>(previous), static_cast<float>(i),
                       static_cast<float>(y), margin);
        previous = y;
    }
}
} // namespace Velmora::JuceVelmoraLib
