/*
 * Draws and edits an envelope curve whose points and bends live in bound parameters. Parameter
 * changes arrive in OnParameterChanged, which creates and moves the points, sets the bends and
 * runs the cursor timer. Mouse edits take the other way: they move a point or handle, then write
 * the result back through the Publish methods. The position of a point in mPoints is also its
 * position in mPointIds, and segment i joins points i and i + 1, so whatever reorders the points
 * must also shift the bends and publish again. Painting reads only the state these paths leave
 * behind.
 */
#include "uilibrary/widgets/extended/MultiPointEnvelopEditor.h"

#include "app/core/Exception.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace Velmora::JuceVelmoraLib
{
namespace
{
using xml_tools::Text;

constexpr const char* kMultiPointEnvelopEditorElement = "multipointenvelopeditor";
// One parameter of the list must carry this name, or the constructor throws.
constexpr const char* kLastActiveName = "EnvelopLastActivePointIndex";
// Half sizes turn a component's top-left corner into its centre and back: 13 for a point, 11 and
// 17 for a handle.
constexpr int kHalfPoint = MultiPointEnvelopEditor::kPointSize / 2;
constexpr int kHalfSegmentWidth = MultiPointEnvelopEditor::kSegmentWidth / 2;
constexpr int kHalfSegmentHeight = MultiPointEnvelopEditor::kSegmentHeight / 2;
// A description may ask for any number of grid lines; past this they would only cover every pixel
// column again.
constexpr int kMostGridLines = 65536;

// The steepest bend ComputeBend can produce, about 9.19: it limits the handle's share to 0.01, and
// 2 · ln(1 / 0.01 − 1) is 2 · ln 99. TensionOf and OnParameterChanged scale by it, so it must
// change together with that limit.
const double kMultiPointEnvelopEditorFullBend = 2.0 * std::log(99.0);

double MultiPointEnvelopEditorFraction(double position, int size)
{
    // An editor without a size yields 0 instead of a division by zero.
    return size > 0 ? position / size : 0.0;
}

std::vector<float> DashPattern(int length)
{
    // Lengths below 6, negative ones included, still give one entry, so the pattern is not empty.
    // A length of 240 gives 40, raised to 41.
    int count = std::max(0, length) / 6;
    // An odd count makes the pattern alternate dashes and gaps across repeats.
    if (count % 2 == 0)
        ++count;
    return std::vector<float>(static_cast<std::size_t>(count), 6.0f);
}

std::string Fixed(double value, int decimals)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// The curve's height between two centres, as the segment's bend shapes it.
double MultiPointEnvelopEditorCurveY(double y0, double y1, double t, double bend)
{
    // The exponential form below would be 0 / 0 for a bend of zero.
    if (bend == 0.0)
        return y0 + (y1 - y0) * t;
    // At t = 0.5 the share of the way from y0 to y1 reduces to 1 / (exp(bend / 2) + 1).
    // PlaceSegment puts the handle there and ComputeBend inverts it, so the three formulas must
    // stay in step.
    return y0 + (y1 - y0) * (std::exp(bend * t) - 1.0) / (std::exp(bend) - 1.0);
}

// The list's ids by their kind: point ids first, then tensions, the single id last.
std::vector<int> PointIds(const std::vector<int>& ids, int maxPoints)
{
    // The last id is the play parameter and must not be counted as a point, even when maxPoints is
    // larger than the list.
    const std::size_t listSize = ids.empty() ? 0 : ids.size() - 1;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(0, maxPoints)), listSize);
    return std::vector<int>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
}
} // namespace

MultiPointEnvelopEditor::BendableSegment::BendableSegment(const std::string& name, MultiPointEnvelopEditor* editor,
                                                          int index)
    : SmartComponent(name)
    , mEditor(editor)
    , mIndex(index)
{
    // The size stays fixed; PlaceSegment and DragSegment only move the handle.
    setBounds(0, 0, kSegmentWidth, kSegmentHeight);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

void MultiPointEnvelopEditor::BendableSegment::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    if (event.mods.isLeftButtonDown())
    {
        // The position is noted in the editor's coordinates, the ones DragSegment expects for the
        // wanted top.
        mDragStartX = getX();
        mDragStartY = getY();
    }
}

void MultiPointEnvelopEditor::BendableSegment::mouseDrag(const juce::MouseEvent& event)
{
    // The whole distance since the press is added to the noted top, not the step since the last
    // event. When the mouse has gone past the limits DragSegment sets, the handle therefore
    // follows again only once the mouse is back within them.
    SmartComponent::mouseDrag(event);
    if (event.mods.isLeftButtonDown())
        mEditor->DragSegment(mIndex, mDragStartY + event.getOffsetFromDragStart().y);
}

void MultiPointEnvelopEditor::BendableSegment::mouseDoubleClick(const juce::MouseEvent&)
{
    mEditor->ResetBend(mIndex);
}

void MultiPointEnvelopEditor::BendableSegment::PaintComponent(juce::Graphics& g)
{
    // Two small trapezoids in the handle's own coordinates, one narrowing upwards and one
    // downwards. The gap between y 14 and y 21 surrounds the handle's middle, where the curve runs
    // through.
    juce::Path up;
    up.startNewSubPath(10.0f, 11.0f);
    up.lineTo(11.0f, 11.0f);
    up.lineTo(14.0f, 14.0f);
    up.lineTo(7.0f, 14.0f);
    up.closeSubPath();
    juce::Path down;
    down.startNewSubPath(7.0f, 21.0f);
    down.lineTo(14.0f, 21.0f);
    down.lineTo(11.0f, 24.0f);
    down.lineTo(10.0f, 24.0f);
    down.closeSubPath();
    g.setColour(mEditor->GetSegmentColour().brighter(0.4f));
    g.fillPath(up);
    g.fillPath(down);
}

MultiPointEnvelopEditor::MultiPointEnvelopEditor(const std::string& name, const Attributes& attributes,
                                                 DeclarativeUI::IParameterControllerGenerator* generator,
                                                 const std::vector<int>& parameterIds,
                                                 const std::vector<std::string>& parameterNames)
    : SmartComponent(name)
    , IViewControlled(generator, parameterIds, this)
    , mAttributes(attributes)
{
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
    bool named = false;
    // Names and ids are matched by position, and surplus names are ignored. The test on the id
    // count keeps the play id's position reachable only if there is a name for it.
    for (std::size_t i = 0; i < parameterNames.size() && i < parameterIds.size(); ++i)
        if (parameterNames[i] == kLastActiveName)
        {
            mLastActiveId = parameterIds[i];
            named = true;
        }

    // Splits the ids by position. With maxPoints 3 and ids 10, 11, 12, 20, 21, 30, 40, where 30 is
    // the last-active parameter, 40 is play, 10 to 12 are points and 20 and 21 remain as tensions.
    mPlayId = parameterIds.back();
    mPointIds = PointIds(parameterIds, mAttributes.maxPoints);
    mTensionIds.assign(parameterIds.begin() + static_cast<std::ptrdiff_t>(mPointIds.size()), parameterIds.end() - 1);
    if (named)
        mTensionIds.erase(std::remove(mTensionIds.begin(), mTensionIds.end(), mLastActiveId), mTensionIds.end());

    // The default maxPoints of 0 ends here too, as it leaves no point ids.
    if (mPointIds.size() < 2)
        throw std::logic_error("MultiPointEnvelopEditor needs at least 2 points");
    if (mTensionIds.empty())
        throw std::logic_error("MultiPointEnvelopEditor needs at least 1 segment");
    if (!named)
        NRV_THROW(std::string("MultiPointEnvelopEditor needs a parameter named ") + kLastActiveName);

    for (std::size_t i = 0; i < mTensionIds.size(); ++i)
    {
        auto segment =
            std::make_unique<BendableSegment>("MultiPointEnvelopEditorSegment" + std::to_string(i), this, int(i));
        // The component tree holds a plain pointer while mSegments owns the handle. Handles start
        // hidden and are shown by UpdateSegments or PlaceSegment once they have points to sit
        // between.
        addChildComponent(segment.get());
        mSegments.push_back(std::move(segment));
    }
}

MultiPointEnvelopEditor::~MultiPointEnvelopEditor()
{
    // Stops the callbacks while the members timerCallback uses still exist; the timer base is
    // destroyed only after them.
    stopTimer();
}

MultiPointEnvelopEditor* MultiPointEnvelopEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const auto find = [&](const char* attribute)
    { return ExtendedFactory::StyledAttribute(element, style, attribute); };
    // An attribute that is found neither on the element nor in its style keeps the default from
    // Attributes.
    Attributes attributes;
    if (const DeclarativeUI::XmlAttribute* a = find("segment-color"))
        attributes.segmentColour = AColour::ParseColourValue(a, context);
    if (const DeclarativeUI::XmlAttribute* a = find("max-points"))
        attributes.maxPoints = Numbers::Atoi(Text(a).c_str());
    if (const DeclarativeUI::XmlAttribute* a = find("cursor-width"))
        attributes.cursorWidth = Numbers::Atoi(Text(a).c_str());
    if (const DeclarativeUI::XmlAttribute* a = find("cursor-rate"))
        attributes.cursorRate = Numbers::ToFloat(Text(a));
    if (const DeclarativeUI::XmlAttribute* a = find("cursor-color"))
        attributes.cursorColour = AColour::ParseColourValue(a, context);
    if (const DeclarativeUI::XmlAttribute* a = find("min-x"))
        attributes.minX = Numbers::ToFloat(Text(a));
    if (const DeclarativeUI::XmlAttribute* a = find("min-y"))
        attributes.minY = Numbers::ToFloat(Text(a));
    if (const DeclarativeUI::XmlAttribute* a = find("max-x"))
    {
        // The check below is written as a negated comparison so that a NaN is refused as well as
        // zero and negative values.
        attributes.maxX = Numbers::ToFloat(Text(a));
        // The cursor's step is divided by it.
        if (!(attributes.maxX > 0.0f))
            NRV_THROW(ExtendedFactory::InvalidValueText(Text(a), "max-x", kMultiPointEnvelopEditorElement));
    }
    if (const DeclarativeUI::XmlAttribute* a = find("max-y"))
        attributes.maxY = Numbers::ToFloat(Text(a));
    if (const DeclarativeUI::XmlAttribute* a = find("max-tension"))
        attributes.maxTension = Numbers::ToFloat(Text(a));

    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    // The constructor takes the last id as the play parameter, so the main parameter has to be
    // appended after the list.
    std::vector<int> ids = parameters.mParameterIds;
    ids.push_back(parameters.mMainParameter.mParameterId);
    auto editor = std::make_unique<MultiPointEnvelopEditor>(name, attributes, generator, ids, parameters.mNames);
    // The caller receives a plain pointer and with it the ownership.
    return editor.release();
}

float MultiPointEnvelopEditor::TensionOf(float bend) const
{
    // Linear scale: the full bend of about 9.19 gives maxTension. With maxTension 10, a bend of
    // 2.197 publishes about 2.39. OnParameterChanged applies the inverse.
    return static_cast<float>(mAttributes.maxTension * bend / kMultiPointEnvelopEditorFullBend);
}

int MultiPointEnvelopEditor::IndexOf(const DraggablePoint* point) const
{
    // Looks the point up by address, because sorting moves points within the list and the index a
    // point was created with no longer tells its place. The mouse callbacks therefore ignore the
    // index they are handed.
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        if (mPoints[i].get() == point)
            return static_cast<int>(i);
    return -1;
}

void MultiPointEnvelopEditor::AddPoint()
{
    const int count = GetPointCount();
    auto point = std::make_unique<DraggablePoint>("Point " + std::to_string(count), this, count, getWidth(),
                                                  getHeight(), kPointSize);
    // The point is added hidden; PinEndPoints decides whether it shows.
    addChildComponent(point.get());
    mPoints.push_back(std::move(point));
}

void MultiPointEnvelopEditor::UpdateAfterChildrenLoading()
{
    // DrawEnvelope compares the current height with this one to scale the glow. The dash patterns
    // are likewise sized once, from the dimensions at load time.
    mReferenceHeight = getHeight();
    FindLabels();
    mVerticalDashes = DashPattern(getHeight());
    mHorizontalDashes = DashPattern(getWidth());
}

void MultiPointEnvelopEditor::FindLabels()
{
    SmartComponent* parent = dynamic_cast<SmartComponent*>(getParentComponent());
    const std::string name = getName().toStdString();
    const auto search = [&](SmartComponent* where)
    {
        // Labels are found by the editor's own name plus a suffix, so an editor named "env" looks
        // for "env_XLabel".
        mXLabel = where->GetChildComponent(name + "_XLabel", false);
        mYLabel = where->GetChildComponent(name + "_YLabel", false);
        mCursorLabel = where->GetChildComponent(name + "_CursorLabel", false);
    };
    if (parent == nullptr)
        return;
    search(parent);
    // The X label decides for all three: if the parent lacks it, the whole search is repeated one
    // level up and replaces the other two results as well.
    if (mXLabel == nullptr)
        if (auto* grandparent = dynamic_cast<SmartComponent*>(parent->getParentComponent()))
            search(grandparent);
}

void MultiPointEnvelopEditor::UpdateChildrenBounds()
{
    // Points come first, since the handles are placed from the points' positions.
    for (const auto& point : mPoints)
        point->RestorePosition();
    UpdateSegments(mLastActive);
    SmartComponent::UpdateChildrenBounds();
}

void MultiPointEnvelopEditor::SortPoints()
{
    // The sort is stable, so points that share an x, such as those parked at the same place, keep
    // their order. Points change their index and thus the parameter they belong to, while bends
    // stay where they are; callers have to deal with both.
    std::stable_sort(mPoints.begin(), mPoints.end(),
                     [](const auto& a, const auto& b) { return a->GetCentreX() < b->GetCentreX(); });
}

void MultiPointEnvelopEditor::PinEndPoints(bool sort)
{
    if (mPoints.empty())
        return;
    // The envelope spans the full width: the first point sits at 0 and the last active one at the
    // right edge. Pinning precedes the optional sort so that the order reflects the pinned
    // positions. mLastActive must already be valid here.
    mPoints.front()->SetCentreX(0);
    mPoints[static_cast<std::size_t>(mLastActive)]->SetCentreX(getWidth());
    if (sort)
        SortPoints();
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->setVisible(static_cast<int>(i) <= mLastActive);
}

void MultiPointEnvelopEditor::UpdateSegments(int count)
{
    if (mPoints.empty())
        return;
    const int placed = std::min(count, GetSegmentCount() - 1);
    for (int i = 0; i < GetSegmentCount(); ++i)
    {
        if (i < placed)
            PlaceSegment(i);
        // A handle shows only if it was within the placed range and both of its points are active.
        // Segment i ends at point i + 1, hence the comparison with mLastActive.
        mSegments[static_cast<std::size_t>(i)]->setVisible(i < placed && i < mLastActive);
    }
}

void MultiPointEnvelopEditor::PlaceSegment(int index)
{
    if (index < 0 || index >= GetSegmentCount())
        return;
    if (index + 1 >= GetPointCount())
    {
        std::cout << "out of bounds dragging" << std::endl;
        return;
    }
    // With d the start height and c the end height, a bent segment's handle sits on the curve at
    // half time. For d = 100, c = 200 and bend 2.197, exp(1.0986) is 3, so the centre is 100 / 4 +
    // 100 = 125. A huge bend only drives the share to 0 or 1, which is the height of one of the
    // points.
    const DraggablePoint& a = *mPoints[static_cast<std::size_t>(index)];
    const DraggablePoint& b = *mPoints[static_cast<std::size_t>(index) + 1];
    const int d = a.getY() + kHalfPoint;
    const int c = b.getY() + kHalfPoint;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    const double bend = segment.GetBend();
    const int y = bend != 0.0
                      ? DrawableDetail::WholePixel((c - d) / (std::exp(bend / 2.0) + 1.0) + d - kHalfSegmentHeight)
                      : (c + d) / 2 - kHalfSegmentHeight;
    // The midpoint of both centres: left edges 0 and 100 give 126 / 2 − 11 = 52, so the handle's
    // centre is at 63, halfway between 13 and 113.
    segment.setTopLeftPosition((a.getX() + b.getX() + kPointSize) / 2 - kHalfSegmentWidth, y);
    if (index < mLastActive)
        segment.setVisible(true);
}

void MultiPointEnvelopEditor::PlaceNeighbourSegments(int pointIndex)
{
    // A point is the right end of the segment before it and the left end of the one after it; the
    // first and last points may have only one of them.
    if (pointIndex > 0)
        PlaceSegment(pointIndex - 1);
    if (pointIndex < GetSegmentCount())
        PlaceSegment(pointIndex);
    repaint();
}

void MultiPointEnvelopEditor::DragSegment(int index, int top)
{
    if (index < 0 || index >= GetSegmentCount() || index + 1 >= GetPointCount())
        return;
    const int d = mPoints[static_cast<std::size_t>(index)]->getY() + kHalfPoint;
    const int c = mPoints[static_cast<std::size_t>(index) + 1]->getY() + kHalfPoint;
    // Between points of equal height no bend changes the curve, and ComputeBend would divide by
    // zero.
    if (c == d)
        return;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    // The handle's centre stays between the heights of its two points. ComputeBend reads the bend
    // from the handle's position, so the handle must be moved first.
    const int centre = std::clamp(top + kHalfSegmentHeight, std::min(c, d), std::max(c, d));
    segment.setTopLeftPosition(segment.getX(), centre - kHalfSegmentHeight);
    ComputeBend(index);
}

void MultiPointEnvelopEditor::ComputeBend(int index)
{
    if (index < 0 || index >= GetSegmentCount() || index + 1 >= GetPointCount())
        return;
    const int d = mPoints[static_cast<std::size_t>(index)]->getY() + kHalfPoint;
    const int c = mPoints[static_cast<std::size_t>(index) + 1]->getY() + kHalfPoint;
    if (c == d)
        return;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    // Here s is the share of the way from the start height to the end height. With d = 100, c =
    // 200 and the centre at 125, r is 0.75, s is 0.25 and the bend is 2 · ln 3, about 2.197.
    // Limiting s to 0.01 … 0.99 keeps the logarithm finite when the handle lies level with a
    // point.
    const double r = static_cast<double>(segment.getY() + kHalfSegmentHeight - c) / (d - c);
    const double s = std::clamp(1.0 - std::abs(r), 0.01, 0.99);
    segment.SetBend(static_cast<float>(2.0 * std::log(1.0 / s - 1.0)));
    PublishTension(index);
    repaint();
}

void MultiPointEnvelopEditor::ResetBend(int index)
{
    if (index < 0 || index >= GetSegmentCount())
        return;
    // The bend must be cleared before PlaceSegment, which reads it to find the handle's height.
    mSegments[static_cast<std::size_t>(index)]->SetBend(0.0f);
    PlaceSegment(index);
    PublishTension(index);
    repaint();
}

void MultiPointEnvelopEditor::PublishTension(int index)
{
    if (index < 0 || index >= static_cast<int>(mTensionIds.size()) || index >= GetSegmentCount())
        return;
    SetValue(mTensionIds[static_cast<std::size_t>(index)],
             TensionOf(mSegments[static_cast<std::size_t>(index)]->GetBend()), false);
}

void MultiPointEnvelopEditor::PublishLastActive()
{
    const int count = GetPointCount();
    // The index is stored as a share of all points, parked ones included: index 3 of 8 points
    // gives 3 / 7. The check avoids dividing by zero for a single point.
    if (count > 1)
        SetValue(mLastActiveId, static_cast<float>(mLastActive) / static_cast<float>(count - 1), false);
}

void MultiPointEnvelopEditor::PublishPoint(int index)
{
    if (index < 0 || index >= GetPointCount() || index >= static_cast<int>(mPointIds.size()))
        return;
    const juce::Point<int> centre = mPoints[static_cast<std::size_t>(index)]->GetCentre();
    // Screen y grows downwards while the stored value grows upwards, hence 1 − y. In a 400 by 200
    // editor the centre (100, 50) is stored as 0.25 and 0.75. OnParameterChanged accepts exactly
    // this layout of two floats.
    const float values[2] = {static_cast<float>(MultiPointEnvelopEditorFraction(centre.x, getWidth())),
                             static_cast<float>(1.0 - MultiPointEnvelopEditorFraction(centre.y, getHeight()))};
    GetParameterController(mPointIds[static_cast<std::size_t>(index)])->SetData(values, sizeof(values), false);
}

void MultiPointEnvelopEditor::PublishAll()
{
    if (mPoints.empty())
        return;
    // Each active point is followed by the tension of the segment that starts at it. The last
    // active point starts none, so it is published alone.
    for (int i = 0; i < mLastActive; ++i)
    {
        PublishPoint(i);
        PublishTension(i);
    }
    PublishPoint(mLastActive);
}

void MultiPointEnvelopEditor::PublishInactive()
{
    if (mPoints.empty())
        return;
    // Covers the points from the last active one to the end of the list. RemovePoint moves a point
    // into that range, so its parked position has to be stored too.
    for (int i = mLastActive; i < GetPointCount() - 1; ++i)
    {
        PublishPoint(i);
        PublishTension(i);
    }
    PublishPoint(GetPointCount() - 1);
}

void MultiPointEnvelopEditor::OnParameterChanged(int parameterId)
{
    if (parameterId == mPlayId)
    {
        if (GetParameterController(parameterId)->GetValue() > 0.0f)
        {
            // The cursor restarts at the left edge on each positive value. The rate doubles as the
            // timer interval in milliseconds, and its limit keeps the conversion within the range
            // of int.
            mCursorPosition = 0.0f;
            startTimer(static_cast<int>(std::clamp(mAttributes.cursorRate, 0.0f, 1.0e9f)));
        }
        else
        {
            // PaintComponent draws the cursor only above −1, so this hides it.
            mCursorPosition = -1.0f;
            stopTimer();
        }
        return;
    }
    if (parameterId == mLastActiveId)
    {
        // Without points there is nothing to index, so the value has no effect until point data
        // has arrived.
        if (mPoints.empty())
            return;
        // The value may lie anywhere; the index must name a point.
        const double last =
            static_cast<double>(GetParameterController(parameterId)->GetValue()) * (GetPointCount() - 1);
        // The fraction is cut off: with 8 points a value of 0.5 gives 3.5 and so index 3.
        mLastActive = std::isfinite(last) ? static_cast<int>(std::clamp(last, 0.0, double(GetPointCount() - 1))) : 0;
        PinEndPoints(true);
        UpdateSegments(mLastActive);
        repaint();
        return;
    }
    const auto point = std::find(mPointIds.begin(), mPointIds.end(), parameterId);
    if (point != mPointIds.end())
    {
        const std::size_t k = static_cast<std::size_t>(point - mPointIds.begin());
        const void* data = nullptr;
        std::size_t size = 0;
        GetParameterController(parameterId)->GetData(data, size);
        // Data of any other size is ignored and the point keeps its position.
        if (data == nullptr || size != 2 * sizeof(float))
            return;
        float values[2];
        // Copying the bytes makes no assumption about how the parameter's data is aligned.
        std::memcpy(values, data, sizeof(values));
        for (float& value : values)
            value = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
        // Points are created on demand up to index k, even if the parameters of lower points have
        // not reported yet.
        while (mPoints.size() <= k)
            AddPoint();
        const int width = getWidth();
        const int height = getHeight();
        int x = static_cast<int>(std::lround(static_cast<double>(width) * values[0]));
        const int y = static_cast<int>(std::lround(height - static_cast<double>(values[1]) * height));
        // Only point 0 may lie on the left edge. Any other point with x = 0 counts as unused and
        // is parked past the right edge, at 401 for a width of 400; otherwise sorting could mix it
        // with the first point.
        if (k != 0 && x == 0)
            x = width + 1;
        mPoints[k]->SetCentrePosition(x, y);
        repaint();
        return;
    }
    const auto tension = std::find(mTensionIds.begin(), mTensionIds.end(), parameterId);
    if (tension != mTensionIds.end())
    {
        const std::size_t i = static_cast<std::size_t>(tension - mTensionIds.begin());
        if (i < mSegments.size())
        {
            // The inverse of TensionOf. A maxTension of zero can make this infinite or NaN, which
            // the next statement turns into a finite bend.
            const double bend = kMultiPointEnvelopEditorFullBend * GetParameterController(parameterId)->GetValue() /
                                static_cast<double>(mAttributes.maxTension);
            mSegments[i]->SetBend(std::isnan(bend) ? 0.0f : static_cast<float>(std::clamp(bend, -1.0e6, 1.0e6)));
        }
    }
}

void MultiPointEnvelopEditor::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    // A click adds a point only while a parked one is left to take.
    if (event.mods.isLeftButtonDown() && mLastActive + 1 < GetPointCount())
    {
        InsertPointAt(event.x, event.y);
        // Sorting has moved the points behind the new one to other indices, so all active ones are
        // written, not just the new one.
        PublishAll();
    }
}

void MultiPointEnvelopEditor::InsertPointAt(int x, int y)
{
    if (mLastActive + 1 >= GetPointCount())
        return;
    // The first parked point is put to use rather than a new one created, so the list keeps its
    // length.
    ++mLastActive;
    mPoints[static_cast<std::size_t>(mLastActive)]->SetCentrePosition(x, y);
    // The segment that starts at the new point is straight; every later bend moves one place on.
    float carried = 0.0f;
    // Must run before the sort, as it relies on the old order. With points at 0, 100, 200 and 300,
    // bends A, B, C and a click at 150, segment 2 becomes straight and segment 3 takes C. After
    // sorting, A and B still lead to the points at 100 and 150, and C again joins 200 and 300.
    for (int i = 0; i < mLastActive && i < GetSegmentCount(); ++i)
        if (mPoints[static_cast<std::size_t>(i)]->GetCentreX() > x)
        {
            const float bend = mSegments[static_cast<std::size_t>(i)]->GetBend();
            mSegments[static_cast<std::size_t>(i)]->SetBend(carried);
            carried = bend;
        }
    SortPoints();
    PinEndPoints(false);
    PublishLastActive();
    UpdateSegments(GetSegmentCount() - 1);
    repaint();
}

void MultiPointEnvelopEditor::RemovePoint(int index)
{
    // The first and last active points carry the ends of the envelope and cannot be removed.
    if (index <= 0 || index >= mLastActive)
        return;
    // The segment after the removed point loses its bend and later bends move one place down. With
    // points 0 to 4 active and point 2 removed, segment 2 takes the bend of segment 3, while
    // segment 1 keeps its own and now reaches the following point.
    for (int i = index; i <= mLastActive - 2 && i + 1 < GetSegmentCount(); ++i)
        mSegments[static_cast<std::size_t>(i)]->SetBend(mSegments[static_cast<std::size_t>(i) + 1]->GetBend());
    DraggablePoint& point = *mPoints[static_cast<std::size_t>(index)];
    point.setVisible(false);
    const double range = static_cast<double>(mAttributes.maxY) - mAttributes.minY;
    // With the default limits of −1 and 1 the parked point rests at half height. An empty value
    // range gives 0 instead of a division by zero.
    const int restY =
        range != 0.0 ? DrawableDetail::WholePixel(getHeight() * (-static_cast<double>(mAttributes.minY)) / range) : 0;
    point.SetCentrePosition(getWidth() + 1, restY);
    // The count drops before sorting and pinning, since PinEndPoints uses it to pick the point
    // that goes to the right edge and to hide those behind it.
    --mLastActive;
    SortPoints();
    PinEndPoints(false);
    PublishLastActive();
    UpdateSegments(mLastActive);
    repaint();
}

void MultiPointEnvelopEditor::OnPointDragged(DraggablePoint* point, int, int x, int y)
{
    const int index = IndexOf(point);
    if (index < 0)
        return;
    // Inner points stop at their neighbours, so the order holds during a drag and no sort is
    // needed. The first and last active points move only vertically.
    if (index > 0 && index < mLastActive)
    {
        const int previous = mPoints[static_cast<std::size_t>(index) - 1]->GetCentreX();
        const int next = mPoints[static_cast<std::size_t>(index) + 1]->GetCentreX();
        point->SetCentreX(std::clamp(x, std::min(previous, next), std::max(previous, next)));
    }
    point->SetCentreY(y);
    const juce::Point<int> centre = point->GetCentre();
    UpdateLabels(centre.x, centre.y);
    PublishPoint(index);
    PlaceNeighbourSegments(index);
}

void MultiPointEnvelopEditor::OnPointPressed(DraggablePoint* point, int, int, int, const juce::MouseEvent& event)
{
    const int index = IndexOf(point);
    if (!event.mods.isRightButtonDown() || index <= 0 || index >= mLastActive)
        return;
    // Both publish calls are needed: removal shifts the points after the removed one and also
    // changes what the parked range holds.
    RemovePoint(index);
    PublishAll();
    PublishInactive();
}

void MultiPointEnvelopEditor::OnPointDoubleClicked(DraggablePoint* point, int, const juce::MouseEvent&)
{
    const int index = IndexOf(point);
    if (index < 0)
        return;
    // Resets the height to the middle and leaves x alone, so the order of the points is
    // unaffected.
    point->SetCentrePosition(point->GetCentreX(), getHeight() / 2);
    PublishPoint(index);
    PlaceNeighbourSegments(index);
}

void MultiPointEnvelopEditor::mouseMove(const juce::MouseEvent& event)
{
    UpdateLabels(event.x, event.y);
}

std::string MultiPointEnvelopEditor::FormatTime(double seconds)
{
    // Below ten seconds the time is shown in whole milliseconds: 1.5 gives "1500 ms", while
    // 12.3456 gives "12.346 s".
    if (seconds < 10.0)
        return Fixed(seconds * 1000.0, 0) + " ms";
    return Fixed(seconds, 3) + " s";
}

void MultiPointEnvelopEditor::UpdateLabels(int x, int y)
{
    const Attributes& a = mAttributes;
    if (mXLabel != nullptr)
    {
        // Maps pixels linearly onto the axis: with limits 0 and 40 and a width of 400, x = 100
        // reads 10 seconds.
        const double time =
            (static_cast<double>(a.maxX) - a.minX) * MultiPointEnvelopEditorFraction(x, getWidth()) + a.minX;
        mXLabel->SetText("Time: " + FormatTime(time));
        mXLabel->repaint();
    }
    if (mYLabel != nullptr)
    {
        // The top edge stands for maxY: with limits −1 and 1 and a height of 200, y = 50 reads
        // 0.50.
        const double value =
            a.maxY - (static_cast<double>(a.maxY) - a.minY) * MultiPointEnvelopEditorFraction(y, getHeight());
        mYLabel->SetText("Value: " + Fixed(value, 2));
        mYLabel->repaint();
    }
}

void MultiPointEnvelopEditor::timerCallback()
{
    const Attributes& a = mAttributes;
    // One tick lasts cursorRate milliseconds, so the cursor advances by that share of maxX
    // seconds. With width 400, rate 50 and maxX 40 the step is 0.5 pixels, and 800 ticks cross the
    // editor in 40 seconds. The cursor goes on past the edge until the play parameter falls to
    // zero or restarts it.
    mCursorPosition += static_cast<float>(getWidth() * static_cast<double>(a.cursorRate) / (a.maxX * 1000.0));
    if (mCursorLabel != nullptr)
    {
        const double time =
            (static_cast<double>(a.maxX) - a.minX) * MultiPointEnvelopEditorFraction(mCursorPosition, getWidth()) +
            a.minX;
        mCursorLabel->SetText("Cursor: " + FormatTime(time));
        mCursorLabel->repaint();
    }
    repaint();
}

void MultiPointEnvelopEditor::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    const int width = getWidth();
    const int height = getHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setColour(mAttributes.segmentColour);
    g.drawLine(0.0f, static_cast<float>(height / 2), w, static_cast<float>(height / 2));

    g.setColour(juce::Colour(115, 115, 115));
    if (!mHorizontalDashes.empty())
        for (int i = 1; i <= 8; ++i)
            if (i != 4)
            {
                const float y = static_cast<float>(height / 8 * i);
                g.drawDashedLine(juce::Line<float>(0.0f, y, w, y), mHorizontalDashes.data(),
                                 static_cast<int>(mHorizontalDashes.size()), 1.0f);
            }
    if (!mVerticalDashes.empty())
        for (int k = 1; k < mAttributes.maxX && k < kMostGridLines; ++k)
        {
            const float x =
                static_cast<float>(DrawableDetail::WholePixel(width / static_cast<double>(mAttributes.maxX) * k));
            g.drawDashedLine(juce::Line<float>(x, 0.0f, x, h), mVerticalDashes.data(),
                             static_cast<int>(mVerticalDashes.size()), 1.0f);
        }

    if (mCursorPosition > -1.0f)
    {
        g.setColour(mAttributes.cursorColour);
        g.fillRect(DrawableDetail::WholePixel(mCursorPosition), 0, mAttributes.cursorWidth, height);
    }
    // Drawn last so that the curve lies over the grid and the cursor.
    DrawEnvelope(g);
}

void MultiPointEnvelopEditor::DrawEnvelope(juce::Graphics& g)
{
    if (mPoints.empty())
        return;
    const float h = static_cast<float>(getHeight());
    const juce::Colour colour = mAttributes.segmentColour;
    juce::Path path;
    // The path begins left of the visible area, so the rise from the bottom to the first point's
    // height is not seen.
    path.startNewSubPath(-100.0f, h);
    path.lineTo(-50.0f, static_cast<float>(mPoints.front()->GetCentre().y));
    for (int j = 1; j <= mLastActive && j < GetPointCount(); ++j)
    {
        if (!mPoints[static_cast<std::size_t>(j)]->isVisible())
            break;
        // OnParameterChanged lets through bends up to a million, whose exponential would overflow
        // and make the curve NaN. At 40 it is still finite and the curve already looks like a
        // corner.
        const double bend =
            j - 1 < GetSegmentCount()
                ? std::clamp(static_cast<double>(mSegments[static_cast<std::size_t>(j) - 1]->GetBend()), -40.0, 40.0)
                : 0.0;
        const juce::Point<int> a = mPoints[static_cast<std::size_t>(j) - 1]->GetCentre();
        const juce::Point<int> b = mPoints[static_cast<std::size_t>(j)]->GetCentre();
        if (a.x < 0 || b.x < 0)
            break;
        // Two points in one column would give a division by zero in t, so the jump is drawn as a
        // plain line.
        if (a.x == b.x)
        {
            g.setColour(colour);
            g.drawLine(juce::Line<float>(a.toFloat(), b.toFloat()), 2.0f);
            continue;
        }
        // One path point per pixel column follows the bent curve closely enough for the screen.
        for (int x = a.x; x <= b.x; ++x)
        {
            const double t = static_cast<double>(x - a.x) / (b.x - a.x);
            path.lineTo(static_cast<float>(x + 1),
                        static_cast<float>(MultiPointEnvelopEditorCurveY(a.y, b.y, t, bend)));
        }
    }
    const float scale = ExtendedFactory::DrawingRatio(getHeight(), mReferenceHeight);
    ALookAndFeel::GetInstance()->DrawGlowPath(g, path, 4.0f * scale, 32.0f * scale, colour);
    // The bottom right corner is added only after the glow is drawn, so the glow follows the curve
    // alone while the gradient fills the area below it.
    path.lineTo(static_cast<float>(getWidth()), h);
    g.setGradientFill(
        juce::ColourGradient(colour.withAlpha(0.6f), 0.0f, 0.0f, colour.withAlpha(0.05f), 0.0f, h, false));
    g.fillPath(path);
}
} // namespace Velmora::JuceVelmoraLib
