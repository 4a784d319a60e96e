/*
 * Lets the user shape a curve by mouse, stores it as bytes, and derives one value per note from
 * it. The pixel positions of the child handles are the working state: drawing, stored fractions
 * and note values are worked out from the handle centres. Mouse events on a handle go back to the
 * editor by index, which moves or bends, places the segments beside it, then publishes the curve
 * and its note values. A change of the curve parameter goes the other way and rebuilds the handles
 * without publishing. Points stay ordered by x, and segment i joins points i and i + 1, so both
 * lists must change together.
 */
#include "uilibrary/widgets/extended/NoteCurveEditor.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/look/AColour.h"
#include "uilibrary/look/ALookAndFeel.h"
#include "uilibrary/look/IDrawable.h"
#include "uilibrary/widgets/extended/ExtendedFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velmora::JuceVelmoraLib
{
namespace
{
constexpr int kMostSegments = NoteCurveEditor::kMostPoints - 1;
// Block layout: the count at 0, 32 x values from byte 4, 32 y values from byte 132, then 31 bends
// from byte 260. That ends at 384, which must stay equal to kCurveDataSize.
constexpr std::size_t kXOffset = 4;
constexpr std::size_t kYOffset = kXOffset + 4 * NoteCurveEditor::kMostPoints;
constexpr std::size_t kBendOffset = kYOffset + 4 * NoteCurveEditor::kMostPoints;
// About 9.19, the largest bend a drag can give: ComputeBend limits its fraction to 0.01 … 0.99,
// and 2 · ln(1 / 0.01 − 1) is this number. LoadCurveData holds stored bends to the same range.
const double kNoteCurveEditorFullBend = 2.0 * std::log(99.0);

// Called from the base class initialiser, so a wrong count throws before the constructor's member
// initialisers index the list.
const std::vector<int>& NoteCurveEditorCheckedIds(const std::vector<int>& ids)
{
    if (ids.size() != NoteCurveEditor::kParameterCount)
        NRV_THROW("Note curve editor - Wrong number of parameters");
    return ids;
}

// Exponential blend from y0 at t = 0 to y1 at t = 1. A positive bend keeps the curve near y0 for
// longer, a negative one leaves it sooner. At t = 0.5 the covered share is 1 / (exp(bend / 2) +
// 1), the relation PlaceSegment and ComputeBend rely on: a bend of 2 · ln 3 gives (3 − 1) / (9 −
// 1) = 0.25.
double NoteCurveEditorCurveY(double y0, double y1, double t, double bend)
{
    // The general formula would be 0 / 0 here.
    if (bend == 0.0)
        return y0 + (y1 - y0) * t;
    return y0 + (y1 - y0) * (std::exp(bend * t) - 1.0) / (std::exp(bend) - 1.0);
}

// Stored blocks are little-endian whatever the machine.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    // Lowest byte first: a count of 2 is written as 2, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutFloat(std::vector<std::uint8_t>& bytes, std::size_t at, float value)
{
    std::uint32_t bits = 0;
    // Copies the float's bit pattern; a cast would convert the number instead.
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(bytes, at, bits);
}

std::uint32_t GetU32(const std::uint8_t* bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
    return value;
}

float GetFloat(const std::uint8_t* bytes, std::size_t at)
{
    const std::uint32_t bits = GetU32(bytes, at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Yields 0 for an editor that has no size yet, instead of dividing by zero.
double NoteCurveEditorFraction(double position, int size)
{
    return size > 0 ? position / size : 0.0;
}

// Note 0 falls on the left edge and note 127 on x = width. Painting and sampling share this
// mapping, so a note's bar stands where its value is read.
int NoteX(int note, int width)
{
    return static_cast<int>(static_cast<double>(note) / 127.0 * width);
}
} // namespace

NoteCurveEditor::DraggablePoint::DraggablePoint(const std::string& name, NoteCurveEditor* editor, int index)
    : SmartComponent(name)
    , mEditor(editor)
    , mIndex(index)
{
    // The size comes from the editor, so its point size has to be set before a handle is made.
    const int size = editor->GetPointSize();
    setBounds(0, 0, size, size);
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void NoteCurveEditor::DraggablePoint::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    if (event.mods.isLeftButtonDown())
    {
        // The drag offset is counted from the press, not from the last event, so the position at
        // the press is kept as its base.
        mDragStartX = getX();
        mDragStartY = getY();
    }
    else if (event.mods.isRightButtonDown())
        mEditor->RemovePoint(mIndex); // May delete this handle: nothing may follow.
}

void NoteCurveEditor::DraggablePoint::mouseDrag(const juce::MouseEvent& event)
{
    SmartComponent::mouseDrag(event);
    if (event.mods.isLeftButtonDown())
    {
        const juce::Point<int> offset = event.getOffsetFromDragStart();
        // The editor decides the final position; this handle may end up elsewhere than the mouse
        // asks.
        mEditor->MovePoint(mIndex, mDragStartX + offset.x, mDragStartY + offset.y);
    }
}

void NoteCurveEditor::DraggablePoint::PaintComponent(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight());
    const juce::Colour colour = mEditor->GetColour();
    g.setColour(colour);
    // The circle takes only the middle 40 % of the handle, and the rest is an unseen margin that
    // still catches the mouse. A 60 pixel handle shows a circle 24 pixels wide, inset by 18.
    g.drawEllipse(0.3f * h, 0.3f * h, 0.4f * h, 0.4f * h, 2.0f);
    g.setColour(colour.withAlpha(0.8f));
    g.fillEllipse(0.3f * h + 1.0f, 0.3f * h + 1.0f, 0.4f * h - 2.0f, 0.4f * h - 2.0f);
}

NoteCurveEditor::BendableSegment::BendableSegment(const std::string& name, NoteCurveEditor* editor, int index)
    : SmartComponent(name)
    , mEditor(editor)
    , mIndex(index)
{
    setBounds(0, 0, editor->GetSegmentWidth(), editor->GetSegmentHeight());
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

void NoteCurveEditor::BendableSegment::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    if (event.mods.isLeftButtonDown())
    {
        mDragStartX = getX();
        mDragStartY = getY();
    }
}

void NoteCurveEditor::BendableSegment::mouseDrag(const juce::MouseEvent& event)
{
    SmartComponent::mouseDrag(event);
    // Only the vertical offset counts, since a segment handle stays midway between its two points.
    if (event.mods.isLeftButtonDown())
        mEditor->DragSegment(mIndex, mDragStartY + event.getOffsetFromDragStart().y);
}

void NoteCurveEditor::BendableSegment::PaintComponent(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float aw = 0.36f * w;
    const float ah = 0.12f * h;
    const float gap = 0.18f * h;
    const int sw = mEditor->GetSegmentWidth();
    const int sh = mEditor->GetSegmentHeight();
    // The two arrows and their gap take 0.12 + 0.18 + 0.12 = 0.42 of the height and are centred as
    // one block. Each tip is one pixel wide, from midX − 1 to midX.
    const float left = static_cast<float>((sw - static_cast<int>(aw)) / 2);
    const float top = static_cast<float>(static_cast<int>(static_cast<float>(sh) - 2.0f * ah - gap) / 2 + 1);
    const float midX = static_cast<float>(static_cast<int>(aw) / 2) + left;
    juce::Path up;
    up.startNewSubPath(midX - 1.0f, top);
    up.lineTo(midX, top);
    up.lineTo(left + aw - 1.0f, top + ah - 1.0f);
    up.lineTo(left, top + ah - 1.0f);
    up.closeSubPath();
    juce::Path down;
    down.startNewSubPath(left, top + ah + gap);
    down.lineTo(left + aw - 1.0f, top + ah + gap);
    down.lineTo(midX, top + 2.0f * ah + gap - 1.0f);
    down.lineTo(midX - 1.0f, top + 2.0f * ah + gap - 1.0f);
    down.closeSubPath();
    g.setColour(mEditor->GetColour().brighter(0.4f));
    g.fillPath(up);
    g.fillPath(down);
}

// The order of the ids is fixed: 128 note parameters in note order, then the curve data, then the
// note values.
NoteCurveEditor::NoteCurveEditor(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                                 const std::vector<int>& parameterIds, juce::Colour curveColour,
                                 juce::Colour gridColour)
    : SmartComponent(name)
    , IViewControlled(generator, NoteCurveEditorCheckedIds(parameterIds), this)
    , mNoteIds(parameterIds.begin(), parameterIds.begin() + static_cast<std::ptrdiff_t>(kNotes))
    , mCurveDataId(parameterIds[kNotes])
    , mNoteValuesId(parameterIds[kNotes + 1])
    , mFlashCounters(kNotes, 0)
    , mFlashHeights(kNotes, 0)
    , mCurveColour(curveColour)
    , mGridColour(gridColour)
{
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

NoteCurveEditor::~NoteCurveEditor()
{
    // The timer is stopped first, so no tick works on an editor that is being taken apart.
    stopTimer();
    ClearCurve();
}

NoteCurveEditor* NoteCurveEditor::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                         DeclarativeUI::IParameterControllerGenerator* generator,
                                         DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::XmlNode* style = ExtendedFactory::Style(element, context);
    const juce::Colour curve = ExtendedFactory::StyledColour(element, style, "bg-color", context);
    const juce::Colour grid = ExtendedFactory::StyledColour(element, style, "fg-color", context);
    const DeclarativeUI::ParametersAttributes parameters = ExtendedFactory::Parameters(element, name, context);
    auto editor = std::make_unique<NoteCurveEditor>(name, generator, parameters.mParameterIds, curve, grid);
    // Ownership passes to the caller; nothing here deletes the editor after this.
    return editor.release();
}

// Does not check the index, so callers must. Halving loses nothing after a layout, because
// UpdateChildrenBounds keeps the point size even.
juce::Point<int> NoteCurveEditor::GetPointCentre(int index) const
{
    const DraggablePoint& point = *mPoints[static_cast<std::size_t>(index)];
    return {point.getX() + mPointSize / 2, point.getY() + mPointSize / 2};
}

// Each handle passes its own index to the editor. After an insertion or removal a stale index
// would make a drag act on a neighbour.
void NoteCurveEditor::Renumber()
{
    for (std::size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->SetIndex(static_cast<int>(i));
    for (std::size_t i = 0; i < mSegments.size(); ++i)
        mSegments[i]->SetIndex(static_cast<int>(i));
}

void NoteCurveEditor::UpdateAfterChildrenLoading()
{
    // Records the height that the 60 pixel point size belongs to; later layouts scale from this
    // pair.
    mReferenceHeight = getHeight();
    mPreviousPointSize = 60;
    mPointSize = 60;
    // Must come before ResetCurve: a new segment handle reads its width and height from the
    // editor, and this call sets them.
    UpdateChildrenBounds();
    ResetCurve();
}

void NoteCurveEditor::UpdateChildrenBounds()
{
    const int width = getWidth();
    const int height = getHeight();
    // The handles take their size from the height even before the first point exists.
    mSegmentWidth = static_cast<int>(height * 0.1);
    mSegmentHeight = static_cast<int>(mSegmentWidth * 1.55);
    if (mPoints.empty())
        return;
    const double ratio = ExtendedFactory::DrawingRatio(height, mReferenceHeight);
    mPointSize = DrawableDetail::WholePixel(mPreviousPointSize * ratio);
    // An even size makes half of it exact, so a centre can be turned into a corner and back
    // without drift: 45 becomes 46, with a half of 23.
    if (mPointSize % 2 != 0)
        ++mPointSize;
    const int half = mPointSize / 2;
    for (std::size_t i = 0; i < mPoints.size(); ++i)
    {
        DraggablePoint& point = *mPoints[i];
        int x = DrawableDetail::WholePixel(point.getX() * ratio);
        // The end points are pinned to the edges rather than scaled, so rounding cannot pull the
        // curve away from the first or last note.
        if (i == 0)
            x = -half;
        else if (i + 1 == mPoints.size())
            x = width - half;
        // Keeps the centre between 0 and the height. The inner std::max keeps the upper bound from
        // falling below the lower one, which std::clamp requires.
        const int y =
            std::clamp(DrawableDetail::WholePixel(point.getY() * ratio), -half, std::max(-half, height - half));
        point.setBounds(x, y, mPointSize, mPointSize);
    }
    for (std::size_t i = 0; i < mSegments.size(); ++i)
    {
        mSegments[i]->setSize(mSegmentWidth, mSegmentHeight);
        PlaceSegment(static_cast<int>(i));
    }
    // The next layout scales from this one, so height and point size must be stored together.
    mReferenceHeight = height;
    mPreviousPointSize = mPointSize;
    repaint();
}

void NoteCurveEditor::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    if (!event.mods.isLeftButtonDown())
        return;
    // The click becomes fractions of the size, the form AddPoint shares with stored curves. When
    // the curve is full nothing is added, and the unchanged curve is published again.
    AddPoint(static_cast<float>(NoteCurveEditorFraction(event.x, getWidth())),
             static_cast<float>(NoteCurveEditorFraction(event.y, getHeight())), true, 0.0f);
    PublishCurve();
    SampleCurve();
}

// Takes fractions of the width and height, with y counted from the top. It inserts by x and does
// not publish; with withSegment false the caller has to supply the segments.
int NoteCurveEditor::AddPoint(float x, float y, bool withSegment, float bend)
{
    if (mPoints.size() >= static_cast<std::size_t>(kMostPoints))
        return -1;
    const int count = GetPointCount();
    // The index given here is provisional; Renumber sets the real one once the place is known.
    auto point = std::make_unique<DraggablePoint>("Note Curve Editor Point " + std::to_string(count), this, count);
    point->setSize(mPointSize, mPointSize);
    // Rounded, so that a published position reads back to the same pixel.
    const int left = DrawableDetail::WholePixel(std::round(static_cast<double>(getWidth()) * x)) - mPointSize / 2;
    const int top = DrawableDetail::WholePixel(std::round(static_cast<double>(getHeight()) * y)) - mPointSize / 2;
    point->setTopLeftPosition(left, top);
    addAndMakeVisible(point.get());
    // Comparing left edges orders the centres too, as the handles share one size. A point with the
    // same x as others goes after them.
    const auto place = std::upper_bound(mPoints.begin(), mPoints.end(), left,
                                        [](int value, const auto& other) { return value < other->getX(); });
    const int index = static_cast<int>(place - mPoints.begin());
    mPoints.insert(place, std::move(point));
    Renumber();
    // The new segment takes the new point's index and runs to its right, while the segment that
    // was split keeps its bend on the left. Inserting point 1 between two points leaves segment 0
    // joining 0 and 1 and adds segment 1 for 1 and 2.
    if (withSegment)
        AddSegment(index, bend);
    if (index > 0)
        PlaceSegment(index - 1);
    if (index < GetSegmentCount())
        PlaceSegment(index);
    repaint();
    return index;
}

// Ignores a negative index, such as AddPoint's refusal, and appends when the index lies past the
// end. The handle is not positioned here, as its end points may not exist yet.
void NoteCurveEditor::AddSegment(int index, float bend)
{
    if (index < 0)
        return;
    const std::size_t at = std::min(static_cast<std::size_t>(index), mSegments.size());
    auto segment = std::make_unique<BendableSegment>("Note Curve Editor Segment " + std::to_string(index), this, index);
    segment->SetBend(bend);
    addAndMakeVisible(segment.get());
    mSegments.insert(mSegments.begin() + static_cast<std::ptrdiff_t>(at), std::move(segment));
    Renumber();
}

void NoteCurveEditor::MovePoint(int index, int x, int y)
{
    if (index < 0 || index >= GetPointCount())
        return;
    const int half = mPointSize / 2;
    const std::size_t i = static_cast<std::size_t>(index);
    // The end points move only vertically, so the curve keeps covering the whole width. An inner
    // point stops at its neighbours' x, which preserves the order and makes renumbering needless.
    if (index == 0)
        x = -half;
    else if (i + 1 == mPoints.size())
        x = getWidth() - half;
    else
    {
        const int previous = mPoints[i - 1]->getX();
        const int next = mPoints[i + 1]->getX();
        x = std::clamp(x, std::min(previous, next), std::max(previous, next));
    }
    y = std::clamp(y, -half, std::max(-half, getHeight() - half));
    mPoints[i]->setTopLeftPosition(x, y);
    // Publishes on every drag step, not just on release.
    PlaceNeighbourSegments(index, true);
}

// The end points cannot be removed, so two points remain at least. The segment to the right goes
// with the point, and the left one keeps its bend and now reaches the next point: removing point 1
// of 0 … 3 drops segment 1, and segment 0 joins the former points 0 and 2.
void NoteCurveEditor::RemovePoint(int index)
{
    if (index <= 0 || index + 1 >= GetPointCount())
        return;
    mPoints.erase(mPoints.begin() + index);
    RemoveSegment(index);
    Renumber();
    PlaceNeighbourSegments(index, true);
}

void NoteCurveEditor::RemoveSegment(int index)
{
    if (index < 0 || index >= GetSegmentCount())
        return;
    mSegments.erase(mSegments.begin() + index);
    Renumber();
}

// For the last point the second PlaceSegment call finds no segment and returns at once.
void NoteCurveEditor::PlaceNeighbourSegments(int pointIndex, bool publish)
{
    if (pointIndex > 0)
        PlaceSegment(pointIndex - 1);
    PlaceSegment(pointIndex);
    repaint();
    if (publish)
    {
        PublishCurve();
        SampleCurve();
    }
}

void NoteCurveEditor::DragSegment(int index, int top)
{
    if (index < 0 || index >= GetSegmentCount() || index + 1 >= GetPointCount())
        return;
    const int d = GetPointCentre(index).y;
    const int c = GetPointCentre(index + 1).y;
    // A level segment has no height to bend within.
    if (c == d)
        return;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    // The handle's centre stays between the heights of the two points, so the bend can be solved
    // from it.
    const int centre = std::clamp(top + mSegmentHeight / 2, std::min(c, d), std::max(c, d));
    segment.setTopLeftPosition(segment.getX(), centre - mSegmentHeight / 2);
    ComputeBend(index, true);
}

// Inverse of PlaceSegment: finds the bend whose curve passes midway at the handle's height. With
// end points at y = 100 and 200 and the handle at 125, r is 0.75, s is 0.25 and the bend is 2 · ln
// 3, about 2.2.
void NoteCurveEditor::ComputeBend(int index, bool publish)
{
    if (index < 0 || index >= GetSegmentCount() || index + 1 >= GetPointCount())
        return;
    const int d = GetPointCentre(index).y;
    const int c = GetPointCentre(index + 1).y;
    // Equal heights would divide by zero below; the old bend is kept.
    if (c == d)
        return;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    const double r = std::abs(static_cast<double>(segment.getY() + mSegmentHeight / 2 - c) / (d - c));
    // s is the share of the height covered at the middle. At 0 or 1 the logarithm would be
    // infinite, hence the limits.
    const double s = std::clamp(1.0 - r, 0.01, 0.99);
    segment.SetBend(static_cast<float>(2.0 * std::log(1.0 / s - 1.0)));
    repaint();
    if (publish)
    {
        PublishCurve();
        SampleCurve();
    }
}

// Puts the handle on the curve at the middle of its segment. A bend of 2 · ln 3 between y = 100
// and 200 gives 100 / (3 + 1) + 100 = 125. An index without a segment or end point is ignored, so
// callers may pass neighbours unchecked.
void NoteCurveEditor::PlaceSegment(int index)
{
    if (index < 0 || index >= GetSegmentCount() || index + 1 >= GetPointCount())
        return;
    const juce::Point<int> start = GetPointCentre(index);
    const juce::Point<int> end = GetPointCentre(index + 1);
    const int d = start.y;
    const int c = end.y;
    BendableSegment& segment = *mSegments[static_cast<std::size_t>(index)];
    const double bend = segment.GetBend();
    const int y = bend != 0.0
                      ? DrawableDetail::WholePixel((c - d) / (std::exp(bend / 2.0) + 1.0) + d - 0.5 * mSegmentHeight)
                      : (c + d) / 2 - mSegmentHeight / 2;
    segment.setTopLeftPosition((start.x + end.x) / 2 - mSegmentWidth / 2, y);
}

void NoteCurveEditor::ClearCurve()
{
    mPoints.clear();
    mSegments.clear();
}

// Builds a level line at half height without publishing it. The points are added without segments,
// because two points need one segment, not one each.
void NoteCurveEditor::ResetCurve()
{
    ClearCurve();
    AddPoint(0.0f, 0.5f, false, 0.0f);
    AddPoint(1.0f, 0.5f, false, 0.0f);
    AddSegment(0, 0.0f);
    PlaceSegment(0);
}

// The old curve is dropped first, and anything invalid ends in the default curve. Nothing is
// published, so a load does not write back to the parameter it came from.
void NoteCurveEditor::LoadCurveData(const void* data, std::size_t size)
{
    ClearCurve();
    bool valid = data != nullptr && size == kCurveDataSize;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes are read only when the pointer and size have passed.
    const std::uint32_t count = valid ? GetU32(bytes, 0) : 0;
    valid = valid && count >= 2 && count <= static_cast<std::uint32_t>(kMostPoints);
    // Entries 0 … count − 1 are the points, every later one is empty.
    for (std::size_t i = 0; valid && i < static_cast<std::size_t>(kMostPoints); ++i)
    {
        const float x = GetFloat(bytes, kXOffset + 4 * i);
        const float y = GetFloat(bytes, kYOffset + 4 * i);
        // Written as a range the value must lie in, so NaN fails as well.
        if (i < count)
            valid = x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f;
        else
            valid = x == 0.0f && y == 0.0f;
    }
    if (!valid)
    {
        CSingleton<CLog>::GetInstance()->Log("preset", CLog::kError, "Note curve editor : corrupted preset data");
        ResetCurve();
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        AddPoint(GetFloat(bytes, kXOffset + 4 * i), GetFloat(bytes, kYOffset + 4 * i), false, 0.0f);
        if (i + 1 < count)
        {
            const float bend = GetFloat(bytes, kBendOffset + 4 * i);
            // A bad bend does not reject the block: a non-finite one becomes straight, a large one
            // is limited to what a drag can reach.
            AddSegment(static_cast<int>(i), std::isfinite(bend)
                                                ? static_cast<float>(std::clamp<double>(bend, -kNoteCurveEditorFullBend,
                                                                                        kNoteCurveEditorFullBend))
                                                : 0.0f);
        }
    }
    for (int i = 0; i < GetSegmentCount(); ++i)
        PlaceSegment(i);
}

std::vector<std::uint8_t> NoteCurveEditor::CurveData() const
{
    // Starts zeroed because LoadCurveData rejects a block with anything but zero in the unused
    // point entries.
    std::vector<std::uint8_t> bytes(kCurveDataSize, 0);
    const std::size_t count = std::min(mPoints.size(), static_cast<std::size_t>(kMostPoints));
    PutU32(bytes, 0, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
    {
        const juce::Point<int> centre = GetPointCentre(static_cast<int>(i));
        // The centre is stored, not the corner, so the fraction does not depend on the handle
        // size. A centre at 100 of 400 is stored as 0.25, and AddPoint turns it back into 100.
        PutFloat(bytes, kXOffset + 4 * i, static_cast<float>(NoteCurveEditorFraction(centre.x, getWidth())));
        PutFloat(bytes, kYOffset + 4 * i, static_cast<float>(NoteCurveEditorFraction(centre.y, getHeight())));
    }
    for (std::size_t i = 0; i < mSegments.size() && i < static_cast<std::size_t>(kMostSegments); ++i)
        PutFloat(bytes, kBendOffset + 4 * i, mSegments[i]->GetBend());
    return bytes;
}

void NoteCurveEditor::PublishCurve()
{
    const std::vector<std::uint8_t> bytes = CurveData();
    GetParameterController(mCurveDataId)->SetData(bytes.data(), bytes.size(), false);
}

std::vector<float> NoteCurveEditor::NoteValues() const
{
    std::vector<float> values(kNotes, 0.0f);
    const int width = getWidth();
    const int height = getHeight();
    for (std::size_t n = 0; n < kNotes; ++n)
    {
        const int x = NoteX(static_cast<int>(n), width);
        std::size_t start = 0;
        // Finds the last point at or left of the note. Where points share an x the later one wins,
        // so a vertical step counts with its end value.
        for (std::size_t i = 0; i < mPoints.size(); ++i)
            if (GetPointCentre(static_cast<int>(i)).x <= x)
                start = i;
        const juce::Point<int> a = GetPointCentre(static_cast<int>(start));
        // Stays in force when no segment follows, as for note 127, which lies on the last point.
        double y = a.y;
        if (start + 1 < mPoints.size() && start < mSegments.size())
        {
            const juce::Point<int> b = GetPointCentre(static_cast<int>(start) + 1);
            if (b.x != a.x)
            {
                // The limit keeps exp finite for any finite bend set directly through AddPoint or
                // AddSegment.
                const double bend = std::clamp(static_cast<double>(mSegments[start]->GetBend()), -40.0, 40.0);
                y = NoteCurveEditorCurveY(a.y, b.y, static_cast<double>(x - a.x) / (b.x - a.x), bend);
            }
        }
        // Pixels count downwards and values upwards: y = 100 in a height of 400 gives 0.75.
        values[n] = static_cast<float>(1.0 - NoteCurveEditorFraction(y, height));
    }
    return values;
}

void NoteCurveEditor::SampleCurve()
{
    if (mPoints.size() < 2)
        return;
    const std::vector<float> values = NoteValues();
    std::vector<std::uint8_t> bytes(kNoteValuesSize, 0);
    for (std::size_t n = 0; n < kNotes; ++n)
        PutFloat(bytes, 4 * n, values[n]);
    GetParameterController(mNoteValuesId)->SetData(bytes.data(), bytes.size(), false);
}

// Handles the curve data and the note parameters. The note values parameter, which this class
// itself writes, is not acted on.
void NoteCurveEditor::OnParameterChanged(int parameterId)
{
    if (parameterId == mCurveDataId)
    {
        const void* data = nullptr;
        std::size_t size = 0;
        GetParameterController(parameterId)->GetData(data, size);
        LoadCurveData(data, size);
        return;
    }
    const auto note = std::find(mNoteIds.begin(), mNoteIds.end(), parameterId);
    if (note == mNoteIds.end())
        return;
    const float value = GetParameterController(parameterId)->GetValue();
    // Zero neither starts nor cancels a flash; one already running fades out by the timer.
    if (value == 0.0f)
        return;
    const std::size_t n = static_cast<std::size_t>(note - mNoteIds.begin());
    // Only a full value makes a bar.
    const int whole = std::isfinite(value) ? static_cast<int>(std::clamp(value, 0.0f, 1.0f)) : 0;
    mFlashHeights[n] = whole * getHeight();
    mFlashCounters[n] = kFlashTicks;
    startTimer(60);
    repaint();
}

// One timer serves all notes, counting each down by one per tick. At 60 ms a flash of 20 ticks
// lasts about 1.2 seconds, and the timer runs only while a counter is above zero.
void NoteCurveEditor::timerCallback()
{
    bool running = false;
    for (int& counter : mFlashCounters)
    {
        if (counter <= kFlashTicks)
            counter = counter <= 1 ? 0 : counter - 1;
        running = running || counter != 0;
    }
    if (!running)
        stopTimer();
    // Also needed on the last tick, to wipe the bar that has just ended.
    repaint();
}

void NoteCurveEditor::PaintComponent(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setColour(mCurveColour);
    g.drawLine(0.0f, static_cast<float>(height / 2), w, static_cast<float>(height / 2));

    g.setFont(GetFont().withHeight(0.05f * h));
    for (int n = 0; n < static_cast<int>(kNotes); n += 12)
    {
        const int x = NoteX(n, width);
        if (n != 0)
        {
            g.setColour(mGridColour);
            // Painting every second pixel gives a dotted line. Note 0 gets none, as it lies on the
            // left edge.
            for (int y = 0; y < height; y += 2)
                g.fillRect(x, y, 1, 1);
        }
        g.setColour(GetTextColour());
        const int box = static_cast<int>(0.083 * h);
        // Note 0 is labelled C-2 and note 60 C3, since 60 / 12 − 2 = 3.
        g.drawText("C" + juce::String(n / 12 - 2), static_cast<int>(x + 0.01 * w), static_cast<int>(0.87 * h), box, box,
                   juce::Justification::centredLeft, false);
    }

    for (std::size_t n = 0; n < kNotes; ++n)
    {
        const int k = mFlashCounters[n];
        if (k <= 0)
            continue;
        // A full bar starts at the top edge. With a height of 0 this lies at the bottom, and only
        // the gradient below is visible.
        const float top = h - static_cast<float>(mFlashHeights[n]) + 0.5f;
        const int x = NoteX(static_cast<int>(n), width);
        for (int d = -4; d <= 4; ++d)
        {
            const float px = static_cast<float>(x + d);
            // Brightness falls with the distance from the note and with the ticks left. At 20
            // ticks the middle column reaches 1 and the outer ones 0.2; squaring makes that 1 and
            // 0.04, and at 10 ticks the middle is 0.25.
            const float base = (5.0f - static_cast<float>(std::abs(d))) * static_cast<float>(k) * 0.05f * 0.2f;
            const juce::Colour colour = mCurveColour.withAlpha(base * base);
            g.setColour(colour);
            g.fillRect(px, top, 1.0f, h - top);
            g.setGradientFill(juce::ColourGradient(colour, px, top, colour.withAlpha(0.0f), px, 0.0f, false));
            g.fillRect(px, 0.0f, 1.0f, top);
        }
    }

    if (mPoints.size() >= 2)
        DrawCurve(g);
}

void NoteCurveEditor::DrawCurve(juce::Graphics& g)
{
    const float h = static_cast<float>(getHeight());
    juce::Path path;
    path.startNewSubPath(mPoints.front()->getPosition().toFloat());
    for (std::size_t i = 0; i + 1 < mPoints.size() && i < mSegments.size(); ++i)
    {
        const double bend = std::clamp(static_cast<double>(mSegments[i]->GetBend()), -40.0, 40.0);
        const juce::Point<int> a = GetPointCentre(static_cast<int>(i));
        const juce::Point<int> b = GetPointCentre(static_cast<int>(i) + 1);
        // Points with the same x would divide by zero in the column loop, so the step is drawn as
        // a plain line.
        if (a.x == b.x)
        {
            g.setColour(mCurveColour);
            g.drawLine(juce::Line<float>(a.toFloat(), b.toFloat()), 2.0f);
            continue;
        }
        float previous = static_cast<float>(a.y);
        for (int x = a.x; x <= b.x; ++x)
        {
            const float y =
                static_cast<float>(NoteCurveEditorCurveY(a.y, b.y, static_cast<double>(x - a.x) / (b.x - a.x), bend));
            // Each column draws the piece from the previous height to this one; the path collects
            // the same heights for the glow drawn at the end.
            g.setColour(mCurveColour);
            DrawSoftStep(g, x, previous, y);
            path.lineTo(static_cast<float>(x + 1), y);
            previous = y;
        }
    }
    ALookAndFeel::GetInstance()->DrawGlowPath(g, path, 0.01f * h, 0.07f * h, mCurveColour);
}

// Draws the piece of line from (x, y0) to (x + 1, y1) pixel by pixel, fading each pixel by its
// distance from the line.
void NoteCurveEditor::DrawSoftStep(juce::Graphics& g, int x, float y0, float y1) const
{
    const double m = static_cast<double>(y1) - y0;
    const double angle = std::atan(m) + juce::MathConstants<double>::halfPi;
    const double wideX = std::abs(0.7 * std::sin(angle));
    const double wideY = std::abs(0.7 * std::cos(angle));
    const int left = static_cast<int>(std::floor(x - wideX));
    const int right = static_cast<int>(std::ceil(x + 1 + wideX));
    const int top = DrawableDetail::WholePixel(std::floor(std::min(y0, y1) - wideY));
    const int bottom = DrawableDetail::WholePixel(std::ceil(std::max(y0, y1) + wideY));
    const double norm = std::sqrt(m * m + 1.0);
    const juce::Colour colour = mCurveColour;
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px)
        {
            // Perpendicular distance from the pixel's centre to the line of slope m through (x,
            // y0).
            const double distance = std::abs(m * (px + 0.5 - x) - (py + 0.5 - y0)) / norm;
            const double d = std::clamp(distance / 0.7, 0.3, 2.4);
            // Full opacity up to 0.21 pixels from the line, none from 1.68. At 0.7 pixels d is 1,
            // which gives 1.4 / 2.1 = 0.67, or 0.44 once squared.
            const double opacity = (2.4 - d) / 2.1;
            g.setColour(colour.withMultipliedAlpha(static_cast<float>(opacity * opacity)));
            g.fillRect(px, py, 1, 1);
        }
}
} // namespace Velmora::JuceVelmoraLib
