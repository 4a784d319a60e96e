/*
 * Turns two parameters into the position of a dot and turns drags back into parameter values. A
 * drag writes both parameters and then calls the same refresh as an outside change, which caches
 * the position and repaints. That refresh does nothing while the pad is not showing, so becoming
 * visible runs it again, as does laying out the children. Painting uses the cached position, not
 * the parameters, and a dot size shared by all pads.
 */
#include "uilibrary/widgets/extended/VocalFilterComponentXY.h"

#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr int kMargin = 10;
constexpr float kDotDesignDiameter = 24.0f;

// Fixed by the first paint of any pad, so every pad draws the same dot.
float gDotDiameter = 0.0f;
} // namespace

VocalFilterComponentXY::VocalFilterComponentXY(const std::string& name,
                                               DeclarativeUI::IParameterControllerGenerator* generator,
                                               const std::vector<int>& parameterIds)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mParameterIds(parameterIds)
{
}

VocalFilterComponentXY::~VocalFilterComponentXY() = default;

VocalFilterComponentXY* VocalFilterComponentXY::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                       DeclarativeUI::IParameterControllerGenerator* generator,
                                                       DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 2, element, name);
    return std::make_unique<VocalFilterComponentXY>(name, generator, ids).release();
}

float VocalFilterComponentXY::GetDotDiameter()
{
    return gDotDiameter;
}

int VocalFilterComponentXY::Travel() const
{
    // A 220 x 120 pad has a travel of max(200, 100) = 200, used for both axes.
    return std::max(getWidth() - 2 * kMargin, getHeight() - 2 * kMargin);
}

float VocalFilterComponentXY::VerticalOffset() const
{
    // Zero on a square pad. At 220 x 120 it is 150 - 200 = -50, so the vertical travel runs from y
    // = -40 to 160, centred on the pad's middle at 60.
    return static_cast<float>(getWidth() + getHeight() - 4 * kMargin) * 0.5f - static_cast<float>(Travel());
}

void VocalFilterComponentXY::OnParameterChanged(int)
{
    if (!isShowing())
        return;
    // Both values are read whichever parameter changed, so callers may pass either id.
    mX = GetParameterController(mParameterIds[0])->GetValue();
    // Screen y grows downwards, hence the flip: a parameter of 0.25 gives 0.75, low on the pad.
    mY = 1.0f - GetParameterController(mParameterIds[1])->GetValue();
    repaint();
}

void VocalFilterComponentXY::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    if (isShowing())
        OnParameterChanged(mParameterIds[0]);
}

void VocalFilterComponentXY::UpdateAfterChildrenLoading()
{
    // PaintComponent compares later heights with this one to scale the rim and, at the first
    // paint, the dot.
    mReferenceHeight = getHeight();
}

void VocalFilterComponentXY::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    // The records hold child sizes as fractions of the pad. Adding 0.5 rounds to the nearest
    // pixel: 105 * 0.5 = 52.5 becomes 53.
    for (const DeclarativeUI::ChildComponentRecord& child : GetChildRecords())
        if (child.component->IsResizing())
            child.component->setSize(static_cast<int>(width * child.width + 0.5),
                                     static_cast<int>(height * child.height + 0.5));
    OnParameterChanged(mParameterIds[0]);
}

void VocalFilterComponentXY::PaintComponent(juce::Graphics& g)
{
    juce::Colour colour = GetForegroundColour();
    if (colour == juce::Colours::transparentWhite)
        colour = juce::Colours::white;

    const int width = getWidth();
    const int height = getHeight();
    const int travel = Travel();
    const float centreX = static_cast<float>(width / 2);
    const float centreY = static_cast<float>(height / 2);
    // Dropping an odd pixel keeps the midpoint on a whole pixel: on a 221 x 221 pad, travel 201
    // becomes 200, so 0.5 puts the dot at 110, the same as the integer centre 221 / 2.
    const float even = static_cast<float>(travel - travel % 2);
    const float dotX = even * mX + kMargin;
    const float dotY = even * mY + kMargin + VerticalOffset();
    const float radius = std::hypot(dotX - centreX, dotY - centreY);
    const float ratio = ExtendedFactory::DrawingRatio(height, mReferenceHeight);

    g.setColour(colour);
    g.drawEllipse(centreX - radius, centreY - radius, 2 * radius, 2 * radius, 2.0f * ratio);
    g.setColour(colour.withAlpha(0.2f));
    g.fillEllipse(centreX - radius, centreY - radius, 2 * radius, 2 * radius);

    if (gDotDiameter == 0.0f)
        gDotDiameter = kDotDesignDiameter * ratio;
    g.setColour(colour.withAlpha(0.8f));
    g.fillEllipse(dotX - gDotDiameter / 2, dotY - gDotDiameter / 2, gDotDiameter, gDotDiameter);
}

void VocalFilterComponentXY::mouseDown(const juce::MouseEvent& event)
{
    mDragging = true;
    SmartComponent::mouseDown(event);
}

void VocalFilterComponentXY::mouseUp(const juce::MouseEvent& event)
{
    mDragging = false;
    SmartComponent::mouseUp(event);
}

void VocalFilterComponentXY::mouseDrag(const juce::MouseEvent& event)
{
    if (!mDragging)
        return;
    // A pad no larger than its margins has no travel to divide by.
    if (Travel() <= 0)
    {
        SmartComponent::mouseDrag(event);
        return;
    }
    const float travel = static_cast<float>(Travel());
    const float offset = VerticalOffset();
    const float x = std::clamp((static_cast<float>(event.x) - kMargin) / travel, 0.0f, 1.0f);
    float y = (static_cast<float>(event.y) - offset - kMargin) / travel;
    // These two limits keep the dot inside the vertical margins when the travel is taller than the
    // pad. At 220 x 120 they are 50 / 200 = 0.25 and 150 / 200 = 0.75, which paint at y = 10 and y
    // = 110.
    y = std::max(y, -offset / travel);
    y = std::min(y, (offset + travel) / travel);
    SetValue(mParameterIds[0], x, false);
    SetValue(mParameterIds[1], 1.0f - y, false);
    // Reads the parameters back, so the dot shows what the controllers hold and not the raw mouse
    // position.
    OnParameterChanged(mParameterIds[0]);
    SmartComponent::mouseDrag(event);
}
} // namespace Velmora::JuceVelmoraLib
