/*
 * Converts envelope parameters into the positions of five points, and dragged points back into
 * parameter values. The constructor binds parameters to roles; OnParameterChanged then stores each
 * role's value, in pixels for times and levels, and moves the points, whose x positions build on
 * one another from left to right. OnPointDragged does the reverse and reports the new values.
 * Painting uses the point centres and the two phase values, so it needs the points placed first.
 * The height recorded after loading is the base for later scaling.
 */
#include "uilibrary/widgets/extended/ADSREnvelope.h"

#include "app/core/Exception.h"
#include "uilibrary/base/ArithmeticExpression.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Listed in the order of the Role enum, since the position found here is used as the role.
const char* const kRoleNames[ADSREnvelope::kRoleCount] = {"attack",
                                                          "peak",
                                                          "decay",
                                                          "sustain",
                                                          "release",
                                                          "delay",
                                                          "initial_peak",
                                                          "feedback_current_phase",
                                                          "feedback_phase_position"};

constexpr int kPointCount = 5;
// Only the size at construction; UpdateChildrenBounds replaces it with one that follows the
// envelope's height.
constexpr int kDesignPointSize = 26;
const juce::Colour kPurple(101, 81, 208);
const juce::Colour kAzure(0, 168, 255);

} // namespace

// Roles without a parameter keep id -1 and value 0. Surplus names or ids are ignored, and when a
// name occurs twice the later id wins.
ADSREnvelope::ADSREnvelope(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                           const std::vector<int>& parameterIds, const std::vector<std::string>& parameterNames)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mRoleIds(kRoleCount, -1)
    , mRoleValues(kRoleCount, 0.0f)
{
    // Names and ids are matched by position; names are compared exactly.
    for (std::size_t i = 0; i < parameterNames.size() && i < parameterIds.size(); ++i)
        for (int role = 0; role < kRoleCount; ++role)
            if (parameterNames[i] == kRoleNames[role])
                mRoleIds[static_cast<std::size_t>(role)] = parameterIds[i];
    // Relies on the five mandatory roles coming first and together in the enum. Later code uses
    // their ids unchecked, starting with the attack's mapping below, while the other roles need a
    // test for -1.
    for (int role = kAttack; role <= kRelease; ++role)
        if (mRoleIds[static_cast<std::size_t>(role)] == -1)
            NRV_THROW("ADSR Envelope : unable to find mandatory parameter(s) : attack, peak, decay, sustain, release");

    RegisterSlot("adsrenvelope_status", 2,
                 DeclarativeUI::SlotFunction<int, int>(
                     [this](int target, int status)
                     {
                         // The signal counts envelopes from 0 and mIndex from 1: target 2
                         // addresses the envelope with index 3. The sum is widened so that the
                         // largest int does not overflow.
                         if (static_cast<long long>(target) + 1 == mIndex)
                             SetStatus(status);
                     }));

    // Every time role is shown on the attack's scale.
    mTimeMapping = GetParameterController(mRoleIds[kAttack])->GetMapping();

    for (int i = 0; i < kPointCount; ++i)
    {
        auto point = std::make_unique<DraggablePoint>("Point " + std::to_string(i), this, i, 0, 0, kDesignPointSize);
        point->SetHoverOnly(true);
        point->SetShape(1);
        // Added hidden, then shown selectively: points 2 to 4 appear, point 0 stays hidden as the
        // fixed start, and point 1 appears only when a delay or an initial peak can move it.
        // mPoints owns them; JUCE does not delete child components.
        addChildComponent(point.get());
        mPoints.push_back(std::move(point));
    }
    for (int i = 2; i < kPointCount; ++i)
        mPoints[static_cast<std::size_t>(i)]->setVisible(true);
    mPoints[1]->setVisible(mRoleIds[kDelay] != -1 || mRoleIds[kInitialPeak] != -1);
}

ADSREnvelope::~ADSREnvelope() = default;

// A missing index attribute leaves -1. The envelope is held by a unique_ptr until the end, and the
// caller then takes over the raw pointer.
ADSREnvelope* ADSREnvelope::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                   DeclarativeUI::IParameterControllerGenerator* generator,
                                   DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    int index = -1;
    if (const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, "index"))
    {
        const std::string text(attribute->value(), attribute->value_size());
        const double value = ArithmeticExpression::Evaluate(text, context.mVariables);
        // Truncated to an int; a value no int can hold names no envelope.
        if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0))
            NRV_THROW(ExtendedFactory::InvalidValueText(text, "index", ExtendedFactory::ElementName(element)));
        // The negated test above also refuses NaN, for which both comparisons fail. Its limits lie
        // one beyond the int range because the cast drops the fraction: 2147483647.9 still fits,
        // and 2.9 becomes 2.
        index = static_cast<int>(value);
    }
    auto envelope = std::make_unique<ADSREnvelope>(name, generator, parameters.mParameterIds, parameters.mNames);
    envelope->SetIndex(index);
    return envelope.release();
}

float ADSREnvelope::Scale() const
{
    return ExtendedFactory::DrawingRatio(getHeight(), mReferenceHeight);
}

void ADSREnvelope::SetStatus(int status)
{
    mStatus = status;
    // Status 0 goes behind its siblings and 1 to 3 come in front without taking the keyboard
    // focus; other values leave the order alone.
    if (status == 0)
        toBack();
    else if (status >= 1 && status <= 3)
        toFront(false);
    const bool edited = status == 3;
    for (const auto& point : mPoints)
    {
        point->SetHoverOnly(!edited);
        point->SetColour(edited ? GetForegroundColour() : juce::Colours::white);
    }
    repaint();
}

// Only the edited envelope takes clicks, and only on its points.
bool ADSREnvelope::hitTest(int x, int y)
{
    // Refusing the hit lets JUCE offer the click to whatever lies beneath, so overlapping
    // envelopes do not block the edited one.
    if (mStatus != 3)
        return false;
    return std::any_of(mPoints.begin(), mPoints.end(),
                       [x, y](const auto& point) { return point->getBounds().contains(x, y); });
}

void ADSREnvelope::UpdateAfterChildrenLoading()
{
    // Recorded before the layout below, which divides by it through Scale.
    mReferenceHeight = getHeight();
    UpdateChildrenBounds();
}

void ADSREnvelope::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    // Sizes are set before the roles are replayed, because the level range in OnParameterChanged
    // depends on the height of a point.
    const int size = DrawableDetail::WholePixel(64.0 * Scale());
    for (const auto& point : mPoints)
        point->setSize(size, size);
    const int height = getHeight();
    // These points rest on the bottom edge; y grows downwards, so that is the full height. A bound
    // initial peak lifts point 1 again in the loop below.
    for (int i : {0, 1, 4})
        mPoints[static_cast<std::size_t>(i)]->SetCentreY(height);
    // Stored times and levels are pixels of the old size, so each bound role is read again from
    // its controller. The order does not matter for x: a role handled late, such as the delay,
    // shifts the points after it again.
    for (int role = 0; role < kRoleCount; ++role)
    {
        const int id = mRoleIds[static_cast<std::size_t>(role)];
        if (id == -1)
            mRoleValues[static_cast<std::size_t>(role)] = 0.0f;
        else
            OnParameterChanged(id);
    }
    repaint();
}

void ADSREnvelope::OnParameterChanged(int parameterId)
{
    const auto found = std::find(mRoleIds.begin(), mRoleIds.end(), parameterId);
    // The test for -1 is needed because unbound roles hold that id and would be found by the
    // search.
    if (parameterId == -1 || found == mRoleIds.end())
        return;
    const int role = static_cast<int>(found - mRoleIds.begin());
    IParameterController* controller = GetParameterController(parameterId);
    const float value = controller->GetValue();
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    float& roleValue = mRoleValues[static_cast<std::size_t>(role)];
    switch (role)
    {
    case kAttack:
    case kDecay:
    case kRelease:
    case kDelay:
    {
        // A time spans at most a quarter of the width.
        const float longest = mTimeMapping.FromNormalized(1.0f) * 4.0f;
        // With a longest time of 10, a time of 5 and a width of 400, this gives 5 / 40 * 400 = 50
        // pixels. A mapping whose maximum is 0 gives 0 instead of a division by zero.
        roleValue = longest != 0.0f ? mTimeMapping.FromNormalized(value) / longest * width : 0.0f;
        break;
    }
    // The two playback roles move no point: they are stored for PaintComponent and return before
    // the placing code.
    case kCurrentPhase:
        roleValue = static_cast<float>(controller->GetDiscreteIndex());
        repaint();
        return;
    case kPhasePosition:
        roleValue = value;
        repaint();
        return;
    default:
        // Full level stops half a point below the top so that the point stays in view: with height
        // 200 and points 20 high, value 1 gives 190, hence y = 10.
        roleValue = value * (height - 0.5f * static_cast<float>(mPoints[0]->getHeight()));
        break;
    }

    const auto time = [this](Role r) { return DrawableDetail::WholePixel(mRoleValues[static_cast<std::size_t>(r)]); };
    const auto bottomUp = [&](Role r)
    { return DrawableDetail::WholePixel(height - mRoleValues[static_cast<std::size_t>(r)]); };
    // The cases fall through because each point's x starts at the one before it. A delay of 20,
    // attack of 30, decay of 40 and release of 50 pixels put points 1 to 4 at 20, 50, 90 and 140.
    // Changing the decay then moves only points 3 and 4. Levels affect a single point and break at
    // once.
    switch (role)
    {
    case kDelay:
        mPoints[1]->SetCentreX(time(kDelay));
        [[fallthrough]];
    case kAttack:
        mPoints[2]->SetCentreX(mPoints[1]->GetCentreX() + time(kAttack));
        [[fallthrough]];
    case kDecay:
        mPoints[3]->SetCentreX(mPoints[2]->GetCentreX() + time(kDecay));
        [[fallthrough]];
    case kRelease:
        mPoints[4]->SetCentreX(mPoints[3]->GetCentreX() + time(kRelease));
        break;
    case kPeak:
        mPoints[2]->SetCentreY(bottomUp(kPeak));
        break;
    case kSustain:
        mPoints[3]->SetCentreY(bottomUp(kSustain));
        break;
    case kInitialPeak:
        mPoints[1]->SetCentreY(bottomUp(kInitialPeak));
        break;
    default:
        break;
    }
    repaint();
}

void ADSREnvelope::Write(int parameterId, float value)
{
    SetValue(parameterId, value, true);
}

// Inverts the placing in OnParameterChanged, taking x and y as the wanted centre in the envelope's
// coordinates. It moves no point itself, only writes parameters and reports them.
void ADSREnvelope::OnPointDragged(DraggablePoint*, int index, int x, int y)
{
    // Point 0 is the fixed start; a point has a time only after another one.
    if (index < 1 || index >= kPointCount)
        return;
    const float width = static_cast<float>(getWidth());
    const float height = static_cast<float>(getHeight());
    if (width <= 0.0f)
        return;
    const float span = static_cast<float>(x - mPoints[static_cast<std::size_t>(index - 1)]->GetCentreX());
    // A quarter of the width is the longest time: at width 400, a span of 50 gives 0.5. A point
    // dragged left of its predecessor has a negative span and gets time 0, so the points keep
    // their order.
    const float t = std::clamp(span / (0.25f * width), 0.0f, 1.0f);
    // The same range as when placing, so a level survives the round trip: with height 200 and a
    // point 20 high, y = 105 gives 95 / 190 = 0.5.
    const float levelRange = height - 0.5f * static_cast<float>(mPoints[static_cast<std::size_t>(index)]->getHeight());
    const float level =
        levelRange != 0.0f ? std::clamp((height - static_cast<float>(y)) / levelRange, 0.0f, 1.0f) : 0.0f;
    // The position is proportional to the time, whatever the parameter's curve.
    const float time = mTimeMapping.ToNormalized(mTimeMapping.FromNormalized(1.0f) * t);

    // Both values are written before either is reported, so a listener told of the time finds the
    // matching level already written.
    const auto pair = [&](Role timeRole, Role levelRole)
    {
        const int timeId = mRoleIds[timeRole];
        const int levelId = mRoleIds[levelRole];
        Write(timeId, time);
        Write(levelId, level);
        mValueChangedWithParamId(timeId, time);
        mValueChangedWithParamId(levelId, level);
    };
    switch (index)
    {
    case 1:
        // Delay and initial peak are optional and tested one by one; the roles of the other points
        // were guaranteed by the constructor.
        if (mRoleIds[kDelay] != -1)
        {
            Write(mRoleIds[kDelay], time);
            mValueChangedWithParamId(mRoleIds[kDelay], time);
        }
        if (mRoleIds[kInitialPeak] != -1)
        {
            Write(mRoleIds[kInitialPeak], level);
            mValueChangedWithParamId(mRoleIds[kInitialPeak], level);
        }
        break;
    case 2:
        pair(kAttack, kPeak);
        break;
    case 3:
        pair(kDecay, kSustain);
        break;
    // Only point 4 gets here. It ends on the bottom edge, so the vertical part of the drag is
    // ignored.
    default:
        Write(mRoleIds[kRelease], time);
        mValueChangedWithParamId(mRoleIds[kRelease], time);
        break;
    }
}

void ADSREnvelope::PaintComponent(juce::Graphics& g)
{
    const float scale = Scale();
    g.fillAll(GetBackgroundColour());

    juce::Colour line;
    float thickness = 1.0f;
    switch (mStatus)
    {
    case 1:
        line = GetForegroundColour().withAlpha(0.3f);
        thickness = 1.5f;
        break;
    case 2:
        line = kAzure.withAlpha(0.6f);
        thickness = 2.0f;
        break;
    case 3:
        line = GetForegroundColour();
        thickness = 2.5f;
        break;
    default:
        line = kPurple.withAlpha(0.3f);
        break;
    }
    const bool filled = mStatus >= 1 && mStatus <= 3;
    const bool edited = mStatus == 3;
    const auto centre = [this](int i) { return mPoints[static_cast<std::size_t>(i)]->GetCentre().toFloat(); };

    juce::Path fill;
    juce::Path stroke;
    // The outline first runs along the bottom from start to end; the loop below then brings it
    // back over the points to enclose the area.
    if (filled)
    {
        fill.startNewSubPath(centre(0));
        fill.lineTo(centre(4));
    }
    if (edited)
        stroke.startNewSubPath(centre(4));
    // Runs backwards because both paths begin at point 4. The edited curve is gathered into one
    // path, so the glow is drawn once over its whole length, while other statuses draw each
    // segment directly.
    for (int i = 4; i >= 1; --i)
    {
        g.setColour(line);
        if (filled)
            fill.lineTo(centre(i - 1));
        if (edited)
            stroke.lineTo(centre(i - 1));
        else
            g.drawLine(juce::Line<float>(centre(i - 1), centre(i)), thickness);
    }
    if (edited)
        ALookAndFeel::GetInstance()->DrawGlowPath(g, stroke, 4.0f * scale, 32.0f * scale, line);
    if (filled)
    {
        const juce::Colour colour = mStatus == 2 ? kAzure : GetForegroundColour();
        g.setColour(colour.withAlpha(edited ? 0.05f : 0.1f));
        g.fillPath(fill);
    }

    // Where the playing voice is: along the segment of its phase, or held at the sustain point.
    const int phase = DrawableDetail::TruncateToInt(mRoleValues[kCurrentPhase]);
    // Phases 1 to 3 run from point phase - 1 to point phase, and phase 5 from point 3 to 4. Phase
    // 4 has point 3 at both ends, so the marker holds still whatever the position. Phase 0 and
    // values above 5 draw none.
    if (edited && phase >= 1 && phase <= 5)
    {
        const int from = phase <= 3 ? phase - 1 : 3;
        const int to = phase <= 3 ? phase : (phase == 4 ? 3 : 4);
        const juce::Point<int> a = mPoints[static_cast<std::size_t>(from)]->GetCentre();
        const juce::Point<int> b = mPoints[static_cast<std::size_t>(to)]->GetCentre();
        const double position = mRoleValues[kPhasePosition];
        const int size = DrawableDetail::WholePixel(32.0 * scale);
        // Interpolates between the centres, then steps back half the marker's size to get its left
        // edge. In phase 2 at position 0.25, centres at x = 50 and 90 put the marker's middle at
        // 60.
        const int x = DrawableDetail::WholePixel((b.x - a.x) * position) + a.x - size / 2;
        const int y = DrawableDetail::WholePixel((b.y - a.y) * position) + a.y - size / 2;
        g.setColour(kPurple);
        g.fillEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(size), static_cast<float>(size));
    }
}
} // namespace Velmora::JuceVelmoraLib
