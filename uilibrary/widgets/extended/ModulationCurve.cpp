/*
 * Draws a quadratic curve with three draggable points and writes their positions to four parameter
 * bindings. A press converts the pointer to unit coordinates, selects the nearest point and begins
 * a change on its controllers; drags write clamped positions, and the release ends the change.
 * Painting and picking both use cached coordinates, so these are read back from the controllers
 * after a write. mSelected ties a gesture together, since Edit, WritePoint and RefreshPoint choose
 * their bindings by it.
 */
#include "uilibrary/widgets/extended/ModulationCurve.h"

#include "uilibrary/declarative/Layout.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Compared with a squared distance, so the pick radius is the square root of 0.02, about 0.14 of
// the unit square's side. On screen it covers different pixel distances across and down when the
// component is not square.
constexpr float kPickLimit = 0.02f;

juce::Colour ColourOf(DeclarativeUI::XmlNode* element, const DeclarativeUI::XmlNode* style, const char* name,
                      DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::StyledAttribute(element, style, name);
    // A missing colour is fully transparent, so the part that uses it is painted but not seen.
    return attribute != nullptr ? AColour::ParseColourValue(attribute, context) : juce::Colours::transparentBlack;
}

float SquaredDistance(float x, float y, float px, float py)
{
    return (x - px) * (x - px) + (y - py) * (y - py);
}
} // namespace

ModulationCurve::ModulationCurve(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                 const std::vector<int>& parameterIds, juce::Colour line, juce::Colour arrow,
                                 juce::Colour background)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mLineColour(line)
    , mArrowColour(arrow)
    , mBackground(background)
{
    // The id is ignored, so this one call loads all four values from the bindings the base
    // initialiser has just set up.
    OnParameterChanged(-1);
}

ModulationCurve::~ModulationCurve() = default;

ModulationCurve* ModulationCurve::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The order of the ids gives them their meaning, because Read and Write address the bindings
    // by position: 0 is the left y, 1 and 2 the middle x and y, 3 the right y.
    const std::vector<int>& ids = ExtendedFactory::ParameterIds(parameters, 4, element, name);
    const juce::Colour line = ColourOf(element, style, "line-color", context);
    const juce::Colour arrow = ColourOf(element, style, "arrow-color", context);
    const juce::Colour background = ColourOf(element, style, "background-color", context);
    auto curve = std::make_unique<ModulationCurve>(name, generator, ids, line, arrow, background);
    ExtendedFactory::RegisterParamTooltip(context, parameters, *curve);
    return curve.release();
}

IParameterController* ModulationCurve::Controller(std::size_t index)
{
    // The factory binds four; a curve made by code with fewer reads 0 for the missing ones.
    const std::vector<DeclarativeUI::ParameterControllerEntry>& entries = GetParameterControllerList();
    if (index >= entries.size() || entries[index].mParameterId == -1)
        return nullptr;
    return entries[index].mController.get();
}

float ModulationCurve::Read(std::size_t index)
{
    IParameterController* controller = Controller(index);
    return controller != nullptr ? controller->GetValue() : 0.0f;
}

// A write to a missing binding is dropped, and RefreshPoint then reads 0 for it, so the point
// falls back to 0.
void ModulationCurve::Write(std::size_t index, float value)
{
    if (IParameterController* controller = Controller(index))
        controller->SetValue(value, false);
}

void ModulationCurve::OnParameterChanged(int)
{
    mLeftY = Read(0);
    mMiddleX = Read(1);
    mMiddleY = Read(2);
    mRightY = Read(3);
    repaint();
}

// The beginning and the end must see the same mSelected, or a controller keeps an open change. The
// middle point opens two, one for each coordinate.
void ModulationCurve::Edit(bool begin)
{
    const auto edit = [&](std::size_t index)
    {
        IParameterController* controller = Controller(index);
        if (controller == nullptr)
            return;
        if (begin)
            controller->BeginChange();
        else
            controller->EndChange();
    };
    switch (mSelected)
    {
    case kLeft:
        edit(0);
        break;
    case kMiddle:
        edit(1);
        edit(2);
        break;
    case kRight:
        edit(3);
        break;
    default:
        break;
    }
}

bool ModulationCurve::PickPoint(float x, float y)
{
    int nearest = kLeft;
    // The left point starts as the best and the others must be strictly nearer, so a tie goes to
    // the earlier of left, middle and right.
    float smallest = SquaredDistance(x, y, 0.0f, mLeftY);
    if (const float d = SquaredDistance(x, y, mMiddleX, mMiddleY); d < smallest)
    {
        nearest = kMiddle;
        smallest = d;
    }
    if (const float d = SquaredDistance(x, y, 1.0f, mRightY); d < smallest)
    {
        nearest = kRight;
        smallest = d;
    }
    // Not "smallest > limit": a NaN distance selects nothing either.
    if (!(smallest <= kPickLimit))
    {
        mSelected = kNone;
        return false;
    }
    // Set before Edit, which finds the controllers through it.
    mSelected = nearest;
    Edit(true);
    // The anchor takes the press and not the point's old place, so a middle point jumps to the
    // pointer and then follows it. An end point's x is pinned to its side and WritePoint does not
    // use it.
    mAnchor = {nearest == kLeft ? 0.0f : nearest == kRight ? 1.0f : x, y};
    return true;
}

void ModulationCurve::WritePoint(float x, float y)
{
    switch (mSelected)
    {
    case kLeft:
        Write(0, y);
        break;
    case kMiddle:
        Write(1, x);
        Write(2, y);
        break;
    case kRight:
        Write(3, y);
        break;
    default:
        break;
    }
}

void ModulationCurve::RefreshPoint()
{
    switch (mSelected)
    {
    case kLeft:
        mLeftY = Read(0);
        break;
    case kMiddle:
        mMiddleX = Read(1);
        mMiddleY = Read(2);
        break;
    case kRight:
        mRightY = Read(3);
        break;
    default:
        break;
    }
}

bool ModulationCurve::ToUnit(const juce::MouseEvent& event, float& x, float& y)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    // The position is taken relative to this component, so an event that another component
    // received converts correctly too.
    const juce::Point<float> at = event.getEventRelativeTo(this).position;
    // Maps pixels onto the frame around the unit square. At 200 by 120, pixel (10, 10) gives x =
    // -0.055 + 0.05 * 1.1, about 0, and y = 1.1 - 0.1 = 1, the square's top left corner.
    x = kXMin + at.x / static_cast<float>(getWidth()) * kXSpan;
    y = kYMax - at.y / static_cast<float>(getHeight()) * kYSpan;
    return true;
}

void ModulationCurve::mouseDown(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    float x = 0.0f;
    float y = 0.0f;
    if (ToUnit(event, x, y) && PickPoint(x, y))
    {
        // The press itself is written as it is; the drags clamp.
        mPress = {x, y};
        WritePoint(x, y);
        // The write sends no notification, so the cached position is refreshed here, and the point
        // is drawn where the controller says it is.
        RefreshPoint();
        repaint();
    }
    SmartComponent::mouseDown(event);
}

void ModulationCurve::mouseDrag(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    float x = 0.0f;
    float y = 0.0f;
    if (mSelected != kNone && ToUnit(event, x, y))
    {
        // Measured from the press and not from the previous drag, so clamping leaves no offset
        // behind: after a press at y 0.5, a drag to 1.05 writes 1 and a return to 0.9 writes 0.9.
        WritePoint(std::clamp(mAnchor.x + (x - mPress.x), 0.0f, 1.0f),
                   std::clamp(mAnchor.y + (y - mPress.y), 0.0f, 1.0f));
        RefreshPoint();
        repaint();
    }
    SmartComponent::mouseDrag(event);
}

void ModulationCurve::mouseUp(const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;
    mPress = {0.0f, 0.0f};
    if (mSelected != kNone)
    {
        // Ended before the selection is cleared, as Edit would otherwise find no controller to
        // close.
        Edit(false);
        mSelected = kNone;
    }
    SmartComponent::mouseUp(event);
}

int ModulationCurve::PixelX(float x) const
{
    // Width minus 1 puts the frame's right edge on the last pixel, and the added half turns
    // truncation into rounding. At width 201, x 0 gives about 0.05 * 200 + 0.5 = 10.5 and so pixel
    // 10.
    return LayoutTruncate((x - kXMin) / kXSpan * static_cast<float>(getWidth() - 1) + 0.5f);
}

int ModulationCurve::PixelY(float y) const
{
    // Turned over, because unit y grows upwards and pixels grow downwards: kYMax lands on pixel 0.
    return LayoutTruncate((kYMax - y) / kYSpan * static_cast<float>(getHeight() - 1) + 0.5f);
}

void ModulationCurve::DrawPoint(juce::Graphics& g, float x, float y, float diameter) const
{
    g.fillEllipse(static_cast<float>(PixelX(x)) - diameter / 2, static_cast<float>(PixelY(y)) - diameter / 2, diameter,
                  diameter);
}

void ModulationCurve::PaintComponent(juce::Graphics& g)
{
    const float height = static_cast<float>(getHeight());
    g.fillAll(mBackground);

    const auto at = [this](float x, float y)
    { return juce::Point<float>(static_cast<float>(PixelX(x)), static_cast<float>(PixelY(y))); };
    g.setColour(mArrowColour);
    // The arrow sizes follow the height alone: 100 pixels give a shaft 1 thick and a head 4 wide
    // and 8 long.
    g.drawArrow({at(0.0f, 0.0f), at(0.0f, 1.0f)}, 0.01f * height, 0.04f * height, 0.08f * height);
    g.drawArrow({at(0.0f, 0.5f), at(1.0f, 0.5f)}, 0.01f * height, 0.04f * height, 0.08f * height);

    const float diameter = 0.04f * height;
    g.setColour(mLineColour);
    DrawPoint(g, 0.0f, mLeftY, diameter);
    DrawPoint(g, 1.0f, mRightY, diameter);
    DrawPoint(g, mMiddleX, mMiddleY, diameter);

    juce::Path curve;
    curve.startNewSubPath(at(0.0f, mLeftY));
    // The curve is pulled towards the middle point without generally touching it: with both ends
    // at y 0 and the middle at y 1 it peaks at 0.5. This control point keeps its fraction, while
    // the ends are snapped to whole pixels like their dots.
    curve.quadraticTo((mMiddleX - kXMin) / kXSpan * static_cast<float>(getWidth() - 1) + 0.5f,
                      (kYMax - mMiddleY) / kYSpan * (height - 1.0f) + 0.5f, at(1.0f, mRightY).x, at(1.0f, mRightY).y);
    g.strokePath(curve, juce::PathStrokeType(0.01f * height));
}
} // namespace Velmora::JuceVelmoraLib
