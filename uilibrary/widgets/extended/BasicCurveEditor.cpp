/*
 * Draws a curve through the centres of its visible children and keeps pins in order from left to
 * right. After loading, the editor listens to its children; each reported move first adjusts the
 * neighbours' limits, when the sequential constraint is on, and then rebuilds the curve and fill
 * paths. Painting only draws those stored paths, so a change has to pass through RebuildPaths to
 * show. Limits are in pixels and are therefore applied again at every layout.
 */
#include "uilibrary/widgets/extended/BasicCurveEditor.h"

#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"
#include "uilibrary/widgets/extended/XYParameterPin.h"

#include <cmath>
#include <memory>
#include <vector>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// An absent attribute reads as 0, which leaves the flags off and the gap closed.
int IntAttribute(const DeclarativeUI::XmlNode* element, const char* name)
{
    const DeclarativeUI::XmlAttribute* attribute = ExtendedFactory::ElementAttribute(element, name);
    return attribute != nullptr ? Numbers::Atoi(xml_tools::Text(attribute).c_str()) : 0;
}

// A limit for a pin's left edge; -1 (none) when it falls outside the editor.
int EdgeLimit(int x, int width)
{
    // Both ends are allowed: at width 300, a limit of 300 stands while 301 becomes -1.
    return x < 0 || x > width ? -1 : x;
}
} // namespace

BasicCurveEditor::BasicCurveEditor(const std::string& name, bool sequentialConstraint, bool firstFixed, bool lastFixed,
                                   int gapSize)
    : SmartComponent(name)
    , ISmartComponentListener(name + "_Listener")
    , mSequentialConstraint(sequentialConstraint)
    , mFirstFixed(firstFixed)
    , mLastFixed(lastFixed)
    , mGapSize(gapSize)
{
}

BasicCurveEditor::~BasicCurveEditor()
{
    // The children outlive this part of the editor and tell their listeners when they go.
    for (const DeclarativeUI::ChildComponentRecord& child : GetChildRecords())
        child.component->RemoveListener(this);
}

BasicCurveEditor::Settings BasicCurveEditor::ReadSettings(const DeclarativeUI::XmlNode* element)
{
    // A flag is on for exactly 1; any other number leaves it off.
    return {IntAttribute(element, "seqxaxisconstraint") == 1, IntAttribute(element, "firstxaxisfixed") == 1,
            IntAttribute(element, "lastxaxisfixed") == 1, IntAttribute(element, "gap-size")};
}

BasicCurveEditor* BasicCurveEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name)
{
    const Settings settings = ReadSettings(element);
    return std::make_unique<BasicCurveEditor>(name, settings.sequentialConstraint, settings.firstFixed,
                                              settings.lastFixed, settings.gapSize)
        .release();
}

float BasicCurveEditor::Ratio() const
{
    return ExtendedFactory::DrawingRatio(getHeight(), mLoadHeight);
}

void BasicCurveEditor::mouseDown(const juce::MouseEvent&)
{
    mModified = true;
    ApplyConstraints();
}

void BasicCurveEditor::UpdateAfterChildrenLoading()
{
    for (const DeclarativeUI::ChildComponentRecord& child : GetChildRecords())
        child.component->AddListener(this);
    // Taken before RebuildPaths, which scales the gap against this height.
    mLoadHeight = getHeight();
    ApplyConstraints();
    // The pins placed themselves before the editor listened to them.
    RebuildPaths();
}

void BasicCurveEditor::UpdateChildrenBounds()
{
    SmartComponent::UpdateChildrenBounds();
    ApplyConstraints();
}

void BasicCurveEditor::OnComponentMoved(DeclarativeUI::SmartComponent* child)
{
    // A hidden child sets no limits for others, yet the paths are rebuilt, since they are made
    // from the children visible at that moment.
    if (mSequentialConstraint && child->isVisible())
        ApplySequentialConstraint(child);
    mModified = true;
    RebuildPaths();
}

void BasicCurveEditor::ApplyConstraints()
{
    const int count = GetChildCount();
    if (mSequentialConstraint)
        for (int i = 0; i < count; ++i)
            if (SmartComponent* child = GetChildAt(i); child != nullptr && child->isVisible())
                ApplySequentialConstraint(child);
    if (count == 0)
        return;
    if (mFirstFixed)
        if (auto* first = dynamic_cast<XYParameterPin*>(GetChildAt(0)))
        {
            // Equal minimum and maximum hold the pin at one x, here the left edge. A pin wider
            // than the editor gets -1, which lifts the limit.
            const int x = getWidth() < first->getWidth() ? -1 : 0;
            first->SetMinX(x);
            first->SetMaxX(x);
        }
    if (mLastFixed)
        if (auto* last = dynamic_cast<XYParameterPin*>(GetChildAt(count - 1)))
        {
            // An editor 300 wide with a pin 20 wide holds the last pin's left edge at 280. For a
            // lone child with both flags set, this is applied second.
            const int d = getWidth() - last->getWidth();
            last->SetMinX(d < 0 ? -1 : d);
            last->SetMaxX(d < 0 ? -1 : d);
        }
}

// Limits the nearest visible pin on each side of the moved child and lets hidden pins in between
// take over its position. The child's own limits are not touched. It is looked up by name, the
// first match counting, and an unknown name changes nothing.
void BasicCurveEditor::ApplySequentialConstraint(DeclarativeUI::SmartComponent* moved)
{
    const std::vector<DeclarativeUI::ChildComponentRecord>& children = GetChildRecords();
    const int count = static_cast<int>(children.size());
    const std::string name = moved->getName().toStdString();
    int index = 0;
    while (index < count && children[static_cast<std::size_t>(index)].name != name)
        ++index;
    if (index == count)
        return;

    // Null when the moved child is not a pin. Its neighbours are still limited, but hidden pins
    // have no values to follow.
    auto* movedPin = dynamic_cast<XYParameterPin*>(moved);
    const auto follow = [&](XYParameterPin& pin)
    {
        const int xId = pin.GetParamIdFromIndex(0);
        const int yId = pin.GetParamIdFromIndex(1);
        pin.SetValue(xId, movedPin->GetX(), false);
        pin.SetValue(yId, movedPin->GetY(), false);
        pin.OnParameterChanged(xId);
    };
    // Steps outwards and stops at the first visible pin, so pins beyond it keep their limits. With
    // the moved child at x = 100, the next visible pin may not go below 101 and the previous one
    // not above 99.
    const auto walk = [&](int from, int to, int step, bool forward)
    {
        for (int j = from; forward ? j <= to : j >= to; j += step)
        {
            auto* pin = dynamic_cast<XYParameterPin*>(children[static_cast<std::size_t>(j)].component.get());
            if (pin == nullptr)
                continue;
            if (pin->isVisible())
            {
                if (forward)
                    pin->SetMinX(EdgeLimit(moved->getX() + 1, getWidth()));
                else
                    pin->SetMaxX(EdgeLimit(moved->getX() - 1, getWidth()));
                return;
            }
            if (movedPin != nullptr)
                follow(*pin);
        }
    };
    // Fixed end pins are left out, because ApplyConstraints holds them at the edges and a
    // neighbour's limit would overwrite that. With five children, both ends fixed and index 1
    // moved, the forward walk covers 2 and 3 and the backward walk nothing.
    walk(index + 1, mLastFixed ? count - 2 : count - 1, 1, true);
    walk(index - 1, mFirstFixed ? 1 : 0, -1, false);
}

void BasicCurveEditor::RebuildPaths()
{
    std::vector<juce::Point<int>> centres;
    for (const DeclarativeUI::ChildComponentRecord& child : GetChildRecords())
    {
        const SmartComponent& c = *child.component;
        if (c.isVisible())
            centres.emplace_back(c.getX() + c.getWidth() / 2, c.getY() + c.getHeight() / 2);
    }
    // The gap grows with the editor: 10 at a load height of 200 becomes 15 at height 300. Before
    // loading there is no height to divide by, so the plain gap is used.
    const int gapPx =
        mLoadHeight == 0 ? mGapSize : static_cast<int>(static_cast<double>(mGapSize) * getHeight() / mLoadHeight);

    if (mGapSize <= 0)
    {
        mCurvePath.clear();
        if (!centres.empty())
        {
            mCurvePath.startNewSubPath(centres.front().toFloat());
            for (std::size_t i = 1; i < centres.size(); ++i)
                mCurvePath.lineTo(centres[i].toFloat());
        }
    }
    else
    {
        // With a gap, fewer than two visible children leave both earlier paths as they were and
        // request no repaint.
        if (centres.size() < 2)
            return;
        juce::Path segments;
        for (std::size_t i = 1; i < centres.size(); ++i)
        {
            const juce::Point<int> a = centres[i - 1];
            const juce::Point<int> b = centres[i];
            const double length = std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
            // Children sharing a centre have no direction, and the offsets below would divide by
            // zero.
            if (length == 0.0)
                continue;
            // Shortens the segment at both ends along its own direction. From (0, 0) to (30, 40)
            // the length is 50, so a gap of 10 gives offsets 6 and 8 and a line from (6, 8) to
            // (24, 32).
            const int ox = static_cast<int>(gapPx * (b.x - a.x) / length);
            const int oy = static_cast<int>(gapPx * (b.y - a.y) / length);
            segments.startNewSubPath(static_cast<float>(a.x + ox), static_cast<float>(a.y + oy));
            segments.lineTo(static_cast<float>(b.x - ox), static_cast<float>(b.y - oy));
        }
        if (segments.isEmpty())
            return;
        mCurvePath = segments;
    }

    mFillPath.clear();
    if (!centres.empty())
    {
        const float width = static_cast<float>(getWidth());
        const float height = static_cast<float>(getHeight());
        // The area starts in the bottom left corner and runs level from the left edge to the first
        // centre and from the last centre to the right edge. It passes through the centres
        // themselves, so gaps in the curve do not show in it.
        mFillPath.startNewSubPath(0.0f, height);
        mFillPath.lineTo(0.0f, static_cast<float>(centres.front().y));
        for (const juce::Point<int>& centre : centres)
            mFillPath.lineTo(centre.toFloat());
        mFillPath.lineTo(width, static_cast<float>(centres.back().y));
        mFillPath.lineTo(width, height);
    }
    repaint();
}

void BasicCurveEditor::PaintComponent(juce::Graphics& g)
{
    const float ratio = Ratio();
    const juce::Colour colour = GetForegroundColour();
    ALookAndFeel::GetInstance()->DrawGlowPath(g, mCurvePath, 3.0f * ratio, 30.0f * ratio, colour);
    // Fades from half opacity at the top to nothing at the bottom, and is laid over the glowing
    // line drawn before it.
    g.setGradientFill(juce::ColourGradient(colour.withMultipliedAlpha(0.5f), 0.0f, 0.0f,
                                           colour.withMultipliedAlpha(0.0f), 0.0f, static_cast<float>(getHeight()),
                                           false));
    g.fillPath(mFillPath);
}
} // namespace Velmora::JuceVelmoraLib
