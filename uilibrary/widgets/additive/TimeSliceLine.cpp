/*
 * Shows the time slices of an additive sound as draggable points on a line and turns clicks, drags
 * and slots into parameter writes. Positions are relative: a point sits at its predecessor's
 * centre plus its own delay and transition, so placing runs from low slices to high. mInUse and
 * mTimes cache the parameters; OnParameterChanged refreshes them and rebuilds or moves the points.
 * UpdateAfterChildrenLoading fills these caches for the first time. TimeSliceSelector is a slider
 * over the same slices that settles on one in use.
 */
#include "uilibrary/widgets/additive/TimeSliceLine.h"

#include "app/core/Exception.h"
#include "app/core/Log.h"
#include "basictools/NumberReaders.h"
#include "basictools/XmlTools.h"
#include "platform/Utf8.h"
#include "uilibrary/declarative/ParameterAttributes.h"
#include "uilibrary/interfaces/IParameterController.h"
#include "uilibrary/widgets/additive/AdditiveFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Velmora::JuceVelmoraLib
{
namespace
{
// Sizes in pixels at the reference height; Scaled adapts them to the current height.
constexpr int kPointSize = 60;
constexpr int kAnchorSize = 54;
constexpr int kDotSize = 24;
constexpr float kHoverGrowth = 1.4f;

CLog* TimeSliceLineLog()
{
    return CSingleton<CLog>::GetInstance();
}

// The last binding position has no parameter: only the 803 before it are bound.
std::vector<int> BoundIds(const std::vector<int>& baseIds)
{
    std::vector<int> ids = TimeSliceLine::BindingIds(baseIds);
    ids.pop_back();
    return ids;
}

// A slice number from a parameter value that stores slice / 51.
int SliceOf(float value)
{
    const double slices = static_cast<double>(value) * TimeSliceLine::kSliceCount;
    if (std::isnan(slices))
        return 0;
    // The cast truncates: 0.5 gives 25.5 and so slice 25, while 1.0 gives 51 and is clamped to 50.
    // Negative values can give -1, which callers have to handle.
    return static_cast<int>(std::clamp(slices, -1.0, static_cast<double>(TimeSliceLine::kSliceCount - 1)));
}
} // namespace

const juce::Colour TimeSliceLine::kPointColour(70, 255, 237);
const juce::Colour TimeSliceLine::kAnchorColour(101, 81, 208);

TimeSliceLine::TimeSliceLine(const std::string& name, DeclarativeUI::IParameterControllerGenerator* generator,
                             const std::vector<int>& baseIds, int maxTime)
    : SmartComponent(name)
    , IViewControlled(generator, BoundIds(baseIds), this)
    , mMaxTime(maxTime)
    , mIds(BindingIds(baseIds))
    , mClipboard(kBlockSize, 0)
    , mMapping(0.0f, 1.0f, "linear", -1)
{
    // Starts below the filler entry at the end, so its id 0 is not mapped to that position. Going
    // downwards keeps the lowest position when an id occurs twice.
    for (int p = kBindingCount - 2; p >= 0; --p)
        mPositions[mIds[static_cast<std::size_t>(p)]] = p;
    RegisterSignal("FramChanged", 0, &mFrameChanged);
    RegisterSlot("StoreSlice", 0, DeclarativeUI::SlotFunction<>([this] { StoreSelectedSlice(); }));
    RegisterSlot("PasteSlice", 0, DeclarativeUI::SlotFunction<>([this] { CopySlice(-1, mSelectedSlice); }));
    RegisterSlot("DeleteSlice", 0, DeclarativeUI::SlotFunction<>([this] { DeleteSelectedSlice(); }));
    RegisterSlot("ResetSelectedSlice", 0, DeclarativeUI::SlotFunction<>([this] { ResetSelection(); }));
    // The mapping of the first delay parameter serves the transitions too. Its value at 1.0 is the
    // longest step that adding and dragging allow.
    mMapping = Controller(kDelay)->GetMapping();
}

TimeSliceLine::~TimeSliceLine()
{
    mPoints.clear();
    mAnchors.clear();
}

std::vector<int> TimeSliceLine::BindingIds(const std::vector<int>& baseIds)
{
    if (baseIds.size() < 9)
        NRV_THROW("[TimeSliceLine] 9 parameters are needed");
    std::vector<int> ids;
    ids.reserve(kBindingCount);
    // The layout is 2 single ids, 3 groups of 51 per-slice ids, 612 block ids, 3 groups of 12
    // per-partial ids and a filler, 804 in all. The range tests in OnParameterChanged depend on
    // this order.
    ids.push_back(baseIds[0]);
    ids.push_back(baseIds[1]);
    for (int group = 2; group <= 4; ++group)
        for (int s = 0; s < kSliceCount; ++s)
            ids.push_back(baseIds[static_cast<std::size_t>(group)] + s);
    for (int i = 0; i < kPartialCount * kSliceCount; ++i)
        ids.push_back(baseIds[5] + i);
    for (int group = 6; group <= 8; ++group)
        for (int q = 0; q < kPartialCount; ++q)
            ids.push_back(baseIds[static_cast<std::size_t>(group)] + q);
    ids.push_back(0);
    return ids;
}

TimeSliceLine* TimeSliceLine::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        AdditiveFactory::Parameters(element, name, context, 9, "[TimeSliceLine] 9 parameters are needed");
    const DeclarativeUI::XmlAttribute* maxTime = element->first_attribute("max_time");
    if (maxTime == nullptr)
        throw CException("[TimeSliceLine] missing mandatory max_time attribute",
                         "Velmora::JuceVelmoraLib::TimeSliceLine::Create", __LINE__);
    return new TimeSliceLine(name, generator, parameters.mParameterIds, Numbers::ToInt(maxTime->value()));
}

IParameterController* TimeSliceLine::Controller(int position)
{
    return GetParameterController(mIds[static_cast<std::size_t>(position)]);
}

float TimeSliceLine::Value(int position)
{
    return Controller(position)->GetValue();
}

void TimeSliceLine::Write(int position, float value, bool notify)
{
    SetValue(mIds[static_cast<std::size_t>(position)], value, notify);
}

std::vector<unsigned char> TimeSliceLine::Block(int position)
{
    const void* data = nullptr;
    std::size_t size = 0;
    Controller(position)->GetData(data, size);
    if (data == nullptr)
        return {};
    // Returns a copy, so the bytes stay as read when another block is written afterwards.
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

void TimeSliceLine::WriteTime(int position, float time)
{
    // Writes the parameter alone; the cached time in mTimes follows when OnParameterChanged runs
    // for it.
    Write(position, mMapping.ToNormalized(time), true);
}

int TimeSliceLine::Scaled(int size) const
{
    // Before the children loaded (or for a zero-height element) the current height is the reference.
    const int reference = mReferenceHeight != 0 ? mReferenceHeight : getHeight();
    // Both heights can be zero before the first layout, and the division needs a non-zero one. At
    // half the reference height a size of 60 becomes 30.
    if (reference == 0)
        return size;
    return size * getHeight() / reference;
}

int TimeSliceLine::Distance(double time) const
{
    if (mMaxTime == 0)
        return 0;
    // mMaxTime spans the full width. At 600 pixels and a maximum of 10, a time of 2.5 gives 150,
    // and TimeOf turns 150 back into 2.5.
    return AdditiveFactory::Pixel(std::round(time * getWidth() / mMaxTime));
}

double TimeSliceLine::TimeOf(double distance) const
{
    if (getWidth() == 0)
        return 0.0;
    return distance * mMaxTime / getWidth();
}

// Has no range check, so the caller must pass an existing point; GetPoint is the checked way and
// gives nullptr.
int TimeSliceLine::CentreX(int point) const
{
    return mPoints[static_cast<std::size_t>(point)]->GetCentreX();
}

DraggablePoint* TimeSliceLine::GetPoint(int index) const
{
    if (index < 0 || index >= static_cast<int>(mPoints.size()))
        return nullptr;
    return mPoints[static_cast<std::size_t>(index)].get();
}

DraggablePoint* TimeSliceLine::GetAnchor(int index) const
{
    if (index < 0 || index >= static_cast<int>(mAnchors.size()))
        return nullptr;
    return mAnchors[static_cast<std::size_t>(index)].get();
}

bool TimeSliceLine::IsAnchor(const DraggablePoint* handle) const
{
    // Points and anchors report through the same callbacks with overlapping indices, so they are
    // told apart by address.
    return std::any_of(mAnchors.begin(), mAnchors.end(), [handle](const auto& a) { return a.get() == handle; });
}

void TimeSliceLine::ResizeAroundCentre(DraggablePoint& handle, int size)
{
    // setSize keeps the top-left corner, so the centre is read before it and restored after.
    const juce::Point<int> centre = handle.GetCentre();
    handle.setSize(size, size);
    handle.SetCentrePosition(centre.x, centre.y);
    handle.repaint();
}

void TimeSliceLine::LogInvalid(const char* category, const std::string& text)
{
    TimeSliceLineLog()->Log(category, CLog::kError, text);
}

int TimeSliceLine::FindInsertIndex(int x) const
{
    // Relies on the points being in ascending x. With centres 0, 100 and 200, x = 150 gives 2, x =
    // 100 gives 1 and x = 250 gives 3, the point count.
    for (int i = 0; i < GetPointCount(); ++i)
        if (CentreX(i) >= x)
            return i;
    return GetPointCount();
}

int TimeSliceLine::GetPointX(int slice)
{
    if (slice <= 0)
        return 0;
    // The slice may equal the point count: that is the point RebuildPoints is about to add. Beyond
    // that there is no predecessor to measure from.
    if (slice > GetPointCount() || slice >= kSliceCount)
    {
        LogInvalid("gui", "TimeSliceLine : Non zero point has no predecessor, unable to find x position, index : " +
                              std::to_string(slice));
        return 0;
    }
    // The predecessor must already be in place. With it at 100, 60 pixels per time unit, a delay
    // of 1 and a transition of 1.5, the result is 250.
    return CentreX(slice - 1) + Distance(static_cast<double>(GetDelay(slice)) + GetTransition(slice));
}

std::unique_ptr<DraggablePoint> TimeSliceLine::MakePoint(std::deque<std::unique_ptr<DraggablePoint>>& spares,
                                                         const char* prefix, int index, int x, int size)
{
    const int y = getHeight() / 2;
    if (!spares.empty())
    {
        // Taking spares from the front hands them out in their old order, so a point often keeps
        // its index and needs no new name.
        std::unique_ptr<DraggablePoint> point = std::move(spares.front());
        spares.pop_front();
        if (point->GetIndex() != index)
            point->setName(nrv::text::TextFromBytes(prefix + std::to_string(index)));
        point->Reset(index, x, y, size);
        return point;
    }
    return std::make_unique<DraggablePoint>(prefix + std::to_string(index), this, index, x, y, size);
}

void TimeSliceLine::AddPoint(int x)
{
    const int i = FindInsertIndex(x);
    if (i > GetPointCount() || i >= kSliceCount)
    {
        LogInvalid("parameters", "TimeSliceLine : trying to add a point at an invalid index : " + std::to_string(i));
        return;
    }
    auto point = MakePoint(mSparePoints, "TimeSliceDragPoint", i, x, Scaled(kPointSize));
    point->SetColour(kPointColour);
    // A reused point is still a child and only needs showing; RebuildPoints settles its place in
    // the child order.
    if (point->getParentComponent() == this)
        point->setVisible(true);
    else
        addAndMakeVisible(point.get());
    mAdded.push_back(point.get());
    mPoints.insert(mPoints.begin() + i, std::move(point));
    // The first point has no delay before it and so no anchor. For later ones, anchor i - 1 marks
    // where the delay of slice i ends.
    if (i == 0)
        return;
    const float delay = GetDelay(i);
    auto anchor = MakePoint(mSpareAnchors, "TimeSliceDragDelayAnchor", i - 1, CentreX(i - 1) + Distance(delay),
                            Scaled(kAnchorSize));
    anchor->SetColour(kAnchorColour);
    anchor->SetShape(1);
    anchor->SetFullFill(true);
    if (anchor->getParentComponent() != this)
        addChildComponent(anchor.get());
    anchor->setVisible(delay > 0.0f);
    mAdded.push_back(anchor.get());
    const auto at = std::min(mAnchors.size(), static_cast<std::size_t>(i - 1));
    mAnchors.insert(mAnchors.begin() + static_cast<std::ptrdiff_t>(at), std::move(anchor));
}

void TimeSliceLine::RebuildPoints()
{
    // Making a point costs far more than placing one: idle points are reused, in their order, as
    // if made again. A point the mouse is on or pressed is made anew, as the gesture expects.
    const auto spare =
        [](std::deque<std::unique_ptr<DraggablePoint>>& from, std::deque<std::unique_ptr<DraggablePoint>>& to)
    {
        for (std::unique_ptr<DraggablePoint>& point : from)
            if (point->IsIdle())
                to.push_back(std::move(point));
        from.clear();
    };
    spare(mPoints, mSparePoints);
    spare(mAnchors, mSpareAnchors);
    mAdded.clear();
    // Stops at the first slice not in use, so the slices in use must run from 0 without a gap.
    for (int s = 0; s < kSliceCount && IsInUse(s); ++s)
        AddPoint(GetPointX(s));
    // Destroying the leftover points also takes them out of the child list, which has to happen
    // before the order is checked.
    mSparePoints.clear();
    mSpareAnchors.clear();
    // New points go on top of the other children in the order they were added; reused ones
    // are moved there unless they already are.
    const juce::Array<juce::Component*>& children = getChildren();
    // Tests whether the last children are exactly those in mAdded, in the same order. With 5
    // children and 3 added, children 2 to 4 are compared.
    const int first = children.size() - static_cast<int>(mAdded.size());
    bool inOrder = first >= 0;
    for (std::size_t k = 0; inOrder && k < mAdded.size(); ++k)
        inOrder = children[first + static_cast<int>(k)] == mAdded[k];
    if (!inOrder)
        for (DraggablePoint* point : mAdded)
            point->toFront(false);
    mAdded.clear();
    // The new set of points needs its selection mark applied again; an empty line falls back to
    // slice 0.
    SelectSlice(mPoints.empty() ? 0 : mSelectedSlice, true);
}

void TimeSliceLine::UpdatePointPositions(int from)
{
    const int y = getHeight() / 2;
    // A change at one slice shifts the points after it, so the loop goes upwards from there. Point
    // 0 keeps its x.
    for (int i = std::max(from, 0); i < GetPointCount(); ++i)
    {
        DraggablePoint& point = *mPoints[static_cast<std::size_t>(i)];
        if (i != 0)
            point.SetCentreX(GetPointX(i));
        point.SetCentreY(y);
    }
    // Anchor i belongs to slice i + 1, so the first one affected is from - 1.
    for (int i = std::max(from - 1, 0); i < static_cast<int>(mAnchors.size()) && i + 1 < GetPointCount(); ++i)
    {
        DraggablePoint& anchor = *mAnchors[static_cast<std::size_t>(i)];
        const float delay = GetDelay(i + 1);
        anchor.setVisible(delay > 0.0f);
        anchor.SetCentrePosition(CentreX(i) + Distance(delay), y);
    }
}

void TimeSliceLine::SelectSlice(int slice, bool notify)
{
    if (DraggablePoint* previous = GetPoint(mSelectedSlice))
    {
        previous->SetRing(false);
        previous->SetFullFill(false);
        previous->repaint();
    }
    mSelectedSlice = slice;
    if (DraggablePoint* point = GetPoint(slice))
    {
        point->SetRing(true);
        point->SetFullFill(true);
        ResizeAroundCentre(*point, Scaled(kPointSize));
    }
    if (HasPartial())
        Write(kRemembered - 1 + mCurrentPartial, static_cast<float>(slice) * 0.02f, false);
    if (notify)
    {
        // With 51 items slice 10 is written as 10 / 50 = 0.2. OnParameterChanged passes notify as
        // false when this parameter itself changed, so the value is not written back while it is
        // being handled.
        const int n = Controller(kSelected)->GetNbItems();
        Write(kSelected, n - 1 > 0 ? static_cast<float>(slice) / static_cast<float>(n - 1) : 0.0f, true);
    }
}

void TimeSliceLine::AddSliceAt(int x)
{
    const int b = FindInsertIndex(x);
    // A click at or before the first point adds nothing, nor does one on a line whose last slot is
    // taken.
    if (b == 0 || IsInUse(kSliceCount - 1))
        return;
    const float dt = static_cast<float>(TimeOf(x - CentreX(b - 1)));
    const float maximumStep = mMapping.FromNormalized(1.0f);
    if (CentreX(GetPointCount() - 1) < x)
    {
        // The times go in before the in-use flag, because a change of the flag makes
        // OnParameterChanged rebuild the points from them. The cap on the transition can leave the
        // new point short of the click.
        WriteTime(kDelay + b, 0.0f);
        WriteTime(kTransition + b, std::min(dt, maximumStep));
        Write(kInUse + b, 1.0f, true);
    }
    else
    {
        // Moving the later slices up carries the current partial's blocks.
        if (!HasPartial())
            return;
        const float t = GetTransition(b);
        // The new slice keeps the old transition and puts the rest into the delay. A click 3 after
        // the predecessor with a transition of 2 gives a delay of 1; a click 1 after it gives no
        // delay and a transition of 1.
        float delay = dt - t;
        float transition = t;
        if (delay < 0.0f)
        {
            delay = 0.0f;
            transition = dt;
        }
        // Measured before the copies and writes below, which change the times the points are
        // placed by.
        const float following = static_cast<float>(TimeOf(CentreX(b) - x));
        // Copies from the top down so that no slice is overwritten before it has moved. With 5
        // points and b = 2 the copies are 4 to 5, 3 to 4 and 2 to 3. Slice 2 keeps its block, so
        // the new slice starts with the content of the one after it.
        for (int s = GetPointCount() - 1; s >= b; --s)
            CopySlice(s, s + 1);
        WriteTime(kDelay + b, delay);
        WriteTime(kTransition + b, transition);
        // The old slice b is now b + 1. It gets the remaining time as its transition and so stays
        // where it was, unless that exceeds the longest step.
        WriteTime(kDelay + b + 1, 0.0f);
        WriteTime(kTransition + b + 1, std::min(following, maximumStep));
        RebuildPoints();
    }
    SelectSlice(b, true);
}

void TimeSliceLine::OnPointDragged(DraggablePoint* handle, int index, int x, int)
{
    const int y = getHeight() / 2;
    const double maxStep = mMapping.FromNormalized(1.0f);
    if (IsAnchor(handle))
    {
        if (index < 0 || index + 1 >= GetPointCount())
            return;
        const double left = CentreX(index);
        // An anchor can move from the point on its left to the longest step beyond it. The max in
        // the next line keeps the clamp bounds in order.
        const double right = left + (mMaxTime != 0 ? getWidth() * maxStep / mMaxTime : 0.0);
        const double target = std::clamp(static_cast<double>(x), left, std::max(left, right));
        // Writes just the delay of the slice after the anchor; its transition is unchanged, so the
        // slice's point shifts along.
        WriteTime(kDelay + index + 1, static_cast<float>(TimeOf(target - left)));
        handle->SetCentrePosition(AdditiveFactory::Pixel(std::round(target)), y);
        return;
    }
    if (index <= 0 || index >= GetPointCount())
        return;
    const int left = CentreX(index - 1);
    int target = std::max(x, left);
    if (index + 1 < GetPointCount())
        target = std::min(target, CentreX(index + 1));
    float delay = GetDelay(index);
    // The time since the predecessor is split into the kept delay and a transition. For a distance
    // worth 1 and a delay of 1.5 the transition would be -0.5, so the delay shrinks to 1 and the
    // transition becomes 0.
    double transition = TimeOf(target - left) - delay;
    if (transition < maxStep)
    {
        if (transition < 0.0)
        {
            delay = static_cast<float>(transition + delay);
            transition = 0.0;
        }
    }
    else
    {
        // Past the longest step the transition is capped, and the point is drawn back to where the
        // written times put it.
        transition = maxStep;
        target = left + Distance(delay + maxStep);
    }
    WriteTime(kDelay + index, delay);
    WriteTime(kTransition + index, static_cast<float>(transition));
    handle->SetCentrePosition(target, y);
}

void TimeSliceLine::OnPointPressed(DraggablePoint* handle, int index, int, int, const juce::MouseEvent&)
{
    // An anchor stands for the slice after it, so pressing anchor 2 selects slice 3.
    SelectSlice(IsAnchor(handle) ? index + 1 : index, true);
}

void TimeSliceLine::OnPointEntered(DraggablePoint* handle, int index, const juce::MouseEvent&)
{
    if (index != mSelectedSlice)
        ResizeAroundCentre(*handle, static_cast<int>(kHoverGrowth * static_cast<float>(Scaled(kPointSize))));
}

void TimeSliceLine::OnPointExited(DraggablePoint* handle, int, const juce::MouseEvent&)
{
    ResizeAroundCentre(*handle, Scaled(kPointSize));
}

bool TimeSliceLine::CopySlice(int source, int destination)
{
    // Source -1 is the clipboard. The destination may be the first free slot but not one past it,
    // which keeps the slices in use without a gap.
    if (!HasPartial() || source < -1 || source >= GetPointCount() || destination < 0 || destination > GetPointCount() ||
        destination >= kSliceCount)
        return false;
    std::vector<unsigned char> block;
    if (source == -1)
        block.assign(mClipboard.begin(), mClipboard.begin() + static_cast<std::ptrdiff_t>(mClipboardSize));
    else
        block = Block(BlockPosition(source));
    // A controller without data gives an empty block, and the copy stops here before anything is
    // written.
    if (block.size() != kBlockSize)
        return false;
    Controller(BlockPosition(destination))->SetData(block.data(), block.size(), false);
    Write(kInUse + destination, 1.0f, false);
    // Cached at once, because the flag is written without notification and callers rebuild or test
    // against it afterwards. The points are not refreshed here.
    mInUse.set(static_cast<std::size_t>(destination));
    // A pasted slice keeps the times of its destination; a copy between slices brings its times
    // along. They are taken out of mTimes first, since the writes can refresh it.
    const int timing = source == -1 ? destination : source;
    const SliceTime times = mTimes[static_cast<std::size_t>(timing)];
    WriteTime(kDelay + destination, times.delay);
    WriteTime(kTransition + destination, times.transition);
    return true;
}

bool TimeSliceLine::StoreSelectedSlice()
{
    if (!HasPartial() || mSelectedSlice < 0 || mSelectedSlice >= kSliceCount || !IsInUse(mSelectedSlice))
        return false;
    const std::vector<unsigned char> block = Block(BlockPosition(mSelectedSlice));
    if (block.size() != kBlockSize)
        return false;
    // Stores the block without the slice's times. A block of the wrong size has returned above,
    // leaving the earlier clipboard in place.
    std::memcpy(mClipboard.data(), block.data(), kBlockSize);
    mClipboardSize = kBlockSize;
    return true;
}

void TimeSliceLine::DeleteSelectedSlice()
{
    const int k = mSelectedSlice;
    const int last = GetPointCount() - 1;
    if (k <= 0 || k > last || !IsInUse(k))
        return;
    // Nothing follows the last slice, so its flag is the one parameter to write.
    if (k == last)
        Write(kInUse + k, mMapping.ToNormalized(0.0f), true);
    else
    {
        // Moving the later slices down carries the current partial's blocks.
        if (!HasPartial())
            return;
        // Taken before the copies change the times. The slice moving into k gets the old delay and
        // the rest of the span, so its point stays put: with neighbours 5 apart and a delay of 0.5
        // the transition is 4.5, or the longest step if that is shorter.
        const double span = TimeOf(GetPointX(k + 1) - GetPointX(k - 1));
        const float delay = GetDelay(k);
        // Goes upwards, the reverse of AddSliceAt, so that each source is read before a later copy
        // overwrites it.
        for (int s = k; s < last; ++s)
            CopySlice(s + 1, s);
        Write(kInUse + last, mMapping.ToNormalized(0.0f), true);
        WriteTime(kDelay + k, delay);
        WriteTime(kTransition + k, static_cast<float>(std::min(span - delay, double{mMapping.FromNormalized(1.0f)})));
    }
    SelectSlice(k - 1, true);
}

void TimeSliceLine::ResetSelection()
{
    // Clears the remembered slices of all twelve partials, so switching to another one afterwards
    // also starts at slice 0.
    for (int q = 0; q < kPartialCount; ++q)
        Write(kRemembered + q, 0.0f, false);
    SelectSlice(0, false);
    Write(kSelected, 0.0f, true);
}

void TimeSliceLine::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
    mCurrentPartial = Controller(kPartial)->GetDiscreteIndex();
    // Stored without SelectSlice, as the points are built further down; RebuildPoints ends by
    // marking the selection.
    mSelectedSlice = Controller(kSelected)->GetDiscreteIndex();
    // The slices the parameters hold already; later changes come through the hook.
    for (int s = 0; s < kSliceCount; ++s)
    {
        mInUse.set(static_cast<std::size_t>(s), Value(kInUse + s) == 1.0f);
        mTimes[static_cast<std::size_t>(s)] = {mMapping.FromNormalized(Value(kDelay + s)),
                                               mMapping.FromNormalized(Value(kTransition + s))};
    }
    // The first layout ran before any of this was known.
    UpdatePointPositions(0);
    RebuildPoints();
}

void TimeSliceLine::resized()
{
    SmartComponent::resized();
    UpdatePointPositions(0);
    // New positions are not enough after a resize: point sizes follow the height through Scaled,
    // and rebuilding sets them again.
    RebuildPoints();
}

void TimeSliceLine::mouseDown(const juce::MouseEvent& event)
{
    SmartComponent::mouseDown(event);
    // Leaves out events that come from a child such as a point, so a press on the line itself is
    // what adds a slice.
    if (event.eventComponent == this)
        AddSliceAt(event.x);
}

void TimeSliceLine::OnParameterChanged(int parameterId)
{
    const auto found = mPositions.find(parameterId);
    if (found == mPositions.end())
        return;
    const int position = found->second;
    IParameterController* controller = Controller(position);
    if (position == kPartial)
    {
        mCurrentPartial = controller->GetDiscreteIndex();
        // Restores the slice remembered for this partial. SliceOf can give -1, so the result is
        // raised to 0; without a partial the selection is 0.
        const int k = HasPartial() ? std::max(0, SliceOf(Value(kRemembered - 1 + mCurrentPartial))) : 0;
        SelectSlice(k, true);
        mFrameChanged();
        return;
    }
    // From here the tests go upwards through the layout of BindingIds, so a branch can take it
    // that the position is in no earlier group.
    if (position == kSelected)
        SelectSlice(controller->GetDiscreteIndex(), false);
    else if (position < kDelay)
    {
        // Exactly 1.0 counts as in use. The number of points may change, so the line is rebuilt,
        // while a changed time only moves points from its slice on.
        mInUse.set(static_cast<std::size_t>(position - kInUse), controller->GetValue() == 1.0f);
        RebuildPoints();
    }
    else if (position < kTransition)
    {
        mTimes[static_cast<std::size_t>(position - kDelay)].delay = mMapping.FromNormalized(controller->GetValue());
        UpdatePointPositions(position - kDelay);
    }
    else if (position < kBlocks)
    {
        mTimes[static_cast<std::size_t>(position - kTransition)].transition =
            mMapping.FromNormalized(controller->GetValue());
        UpdatePointPositions(position - kTransition);
    }
    else if (position < kPlaySlice)
        return;
    else if (position < kPlayFraction)
    {
        // Values of other partials are dropped. Positions count from 0 and partials from 1, hence
        // the + 1.
        if (position - kPlaySlice + 1 == mCurrentPartial)
            mPlaySlice = SliceOf(controller->GetValue());
    }
    else if (position < kRemembered)
    {
        if (position - kPlayFraction + 1 == mCurrentPartial)
            mPlayFraction = controller->GetValue();
    }
    repaint();
}

void TimeSliceLine::PaintComponent(juce::Graphics& g)
{
    SmartComponent::PaintComponent(g);
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    g.setColour(kAnchorColour);
    g.drawLine(0.0f, h * 0.5f, w, h * 0.5f, 2.0f);
    // The dot runs between a point and the next one, so there is none for the last slice or for
    // -1.
    if (mPlaySlice >= 0 && mPlaySlice + 1 < GetPointCount())
    {
        const float x0 = static_cast<float>(CentreX(mPlaySlice));
        const float x1 = static_cast<float>(CentreX(mPlaySlice + 1));
        // A fraction of 0.25 between centres 100 and 200 gives 125; a non-finite one falls back to
        // the left point.
        const float x = x0 + (x1 - x0) * (std::isfinite(mPlayFraction) ? mPlayFraction : 0.0f);
        const float e = static_cast<float>(Scaled(kDotSize));
        g.fillEllipse(x - e * 0.5f, static_cast<float>(getHeight() / 2) - e * 0.5f, e, e);
    }
}

TimeSliceSelector::TimeSliceSelector(const std::string& name, const SSliderAttributes& attributes,
                                     DeclarativeUI::IParameterControllerGenerator* generator,
                                     const std::vector<int>& bindingIds)
    : Slider(name, attributes, generator, bindingIds)
    , mIds(bindingIds)
{
}

std::vector<int> TimeSliceSelector::BindingIds(const std::vector<int>& baseIds)
{
    if (baseIds.size() < 2)
        NRV_THROW("[TimeSliceSelector] 2 parameters are needed");
    // The slider's own parameter comes first, so the in-use flag of slice s is at index s + 1.
    std::vector<int> ids{baseIds[0]};
    for (int s = 0; s < TimeSliceLine::kSliceCount; ++s)
        ids.push_back(baseIds[1] + s);
    return ids;
}

TimeSliceSelector* TimeSliceSelector::Create(DeclarativeUI::XmlNode* element, const std::string& name,
                                             DeclarativeUI::IParameterControllerGenerator* generator,
                                             DeclarativeUI::SmartComponentAttributes& context)
{
    const DeclarativeUI::ParametersAttributes parameters =
        AdditiveFactory::Parameters(element, name, context, 2, "[TimeSliceSelector] 2 parameters are needed");
    SSliderAttributes attributes;
    Slider::GetSliderAttribute(attributes, element, context);
    // Set after the attributes are read, so it replaces whatever style the element gave.
    attributes.mStyle = kDraggableText;
    return new TimeSliceSelector(name, attributes, generator, BindingIds(parameters.mParameterIds));
}

void TimeSliceSelector::SetValueFromGui(float position)
{
    const int n = GetParameterController(mIds.front())->GetNbItems();
    if (!std::isfinite(position))
        position = 0.0f;
    int i = 0;
    // Cuts the range into n equal parts: with 51 items 0.5 gives 25, and 1.0 gives 51, which is
    // clamped to 50.
    if (n > 0)
        i = std::clamp(static_cast<int>(static_cast<float>(n) * position), 0, n - 1);
    const auto inUse = [this](int slice)
    {
        // The range test guards the index into mIds in case the parameter has more items than
        // there are slices.
        return slice >= 0 && slice < TimeSliceLine::kSliceCount &&
               GetParameterController(mIds[static_cast<std::size_t>(slice + 1)])->GetDiscreteIndex() == 1;
    };
    // Walks down to the nearest slice in use and stops at 0 without testing it. With slices 0 to 9
    // in use, 25 becomes 9 and is passed on as 9 / 50 = 0.18.
    while (i > 0 && !inUse(i))
        --i;
    Slider::SetValueFromGui(n - 1 > 0 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
}
} // namespace Velmora::JuceVelmoraLib
