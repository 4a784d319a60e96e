/*
 * Joins two separate things on one curve: the pins that shape it and the fading markers of
 * incoming velocities. A parameter change finds the slot of its id, stores the velocity with a
 * full life and starts the timer; each tick ages the markers and repaints, and painting draws the
 * live ones from the curve down to the bottom edge. Setting points writes through the pins'
 * parameters and then applies the base class's constraints, while reading them back takes visible
 * pins only.
 */
#include "uilibrary/widgets/extended/VelocityCurveEditor.h"

#include "app/core/Exception.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include <algorithm>
#include <memory>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Returns its argument so that the check can sit in the initialiser list: a wrong count throws
// before IViewControlled is constructed.
const std::vector<int>& VelocityCurveEditorCheckedIds(const std::vector<int>& ids)
{
    if (ids.size() != static_cast<std::size_t>(VelocityCurveEditor::kSlots))
        NRV_THROW("Velocity curve editor - Wrong number of parameters");
    return ids;
}

// Clamped to 0..1; not a number gives 0.
float Unit(float value)
{
    // NaN fails this comparison and so takes the 0 branch; testing for value < 0 instead would let
    // it through.
    return value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// Stores the point in the pin's parameters and lets the pin move onto it.
void Place(XYParameterPin& pin, const VelocityCurveEditor::Point& point)
{
    const int xId = pin.GetParamIdFromIndex(0);
    const int yId = pin.GetParamIdFromIndex(1);
    pin.SetValue(xId, point.first, false);
    pin.SetValue(yId, point.second, false);
    // Sent once, after both values are stored, so the pin reacts to the complete point.
    pin.OnParameterChanged(xId);
}
} // namespace

VelocityCurveEditor::VelocityCurveEditor(const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         const std::vector<int>& parameterIds, bool sequentialConstraint,
                                         bool firstFixed, bool lastFixed, int gapSize)
    : BasicCurveEditor(name, sequentialConstraint, firstFixed, lastFixed, gapSize)
    , IViewControlled(generator, VelocityCurveEditorCheckedIds(parameterIds), this)
    , mParameterIds(parameterIds)
{
}

VelocityCurveEditor::~VelocityCurveEditor()
{
    stopTimer();
}

VelocityCurveEditor* VelocityCurveEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                                 DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    const Settings settings = ReadSettings(element);
    return std::make_unique<VelocityCurveEditor>(name, generator, parameters.mParameterIds,
                                                 settings.sequentialConstraint, settings.firstFixed, settings.lastFixed,
                                                 settings.gapSize)
        .release();
}

void VelocityCurveEditor::OnParameterChanged(int parameterId)
{
    // The range test below is written negated so that NaN is turned away along with 0, negatives
    // and values above 1.
    const float velocity = GetParameterController(parameterId)->GetValue();
    // A release (0) leaves no marker.
    if (!(velocity > 0.0f && velocity <= 1.0f))
        return;
    const auto found = std::find(mParameterIds.begin(), mParameterIds.end(), parameterId);
    if (found == mParameterIds.end())
        return;
    // The slot is the id's position in the list, so the ids need not be consecutive.
    const auto slot = static_cast<std::size_t>(found - mParameterIds.begin());
    mMarkerLife[slot] = kMarkerLife;
    mMarkerVelocity[slot] = velocity;
    // Drawn at the next tick, so a burst of notes costs one repaint.
    startTimer(kTickMs);
}

void VelocityCurveEditor::timerCallback()
{
    // A fresh marker has life 20, so at 60 ms a tick it fades in about 1.2 seconds. No life drops
    // below 0, so the sum reaches 0 only when every marker is done; that last tick still repaints,
    // which clears the final line.
    int alive = 0;
    for (int& life : mMarkerLife)
    {
        if (life > 0)
            --life;
        alive += life;
    }
    if (alive <= 0)
        stopTimer();
    repaint();
}

void VelocityCurveEditor::PaintComponent(juce::Graphics& g)
{
    BasicCurveEditor::PaintComponent(g);
    const int count = GetChildCount();
    if (count < 2)
        return;
    // The first child's width stands for all of them, and half of it is used vertically too, so
    // pins are treated as equal squares.
    const int pw = GetChildAt(0)->getWidth();
    const float half = static_cast<float>(pw) * 0.5f;
    const float bottom = static_cast<float>(getHeight());
    for (std::size_t i = 0; i < mMarkerLife.size(); ++i)
    {
        if (mMarkerLife[i] <= 0)
            continue;
        // Maps the velocity onto the range of pin centres: in a width of 220 with pins 20 wide,
        // 0.5 gives 200 * 0.5 + 10 = 110.
        const int x =
            static_cast<int>(static_cast<float>(getWidth() - pw) * mMarkerVelocity[i] + static_cast<float>(pw / 2));
        // Stops at the first segment whose right-hand pin centre lies beyond x. The bound of count
        // - 2 keeps segment + 1 a valid child, so an x past the last centre uses the last segment.
        int segment = 0;
        while (segment < count - 2 &&
               !(static_cast<float>(x) < static_cast<float>(GetChildAt(segment + 1)->getX()) + half))
            ++segment;
        const SmartComponent& a = *GetChildAt(segment);
        const SmartComponent& b = *GetChildAt(segment + 1);
        const float ax = static_cast<float>(a.getX()) + half;
        const float bx = static_cast<float>(b.getX()) + half;
        // Two pins at the same x would make the interpolation below divide by zero.
        if (ax == bx)
            continue;
        const float ay = static_cast<float>(a.getY()) + half;
        const float by = static_cast<float>(b.getY()) + half;
        // Linear interpolation between the pin centres: from (10, 100) to (110, 20), x = 60 gives
        // 100 - 80 * 50 / 100 = 60.
        const float y = ay + (by - ay) * (static_cast<float>(x) - ax) / (bx - ax);
        g.setColour(juce::Colour::fromRGB(211, 211, 211).withAlpha(static_cast<float>(mMarkerLife[i]) * 0.05f));
        g.drawVerticalLine(x, y, bottom);
    }
}

void VelocityCurveEditor::SetPoints(const std::vector<Point>& given)
{
    if (given.empty())
        return;
    std::vector<Point> points;
    points.reserve(given.size());
    for (const Point& p : given)
        points.emplace_back(Unit(p.first), Unit(p.second));
    const int n = static_cast<int>(points.size());
    const int count = GetChildCount();
    const auto pinAt = [this](int k) { return dynamic_cast<XYParameterPin*>(GetChildAt(k)); };

    // With 3 points and 5 pins, pins 0 and 1 take the first two points, pins 2 and 3 are hidden on
    // the third, and pin 4 shows it.
    int k = 0;
    if (n != 1)
        for (; k < n - 1 && k < count; ++k)
        {
            XYParameterPin* pin = pinAt(k);
            if (pin == nullptr)
                break;
            pin->setVisible(true);
            Place(*pin, points[static_cast<std::size_t>(k)]);
        }
    for (k = n - 1; k < count - 1; ++k)
    {
        XYParameterPin* pin = pinAt(k);
        if (pin == nullptr)
            break;
        pin->setVisible(false);
        Place(*pin, points.back());
    }
    // With more points than pins, the loop above has already filled the last pin; this overwrites
    // it, so the curve still ends on the final point.
    if (count > 0)
        if (XYParameterPin* last = pinAt(count - 1))
        {
            last->setVisible(true);
            Place(*last, points.back());
        }
    ApplyConstraints();
}

std::vector<VelocityCurveEditor::Point> VelocityCurveEditor::GetPoints() const
{
    std::vector<Point> points;
    for (int k = 0; k < GetChildCount(); ++k)
    {
        const auto* pin = dynamic_cast<const XYParameterPin*>(GetChildAt(k));
        if (pin == nullptr)
            break;
        // Skipping hidden pins leaves out the padding that SetPoints adds, so 3 points spread over
        // 5 pins read back as 3.
        if (pin->isVisible())
            points.emplace_back(pin->GetX(), pin->GetY());
    }
    return points;
}
} // namespace Velmora::JuceVelmoraLib
